// OfxTransaction: one row of a statement being imported: the transaction it will become and the
// statement entry it came from, with the import's working state (selection, whether the entry is
// in the books already, its possible duplicates). Import matching hands stored transactions back
// in this form (earlier imports, possible duplicates), so the import screen treats both alike.
//
//   auto row = std::make_shared<OfxTransaction>();  // empty transaction and entry, sum 0
//   row->setPrimaryKeyForOfx(account, transactions);  // keyed for the account, `isImported` set
//   transactions.getTransactionByOfxId(row->ofxKey());  // the entry's key, made from its parts
//   row->addConfirmationTransactionIfNeed(candidate);  // an exact or a possible duplicate
//
// The OFX key of an entry is "ACCTID#FITID#accountKey": the same bank entry imported into two
// accounts has two keys, imported again into the same account the same key. An entry without a
// FITID has a key part of its own in the FITID's place (OfxKeyPartsWithoutFITID): made from what
// identifies it in its statement, so that each reading of the same statement gives it again and
// two different entries never share one.
//
// Duplicate candidates are stored transactions wrapped as rows. A candidate is an exact duplicate
// when its date is the same to the second, its amount equal within 2^-23, its description the same
// and its kind matching; a possible duplicate when amount and kind match and it is dated from the
// start of the day 14 days before the row's day to the end of the day 14 days after.
#pragma once

#include "store/currency.h"
#include "store/fields_made_on_first_change.h"
#include "store/ofx.h"
#include "store/transaction.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ledrix {

class Balance;
class TransactionLogic;
struct DuplicateCondition;

// The key parts of a statement's entries without a FITID, in statement order. Each is "~" and the
// SHA-1 of what identifies the entry: its date and time as the digits of its date text (so the
// device's zone does not matter), its amount, name and memo, and how many entries without a FITID
// that agree in all four came before it in the statement.
//
//   OfxKeyPartsWithoutFITID parts;
//   for (entry : statement) if (entry.FITID.empty()) row.keyPartWithoutFITID = parts.next(...);
class OfxKeyPartsWithoutFITID {
public:
    std::string next(std::string_view dateText, double amount, std::string_view name,
                     std::string_view memo);

private:
    std::unordered_map<std::string, int> seen_;
};

struct OfxTransaction;

// The transaction a statement row stands for. A new row of a parsed statement holds only the few
// fields the parse gives its transaction (date, amount, kind, accounts, category, payee,
// currency; the description is the entry's memo and the check number the entry's); the
// Transaction itself is made from them on the first use that needs it (the row is shown, edited,
// matched or stored), as the parse made it before: a statement of many rows does not hold a whole
// transaction per row until it is imported.
//
// Through `->`, `*`, get() and the conversion to std::shared_ptr it behaves as the pointer it
// replaces, and makes the transaction first. The accessors called with `.` (date(), sum(),
// typeIdentifier(), cashFlow(), setPayee(), ...) read and write the same fields without making
// it: every pass over all rows between the parse and the import uses them.
//
// A row is used by one thread at a time (the parse and the screens on the main queue, the import
// worker while the wait window is up): making the transaction changes the row.
class RowTransaction {
public:
    RowTransaction(OfxTransaction& row, std::shared_ptr<Transaction> made) : row_(&row) {
        setMade(std::move(made));
    }
    // The same transaction for another row (made first: the two rows share it and its entry).
    RowTransaction(OfxTransaction& row, const RowTransaction& other) : row_(&row) {
        other.make();
        if (const auto* key = std::get_if<StoredKey>(&other.state_))
            state_ = *key;
        else
            setMade(other.made());
    }
    RowTransaction(const RowTransaction&) = delete;
    RowTransaction& operator=(const RowTransaction&) = delete;

    // The row holds its fields only (a new statement row before its first use).
    void startDraft();
    RowTransaction& operator=(std::shared_ptr<Transaction> transaction) {
        setMade(std::move(transaction));
        return *this;
    }
    RowTransaction& operator=(std::nullptr_t) { return *this = std::shared_ptr<Transaction>(); }
    void reset() { *this = nullptr; }

    explicit operator bool() const { return made() || draft(); }
    bool isMade() const { return made() != nullptr; }
    bool isDraft() const { return draft() != nullptr; }
    Transaction* operator->() const { return make().get(); }
    Transaction& operator*() const { return *make(); }
    Transaction* get() const { return make().get(); }
    const std::shared_ptr<Transaction>& shared() const { return make(); }
    operator const std::shared_ptr<Transaction>&() const { return make(); }
    // A transaction not made yet is none that exists: it equals no pointer.
    friend bool operator==(const RowTransaction& a, const std::shared_ptr<Transaction>& b) {
        return !a.draft() && a.made() == b;
    }
    friend bool operator==(const RowTransaction& a, std::nullptr_t) { return !a; }
    // The key of the stored transaction that the row stands for once the import let the row's
    // transaction go (OfxTransaction::storedTransactionKey), kept in the room of the fields.
    std::string_view storedKey() const;
    void setStoredKey(std::string_view key);

