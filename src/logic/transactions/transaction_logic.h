// TransactionLogic: the one object per open profile through which the rest of the system reads
// and writes transactions (table `transactions`). Every add, edit and delete writes its row, its
// repeat rule and its change record in one savepoint; the identity map, the lists, the observers,
// the reminders and the cloud hear of it only after the commit.
//
//   auto transactions = provider->getLogicForType<Transaction>();
//   transactions->addObject(expense);                 // row, rule, change record, opening balance
//   transactions->openingTransaction(wallet);         // the account's opening balance, if any
//
// Design notes (invariants):
//  1. A row read for a key already in the identity map answers the mapped record unchanged;
//     reloadObject is the way to refresh it from the table.
//  2. A failed write answers false and is followed by nothing that assumes it happened: no change
//     record, no default class, no reminder notice, no opening-balance rule, no deletion of
//     attachment files, no notification.
//  3. Each account's opening balance (the earliest row of type 7 naming it) lies before its first
//     other transaction: the rule runs after every stored transaction that is not an opening
//     balance, and creates a zero opening balance for a paying account that has none.
//  4. Every key reaches SQL as a bound parameter; dates are bound as 64-bit whole seconds.
//
// The work of later subsystems that the stores call (reminders, the OFX and import-log records,
// posting to account sums) goes through TransactionNeighbours, registered at start-up; until then
// those calls do nothing.
#pragma once

#include "logic/rules/bound_parameters.h"
#include "logic/transactions/posting_rules.h"
#include "logic/transactions/transaction_filter.h"
#include "store/base_sync_logic.h"
#include "store/transaction.h"

#include "platform/foundation/date.h"
#include "platform/foundation/operation_queue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class Queue;
}

namespace ledrix {

class Balance;
class Categories;
class ClassType;
struct OfxTransaction;
class Sync;
class SyncLogic;
class Periodicity;
class TransactionType;
struct TransactionFormSave;
struct TransactionFormValues;

// One statement row's test for possible duplicates: a stored transaction of the same sum dated
// from `from` to `to` inclusive.
struct DuplicateCondition {
    double sum = 0;
    platform::Date from;
    platform::Date to;
};

// The receiver of the transaction search's results (the bills screen); called on the main queue.
class TransactionLogicDelegate {
public:
    virtual ~TransactionLogicDelegate() = default;
    virtual void searchCompleted(const std::vector<std::shared_ptr<Transaction>>& found) = 0;
};

// The calls of the transaction store into the subsystems built after it.
class TransactionNeighbours {
public:
    virtual ~TransactionNeighbours() = default;
    // The reminder logic: flags the reminders for rescheduling, or cancels a deleted one's.
    virtual void addObjectByTransaction(const std::shared_ptr<Transaction>&) {}
    virtual void editObjectByTransaction(const std::shared_ptr<Transaction>&) {}
    virtual void deleteObjectByTransaction(const std::shared_ptr<Transaction>&) {}
    // The statement import: told of the OFX record (already removed with its change record by
    // the transaction logic) and the import-log entry of a deleted row.
    virtual void deleteOfxRecord(const std::string& /*ofxId*/) {}
    virtual void deleteImportLogEntry(const std::string& /*transactionPrimaryKey*/) {}
    // The reminder scheduling: rebuilds every reminder, renumbers the reminders' badges
    // (LocalNotificationLogic's recalculateNotifications and updateLocalNotificationsBundgeNumber).
    virtual void recalculateNotifications() {}
    virtual void updateLocalNotificationsBundgeNumber() {}
};
void setTransactionNeighbours(std::shared_ptr<TransactionNeighbours> neighbours);
std::shared_ptr<TransactionNeighbours> transactionNeighbours();

class TransactionLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string syncTableName() const override { return "transactions"; }

    // Reading ---------------------------------------------------------------------------------
    std::shared_ptr<Transaction> transaction(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<Transaction>(getObject(primaryKey));
    }
    // The stored transaction with the key, read without entering the identity map; none for no
    // key or no row.
    std::shared_ptr<Transaction> getObjectFromBase(const std::string& primaryKey);
    // Reads the record's row into a fresh object whose stored fields the record takes on the main
    // queue, with its attachment lists read again there, then places it in the lists there; the
    // record is left as it is when there is no row.
    void reloadObject(const Record& record) override;
    // Overwrites every stored field of the transaction from its row and reloads its attachment
    // lists, in place: for the main queue, or a transaction no other thread holds.
    bool reloadTransaction(Transaction& transaction);
    // Copies what a row holds from `row` into the transaction (main queue for a mapped one).
    static void takeRowValues(Transaction& transaction, const Transaction& row);
    // A fresh object made from the key's row, never the mapped one; none without a row.
    std::shared_ptr<Transaction> readRow(const std::string& primaryKey);
    // After a received change committed: the local object the books handed out takes the
    // identity map's entry back from the received one and its row's values on the main queue,
    // or leaves the lists when the row is gone (received_transactions.cpp).
    void restoreHeldObject(const std::shared_ptr<Transaction>& held,
                           const std::shared_ptr<Transaction>& received);

