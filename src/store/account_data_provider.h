// AccountDataProvider: the profiles store. It keeps the list of the user's profiles in a small
// SQLite database of its own, ".accounts.sql" in the documents folder, apart from the books of
// each profile. The application makes one at launch, before any profile is opened, and keeps it
// until the process ends.
//
//   auto profiles = AccountDataProvider::create();       // places, opens, migrates, loads
//   auto current = profiles->lastAccount();               // the last-used profile, or none
//   auto logic = profiles->accountLogic();                // add, edit, delete profiles
//
// Opening (create): the file is put in place (kept, moved from the visible "accounts.sql" of
// older installations, or made from the version-15 template), opened, its service row read, the
// schema brought to version 15, the profiles loaded (the default profile "User" made when there
// is none) and the current profile found.
//
// Design notes (invariants):
//  1. The migration chain runs only on a database whose service row (or, before version 2, whose
//     `account` table) was read and found old. A file that cannot be opened or read stops the
//     chain with an alert; nothing is then changed on disk. A new installation starts from the
//     template at version 15 and runs no step.
//  2. Each step commits its new version together with its SQL work; a failing step rolls back,
//     is reported and stops the chain, so the next launch runs it again.
//  3. The steps that move files (3 and 7) move only what is present, never replace what is at
//     the target, and remove only folders they emptied themselves: no dot-name and no file they
//     do not know is ever removed. Re-running them is harmless.
//  4. A profile key becomes part of a path only when it is of the path-safe key form
//     (isPathSafeKey); other keys are refused wherever a folder would be named by them.
//  5. Profile passwords live only in the keychain; the migration that moves them there writes
//     the keychain before its table rebuild commits, and a keychain failure rolls the step back.
//     The table keeps each password's verifier, so a protected profile stays locked when the
//     keychain loses its item; the password typed again (checked against the verifier) stores
//     it anew.
//  6. A profiles database that cannot be read is never written: the user hears it once, with the
//     offer to rebuild the list (rebuildProfileList), which keeps the unreadable file aside.
//  7. Two columns of this program's own follow the fifteen steps, added where missing:
//     `passwordVerifier` (note 5) and `booksOnDevice` (1 once the profile's books were opened
//     here).
#pragma once

#include "store/base_provider.h"
#include "store/password_verifier.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ledrix {

class UserAccount;
class UserAccountSyncLogic;

// The service row of the profiles database, in memory. A new instance holds the defaults used
// when the row cannot be read.
struct AccountSystemInfo {
    std::int32_t versionNumber = 1;
    bool showIPadInfo = true;
    bool autoUpdateCurrency = true;
    bool useiCloud = true;
    bool showMacMessage = false;
};

// What reading the service row found.
enum class ServiceRowState {
    Read,            // a row with a version from 1 to 15 (or above: a newer program's)
    LegacyNoService, // no `service` table but a readable `account` table: version 1
    Unreadable,      // no connection, no readable table, no row, or a version below 1
};

// What the documents folder tells of a profile found by its folder alone (its newest backup):
// the list rebuilt from the folders names it so.
struct ProfileFolderDescription {
    std::string name;
    std::string email;
    std::optional<PasswordVerifier> passwordVerifier;
};
using ProfileFolderDescriber =
    std::function<std::optional<ProfileFolderDescription>(const std::string& profileKey)>;

class AccountDataProvider : public BaseProvider {
public:
    static constexpr std::int32_t kCurrentVersion = 15;
    static constexpr const char* kDatabaseFileName = ".accounts.sql";
    static constexpr const char* kLegacyDatabaseFileName = "accounts.sql";

    // Makes the store over the documents folder and runs the opening sequence.
    static std::shared_ptr<AccountDataProvider> create();

    AccountDataProvider();
    ~AccountDataProvider() override;

    // The opening sequence (create calls it once).
    void init();

    std::string databasePath() const override;
    // The documents folder, where the database and the profile folders live.
    std::string documentsPath() const;

    // Steps of the opening sequence, also callable alone.
    // Puts the database file in place; false when no file could be placed.
    bool createEditableCopyOfDatabaseIfNeeded();
    bool openProfilesDatabase();
    ServiceRowState getSystemInfo();
    // Runs the chain from the version read to 15; false when it stopped on an unreadable
    // database or a failed step (an alert was shown).
    bool updateDatabaseVersion();
    // Writes systemInfo into the service row with the statement that fits its version.
    bool updateSystemInfo();

