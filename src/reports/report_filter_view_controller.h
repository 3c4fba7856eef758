// The report list, the report filter and the grouping choice.
//
// ReportsListViewController is what the reports tab pushes from its filter button: one summary
// row of the report period, which opens the filter, and the five report kinds (the row is the
// kind: 0 plan against actual, 1 assets and liabilities, 2 cash flow, 3 future balance, 4 all
// transactions). The reports tab hears of the user's work only through its delegate interface:
// reportListSelectReports when a kind is picked (the tab reloads in any case) and
// reportsFilterDidChanged when the list is left by its back button after a filter change.
//
// ReportsFilterViewController edits the report settings of the open profile: the period, the
// classes, accounts, payees, transaction types, cleared state and categories a report is
// restricted to, and the grouping of the plan-against-actual report. It reads the settings once
// when created; afterwards its fields are the truth for its rows. The settings are written at
// once by the pickers and the clear buttons, when the date panel closes, and when the grouping
// and cleared-state choices return. Every change is reported to the list with
// baseViewControllerItemSelected (no item).
//
//   auto list = std::make_shared<ReportsListViewController>();
//   list->setReportsListDelegate(reportsTab);
//   navigationController()->pushViewController(list, true);
#pragma once

#include "reports/restriction_filter_view_controller.h"
#include "reports/select_guides_list_view_controller.h"

#include "ui/base_view_controller.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class ItemTableViewCell;
class UIBaseTableViewCell;
class UICustomSectionHeader;

class ReportsListViewControllerDelegate {
public:
    virtual ~ReportsListViewControllerDelegate() = default;
    virtual void reportListSelectReports(int reportKind) = 0;
    virtual void reportsFilterDidChanged() = 0;
};

class ReportsListViewController : public UIBaseTableViewController,
                                  public UIBaseViewControllerDelegate {
public:
    static constexpr double kRowHeight = 40;

    ReportsListViewController();

    std::shared_ptr<ReportsListViewControllerDelegate> reportsListDelegate() const {
        return reportsListDelegate_.lock();
    }
    void setReportsListDelegate(std::weak_ptr<ReportsListViewControllerDelegate> delegate) {
        reportsListDelegate_ = std::move(delegate);
    }
    const std::vector<std::string>& reportsNameArray() const { return reportsNameArray_; }
    bool filterChanged() const { return filterChanged_; }
    // The summary row's text for the stored period.
    std::string filterSummaryText() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void backButtonClick() override;
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::vector<std::string> reportsNameArray_;
    std::shared_ptr<UICustomSectionHeader> sectionHeader1_;
    std::shared_ptr<UICustomSectionHeader> sectionHeader2_;
    bool filterChanged_ = false;
    std::weak_ptr<ReportsListViewControllerDelegate> reportsListDelegate_;
};

class ReportsFilterViewController : public RestrictionFilterViewController {
public:
    ReportsFilterViewController();

    int group() const { return group_; }
    // The value row of section 1 (0 classes .. 5 categories), or the grouping row for 6.
    const std::shared_ptr<ItemTableViewCell>& valueCell(int row) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void transactionClearedClearButtonClick();

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

protected:
    std::shared_ptr<BaseSettingsHandler> filterSettings() const override;
    // Every change is reported to the list with baseViewControllerItemSelected (no item).
    void filterChanged() override;

private:
    void showSummaries();

    int group_ = 0;
};

// The text of a grouping (0 by category, 1 by payee, 2 by class), localised.
std::string reportGroupText(int group);

// The grouping choice; a tap is also reported to the analytics.
class ReportGroupViewController : public ReportChoiceListViewController {
public:
    explicit ReportGroupViewController(int selectGroup)
        : ReportChoiceListViewController("ReportGroup", 3, selectGroup, &reportGroupText) {}
    int selectGroup() const { return chosen(); }

    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
};

} // namespace ledrix
