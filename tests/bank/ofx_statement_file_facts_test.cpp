// Statement file facts of the import file list: kind sniffing and facts over the statement
// corpus, the accounts test for entries already in the books, files that must leave their entry
// unchanged, the registered reader behind OfxTransactionLoader, and the date reading of the facts.
#include "bank/bank_direct_connect_services.h"
#include "bank/ofx_statement_file_facts.h"
#include "exchange/ofx_file.h"
#include "exchange/ofx_file_facts.h"
#include "exchange/ofx_transaction_loader.h"
#include "logic/books_test_support.h"
#include "logic/rules/date_with_string.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/path.h"
#include "store/data_store_hooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix::testing {
namespace {

namespace fs = std::filesystem;

platform::Date localDate(const char* text) {
    return *DateWithString::parseOfxDate(std::string_view(text));
}

std::string corpusBytes(const std::string& name) {
    std::ifstream in(fs::path(LEDRIX_STATEMENT_CORPUS_DIR) / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
}

class OfxStatementFileFactsTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        first = addAccount("Checking", 0);
        second = addAccount("Card", 1);
        accounts = {first, second};
    }
    void TearDown() override {
        OfxFileFactsReader::registerReader(nullptr);
        setDirectConnectServices(nullptr);
        BooksTest::TearDown();
    }
    // Puts the bytes into the documents folder and gives the import-list entry of the file.
    static OfxFile entryFor(const std::string& name, const std::string& bytes) {
        std::ofstream(platform::appendingPathComponent(BaseProvider::documentsPath(), name),
                      std::ios::binary)
            << bytes;
        OfxFile file;
        file.setFileName(name);
        return file;
    }
    static OfxFile corpusEntry(const std::string& name) {
        return entryFor(name, corpusBytes(name));
    }
    // Stores an imported transaction of the account under the entry's OFX key.
    void storeImported(const std::shared_ptr<Balance>& account, const std::string& accountId,
                       const std::string& fitid) {
        book(0, 1, 1358348400.0, [&](Transaction& t) {
            t.setCashFlow(account);
            t.setOfxId(accountId + "#" + fitid + "#" + account->primaryKey());
        });
    }
    // An entry with facts from an earlier reading, to see whether a call changed them.
    static void prefill(OfxFile& file) {
        file.setDateStart(platform::Date(1000.0));
        file.setDateEnd(platform::Date(2000.0));
        file.setAccountId("EARLIER");
        file.setImported(true);
    }
    static void expectPrefilled(const OfxFile& file) {
        EXPECT_EQ(file.dateStart(), platform::Date(1000.0));
        EXPECT_EQ(file.dateEnd(), platform::Date(2000.0));
        EXPECT_EQ(file.accountId(), "EARLIER");
        EXPECT_TRUE(file.imported());
    }

    std::shared_ptr<Balance> first;
    std::shared_ptr<Balance> second;
    std::vector<std::shared_ptr<Balance>> accounts;
    OfxStatementFileFacts facts;
};

TEST_F(OfxStatementFileFactsTest, KindsAreSniffedFromTheCorpus) {
    const struct {
        const char* file;
        std::optional<InEBankStatementKind> kind;
    } cases[] = {
        {"sgml_without_closing_tags.ofx", InEBankStatementKind::bank},
        {"xml_standalone_no.ofx", InEBankStatementKind::bank},
        {"one_line.ofx", InEBankStatementKind::bank},
        {"cr_only.ofx", InEBankStatementKind::bank},
        {"card_statement.ofx", InEBankStatementKind::creditCard},
        {"investment_statement.ofx", InEBankStatementKind::investment},
        {"lower_case_tags.ofx", std::nullopt},
        {"billion_laughs.ofx", std::nullopt},
    };
    for (const auto& c : cases) {
        corpusEntry(c.file);
        EXPECT_EQ(OfxStatementFileFacts::statementKindOfFile(
                      platform::appendingPathComponent(BaseProvider::documentsPath(), c.file)),
                  c.kind)
            << c.file;
    }
}

