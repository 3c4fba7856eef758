// One entry of the import file screen: the bills row with a round check box at its left, the
// title of its kind (the other account of a transfer, the asset or loan account, red when it is
// still missing), the amount coloured by kind, the date and kind, and a stamp: "imported" for an
// entry already in the books, red "error" for an entry repeated in the file (which has no check
// box), and, while the duplicate display is on, the duplicate stamp of an entry with candidates.
//
//   auto cell = std::make_shared<OfxTransactionTableViewCell>("OfxTransactionTableViewCell");
//   cell->setShowDuplicateWarning(parser.showDuplicateWarning());
//   cell->setCurrency(parser.currency());
//   cell->setOfxItem(entry);
#pragma once

#include "budget/pay_cue_transaction_cell.h"

#include "platform/graphics/color.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class Currency;
class PrintView;
class UIRoundCheckButton;
struct OfxTransaction;

class OfxTransactionTableViewCell : public PayCueTransactionTableViewCell {
public:
    explicit OfxTransactionTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<OfxTransaction>& ofxItem() const { return ofxItem_; }
    void setOfxItem(std::shared_ptr<OfxTransaction> entry);
    // The amount colour of an entry by its kind; none for kinds without one.
    static std::optional<platform::Color> sumColor(const OfxTransaction& entry);
    // The stamp of an entry with possible duplicates.
    static std::string confirmationText(const OfxTransaction& entry);

    const std::shared_ptr<UIRoundCheckButton>& checkButton() const { return checkButton_; }
    const std::shared_ptr<PrintView>& printView() const { return printView_; }
    bool showDuplicateWarning() const { return showDuplicateWarning_; }
    void setShowDuplicateWarning(bool show) { showDuplicateWarning_ = show; }
    // The statement's currency, whose symbol an entry shows when its transaction has no account
    // to give one; given before the entry.
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }

    void setItem(std::shared_ptr<BaseObject> item) override;
    void layoutSubviews() override;
    std::string className() const override { return "OfxTransactionTableViewCell"; }

private:
    void showEntry();

    std::shared_ptr<OfxTransaction> ofxItem_;
    std::shared_ptr<UIRoundCheckButton> checkButton_;
    std::shared_ptr<PrintView> printView_;
    std::shared_ptr<Currency> currency_;
    bool showDuplicateWarning_ = false;
};

} // namespace ledrix
