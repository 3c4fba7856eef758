// The outputs of a report: printed, sent by e-mail as a PDF, or saved as a PDF into the documents
// folder that file sharing shows. The reports tab offers them in an action sheet
// (ReportOutputSheet) and the output screen (ReportTypeExportViewController) as a table; both
// build the PDF from the report filter of the settings. The PDF and the export driver live in a
// later subsystem, which registers the service at start-up.
//
//   // the reports tab's output button:
//   ReportOutputSheet::showInScreen(tab);   // Print, E-mail, Save to documents, Cancel
#pragma once

#include "platform/uikit/action_sheet.h"

#include <memory>

namespace platform {
class ViewController;
}

namespace ledrix {

class ReportOutputService {
public:
    virtual ~ReportOutputService() = default;
    // Sends "PrintReport", writes the report PDF and hands it to the print dialog, which deletes
    // it when it finishes; closes the wait window. False when there was nothing to print.
    virtual bool print() = 0;
    // Sends "ReportSendByEmail" and opens the mail composer over the screen with the report PDF.
    virtual void subEmailButtonClick(const std::shared_ptr<platform::ViewController>& screen) = 0;
    // Puts the report PDF into the documents folder, replacing the one there.
    virtual void iTunesButtonClick(const std::shared_ptr<platform::ViewController>& screen) = 0;
};

// The registered service; none until the export subsystem registered one.
void setReportOutputService(std::shared_ptr<ReportOutputService> service);
std::shared_ptr<ReportOutputService> reportOutputService();

// The output action sheet: "PrintPieChartReportTitle", "EmailButtonClick", "iTunesButtonTitle"
// and "CancelButtonTitle", shown in the screen's view. It holds itself until a button was chosen.
class ReportOutputSheet : public platform::ActionSheetDelegate,
                          public std::enable_shared_from_this<ReportOutputSheet> {
public:
    // Output choices in the order of the sheet and of the output screen.
    static constexpr int kPrint = 0;
    static constexpr int kEmail = 1;
    static constexpr int kFileSharing = 2;

    static std::shared_ptr<ReportOutputSheet>
    showInScreen(const std::shared_ptr<platform::ViewController>& screen);

    const std::shared_ptr<platform::ActionSheet>& sheet() const { return sheet_; }
    // 0 print, 1 e-mail, 2 file sharing; the cancel button does nothing.
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
    void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int index) override;

    // The outputs of a screen, as the tab and the output screen run them.
    static void print();
    static void subEmailButtonClick(const std::shared_ptr<platform::ViewController>& screen);
    static void iTunesButtonClick(const std::shared_ptr<platform::ViewController>& screen);

private:
    std::weak_ptr<platform::ViewController> screen_;
    std::shared_ptr<platform::ActionSheet> sheet_;
    std::shared_ptr<ReportOutputSheet> self_;
};

} // namespace ledrix
