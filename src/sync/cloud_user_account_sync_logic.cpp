/*
 * Installs the one shared cloud logic of the profiles and connects it to the rest of the program.
 * Installing puts wrappers around the profile services and the backup host and fills in several
 * hooks; these look the instance up through shared() at the time of the call, so it can be
 * replaced or removed while they stay in place. The path methods translate between a profile's
 * local folder and its mirror in the container, and refuse names that would lead outside either.
 * The rest answers questions other code asks before it acts, such as whether the cloud holds a
 * profile or a backup succeeded. The instance pointer has its own mutex, apart from the mutex_
 * that guards the query and indicator state.
 */
#include "sync/cloud_user_account_sync_logic.h"

#include "exchange/backup/backuper.h"
#include "shell/shell_screens.h"
#include "store/account_data_provider.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/profile_services.h"
#include "store/record_keys.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_logic.h"
#include "sync/cloud_user_account_sync_shared.h"
#include "sync/sync_indicator.h"
#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <filesystem>
#include <utility>

namespace ledrix {

namespace {

constexpr const char* kProfileCloudQueueLabel = "com.zembraworks.ledrix";
constexpr const char* kProfilesFolderName = ".accounts";
constexpr const char* kLocalCloudDatabaseName = ".localiCloudDatabase.sql";

std::mutex profileCloudInstanceMutex;
// The reference is to be used only with profileCloudInstanceMutex held. The function-local static
// is built on first use, so the order of static initialisation does not matter.
std::shared_ptr<CloudUserAccountSyncLogic>& profileCloudInstance() {
    static std::shared_ptr<CloudUserAccountSyncLogic> instance;
    return instance;
}

// A relative path received from the container, checked part by part; its parts, or none.
std::optional<std::vector<std::string>> profileCloudCheckedParts(std::string_view relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The test is <= so that a slash at the end yields one more, empty part and the path is
    // refused. "a/b/" has size 4: after "a" and "b" start is 4, the part is empty and the result
    // is none. An empty path fails the same way, while "a/b" passes.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string part(relative.substr(start, end - start));
        // "." and ".." could move the path out of its folder, a NUL would cut it short in system
        // calls, and a partial name belongs to a transfer not yet finished.
        if (part.empty() || part == "." || part == ".." || platform::isPartialFileName(part) ||
            part.find('\0') != std::string::npos)
            return std::nullopt;
        parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// The profiles store's services with the cloud's part filled in.
class CloudProfileServices : public ProfileServices {
public:
    // Keeps the services that were set before and hands them every call that has nothing to do
    // with the cloud. The cloud calls ask shared() each time and do nothing, or answer false, when
    // no logic is installed.
    explicit CloudProfileServices(std::shared_ptr<ProfileServices> inner)
        : inner_(std::move(inner)) {}

    bool createProfileDatabase(const std::string& key) override {
        return inner_->createProfileDatabase(key);
    }
    bool iCloudAvalibleAndOn() override {
        auto logic = CloudUserAccountSyncLogic::shared();
        return logic && logic->iCloudAvalibleAndOn();
    }
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& profile) override {
        if (auto logic = CloudUserAccountSyncLogic::shared())
            logic->sendAccountToiCloud(profile);
    }
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& profile) override {
        if (auto logic = CloudUserAccountSyncLogic::shared())
            logic->deleteAccountFromiCloud(profile);
    }
    void stopiCloud() override {
        if (auto logic = CloudUserAccountSyncLogic::shared())
            logic->stopiCloud();
    }
    void createBackup(const std::shared_ptr<UserAccount>& profile, bool autoCreated) override {
        inner_->createBackup(profile, autoCreated);
    }
    void closeOpenProfileDatabase() override { inner_->closeOpenProfileDatabase(); }
    void reloadAccount() override { inner_->reloadAccount(); }
    void askForPasswordOfOpenProfile() override { inner_->askForPasswordOfOpenProfile(); }
    void offerPasswordRecovery() override { inner_->offerPasswordRecovery(); }

private:
    std::shared_ptr<ProfileServices> inner_;
};

// The backup host with the upload of a restored profile filled in.
class CloudBackupHost : public BackupHost {
public:
    // The inner host may be null, so its calls are checked first. The upload goes to the cloud
    // logic alone and is not passed on to the inner host.
    explicit CloudBackupHost(std::shared_ptr<BackupHost> inner) : inner_(std::move(inner)) {}
    void closeProfileDatabaseIfOpen(const std::string& key) override {
        if (inner_)
            inner_->closeProfileDatabaseIfOpen(key);
    }
    void makeProfileCurrent(const std::string& key) override {
        if (inner_)
            inner_->makeProfileCurrent(key);
    }
    void rewriteAccountFromiCloud(const std::shared_ptr<UserAccount>& profile) override {
        if (auto logic = CloudUserAccountSyncLogic::shared())
            logic->rewriteAccountFromiCloud(profile);
    }

private:
    std::shared_ptr<BackupHost> inner_;
};

} // namespace

