// The category logic's budget lists of its period follow the notices of the logic objects they
// are made of, and only those of its own store; the actual sum of a category's budget line; the
// budget class of the per-category tables of the oldest books.
#include "logic/budget_test_support.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/class_type.h"
#include "store/profile_schema.h"

#include <gtest/gtest.h>

#include <map>

namespace ledrix::testing {
namespace {

class CategoryBudgetPeriodTest : public BudgetTest {
protected:
    void SetUp() override {
        BudgetTest::SetUp();
        wallet = addAccount("Wallet", Balance::kCash);
        categories->setBudgetPeriod(local(2013, 5, 1), local(2013, 5, 31));
    }
    // The names of the cached expense list of the period.
    std::vector<std::string> expenseNames() {
        std::vector<std::string> names;
        for (const auto& category :
             categories->arrayExpenseBudgetOfPeriod().value_or(CategoryLogic::CategoryList{})) {
            names.push_back(category->name());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Categories are saved through the category logic, whose own notice drops the lists: they are
    // made first, and the spendings written straight into the table, where no logic notices them.
    void makeCategories(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            categoryKeys[name] = addCategory(name, Categories::kFlowExpense)->primaryKey();
        }
    }
    void spendUnnoticed(const std::string& categoryName) {
        addTransaction(0, 10, local(2013, 5, 10), wallet, categoryKeys.at(categoryName));
    }

    std::map<std::string, std::string> categoryKeys;
    std::string wallet;
};

TEST_F(CategoryBudgetPeriodTest, ListsOfThePeriodAreDroppedByTheNoticesTheyAreMadeOf) {
    makeCategories({"Food"});
    spendUnnoticed("Food");
    ASSERT_EQ(expenseNames(), (std::vector<std::string>{"Food"}));

    struct Event {
        const char* name;
        std::function<void()> notice;
    };
    const std::vector<Event> events = {
        {"transactions", [&] { store->getLogicForType<Transaction>()->perform(); }},
        {"plan lines", [&] { store->getLogicForType<PlanItem>()->perform(); }},
        {"accounts", [&] { store->getLogicForType<Balance>()->perform(); }},
        {"currencies", [&] { store->getLogicForType<Currency>()->perform(); }},
    };
    std::vector<std::string> expected = {"Food"};
    for (const Event& event : events) {
        const std::string name = std::string("After ") + event.name;
        makeCategories({name});
        expenseNames();
        spendUnnoticed(name);
        EXPECT_EQ(expenseNames(), expected) << "kept while nothing was noticed: " << event.name;
        event.notice();
        runUntilIdle();
        expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expenseNames(), expected) << "computed again after a notice of " << event.name;
    }
}

// The tab asks for both lists of its period: the first ask reads and keeps both, so the second
// answers from the same read.
TEST_F(CategoryBudgetPeriodTest, TheFirstAskKeepsBothDirectionsOfOneRead) {
    makeCategories({"Food"});
    auto salary = addCategory("Salary", Categories::kFlowIncome);
    runUntilIdle();
    spendUnnoticed("Food");
    addTransaction(1, 100, local(2013, 5, 12), wallet, salary->primaryKey());
    ASSERT_EQ(expenseNames(), (std::vector<std::string>{"Food"}));
    addTransaction(1, 50, local(2013, 5, 13), wallet, salary->primaryKey());
    const auto incomes = categories->arrayIncomeBudgetOfPeriod();
    ASSERT_TRUE(incomes && incomes->size() == 1u);
    EXPECT_DOUBLE_EQ(
        incomes->front()->budgetInfoFrom(local(2013, 5, 1), local(2013, 5, 31))->factSum, 100)
        << "kept from the read of the expense ask";
    store->getLogicForType<Transaction>()->perform();
    runUntilIdle();
    const auto again = categories->arrayIncomeBudgetOfPeriod();
    ASSERT_TRUE(again && again->size() == 1u);
    EXPECT_DOUBLE_EQ(again->front()->budgetInfoFrom(local(2013, 5, 1), local(2013, 5, 31))->factSum,
                     150);
}

TEST_F(CategoryBudgetPeriodTest, NoticesOfAnotherStoreLeaveTheListsAlone) {
    auto other =
        std::make_shared<ReferenceDataStore>(folder.path("other.sql"), folder.path("other"));
    ASSERT_TRUE(other->initializeDatabase());
    ASSERT_TRUE(createProfileSchema(*other));
    makeCategories({"Food", "Fuel"});
    spendUnnoticed("Food");
    ASSERT_EQ(expenseNames(), (std::vector<std::string>{"Food"}));

    spendUnnoticed("Fuel");
    other->getLogicForType<Transaction>()->perform();
    other->getLogicForType<Currency>()->perform();
    runUntilIdle();
    EXPECT_EQ(expenseNames(), (std::vector<std::string>{"Food"}));
    other->closeDatabase();
}

TEST_F(CategoryBudgetPeriodTest, TheStoreGoingAwayDetachesTheCategoryLogicFromItsSources) {
    auto transactions = store->getLogicForType<Transaction>();
    const std::size_t observing = transactions->observerCount();
    EXPECT_GE(observing, 1u);
    categories->clearLogic();
    EXPECT_EQ(transactions->observerCount(), observing - 1);
}

TEST_F(CategoryBudgetPeriodTest, ActualSumCountsTheEndDayToItsLastSecondInTheCategorysCurrency) {
    auto euro = addCurrency("EUR", 0.8, false);
    auto food = addCategory("Food", Categories::kFlowExpense, nullptr, euro);
    const auto from = local(2013, 5, 1);
    const auto to = local(2013, 5, 31);
    auto transactions = store->getLogicForType<Transaction>();
    auto line = food->budgetInfoFrom(from, to);
    for (auto date :
         {local(2013, 5, 31, 23, 59, 59), local(2013, 6, 1), local(2013, 4, 30, 23, 59, 59)}) {
        auto key = addTransaction(0, 100, date, wallet, food->primaryKey());
        line->factItems.push_back(transactions->transaction(key));
    }
    // 100 in the default currency is 80 in the category's euros; the rows of the following
    // midnight and of the day before the period are left out.
    EXPECT_DOUBLE_EQ(food->factSumForPeriodFrom(from, to), 80);
}

TEST_F(CategoryBudgetPeriodTest, BudgetClassComesOnlyFromTheTablesOfTheOldestBooks) {
    auto food = addCategory("Food", Categories::kFlowExpense);
    EXPECT_EQ(categories->getBudgetClassType(food->primaryKey(), false), nullptr)
        << "a current book has no per-category budget table";

    const std::string classKey = scalar("SELECT `primaryKey` FROM `classType` LIMIT 1");
    std::string columns;
    for (int column = 0; column < 14; ++column) {
        columns += (column ? ", `c" : "`c") + std::to_string(column) + "`";
    }
    execute("CREATE TABLE `outcome` (`categoryPrimaryKey` TEXT, " + columns + ")");
    execute("INSERT INTO `outcome` (`categoryPrimaryKey`, `c12`) VALUES ('" + food->primaryKey() +
            "', '" + classKey + "')");
    auto found = categories->getBudgetClassType(food->primaryKey(), false);
    ASSERT_NE(found, nullptr) << "column 13 of the first row names the class";
    EXPECT_EQ(found->primaryKey(), classKey);
    EXPECT_EQ(categories->getBudgetClassType(food->primaryKey(), true), nullptr)
        << "no income table";
    EXPECT_EQ(categories->getBudgetClassType("NO-SUCH-KEY", false), nullptr);
}

} // namespace
} // namespace ledrix::testing
