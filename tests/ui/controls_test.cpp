// The drawn controls and the list cells: the switch's touches, the check boxes, the icon tile's
// placement of its picture, the budget bar, the section header's sum, the segmented control and
// the rows of the form screens; and a screen of every control, which looks the same in the
// window host on an X server as on the headless host.
#include "ui/check_button.h"
#include "ui/custom_progress_view.h"
#include "ui/custom_segmented_control.h"
#include "ui/custom_switch.h"
#include "ui/image_button.h"
#include "ui/list_cells.h"
#include "ui/print_view.h"
#include "ui/section_header.h"
#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "ui/ui_test_support.h"

#include "platform/foundation/file_manager.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/host/window_host.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace ledrix {
namespace {

// All tests share one headless host and one event counter per fixture object, and GoogleTest makes
// a new object for each test, so counts start at 0 every time.
class ControlsTest : public test::UiTest {
protected:
    // Puts `view` into the window and counts its value-changed events.
    void place(const std::shared_ptr<platform::Control>& control) {
        // Every placed control adds to the same counter, so a test that places two of them reads
        // the sum of their events.
        control->addAction([this](platform::Control&) { ++valueChanges; },
                           platform::ControlEventValueChanged);
        host->window().addSubview(control);
        host->runUntilIdle();
    }
    // The centre of a point of `view` in window coordinates.
    platform::Point inWindow(const platform::View& view, platform::Point point) {
        return view.convertPointToView(point, nullptr);
    }
    // Shows a screen of every drawn control of the toolkit (the sums need an open profile).
    void showSampleOfEveryControl();

