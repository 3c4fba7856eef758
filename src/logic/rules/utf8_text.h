// UTF-8 walking for the text helpers: texts are std::string in UTF-8 throughout the system, and
// the helpers that count, cut or replace characters must never split a character or pass on
// bytes that are not UTF-8.
//
//   std::string clean = utf8::repaired(bytesFromDatabase);
//   for (std::size_t at = 0; at < text.size();) { auto c = utf8::decode(text, at); ... }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ledrix::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point that starts at byte `at`, advancing `at` past it. An invalid or truncated
// sequence yields U+FFFD and advances by one byte.
char32_t decode(std::string_view text, std::size_t& at);

// Appends the UTF-8 bytes of a code point.
void append(std::string& out, char32_t codePoint);

// The text with every invalid sequence replaced by U+FFFD; valid text comes back unchanged.
std::string repaired(std::string_view text);

// Whether the bytes are valid UTF-8 throughout.
bool isValid(std::string_view text);

// The number of code points in a text.
std::size_t length(std::string_view text);

// The first `count` code points of a text (all of it when it is shorter).
std::string_view prefix(std::string_view text, std::size_t count);

} // namespace ledrix::utf8
