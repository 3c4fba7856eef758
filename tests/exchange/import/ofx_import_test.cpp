// The batch import of statement rows on a profile's books: the opening balance of a first import,
// re-imports with and without replace, transfers, the checks before an import, the rollback of a
// failed batch, the import log and its duplicates, the bank balance and its adjustment, and the
// change records the batch writes.
#include "exchange/exchange_test_support.h"
#include "exchange/import/import_services.h"
#include "exchange/import/import_transaction_log.h"
#include "exchange/import/ofx_balance.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"
#include "transactions/account_screen_services.h"

#include "logic/books_test_support.h"
#include "logic/import/key_word.h"
#include "logic/import/ofx_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/reference/payee_logic.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/store_host.h"
#include "store/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace ledrix::testing {
namespace {

constexpr double kDay = 86400;
// 2024-01-31 12:00 UTC: the import moment of the first import in these tests.
constexpr double kImportMoment = 1706702400;

struct StatementEntry {
    std::string date;
    std::string amount;
    std::string fitid;
    std::string memo = "MEMO";
    std::string type = "DEBIT";
    std::string name = "SHOP";
};

// An SGML statement of account `accountId`; `balanceTag` is AVAILBAL or LEDGERBAL.
std::string importStatement(const std::vector<StatementEntry>& entries,
                            std::optional<std::string> balance = std::nullopt,
                            const std::string& balanceTag = "AVAILBAL",
                            const std::string& accountId = "ACC-1") {
    std::string text = "OFXHEADER:100\nDATA:OFXSGML\nCHARSET:1252\n\n<OFX><SIGNONMSGSRSV1><SONRS>"
                       "<STATUS><CODE>0<SEVERITY>INFO</STATUS></SONRS></SIGNONMSGSRSV1>"
                       "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><ACCTID>" +
                       accountId +
                       "</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101<DTEND>20240131\n";
    for (const StatementEntry& e : entries)
        text += "<STMTTRN><TRNTYPE>" + e.type + "<DTPOSTED>" + e.date + "<TRNAMT>" + e.amount +
                "<FITID>" + e.fitid + "<NAME>" + e.name + "<MEMO>" + e.memo + "</STMTTRN>\n";
    text += "</BANKTRANLIST>";
    if (balance)
        text += "<" + balanceTag + "><BALAMT>" + *balance + "<DTASOF>20240131</" + balanceTag + ">";
    return text + "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

class RecordingImportAlerts : public StoreHost {
public:
    void showErrorAlert(const std::string& message) override { alerts.push_back(message); }
    std::vector<std::string> alerts;
};

class OfxImportTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        registerImportServices();
        checking = addAccount("Checking", Balance::kCash);
        checking->ofx().accountId = "ACC-1";
        ASSERT_TRUE(balances->editObject(checking));
        files = store->getLogicForType<OfxFile>();
        importLog = store->getLogicForType<ImportTransactionLog>();
        bankBalances = store->getLogicForType<OfxBalance>();
    }
    void TearDown() override {
        setDirectConnectServices(nullptr);
        BooksTest::TearDown();
    }

    std::unique_ptr<OfxFileParser> parse(const std::string& text,
                                         const std::string& name = "statement.ofx") {
        const std::string path =
            platform::appendingPathComponent(BaseProvider::documentsPath(), name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        auto parser = std::make_unique<OfxFileParser>(path);
        parser->setFileName(name);
        EXPECT_TRUE(parser->parse()) << parser->parseError();
        return parser;
    }
    // Parses the statement, puts it on the account and imports every row the screen would select.
    OfxImportResult importText(const std::string& text, double moment = kImportMoment,
                               bool replace = false, bool selectEverything = false,
                               std::shared_ptr<Balance> account = nullptr) {
        auto parser = parse(text);
        account = account ? account : checking;
        parser->setBalance(account);
        files->fillCashForTransfers(*parser, account, true);
        parser->setShowDuplicateWarning(false);
        parser->selectAll();
        if (selectEverything)
            for (const auto& row : parser->transactions())
                row->isSelected = true;
        return importParsed(*parser, replace, moment, account);
    }
    // Imports the selected rows of a parsed statement into `account` (the checking account unless
    // given), with the statement's own account number and balance, as the screen's Import does.
    OfxImportResult importParsed(OfxFileParser& parser, bool replace = false,
                                 double moment = kImportMoment,
                                 std::shared_ptr<Balance> account = nullptr) {
        auto result = files->importArray(
            parser.transactions(), replace, platform::Date(moment), account ? account : checking,
            parser.accountId(), parser.availableBalanceDate(), parser.availableBalanceSum(),
            parser.availableBalanceKind());
        runUntilIdle();
        return result;
    }
    std::string keyFor(const std::string& fitid) const {
        return "ACC-1#" + fitid + "#" + checking->primaryKey();
    }
    std::shared_ptr<Transaction> imported(const std::string& fitid) {
        return logic->getTransactionByOfxId(keyFor(fitid));
    }

    std::shared_ptr<Balance> checking;
    std::shared_ptr<OfxFileLogic> files;
    std::shared_ptr<ImportTransactionLogLogic> importLog;
    std::shared_ptr<OfxBalanceLogic> bankBalances;
};

const std::vector<StatementEntry> kJanuary = {
    {"20240110", "-150.00", "F1", "GROCER MARKET"},
    {"20240112", "-50.00", "F2", "FUEL STATION"},
};

// First import: the opening balance takes bank - books, added to what it held before.
TEST_F(OfxImportTest, FirstImportBringsTheAccountToTheBankBalance) {
    struct Case {
        const char* name;
        double openingBefore;
        double openingAfter;
    };
    for (const Case& c : {Case{"zero opening", 0, 700}, Case{"opening of 100", 100, 700}}) {
        SCOPED_TRACE(c.name);
        checking = addAccount(std::string("Account ") + c.name, Balance::kCash);
        checking->ofx().accountId = "ACC-1";
        if (c.openingBefore != 0)
            book(7, c.openingBefore, kImportMoment - 60 * kDay,
                 [&](Transaction& t) { t.setCashFlow(checking); });
        auto result =
            importText(importStatement(kJanuary, "500.00"), kImportMoment, false, false, checking);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.added, 2);
        auto opening = logic->openingTransaction(*checking);
        ASSERT_TRUE(opening);
        EXPECT_DOUBLE_EQ(opening->sum(), c.openingAfter);
        EXPECT_DOUBLE_EQ(checking->sum(), 500);
        EXPECT_DOUBLE_EQ(balances->getSumForObject(*checking, false), 500);
        // The books agree with the bank: no mismatch date is kept.
        auto bank = bankBalances->getObjectByBalancePrimaryKey(checking->primaryKey());
        ASSERT_TRUE(bank);
        EXPECT_DOUBLE_EQ(bank->ofxBalance(), 500);
        EXPECT_FALSE(bank->ofxBalanceDate());
        EXPECT_EQ(checking->ofx().lastUpdateDate, platform::Date(kImportMoment));
    }
}

// An import opens only an account without transactions of its own: one entered by hand, one that
// came with another account's statement or an import into it that finished keep its opening
// balance; rows that only a first import which never finished brought in do not.
TEST_F(OfxImportTest, AnImportOpensOnlyAnAccountWithoutTransactionsOfItsOwn) {
    struct Case {
        const char* name;
        // The OFX key of the transaction the account holds: "self" for its own statements'.
        std::string ofxKey;
        bool importFinished;
        bool opens;
    };
    auto savings = addAccount("Savings", Balance::kCash);
    for (const Case& c :
         {Case{"entered by hand", "", false, false},
          Case{"another account's statement", "ACC-9#X1#" + savings->primaryKey(), false, false},
          Case{"an import into it that finished", "self", true, false},
          Case{"a first import that never finished", "self", false, true}}) {
        SCOPED_TRACE(c.name);
        auto account = addAccount(std::string("Account ") + c.name, Balance::kCash);
        if (c.importFinished)
            account->ofx().lastUpdateDate = platform::Date(kImportMoment - 30 * kDay);
        const std::string key = c.ofxKey == "self" ? "ACC-1#X1#" + account->primaryKey() : c.ofxKey;
        book(0, 25, kImportMoment - 30 * kDay, [&](Transaction& t) {
            t.setCashFlow(account);
            t.setOfxId(key);
        });
        auto result =
            importText(importStatement(kJanuary, "500.00"), kImportMoment, false, false, account);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(std::fabs(account->sum() - 500) < 0.005, c.opens) << account->sum();
        EXPECT_DOUBLE_EQ(account->sum(), balances->getSumForObject(*account, false));
    }
}

// Once its part commits, a stored row keeps the key of its transaction and lets the transaction
// go, out of the identity map, and its statement entry stays only with the row: the map does not
// grow with the statement. A transaction a list still holds stays mapped; reloadStoredRows gives
// every row its transaction back as the books hold it.
TEST_F(OfxImportTest, StoredRowsLetTheirTransactionsGoAndGetThemBackFromTheBooks) {
    cloud->keepsRecords = false;
    files->setRowsPerSavepoint(7);
    std::vector<StatementEntry> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back({"2024010" + std::to_string(1 + i % 9), "-" + std::to_string(i + 1),
                           "K" + std::to_string(i)});
    auto parser = parse(importStatement(entries, "500.00"));
    parser->setBalance(checking);
    files->fillCashForTransfers(*parser, checking, true);
    parser->setShowDuplicateWarning(false);
    parser->selectAll();
    // A list that holds the fourth row's transaction, as a screen's list would.
    const std::shared_ptr<Transaction> held = parser->transactions()[3]->transaction;
    struct Shown {
        std::string key;
        double sum;
        std::optional<platform::Date> date;
    };
    std::vector<Shown> before;
    for (const auto& row : parser->transactions())
        before.push_back(
            {row->transaction->primaryKey(), row->transaction->sum(), row->transaction->date()});
    runUntilIdle();
    auto result = importParsed(*parser);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.added, 40);
    EXPECT_EQ(store->getObject(held->primaryKey()), held) << "a held transaction stays mapped";
    const auto& rows = parser->transactions();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->ofx->FITID());
        EXPECT_TRUE(rows[i]->isImported);
        EXPECT_FALSE(rows[i]->transaction);
        EXPECT_EQ(rows[i]->storedTransactionKey(), before[i].key);
        // The transaction and the statement entry are mapped only while something holds them.
        EXPECT_EQ(store->getObject(before[i].key) != nullptr, i == 3);
        EXPECT_FALSE(store->getObject(rows[i]->ofxKey()));
        EXPECT_EQ(logic->getTransactionByOfxId(rows[i]->ofxKey())->primaryKey(), before[i].key);
    }

    ASSERT_TRUE(files->reloadStoredRows(parser->transactions()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->ofx->FITID());
        ASSERT_TRUE(rows[i]->transaction);
        EXPECT_TRUE(rows[i]->storedTransactionKey().empty());
        EXPECT_EQ(rows[i]->transaction->primaryKey(), before[i].key);
        EXPECT_DOUBLE_EQ(rows[i]->transaction->sum(), before[i].sum);
        EXPECT_EQ(rows[i]->transaction->date(), before[i].date);
        EXPECT_EQ(rows[i]->transaction->cashFlow(), checking);
    }
    EXPECT_EQ(rows[3]->transaction, held);
}

