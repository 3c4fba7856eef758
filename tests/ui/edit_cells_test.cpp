// The editing cells, the text fields and the text editor as a person meets them: titles and
// placeholders, the greyed and icon rows, switches and check boxes, the setting row's value, the
// payee entry completing from the stored payees, and the editor handing its text back.
#include "ui/amount_cells.h"
#include "ui/app_delegate.h"
#include "ui/check_button.h"
#include "ui/custom_switch.h"
#include "ui/edit_cells.h"
#include "ui/image_button.h"
#include "ui/text_edit_view_controller.h"
#include "ui/text_fields.h"
#include "ui/ui_configuration.h"

#include "form_screen.h"
#include "ui/ui_test_support.h"

#include "logic/reference/payee_logic.h"
#include "store/categories.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <any>

namespace ledrix {
namespace {

// Puts editing rows, bare text fields and the text editor on a hosted window, drives them with
// taps, typed text and key presses, and reads back texts, frames, focus and reported values. Rows
// go on screen through a form screen, while the tests keep their own pointers to inspect them.
// Typed text goes to the shared keyboard, so a field needs the focus first. The payee tests open a
// store before they build their row, because its completions come from the payees saved there. The
// editor tests push the editor on a navigation stack and collect what it hands back in a listener.
class EditCellsTest : public test::UiTest {
protected:
    void showCells(std::vector<std::shared_ptr<UIBaseTableViewCell>> cells) {
        screen = std::make_shared<test::FormScreen>(std::move(cells));
        show(screen);
    }
    // The text is not aimed at a field: it goes to whichever one has the focus. The idle run lets
    // queued work finish before the caller checks anything.
    void type(const std::string& text) {
        platform::Keyboard::shared().typeText(text);
        host->runUntilIdle();
    }
    // Needs an open store. The plain fixture leaves the pointer null, so this is for tests whose
    // set-up has opened a profile.
    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        EXPECT_TRUE(store->getLogicForType<Payee>()->addObject(payee));
        return payee;
    }

