/*
 * Reckons period boundaries, date steps, reminder times and range tests on the current calendar.
 * Most functions split a date into parts, change the year, month or day number, and let the
 * calendar rebuild it, so numbers out of range are carried by the calendar rather than by hand.
 * The public functions are mostly thin choices over the helpers in the unnamed namespace, which
 * work on one calendar kept per thread. The end dates, reminder leads and containment tests also
 * use plain seconds, 86400 to a day, and do not follow changes of the clock.
 */
#include "logic/rules/period_methods.h"

#include "platform/foundation/user_defaults.h"
#include "store/stored_date.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace ledrix {

namespace {

using platform::Calendar;
using platform::DateComponents;

struct DateParts {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 1;
};

// The current calendar, made once per thread and made anew when the default zone or the current
// locale changes: making a calendar costs more than most of the arithmetic asked of it, and the
// budget figures ask for thousands of period dates.
const Calendar& currentCalendar() {
    struct CachedCalendar {
        std::optional<Calendar> calendar;
        std::string zone;
        std::string locale;
    };
    // The returned reference points into this thread's cache, so it must not be handed to another
    // thread or kept for later, since a later call may rebuild the calendar in place.
    thread_local CachedCalendar cached;
    const platform::TimeZone zone = platform::TimeZone::defaultTimeZone();
    const platform::Locale locale = platform::Locale::currentLocale();
    if (!cached.calendar || cached.zone != zone.name() ||
        cached.locale != locale.localeIdentifier()) {
        cached.calendar.emplace(zone, locale);
        cached.zone = zone.name();
        cached.locale = locale.localeIdentifier();
    }
    return *cached.calendar;
}

// The fields are wall-clock values in the calendar's zone; a field the calendar leaves out takes
// the same default as in DateParts.
DateParts partsOf(const Calendar& calendar, Date date) {
    const DateComponents c = calendar.components(
        CalendarUnit::year | CalendarUnit::month | CalendarUnit::day | CalendarUnit::hour |
            CalendarUnit::minute | CalendarUnit::second | CalendarUnit::weekday,
        date);
    return DateParts{c.year.value_or(1),   c.month.value_or(1),  c.day.value_or(1),
                     c.hour.value_or(0),   c.minute.value_or(0), c.second.value_or(0),
                     c.weekday.value_or(1)};
}

// The date of the components, overflowing ones carried into the neighbouring month or year.
// When the calendar cannot build it (components far outside any calendar's range), the date the
// caller started from is the answer, as every period function gives its input back when it fails.
// Components arrive as 64-bit sums so that no step count can overflow on the way here.
Date build(const Calendar& calendar, Date fallback, std::int64_t year, std::int64_t month,
           std::int64_t day, int hour = 0, int minute = 0, int second = 0) {
    // The bound keeps the casts to int below exact: a step of 2,000,000,000 weeks arrives as a day
    // number near 14,000,000,000, which no 32-bit int holds, and ends here with the fallback.
    constexpr std::int64_t limit = 100'000'000;
    if (std::llabs(year) > limit || std::llabs(month) > limit || std::llabs(day) > limit) {
        return fallback;
    }
    const std::optional<Date> built = calendar.dateFromComponents({.year = static_cast<int>(year),
                                                                   .month = static_cast<int>(month),
                                                                   .day = static_cast<int>(day),
                                                                   .hour = hour,
                                                                   .minute = minute,
                                                                   .second = second});
    return built.value_or(fallback);
}

Date midnightOf(const Calendar& calendar, Date date) {
    const DateParts p = partsOf(calendar, date);
    return build(calendar, date, p.year, p.month, p.day);
}

// The date with its day (and time) moved by whole calendar days.
Date addDays(const Calendar& calendar, Date date, std::int64_t days, bool keepTime) {
    const DateParts p = partsOf(calendar, date);
    if (!keepTime) {
        // The day number may leave the month: 30 January plus 3 days is built as 33 January, which
        // the calendar reads as 2 February.
        return build(calendar, date, p.year, p.month, p.day + days);
    }
    return build(calendar, date, p.year, p.month, p.day + days, p.hour, p.minute, p.second);
}

// The date moved by n months (or years), keeping day and time; days missing in the target month
// carry into the next month.
Date addMonthsOverflowing(const Calendar& calendar, Date date, std::int64_t months,
                          std::int64_t years, bool keepTime) {
    const DateParts p = partsOf(calendar, date);
    if (!keepTime) {
        // A month sum above 12 is carried into the year: November plus 3 months is month 14,
        // February of the next year.
        return build(calendar, date, p.year + years, p.month + months, p.day);
    }
    return build(calendar, date, p.year + years, p.month + months, p.day, p.hour, p.minute,
                 p.second);
}

// The date moved by n months (or years), keeping the time; a day the target month lacks becomes
// its last day. The target month is found from the 1st of the date's month, then the day is
// lowered until the built date lies in it.
Date addMonthsClamped(const Calendar& calendar, Date date, std::int64_t months,
                      std::int64_t years) {
    const DateParts p = partsOf(calendar, date);
    // The 1st exists in every month, so no day can overflow here, and the parts read back from it
    // hold the year and month after any carry.
    const Date firstOfTarget = build(calendar, date, p.year + years, p.month + months, 1);
    const DateParts target = partsOf(calendar, firstOfTarget);
    // For 31 January 2023 plus one month, the tries with 31, 30 and 29 February land in March and
    // fail; 28 February is the first to lie in the target month.
    for (int day = p.day; day >= 1; --day) {
        const Date candidate = build(calendar, date, p.year + years, p.month + months, day, p.hour,
                                     p.minute, p.second);
        const DateParts built = partsOf(calendar, candidate);
        // When the step is out of range, build gives back the starting date for the target and the
        // candidate alike, so the months match on the first pass and the date is returned
        // unchanged.
        if (built.year == target.year && built.month == target.month) {
            return candidate;
        }
    }
    return date;
}

bool isPeriodUnit(CalendarUnit unit) {
    return unit == CalendarUnit::year || unit == CalendarUnit::month || unit == CalendarUnit::day ||
           unit == CalendarUnit::week;
}

// Midnight of the date plus `steps` units (week: 7 days per step), not clamped.
Date midnightPlusUnits(const Calendar& calendar, Date date, CalendarUnit unit, int steps) {
    const Date midnight = midnightOf(calendar, date);
    switch (unit) {
    case CalendarUnit::year:
        return addMonthsOverflowing(calendar, midnight, 0, steps, false);
    case CalendarUnit::month:
        return addMonthsOverflowing(calendar, midnight, steps, 0, false);
    case CalendarUnit::day:
        return addDays(calendar, midnight, steps, false);
    case CalendarUnit::week:
        return addDays(calendar, midnight, 7 * static_cast<std::int64_t>(steps), false);
    default:
        // The date itself, not its midnight: a unit that is no period leaves even the time of day
        // alone.
        return date;
    }
}

// What becomes of a day the target month lacks: lowered to that month's last day, or carried into
// the month after. Years need the choice as well as months, because most years have no 29
// February.
enum class MonthStep { clamped, overflowing };

// The date plus n units keeping the time; years and months step as asked.
Date stepKeepingTime(Date date, CalendarUnit unit, std::int64_t count, MonthStep years,
                     MonthStep months) {
    const Calendar& calendar = currentCalendar();
    switch (unit) {
    case CalendarUnit::year:
        return years == MonthStep::clamped ? addMonthsClamped(calendar, date, 0, count)
                                           : addMonthsOverflowing(calendar, date, 0, count, true);
    case CalendarUnit::month:
        return months == MonthStep::clamped ? addMonthsClamped(calendar, date, count, 0)
                                            : addMonthsOverflowing(calendar, date, count, 0, true);
    // Days and weeks move the day number and not a sum of seconds, so the wall-clock hour stays
    // the same across a change of the clock.
    case CalendarUnit::day:
        return addDays(calendar, date, count, true);
    case CalendarUnit::week:
        return addDays(calendar, date, 7 * static_cast<std::int64_t>(count), true);
    default:
        return date;
    }
}

// Rounds down before 1970 too: -0.5 becomes -1, where truncation would give 0.
double storedSeconds(Date date) {
    return std::floor(date.timeIntervalSince1970());
}

} // namespace

