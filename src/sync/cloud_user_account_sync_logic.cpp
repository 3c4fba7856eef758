#include "sync/cloud_user_account_sync_logic.h"

#include "exchange/backup/backuper.h"
#include "exchange/backup/database_repair.h"
#include "logic/transactions/transaction_logic.h"
#include "shell/shell_screens.h"
#include "store/account_data_provider.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/profile_services.h"
#include "store/record_keys.h"
#include "store/settings_handler.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_logic.h"
#include "sync/sync_indicator.h"
#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/uuid.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"
#include "platform/services/ubiquitous_key_value_store.h"
#include "platform/uikit/application.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <unordered_set>
#include <utility>

namespace ledrix {

namespace {

constexpr const char* kProfileCloudQueueLabel = "com.zembraworks.ledrix";
constexpr const char* kProfilesFolderName = ".accounts";
constexpr const char* kLocalCloudDatabaseName = ".localiCloudDatabase.sql";
constexpr const char* kGuideImagesFolderName = "CustomGuideImages";
constexpr std::size_t kProfileRecordNameLength = 41;

std::mutex profileCloudInstanceMutex;
std::shared_ptr<CloudUserAccountSyncLogic>& profileCloudInstance() {
    static std::shared_ptr<CloudUserAccountSyncLogic> instance;
    return instance;
}

std::int64_t profileCloudSeconds(const std::optional<platform::Date>& date) {
    return date ? static_cast<std::int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

bool profileCloudIsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// A relative path received from the container, checked part by part; its parts, or none.
std::optional<std::vector<std::string>> profileCloudCheckedParts(std::string_view relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string part(relative.substr(start, end - start));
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
    void offerPasswordRecovery() override { inner_->offerPasswordRecovery(); }

private:
    std::shared_ptr<ProfileServices> inner_;
};

// The backup host with the upload of a restored profile filled in.
class CloudBackupHost : public BackupHost {
public:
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
        std::lock_guard lock(profileCloudInstanceMutex);
        previous = std::exchange(profileCloudInstance(), logic);
    }
    // Installed again (tests): the services below find the new instance through shared(); the
    // old one stops its query.
    if (previous)
        previous->stopiCloud();
    setProfileServices(std::make_shared<CloudProfileServices>(profileServices()));
    setBackupHost(std::make_shared<CloudBackupHost>(backupHost()));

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
        if (self->needReplaceDownloadDatabase(current))
            self->replaceDatabaseAccount(current);
        else if (self->needRestoreBackupDownloadDatabase(current))
            self->restoreBackupOniCloud(current);
    };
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
    std::lock_guard lock(profileCloudInstanceMutex);
    return profileCloudInstance();
}

void CloudUserAccountSyncLogic::uninstall() {
    std::shared_ptr<CloudUserAccountSyncLogic> logic;
    {
        std::lock_guard lock(profileCloudInstanceMutex);
        logic = std::move(profileCloudInstance());
    }
    if (logic)
        logic->stopiCloud();
    CloudSyncLogic::setCheckDateWriteCurrentProfile({});
}

CloudUserAccountSyncLogic::CloudUserAccountSyncLogic(Environment environment)
    : environment_(std::move(environment)),
      fileCoordinator_(std::make_shared<platform::FileCoordinator>(container())),
      queueCloud_(platform::Queue::makeSerial(kProfileCloudQueueLabel)) {}

CloudUserAccountSyncLogic::~CloudUserAccountSyncLogic() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    std::shared_ptr<platform::MetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        query = std::move(searchAlliCloudAccountQuery_);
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
    auto store = std::dynamic_pointer_cast<DatabaseProvider>(openDataStore());
    return store && store->isOpen() ? store : nullptr;
}

bool CloudUserAccountSyncLogic::automaticBackup(const UserAccount& profile) {
    const bool made = environment_.backup ? environment_.backup(profile)
                                          : !Backuper::createBackup(profile, true).has_value();
    if (!made) {
        debugLog("The automatic backup of profile '" + profile.primaryKey() +
                 "' failed; nothing of it is replaced or deleted.");
        increaseStatusiCloudSync(kCloudStatusProfileReadFailed);
    }
    return made;
}

void CloudUserAccountSyncLogic::redraw() {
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
    if (!mirror || !local || !cloudPath.starts_with(*mirror + "/"))
        return std::nullopt;
    auto parts = profileCloudCheckedParts(std::string_view(cloudPath).substr(mirror->size() + 1));
    if (!parts)
        return std::nullopt;
    // No link on the way: each folder below the profile folder is a real folder or missing.
    std::string path = *local;
    std::error_code error;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        auto status = std::filesystem::symlink_status(path, error);
        if (std::filesystem::is_symlink(status))
            return std::nullopt;
        path = platform::appendingPathComponent(path, (*parts)[i]);
    }
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
        return std::nullopt;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return path;
}

std::optional<std::string> CloudUserAccountSyncLogic::iCloudUrl(const std::string& localPath,
                                                                const UserAccount& profile) {
    auto mirror = accountDataiCloudUrl(profile);
    auto local = profile.accountPath();
    if (!mirror || !local || !localPath.starts_with(*local + "/"))
        return std::nullopt;
    auto parts = profileCloudCheckedParts(std::string_view(localPath).substr(local->size() + 1));
    if (!parts)
        return std::nullopt;
    std::string target = *mirror;
    for (const auto& part : *parts)
        target = platform::appendingPathComponent(target, part);
    if (!container()->containsItem(target))
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    return target;
}

bool CloudUserAccountSyncLogic::cloudHoldsProfile(const UserAccount& profile) const {
    auto record = accountiCloudUrl(profile);
    auto mirror = accountDataiCloudUrl(profile);
    return record && mirror && profileCloudIsFile(*record) &&
           profileCloudIsFile(
               platform::appendingPathComponent(*mirror, Backuper::kDatabaseFileName));
}

