// Category budget figures over a real profile database: plan and fact of a leaf, which rows
// count as fact, currency conversion of accounts and of children into their parent, the budget
// tab's list, the sums per content type, the editor's suggestion and the report rows.
#include "logic/budget_test_support.h"

#include "logic/budgets/budget_logic.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/text_lookup.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Shared ground for the tests below: a default currency of dollars, a euro at the rate 0.8, one
// cash account in each, one expense and one income category, and the window of May 2013. The rate
// counts euros per dollar, so 80 euros become 80 / 0.8 = 100 dollars, and 100 dollars become 80
// euros.
class FiguresTest : public BudgetTest {
protected:
    void SetUp() override {
        BudgetTest::SetUp();
        euro = addCurrency("EUR", 0.8, false);
        wallet = addAccount("Wallet", Balance::kCash);
        euroWallet = addAccount("Euro wallet", Balance::kCash, "EUR");
        food = addCategory("Food", Categories::kFlowExpense);
        salary = addCategory("Salary", Categories::kFlowIncome);
        from = local(2013, 5, 1);
        // The end is the start of 31 May, yet the whole of that day belongs to the window; a row
        // at 23:59:59 is expected to count.
        to = local(2013, 5, 31);
    }
    // A monthly line from 1 January without end, in a currency (the default when none).
    void plan(const std::shared_ptr<Categories>& category, double sum,
              const std::shared_ptr<Currency>& currency = nullptr) {
        auto line = std::make_shared<PlanItem>();
        ASSERT_TRUE(plans->savePlanItem(line, category, sum, nullptr, nullptr,
                                        currency ? currency : store->currency, local(2013, 1, 1),
                                        std::nullopt, *rule(Periodicity::kMonthly)));
    }
    // Writes an expense row straight into the table. No account means the dollar wallet, and a
    // null category leaves the category key empty, which is how a row without a category is made.
    std::string spend(const std::shared_ptr<Categories>& category, double sum, platform::Date date,
                      const std::string& account = {}) {
        return addTransaction(0, sum, date, account.empty() ? wallet : account,
                              category ? category->primaryKey() : std::string());
    }
    // Plan and fact are computed separately and kept on the category under their window, so both
    // must be filled for the same dates before the figures are read. Calling it again after adding
    // rows gives the new sums.
    std::shared_ptr<BudgetInfo> filled(const std::shared_ptr<Categories>& category) {
        categories->fillPlan(*category, from, to);
        categories->fillFact(*category, from, to);
        return category->budgetInfoFrom(from, to);
    }

    std::shared_ptr<Currency> euro;
    std::string wallet, euroWallet;
    std::shared_ptr<Categories> food, salary;
    platform::Date from, to;
};

TEST_F(FiguresTest, PlanAndFactOfALeafCountOnlyPostedRowsOfItsDirection) {
    plan(food, 300);
    spend(food, 120, local(2013, 5, 10));
    auto line = filled(food);
    EXPECT_DOUBLE_EQ(line->planSum, 300);
    EXPECT_DOUBLE_EQ(line->factSum, 120);
    // 120 spent of 300 planned gives 0.4.
    EXPECT_FLOAT_EQ(line->progressValue(), 0.4F);
    ASSERT_EQ(line->planItems.size(), 1u);

    struct Case {
        const char* name;
        std::int32_t type;
        double sum;
        platform::Date date;
        std::function<void(Row&)> more;
        bool counts;
    };
    // The rows pile up in one category, so a row that wrongly counts would also spoil every case
    // after it. The fact should go from 120 to 150.5, 152 and 152.25 with the first three rows and
    // then stay there.
    const Case cases[] = {
        {"imported expense", 0, 30.5, local(2013, 5, 2),
         [](Row& row) { row.classType = Transaction::kImported; }, true},
        {"asset purchase", 3, 1.5, local(2013, 5, 3), {}, true},
        {"late on the last day", 6, 0.25, local(2013, 5, 31, 23, 59, 59), {}, true},
        {"planned occurrence", 0, 50, local(2013, 5, 4),
         [](Row& row) { row.classType = Transaction::kPlanned; }, false},
        {"automatic and template", 0, 7, local(2013, 5, 4),
         [](Row& row) { row.classType = Transaction::kTemplate; }, false},
        {"transfer filed under the category", 2, 40, local(2013, 5, 5), {}, false},
        {"income type in an expense category", 1, 13, local(2013, 5, 6), {}, false},
        {"soft-deleted", 0, 11, local(2013, 5, 7), [](Row& row) { row.deleted = true; }, false},
        {"the day after the window", 0, 1000, local(2013, 6, 1), {}, false},
    };
    double expected = 120;
    for (const Case& row : cases) {
        addTransaction(row.type, row.sum, row.date, wallet, food->primaryKey(), row.more);
        // The running total grows only by rows marked as counting, and the category is summed anew
        // after each insert, so a failure names the row that caused it.
        expected += row.counts ? row.sum : 0;
        EXPECT_DOUBLE_EQ(filled(food)->factSum, expected) << row.name;
    }
}

