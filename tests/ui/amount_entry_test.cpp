// Amounts as a person enters them: the drawn number keyboard, the amount cell with its
// calculator (tapping keys and reading the field), the typed-text mode with a physical keyboard
// attached, and the parser of typed amounts in en_US and de_DE.
#include "ui/amount_cells.h"
#include "ui/app_delegate.h"
#include "ui/custom_keyboard.h"

#include "form_screen.h"
#include "ui/ui_test_support.h"

#include "platform/graphics/image.h"
#include "platform/host/script_runner.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/window.h"

#include "support/device_settings.h"
#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ledrix {
namespace {

class RecordingKeyboardDelegate : public UICustomKeyboardDelegate {
public:
    void customKeyboardItemClick(UICustomKeyboard&, int tag) override { tags.push_back(tag); }
    std::vector<int> tags;
};

// Counts only the key views among the subviews, since the keyboard also holds others, such as its
// background. Each successful cast adds 1.
int subviewKeyCount(const UICustomKeyboard& keyboard) {
    int keys = 0;
    for (const auto& view : keyboard.subviews())
        keys += dynamic_cast<UICustomKeyboardKey*>(view.get()) != nullptr;
    return keys;
}

class AmountEntryTest : public test::UiTest {
protected:
    // An amount row on a form screen, set to 0 as the forms do.
    void showAmountCell(int places = 2, bool allowNegative = true) {
        cell = std::make_shared<UICalculatorEditTableViewCell>("amount");
        cell->setTextString("Amount");
        cell->setDecimalPlaces(places);
        cell->setAllowNegative(allowNegative);
        // The value comes after the decimal places because setValue rounds to the places in force
        // at that moment.
        cell->setValue(0);
        screen = std::make_shared<test::FormScreen>(
            std::vector<std::shared_ptr<UIBaseTableViewCell>>{cell});
        show(screen);
    }
    // Taps the field, as a finger would, and lets the keyboard slide in.
    void beginEditing() {
        // A failed ASSERT here ends only this helper, not the test that called it, so the later
        // checks of that test may fail as well.
        ASSERT_TRUE(host->tap(*cell->textField()));
        host->finishAnimations();
        host->runUntilIdle();
    }
    // Taps the drawn keys named by their labels, one a character ("x" for ×, "s" for the sign,
    // "<" for delete, "d" for done).
    void tapKeys(const std::string& keys) {
        // The shared keyboard is looked up on each call, because tests replace it with
        // createCustomKeyboard() when they change the locale.
        auto keyboard = app->customKeyboard();
        for (char key : keys) {
            int tag = -1;
            if (key >= '0' && key <= '9')
                tag = key - '0';
            else if (key == '.')
                tag = UICustomKeyboard::kKeySeparator;
            else if (key == '+')
                tag = UICustomKeyboard::kKeyPlus;
            else if (key == '-')
                tag = UICustomKeyboard::kKeyMinus;
            else if (key == 'x')
                tag = UICustomKeyboard::kKeyMultiply;
            else if (key == '/')
                tag = UICustomKeyboard::kKeyDivide;
            else if (key == '=')
                tag = UICustomKeyboard::kKeyEqual;
            else if (key == 's')
                tag = UICustomKeyboard::kKeyChangeSign;
            else if (key == '<')
                tag = UICustomKeyboard::kKeyDelete;
            else if (key == 'd')
                tag = UICustomKeyboard::kKeyDone;
            else if (key == ' ')
                continue;
            // Keys are looked up in the calculator layout, the one the amount cell shows. A key of
            // the simple layout would not be on screen to be tapped.
            auto button = keyboard->buttonCalculator(tag);
            ASSERT_TRUE(button) << key;
            ASSERT_TRUE(host->tap(*button)) << "key '" << key << "' cannot be tapped";
            // Lets the press take effect before the next key, so a sequence such as "2+3=" arrives
            // in order.
            host->runUntilIdle();
        }
    }
    std::string shown() const { return cell->textField()->text(); }