    // Writing ---------------------------------------------------------------------------------
    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    bool addObject(const Record& record, const SyncWriteOptions& options) override;
    bool editObject(const Record& record, const SyncWriteOptions& options) override;
    bool deleteObject(const Record& record, const SyncWriteOptions& options) override;
    // For an automatic series with an end date: hands every posted occurrence planned after the
    // end (and not yet soft-deleted) to the posting engine to be taken back.
    void deleteRegisteredAutoTransactionAfterEndDate(const std::shared_ptr<Transaction>& plan);

    // Opening balances ------------------------------------------------------------------------
    // The earliest opening balance naming the account as paying, asset or liability account
    // (deleted rows and every class type included).
    std::shared_ptr<Transaction> openingTransaction(const Balance& account);
    std::optional<platform::Date> openingTransactionDate(const Balance& account);
    // The date of the account's first transaction that is not an opening balance.
    std::optional<platform::Date> firstTransactionDate(const Balance& account);
    // Keeps the opening balances of the transaction's accounts before it (see the notes).
    void checkOpeningTransaction(const std::shared_ptr<Transaction>& transaction);
    // Moves the account's opening balance to one second before its first transaction when it
    // lies after it.
    void checkDateOpeningTransaction(const Balance& account);

    // Posting (transaction_posting.cpp) ----------------------------------------------------------
    // Moves the sums and cleared sums of the transaction's accounts by the posting rules, under
    // each account's lock, and retires or revives a sold asset or a repaid loan (its deleted flag
    // only, no change record). Callers post only registered and imported transactions. With
    // sendDelegate the account logic's delegate then hears that balances changed.
    void registerTransaction(const std::shared_ptr<Transaction>& t, bool sendDelegate = true);
    // Takes the posting back; an unposted sale gives the asset back its value before the sale.
    void unregisterTransaction(const std::shared_ptr<Transaction>& t, bool sendDelegate = true);
    // Store and post in one call; each answers false, posting nothing, when the write failed.
    bool addWithRegisteredObject(const std::shared_ptr<Transaction>& t, bool perform);
    bool editWithRegisteredObject(const std::shared_ptr<Transaction>& t, bool unregisteredBefore,
                                  bool perform);
    bool deleteWithUnregisteredObject(const std::shared_ptr<Transaction>& t, bool perform);
    // Remembers the type, category and paying account of the transaction for the next one.
    void saveTransactionSettings(const std::shared_ptr<Transaction>& t);
    // Whether a row or form shows the pay/undo control.
    bool showRegisteredButton(const std::shared_ptr<BaseObject>& object);
    // Moves the account's opening balance by an amount and sets its sums to the recount; false
    // when there is no opening balance or it could not be stored.
    bool updateOpenningTransactionForBalance(const std::shared_ptr<Balance>& account, double sum);
    // The signed change of the account's sum by one of its transactions (statement import).
    double changeCashFlow(const Balance& account, const Transaction& t);
    // The effect of the transaction on the account, unconverted (register running balances);
    // 0 without an account or transaction.
    double transactionSumForBalance(const std::shared_ptr<Balance>& account,
                                    const std::shared_ptr<Transaction>& t);
    // The facts the posting rules read, with current rates and the assets' newest sales.
    PostingFacts postingFacts(const Transaction& t);
    // The default-currency total and the count of the rows that move money in or out: expenses,
    // incomes, asset purchases and sales, loans and loan payments (transfers and the system
    // types are left out) (transaction_totals.cpp).
    // The effect of the transaction on all live accounts of a kind, in the default currency.
    double transactionSumForBalanceType(std::int32_t kind,
                                        const std::shared_ptr<Transaction>& transaction);
    static double sumTransaction(const std::vector<std::shared_ptr<Transaction>>& transactions);
    static int countTransaction(const std::vector<std::shared_ptr<Transaction>>& transactions);
    // Stores a changed cleared flag (with its change record) and recounts the accounts the
    // transaction names; false, recounting nothing, when the row could not be stored
    // (account_reconciliation.cpp).
    bool saveChangeCleared(const std::shared_ptr<Transaction>& transaction);

