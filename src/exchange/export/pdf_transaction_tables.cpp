/*
 * Draws transactions as PDF tables, one for each transaction type that has entries, with a centred
 * title, a column header, the rows and a total. The layout is a running y that is passed from step
 * to step: the two indent methods compare it with the page height and, when there is no room,
 * begin a page, repeat the column header and give back the y of the first row there. A page must
 * be open before drawing starts, as a missing context makes a table come out with no height. Since
 * a step may change the page, the graphics context is fetched again after a possible break. Texts
 * are measured before drawing, because the tallest cell sets the row height.
 */
#include "exchange/export/pdf_transaction_tables.h"

#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/posting_rules.h"
#include "platform/graphics/color.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/pdf_document.h"
#include "platform/graphics/text.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

namespace {

// Distances in the page's own units. The header after a break starts at 30 and is 30 high, which
// is where the 60 for the first row comes from; changing one means changing the other.
// kPdfShareTotal is the divisor that turns a column's share into a part of the inner width.
constexpr double kPdfTableBottomMargin = 30;
constexpr double kPdfTableInset = 3;
constexpr double kPdfTitleBandHeight = 45;
constexpr double kPdfMinimumRowHeight = 30;
constexpr double kPdfHeaderRowTop = 30;
constexpr double kPdfFirstRowAfterBreak = 60;
constexpr int kPdfShareTotal = 526;

// Falls back to the system font when the named one can't be loaded, so a font is returned either
// way. `bold` matters in that fallback only; otherwise the weight is part of the name.
platform::Font pdfTableFont(std::string_view name, double size, bool bold) {
    if (auto font = platform::Font::fontWithName(name, size))
        return *font;
    return bold ? platform::Font::boldSystemFontOfSize(size)
                : platform::Font::systemFontOfSize(size);
}

// Looked up anew for each amount. Without an open store or a default currency the symbol is empty
// and amounts are printed without one.
std::string pdfDefaultCurrencySymbol() {
    auto store = openDataStore();
    auto currency = store ? store->defaultCurrency() : nullptr;
    return currency ? currency->symbol() : std::string();
}

std::string pdfAmountText(double amount, const std::string& symbol) {
    return RoundingMethods::bankingRoundingString(RoundingMethods::bankingRounding(amount), symbol);
}

// Takes the inset off both sides: a rectangle at x 20, 555 wide, becomes x 23, 549 wide. Top and
// height stay the same.
platform::Rect pdfInnerArea(const platform::Rect& rect) {
    return {rect.minX() + kPdfTableInset, rect.minY(), rect.width() - 2 * kPdfTableInset,
            rect.height()};
}

// The state is saved and restored around the stroke so that its colour and line width don't carry
// over into later drawing.
void pdfHorizontalLine(platform::GraphicsContext& context, double fromX, double toX, double y,
                       const platform::Color& color) {
    context.saveGState();
    context.setStrokeColor(color);
    context.setLineWidth(0.5);
    context.beginPath();
    context.moveToPoint(fromX, y);
    context.addLineToPoint(toX, y);
    context.strokePath();
    context.restoreGState();
}

// The y of a text of height h in a row of height rowHeight at rowY: centred when lower.
double pdfCentredY(double rowY, double rowHeight, double h) {
    return h < rowHeight ? rowY + (rowHeight - h) / 2 : rowY;
}

} // namespace

PdfTransactionTables::PdfTransactionTables(platform::PdfDocument& pdf)
    : pdf_(pdf), titleFont_(pdfTableFont("HelveticaNeue", 15, false)),
      boldFont_(pdfTableFont("HelveticaNeue-Bold", 10, true)),
      cellFont_(pdfTableFont("HelveticaNeue", 10, false)) {}

// y counts from the top of the page, and reaching the margin exactly still fits. On a page 842
// high the limit is 812: a row of 30 fits at 782 but not at 783.
bool PdfTransactionTables::fitsOnPage(double y, double h, const platform::Rect& rect) {
    return y + h <= rect.height() - kPdfTableBottomMargin;
}

// Columns are rounded one by one, so their sum may miss the inner width by a little. The amount
// column evens this out in drawArray by aligning to the right edge instead of to the sum of the
// widths.
std::array<double, PdfTransactionTables::kColumnCount>
PdfTransactionTables::columnWidths(const platform::Rect& rect) {
    const double inner = pdfInnerArea(rect).width();
    std::array<double, kColumnCount> widths{};
    for (int i = 0; i < kColumnCount; ++i)
        widths[i] = std::round(inner * kColumnShares[i] / kPdfShareTotal);
    return widths;
}

