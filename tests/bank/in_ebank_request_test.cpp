// The kit's requesting half against a bank server of the test's own on 127.0.0.1: requests as an
// independent OFX reader (ofxdump) reads them, escaping, masking, the log, and every way a request
// can fail.
#include "bank/in_ebank_account.h"
#include "bank/in_ebank_statement.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/http_client.h"

#include "ofx_test_server.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

using test::HttpTestServer;

// Runs account and statement requests over real HTTP against a local server whose handler picks
// the answer, then checks both ends: the body the server received and what the request object
// offers afterwards. signOn gives every request the same credentials and log file, and trust makes
// the shared HTTP client accept the server's own certificate. Sent bodies go through ofxdump, so
// the kit's writer is not judged by its own reader. Failures are expected twice, as a thrown
// OfxKitError and as a code and text kept on the object. Address, escaping and masking helpers are
// also called directly, with no server.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class InEBankRequestTest : public test::PlatformTest {
protected:
    test::TemporaryFolder folder;
    // Initialised from folder, so it has to stay declared after it.
    std::string logPath = folder.path("exchange.log");

    // The timeouts are static and would carry over from the test that shortens them to later ones
    // in the same process. TearDown also runs after a failed ASSERT, so the reset is not skipped.
    void TearDown() override {
        InEBankRequest::setTimeoutsForTesting(0, 0);
        test::PlatformTest::TearDown();
    }

    // The user name holds < and & so that every signed-on request exercises the escaping, and the
    // password is distinctive enough to be searched for in logs. The address has to come from a
    // running server, since its port is part of it.
    template <class Request> void signOn(Request& request, const std::string& url) {
        request.setFIId("4321");
        request.setFIOrganization("Harbor");
        request.setFIUrl(url);
        request.setOFXUser("a<b&c");
        request.setOFXPassword("s3cret-Pass");
        request.setOFXAppId("QWIN");
        request.setOFXAppVersion("2200");
        // config takes "Name=value" to set an entry; with the name alone, as for ServerMessage
        // below, it returns the value.
        request.config("OFXLog=" + logPath);
    }
    // The authority belongs to the shared client, not to one request, so one call covers all
    // request objects of a test. The test of the refused certificate must not call this.
    void trust(const HttpTestServer& server) {
        platform::HttpClient::shared().setAdditionalCertificateAuthority(server.authorityPath());
    }
};