    std::shared_ptr<UICalculatorEditTableViewCell> cell;
    std::shared_ptr<test::FormScreen> screen;
};

// --- The keyboard --------------------------------------------------------------------------------

TEST_F(AmountEntryTest, KeyboardSwitchesBetweenItsTwoLayouts) {
    UICustomKeyboard keyboard(platform::Point{0, 264});
    EXPECT_EQ(keyboard.frame(), (platform::Rect{0, 264, 320, 216}));
    EXPECT_EQ(keyboard.keyboardLayout(), UICustomKeyboard::kNumericLayout);
    EXPECT_EQ(subviewKeyCount(keyboard), 14);
    keyboard.setKeyboardLayout(1);
    EXPECT_EQ(subviewKeyCount(keyboard), 19);
    keyboard.setKeyboardLayout(7); // any other value is the calculator layout too
    EXPECT_EQ(subviewKeyCount(keyboard), 19);
    keyboard.setKeyboardLayout(0);
    EXPECT_EQ(subviewKeyCount(keyboard), 14);
    // The frames leave a gap of one point between keys: 160 + 159 = 319 of the 320 points across,
    // and a row that ends at 109 + 53 = 162 is followed by one at 163. The last row ends at 163 +
    // 53 = 216, the keyboard's height.
    EXPECT_EQ(keyboard.buttonSimple(11)->frame(), (platform::Rect{160, 163, 159, 53}));
    EXPECT_EQ(keyboard.buttonCalculator(18)->frame(), (platform::Rect{256, 109, 63, 53}));
    // The simple layout has no operator keys, and asking for one gives null rather than the
    // calculator's key.
    EXPECT_FALSE(keyboard.buttonSimple(UICustomKeyboard::kKeyPlus));
}

TEST_F(AmountEntryTest, KeyboardTellsItsDelegateTheTagOfEnabledKeysOnly) {
    auto keyboard = std::make_shared<UICustomKeyboard>(platform::Point{0, 264});
    host->window().addSubview(keyboard);
    host->runUntilIdle();
    // No delegate: nothing happens.
    EXPECT_TRUE(host->tap(*keyboard->buttonSimple(5)));
    auto delegate = std::make_shared<RecordingKeyboardDelegate>();
    keyboard->setDelegate(delegate);
    host->tap(*keyboard->buttonSimple(5));
    host->tap(*keyboard->buttonSimple(UICustomKeyboard::kKeySeparator));
    // Both settings act on the two layouts at once, including the one not on screen, so a later
    // switch of layout needs no update of its own.
    keyboard->setDecimalPlaces(0);
    keyboard->setAllowNegative(false);
    EXPECT_FALSE(keyboard->buttonSimple(UICustomKeyboard::kKeySeparator)->isEnabled());
    EXPECT_FALSE(keyboard->buttonCalculator(UICustomKeyboard::kKeySeparator)->isEnabled());
    EXPECT_FALSE(keyboard->buttonCalculator(UICustomKeyboard::kKeyChangeSign)->isEnabled());
    host->tap(*keyboard->buttonSimple(UICustomKeyboard::kKeySeparator));
    host->tap(*keyboard->buttonSimple(UICustomKeyboard::kKeyChangeSign));
    keyboard->setDecimalPlaces(3);
    EXPECT_TRUE(keyboard->buttonCalculator(UICustomKeyboard::kKeySeparator)->isEnabled());
    // The divide key exists only in the calculator layout and can be tapped only after its keys
    // have become subviews.
    keyboard->setKeyboardLayout(1);
    host->runUntilIdle();
    host->tap(*keyboard->buttonCalculator(UICustomKeyboard::kKeyDivide));
    // Three tags remain: digit 5, the separator as 10 and divide as 17. The tap before the
    // delegate was set and the taps on disabled keys leave no trace.
    EXPECT_EQ(delegate->tags, (std::vector<int>{5, 10, 17}));
}

TEST_F(AmountEntryTest, SeparatorKeysFollowTheLocale) {
    auto dot = platform::Image::imageNamed("dotNormal.png");
    auto comma = platform::Image::imageNamed("commaNormal.png");
    ASSERT_TRUE(dot && comma);
    {
        // The block ends this keyboard before the locale changes. Each keyboard takes its
        // separator picture from the locale in force when it is built, so the German one has to be
        // a new object.
        UICustomKeyboard keyboard;
        EXPECT_EQ(keyboard.buttonSimple(10)->backgroundImageForState(platform::ControlStateNormal),
                  dot);
    }
    ScopedLocale german("de_DE");
    UICustomKeyboard keyboard;
    EXPECT_EQ(keyboard.buttonSimple(10)->backgroundImageForState(platform::ControlStateNormal),
              comma);
    EXPECT_EQ(
        keyboard.buttonCalculator(10)->backgroundImageForState(platform::ControlStateHighlighted),
        platform::Image::imageNamed("calcCommaHighlighted.png"));
}

TEST_F(AmountEntryTest, EveryKeyPictureComesFromTheTemplateAtTheKeysSize) {
    UICustomKeyboard keyboard;
    for (const auto& key : keyboard.simpleKeys()) {
        auto picture = key->backgroundImageForState(platform::ControlStateNormal);
        ASSERT_TRUE(picture) << key->label();
        // A picture of another size would be stretched or squeezed to fill the key, so the sizes
        // must match exactly in both layouts.
        EXPECT_EQ(picture->size(), key->frame().size) << key->label();
        EXPECT_TRUE(key->backgroundImageForState(platform::ControlStateHighlighted));
    }
    for (const auto& key : keyboard.calculatorKeys()) {
        auto picture = key->backgroundImageForState(platform::ControlStateNormal);
        ASSERT_TRUE(picture) << key->label();
        EXPECT_EQ(picture->size(), key->frame().size) << key->label();
    }
    EXPECT_TRUE(keyboard.backgroundView()->image());
}

// --- The amount cell with the keyboard -----------------------------------------------------------

TEST_F(AmountEntryTest, EditingShowsTheSharedKeyboardInItsCalculatorLayout) {
    showAmountCell();
    beginEditing();
    auto keyboard = app->customKeyboard();
    EXPECT_EQ(cell->textField()->inputView(), keyboard);
    EXPECT_EQ(platform::Keyboard::shared().shownView(), keyboard);
    EXPECT_EQ(keyboard->frame(), (platform::Rect{0, 264, 320, 216}));
    EXPECT_EQ(subviewKeyCount(*keyboard), 19);
    tapKeys("12.5");
    EXPECT_EQ(shown(), "12.5");
    test::writeScreenshotIfAsked(*host, "amount_cell_keyboard");
    // The done key ends the editing, and the keyboard leaves the window only once its slide-out
    // has finished, hence the wait before superview() is checked.
    tapKeys("d");
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_FALSE(cell->textField()->isFirstResponder());
    EXPECT_FALSE(keyboard->superview());
    EXPECT_EQ(shown(), "12.5");
    EXPECT_DOUBLE_EQ(cell->value(), 12.5);
    // The keyboard was on screen: the cell stays in keyboard mode.
    EXPECT_FALSE(cell->isTypedTextMode());
}

// One run of drawn keys, in the notation of tapKeys, with the text expected in each locale and the
// number the calculator holds afterwards.
struct CellSequence {
    const char* keys;
    const char* english;
    const char* german;
    double value;
};

class AmountCellSequence : public AmountEntryTest,
                           public testing::WithParamInterface<CellSequence> {};

TEST_P(AmountCellSequence, ShowsTheOperandInTheLocale) {
    const CellSequence& row = GetParam();
    for (const char* locale : {"en_US", "de_DE"}) {
        // The order matters: the locale first, then a new keyboard whose separator key follows it,
        // then a cell that formats with it.
        ScopedLocale scoped(locale);
        app->createCustomKeyboard();
        showAmountCell();
        beginEditing();
        tapKeys(row.keys);
        EXPECT_EQ(shown(), std::string(locale) == "en_US" ? row.english : row.german)
            << row.keys << " in " << locale;
        // The calculator is read directly, without the done key, so the value is the one reached
        // while editing is still going on.
        EXPECT_DOUBLE_EQ(cell->calculator().value(), row.value) << row.keys;
        // The loop reuses the window and the shared keyboard state, so the old form and its first
        // responder have to go before the next locale starts.
        screen->view()->removeFromSuperview();
        platform::Keyboard::shared().reset();
    }
}

// Operations run strictly from left to right: 2+3x4= is 5 x 4 = 20, not 14. A second operator
// replaces the first, so 2+x3= is 6. The sign key acts on digits already entered: 5s3 gives -53,
// while in 7+s2= it comes before any digit and changes nothing, giving 9. Division by zero gives
// 0, and a third decimal is ignored.
INSTANTIATE_TEST_SUITE_P(
    WorkedSequences, AmountCellSequence,
    testing::Values(CellSequence{"12", "12", "12", 12}, CellSequence{"12.", "12.", "12,", 12},
                    CellSequence{"12.0", "12.0", "12,0", 12},
                    CellSequence{"12.5", "12.5", "12,5", 12.5},
                    CellSequence{"1.234", "1.23", "1,23", 1.23}, CellSequence{"2+3=", "5", "5", 5},
                    CellSequence{"2+3x4=", "20", "20", 20}, CellSequence{"2+x3=", "6", "6", 6},
                    CellSequence{"8/0=", "0", "0", 0}, CellSequence{"5s3", "-53", "-53", -53},
                    CellSequence{"7+s2=", "9", "9", 9}, CellSequence{"12.5<<", "12", "12", 12},
                    CellSequence{"1234567.5", "1,234,567.5", "1.234.567,5", 1234567.5}));

TEST_F(AmountEntryTest, AmountsStopAtOneTrillionInEitherLocale) {
    for (const char* locale : {"en_US", "de_DE"}) {
        ScopedLocale scoped(locale);
        app->createCustomKeyboard();
        showAmountCell();
        beginEditing();
        // Thirteen digits make exactly 1,000,000,000,000, which is still allowed. One more zero
        // would make ten trillion, so that key is ignored and the amount stays as it was.
        tapKeys("1000000000000");
        const std::string trillion =
            std::string(locale) == "en_US" ? "1,000,000,000,000" : "1.000.000.000.000";
        EXPECT_EQ(shown(), trillion);
        tapKeys("0");
        EXPECT_EQ(shown(), trillion);
        EXPECT_EQ(cell->value(), 1e12);
        screen->view()->removeFromSuperview();
        platform::Keyboard::shared().reset();
    }
}

TEST_F(AmountEntryTest, AResultBeyondTheLimitLeavesTheRightOperand) {
    showAmountCell();
    beginEditing();
    // The product would be 8,999,999,999,991, above the limit of one trillion. The result is
    // dropped, the right operand 9 stays and the pending operation is cleared.
    tapKeys("999999999999x9");
    EXPECT_EQ(shown(), "9");
    tapKeys("=");
    EXPECT_EQ(shown(), "9");
    EXPECT_EQ(cell->value(), 9);
    EXPECT_EQ(cell->calculator().operation(), Calculator::kNone);
}

TEST_F(AmountEntryTest, DoneCompletesAPendingOperation) {
    showAmountCell();
    beginEditing();
    // The done key works out 2 + 3 before it ends the editing, so the cell stores 5 and not the
    // last operand 3.
    tapKeys("2+3d");
    EXPECT_EQ(cell->value(), 5);
    EXPECT_EQ(shown(), "5");
    EXPECT_FALSE(cell->textField()->isFirstResponder());
}

TEST_F(AmountEntryTest, ZeroAndNegativeAmountsEmptyTheFieldWhenEditingBegins) {
    showAmountCell();
    EXPECT_EQ(shown(), "0");
    beginEditing();
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(cell->value(), 0);
    // Ends the first editing, so that the new value is set on an idle field and editing really
    // begins again below.
    tapKeys("d");

    cell->setValue(-50);
    EXPECT_EQ(shown(), "-50");
    beginEditing();
    EXPECT_EQ(shown(), "");
    tapKeys("1");
    // Only the text was emptied when editing began. The calculator still holds -50, and the digit
    // 1 is appended to it, which gives -501.
    EXPECT_EQ(shown(), "-501");
}

TEST_F(AmountEntryTest, SmallAmountsStayShownInADecimalCommaLocale) {
    ScopedLocale german("de_DE");
    app->createCustomKeyboard();
    showAmountCell();
    cell->setValue(0.5);
    EXPECT_EQ(shown(), "0,5");
    beginEditing();
    // The amount itself is tested, not the text read with a "." (which would blank every
    // amount below 1 here and let the next key extend a value no longer shown).
    EXPECT_EQ(shown(), "0,5");
    tapKeys("5");
    EXPECT_EQ(shown(), "0,55");
    test::writeScreenshotIfAsked(*host, "amount_cell_german");
}

TEST_F(AmountEntryTest, ClearButtonSetsTheAmountToZero) {
    showAmountCell();
    cell->setValue(42);
    beginEditing();
    // Asks the delegate method directly, as the field does for its clear button. It has to agree
    // to the clearing and also set the stored amount to 0.
    EXPECT_TRUE(cell->textFieldShouldClear(*cell->textField()));
    EXPECT_EQ(cell->value(), 0);
}

TEST_F(AmountEntryTest, SetValueRoundsToTheCellsPlaces) {
    showAmountCell();
    // 0.125 lies exactly half-way between two cents and goes to the even digit, 0.12, where plain
    // rounding up would give 0.13.
    cell->setValue(0.125);
    EXPECT_EQ(shown(), "0.12");
    EXPECT_DOUBLE_EQ(cell->value(), 0.12);
    // The new number of places is set first and applies to the next value: 1234.56789 becomes
    // 1,234.5679.
    cell->setDecimalPlaces(4);
    cell->setValue(1234.56789);
    EXPECT_EQ(shown(), "1,234.5679");
}

TEST_F(AmountEntryTest, AHundredPlacesShowEveryDigitTheDecimalHolds) {
    // A hundred places is more than the decimal type can fill, so here the number of digits is
    // limited by the type and not by the cell.
    showAmountCell(100);
    beginEditing();
    EXPECT_TRUE(
        app->customKeyboard()->buttonCalculator(UICustomKeyboard::kKeySeparator)->isEnabled());
    tapKeys("1/3=");
    // 38 significant digits.
    EXPECT_EQ(shown(), "0." + std::string(38, '3'));
    tapKeys("d");
    // The double nearest to 0.1 is not exactly 0.1. Even with a hundred places the field must show
    // the short form and not the digits of the binary fraction.
    cell->setValue(0.1);
    EXPECT_EQ(shown(), "0.1");
}

TEST_F(AmountEntryTest, ScriptTypesAnAmountOnTheDrawnKeyboard) {
    showAmountCell();
    // The script taps at window coordinates, so the middle of the field is converted from the
    // field's own system, with null standing for the window.
    const platform::Point field =
        cell->textField()->convertPointToView(cell->textField()->bounds().center(), nullptr);
    std::ostringstream script;
    // The first tap opens the keyboard, and the wait lets it slide in before its keys are tapped
    // by their labels. The sum is 12.5 x 2 = 25.
    script << "tap " << field.x << "," << field.y << "\n"
           << "wait 0.5\n"
           << "tap \"1\"\ntap \"2\"\ntap \".\"\ntap \"5\"\n"
           << "tap \"×\"\ntap \"2\"\ntap \"=\"\n"
           << "expect \"25\"\n"
           << "tap \"✓\"\nwait 0.5\n";
    std::ostringstream output;
    platform::ScriptRunner runner(*host, output);
    const platform::ScriptResult result = runner.run(script.str(), "amount");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(cell->value(), 25);
    EXPECT_EQ(shown(), "25");
    EXPECT_FALSE(app->customKeyboard()->superview());
}

TEST_F(AmountEntryTest, PhysicalKeysPressTheDrawnKeys) {
    showAmountCell();
    beginEditing();
    // The asterisk presses the multiply key, and Return acts as the done key, which completes 7 x
    // 6 before the editing ends.
    platform::Keyboard::shared().typeText("7*6");
    platform::Keyboard::shared().typeText("a"); // no such key: ignored
    platform::Keyboard::shared().pressKey(platform::Key::Return);
    host->finishAnimations();
    EXPECT_EQ(cell->value(), 42);
    EXPECT_FALSE(cell->textField()->isFirstResponder());
}

TEST_F(AmountEntryTest, PhysicalKeysReadAnAmountAsTheLocaleWritesIt) {
    // The grouping mark is skipped and the decimal mark is the separator key; the other
    // locale's decimal mark is not a separator here.
    struct Case {
        const char* locale;
        const char* typed;
        double value;
        const char* shown;
    };
    // In en_US the comma of "12,5" is only a grouping mark and is skipped, so the digits run
    // together to 125. The same happens to the full stop of "12.5" in de_DE.
    for (const Case& row : {Case{"en_US", "1,234.56", 1234.56, "1,234.56"},
                            Case{"de_DE", "1.234,56", 1234.56, "1.234,56"},
                            Case{"en_US", "12,5", 125, "125"}, Case{"de_DE", "12.5", 125, "125"}}) {
        ScopedLocale scoped(row.locale);
        app->createCustomKeyboard();
        showAmountCell();
        beginEditing();
        platform::Keyboard::shared().typeText(row.typed);
        EXPECT_EQ(shown(), row.shown) << row.typed << " in " << row.locale;
        // Return is pressed after the text is checked, as it ends the editing and stores the value
        // that is compared next.
        platform::Keyboard::shared().pressKey(platform::Key::Return);
        host->finishAnimations();
        EXPECT_DOUBLE_EQ(cell->value(), row.value) << row.typed << " in " << row.locale;
        screen->view()->removeFromSuperview();
        platform::Keyboard::shared().reset();
    }
}

// --- A selection in the field ------------------------------------------------------------------

// Key steps, separated by blanks: "^A" selects all, "S<" extends the selection one character
// left, "BS" and "DEL" are the Backspace and Delete keys, "#k" taps the drawn key k (as tapKeys
// names them), "OK" ends the entry (the done key, or the end of editing without the key panel);
// anything else is typed on the physical keyboard.
// How the field is edited: the number keyboard, or a physical keyboard attached (no key panel)
// in the first editing or in the typed-text mode that follows it.
enum class Entry { keypad, firstTyped, typed };

struct SelectionSequence {
    const char* name;
    // Decides whether a hardware keyboard is attached, whether a first editing is gone through
    // beforehand and how the entry is ended.
    Entry entry;
    double start;
    const char* steps;
    const char* english; // what the field shows before the entry ends
    const char* german;
    // The amount the cell holds after the entry has ended. An emptied field stores 0.
    double stored;
};

// GoogleTest finds this function by its name and prints the row's name in messages in place of the
// raw bytes of the struct.
void PrintTo(const SelectionSequence& row, std::ostream* out) {
    *out << row.name;
}

class AmountSelectionTest : public AmountEntryTest,
                            public testing::WithParamInterface<SelectionSequence> {
protected:
    void runSteps(const std::string& steps) {
        std::istringstream words(steps);
        // Steps are split at white space, so a blank itself cannot be typed. An "OK" step returns
        // at once, and steps after it would not run.
        for (std::string step; words >> step;) {
            auto& keyboard = platform::Keyboard::shared();
            if (step == "^A")
                keyboard.pressKey(platform::Key::SelectAll);
            else if (step == "S<")
                keyboard.pressKey(platform::Key::Left, true);
            else if (step == "BS")
                keyboard.pressKey(platform::Key::Backspace);
            else if (step == "DEL")
                keyboard.pressKey(platform::Key::Delete);
            else if (step == "OK")
                return finishEntry();
            else if (step.front() == '#')
                tapKeys(step.substr(1));
            else
                keyboard.typeText(step);
            // Each step has to take effect before the next, since a key that replaces a selection
            // depends on the selection made just before.
            host->runUntilIdle();
        }
    }
    void finishEntry() {
        entryEnded = true;
        // The text is kept before the editing ends, because ending it can rewrite the field, for
        // example with the number formatted again.
        shownAtEnd = shown();
        // With a hardware keyboard attached there is no key panel and so no done key to tap. The
        // cell gives up the focus instead.
        if (GetParam().entry != Entry::keypad)
            cell->resignFirstResponder();
        else
            tapKeys("d");
        host->finishAnimations();
        host->runUntilIdle();
    }
    bool entryEnded = false;
    std::string shownAtEnd;
};

TEST_P(AmountSelectionTest, StoresWhatTheFieldShows) {
    const SelectionSequence& row = GetParam();
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(std::string(row.name) + " in " + locale);
        ScopedLocale scoped(locale);
        app->createCustomKeyboard();
        // Set before the cell is edited, since it decides whether the key panel comes up at all.
        host->setHardwareKeyboard(row.entry != Entry::keypad);
        showAmountCell();
        cell->setValue(row.start);
        // A cell switches to typed-text mode when an editing ends without the key panel having
        // been shown. This short first editing brings about the switch, and the steps then run in
        // the second one.
        if (row.entry == Entry::typed) {
            beginEditing();
            cell->resignFirstResponder();
            host->runUntilIdle();
            ASSERT_TRUE(cell->isTypedTextMode());
        }
        beginEditing();
        // The flag is a member and would still be true from the previous locale, which would skip
        // finishEntry() for rows without an "OK" step.
        entryEnded = false;
        runSteps(row.steps);
        // Most rows leave out "OK" and are ended here, so shownAtEnd is filled in either way.
        if (!entryEnded)
            finishEntry();
        EXPECT_EQ(shownAtEnd, std::string(locale) == "en_US" ? row.english : row.german);
        EXPECT_DOUBLE_EQ(cell->value(), row.stored);
        screen->view()->removeFromSuperview();
        platform::Keyboard::shared().reset();
    }
}

