// The PDF transaction tables drawn into real documents and read back word by word with poppler's
// pdftotext -bbox (which CI requires): group titles, header rows at the top of every new page,
// rows above the bottom margin, totals kept in double.
#include "exchange/export/export_books_test_support.h"

#include "exchange/export/pdf_transaction_tables.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "platform/graphics/pdf_document.h"
#include "store/payee.h"
#include "store/statement.h"
#include "store/text_lookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace ledrix::testing {
namespace {

// A word with its box in points, measured from the page's top left corner with y growing
// downwards, so yMin is the upper edge. drawAndRead produces these from a document the tables were
// drawn into, one vector per page, and the tests look words up with wordsNamed and compare edges.
struct PdfWord {
    double xMin, yMin, xMax, yMax;
    std::string text;
};
using PdfPageWords = std::vector<PdfWord>;

// The words of each page of a PDF file as pdftotext -bbox reports them.
std::vector<PdfPageWords> pdfWordsOf(const std::string& pdfPath, const std::string& htmlPath) {
    // Stays empty if pdftotext fails; the tests assert the number of pages before they index into
    // the result.
    std::vector<PdfPageWords> pages;
    // Both paths are put in single quotes for the shell and so must not contain one.
    const std::string command = "pdftotext -bbox '" + pdfPath + "' '" + htmlPath + "'";
    if (std::system(command.c_str()) != 0)
        return pages;
    std::ifstream in(htmlPath);
    std::stringstream html;
    html << in.rdbuf();
    const std::string text = html.str();
    // Matches either the start of a page or a whole word with its four edges and text. Matches
    // come in document order, so a single pass can give words to the page opened last.
    const std::regex token(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m.str(0) == "<page ") {
            pages.emplace_back();
            continue;
        }
        // Without an open page, pages.back() below would be undefined.
        if (pages.empty())
            continue;
        std::string word = m.str(5);
        for (auto [entity, plain] : {std::pair<std::string, std::string>{"&amp;", "&"},
                                     {"&quot;", "\""},
                                     {"&lt;", "<"},
                                     {"&gt;", ">"}}) {
            for (std::size_t at; (at = word.find(entity)) != std::string::npos;)
                word.replace(at, entity.size(), plain);
        }
        pages.back().push_back({std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)),
                                std::stod(m.str(4)), word});
    }
    return pages;
}

// Compares whole words, so a text with spaces can't be found this way; the transfer total is
// therefore checked as three neighbouring words.
std::vector<PdfWord> wordsNamed(const PdfPageWords& page, const std::string& text) {
    std::vector<PdfWord> found;
    for (const auto& word : page)
        if (word.text == text)
            found.push_back(word);
    return found;
}

class PdfTablesTest : public ExportBooksTest {
protected:
    void SetUp() override {
        ExportBooksTest::SetUp();
        // Checked before a test draws anything, since the page checks rest on this program's
        // output.
        if (std::system("pdftotext -v > /dev/null 2>&1") != 0)
            LEDRIX_WITHOUT_READER("pdftotext (poppler-utils)");
    }
    // The registered transactions of 2013, newest first, as the report lists them.
    PdfTransactionTables::Transactions transactions() {
        TransactionFilter filter;
        filter.classTypes = {Transaction::kRegistered};
        filter.from = local(2013, 1, 1);
        filter.to = local(2013, 12, 31);
        return store->getLogicForType<Transaction>()->getTransactionArrayOfTypes(filter);
    }
    // Draws the tables into a new document from y and reads its words back.
    std::vector<PdfPageWords> drawAndRead(const PdfTransactionTables::Transactions& list,
                                          double startY, double* endY = nullptr) {
        const std::string path = folder.path("tables.pdf");
        auto pdf = platform::PdfDocument::create(path);
        // EXPECT, because ASSERT can't be used in a function that returns a value; the empty
        // result then fails the caller's page count.
        EXPECT_TRUE(pdf);
        if (!pdf)
            return {};
        // The first page is opened here, and the tables add further ones as rows run out of space.
        pdf->beginPage();
        PdfTransactionTables tables(*pdf);
        const double end = tables.drawPdfTransactionArray(list, {30, 0, 552, 792}, startY);
        if (endY)
            *endY = end;
        std::string error;
        // The file is complete only after closing, so pdftotext must not run before this.
        EXPECT_TRUE(pdf->close(&error)) << error;
        return pdfWordsOf(path, folder.path("tables.html"));
    }
};

