/*
 * Keeps a log that ties each imported transaction to its account and import time, and uses it to
 * find likely duplicates. The record class handles archiving, while the logic class reads and
 * writes the table through the provider's prepared statements. The duplicate search starts from
 * the account's last import date, collects the transactions logged at that moment, and looks for
 * similar ones from outside that import. The date in the log therefore serves as the identity of
 * an import and has to be equal, to the stored second, for all its rows.
 */
#include "exchange/import/import_transaction_log.h"

#include "logic/import/ofx_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/profile_schema.h"
#include "store/stored_date.h"
#include "store/transaction.h"

#include "platform/foundation/keyed_archive.h"

#include <unordered_set>

namespace ledrix {
namespace {

// Opening balances (7) and balance adjustments (8) are never duplicates.
constexpr const char* kImportLogOwnKinds =
    "`transactionTypePrimaryKey`<>'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' AND "
    "`transactionTypePrimaryKey`<>'F9EA3B78-2BED-11DE-829A-8CA455D89593'";

} // namespace

void ImportTransactionLog::encodeWithCoder(platform::Coder& coder) const {
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(balancePrimaryKey_, "balancePrimaryKey");
    coder.encodeObject(transactionPrimaryKey_, "transactionPrimaryKey");
    coder.encodeObject(importedDate_, "importedDate");
}

void ImportTransactionLog::initWithCoder(platform::Coder& coder) {
    BaseSyncObject::initWithCoder(coder);
    // A missing text becomes an empty string, while a missing date stays unset. The key names have
    // to match those in encodeWithCoder, or archived values are lost on reading.
    balancePrimaryKey_ = coder.decodeStringForKey("balancePrimaryKey").value_or("");
    transactionPrimaryKey_ = coder.decodeStringForKey("transactionPrimaryKey").value_or("");
    importedDate_ = coder.decodeDateForKey("importedDate");
}

BaseLogic::Record ImportTransactionLogLogic::makeObjectWithStatement(const Statement& statement) {
    // Columns are read by position from SELECT *, so this depends on the table's column order: own
    // key, transaction, account, date. The insert names its columns in a different order, which
    // doesn't matter here.
    auto row = std::make_shared<ImportTransactionLog>(sqliteColumnString(statement, 0));
    row->setTransactionPrimaryKey(sqliteColumnString(statement, 1));
    row->setBalancePrimaryKey(sqliteColumnString(statement, 2));
    row->setImportedDate(dateWithTimeInterval(sqliteColumnDouble(statement, 3)));
    return row;
}

namespace {

// The log row's columns in the order of its insert and update; the texts are bound where the row
// holds them, and the caller steps the statement before the row changes.
void bindLogColumns(Statement& statement, const ImportTransactionLog& row) {
    sqliteBindTextInPlace(statement, 1, row.transactionPrimaryKey());
    sqliteBindTextInPlace(statement, 2, row.balancePrimaryKey());
    sqliteBindInt64(statement, 3, storedSeconds(row.importedDate()));
    // The row's own key comes last because it is the fourth placeholder in both statements: the
    // final column of the insert and the WHERE of the update.
    sqliteBindTextInPlace(statement, 4, row.primaryKey());
}

} // namespace

bool ImportTransactionLogLogic::insertRow(const BaseObject& record) {
    // The cast is to a reference, so a record of another type throws instead of writing a wrong
    // row.
    const auto& row = dynamic_cast<const ImportTransactionLog&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "INSERT INTO `importedTransactionLog` (`transactionPrimaryKey`, `balancePrimaryKey`, "
        "`importedDate`, `primaryKey`) VALUES(?, ?, ?, ?)");
    bindLogColumns(statement, row);
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool ImportTransactionLogLogic::updateRow(const BaseObject& record) {
    const auto& row = dynamic_cast<const ImportTransactionLog&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "UPDATE `importedTransactionLog` SET `transactionPrimaryKey`=?, `balancePrimaryKey`=?, "
        "`importedDate`=? WHERE `primaryKey`=?");
    bindLogColumns(statement, row);
    // An update that matches no row also ends in SQLITE_DONE, so true means the statement ran, not
    // that a row was changed.
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

std::shared_ptr<ImportTransactionLog>
ImportTransactionLogLogic::importLog(const std::string& primaryKey) {
    auto store = provider();
    if (!store || primaryKey.empty())
        return nullptr;
    Statement statement =
        store->prepareStatement("SELECT * FROM `importedTransactionLog` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, primaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<ImportTransactionLog>(makeObjectWithStatement(statement));
}

std::shared_ptr<ImportTransactionLog> ImportTransactionLogLogic::getObjectByTransactionPrimaryKey(
    const std::string& transactionPrimaryKey) {
    auto store = provider();
    if (!store || transactionPrimaryKey.empty())
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `importedTransactionLog` WHERE `transactionPrimaryKey`=? LIMIT 1");
    sqliteBindString(statement, 1, transactionPrimaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<ImportTransactionLog>(makeObjectWithStatement(statement));
}

void ImportTransactionLogLogic::reloadObject(const Record& record) {
    auto row = std::dynamic_pointer_cast<ImportTransactionLog>(record);
    if (!row)
        return;
    // The values are copied into the caller's object, so that those who hold it see the stored
    // state. If the row is no longer in the table, the object keeps what it had.
    if (auto stored = importLog(row->primaryKey())) {
        row->setTransactionPrimaryKey(stored->transactionPrimaryKey());
        row->setBalancePrimaryKey(stored->balancePrimaryKey());
        row->setImportedDate(stored->importedDate());
    }
}

bool ImportTransactionLogLogic::deleteImportLogEntry(const std::string& transactionPrimaryKey) {
    bool ok = true;
    // A transaction imported before the log kept one row per transaction may have several.
    while (auto row = getObjectByTransactionPrimaryKey(transactionPrimaryKey)) {
        // Each deletion uncovers the next row for the lookup, and the loop ends when none is left;
        // a transaction without a log row gives true. A failure has to break out, since the same
        // row would be found again forever.
        if (!deleteObject(row, SyncWriteOptions::withoutPerform())) {
            ok = false;
            break;
        }
    }
    return ok;
}

ImportTransactionLogLogic::Transactions
ImportTransactionLogLogic::lastImportedTransactionsArray(const Balance& account) {
    Transactions result;
    auto store = provider();
    const auto& lastImport = account.ofx().lastUpdateDate;
    // An account that has never been updated has no last import, and the result is empty.
    if (!store || !lastImport)
        return result;
    // The account may be on either side of the transaction, so a transfer into it is found through
    // its second account.
    Statement statement = store->prepareStatement(
        "SELECT t.* FROM `transactions` t JOIN `importedTransactionLog` l "
        "ON l.`transactionPrimaryKey`=t.`primaryKey` "
        "WHERE l.`balancePrimaryKey`=? AND l.`importedDate`=? AND (t.`cashFlowPrimaryKey`=? OR " +
        keyedLookup("t.`secondCashFlowPrimaryKey`", "=?", !account.primaryKey().empty()) +
        ") ORDER BY t.`date` DESC, t.rowid DESC");
    sqliteBindValues(statement, {account.primaryKey(), storedSeconds(lastImport),
                                 account.primaryKey(), account.primaryKey()});
    auto transactions = store->getLogicForType<Transaction>();
    auto entries = store->getLogicForType<Ofx>();
    std::unordered_set<std::string> seen;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        auto t = std::dynamic_pointer_cast<Transaction>(
            transactions->getObjectWithStatementCash(statement, true));
        // The join yields a transaction once per matching log row, so repeated ones are skipped
        // and the date order of the rest is kept.
        if (!t || !seen.insert(t->primaryKey()).second)
            continue;
        // The payee identifier is taken from the linked bank entry and is emptied when there is no
        // link or no entry.
        auto entry = t->ofxId().empty() ? nullptr : entries->ofx(t->ofxId());
        t->ofx().payeeId = entry ? entry->PAYEE() : std::string();
        result.push_back(std::move(t));
    }
    return result;
}

Statement
ImportTransactionLogLogic::statementDuplicatesForTransactionPK(const Transaction& transaction,
                                                               const std::string& cashFlowPK) {
    auto store = provider();
    if (!store)
        return Statement();
    const platform::Date day = transaction.date().value_or(platform::Date());
    // Banks may book a payment days apart from when it was entered, so the window is two weeks
    // each way with both ends included: 20 March searches 6 March to 3 April.
    const auto from = PeriodMethods::dateByAddingDays(day, -14);
    const auto to = PeriodMethods::dateByAddingDays(day, 14);
    // A candidate must have the same amount on this account's side, either as sum or as secondSum.
    // The transaction itself is excluded, and so is whatever was logged with the same import date:
    // two equal purchases in one statement are separate payments, not duplicates.
    Statement statement = store->prepareStatement(
        std::string("SELECT x.* FROM `transactions` x WHERE x.`isDeleted`=0 AND ") +
        kImportLogOwnKinds + " AND ((x.`cashFlowPrimaryKey`=? AND x.`sum`=?) OR (" +
        keyedLookup("x.`secondCashFlowPrimaryKey`", "=?", !cashFlowPK.empty()) +
        " AND x.`secondSum`=?)) "
        "AND x.`date`>=? AND x.`date`<=? AND x.`primaryKey`<>? "
        "AND NOT EXISTS (SELECT 1 FROM `importedTransactionLog` lx "
        "WHERE lx.`transactionPrimaryKey`=x.`primaryKey` AND lx.`importedDate` IN "
        "(SELECT lt.`importedDate` FROM `importedTransactionLog` lt "
        "WHERE lt.`transactionPrimaryKey`=?)) ORDER BY x.rowid");
    // The eight values follow the placeholders strictly: account and sum for each side, the two
    // dates, then the transaction's key twice, for the self-exclusion and for the log lookup.
    sqliteBindValues(statement, {cashFlowPK, transaction.sum(), cashFlowPK, transaction.sum(),
                                 storedSeconds(from), storedSeconds(to), transaction.primaryKey(),
                                 transaction.primaryKey()});
    return statement;
}

bool ImportTransactionLogLogic::hasDuplicatesForTransactionPK(const Transaction& transaction,
                                                              const std::string& cashFlowPK) {
    auto store = provider();
    if (!store)
        return false;
    Statement statement = statementDuplicatesForTransactionPK(transaction, cashFlowPK);
    // One step is enough, as the first row already answers the question.
    return store->sqlite3Step(statement) == SQLITE_ROW;
}

ImportTransactionLogLogic::Transactions
ImportTransactionLogLogic::getDuplicatesForTransactionPK(const Transaction& transaction,
                                                         const std::string& cashFlowPK) {
    Transactions result;
    auto store = provider();
    // The provider is tested before the query, because without one the search returns an empty
    // statement that must not be stepped.
    if (!store)
        return result;
    auto transactions = store->getLogicForType<Transaction>();
    Statement statement = statementDuplicatesForTransactionPK(transaction, cashFlowPK);
    while (store->sqlite3Step(statement) == SQLITE_ROW)
        if (auto t = std::dynamic_pointer_cast<Transaction>(
                transactions->getObjectWithStatementCash(statement, true)))
            result.push_back(std::move(t));
    return result;
}

bool ImportTransactionLogLogic::hasLastImportedTransactionsDuplicatesForCashFlow(
    const Balance& account) {
    // Runs one search per imported transaction and stops at the first hit, which makes it cheaper
    // than building duplicateTransactionArray.
    for (const auto& t : lastImportedTransactionsArray(account))
        if (hasDuplicatesForTransactionPK(*t, account.primaryKey()))
            return true;
    return false;
}

ImportTransactionLogLogic::Transactions
ImportTransactionLogLogic::duplicateTransactionArray(const Balance& account) {
    Transactions result;
    std::unordered_set<std::string> listed;
    auto append = [&](const std::shared_ptr<Transaction>& t) {
        // One older transaction may match several imported ones but is listed once. If imports A
        // and B both match X, the result is A, X, B, with X staying beside the first one it
        // matched.
        if (listed.insert(t->primaryKey()).second)
            result.push_back(t);
    };
    for (const auto& t : lastImportedTransactionsArray(account)) {
        auto duplicates = getDuplicatesForTransactionPK(*t, account.primaryKey());
        // Imported transactions without a match are left out, so an empty result means that
        // nothing was found.
        if (duplicates.empty())
            continue;
        append(t);
        for (const auto& duplicate : duplicates)
            append(duplicate);
    }
    return result;
}

} // namespace ledrix