    int valueChanges = 0;
    // Holds the sample screen after the function that builds it has returned, for as long as the
    // fixture lives.
    std::shared_ptr<test::SampleTableScreen> sampleScreen;
};

// The switch takes only the origin from a frame it is given and keeps 94 × 27, both when it is
// made and when it is moved later.
TEST_F(ControlsTest, SwitchKeepsItsSizeAndATapToggles) {
    auto toggle = std::make_shared<UICustomSwitch>(platform::Rect{20, 100, 200, 80});
    EXPECT_EQ(toggle->frame(), (platform::Rect{20, 100, 94, 27}));
    place(toggle);
    toggle->setFrame({30, 120, 10, 10});
    host->runUntilIdle();
    EXPECT_EQ(toggle->frame(), (platform::Rect{30, 120, 94, 27}));

    // Setting the state in code sends no event; only the tap after it brings the counter to 1.
    toggle->setOn(true);
    EXPECT_EQ(valueChanges, 0);
    host->tap(*toggle);
    // The knob slides to its new side, so the animation has to be finished before its frame is
    // compared. Off means x 0, on means x 46.
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(valueChanges, 1);
    EXPECT_EQ(toggle->sliderImage()->frame(), (platform::Rect{0, 0, 49, 27}));
}

// The knob is 49 wide and travels from x 0 to x 46. The first drag starts on it at 20 and goes 60
// to the right, so it ends on the far side. The second takes hold of it at 70 and goes back by 15,
// less than half of the travel of 46, so the switch returns to on.
TEST_F(ControlsTest, SwitchDraggedPastTheMiddleTakesTheKnobsSide) {
    auto toggle = std::make_shared<UICustomSwitch>(platform::Rect{20, 100, 94, 27});
    place(toggle);
    host->drag(inWindow(*toggle, {20, 13}), inWindow(*toggle, {80, 13}));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(valueChanges, 1);
    EXPECT_EQ(toggle->sliderImage()->frame(), (platform::Rect{46, 0, 49, 27}));
    // Dragged back but not past the middle: it stays on, and still reports.
    host->drag(inWindow(*toggle, {70, 13}), inWindow(*toggle, {55, 13}));
    host->finishAnimations();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(valueChanges, 2);
}

TEST_F(ControlsTest, SwitchWithoutSlidingOrTouchedBesideTheKnobToggles) {
    auto toggle = std::make_shared<UICustomSwitch>(platform::Rect{20, 100, 94, 27});
    place(toggle);
    toggle->setAllowUserSlide(false);
    // The touch is sent in separate steps, because the knob has to be looked at while the finger
    // is still down. With sliding off it must stay at x 0, and the release then counts as a tap.
    auto touches = host->touchesDown({inWindow(*toggle, {20, 13})});
    host->touchesMove(touches, {inWindow(*toggle, {60, 13})});
    EXPECT_EQ(toggle->sliderImage()->frame().origin.x, 0);
    host->touchesUp(touches);
    host->finishAnimations();
    EXPECT_TRUE(toggle->isOn());

    // A drag starting outside the knob (now on the right) moves nothing; the release toggles.
    toggle->setAllowUserSlide(true);
    // The knob now covers x 46 and beyond, so a touch at 10 misses it. The count of 2 below is one
    // event for this release and one for the release before.
    host->drag(inWindow(*toggle, {10, 13}), inWindow(*toggle, {30, 13}));
    host->finishAnimations();
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(valueChanges, 2);
}

// The words on the track are the language's own and follow a change of it while the switch is
// shown; the knob covers the word of the other state.
TEST_F(ControlsTest, SwitchWordsFollowTheLanguageShown) {
    auto off = std::make_shared<UICustomSwitch>(platform::Rect{20, 100, 0, 0});
    place(off);
    // The second switch starts 10 points after the first ends: 20 + 94 + 10 = 124. Having one off
    // and one on checks both positions of the knob.
    auto on = std::make_shared<UICustomSwitch>(platform::Rect{124, 100, 0, 0});
    on->setOn(true);
    place(on);
    struct Row {
        const char* language;
        const char* onWord;
        const char* offWord;
    };
    for (const Row& row : {Row{"en", "ON", "OFF"}, Row{"de", "EIN", "AUS"}, Row{"fr", "OUI", "NON"},
                           Row{"es", "SÍ", "NO"}, Row{"pt_BR", "SIM", "NÃO"}}) {
        SCOPED_TRACE(row.language);
        setLanguage(row.language);
        // The labels are read only after the host has worked off what the change of language set
        // going.
        host->runUntilIdle();
        // Both labels keep their text whichever state is on, so each switch is asked for both
        // words, also the one under the knob.
        for (const auto& toggle : {off, on}) {
            EXPECT_EQ(toggle->onLabel()->text(), row.onWord);
            EXPECT_EQ(toggle->offLabel()->text(), row.offWord);
        }
        test::writeScreenshotIfAsked(*host, std::string("switch_") + row.language);
    }
    setLanguage("en");
    host->runUntilIdle();
    for (const auto& toggle : {off, on}) {
        // An off switch has its knob on the left, over the on word; an on switch has it on the
        // right, over the off word. Only the centres of the labels are tested, so a word may stick
        // out a little from under the knob.
        const auto covered = toggle->isOn() ? toggle->offLabel() : toggle->onLabel();
        const auto shown = toggle->isOn() ? toggle->onLabel() : toggle->offLabel();
        EXPECT_TRUE(toggle->sliderImage()->frame().contains(covered->center()));
        EXPECT_FALSE(toggle->sliderImage()->frame().contains(shown->center()));
        // The knob lies above the words.
        const auto& subviews = toggle->subviews();
        // The last subview is drawn on top, as in UIKit; in any other place a word could show
        // through on the knob.
        EXPECT_EQ(subviews.back(), toggle->sliderImage());
    }
    EXPECT_EQ(off->onLabel()->text(), "ON");
}

TEST_F(ControlsTest, CheckButtonsToggleAndOnlyTheRoundOneReports) {
    // The square box is silent: a tap changes its state but sends no value-changed event, so code
    // that uses it has to ask for the state.
    auto square = UICheckButton::make({10, 10, 50, 50});
    place(square);
    host->tap(*square);
    EXPECT_TRUE(square->checked());
    EXPECT_EQ(valueChanges, 0);
    // Without a text the box of 30 sits in the middle: (50 - 30) / 2 = 10 on both axes. With a
    // text it moves to the right, where 150 + 30 leaves 20 of the 200 free.
    EXPECT_EQ(square->boxRect(square->bounds()), (platform::Rect{10, 10, 30, 30}));
    square->setText("Cleared");
    EXPECT_EQ(square->boxRect({0, 0, 200, 50}), (platform::Rect{150, 10, 30, 30}));

    auto round = UIRoundCheckButton::make({100, 10, 40, 40});
    place(round);
    host->tap(*round);
    EXPECT_TRUE(round->checked());
    // The square box was placed with the same counter, so the 1 comes from the round one alone.
    // Setting the state in code leaves it at 1.
    EXPECT_EQ(valueChanges, 1);
    round->setChecked(false);
    EXPECT_EQ(valueChanges, 1);
}

// The picture is twice as wide as high and has a different colour at each side, so that cropping
// and stretching it into a square give different pixels at the edges.
std::shared_ptr<platform::Image> threeStripes() {
    // Red below x 50, green from 50 to 150, blue from 150, over 200 × 100.
    auto context = platform::GraphicsContext::makeBitmap({200, 100}, 1);
    context->setFillColor(platform::Color::redColor());
    context->fillRect({0, 0, 50, 100});
    context->setFillColor(platform::Color::greenColor());
    context->fillRect({50, 0, 100, 100});
    context->setFillColor(platform::Color::blueColor());
    context->fillRect({150, 0, 50, 100});
    return context->makeImage();
}

// Callers open a profile first, because the header's sum needs one. Both the dump test and the X
// server test use this screen, so a control added here is covered by both.
void ControlsTest::showSampleOfEveryControl() {
    auto screen = std::make_shared<test::SampleTableScreen>(std::vector<int>{}, 1);
    sampleScreen = screen;
    screen->setTitleText("Controls");
    show(screen);
    auto root = screen->view();
    auto header = std::make_shared<UICustomSectionHeader>(platform::Rect{7, 50, 306, 25});
    header->setText("Cash accounts");
    header->setSum(1520.75);
    // Without this the header would show a dash in place of the sum.
    header->setAllCalculate(true);
    root->addSubview(header);
    // The size may be left at 0, since the switch sets its own.
    auto toggle = std::make_shared<UICustomSwitch>(platform::Rect{20, 90, 0, 0});
    root->addSubview(toggle);
    auto on = std::make_shared<UICustomSwitch>(platform::Rect{124, 90, 0, 0});
    on->setOn(true);
    root->addSubview(on);
    auto check = UICheckButton::make({230, 85, 40, 40});
    check->setChecked(true);
    root->addSubview(check);
    auto round = UIRoundCheckButton::make({270, 85, 40, 40});
    round->setChecked(true);
    root->addSubview(round);
    auto segments = std::make_shared<UICustomSegmentedControl>(platform::Rect{20, 135, 280, 30});
    segments->setItems({"Day", "Week", "Month", "Year"});
    segments->setSelectedIndex(2);
    root->addSubview(segments);
    auto bar = std::make_shared<UICustomProgressView>(platform::Rect{20, 180, 280, 20});
    bar->setProgress(0.64);
    root->addSubview(bar);
    auto over = std::make_shared<UICustomProgressView>(platform::Rect{20, 210, 280, 20});
    // A progress above 1 brings out the red bar, while the 0.64 above shows the green one.
    over->setProgress(1.3);
    root->addSubview(over);
    auto tile = std::make_shared<UIImageButton>(platform::Rect{20, 245, 50, 50});
    tile->setImage(threeStripes());
    tile->setText("Food");
    tile->setShowText(true);
    tile->setDeleteButtonHidden(false);
    root->addSubview(tile);
    auto question = std::make_shared<UIImageButton>(platform::Rect{85, 245, 50, 50});
    question->setDrawQuestion(true);
    root->addSubview(question);
    auto clear = std::make_shared<UICustomButton>(platform::Rect{150, 255, 30, 30}, 0);
    root->addSubview(clear);
    auto light = std::make_shared<UICustomButton>(platform::Rect{190, 255, 30, 30}, 1);
    root->addSubview(light);
    auto stamp = std::make_shared<PrintView>(platform::Rect{20, 300, 280, 90});
    stamp->setPrintText("NEW");
    stamp->setPrintColor(UIConfiguration::reportRedColor());
    root->addSubview(stamp);
    root->addSubview(UIConfiguration::deleteButtonWithFrame({20, 395, 280, 40}, "Delete"));
    screen->setRightButton(UIConfiguration::buttonIPadWithFrame({245, 6, 70, 28}, "Save"));
    // Lets layout and drawing settle, so that callers can take a screenshot or a dump right away.
    host->runUntilIdle();
}

// Draws the tile straight into a bitmap, with no window needed. The bitmap has 2 pixels to a
// point, so the point 37, 20 is read at pixel 74, 40. It covers 40 × 40 points, and x and y have
// to stay below 40.
platform::Color tilePixel(UIImageButton& tile, double x, double y) {
    auto context = platform::GraphicsContext::makeBitmap({40, 40}, 2);
    tile.drawRect(*context, tile.bounds());
    return context->makeImage()->pixelColor(static_cast<int>(x * 2), static_cast<int>(y * 2));
}

TEST_F(ControlsTest, IconTileFillsItsSquareKeepingProportionsOrStretches) {
    UIImageButton tile({0, 0, 40, 40});
    // With the background off, the colours read below come from the picture alone.
    tile.setShowBackground(false);
    tile.setImage(threeStripes());
    // To fill the square the picture is scaled by the larger ratio, 40 / 100 = 0.4, which makes it
    // 80 × 40. Centred, it starts at (40 - 80) / 2 = -20, and the green band from 20 to 60 lands
    // exactly on 0 to 40.
    EXPECT_EQ(tile.imageRectInRect(tile.bounds()), (platform::Rect{-20, 0, 80, 40}));
    // Drawn 80 wide and moved 20 left, only the green middle shows.
    EXPECT_GT(tilePixel(tile, 3, 20).green, 0.9);
    EXPECT_GT(tilePixel(tile, 37, 20).green, 0.9);
    // Stretched, the width shrinks by 0.2 instead: red takes 0 to 10, green 10 to 30 and blue 30
    // to 40. The points 5 and 35 are the middles of the outer bands.
    tile.setResizeImage(true);
    EXPECT_GT(tilePixel(tile, 5, 20).red, 0.9);
    EXPECT_GT(tilePixel(tile, 35, 20).blue, 0.9);
    // The question mark ignores the picture.
    tile.setDrawQuestion(true);
    EXPECT_LT(tilePixel(tile, 5, 20).red, 0.5);
}

TEST_F(ControlsTest, ClearButtonOfAnUnknownTypeDrawsNothing) {
    UICustomButton button({0, 0, 30, 30}, 2);
    auto context = platform::GraphicsContext::makeBitmap({30, 30}, 2);
    button.drawRect(*context, button.bounds());
    // A new bitmap is fully transparent, so alpha 0 in the middle, pixel 30 of 60, means that
    // nothing was painted there.
    EXPECT_EQ(context->makeImage()->pixelColor(30, 30).alpha, 0);
    button.setCustomButtonType(UICustomButton::kDark);
    auto dark = platform::GraphicsContext::makeBitmap({30, 30}, 2);
    button.drawRect(*dark, button.bounds());
    EXPECT_GT(dark->makeImage()->pixelColor(30, 30).alpha, 0.9); // the white cross
}

// The bar is in no window here, so nothing lays it out by itself; after each change that moves or
// hides a part, layoutIfNeeded has to be called before frames are read.
TEST_F(ControlsTest, BudgetBarWidthsAndColours) {
    UICustomProgressView bar({0, 0, 100, 20});
    bar.layoutIfNeeded();
    EXPECT_EQ(bar.foregroundGreen()->frame().size.width, 0);
    // One hundredth of 100 would be 1 point, yet the green part is 20 wide, as much as the bar is
    // high. Only a progress of 0 has width 0.
    bar.setProgress(0.01);
    bar.layoutIfNeeded();
    EXPECT_EQ(bar.foregroundGreen()->frame(), (platform::Rect{0, 0, 20, 20}));
    EXPECT_FALSE(bar.foregroundGreen()->isHidden());
    // Over the budget the red part takes over and stops at the full width of 100 instead of 150.
    // With the alert switched off the green part is shown again for the same progress.
    bar.setProgress(1.5);
    bar.layoutIfNeeded();
    EXPECT_EQ(bar.foregroundRed()->frame(), (platform::Rect{0, 0, 100, 20}));
    EXPECT_FALSE(bar.foregroundRed()->isHidden());
    EXPECT_TRUE(bar.foregroundGreen()->isHidden());
    bar.setAlertWhenFull(false);
    bar.layoutIfNeeded();
    EXPECT_FALSE(bar.foregroundGreen()->isHidden());
    EXPECT_TRUE(bar.foregroundRed()->isHidden());
    // A negative progress is already raised to 0 when it is set, so this check needs no layout.
    bar.setProgress(-3);
    EXPECT_EQ(bar.progress(), 0);
}

TEST_F(ControlsTest, SectionHeaderShowsADashUntilTheSumIsComplete) {
    ASSERT_TRUE(openProfile());
    UICustomSectionHeader header({0, 0, 306, 25});
    header.setText("Cash");
    header.setSum(1234.5);
    // The sum is set but not yet marked as complete, and a partial amount must not look like a
    // final one.
    EXPECT_EQ(header.sumText(), "-");
    header.setAllCalculate(true);
    EXPECT_NE(header.sumText(), "-");
    // Only the digits are looked for, so a currency sign before or after them does not matter.
    EXPECT_NE(header.sumText().find("1,234.50"), std::string::npos) << header.sumText();
    EXPECT_TRUE(header.helpButton()->isHidden());
}

// Both delegate interfaces call the same method, so the one override serves the control directly
// and the row that wraps it. The list keeps order and repeats, which lets a test notice a choice
// that is told twice.
class RecordingSegments : public UICustomSegmentedControlDelegate,
                          public UISegmentedControlCellDelegate {
public:
    void setSelectedIndex(int index) override { told.push_back(index); }
    std::vector<int> told;
};

TEST_F(ControlsTest, SegmentTouchSelectsTellsTheDelegateAndReportsOnce) {
    auto control = std::make_shared<UICustomSegmentedControl>(platform::Rect{10, 10, 300, 30});
    auto delegate = std::make_shared<RecordingSegments>();
    control->setItems({"CSV", "QIF", "PDF"});
    control->setDelegate(delegate);
    place(control);
    // Three items share 300 points, 100 each, so x 150 is the middle of the second one, index 1.
    // The second tap hits the segment already chosen and must send no further event.
    host->tap(inWindow(*control, {150, 15}));
    EXPECT_EQ(control->selectedIndex(), 1);
    EXPECT_EQ(delegate->told, std::vector<int>{1});
    EXPECT_EQ(valueChanges, 1);
    host->tap(inWindow(*control, {150, 15}));
    EXPECT_EQ(valueChanges, 1);
    control->setSelectedIndex(5); // beyond the items: drawn unselected, no event
    EXPECT_EQ(valueChanges, 1);
}

TEST_F(ControlsTest, ItemRowPlacesItsValueAfterTheCaption) {
    ItemTableViewCell cell("item");
    cell.setFrame({0, 0, 320, 44});
    cell.setTitle("Payee");
    cell.setTextAndImage("Grocer", platform::Image::imageNamed("addButton1.png"));
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.title()->text(), "Payee:");
    // The width of the caption depends on the font, so its end is measured and the value's place
    // is checked against it: 40 points further with a picture, 3 without.
    const double captionEnd = cell.title()->frame().maxX();
    EXPECT_EQ(cell.name()->frame().origin.x, captionEnd + 40);
    cell.setTextAndImage("Grocer", nullptr);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.name()->frame().origin.x, captionEnd + 3);
    const double width = cell.name()->frame().size.width;
    cell.clearButton();
    cell.setClearButtonHidden(true);
    cell.layoutIfNeeded();
    // The row itself keeps its 320 points; hiding the clear button gives the 30 points reserved
    // for it to the value.
    EXPECT_EQ(cell.name()->frame().size.width, width + 30);
}

