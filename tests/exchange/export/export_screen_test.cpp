// The export screen on the headless host with an opened profile: every format through every
// channel as a person taps them (the file in the documents folder, the composer and its outbox,
// the print job through stand-in CUPS programs), the channel row following the format, the
// action-sheet paths calling the channel they name, the period row following the export filter,
// no printer, the help panel, the QIF account type list and the More tab's registration.
#include "reports/report_filter_test_support.h"

#include "exchange/export/export_filter_screen.h"
#include "exchange/export/export_screen.h"

#include "shell/shell_screens.h"
#include "ui/app_delegate.h"
#include "ui/custom_segmented_control.h"
#include "ui/help_view.h"

#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/formatters.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/helper_program.h"
#include "platform/services/mail_compose_view_controller.h"
#include "platform/services/print_interaction_controller.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/action_sheet.h"
#include "platform/uikit/button.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

using Screen = ExportListViewController;

class ExportScreenTest : public test::ReportFilterScreensTest {
protected:
    void SetUp() override {
        ReportFilterScreensTest::SetUp();
        // Both lists belong to their classes and not to a test, so leftovers of an earlier test in
        // the same process would spoil the counts below, which start from zero.
        platform::MailComposeViewController::resetSentMessagesForTesting();
        platform::PrintInteractionController::resetForTesting();
        // Stand-ins of the desktop's programs: no mail program, and CUPS only when a test writes
        // its lpstat and lp.
        std::filesystem::create_directories(bin());
        // The search path holds this one folder, so an lpstat or lp installed on the machine is
        // not picked up and a helper exists once writeStub has made it.
        platform::setHelperSearchPath(std::vector<std::string>{bin()});
        // An expense inside the export period.
        const auto account = addAccount("Wallet", Balance::kCash);
        auto expense = std::make_shared<Transaction>();
        expense->setTransactionType(
            store->getLogicForType<TransactionType>()->getTransactionTypeByIdentifier(0));
        expense->setCashFlow(account);
        expense->setSum(12.5);
        // The dereference relies on these components forming a valid date; noon keeps the expense
        // well away from the day's borders.
        const Date day = *platform::Calendar::currentCalendar().dateFromComponents(
            {.year = 2013, .month = 3, .day = 5, .hour = 12});
        expense->setDate(day);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without its expense.
        ASSERT_TRUE(store->getLogicForType<Transaction>()->addObject(expense));
        // Four days before to twenty days after the expense gives about 1 to 25 March 2013. The
        // distances are in seconds, so a clock change in between may move the hour of the end.
        settings->setExportBeginDate(day.addingTimeInterval(-4 * 86400));
        settings->setExportEndDate(day.addingTimeInterval(20 * 86400));
    }
    void TearDown() override {
        // Without this the override would outlive the test, and later tests would look for
        // programs in this test's folder.
        platform::setHelperSearchPath(std::nullopt);
        platform::PrintInteractionController::resetForTesting();
        ReportFilterScreensTest::TearDown();
    }
    std::string bin() const { return documentsPath("bin"); }
    // Writes a shell script that stores its arguments, one per line, in a file named after itself
    // plus ".args" and then prints the given output. A stub "lp" thus leaves bin()/lp.args for the
    // print test to read. Path and output stand inside single quotes in the script, so neither may
    // contain one.
    void writeStub(const std::string& name, const std::string& output) {
        const std::string path = bin() + "/" + name;
        std::ofstream script(path);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << path
               << ".args'\nprintf '%s' '" << output << "'\n";
        // The script must be flushed and closed before it runs; Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::shared_ptr<Screen> openScreen() {
        auto screen = std::make_shared<Screen>();
        push(screen);
        return screen;
    }
    // Taps segment `index` of a segmented control as a finger would.
    void tapSegment(const UICustomSegmentedControl& control, int index) {
        // Takes the segments as equally wide and aims at the middle of one: in a control 300 wide
        // with three segments, index 1 gives x = 150. The control must have items, and the index
        // counts the segments shown at the moment of the tap.
        const double width = control.bounds().size.width / control.items().size();
        host->tap(control.convertPointToView({width * (index + 0.5), 15}, nullptr));
        settle();
    }
    // Chooses format and channel by tapping, then the export button; waits out the delay.
    void exportBy(Screen& screen, int format, int channel) {
        // The format has to come first, because the channel row depends on it: the print segment
        // exists only while PDF is chosen. The channel cell is fetched after that tap, as the
        // change of format may have replaced it.
        tapSegment(*screen.exportTypeCell()->segmentedControl(), format);
        tapSegment(*screen.exportMethodCell()->segmentedControl(), channel);
        // The export button under the rows (the title shows the same word).
        const auto& footer = screen.tableView()->tableFooterView();
        // ASSERT macros return from this helper and not from the test that called it, so after a
        // failure here the test still runs its own checks.
        ASSERT_TRUE(footer && !footer->subviews().empty());
        ASSERT_TRUE(host->tap(*footer->subviews().front()));
        // The wait window is up from the tap on; the export runs when the host's clock passes the
        // delay, so its results may be checked only after the advance and settle below.
        EXPECT_TRUE(app->isWaitWindowShown());
        host->advance(Screen::kExportDelaySeconds);
        settle();
    }
    // Gives bare file names, not paths, and an empty list if the folder can't be read. The PDF
    // made for printing lies in the account's folder instead, see profilePdf, and is looked up
    // there.
    std::vector<std::string> exportFiles() const {
        std::vector<std::string> found;
        for (const auto& name : platform::FileManager::defaultManager()
                                    .contentsOfDirectoryAtPath(BaseProvider::documentsPath())
                                    .value_or(std::vector<std::string>{}))
            if (name.starts_with("LedrixExport"))
                found.push_back(name);
        return found;
    }
    void removeExportFiles() {
        for (const auto& name : exportFiles())
            platform::FileManager::defaultManager().removeItemAtPath(
                platform::appendingPathComponent(BaseProvider::documentsPath(), name));
    }
    // Where the print channel puts its report. The tests compare this path with the recorded job
    // and with lp's arguments, and check that the file is gone afterwards.
    std::string profilePdf() const {
        return platform::appendingPathComponent(store->accountPath(), "LedrixExport.pdf");
    }
    // A missing file reads as an empty string, so a search for the expected text then fails as an
    // ordinary expectation.
    static std::string fileText(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void dismissAlerts() {
        // Several alerts may be stacked; settling after a tap lets the dismissed one go before the
        // next is looked for, and the loop ends when no OK button is found.
        while (tapFrontmostKey("OkButtonTitle"))
            settle();
    }
};

// One screen serves the seven cases in turn, so a case also starts from the format and channel the
// previous one left. Files are cleared before a case and alerts closed after it, which lets the
// counts inside hold for that case alone.
TEST_F(ExportScreenTest, EachFormatThroughEachChannel) {
    // The lpstat answer names one printer that accepts requests, and lp confirms the job; the
    // print case needs both.
    writeStub("lpstat", "office accepting requests");
    writeStub("lp", "request id is office-1");
    struct Case {
        const char* name;
        int format;
        int channel;
        const char* extension;
    };
    const Case cases[] = {
        {"PDF by e-mail", Screen::kFormatPdf, Screen::kChannelEmail, ".pdf"},
        {"PDF to file sharing", Screen::kFormatPdf, Screen::kChannelFileSharing, ".pdf"},
        {"PDF to the printer", Screen::kFormatPdf, Screen::kChannelPrint, ".pdf"},
        {"QIF by e-mail", Screen::kFormatQif, Screen::kChannelEmail, ".qif"},
        {"QIF to file sharing", Screen::kFormatQif, Screen::kChannelFileSharing, ".qif"},
        {"CSV by e-mail", Screen::kFormatCsv, Screen::kChannelEmail, ".csv"},
        {"CSV to file sharing", Screen::kFormatCsv, Screen::kChannelFileSharing, ".csv"},
    };
    auto screen = openScreen();
    test::writeScreenshotIfAsked(*host, "export_screen");
    // Sent messages pile up over the loop, so the three e-mail cases expect totals of 1, 2 and 3.
    std::size_t mailed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeExportFiles();
        exportBy(*screen, c.format, c.channel);
        EXPECT_FALSE(app->isWaitWindowShown());
        const auto files = exportFiles();
        switch (c.channel) {
        case Screen::kChannelFileSharing:
            // Fatal, because the next check reads files[0].
            ASSERT_EQ(files.size(), 1u);
            EXPECT_TRUE(files[0].ends_with(c.extension)) << files[0];
            EXPECT_TRUE(showsKey("iTunesExportSuccessfull"));
            break;
        case Screen::kChannelEmail: {
            // The shared pointer keeps the composer alive, so its message can still be read after
            // sending has dismissed it from the screen.
            auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
                screen->modalViewController());
            ASSERT_TRUE(composer);
            ASSERT_EQ(composer->message().attachments.size(), 1u);
            EXPECT_TRUE(composer->message().attachments[0].fileName.ends_with(c.extension));
            composer->send();
            settle();
            EXPECT_EQ(platform::MailComposeViewController::sentMessages().size(), ++mailed);
            EXPECT_FALSE(screen->modalViewController());
            // The attachment went into the outbox with the message.
            bool inOutbox = false;
            // The folder still holds the messages of earlier cases and may nest them, so the
            // search is recursive and one match anywhere is enough.
            for (const auto& item :
                 std::filesystem::recursive_directory_iterator(platform::mailOutboxDirectory()))
                inOutbox = inOutbox ||
                           item.path().filename() == composer->message().attachments[0].fileName;
            EXPECT_TRUE(inOutbox);
            break;
        }
        default: {
            const auto jobs = platform::PrintInteractionController::printJobs();
            // The case table has a single print entry and SetUp cleared the list, hence exactly
            // one job.
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_TRUE(jobs[0].printed);
            EXPECT_EQ(jobs[0].path, profilePdf());
            // The stub's argument file proves that the program was really started with the
            // report's path, beyond the job being recorded.
            EXPECT_NE(fileText(bin() + "/lp.args").find(profilePdf()), std::string::npos);
            // The print dialog's end removes the report.
            EXPECT_FALSE(std::filesystem::exists(profilePdf()));
            EXPECT_TRUE(files.empty());
            break;
        }
        }
        // An alert left open would lie over the controls the next case has to tap.
        dismissAlerts();
    }
}