// The amounts show why a selection must be replaced and not extended. With 85.25 fully selected,
// the field already has its two decimals, yet a typed 7 must give 7. A separator typed over the
// selection starts at "0.". Three steps left from the end of "1,234" select "234", and deleting
// them leaves 1 with no stray grouping mark.
INSTANTIATE_TEST_SUITE_P(
    KeySequences, AmountSelectionTest,
    testing::Values(
        SelectionSequence{"KeypadTypedDigitsReplaceAll", Entry::keypad, 85, "^A 1 2", "12", "12",
                          12},
        SelectionSequence{"KeypadBackspaceClears", Entry::keypad, 85, "^A BS", "", "", 0},
        SelectionSequence{"KeypadDeleteThenDoneStoresZero", Entry::keypad, 85, "^A DEL OK", "", "",
                          0},
        SelectionSequence{"KeypadTapsReplaceTwoDecimals", Entry::keypad, 85.25, "^A #1 #2", "12",
                          "12", 12},
        SelectionSequence{"KeypadTapsAfterSeparator", Entry::keypad, 85.25, "^A #. #5", "0.5",
                          "0,5", 0.5},
        SelectionSequence{"KeypadLastDigitReplaced", Entry::keypad, 1234.25, "S< 7", "1,234.27",
                          "1.234,27", 1234.27},
        SelectionSequence{"KeypadCutGroupingKeepsNumber", Entry::keypad, 1234, "S< S< S< DEL", "1",
                          "1", 1},
        SelectionSequence{"KeypadDoneKeepsSelectedAmount", Entry::keypad, 85, "^A OK", "85", "85",
                          85},
        SelectionSequence{"TypedDigitsReplaceAll", Entry::typed, 85, "^A 1 2", "12", "12", 12},
        SelectionSequence{"TypedBackspaceClears", Entry::typed, 85, "^A BS OK", "", "", 0},
        SelectionSequence{"TypedDeleteClears", Entry::typed, 85.25, "^A DEL", "", "", 0},
        SelectionSequence{"FirstTypedDigitsReplaceAll", Entry::firstTyped, 85.25, "^A 1 2", "12",
                          "12", 12},
        SelectionSequence{"FirstTypedDeleteClears", Entry::firstTyped, 85, "^A DEL", "", "", 0},
        SelectionSequence{"TypedDigitReplacesTwoDecimals", Entry::typed, 85.25, "^A 7", "7", "7",
                          7}),
    [](const testing::TestParamInfo<SelectionSequence>& info) { return info.param.name; });

