// The editing cells of the form screens: one value per row.
//
// UITextEditTableViewCell: a title ("Name:") and a text field that fills the rest of the row; the
// empty field shows the row's name as its placeholder until typing begins.
//
//   auto name = std::make_shared<UITextEditTableViewCell>("name");
//   name->setTextString("Name");          // title "Name:", placeholder "Name"
//   name->textField()->setText(payee->name());
//
// The amount cells build on it (amount_cells.h).
#pragma once

#include "ui/base_table_view.h"
#include "ui/text_fields.h"

#include <memory>
#include <string>

namespace ledrix {

class UITextEditTableViewCell : public UIBaseTableViewCell, public platform::TextFieldDelegate {
public:
    explicit UITextEditTableViewCell(std::string reuseIdentifier);
    UITextEditTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<UIBaseTextField>& textField() const { return textField_; }
    // The title without the colon setTextString added.
    std::string textString() const;
    // Title "text:", placeholder "text".
    void setTextString(const std::string& text);
    bool resignFirstResponder() override;

    // --- The field's delegate -------------------------------------------------------------------
    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        platform::TextField& field, platform::TextRange range,
        const std::string& replacement) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldClear(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

    void layoutSubviews() override;
    std::string className() const override { return "UITextEditTableViewCell"; }

private:
    void commonInit();

    std::shared_ptr<UIBaseTextField> textField_;
    std::shared_ptr<TextFieldDelegateForwarder> forwarder_;
};

// The title without its last character (the colon a setTextString added); "" stays "".
std::string titleWithoutColon(const std::string& title);

} // namespace ledrix