TEST_F(InEBankRequestTest, AccountInformationRequestIsCleanOfxAndItsAnswerListsEveryKind) {
    HttpTestServer server(HttpTestServer::Scheme::Https, [](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, test::ofxAccountInfoAnswerSgml()};
    });
    trust(server);
    InEBankAccount request;
    signOn(request, server.url("/ofx"));
    // The pattern has the same fourteen-place layout as the date set next, which is expected back
    // unchanged in DTACCTUP.
    request.config("OFXDateFormat=YYYYMMddHHmmss");
    request.setLastUpdate("20000101010000");
    request.getInfo();

    // ASSERT rather than EXPECT, because the next line indexes the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    const HttpTestServer::Request sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.headers.at("content-type"), "application/x-ofx");
    EXPECT_TRUE(sent.body.starts_with("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n"));
    // The empty line between the header and <OFX> is part of the format, so both line breaks are
    // checked.
    EXPECT_NE(sent.body.find("NEWFILEUID:NONE\r\n\r\n<OFX>"), std::string::npos);
    EXPECT_EQ(test::ofxdumpErrors(folder.path(), sent.body), "");
    // The user name arrives escaped and reads back verbatim.
    EXPECT_NE(sent.body.find("<USERID>a&lt;b&amp;c\r\n"), std::string::npos);
    EXPECT_EQ(test::ofxRequestValue(sent.body, "USERID"), "a<b&c");
    EXPECT_EQ(test::ofxRequestValue(sent.body, "DTACCTUP"), "20000101010000");
    EXPECT_FALSE(test::ofxRequestValue(sent.body, "TRNUID").empty());

    ASSERT_EQ(request.accCount(), 3);
    EXPECT_EQ(request.accServiceType(0), "BANKING");
    EXPECT_EQ(request.accId(0), "0016144-00");
    EXPECT_EQ(request.accBankId(0), "121000358");
    EXPECT_EQ(request.accType(0), "CHECKING");
    EXPECT_EQ(request.accDescription(0), "Everyday Checking");
    EXPECT_EQ(request.accServiceType(1), "CREDITCARD");
    EXPECT_EQ(request.accId(1), "4111222233334444");
    EXPECT_EQ(request.accServiceType(2), "INVESTMENT");
    // An investment account has no bank number; accBankId gives its BROKERID instead, the same
    // value found in the aggregate below.
    EXPECT_EQ(request.accBankId(2), "broker.example");
    EXPECT_EQ(request.accType(2), "JOINT");
    EXPECT_NE(request.accAggregate(2).find("<BROKERID>broker.example</BROKERID>"),
              std::string::npos);
    // With three accounts the last index is 2. One past it gives an empty text instead of raising.
    EXPECT_EQ(request.accId(3), "");

    // The log holds the exchange, readable by the user alone, with no secret in it.
    const std::string log = readWholeFile(logPath);
    EXPECT_NE(log.find("<USERPASS>xxxxxxxx"), std::string::npos);
    EXPECT_EQ(log.find("s3cret-Pass"), std::string::npos);
    // The user name is searched for in its escaped form, as that is how it stands in the request;
    // a search for "a<b" would pass even with the name in the log.
    EXPECT_EQ(log.find("a&lt;b"), std::string::npos);
    // This text occurs in the server's answer, so the log is shown to hold both directions.
    EXPECT_NE(log.find("Everyday Checking"), std::string::npos);
    struct stat facts {};
    ASSERT_EQ(::stat(logPath.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_EQ(request.OFXRequest().find("s3cret-Pass"), std::string::npos);
}

TEST_F(InEBankRequestTest, StatementRequestsOfEachKindAreCleanOfxAndXmlAnswersRead) {
    std::vector<std::string> bodies;
    HttpTestServer server(HttpTestServer::Scheme::Https, [](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, test::ofxBankStatementAnswerXml()};
    });
    trust(server);

    InEBankBankStatement bank;
    signOn(bank, server.url("/ofx"));
    bank.config("OFXDateFormat=YYYYMMddHHmmss");
    bank.setAccountId("0016144-00");
    bank.setBankId("121000358");
    bank.setAccountType(4); // a bank account kept as a credit card
    bank.setStartDate("");
    bank.setEndDate("20130116100000");
    bank.setIncludeImages(false);
    bank.getStatement();
    ASSERT_EQ(bank.txCount(), 2);
    EXPECT_EQ(bank.txFITID(0), "A1");
    // XML does not allow a bare & in text, so finding one here shows that the name was unescaped
    // when read.
    EXPECT_EQ(bank.txName(0), "Corner Grocer & Deli");
    EXPECT_EQ(bank.ledgerBalance(), "2345.67");
    // The same wall-clock date as a statement file gives.
    EXPECT_EQ(bank.txDatePosted(0), "20130105120000");

    ASSERT_EQ(server.requests().size(), 1u);
    const std::string sent = server.requests()[0].body;
    // The account type 4 set above is sent as CREDITLINE.
    EXPECT_EQ(test::ofxRequestValue(sent, "ACCTTYPE"), "CREDITLINE");
    // The empty start date is accepted and reads back empty, and the body still has to pass
    // ofxdump below.
    EXPECT_EQ(test::ofxRequestValue(sent, "DTSTART"), "");
    EXPECT_EQ(test::ofxRequestValue(sent, "DTEND"), "20130116100000");
    EXPECT_EQ(test::ofxdumpErrors(folder.path(), sent), "");

    // Card and investment requests: only their text matters here.
    InEBankCCStatement card;
    signOn(card, server.url("/ofx"));
    card.setCardNumber("4111222233334444");
    card.setStartDate("20130101000000");
    card.setEndDate("20130116100000");
    InEBankInvStatement investment;
    signOn(investment, server.url("/ofx"));
    investment.setAccountId("77-1234");
    investment.setBrokerId("broker.example");
    investment.setStartDate("20130101000000");
    investment.setEndDate("20130116100000");
    // statementMessageSet gives only the inner part of a request, which ofxdump could not read as
    // a document. requestText of this signed-on base request puts the header and sign-on around
    // it, so neither the card nor the investment request is ever sent.
    InEBankRequest wrapper;
    signOn(wrapper, server.url("/ofx"));
    for (const std::string& messages :
         {card.statementMessageSet(), investment.statementMessageSet()}) {
        const std::string text = wrapper.requestText(messages);
        EXPECT_EQ(test::ofxdumpErrors(folder.path(), text), "") << text;
    }
    // No OFXDateFormat was set on the card request, and the fourteen-digit date still arrives
    // unchanged.
    EXPECT_EQ(test::ofxRequestValue(wrapper.requestText(card.statementMessageSet()), "DTSTART"),
              "20130101000000");
}