// --- Typed-text mode -----------------------------------------------------------------------------

class TypedAmountTest : public AmountEntryTest {
protected:
    void SetUp() override {
        AmountEntryTest::SetUp();
        // Attached for every test of this fixture, so editing shows no key panel and the first
        // editing that ends switches the cell to typed text.
        host->setHardwareKeyboard(true);
    }
    void endEditing() {
        cell->resignFirstResponder();
        host->runUntilIdle();
    }
    void type(const std::string& text) { platform::Keyboard::shared().typeText(text); }
};

TEST_F(TypedAmountTest, ParenthesesAtTheSwitchGiveANegativeAmount) {
    showAmountCell();
    beginEditing();
    EXPECT_FALSE(platform::Keyboard::shared().isVisible());
    // During the first editing the field takes the parentheses as they are. They are read as a
    // minus sign when the editing ends, and the field then shows the plain form -12.5.
    type("(12.50)");
    EXPECT_EQ(shown(), "(12.50)");
    endEditing();
    EXPECT_TRUE(cell->isTypedTextMode());
    EXPECT_EQ(cell->value(), -12.5);
    EXPECT_EQ(shown(), "-12.5");
}

TEST_F(TypedAmountTest, TheFilterRefusesWhatNoAmountHolds) {
    showAmountCell();
    // An editing in which nothing is typed is enough to switch the mode, and the filter tested
    // below belongs to that mode.
    beginEditing();
    endEditing();
    ASSERT_TRUE(cell->isTypedTextMode());
    beginEditing();
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(cell->textField()->isPlaceholderVisible());
    // The characters are judged one at a time: "12.34" fills both places, so only the final 5 is
    // refused.
    type("12.345");
    EXPECT_EQ(shown(), "12.34");
    EXPECT_FALSE(cell->textField()->isPlaceholderVisible());
    test::writeScreenshotIfAsked(*host, "amount_cell_typed");
    // Each of these is refused on its own and leaves the text alone, the full stop because the
    // amount already has one.
    for (const char* refused : {",", "$", "(", "a", "."})
        type(refused);
    EXPECT_EQ(shown(), "12.34");
    // The amount follows the text while typing and is checked here before the editing ends.
    EXPECT_DOUBLE_EQ(cell->value(), 12.34);
    endEditing();
    EXPECT_EQ(shown(), "12.34");
    beginEditing();
    EXPECT_EQ(shown(), "12.34");
}