bool CloudUserAccountSyncLogic::iCloudAvalibleAndOn() const {
    return BaseSettingsHandler::useiCloud() && container()->isAvailable();
}

bool CloudUserAccountSyncLogic::isLastAccount(const UserAccount& profile) const {
    if (profile.isLast())
        return true;
    auto store = openDataStore();
    return store && store->accountPrimaryKey() == profile.primaryKey();
}

bool CloudUserAccountSyncLogic::isScratchName(const std::string& name) {
    return name == kLocalCloudDatabaseName || name == "SyncFilesSend" ||
           name == "SyncFilesReceive" || name.ends_with("-journal") || name.ends_with("-wal") ||
           name.ends_with("-shm") || platform::isPartialFileName(name) ||
           name == "LedrixExport.pdf" || name.ends_with(".ofx.tmp") || name == "demo.ofx";
}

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

// ---- Transfers ---------------------------------------------------------------------------------

bool CloudUserAccountSyncLogic::copyIntoContainer(const std::string& source,
                                                  const std::string& target) {
    std::string error;
    bool copied = false;
    const bool coordinated = fileCoordinator_->coordinateWritingItemAtPath(
        target, platform::FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) {
            int code = 0;
            std::string copyError;
            copied = platform::copyItemAtPath(source, path, &copyError, &code);
            if (!copied && code == platform::kFileWriteFileExistsError) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
                copied = platform::copyItemAtPath(source, path, &copyError, &code);
            }
            if (!copied)
                debugLog("Cannot copy '" + source + "' into the cloud: " + copyError);
        },
        &error);
    if (!coordinated)
        debugLog("Cannot write '" + target + "' in the cloud: " + error);
    return coordinated && copied;
}

bool CloudUserAccountSyncLogic::copyFromContainer(const std::string& cloudPath,
                                                  const std::string& localPath, bool* readFailed) {
    std::string error;
    bool copied = false;
    const bool coordinated = fileCoordinator_->coordinateReadingItemAtPath(
        cloudPath, platform::FileCoordinator::ReadingOptions::WithoutChanges,
        [&](const std::string& path) {
            if (!profileCloudIsFile(path))
                return;
            std::string copyError;
            copied = platform::copyItemAtPath(path, localPath, &copyError);
        },
        &error);
    if (!coordinated && readFailed)
        *readFailed = true;
    return copied;
}

bool CloudUserAccountSyncLogic::sendFile(const std::string& localPath, const UserAccount& profile) {
    try {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(localPath, error);
        if (!std::filesystem::exists(status) || std::filesystem::is_symlink(status))
            return true;
        const std::string name = platform::lastPathComponent(localPath);
        if (isScratchName(name))
            return true;
        if (std::filesystem::is_directory(status)) {
            bool all = true;
            std::vector<std::string> entries;
            for (const auto& entry : std::filesystem::directory_iterator(localPath, error))
                entries.push_back(entry.path().string());
            std::sort(entries.begin(), entries.end());
            for (const auto& entry : entries)
                all = sendFile(entry, profile) && all;
            return all;
        }
        if (!std::filesystem::is_regular_file(status))
            return true;
        auto target = iCloudUrl(localPath, profile);
        if (!target)
            return true;
        if (name == Backuper::kDatabaseFileName) {
            // Only a consistent copy goes up; without one, the books stay where they are.
            const std::string folder =
                platform::appendingPathComponent(Backuper::tempPath(), platform::newUuidString());
            std::filesystem::create_directories(folder, error);
            const std::string copy = platform::appendingPathComponent(folder, name);
            std::string copyError;
            bool sent = false;
            if (Backuper::copyDatabaseFrom(localPath, copy, &copyError))
                sent = copyIntoContainer(copy, *target);
            else
                debugLog("No consistent copy of the books to upload: " + copyError);
            std::filesystem::remove_all(folder, error);
            return sent;
        }
        copyIntoContainer(localPath, *target);
        return true;
    } catch (const std::exception& exception) {
        debugLog(std::string("Upload to the cloud stopped: ") + exception.what());
        return false;
    }
}

bool CloudUserAccountSyncLogic::firstSendAccountToiCloud(const Profile& profile) {
    if (!profile)
        return false;
    auto folder = accountDataLocalUrl(*profile);
    if (!folder)
        return false;
    SyncIndicatorRaise raised;
    const bool sent = sendFile(*folder, *profile);
    if (sent)
        sendDateWriteProfileDataToiCloud(*profile);
    return sent;
}

bool CloudUserAccountSyncLogic::saveAccountToiCloud(const Profile& profile) {
    if (!profile)
        return false;
    auto target = accountiCloudUrl(*profile);
    if (!target)
        return false;
    SyncIndicatorRaise raised;
    const std::string staged =
        platform::appendingPathComponent(Backuper::tempPath(), platform::newUuidString() + ".data");
    if (!SyncLogic::writeObject(platform::ArchiveObject(profile), staged))
        return false;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(*target).parent_path(), ignored);
    std::string error;
    bool written = false;
    fileCoordinator_->coordinateWritingItemAtPath(
        *target, platform::FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) {
            written = platform::replaceItemAtPath(path, staged, &error);
        },
        &error);
    std::filesystem::remove(staged, ignored);
    if (!written)
        debugLog("Cannot write the record of profile '" + profile->primaryKey() + "': " + error);
    return written;
}

void CloudUserAccountSyncLogic::sendAccountToiCloud(const Profile& profile) {
    if (!profile || !iCloudAvalibleAndOn())
        return;
    showSyncIndicator();
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    queueCloud_->async([weak, profile] {
        if (auto self = weak.lock()) {
            self->saveAccountToiCloud(profile);
            profile->setNeedCheckSendDatabase(true);
        }
        hideSyncIndicator();
    });
}

void CloudUserAccountSyncLogic::addAccountToiCloud(const Profile& profile) {
    if (!profile || !iCloudAvalibleAndOn())
        return;
    saveAccountToiCloud(profile);
    firstSendAccountToiCloud(profile);
}

