// A range of characters in a text, as the editing calls pass it: a field's selection, the range a
// typed key replaces. Positions count Unicode characters (code points) of the UTF-8 text, so a
// caller never splits a character; the helpers here convert and replace.
//
//   platform::TextRange range{2, 1};
//   std::string after = platform::replaceCharactersInRange("12,5", range, ".");   // "12.5"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;

    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// The number of characters of a UTF-8 text.
std::size_t characterCount(std::string_view text);
// The byte offset of character `index` (the text's size when past its end).
std::size_t byteOffsetOfCharacter(std::string_view text, std::size_t index);
// The characters of `range` (clamped to the text).
std::string substringWithRange(std::string_view text, TextRange range);
// `text` with the characters of `range` (clamped to the text) replaced by `replacement`.
std::string replaceCharactersInRange(std::string_view text, TextRange range,
                                     std::string_view replacement);

} // namespace platform
