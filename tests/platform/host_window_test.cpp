// The window host under a real X server: the test starts Xvfb itself on a display the server
// chooses, shows a sample screen in the SDL window, takes the X server's own picture of the
// screen (xwd, converted to PNG) and compares it with the headless host's screenshot of the same
// window. It is skipped when Xvfb, xwd or convert is missing.
#include "uikit_screen_fixture.h"

#include "support/virtual_display.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/host/window_host.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/toolbar.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ledrix::test {
namespace {

// Feeds hand-made SDL events to the window host and checks what comes out at the other end:
// touches and text in views, calls to the application's delegate, or pixels in the X server's
// picture. Tests that need views put them in the base fixture's headless window first and open the
// window host afterwards, so the first frame already holds them. Each event is pushed into SDL's
// queue and handled at once on the test's own thread, without waiting. The X server is shared by
// the whole suite, while the window host belongs to one test and must go before the base fixture
// is torn down.
class HostWindowTest : public ScreenTest {
protected:
    // Runs once, before the first test. The pointer can come back null, and SetUp turns that into
    // a skip for each test.
    static void SetUpTestSuite() { display_ = processVirtualDisplay(); }

    // The base set-up comes before the skip, because gtest runs TearDown for a skipped test as
    // well and TearDown undoes the base part.
    void SetUp() override {
        ScreenTest::SetUp();
        // The application is one object for the whole process, so a delegate, badge or event block
        // from an earlier test would otherwise reach this one.
        platform::Application::sharedApplication().resetForTesting();
        if (!display_)
            GTEST_SKIP() << "no Xvfb (or xwd, convert) to show the window on";
        host->window().setBackgroundColor(platform::Color::blackColor());
    }
    // The window host goes first, while the application and the headless host behind it still
    // exist. After a skip it is still null and the reset does nothing.
    void TearDown() override {
        windowHost.reset();
        platform::Application::sharedApplication().resetForTesting();
        ScreenTest::TearDown();
    }
    void openWindowHost() {
        windowHost = std::make_unique<platform::WindowHost>();
        std::string error;
        // Opening at 0,0 puts the window's corner on the screen's corner. The pixel by pixel
        // comparison with the server's picture depends on that.
        ASSERT_TRUE(windowHost->open(&error, platform::Point{0, 0})) << error;
        // Handles what opening has queued so far, so that a test's first event does not arrive
        // behind it.
        windowHost->processEvents(0);
    }
    // Sends a desktop event through the host, as the desktop would.
    void send(SDL_Event event) {
        // SDL copies the event into its queue, so callers may change one struct and send it again,
        // as the wheel and text tests do.
        SDL_PushEvent(&event);
        windowHost->processEvents(0);
    }
    // Takes screen points and doubles them, since the window has two pixels to a point: 10,20 goes
    // out as pixel 20,40 and the view reads 10,20 again.
    void mouse(Uint32 type, double x, double y) {
        SDL_Event event{};
        event.type = type;
        // SDL_Event is a union. Motion keeps its place in one member and presses in another, so
        // only the member that fits the type may be filled.
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = int(x * 2);
            event.motion.y = int(y * 2);
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = int(x * 2);
            event.button.y = int(y * 2);
        }
        send(event);
    }
    // Press and release follow each other with no pause, so two clicks at one place count as a
    // double tap.
    void click(double x, double y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    // Everything but the type and the code stays zero, the window id included.
    void windowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        send(event);
    }

    static inline VirtualDisplay* display_ = nullptr;
    // Null until openWindowHost is called.
    std::unique_ptr<platform::WindowHost> windowHost;
};

