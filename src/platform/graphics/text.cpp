// Text layout for measuring and drawing, over pango with the private font set. Measuring and
// drawing build the same layout from the same inputs, so what is measured is what is drawn.
//
// How the phone's line-break modes map onto pango:
//   word wrap       wrap at words, and inside a word that is wider than the line
//   character wrap  wrap at any character
//   clip            wrap at words; the last line that fits is cut at the edge
//   head/middle/tail truncation
//                   wrap at words only; the last line that fits ends (begins) with "…", and
//                   a word too wide for a line is shortened with "…" rather than cut in two
//                   over two lines
// Single lines ("at a point, for a width") never wrap: truncation modes shorten the line with
// "…", the others cut it at the width. No mode inserts hyphens where it breaks a word.
//
// Lines: every line is as high as a line of the text's own font and has its baseline where that
// font puts it. A character the font lacks comes from a fallback face, and some of those (the
// scripts of a few currency symbols) have much taller lines; pango would make the whole line as
// tall and lower its baseline, so a label or field showing such a symbol would stand lower than
// its neighbours and measure taller than its font's line. Lines are therefore counted and drawn
// one by one at the font's own line pitch.
//
// Direction: paragraphs run in the direction of the program's language, whatever script the
// text starts with, so "1 د.إ. = 1.0000 $" reads left to right in English. Inside such a
// paragraph a stretch of the other direction (a currency symbol, a name) is set apart as an
// isolated run, so numbers and punctuation beside it keep their places instead of being drawn
// into its reversed order.
#include "platform/graphics/text.h"

#include "platform/foundation/bundle.h"
#include "platform/graphics/font_set.h"
#include "platform/graphics/text_layout_cache.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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
    // The pitch of the lines and the first baseline below the top, from the text's own font.
    double lineHeight = 0;
    double baseline = 0;
    ~Laid() {
        if (layout)
            g_object_unref(layout);
    }
};

// The paragraph direction of the program's language (the language of its texts, not the
// script of the text at hand).
PangoDirection programDirection() {
    const std::string language = Bundle::mainBundle().language();
    return uloc_isRightToLeft(language.c_str()) ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
}

enum class Strength { Same, Opposite, Number, Space, Other };

Strength strength(gunichar c, bool rightToLeft) {
    switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT:
        return rightToLeft ? Strength::Opposite : Strength::Same;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
        return rightToLeft ? Strength::Same : Strength::Opposite;
    case U_EUROPEAN_NUMBER:
    case U_ARABIC_NUMBER:
        return Strength::Number;
    case U_WHITE_SPACE_NEUTRAL:
    case U_BLOCK_SEPARATOR:
    case U_SEGMENT_SEPARATOR:
        return Strength::Space;
    default:
        return Strength::Other;
    }
}

