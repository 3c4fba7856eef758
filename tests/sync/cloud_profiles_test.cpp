// The cloud profile store, its reconciliation and the cloud switch on one device, with what other
// devices wrote put straight into the cloud folder.
#include "sync/cloud_profiles_fixture.h"

#include "store/account_data_provider.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_logic.h"

#include "exchange/backup/backuper.h"
#include "logic/reference/payee_logic.h"
#include "store/payee.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/file_manager.h"
#include "platform/services/cloud_container.h"
#include "platform/services/ubiquitous_key_value_store.h"
#include "store/text_lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace ledrix::testing {
namespace {

using ledrix::test::kDefaultProfileKey;

// Looks at the entry itself without following a link, so a dangling link counts as existing. An
// error while looking counts as missing.
bool cloudProfilesFileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Replaces the content of an existing file. The stream is a temporary, so the file is closed and
// complete when the function returns.
void cloudProfilesWriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(CloudProfilesTest, SwitchingOnUploadsTheCurrentProfileWithoutItsPassword) {
    openDefaultProfile();
    auto current = profiles->lastAccount();
    ASSERT_TRUE(current);
    // The password is set before the switch goes on, so the upload has something to leak. It is
    // the text in `secrets`, and TearDown fails the test if it turns up in any cloud file.
    current->setPassword(kProfilePassword);
    // With false the edit stays on this device; the upload under test has to come from the switch.
    profiles->accountLogic()->editAccount(current, false);

    switchCloudOn();

    EXPECT_TRUE(BaseSettingsHandler::useiCloud());
    EXPECT_TRUE(logic->isQueryRunning());
    EXPECT_TRUE(cloudProfilesFileExists(recordPath(kDefaultProfileKey)));
    EXPECT_TRUE(cloudProfilesFileExists(mirrorPath(kDefaultProfileKey, "database.sql")));
    // 2 is what the profile holds once its books are settled with the cloud. While a replacement
    // is still due the tests below find 1.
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
    // Checks both ways: the right password passes and a wrong one does not, so an empty verifier
    // that accepts everything would be caught.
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
    // Holds the database back, so the first pass can do no more than list the profile as loading.
    // After advance(10) the next pass finds it downloaded and makes the profile local.
    container->markNotDownloadedForTesting(mirrorPath(kRemoteProfileKey, "database.sql"), 10);

    pass();
    // Holds profiles known from their cloud records that have no local counterpart yet. The
    // profile leaves this list when it becomes local, so it is not shown twice.
    auto listed = profiles->accountLogic()->arrayOnlyCloudAccount();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->name(), "Remote");
    EXPECT_TRUE(listed[0]->loading());
    EXPECT_FALSE(localProfile(kRemoteProfileKey));
    // Tested as a bit, because other flags may be set at the same time.
    EXPECT_TRUE(statusiCloudSync() & kCloudStatusProfilesDownloading);
    EXPECT_EQ(logic->iCloudStatusText(), localizedString("DownloadingiCloudData"));

