// Measuring text as it will be drawn: the width of a line, the height of text wrapped at a
// width, and the size a line shrinks to. Drawing goes through GraphicsContext::drawAtPoint and
// drawInRect, which lay text out the same way, so a measured size is the size drawn.
//
//   platform::Size one = platform::sizeWithFont("Groceries", font);
//   platform::Size wrapped = platform::sizeWithFont(note, font, {280, 1e9},
//                                                   platform::LineBreakMode::WordWrap);
//
// All text uses the program's private font set: only Liberation Sans (regular and bold) and
// DejaVu Sans for characters it lacks, at 72 dots per inch, no hinting, glyph positions not
// rounded. Sizes are rounded up to whole points, as layouts expect. Safe to call from any
// thread.
#pragma once

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/graphics_context.h"

#include <string_view>

typedef struct _PangoContext PangoContext;

namespace platform {

// One line, unwrapped.
Size sizeWithFont(std::string_view text, const Font& font);
// One line no wider than `width` (truncation or clipping as `mode` says).
Size sizeWithFont(std::string_view text, const Font& font, double width, LineBreakMode mode);
// Wrapped at the constraint's width by `mode`, only as many lines as fit its height (at least
// one).
Size sizeWithFont(std::string_view text, const Font& font, Size constraint, LineBreakMode mode);
// One line shrunk from the font's size toward `minFontSize` until it fits `width`; the size
// chosen goes to `actualFontSize` when given.
Size sizeWithFont(std::string_view text, const Font& font, double minFontSize,
                  double* actualFontSize, double width, LineBreakMode mode);

// A text context of its own: measures exactly as the functions above, over a font map and a
// pango context of its own, so that a thread measuring many texts (a report prepared off the main
// thread) keeps its fonts and layouts apart from the shared ones. Pango shares state between
// contexts too, so each measurement still holds the font set's lock while pango works: keep the
// texts laid out few (measure words once and add their widths). Used by one thread at a time;
// making one reads the font configuration, so keep it for a batch of texts.
class TextMeasurer {
public:
    TextMeasurer();
    ~TextMeasurer();
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    Size sizeWithFont(std::string_view text, const Font& font);
    Size sizeWithFont(std::string_view text, const Font& font, Size constraint, LineBreakMode mode);
    // The width of one line, unwrapped, as laid out: not rounded up to whole points, so that
    // widths of parts of a text add up to the width of the whole (but for the kerning between
    // the parts).
    double lineWidth(std::string_view text, const Font& font);

private:
    PangoContext* context_ = nullptr;
};

// The path of the private fontconfig configuration in use (for diagnostics).
std::string fontConfigurationPath();

} // namespace platform