    // Look-ups (transaction_lookups.cpp) --------------------------------------------------------
    // A plan date matches a stored planDate up to six hours either way (whole seconds).
    static constexpr std::int64_t kPlanDateWindow = 21600;
    // The registered occurrence of a plan for a date, read without caching.
    std::shared_ptr<Transaction> getRegisteredPlanObject(const std::string& planPrimaryKey,
                                                         platform::Date date);
    // The occurrence of a plan and class type for a date (deleted ones included), cached read.
    std::shared_ptr<Transaction> planTransactionsByPlanPrimaryKey(const std::string& planPrimaryKey,
                                                                  platform::Date planDate,
                                                                  std::int32_t classType);
    // Makes the plan record its registered occurrence for its date; false when there is none.
    bool registeredPlanObject(Transaction& plan);
    // The stored counterpart of a transaction a screen shows, an upcoming occurrence rebuilt from
    // its plan, or none.
    std::shared_ptr<Transaction>
    existTransactionByTransaction(const std::shared_ptr<Transaction>& t);
    std::shared_ptr<Transaction> getObjectByBalanceAdjasmentPK(const std::string& mark,
                                                               const std::string& accountKey);
    // Makes the adjustment record the stored one of its mark and account; false when none.
    bool objectByBalanceAdjasmentPK(Transaction& adjustment);
    std::shared_ptr<Transaction> getObjectByPeriodicity(const Periodicity& rule);
    // The live transactions of a class type, newest first.
    std::vector<std::shared_ptr<Transaction>> getArrayOfType(std::int32_t classType);
    // The category to propose for a new transaction of the type.
    std::shared_ptr<Categories> getLastTransactionCategory(const TransactionType& type);
    std::shared_ptr<Balance> getLastTransactionCashFlow();
    std::optional<platform::Date> getLastTransactionDate();
    std::optional<platform::Date> minDateByTransaction(const Transaction& t);
    std::optional<platform::Date> maxDateByTransaction(const Transaction& t);
    static std::vector<std::shared_ptr<Transaction>>
    sortTransactionsByDateDesc(std::vector<std::shared_ptr<Transaction>> transactions);
    // Stores an upcoming occurrence as skipped (a soft-deleted registered row at its date), on
    // the main queue.
    void deleteCurrentPlanTransaction(const std::shared_ptr<Transaction>& occurrence);

    // Queries (transaction_queries.cpp) -----------------------------------------------------------
    // Each answers from the table (nothing cached) with the identity map's records. A period's
    // `to` (or `end`) is the start of its last day; "the last second" below is that plus 86399 s.
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    // The posted rows of the accounts (paying, second, asset or liability account) from `begin`
    // inclusive to before the last second of `end`'s day, each row once, newest first, equal
    // dates by key. Opening balances and adjustments are listed.
    Transactions
    getTransactionArrayByBalanceArray(const std::vector<std::shared_ptr<Balance>>& accounts,
                                      platform::Date begin, platform::Date end);
    Transactions getTransactionArrayByBalance(const std::shared_ptr<Balance>& account,
                                              platform::Date from, platform::Date to);
    // Registers of every account of a kind (0 cash, 1 credit card, 2 asset, 3 liability), of all
    // four kinds, of kinds 0 and 2, and of kinds 1 and 3; deleted accounts too while the settings
    // show deleted records.
    Transactions getAllTransactionArrayByBalanceType(std::int32_t balanceType, platform::Date begin,
                                                     platform::Date end);
    Transactions getAllTransactionArrayForBalance(platform::Date from, platform::Date to);
    Transactions getAllAssets(platform::Date from, platform::Date to);
    Transactions getAllLiabilities(platform::Date from, platform::Date to);
    // A category's posted rows of its side (income: types 1, 4, 5; expense: 0, 3, 6) from `from`
    // to the last second, with the unsettled occurrences of its plans in the period (upcoming,
    // then overdue), newest first.
    Transactions getTransactionArrayByCategory(const Categories& category, bool isIncomeCategory,
                                               platform::Date from, platform::Date to,
                                               bool showSystemTransactions = true);
    // Live rows of a class type from `from` to the last second inclusive, newest first.
    Transactions getTransactionArrayOfType(std::int32_t classType, platform::Date from,
                                           platform::Date to, bool showSystemTransactions = false);
    // The same for several class types (none: every class type); the statement is the caller's
    // to step.
    Statement statementTransactionArrayOfTypes(const std::vector<std::int32_t>& classTypes,
                                               platform::Date from, platform::Date to,
                                               bool showSystemTransactions);
    Transactions getTransactionArrayOfTypes(const std::vector<std::int32_t>& classTypes,
                                            platform::Date from, platform::Date to,
                                            bool showSystemTransactions = false);
    // ... restricted to one class (the free tag).
    Transactions getTransactionArrayOfTypes(const std::vector<std::int32_t>& classTypes,
                                            platform::Date from, platform::Date to,
                                            bool showSystemTransactions,
                                            const ClassType& classType);
    // The column of a `transactions` row (SELECT *) that holds its repeat rule's key.
    static constexpr int kTransactionRuleColumn = 22;
    // The filtered lists of the reports and exports: live rows from `from` to the last second
    // inclusive. The statement orders by date, then row id (its last column is the row id), and
    // with a limit above 0 reads one page after the key `after`; onlyCount selects the count.
    Statement statementTransactionArrayOfTypes(const TransactionFilter& filter, int limit,
                                               const std::optional<TransactionPageKey>& after,
                                               bool onlyCount);
    Transactions getTransactionArrayOfTypes(const TransactionFilter& filter);
    TransactionPage getTransactionArrayOfTypes(const TransactionFilter& filter, int limit,
                                               const std::optional<TransactionPageKey>& after);
    // Streams the filtered list: a selection under 1000 rows in one call with last true; a larger
    // one in pages of 1000 with last false, then one empty page with last true.
    using TransactionReader = std::function<void(const Transactions& page, bool last)>;
    void transactionArrayOfTypes(const TransactionFilter& filter, const TransactionReader& reader);
    // The same three lists as read-only rows for reports and exports (transaction_rows.cpp):
    // records of their own, not entered in the identity map (a mapped record is not used either),
    // without their repeat rules (periodicity none), the referenced accounts, types, categories,
    // classes and payees looked up once per key of a read. Every other field as the table holds
    // it, in the same order and pages.
    Transactions getTransactionRowsOfTypes(const TransactionFilter& filter);
    TransactionPage getTransactionRowsOfTypes(const TransactionFilter& filter, int limit,
                                              const std::optional<TransactionPageKey>& after);
    void transactionRowsOfTypes(const TransactionFilter& filter, const TransactionReader& reader);
    // Every row but the system transactions, of every class type, from `begin` inclusive to
    // `end` exclusive (not extended), newest first: the report list of the report period.
    Transactions getTransactionArrayForReport(platform::Date begin, platform::Date end);
    // The same over the period of the profile's report context; empty without one.
    Transactions getTransactionArrayForReport();
    // Whether a row of the plan (deleted ones too) has its plan date within six hours of `date`.
    bool isPlannedTransactionExists(const std::string& planPrimaryKey, platform::Date date);