// ---- Installation ----------------------------------------------------------------------------

void CloudUserAccountSyncLogic::install() {
    // Only the settings action is filled in. The container, the key-value store and the backup
    // stay empty, which makes their users fall back to the defaults.
    Environment environment;
    // The program's own setting of the folder: how to choose one.
    environment.openCloudSettings = [] {
        UICustomAlertView::showAlertWithMessage(localizedString("iCloudTuneTitle"));
    };
    install(std::move(environment));
}

void CloudUserAccountSyncLogic::install(Environment environment) {
    auto logic = std::make_shared<CloudUserAccountSyncLogic>(std::move(environment));
    std::shared_ptr<CloudUserAccountSyncLogic> previous;
    {
        // The lock covers only the exchange of the pointers. The old instance is stopped
        // afterwards, outside it, so shared() is not held up by that work.
        std::lock_guard lock(profileCloudInstanceMutex);
        previous = std::exchange(profileCloudInstance(), logic);
    }
    // Installed again (tests): the services below find the new instance through shared(); the
    // old one stops its query.
    if (previous)
        previous->stopiCloud();
    // Installed at start, before the launch decision: the login and the open meet the books
    // that go with the profile's password.
    logic->finishInterruptedTakeOvers();
    // Each wrapper takes the object set at this moment as its inner one, so the program's own
    // services must be set before this call to be reached through it.
    setProfileServices(std::make_shared<CloudProfileServices>(profileServices()));
    setBackupHost(std::make_shared<CloudBackupHost>(backupHost()));

    // Starts from a copy of the present hooks, so that those not replaced below keep their value
    // when the whole set is written back.
    DataStoreServices services = dataStoreServices();
    services.startiCloudIfNeed = [] {
        if (auto self = shared())
            self->startiCloudIfNeed();
    };
    services.replaceDatabaseFromCloudIfNeed = [](DatabaseProvider&) {
        auto self = shared();
        auto store = profiles();
        auto current = store ? store->lastAccount() : nullptr;
        if (!self || !current)
            return;
        // Replacing is tested first and excludes restoring, so one call does at most one of the
        // two.
        if (self->needReplaceDownloadDatabase(current))
            self->replaceDatabaseAccount(current);
        else if (self->needRestoreBackupDownloadDatabase(current))
            self->restoreBackupOniCloud(current);
    };
    // The hook gets only a key, while sendFile() needs the profile. A key without a profile sends
    // nothing.
    services.sendFile = [](const std::string& path, const std::string& key) {
        auto self = shared();
        auto logic = profileLogic();
        auto profile = logic ? logic->getProfile(key) : nullptr;
        if (self && profile)
            self->sendFile(path, *profile);
    };
    setDataStoreServices(std::move(services));

    CloudSyncLogic::setCheckDateWriteCurrentProfile([] {
        if (auto self = shared())
            self->checkDateWriteCurrentProfile();
    });
    // Three answers in order: whether the container is available, a start of the decision, and the
    // status text. Availability here does not depend on the user's setting, unlike
    // iCloudAvalibleAndOn().
    setProfileCloud({[] {
                         auto self = shared();
                         return self && self->container()->isAvailable();
                     },
                     [] {
                         if (auto self = shared())
                             self->startiCloudIfNeed();
                     },
                     [] {
                         auto self = shared();
                         return self ? self->iCloudStatusText() : std::string();
                     }});
}

std::shared_ptr<CloudUserAccountSyncLogic> CloudUserAccountSyncLogic::shared() {
    // The pointer is copied under the lock, so the caller's copy keeps the instance alive even if
    // it is uninstalled during the call.
    std::lock_guard lock(profileCloudInstanceMutex);
    return profileCloudInstance();
}

void CloudUserAccountSyncLogic::uninstall() {
    std::shared_ptr<CloudUserAccountSyncLogic> logic;
    {
        std::lock_guard lock(profileCloudInstanceMutex);
        // The move empties the shared pointer. Wrappers and hooks that remain set then get null
        // from shared() and do nothing.
        logic = std::move(profileCloudInstance());
    }
    if (logic)
        logic->stopiCloud();
    CloudSyncLogic::setCheckDateWriteCurrentProfile({});
}

