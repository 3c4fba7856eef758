// Alerts, the wait window and the locator's services: which field carries the text, the wait
// window giving way to alerts, the recoloured look, the error-report mail and what it masks,
// the wait window's box, the synchronisation counter and the one image picker.
#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/toolkit_hosts.h"
#include "ui/wait_view.h"

#include "ui/ui_test_support.h"

#include "logic/transactions/form_alerts.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace ledrix {
namespace {

using testing::HasSubstr;
using testing::Not;

class AlertsTest : public test::UiTest {};

// Two Messager names differ by one letter. The "Wih" form puts the text in the title and leaves an
// empty message, while the "With" form puts it in the message and leaves the title unset. Mixing
// them up moves the text to the other field.
TEST_F(AlertsTest, ErrorAlertPutsTheTextInTheTitleTheDelegateFormInTheMessage) {
    auto titled = Messager::showErrorAlertWihMessage("The file is damaged.");
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title(), "The file is damaged.");
    EXPECT_EQ(titled->message(), "");
    EXPECT_EQ(titled->numberOfButtons(), 1);
    EXPECT_EQ(titled->buttonTitleAtIndex(0), localizedString("OkButtonTitle"));
    // An index of -1 means that no button is marked as cancel, although the alert does have its OK
    // button.
    EXPECT_EQ(titled->cancelButtonIndex(), -1);
    EXPECT_EQ(titled->accessibilityLabel(), "Message");

    auto delegate = std::make_shared<platform::AlertViewDelegate>();
    auto message = Messager::showErrorAlertWithMessage("Choose an account.", delegate, 12);
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->title());
    EXPECT_EQ(message->message(), "Choose an account.");
    EXPECT_EQ(message->tag(), 12);
    EXPECT_EQ(message->delegate(), delegate);
    EXPECT_EQ(Messager::showErrorAlertWihMessage("x", delegate)->tag(), 0);
    auto both = Messager::showAlertWihTitle("Sync", "Done.");
    EXPECT_EQ(both->title(), "Sync");
    EXPECT_EQ(both->message(), "Done.");
}

// The wait window also holds the idle timer off, so hiding it has to give the timer back. An alert
// does this on its own unless hiding is disabled, as it is for work that goes on behind the alert.
TEST_F(AlertsTest, AlertsHideTheWaitWindowUnlessHidingIsDisabled) {
    app->showWaitWindowWithType(kWaitViewTypeCreateBackup);
    ASSERT_TRUE(app->isWaitWindowShown());
    EXPECT_TRUE(platform::Application::sharedApplication().isIdleTimerDisabled());
    Messager::showErrorAlertWihMessage("Backup failed.");
    EXPECT_FALSE(app->isWaitWindowShown());
    EXPECT_FALSE(platform::Application::sharedApplication().isIdleTimerDisabled());

    app->disableHideWaitWindow();
    app->showWaitWindowWithType(kWaitViewTypeRepairDatabase);
    UICustomAlertView::showAlertWithMessage("Still repairing.");
    EXPECT_TRUE(app->isWaitWindowShown());
    // Hiding has to be enabled again before hideWaitWindow is called, since the window was kept up
    // under the disabled state.
    app->enableHideWaitWindow();
    app->hideWaitWindow();
    EXPECT_FALSE(app->isWaitWindowShown());
}

TEST_F(AlertsTest, RecolouredAlertShowsTheFrameColourWhereOnlyTheFrameMaskCovers) {
    auto alert = Messager::showErrorAlertWihMessage("Recoloured");
    // The layer has no picture to sample until the pending drawing has run, so this comes before
    // contents() is read.
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "alert_error");
    auto contents = alert->layer().contents();
    ASSERT_TRUE(contents);
    const double height = alert->bounds().size.height;
    // 3.5 points in from the left edge, half-way down: inside the frame ring, below the title.
    const auto pixel = contents->pixelColor(static_cast<int>(3.5 * contents->scale()),
                                            static_cast<int>(height / 2 * contents->scale()));
    EXPECT_NEAR(pixel.red * 255, 189, 2);
    EXPECT_NEAR(pixel.green * 255, 194, 2);
    EXPECT_NEAR(pixel.blue * 255, 207, 2);
    EXPECT_NEAR(pixel.alpha, 1, 0.01);
    // The middle shows the inner area in the palette's brown.
    const auto middle = contents->pixelColor(static_cast<int>(alert->bounds().size.width),
                                             static_cast<int>(height));
    // The sample is taken at pixel (width, height), which is the middle when the scale is 2: a
    // width of 280 points is 560 pixels, and pixel 280 is half-way. The tolerance of 20 is wider
    // than the 2 used for the frame, so this checks the general shade rather than an exact colour.
    EXPECT_LT(std::abs(middle.red * 255 - 142), 20);
}

