#include "sync/cloud_sync_logic.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/account_data_provider.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/record_keys.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/statement.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_change_names.h"
#include "sync/cloud_status.h"
#include "sync/sync_indicator.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"
#include "platform/services/metadata_query.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unordered_set>

namespace ledrix {

namespace {

constexpr const char* kCloudQueueLabel = "com.zembraworks.ledrix";
constexpr const char* kCloudCurrencyEntry = "Currency";
constexpr const char* kCloudStartEvent = "StartSyncData";
constexpr platform::TimeInterval kCloudPushInterval = 60;
// Received records merged inside one savepoint: a first download of many files commits in
// batches instead of file by file.
constexpr std::size_t kCloudMergeBatch = 256;

platform::FileManager& cloudFiles() {
    return platform::FileManager::defaultManager();
}

const platform::ArchiveClassAllowList& cloudChangeClassAllowList() {
    static const platform::ArchiveClassAllowList allowed = [] {
        platform::ArchiveClassAllowList classes = referenceArchiveClassAllowList();
        classes.insert("Sync");
        return classes;
    }();
    return allowed;
}

// The unsent-changes archive stores its progress (the last send date) every so many rows, so
// that an interrupted archive resumes near where it stopped without a profile write per row.
constexpr std::size_t kArchiveProgressInterval = 256;
// Journal dates of records the books made by themselves (the same on every device).
constexpr std::int64_t kPlaceholderSeconds = 10;

std::int64_t cloudWholeSeconds(platform::Date date) {
    return static_cast<std::int64_t>(std::floor(date.timeIntervalSince1970()));
}

// The key a change is filed under: its record's own key when it carries one.
std::string recordKey(const Sync& change) {
    return change.object && !change.object->primaryKey().empty() ? change.object->primaryKey()
                                                                 : change.itemId;
}

std::shared_ptr<Sync> decodeChange(const platform::Bytes& bytes) {
    try {
        return platform::KeyedUnarchiver::unarchivedObject(bytes, cloudChangeClassAllowList(),
                                                           "Data")
            .recordAs<Sync>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Whether two change records of one item carry the same change: they differ only in the
// counter, which is each device's own.
bool sameChange(const std::shared_ptr<Sync>& first, const std::shared_ptr<Sync>& second) {
    const auto firstCount = first->syncCount, secondCount = second->syncCount;
    first->syncCount = second->syncCount = 0;
    bool same = false;
    try {
        const auto format = platform::PropertyListFormat::Binary;
        same =
            platform::KeyedArchiver::archivedData(platform::ArchiveObject(first), format, "Data") ==
            platform::KeyedArchiver::archivedData(platform::ArchiveObject(second), format, "Data");
    } catch (const std::exception&) {
    }
    first->syncCount = firstCount;
    second->syncCount = secondCount;
    return same;
}

// Design note 7: a pushed file's content-change date is not earlier than its change's date.
void stampNoEarlierThan(const std::string& path, const std::optional<platform::Date>& date) {
    struct stat status {};
    if (!date || ::stat(path.c_str(), &status) != 0)
        return;
    const double wanted = date->timeIntervalSince1970();
    if (double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9 >= wanted)
        return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(std::floor(wanted));
    times[1].tv_nsec = static_cast<long>((wanted - std::floor(wanted)) * 1e9);
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Frees a decoded record's category tree, which holds references in both directions.
void dismantleReceivedCategories(const std::shared_ptr<Sync>& change) {
    if (!change || !change->object)
        return;
    if (auto category = std::dynamic_pointer_cast<Categories>(change->object))
        category->clearCategory();
    else if (auto transaction = std::dynamic_pointer_cast<Transaction>(change->object))
        if (auto category = transaction->category())
            category->clearCategory();
}

std::mutex cloudWeeklyCheckMutex;
std::function<void()>& cloudWeeklyCheck() {
    static std::function<void()> check;
    return check;
}

std::function<CloudSyncLogic::Environment(SyncLogic&)>& cloudEnvironmentMaker() {
    static std::function<CloudSyncLogic::Environment(SyncLogic&)> maker;
    return maker;
}

} // namespace

// ---- Environment and registration ----------------------------------------------------------

CloudSyncLogic::Environment CloudSyncLogic::Environment::ofDevice() {
    Environment environment;
    environment.container = platform::CloudContainer::defaultContainer();
    environment.stagingRoot = BaseProvider::tmpiCloudPath();
    environment.firstRunRoot = BaseProvider::firstiCloudPath();
    environment.cloudSwitchOn = [] { return SettingsHandler::useiCloud(); };
    environment.currentProfile = []() -> std::shared_ptr<UserAccount> {
        auto profiles = SettingsHandler::profilesStore();
        return profiles ? profiles->lastAccount() : nullptr;
    };
    environment.saveProfile = [](const std::shared_ptr<UserAccount>& profile) {
        auto profiles = SettingsHandler::profilesStore();
        if (profiles && profile)
            if (auto logic = profiles->accountLogic())
                logic->editAccountFromiCloud(profile);
    };
    environment.showVersionWarning = [] {
        Messager::showAlertWihTitle(localizedString("UpdateVersionMessage"), "");
    };
    environment.checkDateWriteCurrentProfile = [] {
        std::function<void()> check;
        {
            std::lock_guard lock(cloudWeeklyCheckMutex);
            check = cloudWeeklyCheck();
        }
        if (check)
            check();
    };
    return environment;
}

void CloudSyncLogic::setCheckDateWriteCurrentProfile(std::function<void()> check) {
    std::lock_guard lock(cloudWeeklyCheckMutex);
    cloudWeeklyCheck() = std::move(check);
}

void CloudSyncLogic::install() {
    install([](SyncLogic&) { return Environment::ofDevice(); });
}

void CloudSyncLogic::install(std::function<Environment(SyncLogic&)> environment) {
    cloudEnvironmentMaker() = std::move(environment);
    SyncLogic::setCloudLogicFactory(
        [](SyncLogic& journal) -> std::shared_ptr<CloudSyncLogicInterface> {
            auto& maker = cloudEnvironmentMaker();
            if (!maker)
                return nullptr;
            return make(journal, maker(journal));
        });
    DataStoreServices services = dataStoreServices();
    services.iCloudAvalible = [] { return CloudSyncLogic::iCloudAvalible(); };
    services.writeToBaseFromFirstRun = [](DatabaseProvider& store) {
        auto journal = store.getLogicForType<Sync>();
        if (auto cloud = journal ? std::dynamic_pointer_cast<CloudSyncLogic>(journal->cloudLogic())
                                 : nullptr)
            cloud->writeToBaseFromFirstRun();
    };
    setDataStoreServices(std::move(services));
}

std::shared_ptr<CloudSyncLogic> CloudSyncLogic::make(SyncLogic& journal, Environment environment) {
    auto logic = std::make_shared<CloudSyncLogic>(journal, std::move(environment));
    // The journal tells its observers clearLogic when the store drops its logics.
    journal.addTarget(logic, &CloudSyncLogic::tmp);
    return logic;
}

CloudSyncLogic::CloudSyncLogic(SyncLogic& journal, Environment environment)
    : journalAtStart_(&journal), environment_(std::move(environment)),
      fileCoordinator_(std::make_shared<platform::FileCoordinator>(environment_.container)),
      q_loadData_(platform::Queue::makeSerial(kCloudQueueLabel)),
      queueSendiCloud_(platform::Queue::makeSerial(kCloudQueueLabel)) {}

CloudSyncLogic::~CloudSyncLogic() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(timerSendFile_);
        if (searchNewMetadataQuery_)
            searchNewMetadataQuery_->stopQuery();
        if (searchOldMetadataQuery_)
            searchOldMetadataQuery_->stopQuery();
    }
    if (timer)
        timer->invalidate();
    if (showSyncIndicatorNotAllDownload_.exchange(false))
        hideSyncIndicator();
}

// The journal made this logic in its own constructor, before anyone held it; it is reached
// weakly from the first call it makes on us (it is alive then), so that queued work never
// touches a journal that went away.
void CloudSyncLogic::resolveJournal() {
    std::lock_guard lock(mutex_);
    if (journal_.expired() && journalAtStart_ && !cleared_) {
        if (auto strong = journalAtStart_->weak_from_this().lock()) {
            journal_ = std::static_pointer_cast<SyncLogic>(strong);
            journalAtStart_ = nullptr;
        }
    }
}

std::shared_ptr<SyncLogic> CloudSyncLogic::journal() const {
    if (cleared_)
        return nullptr;
    std::lock_guard lock(mutex_);
    return journal_.lock();
}

void CloudSyncLogic::clearLogic() {
    cleared_ = true;
    std::lock_guard lock(mutex_);
    journal_.reset();
    journalAtStart_ = nullptr;
}

void CloudSyncLogic::clearArrays() {
    std::lock_guard lock(mutex_);
    arrayForLogic_.clear();
}

// ---- Availability and paths ------------------------------------------------------------------

bool CloudSyncLogic::iCloudAvalible() {
    auto container = platform::CloudContainer::defaultContainer();
    return container && container->ubiquityContainerURL().has_value();
}

std::optional<std::string> CloudSyncLogic::ubiquityContainerUrl() const {
    // Asked anew each time: a folder that was missing and came back is found again.
    if (!environment_.container)
        return std::nullopt;
    return environment_.container->ubiquityContainerURL();
}

// The device's key-value store is made only once the cloud is used.
std::shared_ptr<platform::UbiquitousKeyValueStore> CloudSyncLogic::keyValueStore() const {
    return environment_.keyValueStore ? environment_.keyValueStore
                                      : platform::UbiquitousKeyValueStore::defaultStore();
}

bool CloudSyncLogic::cloudSwitchOn() const {
    return environment_.cloudSwitchOn && environment_.cloudSwitchOn();
}

bool CloudSyncLogic::iCloudAvalibleAndOn() const {
    return cloudSwitchOn() && ubiquityContainerUrl().has_value();
}

std::shared_ptr<UserAccount> CloudSyncLogic::currentProfile() const {
    return environment_.currentProfile ? environment_.currentProfile() : nullptr;
}

std::optional<std::string>
CloudSyncLogic::primaryKeyMetadataItem(const platform::MetadataItem& item) {
    return CloudChangeFileName::keyOf(item.displayName);
}

// ".<pk>", the last component of the open books' folder; none unless the key is path-safe.
std::optional<std::string> CloudSyncLogic::profileFolderName() const {
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    if (!store)
        return std::nullopt;
    auto* books = dynamic_cast<OpenDataStore*>(store.get());
    if (!books)
        return std::nullopt;
    std::string name = platform::lastPathComponent(books->accountPath());
    if (name.size() < 2 || name.front() != '.' || !isPathSafeKey(std::string_view(name).substr(1)))
        return std::nullopt;
    return name;
}

std::optional<std::string> CloudSyncLogic::commonPathForiCloudURL() const {
    auto folder = profileFolderName();
    if (!folder)
        return std::nullopt;
    return platform::appendingPathComponent(appFolderName(), *folder);
}

std::optional<std::string> CloudSyncLogic::baseTmpPathForiCloudURL() const {
    auto common = commonPathForiCloudURL();
    if (!common || environment_.stagingRoot.empty())
        return std::nullopt;
    return platform::appendingPathComponent(environment_.stagingRoot, *common);
}

std::optional<std::string> CloudSyncLogic::tmpPathForiCloudURL(const std::string& itemKey) const {
    auto base = baseTmpPathForiCloudURL();
    if (!base)
        return std::nullopt;
    return platform::appendingPathComponent(*base, CloudChangeFileName::forKey(itemKey));
}

std::optional<std::string> CloudSyncLogic::firstiCloudBaseUrl() const {
    auto folder = profileFolderName();
    if (!folder || environment_.firstRunRoot.empty())
        return std::nullopt;
    return platform::appendingPathComponent(environment_.firstRunRoot, *folder);
}

std::optional<std::string>
CloudSyncLogic::firstiCloudUrliCloudURL(const std::string& itemKey) const {
    auto base = firstiCloudBaseUrl();
    if (!base)
        return std::nullopt;
    return platform::appendingPathComponent(*base, CloudChangeFileName::forKey(itemKey));
}

std::optional<std::string> CloudSyncLogic::iCloudURLForPrimaryKey(const std::string& itemKey) {
    std::lock_guard lock(lockiCloudURLForPrimaryKey_);
    auto container = ubiquityContainerUrl();
    auto common = commonPathForiCloudURL();
    if (!container || !common || itemKey.empty())
        return std::nullopt;
    const std::string folder = platform::appendingPathComponent(*container, *common);
    std::string error;
    if (!cloudFiles().isDirectoryAtPath(folder) &&
        !cloudFiles().createDirectoryAtPath(folder, true, &error)) {
        debugLog("CRASH iCloudURLForPrimaryKey: " + error);
        return std::nullopt;
    }
    return platform::appendingPathComponent(folder, CloudChangeFileName::forKey(itemKey));
}

std::optional<std::string> CloudSyncLogic::localArchiveURL(const std::string& itemKey) const {
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto* books = dynamic_cast<OpenDataStore*>(store.get());
    if (!books || itemKey.empty())
        return std::nullopt;
    return platform::appendingPathComponent(
        platform::appendingPathComponent(books->accountPath(), ".localArchivePath"),
        CloudChangeFileName::forKey(itemKey));
}

// ---- Starting and stopping ---------------------------------------------------------------------

bool CloudSyncLogic::isRunning() const {
    std::lock_guard lock(mutex_);
    return searchNewMetadataQuery_ != nullptr;
}

bool CloudSyncLogic::hasOldQuery() const {
    std::lock_guard lock(mutex_);
    return searchOldMetadataQuery_ != nullptr;
}

std::shared_ptr<platform::MetadataQuery> CloudSyncLogic::makeQuery(bool newFiles) {
    auto common = commonPathForiCloudURL();
    if (!common || !environment_.container)
        return nullptr;
    auto query = platform::MetadataQuery::make(environment_.container);
    // The split date in whole seconds, as the journal's dates.
    const platform::Date split(
        std::floor(platform::Date::now().timeIntervalSince1970() - intervalClearDate()));
    auto predicate = platform::MetadataPredicate::pathLike("*/" + *common + "/*.data");
    query->setPredicate(newFiles ? predicate.contentChangedAfter(split)
                                 : predicate.contentChangedAtOrBefore(split));
    auto& center = platform::NotificationCenter::defaultCenter();
    auto self = shared_from_this();
    center.addObserver(self, &CloudSyncLogic::metadataQueryDidFinishGathering,
                       platform::MetadataQuery::kDidFinishGatheringNotification, query.get());
    center.addObserver(self, &CloudSyncLogic::metadataQueryDidUpdateNotification,
                       platform::MetadataQuery::kDidUpdateNotification, query.get());
    return query;
}

void CloudSyncLogic::startQueryOnMain(const std::shared_ptr<platform::MetadataQuery>& query) {
    std::weak_ptr<platform::MetadataQuery> weakQuery = query;
    platform::Queue::main().async([weakQuery] {
        if (auto query = weakQuery.lock())
            query->startQuery();
    });
}

bool CloudSyncLogic::startiCloud() {
    resolveJournal();
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    if (!store || !cloudSwitchOn() || isRunning())
        return false;
    auto profileFolder = profileFolderName();
    if (!profileFolder)
        return false;

    archiveLocalNotSyncData();

    bool makeTimer = false;
    {
        std::lock_guard lock(mutex_);
        makeTimer = !timerSendFile_;
    }
    if (makeTimer)
        writeToiCloud();

    receiveChangeStore();
    sendNotSync_ = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto self = shared_from_this();
    if (auto keyValues = keyValueStore())
        center.addObserver(
            self, platform::UbiquitousKeyValueStore::kDidChangeExternallyNotification,
            keyValues.get(), [weakSelf = weak_from_this()](const platform::Notification&) {
                if (auto self = weakSelf.lock())
                    self->receiveChangeStore();
            });
    if (environment_.container)
        center.addObserver(self, platform::kCloudContainerAvailabilityDidChangeNotification,
                           environment_.container.get(),
                           [weakSelf = weak_from_this()](const platform::Notification&) {
                               if (auto self = weakSelf.lock())
                                   self->containerAvailabilityChanged();
                           });

    auto query = makeQuery(true);
    if (!query)
        return false;
    {
        std::lock_guard lock(mutex_);
        searchNewMetadataQuery_ = query;
    }
    // The push timer is made on the main queue once the query is in place: a start from another
    // queue must not find the query missing and drop the timer.
    if (makeTimer) {
        std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
        platform::Queue::main().async([weakSelf] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->indicatorSendFile_ = false;
            auto timer = platform::Timer::scheduledTimer(kCloudPushInterval, true,
                                                         [weakSelf](platform::Timer& timer) {
                                                             if (auto self = weakSelf.lock())
                                                                 self->writeToiCloud();
                                                             else
                                                                 timer.invalidate();
                                                         });
            std::lock_guard lock(self->mutex_);
            if (self->timerSendFile_ || !self->searchNewMetadataQuery_) {
                timer->invalidate(); // stopped meanwhile, or made twice
                return;
            }
            self->timerSendFile_ = std::move(timer);
        });
    }
    const std::string profileKey = profileFolder->substr(1);
    std::weak_ptr<platform::MetadataQuery> weakQuery = query;
    platform::Queue::main().async([weakQuery, profileKey] {
        platform::Analytics::shared().logEvent(kCloudStartEvent, {{"ProfileID", profileKey}}, true);
        if (auto query = weakQuery.lock())
            query->startQuery();
    });
    if (environment_.container)
        environment_.container->startMonitoring();

