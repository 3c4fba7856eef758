// Budget plan lines: their periods, whole-period check, prorated sums and copies.
#include "logic/zone_and_locale.h"

#include "logic/plans/plan_item_periods.h"
#include "store/currency.h"
#include "store/periodicity.h"
#include "store/plan_item.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// Builds a line with its own repeat rule. The rule is marked custom only for a count above 1, so a
// test that needs a count of 2 without the mark has to change it afterwards.
std::shared_ptr<PlanItem> line(std::int32_t type, platform::Date begin,
                               std::optional<platform::Date> end, double sum = 300, int count = 1) {
    auto item = std::make_shared<PlanItem>();
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(type);
    rule->setCount(count);
    rule->setIsCustom(count > 1);
    item->setPeriodicity(rule);
    item->setBeginDate(begin);
    item->setEndDate(end);
    item->setSum(sum);
    return item;
}

// Zone and locale are fixed before the test body runs, so that day boundaries and formatted
// amounts do not depend on the machine.
class PlanItemTest : public ::testing::Test {
protected:
    ZoneAndLocale place{"Europe/Berlin", "en_US"};
};

// Both ends of a range count: 11 to 20 January is 10 of 31 days, so 300 gives 300 * 10 / 31, about
// 96.77. January and February together are two whole periods, 600. A range before the start, a
// range after the end and a line without repetition all give 0.
TEST_F(PlanItemTest, SumsAreProratedByDaysAndStopAtTheEndDate) {
    auto monthly = line(Periodicity::kMonthly, local(2013, 1, 1), std::nullopt);
    PlanItemPeriods periods(*monthly);
    EXPECT_DOUBLE_EQ(periods.sumForPeriodFrom(local(2013, 1, 11), local(2013, 1, 20)),
                     300.0 * 10 / 31);
    EXPECT_DOUBLE_EQ(periods.sumForPeriodFrom(local(2013, 1, 1), local(2013, 2, 28)), 600);
    EXPECT_DOUBLE_EQ(periods.sumForPeriodFrom(local(2012, 12, 1), local(2012, 12, 31)), 0);

    auto ended = line(Periodicity::kMonthly, local(2013, 1, 1), local(2013, 1, 31));
    EXPECT_DOUBLE_EQ(
        PlanItemPeriods(*ended).sumForPeriodFrom(local(2013, 2, 1), local(2013, 2, 28)), 0);
    auto none = line(Periodicity::kNone, local(2013, 1, 1), std::nullopt);
    EXPECT_DOUBLE_EQ(
        PlanItemPeriods(*none).sumForPeriodFrom(local(2013, 1, 1), local(2013, 12, 31)), 0);

    auto euro = std::make_shared<Currency>();
    euro->setKey("EUR");
    euro->setRate(0.5);
    // The currency is set after periods was built, and the sums still follow it, because periods
    // works on the line itself and not on a copy. The line must therefore outlive it. Amounts are
    // divided by the rate: 300 / 0.5 = 600.
    monthly->setCurrency(euro);
    EXPECT_DOUBLE_EQ(periods.defaultCurrencySumForPeriodFrom(local(2013, 1, 1), local(2013, 1, 31)),
                     600);
    EXPECT_DOUBLE_EQ(monthly->defaultCurrencySum(), 600);
}

