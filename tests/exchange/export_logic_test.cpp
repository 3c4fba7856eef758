// The export driver and the PDF report on a small book: files of 1000 transactions with their
// names and encodings, a failed write never reported as success, both filters and the settings
// file untouched by an export, the report PDF read back word by word with pdftotext -bbox, and
// the mail composer's message.
#include "exchange/export_books_test_support.h"

#include "exchange/diagram_report_pdf.h"
#include "exchange/export_filter.h"
#include "exchange/export_logic.h"
#include "exchange/report_output_export.h"
#include "logic/accounts/balance_logic.h"
#include "logic/rules/string_methods.h"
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace ledrix::testing {
namespace {

// Coordinates come from pdftotext -bbox and count from the page's top left corner, so a larger
// yMin lies lower on the page.
struct ReportPdfWord {
    double xMin, yMin;
    std::string text;
};
using ReportPdfPage = std::vector<ReportPdfWord>;

std::vector<ReportPdfPage> reportPdfWords(const std::string& pdfPath) {
    std::vector<ReportPdfPage> pages;
    const std::string htmlPath = pdfPath + ".html";
    if (std::system(("pdftotext -bbox '" + pdfPath + "' '" + htmlPath + "'").c_str()) != 0)
        return pages;
    std::ifstream in(htmlPath);
    std::stringstream html;
    html << in.rdbuf();
    const std::string text = html.str();
    // One pattern finds both page starts and words, so a single pass meets them in document order.
    // Groups 1 to 3 are xMin, yMin and the text; the max coordinates are matched but not captured.
    const std::regex token(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="[-0-9.]+">([^<]*)</word>)re");
    for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
        // A page tag opens a new list even if no word follows, which keeps pages[n] the PDF's page
        // n + 1.
        if (it->str(0) == "<page ") {
            pages.emplace_back();
        } else if (!pages.empty()) {
            pages.back().push_back({std::stod(it->str(1)), std::stod(it->str(2)), it->str(3)});
        }
    }
    return pages;
}

// Compares whole words, so a text with a space in it is not found. The result points into the page
// and dies with it; null means the word is absent.
const ReportPdfWord* firstWord(const ReportPdfPage& page, const std::string& text) {
    for (const auto& word : page)
        if (word.text == text)
            return &word;
    return nullptr;
}

// Binary mode keeps the byte-order marks and line ends as they were written. A file that cannot be
// opened reads as an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs exports against a headless window, with the application delegate installed and a plain view
// controller as the screen that presents composers and sheets.
class ExportDriverTest : public ExportBooksTest {
protected:
    // The base comes first because the store, the settings and the temporary folder used below
    // belong to it.
    void SetUp() override {
        ExportBooksTest::SetUp();
        // Device settings (mail available, saved-documents folder) start fresh in every test.
        platform::UserDefaults::resetStandardUserDefaults();
        // The mail and print tests look for the working copy of the report in this folder.
        platform::FileManager::defaultManager().createDirectoryAtPath(folder.path("profile"), true);
        host = std::make_unique<platform::HeadlessHost>();
        app = std::make_shared<ZembraLedrixAppDelegate>();
        app->setWindow(host->windowPointer());
        app->createWaitView(host->window().bounds());
        platform::Application::sharedApplication().setDelegate(app);
        screen = std::make_shared<platform::ViewController>();
        host->window().addSubview(screen->view());
        // Both periods span the whole of 2013, where the tests place all their transactions, so no
        // row is lost to the date filter.
        settings->setExportBeginDate(local(2013, 1, 1));
        settings->setExportEndDate(local(2013, 12, 31));
        settings->setReportsBeginDate(local(2013, 1, 1));
        settings->setReportsEndDate(local(2013, 12, 31));
        // Sent messages are kept statically and would otherwise carry over from one test to the
        // next.
        platform::MailComposeViewController::resetSentMessagesForTesting();
    }
    // Pending work runs first, while the window, the delegate and the screen still exist. The
    // application then lets go of its delegate before that is released, and the base is torn down
    // after everything built on it.
    void TearDown() override {
        runUntilIdle();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(
            platform::kMailAvailableSetting);
        platform::Application::sharedApplication().setDelegate(nullptr);
        screen.reset();
        app.reset();
        host.reset();
        ExportBooksTest::TearDown();
        platform::UserDefaults::resetStandardUserDefaults();
    }
    std::string documents() const {
        return platform::FileManager::defaultManager().documentsDirectory();
    }
    // A folder that cannot be listed counts as empty. The names are sorted because directory order
    // is not fixed and the first test matches files by index.
    std::vector<std::string> exportFiles() const {
        auto names = platform::FileManager::defaultManager().contentsOfDirectoryAtPath(documents());
        std::vector<std::string> found;
        for (const auto& name : names.value_or(std::vector<std::string>{}))
            if (name.starts_with("LedrixExport"))
                found.push_back(name);
        std::sort(found.begin(), found.end());
        return found;
    }
    // Drains the run loop before looking, so a message that is still queued counts as shown.
    bool shows(const std::string& key) {
        runUntilIdle();
        return host->findViewWithText(localizedString(key)) != nullptr;
    }
    // Expenses of 2013 on consecutive days.
    void addExpenses(int count) {
        // One database transaction around all rows spares SQLite a commit per row, which matters
        // with 1500 inserts in one call.
        execute("BEGIN");
        // The day wraps after 360, so large counts stay within 2013: i = 359 falls on 26 December
        // and i = 360 is back on 1 January. The amounts run from 1 to count.
        for (int i = 0; i < count; ++i)
            addTransaction(0, 1 + i, local(2013, 1, 1 + i % 360), wallet, food->primaryKey());
        execute("COMMIT");
    }

    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ZembraLedrixAppDelegate> app;
    std::shared_ptr<platform::ViewController> screen;
};

TEST_F(ExportDriverTest, FilesOfAThousandTransactionsWithTheirNamesAndEncodings) {
    struct Case {
        const char* name;
        int transactions;
        std::vector<std::size_t> rowsPerFile; // empty: the one file without a number
        // Decides whether the expected name carries a number; the row counts alone do not, since
        // 999 and 1000 rows both give one file.
        bool numbered;
    };
    // The edge lies at a full chunk: 999 rows give one file without a number, 1000 rows give one
    // file that is numbered. An empty book still gives a file, with no records in it.
    const Case cases[] = {
        {"nothing", 0, {0}, false},
        {"under a chunk", 999, {999}, false},
        {"exactly a chunk", 1000, {1000}, true},
        {"two and a half chunks", 2500, {1000, 1000, 500}, true},
    };
    // The cases share one store and add only the difference, here 0, 999, 1 and 1500 rows, so
    // their totals must not decrease from one case to the next.
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addExpenses(c.transactions - added);
        added = c.transactions;
        // Clears the previous case's files, so the count below concerns this export alone.
        for (const auto& name : exportFiles())
            platform::FileManager::defaultManager().removeItemAtPath(
                platform::appendingPathComponent(documents(), name));
        auto exporter = std::make_shared<ExportLogic>(store);
        exporter->exportDataWithType(ExportLogic::kQif, ExportLogic::kToDocuments, 0);
        const auto files = exportFiles();
        ASSERT_EQ(files.size(), c.rowsPerFile.size());
        const std::string base = ExportLogic::exportBaseName(platform::Date::now());
        for (std::size_t i = 0; i < files.size(); ++i) {
            // File numbers start at 1 while the index starts at 0. The expected name passes
            // through the same sanitizing as a real one.
            const std::string expected = StringMethods::sanitizeFileNameString(
                ExportLogic::exportFileName(base, c.numbered, static_cast<int>(i) + 1, true));
            EXPECT_EQ(files[i], expected);
            const std::string text =
                fileBytes(platform::appendingPathComponent(documents(), files[i]));
            EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF")) << "QIF has no byte-order mark";
            // A QIF record ends with a caret on its own line, so counting a newline followed by a
            // caret counts the records.
            EXPECT_EQ(countOf(text, "\n^"), c.rowsPerFile[i]);
        }
        EXPECT_TRUE(shows("iTunesExportSuccessfull"));
    }
    // CSV: UTF-16 little-endian with its byte-order mark, a header line and one line per row,
    // replacing the file of the same name.
    auto exporter = std::make_shared<ExportLogic>(store);
    exporter->exportDataWithType(ExportLogic::kCsv, ExportLogic::kToDocuments, 0);
    // The second run must overwrite the first, which is why three CSV files are expected below and
    // not six.
    exporter->exportDataWithType(ExportLogic::kCsv, ExportLogic::kToDocuments, 0);
    // The QIF files of the last case are still in the folder, hence the filter by extension.
    std::vector<std::string> csv;
    for (const auto& name : exportFiles())
        if (name.ends_with(".csv"))
            csv.push_back(name);
    ASSERT_EQ(csv.size(), 3u);
    const std::string text = fileBytes(platform::appendingPathComponent(documents(), csv[2]));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 2), std::string("\xFF\xFE"));
    // The explicit length keeps the zero byte, which a plain literal would lose; the pair is a
    // UTF-16 little-endian line feed. The third file holds the last 500 of the 2500 rows plus the
    // header line, 501 lines in all.
    EXPECT_EQ(countOf(text, std::string("\n\0", 2)), 501u);
}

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
        // Only a fragment of the message is looked for, in the dump of the whole view tree, so the
        // rest of its wording stays open.
        EXPECT_NE(host->dumpViewTree().find("could not be written"), std::string::npos);
    }
    EXPECT_EQ(fileBytes(folder.path("SettingsData.plist")), settingsBefore);
}

