/*
 * Turns transaction objects into rows of the transactions table and back, and keeps dependent data
 * in step with each write. Rows are read by column position into objects, with accounts,
 * categories and similar references resolved through RowReferences. Adds, edits and deletes pass
 * through the base class, which writes the row; the steps after it update the default class type,
 * the neighbours object, a series' later occurrences and the account's opening balance. That last
 * step can itself add or edit an opening balance through the same methods, and stops there because
 * opening balances are exempt from the check. The opening dates are kept between saves and tied to
 * the store's count of writes to the table.
 */
#include "logic/transactions/transaction_logic.h"
#include "logic/transactions/transaction_row_references.h"

#include "logic/import/ofx_logic.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/periodicity_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/profile_schema.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store/transaction_type.h"

#include "platform/foundation/queue.h"

#include <cmath>

namespace ledrix {
namespace {

// The transaction row of `primaryKey`, stepped onto; an empty statement when there is none.
Statement steppedOntoRow(BaseProvider& store, const std::string& primaryKey) {
    // The returned statement still stands on its row, so the caller can read columns without
    // stepping. A failed step and a missing row both come back as the empty statement.
    Statement statement =
        store.prepareStatement("SELECT * FROM `transactions` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, primaryKey);
    if (store.sqlite3Step(statement) != SQLITE_ROW)
        return Statement();
    return statement;
}

// The order here is a contract: bindTransactionColumns binds in it, and fillFromRow reads the same
// sequence at positions 1 to 28 after the key. The separator must stay a comma and one space,
// because updateAssignments splits on exactly that.
constexpr const char* kTransactionColumns =
    "`sum`, `count`, `description`, `date`, `transactionTypePrimaryKey`, "
    "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `assetsPrimaryKey`, "
    "`liabilitiesPrimaryKey`, `secondSum`, `categoryPrimaryKey`, `classTypePrimaryKey`, "
    "`indexNumber`, `interest`, `principal`, `extraPayment`, `isQuantitative`, `ofxId`, "
    "`payeePrimaryKey`, `transactionClassType`, `isBalanceChange`, `periodicityPrimaryKey`, "
    "`planPrimaryKey`, `planDate`, `isDeleted`, `balanceAdjasmentPK`, `isCleared`, "
    "`checkNumber`";
// Must equal the number of names above. It sets how many placeholders the insert gets and where
// the update finds its key, at parameter 29.
constexpr int kColumnCount = 28; // after the key

// Guards the slot below; neighboursSlot itself takes no lock, so its callers must hold this one.
std::mutex neighboursMutex;
std::shared_ptr<TransactionNeighbours>& neighboursSlot() {
    static std::shared_ptr<TransactionNeighbours> slot;
    return slot;
}

// The cast drops the fraction, so 1000.6 is stored as 1000. Limits compared with stored dates must
// go through here too, or they would differ from the column by part of a second.
std::int64_t transactionStoredSeconds(const std::optional<platform::Date>& date) {
    return static_cast<std::int64_t>(timeInterval(date));
}

// Gives in-place bindings an empty text that outlives the call; a temporary would be gone before
// the statement is stepped.
const std::string& noText() {
    static const std::string empty;
    return empty;
}

// The record's key in place, or the empty text for none.
template <class T> const std::string& keyIn(const std::shared_ptr<T>& record) {
    return record ? record->primaryKey() : noText();
}

// Binds the 28 columns after the key from parameter `first` on. The texts are bound where the
// transaction holds them: the caller steps the statement before the transaction changes.
void bindTransactionColumns(Statement& s, const Transaction& t, int first) {
    // The running index keeps values and columns aligned: an insert starts at 2 because the key is
    // parameter 1, an update starts at 1 and has its key last. Two swapped calls below would write
    // into each other's column without an SQL error.
    int i = first;
    sqliteBindDouble(s, i++, t.sum());
    // Only the whole part of the count reaches the row: 2.7 is stored as 2.
    sqliteBindInt64(s, i++, static_cast<std::int64_t>(std::trunc(t.count())));
    sqliteBindTextInPlace(s, i++, t.description());
    sqliteBindInt64(s, i++, transactionStoredSeconds(t.date()));
    sqliteBindTextInPlace(s, i++, keyIn(t.transactionType()));
    sqliteBindTextInPlace(s, i++, keyIn(t.cashFlow()));
    sqliteBindTextInPlace(s, i++, keyIn(t.secondCashFlow()));
    sqliteBindTextInPlace(s, i++, keyIn(t.assets()));
    sqliteBindTextInPlace(s, i++, keyIn(t.liabilities()));
    sqliteBindDouble(s, i++, t.secondSum());
    sqliteBindTextInPlace(s, i++, keyIn(t.category()));
    sqliteBindTextInPlace(s, i++, keyIn(t.classType()));
    sqliteBindInt(s, i++, t.indexNumber());
    sqliteBindDouble(s, i++, t.interest());
    sqliteBindDouble(s, i++, t.principal());
    sqliteBindDouble(s, i++, t.extraPayment());
    sqliteBindInt(s, i++, t.isQuantitative() ? 1 : 0);
    sqliteBindTextInPlace(s, i++, t.ofxId());
    sqliteBindTextInPlace(s, i++, keyIn(t.payee()));
    sqliteBindInt(s, i++, t.transactionClassType());
    sqliteBindInt(s, i++, t.isBalanceChange() ? 1 : 0);
    sqliteBindTextInPlace(s, i++, keyIn(t.periodicity()));
    // A transaction without a plan is stored with empty text, not with NULL.
    const auto& plan = t.planPrimaryKey();
    sqliteBindTextInPlace(s, i++, plan ? *plan : noText());
    sqliteBindInt64(s, i++, transactionStoredSeconds(t.planDate()));
    sqliteBindInt(s, i++, t.isDeleted() ? 1 : 0);
    sqliteBindTextInPlace(s, i++, t.balanceAdjasmentPK());
    sqliteBindInt(s, i++, t.isCleared() ? 1 : 0);
    sqliteBindTextInPlace(s, i++, t.checkNumber());
}

std::string updateAssignments() {
    // Builds the SET list from the column names, giving `sum`=?, `count`=? and so on, so the
    // update cannot drift from the insert's order.
    std::string columns = kTransactionColumns, sql;
    std::size_t start = 0;
    while (start < columns.size()) {
        std::size_t end = columns.find(", ", start);
        // The last name has no separator after it. Its end becomes the text's length, and start
        // then moves past that, which ends the loop.
        if (end == std::string::npos)
            end = columns.size();
        if (!sql.empty())
            sql += ", ";
        sql += columns.substr(start, end - start) + "=?";
        start = end + 2;
    }
    return sql;
}

// Goes by the identifier of the type in memory, while the queries further down compare the type's
// key. A transaction without a type does not count as an opening balance.
bool isOpeningBalance(const Transaction& t) {
    return t.transactionType() && t.transactionType()->identifier() == 7;
}

} // namespace

void setTransactionNeighbours(std::shared_ptr<TransactionNeighbours> neighbours) {
    // Callers that fetched the previous object keep it alive through their own pointer. Setting
    // null makes the next transactionNeighbours call create a default one.
    std::lock_guard lock(neighboursMutex);
    neighboursSlot() = std::move(neighbours);
}

std::shared_ptr<TransactionNeighbours> transactionNeighbours() {
    std::lock_guard lock(neighboursMutex);
    // Created on first use, so callers can use the result without a null check. They get their own
    // pointer, and the lock is released before they call anything on it.
    if (!neighboursSlot())
        neighboursSlot() = std::make_shared<TransactionNeighbours>();
    return neighboursSlot();
}

// Reading -----------------------------------------------------------------------------------------

void TransactionLogic::fillFromRow(Transaction& t, const Statement& s) {
    // Without a store the transaction is left exactly as it was. This form builds a reference
    // resolver for a single row; the overload below lets one be shared by several rows.
    auto store = provider();
    if (!store)
        return;
    RowReferences references(*store, false);
    fillFromRow(t, s, references);
}

void TransactionLogic::fillFromRow(Transaction& t, const Statement& s, RowReferences& references) {
    const RowReferences& columns = references;
    // Positions follow the table's own column order, since the queries select every column.
    // Position 22, the repeat rule, is passed over in the plain reads and handled separately
    // through kTransactionRuleColumn.
    t.setPrimaryKey(columns.text(s, 0));
    t.setSum(columns.real(s, 1));
    t.setCount(columns.real(s, 2));
    t.setDescription(columns.text(s, 3));
    t.setDate(dateWithTimeInterval(columns.real(s, 4)));
    t.setTransactionType(references.transactionType(s, 5));
    t.setCashFlow(references.account(s, 6));
    t.setSecondCashFlow(references.account(s, 7));
    t.setAssets(references.account(s, 8));
    t.setLiabilities(references.account(s, 9));
    t.setSecondSum(columns.real(s, 10));
    t.setCategory(references.category(s, 11));
    t.setClassType(references.classType(s, 12));
    t.setIndexNumber(columns.integer(s, 13));
    t.setInterest(columns.real(s, 14));
    t.setPrincipal(columns.real(s, 15));
    t.setExtraPayment(columns.real(s, 16));
    t.setIsQuantitative(columns.integer(s, 17) != 0);
    t.setOfxId(columns.text(s, 18));
    t.setPayee(references.payee(s, 19));
    t.setTransactionClassType(columns.integer(s, 20));
    t.setIsBalanceChange(columns.integer(s, 21) != 0);
    // When the resolver does not read rules, the transaction's rule is left untouched, and
    // supplying it is up to the caller.
    if (references.readsRules()) {
        const std::string ruleKey = sqliteColumnString(s, kTransactionRuleColumn);
        if (!ruleKey.empty()) {
            // A key whose rule cannot be found changes nothing here and falls through to the test
            // below, like a row with no key.
            if (auto rule = references.store().getLogicForType<Periodicity>()->periodicity(ruleKey))
                t.setPeriodicity(rule);
        }
        // The test is on the object, not on the row: a rule it held before the call survives when
        // the row names none. Code that refills an existing object must clear the rule first, as
        // reloadTransaction does.
        if (!t.periodicity()) {
            // A row without a rule gets one that does not repeat; it is stored with the next save.
            auto rule = std::make_shared<Periodicity>();
            rule->setPeriodicityType(Periodicity::kNone);
            t.setPeriodicity(rule);
        }
    }
    t.setPlanPrimaryKey(columns.optionalText(s, 23));
    t.setPlanDate(dateWithTimeInterval(columns.real(s, 24)));
    t.setIsDeleted(columns.integer(s, 25) != 0);
    t.setBalanceAdjasmentPK(columns.text(s, 26));
    t.setIsCleared(columns.integer(s, 27) != 0);
    t.setCheckNumber(columns.text(s, 28));
}

BaseLogic::Record TransactionLogic::makeObjectWithStatement(const Statement& statement) {
    // Makes a new object each time, independent of any instance already in use; readRow relies on
    // that.
    auto transaction = std::make_shared<Transaction>(sqliteColumnString(statement, 0));
    fillFromRow(*transaction, statement);
    return transaction;
}

BaseLogic::Records TransactionLogic::fillArrayFromDatabase() {
    Records records;
    auto store = provider();
    if (!store)
        return records;
    // There is no condition and no ordering: rows marked as deleted are included, and callers must
    // not count on any sequence.
    Statement statement = store->prepareStatement("SELECT * FROM `transactions`");
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (Record record = getObjectWithStatementCash(statement, true))
            records.push_back(std::move(record));
    }
    return records;
}

std::shared_ptr<Transaction> TransactionLogic::getObjectFromBase(const std::string& primaryKey) {
    auto store = provider();
    // An empty key is answered with null before any query runs.
    if (!store || primaryKey.empty())
        return nullptr;
    Statement statement = steppedOntoRow(*store, primaryKey);
    if (!statement)
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, false));
}