TEST_F(TypedAmountTest, NegativesOffRefuseTheMinusSign) {
    showAmountCell(2, false);
    beginEditing();
    endEditing();
    beginEditing();
    // The minus sign is refused by itself and the 5 after it is still taken, so the refusal does
    // not throw away the whole text.
    type("-5");
    EXPECT_EQ(shown(), "5");
}

TEST_F(TypedAmountTest, GermanTextIsTypedWithADecimalComma) {
    ScopedLocale german("de_DE");
    showAmountCell();
    beginEditing();
    // The grouping mark is accepted here because this is still the first editing, before the
    // switch to filtered text.
    type("1.234,5");
    endEditing();
    EXPECT_EQ(cell->value(), 1234.5);
    EXPECT_EQ(shown(), "1.234,5");
    beginEditing();
    // When editing begins again the grouping marks are taken out, since the filter would refuse a
    // text that contains them. The 6 then fills the second decimal and the 7 is refused.
    EXPECT_EQ(shown(), "1234,5");
    type("6");
    type("7");
    EXPECT_EQ(shown(), "1234,56");
}

// --- The parser ----------------------------------------------------------------------------------

struct ParsedText {
    const char* text;
    double value;
};

// Pairs a locale with a written amount, so each text is a test case of its own and failures name
// both.
class NumberInputParsing : public testing::TestWithParam<std::tuple<const char*, ParsedText>> {};

