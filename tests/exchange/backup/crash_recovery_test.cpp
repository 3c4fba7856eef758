// Books after a crash or damage: a write cut short leaves a hot journal that the open rolls back
// (the profile opens, nothing is repaired); a repair or a restore that could not carry every row
// over says how many it lost and keeps the damaged original; a backup leaves no copy of the books
// behind and never takes a journal or a kept damaged file into the backup.
#include "exchange/backup/backuper.h"
#include "exchange/backup/database_repair.h"

#include "store/profile_database.h"
#include "store/store_host.h"
#include "store/text_lookup.h"
#include "store/user_account.h"

#include "exchange/exchange_test_support.h"
#include "support/platform_fixture.h"

#include "platform/foundation/file_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using namespace exchangetest;

struct AlertRecordingHost : StoreHost {
    std::vector<std::string> alerts;
    int forgotten = 0;
    void showErrorAlert(const std::string& message) override { alerts.push_back(message); }
    void forgetLastProfile() override { ++forgotten; }
};

// Registers a recording host wrapped by the repairing one, as the program does at start.
class RepairHostScope {
public:
    RepairHostScope() : previous_(storeHost()) {
        setStoreHost(recording);
        installDatabaseRepairHost();
    }
    ~RepairHostScope() { setStoreHost(previous_); }
    std::shared_ptr<AlertRecordingHost> recording = std::make_shared<AlertRecordingHost>();

private:
    std::shared_ptr<StoreHost> previous_;
};

