// A font: a face of the program's private font set at a size in points. The system font and
// its bold are Liberation Sans; the few named fonts the screens ask for map to the same faces.
//
//   platform::Font title = platform::Font::boldSystemFontOfSize(16);
//   std::optional<platform::Font> period = platform::Font::fontWithName("HelveticaNeue", 10);
//   double line = title.lineHeight();
//
// Metrics come from the font files through text.h's shared font set and are the same at every
// drawing scale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Font {
public:
    // Sizes are kept between 0 and 4096 points (a size that is not a number becomes 0).
    static Font systemFontOfSize(double pointSize);
    static Font boldSystemFontOfSize(double pointSize);
    // The named font at the size, or nothing for a name the font set does not know.
    static std::optional<Font> fontWithName(std::string_view name, double pointSize);

    // The name the font was asked for ("Helvetica" for the system font, as on the phone).
    const std::string& fontName() const { return name_; }
    double pointSize() const { return pointSize_; }
    bool isBold() const { return bold_; }
    Font fontWithSize(double pointSize) const;

    // In points: ascender above the baseline (positive), descender below it (negative),
    // and the line height (ascender − descender + leading).
    double ascender() const;
    double descender() const;
    double lineHeight() const;
    double capHeight() const;

    bool operator==(const Font&) const = default;

private:
    Font(std::string name, bool bold, double pointSize);

    std::string name_;
    bool bold_ = false;
    double pointSize_ = 0;
};

} // namespace platform