    // Search (transaction_search.cpp) -------------------------------------------------------------
    // The delegate hears of results on the main queue; it is held weakly.
    void setDelegate(std::weak_ptr<TransactionLogicDelegate> delegate);
    std::shared_ptr<TransactionLogicDelegate> delegate() const;
    // Cancels every search and starts one for the text on the search queue; returns at once.
    // Only a search that neither a newer search nor cancelSearch overtook delivers its results.
    void searchTransactions(const std::string& text);
    void cancelSearch();
    // The search itself, on the search queue's thread: finds the records and, unless the
    // operation was cancelled, hands them to the delegate on the main queue.
    void searchTransactionsInBackground(const std::string& text, platform::Operation& operation);
    // The records the text finds, newest first (equal dates by key); none once `isCancelled`
    // answers true, which is asked before every row read and every record looked up.
    std::optional<Transactions> findTransactions(const std::string& text,
                                                 const std::function<bool()>& isCancelled);
    // The queue of one worker ("StatusQueue") the searches run on, made on first use.
    std::shared_ptr<platform::OperationQueue> searchTransactionQueue();

    // Import matching and counts (import_matching.cpp)
    // --------------------------------------------- These read deleted rows too unless they say
    // otherwise. The transaction of a statement entry (system rows aside); none for an empty key.
    virtual std::shared_ptr<Transaction> getTransactionByOfxId(const std::string& ofxId);
    // ... restricted to one paying account; the statement is the caller's to step.
    Statement statementTransactionByOfxId(const std::string& ofxId, const std::string& cashFlowPK);
    bool existTransactionByOfxId(const std::string& ofxId, const std::string& cashFlowPK);
    std::shared_ptr<Transaction> getTransactionByOfxId(const std::string& ofxId,
                                                       const std::string& cashFlowPK);
    using OfxTransactions = std::vector<std::shared_ptr<OfxTransaction>>;
    // Imported transactions of the income side (types 1, 4, 5) or the expense side (0, 3, 6) as
    // import rows with their statement entries; rows whose entry is gone are left out.
    OfxTransactions getOfxTransactionsArray(bool isIncome);
    // Imported transactions of a category as import rows, newest first.
    OfxTransactions getOfxTransactionsArrayByCategory(const std::string& categoryPrimaryKey);
    // Which of two categories an earlier import with the same SIC code (or payee text, or any
    // import) received last; none when that row's category no longer exists. The variant
    // without a text passes over rows whose category is gone.
    std::shared_ptr<Categories> getLastCategoryByOfxTransactionsSIC(const std::string& category1,
                                                                    const std::string& category2,
                                                                    const std::string& sic);
    std::shared_ptr<Categories> getLastCategoryByOfxTransactionsPAYEE(const std::string& category1,
                                                                      const std::string& category2,
                                                                      const std::string& payee);
    std::shared_ptr<Categories> getLastCategoryByOfxTransactions(const std::string& category1,
                                                                 const std::string& category2);
    int ofxTransactionsArrayCountByCategory(const std::string& categoryPrimaryKey);
    // Categories of earlier imports with the row's SIC code, one entry per earlier import, on the
    // row's income side only; none without a SIC code.
    std::vector<std::shared_ptr<Categories>>
    getCategoryArrayByOfxTransactionSIC(const OfxTransaction& row);
    // Categories of earlier imports with the row's payee text, each once, on the row's income
    // side, narrowed to `categoryArray` when it is not empty; none without a payee text.
    std::vector<std::shared_ptr<Categories>> getCategoryArrayByOfxTransactionPAYEE(
        const OfxTransaction& row, const std::vector<std::shared_ptr<Categories>>& categoryArray);
    // The account's live transactions (as paying or second account) that meet any condition,
    // each once, wrapped as new import rows: the possible duplicates of statement rows.
    OfxTransactions
    getConfirmationTransactionsArrayForConditions(const std::vector<DuplicateCondition>& conditions,
                                                  const Balance& account);
    OfxTransactions loadConfirmationTransactions(OfxTransactions rows) { return rows; }
    // The account's live transaction with the check number and sum, or none.
    std::shared_ptr<Transaction> getTransactionByCheckNumber(const std::string& checkNumber,
                                                             double sum, const Balance& account);
    // The date of the account's earliest live imported or downloaded transaction.
    std::optional<platform::Date> getLastDateDCTransactionForCashFlow(const Balance& account);
    // Counts (usage statistics, import, synchronisation). Bounds are inclusive and not extended.
    int getTransactionsCount();
    int getStatisticRegisteredTransactionsCount(const std::optional<platform::Date>& from,
                                                const std::optional<platform::Date>& to);
    int getStatisticImportedTransactionsCount(platform::Date from, platform::Date to);
    int getStatisticAutomaticTransactionsCount();
    int getStatisticPlannedTransactionsCount();
    int transactionsCountForBalance(const Balance& account);
    // Of those, the ones not imported from a statement into this account (whose OFX key does not
    // end in the account's key): what the user or other accounts' statements put there.
    int transactionsNotImportedCountForBalance(const Balance& account);
    int transactionsImportedCountForBalance(const Balance& account, platform::Date from,
                                            platform::Date to);

