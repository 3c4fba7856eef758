#include "exchange/data_store_startup.h"

#include "exchange/backup_profile_services.h"
#include "exchange/database_repair.h"

#include "budget/reminder_services.h"
#include "logic/reference/data_store_logic.h"
#include "logic/reference/settings_lookup_logic.h"

#include "store/account_data_provider.h"
#include "store/attachment.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/profile_services.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/store_host.h"
#include "store/sync.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

namespace ledrix {

void DataStoreBackupHost::closeProfileDatabaseIfOpen(const std::string& profileKey) {
    auto store = openDataStore();
    if (!store || store->accountPrimaryKey() != profileKey)
        return;
    // Closing takes the store's statement lock, so it waits for a statement or savepoint that
    // is running on another thread.
    if (auto provider = store->dataProvider())
        provider->closeDatabase();
}

void DataStoreBackupHost::makeProfileCurrent(const std::string& profileKey) {
    auto profiles = BaseSettingsHandler::profilesStore();
    if (!profiles)
        return;
    auto logic = profiles->accountLogic();
    auto profile = logic ? logic->getProfile(profileKey) : nullptr;
    if (!profile)
        return;
    profiles->hideAccountFolder(profile);
    profiles->setLastAccount(profile);
    profile->setIsLast(true);
    logic->saveLastAccount();
}

void installProfileDataStoreServices() {
    registerReferenceArchiveClasses();
    registerSyncArchiveClass();
    registerAttachmentArchiveClasses();
    registerUserAccountArchiveClass();
    BaseSettingsHandler::registerDeviceDefaults();
    installLogicSettingsLookup();
    installDataStoreLogic();
    installReminderLogic();
    installDataStoreProfileServices();
    installBackupProfileServices();
    installDatabaseRepairHost();
    setBackupHost(std::make_shared<DataStoreBackupHost>());
    // A profiles list rebuilt from the profile folders names each profile as its newest backup
    // does, and keeps the backup's password verifier as the sign that it has a password.
    AccountDataProvider::setProfileFolderDescriber(
        [](const std::string& key) -> std::optional<ProfileFolderDescription> {
            for (const BackupFileInfo& backup : Backuper::getBackupFileInfoList()) {
                if (backup.accountPrimaryKey != key)
                    continue;
                return ProfileFolderDescription{backup.accountName.value_or(""),
                                                backup.accountEmail.value_or(""),
                                                backup.accountPasswordVerifier};
            }
            return std::nullopt;
        });
}

} // namespace ledrix