TEST_F(ExportDriverTest, ExportsReadTheirFilterAsAValueAndWriteNoSettings) {
    addExpenses(5);
    // The only row on the card, while the expenses all sit on the wallet. With the export filter
    // set to one account and the report filter to the other, a mix-up would show in the PDF.
    addTransaction(1, 300, local(2013, 2, 1), card, salary->primaryKey());
    settings->setExportCashFlow({store->getLogicForType<Balance>()->account(wallet)});
    settings->setReportsCashFlow({store->getLogicForType<Balance>()->account(card)});
    settings->setFutureBalanceArray({store->getLogicForType<Balance>()->account(card)});
    // Taken after the three setters, as the observer below is added after them, so whatever
    // changes from here on comes from the exports.
    const std::string settingsBefore = fileBytes(folder.path("SettingsData.plist"));
    int updates = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        BaseSettingsHandler::kUpdateSettingsNotification, nullptr, nullptr,
        [&](const platform::Notification&) { ++updates; });

    ExportLogic(store).exportDataWithFilter(exportFilterOfSettings(*settings, true),
                                            ExportLogic::kPdf, ExportLogic::kToDocuments, 0);
    // The report runs last, so LedrixExport.pdf holds its output when it is read below.
    auto report = std::make_shared<ExportLogic>(store);
    report->exportReportDataWithType(ExportLogic::kPdf, ExportLogic::kToDocuments, 1);
    runUntilIdle();
    // The observer captures the local counter by reference and must be gone before the test
    // returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(updates, 0);
    EXPECT_EQ(fileBytes(folder.path("SettingsData.plist")), settingsBefore);
    ASSERT_TRUE(settings->futureBalanceArray());
    ASSERT_EQ(settings->futureBalanceArray()->size(), 1u);
    EXPECT_EQ(settings->futureBalanceArray()->front()->primaryKey(), card);
    // The reports tab's PDF lists the card's salary only, under its report filter.
    const auto pages =
        reportPdfWords(platform::appendingPathComponent(documents(), "LedrixExport.pdf"));
    // Only the checks on the PDF's text need the tool; the settings checks above have already run
    // without it.
    if (pages.empty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    EXPECT_TRUE(firstWord(pages[0], "Card"));
    EXPECT_FALSE(firstWord(pages[0], "Wallet"));
}

