#include "store/ofx.h"

#include <algorithm>
#include <vector>

namespace ledrix {

void Ofx::setRare(std::string RareTexts::*text, std::string value) {
    rare_.assign(text, std::move(value));
}

std::shared_ptr<const Ofx::SharedTexts>
Ofx::sharedTexts(const std::optional<std::string>& accountId, std::string trType) {
    if (!accountId && trType.empty())
        return nullptr;
    // A pair of long texts is the entry's own: the pairs kept for sharing stay small whatever a
    // file holds.
    constexpr std::size_t kSharedTextsAtMost = 256;
    if ((accountId ? accountId->size() : 0) + trType.size() > kSharedTextsAtMost)
        return std::make_shared<const SharedTexts>(SharedTexts{accountId, std::move(trType)});
    // The pairs given last on this thread, the latest first: a statement's entries alternate
    // between a few types of one account id.
    constexpr std::size_t kKept = 16;
    thread_local std::vector<std::shared_ptr<const SharedTexts>> recent;
    const auto found = std::find_if(recent.begin(), recent.end(), [&](const auto& texts) {
        return texts->trType == trType && texts->accountId == accountId;
    });
    if (found != recent.end()) {
        std::rotate(recent.begin(), found, found + 1);
        return recent.front();
    }
    if (recent.size() == kKept)
        recent.pop_back();
    recent.insert(recent.begin(),
                  std::make_shared<const SharedTexts>(SharedTexts{accountId, std::move(trType)}));
    return recent.front();
}

const std::string& Ofx::TRTYPE() const {
    static const std::string kNone;
    return shared_ ? shared_->trType : kNone;
}

void Ofx::setTRTYPE(std::string value) {
    shared_ = sharedTexts(accountId(), std::move(value));
}

const std::optional<std::string>& Ofx::accountId() const {
    static const std::optional<std::string> kNone;
    return shared_ ? shared_->accountId : kNone;
}

void Ofx::setAccountId(std::optional<std::string> value) {
    shared_ = sharedTexts(value, TRTYPE());
}

void Ofx::encodeWithCoder(platform::Coder& coder) const {
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(fitId_, "FITID");
    coder.encodeObject(SIC(), "SIC");
    coder.encodeObject(TRTYPE(), "TRTYPE");
    coder.encodeObject(PAYEEID(), "PAYEEID");
    coder.encodeObject(payee_, "PAYEE");
    coder.encodeObject(memo_, "MEMO");
    coder.encodeObject(CHECKNUM(), "CHECKNUM");
    coder.encodeObject(REFNUM(), "REFNUM");
    coder.encodeObject(date(), "date");
    coder.encodeObject(accountId(), "accountId");
    coder.encodeInt32(trnType_, "trnType");
}

void Ofx::initWithCoder(platform::Coder& coder) {
    BaseSyncObject::initWithCoder(coder);
    fitId_ = coder.decodeStringForKey("FITID").value_or("");
    setSIC(coder.decodeStringForKey("SIC").value_or(""));
    setTRTYPE(coder.decodeStringForKey("TRTYPE").value_or(""));
    setPAYEEID(coder.decodeStringForKey("PAYEEID").value_or(""));
    payee_ = coder.decodeStringForKey("PAYEE").value_or("");
    memo_ = coder.decodeStringForKey("MEMO").value_or("");
    setCHECKNUM(coder.decodeStringForKey("CHECKNUM").value_or(""));
    setREFNUM(coder.decodeStringForKey("REFNUM").value_or(""));
    setDate(coder.decodeDateForKey("date"));
    setAccountId(coder.decodeStringForKey("accountId"));
    trnType_ = coder.decodeInt32ForKey("trnType");
}

} // namespace ledrix
