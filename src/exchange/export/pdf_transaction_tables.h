// PdfTransactionTables: the transactions of the PDF report as one table per transaction type,
// drawn into the open PDF document from a running y (points from the top of the current page).
// Each table has a centred group title, a column-header row, rows whose cells wrap their text, and
// a total row; a row that does not fit begins a new page that starts with the column-header row.
//
//   auto pdf = platform::PdfDocument::create(path);
//   pdf->beginPage();
//   PdfTransactionTables tables(*pdf);
//   tables.drawPdfTransactionArray(transactions, {30, 0, 552, 792}, 60);
//   pdf->close();
//
// Group totals are summed in double and rounded by the banker's rule before they are shown, so a
// total of 20,000,000.55 prints as it is (a single-precision total lost the cents).
#pragma once

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class PdfDocument;
}

namespace ledrix {

class Transaction;

class PdfTransactionTables {
public:
    using Transactions = std::vector<std::shared_ptr<Transaction>>;

    // Header keys and width shares (of 526) of the seven columns, left to right.
    static constexpr int kColumnCount = 7;
    static constexpr std::array<const char*, kColumnCount> kColumnKeys = {
        "DateItem",         "#",           "PayeeTitle", "CategoryTypeName", "DescriptionCellTitle",
        "CashFlowCellName", "SumCellTitle"};
    static constexpr std::array<int, kColumnCount> kColumnShares = {56, 35, 70, 100, 105, 90, 70};

    explicit PdfTransactionTables(platform::PdfDocument& pdf);

    // Draws the groups of types 0 to 6 in that order from `indentY`, each transaction in the
    // group of its type, keeping the list's order; returns the y where the next content starts.
    double drawPdfTransactionArray(const Transactions& transactions, const platform::Rect& rect,
                                   double indentY);
    // One group; returns its end y minus its start y (negative when it ended on a later page
    // higher up), 0 and nothing drawn for no transactions.
    double drawArray(const Transactions& transactions, double indentY, const std::string& title,
                     const platform::Rect& rect);
    // The column-header row at y; returns y + 30.
    double drawTitle(const platform::Rect& rect, double indentY);
    // One header cell: alignment 0 left, 2 right; a black line under the text's first line.
    void drawTitlePart(std::string_view text, const platform::Rect& cell, int aligment);
    // y when a block of height `indent` fits at y, else a new page with the header row; 60.
    double indentIfNeedCurrentY(double currentY, double indent, const platform::Rect& rect);
    // y + indent when the block fits, else a new page with the header row; 60.
    double indentCurrentY(double currentY, double indent, const platform::Rect& rect);

    // The text wrapped at word boundaries within the width, height unbounded; (0, 0) for none.
    static platform::Size sizeString(std::string_view text, const platform::Font& font,
                                     double width);
    // The column widths for a table area: round(inner width * share / 526).
    static std::array<double, kColumnCount> columnWidths(const platform::Rect& rect);

    // Cell texts.
    static std::string dateStringForPdf(const Transaction& t);
    static std::string sumStringForPdf(const Transaction& t);
    static std::string cashStringForPdf(const Transaction& t);
    static std::string categoryStringForPdf(const Transaction& t);
    static std::string payeeStringForPdf(const Transaction& t);
    // The group total with the default currency's symbol, " -> " and the second total after it
    // for a group with transfers.
    static std::string totalString(double total, double secondTotal, bool existTransfer);

private:
    // Whether a block of height h at y stays above the bottom margin of the page.
    static bool fitsOnPage(double y, double h, const platform::Rect& rect);
    void beginPageWithHeader(const platform::Rect& rect);

    platform::PdfDocument& pdf_;
    platform::Font titleFont_;
    platform::Font boldFont_;
    platform::Font cellFont_;
};

} // namespace ledrix
