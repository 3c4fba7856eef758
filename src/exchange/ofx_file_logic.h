// OfxFileLogic: the import's rules for statement files: the list of files with their facts and
// the categorisation of a read statement's rows from earlier imports and learned memo words.
//
//   OfxFileLogic::fillParser(parser);   // gives uncategorised new rows a category
//
// Only the hooks the statement reader and the application shell call exist so far; the
// categorisation and the keeping of handed-over files come with the import engine and do nothing
// until then.
#pragma once

#include <optional>
#include <string>

namespace ledrix {

class OfxFileParser;

class OfxFileLogic {
public:
    // Gives the parser's uncategorised new rows a category. Not built yet: leaves the rows as
    // they are.
    static void fillParser(OfxFileParser& /*parser*/) {}
    // Keeps a statement file handed to the program (a copy in the documents folder) and answers
    // the name it is kept under. Not built yet: keeps nothing.
    static std::optional<std::string> handleDocumentOpenURL(const std::string& /*path*/) {
        return std::nullopt;
    }
};

} // namespace ledrix
