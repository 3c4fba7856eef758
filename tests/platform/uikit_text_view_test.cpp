// The text view: typing lines through the delegate's filter, the content growing and scrolling to
// keep the caret in view, the caret's place on wrapped and broken lines, and read-only views.
#include "uikit_fixture.h"

#include "platform/uikit/keyboard.h"
#include "platform/uikit/text_view.h"

#include <gtest/gtest.h>

namespace {

using ledrix::test::ViewTest;
using namespace platform;

class NoteEditor : public TextViewDelegate {
public:
    bool textViewShouldChangeTextInRangeReplacementText(TextView& view, TextRange range,
                                                        const std::string& text) override {
        return replaceCharactersInRange(view.text(), range, text).size() <= limit;
    }
    void textViewDidChange(TextView&) override { ++changes; }
    void textViewDidBeginEditing(TextView&) override { calls.push_back("begin"); }
    void textViewDidEndEditing(TextView&) override { calls.push_back("end"); }
    std::size_t limit = 200;
    int changes = 0;
    std::vector<std::string> calls;
};

class TextViewTest : public ViewTest {
protected:
    void TearDown() override {
        Keyboard::shared().reset();
        ViewTest::TearDown();
    }
};

TEST_F(TextViewTest, TypedLinesGrowTheContentAndTheCaretStaysInView) {
    auto note = std::make_shared<TextView>(Rect{10, 30, 300, 100});
    auto editor = std::make_shared<NoteEditor>();
    note->setDelegate(editor);
    window().addSubview(note);
    host->runUntilIdle();
    ASSERT_TRUE(host->tap(*note));
    EXPECT_TRUE(note->isEditing());
    EXPECT_TRUE(Keyboard::shared().isVisible());

    const double line = note->font().lineHeight();
    Keyboard::shared().typeText("Milk");
    EXPECT_EQ(note->caretRect().minY(), TextView::kTextInset);
    Keyboard::shared().pressKey(Key::Return);
    EXPECT_EQ(note->text(), "Milk\n");
    EXPECT_NEAR(note->caretRect().minY(), TextView::kTextInset + line, 1);
    EXPECT_NEAR(note->caretRect().minX(), TextView::kTextInset - 1, 0.01);

    for (int i = 0; i < 6; ++i)
        Keyboard::shared().typeText("Bread\n");
    EXPECT_GT(note->contentSize().height, 100);
    const Rect caret = note->caretRect();
    EXPECT_GE(caret.minY(), note->contentOffset().y);
    EXPECT_LE(caret.maxY(), note->contentOffset().y + 100);
    EXPECT_EQ(editor->changes, 4 + 1 + 6 * 6);

    // The filter holds: nothing past the limit goes in.
    editor->limit = note->text().size() + 2;
    Keyboard::shared().typeText("Eggs");
    EXPECT_EQ(note->text().substr(note->text().size() - 2), "Eg");
    // Backspace and the caret keys edit where the caret is.
    Keyboard::shared().pressKey(Key::Home);
    Keyboard::shared().pressKey(Key::Delete);
    EXPECT_EQ(note->text().substr(0, 4), "ilk\n");

    window().endEditing(true);
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(TextViewTest, TheCaretFollowsWrappedWords) {
    auto note = std::make_shared<TextView>(Rect{0, 0, 120, 200});
    window().addSubview(note);
    note->setText("one two three four five six");
    host->runUntilIdle();
    // 104 points of text width: the words wrap onto a second line; the caret at the end sits on
    // it, inside the width, and the content ends one inset below it.
    const Rect caret = note->caretRect();
    EXPECT_NEAR(caret.minY(), TextView::kTextInset + note->font().lineHeight(), 0.01);
    EXPECT_GT(caret.minX(), TextView::kTextInset + 20);
    EXPECT_LE(caret.maxX(), 120 - TextView::kTextInset + 1);
    EXPECT_NEAR(note->contentSize().height, caret.maxY() + TextView::kTextInset, 2);
}

TEST_F(TextViewTest, AReadOnlyViewTakesNoKeys) {
    auto note = std::make_shared<TextView>(Rect{10, 30, 300, 100});
    note->setEditable(false);
    note->setText("Imported from the statement");
    window().addSubview(note);
    host->runUntilIdle();
    host->tap(*note);
    EXPECT_FALSE(note->isEditing());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_FALSE(Keyboard::shared().typeText("x"));
    EXPECT_EQ(note->text(), "Imported from the statement");
    EXPECT_NE(host->dumpViewTree().find("read-only"), std::string::npos);
}

} // namespace
