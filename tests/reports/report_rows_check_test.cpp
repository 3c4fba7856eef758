// The read-only rows of the report data and of the export against the records on a generated
// book: under a table of filters the rows hold every stored field the records hold, in the same
// order and pages, without entering the identity map; the all-transactions data equals the
// records' list; and the CSV and QIF texts of a whole-book export, several chunks long, are
// byte-identical whichever way the rows were read.
#include "book_generator.h"
#include "logic/generated_book_suite.h"

#include "exchange/export/diagram_report_export.h"
#include "logic/accounts/balance_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/reference_test_support.h"
#include "logic/transactions/transaction_logic.h"
#include "reports/diagram_report_item_logic.h"
#include "reports/report_items.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/payee.h"
#include "store/profile_database.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/sync.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ledrix::testing {
namespace {

// The size matters to the tests below: 3500 transactions make the whole-book export run over at
// least four chunks and give the report data more than 3000 rows. The filter test takes the first
// five category and payee keys, so neither list may shrink below five.
bench::BookShape rowsCheckShape() {
    bench::BookShape shape;
    shape.transactions = 3500;
    shape.years = 3;
    shape.accounts = 12;
    shape.categories = 20;
    shape.repeatRules = 6;
    shape.payees = 15;
    shape.attachmentEvery = 0;
    return shape;
}

// A missing reference becomes "-", so a row that lacks a reference its record has gives a
// different text instead of a null dereference.
template <class Record> std::string keyText(const std::shared_ptr<Record>& record) {
    return record ? record->primaryKey() : "-";
}

std::string dateText(const std::optional<platform::Date>& date) {
    std::ostringstream text;
    // Seventeen significant digits tell any two different doubles apart. With the stream's default
    // of six, 1367380800 and 1367380801 would both print as 1.36738e+09 and a wrong date would
    // pass.
    text.precision(17);
    if (date)
        text << date->timeIntervalSince1970();
    else
        text << "none";
    return text.str();
}

// Every stored field of a transaction, the references by key.
std::string storedFields(const Transaction& t) {
    std::ostringstream text;
    text.precision(17);
    // The separators keep neighbouring fields from running together: 1 and 23 must not read like
    // 12 and 3. A stored field added to Transaction has to be added here as well, or a row that
    // fails to load it still compares equal.
    text << t.primaryKey() << '|' << t.sum() << '|' << t.count() << '|' << t.description() << '|'
         << dateText(t.date()) << '|' << keyText(t.transactionType()) << '|'
         << keyText(t.cashFlow()) << '|' << keyText(t.secondCashFlow()) << '|'
         << keyText(t.assets()) << '|' << keyText(t.liabilities()) << '|' << t.secondSum() << '|'
         << keyText(t.category()) << '|' << keyText(t.classType()) << '|' << t.indexNumber() << '|'
         << t.interest() << '|' << t.principal() << '|' << t.extraPayment() << '|'
         << t.isQuantitative() << '|' << t.ofxId() << '|' << keyText(t.payee()) << '|'
         << t.transactionClassType() << '|' << t.isBalanceChange() << '|'
         << t.planPrimaryKey().value_or("none") << '|' << dateText(t.planDate()) << '|'
         << t.isDeleted() << '|' << t.balanceAdjasmentPK() << '|' << t.isCleared() << '|'
         << t.checkNumber();
    return text.str();
}

// The chunks a streamed read hands over: their sizes, last flags and rows.
struct Streamed {
    std::vector<std::pair<std::size_t, bool>> chunks;
    std::vector<std::shared_ptr<Transaction>> rows;
};

class ReportRowsCheckTest : public GeneratedBookSuite<&rowsCheckShape> {
protected:
    void SetUp() override {
        GeneratedBookSuite::SetUp();
        registerReferenceArchiveClasses();
        registerSyncArchiveClass();
        openBooksAsProfile(book().databasePath, book().profileFolder, book().defaultCurrencyKey,
                           settingsFolder.path("SettingsData.plist"), store, settings);
        // A fatal assertion in a called function returns only from that function. This check stops
        // SetUp before the store is used if opening the books failed.
        ASSERT_FALSE(HasFatalFailure());
        transactions = store->getLogicForType<Transaction>();
    }
    void TearDown() override {
        // The books are closed before the base suite is torn down, the reverse of the order in
        // SetUp.
        closeOpenedBooks(store);
        GeneratedBookSuite::TearDown();
    }

