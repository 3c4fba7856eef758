// Budget plan lines over a real profile database: saving a line cuts, splits and removes the
// category's older lines as one transaction, the lines of a category become alike, the parent
// refusal and its exception for the cloud, the budget check of a window, the picker dates, and
// rows without a repeat rule.
#include "logic/budget_test_support.h"

#include "logic/reference/periodicity_logic.h"
#include "store/base_provider.h"
#include "store/class_type.h"
#include "store/payee.h"
#include "store/stored_date.h"
#include "store/sync.h"
#include "store/text_lookup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace ledrix::testing {
namespace {

// Monday 1 April 2013; the weeks that follow have no daylight-saving change.
platform::Date week(int days) {
    // PeriodMethods steps calendar days, so an offset names a day directly: 14 is Monday 15 April,
    // 20 is Sunday 21 April, 10 is Thursday 11 April. An offset divisible by 7 is therefore a
    // Monday, which the whole-week cases below depend on.
    return PeriodMethods::dateByAddingDays(local(2013, 4, 1), days);
}

class PlanLinesTest : public BudgetTest {
protected:
    void SetUp() override {
        // GoogleTest calls just this override, so the base set-up has to be run by hand, and
        // before addCategory, which needs the store and its logic objects in place.
        BudgetTest::SetUp();
        food = addCategory("Food", Categories::kFlowExpense);
    }
    std::shared_ptr<Categories> food;
};

// Each case starts from the same open weekly line and then makes its saves in order. The result is
// compared as text of sum, first day and last day in begin order, so a missing cut, a lost tail or
// a leftover line each shows up as a different list.
TEST_F(PlanLinesTest, SavingCutsSplitsAndReplacesOlderLines) {
    const LineSpec open100{100, week(0), std::nullopt, Periodicity::kWeekly};
    struct Case {
        const char* name;
        std::vector<LineSpec> saves; // after the weekly 100 from W without end
        std::vector<std::string> expected;
    };
    // The mid-week case shows the rounding. The window runs from Thursday 11 to Wednesday 17
    // April. The older line's week of 8 to 14 April is touched, so its head stops on Sunday 7
    // April; the week of 15 to 21 April is touched too, so its tail starts again on Monday 22
    // April. The days between the new line and those edges stay without a plan.
    const Case cases[] = {
        {"a week inside the open line splits it",
         {{200, week(14), week(20), Periodicity::kWeekly}},
         {"100 04-01..04-14", "200 04-15..04-21", "100 04-22..open"}},
        {"an open line from W + 14 ends the older one the day before",
         {{150, week(14), std::nullopt, Periodicity::kWeekly}},
         {"100 04-01..04-14", "150 04-15..open"}},
        {"another repeat type replaces every line",
         {{400, local(2013, 5, 1), local(2013, 5, 31), Periodicity::kMonthly}},
         {"400 05-01..05-31"}},
        {"the same week twice leaves one line for it",
         {{200, week(14), week(20), Periodicity::kWeekly},
          {250, week(14), week(20), Periodicity::kWeekly}},
         {"100 04-01..04-14", "250 04-15..04-21", "100 04-22..open"}},
        {"a window starting mid-week keeps only whole weeks of the older line",
         {{300, week(10), week(16), Periodicity::kWeekly}},
         {"100 04-01..04-07", "300 04-11..04-17", "100 04-22..open"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The cases share one category and one database, so the lines and rules of the case before
        // must go first; otherwise the opening save would cut or replace them and the orphan count
        // below would include their rules.
        execute("DELETE FROM planItem");
        execute("DELETE FROM periodicity");
        ASSERT_TRUE(save(food, open100));
        for (const LineSpec& spec : row.saves) {
            ASSERT_TRUE(save(food, spec));
        }
        EXPECT_EQ(lines(food->primaryKey()), row.expected);
        // Counts rules that no line refers to. A removed line whose rule row stayed behind would
        // not show in the list of lines above, so it needs its own check.
        EXPECT_EQ(scalar("SELECT count(*) FROM periodicity WHERE primaryKey NOT IN "
                         "(SELECT periodicityPrimaryKey FROM planItem)"),
                  "0")
            << "every removed line takes its repeat rule along";
    }
}

TEST_F(PlanLinesTest, ChangeRecordsAreWrittenInsideAndSentAfterTheCommit) {
    ASSERT_TRUE(save(food, {100, week(0), std::nullopt, Periodicity::kWeekly}));
    ASSERT_TRUE(save(food, {200, week(14), week(20), Periodicity::kWeekly}));
    // After the two saves the planner lists the head, the 200 week and the tail, so index 1 is the
    // week that the next save replaces. It is fetched now because its key is needed after its row
    // is gone.
    auto week3 = plans->getArrayForPlanner(week(0), week(0), food->primaryKey())[1];
    // Drops what the two preparing saves sent, so that the list checked below holds the changes of
    // the third save alone.
    cloud->sent.clear();

    ASSERT_TRUE(save(food, {250, week(14), week(20), Periodicity::kWeekly}));
    // The journal row of the replaced line now carries action 3, a delete. It outlives the line
    // itself, which is why it can still be looked up by the old key.
    EXPECT_EQ(scalar("SELECT action FROM sync WHERE itemId = '" + week3->primaryKey() + "'"), "3");
    std::vector<std::int32_t> sentActions;
    for (const auto& change : cloud->sent) {
        sentActions.push_back(change->action);
    }
    EXPECT_EQ(sentActions, (std::vector<std::int32_t>{3, 1}))
        << "the replaced week goes as a delete, the new week as an add; unchanged lines not at all";
    // The test still holds week3, so the record is alive here; the lookup must fail because the
    // store dropped its entry, not because the object has died.
    EXPECT_FALSE(store->getObject(week3->primaryKey())) << "a deleted line leaves the identity map";
}

TEST_F(PlanLinesTest, AFailedWriteRollsTheWholeSaveBackInTheFileAndInMemory) {
    ASSERT_TRUE(save(food, {100, week(0), std::nullopt, Periodicity::kWeekly}));
    // Keeps hold of the record in memory, because the failing save changes this very object when
    // it cuts the line to 14 April. The check of its end date further down needs the same
    // instance.
    auto open = plans->getArrayForPlanner(week(0), week(0), food->primaryKey()).at(0);
    cloud->sent.clear();
    // Joins the number of journal rows and their newest date in one text. A row added by the
    // failed save changes the count, and a row rewritten with a later date changes the maximum.
    std::string journal = scalar("SELECT count(*) || '/' || max(systemDate) FROM sync");
    // The new line's own insert fails after the older line has been cut and its tail added.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON planItem WHEN NEW.sum = 200 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    // The line is made here rather than by the save helper so that its key is known afterwards.
    // The trigger matches the sum 200, while the cut line and its tail both keep 100 and get
    // through, so the failure comes with half of the work already written.
    auto line = std::make_shared<PlanItem>();
    EXPECT_FALSE(plans->savePlanItem(line, food, 200, nullptr, nullptr, store->currency, week(14),
                                     week(20), *rule(Periodicity::kWeekly)));
    // Lets queued work run before the checks. Without it an empty sent list could simply mean that
    // a send was still waiting its turn.
    runUntilIdle();
    // RAISE(ABORT) undoes just the statement that hit it and leaves the surrounding transaction
    // open. The cut and the added tail would therefore stay in the file unless the save itself
    // rolled everything back.
    EXPECT_EQ(lines(food->primaryKey()), (std::vector<std::string>{"100 04-01..open"}));
    // One rule is left, that of the first line. The rules written for the tail and for the refused
    // line must go with the rollback.
    EXPECT_EQ(scalar("SELECT count(*) FROM periodicity"), "1");
    EXPECT_EQ(scalar("SELECT count(*) || '/' || max(systemDate) FROM sync"), journal);
    EXPECT_TRUE(cloud->sent.empty());
    EXPECT_FALSE(open->endDate()) << "the cut older line is read back from its row";
    EXPECT_FALSE(store->getObject(line->primaryKey()));
    EXPECT_EQ(plans->getArrayForPlanner(week(0), week(0), food->primaryKey()).size(), 1u);
}

// Saves one line that differs from the older one in class, payee, currency and repeat count, then
// checks that the other lines of the category took over all four, both in the rows and in the
// records already in memory.
TEST_F(PlanLinesTest, EveryLineOfTheCategoryTakesTheSavedLinesRuleClassPayeeAndCurrency) {
    ASSERT_TRUE(save(food, {100, week(0), std::nullopt, Periodicity::kWeekly}));
    auto euro = addCurrency("EUR", 0.8, false);
    auto classes = store->getLogicForType<ClassType>();
    std::shared_ptr<BaseObject> business;
    // Looks for a class that is not the default, since the check of the default at the end would
    // prove nothing with one that already was. With several such classes the last one is used.
    for (const auto& each : classes->getArray()) {
        if (!classes->isDefault(static_cast<const ClassType&>(*each))) {
            business = each;
        }
    }
    ASSERT_TRUE(business);
    auto grocer = std::make_shared<Payee>();
    grocer->setName("Grocer");
    ASSERT_TRUE(store->getLogicForType<Payee>()->addObject(grocer));
    // The rule repeats every two weeks, and the window from 15 to 28 April is exactly one such
    // period of 14 days.
    auto ruleOfTwoWeeks = rule(Periodicity::kWeekly, 2);

    auto line = std::make_shared<PlanItem>();
    ASSERT_TRUE(plans->savePlanItem(line, food, 200, std::dynamic_pointer_cast<ClassType>(business),
                                    grocer, euro, week(14), week(27), *ruleOfTwoWeeks));
    // DISTINCT over the joined lines and rules must leave a single row, so one line that kept its
    // old value in any of these columns would add a second row. The last three values are the
    // weekly type 2, the custom mark and the count 2.
    EXPECT_EQ(rows("SELECT DISTINCT p.currencyKey, p.classTypePrimaryKey, p.payeePrimaryKey, "
                   "r.periodicityType, r.isCustom, r.count FROM planItem p JOIN periodicity r ON "
                   "r.primaryKey = p.periodicityPrimaryKey"),
              (Rows{{"EUR", business->primaryKey(), grocer->primaryKey(), "2", "1", "2"}}));
    // Three lines are the head, the new line and the tail. Both rules are weekly, so a different
    // count splits the older line; it does not replace it as another repeat type would.
    EXPECT_EQ(scalar("SELECT count(*) FROM planItem"), "3");
    EXPECT_EQ(food->actualCurrency()->key(), "EUR");
    EXPECT_EQ(scalar("SELECT primaryKey FROM classType WHERE isDefault = 1"),
              business->primaryKey())
        << "a line's class becomes the default class";
    for (const auto& each : plans->getArrayForPlanner(week(0), week(0), food->primaryKey())) {
        EXPECT_EQ(each->currency(), euro) << "the lines in memory are alike too";
        EXPECT_EQ(each->periodicity()->count(), 2);
    }
}

// Giving food a child makes it a parent category. The same kind of save is then tried twice, first
// as a user's own change and then as one arriving from the cloud, and only the second may store a
// line.
TEST_F(PlanLinesTest, AParentCategoryIsRefusedUnlessTheSaveComesFromTheCloud) {
    auto lunch = addCategory("Lunch", Categories::kFlowExpense, food);
    ASSERT_TRUE(lunch);
    EXPECT_FALSE(save(food, {100, local(2013, 4, 1), std::nullopt}));
    EXPECT_EQ(host->alerts, (std::vector<std::string>{localizedString("ParentCategoryUseError")}));
    EXPECT_EQ(scalar("SELECT count(*) FROM planItem"), "0");

    cloud->sent.clear();
    // The incoming record has to describe the line being saved: its table, an add, and the line's
    // own key, which is why the line is created before itemId is filled in.
    SyncWriteOptions fromCloud = SyncWriteOptions::fromSync(std::make_shared<Sync>());
    fromCloud.incoming->tableName = "planItem";
    fromCloud.incoming->action = SyncAction::Added;
    auto line = std::make_shared<PlanItem>();
    fromCloud.incoming->itemId = line->primaryKey();
    ASSERT_TRUE(plans->savePlanItem(line, food, 100, nullptr, nullptr, store->currency,
                                    local(2013, 4, 1), std::nullopt, *rule(Periodicity::kMonthly),
                                    fromCloud));
    EXPECT_EQ(scalar("SELECT count(*) FROM planItem"), "1");
    // The one alert is that of the refusal above. The accepted save must not add another.
    EXPECT_EQ(host->alerts.size(), 1u);
    EXPECT_TRUE(cloud->sent.empty()) << "a change from the cloud is not sent back";
}

// Without a category both budgets have the same empty parent key, so the direction flag on the
// line is all that keeps them apart. Each save must cut or remove lines of its own direction only.
TEST_F(PlanLinesTest, TheUncategorizedBudgetsOfTheTwoDirectionsStayApart) {
    auto saveUncategorized = [&](bool isIncome, double sum, platform::Date begin,
                                 std::int32_t type) {
        // The direction must be set on the line before saving, because there is no category from
        // which it could be taken.
        auto line = std::make_shared<PlanItem>();
        line->setIsIncome(isIncome);
        return plans->savePlanItem(line, nullptr, sum, nullptr, nullptr, store->currency, begin,
                                   std::nullopt, *rule(type));
    };
    ASSERT_TRUE(saveUncategorized(true, 900, local(2013, 1, 1), Periodicity::kMonthly));
    ASSERT_TRUE(saveUncategorized(false, 300, local(2013, 4, 1), Periodicity::kWeekly));
    // Another repeat type starts the expense budget afresh, and only the expense budget.
    ASSERT_TRUE(saveUncategorized(false, 350, local(2013, 5, 1), Periodicity::kMonthly));
    // This line has the same monthly type as the 350 but starts earlier, on 1 January, and has no
    // end. It covers the line from 1 May completely, so that line is removed and not cut.
    ASSERT_TRUE(saveUncategorized(false, 360, local(2013, 1, 1), Periodicity::kMonthly));
    EXPECT_EQ(lines("", true), (std::vector<std::string>{"900 01-01..open"}));
    EXPECT_EQ(lines("", false), (std::vector<std::string>{"360 01-01..open"}));
    // This category stands for lines without one, in one direction. Deleting its lines must again
    // look at the direction, or the income budget would go as well.
    auto expenseRow = CategoryLogic::unCategorizedCategory(Categories::kFlowExpense);
    ASSERT_TRUE(categories->deleteAllPlanItems(*expenseRow));
    EXPECT_EQ(lines("", true), (std::vector<std::string>{"900 01-01..open"}));
    EXPECT_TRUE(lines("", false).empty());
}

TEST_F(PlanLinesTest, ALineEndingOnTheNewLinesFirstDayIsCutSoNoDayIsPlannedTwice) {
    // Begin and end dates are both planned days, so this line includes 5 April and the next one
    // starts on that same day. The older line has to end on 4 April instead.
    ASSERT_TRUE(save(food, {10, local(2013, 4, 1), local(2013, 4, 5), Periodicity::kDaily}));
    ASSERT_TRUE(save(food, {20, local(2013, 4, 5), std::nullopt, Periodicity::kDaily}));
    EXPECT_EQ(lines(food->primaryKey()),
              (std::vector<std::string>{"10 04-01..04-04", "20 04-05..open"}));
    // The same rule at the other end: the new line takes 1 April, so the older line loses its
    // first day and runs from 2 to 4 April. The line from 5 April is not touched.
    ASSERT_TRUE(save(food, {30, local(2013, 3, 28), local(2013, 4, 1), Periodicity::kDaily}));
    EXPECT_EQ(lines(food->primaryKey()),
              (std::vector<std::string>{"30 03-28..04-01", "10 04-02..04-04", "20 04-05..open"}));
}

TEST_F(PlanLinesTest, BudgetOfAWindowIsItsLineElseAnUnsavedLineWhenMoneyWasSpent) {
    std::string wallet = addAccount("Wallet", Balance::kCash);
    auto fuel = addCategory("Fuel", Categories::kFlowExpense);
    // With neither a line nor a transaction in April there is no budget at all, not even an
    // unsaved one.
    EXPECT_FALSE(plans->existBudget(*fuel, local(2013, 4, 1), local(2013, 4, 30)));

    // The transaction is at 18:00 on the last day while the window's end date is that day's
    // midnight. It counts only if the whole end day belongs to the window.
    addTransaction(0, 40, local(2013, 4, 30, 18), wallet, fuel->primaryKey(),
                   [](Row& row) { row.classType = Transaction::kImported; });
    auto unsaved = plans->existBudget(*fuel, local(2013, 4, 1), local(2013, 4, 30));
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->parentPrimaryKey(), fuel->primaryKey());
    EXPECT_EQ(unsaved->beginDate(), local(2013, 4, 1));
    EXPECT_EQ(unsaved->endDate(), local(2013, 4, 30));
    // The line returned for the spending has the window's own dates and the category's key, but
    // asking for it must write nothing.
    EXPECT_EQ(scalar("SELECT count(*) FROM planItem"), "0");

    // A stored line from 1 March without end covers April, so it is now returned in place of an
    // unsaved one, even though the spending is still there.
    ASSERT_TRUE(save(fuel, {70, local(2013, 3, 1), std::nullopt}));
    auto stored = plans->existBudget(*fuel, local(2013, 4, 1), local(2013, 4, 30));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sum(), 70);
    // Shared pointers are compared here, so the first and the last line must be the same record in
    // memory as the one existBudget returned, not an equal copy.
    EXPECT_EQ(categories->lastPlanItemForCategory(fuel.get()), stored);
    EXPECT_EQ(categories->firstPlanItemForCategory(*fuel), stored);
}

TEST_F(PlanLinesTest, RowsWithoutARepeatRuleAreNoPlanLines) {
    ASSERT_TRUE(save(food, {100, local(2013, 4, 1), std::nullopt}));
    execute("INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, "
            "periodicityPrimaryKey, isIncome) VALUES ('NO-RULE', '" +
            food->primaryKey() + "', 5, 1, '', 0), ('LOST-RULE', '" + food->primaryKey() +
            "', 5, 1, 'GONE', 0)");
    // One of the added rows has an empty rule key, the other names a rule that does not exist.
    // Both belong to food, so nothing but the missing rule can keep them out of the list.
    EXPECT_EQ(
        plans->getArrayForPlanner(local(2013, 4, 1), local(2013, 4, 1), food->primaryKey()).size(),
        1u);
    EXPECT_EQ(plans->getArrayForReport(local(2013, 4, 1), local(2013, 4, 30), false).size(), 1u);
    // The broken rows begin at stored date 1, long before April 2013, and have the sum 5. Had they
    // been let in, one of them would be the first line and the sum would differ from 100.
    EXPECT_EQ(categories->firstPlanItemForCategory(*food)->sum(), 100);
    EXPECT_EQ(categories->lastPlanItemForCategory(food.get())->sum(), 100);
    EXPECT_FALSE(plans->planItem("NO-RULE"));
}

TEST_F(PlanLinesTest, ReportLinesOfBothDirectionsAreEachDirectionsOwnLinesWithTheirRules) {
    // Rows written behind the logic's back, so that neither the lines nor their rules are mapped
    // when the report reads them. Equal begin dates keep the table's order (E2 before E1).
    const std::string march = std::to_string(storedSeconds(local(2013, 3, 1)));
    const std::string april = std::to_string(storedSeconds(local(2013, 4, 1)));
    const std::string may = std::to_string(storedSeconds(local(2013, 5, 1)));
    const std::string category = "'" + food->primaryKey() + "'";
    execute("INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, endDate) "
            "VALUES ('R1', 2, 1, 3, " +
            may + "), ('R2', 1, 0, 1, 0)");
    // The rows are written out of begin order, and each one tests something. E0 and I0 start in
    // March and must move to the front; NEITHER has a direction flag that is neither 0 nor 1;
    // ENDED stops before the window; NO-RULE names a missing rule. Those last three must appear in
    // neither list.
    execute("INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, endDate, "
            "periodicityPrimaryKey, isIncome) VALUES "
            "('E2', " +
            category + ", 2, " + april +
            ", 0, 'R1', 0), "
            "('I1', " +
            category + ", 3, " + april +
            ", 0, 'R2', 1), "
            "('E1', " +
            category + ", 1, " + april + ", " + may +
            ", 'R2', 0), "
            "('E0', " +
            category + ", 4, " + march +
            ", 0, 'R1', 0), "
            "('NEITHER', " +
            category + ", 5, " + april +
            ", 0, 'R2', 2), "
            "('ENDED', " +
            category + ", 6, " + march + ", " + march +
            ", 'R2', 0), "
            "('NO-RULE', " +
            category + ", 7, " + april +
            ", 0, 'GONE', 1), "
            "('I0', " +
            category + ", 8, " + march + ", 0, 'R1', 1)");
    auto keys = [](const PlanItemLogic::PlanItems& lines) {
        std::vector<std::string> result;
        for (const auto& line : lines) {
            result.push_back(line->primaryKey());
        }
        return result;
    };
    const auto both = plans->getArraysForReport(local(2013, 4, 1), local(2013, 4, 30));
    EXPECT_EQ(keys(both.expense), (std::vector<std::string>{"E0", "E2", "E1"}));
    EXPECT_EQ(keys(both.income), (std::vector<std::string>{"I0", "I1"}));
    // The same records as each direction's own read.
    EXPECT_EQ(both.expense, plans->getArrayForReport(local(2013, 4, 1), local(2013, 4, 30), false));
    EXPECT_EQ(both.income, plans->getArrayForReport(local(2013, 4, 1), local(2013, 4, 30), true));
    ASSERT_EQ(both.expense.size(), 3u);
    // Index 1 is E2, which uses R1. Its fields show that the read filled the rule record too,
    // including the custom mark, the count of 3 and the end date.
    const auto& rule = both.expense[1]->periodicity();
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->primaryKey(), "R1");
    EXPECT_EQ(rule->periodicityType(), 2);
    EXPECT_TRUE(rule->isCustom());
    EXPECT_EQ(rule->count(), 3);
    EXPECT_EQ(rule->endDate(), local(2013, 5, 1));
    // E0 and E2 both name R1, and the pointers must be equal. With two copies a change to the rule
    // through one line would not be seen through the other.
    EXPECT_EQ(both.expense[0]->periodicity(), rule) << "one rule record per key";
    EXPECT_EQ(both.expense[2]->sum(), 1);
    EXPECT_EQ(both.expense[2]->endDate(), local(2013, 5, 1));
}

