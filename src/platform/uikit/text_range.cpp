/*
 * Works in characters over UTF-8 bytes: a character is counted at its first byte, and
 * byteOffsetOfCharacter turns the ends of a range into byte offsets for the cut and replace
 * helpers. A position past the end maps to the text's size, which is how ranges get clamped.
 */
#include "platform/uikit/text_range.h"

#include <algorithm>

namespace platform {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::size_t byteOffsetOfCharacter(std::string_view text, std::size_t index) {
    std::size_t offset = 0;
    // In "é5" (bytes C3 A9 35) index 1 passes C3 as character 0, skips A9 and returns offset 2.
    for (std::size_t seen = 0; offset < text.size(); ++offset) {
        if (isContinuationByte(text[offset]))
            continue;
        if (seen++ == index)
            return offset;
    }
    return text.size();
}

std::string substringWithRange(std::string_view text, TextRange range) {
    const std::size_t begin = byteOffsetOfCharacter(text, range.location);
    const std::size_t end = byteOffsetOfCharacter(text, range.end());
    return std::string(text.substr(begin, end - begin));
}

std::string replaceCharactersInRange(std::string_view text, TextRange range,
                                     std::string_view replacement) {
    const std::size_t begin = byteOffsetOfCharacter(text, range.location);
    const std::size_t end = byteOffsetOfCharacter(text, range.end());
    std::string result(text.substr(0, begin));
    result += replacement;
    result += text.substr(end);
    return result;
}

} // namespace platform
