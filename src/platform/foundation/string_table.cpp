/*
 * Turns the bytes of a string table into a map from key to text in two stages. decode() first
 * brings the whole file to UTF-8, then Parser walks that text once with a single position and line
 * counter, reading key, '=', text and ';' until the end. The parser's helpers return false after
 * noting the problem, so the first failure stops the chain and is the one reported. A table is
 * handed out only when both stages succeed.
 */
#include "platform/foundation/string_table.h"

#include "platform/foundation/file_manager.h"

#include <cctype>

namespace platform {

namespace {

// The first byte tells the length and each later byte carries six bits: 0xE9 becomes C3 A9, 0x20AC
// becomes E2 82 AC and 0x1F600 becomes F0 9F 98 80.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The file's text as UTF-8; nothing when it is UTF-16 with a broken surrogate pair or an odd
// length.
std::optional<std::string> decode(std::span<const std::uint8_t> bytes, std::string* error) {
    auto startsWith = [&](std::initializer_list<std::uint8_t> mark) {
        // The size is compared first, so a file shorter than the mark is never read past its end.
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return std::string(bytes.begin() + 3, bytes.end());
    bool little = startsWith({0xFF, 0xFE});
    bool big = startsWith({0xFE, 0xFF});
    // Without a mark the bytes are taken as UTF-8 and passed on unchecked.
    if (!little && !big)
        return std::string(bytes.begin(), bytes.end());
    // unit() reads two bytes at a time, so an odd length has to be refused before the loop.
    if (bytes.size() % 2 != 0) {
        if (error)
            *error = "UTF-16 text of odd length";
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t at) -> char16_t {
        return little ? static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8))
                      : static_cast<char16_t>((bytes[at] << 8) | bytes[at + 1]);
    };
    // Starts at 2 to step over the byte-order mark.
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        char32_t code = unit(at);
        if (code >= 0xD800 && code < 0xDC00) {
            // When the text ends after a high surrogate, low becomes 0, which lies outside the low
            // range and is refused below.
            char16_t low = at + 3 < bytes.size() ? unit(at + 2) : 0;
            if (low < 0xDC00 || low >= 0xE000) {
                if (error)
                    *error = "broken UTF-16 surrogate pair";
                return std::nullopt;
            }
            // Each half gives ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
            // extra step of 2 then skips the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (code >= 0xDC00 && code < 0xE000) {
            if (error)
                *error = "broken UTF-16 surrogate pair";
            return std::nullopt;
        }
        appendUtf8(out, code);
    }
    return out;
}

class Parser {
public:
    // Keeps a reference only, so the text must outlive the parser.
    explicit Parser(const std::string& text) : text_(text) {}

    bool parse(std::unordered_map<std::string, std::string>& texts, std::string* error) {
        for (;;) {
            if (!skipSpaceAndComments())
                return fail(error);
            // The end of the text is accepted only here, between entries; anywhere inside an entry
            // it is an error. An empty file gives an empty table.
            if (at_ >= text_.size())
                return true;
            std::string key;
            std::string value;
            if (!readToken(key) || !skipSpaceAndComments() || !expect('=') ||
                !skipSpaceAndComments() || !readToken(value) || !skipSpaceAndComments() ||
                !expect(';'))
                return fail(error);
            // A repeated key replaces the earlier text. Entries read before a later error stay in
            // the map, so the caller must discard it on failure.
            texts[std::move(key)] = std::move(value);
        }
    }

private:
    bool fail(std::string* error) {
        if (error)
            *error = "line " + std::to_string(line_) + ": " + problem_;
        return false;
    }
    bool problem(std::string text) {
        problem_ = std::move(text);
        return false;
    }

