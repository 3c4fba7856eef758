/*
 * Checks time zones and calendar arithmetic against dates worked out by hand, mostly in New York
 * in 2013, where summer time starts on 10 March and ends on 3 November. Cases are written as
 * wall-clock components, turned into an instant by the calendar, put through one operation and
 * split back into components for comparison. Expected lengths are real elapsed seconds, so days
 * touching a clock change are 23 or 25 hours long. The tests that replace the device's time zone
 * or locale do so through scoped objects, since that state is shared by the whole program.
 */
#include "platform/foundation/calendar.h"

#include "support/device_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using platform::Calendar;
using platform::CalendarUnit;
using platform::Date;
using platform::DateComponents;
using platform::DateInterval;
using platform::Locale;
using platform::MonthEnd;
using platform::TimeZone;

namespace {

constexpr double kHour = 3600;
// Always 24 hours, which a calendar day in New York is not; cases that cross a clock change add or
// subtract kHour.
constexpr double kDay = 86400;
// Components come back only for the units in the mask and the rest stay empty, so this mask must
// name the same six fields that dayAndTime fills in or the comparisons would fail.
constexpr CalendarUnit kDayAndTime = CalendarUnit::year | CalendarUnit::month | CalendarUnit::day |
                                     CalendarUnit::hour | CalendarUnit::minute |
                                     CalendarUnit::second;

// The locale only decides the first weekday in these tests; the zone stays New York so that the
// clock changes fall on the same dates throughout.
Calendar newYorkCalendar(const char* locale = "en_US") {
    return Calendar(*TimeZone::named("America/New_York"), Locale(locale));
}

// The result is dereferenced unchecked, so pass only components that the calendar can turn into a
// date.
Date localDate(const Calendar& calendar, int year, int month, int day, int hour = 0, int minute = 0,
               int second = 0) {
    return *calendar.dateFromComponents({.year = year,
                                         .month = month,
                                         .day = day,
                                         .hour = hour,
                                         .minute = minute,
                                         .second = second});
}

// Hour, minute and second are set to 0 rather than left empty. An empty field and a zero are
// different values when components are compared.
DateComponents dayAndTime(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0) {
    return {
        .year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second};
}

} // namespace

TEST(TimeZone, NamesOffsetsAndDaylightSaving) {
    // Unknown names and the empty name give no zone instead of quietly becoming UTC or the
    // device's zone.
    EXPECT_FALSE(TimeZone::named("Mars/Olympus_Mons"));
    EXPECT_FALSE(TimeZone::named(""));
    TimeZone newYork = *TimeZone::named("America/New_York");
    EXPECT_EQ(newYork.name(), "America/New_York");
    Date winter(1357041600); // 2013-01-01 12:00 UTC
    Date summer(1372680000); // 2013-07-01 12:00 UTC
    // Offsets are seconds east of Greenwich, so New York is negative: -18000 in winter and -14400
    // in summer.
    EXPECT_EQ(newYork.secondsFromGMTForDate(winter), -5 * 3600);
    EXPECT_EQ(newYork.secondsFromGMTForDate(summer), -4 * 3600);
    EXPECT_FALSE(newYork.isDaylightSavingTimeForDate(winter));
    EXPECT_TRUE(newYork.isDaylightSavingTimeForDate(summer));
    EXPECT_EQ(TimeZone::utc().secondsFromGMTForDate(summer), 0);
    // The sign covers hours and minutes together: -19800 seconds is five and a half hours west,
    // and the name pads both parts to two digits.
    TimeZone fixed = TimeZone::forSecondsFromGMT(-(5 * 3600 + 30 * 60));
    EXPECT_EQ(fixed.name(), "GMT-0530");
    EXPECT_EQ(fixed.secondsFromGMTForDate(summer), -(5 * 3600 + 30 * 60));
}

TEST(TimeZone, DeviceZoneComesFromTheEnvironmentAndCanBeReplaced) {
    // The test program runs with TZ=America/New_York.
    TimeZone::resetDefaultTimeZone();
    EXPECT_EQ(TimeZone::defaultTimeZone().name(), "America/New_York");
    {
        // Replaces the device's zone until the end of the block, after which the check below must
        // see New York again.
        ScopedTimeZone berlin("Europe/Berlin");
        EXPECT_EQ(TimeZone::defaultTimeZone().name(), "Europe/Berlin");
        // The current calendar is built from the device's settings, so it has to follow the
        // replaced zone.
        EXPECT_EQ(Calendar::currentCalendar().timeZone().name(), "Europe/Berlin");
    }
    EXPECT_EQ(TimeZone::defaultTimeZone().name(), "America/New_York");
}

