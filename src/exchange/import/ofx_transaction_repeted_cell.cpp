/*
 * Shows one chosen duplicate transaction in a table row, or a prompt to choose one. setOfxItem
 * keeps the import row, passes its transaction to the inherited item and fills the icon and texts,
 * then asks for a layout pass. layoutSubviews then reads those texts back to work out the column
 * widths, so content has to be set before the frames can be right. Both methods branch on whether
 * a transaction is present and must agree on what the empty state looks like.
 */
#include "exchange/import/ofx_transaction_repeted_cell.h"

#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/import/ofx_transaction.h"
#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_methods.h"
#include "store/balance.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/graphics/font.h"
#include "platform/graphics/text.h"
#include "platform/uikit/label.h"

#include <algorithm>

namespace ledrix {

namespace {

std::shared_ptr<platform::Label> repetedCellLabel(bool rightAligned) {
    auto label = std::make_shared<platform::Label>();
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(platform::Font::boldSystemFontOfSize(Formatters::kSystemFontSize));
    label->setTextColor(UIConfiguration::systemBraunColor());
    if (rightAligned)
        label->setTextAlignment(platform::TextAlignment::Right);
    return label;
}

} // namespace

OfxTransactionRepetedTableViewCell::OfxTransactionRepetedTableViewCell(std::string reuseIdentifier)
    : ItemTableViewCell(std::move(reuseIdentifier)) {
    // The row draws its own icon and texts; the inherited ones stay empty and hidden.
    ItemTableViewCell::imageButton()->setHidden(true);
    title()->setHidden(true);
    name()->setHidden(true);
    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setShowBackground(false);
    // The icon is only a picture here; with interaction off it does not act as a button of its own
    // inside the row.
    imageButton_->setUserInteractionEnabled(false);
    contentView()->addSubview(imageButton_);
    titleLabel_ = repetedCellLabel(false);
    titleLabel_->setNumberOfLines(10);
    contentView()->addSubview(titleLabel_);
    sumLabel_ = repetedCellLabel(true);
    contentView()->addSubview(sumLabel_);
    otherLabel_ = repetedCellLabel(true);
    otherLabel_->setFont(sumLabel_->font());
    contentView()->addSubview(otherLabel_);
    setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    clearButton();
    // Starts the row in its empty state, with the prompt as title and the clear button hidden,
    // before a caller hands over an item.
    setOfxItem(nullptr);
}

void OfxTransactionRepetedTableViewCell::addClearButtonAction(platform::Control::Action action,
                                                              unsigned events, const void* owner) {
    clearButton()->addAction(std::move(action), events, owner);
}

void OfxTransactionRepetedTableViewCell::setOfxItem(std::shared_ptr<OfxTransaction> item) {
    ofxItem_ = std::move(item);
    // A missing import row and an import row without a transaction both end as null here, so they
    // are shown alike.
    const std::shared_ptr<Transaction> t = ofxItem_ ? ofxItem_->transaction.shared() : nullptr;
    setItem(t);
    if (t) {
        imageButton_->setImage(TransactionMethods::transactionImage(*t));
        titleLabel_->setText(TransactionMethods::titleStringForWidth(
            *t, titleLabel_->font(), titleLabel_->frame().size.width));
        // Without an account there is no currency symbol to show, and the amount is formatted with
        // none.
        const std::optional<std::string> symbol =
            t->cashFlow() ? std::optional(t->cashFlow()->currencySymbol()) : std::nullopt;
        sumLabel_->setText(RoundingMethods::bankingRoundingString(
            RoundingMethods::bankingRounding(t->sum()), symbol));
        otherLabel_->setText(t->date() ? Formatters::shared().shortDateString(*t->date())
                                       : std::string());
    } else {
        titleLabel_->setText(localizedString("TapToSelectTitle"));
    }
    setClearButtonHidden(t == nullptr);
    setNeedsLayout();
}

void OfxTransactionRepetedTableViewCell::layoutSubviews() {
    ItemTableViewCell::layoutSubviews();
    const platform::Rect B =
        backgroundView() ? backgroundView()->bounds() : contentView()->bounds();
    // In the empty state the icon, amount and date get empty frames, which also keeps texts left
    // from an earlier item out of sight.
    if (!ofxItem_ || !ofxItem_->transaction) {
        imageButton_->setFrame({});
        sumLabel_->setFrame({});
        otherLabel_->setFrame({});
        titleLabel_->setFrame({B.minX() + 5, B.midY() - 10, B.size.width, 20});
        return;
    }
    const double iconWidth = imageButton_->image() ? B.size.height : 0;
    // Both right-hand texts share the wider one's width. With texts 60 and 45 wide, w is 60; if
    // the clear button starts at 260 in a 44 high row whose left edge is 0, the amount starts at
    // 260 - 60 - 7 = 193 and the title runs from 44 for 149 points, ending where the amount
    // begins.
    const double w =
        std::min(std::max(platform::sizeWithFont(sumLabel_->text(), sumLabel_->font()).width,
                          platform::sizeWithFont(otherLabel_->text(), otherLabel_->font()).width),
                 B.size.width);
    imageButton_->setFrame({B.minX(), 0, B.size.height, B.size.height});
    const double clearLeft = clearButton()->frame().minX();
    sumLabel_->setFrame({clearLeft - w - 7, 0, w, 20});
    otherLabel_->setFrame(
        {sumLabel_->frame().minX(), sumLabel_->frame().maxY(), w, B.size.height / 2});
    titleLabel_->setFrame(
        {B.minX() + iconWidth, B.midY() - 10, sumLabel_->frame().minX() - iconWidth, 20});
}

} // namespace ledrix
