/*
 * Checks a typed name or password, writes it into a profile object together with a new change
 * date, and hands that profile to the account logic. The checks run before the first setter, so
 * rejected input leaves the profile as it was. Saving ends in storeProfile, which picks edit or
 * add by primary key, except in savePinWithPassword, which edits a stored profile and otherwise
 * leaves the password in the object.
 */
#include "shell/pin_logic.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"

#include "store/account_data_provider.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/date.h"

namespace ledrix {

PINLogic::PINLogic(std::shared_ptr<UserAccountSyncLogic> logic) : logic_(std::move(logic)) {}

bool PINLogic::checkName(const std::string& name) const {
    if (!name.empty())
        return true;
    Messager::showErrorAlertWihMessage(localizedString("ErrorEmptyAccountNameMessage"));
    return false;
}

// The key lookup decides: a new profile saved twice is added the first time and edited the second.
// Without account logic or a profile nothing is written and the answer is false.
bool PINLogic::storeProfile(const std::shared_ptr<UserAccount>& profile) {
    if (!logic_ || !profile)
        return false;
    if (logic_->accountExistsByPrimaryKey(profile->primaryKey()))
        return logic_->editAccount(profile, true);
    return logic_->addAccount(profile, true);
}

bool PINLogic::saveNameWithAccount(const std::string& name,
                                   const std::shared_ptr<UserAccount>& profile) {
    // A null profile fails without an alert, so the wait window is hidden here explicitly instead
    // of relying on the alert to do it.
    if (!checkName(name) || !profile) {
        hideWaitWindowForAlert();
        return false;
    }
    profile->setName(name);
    profile->setDateLastChangeAccount(platform::Date::now());
    return storeProfile(profile);
}

bool PINLogic::saveNameEnableResetPasswordWithAccount(const std::string& name,
                                                      bool enableResetPassword,
                                                      const std::shared_ptr<UserAccount>& profile) {
    if (!checkName(name) || !profile) {
        hideWaitWindowForAlert();
        return false;
    }
    profile->setName(name);
    profile->setEnableResetPassword(enableResetPassword);
    profile->setDateLastChangeAccount(platform::Date::now());
    return storeProfile(profile);
}

// The confirmation is compared first: with "1234" confirmed as "1243" the old password is not
// looked at, and the user gets one alert even if both are wrong.
bool PINLogic::checkPasswords(const std::string& password, const std::string& confirm,
                              const std::string& oldPassword, const UserAccount& profile) const {
    if (password != confirm) {
        Messager::showErrorAlertWihMessage(
            localizedString("ErrorAccountPasswordConfirmationMessage"));
        return false;
    }
    if (!profile.accountPasswordEqual(oldPassword)) {
        Messager::showErrorAlertWihMessage(localizedString("ErrorLoginMessage"));
        return false;
    }
    return true;
}

bool PINLogic::savePinWithPassword(const std::string& password, const std::string& confirm,
                                   const std::string& oldPassword,
                                   const std::shared_ptr<UserAccount>& profile) {
    if (!profile || !checkPasswords(password, confirm, oldPassword, *profile))
        return false;
    profile->setPassword(password);
    profile->setDateLastChangeAccount(platform::Date::now());
    // A profile not stored yet takes its password along with its first save.
    if (logic_ && logic_->accountExistsByPrimaryKey(profile->primaryKey()))
        return logic_->editAccount(profile, true);
    return true;
}

bool PINLogic::savePinWithPasswordAndName(const std::string& password, const std::string& confirm,
                                          const std::string& oldPassword, const std::string& name,
                                          std::shared_ptr<UserAccount> profile) {
    if (!profile)
        if (const auto app = ZembraLedrixAppDelegate::appDelegate())
            if (const auto& profiles = app->accountProvider())
                profile = profiles->lastAccount();
    // The fallback to the last account can still leave the profile null, so it is tested before
    // checkPasswords gets a reference to it.
    if (!profile || !checkName(name) || !checkPasswords(password, confirm, oldPassword, *profile))
        return false;
    profile->setName(name);
    profile->setPassword(password);
    profile->setDateLastChangeAccount(platform::Date::now());
    return storeProfile(profile);
}

} // namespace ledrix
