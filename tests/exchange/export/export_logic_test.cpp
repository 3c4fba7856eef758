// The export driver and the PDF report on a small book: files of 1000 transactions with their
// names and encodings, a failed write never reported as success, both filters and the settings
// file untouched by an export, the report PDF read back word by word with pdftotext -bbox, and
// the mail composer's message.
#include "exchange/export/export_books_test_support.h"

#include "exchange/export/diagram_report_pdf.h"
#include "exchange/export/export_filter.h"
#include "exchange/export/export_logic.h"
#include "exchange/export/pdf_transaction_tables.h"
#include "exchange/export/report_output_export.h"
#include "logic/accounts/balance_logic.h"
#include "logic/rules/formatters.h"
#include "logic/rules/string_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/user_defaults.h"
#include "platform/host/headless_host.h"
#include "platform/services/helper_program.h"
#include "platform/services/mail_compose_view_controller.h"
#include "platform/services/print_interaction_controller.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/application.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/window.h"
#include "reports/report_output.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"
#include "ui/app_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <unistd.h>

namespace ledrix::testing {
namespace {

// The top left corner of a word's box and its text, as pdftotext gives them. The y value grows
// down the page, so a smaller yMin is higher up.
struct ReportPdfWord {
    double xMin, yMin;
    std::string text;
};
using ReportPdfPage = std::vector<ReportPdfWord>;

// Lets pdftotext write the word boxes to an HTML file beside the PDF, then scans that file for
// page and word tags in their order. The result is empty when the command fails, so callers must
// check it before they take the first page.
std::vector<ReportPdfPage> reportPdfWords(const std::string& pdfPath) {
    std::vector<ReportPdfPage> pages;
    const std::string htmlPath = pdfPath + ".html";
    if (std::system(("pdftotext -bbox '" + pdfPath + "' '" + htmlPath + "'").c_str()) != 0)
        return pages;
    std::ifstream in(htmlPath);
    std::stringstream html;
    html << in.rdbuf();
    const std::string text = html.str();
    // Matches either the start of a page or one whole word element. Groups 1 to 3 are xMin, yMin
    // and the text; the right and lower edges are matched but not kept.
    const std::regex token(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="[-0-9.]+">([^<]*)</word>)re");
    for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
        if (it->str(0) == "<page ") {
            // A page is added at its own tag, so a page without words still counts and the indexes
            // stay true.
            pages.emplace_back();
        } else if (!pages.empty()) {
            std::string word = it->str(3);
            // The ampersand is replaced last. A word printed as &lt; arrives as &amp;lt; and must
            // come out as &lt; again; with the ampersand first it would turn into a plain
            // less-than sign.
            for (auto [entity, plain] :
                 {std::pair<std::string_view, std::string_view>{"&quot;", "\""},
                  {"&lt;", "<"},
                  {"&gt;", ">"},
                  {"&amp;", "&"}})
                for (auto at = word.find(entity); at != std::string::npos;
                     at = word.find(entity, at + 1))
                    word.replace(at, entity.size(), plain);
            pages.back().push_back({std::stod(it->str(1)), std::stod(it->str(2)), word});
        }
    }
    return pages;
}

// Compares whole words, so an amount must match with its currency sign and commas. The pointer
// leads into the page and holds only while the page is alive and unchanged; null means the word is
// not there.
const ReportPdfWord* firstWord(const ReportPdfPage& page, const std::string& text) {
    for (const auto& word : page)
        if (word.text == text)
            return &word;
    return nullptr;
}

// Binary, since byte-order marks, UTF-16 text and PDF data are compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs exports inside a headless application. Its window shows the alerts, an empty view
// controller takes the part of the screen that started the export, and the files land in the
// documents or the profile folder, where the tests look for them.
class ExportDriverTest : public ExportBooksTest {
protected:
    void SetUp() override {
        ExportBooksTest::SetUp();
        // Device settings (mail available, saved-documents folder) start fresh in every test.
        platform::UserDefaults::resetStandardUserDefaults();
        // Reports for mail and print are written into the profile folder, so it must exist before
        // an export starts.
        platform::FileManager::defaultManager().createDirectoryAtPath(folder.path("profile"), true);
        host = std::make_unique<platform::HeadlessHost>();
        app = std::make_shared<ZembraLedrixAppDelegate>();
        // The delegate gets its window before it creates the wait view, and both are ready before
        // the application hands the delegate out.
        app->setWindow(host->windowPointer());
        app->createWaitView(host->window().bounds());
        platform::Application::sharedApplication().setDelegate(app);
        screen = std::make_shared<platform::ViewController>();
        host->window().addSubview(screen->view());
        // Both filters are set to 2013, the year of the test transactions; without this the export
        // filter would show the current month.
        settings->setExportBeginDate(local(2013, 1, 1));
        settings->setExportEndDate(local(2013, 12, 31));
        settings->setReportsBeginDate(local(2013, 1, 1));
        settings->setReportsEndDate(local(2013, 12, 31));
        // The list of sent messages is shared by the whole process, so messages of an earlier test
        // are dropped here.
        platform::MailComposeViewController::resetSentMessagesForTesting();
    }
    void TearDown() override {
        // Work still queued is finished first, while the window and the delegate it may use are
        // alive.
        runUntilIdle();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(
            platform::kMailAvailableSetting);
        // The shared application outlives the test, so it lets go of the delegate before that is
        // released. The base fixture, which was set up first, is taken down after the host.
        platform::Application::sharedApplication().setDelegate(nullptr);
        screen.reset();
        app.reset();
        host.reset();
        ExportBooksTest::TearDown();
        platform::UserDefaults::resetStandardUserDefaults();
    }
    // Asked anew at each call, because a test may move the documents folder.
    std::string documents() const {
        return platform::FileManager::defaultManager().documentsDirectory();
    }
    std::vector<std::string> exportFiles() const {
        auto names = platform::FileManager::defaultManager().contentsOfDirectoryAtPath(documents());
        std::vector<std::string> found;
        for (const auto& name : names.value_or(std::vector<std::string>{}))
            if (name.starts_with("LedrixExport"))
                found.push_back(name);
        // A directory listing has no promised order. Sorting puts the numbered files in sequence,
        // so that an index can stand for the file number.
        std::sort(found.begin(), found.end());
        return found;
    }
    bool shows(const std::string& key) {
        // Alerts may come up through queued work, so that is run before the text is looked for.
        runUntilIdle();
        return host->findViewWithText(localizedString(key)) != nullptr;
    }
    // Expenses of 2013 on consecutive days.
    void addExpenses(int count) {
        // One database transaction around all inserts keeps thousands of rows fast.
        execute("BEGIN");
        // Sums run from 1 to count. The day runs past the end of January into later months and
        // starts over after 360 days, so row 359 is on 26 December, row 360 is on 1 January again,
        // and no row leaves 2013.
        for (int i = 0; i < count; ++i)
            addTransaction(0, 1 + i, local(2013, 1, 1 + i % 360), wallet, food->primaryKey());
        execute("COMMIT");
    }

    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ZembraLedrixAppDelegate> app;
    std::shared_ptr<platform::ViewController> screen;
};

// Grows one book step by step to the sizes around the limit of 1000 rows per file and exports it
// at each size. Exactly 1000 rows already give a numbered file, while 999 rows, and even none,
// give one file without a number.
TEST_F(ExportDriverTest, FilesOfAThousandTransactionsWithTheirNamesAndEncodings) {
    struct Case {
        const char* name;
        int transactions;
        std::vector<std::size_t> rowsPerFile; // empty: the one file without a number
        bool numbered;
    };
    const Case cases[] = {
        {"nothing", 0, {0}, false},
        {"under a chunk", 999, {999}, false},
        {"exactly a chunk", 1000, {1000}, true},
        {"two and a half chunks", 2500, {1000, 1000, 500}, true},
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Adds just the difference to the previous case: 999 rows, then 1, then 1500. The cases
        // must therefore stand in rising order of size.
        addExpenses(c.transactions - added);
        added = c.transactions;
        // Files of the previous case go first, or they would be counted with the new ones.
        for (const auto& name : exportFiles())
            platform::FileManager::defaultManager().removeItemAtPath(
                platform::appendingPathComponent(documents(), name));
        auto exporter = std::make_shared<ExportLogic>(store);
        exporter->exportDataWithType(ExportLogic::kQif, ExportLogic::kToDocuments, 0);
        const auto files = exportFiles();
        // Must hold before the loop, which uses the file index to look up the expected row count.
        ASSERT_EQ(files.size(), c.rowsPerFile.size());
        const std::string base = ExportLogic::exportBaseName(platform::Date::now());
        for (std::size_t i = 0; i < files.size(); ++i) {
            // File numbers start at 1. The expected name passes through the same clean-up a file
            // name needs, so that it can be compared with the name on the disk.
            const std::string expected = StringMethods::sanitizeFileNameString(
                ExportLogic::exportFileName(base, c.numbered, static_cast<int>(i) + 1, true));
            EXPECT_EQ(files[i], expected);
            const std::string text =
                fileBytes(platform::appendingPathComponent(documents(), files[i]));
            EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF")) << "QIF has no byte-order mark";
            // Each QIF record ends with a line holding a caret, so a caret right after a line
            // break counts one transaction. The type line at the top has none.
            EXPECT_EQ(countOf(text, "\n^"), c.rowsPerFile[i]);
        }
        EXPECT_TRUE(shows("iTunesExportSuccessfull"));
    }
    // CSV: UTF-16 little-endian with its byte-order mark, a header line and one line per row,
    // replacing the file of the same name.
    auto exporter = std::make_shared<ExportLogic>(store);
    exporter->exportDataWithType(ExportLogic::kCsv, ExportLogic::kToDocuments, 0);
    exporter->exportDataWithType(ExportLogic::kCsv, ExportLogic::kToDocuments, 0);
    std::vector<std::string> csv;
    // The QIF files of the last case are still in the folder, so the CSV files are picked by their
    // ending.
    for (const auto& name : exportFiles())
        if (name.ends_with(".csv"))
            csv.push_back(name);
    // Three files for 2500 rows even after two exports, so the second export replaced the files of
    // the first.
    ASSERT_EQ(csv.size(), 3u);
    const std::string text = fileBytes(platform::appendingPathComponent(documents(), csv[2]));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 2), std::string("\xFF\xFE"));
    // A line break in UTF-16 little-endian is the two bytes 0A 00. The length is given because a
    // zero byte would otherwise end the literal. The third file has 500 rows and a header line, so
    // 501 breaks.
    EXPECT_EQ(countOf(text, std::string("\n\0", 2)), 501u);
}