bool TransactionLogic::reloadTransaction(Transaction& transaction) {
    auto store = provider();
    if (!store)
        return false;
    // The row is looked up before anything is changed, so a false result leaves the transaction
    // with its old values.
    Statement statement = steppedOntoRow(*store, transaction.primaryKey());
    if (!statement)
        return false;
    // Cleared so that the refill cannot keep the old rule when the row has none.
    transaction.setPeriodicity(nullptr);
    fillFromRow(transaction, statement);
    // Attachments are not columns of the row, so they are loaded separately.
    transaction.loadImageArray();
    transaction.loadSoundArray();
    return true;
}

void TransactionLogic::reloadObject(const Record& record) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    if (!transaction)
        return;
    // The row is read into a separate object first, on the calling thread. The shared transaction
    // is touched only afterwards, and only on the main thread.
    auto row = readRow(transaction->primaryKey());
    // With no row to copy from, the base class decides what happens to the record.
    if (!row) {
        BaseLogic::reloadObject(record);
        return;
    }
    if (platform::Queue::isMainThread()) {
        takeRowValues(*transaction, *row);
        BaseLogic::reloadObject(record);
        return;
    }
    // A worker hands the row to the main queue; the lists are placed there once the values are
    // in.
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    // The pointers are captured by value, so the logic, the transaction and the row stay alive
    // until the main queue gets to the block, even if the worker has finished by then.
    onMainQueue([self, transaction, row] {
        takeRowValues(*transaction, *row);
        self->placeIfLoaded(transaction);
    });
}