TEST_F(PdfTablesTest, RowsBreakOntoNewPagesThatBeginWithOneHeaderRow) {
    // One database transaction around the inserts commits them together instead of row by row.
    execute("BEGIN");
    for (int i = 0; i < 70; ++i) {
        // The remainder keeps the day between 1 and 28. Rows 0, 9, 18 and so on up to 63 get three
        // lines, so eight taller rows vary where the pages break.
        auto key =
            addTransaction(0, 10 + i, local(2013, 3, 1 + i % 28, 12), wallet, food->primaryKey());
        describe(key, "Row" + std::to_string(i) + (i % 9 == 0 ? "\nsecond\nthird line" : ""));
    }
    for (int i = 0; i < 3; ++i)
        addTransaction(1, 1000, local(2013, 4, 1 + i), wallet, salary->primaryKey());
    addTransaction(2, 50, local(2013, 4, 9), wallet, "", [&](Row& row) {
        row.secondAccount = card;
        row.secondSum = 50;
    });
    execute("COMMIT");

    auto pages = drawAndRead(transactions(), 60);
    ASSERT_GE(pages.size(), 3u);
    const std::string header = "Category";
    ASSERT_FALSE(wordsNamed(pages[0], header).empty());
    // The first header row under the group title's band, 45 points below the start.
    EXPECT_NEAR(wordsNamed(pages[0], header)[0].yMin, 105, 3);
    // Counts the tagged rows over all pages; a total of 70 means that the page breaks neither
    // dropped a row nor repeated one.
    int rows = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        auto headers = wordsNamed(pages[p], header);
        ASSERT_FALSE(headers.empty()) << "page " << p;
        // The first page is left out, as its header stands under the group title and not at the
        // top.
        if (p > 0) {
            EXPECT_NEAR(headers[0].yMin, 30, 3) << "page " << p;
        }
        for (const auto& word : pages[p]) {
            if (word.text.rfind("Row", 0) == 0) {
                ++rows;
                // Below the page's first header row, above the bottom margin.
                EXPECT_GT(word.yMin, headers[0].yMax) << word.text;
            }
            // A page is 792 high, and 30 less gives 762; the half point is tolerance.
            EXPECT_LE(word.yMax, 762.5) << word.text << " on page " << p;
        }
    }
    EXPECT_EQ(rows, 70);
    // The income and transfer groups follow with their totals; the transfer total shows both.
    const auto& last = pages.back();
    EXPECT_FALSE(wordsNamed(last, "$3,000.00").empty());
    bool transferTotal = false;
    // Written as i + 2 < size because size minus 2 would wrap round on a page with fewer than two
    // words.
    for (std::size_t i = 0; i + 2 < last.size(); ++i)
        transferTotal = transferTotal || (last[i].text == "$50.00" && last[i + 1].text == "->" &&
                                          last[i + 2].text == "$50.00");
    EXPECT_TRUE(transferTotal);
}

TEST_F(PdfTablesTest, GroupTitleNearTheBottomLeavesTheHeaderForTheNextPage) {
    addTransaction(0, 12.5, local(2013, 3, 1), wallet, food->primaryKey());
    double endY = 0;
    // From 730 the title's band of 45 would end at 775, below the limit of 762, so the title still
    // fits on this page but the header does not.
    auto pages = drawAndRead(transactions(), 730, &endY);
    ASSERT_EQ(pages.size(), 2u);
    const std::string title = localizedString("ReportItemOutcome");
    ASSERT_FALSE(wordsNamed(pages[0], title).empty());
    EXPECT_GT(wordsNamed(pages[0], title)[0].yMin, 730);
    EXPECT_TRUE(wordsNamed(pages[0], "Category").empty());
    auto headers = wordsNamed(pages[1], "Category");
    // Exactly one, so the header put off from the first page isn't drawn again by the page break.
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_NEAR(headers[0].yMin, 30, 3);
    // The row starts 15 points below the header's top and is centred in its 30 points.
    auto amounts = wordsNamed(pages[1], "$12.50");
    ASSERT_EQ(amounts.size(), 2u); // the row and the total
    EXPECT_GT(amounts[0].yMin, 45);
    EXPECT_LT(amounts[0].yMax, 75);
    EXPECT_NEAR(amounts[0].xMax, 579, 1); // right-aligned at the inner edge
    EXPECT_NEAR(endY, 105, 0.001);        // 45 + row 30 + total 30
}

