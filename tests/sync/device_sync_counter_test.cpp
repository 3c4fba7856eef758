// The partner logic over a real profile store: the new counter goes into the service row.
#include "support/data_store_fixture.h"

#include "sync/device_sync.h"

#include <gtest/gtest.h>

namespace ledrix::test {
namespace {

class DeviceSyncCounterTest : public DataStoreTest {};

TEST_F(DeviceSyncCounterTest, SaveNewSyncCountWritesTheServiceRow) {
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    auto partners = store->getLogicForType<DeviceSync>();
    ASSERT_TRUE(partners->saveNewSyncCount(17));
    EXPECT_EQ(store->systemInfo()->syncCount, 17);
    EXPECT_EQ(single("SELECT syncCount FROM service"), "17");
    EXPECT_EQ(partners->getMyDeviceSync()->syncCount, 17);
    store->closeDatabase();
}

} // namespace
} // namespace ledrix::test