    // How many row transactions were made from their fields in this process (for tests).
    static std::uint64_t madeFromFields();

    // The fields, read and written without making the transaction.
    std::optional<platform::Date> date() const {
        if (const Draft* fields = draft())
            return fields->hasDate ? std::optional<platform::Date>(fields->date) : std::nullopt;
        return madeDate();
    }
    void setDate(std::optional<platform::Date> date);
    double sum() const;
    void setSum(double sum);
    const std::shared_ptr<TransactionType>& transactionType() const;
    void setTransactionType(std::shared_ptr<TransactionType> type);
    std::int32_t typeIdentifier() const;
    bool isIncome() const;
    const std::shared_ptr<Balance>& cashFlow() const;
    void setCashFlow(std::shared_ptr<Balance> account);
    const std::shared_ptr<Balance>& secondCashFlow() const;
    void setSecondCashFlow(std::shared_ptr<Balance> account);
    // None while the row holds its fields only.
    const std::shared_ptr<Balance>& assets() const;
    const std::shared_ptr<Balance>& liabilities() const;
    const std::shared_ptr<Categories>& category() const;
    void setCategory(std::shared_ptr<Categories> category);
    const std::shared_ptr<Payee>& payee() const;
    void setPayee(std::shared_ptr<Payee> payee);
    void setCurrency(std::shared_ptr<Currency> currency);
    void setTransactionClassType(std::int32_t kind);
    // The description: while the row holds its fields only, the entry's memo once
    // OfxTransaction::fillDescription ran, else empty.
    const std::string& description() const;
    // The key, empty while the row holds its fields only.
    const std::string& primaryKey() const;
    // Calls `read` with the transaction, or while the row holds its fields only with a
    // transaction that holds them (no key, no description), made for the call.
    template <class Read> decltype(auto) readFields(Read&& read) const {
        if (!draft())
            return read(static_cast<const Transaction&>(*made()));
        Transaction fields{std::string()};
        copyDraftTo(fields);
        return read(static_cast<const Transaction&>(fields));
    }

private:
    friend struct OfxTransaction;
    // The fields the rows of a statement share, few different sets among them (the kind, the
    // accounts and the currency): one copy for the rows given the same set while it is among the
    // last few given on their thread. A set is never changed once made, so rows on other threads
    // may hold it too.
    struct SharedFields {
        std::shared_ptr<TransactionType> type;
        std::shared_ptr<Balance> cashFlow;
        std::shared_ptr<Balance> secondCashFlow;
        std::shared_ptr<Currency> currency;
    };
    struct Draft {
        platform::Date date;
        double sum = 0;
        // None while all four are none.
        std::shared_ptr<const SharedFields> shared;
        std::shared_ptr<Categories> category;
        std::shared_ptr<Payee> payee;
        bool hasDate = false;
        bool typeGiven = false;
        bool imported = false;
        bool describedByMemo = false;
    };
    // The transaction, made or given.
    using Made = std::shared_ptr<Transaction>;
    // Most keys (the books' keys are 36 characters) are held in the room of the fields, a longer
    // one on its own. The transaction stays with the key until it is let go.
    struct StoredKey {
        static constexpr std::size_t kHeld = 39;
        std::shared_ptr<Transaction> made;
        std::shared_ptr<const std::string> longer;
        std::array<char, kHeld> held{};
        std::uint8_t size = 0;
    };
    static_assert(sizeof(StoredKey) <= sizeof(Draft), "the key fits in the room of the fields");

    Draft* draft() const { return std::get_if<Draft>(&state_); }
    const std::shared_ptr<Transaction>& made() const {
        if (const auto* made = std::get_if<Made>(&state_))
            return *made;
        if (const auto* key = std::get_if<StoredKey>(&state_))
            return key->made;
        return kNoTransaction;
    }
    // The row holds `transaction` (a stored key stays with it), none for null.
    void setMade(std::shared_ptr<Transaction> transaction) const {
        if (auto* key = std::get_if<StoredKey>(&state_))
            key->made = std::move(transaction);
        else if (transaction)
            state_.emplace<Made>(std::move(transaction));
        else
            state_.emplace<std::monostate>();
    }
    const std::shared_ptr<Transaction>& make() const;
    // The draft's fields, but the description and the check number, into `into`.
    void copyDraftTo(Transaction& into) const;
    const SharedFields& sharedFields() const {
        const Draft* fields = draft();
        return fields && fields->shared ? *fields->shared : kNoFields;
    }
    std::optional<platform::Date> madeDate() const;
    // The draft's shared set with one field changed.
    template <class Value>
    void setShared(std::shared_ptr<Value> SharedFields::*field, std::shared_ptr<Value> value);