std::shared_ptr<Transaction> TransactionLogic::readRow(const std::string& primaryKey) {
    auto store = provider();
    if (!store || primaryKey.empty())
        return nullptr;
    Statement statement = steppedOntoRow(*store, primaryKey);
    if (!statement)
        return nullptr;
    // Goes through makeObjectWithStatement and not getObjectWithStatementCash, so the result is a
    // detached snapshot that can be filled off the main thread.
    return std::dynamic_pointer_cast<Transaction>(makeObjectWithStatement(statement));
}

void TransactionLogic::takeRowValues(Transaction& t, const Transaction& row) {
    // Copies every column except the key, which is equal already because the row was read by it. A
    // column added to the table has to be added here as well as to the column list, the binding
    // and fillFromRow, or a reload would keep its old value.
    t.setSum(row.sum());
    t.setCount(row.count());
    t.setDescription(row.description());
    t.setDate(row.date());
    t.setTransactionType(row.transactionType());
    t.setCashFlow(row.cashFlow());
    t.setSecondCashFlow(row.secondCashFlow());
    t.setAssets(row.assets());
    t.setLiabilities(row.liabilities());
    t.setSecondSum(row.secondSum());
    t.setCategory(row.category());
    t.setClassType(row.classType());
    t.setIndexNumber(row.indexNumber());
    t.setInterest(row.interest());
    t.setPrincipal(row.principal());
    t.setExtraPayment(row.extraPayment());
    t.setIsQuantitative(row.isQuantitative());
    t.setOfxId(row.ofxId());
    t.setPayee(row.payee());
    t.setTransactionClassType(row.transactionClassType());
    t.setIsBalanceChange(row.isBalanceChange());
    t.setPeriodicity(row.periodicity());
    t.setPlanPrimaryKey(row.planPrimaryKey());
    t.setPlanDate(row.planDate());
    t.setIsDeleted(row.isDeleted());
    t.setBalanceAdjasmentPK(row.balanceAdjasmentPK());
    t.setIsCleared(row.isCleared());
    t.setCheckNumber(row.checkNumber());
    t.loadImageArray();
    t.loadSoundArray();
}

