// Text measurement and drawing: pinned widths of the private font set, the same widths at every
// scale, the named fonts, fallback glyphs, line-break modes, shrinking and alignment.
#include "platform/graphics/text.h"

#include "graphics_probe.h"
#include "platform/foundation/bundle.h"
#include "platform/graphics/font_set.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text_layout_cache.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using probe::isClear;

// The horizontal extent of everything drawn, in points: {left, right}.
std::pair<double, double> inkColumns(const Image& image) {
    int left = image.pixelWidth(), right = -1;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (!isClear(image.pixelColor(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left / image.scale(), (right + 1) / image.scale()};
}

TEST(GraphicsText, PinnedWidthsOfTheSystemFonts) {
    // Liberation Sans at 72 dpi, no hinting: these are the widths layouts were made for.
    struct Case {
        const char* text;
        bool bold;
        Size size;
    };
    const Case cases[] = {
        {"Groceries", false, {66, 17}},        {"Groceries", true, {71, 17}},
        {"Account balance", false, {111, 17}}, {"Account balance", true, {121, 17}},
        {"1,234.56", false, {59, 17}},         {"", false, {0, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << (c.bold ? " bold" : ""));
        const Font font = c.bold ? Font::boldSystemFontOfSize(15) : Font::systemFontOfSize(15);
        EXPECT_EQ(sizeWithFont(c.text, font), c.size);
    }
    const Font period = *Font::fontWithName("HelveticaNeue", 10);
    EXPECT_EQ(sizeWithFont("Jan 1, 2013 - Dec 31, 2013", period).width, 121);
}

// Text contexts of their own measure as the shared one does, also on several threads at once.
TEST(GraphicsText, ATextContextOfItsOwnMeasuresAsTheSharedOne) {
    const std::string texts[] = {"Groceries", "Household repairs and the new kitchen cupboards",
                                 "Ünïcödé 北京", "$1,111.11 -> $1,111.11"};
    const Font font = Font::systemFontOfSize(14);
    std::atomic<int> mismatches{0};
    auto check = [&] {
        TextMeasurer own;
        for (const auto& text : texts)
            for (const double width : {40.0, 73.5, 300.0})
                if (own.sizeWithFont(text, font, {width, 9999}, LineBreakMode::WordWrap) !=
                        sizeWithFont(text, font, {width, 9999}, LineBreakMode::WordWrap) ||
                    own.sizeWithFont(text, font) != sizeWithFont(text, font))
                    ++mismatches;
    };
    std::thread first(check), second(check);
    check();
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Where a wrapped line breaks near the edge depends on the font's metrics, which pango works out
// once per font: contexts of their own made and used on several threads at once break such a
// paragraph as the shared context does, every time. (Metrics worked out while another thread's
// were under way once lost their approximate widths, and this paragraph got 5 lines for 6.)
TEST(GraphicsText, ContextsOfTheirOwnOnSeveralThreadsBreakLinesAsTheSharedOne) {
    const std::string text = "Wallet > Bank (Household: Part 7 Tea Airlines)";
    const Font font = Font::systemFontOfSize(14);
    const Size shared = sizeWithFont(text, font, {72, 9999}, LineBreakMode::WordWrap);
    ASSERT_GT(shared.height, 4 * font.lineHeight()) << "a word broken, and a line near the edge";
    std::atomic<int> mismatches{0};
    auto check = [&] {
        for (int round = 0; round < 6; ++round) {
            TextMeasurer own; // new fonts, whose metrics are worked out afresh
            if (own.sizeWithFont(text, font, {72, 9999}, LineBreakMode::WordWrap) != shared)
                ++mismatches;
        }
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 6; ++thread)
        threads.emplace_back(check);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Unrounded widths: parts laid out alone add up to the whole but for the kerning between them.
TEST(GraphicsText, LineWidthsAreNotRoundedAndAddUp) {
    TextMeasurer own;
    const Font font = Font::systemFontOfSize(14);
    for (const char* text : {"Groceries", "Account balance", "$1,111.11"}) {
        const double width = own.lineWidth(text, font);
        EXPECT_NE(width, std::floor(width)) << text;
        EXPECT_EQ(std::ceil(width), own.sizeWithFont(text, font).width) << text;
    }
    EXPECT_EQ(own.lineWidth("Groceries Food", font), own.lineWidth("Groceries", font) +
                                                         own.lineWidth(" ", font) +
                                                         own.lineWidth("Food", font));
    // A space before "A" is kerned.
    EXPECT_LT(own.lineWidth("Royal Airlines", font),
              own.lineWidth("Royal ", font) + own.lineWidth("Airlines", font) - 0.5);
    EXPECT_EQ(own.lineWidth("", font), 0);
}

TEST(GraphicsText, DrawnWidthIsTheSameAtEveryScale) {
    const Font font = Font::systemFontOfSize(15);
    const std::string text = "Account balance 1,234.56";
    const double measured = sizeWithFont(text, font).width;
    std::vector<std::pair<double, double>> inks;
    for (double scale : {1.0, 2.0, 3.0}) {
        auto context = GraphicsContext::makeBitmap({200, 20}, scale);
        const Size drawn = context->drawAtPoint(text, {0, 0}, font);
        EXPECT_EQ(drawn.width, measured);
        inks.push_back(inkColumns(*context->makeImage()));
    }
    // The ink ends at the same place, within a pixel of the coarsest scale.
    for (const auto& ink : inks) {
        EXPECT_NEAR(ink.second, inks[0].second, 1.0);
        EXPECT_LE(ink.second, measured + 1);
    }
    EXPECT_NEAR(inks[1].second, inks[2].second, 0.5);

    // A vector target (as a PDF page is) lays the glyphs out the same way.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    {
        GraphicsContext vector(cr, {200, 20}, 1);
        EXPECT_EQ(vector.drawAtPoint(text, {0, 0}, font).width, measured);
    }
    cairo_destroy(cr);
    double x, y, width, height;
    cairo_recording_surface_ink_extents(recording, &x, &y, &width, &height);
    cairo_surface_destroy(recording);
    EXPECT_NEAR(x + width, inks[2].second, 0.5);
}

TEST(GraphicsText, NamedFontsMapToTheSystemFaces) {
    const std::string text = "Net worth";
    EXPECT_EQ(sizeWithFont(text, *Font::fontWithName("HelveticaNeue", 13)),
              sizeWithFont(text, Font::systemFontOfSize(13)));
    EXPECT_EQ(sizeWithFont(text, *Font::fontWithName("HelveticaNeue-Bold", 13)),
              sizeWithFont(text, Font::boldSystemFontOfSize(13)));
    EXPECT_EQ(sizeWithFont(text, *Font::fontWithName("Tahoma", 13)),
              sizeWithFont(text, Font::systemFontOfSize(13)));
    EXPECT_FALSE(Font::fontWithName("Comic Sans", 13).has_value());
    EXPECT_TRUE(Font::fontWithName("HelveticaNeue-Bold", 13)->isBold());
}

TEST(GraphicsText, FontSetHoldsOnlyItsOwnFaces) {
    auto& set = detail::FontSet::shared();
    auto lock = set.lock();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_context_get_font_map(set.context()), &families, &count);
    std::set<std::string> names;
    for (int i = 0; i < count; ++i)
        if (!pango_font_family_is_monospace(families[i]))
            names.insert(pango_font_family_get_name(families[i]));
    g_free(families);
    // Besides the two faces and the Noto and WenQuanYi families of the currency symbols'
    // scripts, pango lists only its generic aliases.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name == "Liberation Sans" || name == "DejaVu Sans" || name == "Sans" ||
                    name == "Serif" || name == "System-ui" || name.starts_with("Noto Sans") ||
                    name.starts_with("WenQuanYi Micro Hei"));
    }
    EXPECT_TRUE(names.count("Liberation Sans"));
    EXPECT_TRUE(names.count("DejaVu Sans"));
}

TEST(GraphicsText, MissingGlyphsComeFromTheFallbackFace) {
    // Braille is not in Liberation Sans; DejaVu Sans draws it (no empty box of a missing glyph).
    const Font font = Font::systemFontOfSize(15);
    EXPECT_GT(sizeWithFont("⠁", font).width, 0);
    auto context = GraphicsContext::makeBitmap({20, 20}, 2);
    context->drawAtPoint("⠁", {2, 0}, font);
    const auto ink = inkColumns(*context->makeImage());
    EXPECT_LT(ink.first, ink.second);
    EXPECT_LT(ink.second - ink.first, 6); // one dot, not a box as wide as a glyph
}

// The bottom of the ink between two columns, in points: where a glyph standing there meets its
// baseline.
double inkBottom(const Image& image, double fromX, double toX) {
    int bottom = -1;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = static_cast<int>(fromX * image.scale()); x < toX * image.scale(); ++x)
            if (!isClear(image.pixelColor(x, y)))
                bottom = std::max(bottom, y);
    return (bottom + 1) / image.scale();
}