    raiseNotAllDownload();
    writeToBaseFromFirstRun();
    return true;
}

void CloudSyncLogic::startiCloudIfNeed() {
    resolveJournal();
    if (iCloudAvalibleAndOn())
        startiCloud();
}

bool CloudSyncLogic::startOldiCloudData() {
    auto logic = journal();
    if (!logic || !logic->provider() || !cloudSwitchOn())
        return false;
    {
        std::lock_guard lock(mutex_);
        if (searchOldMetadataQuery_ || !searchNewMetadataQuery_)
            return false;
    }
    auto query = makeQuery(false);
    if (!query)
        return false;
    {
        std::lock_guard lock(mutex_);
        if (searchOldMetadataQuery_ || !searchNewMetadataQuery_)
            return false;
        searchOldMetadataQuery_ = query;
    }
    startQueryOnMain(query);
    raiseNotAllDownload();
    return true;
}

void CloudSyncLogic::stopiCloud() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    std::shared_ptr<platform::MetadataQuery> newQuery, oldQuery;
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard lock(mutex_);
        newQuery = std::move(searchNewMetadataQuery_);
        oldQuery = std::move(searchOldMetadataQuery_);
        timer = std::move(timerSendFile_);
    }
    if (newQuery)
        newQuery->stopQuery();
    if (oldQuery)
        oldQuery->stopQuery();
    if (timer)
        timer->invalidate();
    lowerNotAllDownload();
}