    // Fails only on a block comment that is not closed. A lone '/' is left in place, as it may
    // begin an unquoted word.
    bool skipSpaceAndComments() {
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at_;
            } else if (text_.compare(at_, 2, "//") == 0) {
                // Stops at the newline without taking it, so that the branch above counts the
                // line.
                while (at_ < text_.size() && text_[at_] != '\n')
                    ++at_;
            } else if (text_.compare(at_, 2, "/*") == 0) {
                size_t end = text_.find("*/", at_ + 2);
                if (end == std::string::npos)
                    return problem("comment not closed");
                for (size_t i = at_; i < end; ++i)
                    line_ += text_[i] == '\n';
                at_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool expect(char wanted) {
        if (at_ < text_.size() && text_[at_] == wanted) {
            ++at_;
            return true;
        }
        return problem(std::string("expected '") + wanted + "'");
    }

    // The cast matters because a negative char is not a valid argument to isalnum(). As '/'
    // belongs to a word, "a//b" is one token: comments are recognised only between tokens.
    static bool isWordCharacter(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
               c == '$' || c == ':' || c == '/';
    }

    // An empty text has to be written as "", since an unquoted word needs at least one character.
    bool readToken(std::string& out) {
        if (at_ < text_.size() && text_[at_] == '"')
            return readQuoted(out);
        size_t start = at_;
        while (at_ < text_.size() && isWordCharacter(text_[at_]))
            ++at_;
        if (at_ == start)
            return problem("expected a quoted text");
        out = text_.substr(start, at_ - start);
        return true;
    }

    bool readQuoted(std::string& out) {
        ++at_; // opening quote
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"')
                return true;
            // A text may run over several lines; the newline is kept in it and counted.
            if (c == '\n')
                ++line_;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last character leaves the loop and is reported as a text
            // that is not closed.
            if (at_ >= text_.size())
                break;
            char escaped = text_[at_++];
            switch (escaped) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            case 'U':
            case 'u': {
                char32_t code = 0;
                // Takes exactly four digits, so \U00e99 gives the character 0xE9 followed by a
                // plain '9'.
                if (!readHexUnit(code))
                    return false;
                // A pair of escaped UTF-16 surrogates stands for one character.
                if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\U") == 0) {
                    at_ += 2;
                    char32_t low = 0;
                    if (!readHexUnit(low))
                        return false;
                    if (low < 0xDC00 || low >= 0xE000)
                        return problem("broken escaped surrogate pair");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                break;
            }
            default:
                out += escaped;
                break; // \" \\ \' and any other character as itself
            }
        }
        return problem("text not closed by '\"'");
    }

    // Adds to the value passed in, so callers start from 0: for "00e9" it goes 0, 0, 14 and then
    // 14 * 16 + 9 = 233.
    bool readHexUnit(char32_t& code) {
        for (int i = 0; i < 4; ++i) {
            // The end of the text reads as '\0', which is not a hexadecimal digit and so fails
            // like any wrong character.
            char c = at_ < text_.size() ? text_[at_] : '\0';
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return problem("\\U needs four hexadecimal digits");
            code = code * 16 + (std::isdigit(static_cast<unsigned char>(c))
                                    ? c - '0'
                                    : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
            ++at_;
        }
        return true;
    }

    const std::string& text_;
    size_t at_ = 0;
    int line_ = 1;
    std::string problem_;
};

} // namespace

std::optional<StringTable> StringTable::parse(std::span<const std::uint8_t> contents,
                                              std::string* error) {
    auto text = decode(contents, error);
    if (!text)
        return std::nullopt;
    StringTable table;
    if (!Parser(*text).parse(table.texts_, error))
        return std::nullopt;
    return table;
}

std::optional<StringTable> StringTable::load(const std::string& path, std::string* error) {
    auto contents = FileManager::defaultManager().contentsAtPath(path, error);
    if (!contents)
        return std::nullopt;
    std::string problem;
    auto table = parse(*contents, &problem);
    if (!table && error)
        *error = "cannot read string table '" + path + "': " + problem;
    return table;
}

// The pointer leads into the table and must not outlive it. A key with an empty text gives a
// pointer to an empty string, not nullptr.
const std::string* StringTable::find(const std::string& key) const {
    auto found = texts_.find(key);
    return found == texts_.end() ? nullptr : &found->second;
}

} // namespace platform
