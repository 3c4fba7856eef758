/*
 * Walks UTF-8 with one decoder on which validation, repair, counting and cutting all rest, so they
 * agree on where a character ends. A bad sequence shows as U+FFFD together with an advance of a
 * single byte, and callers need both signs to tell it from a U+FFFD really present in the text.
 */
#include "logic/rules/utf8_text.h"

namespace ledrix::utf8 {

// Requires at < text.size(), since the lead byte is read unchecked; the loops below test this
// before each call.
char32_t decode(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, and leads from F5 on lie past U+10FFFF, so both
    // fall to the error branch, as do stray continuation bytes. The minimum catches the remaining
    // overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++at;
        return kReplacementCharacter;
    }
    if (at + extra >= text.size()) {
        ++at;
        return kReplacementCharacter;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        // Moving one byte lets the byte that broke the sequence be read by itself: E2 41 gives
        // U+FFFD, then "A".
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kReplacementCharacter;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        ++at;
        return kReplacementCharacter;
    }
    at += extra + 1;
    return value;
}

// The code point is not checked here, so surrogates would be encoded as they come.
void append(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isValid(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        // decode answers U+FFFD for a bad sequence and moves one byte; the real U+FFFD takes 3.
        if (decode(text, at) == kReplacementCharacter && at - start == 1)
            return false;
    }
    return true;
}

std::string repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = decode(text, at);
        if (c == kReplacementCharacter && at - start == 1) {
            append(out, c);
        } else {
            // Good sequences are copied as they stand; a bad byte grows to three, so the text may
            // outgrow the reserve.
            out.append(text.substr(start, at - start));
        }
    }
    return out;
}

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    // Each bad byte counts as one, so the count equals that of the repaired text.
    for (std::size_t at = 0; at < text.size(); ++count) {
        decode(text, at);
    }
    return count;
}

std::string_view prefix(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
        decode(text, at);
    }
    // The result is a view into the caller's text and must not outlive it.
    return text.substr(0, at);
}

} // namespace ledrix::utf8
