// The all-transactions report: every transaction of the report period as a four-column table
// (date, title, account, amount), one section per transaction kind in a fixed order (expense,
// income, transfer, asset purchase, asset sale, loan received, loan payment), each ending with a
// total row, under a drawn column header bar. Opening balances and balance adjustments are not
// listed.
//
// A row grows to the tallest of its four wrapped texts. Measuring them is the costly part of a
// large book, so the reports tab prepares the rows where it loads the data (any thread, with the
// width the table will have) and hands them over whole; the table then only looks up heights:
//
//   auto rows = AllTransactionView::prepareItems(transactions, frame.size.width);  // load queue
//   auto report = std::make_shared<AllTransactionReportView>(frame);               // main queue
//   report->setPreparedItems(std::move(rows));
//
// setItems (the plain list) measures on the calling thread; a table whose width changed since the
// rows were prepared measures them again.
#pragma once

#include "ui/base_table_view.h"

#include "platform/uikit/view.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
class Label;
class TextMeasurer;
} // namespace platform

namespace ledrix {

class Transaction;

// One listed transaction: its texts in the four columns and the height of its row.
struct AllTransactionRow {
    std::shared_ptr<Transaction> transaction;
    std::string date;
    std::string object;
    std::string cash;
    std::string amount;
    double height = 0;
};

// One transaction kind's rows and its totals in the default currency.
struct AllTransactionSection {
    std::vector<AllTransactionRow> rows;
    double sum = 0;
    double secondSum = 0;
    bool existTransfer = false;
};

// The whole table as prepared from a list of transactions.
struct AllTransactionReportData {
    std::vector<std::shared_ptr<Transaction>> items;
    // The non-empty kinds, in the fixed order.
    std::vector<AllTransactionSection> sections;
    // The section titles: the kinds' names, or "EmptyTitle" alone for an empty list.
    std::vector<std::string> headers;
    // The table width the heights were measured for.
    double measuredWidth = 0;
};

// Measures the rows of a table of one width. A text met before in the same column is not measured
// again. A plain text (letters, digits, single spaces and punctuation that takes no other font) is
// wrapped word by word from the widths of its words as laid out, not rounded (each word laid out
// once; figures from their glyphs' widths and the kerning of each pair), the way the layout
// wraps: a line fits when its words, with the kerning against the space that follows them, less
// that space's kerning against the next word, are no wider than the column. Texts that break
// inside a word, that are not plain, or whose line ends within a hair of the column's edge are
// laid out. Measuring a large table thus lays out only a few of its texts.
class AllTransactionRowMeasurer {
public:
    // The heights of texts already measured, shared by the measurers of one table that work on
    // several threads at once, so that each text is measured once.
    class SharedHeights;

    explicit AllTransactionRowMeasurer(double tableWidth, SharedHeights* shared = nullptr);
    ~AllTransactionRowMeasurer();

    // The tallest of the four column texts, at least the platform's row height.
    double rowHeight(const AllTransactionRow& row);
    // The height of `text` wrapped by words in column 0 (date) to 3 (amount).
    double textHeight(int column, const std::string& text);

private:
    double measureText(std::size_t column, const std::string& text);
    // `text` with each figure replaced by the first figure alike to it; empty for a text not
    // made of figures and their punctuation alone.
    std::string alikeFigures(const std::string& text);
    // The lines of a plain text wrapped at `width`; none when unsure or not plain.
    std::optional<int> estimatedLines(const std::string& text, double width);
    double heightOfLines(int lines);
    // The width of a word without spaces on one line as laid out.
    double wordWidth(std::string_view word);
    // The width of any text on one line as laid out, not rounded.
    double exactWidth(std::string_view text);
    double glyphWidth(char character);
    // How much closer (below 0) or farther two glyphs stand than their widths say.
    double pairKerning(char first, char second);
    // The kerning of a space after `character`, and of a space before it.
    double kerningOfSpaceAfter(char character);
    double kerningOfSpaceBefore(char character);

    // A text context of its own: measurers work on several threads at once.
    std::unique_ptr<platform::TextMeasurer> textContext_;
    SharedHeights* shared_ = nullptr;
    std::array<double, 4> widths_{};
    std::vector<double> linesHeights_;
    std::array<std::unordered_map<std::string, double>, 4> measured_;
    struct WordKeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view word) const noexcept {
            return std::hash<std::string_view>{}(word);
        }
    };
    std::unordered_map<std::string, double, WordKeyHash, std::equal_to<>> exactWidths_;
    std::array<std::optional<double>, 128> glyphWidths_{};
    std::unordered_map<std::size_t, double> kerning_;
    std::array<std::optional<double>, 128> kerningOfSpaceAfter_{};
    std::array<std::optional<double>, 128> kerningOfSpaceBefore_{};
    std::vector<std::string_view> words_;
    std::optional<std::array<char, 10>> figureClasses_;
    std::array<std::unordered_map<std::string, double>, 4> laidFigures_;
};

class AllTransactionView : public UIBaseTableView {
public:
    static constexpr double kMinHeightRow = 40;
    static constexpr double kDefaultRowHeight = 44;