    // Attachments of a transaction received through synchronisation: writes the files its lists
    // carry into its folders and reloads the lists.
    void writeAttachment(const std::shared_ptr<Transaction>& transaction);

    // Form save (transaction_form_save.cpp) -----------------------------------------------------
    // The Save button: checks the choices (main thread) and, when they pass, queues the save on
    // the store's form-save queue and answers true at once; false after the refusal's alert.
    bool saveTransaction(const std::shared_ptr<Transaction>& transaction,
                         const std::shared_ptr<Transaction>& oldItem, TransactionFormValues values,
                         bool isEditing);
    // The checks in their order; shows the alert of the first that fails.
    bool checkDataBeforeSaving(const std::shared_ptr<ClassType>& classType,
                               const std::shared_ptr<TransactionType>& transactionType,
                               const std::shared_ptr<Categories>& category,
                               const std::shared_ptr<Balance>& cashFlow,
                               const std::shared_ptr<Balance>& secondCashFlow,
                               const std::shared_ptr<Balance>& assets,
                               const std::shared_ptr<Balance>& liabilities);
    // The save itself; false (after the database-error alert) when its writes failed.
    bool saveToBaseTransaction(const std::shared_ptr<Transaction>& transaction,
                               const std::shared_ptr<Transaction>& oldItem,
                               const TransactionFormValues& values, bool isEditing,
                               bool sendICloud);
    // Whether the save edits the stored row (taking back the old posting first).
    bool checkEditingValue(TransactionFormSave& save);
    // Whether a compared stored value differs from the form's.
    bool checkIsDataChangedTransaction(const Transaction& transaction,
                                       const TransactionFormValues& values);
    // The series handling of a planned or automatic save: 0 go on, 1 the series was ended and
    // the values start a new one, 2 nothing changed but the end of the series.
    int needCloseAfterCheckTransaction(TransactionFormSave& save, bool dataChange,
                                       std::optional<platform::Date> date);
    void insertDataBeforeSaving(Transaction& transaction, const TransactionFormValues& values);
    // Empties the accounts, category and amounts the transaction's type does not use.
    static void clearDataBeforeSavingTransaction(Transaction& transaction);
    // Stores (edit or add, with its change record), posts and remembers the choices; false,
    // posting nothing, when the write failed.
    bool registerTransactionAndSaveSettigns(const std::shared_ptr<Transaction>& transaction,
                                            bool editing, bool sendICloud = true);
    // The store's serial queue of form saves (background priority), made on first use.
    std::shared_ptr<platform::Queue> qFormSave();

