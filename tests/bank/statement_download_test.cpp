// Whole statement downloads against a bank server of the test's own on 127.0.0.1, started as the
// accounts tab starts them (BalanceLogic::downloadOfxTransactionsForItem): statements of each
// kind, the stored transaction-type codes, the bank balance, the account's status bits, repeated
// downloads and file imports of the same statement, every way a download fails, the demo bank,
// and that no byte of the bank password is left in the documents folder.
#include "bank/bank_direct_connect_services.h"
#include "bank/in_ebank_request.h"
#include "bank/in_ebank_statement.h"
#include "bank/ofx_bank_info.h"
#include "bank/ofx_statement_loader.h"

#include "exchange/import/import_services.h"
#include "exchange/import/ofx_balance.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"
#include "logic/accounts/balance_logic.h"
#include "logic/accounts/direct_connect_hand_off.h"
#include "logic/import/ofx_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "platform/foundation/date_formatter.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/database_provider.h"
#include "store/ofx.h"
#include "store/payee.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/path.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/user_defaults.h"

#include "ofx_test_server.h"
#include "support/temporary_folder.h"
#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using test::HttpTestServer;

// This has to be a text that occurs nowhere else, because TearDown searches the stored files for
// it after each test of the fixture; a common word could be found there for other reasons.
constexpr const char* kDownloadPassword = "Pa55-Wq7rdZ";

const char* kDownloadSgmlHeader = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n"
                                  "SECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
                                  "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";

std::string downloadSignOn() {
    return "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>"
           "<DTSERVER>20130116100000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\r\n";
}

// A bank statement of every kind of entry the download tells apart, with the balances given.
std::string bankStatementAnswer(const std::string& balances, const std::string& extraEntries = "") {
    // `balances` goes behind the transaction list and `extraEntries` inside it, so an extra entry
    // must be a whole STMTTRN. The seven fixed entries add up to 1500 - 42.10 - 900 + 250 - 250 -
    // 5 - 1 = 551.90. B6 writes its amount with a decimal comma, and B7 has a TRNTYPE outside the
    // known ones.
    return std::string(kDownloadSgmlHeader) + "<OFX>\r\n" + downloadSignOn() +
           "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n"
           "<STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>121000358<ACCTID>0016144-00"
           "<ACCTTYPE>CHECKING</BANKACCTFROM>\r\n<BANKTRANLIST><DTSTART>20130101<DTEND>20130116\r\n"
           "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20130102120000[-5:EST]<TRNAMT>1500.00<FITID>B1"
           "<NAME>Payroll<MEMO>January salary</STMTTRN>\r\n"
           "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20130103<TRNAMT>-42.10<FITID>B2<SIC>5411"
           "<NAME>Corner Grocer</STMTTRN>\r\n"
           "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20130104<TRNAMT>-900.00<FITID>B3<CHECKNUM>1042"
           "<NAME>Rent</STMTTRN>\r\n"
           "<STMTTRN><TRNTYPE>XFER<DTPOSTED>20130105<TRNAMT>250.00<FITID>B4<NAME>Transfer"
           "<MEMO>From Savings</STMTTRN>\r\n"
           "<STMTTRN><TRNTYPE>XFER<DTPOSTED>20130106<TRNAMT>-250.00<FITID>B5<NAME>Transfer"
           "<MEMO>Online banking</STMTTRN>\r\n"
           "<STMTTRN><TRNTYPE>FEE<DTPOSTED>20130107<TRNAMT>-5,00<FITID>B6<NAME>Monthly fee"
           "</STMTTRN>\r\n"
           "<STMTTRN><TRNTYPE>WIRE<DTPOSTED>20130108<TRNAMT>-1.00<FITID>B7<NAME>Odd entry"
           "</STMTTRN>\r\n" +
           extraEntries + "</BANKTRANLIST>\r\n" + balances +
           "</STMTRS></STMTTRNRS></BANKMSGSRSV1>\r\n</OFX>\r\n";
}

// The two amounts differ so that a test can tell which of them the loader took.
const char* kBankBalances = "<LEDGERBAL><BALAMT>2000.00<DTASOF>20130116</LEDGERBAL>"
                            "<AVAILBAL><BALAMT>1995.00<DTASOF>20130116</AVAILBAL>\r\n";

std::string cardStatementAnswer() {
    // The XML form, where each value is closed. The entries add up to the ledger balance: -80.00 +
    // 30.00 - 19.99 = -69.99.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
           "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n<OFX>"
           "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
           "<DTSERVER>20130116100000</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS>"
           "</SIGNONMSGSRSV1><CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>3</TRNUID><STATUS>"
           "<CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><CCSTMTRS><CURDEF>USD</CURDEF>"
           "<CCACCTFROM><ACCTID>4111222233334444</ACCTID></CCACCTFROM><BANKTRANLIST>"
           "<DTSTART>20130101</DTSTART><DTEND>20130116</DTEND>"
           "<STMTTRN><TRNTYPE>XFER</TRNTYPE><DTPOSTED>20130104</DTPOSTED><TRNAMT>-80.00</TRNAMT>"
           "<FITID>C1</FITID><NAME>Balance transfer</NAME></STMTTRN>"
           "<STMTTRN><TRNTYPE>XFER</TRNTYPE><DTPOSTED>20130105</DTPOSTED><TRNAMT>30.00</TRNAMT>"
           "<FITID>C2</FITID><NAME>Refund transfer</NAME></STMTTRN>"
           "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20130106</DTPOSTED><TRNAMT>-19.99"
           "</TRNAMT><FITID>C3</FITID><NAME>Book shop</NAME></STMTTRN>"
           "</BANKTRANLIST><LEDGERBAL><BALAMT>-69.99</BALAMT><DTASOF>20130116</DTASOF>"
           "</LEDGERBAL></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>\n";
}

