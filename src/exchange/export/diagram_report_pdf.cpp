/*
 * Builds the report by moving one vertical position down the pages: the period line first, then
 * the expense and income rings, then the transaction tables. createPdf drives this, handing the
 * rings to drawRect and the rows to PdfTransactionTables. fileNameExportPdf and printReport run
 * createPdf first and then work out the path again instead of keeping it. Transactions and
 * categories come from the weakly held provider, while the path and currency symbol come from the
 * open data store, so a build needs both to be present.
 */
#include "exchange/export/diagram_report_pdf.h"

#include "exchange/export/export_filter.h"
#include "exchange/export/pdf_transaction_tables.h"
#include "logic/rules/formatters.h"
#include "logic/transactions/transaction_logic.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/graphics/color.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/pdf_document.h"
#include "platform/graphics/text.h"
#include "platform/services/analytics.h"
#include "platform/services/print_interaction_controller.h"
#include "reports/diagram_report_item_logic.h"
#include "reports/report_items.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace ledrix {

namespace {

// Serves as the top margin of a page, the position where content resumes after a page break, and
// the gap above a pie's title.
constexpr double kReportTopY = 30;
constexpr double kReportTableStartFromReports = 60;
// With less than this left on the page, the tables start on a new one.
constexpr double kReportTableMinimumSpace = 150;
constexpr double kReportTableInset = 30;
// A total below single precision's step near 1 (2^-23) draws no pie.
constexpr double kReportEmptyPieTotal = 1.1920928955078125e-7;
// Gaps are angles in radians, taken off both ends of a slice. The inner one is larger because the
// same angle spans less distance on the smaller radius: 0.0087 at radius r and 0.0122 at 0.667 r
// both come to roughly 0.008 r, so the space between slices looks about even.
constexpr double kPieOuterGap = 0.008726646;
constexpr double kPieInnerGap = 0.012217305;
constexpr double kLegendRowHeight = 35;
constexpr double kLegendBottomMargin = 30;

// The named font may be absent on the device, so the system font of the same size stands in and
// callers always get a usable font.
platform::Font reportPdfFont(double size) {
    if (auto font = platform::Font::fontWithName("HelveticaNeue", size))
        return *font;
    return platform::Font::systemFontOfSize(size);
}

// Without an open store or a default currency the symbol is empty, and amounts are still
// formatted.
std::string reportPdfCurrencySymbol() {
    auto store = openDataStore();
    auto currency = store ? store->defaultCurrency() : nullptr;
    return currency ? currency->symbol() : std::string();
}

// An amount as the report shows it: kept in double, rounded by the banker's rule.
std::string reportPdfAmount(double amount, const std::string& symbol) {
    return Formatters::shared().bankingRoundingString(amount, symbol);
}

// The share of a slice by the pattern "0.00%".
std::string reportPdfShare(float share) {
    // The sign is dropped, and a share of 0.125 becomes "12.50%".
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(std::fabs(share) * 100.0f));
    return text;
}

} // namespace

DiagramReportPdf::DiagramReportPdf(std::weak_ptr<BaseProvider> provider)
    : provider_(std::move(provider)) {}

// The empty result marks that no profile is open: createPdf refuses it and completePrint does
// nothing with it.
std::string DiagramReportPdf::pdfPrintFileName() const {
    auto store = openDataStore();
    if (!store || store->accountPath().empty())
        return {};
    return platform::appendingPathComponent(store->accountPath(), kPdfFileName);
}

// Entries that are not DiagramReportItem are skipped. The sum is signed, which is why createPdf
// compares its absolute value with the empty-pie limit.
double DiagramReportPdf::getTotal(const Items& items) {
    double total = 0;
    for (const auto& item : items) {
        if (auto node = std::dynamic_pointer_cast<DiagramReportItem>(item))
            total += node->factValue;
    }
    return total;
}

