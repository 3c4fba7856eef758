/*
 * Converts between bytes and Base64 text, three bytes to four symbols at a time through a 24-bit
 * block. The encoder indexes the alphabet string directly, while the decoder uses a reverse table
 * built from the same string at compile time, so the two directions agree on every symbol.
 * Decoding is all or nothing: one bad group discards what was decoded before it.
 */
#include "platform/foundation/base64.h"

#include <array>
#include <cctype>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeValues() {
    std::array<int, 256> values{};
    for (auto& value : values)
        value = -1;
    // Stopping at 64 leaves out the literal's terminating NUL, so byte 0 keeps -1 and is refused.
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = i;
    return values;
}
constexpr std::array<int, 256> kValues = makeValues();

} // namespace

std::string base64Encode(std::span<const std::uint8_t> data) {
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        unsigned block = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        text += kAlphabet[(block >> 18) & 63];
        text += kAlphabet[(block >> 12) & 63];
        text += kAlphabet[(block >> 6) & 63];
        text += kAlphabet[block & 63];
    }
    std::size_t rest = data.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: the single byte 0x4D gives block 0x4D0000 and the
        // text "TQ==".
        unsigned block = data[i] << 16;
        if (rest == 2)
            block |= data[i + 1] << 8;
        text += kAlphabet[(block >> 18) & 63];
        text += kAlphabet[(block >> 12) & 63];
        text += rest == 2 ? kAlphabet[(block >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    std::string symbols;
    symbols.reserve(text.size());
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            symbols += c;
    }
    // Whole groups keep symbols[i + j] below in range. Empty text passes and decodes to empty
    // bytes.
    if (symbols.size() % 4 != 0)
        return std::nullopt;
    Bytes data;
    data.reserve(symbols.size() / 4 * 3);
    for (std::size_t i = 0; i < symbols.size(); i += 4) {
        bool last = i + 4 == symbols.size();
        int padding = 0;
        unsigned block = 0;
        for (int j = 0; j < 4; ++j) {
            char c = symbols[i + j];
            // Elsewhere '=' falls through to the table, where it has no value and is refused.
            if (c == '=' && last && j >= 2) {
                ++padding;
                block <<= 6;
                continue;
            }
            int value = kValues[static_cast<unsigned char>(c)];
            if (value < 0 || padding > 0) // a symbol after padding
                return std::nullopt;
            block = (block << 6) | static_cast<unsigned>(value);
        }
        data.push_back(static_cast<std::uint8_t>(block >> 16));
        if (padding < 2)
            data.push_back(static_cast<std::uint8_t>(block >> 8));
        if (padding < 1)
            data.push_back(static_cast<std::uint8_t>(block));
    }
    return data;
}

} // namespace platform