std::string investmentStatementAnswer() {
    // Three shapes of entry: a purchase with its amount in TOTAL (10 units at 25), a transfer with
    // neither an amount nor a trade date, and a bank entry wrapped in INVBANKTRAN. The balance to
    // find is AVAILCASH.
    return std::string(kDownloadSgmlHeader) + "<OFX>\r\n" + downloadSignOn() +
           "<INVSTMTMSGSRSV1><INVSTMTTRNRS><TRNUID>4<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n"
           "<INVSTMTRS><DTASOF>20130116<CURDEF>USD<INVACCTFROM><BROKERID>broker.example"
           "<ACCTID>77-1234</INVACCTFROM>\r\n<INVTRANLIST><DTSTART>20130101<DTEND>20130116\r\n"
           "<BUYSTOCK><INVBUY><INVTRAN><FITID>I1<DTTRADE>20130103<DTSETTLE>20130106"
           "<MEMO>Buy ACME</INVTRAN><SECID><UNIQUEID>123456789<UNIQUEIDTYPE>CUSIP</SECID>"
           "<UNITS>10<UNITPRICE>25<TOTAL>-250.00<SUBACCTSEC>CASH<SUBACCTFUND>CASH</INVBUY>"
           "<BUYTYPE>BUY</BUYSTOCK>\r\n"
           "<TRANSFER><INVTRAN><FITID>I2<DTSETTLE>20130104<MEMO>Shares in</INVTRAN><SECID>"
           "<UNIQUEID>123456789<UNIQUEIDTYPE>CUSIP</SECID><SUBACCTSEC>CASH<UNITS>5"
           "<TFERACTION>IN<POSTYPE>LONG</TRANSFER>\r\n"
           "<INVBANKTRAN><STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20130105<TRNAMT>500.00<FITID>I3"
           "<NAME>Deposit</STMTTRN><SUBACCTFUND>CASH</INVBANKTRAN>\r\n"
           "</INVTRANLIST>\r\n<INVBAL><AVAILCASH>750.00<MARGINBALANCE>0<SHORTBALANCE>0</INVBAL>\r\n"
           "</INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>\r\n</OFX>\r\n";
}

std::string statusFailureAnswer(int code, const std::string& message) {
    // The sign-on succeeds and the failure sits in the statement's own status, with no STMTRS
    // after it.
    return std::string(kDownloadSgmlHeader) + "<OFX>\r\n" + downloadSignOn() +
           "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>" + std::to_string(code) +
           "<SEVERITY>ERROR<MESSAGE>" + message +
           "</STATUS></STMTTRNRS></BANKMSGSRSV1>\r\n"
           "</OFX>\r\n";
}

// Runs downloads through the program's own path: a test stores an account whose URL points at the
// local server, sets the answer for that path, calls download() and then looks at the books, the
// account and the requests received. Each test gets its own profile and server, while the
// services, the HTTP client and the time-outs are shared by the process.
class StatementDownloadTest : public test::UiTest {
protected:
    void SetUp() override {
        test::UiTest::SetUp();
        store = openProfile();
        registerAccountStatusSource();
        setDirectConnectServices(std::make_shared<BankDirectConnectServices>());
        // The server speaks HTTPS with a certificate no public authority signed, so the shared
        // client has to be told of its authority or each request would fail in the handshake.
        platform::HttpClient::shared().setAdditionalCertificateAuthority(server.authorityPath());
        balances = store->getLogicForType<Balance>();
        books = store->getLogicForType<Transaction>();
    }
    void TearDown() override {
        // Zero puts the default time-outs back, so a short one set for a hanging server does not
        // reach the next test.
        InEBankRequest::setTimeoutsForTesting(0, 0);
        // Searched before the base class tears down, while the profile written by the test is
        // still there.
        EXPECT_EQ(filesHolding(kDownloadPassword), "");
        setDirectConnectServices(nullptr);
        test::UiTest::TearDown();
    }

    HttpTestServer::Reply answer(const HttpTestServer::Request& asked) {
        // The server calls this from its own side while the test may be setting answers, so both
        // go through the same mutex.
        std::lock_guard lock(answersMutex);
        // The two failing paths are handled before the table, so setAnswer cannot override them. A
        // path with no answer set gives 404.
        if (asked.path == "/hang")
            return {.hang = true};
        if (asked.path == "/http500")
            return {500, "Internal Server Error"};
        const auto found = answers.find(asked.path);
        return found == answers.end() ? HttpTestServer::Reply{404, "no such page"}
                                      : HttpTestServer::Reply{200, found->second};
    }
    void setAnswer(const std::string& path, std::string text) {
        std::lock_guard lock(answersMutex);
        // Replaces any earlier answer for the path, which is how a test changes the statement
        // between two downloads of one account.
        answers[path] = std::move(text);
    }