std::shared_ptr<BaseSyncObject> TransactionLogic::objectForJournal(const Record& record) {
    // The journal is given the result of copyTransaction in place of the live object; any other
    // record type takes the base path.
    if (auto transaction = std::dynamic_pointer_cast<Transaction>(record))
        return transaction->copyTransaction();
    return BaseSyncLogic::objectForJournal(record);
}

// Writing -----------------------------------------------------------------------------------------

bool TransactionLogic::saveRule(const Transaction& transaction) {
    auto store = provider();
    // Having no rule counts as success, so callers can treat false purely as a failed write.
    if (!transaction.periodicity())
        return true;
    return store->getLogicForType<Periodicity>()->saveObject(transaction.periodicity());
}

bool TransactionLogic::insertRow(const BaseObject& record) {
    const auto& transaction = dynamic_cast<const Transaction&>(record);
    auto store = provider();
    // The rule is written before the row, so a failure here leaves no row that names an unsaved
    // rule.
    if (!saveRule(transaction))
        return false;
    // Built once and reused. The key's placeholder plus one for each column gives 29.
    static const std::string sql = [] {
        std::string placeholders = "?";
        for (int i = 0; i < kColumnCount; ++i)
            placeholders += ",?";
        return std::string("INSERT INTO `transactions` ") + "(`primaryKey`, " +
               kTransactionColumns + ") VALUES(" + placeholders + ")";
    }();
    Statement statement = store->prepareStatement(sql);
    // The texts are bound in place, so the transaction must stay unchanged until the step below is
    // done.
    sqliteBindTextInPlace(statement, 1, transaction.primaryKey());
    bindTransactionColumns(statement, transaction, 2);
    auto writing = store->lockForWriting();
    // Taken under the lock so the comparison after the insert covers just this write. If the kept
    // dates were read at count 41 and this insert makes it 42, they are relabelled 42 and the next
    // save needs no new scan. Had they been read at 40, they are stale already and keep their old
    // label.
    const std::uint64_t before = store->rowWrites(BaseProvider::WatchedTable::kTransactions);
    if (store->sqlite3Step(statement) != SQLITE_DONE)
        return false;
    // A new row that is no opening balance changes no opening date: the kept dates stay right
    // when this insert was the only write since they were read.
    if (openingDates_.read && openingDates_.store == store.get() &&
        openingDates_.writes == before &&
        store->rowWrites(BaseProvider::WatchedTable::kTransactions) == before + 1 &&
        keyIn(transaction.transactionType()) != TransactionType::kOpeningBalanceKey)
        openingDates_.writes = before + 1;
    return true;
}