    // Planned and automatic transactions (plan_transactions.cpp) ------------------------------
    // Due dates are settled in batches of this many windows, one statement per batch.
    static constexpr std::size_t kSettledDateBatch = 990;
    // No expansion yields more due dates than this, whatever its rule and period.
    static constexpr std::size_t kMaximumDueDates = 100000;
    // The due dates of a plan up to `to` + 86399 s (now without `to`): from `from` on, or from
    // the plan's start. Only past ones when `onlyOverdue`; else the ones from now on, and for an
    // automatic plan the past ones as well.
    std::vector<platform::Date>
    datePossibleRegisteredTransactionByPlan(const Transaction& plan,
                                            std::optional<platform::Date> from,
                                            std::optional<platform::Date> to, bool onlyOverdue);
    // The same dates without those a stored row of the plan settles (see plan_transactions.cpp).
    std::vector<platform::Date> onlyPlanDateArray(const Transaction& plan,
                                                  std::optional<platform::Date> from,
                                                  std::optional<platform::Date> to,
                                                  bool onlyOverdue);
    // An unsaved occurrence of the plan on the date.
    static std::shared_ptr<Transaction> childTransaction(const Transaction& plan,
                                                         platform::Date date);
    // The plan's occurrences in the period that are not overdue (transaction_totals.cpp).
    Transactions getPlannedArray(const Transaction& plan, std::optional<platform::Date> from,
                                 std::optional<platform::Date> to);
    // The occurrences of the unsettled dates, ascending by date.
    Transactions arrayChildPlanTransaction(const Transaction& plan,
                                           std::optional<platform::Date> from,
                                           std::optional<platform::Date> to, bool onlyOverdue);
    // Posts every unsettled past occurrence of an automatic plan; true when one was due. All
    // automatic posting of a store runs one at a time and looks at the settled dates inside
    // that turn, so no due date is ever posted twice. Never call it inside a savepoint.
    bool registerAutomaticTransaction(const std::shared_ptr<Transaction>& plan, bool perform);
    // The same for every live automatic plan; registerAutomaticTransactions does nothing while
    // such a run is under way.
    void registerAutomaticTransactionsInBackground();
    void registerAutomaticTransactions();
    // Paying (conduct) and undoing (roll back) one occurrence; the prepare steps change only
    // the object, the after-prepare steps store.
    std::shared_ptr<Transaction> prepareConductTransaction(const std::shared_ptr<Transaction>& t);
    std::shared_ptr<Transaction>
    conductTransactionAfterPrepare(const std::shared_ptr<Transaction>& t);
    std::shared_ptr<Transaction> conductTransaction(const std::shared_ptr<Transaction>& t);
    std::shared_ptr<Transaction> prepareRollbackTransaction(const std::shared_ptr<Transaction>& t);
    std::shared_ptr<Transaction>
    rollbackTransactionAfterPrepare(const std::shared_ptr<Transaction>& t);
    std::shared_ptr<Transaction> rollbackTransaction(const std::shared_ptr<Transaction>& t);
    // The pay/undo switch of the transaction form on its working and old transaction.
    bool paidTransaction(std::shared_ptr<Transaction>& working, std::shared_ptr<Transaction>& old);
    // The next unsettled occurrence at or after now.
    std::optional<platform::Date> nearestPlanChildDateFor(const Transaction& plan);
    // Whether the two stand for the same occurrence.
    static bool onePlan(const Transaction& first, const Transaction& other);
    // Whether the occurrence is in the array or already posted in the bills period.
    bool isPlannedTransactionExists(const Transaction& t, const Transactions& array);
    // Deletes the whole series of the occurrence (on the main queue).
    void deleteAllPlanTransaction(const std::shared_ptr<Transaction>& occurrence);
    // Takes a posted row back (on the main queue); a row of a plan stays as a deleted row, so
    // its date stays settled.
    void deleteRegisteredTransaction(const std::shared_ptr<Transaction>& t);
    bool deleteRegisteredTransactionDirect(const std::shared_ptr<Transaction>& t);

    // Bills lists, overdue counter and badge (bills_lists.cpp) -----------------------------------
    // The plans query: planned ones only when `onlyOverdue`, else automatic ones only when
    // `onlyAuto`, else both; one parameter, the latest plan date (whole seconds).
    static std::string sqlForPlanOrOverdueTransactions(bool onlyOverdue, bool onlyAuto);
    // The occurrences of every plan in the period (see dueDates for the flag).
    Transactions arrayPlanOrOverdueTransaction(std::optional<platform::Date> from,
                                               platform::Date to, bool onlyOverdue);
    // Posted and imported transactions of the period (its last day to 23:59:59) that have a
    // paying account.
    Transactions arrayRegisteredTransaction(platform::Date from, platform::Date to);
    // The cached lists of the bills period, each a new array ascending by date. Reading the
    // overdue list also sets the counter and the badge.
    Transactions arrayAllOverdue();
    Transactions arrayPlannedTransactionOfPeriod();
    Transactions arrayRegisteredTransactionOfPeriod();
    // The same lists cut to the side panel period (posted ones newest first).
    Transactions arrayOverdueTransactionOfLeftPanelPeriod();
    Transactions arrayPlannedTransactionOfLeftPanelPeriod();
    Transactions arrayRegisteredTransactionOfLeftPanelPeriod();
    Transactions getOverdueTransactionArrayFrom(std::optional<platform::Date> from,
                                                platform::Date to);
    Transactions arrayPlannedTransaction(std::optional<platform::Date> from, platform::Date to);
    // The members dated within the period, whichever of the two dates is earlier.
    static Transactions arrayFromArray(const Transactions& array, platform::Date begin,
                                       platform::Date end);
    // False when the period is the one already set; otherwise every bills list is dropped.
    bool setBillsPeriod(platform::Date begin, platform::Date end);
    std::optional<platform::Date> beginBillsDate();
    std::optional<platform::Date> endBillsDate();
    void setLeftPanelPeriod(platform::Date begin, platform::Date end);
    // Drops the occurrences that fell due from the planned lists.
    void removeOverdueTransactions();
    // A bills row met an overdue occurrence the overdue list lacks: recount in the background.
    void recalculateOverdueTransactionsIfNeed(const std::shared_ptr<Transaction>& occurrence);
    void recalculateOverdueTransactionArray();
    std::int32_t calcCountOverdueTransactionArray();
    void reloadNotificationsIfNeed();
    void updateIconBundgeNumber();
    std::int32_t getOverdueTransactionArrayCount() const { return overdueTransactionsCount; }
    // Also drops the six bills lists.
    void clearArrays() override;