    static inline const std::shared_ptr<Transaction> kNoTransaction{};
    static inline const SharedFields kNoFields{};

    OfxTransaction* row_;
    // None, the fields while the transaction is not made, the transaction, or the stored
    // transaction's key. The row's flags take the room after it (OfxTransaction).
    [[no_unique_address]] mutable std::variant<std::monostate, Draft, Made, StoredKey> state_;
};

struct OfxTransaction {
    // Amounts of the import are equal when they differ by less (2^-23).
    static constexpr double kAmountTolerance = 1.1920928955078125e-07;

    OfxTransaction() = default;
    // A copy holds the same transaction and entry.
    OfxTransaction(const OfxTransaction& other);
    OfxTransaction& operator=(const OfxTransaction&) = delete;
    // A row for that transaction, with an empty entry.
    explicit OfxTransaction(std::shared_ptr<Transaction> rowTransaction)
        : transaction(*this, std::move(rowTransaction)) {}
    // A new statement row with that entry: its transaction holds the fresh fields of one without
    // a repeat rule (Transaction::initClearWithoutRule) and is made on its first use
    // (RowTransaction).
    struct NewStatementRow {};
    OfxTransaction(NewStatementRow, std::shared_ptr<Ofx> entry)
        : transaction(*this, nullptr), ofx(std::move(entry)) {
        transaction.startDraft();
    }

    // The flags below are declared next to it so that they take the room left at its end (an
    // import holds a row per statement entry).
    [[no_unique_address]] RowTransaction transaction{*this, Transaction::initClear()};
    // The entry's OFX key is already stored for the entry's account.
    bool isImported = false;
    bool isSelected = false;
    // The amount comes into the statement's account (a statement amount of zero or more).
    bool isIncome = false;
    // An earlier entry of the same statement has the same OFX key; never imported.
    bool isRepeated = false;
    // The user picked the other account of a transfer in the entry editor.
    bool editCash = false;

private:
    friend class RowTransaction;
    // The entry's memo is the transaction's description (see fillDescription).
    bool memoHeldAsDescription_ = false;

public:
    std::shared_ptr<Ofx> ofx = std::make_shared<Ofx>();
    // The size of the statement amount in the statement account's currency.
    double sum = 0;

private:
    // The books' key of the account the entry is keyed for, one text shared by every row keyed
    // for that account; null until the row is keyed (setPrimaryKeyForOfx).
    const std::string* keyAccount_ = nullptr;

public:
    // Stored transactions that may be duplicates of this entry.
    using Candidates = std::vector<std::shared_ptr<OfxTransaction>>;
    const Candidates& confirmationTransactions() const { return duplicates_.get().candidates; }
    void setConfirmationTransactions(Candidates candidates);
    // The stored transaction this entry replaces when imported (the user's match).
    const std::shared_ptr<OfxTransaction>& confirmationObject() const {
        return duplicates_.get().chosen;
    }
    void setConfirmationObject(std::shared_ptr<OfxTransaction> chosen);
    // The candidate that matches exactly.
    const std::shared_ptr<OfxTransaction>& correctDuplicate() const {
        return duplicates_.get().exact;
    }
    void setCorrectDuplicate(std::shared_ptr<OfxTransaction> exact);
    // No candidates, no exact one, no match chosen.
    void forgetDuplicates() { duplicates_.reset(); }
    // Why the entry cannot be imported (empty when it can): an OFX key that other devices would
    // refuse to receive.
    const std::string& notImportableReason() const { return seldom_.get().notImportableReason; }
    void setNotImportableReason(std::string reason) {
        setSeldom(&SeldomTexts::notImportableReason, std::move(reason));
    }
    // For an entry without a FITID, the key part that stands in the FITID's place.
    const std::string& keyPartWithoutFITID() const { return seldom_.get().keyPartWithoutFITID; }
    void setKeyPartWithoutFITID(std::string part) {
        setSeldom(&SeldomTexts::keyPartWithoutFITID, std::move(part));
    }
    // The key of the transaction in the books that the import stored for this entry, once the
    // import let the entry's transaction go (then `transaction` is empty until it is read back by
    // OfxFileLogic::reloadStoredRows); empty otherwise.
    std::string_view storedTransactionKey() const { return transaction.storedKey(); }
    void setStoredTransactionKey(std::string_view key) { transaction.setStoredKey(key); }

