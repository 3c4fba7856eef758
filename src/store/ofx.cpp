/*
 * Keeps the facts that a statement's entries have in common in shared sets, and archives a whole
 * entry. The setters of the type, type number, account id and date all go through setShared, which
 * points the entry at another set and never edits one that other entries may hold. Encoding reads
 * through the accessors and decoding writes through the setters, so decoded entries share sets
 * too.
 */
#include "store/ofx.h"

#include "store/recently_given.h"

#include <type_traits>

namespace ledrix {

void Ofx::setRare(std::string RareTexts::*text, std::string value) {
    rare_.assign(text, std::move(value));
}

// Searches the kept sets for one equal to the entry's set with `field` replaced, and makes a new
// set only when there is none.
template <class Value> void Ofx::setShared(Value SharedFacts::*field, Value value) {
    const SharedFacts& now = shared();
    if (now.*field == value)
        return;
    // Whether a kept set is the entry's set with the field changed (no copy of the texts).
    const auto same = [&](const SharedFacts& kept, auto SharedFacts::*member) {
        using Member = std::remove_cvref_t<decltype(kept.*member)>;
        // Pointers to members of different types cannot be compared, so this test is compiled only
        // for members of the type being set.
        if constexpr (std::is_same_v<Member, Value>)
            if (member == field)
                return kept.*member == value;
        return kept.*member == now.*member;
    };
    const auto wanted = [&](const SharedFacts& kept) {
        return same(kept, &SharedFacts::trnType) && same(kept, &SharedFacts::hasDate) &&
               same(kept, &SharedFacts::trType) && same(kept, &SharedFacts::accountId);
    };
    // The sets given last on this thread: a statement's entries alternate between a few types of
    // one account id.
    thread_local RecentlyGiven<SharedRef, 16> recent;
    // `recent` is separate for each `Value` type as well as each thread, being a local of one
    // instantiation. The search reads `value`, so it has to come before the move below.
    if (const SharedRef* kept =
            recent.find([&](const SharedRef& candidate) { return wanted(*candidate.get()); })) {
        shared_ = *kept;
        return;
    }
    // Copied before `shared_` changes: `now` refers into the present set, which is deleted on
    // reassignment if this entry is its last holder.
    SharedFacts made = now;
    made.*field = std::move(value);
    // An entry whose facts are all back at their defaults holds no set; shared() then answers with
    // its static empty one.
    if (made == SharedFacts()) {
        shared_ = SharedRef();
        return;
    }
    SharedRef texts(new SharedTexts(std::move(made)));
    // A set of long texts is the entry's own: the sets kept for sharing stay small whatever a
    // file holds.
    constexpr std::size_t kSharedTextsAtMost = 256;
    const SharedFacts& facts = *texts.get();
    // An account id of 200 bytes with a type of 56 makes 256 and is still kept for sharing; one
    // byte more is not.
    if ((facts.accountId ? facts.accountId->size() : 0) + facts.trType.size() <= kSharedTextsAtMost)
        recent.add(texts);
    shared_ = std::move(texts);
}

const std::string& Ofx::TRTYPE() const {
    return shared().trType;
}

void Ofx::setTRTYPE(std::string value) {
    setShared(&SharedFacts::trType, std::move(value));
}

const std::optional<std::string>& Ofx::accountId() const {
    return shared().accountId;
}

void Ofx::setAccountId(std::optional<std::string> value) {
    setShared(&SharedFacts::accountId, std::move(value));
}

void Ofx::setTrnType(std::int32_t value) {
    setShared(&SharedFacts::trnType, value);
}

void Ofx::setDate(std::optional<platform::Date> value) {
    // Without a date a default one is stored, which date() hides because hasDate is false.
    date_ = value.value_or(platform::Date());
    setShared(&SharedFacts::hasDate, value.has_value());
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
    coder.encodeInt32(trnType(), "trnType");
}

// A missing text is read as empty, but a missing account id stays none. The keys must match those
// of encodeWithCoder.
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
    setTrnType(coder.decodeInt32ForKey("trnType"));
}

} // namespace ledrix