    std::shared_ptr<test::FormScreen> screen;
    std::shared_ptr<DatabaseProvider> store;
};

TEST_F(EditCellsTest, TextCellShowsItsNameAsTitleAndPlaceholder) {
    auto cell = std::make_shared<UITextEditTableViewCell>("name");
    cell->setTextString("Name");
    showCells({cell});
    // The colon belongs to the displayed title only; the stored string and the placeholder stay
    // without it.
    EXPECT_EQ(cell->textLabel()->text(), "Name:");
    EXPECT_EQ(cell->textString(), "Name");
    EXPECT_EQ(cell->textField()->placeholderText(), "Name");
    EXPECT_EQ(cell->textField()->placeholder(), ""); // the platform's own stays empty
    EXPECT_TRUE(cell->textField()->isPlaceholderVisible());
    test::writeScreenshotIfAsked(*host, "text_cell_placeholder");
    // The field follows the title.
    const platform::Rect field = cell->textField()->frame();
    // Only the relation is checked, not an exact place: the field must start more than 30 points
    // to the right of where the title starts.
    EXPECT_GT(field.origin.x, cell->textLabel()->frame().origin.x + 30);

    // Focus keeps the placeholder; the first typed character hides it; clearing brings it back.
    ASSERT_TRUE(host->tap(*cell->textField()));
    host->runUntilIdle();
    EXPECT_TRUE(cell->textField()->isPlaceholderVisible());
    type("A");
    EXPECT_FALSE(cell->textField()->isPlaceholderVisible());
    test::writeScreenshotIfAsked(*host, "text_cell_typing");
    // The handler is called directly, with no tap on a clear button. The text is empty as soon as
    // it returns, so the cell does the clearing itself and does not leave it to the platform.
    EXPECT_TRUE(cell->textFieldShouldClear(*cell->textField()));
    EXPECT_EQ(cell->textField()->text(), "");
    EXPECT_TRUE(cell->textField()->isPlaceholderVisible());
    platform::Keyboard::shared().pressKey(platform::Key::Return);
    EXPECT_FALSE(cell->textField()->isFirstResponder());

    auto untitled = std::make_shared<UITextEditTableViewCell>("plain");
    // The name given to the constructor is not shown as a title: until setTextString is called the
    // string is empty, not "plain".
    EXPECT_EQ(untitled->textString(), "");
}

TEST_F(EditCellsTest, BaseFieldPlaceholderRules) {
    auto field = std::make_shared<UIBaseTextField>(platform::Rect{10, 10, 200, 30});
    field->setPlaceholderColor(platform::Color::redColor());
    field->setPlaceholder("Note");
    EXPECT_TRUE(field->isPlaceholderVisible());
    // The label takes the given colour at 70 percent opacity, not the colour as it was passed.
    EXPECT_EQ(field->placeholderLabel()->textColor(),
              platform::Color::redColor().withAlphaComponent(0.7));
    field->setEditing(true);
    // This field hides its placeholder during an edit even while it is empty, unlike the text
    // cell's field, which keeps it until the first character.
    EXPECT_FALSE(field->isPlaceholderVisible());
    field->setEditing(false);
    EXPECT_TRUE(field->isPlaceholderVisible());
    field->setText("x");
    EXPECT_FALSE(field->isPlaceholderVisible());
    // Ending an edit does not bring the placeholder back by itself: the text decides, and "x"
    // keeps it hidden.
    field->setEditing(false);
    EXPECT_FALSE(field->isPlaceholderVisible());
    field->setText("");
    EXPECT_TRUE(field->isPlaceholderVisible());
    field->setFont(platform::Font::boldSystemFontOfSize(20));
    // A font set on the field must reach the placeholder label too, or the two texts would differ
    // in size.
    EXPECT_EQ(field->placeholderLabel()->font().pointSize(), 20);
}

TEST_F(EditCellsTest, SettingCellShowsTheCategoryPathOrEmptyTitle) {
    auto cell = std::make_shared<UISettingCell>("category");
    cell->setTextString("Category");
    auto food = std::make_shared<Categories>();
    food->setName("Food");
    auto lunch = std::make_shared<Categories>();
    lunch->setName("Lunch");
    lunch->setParentCategory(food);
    cell->setObject(lunch);
    // The parent's name comes first, then a colon and the category's own name. The payee further
    // down has no parent and shows its bare name.
    EXPECT_EQ(cell->itemLabel()->text(), "Food: Lunch");
    EXPECT_FALSE(cell->clearButton()->isHidden());
    // The clear button costs the label 20 points of width: 150 while an object is set, 170 once it
    // is gone.
    EXPECT_EQ(cell->itemLabel()->frame(), (platform::Rect{105, 10, 150, 20}));
    // Null is a valid object and means that nothing is chosen: the label falls back to the empty
    // title and there is nothing left to clear.
    cell->setObject(nullptr);
    EXPECT_EQ(cell->itemLabel()->text(), localizedString("EmptyTitle"));
    EXPECT_TRUE(cell->clearButton()->isHidden());
    EXPECT_EQ(cell->itemLabel()->frame(), (platform::Rect{105, 10, 170, 20}));
    auto payee = std::make_shared<Payee>();
    payee->setName("Amazon");
    cell->setObject(payee);
    EXPECT_EQ(cell->itemLabel()->text(), "Amazon");
}

TEST_F(EditCellsTest, ImageRowSwitchesBetweenTextAndGreyPlaceholder) {
    auto cell = std::make_shared<UIImageTableViewCell>("type");
    cell->setPlaceholder("No type");
    // An empty string is what selects the placeholder. One label serves both states, so each
    // change has to set the text, the colour and the weight again, or a real value would stay
    // grey.
    cell->setTextString("");
    EXPECT_EQ(cell->textLabel()->text(), "No type");
    EXPECT_EQ(cell->textLabel()->textColor(), platform::Color::lightGrayColor());
    EXPECT_FALSE(cell->textLabel()->font().isBold());
    cell->setTextString("Groceries");
    EXPECT_EQ(cell->textLabel()->text(), "Groceries");
    EXPECT_EQ(cell->textLabel()->textColor(), UIConfiguration::systemBraunColor());
    EXPECT_TRUE(cell->textLabel()->font().isBold());
    cell->setTextString("");
    EXPECT_EQ(cell->textLabel()->text(), "No type");

    // Without an image the title keeps the standard place even with the clear button shown.
    cell->setTextString("Groceries");
    cell->setClearButtonHidden(false);
    showCells({cell});
    const platform::Rect standard = cell->textLabel()->frame();
    EXPECT_LT(standard.origin.x, 20);
    cell->setImageValue(platform::Image::imageNamed("switch.png"));
    host->runUntilIdle();
    const double height = cell->contentView()->bounds().size.height;
    // The image takes a square as wide as the row is high, and an equal square stays free on the
    // right. In a row 44 high and 300 wide the title would start at 44 and be 300 - 88 = 212 wide.
    EXPECT_EQ(
        cell->textLabel()->frame(),
        (platform::Rect{height, 0, cell->contentView()->bounds().size.width - 2 * height, height}));
}

TEST_F(EditCellsTest, GreyRowIsReadOnly) {
    auto cell = std::make_shared<UIGrayCell>("bank");
    EXPECT_EQ(cell->textString(), "");
    cell->setTextString("Bank");
    showCells({cell});
    EXPECT_EQ(cell->textString(), "Bank");
    EXPECT_EQ(cell->textField()->text(), "Bank");
    // The tap's own result is ignored; what counts is that the field has no focus afterwards.
    host->tap(*cell);
    host->runUntilIdle();
    EXPECT_FALSE(cell->textField()->isFirstResponder());
    EXPECT_EQ(cell->grayView()->frame().size, cell->contentView()->bounds().size);
}

TEST_F(EditCellsTest, SwitchAndCheckBoxRowsPlaceTheirControls) {
    auto toggle = std::make_shared<UISwitchTableViewCell>("reminder");
    toggle->textLabel()->setText("Remind");
    auto right = std::make_shared<UICheckButtonTableViewCell>("cleared");
    right->textLabel()->setText("Cleared");
    auto left = std::make_shared<UICheckButtonTableViewCell>("left");
    left->textLabel()->setText("On the left");
    left->setCheckButtonOnLeft(true);
    showCells({toggle, right, left});

    const platform::Size content = toggle->contentView()->bounds().size;
    const platform::Rect knob = toggle->customSwitch()->frame();
    // The switch sits 5 points from the right edge and is centred vertically. With content 300
    // wide and a switch 80 wide, x would be 300 - 80 - 5 = 215.
    EXPECT_EQ(knob.origin.x, content.width - knob.size.width - 5);
    EXPECT_EQ(knob.origin.y, (content.height - knob.size.height) / 2);
    int changes = 0;
    toggle->addSwitchAction([&changes](platform::Control&) { ++changes; },
                            platform::ControlEventValueChanged);
    toggle->setOn(true);
    EXPECT_EQ(changes, 0); // code sets the picture only
    // The switch was turned on just above, so this tap turns it off: one change is counted and
    // on() is false.
    host->tap(*toggle->customSwitch());
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(toggle->on());

    EXPECT_EQ(right->customSwitch()->frame().size, (platform::Size{40, 40}));
    // 45 is the button's width of 40 plus a margin of 5; the result is rounded to a whole point.
    EXPECT_EQ(right->customSwitch()->frame().origin.x,
              std::round(right->contentView()->bounds().size.width - 45));
    EXPECT_EQ(left->customSwitch()->frame().origin.x, 2);
    // The button starts at 2 and is 40 wide, so the title begins exactly where it ends, at 42.
    EXPECT_EQ(left->textLabel()->frame().origin.x, 42);
    host->tap(*right->customSwitch());
    host->runUntilIdle();
    EXPECT_TRUE(right->on());
    test::writeScreenshotIfAsked(*host, "switch_and_check_rows");
}

TEST_F(EditCellsTest, IconAndTextRowFollowsItsEditableFlags) {
    auto cell = std::make_shared<UIImageAndTextEditTableViewCell>("category");
    cell->setPlaceholder("Name");
    cell->setTextString("Food");
    showCells({cell});
    const double height = cell->contentView()->bounds().size.height;
    EXPECT_EQ(cell->imageButton()->frame(), (platform::Rect{0, 0, height + 2, height + 2}));
    // The button is a square 2 points larger than the row's height, which leaves 13 points before
    // the field. In a row 44 high the button ends at 46 and the field starts at 59.
    EXPECT_EQ(cell->textField()->frame().origin.x, height + 15);
    EXPECT_EQ(cell->imageButton()->text(), localizedString("SelectMenuItem"));
    // This switches off both the icon and the text. The image flag set afterwards gives back only
    // the icon, so a row with a fixed name and a changeable icon needs the two calls in this
    // order.
    cell->setEditable(false);
    EXPECT_FALSE(cell->imageButton()->showText());
    EXPECT_FALSE(cell->textField()->isUserInteractionEnabled());
    cell->setImageEditable(true);
    EXPECT_TRUE(cell->imageButton()->showText());
    EXPECT_FALSE(cell->textField()->isUserInteractionEnabled());
}

TEST_F(EditCellsTest, FormOfEveryRowKindDrawsItsValues) {
    auto icon = std::make_shared<UIImageAndTextEditTableViewCell>("name");
    icon->setPlaceholder("Name");
    icon->setTextString("Groceries");
    icon->setImageValue(platform::Image::imageNamed("iconBackground.png"));
    auto type = std::make_shared<UIImageTableViewCell>("type");
    type->setPlaceholder("No type");
    type->setTextString("");
    type->setClearButtonHidden(false);
    auto setting = std::make_shared<UISettingCell>("category");
    setting->setTextString("Category");
    setting->setObject(nullptr);
    auto gray = std::make_shared<UIGrayCell>("bank");
    gray->setTextString("Bank");
    auto amount = std::make_shared<UICalculatorEditTableViewCell>("amount");
    amount->setTextString("Amount");
    amount->setDecimalPlaces(2);
    amount->setValue(1234.5);
    showCells({icon, type, setting, gray, amount});
    test::writeScreenshotIfAsked(*host, "form_rows");
    // Two decimal places are an upper limit, not a fixed width: 1234.5 gets its thousands
    // separator but no padding zero.
    EXPECT_EQ(amount->textField()->text(), "1,234.5");
    EXPECT_EQ(setting->itemLabel()->text(), localizedString("EmptyTitle"));
    EXPECT_EQ(type->textLabel()->text(), "No type");
}

// --- Payee entry ---------------------------------------------------------------------------------

class PayeeEntryTest : public EditCellsTest {
protected:
    // The base set-up comes first, since the row goes on the screen it prepares. The store is
    // opened before the row is built, and if that fails the ASSERT ends the set-up and GoogleTest
    // skips the test body.
    void SetUp() override {
        EditCellsTest::SetUp();
        store = openProfile();
        ASSERT_TRUE(store);
        cell = std::make_shared<PayeeTableViewCell>(platform::TableViewCellStyle::Default, "payee");
        showCells({cell});
    }
    void beginTyping() {
        // The row's search field wraps a plain text field, and it is the inner one that takes the
        // tap and the focus.
        ASSERT_TRUE(host->tap(*cell->textField()->textField()));
        host->runUntilIdle();
    }
    std::shared_ptr<PayeeTableViewCell> cell;
};

TEST_F(PayeeEntryTest, TypedLettersAreCompletedFromTheStoredPayees) {
    addPayee("Amazon");
    addPayee("Apple Store");
    EXPECT_EQ(cell->textField()->textField()->placeholderText(), localizedString("PayeeTitle"));
    beginTyping();
    type("Am");
    // The row already holds the found payee, yet its name stays as typed until the completion is
    // accepted. The suggestion is only the missing rest: "Amazon" without "Am" is "azon".
    EXPECT_EQ(cell->payeeName(), "Am");
    EXPECT_EQ(cell->textField()->suggestion(), "azon");
    ASSERT_TRUE(cell->payee());
    EXPECT_EQ(cell->payee()->name(), "Amazon");
    // The label with the rest is placed after a delay, so the clock has to move on before its
    // frame is checked.
    host->advance(UISearchTextField::kLayoutDelay);
    // The grey rest follows the typed text.
    const auto& label = cell->textField()->label();
    EXPECT_GT(label->frame().origin.x, 10);
    EXPECT_FALSE(cell->clearButton()->isHidden());
    const platform::Rect clear = cell->clearButton()->frame();
    EXPECT_LE(clear.origin.x + clear.size.width, cell->contentView()->bounds().size.width);
    test::writeScreenshotIfAsked(*host, "payee_completion");

    std::string posted;
    // The observer writes to a local string by reference, so it has to be removed before that
    // string goes out of scope.
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        PayeeTableViewCellTextChangedNotification, nullptr, nullptr,
        [&posted](const platform::Notification& notification) {
            posted = std::any_cast<std::string>(notification.userInfo);
        });
    // Return accepts the completion: the full name replaces the typed letters, the notification
    // carries that full name and the suggestion is emptied.
    platform::Keyboard::shared().pressKey(platform::Key::Return);
    host->runUntilIdle();
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(cell->payeeName(), "Amazon");
    EXPECT_EQ(posted, "Amazon");
    EXPECT_EQ(cell->textField()->suggestion(), "");
}