// Wraps at `width` with a height limit too large to matter, so the result is the full height the
// text needs. An empty text counts as 0 by 0 and can't raise the height of its row.
platform::Size PdfTransactionTables::sizeString(std::string_view text, const platform::Font& font,
                                                double width) {
    if (text.empty())
        return {0, 0};
    return platform::sizeWithFont(text, font, platform::Size{width, 1e9},
                                  platform::LineBreakMode::WordWrap);
}

// Callers go on at kPdfFirstRowAfterBreak after this, just below the header drawn here.
void PdfTransactionTables::beginPageWithHeader(const platform::Rect& rect) {
    pdf_.beginPage();
    drawTitle(rect, kPdfHeaderRowTop);
}

// Called before drawing: finds the y at which something `indent` high can start, without moving
// past it. On a page 842 high, 700 with a height of 30 stays 700, while 790 would reach 820, so a
// new page begins and the result is 60.
double PdfTransactionTables::indentIfNeedCurrentY(double currentY, double indent,
                                                  const platform::Rect& rect) {
    if (fitsOnPage(currentY, indent, rect))
        return currentY;
    beginPageWithHeader(rect);
    return kPdfFirstRowAfterBreak;
}

// Called after drawing: moves past what was drawn, so 700 with 30 gives 730. When the same height
// was fitted by indentIfNeedCurrentY just before, this normally just adds. The exception is a row
// too tall for a page, above 752 on one 842 high, which isn't split and is followed by a further
// page.
double PdfTransactionTables::indentCurrentY(double currentY, double indent,
                                            const platform::Rect& rect) {
    if (fitsOnPage(currentY, indent, rect))
        return currentY + indent;
    beginPageWithHeader(rect);
    return kPdfFirstRowAfterBreak;
}

// `aligment` 2 means right, anything else left. The underline sits at the measured height of the
// text, and under a right-aligned title it runs one inset further.
void PdfTransactionTables::drawTitlePart(std::string_view text, const platform::Rect& cell,
                                         int aligment) {
    platform::GraphicsContext* context = pdf_.context();
    if (!context)
        return;
    context->setFillColor(platform::Color::blackColor());
    context->drawInRect(text, cell, boldFont_, platform::LineBreakMode::CharacterWrap,
                        aligment == 2 ? platform::TextAlignment::Right
                                      : platform::TextAlignment::Left);
    const double lineY = cell.minY() + platform::sizeWithFont(text, boldFont_).height;
    const double endX = cell.maxX() + (aligment == 2 ? kPdfTableInset : 0);
    pdfHorizontalLine(*context, cell.minX(), endX, lineY, platform::Color::blackColor());
}

// Starts at a rounded x and adds rounded widths, so the column edges fall on whole numbers. The
// result is the bottom of the 30 high header row, however tall the titles are.
double PdfTransactionTables::drawTitle(const platform::Rect& rect, double indentY) {
    const auto widths = columnWidths(rect);
    double x = std::round(pdfInnerArea(rect).minX());
    for (int i = 0; i < kColumnCount; ++i) {
        drawTitlePart(localizedString(kColumnKeys[i]), {x, indentY, widths[i], 30},
                      i == kColumnCount - 1 ? 2 : 0);
        x += widths[i];
    }
    return indentY + 30;
}

// Sorts the transactions into seven groups by type, keeping their order within a group. Null
// entries and types outside 0 to 6 are left out. The position of a title in kGroupTitles is the
// type it belongs to.
double PdfTransactionTables::drawPdfTransactionArray(const Transactions& transactions,
                                                     const platform::Rect& rect, double indentY) {
    static constexpr const char* kGroupTitles[] = {
        "ReportItemOutcome", "TransactionType_1", "TransactionType_2", "TransactionType_3",
        "TransactionType_4", "TransactionType_5", "TransactionType_6"};
    std::array<Transactions, 7> groups;
    for (const auto& t : transactions) {
        if (!t)
            continue;
        const std::int32_t type = t->typeIdentifier();
        if (type >= 0 && type < 7)
            groups[type].push_back(t);
    }
    // drawArray returns a difference, which is negative when the table ended higher up on a later
    // page: from 700 to 200 it gives -500, and y becomes 200 as it should.
    double y = indentY;
    for (int type = 0; type < 7; ++type)
        y += drawArray(groups[type], y, localizedString(kGroupTitles[type]), rect);
    return y;
}

