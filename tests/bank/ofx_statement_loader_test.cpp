// Reading a whole statement file without a server: the account it chooses and the error a file
// the kit cannot read reports. The loader's small helpers: the per-account download limit, the
// guarded append and the memo key words of a downloaded entry.
#include "bank/ofx_statement_loader.h"
#include "exchange/import/ofx_file_parser.h"
#include "logic/books_test_support.h"
#include "logic/import/key_word.h"
#include "logic/import/ofx_transaction.h"
#include "logic/reference/category_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/settings_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace ledrix::testing {
namespace {

// LEDRIX_STATEMENT_CORPUS_DIR is a build-time definition, so the sample files are found whatever
// directory the test is started from.
std::string corpusPath(const std::string& name) {
    return (std::filesystem::path(LEDRIX_STATEMENT_CORPUS_DIR) / name).string();
}

class OfxStatementLoaderTest : public BooksTest {};

TEST_F(OfxStatementLoaderTest, TheStatementsAccountIsChosenByItsOfxAccountId) {
    auto proposed = addAccount("Cash", 0);
    auto owner = addAccount("Checking", 0);
    // The loader is handed only a path, so it has to find this account in the books by the ACCTID
    // in the file. The id must therefore be stored with editObject before the load; setting it on
    // the object is only half the step.
    owner->ofx().accountId = "123456789";
    ASSERT_TRUE(balances->editObject(owner));

    OfxStatementLoader loader;
    DirectConnectError error;
    // Success shows in three places: the account returned, an error whose domain stays empty, and
    // a statement left in the loader.
    EXPECT_EQ(loader.loadTransactionsFromFile(corpusPath("sgml_without_closing_tags.ofx"), &error),
              owner);
    EXPECT_TRUE(error.domain.empty());
    ASSERT_TRUE(loader.statement());
    EXPECT_EQ(loader.statement()->txCount(), 3);

    // A card statement keeps the proposed account; a file of no known kind is not read.
    const auto chosen = loader.loadTransactionsFromFile(corpusPath("card_statement.ofx"), &error);
    EXPECT_TRUE(chosen);
    EXPECT_NE(chosen, owner);
    EXPECT_EQ(loader.statement()->kind(), InEBankStatementKind::creditCard);
    // An account comes back even for a file that was not read, and the error stays empty too. Only
    // the missing statement() and loaded() being false tell this case from a good read, so a
    // caller must not take the returned account as proof.
    EXPECT_EQ(loader.loadTransactionsFromFile(corpusPath("lower_case_tags.ofx"), &error), chosen);
    EXPECT_FALSE(loader.statement());
    EXPECT_TRUE(error.domain.empty());
    EXPECT_FALSE(loader.loaded());
}

TEST_F(OfxStatementLoaderTest, AnUnreadableFileReportsTheKitsError) {
    addAccount("Cash", 0);
    OfxStatementLoader loader;
    DirectConnectError error;
    const std::string path = corpusPath("failed_sign_on.ofx");
    // The account is returned here as well, so the failure shows only in the error: the domain
    // names the source, and the code is the one in the file's sign-on status, repeated in the
    // description.
    EXPECT_TRUE(loader.loadTransactionsFromFile(path, &error));
    EXPECT_EQ(error.domain, "OFX_From_File");
    EXPECT_EQ(error.code, 15500);
    EXPECT_NE(error.localizedDescription.find("OFX server error (15500):"), std::string::npos);
    EXPECT_EQ(error.userInfo["filePath"], path);

    // A marker without an OFX document: code 0, the kit's reason.
    const std::string broken = folder.path("broken.ofx");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(broken) << "<STMTTRNRS>\nnothing else\n";
    // A fresh error object, so that the values of the first file cannot make these checks pass.
    DirectConnectError unreadable;
    loader.loadTransactionsFromFile(broken, &unreadable);
    EXPECT_EQ(unreadable.domain, "OFX_From_File");
    EXPECT_EQ(unreadable.code, 0);
    EXPECT_NE(unreadable.localizedDescription.find("no OFX element"), std::string::npos);
}

TEST_F(OfxStatementLoaderTest, TheDownloadLimitRefusesOnlyTheSameInstantAndKeepsTheTime) {
    // The limit check is static and takes only the account, so it reaches its settings through the
    // default handler registered here.
    auto settings = std::make_shared<BaseSettingsHandler>(folder.path("SettingsData.plist"), store);
    BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
    auto checking = addAccount("Checking", 0);
    auto savings = addAccount("Savings", 0);

    // An allowed call also records the present time for the account. The comparison with now() can
    // be exact because the test clock stands still until advance() moves it, and for the same
    // reason the repeated call falls on the same instant and is refused.
    EXPECT_TRUE(OfxStatementLoader::checkDailyCashFlowLimitForDirectConnect(*checking));
    EXPECT_EQ(settings->lastDirectConnectDateForCashFlowPK(checking->primaryKey()),
              platform::Date::now());
    EXPECT_FALSE(OfxStatementLoader::checkDailyCashFlowLimitForDirectConnect(*checking));
    // Each account keeps its own time; a second later the account may download again.
    EXPECT_TRUE(OfxStatementLoader::checkDailyCashFlowLimitForDirectConnect(*savings));
    advance(1);
    EXPECT_TRUE(OfxStatementLoader::checkDailyCashFlowLimitForDirectConnect(*checking));
    EXPECT_EQ(settings->lastDirectConnectDateForCashFlowPK(checking->primaryKey()),
              platform::Date::now());
    // The default handler is static state that would outlive this test, so it is cleared before
    // the next one runs.
    BaseSettingsHandler::setDefaultBaseSettingHandler({});

    std::vector<std::shared_ptr<Balance>> list;
    OfxStatementLoader::addMutableArray(list, checking);
    // A null pointer is dropped instead of appended, so the list keeps one element.
    OfxStatementLoader::addMutableArray(list, std::shared_ptr<Balance>());
    EXPECT_EQ(list, std::vector<std::shared_ptr<Balance>>{checking});
}

TEST_F(OfxStatementLoaderTest, MemoWordsFindTheirKeyWordsCategoriesOnTheRowsSide) {
    struct Words {
        const char* text;
        std::vector<std::string> words;
    };
    const Words cutting[] = {
        {"", {}},
        {"  CARD\r\n4711  GROCER\t 15.01.24 #12-3,4_5 A1 ", {"CARD", "GROCER", "A1"}},
        {"\u00A0CAF\u00C9\u00A0 \u2003", {"CAF\u00C9"}},
    };
    for (const Words& c : cutting)
        EXPECT_EQ(OfxStatementLoader::wordsArrayFromText(c.text), c.words) << c.text;
    EXPECT_TRUE(OfxStatementLoader::shouldSkipWord("12.50"));
    // One character outside the number punctuation is enough to keep a word, and an empty word
    // does not count as one to skip.
    EXPECT_FALSE(OfxStatementLoader::shouldSkipWord("12&50"));
    EXPECT_FALSE(OfxStatementLoader::shouldSkipWord(""));

    const auto category = [&](const std::string& name, std::int32_t flow) {
        auto made = std::make_shared<Categories>();
        made->setName(name);
        made->setFlowType(flow);
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // lambda that returns the category.
        EXPECT_TRUE(store->getLogicForType<Categories>()->addObject(made));
        return made;
    };
    auto food = category("Food", Categories::kFlowExpense);
    auto fuel = category("Fuel", Categories::kFlowExpense);
    auto salary = category("Salary", Categories::kFlowIncome);
    auto keyWords = store->getLogicForType<KeyWord>();
    ASSERT_TRUE(keyWords->addObject(std::make_shared<KeyWord>("GROCER", food)));
    ASSERT_TRUE(keyWords->addObject(std::make_shared<KeyWord>("MARKET", food)));
    ASSERT_TRUE(keyWords->addObject(std::make_shared<KeyWord>("PETROL", fuel)));
    ASSERT_TRUE(keyWords->addObject(std::make_shared<KeyWord>("PAYROLL", salary)));

    OfxTransaction row;
    row.ofx->setMEMO("GROCER 0042 PETROL MARKET PAYROLL");
    // Joins the names in list order with repeats kept, so one string comparison checks order,
    // repeats and content.
    const auto names = [](const std::vector<std::shared_ptr<Categories>>& list) {
        std::string joined;
        for (const auto& each : list)
            joined += (joined.empty() ? "" : " ") + each->name();
        return joined;
    };
    OfxStatementLoader loader;
    // The row is not an income, so only expense categories are found: GROCER gives Food, 0042 is
    // skipped, PETROL gives Fuel, MARKET gives Food again, and PAYROLL is left out because Salary
    // is an income category. The order is that of the memo, and repeats stay.
    EXPECT_EQ(names(loader.keywordsCategoryArrayByCategoryArray({}, row)), "Food Fuel Food");
    // A list that is not empty restricts the result to its categories, while the empty list above
    // meant no restriction. The side of the row still applies: Food is an expense category, so on
    // the income row below it leaves nothing.
    EXPECT_EQ(names(loader.keywordsCategoryArrayByCategoryArray({fuel}, row)), "Fuel");
    row.isIncome = true;
    EXPECT_EQ(names(loader.keywordsCategoryArrayByCategoryArray({}, row)), "Salary");
    EXPECT_EQ(names(loader.keywordsCategoryArrayByCategoryArray({food}, row)), "");
}

// A download and a file import give the same entry the same key: FITIDs with entities, XML
// declared ISO-8859-1, entries without a FITID; and the file facts find the entries by it.
TEST_F(OfxStatementLoaderTest, DownloadAndFileImportKeyEveryEntryAlike) {
    auto account = addAccount("Checking", 0);
    // The last two entries have no FITID and agree in date, amount, name and memo, so their keys
    // must come out different by some other means. The first has an entity in its FITID, which
    // both ways of reading must treat alike.
    const std::string sgml =
        "OFXHEADER:100\nDATA:OFXSGML\nCHARSET:1252\n\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS>"
        "<CODE>0</STATUS></SONRS></SIGNONMSGSRSV1><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD"
        "<BANKACCTFROM><BANKID>1<ACCTID>ACC-7</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101"
        "<DTEND>20240131"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-1.50<FITID>N&amp;1206<NAME>A</STMTTRN>"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240106093000<TRNAMT>-2<NAME>B<MEMO>M</STMTTRN>"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240106093000<TRNAMT>-2<NAME>B<MEMO>M</STMTTRN>"
        "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
    std::ifstream latin1(corpusPath("xml_latin1_entities.ofx"), std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(latin1)), {});
    // The name is a const char* here, which is why the row count below compares it with a
    // std::string: that compares the text and not the pointers.
    for (const auto& [name, bytes] : {std::pair{"sgml.ofx", sgml}, std::pair{"latin1.ofx", xml}}) {
        SCOPED_TRACE(name);
        auto statement = InEBankBankStatement::bankstatement();
        statement->config("CodePage=4");
        statement->readOFXData(bytes);
        OfxStatementLoader loader;
        loader.loadBankingTransactionsFromStatement(statement.get(), account);

        const std::string path = folder.path(name);
        // Written in binary so that the parser sees the very bytes given to the statement above.
        std::ofstream(path, std::ios::binary) << bytes;
        OfxFileParser parser(path);
        parser.setFileName(name);
        ASSERT_TRUE(parser.parse()) << parser.parseError();
        // The ids the books find entries by end in the account's primary key, so the parser has to
        // be given the same account as the loader before keys are compared.
        parser.setBalance(account);

        // Multisets ignore the order of the rows but count repeats, so an entry lost or doubled on
        // one side shows up.
        std::multiset<std::string> downloaded, filed;
        std::multiset<std::string> downloadedNames, filedNames;
        for (const auto& row : loader.transactions()) {
            downloaded.insert(row->ofxKey());
            downloadedNames.insert(row->ofx->PAYEE());
        }
        for (const auto& row : parser.transactions()) {
            filed.insert(row->ofxKey());
            filedNames.insert(row->ofx->PAYEE());
        }
        // The SGML text has three entries and the Latin-1 file two, hence 3 - 1 for the latter.
        EXPECT_EQ(downloaded.size(), 3u - (name == std::string("latin1.ofx") ? 1 : 0));
        EXPECT_EQ(downloaded, filed);
        EXPECT_EQ(downloadedNames, filedNames);
        // A set drops equal keys, so equal sizes mean that no two entries share one. Without this
        // check the two entries that look alike could have the same key on both sides and still
        // pass.
        EXPECT_EQ(std::set<std::string>(filed.begin(), filed.end()).size(), filed.size());
    }
}

} // namespace
} // namespace ledrix::testing
