#include "platform/foundation/date_formatter.h"

#include "platform/foundation/icu_text.h"

#include <unicode/calendar.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>

#include <cmath>

namespace platform {

using icu_text::toUtf8;
using icu_text::fromUtf8;

namespace {

constexpr double kFormatterMillisecondsPerSecond = 1000.0;
// 1950-01-01 00:00:00 UTC: two-digit years fall in 1950 to 2049.
constexpr double kTwoDigitYearStart = -631152000.0;

// ICU writes U+202F (and in some locales U+00A0) where people type a plain space; reading maps
// all three to the plain space in both the pattern and the text.
icu::UnicodeString withPlainSpaces(icu::UnicodeString text) {
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(u" "));
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00A0)), icu::UnicodeString(u" "));
    return text;
}

// No date text has more digits in a row than "yyyyMMddHHmmssSSS". ICU 72 reads a fraction of a
// second of any length into a 32-bit power of ten that overflows, and divides by zero from 35
// digits on, so a statement line of digits would bring the program down; longer runs (of any
// script's digits, as ICU reads them all) are refused before ICU sees them.
constexpr int32_t kLongestDigitRun = 18;

bool hasOverlongDigitRun(const icu::UnicodeString& text) {
    int32_t run = 0;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        run = u_isdigit(text.char32At(i)) ? run + 1 : 0;
        if (run > kLongestDigitRun)
            return true;
    }
    return false;
}

icu::DateFormat::EStyle icuStyle(DateFormatterStyle style) {
    switch (style) {
    case DateFormatterStyle::shortStyle:
        return icu::DateFormat::kShort;
    case DateFormatterStyle::mediumStyle:
        return icu::DateFormat::kMedium;
    case DateFormatterStyle::longStyle:
        return icu::DateFormat::kLong;
    case DateFormatterStyle::fullStyle:
        return icu::DateFormat::kFull;
    case DateFormatterStyle::noStyle:
        break;
    }
    return icu::DateFormat::kNone;
}

std::vector<std::string> symbolList(const icu::UnicodeString* symbols, int32_t count,
                                    int32_t first) {
    std::vector<std::string> result;
    for (int32_t i = first; i < count; ++i)
        result.push_back(toUtf8(symbols[i]));
    return result;
}

} // namespace

DateFormatter::DateFormatter() = default;
DateFormatter::~DateFormatter() = default;

// Setters drop the ICU formatter only on a real change: sharers set every property before each
// use, and a rebuild costs far more than formatting.
void DateFormatter::setLocale(std::optional<Locale> locale) {
    std::lock_guard lock(mutex_);
    if (locale_ == locale)
        return;
    locale_ = std::move(locale);
    format_.reset();
}

void DateFormatter::setTimeZone(std::optional<TimeZone> zone) {
    std::lock_guard lock(mutex_);
    if (zone_ == zone)
        return;
    zone_ = std::move(zone);
    format_.reset();
}

Locale DateFormatter::locale() const {
    std::lock_guard lock(mutex_);
    return effectiveLocale();
}

TimeZone DateFormatter::timeZone() const {
    std::lock_guard lock(mutex_);
    return effectiveTimeZone();
}

void DateFormatter::setDateStyle(DateFormatterStyle style) {
    std::lock_guard lock(mutex_);
    if (dateStyle_ == style)
        return;
    dateStyle_ = style;
    format_.reset();
}

void DateFormatter::setTimeStyle(DateFormatterStyle style) {
    std::lock_guard lock(mutex_);
    if (timeStyle_ == style)
        return;
    timeStyle_ = style;
    format_.reset();
}

DateFormatterStyle DateFormatter::dateStyle() const {
    std::lock_guard lock(mutex_);
    return dateStyle_;
}

DateFormatterStyle DateFormatter::timeStyle() const {
    std::lock_guard lock(mutex_);
    return timeStyle_;
}

void DateFormatter::setDateFormat(std::string_view pattern) {
    std::lock_guard lock(mutex_);
    if (pattern_ == pattern)
        return;
    pattern_ = pattern;
    format_.reset();
}

std::string DateFormatter::dateFormat() const {
    std::lock_guard lock(mutex_);
    if (!pattern_.empty())
        return pattern_;
    icu::SimpleDateFormat* icuFormat = format();
    if (!icuFormat)
        return {};
    icu::UnicodeString pattern;
    icuFormat->toPattern(pattern);
    return toUtf8(pattern);
}

Locale DateFormatter::effectiveLocale() const {
    return locale_ ? *locale_ : Locale::currentLocale();
}