TEST_F(FiguresTest, FactIsConvertedFromEachAccountsCurrencyAndKeepsDoublePrecision) {
    spend(food, 1234567.89, local(2013, 5, 10));
    spend(food, 0.01, local(2013, 5, 11));
    // These 80 euros are worth 100 dollars. Together with a large sum and a single cent they show
    // both the conversion and the precision of the total.
    spend(food, 80, local(2013, 5, 12), euroWallet);
    // A 32-bit float would answer 1234667.875.
    EXPECT_DOUBLE_EQ(filled(food)->factSum, 1234567.89 + 0.01 + 100);
    // Asked for euros, the same rows convert the other way: the dollar rows are multiplied by 0.8
    // and the euro row is taken as it is, which gives 987654.32 + 80.
    EXPECT_DOUBLE_EQ(plans->factSumForCategory(*food, from, to, *euro),
                     (1234567.89 + 0.01) * 0.8 + 80);
}

TEST_F(FiguresTest, AParentSumsItsChildrenConvertedIntoItsOwnCurrency) {
    auto home = addCategory("Home", Categories::kFlowExpense);
    auto rent = addCategory("Rent", Categories::kFlowExpense, home);
    auto power = addCategory("Power", Categories::kFlowExpense, home);
    // The children plan in different currencies on purpose: a parent that simply added 800 and 100
    // would show 900 instead of 1100 dollars.
    plan(rent, 800, euro);
    plan(power, 100);
    // A line of the parent itself (from another device) is not part of its figures.
    SyncWriteOptions fromCloud = SyncWriteOptions::fromSync(std::make_shared<Sync>());
    auto own = std::make_shared<PlanItem>();
    // The incoming record has to name the line by key and table, so the line is created first and
    // the options are completed from it.
    fromCloud.incoming->itemId = own->primaryKey();
    fromCloud.incoming->tableName = "planItem";
    ASSERT_TRUE(plans->savePlanItem(own, home, 999, nullptr, nullptr, store->currency,
                                    local(2013, 1, 1), std::nullopt, *rule(Periodicity::kMonthly),
                                    fromCloud));
    spend(rent, 400, local(2013, 5, 3), euroWallet);
    spend(power, 50, local(2013, 5, 4));

    // The category was added without a currency of its own, yet it reports the euro once a euro
    // plan has been saved for it. Its own figures below stay in euros for that reason.
    EXPECT_EQ(rent->actualCurrency(), euro);
    auto line = filled(home);
    // The plan is 800 / 0.8 + 100 = 1100 dollars and the fact 400 / 0.8 + 50 = 550. The parent's
    // own line of 999 must not appear in either.
    EXPECT_DOUBLE_EQ(line->planSum, 800 / 0.8 + 100);
    EXPECT_DOUBLE_EQ(line->factSum, 400 / 0.8 + 50);
    EXPECT_DOUBLE_EQ(rent->budgetInfoFrom(from, to)->planSum, 800) << "in the child's currency";
    EXPECT_DOUBLE_EQ(rent->budgetInfoFrom(from, to)->factSum, 400);
}

TEST_F(FiguresTest, BudgetTabListsPlannedAndSpentCategoriesFoldedAndSorted) {
    auto home = addCategory("Home", Categories::kFlowExpense);
    auto rent = addCategory("Rent", Categories::kFlowExpense, home);
    auto power = addCategory("Power", Categories::kFlowExpense, home);
    auto fuel = addCategory("Fuel", Categories::kFlowExpense);
    plan(food, 300);
    plan(power, 90);
    plan(salary, 2000);
    spend(food, 120, local(2013, 5, 10));
    // 400 euros are 500 dollars, so this row puts the parent at the top of the list although the
    // category it belongs to has no plan.
    spend(rent, 400, local(2013, 5, 3), euroWallet);
    spend(fuel, 30, local(2013, 5, 9));
    spend(nullptr, 7, local(2013, 5, 9));

    auto names = [](const CategoryLogic::CategoryList& list) {
        std::vector<std::string> result;
        for (const auto& category : list) {
            result.push_back(category->name());
        }
        return result;
    };
    // The first flag picks the direction, here expenses, and the second lets in categories that
    // have spending but no plan. In dollars the facts are 500, 120, 30 and 7, which gives the
    // expected order.
    auto expenses = categories->getBudgetArrayForPeriodFrom(from, to, false, true);
    EXPECT_EQ(names(expenses), (std::vector<std::string>{"Home", "Food", "Fuel",
                                                         localizedString("TransactionType_0")}))
        << "by fact in the default currency, descending";
    // The children are sorted by the same rule, with 500 dollars for the first and nothing spent
    // on the second.
    EXPECT_EQ(names(home->budgetInfoFrom(from, to)->subItems),
              (std::vector<std::string>{"Rent", "Power"}));
    // Spending comes from one child and the plan from the other, so the parent's figures prove
    // that both are folded in.
    EXPECT_DOUBLE_EQ(home->budgetInfoFrom(from, to)->factSum, 500);
    EXPECT_DOUBLE_EQ(home->budgetInfoFrom(from, to)->planSum, 90);

    // Without unplanned categories the fuel and the uncategorized line drop out. The parent stays
    // because one of its children has a plan.
    EXPECT_EQ(names(categories->getBudgetArrayForPeriodFrom(from, to, false, false)),
              (std::vector<std::string>{"Home", "Food"}))
        << "without unplanned categories (a parent's fact still counts all its children)";
    EXPECT_EQ(names(home->budgetInfoFrom(from, to)->subItemsOnlyPlan),
              (std::vector<std::string>{"Power"}));
    // Salary has a plan but no income in May, so a plan alone is enough to be listed.
    EXPECT_EQ(names(categories->getBudgetArrayForPeriodFrom(from, to, true, true)),
              (std::vector<std::string>{"Salary"}));

    // Computed again, a parent's sub-lines are not doubled.
    categories->getBudgetArrayForPeriodFrom(from, to, false, true);
    EXPECT_EQ(home->budgetInfoFrom(from, to)->subItems.size(), 2u);
}

