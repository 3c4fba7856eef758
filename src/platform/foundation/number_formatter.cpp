/*
 * Formats and parses numbers through an ICU DecimalFormat built from stored settings. Setters only
 * record values under mutex_; format() compares them and the locale's name with those of its last
 * build and rebuilds when they differ, so a run of setter calls costs one build at the next use.
 * Getters for fraction digits, grouping and separators ask the built format and so report the
 * locale's defaults where nothing was set. format() and effectiveLocale() do not lock: the caller
 * must already hold mutex_, and keep it while using the returned pointer.
 */
#include "platform/foundation/number_formatter.h"

#include "platform/foundation/icu_text.h"

#include "platform/foundation/decimal.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>

namespace platform {

using icu_text::toUtf8;
using icu_text::fromUtf8;

namespace {

// noStyle starts from the decimal format too; format() then takes away its fraction digits and
// grouping.
UNumberFormatStyle icuStyle(NumberFormatterStyle style) {
    switch (style) {
    case NumberFormatterStyle::currencyStyle:
        return UNUM_CURRENCY;
    case NumberFormatterStyle::percentStyle:
        return UNUM_PERCENT;
    case NumberFormatterStyle::noStyle:
    case NumberFormatterStyle::decimalStyle:
        break;
    }
    return UNUM_DECIMAL;
}

// The modes differ most visibly below zero: -1.5 rounded to an integer is -1 with down (towards
// zero) but -2 with floor.
icu::DecimalFormat::ERoundingMode icuRoundingMode(RoundingMode mode) {
    switch (mode) {
    case RoundingMode::ceiling:
        return icu::DecimalFormat::kRoundCeiling;
    case RoundingMode::floor:
        return icu::DecimalFormat::kRoundFloor;
    case RoundingMode::down:
        return icu::DecimalFormat::kRoundDown;
    case RoundingMode::up:
        return icu::DecimalFormat::kRoundUp;
    case RoundingMode::halfDown:
        return icu::DecimalFormat::kRoundHalfDown;
    case RoundingMode::halfUp:
        return icu::DecimalFormat::kRoundHalfUp;
    case RoundingMode::halfEven:
        break;
    }
    return icu::DecimalFormat::kRoundHalfEven;
}

} // namespace

NumberFormatter::NumberFormatter(NumberFormatterStyle style) {
    settings_.style = style;
}

NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::setNumberStyle(NumberFormatterStyle style) {
    std::lock_guard lock(mutex_);
    settings_.style = style;
    // A new style drops the fraction and grouping overrides so that its own defaults apply; set
    // the style first and those values afterwards. Integer digits, separators, rounding and
    // currency settings survive.
    settings_.minimumFractionDigits.reset();
    settings_.maximumFractionDigits.reset();
    settings_.usesGroupingSeparator.reset();
}

NumberFormatterStyle NumberFormatter::numberStyle() const {
    std::lock_guard lock(mutex_);
    return settings_.style;
}

void NumberFormatter::setLocale(std::optional<Locale> locale) {
    std::lock_guard lock(mutex_);
    settings_.locale = std::move(locale);
}

Locale NumberFormatter::locale() const {
    std::lock_guard lock(mutex_);
    return effectiveLocale();
}

Locale NumberFormatter::effectiveLocale() const {
    // Looked up on each use, so a formatter without its own locale follows setCurrentLocale. This
    // takes the device settings' lock while mutex_ is held; the locale code never calls a
    // formatter, so the two locks are not taken in the opposite order.
    return settings_.locale ? *settings_.locale : Locale::currentLocale();
}

void NumberFormatter::setMinimumIntegerDigits(int digits) {
    std::lock_guard lock(mutex_);
    // Negative counts become 0.
    settings_.minimumIntegerDigits = std::max(digits, 0);
}

void NumberFormatter::setMinimumFractionDigits(int digits) {
    std::lock_guard lock(mutex_);
    settings_.minimumFractionDigits = std::max(digits, 0);
}

void NumberFormatter::setMaximumFractionDigits(int digits) {
    std::lock_guard lock(mutex_);
    settings_.maximumFractionDigits = std::max(digits, 0);
}

int NumberFormatter::minimumFractionDigits() const {
    std::lock_guard lock(mutex_);
    // Asks ICU rather than settings_, so the answer includes the style's defaults and any
    // adjustment between minimum and maximum.
    icu::DecimalFormat* icuFormat = format();
    return icuFormat ? icuFormat->getMinimumFractionDigits() : 0;
}

int NumberFormatter::maximumFractionDigits() const {
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    return icuFormat ? icuFormat->getMaximumFractionDigits() : 0;
}

void NumberFormatter::setRoundingMode(RoundingMode mode) {
    std::lock_guard lock(mutex_);
    settings_.roundingMode = mode;
}

RoundingMode NumberFormatter::roundingMode() const {
    std::lock_guard lock(mutex_);
    return settings_.roundingMode;
}

void NumberFormatter::setRoundingIncrement(double increment) {
    std::lock_guard lock(mutex_);
    // Zero, negative and NaN increments all become 0, which format() takes as no increment.
    settings_.roundingIncrement = increment > 0 ? increment : 0.0;
}

double NumberFormatter::roundingIncrement() const {
    std::lock_guard lock(mutex_);
    return settings_.roundingIncrement;
}

void NumberFormatter::setUsesGroupingSeparator(bool uses) {
    std::lock_guard lock(mutex_);
    settings_.usesGroupingSeparator = uses;
}

bool NumberFormatter::usesGroupingSeparator() const {
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    return icuFormat && icuFormat->isGroupingUsed();
}

void NumberFormatter::setGroupingSeparator(std::optional<std::string> separator) {
    std::lock_guard lock(mutex_);
    // nullopt brings back the locale's separator, while an empty text turns grouping off in
    // format().
    settings_.groupingSeparator = std::move(separator);
}

void NumberFormatter::setDecimalSeparator(std::optional<std::string> separator) {
    std::lock_guard lock(mutex_);
    settings_.decimalSeparator = std::move(separator);
}

void NumberFormatter::setCurrencySymbol(std::optional<std::string> symbol) {
    std::lock_guard lock(mutex_);
    settings_.currencySymbol = std::move(symbol);
}

void NumberFormatter::setCurrencyCode(std::optional<std::string> code) {
    std::lock_guard lock(mutex_);
    settings_.currencyCode = std::move(code);
}

std::string NumberFormatter::groupingSeparator() const {
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    return icuFormat ? toUtf8(icuFormat->getDecimalFormatSymbols()->getSymbol(
                           icu::DecimalFormatSymbols::kGroupingSeparatorSymbol))
                     : std::string();
}

std::string NumberFormatter::decimalSeparator() const {
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    return icuFormat ? toUtf8(icuFormat->getDecimalFormatSymbols()->getSymbol(
                           icu::DecimalFormatSymbols::kDecimalSeparatorSymbol))
                     : std::string();
}

std::string NumberFormatter::currencySymbol() const {
    std::lock_guard lock(mutex_);
    // A symbol that was set is returned without building a format.
    if (settings_.currencySymbol)
        return *settings_.currencySymbol;
    icu::DecimalFormat* icuFormat = format();
    return icuFormat ? toUtf8(icuFormat->getDecimalFormatSymbols()->getSymbol(
                           icu::DecimalFormatSymbols::kCurrencySymbol))
                     : std::string();
}

std::string NumberFormatter::currencyCode() const {
    std::lock_guard lock(mutex_);
    if (settings_.currencyCode)
        return *settings_.currencyCode;
    return effectiveLocale().currencyCode();
}

icu::DecimalFormat* NumberFormatter::format() const {
    Locale locale = effectiveLocale();
    // The locale's name is compared separately because the current locale can change while
    // settings_ stays the same. After a failed build format_ is null, so the next call tries
    // again.
    if (format_ && builtSettings_ == settings_ && builtLocale_ == locale.localeIdentifier())
        return format_.get();
    // Frees the previous format, so a pointer from an earlier call must not be kept beyond the
    // lock it was obtained under.
    format_.reset();
    builtSettings_ = settings_;
    builtLocale_ = locale.localeIdentifier();
    const Settings& s = settings_;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> created(
        icu::NumberFormat::createInstance(locale.icuLocale(), icuStyle(s.style), status));
    // The factory returns the base class, but the setters below need DecimalFormat. Until
    // release() the object still belongs to created, so the failure path frees it.
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(created.get());
    if (U_FAILURE(status) || !decimal)
        return nullptr;
    created.release();
    std::unique_ptr<icu::DecimalFormat> built(decimal);

    // The currency goes in before the symbol and digit overrides, so that those have the last word
    // over what it brings along.
    if (s.style == NumberFormatterStyle::currencyStyle && s.currencyCode &&
        s.currencyCode->size() == 3) {
        icu::UnicodeString code = fromUtf8(*s.currencyCode);
        status = U_ZERO_ERROR;
        built->setCurrency(code.getTerminatedBuffer(), status);
    }
    if (s.groupingSeparator || s.decimalSeparator || s.currencySymbol) {
        // The format exposes its symbols as const, so a copy is changed and set back.
        icu::DecimalFormatSymbols symbols(*built->getDecimalFormatSymbols());
        if (s.groupingSeparator) {
            symbols.setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol,
                              fromUtf8(*s.groupingSeparator));
            // ICU takes the monetary separators for currency patterns; setting only the plain one
            // would leave currencyStyle on the locale's separator.
            symbols.setSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol,
                              fromUtf8(*s.groupingSeparator));
        }
        if (s.decimalSeparator) {
            symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol,
                              fromUtf8(*s.decimalSeparator));
            symbols.setSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol,
                              fromUtf8(*s.decimalSeparator));
        }
        if (s.currencySymbol)
            symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol,
                              fromUtf8(*s.currencySymbol));
        built->setDecimalFormatSymbols(symbols);
    }

    // With halfEven, 1234.5 comes out as "1234". This runs before the explicit settings, so
    // setMaximumFractionDigits(2) on noStyle still gives "1234.5".
    if (s.style == NumberFormatterStyle::noStyle) {
        built->setMinimumFractionDigits(0);
        built->setMaximumFractionDigits(0);
        built->setGroupingUsed(false);
    }
    if (s.minimumIntegerDigits)
        built->setMinimumIntegerDigits(*s.minimumIntegerDigits);
    // ICU keeps minimum <= maximum by moving the other limit. A maximum of 0 thus also lowers a
    // currency's default minimum of 2, and since the minimum is applied last it wins a conflict:
    // maximum 2 with minimum 3 gives 3 for both.
    if (s.maximumFractionDigits)
        built->setMaximumFractionDigits(*s.maximumFractionDigits);
    if (s.minimumFractionDigits)
        built->setMinimumFractionDigits(*s.minimumFractionDigits);
    if (s.usesGroupingSeparator)
        built->setGroupingUsed(*s.usesGroupingSeparator);
    // Comes after usesGroupingSeparator, so an empty separator switches grouping off even when
    // grouping was asked for.
    if (s.groupingSeparator && s.groupingSeparator->empty())
        built->setGroupingUsed(false);
    built->setRoundingMode(icuRoundingMode(s.roundingMode));
    // An increment of 0.05 with a half mode turns 1.23 into 1.25.
    if (s.roundingIncrement > 0)
        built->setRoundingIncrement(s.roundingIncrement);
    // Stored only once fully set up, so a failed build never leaves a half-configured format
    // behind.
    format_ = std::move(built);
    return format_.get();
}

