// A text view: several lines of text, wrapped at its width, scrolling when they do not fit. When
// editable, a tap makes it first responder with the keyboard, and typed text goes through the
// delegate's should-change filter as in a text field; the Return key types a line break. A
// read-only text view only shows and scrolls.
//
//   auto note = std::make_shared<platform::TextView>(platform::Rect{10, 10, 300, 160});
//   note->setFont(platform::Font::systemFontOfSize(17));
//   note->setText(transaction.note);
//   note->setDelegate(editor);   // a std::shared_ptr of a TextViewDelegate
//
// Layout: the text is set in the content rectangle (8, 8, width − 16, its height); the content
// size is the view's width by the text's height + 16. After every change made by a person the
// view scrolls the least that shows the caret. Notices: TextViewTextDidBeginEditingNotification,
// TextViewTextDidChangeNotification, TextViewTextDidEndEditingNotification, with the view as
// the object.
#pragma once

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/text_range.h"

#include <memory>
#include <string>

namespace platform {

class TextView;

inline const std::string TextViewTextDidBeginEditingNotification =
    "TextViewTextDidBeginEditingNotification";
inline const std::string TextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";
inline const std::string TextViewTextDidEndEditingNotification =
    "TextViewTextDidEndEditingNotification";

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeTextInRangeReplacementText(TextView&, TextRange,
                                                                const std::string&) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public ScrollView, public TextInput {
public:
    static constexpr double kTextInset = 8;

    explicit TextView(const Rect& frame = {});
    ~TextView() override;

    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }

    const std::string& text() const { return text_; }
    virtual void setText(std::string text);
    const Font& font() const { return font_; }
    virtual void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    KeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const override { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    std::shared_ptr<View> inputView() const override { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }

    bool isEditing() const { return editing_; }
    TextRange selectedRange() const { return selection_; }
    void setSelectedRange(TextRange range);
    // Where the caret stands, in content coordinates.
    Rect caretRect() const;
    void scrollRangeToVisible(TextRange range);

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertTypedText(const std::string& text) override;
    bool hasText() const override { return !text_.empty(); }
    bool handleKey(const KeyPress& key) override;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void describe(ViewDescription& description) const override;
    void didMoveToWindow() override;

private:
    class Content;

    bool replaceFromUser(TextRange range, const std::string& replacement);
    void finishEditing();
    void updateContentSize();
    Rect caretRectAt(std::size_t index) const;

    std::weak_ptr<TextViewDelegate> delegate_;
    std::shared_ptr<Content> content_;
    std::string text_;
    Font font_;
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    std::shared_ptr<View> inputView_;
    bool editing_ = false;
    TextRange selection_;
    Point touchStart_; // window coordinates of the finger that went down
};

} // namespace platform