// The lists of several windows read at once equal each window's own read: lines in two
// currencies, a parent folding a child in another currency, rows of a euro account, and rows
// without a category, whose stand-in is one record for all the windows of the read.
TEST_F(FiguresTest, BudgetListsOfSeveralWindowsEqualEachWindowsOwnRead) {
    auto home = addCategory("Home", Categories::kFlowExpense);
    auto rent = addCategory("Rent", Categories::kFlowExpense, home);
    auto power = addCategory("Power", Categories::kFlowExpense, home);
    // This category has the euro as its own currency, while the rent category gets only a euro
    // plan; both paths to a line in another currency are covered.
    auto travel = addCategory("Travel", Categories::kFlowExpense, nullptr, euro);
    plan(rent, 800, euro);
    plan(power, 90);
    plan(travel, 250, euro);
    plan(food, 300);
    plan(salary, 2000, euro);
    spend(rent, 400, local(2013, 4, 3), euroWallet);
    spend(power, 55.5, local(2013, 5, 4));
    spend(travel, 120, local(2013, 5, 20), euroWallet);
    // A dollar row in a euro category makes the conversion run from the default currency into the
    // line's own.
    spend(travel, 30, local(2013, 6, 2));
    spend(food, 12.25, local(2013, 6, 30));
    spend(nullptr, 7, local(2013, 5, 9));
    spend(nullptr, 3, local(2013, 6, 9), euroWallet);
    addTransaction(1, 1500, local(2013, 5, 25), euroWallet, salary->primaryKey());

    // The last window overlaps the two before it, so some rows belong to several windows at once
    // and must be counted in each of them.
    const std::vector<std::pair<platform::Date, platform::Date>> windows{
        {local(2013, 4, 1), local(2013, 4, 30)},
        {local(2013, 5, 1), local(2013, 5, 31)},
        {local(2013, 6, 1), local(2013, 6, 30)},
        {local(2013, 5, 15), local(2013, 6, 14)}};
    // The defaulted comparison is exact for the doubles too, so the joint read must add up to
    // precisely the same values as the separate one, with no tolerance for a different order of
    // adding.
    struct Line {
        std::string name;
        double plan, fact, planDefault, factDefault;
        std::vector<std::string> subItems;
        bool operator==(const Line&) const = default;
    };
    // The figures live on the category objects under their window, so the lambda needs the same
    // dates the list was computed for.
    auto linesOf = [](const CategoryLogic::CategoryList& list, platform::Date begin,
                      platform::Date end) {
        std::vector<Line> lines;
        for (const auto& category : list) {
            auto line = category->budgetInfoFrom(begin, end);
            Line read{category->name(),
                      line->planSum,
                      line->factSum,
                      line->planDefaultCurrencySum(),
                      line->factDefaultCurrencySum(),
                      {}};
            for (const auto& child : line->subItems)
                read.subItems.push_back(child->name());
            lines.push_back(std::move(read));
        }
        return lines;
    };
    const std::string noCategory = localizedString("TransactionType_0");
    for (bool isIncome : {false, true}) {
        SCOPED_TRACE(isIncome ? "income" : "expense");
        const auto lists = categories->getBudgetArraysForPeriods(windows, isIncome, true);
        ASSERT_EQ(lists.size(), windows.size());
        // All figures are copied out before the separate reads below. Those work on the same
        // category objects, and a figure read later could already be theirs, so the comparison
        // would prove nothing.
        std::vector<std::vector<Line>> together;
        for (std::size_t index = 0; index < windows.size(); ++index)
            together.push_back(linesOf(lists[index], windows[index].first, windows[index].second));
        std::shared_ptr<Categories> standIn;
        for (std::size_t index = 0; index < windows.size(); ++index) {
            SCOPED_TRACE("window " + std::to_string(index));
            const auto& [begin, end] = windows[index];
            for (const auto& category : lists[index])
                if (category->primaryKey().empty()) {
                    EXPECT_TRUE(!standIn || standIn == category) << "one stand-in per read";
                    standIn = category;
                }
            const auto own = linesOf(
                categories->getBudgetArrayForPeriodFrom(begin, end, isIncome, true), begin, end);
            EXPECT_EQ(together[index], own);
        }
        EXPECT_EQ(standIn != nullptr, !isIncome);
    }
    // What the lists hold, in each line's own currency.
    const auto may = linesOf(categories->getBudgetArraysForPeriods({windows[1]}, false, true)[0],
                             windows[1].first, windows[1].second);
    // In dollars the facts of May are 150, 55.5, 7 and 0, and the lines follow in that order. The
    // rent was paid in April, so it adds nothing to the parent here.
    ASSERT_EQ(may.size(), 4u);
    // The line speaks in euros, 250 planned and 120 spent, and gives 312.5 and 150 when asked for
    // the default currency.
    EXPECT_EQ(may[0], (Line{"Travel", 250, 120, 250 / 0.8, 120 / 0.8, {}}));
    EXPECT_EQ(may[1].name, "Home");
    // The parent has no euro of its own, so the child's 800 euros enter as 1000 dollars and join
    // the other child's 90.
    EXPECT_DOUBLE_EQ(may[1].plan, 800 / 0.8 + 90);
    EXPECT_DOUBLE_EQ(may[1].fact, 55.5);
    EXPECT_EQ(may[2], (Line{noCategory, 0, 7, 0, 7, {}}));
    EXPECT_EQ(may[3], (Line{"Food", 300, 0, 300, 0, {}}));
    const auto june = linesOf(categories->getBudgetArraysForPeriods({windows[2]}, false, true)[0],
                              windows[2].first, windows[2].second);
    ASSERT_FALSE(june.empty());
    // The 30 dollars spent on travel are ahead of the 12.25 for food and the 3 euros, or 3.75
    // dollars, without a category.
    EXPECT_EQ(june[0].name, "Travel");
    // The row was paid from the dollar wallet, so its 30 dollars show as 24 euros in this line.
    EXPECT_DOUBLE_EQ(june[0].fact, 30 * 0.8) << "a default-currency row in the line's euros";
}

