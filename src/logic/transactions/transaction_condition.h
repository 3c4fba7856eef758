// TransactionCondition: the restrictions of a filter of transactions (row class types, transaction
// types, classes, payees, cleared state, accounts, categories) turned into SQL tests on the table
// `transactions`, with every key and code bound, never written into the text. The filtered lists
// of the transaction logic and the report filter conditions both build their tests here, so the
// two cannot come to mean different things.
//
//   TransactionFilterKeys keys;
//   keys.payees = {payeeKey};
//   keys.clearedTransaction = 1;
//   TransactionCondition condition(keys);
//   std::string sql = "SELECT * FROM `transactions` WHERE `isDeleted`=0" + condition.andTests();
//   Statement statement = store->prepareStatement(sql);
//   condition.values().bindTo(statement);
//
// The tests stand in a fixed order, and the values in the order of their tests:
//   1. row class types: (`transactionClassType`=? OR ...)
//   2. without system transactions: the two system types excluded
//   3. transaction types, 4. classes, 5. payees: (`column`=? OR ...)
//   6. cleared state: `isCleared`=? (1 for cleared only, 0 for uncleared only)
//   7. accounts: (`cashFlowPrimaryKey`=? OR `secondCashFlowPrimaryKey`=? OR ...), each key twice
//   8. categories, as the category rule says
// An empty list makes no test.
#pragma once

#include "logic/rules/bound_parameters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ledrix {

// What a filter does with the category column.
enum class CategoryRule {
    // Chosen categories restrict; without any, no test.
    ChosenOnly,
    // Chosen categories or none at all (the empty key); without any chosen, no test.
    ChosenOrUncategorised,
    // Chosen categories restrict; without any, only rows that have a category.
    ChosenElseCategorised,
};

struct TransactionFilterKeys {
    // Row class types (Transaction::kRegistered ...).
    std::vector<std::int32_t> transactionClassTypes;
    // Leaves out opening balances and balance adjustments.
    bool withoutSystemTransactions = false;
    std::vector<std::string> transactionTypes;
    std::vector<std::string> classTypes;
    std::vector<std::string> payees;
    // 0 every row, 1 cleared only, any other value uncleared only.
    std::int64_t clearedTransaction = 0;
    // An account matches as the paying or as the second (transfer) account.
    std::vector<std::string> cashFlows;
    std::vector<std::string> categories;
    CategoryRule categoryRule = CategoryRule::ChosenOnly;
};

class TransactionCondition {
public:
    explicit TransactionCondition(const TransactionFilterKeys& keys);

    // The tests in order, each a complete expression.
    const std::vector<std::string>& tests() const { return tests_; }
    const BoundParameters& values() const { return values_; }
    bool empty() const { return tests_.empty(); }
    // The tests joined by AND ("" for none), for a caller that wraps them as one test.
    std::string conjunction() const;
    // Each test after " AND ", to follow an existing test of a query ("" for none).
    std::string andTests() const;

private:
    // "(`column`=? OR `column`=? ...)" over the values.
    template <class Value>
    void addEqualityTest(const char* column, const std::vector<Value>& values);

    std::vector<std::string> tests_;
    BoundParameters values_;
};

} // namespace ledrix
