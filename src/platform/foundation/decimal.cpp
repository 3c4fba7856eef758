/*
 * Decimal arithmetic on values held as an integer mantissa times a power of ten, with a flag for
 * not-a-number. Parsing, conversion from double and the four operations work out an integer and an
 * exponent, then hand both to normalised(), the one place that rounds, strips trailing zeros and
 * applies the exponent limits. The integers in between have no fixed width, so sums and products
 * are exact until that single rounding. Results too large become NaN, those too small become zero,
 * and a NaN operand makes the result NaN.
 */
#include "platform/foundation/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform {

namespace {

using Integer = boost::multiprecision::cpp_int;

// Squares the base once per bit of the power and multiplies in those whose bit is set: for 5
// (binary 101) it takes 10 and 10^4. The power must not be negative, as the loop would not run and
// the result would be 1.
Integer powerOfTen(long power) {
    Integer result = 1;
    Integer base = 10;
    while (power > 0) {
        if (power & 1)
            result *= base;
        base *= base;
        power >>= 1;
    }
    return result;
}

// Decimal digits of a non-negative integer (0 has one).
long digitCount(const Integer& value) {
    // A minus sign would count as a digit, so callers pass the absolute value.
    return static_cast<long>(value.str().size());
}

// Digits kept from a text before rounding: one more than a Decimal holds decides the rounding.
constexpr long kDigitsRead = Decimal::kSignificantDigits + 1;

// The value of "digits" (ASCII, may have leading zeros) times 10^exponent, reading at most
// kDigitsRead significant digits: the rest only moves the exponent, since rounding half away
// from zero looks no further than the first digit dropped.
struct DigitReader {
    Integer mantissa = 0;
    long exponent = 0;
    long significant = 0;

