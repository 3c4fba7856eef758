/*
 * Builds strings tables for a made-up language and lends them to the main bundle. The constructor
 * rewrites the English tables entry by entry into a temporary folder and registers it; the
 * destructor takes it out again. The tables and the texts that tests expect go through the same
 * conversion, so they agree.
 */
#include "support/pseudo_language.h"

#include "platform/foundation/bundle.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace ledrix::test {

namespace {

// Accented forms of the plain vowels and a few consonants, as UTF-8.
std::string accentedLetter(char letter) {
    switch (letter) {
    case 'a':
        return "á";
    case 'e':
        return "é";
    case 'i':
        return "í";
    case 'o':
        return "ó";
    case 'u':
        return "ú";
    case 'c':
        return "ç";
    case 'n':
        return "ñ";
    case 'A':
        return "Á";
    case 'E':
        return "É";
    case 'I':
        return "Í";
    case 'O':
        return "Ó";
    case 'U':
        return "Ú";
    default:
        // Bytes of multi-byte UTF-8 characters also pass through here one by one, unchanged.
        return std::string(1, letter);
    }
}

// The pseudo form of a text as it stands in a strings file (escapes and "%@" left alone).
std::string pseudoEscapedText(const std::string& text) {
    std::string result = "[";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The mark and the character after it are copied as a pair: "Hi %@" becomes "[Hí %@]". A
        // mark at the very end has no partner and is copied alone.
        if ((text[i] == '\\' || text[i] == '%') && i + 1 < text.size()) {
            result += text.substr(i, 2);
            ++i;
            continue;
        }
        result += accentedLetter(text[i]);
    }
    return result + "]";
}

} // namespace

std::string ScopedPseudoLanguage::pseudoText(const std::string& english) {
    return pseudoEscapedText(english);
}

std::string ScopedPseudoLanguage::text(const std::string& key) {
    // Asks for English by name, so the result doesn't depend on the language chosen at the time.
    return pseudoText(platform::Bundle::mainBundle().localizedString(key, "Localizable", "en"));
}

ScopedPseudoLanguage::ScopedPseudoLanguage() {
    auto& bundle = platform::Bundle::mainBundle();
    // The process number keeps test programs running side by side apart; two objects alive in one
    // process would share the folder.
    folder_ = (std::filesystem::temp_directory_path() /
               ("ledrix-pseudo-language-" + std::to_string(getpid())))
                  .string();
    const std::filesystem::path tables =
        std::filesystem::path(folder_) / (std::string(kCode) + ".lproj");
    std::filesystem::create_directories(tables);
    // Group 1 is the key and group 2 the text; either may contain escaped quotes. An entry must
    // stand on one line.
    const std::regex entry(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)re");
    for (const char* table : {"Localizable", "WhatsNew"}) {
        const auto english = bundle.pathForResource(table, "strings", "en");
        if (!english)
            continue;
        std::ifstream in(*english);
        std::ofstream out(tables / (std::string(table) + ".strings"));
        std::string line;
        std::smatch match;
        // Lines that aren't entries, such as comments, are left out of the new table.
        while (std::getline(in, line))
            if (std::regex_search(line, match, entry))
                out << '"' << match[1].str() << "\" = \"" << pseudoEscapedText(match[2].str())
                    << "\";\n";
    }
    // Registered only now, when both tables are written and their streams closed.
    bundle.addResourceDirectoryForTesting(folder_);
}

ScopedPseudoLanguage::~ScopedPseudoLanguage() {
    // The bundle lets go of the folder before its files are deleted.
    platform::Bundle::mainBundle().removeResourceDirectoryForTesting(folder_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

} // namespace ledrix::test
