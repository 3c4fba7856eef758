/*
 * Turns dates into text and back through ICU-style patterns, and builds two calendar titles with
 * Formatters. The pattern formatters are cached per thread, so the conversions share no state
 * between threads. When a date text is read back, its length alone selects the pattern. OFX texts
 * lose everything from the first bracket on, then go to the fixed-width reader; only a text whose
 * form it does not know falls through to the slower choice of patterns by length.
 */
#include "logic/rules/date_with_string.h"

#include "logic/rules/formatters.h"
#include "logic/rules/ofx_date_text.h"
#include "logic/rules/string_methods.h"
#include "logic/rules/utf8_text.h"
#include "store/stored_date.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"

#include <charconv>
#include <map>
#include <memory>

namespace ledrix {

namespace {

using platform::DateFormatter;
using platform::DateFormatterStyle;

// These patterns and the lengths tested in dateWithString belong together: "2013-05-01 14:03:00
// +0200" has 25 characters, and "2013-05-01 02:03:00 PM +0200" has 28. A change to one must be
// carried over to the other.
constexpr std::string_view kDatePattern = "yyyy-MM-dd HH:mm:ss ZZ";
constexpr std::string_view kTwelveHourDatePattern = "yyyy-MM-dd hh:mm:ss a ZZ";

// A formatter in en-US with the given pattern and the device's zone at each use, one per thread
// and pattern, so date texts never depend on the user's locale and threads never wait.
DateFormatter& fixedFormatter(std::string_view pattern) {
    // The transparent std::less<> lets find take the string_view as it is; a std::string is built
    // only when a new pattern is stored. Entries are never removed, so the returned reference
    // holds until the thread ends.
    thread_local std::map<std::string, std::unique_ptr<DateFormatter>, std::less<>> formatters;
    auto found = formatters.find(pattern);
    if (found == formatters.end()) {
        auto formatter = std::make_unique<DateFormatter>();
        formatter->setLocale(platform::Locale("en_US"));
        formatter->setDateFormat(pattern);
        found = formatters.emplace(std::string(pattern), std::move(formatter)).first;
    }
    return *found->second;
}

} // namespace

std::string DateWithString::description(Date date) {
    return fixedFormatter(kDatePattern).stringFromDate(date);
}

std::optional<Date> DateWithString::dateWithString(std::string_view text) {
    // Characters are counted here, not bytes, unlike the byte lengths in parseOfxDateByPatterns.
    switch (utf8::length(text)) {
    case 25:
    case 27:
        return fixedFormatter(kDatePattern).dateFromString(text);
    case 28:
        return fixedFormatter(kTwelveHourDatePattern).dateFromString(text);
    default:
        return std::nullopt;
    }
}

std::string DateWithString::doubleDescription(std::optional<Date> date) {
    // 32 characters hold any 64-bit integer or the shortest form of any double, so the error code
    // needs no check. to_chars writes no terminating zero; the text ends at result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, timeInterval(date));
    return std::string(text, result.ptr);
}

// Reverses doubleDescription: a missing date is written as 0, and 0 is read back as no date.
std::optional<Date> DateWithString::dateWithDoubleString(std::string_view text) {
    return dateWithTimeInterval(StringMethods::doubleValue(text));
}

std::optional<Date> DateWithString::parseOfxDate(std::optional<std::string_view> ofxText) {
    if (!ofxText) {
        return std::nullopt;
    }
    // One reader per thread in the device's zone, made anew when the zone changes.
    thread_local std::optional<OfxDateReader> reader;
    // The zone is asked for on every call, so a thread that outlives a change of the device's zone
    // does not go on reading with the old one.
    platform::TimeZone zone = platform::TimeZone::defaultTimeZone();
    if (!reader || !(reader->zone() == zone)) {
        reader.emplace(std::move(zone));
    }
    return parseOfxDate(*ofxText, *reader);
}

std::optional<Date> DateWithString::parseOfxDate(std::string_view ofxText, OfxDateReader& reader) {
    const std::string_view text = ofxText.substr(0, ofxText.find('['));
    Date date;
    // Both date and noDate are final answers. A text the reader recognises but rejects is not
    // tried again with the patterns.
    switch (reader.read(text, date)) {
    case OfxDateReader::Outcome::date:
        return date;
    case OfxDateReader::Outcome::noDate:
        return std::nullopt;
    case OfxDateReader::Outcome::unknown:
        break;
    }
    return parseOfxDateByPatterns(text);
}

std::optional<Date>
DateWithString::parseOfxDateByPatterns(std::optional<std::string_view> ofxText) {
    if (!ofxText) {
        return std::nullopt;
    }
    // The bracketed zone ("[-5:EST]") is cut off and never used: OFX dates are local dates.
    const std::string_view text = ofxText->substr(0, ofxText->find('['));
    // Length in bytes after the cut: "20130115120000.000[-5:EST]" counts as 18 and is read with
    // milliseconds.
    const std::size_t length = text.size();

    std::string toParse;
    std::string_view pattern;
    // Eight characters fit two forms, told apart by the dot: "13.01.15" and "20130115".
    if (length == 8) {
        pattern = text.find('.') != std::string_view::npos ? "yy.MM.dd" : "yyyyMMdd";
        toParse = text;
    } else if (length == 10) {
        pattern = "yyyy-MM-dd";
        toParse = text;
    } else if (length == 14) {
        pattern = "yyyyMMddHHmmss";
        toParse = text;
    } else if (length == 18) {
        pattern = "yyyyMMddHHmmss.SSS";
        toParse = text;
    } else if (length == 19) {
        pattern = "MM/dd/yyyy HH:mm:ss";
        toParse = text;
    } else if (length == 21 || length == 22) {
        // Date and time followed by three characters of a zone; the reading of the date and
        // time stops before them, as a zone never decides an OFX date here.
        pattern = "yyyyMMddHHmmss";
        toParse = text.substr(0, 14);
    } else if (length >= 23) {
        pattern = "yyyyMMddHHmmss.SSSzzz";
        toParse = std::string(text.substr(0, 18)) + std::string(text.substr(length - 4, 3));
    }
    // A length without a branch, such as 9, leaves toParse empty and ends here, before the empty
    // pattern could be used. Each branch above yields at least 8 characters.
    if (toParse.size() <= 5) {
        return std::nullopt;
    }
    return fixedFormatter(pattern).dateFromString(toParse);
}

std::string DateWithString::calendarDateTitle(Date beginDate, Date endDate) {
    const Formatters& formatters = Formatters::shared();
    if (formatters.shortDateString(beginDate) == formatters.shortDateString(endDate)) {
        return formatters.mediumDateNoTimeString(beginDate);
    }
    // The range title may still be a single name: a period covering exactly one month gives that
    // month's title.
    return formatters.stringFromBeginDate(std::optional(beginDate), std::optional(endDate), 200.0);
}

std::string DateWithString::calendarMonthTitle(Date date) {
    const platform::DateComponents c = platform::Calendar::currentCalendar().components(
        platform::CalendarUnit::year | platform::CalendarUnit::month, date);
    // Months count from 1 and the array from 0, so March (3) takes entry 2. A missing month or
    // year counts as 1.
    const std::vector<std::string> months = Formatters::monthsArray();
    return months.at(static_cast<std::size_t>(c.month.value_or(1) - 1)) + ", " +
           std::to_string(c.year.value_or(1));
}

} // namespace ledrix