    advance(10);
    pass();
    auto local = localProfile(kRemoteProfileKey);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->typeDownloadDatabase(), 2);
    EXPECT_TRUE(profiles->accountLogic()->arrayOnlyCloudAccount().empty());
    // Read from the file on disk, since this profile is not open here.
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
    // Copied before the switch goes on. The tombstones below are dated from this value: first
    // exactly equal to it, then 60 seconds later.
    const platform::Date changed = *localProfile(kRemoteProfileKey)->dateLastChangeAccount();
    switchCloudOn();
    ASSERT_TRUE(localProfile(kRemoteProfileKey));

    // Not newer than the local change: nothing happens.
    auto tombstone = remoteProfile("Holiday");
    tombstone->setAction(UserAccountAction::Deleted);
    // An equal date is the boundary: a deletion has to be strictly newer than the local change to
    // win.
    tombstone->setDateLastChangeAccount(changed);
    writeRecord(tombstone);
    pass();
    EXPECT_TRUE(localProfile(kRemoteProfileKey));

    // Newer, but the backup fails: nothing is deleted, flag 16 shows.
    tombstone->setDateLastChangeAccount(changed.addingTimeInterval(60));
    writeRecord(tombstone);
    // Makes the environment's backup report failure without running the real one, so the pass has
    // to stop before deleting anything.
    backupAnswer = false;
    pass();
    EXPECT_TRUE(localProfile(kRemoteProfileKey));
    EXPECT_TRUE(statusiCloudSync() & kCloudStatusProfileReadFailed);
    EXPECT_EQ(logic->iCloudStatusText(), localizedString("ErrorDownloadingiCloudData"));

    // The backup works again: the next pass deletes it, and its backup restores.
    backupAnswer.reset();
    // Counted after the switch and the failed try, so the difference below belongs to the deletion
    // alone.
    const auto before = backupFiles().size();
    // The file is written again a second later; the date inside the tombstone stays at changed +
    // 60, so it is still newer than the local change.
    advance(1);
    writeRecord(tombstone);
    pass();
    EXPECT_FALSE(localProfile(kRemoteProfileKey));
    EXPECT_FALSE(cloudProfilesFileExists(platform::appendingPathComponent(
        platform::FileManager::defaultManager().documentsDirectory(),
        std::string(".") + kRemoteProfileKey)));
    EXPECT_EQ(backupFiles().size(), before + 1);
    EXPECT_FALSE(statusiCloudSync() & kCloudStatusProfileReadFailed);
    // That backup brings the books back.
    std::optional<BackupFileInfo> backup;
    // No break here: of several backups of this profile the last one listed is taken.
    for (const auto& info : Backuper::getBackupFileInfoList())
        if (info.accountPrimaryKey == kRemoteProfileKey)
            backup = info;
    ASSERT_TRUE(backup);
    EXPECT_TRUE(Backuper::restoreBackup(*backup));
    EXPECT_TRUE(cloudProfilesFileExists(platform::appendingPathComponent(
        platform::FileManager::defaultManager().documentsDirectory(),
        std::string(".") + kRemoteProfileKey + "/database.sql")));
}

// Follows a deletion that starts on this device: the record stays in the cloud as a tombstone
// while the mirror and the change-file folder go away.
TEST_F(CloudProfilesTest, DeletingAProfileHereLeavesATombstoneAndRemovesItsFolders) {
    openDefaultProfile();
    auto extra = remoteProfile("Second");
    ASSERT_TRUE(profiles->accountLogic()->addAccount(extra, true));
    switchCloudOn();
    // Edited with sending: its record goes up and the next pass uploads its books.
    extra = localProfile(kRemoteProfileKey);
    extra->setName("Second home");
    profiles->accountLogic()->editAccount(extra, true);
    // The edit queues its sending, so the record is written here; the pass after it then uploads
    // the books.
    runUntilIdle();
    pass();
    ASSERT_TRUE(cloudProfilesFileExists(mirrorPath(kRemoteProfileKey, "database.sql")));
    // Stands in for the folder of the profile's change files, <cloud>/Ledrix/.<key>, which lies
    // beside .accounts. Removing the mirror alone would leave it behind.
    std::filesystem::create_directories(cloudFolder + "/Ledrix/." + kRemoteProfileKey);

    ASSERT_TRUE(profiles->accountLogic()->deleteAccount(extra, true));
    runUntilIdle();
    EXPECT_FALSE(cloudProfilesFileExists(mirrorPath(kRemoteProfileKey)));
    EXPECT_FALSE(cloudProfilesFileExists(cloudFolder + "/Ledrix/." + kRemoteProfileKey));
    static const platform::ArchiveClassAllowList allowed{"UserAccount"};
    auto record =
        SyncLogic::readObject(recordPath(kRemoteProfileKey), allowed).recordAs<UserAccount>();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->action(), UserAccountAction::Deleted);
    // The tombstone carries the edited name, which shows it was written from the latest state of
    // the profile and not from "Second".
    EXPECT_EQ(record->name(), "Second home");
    // The tombstone does not bring it back, and deletes nothing more here.
    pass();
    EXPECT_FALSE(localProfile(kRemoteProfileKey));
    EXPECT_TRUE(profiles->accountLogic()->arrayOnlyCloudAccount().empty());
    // The other profile is checked as well, so a deletion that reached too far would be noticed.
    EXPECT_TRUE(localProfile(kDefaultProfileKey));
}

