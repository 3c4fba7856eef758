/*
 * Ties the journal of an open profile to the cloud: it supplies the device's environment, builds
 * the paths of change files, and starts and stops what watches the container. install registers a
 * factory through which each new journal gets its logic. From there startiCloud deals with unsent
 * changes, pushes what is staged, listens to the key-value store and starts the query for recent
 * files and the push timer; startOldiCloudData can then add the query for older files. A missing
 * journal, profile folder or container shows up as an empty result that callers pass on. The
 * queries, the timer and the journal reference are shared between threads under mutex_, and a set
 * searchNewMetadataQuery_ is what counts as running.
 */
#include "sync/cloud_sync_logic.h"

#include "store/account_data_provider.h"
#include "store/base_provider.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/record_keys.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_change_names.h"
#include "sync/cloud_sync_shared.h"
#include "sync/sync_indicator.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <cmath>
#include <functional>

namespace ledrix {

namespace {

constexpr const char* kCloudQueueLabel = "com.zembraworks.ledrix";
// In seconds; a change left for the timer can wait up to a minute.
constexpr platform::TimeInterval kCloudPushInterval = 60;

// Guards cloudWeeklyCheck(), which can be registered on one thread while an environment calls it
// on another.
std::mutex cloudWeeklyCheckMutex;
// A function-local static is built on first use, so registering a check does not depend on the
// order in which globals are initialised.
std::function<void()>& cloudWeeklyCheck() {
    static std::function<void()> check;
    return check;
}

// Read anew for each journal: a later install affects the journals made after it, while logics
// already made keep their own environment.
std::function<CloudSyncLogic::Environment(SyncLogic&)>& cloudEnvironmentMaker() {
    static std::function<CloudSyncLogic::Environment(SyncLogic&)> maker;
    return maker;
}

} // namespace

// ---- Environment and registration ----------------------------------------------------------

CloudSyncLogic::Environment CloudSyncLogic::Environment::ofDevice() {
    // keyValueStore stays null here, which makes CloudSyncLogic::keyValueStore() fall back to the
    // default store on first use; storeWorkScope stays empty too.
    Environment environment;
    environment.container = platform::CloudContainer::defaultContainer();
    environment.stagingRoot = BaseProvider::tmpiCloudPath();
    environment.firstRunRoot = BaseProvider::firstiCloudPath();
    // The callbacks look up the settings at each call, so flipping the switch or changing the
    // profile needs no new environment.
    environment.cloudSwitchOn = [] { return SettingsHandler::useiCloud(); };
    environment.currentProfile = []() -> std::shared_ptr<UserAccount> {
        auto profiles = SettingsHandler::profilesStore();
        return profiles ? profiles->lastAccount() : nullptr;
    };
    // Without a profiles store, a profile or an account logic the save is dropped and nothing is
    // reported.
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
        // The check is copied under the lock and run after it is released; the mutex is not
        // recursive, so a check that registers another one would otherwise deadlock.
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

// Replaces any earlier check. Environments fetch it when they need it, so it may be registered
// after they were made.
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
            // Installing an empty function therefore leaves new journals without a cloud logic.
            if (!maker)
                return nullptr;
            return make(journal, maker(journal));
        });
    // Starts from the services already registered and swaps two slots, so whatever others put in
    // the remaining slots survives.
    DataStoreServices services = dataStoreServices();
    services.iCloudAvalible = [] { return CloudSyncLogic::iCloudAvalible(); };
    services.writeToBaseFromFirstRun = [](DatabaseProvider& store) {
        auto journal = store.getLogicForType<Sync>();
        // A journal that is missing, or whose cloud logic is of another type, gives null here and
        // the slot does nothing.
        if (auto cloud = journal ? std::dynamic_pointer_cast<CloudSyncLogic>(journal->cloudLogic())
                                 : nullptr)
            cloud->writeToBaseFromFirstRun();
    };
    setDataStoreServices(std::move(services));
}

// The logic must be owned by a shared_ptr: starting it and making a query call shared_from_this,
// which throws on an object nobody shares.
std::shared_ptr<CloudSyncLogic> CloudSyncLogic::make(SyncLogic& journal, Environment environment) {
    auto logic = std::make_shared<CloudSyncLogic>(journal, std::move(environment));
    // The journal tells its observers clearLogic when the store drops its logics.
    journal.addTarget(logic, &CloudSyncLogic::tmp);
    return logic;
}

