// OfxFileLogic: the import's rules for statement files: the list of files with their facts and
// the categorisation of a read statement's rows from earlier imports and learned memo words.
//
//   OfxFileLogic::fillParser(parser);   // gives uncategorised new rows a category
//
// Only the hook the statement reader calls exists so far; the categorisation comes with the
// import engine and does nothing until then.
#pragma once

namespace ledrix {

class OfxFileParser;

class OfxFileLogic {
public:
    // Gives the parser's uncategorised new rows a category. Not built yet: leaves the rows as
    // they are.
    static void fillParser(OfxFileParser& /*parser*/) {}
};

} // namespace ledrix