TEST_F(CloudProfilesTest, TheOpenProfileDeletedElsewhereStopsItsChangeSyncAfterABackup) {
    // Has to precede the opening: the cast below needs the journal to have received a
    // CloudSyncLogic.
    CloudSyncLogic::install();
    auto opened = openDefaultProfile();
    switchCloudOn();
    auto journal = opened->getLogicForType<Sync>();
    auto changes = std::dynamic_pointer_cast<CloudSyncLogic>(journal->cloudLogic());
    ASSERT_TRUE(changes);
    // Without this check the later "not running" would also hold for a sync that never started.
    ASSERT_TRUE(changes->isRunning());
    // Taken after the switch went on, so a backup made by switching is not counted as the one
    // before the deletion.
    const auto before = backupFiles().size();

    auto tombstone = remoteProfile("User", kDefaultProfileKey);
    tombstone->setPassword("");
    tombstone->setAction(UserAccountAction::Deleted);
    // A minute ahead of the virtual clock, which makes the tombstone newer than the changes made
    // by opening and switching.
    tombstone->setDateLastChangeAccount(platform::Date::now().addingTimeInterval(60));
    writeRecord(tombstone);
    pass();

    EXPECT_FALSE(localProfile(kDefaultProfileKey));
    EXPECT_FALSE(changes->isRunning());
    EXPECT_EQ(backupFiles().size(), before + 1);
    // The profile has left the list, but the test still holds its open store and closes it itself.
    opened->closeDatabase();
    // The factory outlives the test; clearing it keeps stores opened by later tests from getting a
    // cloud logic.
    SyncLogic::setCloudLogicFactory({});
}

