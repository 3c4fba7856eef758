#include "platform/foundation/number_scanner.h"

#include <charconv>
#include <limits>

namespace platform {

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the blank or line break at the position (0 when there is none): ASCII blanks and
// line breaks, and the Unicode space separators and line breaks in UTF-8.
size_t blankLength(std::string_view text, size_t position) {
    auto byte = [&](size_t offset) {
        return position + offset < text.size() ? static_cast<unsigned char>(text[position + offset])
                                               : 0u;
    };
    unsigned first = byte(0);
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return 1;
    if (first == 0xC2 && (byte(1) == 0xA0 || byte(1) == 0x85)) // U+00A0, U+0085
        return 2;
    if (first == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) // U+1680
        return 3;
    if (first == 0xE2 && byte(1) == 0x80 &&
        (byte(2) <= 0x8A || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF))
        return byte(2) >= 0x80 ? 3 : 0;                      // U+2000-200A, U+2028, U+2029, U+202F
    if (first == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) // U+205F
        return 3;
    if (first == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) // U+3000
        return 3;
    return 0;
}

size_t skipBlanks(std::string_view text, size_t position) {
    while (position < text.size()) {
        size_t length = blankLength(text, position);
        if (length == 0)
            break;
        position += length;
    }
    return position;
}

std::string decimalSeparatorOf(const Locale& locale) {
    std::string separator = locale.decimalSeparator();
    return separator.empty() ? std::string(1, '.') : separator;
}

// Saturates, so that an absurd exponent still reads as "very large" without overflowing.
constexpr long kExponentLimit = 100000;

} // namespace

NumberScanner::NumberScanner(std::string_view text) : text_(text), decimalSeparator_(".") {}

NumberScanner::NumberScanner(std::string_view text, const Locale& locale)
    : text_(text), decimalSeparator_(decimalSeparatorOf(locale)) {}

NumberScanner NumberScanner::localizedScanner(std::string_view text) {
    return NumberScanner(text, Locale::currentLocale());
}

void NumberScanner::setScanLocation(size_t location) {
    location_ = std::min(location, text_.size());
}

bool NumberScanner::isAtEnd() const {
    return skipBlanks(text_, location_) == text_.size();
}

std::optional<double> NumberScanner::scanDouble() {
    std::string_view text = text_;
    size_t position = skipBlanks(text, location_);

    // The number rewritten for from_chars: sign, digits, ".", digits, "e", exponent.
    std::string number;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        if (text[position] == '-')
            number += '-';
        ++position;
    }
    bool anyDigit = false;
    long magnitude = -1; // the power of ten of the first significant digit, when there is one
    bool significant = false;
    long integerDigits = 0;
    while (position < text.size() && isAsciiDigit(text[position])) {
        char digit = text[position++];
        number += digit;
        anyDigit = true;
        significant = significant || digit != '0';
        if (significant)
            ++integerDigits;
    }
    if (significant)
        magnitude = integerDigits - 1;
    if (text.substr(position, decimalSeparator_.size()) == decimalSeparator_) {
        size_t afterSeparator = position + decimalSeparator_.size();
        bool fractionDigits = afterSeparator < text.size() && isAsciiDigit(text[afterSeparator]);
        // A separator belongs to the number only next to a digit: "5." is 5 up to the point,
        // a lone "." is no number.
        if (anyDigit || fractionDigits) {
            position = afterSeparator;
            number += '.';
            long place = -1;
            while (position < text.size() && isAsciiDigit(text[position])) {
                char digit = text[position++];
                number += digit;
                anyDigit = true;
                if (!significant && digit != '0') {
                    significant = true;
                    magnitude = place;
                }
                --place;
            }
        }
    }
    if (!anyDigit)
        return std::nullopt;

    long exponent = 0;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        size_t exponentStart = position + 1;
        bool negative = false;
        if (exponentStart < text.size() &&
            (text[exponentStart] == '-' || text[exponentStart] == '+')) {
            negative = text[exponentStart] == '-';
            ++exponentStart;
        }
        // An "e" without digits after it is not part of the number.
        if (exponentStart < text.size() && isAsciiDigit(text[exponentStart])) {
            position = exponentStart;
            while (position < text.size() && isAsciiDigit(text[position])) {
                exponent = std::min(exponent * 10 + (text[position] - '0'), kExponentLimit);
                ++position;
            }
            if (negative)
                exponent = -exponent;
            number += 'e';
            number += std::to_string(exponent);
        }
    }

    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        bool negative = number.front() == '-';
        double limit = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        value = negative ? -limit : limit;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    location_ = position;
    return value;
}

} // namespace platform