TEST_P(NumberInputParsing, ReadsAmountsAsPeopleWriteThem) {
    const auto& [locale, row] = GetParam();
    ScopedLocale scoped(locale);
    NumberInputControll control;
    control.setDecimalPlaces(2);
    // scanValue reads a whole text in one go and is more forgiving than the filter for single
    // keys: symbols, grouping marks and parentheses are understood.
    EXPECT_DOUBLE_EQ(control.scanValue(row.text), row.value) << row.text << " in " << locale;
}

// Parentheses mean a negative amount, also with a symbol and grouping inside, so ($1,000) is
// -1000. Reading stops at a second decimal mark, so 12.5.3 is 12.5, and a text without digits
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    English, NumberInputParsing,
    testing::Combine(testing::Values("en_US"),
                     testing::Values(ParsedText{"1,234.50", 1234.5}, ParsedText{"$ 12", 12},
                                     ParsedText{"(12.50)", -12.5}, ParsedText{"($1,000)", -1000},
                                     ParsedText{"12.5.3", 12.5}, ParsedText{"abc", 0})));
// The same cases with the marks exchanged. Here the currency symbol also stands behind the number,
// inside the parentheses.
INSTANTIATE_TEST_SUITE_P(
    German, NumberInputParsing,
    testing::Combine(testing::Values("de_DE"),
                     testing::Values(ParsedText{"1.234,50", 1234.5}, ParsedText{"€ 12", 12},
                                     ParsedText{"(12,50)", -12.5}, ParsedText{"(1.000 €)", -1000},
                                     ParsedText{"12,5,3", 12.5}, ParsedText{"abc", 0})));