// Tries all three kinds, since each writes its file in its own format, and checks two sides of a
// failure: the success text must be missing and the error must be on the screen.
TEST_F(ExportDriverTest, AFailedWriteShowsTheErrorAndLeavesTheSettingsAsTheyWere) {
    addExpenses(3);
    const std::string settingsBefore = fileBytes(folder.path("SettingsData.plist"));
    // A documents folder below a plain file cannot be written, not even by root.
    std::ofstream(folder.path("plain")) << "x";
    platform::FileManager::defaultManager().setDocumentsDirectory(folder.path("plain/Documents"));
    for (int kind : {ExportLogic::kCsv, ExportLogic::kQif, ExportLogic::kPdf}) {
        SCOPED_TRACE(kind);
        auto exporter = std::make_shared<ExportLogic>(store);
        exporter->exportReportDataWithType(kind, ExportLogic::kToDocuments, 1);
        runUntilIdle();
        EXPECT_FALSE(shows("iTunesExportSuccessfull"));
        // Searched as a part of the whole view tree, so the message may carry more text around
        // these words.
        EXPECT_NE(host->dumpViewTree().find("could not be written"), std::string::npos);
    }
    EXPECT_EQ(fileBytes(folder.path("SettingsData.plist")), settingsBefore);
}

// The two filters choose opposite accounts, Wallet for the export and Card for the reports, so a
// report that used the wrong one would list the wrong account. A third stored account list serves
// as a witness that an export does not borrow it and leave it changed.
TEST_F(ExportDriverTest, ExportsReadTheirFilterAsAValueAndWriteNoSettings) {
    addExpenses(5);
    addTransaction(1, 300, local(2013, 2, 1), card, salary->primaryKey());
    settings->setExportCashFlow({store->getLogicForType<Balance>()->account(wallet)});
    settings->setReportsCashFlow({store->getLogicForType<Balance>()->account(card)});
    settings->setFutureBalanceArray({store->getLogicForType<Balance>()->account(card)});
    // Taken after the setters above, so any later difference was made by an export.
    const std::string settingsBefore = fileBytes(folder.path("SettingsData.plist"));
    int updates = 0;
    // Counts the announced settings changes. The block refers to a local counter, so the observer
    // is removed before the test ends.
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        BaseSettingsHandler::kUpdateSettingsNotification, nullptr, nullptr,
        [&](const platform::Notification&) { ++updates; });

    ExportLogic(store).exportDataWithFilter(exportFilterOfSettings(*settings, true),
                                            ExportLogic::kPdf, ExportLogic::kToDocuments, 0);
    auto report = std::make_shared<ExportLogic>(store);
    report->exportReportDataWithType(ExportLogic::kPdf, ExportLogic::kToDocuments, 1);
    runUntilIdle();
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    // No notification and an unchanged file together cover a change in memory as well as one on
    // the disk.
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(fileBytes(folder.path("SettingsData.plist")), settingsBefore);
    ASSERT_TRUE(settings->futureBalanceArray());
    ASSERT_EQ(settings->futureBalanceArray()->size(), 1u);
    EXPECT_EQ(settings->futureBalanceArray()->front()->primaryKey(), card);
    // The reports tab's PDF lists the card's salary only, under its report filter.
    const auto pages =
        reportPdfWords(platform::appendingPathComponent(documents(), "LedrixExport.pdf"));
    // An empty result means that pdftotext did not run or failed, so the test ends here and does
    // not reach for a first page.
    if (pages.empty())
        LEDRIX_WITHOUT_READER("pdftotext (poppler-utils)");
    EXPECT_TRUE(firstWord(pages[0], "Card"));
    EXPECT_FALSE(firstWord(pages[0], "Wallet"));
}