TEST_F(CloudProfilesTest, ARecordNamedByOneKeyHoldingAnotherIsIgnored) {
    openDefaultProfile();
    switchCloudOn();
    // The record inside has the key ending in C3 while its file is named after the key ending in
    // A1. Neither key may produce a profile, neither in the cloud list nor locally.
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

// Checks the mapping from a cloud path to a local one. The result becomes a place to write to, so
// every path that is not plainly below this profile's mirror has to give nothing. The profile
// exists in memory only; the mapping needs no stored one.
TEST_F(CloudProfilesTest, MirrorItemsBecomeLocalPathsOnlyInsideTheProfileFolder) {
    openDefaultProfile();
    auto profile = remoteProfile("Paths");
    const std::string local = *profile->accountPath();
    const std::string mirror = mirrorPath(kRemoteProfileKey);
    EXPECT_EQ(logic->localUrl(mirror + "/ObjectsData/a.jpg", *profile),
              local + "/ObjectsData/a.jpg");
    // The refused shapes in order: climbing out directly or through a subfolder, a "." part, an
    // empty part, no name at all, a partial file, another profile's mirror, and this profile's
    // change-file folder.
    for (const std::string& crafted :
         {mirror + "/../../x", mirror + "/ObjectsData/../../../x", mirror + "/./a", mirror + "//a",
          mirror + "/", mirror + "/.a.partial-1",
          mirrorPath("9C3E1A77-3333-4000-8000-0000000000C3", "x"),
          cloudFolder + "/Ledrix/." + std::string(kRemoteProfileKey) + "/x"})
        EXPECT_FALSE(logic->localUrl(crafted, *profile)) << crafted;
    // A link inside the profile folder is never followed.
    std::filesystem::create_directories(local);
    // Points to the scratch root. If the link were followed, Linked/x would mean a file x there,
    // outside the profile folder, though the text of the path looks harmless.
    std::filesystem::create_directory_symlink(scratch.path(), local + "/Linked");
    EXPECT_FALSE(logic->localUrl(mirror + "/Linked/x", *profile));
    EXPECT_FALSE(cloudProfilesFileExists(scratch.path("x")));
}

// Places wanted files and scratch files side by side in the profile folder, runs one full upload
// and compares the complete list of what arrived, so a missing file and a surplus one both fail.
TEST_F(CloudProfilesTest, AFullUploadCarriesEveryFileButScratchFiles) {
    auto opened = openDefaultProfile();
    // Set directly instead of through switchCloudOn(), so the explicit call below is the upload
    // being measured.
    BaseSettingsHandler::setUseiCloud(true);
    auto profile = localProfile(kDefaultProfileKey);
    const std::string folder = *profile->accountPath();
    // Three of these are expected in the cloud: .hidden, the photo and the guide image. The rest
    // are the downloaded database copy, change files, SQLite side files, partial files and
    // exports.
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
    // Directory iteration has no fixed order. The expected list is in byte order, where "." comes
    // before capitals and capitals before small letters, so "database.sql" is last.
    std::sort(sent.begin(), sent.end());
    std::vector<std::string> expected{".hidden", "CustomGuideImages/I1.png", "ObjectsData/T1/a.jpg",
                                      "SettingsData.plist", "database.sql"};
    // Drops expected names the local folder does not have, such as a settings file that was not
    // written in this run.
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
    // The switch is set without a start, so no pass uploads on its own and each upload seen here
    // comes from the check called by hand.
    BaseSettingsHandler::setUseiCloud(true);
    auto keyValues = platform::UbiquitousKeyValueStore::defaultStore();
    const std::string database = mirrorPath(kDefaultProfileKey, "database.sql");
    // Puts the profile's entry into the key-value store with a last upload `age` seconds ago, or
    // without one. It also removes the mirror, so a database found afterwards was uploaded by the
    // next check.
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
    // 604800 seconds are exactly 7 * 86400, and the limit itself is not yet late. One second more,
    // 604801, starts the upload.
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
    // The upload adds its date to the existing dictionary; writing a fresh one would lose this
    // entry.
    EXPECT_TRUE(entries->find("Currency"));
    EXPECT_TRUE(entries->find("DateWriteToiCloud"));
}

// The flags are bits that can be set together, but one text is shown. The combined cases fix the
// order: 1 and 2 each win over 16, and 16 wins over 4.
TEST_F(CloudProfilesTest, TheStatusLineShowsTheFirstTextThatApplies) {
    struct Case {
        std::uint32_t flags;
        const char* key;
    };
    // For example 1 | 16 is 17: both the off text and the error text apply, and the off text is
    // expected. 16 and 32 share the error text, 8 and 4 the loading text. No flag gives an empty
    // line.
    for (const Case& c :
         {Case{0, nullptr}, Case{1 | 16, "iCloudSettingsOffTitle"},
          Case{2 | 16, "WaitViewTypeRestoreBackupString"},
          Case{16 | 4, "ErrorDownloadingiCloudData"}, Case{32, "ErrorDownloadingiCloudData"},
          Case{8, "DownloadingiCloudData"}, Case{4, "DownloadingiCloudData"}}) {
        setStatusiCloudSync(c.flags);
        EXPECT_EQ(logic->iCloudStatusText(), c.key ? localizedString(c.key) : "") << c.flags;
    }
}

// Reads through the open store, unlike payeesIn(), which opens a file. After a replacement it
// therefore shows what the program itself now sees.
std::vector<std::string> cloudProfilesOpenPayees(DatabaseProvider& store) {
    std::vector<std::string> names;
    Statement statement = store.prepareUncachedStatement("SELECT name FROM payee ORDER BY name");
    while (store.sqlite3Step(statement) == SQLITE_ROW)
        names.push_back(sqliteColumnString(statement, 0));
    return names;
}

// Goes through the payee logic, so the change is journalled like one made by the user. The plain
// SQL insert in the next test bypasses that on purpose.
void cloudProfilesAddPayee(DatabaseProvider& store, const std::string& name) {
    auto payee = std::make_shared<Payee>();
    payee->setName(name);
    ASSERT_TRUE(store.getLogicForType<Payee>()->addObject(payee));
}

// Starts with "Local" and "Unjournalled" here and "Cloud" in the mirror. The cloud's books replace
// the local file and the local changes are applied on top, so all three have to be there at the
// end.
TEST_F(CloudProfilesTest, TheDefaultProfileMeetingItsRecordTakesTheCloudBooksAndKeepsItsChanges) {
    auto opened = openProfileWithLocalPayee();
    // A record the journal never saw (written by an older program, say): it is journalled and
    // kept too.
    Statement insert = opened->prepareUncachedStatement(
        "INSERT INTO payee (primaryKey, name) VALUES ('C10D0000-0000-4000-8000-00000000000C', "
        "'Unjournalled')");
    ASSERT_EQ(opened->sqlite3Step(insert), SQLITE_DONE);
    // Finalized before the switch, so no statement is left on the database whose file is about to
    // be replaced.
    insert.finalize();
    auto elsewhere = remoteProfile("User", kDefaultProfileKey);
    elsewhere->setPassword("");
    writeRecord(elsewhere);
    writeMirrorDatabase(kDefaultProfileKey, "Cloud");
    // Taken before the switch, unlike in the deletion tests, so a backup made by switching counts
    // too. That is why the checks below ask for at least one and not an exact number.
    const auto before = backupFiles().size();

    switchCloudOn();

    auto profile = localProfile(kDefaultProfileKey);
    EXPECT_EQ(profile->typeDownloadDatabase(), 2);
    // The same store object has to be usable again after its file was exchanged, because the rest
    // of the program holds on to it.
    ASSERT_TRUE(opened->isOpen());
    EXPECT_EQ(cloudProfilesOpenPayees(*opened),
              (std::vector<std::string>{"Cloud", "Local", "Unjournalled"}));
    // One backup when the switch went on, one before the replacement.
    EXPECT_GE(backupsAsked, 1);
    EXPECT_GE(backupFiles().size(), before + 1);
    // The downloaded copy is a working file and must be gone once it has taken the place of the
    // books.
    EXPECT_FALSE(
        std::filesystem::exists(*CloudUserAccountSyncLogic::localiCloudDatabase(*profile)));
    SyncLogic::setCloudLogicFactory({});
}

// Another device's record written in the very second of this profile's last change is read all
// the same: the file's date says nothing of who wrote it.
TEST_F(CloudProfilesTest, ARecordWrittenInTheSecondOfALocalChangeIsTaken) {
    auto opened = openProfileWithLocalPayee();
    writeRecord(remoteProfile("User", kDefaultProfileKey));
    writeMirrorDatabase(kDefaultProfileKey, "Cloud");
    const auto changed = localProfile(kDefaultProfileKey)->dateLastChangeAccount();
    ASSERT_TRUE(changed);
    // Cut to the whole second, then set 250 milliseconds into it. A change at 1000.6 gives a file
    // date of 1000.25: the same second, and even earlier than the change.
    const auto second = static_cast<time_t>(std::floor(changed->timeIntervalSince1970()));
    // The first entry is the access time, which is left alone; the second is the modification
    // time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {second, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, recordPath(kDefaultProfileKey).c_str(), times, 0), 0);

    switchCloudOn();

    EXPECT_EQ(localProfile(kDefaultProfileKey)->typeDownloadDatabase(), 2);
    EXPECT_EQ(cloudProfilesOpenPayees(*opened), (std::vector<std::string>{"Cloud", "Local"}));
    SyncLogic::setCloudLogicFactory({});
}

// The backup comes before the replacement, and its failure has to leave both the books and the
// waiting state as they were, so that a later try can still do the work.
TEST_F(CloudProfilesTest, AFailedBackupReplacesNothingAndTheNextPassTriesAgain) {
    auto opened = openProfileWithLocalPayee();
    writeRecord(remoteProfile("User", kDefaultProfileKey));
    writeMirrorDatabase(kDefaultProfileKey, "Cloud");
    backupAnswer = false;
    switchCloudOn();
    EXPECT_EQ(cloudProfilesOpenPayees(*opened), std::vector<std::string>{"Local"});
    // Staying at 1 keeps the replacement due. With 2 the cloud's books would count as taken and
    // would not be tried again.
    EXPECT_EQ(localProfile(kDefaultProfileKey)->typeDownloadDatabase(), 1);
    EXPECT_TRUE(statusiCloudSync() & kCloudStatusProfileReadFailed);

    backupAnswer.reset();
    // Called directly instead of waiting for a pass, to show that the state left by the failure is
    // enough for a retry.
    ASSERT_TRUE(logic->needReplaceDownloadDatabase(localProfile(kDefaultProfileKey)));
    EXPECT_TRUE(logic->replaceDatabaseAccount(localProfile(kDefaultProfileKey)));
    // The retry keeps the local changes as a first successful pass does.
    EXPECT_EQ(cloudProfilesOpenPayees(*opened), (std::vector<std::string>{"Cloud", "Local"}));
    EXPECT_EQ(localProfile(kDefaultProfileKey)->typeDownloadDatabase(), 2);
    SyncLogic::setCloudLogicFactory({});
}

// Lets the replacement fail after the preparations are done, then repeats it with a good copy. The
// old books must survive the first try, and the local payee must survive both.
TEST_F(CloudProfilesTest, AReplacementThatFailsLeavesTheOldBooksOpenAndIntact) {
    auto opened = openProfileWithLocalPayee();
    auto profile = localProfile(kDefaultProfileKey);
    profile->setAllDataSendToiCloud(false); // as the cloud switch leaves it
    // Sets up the waiting state by hand, so the failing step can be reached without a pass that
    // would download a proper copy.
    profile->setTypeDownloadDatabase(1);
    profiles->accountLogic()->editAccountFromiCloud(profile);
    // The cloud's books come with the password of the cloud's record, both or neither.
    writeRecord(remoteProfile("User", kDefaultProfileKey));
    // The downloaded copy is a folder: the item replacement cannot take it.
    std::filesystem::create_directories(*CloudUserAccountSyncLogic::localiCloudDatabase(*profile) +
                                        "/x");
    // After the failure the old store has to be open again with its own payee, and the state has
    // to stay at 1.
    EXPECT_FALSE(logic->replaceDatabaseAccount(profile));
    runUntilIdle();
    ASSERT_TRUE(opened->isOpen());
    EXPECT_EQ(cloudProfilesOpenPayees(*opened), std::vector<std::string>{"Local"});
    EXPECT_EQ(localProfile(kDefaultProfileKey)->typeDownloadDatabase(), 1);
    // The record's password must not be taken without its books, or the old books would end up
    // behind a password that belongs to others.
    EXPECT_FALSE(localProfile(kDefaultProfileKey)->hasPassword());

    // A later try with a usable copy keeps the local change, although the failed one's archive
    // was already applied to the old books and marked the profile all sent.
    const std::string downloaded = *CloudUserAccountSyncLogic::localiCloudDatabase(*profile);
    // The folder has to go first: the usable database is copied to the very same path.
    std::filesystem::remove_all(downloaded);
    writeMirrorDatabase(kDefaultProfileKey, "Cloud");
    std::filesystem::copy_file(mirrorPath(kDefaultProfileKey, "database.sql"), downloaded);
    // Passes the same profile object as the failed try, so whatever that try left in it goes into
    // this one.
    EXPECT_TRUE(logic->replaceDatabaseAccount(profile));
    runUntilIdle();
    EXPECT_EQ(cloudProfilesOpenPayees(*opened), (std::vector<std::string>{"Cloud", "Local"}));
    // Now that the cloud's books are in place, their password has come with them.
    EXPECT_TRUE(localProfile(kDefaultProfileKey)->accountPasswordEqual(kProfilePassword));
    SyncLogic::setCloudLogicFactory({});
}

// A restore elsewhere is meant to win completely, unlike a first meeting with the cloud. The payee
// added here before it is expected to be gone, where the tests above keep "Local".
TEST_F(CloudProfilesTest, ARestoreOnAnotherDeviceIsFetchedAndTakenOver) {
    auto opened = openDefaultProfile();
    switchCloudOn();
    cloudProfilesAddPayee(*opened, "Before the restore");
    ASSERT_EQ(localProfile(kDefaultProfileKey)->typeDownloadDatabase(), 2);

    // Another device restored a backup into this profile and wrote it anew.
    auto restored = remoteProfile("User", kDefaultProfileKey);
    restored->setPassword("");
    // This date marks the restore. At 30 seconds ahead it is newer than what this device knows,
    // which makes the pass fetch books that were already settled at 2.
    restored->setDateDownloadFile(platform::Date::now().addingTimeInterval(30));
    restored->setDateLastChangeAccount(platform::Date::now().addingTimeInterval(30));
    writeRecord(restored);
    writeMirrorDatabase(kDefaultProfileKey, "Restored");
    pass();

    auto profile = localProfile(kDefaultProfileKey);
    EXPECT_EQ(profile->typeDownloadDatabase(), 2);
    EXPECT_EQ(cloudProfilesOpenPayees(*opened), std::vector<std::string>{"Restored"});
    ASSERT_TRUE(profile->dateDownloadFile());
    // Compared in whole seconds, so a fraction lost while storing the date does not matter.
    EXPECT_EQ(std::floor(profile->dateDownloadFile()->timeIntervalSince1970()),
              std::floor(restored->dateDownloadFile()->timeIntervalSince1970()));
    EXPECT_FALSE(statusiCloudSync() & kCloudStatusRestoreWaiting);
}

// The counterpart on the restoring side: the mirror is written anew instead of being added to, and
// the record carries the restore date that the other devices react to.
TEST_F(CloudProfilesTest, ABackupRestoredHereIsUploadedAnewWithItsRestoreDate) {
    auto extra = remoteProfile("Second");
    ASSERT_TRUE(profiles->accountLogic()->addAccount(extra, true));
    switchCloudOn();
    ASSERT_TRUE(cloudProfilesFileExists(mirrorPath(kRemoteProfileKey, "database.sql")));
    // An empty result means the backup was made.
    ASSERT_FALSE(Backuper::createBackup(*localProfile(kRemoteProfileKey), false));
    std::optional<BackupFileInfo> backup;
    for (const auto& info : Backuper::getBackupFileInfoList())
        if (info.accountPrimaryKey == kRemoteProfileKey)
            backup = info;
    ASSERT_TRUE(backup);
    // Something only the cloud copy has, which the rewrite removes.
    cloudProfilesWriteFile(mirrorPath(kRemoteProfileKey, "stale.txt"), "old");

    // Separates the restore from the first upload, so the date checked at the end cannot be left
    // over from before.
    advance(60);
    ASSERT_TRUE(Backuper::restoreBackupWithEditAccount(*backup, kProfilePassword));
    runUntilIdle();

    EXPECT_FALSE(cloudProfilesFileExists(mirrorPath(kRemoteProfileKey, "stale.txt")));
    EXPECT_TRUE(cloudProfilesFileExists(mirrorPath(kRemoteProfileKey, "database.sql")));
    static const platform::ArchiveClassAllowList allowed{"UserAccount"};
    auto record =
        SyncLogic::readObject(recordPath(kRemoteProfileKey), allowed).recordAs<UserAccount>();
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->dateDownloadFile());
    // The test has not moved the clock since the restore, so now is still the expected date.
    EXPECT_EQ(std::floor(record->dateDownloadFile()->timeIntervalSince1970()),
              std::floor(platform::Date::now().timeIntervalSince1970()));
}

