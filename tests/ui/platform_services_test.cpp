// The toolkit's error report through the platform's own mail composer: the masked report and
// the bank log reach a real message in the outbox.
#include "ui/custom_alert_view.h"
#include "ui/platform_services.h"
#include "ui/report_mail.h"

#include "store/text_lookup.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/services/helper_program.h"
#include "platform/services/mail_compose_view_controller.h"
#include "platform/uikit/controller.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

// Carries one bug report from a press on the shared alert to a message file, then reads that file
// back as text. The helper search path, the sent messages, the mail composer hook and the shared
// alert all outlive a single test. SetUp therefore prepares them before the body runs, and
// TearDown clears what the test left in the alert and the hook before the base fixture goes down.
class PlatformServicesTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // No desktop mail program: the message stays in the outbox.
        platform::setHelperSearchPath(std::vector<std::string>{});
        platform::MailComposeViewController::resetSentMessagesForTesting();
        installPlatformServices();
    }
    void TearDown() override {
        setReportMailComposer(nullptr);
        UICustomAlertView::sharedUICustomAlertView()->clearClassFields();
        UICustomAlertView::sharedUICustomAlertView()->setLogFileName(std::nullopt);
        platform::setHelperSearchPath(std::nullopt);
        UiTest::TearDown();
    }
};

TEST_F(PlatformServicesTest, TheErrorReportIsAMessageInTheOutboxWithItsSecretsMasked) {
    const std::string log = platform::appendingPathComponent(
        platform::FileManager::defaultManager().documentsDirectory(), ".OfxLog.txt");
    // The unnamed stream closes at the end of this statement, so the log is complete on disk
    // before the alert gets its path. Here the secret follows a tag, while the report below uses
    // NAME=value, so both spellings go through the masking.
    std::ofstream(log, std::ios::binary) << "<SONRQ><USERID>jane<USERPASS>hunter2\n</SONRQ>";
    auto screen = std::make_shared<platform::ViewController>();
    show(screen);

    const std::string report = "request USERPASS=topsecret\nstatus 2000";
    auto alert = UICustomAlertView::showBugReportAlertWithMessage(
        "Send a report?", "The bank refused the sign-on.",
        platform::Bytes(report.begin(), report.end()), screen, log);
    UICustomAlertView::sharedUICustomAlertView()->alertViewClickedButtonAtIndex(*alert, 1);
    host->runUntilIdle();

    // The cast gives null when nothing is presented as well as when another kind of screen is, and
    // the assertion stops the test before send() is called on it.
    auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
        screen->presentedViewController());
    ASSERT_TRUE(composer) << "the platform's composer is shown over the screen";
    composer->send();
    host->runUntilIdle();

    const auto sent = platform::MailComposeViewController::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, localizedString("BugReportSubject"));
    std::ifstream file(sent[0].path, std::ios::binary);
    std::stringstream message;
    message << file.rdbuf();
    const std::string text = message.str();
    EXPECT_NE(text.find("bugReport.txt"), std::string::npos);
    EXPECT_NE(text.find("ofxLog.txt"), std::string::npos);
    // The two absence checks that follow would also pass on an empty or encoded attachment;
    // finding the mask shows that they search readable text.
    EXPECT_NE(text.find("xxxxxxxx"), std::string::npos) << "the texts are readable, and masked";
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("topsecret"), std::string::npos);
    EXPECT_FALSE(UICustomAlertView::sharedUICustomAlertView()->reportData())
        << "the finished report lets go of its data";
}

} // namespace
} // namespace ledrix
