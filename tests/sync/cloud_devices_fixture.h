// Fixture of the cloud change-file tests: devices, each with its own documents folder, its own
// books of one profile (the same profile key on every device) and its own container object, all
// over one shared cloud folder, on the virtual clock. The devices' work on their books runs one
// device at a time, each with its own books open (CloudSyncLogic::Environment::storeWorkScope).
//
//   Device& phone = device(0);
//   start(phone); start(tablet);
//   auto payee = addPayee(phone, "Grocer");
//   advance(120);                                 // two push intervals
//   EXPECT_EQ(books(phone), books(tablet));
#pragma once

#include "logic/reference_test_support.h"
#include "store/data_store_hooks.h"
#include "store/sync_logic.h"
#include "store/user_account.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"
#include "sync/cloud_sync_logic.h"
#include "sync/two_devices_fixture.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ledrix::testing {

inline constexpr const char* kCloudProfileKey = "5F1B2C3D-0000-4000-8000-00000000CAFE";

struct CloudDevice {
    std::string name;
    std::string documents;
    std::shared_ptr<DeviceDataStore> store;
    std::shared_ptr<SyncLogic> journal;
    std::shared_ptr<CloudSyncLogic> cloud;
    std::shared_ptr<platform::CloudContainer> container;
    std::shared_ptr<UserAccount> profile;
    bool cloudSwitch = true;
    int versionWarnings = 0;
    // What the profiles store last stored of the profile (none: never saved).
    std::optional<bool> storedAllSent;

    std::string stagingFolder() const;
    std::string firstRunFolder() const;
};

class CloudDevicesTest : public ledrix::test::PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new device over the shared folder (`cloudFolder` for another folder).
    CloudDevice& addDevice(const std::string& name, const std::string& cloudFolder = "");
    CloudDevice& device(std::size_t index) { return *devices_[index]; }
    void use(CloudDevice& device);
    bool start(CloudDevice& device);

    // <cloud>/Ledrix/.<pk>
    std::string containerProfileFolder(const std::string& cloudFolder = "") const;
    // The regular files of a folder, by name (none for a missing folder).
    static std::vector<std::string> filesIn(const std::string& folder);

    std::shared_ptr<Payee> addPayee(CloudDevice& device, const std::string& name);
    std::shared_ptr<Balance> addAccount(CloudDevice& device, const std::string& name);
    std::shared_ptr<Transaction> book(CloudDevice& device, double sum,
                                      const std::string& accountKey);
    void addCurrency(CloudDevice& device, const std::string& code);

    Rows rows(CloudDevice& device, const std::string& sql);
    std::string scalar(CloudDevice& device, const std::string& sql);
    // The books as comparable text (opening balances apart: each device makes its own).
    std::string books(CloudDevice& device);

    ledrix::test::TemporaryFolder folder;
    std::string cloudFolder;
    // Texts that must never reach the cloud folder: TearDown looks at every byte of it. Each
    // device's profile has the first as its password.
    std::vector<std::string> secrets{"Pr0file-Passw0rd"};

private:
    DataStoreServices savedServices_;
    std::recursive_mutex workMutex_;
    std::vector<std::unique_ptr<CloudDevice>> devices_;
    std::map<const BaseProvider*, CloudDevice*> byStore_;
};

} // namespace ledrix::testing