// A container that went away stopped the queries (they report nothing while it is missing);
// once it is back they start again, and the staged files go out with the next push.
void CloudSyncLogic::containerAvailabilityChanged() {
    if (!ubiquityContainerUrl())
        return;
    std::vector<std::shared_ptr<platform::MetadataQuery>> stopped;
    {
        std::lock_guard lock(mutex_);
        for (const auto& query : {searchNewMetadataQuery_, searchOldMetadataQuery_})
            if (query && !query->isStarted())
                stopped.push_back(query);
    }
    for (const auto& query : stopped)
        query->startQuery();
}

void CloudSyncLogic::raiseNotAllDownload() {
    if (!showSyncIndicatorNotAllDownload_.exchange(true))
        showSyncIndicator();
}

void CloudSyncLogic::lowerNotAllDownload() {
    if (showSyncIndicatorNotAllDownload_.exchange(false))
        hideSyncIndicator();
}

// ---- Outgoing changes --------------------------------------------------------------------------

std::mutex& CloudSyncLogic::recordLock(const std::string& itemKey) {
    return recordLocks_[std::hash<std::string>{}(itemKey) % recordLocks_.size()];
}

bool CloudSyncLogic::writeChange(const std::shared_ptr<Sync>& change, const std::string& path) {
    return SyncLogic::writeObject(platform::ArchiveObject(change), path);
}