TEST_F(PayeeEntryTest, CompletionCountsCharactersAndMatchesLetterCase) {
    addPayee("Äpfel & Co");
    addPayee("Amazon");
    beginTyping();
    type("Äp");
    // "Äp" is two characters but three bytes in UTF-8. Cutting three characters off the name would
    // lose the "f" and leave "el & Co".
    EXPECT_EQ(cell->textField()->suggestion(), "fel & Co");
    // "am" finds Amazon (ASCII letters in any case), but the word does not contain "am": no
    // suggestion, and ending the edit keeps what was typed.
    cell->textField()->setText("");
    type("am");
    EXPECT_TRUE(cell->payee());
    EXPECT_EQ(cell->textField()->suggestion(), "");
    cell->resignFirstResponder();
    EXPECT_EQ(cell->payeeName(), "am");
}

TEST_F(PayeeEntryTest, PercentAndUnderscoreMatchOnlyThemselves) {
    addPayee("500 Shop");
    beginTyping();
    type("50%");
    // If the percent sign worked as a wildcard, as it does in SQL LIKE, "50%" would find "500
    // Shop".
    EXPECT_FALSE(cell->payee());
    EXPECT_EQ(cell->textField()->suggestion(), "");
    host->runUntilIdle();
    EXPECT_TRUE(cell->clearButton()->isHidden());
    addPayee("50% Off");
    // Emptied first, so that the next three characters are the whole search text and not an
    // addition to the earlier "50%".
    cell->textField()->setText("");
    type("50%");
    // The rest keeps its leading space, so the typed text and the suggestion together give the
    // stored name.
    EXPECT_EQ(cell->textField()->suggestion(), " Off");
}

