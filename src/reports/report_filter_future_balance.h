// The future-balance filter and its legend row.
//
// FutureBalanceFiltrViewController lists the account series of the future-balance report, each
// as a legend row with the series colour and a tick while the series is shown, under a switch
// between the accounts one by one ("FiltrTypeAllTitle") and one merged line ("MergeDataTitle").
// A tap on a row shows or hides that series; both choices are stored in the settings store at
// once, and the delegate (the reports tab) is told after each change so it redraws:
//   - the switch: baseViewControllerItemSelected with the screen and no item;
//   - a row: baseViewControllerItemSelected with the screen and the row's series
//     (std::shared_ptr<FutureBalanceReportItem>).
// The screen flips the series' isChecked flags in place, so the reports tab sees them in its own
// items.
//
//   auto filter = std::make_shared<FutureBalanceFiltrViewController>();
//   filter->setItemsArray(report.series);
//   filter->setDelegate(reportsTab);
//   navigationController()->pushViewController(filter, true);
#pragma once

#include "ui/base_table_view.h"
#include "ui/base_view_controller.h"

#include <memory>
#include <vector>

namespace ledrix {

class FutureBalanceReportItem;
class UICustomSegmentedControl;

// A table row with a colour square before its text: the legend of one chart series.
class LegendTableViewCell : public UIBaseTableViewCell {
public:
    static constexpr double kSquareSide = 20;

    explicit LegendTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<platform::View>& colorView() const { return colorView_; }
    const std::shared_ptr<FutureBalanceReportItem>& series() const { return series_; }
    // Shows the series: its account's name in bold, its colour, and a tick while it is shown.
    using UIBaseTableViewCell::setItem;
    void setItem(std::shared_ptr<FutureBalanceReportItem> series);

    void layoutSubviews() override;
    std::string className() const override { return "LegendTableViewCell"; }

private:
    std::shared_ptr<platform::View> colorView_;
    std::shared_ptr<FutureBalanceReportItem> series_;
};

class FutureBalanceFiltrViewController : public UIBaseTableViewController {
public:
    using Series = std::vector<std::shared_ptr<FutureBalanceReportItem>>;

    FutureBalanceFiltrViewController();

    const Series& itemsArray() const { return itemsArray_; }
    void setItemsArray(Series items) { itemsArray_ = std::move(items); }
    const std::shared_ptr<UICustomSegmentedControl>& mergeSegmentControll() const {
        return mergeSegmentControll_;
    }

    void viewDidLoad() override;
    void changeMergeClick();

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        return static_cast<int>(itemsArray_.size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    Series itemsArray_;
    std::shared_ptr<UICustomSegmentedControl> mergeSegmentControll_;
};

} // namespace ledrix