void CloudSyncLogic::sendToiCloud(std::shared_ptr<Sync> change) {
    resolveJournal();
    auto logic = journal();
    if (!logic || !logic->provider() || !change || change->itemId.empty() || !cloudSwitchOn())
        return;
    if (!change->object && change->action != SyncAction::Deleted)
        return;
    std::string stagedPath;
    {
        // The record's own key names its file; a push of that file waits for this write.
        std::lock_guard recordGuard(recordLock(CloudChangeFileName::forKey(recordKey(*change))));
        change->itemId = recordKey(*change);
        auto profile = currentProfile();
        const bool inStep = profile && profile->typeDownloadDatabase() == 2;
        auto target =
            inStep ? tmpPathForiCloudURL(change->itemId) : firstiCloudUrliCloudURL(change->itemId);
        if (!target || !writeChange(change, *target))
            return;
        if (!inStep) {
            // The account travels with its transactions.
            auto transaction = std::dynamic_pointer_cast<Transaction>(change->object);
            auto account = transaction ? transaction->cashFlow() : nullptr;
            if (account && !account->primaryKey().empty()) {
                if (auto accountChange = logic->getSync(account->primaryKey())) {
                    accountChange->object = account;
                    if (auto accountPath = firstiCloudUrliCloudURL(accountChange->itemId))
                        writeChange(accountChange, *accountPath);
                }
            }
            return;
        }
        stagedPath = *target;
    }
    if (indicatorSendFile_)
        return;
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    queueSendiCloud_->async([weakSelf, stagedPath] {
        auto self = weakSelf.lock();
        if (self && !self->indicatorSendFile_)
            self->writeToiCloudFile(stagedPath);
    });
}

void CloudSyncLogic::sendToLocal(std::shared_ptr<Sync> change) {
    auto logic = journal();
    if (!logic || !logic->provider() || !change || change->itemId.empty())
        return;
    if (!change->object && change->action != SyncAction::Deleted)
        return;
    std::lock_guard recordGuard(recordLock(CloudChangeFileName::forKey(recordKey(*change))));
    change->itemId = recordKey(*change);
    if (auto target = firstiCloudUrliCloudURL(change->itemId))
        writeChange(change, *target);
}

void CloudSyncLogic::writeToiCloud() {
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    platform::Queue::global(platform::Queue::Priority::Background).async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || self->indicatorSendFile_.exchange(true))
            return;
        self->checkWriteToPath(self->environment_.stagingRoot);
        self->indicatorSendFile_ = false;
    });
}

// The staged files a push moved into the container, and the folders they went into. The folders
// are flushed once, at the end of the push; only then are the staged files removed, so that a
// power loss during a push leaves every change staged or in the container (design note 2).
struct CloudSyncLogic::PushBatch {
    struct Moved {
        std::string path;
        std::string name;
        std::string folder; // in the container
        struct stat identity;
    };
    std::map<std::string, bool> folders; // flushed
    std::vector<Moved> moved;
};

void CloudSyncLogic::checkWriteToPath(const std::string& path) {
    PushBatch batch;
    walkStaged(path, batch);
    finishPush(batch);
}

void CloudSyncLogic::writeToiCloudFile(const std::string& path) {
    PushBatch batch;
    pushStagedFile(path, batch);
    finishPush(batch);
}

void CloudSyncLogic::walkStaged(const std::string& path, PushBatch& batch) {
    if (path.empty() || !cloudFiles().fileExistsAtPath(path))
        return;
    if (!cloudFiles().isDirectoryAtPath(path)) {
        pushStagedFile(path, batch);
        return;
    }
    auto names = cloudFiles().contentsOfDirectoryAtPath(path).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string child = platform::appendingPathComponent(path, name);
        // Hidden files are the temporaries of writes in progress; profile folders are hidden
        // too and are walked.
        if (name.front() == '.' && !cloudFiles().isDirectoryAtPath(child))
            continue;
        walkStaged(child, batch);
    }
}

void CloudSyncLogic::finishPush(PushBatch& batch) {
    for (auto& [folder, flushed] : batch.folders)
        flushed = platform::FileManager::syncFolder(folder);
    for (const auto& moved : batch.moved) {
        // Left staged when its folder could not be flushed: the next push finds the same change
        // in the container and only drops the staged file.
        if (!batch.folders[moved.folder])
            continue;
        // A new change of the item staged meanwhile is another file: it stays for the next push.
        std::lock_guard recordGuard(recordLock(moved.name));
        struct stat now {};
        if (::stat(moved.path.c_str(), &now) == 0 && now.st_dev == moved.identity.st_dev &&
            now.st_ino == moved.identity.st_ino && now.st_size == moved.identity.st_size &&
            now.st_mtim.tv_sec == moved.identity.st_mtim.tv_sec &&
            now.st_mtim.tv_nsec == moved.identity.st_mtim.tv_nsec)
            ::unlink(moved.path.c_str());
    }
    batch = {};
}