// fileCoordinator_ takes the container from the member, since the parameter has been moved from by
// then. This relies on environment_ being declared before fileCoordinator_ in the class.
CloudSyncLogic::CloudSyncLogic(SyncLogic& journal, Environment environment)
    : journalAtStart_(&journal), environment_(std::move(environment)),
      fileCoordinator_(std::make_shared<platform::FileCoordinator>(environment_.container)),
      q_loadData_(platform::Queue::makeSerial(kCloudQueueLabel)),
      queueSendiCloud_(platform::Queue::makeSerial(kCloudQueueLabel)) {}

// Weak references have expired by now, so a late notice or timer tick finds no logic. What is left
// is to drop the registrations, stop the queries and the timer, and give back a raised indicator.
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
    // cleared_ is checked under the lock so that a journal already dropped is not picked up again.
    if (journal_.expired() && journalAtStart_ && !cleared_) {
        // While the journal is still being constructed lock() gives null; the raw pointer is then
        // kept and the next call tries again. After success it is set to null, and access goes
        // through the weak reference from then on.
        if (auto strong = journalAtStart_->weak_from_this().lock()) {
            journal_ = std::static_pointer_cast<SyncLogic>(strong);
            journalAtStart_ = nullptr;
        }
    }
}

// Gives a strong reference, so the journal stays alive while the caller uses it. Until
// resolveJournal has succeeded the result is null as well, so an entry point that may be the first
// call has to resolve first.
std::shared_ptr<SyncLogic> CloudSyncLogic::journal() const {
    if (cleared_)
        return nullptr;
    std::lock_guard lock(mutex_);
    return journal_.lock();
}

void CloudSyncLogic::clearLogic() {
    // Set before the lock is taken: a resolveJournal that already holds the lock has its result
    // reset below, and one that comes later sees the flag.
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
    // Asks the device's default container, whatever environment a logic was given;
    // iCloudAvalibleAndOn asks the container of its own environment.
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
    // An environment without a switch function counts as switched off, so startiCloud refuses to
    // start.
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
    // Only an OpenDataStore has an account path; with another kind of store there is no folder
    // name, and the paths built on it are none too.
    auto* books = dynamic_cast<OpenDataStore*>(store.get());
    if (!books)
        return std::nullopt;
    std::string name = platform::lastPathComponent(books->accountPath());
    // The size test comes first because front() on an empty string is undefined. A path ending in
    // "/.k7" gives ".k7" if "k7" passes as a key; "k7" without the dot and a lone "." are refused.
    // The name goes into paths and into the query's pattern, hence the strictness.
    if (name.size() < 2 || name.front() != '.' || !isPathSafeKey(std::string_view(name).substr(1)))
        return std::nullopt;
    return name;
}

std::optional<std::string> CloudSyncLogic::commonPathForiCloudURL() const {
    auto folder = profileFolderName();
    if (!folder)
        return std::nullopt;
    // Relative to a root: ".k7" becomes "Ledrix/.k7". The container and the staging folder both
    // append it, so the two trees have the same shape.
    return platform::appendingPathComponent(appFolderName(), *folder);
}

std::optional<std::string> CloudSyncLogic::baseTmpPathForiCloudURL() const {
    auto common = commonPathForiCloudURL();
    // An empty root would yield a path relative to the working directory, so it counts as no path.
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
    // No app folder here, unlike in the staging tree: the result is the root followed by ".k7".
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
    // Makes looking for the folder and creating it one step, so two threads of this logic do not
    // both try to create it.
    std::lock_guard lock(lockiCloudURLForPrimaryKey_);
    auto container = ubiquityContainerUrl();
    auto common = commonPathForiCloudURL();
    if (!container || !common || itemKey.empty())
        return std::nullopt;
    const std::string folder = platform::appendingPathComponent(*container, *common);
    std::string error;
    // The folder is looked for at each call, so one deleted meanwhile is made again. A failure is
    // logged and the caller gets no path.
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
    // dynamic_cast of a null pointer is null, so the one test below covers a missing journal, a
    // missing store and a store of another kind.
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
    // startiCloud sets this query near its end and stopiCloud moves it out, so during the early
    // steps of a start this is still false.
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
    // The split lies 3542400 s, or 41 days, back, and a file dated exactly on it belongs to the
    // old query. The old query is made later, so its split is later too: a file between the two
    // splits turns up in both queries rather than in neither.
    query->setPredicate(newFiles ? predicate.contentChangedAfter(split)
                                 : predicate.contentChangedAtOrBefore(split));
    auto& center = platform::NotificationCenter::defaultCenter();
    auto self = shared_from_this();
    // Registered before the query is returned, and so before it starts, which keeps its first
    // notice from being missed. Naming the query as sender leaves out the notices of other
    // queries.
    center.addObserver(self, &CloudSyncLogic::metadataQueryDidFinishGathering,
                       platform::MetadataQuery::kDidFinishGatheringNotification, query.get());
    center.addObserver(self, &CloudSyncLogic::metadataQueryDidUpdateNotification,
                       platform::MetadataQuery::kDidUpdateNotification, query.get());
    return query;
}

