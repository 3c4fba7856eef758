#include "store/ofx.h"

namespace ledrix {

void Ofx::setRare(std::string RareTexts::*text, std::string value) {
    rare_.assign(text, std::move(value));
}

const std::optional<std::string>& Ofx::accountId() const {
    static const std::optional<std::string> kNone;
    return accountId_ ? *accountId_ : kNone;
}

void Ofx::setAccountId(std::optional<std::string> value) {
    if (!value) {
        accountId_.reset();
        return;
    }
    // The text given last on this thread, shared while the same id comes again. It is never
    // changed once made, so entries on other threads may hold it too.
    thread_local std::shared_ptr<const std::optional<std::string>> last;
    if (!last || **last != value)
        last = std::make_shared<const std::optional<std::string>>(std::move(value));
    accountId_ = last;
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
    coder.encodeObject(accountId(), "accountId");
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
    setAccountId(coder.decodeStringForKey("accountId"));
    trnType_ = coder.decodeInt32ForKey("trnType");
}

} // namespace ledrix