// Builds reports directly, without the driver, and checks where words stand on the page. The
// heights are compared with a tolerance because a word's box does not begin exactly at the y its
// text was drawn at.
class ReportPdfTest : public ExportDriverTest {
protected:
    void SetUp() override {
        ExportDriverTest::SetUp();
        // A skip or fatal failure in SetUp keeps the test body from running, so the tests below
        // need no check of their own for the reader.
        if (std::system("pdftotext -v > /dev/null 2>&1") != 0)
            LEDRIX_WITHOUT_READER("pdftotext (poppler-utils)");
    }
    // Writes one report and reads its words back. If no file was made, the failure is recorded and
    // an empty list returned, so callers check the page count before they use a page.
    std::vector<ReportPdfPage> build(const TransactionFilter& filter, int fromReports) {
        DiagramReportPdf report(store);
        auto path = report.fileNameExportPdf(filter, fromReports);
        EXPECT_TRUE(path);
        // LEDRIX_UI_SCREENSHOTS=DIR keeps each report for a look.
        if (const char* keep = std::getenv("LEDRIX_UI_SCREENSHOTS"); keep && path) {
            // The name is the test's name and a running number, so a test that builds two reports
            // keeps both.
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            platform::FileManager::defaultManager().copyItemAtPath(
                *path, platform::appendingPathComponent(
                           keep, std::string(info->name()) + std::to_string(++kept_) + ".pdf"));
        }
        return path ? reportPdfWords(*path) : std::vector<ReportPdfPage>{};
    }
    // Belongs to the fixture object, which is new for each test, so the numbers begin at 1 every
    // time.
    int kept_ = 0;
};

TEST_F(ReportPdfTest, FromTheReportsTabThePeriodLineAndTheTablesWithoutPies) {
    addExpenses(3);
    // Large enough to show lost precision: a 32-bit float holds only even whole numbers at this
    // size and would print 20,000,000.00.
    addTransaction(1, 20000000.55, local(2013, 3, 1), wallet, salary->primaryKey());
    const auto pages =
        build(reportFilterOfSettings(*settings, false), DiagramReportPdf::kFromReports);
    // Four transactions must fit on one page.
    ASSERT_EQ(pages.size(), 1u);
    const auto* period = firstWord(pages[0], "January");
    ASSERT_TRUE(period);
    EXPECT_NEAR(period->yMin, 30, 4);
    // No pie: the first group's title band begins at y 60, its header row right below it.
    const auto* firstTable = firstWord(pages[0], "Expenses");
    ASSERT_TRUE(firstTable);
    EXPECT_GE(firstTable->yMin, 60);
    EXPECT_LT(firstTable->yMin, 90);
    const auto* header = firstWord(pages[0], "Date");
    ASSERT_TRUE(header);
    EXPECT_NEAR(header->yMin, 110, 6);
    EXPECT_TRUE(firstWord(pages[0], "$20,000,000.55"));
}

// The same book is drawn twice. With income alone its pie takes the first place at y 60; with both
// kinds that place belongs to the expense pie.
TEST_F(ReportPdfTest, ExportScreenPiesFollowTheTypesAskedForAndKeepTheCents) {
    addExpenses(3);
    addTransaction(1, 20000000.55, local(2013, 3, 1), wallet, salary->primaryKey());
    TransactionFilter filter = exportFilterOfSettings(*settings, false);
    // The filter holds keys and not numbers, so the key of type 1, income, is looked up; value()
    // throws if there is none.
    filter.transactionType = {TransactionType::primaryKeyForIndentifier(1).value()};
    auto pages = build(filter, DiagramReportPdf::kFromExportScreen);
    ASSERT_FALSE(pages.empty());
    EXPECT_FALSE(firstWord(pages[0], "Expenses"));
    const auto* income = firstWord(pages[0], "Income");
    ASSERT_TRUE(income);
    EXPECT_NEAR(income->yMin, 60, 4) << "the pie block starts at y 30, its title 30 below";
    std::size_t exact = 0;
    // Adds 1 for each word that equals the full amount. Salary is the only income, so the total of
    // the pie and its one legend entry show the same figure.
    for (const auto& word : pages[0])
        exact += word.text == "$20,000,000.55";
    EXPECT_GE(exact, 2u) << "the centre total and the legend amount";

    // Both kinds: the expense pie first, then the income pie.
    pages = build(exportFilterOfSettings(*settings, false), DiagramReportPdf::kFromExportScreen);
    ASSERT_FALSE(pages.empty());
    // At the height where the income title stood in the first report, which proves the order of
    // the two pies.
    const auto* expenses = firstWord(pages[0], "Expenses");
    ASSERT_TRUE(expenses);
    EXPECT_NEAR(expenses->yMin, 60, 4);
}

