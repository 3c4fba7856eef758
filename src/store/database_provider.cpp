/*
 * Runs the life of one profile's books: finding or making the file, migrating it, filling in the
 * defaults, refreshing after start and repairing. open() checks the key and the file, leaves the
 * work to createDatabaseIfNeedAndUpdate and publishes the store only when that succeeded. Steps
 * that belong to higher layers are reached through the DataStoreServices slots, each tested before
 * it is called. Queued work that needs the store holds a weak reference, so it lapses once the
 * store is gone. The fields that several threads may read are guarded by fieldsMutex_, held only
 * around the access to them.
 */
#include "store/database_provider.h"

#include "store/account_data_provider.h"
#include "store/data_store_hooks.h"
#include "store/database_updater.h"
#include "store/debug_log.h"
#include "store/profile_database.h"
#include "store/profile_services.h"
#include "store/record_keys.h"
#include "store/report_provider.h"
#include "store/staged_restore.h"
#include "store/store_host.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/image.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace ledrix {

namespace {

constexpr const char* kSettingsFileName = "SettingsData.plist";
constexpr const char* kAutoUpdateCurrencyDefault = "autoUpdateCurrency";

std::string bundleVersion() {
    return platform::Bundle::mainBundle().buildVersion();
}

platform::FileManager& files() {
    return platform::FileManager::defaultManager();
}

// The notes file of a version is named after the stored version text, which comes from the
// database: only a plain name of letters, digits, ".", "_" and "-" (and not "." or "..") may
// become a file name.
bool isPlainVersionName(const std::string& name) {
    // Two dots in a row are refused anywhere in the name, so "1..2" fails as well as "..".
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can
        // be.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// The profile this store belongs to, as the profiles store knows it.
std::shared_ptr<UserAccount> profileForKey(const std::string& key) {
    auto profiles = BaseSettingsHandler::profilesStore();
    if (!profiles)
        return nullptr;
    // The last used profile is tried first and spares the lookup through the logic. Null means
    // that there is no profiles store, no account logic or no such profile; callers treat all
    // three alike.
    if (auto last = profiles->lastAccount(); last && last->primaryKey() == key)
        return last;
    auto logic = profiles->accountLogic();
    return logic ? logic->getProfile(key) : nullptr;
}

// Whether the profile's books may be opened or made: a profile whose books were on this device
// never gets new empty ones in their place. A restore killed between its renames is finished
// first; books still missing are reported (and nothing is made). A profile whose books were
// never opened here (the first start's, one being added) gets new books as before.
bool booksPresentOrNew(const std::string& key) {
    // Put together by hand, not through databasePath(): there is no store yet, and accountPath()
    // would create the folder as a side effect. The key must have passed isPathSafeKey already,
    // since it goes into the path unchecked here.
    const std::string books = platform::appendingPathComponent(
        platform::appendingPathComponent(BaseProvider::documentsPath(), "." + key),
        DatabaseProvider::kDatabaseFileName);
    std::error_code error;
    const auto present = [&] {
        // symlink_status does not follow a link, so a link counts as present even when its target
        // is gone.
        return std::filesystem::exists(std::filesystem::symlink_status(books, error));
    };
    if (present())
        return true;
    StagedRestore::finishInterruptedRestores(key);
    if (present())
        return true;
    auto profiles = BaseSettingsHandler::profilesStore();
    // An unknown answer counts as "never on this device", which lets new books be made. open()
    // sets the mark after its first success, and from then on a missing file is an error.
    if (!profiles || !profiles->booksOnDevice(key).value_or(false))
        return true;
    const auto profile = profileForKey(key);
    if (!profile)
        return true;
    debugLog("the books of profile '" + key + "' are missing: '" + books + "'");
    std::string message = localizedString("ProfileBooksMissingMessage");
    // The placeholder gives way to the profile's name; a text without one is shown as it stands.
    if (auto mark = message.find("%@"); mark != std::string::npos)
        message.replace(mark, 2, profile->name());
    storeHost()->showErrorAlert(message);
    return false;
}

} // namespace

// Only stores the key. The store has no settings and no connection until
// createDatabaseIfNeedAndUpdate has run.
DatabaseProvider::DatabaseProvider(std::string accountPrimaryKey)
    : accountPrimaryKey_(std::move(accountPrimaryKey)) {}

DatabaseProvider::~DatabaseProvider() {
    if (auto settings = settingsHandler())
        settings->flushPendingWrite();
    closeDatabase();
}

std::shared_ptr<DatabaseProvider> DatabaseProvider::open(const std::string& accountPrimaryKey) {
    // The order counts: booksPresentOrNew builds a path from the key, so the key's form is checked
    // first.
    if (!isPathSafeKey(accountPrimaryKey) || !booksPresentOrNew(accountPrimaryKey))
        return nullptr;
    // The store must be owned by a shared pointer before the next call, because the settings
    // handler and the queued work take weak_from_this().
    auto store = std::make_shared<DatabaseProvider>(accountPrimaryKey);
    if (!store->createDatabaseIfNeedAndUpdate()) {
        store->closeDatabase();
        return nullptr;
    }
    auto services = dataStoreServices();
    if (services.getDefaultClassType)
        store->setDefaultClassType(services.getDefaultClassType(*store));
    {
        // Empty at every open: the report screens fill it as the user picks.
        std::lock_guard lock(store->fieldsMutex_);
        store->reportProvider_ = std::make_shared<ReportProvider>();
    }

    // Weak, so that work still waiting in a queue does not keep a discarded store and its
    // connection alive.
    std::weak_ptr<DatabaseProvider> weak = store;
    // The change journal's logic is made a moment later, once the interface is up.
    platform::Queue::main().after(1.0, [weak] {
        // The store may have been closed within that second, hence the second check.
        if (auto self = weak.lock(); self && self->isOpen())
            self->getLogicForType<Sync>();
    });
    // Reached only by a store that opened fully; a failed open has returned above and replaced
    // neither the open store nor the default settings handler.
    setOpenDataStore(store);
    BaseSettingsHandler::setDefaultBaseSettingHandler(store->settingsHandler());
    if (auto profiles = BaseSettingsHandler::profilesStore())
        profiles->setBooksOnDevice(accountPrimaryKey);
    // Queued once the books are the open ones: the replacement looks for the open store, and
    // queued before, it could run first and find none (the waiting books then stayed waiting
    // until another start).
    if (services.replaceDatabaseFromCloudIfNeed) {
        // The step is copied into the block, so a later change of the registered services does not
        // affect it.
        store->qLoadData()->async([weak, step = services.replaceDatabaseFromCloudIfNeed] {
            if (auto self = weak.lock())
                step(*self);
        });
    }
    return store;
}

// Makes or migrates the books of a profile without making them the open ones: nothing is published
// and the connection is closed again. The returned store is never null, so `usable` (which may be
// null) is the only sign of failure.
std::shared_ptr<DatabaseProvider> DatabaseProvider::createDatabase(const std::string& key,
                                                                   bool* usable) {
    auto store = std::make_shared<DatabaseProvider>(key);
    bool opened = isPathSafeKey(key) && store->createDatabaseIfNeedAndUpdate();
    store->closeDatabase();
    if (usable)
        *usable = opened;
    return store;
}

// Paths ---------------------------------------------------------------------------------------

std::string DatabaseProvider::accountPath() const {
    // The key names a folder: a key of another form has none, and no path is built from it.
    if (!isPathSafeKey(accountPrimaryKey_))
        return {};
    // Asking for the path also makes the folder, so every path built on it has a parent to be
    // written into. A folder that cannot be made is only logged; the path is returned all the same
    // and the failure shows at the first file access.
    std::string path = platform::appendingPathComponent(documentsPath(), "." + accountPrimaryKey_);
    if (!files().isDirectoryAtPath(path)) {
        std::string error;
        if (!files().createDirectoryAtPath(path, true, &error))
            debugLog("CRASH accountPath " + error);
    }
    return path;
}

namespace {
// An empty folder gives an empty path, so a key refused by accountPath() is passed on as "no path"
// instead of becoming a bare file name.
std::string inFolder(const std::string& folder, const char* name) {
    return folder.empty() ? std::string() : platform::appendingPathComponent(folder, name);
}
} // namespace

std::string DatabaseProvider::databasePath() const {
    return inFolder(accountPath(), kDatabaseFileName);
}

std::string DatabaseProvider::localArchivePath() const {
    return inFolder(accountPath(), ".localArchivePath");
}

std::string DatabaseProvider::getObjectsDataPath() const {
    return inFolder(accountPath(), "ObjectsData");
}

std::string DatabaseProvider::getGuideImagesPath() const {
    // Made on demand like the profile's folder, with a failure likewise only logged.
    std::string path = inFolder(accountPath(), kGuideImagesFolder);
    if (path.empty())
        return path;
    if (!files().isDirectoryAtPath(path)) {
        std::string error;
        if (!files().createDirectoryAtPath(path, true, &error))
            debugLog("CRASH getGuideImagesPath " + error);
    }
    return path;
}

std::string DatabaseProvider::getFullGuideImagePath(const std::string& fileName) const {
    const std::string folder = getGuideImagesPath();
    // The name must stay one component of the icons folder, so separators and dot names are
    // refused. A NUL is refused because file calls that take C strings would end the name there
    // and reach another file.
    if (folder.empty() || fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos)
        return {};
    return platform::appendingPathComponent(folder, fileName);
}

std::string DatabaseProvider::mainOfxPreferensePath() {
    // Lies in the documents folder itself and not in a profile's, so the profiles share it.
    return platform::appendingPathComponent(documentsPath(), ".dictionaryOfHashOfxFiles.plist");
}

// Open ----------------------------------------------------------------------------------------

void DatabaseProvider::makeSettingsHandler() {
    // Made before the lock is taken, since accountPath() may have to create a folder; under the
    // lock only the pointer changes.
    auto handler = std::make_shared<SettingsHandler>(
        platform::appendingPathComponent(accountPath(), kSettingsFileName), weak_from_this());
    std::lock_guard lock(fieldsMutex_);
    settingsHandler_ = std::move(handler);
}

// The three answers steer the open: an existing file is backed up and migrated, a copied one is
// filled with defaults and taken away on failure, and a failed copy ends the open.
DatabaseProvider::DatabaseCopy DatabaseProvider::createEditableCopyOfDatabaseIfNeeded() {
    const std::string path = databasePath();
    std::error_code error;
    // A link at this place counts as existing even when it leads nowhere, so the template is not
    // copied over it.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return DatabaseCopy::Existed;
    return copyProfileTemplate(path) ? DatabaseCopy::Copied : DatabaseCopy::Failed;
}

// Makes a backup at the first open after a change of build, and must run before openAndMigrate so
// that the backup holds the books as they were before migration. It uses the settings handler
// without a test, so makeSettingsHandler must have run.
void DatabaseProvider::backupAfterUpdateIfNeeded() {
    auto settings = settingsHandler();
    const std::string version = bundleVersion();
    if (settings->lastVersionNumber() == version)
        return;
    if (auto profile = profileForKey(accountPrimaryKey_))
        profileServices()->createBackup(profile, true);
    settings->setLastVersionNumber(version);
}

// Shared by the first open and by reopenDatabase. A result without a service row means failure,
// and systemInfo_ then keeps its former value.
bool DatabaseProvider::openAndMigrate() {
    ProfileOpenResult opened = openProfileDatabase(*this);
    if (!opened.systemInfo)
        return false;
    if (opened.fullIntegrityTestDue) {
        // Once the main thread is through with the open (and the first frame): the test's copy
        // of the books would otherwise hold up the writes of the open itself.
        const std::weak_ptr<BaseProvider> weak = weak_from_this();
        // This block only starts the test; the test itself moves on to a background queue in
        // startFullIntegrityTest.
        platform::Queue::main().async([weak] {
            if (const auto self = std::static_pointer_cast<DatabaseProvider>(weak.lock()))
                if (self->isOpen())
                    self->startFullIntegrityTest();
        });
    }
    std::lock_guard lock(fieldsMutex_);
    systemInfo_ = opened.systemInfo;
    return true;
}

// The steps depend on each other: the settings are needed by the backup, the backup goes before
// the migration, and the logics are made before a new file is filled. False means the store is not
// usable, and the caller closes it.
bool DatabaseProvider::createDatabaseIfNeedAndUpdate() {
    if (accountPath().empty())
        return false;
    makeSettingsHandler();
    const DatabaseCopy copy = createEditableCopyOfDatabaseIfNeeded();
    if (copy == DatabaseCopy::Failed) {
        storeHost()->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
        return false;
    }
    const bool isNew = copy == DatabaseCopy::Copied;
    if (!isNew)
        backupAfterUpdateIfNeeded();
    if (!openAndMigrate()) {
        // Only a file made by this very call is removed. Books that existed before stay untouched
        // when they cannot be opened.
        if (isNew)
            removeNewDatabase();
        return false;
    }

    // The user defaults have the last word on this preference; the copy in the base settings is
    // written only when it differs.
    auto userDefaults = platform::UserDefaults::standardUserDefaults();
    const bool autoUpdate = userDefaults->boolForKey(kAutoUpdateCurrencyDefault);
    if (autoUpdate != BaseSettingsHandler::autoUpdateCurrency())
        BaseSettingsHandler::setAutoUpdateCurrency(autoUpdate);

    auto services = dataStoreServices();
    if (services.createLogics)
        services.createLogics(*this);
    if (isNew && !fillNewDatabase()) {
        storeHost()->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
        removeNewDatabase();
        return false;
    }
    checkVersion();
    // Asked for only if nothing has set the default currency yet, as the filling of a new database
    // may have done.
    if (!defaultCurrency() && services.getDefaultCurrency)
        setDefaultCurrency(services.getDefaultCurrency(*this));
    return true;
}

bool DatabaseProvider::fillNewDatabase() {
    auto fill = dataStoreServices().fillNewDatabase;
    // Without a registered step the file would be left without defaults, so this counts as failure
    // and the caller removes the file.
    if (!fill) {
        debugLog("Error: no finance logic is registered to fill a new profile database.");
        return false;
    }
    return performInSavepoint([&] { return fill(*this); });
}

// A new database that could not be opened or filled is taken away again, so the next open starts
// from the template instead of finding a file without its defaults.
void DatabaseProvider::removeNewDatabase() {
    // The connection goes before the file it has open, and the identity map is emptied because its
    // records came from that file.
    closeDatabase();
    clearIdentityMap();
    std::error_code ignored;
    std::filesystem::remove(databasePath(), ignored);
    // The service row and the default currency belonged to the removed file as well. The lock is
    // taken only here, after the closing and the file work.
    std::lock_guard lock(fieldsMutex_);
    systemInfo_.reset();
    defaultCurrency_.reset();
}

// No value stands for three cases: the statement could not be prepared, the table has no row, or
// the column is NULL. checkVersion treats them all as a version not yet recorded.
std::optional<std::string> DatabaseProvider::getVersionName() {
    Statement select = prepareUncachedStatement("SELECT versionName FROM `service`");
    if (!select || sqlite3Step(select) != SQLITE_ROW || sqliteColumnIsNull(select, 0))
        return std::nullopt;
    return sqliteColumnString(select, 0);
}

bool DatabaseProvider::updateVersionName(const std::string& versionName) {
    // There is no WHERE, so every row of the table gets the version. True means that the statement
    // ran, not that a row was there to change.
    Statement update = prepareUncachedStatement("UPDATE `service` SET versionName=?");
    sqliteBindString(update, 1, versionName);
    if (sqlite3Step(update) != SQLITE_DONE) {
        debugLog("Error: failed to update the database with message '" + lastErrorMessage() + "'.");
        return false;
    }
    return true;
}

// Records the running build in the books and returns true when it differed from the stored one.
// With "41" stored and "42" running, the row becomes "42" and "41.txt" is removed from the
// profile's folder.
bool DatabaseProvider::checkVersion() {
    const std::string version = bundleVersion();
    const std::optional<std::string> stored = getVersionName();
    // An empty optional never equals a string, so books without a recorded version go on to the
    // update.
    if (stored == version)
        return false;
    updateVersionName(version);
    if (stored && isPlainVersionName(*stored)) {
        const std::string notes = platform::appendingPathComponent(accountPath(), *stored + ".txt");
        std::error_code ignored;
        // Only a regular file is removed; a folder or a link of that name is left alone.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(notes, ignored)))
            std::filesystem::remove(notes, ignored);
    }
    return true;
}

// Takes up a file that has been put in place of the old one, with the same store object, so
// pointers to the store stay good. False leaves the former settings handler, identity map and
// logics as they were.
bool DatabaseProvider::reopenDatabase() {
    // A connection still open would go on reading the replaced file.
    closeDatabase();
    // The handler made next reads the file: what the one before holds in memory is written first.
    if (auto settings = settingsHandler())
        settings->flushPendingWrite();
    if (!openAndMigrate())
        return false;
    makeSettingsHandler();
    BaseSettingsHandler::setDefaultBaseSettingHandler(settingsHandler());
    // The records in the identity map and the arrays of the logics describe the old file, so both
    // are emptied before the cloud step works on the new one.
    clearIdentityMap();
    // One list serves both loops: each logic cleared here gets its perform() below, and a logic
    // first made by the step in between is in neither.
    const auto logics = cachedLogics();
    for (const auto& logic : logics)
        logic->clearArrays();
    auto services = dataStoreServices();
    if (services.writeToBaseFromFirstRun)
        services.writeToBaseFromFirstRun(*this);
    // A second pass, so that no logic performs before all are cleared and the cloud step is done.
    for (const auto& logic : logics)
        logic->perform();

    std::weak_ptr<BaseProvider> weak = weak_from_this();
    qLoadData()->async([weak, update = services.updateBankInfoDatabase] {
        auto self = std::static_pointer_cast<DatabaseProvider>(weak.lock());
        // The version is noted only when the refresh reports that it ran; otherwise the next
        // refresh after start tries again. The handler is fetched at this moment, so the note goes
        // to the one in use then.
        if (self && update && update(*self))
            self->settingsHandler()->setLastUpdateBankInfoAppVersion(bundleVersion());
    });
    return true;
}

// Service row -----------------------------------------------------------------------------------

std::optional<SystemInfo> DatabaseProvider::systemInfo() const {
    // Hands out a copy. A change to it takes effect only through setSystemInfo, and reaches the
    // file only through updateSystemInfo.
    std::lock_guard lock(fieldsMutex_);
    return systemInfo_;
}

void DatabaseProvider::setSystemInfo(const SystemInfo& info) {
    std::lock_guard lock(fieldsMutex_);
    systemInfo_ = info;
}

bool DatabaseProvider::updateSystemInfo() {
    // Written from a copy, so fieldsMutex_ is not held while the database is busy. False also when
    // no service row has been read yet.
    std::optional<SystemInfo> info = systemInfo();
    if (!info)
        return false;
    return DatabaseUpdater(*this).updateSystemInfo(*info);
}

bool DatabaseProvider::setCurrencyUpdate(double secondsSince1970) {
    {
        // The inner block ends the lock before updateSystemInfo, which takes the same mutex again
        // through systemInfo(). The date stays changed in memory even if the write then fails.
        std::lock_guard lock(fieldsMutex_);
        if (!systemInfo_)
            return false;
        systemInfo_->currencyUpdate = platform::Date(secondsSince1970);
    }
    return updateSystemInfo();
}

// Repair at run time ----------------------------------------------------------------------------

void DatabaseProvider::repearedDatabase() {
    // Also stops a second call: the first one closes the books, so a repeat finds nothing open and
    // shows no second wait window.
    if (!isOpen())
        return;
    closeDatabase();
    auto host = storeHost();
    host->showWaitWindow(kRepairWaitWindowKind);
    std::weak_ptr<BaseProvider> weak = weak_from_this();
    // The repair runs in a later turn of the main queue, after this call has returned with the
    // connection closed and the wait window asked for.
    platform::Queue::main().async([weak] {
        if (auto self = std::static_pointer_cast<DatabaseProvider>(weak.lock()))
            self->endRepairDatabase();
    });
}

void DatabaseProvider::startFullIntegrityTest() {
    const std::weak_ptr<BaseProvider> weak = weak_from_this();
    if (weak.expired())
        return; // not owned by a shared pointer: nobody to repair
    // Taken now, because the background block has only a weak reference and the test needs no
    // store.
    const std::string path = databasePath();
    platform::Queue::global(platform::Queue::Priority::Background).async([weak, path] {
        // Only a test that ran to its end and found damage repairs; a copy that could not be
        // taken (the books busy or closed meanwhile) leaves them as they are.
        if (storeHost()->testIntegrityOfOpenBooks(path) != StoreHost::IntegrityVerdict::Damaged)
            return;
        // The test may take long, so the store is looked up again, and a closed one is not
        // repaired.
        if (const auto self = std::static_pointer_cast<DatabaseProvider>(weak.lock()))
            if (self->isOpen())
                self->scheduleRepair();
    });
}

// Second half of repearedDatabase, run with the books closed. The backup comes first, so that the
// state before the repair is kept.
void DatabaseProvider::endRepairDatabase() {
    if (auto profile = profileForKey(accountPrimaryKey_))
        profileServices()->createBackup(profile, true);
    auto host = storeHost();
    std::uint64_t lostRows = 0;
    // Three outcomes: a failed repair is reported and the last profile forgotten, a repair that
    // lost rows tells how many, and one without loss says nothing. The account is reloaded after
    // each of them, before the wait window goes.
    if (!host->repairDatabaseCountingLostRows(databasePath(), lostRows)) {
        host->showErrorAlert(localizedString("CantRepearedDatabaseMessage"));
        host->forgetLastProfile();
    } else if (lostRows > 0) {
        host->showErrorAlert(repairLossMessage(lostRows));
    }
    host->reloadAccount();
    host->hideWaitWindow();
}

// Fields ----------------------------------------------------------------------------------------

std::shared_ptr<SettingsHandler> DatabaseProvider::settingsHandler() const {
    // The pointer is copied under the lock, so the caller's object stays alive even if
    // reopenDatabase puts another handler in its place. The getters below work the same way.
    std::lock_guard lock(fieldsMutex_);
    return settingsHandler_;
}

std::shared_ptr<Currency> DatabaseProvider::defaultCurrency() {
    std::lock_guard lock(fieldsMutex_);
    return defaultCurrency_;
}

void DatabaseProvider::setDefaultCurrency(std::shared_ptr<Currency> currency) {
    std::lock_guard lock(fieldsMutex_);
    defaultCurrency_ = std::move(currency);
}

std::shared_ptr<ReportProvider> DatabaseProvider::reportProvider() const {
    std::lock_guard lock(fieldsMutex_);
    return reportProvider_;
}

std::shared_ptr<ClassType> DatabaseProvider::defaultClassType() {
    std::lock_guard lock(fieldsMutex_);
    return defaultClassType_;
}

void DatabaseProvider::setDefaultClassType(std::shared_ptr<ClassType> classType) {
    std::lock_guard lock(fieldsMutex_);
    defaultClassType_ = std::move(classType);
}

// Custom icons ----------------------------------------------------------------------------------

bool DatabaseProvider::isCustomGuideImageName(const std::string& name) {
    // The record-key form: 8-4-4-4-12 hexadecimal digits.
    if (name.size() != 36)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The dashes follow from the groups: 8, then 8+1+4 = 13, 18 and 23. With 32 digits and 4
        // dashes the length is 36.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// One to five decimal digits, so "12" is a built-in name and "123456" is not. No name can be both
// built-in and custom, since a custom one has 36 characters.
bool DatabaseProvider::isBuiltInGuideImageName(const std::string& name) {
    return !name.empty() && name.size() <= 5 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// Returns the names without ".png", the form that getImageByName takes. An entry with another
// ending keeps its full name, and an unreadable folder gives an empty list.
std::vector<std::string> DatabaseProvider::getGuideImageNameArray() const {
    std::vector<std::string> names;
    std::string error;
    auto entries = files().contentsOfDirectoryAtPath(getGuideImagesPath(), &error);
    if (!entries) {
        debugLog("CRASH getGuideImageNameArray " + error);
        return names;
    }
    for (const std::string& entry : *entries) {
        std::string name = platform::lastPathComponent(entry);
        // Longer than 4, so a file called just ".png" does not become an empty name.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
            name.resize(name.size() - 4);
        names.push_back(std::move(name));
    }
    // A folder's entries come in no fixed order. The sort compares characters, so "10" stands
    // before "9".
    std::sort(names.begin(), names.end());
    return names;
}

// Stores the picture under a fresh key and returns that name without its extension, as
// getImageByName and deleteGuideImage expect it. An empty string means that nothing can be shown
// under a name.
std::string DatabaseProvider::addGuideImage(const platform::Image& picture) {
    const std::string name = platform::newUuidString();
    const std::string path = getFullGuideImagePath(name + ".png");
    std::string error;
    if (path.empty() || !picture.writePng(path, &error)) {
        debugLog("Error: cannot write the custom icon '" + name + "': " + error);
        return {};
    }
    auto send = dataStoreServices().sendFile;
    if (send && BaseSettingsHandler::useiCloud()) {
        // The block holds copies of the path and the key and no reference to the store, so the
        // upload can still run after the profile is closed.
        platform::Queue::global(platform::Queue::Priority::Background)
            .async([send, path, key = accountPrimaryKey_] { send(path, key); });
    }
    return name;
}

void DatabaseProvider::deleteGuideImage(const std::string& name) {
    // Names of another form, the built-in numbers among them, are ignored, so only an icon the
    // user added can be deleted.
    if (!isCustomGuideImageName(name))
        return;
    std::error_code ignored;
    std::filesystem::remove(getFullGuideImagePath(name + ".png"), ignored);
}

// The form of the name decides where to look: a key in the profile's icons folder, a short number
// in the application's bundle. Any other name gives null, and so does a custom icon whose file is
// missing.
std::shared_ptr<platform::Image> DatabaseProvider::getImageByName(const std::string& name) const {
    if (isCustomGuideImageName(name)) {
        const std::string path = getFullGuideImagePath(name + ".png");
        return files().fileExistsAtPath(path) ? platform::Image::imageWithContentsOfFile(path)
                                              : nullptr;
    }
    if (isBuiltInGuideImageName(name)) {
        // The built-in icons are drawn as SVG resources; a PNG of the name is taken first.
        auto path = platform::Bundle::mainBundle().pathForResource(name, "png");
        return path ? platform::Image::imageWithContentsOfFile(*path)
                    : platform::Image::imageNamed(name + ".png");
    }
    return nullptr;
}

// Refresh after start ---------------------------------------------------------------------------

void DatabaseProvider::updateDataAfterBackgroundOrStartApplication() {
    if (auto settings = settingsHandler()) {
        settings->setShowiCloudVersionWarning(false);
        settings->setShowiCloudLabelTitle(true);
    }
    // The refresh is split: what touches the interface goes to the main queue, the long work on
    // the books to the load queue. Neither is waited for, and their order relative to each other
    // is not fixed.
    std::weak_ptr<BaseProvider> weak = weak_from_this();
    platform::Queue::main().async([weak] {
        if (auto self = std::static_pointer_cast<DatabaseProvider>(weak.lock()))
            self->runMainQueueRefresh();
    });
    qLoadData()->async([weak] {
        if (auto self = std::static_pointer_cast<DatabaseProvider>(weak.lock()))
            self->runLoadQueueRefresh();
    });
    // Called directly, so the cloud start does not wait for the two queued parts.
    startiCloud();
}

void DatabaseProvider::runMainQueueRefresh() {
    updateCurrency();
    showWhatsNewIfNeed();
    auto services = dataStoreServices();
    // A count of 0 is left alone here; showWhatsNewIfNeed sets it to 1 after a first run or an
    // update. The step runs in the background and needs no store.
    if (services.countOfAppLoads && services.incCountOfAppLoads &&
        services.countOfAppLoads() != 0) {
        platform::Queue::global(platform::Queue::Priority::Background)
            .async(services.incCountOfAppLoads);
    }
}

void DatabaseProvider::updateCurrency() {
    auto userDefaults = platform::UserDefaults::standardUserDefaults();
    // Read again at each refresh, because the preference may have changed since the books were
    // opened.
    const bool autoUpdate = userDefaults->boolForKey(kAutoUpdateCurrencyDefault);
    if (autoUpdate != BaseSettingsHandler::autoUpdateCurrency())
        BaseSettingsHandler::setAutoUpdateCurrency(autoUpdate);
    if (!autoUpdate)
        return;
    if (auto start = dataStoreServices().updateCurrencyRatesIfNeed)
        start(*this);
}

// The currency logic clears its delegate itself when a download answers (see
// installDataStoreLogic); the store has nothing more to do with either answer.
void DatabaseProvider::currencyRatesUpdateDidDidFinish() {}

void DatabaseProvider::currencyRatesUpdateDidFailWithError(const std::string& error) {
    debugLog("Currency rates were not updated: " + error);
}

void DatabaseProvider::showWhatsNewIfNeed() {
    const std::string version = bundleVersion();
    const std::optional<std::string> stored = BaseSettingsHandler::lastWhatsNewAppVersion();
    // Three cases: nothing or an empty text stored is a first run, another version is an update,
    // and the same version does nothing.
    const bool firstRun = !stored || stored->empty();
    // On a first run this is true too, since a missing or empty value differs from the running
    // version; the version is therefore recorded in both cases.
    const bool updated = stored != version;
    if (updated)
        BaseSettingsHandler::setLastWhatsNewAppVersion(version);
    auto services = dataStoreServices();
    if (firstRun) {
        // The cloud is asked in the background, and the offer goes back to the main queue to be
        // shown. The count starts at 1 whether or not the offer is made.
        platform::Queue::global(platform::Queue::Priority::Background).async([services] {
            if (services.iCloudAvalible && services.iCloudAvalible() &&
                !BaseSettingsHandler::useiCloudFromUserDefaults() && services.showFirstRunAlert) {
                platform::Queue::main().async(services.showFirstRunAlert);
            }
            if (services.setCountOfAppLoads)
                services.setCountOfAppLoads(1);
        });
        return;
    }
    if (updated) {
        if (services.showWhatsNewAlertIfNeed)
            services.showWhatsNewAlertIfNeed();
        if (services.setCountOfAppLoads)
            services.setCountOfAppLoads(1);
    }
}

// The long part of the refresh, one step after another on the load queue: the bank list, the
// reminders, the one-off repairs, then the automatic and overdue transactions, statistics,
// currencies and statement files. A step without a registered function is passed over.
void DatabaseProvider::runLoadQueueRefresh() {
    auto services = dataStoreServices();
    auto settings = settingsHandler();
    const std::string version = bundleVersion();
    // The tests run from left to right, so the bank list is refreshed only when the version
    // differs, and the version is noted only when the refresh returned true.
    if (settings && settings->lastUpdateBankInfoAppVersion() != version &&
        services.updateBankInfoDatabase && services.updateBankInfoDatabase(*this)) {
        settings->setLastUpdateBankInfoAppVersion(version);
    }
    if (services.setNeedReloadNotification)
        services.setNeedReloadNotification(*this);

    // Each one-off repair moves the counter on only once it has really run; a repair that is
    // missing or failed leaves the counter for the next refresh.
    auto runRepair = [&](int stage, const DataStoreServices::StoreCheck& repair) {
        // Read anew for each repair, so both can run in one refresh: with the counter at 1 the
        // first repair moves it to 2, the second then finds 2 and moves it to 3. If the first
        // fails, the counter stays at 1 and the second is skipped.
        std::optional<SystemInfo> info = systemInfo();
        if (!info || info->versionNumberNotRelativeiCloud != stage || !repair || !repair(*this))
            return;
        info->versionNumberNotRelativeiCloud = stage + 1;
        // Stored in memory first, because updateSystemInfo writes what systemInfo() returns.
        setSystemInfo(*info);
        if (!updateSystemInfo())
            debugLog("Error: the one-off repair counter could not be written.");
    };
    runRepair(1, services.removeDuplicateTransactionSummerTime);
    runRepair(2, services.offReconcilationForAllBalanceNotUseReconcilation);

    // The automatic transactions are registered before the overdue list is worked out, so the list
    // is made from the books as they stand afterwards.
    if (services.registerAutomaticTransactions)
        services.registerAutomaticTransactions(*this);
    if (services.recalculateOverdueTransactionArray)
        services.recalculateOverdueTransactionArray(*this);
    sendStatoraStatisticsDataIfNeed();
    if (services.checkUnknownCurrency)
        services.checkUnknownCurrency(*this);
    if (services.firstLoadOfOfxFiles)
        services.firstLoadOfOfxFiles(*this);
}

void DatabaseProvider::sendStatoraStatisticsDataIfNeed() {
    if (auto send = dataStoreServices().sendStatoraStatisticsDataIfNeed)
        send(*this);
}

void DatabaseProvider::startiCloud() {
    if (auto start = dataStoreServices().startiCloudIfNeed)
        start();
}

// Services ----------------------------------------------------------------------------------------

namespace {

// Guards the registered set, which is read from several queues.
std::mutex servicesMutex;
DataStoreServices& registeredServices() {
    // Made at the first call, so it can be used however early in the start a caller registers or
    // asks.
    static DataStoreServices services;
    return services;
}

// The profiles store's services with the creation of a new profile's books filled in.
class DataStoreProfileServices : public ProfileServices {
public:
    // Keeps the services it wraps and passes every call but createProfileDatabase on to them. They
    // must not be null, as the calls go through without a test.
    explicit DataStoreProfileServices(std::shared_ptr<ProfileServices> inner)
        : inner_(std::move(inner)) {}

    bool createProfileDatabase(const std::string& key) override {
        // Stays false unless the books were really made; the store returned by createDatabase is
        // closed already and is dropped here.
        bool usable = false;
        DatabaseProvider::createDatabase(key, &usable);
        return usable;
    }
    bool iCloudAvalibleAndOn() override { return inner_->iCloudAvalibleAndOn(); }
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& profile) override {
        inner_->sendAccountToiCloud(profile);
    }
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& profile) override {
        inner_->deleteAccountFromiCloud(profile);
    }
    void stopiCloud() override { inner_->stopiCloud(); }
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

} // namespace

// Replaces the whole set, so a slot left empty in the argument loses what was registered. To
// change one slot, start from a copy of the current set.
void setDataStoreServices(DataStoreServices services) {
    std::lock_guard lock(servicesMutex);
    registeredServices() = std::move(services);
}

DataStoreServices dataStoreServices() {
    std::lock_guard lock(servicesMutex);
    return registeredServices();
}

void installDataStoreProfileServices() {
    // Wraps the services registered at this moment, so those that the calls are to be passed on to
    // must be set before.
    setProfileServices(std::make_shared<DataStoreProfileServices>(profileServices()));
}

} // namespace ledrix