double PdfTransactionTables::drawArray(const Transactions& transactions, double indentY,
                                       const std::string& title, const platform::Rect& rect) {
    // An empty group takes no space and shows no title.
    if (transactions.empty() || !pdf_.context())
        return 0;
    const platform::Rect inner = pdfInnerArea(rect);
    const auto widths = columnWidths(rect);
    const double amountWidth = widths[kColumnCount - 1];

    // The group title, centred in its band; the band stays where it is even when the header row
    // has to go onto the next page.
    platform::GraphicsContext* context = pdf_.context();
    context->setFillColor(platform::Color::blackColor());
    const platform::Size titleSize = platform::sizeWithFont(title, titleFont_);
    context->drawAtPoint(title,
                         {rect.minX() + (rect.width() - titleSize.width) / 2,
                          indentY + (kPdfTitleBandHeight - titleSize.height) / 2},
                         titleFont_);
    double headerTop = indentY + kPdfTitleBandHeight;
    if (fitsOnPage(indentY, kPdfTitleBandHeight, rect)) {
        drawTitle(rect, headerTop);
    } else {
        pdf_.beginPage();
        headerTop = kPdfHeaderRowTop;
        drawTitle(rect, headerTop);
    }
    // Rows begin 15 below the top of the header. The minimum height of 30 with centred text keeps
    // them apart: a text 12 high starts 9 further down.
    double y = headerTop + 15;

    // Both sums are gathered for all rows, but the second is printed only if a transfer was among
    // them.
    double total = 0;
    double secondTotal = 0;
    bool existTransfer = false;
    for (const auto& t : transactions) {
        total += t->defaultCurrencySum();
        secondTotal += t->defaultCurrencySecondSum();
        existTransfer = existTransfer || t->typeIdentifier() == PostingRules::kTransfer;

        // The order here is the column order and has to match the header keys and the column
        // shares. The amount must stay last, because the last column is the one drawn against the
        // right edge.
        const std::string texts[kColumnCount] = {dateStringForPdf(*t),  t->checkNumber(),
                                                 payeeStringForPdf(*t), categoryStringForPdf(*t),
                                                 t->description(),      cashStringForPdf(*t),
                                                 sumStringForPdf(*t)};
        // Each text is measured in the width it is drawn in: the first six cells leave a gap
        // before the next column, the amount cell has its column's whole width.
        double cellWidths[kColumnCount];
        platform::Size sizes[kColumnCount];
        double rowHeight = kPdfMinimumRowHeight;
        for (int i = 0; i < kColumnCount; ++i) {
            cellWidths[i] = i == kColumnCount - 1 ? amountWidth : widths[i] - kPdfTableInset;
            sizes[i] = sizeString(texts[i], cellFont_, cellWidths[i]);
            rowHeight = std::max(rowHeight, sizes[i].height);
        }
        // The break is decided with the full row height before any cell is drawn, so the cells of
        // a row stay together on one page. The context is fetched again because that page may be
        // new.
        const double rowY = indentIfNeedCurrentY(y, rowHeight, rect);
        context = pdf_.context();
        context->setFillColor(platform::Color::blackColor());
        double x = inner.minX();
        for (int i = 0; i < kColumnCount; ++i) {
            const double cellWidth = cellWidths[i];
            double cellX = x;
            // With a right edge of 572 and an amount 60 wide the text starts at 512. The lower
            // bound x keeps a wide amount from moving into the column before it.
            if (i == kColumnCount - 1)
                cellX = std::max(x, inner.maxX() - sizes[i].width);
            context->drawInRect(
                texts[i],
                {cellX, pdfCentredY(rowY, rowHeight, sizes[i].height), cellWidth, sizes[i].height},
                cellFont_, platform::LineBreakMode::WordWrap);
            // The first six cells are one inset narrower than their columns, so adding the inset
            // again moves x by exactly the column width.
            x = cellX + cellWidth + kPdfTableInset;
        }
        // The line marks the top of the row. A row at 60 or higher up the page directly follows a
        // header, which has its own underline, and gets none.
        if (rowY > kPdfFirstRowAfterBreak)
            pdfHorizontalLine(*context, inner.minX(), inner.maxX(), rowY,
                              platform::Color::lightGrayColor());
        y = indentCurrentY(rowY, rowHeight, rect);
    }

    const std::string totalText = totalString(total, secondTotal, existTransfer);
    const platform::Size totalSize = sizeString(totalText, boldFont_, amountWidth);
    const double totalHeight = std::max(kPdfMinimumRowHeight, totalSize.height);
    // The total goes through the same page check as a row, so it may stand alone under a repeated
    // header on a new page.
    const double rowY = indentIfNeedCurrentY(y, totalHeight, rect);
    context = pdf_.context();
    context->setFillColor(platform::Color::blackColor());
    // The label ends 6 to the left of this limit, however wide the total is. With a right edge of
    // 572 and an amount column of 90 the limit is 479: a total 50 wide starts at 522 and the label
    // ends at 473.
    const double totalLimit = inner.maxX() - amountWidth - kPdfTableInset;
    context->drawInRect(totalText,
                        {std::max(totalLimit, inner.maxX() - totalSize.width),
                         pdfCentredY(rowY, totalHeight, totalSize.height), amountWidth,
                         totalSize.height},
                        boldFont_, platform::LineBreakMode::WordWrap);
    pdfHorizontalLine(*context, inner.minX(), inner.maxX(), rowY, platform::Color::blackColor());
    const std::string label = localizedString("InOutcomeTotalTitle");
    const platform::Size labelSize = sizeString(label, boldFont_, inner.width() - amountWidth);
    context->drawInRect(label,
                        {totalLimit - 6 - labelSize.width,
                         pdfCentredY(rowY, totalHeight, labelSize.height), labelSize.width,
                         labelSize.height},
                        boldFont_, platform::LineBreakMode::WordWrap);
    // The result is relative to the starting y even across pages; the caller relies on that when
    // it adds it.
    const double endY = indentCurrentY(rowY, totalHeight, rect);
    return endY - indentY;
}

