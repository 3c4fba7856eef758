// Fixture of the tests that open real profile stores: a fresh documents folder and device
// settings, the finance logic's data-store steps installed, a store host that records what the
// store asked of it, and data-store services whose refresh steps record the order they ran in.
//
//   class OpenTest : public ledrix::test::DataStoreTest {};
//   TEST_F(OpenTest, X) { auto store = DatabaseProvider::open(kProfileKey); ... }
#pragma once

#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/store_host.h"
#include "support/platform_fixture.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Keychain;
}

namespace ledrix {
class AccountDataProvider;
}

namespace ledrix::test {

inline constexpr const char* kProfileKey = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
inline constexpr const char* kDefaultProfileKey = "00000000-0000-0000-0000-000000000001";

class RecordingDataStoreHost : public StoreHost {
public:
    void showErrorAlert(const std::string& message) override { record("alert: " + message); }
    void showWaitWindow(int kind) override { record("wait " + std::to_string(kind)); }
    void hideWaitWindow() override { record("hide wait"); }
    void forgetLastProfile() override { record("forget profile"); }
    void reloadAccount() override { record("reload"); }
    bool testIntegrity(const std::string&) override {
        record("integrity test");
        return intact;
    }
    bool repairDatabase(const std::string&) override {
        record("repair");
        return repairs;
    }
    void record(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> takeEvents() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    bool intact = true;
    bool repairs = true;
    std::mutex mutex;
    std::vector<std::string> events;
};

class DataStoreTest : public PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Records a step of the refresh with the queue it ran on ("main: ...", "background: ..." or
    // the serial queue's label).
    void recordStep(const std::string& step);
    std::vector<std::string> takeSteps();
    // Sets every refresh slot of the services to a recorder; the one-off repairs answer
    // `repairsRun` (none: left empty, as while their logic is missing).
    void recordRefreshSteps(std::optional<bool> repairsRun);

    // The profiles store over the documents folder (with an in-memory keychain), registered as
    // the application's; its default profile is kDefaultProfileKey.
    std::shared_ptr<AccountDataProvider> openProfilesStore();

    std::string profileFolder() const;
    std::string documentsPath(const std::string& relative) const;
    // The rows of a query on the profile's database through a connection of its own.
    std::vector<std::vector<std::string>> query(const std::string& sql) const;
    std::string single(const std::string& sql) const;

    std::shared_ptr<RecordingDataStoreHost> host;
    std::shared_ptr<AccountDataProvider> profiles;

private:
    std::mutex stepsMutex_;
    std::vector<std::string> steps_;
};

} // namespace ledrix::test