    // True when the opening sequence could not read the profile list (it then wrote nothing).
    bool profileListUnreadable() const;
    // Rebuilds an unreadable profiles database from the profile folders of the documents folder
    // (".<key>" holding "database.sql"): the unreadable file is kept aside as
    // ".accounts.sql.damaged" (numbered when that name is taken), a new database is made, and
    // each folder becomes a row named by the describer (the default profile "User", others
    // "Profile 1", "Profile 2", ... when it knows nothing). The profile whose books changed last
    // becomes the current one. The passwords stay in the keychain, untouched. Answers how many
    // profiles were found; none when no new database could be made (the old file is back).
    std::optional<int> rebuildProfileList();
    static void setProfileFolderDescriber(ProfileFolderDescriber describer);

    void reloadLastAccount();
    bool accountExistsByPrimaryKey(const std::string& primaryKey);
    // Whether the profile's books have been opened on this device (none: no such row). A profile
    // whose books were there once gets no new empty ones when they are missing.
    std::optional<bool> booksOnDevice(const std::string& primaryKey);
    void setBooksOnDevice(const std::string& primaryKey);
    std::int32_t getStatisticProfileCount();

    // Moves a visible profile folder Documents/<key> to Documents/.<key> (its "OfxFiles" go to
    // the documents folder first). False for a key that is not path-safe or a move that failed;
    // true when there was nothing to hide.
    bool hideAccountPKFolder(const std::string& primaryKey);
    bool hideAccountFolder(const std::shared_ptr<UserAccount>& profile);

    std::shared_ptr<UserAccount> lastAccount() const;
    void setLastAccount(std::shared_ptr<UserAccount> profile);
    bool newUser() const { return newUser_; }
    void setNewUser(bool newUser) { newUser_ = newUser; }
    AccountSystemInfo accountSystemInfo() const;
    void setAccountSystemInfo(const AccountSystemInfo& info);
    // The device-wide cloud switch of the service row.
    bool useiCloud() const { return accountSystemInfo().useiCloud; }
    std::shared_ptr<UserAccountSyncLogic> accountLogic();
    // The login's check of a typed password against the profile's (its keychain password, or
    // the verifier of a profile taken from the cloud), in constant time. A success restarts the
    // count of failures; a failure shows "ErrorLoginMessage", from the fourth failure on (since
    // the last success, whatever the profile) as the offer of password recovery when the
    // profile allows it.
    bool checkPassword(std::string_view typed, const std::shared_ptr<UserAccount>& profile);
    std::int32_t countInvalidPasswordEntry() const { return countInvalidPasswordEntry_; }
    // The forgotten-password reset of the current profile: when its books hold an expense or an
    // income of exactly `sum` on the day of `date`, in no plan, in the first account whose name
    // without blanks contains `accountName` without blanks (ASCII letters in any case; "%" and
    // "_" are plain characters), the password is removed (row, keychain, cloud). Shows the
    // outcome in both cases. The books are read on a read-only connection of their own that
    // never creates a missing file, and only for a profile key of the path-safe form.
    bool resetLastAccountPassword(const std::string& accountName, double sum,
                                  std::optional<platform::Date> date);
    void setCountInvalidPasswordEntry(std::int32_t count) { countInvalidPasswordEntry_ = count; }

    // The steps of the chain, by number (1 to 14); for tests and for the chain.
    bool runMigrationStep(int step);

private:
    ServiceRowState serviceRowState() const;
    // Adds the verifier column when missing and records the verifiers of protected profiles
    // that have none yet.
    void keepPasswordVerifiers();
    // A profile whose keychain lost its item, or cannot be read at all, opens with the password
    // its verifier accepts, which is then stored in the keychain again (an unreadable keychain
    // is first set aside for a new one, and the user told that the banks' passwords went).
    bool restorePasswordLostByTheKeychain(std::string_view typed,
                                          const std::shared_ptr<UserAccount>& profile);
    bool placeTemplate(const std::string& target);
    bool migrationStep1();
    bool migrationStep3();
    bool migrationStep5();
    bool migrationStep7();
    bool migrationStep8();
    bool migrationStep9();
    bool migrationStep11();
    bool migrationStep12();
    bool addColumnIfMissing(const char* table, const char* column, const std::string& declaration);
    bool columnExists(const char* table, const char* column);
    bool tableExists(const char* table);
    // The keys of every row of `account`; none when the table cannot be read.
    std::optional<std::vector<std::string>> readProfileKeys();
    void moveProfileFilesIntoFolder(const std::string& key);
    void stopMigration(const std::string& reason);

    mutable std::mutex stateMutex_;
    std::shared_ptr<UserAccount> lastAccount_;
    AccountSystemInfo systemInfo_;
    bool newUser_ = false;
    bool databaseAlertShown_ = false; // the user was told the profiles database failed
    bool profileListUnreadable_ = false;
    ServiceRowState serviceRowState_ = ServiceRowState::Unreadable;
    std::int32_t countInvalidPasswordEntry_ = 0;
};

} // namespace ledrix
