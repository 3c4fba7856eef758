// The profiles database: where its file comes from, the migration chain from every older
// version, the service row by version, and the rules that keep the chain from ever losing a
// profile's books or password (files moved only when present, nothing unknown removed, no chain
// on a database that was not read, each step committed with its version).
#include "store/account_data_provider.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "store/vault_item_keeper.h"

#include "profiles_test_support.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ledrix {
namespace {

using testing::LegacyProfile;
using testing::queryRows;
using testing::tableColumns;
using testing::writeProfilesDatabase;
using Rows = std::vector<std::vector<std::string>>;

// The keys ascend with their digits, so a query with ORDER BY primaryKey returns kFirst before
// kSecond.
const std::string kFirst = "11111111-1111-1111-1111-111111111111";
const std::string kSecond = "22222222-2222-2222-2222-222222222222";
const std::string kThird = "33333333-3333-3333-3333-333333333333";
const std::string kTransaction = "44444444-4444-4444-4444-444444444444";

// Builds a new keeper for every read, so the answer comes from the default keychain and not from a
// password that a profile object still holds. Where no password is expected, the tests compare the
// result with an empty string.
std::string keychainPassword(const std::string& owner) {
    return VaultItemKeeper(kProfilePasswordService, std::nullopt, owner).password();
}

// Keeps the order of the store's own list. The tests compare the whole vector, so an extra,
// missing or reordered profile fails as well as a wrong name.
std::vector<std::string> profileNames(AccountDataProvider& store) {
    std::vector<std::string> names;
    for (const auto& profile : store.accountLogic()->arrayObject()) {
        names.push_back(profile->name());
    }
    return names;
}

class ProfilesDatabase : public testing::ProfilesTest {
protected:
    // Lets one test run several cases from a clean start. The new keychain matters as much as the
    // emptied folder: in the version loop the run from version 8 leaves "a1" in the keychain, and
    // the run from version 9 must find nothing there.
    void resetDocuments() {
        std::filesystem::remove_all(documents_);
        std::filesystem::create_directories(documents_);
        keychainStore_ = std::make_shared<testing::SwitchableKeychainStore>();
        keychain_ = std::make_shared<platform::Keychain>(keychainStore_);
        platform::Keychain::setDefaultKeychain(keychain_);
        host_->alerts.clear();
    }
    // A store over the placed file that has only read its service row.
    std::shared_ptr<AccountDataProvider> openWithoutMigrating() {
        // Takes the opening steps one at a time, because create() would run the migration chain as
        // well. The order is fixed: the file has to be in place before it is opened, and open
        // before its service row can be read.
        auto store = std::make_shared<AccountDataProvider>();
        store->createEditableCopyOfDatabaseIfNeeded();
        store->openProfilesDatabase();
        store->getSystemInfo();
        return store;
    }
    // Asks the table itself, so a version that had changed only in the store's memory would not
    // pass.
    Rows storedVersion(AccountDataProvider& store) {
        return queryRows(store, "SELECT versionNumber FROM service");
    }
};

TEST_F(ProfilesDatabase, EveryOlderVersionEndsWithTheCurrentSchemaAndItsProfiles) {
    // The current version is part of the range, so a database that needs no step must also come
    // through unchanged in schema, profiles and mark.
    for (int version = 1; version <= AccountDataProvider::kCurrentVersion; ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        resetDocuments();
        // The second profile carries the current mark, so a chain that lost the mark and fell back
        // to the first profile would be noticed. Only the first has a password, which shows
        // whether the second inherits it.
        writeProfilesDatabase(databasePath(), version,
                              {{kFirst, "Alpha", false, "a1"}, {kSecond, "Beta", true, ""}});
        auto store = AccountDataProvider::create();

        EXPECT_TRUE(host_->alerts.empty());
        EXPECT_FALSE(store->newUser());
        // The columns of version 15, and the two this program keeps beside them.
        auto columns = testing::accountColumnsAtVersion(15);
        columns.insert(columns.end(), {"booksOnDevice", "passwordVerifier"});
        // Compares the full column list in order, so a column left over from an older version
        // fails the test just as a missing one does.
        EXPECT_EQ(tableColumns(*store, "account"), columns);
        EXPECT_EQ(tableColumns(*store, "service"), testing::serviceColumnsAtVersion(15));
        EXPECT_EQ(storedVersion(*store), (Rows{{"15"}}));
        EXPECT_EQ(profileNames(*store), (std::vector<std::string>{"Alpha", "Beta"}));
        ASSERT_TRUE(store->lastAccount());
        EXPECT_EQ(store->lastAccount()->primaryKey(), kSecond);
        // Passwords of the table era went to the keychain, the second profile taking the
        // first's as it had none of its own.
        std::string expected = version <= 8 ? "a1" : "";
        // A start from version 8 expects "a1" for both profiles. A start from version 9 expects
        // both empty, since the fresh keychain holds no password of the first profile to hand on.
        EXPECT_EQ(keychainPassword(kFirst), expected);
        EXPECT_EQ(keychainPassword(kSecond), expected);
    }
}

TEST_F(ProfilesDatabase, NewInstallationStartsFromTheTemplateWithTheDefaultProfile) {
    // Nothing has been written to the documents folder here, which is what makes the store report
    // a new user.
    auto store = AccountDataProvider::create();
    EXPECT_TRUE(store->newUser());
    EXPECT_TRUE(host_->alerts.empty());
    EXPECT_EQ(storedVersion(*store), (Rows{{"15"}}));
    EXPECT_FALSE(store->useiCloud());
    auto profiles = store->accountLogic()->arrayObject();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]->primaryKey(), UserAccountSyncLogic::defaultAccountPrimaryKey());
    EXPECT_EQ(profiles[0]->name(), "User");
    // Compares pointers: the current profile is the very object in the list, not a second copy of
    // the same row.
    EXPECT_EQ(store->lastAccount(), profiles[0]);
    // The mark is already stored in the row, and a profile made now has download mode 0, unlike
    // profiles brought over by the migration, which get 2.
    EXPECT_EQ(queryRows(*store, "SELECT primaryKey, isLast, typeDownloadDatabase FROM account"),
              (Rows{{UserAccountSyncLogic::defaultAccountPrimaryKey(), "1", "0"}}));
    EXPECT_EQ(
        services_->recordedCalls(),
        std::vector<std::string>{"create " + UserAccountSyncLogic::defaultAccountPrimaryKey()});
    EXPECT_EQ(store->getStatisticProfileCount(), 1);
    // The whole tree is compared, so neither a visible copy of the database nor any other leftover
    // of the installation may remain.
    EXPECT_EQ(documentsTree(), std::vector<std::string>{".accounts.sql"});
}