void CloudSyncLogic::pushStagedFile(const std::string& path, PushBatch& batch) {
    const std::string& root = environment_.stagingRoot;
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/')
        return;
    auto container = ubiquityContainerUrl();
    if (!container)
        return;
    const std::string name = platform::lastPathComponent(path);
    // No new change of the item is staged while this one is compared, pushed or dropped.
    std::lock_guard recordGuard(recordLock(name));
    auto stagedBytes = cloudFiles().contentsAtPath(path);
    if (!stagedBytes)
        return; // pushed meanwhile
    auto staged = decodeChange(*stagedBytes);
    const std::string destination = *container + path.substr(root.size());
    SyncIndicatorRaise raised;
    std::string error;
    bool replaced = false, kept = false, takeIt = false, onTie = false;
    std::shared_ptr<Sync> existing;
    const bool coordinated = fileCoordinator_->coordinateWritingItemAtPath(
        destination, platform::FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& target) {
            if (cloudFiles().fileExistsAtPath(target) && !cloudFiles().isDirectoryAtPath(target))
                if (auto existingBytes = cloudFiles().contentsAtPath(target)) {
                    existing = decodeChange(*existingBytes);
                    kept = keepsContainerChange(name, staged, *stagedBytes, existing,
                                                *existingBytes, takeIt, onTie);
                    if (kept)
                        return;
                }
            const std::string folder = platform::deletingLastPathComponent(target);
            if (!cloudFiles().isDirectoryAtPath(folder) &&
                !cloudFiles().createDirectoryAtPath(folder, true, &error))
                return;
            replaced = platform::replaceItemAtPath(target, path, &error,
                                                   platform::ReplaceFinish::ByCaller);
            if (!replaced)
                return;
            PushBatch::Moved moved{path, name, folder, {}};
            if (::stat(path.c_str(), &moved.identity) == 0) {
                batch.folders.emplace(folder, false);
                batch.moved.push_back(std::move(moved));
            }
            if (staged)
                stampNoEarlierThan(target, staged->systemDate);
            std::lock_guard pushed(pushedMutex_);
            lastPushed_[name] = std::hash<std::string_view>{}(platform::stringView(*stagedBytes));
        },
        &error);
    if (coordinated && kept) {
        cloudFiles().removeItemAtPath(path);
        if (takeIt)
            takeContainerChange(existing, onTie);
        return;
    }
    if (!coordinated || (!replaced && !error.empty()))
        debugLog("Cloud push of '" + name + "' failed: " + error);
}

bool CloudSyncLogic::keepsContainerChange(const std::string& fileName,
                                          const std::shared_ptr<Sync>& staged,
                                          const platform::Bytes& stagedBytes,
                                          const std::shared_ptr<Sync>& existing,
                                          const platform::Bytes& existingBytes, bool& takeIt,
                                          bool& onTie) {
    takeIt = onTie = false;
    // Whatever is not a change of this item is replaced; so is anything by a staged file that
    // is not one (it was written here, by this program).
    if (!existing || !CloudChangeFileName::nameMatchesKey(fileName, existing->itemId))
        return false;
    if (existingBytes == stagedBytes)
        return true;
    if (!staged)
        return false;
    const std::int64_t there = storedSeconds(existing->systemDate);
    const std::int64_t here = storedSeconds(staged->systemDate);
    if (there < here)
        return false;
    if (there == here) {
        {
            std::lock_guard pushed(pushedMutex_);
            auto last = lastPushed_.find(fileName);
            // A second change of the item within the same second, after this device's own push.
            if (last != lastPushed_.end() &&
                last->second == std::hash<std::string_view>{}(platform::stringView(existingBytes)))
                return false;
        }
        onTie = true;
        // Records that every device made by itself, and the same change sent on, change nothing.
        takeIt = here > kPlaceholderSeconds && !sameChange(existing, staged);
        return true;
    }
    takeIt = true;
    return true;
}

// The container kept its change in place of this device's (design note 7): the books take it,
// as a received change, on the parse queue.
void CloudSyncLogic::takeContainerChange(std::shared_ptr<Sync> change, bool onTie) {
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    q_loadData_->async([weakSelf, change, onTie] {
        auto self = weakSelf.lock();
        auto logic = self ? self->journal() : nullptr;
        auto store = logic ? logic->provider() : nullptr;
        if (!store)
            return;
        std::lock_guard parsing(self->parseMutex_);
        auto scope =
            self->environment_.storeWorkScope ? self->environment_.storeWorkScope() : nullptr;
        auto info = store->systemInfo();
        if (!info || change->versionDatabase > info->versionNumber ||
            SyncMergeLogic::checkReceivedChange(*change)) {
            dismantleReceivedCategories(change);
            return;
        }
        change->syncCount = info->syncCount;
        SyncMergeLogic merge(logic);
        merge.setTakeEqualSeconds(onTie);
        bool merged = false;
        store->performInSavepoint([&] {
            SyncMergeLogic::SetAsideList later;
            merged =
                merge.syncObject(change, &later, false) ||
                (!later.empty() && logic->provider() && merge.syncObject(change, nullptr, false));
            return true;
        });
        if (!merged) {
            dismantleReceivedCategories(change);
            return;
        }
        self->noteMerged(change, *store);
        platform::Queue::main().async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->performAllLogic();
        });
    });
}

bool CloudSyncLogic::stagedHoldsAsNew(const std::string& stagedPath, const Sync& change) {
    auto bytes = cloudFiles().contentsAtPath(stagedPath);
    auto staged = bytes ? decodeChange(*bytes) : nullptr;
    return staged && storedSeconds(staged->systemDate) >= storedSeconds(change.systemDate);
}

void CloudSyncLogic::removeFromiCloudByPrimaryKey(const std::string& primaryKey) {
    resolveJournal();
    if (!cloudSwitchOn())
        return;
    auto url = iCloudURLForPrimaryKey(primaryKey);
    if (!url || !cloudFiles().fileExistsAtPath(*url))
        return;
    std::string error;
    fileCoordinator_->coordinateWritingItemAtPath(
        *url, platform::FileCoordinator::WritingOptions::ForDeleting,
        [&](const std::string& path) { cloudFiles().removeItemAtPath(path, &error); }, &error);
}

// Stored whenever the books are there: the archive at start runs before the query does, and
// its "all sent" must survive the run (design note 8).
void CloudSyncLogic::saveAccountLastSendDate(std::optional<platform::Date> date) {
    auto logic = journal();
    if (!logic || !logic->provider())
        return;
    auto profile = currentProfile();
    if (!profile)
        return;
    profile->setDateLastSendiCloud(date);
    if (environment_.saveProfile)
        environment_.saveProfile(profile);
}

void CloudSyncLogic::archiveLocalNotSyncData() {
    auto logic = journal();
    auto profile = currentProfile();
    auto folder = profileFolderName();
    if (!logic || !logic->provider() || !profile || profile->allDataSendToiCloud() || !folder ||
        profile->primaryKey() != folder->substr(1))
        return;
    archiveChanges(logic->fillArrayEditObject(profile->dateLastSendiCloud()));
}

