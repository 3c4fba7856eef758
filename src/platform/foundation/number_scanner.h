// Reads numbers at the start of (or further into) a text the way the system reads numbers typed
// or stored as text: blanks and line breaks are skipped, then an optional sign, digits with at
// most one decimal separator and an optional exponent. Grouping separators and currency symbols
// are never read, so "1,234.50" gives 1 and stops at the comma; the caller sees where the scan
// stopped and decides.
//
//   platform::NumberScanner scanner("  3.5e2 kg");        // "." as decimal separator
//   std::optional<double> value = scanner.scanDouble();   // 350, scanLocation() == 7
//
//   auto german = platform::NumberScanner::localizedScanner("12,5");   // current locale's
//   german.scanDouble();                                               // 12.5 in de_DE
//
// Digits are ASCII. The decimal separator is "." for the locale-free scanner and the locale's
// own otherwise (which may be several bytes, such as U+066B). Positions are byte offsets into the
// UTF-8 text. A number too large for a double reads as an infinity, one too small as 0.
#pragma once

#include "platform/foundation/locale.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class NumberScanner {
public:
    // A locale-free scanner: "." is the decimal separator.
    explicit NumberScanner(std::string_view text);
    NumberScanner(std::string_view text, const Locale& locale);
    // A scanner with the device's current locale.
    static NumberScanner localizedScanner(std::string_view text);

    // Skips blanks and line breaks, then reads a number and moves past it; when there is no
    // number there, the position stays where it was and the result is empty.
    std::optional<double> scanDouble();

    size_t scanLocation() const { return location_; }
    void setScanLocation(size_t location);
    // Whether nothing but blanks and line breaks is left.
    bool isAtEnd() const;
    const std::string& text() const { return text_; }
    const std::string& decimalSeparator() const { return decimalSeparator_; }

private:
    std::string text_;
    std::string decimalSeparator_;
    size_t location_ = 0;
};

} // namespace platform