// Records the touches it gets: "began 1@10,10 x1".
class TouchLog : public platform::View {
public:
    using View::View;
    void touchesBegan(const platform::TouchSet& t, const platform::Event&) override {
        record("began", t);
    }
    void touchesMoved(const platform::TouchSet& t, const platform::Event&) override {
        record("moved", t);
    }
    void touchesEnded(const platform::TouchSet& t, const platform::Event&) override {
        record("ended", t);
    }
    // One line for each callback, not for each touch: a pinch adds one line with two places.
    std::vector<std::string> lines;

private:
    // Places are in this view's own coordinates, cut to whole points, and follow the order of the
    // touch set. The number after the x is the tap count.
    void record(const std::string& phase, const platform::TouchSet& touches) {
        std::string line = phase;
        for (auto& touch : touches) {
            const auto p = touch->locationInView(this);
            line += " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " x" +
                    std::to_string(touch->tapCount());
        }
        lines.push_back(line);
    }
};

// Takes typed text once it is the first responder.
class TypingField : public platform::View, public platform::KeyInput {
public:
    using View::View;
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override { text += t; }
    // Removes the last character, all its UTF-8 bytes.
    void deleteBackward() override {
        // UTF-8 continuation bytes look like 10xxxxxx, which the mask reduces to 0x80. For "€" (E2
        // 82 AC) the loop drops AC and then 82.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        // Drops the lead byte, or a plain ASCII character for which the loop took nothing. The
        // check matters because pop_back on an empty string is undefined.
        if (!text.empty())
            text.pop_back();
    }
    std::string text;
};

TEST_F(HostWindowTest, XServerShowsWhatTheHeadlessScreenshotShows) {
    // A sample screen: a navigation bar, a text and a toolbar of system items.
    auto root = std::make_shared<platform::ViewController>();
    root->setTitle("Accounts");
    root->view()->setBackgroundColor(platform::Color::rgba255(236, 226, 200));
    auto label = std::make_shared<platform::Label>(platform::Rect{20, 40, 280, 30});
    label->setText("Balance 1,234.56");
    root->view()->addSubview(label);
    root->setToolbarItems(
        {std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Rewind),
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace),
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Play),
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace),
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Trash)});
    auto nav = std::make_shared<platform::NavigationController>(root);
    nav->navigationBar()->setBarStyle(platform::BarStyle::Black);
    nav->setToolbarHidden(false);
    show(nav);
    // The reference must show the screen at rest. A bar caught halfway through its animation would
    // match no later frame.
    host->finishAnimations();
    auto expected = host->screenshot();
    ASSERT_NE(expected, nullptr);

    openWindowHost();
    const std::string picture = platform::FileManager::temporaryDirectory() + "/root";
    std::shared_ptr<platform::Image> shown;
    // Starts at -1 because 0 means that the pictures are identical.
    int differing = -1;
    // The server shows the window a moment after it is mapped; look a few times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Each attempt waits at most 50 ms for events, so twenty of them allow about a second
        // besides the time the pictures take.
        windowHost->processEvents(0.05);
        windowHost->renderFrame();
        shown = display_->picture(picture);
        // Has to end the test here, as the comparison below dereferences the picture.
        ASSERT_NE(shown, nullptr) << "xwd or convert failed";
        differing = differingPixels(*expected, *shown);
        if (differing == 0)
            break;
    }
    // 320 by 480 points at two pixels each.
    EXPECT_EQ(shown->pixelWidth(), 640);
    EXPECT_EQ(shown->pixelHeight(), 960);
    EXPECT_EQ(differing, 0) << "pixels of the X server's picture differ from the headless one";
    // The picture is the screen, not an empty one: the screen's paper colour under the text.
    const platform::Color paper = shown->pixelColor(20, (20 + 44 + 10) * 2);
    // The sample is pixel 20,148. That is ten points across, to the left of the label, which
    // starts at 20. Channels run from 0 to 1, and the tolerance of 2 in 255 leaves room for
    // rounding.
    EXPECT_NEAR(paper.red * 255, 236, 2);
    EXPECT_NEAR(paper.blue * 255, 200, 2);
}

