/*
 * Keeps one output service for the process behind a mutex and routes a user's choice of output to
 * it. A choice comes from the action sheet or straight from another screen through the static
 * functions; both look the service up at the moment of the call, so it may be registered after the
 * sheet was shown. Without a service the choice produces no output.
 */
#include "reports/report_output.h"

#include "platform/uikit/controller.h"
#include "store/text_lookup.h"
#include "ui/custom_alert_view.h"

#include <mutex>

namespace ledrix {

namespace {

std::mutex reportOutputMutex;
std::shared_ptr<ReportOutputService> registeredReportOutput;

} // namespace

void setReportOutputService(std::shared_ptr<ReportOutputService> service) {
    std::lock_guard lock(reportOutputMutex);
    registeredReportOutput = std::move(service);
}

std::shared_ptr<ReportOutputService> reportOutputService() {
    std::lock_guard lock(reportOutputMutex);
    // Returns a counted copy, so callers run the service outside the lock and it outlives a
    // replacement made meanwhile.
    return registeredReportOutput;
}

std::shared_ptr<ReportOutputSheet>
ReportOutputSheet::showInScreen(const std::shared_ptr<platform::ViewController>& screen) {
    // The sheet needs a view to appear in; without one nothing is created and the caller gets
    // null.
    if (!screen || !screen->view())
        return nullptr;
    auto output = std::make_shared<ReportOutputSheet>();
    output->screen_ = screen;
    output->sheet_ = std::make_shared<platform::ActionSheet>(
        std::string(), output, localizedString("CancelButtonTitle"), std::nullopt,
        std::vector<std::string>{localizedString("PrintPieChartReportTitle"),
                                 localizedString("EmailButtonClick"),
                                 localizedString("iTunesButtonTitle")});
    // This self-reference keeps the object alive after the caller drops the result; dismissal
    // breaks the cycle.
    output->self_ = output;
    output->sheet_->showInView(*screen->view());
    return output;
}

void ReportOutputSheet::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
    if (index == sheet.cancelButtonIndex())
        return;
    const auto screen = screen_.lock();
    switch (index) {
    case kPrint:
        print();
        break;
    case kEmail:
        subEmailButtonClick(screen);
        break;
    case kFileSharing:
        iTunesButtonClick(screen);
        break;
    default:
        break;
    }
}

void ReportOutputSheet::actionSheetDidDismissWithButtonIndex(platform::ActionSheet&, int) {
    // This may release the last owner and destroy the object, so no member may be touched after
    // it.
    self_.reset();
}

void ReportOutputSheet::print() {
    if (auto service = reportOutputService()) {
        service->print();
        return;
    }
    // The export screen puts up the wait window before it calls this, so it must be closed here
    // when there is no service to do it.
    hideWaitWindowForAlert();
}

void ReportOutputSheet::subEmailButtonClick(
    const std::shared_ptr<platform::ViewController>& screen) {
    if (auto service = reportOutputService())
        service->subEmailButtonClick(screen);
}

void ReportOutputSheet::iTunesButtonClick(const std::shared_ptr<platform::ViewController>& screen) {
    if (auto service = reportOutputService())
        service->iTunesButtonClick(screen);
}

} // namespace ledrix