// The switch ------------------------------------------------------------------------------------

std::shared_ptr<platform::AlertView> cloudProfilesAlert(int tag) {
    auto alert = std::make_shared<UICustomAlertView>(
        std::string("t"), std::string(), std::weak_ptr<platform::AlertViewDelegate>(),
        std::string("Continue"), std::vector<std::string>{"Keep", "Delete"});
    alert->setTag(tag);
    return alert;
}

// With nothing switched on, a start must leave no query running and raise no flag.
TEST_F(CloudProfilesTest, BothValuesOffChangesNothing) {
    BaseSettingsHandler::setUseiCloud(false);
    logic->startiCloudIfNeed();
    runUntilIdle();
    EXPECT_FALSE(BaseSettingsHandler::useiCloud());
    EXPECT_FALSE(logic->isQueryRunning());
    EXPECT_EQ(statusiCloudSync(), 0u);
}

TEST_F(CloudProfilesTest, WishOffAsksAndKeepTurnsOffWithTheProfilesKept) {
    openDefaultProfile();
    switchCloudOn();
    // Withdraws the wish while the cloud is still in use. This difference between the two values
    // is what makes the start ask.
    BaseSettingsHandler::setUseiCloudFromUserDefaults(false);
    logic->startiCloudIfNeed();
    runUntilIdle();
    // Nothing is off before the answer; the status line says so.
    EXPECT_TRUE(BaseSettingsHandler::useiCloud());
    EXPECT_EQ(logic->iCloudStatusText(), localizedString("iCloudSettingsOffTitle"));
    auto alert = cloudProfilesAlert(CloudUserAccountSyncLogic::kSettingsOffAlertTag);
    // Index 1 is Keep: the cloud is turned off and the profiles stay on the device.
    logic->alertViewClickedButtonAtIndex(*alert, 1);
    runUntilIdle();
    EXPECT_FALSE(BaseSettingsHandler::useiCloud());
    EXPECT_FALSE(logic->isQueryRunning());
    EXPECT_EQ(statusiCloudSync(), 0u);
    EXPECT_TRUE(localProfile(kDefaultProfileKey));
    // On again: the books are still there and meet their own record.
    switchCloudOn();
    EXPECT_TRUE(BaseSettingsHandler::useiCloud());
    EXPECT_EQ(localProfile(kDefaultProfileKey)->typeDownloadDatabase(), 2);
    EXPECT_TRUE(store->isOpen());
}

