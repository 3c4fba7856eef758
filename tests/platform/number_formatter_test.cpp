/*
 * Checks how NumberFormatter turns doubles and Decimals into text and reads text back. A formatter
 * combines a style and a locale with overrides for digits, rounding, separators and currency
 * symbol; most tests change these step by step on one formatter and compare the text after each
 * change. Order matters, because setting a style restores that style's own fraction digits, so
 * digit limits are set after it. A formatter that was given no locale follows the current one, and
 * the last test uses a single formatter from several threads at once.
 */
#include "platform/foundation/number_formatter.h"

#include "platform/foundation/decimal.h"
#include "support/device_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::Decimal;
using platform::Locale;
using platform::NumberFormatter;
using platform::NumberFormatterStyle;
using platform::RoundingMode;

namespace {

constexpr auto kNoStyle = NumberFormatterStyle::noStyle;
constexpr auto kDecimal = NumberFormatterStyle::decimalStyle;
constexpr auto kCurrency = NumberFormatterStyle::currencyStyle;
constexpr auto kPercent = NumberFormatterStyle::percentStyle;

// A formatter as the shared amount formatter sets one up: currency style, at most two fraction
// digits, a rounding increment finer than that, half-even.
void setUpAmounts(NumberFormatter& formatter, const char* locale) {
    formatter.setLocale(Locale(locale));
    formatter.setNumberStyle(kCurrency);
    // With two digits kept, amounts move in steps of 0.01, so this finer increment doesn't alter
    // the result.
    formatter.setRoundingIncrement(0.0001);
    formatter.setRoundingMode(RoundingMode::halfEven);
    formatter.setMaximumFractionDigits(2);
}

} // namespace

TEST(NumberFormatter, WritesStylesInTheirLocale) {
    // Whole-number rows round ties to the even neighbour: 1234.5 yen gives 1,234, while 1235.5
    // without a style gives 1236.
    struct Case {
        const char* name;
        const char* locale;
        NumberFormatterStyle style;
        double value;
        const char* expected;
    } cases[] = {
        {"dollars", "en_US", kCurrency, 1234.5, "$1,234.50"},
        {"euros", "de_DE", kCurrency, 1234.5, "1.234,50\u00a0€"},
        {"negative dollars", "en_US", kCurrency, -3, "-$3.00"},
        {"yen have no fraction", "ja_JP", kCurrency, 1234.5, "￥1,234"},
        {"decimal keeps up to three digits", "en_US", kDecimal, 1234.56789, "1,234.568"},
        {"German decimal", "de_DE", kDecimal, 1234.5, "1.234,5"},
        {"percent", "en_US", kPercent, 0.25, "25%"},
        {"German percent", "de_DE", kPercent, 0.25, "25\u00a0%"},
        {"no style: whole, no grouping", "en_US", kNoStyle, 1234.5, "1234"},
        {"no style rounds half even", "en_US", kNoStyle, 1235.5, "1236"},
    };
    // One formatter serves all rows, so a row also shows that nothing remains from the one before:
    // yen allow no fraction digits, yet the decimal row after it writes three.
    NumberFormatter formatter;
    for (const Case& c : cases) {
        formatter.setLocale(Locale(c.locale));
        formatter.setNumberStyle(c.style);
        EXPECT_EQ(formatter.stringFromNumber(c.value), c.expected) << c.name;
    }
}

