// CurrencyTableViewCell: the row that shows a currency wherever one is listed or chosen (the
// currency list, the converter's source row, the editors that pick a currency). It shows the
// currency's flag, its code ("» " before the base currency's), its name and what one unit of it
// is worth in the base currency:
//
//   auto row = std::make_shared<CurrencyTableViewCell>("CurrencyCell");
//   row->setCurrency(euro);        // "EUR", "Euro", "1 € = 1.2987 $" for a rate of 0.77
//
// A currency's rate is the number of its units per one unit of the base currency, so the row
// shows the inverse; a rate that cannot divide counts as 1 (Currency::rate).
#pragma once

#include "ui/base_table_view.h"

#include <memory>
#include <string>

namespace platform {
class Label;
}

namespace ledrix {

class Currency;
class UIImageButton;

class CurrencyTableViewCell : public UIBaseTableViewCell {
public:
    explicit CurrencyTableViewCell(std::string reuseIdentifier);

    // The rate text of a currency against a base currency: "1 € = 1.2987 $"; empty without a base.
    static std::string rateText(const Currency& currency, const Currency* baseCurrency);

    const std::shared_ptr<Currency>& currency() const { return currency_; }
    // Fills the row against the open profile's base currency.
    void setCurrency(std::shared_ptr<Currency> currency);

    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& keyLabel() const { return keyLabel_; }
    const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<platform::Label>& symbolLabel() const { return symbolLabel_; }

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;
    std::string className() const override { return "CurrencyTableViewCell"; }

private:
    void applyTextColors(bool selected);

    std::shared_ptr<Currency> currency_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> keyLabel_;
    std::shared_ptr<platform::Label> nameLabel_;
    std::shared_ptr<platform::Label> symbolLabel_;
};

} // namespace ledrix