Date PeriodMethods::today() {
    return calendarDate(Date::now());
}
Date PeriodMethods::defaultDayBeginDate() {
    return today();
}
Date PeriodMethods::defaultDayEndDate() {
    return today();
}

Date PeriodMethods::defaultWeekBeginDate() {
    return beginPeriodDate(Date::now(), CalendarUnit::week);
}

Date PeriodMethods::defaultMonthBeginDate() {
    return beginPeriodDate(Date::now(), CalendarUnit::month);
}

Date PeriodMethods::defaultYearBeginDate() {
    return beginPeriodDate(Date::now(), CalendarUnit::year);
}

// The begin date is found first because endPeriodDateFor counts from the date it is given: a month
// counted from 15 May would end on 14 June, and one counted from 1 May ends on 31 May.
Date PeriodMethods::defaultWeekEndDate() {
    return endPeriodDateFor(defaultWeekBeginDate(), CalendarUnit::week);
}

Date PeriodMethods::defaultMonthEndDate() {
    return endPeriodDateFor(defaultMonthBeginDate(), CalendarUnit::month);
}

Date PeriodMethods::defaultYearEndDate() {
    return endPeriodDateFor(defaultYearBeginDate(), CalendarUnit::year);
}

Date PeriodMethods::defaultBeginDate(CalendarUnit unit) {
    const Date now = Date::now();
    return isPeriodUnit(unit) ? beginPeriodDate(now, unit) : now;
}

