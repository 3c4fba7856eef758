// Turns dates into text and back, by style (short, medium, long, full; date and time apart) or by
// an LDML pattern ("yyyy-MM-dd HH:mm:ss ZZ"), in a locale and a time zone.
//
//   platform::DateFormatter formatter;                       // device locale and zone
//   formatter.setDateStyle(platform::DateFormatterStyle::mediumStyle);
//   std::string text = formatter.stringFromDate(date);       // "May 1, 2013" in en_US
//
//   formatter.setLocale(platform::Locale("en_US"));
//   formatter.setDateFormat("yyyy-MM-dd HH:mm:ss ZZ");
//   std::optional<platform::Date> back = formatter.dateFromString("2013-05-01 14:03:00 +0200");
//
// Without a locale or zone of its own, a formatter follows the device's current ones, taken
// afresh at each use. Texts are what ICU writes, including the narrow no-break space (U+202F)
// that ICU 72 puts before AM and PM; reading accepts that space, a no-break space or a plain
// space alike. Reading is strict: the whole text must match and every field must be in range
// (30 February is no date). Two-digit years are read as 1950 to 2049.
//
// Threads: every formatter guards its settings and its ICU formatter with its own lock, so one
// formatter may be shared; a caller that sets properties and then formats must hold a lock of its
// own across both when others may reconfigure the same formatter in between.
#pragma once

#include "platform/foundation/date.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

namespace platform {

enum class DateFormatterStyle { noStyle, shortStyle, mediumStyle, longStyle, fullStyle };

class DateFormatter {
public:
    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // Empty: follow the device's current locale (zone).
    void setLocale(std::optional<Locale> locale);
    void setTimeZone(std::optional<TimeZone> zone);
    Locale locale() const;
    TimeZone timeZone() const;

    // Styles apply when no pattern is set; both at noStyle give the empty text.
    void setDateStyle(DateFormatterStyle style);
    void setTimeStyle(DateFormatterStyle style);
    DateFormatterStyle dateStyle() const;
    DateFormatterStyle timeStyle() const;
    // An LDML pattern; the empty pattern hands over to the styles again.
    void setDateFormat(std::string_view pattern);
    // The pattern set, or the one the styles give in the current locale.
    std::string dateFormat() const;

    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(std::string_view text) const;

    // Names in the formatter's locale, January (Sunday) first.
    std::vector<std::string> monthSymbols() const;
    std::vector<std::string> shortMonthSymbols() const;
    std::vector<std::string> weekdaySymbols() const;
    std::vector<std::string> shortWeekdaySymbols() const;

private:
    // Builds the ICU formatter when a setting or the device's locale or zone changed; null when
    // neither a pattern nor a style is set. Called with mutex_ held.
    icu::SimpleDateFormat* format() const;
    icu::SimpleDateFormat* parseFormat() const;
    Locale effectiveLocale() const;
    TimeZone effectiveTimeZone() const;

    std::optional<Locale> locale_;
    std::optional<TimeZone> zone_;
    DateFormatterStyle dateStyle_ = DateFormatterStyle::noStyle;
    DateFormatterStyle timeStyle_ = DateFormatterStyle::noStyle;
    std::string pattern_;

    mutable std::mutex mutex_;
    mutable std::unique_ptr<icu::SimpleDateFormat> format_;
    mutable std::unique_ptr<icu::SimpleDateFormat> parseFormat_;
    mutable std::string builtFor_; // locale and zone the ICU formatters were built for
};

} // namespace platform
