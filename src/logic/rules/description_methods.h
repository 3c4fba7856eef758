// Texts for list titles and row readers: a text column read from a C string, the one-line form of
// a note, and a record's name followed by its description in parentheses, shortened to a width.
//
//   std::string payee = DescriptionMethods::stringWithUTF8String1(columnText);  // "" for NULL
//   std::string title = DescriptionMethods::stringWithDescription(
//       "Rent", note, platform::Font::systemFontOfSize(14), 180);   // "Rent (March and Ap...)"
#pragma once

#include "platform/graphics/font.h"

#include <string>
#include <string_view>

namespace ledrix {

class DescriptionMethods {
public:
    // The empty text for a null pointer, else the C string as UTF-8 text; bytes that are not
    // UTF-8 become U+FFFD, so a damaged column still reads as text.
    static std::string stringWithUTF8String1(const char* cString);

    // One line: every line break and tab, and every other control or line-separator character,
    // becomes a blank.
    static std::string shortStringForString(std::string_view text);

    // "name (description)" on one line in the font, with the description cut and ended with
    // "...)" where the whole does not fit the width; the name alone when the description is
    // empty, the name fills the width, or not even one character of it fits.
    static std::string stringWithDescription(std::string_view name, std::string_view description,
                                             const platform::Font& font, double width);
};

} // namespace ledrix
