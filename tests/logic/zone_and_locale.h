// Test helpers for date rules: run a test in a given device time zone and locale, and build
// local wall-clock dates in them, so a table of cases reads as a person would write it.
//
//   ZoneAndLocale place("Europe/Berlin", "de_DE");
//   EXPECT_EQ(PeriodMethods::calendarDate(local(2013, 5, 5, 14, 30)), local(2013, 5, 5));
#pragma once

#include "platform/foundation/calendar.h"
#include "platform/foundation/date.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"
#include "support/device_settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace platform {
// Dates in failure messages as the device zone's wall clock, which is how the cases are written.
inline void PrintTo(const Date& date, std::ostream* os) {
    const DateComponents c = Calendar::currentCalendar().components(
        CalendarUnit::year | CalendarUnit::month | CalendarUnit::day | CalendarUnit::hour |
            CalendarUnit::minute | CalendarUnit::second,
        date);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d (%.3f)", c.year.value_or(0),
                  c.month.value_or(0), c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0),
                  c.second.value_or(0), date.timeIntervalSince1970());
    *os << text;
}
} // namespace platform

namespace ledrix {

// Sets the device's time zone and locale for its lifetime.
class ZoneAndLocale {
public:
    ZoneAndLocale(const std::string& zone, const std::string& locale)
        : zone_(zone), locale_(locale) {}

private:
    ScopedTimeZone zone_;
    ScopedLocale locale_;
};

// The device zone's wall-clock time as a date.
inline platform::Date local(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0) {
    return platform::Calendar::currentCalendar()
        .dateFromComponents({.year = year,
                             .month = month,
                             .day = day,
                             .hour = hour,
                             .minute = minute,
                             .second = second})
        .value();
}

// The places every date rule is checked in: two zones with different daylight-saving dates and
// two locales with different first weekdays.
struct Place {
    const char* name;
    const char* zone;
    const char* locale;
    int firstWeekday; // 1 = Sunday
};

inline constexpr Place kPlaces[] = {
    {"NewYork_enUS", "America/New_York", "en_US", 1},
    {"Berlin_deDE", "Europe/Berlin", "de_DE", 2},
};

inline void PrintTo(const Place& place, std::ostream* os) {
    *os << place.name;
}

// A test run once per place, with the zone and locale set.
class InEachPlace : public ::testing::TestWithParam<Place> {
protected:
    InEachPlace() : place_(GetParam().zone, GetParam().locale) {}

private:
    ZoneAndLocale place_;
};

} // namespace ledrix