// Twenty categories with equal sums give twenty legend entries, more than fit below the pie on the
// first page.
TEST_F(ReportPdfTest, ALegendLongerThanThePageGoesOnOnTheNextPage) {
    for (int i = 0; i < 20; ++i) {
        auto category = addCategory("Cost" + std::to_string(i), Categories::kFlowExpense);
        addTransaction(0, 100, local(2013, 4, 1 + i), wallet, category->primaryKey());
    }
    const auto pages =
        build(exportFilterOfSettings(*settings, false), DiagramReportPdf::kFromExportScreen);
    ASSERT_GE(pages.size(), 2u);
    // The smallest yMin among the legend words, that is the topmost entry of the second page. It
    // stays at 1e9 if no entry got there, and the check below then fails.
    double lowest = 1e9;
    for (const auto& word : pages[1])
        if (word.text.starts_with("Cost"))
            lowest = std::min(lowest, word.yMin);
    EXPECT_NEAR(lowest, 32, 4) << "the legend goes on from y 30";
}

// Follows who keeps the export alive. The caller drops its pointer while the composer is still
// open, and the exporter must last until the composer is done, because it then deletes the report
// file. Two further exports cover the text formats and a device without mail.
TEST_F(ExportDriverTest, MailCarriesTheReportAndTheExportLivesUntilTheComposerFinished) {
    addExpenses(2);
    std::weak_ptr<ExportLogic> watched;
    {
        // This pointer ends with the block, so afterwards the weak pointer shows whether something
        // else still holds the exporter.
        auto exporter = std::make_shared<ExportLogic>(store);
        exporter->setDelegate(screen);
        watched = exporter;
        exporter->exportReportDataWithType(ExportLogic::kPdf, ExportLogic::kByMail, 1);
    }
    runUntilIdle();
    ASSERT_FALSE(watched.expired()) << "the composer's delegate is held";
    auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
        screen->modalViewController());
    // The composer is presented over the controller that was set as delegate, so it is found there
    // as the modal controller.
    ASSERT_TRUE(composer);
    const auto message = composer->message();
    const std::string subject = "Financial report from Ledrix";
    EXPECT_EQ(message.subject, subject);
    EXPECT_EQ(message.body, "<h3>" + subject + "</h3>");
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].mimeType, "application/pdf");
    EXPECT_EQ(message.attachments[0].fileName, "LedrixExport.pdf");
    // The attachment was written to the profile folder, not to the documents the user sees, and it
    // is still there while the composer is open.
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(
        folder.path("profile/LedrixExport.pdf")));
    // Cancelling and then dropping the draft finishes the composer. The queue is run before the
    // checks, which expect both the exporter and its file to be gone.
    composer->cancel();
    composer->deleteDraft();
    runUntilIdle();
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(
        folder.path("profile/LedrixExport.pdf")));

    // CSV and QIF files go as plain text; without mail the files stay and the user is told.
    auto csv = std::make_shared<ExportLogic>(store);
    csv->setDelegate(screen);
    csv->exportDataWithType(ExportLogic::kCsv, ExportLogic::kByMail, 0);
    runUntilIdle();
    composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
        screen->modalViewController());
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    EXPECT_EQ(composer->message().attachments[0].mimeType, "text/plain");
    composer->cancel();
    composer->deleteDraft();
    runUntilIdle();

    // Switches mail off for this device; TearDown removes the setting again.
    platform::UserDefaults::standardUserDefaults()->setBool(false, platform::kMailAvailableSetting);
    // The CSV export left its file in the documents, so the folder is emptied to let the last
    // check count the QIF file alone.
    for (const auto& name : exportFiles())
        platform::FileManager::defaultManager().removeItemAtPath(
            platform::appendingPathComponent(documents(), name));
    auto qif = std::make_shared<ExportLogic>(store);
    qif->setDelegate(screen);
    qif->exportDataWithType(ExportLogic::kQif, ExportLogic::kByMail, 0);
    // Without mail no composer opens: the user sees the message and the file stays in the
    // documents folder.
    EXPECT_TRUE(shows("EmailNotConfiguredMessage"));
    EXPECT_FALSE(screen->modalViewController());
    EXPECT_EQ(exportFiles().size(), 1u);
}

TEST_F(ExportDriverTest, PrintingPreparesTheSharedControllerAndCompletingDeletesTheReport) {
    addExpenses(2);
    DiagramReportPdf report(store);
    // The controller is shared and not owned here, so it is neither deleted nor kept.
    auto* printer = report.printReport(DiagramReportPdf::kFromReports);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->printInfo().jobName, "LedrixExport");
    // The controller is given the path of the file and not its data, so the file must exist until
    // printing is completed.
    EXPECT_EQ(printer->printingItem(), folder.path("profile/LedrixExport.pdf"));
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(printer->printingItem()));
    report.completePrint();
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(
        folder.path("profile/LedrixExport.pdf")));
}