TEST(NumberFormatter, AmountsRoundHalfEvenToTwoDigits) {
    NumberFormatter formatter;
    setUpAmounts(formatter, "en_US");
    // 0.125 and 0.375 are exact in binary and so are true ties: 0.125 goes down to the even 0.12,
    // 0.375 up to the even 0.38. The sign plays no part in half-even rounding.
    struct Case {
        double value;
        const char* expected;
    } cases[] = {{0.125, "$0.12"},
                 {0.375, "$0.38"},
                 {-0.375, "-$0.38"},
                 {2.5, "$2.50"},
                 {1e12, "$1,000,000,000,000.00"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatter.stringFromNumber(c.value), c.expected) << c.value;

    // Without forced decimals, then back: setting the style again restores its two digits.
    formatter.setMinimumFractionDigits(0);
    // With a minimum of 0, trailing zeros are left out, so 12.5 keeps one digit and 12 loses the
    // separator as well.
    EXPECT_EQ(formatter.stringFromNumber(12), "$12");
    EXPECT_EQ(formatter.stringFromNumber(12.5), "$12.5");
    EXPECT_EQ(formatter.minimumFractionDigits(), 0);
    formatter.setNumberStyle(kCurrency);
    formatter.setMaximumFractionDigits(2);
    EXPECT_EQ(formatter.stringFromNumber(12), "$12.00");
    EXPECT_EQ(formatter.minimumFractionDigits(), 2);

    // The symbol given by the caller, placed where the locale places a currency symbol.
    formatter.setCurrencySymbol("€");
    EXPECT_EQ(formatter.stringFromNumber(1234.5), "€1,234.50");
    // An empty symbol is an override too: it writes no symbol at all, rather than falling back to
    // the locale's.
    formatter.setCurrencySymbol("");
    EXPECT_EQ(formatter.stringFromNumber(1234.5), "1,234.50");
    EXPECT_EQ(formatter.currencySymbol(), "");
    setUpAmounts(formatter, "de_DE");
    formatter.setCurrencySymbol("");
    // The amount alone keeps the no-break space that stood before the symbol.
    EXPECT_EQ(formatter.stringFromNumber(1234.5), "1.234,50\u00a0");
    formatter.setCurrencySymbol("$");
    EXPECT_EQ(formatter.stringFromNumber(0.375), "0,38\u00a0$");
    // nullopt takes the override away, unlike the empty text above, so the symbol comes from the
    // currency code again. The German placement after the amount stays.
    formatter.setCurrencySymbol(std::nullopt);
    formatter.setCurrencyCode("USD");
    EXPECT_EQ(formatter.stringFromNumber(0.125), "0,12\u00a0$");
    EXPECT_EQ(formatter.currencyCode(), "USD");
}

TEST(NumberFormatter, RoundingModesAndIncrements) {
    // Both inputs are exact ties, and the negative one separates modes that agree on the positive
    // one: ceiling and up both turn 2.5 into 3, but -2.5 becomes -2 with ceiling and -3 with up.
    struct Case {
        RoundingMode mode;
        const char* upFromTwoAndAHalf;
        const char* downFromMinusTwoAndAHalf;
    } cases[] = {
        {RoundingMode::ceiling, "3", "-2"},  {RoundingMode::floor, "2", "-3"},
        {RoundingMode::down, "2", "-2"},     {RoundingMode::up, "3", "-3"},
        {RoundingMode::halfEven, "2", "-2"}, {RoundingMode::halfDown, "2", "-2"},
        {RoundingMode::halfUp, "3", "-3"},
    };
    NumberFormatter formatter(kDecimal);
    formatter.setLocale(Locale("en_US"));
    // No fraction digits are allowed, so each value has to be rounded to a whole number and the
    // mode decides.
    formatter.setMaximumFractionDigits(0);
    for (const Case& c : cases) {
        formatter.setRoundingMode(c.mode);
        EXPECT_EQ(formatter.stringFromNumber(2.5), c.upFromTwoAndAHalf);
        EXPECT_EQ(formatter.stringFromNumber(-2.5), c.downFromMinusTwoAndAHalf);
    }
    formatter.setRoundingMode(RoundingMode::halfEven);
    formatter.setMaximumFractionDigits(2);
    // Values go to the nearest multiple of 0.05: 1.23 is closer to 1.25 than to 1.20, and 1.22 is
    // closer to 1.20, written as 1.2 because the decimal style doesn't ask for two digits.
    formatter.setRoundingIncrement(0.05);
    EXPECT_EQ(formatter.stringFromNumber(1.23), "1.25");
    EXPECT_EQ(formatter.stringFromNumber(1.22), "1.2");
    // An increment finer than the digits kept leaves rounding to the digits (0.001 for 2).
    formatter.setRoundingIncrement(0.001);
    EXPECT_EQ(formatter.stringFromNumber(0.125), "0.12");
    EXPECT_EQ(formatter.stringFromNumber(0.135), "0.14");
    // 0 turns the increment off, leaving the two fraction digits to decide: 1.237 gives 1.24.
    formatter.setRoundingIncrement(0);
    EXPECT_EQ(formatter.stringFromNumber(1.237), "1.24");
}

TEST(NumberFormatter, GroupingAndSeparatorOverrides) {
    NumberFormatter formatter(kDecimal);
    formatter.setLocale(Locale("en_US"));
    formatter.setMaximumFractionDigits(4);
    EXPECT_TRUE(formatter.usesGroupingSeparator());
    EXPECT_EQ(formatter.stringFromNumber(1234567.25), "1,234,567.25");
    formatter.setUsesGroupingSeparator(false);
    EXPECT_EQ(formatter.stringFromNumber(1234567.25), "1234567.25");
    formatter.setUsesGroupingSeparator(true);
    formatter.setGroupingSeparator("'");
    EXPECT_EQ(formatter.stringFromNumber(1234567.25), "1'234'567.25");
    // An empty separator joins the groups without a mark, even though grouping itself is still
    // switched on.
    formatter.setGroupingSeparator("");
    EXPECT_EQ(formatter.stringFromNumber(1234567.25), "1234567.25");
    // Until the next call both separators are the same point, so no number is written between the
    // two.
    formatter.setGroupingSeparator(".");
    formatter.setDecimalSeparator(",");
    EXPECT_EQ(formatter.stringFromNumber(1234567.25), "1.234.567,25");
    EXPECT_EQ(formatter.decimalSeparator(), ",");
    EXPECT_EQ(formatter.groupingSeparator(), ".");
    // The locale-free plain text of the calculator: no grouping, "." whatever the locale.
    formatter.setLocale(Locale("de_DE"));
    // These overrides win over the point and comma that de_DE would bring.
    formatter.setGroupingSeparator("");
    formatter.setDecimalSeparator(".");
    EXPECT_EQ(formatter.stringFromNumber(-1234.5), "-1234.5");

    // Clock texts: at least two integer digits, no fraction.
    NumberFormatter clock(kNoStyle);
    clock.setLocale(Locale("en_US"));
    // This is a minimum only: 5 is padded to 05, while 100 keeps its three digits.
    clock.setMinimumIntegerDigits(2);
    EXPECT_EQ(clock.stringFromNumber(5), "05");
    EXPECT_EQ(clock.stringFromNumber(0), "00");
    EXPECT_EQ(clock.stringFromNumber(100), "100");
}

TEST(NumberFormatter, WritesDecimalsWithAllTheirDigits) {
    NumberFormatter formatter(kDecimal);
    formatter.setLocale(Locale("en_US"));
    // The first number has 23 significant digits, more than a double can hold, so its text comes
    // out right only if the Decimal is never turned into a double. For 1/3 this limit decides
    // where the endless row of threes is cut.
    formatter.setMaximumFractionDigits(38);
    EXPECT_EQ(formatter.stringFromDecimal(Decimal::fromString("12345678901234567890.125")),
              "12,345,678,901,234,567,890.125");
    EXPECT_EQ(formatter.stringFromDecimal(Decimal(1) / Decimal(3)), "0." + std::string(38, '3'));
    formatter.setGroupingSeparator("");
    formatter.setMinimumFractionDigits(2);
    EXPECT_EQ(formatter.stringFromDecimal(Decimal::fromString("12.5")), "12.50");
    // Minimum and maximum are now both 2, and the tie 0.125 goes to the even 0.12 as it does for
    // doubles.
    formatter.setMaximumFractionDigits(2);
    EXPECT_EQ(formatter.stringFromDecimal(Decimal::fromString("0.125")), "0.12");
    // A Decimal that is not a number is written as a word; the digit settings don't apply.
    EXPECT_EQ(formatter.stringFromDecimal(Decimal::notANumber()), "NaN");
}

TEST(NumberFormatter, ReadsBackWhatItWrites) {
    NumberFormatter formatter(kDecimal);
    struct Case {
        const char* locale;
        const char* text;
        // No value means the text must be refused. The whole text has to be a number, so "12abc"
        // fails here, whereas a NumberScanner would read the 12 and stop.
        std::optional<double> value;
    } cases[] = {
        {"en_US", "1,234.5", 1234.5}, {"en_US", "-0.25", -0.25},
        {"de_DE", "1.234,5", 1234.5}, {"en_US", "12abc", std::nullopt},
        {"en_US", "", std::nullopt},  {"en_US", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        formatter.setLocale(Locale(c.locale));
        EXPECT_EQ(formatter.numberFromString(c.text), c.value) << c.locale << " " << c.text;
    }
}

TEST(NumberFormatter, FollowsTheDeviceLocaleUnlessGivenItsOwn) {
    ScopedLocale american("en_US");
    // Made under en_US but given no locale of its own, so the German text below shows that the
    // current locale is looked up at each use and not stored at construction.
    NumberFormatter formatter(kDecimal);
    EXPECT_EQ(formatter.stringFromNumber(1234.5), "1,234.5");
    {
        ScopedLocale german("de_DE");
        EXPECT_EQ(formatter.stringFromNumber(1234.5), "1.234,5");
        EXPECT_EQ(formatter.locale().localeIdentifier(), "de_DE");
    }
    // From here the formatter's own locale counts, whatever the current one is.
    formatter.setLocale(Locale("fr_CH"));
    EXPECT_EQ(formatter.stringFromNumber(1234.5), "1\u202f234,5");
}

TEST(NumberFormatter, SharedBetweenThreads) {
    NumberFormatter formatter;
    setUpAmounts(formatter, "en_US");
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the
        // formatter and the counter are shared by reference and outlive the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Every user sets what it relies on, as the shared amount formatter's users do.
                formatter.setMaximumFractionDigits(2);
                // The thread number plus 0.125 is an exact tie that rounds to .12, so thread 2
                // expects $2.12. A digit or symbol mixed in from another thread's call would show
                // up as a wrong text.
                std::string text = formatter.stringFromNumber(t + 0.125);
                if (text != "$" + std::to_string(t) + ".12")
                    ++wrong;
                // Reading accepts the currency symbol and gives the rounded amount, 2.12 and not
                // 2.125; the comparison has no tolerance.
                if (formatter.numberFromString(text) != t + 0.12)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