TEST_F(PayeeEntryTest, SetPayeeNameTakesOnlyAnExactMatch) {
    auto amazon = addPayee("Amazon");
    // A beginning is enough when typing, but a name set from code has to be complete: "Amaz" finds
    // nothing although "Amazon" is stored.
    cell->setPayeeName("Amaz");
    EXPECT_FALSE(cell->payee());
    host->runUntilIdle();
    EXPECT_TRUE(cell->clearButton()->isHidden());
    cell->setPayeeName("Amazon");
    ASSERT_TRUE(cell->payee());
    // Compared by primary key, because the row may hold a different object for the same stored
    // payee.
    EXPECT_EQ(cell->payee()->primaryKey(), amazon->primaryKey());
    // Null removes the payee and also empties the name and hides the clear button, with no idle
    // run needed in between.
    cell->setPayee(nullptr);
    EXPECT_EQ(cell->payeeName(), "");
    EXPECT_TRUE(cell->clearButton()->isHidden());
}

// A delegate that answers only the search: the field edits, clears and returns as a plain one.
class SearchOnlyDelegate : public UISearchTextFieldDelegate {
public:
    std::optional<std::string> searchTextFieldSearchWithText(UISearchTextField&,
                                                             const std::string& text) override {
        asked.push_back(text);
        // The answer is the same for any text, so it is up to the field to decide whether it
        // completes what was typed.
        return std::string("Hello");
    }
    std::vector<std::string> asked;
};