TEST(NumberInputControll, CurrencySymbolStaysKnownAfterStringValue) {
    ScopedLocale english("en_US");
    NumberInputControll control;
    control.setDecimalPlaces(2);
    control.setValue(1234.5);
    EXPECT_EQ(control.stringValue(), "1,234.50");
    // Reading a text returns its number without changing the control, so the next line still shows
    // the 1234.5 set before.
    EXPECT_EQ(control.scanValue("$12"), 12);
    // This form leaves out the grouping and the filling zeros that stringValue() writes, and it
    // gives an empty text for 0.
    EXPECT_EQ(control.stringValueWithOutCurrency(), "1234.5");
    control.setValue(0);
    EXPECT_EQ(control.stringValueWithOutCurrency(), "");
}

TEST(NumberInputControll, FilterRules) {
    ScopedLocale english("en_US");
    NumberInputControll control;
    control.setDecimalPlaces(2);
    struct Row {
        bool allowNegative;
        const char* text;
        bool accepted;
    };
    // Each text is the whole content the field would have. Unfinished forms such as "", "12." and
    // ".5" have to pass, or an amount could not be typed one key at a time. A minus sign passes
    // only in front and only with negatives on. The limit of one trillion is itself allowed, and
    // one more is not.
    const Row rows[] = {
        {false, "", true},
        {false, "-", false},
        {true, "-", true},
        {false, "-5", false},
        {true, "-5", true},
        {true, "12-3", false},
        {false, "12.34", true},
        {false, "12.345", false},
        {false, "1,234", false},
        {false, "$12", false},
        {false, "(12)", false},
        {false, "1e5", false},
        {false, "12.5.3", false},
        {false, "1000000000000", true},
        {false, "1000000000001", false},
        {false, "12.", true},
        {false, ".5", true},
    };
    for (const Row& row : rows) {
        // One control serves all the rows, so the setting is made anew for each and does not carry
        // over from the row before.
        control.setAllowNegative(row.allowNegative);
        EXPECT_EQ(control.checkString(row.text), row.accepted)
            << "\"" << row.text << "\" with negatives " << (row.allowNegative ? "on" : "off");
    }
    // The range {2, 0} replaces nothing and inserts at the end of "12", giving "12.". That text
    // passes with two places but is refused with none, as no decimals could follow.
    control.setDecimalPlaces(0);
    EXPECT_FALSE(
        control.shouldChangeCharactersInRangeReplacementStringTextFieldString({2, 0}, ".", "12"));
}

} // namespace
} // namespace ledrix