// The reports tab's output sheet as the export subsystem carries it out, on the headless host.
class ReportOutputTest : public ExportDriverTest {
protected:
    void SetUp() override {
        // The base fixture comes first, since the settings changed below are reset there and the
        // folder is made there.
        ExportDriverTest::SetUp();
        registerExportServices();
        // The print controller is shared by the process, so it is reset before and after each
        // test.
        platform::PrintInteractionController::resetForTesting();
        platform::FileManager::defaultManager().createDirectoryAtPath(folder.path("bin"), true);
        // Programs are looked up in this empty folder alone, so a test never reaches a real
        // printer; it sees just the stubs it writes itself.
        platform::setHelperSearchPath(std::vector<std::string>{folder.path("bin")});
        platform::UserDefaults::standardUserDefaults()->setObject(
            folder.path("Saved"), platform::kSavedDocumentsFolderSetting);
        addExpenses(2);
    }
    void TearDown() override {
        // The search path, the print controller and the output service are global, so they are put
        // back before the base fixture goes.
        platform::setHelperSearchPath(std::nullopt);
        platform::PrintInteractionController::resetForTesting();
        setReportOutputService(nullptr);
        ExportDriverTest::TearDown();
    }
    // Opens the sheet anew and taps the button with the given text. Queued work runs before the
    // tap, so that the button is there, and after it, so that the chosen action has been carried
    // out on return.
    void choose(const std::string& key) {
        auto sheet = ReportOutputSheet::showInScreen(screen);
        ASSERT_TRUE(sheet);
        runUntilIdle();
        ASSERT_TRUE(host->tapText(localizedString(key))) << key;
        runUntilIdle();
    }
    // Writes a shell script that stands for a system program. It stores its arguments one per line
    // in NAME.args and prints a fixed answer, so a call with -t LedrixExport leaves the lines "-t"
    // and "LedrixExport". A later call overwrites the arguments of an earlier one.
    void writeStub(const std::string& name, const std::string& output) {
        const std::string path = folder.path("bin/" + name);
        std::ofstream script(path);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
               << folder.path(name + ".args") << "'\nprintf '%s' '" << output << "'\n";
        // Closed before it is run: the text must be on the disk, and a file still open for writing
        // may be refused by the system.
        script.close();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::string profilePdf() { return folder.path("profile/LedrixExport.pdf"); }
};

// Cancel is tried first, while the folder is still empty, so any file found afterwards would be
// its doing.
TEST_F(ReportOutputTest, CancelDoesNothingAndFileSharingReplacesTheReportInTheDocuments) {
    choose("CancelButtonTitle");
    EXPECT_TRUE(exportFiles().empty());
    EXPECT_FALSE(screen->modalViewController());

    choose("iTunesButtonTitle");
    EXPECT_EQ(exportFiles(), std::vector<std::string>{"LedrixExport.pdf"});
    EXPECT_TRUE(shows("iTunesExportSuccessfull"));
    // Kept for comparison. A transaction is added before the second export, so a replaced report
    // must differ in its bytes while the number of files stays at one.
    const std::string first =
        fileBytes(platform::appendingPathComponent(documents(), "LedrixExport.pdf"));
    addTransaction(0, 77, local(2013, 6, 1), wallet, food->primaryKey());
    choose("iTunesButtonTitle");
    EXPECT_EQ(exportFiles().size(), 1u);
    EXPECT_NE(fileBytes(platform::appendingPathComponent(documents(), "LedrixExport.pdf")), first);
    // The documents hold the report, and no working copy stays behind in the profile folder.
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(profilePdf()));
}

TEST_F(ReportOutputTest, EmailOpensTheComposerWithTheReportOverTheScreen) {
    choose("EmailButtonClick");
    auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
        screen->modalViewController());
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    EXPECT_EQ(composer->message().attachments[0].fileName, "LedrixExport.pdf");
    // Sending finishes the composer as well, and the report in the profile folder is deleted just
    // as after a cancel.
    composer->send();
    runUntilIdle();
    EXPECT_EQ(platform::MailComposeViewController::sentMessages().size(), 1u);
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(profilePdf()));
}

TEST_F(ReportOutputTest, PrintHandsTheReportToLpAndDeletesItWhenTheDialogFinishes) {
    // The answer of lpstat makes a printer known, and lp answers as if it had taken the job. The
    // next test leaves both out.
    writeStub("lpstat", "office accepting requests");
    writeStub("lp", "request id is office-1");
    choose("PrintPieChartReportTitle");
    const std::string args = fileBytes(folder.path("lp.args"));
    // One argument per line, so the job title must follow -t directly as an argument of its own.
    EXPECT_NE(args.find("-t\nLedrixExport\n"), std::string::npos) << args;
    EXPECT_NE(args.find(profilePdf()), std::string::npos);
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(profilePdf()));
}

TEST_F(ReportOutputTest, WithoutAPrinterTheReportIsSavedAndThePathReported) {
    // No stub was written, so neither lpstat nor lp is found and the report goes to the
    // saved-documents folder.
    choose("PrintPieChartReportTitle");
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(profilePdf()));
    const std::string saved = folder.path("Saved/LedrixExport.pdf");
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(saved));
    EXPECT_NE(host->dumpViewTree().find(saved), std::string::npos);
}

