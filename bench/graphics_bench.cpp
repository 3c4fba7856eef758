// Drawing a full phone screen (320 × 480 points at scale 2) of text and shapes, as a screen of
// table rows with a bar, a gradient, rounded cells with shadows, stretched images and labels of
// every kind. The budget is 8 ms a frame.
#include "peak_memory.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"
#include "platform/graphics/text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace platform;

// Paints a fixed picture into an off-screen bitmap over and over and times each pass. The button
// image is built once and handed to the drawing routine, which works from back to front:
// background, bar, rows, toolbar. The context is reused between frames, so settings made outside a
// save and restore pair last into the next pass and have to be set again or cleared. A second,
// smaller benchmark times the measuring of one line of text.
std::shared_ptr<Image> buttonImage() {
    auto context = GraphicsContext::makeBitmap({30, 30}, 2);
    context->setFillColor(Color::rgba255(142, 102, 63));
    Path rounded;
    rounded.addRoundedRect({0, 0, 30, 30}, 6);
    context->addPath(rounded);
    context->fillPath();
    return context->makeImage()->stretchableImage(8, 8);
}

void drawScreen(GraphicsContext& context, const Image& button, bool shadows) {
    const Font title = Font::boldSystemFontOfSize(16);
    const Font cell = Font::boldSystemFontOfSize(15);
    const Font detail = Font::systemFontOfSize(14);
    const Font small = Font::systemFontOfSize(10);

    context.setFillColor(Color::rgba(0.969, 0.922, 0.804));
    context.fillRect({0, 0, 320, 480});

    // Status and navigation bar: a gradient with a centred title and two buttons.
    context.saveGState();
    // The clip stays in force until the state is restored, so without the surrounding save and
    // restore nothing below y 64 would appear.
    context.clipToRect({0, 20, 320, 44});
    context.drawLinearGradient(
        Gradient::twoColor(Color::rgba255(142, 102, 63), Color::rgba255(112, 72, 32)), {0, 20},
        {0, 64});
    context.restoreGState();
    context.saveGState();
    if (shadows)
        context.setShadowWithColor({0, -1}, 0, Color::rgba255(112, 72, 32, 0.75));
    context.setFillColor(Color::rgba255(247, 238, 207));
    context.drawInRect("Accounts", {60, 32, 200, 20}, title, LineBreakMode::TailTruncation,
                       TextAlignment::Center);
    // Drops the title's shadow, so the button images and labels that follow are drawn without one.
    context.restoreGState();
    context.drawImage(button, {5, 27, 60, 30});
    context.drawImage(button, {255, 27, 60, 30});
    context.setFillColor(Color::whiteColor());
    context.drawInRect("Edit", {5, 34, 60, 16}, Font::boldSystemFontOfSize(12),
                       LineBreakMode::TailTruncation, TextAlignment::Center);
    context.drawInRect("Add", {255, 34, 60, 16}, Font::boldSystemFontOfSize(12),
                       LineBreakMode::TailTruncation, TextAlignment::Center);

    // Eight grouped rows: rounded cell, name, detail, amount, separator, disclosure chevron.
    static const char* names[] = {"Checking account", "Savings",  "Credit card", "Cash",
                                  "Brokerage",        "Mortgage", "Car loan",    "Holiday fund"};
    for (int row = 0; row < 8; ++row) {
        // Rows step by 48 points with cells 44 high, leaving gaps of 4. Row 0 starts at 74 and row
        // 7 at 410, so the last cell reaches down to 454.
        const double y = 74 + row * 48;
        context.saveGState();
        if (shadows)
            context.setShadow({0, -1}, 2);
        context.setFillColor(Color::whiteColor());
        Path cellPath;
        cellPath.addRoundedRect({9, y, 302, 44}, 8);
        context.addPath(cellPath);
        context.fillPath();
        // Ends the shadow after the fill; otherwise the outline, the texts and the chevron would
        // each cast one too.
        context.restoreGState();
        context.setStrokeColor(Color::rgba255(138, 96, 59, 0.25));
        context.setLineWidth(1);
        // Filling used up the context's current path, as in Core Graphics, so the outline needs
        // the same shape added again.
        context.addPath(cellPath);
        context.strokePath();

        context.setFillColor(Color::rgba255(60, 60, 60));
        // The columns meet without overlapping: 20 + 170 ends at 190, where the amount starts, and
        // 190 + 96 ends at 286, short of the chevron at 292.
        context.drawAtPoint(names[row], {20, y + 4}, 170, cell, 12, nullptr,
                            LineBreakMode::TailTruncation, BaselineAdjustment::AlignBaselines);
        context.setFillColor(Color::grayColor());
        context.drawAtPoint("Last posted Dec 14, 2026", {20, y + 24}, 170, detail,
                            LineBreakMode::TailTruncation);
        // Rows 2 and 5 get the red colour and the negative amount; the amount's text below repeats
        // the same test, so change both together.
        context.setFillColor(row % 3 == 2 ? Color::rgba(0.69, 0.07, 0.047)
                                          : Color::rgba255(31, 161, 0));
        context.drawInRect(row % 3 == 2 ? "-1,234.56" : "12,345.67", {190, y + 12, 96, 20}, cell,
                           LineBreakMode::TailTruncation, TextAlignment::Right);
        context.setStrokeColor(Color::grayColor());
        context.setLineWidth(2);
        // The tip lies at y + 22, the middle of the 44-point cell.
        context.moveToPoint(292, y + 16);
        context.addLineToPoint(298, y + 22);
        context.addLineToPoint(292, y + 28);
        context.strokePath();
    }

    // Toolbar with a dashed rule, a pie slice and a footnote.
    context.setFillColor(Color::rgba255(112, 72, 32));
    // Has to come after the rows: it starts at 436 and covers the lowest 18 points of the last
    // cell.
    context.fillRect({0, 436, 320, 44});
    context.setStrokeColor(Color::rgba255(247, 238, 207));
    context.setLineWidth(1);
    const double dashes[] = {4, 2};
    context.setLineDash(0, dashes);
    context.moveToPoint(10, 440);
    context.addLineToPoint(310, 440);
    context.strokePath();
    // Back to solid lines. The dash is set outside any save and restore, so it would otherwise
    // carry over to the cell outlines of the next frame.
    context.setLineDash(0, {});
    context.setFillColor(Color::rgba255(232, 124, 58));
    // Starting at the centre makes the arc a slice: a line leads out to the rim, the arc sweeps
    // 2.1 radians (about 120 degrees), and closing returns to the centre.
    context.moveToPoint(30, 458);
    context.addArc(30, 458, 14, 0, 2.1, false);
    context.closePath();
    context.fillPath();
    context.setFillColor(Color::whiteColor());
    context.drawInRect("Balances in the default currency include pending transactions.",
                       {52, 444, 260, 32}, small, LineBreakMode::WordWrap, TextAlignment::Left);
}

void BM_FullScreenAtScale2(benchmark::State& state) {
    const bool shadows = state.range(0) != 0;
    auto button = buttonImage();
    auto context = GraphicsContext::makeBitmap({320, 480}, 2, true);
    drawScreen(*context, *button, shadows); // warm the font caches
    for (auto _ : state) {
        drawScreen(*context, *button, shadows);
        // Makes the compiler treat the pixels as read, so the drawing can't be dropped as unused.
        benchmark::ClobberMemory();
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1 << 20);
}
// Runs once without and once with shadows, so the difference between the two results is the price
// of the shadows.
BENCHMARK(BM_FullScreenAtScale2)->Arg(0)->Arg(1)->ArgName("shadows")->Unit(benchmark::kMillisecond);

void BM_MeasureLine(benchmark::State& state) {
    // Created outside the loop, so the timing covers the measuring alone.
    const Font font = Font::boldSystemFontOfSize(15);
    for (auto _ : state)
        benchmark::DoNotOptimize(sizeWithFont("Checking account", font));
}
BENCHMARK(BM_MeasureLine)->Unit(benchmark::kMicrosecond);

} // namespace
