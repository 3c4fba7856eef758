/*
 * Builds the process-wide state a store test runs in and takes it down again: device settings,
 * archive classes, the store host and the service slots. The test opens its store itself; teardown
 * closes the one still open before the globals it relies on are cleared. Refresh steps can be
 * swapped for recorders that append to one mutex-guarded list, in the order they ran. SQL checks
 * use a separate read-only connection, so they see what reached the database and not the store's
 * objects in memory.
 */
#include "support/data_store_fixture.h"

#include "exchange/backup/backuper.h"
#include "logic/reference/data_store_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "store/account_data_provider.h"
#include "store/open_data_store.h"
#include "store/profile_database.h"
#include "store/profile_services.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/sync.h"
#include "store/sync_logic.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"

#include <sqlite3.h>

#include <filesystem>

namespace ledrix::test {

namespace {

void resetDeviceSettings() {
    platform::UserDefaults::resetStandardUserDefaults();
    // The error code keeps remove from throwing, and a settings file that does not exist is no
    // problem.
    std::error_code ignored;
    std::filesystem::remove(platform::UserDefaults::standardUserDefaultsPath(), ignored);
    platform::UserDefaults::resetStandardUserDefaults();
}

} // namespace

void DataStoreTest::SetUp() {
    PlatformTest::SetUp();
    resetDeviceSettings();
    BaseSettingsHandler::registerDeviceDefaults();
    registerReferenceArchiveClasses();
    registerSyncArchiveClass();
    // Change records stay in the journal; no cloud takes them.
    SyncLogic::setCloudLogicFactory({});
    host = std::make_shared<RecordingDataStoreHost>();
    setStoreHost(host);
    // Starts from empty slots, so that nothing set by an earlier test stays in a slot the
    // installation below does not fill.
    setDataStoreServices({});
    installLogicSettingsLookup();
    installDataStoreLogic();
    // No rate download leaves the machine: the tests that need one set their own step.
    DataStoreServices services = dataStoreServices();
    // The services are read after the logic was installed and written back whole, so the other
    // installed steps stay in place.
    services.updateCurrencyRatesIfNeed = nullptr;
    setDataStoreServices(std::move(services));
}

void DataStoreTest::TearDown() {
    if (auto store = openDataStore()) {
        if (auto provider = store->dataProvider())
            provider->closeDatabase();
    }
    setOpenDataStore({});
    BaseSettingsHandler::setDefaultBaseSettingHandler({});
    // Set only by openProfilesStore, so other tests skip this. Queued work runs to its end first,
    // since it may still need the database that is closed next.
    if (profiles) {
        runUntilIdle();
        profiles->closeDatabase();
        profiles.reset();
        BaseSettingsHandler::setAccountProvider({});
        platform::Keychain::setDefaultKeychain(nullptr);
    }
    // Recorders hold a pointer to this fixture, so they must be gone before it is destroyed.
    setDataStoreServices({});
    setBackupHost(nullptr);
    setProfileServices(nullptr);
    setStoreHost(nullptr);
    setProfileTemplatePath({});
    PlatformTest::TearDown();
    resetDeviceSettings();
}

void DataStoreTest::recordStep(const std::string& step) {
    std::lock_guard lock(stepsMutex_);
    // This can be null outside a queue, which is why it is tested before its kind is read. On a
    // serial queue labelled "db" the step "rates" is stored as "db: rates".
    const platform::Queue* queue = platform::Queue::current();
    std::string where = platform::Queue::isMainThread() ? "main: "
                        : queue && queue->kind() == platform::Queue::Kind::Serial
                            ? queue->label() + ": "
                            : "background: ";
    steps_.push_back(where + step);
}

std::vector<std::string> DataStoreTest::takeSteps() {
    std::lock_guard lock(stepsMutex_);
    // Reads and empties the list under one lock, so each call returns just the steps since the
    // last one.
    return std::exchange(steps_, {});
}

void DataStoreTest::recordRefreshSteps(std::optional<bool> repairsRun) {
    DataStoreServices services = dataStoreServices();
    auto step = [this](const char* name) {
        return [this, name](DatabaseProvider&) { recordStep(name); };
    };
    auto check = [this](const char* name, bool answer) {
        return [this, name, answer](DatabaseProvider&) {
            recordStep(name);
            return answer;
        };
    };
    services.updateCurrencyRatesIfNeed = step("rates");
    services.updateBankInfoDatabase = check("bank list", true);
    services.setNeedReloadNotification = step("reminders");
    // Emptied first, so that passing none also removes repairs set earlier.
    services.removeDuplicateTransactionSummerTime = nullptr;
    services.offReconcilationForAllBalanceNotUseReconcilation = nullptr;
    // This asks whether an answer was given, not what it is: false still installs recorders, which
    // then answer false.
    if (repairsRun) {
        services.removeDuplicateTransactionSummerTime = check("summer-time repair", *repairsRun);
        services.offReconcilationForAllBalanceNotUseReconcilation =
            check("reconciliation repair", *repairsRun);
    }
    services.registerAutomaticTransactions = step("automatic");
    services.recalculateOverdueTransactionArray = step("overdue");
    services.sendStatoraStatisticsDataIfNeed = step("statistics");
    services.checkUnknownCurrency = step("unknown currencies");
    services.firstLoadOfOfxFiles = step("statement scan");
    services.startiCloudIfNeed = [this] { recordStep("cloud"); };
    services.showWhatsNewAlertIfNeed = [this] { recordStep("what's new"); };
    services.setCountOfAppLoads = [this](long long count) {
        recordStep("app loads = " + std::to_string(count));
    };
    services.countOfAppLoads = [] { return 0LL; };
    setDataStoreServices(std::move(services));
}

std::shared_ptr<AccountDataProvider> DataStoreTest::openProfilesStore() {
    // The keychain is replaced before the profiles store is created, so the store finds the
    // in-memory one from the start.
    platform::Keychain::setDefaultKeychain(
        std::make_shared<platform::Keychain>(std::make_shared<platform::MemoryKeychainStore>()));
    profiles = AccountDataProvider::create();
    BaseSettingsHandler::setAccountProvider(profiles);
    return profiles;
}

std::string DataStoreTest::documentsPath(const std::string& relative) const {
    return platform::appendingPathComponent(
        platform::FileManager::defaultManager().documentsDirectory(), relative);
}

std::string DataStoreTest::profileFolder() const {
    return documentsPath(std::string(".") + kProfileKey);
}

std::vector<std::vector<std::string>> DataStoreTest::query(const std::string& sql) const {
    std::vector<std::vector<std::string>> result;
    sqlite3* db = nullptr;
    const std::string path = profileFolder() + "/database.sql";
    // Read-only opening does not create a missing database; the test fails and gets no rows.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return result;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // After a failed prepare the statement stays null, so the loop is skipped and finalize
        // does nothing.
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            // An SQL NULL becomes the text "NULL", so it cannot be told from a stored text of that
            // spelling.
            row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        result.push_back(std::move(row));
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

std::string DataStoreTest::single(const std::string& sql) const {
    auto found = query(sql);
    return found.empty() || found[0].empty() ? std::string("<none>") : found[0][0];
}

} // namespace ledrix::test