class ReportPdfTest : public ExportDriverTest {
protected:
    // A skip in SetUp keeps the test body from running, but TearDown still follows, so the base
    // must be fully set up before the tool is looked for.
    void SetUp() override {
        ExportDriverTest::SetUp();
        if (std::system("pdftotext -v > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    // Writes the report and reads it back. A missing path is recorded as a failure and gives an
    // empty list, so the tests assert on the page count before they index.
    std::vector<ReportPdfPage> build(const TransactionFilter& filter, int fromReports) {
        DiagramReportPdf report(store);
        auto path = report.fileNameExportPdf(filter, fromReports);
        EXPECT_TRUE(path);
        // LEDRIX_UI_SCREENSHOTS=DIR keeps each report for a look.
        if (const char* keep = std::getenv("LEDRIX_UI_SCREENSHOTS"); keep && path) {
            // The counter tells apart several reports of one test: the second build is kept under
            // the test's name with a 2 at its end.
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            platform::FileManager::defaultManager().copyItemAtPath(
                *path, platform::appendingPathComponent(
                           keep, std::string(info->name()) + std::to_string(++kept_) + ".pdf"));
        }
        return path ? reportPdfWords(*path) : std::vector<ReportPdfPage>{};
    }
    int kept_ = 0;
};

TEST_F(ReportPdfTest, FromTheReportsTabThePeriodLineAndTheTablesWithoutPies) {
    addExpenses(3);
    // The amount needs double precision all the way to the page. A float steps by 2 in this range
    // and would give 20,000,000 without the cents.
    addTransaction(1, 20000000.55, local(2013, 3, 1), wallet, salary->primaryKey());
    const auto pages =
        build(reportFilterOfSettings(*settings, false), DiagramReportPdf::kFromReports);
    ASSERT_EQ(pages.size(), 1u);
    const auto* period = firstWord(pages[0], "January");
    ASSERT_TRUE(period);
    // yMin is the top of the word's box, not the position the text was drawn at, hence the
    // tolerance here and in the checks below.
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

TEST_F(ReportPdfTest, ExportScreenPiesFollowTheTypesAskedForAndKeepTheCents) {
    addExpenses(3);
    addTransaction(1, 20000000.55, local(2013, 3, 1), wallet, salary->primaryKey());
    TransactionFilter filter = exportFilterOfSettings(*settings, false);
    // Narrows the filter to the type the salary row was added with, so no expense title may appear
    // on the first page.
    filter.transactionType = {TransactionType::primaryKeyForIndentifier(1).value()};
    auto pages = build(filter, DiagramReportPdf::kFromExportScreen);
    ASSERT_FALSE(pages.empty());
    EXPECT_FALSE(firstWord(pages[0], "Expenses"));
    const auto* income = firstWord(pages[0], "Income");
    ASSERT_TRUE(income);
    EXPECT_NEAR(income->yMin, 60, 4) << "the pie block starts at y 30, its title 30 below";
    // The salary is the only income, so the pie's total equals its single legend amount and the
    // same text must occur at least twice.
    std::size_t exact = 0;
    for (const auto& word : pages[0])
        exact += word.text == "$20,000,000.55";
    EXPECT_GE(exact, 2u) << "the centre total and the legend amount";

    // Both kinds: the expense pie first, then the income pie.
    pages = build(exportFilterOfSettings(*settings, false), DiagramReportPdf::kFromExportScreen);
    ASSERT_FALSE(pages.empty());
    // Looked up afresh, because assigning to pages destroyed the words the earlier pointers
    // referred to.
    const auto* expenses = firstWord(pages[0], "Expenses");
    ASSERT_TRUE(expenses);
    EXPECT_NEAR(expenses->yMin, 60, 4);
}

TEST_F(ReportPdfTest, ALegendLongerThanThePageGoesOnOnTheNextPage) {
    // Twenty categories with one expense each give twenty legend entries, more than the first page
    // holds. The names have no spaces, so each comes back as one word.
    for (int i = 0; i < 20; ++i) {
        auto category = addCategory("Cost" + std::to_string(i), Categories::kFlowExpense);
        addTransaction(0, 100, local(2013, 4, 1 + i), wallet, category->primaryKey());
    }
    const auto pages =
        build(exportFilterOfSettings(*settings, false), DiagramReportPdf::kFromExportScreen);
    ASSERT_GE(pages.size(), 2u);
    // Finds the smallest y, which is the topmost entry. If the second page has no such word, the
    // start value stays and the check below fails.
    double lowest = 1e9;
    for (const auto& word : pages[1])
        if (word.text.starts_with("Cost"))
            lowest = std::min(lowest, word.yMin);
    EXPECT_NEAR(lowest, 32, 4) << "the legend goes on from y 30";
}

TEST_F(ExportDriverTest, MailCarriesTheReportAndTheExportLivesUntilTheComposerFinished) {
    addExpenses(2);
    // The weak pointer watches the exporter without keeping it alive. Once the inner block ends,
    // the test holds no strong reference, so only the open composer can be the reason it survives.
    std::weak_ptr<ExportLogic> watched;
    {
        auto exporter = std::make_shared<ExportLogic>(store);
        exporter->setDelegate(screen);
        watched = exporter;
        exporter->exportReportDataWithType(ExportLogic::kPdf, ExportLogic::kByMail, 1);
    }
    runUntilIdle();
    ASSERT_FALSE(watched.expired()) << "the composer's delegate is held";
    auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
        screen->modalViewController());
    ASSERT_TRUE(composer);
    const auto message = composer->message();
    const std::string subject = "Financial report from Ledrix";
    EXPECT_EQ(message.subject, subject);
    EXPECT_EQ(message.body, "<h3>" + subject + "</h3>");
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].mimeType, "application/pdf");
    EXPECT_EQ(message.attachments[0].fileName, "LedrixExport.pdf");
    // The attached report exists as a file for as long as the composer is open.
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(
        folder.path("profile/LedrixExport.pdf")));
    // Both calls are needed to end the composer here, and the run loop must drain before the
    // exporter is released and the file is gone.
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

