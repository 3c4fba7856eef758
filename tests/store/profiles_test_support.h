// Helpers of the profiles store's tests: a documents folder and an in-memory keychain of the
// test's own, a store host and profile services that record what they were asked, and profiles
// databases of any version from 1 to 15, built from the column lists each version had (written
// out here independently of the migration code).
#pragma once

#include "store/profile_services.h"
#include "store/store_host.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include "platform/foundation/keychain.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ledrix::testing {

// A keychain store that can be told to fail every call, as a damaged or locked keychain does.
class SwitchableKeychainStore : public platform::MemoryKeychainStore {
public:
    platform::OSStatus modifyItems(
        const std::function<bool(std::vector<platform::PropertyListDictionary>& items)>& change)
        override {
        if (failing) {
            return platform::errSecIO;
        }
        return MemoryKeychainStore::modifyItems(change);
    }
    std::atomic<bool> failing{false};
};

class RecordingStoreHost : public StoreHost {
public:
    void showErrorAlert(const std::string& message) override {
        std::lock_guard lock(mutex);
        alerts.push_back(message);
    }
    std::vector<std::string> shownAlerts() {
        std::lock_guard lock(mutex);
        return alerts;
    }
    std::mutex mutex;
    std::vector<std::string> alerts;
};

class RecordingProfileServices : public ProfileServices {
public:
    bool createProfileDatabase(const std::string& key) override {
        record("create " + key);
        return true;
    }
    bool iCloudAvalibleAndOn() override { return cloudOn; }
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& profile) override;
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& profile) override;
    void stopiCloud() override { record("stop"); }
    void createBackup(const std::shared_ptr<UserAccount>& profile, bool autoCreated) override;
    void closeOpenProfileDatabase() override { record("close"); }
    void reloadAccount() override { record("reload"); }
    void offerPasswordRecovery() override { record("offer recovery"); }

    void record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> recordedCalls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::atomic<bool> cloudOn{false};
    std::mutex mutex;
    std::vector<std::string> calls;
};

// A documents folder, keychain, store host and profile services of the test's own, put back
// when the test ends.
class ProfilesTest : public ledrix::test::PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string documents() const { return documents_; }
    std::string documentsPath(const std::string& relative) const;
    std::string databasePath() const { return documentsPath(".accounts.sql"); }
    // Writes a small file (making its folders); answers its path.
    std::string writeFile(const std::string& relative, const std::string& contents = "data");
    bool exists(const std::string& relative) const;
    std::string readFile(const std::string& relative) const;
    // Every path below the documents folder, sorted, folders with a trailing "/".
    std::vector<std::string> documentsTree() const;

    ledrix::test::TemporaryFolder folder_;
    std::string documents_;
    std::string previousDocuments_;
    std::shared_ptr<SwitchableKeychainStore> keychainStore_;
    std::shared_ptr<platform::Keychain> keychain_;
    std::shared_ptr<RecordingStoreHost> host_;
    std::shared_ptr<RecordingProfileServices> services_;
};

struct LegacyProfile {
    LegacyProfile(std::string key, std::string name, bool isLast = false, std::string password = "")
        : key(std::move(key)), name(std::move(name)), isLast(isLast),
          password(std::move(password)) {}
    std::string key;
    std::string name;
    bool isLast;
    std::string password; // versions 1 to 8 only
    bool iCloud = false;  // versions 10 and 11 only
};

// The columns of `account` and `service` (none before version 2) at a version.
std::vector<std::string> accountColumnsAtVersion(int version);
std::vector<std::string> serviceColumnsAtVersion(int version);
// Writes a profiles database of that version with the given profiles at `path`.
void writeProfilesDatabase(const std::string& path, int version,
                           const std::vector<LegacyProfile>& profiles);

} // namespace ledrix::testing
