/*
 * Runs a tab bar controller holding two navigation controllers, then single screens, through taps
 * and program calls, and checks the exact order in which appearance calls arrive. Screens and the
 * tab delegate write to one shared log, so the order between them is tested as well as their own.
 * The tests empty that log with takeLog() after setup steps, so that a check sees just the calls
 * of the step before it. Animated changes are checked in two halves: the "will" calls at once, the
 * "did" calls after host->finishAnimations().
 */
#include "uikit_screen_fixture.h"

#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"

#include <gmock/gmock.h>

namespace ledrix::test {
namespace {

using platform::NavigationController;
using platform::TabBarController;
using platform::ViewController;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both methods read *c.title(), so the controllers used as tabs need a title before they can be
// selected by a tap.
struct RecordingTabDelegate : platform::TabBarControllerDelegate {
    explicit RecordingTabDelegate(Log& log) : log(log) {}
    bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController& c) override {
        // Logged before the answer is given, so a refused tab still leaves its "shouldSelect"
        // entry.
        log.push_back("shouldSelect " + *c.title());
        return allow;
    }
    void tabBarControllerDidSelectViewController(TabBarController&, ViewController& c) override {
        log.push_back("didSelect " + *c.title());
    }
    // Refers to the fixture's log rather than a copy, which is what puts delegate and screen calls
    // in one sequence. The log must outlive the delegate.
    Log& log;
    bool allow = true;
};

class TabsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        bills = screen("bills");
        accounts = screen("accounts");
        billsTab = std::make_shared<NavigationController>(bills);
        // Tabs have capitalised titles and their screens lower-case names, so "Accounts" in the
        // log is the tab spoken of by the delegate and "accounts" is the screen inside it.
        billsTab->setTitle("Bills");
        accountsTab = std::make_shared<NavigationController>(accounts);
        accountsTab->setTitle("Accounts");
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({billsTab, accountsTab});
        delegate = std::make_shared<RecordingTabDelegate>(log);
        tabs->setDelegate(delegate);
        show(tabs);
        // Drops the calls made by the first showing, so the tests start with "bills" on screen and
        // an empty log.
        takeLog();
    }
    // The index must be that of an existing button, since buttonAt() is dereferenced. Animations
    // are run to their end so that the "did" calls are in the log when this returns.
    void tapTab(std::size_t index) {
        ASSERT_TRUE(host->tap(*tabs->tabBar()->buttonAt(index)));
        host->finishAnimations();
    }

    std::shared_ptr<LoggingScreen> bills, accounts;
    std::shared_ptr<NavigationController> billsTab, accountsTab;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<RecordingTabDelegate> delegate;
};

// The delegate is asked before a screen hears anything and told after both screens have finished
// changing places.
TEST_F(TabsTest, TappingAnotherTabSwitchesScreensAndTellsTheDelegate) {
    tapTab(1);
    EXPECT_THAT(takeLog(),
                ElementsAre("shouldSelect Accounts", "bills willDisappear", "accounts willAppear",
                            "bills didDisappear", "accounts didAppear", "didSelect Accounts"));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    // 411 - 44 = 367.
    EXPECT_EQ(accounts->view()->frame().size.height, 367) << "411 less the navigation bar";
    billsTab->tabBarItem()->setBadgeValue("2");
    // Lets the new badge reach the views before the tree is dumped.
    host->runUntilIdle();
    EXPECT_THAT(host->dumpViewTree(), ::testing::HasSubstr("\"Bills\" [badge=2]"));
    EXPECT_THAT(host->dumpViewTree(), ::testing::HasSubstr("\"Accounts\" [selected]"));
}