void CloudUserAccountSyncLogic::deleteAccountFromiCloud(const Profile& profile) {
    if (!profile || !iCloudAvalibleAndOn())
        return;
    SyncIndicatorRaise raised;
    profile->setAction(UserAccountAction::Deleted);
    removeAccountFromiCloud(profile);
    saveAccountToiCloud(profile);
}

void CloudUserAccountSyncLogic::removeAccountFromiCloud(const Profile& profile) {
    if (!profile || !iCloudAvalibleAndOn() || !isPathSafeKey(profile->primaryKey()))
        return;
    SyncIndicatorRaise raised;
    std::vector<std::string> targets;
    if (auto data = accountDataiCloudUrl(*profile))
        targets.push_back(*data);
    if (auto changes =
            container()->itemPath({CloudSyncLogic::appFolderName(), "." + profile->primaryKey()}))
        targets.push_back(changes.path);
    if (auto record = accountiCloudUrl(*profile))
        targets.push_back(*record);
    for (const auto& target : targets) {
        std::error_code exists;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, exists)))
            continue;
        fileCoordinator_->coordinateWritingItemAtPath(
            target, platform::FileCoordinator::WritingOptions::ForDeleting,
            [](const std::string& path) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            });
    }
}

void CloudUserAccountSyncLogic::rewriteAccountFromiCloud(const Profile& profile) {
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    queueCloud_->async([weak, profile] {
        auto self = weak.lock();
        if (!self || !profile)
            return;
        self->removeAccountFromiCloud(profile);
        self->firstSendAccountToiCloud(profile);
        self->saveAccountToiCloud(profile);
    });
}

// ---- Weekly full upload -------------------------------------------------------------------------

void CloudUserAccountSyncLogic::sendDateWriteProfileDataToiCloud(const UserAccount& profile) {
    if (!BaseSettingsHandler::useiCloud() || profile.primaryKey().empty())
        return;
    auto store = keyValueStore();
    store->synchronize();
    auto entries =
        store->dictionaryForKey(profile.primaryKey()).value_or(platform::PropertyListDictionary{});
    entries.set(dateWriteProfileDataToiCloudKey(),
                platform::PropertyListValue(platform::Date::now()));
    store->setObject(platform::PropertyListValue(std::move(entries)), profile.primaryKey());
    store->synchronize();
}

void CloudUserAccountSyncLogic::checkDateWriteCurrentProfile() {
    auto store = openStore();
    if (!store)
        return;
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    store->qLoadData()->async([weak] {
        if (auto self = weak.lock())
            self->checkDateWriteCurrentProfileNow();
    });
}

void CloudUserAccountSyncLogic::checkDateWriteCurrentProfileNow() {
    auto logic = profileLogic();
    auto store = openDataStore();
    if (!BaseSettingsHandler::useiCloud() || !logic || !store || store->accountPrimaryKey().empty())
        return;
    auto profile = logic->getProfile(store->accountPrimaryKey());
    if (!profile)
        return;
    auto keyValues = keyValueStore();
    keyValues->synchronize();
    auto entries = keyValues->dictionaryForKey(profile->primaryKey());
    if (!entries)
        return;
    const platform::PropertyListValue* stamp = entries->find(dateWriteProfileDataToiCloudKey());
    const platform::Date* date = stamp ? stamp->asDate() : nullptr;
    if (!date || platform::Date::now().timeIntervalSinceDate(*date) > kWeeklyUploadInterval)
        firstSendAccountToiCloud(profile);
}

// ---- The switch --------------------------------------------------------------------------------

void CloudUserAccountSyncLogic::startiCloudIfNeed() {
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    queueCloud_->async([weak] {
        if (auto self = weak.lock())
            self->decideiCloud();
    });
}

void CloudUserAccountSyncLogic::decideiCloud() {
    try {
        const bool wish = BaseSettingsHandler::useiCloudFromUserDefaults();
        const bool applied = BaseSettingsHandler::useiCloud();
        if (!wish && !applied)
            return;
        std::optional<std::string> url;
        {
            std::optional<SyncIndicatorRaise> raised;
            if (wish)
                raised.emplace();
            url = containerUrl();
            std::lock_guard lock(mutex_);
            iCloudContainerUrl_ = url;
        }
        std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
        if (url) {
            if (wish) {
                if (!applied)
                    if (auto logic = profileLogic())
                        logic->setiCloudOn();
                if (wish != applied)
                    BaseSettingsHandler::setUseiCloud(true);
                redraw();
                startDataiCloudIfNeed();
                if (!isQueryRunning())
                    platform::Queue::main().async([weak] {
                        if (auto self = weak.lock())
                            self->startiCloud();
                    });
            } else {
                bool show = false;
                {
                    std::lock_guard lock(mutex_);
                    show = !settingsOffAlertUp_;
                    settingsOffAlertUp_ = true;
                }
                if (show) {
                    increaseStatusiCloudSync(kCloudStatusOff);
                    showAlertLater(kSettingsOffAlertTag);
                }
            }
        } else if (wish) {
            increaseStatusiCloudSync(kCloudStatusOff);
            bool show = false;
            {
                std::lock_guard lock(mutex_);
                show = !notAvailableAlertUp_;
                notAvailableAlertUp_ = true;
            }
            if (show)
                showAlertLater(kNotAvailableAlertTag);
        } else {
            iCloudOff();
            bool show = false;
            {
                std::lock_guard lock(mutex_);
                show = !settingsOffAlertUp_;
                settingsOffAlertUp_ = true;
            }
            if (show)
                showAlertLater(kSettingsOffAlertTag);
        }
        if (wish != applied)
            platform::Queue::main().async([] {
                if (auto logic = profileLogic())
                    logic->perform();
            });
        redraw();
    } catch (const std::exception& exception) {
        debugLog(std::string("The cloud decision stopped: ") + exception.what());
        redraw();
    }
}