    std::shared_ptr<Balance> account(const std::string& name, std::int32_t kind = Balance::kCash) {
        auto made = std::make_shared<Balance>();
        made->setName(name);
        made->setBalanceType(kind);
        EXPECT_TRUE(balances->addObject(made));
        return made;
    }
    // An account connected to the test bank at `path` for the service type.
    std::shared_ptr<Balance> connected(const std::string& name, const std::string& path,
                                       std::int32_t serviceType, const std::string& accountId,
                                       std::int32_t kind = Balance::kCash) {
        auto made = std::make_shared<Balance>();
        made->setName(name);
        made->setBalanceType(kind);
        made->setUseDirectConnect(true);
        auto& ofx = made->ofx();
        ofx.bankName = "Harbor Savings Bank";
        ofx.fiId = "4321";
        ofx.fiOrganization = "Harbor";
        // The path picks the server's answer, so several accounts can use one server with
        // different statements.
        ofx.fiUrl = server.url(path);
        ofx.user = "jane";
        ofx.appId = "QWIN";
        ofx.appVersion = "2200";
        ofx.serviceType = serviceType;
        ofx.accountId = accountId;
        // Which identifiers are filled depends on the service type: 1 is a bank with a bank id and
        // an account type, 3 an investment account with a broker id, and 2, a card, has none of
        // them.
        ofx.bankId = serviceType == 1 ? "121000358" : "";
        ofx.brokerId = serviceType == 3 ? "broker.example" : "";
        ofx.accountType = serviceType == 1 ? 1 : 0;
        EXPECT_TRUE(balances->addObject(made));
        // The password has a setter of its own and is not part of the record filled above, so it
        // is given once the account has been stored.
        EXPECT_TRUE(made->setOfxPassword(kDownloadPassword));
        return made;
    }
    // The accounts tab's download of one account, run to its end.
    void download(const std::shared_ptr<Balance>& target) {
        // The call only starts the download. The first runUntilIdle lets it finish and the import
        // reach the books; only then can refreshStatus work out the status bits from the result,
        // and the second run delivers what that sets off.
        balances->downloadOfxTransactionsForItem(target);
        host->runUntilIdle();
        target->refreshStatus();
        host->runUntilIdle();
    }
    std::shared_ptr<Transaction> stored(const Balance& owner, const std::string& accountId,
                                        const std::string& fitid) {
        // The id has three parts, such as 0016144-00#B1# followed by the account's primary key.
        // The last part lets the same statement be imported into two accounts without one hiding
        // the other's entries.
        return books->getTransactionByOfxId(accountId + "#" + fitid + "#" + owner.primaryKey());
    }
    std::shared_ptr<Ofx> entry(const Balance& owner, const std::string& accountId,
                               const std::string& fitid) {
        // The same id finds the bank's own record of the entry, which holds fields such as FITID
        // and SIC.
        return store->getLogicForType<Ofx>()->ofx(accountId + "#" + fitid + "#" +
                                                  owner.primaryKey());
    }
    int transactionCount() { return books->getTransactionsCount(); }
    // The requests the server received since `from`, each clean for ofxdump.
    std::vector<HttpTestServer::Request> requestsSince(std::size_t from) {
        std::vector<HttpTestServer::Request> sent = server.requests();
        // The server keeps each request since it started, so `from` is the number already looked
        // at and must not exceed the number received. After two downloads requestsSince(1) leaves
        // just the second.
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(from));
        for (const auto& request : sent)
            EXPECT_EQ(test::ofxdumpErrors(scratch.path(), request.body), "") << request.body;
        return sent;
    }
    // The whole view tree as text, so that an alert can be checked by looking for its words.
    std::string shownText() { return host->dumpViewTree(); }
    void dismissAlert() {
        // Does nothing when no such button is on show, so it can be called whether or not an alert
        // appeared.
        if (host->tapText(localizedString("OkButtonTitle")))
            host->runUntilIdle();
    }
    // The files below the documents folder's parent (the profile, the defaults, the keychain
    // files) that hold `text`, one per line.
    static std::string filesHolding(const std::string& text) {
        // Defaults still held in memory are written first, or a password among them would be
        // missed.
        platform::UserDefaults::standardUserDefaults()->synchronize();
        const fs::path root =
            fs::path(platform::FileManager::defaultManager().documentsDirectory()).parent_path();
        std::string found;
        // The overloads that take an error code do not throw, so a file that disappears during the
        // walk cannot end TearDown with an exception.
        std::error_code code;
        for (fs::recursive_directory_iterator it(root, code), end; !code && it != end;
             it.increment(code)) {
            if (!it->is_regular_file(code))
                continue;
            // Read as raw bytes, so the text is also found inside binary files such as the
            // database.
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str().find(text) != std::string::npos)
                found += it->path().string() + "\n";
        }
        return found;
    }

    // Members are destroyed in reverse order, so the server below goes before the mutex and the
    // table its callback uses. Moving the server above them would let a late request touch
    // destroyed members.
    std::mutex answersMutex;
    std::map<std::string, std::string> answers;
    HttpTestServer server{HttpTestServer::Scheme::Https,
                          [this](const HttpTestServer::Request& asked) { return answer(asked); }};
    test::TemporaryFolder scratch;
    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<BalanceLogic> balances;
    std::shared_ptr<TransactionLogic> books;
};

