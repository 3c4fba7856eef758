// The OFX client kit's reading half: statements of the three kinds over the statement corpus of
// the import (the kit and the import's file reader must agree entry by entry), the transaction
// type table, configuration (code page, date pattern), refusals and error texts, the aggregate
// reader, and the tree's safety against hostile documents.
#include "bank/in_ebank_ofx_aggregate.h"
#include "bank/in_ebank_statement.h"
#include "bank/ofx_statement_file_facts.h"
#include "exchange/import/ofx_statement_reader.h"
#include "exchange/import/ofx_transaction_loader.h"
#include "platform/foundation/date_formatter.h"
#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

// The folder is fixed at compile time: the build must define LEDRIX_STATEMENT_CORPUS_DIR as a
// string, or this file does not compile.
fs::path corpusFolder() {
    return fs::path(LEDRIX_STATEMENT_CORPUS_DIR);
}

std::string corpusFile(const std::string& name) {
    return (corpusFolder() / name).string();
}

// Binary mode keeps line ends and odd bytes exactly as they are on disk, because the readers
// decode them. A file that cannot be opened yields an empty string, not an error.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Code page 4 turns on detection, and it has to be set before the read because bytes become text
// while reading. A refused file throws OfxKitError through to the caller, so no half-read
// statement is returned.
std::shared_ptr<InEBankStatement> readCorpus(InEBankStatementKind kind, const std::string& name) {
    auto statement = makeInEBankStatement(kind);
    statement->config("CodePage=4");
    statement->readOFXDataFile(corpusFile(name));
    return statement;
}

