/*
 * Pushes and pops screens on a navigation controller and checks the appearance calls, the delegate
 * calls, the bars and the room left for the screens. The screens log into the fixture's list, and
 * takeLog returns and empties it, so each comparison covers just the calls since the previous one.
 * Animated changes give their "will" calls at once and their "did" calls after the slide, so tests
 * look before and after finishing the animations. Frame checks use a parameter table that combines
 * tab bar, navigation bar and toolbar.
 */
#include "uikit_screen_fixture.h"

#include "platform/uikit/bar_button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/toolbar.h"

#include <gmock/gmock.h>

namespace ledrix::test {
namespace {

using platform::NavigationController;
using platform::Rect;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class NavigationTest : public ScreenTest {};

// Reads the log in halves: the "will" calls are there when push or pop returns, the "did" calls
// only once the slide has ended. The leaving screen is told before the arriving one in both
// halves.
TEST_F(NavigationTest, AnimatedPushAndPopCallAppearanceInOrderAfterTheSlide) {
    auto bills = screen("bills");
    auto nav = std::make_shared<NavigationController>(bills);
    show(nav);
    EXPECT_THAT(takeLog(), ElementsAre("bills willAppear", "bills didAppear"));

    auto detail = screen("detail");
    nav->pushViewController(detail, true);
    EXPECT_THAT(takeLog(), ElementsAre("bills willDisappear", "detail willAppear"));
    EXPECT_EQ(nav->topViewController(), detail);
    EXPECT_EQ(detail->navigationController(), nav);
    host->finishAnimations();
    EXPECT_THAT(takeLog(), ElementsAre("bills didDisappear", "detail didAppear"));
    EXPECT_EQ(bills->view()->superview(), nullptr) << "the covered screen leaves the view tree";

    // The popped screen is returned at once, although its slide has yet to run.
    EXPECT_EQ(nav->popViewControllerAnimated(true), detail);
    EXPECT_THAT(takeLog(), ElementsAre("detail willDisappear", "bills willAppear"));
    host->advance(1);
    EXPECT_THAT(takeLog(), ElementsAre("detail didDisappear", "bills didAppear"));
    EXPECT_EQ(detail->navigationController(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the first screen stays";
}

// No animations are finished anywhere in this test: all four calls must be in the log when the
// method returns.
TEST_F(NavigationTest, UnanimatedChangesFinishBeforeReturning) {
    auto a = screen("a");
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    takeLog();
    auto b = screen("b");
    auto c = screen("c");
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    // Throws away the calls of the two pushes, so that what follows belongs to the pop alone.
    takeLog();

    // The removed screens come back in stack order, the lowest first, without the root.
    auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_THAT(popped, ElementsAre(b, c));
    // The screen in the middle was never shown again, so it hears nothing.
    EXPECT_THAT(takeLog(),
                ElementsAre("c willDisappear", "a willAppear", "c didDisappear", "a didAppear"));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(c->parentViewController(), nullptr);
}

// The second push arrives while "b" is still sliding in. That slide is brought to its end first,
// so "a" and "b" get their "did" calls before "b" is told to leave; no screen is left with half of
// a pair.
TEST_F(NavigationTest, ChangeDuringASlideCompletesTheSlideFirst) {
    auto a = screen("a");
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    takeLog();
    nav->pushViewController(screen("b"), true);
    nav->pushViewController(screen("c"), true);
    EXPECT_THAT(takeLog(), ElementsAre("a willDisappear", "b willAppear", "a didDisappear",
                                       "b didAppear", "b willDisappear", "c willAppear"));
    host->finishAnimations();
    EXPECT_THAT(takeLog(), ElementsAre("b didDisappear", "c didAppear"));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(NavigationTest, StackBuiltBeforeShowingOnlyShowsItsTop) {
    auto a = screen("a");
    auto nav = std::make_shared<NavigationController>(a);
    auto b = screen("b");
    // The stack is not in a window yet, so even an animated push causes no appearance calls.
    nav->pushViewController(b, true);
    // takeLog leaves out view loads, so an empty result says nothing about loading; the
    // isViewLoaded check below covers that for the lower screen.
    EXPECT_THAT(takeLog(), IsEmpty());
    show(nav);
    EXPECT_THAT(takeLog(), ElementsAre("b willAppear", "b didAppear"));
    EXPECT_FALSE(a->isViewLoaded()) << "a screen under the top is loaded only when shown";
}

// Writes into the same log as the screens, which makes the order between delegate and appearance
// calls visible. It reads the title without a check, so it suits only screens that have one, as
// LoggingScreen does. The log is held by reference and must outlive the delegate's use.
struct RecordingNavigationDelegate : platform::NavigationControllerDelegate {
    explicit RecordingNavigationDelegate(Log& log) : log(log) {}
    void navigationControllerWillShowViewController(NavigationController&,
                                                    platform::ViewController& c, bool) override {
        log.push_back("willShow " + *c.title());
    }
    void navigationControllerDidShowViewController(NavigationController&,
                                                   platform::ViewController& c, bool) override {
        log.push_back("didShow " + *c.title());
    }
    Log& log;
};

// The delegate's calls enclose those of the screens: "willShow b" comes before the first "will"
// call, "didShow b" after the last "did" call.
TEST_F(NavigationTest, DelegateHearsWillShowBeforeAndDidShowAfter) {
    auto nav = std::make_shared<NavigationController>(screen("a"));
    auto delegate = std::make_shared<RecordingNavigationDelegate>(log);
    nav->setDelegate(delegate);
    show(nav);
    takeLog();
    nav->pushViewController(screen("b"), true);
    EXPECT_THAT(takeLog(), ElementsAre("willShow b", "a willDisappear", "b willAppear"));
    host->finishAnimations();
    EXPECT_THAT(takeLog(), ElementsAre("a didDisappear", "b didAppear", "didShow b"));
}

TEST_F(NavigationTest, BackButtonShowsThePreviousTitleAndGoesBack) {
    auto nav = std::make_shared<NavigationController>(screen("Accounts"));
    show(nav);
    EXPECT_EQ(nav->navigationBar()->leftButton(), nullptr) << "no back button on the first screen";
    auto detail = screen("Cash");
    nav->pushViewController(detail, false);
    // Lets the bar be laid out before its button is looked up and tapped.
    host->runUntilIdle();
    auto back = nav->navigationBar()->leftButton();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isBackButton());
    EXPECT_EQ(back->item()->title(), "Accounts");
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Cash");

    ASSERT_TRUE(host->tap(*back));
    // A tap on the back button pops with a slide, so the stack and the bar are checked after it.
    host->finishAnimations();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->navigationBar()->leftButton(), nullptr);
}

// The shell tears the interface down from inside a tap: the delegate drops the last reference.
struct TearDownDelegate : platform::NavigationControllerDelegate {
    // Gives up the view's place in the window and then the last owning reference, all while the
    // controller is still inside its own pop. The nav reference must not be used after the reset.
    void navigationControllerWillShowViewController(NavigationController& nav,
                                                    platform::ViewController&, bool) override {
        nav.view()->removeFromSuperview();
        holder.reset();
    }
    std::shared_ptr<NavigationController> holder;
};

// The controller has to survive until its pop returns even though its last owner lets go halfway.
// The weak pointer then shows that it is released afterwards and not kept alive for good.
TEST_F(NavigationTest, ControllerDroppedDuringItsOwnPopFinishesSafely) {
    auto nav = std::make_shared<NavigationController>(screen("list"));
    show(nav);
    nav->pushViewController(screen("detail"), false);
    auto delegate = std::make_shared<TearDownDelegate>();
    // Set only after the first show and push: their willShow calls would otherwise trigger the
    // teardown before the pop under test.
    nav->setDelegate(delegate);
    delegate->holder = nav;
    std::weak_ptr<NavigationController> weak = nav;
    // As a screen calls it through a plain reference, with nobody else holding the controller.
    NavigationController& plain = *nav;
    // From here on the delegate's holder is the only owner, and the plain reference is valid just
    // as long as that lasts.
    nav.reset();
    plain.popViewControllerAnimated(false);
    host->finishAnimations();
    EXPECT_TRUE(weak.expired());
}

// The action replaces the very button whose tap is being handled, so the old button and its
// closure must last until the action returns.
TEST_F(NavigationTest, ItemActionMayReplaceItsOwnButton) {
    auto root = screen("Icons");
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    // Held weakly because the navigation item owns the button item, which owns the closure; a
    // strong capture would close a cycle and nothing in it would be freed. The root screen keeps
    // the item alive, so lock succeeds during the tap.
    std::weak_ptr<platform::NavigationItem> item = root->navigationItem();
    root->navigationItem()->setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::Edit, [item](platform::BarButtonItem&) {
            item.lock()->setRightBarButtonItem(
                std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Done));
        }));
    host->runUntilIdle();
    ASSERT_TRUE(host->tap(*nav->navigationBar()->rightButton()));
    EXPECT_EQ(nav->navigationBar()->rightButton()->item()->title(), "Done");
    EXPECT_THAT(host->dumpViewTree(), ::testing::HasSubstr("\"Done\" [done]"));
}

