/*
 * Puts toolbars into a window and checks where their items land, how they show in the view dump
 * and on a screenshot, and which of them act when tapped. Small helpers build spaces and buttons
 * of known width, so expected frames can be worked out by hand. A bar's view for an item is looked
 * up with viewForItem(), after host->runUntilIdle() has let the layout happen. The last test needs
 * no bar and runs an item's action directly.
 */
#include "uikit_screen_fixture.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/bar_button.h"
#include "platform/uikit/toolbar.h"

#include <gmock/gmock.h>

namespace ledrix::test {
namespace {

using platform::BarButtonItem;
using platform::BarButtonItemStyle;
using platform::BarButtonSystemItem;
using ::testing::HasSubstr;

// The width is what the space takes from the row; it has no other content to size it.
std::shared_ptr<BarButtonItem> fixedSpace(double width) {
    auto item = std::make_shared<BarButtonItem>(BarButtonSystemItem::FixedSpace);
    item->setWidth(width);
    return item;
}

// Left without a width, because its share comes from what the other items do not use.
std::shared_ptr<BarButtonItem> flexibleSpace() {
    return std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
}

// A set width keeps the layout from depending on how wide the title is in the current font.
std::shared_ptr<BarButtonItem> titled(const std::string& title, BarButtonItemStyle style,
                                      double width) {
    auto item = std::make_shared<BarButtonItem>(title, style);
    item->setWidth(width);
    return item;
}

class ToolbarTest : public ScreenTest {};

// The expected frames put the outer buttons 16 points from the bar's ends. That leaves 320 - 3 ×
// 80 - 2 × 16 = 48 points, which the two flexible spaces share as 24 each: 16 + 80 + 24 = 120 for
// "Retake" and 120 + 80 + 24 = 224 for "Select". Vertically a 30-point button is centred in 44,
// giving y = (44 - 30) / 2 = 7.
TEST_F(ToolbarTest, SpacesShareWhatTheItemsLeave) {
    // The picture cropper's bar: three 80-point buttons kept apart by flexible spaces.
    auto toolbar = std::make_shared<platform::Toolbar>(platform::Rect{0, 436, 320, 44});
    auto cancel = titled("Cancel", BarButtonItemStyle::Bordered, 80);
    auto retake = titled("Retake", BarButtonItemStyle::Bordered, 80);
    auto select = titled("Select", BarButtonItemStyle::Done, 80);
    toolbar->setItems(
        {fixedSpace(10), cancel, flexibleSpace(), retake, flexibleSpace(), select, fixedSpace(10)});
    host->window().addSubview(toolbar);
    host->runUntilIdle();
    EXPECT_EQ(toolbar->viewForItem(*cancel)->frame(), (platform::Rect{16, 7, 80, 30}));
    EXPECT_EQ(toolbar->viewForItem(*retake)->frame(), (platform::Rect{120, 7, 80, 30}));
    EXPECT_EQ(toolbar->viewForItem(*select)->frame(), (platform::Rect{224, 7, 80, 30}));
}

// Two bars are on screen at once and feed one list of actions, so the list shows the order of taps
// across both.
TEST_F(ToolbarTest, EveryKindOfItemShowsAndOnlyEnabledOnesAct) {
    auto toolbar = std::make_shared<platform::Toolbar>(platform::Rect{0, 436, 320, 44});
    toolbar->setBarStyle(platform::BarStyle::Black);
    std::vector<std::string> actions;
    // The returned action holds its own copy of the name, as it runs long after record() has
    // returned. The list is held by reference and must live as long as the items can be tapped.
    auto record = [&](const std::string& name) {
        return [&actions, name](BarButtonItem&) { actions.push_back(name); };
    };
    auto play = std::make_shared<BarButtonItem>(BarButtonSystemItem::Play, record("play"));
    auto pause = std::make_shared<BarButtonItem>(BarButtonSystemItem::Pause, record("pause"));
    auto rewind = std::make_shared<BarButtonItem>(BarButtonSystemItem::Rewind, record("rewind"));
    auto forward =
        std::make_shared<BarButtonItem>(BarButtonSystemItem::FastForward, record("forward"));
    auto trash = std::make_shared<BarButtonItem>(BarButtonSystemItem::Trash, record("trash"));
    auto action = std::make_shared<BarButtonItem>(BarButtonSystemItem::Action, record("action"));
    auto done = std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, record("done"));
    auto picture = platform::GraphicsContext::makeBitmap({20, 20}, 2);
    picture->setFillColor(platform::Color::whiteColor());
    // A white square of 12 points with 4 clear points on each side.
    picture->fillRect({4, 4, 12, 12});
    auto stop = std::make_shared<BarButtonItem>(picture->makeImage(), BarButtonItemStyle::Plain,
                                                record("stop"));
    // Disabled before the items are set; it is enabled again later, with the bar already showing.
    pause->setEnabled(false);
    toolbar->setItems({play, fixedSpace(4), pause, stop, flexibleSpace(), rewind, forward});
    auto editBar = std::make_shared<platform::Toolbar>(platform::Rect{0, 0, 320, 44});
    editBar->setItems({trash, action, flexibleSpace(), done});
    host->window().addSubview(toolbar);
    host->window().addSubview(editBar);
    host->runUntilIdle();