TEST_F(HostWindowTest, WorkFromAnotherThreadWakesTheWaitingLoop) {
    openWindowHost();
    // A leftover event would end the long wait below at once, and the test would pass without any
    // wake-up. Peeking with a null buffer only counts the queued events and removes none;
    // processEvents takes them out.
    while (windowHost->processEvents(0) &&
           SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    }
    std::atomic<bool> ran{false};
    const auto start = std::chrono::steady_clock::now();
    // Two hops: the block on the global queue posts to the main queue, so the post comes from
    // elsewhere while this thread goes into its wait.
    platform::Queue::global().async(
        [&ran] { platform::Queue::main().async([&ran] { ran = true; }); });
    // Without the wake-up the wait would last the whole minute.
    windowHost->processEvents(60);
    // Half the full wait: well short of a time-out, yet generous for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The wait is only relied on to return. The posted block may still be pending, so the loop
    // turns once before the flag is read.
    platform::RunLoop::main().runOnce();
    EXPECT_TRUE(ran);
}

TEST_F(HostWindowTest, ADueNotificationShowsAsABannerWhenNoServiceAnswers) {
    // On white, a dark banner can be told from the screen by its red channel alone.
    host->window().setBackgroundColor(platform::Color::whiteColor());
    openWindowHost();
    // The notifier may be called on another thread, so the callback and the check below both lock
    // before they touch the list.
    std::mutex sentMutex;
    std::vector<std::string> sent;
    windowHost->setDesktopNotifier([&](const std::string&, const std::string& body) {
        std::lock_guard lock(sentMutex);
        sent.push_back(body);
        return false; // no notification service
    });
    auto& app = platform::Application::sharedApplication();
    platform::LocalNotification rent;
    rent.identifier = "rent";
    rent.fireDate = platform::Date::now().addingTimeInterval(5);
    // Holds markup characters on purpose: the notifier and the banner must both get the text as it
    // is, neither escaped nor parsed.
    rent.alertBody = "<b>Rent</b> & co: $900.00";
    rent.applicationIconBadgeNumber = 2;
    app.scheduleLocalNotification(rent);
    platform::RunLoop::main().runUntilIdle();
    // Five seconds are still to go, so nothing may show yet.
    EXPECT_EQ(windowHost->bannerText(), "");
    platform::RunLoop::main().advance(5);
    // The banner depends on the notifier's refusal, so the loop has to run dry again after the due
    // time before either is checked.
    platform::RunLoop::main().runUntilIdle();
    {
        std::lock_guard lock(sentMutex);
        EXPECT_EQ(sent, std::vector<std::string>{"<b>Rent</b> & co: $900.00"});
    }
    EXPECT_EQ(windowHost->bannerText(), "<b>Rent</b> & co: $900.00");
    EXPECT_EQ(app.applicationIconBadgeNumber(), 2);

    const std::string picture = platform::FileManager::temporaryDirectory() + "/banner";
    std::shared_ptr<platform::Image> shown;
    for (int attempt = 0; attempt < 20; ++attempt) {
        windowHost->processEvents(0.05);
        windowHost->renderFrame();
        shown = display_->picture(picture);
        ASSERT_NE(shown, nullptr) << "xwd or convert failed";
        // Near 1 means the server still shows the white screen; below 0.3 means the banner has
        // arrived.
        if (shown->pixelColor(4, 4).red < 0.3)
            break;
    }
    EXPECT_LT(shown->pixelColor(4, 4).red, 0.3);   // the banner across the top
    EXPECT_GT(shown->pixelColor(4, 400).red, 0.9); // the screen below it

    // Five more seconds take the banner away. The host's text is enough to show it, with no new
    // picture.
    platform::RunLoop::main().advance(5);
    EXPECT_EQ(windowHost->bannerText(), "");
}

TEST_F(HostWindowTest, OnlyChangedRowsAreCopiedIntoTheWindow) {
    auto box = std::make_shared<platform::View>(platform::Rect{10, 100, 50, 10});
    box->setBackgroundColor(platform::Color::redColor());
    host->window().addSubview(box);
    openWindowHost();
    windowHost->renderFrame();
    EXPECT_EQ(windowHost->lastCopiedRows(), 960) << "the first frame is copied whole";
    windowHost->renderFrame();
    // Nothing changed between the two frames, so no row is copied.
    EXPECT_EQ(windowHost->lastCopiedRows(), 0);
    box->setBackgroundColor(platform::Color::greenColor());
    // Lets the headless host take up the new colour before the frame is rendered. The box starts
    // at point 100, so the changed rows are pixels 200 to 219.
    host->runUntilIdle();
    windowHost->renderFrame();
    EXPECT_EQ(windowHost->lastCopiedRows(), 20) << "the box's ten points, at two pixels each";
}

