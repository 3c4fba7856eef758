// Text fields and the keyboard: the panel's notifications with their details and a focus move
// that keeps it up, typed text through the should-change filter, caret editing with the
// pasteboard, physical keys reaching the program's own number keyboard, and the hardware
// keyboard setting.
#include "uikit_fixture.h"

#include "platform/foundation/notification_center.h"
#include "platform/uikit/button.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/pasteboard.h"
#include "platform/uikit/text_field.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using ledrix::test::ViewTest;
using namespace platform;

// Fixture that turns text field and keyboard notifications into short strings in `log`, in the
// order they arrive, so that a test can compare a whole sequence at once. Tests clear `log`
// between steps to look at one step alone.
class TextTest : public ViewTest {
protected:
    // The callbacks capture `this`, so each token is kept for TearDown to remove. The null object
    // argument puts no limit on the sender, which lets one set of observers hear several fields
    // and the window.
    void SetUp() override {
        ViewTest::SetUp();
        auto& center = NotificationCenter::defaultCenter();
        for (const auto* name :
             {&KeyboardWillShowNotification, &KeyboardDidShowNotification,
              &KeyboardWillHideNotification, &KeyboardDidHideNotification,
              &TextFieldTextDidBeginEditingNotification, &TextFieldTextDidEndEditingNotification,
              &TextFieldTextDidChangeNotification})
            tokens.push_back(center.addObserverForName(
                *name, nullptr, nullptr, [this](const Notification& n) { heard(n); }));
    }
    // Observers go before the keyboard is reset, so nothing posted by the reset or by the base
    // teardown reaches this fixture. Keyboard and pasteboard are shared by the whole process: a
    // shown panel or copied text would otherwise leak into the next test.
    void TearDown() override {
        for (auto token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        Keyboard::shared().reset();
        Pasteboard::generalPasteboard().setString(std::nullopt);
        ViewTest::TearDown();
    }
    // Cuts the "Notification" suffix and, for a field, appends the name given to addField:
    // TextFieldTextDidBeginEditingNotification from the payee field becomes
    // "TextFieldTextDidBeginEditing payee". Keyboard entries carry no name; their sender goes to
    // `keyboardObjects` instead.
    void heard(const Notification& n) {
        std::string entry = n.name.substr(0, n.name.size() - std::string("Notification").size());
        // The pointer form of any_cast gives null instead of throwing when the payload is of
        // another type or empty, so the payload itself tells keyboard notifications from field
        // ones.
        if (const auto* info = std::any_cast<KeyboardInfo>(&n.userInfo)) {
            lastInfo = *info;
            keyboardObjects.push_back(n.object);
        } else {
            // Fields are matched by address. One that was not made through addField is still
            // logged, but without a name.
            for (const auto& [field, name] : names)
                if (n.object == field)
                    entry += " " + name;
        }
        log.push_back(entry);
    }
    // Puts the field into the window at once and registers its name before anything can be posted
    // for it. Tests run the loop before the first tap so that layout is done by then.
    std::shared_ptr<TextField> addField(const std::string& name, Rect frame) {
        auto field = std::make_shared<TextField>(frame);
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        window().addSubview(field);
        names.emplace_back(field.get(), name);
        return field;
    }

    std::vector<NotificationCenter::ObserverToken> tokens;
    // Addresses for comparison only; they do not keep the fields alive.
    std::vector<std::pair<const void*, std::string>> names;
    std::vector<std::string> log;
    std::vector<const void*> keyboardObjects;
    // Details of the latest keyboard notification. Field notifications leave it as it was, so it
    // can be read after a mixed sequence.
    KeyboardInfo lastInfo;
};

TEST_F(TextTest, KeyboardNotificationsCarryTheirDetailsAndAFocusMoveKeepsThePanel) {
    auto payee = addField("payee", {10, 60, 300, 31});
    auto memo = addField("memo", {10, 100, 300, 31});
    host->runUntilIdle();

    // No loop turn or animation step comes between the tap and the checks, so the log holds just
    // what is posted synchronously: the did-show entry must still be missing.
    ASSERT_TRUE(host->tap(*payee));
    EXPECT_EQ(log,
              (std::vector<std::string>{"TextFieldTextDidBeginEditing payee", "KeyboardWillShow"}));
    // The window is 320 by 480 and the panel 216 high, so it starts just below the screen at y 480
    // and comes to rest at 480 − 216 = 264.
    EXPECT_EQ(lastInfo.frameBegin, Rect(0, 480, 320, 216));
    EXPECT_EQ(lastInfo.frameEnd, Rect(0, 264, 320, 216));
    EXPECT_EQ(lastInfo.animationDuration, Keyboard::kAnimationDuration);
    EXPECT_EQ(lastInfo.animationCurve, ViewAnimationCurve::EaseInOut);
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // The did-show notification belongs to the end of the slide, so the animation is finished
    // first and the loop then delivers what is left.
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(log.back(), "KeyboardDidShow");
    EXPECT_EQ(Keyboard::shared().frame(), Rect(0, 264, 320, 216));
    EXPECT_NE(host->dumpViewTree().find("Keyboard (0,264,320,216)"), std::string::npos);

    log.clear();
    // Moving the focus must post no hide entries. The show pair comes again for the new field, and
    // the did-show arrives without finishAnimations because the panel is already in place.
    ASSERT_TRUE(host->tap(*memo));
    host->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"TextFieldTextDidEndEditing payee",
                                             "TextFieldTextDidBeginEditing memo",
                                             "KeyboardWillShow", "KeyboardDidShow"}));
    EXPECT_EQ(lastInfo.frameEnd, Rect(0, 264, 320, 216));
    EXPECT_TRUE(memo->isFirstResponder());

    log.clear();
    window().endEditing(true);
    EXPECT_EQ(log,
              (std::vector<std::string>{"TextFieldTextDidEndEditing memo", "KeyboardWillHide"}));
    // Hiding reverses the slide: the end frame is the place below the screen where showing began.
    EXPECT_EQ(lastInfo.frameEnd, Rect(0, 480, 320, 216));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(log.back(), "KeyboardDidHide");
    EXPECT_FALSE(Keyboard::shared().isVisible());
    // The search text includes the space and bracket, so it matches the panel's own line in the
    // dump and not a "KeyboardKey (" line.
    EXPECT_EQ(host->dumpViewTree().find("Keyboard ("), std::string::npos);
    // Covers the notifications of all three steps, since `keyboardObjects` is not cleared together
    // with `log`.
    for (const void* object : keyboardObjects)
        EXPECT_EQ(object, &window());
}