TEST(Calendar, SplitsDatesInItsTimeZone) {
    Date instant(1367409780); // 2013-05-01 12:03:00 UTC
    // 12:03 UTC less four hours of summer time is 08:03. Weekdays count from Sunday as 1, which
    // makes this Wednesday 4.
    DateComponents inNewYork = newYorkCalendar().components(
        kDayAndTime | CalendarUnit::weekday | CalendarUnit::era, instant);
    EXPECT_EQ(inNewYork, (DateComponents{.era = 1,
                                         .year = 2013,
                                         .month = 5,
                                         .day = 1,
                                         .hour = 8,
                                         .minute = 3,
                                         .second = 0,
                                         .weekday = 4}));
    // Tokyo is nine hours ahead of UTC, so the same instant reads 21:03 there.
    Calendar tokyo(*TimeZone::named("Asia/Tokyo"), Locale("ja_JP"));
    EXPECT_EQ(tokyo.components(kDayAndTime, instant), dayAndTime(2013, 5, 1, 21, 3, 0));
    // Only the month was asked for, so the year and the day must stay empty.
    EXPECT_EQ(newYorkCalendar().components(CalendarUnit::month, instant),
              (DateComponents{.month = 5}));
}

TEST(Calendar, BuildsDatesFromOverflowingComponents) {
    Calendar calendar = newYorkCalendar();
    // Out-of-range fields carry over into the next larger unit. Day 35 of January is 35 - 31 = 4
    // February, and day 0 is one day before the 1st. On 10 March 2013 the clocks jump from 2:00 to
    // 3:00, so 2:30 does not exist and moves on by the missing hour to 3:30.
    struct Case {
        const char* name;
        DateComponents given;
        DateComponents expected;
    } cases[] = {
        {"day 31 of a 30-day month", dayAndTime(2013, 4, 31), dayAndTime(2013, 5, 1)},
        {"day 0 is the last day before", dayAndTime(2013, 3, 0), dayAndTime(2013, 2, 28)},
        {"day 0 in a leap year", dayAndTime(2012, 3, 0), dayAndTime(2012, 2, 29)},
        {"month 13 is next January", dayAndTime(2013, 13, 5), dayAndTime(2014, 1, 5)},
        {"month 0 is last December", dayAndTime(2013, 0, 5), dayAndTime(2012, 12, 5)},
        {"day 35 of January", dayAndTime(2013, 1, 35), dayAndTime(2013, 2, 4)},
        {"negative day", dayAndTime(2013, 3, -1), dayAndTime(2013, 2, 27)},
        {"hour 24 is next midnight", dayAndTime(2013, 12, 31, 24), dayAndTime(2014, 1, 1)},
        {"wall time lost to summer time", dayAndTime(2013, 3, 10, 2, 30),
         dayAndTime(2013, 3, 10, 3, 30)},
    };
    for (const Case& c : cases) {
        std::optional<Date> built = calendar.dateFromComponents(c.given);
        ASSERT_TRUE(built) << c.name;
        EXPECT_EQ(calendar.components(kDayAndTime, *built), c.expected) << c.name;
    }
    // Without a month, a day or a time the date is the first midnight of the year.
    EXPECT_EQ(calendar.dateFromComponents({.year = 2013}), localDate(calendar, 2013, 1, 1));
    // A day count too large to carry gives no date at all, so callers must check the result.
    EXPECT_FALSE(calendar.dateFromComponents({.year = 2013, .day = 2000000000}));
}

