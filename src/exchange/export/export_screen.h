// The export screen of the More tab and its QIF account type picker.
//
// ExportListViewController sends the transactions of the export filter out of the books: a PDF
// report, a QIF file or a CSV file (the format row), by e-mail, into the documents folder that
// file sharing shows, or, for the PDF only, to a printer (the channel row). Its first row shows
// the export period and its top-right button opens the export filter (ExportFilterViewController),
// which stores every choice in the settings; this screen keeps no state of its own, so format and
// channel start at QIF and e-mail each time it is loaded. The work is the export driver's
// (ExportLogic), run 0.1 s after the wait window came up so that the window is drawn first.
//
//   navigationController()->pushViewController(std::make_shared<ExportListViewController>(), true);
//
// QifAccountTypeListViewController lists the three QIF account types (0 cash, 1 bank, 2 credit
// card) with a check mark on the current one; a tap reports the row (int) to the delegate through
// baseViewControllerItemSelected and goes back.
#pragma once

#include "ui/base_view_controller.h"
#include "ui/list_cells.h"

#include "platform/uikit/action_sheet.h"

#include <any>
#include <memory>
#include <string>

namespace ledrix {

class UIHelpView;

class ExportListViewController : public UIBaseTableViewController,
                                 public UISegmentedControlCellDelegate,
                                 public UIBaseViewControllerDelegate,
                                 public platform::ActionSheetDelegate {
public:
    // Segments of the format row.
    static constexpr int kFormatPdf = 0;
    static constexpr int kFormatQif = 1;
    static constexpr int kFormatCsv = 2;
    // Segments of the channel row; the print channel is there only while PDF is chosen.
    static constexpr int kChannelEmail = 0;
    static constexpr int kChannelFileSharing = 1;
    static constexpr int kChannelPrint = 2;
    static constexpr double kExportDelaySeconds = 0.1;

    ExportListViewController();

    const std::shared_ptr<UISegmentedControlCell>& exportTypeCell() const {
        return exportTypeCell_;
    }
    const std::shared_ptr<UISegmentedControlCell>& exportMethodCell() const {
        return exportMethodCell_;
    }
    const std::shared_ptr<UIHelpView>& helpView() const { return helpView_; }
    // The first row: "Filter (<period>)" of the stored export period.
    std::string filterSummaryText() const;
    // The export driver's kind for a format segment (PDF 3, QIF 1, CSV 0).
    static int driverTypeForFormat(int format);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void filterButtonClick();
    // Brings up the wait window and exports through the chosen channel a moment later.
    void exportButtonPressed();
    // Exports through the chosen channel.
    void exportSelected();
    // Exports through `channel` (kChannelEmail, kChannelFileSharing or kChannelPrint) in the
    // chosen format; hides the wait window.
    void exportWithChannel(int channel);
    void printButtonPressed();
    void iTunesButtonPressed();
    void eMailButtonPressed();
    void infoButtonClick();
    void closeHelp();

    // The format row's choice: the channel row gains or loses the print channel.
    void setSelectedIndex(int index) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
    void baseViewControllerItemSelected(UIBaseViewController&, const std::any&) override {}

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 3; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView&,
                                     const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<ExportListViewController> self();
    // A channel row of e-mail and file sharing, and print when asked, with `selected` chosen.
    static std::shared_ptr<UISegmentedControlCell> makeMethodCell(bool withPrint, int selected);
    // Shows the wait window and runs `work` on this screen 0.1 s later.
    void runBehindWaitWindow(void (ExportListViewController::*work)());

    std::shared_ptr<UISegmentedControlCell> exportMethodCell_;
    std::shared_ptr<UISegmentedControlCell> exportTypeCell_;
    std::shared_ptr<UIHelpView> helpView_;
};

// A short list of choices with the chosen one ticked; a tap hands the row's number (an int) to the
// delegate and goes back.
class QifChoiceListViewController : public UIBaseTableViewController {
public:
    QifChoiceListViewController(const char* titleKey, int count, int chosen,
                                std::string (*textOf)(int));

    int chosen() const { return chosen_; }

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return count_; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    int count_;
    int chosen_;
    std::string (*textOf_)(int);
};

// The text of a QIF account type (0 cash, 1 bank, 2 credit card), localised; empty for others.
std::string qifAccountTypeText(int accountType);

class QifAccountTypeListViewController : public QifChoiceListViewController {
public:
    static constexpr int kAccountTypeCount = 3;

    explicit QifAccountTypeListViewController(int accountType)
        : QifChoiceListViewController("AccountTypeCellName", kAccountTypeCount, accountType,
                                      &qifAccountTypeText) {}

    int accountType() const { return chosen(); }
};

// Start-up registration: the More tab's export row opens the export screen.
void registerExportScreens();

} // namespace ledrix