Date PeriodMethods::beginPeriodDate(Date date, CalendarUnit unit) {
    const Calendar& calendar = currentCalendar();
    const DateParts p = partsOf(calendar, date);
    switch (unit) {
    case CalendarUnit::year:
        return build(calendar, date, p.year, 1, 1);
    case CalendarUnit::month:
        return build(calendar, date, p.year, p.month, 1);
    case CalendarUnit::day:
        return build(calendar, date, p.year, p.month, p.day);
    case CalendarUnit::week: {
        // Adding 7 keeps the remainder from going negative: with weekday 1 and first weekday 2, (1
        // - 2 + 7) % 7 is 6, so the week began six days earlier. The day number below may then
        // drop under 1, and the calendar carries it back into the previous month.
        const int daysIntoWeek = (p.weekday - calendar.firstWeekday() + 7) % 7;
        return build(calendar, date, p.year, p.month, p.day - daysIntoWeek);
    }
    default:
        return date;
    }
}

Date PeriodMethods::endPeriodDateFor(Date date, CalendarUnit unit) {
    const Calendar& calendar = currentCalendar();
    if (unit == CalendarUnit::day) {
        // Answered without the subtraction below, so a day's end date is its own midnight even
        // when the day has 23 or 25 hours.
        return midnightOf(calendar, date);
    }
    // Without this test midnightPlusUnits would hand the date back and the subtraction below would
    // still move it a day earlier.
    if (!isPeriodUnit(unit)) {
        return date;
    }
    // The step is not clamped: from 31 January 2023 it is built as 31 February, read as 3 March,
    // and the result is 2 March. Callers who want the end of the date's own month need
    // monthEndDate.
    return midnightPlusUnits(calendar, date, unit, 1).addingTimeInterval(-86400);
}

Date PeriodMethods::monthEndDate(Date date) {
    const Calendar& calendar = currentCalendar();
    const Date end = endPeriodDateFor(date, CalendarUnit::month);
    const DateParts own = partsOf(calendar, date);
    const DateParts ofEnd = partsOf(calendar, end);
    // This holds when the date is on the 1st: 1 May gives 31 May. From 15 May the end is 14 June,
    // in another month, so the last day is built from the date's own month instead.
    if (own.year == ofEnd.year && own.month == ofEnd.month) {
        return end;
    }
    // Day 0 of the following month is the last day of this one.
    return build(calendar, date, own.year, own.month + 1, 0);
}

Date PeriodMethods::nextPeriodDate(Date date, CalendarUnit unit) {
    return midnightPlusUnits(currentCalendar(), date, unit, 1);
}

Date PeriodMethods::previuosPeriodDate(Date date, CalendarUnit unit) {
    return midnightPlusUnits(currentCalendar(), date, unit, -1);
}

Date PeriodMethods::nextDate(Date date, CalendarUnit unit) {
    return stepKeepingTime(date, unit, 1, MonthStep::overflowing, MonthStep::overflowing);
}

