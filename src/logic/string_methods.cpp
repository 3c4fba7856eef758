/*
 * Converts and cleans texts with stateless functions, the largest of which reads numbers without a
 * locale. That one marks out the number by hand, lets std::from_chars compute the value and turns
 * to a helper when the value does not fit a double. The others copy, compare or scan for ASCII
 * characters, with null and missing texts handled before anything is read.
 */
#include "logic/string_methods.h"

#include "logic/utf8_text.h"

#include <charconv>
#include <limits>

namespace ledrix {

namespace {

// The blanks and line breaks the number reading skips before a number.
bool isBlankOrLineBreak(char32_t c) {
    // Works on decoded code points, because many of these blanks take several bytes in UTF-8. An
    // invalid byte arrives as U+FFFD, which is not listed, and so ends the skipping.
    switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a number too large or too small for a double: the scanner's answer is infinity
// for an overflow and zero for an underflow, as the C library reads numbers.
double outOfRangeValue(std::string_view mantissa, long exponent, bool negative) {
    // Magnitude is the place of the first significant digit relative to the point: 3 for "123.4",
    // -2 for "0.001". Added to the exponent it tells the direction: "1e400" gives 401 and so
    // infinity, "0.001e-400" gives -402 and so zero. The sign of the sum is enough because this
    // runs only after from_chars has found the value out of range.
    long magnitude = 0;
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::size_t firstSignificant = whole.find_first_not_of('0');
    if (firstSignificant != std::string_view::npos) {
        magnitude = static_cast<long>(whole.size() - firstSignificant);
    } else if (point != std::string_view::npos) {
        const std::string_view fraction = mantissa.substr(point + 1);
        const std::size_t firstNonZero = fraction.find_first_not_of('0');
        magnitude = -static_cast<long>(firstNonZero == std::string_view::npos ? fraction.size()
                                                                              : firstNonZero);
    }
    const bool overflow = magnitude + exponent > 0;
    const double value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

} // namespace

// Reads in the order blanks, sign, mantissa, exponent, then converts: " -12.5e1 kg" leaves
// "12.5e1" for from_chars, which gives 125, and the sign makes it -125.
double StringMethods::doubleValue(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // Decoding moves a copy, so `at` stays on the first character that is not a blank.
        std::size_t next = at;
        if (!isBlankOrLineBreak(utf8::decode(text, next))) {
            break;
        }
        at = next;
    }

    bool negative = false;
    // The sign is kept apart because from_chars does not accept a leading "+".
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t mantissaStart = at;
    std::size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
            ++digits;
        }
    }
    // Digits on either side of the point will do, so ".5" and "5." pass, while "." and "-" end
    // here. So do "inf" and "nan", which from_chars would otherwise accept.
    if (digits == 0) {
        return 0;
    }
    const std::string_view mantissa = text.substr(mantissaStart, at - mantissaStart);

    // An exponent counts only when digits follow the "e" and its sign.
    long exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponentAt = at + 1;
        bool negativeExponent = false;
        if (exponentAt < text.size() && (text[exponentAt] == '+' || text[exponentAt] == '-')) {
            negativeExponent = text[exponentAt] == '-';
            ++exponentAt;
        }
        const std::size_t exponentDigits = exponentAt;
        while (exponentAt < text.size() && isDigit(text[exponentAt])) {
            // The cap keeps the exponent from overflowing while the remaining digits are still
            // consumed: "1e1234567" is held as 123456, still far out of range for a double.
            if (exponent < 100000) {
                exponent = exponent * 10 + (text[exponentAt] - '0');
            }
            ++exponentAt;
        }
        // Without digits `at` stays before the "e", so "12e+" reads as 12.
        if (exponentAt > exponentDigits) {
            exponent = negativeExponent ? -exponent : exponent;
            at = exponentAt;
        }
    }

    const std::string_view number = text.substr(mantissaStart, at - mantissaStart);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // On this error from_chars leaves value untouched at 0, so an overflow would pass for zero
    // without the helper.
    if (error == std::errc::result_out_of_range) {
        return outOfRangeValue(mantissa, exponent, negative);
    }
    if (error != std::errc() || end != number.data() + number.size()) {
        return 0;
    }
    return negative ? -value : value;
}

std::string StringMethods::deleteTransfer(std::string_view text) {
    std::string result;
    // Every line feed is swapped for one blank and one more blank leads, so this is the exact
    // final size.
    result.reserve(text.size() + 1);
    std::size_t start = 0;
    while (true) {
        const std::size_t lineFeed = text.find('\n', start);
        result += ' ';
        result.append(text.substr(start, lineFeed - start));
        if (lineFeed == std::string_view::npos) {
            return result;
        }
        start = lineFeed + 1;
    }
}

std::optional<std::string> StringMethods::stringWithChar(const char* cString) {
    if (cString == nullptr) {
        return std::nullopt;
    }
    // The text is read up to its terminating zero and the result owns its bytes, so it does not
    // depend on the C string afterwards.
    return utf8::repaired(cString);
}

std::string StringMethods::charFromString(const std::optional<std::string>& text) {
    return text.value_or(std::string());
}

FileKind StringMethods::getFileExtension(std::optional<std::string_view> fileName) {
    if (!fileName) {
        return FileKind::other;
    }
    const std::size_t point = fileName->rfind('.');
    if (point == std::string_view::npos) {
        return FileKind::other;
    }
    std::string extension(fileName->substr(point + 1));
    // ASCII only: the process locale must not change which files are recognised.
    for (char& c : extension) {
        // Lowering the case here means the names compared below, backupExtensions included, must
        // be written in lower case to match.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (extension == "ofx" || extension == "qfx") {
        return FileKind::ofx;
    }
    for (std::string_view backup : backupExtensions) {
        if (extension == backup) {
            return FileKind::backup;
        }
    }
    if (extension == "qif") {
        return FileKind::qif;
    }
    if (extension == "csv") {
        return FileKind::csv;
    }
    return FileKind::other;
}

bool StringMethods::isEqualToString(const std::optional<std::string>& first,
                                    const std::optional<std::string>& second) {
    if (!first || !second) {
        return !first && !second;
    }
    return *first == *second;
}

std::string StringMethods::sanitizeFileNameString(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // The length of the view leaves out the literal's terminating zero, so a zero byte in the
        // text is kept. Each replacement is one byte for one, so the length never changes.
        if (std::string_view("/\\?%*|\"<>").find(c) != std::string_view::npos) {
            c = '-';
        }
    }
    return result;
}

} // namespace ledrix
