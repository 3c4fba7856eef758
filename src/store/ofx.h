// Ofx: one stored entry of a bank statement (table `ofx`), kept for every imported or downloaded
// transaction whose `ofxId` is the entry's key. Import matching reads its SIC code (standard
// industrial classification) and payee text to propose categories from earlier imports.
//
//   auto entry = provider->getLogicForType<Ofx>()->ofx(transaction->ofxId());
//   if (entry && !entry->SIC().empty()) ...
//
// The statement import writes the rows through OfxLogic; every add, edit and delete leaves a
// change record whose payload is the keyed archive of the entry ("FITID", "SIC", "TRTYPE",
// "PAYEEID", "PAYEE", "MEMO", "CHECKNUM", "REFNUM", "date", "accountId" and the 32-bit "trnType").
#pragma once

#include "store/base_object.h"

#include "store/fields_made_on_first_change.h"

#include "platform/foundation/date.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ledrix {

class OfxLogic;

class Ofx : public BaseSyncObject {
public:
    using Logic = OfxLogic;

    // A new empty entry with a new key.
    Ofx() = default;
    explicit Ofx(std::string primaryKey) : BaseSyncObject(std::move(primaryKey)) {}
    std::string className() const override { return "Ofx"; }
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    const std::string& FITID() const { return fitId_; }
    void setFITID(std::string value) { fitId_ = std::move(value); }
    const std::string& SIC() const { return rare().sic; }
    void setSIC(std::string value) { setRare(&RareTexts::sic, std::move(value)); }
    const std::string& TRTYPE() const;
    void setTRTYPE(std::string value);
    const std::string& PAYEEID() const { return rare().payeeId; }
    void setPAYEEID(std::string value) { setRare(&RareTexts::payeeId, std::move(value)); }
    const std::string& PAYEE() const { return payee_; }
    void setPAYEE(std::string value) { payee_ = std::move(value); }
    const std::string& MEMO() const { return memo_; }
    void setMEMO(std::string value) { memo_ = std::move(value); }
    // The memo handed out, its room with it; the entry holds none after.
    std::string takeMEMO() { return std::exchange(memo_, std::string()); }
    std::optional<platform::Date> date() const {
        return shared().hasDate ? std::optional<platform::Date>(date_) : std::nullopt;
    }
    void setDate(std::optional<platform::Date> value);
    // Kept in memory and in the archive only (no column).
    const std::string& CHECKNUM() const { return rare().checkNum; }
    void setCHECKNUM(std::string value) { setRare(&RareTexts::checkNum, std::move(value)); }
    const std::string& REFNUM() const { return rare().refNum; }
    void setREFNUM(std::string value) { setRare(&RareTexts::refNum, std::move(value)); }
    // The statement's account id at the bank; none for an entry read back from the table.
    const std::optional<std::string>& accountId() const;
    void setAccountId(std::optional<std::string> value);
    // The statement's transaction type as a number (the bank download's; 9 marks a transfer).
    std::int32_t trnType() const { return shared().trnType; }
    void setTrnType(std::int32_t value);

private:
    // The texts most entries leave empty, made on the first one given: an import holds an entry
    // per statement row, 120 bytes smaller without them.
    struct RareTexts {
        std::string sic, payeeId, checkNum, refNum;
    };
    const RareTexts& rare() const { return rare_.get(); }
    void setRare(std::string RareTexts::*text, std::string value);

    // The account id, the type, the type number and whether there is a date, which the entries
    // of a statement share: the entries given the same set while it is among the last few given
    // on their thread hold one copy of it. A set is never changed once made (but for its count of
    // holders), so entries on other threads may hold it too; none for none of them.
    struct SharedFacts {
        std::optional<std::string> accountId;
        std::string trType;
        std::int32_t trnType = 0;
        bool hasDate = false;
        bool operator==(const SharedFacts&) const = default;
    };
    struct SharedTexts : SharedFacts {
        explicit SharedTexts(SharedFacts facts) : SharedFacts(std::move(facts)) {}
        mutable std::atomic<std::size_t> holders{1};
    };
    // A holder of a set: one pointer (an import holds an entry per statement row).
    class SharedRef {
    public:
        SharedRef() = default;
        // Takes the one holding of a set just made.
        explicit SharedRef(const SharedTexts* made) : texts_(made) {}
        SharedRef(const SharedRef& other) : texts_(other.texts_) { hold(); }
        SharedRef(SharedRef&& other) noexcept : texts_(std::exchange(other.texts_, nullptr)) {}
        SharedRef& operator=(SharedRef other) noexcept {
            std::swap(texts_, other.texts_);
            return *this;
        }
        ~SharedRef() {
            if (texts_ && texts_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete texts_;
        }
        const SharedTexts* get() const { return texts_; }

    private:
        void hold() const {
            if (texts_)
                texts_->holders.fetch_add(1, std::memory_order_relaxed);
        }
        const SharedTexts* texts_ = nullptr;
    };
    const SharedFacts& shared() const {
        static const SharedFacts kNone;
        return shared_.get() ? *shared_.get() : kNone;
    }
    // The entry's set with one field changed.
    template <class Value> void setShared(Value SharedFacts::*field, Value value);

    std::string fitId_, payee_, memo_;
    FieldsMadeOnFirstChange<RareTexts> rare_;
    SharedRef shared_;
    // The date (whether there is one is in the shared set).
    platform::Date date_;
};

} // namespace ledrix
