// Fixture of the synchronisation tests: two devices, each with a profile store of its own in a
// folder of its own (a version-54 database, the built-in types, classes and categories, a default
// currency), and the payload exchange between them as the session would carry it: every file of
// one side's send folder handed to the other side's receiveFile, then merged.
//
//   Device& phone = device(0);
//   use(phone);                                  // the open profile of the running side
//   auto payee = addPayee(phone, "Grocer");
//   EXPECT_TRUE(exchange(phone, tablet));        // phone's journal from counter 0 to tablet
#pragma once

#include "logic/reference_test_support.h"
#include "store/sync_logic.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"
#include "sync/bluetooth_sync_logic.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix::testing {

// The reference store with the profile's custom-icon folder, where received icons go.
class DeviceDataStore : public ReferenceDataStore {
public:
    using ReferenceDataStore::ReferenceDataStore;
    std::string getFullGuideImagePath(const std::string& fileName) const override;
    std::string iconFolder() const;
};

struct Device {
    std::shared_ptr<DeviceDataStore> store;
    std::shared_ptr<SyncLogic> journal;
    std::unique_ptr<BluetoothSyncLogic> payload;
};

class TwoDevicesTest : public ledrix::test::PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    Device& phone() { return devices_[0]; }
    Device& tablet() { return devices_[1]; }
    // Makes the device's store the open profile.
    void use(Device& device);
    // Archives `from`'s journal rows from `syncCount`, hands every file to `to` and merges them
    // there; the result of the merge.
    bool exchange(Device& from, Device& to, std::int32_t syncCount = 0);
    // Hands every file of `from`'s send folder (whose name starts with `prefix`) to `to`'s
    // receiveFile; false when one was refused.
    bool carryFiles(Device& from, Device& to, const std::string& prefix = "");
    std::vector<std::string> sendFolderNames(Device& device);

    // The rows of a query as texts (NULL as "NULL").
    Rows rows(Device& device, const std::string& sql);
    std::string scalar(Device& device, const std::string& sql);

    ledrix::test::TemporaryFolder folder;
    std::shared_ptr<RecordingCloud> cloud;

private:
    Device devices_[2];
};

} // namespace ledrix::testing
