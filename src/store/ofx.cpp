#include "store/ofx.h"

namespace ledrix {

void Ofx::encodeWithCoder(platform::Coder& coder) const {
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(fitId_, "FITID");
    coder.encodeObject(sic_, "SIC");
    coder.encodeObject(trType_, "TRTYPE");
    coder.encodeObject(payeeId_, "PAYEEID");
    coder.encodeObject(payee_, "PAYEE");
    coder.encodeObject(memo_, "MEMO");
    coder.encodeObject(checkNum_, "CHECKNUM");
    coder.encodeObject(refNum_, "REFNUM");
    coder.encodeObject(date_, "date");
    coder.encodeObject(accountId_, "accountId");
    coder.encodeInt32(trnType_, "trnType");
}

void Ofx::initWithCoder(platform::Coder& coder) {
    BaseSyncObject::initWithCoder(coder);
    fitId_ = coder.decodeStringForKey("FITID").value_or("");
    sic_ = coder.decodeStringForKey("SIC").value_or("");
    trType_ = coder.decodeStringForKey("TRTYPE").value_or("");
    payeeId_ = coder.decodeStringForKey("PAYEEID").value_or("");
    payee_ = coder.decodeStringForKey("PAYEE").value_or("");
    memo_ = coder.decodeStringForKey("MEMO").value_or("");
    checkNum_ = coder.decodeStringForKey("CHECKNUM").value_or("");
    refNum_ = coder.decodeStringForKey("REFNUM").value_or("");
    date_ = coder.decodeDateForKey("date");
    accountId_ = coder.decodeStringForKey("accountId");
    trnType_ = coder.decodeInt32ForKey("trnType");
}

} // namespace ledrix
