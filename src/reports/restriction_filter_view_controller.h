// What the report filter and the export filter share: the period (two date rows and the panel
// that edits them), the five record restrictions (classes, accounts, payees, transaction types,
// categories) and the cleared state, with their rows, pickers, clear buttons and the handling of
// the pickers' answers.
//
// The report filter stores under the report keys. The export filter is made with `forExport`: it
// stores under the export keys, and its pickers carry the export flag so that they do the same and
// never touch the report filter. A subclass lays out the table (the six filter rows come first in
// itemCells(), its own rows after them), says where its settings live, and hears of every change
// through filterChanged.
//
//   ExportFilterViewController::ExportFilterViewController()
//       : RestrictionFilterViewController(true, exportFilterSettings()) { ... }
#pragma once

#include "ui/base_view_controller.h"
#include "ui/date_time_edit.h"

#include "store/settings_handler.h"

#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/graphics/color.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class ItemTableViewCell;
class UIBaseTableViewCell;

class RestrictionFilterViewController : public UIBaseTableViewController,
                                        public UIBaseViewControllerDelegate,
                                        public UIDateTimeEditViewDelegate {
public:
    using Records = BaseSettingsHandler::Records;

    // The six filter rows, in the order both filters show them.
    enum FilterRow {
        kClassTypesFilterRow = 0,
        kCashFlowFilterRow = 1,
        kPayeesFilterRow = 2,
        kTransactionTypesFilterRow = 3,
        kClearedFilterRow = 4,
        kCategoriesFilterRow = 5,
        kFilterRowCount = 6,
    };

    platform::Date beginDate() const { return beginDate_; }
    platform::Date endDate() const { return endDate_; }
    const std::optional<Records>& classTypes() const { return classTypes_; }
    const std::optional<Records>& cashFlowArray() const { return cashFlowArray_; }
    const std::optional<Records>& payees() const { return payees_; }
    const std::optional<Records>& transactionTypes() const { return transactionTypes_; }
    const std::optional<Records>& categories() const { return categories_; }
    int reportClearedType() const { return reportClearedType_; }
    const std::shared_ptr<UIDateTimeEditView>& dateView() const { return dateView_; }
    const std::shared_ptr<UIBaseTableViewCell>& beginPeriodCell() const { return beginPeriodCell_; }
    const std::shared_ptr<UIBaseTableViewCell>& endPeriodCell() const { return endPeriodCell_; }

    void backButtonClick() override;
    void saveButtonClick();
    // Takes the period panel away and stores the period; nothing when no panel is open.
    void closeDateView();

    void classTypeClearButtonClick();
    void cashFlowClearButtonClick();
    void payeeClearButtonClick();
    void transactionTypeClearButtonClick();
    void categoryClearButtonClick();

    void dateTimeValueChanges(UIDateTimeEditView& panel, platform::Date date) override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;

protected:
    // Reads the period, the restrictions and the cleared state from `settings` under the report
    // keys, or the export keys with `forExport`.
    RestrictionFilterViewController(bool forExport,
                                    const std::shared_ptr<BaseSettingsHandler>& settings);

    virtual std::shared_ptr<BaseSettingsHandler> filterSettings() const = 0;
    // Called after the period, a restriction or the cleared state was stored.
    virtual void filterChanged() {}

    // Makes the two date rows and the six filter rows; the cleared row gets a clear button only
    // with `clearableClearedRow`.
    void makeFilterCells(bool clearableClearedRow);
    // A value row in the filter's colours, for a subclass's own rows.
    std::shared_ptr<ItemTableViewCell> makeValueCell(const std::string& key) const;
    std::vector<std::shared_ptr<ItemTableViewCell>>& itemCells() { return itemCells_; }
    const std::vector<std::shared_ptr<ItemTableViewCell>>& itemCells() const { return itemCells_; }
    ItemTableViewCell& filterCell(FilterRow row) const;

    void showDates();
    // Shows the five restrictions on their rows; `accountTotal` is the number of accounts that
    // reads "All", or none when a full choice of accounts reads as the accounts themselves.
    void showRestrictions(std::optional<int> accountTotal);
    void openDateView(int tag);
    // Empties a restriction (or the cleared state) and stores it.
    void clearFilterRow(FilterRow row);
    // Pushes the picker of a filter row.
    void openFilterPicker(FilterRow row);
    // Pushes `next` with this screen as its delegate.
    void pushFilterScreen(const std::shared_ptr<UIBaseViewController>& next);
    // Takes the answer of a restriction or cleared-state picker and calls filterChanged; false
    // when `sender` is another screen.
    bool takeFilterAnswer(UIBaseViewController& sender, const std::any& item);

private:
    void storePeriod();

    bool forExport_;
    platform::Date beginDate_;
    platform::Date endDate_;
    std::optional<Records> classTypes_;
    std::optional<Records> cashFlowArray_;
    std::optional<Records> payees_;
    std::optional<Records> transactionTypes_;
    std::optional<Records> categories_;
    int reportClearedType_ = 0;
    platform::DateFormatter dateFormatter_;
    std::shared_ptr<UIBaseTableViewCell> beginPeriodCell_;
    std::shared_ptr<UIBaseTableViewCell> endPeriodCell_;
    // The six filter rows, then the subclass's own.
    std::vector<std::shared_ptr<ItemTableViewCell>> itemCells_;
    std::shared_ptr<UIDateTimeEditView> dateView_;
};

} // namespace ledrix
