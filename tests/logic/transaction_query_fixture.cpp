/*
 * Prepares a store with the built-in transaction types and classes and writes test rows into it
 * with plain SQL. The inserts go past the transaction logic, so nothing is posted to accounts and
 * a row holds just what the test gave it. Tests then query through the logic object made in SetUp
 * and compare the results by primary key, either in order or as a set.
 */
#include "logic/transaction_query_fixture.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ledrix::testing {

void TransactionQueryTest::SetUp() {
    // The base class comes first because the lines below already use its store.
    ReferenceTest::SetUp();
    ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
    ASSERT_TRUE(store->getLogicForType<ClassType>()->fillNewDatabase());
    logic = store->getLogicForType<Transaction>();
}

// The values are bound by position, so the column list, the placeholders and the bound list must
// keep the same order and the same length. A new column has to be added at the same place in all
// three.
void TransactionQueryTest::insert(const TransactionRow& row) {
    Statement statement = store->prepareUncachedStatement(
        "INSERT INTO `transactions` (`primaryKey`, `date`, `transactionClassType`, "
        "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
        "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `categoryPrimaryKey`, "
        "`classTypePrimaryKey`, `payeePrimaryKey`, `description`, `sum`, `secondSum`, "
        "`interest`, `principal`, `extraPayment`, `isDeleted`, `isCleared`, `ofxId`, "
        "`planPrimaryKey`, `planDate`, `checkNumber`) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // An identifier without a key gives an empty type key, so a test can store a row of unknown
    // type.
    const std::string typeKey = TransactionType::primaryKeyForIndentifier(row.type).value_or("");
    sqliteBindValues(statement, {row.key,
                                 static_cast<std::int64_t>(row.date),
                                 row.classType,
                                 typeKey,
                                 row.cashFlow,
                                 row.secondCashFlow,
                                 row.assets,
                                 row.liabilities,
                                 row.category,
                                 row.classKey,
                                 row.payee,
                                 row.description,
                                 row.sum,
                                 row.secondSum,
                                 row.interest,
                                 row.principal,
                                 row.extraPayment,
                                 row.isDeleted ? 1 : 0,
                                 row.isCleared ? 1 : 0,
                                 row.ofxId,
                                 row.planKey,
                                 static_cast<std::int64_t>(row.planDate),
                                 row.checkNumber});
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
    // failure recorded.
    ASSERT_EQ(store->sqlite3Step(statement), SQLITE_DONE) << store->lastErrorMessage();
}

void TransactionQueryTest::insertOfx(const std::string& key, const std::string& sic,
                                     const std::string& payee) {
    Statement statement = store->prepareUncachedStatement(
        "INSERT INTO `ofx` (`primaryKey`, `SIC`, `PAYEE`) VALUES (?,?,?)");
    sqliteBindValues(statement, {key, sic, payee});
    ASSERT_EQ(store->sqlite3Step(statement), SQLITE_DONE) << store->lastErrorMessage();
}

// The recursive query counts from 0 to count - 1. With a count of 3 and the prefix "t" it stores
// t00000, t00001 and t00002 at date, date + 60 and date + 120. The first number is selected before
// the limit is tested, so the count must be at least 1. The doubled percent sign leaves "%05d" for
// SQLite's own printf, and the zero padding makes the keys sort as text in the order of their
// dates.
void TransactionQueryTest::insertMany(int count, const std::string& prefix, double date) {
    const std::string typeKey = *TransactionType::primaryKeyForIndentifier(0);
    char sql[512];
    std::snprintf(sql, sizeof sql,
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<%d) "
                  "INSERT INTO `transactions` (`primaryKey`, `date`, `transactionTypePrimaryKey`, "
                  "`sum`) SELECT '%s' || printf('%%05d', i), %lld + 60*i, '%s', 1 FROM n",
                  count, prefix.c_str(), static_cast<long long>(date), typeKey.c_str());
    execute(sql);
}

std::shared_ptr<Balance> TransactionQueryTest::account(const std::string& name, bool stored,
                                                       std::int32_t balanceType) {
    auto a = std::make_shared<Balance>();
    a->setPrimaryKey("acct-" + name);
    a->setName(name);
    a->setBalanceType(balanceType);
    if (stored) {
        // EXPECT is used because ASSERT does not compile in a function that returns a value.
        EXPECT_TRUE(store->getLogicForType<Balance>()->addObject(a));
    }
    return a;
}

// Keeps the order and any duplicates of the list; a null entry shows up as "<null>" instead of
// crashing the test.
std::vector<std::string> TransactionQueryTest::keys(const TransactionLogic::Transactions& list) {
    std::vector<std::string> result;
    for (const auto& t : list)
        result.push_back(t ? t->primaryKey() : "<null>");
    return result;
}

// Duplicates vanish here, so a test that must notice a row returned twice should use keys.
std::set<std::string> TransactionQueryTest::keySet(const TransactionLogic::Transactions& list) {
    auto all = keys(list);
    return {all.begin(), all.end()};
}

} // namespace ledrix::testing
