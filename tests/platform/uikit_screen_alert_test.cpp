/*
 * Drives alerts and action sheets through a headless host on a screen of 320 by 480 points and
 * compares what the user and the delegate get. AlertTest holds one recording delegate, which turns
 * its callbacks into strings in a single log, so a test can read their order. The parameterised
 * suites check how button indexes are assigned and reported; the plain tests cover layout, the
 * keyboard, typing, stacking order and dismissal. Delegate calls travel through the main queue and
 * movements through animations, so tests run the queue or finish the animations before they look
 * at a result.
 */
#include "uikit_screen_fixture.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/action_sheet.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/toolbar.h"

#include <gmock/gmock.h>

namespace ledrix::test {
namespace {

using platform::ActionSheet;
using platform::AlertView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One recorder serves both popup kinds, so their calls land in the same log in the order they
// arrive. Of the action sheet callbacks it overrides the click alone, which is why sheet tests
// expect a single entry per tap.
struct RecordingAlertDelegate : platform::AlertViewDelegate, platform::ActionSheetDelegate {
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        record("clicked", index, alert.superview() != nullptr);
    }
    void alertViewWillDismissWithButtonIndex(AlertView& alert, int index) override {
        record("willDismiss", index, alert.superview() != nullptr);
    }
    void alertViewDidDismissWithButtonIndex(AlertView& alert, int index) override {
        record("didDismiss", index, alert.superview() != nullptr);
    }
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
        record("clicked", index, sheet.superview() != nullptr);
    }
    // The suffix turns a timing rule into text: a call made while the popup still has a superview
    // gives "clicked 1 (shown)", one made after it left gives "clicked 1". The tests expect
    // strings without the suffix, so they also check that the popup had already gone.
    void record(const std::string& what, int index, bool stillShown) {
        calls.push_back(what + " " + std::to_string(index) + (stillShown ? " (shown)" : ""));
    }
    Log calls;
};

class AlertTest : public ScreenTest {
protected:
    // Searches by the visible title and returns the first match, or null when no button carries
    // it. Titles within one case must therefore be distinct, or the wrong button would be tapped.
    std::shared_ptr<platform::Button>
    buttonTitled(const std::vector<std::shared_ptr<platform::Button>>& buttons,
                 const std::string& title) {
        for (auto& b : buttons) {
            if (b && b->titleForState(platform::ControlStateNormal) == title)
                return b;
        }
        return nullptr;
    }
    // The fixture is built anew for every test, so the log starts empty. Within a test all popups
    // share this recorder, and a loop over several alerts has to clear it between rounds.
    std::shared_ptr<RecordingAlertDelegate> delegate = std::make_shared<RecordingAlertDelegate>();
};

// titlesByIndex does three jobs: its size is the expected button count, its entries are the
// expected titles, and each entry is tapped in turn. An index of -1 means that the alert has no
// such button.
struct AlertIndexCase {
    const char* name;
    std::optional<std::string> cancel;
    std::vector<std::string> others;
    std::vector<std::string> titlesByIndex;
    int cancelIndex;
    int firstOtherIndex;
};

class AlertIndexTest : public AlertTest, public ::testing::WithParamInterface<AlertIndexCase> {};

TEST_P(AlertIndexTest, CancelComesFirstAndTapsReportTheIndex) {
    const auto& c = GetParam();
    // A tap dismisses the alert, so each button gets an alert of its own.
    for (std::size_t tapped = 0; tapped < c.titlesByIndex.size(); ++tapped) {
        auto alert = std::make_shared<AlertView>("Title", "Message", delegate, c.cancel, c.others);
        // A wrong count ends the test here, before the loop below asks for titles at indexes that
        // may not exist.
        ASSERT_EQ(alert->numberOfButtons(), int(c.titlesByIndex.size()));
        for (std::size_t i = 0; i < c.titlesByIndex.size(); ++i)
            EXPECT_EQ(alert->buttonTitleAtIndex(int(i)), c.titlesByIndex[i]);
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(alert->firstOtherButtonIndex(), c.firstOtherIndex);
        alert->show();
        // Going by title ties the text on the button to the index reported for it; a button wired
        // to its neighbour's index would show up below.
        auto button = buttonTitled(alert->buttons(), c.titlesByIndex[tapped]);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(host->tap(*button));
        // In the case "CancelAndOthers" with tapped = 1 the button is "Yes" and the log must read
        // "clicked 1", "willDismiss 1", "didDismiss 1". The calls are expected as soon as tap
        // returns, without running the queue here.
        EXPECT_THAT(delegate->calls, ElementsAre("clicked " + std::to_string(tapped),
                                                 "willDismiss " + std::to_string(tapped),
                                                 "didDismiss " + std::to_string(tapped)));
        // Without this the next round would find six entries instead of three.
        delegate->calls.clear();
    }
}

