// The statement file list: which files are listed, the memory of files keyed by content digest,
// the list filled in the background, the three groups, the first load of the refresh after start,
// and the files other programs hand over.
#include "exchange/exchange_test_support.h"
#include "exchange/import/import_services.h"
#include "exchange/import/ofx_file_facts.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"

#include "logic/books_test_support.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/store_host.h"
#include "support/data_store_fixture.h"
#include "support/small_disk.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace ledrix::testing {
namespace {

namespace fs = std::filesystem;

// Both bounds are seconds since 1970 at midnight UTC and lie 1706659200 - 1704067200 = 2592000
// seconds apart, which is 30 days of 86400. The tests add or subtract whole days from them.
constexpr double kStatementStart = 1704067200; // 2024-01-01
constexpr double kStatementEnd = 1706659200;   // 2024-01-31

// Stands in for the bank download's reader: every file is account "ACC-<size>" of January, and
// counts its reads.
class CountingFactsReader : public OfxFileFactsReader {
public:
    bool
    isImportedTransactionsInFile(OfxFile& file,
                                 const std::vector<std::shared_ptr<Balance>>* accounts) override {
        // Counted before anything else, so a test can tell facts that came from this reader from
        // facts that were remembered: remembered facts leave the counter where it was.
        ++reads;
        // The id is built from the name alone, so march.ofx gets ACC-march.ofx and a test can tell
        // whose facts an entry carries.
        file.setAccountId("ACC-" + file.fileName());
        file.setDateStart(platform::Date(kStatementStart));
        file.setDateEnd(platform::Date(kStatementEnd));
        // The accounts pointer may be null or the list empty; the file then gets no balance and
        // its imported mark stays as it was. Otherwise the first account is taken, whatever the
        // file holds.
        if (accounts && !accounts->empty()) {
            file.setBalance(accounts->front());
            file.setImported(true);
        }
        return true;
    }
    int reads = 0;
};

class OfxFileListTest : public BooksTest {
protected:
    // The base class must come first, because the store it prepares is asked for the file logic
    // below. The counting reader is registered after the import services, so it is the one in
    // place when a test body starts.
    void SetUp() override {
        BooksTest::SetUp();
        registerImportServices();
        reader = std::make_shared<CountingFactsReader>();
        OfxFileFactsReader::registerReader(reader);
        files = store->getLogicForType<OfxFile>();
    }
    // The reader and the direct connect services are registered outside this object and would
    // outlast it, so both are cleared before the base class takes the books down.
    void TearDown() override {
        OfxFileFactsReader::registerReader(nullptr);
        setDirectConnectServices(nullptr);
        BooksTest::TearDown();
    }
    static std::string documents(const std::string& name = {}) {
        return name.empty() ? BaseProvider::documentsPath()
                            : platform::appendingPathComponent(BaseProvider::documentsPath(), name);
    }
    // Replaces a file of the same name. The temporary stream closes at the end of the statement,
    // so the contents are on disk when this returns. A missing parent folder is not reported; the
    // test would only notice the absent file later.
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::vector<std::string> names(const OfxFileLogic::Files& list) {
        std::vector<std::string> result;
        for (const auto& file : list)
            result.push_back(file->fileName());
        return result;
    }