std::shared_ptr<platform::AlertView> CloudUserAccountSyncLogic::makeSettingsOffAlert() {
    const std::string model = platform::Application::sharedApplication().deviceModel();
    auto format = [&](const std::string& key) {
        std::string text = localizedString(key);
        if (auto at = text.find("%@"); at != std::string::npos)
            text.replace(at, 2, model);
        return text;
    };
    auto alert = std::make_shared<UICustomAlertView>(
        localizedString("iCloudSettingsOffTitle"), format("iCloudSettingsOffMessage"),
        std::weak_ptr<CloudUserAccountSyncLogic>(weak_from_this()),
        localizedString("iCloudSettingsOffContinueButtonTitle"),
        std::vector<std::string>{format("iCloudSettingsOffKeepButtonTitle"),
                                 format("iCloudSettingsOffDeleteButtonTitle")});
    alert->setTag(kSettingsOffAlertTag);
    return alert;
}

void CloudUserAccountSyncLogic::showAlertLater(int tag) {
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    platform::Queue::main().async([weak, tag] {
        auto self = weak.lock();
        if (!self)
            return;
        std::shared_ptr<platform::AlertView> alert;
        if (tag == kSettingsOffAlertTag) {
            alert = self->makeSettingsOffAlert();
        } else {
            alert = std::make_shared<UICustomAlertView>(
                localizedString("iCloudSettingsOffTitle"), std::string(),
                std::weak_ptr<CloudUserAccountSyncLogic>(self), localizedString("OkButtonTitle"));
            alert->setTag(kNotAvailableAlertTag);
        }
        {
            std::lock_guard lock(self->mutex_);
            (tag == kSettingsOffAlertTag ? self->iCloudSettingsOffAlert_
                                         : self->iCloudNotAvalibleAlert_) = alert;
        }
        platform::Queue::main().after(0.1, [alert] { alert->show(); });
    });
}

void CloudUserAccountSyncLogic::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                              int index) {
    const int tag = alert.tag();
    if (tag == kCurrentDeletedAlertTag) {
        closeLastAccount();
    } else if (tag == kNotAvailableAlertTag) {
        std::lock_guard lock(mutex_);
        iCloudNotAvalibleAlert_.reset();
        notAvailableAlertUp_ = false;
    } else if (tag == kSettingsOffAlertTag) {
        if (index == alert.cancelButtonIndex()) {
            BaseSettingsHandler::setUseiCloud(true);
            std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
            platform::Queue::global().async([weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (self->container()->isAvailable())
                    self->startiCloudIfNeed();
                else if (self->environment_.openCloudSettings)
                    platform::Queue::main().async(self->environment_.openCloudSettings);
            });
        } else {
            bool off = true;
            if (index == 2) {
                // Every profile that the cloud holds leaves this device, each backed up first.
                // One whose backup failed stays (and keeps synchronisation on); one that the
                // cloud does not hold (its record or books are not there) stays too.
                if (auto logic = profileLogic())
                    for (const auto& profile : logic->arrayObject()) {
                        if (!cloudHoldsProfile(*profile))
                            continue;
                        if (automaticBackup(*profile))
                            logic->deleteAccountFromiCloud(profile);
                        else
                            off = false;
                    }
                if (auto services = profileServices())
                    services->reloadAccount();
            }
            if (off)
                iCloudOff();
        }
        std::lock_guard lock(mutex_);
        iCloudSettingsOffAlert_.reset();
        settingsOffAlertUp_ = false;
    }
    redraw();
}

void CloudUserAccountSyncLogic::iCloudOff() {
    setStatusiCloudSync(0);
    BaseSettingsHandler::setUseiCloud(false);
    if (auto store = openStore())
        if (auto journal = store->getLogicForType<Sync>())
            journal->stopiCloud();
    if (auto logic = profileLogic())
        logic->saveDateiCloudOff();
    redraw();
    if (isQueryRunning()) {
        if (platform::Queue::isMainThread()) {
            stopiCloud();
        } else {
            std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
            platform::Queue::main().async([weak] {
                if (auto self = weak.lock())
                    self->stopiCloud();
            });
        }
    }
}

bool CloudUserAccountSyncLogic::isQueryRunning() const {
    std::lock_guard lock(mutex_);
    return searchAlliCloudAccountQuery_ != nullptr;
}

void CloudUserAccountSyncLogic::startiCloud() {
    if (!BaseSettingsHandler::useiCloud())
        return;
    auto query = platform::MetadataQuery::make(container());
    {
        std::lock_guard lock(mutex_);
        if (searchAlliCloudAccountQuery_)
            return;
        showAlertDelete_ = false;
        searchAlliCloudAccountQuery_ = query;
    }
    query->setPredicate(platform::MetadataPredicate::pathLike("*/" + accountFolder() + "/*"));
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(shared_from_this(),
                       &CloudUserAccountSyncLogic::metadataQuerySearchAllQueryFinish,
                       platform::MetadataQuery::kDidFinishGatheringNotification, query.get());
    center.addObserver(shared_from_this(), &CloudUserAccountSyncLogic::metadataQuerySearchAllQuery,
                       platform::MetadataQuery::kDidUpdateNotification, query.get());
    {
        std::lock_guard lock(mutex_);
        if (!queryIndicatorRaised_) {
            queryIndicatorRaised_ = true;
            showSyncIndicator();
        }
    }
    platform::Analytics::shared().logEvent("StartSyncProfile", {}, true);
    if (!query->startQuery()) {
        std::lock_guard lock(mutex_);
        if (searchAlliCloudAccountQuery_ == query)
            searchAlliCloudAccountQuery_.reset();
        if (queryIndicatorRaised_) {
            queryIndicatorRaised_ = false;
            hideSyncIndicator();
        }
    }
}