// The lists of windows read together count exactly the rows each window counts on its own: the
// windows overlap, begin inside a month, come out of order, include one without rows and one
// listed twice; the rows include every counted type of both directions, those that never count
// (transfers, deleted, planned), rows on a window's first and last second, an imported row and a
// row of a missing account. Both directions read together equal each direction's read, and each
// leaf's fact equals the category's own sum.
TEST_F(FiguresTest, BudgetListsReadTogetherCountTheRowsOfEachWindow) {
    auto home = addCategory("Home", Categories::kFlowExpense);
    auto power = addCategory("Power", Categories::kFlowExpense, home);
    auto fuel = addCategory("Fuel", Categories::kFlowExpense);
    auto bonus = addCategory("Bonus", Categories::kFlowIncome);
    plan(power, 90);
    // The plan in euros makes this line report in euros, which the expected fact of June below
    // depends on.
    plan(food, 300, euro);
    plan(salary, 2000);
    auto setDeleted = [](Row& row) { row.deleted = true; };
    auto setPlanned = [](Row& row) { row.classType = Transaction::kPlanned; };
    auto setImported = [](Row& row) { row.classType = Transaction::kImported; };
    // Never counted.
    addTransaction(2, 64, local(2013, 5, 6), wallet, power->primaryKey());
    addTransaction(0, 32, local(2013, 5, 7), wallet, power->primaryKey(), setDeleted);
    addTransaction(0, 16, local(2013, 5, 8), wallet, fuel->primaryKey(), setPlanned);
    // An expense whose type key is held as a blob: SQL finds no type's key equal to it.
    Statement asBlob = store->prepareUncachedStatement(
        "UPDATE `transactions` SET `transactionTypePrimaryKey`=CAST(`transactionTypePrimaryKey` "
        "AS BLOB) WHERE `primaryKey`=?");
    // The insert runs inside the argument list and hands its key to the update, so exactly that
    // row has its type key turned into a blob. The text of the key stays the same; only its
    // storage class no longer equals that of the type's key.
    sqliteBindValues(asBlob,
                     {addTransaction(0, 128, local(2013, 5, 9), wallet, fuel->primaryKey())});
    ASSERT_EQ(store->sqlite3Step(asBlob), SQLITE_DONE);
    // Counted.
    addTransaction(0, 1, local(2013, 5, 1), wallet, power->primaryKey());
    // This row lies in the last second of 31 May, so it belongs to May, to the window of that
    // single day and to the later windows that cover it, but not to June.
    addTransaction(3, 0.5, local(2013, 5, 31, 23, 59, 59), wallet, power->primaryKey());
    // The first moment of June, and thus the counterpart of the row above at the same boundary.
    addTransaction(6, 0.25, local(2013, 6, 1), euroWallet, power->primaryKey());
    addTransaction(0, 2.75, local(2013, 5, 15), wallet, fuel->primaryKey(), setImported);
    addTransaction(6, 1.5, local(2013, 5, 12), wallet, fuel->primaryKey());
    // The last second of the window that ends on 14 June; in euros it adds 4 / 0.8 = 5 dollars.
    addTransaction(3, 4, local(2013, 6, 14, 23, 59, 59), euroWallet, fuel->primaryKey());
    addTransaction(0, 8, local(2013, 6, 20), euroWallet, food->primaryKey());
    // The account does not exist, so there is no currency to convert from, and the 40 must be
    // missing from every total. With it the fuel of May would be 44.25 instead of 4.25.
    addTransaction(0, 40, local(2013, 5, 16), "NO-SUCH-ACCOUNT", fuel->primaryKey());
    addTransaction(0, 3, local(2013, 5, 17), wallet, std::string());
    addTransaction(4, 8, local(2013, 5, 2), wallet, bonus->primaryKey());
    addTransaction(5, 24, local(2013, 6, 3), euroWallet, bonus->primaryKey());
    // The last second of April, one second before the May window begins.
    addTransaction(1, 12, local(2013, 4, 30, 23, 59, 59), wallet, bonus->primaryKey());
    // One day past the end of the window from 15 May to 14 June, so that window must show the
    // salary line with its plan and a fact of 0.
    addTransaction(1, 100, local(2013, 6, 15), wallet, salary->primaryKey());

    // The cases below name the windows by position: 0 is May, 1 April, 2 June, 3 the middle of May
    // to the middle of June, 4 a month without rows, 5 a single day, 6 the whole year, and 7
    // repeats 2. Inserting a window shifts these numbers.
    const std::vector<std::pair<platform::Date, platform::Date>> windows{
        {local(2013, 5, 1), local(2013, 5, 31)},  {local(2013, 4, 1), local(2013, 4, 30)},
        {local(2013, 6, 1), local(2013, 6, 30)},  {local(2013, 5, 15), local(2013, 6, 14)},
        {local(2013, 9, 1), local(2013, 9, 30)},  {local(2013, 5, 31), local(2013, 5, 31)},
        {local(2013, 1, 1), local(2013, 12, 31)}, {local(2013, 6, 1), local(2013, 6, 30)}};
    // A list as text: each line's name, plan, fact and sub-lines, to the last bit.
    auto textOf = [](const CategoryLogic::CategoryList& list, platform::Date begin,
                     platform::Date end) {
        std::string text;
        char figures[80];
        for (const auto& category : list) {
            auto line = category->budgetInfoFrom(begin, end);
            // The hexadecimal form writes a double without rounding, so equal texts mean equal
            // values down to the last bit. Two such numbers take fewer than 60 characters, which
            // fits the buffer.
            std::snprintf(figures, sizeof figures, " %a %a [", line->planSum, line->factSum);
            text += category->name() + figures;
            for (const auto& child : line->subItems)
                text += child->name() + " ";
            text += "]\n";
        }
        return text;
    };
    // One call gives both directions; every later read in this test is measured against it.
    const auto both = categories->getBudgetArraysOfBothDirectionsForPeriods(windows, true);
    ASSERT_EQ(both.expenses.size(), windows.size());
    ASSERT_EQ(both.incomes.size(), windows.size());
    for (bool isIncome : {false, true}) {
        SCOPED_TRACE(isIncome ? "income" : "expense");
        const auto& together = isIncome ? both.incomes : both.expenses;
        // The texts are taken before the one-direction and single-window reads, which fill figures
        // on the same categories for the same windows.
        std::vector<std::string> texts;
        for (std::size_t index = 0; index < windows.size(); ++index)
            texts.push_back(textOf(together[index], windows[index].first, windows[index].second));
        // Reading one direction must not depend on the other having been read along with it, so
        // each list is compared with its half of the joint result.
        const auto oneWay = categories->getBudgetArraysForPeriods(windows, isIncome, true);
        for (std::size_t index = 0; index < windows.size(); ++index) {
            SCOPED_TRACE("window " + std::to_string(index));
            const auto& [begin, end] = windows[index];
            EXPECT_EQ(textOf(oneWay[index], begin, end), texts[index]) << "one direction";
            const auto own = categories->getBudgetArrayForPeriodFrom(begin, end, isIncome, true);
            EXPECT_EQ(textOf(own, begin, end), texts[index]) << "the window on its own";
            for (const auto& category : own) {
                // A category without children is its own leaf. For a parent the children are
                // checked one by one, since they are what its figures are made of.
                auto leaves = category->categoryArray();
                if (leaves.empty())
                    leaves = {category};
                for (const auto& leaf : leaves) {
                    if (leaf->primaryKey().empty())
                        continue;
                    // The fact from the list is saved first because fillFact writes the category's
                    // own sum into the same place.
                    const double fact = leaf->budgetInfoFrom(begin, end)->factSum;
                    categories->fillFact(*leaf, begin, end);
                    EXPECT_DOUBLE_EQ(leaf->budgetInfoFrom(begin, end)->factSum, fact)
                        << leaf->name();
                }
            }
        }
    }
    // What the rows add up to, in each line's own currency.
    auto factIn = [&](const std::vector<CategoryLogic::CategoryList>& lists, std::size_t window,
                      const std::string& name) {
        // Looks a line up by name in one window's list. No value means that the category is not
        // listed at all, which is a different answer from a line listed with a fact of 0.
        const auto& [begin, end] = windows[window];
        for (const auto& category : lists[window])
            if (category->name() == name)
                return std::optional(category->budgetInfoFrom(begin, end)->factSum);
        return std::optional<double>();
    };
    // An expected fact without a value says that the category must be missing from that window's
    // list.
    struct Case {
        bool isIncome;
        std::size_t window;
        const char* name;
        std::optional<double> fact;
    };
    // Sums are written as the additions they come from. Fuel in window 3 is 2.75 + 4 / 0.8 = 7.75
    // dollars, and the bonus of the year is 24 / 0.8 + 12 + 8 = 50. Food passes through dollars
    // and back into the euros of its line. Fuel has neither plan nor rows in April and so is not
    // listed, while the planned salary is listed with 0.
    const Case cases[] = {
        {false, 0, "Home", 1 + 0.5},
        {false, 2, "Home", 0.25 / 0.8},
        {false, 5, "Home", 0.5},
        {false, 0, "Fuel", 1.5 + 2.75},
        {false, 3, "Fuel", 2.75 + 4 / 0.8},
        {false, 2, "Fuel", 4 / 0.8},
        {false, 2, "Food", 8 / 0.8 * 0.8},
        {false, 1, "Fuel", std::nullopt},
        {true, 1, "Bonus", 12},
        {true, 0, "Bonus", 8},
        {true, 6, "Bonus", 24 / 0.8 + 12 + 8},
        {true, 2, "Salary", 100},
        {true, 3, "Salary", 0.0},
    };
    for (const Case& item : cases)
        EXPECT_EQ(factIn(item.isIncome ? both.incomes : both.expenses, item.window, item.name),
                  item.fact)
            << item.name << " in window " << item.window;
    // In hexadecimal 0x1.2cp+8 is 300 and 0x1.68p+6 is 90, the two plans in the currencies of
    // their lines. Both facts are 0, and the child is named between the brackets.
    EXPECT_EQ(textOf(both.expenses[4], windows[4].first, windows[4].second),
              "Food 0x1.2cp+8 0x0p+0 []\nHome 0x1.68p+6 0x0p+0 [Power ]\n")
        << "a window without rows lists the planned categories";
}

