// CloudUserAccountSyncLogic: the profiles' side of cloud synchronisation. It keeps, in the cloud
// container, one record per profile and a mirror of each profile's folder, reconciles the local
// profiles with them pass by pass, runs the cloud switch (the user's wish against the applied
// value and the container's availability) and owns the status line under the switch.
//
//   <container>/Ledrix/.accounts/<key>.data    the profile record (UserAccount archive; action 3 is
//                                              a tombstone)
//   <container>/Ledrix/.accounts/<key>/...     the mirror of Documents/.<key>/
//   key-value store: <key> -> {"DateWriteToiCloud": last full upload, "Currency": ...}
//
// One per process, made by install() with the profiles store:
//
//   CloudUserAccountSyncLogic::install();        // at start-up, after CloudSyncLogic::install()
//   CloudUserAccountSyncLogic::shared()->startiCloudIfNeed();
//
// Design notes (invariants):
//  1. Nothing received becomes a path unchecked: a record is read only when its name is
//     "<key>.data" with a path-safe key, and is used only when its own primaryKey is that key; a
//     mirror item becomes a local path only inside Documents/.<key>/, its relative path checked
//     part by part (no "..", ".", empty part, partial name or local link on the way); icons are
//     named through fileNameForKey.
//  2. No password travels: the record is UserAccount's archive, which carries the password's
//     salted verifier only.
//  3. Nothing local is deleted or replaced without a successful automatic backup first (a
//     tombstone, the delete answer of the settings-off alert, a replacement, a restore). A failed
//     backup raises status flag 16, changes nothing, and the next pass tries again.
//  4. The profile database goes up only as a consistent copy; a full upload whose copy failed is
//     not stamped, so the next pass (or weekly check) tries again. Scratch files never go up.
//  5. Passes, decisions and record uploads run one at a time on queueCloud; the query is made and
//     stopped on the main queue. Every raise of the sync indicator is matched by one lower.
//
// The switch (W the wish, A the applied value):
//
//   W off, A off              -> nothing
//   W on, container available -> A on (every profile prepared: type 0, backup), change sync and
//                                the profiles query start
//   W on, unavailable         -> flag 1, alert 5325 once until answered
//   W off, A on               -> flag 1, alert 134 (continue / keep / delete); unavailable: off
//   first
#pragma once

#include "store/password_verifier.h"

#include "platform/foundation/date.h"
#include "platform/services/metadata_query.h"
#include "platform/uikit/alert_view.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class CloudContainer;
class FileCoordinator;
struct Notification;
class Queue;
class UbiquitousKeyValueStore;
} // namespace platform

