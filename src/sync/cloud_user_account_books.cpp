// The profile's books against the cloud's copy: the check of a downloaded copy and its taking the
// place of the open books, joining the cloud or restoring a backup made elsewhere.
#include "sync/cloud_user_account_sync_logic.h"

#include "exchange/backup/database_repair.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_logic.h"
#include "sync/cloud_user_account_sync_shared.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/queue.h"
#include "platform/services/file_coordinator.h"

#include <filesystem>

namespace ledrix {

// ---- Database ----------------------------------------------------------------------------------

bool CloudUserAccountSyncLogic::checkSizeAndInterityDatabaseTo(const std::string& path) {
    std::error_code error;
    if (!profileCloudIsFile(path))
        return false;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size == 0)
        return false;
    if (DatabaseRepair::testIntegritye(path))
        return true;
    return DatabaseRepair::repairDatabase(path);
}

bool CloudUserAccountSyncLogic::onlyReplaceDatabaseAccount(const UserAccount& profile) {
    auto database = accountDatabasePath(profile);
    auto downloaded = localiCloudDatabase(profile);
    if (!database || !downloaded || !profileCloudIsFile(*downloaded))
        return false;
    std::string error;
    if (!platform::replaceItemAtPath(*database, *downloaded, &error)) {
        debugLog("Cannot replace the books of profile '" + profile.primaryKey() + "': " + error);
        return false;
    }
    // The journal of the replaced file would be applied to the new one.
    std::error_code ignored;
    std::filesystem::remove(*database + "-wal", ignored);
    std::filesystem::remove(*database + "-shm", ignored);
    std::filesystem::remove(*database + "-journal", ignored);
    return true;
}

// ---- Database replacement -----------------------------------------------------------------------

bool CloudUserAccountSyncLogic::needReplaceDownloadDatabase(const Profile& profile) const {
    auto downloaded = profile ? localiCloudDatabase(*profile) : std::nullopt;
    return profile && profile->typeDownloadDatabase() == 1 && downloaded &&
           profileCloudIsFile(*downloaded);
}

bool CloudUserAccountSyncLogic::needRestoreBackupDownloadDatabase(const Profile& profile) const {
    auto downloaded = profile ? localiCloudDatabase(*profile) : std::nullopt;
    return profile && profile->typeDownloadDatabase() == 4 && downloaded &&
           profileCloudIsFile(*downloaded);
}

bool CloudUserAccountSyncLogic::reopenAfterFailedReplace(DatabaseProvider& store) {
    const bool reopened = store.reopenDatabase();
    bool show = false;
    {
        std::lock_guard lock(mutex_);
        show = !databaseErrorShown_;
        databaseErrorShown_ = true;
    }
    if (show)
        platform::Queue::main().async([] {
            Messager::showErrorAlertWihMessage(localizedString("ErrorWorkDatabaseMessage"));
        });
    return reopened;
}

bool CloudUserAccountSyncLogic::swapInCloudBooks(const UserAccount& profile,
                                                 DatabaseProvider& store, bool joining) {
    if (!automaticBackup(profile))
        return false;
    if (auto journal = store.getLogicForType<Sync>())
        if (auto changes = std::dynamic_pointer_cast<CloudSyncLogic>(journal->cloudLogic())) {
            if (joining)
                changes->archiveLocalBooksForJoining();
            else
                changes->archiveLocalNotSyncData();
        }
    store.closeDatabase();
    if (!onlyReplaceDatabaseAccount(profile)) {
        reopenAfterFailedReplace(store);
        return false;
    }
    return true;
}

bool CloudUserAccountSyncLogic::replaceDatabaseAccount(const Profile& profile) {
    auto store = openStore();
    auto logic = profileLogic();
    if (!profile || !store || !logic || store->accountPrimaryKey() != profile->primaryKey())
        return false;
    if (!swapInCloudBooks(*profile, *store, true))
        return false;
    const bool reopened = store->reopenDatabase();
    profile->setTypeDownloadDatabase(2);
    logic->editAccountFromiCloud(profile);
    startDataiCloudIfNeed();
    if (!reopened) {
        std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
        platform::Queue::main().async([weak] {
            if (auto self = weak.lock())
                self->showAlertReWrite(localizedString("CurrentAccountMergeWithiCloud"));
        });
        closeLastAccount();
    }
    return true;
}

bool CloudUserAccountSyncLogic::restoreBackupOniCloud(const Profile& profile) {
    auto store = openStore();
    auto logic = profileLogic();
    if (!profile || !store || !logic || store->accountPrimaryKey() != profile->primaryKey())
        return false;
    if (auto stored = logic->getProfile(profile->primaryKey()); stored && stored != profile) {
        logic->reloadObject(profile);
    }
    if (profile->typeDownloadDatabase() != 4)
        return false;
    decreaseStatusiCloudSync(kCloudStatusRestoreWaiting);
    if (!swapInCloudBooks(*profile, *store, false))
        return false;
    const int previous = profile->previousMainTypeDownloadDatabase();
    profile->setTypeDownloadDatabase(2);
    profile->setAllFilesDownload(false);
    logic->editAccountFromiCloud(profile);
    if (!store->reopenDatabase())
        closeLastAccount();
    startDataiCloudIfNeed();
    if (previous == 2) {
        std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
        platform::Queue::main().async([weak] {
            if (auto self = weak.lock())
                self->showAlertReWrite(localizedString("CurrentAccountReplaceFromiCloud"));
        });
    }
    return true;
}

} // namespace ledrix
