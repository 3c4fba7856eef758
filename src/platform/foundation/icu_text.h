// Conversions between our UTF-8 texts and ICU's UTF-16 strings, shared by the locale, time-zone,
// calendar and formatter stand-ins. Internal to the platform: nothing outside it sees ICU types.
#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace platform::icu_text {

inline std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

inline icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

} // namespace platform::icu_text