TEST_F(EditCellsTest, SearchFieldWithOnlyTheSearchBehavesAsAPlainField) {
    auto field = std::make_shared<UISearchTextField>(platform::Rect{10, 100, 300, 38});
    auto delegate = std::make_shared<SearchOnlyDelegate>();
    field->setDelegate(delegate);
    host->window().addSubview(field);
    host->runUntilIdle();
    ASSERT_TRUE(host->tap(*field->textField()));
    type("He");
    EXPECT_EQ(field->suggestion(), "llo");
    // The field asks once per typed character and passes the whole text so far, not just the new
    // letter.
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"H", "He"}));
    type("x");
    EXPECT_EQ(field->suggestion(), ""); // "Hello" does not contain "Hex"
    // Here the handler only gives permission: the text is still "Hex" at the end. The text cell's
    // handler, by contrast, empties its field itself.
    EXPECT_TRUE(field->textFieldShouldClear(*field->textField()));
    platform::Keyboard::shared().pressKey(platform::Key::Return);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "Hex");
}

// --- Text editor ---------------------------------------------------------------------------------

class TextEditorOpener : public UIBaseViewControllerDelegate {
public:
    void baseViewControllerItemSelected(UIBaseViewController&, const std::any& item) override {
        // The item has to hold a std::string exactly; any other type, even a C string, makes the
        // cast throw.
        results.push_back(std::any_cast<std::string>(item));
    }
    std::vector<std::string> results;
};