// A statement's rows hold no repeat rule while they wait on the import screen (one record less
// per row of a large statement); each transaction the import stores gets a rule of its own that
// does not repeat, stored with it as a hand-entered transaction's is. A row the books already
// hold keeps its stored rule.
TEST_F(OfxImportTest, RowsGetTheirRepeatRuleOnlyAsTheyAreStored) {
    ASSERT_TRUE(importText(importStatement({kJanuary[0]})).ok);
    const std::string earlierRule = imported("F1")->periodicity()->primaryKey();
    auto parser = parse(importStatement(kJanuary));
    parser->setBalance(checking);
    parser->selectAll();
    const auto& rows = parser->transactions();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row->ofx->FITID());
        ASSERT_TRUE(row->transaction);
        EXPECT_EQ(row->transaction->periodicity() != nullptr, row->isImported);
    }
    auto result = importParsed(*parser, true);
    ASSERT_TRUE(result.ok) << result.error;
    std::set<std::string> rules;
    for (const std::string fitid : {"F1", "F2"}) {
        SCOPED_TRACE(fitid);
        const std::string rule =
            scalar("SELECT `periodicityPrimaryKey` FROM `transactions` WHERE `ofxId`='" +
                   keyFor(fitid) + "'");
        ASSERT_FALSE(rule.empty());
        EXPECT_EQ(
            scalar("SELECT `periodicityType` FROM `periodicity` WHERE `primaryKey`='" + rule + "'"),
            std::to_string(Periodicity::kNone));
        rules.insert(rule);
    }
    EXPECT_EQ(rules.size(), 2u);
    EXPECT_TRUE(rules.count(earlierRule));
}

// The import runs on a worker as the import screen runs it; its rows' notices wait for the end of
// the batch and reach the main queue together, however many rows it stores.
TEST_F(OfxImportTest, AnImportOnAWorkerTellsTheScreensOnceWhateverItsSize) {
    struct Screen {
        void reloadData() { ++reloads; }
        int reloads = 0;
    };
    // Screens of the transactions, the accounts, the payees and the statement entries.
    const std::vector<std::shared_ptr<Screen>> screens = {
        std::make_shared<Screen>(), std::make_shared<Screen>(), std::make_shared<Screen>(),
        std::make_shared<Screen>()};
    logic->addTarget(screens[0], &Screen::reloadData);
    balances->addTarget(screens[1], &Screen::reloadData);
    store->getLogicForType<Payee>()->addTarget(screens[2], &Screen::reloadData);
    store->getLogicForType<Ofx>()->addTarget(screens[3], &Screen::reloadData);
    auto reloads = [&] {
        std::vector<int> counts;
        for (const auto& screen : screens)
            counts.push_back(screen->reloads);
        return counts;
    };
    // The 60 entries are written in nine savepoints of up to seven rows.
    files->setRowsPerSavepoint(7);
    for (const int size : {5, 60}) {
        SCOPED_TRACE(std::to_string(size) + " entries");
        std::vector<StatementEntry> entries;
        for (int i = 0; i < size; ++i)
            entries.push_back({"2024010" + std::to_string(1 + i % 9), "-" + std::to_string(i + 1),
                               "W" + std::to_string(size) + "-" + std::to_string(i)});
        auto parser = parse(importStatement(entries, "500.00"));
        parser->setBalance(checking);
        files->fillCashForTransfers(*parser, checking, true);
        parser->setShowDuplicateWarning(false);
        parser->selectAll();
        runUntilIdle();
        for (const auto& screen : screens)
            screen->reloads = 0;
        const std::uint64_t before = platform::Queue::mainQueuePostCount();
        OfxImportResult result;
        std::thread worker([&] {
            result =
                files->importArray(parser->transactions(), false, platform::Date(kImportMoment),
                                   checking, parser->accountId(), parser->availableBalanceDate(),
                                   parser->availableBalanceSum(), parser->availableBalanceKind());
        });
        worker.join();
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.added, size);
        EXPECT_EQ(platform::Queue::mainQueuePostCount() - before, 1u);
        EXPECT_EQ(reloads(), (std::vector<int>{0, 0, 0, 0})) << "nothing before the batch ends";
        runUntilIdle();
        const std::vector<int> told = reloads();
        EXPECT_LE(*std::max_element(told.begin(), told.end()), 1) << "each screen told once";
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM importedTransactionLog WHERE importedDate = " +
                         std::to_string(static_cast<std::int64_t>(kImportMoment))),
                  std::to_string(size + (size == 60 ? 5 : 0)));
        EXPECT_DOUBLE_EQ(checking->sum(), balances->getSumForObject(*checking, false));
    }
}

TEST_F(OfxImportTest, ReimportWithoutReplaceOnlyRefreshesDates) {
    ASSERT_TRUE(importText(importStatement(kJanuary, "500.00")).ok);
    const Rows booksBefore = rows("SELECT * FROM transactions ORDER BY primaryKey");
    const std::string transactionChanges =
        scalar("SELECT COUNT(*) FROM sync WHERE tableName='transactions'");

    const double later = kImportMoment + 3 * kDay;
    auto result = importText(importStatement(kJanuary, "480.00"), later);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.added + result.replaced, 0);
    EXPECT_EQ(rows("SELECT * FROM transactions ORDER BY primaryKey"), booksBefore);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync WHERE tableName='transactions'"),
              transactionChanges);
    // The log rows of both entries, the statement date and the bank balance are the new ones.
    EXPECT_EQ(rows("SELECT CAST(importedDate AS INTEGER) FROM importedTransactionLog"),
              (Rows{{std::to_string(static_cast<long long>(later))},
                    {std::to_string(static_cast<long long>(later))}}));
    EXPECT_EQ(checking->ofx().lastUpdateDate, platform::Date(later));
    auto bank = bankBalances->getObjectByBalancePrimaryKey(checking->primaryKey());
    ASSERT_TRUE(bank);
    EXPECT_DOUBLE_EQ(bank->ofxBalance(), 480);
    EXPECT_TRUE(bank->ofxBalanceDate()); // 500 in the books, 480 at the bank
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ofxBalance"), "1");
}

TEST_F(OfxImportTest, ReimportWithReplaceKeepsThePrimaryKeys) {
    ASSERT_TRUE(importText(importStatement(kJanuary, "500.00")).ok);
    const std::string firstKey = imported("F1")->primaryKey();
    const std::string secondKey = imported("F2")->primaryKey();
    const std::string count = scalar("SELECT COUNT(*) FROM transactions");

    auto changed = kJanuary;
    changed[0].amount = "-160.00";
    auto result = importText(importStatement(changed, "500.00"), kImportMoment + kDay, true, true);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.replaced, 2);
    EXPECT_EQ(imported("F1")->primaryKey(), firstKey);
    EXPECT_EQ(imported("F2")->primaryKey(), secondKey);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transactions"), count);
    EXPECT_DOUBLE_EQ(imported("F1")->sum(), 160);
    // 700 opening - 160 - 50: the replaced amount is posted once.
    EXPECT_DOUBLE_EQ(checking->sum(), 490);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(*checking, false), 490);
}

TEST_F(OfxImportTest, ChosenDuplicateIsReplacedByTheEntry) {
    auto handEntered =
        book(0, 150, kImportMoment - 21 * kDay, [&](Transaction& t) { t.setCashFlow(checking); });
    auto parser = parse(importStatement(kJanuary));
    parser->setBalance(checking);
    auto& row = parser->transactions().front();
    auto candidate = std::make_shared<OfxTransaction>();
    candidate->transaction = handEntered;
    row->setConfirmationObject(candidate);
    for (const auto& each : parser->transactions())
        each->isSelected = true;
    auto result = files->importArray(parser->transactions(), false, platform::Date(kImportMoment),
                                     checking, "ACC-1", std::nullopt, 0, OfxBalanceKind::none);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(logic->getObjectFromBase(handEntered->primaryKey()));
    EXPECT_TRUE(imported("F1"));
    EXPECT_DOUBLE_EQ(checking->sum(), -200);
}

TEST_F(OfxImportTest, TransfersFindTheirSecondAccount) {
    auto savings = addAccount("Savings", Balance::kCash);
    auto parser =
        parse(importStatement({{"20240110", "-40.00", "T1", "TO SAVINGS", "TRANSFER"},
                               {"20240111", "25.00", "T2", "FROM ELSEWHERE", "TRANSFER"}}));
    parser->setBalance(checking);
    files->fillCashForTransfers(*parser, checking, true);
    const auto& out = parser->transactions()[0];
    const auto& in = parser->transactions()[1];
    ASSERT_EQ(out->transaction->typeIdentifier(), 2);
    EXPECT_EQ(out->cashFlow(), savings); // named by the memo
    EXPECT_EQ(out->ofxCashFlow(), checking);
    EXPECT_EQ(in->cashFlow(), savings);                     // the only other account
    EXPECT_EQ(in->transaction->secondCashFlow(), checking); // incoming: the statement's side
    for (const auto& row : parser->transactions())
        row->isSelected = true;
    ASSERT_TRUE(files
                    ->importArray(parser->transactions(), false, platform::Date(kImportMoment),
                                  checking, "ACC-1", std::nullopt, 0, OfxBalanceKind::none)
                    .ok);
    EXPECT_DOUBLE_EQ(savings->sum(), 40 - 25);
    EXPECT_DOUBLE_EQ(checking->sum(), -40 + 25);
}

