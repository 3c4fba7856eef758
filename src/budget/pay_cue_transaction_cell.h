// The bills row: one transaction with its title, its amount coloured by kind, its date and type,
// and a background and pay/undo button in the colour of its bills group (0 paid green, 1 due
// soon blue, 2 overdue red). The bills tab, the budget transaction list and the imported-rows
// list show their transactions in it; the opening balance and balance adjustment rows use the
// system variant, which names the account and never shows the button.
//
//   auto cell = std::make_shared<PayCueTransactionTableViewCell>("PayCueTransactionTableViewCell");
//   cell->registerCheckButton()->addAction(pay, platform::ControlEventTouchUpInside, owner);
//   cell->setRecalculateOverdueTransactionsIfNeed(paymentsInFlight == 0);
//   cell->setItem(transaction);
//
// The group colour follows the row's own transaction (class type and date), never the section
// it is listed in. Every layout pass shows the item again, so a planned occurrence whose date
// passes while it is on screen turns red and asks the transaction logic to recount its overdue
// list (only while the recount flag is set).
#pragma once

#include "ui/base_table_view.h"

#include "platform/graphics/color.h"
#include "platform/uikit/button.h"

#include <memory>
#include <string>

namespace platform {
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class Transaction;
class TransactionLogic;
class UIImageButton;

// The pay (conduct) and undo (roll back) button of a bills row; it carries the row's item.
class PayCueCheckButton : public platform::Button {
public:
    explicit PayCueCheckButton(const platform::Rect& frame = {});

    const std::shared_ptr<BaseObject>& item() const { return item_; }
    void setItem(std::shared_ptr<BaseObject> item) { item_ = std::move(item); }
    int sectionType() const { return sectionType_; }
    // "registeredButton.png", "plannedButton.png", "overdueButton.png" for 0, 1, 2; no image
    // for other values.
    void setSectionType(int sectionType);
    static std::string imageNameForSectionType(int sectionType);

    std::string className() const override { return "PayCueCheckButton"; }
    void describe(platform::ViewDescription& description) const override;

private:
    std::shared_ptr<BaseObject> item_;
    int sectionType_ = -1;
};

class PayCueTransactionTableViewCell : public UIBaseTableViewCell {
public:
    explicit PayCueTransactionTableViewCell(std::string reuseIdentifier);

    // The bills group of a transaction: 0 for posted and imported ones, 1 for automatic ones,
    // templates and planned ones not yet due, 2 for planned ones dated before now; -1 for other
    // class types.
    static int sectionTypeForTransaction(const Transaction& transaction);
    // The amount colour of the kinds 0 to 6 (expense kinds dark red, income kinds dark green,
    // transfers dark blue); none for other kinds.
    static std::optional<platform::Color> sumColorForTypeIdentifier(int typeIdentifier);

    void setItem(std::shared_ptr<BaseObject> item) override;
    // Applies a group's background and button picture (the field keeps its value).
    void setSectionType(int sectionType);
    int sectionType() const { return sectionType_; }
    // The group the background now shows (-1 before any).
    int shownSectionType() const { return shownSectionType_; }
    bool indent() const { return indent_; }
    void setIndent(bool indent);
    const std::shared_ptr<PayCueCheckButton>& registerCheckButton() const {
        return registerCheckButton_;
    }
    void setRegisterCheckButton(std::shared_ptr<PayCueCheckButton> button);
    bool recalculateOverdueTransactionsIfNeed() const {
        return recalculateOverdueTransactionsIfNeed_;
    }
    void setRecalculateOverdueTransactionsIfNeed(bool recalculate) {
        recalculateOverdueTransactionsIfNeed_ = recalculate;
    }
    // The logic that decides on the button and counts overdue bills; the open profile's
    // transaction logic when none was set.
    void setTransactionLogic(std::weak_ptr<TransactionLogic> logic) { logic_ = std::move(logic); }
    std::shared_ptr<TransactionLogic> transactionLogic() const;

    const std::shared_ptr<platform::ImageView>& fon() const { return fon_; }
    const std::shared_ptr<platform::ImageView>& background() const { return background_; }
    const std::shared_ptr<platform::ImageView>& basisView() const { return basisView_; }
    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& sumLabel() const { return sumLabel_; }
    const std::shared_ptr<platform::Label>& otherLabel() const { return otherLabel_; }

    double indentContentForAccessory() const override { return 40; }
    void layoutSubviews() override;
    std::string className() const override { return "PayCueTransactionTableViewCell"; }
    void describe(platform::ViewDescription& description) const override;

protected:
    // Shows the item without asking for the overdue recount (the layout's re-show of a system
    // row goes through here too).
    void showItem(const std::shared_ptr<BaseObject>& item);
    // The background view's bounds with the indent applied.
    platform::Rect rowRect() const;

private:
    std::shared_ptr<platform::ImageView> fon_;
    std::shared_ptr<platform::ImageView> background_;
    std::shared_ptr<platform::ImageView> basisView_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Button> basisButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> sumLabel_;
    std::shared_ptr<platform::Label> otherLabel_;
    int sectionType_ = 0;
    int shownSectionType_ = -1;
    bool indent_ = true;
    std::shared_ptr<PayCueCheckButton> registerCheckButton_;
    bool recalculateOverdueTransactionsIfNeed_ = true;
    std::weak_ptr<TransactionLogic> logic_;
};

// The row of an opening balance or a balance adjustment: the account's name and picture, the
// description after the name as far as it fits, and no button.
class PayCueSystemTransactionTableViewCell : public PayCueTransactionTableViewCell {
public:
    using PayCueTransactionTableViewCell::PayCueTransactionTableViewCell;

    void setItem(std::shared_ptr<BaseObject> item) override;
    void layoutSubviews() override;
    std::string className() const override { return "PayCueSystemTransactionTableViewCell"; }

private:
    void showSystemItem(const std::shared_ptr<BaseObject>& item);
};

} // namespace ledrix