TEST_F(OfxStatementFileFactsTest, BankFileFoundInTheSecondAccount) {
    storeImported(second, "123456789", "FIT-0002");
    OfxFile file = corpusEntry("sgml_without_closing_tags.ofx");
    EXPECT_TRUE(facts.isImportedTransactionsInFile(file, &accounts));
    EXPECT_TRUE(file.imported());
    EXPECT_EQ(file.balance(), second);
    EXPECT_EQ(file.accountId(), "123456789");
    EXPECT_EQ(file.dateStart(), localDate("20240101"));
    EXPECT_EQ(file.dateEnd(), localDate("20240131"));

    // The same entry in both accounts: the first account of the list wins.
    storeImported(first, "123456789", "FIT-0003");
    EXPECT_TRUE(facts.isImportedTransactionsInFile(file, &accounts));
    EXPECT_EQ(file.balance(), first);

    // The same key of another account does not count.
    OfxFile other = corpusEntry("xml_standalone_no.ofx");
    const std::vector<std::shared_ptr<Balance>> firstOnly = {addAccount("Savings", 0)};
    EXPECT_FALSE(facts.isImportedTransactionsInFile(other, &firstOnly));
    EXPECT_FALSE(other.imported());
    EXPECT_EQ(other.balance(), nullptr);
    EXPECT_EQ(other.accountId(), "123456789");
}

TEST_F(OfxStatementFileFactsTest, CardAndInvestmentFiles) {
    // A card statement has no account id; its card number is part of the entries' keys.
    storeImported(second, "4111XXXXXXXX1111", "FIT-0001");
    OfxFile card = corpusEntry("card_statement.ofx");
    prefill(card);
    EXPECT_TRUE(facts.isImportedTransactionsInFile(card, &accounts));
    EXPECT_EQ(card.accountId(), std::nullopt);
    EXPECT_EQ(card.balance(), second);
    EXPECT_EQ(card.dateStart(), localDate("20240101"));

    storeImported(first, "555", "I1");
    OfxFile investment = corpusEntry("investment_statement.ofx");
    EXPECT_TRUE(facts.isImportedTransactionsInFile(investment, &accounts));
    EXPECT_EQ(investment.accountId(), "555");
    EXPECT_EQ(investment.balance(), first);
    EXPECT_EQ(investment.dateEnd(), localDate("20240131"));
}

TEST_F(OfxStatementFileFactsTest, NoAccountsOrNoHitMeansNotImported) {
    storeImported(first, "123456789", "FIT-0001");
    OfxFile file = corpusEntry("sgml_without_closing_tags.ofx");
    prefill(file);
    const std::vector<std::shared_ptr<Balance>> none;
    EXPECT_FALSE(facts.isImportedTransactionsInFile(file, &none));
    EXPECT_FALSE(file.imported());
    EXPECT_EQ(file.accountId(), "123456789");
    prefill(file);
    EXPECT_FALSE(facts.isImportedTransactionsInFile(file, nullptr));
    EXPECT_FALSE(file.imported());
    EXPECT_EQ(file.balance(), nullptr);
}

TEST_F(OfxStatementFileFactsTest, FilesThatLeaveTheirEntryUnchanged) {
    // Card content behind a bank marker: the bank statement refuses it inside.
    std::string wrongKind = corpusBytes("card_statement.ofx");
    wrongKind.insert(wrongKind.find("<OFX>"), "<!-- <STMTTRNRS> -->\n");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no marker.ofx", corpusBytes("lower_case_tags.ofx")},
        {"wrong kind.ofx", wrongKind},
        {"failed sign-on.ofx", corpusBytes("failed_sign_on.ofx")},
        {"empty.ofx", ""},
    };
    for (const auto& c : cases) {
        OfxFile file = entryFor(c.name, c.bytes);
        prefill(file);
        EXPECT_FALSE(facts.isImportedTransactionsInFile(file, &accounts)) << c.name;
        expectPrefilled(file);
    }
    OfxFile missing;
    missing.setFileName("missing.ofx");
    prefill(missing);
    EXPECT_FALSE(facts.isImportedTransactionsInFile(missing, &accounts));
    expectPrefilled(missing);
}

