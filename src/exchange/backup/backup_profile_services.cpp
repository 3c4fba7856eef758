/*
 * A decorator over the profile services: it answers the backup request through Backuper and
 * forwards the rest unchanged to the object it wraps.
 */
#include "exchange/backup/backup_profile_services.h"

#include "exchange/backup/backuper.h"

#include "store/profile_services.h"
#include "store/user_account.h"

namespace ledrix {

namespace {

class BackupProfileServices : public ProfileServices {
public:
    // `inner` must not be null, since the forwarding methods dereference it unchecked.
    explicit BackupProfileServices(std::shared_ptr<ProfileServices> inner)
        : inner_(std::move(inner)) {}

    bool createProfileDatabase(const std::string& key) override {
        return inner_->createProfileDatabase(key);
    }
    bool iCloudAvalibleAndOn() override { return inner_->iCloudAvalibleAndOn(); }
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& profile) override {
        inner_->sendAccountToiCloud(profile);
    }
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& profile) override {
        inner_->deleteAccountFromiCloud(profile);
    }
    void stopiCloud() override { inner_->stopiCloud(); }
    // A failed automatic backup does not stop the work that asked for it; the failure has no one
    // to be shown to here.
    void createBackup(const std::shared_ptr<UserAccount>& profile, bool autoCreated) override {
        // Backuper takes a reference, so a null profile has to be stopped here. The request ends
        // here and is not passed to `inner_`.
        if (profile)
            Backuper::createBackup(*profile, autoCreated);
    }
    void closeOpenProfileDatabase() override { inner_->closeOpenProfileDatabase(); }
    void reloadAccount() override { inner_->reloadAccount(); }
    void askForPasswordOfOpenProfile() override { inner_->askForPasswordOfOpenProfile(); }
    void offerPasswordRecovery() override { inner_->offerPasswordRecovery(); }

private:
    std::shared_ptr<ProfileServices> inner_;
};

} // namespace

void installBackupProfileServices() {
    // The argument is evaluated first, so the wrapper holds the services registered until now.
    // After two calls there are two nested wrappers, yet one request still writes one backup,
    // because the outer does not forward it.
    setProfileServices(std::make_shared<BackupProfileServices>(profileServices()));
}

} // namespace ledrix
