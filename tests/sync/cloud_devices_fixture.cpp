/*
 * Plays several devices inside one process that sync a profile through a folder standing in for
 * the cloud. A device has its own documents folder, store, journal and cloud logic, while the open
 * data store is one shared setting that has to be switched to the device about to work. SetUp
 * installs a factory that finds the device by its journal's store, so a device must be entered in
 * that map before its cloud logic is requested. TearDown stops the sync, looks for secrets in the
 * cloud files and then takes the devices apart.
 */
#include "sync/cloud_devices_fixture.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/data_store_hooks.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/profile_schema.h"
#include "store/reference_archive_classes.h"
#include "store/transaction.h"
#include "store/transaction_type.h"
#include "sync/cloud_status.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/services/cloud_container.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ledrix::testing {

// Lies under the same .tmpiCloudPath root that SetUp hands to the cloud logic, so the two have to
// change together.
std::string CloudDevice::stagingFolder() const {
    return documents + "/.tmpiCloudPath/Ledrix/." + kCloudProfileKey;
}

// Matches the firstRunRoot given in SetUp, with the profile folder directly below it.
std::string CloudDevice::firstRunFolder() const {
    return documents + "/.firstRunPath/." + kCloudProfileKey;
}

void CloudDevicesTest::SetUp() {
    PlatformTest::SetUp();
    registerReferenceArchiveClasses();
    registerSyncArchiveClass();
    // Kept so that TearDown can put back the services found here.
    savedServices_ = dataStoreServices();
    setStatusiCloudSync(0);
    cloudFolder = folder.path("cloud");
    platform::FileManager::defaultManager().createDirectoryAtPath(cloudFolder, true);
    CloudSyncLogic::install([this](SyncLogic& journal) {
        // A journal whose store was not entered by addDevice makes at() throw.
        CloudDevice* device = byStore_.at(journal.provider().get());
        CloudSyncLogic::Environment environment;
        environment.container = device->container;
        environment.keyValueStore = platform::UbiquitousKeyValueStore::make(device->container);
        environment.stagingRoot =
            platform::appendingPathComponent(device->documents, ".tmpiCloudPath");
        environment.firstRunRoot =
            platform::appendingPathComponent(device->documents, ".firstRunPath");
        // These callbacks read the device when they are called, so a test can flip the switch or
        // replace the profile after the logic was made. The plain pointer holds because devices_
        // owns the devices through unique_ptr, and their addresses don't move when the list grows.
        environment.cloudSwitchOn = [device] { return device->cloudSwitch; };
        environment.currentProfile = [device] { return device->profile; };
        environment.saveProfile = [device](const std::shared_ptr<UserAccount>& profile) {
            // Nothing is written to a store; the flag alone is noted for the test to look at.
            device->storedAllSent = profile->allDataSendToiCloud();
        };
        environment.showVersionWarning = [device] { ++device->versionWarnings; };
        // Holds the lock for as long as the caller keeps the returned object, so work of two
        // devices can't switch the open store under each other. The pointer itself is null, but
        // its deleter still runs when the last copy goes and unlocks.
        environment.storeWorkScope = [this, device]() -> std::shared_ptr<void> {
            workMutex_.lock();
            setOpenDataStore(device->store);
            return std::shared_ptr<void>(nullptr, [this](void*) { workMutex_.unlock(); });
        };
        return environment;
    });
}