TEST_F(ControlsTest, SegmentedRowCentresItsControlAndPassesChoicesOn) {
    auto cell = UISegmentedControlCell::make(platform::TableViewCellStyle::Default, "segments");
    auto delegate = std::make_shared<RecordingSegments>();
    cell->setCellDelegate(delegate);
    cell->setFrame({0, 0, 320, 70});
    cell->layoutIfNeeded();
    // The control keeps 249 × 30 and is centred across the row only: (320 - 249) / 2 = 35.5.
    // Downwards it ends at 65, which leaves 5 points below it.
    EXPECT_EQ(cell->segmentedControl()->frame(), (platform::Rect{35.5, 35, 249, 30}));
    // No touch is needed: a choice made in code also travels from the control through the row to
    // the row's delegate.
    cell->segmentedControl()->setSelectedIndex(2);
    EXPECT_EQ(delegate->told, std::vector<int>{2});
}

TEST_F(ControlsTest, MoreRowShowsTheUpArrowWhileOpen) {
    MoreTableViewCell cell("more");
    cell.setFrame({0, 0, 320, 44});
    cell.setOpen(true);
    // The comparison relies on imageNamed giving an equal result each time it is asked for the
    // same name.
    EXPECT_EQ(cell.accessoryButton()->imageForState(platform::ControlStateNormal),
              platform::Image::imageNamed("budgetSectionButtonUpN.png"));
    cell.setOpen(false);
    EXPECT_EQ(cell.accessoryButton()->imageForState(platform::ControlStateNormal),
              platform::Image::imageNamed("budgetSectionButtonDownN.png"));
}