bool isExplicitDirectionControl(gunichar c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// `text` with every stretch of the direction opposite to the paragraph's wrapped in an isolate
// (RLI … PDI in a left-to-right paragraph, LRI … PDI in a right-to-left one). A stretch runs from
// one strong character of the opposite direction to the last one before a strong character of
// the paragraph's direction or a digit, taking in the spaces between its words and the
// punctuation that clings to it ("(د.إ.)" as a whole). Text that places its own direction
// controls is left as it is.
std::string isolateOppositeRuns(const std::string& text, PangoDirection direction) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
        return text; // plain ASCII holds no right-to-left character
    const bool rightToLeft = direction == PANGO_DIRECTION_RTL;
    struct Character {
        std::size_t offset;
        Strength strength;
    };
    std::vector<Character> characters;
    bool opposite = false;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (isExplicitDirectionControl(c))
            return text;
        characters.push_back({static_cast<std::size_t>(p - text.data()), strength(c, rightToLeft)});
        opposite = opposite || characters.back().strength == Strength::Opposite;
    }
    if (!opposite)
        return text;
    auto endOf = [&](std::size_t i) {
        return i + 1 < characters.size() ? characters[i + 1].offset : text.size();
    };
    const char* open = rightToLeft ? "\u2066" : "\u2067";
    const char* close = "\u2069";
    std::string result;
    result.reserve(text.size() + 16);
    std::size_t copied = 0;
    const std::size_t count = characters.size();
    for (std::size_t i = 0; i < count;) {
        if (characters[i].strength != Strength::Opposite) {
            ++i;
            continue;
        }
        // The last opposite character before a breaking one.
        std::size_t last = i;
        for (std::size_t j = i + 1; j < count; ++j) {
            const Strength k = characters[j].strength;
            if (k == Strength::Same || k == Strength::Number)
                break;
            if (k == Strength::Opposite)
                last = j;
        }
        // Punctuation attached on either side, up to a space.
        std::size_t first = i;
        while (first > 0 && characters[first - 1].strength == Strength::Other &&
               characters[first - 1].offset >= copied)
            --first;
        while (last + 1 < count && characters[last + 1].strength == Strength::Other)
            ++last;
        const std::size_t from = characters[first].offset;
        result.append(text, copied, from - copied);
        result += open;
        result.append(text, from, endOf(last) - from);
        result += close;
        copied = endOf(last);
        i = last + 1;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

// The text pango is given: valid UTF-8 (texts from imported files may not be; a bad sequence
// shows as U+FFFD), for a single line without line breaks, which pango would otherwise draw as a
// visible symbol, and with the runs of the other direction isolated.
std::string layoutText(std::string_view text, bool wraps, PangoDirection direction) {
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
    return isolateOppositeRuns(result, direction);
}

// Paragraphs of `context` run in the program's direction. The shared context's kept layouts
// were laid out in the direction it had, so they go when it changes.
void useProgramDirection(PangoContext* context, bool shared) {
    const PangoDirection direction = programDirection();
    if (pango_context_get_base_dir(context) == direction)
        return;
    pango_context_set_base_dir(context, direction);
    if (shared)
        detail::TextLayoutCache::shared().clear();
}

void layOutAfresh(const Request& r, Laid& laid, PangoContext* context);

struct FontLines {
    double height = 0;   // of one line
    double baseline = 0; // below the line's top
};

// The line of `font` alone, as pango lays out a line of its own characters. Kept per face and
// size (every context holds the same faces); the font set's lock guards the table.
FontLines fontLines(const Font& font, PangoContext* context) {
    static auto* kept = new std::map<std::pair<bool, double>, FontLines>();
    const auto key = std::make_pair(font.isBold(), font.pointSize());
    if (const auto found = kept->find(key); found != kept->end())
        return found->second;
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = detail::FontSet::shared().describe(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, "Hg", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const FontLines lines{fromPango(logical.height), fromPango(pango_layout_get_baseline(layout))};
    g_object_unref(layout);
    kept->emplace(key, lines);
    return lines;
}

void setFontLines(const Request& r, Laid& laid, PangoContext* context) {
    const FontLines lines = fontLines(r.font, context);
    laid.lineHeight = lines.height;
    laid.baseline = lines.baseline;
}

// Whether the character at `offset` of `text` may begin a word: it starts the text or follows a
// space or an opening bracket.
bool beginsAWord(const std::string& text, std::size_t offset) {
    if (offset == 0)
        return true;
    const char before = text[offset - 1];
    return before == ' ' || before == '\t' || before == '\n' || before == '(' || before == '[';
}

// Gives `layout` its text and the attributes of every layout: no hyphen is inserted where a word
// is broken, and a hyphen that begins a word stays with what follows it, so an arrow ("->") or
// a sign keeps to the word it points to ("Checking" / "-> Visa card", never "Checking -" /
// "> Visa card"). An arrow standing alone (">" or "->" between single spaces) keeps to the word
// after it too, so a line never ends with one ("Checking" / "> Visa", never "Checking >" /
// "Visa").
void setLayoutText(PangoLayout* layout, const std::string& text) {
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    // No line breaks inside [begin, the end of the character at `last`].
    auto keepTogether = [&](std::size_t begin, std::size_t last) {
        const char* next = g_utf8_next_char(text.data() + last);
        PangoAttribute* keep = pango_attr_allow_breaks_new(FALSE);
        keep->start_index = static_cast<guint>(begin);
        keep->end_index = static_cast<guint>(next - text.data());
        pango_attr_list_insert(attributes, keep);
    };
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 1)) {
        if (at + 1 >= text.size() || !beginsAWord(text, at) || isSpace(text[at + 1]))
            continue;
        keepTogether(at, at + 1);
    }
    for (std::size_t at = text.find('>'); at != std::string::npos; at = text.find('>', at + 1)) {
        const std::size_t begin = at > 0 && text[at - 1] == '-' ? at - 1 : at;
        if ((begin > 0 && !isSpace(text[begin - 1])) || at + 2 >= text.size() ||
            text[at + 1] != ' ' || isSpace(text[at + 2]))
            continue;
        keepTogether(at, at + 2);
    }
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
}

