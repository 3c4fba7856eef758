// The memo key words of OfxStatementLoader: a downloaded entry's memo cut into words and the
// categories those words point to. The look-up of the words is the file import's own
// (OfxFileLogic::keyWordsCategories); only the cutting differs.
#include "bank/ofx_statement_loader.h"

#include "exchange/import/ofx_file_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/rules/utf8_text.h"
#include "store/base_provider.h"

namespace ledrix {
namespace {

// White space and line breaks, as a text is trimmed of them: the ASCII ones and the Unicode
// spaces and separators.
bool isTrimmedAway(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trimmedPiece(std::string_view piece) {
    std::size_t start = 0;
    while (start < piece.size()) {
        std::size_t next = start;
        if (!isTrimmedAway(utf8::decode(piece, next)))
            break;
        start = next;
    }
    std::size_t end = start;
    for (std::size_t at = start; at < piece.size();) {
        if (!isTrimmedAway(utf8::decode(piece, at)))
            end = at;
    }
    return piece.substr(start, end - start);
}

} // namespace

std::vector<std::shared_ptr<Categories>> OfxStatementLoader::keywordsCategoryArrayByCategoryArray(
    const std::vector<std::shared_ptr<Categories>>& categoryArray,
    const OfxTransaction& row) const {
    const std::shared_ptr<BaseProvider> store = provider();
    if (!store || !row.ofx)
        return {};
    return store->getLogicForType<OfxFile>()->keyWordsCategories(
        wordsArrayFromText(row.memo()), categoryArray, row.isIncome);
}

std::vector<std::string> OfxStatementLoader::wordsArrayFromText(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(" \n\r", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = trimmedPiece(text.substr(start, end - start));
        if (!word.empty() && !shouldSkipWord(word))
            words.emplace_back(word);
        start = end + 1;
    }
    return words;
}

bool OfxStatementLoader::shouldSkipWord(std::string_view word) {
    if (word.empty())
        return false;
    for (const char c : word) {
        const bool allowed =
            (c >= '0' && c <= '9') || c == '#' || c == '_' || c == '.' || c == ',' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace ledrix
