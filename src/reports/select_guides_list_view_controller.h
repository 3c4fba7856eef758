// The restriction pickers of the report filter and of the export filter.
//
// SelectGuidesListViewController: a multi-select list of classes (tag 0), payees (tag 1) or
// transaction types (tag 2) under an All row. CashFlowReportListViewController: a multi-select
// list of the cash accounts and the credit cards under an All row. ReportClearedViewController:
// one choice of the cleared state (0 all, 1 cleared only, 2 not cleared only).
//
// The multi-select pickers store their choice in the settings store themselves on every tap:
// under the report keys, or under the export keys while forExport is set. An empty choice means
// no restriction. The chosen records (BaseSettingsHandler::Records, in no particular order)
// reach the opener through baseViewControllerItemSelected:
//
//   auto picker = std::make_shared<SelectGuidesListViewController>(filter->payees());
//   picker->setTag(1);
//   picker->setTitleText(localizedString("PayeeTitle"));
//   picker->setForExport(true);              // the export filter
//   picker->setDelegate(filter);
//   navigationController()->pushViewController(picker, true);
//
// The account list answers every tap with an empty std::any and hands the chosen accounts over
// when it goes back; the cleared-state choice answers with the chosen number (int) and leaves
// the storing to its opener.
//
// The record lists are read once, on the table's load queue, and installed whole on the main
// queue together with the reload, so a table never reads a list while it is being replaced.
#pragma once

#include "ui/base_view_controller.h"

#include "store/settings_handler.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class BaseGuideObject;
class UICustomSectionHeader;

// The choice of a multi-select picker: records by primary key, kept in the order chosen.
class RecordChoice {
public:
    using Record = BaseSettingsHandler::Record;
    using Records = BaseSettingsHandler::Records;

    RecordChoice() = default;
    explicit RecordChoice(const Records& records);

    bool empty() const { return records_.empty(); }
    bool contains(const std::string& primaryKey) const;
    // Adds the record when absent, drops it when present; true when it is chosen afterwards.
    bool toggle(const Record& record);
    void clear() { records_.clear(); }
    const Records& records() const { return records_; }

private:
    Records records_;
};

class SelectGuidesListViewController : public UIBaseTableViewController {
public:
    using Records = BaseSettingsHandler::Records;
    static constexpr double kRowHeight = 50;

    explicit SelectGuidesListViewController(const Records& selected);

    bool forExport() const { return forExport_; }
    void setForExport(bool forExport) { forExport_ = forExport; }
    const Records& items() const { return items_; }
    const RecordChoice& selectedItems() const { return selectedItems_; }

    void viewDidLoad() override;
    // Sends the choice and goes back.
    void closeButtonClick();

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    void storeChoice();

    Records items_;
    RecordChoice selectedItems_;
    bool forExport_ = false;
};

class CashFlowReportListViewController : public UIBaseTableViewController {
public:
    using Records = BaseSettingsHandler::Records;
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    static constexpr double kRowHeight = 70;
    static constexpr double kHeaderHeight = 20;

    explicit CashFlowReportListViewController(const Records& selected);

    bool forExport() const { return forExport_; }
    void setForExport(bool forExport) { forExport_ = forExport; }
    const Accounts& assetsArray() const { return assetsArray_; }
    const Accounts& liabilitiesArray() const { return liabilitiesArray_; }
    const RecordChoice& selectedItems() const { return selectedItems_; }

    void viewDidLoad() override;
    // Hands the chosen accounts to the opener, then goes back.
    void backButtonClick() override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&,
                                                            int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<Balance> accountAt(const platform::IndexPath& path) const;

    Accounts assetsArray_;
    Accounts liabilitiesArray_;
    RecordChoice selectedItems_;
    std::shared_ptr<UICustomSectionHeader> sectionHeader1_;
    std::shared_ptr<UICustomSectionHeader> sectionHeader2_;
    bool forExport_ = false;
};

// One choice among a few numbered texts, the chosen one ticked (the cleared state, the grouping);
// a tap hands the row's number (an int) to the delegate and goes back.
class ReportChoiceListViewController : public UIBaseTableViewController {
public:
    static constexpr double kRowHeight = 40;

    ReportChoiceListViewController(const char* titleKey, int count, int chosen,
                                   std::string (*textOf)(int));

    int chosen() const { return chosen_; }

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return count_; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    int count_;
    int chosen_;
    std::string (*textOf_)(int);
};

// The text of a cleared state (0 all, 1 cleared only, 2 not cleared only), localised.
std::string reportClearedText(int clearedType);

class ReportClearedViewController : public ReportChoiceListViewController {
public:
    explicit ReportClearedViewController(int selectCleared)
        : ReportChoiceListViewController("ReportTransactionClearedCellName", 3, selectCleared,
                                         &reportClearedText) {}

    int selectCleared() const { return chosen(); }
};

// The name a restriction list shows for a record: a transaction type's comes from its identifier
// (its stored name is never used), every other record's is its own.
std::string restrictionRecordName(const BaseGuideObject& record);

} // namespace ledrix