// A household's first quarter: checking, savings and a card that starts with a debt; 28
// transactions with two transfers out of checking (to savings, and paying the card) and a
// sub-category. Exported through the driver into the documents folder and read back by
// independent readers, each account must come out with its balance in the books.
class ThreeAccountExportTest : public ExportDriverTest {
protected:
    void SetUp() override {
        ExportDriverTest::SetUp();
        checking = addAccount("Checking", Balance::kCash);
        savings = addAccount("Savings", Balance::kCash);
        setLimit(card, 3000);
        auto home = addCategory("Home", Categories::kFlowExpense);
        rent = addCategory("Rent", Categories::kFlowExpense, home);
        auto interest = addCategory("Interest", Categories::kFlowIncome);
        // A comma and quotation marks in the names, and in the descriptions below, would break a
        // CSV row that is not quoted properly.
        const std::string employer = payee("ACME, Inc.");
        const std::string grocer = payee("Grocer \"Fresh\"");
        execute("BEGIN");
        // Type 7 sets an opening balance. On the card the 350 is a debt, so it counts as minus 350
        // in what the account is worth.
        addTransaction(7, 2500, local(2013, 1, 1), checking, "");
        addTransaction(7, 8000, local(2013, 1, 1), savings, "");
        addTransaction(7, 350, local(2013, 1, 1), card, "");
        // Seven rows a month: salary, rent, interest and four purchases, 21 in all. With three
        // opening balances, the dinner, two transfers and one adjustment that makes 28.
        for (int month = 1; month <= 3; ++month) {
            addTransaction(1, 3200, local(2013, month, 15, 9), checking, salary->primaryKey(),
                           [&](Row& row) { row.payeeKey = employer; });
            describe(
                addTransaction(0, 1200, local(2013, month, 3, 10), checking, rent->primaryKey()),
                "Flat, 3rd floor");
            addTransaction(1, 6.5 * month, local(2013, month, 27, 12), savings,
                           interest->primaryKey());
            // Purchases fall on days 2, 9, 16 and 23. Their sums differ by week and month, from
            // 41.75 in the first week of January to 83.05 in the last of March, so a lost or
            // doubled row shows in the total.
            for (int week = 0; week < 4; ++week)
                addTransaction(0, 40.75 + 13.1 * week + month, local(2013, month, 2 + 7 * week, 18),
                               card, food->primaryKey(), [&](Row& row) { row.payeeKey = grocer; });
        }
        describe(addTransaction(0, 88.4, local(2013, 2, 14, 19), card, food->primaryKey()),
                 "Dinner for the whole family and the neighbours after the long winter, "
                 "with \"dessert\"; paid by card");
        // A transfer is one row with two accounts. Money leaves the first and arrives in the
        // second, so the second account and its sum are filled in here.
        addTransaction(2, 500, local(2013, 2, 20, 8), checking, "", [&](Row& row) {
            row.secondAccount = savings;
            row.secondSum = 500;
        });
        addTransaction(2, 400, local(2013, 3, 20, 8), checking, "", [&](Row& row) {
            row.secondAccount = card;
            row.secondSum = 400;
        });
        // Type 8 adjusts the balance, and its sum carries its own sign: this one lowers checking
        // by 30.25.
        addTransaction(8, -30.25, local(2013, 3, 25, 8), checking, "");
        execute("COMMIT");
        ASSERT_EQ(count("SELECT COUNT(*) FROM `transactions`"), 28);
    }
    // The first column of the first row, or -1 if there is none, so a query without a result is
    // not taken for a count of zero.
    int count(const std::string& sql) {
        Statement statement = store->prepareUncachedStatement(sql);
        return store->sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : -1;
    }
    // What each account is worth in the books at the end of the quarter, by name: the balance of
    // a cash account, the debt of a card negated.
    std::map<std::string, double> worthInTheBooks() {
        // Asks the balance logic itself, so the exports are measured against the books and not
        // against figures typed in here. By hand they are 7569.75 for checking, 8539.00 for
        // savings and -787.20 for the card. The map keeps the accounts in order of name.
        auto balances = store->getLogicForType<Balance>();
        std::map<std::string, double> worth;
        for (const std::string& key : {checking, savings, card}) {
            auto account = balances->account(key);
            const double balance = balances->getSumForObjectBeforeTransaction(
                account, nullptr, local(2014, 1, 1), false, false);
            worth[account->name()] =
                account->balanceType() == Balance::kCreditCard ? -balance : balance;
        }
        return worth;
    }
    // Exports the kind into the documents folder; the path of the one file written.
    std::string exportOne(int kind, const std::string& extension) {
        // Earlier exports are removed, so the one file found afterwards is the new one.
        for (const auto& name : exportFiles())
            platform::FileManager::defaultManager().removeItemAtPath(
                platform::appendingPathComponent(documents(), name));
        std::make_shared<ExportLogic>(store)->exportDataWithType(kind, ExportLogic::kToDocuments,
                                                                 0);
        EXPECT_TRUE(shows("iTunesExportSuccessfull"));
        const auto files = exportFiles();
        EXPECT_EQ(files.size(), 1u);
        for (const auto& name : files) {
            // Other systems show a no-break space in a file name as a box, or refuse it.
            EXPECT_EQ(name.find("\u202F"), std::string::npos) << name;
            EXPECT_EQ(name.find("\u00A0"), std::string::npos) << name;
            EXPECT_TRUE(name.ends_with(extension)) << name;
        }
        // Empty when nothing was written; the failure has been recorded by then.
        return files.empty() ? std::string()
                             : platform::appendingPathComponent(documents(), files.front());
    }
    // Amounts are compared as text with two decimals, so the tiny errors of adding doubles do not
    // matter. A sum such as -0.001 would print as -0.00 and is turned into 0.00.
    static std::string cents(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value + 0.0);
        return text == std::string("-0.00") ? "0.00" : text;
    }

    std::string checking, savings;
    std::shared_ptr<Categories> rent;
};