TEST(Calendar, AddsUnitsWithAndWithoutMonthEndClamping) {
    Calendar calendar = newYorkCalendar();
    // A month or year step keeps the day number, which the new month may not have. 31 January plus
    // a month is "31 February": clamping gives the 28th, while overflowing carries the surplus, 31
    // - 28 = 3 March, or 31 - 29 = 2 March in a leap year. Steps of days and weeks count whole
    // days and have no month end to meet, so both columns agree there.
    struct Case {
        const char* name;
        DateComponents start;
        DateComponents step;
        DateComponents clamped;
        DateComponents overflowed;
    } cases[] = {
        {"31 January + 1 month",
         dayAndTime(2013, 1, 31, 9, 15),
         {.month = 1},
         dayAndTime(2013, 2, 28, 9, 15),
         dayAndTime(2013, 3, 3, 9, 15)},
        {"31 January + 1 month, leap year",
         dayAndTime(2012, 1, 31),
         {.month = 1},
         dayAndTime(2012, 2, 29),
         dayAndTime(2012, 3, 2)},
        {"31 March - 1 month",
         dayAndTime(2013, 3, 31),
         {.month = -1},
         dayAndTime(2013, 2, 28),
         dayAndTime(2013, 3, 3)},
        {"29 February + 1 year",
         dayAndTime(2012, 2, 29),
         {.year = 1},
         dayAndTime(2013, 2, 28),
         dayAndTime(2013, 3, 1)},
        {"31 December + 2 months",
         dayAndTime(2012, 12, 31),
         {.month = 2},
         dayAndTime(2013, 2, 28),
         dayAndTime(2013, 3, 3)},
        {"15 May + 1 month, no month end",
         dayAndTime(2013, 5, 15),
         {.month = 1},
         dayAndTime(2013, 6, 15),
         dayAndTime(2013, 6, 15)},
        {"1 March - 10 days",
         dayAndTime(2013, 3, 1),
         {.day = -10},
         dayAndTime(2013, 2, 19),
         dayAndTime(2013, 2, 19)},
        {"10 March - 10 days",
         dayAndTime(2013, 3, 10),
         {.day = -10},
         dayAndTime(2013, 2, 28),
         dayAndTime(2013, 2, 28)},
        {"1 January + 31 days",
         dayAndTime(2013, 1, 1),
         {.day = 31},
         dayAndTime(2013, 2, 1),
         dayAndTime(2013, 2, 1)},
        {"Wednesday + 2 weeks",
         dayAndTime(2013, 5, 1, 8),
         {.week = 2},
         dayAndTime(2013, 5, 15, 8),
         dayAndTime(2013, 5, 15, 8)},
        {"a day across summer time keeps noon",
         dayAndTime(2013, 3, 9, 12),
         {.day = 1},
         dayAndTime(2013, 3, 10, 12),
         dayAndTime(2013, 3, 10, 12)},
    };
    for (const Case& c : cases) {
        Date start = *calendar.dateFromComponents(c.start);
        // Clamping is the default; overflowing has to be asked for.
        std::optional<Date> clamped = calendar.dateByAddingComponents(c.step, start);
        std::optional<Date> overflowed =
            calendar.dateByAddingComponents(c.step, start, MonthEnd::overflow);
        ASSERT_TRUE(clamped && overflowed) << c.name;
        EXPECT_EQ(calendar.components(kDayAndTime, *clamped), c.clamped) << c.name;
        EXPECT_EQ(calendar.components(kDayAndTime, *overflowed), c.overflowed) << c.name;
    }
    // Hours move the instant: 24 hours after noon before the change is 13:00 the day after.
    Date noon = localDate(calendar, 2013, 3, 9, 12);
    // The day step above keeps the wall time at noon, but an hour step counts elapsed time. The
    // night has only 23 hours on the clock's face, so 24 hours end at 13:00.
    EXPECT_EQ(
        calendar.components(kDayAndTime, *calendar.dateByAddingComponents({.hour = 24}, noon)),
        dayAndTime(2013, 3, 10, 13));
    // Fractions of a second survive both kinds of step.
    Date fraction = noon.addingTimeInterval(0.25);
    // From noon to noon across the change is 23 hours, or 82800 seconds. The quarter second is
    // exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(calendar.dateByAddingComponents({.day = 1}, fraction, MonthEnd::overflow)
                  ->timeIntervalSinceDate(fraction),
              kDay - kHour);
}

