// The cloud profile store, its reconciliation and the cloud switch on one device, with what other
// devices wrote put straight into the cloud folder.
#include "sync/cloud_profiles_fixture.h"

#include "store/account_data_provider.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/sync_logic.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"

#include "platform/foundation/file_manager.h"
#include "platform/services/cloud_container.h"
#include "platform/services/ubiquitous_key_value_store.h"
#include "store/text_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ledrix::testing {
namespace {

using ledrix::test::kDefaultProfileKey;

bool cloudProfilesFileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void cloudProfilesWriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(CloudProfilesTest, SwitchingOnUploadsTheCurrentProfileWithoutItsPassword) {
    openDefaultProfile();
    auto current = profiles->lastAccount();
    ASSERT_TRUE(current);
    current->setPassword(kProfilePassword);
    profiles->accountLogic()->editAccount(current, false);

    switchCloudOn();

    EXPECT_TRUE(BaseSettingsHandler::useiCloud());
    EXPECT_TRUE(logic->isQueryRunning());
    EXPECT_TRUE(cloudProfilesFileExists(recordPath(kDefaultProfileKey)));
    EXPECT_TRUE(cloudProfilesFileExists(mirrorPath(kDefaultProfileKey, "database.sql")));
    EXPECT_EQ(localProfile(kDefaultProfileKey)->typeDownloadDatabase(), 2);
    // The full upload is stamped in the key-value store.
    auto keyValues = platform::UbiquitousKeyValueStore::defaultStore();
    keyValues->synchronize();
    auto entries = keyValues->dictionaryForKey(kDefaultProfileKey);
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->find("DateWriteToiCloud"));
    // The record carries the verifier: the password is checked against it elsewhere.
    static const platform::ArchiveClassAllowList allowed{"UserAccount"};
    auto record =
        SyncLogic::readObject(recordPath(kDefaultProfileKey), allowed).recordAs<UserAccount>();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->accountPasswordEqual(kProfilePassword));
    EXPECT_FALSE(record->accountPasswordEqual("wrong"));
    // Change sync of the open profile runs now that it is in step.
    EXPECT_EQ(statusiCloudSync(), 0u);
}

TEST_F(CloudProfilesTest, ARecordOfAnotherDeviceIsListedAsLoadingThenBecomesALocalProfile) {
    openDefaultProfile();
    switchCloudOn();
    writeRecord(remoteProfile("Remote"));
    writeMirrorDatabase(kRemoteProfileKey, "From the cloud");
    cloudProfilesWriteFile(mirrorPath(kRemoteProfileKey, "ObjectsData/T1/photo.jpg"), "jpeg");
    auto container = platform::CloudContainer::defaultContainer();
    container->markNotDownloadedForTesting(mirrorPath(kRemoteProfileKey, "database.sql"), 10);

    pass();
    auto listed = profiles->accountLogic()->arrayOnlyCloudAccount();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->name(), "Remote");
    EXPECT_TRUE(listed[0]->loading());
    EXPECT_FALSE(localProfile(kRemoteProfileKey));
    EXPECT_TRUE(statusiCloudSync() & kCloudStatusProfilesDownloading);
    EXPECT_EQ(logic->iCloudStatusText(), localizedString("DownloadingiCloudData"));

    advance(10);
    pass();
    auto local = localProfile(kRemoteProfileKey);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->typeDownloadDatabase(), 2);
    EXPECT_TRUE(profiles->accountLogic()->arrayOnlyCloudAccount().empty());
    EXPECT_EQ(payeesIn(*CloudUserAccountSyncLogic::accountDatabasePath(*local)),
              std::vector<std::string>{"From the cloud"});
    EXPECT_TRUE(cloudProfilesFileExists(*local->accountPath() + "/ObjectsData/T1/photo.jpg"));
    // The same password check as on the device that made it, though no password travelled.
    auto reread = profiles->accountLogic()->getProfile(kRemoteProfileKey);
    EXPECT_TRUE(reread->accountPasswordEqual(kProfilePassword));
    EXPECT_FALSE(reread->accountPasswordEqual("nope"));
    EXPECT_FALSE(statusiCloudSync() & kCloudStatusProfilesDownloading);
    EXPECT_EQ(logic->iCloudStatusText(), "");
}

