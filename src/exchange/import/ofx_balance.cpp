/*
 * Stores each account's bank balance row and settles a difference between the bank's figure and
 * the books. Reads go by primary key or account key and build a new object from the table; writes
 * pass through editObject, which the two account operations call after clearing the date on the
 * row they have just read. Booking a difference also goes through the transaction logic, inside
 * one savepoint, and the account's sum and status in memory are brought up to date only after that
 * savepoint is stored.
 */
#include "exchange/import/ofx_balance.h"

#include "logic/accounts/account_sum_lock.h"
#include "logic/accounts/balance_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/keyed_archive.h"

#include <cmath>
#include <ctime>

namespace ledrix {

void OfxBalance::encodeWithCoder(platform::Coder& coder) const {
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(balancePrimaryKey_, "balancePrimaryKey");
    coder.encodeDouble(ofxBalance_, "ofxBalance");
    coder.encodeObject(ofxBalanceDate_, "ofxBalanceDate");
    coder.encodeBool(ignoreDuplicate_, "ignoreDuplicate");
    coder.encodeObject(ignoreDuplicatesDate_, "ignoreDuplicatesDate");
}

// The key strings must match those written by encodeWithCoder, or a value is lost on the way
// through an archive. An absent account key becomes an empty string.
void OfxBalance::initWithCoder(platform::Coder& coder) {
    BaseSyncObject::initWithCoder(coder);
    balancePrimaryKey_ = coder.decodeStringForKey("balancePrimaryKey").value_or("");
    ofxBalance_ = coder.decodeDoubleForKey("ofxBalance");
    ofxBalanceDate_ = coder.decodeDateForKey("ofxBalanceDate");
    ignoreDuplicate_ = coder.decodeBoolForKey("ignoreDuplicate");
    ignoreDuplicatesDate_ = coder.decodeDateForKey("ignoreDuplicatesDate");
}

// Columns are taken by position from SELECT *, so the indexes follow the table's own column order,
// with the primary key first. The INSERT names its columns in a different order and is no guide
// here.
BaseLogic::Record OfxBalanceLogic::makeObjectWithStatement(const Statement& statement) {
    auto row = std::make_shared<OfxBalance>(sqliteColumnString(statement, 0));
    row->setBalancePrimaryKey(sqliteColumnString(statement, 1));
    row->setOfxBalance(sqliteColumnDouble(statement, 2));
    row->setOfxBalanceDate(dateWithTimeInterval(sqliteColumnDouble(statement, 3)));
    row->setIgnoreDuplicate(sqliteColumnInt(statement, 4) != 0);
    row->setIgnoreDuplicatesDate(dateWithTimeInterval(sqliteColumnDouble(statement, 5)));
    return row;
}

bool OfxBalanceLogic::insertRow(const BaseObject& record) {
    const auto& row = dynamic_cast<const OfxBalance&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "INSERT INTO `ofxBalance` (`balancePrimaryKey`, `ofxBalance`, `ofxBalanceDate`, "
        "`ignoreDuplicate`, `ignoreDuplicateDate`, `primaryKey`) VALUES(?, ?, ?, ?, ?, ?)");
    // The values follow the order of the placeholders; the primary key comes last, as in
    // updateRow, where it fills the WHERE clause.
    sqliteBindValues(statement, {row.balancePrimaryKey(), row.ofxBalance(),
                                 storedSeconds(row.ofxBalanceDate()), row.ignoreDuplicate() ? 1 : 0,
                                 storedSeconds(row.ignoreDuplicatesDate()), row.primaryKey()});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool OfxBalanceLogic::updateRow(const BaseObject& record) {
    const auto& row = dynamic_cast<const OfxBalance&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "UPDATE `ofxBalance` SET `balancePrimaryKey`=?, `ofxBalance`=?, `ofxBalanceDate`=?, "
        "`ignoreDuplicate`=?, `ignoreDuplicateDate`=? WHERE `primaryKey`=?");
    sqliteBindValues(statement, {row.balancePrimaryKey(), row.ofxBalance(),
                                 storedSeconds(row.ofxBalanceDate()), row.ignoreDuplicate() ? 1 : 0,
                                 storedSeconds(row.ignoreDuplicatesDate()), row.primaryKey()});
    // SQLITE_DONE tells that the statement ran, not that a row matched: an UPDATE for an unknown
    // primary key also gives true.
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

std::shared_ptr<OfxBalance> OfxBalanceLogic::ofxBalance(const std::string& primaryKey) {
    auto store = provider();
    if (!store || primaryKey.empty())
        return nullptr;
    Statement statement =
        store->prepareStatement("SELECT * FROM `ofxBalance` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, primaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<OfxBalance>(makeObjectWithStatement(statement));
}

std::shared_ptr<OfxBalance>
OfxBalanceLogic::getObjectByBalancePrimaryKey(const std::string& accountKey) {
    auto store = provider();
    if (!store || accountKey.empty())
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `ofxBalance` WHERE `balancePrimaryKey`=? ORDER BY rowid LIMIT 1");
    // Ordering by rowid makes the choice repeatable when an account has several rows, so booking
    // and ignoring work on the same one.
    sqliteBindString(statement, 1, accountKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<OfxBalance>(makeObjectWithStatement(statement));
}

// Copies the stored values into the object the caller already holds, so its other holders see them
// too. If the row is gone, the object keeps its values.
void OfxBalanceLogic::reloadObject(const Record& record) {
    auto row = std::dynamic_pointer_cast<OfxBalance>(record);
    if (!row)
        return;
    if (auto stored = ofxBalance(row->primaryKey())) {
        row->setBalancePrimaryKey(stored->balancePrimaryKey());
        row->setOfxBalance(stored->ofxBalance());
        row->setOfxBalanceDate(stored->ofxBalanceDate());
        row->setIgnoreDuplicate(stored->ignoreDuplicate());
        row->setIgnoreDuplicatesDate(stored->ignoreDuplicatesDate());
    }
}

// The text serves as a lookup key, so a changed format would no longer find adjustments booked
// earlier. Fractions of a second are floored, also before 1970: 86400.7 gives "1970-01-02 00:00:00
// +0000", and -0.5 gives "1969-12-31 23:59:59 +0000".
std::string OfxBalanceLogic::adjustmentMark(platform::Date date) {
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

bool OfxBalanceLogic::createAdjustmentForBalance(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!store || !account)
        return false;
    auto row = getObjectByBalancePrimaryKey(account->primaryKey());
    if (!row)
        return false;
    auto transactions = store->getLogicForType<Transaction>();
    // Positive when the bank has more than the books: bank 100 and books 80 give 20. It is taken
    // before anything is posted, so the booking itself cannot change it.
    const double difference = row->ofxBalance() - account->sum();
    const auto balanceDate = row->ofxBalanceDate();
    std::shared_ptr<Transaction> adjustment;
    bool added = false;
    const bool stored = store->performInSavepoint([&] {
        if (std::fabs(difference) >= Balance::kSumTolerance) {
            const std::string mark = adjustmentMark(balanceDate.value_or(platform::Date()));
            adjustment = transactions->getObjectByBalanceAdjasmentPK(mark, account->primaryKey());
            if (adjustment) {
                // The new difference is added to what was booked before. If 20 was booked for this
                // bank date and the books now stand at 95 against 100, the adjustment becomes 25.
                // Moving its date to now does not hide it from later searches, which go by the
                // mark.
                adjustment->setSum(adjustment->sum() + difference);
                adjustment->setDate(platform::Date::now());
                if (!transactions->editWithRegisteredObject(adjustment, true, false))
                    return false;
            } else {
                adjustment = Transaction::initClear();
                adjustment->setTransactionType(
                    store->getLogicForType<TransactionType>()->transactionType(
                        *TransactionType::primaryKeyForIndentifier(8)));
                adjustment->setDate(platform::Date::now());
                adjustment->setCashFlow(account);
                adjustment->setSum(difference);
                adjustment->setBalanceAdjasmentPK(mark);
                if (!transactions->addWithRegisteredObject(adjustment, false))
                    return false;
                added = true;
            }
        }
        // Runs also when the difference is below the tolerance, so a matching balance loses its
        // date without any booking.
        row->setOfxBalanceDate(std::nullopt);
        return editObject(row, SyncWriteOptions{});
    });
    if (!stored) {
        // The posting of a rolled-back adjustment is taken back by a recount from the books.
        if (adjustment)
            store->getLogicForType<Balance>()->recountNow(*account);
        // Reached when the new transaction was added but a later step failed; the provider must
        // not go on holding an object whose row was rolled back.
        if (added)
            store->removeObjectForKey(adjustment->primaryKey());
        return false;
    }
    if (adjustment) {
        {
            // The lock covers only the assignment and is released before perform() runs. The sum
            // takes the bank's figure itself rather than sum + difference, which could leave a
            // rounding remainder.
            std::lock_guard lock(accountSumLock(account->primaryKey()));
            account->setSum(row->ofxBalance());
        }
        transactions->perform();
    }
    account->refreshStatus();
    return true;
}

bool OfxBalanceLogic::ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account) {
    if (!account)
        return false;
    auto row = getObjectByBalancePrimaryKey(account->primaryKey());
    // With no row there is no date to clear, so this counts as success, whereas
    // createAdjustmentForBalance returns false in that case.
    if (!row)
        return true;
    row->setOfxBalanceDate(std::nullopt);
    if (!editObject(row, SyncWriteOptions{}))
        return false;
    account->refreshStatus();
    return true;
}

} // namespace ledrix