    // "%@#%@#%@" of the account id, the FITID and the books' account key; an absent account id
    // is written "(null)", as the earliest imports wrote it, so one statement always gives one key.
    static std::string primaryKeyForOfxAccountId(const std::optional<std::string>& accountId,
                                                 const std::string& fitid,
                                                 const std::string& cashflowPrimaryKey);
    // The FITID, or for an entry without one its own key part.
    const std::string& keyFITID() const;
    // The entry's OFX key: the key the entry holds when it has one (an entry read from the books
    // keeps the one it was stored under, in whatever form), else the key made from the entry's
    // account id, keyFITID() and the account the row is keyed for; empty for a row never keyed
    // whose entry holds none. A statement row's entry holds no key text until it is stored, and
    // none again once the import committed it (forgetEntryKeyMadeFromParts).
    std::string ofxKey() const;
    // A stored row's entry gives its key text back when ofxKey() makes that same key from the
    // row's parts, and answers whether it did; an entry whose key cannot be made so (one read back
    // from the books in an older form) keeps it. Only for an entry nothing else holds by its key
    // (not the store's identity map), so that the key is read through the row alone.
    bool forgetEntryKeyMadeFromParts();
    // Keys the entry for the account and sets `isImported` from the books; an entry that stood
    // for a transaction of another account gets a new transaction key.
    void setPrimaryKeyForOfx(const std::shared_ptr<Balance>& account, TransactionLogic& books);
    // The transaction's description becomes the memo. A new entry's transaction is given its OFX
    // id, the entry's key, only as it is stored (OfxFileLogic::importArray): until then the entry
    // alone holds that key, which is most of a statement row's text.
    //
    // The two texts are one while they are equal: the entry's memo moves into the description
    // and the entry holds none until it takes it back (takeBackMemo), which it must do before
    // the description changes and before the entry is stored. Read the entry's memo through
    // memo(), never through `ofx`, while the row is being imported.
    void fillDescription();
    // The statement entry's memo.
    const std::string& memo() const {
        return memoHeldAsDescription_ && transaction.isMade() ? transaction->description()
                                                              : ofx->MEMO();
    }
    // The entry holds its memo again, as a text of its own.
    void takeBackMemo();

    // Account sides: the statement's account is the second account of an incoming transfer and
    // the first account otherwise; the other account of a transfer is the opposite side.
    bool isIncomingTransfer() const;
    std::shared_ptr<Balance> ofxCashFlow() const;
    void setOfxCashFlow(const std::shared_ptr<Balance>& account, TransactionLogic& books);
    std::shared_ptr<Balance> cashFlow() const;
    void setCashFlow(const std::shared_ptr<Balance>& account);
    // Fills the transaction's two sums of a transfer from `sum`.
    void recalculateSecondSumWith(const Balance& statementAccount, const Balance& otherAccount);

    // Duplicate candidates (see the file's comment).
    bool correctTypeConfirmation(const OfxTransaction& candidate) const;
    bool checkCorrectConfirmationTransaction(const OfxTransaction& candidate) const;
    bool checkConfirmationTransaction(const OfxTransaction& candidate) const;
    void addConfirmationTransactionIfNeed(const std::shared_ptr<OfxTransaction>& candidate);
    void removeConfirmationTransactionIfNeed(const std::shared_ptr<OfxTransaction>& candidate);
    bool hasConfirmation() const { return !isImported && !confirmationTransactions().empty(); }
    // The candidate search of this row: its amount from the start of the day 14 days before its
    // day to the start of the day 14 days after; none without a transaction date.
    std::optional<DuplicateCondition> duplicateCondition() const;
    // A candidate the bank download marked as its own ("TP2" in the FITID) or without an entry.
    static bool isConfirmationTransaction(const OfxTransaction& candidate);
    bool hasPlanTransaction() const { return false; }

private:
    // The texts most rows of a statement leave empty while it is parsed and shown, made on the
    // first one given: a row without them holds a pointer instead of three texts.
    struct SeldomTexts {
        std::string notImportableReason;
        std::string keyPartWithoutFITID;
    };
    void setSeldom(std::string SeldomTexts::*text, std::string value) {
        seldom_.assign(text, std::move(value));
    }
    FieldsMadeOnFirstChange<SeldomTexts> seldom_;
    // The duplicate candidates and the choice among them, made on the first one: most rows of a
    // statement have none.
    struct Duplicates {
        Candidates candidates;
        std::shared_ptr<OfxTransaction> chosen;
        std::shared_ptr<OfxTransaction> exact;
    };
    FieldsMadeOnFirstChange<Duplicates> duplicates_;
};

} // namespace ledrix