TEST_F(OfxImportTest, RowsMissingAnAccountAreRefusedWithTheirMessage) {
    auto types = store->getLogicForType<TransactionType>();
    struct Case {
        std::int32_t type;
        bool withFirstAccount;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {3, true, "OfxNoAssetsError"},
        {4, true, "OfxNoAssetsError"},
        {5, true, "OfxNoLiabilitiesError"},
        {6, true, "OfxNoLiabilitiesError"},
        {2, true, "OfxNoSecondCashFlowTitle"},
        {0, false, "OfxNoCashFlowTitleCell"},
        {0, true, std::nullopt},
    };
    auto alerts = std::make_shared<RecordingImportAlerts>();
    setStoreHost(alerts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        OfxTransaction row;
        row.transaction->setTransactionType(types->getTransactionTypeByIdentifier(c.type));
        if (c.withFirstAccount)
            row.transaction->setCashFlow(checking);
        row.isSelected = false;
        EXPECT_TRUE(files->checkOfxTransactionBeforeImport(row)); // unselected rows pass
        row.isSelected = true;
        EXPECT_EQ(OfxFileLogic::missingAccountMessage(row), c.message);
        EXPECT_EQ(files->checkOfxTransactionBeforeImport(row), !c.message.has_value());
    }
    EXPECT_EQ(alerts->alerts.size(), 6u);
    setStoreHost(nullptr);
}

TEST_F(OfxImportTest, EntryEditorAppliesAndComparesItsValues) {
    auto savings = addAccount("Savings", Balance::kCash);
    auto parser =
        parse(importStatement({{"20240110", "-40.00", "T1", "TO SOMEWHERE", "TRANSFER"}}));
    parser->setBalance(checking);
    auto& row = *parser->transactions().front();
    ASSERT_EQ(row.transaction->typeIdentifier(), 2);
    OfxEntryEditorValues values;
    values.sum = 40;
    values.secondSum = 40;
    values.secondCashFlow = savings;
    values.description = "rent share";
    values.checkNumber = "1001";
    EXPECT_TRUE(OfxFileLogic::checkIsChangedDataToTransaction(row, values));
    OfxFileLogic::insertDataToTransaction(row, values, *parser);
    EXPECT_EQ(row.transaction->secondCashFlow(), savings);
    EXPECT_EQ(row.transaction->description(), "rent share");
    EXPECT_FALSE(row.transaction->category());
    EXPECT_FALSE(OfxFileLogic::checkIsChangedDataToTransaction(row, values));

    struct Case {
        const char* name;
        std::function<void(OfxEntryEditorValues&)> change;
    };
    const std::vector<Case> changes = {
        {"other amount", [](OfxEntryEditorValues& v) { v.secondSum = 41; }},
        {"other account", [&](OfxEntryEditorValues& v) { v.secondCashFlow = checking; }},
        {"no account", [](OfxEntryEditorValues& v) { v.secondCashFlow = nullptr; }},
        {"description", [](OfxEntryEditorValues& v) { v.description = "x"; }},
        {"check number", [](OfxEntryEditorValues& v) { v.checkNumber = "1002"; }},
        {"a duplicate chosen",
         [](OfxEntryEditorValues& v) {
             v.confirmationTransaction = std::make_shared<OfxTransaction>();
         }},
    };
    for (const Case& c : changes) {
        SCOPED_TRACE(c.name);
        OfxEntryEditorValues changed = values;
        c.change(changed);
        EXPECT_TRUE(OfxFileLogic::checkIsChangedDataToTransaction(row, changed));
    }
    // A loan entry always counts as changed: loans have no asset account to compare.
    row.transaction->setTransactionType(
        store->getLogicForType<TransactionType>()->getTransactionTypeByIdentifier(6));
    values.liabilities = savings;
    OfxFileLogic::insertDataToTransaction(row, values, *parser);
    EXPECT_DOUBLE_EQ(row.transaction->principal(), 40);
    EXPECT_TRUE(OfxFileLogic::checkIsChangedDataToTransaction(row, values));
}

// A row's transaction takes the memo as its description; the entry keeps the memo as it came,
// whatever the description becomes in the editor, and is stored with it.
TEST_F(OfxImportTest, AnEntryKeepsItsMemoWhateverItsDescriptionBecomes) {
    auto parser = parse(importStatement(kJanuary, "800.00"));
    parser->setBalance(checking);
    files->fillCashForTransfers(*parser, checking, true);
    parser->setShowDuplicateWarning(false);
    parser->selectAll();
    ASSERT_EQ(parser->transactions().size(), 2u);
    auto& grocer = *parser->transactions()[0];
    auto& fuel = *parser->transactions()[1];
    EXPECT_EQ(grocer.memo(), "GROCER MARKET");
    EXPECT_EQ(grocer.transaction->description(), "GROCER MARKET");
    EXPECT_EQ(fuel.memo(), "FUEL STATION");

    OfxEntryEditorValues values;
    values.sum = grocer.sum;
    values.payee = grocer.transaction->payee();
    values.description = "weekly shop";
    OfxFileLogic::insertDataToTransaction(grocer, values, *parser);
    EXPECT_EQ(grocer.transaction->description(), "weekly shop");
    EXPECT_EQ(grocer.memo(), "GROCER MARKET");
    EXPECT_EQ(grocer.ofx->MEMO(), "GROCER MARKET");

    ASSERT_TRUE(importParsed(*parser).ok);
    const auto memoOf = [&](const std::string& fitid) {
        return scalar("SELECT `MEMO` FROM `ofx` WHERE `primaryKey`='" + keyFor(fitid) + "'");
    };
    EXPECT_EQ(memoOf("F1"), "GROCER MARKET");
    EXPECT_EQ(memoOf("F2"), "FUEL STATION");
    ASSERT_TRUE(imported("F1") && imported("F2"));
    EXPECT_EQ(imported("F1")->description(), "weekly shop");
    EXPECT_EQ(imported("F2")->description(), "FUEL STATION");
    // The stored rows read the memo from their entries once their transactions went.
    EXPECT_FALSE(grocer.transaction);
    EXPECT_EQ(grocer.memo(), "GROCER MARKET");
    EXPECT_EQ(fuel.memo(), "FUEL STATION");
}

// A write that fails in the middle of a batch leaves everything as it was.
TEST_F(OfxImportTest, FailedBatchRollsEverythingBack) {
    ASSERT_TRUE(importText(importStatement(kJanuary, "500.00")).ok);
    const std::string memoryPath = DatabaseProvider::mainOfxPreferensePath();
    auto snapshot = [&] {
        Rows all;
        for (const char* table : {"transactions", "sync", "importedTransactionLog", "ofx",
                                  "ofxBalance", "balance", "payee", "keyWords"})
            for (auto& row : rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid"))
                all.push_back(std::move(row));
        return all;
    };
    const Rows before = snapshot();
    const auto factsBefore = checking->ofx();
    const double sumBefore = checking->sum();
    const bool memoryExisted = platform::FileManager::defaultManager().fileExistsAtPath(memoryPath);
    const std::string memoryBefore =
        memoryExisted ? exchangetest::readFileBytes(memoryPath) : std::string();

    execute("CREATE TEMP TABLE batchInserts (n INTEGER)");
    execute("CREATE TEMP TRIGGER countInserts AFTER INSERT ON transactions BEGIN "
            "INSERT INTO batchInserts VALUES (1); END");
    execute("CREATE TEMP TRIGGER failThirdInsert BEFORE INSERT ON transactions "
            "WHEN (SELECT COUNT(*) FROM batchInserts) >= 2 BEGIN "
            "SELECT RAISE(ABORT, 'disk is full'); END");
    auto february = std::vector<StatementEntry>{{"20240210", "-10.00", "G1", "NEW PAYEE ONE"},
                                                {"20240211", "-20.00", "G2", "NEW PAYEE TWO"},
                                                {"20240212", "-30.00", "G3", "NEW PAYEE THREE"},
                                                {"20240213", "-40.00", "G4", "NEW PAYEE FOUR"}};
    for (auto& entry : february)
        entry.name = entry.memo;
    auto parser = parse(importStatement(february, "400.00"), "february.ofx");
    parser->setBalance(checking);
    parser->selectAll();
    auto result =
        files->importArray(parser->transactions(), false, platform::Date(kImportMoment + 20 * kDay),
                           checking, "ACC-1", parser->availableBalanceDate(),
                           parser->availableBalanceSum(), parser->availableBalanceKind());
    runUntilIdle();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("'G3'"), std::string::npos) << result.error;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(checking->ofx().lastUpdateDate, factsBefore.lastUpdateDate);
    EXPECT_EQ(checking->ofx().updateFromDate, factsBefore.updateFromDate);
    EXPECT_EQ(checking->ofx().accountId, factsBefore.accountId);
    EXPECT_DOUBLE_EQ(checking->sum(), sumBefore);
    EXPECT_DOUBLE_EQ(checking->sum(), balances->getSumForObject(*checking, false));
    EXPECT_EQ(platform::FileManager::defaultManager().fileExistsAtPath(memoryPath), memoryExisted);
    if (memoryExisted) {
        EXPECT_EQ(exchangetest::readFileBytes(memoryPath), memoryBefore);
    }
    // The rows are as the parser left them: not imported, keys unchanged, nothing mapped.
    for (const auto& row : parser->transactions()) {
        EXPECT_FALSE(row->isImported);
        EXPECT_FALSE(logic->getTransactionByOfxId(row->ofxKey()));
    }
    execute("DROP TRIGGER failThirdInsert");
    auto retry =
        files->importArray(parser->transactions(), false, platform::Date(kImportMoment + 20 * kDay),
                           checking, "ACC-1", parser->availableBalanceDate(),
                           parser->availableBalanceSum(), parser->availableBalanceKind());
    EXPECT_TRUE(retry.ok) << retry.error;
    EXPECT_EQ(retry.added, 4);
}