TEST_F(FiguresTest, BudgetTabKeepsTheOrderOfFirstRowsForEqualFactsAndCountsKnownAccounts) {
    auto books = addCategory("Books", Categories::kFlowExpense);
    auto cinema = addCategory("Cinema", Categories::kFlowExpense);
    auto gone = addCategory("Gone", Categories::kFlowExpense);
    // A row of an account that no longer exists names its category but counts nothing.
    spend(gone, 40, local(2013, 5, 1), "NO-SUCH-ACCOUNT");
    // This category has the earliest row of all, but only these 5 dollars count, so it must come
    // last. The order follows the fact first and the order of rows only among equals.
    spend(gone, 5, local(2013, 5, 30));
    spend(cinema, 20, local(2013, 5, 2));
    spend(food, 25, local(2013, 5, 5));
    spend(books, 25, local(2013, 5, 8));
    // The second row brings this category from 20 to 25, level with the next two. Its first row is
    // from 2 May, ahead of those of 5 and 8 May, and that is what puts it first.
    spend(cinema, 5, local(2013, 5, 20));

    auto expenses = categories->getBudgetArrayForPeriodFrom(from, to, false, true);
    std::vector<std::string> names;
    for (const auto& category : expenses) {
        names.push_back(category->name());
        // The lists hand out the same objects that addCategory returned, so a pointer comparison
        // is enough to find the one with the different fact.
        EXPECT_DOUBLE_EQ(category->budgetInfoFrom(from, to)->factSum, category == gone ? 5 : 25)
            << category->name();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Cinema", "Food", "Books", "Gone"}));
}

TEST_F(FiguresTest, SumsPerContentTypeInTheAskedCurrency) {
    plan(food, 300);
    plan(salary, 2000);
    spend(food, 120, local(2013, 5, 10));
    addTransaction(1, 1000, local(2013, 5, 15), wallet, salary->primaryKey());
    // Income without a category belongs to the direction as a whole but to no category, so it
    // shows up in the totals and not in the figure of the salary category.
    addTransaction(1, 50, local(2013, 5, 16), wallet, std::string());

    struct Case {
        const char* name;
        CategoryLogic::CategoryList list;
        int contentType;
        double plan; // in USD
        double fact;
    };
    // An empty list stands for no choice of categories. Everything together is 300 + 2000 planned
    // and 120 + 1000 + 50 actual; the balance subtracts instead, 2000 - 300 = 1700 and 1050 - 120
    // = 930.
    const Case cases[] = {
        {"one expense category", {food}, PlanItemLogic::kContentCategories, 300, 120},
        {"one income category", {salary}, PlanItemLogic::kContentCategories, 2000, 1000},
        {"no category: everything", {}, PlanItemLogic::kContentCategories, 2300, 1170},
        {"income", {}, PlanItemLogic::kContentIncome, 2000, 1050},
        {"expense", {food}, PlanItemLogic::kContentExpense, 300, 120},
        {"income minus expense", {}, PlanItemLogic::kContentBalance, 1700, 930},
    };
    for (const Case& row : cases) {
        // The expected values are kept in dollars and multiplied by 0.8, since the sums are asked
        // for in euros: 300 dollars become 240 euros.
        EXPECT_DOUBLE_EQ(plans->planSumForCategoryArray(row.list, from, to, *euro, row.contentType),
                         row.plan * 0.8)
            << row.name;
        EXPECT_DOUBLE_EQ(plans->factSumForCategoryArray(row.list, from, to, *euro, row.contentType),
                         row.fact * 0.8)
            << row.name;
    }
}

TEST_F(FiguresTest, EditorSuggestsThePlanElseThisPeriodsActualElseThePreviousPeriods) {
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<Categories>&)> setUp;
        double suggested;
        const char* begin;
        const char* end;
    };
    auto quarterly = rule(Periodicity::kMonthly, 3);
    // The order matters: the last case changes the repeat rule kept in the settings, which decides
    // the length of the suggested period. Placed earlier, it would give the cases after it a
    // quarter instead of a month.
    const Case cases[] = {
        {"the period's plan",
         [&](const auto& c) {
             // Plan and spending are both present, so the suggestion of 300 shows that the plan
             // wins over the 80 spent.
             plan(c, 300);
             spend(c, 80, local(2013, 5, 2));
         },
         300, "05-01", "05-31"},
        {"this period's actual", [&](const auto& c) { spend(c, 80, local(2013, 5, 2)); }, 80,
         "05-01", "05-31"},
        {"the previous period's actual", [&](const auto& c) { spend(c, 60, local(2013, 4, 30)); },
         60, "05-01", "05-31"},
        {"nothing", [](const auto&) {}, 0, "05-01", "05-31"},
        {"three months before a quarter",
         [&](const auto& c) {
             // With a rule of three months the period runs from 1 May to 31 July, and the one
             // before it from 1 February to 30 April. The 90 spent on 1 February are inside, while
             // the 1000 of 31 January fall one day short.
             settings->setPeriodicityType(*quarterly);
             spend(c, 90, local(2013, 2, 1));
             spend(c, 1000, local(2013, 1, 31));
         },
         90, "05-01", "07-31"},
    };
    int index = 0;
    for (const Case& row : cases) {
        // A new category for each case keeps the rows of one case out of the suggestion of the
        // next.
        auto category = addCategory("Case " + std::to_string(++index), Categories::kFlowExpense);
        row.setUp(category);
        // The date asked for lies in the middle of the month, so the begin on the first must come
        // from the period and not from the date itself.
        auto line = plans->planItemForCategory(*category, local(2013, 5, 20));
        ASSERT_TRUE(line) << row.name;
        EXPECT_DOUBLE_EQ(line->sum(), row.suggested) << row.name;
        EXPECT_EQ(monthDay(*line->beginDate()), row.begin) << row.name;
        EXPECT_EQ(monthDay(*line->endDate()), row.end) << row.name;
        EXPECT_EQ(line->parentPrimaryKey(), category->primaryKey());
        EXPECT_FALSE(line->isIncome());
    }
    // The single stored line is the plan saved by the first case.
    EXPECT_EQ(scalar("SELECT count(*) FROM planItem"), "1") << "suggestions are never stored";
    auto viaBudgetLogic =
        BudgetLogic::planItemForEdit(*food, local(2013, 5, 20), local(2013, 5, 31));
    ASSERT_TRUE(viaBudgetLogic);
    // The settings still hold the three-month rule from the last case, so only the begin is
    // compared here.
    EXPECT_EQ(monthDay(*viaBudgetLogic->beginDate()), "05-01");
}