    // The filter runs from the first to the last date of the generated book and takes both
    // registered and imported transactions. Tests copy it and narrow the copy.
    TransactionFilter wholeBook(bool showSystem) const {
        TransactionFilter filter;
        filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
        filter.from = platform::Date(static_cast<double>(book().firstDate));
        filter.to = platform::Date(static_cast<double>(book().lastDate));
        filter.showSystemTransaction = showSystem;
        return filter;
    }

    // The reader handed to `read` writes into a local object by reference, so `read` must deliver
    // its chunks before it returns. A read that called back later would write to an object that no
    // longer exists.
    template <class Read> Streamed stream(const Read& read) {
        Streamed streamed;
        read([&](const TransactionLogic::Transactions& chunk, bool last) {
            streamed.chunks.emplace_back(chunk.size(), last);
            streamed.rows.insert(streamed.rows.end(), chunk.begin(), chunk.end());
        });
        return streamed;
    }

    // The rows equal the records field by field and reference the same records; they are
    // objects of their own without a repeat rule.
    void expectSameRows(const TransactionLogic::Transactions& rows,
                        const TransactionLogic::Transactions& records) {
        // The loop uses one index for both lists, so their sizes must match before it starts. A
        // failure here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(rows.size(), records.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_TRUE(rows[i] && records[i]);
            ASSERT_EQ(storedFields(*rows[i]), storedFields(*records[i])) << "row " << i;
            EXPECT_NE(rows[i], records[i]);
            EXPECT_FALSE(rows[i]->periodicity());
            // These compare pointers, which is stricter than the keys in storedFields: a second
            // copy of an account with the same key would pass there and fail here. Two missing
            // references count as equal.
            EXPECT_EQ(rows[i]->cashFlow(), records[i]->cashFlow());
            EXPECT_EQ(rows[i]->category(), records[i]->category());
            EXPECT_EQ(rows[i]->payee(), records[i]->payee());
            EXPECT_EQ(rows[i]->transactionType(), records[i]->transactionType());
        }
    }

    // Members are destroyed in reverse order, so the folder that holds the settings file outlives
    // the settings and the store declared after it.
    ledrix::test::TemporaryFolder settingsFolder;
    std::shared_ptr<ReferenceDataStore> store;
    std::shared_ptr<BaseSettingsHandler> settings;
    std::shared_ptr<TransactionLogic> transactions;
};

TEST_F(ReportRowsCheckTest, ReadOnlyRowsEqualTheRecordsUnderEachFilter) {
    std::vector<std::pair<std::string, TransactionFilter>> filters;
    filters.emplace_back("whole book with system rows", wholeBook(true));
    filters.emplace_back("whole book", wholeBook(false));
    TransactionFilter oneAccount = wholeBook(true);
    oneAccount.cashFlow = {book().accounts.front().primaryKey};
    oneAccount.clearedTransaction = 1;
    filters.emplace_back("one account, cleared only", oneAccount);
    TransactionFilter chosen = wholeBook(false);
    // The period starts 200 × 86400 = 17,280,000 seconds before the last date of the book, so this
    // filter narrows by date, category and payee at once.
    chosen.from = platform::Date(static_cast<double>(book().lastDate) - 200 * 86400.0);
    chosen.category = {book().categoryKeys.begin(), book().categoryKeys.begin() + 5};
    chosen.payee = {book().payeeKeys.begin(), book().payeeKeys.begin() + 5};
    filters.emplace_back("categories and payees, last 200 days", chosen);

    bool nothingMappedYet = true;
    for (const auto& [name, filter] : filters) {
        SCOPED_TRACE(name);
        // Rows first: on a store that has mapped no transaction yet, the read maps none either.
        const auto rows = transactions->getTransactionRowsOfTypes(filter);
        // Two empty lists would compare equal and prove nothing, so each filter has to match at
        // least one transaction.
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows)
            ASSERT_FALSE(nothingMappedYet && store->getObject(row->primaryKey()));
        // The record read on the next line may map transactions, so the check for unmapped rows
        // holds for the first filter only. Because of the short circuit above, later filters do
        // not look the keys up at all. Reading the records before the rows would spoil the first
        // check too.
        nothingMappedYet = false;
        expectSameRows(rows, transactions->getTransactionArrayOfTypes(filter));

        // A lambda names the filter through a reference of its own: not every compiler lets it
        // capture a structured binding.
        const auto& condition = filter;
        const Streamed streamedRows = stream(
            [&](const auto& reader) { transactions->transactionRowsOfTypes(condition, reader); });
        const Streamed streamedRecords = stream(
            [&](const auto& reader) { transactions->transactionArrayOfTypes(condition, reader); });
        // Equal sizes and last flags show that both reads cut their pages at the same places. The
        // joined rows are compared afterwards, which covers the order across page borders.
        EXPECT_EQ(streamedRows.chunks, streamedRecords.chunks);
        expectSameRows(streamedRows.rows, streamedRecords.rows);
    }
}