// A screen may be in a stack only once. The second push is reported as a programming error, which
// the test announces beforehand, and leaves the stack at one screen.
TEST_F(NavigationTest, PushingAScreenTwiceIsRefused) {
    auto a = screen("a");
    auto nav = std::make_shared<NavigationController>(a);
    expectProgrammingErrors();
    nav->pushViewController(a, false);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(programmingErrors().size(), 1u);
}

// The heights the screens were laid out for: 460 points below the status bar, 411 above the tab
// bar, less the bars a stack shows.
struct FrameCase {
    const char* name;
    bool inTabBar;
    bool barHidden;
    platform::BarStyle barStyle;
    bool toolbarShown;
    // When set, the pushed screen is measured instead of the root.
    bool pushedHidingBottomBar;
    // The x origin is not compared; the other three values are.
    Rect expected;
};

class ScreenFrameTest : public NavigationTest, public ::testing::WithParamInterface<FrameCase> {};

// Sets the bars up before the stack is shown, either alone or inside a tab bar controller, and
// then reads the frame of the screen on top.
TEST_P(ScreenFrameTest, ScreenGetsTheRoomTheBarsLeave) {
    const FrameCase& c = GetParam();
    auto root = screen("root");
    auto nav = std::make_shared<NavigationController>(root);
    nav->setNavigationBarHidden(c.barHidden);
    nav->navigationBar()->setBarStyle(c.barStyle);
    nav->toolbar()->setBarStyle(c.barStyle);
    nav->setToolbarHidden(!c.toolbarShown);
    // Stays null for a stack without a tab bar, which the last check uses to skip itself.
    std::shared_ptr<platform::TabBarController> tabs;
    if (c.inTabBar) {
        tabs = std::make_shared<platform::TabBarController>();
        tabs->setViewControllers({nav});
        show(tabs);
    } else {
        show(nav);
    }
    std::shared_ptr<platform::ViewController> shown = root;
    if (c.pushedHidingBottomBar) {
        auto pushed = screen("pushed");
        pushed->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(pushed, false);
        shown = pushed;
    }
    host->runUntilIdle();
    const Rect frame = shown->view()->frame();
    EXPECT_EQ(frame.origin.y, c.expected.origin.y);
    EXPECT_EQ(frame.size.width, c.expected.size.width);
    EXPECT_EQ(frame.size.height, c.expected.size.height);
    if (tabs) {
        // The tab bar must be gone exactly when a pushed screen asked for that.
        EXPECT_EQ(tabs->tabBar()->isHidden(), c.pushedHidingBottomBar);
    }
}

