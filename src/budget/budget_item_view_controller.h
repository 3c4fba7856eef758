// The budget of one category over one calendar year: a bar per budget period of the planned
// amount with the line of the actual amount (UIChartView), the averages and totals of both, and a
// row that opens the category's transactions of the selected period. The year arrows of the chart
// move by a year; Edit opens the budget line editor at the selected period.
//
// Design notes:
//  1. Each period costs two sum queries; they run on the load indicator's serial queue and the
//     finished list of periods is handed to the main queue, which alone touches the views.
//  2. The year shown is set on the main thread before a load is queued, and loads queued one after
//     the other install in the same order.
//  3. Edit and the transactions row stay disabled until the first list of periods has arrived,
//     so they always refer to a period.
//  4. The year is split into periods of one unit of the line's repeat rule, whatever its count.
#pragma once

#include "ui/base_view_controller.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Label;
}

namespace ledrix {

class Categories;
class Currency;
class Periodicity;
class CategoryLogic;
class CurrencyLogic;
class LoadIndicatorView;
class PlanItem;
class PlanItemLogic;
class TransactionLogic;
class UIChartView;

class BudgetStatisticTableViewCell : public UIBaseTableViewCell {
public:
    explicit BudgetStatisticTableViewCell(std::string reuseIdentifier);

    std::string averagePlanText() const;
    void setAveragePlanText(const std::string& text);
    std::string totalPlanText() const;
    void setTotalPlanText(const std::string& text);
    std::string averageFactText() const;
    void setAverageFactText(const std::string& text);
    std::string totalFactText() const;
    void setTotalFactText(const std::string& text);

    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<platform::Label>> titleLabels_;
    std::vector<std::shared_ptr<platform::Label>> valueLabels_;
};

class BudgetItemViewController : public UIBaseTableViewController {
public:
    static constexpr std::int32_t kNoPeriodicityType = 2147483647;

    // One budget period of the chart, sums in the category's actual currency.
    struct ChartPeriod {
        platform::Date beginDate;
        platform::Date endDate; // the start of the period's last day
        std::string text;
        double planSum = 0;
        double factSum = 0;
    };

    explicit BudgetItemViewController(std::shared_ptr<Categories> category);
    ~BudgetItemViewController() override;

    const std::shared_ptr<Categories>& item() const { return item_; }
    const std::shared_ptr<PlanItem>& planItem() const { return planItem_; }
    void setPlanItem(std::shared_ptr<PlanItem> line) { planItem_ = std::move(line); }
    const std::shared_ptr<PlanItem>& currentPlanItem() const { return currentPlanItem_; }
    void setCurrentPlanItem(std::shared_ptr<PlanItem> line) { currentPlanItem_ = std::move(line); }
    const std::optional<platform::Date>& beginPeriodDate() const { return beginPeriodDate_; }
    void setBeginPeriodDate(std::optional<platform::Date> date) { beginPeriodDate_ = date; }
    platform::Date chartBeginDate() const { return chartBeginDate_; }
    platform::Date chartEndDate() const { return chartEndDate_; }
    const std::vector<ChartPeriod>& chartItems() const { return chartItems_; }
    std::int32_t periodicityType() const { return periodicityType_; }
    bool dataChanged() const { return dataChanged_; }
    // The chart period now selected, none before the first list arrived.
    const ChartPeriod* selectedPeriod() const;

    const std::shared_ptr<UIChartView>& chartView() const { return chartView_; }
    const std::shared_ptr<BudgetStatisticTableViewCell>& statisticTableViewCell() const {
        return statisticTableViewCell_;
    }
    const std::shared_ptr<UIBaseTableViewCell>& transactionsCell() const {
        return transactionsCell_;
    }
    const std::shared_ptr<LoadIndicatorView>& loadIndicatorView() const {
        return loadIndicatorView_;
    }
    const std::shared_ptr<platform::Label>& noDateLabel() const { return noDateLabel_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void dataUpdated();
    // Loads the year around the line or the tab's period and selects the tab's period.
    void loadData();
    void leftButtonClick();
    void rightButtonClick();
    void editButtonClick();
    void openTransactions();
    void backButtonClick() override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                     const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

    // The chart periods of a year: one per unit of the rule from the unit holding chartBegin to
    // the last one starting by chartEnd, with their plan and actual sums (two store reads each).
    // Runs on the load queue.
    struct ChartPeriods {
        std::vector<ChartPeriod> periods;
        std::int32_t periodicityType = kNoPeriodicityType;
        // The last period the actual line reaches: the later of the current period and the
        // last one with an actual amount.
        std::optional<platform::Date> lastShown;
        std::string caption;
    };
    static ChartPeriods buildChartPeriods(PlanItemLogic* plans,
                                          const std::shared_ptr<Categories>& category,
                                          const std::shared_ptr<Currency>& currency,
                                          const Periodicity& rule, platform::Date chartBegin,
                                          platform::Date chartEnd, double chartWidth);

private:
    // The periods of the shown year, on the load queue; then installed, and, when asked, the
    // tab's period selected.
    void queueChartPeriods(bool selectBeginPeriod);
    void installChartPeriods(ChartPeriods loaded);
    void selectBeginPeriod();
    void setActionsEnabled(bool enabled);
    bool lineOutsideToday() const;

    std::shared_ptr<Categories> item_;
    std::shared_ptr<PlanItem> planItem_;
    std::shared_ptr<PlanItem> currentPlanItem_;
    std::optional<platform::Date> beginPeriodDate_;
    platform::Date chartBeginDate_;
    platform::Date chartEndDate_;
    std::vector<ChartPeriod> chartItems_;
    std::int32_t periodicityType_ = kNoPeriodicityType;
    bool dataChanged_ = false;
    bool periodsLoaded_ = false;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    std::weak_ptr<CurrencyLogic> currencyLogic_;
    std::weak_ptr<PlanItemLogic> planItemLogic_;
    std::weak_ptr<CategoryLogic> categoryLogic_;
    std::shared_ptr<UIChartView> chartView_;
    std::shared_ptr<BudgetStatisticTableViewCell> statisticTableViewCell_;
    std::shared_ptr<UIBaseTableViewCell> transactionsCell_;
    std::shared_ptr<LoadIndicatorView> loadIndicatorView_;
    std::shared_ptr<platform::Label> noDateLabel_;
    std::shared_ptr<platform::Button> editButton_;
};

} // namespace ledrix
