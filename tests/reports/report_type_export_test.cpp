// The report output screen on the headless host: its three rows, printing behind the wait window
// a tenth of a second later, and e-mail and file sharing handed to the delegate, which closes the
// screen; without a delegate those rows leave it open.
#include "support/ui_fixture.h"

#include "reports/report_output.h"
#include "reports/report_type_export_view_controller.h"
#include "store/text_lookup.h"
#include "ui/app_delegate.h"

#include "platform/host/headless_host.h"
#include "platform/uikit/navigation_controller.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

class CountingReportOutput : public ReportOutputService {
public:
    // Printing reports success and only counts the call, so the tests can tell which output ran
    // without producing one.
    bool print() override {
        ++prints;
        return true;
    }
    void subEmailButtonClick(const std::shared_ptr<platform::ViewController>&) override { ++mails; }
    void iTunesButtonClick(const std::shared_ptr<platform::ViewController>&) override { ++saves; }
    int prints = 0, mails = 0, saves = 0;
};

class OutputChoice : public UIBaseViewControllerDelegate {
public:
    void baseViewControllerItemSelected(UIBaseViewController&, const std::any& item) override {
        // The screen hands over the row index as an int. Any other type in the std::any makes the
        // cast throw, which fails the test.
        chosen.push_back(std::any_cast<int>(item));
    }
    std::vector<int> chosen;
};

class ReportTypeExportTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        service = std::make_shared<CountingReportOutput>();
        // The service is set globally, not per screen, so TearDown has to take it out again or the
        // next test would still find this one.
        setReportOutputService(service);
        // The empty bottom screen gives the stack something to return to when the screen under
        // test closes.
        navigation = std::make_shared<platform::NavigationController>(
            std::make_shared<platform::ViewController>());
        show(navigation);
    }
    void TearDown() override {
        setReportOutputService(nullptr);
        UiTest::TearDown();
    }
    std::shared_ptr<ReportTypeExportViewController> open() {
        auto screen = std::make_shared<ReportTypeExportViewController>();
        navigation->pushViewController(screen, false);
        runUntilIdle();
        return screen;
    }
    std::shared_ptr<CountingReportOutput> service;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(ReportTypeExportTest, RowsPrintHereAndHandMailAndSharingToTheDelegate) {
    auto screen = open();
    test::writeScreenshotIfAsked(*host, "report_output_screen");
    EXPECT_EQ(screen->reportsNameArray(),
              (std::vector<std::string>{localizedString("Print"), localizedString("Email"),
                                        localizedString("iTunes")}));
    ASSERT_TRUE(host->findViewWithText(localizedString("Email")));

    // Print: the wait window first, the report a tenth of a second later.
    ASSERT_TRUE(host->tapText(localizedString("Print")));
    runUntilIdle();
    EXPECT_TRUE(app->isWaitWindowShown());
    // Running until idle does not reach the delayed print. Only moving the clock on by 0.1 seconds
    // does, so a print made directly on the tap would fail here.
    EXPECT_EQ(service->prints, 0);
    advance(0.1);
    runUntilIdle();
    EXPECT_EQ(service->prints, 1);
    app->hideWaitWindow();

    // Without a delegate the other rows do nothing.
    ASSERT_TRUE(host->tapText(localizedString("Email")));
    runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), screen);

    auto choice = std::make_shared<OutputChoice>();
    screen->setDelegate(choice);
    ASSERT_TRUE(host->tapText(localizedString("iTunes")));
    runUntilIdle();
    // Closing the screen may take time on the host's clock, so a second passes before the stack is
    // looked at.
    advance(1);
    runUntilIdle();
    // The delegate receives the row's index counted from zero: sharing is the third row, hence 2.
    EXPECT_EQ(choice->chosen, std::vector<int>{2});
    EXPECT_NE(navigation->topViewController(), screen);
}

TEST_F(ReportTypeExportTest, TheOutputSheetRunsTheChosenOutputAndCancelNothing) {
    auto tab = std::make_shared<platform::ViewController>();
    navigation->pushViewController(tab, false);
    runUntilIdle();
    // Each pass opens the sheet anew and taps one button, with cancel first. The counters are not
    // reset between passes.
    for (const char* key : {"CancelButtonTitle", "PrintPieChartReportTitle", "EmailButtonClick",
                            "iTunesButtonTitle"}) {
        ASSERT_TRUE(ReportOutputSheet::showInScreen(tab));
        runUntilIdle();
        // The sheet gets a second to finish appearing before the tap, and another one after it, so
        // that it is gone before the next pass shows a new one.
        advance(1);
        runUntilIdle();
        test::writeScreenshotIfAsked(*host, "report_output_sheet");
        ASSERT_TRUE(host->tapText(localizedString(key))) << key;
        runUntilIdle();
        advance(1);
        runUntilIdle();
    }
    // Four taps leave each counter at exactly 1, so cancel ran no output and no button ran more
    // than its own.
    EXPECT_EQ(service->prints, 1);
    EXPECT_EQ(service->mails, 1);
    EXPECT_EQ(service->saves, 1);
}

} // namespace
} // namespace ledrix