class TextEditorTest : public EditCellsTest {
protected:
    std::shared_ptr<UITextEditViewController> push(const std::string& text, bool editable) {
        auto first =
            std::make_shared<test::FormScreen>(std::vector<std::shared_ptr<UIBaseTableViewCell>>{});
        // The empty form is only there as the screen below: when the editor closes, the stack is
        // back to one controller.
        navigation = std::make_shared<platform::NavigationController>(first);
        show(navigation);
        auto editor = std::make_shared<UITextEditViewController>(text, editable);
        editor->setDelegate(opener);
        navigation->pushViewController(editor, false);
        host->finishAnimations();
        host->runUntilIdle();
        return editor;
    }
    std::shared_ptr<TextEditorOpener> opener = std::make_shared<TextEditorOpener>();
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(TextEditorTest, SaveReturnsTheEditedTextThroughTheResultCallback) {
    auto editor = push("Weekly shop", true);
    EXPECT_EQ(editor->titleText(), localizedString("DescriptionCellTitle"));
    EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
    // The editor takes the focus by itself when it opens, so this test can type without tapping
    // first.
    EXPECT_TRUE(editor->textView()->isFirstResponder());
    EXPECT_FALSE(editor->clearButton()->isHidden());
    // While editing, 289 points of the view's height are kept free of text; the read-only form
    // gives up only 73.
    EXPECT_EQ(editor->textView()->frame(),
              (platform::Rect{0, 0, 285, editor->view()->bounds().size.height - 289}));
    // The text starts with a space because typing continues at the end of the existing "Weekly
    // shop".
    type(" at the market");
    test::writeScreenshotIfAsked(*host, "text_editor");
    ASSERT_TRUE(host->tapText(localizedString("SaveButtonTitle")));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(opener->results, (std::vector<std::string>{"Weekly shop at the market"}));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(TextEditorTest, ClearThenSaveReportsTheEmptyText) {
    auto editor = push("Note", true);
    ASSERT_TRUE(host->tap(*editor->clearButton()));
    EXPECT_EQ(editor->textView()->text(), "");
    // One letter typed and deleted again empties the text through the keyboard as well, and the
    // clear button must be hidden after that too.
    type("a");
    platform::Keyboard::shared().pressKey(platform::Key::Backspace);
    host->runUntilIdle();
    EXPECT_TRUE(editor->clearButton()->isHidden());
    editor->saveButtonClick();
    // One result holding an empty string, which a caller can tell apart from Cancel, where no
    // result arrives at all.
    EXPECT_EQ(opener->results, (std::vector<std::string>{""}));
}

TEST_F(TextEditorTest, CancelReportsNothing) {
    auto editor = push("Note", true);
    ASSERT_TRUE(host->tapText(localizedString("CancelButtonTitle")));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_TRUE(opener->results.empty());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(TextEditorTest, ReadOnlyShowsTheTextInATallRow) {
    auto editor = push("Read me", false);
    // With nothing to edit, there is neither a cancel button nor a save button.
    EXPECT_FALSE(host->findViewWithText(localizedString("CancelButtonTitle")));
    EXPECT_FALSE(editor->rightButton());
    EXPECT_TRUE(editor->clearButton()->isHidden());
    EXPECT_EQ(editor->textView()->frame(),
              (platform::Rect{7, 44, 306, editor->view()->bounds().size.height - 73}));
    EXPECT_EQ(editor->cell()->frame().size.height, 390);
    EXPECT_FALSE(editor->textView()->isEditable());
}

TEST_F(EditCellsTest, TextViewPlaceholderShowsWhileEmpty) {
    auto view = std::make_shared<TextView>(platform::Rect{10, 60, 300, 120});
    host->window().addSubview(view);
    host->runUntilIdle();
    EXPECT_EQ(view->placeholderLabel()->alpha(), 0); // no placeholder: never shown
    view->setPlaceholder("Notes");
    // The empty text is set after the placeholder, and the label is fully visible right away.
    // Visibility is switched through alpha, so that is the value to check.
    view->setText("");
    EXPECT_EQ(view->placeholderLabel()->alpha(), 1);
    view->setText("x");
    EXPECT_EQ(view->placeholderLabel()->alpha(), 0);
    host->runUntilIdle();
    // The label is inset by 8 points on each side: 300 - 16 = 284 wide and 120 - 16 = 104 high.
    EXPECT_EQ(view->placeholderLabel()->frame(), (platform::Rect{8, 8, 284, 104}));
}

// --- Number row without calculator
// -----------------------------------------------------------------

TEST_F(EditCellsTest, NumberRowEditsItsTextFromTheNumericKeys) {
    auto cell = std::make_shared<UINumberEditTableViewCell>("rate");
    cell->setTextString("Rate");
    cell->setAllowNegative(true);
    showCells({cell});
    ASSERT_TRUE(host->tap(*cell->textField()));
    host->finishAnimations();
    auto keyboard = app->customKeyboard();
    // The row brings up the application's own keyboard as its input view, and the test taps that
    // same object's keys.
    EXPECT_EQ(cell->textField()->inputView(), keyboard);
    EXPECT_EQ(keyboard->keyboardLayout(), UICustomKeyboard::kNumericLayout);
    // The keys build "12.50" one by one. The 7 would be a third decimal and is dropped, the second
    // separator is ignored, and the sign key puts the minus in front although it is pressed last.
    for (int tag : std::initializer_list<int>{1, 2, UICustomKeyboard::kKeySeparator, 5, 0, 7,
                                              UICustomKeyboard::kKeySeparator,
                                              UICustomKeyboard::kKeyChangeSign})
        host->tap(*keyboard->buttonSimple(tag));
    EXPECT_EQ(cell->textField()->text(), "-12.50");
    test::writeScreenshotIfAsked(*host, "number_row_keyboard");
    EXPECT_DOUBLE_EQ(cell->value(), -12.5);
    // Delete removes only the final zero, giving "-12.5"; the sign key then takes the minus away
    // again.
    host->tap(*keyboard->buttonSimple(UICustomKeyboard::kKeyDelete));
    host->tap(*keyboard->buttonSimple(UICustomKeyboard::kKeyChangeSign));
    EXPECT_EQ(cell->textField()->text(), "12.5");
    host->tap(*keyboard->buttonSimple(UICustomKeyboard::kKeyDone));
    EXPECT_FALSE(cell->textField()->isFirstResponder());
    cell->setValue(3.14159);
    // No number of decimals was set on this row, so a value set from code is cut to two by
    // default.
    EXPECT_EQ(cell->textField()->text(), "3.14");
}

} // namespace
} // namespace ledrix