void CloudDevicesTest::TearDown() {
    // Sync is stopped and the queues run dry before the files are read and the stores closed, so
    // no pending work touches either. A device whose setup broke off early may have no cloud
    // logic.
    for (auto& device : devices_)
        if (device->cloud)
            device->cloud->stopiCloud();
    runUntilIdle();
    std::string everything;
    std::error_code error;
    // The error code makes a missing folder an empty walk instead of an exception. The match on
    // "/cloud" also takes in a second cloud folder such as "cloud2" under the test's folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path(), error))
        if (entry.is_regular_file() && entry.path().string().find("/cloud") != std::string::npos)
            if (auto bytes =
                    platform::FileManager::defaultManager().contentsAtPath(entry.path().string()))
                everything.append(bytes->begin(), bytes->end());
    // The profile password set in addDevice is the first of these secrets, so it must not appear
    // as plain bytes in a cloud file.
    for (const auto& secret : secrets)
        EXPECT_EQ(everything.find(secret), std::string::npos) << "a secret in the cloud folder";
    setOpenDataStore({});
    // The factory captured this fixture and must not outlive it.
    SyncLogic::setCloudLogicFactory({});
    setDataStoreServices(savedServices_);
    for (auto& device : devices_) {
        // The cloud logic goes before the journal it was obtained from, and both go before the
        // database is closed.
        device->cloud.reset();
        device->journal.reset();
        if (device->store)
            device->store->closeDatabase();
    }
    // Work queued while letting go still runs here, when the device objects its callbacks point to
    // exist; they are dropped afterwards.
    runUntilIdle();
    devices_.clear();
    PlatformTest::TearDown();
}

// Builds a device in the order its parts need: folders, profile, store and schema, reference data,
// and last the journal with its cloud logic. An empty cloud name joins the shared folder; another
// path gives the device a separate cloud.
CloudDevice& CloudDevicesTest::addDevice(const std::string& name, const std::string& cloud) {
    auto owned = std::make_unique<CloudDevice>();
    CloudDevice& device = *owned;
    // Owned by the list from the start, so TearDown also cleans up a half-built device. The
    // reference stays valid after the move because the object itself stays where it is.
    devices_.push_back(std::move(owned));
    device.name = name;
    device.documents = folder.path(name);
    const std::string profileFolder =
        platform::appendingPathComponent(device.documents, "." + std::string(kCloudProfileKey));
    platform::FileManager::defaultManager().createDirectoryAtPath(profileFolder, true);
    device.container = platform::CloudContainer::make(cloud.empty() ? cloudFolder : cloud);
    device.profile = std::make_shared<UserAccount>();
    device.profile->setPrimaryKey(kCloudProfileKey);
    device.profile->setPassword(secrets.front());
    device.profile->setTypeDownloadDatabase(2);
    device.store = std::make_shared<DeviceDataStore>(
        platform::appendingPathComponent(profileFolder, "books.sql"), profileFolder);
    // Has to come before cloudLogic() is called below, since the factory looks the device up here.
    byStore_[device.store.get()] = &device;
    EXPECT_TRUE(device.store->initializeDatabase());
    EXPECT_TRUE(createProfileSchema(*device.store));
    device.store->info.syncCount = 1;
    use(device);
    // The currency row goes in by plain SQL, because the lookup that sets the store's currency
    // needs it to be there.
    Statement insert = device.store->prepareUncachedStatement(
        "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`) "
        "VALUES ('USD', 'USD', '$', 1, 1)");
    EXPECT_EQ(device.store->sqlite3Step(insert), SQLITE_DONE);
    insert.finalize();
    device.store->currency = device.store->getLogicForType<Currency>()->currency("USD");
    // The three fills share one savepoint; the first that fails skips the rest and passes false
    // on.
    EXPECT_TRUE(device.store->performInSavepoint([&] {
        return device.store->getLogicForType<TransactionType>()->fillNewDatabase() &&
               device.store->getLogicForType<ClassType>()->fillNewDatabase() &&
               device.store->getLogicForType<Categories>()->fillNewDatabase();
    }));
    device.journal = device.store->getLogicForType<Sync>();
    device.cloud = std::dynamic_pointer_cast<CloudSyncLogic>(device.journal->cloudLogic());
    // An EXPECT, because the ASSERT macros can't be used in a function that returns a value. The
    // cast gives null if the journal has another kind of cloud logic.
    EXPECT_TRUE(device.cloud);
    return device;
}

// The setting is shared by the whole process, so it has to be made again whenever a test turns to
// another device.
void CloudDevicesTest::use(CloudDevice& device) {
    setOpenDataStore(device.store);
}

// The result is that of the start call, but it is returned after the queues have run, so a test
// sees the state the first sync work left.
bool CloudDevicesTest::start(CloudDevice& device) {
    use(device);
    const bool started = device.journal->startiCloud();
    runUntilIdle();
    return started;
}