TEST_F(StatementDownloadTest, BankStatementStoresEveryKindOfEntryOnceAndAsksFromTheLastDate) {
    // This account must exist under this name, because the memo of B4, "From Savings", is matched
    // against it.
    auto savings = account("Savings");
    auto checking = connected("Checking", "/bank", 1, "0016144-00");
    setAnswer("/bank", bankStatementAnswer(kBankBalances));

    download(checking);
    std::vector<HttpTestServer::Request> sent = requestsSince(0);
    // ASSERT, because the lines below index the vector and must not run when it is empty.
    ASSERT_EQ(sent.size(), 1u);
    // No update-from date: no start, and the statement runs up to now.
    EXPECT_EQ(test::ofxRequestValue(sent[0].body, "DTSTART"), "");
    // This is the start time of the test clock, which stands still during the download.
    EXPECT_EQ(test::ofxRequestValue(sent[0].body, "DTEND"), "20130116100000");
    EXPECT_EQ(test::ofxRequestValue(sent[0].body, "ACCTID"), "0016144-00");
    EXPECT_EQ(test::ofxRequestValue(sent[0].body, "ACCTTYPE"), "CHECKING");
    // The streamed text is evaluated only when the check fails, and then updateError holds a value
    // to read.
    EXPECT_FALSE(checking->updateError) << checking->updateError->localizedDescription;

    struct Expected {
        const char* fitid;
        double sum;
        std::int32_t type;    // the transaction type's identifier
        std::int32_t trnType; // in the entry's change record (not checked here)
        std::shared_ptr<Balance> cashFlow;
        std::shared_ptr<Balance> secondCashFlow;
    };
    // Sums are stored without a sign and the type takes its place: 0 is an expense, 1 an income
    // and 2 a transfer, so B2 with -42.10 becomes 42.10 of type 0. In a transfer the first account
    // is the one the money leaves, which is why B4 has Savings first and the downloaded account
    // second.
    const std::vector<Expected> expected = {
        {"B1", 1500, 1, 0, checking, nullptr},
        {"B2", 42.10, 0, 1, checking, nullptr},
        {"B3", 900, 0, 10, checking, nullptr},
        {"B4", 250, 2, 9, savings, checking}, // in, the other account named in the memo
        {"B5", 250, 2, 9, checking, nullptr}, // out, the other account found by the mend
        {"B6", 5, 0, 4, checking, nullptr},
        {"B7", 1, 0, 255, checking, nullptr}, // a TRNTYPE the kit does not know
    };
    for (const Expected& row : expected) {
        auto t = stored(*checking, "0016144-00", row.fitid);
        ASSERT_TRUE(t) << row.fitid;
        EXPECT_NEAR(t->sum(), row.sum, 1e-9) << row.fitid;
        EXPECT_EQ(t->typeIdentifier(), row.type) << row.fitid;
        EXPECT_EQ(t->cashFlow(), row.cashFlow) << row.fitid;
        // The import picks the other account of B5 itself, so the null in its row is not compared;
        // the checks after the loop cover it.
        if (row.fitid != std::string("B5")) {
            EXPECT_EQ(t->secondCashFlow(), row.secondCashFlow) << row.fitid;
        }
        EXPECT_EQ(t->transactionClassType(), Transaction::kImported) << row.fitid;
        // What the bank reports has already gone through, so imported entries are stored as
        // cleared.
        EXPECT_TRUE(t->isCleared()) << row.fitid;
        // The entry's type number travels only in memory and in its change record: an entry read
        // back after the import is the stored row (the kind above is what the number made of it).
        auto record = entry(*checking, "0016144-00", row.fitid);
        ASSERT_TRUE(record) << row.fitid;
        EXPECT_EQ(record->FITID(), row.fitid);
    }
    // No memo names the other account and no transfer went out before: any other account.
    const auto outgoing = stored(*checking, "0016144-00", "B5")->secondCashFlow();
    ASSERT_TRUE(outgoing);
    EXPECT_NE(outgoing, checking);
    EXPECT_EQ(stored(*checking, "0016144-00", "B3")->checkNumber(), "1042");
    // An entry with a SIC keeps it, and one without has an empty string and not a value from its
    // neighbour.
    EXPECT_EQ(entry(*checking, "0016144-00", "B2")->SIC(), "5411");
    EXPECT_EQ(entry(*checking, "0016144-00", "B1")->SIC(), "");
    // MEMO becomes the description and NAME the payee.
    EXPECT_EQ(stored(*checking, "0016144-00", "B1")->description(), "January salary");
    ASSERT_TRUE(stored(*checking, "0016144-00", "B2")->payee());
    EXPECT_EQ(stored(*checking, "0016144-00", "B2")->payee()->name(), "Corner Grocer");
    // Posted at noon in the bank's zone: stored as that wall-clock time.
    EXPECT_EQ(stored(*checking, "0016144-00", "B1")->date(), platform::Date(1357146000));

    // The available balance, and books that agree with it (an opening balance made them).
    auto bank =
        store->getLogicForType<OfxBalance>()->getObjectByBalancePrimaryKey(checking->primaryKey());
    ASSERT_TRUE(bank);
    // The available 1995 is taken and not the ledger's 2000.
    EXPECT_NEAR(bank->ofxBalance(), 1995, 1e-9);
    // The entries come to 551.90 only, so the opening balance has to supply the other 1443.10.
    EXPECT_NEAR(checking->sum(), 1995, 1e-9);
    EXPECT_EQ(checking->ofx().lastUpdateDate, platform::Clock::now());
    // The first download sets this date, and the next request starts from it.
    ASSERT_TRUE(checking->ofx().updateFromDate);
    EXPECT_EQ(checking->status, 0x04); // connected, nothing to warn of

    // Again a day later, overlapping: asked from the update-from date, nothing stored twice; the
    // bank now reports a balance the books do not have.
    const int count = transactionCount();
    // Copied by value before the next download, which works on the same account record.
    const platform::Date from = *checking->ofx().updateFromDate;
    advance(86400);
    // The answer repeats all seven entries, so an unchanged transaction count shows that they were
    // recognised by their ids.
    setAnswer("/bank", bankStatementAnswer("<AVAILBAL><BALAMT>1900.00<DTASOF>20130117"
                                           "</AVAILBAL>\r\n"));
    download(checking);
    sent = requestsSince(1);
    ASSERT_EQ(sent.size(), 1u);
    platform::DateFormatter formatter;
    // Formatting the saved date the way OFX writes it allows an exact comparison with the request.
    formatter.setDateFormat("yyyyMMddHHmmss");
    EXPECT_EQ(test::ofxRequestValue(sent[0].body, "DTSTART"), formatter.stringFromDate(from));
    EXPECT_EQ(test::ofxRequestValue(sent[0].body, "DTEND"), "20130117100000");
    EXPECT_EQ(transactionCount(), count);
    // The books stand at 1995 and the bank now says 1900, so 0x02 joins the connected bit 0x04.
    EXPECT_EQ(checking->status, 0x04 | 0x02); // the balance differs

    // A new entry that a hand-entered transaction may duplicate.
    auto typed = Transaction::initClear();
    // An expense of 75 from the same account, dated one day before the bank's entry B8. It has no
    // bank id, so only its values can suggest that the two are the same payment.
    typed->setSum(75);
    typed->setDate(platform::Date(1358262000)); // 2013-01-15 10:00 EST
    typed->setCashFlow(checking);
    typed->setTransactionType(
        store->getLogicForType<TransactionType>()->getTransactionTypeByIdentifier(0));
    ASSERT_TRUE(books->addObject(typed));
    setAnswer("/bank",
              bankStatementAnswer("<AVAILBAL><BALAMT>1800.00<DTASOF>20130117</AVAILBAL>\r\n",
                                  "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20130116<TRNAMT>-75.00<FITID>B8"
                                  "<NAME>Garage</STMTTRN>\r\n"));
    download(checking);
    // One more is the typed transaction and one is B8. A possible duplicate is reported but still
    // imported, so the user's own entry is neither replaced nor merged.
    EXPECT_EQ(transactionCount(), count + 2);
    // 0x12 is 0x10 for duplicates with 0x02 for the balance: two expenses of 75 bring the books
    // from 1995 to 1845, and the bank says 1800.
    EXPECT_EQ(checking->status, 0x04 | 0x12); // the balance differs, with duplicates
}