TEST_F(InEBankRequestTest, FailuresRaiseWithTheirCodeAndText) {
    // The path chooses the failure, so one server covers all rows and each row only changes its
    // address.
    HttpTestServer server(HttpTestServer::Scheme::Https, [](const HttpTestServer::Request& asked) {
        if (asked.path == "/signon")
            return HttpTestServer::Reply{200, test::ofxSignOnFailureAnswer(15500, "Bad password")};
        if (asked.path == "/accounts")
            return HttpTestServer::Reply{200, test::ofxAccountInfoFailureAnswer(2000, "Oops")};
        if (asked.path == "/uptodate")
            return HttpTestServer::Reply{200,
                                         test::ofxAccountInfoFailureAnswer(1, "Client up to date")};
        if (asked.path == "/down")
            return HttpTestServer::Reply{500, "Internal Server Error"};
        if (asked.path == "/plain")
            return HttpTestServer::Reply{302, "", {{"Location", "http://127.0.0.1:9/ofx"}}};
        // One byte over the limit, the smallest answer that has to be refused.
        if (asked.path == "/huge")
            return HttpTestServer::Reply{200, std::string(kMaximumOfxAnswerBytes + 1, 'x')};
        // Half of a good answer under status 200: nothing but the text itself shows that the rest
        // is absent.
        if (asked.path == "/cut") {
            const std::string whole = test::ofxAccountInfoAnswerSgml();
            return HttpTestServer::Reply{200, whole.substr(0, whole.size() / 2)};
        }
        // Any path not listed above ends here and gets no answer, which is how /hang works. A
        // mistyped path would wait for the timeout rather than fail at once.
        return HttpTestServer::Reply{.hang = true};
    });
    trust(server);
    // code is the bank's status, the HTTP status, or 0 where the kit itself turns the answer down;
    // the redirect gives 0, not 302. error is only a part of the expected text, as it is looked up
    // with find.
    struct Case {
        const char* name;
        std::string path;
        int code;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"sign-on status", "/signon", 15500, "OFX server error (15500): Bad password"},
        {"transaction status", "/accounts", 2000, "OFX server error (2000): Oops"},
        {"HTTP status", "/down", 500, "HTTP error 500"},
        {"redirect to http", "/plain", 0, "The address cannot be requested"},
        {"answer over the cap", "/huge", 0, "larger than"},
        {"cut-off answer", "/cut", 0, "incomplete"},
    };
    for (const Case& row : cases) {
        // A new object for each row, so no code, text or account can be left from the row before.
        InEBankAccount request;
        signOn(request, server.url(row.path));
        EXPECT_THROW(request.getInfo(), OfxKitError) << row.name;
        EXPECT_EQ(request.lastErrorCode(), row.code) << row.name;
        EXPECT_NE(request.lastError().find(row.error), std::string::npos)
            << row.name << ": " << request.lastError();
        // Holds for /cut as well, although half of an answer that lists three accounts did arrive.
        EXPECT_EQ(request.accCount(), 0) << row.name;
    }

    InEBankAccount upToDate;
    signOn(upToDate, server.url("/uptodate"));
    // Status 1 comes from the same answer builder as the 2000 above but is not an error: nothing
    // is thrown, and the bank's text is kept as ServerMessage.
    EXPECT_NO_THROW(upToDate.getInfo());
    EXPECT_EQ(upToDate.config("ServerMessage"), "Client up to date");

    // Set only now, so that the rows above run without the short limit; TearDown takes it back.
    InEBankRequest::setTimeoutsForTesting(1, 1);
    InEBankAccount hanging;
    signOn(hanging, server.url("/hang"));
    EXPECT_THROW(hanging.getInfo(), OfxKitError);
    EXPECT_EQ(hanging.lastError(), "Timeout.");
}