// A row's payee is the stored one whose name matches its name as the payee search matches it
// (ASCII letters in any case; "_" and "%" only themselves), the first by name; a name met for
// the first time adds a payee that the later rows of the statement find.
TEST_F(OfxImportTest, RowsFindTheirPayeesByNameInAnyCase) {
    auto payees = store->getLogicForType<Payee>();
    for (const char* name : {"Corner Cafe", "CORNER CAFE", "Market_Hall"}) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        ASSERT_TRUE(payees->addObject(payee));
    }
    auto keyOf = [&](const std::string& name) {
        return scalar("SELECT primaryKey FROM payee WHERE name = '" + name + "'");
    };
    std::vector<StatementEntry> entries = {
        {"20240110", "-1.00", "P1", "M", "DEBIT", "corner cafe"},
        {"20240111", "-2.00", "P2", "M", "DEBIT", "MarketXHall"},
        {"20240112", "-3.00", "P3", "M", "DEBIT", "market_hall"},
        {"20240113", "-4.00", "P4", "M", "DEBIT", "New Bakery"},
        {"20240114", "-5.00", "P5", "M", "DEBIT", "NEW BAKERY"},
    };
    const std::string payeesBefore = scalar("SELECT COUNT(*) FROM payee");
    auto result = importText(importStatement(entries));
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.added, 5);
    auto payeeKeyOf = [&](const std::string& fitid) {
        auto t = imported(fitid);
        return t && t->payee() ? t->payee()->primaryKey() : std::string();
    };
    // "CORNER CAFE" sorts before "Corner Cafe".
    EXPECT_EQ(payeeKeyOf("P1"), keyOf("CORNER CAFE"));
    EXPECT_NE(payeeKeyOf("P2"), keyOf("Market_Hall")) << "'_' matches only itself";
    EXPECT_EQ(payeeKeyOf("P3"), keyOf("Market_Hall"));
    EXPECT_EQ(payeeKeyOf("P4"), keyOf("New Bakery"));
    EXPECT_EQ(payeeKeyOf("P5"), keyOf("New Bakery")) << "the payee the batch added";
    EXPECT_EQ(std::stoi(scalar("SELECT COUNT(*) FROM payee")), std::stoi(payeesBefore) + 2);
}

// A batch written in several savepoints that fails in a later one keeps the parts committed
// before it, with their rows marked imported and the account recounted; the part that failed
// leaves nothing, and importing the statement again stores the rest and the statement's facts.
TEST_F(OfxImportTest, AFailureInALaterPartKeepsThePartsCommittedBefore) {
    ASSERT_TRUE(importText(importStatement(kJanuary, "500.00")).ok);
    const auto factsBefore = checking->ofx();
    files->setRowsPerSavepoint(2);
    execute("CREATE TEMP TABLE batchInserts (n INTEGER)");
    execute("CREATE TEMP TRIGGER countInserts AFTER INSERT ON transactions BEGIN "
            "INSERT INTO batchInserts VALUES (1); END");
    execute("CREATE TEMP TRIGGER failFourthInsert BEFORE INSERT ON transactions "
            "WHEN (SELECT COUNT(*) FROM batchInserts) >= 3 BEGIN "
            "SELECT RAISE(ABORT, 'disk is full'); END");
    std::vector<StatementEntry> february;
    for (int i = 1; i <= 5; ++i)
        february.push_back({"2024021" + std::to_string(i), "-" + std::to_string(10 * i) + ".00",
                            "G" + std::to_string(i), "PAYEE " + std::to_string(i)});
    auto parser = parse(importStatement(february, "350.00"), "february.ofx");
    parser->setBalance(checking);
    parser->selectAll();
    const platform::Date moment(kImportMoment + 20 * kDay);
    auto result = files->importArray(parser->transactions(), false, moment, checking, "ACC-1",
                                     parser->availableBalanceDate(), parser->availableBalanceSum(),
                                     parser->availableBalanceKind());
    runUntilIdle();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("'G4'"), std::string::npos) << result.error;
    EXPECT_EQ(result.added, 2) << "the rows of the first part";
    // G1 and G2 were committed; G3 was in the part that failed.
    for (const auto& row : parser->transactions()) {
        const bool committed = row->ofx->FITID() == "G1" || row->ofx->FITID() == "G2";
        SCOPED_TRACE(row->ofx->FITID());
        EXPECT_EQ(row->isImported, committed);
        EXPECT_EQ(logic->getTransactionByOfxId(row->ofxKey()) != nullptr, committed);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM importedTransactionLog"), "4");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ofx"), "4");
    EXPECT_EQ(checking->ofx().lastUpdateDate, factsBefore.lastUpdateDate);
    EXPECT_DOUBLE_EQ(checking->sum(), 500 - 30);
    EXPECT_DOUBLE_EQ(checking->sum(), balances->getSumForObject(*checking, false));

    execute("DROP TRIGGER failFourthInsert");
    auto again = parse(importStatement(february, "350.00"), "february.ofx");
    again->setBalance(checking);
    files->fillCashForTransfers(*again, checking, true);
    again->setShowDuplicateWarning(false);
    again->selectAll();
    auto retry = files->importArray(again->transactions(), false, moment, checking, "ACC-1",
                                    again->availableBalanceDate(), again->availableBalanceSum(),
                                    again->availableBalanceKind());
    runUntilIdle();
    ASSERT_TRUE(retry.ok) << retry.error;
    EXPECT_EQ(retry.added, 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM importedTransactionLog"), "7");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM importedTransactionLog WHERE importedDate = " +
                     std::to_string(static_cast<std::int64_t>(kImportMoment + 20 * kDay))),
              "5");
    EXPECT_EQ(checking->ofx().lastUpdateDate, moment);
    EXPECT_DOUBLE_EQ(checking->sum(), 350);
    EXPECT_DOUBLE_EQ(checking->sum(), balances->getSumForObject(*checking, false));
}

// A first import written in parts that fails in any part, or in the account's own writes after
// the last rows, and is then imported again, leaves the books a clean import leaves: the same
// rows, the same opening balance, the bank's balance on the account. The failure is reported with
// the rows of the parts committed before it, and the part it happened in leaves nothing.
TEST_F(OfxImportTest, AFirstImportRetriedAfterAFailureInAnyPartKeepsTheBooksOfACleanImport) {
    files->setRowsPerSavepoint(2);
    std::vector<StatementEntry> entries;
    for (int i = 1; i <= 5; ++i)
        entries.push_back({"2024011" + std::to_string(i), "-" + std::to_string(10 * i) + ".00",
                           "R" + std::to_string(i), "MEMO " + std::to_string(i), "DEBIT",
                           "PAYEE " + std::to_string(i)});
    // A fresh account whose statement is `accountId`'s, imported without replace.
    auto importInto = [&](const std::string& accountId) {
        auto account = addAccount("Account " + accountId, Balance::kCash);
        return std::pair{account,
                         importText(importStatement(entries, "500.00", "AVAILBAL", accountId),
                                    kImportMoment, false, false, account)};
    };
    // What the books hold of the account, without its keys.
    auto books = [&](const std::shared_ptr<Balance>& account) {
        const std::string key = "'" + account->primaryKey() + "'";
        Rows held = rows("SELECT t.date, t.sum, t.transactionClassType, t.description, "
                         "(SELECT name FROM payee WHERE primaryKey = t.payeePrimaryKey), "
                         "t.ofxId <> '' FROM transactions t WHERE t.isDeleted = 0 AND "
                         "t.cashFlowPrimaryKey = " +
                         key + " ORDER BY t.date, t.transactionClassType, t.sum");
        held.push_back(
            {scalar("SELECT COUNT(*) FROM importedTransactionLog WHERE balancePrimaryKey = " + key),
             scalar("SELECT COUNT(*) FROM ofx WHERE primaryKey LIKE '%#' || " + key),
             scalar("SELECT ofxBalance || ' ' || (ofxBalanceDate IS NULL) FROM ofxBalance WHERE "
                    "balancePrimaryKey = " +
                    key)});
        return held;
    };
    auto [clean, cleanResult] = importInto("ACC-CLEAN");
    ASSERT_TRUE(cleanResult.ok) << cleanResult.error;
    ASSERT_DOUBLE_EQ(clean->sum(), 500);

    struct Case {
        const char* name;
        // The entry whose transaction cannot be stored; none: the bank balance cannot be.
        const char* failingEntry;
        // Rows of the parts committed before the failure.
        int committed;
    };
    // Each part's second row fails in the first two cases: the row before it in the part goes too.
    const Case cases[] = {
        {"the first part", "R2", 0},
        {"the second part", "R4", 2},
        {"the last part's rows", "R5", 4},
        {"the bank balance after the last rows", nullptr, 4},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string accountId = "ACC-R" + std::to_string(++round);
        execute(c.failingEntry ? "CREATE TEMP TRIGGER failImport BEFORE INSERT ON transactions "
                                 "WHEN NEW.ofxId LIKE '%#" +
                                     std::string(c.failingEntry) +
                                     "#%' BEGIN SELECT RAISE(ABORT, 'disk is full'); END"
                               : "CREATE TEMP TRIGGER failImport BEFORE INSERT ON ofxBalance "
                                 "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        auto [account, failed] = importInto(accountId);
        execute("DROP TRIGGER failImport");
        EXPECT_FALSE(failed.ok);
        EXPECT_NE(failed.error.find("cannot import the statement"), std::string::npos)
            << failed.error;
        EXPECT_EQ(failed.added, c.committed);
        if (c.failingEntry) {
            EXPECT_NE(failed.error.find(std::string("'") + c.failingEntry + "'"), std::string::npos)
                << failed.error;
        }
        // Only the committed parts' rows are in the books, each with its log row and entry.
        const Rows kept = books(account);
        EXPECT_EQ(std::count_if(kept.begin(), kept.end() - 1,
                                [](const auto& row) { return row[5] == "1"; }),
                  c.committed);
        EXPECT_EQ(kept.back()[0], std::to_string(c.committed));
        EXPECT_EQ(kept.back()[1], std::to_string(c.committed));
        EXPECT_DOUBLE_EQ(account->sum(), balances->getSumForObject(*account, false));
        EXPECT_FALSE(account->ofx().lastUpdateDate);

        // Imported again, as the file is opened again after the failure.
        auto again = parse(importStatement(entries, "500.00", "AVAILBAL", accountId));
        again->setBalance(account);
        files->fillCashForTransfers(*again, account, true);
        again->setShowDuplicateWarning(false);
        again->selectAll();
        auto retry =
            files->importArray(again->transactions(), false, platform::Date(kImportMoment), account,
                               again->accountId(), again->availableBalanceDate(),
                               again->availableBalanceSum(), again->availableBalanceKind());
        runUntilIdle();
        ASSERT_TRUE(retry.ok) << retry.error;
        EXPECT_EQ(retry.added, 5 - c.committed);
        EXPECT_EQ(books(account), books(clean));
        auto opening = logic->openingTransaction(*account);
        ASSERT_TRUE(opening);
        EXPECT_DOUBLE_EQ(opening->sum(), logic->openingTransaction(*clean)->sum());
        EXPECT_DOUBLE_EQ(account->sum(), 500);
        EXPECT_DOUBLE_EQ(balances->getSumForObject(*account, false), 500);
        EXPECT_EQ(account->ofx().lastUpdateDate, clean->ofx().lastUpdateDate);
        EXPECT_EQ(account->ofx().updateFromDate, clean->ofx().updateFromDate);
    }
}

// A disk that fills up during the batch fails it with the disk's cause (the screen then says the
// disk is full), never a bare "could not be imported", and the books stay as they were.
TEST_F(OfxImportTest, AFullDiskFailsTheBatchWithItsCauseAndChangesNothing) {
    ASSERT_TRUE(importText(importStatement(kJanuary, "500.00")).ok);
    const auto snapshot = [&] {
        Rows all;
        for (const char* table : {"transactions", "importedTransactionLog", "ofx", "payee"})
            for (auto& row : rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid"))
                all.push_back(std::move(row));
        return all;
    };
    const Rows before = snapshot();
    std::vector<StatementEntry> many;
    for (int day = 0; day < 400; ++day)
        many.push_back(
            {"202402" + std::string(day % 28 < 9 ? "0" : "") + std::to_string(day % 28 + 1),
             "-1.00", "M" + std::to_string(day),
             "A PAYEE WITH A LONG NAME NUMBER " + std::to_string(day)});
    // SQLite's page limit stands for the disk: no page may be added to the file.
    execute("PRAGMA max_page_count = " + rows("PRAGMA page_count")[0][0]);
    const auto result = importText(importStatement(many, "100.00"), kImportMoment + 20 * kDay);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.diskFull) << result.error;
    EXPECT_NE(result.error.find("full"), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find("savepoint"), std::string::npos) << result.error;
    EXPECT_EQ(snapshot(), before);

    execute("PRAGMA max_page_count = 1073741823");
    const auto retry = importText(importStatement(many, "100.00"), kImportMoment + 20 * kDay);
    EXPECT_TRUE(retry.ok) << retry.error;
    EXPECT_EQ(retry.added, 400);
}

TEST_F(OfxImportTest, ChangeRecordsOfTheImportRowsGoOutAfterTheBatch) {
    ASSERT_TRUE(importText(importStatement(kJanuary, "400.00")).ok);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync WHERE tableName='ofx'"), "2");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync WHERE tableName='importedTransactionLog'"), "2");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync WHERE tableName='ofxBalance'"), "1");
    int sentLog = 0, sentBank = 0, sentOfx = 0;
    for (const auto& change : cloud->sent) {
        sentLog += change->tableName == "importedTransactionLog";
        sentBank += change->tableName == "ofxBalance";
        sentOfx += change->tableName == "ofx";
    }
    EXPECT_EQ(sentLog, 2);
    EXPECT_EQ(sentBank, 1);
    EXPECT_EQ(sentOfx, 2);
}

