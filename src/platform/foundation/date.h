// A point in time as seconds since 1970-01-01 00:00:00 UTC, kept as a double as the platform
// does. Dates carry no time zone; calendars and formatters give them one.
//
//   platform::Date due = platform::Date::now().addingTimeInterval(7 * 86400);
//   if (due > other) ...
#pragma once

#include <compare>

namespace platform {

// Seconds between 1970-01-01 and the platform's reference date, 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceDateOffset = 978307200.0;

class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    // The current time of platform::Clock: the wall clock in the program, the virtual clock in
    // tests.
    static Date now();

    static constexpr Date dateWithTimeIntervalSince1970(double seconds) { return Date(seconds); }
    static constexpr Date dateWithTimeIntervalSinceReferenceDate(double seconds) {
        return Date(seconds + kReferenceDateOffset);
    }
    static constexpr Date distantPast() { return Date(-63114076800.0); }  // year 0001
    static constexpr Date distantFuture() { return Date(64092211200.0); } // year 4001

    constexpr double timeIntervalSince1970() const { return seconds_; }
    constexpr double timeIntervalSinceReferenceDate() const {
        return seconds_ - kReferenceDateOffset;
    }
    constexpr double timeIntervalSinceDate(Date other) const { return seconds_ - other.seconds_; }
    double timeIntervalSinceNow() const { return seconds_ - now().seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0;
};

} // namespace platform