// Whether a line of `layout` (holding `text`) begins inside a word: pango cut a word wider than
// the line in two.
bool cutsAWord(PangoLayout* layout, const std::string& text) {
    int attributeCount = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &attributeCount);
    const int lineCount = pango_layout_get_line_count(layout);
    for (int i = 1; i < lineCount; ++i) {
        const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        const long offset = g_utf8_pointer_to_offset(text.data(), text.data() + line->start_index);
        if (offset < attributeCount && !attributes[offset].is_line_break)
            return true;
    }
    return false;
}

// The text of `layout` with every word wider than `width` (pango units) shortened to fit with "…"
// at its end, start or middle as `mode` truncates, so that lines break only between words and
// the words after a long one still follow it.
std::string shortenLongWords(PangoLayout* layout, const std::string& text, int width,
                             LineBreakMode mode) {
    int attributeCount = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &attributeCount);
    PangoLayout* measure = pango_layout_new(pango_layout_get_context(layout));
    pango_layout_set_font_description(measure, pango_layout_get_font_description(layout));
    pango_layout_set_attributes(measure, pango_layout_get_attributes(layout));
    pango_layout_set_auto_dir(measure, FALSE);
    auto widthOf = [&](const std::string& piece) {
        pango_layout_set_text(measure, piece.data(), static_cast<int>(piece.size()));
        PangoRectangle logical;
        pango_layout_get_extents(measure, nullptr, &logical);
        return logical.width;
    };
    auto at = [&](long offset) {
        return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.data(), offset) -
                                        text.data());
    };
    const char* ellipsis = "\u2026";
    const long characters = attributeCount - 1;
    std::string result;
    long start = 0;
    while (start < characters) {
        long end = start + 1;
        while (end < characters && !attributes[end].is_line_break)
            ++end;
        long wordEnd = end;
        while (wordEnd > start && attributes[wordEnd - 1].is_white)
            --wordEnd;
        const std::string word = text.substr(at(start), at(wordEnd) - at(start));
        if (wordEnd > start && widthOf(word) > width) {
            // The places the word may be cut at, and the most of them that fit with "…".
            std::vector<long> cuts;
            for (long i = start; i <= wordEnd; ++i)
                if (attributes[i].is_cursor_position || i == wordEnd)
                    cuts.push_back(i - start);
            const long length = wordEnd - start;
            auto shortened = [&](long keep) {
                const std::string& w = word;
                auto byte = [&](long offset) {
                    return static_cast<std::size_t>(g_utf8_offset_to_pointer(w.data(), offset) -
                                                    w.data());
                };
                switch (mode) {
                case LineBreakMode::HeadTruncation:
                    return ellipsis + w.substr(byte(length - keep));
                case LineBreakMode::MiddleTruncation:
                    return w.substr(0, byte((keep + 1) / 2)) + ellipsis +
                           w.substr(byte(length - keep / 2));
                default:
                    return w.substr(0, byte(keep)) + ellipsis;
                }
            };
            std::size_t low = 0, high = cuts.size() - 1; // cuts[low] fits (or is nothing)
            while (low < high) {
                const std::size_t middle = (low + high + 1) / 2;
                if (widthOf(shortened(cuts[middle])) <= width)
                    low = middle;
                else
                    high = middle - 1;
            }
            result += shortened(cuts[low]);
        } else {
            result += word;
        }
        result.append(text, at(wordEnd), at(end) - at(wordEnd));
        start = end;
    }
    g_object_unref(measure);
    return result;
}