TEST_F(TextTest, ThePanelsKeysTypeIntoTheFieldAndShowItsReturnKey) {
    auto field = addField("payee", {10, 60, 300, 31});
    field->setReturnKeyType(ReturnKeyType::Next);
    int exits = 0;
    // An action for this event is what makes the return key resign the field, so it serves both
    // checks at the end: the count and the lost focus.
    field->addAction([&](Control&) { ++exits; }, ControlEventEditingDidEndOnExit);
    host->runUntilIdle();
    host->tap(*field);
    host->finishAnimations();
    host->runUntilIdle();
    // Key frames in the dump are relative to the panel. The taps below add 264, the panel's top in
    // the window, to their y values.
    EXPECT_NE(host->dumpViewTree().find("KeyboardKey (242,172,77,42) \"Next\""), std::string::npos);
    // Keys in window coordinates: "q" at the top left, space and return on the bottom row.
    host->tap({1 + 15, 264 + 10 + 21});
    // Space, at (160, 457) in the window.
    host->tap({80 + 80, 264 + 172 + 21});
    // One key pitch of 32 to the right of "q", which is "w".
    host->tap({1 + 32 + 15, 264 + 10 + 21});
    EXPECT_EQ(field->text(), "q w");
    // Near the middle of the return key dumped above: 242 + 38 of its 77 points across, 172 + 21
    // of its 42 down.
    host->tap({242 + 38, 264 + 172 + 21});
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextTest, ThePanelHasShiftCapsLockDigitsAndSymbols) {
    auto field = addField("password", {10, 60, 300, 31});
    host->runUntilIdle();
    host->tap(*field);
    host->finishAnimations();
    // Taps a key by its visible label. The loop runs after each tap because shift and the page
    // keys change the labels, and the next lookup must see the new ones. A missing label fails
    // with its name but lets the test go on.
    auto tap = [&](const char* label) {
        EXPECT_TRUE(host->tapText(label)) << label;
        host->runUntilIdle();
    };
    // Shift gives one capital, then small letters again.
    tap("⇧");
    // The lookup is part of the check: a key labelled "A" is found only while shift is on, and "b"
    // right after it only if shift has dropped again.
    tap("A");
    tap("b");
    // A double tap locks the capitals until shift is tapped again.
    ASSERT_TRUE(host->doubleTap(*host->findViewWithText("⇧")));
    EXPECT_NE(host->dumpViewTree().find("\"⇧\" [locked]"), std::string::npos);
    // Two capitals in a row with no shift between them tell the lock from the one-letter shift.
    tap("C");
    tap("D");
    tap("⇧");
    tap("e");
    // "123" shows the digits and common punctuation, "#+=" the other ASCII symbols.
    tap("123");
    tap("1");
    tap("!");
    tap("#+=");
    tap("%");
    tap("\\");
    tap("123");
    tap("@");
    // Back to the letters; the small "f" also shows that neither shift nor lock survived the
    // change of pages.
    tap("ABC");
    tap("f");
    EXPECT_EQ(field->text(), "AbCDe1!%\\@f");
    // The letter page has no digit keys, so the lookup must come back empty after "ABC".
    EXPECT_EQ(host->findViewWithText("1"), nullptr);

    // A numbers-and-punctuation field starts on the digits.
    auto amount = addField("amount", {10, 100, 300, 31});
    amount->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    // The tap moves the focus from the password field, whose panel was left on the letters. "4"
    // must be found without tapping "123" first.
    host->tap(*amount);
    host->finishAnimations();
    tap("4");
    tap(".");
    tap("5");
    EXPECT_EQ(amount->text(), "4.5");
}