void CloudUserAccountSyncLogic::stopiCloud() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    std::shared_ptr<platform::MetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        query = std::move(searchAlliCloudAccountQuery_);
        if (queryIndicatorRaised_) {
            queryIndicatorRaised_ = false;
            hideSyncIndicator();
        }
        if (downloadIndicatorRaised_) {
            downloadIndicatorRaised_ = false;
            hideSyncIndicator();
        }
    }
    if (query) {
        query->disableUpdates();
        query->stopQuery();
    }
}

void CloudUserAccountSyncLogic::startDataiCloudIfNeed() {
    auto store = openStore();
    auto profilesStore = profiles();
    auto current = profilesStore ? profilesStore->lastAccount() : nullptr;
    if (!store || !current || current->typeDownloadDatabase() != 2 ||
        current->primaryKey() != store->accountPrimaryKey())
        return;
    auto journal = store->getLogicForType<Sync>();
    if (journal && journal->provider() && journal->startiCloud())
        checkedZeroBytesIniCloud_ = false;
}

void CloudUserAccountSyncLogic::showAlertDelete() {
    {
        std::lock_guard lock(mutex_);
        if (showAlertDelete_)
            return;
        showAlertDelete_ = true;
    }
    Messager::showErrorAlertWithMessage(localizedString("CurrentAccountDeleteFromiCloud"),
                                        std::weak_ptr<CloudUserAccountSyncLogic>(weak_from_this()),
                                        kCurrentDeletedAlertTag);
}

void CloudUserAccountSyncLogic::showAlertReWrite(const std::string& text) {
    Messager::showErrorAlertWithMessage(text, {}, kReWriteAlertTag);
}

void CloudUserAccountSyncLogic::closeLastAccount() {
    auto reload = [] {
        if (auto services = profileServices())
            services->reloadAccount();
    };
    if (platform::Queue::isMainThread())
        reload();
    else
        platform::Queue::main().async(reload);
}

std::string CloudUserAccountSyncLogic::iCloudStatusText() const {
    const std::uint32_t flags = statusiCloudSync();
    if (flags & kCloudStatusOff)
        return localizedString("iCloudSettingsOffTitle");
    if (flags & kCloudStatusRestoreWaiting)
        return localizedString("WaitViewTypeRestoreBackupString");
    if (flags & (kCloudStatusProfileReadFailed | kCloudStatusChangeFileReadFailed))
        return localizedString("ErrorDownloadingiCloudData");
    if (flags & (kCloudStatusProfilesDownloading | kCloudStatusChangeFilesDownloading))
        return localizedString("DownloadingiCloudData");
    return "";
}

// ---- Reconciliation ----------------------------------------------------------------------------

void CloudUserAccountSyncLogic::metadataQuerySearchAllQueryFinish(
    const platform::Notification& notice) {
    platform::Analytics::shared().endTimedEvent("StartSyncProfile");
    {
        std::lock_guard lock(mutex_);
        if (queryIndicatorRaised_) {
            queryIndicatorRaised_ = false;
            hideSyncIndicator();
        }
    }
    metadataQuerySearchAllQuery(notice);
}

void CloudUserAccountSyncLogic::metadataQuerySearchAllQuery(const platform::Notification& notice) {
    std::shared_ptr<platform::MetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        query = searchAlliCloudAccountQuery_;
    }
    if (query && notice.object == query.get())
        parseAllAccountQuery(query);
}

void CloudUserAccountSyncLogic::parseAllAccountQuery(
    const std::shared_ptr<platform::MetadataQuery>& query) {
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    queueCloud_->async([weak, query] {
        auto self = weak.lock();
        if (!self || !query)
            return;
        query->disableUpdates();
        auto results = query->resultsSnapshot();
        {
            std::lock_guard lock(self->mutex_);
            if (self->searchAlliCloudAccountQuery_ != query) {
                query->enableUpdates();
                return;
            }
        }
        if (self->recordsQuery_.lock() != query) {
            self->recordsQuery_ = query;
            self->readRecordDates_.clear();
        }
        self->parseResults(*results);
        query->enableUpdates();
    });
}

void CloudUserAccountSyncLogic::parseResults(const std::vector<platform::MetadataItem>& results) {
    decreaseStatusiCloudSync(kCloudStatusProfileReadFailed);
    SyncIndicatorRaise raised;
    bool allDownloaded = true;
    try {
        std::vector<platform::MetadataItem> records;
        std::vector<platform::MetadataItem> data;
        for (const auto& item : results) {
            if (!item.isDownloaded)
                allDownloaded = false;
            if (urlIsAccountData(item.path))
                records.push_back(item);
            else
                data.push_back(item);
        }
        parseAccounts(records);
        parseAccountsData(data);
        checkLastAccount(records);
        // The open profile's change sync runs from the pass that brought it into step.
        startDataiCloudIfNeed();
    } catch (const std::exception& exception) {
        debugLog(std::string("The profile pass stopped: ") + exception.what());
    }
    std::lock_guard lock(mutex_);
    if (allDownloaded) {
        decreaseStatusiCloudSync(kCloudStatusProfilesDownloading);
        if (downloadIndicatorRaised_) {
            downloadIndicatorRaised_ = false;
            hideSyncIndicator();
        }
    } else {
        increaseStatusiCloudSync(kCloudStatusProfilesDownloading);
        if (!downloadIndicatorRaised_) {
            downloadIndicatorRaised_ = true;
            showSyncIndicator();
        }
    }
}

bool CloudUserAccountSyncLogic::urlIsAccountData(const std::string& path) const {
    auto folder = accountsFolderUrl();
    if (!folder || !path.starts_with(*folder + "/"))
        return false;
    const std::string rest = path.substr(folder->size() + 1);
    return rest.size() == kProfileRecordNameLength && rest.ends_with(".data") &&
           rest.find('/') == std::string::npos;
}

