// UserAccountSyncLogic: the profile logic, the profiles store's one logic object for UserAccount.
// It keeps the list of local profiles (rows of `account`) and the list of profiles known only
// from the cloud, reads, adds, edits and deletes profile rows with their keychain items and
// folders, marks the current profile and hands every change to the cloud profile sync.
//
//   auto logic = profiles->accountLogic();
//   logic->addAccount(profile, true);          // row, keychain, folder, books, cloud record
//   logic->deleteAccount(profile, true);       // row, folder, keychain items, cloud tombstone
//   for (const auto& profile : logic->allAccountForList()) ...
//
// Design notes (invariants):
//  0. A profiles database that cannot be read is an error, never an empty list: no default
//     profile is made over it, and a profile's password is written to the keychain only after
//     its row was written.
//  1. A profile password is written only to the profile's keychain item, never to the table. The
//     table keeps its verifier (`passwordVerifier`, written before the keychain), so a protected
//     profile whose keychain lost the item reads as locked, never as a profile without password.
//  2. Deleting a profile (by the user, or by a cloud tombstone) removes its keychain item and the
//     bank-password items of its accounts (owner "<account key>-<profile key>"); rewriting a
//     profile from the cloud deletes it locally but keeps them.
//  3. A profile folder is removed only for a key of the path-safe form.
//  4. Observers are told on the main thread after the change is written; the caller never holds
//     a list lock or a savepoint while they are told.
#pragma once

#include "store/base_logic.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ledrix {

class AccountDataProvider;
class UserAccount;

class UserAccountSyncLogic : public BaseLogic {
public:
    using Profile = std::shared_ptr<UserAccount>;
    using Profiles = std::vector<Profile>;

    explicit UserAccountSyncLogic(std::weak_ptr<BaseProvider> provider);

    static constexpr const char* kDefaultAccountName = "User";
    static std::string defaultAccountPrimaryKey() { return "00000000-0000-0000-0000-000000000001"; }

    // Lists.
    // The local profiles, ordered by name as read. (Hides the base's list of records with the
    // same list as profiles.) A profile's `loading` flag changes only on the main queue, where
    // screens read it, and only when its download starts or ends; reading the list leaves it.
    Profiles arrayObject();
    // The profiles known only from the cloud, without those that are local by now.
    Profiles arrayOnlyCloudAccount();
    void setArrayOnlyCloudAccount(Profiles profiles);
    // The local profiles by name, then the cloud-only ones by name: the profile list's content.
    Profiles allAccountForList();
    void checkContainsObject(const Record& record) override;
    void removeAccountFromAccountArray(const Profile& profile);

    // Rows.
    Record getObject(const std::string& primaryKey) override;
    Profile getProfile(const std::string& primaryKey);
    // Fills the profile from its row and keychain item; false when there is no such row.
    bool reloadFromDataBase(const Profile& profile);
    using BaseLogic::reloadObject;
    bool reloadObject(const Profile& profile) { return reloadFromDataBase(profile); }
    bool accountExistsByPrimaryKey(const std::string& primaryKey);
    Profile getLastAccount();

    // Changes. Each answers whether the row was written (an edit updates the lists and
    // observers either way, as the profile objects are the truth of this run; an add whose row
    // was refused writes nothing else: no keychain item, folder, books or cloud record).
    // Makes the default profile when the list is empty; nothing when the list could not be read.
    void checkForAccount();
    // True when the last read of the profile list failed (the profiles database is unreadable).
    bool listReadFailed() const { return listReadFailed_; }
    void saveLastAccount();
    // Writes the verifier of the profile's password into its row (derived again only after the
    // password changed); false when the row was not written.
    bool recordPasswordVerifier(const Profile& profile);
    bool addAccount(const Profile& profile, bool sendToiCloud);
    bool editAccount(const Profile& profile, bool sendToiCloud);
    bool deleteAccount(const Profile& profile, bool sendToiCloud);
    bool addAccountFromiCloud(const Profile& profile);
    bool editAccountFromiCloud(const Profile& profile);
    // A tombstone from the cloud: the profile goes with its folder and keychain items.
    bool deleteAccountFromiCloud(const Profile& profile);
    void deleteAllAccount();
    void saveDateiCloudOff();
    void setiCloudOn();
    // The cloud's copy replaces the profile: it is backed up and deleted here, keeping its
    // keychain items for the copy that comes in.
    void rewriteAccountFromiCloud(const Profile& profile);

protected:
    Records fillArrayFromDatabase() override;

private:
    std::shared_ptr<AccountDataProvider> store() const;
    bool writeRow(const Profile& profile, bool insert);
    bool storePassword(const Profile& profile);
    bool deleteProfile(const Profile& profile, bool sendToiCloud, bool deleteKeychainItems);
    // Observers are told on the main thread; the caller waits unless it is there already.
    void performAndWait();

    // The last read of the profile list failed (the profiles database is unreadable).
    std::atomic<bool> listReadFailed_{false};
    std::mutex cloudMutex_;
    Profiles onlyCloud_;
};

} // namespace ledrix