// container() reads environment_ during the construction of fileCoordinator_, so environment_ must
// be declared before it in the class; members are built in the order of declaration, not of this
// list.
CloudUserAccountSyncLogic::CloudUserAccountSyncLogic(Environment environment)
    : environment_(std::move(environment)),
      fileCoordinator_(std::make_shared<platform::FileCoordinator>(container())),
      queueCloud_(platform::Queue::makeSerial(kProfileCloudQueueLabel)) {}

CloudUserAccountSyncLogic::~CloudUserAccountSyncLogic() {
    // Observers were registered with this object's address and must be gone before it is
    // destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    std::shared_ptr<platform::MetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        query = std::move(searchAlliCloudAccountQuery_);
        // Gives back an indicator still raised, which would otherwise stay up with nobody left to
        // lower it.
        if (queryIndicatorRaised_)
            hideSyncIndicator();
        if (downloadIndicatorRaised_)
            hideSyncIndicator();
    }
    if (query)
        query->stopQuery();
}

std::shared_ptr<platform::CloudContainer> CloudUserAccountSyncLogic::container() const {
    return environment_.container ? environment_.container
                                  : platform::CloudContainer::defaultContainer();
}

std::shared_ptr<platform::UbiquitousKeyValueStore>
CloudUserAccountSyncLogic::keyValueStore() const {
    return environment_.keyValueStore ? environment_.keyValueStore
                                      : platform::UbiquitousKeyValueStore::defaultStore();
}

std::shared_ptr<AccountDataProvider> CloudUserAccountSyncLogic::profiles() {
    return BaseSettingsHandler::profilesStore();
}

std::shared_ptr<UserAccountSyncLogic> CloudUserAccountSyncLogic::profileLogic() {
    auto store = profiles();
    return store ? store->accountLogic() : nullptr;
}

std::shared_ptr<DatabaseProvider> CloudUserAccountSyncLogic::openStore() {
    // Gives the open books only if they are a DatabaseProvider and really open; callers treat null
    // as no books to act on.
    auto store = std::dynamic_pointer_cast<DatabaseProvider>(openDataStore());
    return store && store->isOpen() ? store : nullptr;
}

bool CloudUserAccountSyncLogic::automaticBackup(const UserAccount& profile) {
    // The two sources report in opposite ways: the environment's function returns true on success,
    // while createBackup() returns a value on failure, hence the negation.
    const bool made = environment_.backup ? environment_.backup(profile)
                                          : !Backuper::createBackup(profile, true).has_value();
    if (!made) {
        debugLog("The automatic backup of profile '" + profile.primaryKey() +
                 "' failed; nothing of it is replaced or deleted.");
        // The flag makes iCloudStatusText() show the download error, unless a flag it tests
        // earlier is set.
        increaseStatusiCloudSync(kCloudStatusProfileReadFailed);
    }
    return made;
}

void CloudUserAccountSyncLogic::redraw() {
    // Writes the same flags back; no status changes, the call serves only to have the line drawn
    // again.
    setStatusiCloudSync(statusiCloudSync());
}

// ---- Paths -----------------------------------------------------------------------------------

std::string CloudUserAccountSyncLogic::accountFolder() {
    return CloudSyncLogic::appFolderName() + "/" + kProfilesFolderName;
}

std::optional<std::string> CloudUserAccountSyncLogic::containerUrl() const {
    return container()->ubiquityContainerURL();
}

std::optional<std::string> CloudUserAccountSyncLogic::accountsFolderUrl() const {
    auto path = container()->itemPath({CloudSyncLogic::appFolderName(), kProfilesFolderName});
    if (!path)
        return std::nullopt;
    return path.path;
}

std::optional<std::string>
CloudUserAccountSyncLogic::accountiCloudUrl(const UserAccount& profile) const {
    // The key becomes a file name in the container, so one that is not safe in a path gives no
    // URL. A key "P1" has its record in "P1.data" and its files in the folder "P1" beside it.
    if (!isPathSafeKey(profile.primaryKey()))
        return std::nullopt;
    auto path = container()->itemPath(
        {CloudSyncLogic::appFolderName(), kProfilesFolderName, profile.primaryKey() + ".data"});
    if (!path)
        return std::nullopt;
    return path.path;
}

std::optional<std::string>
CloudUserAccountSyncLogic::accountDataiCloudUrl(const UserAccount& profile) const {
    if (!isPathSafeKey(profile.primaryKey()))
        return std::nullopt;
    auto path = container()->itemPath(
        {CloudSyncLogic::appFolderName(), kProfilesFolderName, profile.primaryKey()});
    if (!path)
        return std::nullopt;
    return path.path;
}

std::optional<std::string> CloudUserAccountSyncLogic::accountDataLocalUrl(const UserAccount& p) {
    return p.accountPath();
}