TEST_F(CloudProfilesTest, ATombstoneDeletesOnlyAnOlderLocalProfileAndOnlyAfterABackup) {
    openDefaultProfile();
    auto local = remoteProfile("Holiday");
    ASSERT_TRUE(profiles->accountLogic()->addAccount(local, true));
    const platform::Date changed = *localProfile(kRemoteProfileKey)->dateLastChangeAccount();
    switchCloudOn();
    ASSERT_TRUE(localProfile(kRemoteProfileKey));

    // Not newer than the local change: nothing happens.
    auto tombstone = remoteProfile("Holiday");
    tombstone->setAction(UserAccountAction::Deleted);
    tombstone->setDateLastChangeAccount(changed);
    writeRecord(tombstone);
    pass();
    EXPECT_TRUE(localProfile(kRemoteProfileKey));

    // Newer, but the backup fails: nothing is deleted, flag 16 shows.
    tombstone->setDateLastChangeAccount(changed.addingTimeInterval(60));
    writeRecord(tombstone);
    backupAnswer = false;
    pass();
    EXPECT_TRUE(localProfile(kRemoteProfileKey));
    EXPECT_TRUE(statusiCloudSync() & kCloudStatusProfileReadFailed);
    EXPECT_EQ(logic->iCloudStatusText(), localizedString("ErrorDownloadingiCloudData"));

    // The backup works again: the next pass deletes it, and its backup restores.
    backupAnswer.reset();
    const auto before = backupFiles().size();
    advance(1);
    writeRecord(tombstone);
    pass();
    EXPECT_FALSE(localProfile(kRemoteProfileKey));
    EXPECT_FALSE(cloudProfilesFileExists(platform::appendingPathComponent(
        platform::FileManager::defaultManager().documentsDirectory(),
        std::string(".") + kRemoteProfileKey)));
    EXPECT_EQ(backupFiles().size(), before + 1);
    EXPECT_FALSE(statusiCloudSync() & kCloudStatusProfileReadFailed);
}

TEST_F(CloudProfilesTest, ARecordNamedByOneKeyHoldingAnotherIsIgnored) {
    openDefaultProfile();
    switchCloudOn();
    auto crafted = remoteProfile("Crafted", "9C3E1A77-3333-4000-8000-0000000000C3");
    ASSERT_TRUE(
        SyncLogic::writeObject(platform::ArchiveObject(crafted), recordPath(kRemoteProfileKey)));
    // A name that is no key at all is a data item of no profile.
    cloudProfilesWriteFile(accountsFolder() + "/../x.data", "x");
    cloudProfilesWriteFile(accountsFolder() + "/not-a-key-at-all-not-a-key-at-all-0.data", "x");
    pass();
    EXPECT_TRUE(profiles->accountLogic()->arrayOnlyCloudAccount().empty());
    EXPECT_FALSE(localProfile(kRemoteProfileKey));
    EXPECT_FALSE(localProfile("9C3E1A77-3333-4000-8000-0000000000C3"));
}

TEST_F(CloudProfilesTest, MirrorItemsBecomeLocalPathsOnlyInsideTheProfileFolder) {
    openDefaultProfile();
    auto profile = remoteProfile("Paths");
    const std::string local = *profile->accountPath();
    const std::string mirror = mirrorPath(kRemoteProfileKey);
    EXPECT_EQ(logic->localUrl(mirror + "/ObjectsData/a.jpg", *profile),
              local + "/ObjectsData/a.jpg");
    for (const std::string& crafted :
         {mirror + "/../../x", mirror + "/ObjectsData/../../../x", mirror + "/./a", mirror + "//a",
          mirror + "/", mirror + "/.a.partial-1",
          mirrorPath("9C3E1A77-3333-4000-8000-0000000000C3", "x"),
          cloudFolder + "/Ledrix/." + std::string(kRemoteProfileKey) + "/x"})
        EXPECT_FALSE(logic->localUrl(crafted, *profile)) << crafted;
    // A link inside the profile folder is never followed.
    std::filesystem::create_directories(local);
    std::filesystem::create_directory_symlink(scratch.path(), local + "/Linked");
    EXPECT_FALSE(logic->localUrl(mirror + "/Linked/x", *profile));
    EXPECT_FALSE(cloudProfilesFileExists(scratch.path("x")));
}