TEST_F(InEBankRequestTest, UnsafeRequestsAreRefusedBeforeAnyConnection) {
    // Both servers would give a good answer if asked, so a request count of 0 shows that the kit
    // stopped by itself.
    HttpTestServer plain(HttpTestServer::Scheme::Http, [](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, test::ofxAccountInfoAnswerSgml()};
    });
    HttpTestServer untrusted(HttpTestServer::Scheme::Https, [](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, test::ofxAccountInfoAnswerSgml()};
    });
    InEBankAccount overHttp;
    signOn(overHttp, plain.url("/ofx"));
    EXPECT_THROW(overHttp.getInfo(), OfxKitError);
    EXPECT_NE(overHttp.lastError().find("does not use https"), std::string::npos);
    EXPECT_EQ(plain.requests().size(), 0u);

    InEBankAccount lineBreak;
    signOn(lineBreak, untrusted.url("/ofx"));
    // Written out as it stands, this password would start a new line with a second USERID. It is
    // refused, not stripped, and the error names the line break although the certificate is not
    // trusted either, so the text is checked first.
    lineBreak.setOFXPassword("pass\r\n<USERID>other");
    EXPECT_THROW(lineBreak.getInfo(), OfxKitError);
    EXPECT_NE(lineBreak.lastError().find("line break"), std::string::npos);

    // No extra authority: the self-made certificate is not trusted and nothing is read.
    InEBankAccount notTrusted;
    signOn(notTrusted, untrusted.url("/ofx"));
    EXPECT_THROW(notTrusted.getInfo(), OfxKitError);
    EXPECT_NE(notTrusted.lastError().find("secure connection"), std::string::npos);
    EXPECT_EQ(notTrusted.accCount(), 0);
    // Covers both requests above, as they share this server.
    EXPECT_EQ(untrusted.requests().size(), 0u);

    EXPECT_EQ(ofxServerAddress("ofx.bank.example/ofx"), "https://ofx.bank.example/ofx");
    EXPECT_EQ(ofxServerAddress("HTTPS://ofx.bank.example"), "HTTPS://ofx.bank.example");
    EXPECT_EQ(ofxServerAddress("ftp://ofx.bank.example"), std::nullopt);
}

TEST(OfxRequestTextTest, EscapingAndMaskingCoverEveryFormAndSecret) {
    EXPECT_EQ(ofxEscapedValue("a<b&c>d"), "a&lt;b&amp;c&gt;d");
    // The last text needs its length of 3: built from the bare literal it would end at the zero
    // byte, be just "a", and raise nothing.
    for (std::string bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)})
        EXPECT_THROW(ofxEscapedValue(bad), OfxKitError);
    // A value ends at a line break or at the next tag, so it needs no closing tag. The mask has
    // eight characters whatever the length, as the four of "jane" show, an empty value is marked
    // as emptyOrNull, and LANGUAGE stays readable.
    EXPECT_EQ(maskOfxSecrets("<USERID>jane\r\n<USERPASS>\r\n<CLIENTUID>abc<LANGUAGE>ENG"),
              "<USERID>xxxxxxxx\r\n<USERPASS>emptyOrNull\r\n<CLIENTUID>xxxxxxxx<LANGUAGE>ENG");
    // In the form with closing tags only the value between them is replaced, so the logged text
    // keeps its structure.
    EXPECT_EQ(maskOfxSecrets("<AUTHTOKEN>t</AUTHTOKEN><MFAPHRASEA>blue</MFAPHRASEA>"),
              "<AUTHTOKEN>xxxxxxxx</AUTHTOKEN><MFAPHRASEA>xxxxxxxx</MFAPHRASEA>");
}

} // namespace
} // namespace ledrix
