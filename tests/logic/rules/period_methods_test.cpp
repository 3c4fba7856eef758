/*
 * Checks the date-stepping rules of PeriodMethods against expected wall-clock times, first through
 * a table of single steps run in each place of kPlaces, then through tests for weeks, containment,
 * counting, reminders, current periods and clock changes. Expected times are kept as plain
 * calendar fields and become a Date only inside a running test, because the same fields mean a
 * different moment in another zone. The fixtures therefore put a ZoneAndLocale in force before a
 * test body calls local(). Reminder settings and the clock are process-wide state, which the tests
 * that need them set up themselves.
 */
#include "logic/rules/period_methods.h"

#include "logic/zone_and_locale.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <functional>

namespace ledrix {
namespace {

// Calendar fields without a zone. The static tables are filled before a fixture has chosen a zone,
// so they can hold these but not finished Date values.
struct Wall {
    int year, month, day, hour = 0, minute = 0, second = 0;
    // Resolves the fields in the zone in force at the moment of the call, so the same row gives
    // different Dates in New York and Berlin. Call it only once the fixture's zone is set.
    Date date() const { return local(year, month, day, hour, minute, second); }
};

// One row is a start, a call and its result. The name becomes part of the test's name, so it must
// be unique in the table and use only letters, digits and underscores.
struct StepCase {
    const char* name;
    Wall from;
    // Wraps the call so that methods with different parameters fit one table. Those returning an
    // optional are dereferenced inside the lambda, which is valid because their input date is
    // present.
    std::function<Date(Date)> step;
    Wall expected;
};

// Being namespace-scope constants, these can be used in the table's lambdas without a capture.
constexpr auto year = CalendarUnit::year;
constexpr auto month = CalendarUnit::month;
constexpr auto day = CalendarUnit::day;
constexpr auto week = CalendarUnit::week;

// Steps and boundaries whose results are the same wall-clock time in every zone and locale.
// clang-format off
const StepCase kSteps[] = {
    {"next_month_not_clamped", {2013, 1, 31, 10}, [](Date d) {return PeriodMethods::nextDate(d, month);}, {2013, 3, 3, 10}},
    {"next_month_not_clamped_leap", {2012, 1, 31, 10}, [](Date d) {return PeriodMethods::nextDate(d, month);}, {2012, 3, 2, 10}},
    {"next_month_by_count_clamped", {2013, 1, 31, 10}, [](Date d) {return PeriodMethods::nextDate(d, month, 1);}, {2013, 2, 28, 10}},
    {"intelectual_month_clamped", {2013, 1, 31, 10}, [](Date d) {return PeriodMethods::intelectualNextDate(d, month, 1);}, {2013, 2, 28, 10}},
    {"intelectual_month_clamped_leap", {2012, 1, 31, 10}, [](Date d) {return PeriodMethods::intelectualNextDate(d, month, 1);}, {2012, 2, 29, 10}},
    {"intelectual_three_months_from_31st", {2013, 1, 31, 8, 15}, [](Date d) {return PeriodMethods::intelectualNextDate(d, month, 3);}, {2013, 4, 30, 8, 15}},
    {"intelectual_across_year", {2013, 11, 30}, [](Date d) {return PeriodMethods::intelectualNextDate(d, month, 3);}, {2014, 2, 28}},
    {"intelectual_negative_months", {2013, 3, 31}, [](Date d) {return PeriodMethods::intelectualNextDate(d, month, -1);}, {2013, 2, 28}},
    {"prev_month_clamped", {2013, 3, 31, 9}, [](Date d) {return PeriodMethods::prevDate(d, month, 1);}, {2013, 2, 28, 9}},
    {"prev_month_clamped_leap", {2012, 3, 31, 9}, [](Date d) {return PeriodMethods::prevDate(d, month, 1);}, {2012, 2, 29, 9}},
    {"prev_month_across_year", {2013, 1, 15}, [](Date d) {return PeriodMethods::prevDate(d, month, 2);}, {2012, 11, 15}},
    {"next_year_from_leap_day_not_clamped", {2012, 2, 29, 12}, [](Date d) {return PeriodMethods::nextDate(d, year, 1);}, {2013, 3, 1, 12}},
    {"intelectual_year_from_leap_day_clamped", {2012, 2, 29, 12}, [](Date d) {return PeriodMethods::intelectualNextDate(d, year, 1);}, {2013, 2, 28, 12}},
    {"prev_year_not_clamped", {2012, 2, 29}, [](Date d) {return PeriodMethods::prevDate(d, year, 1);}, {2011, 3, 1}},
    {"next_week_keeps_time", {2013, 5, 30, 23, 59, 59}, [](Date d) {return PeriodMethods::nextDate(d, week);}, {2013, 6, 6, 23, 59, 59}},
    {"weeks_by_count", {2013, 5, 5, 7}, [](Date d) {return PeriodMethods::nextDate(d, week, 3);}, {2013, 5, 26, 7}},
    {"weeks_back", {2013, 5, 5, 7}, [](Date d) {return PeriodMethods::prevDate(d, week, 2);}, {2013, 4, 21, 7}},
    {"days_back_across_month", {2013, 3, 1, 6}, [](Date d) {return PeriodMethods::nextDate(d, day, -2);}, {2013, 2, 27, 6}},
    {"next_period_month_is_midnight", {2013, 5, 15, 10, 30}, [](Date d) {return PeriodMethods::nextPeriodDate(d, month);}, {2013, 6, 15}},
    {"next_period_month_not_clamped", {2013, 1, 31, 10, 30}, [](Date d) {return PeriodMethods::nextPeriodDate(d, month);}, {2013, 3, 3}},
    {"next_period_week", {2013, 5, 15, 10, 30}, [](Date d) {return PeriodMethods::nextPeriodDate(d, week);}, {2013, 5, 22}},
    {"previous_period_month_not_clamped", {2013, 3, 31, 10}, [](Date d) {return PeriodMethods::previuosPeriodDate(d, month);}, {2013, 3, 3}},
    {"previous_period_year", {2013, 6, 1, 10}, [](Date d) {return PeriodMethods::previuosPeriodDate(d, year);}, {2012, 6, 1}},
    {"begin_of_year", {2013, 5, 15, 10}, [](Date d) {return PeriodMethods::beginPeriodDate(d, year);}, {2013, 1, 1}},
    {"begin_of_month", {2013, 5, 15, 10}, [](Date d) {return PeriodMethods::beginPeriodDate(d, month);}, {2013, 5, 1}},
    {"begin_of_day", {2013, 5, 15, 10}, [](Date d) {return PeriodMethods::beginPeriodDate(d, day);}, {2013, 5, 15}},
    {"end_of_month_from_first", {2013, 5, 1}, [](Date d) {return PeriodMethods::endPeriodDateFor(d, month);}, {2013, 5, 31}},
    {"end_of_month_from_31_january_overflows", {2013, 1, 31}, [](Date d) {return PeriodMethods::endPeriodDateFor(d, month);}, {2013, 3, 2}},
    {"end_of_year", {2013, 1, 1, 12}, [](Date d) {return PeriodMethods::endPeriodDateFor(d, year);}, {2013, 12, 31}},
    {"end_of_week_period", {2013, 5, 6, 12}, [](Date d) {return PeriodMethods::endPeriodDateFor(d, week);}, {2013, 5, 12}},
    {"end_of_day_is_its_midnight", {2013, 5, 6, 12}, [](Date d) {return PeriodMethods::endPeriodDateFor(d, day);}, {2013, 5, 6}},
    {"month_end_of_31_january", {2013, 1, 31, 10}, [](Date d) {return PeriodMethods::monthEndDate(d);}, {2013, 1, 31}},
    {"month_end_of_30_january", {2013, 1, 30}, [](Date d) {return PeriodMethods::monthEndDate(d);}, {2013, 1, 31}},
    {"month_end_of_first", {2013, 5, 1}, [](Date d) {return PeriodMethods::monthEndDate(d);}, {2013, 5, 31}},
    {"month_end_of_february_leap", {2012, 2, 10}, [](Date d) {return PeriodMethods::monthEndDate(d);}, {2012, 2, 29}},
    {"adding_months_clamped", {2013, 1, 31, 18, 45, 10}, [](Date d) {return *PeriodMethods::dateByAddingMonths(d, 13);}, {2014, 2, 28, 18, 45, 10}},
    {"adding_days_keeps_time", {2013, 5, 30, 10, 30, 5}, [](Date d) {return PeriodMethods::dateByAddingDaysWithSec(d, 3);}, {2013, 6, 2, 10, 30, 5}},
    {"adding_days_at_midnight", {2013, 5, 30, 10, 30}, [](Date d) {return PeriodMethods::dateByAddingDays(d, 3);}, {2013, 6, 2}},
    {"calendar_date", {2013, 5, 30, 23, 59, 59}, [](Date d) {return PeriodMethods::calendarDate(d);}, {2013, 5, 30}},
    {"end_day_date", {2013, 5, 31, 10}, [](Date d) {return *PeriodMethods::endDayDate(d);}, {2013, 5, 31, 23, 59, 59}},
    {"calendar_end_date", {2013, 5, 31}, [](Date d) {return PeriodMethods::calendarEndDate(d);}, {2013, 5, 31, 23, 59, 59}},
    {"fraction_of_second_dropped", {2013, 5, 31, 10}, [](Date d) {return PeriodMethods::nextDate(d.addingTimeInterval(0.7), day);}, {2013, 6, 1, 10}},
};
// clang-format on

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

// Pairs a place with a table row, so a row states one wall-clock result that has to hold in each
// place.
class PeriodSteps : public ::testing::TestWithParam<std::tuple<Place, StepCase>> {
protected:
    // The zone and locale are set while the fixture is built, which is before the test body turns
    // the row's fields into Dates, and stay with the fixture until the body has ended.
    PeriodSteps() : place_(std::get<0>(GetParam()).zone, std::get<0>(GetParam()).locale) {}
    ZoneAndLocale place_;
};

// The rows tell two ways of handling a missing day apart. Not clamped, 31 January 2013 plus a
// month is 31 February, which rolls over to 3 March; clamped, it stops at 28 February. Period ends
// build on the rolling form: the next period from 31 January starts on 3 March, and one day less
// gives the expected 2 March.
TEST_P(PeriodSteps, GiveTheWallClockResultOfTheRule) {
    const StepCase& c = std::get<1>(GetParam());
    // Compares exact moments. The row that starts 0.7 seconds past 10:00 thus proves that stepping
    // drops the fraction, since its expected time has none.
    EXPECT_EQ(c.step(c.from.date()), c.expected.date());
}

// Combine makes the full product, so a new row adds one test for each place and a new place reruns
// the whole table.
INSTANTIATE_TEST_SUITE_P(Rules, PeriodSteps,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kSteps)),
                         [](const auto& info) {
                             // The place comes first because the row name alone would repeat
                             // across places, and gtest rejects duplicate test names.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Deriving a class of its own gives these tests a separate suite name, so they can be instantiated
// here without clashing with other users of InEachPlace.
class PeriodsInPlace : public InEachPlace {};
INSTANTIATE_TEST_SUITE_P(Places, PeriodsInPlace, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// 5 May 2013 is a Sunday, the day on which the two conventions differ most: it opens a
// Sunday-first week but closes a Monday-first week that began on 29 April.
TEST_P(PeriodsInPlace, WeekBeginsOnTheLocalesFirstWeekday) {
    const Date sunday = local(2013, 5, 5, 15, 20);
    // A firstWeekday of 1 means Sunday, and any other value is taken here as Monday. A place whose
    // week starts on another day would need its own expected dates.
    const Date expected = GetParam().firstWeekday == 1 ? local(2013, 5, 5) : local(2013, 4, 29);
    EXPECT_EQ(PeriodMethods::beginPeriodDate(sunday, week), expected);
    const Date saturday = local(2013, 5, 4, 9);
    // Saturday belongs to the week begun on 28 April when Sunday is first and on 29 April when
    // Monday is, so here the starts lie one day apart rather than six.
    const Date saturdayWeek =
        GetParam().firstWeekday == 1 ? local(2013, 4, 28) : local(2013, 4, 29);
    EXPECT_EQ(PeriodMethods::beginPeriodDate(saturday, week), saturdayWeek);
}

// Unchanged means to the fraction. The quarter second and the time of day would be lost if a
// method truncated its input before finding that the unit is not one it handles.
TEST_P(PeriodsInPlace, UnknownUnitsLeaveTheDateUnchanged) {
    const Date date = local(2013, 5, 15, 10, 30, 15).addingTimeInterval(0.25);
    // The casts build enum values from raw numbers, to show that the fallback does not depend on
    // the kNoCalendarUnit sentinel alone.
    for (CalendarUnit unit : {kNoCalendarUnit, static_cast<CalendarUnit>(2),
                              static_cast<CalendarUnit>(32), static_cast<CalendarUnit>(0)}) {
        EXPECT_EQ(PeriodMethods::beginPeriodDate(date, unit), date);
        EXPECT_EQ(PeriodMethods::endPeriodDateFor(date, unit), date);
        EXPECT_EQ(PeriodMethods::nextPeriodDate(date, unit), date);
        EXPECT_EQ(PeriodMethods::previuosPeriodDate(date, unit), date);
        EXPECT_EQ(PeriodMethods::nextDate(date, unit), date);
        EXPECT_EQ(PeriodMethods::nextDate(date, unit, 3), date);
        EXPECT_EQ(PeriodMethods::prevDate(date, unit, 3), date);
        EXPECT_EQ(PeriodMethods::intelectualNextDate(date, unit, 3), date);
    }
}

// An absent date passes through as absent instead of becoming some default moment, so callers can
// chain these methods and test for a value at the end.
TEST_P(PeriodsInPlace, MissingDatesStayMissing) {
    EXPECT_EQ(PeriodMethods::endDayDate(std::nullopt), std::nullopt);
    EXPECT_EQ(PeriodMethods::dateByAddingMonths(std::nullopt, 2), std::nullopt);
}

// Period ends are stored as the midnight that opens the last day. Containment has to stretch that
// to the whole day, so 31 May 23:59:59 is inside and 1 June 00:00 is outside, while the begin is
// inclusive to the second.
TEST_P(PeriodsInPlace, ContainmentCoversTheWholeEndDay) {
    const Date begin = local(2013, 5, 1);
    const Date end = local(2013, 5, 31);
    EXPECT_TRUE(PeriodMethods::periodContainDate(begin, begin, end));
    EXPECT_TRUE(PeriodMethods::periodContainDate(local(2013, 5, 31, 23, 59, 59), begin, end));
    EXPECT_FALSE(PeriodMethods::periodContainDate(local(2013, 6, 1), begin, end));
    EXPECT_FALSE(PeriodMethods::periodContainDate(begin.addingTimeInterval(-1), begin, end));

    // Between-test in whole seconds: a moment within the end's second counts, no day is added.
    EXPECT_TRUE(PeriodMethods::beetwenBeginDate(end.addingTimeInterval(0.9), begin, end));
    // One full second past the end is already outside, unlike in periodContainDate, which would
    // accept it as part of the end day.
    EXPECT_FALSE(PeriodMethods::beetwenBeginDate(end.addingTimeInterval(1), begin, end));
    // The moment is 0.3 seconds before the begin, yet both fall in the same whole second once
    // their fractions are dropped, so it counts as inside. Comparing the raw values would reject
    // it.
    EXPECT_TRUE(PeriodMethods::beetwenBeginDate(begin.addingTimeInterval(-0.5),
                                                begin.addingTimeInterval(-0.2), end));
}

// The rows cover both directions: in "inside" only the second period's ends lie in the other, in
// "around" only the first's do, so a check of one period's ends alone would miss a case.
// "touching_end_day" starts at 18:00 on the first period's last day and still meets it, because
// that end stands for the whole day.
TEST_P(PeriodsInPlace, PeriodsIntersectWhenAnEndLiesInTheOther) {
    const struct {
        const char* name;
        Wall begin1, end1, begin2, end2;
        bool expected;
    } cases[] = {
        {"overlap", {2013, 5, 1}, {2013, 5, 31}, {2013, 5, 20}, {2013, 6, 10}, true},
        {"inside", {2013, 5, 1}, {2013, 5, 31}, {2013, 5, 10}, {2013, 5, 12}, true},
        {"around", {2013, 5, 10}, {2013, 5, 12}, {2013, 5, 1}, {2013, 5, 31}, true},
        {"touching_end_day", {2013, 5, 1}, {2013, 5, 31}, {2013, 5, 31, 18}, {2013, 6, 5}, true},
        {"next_day", {2013, 5, 1}, {2013, 5, 31}, {2013, 6, 1}, {2013, 6, 5}, false},
        {"before", {2013, 6, 1}, {2013, 6, 30}, {2013, 5, 1}, {2013, 5, 30}, false},
    };
    for (const auto& c : cases) {
        // The row name is added to the failure text, since the loop runs within one test and the
        // values alone would not tell which row failed.
        EXPECT_EQ(PeriodMethods::intersectPeriod(c.begin1.date(), c.end1.date(), c.begin2.date(),
                                                 c.end2.date()),
                  c.expected)
            << c.name;
    }
}

TEST_P(PeriodsInPlace, CountsDaysAndMonths) {
    // March 2013 is an hour short in both zones: 30 days by the seconds rule, not 31.
    EXPECT_EQ(PeriodMethods::daysCountBetweenDate(local(2013, 3, 1), local(2013, 4, 1)), 30);
    EXPECT_EQ(PeriodMethods::daysCountBetweenDate(local(2013, 5, 1), local(2013, 6, 1)), 31);
    // The span is minus two and a half days. The result is cut toward zero to -2, where rounding
    // down would give -3; the next check shows 23 hours counting as no day.
    EXPECT_EQ(PeriodMethods::daysCountBetweenDate(local(2013, 5, 3, 12), local(2013, 5, 1)), -2);
    EXPECT_EQ(PeriodMethods::daysCountBetweenDate(local(2013, 5, 1), local(2013, 5, 1, 23)), 0);
    // The span is about 11.6 billion days, more than a 32-bit integer holds. The count stops at
    // the largest value, and at the smallest when the dates are swapped, instead of wrapping.
    EXPECT_EQ(PeriodMethods::daysCountBetweenDate(Date(0), Date(1e15)), 2147483647);
    EXPECT_EQ(PeriodMethods::daysCountBetweenDate(Date(1e15), Date(0)), -2147483648LL);

    // Two different counts of months. The first is of completed months, so 15 January to 14
    // February is 0. The second is the difference of the calendar months plus one, ignoring the
    // day, so the same pair gives 2. For March 2010 to June 2013 that is 3 * 12 + 3 = 39 and 40,
    // and going back one month gives -1 and 0.
    const struct {
        const char* name;
        Wall first, second;
        int months;
        int calendarMonths;
    } cases[] = {
        {"one_day_short", {2013, 1, 15}, {2013, 2, 14}, 0, 2},
        {"one_month", {2013, 1, 15}, {2013, 2, 15}, 1, 2},
        {"backwards", {2013, 2, 15}, {2013, 1, 15}, -1, 0},
        {"across_year", {2012, 11, 10}, {2013, 2, 10}, 3, 4},
        {"same_day", {2013, 5, 1}, {2013, 5, 1, 12}, 0, 1},
        {"three_years_three_months", {2010, 3, 1}, {2013, 6, 15}, 39, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeriodMethods::monthsCountBetweenDate(c.first.date(), c.second.date()), c.months)
            << c.name;
        EXPECT_EQ(PeriodMethods::calendarMonthsCountBetweenDate(c.first.date(), c.second.date()),
                  c.calendarMonths)
            << c.name;
    }
}

// The setting is an index into lead times, not a number of days: 0, 1, 2 and 3 stand for 7, 5, 3
// and 1 days, while 4 and -1 give no lead.
TEST_P(PeriodsInPlace, ReminderDatesUseTheLeadInSeconds) {
    const Date due = local(2013, 6, 10, 14, 30, 45);
    const struct {
        int setting;
        Wall reminder;
        Wall lateBy;
    } cases[] = {
        {0, {2013, 6, 3, 14, 30}, {2013, 6, 17, 14, 30, 45}},
        {1, {2013, 6, 5, 14, 30}, {2013, 6, 15, 14, 30, 45}},
        {2, {2013, 6, 7, 14, 30}, {2013, 6, 13, 14, 30, 45}},
        {3, {2013, 6, 9, 14, 30}, {2013, 6, 11, 14, 30, 45}},
        {4, {2013, 6, 10, 14, 30}, {2013, 6, 10, 14, 30, 45}},
        {-1, {2013, 6, 10, 14, 30}, {2013, 6, 10, 14, 30, 45}},
    };
    for (const auto& c : cases) {
        // Despite its name this moves the date earlier, and it clears the seconds: setting 0 turns
        // 10 June 14:30:45 into 3 June 14:30:00.
        EXPECT_EQ(PeriodMethods::dateByAddingSettingsDays(due, c.setting), c.reminder.date())
            << "setting " << c.setting;
        // The counterpart moves later by the same number of days but keeps the seconds, so setting
        // 0 gives 17 June 14:30:45. Both results for one setting lie equally far from the due day.
        EXPECT_EQ(PeriodMethods::dateBySubtractionSettingsDays(due, c.setting), c.lateBy.date())
            << "setting " << c.setting;
    }
}

// Covers the overload without a setting argument, which reads notifiedSettings from the user
// defaults. It changes process-wide state, so it first points that state at a temporary folder and
// puts it back at the end.
TEST(ReminderLead, ComesFromTheDeviceSetting) {
    test::TemporaryFolder folder;
    auto& files = platform::FileManager::defaultManager();
    // Held as a string of its own, so the path is still there to restore after the manager has
    // been given another one.
    const std::string previousDocuments = files.documentsDirectory();
    files.setDocumentsDirectory(folder.path("Documents"));
    // Comes after the directory change and before the defaults are fetched, so that the shared
    // instance used below starts out from the temporary folder and not from values an earlier test
    // left behind.
    platform::UserDefaults::resetStandardUserDefaults();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // A registered value applies only while nothing is stored under the key. The first check sees
    // 3, a lead of one day; the setInteger calls below then take precedence over it.
    defaults->registerDefaults({{"notifiedSettings", 3}});

    const Date due = local(2013, 6, 10, 14, 30, 45);
    EXPECT_EQ(PeriodMethods::dateByAddingSettingsDays(due), local(2013, 6, 9, 14, 30));
    defaults->setInteger(1, "notifiedSettings");
    EXPECT_EQ(PeriodMethods::dateByAddingSettingsDays(due), local(2013, 6, 5, 14, 30));
    // Five billion does not fit in 32 bits. It must end up as no lead at all, with the seconds
    // still cleared, as for other values outside the known settings.
    defaults->setInteger(5000000000, "notifiedSettings");
    EXPECT_EQ(PeriodMethods::dateByAddingSettingsDays(due), local(2013, 6, 10, 14, 30));

    // The EXPECT checks above do not leave the test when they fail, so this restoring code is
    // still reached. A fatal ASSERT among them would return first and leave later tests on the
    // temporary folder.
    platform::UserDefaults::resetStandardUserDefaults();
    files.setDocumentsDirectory(previousDocuments);
}

// The virtual clock stands at 10:30:20 on Wednesday 15 May 2013. It is set in the body, once the
// place's zone is in force, so that "now" has the same wall-clock reading in each place.
TEST_P(PeriodsInPlace, CurrentPeriodsFollowTheClock) {
    platform::Clock::useVirtualClock(local(2013, 5, 15, 10, 30, 20));
    const bool sundayFirst = GetParam().firstWeekday == 1;
    EXPECT_EQ(PeriodMethods::today(), local(2013, 5, 15));
    EXPECT_EQ(PeriodMethods::defaultDayBeginDate(), local(2013, 5, 15));
    EXPECT_EQ(PeriodMethods::defaultDayEndDate(), local(2013, 5, 15));
    EXPECT_EQ(PeriodMethods::defaultWeekBeginDate(),
              sundayFirst ? local(2013, 5, 12) : local(2013, 5, 13));
    // Like the other period ends, this is the midnight opening the last day, not its last second:
    // Saturday 18 May or Sunday 19 May, depending on the first weekday.
    EXPECT_EQ(PeriodMethods::defaultWeekEndDate(),
              sundayFirst ? local(2013, 5, 18) : local(2013, 5, 19));
    EXPECT_EQ(PeriodMethods::defaultMonthBeginDate(), local(2013, 5, 1));
    EXPECT_EQ(PeriodMethods::defaultMonthEndDate(), local(2013, 5, 31));
    EXPECT_EQ(PeriodMethods::defaultYearBeginDate(), local(2013, 1, 1));
    EXPECT_EQ(PeriodMethods::defaultYearEndDate(), local(2013, 12, 31));
    EXPECT_EQ(PeriodMethods::defaultBeginDate(month), local(2013, 5, 1));
    // Without a unit there is nothing to round to, so the present moment comes back with its time
    // of day.
    EXPECT_EQ(PeriodMethods::defaultBeginDate(kNoCalendarUnit), local(2013, 5, 15, 10, 30, 20));
    // Takes the day from the argument and the time from the clock, so the 8:00 passed in is
    // discarded.
    EXPECT_EQ(PeriodMethods::dateFromCalendarDate(local(2013, 2, 1, 8)),
              local(2013, 2, 1, 10, 30, 20));
    // The reverse mix: today's day with the argument's time, down to the second. The time is
    // carried over as a clock reading, so it stays 8:05:09 even where February and May have
    // different offsets from UTC.
    EXPECT_EQ(PeriodMethods::currentNotificationDate(local(2013, 2, 1, 8, 5, 9)),
              local(2013, 5, 15, 8, 5, 9));
}

// Days of 23 and 25 hours differ by zone: New York changes on 10 March and 3 November 2013,
// Berlin on 31 March and 27 October 2013.
struct DaylightSavingCase {
    const char* zone;
    // Both days are given without a time, so date() yields their opening midnight, which comes
    // before the clock change on that day.
    Wall shortDay;
    Wall longDay;
};

const DaylightSavingCase kDaylightSaving[] = {
    {"America/New_York", {2013, 3, 10}, {2013, 11, 3}},
    {"Europe/Berlin", {2013, 3, 31}, {2013, 10, 27}},
};

class DaylightSaving : public ::testing::TestWithParam<DaylightSavingCase> {
protected:
    // The locale is held fixed and only the zone varies. The week tests below pass in their own
    // first day, so the locale's first weekday plays no part.
    DaylightSaving() : place_(GetParam().zone, "en_US") {}
    ZoneAndLocale place_;
};

INSTANTIATE_TEST_SUITE_P(Zones, DaylightSaving, ::testing::ValuesIn(kDaylightSaving),
                         [](const auto& info) {
                             std::string name = info.param.zone;
                             for (char& c : name) {
                                 // Zone names contain a slash, which a gtest name may not, so
                                 // America/New_York becomes America_New_York. The cast matters
                                 // because isalnum is undefined for negative char values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST_P(DaylightSaving, LastSecondOfShortAndLongDays) {
    const Date shortDay = GetParam().shortDay.date();
    const Date longDay = GetParam().longDay.date();
    // A 23-hour day has 82800 seconds, so its last one begins 82799 after midnight; with 25 hours
    // it is 90000 and 89999. Adding a fixed 86399 would land in the next day or stop an hour
    // early.
    EXPECT_EQ(PeriodMethods::calendarEndDate(shortDay), shortDay.addingTimeInterval(82799));
    EXPECT_EQ(PeriodMethods::calendarEndDate(longDay), longDay.addingTimeInterval(89999));
    const Wall s = GetParam().shortDay;
    EXPECT_EQ(*PeriodMethods::endDayDate(shortDay), local(s.year, s.month, s.day, 23, 59, 59));
}

TEST_P(DaylightSaving, EndDateOfAPeriodEndingOnAShortDayIsAnHourEarlyButStillContainsIt) {
    const Wall s = GetParam().shortDay;
    // The week (of seven days) and the month whose last day is the short day.
    const Date weekBegin = local(s.year, s.month, s.day - 6);
    const Date weekEnd = PeriodMethods::endPeriodDateFor(weekBegin, week);
    // The end is 86400 seconds before the next period's start. The short day has only 82800, so
    // the result falls 3600 seconds before its midnight, at 23:00 on the day before.
    EXPECT_EQ(weekEnd, local(s.year, s.month, s.day).addingTimeInterval(-3600));
    // Containment reaches one fixed day of seconds past the end, which makes up for the early end:
    // 23:59:59 is 86399 seconds after it and inside, the next midnight is 86400 after it and
    // outside. Stretching to the end of the calendar day instead would lose the whole short day,
    // so the two rules must change together.
    EXPECT_TRUE(PeriodMethods::periodContainDate(local(s.year, s.month, s.day, 23, 59, 59),
                                                 weekBegin, weekEnd));
    EXPECT_FALSE(
        PeriodMethods::periodContainDate(local(s.year, s.month, s.day + 1), weekBegin, weekEnd));
    // Stepping by calendar days keeps the wall-clock time across the change.
    EXPECT_EQ(PeriodMethods::dateByAddingDaysWithSec(local(s.year, s.month, s.day - 1, 12), 2),
              local(s.year, s.month, s.day + 1, 12));
    // A period ending on a long day ends an hour after its midnight.
    const Wall l = GetParam().longDay;
    // The day may go below 1, and local() carries it into the month before: 3 November less 6 is
    // day -3, meaning 28 October.
    const Date longWeekBegin = local(l.year, l.month, l.day - 6);
    EXPECT_EQ(PeriodMethods::endPeriodDateFor(longWeekBegin, week),
              local(l.year, l.month, l.day).addingTimeInterval(3600));
}

} // namespace
} // namespace ledrix