std::optional<std::string>
CloudUserAccountSyncLogic::accountPrimaryKey(const std::string& path) const {
    auto folder = accountsFolderUrl();
    if (!folder || !path.starts_with(*folder + "/"))
        return std::nullopt;
    const std::string rest = path.substr(folder->size() + 1);
    const std::string key = rest.substr(0, rest.find('/'));
    if (key.empty())
        return std::nullopt;
    return key;
}

void CloudUserAccountSyncLogic::parseAccounts(const std::vector<platform::MetadataItem>& records) {
    auto logic = profileLogic();
    if (!logic)
        return;
    std::unordered_set<std::string> keys;
    for (const auto& item : records) {
        if (!isQueryRunning())
            return;
        const std::string name = item.displayName;
        const std::string key = name.substr(0, name.size() - 5);
        if (!isPathSafeKey(key))
            continue;
        keys.insert(key);
        if (!item.isDownloaded) {
            container()->startDownloadingItem(item.path);
            continue;
        }
        // Whether the file is this device's own write cannot be told from its date: another
        // device may write a record in the very second of a local change, and such a record
        // skipped would never be read (a joining device would never take the cloud's books).
        if (auto done = readRecordDates_.find(item.path);
            done != readRecordDates_.end() && done->second == item.contentChangeDate)
            continue;
        std::string error;
        const bool read = fileCoordinator_->coordinateReadingItemAtPath(
            item.path, platform::FileCoordinator::ReadingOptions::None,
            [&](const std::string& path) { readRecord(path, key); }, &error);
        if (read)
            readRecordDates_[item.path] = item.contentChangeDate;
        else
            increaseStatusiCloudSync(kCloudStatusProfileReadFailed);
    }
    for (const auto& local : logic->arrayObject()) {
        if (keys.contains(local->primaryKey()))
            continue;
        if (local->typeDownloadDatabase() != 2) {
            local->setTypeDownloadDatabase(2);
            logic->editAccountFromiCloud(local);
        }
        // Every profile reaches the cloud, not only the one in use: its record goes up now and
        // its books with the data pass.
        if (saveAccountToiCloud(local))
            local->setNeedCheckSendDatabase(true);
    }
}

bool CloudUserAccountSyncLogic::accountRestoreBackupOniCloud(const UserAccount& record,
                                                             const UserAccount& local) {
    const auto localDate = local.dateDownloadFile();
    const auto recordDate = record.dateDownloadFile();
    if ((localDate || !recordDate) &&
        !(localDate && recordDate &&
          profileCloudSeconds(localDate) < profileCloudSeconds(recordDate)))
        return false;
    return !(local.typeDownloadDatabase() == 3 && local.temporaryDateDownloadFile());
}

void CloudUserAccountSyncLogic::readRecord(const std::string& path, const std::string& key) {
    if (!isQueryRunning())
        return;
    auto logic = profileLogic();
    if (!logic)
        return;
    static const platform::ArchiveClassAllowList allowed{"UserAccount"};
    auto record = SyncLogic::readObject(path, allowed).recordAs<UserAccount>();
    // A record stands for the key it is named by, or for nothing; a file that is no record
    // (unreadable, another class) changes nothing either.
    if (!record || record->primaryKey() != key)
        return;
    auto local = logic->getProfile(key);
    bool deleted = false;
    if (record) {
        if (!local) {
            if (record->action() != UserAccountAction::Deleted)
                findiCloudAccount(record);
        } else if (record->action() == UserAccountAction::Deleted) {
            if (profileCloudSeconds(local->dateLastChangeAccount()) <
                profileCloudSeconds(record->dateLastChangeAccount())) {
                if (automaticBackup(*local)) {
                    const bool open = isLastAccount(*local);
                    if (auto store = openStore(); store && store->accountPrimaryKey() == key)
                        if (auto journal = store->getLogicForType<Sync>())
                            journal->stopiCloud();
                    logic->deleteAccountFromiCloud(local);
                    deleted = true;
                    if (open) {
                        std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
                        platform::Queue::main().async([weak] {
                            if (auto self = weak.lock())
                                self->showAlertDelete();
                        });
                    }
                }
            }
        } else {
            const bool restore = accountRestoreBackupOniCloud(*record, *local);
            if (restore) {
                local->setTypeDownloadDatabase(3);
                if (isLastAccount(*local))
                    increaseStatusiCloudSync(kCloudStatusRestoreWaiting);
                local->setTemporaryDateDownloadFile(record->dateDownloadFile());
                logic->editAccountFromiCloud(local);
            }
            if (local->dateDownloadFile() && profileCloudSeconds(local->dateDownloadFile()) >
                                                 profileCloudSeconds(record->dateDownloadFile())) {
                record->setDateDownloadFile(local->dateDownloadFile());
                sendAccountToiCloud(record);
            } else if (!restore && profileCloudSeconds(local->dateLastChangeAccount()) <
                                       profileCloudSeconds(record->dateLastChangeAccount())) {
                record->setIsLast(local->isLast());
                record->setDateLastSendiCloud(local->dateLastSendiCloud());
                record->setAllDataSendToiCloud(local->allDataSendToiCloud());
                record->setDateDownloadFile(local->dateDownloadFile());
                record->setTypeDownloadDatabase(local->typeDownloadDatabase());
                record->setAllFilesDownload(local->allFilesDownload());
                record->setEmail(local->email());
                logic->editAccountFromiCloud(record);
                if (auto store = profiles())
                    if (auto current = store->lastAccount();
                        current && current->primaryKey() == key)
                        store->setLastAccount(record);
                local = record;
            }
        }
    }
    if (local && !deleted && local->typeDownloadDatabase() == 0) {
        // The profile takes the cloud's books; books protected elsewhere never open here under
        // an older profile without their password.
        if (record && record->action() != UserAccountAction::Deleted && record->hasPassword() &&
            !record->accountPasswordEqual(local->password())) {
            if (record->passwordVerifier())
                local->setPasswordVerifier(record->passwordVerifier());
            else
                local->setPassword(record->password());
            local->setEnableResetPassword(record->enableResetPassword());
        }
        local->setTypeDownloadDatabase(4);
        logic->editAccountFromiCloud(local);
    }
}

