// The editing cells of the form screens: one value per row, built once in code by the screen
// and kept in a field.
//
//   UITextEditTableViewCell          a title ("Name:") and a text field filling the rest of the
//                                    row; the empty field shows the row's name until typing
//                                    begins. The amount cells build on it (amount_cells.h).
//   UIImageAndTextEditTableViewCell  an icon standing left of the row and a bold text field
//   UIImageTableViewCell             an icon, a read-only text (or a grey placeholder) and a
//                                    clear button
//   UISwitchTableViewCell            a title and the drawn switch
//   UICheckButtonTableViewCell       a title and a check box, on the right or the left
//   UISettingCell                    a title and a right-aligned value ("Food: Lunch", or
//                                    @EmptyTitle) with a clear button
//   UIGrayCell                       a greyed, read-only title and text
//   PayeeTableViewCell               the payee entry: completes the typed name from the stored
//                                    payees and shows the match's icon
//
//   auto name = std::make_shared<UITextEditTableViewCell>("name");
//   name->setTextString("Name");          // title "Name:", placeholder "Name"
//   name->textField()->setText(payee->name());
#pragma once

#include "ui/base_table_view.h"
#include "ui/text_fields.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class BaseObject;
class Payee;
class PayeeLogic;
class UICheckButton;
class UICustomButton;
class UICustomSwitch;
class UIImageButton;

// The field callbacks of the editing cells: the placeholder of their UIBaseTextField hides with
// the first typed change (or when a filled field gets the focus) and shows again when editing
// ends or the field is cleared; return resigns the focus.
class PlaceholderFieldDelegate : public platform::TextFieldDelegate {
public:
    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        platform::TextField& field, platform::TextRange range,
        const std::string& replacement) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldClear(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;
};

class UITextEditTableViewCell : public UIBaseTableViewCell, public PlaceholderFieldDelegate {
public:
    explicit UITextEditTableViewCell(std::string reuseIdentifier);
    UITextEditTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<UIBaseTextField>& textField() const { return textField_; }
    // The title without the colon setTextString added.
    std::string textString() const;
    // Title "text:", placeholder "text".
    void setTextString(const std::string& text);
    bool resignFirstResponder() override;

    void layoutSubviews() override;
    std::string className() const override { return "UITextEditTableViewCell"; }

private:
    void commonInit();

    std::shared_ptr<UIBaseTextField> textField_;
    std::shared_ptr<TextFieldDelegateForwarder> forwarder_;
};

class UIImageAndTextEditTableViewCell : public UIBaseTableViewCell,
                                        public PlaceholderFieldDelegate {
public:
    explicit UIImageAndTextEditTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<UIBaseTextField>& textField() const { return textField_; }
    const std::string& textString() const { return textField_->text(); }
    void setTextString(const std::string& text) { textField_->setText(text); }
    const std::string& placeholder() const { return textField_->placeholderText(); }
    void setPlaceholder(const std::string& text) { textField_->setPlaceholder(text); }
    const platform::Font& font() const { return textField_->font(); }
    void setFont(const platform::Font& font) { textField_->setFont(font); }
    std::shared_ptr<const platform::Image> imageValue() const;
    void setImageValue(std::shared_ptr<const platform::Image> image);
    // The icon (its "choose" text and touches) and the field follow the flag.
    void setEditable(bool editable);
    void setTextEditable(bool editable);
    void setImageEditable(bool editable);
    // The editors open the icon chooser from the icon.
    void addImageButtonAction(platform::Control::Action action, unsigned events,
                              const void* owner = nullptr);

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;
    std::string className() const override { return "UIImageAndTextEditTableViewCell"; }

private:
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<UIBaseTextField> textField_;
    std::shared_ptr<TextFieldDelegateForwarder> forwarder_;
};

class UIImageTableViewCell : public UIBaseTableViewCell {
public:
    explicit UIImageTableViewCell(std::string reuseIdentifier);
    // The row of an editor that opens a picker: the localised placeholder until something is
    // chosen, a disclosure arrow, the blue highlight of a tap and no clear button.
    static std::shared_ptr<UIImageTableViewCell> pickerRow(std::string reuseIdentifier,
                                                           const std::string& placeholderKey);

    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<UICustomButton>& clearButton() const { return clearButton_; }
    const std::optional<std::string>& textString() const { return textString_; }
    // A text that is present and not "" shows in bold brown; otherwise the placeholder shows in
    // light grey.
    void setTextString(std::optional<std::string> text);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    std::shared_ptr<const platform::Image> imageValue() const;
    void setImageValue(std::shared_ptr<const platform::Image> image);
    // 0.5 for a soft-deleted record.
    void setImageAlpha(double alpha);
    void setClearButtonHidden(bool hidden);
    void addClearButtonAction(platform::Control::Action action, unsigned events,
                              const void* owner = nullptr);

    void layoutSubviews() override;
    std::string className() const override { return "UIImageTableViewCell"; }

private:
    void showTextOrPlaceholder();

    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<UICustomButton> clearButton_;
    std::optional<std::string> textString_;
    std::optional<std::string> placeholder_;
};