TEST_F(StatementDownloadTest, CardAndInvestmentStatementsBookEntriesBySign) {
    auto card = connected("Visa", "/card", 2, "4111222233334444", Balance::kCreditCard);
    auto brokerage = connected("Brokerage", "/invest", 3, "77-1234");
    card->ofx().updateFromDate = platform::Date(1357016400); // 2013-01-01 00:00 EST
    // The date is stored before the download, which then sends it as DTSTART.
    ASSERT_TRUE(balances->editObject(card));
    setAnswer("/card", cardStatementAnswer());
    setAnswer("/invest", investmentStatementAnswer());

    download(card);
    download(brokerage);
    const std::vector<HttpTestServer::Request> sent = requestsSince(0);
    // The downloads ran one after the other, so request 0 is the card's and request 1 the
    // brokerage's.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(test::ofxRequestValue(sent[0].body, "DTSTART"), "20130101000000");
    EXPECT_NE(sent[0].body.find("<CCACCTFROM>"), std::string::npos);
    EXPECT_EQ(test::ofxRequestValue(sent[1].body, "BROKERID"), "broker.example");
    // An investment request has to ask for balances explicitly, or the available cash checked at
    // the end need not be in the answer.
    EXPECT_EQ(test::ofxRequestValue(sent[1].body, "INCBAL"), "Y");
    EXPECT_FALSE(card->updateError);
    EXPECT_FALSE(brokerage->updateError);

    struct Expected {
        std::shared_ptr<Balance> owner;
        const char* accountId;
        const char* fitid;
        double sum;
        std::int32_t type;
        std::int32_t trnType;
    };
    // The sign alone decides between expense and income here, also for XFER, which a bank account
    // would book as a transfer. I2 has no amount and becomes a sum of 0, which is not negative and
    // so counts as income.
    const std::vector<Expected> expected = {
        {card, "4111222233334444", "C1", 80, 0, 9}, // a card XFER out is an expense
        {card, "4111222233334444", "C2", 30, 1, 9}, // and one in an income
        {card, "4111222233334444", "C3", 19.99, 0, 1},
        {brokerage, "77-1234", "I1", 250, 0, 23}, // BUYSTOCK
        {brokerage, "77-1234", "I2", 0, 1, 9},    // TRANSFER, no amount
        {brokerage, "77-1234", "I3", 500, 1, 38}, // INVBANKTRAN
    };
    for (const Expected& row : expected) {
        auto t = stored(*row.owner, row.accountId, row.fitid);
        ASSERT_TRUE(t) << row.fitid;
        EXPECT_NEAR(t->sum(), row.sum, 1e-9) << row.fitid;
        EXPECT_EQ(t->typeIdentifier(), row.type) << row.fitid;
        EXPECT_EQ(t->cashFlow(), row.owner) << row.fitid;
        // No second account, though Visa and Brokerage are both in the books and could have been
        // paired.
        EXPECT_FALSE(t->secondCashFlow()) << row.fitid;
        // The statement's type number travels only in memory and in the entry's change record:
        // the import lets its stored entries go, and an entry read back from the books has none
        // (the transaction's kind above is what the type made of it).
        const auto record = entry(*row.owner, row.accountId, row.fitid);
        ASSERT_TRUE(record) << row.fitid;
        EXPECT_EQ(record->FITID(), row.fitid);
    }
    // The investment's transfer is dated by its settlement, having no trade date.
    EXPECT_EQ(stored(*brokerage, "77-1234", "I2")->date(), platform::Date(1357275600));
    auto bankBalances = store->getLogicForType<OfxBalance>();
    // A card's ledger balance is what is owed; the investment's available cash as it is.
    EXPECT_NEAR(bankBalances->getObjectByBalancePrimaryKey(card->primaryKey())->ofxBalance(), 69.99,
                1e-9);
    EXPECT_NEAR(bankBalances->getObjectByBalancePrimaryKey(brokerage->primaryKey())->ofxBalance(),
                750, 1e-9);
}

TEST_F(StatementDownloadTest, StoredCodesAndBankBalancesOfAConversion) {
    struct Code {
        const char* name;
        bool investment;
        int kit;
        std::int32_t stored;
    };
    // The rows sit at the edges of the two numberings. Bank codes keep their number, and one that
    // is not known, negative ones included, becomes 255. Investment codes 0 and 18 are moved up by
    // 19, to 19 and 37, so that they do not collide with bank codes; 19 shares the bank transfer's
    // 9, and 20 becomes 38.
    const Code codes[] = {
        {"bank credit", false, 0, 0},
        {"bank xfer", false, 9, 9},
        {"bank other", false, 17, 17},
        {"bank unknown", false, 19, 255},
        {"bank negative", false, -1, 255},
        {"buydebt", true, 0, 19},
        {"split", true, 18, 37},
        {"investment transfer", true, 19, 9},
        {"investment bank entry", true, 20, 38},
        {"investment unknown", true, 21, 255},
    };
    for (const Code& row : codes)
        EXPECT_EQ(row.investment
                      ? OfxStatementLoader::investmentStatementTransactionTypeForTRNTYPE(row.kit)
                      : OfxStatementLoader::bankStatementTransactionTypeForTRNTYPE(row.kit),
                  row.stored)
            << row.name;

    auto checking = account("Checking");
    struct Balances {
        const char* name;
        std::string text;
        double balance;
        std::optional<platform::Date> date;
        OfxBalanceKind kind;
    };
    // An available balance counts only with a date. In the second case its DTASOF is empty, so the
    // loader falls back to the ledger's amount, date and kind together. With neither, the amount
    // is 0 and the date is the present time. The expected dates are midnight in the test's zone,
    // UTC-5.
    const std::vector<Balances> cases = {
        {"available",
         "<LEDGERBAL><BALAMT>1<DTASOF>20130110</LEDGERBAL>"
         "<AVAILBAL><BALAMT>2<DTASOF>20130111</AVAILBAL>",
         2, platform::Date(1357880400), OfxBalanceKind::available},
        {"available without date",
         "<LEDGERBAL><BALAMT>1<DTASOF>20130110</LEDGERBAL>"
         "<AVAILBAL><BALAMT>2<DTASOF></AVAILBAL>",
         1, platform::Date(1357794000), OfxBalanceKind::ledger},
        {"neither", "", 0, platform::Clock::now(), OfxBalanceKind::none},
    };
    for (const Balances& row : cases) {
        auto statement = InEBankBankStatement::bankstatement();
        statement->readOFXData(bankStatementAnswer(row.text));
        // A new loader for each case, so no balance is carried over from the one before.
        OfxStatementLoader loader;
        loader.loadBankingTransactionsFromStatement(statement.get(), checking);
        EXPECT_TRUE(loader.loaded()) << row.name;
        EXPECT_EQ(loader.transactions().size(), 7u) << row.name;
        EXPECT_NEAR(loader.balance(), row.balance, 1e-9) << row.name;
        EXPECT_EQ(loader.balanceDate(), row.date) << row.name;
        EXPECT_EQ(loader.balanceKind(), row.kind) << row.name;
    }
    // No statement (a failed request): no rows, no balance date.
    OfxStatementLoader loader;
    loader.loadCreditCardTransactionsFromStatement(nullptr, checking);
    // loaded() says that a conversion was run, not that it found anything. A null statement counts
    // as loaded with no rows.
    EXPECT_TRUE(loader.loaded());
    EXPECT_TRUE(loader.transactions().empty());
    // Unlike a statement without balances, which is given the present time, a missing statement
    // has no balance date at all.
    EXPECT_EQ(loader.balanceDate(), std::nullopt);
    // The account record exists even now, with an empty id, so callers need not test it for null.
    ASSERT_TRUE(loader.ofxAccount());
    EXPECT_EQ(loader.ofxAccount()->accountId, "");
}