TEST_F(ProfilesDatabase, VisibleFileOfOlderInstallationsIsMovedIntoPlace) {
    writeProfilesDatabase(documentsPath("accounts.sql"), 15, {{kFirst, "Alpha", true}});
    auto store = AccountDataProvider::create();
    EXPECT_FALSE(store->newUser());
    // The visible name must be gone: the file is moved, not copied, so later launches find a
    // single database.
    EXPECT_FALSE(exists("accounts.sql"));
    EXPECT_EQ(profileNames(*store), std::vector<std::string>{"Alpha"});
}

TEST_F(ProfilesDatabase, HiddenFileWinsOverAVisibleOne) {
    writeProfilesDatabase(databasePath(), 15, {{kFirst, "Hidden", true}});
    writeProfilesDatabase(documentsPath("accounts.sql"), 15, {{kSecond, "Visible", true}});
    // Taken before the store opens, so the comparison below proves that the losing file was
    // neither deleted nor rewritten.
    std::string visible = readFile("accounts.sql");
    auto store = AccountDataProvider::create();
    EXPECT_EQ(profileNames(*store), std::vector<std::string>{"Hidden"});
    EXPECT_EQ(readFile("accounts.sql"), visible);
}

// A documents folder as a user of the oldest versions has it: books and attachments of two
// profiles in the shared places, a foreign dot-folder, backups, statement files, settings and
// files nobody knows.
class ProfilesDocuments : public ProfilesDatabase {
protected:
    // Each entry stands for one rule of the file steps, and the expected tree of the chain test
    // lists where it ends up. The same set is used where nothing may move, so a change here
    // affects both tests.
    void writeCraftedDocuments() {
        // The first profile's books are a real SQLite file, because its rows tie the transaction
        // folder to that profile. The second row holds a key that climbs out of the documents
        // folder and must not be followed.
        testing::executeScript(documentsPath(kFirst + ".sql"),
                               "CREATE TABLE `transaction` (`primaryKey` TEXT);"
                               "INSERT INTO `transaction` VALUES ('" +
                                   kTransaction +
                                   "');"
                                   "INSERT INTO `transaction` VALUES ('../escape');");
        // The extension decides the destination: png and ppng go to images, caf to sounds. The
        // text file matches neither and has to stay, which also keeps its old folder alive.
        writeFile(kTransaction + "/receipt.png", "png");
        writeFile(kTransaction + "/receipt.ppng", "ppng");
        writeFile(kTransaction + "/voice.caf", "caf");
        writeFile(kTransaction + "/notes.txt", "notes");
        // Only the picture in the subfolder named after a profile belongs to that profile. The one
        // directly in the shared folder has no owner and stays where it is.
        writeFile("CustomGuideImages/" + kFirst + "/icon.png", "icon");
        writeFile("CustomGuideImages/shared.png", "shared");
        writeFile(".ABCDEF01-0000-0000-0000-000000000000/database.sql", "books");
        writeFile("Home_20130105.back", "backup");
        writeFile("statement.ofx", "ofx");
        writeFile("unknown.txt", "?");
        writeFile("Backup/Old_20120101.back", "old backup");
        writeFile("settings.plist", "settings");
        writeFile("DCSettings.plist", "dc");
        writeFile("Temp/scratch", "tmp");
        // This profile has no books file, so its folder shows that a downloaded statement is still
        // rescued to the top level before the old folder goes.
        writeFile(kSecond + "/OfxFiles/download.ofx", "ofx2");
        writeFile("escape", "outside the transaction folders");
    }
};