TEST_F(OfxImportTest, ReceivedChangesApplyThroughTheSyncForms) {
    auto logRow = std::make_shared<ImportTransactionLog>();
    logRow->setTransactionPrimaryKey("T-1");
    logRow->setBalancePrimaryKey(checking->primaryKey());
    logRow->setImportedDate(platform::Date(kImportMoment));
    auto incomingLog = std::make_shared<Sync>();
    incomingLog->tableName = "importedTransactionLog";
    incomingLog->action = SyncAction::Added;
    incomingLog->itemId = logRow->primaryKey();
    incomingLog->object = logRow;
    ASSERT_TRUE(importLog->addObject(logRow, SyncWriteOptions::fromSync(incomingLog)));
    ASSERT_TRUE(importLog->getObjectByTransactionPrimaryKey("T-1"));

    auto bankRow = std::make_shared<OfxBalance>();
    bankRow->setBalancePrimaryKey(checking->primaryKey());
    bankRow->setOfxBalance(12.5);
    ASSERT_TRUE(bankBalances->addObject(bankRow));
    const auto sentBefore = cloud->sent.size();
    bankRow->setOfxBalance(99);
    bankRow->setOfxBalanceDate(platform::Date(kImportMoment));
    auto incomingBank = std::make_shared<Sync>();
    incomingBank->tableName = "ofxBalance";
    incomingBank->action = SyncAction::Edited;
    incomingBank->itemId = bankRow->primaryKey();
    incomingBank->object = bankRow;
    ASSERT_TRUE(bankBalances->editObjectFromSync(incomingBank));
    auto stored = bankBalances->getObjectByBalancePrimaryKey(checking->primaryKey());
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->ofxBalance(), 99);
    EXPECT_EQ(stored->ofxBalanceDate(), platform::Date(kImportMoment));
    // Received changes are journalled but not sent back.
    EXPECT_EQ(cloud->sent.size(), sentBefore);
    EXPECT_EQ(scalar("SELECT action FROM sync WHERE itemId='" + bankRow->primaryKey() + "'"), "2");
    auto deletion = std::make_shared<Sync>();
    deletion->tableName = "ofxBalance";
    deletion->action = SyncAction::Deleted;
    deletion->itemId = stored->primaryKey();
    deletion->object = stored;
    ASSERT_TRUE(bankBalances->deleteObject(stored, SyncWriteOptions::fromSync(deletion)));
    EXPECT_FALSE(bankBalances->getObjectByBalancePrimaryKey(checking->primaryKey()));
}

// Import log -------------------------------------------------------------------------------------

TEST_F(OfxImportTest, DuplicatesLieWithinFourteenDaysAndNeverInTheSameImport) {
    // Two rows of one day and amount: the import's own rows are no duplicates of each other.
    auto statement =
        importStatement({{"20240124", "-150.00", "F1", "A"}, {"20240124", "-150.00", "F2", "B"}});
    ASSERT_TRUE(importText(statement).ok);
    auto services = directConnectServices();
    EXPECT_FALSE(importLog->hasLastImportedTransactionsDuplicatesForCashFlow(*checking));
    EXPECT_FALSE(services->hasLastImportedTransactionsDuplicatesForCashFlow(*checking));

    const auto entryDay = imported("F1")->date();
    ASSERT_TRUE(entryDay);
    struct Case {
        const char* name;
        int daysBefore;
        std::int32_t type;
        bool duplicate;
    };
    for (const Case& c :
         {Case{"15 days before", 15, 0, false}, Case{"adjustment 14 days before", 14, 8, false},
          Case{"14 days before", 14, 0, true}}) {
        SCOPED_TRACE(c.name);
        auto handEntered =
            book(c.type, 150, entryDay->timeIntervalSince1970() - c.daysBefore * kDay,
                 [&](Transaction& t) { t.setCashFlow(checking); });
        EXPECT_EQ(importLog->hasLastImportedTransactionsDuplicatesForCashFlow(*checking),
                  c.duplicate);
        EXPECT_EQ(services->hasLastImportedTransactionsDuplicatesForCashFlow(*checking),
                  c.duplicate);
        if (c.duplicate) {
            auto listed = importLog->duplicateTransactionArray(*checking);
            // Both imported rows; the hand-entered duplicate of both is listed once, after the
            // first.
            ASSERT_EQ(listed.size(), 3u);
            EXPECT_EQ(listed[1]->primaryKey(), handEntered->primaryKey());
        }
        ASSERT_TRUE(logic->deleteWithUnregisteredObject(handEntered, false));
    }
    // The last import is the account's rows of its last statement date; the account screen
    // reads it (and the duplicates) through its registered services.
    EXPECT_EQ(importLog->lastImportedTransactionsArray(*checking).size(), 2u);
    const auto screens = accountScreenServices();
    ASSERT_TRUE(screens.lastImportedTransactions && screens.duplicateTransactions);
    EXPECT_EQ(screens.lastImportedTransactions(checking).size(), 2u);
    EXPECT_TRUE(screens.duplicateTransactions(checking).empty());
    EXPECT_TRUE(screens.lastImportedTransactions(nullptr).empty());
}

TEST_F(OfxImportTest, DeletingATransactionDeletesItsLogRow) {
    ASSERT_TRUE(importText(importStatement(kJanuary)).ok);
    auto t = imported("F1");
    ASSERT_TRUE(importLog->getObjectByTransactionPrimaryKey(t->primaryKey()));
    ASSERT_TRUE(logic->deleteWithUnregisteredObject(t, false));
    EXPECT_FALSE(importLog->getObjectByTransactionPrimaryKey(t->primaryKey()));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM importedTransactionLog"), "1");
    // Imported again when its entry is selected.
    ASSERT_TRUE(importText(importStatement(kJanuary), kImportMoment + kDay, false, true).ok);
    EXPECT_TRUE(imported("F1"));
}

// Bank balance -----------------------------------------------------------------------------------

TEST_F(OfxImportTest, BookingTheDifferenceAdjustsTheAccount) {
    struct Case {
        double books;
        double bank;
        double adjustment;
    };
    for (const Case& c : {Case{950, 1000, 50}, Case{1000, 950, -50}}) {
        SCOPED_TRACE(c.books);
        auto account = addAccount("Account " + std::to_string(c.books), Balance::kCash);
        book(1, c.books, kImportMoment - kDay, [&](Transaction& t) { t.setCashFlow(account); });
        ASSERT_DOUBLE_EQ(account->sum(), c.books);
        auto row = std::make_shared<OfxBalance>();
        row->setBalancePrimaryKey(account->primaryKey());
        row->setOfxBalance(c.bank);
        row->setOfxBalanceDate(platform::Date(kImportMoment));
        ASSERT_TRUE(bankBalances->addObject(row));
        ASSERT_TRUE(bankBalances->createAdjustmentForBalance(account));
        auto adjustment = logic->getObjectByBalanceAdjasmentPK(
            OfxBalanceLogic::adjustmentMark(platform::Date(kImportMoment)), account->primaryKey());
        ASSERT_TRUE(adjustment);
        EXPECT_EQ(OfxBalanceLogic::adjustmentMark(platform::Date(kImportMoment)),
                  "2024-01-31 12:00:00 +0000");
        EXPECT_DOUBLE_EQ(adjustment->sum(), c.adjustment);
        EXPECT_EQ(adjustment->typeIdentifier(), 8);
        EXPECT_DOUBLE_EQ(account->sum(), c.bank);
        EXPECT_DOUBLE_EQ(balances->getSumForObject(*account, false), c.bank);
        EXPECT_FALSE(
            bankBalances->getObjectByBalancePrimaryKey(account->primaryKey())->ofxBalanceDate());
        // A second booking for the same bank-balance date adds to the same adjustment.
        row = bankBalances->getObjectByBalancePrimaryKey(account->primaryKey());
        row->setOfxBalance(c.bank + 10);
        row->setOfxBalanceDate(platform::Date(kImportMoment));
        ASSERT_TRUE(bankBalances->editObject(row));
        ASSERT_TRUE(bankBalances->createAdjustmentForBalance(account));
        EXPECT_DOUBLE_EQ(logic->getObjectFromBase(adjustment->primaryKey())->sum(),
                         c.adjustment + 10);
        EXPECT_DOUBLE_EQ(balances->getSumForObject(*account, false), c.bank + 10);
    }
}