std::string NumberFormatter::stringFromNumber(double number) const {
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    if (!icuFormat)
        return {};
    icu::UnicodeString text;
    icuFormat->format(number, text);
    return toUtf8(text);
}

std::string NumberFormatter::stringFromDecimal(const Decimal& number) const {
    // Must come before the lock below, because stringFromNumber locks mutex_ itself.
    if (number.isNaN())
        return stringFromNumber(std::numeric_limits<double>::quiet_NaN());
    std::string digits = number.stringValue();
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    if (!icuFormat)
        return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    // The number reaches ICU as decimal text, not as a double, which could not hold the fraction
    // of 12345678901234567.89.
    icuFormat->format(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), text,
                      nullptr, status);
    return U_SUCCESS(status) ? toUtf8(text) : std::string();
}

std::optional<double> NumberFormatter::numberFromString(std::string_view text) const {
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    if (!icuFormat || text.empty())
        return std::nullopt;
    icu::UnicodeString input = fromUtf8(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    icuFormat->parse(input, result, position);
    // ICU stops at the first character it cannot read and reports no error for what came before.
    // Requiring the whole input to be used rejects "12abc", where parsing ends at index 2 of 5.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The parsed result may be held as an integer; getDouble converts that as well.
    double value = result.getDouble(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}

} // namespace platform
