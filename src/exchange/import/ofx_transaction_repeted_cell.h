// The row of the imported entry editor that shows the stored transaction the user marked as the
// entry's duplicate: its icon, title, amount and short date, with a clear button that drops the
// choice. Without a chosen duplicate it invites a tap ("TapToSelectTitle").
//
//   auto cell = std::make_shared<OfxTransactionRepetedTableViewCell>("Repeted");
//   cell->addClearButtonAction([](platform::Control&) { ... },
//   platform::ControlEventTouchUpInside); cell->setOfxItem(entry->confirmationObject());
//
// Layout: with an item the icon is a square as high as the row at its left, the amount and date
// stand right-aligned before the clear button in a column as wide as the wider of the two texts
// (at most the row's width), and the title fills the space between; without an item only the
// title shows, 5 points from the left.
#pragma once

#include "ui/list_cells.h"

#include "platform/uikit/control.h"

#include <memory>
#include <string>

namespace platform {
class Label;
}

namespace ledrix {

class UIImageButton;
struct OfxTransaction;

class OfxTransactionRepetedTableViewCell : public ItemTableViewCell {
public:
    explicit OfxTransactionRepetedTableViewCell(std::string reuseIdentifier);

    // The chosen duplicate (a stored transaction wrapped as an import row), or none. The cell's
    // inherited item is the duplicate's transaction.
    const std::shared_ptr<OfxTransaction>& ofxItem() const { return ofxItem_; }
    void setOfxItem(std::shared_ptr<OfxTransaction> item);

    void addClearButtonAction(platform::Control::Action action, unsigned events,
                              const void* owner = nullptr);

    const std::shared_ptr<UIImageButton>& repetedImageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& sumLabel() const { return sumLabel_; }
    const std::shared_ptr<platform::Label>& otherLabel() const { return otherLabel_; }

    void layoutSubviews() override;
    std::string className() const override { return "OfxTransactionRepetedTableViewCell"; }

private:
    std::shared_ptr<OfxTransaction> ofxItem_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> sumLabel_;
    std::shared_ptr<platform::Label> otherLabel_;
};

} // namespace ledrix
