// Account discovery, the error handler and the password requests against a bank server of the
// test's own on 127.0.0.1: the accounts of each kind, every rule of the handler reached through a
// real exchange, the bug-report mail, and that no bank password or sign-on name is left anywhere
// a file, a report or an analytics event could carry it.
#include "bank/exceptions_handler.h"
#include "bank/in_ebank_request.h"
#include "bank/ofx_account.h"
#include "bank/ofx_bank_info.h"
#include "bank/request_password_balance.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/report_mail.h"

#include "logic/accounts/balance_logic.h"
#include "store/balance.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/user_defaults.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/tab_bar_controller.h"

#include "ofx_test_server.h"
#include "support/ui_fixture.h"
#include "ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using test::HttpTestServer;

// Unusual enough that finding either text in a file, a mail or an event can only mean it came from
// these tests.
constexpr const char* kBankPassword = "Tr0ub4dor-Zq";
constexpr const char* kSignOnName = "jane.q.customer";

// The path of the bank's address selects the server's behaviour, so a test chooses a failure just
// by choosing a URL. Failures at the OFX level travel as HTTP 200 with the code in the body, as
// opposed to "/http500", which fails at the HTTP level.
HttpTestServer::Reply bankReply(const HttpTestServer::Request& asked) {
    const std::string& path = asked.path;
    auto status = [](int code, const std::string& message) {
        return HttpTestServer::Reply{200, test::ofxSignOnFailureAnswer(code, message)};
    };
    if (path == "/accounts")
        return {200, test::ofxAccountInfoAnswerSgml()};
    if (path == "/empty")
        return {200, test::ofxAccountInfoFailureAnswer(1, "No accounts changed")};
    if (path == "/http500")
        return {500, "Internal Server Error"};
    // The request is left without an answer, so a caller should shorten the timeouts first.
    if (path == "/hang")
        return {.hang = true};
    if (path == "/accesscode")
        return status(15510, "Customer needs an Access Code from ING DIRECT to sign on");
    if (path.starts_with("/status/")) {
        // "/status/<code>/<message>"
        const std::string rest = path.substr(8);
        const std::size_t slash = rest.find('/');
        std::string message = rest.substr(slash + 1);
        for (char& c : message)
            if (c == '_')
                c = ' ';
        return status(std::stoi(rest.substr(0, slash)), message);
    }
    return {404, "no such page"};
}

// Keeps what would have been sent to analytics as plain strings, so that TearDown can search them
// for private data.
class RecordingAnalytics : public AnalyticsReporter {
public:
    void logError(const std::string& identifier, const std::string& message,
                  const std::string& exception) override {
        // The three parts are joined with bars, for example "key|message|exception", and one
        // comparison checks them all.
        errors.push_back(identifier + "|" + message + "|" + exception);
    }
    // Goes into the same list as the errors, so the search in TearDown covers both.
    void logEvent(const std::string& name) override { errors.push_back(name); }
    std::vector<std::string> errors;
};

// Stands in for the mail screen: it claims that mail can be sent, keeps the mail and reports
// success at once, without waiting for a user.
class RecordingComposer : public ReportMailComposer {
public:
    bool canSendMail() override { return true; }
    void present(const std::shared_ptr<platform::ViewController>&, ReportMail mail,
                 Finished finished) override {
        // Stored before the callback runs, so the mail is already on record when the handler
        // learns of the result.
        mails.push_back(std::move(mail));
        finished(ReportMailResult::Sent, "");
    }
    std::vector<ReportMail> mails;
};

