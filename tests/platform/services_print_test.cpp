/*
 * Checks printing through the lpstat and lp commands, which are replaced by stubs with a chosen
 * exit status and output, and the saving of a document that could not be printed. A print first
 * depends on what lpstat reports; only then is lp run, and the caller's completion gets either
 * success or an error code. The print controller is shared by the whole process, so the fixture
 * resets it around each test. Saving is tested both directly and through the dialog that offers
 * it.
 */
#include "services_fixture.h"

#include "platform/foundation/path.h"
#include "platform/services/print_interaction_controller.h"
#include "platform/services/service_folders.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace ledrix::test {
namespace {

using platform::PrintInteractionController;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class PrintTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        PrintInteractionController::resetForTesting();
        pdf = folder.path("LedrixExport.pdf");
        platform::FileManager::defaultManager().writeAtomically(
            pdf, platform::bytesFromString("%PDF-1.4 report"));
        // Saved documents go to the test's own folder, so the expected paths are known and the
        // user's documents stay untouched.
        defaults()->setObject(folder.path("Saved"), platform::kSavedDocumentsFolderSetting);
    }
    void TearDown() override {
        PrintInteractionController::resetForTesting();
        ServicesTest::TearDown();
    }
    // The call count is kept besides the result, so that a completion told twice, or not at all,
    // is noticed.
    struct Outcome {
        bool completed = false;
        std::optional<platform::ServiceError> error;
        int calls = 0;
    };
    // The completion writes to a local variable by reference, so it has to arrive while
    // runUntilIdle runs, before this function returns.
    Outcome print(const std::string& path) {
        Outcome outcome;
        auto& printer = PrintInteractionController::sharedPrintController();
        printer.setPrintInfo({"Ledrix Report"});
        printer.setPrintingItem(path);
        printer.presentAnimated(true, [&](auto&, bool completed, const auto& error) {
            outcome.completed = completed;
            outcome.error = error;
            ++outcome.calls;
        });
        host->runUntilIdle();
        return outcome;
    }

    std::string pdf;
};

TEST_F(PrintTest, APrinterGetsTheJobNameAfterDashTAndThePdfAfterTheDashes) {
    writeStub("lpstat", 0, "office accepting requests since Mon 14 Dec 2026");
    writeStub("lp", 0, "request id is office-12 (1 file(s))");
    EXPECT_TRUE(PrintInteractionController::isPrintingAvailable());
    auto outcome = print(pdf);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.completed);
    EXPECT_FALSE(outcome.error);
    // "--" ends the options, so a path starting with a dash would still be read as a file.
    EXPECT_THAT(stubArguments("lp"),
                ElementsAre("-t", "Ledrix Report", "-o", "sides=one-sided", "--", pdf));
    auto jobs = PrintInteractionController::printJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].printed);
    EXPECT_EQ(jobs[0].path, pdf);
}

TEST_F(PrintTest, WithoutADestinationTheJobCompletesAsNotPrinted) {
    struct Case {
        const char* name;
        bool lpstatInstalled;
        int lpstatStatus;
    };
    // The row without lpstat has to come first: a stub written by a later row stays in place for
    // the rest of the loop.
    for (const Case& row : {Case{"no CUPS client", false, 0}, Case{"no destination", true, 1},
                            Case{"empty list", true, 0}}) {
        if (row.lpstatInstalled)
            writeStub("lpstat", row.lpstatStatus, "");
        writeStub("lp");
        // Removes what an earlier run of the lp stub may have recorded, so that stubRan below
        // speaks for this row alone.
        std::remove(folder.path("lp.args").c_str());
        EXPECT_FALSE(PrintInteractionController::isPrintingAvailable()) << row.name;
        auto outcome = print(pdf);
        EXPECT_EQ(outcome.calls, 1) << row.name;
        EXPECT_FALSE(outcome.completed) << row.name;
        ASSERT_TRUE(outcome.error) << row.name;
        EXPECT_EQ(outcome.error->code, platform::kNotPrintedError) << row.name;
        EXPECT_FALSE(stubRan("lp")) << row.name;
    }
    // A job that did not reach a printer is still listed, marked as not printed.
    EXPECT_FALSE(PrintInteractionController::printJobs().at(0).printed);
}

TEST_F(PrintTest, ARefusedJobAndAMissingFileAreErrors) {
    writeStub("lpstat", 0, "office accepting");
    writeStub("lp", 1);
    auto refused = print(pdf);
    EXPECT_FALSE(refused.completed);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, platform::kPrintJobFailedError);

    // Both stubs are still in place, so the different code comes from the missing file and not
    // from the printer.
    auto missing = print(folder.path("gone.pdf"));
    EXPECT_FALSE(missing.completed);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, platform::kNothingToPrintError);
}

// The saved document carries the books' figures: readable by the user only, whatever the umask.
mode_t fileMode(const std::string& path) {
    // The mask keeps the permission, set-id and sticky bits and drops the file type. A failed stat
    // gives 0, which cannot pass for 0600.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(PrintTest, AnUnprintedPdfIsSavedUnderTheJobNameNeverOverAnotherFile) {
    std::string error;
    // Under a mask of 022 a file created with 0666 would end up as 0644, so 0600 below must come
    // from the saving code. The mask belongs to the whole process, which is why it is put back
    // afterwards.
    mode_t previousMask = ::umask(022);
    auto first = platform::saveUnprintedDocument(pdf, "Ledrix Report", &error);
    auto second = platform::saveUnprintedDocument(pdf, "Ledrix Report", &error);
    // A job name with path parts must not lead out of the folder; the file gets the plain name
    // "Ledrix.pdf" instead.
    auto odd = platform::saveUnprintedDocument(pdf, "../../etc/passwd", &error);
    ASSERT_TRUE(first && second && odd) << error;
    EXPECT_EQ(*first, folder.path("Saved/Ledrix Report.pdf"));
    EXPECT_EQ(*second, folder.path("Saved/Ledrix Report 2.pdf"));
    EXPECT_EQ(*odd, folder.path("Saved/Ledrix.pdf"));
    ::umask(previousMask);
    for (const auto& saved : {*first, *second, *odd})
        EXPECT_EQ(fileMode(saved), 0600u) << saved;
    EXPECT_EQ(platform::FileManager::defaultManager().contentsAtPath(*first),
              platform::bytesFromString("%PDF-1.4 report"));

    // A missing source gives an empty result, and the message names the file.
    EXPECT_FALSE(platform::saveUnprintedDocument(folder.path("gone.pdf"), "x", &error));
    EXPECT_THAT(error, HasSubstr("gone.pdf"));
}

TEST_F(PrintTest, TheUserIsAskedBeforeSavingAndToldWhereItWent) {
    platform::offerToSaveUnprintedDocument(pdf, "Ledrix Report");
    host->runUntilIdle();
    EXPECT_TRUE(host->findViewWithText("No Printer"));
    ASSERT_TRUE(host->tapText("Save"));
    host->runUntilIdle();
    // The path is looked for inside the whole dump, since it may be part of a longer message.
    EXPECT_THAT(host->dumpViewTree(), HasSubstr(folder.path("Saved/Ledrix Report.pdf")));
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(
        folder.path("Saved/Ledrix Report.pdf")));
}

} // namespace
} // namespace ledrix::test