class UISwitchTableViewCell : public UIBaseTableViewCell {
public:
    explicit UISwitchTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<UICustomSwitch>& customSwitch() const { return customSwitch_; }
    bool on() const;
    void setOn(bool on, bool animated = false);
    bool allowUserSlide() const;
    void setAllowUserSlide(bool allow);
    // The switch sends value-changed after every tap or drag.
    void addSwitchAction(platform::Control::Action action, unsigned events,
                         const void* owner = nullptr);

    void layoutSubviews() override;
    std::string className() const override { return "UISwitchTableViewCell"; }

private:
    std::shared_ptr<UICustomSwitch> customSwitch_;
};

class UICheckButtonTableViewCell : public UIBaseTableViewCell {
public:
    explicit UICheckButtonTableViewCell(std::string reuseIdentifier);
    UICheckButtonTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<UICheckButton>& customSwitch() const { return customSwitch_; }
    bool on() const;
    void setOn(bool on);
    void addSwitchAction(platform::Control::Action action, unsigned events,
                         const void* owner = nullptr);
    bool checkButtonOnLeft() const { return checkButtonOnLeft_; }
    void setCheckButtonOnLeft(bool onLeft) {
        checkButtonOnLeft_ = onLeft;
        setNeedsLayout();
    }

    void layoutSubviews() override;
    std::string className() const override { return "UICheckButtonTableViewCell"; }

private:
    void setUp();

    std::shared_ptr<UICheckButton> customSwitch_;
    bool checkButtonOnLeft_ = false;
};

class UISettingCell : public UIBaseTableViewCell {
public:
    explicit UISettingCell(std::string reuseIdentifier);

    // Not wired here: the owner adds its action.
    const std::shared_ptr<UICustomButton>& clearButton() const { return clearButton_; }
    void setClearButton(std::shared_ptr<UICustomButton> button);
    const std::shared_ptr<platform::Label>& itemLabel() const { return itemLabel_; }
    void setTextString(const std::string& text);
    // A category shows its full name ("Food: Lunch"), any other record its name; nothing shows
    // @EmptyTitle on a wider label and hides the clear button.
    void setObject(const std::shared_ptr<BaseObject>& record);

    std::string className() const override { return "UISettingCell"; }

private:
    std::shared_ptr<UICustomButton> clearButton_;
    std::shared_ptr<platform::Label> itemLabel_;
};

class UIGrayCell : public UIBaseTableViewCell {
public:
    explicit UIGrayCell(std::string reuseIdentifier);

    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<platform::View>& grayView() const { return grayView_; }
    std::string textString() const;
    // Title "text:", and the text itself in the field.
    void setTextString(const std::string& text);

    void layoutSubviews() override;
    std::string className() const override { return "UIGrayCell"; }

private:
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::View> grayView_;
};

// Posted with the field's text (a std::string user info) when return ends a payee entry.
inline const std::string PayeeTableViewCellTextChangedNotification =
    "PayeeTableViewCellTextChanged";

class PayeeTableViewCell : public UIBaseTableViewCell, public UISearchTextFieldDelegate {
public:
    PayeeTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);
    ~PayeeTableViewCell() override;

    const std::shared_ptr<UISearchTextField>& textField() const { return textField_; }
    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<UICustomButton>& clearButton() const { return clearButton_; }
    void setClearButton(std::shared_ptr<UICustomButton> button);
    // The open profile's payee logic (not held); the cell takes the locator's data store's at
    // creation.
    std::shared_ptr<PayeeLogic> logic() const { return logic_.lock(); }
    void setLogic(std::weak_ptr<PayeeLogic> logic) { logic_ = std::move(logic); }

    const std::shared_ptr<Payee>& payee() const { return payee_; }
    // Shows the record's icon and name ("" without one) at once.
    void setPayee(std::shared_ptr<Payee> payee);
    const std::string& payeeName() const { return textField_->text(); }
    // Puts the text in the field; the match becomes the payee named exactly so, if any.
    void setPayeeName(const std::string& name);

    bool isFirstResponder() const override { return textField_->isFirstResponder(); }
    bool becomeFirstResponder() override { return textField_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return textField_->resignFirstResponder(); }
    void setUserInteractionEnabled(bool enabled) { textField_->setUserInteractionEnabled(enabled); }

    // The first payee by name beginning with the typed text; its name is the suggestion.
    std::optional<std::string> searchTextFieldSearchWithText(UISearchTextField& field,
                                                             const std::string& text) override;
    bool searchTextFieldShouldReturn(UISearchTextField& field) override;

    void layoutSubviews() override;
    std::string className() const override { return "PayeeTableViewCell"; }

private:
    class SearchForwarder;
    void showIconOf(const std::shared_ptr<Payee>& payee);

    std::shared_ptr<UISearchTextField> textField_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<UICustomButton> clearButton_;
    std::shared_ptr<Payee> payee_;
    std::weak_ptr<PayeeLogic> logic_;
    std::shared_ptr<SearchForwarder> forwarder_;
};

// The title without its last character (the colon a setTextString added); "" stays "".
std::string titleWithoutColon(const std::string& title);

} // namespace ledrix