TEST_F(CloudProfilesTest, AFullUploadCarriesEveryFileButScratchFiles) {
    auto opened = openDefaultProfile();
    BaseSettingsHandler::setUseiCloud(true);
    auto profile = localProfile(kDefaultProfileKey);
    const std::string folder = *profile->accountPath();
    for (const char* name :
         {".hidden", "ObjectsData/T1/a.jpg", "CustomGuideImages/I1.png", ".localiCloudDatabase.sql",
          "SyncFilesSend/x", "SyncFilesReceive/y", "database.sql-journal", "database.sql-wal",
          ".f.partial-77", "LedrixExport.pdf", "s.ofx.tmp", "demo.ofx"})
        cloudProfilesWriteFile(folder + "/" + std::string(name), "bytes");
    EXPECT_TRUE(logic->firstSendAccountToiCloud(profile));
    std::vector<std::string> sent;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(mirrorPath(kDefaultProfileKey)))
        if (entry.is_regular_file())
            sent.push_back(
                std::filesystem::relative(entry.path(), mirrorPath(kDefaultProfileKey)).string());
    std::sort(sent.begin(), sent.end());
    std::vector<std::string> expected{".hidden", "CustomGuideImages/I1.png", "ObjectsData/T1/a.jpg",
                                      "SettingsData.plist", "database.sql"};
    std::erase_if(expected, [&](const std::string& name) {
        return !cloudProfilesFileExists(folder + "/" + name);
    });
    EXPECT_EQ(sent, expected);
    // The database went up as a usable copy.
    EXPECT_TRUE(CloudUserAccountSyncLogic::checkSizeAndInterityDatabaseTo(
        mirrorPath(kDefaultProfileKey, "database.sql")));
}

TEST_F(CloudProfilesTest, TheWeeklyUploadWaitsMoreThanSevenDays) {
    openDefaultProfile();
    BaseSettingsHandler::setUseiCloud(true);
    auto keyValues = platform::UbiquitousKeyValueStore::defaultStore();
    const std::string database = mirrorPath(kDefaultProfileKey, "database.sql");
    auto stamp = [&](std::optional<double> age) {
        platform::PropertyListDictionary entries{
            {"Currency", platform::PropertyListValue(std::string("USD"))}};
        if (age)
            entries.set("DateWriteToiCloud", platform::PropertyListValue(
                                                 platform::Date::now().addingTimeInterval(-*age)));
        keyValues->setObject(platform::PropertyListValue(entries), kDefaultProfileKey);
        keyValues->synchronize();
        std::filesystem::remove_all(mirrorPath(kDefaultProfileKey));
    };

    // No dictionary at all: nothing.
    logic->checkDateWriteCurrentProfileNow();
    EXPECT_FALSE(cloudProfilesFileExists(database));
    stamp(604800);
    logic->checkDateWriteCurrentProfileNow();
    EXPECT_FALSE(cloudProfilesFileExists(database));
    stamp(604801);
    logic->checkDateWriteCurrentProfileNow();
    EXPECT_TRUE(cloudProfilesFileExists(database));
    // Only "Currency": uploaded, and the entry of the change-file sync is kept.
    stamp(std::nullopt);
    logic->checkDateWriteCurrentProfileNow();
    EXPECT_TRUE(cloudProfilesFileExists(database));
    keyValues->synchronize();
    auto entries = keyValues->dictionaryForKey(kDefaultProfileKey);
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->find("Currency"));
    EXPECT_TRUE(entries->find("DateWriteToiCloud"));
}

TEST_F(CloudProfilesTest, TheStatusLineShowsTheFirstTextThatApplies) {
    struct Case {
        std::uint32_t flags;
        const char* key;
    };
    for (const Case& c :
         {Case{0, nullptr}, Case{1 | 16, "iCloudSettingsOffTitle"},
          Case{2 | 16, "WaitViewTypeRestoreBackupString"},
          Case{16 | 4, "ErrorDownloadingiCloudData"}, Case{32, "ErrorDownloadingiCloudData"},
          Case{8, "DownloadingiCloudData"}, Case{4, "DownloadingiCloudData"}}) {
        setStatusiCloudSync(c.flags);
        EXPECT_EQ(logic->iCloudStatusText(), c.key ? localizedString(c.key) : "") << c.flags;
    }
}

} // namespace
} // namespace ledrix::testing
