#include "store/ofx.h"

namespace ledrix {

void Ofx::setRare(std::string RareTexts::*text, std::string value) {
    if (!value.empty() || rare_.isMade())
        rare_.toChange().*text = std::move(value);
}

void Ofx::encodeWithCoder(platform::Coder& coder) const {
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(fitId_, "FITID");
    coder.encodeObject(SIC(), "SIC");
    coder.encodeObject(trType_, "TRTYPE");
    coder.encodeObject(PAYEEID(), "PAYEEID");
    coder.encodeObject(payee_, "PAYEE");
    coder.encodeObject(memo_, "MEMO");
    coder.encodeObject(CHECKNUM(), "CHECKNUM");
    coder.encodeObject(REFNUM(), "REFNUM");
    coder.encodeObject(date_, "date");
    coder.encodeObject(accountId_, "accountId");
    coder.encodeInt32(trnType_, "trnType");
}

void Ofx::initWithCoder(platform::Coder& coder) {
    BaseSyncObject::initWithCoder(coder);
    fitId_ = coder.decodeStringForKey("FITID").value_or("");
    setSIC(coder.decodeStringForKey("SIC").value_or(""));
    trType_ = coder.decodeStringForKey("TRTYPE").value_or("");
    setPAYEEID(coder.decodeStringForKey("PAYEEID").value_or(""));
    payee_ = coder.decodeStringForKey("PAYEE").value_or("");
    memo_ = coder.decodeStringForKey("MEMO").value_or("");
    setCHECKNUM(coder.decodeStringForKey("CHECKNUM").value_or(""));
    setREFNUM(coder.decodeStringForKey("REFNUM").value_or(""));
    date_ = coder.decodeDateForKey("date");
    accountId_ = coder.decodeStringForKey("accountId");
    trnType_ = coder.decodeInt32ForKey("trnType");
}

} // namespace ledrix