// Reads the file with a QIF parser of its own and adds up each account's records. The sums must
// equal the books, which works only if opening balances, the adjustment and both sides of each
// transfer are there with the right sign. Afterwards single accounts are exported and their text
// is compared directly.
TEST_F(ThreeAccountExportTest, FinanceQifReadsEachAccountsBlockWithBothSidesOfTheTransfers) {
    if (std::system("perl -MFinance::QIF -e 1 > /dev/null 2>&1") != 0)
        LEDRIX_WITHOUT_READER("Finance::QIF (libfinance-qif-perl)");
    settings->setQifAccountType(1);
    const std::string path = exportOne(ExportLogic::kQif, ".qif");
    ASSERT_FALSE(path.empty());
    const std::string script = folder.path("read.pl");
    // Prints one line per entry with tabs between the fields: A, name and type for an account, or
    // R, header, amount, category and date for a record. A missing category becomes an empty
    // field, so the date stays in its place.
    std::ofstream(script) << "use Finance::QIF;\n"
                             "my $qif = Finance::QIF->new(file => $ARGV[0]);\n"
                             "while (my $r = $qif->next) {\n"
                             "  if ($r->{header} eq 'Account') {\n"
                             "    print join(\"\\t\", 'A', $r->{name}, $r->{type}), \"\\n\";\n"
                             "  } else {\n"
                             "    print join(\"\\t\", 'R', $r->{header}, $r->{transaction},\n"
                             "               $r->{category} // '', $r->{date}), \"\\n\";\n"
                             "  }\n"
                             "}\n";
    int status = 0;
    const std::string output = commandOutput("perl " + script + " '" + path + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << output;

    // Per account: its QIF type and the records read under it.
    struct Record {
        std::string header;
        double amount;
        std::string category;
    };
    std::map<std::string, std::string> typeOf;
    std::map<std::string, std::vector<Record>> recordsOf;
    std::vector<std::string> order;
    std::string current;
    std::stringstream lines(output);
    // Lines are read in the order of the file. An account line makes its name the current one, and
    // the records after it are filed under that name until the next account line.
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        for (std::string part; std::getline(parts, part, '\t');)
            fields.push_back(part);
        // The fields are used by index below, so a broken line or an error message from perl ends
        // the test here.
        ASSERT_GE(fields.size(), 3u) << line;
        if (fields[0] == "A") {
            current = fields[1];
            typeOf[current] = fields[2];
            order.push_back(current);
            continue;
        }
        ASSERT_FALSE(current.empty()) << "a record before the first account: " << line;
        recordsOf[current].push_back(
            {fields[1], std::stod(fields[2]), fields.size() > 3 ? fields[3] : ""});
    }
    EXPECT_EQ(order.size(), 3u) << output;
    EXPECT_EQ(typeOf["Checking"], "Bank");
    EXPECT_EQ(typeOf["Savings"], "Bank");
    EXPECT_EQ(typeOf["Card"], "CCard");

    double total = 0;
    for (const auto& [name, worth] : worthInTheBooks()) {
        SCOPED_TRACE(name);
        double sum = 0;
        for (const Record& record : recordsOf[name]) {
            sum += record.amount;
            // The header above the records must agree with the type given in the account block.
            EXPECT_EQ(record.header, "Type:" + typeOf[name]);
        }
        EXPECT_EQ(cents(sum), cents(worth));
        total += sum;
    }
    // 28 rows in the books, and the two transfers appear in both of their accounts, so there are
    // two more records.
    EXPECT_EQ(recordsOf["Checking"].size() + recordsOf["Savings"].size() + recordsOf["Card"].size(),
              28u + 2u);
    // Worked out from the amounts entered in SetUp: 15321.55. The transfers are left out, because
    // what one account loses the other gains.
    EXPECT_EQ(cents(total), cents(2500 + 8000 - 350 + 3 * 3200 - 3 * 1200 + 6.5 * 6 - 30.25 -
                                  (4 * 3 * 40.75 + 3 * 13.1 * 6 + 4 * 6) - 88.4));

    // Each transfer once in each of its accounts, naming the other one.
    auto transfers = [&](const std::string& account, const std::string& other) {
        std::vector<std::string> amounts;
        for (const Record& record : recordsOf[account])
            if (record.category == "[" + other + "]")
                amounts.push_back(cents(record.amount));
        return amounts;
    };
    EXPECT_EQ(transfers("Checking", "Savings"), std::vector<std::string>{"-500.00"});
    EXPECT_EQ(transfers("Savings", "Checking"), std::vector<std::string>{"500.00"});
    EXPECT_EQ(transfers("Checking", "Card"), std::vector<std::string>{"-400.00"});
    EXPECT_EQ(transfers("Card", "Checking"), std::vector<std::string>{"400.00"});
    std::size_t rents = 0;
    // A sub-category is written as parent and child with a colon, once for the rent of each month.
    for (const Record& record : recordsOf["Checking"])
        rents += record.category == "Home:Rent";
    EXPECT_EQ(rents, 3u);

    // Chosen accounts only: savings alone is one block, its transfer in from checking included.
    settings->setExportCashFlow({store->getLogicForType<Balance>()->account(savings)});
    const std::string alone = fileBytes(exportOne(ExportLogic::kQif, ".qif"));
    EXPECT_EQ(countOf(alone, "!Account\n"), 1u) << alone;
    EXPECT_TRUE(alone.starts_with("!Account\nNSavings\nTBank\n^\n!Type:Bank\n")) << alone;
    // The transfer is stored as a row of checking, yet here it must appear from the side of
    // savings: positive, and naming checking.
    EXPECT_NE(alone.find("D2/20/2013\nT500.00\nP\nM \nL[Checking]\n^\n"), std::string::npos);
    // Checking alone holds only its own rows: the list of one account, as it always was, with
    // the sub-category read as one name.
    settings->setExportCashFlow({store->getLogicForType<Balance>()->account(checking)});
    const std::string own = fileBytes(exportOne(ExportLogic::kQif, ".qif"));
    EXPECT_TRUE(own.starts_with("!Type:Bank\nD1/01/2013\nT2500.00\nPOpeningBalance\nM \nL\n^\n"))
        << own;
    // Checking is the first account of both transfers, so no row belongs to another account and
    // the account block is not written.
    EXPECT_EQ(own.find("!Account"), std::string::npos);
    EXPECT_NE(own.find("D1/03/2013\nT-1200.00\nP\nM Flat, 3rd floor\nLHome:Rent\n^\n"),
              std::string::npos);
    // In this plain list a transfer carries the name of its type and not the other account in
    // brackets.
    EXPECT_NE(
        own.find("D2/20/2013\nT-500.00\nP\nM \nL" + localizedString("TransactionType_2") + "\n^\n"),
        std::string::npos);
}

