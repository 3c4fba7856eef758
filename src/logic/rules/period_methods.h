// Period arithmetic: the current day, week, month and year; the start and end date of the period
// that holds a date; steps by day, week, month and year with and without month-end clamping; the
// reminder dates; and the tests and counts that screens, reports, budgets, repeat rules and
// reminders reckon with.
//
//   Date begin = PeriodMethods::beginPeriodDate(date, CalendarUnit::month);   // 1 May 00:00
//   Date end = PeriodMethods::endPeriodDateFor(begin, CalendarUnit::month);   // 31 May 00:00
//   if (PeriodMethods::periodContainDate(payment, begin, end)) ...
//
// Conventions every caller relies on:
// - The end date of a period is the start (midnight) of its last day, computed as the start of
//   the next period minus 86400 s (not minus one calendar day), so on a day of 23 or 25 hours it
//   lies an hour off midnight. Containment tests add 86399 s to an end date.
// - Arithmetic uses the current calendar, time zone and first weekday at the moment of each call.
// - A unit other than year, month, day and week (a repeat rule without a unit gives
//   CalendarUnit(2147483647)) leaves the date unchanged, unless a function says otherwise.
// - Steps that keep the time of day rebuild the date from its year, month, day, hour, minute and
//   second, so fractions of a second are dropped; components that overflow (31 April) carry into
//   the next month. Only the steps said to clamp keep a month's last day: 31 January plus one
//   month is 28 (29) February by a clamped step and 3 (2) March by one that is not.
#pragma once

#include "platform/foundation/calendar.h"
#include "platform/foundation/date.h"

#include <cstdint>
#include <optional>

namespace ledrix {

using platform::CalendarUnit;
using platform::Date;

// The unit of a repeat rule that does not repeat.
inline constexpr CalendarUnit kNoCalendarUnit = static_cast<CalendarUnit>(2147483647);

class PeriodMethods {
public:
    // Current periods, at the clock's present moment.
    static Date today();
    static Date defaultDayBeginDate();
    static Date defaultDayEndDate();
    static Date defaultWeekBeginDate();
    static Date defaultMonthBeginDate();
    static Date defaultYearBeginDate();
    static Date defaultWeekEndDate();
    static Date defaultMonthEndDate();
    static Date defaultYearEndDate();
    // The begin date of the current period of that unit; now for any other unit.
    static Date defaultBeginDate(CalendarUnit unit);

    // Period boundaries.
    // Start of the period holding the date: 1 January, the 1st, midnight, the week's first day.
    static Date beginPeriodDate(Date date, CalendarUnit unit);
    // Day: midnight of the date. Year, month, week: midnight of the date plus one unit, not
    // clamped, minus 86400 s, the end date of the period that begins at the date.
    static Date endPeriodDateFor(Date date, CalendarUnit unit);
    // Midnight of the last day of the date's own month (31 January for any day of January).
    static Date monthEndDate(Date date);
    // Midnight of the date plus (minus) one unit, not clamped.
    static Date nextPeriodDate(Date date, CalendarUnit unit);
    static Date previuosPeriodDate(Date date, CalendarUnit unit);

    // Steps that keep the time of day; counts may be negative.
    // +1 unit, not clamped.
    static Date nextDate(Date date, CalendarUnit unit);
    // +n units: years not clamped, months clamped.
    static Date nextDate(Date date, CalendarUnit unit, int count);
    // -n units: years not clamped, months clamped.
    static Date prevDate(Date date, CalendarUnit unit, int count);
    // +n units, years and months clamped: the step of repeat-rule occurrences.
    static Date intelectualNextDate(Date date, CalendarUnit unit, int countPeriod);
    // +n months, clamped; no date for no date.
    static std::optional<Date> dateByAddingMonths(std::optional<Date> date, int months);
    // +n calendar days keeping the time of day.
    static Date dateByAddingDaysWithSec(Date date, int days);
    // Midnight of the date's day plus n calendar days.
    static Date dateByAddingDays(Date date, int days);

    // Days.
    static Date calendarDate(Date date);
    // Midnight of the following day minus 1 s; no date for no date.
    static std::optional<Date> endDayDate(std::optional<Date> date);
    // For a date at the start of a day, the last second of that day on days of 23 and 25 hours.
    static Date calendarEndDate(Date date);
    // The date's day at the present hour, minute and second.
    static Date dateFromCalendarDate(Date date);
    // Today at the date's hour, minute and second.
    static Date currentNotificationDate(Date date);

    // Reminder dates. The lead is the device setting "notifiedSettings": 0 = 7 days, 1 = 5 days,
    // 2 = 3 days, 3 = 1 day (in seconds, not calendar days); other values mean no lead.
    static constexpr int kDefaultNotifiedSettings = 3;
    static double reminderLead(int notifiedSettings);
    // The date minus the lead of the device setting, cut to whole minutes.
    static Date dateByAddingSettingsDays(Date date);
    // The same with the setting's value given.
    static Date dateByAddingSettingsDays(Date date, int notifiedSettings);
    // The date plus the lead of the given setting value; unchanged for other values.
    static Date dateBySubtractionSettingsDays(Date date, int notified);

    // Tests and counts.
    // begin <= date <= end + 86399 s.
    static bool periodContainDate(Date date, Date beginDate, Date endDate);
    // Either period's begin or end lies in the other period.
    static bool intersectPeriod(Date beginPeriod, Date endPeriod, Date inBeginPeriod,
                                Date inEndPeriod);
    // begin <= date <= end in whole stored seconds, without the 86399 s.
    static bool beetwenBeginDate(Date date, Date beginDate, Date endDate);
    // (second - first) / 86400 s, truncated towards zero, saturated to 32 bits.
    static std::int32_t daysCountBetweenDate(Date first, Date second);
    // Whole calendar months from the first date to the second (15 January to 14 February is 0).
    static int monthsCountBetweenDate(Date first, Date second);
    // Calendar months touched, both ends included.
    static int calendarMonthsCountBetweenDate(Date first, Date second);
};

} // namespace ledrix
