// The small book of the export tests: a cash account and a credit card, an expense and an income
// category, and setters for the fields the budget fixture's rows leave empty. Also what the tests
// that read exported files back need: a command's output, and the rule for a missing reader.
#pragma once

#include "logic/budget_test_support.h"

#include "store/payee.h"
#include "store/statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ledrix::testing {

// The standard output of a shell command; `status` gets its exit status.
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int code = pclose(pipe);
    if (status)
        *status = code;
    return output;
}

// True in continuous integration (CI set, and not to "false" or "0"): there scripts/setup has
// installed every reader the exports are checked with, so none may be missing.
inline bool readersRequired() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

} // namespace ledrix::testing

// Ends a test whose reader of exported files (python3, Perl's Finance::QIF, pdftotext) is not
// installed: skipped on a developer's machine, failed in continuous integration.
#define LEDRIX_WITHOUT_READER(what)                                                                \
    do {                                                                                           \
        if (::ledrix::testing::readersRequired())                                                  \
            GTEST_FAIL() << what << " is not installed; scripts/setup installs it";                \
        GTEST_SKIP() << what << " is not installed";                                               \
    } while (false)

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
