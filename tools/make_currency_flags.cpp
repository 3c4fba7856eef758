// Writes the flag picture of every ISO currency the device knows: "<CODE>.svg" in the output
// folder, each made from the one tile template (a rounded tile with the code over a coloured
// band), with the tile's colours taken from a small table by the code's letters. Currency::image
// finds them by name like every other picture. A stamp file marks a finished run.
//
//   make_currency_flags TEMPLATE.svg.in OUTPUT_DIR STAMP
#include "platform/foundation/locale.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

struct FlagColors {
    const char* top;
    const char* bottom;
    const char* band;
    const char* text;
};

// The toolkit's warm palette: browns, olive, slate, brick and teal tiles with cream or dark text.
constexpr std::array<FlagColors, 8> kFlagColorTable = {{
    {"#A57A4C", "#6A4622", "#3B2511", "#F7EBCD"},
    {"#8FA556", "#5E7430", "#F7EBCD", "#FBF4E2"},
    {"#6F8BA8", "#3F5A78", "#F7EBCD", "#FBF4E2"},
    {"#C4674A", "#8E3A22", "#F7EBCD", "#FBF4E2"},
    {"#FBF4E2", "#E4D3AE", "#A57A4C", "#4A2E14"},
    {"#5E9A8C", "#2F6A5C", "#F7EBCD", "#FBF4E2"},
    {"#C9A14A", "#8E6C22", "#3B2511", "#FBF4E2"},
    {"#8A6A9A", "#5A3E6A", "#F7EBCD", "#FBF4E2"},
}};

bool isPlainCode(const std::string& code) {
    if (code.size() != 3)
        return false;
    for (char letter : code)
        if (letter < 'A' || letter > 'Z')
            return false;
    return true;
}

const FlagColors& colorsForCode(const std::string& code) {
    unsigned sum = 0;
    for (char letter : code)
        sum = sum * 31 + static_cast<unsigned char>(letter);
    return kFlagColorTable[sum % kFlagColorTable.size()];
}

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_currency_flags TEMPLATE.svg.in OUTPUT_DIR STAMP\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_currency_flags: cannot read the template '" << argv[1] << "'\n";
        return 1;
    }
    std::stringstream read;
    read << in.rdbuf();
    const std::string flagTemplate = read.str();

    const std::filesystem::path output(argv[2]);
    std::error_code error;
    std::filesystem::create_directories(output, error);
    int written = 0;
    for (const std::string& code : platform::Locale::ISOCurrencyCodes()) {
        if (!isPlainCode(code))
            continue;
        const FlagColors& colors = colorsForCode(code);
        std::string svg = flagTemplate;
        replaceAll(svg, "@TOP@", colors.top);
        replaceAll(svg, "@BOTTOM@", colors.bottom);
        replaceAll(svg, "@BAND@", colors.band);
        replaceAll(svg, "@TEXT@", colors.text);
        replaceAll(svg, "@CODE@", code);
        std::ofstream out(output / (code + ".svg"), std::ios::binary | std::ios::trunc);
        out << svg;
        if (!out) {
            std::cerr << "make_currency_flags: cannot write the flag of " << code << "\n";
            return 1;
        }
        ++written;
    }
    if (written == 0) {
        std::cerr << "make_currency_flags: the device knows no currency codes\n";
        return 1;
    }
    std::ofstream stamp(argv[3], std::ios::trunc);
    stamp << written << " flags\n";
    return stamp ? 0 : 1;
}
