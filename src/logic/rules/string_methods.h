// Small text rules shared by import, export, backup and the row readers: the one conversion of a
// text to a number, one-line forms of texts, C-string conversions, the kind of a file by its
// extension, equality of texts that may be missing, and the cleaning of file names.
//
//   double amount = StringMethods::doubleValue(field);             // "12.5 kg" -> 12.5
//   if (StringMethods::getFileExtension(path) == FileKind::ofx) ...
//   std::string name = StringMethods::sanitizeFileNameString(profileName) + ".csv";
//
// A missing text (no text at all) is an empty std::optional; an empty text is a present one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

// The kind of a file the import list and the backup screens recognise, by extension.
enum class FileKind : int { ofx = 0, backup = 1, csv = 2, qif = 3, other = 4 };

class StringMethods {
public:
    // The number at the start of the text, read without any locale: leading blanks and line
    // breaks are skipped, then an optional sign, digits with at most one "." and an optional
    // exponent. Whatever follows is ignored ("12.5 kg" is 12.5, "1,5" is 1); 0 when no number
    // can be read. Every text in the system becomes a number through this function.
    static double doubleValue(std::string_view text);

    // The text on one line for export fields: every line feed becomes a blank and the result
    // always starts with a blank ("ab\ncd" gives " ab cd", "" gives " "). Carriage returns stay;
    // the CSV and QIF files written so far have exactly this form.
    static std::string deleteTransfer(std::string_view text);

    // The C string as a text, invalid UTF-8 repaired with U+FFFD; no text for a null pointer.
    static std::optional<std::string> stringWithChar(const char* cString);

    // The text as a C string's content; the empty string for no text.
    static std::string charFromString(const std::optional<std::string>& text);

    // The kind of a file by the extension after the last ".", compared in lower case.
    static FileKind getFileExtension(std::optional<std::string_view> fileName);

    // Both missing: true; one missing: false; otherwise equality of the texts.
    static bool isEqualToString(const std::optional<std::string>& first,
                                const std::optional<std::string>& second);

    // The text with each of / \ ? % * | " < > replaced by one "-" (runs are kept, not merged).
    static std::string sanitizeFileNameString(std::string_view text);

    // The extensions of profile backups, the current one first.
    static constexpr std::string_view backupExtensions[] = {"back", "bak"};
};

} // namespace ledrix