TEST_F(FiguresTest, ReportRowsFollowTheFilterAndShowParentsByTheirSubLines) {
    auto classes = store->getLogicForType<ClassType>();
    std::shared_ptr<ClassType> business, personal;
    // Sorts the built-in classes by whether the logic calls them the default one. Both pointers
    // have to be set by the loop, since the rows and plan lines below use their keys.
    for (const auto& each : classes->getArray()) {
        auto classType = std::static_pointer_cast<ClassType>(each);
        (classes->isDefault(*classType) ? personal : business) = classType;
    }
    auto home = addCategory("Home", Categories::kFlowExpense);
    auto rent = addCategory("Rent", Categories::kFlowExpense, home);
    auto fuel = addCategory("Fuel", Categories::kFlowExpense);
    auto planWithClass = [&](const std::shared_ptr<Categories>& category, double sum,
                             const std::shared_ptr<ClassType>& classType) {
        auto line = std::make_shared<PlanItem>();
        line->setIsIncome(false); // the uncategorized line says its direction itself
        ASSERT_TRUE(plans->savePlanItem(line, category, sum, classType, nullptr, store->currency,
                                        local(2013, 1, 1), std::nullopt,
                                        *rule(Periodicity::kMonthly)));
    };
    planWithClass(food, 300, business);
    // The only plan of the other class; with the filter set to business this category must vanish
    // from the report, along with its spending of 30.
    planWithClass(fuel, 50, personal);
    planWithClass(rent, 700, business);
    planWithClass(nullptr, 20, business);
    auto businessRow = [&](Row& row) { row.classKey = business->primaryKey(); };
    addTransaction(0, 120, local(2013, 5, 10), wallet, food->primaryKey(), businessRow);
    addTransaction(0, 7, local(2013, 5, 10), wallet, std::string(), businessRow);
    // This row is filed under the parent itself, not a child. The expected "Home 0/0 1" shows that
    // it does not enter the parent's report figures.
    addTransaction(0, 5, local(2013, 5, 11), wallet, home->primaryKey(), businessRow);
    addTransaction(0, 650, local(2013, 5, 12), wallet, rent->primaryKey(), businessRow);
    addTransaction(0, 30, local(2013, 5, 13), wallet, fuel->primaryKey(),
                   [&](Row& row) { row.classKey = personal->primaryKey(); });
    // The report takes its filter from these settings, so the class has to be set before the rows
    // are asked for.
    settings->setReportsClassType({business});

    auto rows = categories->getReportBudgetArrayForPeriod(from, to, false);
    std::vector<std::string> names;
    for (const auto& category : rows) {
        auto line = category->reportBudgetInfoFrom(from, to);
        // Each row is condensed to its name, plan/fact and number of sub-lines. The cut to whole
        // numbers loses nothing because all sums in this test are whole.
        names.push_back(category->name() + " " + std::to_string(static_cast<int>(line->planSum)) +
                        "/" + std::to_string(static_cast<int>(line->factSum)) + " " +
                        std::to_string(line->subItems.size()));
    }
    // The parent shows 0/0 and one sub-line; the 700 planned and 650 spent stand on the child and
    // are checked right after. The uncategorized line takes its name from the NotCategory text
    // here, not from the one the budget tab uses.
    EXPECT_EQ(names, (std::vector<std::string>{"Food 300/120 0", "Home 0/0 1",
                                               localizedString("NotCategory") + " 20/7 0"}));
    auto rentLine = rent->reportBudgetInfoFrom(from, to);
    EXPECT_DOUBLE_EQ(rentLine->planSum, 700);
    EXPECT_DOUBLE_EQ(rentLine->factSum, 650);
    // The line's fact comes summed from SQL, not as loaded rows; grouped by class, rent's one
    // business row is its only fact.
    EXPECT_TRUE(rentLine->factItems.empty());
    // The map is keyed by the address of the category, so it can be asked with the objects the
    // fixture holds, as they are the same ones the logic works on.
    CategoryLogic::ReportFactsByCategory facts;
    categories->getReportBudgetArrayForPeriod(from, to, false,
                                              CategoryLogic::ReportFactGrouping::ClassType, &facts);
    // Indexing adds an empty list for a missing key, so a lost entry fails on the size, and the
    // assertion stops the test before front() would be called on an empty list.
    ASSERT_EQ(facts[rent.get()].size(), 1u);
    EXPECT_EQ(facts[rent.get()].front().recordKey, business->primaryKey());
    EXPECT_DOUBLE_EQ(facts[rent.get()].front().sum, 650);
    EXPECT_FALSE(facts.contains(home.get())); // a parent shown by its sub-lines keeps none
}

} // namespace
} // namespace ledrix::testing