    // Cache upkeep and received changes (transaction_cache_upkeep.cpp) ---------------------------
    // Files a transaction into the bills lists, or out of them, by its deletion flag, class
    // type and date; only lists that exist are touched.
    void checkContainsObject(const Record& record) override;
    // Takes the transaction and everything that belongs to it out of the lists.
    void checkRemoveObject(const Record& record) override;
    void checkRemoveChildTransaction(const std::shared_ptr<Transaction>& t) {
        checkRemoveObject(t);
    }
    void checkRemoveObjectLite(const std::shared_ptr<Transaction>& t);
    void removeOtherObjectWithEqualPrimaryKey(const std::shared_ptr<Transaction>& t);
    // Puts a plan's occurrences of the bills period (and its overdue ones) into the lists.
    void checkAddChildTransaction(const std::shared_ptr<Transaction>& plan);
    // Gives the row `oldKey` and the rows that name it as their plan the key `newKey`.
    void replaceTransaction(const std::string& oldKey, const std::string& newKey);
    // A category changed through synchronisation: listed transactions reload it.
    void reloadCategory(const std::shared_ptr<Categories>& category);
    // The attachments of a listed transaction changed.
    void reloadObjectData(const std::string& primaryKey);
    // Applies a transaction change received from another device (see the file's notes); false
    // when it could not be applied or the store went away on the way.
    bool writeSyncObject(const std::shared_ptr<Transaction>& received,
                         const std::shared_ptr<Transaction>& local,
                         const std::shared_ptr<Sync>& change,
                         const std::shared_ptr<SyncLogic>& journal, bool sendICloud);

    // Daylight-saving repair (summer_time_repair.cpp) ---------------------------------------------
    // Deletes posted occurrences that merely copy their plan where two or more settle one due
    // date, keeping one; run once per profile by the refresh after start.
    void removeDuplicateTransactionSummerTime();

    // State of the bills lists and reminders.
    std::recursive_mutex getTransactionLock;
    std::atomic<bool> needReloadNotification = true;
    std::atomic<bool> needReloadBundgeNumberNotification = false;
    std::atomic<std::int32_t> overdueTransactionsCount = 0;
    std::atomic<bool> runRegisterAuto = false;
    // How many background recounts the rows asked for (recalculateOverdueTransactionsIfNeed).
    std::atomic<std::int32_t> overdueRecountRequests = 0;

protected:
    // Books hold many transactions: reading or storing one must not load them all.
    bool listsMirrorTable() const override { return true; }
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    bool deleteRow(const BaseObject& record) override;
    // Change records carry a copy, so that later edits of the shared record do not alter them.
    std::shared_ptr<BaseSyncObject> objectForJournal(const Record& record) override;
    Records fillArrayFromDatabase() override;

private:
    // The WHERE clause of the filtered lists (period and filter), its values added in order.
    // `laterStart` (stored seconds) starts the period later: a page after its key.
    static std::string filteredListCondition(const TransactionFilter& filter,
                                             BoundParameters& values,
                                             std::optional<double> laterStart = std::nullopt);
    // A due date and, when it differs, the date that books written before counted for the same
    // occurrence (their rows settle the occurrence as well).
    struct DueDate {
        platform::Date date;
        std::optional<platform::Date> olderDate;
    };
    std::vector<DueDate> dueDates(const Transaction& plan, std::optional<platform::Date> from,
                                  std::optional<platform::Date> to, bool onlyOverdue) const;
    // The stored plan dates of the plan's rows within 21600 s of any of the dates, in batches.
    std::vector<std::int64_t> storedPlanDates(const std::string& planKey,
                                              const std::vector<DueDate>& dates, bool onlyLive);
    std::vector<DueDate> unsettledDueDates(const Transaction& plan,
                                           const std::vector<DueDate>& dates);
    bool postDueOccurrences(const std::shared_ptr<Transaction>& plan);