TEST_F(ControlsTest, SampleScreenOfEveryControl) {
    ASSERT_TRUE(openProfile());
    showSampleOfEveryControl();
    test::writeScreenshotIfAsked(*host, "controls");
    // The dump is text, so this test finds a missing control or caption but no wrong pixels; those
    // are left to the X server test below.
    const std::string dump = host->dumpViewTree();
    EXPECT_NE(dump.find("UICustomSwitch"), std::string::npos);
    EXPECT_NE(dump.find("Cash accounts"), std::string::npos);
}

// The same screen in the window host on a real X server (a virtual one, Xvfb, started by the
// test) looks as the headless host's screenshot does: the X server's own picture of its screen
// is compared with it pixel by pixel. Skipped where Xvfb, xwd or convert is missing or the server
// does not start.
class ControlsOnXServerTest : public ControlsTest {
protected:
    // Runs once before the first test of the suite, so that its tests share one X server. A null
    // pointer means there is none.
    static void SetUpTestSuite() { display_ = test::processVirtualDisplay(); }
    void SetUp() override {
        // The base set-up comes before the skip, because GoogleTest runs TearDown for a skipped
        // test too, and that calls the base tear-down.
        ControlsTest::SetUp();
        if (!display_)
            GTEST_SKIP() << "no X server to show the window on (Xvfb, xwd and convert are needed)";
    }
    void TearDown() override {
        // The window host goes before the fixture parts that were set up earlier, in reverse order
        // of their making. After a skip the pointer is empty and the reset does nothing.
        windowHost.reset();
        ControlsTest::TearDown();
    }

