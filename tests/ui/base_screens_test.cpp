// The base screens: the drawn top bar, the back button, the table frames and the result callback.
#include "ui/base_view_controller.h"
#include "ui/ui_configuration.h"

#include "ui/ui_test_support.h"

#include "store/text_lookup.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/host/script_runner.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace ledrix {
namespace {

using test::SampleTableScreen;

class BaseScreensTest : public test::UiTest {
protected:
    // A navigation stack in the window with `first` at its bottom.
    std::shared_ptr<platform::NavigationController>
    showStack(const std::shared_ptr<platform::ViewController>& first) {
        // The screen goes in through the constructor, so the stack already has its bottom when the
        // window shows it. The returned pointer lets a test push further screens.
        auto navigation = std::make_shared<platform::NavigationController>(first);
        show(navigation);
        return navigation;
    }
};

TEST_F(BaseScreensTest, FirstScreenHasNoBackButtonAPushedOneShowsIt) {
    auto first = std::make_shared<SampleTableScreen>(std::vector<int>{1, 2, 3}, 1);
    auto navigation = showStack(first);
    // Nothing lies below the first screen, so there is nothing to go back to. The pushed screen
    // further down is the opposite case.
    EXPECT_FALSE(first->leftButton());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(first->title(), "Accounts");

    auto second = std::make_shared<SampleTableScreen>(std::vector<int>{4}, 0);
    second->setTitleText("Payees");
    navigation->pushViewController(second, false);
    host->runUntilIdle();
    ASSERT_TRUE(second->leftButton());
    // This compares pointers: the left button has to be the back button object itself, not one
    // that looks like it.
    EXPECT_EQ(second->leftButton(), second->backButton());
    // The expected title is looked up by its key, so the check doesn't depend on the wording of
    // the text.
    const std::string back = localizedString("BackButtonTitle");
    EXPECT_EQ(second->backButton()->titleForState(platform::ControlStateNormal), back);
    EXPECT_EQ(second->backButton()->titleForState(platform::ControlStateHighlighted), back);
    test::writeScreenshotIfAsked(*host, "base_screen_pushed_plain");

    // The back button pops the screen.
    EXPECT_TRUE(host->tap(*second->backButton()));
    // The pop is let run, its animation is finished, and then whatever that finish queued runs
    // too. Only after these three steps is the stack counted: it held two screens, so one is left.
    host->runUntilIdle();
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(BaseScreensTest, TableFramesByTypeAndBottomBar) {
    auto standard = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 1);
    auto navigation = showStack(standard);
    // The table starts 7 points from the left and ends at 7 + 306 = 313, which leaves the same 7
    // points on a screen 320 wide.
    EXPECT_EQ(standard->tableView()->frame(), (platform::Rect{7, 42, 306, 344}));

    auto pushed = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 1);
    // This has to be set before the push, because the push is what applies it.
    pushed->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(pushed, false);
    host->runUntilIdle();
    const double height = pushed->view()->frame().size.height;
    // The table begins at 44 and is 73 shorter than the view, so 29 points stay free below it. A
    // view 460 high gives a table of 387 that ends at 431.
    EXPECT_EQ(pushed->tableView()->frame(), (platform::Rect{7, 44, 306, height - 73}));
    EXPECT_EQ(pushed->backButton()->frame(), (platform::Rect{10, 12, 70, 24}));

    auto narrow = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 0, 2);
    // This screen is not put in a window, so it gets a fixed size here. The table frame then works
    // out to 460 - 87 = 373 high, with 25 points free on either side of its 270.
    narrow->view()->setFrame({0, 0, 320, 460});
    EXPECT_FALSE(narrow->isBackground());
    EXPECT_FALSE(narrow->backgroundImageView());
    EXPECT_EQ(narrow->tableView()->frame(), (platform::Rect{25, 64, 270, 460 - 87}));
    // The look without a background must not have the frame picture among the view's direct
    // subviews either.
    for (const auto& subview : narrow->view()->subviews()) {
        if (auto image = std::dynamic_pointer_cast<platform::ImageView>(subview)) {
            EXPECT_NE(image->image(), platform::Image::imageNamed("ramka_2.png"));
        }
    }
}

TEST_F(BaseScreensTest, TitlesOfTexturedAndPlainScreens) {
    auto textured = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 1);
    textured->setTitleText("Budget");
    // The text is set before the view exists, so the title is still empty. The bare call to view()
    // below creates the view, and with it the title appears.
    EXPECT_EQ(textured->title(), "");
    textured->view();
    EXPECT_EQ(textured->title(), "Budget");
    EXPECT_EQ(textured->titleLabel()->textColor(), UIConfiguration::systemWhiteColor());

    // A plain screen's label starts empty; the next setTitleText fills it.
    auto plain = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 0, 1);
    plain->view();
    EXPECT_EQ(plain->title(), "");
    plain->setTitleText("Bills");
    EXPECT_EQ(plain->title(), "Bills");
}

TEST_F(BaseScreensTest, LeftAndRightButtonsReplaceEachOther) {
    auto screen = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 1);
    show(screen);
    // Null is a valid argument and empties the left place.
    screen->setLeftButton(nullptr);
    EXPECT_FALSE(screen->leftButton());
    auto cancel = UIConfiguration::buttonIPadWithFrame({5, 6, 70, 28}, "Cancel");
    auto close = UIConfiguration::buttonIPadWithFrame({5, 6, 70, 28}, "Close");
    screen->setLeftButton(cancel);
    screen->setLeftButton(close);
    // The replaced button has to leave the view. Both have the same frame, so a leftover one would
    // lie in the same spot as its successor.
    EXPECT_FALSE(cancel->superview());
    EXPECT_EQ(close->superview(), screen->view());
    // This clears the left place although the button in it is one set by the test, not the back
    // button.
    screen->showBackButton(false);
    EXPECT_FALSE(close->superview());
    EXPECT_FALSE(screen->leftButton());
}