// Besides setting up the server, the recorders and a front screen, this fixture adds a check to
// every test built on it: TearDown searches all that the scenario left behind for the bank
// password and the sign-on name.
class DirectConnectFlowTest : public test::UiTest {
protected:
    void SetUp() override {
        test::UiTest::SetUp();
        store = openProfile();
        // The application's tabs: the report mail goes on the front screen.
        auto tabs = std::make_shared<platform::TabBarController>();
        tabs->setViewControllers({std::make_shared<platform::ViewController>()}, false);
        app->setTabBarController(tabs);
        show(tabs);
        // The test server's certificate comes from its own authority, which the shared client must
        // know before an https exchange can succeed.
        platform::HttpClient::shared().setAdditionalCertificateAuthority(server.authorityPath());
        // The reporter and the composer are set globally, so TearDown has to take both out again.
        ZembraLedrixAppDelegate::setAnalyticsReporter(analytics);
        setReportMailComposer(composer);
    }
    void TearDown() override {
        // The timeouts are static; the short ones of the unanswered request must not reach later
        // tests.
        InEBankRequest::setTimeoutsForTesting(0, 0);
        setReportMailComposer(nullptr);
        ZembraLedrixAppDelegate::setAnalyticsReporter(nullptr);
        // The alert view is shared by all tests, and a scenario may end with an alert still open.
        UICustomAlertView::sharedUICustomAlertView()->clearClassFields();
        UICustomAlertView::sharedUICustomAlertView()->setLogFileName(std::nullopt);
        // Nothing a scenario left may hold the password or the sign-on name in clear.
        EXPECT_EQ(filesHolding(kBankPassword), "");
        // The sign-on name is stored with the account, so files whose names start with
        // "database.sql" are exempt, which includes companions such as a journal. The password has
        // no exemption, not even in the database.
        EXPECT_EQ(filesHolding(kSignOnName, "database.sql"), ""); // the profile's own books
        for (const ReportMail& mail : composer->mails) {
            // Subject, body and the raw bytes of the attachments are joined, so one search covers
            // the whole mail.
            std::string all = mail.subject + mail.body;
            for (const auto& attachment : mail.attachments)
                all.append(attachment.data.begin(), attachment.data.end());
            EXPECT_EQ(all.find(kBankPassword), std::string::npos);
            EXPECT_EQ(all.find(kSignOnName), std::string::npos);
        }
        for (const std::string& event : analytics->errors) {
            EXPECT_EQ(event.find(kSignOnName), std::string::npos) << event;
            // The bank's name must stay out of analytics too; in a mailed report it is allowed.
            EXPECT_EQ(event.find("Harbor"), std::string::npos) << event;
        }
        // The base fixture goes last, after the files have been searched.
        test::UiTest::TearDown();
    }

    // Every bank is the same but for its path, and carries the two secrets TearDown looks for.
    OfxBankInfo bankAt(const std::string& path) {
        OfxBankInfo bank;
        bank.bankName = "Harbor Savings Bank";
        bank.fiId = "4321";
        bank.fiOrg = "Harbor";
        bank.fiUrl = server.url(path);
        bank.ofxUser = kSignOnName;
        bank.ofxPassword = kBankPassword;
        return bank;
    }
    // For exchanges that must fail. If no error was filled in, a blank one is returned, so the
    // caller's checks fail with readable values and nothing is thrown.
    DirectConnectError discoveryError(const std::string& path) {
        std::optional<DirectConnectError> error;
        EXPECT_FALSE(OfxAccount::getAccountsInfo(bankAt(path), &error)) << path;
        return error.value_or(DirectConnectError());
    }
    // The files under the documents folder, the user defaults and the rest of the test's own
    // folders that hold `text`, one per line.
    static std::string filesHolding(const std::string& text, const std::string& allowedIn = "") {
        // Writes out pending settings first; a secret that was still only in memory would be
        // missed otherwise.
        platform::UserDefaults::standardUserDefaults()->synchronize();
        // The parent of the documents folder, so its sibling folders are searched as well.
        const fs::path root =
            fs::path(platform::FileManager::defaultManager().documentsDirectory()).parent_path();
        std::string found;
        std::error_code code;
        for (fs::recursive_directory_iterator it(root, code), end; !code && it != end;
             it.increment(code)) {
            // The exemption is a match on the start of the file name, not on the whole name or the
            // folder.
            if (!it->is_regular_file(code) ||
                (!allowedIn.empty() && it->path().filename().string().starts_with(allowedIn)))
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            // Read whole and as binary, so text inside a database or beside line breaks is found
            // too.
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str().find(text) != std::string::npos)
                found += it->path().string() + "\n";
        }
        // Paths and not a yes or no, so a failed comparison with "" names the files at once.
        return found;
    }
    std::string shownText() { return host->dumpViewTree(); }

    // Constructed with the fixture and therefore before SetUp, which needs its authority file.
    // Declared first, it is also destroyed after the members below.
    HttpTestServer server{HttpTestServer::Scheme::Https, bankReply};
    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<RecordingComposer> composer = std::make_shared<RecordingComposer>();
};

