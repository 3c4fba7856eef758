// The CSV and QIF writers of the export on a small book: fields, separators and quoting in two
// locales, the running balance against its definition, the QIF records and their signs, and the
// files read back by independent readers (python3's csv module, Perl's Finance::QIF), which CI
// requires.
#include "exchange/export/export_books_test_support.h"

#include "exchange/export/diagram_report_export.h"
#include "logic/accounts/balance_logic.h"
#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "logic/rules/string_methods.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "reports/asset_report_items.h"
#include "reports/report_items.h"
#include "store/payee.h"
#include "store/statement.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

namespace ledrix::testing {
namespace {

using Rows = DiagramReportExport::Rows;

// The lines of a text, without their line feeds.
std::vector<std::string> linesOfExport(const std::string& text) {
    // A final line feed adds no empty line, but empty lines inside the text are kept: "a\n\nb"
    // gives three. Line feeds inside quotes would split too, which is why this suits the writer's
    // output, where a description's line breaks have become spaces.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The fields of one CSV line as RFC 4180 reads them (the trailing separator ends the last one).
std::vector<std::string> csvFields(const std::string& line, char separator) {
    // A field is stored when its separator is met, so text after the last separator is dropped:
    // "a,b," gives two fields, but "a,b" just one. The writer ends its lines with a separator,
    // which makes this fit.
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one character, so the second is skipped; a
            // single one closes the quoted part. The field "say ""hi""" is read as say "hi".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

// Turns valid UTF-8 into UTF-16 with the byte order mark in front, low byte first. The euro sign
// E2 82 AC, for example, becomes the code 20AC and is written as the bytes AC 20. Python's utf-16
// decoder uses the mark to find the byte order.
std::string utf16LittleEndianWithMark(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    auto put = [&](unsigned unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        // The lead byte tells how many continuation bytes follow, and the mask below keeps its
        // payload: five bits with one such byte, four with two, three with three.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            code = c & (0x3F >> extra);
        // The bound keeps a sequence cut off at the end from being read past the string.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        // Codes beyond 16 bits need two units. 1F600 less 10000 leaves F600, whose upper ten bits
        // give D83D and whose lower ten give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else {
            put(code);
        }
    }
    return bytes;
}

// Holds a small book and a writer working on its store. Tests add transactions, let exportRows
// build the newest-first list a writer takes, and read the text back with linesOfExport and
// csvFields. balancesByDefinition computes the balance column independently of the writer, for
// comparison.
class ExportWritersTest : public ExportBooksTest {
protected:
    void SetUp() override {
        ExportBooksTest::SetUp();
        // Created after the base SetUp because the writer is given the fixture's store.
        writers = std::make_unique<DiagramReportExport>(store);
    }
    // The export rows of the period (all accounts, or those given), newest first, as the export
    // driver builds them.
    Rows exportRows(platform::Date from, platform::Date to,
                    const std::vector<std::string>& accounts = {},
                    const std::vector<std::string>& categories = {}) {
        TransactionFilter filter;
        // Imported transactions belong to an export as well as the registered ones.
        filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
        filter.from = from;
        filter.to = to;
        filter.cashFlow = accounts;
        filter.category = categories;
        // Opening balances (type 7) and balance adjustments (type 8) come along because of this;
        // the QIF tests expect records for both.
        filter.showSystemTransaction = true;
        Rows rows;
        for (const auto& t :
             store->getLogicForType<Transaction>()->getTransactionArrayOfTypes(filter)) {
            auto row = std::make_shared<ReportTransaction>();
            row->transaction = t;
            // Dereferenced without a check, so a listed transaction must have a date.
            row->date = *t->date();
            row->cashFlow = t->cashFlow();
            rows.push_back(row);
        }
        return rows;
    }
    std::shared_ptr<Balance> account(const std::string& key) {
        return store->getLogicForType<Balance>()->account(key);
    }
    // The running balance of each row by its definition: the own account's balance before the
    // row's date, the row, and the rows of that account and date written before it.
    std::vector<double> balancesByDefinition(const Rows& rows) {
        // Works through the newest-first list from its end, so the values come out oldest first,
        // in the order of the CSV lines. The definition is applied afresh to each row at quadratic
        // cost, so that no running total is carried along that could share a mistake with the
        // writer.
        auto balances = store->getLogicForType<Balance>();
        auto transactions = store->getLogicForType<Transaction>();
        std::vector<double> values;
        // Testing before the decrement lets the unsigned index reach 0 and stop there, and an
        // empty list skips the loop.
        for (std::size_t i = rows.size(); i-- > 0;) {
            const auto& t = rows[i]->transaction;
            auto own = t->cashFlow();
            double value = balances->getSumForObjectBeforeTransaction(own, t) +
                           transactions->transactionSumForBalance(own, t);
            // Higher indexes are older entries, written to the file before row i. The balance
            // before the date leaves out rows of the very same moment, so those of the same
            // account are added here.
            for (std::size_t j = rows.size(); j-- > i + 1;) {
                const auto& earlier = rows[j]->transaction;
                if (earlier->cashFlow()->primaryKey() == own->primaryKey() &&
                    earlier->date()->timeIntervalSince1970() == t->date()->timeIntervalSince1970())
                    value += transactions->transactionSumForBalance(own, earlier);
            }
            values.push_back(value);
        }
        return values;
    }

    std::unique_ptr<DiagramReportExport> writers;
};

// Without rows even the CSV header and the QIF type line are left out.
TEST_F(ExportWritersTest, EmptyListGivesEmptyTexts) {
    EXPECT_EQ(writers->createReportCSV({}), "");
    EXPECT_EQ(writers->createReportQIF({}, true), "");
    EXPECT_EQ(writers->createReportQIF({}, false), "");
}

TEST_F(ExportWritersTest, CsvInUsEnglishQuotesCommasAndRunsTheBalance) {
    // The opening balance begins the chain: 100.00, then 1,334.56 after the salary, then 1,309.06
    // after the two expenses of 20 and 5.50.
    addTransaction(7, 100, local(2013, 1, 1), wallet, "");
    const std::string pay =
        addTransaction(1, 1234.56, local(2013, 1, 5, 14, 30), wallet, salary->primaryKey(),
                       [&](Row& row) { row.payeeKey = payee("ACME, Inc."); });
    // This expense and the next share the same minute, so their dates don't decide which is listed
    // first; the checks below accept either order.
    const std::string lunch =
        addTransaction(0, 20, local(2013, 1, 6, 12, 0), wallet, food->primaryKey());
    describe(lunch, "Lunch, \"big\"");
    const std::string note =
        addTransaction(0, 5.5, local(2013, 1, 6, 12, 0), wallet, food->primaryKey());
    describe(note, "a\nb");
    describe(pay, "");

    auto lines =
        linesOfExport(writers->createReportCSV(exportRows(local(2013, 1, 1), local(2013, 1, 31))));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Date,Amount,Account," + localizedString("BalancePageTitle") +
                            ",Category,Description,Type,Payee,");
    // The expected date comes from the formatter itself, and just its day part is fixed as a
    // literal, so the test doesn't depend on how the time is spaced.
    const std::string date = Formatters::shared().mediumDateTimeString(local(2013, 1, 5, 14, 30));
    EXPECT_NE(date.find("Jan 5, 2013"), std::string::npos) << date;
    // The date, the two amounts and the payee contain commas and are therefore quoted, while
    // Wallet and Salary stay bare. The empty description shows up as a single space.
    EXPECT_EQ(lines[2], "\"" + date + "\",\"$1,234.56\",Wallet,\"$1,334.56\",Salary, ," +
                            localizedString("TransactionType_1") + ",\"ACME, Inc.\",");
    // One row per field, oldest first; equal dates keep their order reversed from the list.
    auto lunchFields = csvFields(lines[3], ',');
    auto noteFields = csvFields(lines[4], ',');
    ASSERT_EQ(lunchFields.size(), 8u);
    ASSERT_EQ(noteFields.size(), 8u);
    std::map<std::string, std::vector<std::string>> byDescription = {{lunchFields[5], lunchFields},
                                                                     {noteFields[5], noteFields}};
    ASSERT_TRUE(byDescription.count(" Lunch, \"big\"")) << lines[3] << "\n" << lines[4];
    ASSERT_TRUE(byDescription.count(" a b"));
    // The raw line is needed here, since csvFields has already turned the doubled quotes back into
    // single ones.
    const std::string& lunchLine = lunchFields[5] == " a b" ? lines[4] : lines[3];
    EXPECT_NE(lunchLine.find(",\" Lunch, \"\"big\"\"\","), std::string::npos) << lunchLine;
    // The later of two same-date rows includes the earlier one.
    EXPECT_EQ(lunchFields[3], lunchFields[1] == "$20.00" ? "$1,314.56" : "$1,329.06");
    EXPECT_EQ(noteFields[3], "$1,309.06");
    EXPECT_EQ(csvFields(lines[1], ',')[3], "$100.00");
}

TEST_F(ExportWritersTest, CsvUnderDecimalCommaUsesSemicolonsAndLeavesAmountsUnquoted) {
    ZoneAndLocale german("Europe/Berlin", "de_DE");
    addTransaction(1, 1234.56, local(2013, 1, 5, 14, 30), wallet, salary->primaryKey());
    const std::string text =
        writers->createReportCSV(exportRows(local(2013, 1, 1), local(2013, 1, 31)));
    auto lines = linesOfExport(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Date;Amount;Account;" + localizedString("BalancePageTitle") +
                            ";Category;Description;Type;Payee;");
    auto fields = csvFields(lines[1], ';');
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_NE(fields[1].find("1.234,56"), std::string::npos) << fields[1];
    // With a semicolon as separator, the comma in 1.234,56 is an ordinary character, so nothing in
    // the line calls for quotes.
    EXPECT_EQ(lines[1].find('"'), std::string::npos) << lines[1];
    EXPECT_EQ(fields[0], Formatters::shared().mediumDateTimeString(local(2013, 1, 5, 14, 30)));
}

TEST_F(ExportWritersTest, CsvFieldQuotingFollowsRfc4180) {
    struct Case {
        const char* name;
        std::string field;
        std::string separator;
        std::string expected;
    };
    // A field is quoted when it holds the separator in use, a quote or a line break, and is passed
    // through unchanged otherwise. The comma therefore counts in the second case but not in the
    // third.
    const Case cases[] = {
        {"plain", "Food", ",", "Food"},
        {"separator", "a,b", ",", "\"a,b\""},
        {"other separator left alone", "a,b", ";", "a,b"},
        {"quote doubled", "say \"hi\"", ";", "\"say \"\"hi\"\"\""},
        {"separator and quote", "a;\"b", ";", "\"a;\"\"b\""},
        {"line feed", "a\nb", ",", "\"a\nb\""},
        {"carriage return", " a\rb", ",", "\" a\rb\""},
        {"empty", "", ",", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiagramReportExport::wrapperCSVString(c.field, c.separator), c.expected)
            << c.name;
}

TEST_F(ExportWritersTest, CurrencyModeAndSymbolFollowTheRowsAccounts) {
    // At 0.8 euros to the dollar, 10 euros convert to 12.50 dollars, the figure expected in the
    // mixed list below.
    auto euro = addCurrency("EUR", 0.8, false);
    const std::string euroAccount = addAccount("Euro", Balance::kCash, "EUR");
    addTransaction(0, 10, local(2013, 1, 2), euroAccount, food->primaryKey());
    addTransaction(0, 30, local(2013, 1, 3), wallet, food->primaryKey());
    auto both = exportRows(local(2013, 1, 1), local(2013, 1, 31));
    auto euroOnly = exportRows(local(2013, 1, 1), local(2013, 1, 31), {euroAccount});
    // An empty list and a list of mixed currencies count as default currency; rows that share one
    // foreign currency do not.
    EXPECT_TRUE(DiagramReportExport::isDefaultCurrency({}));
    EXPECT_TRUE(DiagramReportExport::isDefaultCurrency(both));
    EXPECT_FALSE(DiagramReportExport::isDefaultCurrency(euroOnly));
    // A row without an account turns the mode off even next to a dollar account, yet the symbol
    // for such a row alone is still the default one.
    auto accountless = std::make_shared<ReportTransaction>();
    EXPECT_FALSE(DiagramReportExport::isDefaultCurrency({accountless, both[0]}));
    EXPECT_EQ(writers->getCurrencySymbol(euroOnly), "EUR");
    EXPECT_EQ(writers->getCurrencySymbol({}), "$");
    EXPECT_EQ(writers->getCurrencySymbol({accountless}), "$");

    // Account-currency mode writes the stored amount; default-currency mode converts it.
    auto euroLine = linesOfExport(writers->createReportCSV(euroOnly))[1];
    EXPECT_EQ(csvFields(euroLine, ',')[1], RoundingMethods::bankingRoundingString(10, "EUR"));
    auto mixed = linesOfExport(writers->createReportCSV(both));
    // The euro row is the older of the two and so the first line after the header. Its balance is
    // converted like its amount, giving -12.50.
    EXPECT_EQ(csvFields(mixed[1], ',')[1], RoundingMethods::bankingRoundingString(12.5, "$"));
    EXPECT_EQ(csvFields(mixed[1], ',')[3], RoundingMethods::bankingRoundingString(-12.5, "$"));
}

TEST_F(ExportWritersTest, CreditCardBalanceShowsTheCreditLeft) {
    // A limit of 1000 with 250 spent leaves 750 in the balance column; the wallet, which has no
    // limit to count from, shows its plain -10.
    setLimit(card, 1000);
    addTransaction(0, 250, local(2013, 1, 2), card, food->primaryKey());
    addTransaction(0, 10, local(2013, 1, 3), wallet, food->primaryKey());
    auto lines =
        linesOfExport(writers->createReportCSV(exportRows(local(2013, 1, 1), local(2013, 1, 31))));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(csvFields(lines[1], ',')[3], "$750.00");
    EXPECT_EQ(csvFields(lines[2], ',')[3], "-$10.00");
}

TEST_F(ExportWritersTest, OneFilterAccountRunsOnFromItsBalanceBeforeTheOldestRow) {
    // Lies before the exported period and so reaches the column only through the starting balance
    // of 500.
    addTransaction(7, 500, local(2012, 12, 1), wallet, "");
    addTransaction(0, 40, local(2013, 1, 2), wallet, food->primaryKey());
    addTransaction(1, 100, local(2013, 1, 3), wallet, salary->primaryKey());
    addTransaction(2, 60, local(2013, 1, 4), card, "", [&](Row& row) {
        row.secondAccount = wallet;
        row.secondSum = 60;
    });
    // With one account in the export setting the column follows that account in every row, even in
    // the transfer, whose own account is the card. The rows must be filtered by the same account
    // to match.
    settings->setExportCashFlow({account(wallet)});
    // The category filter leaves the salary out of the running total, as the rule says.
    auto rows = exportRows(local(2013, 1, 1), local(2013, 1, 31), {wallet}, {food->primaryKey()});
    auto lines = linesOfExport(writers->createReportCSV(rows));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(csvFields(lines[1], ',')[3], "$460.00");

    // With the salary back in the list the column runs 500 - 40 = 460, + 100 = 560, + 60 = 620.
    rows = exportRows(local(2013, 1, 1), local(2013, 1, 31), {wallet});
    lines = linesOfExport(writers->createReportCSV(rows));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(csvFields(lines[1], ',')[3], "$460.00");
    EXPECT_EQ(csvFields(lines[2], ',')[3], "$560.00");
    // A transfer into the account counts from the account's side.
    EXPECT_EQ(csvFields(lines[3], ',')[2], "Card > Wallet");
    EXPECT_EQ(csvFields(lines[3], ',')[3], "$620.00");
}

TEST_F(ExportWritersTest, RunningBalanceOfSeveralAccountsEqualsItsDefinition) {
    const std::string savings = addAccount("Savings", Balance::kCash);
    setLimit(card, 2000);
    const std::string accounts[] = {wallet, card, savings};
    // A fixed seed gives the same book on every run of the same build, so a failure can be
    // repeated.
    std::mt19937 random(7);
    execute("BEGIN");
    for (int i = 0; i < 300; ++i) {
        const std::string& own = accounts[random() % 3];
        // Few distinct times, so many rows share a date.
        platform::Date date = local(2013, 1 + static_cast<int>(random() % 3),
                                    1 + static_cast<int>(random() % 28), 9 * (random() % 2));
        const int type = static_cast<int>(random() % 4);
        const double sum = static_cast<double>(random() % 100000) / 100;
        if (type == 2) {
            addTransaction(2, sum, date, own, "", [&](Row& row) {
                // Adds 1 or 2 to the index of the own account, modulo 3, so a transfer can't point
                // back at its own account: from index 2 it goes to 0 or 1. The subtraction of
                // addresses works because own is a reference into the array.
                row.secondAccount = accounts[(random() % 2 + 1 + (&own - accounts)) % 3];
                row.secondSum = sum;
            });
        } else {
            // Types 0 and 1 are used as drawn, while 3 stands for the balance adjustment, type 8.
            addTransaction(type == 3 ? 8 : type, sum, date, own,
                           type == 1 ? salary->primaryKey() : food->primaryKey());
        }
    }
    execute("COMMIT");
    // Chunks as the driver hands them over, from a period that starts after the first rows.
    auto rows = exportRows(local(2013, 1, 15), local(2013, 3, 31));
    // Makes sure the draw left enough rows for several chunks before the comparisons are trusted
    // to mean something.
    ASSERT_GT(rows.size(), 150u);
    // The balance column as the definition gives it, chunk by chunk: the rows "already
    // handled" are those of the writer's own list.
    auto definedColumn = [&](const std::vector<Rows>& chunks) {
        std::vector<std::string> shown;
        for (const Rows& chunk : chunks) {
            auto expected = balancesByDefinition(chunk);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // Expected values run oldest first and the chunk newest first, so the index is
                // mirrored: value 0 belongs to the chunk's last row.
                auto own = chunk[chunk.size() - 1 - i]->transaction->cashFlow();
                // A card's balance counts the debt, so the credit left is the limit less that
                // balance, as the writer shows it.
                shown.push_back(RoundingMethods::bankingRoundingString(
                    own->balanceType() == Balance::kCreditCard ? own->limit() - expected[i]
                                                               : expected[i],
                    "$"));
            }
        }
        return shown;
    };
    // What one writer object writes for the chunks, handed over in the order given.
    auto writtenColumn = [&](const std::vector<Rows>& chunks) {
        // One writer takes all chunks of a call, so a running balance wrongly kept from one chunk
        // to the next would show, while a fresh one per call keeps the two orders apart.
        DiagramReportExport writer(store);
        std::vector<std::string> column;
        for (const Rows& chunk : chunks) {
            auto lines = linesOfExport(writer.createReportCSV(chunk));
            // Starts at 1 because every chunk is written with its own header line.
            for (std::size_t i = 1; i < lines.size(); ++i)
                column.push_back(csvFields(lines[i], ',')[3]);
        }
        return column;
    };
    EXPECT_EQ(writtenColumn({rows}), definedColumn({rows}));
    // In chunks through one writer as the driver hands them over (oldest chunk first, each
    // newest first), and the other way round.
    std::vector<Rows> oldestFirst;
    // Cuts pieces of 37 from the end of the list: 100 rows would give 63 to 99, 26 to 62 and 0 to
    // 25. The order inside a chunk stays newest first.
    for (std::size_t end = rows.size(); end > 0;) {
        const std::size_t begin = end > 37 ? end - 37 : 0;
        oldestFirst.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(begin),
                                 rows.begin() + static_cast<std::ptrdiff_t>(end));
        end = begin;
    }
    EXPECT_EQ(writtenColumn(oldestFirst), definedColumn(oldestFirst));
    // Reverses the order of the chunks, not of the rows inside them.
    std::vector<Rows> newestFirst(oldestFirst.rbegin(), oldestFirst.rend());
    EXPECT_EQ(writtenColumn(newestFirst), definedColumn(newestFirst));
}

TEST_F(ExportWritersTest, QifRecordsSignsDatesAndTypeLine) {
    addTransaction(7, 100, local(2013, 1, 1), wallet, "");
    const std::string lunch =
        addTransaction(0, 20.5, local(2013, 1, 5), wallet, food->primaryKey());
    describe(lunch, "two\nlines");
    // An adjustment keeps the sign it was stored with, whereas the expense above is stored as 20.5
    // and written as -20.50.
    addTransaction(8, -30, local(2013, 1, 6), wallet, "");
    addTransaction(2, 60, local(2013, 1, 7), wallet, "", [&](Row& row) {
        row.secondAccount = card;
        row.secondSum = 60;
    });
    settings->setQifAccountType(1);
    auto rows = exportRows(local(2013, 1, 1), local(2013, 1, 31));
    const std::string text = writers->createReportQIF(rows, true);
    const std::string transferName = localizedString("TransactionType_2");
    // In a record D is the date, T the amount, P the payee, M the memo and L the category, and ^
    // ends it. A field ends with its line, so the line feed in the description has to become a
    // space. The rows have a single own account, so no account block is written and the transfer's
    // L carries the type's name.
    EXPECT_EQ(text, "!Type:Bank\n"
                    "D1/01/2013\nT100.00\nPOpeningBalance\nM \nL\n^\n"
                    "D1/05/2013\nT-20.50\nP\nM two lines\nLFood\n^\n"
                    "D1/06/2013\nT-30.00\nPBalance Adjustment\nM \nL\n^\n"
                    "D1/07/2013\nT-60.00\nP\nM \nL" +
                        transferName + "\n^\n");

    // Date format 1 switches from 1/01/2013 to 1/1/13. Account type 7 has no name, so nothing
    // follows the colon.
    settings->setQifDateFormatType(1);
    settings->setQifAccountType(7);
    auto lines = linesOfExport(writers->createReportQIF(rows, true));
    EXPECT_EQ(lines[0], "!Type:");
    EXPECT_EQ(lines[1], "D1/1/13");
}

TEST_F(ExportWritersTest, QifOfSeveralAccountsWritesABlockPerAccountInItsOwnCurrency) {
    addCurrency("EUR", 0.8, false);
    const std::string euro = addAccount("Euro", Balance::kCash, "EUR");
    // The card's 200 is debt, hence the minus sign in its QIF record.
    addTransaction(7, 200, local(2013, 1, 1), card, "");
    // The transfer is written twice, once from each side: -100 in the wallet's block and 80 in the
    // euro account's, unconverted, with the other account's name in brackets.
    addTransaction(2, 100, local(2013, 1, 2), wallet, "", [&](Row& row) {
        row.secondAccount = euro;
        row.secondSum = 80;
    });
    addTransaction(0, 10, local(2013, 1, 3), euro, food->primaryKey());
    settings->setQifAccountType(0);
    auto rows = exportRows(local(2013, 1, 1), local(2013, 1, 31));
    // The blocks appear in the order in which the accounts first turn up, oldest row first, and
    // take their type from the account itself.
    EXPECT_EQ(writers->createReportQIF(rows, true),
              "!Account\nNCard\nTCCard\n^\n!Type:CCard\n"
              "D1/01/2013\nT-200.00\nPOpeningBalance\nM \nL\n^\n"
              "!Account\nNWallet\nTCash\n^\n!Type:Cash\n"
              "D1/02/2013\nT-100.00\nP\nM \nL[Euro]\n^\n"
              "!Account\nNEuro\nTCash\n^\n!Type:Cash\n"
              "D1/02/2013\nT80.00\nP\nM \nL[Wallet]\n^\n"
              "D1/03/2013\nT-10.00\nP\nM \nLFood\n^\n");
}

TEST_F(ExportWritersTest, QifTypeFromTheReportFilterWhenNotForExport) {
    addTransaction(0, 5, local(2013, 1, 5), card, food->primaryKey());
    auto rows = exportRows(local(2013, 1, 1), local(2013, 1, 31));
    // With false as second argument the type depends on the accounts of the report filter and not
    // on the rows: none or two give an empty type, a single one gives its own. The card row
    // therefore has no type here.
    EXPECT_EQ(linesOfExport(writers->createReportQIF(rows, false))[0], "!Type:");
    settings->setReportsCashFlow({account(card)});
    EXPECT_EQ(linesOfExport(writers->createReportQIF(rows, false))[0], "!Type:Ccard");
    settings->setReportsCashFlow({account(wallet), account(card)});
    EXPECT_EQ(linesOfExport(writers->createReportQIF(rows, false))[0], "!Type:");
}

TEST_F(ExportWritersTest, DataCsvWrapsTheReportFilterWithSystemTransactions) {
    addTransaction(7, 100, local(2013, 1, 1), wallet, "");
    addTransaction(0, 5, local(2013, 1, 5), card, food->primaryKey());
    // dataCSV is given no period; it takes the report's one from the settings, and not that of the
    // export.
    settings->setReportsBeginDate(local(2013, 1, 1));
    settings->setReportsEndDate(local(2013, 1, 31));
    auto rows = writers->dataCSV();
    ASSERT_EQ(rows.size(), 2u);
    // Newest first, so the card expense of 5 January precedes the opening balance of 1 January.
    EXPECT_EQ(rows[0]->cashFlow->primaryKey(), card);
    EXPECT_EQ(rows[1]->transaction->typeIdentifier(), 7);
    EXPECT_EQ(writers->dataQIF().size(), 2u);
}

// A book with the fields that trip readers: separators, quotes, line breaks, non-ASCII text.
class ExportReadersTest : public ExportWritersTest {
protected:
    // Seven descriptions and three payees have no common factor, so the first 21 of the 40 rows
    // already pair every description with every payee.
    void fillTrickyBook() {
        const char* descriptions[] = {"plain",
                                      "comma, inside",
                                      "quote \"q\" inside",
                                      "semi;colon",
                                      "two\nlines",
                                      "Café ünd €",
                                      ""};
        const std::string payees[] = {payee("Shop \"Best\""), payee("A, B & C"), ""};
        execute("BEGIN");
        for (int i = 0; i < 40; ++i) {
            // Of the 40 rows, 8 become income, 4 adjustments and 28 expenses; a multiple of both 5
            // and 7 counts as income.
            const int type = i % 5 == 0 ? 1 : i % 7 == 0 ? 8 : 0;
            // Two rows in three exceed 1000, which brings a thousands separator into the amount:
            // row 1 gives 20.50 + 1000 = 1,020.50.
            auto key = addTransaction(type, 10.25 * (i + 1) + (i % 3) * 1000,
                                      local(2013, 2, 1 + i % 27, i % 24), wallet,
                                      type == 1   ? salary->primaryKey()
                                      : type == 8 ? ""
                                                  : food->primaryKey(),
                                      [&](Row& row) { row.payeeKey = payees[i % 3]; });
            describe(key, descriptions[i % 7]);
        }
        addTransaction(7, 300, local(2013, 1, 20), wallet, "");
        execute("COMMIT");
    }
};

TEST_F(ExportReadersTest, PythonCsvModuleReadsTheRowsAndFieldsBack) {
    // The system's interpreter: a version manager's shim in front of it costs seconds a start.
    const std::string python =
        access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // Tries the import as well, so an interpreter without a working csv module is treated like a
    // missing one.
    if (std::system((python + " -c 'import csv' > /dev/null 2>&1").c_str()) != 0)
        LEDRIX_WITHOUT_READER("python3");
    fillTrickyBook();
    for (const char* locale : {"en_US", "de_DE"}) {
        // Lives for one pass of the loop; the text, the separator and the expected formatting
        // below must all be produced under the same locale.
        ScopedLocale device(locale);
        auto rows = exportRows(local(2013, 1, 1), local(2013, 3, 31));
        const std::string text = writers->createReportCSV(rows);
        const std::string path = folder.path(std::string("export-") + locale + ".csv");
        // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
        // closed before Python opens it. Binary mode keeps the UTF-16 bytes as they are.
        std::ofstream(path, std::ios::binary) << utf16LittleEndianWithMark(text);
        const std::string script = folder.path("read.py");
        // The empty newline argument leaves line breaks to the csv module. Fields and rows are
        // printed with the control characters 1F and 1E between them, which don't occur in the
        // book, so commas, quotes and line breaks can't be confused with borders.
        std::ofstream(script) << "import csv, sys\n"
                                 "with open(sys.argv[1], encoding='utf-16', newline='') as f:\n"
                                 "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
                                 "        sys.stdout.write('\\x1f'.join(row) + '\\x1e')\n";
        const char separator = std::string(locale) == "de_DE" ? ';' : ',';
        int status = 0;
        // The separator is quoted for the shell, since a bare semicolon would end the command.
        const std::string output = commandOutput(
            python + " " + script + " " + path + " '" + std::string(1, separator) + "'", &status);
        ASSERT_EQ(status, 0) << output;
        std::vector<std::vector<std::string>> read;
        std::stringstream records(output);
        std::string record;
        while (std::getline(records, record, '\x1e')) {
            std::vector<std::string> fields;
            std::stringstream parts(record);
            std::string part;
            while (std::getline(parts, part, '\x1f'))
                fields.push_back(part);
            // getline yields no part after a final delimiter, so the empty last field, present
            // because the CSV line ends in a separator, has to be added by hand.
            if (!record.empty() && record.back() == '\x1f')
                fields.push_back("");
            read.push_back(fields);
        }
        // One record per row plus the header: a quote or line break handled wrongly would split or
        // join records and change this count.
        ASSERT_EQ(read.size(), rows.size() + 1) << locale;
        const Formatters& formatters = Formatters::shared();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The list is newest first and the file oldest first, so row i is counted from the end
            // of the list, and the header shifts the records by one. The balance, field 3, is left
            // to the writer tests.
            const Transaction& t = *rows[rows.size() - 1 - i]->transaction;
            const auto& fields = read[i + 1];
            // Eight fields and the empty one after the trailing separator.
            ASSERT_EQ(fields.size(), 9u) << locale << " row " << i;
            EXPECT_EQ(fields[0], formatters.mediumDateTimeString(*t.date()));
            EXPECT_EQ(fields[1], RoundingMethods::bankingRoundingString(t.sum(), "$"));
            EXPECT_EQ(fields[2], "Wallet");
            EXPECT_EQ(fields[4], t.category() ? t.category()->fullName() : "");
            // Compared with the cleaned description and not the stored one, because line breaks
            // don't survive in the file.
            EXPECT_EQ(fields[5], StringMethods::deleteTransfer(t.description()));
            EXPECT_EQ(fields[6], t.transactionType()->name());
            EXPECT_EQ(fields[7], t.payee() ? t.payee()->name() : "");
        }
    }
}

