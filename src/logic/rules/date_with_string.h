// Dates as text: the system-wide text of a date (what every date gives when asked for its
// description, and what the settings store writes), its reading back, the stored form as text,
// the dates of OFX statements, and the two titles above the bills calendar. The stored form
// itself (whole seconds, 0 for no date) is store/stored_date.h's timeInterval and
// dateWithTimeInterval.
//
//   std::string text = DateWithString::description(date);  // "2013-05-01 14:03:00 +0200"
//   std::optional<Date> back = DateWithString::dateWithString(text);
//   std::optional<Date> posted = DateWithString::parseOfxDate("20130115120000.000[-5:EST]");
//
// The date text is formatted with the locale "en-US" in the device's time zone; the offset in
// the text decides the moment when it is read back, so a text written in one zone reads as the
// same instant in any other. OFX dates are read as local time of the device: the bracketed zone
// of an OFX date is never used.
#pragma once

#include "platform/foundation/date.h"

#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

class OfxDateReader;
using platform::Date;

class DateWithString {
public:
    // "yyyy-MM-dd HH:mm:ss ZZ" in en-US and the device's zone: 25 characters.
    static std::string description(Date date);
    // The date of a text of 25 or 27 characters in that form, or of 28 characters in the 12-hour
    // form "yyyy-MM-dd hh:mm:ss a ZZ"; no date for any other text.
    static std::optional<Date> dateWithString(std::string_view text);

    // The stored form as decimal text, integral values without a fraction ("1367409780").
    static std::string doubleDescription(std::optional<Date> date);
    // The date whose stored value the text holds; no date for a text without a number or with 0.
    static std::optional<Date> dateWithDoubleString(std::string_view text);

    // The date of an OFX date text, in local time; no date for a missing or unreadable text.
    // The fixed-width forms are read by OfxDateReader, anything else by ICU's patterns.
    static std::optional<Date> parseOfxDate(std::optional<std::string_view> text);
    // The same with a reader the caller keeps (in the device's zone), for many texts in a row.
    static std::optional<Date> parseOfxDate(std::string_view text, OfxDateReader& reader);
    // The same reading by the patterns alone, for every text.
    static std::optional<Date> parseOfxDateByPatterns(std::optional<std::string_view> text);

    // The title of a period of the bills calendar: one day in the medium style when both dates
    // fall on the same day, else the range title fitted to 200 points.
    static std::string calendarDateTitle(Date beginDate, Date endDate);
    // "March, 2013": the month's title from the string table and the year.
    static std::string calendarMonthTitle(Date date);
};

} // namespace ledrix
