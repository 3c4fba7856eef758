// The toolkit's text components.
//
// UIBaseTextField: the one-line field of every editing cell. It draws its placeholder itself, in
// a palette colour at opacity 0.7, and hides it only when its owner says typing has begun
// (setEditing(true)), so an empty field with the focus still names its row.
//
// UISearchTextField: a field that completes what is typed. After each change it asks its
// delegate for a matching word and shows the rest of that word in grey right after the typed
// text; ending the edit accepts the suggestion. The payee cell is its user.
//
// TextView: a multi-line text view with a grey placeholder, for screens that want one.
//
// TextFieldDelegateForwarder: a field keeps its delegate weakly; a cell or view that is its
// field's delegate owns one of these, which passes every callback on to it.
//
//   auto field = std::make_shared<UIBaseTextField>(platform::Rect{10, 5, 200, 30});
//   field->setPlaceholder("Name");           // shown while the text is empty
//   field->setEditing(true);                 // hidden: the owner's first typed change
#pragma once

#include "platform/graphics/color.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

// Passes a field's callbacks on to `target`, which owns this forwarder and so outlives it.
class TextFieldDelegateForwarder : public platform::TextFieldDelegate {
public:
    explicit TextFieldDelegateForwarder(platform::TextFieldDelegate& target) : target_(target) {}
    bool textFieldShouldBeginEditing(platform::TextField& field) override {
        return target_.textFieldShouldBeginEditing(field);
    }
    void textFieldDidBeginEditing(platform::TextField& field) override {
        target_.textFieldDidBeginEditing(field);
    }
    bool textFieldShouldEndEditing(platform::TextField& field) override {
        return target_.textFieldShouldEndEditing(field);
    }
    void textFieldDidEndEditing(platform::TextField& field) override {
        target_.textFieldDidEndEditing(field);
    }
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        platform::TextField& field, platform::TextRange range,
        const std::string& replacement) override {
        return target_.textFieldShouldChangeCharactersInRangeReplacementString(field, range,
                                                                               replacement);
    }
    bool textFieldShouldClear(platform::TextField& field) override {
        return target_.textFieldShouldClear(field);
    }
    bool textFieldShouldReturn(platform::TextField& field) override {
        return target_.textFieldShouldReturn(field);
    }

private:
    platform::TextFieldDelegate& target_;
};

class UIBaseTextField : public platform::TextField {
public:
    static constexpr double kPlaceholderOpacity = 0.7;

    explicit UIBaseTextField(const platform::Rect& frame = {});

    const std::shared_ptr<platform::Label>& placeholderLabel() const { return placeholderLabel_; }
    const platform::Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const platform::Color& color);
    // The placeholder goes to the label only: the platform's own placeholder stays empty.
    void setPlaceholder(std::string placeholder) override;
    const std::string& placeholderText() const { return placeholderLabel_->text(); }
    void setText(std::string text) override;
    void setFont(const platform::Font& font) override;
    // True hides the placeholder even on an empty field; false shows it again while empty.
    void setEditing(bool editing);
    bool isPlaceholderVisible() const { return placeholderLabel_->alpha() > 0; }

    void layoutSubviews() override;
    std::string className() const override { return "UIBaseTextField"; }
    void describe(platform::ViewDescription& description) const override;

protected:
    // A field that takes no touches only shows a value (a form's date, an account): a value
    // wider than the field is drawn smaller, down to 11 points, then truncated with "…", rather
    // than cut off at the edge or run into the row's chevron.
    void drawTextInRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

private:
    std::shared_ptr<platform::Label> placeholderLabel_;
    platform::Color placeholderColor_;
};

class UISearchTextField;

// Every operation but the search is optional: the defaults make the field behave as a plain one.
class UISearchTextFieldDelegate {
public:
    virtual ~UISearchTextFieldDelegate() = default;
    // The whole suggested word for the text the field will hold, or nothing.
    virtual std::optional<std::string> searchTextFieldSearchWithText(UISearchTextField& field,
                                                                     const std::string& text) = 0;
    virtual bool searchTextFieldShouldBeginEditing(UISearchTextField&) { return true; }
    virtual void searchTextFieldDidBeginEditing(UISearchTextField&) {}
    virtual bool searchTextFieldShouldEndEditing(UISearchTextField&) { return true; }
    virtual void searchTextFieldDidEndEditing(UISearchTextField&) {}
    virtual bool searchTextFieldShouldChangeCharactersInRangeReplacementString(UISearchTextField&,
                                                                               platform::TextRange,
                                                                               const std::string&) {
        return true;
    }
    virtual bool searchTextFieldShouldClear(UISearchTextField&) { return true; }
    virtual bool searchTextFieldShouldReturn(UISearchTextField&) { return true; }
};

class UISearchTextField : public platform::View, public platform::TextFieldDelegate {
public:
    // How long after a change the suggestion is laid out again.
    static constexpr double kLayoutDelay = 0.05;

    explicit UISearchTextField(const platform::Rect& frame = {});

    std::shared_ptr<UISearchTextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UISearchTextFieldDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<UIBaseTextField>& textField() const { return textField_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }
    // The grey rest of the suggested word (empty when none).
    const std::string& suggestion() const { return label_->text(); }

    const std::string& text() const { return textField_->text(); }
    // Also empties the suggestion.
    void setText(std::string text);

    bool isFirstResponder() const override { return textField_->isFirstResponder(); }
    bool becomeFirstResponder() override { return textField_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return textField_->resignFirstResponder(); }
    void setUserInteractionEnabled(bool enabled);

    // Asks the delegate for the word completing `text` and shows its rest.
    void doSearch(const std::string& text);

    // --- The field's delegate -------------------------------------------------------------------
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldEndEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        platform::TextField& field, platform::TextRange range,
        const std::string& replacement) override;
    bool textFieldShouldClear(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

    void layoutSubviews() override;
    std::string className() const override { return "UISearchTextField"; }

private:
    void scheduleLayout();

    std::weak_ptr<UISearchTextFieldDelegate> delegate_;
    std::shared_ptr<UIBaseTextField> textField_;
    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<TextFieldDelegateForwarder> forwarder_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TextView : public platform::TextView {
public:
    static constexpr int kPlaceholderTag = 999;

    explicit TextView(const platform::Rect& frame = {});
    ~TextView() override;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const std::shared_ptr<platform::Label>& placeholderLabel() const { return placeholderLabel_; }
    void setText(std::string text) override;
    // Shows the placeholder exactly while the text is empty (nothing with no placeholder).
    void textChanged();

    void layoutSubviews() override;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "TextView"; }

private:
    std::string placeholder_;
    std::shared_ptr<platform::Label> placeholderLabel_;
    std::shared_ptr<void> observer_;
};

} // namespace ledrix