void CloudSyncLogic::archiveLocalBooksForJoining() {
    resolveJournal();
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto profile = currentProfile();
    auto folder = profileFolderName();
    if (!store || !profile || !folder || profile->primaryKey() != folder->substr(1))
        return;
    std::vector<std::string> unjournalled;
    for (std::string_view table : SyncLogic::syncTableNameArray()) {
        // The table name comes from the fixed list.
        const std::string name(table);
        Statement statement = store->prepareUncachedStatement(
            "SELECT `primaryKey` FROM `" + name +
            "` WHERE NOT EXISTS (SELECT 1 FROM `sync` WHERE `sync`.`itemId` = `" + name +
            "`.`primaryKey`)");
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            unjournalled.push_back(sqliteColumnString(statement, 0));
    }
    if (!unjournalled.empty() && !logic->fillDatabaseSync())
        debugLog("The books' records without a journal row could not be journalled");
    // The filled rows first: they are the oldest, so an archive cut short resumes before them.
    std::vector<std::shared_ptr<Sync>> changes;
    std::unordered_set<std::string> listed;
    for (const auto& key : unjournalled)
        if (auto change = logic->getSync(key); change && listed.insert(key).second)
            changes.push_back(change);
    // Whatever the "all sent" mark says: a replacement that failed after its archive was applied
    // to the old books leaves the mark set, and the books that meet the cloud's copy now must
    // still take every change since the last send.
    for (auto& change : logic->fillArrayEditObject(profile->dateLastSendiCloud()))
        if (listed.insert(change->itemId).second)
            changes.push_back(std::move(change));
    archiveChanges(changes);
}

void CloudSyncLogic::archiveChanges(const std::vector<std::shared_ptr<Sync>>& changes) {
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto profile = currentProfile();
    if (!store || !profile)
        return;
    std::size_t unsaved = 0;
    for (const auto& change : changes) {
        if (!logic->provider())
            return;
        auto tableLogic = SyncMergeLogic::logicForTableName(*store, change->tableName);
        if (tableLogic)
            change->object =
                std::dynamic_pointer_cast<BaseSyncObject>(tableLogic->getObject(change->itemId));
        bool skipped = false;
        if (auto category = std::dynamic_pointer_cast<Categories>(change->object)) {
            skipped = category->parentCategoryPrimaryKey() && change->action != SyncAction::Deleted;
            if (!skipped)
                if (auto categories = std::dynamic_pointer_cast<CategoryLogic>(tableLogic))
                    categories->fillSync(change, category);
        }
        if (!skipped && (change->object || change->action == SyncAction::Deleted))
            sendToLocal(change);
        profile->setDateLastSendiCloud(change->systemDate);
        if (++unsaved == kArchiveProgressInterval) {
            saveAccountLastSendDate(change->systemDate);
            unsaved = 0;
        }
    }
    profile->setAllDataSendToiCloud(true);
    saveAccountLastSendDate(std::nullopt);
}

void CloudSyncLogic::archiveLocalIfSmallData() {
    resolveJournal();
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto profile = currentProfile();
    if (!store || !profile)
        return;
    auto transactions = store->getLogicForType<Transaction>();
    if (!transactions ||
        transactions->getStatisticRegisteredTransactionsCount(std::nullopt, std::nullopt) > 99)
        return;
    profile->setDateLastSendiCloud(std::nullopt);
    profile->setAllDataSendToiCloud(false);
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    q_loadData_->async([weakSelf] {
        if (auto self = weakSelf.lock()) {
            auto scope =
                self->environment_.storeWorkScope ? self->environment_.storeWorkScope() : nullptr;
            self->archiveLocalNotSyncData();
        }
    });
}

// ---- The first-run folder ----------------------------------------------------------------------

void CloudSyncLogic::writeToBaseFromFirstRun() {
    resolveJournal();
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto folder = firstiCloudBaseUrl();
    if (!store || !folder || !cloudFiles().isDirectoryAtPath(*folder))
        return;
    auto names =
        cloudFiles().contentsOfDirectoryAtPath(*folder).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    auto scope = environment_.storeWorkScope ? environment_.storeWorkScope() : nullptr;
    SyncMergeLogic merge(logic);
    SyncMergeLogic::SetAsideList setAside, later;
    std::vector<std::string> setAsidePaths;
    const auto staging = baseTmpPathForiCloudURL();
    for (const auto& name : names) {
        if (!logic->provider())
            return;
        const std::string path = platform::appendingPathComponent(*folder, name);
        if (name.front() == '.' || cloudFiles().isDirectoryAtPath(path))
            continue; // temporaries of writes in progress
        auto change = SyncLogic::readObject(path, cloudChangeClassAllowList()).recordAs<Sync>();
        if (!change || !CloudChangeFileName::nameMatchesKey(name, change->itemId) ||
            SyncMergeLogic::checkReceivedChange(*change)) {
            debugLog("Skipped the first-run file '" + name + "': not a change of its item");
            continue;
        }
        if (staging) {
            // A staged change of the item that is as new stays (design note 7).
            const std::string stagedPath = platform::appendingPathComponent(*staging, name);
            std::lock_guard recordGuard(recordLock(name));
            auto bytes = cloudFiles().contentsAtPath(path);
            if (bytes && !stagedHoldsAsNew(stagedPath, *change) &&
                (cloudFiles().isDirectoryAtPath(*staging) ||
                 cloudFiles().createDirectoryAtPath(*staging, true)))
                cloudFiles().writeAtomically(stagedPath, *bytes);
        }
        auto info = store->systemInfo();
        change->syncCount = info ? info->syncCount : 0;
        const std::size_t before = setAside.size();
        if (merge.syncObject(change, &setAside, true))
            noteMerged(change, *store);
        if (setAside.size() > before)
            setAsidePaths.push_back(path);
        else
            cloudFiles().removeItemAtPath(path);
    }
    for (const auto& change : setAside)
        if (merge.syncObject(change, &later, false))
            noteMerged(change, *store);
    for (const auto& change : later)
        if (merge.syncObject(change, nullptr, false))
            noteMerged(change, *store);
    for (const auto& path : setAsidePaths)
        cloudFiles().removeItemAtPath(path);
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    platform::Queue::main().async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->performAllLogic();
    });
}

// ---- Incoming changes --------------------------------------------------------------------------

void CloudSyncLogic::metadataQueryDidFinishGathering(const platform::Notification& notice) {
    platform::Analytics::shared().endTimedEvent(kCloudStartEvent);
    queueParse(notice, nullptr);
}

void CloudSyncLogic::metadataQueryDidUpdateNotification(const platform::Notification& notice) {
    const auto* update = std::any_cast<platform::MetadataQuery::Update>(&notice.userInfo);
    queueParse(notice,
               update ? std::make_shared<const platform::MetadataQuery::Update>(*update) : nullptr);
}

void CloudSyncLogic::queueParse(const platform::Notification& notice,
                                std::shared_ptr<const platform::MetadataQuery::Update> update) {
    std::shared_ptr<platform::MetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        for (const auto& candidate : {searchNewMetadataQuery_, searchOldMetadataQuery_})
            if (candidate && candidate.get() == notice.object)
                query = candidate;
    }
    if (!query)
        return;
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    q_loadData_->async([weakSelf, query, update] {
        if (auto self = weakSelf.lock())
            self->parseQuery(query, update.get());
    });
}