TEST_F(DirectConnectFlowTest, DiscoveryListsEveryKindAndTheDemoBankNeedsNoNetwork) {
    std::optional<DirectConnectError> error;
    const auto accounts = OfxAccount::getAccountsInfo(bankAt("/accounts"), &error);
    ASSERT_TRUE(accounts);
    EXPECT_FALSE(error);
    ASSERT_EQ(accounts->size(), 3u);
    // All but the last four characters of the number are masked: ten characters give six X and
    // "4-00".
    EXPECT_EQ((*accounts)[0].getAccountDisplayName(), "Everyday Checking (XXXXXX4-00)");
    EXPECT_EQ((*accounts)[0].getAccountTypeName(), "Bank: Checking");
    EXPECT_EQ((*accounts)[0].bankId, "121000358");
    EXPECT_EQ((*accounts)[1].getAccountDisplayName(), "Rewards Card (XXXXXXXXXXXX4444)");
    EXPECT_EQ((*accounts)[1].getAccountTypeName(), "Credit Card");
    // The card has no bank id; the investment account below is identified by its broker instead.
    EXPECT_EQ((*accounts)[1].bankId, "");
    EXPECT_EQ((*accounts)[2].getAccountTypeName(), "Investment: Joint");
    EXPECT_EQ((*accounts)[2].brokerId, "broker.example");
    // The request went out with the 2000-01-01 06:00 UTC update time in the device's zone.
    EXPECT_EQ(test::ofxRequestValue(server.requests().back().body, "DTACCTUP"), "20000101010000");

    // "Client up to date" with no accounts: an empty list, no error.
    const auto none = OfxAccount::getAccountsInfo(bankAt("/empty"), &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // The extra authority is withdrawn and the requests are counted, so a demo discovery that
    // tried the test server would show up.
    platform::HttpClient::shared().setAdditionalCertificateAuthority("");
    const std::size_t asked = server.requests().size();
    const auto demo = OfxAccount::getAccountsInfo(*OfxBankInfo::demoBankInfo(), &error);
    ASSERT_TRUE(demo);
    ASSERT_EQ(demo->size(), 1u);
    EXPECT_EQ((*demo)[0].getAccountDisplayName(), "CHECKING (XXXXXX4-00)");
    EXPECT_EQ((*demo)[0].getAccountTypeName(), "Bank: Checking");
    EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(DirectConnectFlowTest, EveryRuleOfTheHandlerIsReachedThroughARealExchange) {
    struct Case {
        const char* name;
        std::string path;
        int rule;
        bool bugReport;
    };
    // Each row gives the path, the rule expected and whether a bug report is offered, which here
    // is so for rules 9 and 11 only. Code 2000 is split by its message: three known texts lead to
    // rule 8, any other to rule 9. The 20000 row makes sure that 2000 is compared as a whole
    // number and not as the start of one.
    const std::vector<Case> cases = {
        {"sign-on invalid", "/status/15500/Invalid_signon", 3, false},
        {"account in use", "/status/15501/In_use", 4, false},
        {"user lockout", "/status/15502/Locked", 5, false},
        {"account not found", "/status/2003/No_account", 7, false},
        {"date too far ahead", "/status/2015/Bad_date", 6, false},
        {"invalid date range", "/status/2027/Bad_range", 6, false},
        {"product not enabled", "/status/2000/The_product_which_you_are_using_is_not_enabled_here",
         8, false},
        {"session error", "/status/2000/There_has_been_an_error_with_your_session", 8, false},
        {"application refused",
         "/status/2000/USER_NOT_AUTHORIZED_TO_ACCESS_THE_SYSTEM_WITH_THIS_APPLICATION", 8, false},
        {"general error", "/status/2000/Something_else", 9, true},
        {"status 20000 is not 2000", "/status/20000/Odd", 11, true},
        {"access code", "/accesscode", 10, false},
        {"HTTP 500", "/http500", 11, true},
    };
    for (const Case& row : cases) {
        const DirectConnectError error = discoveryError(row.path);
        EXPECT_EQ(error.domain, "OFX_Account") << row.name;
        const ExceptionsHandler::OfxAlert alert = ExceptionsHandler::ofxAlertForError(error);
        EXPECT_EQ(alert.rule, row.rule) << row.name << ": " << error.localizedDescription;
        EXPECT_EQ(alert.bugReport, row.bugReport) << row.name;
        // The header and a line break come first whichever rule applies.
        EXPECT_TRUE(alert.text.starts_with(localizedString("ErrorDirectConnectHeader") + "\r\n"))
            << row.name;
    }
    EXPECT_EQ(discoveryError("/status/15500/x").code, 15500);
    // Both date errors share rule 6, so the texts are equal although the server's messages differ.
    EXPECT_EQ(ExceptionsHandler::ofxAlertForError(discoveryError("/status/2015/x")).text,
              ExceptionsHandler::ofxAlertForError(discoveryError("/status/2027/y")).text);

    // Rule 2: the server never answers.
    InEBankRequest::setTimeoutsForTesting(1, 1);
    const DirectConnectError timeout = discoveryError("/hang");
    EXPECT_EQ(timeout.localizedDescription, "Timeout.");
    EXPECT_EQ(ExceptionsHandler::ofxAlertForError(timeout).rule, 2);

    // Rule 1: no report; and an error of another source shows its text alone.
    DirectConnectError bare;
    bare.domain = "OFX_From_File";
    // The text carries the 15500 that leads to rule 3 above, yet with no report data and another
    // domain the result is rule 1.
    bare.localizedDescription = "OFX server error (15500): x";
    EXPECT_EQ(ExceptionsHandler::ofxAlertForError(bare).rule, 1);
}

TEST_F(DirectConnectFlowTest, HandlerShowsTheAlertFromAnyThreadAndMailsAMaskedReport) {
    const DirectConnectError refused = discoveryError("/status/15500/Invalid_signon");
    // The error is captured by value, so the thread has its own copy. The thread is joined before
    // the host runs its pending work, and only then is the alert looked for.
    std::thread([refused] { ExceptionsHandler::handleError(refused); }).join();
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "bank_error_signon_invalid");
    EXPECT_NE(shownText().find(localizedString("DirectConnectSignonInvalidMessage")),
              std::string::npos);
    ASSERT_EQ(analytics->errors.size(), 1u);
    // The event holds the text key, the domain and the code, and none of the server's message or
    // the bank's data.
    EXPECT_EQ(analytics->errors[0], "ErrorDirectConnectSignonInvalidMessage|"
                                    "DirectConnectSignonInvalidMessage|OFX_Account 15500");
    // This alert is closed before the next error is handled, so later searches of the screen do
    // not find its text.
    ASSERT_TRUE(host->tapText(localizedString("OkButtonTitle")));
    host->runUntilIdle();

    // HTTP 500: rule 11 with the report and the exchange's log in the mail.
    const DirectConnectError failed = discoveryError("/http500");
    const std::string report = failed.userInfo.at("reportData");
    // The mask has a fixed length: the 12 characters of the password and the 15 of the sign-on
    // name both become eight X, so not even the length shows.
    EXPECT_NE(report.find("\tofxPassword: xxxxxxxx\n"), std::string::npos);
    EXPECT_NE(report.find("\tofxUser: xxxxxxxx\n"), std::string::npos);
    EXPECT_NE(report.find("\tbankName: Harbor Savings Bank\n"), std::string::npos);
    ExceptionsHandler::handleError(failed);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "bank_error_bug_report");
    ASSERT_TRUE(host->tapText(localizedString("BugReportSendButtonTitle")));
    host->runUntilIdle();
    ASSERT_EQ(composer->mails.size(), 1u);
    const ReportMail& mail = composer->mails[0];
    ASSERT_EQ(mail.attachments.size(), 2u);
    // The second attachment is the log of the exchange. It has to show both sides, the masked
    // request and the HTTP status, to be of use in a report.
    const std::string log(mail.attachments[1].data.begin(), mail.attachments[1].data.end());
    EXPECT_NE(log.find("<USERPASS>xxxxxxxx"), std::string::npos);
    EXPECT_NE(log.find("HTTP 500"), std::string::npos);

    // A report's empty password reads as the marker.
    OfxBankInfo empty = bankAt("/http500");
    // The marker lets a reader of the report tell a password that was never entered from one that
    // was masked.
    empty.ofxPassword.clear();
    EXPECT_NE(OfxAccount::diagnosticReport(empty, "x").find("\tofxPassword: emptyOrNull\n"),
              std::string::npos);

    // Another source: its text in a plain alert.
    DirectConnectError other;
    // A domain other than "OFX_Account" takes the handler past the bank rules to the error's own
    // text.
    other.domain = "NSURLErrorDomain";
    other.localizedDescription = "The network went away.";
    ExceptionsHandler::handleError(other);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "bank_error_other_source");
    EXPECT_NE(shownText().find("The network went away."), std::string::npos);
    ASSERT_TRUE(host->tapText(localizedString("OkButtonTitle")));
    host->runUntilIdle();

    // The access-code help text.
    ExceptionsHandler::handleError(discoveryError("/accesscode"));
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "bank_error_access_code");
    EXPECT_NE(shownText().find("4. Click on the"), std::string::npos);
}

