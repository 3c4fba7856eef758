// The shared filter condition: its tests in their fixed order with the values in the order of the
// tests, the three category rules, and the filtered transaction list and the report condition
// selecting the same rows of a book for the same filter.
#include "logic/budget_test_support.h"

#include "logic/transactions/transaction_condition.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "reports/diagram_report_item_logic.h"
#include "store/statement.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ledrix::testing {
namespace {

class TransactionConditionTest : public BudgetTest {
protected:
    // The bound values as texts, in binding order.
    std::vector<std::string> boundTexts(const BoundParameters& values) {
        // Lets SQLite echo the bound values: two values give "SELECT CAST(? AS TEXT), CAST(? AS
        // TEXT)". The cast makes numbers and strings come back in one form, so a bound 0 reads as
        // "0". The list must hold at least one value, since a bare SELECT is not valid SQL.
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < values.size(); ++i) {
            sql += i ? ", CAST(? AS TEXT)" : "CAST(? AS TEXT)";
        }
        Statement statement = store->prepareUncachedStatement(sql);
        EXPECT_EQ(values.bindTo(statement), SQLITE_OK);
        EXPECT_EQ(store->sqlite3Step(statement), SQLITE_ROW);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Result columns count from 0, while SQLite numbers its parameters from 1, so column i
            // holds parameter i + 1.
            texts.push_back(sqliteColumnString(statement, static_cast<int>(i)));
        }
        return texts;
    }
};

TEST_F(TransactionConditionTest, TestsAndValuesFollowTheFixedOrder) {
    // The keys are filled in the reverse of the order in which the tests are expected, so the
    // order of assignment cannot be what produces the result.
    TransactionFilterKeys keys;
    keys.categories = {"K"};
    keys.cashFlows = {"A", "B"};
    // The value 2 selects uncleared transactions: the condition binds 0 for `isCleared`.
    keys.clearedTransaction = 2;
    keys.payees = {"P"};
    keys.classTypes = {"C"};
    keys.transactionTypes = {"T1", "T2"};
    keys.withoutSystemTransactions = true;
    keys.transactionClassTypes = {0, 3};
    const TransactionCondition condition(keys);
    // Choices within one key set are joined by OR and the sets by AND. The exception is the system
    // types, whose two exclusions must both hold. An account matches as first or second account,
    // and the extra <>'' test keeps an empty second account from matching.
    EXPECT_EQ(condition.conjunction(),
              "(`transactionClassType`=? OR `transactionClassType`=?) AND "
              "(`transactionTypePrimaryKey`<>? AND `transactionTypePrimaryKey`<>?) AND "
              "(`transactionTypePrimaryKey`=? OR `transactionTypePrimaryKey`=?) AND "
              "(`classTypePrimaryKey`=?) AND (`payeePrimaryKey`=?) AND `isCleared`=? AND "
              "(`cashFlowPrimaryKey`=? OR (`secondCashFlowPrimaryKey`=? AND "
              "`secondCashFlowPrimaryKey`<>'') OR `cashFlowPrimaryKey`=? OR "
              "(`secondCashFlowPrimaryKey`=? AND `secondCashFlowPrimaryKey`<>'')) AND "
              "(`categoryPrimaryKey`=?)");
    // Fourteen values for fourteen placeholders. Each account is bound twice, once per column,
    // which gives A, A, B, B; the <>'' tests take no value. The system types are the ones with
    // identifiers 7 and 8.
    EXPECT_EQ(boundTexts(condition.values()),
              (std::vector<std::string>{"0", "3", *TransactionType::primaryKeyForIndentifier(7),
                                        *TransactionType::primaryKeyForIndentifier(8), "T1", "T2",
                                        "C", "P", "0", "A", "A", "B", "B", "K"}));
    EXPECT_EQ(condition.andTests(), " AND " + condition.conjunction());
}

TEST_F(TransactionConditionTest, CategoryRulesDecideTheCategoryTest) {
    struct Case {
        const char* name;
        CategoryRule rule;
        std::vector<std::string> chosen;
        const char* text;
        std::size_t values;
    };
    // With nothing chosen, the first two rules add no test and so restrict nothing, while the
    // third still excludes one category key. With K chosen, ChosenOrUncategorised binds one value
    // more than was chosen: 1 + 1 = 2.
    const Case cases[] = {
        {"chosen only, none chosen", CategoryRule::ChosenOnly, {}, "", 0},
        {"chosen only", CategoryRule::ChosenOnly, {"K"}, "(`categoryPrimaryKey`=?)", 1},
        {"or uncategorised, none chosen", CategoryRule::ChosenOrUncategorised, {}, "", 0},
        {"or uncategorised",
         CategoryRule::ChosenOrUncategorised,
         {"K"},
         "(`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?)",
         2},
        {"else categorised, none chosen",
         CategoryRule::ChosenElseCategorised,
         {},
         "`categoryPrimaryKey`<>?",
         1},
        {"else categorised",
         CategoryRule::ChosenElseCategorised,
         {"K"},
         "(`categoryPrimaryKey`=?)",
         1},
    };
    for (const Case& c : cases) {
        TransactionFilterKeys keys;
        keys.categoryRule = c.rule;
        keys.categories = c.chosen;
        const TransactionCondition condition(keys);
        EXPECT_EQ(condition.conjunction(), c.text) << c.name;
        EXPECT_EQ(condition.values().size(), c.values) << c.name;
        // In these cases the category test is the sole part of the condition, so it is empty
        // exactly when no value is bound.
        EXPECT_EQ(condition.empty(), c.values == 0) << c.name;
    }
}

