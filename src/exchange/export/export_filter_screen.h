// The export filter and the QIF date-format list.
//
// ExportFilterViewController chooses what an export holds and how a QIF file is written: the
// period, the classes, accounts, payees, transaction types, cleared state and categories of the
// transactions (section 0), and the QIF date form and account type (section 1). It reads the
// export settings once when made; every choice is stored the moment it is made, so either bar
// button leaves with everything kept. The restriction pickers of the report filter serve here
// with their export flag set, so they store under the export keys and never touch the report
// filter. The export driver reads the settings when it runs.
//
//   navigationController()->pushViewController(std::make_shared<ExportFilterViewController>(),
//                                               true);
//
// QIFDateFormatListViewController lists the two QIF date forms by their pattern (0 month/day/year
// as QIF readers expect it, 1 the regional short date) with a check mark on the current one; a tap
// reports the row (int) to the delegate and goes back.
#pragma once

#include "exchange/export/export_screen.h"

#include "reports/restriction_filter_view_controller.h"

#include "ui/base_view_controller.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class ItemTableViewCell;
class UICustomSectionHeader;

class ExportFilterViewController : public RestrictionFilterViewController {
public:
    static constexpr double kSectionHeaderHeight = 25;

    // Rows of section 0 after the two dates, and of section 1.
    enum Row {
        kClassTypeRow = 2,
        kCashFlowRow = 3,
        kPayeeRow = 4,
        kTransactionTypeRow = 5,
        kClearedRow = 6,
        kCategoryRow = 7,
        kQifDateFormatRow = 0,
        kAccountTypeRow = 1,
    };

    ExportFilterViewController();

    int qifDateFormat() const { return qifDateFormat_; }
    int accountType() const { return accountType_; }
    // The row at `path` (the dates excepted).
    std::shared_ptr<ItemTableViewCell> itemCell(const platform::IndexPath& path) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    // Stores each date as the picker turns, so that leaving by either bar button keeps it.
    void dateTimeValueChanges(UIDateTimeEditView& panel, platform::Date date) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int) override {
        return kSectionHeaderHeight;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

protected:
    std::shared_ptr<BaseSettingsHandler> filterSettings() const override;

private:
    void showChoices();

    int qifDateFormat_ = 0;
    int accountType_ = 0;
    std::shared_ptr<UICustomSectionHeader> sectionHeader1_;
    std::shared_ptr<UICustomSectionHeader> sectionHeader2_;
};

// The name of a QIF date form: its pattern, "M/DD/YYYY" for 0 and the regional short date's
// (for example "DD.MM.YY (regional)") for any other value.
std::string qifDateFormatText(int dateFormat);

class QIFDateFormatListViewController : public QifChoiceListViewController {
public:
    explicit QIFDateFormatListViewController(int dateFormat)
        : QifChoiceListViewController("QIFDateFormatType", 2, dateFormat, &qifDateFormatText) {}

    int dateFormat() const { return chosen(); }
};

} // namespace ledrix
