// Turns numbers into the text a person reads in a locale: plain, decimal (with grouping),
// currency or percent, with the fraction digits, rounding and separators a caller sets.
//
//   platform::NumberFormatter formatter(platform::NumberFormatterStyle::currencyStyle);
//   formatter.setLocale(platform::Locale("de_DE"));
//   formatter.stringFromNumber(1234.5);                // "1.234,50 €" (U+00A0 before €)
//   formatter.setCurrencySymbol("");                   // the amount alone: "1.234,50 "
//   formatter.setMaximumFractionDigits(2);
//   formatter.stringFromNumber(0.125);                 // "0,12 ": ties go to the even digit
//
// Setting the style, even the same style again, puts the fraction digits and grouping back to
// that style's own (currency: the currency's digits; decimal: 0 to 3; none: no fraction, no
// grouping); the locale, rounding, rounding increment and separator and symbol overrides stay.
// Rounding is half-even unless set otherwise. A rounding increment finer than the last fraction
// digit kept (0.0001 with 2 digits) changes nothing. Without a locale of its own, a formatter
// follows the device's current locale, taken afresh at each use.
//
// Threads: every formatter guards its settings and its ICU formatter with its own lock, so one
// formatter may be shared between queues; a caller that sets properties and then formats must
// hold a lock of its own across both when others may reconfigure it in between.
#pragma once

#include "platform/foundation/locale.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class DecimalFormat;
U_NAMESPACE_END

namespace platform {

class Decimal;

enum class NumberFormatterStyle { noStyle, decimalStyle, currencyStyle, percentStyle };

// The platform's rounding modes: towards +infinity, -infinity, zero, away from zero, and to the
// nearest value with ties going to the even neighbour, towards zero or away from zero.
enum class RoundingMode { ceiling, floor, down, up, halfEven, halfDown, halfUp };

class NumberFormatter {
public:
    explicit NumberFormatter(NumberFormatterStyle style = NumberFormatterStyle::noStyle);
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter&) = delete;
    NumberFormatter& operator=(const NumberFormatter&) = delete;

    void setNumberStyle(NumberFormatterStyle style);
    NumberFormatterStyle numberStyle() const;
    // Empty: follow the device's current locale.
    void setLocale(std::optional<Locale> locale);
    Locale locale() const;

    // Leading zeros up to this many integer digits (2: 5 -> "05"); the style's own when not set.
    void setMinimumIntegerDigits(int digits);
    void setMinimumFractionDigits(int digits);
    void setMaximumFractionDigits(int digits);
    // The digits in force: the ones set, else the style's.
    int minimumFractionDigits() const;
    int maximumFractionDigits() const;
    void setRoundingMode(RoundingMode mode);
    RoundingMode roundingMode() const;
    // Rounds to a multiple of the increment (0.05: 1.23 -> 1.25); 0 turns it off.
    void setRoundingIncrement(double increment);
    double roundingIncrement() const;

    void setUsesGroupingSeparator(bool uses);
    bool usesGroupingSeparator() const;
    // Overrides of the locale's symbols; empty optional: the locale's own. An empty grouping
    // separator means no grouping.
    void setGroupingSeparator(std::optional<std::string> separator);
    void setDecimalSeparator(std::optional<std::string> separator);
    void setCurrencySymbol(std::optional<std::string> symbol);
    // The currency written by the currency style; empty optional: the locale's.
    void setCurrencyCode(std::optional<std::string> code);
    // The symbols in force.
    std::string groupingSeparator() const;
    std::string decimalSeparator() const;
    std::string currencySymbol() const;
    std::string currencyCode() const;

    std::string stringFromNumber(double number) const;
    // The decimal's own digits, rounded only by this formatter's settings, never through double.
    std::string stringFromDecimal(const Decimal& number) const;
    // A number read from the whole text as this formatter writes it (grouping allowed); none when
    // the text is not such a number.
    std::optional<double> numberFromString(std::string_view text) const;

private:
    // The ICU formatter for the current settings; null only when ICU has no formatter for the
    // locale. Called with mutex_ held.
    icu::DecimalFormat* format() const;
    Locale effectiveLocale() const;

    // Everything a caller sets. The ICU formatter is rebuilt only when these (or the device's
    // locale, for a formatter without its own) differ from the ones it was built with: sharers
    // set every property before each use, and a rebuild costs far more than formatting.
    struct Settings {
        NumberFormatterStyle style = NumberFormatterStyle::noStyle;
        std::optional<Locale> locale;
        std::optional<int> minimumIntegerDigits;
        std::optional<int> minimumFractionDigits;
        std::optional<int> maximumFractionDigits;
        std::optional<bool> usesGroupingSeparator;
        RoundingMode roundingMode = RoundingMode::halfEven;
        double roundingIncrement = 0;
        std::optional<std::string> groupingSeparator;
        std::optional<std::string> decimalSeparator;
        std::optional<std::string> currencySymbol;
        std::optional<std::string> currencyCode;

        bool operator==(const Settings&) const = default;
    };

    Settings settings_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<icu::DecimalFormat> format_;
    mutable Settings builtSettings_;
    mutable std::string builtLocale_;
};

} // namespace platform
