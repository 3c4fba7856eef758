/*
 * Checks how NumberScanner reads one number from its current location and leaves that location
 * just behind it, ready for the next scan. Leading blanks and line breaks are skipped, and a
 * failed scan leaves the location where it was. The decimal separator comes from a given locale,
 * from the current one through localizedScanner, or is a point when there is no locale. Grouping
 * separators end a number instead of being skipped.
 */
#include "platform/foundation/number_scanner.h"

#include "support/device_settings.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::Locale;
using platform::NumberScanner;

TEST(NumberScanner, ReadsOneNumberAndSaysWhereItStopped) {
    constexpr double kInfinity = INFINITY;
    // An exponent counts only if digits follow, so "1e+" reads as 1 and stops before the e. Values
    // beyond the range of a double become infinity or 0 and are still consumed whole, but a zero
    // stays 0 however large its exponent.
    struct Case {
        const char* name;
        std::string text;
        const char* locale; // nullptr: the locale-free scanner
        std::optional<double> value;
        // Counted in bytes of UTF-8: U+00A0 takes two, so the 12 behind it ends at 4; U+202F and
        // U+2003 take three each, so the 9 ends at 7.
        size_t end; // where the scan stopped (0 when nothing was read)
    } cases[] = {
        {"grouping ends the number", "1,234.50", "en_US", 1, 1},
        {"second separator ends it", "12.5.3", nullptr, 12.5, 4},
        {"German decimal comma", "12,5", "de_DE", 12.5, 4},
        {"German grouping point ends it", "1.234,5", "de_DE", 1, 1},
        {"comma ends a locale-free number", "1,5", nullptr, 1, 1},
        {"blanks and exponent", "  3.5e2", nullptr, 350, 7},
        {"letters only", "abc", nullptr, std::nullopt, 0},
        {"empty", "", nullptr, std::nullopt, 0},
        {"blanks only", " \n\t ", nullptr, std::nullopt, 0},
        {"line breaks and minus", "\n\t-7", nullptr, -7, 4},
        {"plus sign", "+4", nullptr, 4, 2},
        {"lone sign", "-", nullptr, std::nullopt, 0},
        {"lone separator", ".", nullptr, std::nullopt, 0},
        {"no integer digits", "-.5", nullptr, -0.5, 3},
        {"separator last", "5.", nullptr, 5, 2},
        {"e without digits", "1e", nullptr, 1, 1},
        {"e and sign without digits", "1e+", nullptr, 1, 1},
        {"negative exponent", "2E-3x", nullptr, 0.002, 4},
        {"unit after the number", "12.5 kg", nullptr, 12.5, 4},
        {"blank inside the number", "1 234", nullptr, 1, 1},
        {"currency symbol first", "$5", "en_US", std::nullopt, 0},
        {"no-break space before", "\u00a012", nullptr, 12, 4},
        {"narrow no-break space before", "\u202f\u20039", nullptr, 9, 7},
        {"Arabic decimal separator", "3\u066b5", "ar_EG", 3.5, 4},
        {"too large for a double", "1e400", nullptr, kInfinity, 5},
        {"too large, negative", "-99e999999999999", nullptr, -kInfinity, 16},
        {"too small for a double", "1e-400", nullptr, 0.0, 6},
        {"long zero with a large exponent", "0.000e999", nullptr, 0.0, 9},
    };
    for (const Case& c : cases) {
        NumberScanner scanner =
            c.locale ? NumberScanner(c.text, Locale(c.locale)) : NumberScanner(c.text);
        std::optional<double> value = scanner.scanDouble();
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(scanner.scanLocation(), c.end) << c.name;
    }
}

TEST(NumberScanner, ScansOnFromWhereItStopped) {
    // The scans stop at 2 and 7. The third meets the x and fails, and the location stays at 7,
    // before the line break, instead of moving up to the x.
    NumberScanner scanner("10 -2.5\n x ");
    EXPECT_EQ(scanner.scanDouble(), 10);
    EXPECT_EQ(scanner.scanDouble(), -2.5);
    EXPECT_FALSE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanDouble(), std::nullopt);
    EXPECT_EQ(scanner.scanLocation(), 7u);
    // Only a blank is left from here, and trailing blanks count as the end.
    scanner.setScanLocation(10);
    EXPECT_TRUE(scanner.isAtEnd());
    // A location past the end is cut back to the length of the text, 11.
    scanner.setScanLocation(1000);
    EXPECT_EQ(scanner.scanLocation(), scanner.text().size());

    // Reaching the end of a typed text is how the amount filter accepts it.
    NumberScanner typed("12.", Locale("en_US"));
    EXPECT_EQ(typed.scanDouble(), 12);
    EXPECT_TRUE(typed.isAtEnd());
}

TEST(NumberScanner, LocalizedScannerUsesTheCurrentLocale) {
    {
        ScopedLocale german("de_DE");
        NumberScanner scanner = NumberScanner::localizedScanner("12,5");
        EXPECT_EQ(scanner.decimalSeparator(), ",");
        EXPECT_EQ(scanner.scanDouble(), 12.5);
    }
    ScopedLocale american("en_US");
    // The German scope is closed, so the comma no longer belongs to the number and 12 is read.
    EXPECT_EQ(NumberScanner::localizedScanner("12,5").scanDouble(), 12);
}