// A transaction without a date is printed with the date platform::Date(0) and not left blank.
std::string PdfTransactionTables::dateStringForPdf(const Transaction& t) {
    return Formatters::shared().shortDateString(t.date().value_or(platform::Date(0)));
}

// A transfer shows both sides, joined by an arrow. Both use the default currency and its symbol,
// whatever the currencies of the two accounts.
std::string PdfTransactionTables::sumStringForPdf(const Transaction& t) {
    const std::string symbol = pdfDefaultCurrencySymbol();
    std::string text = pdfAmountText(t.defaultCurrencySum(), symbol);
    if (t.typeIdentifier() == PostingRules::kTransfer)
        text += " -> " + pdfAmountText(t.defaultCurrencySecondSum(), symbol);
    return text;
}

// The arrow depends on a second account being present and not on the type. If the first is
// missing, the text begins with the arrow.
std::string PdfTransactionTables::cashStringForPdf(const Transaction& t) {
    std::string text = t.cashFlow() ? t.cashFlow()->name() : std::string();
    if (t.secondCashFlow())
        text += " -> " + t.secondCashFlow()->name();
    return text;
}

// Puts the category and the names of the asset and liability, in that order, on lines of their own
// and skips missing ones without leaving a blank line. The extra lines count when the cell is
// measured, so they can make the row taller.
std::string PdfTransactionTables::categoryStringForPdf(const Transaction& t) {
    std::string text = t.category() ? t.category()->fullName() : std::string();
    for (const auto& account : {t.assets(), t.liabilities()}) {
        if (!account)
            continue;
        if (!text.empty())
            text += '\n';
        text += account->name();
    }
    return text;
}

std::string PdfTransactionTables::payeeStringForPdf(const Transaction& t) {
    if (!t.payee())
        return {};
    return t.payee()->name() + " " + t.payee()->description().value_or("");
}

// Has the same form as sumStringForPdf, so the total reads like the cells above it. Rounding
// happens after adding, so the total can differ in its last digit from the sum of the printed
// amounts.
std::string PdfTransactionTables::totalString(double total, double secondTotal,
                                              bool existTransfer) {
    const std::string symbol = pdfDefaultCurrencySymbol();
    std::string text = pdfAmountText(total, symbol);
    if (existTransfer)
        text += " -> " + pdfAmountText(secondTotal, symbol);
    return text;
}

} // namespace ledrix