void CloudSyncLogic::noteMerged(const std::shared_ptr<Sync>& change, BaseProvider& store) {
    auto logic = SyncMergeLogic::logicForTableName(store, change->tableName);
    if (!logic)
        return;
    logic->setWaitPerform(true);
    std::lock_guard lock(mutex_);
    if (std::find(arrayForLogic_.begin(), arrayForLogic_.end(), logic) == arrayForLogic_.end())
        arrayForLogic_.push_back(logic);
}

CloudSyncLogic::FileOutcome
CloudSyncLogic::syncFileFromUrl(const std::string& path, const std::string& fileName,
                                std::shared_ptr<Sync> existSync, bool journalRowKnown,
                                SyncMergeLogic& merge, SyncMergeLogic::SetAsideList* setAside) {
    auto change = SyncLogic::readObject(path, cloudChangeClassAllowList()).recordAs<Sync>();
    if (!change) {
        debugLog("Skipped the change file '" + fileName + "': it does not decode");
        return FileOutcome::Handled;
    }
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto info = store ? store->systemInfo() : std::nullopt;
    if (!store || !info)
        return FileOutcome::NotKept;
    change->syncCount = info->syncCount;
    if (!CloudChangeFileName::nameMatchesKey(fileName, change->itemId)) {
        debugLog("Skipped the change file '" + fileName + "': it holds another item");
        dismantleReceivedCategories(change);
        return FileOutcome::Handled;
    }
    if (auto refusal = SyncMergeLogic::checkReceivedChange(*change)) {
        debugLog("Skipped the change file '" + fileName + "': " + *refusal);
        dismantleReceivedCategories(change);
        return FileOutcome::Handled;
    }
    if (change->versionDatabase > info->versionNumber) {
        dismantleReceivedCategories(change);
        platform::Queue::main().async([weakSelf = weak_from_this()] {
            auto self = weakSelf.lock();
            auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
            if (!self || !settings || settings->showiCloudVersionWarning())
                return;
            settings->setShowiCloudVersionWarning(true);
            if (self->environment_.showVersionWarning)
                self->environment_.showVersionWarning();
        });
        return FileOutcome::NotKept;
    }
    if (!journalRowKnown)
        existSync = logic->getSync(change->itemId);
    const bool newer =
        !existSync || storedSeconds(existSync->systemDate) < storedSeconds(change->systemDate);
    if (!newer || (!change->object && change->action != SyncAction::Deleted)) {
        dismantleReceivedCategories(change);
        return FileOutcome::Handled;
    }
    const std::size_t before = setAside ? setAside->size() : 0;
    if (merge.syncObject(change, setAside, false)) {
        noteMerged(change, *store);
        return FileOutcome::Handled;
    }
    if (setAside && setAside->size() > before)
        return FileOutcome::SetAside;
    dismantleReceivedCategories(change);
    return FileOutcome::Handled;
}

void CloudSyncLogic::parseQuery(const std::shared_ptr<platform::MetadataQuery>& query) {
    parseQuery(query, nullptr);
}

void CloudSyncLogic::keepHandled(const std::string& path, platform::Date contentChangeDate) {
    handledDates_[path] = contentChangeDate;
    retryPaths_.erase(path);
}

// The results a parse looks at: every result (no update: a query's first parse, or a parse
// asked for directly), or only what the update added or changed and the files that were not
// kept last time. Either way a result whose date was handled before costs no SQL.
std::vector<const platform::MetadataItem*>
CloudSyncLogic::parseCandidates(const platform::MetadataQuery& query,
                                const std::vector<platform::MetadataItem>& results,
                                const platform::MetadataQuery::Update* update, bool& complete) {
    auto& notDownloaded = notDownloaded_[&query];
    std::vector<const platform::MetadataItem*> candidates;
    auto consider = [&](const platform::MetadataItem& item) {
        if (!item.isDownloaded) {
            notDownloaded.insert(item.path);
            if (!item.isDownloading)
                environment_.container->startDownloadingItem(item.path);
            return;
        }
        notDownloaded.erase(item.path);
        auto handled = handledDates_.find(item.path);
        if (handled == handledDates_.end() || handled->second != item.contentChangeDate)
            candidates.push_back(&item);
    };
    if (!update) {
        notDownloaded.clear();
        for (const auto& item : results)
            consider(item);
    } else {
        for (const auto& item : update->removed) {
            notDownloaded.erase(item.path);
            retryPaths_.erase(item.path);
            handledDates_.erase(item.path);
        }
        for (const auto* list : {&update->added, &update->changed})
            for (const auto& item : *list)
                consider(item);
        for (const auto& path : retryPaths_) {
            auto found =
                std::lower_bound(results.begin(), results.end(), path,
                                 [](const platform::MetadataItem& item, const std::string& wanted) {
                                     return item.path < wanted;
                                 });
            if (found != results.end() && found->path == path && found->isDownloaded &&
                std::none_of(
                    candidates.begin(), candidates.end(),
                    [&](const platform::MetadataItem* item) { return item->path == path; }))
                candidates.push_back(&*found);
        }
    }
    complete = notDownloaded.empty();
    return candidates;
}

