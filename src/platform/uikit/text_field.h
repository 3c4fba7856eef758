// A text field: one line of editable text. A tap makes it first responder, which brings up the
// keyboard (or its input view); typed characters replace the selection after the delegate's
// should-change filter agrees; the return key asks the delegate what to do.
//
//   auto name = std::make_shared<platform::TextField>(platform::Rect{10, 10, 300, 31});
//   name->setBorderStyle(platform::TextBorderStyle::RoundedRect);
//   name->setPlaceholder("Payee");
//   name->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
//   name->setDelegate(form);   // a std::shared_ptr of a TextFieldDelegate
//
// Editing rules:
//  1. Every change made by a person (a typed character, Backspace, Delete, cut, paste, the clear
//     button) goes through the delegate's filter first; setText from code does not, and sends
//     no change notice, as on the phone.
//  2. An accepted change puts the caret after the replacement, scrolls the text so the caret
//     shows, posts TextFieldTextDidChangeNotification and sends the editing-changed event.
//  3. Begin: should-begin may refuse; then did-begin, TextFieldTextDidBeginEditingNotification,
//     the editing-did-begin event, and the keyboard. End: should-end may refuse, unless the field
//     leaves its window or editing is ended by force; then did-end,
//     TextFieldTextDidEndEditingNotification and the editing-did-end event.
//  4. Return: should-return; when it agrees the editing-did-end-on-exit event is sent, and the
//     field resigns when that event has actions.
//  5. Secure text is drawn and dumped as bullets, and is never copied or cut to the pasteboard.
#pragma once

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/uikit/control.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/text_range.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Button;
class TextField;

inline const std::string TextFieldTextDidBeginEditingNotification =
    "TextFieldTextDidBeginEditingNotification";
inline const std::string TextFieldTextDidEndEditingNotification =
    "TextFieldTextDidEndEditingNotification";
inline const std::string TextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextAutocorrectionType { Default, No, Yes };
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, TextRange,
                                                                         const std::string&) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public TextInput {
public:
    static constexpr double kClearButtonSize = 19;

    explicit TextField(const Rect& frame = {});
    ~TextField() override;

    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

    const std::string& text() const { return text_; }
    virtual void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    virtual void setPlaceholder(std::string placeholder);
    const Font& font() const { return font_; }
    virtual void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const override { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }
    std::shared_ptr<View> inputView() const override { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }

    bool isEditing() const { return editing_; }
    // Ends editing without asking (the field left its window).
    void finishEditing();
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);

    // --- Geometry (overridable, as on the phone) ---------------------------------------------
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const;
    virtual Rect placeholderRectForBounds(const Rect& bounds) const;
    virtual Rect clearButtonRectForBounds(const Rect& bounds) const;
    // How far the text is scrolled left to keep the caret in view.
    double horizontalScroll() const { return scroll_; }

    // --- Responder and keys ------------------------------------------------------------------
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertTypedText(const std::string& text) override;
    bool hasText() const override { return !text_.empty(); }
    bool handleKey(const KeyPress& key) override;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void describe(ViewDescription& description) const override;
    void didMoveToWindow() override;

protected:
    virtual void drawTextInRect(GraphicsContext& context, const Rect& rect);
    virtual void drawPlaceholderInRect(GraphicsContext& context, const Rect& rect);

private:
    // Rule 1: through the filter, then rule 2. False when refused.
    bool replaceFromUser(TextRange range, const std::string& replacement);
    void textChanged();
    std::string shownText() const;
    // The x of the caret before character `index`, from the start of the text.
    double offsetOfCharacter(std::size_t index) const;
    std::size_t characterNearest(double x) const;
    void scrollToCaret();
    void updateClearButton();
    void clearButtonTapped();

    std::weak_ptr<TextFieldDelegate> delegate_;
    std::string text_;
    std::string placeholder_;
    Font font_;
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    bool secure_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    std::shared_ptr<View> inputView_;
    std::shared_ptr<Button> clearButton_;

    bool editing_ = false;
    std::size_t anchor_ = 0; // the selection is between anchor and caret
    std::size_t caret_ = 0;
    double scroll_ = 0;
};

} // namespace platform