    platform::UserDefaults::standardUserDefaults()->setBool(false, platform::kMailAvailableSetting);
    // Removes what earlier exports left, so the single file counted at the end is the QIF file.
    // Two rows are well under a chunk and give one file.
    for (const auto& name : exportFiles())
        platform::FileManager::defaultManager().removeItemAtPath(
            platform::appendingPathComponent(documents(), name));
    auto qif = std::make_shared<ExportLogic>(store);
    qif->setDelegate(screen);
    qif->exportDataWithType(ExportLogic::kQif, ExportLogic::kByMail, 0);
    EXPECT_TRUE(shows("EmailNotConfiguredMessage"));
    EXPECT_FALSE(screen->modalViewController());
    EXPECT_EQ(exportFiles().size(), 1u);
}

TEST_F(ExportDriverTest, PrintingPreparesTheSharedControllerAndCompletingDeletesTheReport) {
    addExpenses(2);
    DiagramReportPdf report(store);
    // The test borrows the shared controller and does not own it. Preparing leaves the file in
    // place; completePrint() is the step that deletes it.
    auto* printer = report.printReport(DiagramReportPdf::kFromReports);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->printInfo().jobName, "LedrixExport");
    EXPECT_EQ(printer->printingItem(), folder.path("profile/LedrixExport.pdf"));
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(printer->printingItem()));
    report.completePrint();
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(
        folder.path("profile/LedrixExport.pdf")));
}

