// The import file list screen: the three groups with their titles, opening a file, a handed-over
// file that opens once the list holds it, deleting with confirmation, and the help overlay of an
// empty folder.
#include "exchange/import/exchange_screens.h"
#include "exchange/import/ofx_file.h"
#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_file_table_view_cell.h"
#include "exchange/import/ofx_file_view_controller.h"
#include "exchange/import/ofx_main_view_controller.h"

#include "transactions/transaction_form_test_support.h"

#include "shell/shell_screens.h"
#include "ui/help_view.h"
#include "ui/section_header.h"

#include "logic/rules/date_with_string.h"
#include "logic/rules/formatters.h"
#include "store/base_provider.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/path.h"
#include "platform/foundation/property_list.h"
#include "platform/uikit/label.h"

#include <filesystem>
#include <fstream>

namespace ledrix::test {
namespace {

// Drives the import file list screen over real files in the documents folder. remember() writes a
// statement file and registers its facts, and openList() then pushes the screen that sorts the
// files into groups, so a test prepares its files first unless a late arrival is the point. Taps,
// deletions and hand-overs are followed by settle() before the outcome is read from the list's
// arrays, the visible texts, the top of the navigation stack or the disk.
platform::Date listScreenDate(const char* text) {
    return *DateWithString::parseOfxDate(std::string_view(text));
}

class OfxFileListScreenTest : public TransactionScreensTest {
protected:
    static std::string documents(const std::string& name) {
        return platform::appendingPathComponent(BaseProvider::documentsPath(), name);
    }
    // A statement file with its remembered facts.
    void remember(const std::string& name, bool imported, std::optional<const char*> start,
                  std::optional<const char*> end) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the facts are registered. The name inside makes the bytes of each file differ.
        std::ofstream(documents(name), std::ios::binary)
            << "OFXHEADER:100\n<!-- " << name << " -->\n";
        platform::PropertyListDictionary entry;
        // A missing start or end leaves its key out of the entry altogether; no empty date is
        // stored.
        entry.set("fileName", name);
        if (start)
            entry.set("dateStart", listScreenDate(*start));
        if (end)
            entry.set("dateEnd", listScreenDate(*end));
        entry.set("imported", imported);
        OfxFileParser::addFileToDictionaryOfHashsForClass(entry);
    }
    std::shared_ptr<OfxMainViewController> openList() {
        auto list = std::make_shared<OfxMainViewController>();
        push(list);
        return list;
    }
    // Keeps the list's order, so comparing the result checks the sequence as well as the names.
    std::vector<std::string> namesOf(const OfxMainViewController::Files& files) {
        std::vector<std::string> names;
        for (const auto& file : files)
            names.push_back(file->fileName());
        return names;
    }
};

TEST_F(OfxFileListScreenTest, TheThreeGroupsWithTheirTitles) {
    // Fixes today at 15 May 2013 before the list opens; otherwise the current month group would
    // depend on the day of the run.
    platform::Clock::useVirtualClock(listScreenDate("20130515120000"));
    remember("new.ofx", false, std::nullopt, std::nullopt);
    remember("may.ofx", true, "20130502", "20130512");
    // Starts on 20 April and ends on 5 May, so its end lies in the current month but its start
    // does not.
    remember("april.ofx", true, "20130420", "20130505");
    auto list = openList();
    EXPECT_EQ(namesOf(list->notParsedArray()), (std::vector<std::string>{"new.ofx"}));
    EXPECT_EQ(namesOf(list->currentMonthArray()), (std::vector<std::string>{"may.ofx"}));
    EXPECT_EQ(namesOf(list->nextMonthArray()), (std::vector<std::string>{"april.ofx"}))
        << "the statement's start decides, not its end";
    EXPECT_EQ(list->numberOfSectionsInTableView(*list->tableView()), 3);
    EXPECT_TRUE(showsKey("NewOfxTitle"));
    // The array counts from zero, so index 4 is May.
    EXPECT_TRUE(showsText(Formatters::monthsArray()[4]));
    EXPECT_TRUE(showsKey("OfxImported"));
    EXPECT_TRUE(list->noDateLabel()->isHidden());
    writeScreenshotIfAsked(*host, "ofx_file_list_groups");

    // A tap opens the file's screen.
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {1, 0});
    settle();
    auto screen = std::dynamic_pointer_cast<OfxFileViewController>(navigation->topViewController());
    // Stops here if the top screen is of another type, since the cast then gives null and the next
    // line would dereference it.
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->ofxFile()->fileName(), "may.ofx");
}

