// CurrencyConverterViewController: converts an amount from one currency into another and hands
// the converted amount back to the screen that opened it (the transaction form, the quick entry,
// the system transaction screen), which writes it into the amount row that asked.
//
//   auto converter = std::make_shared<CurrencyConverterViewController>();
//   converter->setDelegate(form);                 // baseViewControllerItemSelected(converter,
//   converter->setTag(kAmountRow);                //   std::any(double converted))
//   converter->setInputCurrency(picked);          // the source currency
//   converter->setOutputCurrency(account->currency());
//   converter->setInputSum(100);
//   converter->setOutputSum(0);                   // not 0: the amount is computed back from it
//   navigationController()->pushViewController(converter, true);
//
// Conversion: rate = output rate / input rate (each the currency's units per unit of the base
// currency), shown and used rounded to 4 places; converted = amount × rate; back-conversion
// amount = converted / rate. A rate of 0 (typed by the user) never divides: the amounts stay as
// they are. The rate row can be typed over or refreshed from the rate service; typed rates are
// never stored.
#pragma once

#include "ui/amount_cells.h"
#include "ui/base_view_controller.h"

#include "logic/reference/currency_logic.h"

#include <memory>
#include <string>

namespace ledrix {

class Currency;
class CurrencyTableViewCell;

// The converter's rate row: an amount cell with a refresh button and a calculate button.
class RateTableViewCell : public UICalculatorEditTableViewCell {
public:
    explicit RateTableViewCell(std::string reuseIdentifier);
    const std::shared_ptr<platform::Button>& refreshButton() const { return refreshButton_; }
    const std::shared_ptr<platform::Button>& calculateButton() const { return calculateButton_; }
    void layoutSubviews() override;
    std::string className() const override { return "RateTableViewCell"; }

private:
    std::shared_ptr<platform::Button> refreshButton_;
    std::shared_ptr<platform::Button> calculateButton_;
};

class CurrencyConverterViewController : public UIBaseTableViewController,
                                        public CurrencyLogicDelegate,
                                        public UIBaseViewControllerDelegate {
public:
    static constexpr double kRefreshDelay = 0.1;

    CurrencyConverterViewController();
    ~CurrencyConverterViewController() override;

    // The rate between two currencies: units of `output` per unit of `input`; stored rates that
    // cannot divide count as 1.
    static double conversionRate(const Currency* input, const Currency* output);

    // Set by the opener before the screen is shown.
    const std::shared_ptr<Currency>& inputCurrency() const { return inputCurrency_; }
    void setInputCurrency(std::shared_ptr<Currency> currency) {
        inputCurrency_ = std::move(currency);
    }
    const std::shared_ptr<Currency>& outputCurrency() const { return outputCurrency_; }
    void setOutputCurrency(std::shared_ptr<Currency> currency) {
        outputCurrency_ = std::move(currency);
    }
    double inputSum() const { return inputSum_; }
    void setInputSum(double sum) { inputSum_ = sum; }
    double outputSum() const { return outputSum_; }
    void setOutputSum(double sum) { outputSum_ = sum; }

    const std::shared_ptr<UICalculatorEditTableViewCell>& inputSumCell() const {
        return inputSumCell_;
    }
    const std::shared_ptr<UICalculatorEditTableViewCell>& outputSumCell() const {
        return outputSumCell_;
    }
    const std::shared_ptr<RateTableViewCell>& rateCell() const { return rateCell_; }
    const std::shared_ptr<CurrencyTableViewCell>& inputCurrencyCell() const {
        return inputCurrencyCell_;
    }

    void convertForward();
    void convertBackward();
    void refreshButtonClick();
    void saveButtonClick();
    void cancelButtonClick();
    // Sets the texts again in the current language.
    void setLocalizedText();

    void viewDidLoad() override;
    int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override {
        return section == 0 ? 2 : 1;
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

    // The source currency chosen in the currency list.
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void currencyRatesUpdateDidDidFinish() override;
    void currencyRatesUpdateDidFailWithError(const std::string& error) override;

private:
    void showRate();
    void endEditingInCells();
    void endRefresh();

    std::weak_ptr<CurrencyLogic> logic_;
    std::shared_ptr<UICalculatorEditTableViewCell> inputSumCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> outputSumCell_;
    std::shared_ptr<RateTableViewCell> rateCell_;
    std::shared_ptr<CurrencyTableViewCell> inputCurrencyCell_;
    std::shared_ptr<Currency> inputCurrency_;
    std::shared_ptr<Currency> outputCurrency_;
    double inputSum_ = 0;
    double outputSum_ = 0;
};

} // namespace ledrix