TEST_F(CloudProfilesTest, TheDeleteAnswerBacksUpAndRemovesTheProfilesFromThisDeviceOnly) {
    auto extra = remoteProfile("Second");
    ASSERT_TRUE(profiles->accountLogic()->addAccount(extra, true));
    switchCloudOn();
    const std::string record = recordPath(kDefaultProfileKey);
    // Makes sure the record was there before the answer, so finding it afterwards means it was
    // kept.
    ASSERT_TRUE(std::filesystem::exists(record));
    BaseSettingsHandler::setUseiCloudFromUserDefaults(false);
    logic->startiCloudIfNeed();
    runUntilIdle();
    const auto before = backupFiles().size();
    // Index 2 is Delete. It clears this device, but must leave the cloud records in place, or the
    // other devices would lose the profiles too.
    logic->alertViewClickedButtonAtIndex(
        *cloudProfilesAlert(CloudUserAccountSyncLogic::kSettingsOffAlertTag), 2);
    runUntilIdle();
    EXPECT_FALSE(BaseSettingsHandler::useiCloud());
    EXPECT_TRUE(profiles->accountLogic()->arrayObject().empty());
    // Two profiles are on the device, the default one and "Second", and each gets its backup
    // before it is removed.
    EXPECT_EQ(backupFiles().size(), before + 2);
    EXPECT_TRUE(std::filesystem::exists(record));
    // On again: the profiles come back from the cloud with their books.
    switchCloudOn();
    // One more round, because the profiles have to be listed, downloaded and made local again from
    // their records and mirrors.
    pass();
    ASSERT_TRUE(localProfile(kDefaultProfileKey));
    ASSERT_TRUE(localProfile(kRemoteProfileKey));
    EXPECT_EQ(localProfile(kRemoteProfileKey)->name(), "Second");
    EXPECT_TRUE(std::filesystem::exists(
        *CloudUserAccountSyncLogic::accountDatabasePath(*localProfile(kDefaultProfileKey))));
}

