// Report items: the plain values in which the report data hands its results to the charts and the
// reports tab. They are made fresh for every computation and live only in memory.
//
//   auto root = DiagramReportItem::make(localizedString("IncomeTitle"), blue);
//   root->items.push_back(categoryNode);          // a tree of named values
//   for (const auto& point : series->valueArray)  // dated points of the line charts
//       chart.addPoint(point->date, point->value());
//
// The dated point (DateReportItem) and the cash-flow step that stands on it (BudgetReportItem)
// belong to the finance logic, which computes the cash-flow series
// (logic/budgets/budget_report_item.h).
#pragma once

#include "logic/budgets/budget_report_item.h"
#include "platform/foundation/date.h"
#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "store/base_object.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
}

namespace ledrix {

class Balance;
class DiagramReportItemLogic;
class Transaction;

// One named value, and a node of a tree (categories, payees, classes, account groups).
class ReportItem : public BaseObject {
public:
    ReportItem(std::string name, double value, platform::Color color);
    // The same under the key of what it stands for, drawing no new key.
    ReportItem(std::string primaryKey, std::string name, double value, platform::Color color);
    ~ReportItem() override = default;
    static std::shared_ptr<ReportItem> make(std::string name, double value, platform::Color color) {
        return std::make_shared<ReportItem>(std::move(name), value, color);
    }
    static std::shared_ptr<ReportItem> makeKeyed(std::string primaryKey, std::string name,
                                                 double value, platform::Color color) {
        return std::make_shared<ReportItem>(std::move(primaryKey), std::move(name), value, color);
    }

    // Always the empty text: descriptions handed in are not kept.
    const std::string& description() const { return description_; }
    void setDescription(const std::string&) { description_.clear(); }

    // Equal names and exactly equal values.
    virtual bool isEqualToObject(const ReportItem& other) const;

    std::string name;
    double value = 0;
    std::vector<std::shared_ptr<ReportItem>> items;
    platform::Color color;
    // Where a chart last drew the item, for hit tests.
    platform::Rect rect;
    std::shared_ptr<const platform::Image> image;
    // The icon name of the record the item stands for; the chart loads `image` from it.
    std::string imageName;
    // The collected "OtherTitle" slice of a pie.
    bool isOthers = false;

private:
    std::string description_;
};

// A plan-against-actual node and pie slice; `value` stays 0 unless a slice copies a single value.
class DiagramReportItem : public ReportItem {
public:
    // The store's report data object: store->getLogicForType<DiagramReportItem>().
    using Logic = DiagramReportItemLogic;

    DiagramReportItem(std::string name, platform::Color color);
    DiagramReportItem(std::string primaryKey, std::string name, platform::Color color);
    static std::shared_ptr<DiagramReportItem> make(std::string name, platform::Color color) {
        return std::make_shared<DiagramReportItem>(std::move(name), color);
    }
    static std::shared_ptr<DiagramReportItem> makeKeyed(std::string primaryKey, std::string name,
                                                        platform::Color color) {
        return std::make_shared<DiagramReportItem>(std::move(primaryKey), std::move(name), color);
    }

    // Unequal to another node whose plan or fact differs; else as a plain item.
    bool isEqualToObject(const ReportItem& other) const override;
    // The name, plan and fact, then one indented line per child (for debugging).
    std::string logDescription() const;

    double planValue = 0;
    double factValue = 0;
    bool isIncome = false;
};

class FutureBalanceValueReportItem;

// One account's series of the future-balance report; no account for the merged series.
class FutureBalanceReportItem {
public:
    std::shared_ptr<Balance> item;
    // None until the series is filled.
    std::optional<std::vector<std::shared_ptr<FutureBalanceValueReportItem>>> valueArray;
    platform::Color color;
    platform::Color lightColor;
    bool isChecked = false;
};

// One point of a future-balance series; its colours are those of its series.
class FutureBalanceValueReportItem : public DateReportItem {
public:
    platform::Color color() const override;
    void setColor(const platform::Color& color) override;
    platform::Color lightColor() const override;
    void setLightColor(const platform::Color& color) override;

    double incomeValue = 0;
    double expenseValue = 0;
    std::optional<std::string> incomeString;
    std::optional<std::string> expenseString;
    // The series that owns the point; not kept alive by it.
    std::weak_ptr<FutureBalanceReportItem> balanceReportItem;
};

// One row of a transaction export: the transaction, the date written and the account under
// which the row is written.
class ReportTransaction : public BaseObject {
public:
    ReportTransaction();
    // The row of a transaction under its own account, dated as stored (0 seconds without a
    // date); the row takes the transaction's key.
    explicit ReportTransaction(std::shared_ptr<Transaction> transaction);

    std::shared_ptr<Transaction> transaction;
    platform::Date date;
    std::shared_ptr<Balance> cashFlow;
};

} // namespace ledrix