TEST_F(OfxFileListScreenTest, DeletingAsksAndRemovesOnlyThatFile) {
    remember("keep.ofx", false, std::nullopt, std::nullopt);
    remember("drop.ofx", true, "20130420", "20130505");
    // Lies in the same folder but is no statement, so it must neither appear in the list nor be
    // deleted.
    std::ofstream(documents("notes.txt")) << "mine";
    auto list = openList();
    // The index path {1, 0} used below means drop.ofx just as long as there are two sections:
    // keep.ofx in the first, the imported file in the second.
    ASSERT_EQ(list->numberOfSectionsInTableView(*list->tableView()), 2);
    list->tableViewCommitEditingStyleForRowAtIndexPath(
        *list->tableView(), platform::TableViewCellEditingStyle::Delete, {1, 0});
    settle();
    EXPECT_TRUE(showsKey("DeleteItemButtonTitle"));
    ASSERT_TRUE(tapFrontmostKey("CancelButtonTitle"));
    settle();
    EXPECT_TRUE(std::filesystem::exists(documents("drop.ofx")));
    // The cancelled attempt removed nothing, so the same index path still points to drop.ofx.
    list->tableViewCommitEditingStyleForRowAtIndexPath(
        *list->tableView(), platform::TableViewCellEditingStyle::Delete, {1, 0});
    settle();
    ASSERT_TRUE(tapFrontmostKey("OkButtonTitle"));
    settle();
    EXPECT_FALSE(std::filesystem::exists(documents("drop.ofx")));
    EXPECT_TRUE(std::filesystem::exists(documents("keep.ofx")));
    EXPECT_TRUE(std::filesystem::exists(documents("notes.txt")));
    EXPECT_EQ(namesOf(list->array()), (std::vector<std::string>{"keep.ofx"}));
    // The group of the deleted file is empty now and its section goes with it, from 2 to 1.
    EXPECT_EQ(list->numberOfSectionsInTableView(*list->tableView()), 1);
}

TEST_F(OfxFileListScreenTest, AHandedOverFileOpensOnceTheListHoldsIt) {
    remember("old.ofx", true, "20130420", "20130505");
    auto list = openList();
    list->showThisFile("missing.ofx");
    settle();
    EXPECT_EQ(navigation->topViewController(), list) << "nothing opens for an unknown name";

    // A file without remembered facts is read in the background; it opens when it arrives.
    std::ofstream(documents("handed.ofx"), std::ios::binary) << "OFXHEADER:100\n";
    // The file was written after the list had opened, so the list has to pick it up before its
    // screen can open.
    list->showThisFile("handed.ofx");
    settle();
    auto screen = std::dynamic_pointer_cast<OfxFileViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->ofxFile()->fileName(), "handed.ofx");
}

TEST_F(OfxFileListScreenTest, AnEmptyFolderShowsNoDataAndTheHelpOnRequest) {
    auto list = openList();
    // The help view is dereferenced below, so the test can't go on without it.
    ASSERT_TRUE(list->helpView());
    EXPECT_EQ(list->numberOfSectionsInTableView(*list->tableView()), 0);
    // An empty folder alone doesn't bring up the help; it stays hidden until the info button is
    // used.
    EXPECT_TRUE(list->helpView()->isHidden());
    EXPECT_FALSE(list->noDateLabel()->isHidden());
    writeScreenshotIfAsked(*host, "ofx_file_list_empty");
    // Help and no-data label swap places: the button shows the first and hides the second, and
    // closing turns that round.
    list->infoButtonClick();
    settle();
    EXPECT_FALSE(list->helpView()->isHidden());
    EXPECT_TRUE(list->noDateLabel()->isHidden());
    writeScreenshotIfAsked(*host, "ofx_file_list_help");
    list->closeHelpView();
    settle();
    EXPECT_TRUE(list->helpView()->isHidden());
    EXPECT_FALSE(list->noDateLabel()->isHidden());
}

TEST_F(OfxFileListScreenTest, TheShellOpensTheListFromTheMoreTab) {
    // A copy, because the registration below changes the shared screens and the last line has to
    // put the earlier ones back for other tests.
    const auto before = shellScreens();
    registerExchangeScreens();
    auto screen = shellScreens().ofxMain();
    // One object must pass both casts: the list controller itself, and the interface for statement
    // imports. EXPECT lets the test run on to the restore even if a cast fails.
    EXPECT_TRUE(std::dynamic_pointer_cast<OfxMainViewController>(screen));
    EXPECT_TRUE(std::dynamic_pointer_cast<StatementImportScreen>(screen));
    setShellScreens(before);
}

} // namespace
} // namespace ledrix::test
