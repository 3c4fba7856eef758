// ReportTypeExportViewController: the report output screen, the outputs of a report as a table
// of three rows ("Print", "Email", "iTunes"). Printing runs here behind the wait window; e-mail
// and file sharing go to the delegate as the row number (1 or 2), which carries them out, and
// the screen closes. Without a delegate those rows do nothing.
//
//   auto output = std::make_shared<ReportTypeExportViewController>();
//   output->setDelegate(tab);      // baseViewControllerItemSelected(screen, std::any(int{1}))
//   navigationController()->pushViewController(output, true);
#pragma once

#include "ui/base_view_controller.h"

#include <string>
#include <vector>

namespace ledrix {

class ReportTypeExportViewController : public UIBaseTableViewController {
public:
    // The wait window's kind while the report is written for printing.
    static constexpr int kPrintWaitWindowType = 5;
    static constexpr double kRowHeight = 40;

    ReportTypeExportViewController();

    const std::vector<std::string>& reportsNameArray() const { return reportsNameArray_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void backButtonClick() override;
    // Prints the report as the reports tab does.
    void print();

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
    std::vector<std::string> reportsNameArray_;
};

} // namespace ledrix