bool DiagramReportPdf::createPdf(const TransactionFilter& filter, int fromReports) {
    const std::string path = pdfPrintFileName();
    auto store = provider();
    if (path.empty() || !store)
        return false;
    // Removal comes before anything is queried or drawn, and a file that cannot be removed ends
    // the build, so success is never reported over an old report.
    auto& files = platform::FileManager::defaultManager();
    if (files.fileExistsAtPath(path) && !files.removeItemAtPath(path))
        return false;

    // Only the tables leave out system transactions, so the change is made on a copy; the pies
    // below are still computed from the caller's filter.
    TransactionFilter tableFilter = filter;
    tableFilter.showSystemTransaction = false;
    auto transactions =
        store->getLogicForType<Transaction>()->getTransactionArrayOfTypes(tableFilter);

    std::string error;
    auto pdf = platform::PdfDocument::create(path, platform::PdfDocument::kLetter, &error);
    if (!pdf) {
        std::fprintf(stderr, "Error creating PDF: %s\n", error.c_str());
        return false;
    }
    pdf->beginPage();
    const platform::Rect page = pdf->pageBounds();

    const auto& formatters = Formatters::shared();
    const std::string period = formatters.longDateNoTimeString(filter.from) + " - " +
                               formatters.longDateNoTimeString(filter.to);
    const platform::Font periodFont = reportPdfFont(10);
    const platform::Size periodSize = platform::sizeWithFont(period, periodFont);
    pdf->context()->setFillColor(platform::Color::blackColor());
    pdf->context()->drawAtPoint(period, {(page.width() - periodSize.width) / 2, kReportTopY},
                                periodFont);

    // Without pies the tables start 30 below the period line; the branch below replaces this value
    // when pies are allowed.
    double y = kReportTableStartFromReports;
    // Any value other than kFromReports counts as the export screen here, and printReport chooses
    // its filter by the same test.
    if (fromReports != kFromReports) {
        y = kReportTopY;
        // The code relies on the order of the two roots: index 0 holds income and index 1
        // expenses. The size check guards both accesses, so any other result leaves the pies out
        // and the report goes on with its tables.
        auto reports = store->getLogicForType<DiagramReportItem>();
        auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
        const auto roots = reports->dataPlanActual(
            filter.from, filter.to, settings ? settings->reportsGroup() : 0, &filter);
        const ExportTypeKinds kinds = typeKindsOfFilter(filter);
        if (roots.size() == 2 && kinds.expense &&
            std::fabs(getTotal(roots[1]->items)) >= kReportEmptyPieTotal) {
            y = drawRect(*pdf, page.offsetBy(0, kReportTopY), roots[1]->items, false) + kReportTopY;
        }
        if (roots.size() == 2 && kinds.income &&
            std::fabs(getTotal(roots[0]->items)) >= kReportEmptyPieTotal) {
            // Half the shorter page side is the room asked for before the income pie is drawn on
            // the current page. On a 612 by 792 page that is 306, so a position beyond 486 starts
            // a new page.
            double space = std::min(page.width(), page.height()) / 2;
            if (space <= 35)
                space = 35;
            if (page.height() < y + space) {
                pdf->beginPage();
                // Zero rather than the top margin, because drawRect adds its own margin above the
                // title.
                y = 0;
            }
            y += drawRect(*pdf, page.offsetBy(0, y), roots[0]->items, true);
        }
    }
    // An empty selection is not a failure: the file is still written, with the period line and any
    // pies.
    if (!transactions.empty()) {
        if (page.height() < y + kReportTableMinimumSpace) {
            pdf->beginPage();
            y = kReportTopY;
        }
        PdfTransactionTables tables(*pdf);
        tables.drawPdfTransactionArray(
            transactions,
            {kReportTableInset, 0, page.width() - 2 * kReportTableInset, page.height()}, y);
    }
    // The report counts as written only once the document closes without error, so the result of
    // this call decides the answer to the caller.
    if (!pdf->close(&error)) {
        std::fprintf(stderr, "Error creating PDF: %s\n", error.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> DiagramReportPdf::fileNameExportPdf(const TransactionFilter& filter,
                                                               int fromReports) {
    if (!createPdf(filter, fromReports))
        return std::nullopt;
    return pdfPrintFileName();
}

platform::PrintInteractionController* DiagramReportPdf::printReport(int fromReports) {
    // Logged before any check, so the event counts requests to print, including those that end
    // without a file.
    platform::Analytics::shared().logEvent("PrintReport");
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings)
        return nullptr;
    const TransactionFilter filter = fromReports == kFromReports
                                         ? reportFilterOfSettings(*settings, false)
                                         : exportFilterOfSettings(*settings, false);
    if (!createPdf(filter, fromReports))
        return nullptr;
    auto& printer = platform::PrintInteractionController::sharedPrintController();
    platform::PrintInfo info;
    info.jobName = kPrintJobName;
    info.outputType = platform::PrintInfoOutputType::General;
    info.duplex = platform::PrintInfoDuplex::None;
    printer.setPrintInfo(info);
    // The controller is given a path, not the content, so the file has to stay in place until the
    // caller reports the end of printing through completePrint.
    printer.setPrintingItem(pdfPrintFileName());
    return &printer;
}

// The path is worked out from the store open at this moment, so call it while the printed profile
// is still the open one.
void DiagramReportPdf::completePrint() {
    const std::string path = pdfPrintFileName();
    if (!path.empty())
        platform::FileManager::defaultManager().removeItemAtPath(path);
}

// Only the rectangle's size and top are used; horizontal positions count from 0, so its left edge
// should be 0. Without a drawing context nothing is drawn and 0 is returned.
double DiagramReportPdf::drawRect(platform::PdfDocument& pdf, const platform::Rect& rect,
                                  const Items& items, bool isIncome) {
    platform::GraphicsContext* context = pdf.context();
    if (!context)
        return 0;
    const double width = rect.width();
    const double height = rect.height();
    const double top = rect.minY();

    Items sorted = items;
    // Sorts a copy from the largest value down. The stable sort keeps equal values in their
    // incoming order, and an item of another type ranks as 0.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        auto first = std::dynamic_pointer_cast<DiagramReportItem>(a);
        auto second = std::dynamic_pointer_cast<DiagramReportItem>(b);
        return (first ? first->factValue : 0) > (second ? second->factValue : 0);
    });
    const auto slices = DiagramReportItemLogic::sortedArrayByAsc(sorted, false);

    const platform::Font titleFont = reportPdfFont(15);
    const platform::Font legendFont = reportPdfFont(11);
    const std::string title = localizedString(isIncome ? "IncomeTitle" : "ReportItemOutcome");
    const platform::Size titleSize = platform::sizeWithFont(title, titleFont);
    context->drawAtPoint(title, {(width - titleSize.width) / 2, top + kReportTopY}, titleFont);

    // On a 612 by 792 page with top 30, the radius is 612 / 4 - 25 = 128 and the centre lies at
    // (158, 218). The ring then begins at y 90, 30 below the title's y of 60.
    const double radius = std::min(width, height) / 4 - 25;
    const double inner = 0.667 * radius;
    const double centreX = radius + 30;
    const double centreY = top + 30 + radius + 30;

    double total = 0;
    for (const auto& slice : slices)
        total += slice->factValue;
    const std::string symbol = reportPdfCurrencySymbol();

    context->setShouldAntialias(true);
    double start = 0;
    double outerGap = kPieOuterGap;
    double innerGap = kPieInnerGap;
    for (const auto& slice : slices) {
        // Values of zero or less get no slice and do not advance the start angle; the test on the
        // total also prevents a division by zero below.
        if (slice->factValue <= 0 || total <= 0)
            continue;
        const double end = start + slice->factValue * 2 * std::numbers::pi / total;
        // A slice no wider than two inner gaps (about 0.0244 radians, or 0.39% of the circle)
        // would have its ends cross once the gaps were taken off, so it is drawn without them. Of
        // a total of 1000, a value of 3 loses the gaps and 4 keeps them. The gaps stay at zero for
        // the slices that follow.
        if (end - start <= 2 * kPieInnerGap) {
            outerGap = 0;
            innerGap = 0;
        }
        context->saveGState();
        context->setFillColor(slice->color);
        context->beginPath();
        // Angles grow clockwise on the page; `clockwise` false runs toward growing angles.
        context->addArc(centreX, centreY, radius, start + outerGap, end - outerGap, false);
        // The inner arc runs back from the end to the start, so that with the outer arc it
        // encloses a ring segment and leaves the centre free for the total.
        context->addArc(centreX, centreY, inner, end - innerGap, start + innerGap, true);
        context->closePath();
        context->fillPath();
        context->restoreGState();
        start = end;
    }

    context->saveGState();
    context->setFillColor(platform::Color::blackColor());
    if (total > 0) {
        const std::string caption = localizedString("InOutcomeTotalTitle");
        const platform::Size captionSize = platform::sizeWithFont(caption, titleFont);
        context->drawAtPoint(caption, {centreX - captionSize.width / 2, centreY - 20}, titleFont);
        const std::string amount = reportPdfAmount(total, symbol);
        const platform::Size amountSize = platform::sizeWithFont(amount, titleFont);
        context->drawAtPoint(amount, {centreX - amountSize.width / 2, centreY}, titleFont);
    } else {
        const std::string none = localizedString("NoData");
        const platform::Size noneSize = platform::sizeWithFont(none, titleFont);
        context->drawAtPoint(none, {(width - noneSize.width) / 2, centreY - noneSize.height / 2},
                             titleFont);
    }
    context->restoreGState();

    double y = centreY - radius;
    const double boxX = width / 2 + 60;
    const double boxWidth = width / 2 - 70;
    // Collected before drawing so that the loop knows whether another row follows and does not
    // begin a page that would stay empty.
    std::vector<std::shared_ptr<DiagramReportItem>> shown;
    for (const auto& slice : slices) {
        if (slice->factValue > 0)
            shown.push_back(slice);
    }
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const auto& slice = shown[index];
        // Asked of the document for each row, since the previous pass may have begun a new page.
        platform::GraphicsContext* page = pdf.context();
        page->saveGState();
        page->setFillColor(slice->color);
        page->fillRect({boxX, y + 1, 30, 29});
        page->setFillColor(platform::Color::blackColor());
        page->drawAtPoint(slice->name, {boxX + 35, y + 2}, legendFont);
        page->setFillColor(platform::Color::darkGrayColor());
        page->drawAtPoint(reportPdfAmount(slice->factValue, symbol), {boxX + 35, y + 18},
                          legendFont);
        const std::string share =
            reportPdfShare(static_cast<float>(slice->factValue) / static_cast<float>(total));
        const platform::Size shareSize = platform::sizeWithFont(share, legendFont);
        page->drawAtPoint(share, {boxX + boxWidth - 20 - shareSize.width, y + 18}, legendFont);
        page->restoreGState();
        y += kLegendRowHeight;
        // Breaks when the next row would reach into the bottom margin. At height 792 a row must
        // end by 762, so a legend starting at y 90 puts 19 rows on its first page, the last one at
        // 720.
        if (y + kLegendRowHeight > height - kLegendBottomMargin && index + 1 < shown.size()) {
            pdf.beginPage();
            y = kReportTopY;
        }
    }
    return std::max(y, centreY + radius - top);
}

} // namespace ledrix