// Lays out in `context`, the shared set's when none. Layouts of the shared context are kept
// for the next request of the same text with the same font, limits and options.
void layOut(const Request& r, Laid& laid, PangoContext* context = nullptr) {
    PangoContext* used = context ? context : detail::FontSet::shared().context();
    useProgramDirection(used, !context);
    setFontLines(r, laid, used);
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
    // Paragraphs run in the context's direction (the program's), not in that of their first
    // letter.
    pango_layout_set_auto_dir(layout, FALSE);
    std::string text =
        layoutText(r.text, r.wraps, pango_context_get_base_dir(pango_layout_get_context(layout)));
    setLayoutText(layout, text);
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
        // Truncating modes keep words whole: a word too wide for a line is shortened with "…"
        // rather than cut in two over two lines.
        if (truncates(r.mode) && cutsAWord(layout, text)) {
            text = shortenLongWords(layout, text, toPango(r.width), r.mode);
            setLayoutText(layout, text);
        }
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

    // Count the lines that fit the height, at the font's own line pitch: at least one.
    const int lines = pango_layout_get_line_count(layout);
    double widest = 0, bottom = 0;
    int count = 0;
    for (int i = 0; i < lines; ++i) {
        const double lineBottom = (i + 1) * laid.lineHeight;
        if (count > 0 && r.height >= 0 && lineBottom > r.height + 1e-6)
            break;
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, i), nullptr,
                                      &lineLogical);
        widest = std::max(widest, fromPango(lineLogical.width));
        bottom = lineBottom;
        ++count;
    }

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

// A context of its own still takes the font set's lock for every use of pango: pango keeps
// state beyond its font maps, which layouts in different contexts share. The font metrics that
// decide where a line may break (its approximate character width) are worked out once per font
// behind one process-wide guard against recursion, so a font whose metrics were worked out
// while another thread's font was inside that guard kept them without the approximate widths
// and broke lines elsewhere than the shared context does, for as long as it lived.
TextMeasurer::TextMeasurer() {
    auto& set = detail::FontSet::shared();
    auto lock = set.lock();
    context_ = detail::FontSet::makeContext(set.configurationPath());
}

TextMeasurer::~TextMeasurer() {
    if (!context_)
        return;
    auto lock = detail::FontSet::shared().lock();
    g_object_unref(context_);
}

Size TextMeasurer::sizeWithFont(std::string_view text, const Font& font) {
    auto lock = detail::FontSet::shared().lock();
    Laid laid;
    layOut(Request{text, font}, laid, context_);
    return measured(laid);
}

Size TextMeasurer::sizeWithFont(std::string_view text, const Font& font, Size constraint,
                                LineBreakMode mode) {
    auto lock = detail::FontSet::shared().lock();
    Laid laid;
    layOut(Request{text, font, std::max(0.0, constraint.width), std::max(0.0, constraint.height),
                   true, mode},
           laid, context_);
    return measured(laid);
}

double TextMeasurer::lineWidth(std::string_view text, const Font& font) {
    auto lock = detail::FontSet::shared().lock();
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

// Shows the lines of `laid` that fit with its top left at `origin`, each on its baseline at the
// font's own line pitch, clipped to `clip` (user space) when given. The font set's lock is held
// by the caller.
void showLayout(cairo_t* cr, const Laid& laid, Point origin, const Rect* clip) {
    cairo_save(cr);
    if (clip) {
        cairo_new_path(cr);
        cairo_rectangle(cr, clip->origin.x, clip->origin.y, clip->size.width, clip->size.height);
        cairo_clip(cr);
    }
    PangoLayoutIter* iter = pango_layout_get_iter(laid.layout);
    int index = 0;
    do {
        // The line's place across, as the layout's width and alignment put it.
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        cairo_move_to(cr, origin.x + fromPango(logical.x),
                      origin.y + index * laid.lineHeight + laid.baseline);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
    } while (++index < laid.lineCount && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    cairo_restore(cr);
}

// Where the glyphs of a layout drawn at `origin` can reach: its lines, with room for accents,
// descenders and overhanging glyphs (ink can leave the logical box).
Rect inkBounds(const Laid& laid, Point origin, const Font& font) {
    PangoRectangle logical;
    pango_layout_get_extents(laid.layout, nullptr, &logical);
    // Glyphs of a fallback face of taller lines reach further above and below.
    const double margin = font.pointSize() + 1;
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
            origin.y += full.baseline - laid.baseline;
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