// The filtered list of the transaction logic and the report condition, given the same filter,
// select the same rows.
TEST_F(TransactionConditionTest, TheFilteredListAndTheReportConditionSelectTheSameRows) {
    const std::string wallet = addAccount("Wallet", Balance::kCash);
    const std::string card = addAccount("Card", Balance::kCreditCard);
    const auto food = addCategory("Food", Categories::kFlowExpense);
    const auto salary = addCategory("Salary", Categories::kFlowIncome);
    // Holds both kinds of quote. A key pasted into the SQL text instead of being bound would end
    // the literal early and break the query.
    const std::string quoted = "Payee's \"key\"";
    // All rows share one day inside the list's May range. The report query below has no date test,
    // so dates cannot make the two sides differ.
    const platform::Date day = local(2013, 5, 10);
    addTransaction(0, 10, day, wallet, food->primaryKey(),
                   [&](Row& row) { row.payeeKey = quoted; });
    addTransaction(1, 20, day, card, salary->primaryKey(), [](Row& row) { row.cleared = false; });
    // The account filter has to find this row through its second account: filtering by Wallet must
    // give the rows of 10, 30 and 40.
    addTransaction(2, 30, day, card, std::string(), [&](Row& row) { row.secondAccount = wallet; });
    addTransaction(0, 40, day, wallet, food->primaryKey(),
                   [](Row& row) { row.classType = Transaction::kImported; });
    // This row and the next are there to be left out: one is planned, the other has the system
    // type 7.
    addTransaction(0, 50, day, wallet, food->primaryKey(),
                   [](Row& row) { row.classType = Transaction::kPlanned; });
    addTransaction(7, 60, day, wallet, std::string());

    struct Case {
        const char* name;
        ReportFilterKeys keys;
    };
    ReportFilterKeys byWallet;
    byWallet.cashFlows = {wallet};
    ReportFilterKeys byPayee;
    byPayee.payees = {quoted};
    ReportFilterKeys uncleared;
    uncleared.clearedTransaction = 2;
    ReportFilterKeys byFood;
    byFood.categories = {food->primaryKey()};
    ReportFilterKeys byType;
    byType.transactionTypes = {*TransactionType::primaryKeyForIndentifier(1)};
    const Case cases[] = {{"no filter", {}},           {"an account", byWallet},
                          {"a quoted payee", byPayee}, {"uncleared", uncleared},
                          {"a category", byFood},      {"a type", byType}};
    auto transactions = store->getLogicForType<Transaction>();
    for (const Case& c : cases) {
        // The same choices are copied into the list's own filter type, so both sides start from
        // one set of keys.
        TransactionFilter filter;
        filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
        filter.from = local(2013, 5, 1);
        filter.to = local(2013, 5, 31);
        filter.cashFlow = c.keys.cashFlows;
        filter.payee = c.keys.payees;
        filter.category = c.keys.categories;
        filter.transactionType = c.keys.transactionTypes;
        filter.clearedTransaction = static_cast<std::int32_t>(c.keys.clearedTransaction);
        std::vector<std::string> listed;
        for (const auto& t : transactions->getTransactionArrayOfTypes(filter)) {
            listed.push_back(t->primaryKey());
        }
        // The list comes back in its own order, while the query sorts by key; both must be in key
        // order to be compared element by element.
        std::sort(listed.begin(), listed.end());

        TransactionFilterKeys keys =
            DiagramReportItemLogic::transactionFilterKeys(c.keys, false, true);
        // The converted keys are adjusted to the list's behaviour: a category filter means the
        // chosen categories alone, and system transactions are left out.
        keys.categoryRule = CategoryRule::ChosenOnly;
        keys.withoutSystemTransactions = true;
        const TransactionCondition condition(keys);
        // The `isDeleted` test also gives andTests() something to follow, because its text begins
        // with " AND ". The values are bound after preparing, in the order of the placeholders.
        Statement statement = store->prepareUncachedStatement(
            "SELECT `primaryKey` FROM `transactions` WHERE `isDeleted`=0" + condition.andTests() +
            " ORDER BY `primaryKey`");
        ASSERT_EQ(condition.values().bindTo(statement), SQLITE_OK) << c.name;
        std::vector<std::string> selected;
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            selected.push_back(sqliteColumnString(statement, 0));
        }
        EXPECT_EQ(listed, selected) << c.name;
        // Two empty results would also be equal, so each filter must select at least one row for
        // the comparison to mean anything.
        EXPECT_FALSE(listed.empty()) << c.name;
    }
}

} // namespace
} // namespace ledrix::testing