// Begin dates as older books may hold them (texts, or integers beside reals under a column
// without a type) sort in the report's read of both directions as each direction's own ordered
// read sorts them: by storage class, numbers by value, texts by bytes, equal ones as written.
TEST_F(PlanLinesTest, ReportLinesSortAsEachDirectionsOwnReadWhateverTheBeginDatesHold) {
    const std::int64_t april = storedSeconds(local(2013, 4, 1));
    const std::int64_t march = storedSeconds(local(2013, 3, 1));
    const std::string category = "'" + food->primaryKey() + "'";
    execute("INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, endDate) "
            "VALUES ('R', 2, 0, 1, 0)");
    // The SQL of each line's begin date, written in this order.
    const std::pair<const char*, std::string> rows[] = {
        {"E-april", std::to_string(april)},
        {"I-april-and-a-half", std::to_string(april) + ".5"},
        {"E-march", std::to_string(march)},
        {"I-april-real", std::to_string(april) + ".0"},
        {"E-2001", "999999999"},
        {"I-april", std::to_string(april)},
        {"E-march-text", "'" + std::to_string(march) + "'"},
        {"I-2001-text", "'999999999'"},
        {"E-null", "NULL"},
    };
    // The declared type decides what SQLite stores. DOUBLE turns numeric texts into reals, TEXT
    // turns numbers into texts, and no type keeps each value as written. As texts, 999999999 sorts
    // after a value starting with 1, because bytes are compared; untyped, the integer and the real
    // for April are equal and keep the order in which they were written.
    for (const char* type : {"DOUBLE", "TEXT", ""}) {
        SCOPED_TRACE(std::string("begin dates of type '") + type + "'");
        // SQLite cannot change the type of an existing column, so the table is dropped and built
        // again for each type.
        execute("DROP TABLE planItem");
        execute(std::string("CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                            "`parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL "
                            "DEFAULT 0.0, `beginDate` ") +
                type +
                " DEFAULT 0, `endDate` DOUBLE DEFAULT 0, `periodicityPrimaryKey` TEXT DEFAULT "
                "'', `isIncome` INTEGER DEFAULT 1, `currencyKey` TEXT DEFAULT '', "
                "`classTypePrimaryKey` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '')");
        for (const auto& [key, begin] : rows) {
            execute(std::string("INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, "
                                "beginDate, endDate, periodicityPrimaryKey, isIncome) VALUES ('") +
                    key + "', " + category + ", 1, " + begin + ", 0, 'R', " +
                    (key[0] == 'I' ? "1" : "0") + ")");
        }
        const auto both = plans->getArraysForReport(local(2013, 4, 1), local(2013, 4, 30));
        // Guards the two comparisons below, which would also hold if both reads returned nothing.
        EXPECT_GE(both.expense.size() + both.income.size(), 4u);
        EXPECT_EQ(both.expense,
                  plans->getArrayForReport(local(2013, 4, 1), local(2013, 4, 30), false));
        EXPECT_EQ(both.income,
                  plans->getArrayForReport(local(2013, 4, 1), local(2013, 4, 30), true));
    }
}

// The lines of a budget window are those the window's own statement reads, in its order, whatever
// the dates hold; a report asks for many windows, and each answer follows every write before it
// (through the logic, behind its back, rolled back, or by another connection).
TEST_F(PlanLinesTest, WindowLinesAreTheWindowStatementsLinesAndFollowEveryWrite) {
    const std::string march = std::to_string(storedSeconds(local(2013, 3, 1)));
    const std::string april = std::to_string(storedSeconds(local(2013, 4, 1)));
    const std::string category = "'" + food->primaryKey() + "'";
    execute("INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, endDate) "
            "VALUES ('R', 2, 0, 1, 0)");
    // Key, begin and end date as SQL, written in this order.
    const std::tuple<const char*, std::string, std::string> rows[] = {
        {"open-april", april, "0"},
        {"march-ten-days", march, march + " + 864000"},
        {"ends-mid-april-real", march, april + ".5 + 1209600"},
        {"end-text", march, "'never'"},
        {"end-null", march, "NULL"},
        {"begin-text", "'someday'", "0"},
        {"begin-null", "NULL", "0"},
        {"end-zero-real", april, "0.0"},
        {"april-again", april, "0"},
        {"begins-april-real", april + ".0", "0"},
    };
    // Both dates are inserted as SQL expressions, so SQLite works out sums such as March plus
    // 864000 seconds, which is ten days, and the quoted words stay texts.
    for (const auto& [key, begin, end] : rows) {
        execute(std::string("INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, "
                            "endDate, periodicityPrimaryKey, isIncome) VALUES ('") +
                key + "', " + category + ", 1, " + begin + ", " + end + ", 'R', 0)");
    }
    execute("INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, endDate, "
            "periodicityPrimaryKey, isIncome) VALUES ('no-rule', " +
            category + ", 1, " + april + ", 0, 'GONE', 0)");
    auto keys = [](const PlanItemLogic::PlanItems& lines) {
        std::vector<std::string> result;
        for (const auto& line : lines) {
            result.push_back(line->primaryKey());
        }
        return result;
    };
    // The windows lie before all dated lines, over a month, inside a line, across the middle of
    // April and around everything, so each row's begin and end is tested from both sides.
    const std::pair<platform::Date, platform::Date> windows[] = {
        {local(2013, 2, 1), local(2013, 2, 28)},  {local(2013, 3, 1), local(2013, 3, 31)},
        {local(2013, 3, 5), local(2013, 3, 11)},  {local(2013, 4, 1), local(2013, 4, 30)},
        {local(2013, 4, 20), local(2013, 5, 31)}, {local(2001, 1, 1), local(2030, 1, 1)},
    };
    // Runs the plain window statement for each window and expects the logic to give the same keys
    // in the same order. The expected lists come from the table at that moment, so the check can
    // be repeated after any write without working out its effect by hand.
    auto expectAsTheStatement = [&](const char* after) {
        SCOPED_TRACE(after);
        for (const auto& [begin, end] : windows) {
            const std::string first = std::to_string(storedSeconds(begin));
            const std::string last = std::to_string(storedSeconds(end));
            std::vector<std::string> expected;
            for (const auto& row : queryRows(
                     *store, "SELECT `planItem`.`primaryKey` FROM `planItem` JOIN "
                             "`periodicity` ON `periodicity`.`primaryKey` = "
                             "`planItem`.`periodicityPrimaryKey` WHERE "
                             "((`planItem`.`endDate`=0 AND `beginDate`<" +
                                 last + ") OR (`beginDate`<" + last + " AND `planItem`.`endDate`>" +
                                 first + ")) ORDER BY `beginDate` ASC")) {
                expected.push_back(row[0]);
            }
            EXPECT_EQ(keys(plans->linesOverlappingWindow(begin, end)), expected)
                << monthDay(begin) << ".." << monthDay(end);
        }
    };
    expectAsTheStatement("rows written behind the logic's back");
    // A fixed answer as well, so that the reference statement is itself checked. SQLite ranks a
    // text above every number, so the end 'never' passes as later than the window's first day,
    // while a NULL end satisfies no comparison and drops out. The three lines share their begin
    // date and keep the order of writing.
    EXPECT_EQ(keys(plans->linesOverlappingWindow(local(2013, 3, 5), local(2013, 3, 11))),
              (std::vector<std::string>{"march-ten-days", "ends-mid-april-real", "end-text"}));

    ASSERT_TRUE(save(food, {300, local(2013, 3, 15), local(2013, 3, 20), Periodicity::kWeekly}));
    expectAsTheStatement("a line saved through the logic");
    execute("UPDATE planItem SET beginDate = " + march + " WHERE primaryKey = 'open-april'");
    expectAsTheStatement("a begin date changed behind the logic's back");

    // Returning false makes the savepoint roll back. The check inside must already see the delete,
    // and the one after it must see the row again, so an answer kept from within the savepoint
    // would be wrong.
    EXPECT_FALSE(store->performInSavepoint([&] {
        execute("DELETE FROM planItem WHERE primaryKey = 'march-ten-days'");
        expectAsTheStatement("a delete not yet committed");
        return false;
    }));
    expectAsTheStatement("the delete rolled back");
    const auto afterUndo =
        keys(plans->linesOverlappingWindow(local(2013, 3, 5), local(2013, 3, 11)));
    // Names the row explicitly, since the comparison with the statement would also pass if the
    // delete had stayed in place.
    EXPECT_EQ(std::count(afterUndo.begin(), afterUndo.end(), "march-ten-days"), 1);

    // Change counters and update hooks in SQLite belong to one connection, so nothing on the
    // store's own connection counts this delete. It comes after the savepoint has ended, because
    // an open write there would lock the file against it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store->databasePath().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "DELETE FROM planItem WHERE primaryKey = 'end-text'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    expectAsTheStatement("a delete by another connection");
}

// Each category with lines counts once, in its own direction; a category of neither direction
// and a line without a category count nowhere. The category read that counts them as it reads the
// table through gives the same counts.
TEST_F(PlanLinesTest, DirectionCountsCountEachPlannedCategoryOnceInItsDirection) {
    auto salary = addCategory("Salary", Categories::kFlowIncome);
    auto rent = addCategory("Rent", Categories::kFlowExpense);
    auto neither = addCategory("Neither", Categories::kFlowExpense);
    // The direction is overwritten in the table, giving a row whose flow type is neither income
    // nor expense.
    execute("UPDATE category SET flowType = 0 WHERE primaryKey = '" + neither->primaryKey() + "'");
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Categories>> planned; // a line each, nullptr for none
        std::string change;
        int income, expense;
    };
    // The last two cases rely on SQLite's storage classes: a blob does not equal a text with the
    // same bytes, so the line finds no category, and the text 'one' equals neither direction's
    // number.
    const Case cases[] = {
        {"no lines", {}, "", 0, 0},
        {"two lines of one category", {food, food}, "", 0, 1},
        {"both directions", {food, salary, rent, salary}, "", 1, 2},
        {"no direction, no category", {neither, nullptr, salary}, "", 1, 0},
        {"a line's key held as a blob names no category",
         {salary, rent},
         "UPDATE planItem SET parentPrimaryKey = CAST(parentPrimaryKey AS BLOB) WHERE "
         "parentPrimaryKey = '" +
             rent->primaryKey() + "'",
         1,
         0},
        {"a direction held as a text counts in neither",
         {salary, rent},
         "UPDATE category SET flowType = 'one' WHERE primaryKey = '" + salary->primaryKey() + "'",
         0,
         1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Only the lines are cleared between cases. A change made to a category row stays, so the
        // case that spoils the salary category's direction has to come last.
        execute("DELETE FROM planItem");
        int month = 1;
        // Each line gets a month of its own, from the 1st to the 28th, so two lines of one
        // category do not overlap and both remain. The begin date is taken before month is
        // increased, which keeps both dates in the same month.
        for (const auto& category : row.planned) {
            const platform::Date begin = local(2013, month, 1);
            ASSERT_TRUE(save(category, {10, begin, local(2013, month++, 28)}));
        }
        if (!row.change.empty()) {
            execute(row.change);
        }
        const auto counts = plans->getStatisticDifferentPlanItemCounts();
        EXPECT_EQ(counts.income, row.income);
        EXPECT_EQ(counts.expense, row.expense);
        // A key not mapped, so that the table is read.
        const auto read = categories->readObjectsAndListRows({"NOT-MAPPED"}, true);
        ASSERT_TRUE(read.plannedCounts.has_value());
        EXPECT_EQ(read.plannedCounts->income, row.income);
        EXPECT_EQ(read.plannedCounts->expense, row.expense);
        // The counts are extra work done on request: without the second argument the result must
        // hold none.
        EXPECT_FALSE(categories->readObjectsAndListRows({"NOT-MAPPED"}).plannedCounts);
    }
}

TEST_F(PlanLinesTest, DeletingACategorysLinesTakesTheirRulesAndJournalsEachDelete) {
    ASSERT_TRUE(save(food, {100, local(2013, 1, 1), local(2013, 3, 31)}));
    ASSERT_TRUE(save(food, {120, local(2013, 4, 1), std::nullopt}));
    // Removes the line starting on 1 April and leaves the one that ended on 31 March, so the date
    // passed in belongs to the deleted part.
    ASSERT_TRUE(categories->deleteAllPlanItemsFrom(local(2013, 4, 1), *food));
    EXPECT_EQ(lines(food->primaryKey()), (std::vector<std::string>{"100 01-01..03-31"}));
    ASSERT_TRUE(categories->deleteAllPlanItems(*food));
    EXPECT_EQ(scalar("SELECT count(*) FROM planItem"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM periodicity"), "0");
    // One journal row for each deleted line, across both calls, so that other devices can be told
    // of each delete.
    EXPECT_EQ(scalar("SELECT count(*) FROM sync WHERE tableName = 'planItem' AND action = 3"), "2");
}

TEST_F(PlanLinesTest, StatisticsCountLinesAndCategories) {
    auto salary = addCategory("Salary", Categories::kFlowIncome);
    ASSERT_TRUE(save(food, {100, local(2013, 1, 1), local(2013, 3, 31)}));
    // Moves the clock on so that the second food line gets a later journal time than the first.
    // With equal times the latest record asked for at the end would not be determined.
    advance(60);
    ASSERT_TRUE(save(food, {120, local(2013, 4, 1), std::nullopt}));
    ASSERT_TRUE(save(salary, {900, local(2013, 1, 1), std::nullopt}));
    ASSERT_TRUE(save(nullptr, {5, local(2013, 1, 1), std::nullopt}));
    EXPECT_EQ(plans->getStatisticPlanItemCount(), 4);
    // Three different parents: food, salary and the empty key of the line without a category. The
    // counts by direction below leave that last one out, so they add up to two.
    EXPECT_EQ(plans->getStatisticDifferentPlanItemCount(), 3);
    EXPECT_EQ(plans->getStatisticDifferentPlanItemCount(true), 1);
    EXPECT_EQ(plans->getStatisticDifferentPlanItemCount(false), 1);
    // Both directions at once; a line whose category key names no row counts in neither.
    auto fuel = addCategory("Fuel", Categories::kFlowExpense);
    ASSERT_TRUE(save(fuel, {30, local(2013, 1, 1), std::nullopt}));
    execute("UPDATE planItem SET parentPrimaryKey = 'NO-SUCH-CATEGORY' WHERE sum = 5");
    const auto counts = plans->getStatisticDifferentPlanItemCounts();
    EXPECT_EQ(counts.income, plans->getStatisticDifferentPlanItemCount(true));
    EXPECT_EQ(counts.expense, plans->getStatisticDifferentPlanItemCount(false));
    EXPECT_EQ(counts.income, 1);
    EXPECT_EQ(counts.expense, 2);
    auto latest = plans->getLastSyncItem(food->primaryKey());
    ASSERT_TRUE(latest);
    // The newest journal record of food must be for the 120 line, which is also the last one in
    // the planner's list because it begins latest.
    EXPECT_EQ(latest->itemId,
              plans->getArrayForPlanner(local(2013, 1, 1), local(2013, 1, 1), food->primaryKey())
                  .back()
                  ->primaryKey());
}

class PickerDatesTest : public ::testing::Test {
protected:
    // The dates are worked out with the current calendar, so zone and locale are fixed here. In
    // the German locale the week starts on Monday, which makes Sunday the week end expected
    // further down.
    ZoneAndLocale place{"Europe/Berlin", "de_DE"};
    // A rule is marked custom only for a count above 1, so a count of 0 or 1 gives a plain rule
    // unless the caller sets the mark.
    static Periodicity ruleOf(std::int32_t type, int count) {
        Periodicity rule;
        rule.setPeriodicityType(type);
        rule.setCount(count);
        rule.setIsCustom(count > 1);
        return rule;
    }
    static std::vector<std::string> texts(const std::vector<platform::Date>& dates) {
        std::vector<std::string> result;
        for (platform::Date date : dates) {
            auto c = platform::Calendar::currentCalendar().components(
                platform::CalendarUnit::year | platform::CalendarUnit::month |
                    platform::CalendarUnit::day,
                date);
            result.push_back(std::to_string(*c.year) + "-" + monthDay(date));
        }
        return result;
    }
};

TEST_F(PickerDatesTest, BeginAndEndDatesFollowTheRulesUnitAndCount) {
    auto monthly = ruleOf(Periodicity::kMonthly, 1);
    // Eleven dates: the start of the month holding 15 March, five months before it and five after
    // it. The time of day is dropped.
    auto begins = PlanItemLogic::loadBeginDatesArrayFrom(local(2013, 3, 15, 12), monthly);
    EXPECT_EQ(texts(begins),
              (std::vector<std::string>{"2012-10-01", "2012-11-01", "2012-12-01", "2013-01-01",
                                        "2013-02-01", "2013-03-01", "2013-04-01", "2013-05-01",
                                        "2013-06-01", "2013-07-01", "2013-08-01"}));
    // With false ten earlier dates go in front, from October 2012 back to December 2011, giving
    // 21. With true ten later ones are added at the end, from August 2013 on to June 2014.
    auto more = PlanItemLogic::addIntoBeginDatesArray(begins, false, monthly);
    EXPECT_EQ(more.size(), 21u);
    EXPECT_EQ(texts(more).front(), "2011-12-01");
    EXPECT_EQ(texts(PlanItemLogic::addIntoBeginDatesArray(begins, true, monthly)).back(),
              "2014-06-01");

    auto quarterly = ruleOf(Periodicity::kMonthly, 3);
    // The three months are counted from the month of the given date, not by calendar quarters:
    // March, April and May end on 31 May. The tenth end lies nine steps of three months later, on
    // 31 August 2015.
    auto ends = PlanItemLogic::loadEndDatesArrayFrom(local(2013, 3, 15), quarterly);
    ASSERT_EQ(ends.size(), 10u);
    EXPECT_EQ(texts({ends[0], ends[1], ends[9]}),
              (std::vector<std::string>{"2013-05-31", "2013-08-31", "2015-08-31"}));
    auto moreEnds = PlanItemLogic::addIntoEndDatesArray(ends, quarterly);
    ASSERT_EQ(moreEnds.size(), 20u);
    // Continues from the last end in the list. Each end is the last day of its own month, so the
    // step from 30 November gives 29 February in the leap year 2016.
    EXPECT_EQ(texts({moreEnds[10], moreEnds[11]}),
              (std::vector<std::string>{"2015-11-30", "2016-02-29"}));

    auto brokenCount = ruleOf(Periodicity::kWeekly, 0);
    // ruleOf leaves a count of 0 without the custom mark, so it is set here to make the rule claim
    // a count of its own. Taken literally, 0 would repeat the same week end; the two dates must be
    // seven days apart.
    brokenCount.setIsCustom(true);
    auto weekEnds = PlanItemLogic::loadEndDatesArrayFrom(local(2013, 3, 13), brokenCount);
    EXPECT_EQ(texts({weekEnds[0], weekEnds[1]}),
              (std::vector<std::string>{"2013-03-17", "2013-03-24"}))
        << "a count below 1 counts as 1";
}

} // namespace
} // namespace ledrix::testing