// "didSelect" comes between the "will" and "did" pairs here, unlike in a switch of tabs: going
// back is animated, and the delegate is told while that animation is still to finish.
TEST_F(TabsTest, TappingTheSelectedTabGoesBackToItsFirstScreenAndTellsTheDelegate) {
    auto detail = screen("detail");
    billsTab->pushViewController(detail, false);
    takeLog();
    tapTab(0);
    EXPECT_THAT(takeLog(),
                ElementsAre("shouldSelect Bills", "detail willDisappear", "bills willAppear",
                            "didSelect Bills", "detail didDisappear", "bills didAppear"));
    tapTab(0);
    EXPECT_THAT(takeLog(), ElementsAre("shouldSelect Bills", "didSelect Bills"))
        << "a tab already at its first screen hears only the delegate";
}

TEST_F(TabsTest, DelegateMayRefuseATab) {
    delegate->allow = false;
    tapTab(1);
    EXPECT_THAT(takeLog(), ElementsAre("shouldSelect Accounts"));
    EXPECT_EQ(tabs->selectedIndex(), 0u);
}

// The "did" calls are in the log without finishing animations, so a switch by program is complete
// when setSelectedIndex() returns.
TEST_F(TabsTest, SelectingByProgramAsksNoDelegate) {
    tabs->setSelectedIndex(1);
    EXPECT_THAT(takeLog(), ElementsAre("bills willDisappear", "accounts willAppear",
                                       "bills didDisappear", "accounts didAppear"));
}

// "Accounts" is second in the old list and in the new one, so the index stays 1 and its screen
// neither goes nor comes.
TEST_F(TabsTest, ReplacingTheTabsKeepsTheSelectedOneWhenItStays) {
    tabs->setSelectedIndex(1);
    takeLog();
    auto budget = std::make_shared<NavigationController>(screen("budget"));
    tabs->setViewControllers({budget, accountsTab});
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_THAT(takeLog(), IsEmpty());
    // A tab left out of the new list is also detached from its parent.
    EXPECT_EQ(billsTab->parentViewController(), nullptr);
    // With no tab left to show, the selected screen disappears and the selection is cleared.
    tabs->setViewControllers({});
    EXPECT_THAT(takeLog(), ElementsAre("accounts willDisappear", "accounts didDisappear"));
    EXPECT_FALSE(tabs->selectedIndex());
}

// The modal is asked for by the innermost screen but belongs to the outermost container. Its
// completion block waits for the end of the animation, together with the "did" calls.
TEST_F(TabsTest, ModalOverATabScreenCoversItAndComesBack) {
    auto editor = screen("editor");
    bool presented = false;
    bills->presentViewController(editor, true, [&] { presented = true; });
    EXPECT_THAT(takeLog(), ElementsAre("bills willDisappear", "editor willAppear"));
    EXPECT_FALSE(presented);
    host->finishAnimations();
    EXPECT_THAT(takeLog(), ElementsAre("bills didDisappear", "editor didAppear"));
    EXPECT_TRUE(presented);
    // 480 points less the 20 of the status bar leave 460, so the modal covers the tab bar too.
    EXPECT_EQ(editor->view()->frame(), (platform::Rect{0, 20, 320, 460}));
    // Every screen of the covered container sees the modal; it is presented by the outermost.
    EXPECT_EQ(billsTab->modalViewController(), editor);
    EXPECT_EQ(tabs->modalViewController(), editor);
    EXPECT_EQ(editor->presentingViewController(), tabs);

    // The modal is asked to dismiss itself, and the request reaches the container that presented
    // it.
    editor->dismissModalViewControllerAnimated(true);
    EXPECT_THAT(takeLog(), ElementsAre("editor willDisappear", "bills willAppear"));
    host->finishAnimations();
    EXPECT_THAT(takeLog(), ElementsAre("editor didDisappear", "bills didAppear"));
    EXPECT_EQ(tabs->modalViewController(), nullptr);
    EXPECT_EQ(editor->view()->superview(), nullptr);
}