TEST(Calendar, FirstWeekdayFollowsTheLocale) {
    // 5 May 2013 is a Sunday. Where weeks start on Sunday (1) it opens its own week; where they
    // start on Monday (2) it closes the week that began on 29 April.
    struct Case {
        const char* locale;
        int firstWeekday;
        DateComponents weekOfSunday5May2013;
    } cases[] = {
        {"en_US", 1, dayAndTime(2013, 5, 5)},
        {"de_DE", 2, dayAndTime(2013, 4, 29)},
        {"fr_FR", 2, dayAndTime(2013, 4, 29)},
    };
    for (const Case& c : cases) {
        Calendar calendar = newYorkCalendar(c.locale);
        EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday) << c.locale;
        auto week = calendar.rangeOfUnit(CalendarUnit::week, localDate(calendar, 2013, 5, 5, 18));
        EXPECT_EQ(calendar.components(kDayAndTime, week.start), c.weekOfSunday5May2013) << c.locale;
        // No clock change falls in these weeks, so they last exactly seven times 24 hours.
        EXPECT_EQ(week.duration, 7 * kDay) << c.locale;
    }
    {
        ScopedLocale german("de_DE");
        EXPECT_EQ(Calendar::currentCalendar().firstWeekday(), 2);
    }
    Calendar calendar = newYorkCalendar();
    calendar.setFirstWeekday(2);
    EXPECT_EQ(calendar.firstWeekday(), 2);
    // Weekdays run from 1 to 7. A value outside that range is ignored and the earlier setting
    // stays.
    calendar.setFirstWeekday(9);
    EXPECT_EQ(calendar.firstWeekday(), 2);
}

TEST(Calendar, RangesOfDaysWeeksMonthsAndYears) {
    Calendar calendar = newYorkCalendar();
    // Durations are elapsed seconds from the start of one unit to the start of the next. March
    // 2013 thus lasts 31 * 86400 - 3600 = 2674800 seconds. 1 June 2013 is a Saturday, so its week
    // began on Sunday 26 May.
    struct Case {
        const char* name;
        CalendarUnit unit;
        DateComponents inside;
        DateComponents start;
        double duration;
    } cases[] = {
        {"an ordinary day", CalendarUnit::day, dayAndTime(2013, 5, 1, 17), dayAndTime(2013, 5, 1),
         24 * kHour},
        {"the day summer time starts has 23 hours", CalendarUnit::day, dayAndTime(2013, 3, 10, 12),
         dayAndTime(2013, 3, 10), 23 * kHour},
        {"the day summer time ends has 25 hours", CalendarUnit::day, dayAndTime(2013, 11, 3, 23),
         dayAndTime(2013, 11, 3), 25 * kHour},
        {"February", CalendarUnit::month, dayAndTime(2013, 2, 28, 23), dayAndTime(2013, 2, 1),
         28 * kDay},
        {"March loses an hour", CalendarUnit::month, dayAndTime(2013, 3, 31),
         dayAndTime(2013, 3, 1), 31 * kDay - kHour},
        {"a leap year", CalendarUnit::year, dayAndTime(2012, 7, 4), dayAndTime(2012, 1, 1),
         366 * kDay},
        {"a week across a month end", CalendarUnit::week, dayAndTime(2013, 6, 1),
         dayAndTime(2013, 5, 26), 7 * kDay},
    };
    for (const Case& c : cases) {
        auto range = calendar.rangeOfUnit(c.unit, *calendar.dateFromComponents(c.inside));
        EXPECT_EQ(calendar.components(kDayAndTime, range.start), c.start) << c.name;
        EXPECT_EQ(range.duration, c.duration) << c.name;
    }
    Date evening = localDate(calendar, 2013, 3, 10, 22, 30);
    // The start of the day is found by the calendar, not by subtracting the hour: 22:30 is only
    // 21.5 elapsed hours after midnight on this day.
    EXPECT_EQ(calendar.startOfDayForDate(evening), localDate(calendar, 2013, 3, 10));
    // Asked for an hour, the range starts at the given date itself, 22:30, and not at the full
    // hour.
    EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::hour, evening).start, evening);
}

