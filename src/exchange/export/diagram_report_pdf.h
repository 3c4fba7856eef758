// DiagramReportPdf: the PDF report of the reports tab and of the export screen, and its printing.
// The report is one file, "LedrixExport.pdf" in the open profile's folder: a line with the period,
// the pies of the expense and the income categories with their legends (only from the export
// screen), and the filtered transactions as one table per type (PdfTransactionTables).
//
//   DiagramReportPdf report(store);
//   auto filter = reportFilterOfSettings(*settings, false);
//   if (auto path = report.fileNameExportPdf(filter, DiagramReportPdf::kFromReports)) mail(*path);
//   auto* printer = report.printReport(DiagramReportPdf::kFromReports);   // present, then
//   report.completePrint();                                               // when printing ends
//
// Rules kept here (each mended from the first form of the report and tested):
//  1. The filter is a value handed in: building a report never writes either filter of the
//     settings, so the settings file stays as it is and the user's filters survive a failure.
//  2. The report file is removed before every build, so a build that fails never leaves an older
//     report behind to be mailed or printed; a failed build answers none.
//  3. Pie totals and legend amounts are summed in double and shown after the banker's rounding;
//     only the shares are single precision.
#pragma once

#include "logic/transactions/transaction_filter.h"
#include "platform/graphics/geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class PdfDocument;
class PrintInteractionController;
} // namespace platform

namespace ledrix {

class BaseProvider;
class ReportItem;

class DiagramReportPdf {
public:
    using Items = std::vector<std::shared_ptr<ReportItem>>;

    static constexpr const char* kPdfFileName = "LedrixExport.pdf";
    static constexpr const char* kPrintJobName = "LedrixExport";
    // Where a report starts: the export screen draws the pies, the reports tab does not.
    static constexpr int kFromExportScreen = 0;
    static constexpr int kFromReports = 1;

    explicit DiagramReportPdf(std::weak_ptr<BaseProvider> provider);

    // Writes the report file of the filter's period and choices; false (and no file) when it
    // could not be written.
    bool createPdf(const TransactionFilter& filter, int fromReports);
    // Writes the report file and answers its path; none when it could not be written.
    std::optional<std::string> fileNameExportPdf(const TransactionFilter& filter, int fromReports);
    // Sends "PrintReport", writes the report with the report filter (fromReports 1) or the
    // export filter (0) of the settings, and answers the shared print controller set up for it;
    // null when there is no file to print. The caller presents it and calls completePrint.
    platform::PrintInteractionController* printReport(int fromReports);
    // Deletes the report file; a missing file is no error.
    void completePrint();
    // The report file's path; empty without an open profile.
    std::string pdfPrintFileName() const;

    // The sum of the items' actual values; 0 for none.
    static double getTotal(const Items& items);
    // Draws one pie with its title, centre total and legend into the document from the
    // rectangle's top; answers the height it used measured from that top (the legend may have
    // gone on over later pages, from y 30).
    double drawRect(platform::PdfDocument& pdf, const platform::Rect& rect, const Items& items,
                    bool isIncome);

private:
    std::shared_ptr<BaseProvider> provider() const { return provider_.lock(); }
    std::weak_ptr<BaseProvider> provider_;
};

} // namespace ledrix
