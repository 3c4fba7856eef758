// The profile data store with the real backups: the automatic backup after a program update, the
// restore of a backup together with its profile record, and the restore of the profile that is
// open.
#include "exchange/backuper.h"
#include "exchange/data_store_startup.h"

#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/staged_restore.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "support/data_store_fixture.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using test::kDefaultProfileKey;

// Exercises the data store without any screens: books are opened through DatabaseProvider, changed
// with SQL, backed up and restored by Backuper, and then read back from the file over a separate
// connection. Several cases drop their store and clear the registered open one before opening
// again, so that the next open goes through its startup work afresh. The fixture's profile record
// is edited in place and saved through the account logic, which is how a case makes the record
// differ from the one in the backup. RecordingBackupHost takes the place of the cloud upload and
// keeps the keys it was given, in order.
class RecordingBackupHost : public DataStoreBackupHost {
public:
    void rewriteAccountFromiCloud(const std::shared_ptr<UserAccount>& profile) override {
        uploaded.push_back(profile->primaryKey());
    }
    std::vector<std::string> uploaded;
};

class DataStoreBackupTest : public test::DataStoreTest {
protected:
    // The profiles store has to be open before the default profile can be looked up, and a missing
    // profile stops the setup, since the cases use the pointer unchecked.
    void SetUp() override {
        DataStoreTest::SetUp();
        openProfilesStore();
        installProfileDataStoreServices();
        backupHost = std::make_shared<RecordingBackupHost>();
        setBackupHost(backupHost);
        profile = profiles->accountLogic()->getProfile(kDefaultProfileKey);
        ASSERT_TRUE(profile);
    }

