// ProfileServices: what the profiles store asks of the parts built above it. Creating a profile's
// books belongs to the profile data store, sending profile records to the cloud and stopping the
// cloud's profile query to the cloud profile sync, automatic backups to the backup part, and
// closing the open books and rebuilding the interface to the application delegate. Each of them
// registers its implementation at start-up; until then, and in tests, the default does nothing
// and reports the cloud as unavailable. The login screen shows the password-recovery offer.
//
//   class AppProfileServices : public ledrix::ProfileServices { ... };
//   ledrix::setProfileServices(std::make_shared<AppProfileServices>());
#pragma once

#include <memory>
#include <string>

namespace ledrix {

class UserAccount;

class ProfileServices {
public:
    virtual ~ProfileServices() = default;

    // Creates the profile's database (and its folder) from the template, at once on the calling
    // thread. False when it could not be made.
    virtual bool createProfileDatabase(const std::string& /*profileKey*/) { return true; }

    // The cloud is switched on and its container can be reached.
    virtual bool iCloudAvalibleAndOn() { return false; }
    // Writes the profile's record into the cloud container (its `action` says what changed).
    virtual void sendAccountToiCloud(const std::shared_ptr<UserAccount>& /*profile*/) {}
    // Removes the profile's data from the cloud and leaves its record there as a tombstone.
    virtual void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& /*profile*/) {}
    // Stops the cloud's query of profile records.
    virtual void stopiCloud() {}

    // An automatic backup of the profile before its books are replaced or the cloud takes over.
    virtual void createBackup(const std::shared_ptr<UserAccount>& /*profile*/,
                              bool /*autoCreated*/) {}

    // The open books are closed (the profile is about to be replaced).
    virtual void closeOpenProfileDatabase() {}
    // The interface is rebuilt on the current profile of the profiles store.
    virtual void reloadAccount() {}
    // The open profile took a password it did not have (its books are being replaced by the
    // cloud's): the login screen comes up at once, before any of the new books can be seen,
    // and the interface stays hidden behind it until the password is given.
    virtual void askForPasswordOfOpenProfile() {}

    // After repeated wrong passwords on a profile that allows it: the alert "ErrorLoginMessage"
    // offering "ForgotPassword", whose answer opens the password recovery.
    virtual void offerPasswordRecovery() {}
};

void setProfileServices(std::shared_ptr<ProfileServices> services);
// The registered services (never null).
std::shared_ptr<ProfileServices> profileServices();

} // namespace ledrix