    // Serialises all automatic posting of the store (see registerAutomaticTransaction).
    std::mutex automaticPostingLock_;

    // The opening balances' dates as openingTransactionDate answers them, by account key, read
    // in one pass over the opening-balance rows of the store counted in `store`. Kept while that
    // store's count of transaction-row writes stays at `writes`; a row this logic inserts that is
    // no opening balance moves `writes` on with it (insertRow), so a save of an ordinary
    // transaction keeps them, while any other write, a rollback or a reopening drops them. Used
    // only with the store's write lock held.
    struct OpeningDates {
        bool read = false;
        // Not readable as the query orders them (a date that is no number) at `writes`.
        bool unreadable = false;
        const BaseProvider* store = nullptr;
        std::uint64_t writes = 0;
        std::unordered_map<std::string, double> byAccount;
    };
    OpeningDates openingDates_;
    // Whether openingDates_ holds what the store holds now, reading them again when it does not
    // (false when they could not be read as the query orders them).
    bool openingDatesAreCurrent(BaseProvider& store);

    // The bills lists; each is absent until first asked for. Guarded by getTransactionLock.
    struct BillsLists {
        std::optional<platform::Date> beginBills, endBills, beginLeftPanel, endLeftPanel;
        std::optional<Transactions> allOverdue, plannedOfPeriod, registeredOfPeriod;
        std::optional<Transactions> overdueOfLeftPanel, plannedOfLeftPanel, registeredOfLeftPanel;
    };
    BillsLists bills_;
    // The store's write lock, then getTransactionLock (see bills_lists.cpp). Unless it only
    // reads the overdue index, releasing it marks that index stale (the lists may have changed).
    class BillsLock {
    public:
        explicit BillsLock(TransactionLogic& logic, bool readsOverdueIndexOnly = false);
        ~BillsLock();
        BillsLock(const BillsLock&) = delete;
        BillsLock& operator=(const BillsLock&) = delete;

    private:
        TransactionLogic& logic_;
        bool readsOverdueIndexOnly_;
        // Keeps the store, and so its write lock, alive until the write lock is let go.
        std::shared_ptr<BaseProvider> store_;
        std::unique_lock<std::recursive_mutex> write_;
        std::unique_lock<std::recursive_mutex> bills_;
    };
    // The overdue list as a set of (plan key, whole seconds), built on first use after the
    // lists may have changed; the index the recount requests were made against; and the
    // occurrences a recount was asked for, kept until a rebuilt index differs from that one.
    // Guarded by getTransactionLock.
    using OccurrenceKey = std::pair<std::string, std::int64_t>;
    std::optional<std::set<OccurrenceKey>> overdueIndex_;
    std::optional<std::set<OccurrenceKey>> requestedAgainstIndex_;
    std::set<OccurrenceKey> recountRequested_;
    std::atomic<bool> runRecalculateTransactions_ = false;
    std::once_flag reloadNotificationQueueOnce_;
    std::shared_ptr<platform::Queue> qReloadNotification_;
    std::shared_ptr<platform::Queue> reloadNotificationQueue();
    bool isInBillsPeriod(const Transaction& t) const;
    void fileLocked(const std::shared_ptr<Transaction>& t);
    void removeLiteLocked(const std::shared_ptr<Transaction>& t);

    mutable std::mutex searchMutex_;
    std::shared_ptr<platform::OperationQueue> searchTransactionQueue_;
    std::weak_ptr<TransactionLogicDelegate> delegate_;
    // Moved on by every new search and cancelSearch (main thread); a result is delivered only
    // while the generation it was started in is still current.
    std::atomic<std::uint64_t> searchGeneration_{0};

    void fillFromRow(Transaction& transaction, const Statement& statement);
    // The filtered list's statement selecting `selected` (ordered: by date, then row id).
    Statement filteredListStatement(const TransactionFilter& filter, int limit,
                                    const std::optional<TransactionPageKey>& after,
                                    std::string_view selected, bool ordered);
    // The fill of a read-only row: references through the read's lookups, no repeat rule.
    class RowReferences;
    void fillFromRow(Transaction& transaction, const Statement& statement,
                     RowReferences& references);
    // The streaming of the filtered list through pages of records or of read-only rows.
    using PageReader = std::function<TransactionPage(
        const TransactionFilter&, int limit, const std::optional<TransactionPageKey>& after)>;
    void streamFilteredList(const TransactionFilter& filter, const TransactionReader& reader,
                            const PageReader& pages);
    bool saveRule(const Transaction& transaction);
    void afterStore(const std::shared_ptr<Transaction>& transaction);
    void moveOpeningTransaction(const Balance& account, platform::Date date);

    std::mutex formSaveQueueMutex_;
    std::shared_ptr<platform::Queue> formSaveQueue_;
};

} // namespace ledrix