void CloudUserAccountSyncLogic::findiCloudAccount(const Profile& profile) {
    auto logic = profileLogic();
    if (!logic)
        return;
    auto cloud = logic->arrayOnlyCloudAccount();
    for (const auto& other : cloud)
        if (other->primaryKey() == profile->primaryKey())
            return;
    profile->setLoading(true);
    profile->setAllFilesDownload(false);
    cloud.push_back(profile);
    logic->setArrayOnlyCloudAccount(std::move(cloud));
    platform::Queue::main().async([] {
        if (auto logic = profileLogic())
            logic->perform();
    });
}

std::vector<platform::MetadataItem>
CloudUserAccountSyncLogic::itemsOf(const std::string& key) const {
    auto found = passItems_.find(key);
    return found == passItems_.end() ? std::vector<platform::MetadataItem>{} : found->second;
}

std::optional<platform::MetadataItem>
CloudUserAccountSyncLogic::itemiCloudDatabase(const UserAccount& profile) const {
    auto mirror = accountDataiCloudUrl(profile);
    if (!mirror)
        return std::nullopt;
    const std::string path = platform::appendingPathComponent(*mirror, Backuper::kDatabaseFileName);
    std::optional<platform::MetadataItem> found;
    for (const auto& item : itemsOf(profile.primaryKey()))
        if (item.path == path)
            found = item;
    return found;
}

void CloudUserAccountSyncLogic::parseAccountsData(const std::vector<platform::MetadataItem>& data) {
    auto logic = profileLogic();
    if (!logic)
        return;
    auto local = logic->arrayObject();
    auto cloud = logic->arrayOnlyCloudAccount();
    passItems_.clear();
    std::unordered_set<std::string> known;
    for (const auto& profile : local) {
        profile->arrayFileAccount().clear();
        known.insert(profile->primaryKey());
    }
    for (const auto& profile : cloud) {
        profile->arrayFileAccount().clear();
        known.insert(profile->primaryKey());
    }
    for (const auto& item : data) {
        auto key = accountPrimaryKey(item.path);
        if (!key || !known.contains(*key))
            continue;
        passItems_[*key].push_back(item);
    }
    auto fill = [&](const Profile& profile) {
        for (const auto& item : itemsOf(profile->primaryKey()))
            profile->arrayFileAccount().push_back(item.path);
    };
    for (const auto& profile : local)
        fill(profile);
    for (const auto& profile : cloud)
        fill(profile);

    for (const auto& profile : local) {
        if (!isQueryRunning())
            return;
        if (!profile->allFilesDownload())
            downloadAccountFromiCloud(profile);
        bool inCloud = itemiCloudDatabase(*profile).has_value();
        const bool open = isLastAccount(*profile);
        const int type = profile->typeDownloadDatabase();
        bool uploaded = false;
        if (profile->isLast() || profile->needCheckSendDatabase()) {
            if (!inCloud)
                uploaded = inCloud = firstSendAccountToiCloud(profile);
            profile->setNeedCheckSendDatabase(false);
        } else if (type != 3 && type != 4) {
            continue;
        }
        if (type == 3 || type == 4) {
            if (auto item = itemiCloudDatabase(*profile)) {
                if (item->isDownloaded) {
                    std::string error;
                    if (!fileCoordinator_->coordinateReadingItemAtPath(
                            item->path, platform::FileCoordinator::ReadingOptions::WithoutChanges,
                            [&](const std::string& path) { testDownloadedDatabase(profile, path); },
                            &error))
                        increaseStatusiCloudSync(kCloudStatusProfileReadFailed);
                } else {
                    container()->startDownloadingItem(item->path);
                }
            } else if (!inCloud || uploaded) {
                if (open) {
                    if (!uploaded)
                        firstSendAccountToiCloud(profile);
                    if (auto store = openStore())
                        if (auto journal = store->getLogicForType<Sync>())
                            if (auto changes = std::dynamic_pointer_cast<CloudSyncLogic>(
                                    journal->cloudLogic()))
                                changes->archiveLocalIfSmallData();
                }
                profile->setTypeDownloadDatabase(2);
                profile->setAllDataSendToiCloud(true);
                logic->editAccountFromiCloud(profile);
                if (open)
                    startDataiCloudIfNeed();
            }
        }
        if (profile->isLast() && profile->typeDownloadDatabase() == 2) {
            auto item = itemiCloudDatabase(*profile);
            if (!item && !inCloud) {
                firstSendAccountToiCloud(profile);
            } else if (item && !checkedZeroBytesIniCloud_ && item->isDownloaded) {
                checkedZeroBytesIniCloud_ = true;
                fileCoordinator_->coordinateReadingItemAtPath(
                    item->path, platform::FileCoordinator::ReadingOptions::WithoutChanges,
                    [&](const std::string& path) { testEmptyCloudCopy(profile, path); });
            }
            checkGuideImage(profile);
        }
    }
    for (const auto& profile : cloud)
        downloadAccountFromiCloud(profile);
}

void CloudUserAccountSyncLogic::testDownloadedDatabase(const Profile& profile,
                                                       const std::string& cloudPath) {
    auto logic = profileLogic();
    auto downloaded = localiCloudDatabase(*profile);
    if (!logic || !downloaded)
        return;
    std::error_code ignored;
    std::filesystem::remove(*downloaded, ignored);
    std::filesystem::create_directories(std::filesystem::path(*downloaded).parent_path(), ignored);
    std::string error;
    const bool copied =
        profileCloudIsFile(cloudPath) && platform::copyItemAtPath(cloudPath, *downloaded, &error);
    if (!copied || !checkSizeAndInterityDatabaseTo(*downloaded)) {
        std::filesystem::remove(*downloaded, ignored);
        return;
    }
    const bool open = isLastAccount(*profile);
    if (profile->typeDownloadDatabase() == 4) {
        profile->setTypeDownloadDatabase(1);
        logic->editAccountFromiCloud(profile);
        if (open)
            replaceDatabaseAccount(profile);
    } else if (profile->typeDownloadDatabase() == 3 && profile->temporaryDateDownloadFile()) {
        profile->setTypeDownloadDatabase(4);
        profile->setDateDownloadFile(profile->temporaryDateDownloadFile());
        profile->setDateLastSendiCloud(profile->temporaryDateDownloadFile());
        logic->editAccountFromiCloud(profile);
        if (open)
            restoreBackupOniCloud(profile);
    }
}