TEST_F(StatementDownloadTest, TransfersReachTheBooksWhenNoOtherAccountIsThere) {
    auto checking = connected("Checking", "/bank", 1, "0016144-00");
    // Deletes each other account the profile has until none is left. The lookup may then return
    // null or the excepted account itself, and the check inside keeps that one from being deleted.
    while (auto other = balances->getAnyObjectExeptObjct(checking)) {
        if (other == checking)
            break;
        ASSERT_TRUE(balances->deleteObject(other));
    }
    setAnswer("/bank", bankStatementAnswer(kBankBalances));
    download(checking);
    EXPECT_FALSE(checking->updateError);
    // Stored as the account's own income and expense.
    for (const auto& [fitid, type] : {std::pair{"B4", 1}, std::pair{"B5", 0}}) {
        auto t = stored(*checking, "0016144-00", fitid);
        ASSERT_TRUE(t) << fitid;
        // With nobody to pair with, the sign decides: +250 of B4 becomes an income (1) and -250 of
        // B5 an expense (0).
        EXPECT_EQ(t->typeIdentifier(), type) << fitid;
        EXPECT_EQ(t->cashFlow(), checking) << fitid;
        EXPECT_FALSE(t->secondCashFlow()) << fitid;
        EXPECT_NEAR(t->sum(), 250, 1e-9) << fitid;
    }
    // The two entries cancel out, so the total is the same as when they are booked as transfers.
    EXPECT_NEAR(checking->sum(), 1995, 1e-9);
}

TEST_F(StatementDownloadTest, DownloadAndFileImportOfOneStatementFindEachOthersEntries) {
    // Gives the statement's transfers another account to be booked against.
    account("Savings");
    auto checking = connected("Checking", "/bank", 1, "0016144-00");
    setAnswer("/bank", bankStatementAnswer(kBankBalances));
    download(checking);
    const int count = transactionCount();

    // The same statement as a file: every entry is in the books already.
    const std::string path =
        platform::appendingPathComponent(BaseProvider::documentsPath(), "checking.ofx");
    std::ofstream(path, std::ios::binary) << bankStatementAnswer(kBankBalances);
    OfxFileParser parser(path);
    ASSERT_TRUE(parser.parse()) << parser.parseError();
    // The parser was given no account and found this one by the ACCTID in the file.
    EXPECT_EQ(parser.balance(), checking);
    // Fixes the number of rows first, because the loop below would pass without checking anything
    // on an empty list.
    ASSERT_EQ(parser.transactions().size(), 7u);
    for (const auto& row : parser.transactions())
        EXPECT_TRUE(row->isImported) << row->ofx->FITID();
    fs::remove(path);

    // The other way round: a file imported first, then downloaded into the same account.
    auto other = connected("Second checking", "/bank", 1, "0016144-00");
    // Two accounts now have the same bank account id. Giving the first another one, and storing
    // it, leaves the parser a single match, the second account.
    checking->ofx().accountId = "retired";
    ASSERT_TRUE(balances->editObject(checking));
    std::ofstream(path, std::ios::binary) << bankStatementAnswer(kBankBalances);
    OfxFileParser second(path);
    ASSERT_TRUE(second.parse()) << second.parseError();
    ASSERT_EQ(second.balance(), other);
    auto files = store->getLogicForType<OfxFile>();
    // The rows get their transfer accounts before they are selected and imported, since the import
    // takes the rows as they stand.
    files->fillCashForTransfers(second, other, true);
    second.selectAll();
    ASSERT_TRUE(files
                    ->importArray(second.transactions(), false, platform::Clock::now(), other,
                                  second.accountId(), second.availableBalanceDate(),
                                  second.availableBalanceSum(), second.availableBalanceKind())
                    .ok);
    host->runUntilIdle();
    const int afterFile = transactionCount();
    // All seven are new although the first account has entries with the same FITIDs, because the
    // ids also contain the account's primary key.
    EXPECT_EQ(afterFile, count + 7);

    OfxStatementLoader loader;
    std::optional<DirectConnectError> error;
    // Calls the loader directly and not through download(), because the count of imported entries
    // is read from the loader.
    ASSERT_TRUE(loader.loadTransactionsFromBankForCashFlow(other, &error))
        << error->localizedDescription;
    // The ids made by the file import match those of the download, so nothing is left to import.
    EXPECT_EQ(loader.countImportedTransaction(), 0);
    EXPECT_EQ(transactionCount(), afterFile);
    fs::remove(path);
}

