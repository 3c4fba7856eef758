// The headless host: the view-tree dump, screenshots, taps aimed at views, and pinches whose
// two fingers keep their identity.
#include "uikit_fixture.h"

#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/switch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using ledrix::test::TouchRecordingView;
using ledrix::test::ViewTest;
using namespace platform;

class HeadlessHostTest : public ViewTest {};

TEST_F(HeadlessHostTest, WindowIsThePhoneScreen) {
    // The host's window fills the whole screen, while the application frame leaves out the 20
    // points at the top, so its height is 480 - 20 = 460.
    EXPECT_EQ(window().frame(), (Rect{0, 0, 320, 480}));
    EXPECT_TRUE(window().isKeyWindow());
    EXPECT_EQ(Screen::mainScreen().applicationFrame(), (Rect{0, 20, 320, 460}));
    // The screenshot has two pixels for each point, so a window 320 points wide gives 640 pixels.
    EXPECT_EQ(host->screenshot()->pixelWidth(), 640);

    // The tall setting lives on the shared Screen, so it must be set before the second host builds
    // its window, and put back afterwards so that it does not outlast this check.
    Screen::mainScreen().setTallScreen(true);
    HeadlessHost tall;
    EXPECT_EQ(tall.window().frame(), (Rect{0, 0, 320, 568}));
    Screen::mainScreen().setTallScreen(false);
    EXPECT_EQ(Device::currentDevice().userInterfaceIdiom(), UserInterfaceIdiom::Phone);
}

TEST_F(HeadlessHostTest, DumpListsVisibleViewsWithTextsAndStates) {
    auto panel = std::make_shared<View>(Rect{0, 20, 320, 100.5});
    auto title = std::make_shared<Label>(Rect{80, 10, 160, 28});
    title->setText("Accounts");
    auto save = std::make_shared<Button>(Rect{240, 12, 70, 24});
    save->setTitle("Save", ControlStateNormal);
    save->setEnabled(false);
    save->setTag(3);
    // The switch is given no size here, yet the dump shows 94 by 27: it brings its own size and
    // keeps only the origin.
    auto toggle = std::make_shared<Switch>(Rect{10, 60, 0, 0});
    auto hidden = std::make_shared<Label>(Rect{0, 0, 10, 10});
    hidden->setText("secret");
    hidden->setHidden(true);
    for (auto& v : std::vector<std::shared_ptr<View>>{title, save, toggle, hidden})
        panel->addSubview(v);
    window().addSubview(panel);
    host->runUntilIdle();

    // Two spaces of indent mark each level, and frames are relative to the parent. The button's
    // title label is centred: (70 - 36) / 2 = 17 across and (24 - 17) / 2 = 3.5 down. It also
    // shows the button's disabled state. The hidden label leaves no line at all.
    EXPECT_EQ(host->dumpViewTree(), "Window (0,0,320,480)\n"
                                    "  View (0,20,320,100.5)\n"
                                    "    Label (80,10,160,28) \"Accounts\"\n"
                                    "    Button (240,12,70,24) \"Save\" [tag=3 disabled]\n"
                                    "      Label (17,3.5,36,17) \"Save\" [disabled]\n"
                                    "    Switch (10,60,94,27) [off]\n");
}

TEST_F(HeadlessHostTest, ScreenshotIsAPngOfTheWindow) {
    auto green = std::make_shared<View>(Rect{100, 100, 50, 50});
    green->setBackgroundColor(Color::greenColor());
    window().addSubview(green);
    const auto path = std::filesystem::path(::testing::TempDir()) / "headless_screenshot.png";
    ASSERT_TRUE(host->writeScreenshot(path.string()));
    auto image = Image::imageWithContentsOfFile(path.string());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 640);
    // Pixels are twice the points: (250, 250) is the point (125, 125), inside the square from 100
    // to 150. Pixel 350 is the point 175, to the right of it, where the bare window shows black.
    EXPECT_EQ(image->pixelColor(250, 250), Color::greenColor());
    EXPECT_EQ(image->pixelColor(350, 250), Color::blackColor());
    std::filesystem::remove(path);
    EXPECT_FALSE(host->writeScreenshot("/nonexistent-folder/shot.png"));
}

TEST_F(HeadlessHostTest, TapOnAViewReachesItOnlyWhenNothingCoversIt) {
    auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    window().addSubview(button);
    EXPECT_TRUE(host->tap(*button));
    EXPECT_EQ(taps, 1);

    button->setTitle("Pay", ControlStateNormal);
    EXPECT_TRUE(host->tapText("Pay"));
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(host->findViewWithText("Pay"), button) << "the button, not its title label";
    EXPECT_FALSE(host->tapText("Refund"));

    // The cover holds the button's whole frame, 10 to 110 across and 10 to 50 down, so no point of
    // the button is left to hit. It needs no colour or action to be in the way.
    auto cover = std::make_shared<View>(Rect{0, 0, 200, 200});
    window().addSubview(cover);
    EXPECT_FALSE(host->tap(*button));
    auto stray = std::make_shared<Button>(Rect{0, 0, 10, 10});
    EXPECT_FALSE(host->tap(*stray)) << "a view outside the window cannot be tapped";
    EXPECT_FALSE(host->tapText("Pay"));
    EXPECT_EQ(taps, 2);
}

TEST_F(HeadlessHostTest, PinchFingersKeepTheirIdentityThroughTheGesture) {
    auto pad = std::make_shared<TouchRecordingView>(Rect{0, 0, 320, 480});
    pad->setMultipleTouchEnabled(true);
    window().addSubview(pad);
    host->pinch({160, 240}, 100, 40, 0.2, 4);
    std::set<int> identities;
    for (const auto& entry : pad->log)
        identities.insert(entry.identity);
    EXPECT_EQ(identities.size(), 2u);
    // Each finger logs six entries: one as it goes down, four moves and one as it lifts.
    EXPECT_EQ(pad->log.size(), 2u * 6);
    // The left finger moves right by 30 points in four steps.
    EXPECT_EQ(pad->log.front().location, (Point{110, 240}));
    // The gap shrinks from 100 to 40 around x 160, so the left finger goes from 160 - 50 = 110 to
    // 160 - 20 = 140. The fingers are logged in pairs, left first, which puts its last entry
    // second from the end.
    EXPECT_EQ(pad->log[pad->log.size() - 2].location, (Point{140, 240}));
}

} // namespace