// Calls the sheet's callback directly with a sheet that is not shown. The two button indexes have
// to lead to different channels, and both paths go through the same delay as the export button.
TEST_F(ExportScreenTest, TheSheetPathsCallTheChannelTheyName) {
    auto screen = openScreen();
    auto sheet = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::weak_ptr<platform::ActionSheetDelegate>(),
        localizedString("CancelButtonTitle"), std::nullopt,
        std::vector<std::string>{localizedString("iTunes"), localizedString("EmailButtonClick"),
                                 localizedString("PrintPieChartReportTitle")});
    // The three other titles take the indexes 0 to 2, so cancel comes after them.
    ASSERT_EQ(sheet->cancelButtonIndex(), 3);
    // Index 0 the shared folder, 1 the mail.
    screen->actionSheetClickedButtonAtIndex(*sheet, 0);
    host->advance(Screen::kExportDelaySeconds);
    settle();
    EXPECT_EQ(exportFiles().size(), 1u);
    // No composer after index 0 shows that the file was shared and not mailed as well.
    EXPECT_FALSE(screen->modalViewController());
    dismissAlerts();
    removeExportFiles();
    screen->actionSheetClickedButtonAtIndex(*sheet, 1);
    host->advance(Screen::kExportDelaySeconds);
    settle();
    auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
        screen->modalViewController());
    ASSERT_TRUE(composer);
    EXPECT_FALSE(app->isWaitWindowShown());
    // The draft deleted, the composer lets the export go.
    composer->deleteDraft();
    settle();
    EXPECT_FALSE(screen->modalViewController());
}