void CloudUserAccountSyncLogic::testEmptyCloudCopy(const Profile& profile,
                                                   const std::string& cloudPath) {
    const std::string copy = platform::appendingPathComponent(
        platform::FileManager::temporaryDirectory(), platform::newUuidString());
    std::string error;
    if (profileCloudIsFile(cloudPath) && platform::copyItemAtPath(cloudPath, copy, &error) &&
        !checkSizeAndInterityDatabaseTo(copy))
        firstSendAccountToiCloud(profile);
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
}

bool CloudUserAccountSyncLogic::allAccountDataDownload(const Profile& profile) {
    bool all = true;
    auto store = openStore();
    const bool open = store && store->accountPrimaryKey() == profile->primaryKey();
    for (const auto& item : itemsOf(profile->primaryKey())) {
        if (!item.isDownloaded) {
            container()->startDownloadingItem(item.path);
            all = false;
            continue;
        }
        auto local = localUrl(item.path, *profile);
        if (!local || std::filesystem::exists(std::filesystem::symlink_status(*local)))
            continue;
        bool readFailed = false;
        if (copyFromContainer(item.path, *local, &readFailed)) {
            std::error_code error;
            if (std::filesystem::file_size(*local, error) == 0 && !error) {
                std::filesystem::remove(*local, error);
            } else if (open) {
                const std::string attachments = store->getObjectsDataPath() + "/";
                if (local->starts_with(attachments)) {
                    const std::string rest = local->substr(attachments.size());
                    if (auto transactions = store->getLogicForType<Transaction>())
                        transactions->reloadObjectData(rest.substr(0, rest.find('/')));
                }
            }
        } else if (readFailed) {
            increaseStatusiCloudSync(kCloudStatusProfileReadFailed);
        }
        checkDownloadDatabase(*local, profile);
    }
    return all;
}

bool CloudUserAccountSyncLogic::downloadAccountFromiCloud(const Profile& profile) {
    const bool all = allAccountDataDownload(profile);
    auto logic = profileLogic();
    if (all && logic)
        if (auto local = logic->getProfile(profile->primaryKey())) {
            local->setAllFilesDownload(true);
            logic->editAccountFromiCloud(local);
        }
    return all;
}

void CloudUserAccountSyncLogic::checkDownloadDatabase(const std::string& localPath,
                                                      const Profile& profile) {
    if (platform::lastPathComponent(localPath) != Backuper::kDatabaseFileName)
        return;
    auto logic = profileLogic();
    auto database = accountDatabasePath(*profile);
    if (!logic || !database || localPath != *database)
        return;
    if (checkSizeAndInterityDatabaseTo(localPath)) {
        if (logic->getProfile(profile->primaryKey())) {
            auto cloud = logic->arrayOnlyCloudAccount();
            std::erase_if(cloud, [&](const Profile& other) {
                return other->primaryKey() == profile->primaryKey();
            });
            logic->setArrayOnlyCloudAccount(std::move(cloud));
            profile->setLoading(false);
        } else {
            profile->setTypeDownloadDatabase(2);
            logic->addAccountFromiCloud(profile);
        }
    } else {
        std::error_code ignored;
        std::filesystem::remove(localPath, ignored);
        profile->setLoading(true);
        logic->removeAccountFromAccountArray(profile);
    }
}

void CloudUserAccountSyncLogic::checkGuideImage(const Profile& profile) {
    auto store = openStore();
    if (!store || store->accountPrimaryKey() != profile->primaryKey())
        return;
    const std::string folder = store->getGuideImagesPath();
    std::error_code error;
    std::vector<std::string> local;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        local.push_back(entry.path().filename().string());
    if (error)
        return;
    std::map<std::string, platform::MetadataItem> cloud;
    for (const auto& item : itemsOf(profile->primaryKey()))
        if (item.path.find(std::string("/") + kGuideImagesFolderName + "/") != std::string::npos)
            cloud.emplace(platform::lastPathComponent(item.path), item);
    for (const auto& name : local)
        if (!cloud.contains(name) && !isScratchName(name))
            sendFile(platform::appendingPathComponent(folder, name), *profile);
    for (const auto& [name, item] : cloud) {
        if (std::find(local.begin(), local.end(), name) != local.end() || !item.isDownloaded)
            continue;
        // An icon is named by its key; any other name is not taken.
        const std::string stem = name.ends_with(".png") ? name.substr(0, name.size() - 4) : name;
        if (fileNameForKey(stem) + ".png" != name)
            continue;
        const std::string target = platform::appendingPathComponent(folder, name);
        if (copyFromContainer(item.path, target, nullptr)) {
            std::error_code sizeError;
            if (std::filesystem::file_size(target, sizeError) == 0 && !sizeError)
                std::filesystem::remove(target, sizeError);
        }
        checkDownloadDatabase(target, profile);
    }
}

void CloudUserAccountSyncLogic::checkLastAccount(
    const std::vector<platform::MetadataItem>& records) {
    auto store = profiles();
    auto current = store ? store->lastAccount() : nullptr;
    if (!current)
        return;
    for (const auto& item : records)
        if (item.displayName == current->primaryKey() + ".data")
            return;
    saveAccountToiCloud(current);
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