void CloudSyncLogic::startQueryOnMain(const std::shared_ptr<platform::MetadataQuery>& query) {
    // Held weakly so that a query whose last owner let go before the main queue got here is not
    // started.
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
    // A false result also means that the logic was already running, so it does not by itself tell
    // of a failure.
    if (!store || !cloudSwitchOn() || isRunning())
        return false;
    auto profileFolder = profileFolderName();
    if (!profileFolder)
        return false;

    // Comes before writeToBaseFromFirstRun at the end of the start: unsent changes go into the
    // first-run folder (design note 8), which that call reads.
    archiveLocalNotSyncData();

    bool makeTimer = false;
    {
        std::lock_guard lock(mutex_);
        makeTimer = !timerSendFile_;
    }
    // The repeating timer first fires a full interval after it is made, so files staged earlier
    // are pushed now.
    if (makeTimer)
        writeToiCloud();

    // The observer added below reports later changes only; this call takes in what changed while
    // nobody was listening.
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
                                                             // The timer does not keep the logic alive; if it
                                                             // outlives the logic it ends itself at the next
                                                             // tick.
                                                             if (auto self = weakSelf.lock())
                                                                 self->writeToiCloud();
                                                             else
                                                                 timer.invalidate();
                                                         });
            std::lock_guard lock(self->mutex_);
            // Start, stop and start again before the main queue runs leaves two of these blocks
            // queued: the first finds the new query and stores its timer, the second finds that
            // timer and ends its own. After a start and a stop alone there is no query, and the
            // timer is ended as well.
            if (self->timerSendFile_ || !self->searchNewMetadataQuery_) {
                timer->invalidate(); // stopped meanwhile, or made twice
                return;
            }
            self->timerSendFile_ = std::move(timer);
        });
    }
    const std::string profileKey = profileFolder->substr(1);
    // If the sync is stopped before the block runs, the event is still logged but the released
    // query is not started.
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
    // Stricter than startiCloud, which goes ahead without a container folder and leaves it to
    // containerAvailabilityChanged to restart the queries once the folder is there.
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
    // Made without mutex_ held, because makeQuery reaches journal(), which locks that same
    // non-recursive mutex.
    auto query = makeQuery(false);
    if (!query)
        return false;
    {
        std::lock_guard lock(mutex_);
        // Tested again because the lock was given up meanwhile: another call may have set an old
        // query, or stopiCloud may have run. The query just made is then discarded without being
        // started.
        if (searchOldMetadataQuery_ || !searchNewMetadataQuery_)
            return false;
        searchOldMetadataQuery_ = query;
    }
    startQueryOnMain(query);
    // Shows the indicator again if it was lowered since the start; if it is still up, this changes
    // nothing.
    raiseNotAllDownload();
    return true;
}

void CloudSyncLogic::stopiCloud() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    std::shared_ptr<platform::MetadataQuery> newQuery, oldQuery;
    std::shared_ptr<platform::Timer> timer;
    {
        // Moving the members out leaves them null, so isRunning turns false at once and a second
        // stop finds nothing to do. The objects are stopped after the lock is released, so a
        // callback that needs mutex_ cannot deadlock. The journal reference and the queues stay,
        // so startiCloud can be called again.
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
    // The notice arrives for a change in either direction; if the container is gone there is
    // nothing to restart.
    if (!ubiquityContainerUrl())
        return;
    std::vector<std::shared_ptr<platform::MetadataQuery>> stopped;
    {
        std::lock_guard lock(mutex_);
        // Queries still running are left alone, so they do not gather everything again. The
        // stopped ones are collected as strong references and started outside the lock, so a
        // stopiCloud in between cannot free them.
        for (const auto& query : {searchNewMetadataQuery_, searchOldMetadataQuery_})
            if (query && !query->isStarted())
                stopped.push_back(query);
    }
    for (const auto& query : stopped)
        query->startQuery();
}

void CloudSyncLogic::raiseNotAllDownload() {
    // exchange returns the previous value: of two raises in a row the first gets false and shows
    // the indicator, the second gets true and does nothing. One lower then balances both.
    if (!showSyncIndicatorNotAllDownload_.exchange(true))
        showSyncIndicator();
}

void CloudSyncLogic::lowerNotAllDownload() {
    // Hides only if the flag was up, so stopping twice, or without a raise, does not take away an
    // indicator that other work is showing.
    if (showSyncIndicatorNotAllDownload_.exchange(false))
        hideSyncIndicator();
}

} // namespace ledrix
