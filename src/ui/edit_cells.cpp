#include "ui/edit_cells.h"

#include "ui/ui_configuration.h"

#include "platform/graphics/text.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_range.h"

namespace ledrix {

std::string titleWithoutColon(const std::string& title) {
    if (title.empty())
        return title;
    return platform::substringWithRange(title, {0, platform::characterCount(title) - 1});
}

// --- UITextEditTableViewCell ---------------------------------------------------------------------

UITextEditTableViewCell::UITextEditTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    commonInit();
}

UITextEditTableViewCell::UITextEditTableViewCell(platform::TableViewCellStyle style,
                                                 std::string reuseIdentifier)
    : UIBaseTableViewCell(style, std::move(reuseIdentifier)) {
    commonInit();
}

void UITextEditTableViewCell::commonInit() {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    forwarder_ = std::make_shared<TextFieldDelegateForwarder>(*this);
    textField_ = std::make_shared<UIBaseTextField>();
    textField_->setFont(UIConfiguration::systemFont());
    textField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    textField_->setBackgroundColor(platform::Color::clearColor());
    textField_->setDelegate(forwarder_);
    textField_->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    textLabel()->setText("");
    textLabel()->setFont(UIConfiguration::systemFont());
    contentView()->addSubview(textField_);
}

std::string UITextEditTableViewCell::textString() const {
    return titleWithoutColon(textLabel()->text());
}

void UITextEditTableViewCell::setTextString(const std::string& text) {
    textLabel()->setText(text + ":");
    textField_->setPlaceholder(text);
    setNeedsLayout();
}

bool UITextEditTableViewCell::resignFirstResponder() {
    const bool resigned = UIBaseTableViewCell::resignFirstResponder();
    textField_->resignFirstResponder();
    return resigned;
}

void UITextEditTableViewCell::textFieldDidBeginEditing(platform::TextField&) {
    if (!textField_->text().empty())
        textField_->setEditing(true);
}

bool UITextEditTableViewCell::textFieldShouldChangeCharactersInRangeReplacementString(
    platform::TextField&, platform::TextRange, const std::string&) {
    textField_->setEditing(true);
    return true;
}

void UITextEditTableViewCell::textFieldDidEndEditing(platform::TextField&) {
    textField_->setEditing(false);
}

bool UITextEditTableViewCell::textFieldShouldClear(platform::TextField&) {
    textField_->setText("");
    textField_->setEditing(false);
    return true;
}

bool UITextEditTableViewCell::textFieldShouldReturn(platform::TextField&) {
    textField_->resignFirstResponder();
    return true;
}

void UITextEditTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Rect content = contentView()->bounds();
    const double width = content.size.width;
    const double height = content.size.height;
    const auto& title = textLabel();
    platform::Rect field;
    if (title->text().empty()) {
        field = {5, 2, width - 10, height - 2};
    } else {
        const double titleWidth = platform::sizeWithFont(title->text(), title->font()).width;
        const platform::Rect label = title->frame();
        field = {label.origin.x + titleWidth + 5, label.origin.y, width - titleWidth - 15,
                 label.size.height};
    }
    if (accessoryView() && accessoryView()->isHidden() &&
        accessoryType() == platform::TableViewCellAccessoryType::None && accessoryButton())
        field.size.width += accessoryButton()->frame().size.width;
    textField_->setFrame(field);
    contentView()->bringSubviewToFront(textField_.get());
    if (tableStyle() == 1)
        textField_->setPlaceholderColor(UIConfiguration::systemBraunColor());
    title->setTextColor(UIConfiguration::modalDarkBraunColor());
    textField_->setTextColor(UIConfiguration::systemBraunColor());
}

} // namespace ledrix