namespace ledrix::testing {
namespace {

// Line, account and transactions are built in memory and never stored, so the sums can come only
// from the lists passed in.
TEST_F(FiguresTest, BudgetLogicSumsListsTheCallerHolds) {
    auto line = std::make_shared<PlanItem>();
    line->setPeriodicity(rule(Periodicity::kMonthly));
    line->setBeginDate(local(2013, 1, 1));
    line->setSum(800);
    line->setCurrency(euro);
    // The monthly line has no end and falls once into May, so 800 euros give 800 / 0.8 = 1000
    // dollars.
    EXPECT_DOUBLE_EQ(BudgetLogic::planSumForPeriodArray({line}, from, to, *store->currency), 1000);

    auto euroAccount = std::make_shared<Balance>();
    euroAccount->setCurrency(euro);
    // The row gets its currency from the account it is posted to, and is cast to the base type
    // because the sum takes a list of base objects.
    auto row = [&](double sum, platform::Date date) {
        auto transaction = std::make_shared<Transaction>(BaseObject::generateNewPrimaryKey());
        transaction->setSum(sum);
        transaction->setDate(date);
        transaction->setCashFlow(euroAccount);
        return std::static_pointer_cast<BaseModelObject>(transaction);
    };
    // The first moment and the last second of May count, so 40 + 8 = 48 euros make 60 dollars. The
    // two rows of 1000 lie one second before the window and at the first moment after it.
    EXPECT_DOUBLE_EQ(BudgetLogic::factSumForPeriodArray(
                         {row(40, local(2013, 5, 1)), row(8, local(2013, 5, 31, 23, 59, 59)),
                          row(1000, local(2013, 4, 30, 23, 59, 59)), row(1000, local(2013, 6, 1))},
                         from, to, *store->currency),
                     60);
}

} // namespace
} // namespace ledrix::testing
