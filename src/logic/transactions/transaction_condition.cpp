/*
 * Builds the SQL tests and their bound values side by side. The constructor appends each test's
 * text to tests_ and its values to values_ in the same order, so the nth placeholder of the joined
 * text meets the nth value. conjunction and andTests only join the finished texts, so a test added
 * or moved without its values would shift every later binding.
 */
#include "logic/transactions/transaction_condition.h"

#include "store/profile_schema.h"
#include "store/transaction_type.h"

namespace ledrix {

template <class Value>
void TransactionCondition::addEqualityTest(const char* column, const std::vector<Value>& values) {
    if (values.empty()) {
        return;
    }
    std::string test = "(";
    for (const Value& value : values) {
        // Longer than one character means a column test already follows the opening parenthesis,
        // so two values give (column=? OR column=?).
        if (test.size() > 1) {
            test += " OR ";
        }
        test += column;
        test += "=?";
        if constexpr (std::is_integral_v<Value>) {
            values_.add(static_cast<std::int64_t>(value));
        } else {
            values_.add(value);
        }
    }
    tests_.push_back(test + ")");
}

TransactionCondition::TransactionCondition(const TransactionFilterKeys& keys) {
    addEqualityTest("`transactionClassType`", keys.transactionClassTypes);
    if (keys.withoutSystemTransactions) {
        tests_.push_back("(`transactionTypePrimaryKey`<>? AND `transactionTypePrimaryKey`<>?)");
        // A missing key still binds an empty string, since both placeholders need a value.
        values_.add(TransactionType::primaryKeyForIndentifier(7).value_or(std::string()));
        values_.add(TransactionType::primaryKeyForIndentifier(8).value_or(std::string()));
    }
    addEqualityTest("`transactionTypePrimaryKey`", keys.transactionTypes);
    addEqualityTest("`classTypePrimaryKey`", keys.classTypes);
    addEqualityTest("`payeePrimaryKey`", keys.payees);
    if (keys.clearedTransaction != 0) {
        tests_.push_back("`isCleared`=?");
        // 1 binds 1, while 2 or -1 binds 0.
        values_.add(std::int64_t{keys.clearedTransaction == 1 ? 1 : 0});
    }
    if (!keys.cashFlows.empty()) {
        std::string test = "(";
        for (const std::string& key : keys.cashFlows) {
            if (test.size() > 1) {
                test += " OR ";
            }
            test += "`cashFlowPrimaryKey`=? OR " +
                    keyedLookup("`secondCashFlowPrimaryKey`", "=?", !key.empty());
            // Added once per placeholder: accounts A and B bind A, A, B, B.
            values_.add(key);
            values_.add(key);
        }
        tests_.push_back(test + ")");
    }
    if (!keys.categories.empty()) {
        // Copied because the filter is const and the rule may append the empty key for rows
        // without a category.
        std::vector<std::string> categories = keys.categories;
        if (keys.categoryRule == CategoryRule::ChosenOrUncategorised) {
            categories.emplace_back();
        }
        addEqualityTest("`categoryPrimaryKey`", categories);
    } else if (keys.categoryRule == CategoryRule::ChosenElseCategorised) {
        tests_.push_back("`categoryPrimaryKey`<>?");
        values_.add(std::string());
    }
}

std::string TransactionCondition::conjunction() const {
    std::string text;
    for (const std::string& test : tests_) {
        // The text is empty only before the first test, so no AND leads.
        text += text.empty() ? "" : " AND ";
        text += test;
    }
    return text;
}

std::string TransactionCondition::andTests() const {
    std::string text;
    for (const std::string& test : tests_) {
        text += " AND " + test;
    }
    return text;
}

} // namespace ledrix