// Accepts digits and one decimal separator, at most 8 characters; logs what it was asked.
class AmountFilter : public TextFieldDelegate {
public:
    // Judges the text as it would be after the edit for length and separators, but only the
    // replacement for its characters. An empty replacement passes that last check, so deletions
    // are allowed. Each question is logged as "location+length 'text'": typing "2" after "1" gives
    // "1+0 '2'".
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        TextField& field, TextRange range, const std::string& replacement) override {
        asked.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + " '" +
                        replacement + "'");
        const std::string after = replaceCharactersInRange(field.text(), range, replacement);
        if (after.size() > 8 || std::count(after.begin(), after.end(), '.') > 1)
            return false;
        // The cast matters: isdigit is undefined for negative values, which bytes of non-ASCII
        // UTF-8 text have where char is signed.
        return std::all_of(replacement.begin(), replacement.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
        });
    }
    bool textFieldShouldReturn(TextField&) override {
        ++returns;
        return true;
    }
    std::vector<std::string> asked;
    int returns = 0;
};

TEST_F(TextTest, TypedTextAndEditsGoThroughTheShouldChangeFilter) {
    auto field = addField("amount", {10, 60, 300, 31});
    auto filter = std::make_shared<AmountFilter>();
    field->setDelegate(filter);
    host->runUntilIdle();
    ASSERT_TRUE(host->tap(*field));

    // Each character is asked about on its own, and a refused one does not stop the rest. "a" is
    // refused at 2, so "." is asked about at 2 as well; the second "." is refused at 4, and "0"
    // takes that place.
    EXPECT_TRUE(Keyboard::shared().typeText("12a.5.0"));
    EXPECT_EQ(field->text(), "12.50");
    EXPECT_EQ(filter->asked, (std::vector<std::string>{"0+0 '1'", "1+0 '2'", "2+0 'a'", "2+0 '.'",
                                                       "3+0 '5'", "4+0 '.'", "4+0 '0'"}));
    // Seven questions less two refusals: a refused character posts no change.
    const auto changes = std::count(log.begin(), log.end(), "TextFieldTextDidChange amount");
    EXPECT_EQ(changes, 5);

    // Caret keys, then a ranged edit in the middle.
    Keyboard::shared().pressKey(Key::Left);
    Keyboard::shared().pressKey(Key::Left);
    // The caret stood at 5 after "12.50"; two steps left put it at 3, so backspace removes the
    // separator at index 2 and leaves the caret there.
    Keyboard::shared().pressKey(Key::Backspace);
    EXPECT_EQ(field->text(), "1250");
    EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
    Keyboard::shared().typeText("9");
    EXPECT_EQ(field->text(), "12950");

    // Select all and copy; the paste replaces the selection through the filter as well.
    filter->asked.clear();
    Keyboard::shared().pressKey(Key::SelectAll);
    Keyboard::shared().pressKey(Key::Copy);
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), "12950");
    // One bad character refuses the whole paste, not just that character. The selection must
    // survive the refusal, which is why the second paste asks about the same range, 0+5.
    Pasteboard::generalPasteboard().setString("3x");
    Keyboard::shared().pressKey(Key::Paste);
    EXPECT_EQ(field->text(), "12950");
    Pasteboard::generalPasteboard().setString("31");
    Keyboard::shared().pressKey(Key::Paste);
    EXPECT_EQ(field->text(), "31");
    EXPECT_EQ(filter->asked, (std::vector<std::string>{"0+5 '3x'", "0+5 '31'"}));

    // Setting the text from code asks nothing and posts no change.
    log.clear();
    field->setText("7");
    EXPECT_TRUE(log.empty());

    // Return: the delegate hears it; with an end-on-exit action the field resigns.
    int exits = 0;
    // Added only now, so the earlier edits ran without it. Return asks the delegate first, and as
    // it answers true the exit action fires and the field resigns.
    field->addAction([&](Control&) { ++exits; }, ControlEventEditingDidEndOnExit);
    Keyboard::shared().pressKey(Key::Return);
    EXPECT_EQ(filter->returns, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().typeText("1")); // nothing is first responder
}

