// The profile's books against the cloud's copy: the check of a downloaded copy and its taking the
// place of the open books, joining the cloud or restoring a backup made elsewhere.
#include "sync/cloud_user_account_sync_logic.h"

#include "exchange/backup/database_repair.h"
#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/profile_services.h"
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

std::optional<bool> CloudUserAccountSyncLogic::takeRecordPassword(UserAccount& profile) const {
    auto path = accountiCloudUrl(profile);
    if (!path || !profileCloudIsFile(*path))
        return std::nullopt;
    static const platform::ArchiveClassAllowList allowed{"UserAccount"};
    auto record = SyncLogic::readObject(*path, allowed).recordAs<UserAccount>();
    if (!record || record->primaryKey() != profile.primaryKey() ||
        record->action() == UserAccountAction::Deleted)
        return std::nullopt;
    if (!record->hasPassword())
        return false;
    const bool same =
        record->passwordVerifier()
            ? profile.passwordVerifier() == record->passwordVerifier() ||
                  (!profile.password().empty() && record->accountPasswordEqual(profile.password()))
            : profile.password() == record->password();
    if (same)
        return false;
    if (record->passwordVerifier())
        profile.setPasswordVerifier(record->passwordVerifier());
    else
        profile.setPassword(record->password());
    profile.setEnableResetPassword(record->enableResetPassword());
    return true;
}

bool CloudUserAccountSyncLogic::swapInCloudBooks(const Profile& profile, DatabaseProvider& store,
                                                 bool joining) {
    auto logic = profileLogic();
    if (!logic || !automaticBackup(*profile))
        return false;
    // The cloud's books come with the password that guards them, both or neither: the profile
    // takes the record's password before its books are replaced, so a program stopped in
    // between asks for it at the next start, whose open puts the waiting books in place. A
    // record that cannot be read now replaces nothing (the next pass tries again); a
    // replacement that fails gives the profile its own password back.
    const std::string ownPassword = profile->password();
    const auto ownVerifier = profile->passwordVerifier();
    const bool ownResetEnabled = profile->enableResetPassword();
    const auto tookPassword = takeRecordPassword(*profile);
    if (!tookPassword) {
        debugLog("The books of profile '" + profile->primaryKey() +
                 "' stay: its cloud record cannot be read");
        return false;
    }
    if (*tookPassword && !logic->editAccountFromiCloud(profile)) {
        profile->setPassword(ownPassword);
        profile->setPasswordVerifier(ownVerifier);
        profile->setEnableResetPassword(ownResetEnabled);
        return false;
    }
    if (auto journal = store.getLogicForType<Sync>())
        if (auto changes = std::dynamic_pointer_cast<CloudSyncLogic>(journal->cloudLogic())) {
            if (joining)
                changes->archiveLocalBooksForJoining();
            else
                changes->archiveLocalNotSyncData();
        }
    store.closeDatabase();
    if (!onlyReplaceDatabaseAccount(*profile)) {
        if (*tookPassword) {
            profile->setPassword(ownPassword);
            profile->setPasswordVerifier(ownVerifier);
            profile->setEnableResetPassword(ownResetEnabled);
            logic->editAccountFromiCloud(profile);
        }
        reopenAfterFailedReplace(store);
        return false;
    }
    if (*tookPassword) {
        // The login checks the profiles store's current profile: it holds the password too.
        if (auto profilesStore = profiles())
            if (auto current = profilesStore->lastAccount();
                current && current != profile && current->primaryKey() == profile->primaryKey()) {
                current->setPassword(profile->password());
                current->setPasswordVerifier(profile->passwordVerifier());
                current->setEnableResetPassword(profile->enableResetPassword());
            }
        // Asked before the new books open: the login screen is up before any of them is shown.
        if (auto services = profileServices())
            services->askForPasswordOfOpenProfile();
    }
    return true;
}

bool CloudUserAccountSyncLogic::replaceDatabaseAccount(const Profile& profile) {
    auto store = openStore();
    auto logic = profileLogic();
    if (!profile || !store || !logic || store->accountPrimaryKey() != profile->primaryKey())
        return false;
    if (!swapInCloudBooks(profile, *store, true))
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
    if (!swapInCloudBooks(profile, *store, false))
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
