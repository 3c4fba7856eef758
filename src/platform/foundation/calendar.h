// A calendar in a time zone: it splits a Date into year, month, day and time of day and builds
// Dates back from such components, steps dates by calendar units, finds the start of a day, week,
// month or year, and counts days and months between dates.
//
//   platform::Calendar calendar = platform::Calendar::currentCalendar();
//   platform::DateComponents parts = calendar.components(
//       platform::CalendarUnit::year | platform::CalendarUnit::month, date);
//   platform::Date firstOfMonth = *calendar.dateFromComponents({.year = parts.year,
//                                                               .month = parts.month, .day = 1});
//
// The current calendar is the locale's calendar (Gregorian for nearly all) in the device's time
// zone, with the locale's first weekday (Sunday in en_US, Monday in de_DE); both are read afresh
// each time currentCalendar() is called. Months and weekdays count from 1; weekday 1 is Sunday.
//
// Building from components is lenient: components that overflow (day 31 of a 30-day month, day 0,
// month 13) carry into the neighbouring month or year. Adding units clamps at the month's end (31
// January + 1 month = 28 February) unless asked to overflow (3 March).
//
// A Calendar may be used from several threads: each holds its ICU calendar behind its own lock.
#pragma once

#include "platform/foundation/date.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"

#include <memory>
#include <mutex>
#include <optional>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace platform {

// Calendar units; the values are the platform's and are stored by the system (4 year, 8 month,
// 16 day, 256 week), so they never change.
enum class CalendarUnit : unsigned {
    era = 2,
    year = 4,
    month = 8,
    day = 16,
    hour = 32,
    minute = 64,
    second = 128,
    week = 256,
    weekday = 512,
};

constexpr CalendarUnit operator|(CalendarUnit a, CalendarUnit b) {
    return static_cast<CalendarUnit>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool contains(CalendarUnit set, CalendarUnit unit) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(unit)) != 0;
}

// Fields of a date, each present or not. `week` is a count of weeks where components are added
// or counted, and the week of the year where a date is split.
struct DateComponents {
    std::optional<int> era = std::nullopt;
    std::optional<int> year = std::nullopt;
    std::optional<int> month = std::nullopt;
    std::optional<int> day = std::nullopt;
    std::optional<int> hour = std::nullopt;
    std::optional<int> minute = std::nullopt;
    std::optional<int> second = std::nullopt;
    std::optional<int> week = std::nullopt;
    std::optional<int> weekday = std::nullopt;

    bool operator==(const DateComponents&) const = default;
};

// What adding months or years does when the day does not exist in the target month.
enum class MonthEnd {
    clamp,    // 31 January + 1 month = 28 (29) February
    overflow, // 31 January + 1 month = 3 (2) March
};

// A span of time: where a calendar unit that holds a date begins, and how long it lasts.
struct DateInterval {
    Date start;
    double duration = 0;

    Date end() const { return start.addingTimeInterval(duration); }
    bool operator==(const DateInterval&) const = default;
};

class Calendar {
public:
    // The current locale's calendar in the device's time zone.
    static Calendar currentCalendar();
    // The given locale's calendar (Gregorian for nearly all) in the given zone, with that
    // locale's first weekday.
    explicit Calendar(TimeZone zone = TimeZone::defaultTimeZone(),
                      const Locale& locale = Locale::currentLocale());

    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    ~Calendar();

    TimeZone timeZone() const;
    void setTimeZone(const TimeZone& zone);
    // 1 = Sunday ... 7 = Saturday.
    int firstWeekday() const;
    void setFirstWeekday(int weekday);

    // The components of the given units (an era, year, month, day, hour, minute, second, the week
    // of the year, the weekday); the others stay absent.
    DateComponents components(CalendarUnit units, Date date) const;
    // The date of those components, missing ones taken as their smallest value (year 1, month 1,
    // day 1, 00:00:00); overflowing ones carry. Only a year, month and day (and the time of day)
    // are used. None when the components are out of any sensible range.
    std::optional<Date> dateFromComponents(const DateComponents& components) const;
    // The date moved by each component present (year, month, week, day, hour, minute, second,
    // largest first). Days and larger units keep the wall-clock time across daylight-saving
    // changes; hours and smaller move the instant.
    std::optional<Date> dateByAddingComponents(const DateComponents& components, Date date,
                                               MonthEnd monthEnd = MonthEnd::clamp) const;

    Date startOfDayForDate(Date date) const;
    // The day, week (from firstWeekday()), month or year holding the date; for any other unit the
    // date itself with no length.
    DateInterval rangeOfUnit(CalendarUnit unit, Date date) const;
    // The whole units from one date to the other (negative when `to` is earlier), largest unit
    // first: 15 January to 14 February is 0 months and 30 days.
    DateComponents componentsFromDateToDate(CalendarUnit units, Date from, Date to) const;

private:
    // A copy of zone and ICU calendar taken under the lock, so copying races with no setter.
    struct State {
        TimeZone zone;
        std::unique_ptr<icu::Calendar> calendar;
    };
    explicit Calendar(State state);
    State copyState() const;

    TimeZone zone_;
    std::unique_ptr<icu::Calendar> calendar_;
    mutable std::mutex mutex_;
};

} // namespace platform
