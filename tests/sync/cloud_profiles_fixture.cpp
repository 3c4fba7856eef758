/*
 * Sets up one simulated device over a scratch cloud folder and plays the other devices by writing
 * straight into that folder. SetUp points the container at the folder before the profiles store
 * and the cloud logic come up. Tests then alternate between placing records or mirror files and
 * calling pass(), which moves the virtual clock and drains queued work. A profile key leads to
 * both of its cloud places, the record <key>.data and the mirror folder <key>. TearDown removes
 * the logic, lets remaining work finish and searches the cloud bytes for the listed secrets.
 */
#include "sync/cloud_profiles_fixture.h"

#include "exchange/backuper.h"
#include "exchange/data_store_startup.h"
#include "logic/reference/payee_logic.h"
#include "store/account_data_provider.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/settings_handler.h"
#include "store/sync_logic.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_logic.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/services/cloud_container.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix::testing {

void CloudProfilesTest::SetUp() {
    DataStoreTest::SetUp();
    installProfileDataStoreServices();
    // The status flags are process-wide, so they are cleared here and in TearDown to keep one
    // test's flags out of the next.
    setStatusiCloudSync(0);
    cloudFolder = scratch.path("cloud");
    std::filesystem::create_directories(cloudFolder);
    // Set before the store and the logic exist, so a default container they ask for lies over the
    // scratch folder.
    platform::CloudContainer::setDefaultFolder(cloudFolder);
    platform::UbiquitousKeyValueStore::resetDefaultStore();
    openProfilesStore();
    installLogic();
}

void CloudProfilesTest::installLogic() {
    CloudUserAccountSyncLogic::Environment environment;
    // backupAnswer is read when the backup is asked for, so a test can change the answer without
    // installing the logic again. Forced answers count in backupsAsked too.
    environment.backup = [this](const UserAccount& profile) {
        ++backupsAsked;
        if (backupAnswer)
            return *backupAnswer;
        // createBackup hands back a value when it fails, so an empty result becomes true here.
        return !Backuper::createBackup(profile, true).has_value();
    };
    CloudUserAccountSyncLogic::install(environment);
    logic = CloudUserAccountSyncLogic::shared();
}

void CloudProfilesTest::TearDown() {
    CloudUserAccountSyncLogic::uninstall();
    logic.reset();
    // Work still queued may write to the cloud; running it first puts those bytes into the search
    // below.
    runUntilIdle();
    const std::string everything = cloudBytes();
    for (const auto& secret : secrets)
        EXPECT_EQ(everything.find(secret), std::string::npos) << "a secret in the cloud folder";
    store.reset();
    setStatusiCloudSync(0);
    DataStoreTest::TearDown();
    platform::CloudContainer::setDefaultFolder(std::nullopt);
    platform::CloudContainer::resetDefaultContainer();
    platform::UbiquitousKeyValueStore::resetDefaultStore();
}

void CloudProfilesTest::switchCloudOn() {
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    logic->startiCloudIfNeed();
    runUntilIdle();
    pass();
}

void CloudProfilesTest::pass() {
    // Three scans, so that what one round writes can be noticed and handled by a later one. Each
    // call also moves the virtual clock by three scan intervals.
    for (int i = 0; i < 3; ++i) {
        advance(platform::CloudContainer::kScanInterval);
        runUntilIdle();
    }
}

std::shared_ptr<DatabaseProvider> CloudProfilesTest::openDefaultProfile() {
    store = DatabaseProvider::open(ledrix::test::kDefaultProfileKey);
    runUntilIdle();
    return store;
}

std::shared_ptr<DatabaseProvider> CloudProfilesTest::openProfileWithLocalPayee() {
    // Must come before the opening, so that the store's journal can get its cloud logic. Callers
    // clear the factory again with setCloudLogicFactory({}).
    CloudSyncLogic::install();
    auto opened = openDefaultProfile();
    advance(1);
    runUntilIdle();
    auto payee = std::make_shared<Payee>();
    payee->setName("Local");
    EXPECT_TRUE(opened->getLogicForType<Payee>()->addObject(payee));
    return opened;
}

std::string CloudProfilesTest::accountsFolder() const {
    return cloudFolder + "/Ledrix/.accounts";
}

std::string CloudProfilesTest::recordPath(const std::string& key) const {
    return accountsFolder() + "/" + key + ".data";
}

std::string CloudProfilesTest::mirrorPath(const std::string& key,
                                          const std::string& relative) const {
    // An empty relative path gives the mirror folder itself, without a trailing slash.
    return accountsFolder() + "/" + key + (relative.empty() ? "" : "/" + relative);
}

std::shared_ptr<UserAccount> CloudProfilesTest::remoteProfile(const std::string& name,
                                                              const std::string& key) {
    auto profile = std::make_shared<UserAccount>(key);
    profile->setName(name);
    profile->setPassword(kProfilePassword);
    profile->setAction(UserAccountAction::Added);
    profile->setDateLastChangeAccount(platform::Date::now());
    return profile;
}

void CloudProfilesTest::writeRecord(const std::shared_ptr<UserAccount>& profile) {
    ASSERT_TRUE(SyncLogic::writeObject(platform::ArchiveObject(profile),
                                       recordPath(profile->primaryKey())));
}

void CloudProfilesTest::writeMirrorDatabase(const std::string& key, const std::string& payeeName) {
    const std::string path = mirrorPath(key, "database.sql");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A real profile database of this program: made by the data store, then given its payee.
    const std::string maker = "8B2D0F66-2222-4000-8000-0000000000B2";
    {
        // The block drops the store again before sqlite3 opens the same file below.
        auto made = DatabaseProvider::createDatabase(maker);
        (void)made;
    }
    const std::string made = platform::appendingPathComponent(
        platform::FileManager::defaultManager().documentsDirectory(),
        "." + maker + "/database.sql");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(made.c_str(), &db), SQLITE_OK);
    // "Cloud" becomes the row ('P-Cloud', 'Cloud'). The name is pasted in as it stands, so it must
    // hold no single quote.
    const std::string sql =
        "INSERT INTO payee (primaryKey, name) VALUES ('P-" + payeeName + "', '" + payeeName + "')";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Copied after the close, when the insert is in the file. Overwriting lets a test replace a
    // mirror that was uploaded earlier.
    std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(std::filesystem::path(made).parent_path());
}

std::vector<std::string> CloudProfilesTest::payeesIn(const std::string& database) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3 can hand out a handle even when opening fails, and it has to be closed as well.
        sqlite3_close(db);
        return names;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM payee ORDER BY name", -1, &statement, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

std::shared_ptr<UserAccount> CloudProfilesTest::localProfile(const std::string& key) {
    auto accounts = profiles->accountLogic();
    for (const auto& profile : accounts->arrayObject())
        if (profile->primaryKey() == key)
            return profile;
    return nullptr;
}

std::vector<std::string> CloudProfilesTest::backupFiles() const {
    std::vector<std::string> names;
    // A backup without a file name still adds an entry, so the size of the list stays the number
    // of backups.
    for (const auto& info : Backuper::getBackupFileInfoList())
        names.push_back(info.fileName.value_or(""));
    return names;
}

std::string CloudProfilesTest::cloudBytes() const {
    std::string everything;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cloudFolder, error)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        everything += bytes.str();
    }
    return everything;
}

} // namespace ledrix::testing