// Opaque bars take 44 points each: 460 - 44 = 416 with a navigation bar, 416 - 44 = 372 with a
// toolbar as well, and 411 - 44 = 367 inside a tab bar. Translucent bars take nothing, since the
// screen runs beneath them and keeps 460. Hiding the tab bar gives its 49 points back, from 411 to
// 460.
INSTANTIATE_TEST_SUITE_P(
    Heights, ScreenFrameTest,
    ::testing::Values(
        FrameCase{
            "NoBars", false, true, platform::BarStyle::Default, false, false, {0, 0, 320, 460}},
        FrameCase{"NavigationBar",
                  false,
                  false,
                  platform::BarStyle::Default,
                  false,
                  false,
                  {0, 44, 320, 416}},
        FrameCase{"NavigationBarAndToolbar",
                  false,
                  false,
                  platform::BarStyle::Black,
                  true,
                  false,
                  {0, 44, 320, 372}},
        FrameCase{"TranslucentBarsOverlap",
                  false,
                  false,
                  platform::BarStyle::BlackTranslucent,
                  true,
                  false,
                  {0, 0, 320, 460}},
        FrameCase{
            "InTabBar", true, true, platform::BarStyle::Default, false, false, {0, 0, 320, 411}},
        FrameCase{"InTabBarWithNavigationBar",
                  true,
                  false,
                  platform::BarStyle::Default,
                  false,
                  false,
                  {0, 44, 320, 367}},
        FrameCase{"PushedHidingTheTabBar",
                  true,
                  true,
                  platform::BarStyle::Default,
                  false,
                  true,
                  {0, 0, 320, 460}}),
    [](const auto& info) { return std::string(info.param.name); });