// Dismissing from the bottom of the stack takes both modals away as one change. "first" hears
// nothing then, because it had already disappeared under "second"; the log goes straight from
// "second" to "bills".
TEST_F(TabsTest, NestedModalsDismissTogetherAnimatingOnlyTheTop) {
    auto first = screen("first");
    auto second = screen("second");
    second->setModalTransitionStyle(platform::ModalTransitionStyle::FlipHorizontal);
    // Shown without animation, so its four calls are complete before "second" is presented over
    // it.
    bills->presentModalViewController(first, false);
    first->presentModalViewController(second, true);
    host->finishAnimations();
    EXPECT_THAT(takeLog(),
                ElementsAre("bills willDisappear", "first willAppear", "bills didDisappear",
                            "first didAppear", "first willDisappear", "second willAppear",
                            "first didDisappear", "second didAppear"));
    EXPECT_EQ(first->modalViewController(), second);

    int completions = 0;
    // One call ends two presentations, yet the completion block runs once.
    tabs->dismissViewControllerAnimated(true, [&] { ++completions; });
    EXPECT_THAT(takeLog(), ElementsAre("second willDisappear", "bills willAppear"));
    host->finishAnimations();
    EXPECT_THAT(takeLog(), ElementsAre("second didDisappear", "bills didAppear"));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->superview(), nullptr);
    // The covered modal is unlinked as well, not just the one that was visible.
    EXPECT_EQ(first->presentingViewController(), nullptr);
}

// "bills" is already covered when it presents again, so the request passes to the modal on top:
// "first" becomes the presenter of "second". Dismissing "second" then leaves "first" in place over
// the tabs.
TEST_F(TabsTest, PresentingFromAScreenThatPresentsStacksOnTheTop) {
    auto first = screen("first");
    auto second = screen("second");
    bills->presentModalViewController(first, false);
    bills->presentModalViewController(second, false);
    EXPECT_EQ(second->presentingViewController(), first);
    second->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(first->modalViewController(), nullptr);
    EXPECT_EQ(tabs->modalViewController(), first);
}

TEST_F(TabsTest, ModalFullScreenLayoutCoversTheStatusBar) {
    auto player = screen("player");
    player->setWantsFullScreenLayout(true);
    // A form sheet is shown full screen on a phone.
    player->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    tabs->presentModalViewController(player, false);
    // Starts at y = 0 and takes all 480 points, where the editor in the earlier test started at 20
    // and took 460.
    EXPECT_EQ(player->view()->frame(), (platform::Rect{0, 0, 320, 480}));
    EXPECT_TRUE(tabs->view()->isHidden()) << "the covered screens are neither drawn nor touched";
    tabs->dismissModalViewControllerAnimated(false);
    EXPECT_FALSE(tabs->view()->isHidden());
}

// No container is involved: adding the view to the window and removing it is enough to bring the
// appearance calls.
TEST_F(ScreenTest, ScreenPutStraightIntoTheWindowHearsItsViewComeAndGo) {
    auto login = screen("login");
    show(login);
    EXPECT_THAT(takeLog(), ElementsAre("login willAppear", "login didAppear"));
    login->view()->removeFromSuperview();
    EXPECT_THAT(takeLog(), ElementsAre("login willDisappear", "login didDisappear"));
}

// The view is made on the first call of view(), not with the screen. The second call returns the
// same object, so "didLoad" is logged once.
TEST_F(ScreenTest, ViewLoadsOnceAndUnloadsOnRequest) {
    auto s = screen("s");
    EXPECT_FALSE(s->isViewLoaded());
    auto v = s->view();
    EXPECT_EQ(s->view(), v);
    EXPECT_THAT(log, ElementsAre("s didLoad"));
    EXPECT_EQ(v->frame(), (platform::Rect{0, 20, 320, 460}));
    EXPECT_EQ(v->nextResponder(), s) << "touches a view leaves go on to its screen";
    // Giving up the view puts the screen back in its unloaded state; v still holds the old view.
    s->setView(nullptr);
    EXPECT_FALSE(s->isViewLoaded());
    // The answer does not need a view: the screen is unloaded here, accepts portrait and refuses
    // this landscape.
    EXPECT_TRUE(
        s->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
    EXPECT_FALSE(
        s->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
}

} // namespace
} // namespace ledrix::test