// A bar button that reaches into the title's frame (as the reports' does) leaves the title
// centred in the free part and truncated with "…" there, never under the button.
TEST_F(BaseScreensTest, ATitleStopsShortOfABarButtonOverItsFrame) {
    auto screen = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 1);
    show(screen);
    auto& title = *screen->titleLabel();
    // The frame spans 80 to 240 in the screen, so a button that starts at 237 covers its last 3
    // points.
    title.setFrame({80, 7, 160, 30});
    // The ink of the title drawn alone, in the title's own points: {first, last} column.
    auto ink = [&] {
        // At scale 2 each pixel column is half a point wide, hence the division by 2 at the end.
        auto context = platform::GraphicsContext::makeBitmap(title.bounds().size, 2);
        title.drawRect(*context, title.bounds());
        auto image = context->makeImage();
        // The start values lie outside the image on opposite sides, so the first inked column
        // replaces both.
        int first = image->pixelWidth(), last = -1;
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x)
                if (image->pixelColor(x, y).alpha > 0.05) {
                    // Pixels with an alpha of 0.05 or less don't reach this point, so faint edges
                    // of the letters don't widen the result.
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        // One is added to the last column to get its right edge: column 313 ends at 314 / 2 = 157
        // points.
        return std::pair<double, double>{first / 2.0, (last + 1) / 2.0};
    };
    const std::string text = "Assets and liabilities";
    screen->setTitleText(text);
    const double full = platform::sizeWithFont(text, title.font()).width;
    // Both limits are needed for the test to mean anything. The text must fit the whole frame of
    // 160 but not the 157 left beside the button, so that the button alone causes the truncation.
    ASSERT_GT(full, 157); // wider than the frame less the button's 3 points
    ASSERT_LE(full, 160);
    EXPECT_GT(ink().second, 157) << "without a button it uses its whole frame";

    screen->setRightButton(UIConfiguration::buttonIPadWithFrame({237, 11, 70, 24}, "Reports"));
    const auto clear = ink();
    EXPECT_LE(clear.second, 157); // 237 in the screen
    // Keeping 3 points free at both ends leaves 3 to 157, which is 154 points for the text.
    EXPECT_GE(clear.first, 3);    // still centred: as far from the left end
    // The ink has to be narrower than the full text by more than 2 points, which shifting the text
    // alone would not achieve.
    EXPECT_LT(clear.second - clear.first, full - 2) << "truncated";
}

// Each call adds one entry to both lists, so equal positions belong to the same call.
class RecordingOpener : public UIBaseViewControllerDelegate {
public:
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override {
        tags.push_back(sender.tag());
        // any_cast throws if the item holds another type. The sender must therefore pass a
        // std::string, which is why the test wraps its literal in one.
        items.push_back(std::any_cast<std::string>(item));
    }
    std::vector<int> tags;
    std::vector<std::string> items;
};

TEST_F(BaseScreensTest, ResultCallbackCarriesThePickersTag) {
    auto opener = std::make_shared<RecordingOpener>();
    auto picker = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 1);
    picker->setDelegate(opener);
    picker->setTag(7);
    picker->notifyItemSelected(std::string("Groceries"));
    // Comparing whole lists also proves that the callback came exactly once.
    EXPECT_EQ(opener->tags, std::vector<int>{7});
    EXPECT_EQ(opener->items, std::vector<std::string>{"Groceries"});
}

TEST_F(BaseScreensTest, ScriptsFindTextsByKey) {
    auto first = std::make_shared<SampleTableScreen>(std::vector<int>{1}, 1);
    auto navigation = showStack(first);
    navigation->pushViewController(std::make_shared<SampleTableScreen>(std::vector<int>{2}, 1),
                                   false);
    host->runUntilIdle();
    std::ostringstream output;
    platform::ScriptRunner runner(*host, output);
    // A name after @ is a text key, which the runner replaces by the text itself. The back button
    // is there to be found because a second screen was pushed and settled first.
    const auto passed = runner.run("expect @BackButtonTitle\ntap @BackButtonTitle\n");
    EXPECT_TRUE(passed.ok) << passed.message;
    const auto failed = runner.run("expect @WaitViewTypeSyncString\n");
    EXPECT_FALSE(failed.ok);
    // The message has to name the text that was looked for, not just its key.
    EXPECT_THAT(failed.message, testing::HasSubstr(localizedString("WaitViewTypeSyncString")));
}

TEST_F(BaseScreensTest, GroupedAndPlainLooksAtScaleTwo) {
    auto grouped = std::make_shared<SampleTableScreen>(std::vector<int>{1, 2, 3}, 1);
    // This is set before the screen is shown, so that the cells made for the first display have
    // the buttons.
    grouped->accessoryButtons = true;
    showStack(grouped);
    test::writeScreenshotIfAsked(*host, "base_screen_grouped");
    const std::string dump = host->dumpViewTree();
    EXPECT_THAT(dump, testing::HasSubstr("Accounts"));
    // The first section has a single row, and it is the one that gives the dump this picture. The
    // sections of two and three rows use the top, middle and bottom pictures.
    EXPECT_THAT(dump, testing::HasSubstr("background=cellBackOne.png"));
}

} // namespace
} // namespace ledrix