TEST_F(TextTest, SecureTextIsNeverCopiedNorDumped) {
    auto field = addField("password", {10, 60, 300, 31});
    field->setSecureTextEntry(true);
    host->runUntilIdle();
    host->tap(*field);
    Keyboard::shared().typeText("s3cret");
    EXPECT_EQ(field->text(), "s3cret");
    // A known value on the pasteboard shows that copy and cut wrote nothing to it; the field's
    // text below shows that cut removed nothing either.
    Pasteboard::generalPasteboard().setString("before");
    Keyboard::shared().pressKey(Key::SelectAll);
    Keyboard::shared().pressKey(Key::Copy);
    Keyboard::shared().pressKey(Key::Cut);
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), "before");
    EXPECT_EQ(field->text(), "s3cret");
    const std::string dump = host->dumpViewTree();
    EXPECT_EQ(dump.find("s3cret"), std::string::npos);
    // Six bullets for the six characters typed: the dump shows the length of the text but not the
    // text.
    EXPECT_NE(dump.find("\u2022\u2022\u2022\u2022\u2022\u2022"), std::string::npos);
}

TEST_F(TextTest, LongTextScrollsToKeepTheCaretInView) {
    auto field = addField("note", {10, 60, 120, 31});
    host->runUntilIdle();
    host->tap(*field);
    Keyboard::shared().typeText("A rather long note about groceries");
    // The text is far wider than the 120-point field. The bound is loose so that the check does
    // not hang on exact font widths.
    EXPECT_GT(field->horizontalScroll(), 100);
    Keyboard::shared().pressKey(Key::Home);
    EXPECT_EQ(field->horizontalScroll(), 0);
    Keyboard::shared().pressKey(Key::End);
    EXPECT_GT(field->horizontalScroll(), 100);
    window().endEditing(true);
    // Once editing ends there is no caret to follow, and the field shows its text from the start
    // again.
    EXPECT_EQ(field->horizontalScroll(), 0);
}