// A count of 1 is not the same as the overload without a count: from 31 January 2023, one month
// gives 28 February here and 3 March there.
Date PeriodMethods::nextDate(Date date, CalendarUnit unit, int count) {
    return stepKeepingTime(date, unit, count, MonthStep::overflowing, MonthStep::clamped);
}

Date PeriodMethods::prevDate(Date date, CalendarUnit unit, int count) {
    // Widened before the sign is turned, because the negative of the lowest int does not fit in an
    // int.
    return stepKeepingTime(date, unit, -static_cast<std::int64_t>(count), MonthStep::overflowing,
                           MonthStep::clamped);
}

// Differs from nextDate with a count in the year step alone: 29 February 2024 plus one year is 28
// February 2025 here and 1 March 2025 there.
Date PeriodMethods::intelectualNextDate(Date date, CalendarUnit unit, int countPeriod) {
    return stepKeepingTime(date, unit, countPeriod, MonthStep::clamped, MonthStep::clamped);
}

std::optional<Date> PeriodMethods::dateByAddingMonths(std::optional<Date> date, int months) {
    if (!date) {
        return std::nullopt;
    }
    // One step of n months is not n steps of one month: 31 January 2023 plus 2 months is 31 March,
    // but by way of 28 February it becomes 28 March.
    return addMonthsClamped(currentCalendar(), *date, months, 0);
}

Date PeriodMethods::dateByAddingDaysWithSec(Date date, int days) {
    return addDays(currentCalendar(), date, days, true);
}

Date PeriodMethods::dateByAddingDays(Date date, int days) {
    return addDays(currentCalendar(), date, days, false);
}

Date PeriodMethods::calendarDate(Date date) {
    return midnightOf(currentCalendar(), date);
}

std::optional<Date> PeriodMethods::endDayDate(std::optional<Date> date) {
    if (!date) {
        return std::nullopt;
    }
    // The next midnight comes from the calendar and not from adding 86400 s, so the result is the
    // day's last second whatever the day's length.
    return addDays(currentCalendar(), *date, 1, false).addingTimeInterval(-1);
}

Date PeriodMethods::calendarEndDate(Date date) {
    const Calendar& calendar = currentCalendar();
    Date candidate = date.addingTimeInterval(86399);
    // From the start of a day, 86399 s later is 23:59:59 when the day has 24 hours. On a shorter
    // day that instant already belongs to the next one, which its different start of day shows.
    if (calendar.startOfDayForDate(candidate) != calendar.startOfDayForDate(date)) {
        candidate = date.addingTimeInterval(82799); // a day of 23 hours
    }
    // If one second more is still the same day, the day is longer than 24 hours, and its last
    // second is 25 * 3600 - 1 = 89999 s from the start. After the 23-hour correction this test
    // fails, since 82800 s is already the next day.
    if (calendar.startOfDayForDate(candidate.addingTimeInterval(1)) ==
        calendar.startOfDayForDate(date)) {
        candidate = date.addingTimeInterval(89999); // a day of 25 hours
    }
    return candidate;
}

Date PeriodMethods::dateFromCalendarDate(Date date) {
    const Calendar& calendar = currentCalendar();
    const DateParts day = partsOf(calendar, date);
    // The clock is read once, so the hour, minute and second belong to the same moment.
    const DateParts now = partsOf(calendar, Date::now());
    return build(calendar, date, day.year, day.month, day.day, now.hour, now.minute, now.second);
}

Date PeriodMethods::currentNotificationDate(Date date) {
    const Calendar& calendar = currentCalendar();
    const DateParts time = partsOf(calendar, date);
    const DateParts now = partsOf(calendar, Date::now());
    return build(calendar, date, now.year, now.month, now.day, time.hour, time.minute, time.second);
}

// Both directions take their lead from here. Mind the names: dateByAddingSettingsDays moves a date
// earlier by the lead, and dateBySubtractionSettingsDays moves it later.
double PeriodMethods::reminderLead(int notifiedSettings) {
    switch (notifiedSettings) {
    case 0:
        return 7 * 86400;
    case 1:
        return 5 * 86400;
    case 2:
        return 3 * 86400;
    case 3:
        return 86400;
    default:
        return 0;
    }
}