// Lines summed together over one range share the walks of their rules; each line's sum must be
// the one it has alone, whatever the rule, start, end and zone (daylight-saving changes, leap
// days, a 30-minute shift).
TEST_F(PlanItemTest, LinesSummedTogetherPlanWhatEachPlansAlone) {
    struct Rule {
        std::int32_t type;
        int count;
        bool custom;
    };
    // Two weeks appear both with and without the custom mark, so a walk shared by type and count
    // alone, ignoring the mark, would be caught.
    const Rule rules[] = {{Periodicity::kDaily, 1, false},  {Periodicity::kDaily, 3, true},
                          {Periodicity::kWeekly, 1, false}, {Periodicity::kWeekly, 2, true},
                          {Periodicity::kWeekly, 2, false}, {Periodicity::kMonthly, 1, false},
                          {Periodicity::kMonthly, 3, true}, {Periodicity::kMonthly, 2, false},
                          {Periodicity::kYearly, 1, false}, {Periodicity::kNone, 1, false}};
    int nonZero = 0;
    for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe", "UTC"}) {
        // Has to come before the dates below, since what local() returns depends on the zone in
        // force.
        ZoneAndLocale there{zone, "en_US"};
        // Starts and ends of lines; ranges of whole months, parts of months across the clock
        // changes of March, October and November, the leap February and a year.
        const platform::Date starts[] = {local(2011, 1, 31), local(2012, 2, 29),
                                         local(2011, 10, 30), local(2012, 3, 25),
                                         local(2012, 3, 1, 12)};
        const std::optional<platform::Date> ends[] = {std::nullopt, local(2012, 3, 31),
                                                      local(2012, 2, 10), local(2012, 11, 4)};
        const std::pair<platform::Date, platform::Date> ranges[] = {
            {local(2012, 2, 1), local(2012, 2, 29)},   {local(2012, 3, 20), local(2012, 4, 3)},
            {local(2012, 10, 1), local(2012, 10, 31)}, {local(2012, 10, 27), local(2012, 11, 8)},
            {local(2012, 1, 1), local(2012, 12, 31)},  {local(2011, 2, 28), local(2011, 3, 1)}};
        for (const auto& [from, to] : ranges) {
            // One object serves all 10 * 5 * 4 = 200 lines of a range; a new one per line would
            // never reach the sharing under test.
            PlanSumsOverRange together(from, to);
            double sum = 100;
            for (const Rule& rule : rules) {
                for (platform::Date start : starts) {
                    // Some of these ends lie before the start, for example 10 February with a
                    // start on 29 February 2012; the two calculations must agree there too.
                    for (const auto& end : ends) {
                        // The amount grows with each line, from 107.25 up to 1550 for each range,
                        // so a sum handed to the wrong line does not go unnoticed.
                        auto item = line(rule.type, start, end, sum += 7.25, rule.count);
                        item->periodicity()->setIsCustom(rule.custom);
                        const double alone = PlanItemPeriods(*item).sumForPeriodFrom(from, to);
                        // Compared exactly, not within rounding distance: sharing the walk must
                        // not change the result even in the last digit.
                        EXPECT_EQ(together.sumOf(*item), alone)
                            << zone << " rule " << rule.type << "x" << rule.count
                            << (rule.custom ? " custom" : "") << " from "
                            << start.timeIntervalSince1970();
                        // Counts the comparisons that had something to compare. Of the 4 * 6 * 200
                        // = 4800, more than 500 must be non-zero, otherwise the test could pass on
                        // zeros alone.
                        nonZero += alone != 0;
                    }
                }
            }
        }
    }
    EXPECT_GT(nonZero, 500);
}

// An end date is valid only if it closes a whole period. 4 to 17 March is 14 days, two full weeks;
// ending on the 16th leaves 13 days and fails. A line without an end is valid from any start day,
// while a line that does not repeat may not have an end.
TEST_F(PlanItemTest, WholePeriodsDecideValidity) {
    struct Case {
        const char* name;
        std::int32_t type;
        platform::Date begin;
        std::optional<platform::Date> end;
        bool valid;
    };
    const Case cases[] = {
        {"weekly, Monday to the Sunday 13 days later", Periodicity::kWeekly, local(2013, 3, 4),
         local(2013, 3, 17), true},
        {"weekly, ending the Saturday before", Periodicity::kWeekly, local(2013, 3, 4),
         local(2013, 3, 16), false},
        {"monthly, January to March", Periodicity::kMonthly, local(2013, 1, 1), local(2013, 3, 31),
         true},
        {"no repeat with an end", Periodicity::kNone, local(2013, 1, 1), local(2013, 3, 31), false},
        {"no end", Periodicity::kMonthly, local(2013, 1, 15), std::nullopt, true},
    };
    for (const Case& row : cases) {
        // The line is a temporary that lives until the end of this expression, long enough for the
        // check; keep the line in a variable if the periods object is to be stored.
        EXPECT_EQ(PlanItemPeriods(*line(row.type, row.begin, row.end)).validPeriod(), row.valid)
            << row.name;
    }
}

// For a date inside a period the nearest begin lies ahead and the nearest end lies behind: 10
// March gives 1 April and 28 February. A date that is itself a begin is returned unchanged. The
// period functions instead give the bounds of the period around the date.
TEST_F(PlanItemTest, NearestPeriodBoundaries) {
    auto monthly = line(Periodicity::kMonthly, local(2013, 1, 1), std::nullopt);
    PlanItemPeriods periods(*monthly);
    EXPECT_EQ(periods.nearestBeginDate(local(2013, 3, 10)), local(2013, 4, 1));
    EXPECT_EQ(periods.nearestEndDate(local(2013, 3, 10)), local(2013, 2, 28));
    EXPECT_EQ(periods.getBeginPeriodDateFor(local(2013, 3, 10)), local(2013, 3, 1));
    EXPECT_EQ(periods.getEndPeriondDateFor(local(2013, 1, 1)), local(2013, 1, 31));
    EXPECT_EQ(periods.nearestBeginDate(local(2013, 3, 1)), local(2013, 3, 1));

    auto twoWeeks = line(Periodicity::kWeekly, local(2013, 3, 4), std::nullopt, 100, 2);
    // Periods of two weeks from 4 March begin on the 4th and the 18th, so the 12th moves on to the
    // 18th.
    EXPECT_EQ(PlanItemPeriods(*twoWeeks).nearestBeginDate(local(2013, 3, 12)), local(2013, 3, 18));
}

