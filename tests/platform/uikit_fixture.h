// Shared pieces of the view tests: a test base with a headless host whose window is shown, and
// small views that count what the view machinery asks of them.
#pragma once

#include "platform/graphics/graphics_context.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/view.h"
#include "platform/uikit/window.h"

#include "support/platform_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix::test {

class ViewTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // No keyboard is left shown or attached by an earlier test.
        platform::Keyboard::shared().reset();
        host = std::make_unique<platform::HeadlessHost>();
    }
    void TearDown() override {
        host.reset();
        PlatformTest::TearDown();
    }

    platform::Window& window() { return host->window(); }

    std::unique_ptr<platform::HeadlessHost> host;
};

// Fills itself with one colour and counts its drawings and layouts.
class CountingView : public platform::View {
public:
    explicit CountingView(const platform::Rect& frame = {},
                          platform::Color fill = platform::Color::redColor())
        : View(frame), fill(fill) {}

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override {
        ++drawCount;
        context.setFillColor(fill);
        context.fillRect(rect);
    }
    void layoutSubviews() override {
        ++layoutCount;
        if (layoutLog)
            layoutLog->push_back(name);
    }

    platform::Color fill;
    int drawCount = 0;
    int layoutCount = 0;
    std::string name;
    std::vector<std::string>* layoutLog = nullptr;
};

// Records every touch phase it receives: "began(id x,y taps)" and so on.
class TouchRecordingView : public platform::View {
public:
    using View::View;

    void touchesBegan(const platform::TouchSet& touches, const platform::Event&) override {
        record("began", touches);
    }
    void touchesMoved(const platform::TouchSet& touches, const platform::Event&) override {
        record("moved", touches);
    }
    void touchesEnded(const platform::TouchSet& touches, const platform::Event&) override {
        record("ended", touches);
    }
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event&) override {
        record("cancelled", touches);
    }

    struct Entry {
        std::string phase;
        int identity;
        platform::Point location;
        platform::Point previous;
        int taps;
    };
    std::vector<Entry> log;

    std::vector<std::string> phases() const {
        std::vector<std::string> result;
        for (const auto& e : log)
            result.push_back(e.phase);
        return result;
    }

private:
    void record(const std::string& phase, const platform::TouchSet& touches) {
        for (const auto& t : touches)
            log.push_back({phase, t->identity(), t->locationInView(this),
                           t->previousLocationInView(this), t->tapCount()});
    }
};

} // namespace ledrix::test
