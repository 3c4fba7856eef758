// PINLogic: the checks and the saving behind the profile editor and the password change. Each
// operation answers true once it stored the change, false after showing the error alert (which
// also hides the wait window). Storing a profile whose row exists is an edit, otherwise an add,
// both sent to the cloud.
//
//   PINLogic logic(profiles->accountLogic());
//   if (logic.savePinWithPassword(typed, confirmation, old, profile)) pop();
#pragma once

#include <memory>
#include <string>

namespace ledrix {

class UserAccount;
class UserAccountSyncLogic;

class PINLogic {
public:
    explicit PINLogic(std::shared_ptr<UserAccountSyncLogic> logic);

    // False with "ErrorEmptyAccountNameMessage" for the empty name; a name of blanks passes.
    bool checkName(const std::string& name) const;
    bool saveNameWithAccount(const std::string& name, const std::shared_ptr<UserAccount>& profile);
    bool saveNameEnableResetPasswordWithAccount(const std::string& name, bool enableResetPassword,
                                                const std::shared_ptr<UserAccount>& profile);
    // The new password and its confirmation must be the same text, the old one the profile's
    // password. A profile already stored is written at once (row, keychain, cloud); a new one
    // keeps the password until its first save. Empty new texts remove the password.
    bool savePinWithPassword(const std::string& password, const std::string& confirm,
                             const std::string& oldPassword,
                             const std::shared_ptr<UserAccount>& profile);
    // The name check, the password rules, then name, password and change date stored by add or
    // edit. No profile: the current one.
    bool savePinWithPasswordAndName(const std::string& password, const std::string& confirm,
                                    const std::string& oldPassword, const std::string& name,
                                    std::shared_ptr<UserAccount> profile);

private:
    bool storeProfile(const std::shared_ptr<UserAccount>& profile);
    bool checkPasswords(const std::string& password, const std::string& confirm,
                        const std::string& oldPassword, const UserAccount& profile) const;

    std::shared_ptr<UserAccountSyncLogic> logic_;
};

} // namespace ledrix