TEST_F(ReportRowsCheckTest, TheAllTransactionsDataEqualsTheRecordsOfTheReportPeriod) {
    // The report period is read from the settings, so it is stored before either list is built.
    // The expected list uses the same settings through reportTransactionFilter.
    settings->setReportsBeginDate(platform::Date(static_cast<double>(book().firstDate)));
    settings->setReportsEndDate(platform::Date(static_cast<double>(book().lastDate)));
    auto reports = store->getLogicForType<DiagramReportItem>();
    const auto data = reports->dataTransactions();
    // More than 3000 of the 3500 generated transactions must arrive, so the comparison cannot pass
    // on an empty or short list.
    ASSERT_GT(data.size(), 3000u);
    expectSameRows(data, transactions->getTransactionArrayOfTypes(
                             DiagramReportItemLogic::reportTransactionFilter(*settings, false)));
}

TEST_F(ReportRowsCheckTest, ExportTextsFromRowsEqualThoseFromRecords) {
    // Every account together (several accounts: default currency, running balances carried from
    // chunk to chunk), then one account chosen for the export.
    const std::vector<std::string> accountChoices = {"", book().accounts.front().primaryKey};
    // An empty key stands for every account, and that pass has to come first: the account chosen
    // in the second pass stays in the settings, as nothing here resets it.
    for (const std::string& accountKey : accountChoices) {
        SCOPED_TRACE(accountKey.empty() ? "every account" : "one account");
        TransactionFilter filter = wholeBook(true);
        if (!accountKey.empty()) {
            filter.cashFlow = {accountKey};
            settings->setExportCashFlow({store->getLogicForType<Balance>()->account(accountKey)});
        }
        for (bool qif : {false, true}) {
            SCOPED_TRACE(qif ? "QIF" : "CSV");
            auto texts = [&](bool readOnlyRows) {
                // Each call makes new writers and uses them for all its chunks. Running balances
                // can so carry over from chunk to chunk, but not from the reading of rows into the
                // reading of records.
                DiagramReportExport writers(store);
                std::vector<std::string> files;
                TransactionLogic::TransactionReader reader =
                    [&](const TransactionLogic::Transactions& chunk, bool) {
                        DiagramReportExport::Rows rows;
                        for (const auto& t : chunk)
                            rows.push_back(std::make_shared<ReportTransaction>(t));
                        // Each chunk gives one text, kept in the order of arrival, so a difference
                        // below names the chunk it lies in.
                        files.push_back(qif ? writers.createReportQIF(rows, true)
                                            : writers.createReportCSV(rows));
                    };
                if (readOnlyRows)
                    transactions->transactionRowsOfTypes(filter, reader);
                else
                    transactions->transactionArrayOfTypes(filter, reader);
                return files;
            };
            const auto fromRows = texts(true);
            const auto fromRecords = texts(false);
            ASSERT_EQ(fromRows.size(), fromRecords.size());
            // The demand for at least four chunks applies to the whole book only, since the rows
            // of one account may fit into fewer.
            if (accountKey.empty()) {
                EXPECT_GE(fromRows.size(), 4u);
            }
            for (std::size_t i = 0; i < fromRows.size(); ++i)
                EXPECT_EQ(fromRows[i], fromRecords[i]) << "file " << i;
        }
    }
}

} // namespace
} // namespace ledrix::testing
