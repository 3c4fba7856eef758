/*
 * Turns an output request from the reports tab into a fresh PDF report or a fresh exporter over
 * the provider of the store open at that moment. Nothing is kept between calls, so a request
 * always follows the current store. Printing alone has a second half: the handler given to the
 * print controller deals with the missing printer and then ends the job, while the other two
 * outputs hand their screen over as delegate and start the export.
 */
#include "exchange/export/report_output_export.h"

#include "exchange/export/diagram_report_pdf.h"
#include "exchange/export/export_logic.h"
#include "platform/services/analytics.h"
#include "platform/services/print_interaction_controller.h"
#include "reports/report_output.h"
#include "store/open_data_store.h"
#include "store/text_lookup.h"
#include "ui/custom_alert_view.h"

namespace ledrix {

namespace {

// Empty when no store is open. Being weak, a copy held by a print handler does not keep the
// provider alive.
std::weak_ptr<BaseProvider> reportOutputProvider() {
    auto store = openDataStore();
    return store ? store->dataProvider() : nullptr;
}

class ExportReportOutput : public ReportOutputService {
public:
    bool print() override {
        const auto provider = reportOutputProvider();
        DiagramReportPdf report(provider);
        auto* printer = report.printReport(DiagramReportPdf::kFromReports);
        hideWaitWindowForAlert();
        if (!printer)
            return false;
        // Copied out because the handler must not depend on the local report, which ends with this
        // call.
        const std::string path = report.pdfPrintFileName();
        printer->presentAnimated(true, [provider,
                                        path](platform::PrintInteractionController&, bool completed,
                                              const std::optional<platform::ServiceError>& error) {
            // Without a printer the report is kept where the user finds it, and they are told.
            if (!completed && error && error->code == platform::kNotPrintedError) {
                std::string saveError;
                if (auto saved = platform::saveUnprintedDocument(
                        path, DiagramReportPdf::kPrintJobName, &saveError)) {
                    Messager::showAlertWihTitle(localizedString("ReportSavedWithoutPrinterMessage"),
                                                *saved);
                } else {
                    Messager::showErrorAlertWihMessage(saveError);
                }
            }
            // Runs on every outcome, printed, cancelled or failed, and after the branch above has
            // used path.
            DiagramReportPdf(provider).completePrint();
        });
        // True means the dialog was asked for, not that anything was printed.
        return true;
    }
    void subEmailButtonClick(const std::shared_ptr<platform::ViewController>& screen) override {
        platform::Analytics::shared().logEvent("ReportSendByEmail");
        auto exporter = std::make_shared<ExportLogic>(reportOutputProvider());
        exporter->setDelegate(screen);
        exporter->exportReportDataWithType(ExportLogic::kPdf, ExportLogic::kByMail,
                                           DiagramReportPdf::kFromReports);
    }
    void iTunesButtonClick(const std::shared_ptr<platform::ViewController>& screen) override {
        auto exporter = std::make_shared<ExportLogic>(reportOutputProvider());
        exporter->setDelegate(screen);
        exporter->exportReportDataWithType(ExportLogic::kPdf, ExportLogic::kToDocuments,
                                           DiagramReportPdf::kFromReports);
    }
};

} // namespace

void registerExportServices() {
    setReportOutputService(std::make_shared<ExportReportOutput>());
}

} // namespace ledrix