TEST_F(PdfTablesTest, TotalsAreSummedAndShownInDouble) {
    // At twenty million a float moves in steps of 2 and would lose the 0.55, so this sum comes out
    // right only in double.
    addTransaction(1, 20000000.00, local(2013, 3, 1), wallet, salary->primaryKey());
    addTransaction(1, 0.55, local(2013, 3, 2), wallet, salary->primaryKey());
    auto pages = drawAndRead(transactions(), 60);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(wordsNamed(pages[0], "$20,000,000.55").size(), 1u);
    EXPECT_EQ(PdfTransactionTables::totalString(20000000.55, 0, false), "$20,000,000.55");
    // 0.125 is exact in binary and so a true tie, which is rounded to the even cent, 0.12. The
    // last argument adds the second sum after an arrow.
    EXPECT_EQ(PdfTransactionTables::totalString(0.125, 1.5, true), "$0.12 -> $1.50");
}

TEST_F(PdfTablesTest, EmptyGroupDrawsNothing) {
    auto pdf = platform::PdfDocument::createInMemory();
    pdf->beginPage();
    PdfTransactionTables tables(*pdf);
    // The two calls answer differently for nothing to draw: this one gives 0, while
    // drawPdfTransactionArray gives back the start position it was handed.
    EXPECT_EQ(tables.drawArray({}, 100, "Expenses", {30, 0, 552, 792}), 0);
    EXPECT_EQ(tables.drawPdfTransactionArray({}, {30, 0, 552, 792}, 100), 100);
    EXPECT_EQ(pdf->pageCount(), 1);
}

TEST_F(PdfTablesTest, CellTextsAndColumnWidths) {
    const std::string asset = addAccount("House", Balance::kAsset);
    const std::string shop = payee("Shop", "downtown");
    addTransaction(3, 900, local(2013, 3, 1), wallet, food->primaryKey(),
                   [&](Row& row) { row.payeeKey = shop; });
    // Has no WHERE clause and so sets the asset on whatever rows exist; it must run before the
    // transfer is added, which would otherwise get the asset too.
    execute("UPDATE `transactions` SET `assetsPrimaryKey`='" + asset + "'");
    addTransaction(2, 40, local(2013, 3, 2), wallet, "", [&](Row& row) {
        row.secondAccount = card;
        row.secondSum = 40;
    });
    auto list = transactions();
    ASSERT_EQ(list.size(), 2u);
    // The list is newest first, so the transfer of 2 March precedes the purchase of 1 March.
    const Transaction& transfer = *list[0];
    const Transaction& purchase = *list[1];
    EXPECT_EQ(PdfTransactionTables::categoryStringForPdf(purchase), "Food\nHouse");
    EXPECT_EQ(PdfTransactionTables::payeeStringForPdf(purchase), "Shop downtown");
    EXPECT_EQ(PdfTransactionTables::payeeStringForPdf(transfer), "");
    EXPECT_EQ(PdfTransactionTables::cashStringForPdf(transfer), "Wallet -> Card");
    EXPECT_EQ(PdfTransactionTables::sumStringForPdf(transfer), "$40.00 -> $40.00");
    EXPECT_EQ(PdfTransactionTables::dateStringForPdf(purchase), "3/1/13");
    // The seven widths add up to 546 of the 552 points available.
    const auto widths = PdfTransactionTables::columnWidths({30, 0, 552, 792});
    EXPECT_EQ(std::vector<double>(widths.begin(), widths.end()),
              (std::vector<double>{58, 36, 73, 104, 109, 93, 73}));
}

} // namespace
} // namespace ledrix::testing