TEST_F(OfxImportTest, IgnoringTheDifferenceClearsTheDateAndTheStatusBit) {
    ASSERT_TRUE(importText(importStatement(kJanuary, "500.00")).ok);
    ASSERT_TRUE(importText(importStatement(kJanuary, "450.00"), kImportMoment + kDay).ok);
    auto services = directConnectServices();
    auto record = services->getObjectByBalancePrimaryKey(checking->primaryKey());
    ASSERT_TRUE(record);
    EXPECT_DOUBLE_EQ(record->ofxBalance, 450);
    EXPECT_TRUE(record->ofxBalanceDate);
    const std::string count = scalar("SELECT COUNT(*) FROM transactions");
    ASSERT_TRUE(bankBalances->ignoreAdjustmentForBalance(checking));
    record = services->getObjectByBalancePrimaryKey(checking->primaryKey());
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->ofxBalanceDate);
    EXPECT_DOUBLE_EQ(record->ofxBalance, 450);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transactions"), count);
    EXPECT_DOUBLE_EQ(checking->sum(), 500);
}

// Card balances: the sum of a card is what is owed.
TEST_F(OfxImportTest, CardBankBalanceByKindOfStatementBalance) {
    struct Case {
        const char* name;
        double limit;
        double statementBalance;
        OfxBalanceKind kind;
        std::optional<double> owed;
    };
    const std::vector<Case> cases = {
        {"limit 900, available 700", 900, 700, OfxBalanceKind::available, 200},
        {"ledger balance -200", 900, -200, OfxBalanceKind::ledger, 200},
        {"ledger balance without limit", 0, -200, OfxBalanceKind::ledger, 200},
        {"limit 0, available only", 0, 700, OfxBalanceKind::available, std::nullopt},
        {"no balance", 900, 0, OfxBalanceKind::none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Balance card("card");
        card.setBalanceType(Balance::kCreditCard);
        card.setLimit(c.limit);
        EXPECT_EQ(OfxFileLogic::bankBalanceForAccount(card, c.statementBalance, c.kind), c.owed);
    }
    Balance cash("cash");
    EXPECT_EQ(OfxFileLogic::bankBalanceForAccount(cash, -20, OfxBalanceKind::ledger), -20.0);

    // A first import into a card with limit 0 and only an available balance sets no opening.
    auto card = addAccount("Card", Balance::kCreditCard);
    card->ofx().accountId = "CARD-1";
    ASSERT_TRUE(balances->editObject(card));
    ASSERT_TRUE(importText(importStatement(kJanuary, "700.00", "AVAILBAL", "CARD-1"), kImportMoment,
                           false, false, card)
                    .ok);
    auto opening = logic->openingTransaction(*card);
    EXPECT_TRUE(!opening || opening->sum() == 0);
    EXPECT_DOUBLE_EQ(card->sum(), 200); // the two charges only
    auto bank = bankBalances->getObjectByBalancePrimaryKey(card->primaryKey());
    ASSERT_TRUE(bank);
    EXPECT_FALSE(bank->ofxBalanceDate());
}

// Entries without a FITID: each has a key of its own, found again in every reading of the file.
// A row's seldom texts read empty until given and once given empty again, each on its own; a copy
// of the row carries its own; an entry without a FITID is keyed by its own key part.
TEST(OfxTransactionRow, SeldomTextsReadEmptyUntilGivenAndAreCopiedWithTheRow) {
    OfxTransaction row;
    EXPECT_EQ(row.notImportableReason(), "");
    EXPECT_EQ(row.keyPartWithoutFITID(), "");
    EXPECT_EQ(row.storedTransactionKey(), "");
    row.setStoredTransactionKey("");
    EXPECT_EQ(row.storedTransactionKey(), "");
    row.setKeyPartWithoutFITID("~abc");
    row.setNotImportableReason("refused");
    row.ofx->setFITID("");
    EXPECT_EQ(row.keyFITID(), "~abc");
    OfxTransaction copy(row);
    row.setNotImportableReason("");
    row.setStoredTransactionKey("T1");
    EXPECT_EQ(row.notImportableReason(), "");
    EXPECT_EQ(row.keyPartWithoutFITID(), "~abc");
    EXPECT_EQ(row.storedTransactionKey(), "T1");
    EXPECT_EQ(copy.notImportableReason(), "refused");
    EXPECT_EQ(copy.keyPartWithoutFITID(), "~abc");
    EXPECT_EQ(copy.storedTransactionKey(), "");
    row.ofx->setFITID("F9");
    EXPECT_EQ(row.keyFITID(), "F9");
}

// A row's duplicate candidates, exact candidate and chosen match read none until given; a copy of
// the row carries its own; forgetting them leaves none, and given none they stay none.
TEST(OfxTransactionRow, DuplicatesReadNoneUntilGivenAndAreCopiedWithTheRow) {
    OfxTransaction row;
    const auto none = [](const OfxTransaction& r) {
        return r.confirmationTransactions().empty() && !r.confirmationObject() &&
               !r.correctDuplicate() && !r.hasConfirmation();
    };
    EXPECT_TRUE(none(row));
    row.setConfirmationObject(nullptr);
    row.setConfirmationTransactions({});
    row.removeConfirmationTransactionIfNeed(nullptr);
    EXPECT_TRUE(none(row));
    const auto a = std::make_shared<OfxTransaction>();
    const auto b = std::make_shared<OfxTransaction>();
    row.setConfirmationTransactions({a, b});
    row.setConfirmationObject(b);
    row.setCorrectDuplicate(a);
    OfxTransaction copy(row);
    row.removeConfirmationTransactionIfNeed(a);
    EXPECT_EQ(row.confirmationTransactions(), OfxTransaction::Candidates{b});
    EXPECT_FALSE(row.correctDuplicate());
    EXPECT_EQ(copy.confirmationTransactions(), (OfxTransaction::Candidates{a, b}));
    EXPECT_EQ(copy.correctDuplicate(), a);
    EXPECT_EQ(copy.confirmationObject(), b);
    EXPECT_TRUE(copy.hasConfirmation());
    row.forgetDuplicates();
    EXPECT_TRUE(none(row));
    EXPECT_EQ(copy.confirmationObject(), b);
}

// The fields of new statement rows read what each row was given, whatever other rows were given
// before or after (rows given the same kind, accounts and currency hold one set of them; more sets
// than a thread keeps among its last ones), and the transaction made from a row holds them. The
// row's flags keep their values through every state of its transaction, and a stored key of any
// length reads back whole.
TEST(OfxTransactionRow, ANewRowsFieldsReadWhatItWasGivenAndReachItsTransaction) {
    std::vector<std::shared_ptr<TransactionType>> kinds;
    for (std::int32_t identifier : {0, 1, 2}) {
        kinds.push_back(std::make_shared<TransactionType>());
        kinds.back()->setIdentifier(identifier);
    }
    std::vector<std::shared_ptr<Balance>> accounts;
    for (int i = 0; i < 6; ++i)
        accounts.push_back(std::make_shared<Balance>());
    const auto euro = std::make_shared<Currency>();
    const auto pound = std::make_shared<Currency>();
    const auto food = std::make_shared<Categories>();
    const auto shop = std::make_shared<Payee>();
    struct Fields {
        std::shared_ptr<TransactionType> kind;
        std::shared_ptr<Balance> first, second;
        std::shared_ptr<Currency> currency;
        std::shared_ptr<Categories> category;
        std::shared_ptr<Payee> payee;
        std::optional<platform::Date> date;
        double sum = 0;
    };
    // Rows 0-2 alike, then more different sets than are kept, with fields left none or given
    // none again, and the kind given first or last.
    std::vector<Fields> cases;
    for (int i = 0; i < 40; ++i) {
        Fields f;
        f.kind = i % 7 == 6 ? nullptr : kinds[static_cast<std::size_t>(i < 3 ? 0 : i % 3)];
        f.first = i % 5 == 4 ? nullptr : accounts[static_cast<std::size_t>(i < 3 ? 0 : i % 6)];
        f.second = i >= 3 && i % 4 == 2 ? accounts[static_cast<std::size_t>((i + 1) % 6)] : nullptr;
        f.currency = i < 3 ? euro : i % 3 == 1 ? pound : i % 9 == 8 ? nullptr : euro;
        f.category = i % 2 ? food : nullptr;
        f.payee = i % 3 ? shop : nullptr;
        if (i % 8 != 5)
            f.date = platform::Date(86400.0 * i);
        f.sum = i % 10 == 7 ? -0.0 : 1.25 * i;
        cases.push_back(f);
    }
    std::vector<std::shared_ptr<OfxTransaction>> rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Fields& f = cases[i];
        auto row = std::make_shared<OfxTransaction>(OfxTransaction::NewStatementRow{},
                                                    std::make_shared<Ofx>(std::string()));
        RowTransaction& t = row->transaction;
        if (i % 2)
            t.setTransactionType(f.kind);
        t.setCashFlow(accounts[5]);
        t.setCashFlow(f.first);
        t.setSecondCashFlow(accounts[4]);
        t.setSecondCashFlow(f.second);
        t.setCurrency(f.currency);
        t.setCategory(f.category);
        t.setPayee(f.payee);
        t.setDate(f.date);
        t.setSum(f.sum);
        if (i % 2 == 0)
            t.setTransactionType(f.kind);
        row->isImported = i % 2;
        row->isSelected = true;
        row->isIncome = i % 3 == 0;
        row->isRepeated = true;
        row->editCash = i % 2 == 0;
        rows.push_back(std::move(row));
    }
    // One row of a shared set changes; the others keep theirs.
    rows[1]->transaction.setCashFlow(accounts[3]);
    cases[1].first = accounts[3];
    const auto flagsOf = [](const OfxTransaction& row) {
        return std::vector<bool>{row.isImported, row.isSelected, row.isIncome, row.isRepeated,
                                 row.editCash};
    };
    const auto expectFlags = [&](std::size_t i, const char* when) {
        EXPECT_EQ(flagsOf(*rows[i]),
                  (std::vector<bool>{i % 2 != 0, true, i % 3 == 0, true, i % 2 == 0}))
            << "row " << i << " " << when;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Fields& f = cases[i];
        const RowTransaction& t = rows[i]->transaction;
        ASSERT_TRUE(t.isDraft());
        EXPECT_EQ(t.transactionType(), f.kind);
        EXPECT_EQ(t.cashFlow(), f.first);
        EXPECT_EQ(t.secondCashFlow(), f.second);
        EXPECT_EQ(t.category(), f.category);
        EXPECT_EQ(t.payee(), f.payee);
        EXPECT_EQ(t.date(), f.date);
        EXPECT_EQ(t.sum(), f.sum);
        EXPECT_EQ(std::signbit(t.sum()), std::signbit(f.sum));
        expectFlags(i, "as a draft");
        const std::shared_ptr<Transaction> made = t.shared();
        ASSERT_TRUE(made);
        EXPECT_FALSE(t.isDraft());
        if (f.kind) {
            EXPECT_EQ(made->transactionType(), f.kind);
        }
        EXPECT_EQ(made->cashFlow(), f.first);
        EXPECT_EQ(made->secondCashFlow(), f.second);
        EXPECT_EQ(static_cast<const BaseModelObject&>(*made).currency(), f.currency);
        EXPECT_EQ(made->category(), f.category);
        EXPECT_EQ(made->payee(), f.payee);
        EXPECT_EQ(made->date(), f.date);
        EXPECT_EQ(made->sum(), f.sum);
        EXPECT_EQ(t.cashFlow(), f.first);
        expectFlags(i, "made");
    }
    const std::vector<std::size_t> keyLengths = {1, 36, 38, 39, 40, 120};
    for (std::size_t i = 0; i < keyLengths.size(); ++i) {
        SCOPED_TRACE(keyLengths[i]);
        OfxTransaction& row = *rows[i];
        std::string key(keyLengths[i], 'k');
        key.front() = 'A';
        key.back() = 'Z';
        const auto made = row.transaction.shared();
        row.setStoredTransactionKey(key);
        EXPECT_TRUE(row.transaction == made);
        EXPECT_EQ(row.storedTransactionKey(), key);
        expectFlags(i, "with a stored key");
        OfxTransaction copy(row);
        row.transaction.reset();
        EXPECT_FALSE(row.transaction);
        EXPECT_EQ(row.storedTransactionKey(), key);
        EXPECT_TRUE(copy.transaction == made);
        EXPECT_EQ(copy.storedTransactionKey(), key);
        expectFlags(i, "let go");
        row.transaction = made;
        row.setStoredTransactionKey({});
        EXPECT_TRUE(row.transaction == made);
        EXPECT_EQ(row.storedTransactionKey(), "");
        row.transaction.startDraft();
        EXPECT_TRUE(row.transaction.isDraft());
        expectFlags(i, "a draft again");
    }
}