TEST_F(CloudProfilesTest, AnUnavailableFolderRaisesTheOffFlagAndAsksOnce) {
    // Makes the container report itself as unavailable although the scratch folder exists.
    platform::CloudContainer::defaultContainer()->setForcedUnavailableForTesting(true);
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    logic->decideiCloud();
    logic->decideiCloud();
    // The cloud is not in use, yet the wish stays on, so a later decision can still switch it on
    // when the folder is back.
    EXPECT_FALSE(BaseSettingsHandler::useiCloud());
    EXPECT_TRUE(BaseSettingsHandler::useiCloudFromUserDefaults());
    EXPECT_EQ(logic->iCloudStatusText(), localizedString("iCloudSettingsOffTitle"));
    int opened = 0;
    // Continue while still unavailable opens the program's own folder setting.
    CloudUserAccountSyncLogic::Environment environment = logic->environment();
    environment.openCloudSettings = [&opened] { ++opened; };
    CloudUserAccountSyncLogic::install(environment);
    // The install creates a new shared logic, so the fixture's pointer has to be fetched again
    // before the alert is answered.
    logic = CloudUserAccountSyncLogic::shared();
    // Index 0 is Continue. The container is still unavailable at this point, so the answer leads
    // to the settings callback, which is expected exactly once.
    logic->alertViewClickedButtonAtIndex(
        *cloudProfilesAlert(CloudUserAccountSyncLogic::kSettingsOffAlertTag), 0);
    runUntilIdle();
    EXPECT_EQ(opened, 1);
    platform::CloudContainer::defaultContainer()->setForcedUnavailableForTesting(false);
}

} // namespace
} // namespace ledrix::testing
