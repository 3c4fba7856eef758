// Text layout for measuring and drawing, over pango with the private font set. Measuring and
// drawing build the same layout from the same inputs, so what is measured is what is drawn.
//
// How the phone's line-break modes map onto pango:
//   word wrap       wrap at words, and inside a word that is wider than the line
//   character wrap  wrap at any character
//   clip            wrap at words; the last line that fits is cut at the edge
//   head/middle/tail truncation
//                   wrap at words; the last line that fits ends (begins) with "…"
// Single lines ("at a point, for a width") never wrap: truncation modes shorten the line with
// "…", the others cut it at the width.
#include "platform/graphics/text.h"

#include "platform/graphics/font_set.h"
#include "platform/graphics/text_layout_cache.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace platform {

namespace {

constexpr double kUnbounded = 1e6; // points; times PANGO_SCALE it still fits an int
// Reaches past any drawing, yet stays inside cairo's fixed-point range at any scale.
constexpr double kFar = 1e5;

bool truncates(LineBreakMode mode) {
    return mode == LineBreakMode::HeadTruncation || mode == LineBreakMode::MiddleTruncation ||
           mode == LineBreakMode::TailTruncation;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode) {
    switch (mode) {
    case LineBreakMode::HeadTruncation:
        return PANGO_ELLIPSIZE_START;
    case LineBreakMode::MiddleTruncation:
        return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TailTruncation:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

int toPango(double points) {
    return static_cast<int>(std::lround(std::clamp(points, 0.0, kUnbounded) * PANGO_SCALE));
}

double fromPango(int units) {
    return units / double(PANGO_SCALE);
}

// Sizes are reported rounded up to whole points, as layouts were drawn for; a hair of slack
// keeps an exact width from rounding up by floating-point noise.
double roundUp(double points) {
    return std::max(0.0, std::ceil(points - 1e-4));
}

// What to lay out and how. `width` < 0: unlimited. `height` < 0: unlimited.
struct Request {
    std::string_view text;
    const Font& font;
    double width = -1;
    double height = -1;
    bool wraps = false;
    LineBreakMode mode = LineBreakMode::WordWrap;
    TextAlignment alignment = TextAlignment::Left;
};

// A laid-out text: the pango layout (a reference of its own: the layout may also be kept in the
// cache of layouts), the lines that fit and their size. The font set's lock must be held while
// it lives.
struct Laid {
    PangoLayout* layout = nullptr;
    int lineCount = 0; // lines that fit the height
    double width = 0;  // widest of those lines
    double height = 0; // their height together
    ~Laid() {
        if (layout)
            g_object_unref(layout);
    }
};

// The text pango is given: valid UTF-8 (texts from imported files may not be; a bad sequence
// shows as U+FFFD), and for a single line without line breaks, which pango would otherwise draw
// as a visible symbol.
std::string layoutText(std::string_view text, bool wraps) {
    std::string result;
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        result.assign(text);
    } else {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        result = valid;
        g_free(valid);
    }
    if (!wraps) {
        for (char& c : result)
            if (c == '\n' || c == '\r')
                c = ' ';
    }
    return result;
}

void layOutAfresh(const Request& r, Laid& laid, PangoContext* context);

// Lays out in `context`, the shared set's when none. Layouts of the shared context are kept
// for the next request of the same text with the same font, limits and options.
void layOut(const Request& r, Laid& laid, PangoContext* context = nullptr) {
    if (context || !detail::TextLayoutCache::keeps(r.text, r.width, r.height)) {
        layOutAfresh(r, laid, context);
        return;
    }
    auto& cache = detail::TextLayoutCache::shared();
    detail::TextLayoutKey key{std::string(r.text),
                              r.font.fontName(),
                              r.font.isBold(),
                              r.font.pointSize(),
                              r.width,
                              r.height,
                              r.wraps,
                              r.mode,
                              r.alignment};
    if (const auto kept = cache.find(key)) {
        laid.layout = kept->layout;
        laid.lineCount = kept->lineCount;
        laid.width = kept->width;
        laid.height = kept->height;
        return;
    }
    layOutAfresh(r, laid, nullptr);
    cache.insert(std::move(key), {laid.layout, laid.lineCount, laid.width, laid.height});
}

void layOutAfresh(const Request& r, Laid& laid, PangoContext* context) {
    auto& set = detail::FontSet::shared();
    PangoLayout* layout = pango_layout_new(context ? context : set.context());
    laid.layout = layout;
    PangoFontDescription* description = set.describe(r.font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    const std::string text = layoutText(r.text, r.wraps);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_alignment(layout, r.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                       : r.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                             : PANGO_ALIGN_LEFT);
    if (!r.wraps) {
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        if (r.width >= 0 && truncates(r.mode)) {
            pango_layout_set_width(layout, toPango(r.width));
            pango_layout_set_ellipsize(layout, ellipsizeMode(r.mode));
        }
    } else {
        pango_layout_set_width(layout, toPango(r.width >= 0 ? r.width : kUnbounded));
        pango_layout_set_wrap(layout, r.mode == LineBreakMode::CharacterWrap
                                          ? PANGO_WRAP_CHAR
                                          : PANGO_WRAP_WORD_CHAR);
        if (truncates(r.mode) && r.height >= 0) {
            pango_layout_set_ellipsize(layout, ellipsizeMode(r.mode));
            // Never less than one line, even in a rectangle lower than a line.
            const int lineHeight = [&] {
                PangoLayoutLine* first = pango_layout_get_line_readonly(layout, 0);
                PangoRectangle logical;
                pango_layout_line_get_extents(first, nullptr, &logical);
                return logical.height;
            }();
            pango_layout_set_height(layout, std::max(toPango(r.height), lineHeight));
        }
    }

    // Count the lines that fit the height: at least one.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    double widest = 0, bottom = 0;
    int count = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const double lineBottom = fromPango(logical.y + logical.height);
        if (count > 0 && r.height >= 0 && lineBottom > r.height + 1e-6)
            break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(line, nullptr, &lineLogical);
        widest = std::max(widest, fromPango(lineLogical.width));
        bottom = lineBottom;
        ++count;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    laid.lineCount = count;
    laid.width = r.width >= 0 ? std::min(widest, r.width) : widest;
    laid.height = bottom;
}

Size measured(const Laid& laid) {
    return {roundUp(laid.width), roundUp(laid.height)};
}

// The font size, from the font's own down to `minFontSize` in half points, at which one line
// fits `width`.
double shrunkSize(std::string_view text, const Font& font, double minFontSize, double width) {
    double size = font.pointSize();
    const double floorSize = std::min(size, std::max(minFontSize, 0.5));
    for (;;) {
        Laid laid;
        layOut(Request{text, font.fontWithSize(size)}, laid);
        if (laid.width <= width + 1e-6 || size <= floorSize)
            return size;
        // Jump close to the fitting size, then close in by half points.
        const double estimate = std::floor(size * width / laid.width * 2) / 2;
        size = std::max(floorSize, std::min(size - 0.5, estimate));
    }
}

} // namespace

TextMeasurer::TextMeasurer()
    : context_(detail::FontSet::makeContext(detail::FontSet::shared().configurationPath())) {}

TextMeasurer::~TextMeasurer() {
    if (context_)
        g_object_unref(context_);
}

Size TextMeasurer::sizeWithFont(std::string_view text, const Font& font) {
    Laid laid;
    layOut(Request{text, font}, laid, context_);
    return measured(laid);
}

Size TextMeasurer::sizeWithFont(std::string_view text, const Font& font, Size constraint,
                                LineBreakMode mode) {
    Laid laid;
    layOut(Request{text, font, std::max(0.0, constraint.width), std::max(0.0, constraint.height),
                   true, mode},
           laid, context_);
    return measured(laid);
}

double TextMeasurer::lineWidth(std::string_view text, const Font& font) {
    Laid laid;
    layOut(Request{text, font}, laid, context_);
    return laid.width;
}

std::string fontConfigurationPath() {
    return detail::FontSet::shared().configurationPath();
}

Size sizeWithFont(std::string_view text, const Font& font) {
    auto lock = detail::FontSet::shared().lock();
    Laid laid;
    layOut(Request{text, font}, laid);
    return measured(laid);
}

Size sizeWithFont(std::string_view text, const Font& font, double width, LineBreakMode mode) {
    auto lock = detail::FontSet::shared().lock();
    Laid laid;
    layOut(Request{text, font, std::max(0.0, width), -1, false, mode}, laid);
    return measured(laid);
}

Size sizeWithFont(std::string_view text, const Font& font, Size constraint, LineBreakMode mode) {
    auto lock = detail::FontSet::shared().lock();
    Laid laid;
    layOut(Request{text, font, std::max(0.0, constraint.width), std::max(0.0, constraint.height),
                   true, mode},
           laid);
    return measured(laid);
}

Size sizeWithFont(std::string_view text, const Font& font, double minFontSize,
                  double* actualFontSize, double width, LineBreakMode mode) {
    auto lock = detail::FontSet::shared().lock();
    const double size = shrunkSize(text, font, minFontSize, std::max(0.0, width));
    if (actualFontSize)
        *actualFontSize = size;
    Laid laid;
    layOut(Request{text, font.fontWithSize(size), std::max(0.0, width), -1, false, mode}, laid);
    return measured(laid);
}

// --- Drawing ------------------------------------------------------------------------------------

namespace {

// Shows `laid` with its top left at `origin`, clipped to `clip` (user space) when given. The
// font set's lock is held by the caller.
void showLayout(cairo_t* cr, const Laid& laid, Point origin, const Rect* clip) {
    cairo_save(cr);
    if (clip) {
        cairo_new_path(cr);
        cairo_rectangle(cr, clip->origin.x, clip->origin.y, clip->size.width, clip->size.height);
        cairo_clip(cr);
    }
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, laid.layout);
    cairo_restore(cr);
}

// Where the glyphs of a layout drawn at `origin` can reach: its lines, with room for accents,
// descenders and overhanging glyphs (ink can leave the logical box).
Rect inkBounds(const Laid& laid, Point origin, const Font& font) {
    PangoRectangle logical;
    pango_layout_get_extents(laid.layout, nullptr, &logical);
    const double margin = font.pointSize() / 2 + 1;
    return Rect{origin.x + std::min(0.0, fromPango(logical.x)) - margin, origin.y - margin,
                std::max(laid.width, fromPango(logical.width)) + 2 * margin,
                laid.height + 2 * margin};
}

} // namespace

Size GraphicsContext::drawAtPoint(std::string_view text, Point point, const Font& font) {
    auto lock = detail::FontSet::shared().lock();
    Laid laid;
    layOut(Request{text, font}, laid);
    const Rect bounds = inkBounds(laid, point, font);
    paintWithEffects(
        [&] { paintInColor(fillColor(), [&] { showLayout(cairo_, laid, point, nullptr); }); },
        &bounds);
    return measured(laid);
}

Size GraphicsContext::drawAtPoint(std::string_view text, Point point, double width,
                                  const Font& font, LineBreakMode mode) {
    auto lock = detail::FontSet::shared().lock();
    Laid laid;
    width = std::max(0.0, width);
    layOut(Request{text, font, width, -1, false, mode}, laid);
    const Rect clip{point.x, point.y - kFar, width, 2 * kFar};
    const Rect bounds = inkBounds(laid, point, font);
    paintWithEffects(
        [&] {
            paintInColor(fillColor(), [&] {
                showLayout(cairo_, laid, point, truncates(mode) ? nullptr : &clip);
            });
        },
        &bounds);
    return measured(laid);
}

Size GraphicsContext::drawAtPoint(std::string_view text, Point point, double width,
                                  const Font& font, double minFontSize, double* actualFontSize,
                                  LineBreakMode mode, BaselineAdjustment adjustment) {
    auto lock = detail::FontSet::shared().lock();
    width = std::max(0.0, width);
    const double size = shrunkSize(text, font, minFontSize, width);
    if (actualFontSize)
        *actualFontSize = size;
    const Font used = font.fontWithSize(size);
    Laid laid;
    layOut(Request{text, used, width, -1, false, mode}, laid);
    Point origin = point;
    if (size != font.pointSize() && adjustment != BaselineAdjustment::None) {
        // The shrunk line keeps the full-size line's baseline, or its centre.
        Laid full;
        layOut(Request{text, font}, full);
        if (adjustment == BaselineAdjustment::AlignBaselines)
            origin.y += fromPango(pango_layout_get_baseline(full.layout)) -
                        fromPango(pango_layout_get_baseline(laid.layout));
        else
            origin.y += (full.height - laid.height) / 2;
    }
    const Rect clip{point.x, origin.y - kFar, width, 2 * kFar};
    const Rect bounds = inkBounds(laid, origin, used);
    paintWithEffects(
        [&] {
            paintInColor(fillColor(), [&] {
                showLayout(cairo_, laid, origin, truncates(mode) ? nullptr : &clip);
            });
        },
        &bounds);
    return measured(laid);
}

Size GraphicsContext::drawInRect(std::string_view text, const Rect& rect, const Font& font,
                                 LineBreakMode mode, TextAlignment alignment) {
    auto lock = detail::FontSet::shared().lock();
    const Rect r = rect.standardized();
    Laid laid;
    layOut(Request{text, font, r.size.width, r.size.height, true, mode, alignment}, laid);
    // Lines below the last that fits are not drawn; the clip also cuts a clipped line at the
    // rectangle's side.
    const Rect clip{r.origin.x, r.origin.y - kFar, r.size.width, kFar + laid.height};
    const Rect bounds = inkBounds(laid, r.origin, font)
                            .unionWith(Rect{r.origin.x, r.origin.y, r.size.width, laid.height});
    paintWithEffects(
        [&] { paintInColor(fillColor(), [&] { showLayout(cairo_, laid, r.origin, &clip); }); },
        &bounds);
    return measured(laid);
}

} // namespace platform