// The copy gets its own rule object with a new key, so that editing one line cannot change the
// other.
TEST_F(PlanItemTest, CopyHasNewKeysAndTheSameRule) {
    auto original = line(Periodicity::kWeekly, local(2013, 3, 4), local(2013, 6, 30), 50, 2);
    original->setParentPrimaryKey("CATEGORY");
    // A new line is income by default, as the last check shows, so only false proves that the flag
    // was copied.
    original->setIsIncome(false);
    original->periodicity()->setEndDate(local(2014, 1, 1));
    auto copied = original->copyPlanItem();
    EXPECT_NE(copied->primaryKey(), original->primaryKey());
    EXPECT_NE(copied->periodicity()->primaryKey(), original->periodicity()->primaryKey());
    EXPECT_EQ(copied->periodicity()->periodicityType(), Periodicity::kWeekly);
    EXPECT_EQ(copied->periodicity()->count(), 2);
    EXPECT_TRUE(copied->periodicity()->isCustom());
    // The rule's own end date is left behind on purpose in this expectation, while the end date of
    // the line is carried over.
    EXPECT_FALSE(copied->periodicity()->endDate().has_value());
    EXPECT_EQ(copied->parentPrimaryKey(), "CATEGORY");
    EXPECT_EQ(copied->sum(), 50);
    EXPECT_FALSE(copied->isIncome());
    EXPECT_EQ(copied->endDate(), original->endDate());
    EXPECT_TRUE(PlanItem().isIncome());
}

} // namespace
} // namespace ledrix

#include "logic/accounts/balance_titles.h"
#include "logic/reference/category_logic.h"
#include "store/balance.h"
#include "store/base_budget_object.h"
#include "store/categories.h"

namespace ledrix {
namespace {

// With a limit of 1000 and a sum of 250, kinds 0 and 3 show 1000 - 250 = 750 and kind 1 shows 250.
// Only the digits are searched for, which leaves the currency format open; the last check asks for
// the name at the very start.
TEST_F(PlanItemTest, CreditCardTitleShowsTheCreditLeftInTheListsOfKindZeroAndThree) {
    auto card = std::make_shared<Balance>(std::string("CARD"));
    card->setName("Visa");
    card->setBalanceType(Balance::kCreditCard);
    card->setLimit(1000);
    card->setSum(250);
    EXPECT_NE(balanceTitleWithSelectType(*card, 0).find("750"), std::string::npos);
    EXPECT_NE(balanceTitleWithSelectType(*card, 3).find("750"), std::string::npos);
    EXPECT_NE(balanceTitleWithSelectType(*card, 1).find("250"), std::string::npos);
    EXPECT_EQ(balanceTitleWithSelectType(*card, 2).rfind("Visa: ", 0), 0u);
}

TEST_F(PlanItemTest, CategoryPlanAddsItsLinesOfThePeriod) {
    auto food = std::make_shared<Categories>();
    platform::Date begin = local(2013, 1, 1), end = local(2013, 1, 31);
    // The category keeps the object returned here, so the plan lines attached to it are found by
    // the sums below. The variable hides the helper function of the same name, hence the qualified
    // calls.
    auto line = food->budgetInfoFrom(begin, end);
    line->planItems = {::ledrix::line(Periodicity::kMonthly, local(2013, 1, 1), std::nullopt, 300),
                       ::ledrix::line(Periodicity::kWeekly, local(2013, 1, 1), std::nullopt, 70)};
    // The budget belongs to exactly 1 to 31 January; asking for half of it gives 0, not a share.
    EXPECT_DOUBLE_EQ(
        CategoryLogic::planSumForPeriodFrom(*food, local(2013, 1, 1), local(2013, 1, 14)), 0);
    // The weekly line adds 70 / 7 = 10 a day for 31 days, so the total is 300 + 310 = 610.
    EXPECT_DOUBLE_EQ(CategoryLogic::planSumForPeriodFrom(*food, begin, end), 300 + 70 * 31 / 7.0);
}

TEST_F(PlanItemTest, OldBudgetRowSpeaksForItsCategory) {
    BaseBudgetObject row;
    EXPECT_EQ(row.budgetDescription(), "");
    // Without a category the text has nowhere to go, and the call must simply return.
    row.setBudgetDescription("ignored");
    row.category = std::make_shared<Categories>();
    row.category->setName("Food");
    row.setBudgetDescription("weekly");
    EXPECT_EQ(row.category->description(), "weekly");
    EXPECT_EQ(row.categoryName(), "Food (weekly)");
    EXPECT_TRUE(row.getPlanItemsForPeriodFrom(local(2013, 1, 1), local(2013, 1, 31)).empty());
}

} // namespace
} // namespace ledrix