TEST_F(TextTest, ClearButtonShowsWhileEditingAndAsksTheDelegate) {
    class Refusing : public TextFieldDelegate {
    public:
        bool textFieldShouldClear(TextField&) override { return allow; }
        // Starts by refusing, so that the first tap on the button tests the refusal and the
        // second, after the flip, the clearing.
        bool allow = false;
    };
    auto field = addField("payee", {10, 60, 300, 31});
    auto delegate = std::make_shared<Refusing>();
    field->setDelegate(delegate);
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setText("Grocer");
    host->runUntilIdle();
    EXPECT_EQ(host->dumpViewTree().find("ClearButton"), std::string::npos);
    host->tap(*field);
    host->runUntilIdle();
    // The rectangle is in the field's own coordinates, while host taps take window coordinates;
    // converting to a null view gives those.
    const Rect clear = field->clearButtonRectForBounds(field->bounds());
    const Point center = field->convertPointToView(clear.center(), nullptr);
    EXPECT_NE(host->dumpViewTree().find("ClearButton"), std::string::npos);
    // The text stops before the clear button.
    EXPECT_LE(field->textRectForBounds(field->bounds()).maxX(), clear.minX());
    host->tap(center);
    EXPECT_EQ(field->text(), "Grocer");
    delegate->allow = true;
    host->tap(center);
    EXPECT_EQ(field->text(), "");
    // Clearing is an edit, not an end of editing: the field keeps the focus.
    EXPECT_TRUE(field->isFirstResponder());
}

// The program's own number keyboard, as the screens make it: keys tagged 0-9, 10 the
// separator, 11 done, 12 delete, 14-18 + − × ÷ =; a physical key presses the key, which stays
// lit for a moment.
class NumberPad : public View, public PhysicalKeyReceiver {
public:
    // Five keys to a row on a 64 by 54 grid, each a point smaller to leave a gap. Integer division
    // picks the row: tag 7 lands at x 128, y 54. Tags 0 to 18 need four rows, which fill the
    // height of 216. The actions hold the pad by plain pointer, as a shared one would form a cycle
    // through its own keys.
    NumberPad() : View(Rect{0, 0, 320, 216}) {
        for (int tag = 0; tag <= 18; ++tag) {
            auto key = std::make_shared<Button>(Rect{(tag % 5) * 64.0, (tag / 5) * 54.0, 63, 53});
            key->setTag(tag);
            key->addAction([this, tag](Control&) { pressed.push_back(tag); },
                           ControlEventTouchUpInside);
            addSubview(key);
        }
    }
    // Maps the key press to a tag and fires that key's touch-up action, so a physical press and a
    // tap both end in `pressed`. Returning false means the pad does not take the key, and it goes
    // on to the field.
    bool physicalKeyPressed(const KeyPress& press) override {
        int tag = -1;
        if (press.isCharacter()) {
            const std::string& c = press.text;
            // The size is in bytes, so only ASCII digits get here. The minus, times and divide
            // signs are several bytes in UTF-8 and are compared as whole strings below.
            if (c.size() == 1 && std::isdigit(static_cast<unsigned char>(c[0])))
                tag = c[0] - '0';
            else if (c == "," || c == ".")
                tag = 10;
            else if (c == "+")
                tag = 14;
            else if (c == "-" || c == "\u2212")
                tag = 15;
            else if (c == "*" || c == "\u00d7")
                tag = 16;
            else if (c == "/" || c == "\u00f7")
                tag = 17;
            else if (c == "=")
                tag = 18;
        } else if (press.key == Key::Backspace) {
            tag = 12;
        } else if (press.key == Key::Return) {
            tag = 11;
        }
        if (tag < 0)
            return false;
        auto key = std::static_pointer_cast<Button>(viewWithTag(tag));
        // The pad never sets a tag on itself, so a search for 0 could match the pad instead of a
        // key. For 0 the key is taken from the direct subviews.
        if (tag == 0)
            for (const auto& view : subviews())
                if (view->tag() == 0)
                    key = std::static_pointer_cast<Button>(view);
        key->setHighlighted(true);
        key->sendActionsForControlEvents(ControlEventTouchUpInside);
        // Kept so that a test can check the highlight after the press.
        lit = key;
        return true;
    }
    std::vector<int> pressed;
    std::shared_ptr<Button> lit;
};