// A bank statement in the SGML form around the given entries.
std::string sgmlBankStatement(const std::string& entries, const std::string& header = {}) {
    // The values around the entries are fixed, and tests below compare against them: currency EUR,
    // type SAVINGS, organisation Example Bank with id 1234, end date 20241230. Leaves are left
    // unclosed on purpose, so each use also exercises the SGML form.
    return header +
           "OFXHEADER:100\nDATA:OFXSGML\nCHARSET:1252\n\n<OFX><SIGNONMSGSRSV1><SONRS>"
           "<STATUS><CODE>0<SEVERITY>INFO</STATUS><FI><ORG>Example Bank<FID>1234</FI>"
           "</SONRS></SIGNONMSGSRSV1><BANKMSGSRSV1><STMTTRNRS><STATUS><CODE>0"
           "</STATUS><STMTRS><CURDEF>EUR<BANKACCTFROM><BANKID>BK<ACCTID>ACC-1"
           "<ACCTTYPE>SAVINGS</BANKACCTFROM><BANKTRANLIST><DTSTART>20241201"
           "<DTEND>20241230" +
           entries + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

class InEBankStatementTest : public test::PlatformTest {};

// Runs both readers over the folder and treats the import's reader as the reference: what it
// accepts, the kit must accept too, with the same account, period, currency and entries. The
// opposite case, a file that just the kit accepts, is not checked.
TEST_F(InEBankStatementTest, KitAndFileReaderAgreeOnTheCorpus) {
    int compared = 0;
    for (const auto& file : fs::directory_iterator(corpusFolder())) {
        const std::string name = file.path().filename().string();
        const std::string bytes = bytesOf(file.path().string());
        OfxStatement read;
        try {
            // Only OfxParseError skips a file; another exception type leaves the loop and fails
            // the test.
            read = readOfxStatement(bytes);
        } catch (const OfxParseError&) {
            continue; // files the import refuses are not compared
        }
        SCOPED_TRACE(name);
        // The kind is read from the file itself, since the kit refuses a statement of another
        // kind. It may be missing, so it is asserted before the dereference below.
        const auto kind = OfxStatementFileFacts::statementKindOfFile(file.path().string());
        ASSERT_TRUE(kind);
        std::shared_ptr<InEBankStatement> statement;
        ASSERT_NO_THROW(statement = readCorpus(*kind, name));
        // The kit returns dates as text in its own configured pattern, so the formatter takes that
        // pattern from the statement to turn them back into dates. The POSIX locale keeps the
        // parsing independent of the machine's regional settings.
        platform::DateFormatter formatter;
        formatter.setLocale(platform::Locale("en_US_POSIX"));
        formatter.setDateFormat(statement->config("DateFormat"));
        const auto date = [&](const std::string& text) {
            return OfxTransactionLoader::dateFromString(text, formatter);
        };
        EXPECT_EQ(statement->accountId(), read.accountId);
        EXPECT_EQ(date(statement->startDate()), read.dateStart);
        EXPECT_EQ(date(statement->endDate()), read.dateEnd);
        EXPECT_EQ(statement->currency(), read.currencyKey);

        // The file reader leaves undated entries out; the kit keeps them with empty dates.
        std::size_t next = 0;
        // Two positions run side by side: index over the kit's entries, next over the file
        // reader's. With entries dated, undated, dated, index goes 0, 1, 2 while next pairs just
        // the dated ones as 0 and 1 and ends at 2.
        for (int index = 0; index < statement->txCount(); ++index) {
            // The posted date comes first and the user date is the fallback. An entry with neither
            // is skipped before next moves, which keeps the two lists in step.
            std::optional<platform::Date> when = date(statement->txDatePosted(index));
            if (!when)
                when = date(statement->txDate(index));
            if (!when)
                continue;
            // This has to be an assertion that stops the test: the next line would otherwise index
            // past the end of the vector.
            ASSERT_LT(next, read.entries.size()) << "entry " << index;
            const OfxStatementEntry& entry = read.entries[next++];
            EXPECT_EQ(statement->txFITID(index), entry.FITID) << "entry " << index;
            // The kit keeps the amount as the text of the file, so it is converted before it is
            // compared with the reader's number.
            EXPECT_EQ(doubleValueOfx(statement->txAmount(index)), entry.amount) << entry.FITID;
            EXPECT_EQ(*when, entry.date) << entry.FITID;
            EXPECT_EQ(statement->txPayeeName(index), entry.NAME) << entry.FITID;
            EXPECT_EQ(statement->txMemo(index), entry.MEMO) << entry.FITID;
            EXPECT_EQ(statement->txCheckNumber(index), entry.CHECKNUM) << entry.FITID;
        }
        // The loop alone would not notice entries that the kit lacks at the end of the list; they
        // would leave next short of the size.
        EXPECT_EQ(next, read.entries.size());
        ++compared;
    }
    // Without a minimum, an empty folder or a reader that refuses everything would pass with
    // nothing compared. Removing corpus files can therefore fail the test.
    EXPECT_GE(compared, 12);
}

TEST_F(InEBankStatementTest, StatementsOfTheThreeKinds) {
    auto bank = readCorpus(InEBankStatementKind::bank, "sgml_without_closing_tags.ofx");
    EXPECT_EQ(bank->accountId(), "123456789");
    EXPECT_EQ(bank->bankId(), "121000248");
    EXPECT_EQ(bank->accountType(), "CHECKING");
    // A field that belongs to another kind of statement reads as an empty string and does not
    // throw; the cash and bank id checks below rely on the same rule.
    EXPECT_EQ(bank->cardNumber(), "");
    EXPECT_EQ(bank->startDate(), "20240101000000");
    EXPECT_EQ(bank->endDate(), "20240131000000");
    ASSERT_EQ(bank->txCount(), 3);
    // Code 1 is DEBIT in the bank table; the card entry further down has 0, CREDIT.
    EXPECT_EQ(bank->txType(0), 1);
    EXPECT_EQ(bank->txAmount(0), "-45.10");
    // The bracketed zone is ignored: the wall-clock time stays.
    EXPECT_EQ(bank->txDatePosted(0), "20240115120000");
    EXPECT_EQ(bank->availableBalance(), "1442.40");
    EXPECT_EQ(bank->availableBalanceDate(), "20240131000000");
    EXPECT_EQ(bank->ledgerBalance(), "1400.00");
    EXPECT_EQ(bank->ledgerBalanceDate(), "20240131000000");
    EXPECT_EQ(bank->availableCash(), "");

    auto card = readCorpus(InEBankStatementKind::creditCard, "card_statement.ofx");
    EXPECT_EQ(card->cardNumber(), "4111XXXXXXXX1111");
    EXPECT_EQ(card->bankId(), "");
    ASSERT_EQ(card->txCount(), 2);
    EXPECT_EQ(card->txFITID(1), "FIT-0002");
    EXPECT_EQ(card->txType(1), 0);

    auto investment = readCorpus(InEBankStatementKind::investment, "investment_statement.ofx");
    EXPECT_EQ(investment->brokerId(), "broker.example");
    EXPECT_EQ(investment->accountId(), "555");
    EXPECT_EQ(investment->startDate(), "20240101000000");
    ASSERT_EQ(investment->txCount(), 1);
    // Investment codes come from a separate table, where 20 is INVBANKTRAN, a bank transaction
    // inside an investment account.
    EXPECT_EQ(investment->txType(0), 20);
    EXPECT_EQ(investment->txFITID(0), "I1");
    EXPECT_EQ(investment->txTotal(0), "10.00");
    EXPECT_EQ(investment->txDate(0), "20240105000000");
    // The one entry has index 0, so 1 is just past the end and -1 is before the start. A bad index
    // throws, unlike a missing field, which gives an empty string.
    EXPECT_THROW(investment->txFITID(1), OfxKitError);
    EXPECT_THROW(investment->txFITID(-1), OfxKitError);
}

TEST_F(InEBankStatementTest, InvestmentTransactionsOfSeveralKinds) {
    const std::string text =
        "<OFX><INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><CURDEF>USD<INVACCTFROM>"
        "<BROKERID>b.example<ACCTID>77</INVACCTFROM><INVTRANLIST><DTSTART>20240101"
        "<DTEND>20240131<BUYSTOCK><INVBUY><INVTRAN><FITID>B1<DTTRADE>20240103<DTSETTLE>20240105"
        "<MEMO>BUY ACME</INVTRAN><SECID><UNIQUEID>123<UNIQUEIDTYPE>CUSIP</SECID><UNITS>10"
        "<UNITPRICE>5<TOTAL>-50.00<SUBACCTSEC>CASH<SUBACCTFUND>CASH</INVBUY><BUYTYPE>BUY"
        "</BUYSTOCK><TRANSFER><INVTRAN><FITID>T1<DTTRADE>20240110</INVTRAN><SECID>"
        "<UNIQUEID>9</SECID><SUBACCTSEC>CASH<UNITS>1<TFERACTION>IN<POSTYPE>LONG</TRANSFER>"
        "<INCOME><INVTRAN><FITID>D1<DTTRADE>20240120</INVTRAN><INCOMETYPE>DIV<TOTAL>3.5"
        "<SUBACCTSEC>CASH<SUBACCTFUND>CASH</INCOME></INVTRANLIST>"
        "<INVBAL><AVAILCASH>123.45<MARGINBALANCE>0<SHORTBALANCE>0</INVBAL></INVSTMTRS></"
        "INVSTMTTRNRS>"
        "</INVSTMTMSGSRSV1></OFX>";
    auto statement = InEBankInvStatement::invstatement();
    statement->readOFXData(text);
    ASSERT_EQ(statement->txCount(), 3);
    // The code comes from the name of the element that wraps the entry, as there is no TRNTYPE
    // here: BUYSTOCK is 4, TRANSFER 19, INCOME 6. The entries keep their order in the document
    // although their elements differ.
    EXPECT_EQ(statement->txType(0), 4);
    EXPECT_EQ(statement->txType(1), 19);
    EXPECT_EQ(statement->txType(2), 6);
    EXPECT_EQ(statement->txFITID(0), "B1");
    // The total lies at different depths: inside INVBUY for the purchase, directly under INCOME
    // for the dividend. Both must be found, while the transfer has none and gives an empty string.
    EXPECT_EQ(statement->txTotal(0), "-50.00");
    EXPECT_EQ(statement->txMemo(0), "BUY ACME");
    // The source holds only the day, 20240103; the default pattern yyyyMMddHHmmss adds midnight as
    // 000000.
    EXPECT_EQ(statement->txDate(0), "20240103000000");
    EXPECT_EQ(statement->txDateSettle(0), "20240105000000");
    EXPECT_EQ(statement->txTotal(1), "");
    EXPECT_EQ(statement->txTotal(2), "3.5");
    EXPECT_EQ(statement->availableCash(), "123.45");
}

TEST_F(InEBankStatementTest, TransactionTypeTable) {
    // The position in the list is the expected code, from CREDIT at 0 to OTHER at 17, so inserting
    // or reordering a name changes what is tested.
    const std::vector<std::string> bankTexts = {
        "CREDIT", "DEBIT",     "INT",         "DIV",       "FEE",   "SRVCHG",
        "DEP",    "ATM",       "POS",         "XFER",      "CHECK", "PAYMENT",
        "CASH",   "DIRECTDEP", "DIRECTDEBIT", "REPEATPMT", "HOLD",  "OTHER"};
    for (std::size_t code = 0; code < bankTexts.size(); ++code)
        EXPECT_EQ(InEBankStatement::bankTransactionType(bankTexts[code]), static_cast<int>(code))
            << bankTexts[code];
    EXPECT_EQ(InEBankStatement::bankTransactionType("XFER"), 9);
    // Matching is exact and case-sensitive: neither the lower-case form nor CREDITS, which merely
    // begins with a known name, is accepted. Unknown text gives 19, not 18, the next number after
    // OTHER.
    for (const char* unknown : {"", "xfer", "TRANSFER", "CREDITS"})
        EXPECT_EQ(InEBankStatement::bankTransactionType(unknown), 19) << unknown;

    const std::vector<std::string> investmentElements = {
        "BUYDEBT",  "BUYMF",      "BUYOPT",     "BUYOTHER", "BUYSTOCK",       "CLOSUREOPT",
        "INCOME",   "INVEXPENSE", "JRNLFUND",   "JRNLSEC",  "MARGININTEREST", "REINVEST",
        "RETOFCAP", "SELLDEBT",   "SELLMF",     "SELLOPT",  "SELLOTHER",      "SELLSTOCK",
        "SPLIT",    "TRANSFER",   "INVBANKTRAN"};
    for (std::size_t code = 0; code < investmentElements.size(); ++code)
        EXPECT_EQ(InEBankStatement::investmentTransactionType(investmentElements[code]),
                  static_cast<int>(code))
            << investmentElements[code];
    // The fallback here is 21, one past INVBANKTRAN at 20. In this table 19 means TRANSFER while
    // in the bank table it means unknown, so a code can be read only together with the kind of
    // statement.
    EXPECT_EQ(InEBankStatement::investmentTransactionType("STMTTRN"), 21);

    // Through a statement: each entry's TRNTYPE text.
    std::string entries;
    // The type text doubles as the FITID, which gives the three entries distinct ids.
    for (const std::string& text : {std::string("POS"), std::string("XFER"), std::string("ODD")})
        entries += "<STMTTRN><TRNTYPE>" + text + "<DTPOSTED>20241205<TRNAMT>1<FITID>" + text +
                   "</STMTTRN>";
    auto statement = InEBankBankStatement::bankstatement();
    statement->readOFXData(sgmlBankStatement(entries));
    ASSERT_EQ(statement->txCount(), 3);
    EXPECT_EQ(statement->txType(0), 8);
    EXPECT_EQ(statement->txType(1), 9);
    EXPECT_EQ(statement->txType(2), 19);
}

TEST_F(InEBankStatementTest, DatePatternIsConfigurable) {
    auto statement = InEBankBankStatement::bankstatement();
    EXPECT_EQ(statement->config("DateFormat"), "yyyyMMddHHmmss");
    // Setting and asking use different names: the pattern is set through OFXDateFormat with an
    // equals sign and read back through DateFormat without one.
    statement->config("OFXDateFormat=YYYYMMdd");
    EXPECT_EQ(statement->config("DateFormat"), "YYYYMMdd");
    statement->readOFXData(sgmlBankStatement(
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20241230083000[+1:CET]<DTUSER>20241229<TRNAMT>-1"
        "<FITID>F1</STMTTRN>"));
    // "Y" is the calendar year here: 30 December 2024 belongs to week-year 2025.
    EXPECT_EQ(statement->endDate(), "20241230");
    EXPECT_EQ(statement->txDatePosted(0), "20241230");
    EXPECT_EQ(statement->txDate(0), "20241229");
    EXPECT_EQ(statement->FIOrganization(), "Example Bank");
    EXPECT_EQ(statement->FIId(), "1234");
    EXPECT_EQ(statement->currency(), "EUR");
    EXPECT_EQ(statement->accountType(), "SAVINGS");

    // The pattern changes after the read, and the next getter already follows it: 20241230083000
    // becomes 2024-12-30 08:30 without reading again. The hour stays 08, so the +1 zone is not
    // applied. The code page, by contrast, needs a new read.
    statement->config("OFXDateFormat=yyyy-MM-dd HH:mm");
    EXPECT_EQ(statement->txDatePosted(0), "2024-12-30 08:30");
    // A date that the entry lacks stays empty under a custom pattern too.
    EXPECT_EQ(statement->txDateSettle(0), "");
}

TEST_F(InEBankStatementTest, CodePagesDecideHowBytesBecomeText) {
    // Detection: each run that is UTF-8 stays, others are Windows-1252.
    auto detected = readCorpus(InEBankStatementKind::bank, "windows_1252_names.ofx");
    EXPECT_EQ(detected->txPayeeName(0), "CAF\u00C9 M\u00DCLLER");
    EXPECT_EQ(detected->txPayeeName(1), "B\u00C4CKEREI \u20AC");

    // As declared: the whole file is Windows-1252, so its UTF-8 runs are read as such.
    auto declared = InEBankBankStatement::bankstatement();
    // Without CodePage=4 the declared character set decides for the whole file. The UTF-8 bytes C3
    // 84 of the umlaut in the second name then become two characters, U+00C3 and U+201E, and the
    // three bytes of the euro sign become three. The first name is the same both ways, as its
    // bytes are Windows-1252.
    declared->readOFXDataFile(corpusFile("windows_1252_names.ofx"));
    EXPECT_EQ(declared->txPayeeName(0), "CAF\u00C9 M\u00DCLLER");
    EXPECT_EQ(declared->txPayeeName(1), "B\u00C3\u201ECKEREI \u00E2\u201A\u00AC");

    // XML declared ISO-8859-1 is decoded once, by either code page.
    for (const bool detect : {false, true}) {
        auto latin1 = InEBankBankStatement::bankstatement();
        if (detect)
            latin1->config("CodePage=4");
        latin1->readOFXDataFile(corpusFile("xml_latin1_entities.ofx"));
        // A second decoding would show here, as it would turn the single accented letter into two
        // characters.
        EXPECT_EQ(latin1->txPayeeName(0), "Transferencia Pe\u00F1a") << detect;
        EXPECT_EQ(latin1->txPayeeName(1), "Comisi\u00F3n Jos\u00E9 M\u00FC\u00F1oz") << detect;
        EXPECT_EQ(latin1->txFITID(0), "N&1206") << detect;
    }

    // Control characters never reach a text.
    auto controls = InEBankBankStatement::bankstatement();
    // The zero byte is added as a char because inside a literal it would end the C string early.
    // Only the control characters vanish: of the escape sequence, ESC goes and the printable [1m
    // stays.
    controls->readOFXData(sgmlBankStatement(
        std::string("<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20241205<TRNAMT>-1<FITID>F1<NAME>A") + '\0' +
        "B<MEMO>\x1B[1mX</STMTTRN>"));
    EXPECT_EQ(controls->txPayeeName(0), "AB");
    EXPECT_EQ(controls->txMemo(0), "[1mX");

    // A file declared as UTF-8 that is not is refused unless detection is on.
    const std::string header = "OFXHEADER:100\nDATA:OFXSGML\nENCODING:UTF-8\nCHARSET:NONE\n\n";
    // Byte DC opens a two-byte UTF-8 sequence, but the L after it is no continuation byte, so the
    // name is not valid UTF-8. The builder's own header declares 1252, where DC is a letter, so
    // everything before the OFX tag is replaced by the UTF-8 header.
    std::string text = sgmlBankStatement(
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20241205<TRNAMT>-1<FITID>F1<NAME>M\xDCLLER</STMTTRN>");
    text = header + text.substr(text.find("<OFX>"));
    auto strict = InEBankBankStatement::bankstatement();
    EXPECT_THROW(strict->readOFXData(text), OfxKitError);
    // The error code is for statuses that the server sent; a decoding failure leaves it at 0 and
    // is described in the text alone.
    EXPECT_EQ(strict->lastErrorCode(), 0);
    EXPECT_NE(strict->lastError().find("UTF-8"), std::string::npos);
    EXPECT_EQ(strict->txCount(), 0);
    // The same object can read again after a refusal, and the new code page takes effect with that
    // read.
    strict->config("CodePage=4");
    ASSERT_NO_THROW(strict->readOFXData(text));
    EXPECT_EQ(strict->txPayeeName(0), "M\u00DCLLER");
}

TEST_F(InEBankStatementTest, RefusalsAndErrorTexts) {
    auto bank = InEBankBankStatement::bankstatement();
    // The refusal names both the reason and the file, and the checks after it make sure that
    // nothing of the card statement shows through the getters.
    EXPECT_THROW(bank->readOFXDataFile(corpusFile("card_statement.ofx")), OfxKitError);
    EXPECT_NE(bank->lastError().find("not a bank statement"), std::string::npos);
    EXPECT_NE(bank->lastError().find("card_statement.ofx"), std::string::npos);
    EXPECT_EQ(bank->txCount(), 0);
    EXPECT_EQ(bank->accountId(), "");

    auto card = InEBankCCStatement::ccstatement();
    EXPECT_THROW(card->readOFXDataFile(corpusFile("sgml_without_closing_tags.ofx")), OfxKitError);

    auto signOn = InEBankBankStatement::bankstatement();
    EXPECT_THROW(signOn->readOFXDataFile(corpusFile("failed_sign_on.ofx")), OfxKitError);
    // The number is the status code from the file's sign-on reply, and the error text repeats it
    // in brackets.
    EXPECT_EQ(signOn->lastErrorCode(), 15500);
    EXPECT_NE(signOn->lastError().find("OFX server error (15500):"), std::string::npos);

    auto missing = InEBankBankStatement::bankstatement();
    EXPECT_THROW(missing->readOFXDataFile(corpusFile("no_such_file.ofx")), OfxKitError);
    EXPECT_NE(missing->lastError().find("no_such_file.ofx"), std::string::npos);
    EXPECT_THROW(missing->readOFXData("no tags at all"), OfxKitError);
    // Having tags is not enough: a web page, such as an error page saved in place of a statement,
    // is refused like plain text.
    EXPECT_THROW(missing->readOFXData("<HTML><BODY>Not found</BODY></HTML>"), OfxKitError);
}

TEST_F(InEBankStatementTest, StatementWithoutTransactionListHasNoEntries) {
    // Found by the fuzz target: a misspelt end tag left the statement without its list.
    auto statement = InEBankBankStatement::bankstatement();
    // The misspelt end tag matches no open element and is ignored, so BANKACCTFROM stays open and
    // swallows the list. The statement then has no list of its own: no entries and no start date,
    // even though DTSTART is in the text. The account id is still found.
    statement->readOFXData("<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>A1"
                           "</BAN0KACCTFROM><BANKTRANLIST><DTSTART>20240101</BANKMSGSRSV1></OFX>");
    EXPECT_EQ(statement->txCount(), 0);
    EXPECT_EQ(statement->startDate(), "");
    EXPECT_EQ(statement->accountId(), "A1");
    auto empty = InEBankBankStatement::bankstatement();
    // The message-set wrapper is left out here and the read still succeeds; a statement without
    // content gives zero and empty strings.
    empty->readOFXData("<OFX><STMTTRNRS><STMTRS></STMTRS></STMTTRNRS></OFX>");
    EXPECT_EQ(empty->txCount(), 0);
    EXPECT_EQ(empty->endDate(), "");
    EXPECT_EQ(empty->availableBalance(), "");
}

TEST_F(InEBankStatementTest, AggregateReaderFollowsPaths) {
    auto statement = InEBankBankStatement::bankstatement();
    statement->readOFXData(
        sgmlBankStatement("<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20241205<TRNAMT>-1<FITID>F1<SIC>5411"
                          "<NAME>A &amp; B<MEMO></STMTTRN>"));
    InEBankOFXAggregate reader;
    // Reading needs an aggregate first and a path second; the two throws show that either one
    // missing is an error.
    EXPECT_THROW(reader.XText(), OfxKitError);
    reader.setAggregate(statement->txAggregate(0));
    EXPECT_THROW(reader.XText(), OfxKitError);
    reader.setXPath("/STMTTRN/SIC");
    EXPECT_EQ(reader.XText(), "5411");
    reader.setXPath("/STMTTRN/NAME");
    // The entity must be resolved exactly once on its way through txAggregate and this reader.
    EXPECT_EQ(reader.XText(), "A & B");
    reader.setXPath("/STMTTRN/MEMO");
    // An empty element and one that does not exist, such as CHECKNUM below, both give an empty
    // string, so a caller cannot tell them apart.
    EXPECT_EQ(reader.XText(), "");
    reader.setXPath("/STMTTRN/CHECKNUM");
    EXPECT_EQ(reader.XText(), "");
    // The first step of a path must name the root element of the aggregate; a matching leaf under
    // another root name is not found.
    reader.setXPath("/OTHER/SIC");
    EXPECT_EQ(reader.XText(), "");
    EXPECT_THROW(reader.setXPath("/"), OfxKitError);

    EXPECT_THROW(reader.setAggregate("plain text"), OfxKitError);
    EXPECT_THROW(reader.setAggregate("<STMTTRN><NAME>M\xDCLLER</STMTTRN>"), OfxKitError);
    // The code page applies when the aggregate is set, so the text has to be passed in again after
    // the change.
    reader.config("CodePage=4");
    reader.setAggregate("<STMTTRN><NAME>M\xDCLLER</STMTTRN>");
    // The leading slash of a path is optional.
    reader.setXPath("STMTTRN/NAME");
    EXPECT_EQ(reader.XText(), "M\u00DCLLER");
}

TEST_F(InEBankStatementTest, SgmlLeavesCloseAtTheNextTag) {
    const std::string text =
        "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>A1</BANKACCTFROM>"
        "<BANKTRANLIST><DTSTART>20240101<DTEND>20240131"
        // An empty, unclosed MEMO stays a leaf; a stray closing tag is ignored.
        "<STMTTRN><MEMO><NAME>AFTER EMPTY MEMO</UNOPENED><FITID>E1<TRNAMT>1,5</STMTTRN>"
        // An unknown element with text is closed at the next tag too.
        "<STMTTRN><XPRIVATE>x<FITID>E2<NAME>  SPACED \t OUT  </STMTTRN>"
        "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    auto statement = InEBankBankStatement::bankstatement();
    statement->readOFXData(text);
    ASSERT_EQ(statement->txCount(), 2);
    // If MEMO stayed open, NAME would become its child and the payee below would be lost.
    EXPECT_EQ(statement->txMemo(0), "");
    EXPECT_EQ(statement->txPayeeName(0), "AFTER EMPTY MEMO");
    EXPECT_EQ(statement->txFITID(0), "E1");
    // A comma is taken as the decimal sign, so 1,5 reads as 1.5.
    EXPECT_EQ(doubleValueOfx(statement->txAmount(0)), 1.5);
    EXPECT_EQ(statement->txFITID(1), "E2");
    // Spaces at both ends are removed, and the run of space, tab and space inside becomes one
    // space.
    EXPECT_EQ(statement->txPayeeName(1), "SPACED OUT");
}

TEST_F(InEBankStatementTest, HostileDocumentsAreRefusedOrReadHarmlessly) {
    // Entities are never expanded: the billion laughs neither explode nor make a statement.
    auto laughs = InEBankBankStatement::bankstatement();
    EXPECT_THROW(laughs->readOFXDataFile(corpusFile("billion_laughs.ofx")), OfxKitError);

    // An external entity is not fetched or substituted.
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE OFX [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
        "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>A1</ACCTID>"
        "</BANKACCTFROM><BANKTRANLIST><STMTTRN><FITID>X</FITID><NAME>&secret;</NAME></STMTTRN>"
        "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    auto statement = InEBankBankStatement::bankstatement();
    statement->readOFXData(external);
    ASSERT_EQ(statement->txCount(), 1);
    // What the reference turns into is left open. The check is that no text of the named file
    // appears, as a Unix password file normally contains the word root.
    EXPECT_EQ(statement->txPayeeName(0).find("root"), std::string::npos);

    // Nesting beyond the bound is refused, in either form.
    std::string deep = "<OFX>";
    // These levels are never closed, which the SGML form allows, so 5001 elements are open at
    // once. A reader that recursed without a bound could run out of stack here.
    for (int level = 0; level < 5000; ++level)
        deep += "<A>";
    EXPECT_THROW(statement->readOFXData(deep), OfxKitError);
    std::string deepXml = "<?xml version=\"1.0\"?><OFX>";
    for (int level = 0; level < 250; ++level)
        deepXml += "<A>";
    // The XML form closes its 250 levels, so that the document is well-formed and missing end tags
    // cannot be the cause of the refusal.
    for (int level = 0; level < 250; ++level)
        deepXml += "</A>";
    EXPECT_THROW(statement->readOFXData(deepXml + "</OFX>"), OfxKitError);
}

} // namespace
} // namespace ledrix