TEST(Calendar, CountsWholeUnitsBetweenDates) {
    Calendar calendar = newYorkCalendar();
    // Larger units are counted first and the rest goes to the smaller one. From 20 November to 25
    // February three months reach 20 February, which leaves 5 days. One day short of a month is 0
    // months and the full 30 days.
    struct Case {
        const char* name;
        DateComponents from;
        DateComponents to;
        int months;
        int days;
    } cases[] = {
        {"one day short of a month", dayAndTime(2013, 1, 15), dayAndTime(2013, 2, 14), 0, 30},
        {"exactly a month", dayAndTime(2013, 1, 15), dayAndTime(2013, 2, 15), 1, 0},
        {"backwards", dayAndTime(2013, 2, 15), dayAndTime(2013, 1, 15), -1, 0},
        {"across a year", dayAndTime(2012, 11, 20), dayAndTime(2013, 2, 25), 3, 5},
        {"same day", dayAndTime(2013, 5, 1, 8), dayAndTime(2013, 5, 1, 23), 0, 0},
    };
    for (const Case& c : cases) {
        DateComponents difference = calendar.componentsFromDateToDate(
            CalendarUnit::month | CalendarUnit::day, *calendar.dateFromComponents(c.from),
            *calendar.dateFromComponents(c.to));
        EXPECT_EQ(difference.month, c.months) << c.name;
        EXPECT_EQ(difference.day, c.days) << c.name;
        // A unit that was not asked for stays empty, while one that was asked for is 0 if nothing
        // fits.
        EXPECT_FALSE(difference.year) << c.name;
    }
    // A month short of an hour to summer time still counts its calendar days in full.
    DateComponents march = calendar.componentsFromDateToDate(
        CalendarUnit::day, localDate(calendar, 2013, 3, 1), localDate(calendar, 2013, 4, 1));
    // The span is 31 * 24 - 1 = 743 hours. Dividing elapsed time by 24 hours would give 30.
    EXPECT_EQ(march.day, 31);
}

TEST(Calendar, CopiesAreIndependent) {
    Calendar original = newYorkCalendar();
    Calendar copy = original;
    // The copy gets its own zone and first weekday; neither change may reach the original.
    copy.setTimeZone(TimeZone::utc());
    copy.setFirstWeekday(2);
    EXPECT_EQ(original.timeZone().name(), "America/New_York");
    EXPECT_EQ(original.firstWeekday(), 1);
    Date instant(1367409780);
    // The instant is 12:03 UTC, so the original still shows 8 in New York while the copy shows 12.
    EXPECT_EQ(original.components(CalendarUnit::hour, instant).hour, 8);
    EXPECT_EQ(copy.components(CalendarUnit::hour, instant).hour, 12);
}

TEST(Calendar, DatesOutsideAnyCalendarMoveNowhere) {
    Calendar calendar = newYorkCalendar();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The last value is finite but far beyond what a calendar can express, so a check for infinity
    // alone would not be enough.
    for (double seconds : {kInfinity, -kInfinity, 1e300}) {
        Date date(seconds);
        EXPECT_FALSE(calendar.dateByAddingComponents({.day = 1}, date, MonthEnd::overflow))
            << seconds;
        EXPECT_EQ(calendar.startOfDayForDate(date), date) << seconds;
        // With no month to find, the range is empty and sits at the date itself.
        EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::month, date), (DateInterval{date, 0}))
            << seconds;
    }
    Date nan(std::nan(""));
    EXPECT_EQ(calendar.components(kDayAndTime, nan), DateComponents{});
    EXPECT_FALSE(calendar.dateByAddingComponents({.month = 1}, nan));
    // NaN differs from itself, so equality cannot be used to show that it came back unchanged.
    EXPECT_TRUE(std::isnan(calendar.startOfDayForDate(nan).timeIntervalSince1970()));
    EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::day, nan).duration, 0);
    // One end outside the calendar is enough to leave the whole difference empty, even though the
    // other end is valid.
    EXPECT_EQ(calendar.componentsFromDateToDate(CalendarUnit::day, Date(0), Date(kInfinity)),
              DateComponents{});
}

TEST(Calendar, SharedBetweenThreads) {
    Calendar calendar = newYorkCalendar();
    Date instant(1367409780); // 2013-05-01 12:03:00 UTC
    // The workers count mismatches here and the main thread judges the total once they have
    // finished.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The workers share the one calendar by reference and read it while the main thread keeps
        // changing its zone.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The instant is 08:03 in New York and 14:03 in Berlin, so the day is 1 whichever
                // zone is set.
                if (calendar.components(CalendarUnit::day, instant).day != 1)
                    ++wrong;
                // Copying has to be sound while the zone is being replaced. Neither zone changes
                // its clocks in May, so the month always lasts 31 full days.
                Calendar copy = calendar;
                if (copy.rangeOfUnit(CalendarUnit::month, instant).duration != 31 * kDay)
                    ++wrong;
            }
        });
    }
    // Both zones agree on the day and the length of May.
    for (int i = 0; i < 50; ++i)
        calendar.setTimeZone(*TimeZone::named(i % 2 ? "America/New_York" : "Europe/Berlin"));
    // The threads use this function's locals, so they must end before it returns.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