namespace ledrix {

class AccountDataProvider;
class DatabaseProvider;
class UserAccount;
class UserAccountSyncLogic;

class CloudUserAccountSyncLogic : public platform::AlertViewDelegate,
                                  public std::enable_shared_from_this<CloudUserAccountSyncLogic> {
public:
    using Profile = std::shared_ptr<UserAccount>;

    static constexpr int kSettingsOffAlertTag = 134;
    static constexpr int kNotAvailableAlertTag = 5325;
    static constexpr int kCurrentDeletedAlertTag = 6766;
    static constexpr int kReWriteAlertTag = 2358;
    static constexpr double kWeeklyUploadInterval = 604800;

    // What the logic works with; the device's own in the program, the test's in tests.
    struct Environment {
        // None: the device's container and key-value store.
        std::shared_ptr<platform::CloudContainer> container;
        std::shared_ptr<platform::UbiquitousKeyValueStore> keyValueStore;
        // The automatic backup of a profile; false when it failed. None: Backuper's.
        std::function<bool(const UserAccount&)> backup;
        // Opens the program's own setting of the cloud folder (continue while unavailable).
        std::function<void()> openCloudSettings;
    };

    // Makes the one instance and registers it with the profiles store's services, the data
    // store's cloud slots, the backup host, the change-file sync's weekly check and the profile
    // screen.
    static void install();
    static void install(Environment environment);
    static std::shared_ptr<CloudUserAccountSyncLogic> shared();
    // Forgets the instance (tests).
    static void uninstall();

    explicit CloudUserAccountSyncLogic(Environment environment);
    ~CloudUserAccountSyncLogic() override;

    // The environment's container, else the device's.
    std::shared_ptr<platform::CloudContainer> container() const;

    // ---- Paths ------------------------------------------------------------------------------
    static std::string accountFolder(); // "Ledrix/.accounts"
    std::optional<std::string> containerUrl() const;
    std::optional<std::string> accountsFolderUrl() const;
    std::optional<std::string> accountiCloudUrl(const UserAccount& profile) const;
    std::optional<std::string> accountDataiCloudUrl(const UserAccount& profile) const;
    static std::optional<std::string> accountDataLocalUrl(const UserAccount& profile);
    static std::optional<std::string> localiCloudDatabase(const UserAccount& profile);
    static std::optional<std::string> accountDatabasePath(const UserAccount& profile);
    // The local counterpart of an item of the profile's mirror, its folder made; none for an item
    // outside the mirror or a relative path that does not pass the checks (design note 1).
    std::optional<std::string> localUrl(const std::string& cloudPath, const UserAccount& profile);
    // The mirror counterpart of a file of the profile folder, its folders made in the container.
    std::optional<std::string> iCloudUrl(const std::string& localPath, const UserAccount& profile);
    bool isLastAccount(const UserAccount& profile) const;
    // The container holds the profile's record and books.
    bool cloudHoldsProfile(const UserAccount& profile) const;
    // The switch is on and the container can be reached.
    bool iCloudAvalibleAndOn() const;
    // Whether a file of the profile folder stays local (scratch files, design note 4).
    static bool isScratchName(const std::string& name);

    // ---- Database --------------------------------------------------------------------------
    static bool checkSizeAndInterityDatabaseTo(const std::string& path);
    bool onlyReplaceDatabaseAccount(const UserAccount& profile);

    // ---- Transfers -------------------------------------------------------------------------
    // False when something did not go up (the database's consistent copy failed).
    bool sendFile(const std::string& localPath, const UserAccount& profile);
    bool firstSendAccountToiCloud(const Profile& profile);
    bool saveAccountToiCloud(const Profile& profile);
    void sendAccountToiCloud(const Profile& profile);
    void addAccountToiCloud(const Profile& profile);
    void deleteAccountFromiCloud(const Profile& profile);
    void removeAccountFromiCloud(const Profile& profile);
    void rewriteAccountFromiCloud(const Profile& profile);

    // ---- Weekly full upload ----------------------------------------------------------------
    static std::string dateWriteProfileDataToiCloudKey() { return "DateWriteToiCloud"; }
    void sendDateWriteProfileDataToiCloud(const UserAccount& profile);
    void checkDateWriteCurrentProfile();
    // The check itself, on the calling queue.
    void checkDateWriteCurrentProfileNow();

    // ---- The switch and its status ---------------------------------------------------------
    void startiCloudIfNeed();
    // The decision itself, on the calling queue.
    void decideiCloud();
    void startiCloud();
    void stopiCloud();
    void startDataiCloudIfNeed();
    void iCloudOff();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;
    void showAlertDelete();
    void showAlertReWrite(const std::string& text);
    void closeLastAccount();
    std::string iCloudStatusText() const;
    bool isQueryRunning() const;

    // ---- Reconciliation --------------------------------------------------------------------
    void metadataQuerySearchAllQueryFinish(const platform::Notification& notice);
    void metadataQuerySearchAllQuery(const platform::Notification& notice);
    void parseAllAccountQuery(const std::shared_ptr<platform::MetadataQuery>& query);
    // One pass over the results, on the calling queue.
    void parseResults(const std::vector<platform::MetadataItem>& results);
    bool urlIsAccountData(const std::string& path) const;
    std::optional<std::string> accountPrimaryKey(const std::string& path) const;
    bool needReplaceDownloadDatabase(const Profile& profile) const;
    bool needRestoreBackupDownloadDatabase(const Profile& profile) const;
    bool replaceDatabaseAccount(const Profile& profile);
    bool restoreBackupOniCloud(const Profile& profile);
    static bool accountRestoreBackupOniCloud(const UserAccount& record, const UserAccount& local);

    // Queue of passes, decisions and uploads (tests wait on it through runUntilIdle).
    const std::shared_ptr<platform::Queue>& queueCloud() const { return queueCloud_; }
    const Environment& environment() const { return environment_; }

private:
    std::shared_ptr<platform::UbiquitousKeyValueStore> keyValueStore() const;
    static std::shared_ptr<AccountDataProvider> profiles();
    static std::shared_ptr<UserAccountSyncLogic> profileLogic();
    static std::shared_ptr<DatabaseProvider> openStore();
    bool automaticBackup(const UserAccount& profile);
    bool copyIntoContainer(const std::string& source, const std::string& target);
    bool copyFromContainer(const std::string& cloudPath, const std::string& localPath,
                           bool* readFailed);
    std::shared_ptr<platform::AlertView> makeSettingsOffAlert();
    // Makes the alert of the tag on the main queue and shows it 0.1 s later.
    void showAlertLater(int tag);
    void redraw();

    void parseAccounts(const std::vector<platform::MetadataItem>& records);
    void readRecord(const std::string& path, const std::string& key);
    void parseAccountsData(const std::vector<platform::MetadataItem>& data);
    void checkLastAccount(const std::vector<platform::MetadataItem>& records);
    void findiCloudAccount(const Profile& profile);
    bool allAccountDataDownload(const Profile& profile);
    bool downloadAccountFromiCloud(const Profile& profile);
    void checkDownloadDatabase(const std::string& localPath, const Profile& profile);
    void testDownloadedDatabase(const Profile& profile, const std::string& cloudPath);
    void testEmptyCloudCopy(const Profile& profile, const std::string& cloudPath);
    void checkGuideImage(const Profile& profile);
    std::vector<platform::MetadataItem> itemsOf(const std::string& key) const;
    std::optional<platform::MetadataItem> itemiCloudDatabase(const UserAccount& profile) const;
    bool reopenAfterFailedReplace(DatabaseProvider& store);
    // Backs the open books up, keeps their changes not yet sent (`joining`: and the records
    // that were never journalled, so a device meeting the cloud's copy of its profile keeps all
    // of its books), closes them and puts the cloud's copy in their place; when that fails the
    // untouched books are opened again. False when nothing was replaced (the books are open
    // again).
    bool swapInCloudBooks(const Profile& profile, DatabaseProvider& store, bool joining);
    // At start, before any profile opens: a take-over of the cloud's books that a stopped program
    // left between the profile's taking the password and the books' replacement is finished, so
    // that the password and the books were taken together or not at all.
    void finishInterruptedTakeOvers();
    // The password of the profile's cloud record when it is not the profile's own: its verifier
    // (made here for a record of the older form, which carries the password itself, kept too);
    // an empty answer when there is none to take, nothing when the record cannot be read.
    struct RecordPassword {
        PasswordVerifier verifier;
        std::optional<std::string> password;
        bool enableResetPassword = false;
    };
    std::optional<std::optional<RecordPassword>>
    recordPasswordToTake(const UserAccount& profile) const;

    const Environment environment_;
    std::shared_ptr<platform::FileCoordinator> fileCoordinator_;
    std::shared_ptr<platform::Queue> queueCloud_;

    mutable std::mutex mutex_;
    std::shared_ptr<platform::MetadataQuery> searchAlliCloudAccountQuery_;
    bool showAlertDelete_ = false;
    std::shared_ptr<platform::AlertView> iCloudSettingsOffAlert_;
    std::shared_ptr<platform::AlertView> iCloudNotAvalibleAlert_;
    // An alert of the kind is up or on its way (made on the main queue).
    bool settingsOffAlertUp_ = false;
    bool notAvailableAlertUp_ = false;
    std::optional<std::string> iCloudContainerUrl_;
    bool queryIndicatorRaised_ = false;
    bool downloadIndicatorRaised_ = false;
    bool databaseErrorShown_ = false;
    std::atomic<bool> checkedZeroBytesIniCloud_{false};

    // The data items of the last pass by profile key (queueCloud only).
    std::map<std::string, std::vector<platform::MetadataItem>> passItems_;
    // The profile records this query has read, by path, with the file date then (queueCloud
    // only): a record is read again only once its file has changed.
    std::weak_ptr<platform::MetadataQuery> recordsQuery_;
    std::map<std::string, platform::Date> readRecordDates_;
};

} // namespace ledrix