TEST_F(ProfilesDocuments, ChainFromVersionThreeMovesBooksAndKeepsEverythingElse) {
    // The third key contains a path. Used as a folder name it would reach outside the documents
    // folder, so its row must not cause any file to be moved or created.
    writeProfilesDatabase(databasePath(), 3,
                          {{kFirst, "Alpha", true}, {kSecond, "Beta"}, {"../evil", "Crafted"}});
    writeCraftedDocuments();
    // Beside the documents folder, where the crafted keys point.
    std::filesystem::create_directories(folder_.path("escape"));
    std::ofstream(folder_.path("escape/outside.png")) << "outside";
    auto store = AccountDataProvider::create();
    EXPECT_TRUE(host_->alerts.empty());
    // Both spellings are checked, with and without the leading dot that profile folders get.
    EXPECT_FALSE(std::filesystem::exists(folder_.path("evil")));
    EXPECT_FALSE(std::filesystem::exists(folder_.path(".evil")));
    EXPECT_TRUE(std::filesystem::exists(folder_.path("escape/outside.png")));
    // The list is in sorted order, as the tree is compared element by element. The entry starting
    // with "4" is just the transaction folder's own name, kept because notes.txt is still inside.
    // Backup and the second profile's visible folder are absent since their contents moved up and
    // left them empty.
    const std::vector<std::string> expected = {
        "." + kFirst + "/",
        "." + kFirst + "/CustomGuideImages/",
        "." + kFirst + "/CustomGuideImages/icon.png",
        "." + kFirst + "/ObjectsData/",
        "." + kFirst + "/ObjectsData/" + kTransaction + "/",
        "." + kFirst + "/ObjectsData/" + kTransaction + "/images/",
        "." + kFirst + "/ObjectsData/" + kTransaction + "/images/receipt.png",
        "." + kFirst + "/ObjectsData/" + kTransaction + "/images/receipt.ppng",
        "." + kFirst + "/ObjectsData/" + kTransaction + "/sounds/",
        "." + kFirst + "/ObjectsData/" + kTransaction + "/sounds/voice.caf",
        "." + kFirst + "/database.sql",
        "." + kSecond + "/",
        "." + kSecond + "/CustomGuideImages/",
        "." + kSecond + "/ObjectsData/",
        ".ABCDEF01-0000-0000-0000-000000000000/",
        ".ABCDEF01-0000-0000-0000-000000000000/database.sql",
        ".Temp/",
        ".Temp/scratch",
        ".accounts.sql",
        ".settings.plist",
        "4" + kTransaction.substr(1) + "/",
        kTransaction + "/notes.txt",
        "CustomGuideImages/",
        "CustomGuideImages/shared.png",
        "DCSettings.plist",
        "Home_20130105.back",
        "Old_20120101.back",
        "download.ofx",
        "escape",
        "statement.ofx",
        "unknown.txt",
    };
    EXPECT_EQ(documentsTree(), expected);
    // SQLite files begin with these 15 characters followed by a zero byte, which the substring
    // leaves out. It shows that the real books arrived, not a newly created empty file.
    EXPECT_EQ(readFile("." + kFirst + "/database.sql").substr(0, 15), "SQLite format 3");

    // Running the file steps again finds nothing to do and changes nothing.
    std::vector<std::string> before = documentsTree();
    // A step is named by the version it starts from. Both must report success when their work is
    // already done, or a chain interrupted between moving files and storing the version could not
    // be resumed.
    ASSERT_TRUE(store->runMigrationStep(3));
    ASSERT_TRUE(store->runMigrationStep(7));
    EXPECT_EQ(documentsTree(), before);
}

