// The small book of the export tests: a cash account and a credit card, an expense and an income
// category, and setters for the fields the budget fixture's rows leave empty.
#pragma once

#include "logic/budget_test_support.h"

#include "store/payee.h"
#include "store/statement.h"

#include <gtest/gtest.h>

#include <string>

namespace ledrix::testing {

class ExportBooksTest : public BudgetTest {
protected:
    void SetUp() override {
        BudgetTest::SetUp();
        wallet = addAccount("Wallet", Balance::kCash);
        card = addAccount("Card", Balance::kCreditCard);
        food = addCategory("Food", Categories::kFlowExpense);
        salary = addCategory("Salary", Categories::kFlowIncome);
    }
    void describe(const std::string& key, const std::string& description) {
        Statement update = store->prepareUncachedStatement(
            "UPDATE `transactions` SET `description`=? WHERE `primaryKey`=?");
        sqliteBindValues(update, {description, key});
        ASSERT_EQ(store->sqlite3Step(update), SQLITE_DONE);
    }
    void setLimit(const std::string& account, double limit) {
        Statement update = store->prepareUncachedStatement(
            "UPDATE `balance` SET `limitSum`=? WHERE `primaryKey`=?");
        sqliteBindValues(update, {limit, account});
        ASSERT_EQ(store->sqlite3Step(update), SQLITE_DONE);
    }
    // A payee with a name and a description; its key.
    std::string payee(const std::string& name, const std::string& description = "") {
        auto record = std::make_shared<Payee>();
        record->setName(name);
        record->setDescription(description);
        EXPECT_TRUE(store->getLogicForType<Payee>()->addObject(record));
        return record->primaryKey();
    }

    std::string wallet, card;
    std::shared_ptr<Categories> food, salary;
};

} // namespace ledrix::testing