    void integerDigit(char digit) {
        // Leading zeros must not use up the digit allowance.
        if (significant == 0 && digit == '0')
            return;
        if (significant < kDigitsRead) {
            mantissa = mantissa * 10 + (digit - '0');
            ++significant;
        } else {
            ++exponent;
        }
    }
    // "0.05" reads as mantissa 5, exponent -2: the zero after the point and the 5 lower the
    // exponent by one each. Digits beyond the allowance are dropped without touching the exponent,
    // since they lie to the right of the last digit kept.
    void fractionDigit(char digit) {
        if (significant == 0 && digit == '0') {
            --exponent;
            return;
        }
        if (significant < kDigitsRead) {
            mantissa = mantissa * 10 + (digit - '0');
            ++significant;
            --exponent;
        }
    }
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Goes through normalised() so that 1200 is stored as 12 with exponent 2, like the same value from
// any other source.
Decimal::Decimal(std::int64_t integer) {
    *this = normalised(Integer(integer), 0);
}

Decimal Decimal::notANumber() {
    Decimal result;
    result.nan_ = true;
    return result;
}

// Brings a value to its one stored form: no trailing zeros, at most kSignificantDigits digits,
// exponent within the limits. The sign is set aside first, so halves round away from zero on both
// sides: cutting one digit turns 125 into 13 and -125 into -13.
Decimal Decimal::normalised(Integer mantissa, long exponent) {
    if (mantissa == 0)
        return Decimal();
    bool negative = mantissa < 0;
    if (negative)
        mantissa = -mantissa;
    long excess = digitCount(mantissa) - kSignificantDigits;
    // Below the smallest exponent the last digits go, down to nothing at all.
    excess = std::max(excess, static_cast<long>(kMinimumExponent) - exponent);
    if (excess > 0) {
        // Fewer digits than are cut off: less than a tenth of the last place kept.
        if (digitCount(mantissa) < excess)
            return Decimal();
        Integer divisor = powerOfTen(excess);
        Integer remainder;
        Integer quotient;
        boost::multiprecision::divide_qr(mantissa, divisor, quotient, remainder);
        if (remainder * 2 >= divisor)
            ++quotient;
        mantissa = std::move(quotient);
        exponent += excess;
        // A mantissa with exactly as many digits as are cut can round either way: with one digit
        // cut, 5 becomes 1 and 4 becomes 0. Zero must leave here, because the loop below would
        // never end on it.
        if (mantissa == 0)
            return Decimal();
        // Rounding up 99...9 adds a digit.
        if (digitCount(mantissa) > kSignificantDigits) {
            mantissa /= 10;
            ++exponent;
        }
    }
    while (mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    // Checked after the zeros are stripped, since stripping raises the exponent.
    if (exponent > kMaximumExponent)
        return notANumber();
    Decimal result;
    result.mantissa_ = negative ? Integer(-mantissa) : mantissa;
    result.exponent_ = static_cast<int>(exponent);
    return result;
}

// Takes an optional sign, digits, and an optional separator with more digits. ".5" and "5." are
// accepted with "." as separator; a lone sign, an empty text, spaces, grouping marks or an
// exponent give NaN. With an empty separator no fraction is read.
Decimal Decimal::fromString(std::string_view text, std::string_view decimalSeparator) {
    size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        negative = text[position] == '-';
        ++position;
    }
    DigitReader reader;
    bool anyDigit = false;
    while (position < text.size() && isDigit(text[position])) {
        reader.integerDigit(text[position++]);
        anyDigit = true;
    }
    if (!decimalSeparator.empty() &&
        text.substr(position, decimalSeparator.size()) == decimalSeparator) {
        position += decimalSeparator.size();
        while (position < text.size() && isDigit(text[position])) {
            reader.fractionDigit(text[position++]);
            anyDigit = true;
        }
    }
    if (!anyDigit || position != text.size())
        return notANumber();
    // Far-out exponents are decided here, before they could make huge powers of ten.
    if (reader.mantissa != 0 && reader.exponent + reader.significant - 1 > kMaximumExponent + 38)
        return notANumber();
    // The mantissa has at most kSignificantDigits + 1 digits, so at such an exponent every one of
    // them would be rounded away.
    if (reader.exponent < kMinimumExponent - 2L * kSignificantDigits)
        return Decimal();
    return normalised(negative ? Integer(-reader.mantissa) : reader.mantissa, reader.exponent);
}

// Uses the shortest digits that read back as the same double, so 0.1 becomes exactly 0.1 and not
// its long binary expansion. 1.5e+20 is read as 15 with exponent -1, and adding 20 gives 15 with
// exponent 19.
Decimal Decimal::fromDouble(double value) {
    if (!std::isfinite(value))
        return notANumber();
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return notANumber();
    // "-1.2345e-07": digits around the point, then the exponent.
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    size_t e = text.find('e');
    long exponent = 0;
    // from_chars accepts a minus sign but no plus, so a plus is skipped.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                    exponent);
    Decimal mantissa = fromString(text.substr(0, e));
    if (mantissa.isNaN() || mantissa.isZero())
        return mantissa;
    return normalised(mantissa.mantissa_, mantissa.exponent_ + exponent);
}

// Writes plain digits with a '.', without an exponent: 12345 with exponent -2 gives "123.45", 5
// with exponent -3 gives "0.005", and 12 with exponent 2 gives "1200".
std::string Decimal::stringValue() const {
    if (nan_)
        return "NaN";
    if (mantissa_ == 0)
        return "0";
    std::string digits = (mantissa_ < 0 ? Integer(-mantissa_) : mantissa_).str();
    std::string result = mantissa_ < 0 ? "-" : "";
    long length = static_cast<long>(digits.size());
    if (exponent_ >= 0) {
        result += digits;
        result.append(static_cast<size_t>(exponent_), '0');
    } else if (-exponent_ < length) {
        result += digits.substr(0, static_cast<size_t>(length + exponent_));
        result += '.';
        result += digits.substr(static_cast<size_t>(length + exponent_));
    } else {
        result += "0.";
        result.append(static_cast<size_t>(-exponent_ - length), '0');
        result += digits;
    }
    return result;
}

double Decimal::doubleValue() const {
    if (nan_)
        return std::numeric_limits<double>::quiet_NaN();
    // Going through text lets from_chars round once to the nearest double; scaling by a power of
    // ten in floating point could round twice.
    std::string text = mantissa_.str() + "e" + std::to_string(exponent_);
    double result = 0;
    // The largest and smallest Decimals lie well inside the range of a double.
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

Decimal Decimal::operator-() const {
    if (nan_)
        return *this;
    Decimal result = *this;
    result.mantissa_ = -mantissa_;
    return result;
}

// Both mantissas are brought to the smaller exponent, which keeps the powers non-negative: 1.5 +
// 0.25 becomes 150 + 25 with exponent -2, or 1.75.
Decimal operator+(const Decimal& a, const Decimal& b) {
    if (a.nan_ || b.nan_)
        return Decimal::notANumber();
    if (a.mantissa_ == 0)
        return b;
    if (b.mantissa_ == 0)
        return a;
    int exponent = std::min(a.exponent_, b.exponent_);
    Decimal::Integer sum = a.mantissa_ * powerOfTen(a.exponent_ - exponent) +
                           b.mantissa_ * powerOfTen(b.exponent_ - exponent);
    return Decimal::normalised(std::move(sum), exponent);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + -b;
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    if (a.nan_ || b.nan_)
        return Decimal::notANumber();
    return Decimal::normalised(a.mantissa_ * b.mantissa_,
                               static_cast<long>(a.exponent_) + b.exponent_);
}

// Dividing by zero gives NaN, even for 0 / 0, because the divisor is tested first.
Decimal operator/(const Decimal& a, const Decimal& b) {
    if (a.nan_ || b.nan_ || b.mantissa_ == 0)
        return Decimal::notANumber();
    if (a.mantissa_ == 0)
        return Decimal();
    // Scale the dividend so the quotient has two digits beyond those kept; rounding half away
    // from zero needs only the first of them (the rest of the quotient cannot reach a half).
    Decimal::Integer dividend = abs(a.mantissa_);
    Decimal::Integer divisor = abs(b.mantissa_);
    long scale =
        std::max(0L, Decimal::kSignificantDigits + 2 + digitCount(divisor) - digitCount(dividend));
    // The exponent returned below takes the scale off again. For 1 / 4 the quotient is 25 followed
    // by zeros, which normalised() strips to leave 25 with exponent -2.
    Decimal::Integer quotient = dividend * powerOfTen(scale) / divisor;
    if ((a.mantissa_ < 0) != (b.mantissa_ < 0))
        quotient = -quotient;
    return Decimal::normalised(std::move(quotient),
                               static_cast<long>(a.exponent_) - b.exponent_ - scale);
}

Decimal Decimal::multiplyingByPowerOf10(int power) const {
    if (nan_ || mantissa_ == 0)
        return *this;
    long exponent = static_cast<long>(exponent_) + power;
    if (exponent > kMaximumExponent)
        return notANumber();
    // The mantissa has too few digits to survive the cut at the smallest exponent, so normalised()
    // would also return zero.
    if (exponent < kMinimumExponent - kSignificantDigits - 1)
        return Decimal();
    return normalised(mantissa_, exponent);
}

// Compares exactly, by aligning exponents as addition does. NaN is unordered even against itself,
// so <, <=, > and >= are all false for it, and sorting needs NaNs taken out first.
std::partial_ordering operator<=>(const Decimal& a, const Decimal& b) {
    if (a.nan_ || b.nan_)
        return std::partial_ordering::unordered;
    int exponent = std::min(a.exponent_, b.exponent_);
    Decimal::Integer left = a.mantissa_ * powerOfTen(a.exponent_ - exponent);
    Decimal::Integer right = b.mantissa_ * powerOfTen(b.exponent_ - exponent);
    if (left < right)
        return std::partial_ordering::less;
    if (left > right)
        return std::partial_ordering::greater;
    return std::partial_ordering::equivalent;
}

} // namespace platform