TEST_F(ExportReadersTest, FinanceQifSumsToTheAccountsChangeOverThePeriod) {
    if (std::system("perl -MFinance::QIF -e 1 > /dev/null 2>&1") != 0)
        LEDRIX_WITHOUT_READER("Finance::QIF (libfinance-qif-perl)");
    fillTrickyBook();
    addTransaction(0, 77, local(2012, 12, 5), wallet, food->primaryKey()); // before the period
    addTransaction(0, 88, local(2013, 4, 5), wallet, food->primaryKey());  // after it
    settings->setQifAccountType(0);
    auto rows = exportRows(local(2013, 1, 1), local(2013, 3, 31), {wallet});
    const std::string path = folder.path("export.qif");
    std::ofstream(path, std::ios::binary) << writers->createReportQIF(rows, true);
    const std::string script = folder.path("sum.pl");
    // Adds up the amounts and counts the records, so both a lost record and a wrong sign would
    // show.
    std::ofstream(script) << "use Finance::QIF;\n"
                             "my $qif = Finance::QIF->new(file => $ARGV[0]);\n"
                             "my ($sum, $count) = (0, 0);\n"
                             "while (my $r = $qif->next) { $sum += $r->{transaction}; $count++; }\n"
                             "printf \"%d %.2f\\n\", $count, $sum;\n";
    int status = 0;
    const std::string output = commandOutput("perl " + script + " " + path, &status);
    ASSERT_EQ(status, 0) << output;
    auto balances = store->getLogicForType<Balance>();
    // Balance before 1 April less balance before 1 January. The 77 of December is in both and
    // cancels out, the 88 of April is in neither, and the opening 300 of January counts as a
    // change.
    const double change = balances->getSumForObjectBeforeTransaction(
                              account(wallet), nullptr, local(2013, 4, 1), false, false) -
                          balances->getSumForObjectBeforeTransaction(
                              account(wallet), nullptr, local(2013, 1, 1), false, false);
    char expected[64];
    // Formatted just like the Perl script's output, which lets count and sum be compared as one
    // text.
    std::snprintf(expected, sizeof expected, "%zu %.2f\n", rows.size(), change);
    EXPECT_EQ(output, expected);
}

} // namespace
} // namespace ledrix::testing

