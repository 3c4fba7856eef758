/*
 * Checks how a repeat rule, built from a type, a count and an optional end date, finds its
 * occurrences. The central rule is that the k-th occurrence is one clamped addition measured from
 * the start, not a step from the occurrence before it, so a short month does not shift the later
 * ones. A table checks nearestDate and nearestDateAfterDate against worked dates, and a later
 * sweep over 800 days compares them with the list that nextDate produces. The remaining tests
 * cover the older stepping, rules without a unit, extreme counts and clock changes.
 */
#include "logic/rules/periodicity_dates.h"

#include "logic/zone_and_locale.h"

#include "platform/foundation/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ledrix {
namespace {

// Kept as fields because the table is filled before a fixture has set a zone. A Date built that
// early would be tied to whatever zone was then in force.
struct WallTime {
    int year, month, day, hour = 0, minute = 0, second = 0;
    Date date() const { return local(year, month, day, hour, minute, second); }
};

// The limit is inclusive: an occurrence exactly on it is both the latest and the first on or
// after. If the start lies past the limit, the start itself is the answer to both questions, with
// 0 periods.
struct NearestCase {
    const char* name;
    int type;
    int count;
    // Takes the limit's place when it is earlier. With an end on 20 March and a limit on 15 June,
    // the latest is 10 March.
    std::optional<WallTime> endDate;
    WallTime start;
    WallTime limit;
    WallTime latest;
    // Counts repeats of the rule, not units: every 3 months from 10 January to 10 July is 2,
    // although six months have passed.
    int periods;
    // May lie past the rule's own end date. In the row that ends on 20 March it is 10 April, the
    // first occurrence after that end.
    WallTime firstOnOrAfterLimit;
};

void PrintTo(const NearestCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr int daily = PeriodicityDates::kDaily;
constexpr int weekly = PeriodicityDates::kWeekly;
constexpr int monthly = PeriodicityDates::kMonthly;
constexpr int yearly = PeriodicityDates::kYearly;

// clang-format off
const NearestCase kNearest[] = {
    // Occurrences are counted from the start: 28 Feb, 31 Mar, 30 Apr, 31 May.
    {"monthly_from_31_january", monthly, 1, {}, {2013, 1, 31}, {2013, 5, 15}, {2013, 4, 30}, 3, {2013, 5, 31}},
    {"monthly_limit_on_clamped_day", monthly, 1, {}, {2013, 1, 31}, {2013, 2, 28}, {2013, 2, 28}, 1, {2013, 2, 28}},
    {"every_3_months", monthly, 3, {}, {2013, 1, 10}, {2013, 10, 9}, {2013, 7, 10}, 2, {2013, 10, 10}},
    {"yearly_counts_years", yearly, 1, {}, {2010, 3, 1}, {2013, 6, 15}, {2013, 3, 1}, 3, {2014, 3, 1}},
    {"yearly_from_leap_day", yearly, 1, {}, {2012, 2, 29}, {2013, 3, 1}, {2013, 2, 28}, 1, {2014, 2, 28}},
    {"weekly_keeps_time", weekly, 1, {}, {2013, 1, 7, 9, 30}, {2013, 1, 27, 9, 30}, {2013, 1, 21, 9, 30}, 2, {2013, 1, 28, 9, 30}},
    {"every_2_weeks", weekly, 2, {}, {2013, 1, 7}, {2013, 2, 3}, {2013, 1, 21}, 1, {2013, 2, 4}},
    {"daily_every_3_days", daily, 3, {}, {2013, 5, 1, 8}, {2013, 5, 11, 7}, {2013, 5, 10, 8}, 3, {2013, 5, 13, 8}},
    {"limit_on_occurrence", monthly, 1, {}, {2013, 1, 15, 12}, {2013, 4, 15, 12}, {2013, 4, 15, 12}, 3, {2013, 4, 15, 12}},
    {"limit_just_before_occurrence_time", monthly, 1, {}, {2013, 1, 15, 12}, {2013, 4, 15, 11, 59, 59}, {2013, 3, 15, 12}, 2, {2013, 4, 15, 12}},
    {"start_after_limit", monthly, 1, {}, {2013, 6, 1}, {2013, 5, 15}, {2013, 6, 1}, 0, {2013, 6, 1}},
    {"end_date_before_limit", monthly, 1, WallTime{2013, 3, 20}, {2013, 1, 10}, {2013, 6, 15}, {2013, 3, 10}, 2, {2013, 4, 10}},
    {"end_date_after_limit", monthly, 1, WallTime{2014, 1, 1}, {2013, 1, 10}, {2013, 6, 15}, {2013, 6, 10}, 5, {2013, 7, 10}},
    // Counts of 0 or less repeat every unit instead of dividing by zero.
    {"count_zero_is_one", monthly, 0, {}, {2013, 1, 10}, {2013, 3, 15}, {2013, 3, 10}, 2, {2013, 4, 10}},
    {"negative_count_is_one", weekly, -4, {}, {2013, 1, 7}, {2013, 1, 20}, {2013, 1, 14}, 1, {2013, 1, 21}},
};
// clang-format on

class RepeatRuleOccurrences : public ::testing::TestWithParam<std::tuple<Place, NearestCase>> {
protected:
    // Puts the place's zone and locale in force before the body converts the row's fields.
    RepeatRuleOccurrences()
        : place_(std::get<0>(GetParam()).zone, std::get<0>(GetParam()).locale) {}
    ZoneAndLocale place_;
};

// Take the monthly row from 31 January with its limit on 15 May. Three months from the start give
// 30 April and four give 31 May, past the limit, so the answers are 30 April, 3 periods and 31
// May. Chained steps would have stuck at the 28th after February.
TEST_P(RepeatRuleOccurrences, LatestUpToALimitAndFirstOnOrAfterIt) {
    const NearestCase& c = std::get<1>(GetParam());
    // The explicit std::optional gives both branches of the conditional a common type, which a
    // bare Date and nullopt do not have.
    const PeriodicityDates rule(c.type, c.count,
                                c.endDate ? std::optional(c.endDate->date()) : std::nullopt);
    // No row expects -1, so a look-up that failed to write the number would show up in the check
    // below.
    int periods = -1;
    EXPECT_EQ(rule.nearestDate(c.start.date(), c.limit.date(), periods), c.latest.date());
    EXPECT_EQ(periods, c.periods);
    EXPECT_EQ(rule.nearestDate(c.start.date(), c.limit.date()), c.latest.date());
    EXPECT_EQ(rule.nearestDateAfterDate(c.start.date(), c.limit.date()),
              c.firstOnOrAfterLimit.date());
}

INSTANTIATE_TEST_SUITE_P(Rules, RepeatRuleOccurrences,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kNearest)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class RepeatRules : public InEachPlace {};
INSTANTIATE_TEST_SUITE_P(Places, RepeatRules, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// The number of units is k times the count, added at once. Every 2 months, k = 2 adds four months
// to 31 January and gives 31 May. Every 2 years from 29 February 2012, the first occurrence is
// clamped to 28 February 2014 but the second is 29 February 2016 again.
TEST_P(RepeatRules, KthOccurrenceIsOneClampedAdditionFromTheStart) {
    const Date start = local(2013, 1, 31, 10);
    const PeriodicityDates monthly1(monthly, 1, std::nullopt);
    EXPECT_EQ(monthly1.nextDate(start, 1), local(2013, 2, 28, 10));
    EXPECT_EQ(monthly1.nextDate(start, 2), local(2013, 3, 31, 10));
    EXPECT_EQ(monthly1.nextDate(start, 3), local(2013, 4, 30, 10));
    const PeriodicityDates every2Months(monthly, 2, std::nullopt);
    EXPECT_EQ(every2Months.nextDate(start, 1), local(2013, 3, 31, 10));
    EXPECT_EQ(every2Months.nextDate(start, 2), local(2013, 5, 31, 10));
    const PeriodicityDates every2Years(yearly, 2, std::nullopt);
    EXPECT_EQ(every2Years.nextDate(local(2012, 2, 29), 1), local(2014, 2, 28));
    EXPECT_EQ(every2Years.nextDate(local(2012, 2, 29), 2), local(2016, 2, 29));
    const PeriodicityDates every3Weeks(weekly, 3, std::nullopt);
    EXPECT_EQ(every3Weeks.nextDate(local(2013, 1, 7, 6), 2), local(2013, 2, 18, 6));
}

// The limit of 15 August alone would allow a third repeat on 31 July. The record's end date of 1
// June cuts it back to two, which shows that the end date is read from the record along with the
// type and count.
TEST_P(RepeatRules, AnswersForTheRecordsFields) {
    Periodicity record;
    record.setPeriodicityType(Periodicity::kMonthly);
    record.setIsCustom(true);
    record.setCount(2);
    record.setEndDate(local(2013, 6, 1));
    const PeriodicityDates rule(record);
    int periods = 0;
    EXPECT_EQ(rule.nearestDate(local(2013, 1, 31), local(2013, 8, 15), periods),
              local(2013, 5, 31));
    EXPECT_EQ(periods, 2);
    // A type without a unit makes the rule return its start whatever k is. A new rule is built
    // from the changed record for this check.
    record.setPeriodicityType(Periodicity::kRetired);
    EXPECT_EQ(PeriodicityDates(record).nextDate(local(2013, 1, 31), 4), local(2013, 1, 31));
}

// Here k units are added in one clamped step, and that step is repeated count times. With count 2
// and k = 1, 31 January goes to 28 February and then 28 March, where nextDate gives 31 March. With
// k = 2 the steps land on 31 March and 31 May, so nothing is lost.
TEST_P(RepeatRules, OlderBooksSteppedEachUnitOnItsOwn) {
    const Date start = local(2013, 1, 31, 10);
    const PeriodicityDates every2Months(monthly, 2, std::nullopt);
    EXPECT_EQ(every2Months.steppedNextDate(start, 1), local(2013, 3, 28, 10));
    EXPECT_EQ(every2Months.steppedNextDate(start, 2), local(2013, 5, 31, 10));
    const PeriodicityDates monthly1(monthly, 1, std::nullopt);
    // With a count of 1 there is a single step, so both methods agree. They differ only when a
    // step in between gets clamped.
    EXPECT_EQ(monthly1.steppedNextDate(start, 3), monthly1.nextDate(start, 3));
    const PeriodicityDates every3Days(daily, 3, std::nullopt);
    EXPECT_EQ(every3Days.steppedNextDate(start, 2), local(2013, 2, 6, 10));
    EXPECT_EQ(PeriodicityDates(PeriodicityDates::kNone, 2, std::nullopt).steppedNextDate(start, 2),
              start);
}

TEST_P(RepeatRules, UnitStepsRepeatedCountTimes) {
    const PeriodicityDates every2Months(monthly, 2, std::nullopt);
    // Not clamped, one month at a time: 31 January, 3 March, 3 April.
    EXPECT_EQ(every2Months.nextDate(local(2013, 1, 31, 10)), local(2013, 4, 3, 10));
    EXPECT_EQ(every2Months.nextPeriodDate(local(2013, 1, 31, 10)), local(2013, 4, 3));
    // Without a number, prevDate also drops the time of day, as nextPeriodDate does. The overload
    // with a number, checked next, keeps it.
    EXPECT_EQ(every2Months.prevDate(local(2013, 5, 15, 10)), local(2013, 3, 15));
    // Back one month twice, each clamped: 31 March, 28 February, 28 January.
    EXPECT_EQ(every2Months.prevDate(local(2013, 3, 31, 10), 1), local(2013, 1, 28, 10));
    const PeriodicityDates every10Days(daily, 10, std::nullopt);
    // Ten separate day steps cross the end of May and keep 13:00.
    EXPECT_EQ(every10Days.nextDate(local(2013, 5, 25, 13)), local(2013, 6, 4, 13));
    EXPECT_EQ(every10Days.prevDate(local(2013, 5, 25, 13)), local(2013, 5, 15));
}

// Covers the two named types without a unit and numbers outside the known range. Each maps to
// kNoCalendarUnit, and each method then returns the start exactly.
TEST_P(RepeatRules, RulesWithoutAUnitNeverMove) {
    const Date start = local(2013, 3, 10, 9);
    const Date limit = local(2014, 3, 10);
    for (int type : {PeriodicityDates::kNone, PeriodicityDates::kRetired, 6, -1, 1000}) {
        const PeriodicityDates rule(type, 1, std::nullopt);
        EXPECT_EQ(Periodicity::convertPeriodicityType(type), kNoCalendarUnit);
        // A value no look-up here would produce, so that leaving it untouched can be told from
        // writing 0.
        int periods = 7;
        EXPECT_EQ(rule.nearestDate(start, limit, periods), start) << type;
        EXPECT_EQ(periods, 7) << "the number is left as the caller set it";
        // The start lies a year before the limit and is still returned. A caller must not assume
        // that the result reaches the limit, or a loop waiting for that would not end.
        EXPECT_EQ(rule.nearestDateAfterDate(start, limit), start);
        EXPECT_EQ(rule.nextDate(start, 5), start);
        EXPECT_EQ(rule.nextDate(start), start);
        EXPECT_EQ(rule.nextPeriodDate(start), start);
        EXPECT_EQ(rule.prevDate(start), start);
        EXPECT_EQ(rule.prevDate(start, 2), start);
    }
}

// Guards against work that grows with the count. One repeat of 2147483647 units, even of days,
// ends far beyond 2100, so the start remains the latest occurrence. The calls without a check only
// have to return: their dates have no useful meaning, but one step per unit would mean some two
// billion steps.
TEST_P(RepeatRules, HugeCountsEndQuickly) {
    const Date start = local(2013, 3, 10, 9);
    for (int type : {daily, weekly, monthly, yearly}) {
        const PeriodicityDates rule(type, 2147483647, std::nullopt);
        int periods = -1;
        EXPECT_EQ(rule.nearestDate(start, local(2100, 1, 1), periods), start);
        EXPECT_EQ(periods, 0);
        rule.nextDate(start);
        rule.nextPeriodDate(start);
        rule.prevDate(start);
        rule.prevDate(start, 3);
        // The product of k and the count is far beyond 32 bits here, so it cannot be formed in an
        // int.
        rule.nextDate(start, 2147483647);
        rule.nearestDateAfterDate(start, local(2100, 1, 1));
    }
}

// The overloads without a limit take it from the clock. At noon on 15 May the third repeat, 30
// April, has passed and 31 May is still to come.
TEST_P(RepeatRules, PresentMomentIsTheDefaultLimit) {
    platform::Clock::useVirtualClock(local(2013, 5, 15, 12));
    const PeriodicityDates monthly1(monthly, 1, std::nullopt);
    int periods = 0;
    EXPECT_EQ(monthly1.nearestDate(local(2013, 1, 31), periods), local(2013, 4, 30));
    EXPECT_EQ(periods, 3);
    EXPECT_EQ(monthly1.nearestDate(local(2013, 1, 31)), local(2013, 4, 30));
}

// Every look-up must agree with the list of occurrences counted from the start, for every limit:
// the latest one up to the limit is an occurrence, the next one lies past the limit, and the
// first on or after the limit is that next one (or the limit's own occurrence).
TEST_P(RepeatRules, AllLookUpsAgreeWithTheOccurrenceList) {
    // The starts are chosen for trouble: month ends, a leap day and times close to midnight. The
    // weekly rule at 2:30 on Sundays also meets a time that does not exist on the day summer time
    // begins, 11 March 2012 in New York and 25 March in Berlin.
    const struct {
        int type;
        int count;
        WallTime start;
    } rules[] = {
        {monthly, 1, {2012, 1, 31, 0}},   {monthly, 2, {2012, 1, 31, 23, 30}},
        {monthly, 1, {2012, 3, 30, 1}},   {yearly, 1, {2012, 2, 29}},
        {daily, 1, {2012, 1, 1, 0}},      {daily, 3, {2012, 1, 1, 12}},
        {weekly, 1, {2012, 1, 1, 2, 30}}, {weekly, 2, {2012, 1, 4, 0}},
    };
    // Compares whole seconds. Rounding down, unlike truncation, would also treat moments before
    // 1970 the same way.
    const auto stored = [](Date d) { return std::floor(d.timeIntervalSince1970()); };
    for (const auto& r : rules) {
        const PeriodicityDates rule(r.type, r.count, std::nullopt);
        const Date start = r.start.date();
        for (int dayOffset = 0; dayOffset < 800; dayOffset += 1) {
            for (int hour : {0, 12, 23}) {
                // The day runs far past 31 and local() carries it over, so an offset of 31 is 1
                // February. The sweep ends in March 2014, having passed a leap year and several
                // clock changes.
                const Date limit = local(2012, 1, 1 + dayOffset, hour, 15);
                int periods = -1;
                const Date latest = rule.nearestDate(start, limit, periods);
                // Before the start, the look-up answers with the start itself, which lies past the
                // limit, so the order checks below do not apply.
                if (stored(start) > stored(limit)) {
                    continue;
                }
                // Ties the reported number to the date, which the next checks rely on when they
                // ask for number periods + 1. The ASSERT forms stop at the first mismatch, since
                // one error could otherwise repeat over thousands of limits.
                ASSERT_EQ(latest, rule.nextDate(start, periods))
                    << "type " << r.type << " day " << dayOffset << " hour " << hour;
                ASSERT_LE(stored(latest), stored(limit));
                const Date following = rule.nextDate(start, periods + 1);
                // Together with the check that the latest is not past the limit, this shows that
                // no later occurrence would still have fitted.
                ASSERT_GT(stored(following), stored(limit))
                    << "type " << r.type << " day " << dayOffset << " hour " << hour;
                const Date after = rule.nearestDateAfterDate(start, limit);
                ASSERT_EQ(after, stored(latest) == stored(limit) ? latest : following);
            }
        }
    }
}

// Across a change to summer time a count of days from elapsed seconds is one short; the
// occurrence on the limit itself must still be found.
TEST(RepeatRuleDaylightSaving, OccurrenceOnTheLimitAfterAShortDayIsFound) {
    // The place is rebuilt on each pass, ahead of the local() calls, since a plain TEST has no
    // fixture to set the zone.
    for (const char* zone : {"America/New_York", "Europe/Berlin"}) {
        ZoneAndLocale place(zone, "en_US");
        const PeriodicityDates daily1(daily, 1, std::nullopt);
        int periods = 0;
        EXPECT_EQ(daily1.nearestDate(local(2013, 3, 1), local(2013, 4, 1), periods),
                  local(2013, 4, 1))
            << zone;
        // From 1 March to 1 April 743 hours pass, one short of 31 days, so dividing seconds gives
        // 30. The look-up must still try the next occurrence.
        EXPECT_EQ(periods, 31) << zone;
        // After the change back a day has 25 hours; the occurrence must not pass the limit.
        EXPECT_EQ(daily1.nearestDate(local(2013, 10, 1), local(2013, 11, 3, 23, 30), periods),
                  local(2013, 11, 3))
            << zone;
        // The opposite error: 33 days, 23.5 hours and the extra hour make just over 34 days of
        // seconds, but occurrence 34 is on 4 November, past the limit, so the estimate has to be
        // lowered.
        EXPECT_EQ(periods, 33) << zone;
    }
}

} // namespace
} // namespace ledrix
