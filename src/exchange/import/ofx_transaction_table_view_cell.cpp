/*
 * Draws one entry of an imported statement on top of the inherited transaction row. setOfxItem
 * stores the entry and then passes its transaction to setItem, which lets the base class fill the
 * row before showEntry replaces title, amount, date line, check state and stamp. layoutSubviews
 * moves the inherited labels aside for the check box and calls showEntry again, because a title
 * may depend on the label's final width. Currency and the duplicate warning flag are only read
 * inside showEntry, so they belong before the entry.
 */
#include "exchange/import/ofx_transaction_table_view_cell.h"

#include "ui/check_button.h"
#include "ui/image_button.h"
#include "ui/print_view.h"
#include "ui/ui_configuration.h"

#include "logic/import/ofx_transaction.h"
#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/uikit/label.h"

#include <algorithm>

namespace ledrix {

OfxTransactionTableViewCell::OfxTransactionTableViewCell(std::string reuseIdentifier)
    : PayCueTransactionTableViewCell(std::move(reuseIdentifier)) {
    setRecalculateOverdueTransactionsIfNeed(false);
    checkButton_ = UIRoundCheckButton::make({0, 0, 40, 40});
    contentView()->addSubview(checkButton_);
    printView_ = std::make_shared<PrintView>(platform::Rect{45, 46, 200, 12});
    printView_->setHidden(true);
    // The stamp is later laid over the row and brought to the front, so it must not take the taps
    // meant for what lies beneath it.
    printView_->setUserInteractionEnabled(false);
    contentView()->addSubview(printView_);
}

// Picks the colour from the kind's identifier; an entry without a transaction counts as -1 and
// gets none. Kind 8 goes by the sign of the entry's sum: 0 and 25 give green, -25 gives red.
std::optional<platform::Color> OfxTransactionTableViewCell::sumColor(const OfxTransaction& entry) {
    const int identifier = entry.transaction ? entry.transaction->typeIdentifier() : -1;
    const auto green = platform::Color::rgba255(0, 123, 0);
    const auto red = platform::Color::rgba255(150, 0, 0);
    switch (identifier) {
    case 1:
    case 4:
    case 5:
        return green;
    case 2:
    case 7:
        return platform::Color::rgba255(0, 0, 123);
    case 8:
        return entry.sum >= 0 ? green : red;
    case 0:
    case 3:
    case 6:
        return red;
    default:
        return std::nullopt;
    }
}

std::string OfxTransactionTableViewCell::confirmationText(const OfxTransaction& entry) {
    return localizedString(entry.correctDuplicate() ? "OfxDuplicateStamp"
                                                    : "OfxPossibleDuplicateStamp");
}

void OfxTransactionTableViewCell::setOfxItem(std::shared_ptr<OfxTransaction> entry) {
    // The entry is stored first because setItem ends in showEntry, which reads ofxItem_ and would
    // otherwise draw the former entry.
    ofxItem_ = std::move(entry);
    setItem(ofxItem_ ? ofxItem_->transaction.shared() : nullptr);
}

void OfxTransactionTableViewCell::setItem(std::shared_ptr<BaseObject> item) {
    // The base class fills the labels first; showEntry has to come second so that its texts and
    // colours are the ones that stay.
    PayCueTransactionTableViewCell::setItem(std::move(item));
    showEntry();
}

void OfxTransactionTableViewCell::showEntry() {
    if (!ofxItem_ || !ofxItem_->transaction || !checkButton_)
        return;
    const OfxTransaction& entry = *ofxItem_;
    const Transaction& t = *entry.transaction;
    // Sets the colour back to black before the kind is looked at, since a row shown earlier with a
    // missing account left its title red.
    titleLabel()->setTextColor(UIConfiguration::systemBlackColor());
    const auto accountTitle = [&](const std::shared_ptr<Balance>& account,
                                  const std::string& missingKey) {
        if (account) {
            titleLabel()->setText(account->name());
        } else {
            titleLabel()->setText(localizedString(missingKey));
            titleLabel()->setTextColor(platform::Color::redColor());
        }
    };
    switch (t.typeIdentifier()) {
    // A transfer is titled by its other account: the sending one for incoming money, the receiving
    // one for outgoing money.
    case 2:
        if (entry.isIncome)
            accountTitle(t.cashFlow(), "OfxNoCashFlowTitleCell");
        else
            accountTitle(t.secondCashFlow(), "OfxNoSecondCashFlowTitle");
        break;
    case 3:
    case 4:
        accountTitle(t.assets(), "OfxNoAssetsTitle");
        break;
    case 5:
    case 6:
        accountTitle(t.liabilities(), "OfxNoLiabilitiesTitle");
        break;
    default:
        titleLabel()->setText(TransactionMethods::titleStringForWidth(
            *entry.transaction, titleLabel()->font(), titleLabel()->frame().size.width));
        break;
    }
    // Later sources replace earlier ones: the statement's currency, then the first account's, then
    // for an incoming transfer the second account's, because there the second account is the
    // statement's own and entry.sum is in its currency.
    std::optional<std::string> symbol;
    if (currency_)
        symbol = currency_->symbol();
    if (t.cashFlow())
        symbol = t.cashFlow()->currencySymbol();
    if (entry.isIncomingTransfer() && t.secondCashFlow())
        symbol = t.secondCashFlow()->currencySymbol();
    sumLabel()->setText(RoundingMethods::bankingRoundingString(
        RoundingMethods::bankingRounding(entry.sum), symbol));
    // A kind without a colour leaves the label's colour as it is.
    if (const auto color = sumColor(entry))
        sumLabel()->setTextColor(*color);
    const std::string typeName = t.transactionType() ? t.transactionType()->name() : std::string();
    otherLabel()->setText(t.date() ? Formatters::shared().shortDateTimeString(*t.date()) + " - " +
                                         typeName
                                   : typeName);
    checkButton_->setChecked(entry.isSelected);
    // The stamp is hidden first and then chosen by three tests in rising priority. An entry that
    // is repeated and also has candidates, with the warning on, ends with the duplicate stamp
    // instead of the error text, while its check box stays hidden.
    printView_->setHidden(true);
    if (entry.isImported && !entry.isRepeated) {
        printView_->setHidden(false);
        printView_->setPrintText(localizedString("OfxImported"));
        printView_->setPrintColor(platform::Color::rgba(0.082, 0.408, 0.016, 0.5));
    }
    checkButton_->setHidden(entry.isRepeated);
    if (entry.isRepeated) {
        printView_->setHidden(false);
        printView_->setPrintText(localizedString("ErrorDialogTitle"));
        printView_->setPrintColor(platform::Color::redColor());
    }
    if (entry.hasConfirmation() && showDuplicateWarning_) {
        printView_->setHidden(false);
        printView_->setPrintText(confirmationText(entry));
        printView_->setPrintColor(entry.correctDuplicate()
                                      ? platform::Color::rgba(0.196, 0.31, 0.522, 1)
                                      : platform::Color::redColor());
    }
    printView_->setNeedsDisplay();
}

void OfxTransactionTableViewCell::layoutSubviews() {
    PayCueTransactionTableViewCell::layoutSubviews();
    registerCheckButton()->setAlpha(0);
    // The check box stands where the bills row shows the kind's icon.
    imageButton()->setHidden(true);
    setSectionType(0);
    const platform::Size content = contentView()->bounds().size;
    checkButton_->setFrame({0, 0, 40, content.height});
    // Moves the left edge to 40 but keeps the right edge: a label from 60 to 200 becomes one from
    // 40 with width 160. The max keeps the width from going negative when the right edge lies left
    // of 40.
    for (const auto& label : {titleLabel(), sumLabel()}) {
        platform::Rect frame = label->frame();
        const double right = frame.maxX();
        frame.origin.x = 40;
        frame.size.width = std::max(0.0, right - 40);
        label->setFrame(frame);
    }
    // Copies the title's edges, so it has to follow the loop that sets them.
    platform::Rect second = otherLabel()->frame();
    second.origin.x = titleLabel()->frame().origin.x;
    second.size.width = titleLabel()->frame().size.width;
    otherLabel()->setFrame(second);
    printView_->setFrame({content.width / 4 + 5, 0, content.width, content.height - 7});
    contentView()->bringSubviewToFront(printView_.get());
    printView_->setNeedsDisplay();
    // Fills the row again now that the title label has its final width, which titleStringForWidth
    // uses to build the text.
    showEntry();
}

} // namespace ledrix