    std::shared_ptr<CountingFactsReader> reader;
    std::shared_ptr<OfxFileLogic> files;
};

TEST_F(OfxFileListTest, OnlyStatementFilesAreListed) {
    EXPECT_TRUE(OfxFileLogic::getArrayOfOfxFiles().empty());
    EXPECT_EQ(OfxFileLogic::countOfOFXFiles(), 0);
    EXPECT_FALSE(OfxFileLogic::changedListOfOFXFiles());
    std::vector<std::shared_ptr<OfxFile>> delivered;
    // The callback gets one call per file and then one with a null pointer as the end marker. An
    // empty folder still has to send that marker, or a caller waiting for it would wait forever.
    int endMarkers = 0;
    EXPECT_TRUE(files
                    ->getArray([&](std::shared_ptr<OfxFile> file) {
                        // The cast to void gives both arms of the conditional the same type, since
                        // push_back returns nothing and the increment returns a number.
                        file ? delivered.push_back(file) : void(++endMarkers);
                    })
                    .empty());
    runUntilIdle();
    EXPECT_EQ(endMarkers, 1);

    for (const char* name : {"Statement.OFX", "card.qfx", "notes.txt", "Home_20240105.back"})
        write(documents(name), name);
    fs::create_directory(documents(".Data"));
    // The extension is compared without regard to case, so .OFX counts. The order is that of
    // character codes: 'S' (0x53) comes before 'c' (0x63), although c is first in the alphabet.
    EXPECT_EQ(OfxFileLogic::getArrayOfOfxFiles(),
              (std::vector<std::string>{"Statement.OFX", "card.qfx"}));
    EXPECT_EQ(OfxFileLogic::countOfOFXFiles(), 2);
    // The answer is true while a listed file has no remembered facts. The empty folder above gave
    // false, and the next test gets false again once both of its files have been read.
    EXPECT_TRUE(OfxFileLogic::changedListOfOFXFiles());
}

TEST_F(OfxFileListTest, FactsAreReadOnceAndRememberedByContent) {
    write(documents("march.ofx"), "march statement");
    write(documents("april.ofx"), "april statement");
    // The quick list knows nothing yet.
    auto quick = files->getArray();
    ASSERT_EQ(quick.size(), 2u);
    // Without a callback the list is returned with what the memory holds and no file is read, so a
    // file not seen before has no dates.
    EXPECT_FALSE(quick[0]->dateEnd());

    std::vector<std::string> delivered;
    int endMarkers = 0;
    // The call returns its objects at once and fills those same objects later, while the run loop
    // is pumped. That is why the account id is checked on the returned list only after
    // runUntilIdle.
    auto full = files->getArray([&](std::shared_ptr<OfxFile> file) {
        if (file)
            delivered.push_back(file->fileName());
        else
            ++endMarkers;
    });
    ASSERT_EQ(full.size(), 2u);
    runUntilIdle();
    EXPECT_EQ(delivered, (std::vector<std::string>{"april.ofx", "march.ofx"}));
    EXPECT_EQ(endMarkers, 1);
    EXPECT_EQ(reader->reads, 2);
    EXPECT_EQ(full[1]->accountId(), std::optional<std::string>("ACC-march.ofx"));
    EXPECT_FALSE(OfxFileLogic::changedListOfOFXFiles());

    // The same contents under another name are known at once, with the first name remembered.
    fs::copy_file(documents("march.ofx"), documents("copy.ofx"));
    auto again = files->getArray([](std::shared_ptr<OfxFile>) {});
    runUntilIdle();
    // Three files are listed now but the count stays at 2, because the copy has the same digest as
    // march.ofx and takes its facts from the memory.
    EXPECT_EQ(reader->reads, 2);
    auto entry = OfxFileParser::getPreferenceForOFXFilePath(documents("copy.ofx"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry->find("fileName")->asString(), "march.ofx");
    // Deleting the file and bringing the same contents back brings back its facts.
    ASSERT_TRUE(files->deleteObject(again[0]));
    // The list is sorted by name (april, copy, march), so index 0 was april.ofx. Deleting the
    // object removes the file from disk, while its facts stay in the memory under the digest.
    EXPECT_FALSE(fs::exists(documents("april.ofx")));
    write(documents("april-again.ofx"), "april statement");
    auto back = OfxFileLogic::getArrayFromMemory();
    ASSERT_EQ(names(back), (std::vector<std::string>{"april-again.ofx", "copy.ofx", "march.ofx"}));
    EXPECT_EQ(back[0]->dateEnd(), platform::Date(kStatementEnd));
}

TEST_F(OfxFileListTest, FirstLoadRunsOnceAndSkipsUnreadableFiles) {
    // With an account in the books the first load has one to pass to the reader, which then sets
    // the balance and the imported mark that are checked further down.
    auto wallet = addAccount("Wallet", Balance::kCash);
    write(documents("one.ofx"), "one");
    write(documents("two.qfx"), "two");
    fs::create_directory(documents("folder.ofx")); // listed, but cannot be read
    const std::string memory = DatabaseProvider::mainOfxPreferensePath();
    ASSERT_FALSE(fs::exists(memory));

    auto firstLoad = dataStoreServices().firstLoadOfOfxFiles;
    ASSERT_TRUE(firstLoad); // the refresh after start runs it
    files->firstLoadOfOfxFiles();
    EXPECT_EQ(reader->reads, 2);
    ASSERT_TRUE(fs::exists(memory));
    auto record = platform::readPropertyListFile(memory);
    ASSERT_TRUE(record.asDictionary());
    // The folder has no digest and so leaves no entry: three names are listed, two are recorded.
    // An entry under the error text would be shared by every file that cannot be read.
    EXPECT_EQ(record.asDictionary()->size(), 2u);
    EXPECT_FALSE(record.asDictionary()->contains("ERROR GETTING FILE MD5"));
    auto list = OfxFileLogic::getArrayFromMemory();
    // The unreadable folder is still listed. By name the order is folder.ofx, one.ofx, two.qfx, so
    // index 1 is a file that was read.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]->balance(), wallet);
    EXPECT_TRUE(list[1]->imported());

    write(documents("three.ofx"), "three");
    files->firstLoadOfOfxFiles();
    EXPECT_EQ(reader->reads, 2); // the memory file exists: nothing more is read

    fs::remove(memory);
    files->firstLoadOfOfxFiles();
    // Without the memory file the load starts from nothing: one, two and three are all read, 2 + 3
    // = 5, and the folder is skipped again.
    EXPECT_EQ(reader->reads, 5);
}

TEST_F(OfxFileListTest, GroupsByImportAndMonth) {
    // The groups depend on the current month, so the clock is fixed at one hour past the end of
    // the statement. That moment is in January in every time zone.
    platform::Clock::useVirtualClock(platform::Date(kStatementEnd + 3600)); // 2024-01-31
    auto file = [](const char* name, bool imported, std::optional<double> start,
                   std::optional<double> end) {
        auto f = std::make_shared<OfxFile>();
        f->setFileName(name);
        f->setImported(imported);
        if (start)
            f->setDateStart(platform::Date(*start));
        if (end)
            f->setDateEnd(platform::Date(*end));
        return f;
    };
    // Days in the middle of their month, whatever the time zone.
    const double december = kStatementStart - 20 * 86400;
    // Counted from 1 January, 20 days back is 12 December 2023 and 2 days on is 3 January 2024.
    const double january = kStatementStart + 2 * 86400;
    auto groups = OfxFileLogic::sortedCurrentMonthArray({
        file("new-early", false, december, december + 86400),
        file("this-month", true, january, kStatementEnd),
        file("unread", false, std::nullopt, std::nullopt),
        file("began-last-month", true, december, kStatementEnd - 86400),
        file("new-late", false, january, kStatementEnd),
    });
    // Files not yet imported form the first group whatever their month. One without dates leads,
    // then the later end date comes before the earlier.
    EXPECT_EQ(names(groups[0]), (std::vector<std::string>{"unread", "new-late", "new-early"}));
    EXPECT_EQ(names(groups[1]), (std::vector<std::string>{"this-month"}));
    // This file ends on 30 January, inside the current month, and still lands in the last group:
    // for imported files the start date decides.
    EXPECT_EQ(names(groups[2]), (std::vector<std::string>{"began-last-month"}));
}

TEST_F(OfxFileListTest, HandedOverFiles) {
    test::TemporaryFolder outside;
    // Folds the optional result into one string so that the table can hold either the stored name
    // or the word refused.
    auto offer = [&](const std::string& path) -> std::string {
        std::string error;
        auto name = OfxFileLogic::handleDocumentOpenURL(path, &error);
        return name ? *name : "refused";
    };
    auto outsideFile = [&](const std::string& name) {
        const std::string path = outside.path(name);
        fs::create_directories(fs::path(path).parent_path());
        write(path, "contents of " + name);
        return path;
    };
    struct Case {
        const char* name;
        std::string path;
        const char* result;
    };
    fs::create_directory(documents("taken.ofx")); // not a file the statement may replace
    write(documents("report.ofx"), "first");
    write(documents("report-0.ofx"), "second");
    // The outside files are all written while the table is built, before the first offer. The
    // offers then run in order on one documents folder, so each row meets the files the rows
    // before it left behind. With report.ofx and report-0.ofx present, the first free name is
    // report-1.ofx.
    const std::vector<Case> cases = {
        {"from outside: copied", outsideFile("bank.ofx"), "bank.ofx"},
        {"the name only, never its folder", outsideFile("a/b.qfx"), "b.qfx"},
        {"a parent-folder name", outside.path("a") + "/..", "refused"},
        {"a hidden name", outsideFile(".hidden.ofx"), "refused"},
        {"not a statement", outsideFile("notes.txt"), "refused"},
        {"a folder, not a file", outside.path("a"), "refused"},
        {"listed names count up", outsideFile("report.ofx"), "report-1.ofx"},
        {"a name taken by a folder", outsideFile("taken.ofx"), "taken-0.ofx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offer(c.path), c.result);
    }
    EXPECT_TRUE(fs::exists(outside.path("bank.ofx"))); // the original stays
    EXPECT_EQ(exchangetest::readFileBytes(documents("bank.ofx")), "contents of bank.ofx");
    EXPECT_EQ(exchangetest::readFileBytes(documents("report.ofx")), "first");
    EXPECT_TRUE(fs::is_directory(documents("taken.ofx")));
    EXPECT_FALSE(fs::exists(documents("a")));

    // A file arriving in the documents folder's inbox is moved up into the folder itself.
    fs::create_directory(documents("Inbox"));
    write(documents("Inbox/inbox.ofx"), "inbox");
    // No number is added, although the file already lies below the documents folder: only a name
    // taken in the folder itself counts.
    EXPECT_EQ(offer(documents("Inbox/inbox.ofx")), "inbox.ofx");
    EXPECT_FALSE(fs::exists(documents("Inbox/inbox.ofx")));
    EXPECT_TRUE(fs::exists(documents("inbox.ofx")));

    // Copies always count.
    EXPECT_EQ(files->addCopyFromURL(outside.path("bank.ofx")),
              std::optional<std::string>("bank-0.ofx"));
}

// A file the reader would refuse, or one the disk has no room for, is refused before anything is
// copied, and the user hears why at once.
TEST_F(OfxFileListTest, HandedOverFilesTooLargeOrWithoutRoomAreRefusedBeforeCopying) {
    // The host records alerts instead of showing them. It is set for the whole process, so each
    // way out of this test, the skip included, has to take it away again.
    auto alerts = std::make_shared<test::RecordingDataStoreHost>();
    setStoreHost(alerts);
    test::TemporaryFolder outside;
    // A set of bare names makes two listings comparable, since a directory iterator promises no
    // order.
    const auto listing = [&](const std::string& folder) {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
            names.insert(item.path().filename().string());
        return names;
    };

    // Sparse: a file of 65 MiB that takes no room.
    const std::string huge = outside.path("huge.ofx");
    { std::ofstream(huge, std::ios::binary); }
    // 65 << 20 is 68157440 bytes, one MiB over the limit named in the message. resize_file needs
    // an existing file, hence the empty one created and closed just before.
    fs::resize_file(huge, (65u << 20));
    const auto before = listing(documents());
    std::string error;
    EXPECT_FALSE(OfxFileLogic::handleDocumentOpenURL(huge, &error));
    EXPECT_NE(error.find("64 MB"), std::string::npos) << error;
    EXPECT_EQ(listing(documents()), before);
    // Taking the events also empties the record, so the second check below again expects exactly
    // one.
    auto events = alerts->takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("huge.ofx"), std::string::npos) << events[0];

    // A file within the limit on a disk without room for it.
    test::SmallDisk disk(4u << 20);
    if (!disk.mounted()) {
        setStoreHost(nullptr);
        GTEST_SKIP() << disk.whyNot();
    }
    platform::FileManager::defaultManager().setDocumentsDirectory(disk.path("Documents"));
    fs::create_directories(disk.path("Documents"));
    // One MiB is left for a file of two. The file is far below the 64 MB limit, so only the lack
    // of room can refuse it.
    disk.fillLeaving(1u << 20);
    const std::string large = outside.path("large.ofx");
    write(large, std::string(2u << 20, 'x'));
    EXPECT_FALSE(OfxFileLogic::handleDocumentOpenURL(large, &error));
    EXPECT_TRUE(listing(disk.path("Documents")).empty());
    events = alerts->takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("disk is full"), std::string::npos) << events[0];
    disk.makeRoom();
    // The same file is accepted once there is room, under its plain name: the refusal left neither
    // a partial copy nor a taken name behind.
    EXPECT_EQ(OfxFileLogic::handleDocumentOpenURL(large, &error),
              std::optional<std::string>("large.ofx"))
        << error;
    setStoreHost(nullptr);
}

} // namespace
} // namespace ledrix::testing