// The cloud-side counterpart of the staging folder, with the same Ledrix subfolder and profile
// name.
std::string CloudDevicesTest::containerProfileFolder(const std::string& cloud) const {
    return (cloud.empty() ? cloudFolder : cloud) + "/Ledrix/." + kCloudProfileKey;
}

// Subfolders are neither listed nor entered, and a missing folder gives an empty list. The names
// are sorted because a directory walk has no fixed order.
std::vector<std::string> CloudDevicesTest::filesIn(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<Payee> CloudDevicesTest::addPayee(CloudDevice& device, const std::string& name) {
    use(device);
    auto payee = std::make_shared<Payee>();
    payee->setName(name);
    EXPECT_TRUE(device.store->getLogicForType<Payee>()->addObject(payee));
    return payee;
}

std::shared_ptr<Balance> CloudDevicesTest::addAccount(CloudDevice& device,
                                                      const std::string& name) {
    use(device);
    auto account = std::make_shared<Balance>();
    account->setName(name);
    account->setBalanceType(Balance::kCash);
    EXPECT_TRUE(device.store->getLogicForType<Balance>()->addObject(account));
    return account;
}

std::shared_ptr<Transaction> CloudDevicesTest::book(CloudDevice& device, double sum,
                                                    const std::string& accountKey) {
    use(device);
    auto t = std::make_shared<Transaction>();
    auto types = device.store->getLogicForType<TransactionType>();
    t->setTransactionType(types->transactionType(*TransactionType::primaryKeyForIndentifier(0)));
    t->setSum(sum);
    t->setDate(platform::Date::now());
    // The account is looked up in this device's own store, so one made on another device has to
    // arrive here first.
    t->setCashFlow(device.store->getLogicForType<Balance>()->account(accountKey));
    EXPECT_TRUE(device.store->getLogicForType<Transaction>()->addWithRegisteredObject(t, false));
    return t;
}

// Written by plain SQL, past the logic objects that the other helpers go through. The code serves
// as key, name and symbol, and isDefault 0 leaves USD as the default.
void CloudDevicesTest::addCurrency(CloudDevice& device, const std::string& code) {
    Statement insert = device.store->prepareUncachedStatement(
        "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`) "
        "VALUES (?, ?, ?, 1, 0)");
    sqliteBindValues(insert, {code, code, code});
    EXPECT_EQ(device.store->sqlite3Step(insert), SQLITE_DONE);
}

Rows CloudDevicesTest::rows(CloudDevice& device, const std::string& sql) {
    return queryRows(*device.store, sql);
}

std::string CloudDevicesTest::scalar(CloudDevice& device, const std::string& sql) {
    Rows found = rows(device, sql);
    // The marker tells a query that found no row from one that found an empty text.
    return found.empty() || found[0].empty() ? std::string("<none>") : found[0][0];
}

// Two devices hold the same books when these texts are equal, which is why the lists are sorted by
// key and not left in insertion order. A payee row P1, Ann, 0 becomes "P1|Ann|0|" on its own line.
// Transactions of one type are left out, and the default currency closes the text.
std::string CloudDevicesTest::books(CloudDevice& device) {
    std::string text;
    for (const char* sql :
         {"SELECT primaryKey, name, isDeleted FROM payee ORDER BY primaryKey",
          "SELECT primaryKey, name, parentPrimaryKey, isDeleted FROM category ORDER BY primaryKey",
          "SELECT primaryKey, name, isDeleted FROM balance ORDER BY primaryKey",
          "SELECT primaryKey, sum, cashFlowPrimaryKey, isDeleted FROM transactions WHERE "
          "transactionTypePrimaryKey != 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' ORDER BY "
          "primaryKey",
          "SELECT primaryKey, sum FROM planItem ORDER BY primaryKey",
          "SELECT key FROM currency WHERE isDefault = 1"})
        for (const auto& row : rows(device, sql)) {
            for (const auto& value : row)
                text += value + "|";
            text += "\n";
        }
    return text;
}

} // namespace ledrix::testing