bool TransactionLogic::updateRow(const BaseObject& record) {
    const auto& transaction = dynamic_cast<const Transaction&>(record);
    auto store = provider();
    // The rule first: the base checks that the last statement changed exactly one row.
    if (!saveRule(transaction))
        return false;
    static const std::string sql =
        "UPDATE `transactions` SET " + updateAssignments() + " WHERE `primaryKey`=?";
    Statement statement = store->prepareStatement(sql);
    bindTransactionColumns(statement, transaction, 1);
    // The 28 column values take parameters 1 to 28, which leaves 29 for the key.
    sqliteBindTextInPlace(statement, kColumnCount + 1, transaction.primaryKey());
    // An update that matches no row also finishes with SQLITE_DONE; noticing that is left to the
    // base class's check of the changed row count.
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool TransactionLogic::deleteRow(const BaseObject& record) {
    const auto& transaction = dynamic_cast<const Transaction&>(record);
    auto store = provider();
    // The transaction's own rule goes first. If that fails, the row is kept and false is returned;
    // a transaction without a rule goes straight to the row.
    if (transaction.periodicity() &&
        !store->getLogicForType<Periodicity>()->deleteObject(transaction.periodicity()))
        return false;
    return BaseSyncLogic::deleteRow(record);
}

void TransactionLogic::afterStore(const std::shared_ptr<Transaction>& transaction) {
    auto store = provider();
    if (!store)
        return;
    // The class type last used becomes the default. A transaction without one leaves the default
    // alone.
    if (transaction->classType()) {
        auto dataStore = dataStoreOf(store);
        // Compares the objects' identity, which skips the update when the default is already this
        // one. When no data store is found, the update is made regardless.
        if (!dataStore || dataStore->defaultClassType() != transaction->classType())
            store->getLogicForType<ClassType>()->updateDefaultClassType(transaction->classType());
    }
}

bool TransactionLogic::addObject(const Record& record, const SyncWriteOptions& options) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    // The result tells only whether the base class stored the record. The steps below return
    // nothing and run only after a successful write, so the opening check already finds this row
    // in its queries.
    if (!transaction || !BaseSyncLogic::addObject(record, options))
        return false;
    afterStore(transaction);
    transactionNeighbours()->addObjectByTransaction(transaction);
    checkOpeningTransaction(transaction);
    return true;
}

bool TransactionLogic::editObject(const Record& record, const SyncWriteOptions& options) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    if (!transaction || !BaseSyncLogic::editObject(record, options))
        return false;
    afterStore(transaction);
    // An edit may have moved the end of a series forward in time or back, so occurrences now past
    // the end are removed before the opening balance is checked.
    deleteRegisteredAutoTransactionAfterEndDate(transaction);
    checkOpeningTransaction(transaction);
    transactionNeighbours()->editObjectByTransaction(transaction);
    return true;
}