// Leaves at `crashed` the file and the journal of `books` as a process killed in the middle of a
// large write would: the changed pages already written into the file, the journal holding their
// old contents. The write itself is rolled back in `books`.
void copyAsCrashedMidWrite(const std::string& books, const std::string& crashed) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(books.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // A small page cache spills the changed pages into the file before the commit.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size = 2; BEGIN; UPDATE payee SET name = 'half-written';"
                           "DELETE FROM service;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    fs::copy_file(books, crashed, fs::copy_options::overwrite_existing);
    fs::copy_file(books + "-journal", crashed + "-journal", fs::copy_options::overwrite_existing);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Overwrites one page with bytes no b-tree page has.
void overwritePage(const std::string& path, int page) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(4096) * (page - 1));
    const std::string junk(4096, '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// A current database with 600 payees, two of whose leaf pages are then destroyed.
std::uint64_t makeBooksWithDamagedPayees(const std::string& path) {
    makeCurrentDatabase(path);
    std::string script = "BEGIN;";
    for (int i = 1; i <= 600; ++i)
        script += "INSERT INTO payee (primaryKey, name) VALUES ('payee-" + std::to_string(i) +
                  "', '" + std::string(180, 'n') + "');";
    executeScript(path, script + "COMMIT;");
    const auto leaves = rows(path, "SELECT pageno FROM dbstat WHERE name = 'payee' AND "
                                   "pagetype = 'leaf' ORDER BY pageno");
    EXPECT_GT(leaves.size(), 6u);
    if (leaves.size() > 6) {
        overwritePage(path, std::stoi(leaves[2][0]));
        overwritePage(path, std::stoi(leaves[5][0]));
    }
    return 600;
}

TEST(CrashRecoveryTest, HotJournalIsRolledBackAndTheProfileOpensUnrepaired) {
    TemporaryFolder folder;
    const std::string books = folder.path("books.sql");
    makeCurrentDatabase(books);
    executeScript(books, "INSERT INTO payee (primaryKey, name) VALUES ('p1', 'Bakery');");
    const std::string path = folder.path("database.sql");
    copyAsCrashedMidWrite(books, path);
    ASSERT_GT(fs::file_size(path + "-journal"), 512u);
    {
        // What made the fault: a read-only reader cannot roll the journal back and fails.
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        EXPECT_NE(sqlite3_exec(db, "PRAGMA integrity_check", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    RepairHostScope hosts;
    FileProvider provider(path);

    ProfileOpenResult opened = openProfileDatabase(provider);

    ASSERT_TRUE(opened.systemInfo) << "the profile is never refused after a crash";
    EXPECT_EQ(opened.failure, ProfileOpenFailure::None);
    EXPECT_TRUE(hosts.recording->alerts.empty());
    EXPECT_EQ(hosts.recording->forgotten, 0);
    provider.closeDatabase();
    EXPECT_FALSE(fs::exists(path + "-journal"));
    EXPECT_FALSE(fs::exists(DatabaseRepair::damagedCopyPath(path))) << "nothing was repaired";
    EXPECT_EQ(single(path, "SELECT name FROM payee"), "Bakery");
    EXPECT_EQ(single(path, "SELECT count(*) FROM service"), "1");
}

TEST(CrashRecoveryTest, IntegrityTestAndRepairRollAHotJournalBackFirst) {
    TemporaryFolder folder;
    const std::string books = folder.path("books.sql");
    makeCurrentDatabase(books);
    executeScript(books, "INSERT INTO payee (primaryKey, name) VALUES ('p1', 'Bakery');");
    const std::string tested = folder.path("tested.sql");
    copyAsCrashedMidWrite(books, tested);
    EXPECT_TRUE(DatabaseRepair::testIntegritye(tested));
    EXPECT_EQ(single(tested, "SELECT name FROM payee"), "Bakery");

    const std::string repaired = folder.path("repaired.sql");
    copyAsCrashedMidWrite(books, repaired);
    std::uint64_t lost = 99;
    ASSERT_TRUE(DatabaseRepair::repairDatabase(repaired, &lost));
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(single(repaired, "SELECT name FROM payee"), "Bakery")
        << "the journal was played back, never dropped";
    EXPECT_FALSE(fs::exists(repaired + "-journal"));
}

TEST(CrashRecoveryTest, RepairThatLosesRowsCountsThemAndKeepsTheDamagedFile) {
    TemporaryFolder folder;
    const std::string path = folder.path("database.sql");
    const std::uint64_t total = makeBooksWithDamagedPayees(path);
    const std::string damagedBytes = readFileBytes(path);
    // An older kept copy gives way to the newest.
    writeFileBytes(DatabaseRepair::damagedCopyPath(path), "older damaged copy");

    std::uint64_t lost = 0;
    ASSERT_TRUE(DatabaseRepair::repairDatabase(path, &lost));

    const auto kept =
        static_cast<std::uint64_t>(std::stoi(single(path, "SELECT count(*) FROM payee")));
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(lost, total - kept) << "every row not carried over is counted";
    EXPECT_EQ(readFileBytes(DatabaseRepair::damagedCopyPath(path)), damagedBytes);
}

TEST(CrashRecoveryTest, OpenThatRepairsWithLossTellsHowManyRowsWereLost) {
    TemporaryFolder folder;
    const std::string path = folder.path("database.sql");
    const std::uint64_t total = makeBooksWithDamagedPayees(path);
    RepairHostScope hosts;
    FileProvider provider(path);

    ProfileOpenResult opened = openProfileDatabase(provider);

    ASSERT_TRUE(opened.systemInfo);
    provider.closeDatabase();
    const auto kept =
        static_cast<std::uint64_t>(std::stoi(single(path, "SELECT count(*) FROM payee")));
    ASSERT_EQ(hosts.recording->alerts.size(), 1u);
    EXPECT_EQ(hosts.recording->alerts[0], repairLossMessage(total - kept));
    EXPECT_NE(hosts.recording->alerts[0].find(std::to_string(total - kept)), std::string::npos);
    EXPECT_TRUE(fs::exists(DatabaseRepair::damagedCopyPath(path)));
}

class BackupCopiesTest : public test::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        documents = platform::FileManager::defaultManager().documentsDirectory();
        profileFolder = documents + "/." + kKey;
        fs::create_directories(profileFolder);
        makeCurrentDatabase(profileFolder + "/database.sql");
        executeScript(profileFolder + "/database.sql",
                      "INSERT INTO payee (primaryKey, name) VALUES ('p', 'Bakery');");
    }
    static constexpr const char* kKey = "A1B2C3D4-0000-4000-8000-000000000002";
    std::string documents;
    std::string profileFolder;
    UserAccount profile{kKey};
};

TEST_F(BackupCopiesTest, BackupLeavesNoCopyOfTheBooksAndSkipsJournalsAndDamagedCopies) {
    writeFileBytes(profileFolder + "/database.sql.damaged", "kept damaged books");
    writeFileBytes(profileFolder + "/database.sql.damaged-journal", "its journal");
    writeFileBytes(profileFolder + "/repairedDatabase.sql", "a rebuild in progress");
    profile.setName("Home");

    ASSERT_EQ(Backuper::createBackup(profile, false), std::nullopt);

    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(Backuper::tempPath()))
        left.push_back(item.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left in .Temp: " << (left.empty() ? "" : left[0]);

    auto backups = Backuper::getBackupFileInfoList();
    ASSERT_EQ(backups.size(), 1u);
    const std::string bytes = readFileBytes(*backups[0].filePath);
    EXPECT_NE(bytes.find("/database.sql\n"), std::string::npos);
    EXPECT_EQ(bytes.find("kept damaged books"), std::string::npos);
    EXPECT_EQ(bytes.find("its journal"), std::string::npos);
    EXPECT_EQ(bytes.find("a rebuild in progress"), std::string::npos);
}

TEST_F(BackupCopiesTest, SnapshotIsPrivateWhileItExists) {
    const std::string snapshot = Backuper::tempPath() + "/copy.sql";
    ::umask(022);
    ASSERT_TRUE(Backuper::copyDatabaseFrom(profileFolder + "/database.sql", snapshot));
    struct stat status {};
    ASSERT_EQ(::stat(snapshot.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(single(snapshot, "SELECT name FROM payee"), "Bakery");
}

TEST_F(BackupCopiesTest, RestoreThatLosesRowsSaysHowManyAndKeepsTheDamagedBooks) {
    profile.setName("Home");
    const std::string books = profileFolder + "/database.sql";
    fs::remove(books);
    const std::uint64_t total = makeBooksWithDamagedPayees(books);
    // The backup carries the damaged books as they are (the backup itself reads them raw).
    ASSERT_EQ(Backuper::createBackup(profile, false), std::nullopt);
    fs::remove_all(profileFolder);
    RepairHostScope hosts;

    ASSERT_TRUE(Backuper::restoreBackup(*Backuper::lastBackup()));

    const auto kept =
        static_cast<std::uint64_t>(std::stoi(single(books, "SELECT count(*) FROM payee")));
    ASSERT_LT(kept, total);
    // The restore's own word: the backup was repaired on the way, and how many records it lost.
    const std::string message = localizedCountedString("RestoredBackupRepairLostRowsMessage",
                                                       static_cast<std::int64_t>(total - kept));
    EXPECT_EQ(hosts.recording->alerts, std::vector<std::string>{message});
    EXPECT_TRUE(fs::exists(DatabaseRepair::damagedCopyPath(books)));
}

} // namespace
} // namespace ledrix
