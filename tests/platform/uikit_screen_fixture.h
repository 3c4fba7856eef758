// Shared pieces of the screen tests: a headless host whose window is shown, and screens that
// write their appearance calls into one log ("bills willAppear"), so a test reads the order.
#pragma once

#include "platform/host/headless_host.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/view.h"
#include "platform/uikit/window.h"

#include "support/platform_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix::test {

using Log = std::vector<std::string>;

class LoggingScreen : public platform::ViewController {
public:
    LoggingScreen(std::string name, Log& log) : name(std::move(name)), log_(log) {
        setTitle(this->name);
    }

    void viewDidLoad() override { log_.push_back(name + " didLoad"); }
    void viewWillAppear(bool) override { log_.push_back(name + " willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name + " didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name + " willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name + " didDisappear"); }

    std::string name;

private:
    Log& log_;
};

class ScreenTest : public PlatformTest {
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

    std::shared_ptr<LoggingScreen> screen(const std::string& name) {
        return std::make_shared<LoggingScreen>(name, log);
    }
    // Puts a screen's view into the window, as the shell does with its root container.
    void show(const std::shared_ptr<platform::ViewController>& controller) {
        host->window().addSubview(controller->view());
        host->runUntilIdle();
    }
    // The log since the last call, without the view loads.
    Log takeLog() {
        Log calls;
        for (auto& line : log) {
            if (line.find("didLoad") == std::string::npos)
                calls.push_back(line);
        }
        log.clear();
        return calls;
    }

    Log log;
    std::unique_ptr<platform::HeadlessHost> host;
};

} // namespace ledrix::test