TEST_F(ProfilesDocuments, NothingIsTouchedWhenTheDatabaseCannotBeRead) {
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    // A database of version 1 is accepted without a service row, so a missing row alone is no
    // proof of a legacy file. These cases must be told apart from it, because running the chain on
    // them would move files on the strength of a version nobody read.
    const Case cases[] = {
        {"not a database", [this] { writeFile(".accounts.sql", "garbage bytes"); }},
        {"no tables at all",
         [this] { testing::executeScript(databasePath(), "PRAGMA user_version = 1;"); }},
        {"service table without its row",
         [this] {
             // The account table looks like a legacy one and even has a password column, but the
             // empty service table leaves the version unknown.
             testing::executeScript(databasePath(),
                                    "CREATE TABLE account (primaryKey TEXT, name TEXT, isLast "
                                    "INTEGER, password TEXT);"
                                    "CREATE TABLE service (versionNumber INTEGER);");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDocuments();
        writeCraftedDocuments();
        c.write();
        std::vector<std::string> before = documentsTree();
        // The raw bytes are compared later, since the tree shows only names and would miss a
        // rewritten database.
        std::string databaseBytes = readFile(".accounts.sql");
        {
            // The inner block closes the store before the files are compared, so anything written
            // on closing would be caught too. Exactly one alert is expected, not one for each step
            // that did not run.
            auto store = AccountDataProvider::create();
            EXPECT_EQ(host_->alerts.size(), 1u);
        }
        EXPECT_EQ(documentsTree(), before);
        EXPECT_EQ(readFile(".accounts.sql"), databaseBytes);
    }
}

TEST_F(ProfilesDatabase, LegacyPasswordsGoToEachProfileBeforeTheTableIsRebuilt) {
    // Version 8 is the last whose passwords come from the table. The empty second one must become
    // "first", while the third keeps "third": inheritance fills gaps and never overwrites.
    writeProfilesDatabase(
        databasePath(), 8,
        {{kFirst, "A", true, "first"}, {kSecond, "B", false, ""}, {kThird, "C", false, "third"}});
    auto store = AccountDataProvider::create();
    EXPECT_EQ(keychainPassword(kFirst), "first");
    EXPECT_EQ(keychainPassword(kSecond), "first");
    EXPECT_EQ(keychainPassword(kThird), "third");
    EXPECT_EQ(store->accountLogic()->getProfile(kThird)->password(), "third");
    // The exact list also proves that the rebuild left no temporary table behind.
    EXPECT_EQ(testing::tableNames(*store), (std::vector<std::string>{"account", "service"}));
}

TEST_F(ProfilesDatabase, KeychainFailureRollsThePasswordStepBack) {
    writeProfilesDatabase(databasePath(), 8, {{kFirst, "A", true, "first"}});
    // Set before the store opens, because the chain runs inside create().
    keychainStore_->failing = true;
    {
        auto store = AccountDataProvider::create();
        EXPECT_EQ(host_->alerts.size(), 1u);
        EXPECT_EQ(storedVersion(*store), (Rows{{"8"}}));
        // The password is still in the table, the only place that has it while the keychain
        // refuses. Dropping the column at this point would lose it for good.
        EXPECT_EQ(queryRows(*store, "SELECT password FROM account"), (Rows{{"first"}}));
        EXPECT_EQ(testing::tableNames(*store), (std::vector<std::string>{"account", "service"}));
    }
    // The next launch, with the keychain back, finishes the job.
    keychainStore_->failing = false;
    host_->alerts.clear();
    // The same file and keychain are used again without a reset, so this run really resumes from
    // the state the failed one left.
    auto store = AccountDataProvider::create();
    EXPECT_TRUE(host_->alerts.empty());
    EXPECT_EQ(storedVersion(*store), (Rows{{"15"}}));
    EXPECT_EQ(keychainPassword(kFirst), "first");
}

TEST_F(ProfilesDatabase, ProfilesWithoutTheirOwnItemReceiveTheFirstProfilesPassword) {
    writeProfilesDatabase(databasePath(), 9, {{kFirst, "A", true}, {kSecond, "B"}, {kThird, "C"}});
    // At version 9 passwords already live in the keychain, so they are placed there before the
    // chain runs. The third profile gets none and is the only one that should receive a copy.
    VaultItemKeeper(kProfilePasswordService, std::nullopt, kFirst).setPassword("first");
    VaultItemKeeper(kProfilePasswordService, std::nullopt, kSecond).setPassword("own");
    auto store = AccountDataProvider::create();
    EXPECT_EQ(keychainPassword(kFirst), "first");
    EXPECT_EQ(keychainPassword(kSecond), "own");
    EXPECT_EQ(keychainPassword(kThird), "first");
}

TEST_F(ProfilesDatabase, CloudFlagOfAnyProfileBecomesTheDeviceSwitch) {
    struct Case {
        const char* name;
        bool flagged;
    };
    for (const Case& c : {Case{"no profile in the cloud", false}, Case{"one profile", true}}) {
        SCOPED_TRACE(c.name);
        resetDocuments();
        LegacyProfile cloud{kSecond, "B"};
        // The flag is on the second profile, which is not the current one, so looking only at the
        // first or current profile would give the wrong switch.
        cloud.iCloud = c.flagged;
        writeProfilesDatabase(databasePath(), 10, {{kFirst, "A", true}, cloud});
        auto store = AccountDataProvider::create();
        // The value is checked in memory and then in the table, as later launches depend on the
        // stored one.
        EXPECT_EQ(store->useiCloud(), c.flagged);
        EXPECT_EQ(queryRows(*store, "SELECT useiCloud FROM service"),
                  (Rows{{c.flagged ? "1" : "0"}}));
    }
}

TEST_F(ProfilesDatabase, ExistingProfilesGetDownloadModeTwoAndNewOnesZero) {
    // Version 13 lies before the change of the download mode, so the first profile goes through
    // the migration while the second is added to the finished schema.
    writeProfilesDatabase(databasePath(), 13, {{kFirst, "A", true}});
    auto store = AccountDataProvider::create();
    auto added = std::make_shared<UserAccount>(kSecond);
    added->setName("B");
    store->accountLogic()->addAccount(added, false);
    EXPECT_EQ(queryRows(*store, "SELECT primaryKey, typeDownloadDatabase, enableResetPassword "
                                "FROM account ORDER BY primaryKey"),
              (Rows{{kFirst, "2", "1"}, {kSecond, "0", "1"}}));
}

TEST_F(ProfilesDatabase, FailedStepKeepsTheStepsBeforeItAndStops) {
    writeProfilesDatabase(databasePath(), 9, {{kFirst, "A", true}});
    // A table already bearing this name makes the rebuild in step 11 fail, while steps 9 and 10 do
    // not need the name and succeed.
    testing::executeScript(databasePath(), "CREATE TABLE `__tmpAccount__` (`x` INTEGER);");
    auto store = AccountDataProvider::create();
    EXPECT_EQ(host_->alerts.size(), 1u);
    // Steps 9 and 10 committed with their versions; step 11 left nothing behind.
    EXPECT_EQ(storedVersion(*store), (Rows{{"11"}}));
    EXPECT_EQ(tableColumns(*store, "account"), testing::accountColumnsAtVersion(11));
    EXPECT_EQ(tableColumns(*store, "service"), testing::serviceColumnsAtVersion(11));
    // The profile survives the failed rebuild, so the rollback covered the data as well as the
    // schema.
    EXPECT_EQ(queryRows(*store, "SELECT primaryKey, name FROM account"), (Rows{{kFirst, "A"}}));
}

TEST_F(ProfilesDatabase, ServiceRowIsWrittenAndReadWithTheColumnsOfItsVersion) {
    // Starts at 2 because version 1 has no service row to write. That version is handled after the
    // loop.
    for (int version = 2; version <= AccountDataProvider::kCurrentVersion; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        resetDocuments();
        writeProfilesDatabase(databasePath(), version, {});
        auto store = openWithoutMigrating();
        AccountSystemInfo written;
        written.versionNumber = version;
        written.showIPadInfo = true;
        written.autoUpdateCurrency = false;
        written.useiCloud = false;
        written.showMacMessage = true;
        store->setAccountSystemInfo(written);
        ASSERT_TRUE(store->updateSystemInfo());

        // Reads the row again, replacing what was set in memory, so the values below come from the
        // database.
        ASSERT_EQ(store->getSystemInfo(), ServiceRowState::Read);
        AccountSystemInfo read = store->accountSystemInfo();
        AccountSystemInfo defaults;
        EXPECT_EQ(read.versionNumber, version);
        // A field whose column does not exist yet must come back as its default. At version 10,
        // for example, the first two flags return as written, while useiCloud, from 11, and
        // showMacMessage, from 13, return their defaults.
        EXPECT_EQ(read.showIPadInfo, version >= 7 ? written.showIPadInfo : defaults.showIPadInfo);
        EXPECT_EQ(read.autoUpdateCurrency,
                  version >= 10 ? written.autoUpdateCurrency : defaults.autoUpdateCurrency);
        EXPECT_EQ(read.useiCloud, version >= 11 ? written.useiCloud : defaults.useiCloud);
        EXPECT_EQ(read.showMacMessage,
                  version >= 13 ? written.showMacMessage : defaults.showMacMessage);
    }
    resetDocuments();
    writeProfilesDatabase(databasePath(), 1, {});
    // A version 1 database gives its own state and not a read error, which is what allows the
    // chain to start on it.
    EXPECT_EQ(openWithoutMigrating()->getSystemInfo(), ServiceRowState::LegacyNoService);
}

} // namespace
} // namespace ledrix