// Nothing of the screen behind shows through the body: drawn over white and over black, its
// pixels are the same.
TEST_F(AlertsTest, TheAlertBodyIsOpaque) {
    auto alert = Messager::showErrorAlertWihMessage("Opaque");
    host->runUntilIdle();
    auto contents = alert->layer().contents();
    ASSERT_TRUE(contents);
    const platform::Size size = contents->size();
    // Paints a full background first and the alert picture over it, at scale 2. What is left of
    // the background in the result is therefore what the alert lets through.
    auto over = [&](const platform::Color& behind) {
        auto context = platform::GraphicsContext::makeBitmap(size, 2);
        context->setFillColor(behind);
        context->fillRect({{0, 0}, size});
        context->drawImage(*contents, {{0, 0}, size});
        return context->makeImage();
    };
    auto white = over(platform::Color::whiteColor()), black = over(platform::Color::blackColor());
    // Samples the centre, a point near the left edge, one near the bottom and one near the right
    // edge. The corners are left out of the comparison.
    for (const platform::Point p :
         {platform::Point{size.width / 2, size.height / 2}, platform::Point{12, size.height / 2},
          platform::Point{size.width / 2, size.height - 12},
          platform::Point{size.width - 12, 40}}) {
        // Names the failing point in the message, as the same three checks run for each point.
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        const auto a = white->pixelColor(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
        const auto b = black->pixelColor(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
        // Half of one step in 255 is allowed for rounding. A body with alpha 0.99 would already
        // differ by 0.01 between white and black, about 2.5 steps, and fail.
        EXPECT_NEAR(a.red, b.red, 0.5 / 255);
        EXPECT_NEAR(a.green, b.green, 0.5 / 255);
        EXPECT_NEAR(a.blue, b.blue, 0.5 / 255);
    }
}

// Stands in for the mail screen: it records the screen and the mail of a present() call and keeps
// the completion callback without calling it. A test thus decides when, and with which result, the
// mail ends.
class RecordingComposer : public ReportMailComposer {
public:
    bool canSendMail() override { return available; }
    void present(const std::shared_ptr<platform::ViewController>& screen, ReportMail mail,
                 Finished finished) override {
        screens.push_back(screen);
        mails.push_back(std::move(mail));
        // Only the latest callback is kept, and a test that needs the report finished has to call
        // it itself.
        done = std::move(finished);
    }
    bool available = true;
    std::vector<std::shared_ptr<platform::ViewController>> screens;
    std::vector<ReportMail> mails;
    Finished done;
};

// Swaps in the recording composer for the length of a test. The alert holder is a shared object
// that carries the report, its text, the screen and the log name from showing the alert to the
// button click, so it has to be emptied between tests.
class BugReportTest : public AlertsTest {
protected:
    void SetUp() override {
        AlertsTest::SetUp();
        setReportMailComposer(composer);
    }
    void TearDown() override {
        // The composer is taken out first, so nothing that runs later in the teardown can reach
        // this fixture's recorder through the global setting.
        setReportMailComposer(nullptr);
        // The holder outlives the test. A report or log name left in it would show up in the mail
        // of the next one.
        UICustomAlertView::sharedUICustomAlertView()->clearClassFields();
        UICustomAlertView::sharedUICustomAlertView()->setLogFileName(std::nullopt);
        AlertsTest::TearDown();
    }
    std::string writeDocument(const std::string& name, const std::string& text) {
        const std::string path = platform::appendingPathComponent(
            platform::FileManager::defaultManager().documentsDirectory(), name);
        // Binary mode keeps the line ends as given, which the masking checks compare byte for
        // byte. The temporary stream closes at the end of the statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string text(const ReportMailAttachment& attachment) {
        return std::string(attachment.data.begin(), attachment.data.end());
    }
    std::shared_ptr<RecordingComposer> composer = std::make_shared<RecordingComposer>();
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
};

TEST_F(BugReportTest, DoNotSendClearsTheReportAndShowsNoComposer) {
    auto alert = UICustomAlertView::showBugReportAlertWithMessage(
        "Send a report?", "Download failed", platform::Bytes{'a'}, screen, std::nullopt);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), localizedString("BugReportDoNotSendButtonTitle"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), localizedString("BugReportSendButtonTitle"));
    auto holder = UICustomAlertView::sharedUICustomAlertView();
    EXPECT_TRUE(holder->reportData());
    // The button's delegate method is called directly with the index: 0 is "do not send" and 1 is
    // "send". The holder then drops the data, the message and the screen together.
    holder->alertViewClickedButtonAtIndex(*alert, 0);
    EXPECT_FALSE(holder->reportData());
    EXPECT_EQ(holder->reportMessage(), "");
    EXPECT_FALSE(holder->viewController());
    EXPECT_TRUE(composer->mails.empty());
}

