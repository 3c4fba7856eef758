#include "platform/foundation/number_formatter.h"

#include "platform/foundation/decimal.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>

namespace platform {

namespace {

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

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

NumberFormatter::NumberFormatter(NumberFormatterStyle style) : style_(style) {}
NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::setNumberStyle(NumberFormatterStyle style) {
    std::lock_guard lock(mutex_);
    style_ = style;
    minimumFractionDigits_.reset();
    maximumFractionDigits_.reset();
    usesGroupingSeparator_.reset();
    format_.reset();
}

NumberFormatterStyle NumberFormatter::numberStyle() const {
    std::lock_guard lock(mutex_);
    return style_;
}

void NumberFormatter::setLocale(std::optional<Locale> locale) {
    std::lock_guard lock(mutex_);
    locale_ = std::move(locale);
    format_.reset();
}

Locale NumberFormatter::locale() const {
    std::lock_guard lock(mutex_);
    return locale_ ? *locale_ : Locale::currentLocale();
}

// Setters only drop the ICU formatter when the value really changes: callers that share one
// formatter set every property before each use, and rebuilding costs far more than formatting.
template <typename T> static bool assign(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

void NumberFormatter::setMinimumFractionDigits(int digits) {
    std::lock_guard lock(mutex_);
    if (assign(minimumFractionDigits_, std::optional<int>(std::max(digits, 0))))
        format_.reset();
}

void NumberFormatter::setMaximumFractionDigits(int digits) {
    std::lock_guard lock(mutex_);
    if (assign(maximumFractionDigits_, std::optional<int>(std::max(digits, 0))))
        format_.reset();
}

int NumberFormatter::minimumFractionDigits() const {
    std::lock_guard lock(mutex_);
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
    if (assign(roundingMode_, mode))
        format_.reset();
}

RoundingMode NumberFormatter::roundingMode() const {
    std::lock_guard lock(mutex_);
    return roundingMode_;
}

void NumberFormatter::setRoundingIncrement(double increment) {
    std::lock_guard lock(mutex_);
    if (assign(roundingIncrement_, increment > 0 ? increment : 0.0))
        format_.reset();
}

double NumberFormatter::roundingIncrement() const {
    std::lock_guard lock(mutex_);
    return roundingIncrement_;
}

void NumberFormatter::setUsesGroupingSeparator(bool uses) {
    std::lock_guard lock(mutex_);
    if (assign(usesGroupingSeparator_, std::optional<bool>(uses)))
        format_.reset();
}

bool NumberFormatter::usesGroupingSeparator() const {
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    return icuFormat && icuFormat->isGroupingUsed();
}

void NumberFormatter::setGroupingSeparator(std::optional<std::string> separator) {
    std::lock_guard lock(mutex_);
    if (assign(groupingSeparator_, std::move(separator)))
        format_.reset();
}

void NumberFormatter::setDecimalSeparator(std::optional<std::string> separator) {
    std::lock_guard lock(mutex_);
    if (assign(decimalSeparator_, std::move(separator)))
        format_.reset();
}

void NumberFormatter::setCurrencySymbol(std::optional<std::string> symbol) {
    std::lock_guard lock(mutex_);
    if (assign(currencySymbol_, std::move(symbol)))
        format_.reset();
}

void NumberFormatter::setCurrencyCode(std::optional<std::string> code) {
    std::lock_guard lock(mutex_);
    if (assign(currencyCode_, std::move(code)))
        format_.reset();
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
    if (currencySymbol_)
        return *currencySymbol_;
    icu::DecimalFormat* icuFormat = format();
    return icuFormat ? toUtf8(icuFormat->getDecimalFormatSymbols()->getSymbol(
                           icu::DecimalFormatSymbols::kCurrencySymbol))
                     : std::string();
}

std::string NumberFormatter::currencyCode() const {
    std::lock_guard lock(mutex_);
    if (currencyCode_)
        return *currencyCode_;
    return (locale_ ? *locale_ : Locale::currentLocale()).currencyCode();
}

icu::DecimalFormat* NumberFormatter::format() const {
    Locale locale = locale_ ? *locale_ : Locale::currentLocale();
    if (format_ && builtFor_ == locale.localeIdentifier())
        return format_.get();
    format_.reset();
    builtFor_ = locale.localeIdentifier();

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> created(
        icu::NumberFormat::createInstance(locale.icuLocale(), icuStyle(style_), status));
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(created.get());
    if (U_FAILURE(status) || !decimal)
        return nullptr;
    created.release();
    std::unique_ptr<icu::DecimalFormat> built(decimal);

    if (style_ == NumberFormatterStyle::currencyStyle && currencyCode_ &&
        currencyCode_->size() == 3) {
        icu::UnicodeString code = fromUtf8(*currencyCode_);
        status = U_ZERO_ERROR;
        built->setCurrency(code.getTerminatedBuffer(), status);
    }
    if (groupingSeparator_ || decimalSeparator_ || currencySymbol_) {
        icu::DecimalFormatSymbols symbols(*built->getDecimalFormatSymbols());
        if (groupingSeparator_) {
            symbols.setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol,
                              fromUtf8(*groupingSeparator_));
            symbols.setSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol,
                              fromUtf8(*groupingSeparator_));
        }
        if (decimalSeparator_) {
            symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol,
                              fromUtf8(*decimalSeparator_));
            symbols.setSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol,
                              fromUtf8(*decimalSeparator_));
        }
        if (currencySymbol_)
            symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol,
                              fromUtf8(*currencySymbol_));
        built->setDecimalFormatSymbols(symbols);
    }

    if (style_ == NumberFormatterStyle::noStyle) {
        built->setMinimumFractionDigits(0);
        built->setMaximumFractionDigits(0);
        built->setGroupingUsed(false);
    }
    if (maximumFractionDigits_)
        built->setMaximumFractionDigits(*maximumFractionDigits_);
    if (minimumFractionDigits_)
        built->setMinimumFractionDigits(*minimumFractionDigits_);
    if (usesGroupingSeparator_)
        built->setGroupingUsed(*usesGroupingSeparator_);
    if (groupingSeparator_ && groupingSeparator_->empty())
        built->setGroupingUsed(false);
    built->setRoundingMode(icuRoundingMode(roundingMode_));
    if (roundingIncrement_ > 0)
        built->setRoundingIncrement(roundingIncrement_);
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
    if (number.isNaN())
        return stringFromNumber(std::numeric_limits<double>::quiet_NaN());
    std::string digits = number.stringValue();
    std::lock_guard lock(mutex_);
    icu::DecimalFormat* icuFormat = format();
    if (!icuFormat)
        return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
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
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    double value = result.getDouble(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}

} // namespace platform
