/*
 * Checks Decimal, a base-ten number that keeps 38 significant digits, through its text form:
 * values are read from strings, calculated with, and compared as written text. Results that need
 * more digits are rounded, with halves going away from zero. Bad text, division by zero and
 * overflow give a NaN that carries through later arithmetic, while values too small to hold become
 * zero. The last tests cover comparison and conversion to and from double.
 */
#include "platform/foundation/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::Decimal;

namespace {

// For text that must be valid: a NaN fails the running test but is still returned. Tests of bad
// text call Decimal::fromString directly.
Decimal number(std::string_view text) {
    Decimal value = Decimal::fromString(text);
    EXPECT_FALSE(value.isNaN()) << text;
    return value;
}

// The largest whole number that uses all 38 digits, so one more unit or a half forces a carry.
// Parentheses are needed, as braces would make a string of two characters.
const std::string kThirtyEightNines(38, '9');

} // namespace

// Writing gives one plain form per value, without an exponent, needless zeros or a negative zero.
// The 38 digits count from the first that isn't zero, so "0.333..." keeps 38 threes after the
// point. A rounded 39th digit is written as a zero to keep the magnitude: "...6785" becomes
// "...6790".
TEST(Decimal, ReadsAndWritesPlainText) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    } cases[] = {
        {"zero", "0", "0"},
        {"negative zero", "-0.00", "0"},
        {"trailing zeros go", "12.50", "12.5"},
        {"leading zeros go", "007.100", "7.1"},
        {"no integer part", ".5", "0.5"},
        {"separator last", "5.", "5"},
        {"plus sign", "+3", "3"},
        {"small negative", "-0.001", "-0.001"},
        {"whole thousands", "1000", "1000"},
        {"38 digits are kept", "12345678901234567890123456789012345678",
         "12345678901234567890123456789012345678"},
        {"a 39th digit rounds", "123456789012345678901234567890123456785",
         "123456789012345678901234567890123456790"},
        {"rounding carries into a new digit", kThirtyEightNines + "5",
         "1000000000000000000000000000000000000000"},
        {"long fraction rounds", "0.333333333333333333333333333333333333333333333",
         "0.33333333333333333333333333333333333333"},
        {"many digits after the 39th", "1." + std::string(5000, '4'),
         "1.4444444444444444444444444444444444444"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decimal::fromString(c.text).stringValue(), c.written) << c.name;

    // The whole text must be a number: spaces at either end, an exponent, a second separator or a
    // sign without digits all give NaN.
    for (const char* text :
         {"", "-", ".", "+.", "1,5", "1e5", " 1", "1 ", "abc", "1.2.3", "--1", "0x10", "NaN"})
        EXPECT_TRUE(Decimal::fromString(text).isNaN()) << "'" << text << "'";

    // The second argument replaces the decimal separator, so the point is then no longer accepted.
    EXPECT_EQ(Decimal::fromString("12,5", ",").stringValue(), "12.5");
    EXPECT_TRUE(Decimal::fromString("12.5", ",").isNaN());
    EXPECT_EQ(Decimal::notANumber().stringValue(), "NaN");
    EXPECT_EQ(Decimal(-42).stringValue(), "-42");
}