TEST_F(DirectConnectFlowTest, PasswordsAreAskedLastFirstAndGoOnlyIntoTheKeychain) {
    auto balances = store->getLogicForType<Balance>();
    auto first = std::make_shared<Balance>();
    first->setName("First");
    auto second = std::make_shared<Balance>();
    second->setName("Second");
    for (const auto& account : {first, second}) {
        account->setUseDirectConnect(true);
        // This puts the sign-on name into the profile's database, the one place TearDown permits
        // it.
        account->ofx().user = kSignOnName;
        ASSERT_TRUE(balances->addObject(account));
    }
    std::vector<std::string> downloads;
    // The callback is run for an account once its password has been given; recording the names
    // shows both the order and that a cancelled account is left out.
    auto request = std::make_shared<RequesPasswordBalance>(
        [&](const std::shared_ptr<Balance>& account) { downloads.push_back(account->name()); });
    request->setItemArray({first, second});
    request->request();
    // Watches the request without owning it. After the reset only the request's hold on itself is
    // left, so the pointer expires exactly when the asking is over.
    std::weak_ptr<RequesPasswordBalance> alive = request;
    request.reset(); // it keeps itself alive while it asks
    host->runUntilIdle();

    ASSERT_FALSE(alive.expired());
    // The list is worked through from its end, so the second account comes first.
    EXPECT_EQ(alive.lock()->currentItem(), second);
    EXPECT_NE(shownText().find(localizedString("CashFlowCellName") + ": Second"),
              std::string::npos);
    // OK with nothing typed: asked again.
    ASSERT_TRUE(host->tapText(localizedString("OkButtonTitle")));
    host->runUntilIdle();
    // An empty password neither moves on to the next account nor starts a download.
    EXPECT_EQ(alive.lock()->currentItem(), second);
    EXPECT_TRUE(downloads.empty());
    ASSERT_TRUE(platform::sendText(host->window(), kBankPassword));
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "bank_password_request");
    ASSERT_TRUE(host->tapText(localizedString("OkButtonTitle")));
    host->runUntilIdle();
    EXPECT_EQ(downloads, std::vector<std::string>{"Second"});
    // One accepted password starts one download and brings up the next account.
    EXPECT_EQ(alive.lock()->currentItem(), first);
    ASSERT_TRUE(host->tapText(localizedString("CancelButtonTitle")));
    host->runUntilIdle();
    // Cancelling the last account ends the asking, and the request lets go of itself.
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(downloads, std::vector<std::string>{"Second"});

    // In the keychain, read back through a fresh record of the account.
    auto reread = std::make_shared<Balance>(second->primaryKey());
    EXPECT_EQ(reread->ofxPassword(), kBankPassword);
    auto untouched = std::make_shared<Balance>(first->primaryKey());
    // Cancelling stored nothing for the first account.
    EXPECT_EQ(untouched->ofxPassword(), "");
}