TEST_F(StatementDownloadTest, FailedDownloadsLeaveTheBooksAndKeepTheErrorAndItsLog) {
    auto checking = connected("Checking", "/bank", 1, "0016144-00");
    struct Case {
        const char* name;
        std::string path;
        std::string shown; // a text the handler's alert holds
    };
    // An answer that arrives and is well formed but reports a failure, next to one that never
    // comes and one that is an HTTP error.
    setAnswer("/status", statusFailureAnswer(2003, "No such account"));
    const std::vector<Case> cases = {
        {"server error", "/status", localizedString("DirectConnectAccountNotFoundMessage")},
        {"time-out", "/hang", "Timeout."},
        {"HTTP 500", "/http500", "HTTP error 500"},
    };
    const int count = transactionCount();
    for (const Case& row : cases) {
        // Only the hanging server waits out a short time-out: the answers that come must not race
        // one on a slow (checked, loaded) build.
        const double timeout = row.path == "/hang" ? 1 : 0;
        // Zero leaves the defaults in force, so only the hanging case is cut short, after one
        // second.
        InEBankRequest::setTimeoutsForTesting(timeout, timeout);
        checking->ofx().fiUrl = server.url(row.path);
        ASSERT_TRUE(balances->editObject(checking));
        download(checking);
        EXPECT_EQ(transactionCount(), count) << row.name;
        // No download of this account has succeeded, so a date here would mean that a failure had
        // been recorded as an update.
        EXPECT_FALSE(checking->ofx().lastUpdateDate) << row.name;
        ASSERT_TRUE(checking->updateError) << row.name;
        EXPECT_EQ(checking->updateError->domain, "OFX_From_Server") << row.name;
        const auto& info = checking->updateError->userInfo;
        // ASSERT, because at() below throws when the key is missing.
        ASSERT_TRUE(info.contains("logPath")) << row.name;
        ASSERT_TRUE(info.contains("reportData")) << row.name;
        // The report names the password field but holds a mask in place of its value.
        EXPECT_NE(info.at("reportData").find("ofxPassword: xxxxxxxx\n"), std::string::npos);
        EXPECT_NE(info.at("reportData").find("Error in loadBankingTransactionsFromBank\n"),
                  std::string::npos);
        std::ifstream log(info.at("logPath"));
        std::stringstream logText;
        logText << log.rdbuf();
        // The request in the log file is masked as well. That copy is written separately from the
        // report, so it needs its own check.
        EXPECT_NE(logText.str().find("<USERPASS>xxxxxxxx"), std::string::npos) << row.name;
        // Only the failure bit is compared, leaving the other bits of the status free.
        EXPECT_EQ(checking->status & 0x08, 0x08) << row.name;
        EXPECT_NE(shownText().find(row.shown), std::string::npos) << row.name;
        // Both the alert and the offer to send a report must be gone before the next case, or
        // shownText() could find the words of the previous failure.
        dismissAlert();
        if (host->tapText(localizedString("BugReportDoNotSendButtonTitle")))
            host->runUntilIdle();
    }
    InEBankRequest::setTimeoutsForTesting(0, 0);

    // Downloads that cannot run: no request, nothing imported, no log; the reason is shown.
    auto card = connected("Visa", "/card", 2, "4111222233334444", Balance::kCreditCard);
    card->ofx().bankName.clear(); // no bank record
    ASSERT_TRUE(balances->editObject(card));
    auto odd = connected("Odd", "/bank", 7, "0016144-00"); // an unknown service type
    auto noPassword = connected("Savings", "/bank", 1, "0016144-00");
    // The account was stored with a password by connected(), so it is emptied again here.
    ASSERT_TRUE(noPassword->setOfxPassword(""));
    // Counted after the failing downloads above, so that equality at the end proves that none of
    // the refused ones reached the server.
    const std::size_t asked = server.requests().size();
    struct Refused {
        std::shared_ptr<Balance> target;
        std::string shown;
    };
    const std::vector<Refused> refused = {
        {card, localizedString("DirectConnectNoConnectionMessage")},
        {odd, "(7)"},
    };
    for (const Refused& row : refused) {
        download(row.target);
        ASSERT_TRUE(row.target->updateError) << row.target->name();
        EXPECT_EQ(row.target->updateError->domain, "OFX_From_Server");
        // A log belongs to a request that was sent, and none was, so there is no path to report.
        EXPECT_FALSE(row.target->updateError->userInfo.contains("logPath"));
        EXPECT_FALSE(row.target->ofx().lastUpdateDate);
        EXPECT_NE(shownText().find(row.shown), std::string::npos) << row.target->name();
        dismissAlert();
    }
    OfxStatementLoader loader;
    std::optional<DirectConnectError> error;
    // Goes straight to the loader, so the refusal of an empty password is checked without the
    // accounts tab in between.
    EXPECT_FALSE(loader.loadTransactionsFromBankForCashFlow(noPassword, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription, localizedString("DirectConnectEmptyPasswordMessage"));
    EXPECT_EQ(loader.logPath(), "");
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_EQ(transactionCount(), count);
}

TEST_F(StatementDownloadTest, DemoBankImportsItsSampleOnceWithoutAServer) {
    // Takes away the trust in the test server, so the demo could not lean on it even by mistake.
    platform::HttpClient::shared().setAdditionalCertificateAuthority("");
    auto demo = std::make_shared<Balance>();
    demo->setName("Demo checking");
    demo->setUseDirectConnect(true);
    const auto bank = OfxBankInfo::demoBankInfo();
    // The demo bank's own values are copied into the account, so that the loader can recognise it.
    demo->ofx().bankName = bank->bankName;
    demo->ofx().fiId = bank->fiId;
    demo->ofx().fiOrganization = bank->fiOrg;
    demo->ofx().fiUrl = bank->fiUrl;
    demo->ofx().serviceType = 2; // converted as a bank statement all the same
    demo->ofx().accountId = "0016144-00";
    ASSERT_TRUE(balances->addObject(demo));
    ASSERT_TRUE(demo->setOfxPassword(kDownloadPassword));
    const std::string scratchPath =
        platform::appendingPathComponent(store->accountPath(), "demo.ofx");

    download(demo);
    // The second run meets the same sample again. The total staying at 5 shows that its entries
    // were recognised.
    download(demo);
    EXPECT_FALSE(demo->updateError);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(books->getTransactionsCount(), 5);
    ASSERT_TRUE(stored(*demo, "0016144-00", "DEMO-0004"));
    EXPECT_EQ(stored(*demo, "0016144-00", "DEMO-0004")->checkNumber(), "1042");
    // The sample passes through this scratch file, which must be removed after the import.
    EXPECT_FALSE(fs::exists(scratchPath));

    // A scratch path that cannot be written: an error, nothing imported, nothing removed.
    auto& defaults = *platform::UserDefaults::standardUserDefaults();
    // A directory in the file's place makes the write fail, and the file inside it shows
    // afterwards that clean-up did not delete what the loader had not created.
    fs::create_directory(scratchPath);
    std::ofstream(scratchPath + "/keep") << "x";
    OfxStatementLoader loader;
    std::optional<DirectConnectError> error;
    const auto last = demo->ofx().lastUpdateDate;
    EXPECT_FALSE(loader.loadTransactionsFromBankForCashFlow(demo, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "OFX_From_Server");
    // This failure has no report attached, unlike the refused locations further down.
    EXPECT_FALSE(error->userInfo.contains("reportData"));
    EXPECT_EQ(demo->ofx().lastUpdateDate, last);
    EXPECT_TRUE(fs::exists(scratchPath + "/keep"));
    // Needs remove_all because the directory is not empty; the path must be free again for the
    // cases below.
    fs::remove_all(scratchPath);

    // Locations: https is fetched, anything else refused before a read.
    setAnswer("/demo.ofx", bankStatementAnswer(kBankBalances));
    platform::HttpClient::shared().setAdditionalCertificateAuthority(server.authorityPath());
    for (const std::string& location :
         {server.url("/demo.ofx"), std::string("ftp://example.com/demo.ofx"),
          std::string("/etc/passwd"), server.url("/missing")}) {
        // Set before demoBankInfo() is called again, so the record made below can pick up the
        // changed location.
        defaults.setObject(location, "ofxDemoBankLocation");
        OfxBankInfo moved = *OfxBankInfo::demoBankInfo();
        ASSERT_TRUE(moved.isDemoBankInfo());
        moved.ofxPassword = "demo";
        OfxStatementLoader fetch;
        std::optional<DirectConnectError> failure;
        // Written by the other thread and read here only after join(), so no lock is needed.
        std::shared_ptr<InEBankStatement> statement;
        // As on the download queue: never on the main thread.
        std::thread([&] { statement = fetch.downloadDemo(moved, &failure); }).join();
        // True for the first location only. The last one is an https address too, but has no
        // answer set, so the server gives 404 and the fetch has to fail.
        const bool https = location == server.url("/demo.ofx");
        EXPECT_EQ(statement != nullptr, https) << location;
        // Exactly one of statement and error is present for each location.
        EXPECT_EQ(failure.has_value(), !https) << location;
        if (failure) {
            EXPECT_EQ(failure->domain, "OFX_From_Server");
            EXPECT_TRUE(failure->userInfo.contains("reportData")) << failure->localizedDescription;
        } else {
            EXPECT_EQ(statement->txCount(), 7);
        }
        EXPECT_FALSE(fs::exists(scratchPath)) << location;
    }
    // The override is kept in the defaults, so it is removed to bring the built-in sample back.
    defaults.removeObjectForKey("ofxDemoBankLocation");
}

TEST_F(StatementDownloadTest, ReportMasksTheSignOnAndTheRequestsPassword) {
    // Filled by hand and without a stored account, since the report and the request need only
    // these two records.
    OfxBankInfo bank;
    bank.bankName = "Harbor";
    bank.fiId = "4321";
    bank.fiOrg = "Harbor";
    bank.fiUrl = server.url("/bank");
    bank.ofxUser = "jane";
    bank.ofxPassword = kDownloadPassword;
    OfxAccount account = OfxAccount::initBankingAccount("0016144-00", 1, "121000358", "");
    setAnswer("/bank", bankStatementAnswer(kBankBalances));
    OfxStatementLoader loader;
    std::optional<DirectConnectError> error;
    auto statement = loader.loadStatementFromBank(InEBankStatementKind::bank, bank, account,
                                                  std::nullopt, std::nullopt, &error);
    ASSERT_TRUE(statement);
    const std::string report =
        OfxStatementLoader::createLogInfoWithOfxBankInfo(&bank, &account, statement.get());
    EXPECT_NE(report.find("ofxPassword: xxxxxxxx\n"), std::string::npos);
    EXPECT_NE(report.find("ofxUser: xxxxxxxx\n"), std::string::npos);
    // The application id was not set above, so this is the record's default.
    EXPECT_NE(report.find("ofxAppId: QWIN\n"), std::string::npos);
    EXPECT_NE(report.find("<USERPASS>xxxxxxxx"), std::string::npos);
    EXPECT_NE(report.find("bankStatement\n"), std::string::npos);
    EXPECT_NE(report.find("DateFormat: YYYYMMddHHmmss\n"), std::string::npos);
    // The masks above cover known fields; this looks through the whole report, the request text
    // included.
    EXPECT_EQ(report.find(kDownloadPassword), std::string::npos);
    // The loader leaves its log on disk for the caller, so the test removes it.
    fs::remove(loader.logPath());

    bank.ofxPassword.clear();
    const std::string empty =
        OfxStatementLoader::createLogInfoWithOfxBankInfo(&bank, nullptr, nullptr);
    // An empty password is named as such and not masked, so a reader of the report can tell a
    // missing password from one that was sent.
    EXPECT_NE(empty.find("ofxPassword: emptyOrNil\n"), std::string::npos);
    // Matched letter by letter, the spelling included, so a change to the wording of the report
    // has to be made here too.
    EXPECT_NE(empty.find("ofxAccount is nil\nstatment is nil"), std::string::npos);

    // A start date is sent only when it lies before now, to the second.
    struct Start {
        const char* name;
        std::optional<platform::Date> date;
        const char* sent;
    };
    const platform::Date now = platform::Clock::now();
    // Emptied for the report above and needed again for the requests below.
    bank.ofxPassword = kDownloadPassword;
    // The clock stands at 10:00:00, so one second earlier is sent as 095959, while the present
    // moment itself is not before now and is left out like no date at all.
    const Start starts[] = {
        {"none", std::nullopt, ""},
        {"now", now, ""},
        {"a second later", now.addingTimeInterval(1), ""},
        {"a second before", now.addingTimeInterval(-1), "20130116095959"},
    };
    for (const Start& row : starts) {
        // The number of requests so far is the index of the one sent next, so each row looks at
        // its own request.
        const std::size_t asked = server.requests().size();
        OfxStatementLoader request;
        ASSERT_TRUE(request.loadStatementFromBank(InEBankStatementKind::bank, bank, account,
                                                  row.date, std::nullopt, &error))
            << row.name;
        EXPECT_EQ(test::ofxRequestValue(server.requests()[asked].body, "DTSTART"), row.sent)
            << row.name;
        fs::remove(request.logPath());
    }
}

} // namespace
} // namespace ledrix