// Masking replaces the value after USERID, USERPASS and NEWUSERPASS with eight x's whatever its
// length, so "jane" and "topsecret" look alike. A value ends at "&", "<" or a line end, as the
// samples show, and the text around it, such as "status 2000", stays as it was.
TEST_F(BugReportTest, SendPreparesTheMaskedReportAndLogWithSubjectAndBody) {
    const std::string log = writeDocument(
        ".OfxLog.txt", "<SONRQ><USERID>jane<USERPASS>hunter2\n<NEWUSERPASS>s3cret</NEWUSERPASS>");
    const std::string report = "OFX request USERPASS=topsecret&USERID=jane\nstatus 2000";
    auto alert = UICustomAlertView::showBugReportAlertWithMessage(
        "Send a report?", "The bank refused the sign-on.",
        platform::Bytes(report.begin(), report.end()), screen, log);
    UICustomAlertView::sharedUICustomAlertView()->alertViewClickedButtonAtIndex(*alert, 1);

    ASSERT_EQ(composer->mails.size(), 1u);
    EXPECT_EQ(composer->screens[0], screen);
    const ReportMail& mail = composer->mails[0];
    EXPECT_EQ(mail.subject, localizedString("BugReportSubject"));
    EXPECT_TRUE(mail.toRecipients.empty()); // no support address set
    // The report comes first and the log second, which the index checks below rely on. The log
    // also loses its leading dot on the way: ".OfxLog.txt" is attached as "ofxLog.txt".
    ASSERT_EQ(mail.attachments.size(), 2u);
    EXPECT_EQ(mail.attachments[0].fileName, "bugReport.txt");
    EXPECT_EQ(mail.attachments[0].mimeType, "text/plain");
    EXPECT_EQ(text(mail.attachments[0]),
              "OFX request USERPASS=xxxxxxxx&USERID=xxxxxxxx\nstatus 2000");
    EXPECT_EQ(mail.attachments[1].fileName, "ofxLog.txt");
    EXPECT_EQ(text(mail.attachments[1]),
              "<SONRQ><USERID>xxxxxxxx<USERPASS>xxxxxxxx\n<NEWUSERPASS>xxxxxxxx</NEWUSERPASS>");
    const auto& bundle = platform::Bundle::mainBundle();
    EXPECT_EQ(mail.body, localizedString("BugReportBody") + "\n" +
                             localizedString("ErrorDialogTitle") +
                             ":\n\tThe bank refused the sign-on. \n " + bundle.displayName() + " " +
                             bundle.buildVersion());

    // The holder keeps the report until the composer says it has finished, so the data is gone
    // only after this call.
    composer->done(ReportMailResult::Sent, "");
    EXPECT_FALSE(UICustomAlertView::sharedUICustomAlertView()->reportData());
}