// Working copy of the cloud's database, next to the profile's own database but under another name.
// isScratchName() lists that name among the scratch files.
std::optional<std::string> CloudUserAccountSyncLogic::localiCloudDatabase(const UserAccount& p) {
    auto folder = p.accountPath();
    if (!folder)
        return std::nullopt;
    return platform::appendingPathComponent(*folder, kLocalCloudDatabaseName);
}

std::optional<std::string> CloudUserAccountSyncLogic::accountDatabasePath(const UserAccount& p) {
    auto folder = p.accountPath();
    if (!folder)
        return std::nullopt;
    return platform::appendingPathComponent(*folder, Backuper::kDatabaseFileName);
}

std::optional<std::string> CloudUserAccountSyncLogic::localUrl(const std::string& cloudPath,
                                                               const UserAccount& profile) {
    auto mirror = accountDataiCloudUrl(profile);
    auto local = profile.accountPath();
    // The added slash keeps similar keys apart: for the mirror ".../P1" the path ".../P10/a.jpg"
    // is refused, whereas ".../P1/Files/a.jpg" leaves "Files/a.jpg" for the check below.
    if (!mirror || !local || !cloudPath.starts_with(*mirror + "/"))
        return std::nullopt;
    auto parts = profileCloudCheckedParts(std::string_view(cloudPath).substr(mirror->size() + 1));
    if (!parts)
        return std::nullopt;
    // No link on the way: each folder below the profile folder is a real folder or missing.
    std::string path = *local;
    std::error_code error;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        // Each turn looks at the path before it adds the next part, so the profile folder itself
        // is covered as well. symlink_status() does not follow a link, and a missing folder does
        // not count as one.
        auto status = std::filesystem::symlink_status(path, error);
        if (std::filesystem::is_symlink(status))
            return std::nullopt;
        path = platform::appendingPathComponent(path, (*parts)[i]);
    }
    // The loop ends before it has looked at the complete path, so the last part is checked here. A
    // link in its place could send the write outside the profile.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
        return std::nullopt;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return path;
}

std::optional<std::string> CloudUserAccountSyncLogic::iCloudUrl(const std::string& localPath,
                                                                const UserAccount& profile) {
    auto mirror = accountDataiCloudUrl(profile);
    auto local = profile.accountPath();
    // Mirror image of localUrl(), with the same slash at the end of the prefix and the same check
    // of the parts.
    if (!mirror || !local || !localPath.starts_with(*local + "/"))
        return std::nullopt;
    auto parts = profileCloudCheckedParts(std::string_view(localPath).substr(local->size() + 1));
    if (!parts)
        return std::nullopt;
    std::string target = *mirror;
    for (const auto& part : *parts)
        target = platform::appendingPathComponent(target, part);
    // A last test on the finished path, made before any folder is created.
    if (!container()->containsItem(target))
        return std::nullopt;
    std::error_code error;
    // Folders are made only for a new item; for one that exists its parents are there already.
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    return target;
}

bool CloudUserAccountSyncLogic::cloudHoldsProfile(const UserAccount& profile) const {
    auto record = accountiCloudUrl(profile);
    auto mirror = accountDataiCloudUrl(profile);
    // Both the record and the database in the mirror must be files. A record alone is not enough,
    // because the settings alert deletes the local profile on the strength of this answer.
    return record && mirror && profileCloudIsFile(*record) &&
           profileCloudIsFile(
               platform::appendingPathComponent(*mirror, Backuper::kDatabaseFileName));
}

bool CloudUserAccountSyncLogic::iCloudAvalibleAndOn() const {
    // The setting is read first, so the container is not asked while the cloud is switched off.
    return BaseSettingsHandler::useiCloud() && container()->isAvailable();
}

bool CloudUserAccountSyncLogic::isLastAccount(const UserAccount& profile) const {
    // Counts as current if it is marked as last or if its books are the open ones, as the two can
    // differ for a while.
    if (profile.isLast())
        return true;
    auto store = openDataStore();
    return store && store->accountPrimaryKey() == profile.primaryKey();
}

bool CloudUserAccountSyncLogic::isScratchName(const std::string& name) {
    // Knows working files by whole name or by ending. "books.sql-wal" matches by its ending, as
    // does any name in ".ofx.tmp", while "demo.ofx" must match as a whole.
    return name == kLocalCloudDatabaseName || name == "SyncFilesSend" ||
           name == "SyncFilesReceive" || name.ends_with("-journal") || name.ends_with("-wal") ||
           name.ends_with("-shm") || platform::isPartialFileName(name) ||
           name == "LedrixExport.pdf" || name.ends_with(".ofx.tmp") || name == "demo.ofx";
}

} // namespace ledrix
