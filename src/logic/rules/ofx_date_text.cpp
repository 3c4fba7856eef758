#include "logic/rules/ofx_date_text.h"

#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/tztrans.h>

#include <memory>

namespace ledrix {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// The first year read here: the patterns' calendar is Julian before October 1582.
constexpr int kFirstGregorianYear = 1601;
// Offsets kept per day before the cache starts again (a statement spans a few hundred days).
constexpr std::size_t kKeptDays = 4096;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The number of the digits at [at, at + count); -1 when one is not a digit.
int number(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// True when the text has the shape: 'd' a digit, any other character itself.
bool hasShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !isDigit(text[i]) : text[i] != shape[i])
            return false;
    return true;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool inRange(const OfxWallClock& w) {
    return w.month >= 1 && w.month <= 12 && w.day >= 1 && w.day <= daysInMonth(w.year, w.month) &&
           w.hour >= 0 && w.hour <= 23 && w.minute >= 0 && w.minute <= 59 && w.second >= 0 &&
           w.second <= 59 && w.millisecond >= 0 && w.millisecond <= 999;
}

// Days from 1970-01-01 to the day in the proleptic Gregorian calendar.
std::int64_t daysSince1970(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::int64_t wallMilliseconds(const OfxWallClock& w) {
    return daysSince1970(w.year, w.month, w.day) * kMillisecondsPerDay +
           ((w.hour * 60 + w.minute) * 60 + w.second) * std::int64_t{1000} + w.millisecond;
}

OfxWallClock fourteenDigits(std::string_view text) {
    return {number(text, 0, 4), number(text, 4, 2),  number(text, 6, 2),
            number(text, 8, 2), number(text, 10, 2), number(text, 12, 2)};
}

} // namespace

OfxDateReader::OfxDateReader(platform::TimeZone zone) : zone_(std::move(zone)) {}

std::optional<OfxWallClock> OfxDateReader::leadingDigits(std::string_view text, std::size_t count) {
    if ((count != 8 && count != 14) || text.size() < count || number(text, 0, count / 2) < 0 ||
        number(text, count / 2, count - count / 2) < 0)
        return std::nullopt;
    if (count == 8)
        return OfxWallClock{number(text, 0, 4), number(text, 4, 2), number(text, 6, 2)};
    return fourteenDigits(text);
}

OfxDateReader::Outcome OfxDateReader::read(std::string_view text, platform::Date& date) {
    const std::size_t length = text.size();
    // The lengths the patterns have; every pattern starts with a number.
    const bool patternLength =
        length == 8 || length == 10 || length == 14 || length == 18 || length == 19 || length >= 21;
    if (!patternLength || isAsciiLetter(text[0]))
        return Outcome::noDate;
    OfxWallClock w;
    if (length == 8 && text.find('.') != std::string_view::npos) {
        if (!hasShape(text, "dd.dd.dd"))
            return Outcome::unknown;
        const int twoDigitYear = number(text, 0, 2);
        if (twoDigitYear == 49 || twoDigitYear == 50)
            return Outcome::unknown;
        w = {twoDigitYear + (twoDigitYear < 49 ? 2000 : 1900), number(text, 3, 2),
             number(text, 6, 2)};
    } else if (length == 8) {
        if (!hasShape(text, "dddddddd"))
            return Outcome::unknown;
        w = {number(text, 0, 4), number(text, 4, 2), number(text, 6, 2)};
    } else if (length == 10) {
        if (!hasShape(text, "dddd-dd-dd"))
            return Outcome::unknown;
        w = {number(text, 0, 4), number(text, 5, 2), number(text, 8, 2)};
    } else if (length == 14 || length == 21 || length == 22) {
        // Texts of 21 and 22 characters are read by their first 14.
        if (!hasShape(text.substr(0, 14), "dddddddddddddd"))
            return Outcome::unknown;
        w = fourteenDigits(text);
    } else if (length == 18) {
        if (!hasShape(text, "dddddddddddddd.ddd"))
            return Outcome::unknown;
        w = fourteenDigits(text);
        w.millisecond = number(text, 15, 3);
    } else if (length == 19) {
        if (!hasShape(text, "dd/dd/dddd dd:dd:dd"))
            return Outcome::unknown;
        w = {number(text, 6, 4),  number(text, 0, 2),  number(text, 3, 2),
             number(text, 11, 2), number(text, 14, 2), number(text, 17, 2)};
    } else {
        // 23 characters and more: the long form reads a zone name.
        return Outcome::unknown;
    }
    if (w.year < kFirstGregorianYear)
        return Outcome::unknown;
    if (!inRange(w))
        return Outcome::noDate;
    const std::optional<std::int64_t> offset = steadyOffset(daysSince1970(w.year, w.month, w.day));
    if (!offset)
        return Outcome::unknown;
    // Whole milliseconds, then seconds: the patterns compute the same double the same way.
    date = platform::Date(static_cast<double>(wallMilliseconds(w) - *offset) / 1000.0);
    return Outcome::date;
}

std::optional<platform::Date> OfxDateReader::dateAtOrAfter(const OfxWallClock& wall) {
    if (!inRange(wall))
        return std::nullopt;
    if (wall.year >= kFirstGregorianYear)
        if (const auto offset = steadyOffset(daysSince1970(wall.year, wall.month, wall.day)))
            return platform::Date(static_cast<double>(wallMilliseconds(wall) - *offset) / 1000.0);
    // A day when the clock changes (or a year of the Julian calendar): the calendar decides,
    // moving a skipped time to the end of the gap.
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone_.icuTimeZone(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    calendar.setLenient(true);
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar.clear();
    calendar.set(wall.year, wall.month - 1, wall.day, wall.hour, wall.minute, wall.second);
    calendar.set(UCAL_MILLISECOND, wall.millisecond);
    const UDate milliseconds = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return platform::Date(milliseconds / 1000.0);
}

std::optional<std::int64_t> OfxDateReader::steadyOffset(std::int64_t day) {
    if (const auto known = offsets_.find(day); known != offsets_.end())
        return known->second;
    if (offsets_.size() >= kKeptDays)
        offsets_.clear();
    std::optional<std::int64_t> offset;
    const icu::TimeZone& zone = zone_.icuTimeZone();
    const double midnight = static_cast<double>(day * kMillisecondsPerDay);
    // Offsets lie within a day of GMT, so a day's wall times fall between these instants.
    const double from = midnight - 2.0 * kMillisecondsPerDay;
    const double to = midnight + 3.0 * kMillisecondsPerDay;
    if (const auto* rules = dynamic_cast<const icu::BasicTimeZone*>(&zone)) {
        icu::TimeZoneTransition transition;
        const bool changes =
            rules->getNextTransition(from, false, transition) && transition.getTime() <= to;
        std::int32_t raw = 0, saving = 0;
        UErrorCode status = U_ZERO_ERROR;
        zone.getOffset(midnight, false, raw, saving, status);
        if (!changes && U_SUCCESS(status))
            offset = std::int64_t{raw} + saving;
    }
    offsets_.emplace(day, offset);
    return offset;
}

} // namespace ledrix