TimeZone DateFormatter::effectiveTimeZone() const {
    return zone_ ? *zone_ : TimeZone::defaultTimeZone();
}

icu::SimpleDateFormat* DateFormatter::format() const {
    Locale locale = effectiveLocale();
    TimeZone zone = effectiveTimeZone();
    std::string key = locale.localeIdentifier() + '\n' + zone.name();
    if (format_ && key == builtFor_)
        return format_.get();
    format_.reset();
    parseFormat_.reset();
    builtFor_ = key;

    std::unique_ptr<icu::SimpleDateFormat> built;
    if (!pattern_.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        built =
            std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern_), locale.icuLocale(), status);
        if (U_FAILURE(status))
            return nullptr;
    } else {
        if (dateStyle_ == DateFormatterStyle::noStyle && timeStyle_ == DateFormatterStyle::noStyle)
            return nullptr;
        // Every date style ICU builds is a SimpleDateFormat.
        std::unique_ptr<icu::DateFormat> styled(icu::DateFormat::createDateTimeInstance(
            icuStyle(dateStyle_), icuStyle(timeStyle_), locale.icuLocale()));
        auto* simple = dynamic_cast<icu::SimpleDateFormat*>(styled.get());
        if (!simple)
            return nullptr;
        styled.release();
        built.reset(simple);
    }
    built->setTimeZone(zone.icuTimeZone());
    built->setLenient(false);
    UErrorCode status = U_ZERO_ERROR;
    built->set2DigitYearStart(kTwoDigitYearStart * kFormatterMillisecondsPerSecond, status);
    format_ = std::move(built);
    return format_.get();
}

icu::SimpleDateFormat* DateFormatter::parseFormat() const {
    icu::SimpleDateFormat* icuFormat = format();
    if (!icuFormat)
        return nullptr;
    if (!parseFormat_) {
        parseFormat_.reset(icuFormat->clone());
        icu::UnicodeString pattern;
        icuFormat->toPattern(pattern);
        parseFormat_->applyPattern(withPlainSpaces(pattern));
        // A date's fields are plain digits. ICU's number reader would also take an exponent
        // ("12e-34"), and then counts the exponent's digits into the field's, which for a fraction
        // of a second overflows into a division by zero well below the digit limit above.
        if (const auto* numbers =
                dynamic_cast<const icu::DecimalFormat*>(parseFormat_->getNumberFormat())) {
            std::unique_ptr<icu::DecimalFormat> plain(numbers->clone());
            plain->setParseNoExponent(true);
            parseFormat_->adoptNumberFormat(plain.release());
        }
    }
    return parseFormat_.get();
}

std::string DateFormatter::stringFromDate(Date date) const {
    // ICU's conversions of a NaN or an infinity to calendar fields are undefined.
    if (!std::isfinite(date.timeIntervalSince1970()))
        return {};
    std::lock_guard lock(mutex_);
    icu::SimpleDateFormat* icuFormat = format();
    if (!icuFormat)
        return {};
    icu::UnicodeString text;
    icuFormat->format(date.timeIntervalSince1970() * kFormatterMillisecondsPerSecond, text);
    return toUtf8(text);
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
    std::lock_guard lock(mutex_);
    icu::SimpleDateFormat* icuFormat = parseFormat();
    if (!icuFormat || text.empty())
        return std::nullopt;
    icu::UnicodeString input = withPlainSpaces(fromUtf8(text));
    if (hasOverlongDigitRun(input))
        return std::nullopt;
    icu::ParsePosition position(0);
    UDate parsed = icuFormat->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return Date(parsed / kFormatterMillisecondsPerSecond);
}

std::vector<std::string> DateFormatter::monthSymbols() const {
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(effectiveLocale().icuLocale(), status);
    int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    return symbolList(names, count, 0);
}

std::vector<std::string> DateFormatter::shortMonthSymbols() const {
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(effectiveLocale().icuLocale(), status);
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT,
                                                        icu::DateFormatSymbols::ABBREVIATED);
    return symbolList(names, count, 0);
}

// ICU's weekday lists keep an empty entry 0 so that index 1 is Sunday, as in calendar fields.
std::vector<std::string> DateFormatter::weekdaySymbols() const {
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(effectiveLocale().icuLocale(), status);
    int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    return symbolList(names, count, 1);
}

std::vector<std::string> DateFormatter::shortWeekdaySymbols() const {
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(effectiveLocale().icuLocale(), status);
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT,
                                                          icu::DateFormatSymbols::ABBREVIATED);
    return symbolList(names, count, 1);
}

} // namespace platform