TEST_F(BugReportTest, OnlyBankLogsOfTheDocumentsFolderAreAttached) {
    platform::UserDefaults::standardUserDefaults()->setObject(
        platform::PropertyListValue(std::string("support@example.org")), kSupportAddressSetting);
    // The file lies in the documents folder but does not bear the bank log's name, so it is left
    // out. With no report data given either, the mail has no attachment at all.
    const std::string other = writeDocument("notes.txt", "USERPASS=leak");
    auto alert = UICustomAlertView::showBugReportAlertWithMessage("?", "Failed", std::nullopt,
                                                                  screen, other);
    UICustomAlertView::sharedUICustomAlertView()->alertViewClickedButtonAtIndex(*alert, 1);
    ASSERT_EQ(composer->mails.size(), 1u);
    EXPECT_TRUE(composer->mails[0].attachments.empty());
    EXPECT_EQ(composer->mails[0].toRecipients, std::vector<std::string>{"support@example.org"});
}

TEST_F(BugReportTest, WithoutMailTheUserIsToldAndNothingIsPrepared) {
    // With no way to send mail, present() must not be called, and the user gets an alert with the
    // reason instead.
    composer->available = false;
    auto alert = UICustomAlertView::showBugReportAlertWithMessage("?", "Failed", std::nullopt,
                                                                  screen, std::nullopt);
    UICustomAlertView::sharedUICustomAlertView()->alertViewClickedButtonAtIndex(*alert, 1);
    EXPECT_TRUE(composer->mails.empty());
    // Lets the new alert reach the window, as the view tree is read right after.
    host->runUntilIdle();
    EXPECT_THAT(host->dumpViewTree(), HasSubstr(localizedString("EmailNotConfiguredMessage")));
}

TEST_F(BugReportTest, WithoutAScreenTheComposerGoesOnTheLocatorsModalScreen) {
    auto tabs = std::make_shared<platform::TabBarController>();
    auto first = std::make_shared<platform::ViewController>();
    tabs->setViewControllers({first}, false);
    app->setTabBarController(tabs);
    show(tabs);
    // The screen is passed as null, so the holder has to ask the locator for one. With a single
    // tab that presents nothing, that is the tab's own controller.
    auto alert = UICustomAlertView::showBugReportAlertWithMessage("?", "Failed", std::nullopt,
                                                                  nullptr, std::nullopt);
    UICustomAlertView::sharedUICustomAlertView()->alertViewClickedButtonAtIndex(*alert, 1);
    ASSERT_EQ(composer->screens.size(), 1u);
    EXPECT_EQ(composer->screens[0], first);
}

class WaitWindowTest : public test::UiTest {};

// The box starts at x 10 and is 300 wide, so its centre is 10 + 150 = 160. The spinner's top lies
// 10 points below the box's top, 100 + 10 = 110.
TEST_F(WaitWindowTest, SpinnerSitsCentredAtTheBoxTop) {
    auto wait = app->waitView();
    wait->setActiveRect({10, 100, 300, 120});
    const platform::Rect spinner = wait->activityIndicator()->frame();
    EXPECT_DOUBLE_EQ(spinner.origin.x + spinner.size.width / 2, 160);
    EXPECT_DOUBLE_EQ(spinner.origin.y, 110);
}

TEST_F(WaitWindowTest, SecondLineSwitchesToKindZeroAndGrowsTheBox) {
    auto wait = app->waitView();
    app->showWaitWindowWithType(kWaitViewTypeSync);
    EXPECT_EQ(wait->text(), localizedString("WaitViewTypeSyncString"));
    EXPECT_EQ(wait->boxRect(), WaitView::kDefaultActiveRect);
    // A second line drops the sync kind for the default one, with its general message, and makes
    // the box 60 points higher.
    wait->setSubText("12 of 40 transactions");
    EXPECT_EQ(wait->type(), kWaitViewTypeDefault);
    EXPECT_EQ(wait->text(), localizedString("WaitMessage"));
    EXPECT_EQ(wait->boxRect().size.height, WaitView::kDefaultActiveRect.size.height + 60);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "wait_window_second_line");
    // The kind is set before the second line is emptied, to show that an empty line shrinks the
    // box back but leaves the kind alone.
    wait->setType(kWaitViewTypeExport);
    wait->setSubText("");
    EXPECT_EQ(wait->type(), kWaitViewTypeExport);
    EXPECT_EQ(wait->boxRect(), WaitView::kDefaultActiveRect);
    // A kind without a text of its own gives an empty string rather than the text of the kind
    // before.
    wait->setType(18);
    EXPECT_EQ(wait->text(), "");
}