    static double dateWidthPercent() { return 0.15; }
    static double categoryWidthPercent() { return 0.25; }
    static double cashWidthPercent() { return 0.25; }
    static double sumWidthPercent() { return 0.35; }
    // The width a cell's label of that column has in a row `rowWidth` wide (a column's share of
    // the row inset by 3 on either side, less the 3 before the label): rows are measured at it,
    // so a cell's wrapped text always fits its row.
    static double columnTextWidth(double rowWidth, double fraction) {
        return (rowWidth - 6) * fraction - 3;
    }

    // The column texts of one transaction.
    static std::string dateString(Transaction& transaction);
    static std::string objectString(Transaction& transaction);
    static std::string descriptionString(Transaction& transaction);
    static std::string cashString(Transaction& transaction);
    static std::string amountString(Transaction& transaction,
                                    const std::optional<std::string>& currencySymbol);

    // Groups the transactions and measures every row for a table `tableWidth` wide. Safe on any
    // thread: it reads the transactions and measures text, nothing else.
    // `currencySymbol` is the default currency's, read on the main thread.
    static AllTransactionReportData prepareItems(std::vector<std::shared_ptr<Transaction>> items,
                                                 double tableWidth,
                                                 const std::optional<std::string>& currencySymbol);
    // The open profile's default currency symbol (main thread).
    static std::optional<std::string> defaultCurrencySymbol();

    AllTransactionView(const platform::Rect& frame, platform::TableViewStyle style);
    static std::shared_ptr<AllTransactionView> make(const platform::Rect& frame);

    const std::vector<std::shared_ptr<Transaction>>& items() const { return data_.items; }
    void setItems(std::vector<std::shared_ptr<Transaction>> items);
    void setPreparedItems(AllTransactionReportData data);
    const AllTransactionReportData& data() const { return data_; }
    const std::vector<std::string>& headerArray() const { return data_.headers; }

    // The section's rows, or none outside the sections.
    const AllTransactionSection* sourceArray(int section) const;
    // The row's transaction; none for a total row or outside the table.
    std::shared_ptr<Transaction> transactionAtIndexPath(const platform::IndexPath& path) const;

    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                    int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int) override {
        return kMinHeightRow;
    }
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView&,
                                     const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                          const platform::IndexPath&) override {}
    void layoutSubviews() override;
    std::string className() const override { return "AllTransactionView"; }

private:
    AllTransactionReportData data_;
};

class AllTransactionReportView : public platform::View {
public:
    static constexpr double kHeaderHeight = 18;

    explicit AllTransactionReportView(const platform::Rect& frame);

    const std::shared_ptr<AllTransactionView>& transactionView() const { return transactionView_; }
    const std::vector<std::shared_ptr<Transaction>>& items() const;
    void setItems(std::vector<std::shared_ptr<Transaction>> items);
    void setPreparedItems(AllTransactionReportData data);

    // The table below the header bar: (0, 18, W, H - 18).
    void layoutSubviews() override;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    // The column header of a printed page, into `context` within `rect`.
    static void drawRectWithContext(const platform::Rect& rect, platform::GraphicsContext& context,
                                    double y);
    std::string className() const override { return "AllTransactionReportView"; }

private:
    std::shared_ptr<AllTransactionView> transactionView_;
};

class AllTransactionReportTableViewCell : public UIBaseTableViewCell {
public:
    explicit AllTransactionReportTableViewCell(std::string reuseIdentifier);

    void setRow(const AllTransactionRow& row);
    void layoutSubviews() override;
    std::string className() const override { return "AllTransactionReportTableViewCell"; }

    const std::shared_ptr<platform::Label>& dateLabel() const { return dateLabel_; }
    const std::shared_ptr<platform::Label>& objectLabel() const { return objectLabel_; }
    const std::shared_ptr<platform::Label>& cashLabel() const { return cashLabel_; }
    const std::shared_ptr<platform::Label>& amountLabel() const { return amountLabel_; }

private:
    std::shared_ptr<platform::Label> dateLabel_;
    std::shared_ptr<platform::Label> objectLabel_;
    std::shared_ptr<platform::Label> cashLabel_;
    std::shared_ptr<platform::Label> amountLabel_;
    std::shared_ptr<platform::View> separatorView_;
    std::shared_ptr<platform::View> separatorView2_;
    std::shared_ptr<platform::View> separatorView3_;
    std::shared_ptr<platform::View> separatorViewHorizontal_;
};

class AllTransactionReportTotalTableViewCell : public UIBaseTableViewCell {
public:
    explicit AllTransactionReportTotalTableViewCell(std::string reuseIdentifier);

    void setSum(double sum, double secondSum, bool existTransfer);
    void layoutSubviews() override;
    std::string className() const override { return "AllTransactionReportTotalTableViewCell"; }

    const std::shared_ptr<platform::Label>& totalLabel() const { return totalLabel_; }
    const std::shared_ptr<platform::Label>& amountLabel() const { return amountLabel_; }

private:
    std::shared_ptr<platform::Label> totalLabel_;
    std::shared_ptr<platform::Label> amountLabel_;
    std::shared_ptr<platform::View> separatorView_;
    std::shared_ptr<platform::View> separatorViewHorizontal_;
};

class AllTransactionReportHeaderView : public platform::View {
public:
    explicit AllTransactionReportHeaderView(const platform::Rect& frame);

    std::string title() const;
    void setTitle(const std::string& title);
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "AllTransactionReportHeaderView"; }

private:
    std::shared_ptr<platform::Label> titleLabel_;
};

} // namespace ledrix
