// A time zone of the tz database ("America/New_York", "Europe/Berlin", "UTC"), and the device's
// time zone, which calendars and date formatters use unless they are given another.
//
// The device's zone comes from the environment (TZ, else the host's configured zone) and can be
// replaced at run time, which tests do to pin dates to a known zone:
//
//   platform::TimeZone::setDefaultTimeZone(*platform::TimeZone::named("Europe/Berlin"));
//   int offset = platform::TimeZone::defaultTimeZone().secondsFromGMTForDate(date);
//
// A TimeZone is an immutable value, cheap to copy and safe to share between threads.
#pragma once

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace platform {

class TimeZone {
public:
    // The zone with that tz database identifier; none for an identifier ICU does not know.
    static std::optional<TimeZone> named(std::string_view identifier);
    // A zone at a fixed distance from GMT (east positive), named "GMT+0100" and the like.
    static TimeZone forSecondsFromGMT(int seconds);
    static TimeZone utc();

    // The device's zone: the one last set, else the one the environment gives.
    static TimeZone defaultTimeZone();
    static void setDefaultTimeZone(const TimeZone& zone);
    // Forgets a zone set before, so the environment's zone applies again (read anew).
    static void resetDefaultTimeZone();

    const std::string& name() const { return name_; }
    int secondsFromGMTForDate(Date date) const;
    bool isDaylightSavingTimeForDate(Date date) const;

    bool operator==(const TimeZone& other) const { return name_ == other.name_; }

    // The ICU zone behind it, for the other foundation classes; never null.
    const icu::TimeZone& icuTimeZone() const { return *zone_; }

private:
    explicit TimeZone(std::shared_ptr<const icu::TimeZone> zone);

    std::shared_ptr<const icu::TimeZone> zone_;
    std::string name_;
};

} // namespace platform
