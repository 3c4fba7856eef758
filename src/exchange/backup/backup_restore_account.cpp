// Restoring a backup together with its profile record: the step the backup list runs once the
// user confirmed the question and typed the backup's password.
#include "exchange/backup/backuper.h"

#include "store/account_data_provider.h"
#include "store/settings_handler.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/date.h"
#include "platform/foundation/queue.h"

namespace ledrix {

namespace {

constexpr std::int32_t kInStepWithCloud = 2;

} // namespace

bool Backuper::restoreBackupWithEditAccount(const BackupFileInfo& info,
                                            const std::string& password) {
    if (!info.accountPrimaryKey || !info.correctInputPassword(password))
        return false;
    auto profiles = BaseSettingsHandler::profilesStore();
    auto logic = profiles ? profiles->accountLogic() : nullptr;
    if (!logic)
        return false;
    const std::string& key = *info.accountPrimaryKey;
    auto profile = logic->getProfile(key);
    const bool existed = profile != nullptr;
    if (!profile)
        profile = std::make_shared<UserAccount>(key);

    // The record changes only once the backup has been read and checked, so a damaged or
    // crafted backup leaves the profile (and its password) as it was.
    auto saveProfile = [&] {
        profile->setName(info.accountName.value_or(""));
        profile->setPassword(password);
        profile->setEmail(info.accountEmail.value_or(""));
        profile->setDateDownloadFile(platform::Date::now());
        profile->setTypeDownloadDatabase(kInStepWithCloud);
        return existed ? logic->editAccount(profile, false) : logic->addAccount(profile, false);
    };
    if (!restoreBackup(info, saveProfile))
        return false;
    if (BaseSettingsHandler::useiCloud()) {
        platform::Queue::main().async([profile] { rewriteAccount(profile); });
    }
    return true;
}

void Backuper::rewriteAccount(const std::shared_ptr<UserAccount>& profile) {
    if (profile)
        backupHost()->rewriteAccountFromiCloud(profile);
}

} // namespace ledrix