TEST_F(ExportScreenTest, ThePrintChannelIsOfferedOnlyForThePdf) {
    auto screen = openScreen();
    // Looks the control up on each call: a change of format may replace the row, and a stored
    // pointer would then show the old segments.
    const auto channels = [&] { return screen->exportMethodCell()->segmentedControl(); };
    EXPECT_EQ(channels()->items().size(), 2u);
    EXPECT_EQ(screen->exportTypeCell()->segmentedControl()->selectedIndex(), Screen::kFormatQif);
    // File sharing is not the first segment, so finding it still selected after the switch to PDF
    // shows that the choice survives the growth from two to three channels.
    tapSegment(*channels(), Screen::kChannelFileSharing);
    tapSegment(*screen->exportTypeCell()->segmentedControl(), Screen::kFormatPdf);
    EXPECT_EQ(channels()->items().size(), 3u);
    EXPECT_EQ(channels()->selectedIndex(), Screen::kChannelFileSharing);
    const auto cell = screen->exportMethodCell();
    screen->setSelectedIndex(Screen::kFormatPdf);
    EXPECT_EQ(screen->exportMethodCell(), cell) << "PDF again keeps the row";
    tapSegment(*channels(), Screen::kChannelPrint);
    test::writeScreenshotIfAsked(*host, "export_screen_pdf_print");
    // CSV has no print channel, so the selected segment disappears and the selection falls back to
    // e-mail.
    tapSegment(*screen->exportTypeCell()->segmentedControl(), Screen::kFormatCsv);
    EXPECT_EQ(channels()->items().size(), 2u);
    EXPECT_EQ(channels()->selectedIndex(), Screen::kChannelEmail);
    EXPECT_TRUE(showsKey("iTunes"));
    EXPECT_FALSE(showsKey("PrintPieChartReportTitle"));
}