// The reports tab's output sheet as the export subsystem carries it out, on the headless host.
class ReportOutputTest : public ExportDriverTest {
protected:
    // Runs after the base, which resets the user defaults and would drop the saved-documents
    // folder set here. Helper programs are looked up only in the test's own bin folder, which
    // starts empty, so no real printer command runs and each test chooses its helpers with
    // writeStub().
    void SetUp() override {
        ExportDriverTest::SetUp();
        registerExportServices();
        platform::PrintInteractionController::resetForTesting();
        platform::FileManager::defaultManager().createDirectoryAtPath(folder.path("bin"), true);
        platform::setHelperSearchPath(std::vector<std::string>{folder.path("bin")});
        platform::UserDefaults::standardUserDefaults()->setObject(
            folder.path("Saved"), platform::kSavedDocumentsFolderSetting);
        addExpenses(2);
    }
    // Undoes the process-wide state before the base takes down the store and the host.
    void TearDown() override {
        platform::setHelperSearchPath(std::nullopt);
        platform::PrintInteractionController::resetForTesting();
        setReportOutputService(nullptr);
        ExportDriverTest::TearDown();
    }
    // Opens the sheet and taps the button with the given localized title. The loop runs before the
    // tap so that the sheet is on screen, and after it so that the chosen action has finished when
    // the caller checks.
    void choose(const std::string& key) {
        auto sheet = ReportOutputSheet::showInScreen(screen);
        ASSERT_TRUE(sheet);
        runUntilIdle();
        ASSERT_TRUE(host->tapText(localizedString(key))) << key;
        runUntilIdle();
    }
    // Creates a shell script that stands in for a helper program: it writes its arguments one per
    // line to name.args in the test folder, then prints the given output. The output and the
    // folder's path sit in single quotes in the script, so neither may contain one.
    void writeStub(const std::string& name, const std::string& output) {
        const std::string path = folder.path("bin/" + name);
        std::ofstream script(path);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
               << folder.path(name + ".args") << "'\nprintf '%s' '" << output << "'\n";
        // Closing flushes the text, so the script is complete before it is made executable and
        // run.
        script.close();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::string profilePdf() { return folder.path("profile/LedrixExport.pdf"); }
};

TEST_F(ReportOutputTest, CancelDoesNothingAndFileSharingReplacesTheReportInTheDocuments) {
    choose("CancelButtonTitle");
    EXPECT_TRUE(exportFiles().empty());
    EXPECT_FALSE(screen->modalViewController());

    choose("iTunesButtonTitle");
    EXPECT_EQ(exportFiles(), std::vector<std::string>{"LedrixExport.pdf"});
    EXPECT_TRUE(shows("iTunesExportSuccessfull"));
    const std::string first =
        fileBytes(platform::appendingPathComponent(documents(), "LedrixExport.pdf"));
    // One more expense changes the report, so different bytes under the same name prove that the
    // file was replaced.
    addTransaction(0, 77, local(2013, 6, 1), wallet, food->primaryKey());
    choose("iTunesButtonTitle");
    EXPECT_EQ(exportFiles().size(), 1u);
    EXPECT_NE(fileBytes(platform::appendingPathComponent(documents(), "LedrixExport.pdf")), first);
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(profilePdf()));
}