TEST_F(HostWindowTest, MouseIsOneFingerAndShiftDragPinches) {
    auto log = std::make_shared<TouchLog>(platform::Rect{0, 0, 320, 480});
    // The pinch below puts two fingers on this one view, and a view gets the second only when
    // multiple touch is on.
    log->setMultipleTouchEnabled(true);
    host->window().addSubview(log);
    openWindowHost();

    mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    mouse(SDL_MOUSEMOTION, 50, 20);
    mouse(SDL_MOUSEBUTTONUP, 50, 20);
    // The first click starts at x1 although the drag's release came just before it; the second, at
    // the same place, counts up to x2.
    click(100, 100);
    click(100, 100);
    EXPECT_EQ(log->lines,
              (std::vector<std::string>{"began 10,20 x1", "moved 50,20 x1", "ended 50,20 x1",
                                        "began 100,100 x1", "ended 100,100 x1", "began 100,100 x2",
                                        "ended 100,100 x2"}));
    log->lines.clear();

    // The mouse events carry no modifiers, so Shift is set in SDL's own keyboard state.
    SDL_SetModState(KMOD_LSHIFT);
    mouse(SDL_MOUSEBUTTONDOWN, 160, 240);
    // Shift is let go before the move: the press alone decides that this is a pinch, and it stays
    // one until the release.
    SDL_SetModState(KMOD_NONE);
    mouse(SDL_MOUSEMOTION, 170, 240);
    mouse(SDL_MOUSEBUTTONUP, 170, 240);
    // The fingers sit 20 points either side of the press at 160, so at 140 and 180. Moving the
    // pointer 10 to the right moves one finger to 190 and its mirror image to 130.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"began 140,240 x1 180,240 x1",
                                                    "moved 130,240 x1 190,240 x1",
                                                    "ended 130,240 x1 190,240 x1"}));

    log->lines.clear();
    platform::Application::sharedApplication().beginIgnoringInteractionEvents();
    click(10, 10);
    EXPECT_TRUE(log->lines.empty()) << "presses are dropped while touches are ignored";
}

TEST_F(HostWindowTest, WheelScrollsTheScrollViewUnderThePointerAndCtrlZooms) {
    // A scroll view zooms only the view its delegate names, so without this delegate the Ctrl part
    // would have nothing to scale.
    struct Zooming : platform::ScrollViewDelegate {
        std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override {
            return content;
        }
        std::shared_ptr<platform::View> content;
    };
    auto scroll = std::make_shared<platform::ScrollView>(platform::Rect{0, 0, 320, 480});
    auto zooming = std::make_shared<Zooming>();
    zooming->content = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 1000});
    scroll->addSubview(zooming->content);
    scroll->setDelegate(zooming);
    scroll->setContentSize({320, 1000});
    host->window().addSubview(scroll);
    openWindowHost();
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    // SDL counts turns towards the user as negative. Three notches scroll down 60 points, twenty a
    // notch. Pixel 320,480 is point 160,240, the middle of the scroll view.
    event.wheel.y = -3;
    event.wheel.mouseX = 320;
    event.wheel.mouseY = 480;
    send(event);
    EXPECT_EQ(scroll->contentOffset().y, 60);
    // A hundred notches up would be 2000 points, far more than the 60 there are to go back.
    event.wheel.y = 100;
    send(event);
    EXPECT_EQ(scroll->contentOffset().y, 0) << "never past the top";

    // Leaves room above the expected 1.2, so the limit does not shape the result.
    scroll->setMaximumZoomScale(2);
    SDL_SetModState(KMOD_LCTRL);
    // Each notch adds a tenth. Compounding would give 1.1 x 1.1 = 1.21, well outside the
    // tolerance.
    event.wheel.y = 2;
    send(event);
    // SDL's modifier state outlives the test, so a Ctrl left down would turn later scrolling into
    // zooming.
    SDL_SetModState(KMOD_NONE);
    EXPECT_NEAR(scroll->zoomScale(), 1.2, 1e-9);
}

