/*
 * Keeps two profile stores in one process and moves journal changes between them as files. The
 * open data store is global to the process, so work on a device's books is preceded by use(), and
 * exchange() switches from the sender to the receiver halfway. SetUp builds both devices in turn
 * around one shared recording cloud, and TearDown takes them apart in reverse order of dependency.
 */
#include "sync/two_devices_fixture.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/profile_schema.h"
#include "store/reference_archive_classes.h"
#include "store/transaction_type.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <gtest/gtest.h>

namespace ledrix::testing {

std::string DeviceDataStore::iconFolder() const {
    return platform::appendingPathComponent(accountPath(), "CustomGuideImages");
}

std::string DeviceDataStore::getFullGuideImagePath(const std::string& fileName) const {
    // A name that childPath refuses gives an empty string, and since the check comes first, no
    // folder is created for it.
    auto checked = platform::childPath(iconFolder(), fileName);
    if (!checked)
        return {};
    platform::FileManager::defaultManager().createDirectoryAtPath(iconFolder(), true);
    return checked.path;
}

void TwoDevicesTest::SetUp() {
    PlatformTest::SetUp();
    registerReferenceArchiveClasses();
    registerSyncArchiveClass();
    cloud = std::make_shared<RecordingCloud>();
    // The lambda holds its own reference to the cloud, so both journals made below get the same
    // object; TearDown drops it by installing an empty factory.
    SyncLogic::setCloudLogicFactory([cloud = cloud](SyncLogic&) { return cloud; });
    const char* names[] = {"phone", "tablet"};
    for (int side = 0; side < 2; ++side) {
        Device& device = devices_[side];
        std::string base = folder.path(names[side]);
        platform::FileManager::defaultManager().createDirectoryAtPath(base, true);
        device.store =
            std::make_shared<DeviceDataStore>(platform::appendingPathComponent(base, "books.sql"),
                                              platform::appendingPathComponent(base, "profile"));
        ASSERT_TRUE(device.store->initializeDatabase());
        ASSERT_TRUE(createProfileSchema(*device.store));
        device.store->info.syncCount = 1;
        use(device);
        Statement insert = device.store->prepareUncachedStatement(
            "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`) "
            "VALUES ('USD', 'USD', '$', 1, 1)");
        ASSERT_EQ(device.store->sqlite3Step(insert), SQLITE_DONE);
        insert.finalize();
        device.store->currency = device.store->getLogicForType<Currency>()->currency("USD");
        // The && chain stops at the first fill that fails, and its false result then ends SetUp.
        ASSERT_TRUE(device.store->performInSavepoint([&] {
            return device.store->getLogicForType<TransactionType>()->fillNewDatabase() &&
                   device.store->getLogicForType<ClassType>()->fillNewDatabase() &&
                   device.store->getLogicForType<Categories>()->fillNewDatabase();
        }));
        device.journal = device.store->getLogicForType<Sync>();
        device.payload = std::make_unique<BluetoothSyncLogic>(device.journal);
    }
    // The loop leaves the tablet open, so the phone is opened again for the test body.
    use(phone());
}

void TwoDevicesTest::TearDown() {
    setOpenDataStore({});
    SyncLogic::setCloudLogicFactory({});
    for (Device& device : devices_) {
        device.payload.reset();
        device.journal.reset();
        // TearDown also runs after a failed assertion in SetUp: if the phone's setup failed, the
        // tablet has no store yet.
        if (device.store)
            device.store->closeDatabase();
    }
    PlatformTest::TearDown();
}

void TwoDevicesTest::use(Device& device) {
    setOpenDataStore(device.store);
}

std::vector<std::string> TwoDevicesTest::sendFolderNames(Device& device) {
    // A folder that can't be listed counts as empty, so carryFiles then returns true without
    // carrying anything.
    return platform::FileManager::defaultManager()
        .contentsOfDirectoryAtPath(device.payload->sendPath())
        .value_or(std::vector<std::string>{});
}

bool TwoDevicesTest::carryFiles(Device& from, Device& to, const std::string& prefix) {
    auto& files = platform::FileManager::defaultManager();
    bool all = true;
    for (const std::string& name : sendFolderNames(from)) {
        if (name.rfind(prefix, 0) != 0)
            continue;
        auto bytes =
            files.contentsAtPath(platform::appendingPathComponent(from.payload->sendPath(), name));
        // receiveFile stands left of && so that it runs even after a refusal: with the second of
        // three files refused, the third is still delivered and the result is false.
        all = to.payload->receiveFile(name, bytes) && all;
    }
    return all;
}

bool TwoDevicesTest::exchange(Device& from, Device& to, std::int32_t syncCount) {
    use(from);
    EXPECT_TRUE(from.payload->archiveDataToSyncCount(syncCount));
    // Files left by an earlier carryFiles would otherwise be merged along with this exchange.
    BluetoothSyncLogic::clearPath(to.payload->receivePath());
    EXPECT_TRUE(carryFiles(from, to));
    use(to);
    bool merged = to.payload->unarchiveReceiveData();
    BluetoothSyncLogic::clearPath(to.payload->receivePath());
    return merged;
}

Rows TwoDevicesTest::rows(Device& device, const std::string& sql) {
    return queryRows(*device.store, sql);
}

std::string TwoDevicesTest::scalar(Device& device, const std::string& sql) {
    Rows found = rows(device, sql);
    return found.empty() || found[0].empty() ? std::string("<none>") : found[0][0];
}

} // namespace ledrix::testing
