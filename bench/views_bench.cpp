// The cost of showing a screen of views on the phone's 320 × 480 window at scale 2: the first
// display (layout, every view drawing its picture, composing), and a frame during an animation,
// where the pictures are reused and only composing remains.
#include "peak_memory.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/graphics_context.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/switch.h"
#include "platform/uikit/window.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace platform;

// A form screen: a bar with a title and two buttons, then twelve rows of a name, a detail,
// an amount and a switch on every third row.
std::shared_ptr<View> buildScreen() {
    auto screen = std::make_shared<View>(Rect{0, 20, 320, 460});
    screen->setBackgroundColor(Color::rgba(0.969, 0.922, 0.804));
    auto title = std::make_shared<Label>(Rect{80, 10, 160, 28});
    title->setText("Accounts");
    title->setFont(Font::boldSystemFontOfSize(16));
    title->setTextAlignment(TextAlignment::Center);
    title->setBackgroundColor(Color::clearColor());
    screen->addSubview(title);
    for (double x : {5.0, 245.0}) {
        auto button = Button::buttonWithType(ButtonType::RoundedRect);
        button->setFrame({x, 8, 70, 30});
        button->setTitle(x < 100 ? "Back" : "Add", ControlStateNormal);
        screen->addSubview(button);
    }
    for (int row = 0; row < 12; ++row) {
        const double y = 50 + row * 34;
        auto cell = std::make_shared<View>(Rect{7, y, 306, 33});
        cell->setBackgroundColor(Color::whiteColor());
        auto name = std::make_shared<Label>(Rect{10, 2, 180, 18});
        name->setText("Account number " + std::to_string(row + 1));
        name->setFont(Font::boldSystemFontOfSize(15));
        auto detail = std::make_shared<Label>(Rect{10, 19, 180, 13});
        detail->setText("Last posted 16 Jan 2013");
        detail->setFont(Font::systemFontOfSize(11));
        auto amount = std::make_shared<Label>(Rect{190, 6, 100, 20});
        amount->setText("$" + std::to_string(1234 * (row + 1)) + ".56");
        amount->setTextAlignment(TextAlignment::Right);
        cell->addSubview(name);
        cell->addSubview(detail);
        cell->addSubview(amount);
        if (row % 3 == 0) {
            auto toggle = std::make_shared<Switch>(Rect{200, 3, 0, 0});
            cell->addSubview(toggle);
        }
        screen->addSubview(cell);
    }
    return screen;
}

void BM_FirstDisplayOfAScreen(benchmark::State& state) {
    HeadlessHost host;
    auto context = GraphicsContext::makeBitmap({320, 480}, Screen::mainScreen().scale(), true);
    for (auto _ : state) {
        auto screen = buildScreen();
        host.window().addSubview(screen);
        host.window().render(*context);
        screen->removeFromSuperview();
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1 << 20);
}
BENCHMARK(BM_FirstDisplayOfAScreen)->Unit(benchmark::kMillisecond);

void BM_AnimationFrameOfAScreen(benchmark::State& state) {
    HeadlessHost host;
    auto screen = buildScreen();
    host.window().addSubview(screen);
    auto context = GraphicsContext::makeBitmap({320, 480}, Screen::mainScreen().scale(), true);
    host.window().render(*context);
    // Every frame shows the screen sliding and fading: nothing redraws, all is composed.
    double x = 0;
    for (auto _ : state) {
        x = x > 300 ? 0 : x + 5;
        screen->setFrame({x, 20, 320, 460});
        screen->setAlpha(0.5 + x / 640);
        host.window().render(*context);
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1 << 20);
}
BENCHMARK(BM_AnimationFrameOfAScreen)->Unit(benchmark::kMillisecond);

} // namespace