// The root must get back not just the visible tab bar but also its shorter frame, 411 and not the
// 460 of the screen that was popped.
TEST_F(NavigationTest, TabBarComesBackWhenTheScreenHidingItIsPopped) {
    auto nav = std::make_shared<NavigationController>(screen("root"));
    nav->setNavigationBarHidden(true);
    auto tabs = std::make_shared<platform::TabBarController>();
    tabs->setViewControllers({nav});
    show(tabs);
    auto pushed = screen("pushed");
    pushed->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(pushed, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(nav->topViewController()->view()->frame().size.height, 411);
}

// The system's screens draw their own top bar and hide the platform's as their view loads.
class OwnBarScreen : public LoggingScreen {
public:
    using LoggingScreen::LoggingScreen;
    // Relies on the screen being in its navigation controller before the view loads; otherwise
    // navigationController() would be null here.
    void viewDidLoad() override {
        LoggingScreen::viewDidLoad();
        navigationController()->setNavigationBarHidden(true, false);
    }
};

// The bar vanishes in the middle of showing a screen, so a frame worked out before the load would
// still start at 44. The expected frames start at 0, with 411 points above the tab bar and 460 for
// the pushed editor that hides it.
TEST_F(NavigationTest, ScreenHidingTheBarAsItLoadsGetsTheWholeHeight) {
    auto tabs = std::make_shared<platform::TabBarController>();
    auto nav = std::make_shared<NavigationController>(std::make_shared<OwnBarScreen>("bills", log));
    tabs->setViewControllers({nav});
    show(tabs);
    EXPECT_EQ(nav->topViewController()->view()->frame(), (Rect{0, 0, 320, 411}));
    auto editor = std::make_shared<OwnBarScreen>("editor", log);
    editor->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(editor, true);
    host->finishAnimations();
    EXPECT_EQ(editor->view()->frame(), (Rect{0, 0, 320, 460}));
    EXPECT_TRUE(nav->navigationBar()->isHidden());
}

// The toolbar belongs to the stack but its items to the screen on top. The pushed screen sets
// none, so the toolbar must be emptied and not keep the root's button.
TEST_F(NavigationTest, ToolbarShowsTheTopScreensItems) {
    auto root = screen("root");
    auto play = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Play);
    root->setToolbarItems({play});
    auto nav = std::make_shared<NavigationController>(root);
    nav->setToolbarHidden(false);
    show(nav);
    // Makes sure there is an item before the first one is read.
    ASSERT_EQ(nav->toolbar()->items().size(), 1u);
    EXPECT_EQ(nav->toolbar()->items()[0], play);
    nav->pushViewController(screen("next"), false);
    EXPECT_TRUE(nav->toolbar()->items().empty());
}

} // namespace
} // namespace ledrix::test
