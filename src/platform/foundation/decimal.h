// A base-10 number of up to 38 significant digits, for the calculator and for amounts as people
// type them: digits typed stay exact and never pass through binary floating point until the
// caller asks for a double.
//
//   platform::Decimal a = platform::Decimal::fromString("0.1");
//   platform::Decimal b = a + platform::Decimal::fromString("0.2");
//   b.stringValue();                               // "0.3" (a double would give
//   0.30000000000000004) (platform::Decimal(1) / platform::Decimal(3)).stringValue();   // "0." and
//   38 threes
//
// Every operation rounds its exact result to 38 significant digits, half away from zero (2/3
// ends in ...667). Values keep an exponent from -128 to 127 (on the mantissa of 38 digits): a
// larger result is not a number, a smaller one loses its last digits and at worst becomes 0.
// Not-a-number also comes from text that is no plain number and from dividing by zero, and
// spreads through every operation; callers check isNaN(). Text goes in and out in the plain form:
// an optional "-", digits, "." and fraction digits, without grouping or exponent.
//
// A Decimal is an immutable value, safe to share between threads.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Decimal {
public:
    static constexpr int kSignificantDigits = 38;
    static constexpr int kMinimumExponent = -128;
    static constexpr int kMaximumExponent = 127;

    Decimal() = default;
    explicit Decimal(std::int64_t integer);

    // Reads the whole text as a plain number with the given decimal separator ("12.5", "-3",
    // ".5", "7."); anything else (blanks, grouping, an exponent, a lone sign) is not a number.
    static Decimal fromString(std::string_view text, std::string_view decimalSeparator = ".");
    // The shortest decimal that reads back as the same double (0.1 gives 0.1); infinities and
    // NaN give not-a-number.
    static Decimal fromDouble(double value);
    static Decimal notANumber();

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && mantissa_ == 0; }
    bool isNegative() const { return !nan_ && mantissa_ < 0; }

    // The plain text form; "NaN" for not-a-number.
    std::string stringValue() const;
    // The nearest double; NaN for not-a-number.
    double doubleValue() const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal multiplyingByPowerOf10(int power) const;

    // Exact comparison; not-a-number is unordered and equal to nothing, itself included.
    friend std::partial_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) {
        return (a <=> b) == std::partial_ordering::equivalent;
    }

private:
    using Integer = boost::multiprecision::cpp_int;

    // Rounds mantissa x 10^exponent to the digits and exponents a Decimal keeps.
    static Decimal normalised(Integer mantissa, long exponent);

    Integer mantissa_ = 0; // value = mantissa_ x 10^exponent_, no trailing zeros in mantissa_
    int exponent_ = 0;
    bool nan_ = false;
};

} // namespace platform