// A glyph from a fallback face of taller lines (the scripts of some currency symbols) neither
// moves the line's baseline nor makes its line taller: the text's own font sets both, so a field
// or label showing it stays level with the one beside it.
TEST(GraphicsText, AFallbackGlyphKeepsTheLinesOfTheTextsOwnFont) {
    const Font font = Font::systemFontOfSize(17);
    const double line = font.lineHeight();
    const double plainHeight = sizeWithFont("Hx", font).height;
    auto context = GraphicsContext::makeBitmap({200, 60}, 2);
    context->drawAtPoint("Hx", {0, 10}, font);
    const double plainBaseline = inkBottom(*context->makeImage(), 0, 8);
    for (const char* symbol : {"\u09F3", "\u0DBB\u0DD4", "\u5143", "\u20BE", "\u058F"}) {
        const std::string text = std::string("Hx ") + symbol;
        SCOPED_TRACE(text);
        EXPECT_EQ(sizeWithFont(text, font).height, plainHeight);
        // Two lines, one of each copy.
        const double oneLine = sizeWithFont(text, font).width + 4;
        EXPECT_EQ(
            sizeWithFont(text + " " + text, font, Size{oneLine, 1000}, LineBreakMode::WordWrap)
                .height,
            std::ceil(2 * line - 1e-4));
        for (const bool rect : {false, true}) {
            auto drawn = GraphicsContext::makeBitmap({200, 60}, 2);
            if (rect)
                drawn->drawInRect(text, {0, 10, 200, 40}, font, LineBreakMode::WordWrap,
                                  TextAlignment::Left);
            else
                drawn->drawAtPoint(text, {0, 10}, font);
            EXPECT_EQ(inkBottom(*drawn->makeImage(), 0, 8), plainBaseline);
        }
    }
}

