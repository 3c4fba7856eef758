/*
 * Answers small questions about texts without keeping any state, so the functions can be called in
 * any order. Numbers are left to the platform scanner and C strings to the UTF-8 repair, while the
 * rest walks the text byte by byte. That works on UTF-8 because the characters looked for are
 * ASCII, and their byte values never occur inside a longer character.
 */
#include "logic/rules/string_methods.h"

#include "logic/rules/utf8_text.h"

#include "platform/foundation/number_scanner.h"

namespace ledrix {

double StringMethods::doubleValue(std::string_view text) {
    platform::NumberScanner scanner(text);
    return scanner.scanDouble().value_or(0);
}

std::string StringMethods::deleteTransfer(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 1);
    std::size_t start = 0;
    while (true) {
        const std::size_t lineFeed = text.find('\n', start);
        result += ' ';
        // On the last line lineFeed is npos, and the huge count is cut by substr to what remains.
        // A text ending in a line feed gets one more empty round: "ab\n" gives " ab ".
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
    return utf8::repaired(cString);
}

std::string StringMethods::charFromString(const std::optional<std::string>& text) {
    return text.value_or(std::string());
}

FileKind StringMethods::getFileExtension(std::optional<std::string_view> fileName) {
    if (!fileName) {
        return FileKind::other;
    }
    // The whole text is searched, folders included: "a.b/list" yields "b/list", which matches
    // nothing and ends as other.
    const std::size_t point = fileName->rfind('.');
    if (point == std::string_view::npos) {
        return FileKind::other;
    }
    std::string extension(fileName->substr(point + 1));
    // ASCII only: the process locale must not change which files are recognised.
    for (char& c : extension) {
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
    // Past this test both optionals hold a text, which the dereferences below require.
    if (!first || !second) {
        return !first && !second;
    }
    return *first == *second;
}

std::string StringMethods::sanitizeFileNameString(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (std::string_view("/\\?%*|\"<>").find(c) != std::string_view::npos) {
            c = '-';
        }
    }
    return result;
}

} // namespace ledrix
