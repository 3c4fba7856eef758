// CurrencyViewController: the editor of one currency: its name, its value against the base
// currency and whether it is a favourite; a tap on the last row makes it the base currency of the
// profile. Currencies are neither created nor deleted here.
//
//   auto editor = std::make_shared<CurrencyViewController>(euro);
//   navigationController()->pushViewController(editor, true);
//
// The value row shows and takes 1 / rate, the worth of one unit in the base currency. Save
// refuses a value whose rate could not be a divisor or lies outside the rates the rate service
// may bring (isAcceptableRateValue) with "CurrencyErrorNullRate".
//
// Design notes:
//  1. A base switch is written at once, on the table's serial load queue; name, value and
//     favourite only on Save.
//  2. Save never overtakes a base switch: pressed while one is queued or running, it runs on the
//     main queue once the switch has finished. So the switch rebases every rate on the rate the
//     currency had before, and Save then stores rate 1.
//  3. After a switch the value row's caption shows the new base's symbol on both sides (1 = 1).
#pragma once

#include "ui/base_view_controller.h"
#include "ui/edit_cells.h"

#include <memory>
#include <string>

namespace ledrix {

class Currency;
class CurrencyLogic;
class UICalculatorEditTableViewCell;
class UISwitchTableViewCell;
class UITextEditTableViewCell;

// The editor's first row: the currency's flag and code, with a placeholder text and a clear
// button hidden at first.
class CurrencyImageTableViewCell : public UIImageTableViewCell {
public:
    explicit CurrencyImageTableViewCell(std::string reuseIdentifier);
    std::shared_ptr<const platform::Image> image() const { return imageValue(); }
    void setImage(std::shared_ptr<const platform::Image> image) { setImageValue(std::move(image)); }
    void layoutSubviews() override;
    std::string className() const override { return "CurrencyImageTableViewCell"; }
};

class CurrencyViewController : public UIBaseTableViewController {
public:
    // The smallest and largest rate a currency may have, as for downloaded rates.
    static constexpr double kMinimumRate = 1e-9;
    static constexpr double kMaximumRate = 1e9;

    explicit CurrencyViewController(std::shared_ptr<Currency> currency);
    ~CurrencyViewController() override;

    // Whether a typed value of one unit in the base currency gives a usable rate (1 / value):
    // finite, above 0, and a rate from kMinimumRate to kMaximumRate.
    static bool isAcceptableRateValue(double value);

    const std::shared_ptr<Currency>& currency() const { return currency_; }
    const std::shared_ptr<CurrencyImageTableViewCell>& currencyCell() const {
        return currencyCell_;
    }
    const std::shared_ptr<UITextEditTableViewCell>& textEditCell() const { return textEditCell_; }
    const std::shared_ptr<UICalculatorEditTableViewCell>& sumEditCell() const {
        return sumEditCell_;
    }
    const std::shared_ptr<UISwitchTableViewCell>& isFavoriteSwitchCell() const {
        return isFavoriteSwitchCell_;
    }
    const std::shared_ptr<UIBaseTableViewCell>& isDefaultCell() const { return isDefaultCell_; }
    // A base switch is queued or running.
    bool isBaseSwitchPending() const { return baseSwitchPending_; }

    void makeBaseCurrency();
    void saveButtonClick();
    // Sets the texts again in the current language.
    void setLocalizedText();

    void viewDidLoad() override;
    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override {
        return section == 0 ? 4 : 1;
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    void buildCells();
    void showRateCaption(const std::string& leftSymbol, const std::string& rightSymbol);
    void endEditingInCells();

    std::shared_ptr<Currency> currency_;
    std::weak_ptr<CurrencyLogic> logic_;
    std::shared_ptr<CurrencyImageTableViewCell> currencyCell_;
    std::shared_ptr<UITextEditTableViewCell> textEditCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> sumEditCell_;
    std::shared_ptr<UISwitchTableViewCell> isFavoriteSwitchCell_;
    std::shared_ptr<UIBaseTableViewCell> isDefaultCell_;
    bool baseSwitchPending_ = false;
    bool saveAfterBaseSwitch_ = false;
};

} // namespace ledrix