    static inline test::VirtualDisplay* display_ = nullptr;
    std::unique_ptr<platform::WindowHost> windowHost;
};

TEST_F(ControlsOnXServerTest, EveryControlLooksAsOnTheHeadlessHost) {
    ASSERT_TRUE(openProfile());
    showSampleOfEveryControl();
    // The reference picture has to show the final state; a frame from the middle of an animation
    // would never match the later one.
    host->finishAnimations();
    auto expected = host->screenshot();
    ASSERT_NE(expected, nullptr);

    windowHost = std::make_unique<platform::WindowHost>();
    std::string error;
    // The window is put at the corner of the screen because the picture taken later is of the
    // whole screen. Any offset would shift every pixel against the reference.
    ASSERT_TRUE(windowHost->open(&error, platform::Point{0, 0})) << error;
    const std::string picture = platform::FileManager::temporaryDirectory() + "/controls";
    std::shared_ptr<platform::Image> shown;
    // The -1 stands for not compared yet: it lets the loop start, and unlike 0 it can't pass for a
    // match.
    int differing = -1;
    // The server shows the window a moment after it is mapped; look a few times.
    for (int attempt = 0; attempt < 20 && differing != 0; ++attempt) {
        // Events are handled and the frame is drawn anew in every round, and the loop ends at the
        // first exact match or after 20 rounds.
        windowHost->processEvents(0.05);
        windowHost->renderFrame();
        shown = display_->picture(picture);
        // Leaves the test at once, before the null picture would be dereferenced in the
        // comparison.
        ASSERT_NE(shown, nullptr) << "xwd or convert failed";
        differing = test::differingPixels(*expected, *shown);
    }
    // This check doesn't end the test, so after a mismatch the colours below are still compared
    // and help to tell a blank screen from a small difference.
    EXPECT_EQ(differing, 0) << "pixels of the X server's picture differ from the headless one";
    // The picture is the screen, not a blank one: the "on" switch's track and the two bars'
    // green and red show where the headless screenshot has them.
    for (const platform::Point probe :
         {platform::Point{140, 103}, platform::Point{100, 210}, platform::Point{100, 240}}) {
        // The probes are given in points and the screenshot has 2 pixels to a point, so 140, 103
        // is read at pixel 280, 206.
        const auto want = expected->pixelColor(int(probe.x * 2), int(probe.y * 2));
        const auto got = shown->pixelColor(int(probe.x * 2), int(probe.y * 2));
        EXPECT_NEAR(got.red, want.red, 0.02);
        EXPECT_NEAR(got.green, want.green, 0.02);
        EXPECT_NEAR(got.blue, want.blue, 0.02);
    }
}

} // namespace
} // namespace ledrix