TEST_F(ExportScreenTest, WithoutAPrinterThePdfIsNotPrintedAndTheUserIsTold) {
    // Here lpstat runs but lists no printer. No lp stub is written, as the export has to stop
    // before it would be needed.
    writeStub("lpstat", "");
    auto screen = openScreen();
    exportBy(*screen, Screen::kFormatPdf, Screen::kChannelPrint);
    EXPECT_TRUE(showsKey("PrinterNotAvailable"));
    EXPECT_FALSE(app->isWaitWindowShown());
    EXPECT_TRUE(platform::PrintInteractionController::printJobs().empty());
    EXPECT_FALSE(std::filesystem::exists(profilePdf()));
}

TEST_F(ExportScreenTest, ThePeriodRowFollowsTheExportFilter) {
    auto screen = openScreen();
    // Built from the current settings on each call, so the same expression gives the expected text
    // before and after the period changes. The table's width goes in because the formatter takes
    // it into account.
    const auto summary = [&] {
        return localizedString("ReportFiltrTitle") + " (" +
               Formatters::shared().stringFromBeginDate(std::optional(settings->exportBeginDate()),
                                                        std::optional(settings->exportEndDate()),
                                                        screen->tableView()->bounds().size.width) +
               ")";
    };
    EXPECT_EQ(screen->filterSummaryText(), summary());
    EXPECT_TRUE(showsText(summary()));
    // The report period is not the export's.
    settings->setReportsBeginDate(settings->exportBeginDate().addingTimeInterval(-400 * 86400));
    EXPECT_EQ(screen->filterSummaryText(), summary());

    ASSERT_TRUE(host->tapText(localizedString("ReportFiltrTitle")));
    settle();
    auto filter = top<ExportFilterViewController>();
    ASSERT_TRUE(filter);
    tapRow(*filter, {0, 0});
    // Forty days before 1 March is 20 January 2013, so the new text can't be mistaken for the old
    // one.
    const Date earlier = filter->beginDate().addingTimeInterval(-40 * 86400);
    filter->dateTimeValueChanges(*filter->dateView(), earlier);
    filter->backButtonClick();
    settle();
    EXPECT_EQ(top<Screen>(), screen);
    // Read after the way back, so the test leaves open at which moment the filter screen stores
    // the date.
    EXPECT_EQ(settings->exportBeginDate(), earlier);
    EXPECT_TRUE(showsText(summary())) << summary();
}

TEST_F(ExportScreenTest, TheHelpPanelComesAndGoes) {
    auto screen = openScreen();
    ASSERT_TRUE(screen->helpView());
    EXPECT_TRUE(screen->helpView()->isHidden());
    screen->infoButtonClick();
    settle();
    EXPECT_FALSE(screen->helpView()->isHidden());
    // Checked besides the hidden flag, because a panel can be unhidden and still be transparent.
    EXPECT_EQ(screen->helpView()->alpha(), 1);
    EXPECT_EQ(screen->helpView()->text(), localizedString("iTunesExportHelpText"));
    test::writeScreenshotIfAsked(*host, "export_screen_help");
    host->tap(*screen->helpView()->closeHelpButton());
    settle();
    EXPECT_TRUE(screen->helpView()->isHidden());
}

// The root controller acts as the list's delegate and collects what is reported to it, so one tap
// must leave one item there, the row's index, and bring the root back to the top.
TEST_F(ExportScreenTest, TheAccountTypeListMarksTheTypeItWasOpenedWithAndReportsThePick) {
    auto list = std::make_shared<QifAccountTypeListViewController>(2);
    list->setDelegate(root);
    push(list);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, row})->accessoryType() ==
                      platform::TableViewCellAccessoryType::Checkmark,
                  row == 2)
            << row;
    tapRow(*list, {0, 1});
    ASSERT_EQ(root->items.size(), 1u);
    EXPECT_EQ(root->last<int>(), 1);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(ExportScreenTest, TheMoreTabsExportRowOpensTheScreen) {
    // A copy of the registrations, put back at the end because they are shared by the whole
    // process and later tests would otherwise see the export screen's entry.
    const auto before = shellScreens();
    registerExportScreens();
    EXPECT_TRUE(std::dynamic_pointer_cast<Screen>(shellScreens().exportList()));
    setShellScreens(before);
}

} // namespace
} // namespace ledrix