TEST_F(HostWindowTest, KeysGoToTheFirstResponder) {
    auto field = std::make_shared<TypingField>(platform::Rect{0, 0, 100, 30});
    host->window().addSubview(field);
    host->window().setFirstResponder(field);
    openWindowHost();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL's text field is a fixed array; snprintf keeps within it and ends it with a zero.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "€12,5");
    send(text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // Backspace takes the "5" and Return arrives as a line break, so "€12,5" becomes "€12," and
    // then "€12,\n".
    key.key.keysym.sym = SDLK_BACKSPACE;
    send(key);
    key.key.keysym.sym = SDLK_RETURN;
    send(key);
    EXPECT_EQ(field->text, "€12,\n");
}

TEST_F(HostWindowTest, DesktopEditingKeysMoveTheCaretAndUseThePasteboard) {
    auto field = std::make_shared<platform::TextField>(platform::Rect{0, 0, 200, 30});
    host->window().addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    openWindowHost();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "abcd");
    send(text);
    // Sends the key going down, with no release. Here the modifiers travel in the event itself,
    // unlike the Shift and Ctrl of the mouse and wheel tests.
    auto press = [this](SDL_Keycode code, Uint16 modifiers = KMOD_NONE) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = code;
        key.key.keysym.mod = modifiers;
        send(key);
    };
    // The caret starts behind "abcd", and two steps left put it between "b" and "c".
    press(SDLK_LEFT);
    press(SDLK_LEFT);
    press(SDLK_DELETE); // forward: takes the "c"
    EXPECT_EQ(field->text(), "abd");
    press(SDLK_HOME);
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "<");
    send(text);
    press(SDLK_END);
    std::snprintf(text.text.text, sizeof text.text.text, "%s", ">");
    send(text);
    EXPECT_EQ(field->text(), "<abd>");
    // Select all, then cut: the field empties and its text goes to the pasteboard.
    press(SDLK_a, KMOD_LCTRL);
    press(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(field->text(), "");
    // Pasting twice shows that a paste leaves the pasteboard filled and the caret behind the new
    // text.
    press(SDLK_v, KMOD_LCTRL);
    press(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(field->text(), "<abd><abd>");
}

TEST_F(HostWindowTest, WindowEventsMoveTheApplicationAndClosingEndsTheLoop) {
    struct Delegate : platform::ApplicationDelegate {
        bool applicationOpenURL(platform::Application&, const std::string& url,
                                const std::string&) override {
            calls.push_back(url);
            return true;
        }
        void applicationDidEnterBackground(platform::Application&) override {
            calls.push_back("background");
        }
        void applicationWillEnterForeground(platform::Application&) override {
            calls.push_back("foreground");
        }
        // One list for all three callbacks, so the check covers their order as well as their
        // number.
        std::vector<std::string> calls;
    };
    auto delegate = std::make_shared<Delegate>();
    auto& app = platform::Application::sharedApplication();
    app.setDelegate(delegate);
    // The application has to be launched before the window can send it to the background.
    app.launch();
    openWindowHost();
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(app.applicationState(), platform::ApplicationState::Background);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    // The receiver of a drop event frees the name with SDL_free, so it must come from SDL's
    // allocator and cannot be a literal.
    drop.drop.file = SDL_strdup("/home/me/Bank statement #3.ofx");
    send(drop);
    // The path becomes a file URL: spaces turn into %20 and "#" into %23, since a bare "#" would
    // start a fragment and cut the name short.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"background", "foreground",
                                        "file:///home/me/Bank%20statement%20%233.ofx"}));
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // Pushed directly and not through send, because the result of processEvents is what counts
    // here: false tells the caller's loop to end.
    SDL_PushEvent(&close);
    EXPECT_FALSE(windowHost->processEvents(0));
}

} // namespace
} // namespace ledrix::test