TEST_F(WaitWindowTest, ShowingAgainChangesTheKindAndKeepsItInFront) {
    app->showWaitWindowWithType(kWaitViewTypeImport);
    // The cover is added after the wait window and so lies above it. Showing the window again must
    // lift the same view back to the front, not just change its kind.
    auto cover = std::make_shared<platform::View>(platform::Rect{0, 0, 10, 10});
    host->window().addSubview(cover);
    app->showWaitWindowWithType(kWaitViewTypeExport);
    EXPECT_EQ(host->window().subviews().back(), app->waitView());
    EXPECT_EQ(app->waitView()->type(), kWaitViewTypeExport);
    EXPECT_TRUE(app->waitView()->activityIndicator()->isAnimating());
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "wait_window");
}

class RecordingIndicator : public ShowiCloudIndicatorDelegate {
public:
    void reloadSyncIndicator() override {
        ++reloads;
        // Once one redraw has come from another thread the flag stays false, so a single wrong
        // call among hundreds is still seen at the end.
        onMainThread = onMainThread && platform::Queue::isMainThread();
    }
    int reloads = 0;
    bool onMainThread = true;
};

class LocatorTest : public test::UiTest {};

TEST_F(LocatorTest, SyncCounterNeverGoesBelowZeroAndRedrawsOnTheMainQueue) {
    auto indicator = std::make_shared<RecordingIndicator>();
    app->setICloudIndicatorDelegate(indicator);
    // Hiding at zero leaves the counter at zero but still asks for a redraw, which counts in the
    // total below.
    app->hideSyncIndicator();
    EXPECT_EQ(app->indicatorShowSyncRun(), 0);
    std::thread cloud([this] {
        for (int i = 0; i < 100; ++i)
            app->showSyncIndicator();
        for (int i = 0; i < 150; ++i)
            app->hideSyncIndicator();
    });
    // The thread must be done before the counter is read. Of its 150 hides the last 50 find the
    // counter at zero and leave it there.
    cloud.join();
    EXPECT_EQ(app->indicatorShowSyncRun(), 0);
    app->showSyncIndicator();
    app->showSyncIndicator();
    EXPECT_EQ(app->indicatorShowSyncRun(), 2);
    EXPECT_EQ(indicator->reloads, 0); // the redraws wait for the main queue
    host->runUntilIdle();
    // One redraw for each call so far: 1 early hide, 100 shows, 150 hides and 2 more shows make
    // 253.
    EXPECT_EQ(indicator->reloads, 253);
    EXPECT_TRUE(indicator->onMainThread);
    // Clearing drops the count from 2 to 0 in one step and so adds a single redraw, not two.
    app->clearSyncIndicator();
    EXPECT_EQ(app->indicatorShowSyncRun(), 0);
    host->runUntilIdle();
    EXPECT_EQ(indicator->reloads, 254);
    // Without a delegate only the counter changes.
    app->setICloudIndicatorDelegate({});
    app->showSyncIndicator();
    host->runUntilIdle();
    EXPECT_EQ(indicator->reloads, 254);
    EXPECT_EQ(app->indicatorShowSyncRun(), 1);
}

// Without a factory there is no picker. With one, the picker is made at the first request and
// kept, so asking again returns the same object and the factory runs once.
TEST_F(LocatorTest, OneImagePickerForTheRun) {
    EXPECT_FALSE(app->imagePickerController());
    int made = 0;
    app->setImagePickerFactory([&made] {
        ++made;
        return std::make_shared<platform::ViewController>();
    });
    auto first = app->imagePickerController();
    EXPECT_TRUE(first);
    EXPECT_EQ(app->imagePickerController(), first);
    EXPECT_EQ(made, 1);
}