bool TransactionLogic::deleteObject(const Record& record, const SyncWriteOptions& options) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    if (!transaction)
        return false;
    // Done while the plan is still stored; for anything but an automatic transaction with an end
    // date this does nothing.
    deleteRegisteredAutoTransactionAfterEndDate(transaction);
    if (!BaseSyncLogic::deleteObject(record, options))
        return false;
    auto neighbours = transactionNeighbours();
    // Both conditions are needed: a statement id alone does not make the transaction an imported
    // one.
    if (!transaction->ofxId().empty() &&
        transaction->transactionClassType() == Transaction::kImported) {
        // The statement entry goes with its transaction, journalled, so that no device keeps it.
        if (auto store = provider())
            store->getLogicForType<Ofx>()->deleteOfxRecord(transaction->ofxId());
        // Outside the store test, so the neighbours are told even when the store is gone.
        neighbours->deleteOfxRecord(transaction->ofxId());
    }
    neighbours->deleteImportLogEntry(transaction->primaryKey());
    transaction->clearImageAndSoundArray();
    neighbours->deleteObjectByTransaction(transaction);
    return true;
}

void TransactionLogic::deleteRegisteredAutoTransactionAfterEndDate(
    const std::shared_ptr<Transaction>& plan) {
    // Only an automatic transaction whose rule has an end date can have occurrences beyond it;
    // everything else returns here.
    auto store = provider();
    if (!store || !plan || plan->transactionClassType() != Transaction::kAutomatic ||
        !plan->periodicity() || !plan->periodicity()->endDate())
        return;
    // The comparison is strict and in whole seconds. With an end of 1000.6, bound as 1000, an
    // occurrence planned for 1000 stays and one planned for 1001 is removed. Rows already marked
    // as deleted are passed over.
    Statement statement =
        store->prepareStatement("SELECT * FROM `transactions` WHERE `transactionClassType`=0 AND " +
                                keyedLookup("`planPrimaryKey`", "=?", !plan->primaryKey().empty()) +
                                " AND `planDate`>? AND `isDeleted`=0");
    sqliteBindString(statement, 1, plan->primaryKey());
    sqliteBindInt64(statement, 2, transactionStoredSeconds(plan->periodicity()->endDate()));
    // Collected first and removed afterwards, because changing the table while a SELECT on it is
    // being stepped can make SQLite skip or repeat rows.
    std::vector<std::shared_ptr<Transaction>> occurrences;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (auto t =
                std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true)))
            occurrences.push_back(std::move(t));
    }
    for (const auto& occurrence : occurrences)
        deleteRegisteredTransaction(occurrence);
}

// Opening balances --------------------------------------------------------------------------------

std::shared_ptr<Transaction> TransactionLogic::openingTransaction(const Balance& account) {
    auto store = provider();
    if (!store)
        return nullptr;
    // The repeated ?1 needs one binding for all three account columns. Should an account have
    // several opening balances, the earliest is taken. The second cash flow column is not
    // searched.
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE (`cashFlowPrimaryKey`=?1 OR `assetsPrimaryKey`=?1 "
        "OR `liabilitiesPrimaryKey`=?1) AND `transactionTypePrimaryKey`=?2 ORDER BY `date` ASC "
        "LIMIT 1");
    sqliteBindString(statement, 1, account.primaryKey());
    sqliteBindString(statement, 2, TransactionType::kOpeningBalanceKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
}

bool TransactionLogic::openingDatesAreCurrent(BaseProvider& store) {
    // Read before the scan, so a write that slipped in during it would leave the kept dates
    // labelled with the older count, and they would be read again.
    const std::uint64_t writes = store.rowWrites(BaseProvider::WatchedTable::kTransactions);
    // A known outcome for the same store and count is reused, including the outcome that the dates
    // cannot be kept. Otherwise each save would repeat a scan bound to fail.
    if (openingDates_.store == &store && openingDates_.writes == writes &&
        (openingDates_.read || openingDates_.unreadable))
        return openingDates_.read;
    openingDates_.read = false;
    openingDates_.unreadable = false;
    openingDates_.byAccount.clear();
    // One pass over all opening balances serves every account, in place of one query for each.
    Statement statement = store.prepareStatement(
        "SELECT `date`, `cashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey` FROM "
        "`transactions` WHERE `transactionTypePrimaryKey`=?");
    sqliteBindString(statement, 1, TransactionType::kOpeningBalanceKey);
    // Kept outside the loop to tell a finished scan from one broken off by an error.
    int result = SQLITE_ROW;
    while ((result = store.sqlite3Step(statement)) == SQLITE_ROW) {
        // The query orders by the stored value, which only numbers share with their double.
        const int dateType = sqlite3_column_type(statement.handle(), 0);
        if (dateType != SQLITE_INTEGER && dateType != SQLITE_FLOAT) {
            openingDates_.byAccount.clear();
            // Remembered together with the store and count: at count 50 further calls return false
            // at once and openingTransactionDate uses its own query; at count 51 the scan is tried
            // again.
            openingDates_.unreadable = true;
            openingDates_.store = &store;
            openingDates_.writes = writes;
            return false;
        }
        const double date = sqliteColumnDouble(statement, 0);
        // One row can supply the date for up to three accounts. An absent account is stored as
        // empty text, so the map can hold an entry under the empty key too, matching what the
        // query would find.
        for (int column = 1; column <= 3; ++column) {
            // Only a text equals the account's key.
            if (sqlite3_column_type(statement.handle(), column) != SQLITE_TEXT)
                continue;
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement.handle(), column));
            std::string key(text, static_cast<std::size_t>(
                                      sqlite3_column_bytes(statement.handle(), column)));
            // emplace does not overwrite, so the smaller date has to be kept by hand. With 500 and
            // then 300 for one account, the second emplace fails and 300 replaces 500, the same
            // answer as ascending order with a limit of one.
            auto [kept, made] = openingDates_.byAccount.emplace(std::move(key), date);
            if (!made && date < kept->second)
                kept->second = date;
        }
    }
    // Unlike an unreadable date, a failed scan sets neither flag, so the next call tries again
    // even if nothing was written.
    if (result != SQLITE_DONE) {
        openingDates_.byAccount.clear();
        return false;
    }
    // Set only after the last row, so a partly filled map is not taken for a complete one.
    openingDates_.read = true;
    openingDates_.store = &store;
    openingDates_.writes = writes;
    return true;
}