TEST_F(TextTest, PhysicalKeysReachTheNumberKeyboardAndTheHardwareSettingHidesIt) {
    auto field = addField("amount", {10, 60, 300, 31});
    auto filter = std::make_shared<AmountFilter>();
    field->setDelegate(filter);
    auto pad = std::make_shared<NumberPad>();
    field->setInputView(pad);
    host->runUntilIdle();
    host->tap(*field);
    host->finishAnimations();
    host->runUntilIdle();
    // The field's input view takes the place of the standard panel and slides to the same frame.
    EXPECT_EQ(Keyboard::shared().shownView(), pad);
    EXPECT_EQ(pad->frame(), Rect(0, 264, 320, 216));
    EXPECT_EQ(lastInfo.frameEnd, Rect(0, 264, 320, 216));

    Keyboard::shared().typeText("12,5+3=");
    Keyboard::shared().pressKey(Key::Backspace);
    Keyboard::shared().pressKey(Key::Return);
    // "12,5+3=" gives 1, 2, 10, 5, 14, 3, 18; backspace adds 12 and return 11.
    EXPECT_EQ(pad->pressed, (std::vector<int>{1, 2, 10, 5, 14, 3, 18, 12, 11}));
    // The hosts' and the script runner's way in takes the same road.
    pad->pressed.clear();
    EXPECT_TRUE(sendText(window(), "7\u00d7"));
    EXPECT_TRUE(sendNamedKey(window(), "Backspace"));
    EXPECT_TRUE(sendNamedKey(window(), "Return"));
    EXPECT_EQ(pad->pressed, (std::vector<int>{7, 16, 12, 11}));
    EXPECT_TRUE(pad->lit && pad->lit->isHighlighted()); // the key pressed is shown
    // The pad edits nothing itself; a key it does not take goes on to the field's filter.
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(filter->asked.empty());
    // The pad has no key for "x" and returns false, so this is the first question the filter
    // hears.
    Keyboard::shared().typeText("x");
    EXPECT_EQ(filter->asked, (std::vector<std::string>{"0+0 'x'"}));

    // With a hardware keyboard nothing slides in, nothing is posted, and keys reach the field.
    window().endEditing(true);
    host->finishAnimations();
    host->runUntilIdle();
    // Cleared only after the hide has run to its end; a late did-hide entry would otherwise fail
    // the loop at the end of the test.
    log.clear();
    filter->asked.clear();
    Keyboard::shared().setHardwareKeyboard(true);
    host->tap(*field);
    host->runUntilIdle();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(pad->superview(), nullptr);
    // The pad is not on screen now, so the characters it would have taken go to the field, with
    // one question to the filter for each.
    Keyboard::shared().typeText("4.2");
    EXPECT_EQ(field->text(), "4.2");
    EXPECT_EQ(filter->asked.size(), 3u);
    window().endEditing(true);
    // The log still holds the field's begin, change and end entries; only keyboard entries are
    // ruled out.
    for (const auto& entry : log)
        EXPECT_EQ(entry.find("Keyboard"), std::string::npos) << entry;
}

TEST_F(TextTest, AFieldThatLeavesItsWindowEndsEditingAndTheKeyboard) {
    class Stubborn : public TextFieldDelegate {
    public:
        bool textFieldShouldEndEditing(TextField&) override { return false; }
    };
    auto field = addField("payee", {10, 60, 300, 31});
    auto stubborn = std::make_shared<Stubborn>();
    field->setDelegate(stubborn);
    host->runUntilIdle();
    host->tap(*field);
    // Without force the delegate is asked, and its refusal keeps both focus and editing.
    window().endEditing(false);
    EXPECT_TRUE(field->isFirstResponder()); // the delegate keeps it
    host->runUntilIdle();
    EXPECT_TRUE(field->isEditing());
    // Forced, the editing ends whatever the delegate answers.
    window().endEditing(true);
    host->runUntilIdle();
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    ASSERT_TRUE(host->tap(*field));
    // Leaving the window overrides the delegate too, and takes effect at once: the checks follow
    // without a loop turn.
    field->removeFromSuperview();
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    window().addSubview(field);
    host->runUntilIdle();
    log.clear();
    ASSERT_TRUE(host->tap(*field)); // it can begin again
    EXPECT_TRUE(field->isEditing());
    // Only the first entry is compared, since the keyboard's own notifications follow it.
    EXPECT_EQ(log.front(), "TextFieldTextDidBeginEditing payee");
}

} // namespace
