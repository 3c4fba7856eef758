/*
 * Checks the shared application object: the order of its lifecycle callbacks, the counting of
 * ignored touches, the opening of URLs and the settings screens leave with it. The object is a
 * singleton, so the fixture resets it on both sides of a test. LifecycleDelegate writes its
 * callbacks into a log that is compared as a whole.
 */
#include "uikit_screen_fixture.h"

#include "platform/uikit/application.h"

#include <gmock/gmock.h>

namespace ledrix::test {
namespace {

using platform::Application;
using ::testing::ElementsAre;

struct LifecycleDelegate : platform::ApplicationDelegate {
    bool applicationDidFinishLaunching(Application&) override {
        calls.push_back("didFinishLaunching");
        return true;
    }
    void applicationWillResignActive(Application&) override { calls.push_back("willResignActive"); }
    void applicationDidEnterBackground(Application&) override {
        calls.push_back("didEnterBackground");
    }
    void applicationWillEnterForeground(Application&) override {
        calls.push_back("willEnterForeground");
    }
    void applicationDidBecomeActive(Application&) override { calls.push_back("didBecomeActive"); }
    // Accepts file URLs alone, so one delegate yields both answers that handOverURL can pass back.
    bool applicationOpenURL(Application&, const std::string& url, const std::string&) override {
        calls.push_back("openURL " + url);
        return url.starts_with("file:");
    }
    void applicationWillTerminate(Application&) override { calls.push_back("willTerminate"); }
    Log calls;
};

class ApplicationTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        app().resetForTesting();
    }
    // Resets in the reverse order of SetUp, while the host still exists, so no delegate or opener
    // of this test stays in the singleton.
    void TearDown() override {
        app().resetForTesting();
        ScreenTest::TearDown();
    }
    static Application& app() { return Application::sharedApplication(); }
};

// One move can cause two callbacks: launch also activates, and entering the background from the
// active state first resigns. The repeated enterBackground and terminate calls add nothing to the
// log.
TEST_F(ApplicationTest, LifecycleCallsComeInTheOrderOfTheMoves) {
    auto delegate = std::make_shared<LifecycleDelegate>();
    app().setDelegate(delegate);
    app().launch();
    app().resignActive(); // the window lost the focus
    app().becomeActive();
    app().enterBackground();
    app().enterBackground();
    app().enterForeground();
    EXPECT_TRUE(app().handOverURL("file:///tmp/statement.ofx", "Files"));
    // The delegate is still asked, as the log shows; the false is its answer.
    EXPECT_FALSE(app().handOverURL("https://example.org/", "Browser"));
    app().terminate();
    app().terminate();
    EXPECT_THAT(delegate->calls,
                ElementsAre("didFinishLaunching", "didBecomeActive", "willResignActive",
                            "didBecomeActive", "willResignActive", "didEnterBackground",
                            "willEnterForeground", "didBecomeActive",
                            "openURL file:///tmp/statement.ofx", "openURL https://example.org/",
                            "willTerminate"));
    EXPECT_EQ(app().applicationState(), platform::ApplicationState::Active);
}

TEST_F(ApplicationTest, IgnoringTouchesIsCounted) {
    // Were the count to drop to -1 here, two begins and one end would bring it to 0 and the check
    // for true below would fail.
    app().endIgnoringInteractionEvents(); // an end without a begin changes nothing
    app().beginIgnoringInteractionEvents();
    app().beginIgnoringInteractionEvents();
    app().endIgnoringInteractionEvents();
    EXPECT_TRUE(app().isIgnoringInteractionEvents());
    app().endIgnoringInteractionEvents();
    EXPECT_FALSE(app().isIgnoringInteractionEvents());
}

TEST_F(ApplicationTest, OpenURLGoesToTheHostsOpenerAndIsRecorded) {
    std::vector<std::string> handed;
    app().setURLOpener([&](const std::string& url) {
        handed.push_back(url);
        return true;
    });
    EXPECT_TRUE(app().openURL("https://help.example.org/ledrix"));
    // Refused strings reach neither the opener nor the record, so both lists below hold one entry.
    EXPECT_FALSE(app().openURL("no scheme here"));
    EXPECT_FALSE(app().openURL("-x:flag-like"));
    EXPECT_THAT(handed, ElementsAre("https://help.example.org/ledrix"));
    EXPECT_THAT(app().openedURLs(), ElementsAre("https://help.example.org/ledrix"));
    // Also drops the lambda, which refers to the local list.
    app().setURLOpener({});
    EXPECT_FALSE(app().openURL("mailto:me@example.org")) << "no opener: not opened, only recorded";
}

// Checks that values set by screens are read back unchanged, and that the host's window is the key
// window without the test making it so.
TEST_F(ApplicationTest, KeepsWhatTheScreensSetAndNamesTheDevice) {
    app().setApplicationIconBadgeNumber(4);
    app().setStatusBarStyle(platform::StatusBarStyle::BlackOpaque, true);
    app().setNetworkActivityIndicatorVisible(true);
    app().setIdleTimerDisabled(true);
    EXPECT_EQ(app().applicationIconBadgeNumber(), 4);
    EXPECT_EQ(app().statusBarStyle(), platform::StatusBarStyle::BlackOpaque);
    EXPECT_TRUE(app().isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(app().isIdleTimerDisabled());
    EXPECT_EQ(app().keyWindow(), host->windowPointer());
    EXPECT_FALSE(app().deviceName().empty());
    EXPECT_FALSE(app().systemVersion().empty());
}

} // namespace
} // namespace ledrix::test