TEST_F(OfxImportTest, EntriesWithoutAFitidAreEachImportedOnce) {
    const std::vector<StatementEntry> coffees = {
        {"20240110", "-3.20", "", "COFFEE", "DEBIT", "CORNER CAFE"},
        {"20240110", "-3.20", "", "COFFEE", "DEBIT", "CORNER CAFE"}, // the same again
        {"20240111", "-3.20", "", "COFFEE", "DEBIT", "CORNER CAFE"},
    };
    auto first = importText(importStatement(coffees));
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.added, 3);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT ofxId) FROM transactions WHERE ofxId LIKE 'ACC-1#~%'"),
              "3");

    auto again = importText(importStatement(coffees), kImportMoment + kDay);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.added + again.replaced, 0);

    // The next statement repeats the last entry and brings a new one like it.
    auto next = importText(importStatement({coffees[2], coffees[2]}), kImportMoment + 2 * kDay);
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_EQ(next.added, 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transactions WHERE ofxId LIKE 'ACC-1#~%'"), "4");
}

// A statement row's entry holds no key text until it is stored: the key read before (made from
// the row's parts) is the key the books get, for the account the row was keyed for last. Once
// stored, the entry gives the text back unless another holds the entry; the row still reads the
// stored key, and importing its rows again finds them stored. A row read back from the books
// keeps the key it was stored under, in whatever form an import wrote it.
TEST_F(OfxImportTest, TheKeyReadBeforeStoringIsTheKeyStored) {
    // The cloud sends the entries at once: it holds none after the import.
    cloud->keepsRecords = false;
    const auto savings = addAccount("Savings", Balance::kCash);
    struct Case {
        const char* name;
        StatementEntry entry;
        bool withoutAccountId;
        std::shared_ptr<Balance> keyedFirst;
        std::function<std::string(const OfxTransaction&)> expectedKey;
        bool entryHeldElsewhere = false;
    };
    const std::string checkingKey = checking->primaryKey();
    const std::vector<Case> cases = {
        {"a FITID",
         {"20240110", "-10.00", "F1"},
         false,
         nullptr,
         [&](const OfxTransaction&) { return keyFor("F1"); }},
        {"no FITID",
         {"20240111", "-11.00", ""},
         false,
         nullptr,
         [&](const OfxTransaction& row) {
             EXPECT_EQ(row.keyPartWithoutFITID().substr(0, 1), "~");
             return "ACC-1#" + row.keyPartWithoutFITID() + "#" + checkingKey;
         }},
        {"no account id",
         {"20240112", "-12.00", "F3"},
         true,
         nullptr,
         [&](const OfxTransaction&) { return "(null)#F3#" + checkingKey; }},
        {"re-keyed to another account",
         {"20240113", "-13.00", "F4"},
         false,
         savings,
         [&](const OfxTransaction&) { return keyFor("F4"); }},
        {"an entry held elsewhere too",
         {"20240114", "-14.00", "F5"},
         false,
         nullptr,
         [&](const OfxTransaction&) { return keyFor("F5"); },
         true},
    };
    double moment = kImportMoment;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = parse(importStatement({c.entry}));
        ASSERT_EQ(parser->transactions().size(), 1u);
        const auto row = parser->transactions()[0];
        if (c.withoutAccountId)
            row->ofx->setAccountId(std::nullopt);
        if (c.keyedFirst) {
            parser->setBalance(c.keyedFirst);
            files->fillCashForTransfers(*parser, c.keyedFirst, true);
            EXPECT_EQ(row->ofxKey(), "ACC-1#F4#" + c.keyedFirst->primaryKey());
        }
        // The account the screen's account cell picks.
        parser->setBalance(checking);
        files->fillCashForTransfers(*parser, checking, true);
        parser->setShowDuplicateWarning(false);
        parser->selectAll();
        const std::string before = row->ofxKey();
        EXPECT_EQ(before, c.expectedKey(*row));
        EXPECT_EQ(row->ofx->primaryKey(), "") << "the entry holds no key text until it is stored";

        const std::shared_ptr<Ofx> held = c.entryHeldElsewhere ? row->ofx : nullptr;
        const auto storedOnce = [&] {
            EXPECT_EQ(row->ofxKey(), before);
            // Read from the file: the books' objects stay unmapped for the rewrite below.
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM transactions WHERE ofxId='" + before + "'"),
                      "1");
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM ofx WHERE primaryKey='" + before + "'"), "1");
            if (held) {
                // Still mapped under its key, so it keeps it.
                EXPECT_EQ(row->ofx->primaryKey(), before);
                EXPECT_EQ(store->getLogicForType<Ofx>()->ofx(before), held);
            } else {
                EXPECT_EQ(row->ofx->primaryKey(), "") << "the stored entry gave its key back";
            }
        };

        moment += kDay;
        const auto result = importParsed(*parser, false, moment);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.added, 1);
        storedOnce();

        // The rows again, their transactions read back as the screen shows them after a failed
        // part: found stored, then stored over under the same key.
        ASSERT_TRUE(files->reloadStoredRows(parser->transactions()));
        const auto skipped = importParsed(*parser, false, moment + kDay / 2);
        ASSERT_TRUE(skipped.ok) << skipped.error;
        EXPECT_EQ(skipped.added + skipped.replaced, 0);
        EXPECT_TRUE(row->isImported);
        storedOnce();
        const auto replaced = importParsed(*parser, true, moment + kDay / 2);
        ASSERT_TRUE(replaced.ok) << replaced.error;
        EXPECT_EQ(replaced.added, 0);
        EXPECT_EQ(replaced.replaced, 1);
        storedOnce();
    }

    // An older import wrote its key without the account's; the row read back keeps it, and
    // importing it again over its transaction stores it under the same key.
    const std::string oldKey = "ACC-1#F1";
    execute("UPDATE transactions SET ofxId='" + oldKey + "' WHERE ofxId='" + keyFor("F1") + "'");
    execute("UPDATE ofx SET primaryKey='" + oldKey + "' WHERE primaryKey='" + keyFor("F1") + "'");
    OfxFileLogic::Rows rows;
    for (const auto& row : logic->getOfxTransactionsArray(false))
        if (row->ofxKey() == oldKey)
            rows.push_back(row);
    ASSERT_EQ(rows.size(), 1u);
    rows[0]->isSelected = true;
    rows[0]->isImported = true;
    const auto again = files->importArray(rows, true, platform::Date(moment + kDay), checking,
                                          "ACC-1", std::nullopt, 0, OfxBalanceKind::none);
    runUntilIdle();
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.replaced, 1);
    EXPECT_EQ(rows[0]->ofx->primaryKey(), oldKey) << "the row cannot make it: the entry keeps it";
    EXPECT_EQ(rows[0]->ofxKey(), oldKey);
    EXPECT_TRUE(logic->getTransactionByOfxId(oldKey));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ofx WHERE primaryKey='" + oldKey + "'"), "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ofx WHERE primaryKey='" + keyFor("F1") + "'"), "0");
}

// A bank statement followed by a card statement: the first import brings the account to the
// bank's own balance, not to the card's available credit.
TEST_F(OfxImportTest, FirstImportOfABankThenCardFileTakesTheBanksBalance) {
    checking->ofx().accountId = "555000111";
    ASSERT_TRUE(balances->editObject(checking));
    auto parser = parse(exchangetest::readFileBytes(
        (std::filesystem::path(LEDRIX_TEST_DATA_DIR) / "statements" / "bank_then_card.ofx")
            .string()));
    EXPECT_DOUBLE_EQ(parser->availableBalanceSum(), 640.00);
    parser->selectAll();
    auto result = importParsed(*parser);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.added, 2);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(*checking, false), 640.00);
}