TEST_F(ThreeAccountExportTest, PythonCsvRowsRebuildEachAccountsBalance) {
    // The system's own Python is preferred; otherwise the first one on the search path is used.
    const std::string python =
        access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import csv, json' > /dev/null 2>&1").c_str()) != 0)
        LEDRIX_WITHOUT_READER("python3");
    const std::string raw = Formatters::shared().shortDateTimeString(platform::Date::now());
    // Makes sure that the time text does contain the narrow no-break space; otherwise the check of
    // file names in exportOne would prove nothing.
    EXPECT_NE(raw.find("\u202F"), std::string::npos) << "the time pattern has no narrow space";
    const std::string path = exportOne(ExportLogic::kCsv, ".csv");
    ASSERT_FALSE(path.empty());
    // The amount column is unsigned; the type column says which way it moves the account(s).
    const std::string script = folder.path("rebuild.py");
    // Skips the header line and reads amount, accounts and type from columns 1, 2 and 6. A
    // transfer names its accounts as "Checking > Savings" and moves the amount from the first to
    // the second. A set amount keeps its sign, except that it is negated for an account that is
    // owed: the card's 350 becomes -350, while the -30.25 on checking stays.
    std::ofstream(script)
        << "import csv, json, sys\n"
           "ways, owed = json.loads(sys.argv[2]), sys.argv[3:]\n"
           "worth = {}\n"
           "def value(text):\n"
           "    number = float(text.replace('-', '').replace('$', '').replace(',', ''))\n"
           "    return -number if text.startswith('-') else number\n"
           "with open(sys.argv[1], encoding='utf-16', newline='') as f:\n"
           "    rows = list(csv.reader(f))\n"
           "for row in rows[1:]:\n"
           "    amount, accounts, way = value(row[1]), row[2].split(' > '), ways[row[6]]\n"
           "    if way == 'transfer':\n"
           "        moves = [(accounts[0], -amount), (accounts[1], amount)]\n"
           "    elif way == 'set':\n"
           "        moves = [(accounts[0], -amount if accounts[0] in owed else amount)]\n"
           "    else:\n"
           "        moves = [(accounts[0], amount if way == 'in' else -amount)]\n"
           "    for name, change in moves:\n"
           "        worth[name] = worth.get(name, 0) + change\n"
           "print(len(rows) - 1)\n"
           "for name in sorted(worth):\n"
           "    print('%s=%.2f' % (name, worth[name]))\n";
    // Tells the script what each type does, keyed by the localized names the type column holds. A
    // type without an entry stops the script with an error, and the status check below then fails.
    const std::string ways = "{\"" + localizedString("TransactionType_0") + "\": \"out\", \"" +
                             localizedString("TransactionType_1") + "\": \"in\", \"" +
                             localizedString("TransactionType_2") + "\": \"transfer\", \"" +
                             localizedString("TransactionType_7") + "\": \"set\", \"" +
                             localizedString("TransactionType_8") + "\": \"set\"}";
    int status = 0;
    const std::string output =
        commandOutput(python + " " + script + " '" + path + "' '" + ways + "' Card 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
    // The first line is the number of rows without the header. The accounts follow in order of
    // name, as the script sorts them too, so the two texts can be compared whole.
    std::string expected = "28\n";
    for (const auto& [name, worth] : worthInTheBooks())
        expected += name + "=" + cents(worth) + "\n";
    EXPECT_EQ(output, expected);
}

// Rebuilds the text of each table column from the word positions, then looks for the texts of
// every transaction in its column. A text cut off at the edge of its cell would not be found
// whole, while one wrapped over several lines is.
TEST_F(ThreeAccountExportTest, PdftotextFindsEveryRowsWholeTextAndBothAccountsOfATransfer) {
    if (std::system("pdftotext -v > /dev/null 2>&1") != 0)
        LEDRIX_WITHOUT_READER("pdftotext (poppler-utils)");
    const std::string path = exportOne(ExportLogic::kPdf, ".pdf");
    ASSERT_FALSE(path.empty());
    const auto pages = reportPdfWords(path);
    ASSERT_FALSE(pages.empty());
    // The words of each table column, line by line down the pages, as one text per column.
    const auto widths = PdfTransactionTables::columnWidths({30, 0, 552, 792});
    std::array<std::string, PdfTransactionTables::kColumnCount> columns;
    for (const auto& page : pages) {
        // Sorted in a copy by height and then from left to right, so the lines of a wrapped cell
        // follow each other as they are read.
        auto words = page;
        std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
            return a.yMin != b.yMin ? a.yMin < b.yMin : a.xMin < b.xMin;
        });
        for (const auto& word : words) {
            // The first column's text begins at x 33, three to the right of the table edge at 30
            // that the widths were asked for. Each word goes to the column its left edge falls in,
            // with a tolerance of 1, and a word outside all columns is left out.
            double start = 33;
            for (int i = 0; i < PdfTransactionTables::kColumnCount; ++i) {
                if (word.xMin >= start - 1 && word.xMin < start + widths[i] - 1) {
                    columns[i] += word.text + " ";
                    break;
                }
                start += widths[i];
            }
        }
    }
    TransactionFilter filter = exportFilterOfSettings(*settings, false);
    auto transactions = store->getLogicForType<Transaction>()->getTransactionArrayOfTypes(filter);
    // 28 rows less three opening balances and one adjustment.
    ASSERT_EQ(transactions.size(), 24u) << "the opening balances and the adjustment are not listed";
    // Puts one space after each word, just as the column texts were built, so line breaks and
    // double spaces make no difference. An empty text stays empty and is found anywhere.
    auto words = [](const std::string& text) {
        std::string joined;
        std::stringstream parts(text);
        for (std::string part; parts >> part;)
            joined += part + " ";
        return joined;
    };
    for (const auto& t : transactions) {
        const std::string texts[] = {PdfTransactionTables::payeeStringForPdf(*t),
                                     PdfTransactionTables::categoryStringForPdf(*t),
                                     t->description(), PdfTransactionTables::cashStringForPdf(*t)};
        // The table columns of the four texts above, in the same order: payee, category,
        // description and accounts.
        const int columnOf[] = {2, 3, 4, 5};
        for (int i = 0; i < 4; ++i)
            EXPECT_NE(columns[columnOf[i]].find(words(texts[i])), std::string::npos)
                << texts[i] << " not whole in: " << columns[columnOf[i]];
        // The amount stands right-aligned, so it may begin left of its column.
        const std::string amount = PdfTransactionTables::sumStringForPdf(*t);
        // The two columns are joined because the amount may have been counted to either, and its
        // first four characters are enough to find it.
        EXPECT_NE((columns[5] + columns[6]).find(words(amount).substr(0, 4)), std::string::npos);
    }
    // Both accounts must stand together in one cell, with the arrow between them.
    EXPECT_NE(columns[5].find("Checking -> Savings "), std::string::npos) << columns[5];
    EXPECT_NE(columns[5].find("Checking -> Card "), std::string::npos) << columns[5];
}

} // namespace
} // namespace ledrix::testing