// Needs neither a profile nor a server, hence no fixture; everything here works on values in
// memory.
TEST(OfxAccountTest, NamesMaskingAndStoredConnections) {
    struct Case {
        const char* accountId;
        const char* description;
        const char* shown;
    };
    // Only the last four characters of a number stay readable: "1234" has nothing to mask, "12345"
    // becomes "X2345". A description of white space alone counts as none and leaves no space
    // before the bracket.
    const Case cases[] = {
        {"1234", "Savings", "Savings (1234)"},
        {"12345", "Savings", "Savings (X2345)"},
        {"0016144-00", " \n", "(XXXXXX4-00)"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(OfxAccount::initBankingAccount(row.accountId, 2, "1", row.description).name(),
                  row.shown);
    EXPECT_EQ(OfxAccount().getAccountTypeName(), "None");
    EXPECT_EQ(OfxAccount::initBankingAccount("1", 5, "", "").getAccountTypeName(),
              "Bank: Credit Card");

    auto account = std::make_shared<Balance>();
    account->ofx().serviceType = 3;
    account->ofx().accountId = "77-1234";
    // The service type selects the family, here investments, and a type number without a name in
    // that family reads "None".
    account->ofx().accountType = 7;
    const auto investment = OfxAccount::ofxAccountFromCashFlow(account);
    ASSERT_TRUE(investment);
    EXPECT_EQ(investment->getAccountTypeName(), "Investment: None");
    // Service type 0 means no connection is stored, so no account is returned even though the
    // number is still set.
    account->ofx().serviceType = 0;
    EXPECT_FALSE(OfxAccount::ofxAccountFromCashFlow(account));

    // A closing tag at the start with no opening tag is dropped.
    EXPECT_EQ(OfxAccount::normalizeXmlString("</DESC><ACCTINFO>"), "<ACCTINFO>");
    // A decimal comma is read like a point and the currency after the number is ignored; text
    // without a number gives 0.
    EXPECT_EQ(OfxAccount::doubleValueOfx("-12,50 USD"), -12.5);
    EXPECT_EQ(OfxAccount::doubleValueOfx("n/a"), 0);
    // A path whose last element is missing gives "", not an error, although its parents exist.
    EXPECT_EQ(OfxAccount::tryGetValue("<INVACCTINFO><INVACCTFROM><ACCTID>1</INVACCTFROM>"
                                      "</INVACCTINFO>",
                                      "/INVACCTINFO/INVACCTFROM/BROKERID"),
              "");
}

} // namespace
} // namespace ledrix