// A statement's rows hold only their transactions' fields while they wait on the import screen:
// the parse, the account choice, the payees, the categories, the duplicate search, the selection
// and the checks before the import make no transaction. A row's transaction is made once, on its
// first use (here a read of its key, as a screen's cell does, and the import), and is the one
// stored.
TEST_F(OfxImportTest, ARowsTransactionIsMadeOnlyWhenTheRowIsFirstUsed) {
    auto food = std::make_shared<Categories>();
    food->setName("Food");
    food->setFlowType(Categories::kFlowExpense);
    ASSERT_TRUE(store->getLogicForType<Categories>()->addObject(food));
    ASSERT_TRUE(
        store->getLogicForType<KeyWord>()->addObject(std::make_shared<KeyWord>("GROCER", food)));
    // A stored transaction within the duplicate window of F2.
    book(0, 50, kImportMoment - 19 * kDay, [&](Transaction& t) { t.setCashFlow(checking); });
    const auto made = [start = RowTransaction::madeFromFields()] {
        return RowTransaction::madeFromFields() - start;
    };
    auto parser = parse(importStatement({{"20240110", "-150.00", "F1", "GROCER MARKET"},
                                         {"20240112", "-50.00", "F2", "FUEL STATION"},
                                         {"20240115", "900.00", "F3", "SALARY", "CREDIT", "WORK"}},
                                        "800.00"));
    EXPECT_EQ(made(), 0u) << "the parse";
    parser->setBalance(nullptr);
    parser->setBalance(checking);
    files->fillCashForTransfers(*parser, checking, true);
    parser->setShowDuplicateWarning(true);
    parser->setShowDuplicateWarning(false);
    parser->selectAll();
    const auto& rows = parser->transactions();
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows)
        EXPECT_TRUE(files->checkOfxTransactionBeforeImport(*row));
    // The rows with a possible duplicate came first while the warning showed.
    const auto row = [&](const std::string& fitid) {
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const auto& each) { return each->ofx->FITID() == fitid; });
    };
    EXPECT_DOUBLE_EQ(parser->balanceAfterImport(), -50 + 700);
    EXPECT_EQ(made(), 0u) << "the account, transfers, duplicates, selection and checks";
    // The passes did their work on the fields.
    EXPECT_EQ(row("F1")->transaction.category(), food);
    EXPECT_TRUE(row("F2")->hasConfirmation());
    ASSERT_TRUE(row("F3")->transaction.payee());
    EXPECT_EQ(row("F3")->transaction.payee()->name(), "WORK");
    EXPECT_TRUE(row("F3")->transaction.isIncome());
    EXPECT_EQ(row("F2")->memo(), "FUEL STATION");
    EXPECT_EQ(made(), 0u);

    const std::string firstKey = row("F1")->transaction->primaryKey();
    EXPECT_EQ(made(), 1u);
    EXPECT_EQ(row("F1")->transaction->primaryKey(), firstKey) << "made once";
    EXPECT_EQ(row("F1")->transaction->description(), "GROCER MARKET");
    EXPECT_EQ(row("F1")->memo(), "GROCER MARKET");
    EXPECT_EQ(made(), 1u);

    auto result = importParsed(*parser);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(made(), 3u) << "each stored row's, once";
    ASSERT_TRUE(imported("F1"));
    EXPECT_EQ(imported("F1")->primaryKey(), firstKey);
    for (const auto& each : rows)
        EXPECT_FALSE(each->transaction) << "let go after its part";
}

// A row whose entry another import stored after the parse takes the stored transaction's key as
// the import meets it; when a later row fails the part, the row gives that key back with its mark:
// its transaction is not the stored one, whenever it was made.
TEST_F(OfxImportTest, ARowOfAFailedPartKeepsNoStoredTransactionsKey) {
    auto entries = kJanuary;
    entries.push_back({"20240113", "-30.00", "F3", "NEW SHOP"});
    auto parser = parse(importStatement(entries, "500.00"), "first.ofx");
    parser->setBalance(checking);
    parser->selectAll();
    ASSERT_TRUE(importText(importStatement(kJanuary, "500.00")).ok);
    const std::string storedKey = imported("F1")->primaryKey();
    execute("CREATE TEMP TRIGGER refuseInserts BEFORE INSERT ON transactions BEGIN "
            "SELECT RAISE(ABORT, 'refused'); END");
    auto result = importParsed(*parser);
    EXPECT_FALSE(result.ok);
    for (const auto& row : parser->transactions()) {
        SCOPED_TRACE(row->ofx->FITID());
        EXPECT_FALSE(row->isImported);
        ASSERT_TRUE(row->transaction);
        EXPECT_NE(row->transaction->primaryKey(), storedKey);
    }
    EXPECT_EQ(imported("F1")->primaryKey(), storedKey);
}

// What an import stores for each kind of statement row: an expense with a payee and a category
// learned from its memo, an income without a payee, a transfer out and one in (their other account
// named by the memo), and an expense with a check number that replaces the hand-entered duplicate
// chosen for it. Each stored transaction holds exactly these fields, whenever the row's
// transaction was made.
TEST_F(OfxImportTest, EachKindOfRowIsStoredWithTheFieldsOfItsEntry) {
    auto savings = addAccount("Savings", Balance::kCash);
    auto food = std::make_shared<Categories>();
    food->setName("Food");
    food->setFlowType(Categories::kFlowExpense);
    ASSERT_TRUE(store->getLogicForType<Categories>()->addObject(food));
    ASSERT_TRUE(
        store->getLogicForType<KeyWord>()->addObject(std::make_shared<KeyWord>("GROCER", food)));
    auto handEntered = book(0, 60, kImportMoment - 17 * kDay, [&](Transaction& t) {
        t.setCashFlow(checking);
        t.setDescription("cheque");
    });
    std::string text =
        importStatement({{"20240110", "-150.00", "F1", "GROCER MARKET", "DEBIT", "CORNER SHOP"},
                         {"20240111", "900.00", "F2", "SALARY", "CREDIT", ""},
                         {"20240112", "-40.00", "T1", "TO SAVINGS", "TRANSFER", "BANK"},
                         {"20240113", "25.00", "T2", "FROM SAVINGS", "TRANSFER", "BANK"},
                         {"20240114", "-60.00", "F3", "CHEQUE 1001", "CHECK", "LANDLORD"}},
                        "775.00");
    text.replace(text.find("<FITID>F3"), 0, "<CHECKNUM>1001");
    auto parser = parse(text);
    parser->setBalance(checking);
    files->fillCashForTransfers(*parser, checking, true);
    parser->setShowDuplicateWarning(false);
    parser->selectAll();
    const auto& rows = parser->transactions();
    ASSERT_EQ(rows.size(), 5u);
    const auto& cheque = rows[4];
    ASSERT_EQ(cheque->confirmationTransactions().size(), 1u);
    parser->selectConfirmationTransaction(cheque->confirmationTransactions().front(), cheque);
    auto result = importParsed(*parser);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.added, 5);
    EXPECT_FALSE(logic->getObjectFromBase(handEntered->primaryKey())) << "the duplicate went";

    struct Stored {
        const char* fitid;
        std::int32_t type;
        double sum;
        double secondSum;
        const char* description;
        const char* payee;
        const char* category;
        std::shared_ptr<Balance> cashFlow;
        std::shared_ptr<Balance> secondCashFlow;
        const char* checkNumber;
    };
    const Stored cases[] = {
        {"F1", 0, 150, 0, "GROCER MARKET", "CORNER SHOP", "Food", checking, nullptr, ""},
        {"F2", 1, 900, 0, "SALARY", "", "", checking, nullptr, ""},
        {"T1", 2, 40, 40, "TO SAVINGS", "BANK", "", checking, savings, ""},
        {"T2", 2, 25, 25, "FROM SAVINGS", "BANK", "", savings, checking, ""},
        {"F3", 0, 60, 0, "CHEQUE 1001", "LANDLORD", "", checking, nullptr, "1001"},
    };
    const auto name = [](const auto& record) { return record ? record->name() : std::string(); };
    for (const Stored& expected : cases) {
        SCOPED_TRACE(expected.fitid);
        auto t = imported(expected.fitid);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->typeIdentifier(), expected.type);
        EXPECT_DOUBLE_EQ(t->sum(), expected.sum);
        EXPECT_DOUBLE_EQ(t->secondSum(), expected.secondSum);
        EXPECT_EQ(t->description(), expected.description);
        EXPECT_EQ(name(t->payee()), expected.payee);
        EXPECT_EQ(name(t->category()), expected.category);
        EXPECT_EQ(name(t->cashFlow()), name(expected.cashFlow));
        EXPECT_EQ(name(t->secondCashFlow()), name(expected.secondCashFlow));
        EXPECT_EQ(t->checkNumber(), expected.checkNumber);
        EXPECT_EQ(t->transactionClassType(), Transaction::kImported);
        EXPECT_TRUE(t->isCleared());
        EXPECT_FALSE(t->isBalanceChange());
        EXPECT_FALSE(t->classType());
        EXPECT_FALSE(t->assets() || t->liabilities());
        EXPECT_DOUBLE_EQ(t->interest() + t->principal() + t->extraPayment(), 0);
        EXPECT_EQ(t->ofxId(), keyFor(expected.fitid));
        ASSERT_TRUE(t->periodicity());
        EXPECT_EQ(t->periodicity()->periodicityType(), Periodicity::kNone);
        auto entry = store->getLogicForType<Ofx>()->ofx(keyFor(expected.fitid));
        ASSERT_TRUE(entry);
        EXPECT_EQ(t->date(), entry->date());
        ASSERT_TRUE(t->currency());
        EXPECT_EQ(t->currency()->primaryKey(), "USD");
        EXPECT_EQ(entry->MEMO(), expected.description);
        EXPECT_EQ(entry->PAYEE(), expected.payee);
        EXPECT_EQ(entry->CHECKNUM(), expected.checkNumber);
    }
    EXPECT_DOUBLE_EQ(balances->getSumForObject(*savings, false), 40 - 25);
}

// Control characters of a bank's texts never reach payees and descriptions.
TEST_F(OfxImportTest, ControlCharactersOfTheTextsStayOutOfTheBooks) {
    const std::string nul(1, '\0');
    auto result = importText(importStatement(
        {{"20240110", "-5.00", "F1", "TICKET \x1B[1m42", "DEBIT", "A" + nul + "B"}}));
    ASSERT_TRUE(result.ok) << result.error;
    auto stored = imported("F1");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->payee());
    EXPECT_EQ(stored->payee()->name(), "AB");
    EXPECT_EQ(stored->description(), "TICKET [1m42");
    EXPECT_EQ(scalar("SELECT LENGTH(name) FROM payee WHERE name LIKE 'A%B'"), "2");
}

} // namespace
} // namespace ledrix::testing
