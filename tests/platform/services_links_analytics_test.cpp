/*
 * Checks which addresses are handed to the browser, and what the usage log holds on disk. The link
 * tests go through process-wide objects, the application and the feedback client, and read the
 * result from the application's record of opened addresses. The usage tests log through the one
 * shared analytics object and then read its file back as lines. Both fixtures reset the shared
 * objects they use, since one test would otherwise see what another left behind.
 */
#include "services_fixture.h"

#include "platform/foundation/path.h"
#include "platform/services/analytics.h"
#include "platform/services/service_folders.h"
#include "platform/services/web_links.h"
#include "platform/services/web_view.h"
#include "platform/uikit/application.h"

#include <gmock/gmock.h>

namespace ledrix::test {
namespace {

using platform::Analytics;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class WebLinkTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        platform::Application::sharedApplication().resetForTesting();
    }
    // The feedback client outlives the test, so its site, custom fields and topic are put back
    // here; FeedbackOpensOnlyWhenItsSiteIsSet begins by expecting a client that is not configured.
    void TearDown() override {
        platform::Application::sharedApplication().resetForTesting();
        platform::FeedbackClient::shared().configure("", "", "");
        platform::FeedbackClient::shared().setCustomFields({});
        platform::FeedbackClient::shared().setTopic(0);
        ServicesTest::TearDown();
    }
    const std::vector<std::string>& opened() {
        return platform::Application::sharedApplication().openedURLs();
    }
};

TEST_F(WebLinkTest, OnlyWebAndMailAddressesLeaveTheProgram) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/help", true},
        {"HTTP://example.org", true},
        {"mailto:support@example.org", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,hi", false},
        {"prefs:root=CASTLE", false},
        {"https:", false},
        {"https://example.org/a b", false},
        {"-https://example.org", false},
        {"", false},
    };
    // The opener accepts whatever it is given, so a false result below can only come from
    // openWebLink refusing the address itself.
    platform::Application::sharedApplication().setURLOpener(
        [](const std::string&) { return true; });
    for (const auto& row : cases)
        EXPECT_EQ(platform::openWebLink(row.url), row.opens) << row.url;
    EXPECT_THAT(opened(), ElementsAre("https://example.org/help", "HTTP://example.org",
                                      "mailto:support@example.org"));
}

TEST_F(WebLinkTest, FeedbackOpensOnlyWhenItsSiteIsSet) {
    auto& feedback = platform::FeedbackClient::shared();
    EXPECT_FALSE(feedback.isConfigured());
    EXPECT_FALSE(feedback.showFromViewController(root.get()));
    // A site that openWebLink would refuse must not count as configured, even with a key and a
    // secret present.
    feedback.configure("javascript:alert(1)", "key", "secret");
    EXPECT_FALSE(feedback.isConfigured());
    EXPECT_THAT(opened(), IsEmpty());

    feedback.configure("https://feedback.example.org/", "KEY22", "SECRET42");
    // Type is given before App, but the contact address below has App first: the fields come out
    // sorted by name, after the topic, with the space written as %20.
    feedback.setCustomFields({{"Type", "Support Request"}, {"App", "Ledrix"}});
    feedback.setTopic(11020);
    EXPECT_TRUE(feedback.isConfigured());
    // No opener is set in this test, so the return values are left alone and the record of opened
    // addresses is read instead.
    feedback.showFromViewController(root.get());
    feedback.showContactFormFromViewController(root.get());
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[0], "https://feedback.example.org/");
    EXPECT_EQ(opened()[1], "https://feedback.example.org/contact?topic=11020&App=Ledrix&"
                           "Type=Support%20Request");
    for (const auto& url : opened())
        EXPECT_THAT(url, ::testing::Not(HasSubstr("SECRET42")));
}

TEST_F(WebLinkTest, TheWebViewOpensItsPageInTheBrowserAndSaysSo) {
    platform::Application::sharedApplication().setURLOpener(
        [](const std::string&) { return true; });
    auto web = std::make_shared<platform::WebView>(platform::Rect{0, 0, 320, 416});
    root->view()->addSubview(web);
    EXPECT_TRUE(web->loadRequest("https://example.org/help"));
    host->runUntilIdle();
    EXPECT_EQ(web->lastOpenedAddress(), "https://example.org/help");
    EXPECT_TRUE(host->findViewWithText("Opened in your browser"));
    EXPECT_TRUE(host->findViewWithText("https://example.org/help"));

    EXPECT_FALSE(web->loadRequest("javascript:alert(1)"));
    host->runUntilIdle();
    EXPECT_TRUE(host->findViewWithText("This page cannot be shown."));
    // The refused second load must leave the record as it was, with the first page only.
    EXPECT_THAT(opened(), ElementsAre("https://example.org/help"));
}

class AnalyticsTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Comes after the base set-up, which points the log at this test's own folder. The page
        // view count has to start afresh, because the first test expects counts of 1 and 2.
        Analytics::shared().resetForTesting();
    }
    // The default path is worked out at each call, so it follows the current documents folder. A
    // log that does not exist gives no lines. The split relies on a newline after each record, the
    // last one included.
    std::vector<std::string> lines(const std::string& path = platform::analyticsLogPath()) {
        auto bytes = platform::FileManager::defaultManager().contentsAtPath(path);
        std::vector<std::string> result;
        std::string text = bytes ? std::string(platform::stringView(*bytes)) : "";
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            result.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return result;
    }
};

TEST_F(AnalyticsTest, EventsAreLinesOfJsonBesideTheDocumentsFolder) {
    auto& analytics = Analytics::shared();
    analytics.startSession("QW7RT2XKP9MBVC3LD6FZ");
    analytics.logEvent("BalanceTabTap");
    analytics.logEvent("Usage", {{"Accounts", "1-5"}, {"Note", "say \"hi\"\n\\"}});
    analytics.logEvent("Import", {{"Source", "OFX"}}, true);
    // Time moves by 2.5 seconds: the duration below keeps the fraction, while the time stamps are
    // cut to whole seconds and go from 15:00:00 to 15:00:02.
    advance(2.5);
    analytics.endTimedEvent("Import");
    analytics.logPageView();
    analytics.logPageView();
    analytics.logError("Uncaught", "Crash!", "std::runtime_error: disk full");

    // Two steps up, because the log sits in a folder of its own inside the service data folder.
    EXPECT_EQ(platform::deletingLastPathComponent(
                  platform::deletingLastPathComponent(platform::analyticsLogPath())),
              platform::serviceDataDirectory());
    EXPECT_THAT(
        lines(),
        ElementsAre(
            "{\"time\":\"2013-01-16T15:00:00Z\",\"kind\":\"session\",\"name\":\"start\","
            "\"parameters\":{\"key\":\"QW7RT2XKP9MBVC3LD6FZ\"}}",
            "{\"time\":\"2013-01-16T15:00:00Z\",\"kind\":\"event\",\"name\":\"BalanceTabTap\"}",
            "{\"time\":\"2013-01-16T15:00:00Z\",\"kind\":\"event\",\"name\":\"Usage\","
            "\"parameters\":{\"Accounts\":\"1-5\",\"Note\":\"say \\\"hi\\\"\\n\\\\\"}}",
            "{\"time\":\"2013-01-16T15:00:00Z\",\"kind\":\"timedEventBegin\",\"name\":\"Import\","
            "\"parameters\":{\"Source\":\"OFX\"}}",
            "{\"time\":\"2013-01-16T15:00:02Z\",\"kind\":\"timedEventEnd\",\"name\":\"Import\","
            "\"duration\":2.5}",
            "{\"time\":\"2013-01-16T15:00:02Z\",\"kind\":\"pageView\",\"name\":\"tabBar\","
            "\"count\":1}",
            "{\"time\":\"2013-01-16T15:00:02Z\",\"kind\":\"pageView\",\"name\":\"tabBar\","
            "\"count\":2}",
            "{\"time\":\"2013-01-16T15:00:02Z\",\"kind\":\"error\",\"name\":\"Uncaught\","
            "\"parameters\":{\"exception\":\"std::runtime_error: disk full\","
            "\"message\":\"Crash!\"}}"));
}

TEST_F(AnalyticsTest, TheLogRotatesOncePastOneMebibyte) {
    // 1100 records of a little over 1000 bytes pass 1,048,576 bytes once but stay well below twice
    // that, so exactly one rotation is due.
    const std::string padding(1000, 'x');
    for (int i = 0; i < 1100; ++i)
        Analytics::shared().logEvent("Fill", {{"padding", padding}, {"i", std::to_string(i)}});
    auto& files = platform::FileManager::defaultManager();
    std::string rotated = platform::appendingPathComponent(
        platform::deletingLastPathComponent(platform::analyticsLogPath()), "events.1.jsonl");
    ASSERT_TRUE(files.fileExistsAtPath(rotated));
    EXPECT_LE(*files.fileSizeAtPath(platform::analyticsLogPath()), Analytics::kMaximumLogSize);
    EXPECT_LE(*files.fileSizeAtPath(rotated), Analytics::kMaximumLogSize);
    // With its newline a record here takes at most 1100 bytes. The log moves aside only when the
    // next record would not fit, so the older file falls short of the limit by less than one
    // record.
    EXPECT_GT(*files.fileSizeAtPath(rotated), Analytics::kMaximumLogSize - 1100);
    // Nothing is lost across the rotation: the newest line is the last event.
    EXPECT_THAT(lines().back(), HasSubstr("\"i\":\"1099\""));
    EXPECT_THAT(lines(rotated).back(), HasSubstr("\"padding\""));
}

TEST_F(AnalyticsTest, AnUnwritableLogLosesTheEventQuietly) {
    // The log's place follows the documents folder, which now lies below a plain file, so the log
    // cannot be created. Coming back from logEvent without an exception is the whole test.
    platform::FileManager::defaultManager().setDocumentsDirectory(
        platform::appendingPathComponent(unwritableFolder(), "Documents"));
    Analytics::shared().logEvent("Lost");
    SUCCEED();
}

} // namespace
} // namespace ledrix::test