void CloudSyncLogic::parseQuery(const std::shared_ptr<platform::MetadataQuery>& query,
                                const platform::MetadataQuery::Update* update) {
    auto stillRunning = [this] {
        std::lock_guard lock(mutex_);
        return searchNewMetadataQuery_ != nullptr && !cleared_;
    };
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    if (!query || !store || !stillRunning())
        return;
    std::lock_guard parsing(parseMutex_);
    auto scope = environment_.storeWorkScope ? environment_.storeWorkScope() : nullptr;
    decreaseStatusiCloudSync(kCloudStatusChangeFileReadFailed);
    query->disableUpdates();
    // The results stay as they are while updates are off: one snapshot, sorted by path.
    const auto snapshot = query->resultsSnapshot();
    const std::vector<platform::MetadataItem>& results = *snapshot;
    SyncMergeLogic merge(logic);
    SyncMergeLogic::SetAsideList setAside, later;
    std::unordered_map<const Sync*, ReceivedFile> setAsideFiles;
    bool complete = true;
    bool stopped = false;
    const auto candidates = parseCandidates(*query, results, update, complete);
    std::size_t next = 0;
    while (next < candidates.size() && !stopped) {
        store->performInSavepoint([&] {
            for (const std::size_t batchEnd = std::min(candidates.size(), next + kCloudMergeBatch);
                 next < batchEnd; ++next) {
                if (!stillRunning() || !logic->provider()) {
                    stopped = true;
                    return true;
                }
                const platform::MetadataItem& item = *candidates[next];
                bool isDigest = false;
                auto key = CloudChangeFileName::keyOf(item.displayName, &isDigest);
                if (!key && !isDigest) {
                    keepHandled(item.path, item.contentChangeDate);
                    continue; // no change file of ours
                }
                std::shared_ptr<Sync> existSync = key ? logic->getSync(*key) : nullptr;
                if (existSync && cloudWholeSeconds(item.contentChangeDate) <=
                                     storedSeconds(existSync->systemDate)) {
                    keepHandled(item.path, item.contentChangeDate);
                    continue;
                }
                FileOutcome outcome = FileOutcome::NotKept;
                const bool read = fileCoordinator_->coordinateReadingItemAtPath(
                    item.path, platform::FileCoordinator::ReadingOptions::WithoutChanges,
                    [&](const std::string& path) {
                        if (stillRunning() && logic->provider())
                            outcome = syncFileFromUrl(path, item.displayName, existSync,
                                                      key.has_value(), merge, &setAside);
                    });
                if (!read) {
                    increaseStatusiCloudSync(kCloudStatusChangeFileReadFailed);
                    retryPaths_.insert(item.path);
                    continue;
                }
                if (outcome == FileOutcome::Handled) {
                    keepHandled(item.path, item.contentChangeDate);
                } else {
                    retryPaths_.insert(item.path);
                    if (outcome == FileOutcome::SetAside)
                        setAsideFiles[setAside.back().get()] = {item.path, item.contentChangeDate};
                }
            }
            return true;
        });
    }
    auto keepApplied = [&](const std::shared_ptr<Sync>& change) {
        noteMerged(change, *store);
        auto file = setAsideFiles.find(change.get());
        if (file != setAsideFiles.end())
            keepHandled(file->second.path, file->second.contentChangeDate);
    };
    store->performInSavepoint([&] {
        for (const auto& change : setAside) {
            if (!logic->provider())
                break;
            const std::size_t before = later.size();
            if (merge.syncObject(change, &later, false))
                keepApplied(change);
            else if (later.size() > before)
                setAsideFiles[later.back().get()] = setAsideFiles[change.get()];
        }
        for (const auto& change : later) {
            if (!logic->provider())
                break;
            if (merge.syncObject(change, nullptr, false))
                keepApplied(change);
        }
        return true;
    });
    for (const auto& change : setAside)
        dismantleReceivedCategories(change);
    query->enableUpdates();
    if (stopped)
        return;

    if (complete) {
        if (!sendNotSync_.exchange(true) && environment_.checkDateWriteCurrentProfile)
            environment_.checkDateWriteCurrentProfile();
        decreaseStatusiCloudSync(kCloudStatusChangeFilesDownloading);
    } else {
        increaseStatusiCloudSync(kCloudStatusChangeFilesDownloading);
    }
    platform::Queue::main().async([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock())
            self->performAllLogic();
    });
    if (complete) {
        lowerNotAllDownload();
        startOldiCloudData();
    } else {
        raiseNotAllDownload();
    }
}

void CloudSyncLogic::performAllLogic() {
    if (!journal())
        return;
    std::vector<std::shared_ptr<BaseLogic>> logics;
    {
        std::lock_guard lock(mutex_);
        logics = arrayForLogic_;
    }
    for (const auto& logic : logics)
        logic->perform();
    std::lock_guard lock(mutex_);
    std::erase_if(arrayForLogic_, [&](const std::shared_ptr<BaseLogic>& logic) {
        return std::find(logics.begin(), logics.end(), logic) != logics.end();
    });
}

// ---- The default currency ----------------------------------------------------------------------

namespace {

std::shared_ptr<Currency> defaultCurrencyOfStore(BaseProvider& store) {
    auto* open = dynamic_cast<OpenDataStore*>(&store);
    return open ? open->defaultCurrency() : nullptr;
}

} // namespace

void CloudSyncLogic::publishDefaultCurrency(BaseProvider& store, const std::string& profileKey) {
    auto currency = defaultCurrencyOfStore(store);
    auto keyValues = keyValueStore();
    if (!currency || currency->key().empty() || !keyValues)
        return;
    auto entries =
        keyValues->dictionaryForKey(profileKey).value_or(platform::PropertyListDictionary{});
    const auto* current = entries.find(kCloudCurrencyEntry);
    const std::string* code = current ? current->asString() : nullptr;
    if (code && *code == currency->key())
        return;
    entries.set(kCloudCurrencyEntry, currency->key());
    keyValues->setObject(entries, profileKey);
    keyValues->synchronize();
}

void CloudSyncLogic::sendDefaultCurrency() {
    resolveJournal();
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    platform::Queue::global(platform::Queue::Priority::Background).async([weakSelf] {
        auto self = weakSelf.lock();
        auto logic = self ? self->journal() : nullptr;
        auto store = logic ? logic->provider() : nullptr;
        auto folder = self ? self->profileFolderName() : std::nullopt;
        if (!store || !folder || !self->iCloudAvalibleAndOn())
            return;
        self->publishDefaultCurrency(*store, folder->substr(1));
    });
}

void CloudSyncLogic::receiveChangeStore() {
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    if (!store)
        return;
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    store->qLoadData()->async([weakSelf] {
        auto self = weakSelf.lock();
        auto logic = self ? self->journal() : nullptr;
        auto store = logic ? logic->provider() : nullptr;
        auto folder = self ? self->profileFolderName() : std::nullopt;
        if (!store || !folder || !self->cloudSwitchOn())
            return;
        auto keyValues = self->keyValueStore();
        if (!keyValues)
            return;
        auto scope =
            self->environment_.storeWorkScope ? self->environment_.storeWorkScope() : nullptr;
        const std::string profileKey = folder->substr(1);
        keyValues->synchronize();
        auto entries = keyValues->dictionaryForKey(profileKey);
        const auto* entry = entries ? entries->find(kCloudCurrencyEntry) : nullptr;
        const std::string* code = entry ? entry->asString() : nullptr;
        if (!code || code->empty()) {
            self->publishDefaultCurrency(*store, profileKey);
            return;
        }
        auto local = defaultCurrencyOfStore(*store);
        if (local && local->key() == *code)
            return;
        auto currencies = store->getLogicForType<Currency>();
        auto received = currencies ? currencies->currency(*code) : nullptr;
        if (!received)
            return;
        received->setIsDefault(true);
        currencies->editDefaultCurrencyWithoutSync(received);
    });
}

} // namespace ledrix