namespace ledrix::testing {
namespace {

using TextReportsTest = ExportWritersTest;

TEST_F(TextReportsTest, TransactionListHasOneTablePerTypeWithTotalsAndEscapedTexts) {
    addTransaction(7, 100, local(2013, 1, 1), wallet, "");
    const std::string lunch = addTransaction(0, 20, local(2013, 1, 5), wallet, food->primaryKey());
    describe(lunch, "<b>Lunch</b> & tea");
    addTransaction(0, 5.25, local(2013, 1, 6), wallet, food->primaryKey());
    addTransaction(2, 50, local(2013, 1, 7), wallet, "", [&](Row& row) {
        row.secondAccount = card;
        row.secondSum = 45;
    });
    // The list report takes bare transactions, so they are unwrapped from the export rows.
    std::vector<std::shared_ptr<Transaction>> list;
    for (const auto& row : exportRows(local(2013, 1, 1), local(2013, 1, 31)))
        list.push_back(row->transaction);
    const std::string html =
        writers->createReportTransactions(list, local(2013, 1, 1), local(2013, 1, 31));
    EXPECT_NE(html.find("<h3>" + localizedString("TransactionType_0") + "</h3>"),
              std::string::npos);
    EXPECT_NE(html.find("<h3>" + localizedString("TransactionType_2") + "</h3>"),
              std::string::npos);
    // The book has no income, and a type without transactions gets no heading.
    EXPECT_EQ(html.find("<h3>" + localizedString("TransactionType_1") + "</h3>"),
              std::string::npos);
    EXPECT_EQ(html.find("TransactionType_7"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;Lunch&lt;/b&gt; &amp; tea"), std::string::npos);
    EXPECT_EQ(html.find("<b>Lunch"), std::string::npos);
    // 20 and 5.25 make the expense total of 25.25. A transfer's total keeps the two sides apart,
    // here 50 sent and 45 received.
    EXPECT_NE(html.find("Total: $25.25"), std::string::npos);
    EXPECT_NE(html.find("Total: $50.00 / $45.00"), std::string::npos);
    EXPECT_NE(html.find("border=\"1\" cellspacing=\"0\" cellpadding=\"2\""), std::string::npos);
}

TEST_F(TextReportsTest, CashFlowStepsCollectTheCategoriesAndTheTableColoursThem) {
    settings->setReportsBeginDate(local(2013, 1, 1));
    settings->setReportsEndDate(local(2013, 1, 31));
    addTransaction(0, 20, local(2013, 1, 5), wallet, food->primaryKey());
    addTransaction(1, 100, local(2013, 1, 20), wallet, salary->primaryKey());
    // Step 1 cuts the period into weeks from its first day: 1, 8, 15, 22 and 29 January, the last
    // one shorter. The expense of the 5th falls into item 0 and the income of the 20th into item
    // 2.
    auto weeks = writers->createCashFlowTextReportItemsWithData({food, salary}, 1);
    ASSERT_EQ(weeks.size(), 5u);
    EXPECT_EQ(weeks[0].factOutcomeSum(), 20);
    EXPECT_EQ(weeks[2].factIncomeSum(), 100);
    EXPECT_EQ(weeks[4].date, local(2013, 1, 29));
    // Step 2 makes months, so both amounts meet in a single item.
    auto month = writers->createCashFlowTextReportItemsWithData({food, salary}, 2);
    ASSERT_EQ(month.size(), 1u);
    EXPECT_EQ(month[0].factIncomeSum(), 100);
    EXPECT_EQ(month[0].factOutcomeSum(), 20);

    const std::string html = writers->createReportStringCashFlowTextReport(weeks, true, 1);
    // Income is green, outcome red with a minus sign, and a missing amount a black dash.
    EXPECT_NE(html.find("<font color=\"green\">$100.00</font>"), std::string::npos);
    EXPECT_NE(html.find("<font color=\"#ff2222\">-$20.00</font>"), std::string::npos);
    EXPECT_NE(html.find("<font color=\"black\">-</font>"), std::string::npos);
    EXPECT_NE(html.find("(Plan/Actual)"), std::string::npos);
    // Only the two weeks with amounts get a row, plus the header and the footer.
    std::size_t rows = 0;
    // Searching on from one character past the last match keeps the same row from being counted
    // twice.
    for (std::size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1))
        ++rows;
    EXPECT_EQ(rows, 4u);
    // The second argument decides whether the plan columns are written at all.
    EXPECT_EQ(writers->createReportStringCashFlowTextReport(weeks, false, 1).find("Plan/"),
              std::string::npos);
}

TEST_F(TextReportsTest, AssetStatementShowsValueDebtEquityAndTheFlowsWithTheirTotals) {
    EXPECT_EQ(writers->createAssetsCashFlowReportString(nullptr, true), "");

    // The item is filled by hand, so this tests the layout alone, without a store behind the
    // figures. The cash flow of -150 is set to agree with the lines below: 100 of income less 250
    // of costs.
    AssetsReportItem house;
    house.setName("House <main>");
    house.currentValue = 900;
    house.cashFlow = -150;
    house.detail->currentValue = 900;
    house.detail->currentValueDebt = 1000;
    house.detail->currentValueEquity = 0;
    auto line = [](const char* name, double sum) {
        auto item = std::make_shared<AssetIncomeOutcomeReportItem>();
        item->name = name;
        item->sum = sum;
        return item;
    };
    // The totals aren't set anywhere; the writer has to add them up from these lines, 200 + 50 =
    // 250 for the costs.
    house.detail->incomeArray = {line("Rent", 100)};
    house.detail->outcomeArray = {line("Repairs", 200), line("Tax", 50)};

    const std::string detailed = writers->createAssetsCashFlowReportString(&house, true);
    // The name is escaped; negative figures are red, the others green.
    EXPECT_NE(detailed.find("House &lt;main&gt;"), std::string::npos);
    EXPECT_NE(detailed.find("Repairs"), std::string::npos);
    EXPECT_NE(detailed.find("<font color=\"15760A\"><b>$250.00</b>"), std::string::npos);
    EXPECT_NE(detailed.find("<font color=\"#FF0000\"><b>-$150.00</b>"), std::string::npos);
    EXPECT_NE(detailed.find("Credit card debt"), std::string::npos);
    // The short form keeps the totals and leaves the lines out.
    const std::string brief = writers->createAssetsCashFlowReportString(&house, false);
    EXPECT_EQ(brief.find("Repairs"), std::string::npos);
    EXPECT_NE(brief.find("<b>$100.00</b>"), std::string::npos);
}

} // namespace
} // namespace ledrix::testing