TEST_F(ReportOutputTest, EmailOpensTheComposerWithTheReportOverTheScreen) {
    choose("EmailButtonClick");
    auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
        screen->modalViewController());
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    EXPECT_EQ(composer->message().attachments[0].fileName, "LedrixExport.pdf");
    composer->send();
    runUntilIdle();
    EXPECT_EQ(platform::MailComposeViewController::sentMessages().size(), 1u);
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(profilePdf()));
}

TEST_F(ReportOutputTest, PrintHandsTheReportToLpAndDeletesItWhenTheDialogFinishes) {
    // With an lpstat that answers, a printer counts as available and the report goes to lp. The
    // test below leaves both stubs out and gets the saved file instead.
    writeStub("lpstat", "office accepting requests");
    writeStub("lp", "request id is office-1");
    choose("PrintPieChartReportTitle");
    const std::string args = fileBytes(folder.path("lp.args"));
    // The stub puts each argument on its own line, so this text means that -t was directly
    // followed by the job title.
    EXPECT_NE(args.find("-t\nLedrixExport\n"), std::string::npos) << args;
    EXPECT_NE(args.find(profilePdf()), std::string::npos);
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(profilePdf()));
}

TEST_F(ReportOutputTest, WithoutAPrinterTheReportIsSavedAndThePathReported) {
    choose("PrintPieChartReportTitle");
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(profilePdf()));
    // Lies in the folder that SetUp stored in the defaults, and the same full path must appear in
    // the message on screen.
    const std::string saved = folder.path("Saved/LedrixExport.pdf");
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(saved));
    EXPECT_NE(host->dumpViewTree().find(saved), std::string::npos);
}

} // namespace
} // namespace ledrix::testing