TEST_F(OfxStatementFileFactsTest, AccentedWindows1252LineBeforeTheMarker) {
    // Mended: such a line used to end the sniffing with no facts.
    std::string bytes = corpusBytes("windows_1252_names.ofx");
    bytes.insert(bytes.find("<OFX>"), "<!-- Kontoauszug f\xFCr M\xFCller -->\n");
    OfxFile file = entryFor("accented.ofx", bytes);
    facts.isImportedTransactionsInFile(file, nullptr);
    EXPECT_EQ(file.accountId(), "123456789");
    EXPECT_EQ(file.dateStart(), localDate("20240101"));
}

TEST_F(OfxStatementFileFactsTest, LoaderReachesTheRegisteredReader) {
    storeImported(first, "123456789", "FIT-0001");
    OfxFile file = corpusEntry("sgml_without_closing_tags.ofx");
    // Nothing registered: the entry stays as it is.
    prefill(file);
    EXPECT_FALSE(OfxTransactionLoader::isImportedTransactionsInFile(file, &accounts));
    OfxTransactionLoader::getShortDopInfoAboutOFXFile(file);
    expectPrefilled(file);

    registerBankServices();
    OfxTransactionLoader::getShortDopInfoAboutOFXFile(file);
    EXPECT_EQ(file.dateStart(), localDate("20240101"));
    EXPECT_EQ(file.dateEnd(), localDate("20240131"));
    EXPECT_EQ(file.accountId(), "123456789");
    EXPECT_FALSE(file.imported());
    EXPECT_EQ(file.balance(), nullptr);
    // The registered reader asks the open profile's books.
    EXPECT_TRUE(OfxTransactionLoader::isImportedTransactionsInFile(file, &accounts));
    EXPECT_EQ(file.balance(), first);
    // The bank download's other services come with it.
    EXPECT_TRUE(std::dynamic_pointer_cast<BankDirectConnectServices>(directConnectServices()));
    EXPECT_TRUE(dataStoreServices().updateBankInfoDatabase);
}

TEST_F(OfxStatementFileFactsTest, DatesAreReadBackInTheStatementsPattern) {
    const std::string text =
        "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM>"
        "<ACCTID>A1</BANKACCTFROM><BANKTRANLIST><DTSTART>20241201<DTEND>20241230"
        "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    auto statement = InEBankBankStatement::bankstatement();
    statement->config("OFXDateFormat=YYYYMMdd");
    EXPECT_EQ(OfxStatementFileFacts::datePatternOf(*statement), "yyyyMMdd");
    // "Y" in the client's pattern is read as "y": 30 December 2024 stays in 2024.
    statement->config("OFXDateFormat=dd.MM.YYYY");
    statement->readOFXData(text);
    ASSERT_EQ(statement->endDate(), "30.12.2024");
    OfxFile file;
    facts.isImportedTransactionsInFileWithBankStatement(file, nullptr, *statement);
    EXPECT_EQ(file.dateStart(), localDate("20241201"));
    EXPECT_EQ(file.dateEnd(), localDate("20241230"));
}

TEST_F(OfxStatementFileFactsTest, DateFromStringFallsBackToTheOfxReading) {
    platform::DateFormatter patterned;
    patterned.setLocale(platform::Locale("en_US_POSIX"));
    patterned.setDateFormat("yyyyMMdd");
    platform::DateFormatter without;
    EXPECT_EQ(OfxTransactionLoader::dateFromString("", patterned), std::nullopt);
    EXPECT_EQ(OfxTransactionLoader::dateFromString("20240115", patterned), localDate("20240115"));
    // The formatter cannot read it; the OFX reading can, the bracketed zone ignored.
    EXPECT_EQ(OfxTransactionLoader::dateFromString("20240115120000.000[-5:EST]", patterned),
              localDate("20240115120000"));
    EXPECT_EQ(OfxTransactionLoader::dateFromString("20240115120000", without),
              localDate("20240115120000"));
    EXPECT_EQ(OfxTransactionLoader::dateFromString("not a date", patterned), std::nullopt);
}

} // namespace
} // namespace ledrix::testing
