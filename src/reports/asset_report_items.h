// The asset cash-flow items: for one asset account, its value and the money that moved through it
// in the report period, with a breakdown into its debt (the linked liabilities), its equity and
// one line per linked category or liability.
//
//   for (const auto& asset : reports->dataAssetCashFlow()) {
//       print(asset->name(), asset->currentValue, asset->cashFlow);
//       for (const auto& line : asset->detail->incomeArray)
//           print("  +", line->name, line->sum);
//   }
#pragma once

#include "platform/graphics/geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix {

// One line of a breakdown: a category, or a liability (no category key).
class AssetIncomeOutcomeReportItem {
public:
    std::string name;
    double sum = 0;
    std::string categoryPrimaryKey;
};

// The breakdown of one asset account.
class DetailAssetsReportItem {
public:
    using Lines = std::vector<std::shared_ptr<AssetIncomeOutcomeReportItem>>;

    std::string itemName;
    // The account's balance, default currency.
    double currentValue = 0;
    // The balances of the linked liabilities.
    double currentValueDebt = 0;
    // Balance minus debt when positive, else 0.
    double currentValueEquity = 0;
    // The flow through the linked liabilities.
    double cashFlowDebt = 0;
    // The flow through the linked categories.
    double cashFlowEquity = 0;
    Lines incomeArray;
    Lines outcomeArray;
};

// One asset account of the asset cash flow.
class AssetsReportItem {
public:
    AssetsReportItem() : detail(std::make_shared<DetailAssetsReportItem>()) {}

    const std::string& name() const { return name_; }
    // Also names the breakdown.
    void setName(std::string name) {
        name_ = std::move(name);
        detail->itemName = name_;
    }

    // The account's balance, default currency.
    double currentValue = 0;
    // Net flow of the period: inflows added, outflows subtracted.
    double cashFlow = 0;
    // Where a chart drew the item.
    platform::Rect rect;
    // Owned by the item, made with it.
    const std::shared_ptr<DetailAssetsReportItem> detail;

private:
    std::string name_;
};

} // namespace ledrix