TEST_F(LocatorTest, ModalScreenFollowsWhatTheSelectedTabPresents) {
    auto tabs = std::make_shared<platform::TabBarController>();
    auto selected = std::make_shared<platform::ViewController>();
    tabs->setViewControllers({selected}, false);
    app->setTabBarController(tabs);
    show(tabs);
    EXPECT_EQ(app->controllerForPresentModal(), selected);

    auto navigation = std::make_shared<platform::NavigationController>(
        std::make_shared<platform::ViewController>());
    selected->presentModalViewController(navigation, false);
    auto above = std::make_shared<platform::ViewController>();
    navigation->presentModalViewController(above, false);
    host->runUntilIdle();
    // The search stops at a navigation controller, even though this one presents another screen
    // itself. With plain controllers, as below, it goes on to the topmost one.
    EXPECT_EQ(app->controllerForPresentModal(), navigation);

    // The first chain has to go before the same tab controller can present another.
    selected->dismissModalViewControllerAnimated(false);
    auto plain = std::make_shared<platform::ViewController>();
    selected->presentModalViewController(plain, false);
    auto second = std::make_shared<platform::ViewController>();
    plain->presentModalViewController(second, false);
    host->runUntilIdle();
    EXPECT_EQ(app->controllerForPresentModal(), second);
}

class RecordingAnalytics : public AnalyticsReporter {
public:
    void logError(const std::string& identifier, const std::string& message,
                  const std::string& exception) override {
        // Joins the three parts with bars, so one string comparison checks the identifier, the
        // message and the exception text along with their order.
        errors.push_back(identifier + "|" + message + "|" + exception);
    }
    void logEvent(const std::string&) override {}
    std::vector<std::string> errors;
};

TEST_F(LocatorTest, UncaughtExceptionsAreReportedAsCrash) {
    auto analytics = std::make_shared<RecordingAnalytics>();
    ZembraLedrixAppDelegate::setAnalyticsReporter(analytics);
    ZembraLedrixAppDelegate::reportUncaughtException("bad_alloc");
    // The reporter is set through a static method and is not tied to this test's app object, so it
    // is taken out before the checks.
    ZembraLedrixAppDelegate::setAnalyticsReporter(nullptr);
    EXPECT_EQ(analytics->errors, std::vector<std::string>{"Uncaught|Crash!|bad_alloc"});
}

class ToolkitHostsTest : public test::UiTest {
protected:
    void SetUp() override {
        test::UiTest::SetUp();
        // The hosts are installed after the base SetUp, which first prepares the app and window
        // that their alerts and wait windows appear in.
        installToolkitHosts();
    }
    void TearDown() override {
        setFormAlerts(nullptr);
        test::UiTest::TearDown();
    }
    // Counts how often the text occurs in the dumped view tree, after letting pending alerts
    // appear. A result of 1 thus means both that the alert is there and that it was not shown
    // twice.
    int alertsShowing(const std::string& text) {
        host->runUntilIdle();
        const std::string dump = host->dumpViewTree();
        int count = 0;
        for (std::size_t at = dump.find(text); at != std::string::npos;
             at = dump.find(text, at + 1))
            ++count;
        return count;
    }
};

TEST_F(ToolkitHostsTest, DatabaseErrorAlertShowsOncePerStore) {
    auto store = openProfile();
    ASSERT_TRUE(store);
    host->runUntilIdle();
    store->showDatabaseErrorAlertOnce();
    store->showDatabaseErrorAlertOnce();
    EXPECT_EQ(alertsShowing(localizedString("ErrorWorkDatabaseMessage")), 1);
    // The store host registered before keeps its other duties.
    EXPECT_THAT(storeEvents().takeEvents(), Not(testing::Contains(HasSubstr("alert"))));
}

TEST_F(ToolkitHostsTest, RefusedFormCheckShowsMessagersAlertAndStoreWaitsUseTheWaitWindow) {
    // The form checks and the store know only their host interfaces. These calls go through those
    // interfaces and look for the effect on the real alert and wait window.
    formAlerts()->showErrorAlertWihMessage(localizedString("ClassTypeErrorMessage"));
    EXPECT_EQ(alertsShowing(localizedString("ClassTypeErrorMessage")), 1);
    storeHost()->showWaitWindow(kWaitViewTypeRepairDatabase);
    EXPECT_TRUE(app->isWaitWindowShown());
    EXPECT_EQ(app->waitView()->type(), kWaitViewTypeRepairDatabase);
    storeHost()->hideWaitWindow();
    EXPECT_FALSE(app->isWaitWindowShown());
}

} // namespace
} // namespace ledrix
