// Fixture of the cloud profile tests: one device (documents folder, profiles store with an
// in-memory keychain, the data-store services of the program) over a cloud folder, with the
// cloud profile logic installed. What "another device" put into the cloud is written straight
// into the folder (records, tombstones, mirrors), so every case of the reconciliation can be set
// up exactly.
//
//   switchCloudOn();                                   // wish on, decision, first pass
//   writeRecord(remoteProfile("Remote"));               // a record of another device
//   pass();                                             // the query looks again, a pass runs
#pragma once

#include "store/user_account.h"
#include "support/data_store_fixture.h"
#include "support/temporary_folder.h"
#include "sync/cloud_user_account_sync_logic.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix::testing {

inline constexpr const char* kRemoteProfileKey = "7A1C0E55-1111-4000-8000-0000000000A1";
inline constexpr const char* kProfilePassword = "Cl0ud-Pr0file-Secret";

class CloudProfilesTest : public ledrix::test::DataStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the logic (again) with the fixture's environment.
    void installLogic();
    // The wish on, a decision, and the passes that follow it.
    void switchCloudOn();
    // Lets the query look at the folder again and the pass run.
    void pass();
    std::shared_ptr<DatabaseProvider> openDefaultProfile();
    // The logic installed and the default profile opened a second after the start, with one
    // payee "Local" of its own: the device before it meets the cloud's copy of the profile.
    std::shared_ptr<DatabaseProvider> openProfileWithLocalPayee();

    // <cloud>/Ledrix/.accounts and its parts.
    std::string accountsFolder() const;
    std::string recordPath(const std::string& key) const;
    std::string mirrorPath(const std::string& key, const std::string& relative = "") const;

    std::shared_ptr<UserAccount> remoteProfile(const std::string& name,
                                               const std::string& key = kRemoteProfileKey);
    void writeRecord(const std::shared_ptr<UserAccount>& profile);
    // A profile database holding one payee of the given name, put into the mirror of `key`.
    void writeMirrorDatabase(const std::string& key, const std::string& payeeName);
    // The names of the payees of a database file.
    static std::vector<std::string> payeesIn(const std::string& database);
    std::shared_ptr<UserAccount> localProfile(const std::string& key);
    std::vector<std::string> backupFiles() const;
    // Every byte of the cloud folder.
    std::string cloudBytes() const;

    ledrix::test::TemporaryFolder scratch;
    std::string cloudFolder;
    std::shared_ptr<CloudUserAccountSyncLogic> logic;
    std::shared_ptr<DatabaseProvider> store;
    // The automatic backup answers this (nothing: the real backup).
    std::optional<bool> backupAnswer;
    int backupsAsked = 0;
    std::vector<std::string> secrets{kProfilePassword};
};

} // namespace ledrix::testing
