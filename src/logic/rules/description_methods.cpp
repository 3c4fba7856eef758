/*
 * Prepares text for single-line display: it repairs UTF-8, flattens control characters to blanks
 * and fits a description behind a name. Fitting works on the flattened text and measures it in the
 * caller's font, so the result suits only that font. Cuts are made between whole characters, never
 * inside a UTF-8 sequence.
 */
#include "logic/rules/description_methods.h"

#include "logic/rules/utf8_text.h"

#include "platform/graphics/text.h"

#include <algorithm>

namespace ledrix {

namespace {

// The range 0x7F to 0x9F also covers the next-line character U+0085; U+2028 and U+2029 are the
// line and paragraph separators.
bool isControlOrLineBreak(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

double widthOf(std::string_view text, const platform::Font& font) {
    return platform::sizeWithFont(text, font).width;
}

} // namespace

std::string DescriptionMethods::stringWithUTF8String1(const char* cString) {
    if (cString == nullptr) {
        return {};
    }
    return utf8::repaired(cString);
}

std::string DescriptionMethods::shortStringForString(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        // decode moves at past the character it read, so start to at spans its bytes. A carriage
        // return and line feed become two blanks.
        const char32_t c = utf8::decode(text, at);
        if (isControlOrLineBreak(c)) {
            result += ' ';
        } else if (c == utf8::kReplacementCharacter && at - start == 1) {
            // U+FFFD from a single byte marks a broken byte, which is replaced; a genuine U+FFFD
            // takes three bytes and is copied below.
            utf8::append(result, c);
        } else {
            result.append(text.substr(start, at - start));
        }
    }
    return result;
}

std::string DescriptionMethods::stringWithDescription(std::string_view name,
                                                      std::string_view description,
                                                      const platform::Font& font, double width) {
    const double nameWidth = widthOf(name, font);
    if (description.empty() || nameWidth >= width) {
        return std::string(name);
    }
    const std::string shortDescription = shortStringForString(description);
    const double available = width - nameWidth;
    const std::string whole = " (" + shortDescription + ")";
    const double wholeWidth = widthOf(whole, font);
    if (wholeWidth <= available) {
        return std::string(name) + whole;
    }

    // Start from the number of characters the average width allows, then grow or shrink the
    // prefix by whole characters until it is the longest that fits.
    const double room = available - widthOf(" (...)", font);
    const std::size_t length = utf8::length(shortDescription);
    // whole holds at least the parentheses and the leading blank, so the division is never by
    // zero. With 20 characters in 140 points and a room of 60, the average is 7 and the estimate
    // starts at 8 characters.
    const double perCharacter = wholeWidth / static_cast<double>(utf8::length(whole));
    const double estimate = room / perCharacter;
    // Written as a negation so that NaN also ends here; the cast below then gets a value of at
    // least 1.
    if (!(estimate >= 1)) {
        return std::string(name);
    }
    std::size_t count = std::min(static_cast<std::size_t>(estimate), length);
    // Growing stops at the first prefix that is too wide, or at the full length, and the second
    // loop steps back. If 10 characters fit and the estimate is 8, count rises to 11 and returns
    // to 10.
    while (count < length && widthOf(utf8::prefix(shortDescription, count), font) <= room) {
        ++count;
    }
    while (count > 0 && widthOf(utf8::prefix(shortDescription, count), font) > room) {
        --count;
    }
    return std::string(name) + " (" + std::string(utf8::prefix(shortDescription, count)) + "...)";
}

} // namespace ledrix