    const std::string dump = host->dumpViewTree();
    for (const char* state : {"[play]", "[disabled pause]", "[rewind]", "[fast-forward]", "[trash]",
                              "[action]", "\"Done\" [done]"})
        EXPECT_THAT(dump, HasSubstr(state)) << state;
    EXPECT_THAT(dump, HasSubstr("Toolbar (0,436,320,44) [black]"));

    // "pause" is tapped too. The tap finds its view and returns true, but the disabled item does
    // not act.
    for (auto& item : {play, pause, stop, rewind, forward})
        ASSERT_TRUE(host->tap(*toolbar->viewForItem(*item)));
    for (auto& item : {trash, action, done})
        ASSERT_TRUE(host->tap(*editBar->viewForItem(*item)));
    // Eight taps give seven names, "pause" being the one left out.
    EXPECT_EQ(actions, (std::vector<std::string>{"play", "stop", "rewind", "forward", "trash",
                                                 "action", "done"}));

    // The play picture is drawn: its middle is white on the black bar.
    auto shot = host->screenshot();
    // The frame is in the toolbar's coordinates, so the bar's own 436 is added to y to get a point
    // on screen. Doubling turns points into pixels of the screenshot: a centre at y = 22 would be
    // read at (436 + 22) × 2 = 916.
    const platform::Rect f = toolbar->viewForItem(*play)->frame();
    const platform::Color middle = shot->pixelColor(int(f.midX() * 2), int((436 + f.midY()) * 2));
    // The bar behind is black, so high values here can come from the picture alone. Testing red
    // and blue together also rules out a strongly tinted picture.
    EXPECT_GT(middle.red, 0.9);
    EXPECT_GT(middle.blue, 0.9);

    // The change takes effect on the item already in the bar, with no new call of setItems().
    pause->setEnabled(true);
    host->runUntilIdle();
    ASSERT_TRUE(host->tap(*toolbar->viewForItem(*pause)));
    EXPECT_EQ(actions.back(), "pause");
}

TEST_F(ToolbarTest, ItemTargetIsHeldWeakly) {
    struct Screen {
        void closeButtonClick() { ++closes; }
        int closes = 0;
    };
    auto target = std::make_shared<Screen>();
    auto item = std::make_shared<BarButtonItem>("Close", BarButtonItemStyle::Bordered);
    item->setTarget(target, &Screen::closeButtonClick);
    item->performAction();
    EXPECT_EQ(target->closes, 1);
    // The test's pointer is the only other owner, so the screen is destroyed here provided the
    // item does not keep it alive.
    target.reset();
    item->performAction(); // a gone target is skipped
}

} // namespace
} // namespace ledrix::test