// Results are rounded to 38 digits, not to a fixed number of decimals. 1 - 10^-38 is 38 nines
// after the point and fits; 1 - 10^-39 would need 39 nines and rounds back to 1. The square of the
// 38-digit value has 75 digits, of which the last 37 become zeros. Negative values round by
// magnitude, so -7/9 ends in 8.
TEST(Decimal, FourOperationsRoundTo38SignificantDigits) {
    std::string big = "12345678901234567890123456789012345678";
    struct Case {
        const char* name;
        Decimal result;
        std::string expected;
    } cases[] = {
        {"0.1 + 0.2 is exact", number("0.1") + number("0.2"), "0.3"},
        {"carry past 38 digits", number(kThirtyEightNines) + Decimal(1),
         "100000000000000000000000000000000000000"},
        {"a half at the 39th digit rounds up", number(kThirtyEightNines) + number("0.5"),
         "100000000000000000000000000000000000000"},
        {"smallest step below 1 still shows",
         Decimal(1) - number("0.00000000000000000000000000000000000001"), "0." + kThirtyEightNines},
        {"a step below the 38th digit is lost",
         Decimal(1) - number("0.000000000000000000000000000000000000001"), "1"},
        {"difference to zero", number("1.5") - number("1.50"), "0"},
        {"product of 38-digit values", number(big) * number(big),
         "152415787532388367504953515625666819430000000000000000000000000000000000000"},
        {"negative product", number("-2.5") * Decimal(4), "-10"},
        {"exact quotient", Decimal(10) / Decimal(4), "2.5"},
        {"one third", Decimal(1) / Decimal(3), "0." + std::string(38, '3')},
        {"two thirds round half away from zero", Decimal(2) / Decimal(3),
         "0." + std::string(37, '6') + "7"},
        {"negative quotient", Decimal(-7) / Decimal(9), "-0." + std::string(37, '7') + "8"},
        {"quotient of 38-digit values",
         number("98765432109876543210987654321098765432") / number("0.0000123"),
         "8029709927632239285446150757812907758700000"},
        {"power of ten up", number("1.23").multiplyingByPowerOf10(2), "123"},
        {"power of ten down", number("1.23").multiplyingByPowerOf10(-3), "0.00123"},
        {"negation", -number("4.5"), "-4.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.stringValue(), c.expected) << c.name;
}

TEST(Decimal, NotANumberAndTheLimitsOfItsRange) {
    EXPECT_TRUE((Decimal(1) / Decimal(0)).isNaN());
    EXPECT_TRUE((Decimal(0) / Decimal(0)).isNaN());
    // NaN stays NaN in all the operations below, even when multiplied by zero.
    Decimal nan = Decimal::fromString("-");
    for (const Decimal& result : {nan + Decimal(1), Decimal(1) - nan, nan * Decimal(0),
                                  Decimal(1) / nan, -nan, nan.multiplyingByPowerOf10(2)})
        EXPECT_TRUE(result.isNaN());

    // 10^127. Nine times this still fits, ten times is out of range and gives NaN rather than an
    // infinity.
    Decimal largest = number("1" + std::string(127, '0'));
    EXPECT_FALSE((largest * Decimal(9)).isNaN());
    EXPECT_TRUE((largest * Decimal(10)).isNaN());
    EXPECT_TRUE(largest.multiplyingByPowerOf10(1).isNaN());
    EXPECT_TRUE(Decimal::fromString("1" + std::string(200, '0')).isNaN());
    // Adding such a shift to the exponent as plain ints would overflow; the answer must still be
    // NaN here, and zero for the opposite extreme below.
    EXPECT_TRUE(largest.multiplyingByPowerOf10(std::numeric_limits<int>::max()).isNaN());

    Decimal smallest = number("0." + std::string(127, '0') + "1"); // 10^-128
    EXPECT_EQ((smallest * number("5")).stringValue(), "0." + std::string(127, '0') + "5");
    EXPECT_TRUE((smallest / Decimal(10)).isZero());
    // Half of the smallest step, 5 * 10^-129, rounds away from zero and so back up to 10^-128,
    // whereas a tenth of it vanishes.
    EXPECT_EQ((smallest * number("0.5")).stringValue(), smallest.stringValue());
    EXPECT_TRUE(smallest.multiplyingByPowerOf10(std::numeric_limits<int>::min()).isZero());
    EXPECT_TRUE(Decimal::fromString("0." + std::string(300, '0') + "1").isZero());
}

TEST(Decimal, ComparesExactly) {
    EXPECT_EQ(number("1.50"), number("1.5"));
    EXPECT_LT(Decimal(-1), number("0.5"));
    EXPECT_GT(number("0.00000000000000000000000000000000000002"),
              number("0.00000000000000000000000000000000000001"));
    // 10^100 against 9 * 10^99: the smaller value has the larger leading digit, so comparing
    // digits without regard to the exponent would get this wrong.
    EXPECT_GT(number("1" + std::string(100, '0')), number("9" + std::string(99, '0')));
    Decimal nan = Decimal::notANumber();
    // As with floating point, NaN is unequal even to itself; use isNaN to test for it.
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(nan <=> Decimal(0), std::partial_ordering::unordered);
    EXPECT_TRUE(Decimal().isZero());
    EXPECT_TRUE(number("-0.1").isNegative());
    EXPECT_FALSE(nan.isZero() || nan.isNegative());
}

// The double nearest to 0.1 is slightly more than 0.1, yet it must become exactly "0.1", not its
// long binary expansion. The same text must then give back the identical double.
TEST(Decimal, ConvertsToAndFromDouble) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.1, "0.1"},
                 {-12.345, "-12.345"},
                 {1e-7, "0.0000001"},
                 {1e20, "100000000000000000000"},
                 {123456789.125, "123456789.125"},
                 {0.0, "0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Decimal::fromDouble(c.value).stringValue(), c.text) << c.value;
        EXPECT_EQ(number(c.text).doubleValue(), c.value) << c.text;
    }
    EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(INFINITY).isNaN());
    EXPECT_TRUE(std::isnan(Decimal::notANumber().doubleValue()));
    // A double past the largest Decimal is no number; one below the smallest is 0.
    EXPECT_TRUE(Decimal::fromDouble(1e300).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(1e-300).isZero());
}