TEST(GraphicsText, SingleLinesForAWidth) {
    const Font font = Font::systemFontOfSize(15);
    const std::string text = "Monthly household expenses";
    const double full = sizeWithFont(text, font).width;
    ASSERT_GT(full, 100);
    struct Case {
        const char* name;
        LineBreakMode mode;
    };
    const Case cases[] = {
        {"word wrap", LineBreakMode::WordWrap},
        {"character wrap", LineBreakMode::CharacterWrap},
        {"clip", LineBreakMode::Clip},
        {"head", LineBreakMode::HeadTruncation},
        {"middle", LineBreakMode::MiddleTruncation},
        {"tail", LineBreakMode::TailTruncation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Size size = sizeWithFont(text, font, 100, c.mode);
        EXPECT_LE(size.width, 100);
        EXPECT_EQ(size.height, 17);
        auto context = GraphicsContext::makeBitmap({200, 20}, 2);
        context->drawAtPoint(text, {0, 0}, 100, font, c.mode);
        const auto ink = inkColumns(*context->makeImage());
        EXPECT_LE(ink.second, 100.5);
        EXPECT_GT(ink.second, 90);
    }
    // Text that fits is not changed.
    EXPECT_EQ(sizeWithFont("Food", font, 100, LineBreakMode::TailTruncation),
              sizeWithFont("Food", font));
}

TEST(GraphicsText, WrappedHeights) {
    const Font font = Font::systemFontOfSize(15);
    const double line = font.lineHeight();
    ASSERT_NEAR(line, 16.76, 0.01);
    const std::string text = "The quick brown fox jumps over the lazy dog";
    struct Case {
        const char* name;
        std::string text;
        Size constraint;
        LineBreakMode mode;
        int lines;
    };
    const Case cases[] = {
        {"word wrap", text, {100, 1000}, LineBreakMode::WordWrap, 4},
        {"character wrap fills lines", text, {100, 1000}, LineBreakMode::CharacterWrap, 4},
        {"height limits the lines", text, {100, 40}, LineBreakMode::WordWrap, 2},
        {"tail truncation in the last line", text, {100, 40}, LineBreakMode::TailTruncation, 2},
        {"at least one line", text, {100, 5}, LineBreakMode::Clip, 1},
        {"a word longer than the line breaks inside",
         "Supercalifragilistic",
         {60, 1000},
         LineBreakMode::WordWrap,
         3},
        {"explicit newlines", "one\ntwo\nthree", {300, 1000}, LineBreakMode::WordWrap, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Size size = sizeWithFont(c.text, font, c.constraint, c.mode);
        EXPECT_EQ(size.height, std::ceil(c.lines * line - 1e-4));
        EXPECT_LE(size.width, c.constraint.width);
    }
}

TEST(GraphicsText, DrawInRectAlignsAndStopsAtTheLastLineThatFits) {
    const Font font = Font::systemFontOfSize(15);
    const double width = sizeWithFont("Total", font).width;
    struct Case {
        const char* name;
        TextAlignment alignment;
        double left;
    };
    const Case cases[] = {
        {"left", TextAlignment::Left, 0},
        {"centre", TextAlignment::Center, (100 - width) / 2},
        {"right", TextAlignment::Right, 100 - width},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = GraphicsContext::makeBitmap({100, 20}, 2);
        context->drawInRect("Total", {0, 0, 100, 20}, font, LineBreakMode::WordWrap, c.alignment);
        const auto ink = inkColumns(*context->makeImage());
        EXPECT_NEAR(ink.first, c.left, 2.0);
        EXPECT_NEAR(ink.second, c.left + width, 2.0);
    }

    // Three lines into a rectangle of two: nothing is drawn below the second.
    auto context = GraphicsContext::makeBitmap({60, 80}, 2);
    const Size used = context->drawInRect("one two three", {0, 0, 40, 40}, font);
    EXPECT_EQ(used.height, std::ceil(2 * font.lineHeight()));
    auto image = context->makeImage();
    for (int y = static_cast<int>(2 * 2 * font.lineHeight()) + 1; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x)
            ASSERT_TRUE(isClear(image->pixelColor(x, y))) << x << "," << y;
}

TEST(GraphicsText, ShrinkingToFit) {
    const Font font = Font::boldSystemFontOfSize(17);
    struct Case {
        const char* name;
        std::string text;
        double minimum;
        double width;
        bool shrinks;
        bool reachesMinimum;
    };
    const Case cases[] = {
        {"fits as it is", "Bills", 14, 200, false, false},
        {"shrinks a little", "Expenses by category", 10, 150, true, false},
        {"stops at the minimum and truncates", "Expenses by category and payee", 14, 100, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double actual = 0;
        const Size size =
            sizeWithFont(c.text, font, c.minimum, &actual, c.width, LineBreakMode::TailTruncation);
        EXPECT_LE(size.width, c.width);
        EXPECT_EQ(actual < 17, c.shrinks);
        EXPECT_EQ(actual == c.minimum, c.reachesMinimum);
        EXPECT_GE(actual, c.minimum);
        if (c.shrinks && !c.reachesMinimum) {
            // Half a point larger would not fit.
            EXPECT_GT(sizeWithFont(c.text, font.fontWithSize(actual + 0.5)).width, c.width);
        }
        // Drawing shrinks the same way.
        auto context = GraphicsContext::makeBitmap({220, 30});
        double drawnSize = 0;
        context->drawAtPoint(c.text, {0, 0}, c.width, font, c.minimum, &drawnSize,
                             LineBreakMode::TailTruncation, BaselineAdjustment::AlignBaselines);
        EXPECT_EQ(drawnSize, actual);
    }
}

TEST(GraphicsText, TextIsDrawnInTheFillColourWithItsShadow) {
    auto context = GraphicsContext::makeBitmap({60, 30}, 2);
    context->setFillColor(Color::rgba(1, 0, 0));
    context->setShadowWithColor({0, -1}, 0, Color::rgba(0, 0, 1));
    context->drawAtPoint("I", {10, 5}, Font::boldSystemFontOfSize(20));
    auto image = context->makeImage();
    bool red = false, blue = false;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            const Color c = image->pixelColor(x, y);
            red = red || probe::near(c, Color::rgba(1, 0, 0));
            blue = blue || probe::near(c, Color::rgba(0, 0, 1));
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue); // the shadow shows under the glyph's bottom edge
}

TEST(GraphicsText, TextFromOutsideIsMeasuredSafely) {
    // Payee names and notes come from imported statements: broken UTF-8 and odd sizes must
    // neither crash nor warn, and a line break in a one-line text is a space, not a symbol.
    const Font font = Font::systemFontOfSize(15);
    EXPECT_EQ(sizeWithFont("Caf\xC3", font), sizeWithFont("Caf\xEF\xBF\xBD", font));
    EXPECT_EQ(sizeWithFont("Rent\nMay", font), sizeWithFont("Rent May", font));
    EXPECT_EQ(sizeWithFont("Rent\nMay", font, Size{300, 100}, LineBreakMode::WordWrap).height,
              std::ceil(2 * font.lineHeight() - 1e-4));
    for (double size : {0.0, -3.0, std::nan(""), 1e9}) {
        SCOPED_TRACE(size);
        const Font odd = Font::systemFontOfSize(size);
        EXPECT_GE(odd.pointSize(), 0);
        EXPECT_LE(odd.pointSize(), 4096);
        const Size measured = sizeWithFont("Rent", odd);
        EXPECT_GE(measured.width, 0);
        auto context = GraphicsContext::makeBitmap({10, 10});
        context->drawAtPoint("Rent", {0, 0}, odd);
    }
}

TEST(GraphicsText, MeasuringAndDrawingFromSeveralThreads) {
    // Reports and PDF pages are drawn off the main thread while screens measure labels.
    const Font font = Font::systemFontOfSize(13);
    const Size expected = sizeWithFont("Budget for groceries", font);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                auto context = GraphicsContext::makeBitmap({200, 20}, 2);
                if (context->drawAtPoint("Budget for groceries", {0, 0}, font) != expected ||
                    sizeWithFont("Budget for groceries", font) != expected)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// Kept layouts of drawn text: a text drawn again (the layout found in the cache) draws exactly as
// a new layout does, and a request that differs in anything that shapes the layout never gets
// the kept one.
struct TextDrawing {
    const char* name;
    std::function<Size(GraphicsContext&)> draw;
    double scale = 2;
};

struct DrawnText {
    Size size;
    std::vector<std::uint8_t> png;
};

DrawnText drawnText(const TextDrawing& drawing) {
    auto context = GraphicsContext::makeBitmap({180, 60}, drawing.scale);
    context->setFillColor(Color::rgba(0.1, 0.2, 0.3));
    const Size size = drawing.draw(*context);
    return {size, context->makeImage()->pngData()};
}

detail::TextLayoutCache::Counts keptLayoutCounts() {
    auto lock = detail::FontSet::shared().lock();
    return detail::TextLayoutCache::shared().counts();
}

void forgetKeptLayouts() {
    auto lock = detail::FontSet::shared().lock();
    detail::TextLayoutCache::shared().clear();
}

TEST(GraphicsText, AKeptLayoutDrawsAsANewOne) {
    const Font font = Font::systemFontOfSize(13);
    const std::string text = "Household repairs and the new kitchen";
    auto at = [](std::string t, Font f, Point p) {
        return [=](GraphicsContext& c) { return c.drawAtPoint(t, p, f); };
    };
    auto forWidth = [](std::string t, Font f, double w, LineBreakMode m) {
        return [=](GraphicsContext& c) { return c.drawAtPoint(t, {2, 2}, w, f, m); };
    };
    auto inRect = [](std::string t, Font f, Rect r, LineBreakMode m, TextAlignment a) {
        return [=](GraphicsContext& c) { return c.drawInRect(t, r, f, m, a); };
    };
    const auto word = LineBreakMode::WordWrap;
    const auto tail = LineBreakMode::TailTruncation;
    const auto left = TextAlignment::Left;
    // Each differs from another in one thing only.
    const TextDrawing drawings[] = {
        {"at a point", at(text, font, {2, 2})},
        {"other text", at("Household repairs", font, {2, 2})},
        {"bold", at(text, Font::boldSystemFontOfSize(13), {2, 2})},
        {"other size", at(text, font.fontWithSize(11), {2, 2})},
        {"other scale", at(text, font, {2, 2}), 1},
        {"elsewhere", at(text, font, {9, 20})},
        {"truncated to a width", forWidth(text, font, 100, tail)},
        {"truncated to another width", forWidth(text, font, 90, tail)},
        {"truncated at the head", forWidth(text, font, 100, LineBreakMode::HeadTruncation)},
        {"clipped to a width", forWidth(text, font, 100, LineBreakMode::Clip)},
        {"shrunk to a width",
         [&](GraphicsContext& c) {
             return c.drawAtPoint(text, {2, 2}, 150, font, 8, nullptr, tail,
                                  BaselineAdjustment::AlignBaselines);
         }},
        {"in a rectangle", inRect(text, font, {0, 0, 80, 60}, word, left)},
        {"in a narrower rectangle", inRect(text, font, {0, 0, 60, 60}, word, left)},
        {"in a lower rectangle", inRect(text, font, {0, 0, 80, 20}, tail, left)},
        {"character wrap", inRect(text, font, {0, 0, 80, 60}, LineBreakMode::CharacterWrap, left)},
        {"tail truncation in a rectangle", inRect(text, font, {0, 0, 80, 30}, tail, left)},
        {"clipped in a rectangle", inRect(text, font, {0, 0, 80, 30}, LineBreakMode::Clip, left)},
        {"centred", inRect(text, font, {0, 0, 80, 60}, word, TextAlignment::Center)},
        {"right-aligned", inRect(text, font, {0, 0, 80, 60}, word, TextAlignment::Right)},
        {"line break in a single line", at("Rent\nMay", font, {2, 2})},
        {"line break wrapped", inRect("Rent\nMay", font, {0, 0, 80, 60}, word, left)},
    };

    // Each drawn alone with nothing kept.
    std::vector<DrawnText> fresh;
    std::set<std::vector<std::uint8_t>> distinct;
    for (const TextDrawing& drawing : drawings) {
        forgetKeptLayouts();
        fresh.push_back(drawnText(drawing));
        if (!distinct.insert(fresh.back().png).second)
            ADD_FAILURE() << drawing.name << " draws as another case: the cases must differ";
    }

    // Then all in turn, twice: the second round finds every layout kept.
    forgetKeptLayouts();
    for (int round = 0; round < 2; ++round) {
        const auto before = keptLayoutCounts();
        for (std::size_t i = 0; i < std::size(drawings); ++i) {
            SCOPED_TRACE(::testing::Message() << drawings[i].name << ", round " << round);
            const DrawnText drawn = drawnText(drawings[i]);
            EXPECT_EQ(drawn.size, fresh[i].size);
            EXPECT_EQ(drawn.png, fresh[i].png);
        }
        if (round == 1) {
            EXPECT_EQ(keptLayoutCounts().misses, before.misses);
        }
    }

    // Measuring finds the layouts drawing kept, with the same sizes.
    forgetKeptLayouts();
    const Size measured = sizeWithFont(text, font, {80, 60}, word);
    EXPECT_EQ(drawnText(drawings[11]).size, measured);
    EXPECT_EQ(keptLayoutCounts().hits, 1u);
}

TEST(GraphicsText, KeptLayoutsStayFewAndServeSeveralThreads) {
    // More texts than are kept, drawn and measured on several threads at once: every drawing
    // matches the one made alone with nothing kept.
    const Font font = Font::systemFontOfSize(12);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < detail::TextLayoutCache::kCapacity + 40; ++i)
        texts.push_back("Balance " + std::to_string(1000 + i * 7) + ".25");
    auto draw = [&](const std::string& text) {
        return drawnText({"", [&](GraphicsContext& c) {
                              return c.drawInRect(text, {0, 0, 70, 40}, font,
                                                  LineBreakMode::WordWrap, TextAlignment::Right);
                          }});
    };
    const std::size_t sampled[] = {0, 1, 17, 300, texts.size() - 1};
    std::vector<DrawnText> expected;
    for (std::size_t i : sampled) {
        forgetKeptLayouts();
        expected.push_back(draw(texts[i]));
    }
    forgetKeptLayouts();

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = t; i < texts.size(); i += 2)
                if (sizeWithFont(texts[i], font, {70, 40}, LineBreakMode::WordWrap).width > 70)
                    ++mismatches;
            for (int round = 0; round < 3; ++round)
                for (std::size_t k = 0; k < std::size(sampled); ++k) {
                    const DrawnText drawn = draw(texts[sampled[(k + t) % std::size(sampled)]]);
                    const DrawnText& want = expected[(k + t) % std::size(sampled)];
                    if (drawn.png != want.png || drawn.size != want.size)
                        ++mismatches;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(keptLayoutCounts().entries, detail::TextLayoutCache::kCapacity);

    // A long text is laid out anew each time, never kept.
    forgetKeptLayouts();
    sizeWithFont(std::string(detail::TextLayoutCache::kLongestText + 1, 'x'), font);
    EXPECT_EQ(keptLayoutCounts().entries, 0u);
}

// The pixels a drawing leaves in a bitmap of `size` at scale 2.
std::vector<Color> pixelsOf(Size size, const std::function<void(GraphicsContext&)>& draw) {
    auto context = GraphicsContext::makeBitmap(size, 2);
    context->setFillColor(Color::blackColor());
    draw(*context);
    auto image = context->makeImage();
    std::vector<Color> pixels;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x)
            pixels.push_back(image->pixelColor(x, y));
    return pixels;
}

// Broken words get no hyphen, and text truncated at the tail keeps its words whole: a word too
// wide for its line is shortened with "…" and the words after it follow on the next lines. Each
// drawing is compared with the text it must show, written out.
TEST(GraphicsText, WordsAreBrokenWithoutHyphensAndTruncatedWhole) {
    const Font font = Font::boldSystemFontOfSize(12);
    const double line = font.lineHeight();
    const Rect tile{0, 0, 70, 30}; // two lines
    const Size canvas{90, 60};
    auto inRect = [&](std::string text, Rect rect, LineBreakMode mode) {
        return pixelsOf(canvas, [=](GraphicsContext& c) {
            c.drawInRect(text, rect, font, mode, TextAlignment::Left);
        });
    };
    // Lines drawn one by one, each shortened to 70 points with "…" at its end.
    auto lines = [&](std::vector<std::string> texts) {
        return pixelsOf(canvas, [=](GraphicsContext& c) {
            for (std::size_t i = 0; i < texts.size(); ++i)
                c.drawAtPoint(texts[i], {0, i * line}, 70, font, LineBreakMode::TailTruncation);
        });
    };
    ASSERT_GT(sizeWithFont("Miscellaneous", font).width, 70);
    EXPECT_EQ(sizeWithFont("Miscellaneous", font, tile.size, LineBreakMode::TailTruncation).height,
              sizeWithFont("M", font).height);

    EXPECT_TRUE(inRect("Miscellaneous", tile, LineBreakMode::TailTruncation) ==
                lines({"Miscellaneous"}))
        << "a long word is shortened on its line";
    EXPECT_TRUE(inRect("Leisure & Travel", tile, LineBreakMode::TailTruncation) ==
                lines({"Leisure &", "Travel"}))
        << "words that fit are wrapped whole";
    EXPECT_TRUE(inRect("Transportation: Fuel", {0, 0, 70, 45}, LineBreakMode::TailTruncation) ==
                lines({"Transportation:", "Fuel"}))
        << "the words after a shortened one follow it";
    EXPECT_TRUE(inRect("Food Transportation Fuel", tile, LineBreakMode::TailTruncation) ==
                lines({"Food", "Transportation Fuel"}))
        << "the last line that fits ends with the ellipsis";

    // Word wrapping still breaks a word wider than the line, at the last character that fits,
    // without a hyphen.
    TextMeasurer measurer;
    const std::string word = "Miscellaneous";
    std::size_t fits = 1;
    while (fits < word.size() && measurer.lineWidth(word.substr(0, fits + 1), font) <= 70)
        ++fits;
    EXPECT_TRUE(inRect(word, {0, 0, 70, 60}, LineBreakMode::WordWrap) ==
                inRect(word.substr(0, fits) + "\n" + word.substr(fits), {0, 0, 70, 60},
                       LineBreakMode::WordWrap));
}

// The horizontal ink extent of a text drawn alone at the left.
std::pair<double, double> inkOf(const std::string& text, const Font& font) {
    auto context = GraphicsContext::makeBitmap({240, 24}, 2);
    context->drawAtPoint(text, {4, 2}, font);
    return inkColumns(*context->makeImage());
}

// Lines run in the direction of the program's language, whatever script they start with; a
// stretch of the other direction stays where it is written, in its own order.
TEST(GraphicsText, LinesRunInTheDirectionOfTheProgramsLanguage) {
    const Font font = Font::systemFontOfSize(15);
    const std::string rate = "1 د.إ. = 1.0000 $";
    const auto one = inkOf("1", font);
    const auto dollar = inkOf("$", font);
    const auto unchanged = [&] { return inkOf("1 د.إ. = 1.0000", font); }();

    const auto ltr = inkOf(rate, font);
    EXPECT_NEAR(ltr.first, one.first, 0.01) << "the first glyph is leftmost";
    EXPECT_GT(ltr.second, unchanged.second + (dollar.second - dollar.first))
        << "the last glyph is rightmost";
    // The symbol's run is isolated: the figures after it are not drawn into its reversed order,
    // so the text ends as the same text without its "$" does.
    auto drawn = [&](const std::string& text) {
        return pixelsOf({240, 24}, [&](GraphicsContext& c) { c.drawAtPoint(text, {4, 2}, font); });
    };
    const auto full = drawn(rate), shorter = drawn("1 د.إ. = 1.0000");
    int differing = 0;
    for (std::size_t i = 0; i < full.size(); ++i)
        if (double(i % 480) < 2 * unchanged.second - 2 && !(full[i] == shorter[i]))
            ++differing;
    EXPECT_EQ(differing, 0);

    // In a right-to-left language the same line starts at the right.
    Bundle& bundle = Bundle::mainBundle();
    const std::string language = bundle.language();
    bundle.setLanguage("he");
    const auto rtl = inkOf(rate, font);
    const auto rtlDollar = inkOf("$", font);
    bundle.setLanguage(language);
    EXPECT_NEAR(rtl.first, rtlDollar.first, 0.01) << "the last glyph is leftmost";
    EXPECT_NEAR(inkOf(rate, font).first, one.first, 0.01) << "and back";
}

} // namespace
} // namespace platform