Date PeriodMethods::dateByAddingSettingsDays(Date date) {
    const std::int64_t setting =
        platform::UserDefaults::standardUserDefaults()->integerForKey("notifiedSettings");
    // Clamping to -1 through 4 keeps the cast exact and changes no meaning, since values outside 0
    // to 3 have no lead. A stored 4294967296 becomes 4 here; cut to 32 bits it would be 0, a lead
    // of 7 days.
    return dateByAddingSettingsDays(date,
                                    static_cast<int>(std::clamp<std::int64_t>(setting, -1, 4)));
}

Date PeriodMethods::dateByAddingSettingsDays(Date date, int notifiedSettings) {
    const Calendar& calendar = currentCalendar();
    const Date early = date.addingTimeInterval(-reminderLead(notifiedSettings));
    const DateParts p = partsOf(calendar, early);
    // The seconds are passed as 0 to cut the time: with setting 3, 10 May 09:30:45 becomes 9 May
    // 09:30:00. The fallback is the date already moved by the lead, not the one passed in.
    return build(calendar, early, p.year, p.month, p.day, p.hour, p.minute, 0);
}

// Does not fully undo dateByAddingSettingsDays, because the seconds cut off there are not
// restored.
Date PeriodMethods::dateBySubtractionSettingsDays(Date date, int notified) {
    return date.addingTimeInterval(reminderLead(notified));
}

// Expects an end date at the midnight that starts the last day; the added seconds take in the rest
// of that day. Both bounds are included.
bool PeriodMethods::periodContainDate(Date date, Date beginDate, Date endDate) {
    return beginDate <= date && date <= endDate.addingTimeInterval(86399);
}

bool PeriodMethods::intersectPeriod(Date beginPeriod, Date endPeriod, Date inBeginPeriod,
                                    Date inEndPeriod) {
    // The last two tests are needed when the first period encloses the second: for 1 to 31 May
    // against 10 to 20 May, the first two fail and the third succeeds. Periods that share just one
    // day, such as 1 to 10 May and 10 to 20 May, also count as meeting.
    return periodContainDate(beginPeriod, inBeginPeriod, inEndPeriod) ||
           periodContainDate(endPeriod, inBeginPeriod, inEndPeriod) ||
           periodContainDate(inBeginPeriod, beginPeriod, endPeriod) ||
           periodContainDate(inEndPeriod, beginPeriod, endPeriod);
}

bool PeriodMethods::beetwenBeginDate(Date date, Date beginDate, Date endDate) {
    // All three dates lose their fractions, so a date half a second past a whole-second end still
    // counts as inside.
    const double at = storedSeconds(date);
    return storedSeconds(beginDate) <= at && at <= storedSeconds(endDate);
}

std::int32_t PeriodMethods::daysCountBetweenDate(Date first, Date second) {
    // Counts full spans of 86400 s and not changes of date: from 10:00 to 09:00 the next day is 0.
    // The count is negative when the second date is earlier by a day or more.
    const double days = std::trunc(second.timeIntervalSinceDate(first) / 86400);
    // The comparison is negated so that NaN, for which it is false, also enters this branch and
    // gives 0. Converting NaN or a number beyond 32 bits to an integer is undefined in C++, so
    // both must be dealt with before the cast.
    if (!(days > std::numeric_limits<std::int32_t>::min())) {
        return std::isnan(days) ? 0 : std::numeric_limits<std::int32_t>::min();
    }
    if (days >= std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(days);
}

int PeriodMethods::monthsCountBetweenDate(Date first, Date second) {
    const DateComponents difference = currentCalendar().componentsFromDateToDate(
        CalendarUnit::month | CalendarUnit::day, first, second);
    // The days left over after the whole months are not rounded into the count.
    return difference.month.value_or(0);
}

int PeriodMethods::calendarMonthsCountBetweenDate(Date first, Date second) {
    const Calendar& calendar = currentCalendar();
    const DateParts a = partsOf(calendar, first);
    const DateParts b = partsOf(calendar, second);
    // The added 1 counts the first month itself, and the days play no part: 31 December 2023 to 1
    // January 2024 is 12 * 1 + (1 - 12) + 1 = 2.
    return 12 * (b.year - a.year) + (b.month - a.month) + 1;
}

} // namespace ledrix
