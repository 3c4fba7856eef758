// OfxDateReader: the OFX date forms that are fixed-width digits, read without a date formatter.
// A statement holds a date text per entry, and banks that write the time of day make each one
// different; ICU's pattern parser costs tens of microseconds a text, so these forms are read
// here into the same dates, in the same zone, and every other text is left to the patterns
// (DateWithString::parseOfxDate does both).
//
//   OfxDateReader dates(platform::TimeZone::defaultTimeZone());
//   platform::Date date;
//   if (dates.read("20240105123456.000", date) == OfxDateReader::Outcome::date) ...
//
// The forms, of a text already cut before its "[": 8 digits (yyyyMMdd), "yy.MM.dd",
// "yyyy-MM-dd", 14 digits (yyyyMMddHHmmss), 14 digits, "." and 3 digits of milliseconds,
// "MM/dd/yyyy HH:mm:ss", and texts of 21 or 22 characters, of which the first 14 are read. A form
// with a field out of range (month 13, February 30, hour 24) is no date, as the patterns say too.
// The answer is `unknown`, for the patterns to give, for any other text that could still be a
// date, for years before 1601 (the patterns' calendar is Julian before 1582), for the two-digit
// years 49 and 50 (where the patterns' century window starts, which depends on the zone), and on
// a day when the zone changes its offset (a time in the gap is no date to the patterns).
#pragma once

#include "platform/foundation/date.h"
#include "platform/foundation/time_zone.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace ledrix {

// A wall-clock time as a date text writes it.
struct OfxWallClock {
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class OfxDateReader {
public:
    enum class Outcome { date, noDate, unknown };

    explicit OfxDateReader(platform::TimeZone zone);

    const platform::TimeZone& zone() const { return zone_; }

    // Reads a text cut before "[" (see the file's comment); `date` is set for Outcome::date.
    Outcome read(std::string_view text, platform::Date& date);

    // The wall-clock time in the zone; a time in a gap of the zone's clock (the hour skipped when
    // summer time starts) becomes the first valid time after the gap. None for a field out of
    // range.
    std::optional<platform::Date> dateAtOrAfter(const OfxWallClock& wall);

    // The first 8 or 14 characters of the text as yyyyMMdd or yyyyMMddHHmmss, when they are all
    // digits.
    static std::optional<OfxWallClock> leadingDigits(std::string_view text, std::size_t count);

private:
    // The zone's offset in milliseconds through the local day (days since 1970), or none when
    // the zone changes its offset near that day.
    std::optional<std::int64_t> steadyOffset(std::int64_t day);

    platform::TimeZone zone_;
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> offsets_;
};

} // namespace ledrix