    std::string defaultProfileDatabase() const {
        std::string relative = ".";
        relative.append(kDefaultProfileKey).append("/database.sql");
        return documentsPath(relative);
    }
    // Returns the names sorted, each followed by a semicolon, so a single payee reads "Bakery;"
    // and the order of insertion does not matter. Opening read-only keeps the check from creating
    // an absent file; in that case the query cannot be prepared and the result is empty.
    std::string payeeNames() const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(defaultProfileDatabase().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string names;
        if (sqlite3_prepare_v2(db, "SELECT name FROM payee ORDER BY name", -1, &statement,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                names +=
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                    ";";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return names;
    }
    // The name doubles as the primary key and is pasted into the statement as it is, so it must
    // not contain a single quote.
    void addPayee(DatabaseProvider& store, const std::string& name) {
        ASSERT_TRUE(store.execute("INSERT INTO payee (primaryKey, name) VALUES ('" + name + "', '" +
                                  name + "')"));
    }

    std::shared_ptr<RecordingBackupHost> backupHost;
    std::shared_ptr<UserAccount> profile;
};

TEST_F(DataStoreBackupTest, ProgramUpdateBacksTheProfileUpOnce) {
    auto store = DatabaseProvider::open(kDefaultProfileKey);
    ASSERT_TRUE(store);
    EXPECT_TRUE(Backuper::getBackupFileInfoList().empty()) << "a new database is not backed up";
    addPayee(*store, "Bakery");
    // Makes the books look as if an older program had used them last; this is what the next open
    // takes for an update.
    store->settingsHandler()->setLastVersionNumber("0.0.9");
    // Both the test's own pointer and the registered open store are let go, so the next call opens
    // the books again instead of meeting the old store.
    store.reset();
    setOpenDataStore({});

    store = DatabaseProvider::open(kDefaultProfileKey);
    ASSERT_TRUE(store);
    auto backups = Backuper::getBackupFileInfoList();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(backups[0].autoCreated);
    EXPECT_EQ(backups[0].accountPrimaryKey, kDefaultProfileKey);
    // The open also brings the stored version up to date. Without that the third open below would
    // see an update again and make a second backup.
    EXPECT_EQ(store->settingsHandler()->lastVersionNumber(),
              platform::Bundle::mainBundle().buildVersion());
    store.reset();
    setOpenDataStore({});

    ASSERT_TRUE(DatabaseProvider::open(kDefaultProfileKey));
    EXPECT_EQ(Backuper::getBackupFileInfoList().size(), 1u);
}

TEST_F(DataStoreBackupTest, RestoreWithProfileRecordClosesTheOpenBooksAndTakesTheBackupsRecord) {
    // These three values are what the backup must bring back; name and password are changed
    // further down so that a restored record can be told from an untouched one.
    profile->setName("Home Budget");
    profile->setEmail("home@example.org");
    profile->setPassword("backup password");
    ASSERT_TRUE(profiles->accountLogic()->editAccount(profile, false));
    auto store = DatabaseProvider::open(kDefaultProfileKey);
    ASSERT_TRUE(store);
    addPayee(*store, "Bakery");
    ASSERT_FALSE(Backuper::createBackup(*profile, false));
    auto backup = Backuper::lastBackup();
    ASSERT_TRUE(backup);

    // From here both halves differ from the backup, the books by a payee and the record by its
    // name and password.
    addPayee(*store, "Later");
    profile->setName("Renamed");
    profile->setPassword("new password");
    ASSERT_TRUE(profiles->accountLogic()->editAccount(profile, false));

    // A wrong password must be refused before anything is touched: the record keeps its new name
    // and the books stay open.
    EXPECT_FALSE(Backuper::restoreBackupWithEditAccount(*backup, "wrong password"));
    EXPECT_EQ(profile->name(), "Renamed");
    EXPECT_TRUE(store->isOpen());

    // With the cloud on, a restore also has the profile uploaded, which the last checks of this
    // case look for.
    BaseSettingsHandler::setUseiCloud(true);
    // What counts is the password at the time of the backup, not the newer one the profile has by
    // now.
    ASSERT_TRUE(Backuper::restoreBackupWithEditAccount(*backup, "backup password"));
    EXPECT_FALSE(store->isOpen()) << "the books being restored are closed first";
    // Fetched again from the store, so the checks read what the restore saved there.
    auto restored = profiles->accountLogic()->getProfile(kDefaultProfileKey);
    EXPECT_EQ(restored->name(), "Home Budget");
    EXPECT_EQ(restored->email(), "home@example.org");
    EXPECT_TRUE(restored->accountPasswordEqual("backup password"));
    EXPECT_EQ(restored->typeDownloadDatabase(), 2);
    EXPECT_EQ(restored->dateDownloadFile(), platform::Date::now());
    EXPECT_EQ(profiles->lastAccount()->primaryKey(), kDefaultProfileKey);
    // The payee added after the backup is gone, so the books were replaced and not merged.
    EXPECT_EQ(payeeNames(), "Bakery;");
    EXPECT_TRUE(backupHost->uploaded.empty()) << "the upload waits for the current work";
    runUntilIdle();
    EXPECT_EQ(backupHost->uploaded, std::vector<std::string>{kDefaultProfileKey});
}

TEST_F(DataStoreBackupTest, DamagedBackupOfANewProfileAddsNoRecord) {
    profile->setName("Home Budget");
    ASSERT_TRUE(profiles->accountLogic()->editAccount(profile, false));
    // No store has been opened in this case, so the books to back up have to be made first.
    ASSERT_TRUE(DatabaseProvider::createDatabase(kDefaultProfileKey));
    ASSERT_FALSE(Backuper::createBackup(*profile, false));
    auto backup = Backuper::lastBackup();
    ASSERT_TRUE(backup);

    // The same backup under another profile's key, cut off inside the database entry.
    std::ifstream in(*backup->filePath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string newKey = "0FA1B2C3-0000-4000-8000-00000000000A";
    // Replaces the key wherever it occurs until none is left. Both keys must have the same length,
    // so that nothing in the file shifts and sizes or offsets recorded in it still hold.
    for (std::size_t at; (at = bytes.find(kDefaultProfileKey)) != std::string::npos;)
        bytes.replace(at, newKey.size(), newKey);
    // Keeps 200 bytes from the start of the entry's name. If the name began at byte 1000, the file
    // would end at 1200, so the entry starts but its contents break off.
    bytes.resize(bytes.find("database.sql") + 200);
    const std::string crafted = documentsPath("Crafted_20130116100000.back");
    std::ofstream(crafted, std::ios::binary) << bytes;
    auto info = Backuper::checkFileForBackup(crafted);
    // The cut file still reads as a backup of the new profile, so the refusal below comes from the
    // restore and not from this first look.
    ASSERT_TRUE(info);
    ASSERT_EQ(info->accountPrimaryKey, newKey);

    EXPECT_FALSE(Backuper::restoreBackupWithEditAccount(*info, ""));
    // Neither a record nor a folder may remain, or the list of profiles would show one without
    // books.
    EXPECT_FALSE(profiles->accountLogic()->getProfile(newKey));
    EXPECT_FALSE(fs::exists(documentsPath("." + newKey)));
}

// A restore killed between its two renames (the profile's folder moved into the scratch folder,
// the restored copy not yet in its place) must leave books: the next open, at once or after a
// start 60 s later that clears stale scratch files, finds the restored books, never new empty
// ones in their place.
TEST_F(DataStoreBackupTest, RestoreKilledBetweenItsRenamesIsFinishedOnTheNextOpen) {
    auto store = DatabaseProvider::open(kDefaultProfileKey);
    ASSERT_TRUE(store);
    addPayee(*store, "Bakery");
    ASSERT_FALSE(Backuper::createBackup(*profile, false));
    const auto backup = Backuper::lastBackup();
    ASSERT_TRUE(backup);
    store.reset();
    setOpenDataStore({});

    const std::string folder = documentsPath(std::string(".") + kDefaultProfileKey);
    const std::string scratch = documentsPath(".Temp");
    // The step runs between the interrupted restore and the next open, so both cases share the
    // same damage and differ only in what happens before the repair.
    struct Case {
        const char* name;
        std::function<void()> afterTheKill;
    };
    const Case cases[] = {
        {"open at once", [] {}},
        {"a start 60 s later",
         [&] {
             // Two clocks are involved: this moves the test's clock, while file times follow the
             // real one and are set back 61 seconds below, just past the minute.
             advance(60);
             // The scratch folder is as old as a minute on the wall clock too.
             for (const auto& item : fs::directory_iterator(scratch))
                 fs::last_write_time(item.path(),
                                     fs::file_time_type::clock::now() - std::chrono::seconds(61));
             Backuper::removeStaleScratchFiles();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = DatabaseProvider::open(kDefaultProfileKey);
        ASSERT_TRUE(store);
        // Marks the live books as newer than the backup; if this name turned up after the repair,
        // the old books would have been put back instead of the restored ones.
        addPayee(*store, "Later " + std::string(c.name));
        store.reset();
        setOpenDataStore({});

        // Covers the next swap only, so it is set again in each round.
        StagedRestore::interruptNextSwapBetweenRenamesForTesting();
        EXPECT_FALSE(Backuper::restoreBackupWithEditAccount(*backup, ""));
        // The folder must really be missing here, otherwise the open below would have nothing to
        // finish and would prove nothing.
        ASSERT_FALSE(fs::exists(folder)) << "killed between the renames";

        c.afterTheKill();
        // Earlier events are thrown away, so the later check for silence covers the repairing open
        // alone.
        host->takeEvents();
        store = DatabaseProvider::open(kDefaultProfileKey);
        ASSERT_TRUE(store);
        EXPECT_EQ(payeeNames(), "Bakery;") << "the restored books, not new empty ones";
        EXPECT_TRUE(host->takeEvents().empty());
        EXPECT_TRUE(fs::is_empty(scratch)) << "the finished restore leaves no scratch behind";
        store.reset();
        setOpenDataStore({});
    }
}

TEST_F(DataStoreBackupTest, ProfileWhoseBooksAreGoneIsReportedAndGetsNoNewBooks) {
    // The first open makes the books of the profile listed at the first start.
    ASSERT_TRUE(DatabaseProvider::open(kDefaultProfileKey));
    // The open store is let go before its folder is removed, so the next open has to look at the
    // disk.
    setOpenDataStore({});
    const std::string folder = documentsPath(std::string(".") + kDefaultProfileKey);
    // An unfinished restore (its copy never committed) does not stand for the books.
    fs::create_directories(documentsPath(".Temp/restore-unfinished/profile"));
    fs::remove_all(folder);
    host->takeEvents();

    EXPECT_FALSE(DatabaseProvider::open(kDefaultProfileKey));

    // Refusing to open is not enough: an empty folder made on the way would pass for the profile's
    // books next time.
    EXPECT_FALSE(fs::exists(folder)) << "nothing is made in place of the books";
    const auto events = host->takeEvents();
    // Exactly one message is expected; it names the profile and, by the search pinned to position
    // 0, begins with the alert text.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(profile->name()), std::string::npos) << events[0];
    EXPECT_EQ(events[0].rfind("alert: The books of the profile", 0), 0u) << events[0];

    // A profile whose books were never opened here (one being made) still gets new books.
    const std::string newKey = "0FA1B2C3-0000-4000-8000-00000000000B";
    // The difference is whether the books were ever opened here: missing books of a known profile
    // are a loss, those of a new key are simply not made yet.
    EXPECT_TRUE(DatabaseProvider::open(newKey));
}

TEST_F(DataStoreBackupTest, HandedOverFilesJoinTheBackupsOnlyUnderABackupName) {
    const std::string outside = documentsPath("../handed");
    fs::create_directories(outside);
    struct Case {
        const char* name;
        const char* fileName;
        bool taken;
    };
    // A name is taken when it ends in lower-case .back or .bak and does not begin with a dot.
    // "Home.bak" passes, while "Home.BACK" fails on the capitals and ".hidden.back" on its dot.
    const Case cases[] = {
        {"backup", "Home_20130116100000.back", true},
        {"older extension", "Home.bak", true},
        {"profiles database", ".accounts.sql", false},
        {"device settings", ".settings.plist", false},
        {"hidden backup", ".hidden.back", false},
        {"capital extension", "Home.BACK", false},
        {"other file", "notes.txt", false},
        {"extension only", ".back", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = outside + "/" + c.fileName;
        // The temporary stream is closed at the end of the statement, so the contents are on disk
        // before the file is handed over.
        std::ofstream(source, std::ios::binary) << "handed over";
        // Some refused names may belong to files the store already keeps here, and for those a
        // missing file cannot be the proof of refusal.
        const bool existed = fs::exists(documentsPath(c.fileName));
        EXPECT_EQ(Backuper::addBackupFronURL(source), c.taken);
        if (c.taken) {
            std::ifstream in(documentsPath(c.fileName), std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "handed over");
        } else if (!existed) {
            EXPECT_FALSE(fs::exists(documentsPath(c.fileName)));
        }
    }
    // The profiles database was there beforehand, so its size is compared instead: the handed-over
    // text is 11 bytes long, and a file of that size would mean the database had been overwritten.
    EXPECT_NE(fs::file_size(documentsPath(".accounts.sql")), std::string("handed over").size());
    fs::remove_all(outside);
}

} // namespace
} // namespace ledrix
