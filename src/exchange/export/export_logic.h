// ExportLogic: one export of transactions, made by the export screen or the reports tab and used
// once. CSV and QIF exports are written in files of at most 1000 transactions into the documents
// folder; a PDF export is the report document (DiagramReportPdf). The files are then left there
// (file sharing), attached to a new mail, or the PDF is handed to the printer.
//
//   auto exporter = std::make_shared<ExportLogic>(store);
//   exporter->setDelegate(screen);                       // presents the mail composer
//   exporter->exportReportDataWithType(ExportLogic::kPdf, ExportLogic::kByMail,
//                                      DiagramReportPdf::kFromReports);
//
// Rules kept here (each mended from the first form of the export and tested):
//  1. The filter is read from the settings once and handed on as a value (export_filter.h): an
//     export never writes the settings file, neither filter changes, and no "UpdateSettings" is
//     posted by it.
//  2. A file that cannot be written ends the export with an error alert; the success alert is
//     shown only when every file was written.
//  3. While its mail composer is open the object holds itself, so the composer's delegate never
//     dangles; it lets go when the composer has finished. The e-mailed report PDF is removed from
//     the profile folder then; CSV and QIF files stay in the documents folder.
#pragma once

#include "logic/transactions/transaction_filter.h"
#include "platform/foundation/date.h"
#include "platform/services/mail_compose_view_controller.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class PrintInteractionController;
class ViewController;
} // namespace platform

namespace ledrix {

class BaseProvider;
class DiagramReportExport;
class ReportTransaction;
class Transaction;

class ExportLogic : public platform::MailComposeViewControllerDelegate,
                    public std::enable_shared_from_this<ExportLogic> {
public:
    using Rows = std::vector<std::shared_ptr<ReportTransaction>>;
    using Transactions = std::vector<std::shared_ptr<Transaction>>;

    // Export kinds.
    static constexpr int kCsv = 0;
    static constexpr int kQif = 1;
    static constexpr int kPdf = 3;
    // Delivery methods.
    static constexpr int kToDocuments = 0;
    static constexpr int kByMail = 1;
    static constexpr int kToPrinter = 2;
    static constexpr std::size_t kChunkSize = 1000;

    explicit ExportLogic(std::weak_ptr<BaseProvider> provider);
    ~ExportLogic() override;

    std::shared_ptr<platform::ViewController> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<platform::ViewController> delegate) {
        delegate_ = std::move(delegate);
    }
    // A plain-text attachment of other kinds; a PDF export clears it.
    const std::string& reportString() const { return reportString_; }
    void setReportString(std::string text) { reportString_ = std::move(text); }

    // Exports with the export filter of the settings; `variant` is the PDF report's fromReports.
    void exportDataWithType(int kind, int method, int variant);
    // The same with the report filter of the settings.
    void exportReportDataWithType(int kind, int method, int variant);
    // The same with a filter given.
    void exportDataWithFilter(const TransactionFilter& filter, int kind, int method, int variant);
    // The print controller holding the export screen's report PDF, or null.
    platform::PrintInteractionController* printReport();

    // Writes the CSV (or QIF) files of the filter in chunks and hands them over.
    void loadDataCSVQif(bool isQif, int method, const TransactionFilter& filter);
    std::string createCSV(const Rows& rows);
    std::string createQIF(const Rows& rows);
    // Writes the text (kind 1: UTF-8; otherwise UTF-16 little-endian with byte-order mark) into
    // the documents folder under the sanitised name, replacing a file there; the path, or none
    // with `error` set when it could not be written.
    static std::optional<std::string> saveString(const std::string& text, int kind,
                                                 const std::string& fileName,
                                                 std::string* error = nullptr);
    // Hands the written files over: by mail (method 1) or left in the documents folder (0).
    void saveFile(const std::vector<std::string>& paths, int method);

    // The base name of CSV and QIF files, "LedrixExport <short date and time>", with plain spaces
    // in place of the no-break spaces of the locale's patterns.
    static std::string exportBaseName(platform::Date now);
    // The name of one file: the base name, " <number>" unless it is the only file, extension.
    static std::string exportFileName(const std::string& baseName, bool numbered, int number,
                                      bool isQif);

    // Without caller in the system: the text report of the transactions over the export
    // filter's period, and the export rows of a period (of the export filter when asked).
    std::string createHTML(const Transactions& transactions);
    Transactions loadDataPDF(platform::Date beginDate, platform::Date endDate, bool otherFilters);

    void mailComposeControllerDidFinishWithResult(
        platform::MailComposeViewController& controller, platform::MailComposeResult result,
        const std::optional<platform::ServiceError>& error) override;

private:
    std::shared_ptr<BaseProvider> provider() const { return provider_.lock(); }
    // Presents a composer with the report subject and body and the attachments; the alert
    // "EmailNotConfiguredMessage" without mail. True when a composer was presented.
    struct Attachment {
        std::string path;
        std::string mimeType;
    };
    bool presentMail(const std::vector<Attachment>& attachments);
    void exportPdf(const TransactionFilter& filter, int method, int variant);
    static void hideWaitWindow();

    std::weak_ptr<BaseProvider> provider_;
    std::weak_ptr<platform::ViewController> delegate_;
    std::string reportString_;
    // The object itself while its composer is open.
    std::shared_ptr<ExportLogic> self_;
    // The report PDF attached to the open composer, removed when it has finished.
    std::string mailedPdf_;
    std::unique_ptr<DiagramReportExport> writers_;
};

} // namespace ledrix