std::optional<platform::Date> TransactionLogic::openingTransactionDate(const Balance& account) {
    auto store = provider();
    if (!store)
        return std::nullopt;
    // Each save asks for it: the dates are kept between saves (openingDates_), read again only
    // after a write that may have changed them.
    auto writing = store->lockForWriting();
    if (openingDatesAreCurrent(*store)) {
        // The map is complete at this point: an account missing from it has no opening balance,
        // and no query is needed.
        const auto found = openingDates_.byAccount.find(account.primaryKey());
        if (found == openingDates_.byAccount.end())
            return std::nullopt;
        return platform::Date(found->second);
    }
    // Used when the dates could not be kept; it leaves the ordering to SQLite and answers for this
    // account alone.
    Statement statement = store->prepareStatement(
        "SELECT `date` FROM `transactions` WHERE (`cashFlowPrimaryKey`=?1 OR "
        "`assetsPrimaryKey`=?1 OR `liabilitiesPrimaryKey`=?1) AND "
        "`transactionTypePrimaryKey`=?2 ORDER BY `date` ASC LIMIT 1");
    sqliteBindString(statement, 1, account.primaryKey());
    sqliteBindString(statement, 2, TransactionType::kOpeningBalanceKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return std::nullopt;
    return platform::Date(static_cast<double>(sqliteColumnDouble(statement, 0)));
}

std::optional<platform::Date> TransactionLogic::firstTransactionDate(const Balance& account) {
    auto store = provider();
    if (!store)
        return std::nullopt;
    // Tells keyedLookup whether the account has a key at all, since empty text also stands for an
    // absent account in these columns.
    const bool keyGiven = !account.primaryKey().empty();
    // Unlike the opening balance query, this one also searches the second cash flow, so an
    // incoming transfer counts as the account's first transaction. Rows marked as deleted are not
    // filtered out.
    Statement statement = store->prepareStatement(
        "SELECT `date` FROM `transactions` WHERE (`cashFlowPrimaryKey`=?1 OR " +
        keyedLookup("`assetsPrimaryKey`", "=?1", keyGiven) + " OR " +
        keyedLookup("`liabilitiesPrimaryKey`", "=?1", keyGiven) + " OR " +
        keyedLookup("`secondCashFlowPrimaryKey`", "=?1", keyGiven) +
        ") AND `transactionTypePrimaryKey`<>?2 ORDER BY `date` ASC LIMIT 1");
    sqliteBindString(statement, 1, account.primaryKey());
    sqliteBindString(statement, 2, TransactionType::kOpeningBalanceKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return std::nullopt;
    return platform::Date(static_cast<double>(sqliteColumnDouble(statement, 0)));
}

void TransactionLogic::moveOpeningTransaction(const Balance& account, platform::Date date) {
    auto opening = openingTransaction(account);
    if (!opening)
        return;
    // Kept because the new date is set on the object before the write is known to succeed.
    const std::optional<platform::Date> before = opening->date();
    opening->setDate(date);
    if (!editObject(opening, SyncWriteOptions::withoutPerform()))
        opening->setDate(before); // the row still holds the old date
}

void TransactionLogic::checkOpeningTransaction(const std::shared_ptr<Transaction>& t) {
    auto store = provider();
    // Opening balances leave here. This ends the nesting when the methods below add or edit one
    // and so call this check again.
    if (!store || !t || isOpeningBalance(*t))
        return;
    const std::optional<platform::Date> date = t->date();
    if (const auto& cashFlow = t->cashFlow()) {
        const std::optional<platform::Date> opening = openingTransactionDate(*cashFlow);
        if (opening) {
            // Equal dates are left alone; only a transaction strictly before the opening balance
            // moves it.
            if (date && date->timeIntervalSince1970() < opening->timeIntervalSince1970()) {
                // Uses the earliest stored transaction, which may be older than this one. With an
                // opening at 1000, this transaction at 400 and another at 300, the opening moves
                // to 299.
                if (auto first = firstTransactionDate(*cashFlow))
                    moveOpeningTransaction(*cashFlow,
                                           platform::Date(first->timeIntervalSince1970() - 1));
            }
        } else if (!openingTransaction(*cashFlow)) {
            // Reached only when neither the date lookup nor the search for the transaction itself
            // finds an opening balance, so a second one is not added.
            auto created = Transaction::initClear();
            created->setTransactionType(
                store->getLogicForType<TransactionType>()->transactionTypeOpeningBalance());
            created->setCashFlow(cashFlow);
            // Takes the first transaction's own date with no second subtracted, unlike the moves.
            created->setDate(firstTransactionDate(*cashFlow));
            created->setSum(0);
            created->setSecondSum(0);
            // Made by the system, not the user: dated one second after 1970 so that any change
            // of it made on any device wins the merge.
            auto change = std::make_shared<Sync>();
            // The change is filled in by hand so that it can carry its own date, in place of the
            // time of the save.
            change->tableName = SyncLogic::tableNameByObject(created.get());
            change->itemId = created->primaryKey();
            change->action = SyncAction::Added;
            change->systemDate = platform::Date(1);
            SyncWriteOptions options = SyncWriteOptions::fromSync(change);
            options.sendICloud = true;
            addObject(created, options);
        }
    }
    // For these accounts an existing opening balance is moved but a missing one is not created.
    // The new date comes from this transaction: at 400 against an opening at 1000 it becomes 399.
    // An account listed twice is moved once, as the second pass already reads 399.
    for (const auto& account : {t->secondCashFlow(), t->assets(), t->liabilities()}) {
        if (!account || !date)
            continue;
        const std::optional<platform::Date> opening = openingTransactionDate(*account);
        if (opening && date->timeIntervalSince1970() < opening->timeIntervalSince1970())
            moveOpeningTransaction(*account, platform::Date(date->timeIntervalSince1970() - 1));
    }
}

void TransactionLogic::checkDateOpeningTransaction(const Balance& account) {
    // The same rule as in checkOpeningTransaction, applied to an account without a particular
    // transaction in hand. An opening at 1000 with a first transaction at 900 moves to 899; if
    // either date is missing or they are equal, nothing is written.
    const std::optional<platform::Date> opening = openingTransactionDate(account);
    const std::optional<platform::Date> first = firstTransactionDate(account);
    if (opening && first && opening->timeIntervalSince1970() > first->timeIntervalSince1970())
        moveOpeningTransaction(account, platform::Date(first->timeIntervalSince1970() - 1));
}

void TransactionLogic::writeAttachment(const std::shared_ptr<Transaction>& transaction) {
    if (!transaction)
        return;
    // Writes what the lists hold now, so new attachments must be in them before the call.
    for (const auto& image : transaction->imageArray())
        transaction->writeImageAttachmentData(image);
    for (const auto& sound : transaction->soundArray())
        transaction->writeAudioAttachmentData(sound);
    // Reloaded only after both loops, since loading may replace the lists they walk through.
    transaction->loadImageArray();
    transaction->loadSoundArray();
}

} // namespace ledrix
