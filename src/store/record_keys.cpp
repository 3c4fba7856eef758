/*
 * Checks record keys and translates them to file names and back. A received key is decoded
 * character by character as UTF-8, so its limit counts characters rather than bytes, while a key
 * bound for a path is checked byte by byte. The two file name functions rely on the same path
 * check, and the decoder refuses every name the encoder would not have written.
 */
#include "store/record_keys.h"

#include <cstdint>

namespace ledrix {

namespace {

// Number of characters of a UTF-8 text, or none when the bytes are not UTF-8 or hold a control
// character (C0, DEL or C1).
std::optional<std::size_t> countCharactersWithoutControls(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0x41 is 1, 0xC3 is 2, 0xE2 is 3, 0xF0 is 4.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Refuses stray continuation bytes (0x80 to 0xBF), 0xC0 and 0xC1, which could only start
        // overlong forms, and leads above 0xF4, which would pass U+10FFFF.
        if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4)) {
            return std::nullopt;
        }
        if (i + length > text.size()) {
            return std::nullopt;
        }
        // The mask keeps the payload bits of the lead. For C3 A9 it leaves 0x03, and the loop
        // makes (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
            return std::nullopt;
        }
        // Overlong three and four byte forms, values past U+10FFFF and surrogates. Overlong two
        // byte forms already failed on their lead.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        i += length;
        ++characters;
    }
    return characters;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool isAcceptableRecordKey(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    auto characters = countCharactersWithoutControls(key);
    return characters && *characters <= kMaximumRecordKeyLength;
}

bool isPathSafeKey(std::string_view key) {
    if (key.empty() || key.size() > kMaximumPathSafeKeyLength) {
        return false;
    }
    for (char c : key) {
        bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-') {
            return false;
        }
    }
    return true;
}

std::string fileNameForKey(std::string_view key) {
    if (isPathSafeKey(key)) {
        return std::string(key);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = "_";
    for (char c : key) {
        auto byte = static_cast<unsigned char>(c);
        name += kDigits[byte >> 4];
        name += kDigits[byte & 0x0F];
    }
    return name;
}

std::optional<std::string> keyForFileName(std::string_view fileName) {
    if (isPathSafeKey(fileName)) {
        return std::string(fileName);
    }
    // An encoded name is "_" and whole pairs of digits, so its length is odd and at least 3, as in
    // "_2f".
    if (fileName.size() < 3 || fileName.front() != '_' || fileName.size() % 2 == 0) {
        return std::nullopt;
    }
    std::string key;
    for (std::size_t i = 1; i < fileName.size(); i += 2) {
        int high = hexValue(fileName[i]), low = hexValue(fileName[i + 1]);
        // Upper-case digits are refused because fileNameForKey writes lower case; otherwise "_2F"
        // and "_2f" would both stand for "/".
        if (high < 0 || low < 0 || (fileName[i] >= 'A' && fileName[i] <= 'F') ||
            (fileName[i + 1] >= 'A' && fileName[i + 1] <= 'F')) {
            return std::nullopt;
        }
        key += static_cast<char>(high * 16 + low);
    }
    // Only names this encoding makes are accepted, so each key has exactly one file name.
    if (isPathSafeKey(key)) {
        return std::nullopt;
    }
    return key;
}

} // namespace ledrix