// The cancel title takes index 0 whenever there is one and pushes the others up by one: "No" with
// "Yes" and "Maybe" gives 0, 1, 2. Without a cancel title the others start at 0, and with nothing
// but cancel there is no first other button, hence -1.
INSTANTIATE_TEST_SUITE_P(
    Buttons, AlertIndexTest,
    ::testing::Values(
        AlertIndexCase{"CancelAndOthers", "No", {"Yes", "Maybe"}, {"No", "Yes", "Maybe"}, 0, 1},
        AlertIndexCase{"NoCancel", std::nullopt, {"OK"}, {"OK"}, -1, 0},
        AlertIndexCase{"OnlyCancel", "Close", {}, {"Close"}, 0, -1},
        AlertIndexCase{"CancelAndOne", "Don't send", {"Send"}, {"Don't send", "Send"}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The numbers follow from the 320 by 480 screen: a panel 284 wide leaves (320 - 284) / 2 = 18 at
// each side, and the vertical middle is 240.
TEST_F(AlertTest, ShownAlertIsLaidOutCentredWithItsButtonsAsSubviews) {
    auto alert = std::make_shared<AlertView>(std::nullopt, "Saved", delegate, "Cancel",
                                             std::vector<std::string>{"One", "Two"});
    alert->setAccessibilityLabel("Message");
    alert->show();
    const platform::Rect frame = alert->frame();
    EXPECT_EQ(frame.size.width, 284);
    EXPECT_EQ(frame.origin.x, 18);
    EXPECT_NEAR(frame.midY(), 240, 1);
    // Guards the fixed indexes up to 2 used below.
    ASSERT_EQ(alert->buttons().size(), 3u);
    for (auto& button : alert->buttons())
        EXPECT_EQ(button->superview(), alert);
    // Three buttons are stacked with the cancel button last.
    EXPECT_GT(alert->buttons()[0]->frame().origin.y, alert->buttons()[2]->frame().origin.y);
    // Equal left edges show that the buttons form a column and not a row.
    EXPECT_EQ(alert->buttons()[1]->frame().origin.x, alert->buttons()[2]->frame().origin.x);
    EXPECT_NE(alert->layer().contents(), nullptr) << "the panel is drawn as the layer's contents";
    EXPECT_THAT(host->dumpViewTree(), ::testing::HasSubstr("label=Message"));

    // The first alert is still up at this point; this does not matter, since only frames within
    // the second one are compared.
    auto pair = std::make_shared<AlertView>("Title", std::nullopt, delegate, "No",
                                            std::vector<std::string>{"Yes"});
    pair->show();
    // Two buttons share one row, cancel at the left.
    EXPECT_EQ(pair->buttons()[0]->frame().origin.y, pair->buttons()[1]->frame().origin.y);
    EXPECT_LT(pair->buttons()[0]->frame().origin.x, pair->buttons()[1]->frame().origin.x);
}

// The alert centres itself in the room above the keyboard. With the keyboard's top at 264 the
// middle is 132; once the keyboard is gone it is 240 again. The test goes through both changes
// while the same alert stays up.
TEST_F(AlertTest, WhileTheKeyboardIsUpTheAlertIsCentredAboveItAndFollowsIt) {
    auto field = std::make_shared<platform::TextField>(platform::Rect{10, 60, 300, 31});
    host->window().addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    host->finishAnimations();
    const double keyboardTop = platform::Keyboard::shared().frame().minY();
    ASSERT_EQ(keyboardTop, 264);
    auto alert = std::make_shared<AlertView>(std::nullopt, "Wrong password", delegate, std::nullopt,
                                             std::vector<std::string>{"OK"});
    alert->show();
    EXPECT_NEAR(alert->frame().midY(), keyboardTop / 2, 1);
    // The centre alone would not be enough: an alert taller than 264 could be centred there and
    // still reach under the keyboard.
    EXPECT_LE(alert->frame().maxY(), keyboardTop);
    // The keyboard leaves: the alert moves to the middle of the screen.
    field->resignFirstResponder();
    host->finishAnimations();
    EXPECT_NEAR(alert->frame().midY(), 240, 1);
    ASSERT_TRUE(field->becomeFirstResponder());
    host->finishAnimations();
    EXPECT_NEAR(alert->frame().midY(), keyboardTop / 2, 1);
    field->resignFirstResponder();
    host->finishAnimations();
    // The keyboard is one shared object that outlives the test, so it is put back while the field
    // and the host still exist.
    platform::Keyboard::shared().reset();
}

// A recoloured alert replaces its panel after show, as the system's coloured alerts do.
class RecolouredAlert : public AlertView {
public:
    using AlertView::AlertView;
    // The base class has to show the alert first: the bitmap takes its size from the frame that is
    // valid after that, and setContents then replaces the panel already in the layer. The factor 2
    // is the one the test below uses to turn points into screenshot pixels.
    void show() override {
        AlertView::show();
        auto context = platform::GraphicsContext::makeBitmap(frame().size, 2);
        context->setFillColor(platform::Color::rgba255(120, 80, 40));
        context->fillRect({{0, 0}, frame().size});
        layer().setContents(context->makeImage());
    }
};

// Lets the host run until idle before the screenshot, so a later pass that painted the standard
// panel again would be caught. Points are doubled to find the pixel: a panel at x = 18 is sampled
// at column (18 + 3) * 2 = 42. The colour may be off by 2 of 255.
TEST_F(AlertTest, SubclassMayRepaintThePanel) {
    auto alert = std::make_shared<RecolouredAlert>(std::nullopt, "Hello", delegate, std::nullopt,
                                                   std::vector<std::string>{"OK"});
    alert->show();
    host->runUntilIdle();
    auto shot = host->screenshot();
    const platform::Rect f = alert->frame();
    // A corner of the panel, away from the buttons and the text.
    const platform::Color pixel =
        shot->pixelColor(int((f.origin.x + 3) * 2), int((f.origin.y + 3) * 2));
    EXPECT_NEAR(pixel.red * 255, 120, 2);
    EXPECT_NEAR(pixel.green * 255, 80, 2);
}

TEST_F(AlertTest, DelegateHearsOnceAfterTheAlertLeftAndNothingBelowIsTouchable) {
    int belowTaps = 0;
    auto below = std::make_shared<platform::Button>(platform::Rect{0, 200, 320, 100});
    below->addAction([&](platform::Control&) { ++belowTaps; }, platform::ControlEventTouchUpInside);
    host->window().addSubview(below);
    auto alert = std::make_shared<AlertView>(std::nullopt, "Delete?", delegate, "No",
                                             std::vector<std::string>{"Yes"});
    alert->show();
    host->tap({160, 60});
    EXPECT_EQ(belowTaps, 0) << "the dimmed screen takes the touches";
    EXPECT_NE(platform::PopupOverlay::topmost(host->window()), nullptr);

    // "No" is the cancel button and takes index 0, so "Yes" is at 1.
    auto yes = alert->buttons()[1];
    // The touch is sent by hand because host->tap would already let the queued delegate calls run,
    // and the empty log right after the release could not be seen.
    auto touches = host->touchesDown({yes->convertPointToView(yes->bounds().center(), nullptr)});
    host->window().touchesUp(touches);
    EXPECT_THAT(delegate->calls, IsEmpty()) << "the delegate hears later, through the main queue";
    host->tap(*yes); // a second tap reaches nothing
    host->runUntilIdle();
    // Exactly three entries: the second tap, made while the dismissal was under way, must not add
    // a second set.
    EXPECT_THAT(delegate->calls, ElementsAre("clicked 1", "willDismiss 1", "didDismiss 1"));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(platform::PopupOverlay::topmost(host->window()), nullptr);
}

// Follows the text of a secure field from the key panel and from hardware-like key events until
// after the dismissal. Typing "q" and deleting it leaves the field empty; "pässw" less its last
// character leaves "päss".
TEST_F(AlertTest, SecureFieldTakesTypedTextWithoutShowingIt) {
    auto alert = std::make_shared<AlertView>("Password", std::nullopt, delegate, "Cancel",
                                             std::vector<std::string>{"OK"});
    // The style is chosen before show, and the field is expected to exist and to have the focus as
    // soon as show returns.
    alert->setAlertViewStyle(platform::AlertViewStyle::SecureTextInput);
    alert->show();
    ASSERT_NE(alert->textField(), nullptr);
    EXPECT_TRUE(alert->textField()->isFirstResponder());
    // The key panel comes up in front of the dimmed screen, and the alert above it; a tap on
    // the panel's "q" (its first key) types into the field.
    host->finishAnimations();
    ASSERT_TRUE(platform::Keyboard::shared().isVisible());
    EXPECT_LE(alert->frame().maxY(), platform::Keyboard::shared().frame().minY());
    // With the keyboard's top at 264 this touches the point (16, 295), which lies on the first
    // key.
    host->tap({16, platform::Keyboard::shared().frame().minY() + 31});
    EXPECT_EQ(alert->textFieldText(), "q");
    EXPECT_TRUE(platform::sendNamedKey(host->window(), "Backspace"));
    EXPECT_TRUE(platform::sendText(host->window(), "pässw"));
    EXPECT_TRUE(platform::sendNamedKey(host->window(), "Backspace"));
    EXPECT_EQ(alert->textFieldText(), "päss");
    // The view tree dump is plain text that ends up in test output, so it must not carry the
    // password either.
    EXPECT_THAT(host->dumpViewTree(), ::testing::Not(::testing::HasSubstr("päss")));
    // The field lies between the texts and the buttons.
    EXPECT_LT(alert->textField()->frame().maxY(), alert->buttons()[0]->frame().origin.y);
    // The field leaves with the alert, and the keyboard with it.
    host->tap(*alert->buttons()[1]);
    // The queue goes first, since the dismissal that takes the focus from the field runs there;
    // only then is there a keyboard movement to finish.
    host->runUntilIdle();
    host->finishAnimations();
    EXPECT_FALSE(platform::Keyboard::shared().isVisible());
    EXPECT_EQ(alert->textFieldText(), "päss") << "the delegate still reads the text";
    platform::Keyboard::shared().reset();
}

TEST_F(AlertTest, DismissingByProgramSkipsTheClick) {
    auto alert = std::make_shared<AlertView>("Wait", std::nullopt, delegate, std::nullopt,
                                             std::vector<std::string>{"OK"});
    alert->show();
    alert->dismissWithClickedButtonIndex(0, false);
    // Repeating the call before the queue has run must not produce a second pair of callbacks.
    alert->dismissWithClickedButtonIndex(0, false);
    host->runUntilIdle();
    EXPECT_THAT(delegate->calls, ElementsAre("willDismiss 0", "didDismiss 0"));
}

// The root is shown before the alert, so the modal screen arrives in a window that already has the
// popup overlay on top. The overlay must be the last subview again afterwards, because later
// subviews lie in front and get touches first.
TEST_F(AlertTest, AlertStaysAboveAModalPresentedAfterIt) {
    auto alert = std::make_shared<AlertView>("Error", std::nullopt, delegate, std::nullopt,
                                             std::vector<std::string>{"OK"});
    auto root = screen("root");
    show(root);
    alert->show();
    root->presentModalViewController(screen("editor"), false);
    EXPECT_EQ(host->window().subviews().back(), platform::PopupOverlay::topmost(host->window()));
    // Being in front is not all: the button must also still be reachable by a touch.
    EXPECT_TRUE(host->tap(*alert->buttons()[0]));
}

// Built like AlertIndexCase, with a destructive title added; again -1 stands for a button the
// sheet lacks.
struct SheetIndexCase {
    const char* name;
    std::optional<std::string> cancel;
    std::optional<std::string> destructive;
    std::vector<std::string> others;
    std::vector<std::string> titlesByIndex;
    int cancelIndex;
    int destructiveIndex;
};

class SheetIndexTest : public AlertTest, public ::testing::WithParamInterface<SheetIndexCase> {};

// Unlike the alert test this taps one button per case, the last, which is "Cancel" in each of
// them. Its index is the button count less one, so three titles give "clicked 2".
TEST_P(SheetIndexTest, DestructiveFirstCancelLast) {
    const auto& c = GetParam();
    auto sheet =
        std::make_shared<ActionSheet>(std::nullopt, delegate, c.cancel, c.destructive, c.others);
    ASSERT_EQ(sheet->numberOfButtons(), int(c.titlesByIndex.size()));
    for (std::size_t i = 0; i < c.titlesByIndex.size(); ++i)
        EXPECT_EQ(sheet->buttonTitleAtIndex(int(i)), c.titlesByIndex[i]);
    EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex);
    EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructiveIndex);
    sheet->showInView(host->window());
    // The sheet slides in, so its buttons are at their final places only after this.
    host->finishAnimations();
    ASSERT_TRUE(host->tap(*buttonTitled(sheet->buttons(), c.titlesByIndex.back())));
    EXPECT_THAT(delegate->calls,
                ElementsAre("clicked " + std::to_string(c.titlesByIndex.size() - 1)));
}

// The destructive button takes index 0 if present, the others follow, and cancel closes the row:
// "Delete", "Share", "Cancel" are 0, 1, 2. This is the reverse of an alert, where cancel comes
// first.
INSTANTIATE_TEST_SUITE_P(
    Buttons, SheetIndexTest,
    ::testing::Values(
        SheetIndexCase{"DeleteAndCancel", "Cancel", "Delete", {}, {"Delete", "Cancel"}, 1, 0},
        SheetIndexCase{"SourcesThenCancel",
                       "Cancel",
                       std::nullopt,
                       {"Library", "Camera"},
                       {"Library", "Camera", "Cancel"},
                       2,
                       -1},
        SheetIndexCase{
            "AllKinds", "Cancel", "Delete", {"Share"}, {"Delete", "Share", "Cancel"}, 2, 0},
        SheetIndexCase{"OnlyCancel", "Cancel", std::nullopt, {}, {"Cancel"}, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlertTest, SheetSlidesUpFromTheBottomWhereverItIsShownFrom) {
    auto toolbar = std::make_shared<platform::Toolbar>(platform::Rect{0, 436, 320, 44});
    host->window().addSubview(toolbar);
    auto sheet = std::make_shared<ActionSheet>("Choose a source", delegate, "Cancel", std::nullopt,
                                               std::vector<std::string>{"Library"});
    sheet->setActionSheetStyle(platform::ActionSheetStyle::BlackTranslucent);
    sheet->setTag(1);
    sheet->showFromToolbar(*toolbar);
    // The presentation layer holds the position on screen at this moment of the slide. It is the
    // centre, so half the height is taken off to get the top edge: a sheet 200 high would have its
    // centre at 580 and its top at 480, just out of sight.
    EXPECT_EQ(sheet->layer().presentation().position.y - sheet->frame().size.height / 2, 480)
        << "it starts below the screen";
    host->finishAnimations();
    EXPECT_EQ(sheet->frame().maxY(), 480);
    EXPECT_EQ(sheet->frame().size.width, 320);
    // Passing the cancel index does not make this a tap; the log must stay empty.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), true);
    host->runUntilIdle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_THAT(delegate->calls, IsEmpty()) << "no click when dismissed by the program";
}

} // namespace
} // namespace ledrix::test
