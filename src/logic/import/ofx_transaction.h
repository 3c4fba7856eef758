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

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct OfxTransaction {
    // Amounts of the import are equal when they differ by less (2^-23).
    static constexpr double kAmountTolerance = 1.1920928955078125e-07;

    OfxTransaction() = default;
    // A row for that transaction, with an empty entry.
    explicit OfxTransaction(std::shared_ptr<Transaction> rowTransaction)
        : transaction(std::move(rowTransaction)) {}
    // A row for that transaction and that entry.
    OfxTransaction(std::shared_ptr<Transaction> rowTransaction, std::shared_ptr<Ofx> entry)
        : transaction(std::move(rowTransaction)), ofx(std::move(entry)) {}

    std::shared_ptr<Transaction> transaction = Transaction::initClear();
    std::shared_ptr<Ofx> ofx = std::make_shared<Ofx>();
    // The size of the statement amount in the statement account's currency.
    double sum = 0;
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
    // The entry's memo is the transaction's description (see fillDescription).
    bool memoHeldAsDescription_ = false;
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
    const std::string& storedTransactionKey() const { return seldom_.get().storedTransactionKey; }
    void setStoredTransactionKey(std::string key) {
        setSeldom(&SeldomTexts::storedTransactionKey, std::move(key));
    }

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
    // whose entry holds none. A statement row's entry holds no key text until it is stored.
    std::string ofxKey() const;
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
        return memoHeldAsDescription_ && transaction ? transaction->description() : ofx->MEMO();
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
        std::string storedTransactionKey;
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
