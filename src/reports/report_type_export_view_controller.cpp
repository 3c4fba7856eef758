/*
 * Lists the three report outputs in a table and acts on the chosen row. Row 0 puts up the wait
 * window and prints after a short delay, staying on this screen; the other rows hand their number
 * to the delegate and then close the screen. The row numbers double as the output constants of the
 * action sheet, which ties the order of the names to those constants.
 */
#include "reports/report_type_export_view_controller.h"

#include "reports/report_output.h"
#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

namespace {

// Seconds between showing the wait window and printing; it gives the main queue a chance to draw
// the window before printing occupies it.
constexpr double kReportOutputPrintDelay = 0.1;

} // namespace

ReportTypeExportViewController::ReportTypeExportViewController() : UIBaseTableViewController(0, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText("");
    // The order must match kPrint, kEmail and kFileSharing (0, 1, 2), because a tapped row is
    // compared with those numbers.
    reportsNameArray_ = {localizedString("Print"), localizedString("Email"),
                         localizedString("iTunes")};
}

void ReportTypeExportViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const std::weak_ptr<ReportTypeExportViewController> weakSelf =
        std::static_pointer_cast<ReportTypeExportViewController>(shared_from_this());
    setDrawnBackButton();
}

void ReportTypeExportViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    tableView()->reloadData();
}

void ReportTypeExportViewController::backButtonClick() {
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ReportTypeExportViewController::print() {
    ReportOutputSheet::print();
}

int ReportTypeExportViewController::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    return static_cast<int>(reportsNameArray_.size());
}

std::shared_ptr<platform::TableViewCell>
ReportTypeExportViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& path) {
    // The row is part of the identifier ("0 ReportTableViewCell"), so a recycled cell comes back
    // for the same row.
    const std::string identifier = std::to_string(path.row) + " ReportTableViewCell";
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>(identifier);
    // The sign is tested before the cast, which would turn a negative row into a huge index.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < reportsNameArray_.size())
        cell->textLabel()->setText(reportsNameArray_[static_cast<std::size_t>(path.row)]);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    customizeCell(*cell, path);
    return cell;
}

void ReportTypeExportViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    if (path.row == ReportOutputSheet::kPrint) {
        if (auto app = ZembraLedrixAppDelegate::appDelegate())
            app->showWaitWindowWithType(kPrintWaitWindowType);
        const std::weak_ptr<ReportTypeExportViewController> weakSelf =
            std::static_pointer_cast<ReportTypeExportViewController>(shared_from_this());
        // The weak reference keeps the pending block from prolonging the life of a closed screen.
        platform::Queue::main().after(kReportOutputPrintDelay, [weakSelf] {
            if (const auto screen = weakSelf.lock())
                screen->print();
        });
        return;
    }
    const auto listener = delegate();
    if (!listener)
        return;
    // The explicit int matters: the tab reads the value with any_cast<int>, which matches the
    // exact type. The delegate runs before the pop, while this screen is still on the stack.
    listener->baseViewControllerItemSelected(*this, std::any(static_cast<int>(path.row)));
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
