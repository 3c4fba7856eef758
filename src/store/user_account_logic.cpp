/*
 * Keeps the rows of `account`, the keychain items behind them and the profile lists in memory in
 * step with each other. A read goes from the identity map to the row and then to the keychain, so
 * that one loaded object can serve later look-ups of its key. An add or edit writes the row first,
 * then the password verifier, then the keychain item, and tells the observers last; a delete takes
 * the profile out of memory before its row, folder and items. The cloud entry points reuse the
 * same add, edit and delete steps with sending switched off. The list of cloud-only profiles is
 * guarded by `cloudMutex_`, which is not recursive and so is released before any step that can
 * reach the lists or the observers.
 */
#include "store/user_account_logic.h"

#include "store/account_data_provider.h"
#include "store/debug_log.h"
#include "store/profile_services.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/vault_item_keeper.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"

#include <algorithm>
#include <unordered_set>

namespace ledrix {

namespace {

// The sort is stable, so profiles with equal names keep the order they came in and the list does
// not jump between two calls.
void sortByName(UserAccountSyncLogic::Profiles& profiles) {
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
}

} // namespace

UserAccountSyncLogic::UserAccountSyncLogic(std::weak_ptr<BaseProvider> provider)
    : BaseLogic(std::move(provider)) {}

// Answers null when the provider is gone or is of another type, so callers test the result before
// using it. The shared pointer they hold also keeps the store alive until they return.
std::shared_ptr<AccountDataProvider> UserAccountSyncLogic::store() const {
    return std::dynamic_pointer_cast<AccountDataProvider>(provider());
}

// Lists -------------------------------------------------------------------------------------

BaseLogic::Records UserAccountSyncLogic::fillArrayFromDatabase() {
    Records records;
    auto provider = store();
    if (!provider) {
        return records;
    }
    // The keys are gathered first and the profiles loaded after the block, so this statement is
    // out of scope before getProfile prepares statements of its own.
    std::vector<std::string> keys;
    bool read = false;
    {
        Statement statement =
            provider->prepareStatement("SELECT `primaryKey` FROM `account` order by `name`");
        int result = SQLITE_ERROR;
        while ((result = provider->sqlite3Step(statement)) == SQLITE_ROW) {
            keys.push_back(sqliteColumnString(statement, 0));
        }
        // Only a loop that ended in SQLITE_DONE counts as a full read; a statement that was not
        // prepared or a step that failed does not. If the third step fails after two rows, `keys`
        // holds two entries and those two profiles are still loaded, but listReadFailed_ becomes
        // true and checkForAccount makes no default profile.
        read = statement && result == SQLITE_DONE;
    }
    listReadFailed_ = !read;
    if (!read) {
        debugLog("Error: the profiles database cannot be read: '" + provider->lastErrorMessage() +
                 "'.");
    }
    for (const std::string& key : keys) {
        // A key whose row has gone since the query, or can no longer be read, gives null and is
        // left out of the list.
        if (Profile profile = getProfile(key)) {
            records.push_back(profile);
        }
    }
    return records;
}

UserAccountSyncLogic::Profiles UserAccountSyncLogic::arrayObject() {
    Profiles profiles;
    for (const Record& record : BaseLogic::arrayObject()) {
        if (auto profile = std::dynamic_pointer_cast<UserAccount>(record)) {
            profiles.push_back(std::move(profile));
        }
    }
    return profiles;
}

// Entries that have become local are erased from `onlyCloud_` itself, not just from the answer.
// With A and B in the cloud list and B and C local, A alone remains, and later calls start from
// that.
UserAccountSyncLogic::Profiles UserAccountSyncLogic::arrayOnlyCloudAccount() {
    // The local list is taken before the lock, since arrayObject can lead to a database read and
    // `cloudMutex_` should not be held across it.
    Profiles local = arrayObject();
    std::unordered_set<std::string> localKeys;
    for (const Profile& profile : local) {
        localKeys.insert(profile->primaryKey());
    }
    std::lock_guard lock(cloudMutex_);
    std::erase_if(onlyCloud_, [&](const Profile& profile) {
        return localKeys.contains(profile->primaryKey());
    });
    // The copy is made while the lock is still held, so the caller can walk its own vector while
    // another thread replaces the list.
    return onlyCloud_;
}

void UserAccountSyncLogic::setArrayOnlyCloudAccount(Profiles profiles) {
    std::lock_guard lock(cloudMutex_);
    onlyCloud_ = std::move(profiles);
}

// Each part is sorted by itself before they are joined, so a cloud-only profile never stands among
// the local ones: local "Zoe" and "Ann" with cloud-only "Bob" give Ann, Zoe, Bob.
UserAccountSyncLogic::Profiles UserAccountSyncLogic::allAccountForList() {
    Profiles local = arrayObject();
    Profiles cloud = arrayOnlyCloudAccount();
    sortByName(local);
    sortByName(cloud);
    local.insert(local.end(), cloud.begin(), cloud.end());
    return local;
}

void UserAccountSyncLogic::checkContainsObject(const Record& record) {
    if (!record) {
        return;
    }
    // Another object of the same key leaves every list, this one takes its place.
    {
        std::lock_guard lock(cloudMutex_);
        // The record's own object is spared by the pointer test. If it stands in the cloud-only
        // list it stays there until arrayOnlyCloudAccount finds its key among the local profiles.
        std::erase_if(onlyCloud_, [&](const Profile& other) {
            return other.get() != record.get() && other->primaryKey() == record->primaryKey();
        });
    }
    BaseLogic::checkContainsObject(record);
}

// Matches by key and not by pointer, so the list entry goes even when the caller holds a different
// object for the same profile.
void UserAccountSyncLogic::removeAccountFromAccountArray(const Profile& profile) {
    if (!profile) {
        return;
    }
    for (const Record& record : BaseLogic::arrayObject()) {
        if (record->primaryKey() == profile->primaryKey()) {
            checkRemoveObject(record);
        }
    }
}

// Rows --------------------------------------------------------------------------------------

BaseLogic::Record UserAccountSyncLogic::getObject(const std::string& primaryKey) {
    return getProfile(primaryKey);
}

// Looks in the identity map first and touches the database only when the key is not mapped. The
// object is filled before it is offered to the map, so other threads cannot find a half-loaded
// profile there.
UserAccountSyncLogic::Profile UserAccountSyncLogic::getProfile(const std::string& primaryKey) {
    auto provider = store();
    if (!provider) {
        return nullptr;
    }
    if (auto mapped = std::dynamic_pointer_cast<UserAccount>(provider->getObject(primaryKey))) {
        return mapped;
    }
    auto profile = std::make_shared<UserAccount>(primaryKey);
    // Without a row nothing is mapped, so an unknown key leaves no empty profile behind.
    if (!reloadFromDataBase(profile)) {
        return nullptr;
    }
    // The caller gets the object the map answers with, which need not be the one just loaded: when
    // two threads load the same key at once, both can end up with the same object.
    return std::dynamic_pointer_cast<UserAccount>(provider->mapObjectIfAbsent(primaryKey, profile));
}

// Works in two stages, the row and then the password. Only a missing store, profile or row answers
// false; a keychain failure still answers true, with the profile marked as having an unreadable
// password, so it stays in the list but locked.
bool UserAccountSyncLogic::reloadFromDataBase(const Profile& profile) {
    auto provider = store();
    if (!provider || !profile) {
        return false;
    }
    {
        Statement statement = provider->prepareStatement(
            "SELECT `primaryKey`, `name`, `isLast`, `email`, `dateLastSendiCloud`, "
            "`dateLastChangeAccount`, `allDataSendToiCloud`, `allFilesDownload`, "
            "`dateDownloadFile`, `typeDownloadDatabase`, `enableResetPassword` FROM account "
            "WHERE primaryKey=?");
        sqliteBindString(statement, 1, profile->primaryKey());
        if (provider->sqlite3Step(statement) != SQLITE_ROW) {
            return false;
        }
        // Result columns count from 0 while bound parameters count from 1. Column 0 is the key the
        // profile already has, so reading starts at column 1, and the indexes below must follow
        // the order of the SELECT.
        profile->setName(sqliteColumnString(statement, 1));
        profile->setIsLast(sqliteColumnInt(statement, 2) != 0);
        profile->setEmail(sqliteColumnString(statement, 3));
        profile->setDateLastSendiCloud(
            dateWithTimeInterval(static_cast<double>(sqliteColumnInt64(statement, 4))));
        profile->setDateLastChangeAccount(
            dateWithTimeInterval(static_cast<double>(sqliteColumnInt64(statement, 5))));
        profile->setAllDataSendToiCloud(sqliteColumnInt(statement, 6) != 0);
        profile->setAllFilesDownload(sqliteColumnInt(statement, 7) != 0);
        profile->setDateDownloadFile(
            dateWithTimeInterval(static_cast<double>(sqliteColumnInt64(statement, 8))));
        // Reading the row is not a change of mode: the remembered previous mode stays.
        std::int32_t previous = profile->previousMainTypeDownloadDatabase();
        profile->setTypeDownloadDatabase(sqliteColumnInt(statement, 9));
        profile->setPreviousMainTypeDownloadDatabase(previous);
        profile->setEnableResetPassword(sqliteColumnInt(statement, 10) != 0);
    }
    // What the row says of the password; a database from before the column reads as nothing.
    std::string rowVerifier;
    {
        // Asked in a statement of its own, because naming a column the table lacks would make the
        // whole SELECT above fail, and the profile would not load at all.
        Statement statement =
            provider->prepareStatement("SELECT `passwordVerifier` FROM account WHERE primaryKey=?");
        sqliteBindString(statement, 1, profile->primaryKey());
        if (provider->sqlite3Step(statement) == SQLITE_ROW) {
            rowVerifier = sqliteColumnString(statement, 0);
        }
    }
    auto item = profile->passwordWrapper();
    if (item->loadFailed() || profile->passwordUnreadable()) {
        // The keychain failed before: read it again, it may have been mended since.
        profile->forgetPasswordWrapper();
        item = profile->passwordWrapper();
    }
    if (item->loadFailed()) {
        // Taken as "no password", an unreadable item would let anyone in.
        debugLog("The password of profile '" + profile->primaryKey() +
                 "' cannot be read from the keychain: " + item->loadError());
        profile->setPassword("");
        // The text doubles as the mark that the password is unreadable. When the keychain gives no
        // message the status number stands in, so status 5 gives "keychain error 5" and the reason
        // is never blank.
        profile->setPasswordUnreadable(item->loadError().empty()
                                           ? "keychain error " + std::to_string(item->loadStatus())
                                           : item->loadError());
        // The row's verifier is kept in the object although the password is unknown, because
        // rowVerifierFor writes this same text back on the next edit. Dropping it would turn the
        // row into one of a profile without a password.
        profile->setStoredPasswordVerifier(rowVerifier, std::nullopt);
        return true;
    }
    // The mark of an earlier failure is cleared here, before the branches below, as the last of
    // them may set it again for a different reason.
    profile->setPasswordUnreadable(std::nullopt);
    std::string password = item->password();
    if (!password.empty()) {
        profile->setPassword(password);
        // Pairs the row's verifier with the password it is taken to belong to, so a later edit
        // with an unchanged password can keep the text instead of deriving a new one. An empty
        // verifier gets no password beside it, which leaves it to be made at the next write.
        profile->setStoredPasswordVerifier(
            rowVerifier, rowVerifier.empty() ? std::nullopt : std::optional(std::move(password)));
        return true;
    }
    // From here the keychain was readable but held no password in clear, which has three outcomes:
    // a verifier in the item makes the profile known by that verifier, a verifier only in the row
    // makes it unreadable, and neither means it has no password.
    profile->setPassword("");
    profile->setStoredPasswordVerifier(rowVerifier, std::nullopt);
    std::optional<std::string> verifier = item->objectForKey(platform::kSecAttrDescription);
    if (verifier && !verifier->empty()) {
        profile->setPasswordVerifier(PasswordVerifier::fromString(*verifier));
    } else if (!rowVerifier.empty()) {
        // The row says the profile has a password and the keychain holds none: the item was lost
        // with a deleted or replaced keychain. Read as "no password", that would let anyone in.
        debugLog("The keychain holds no password for profile '" + profile->primaryKey() +
                 "', which has one.");
        profile->setPasswordUnreadable(localizedString("KeychainItemMissingReason"));
    }
    return true;
}

namespace {

// The verifier text the row is to keep for the profile's password: the one it keeps while the
// password is unchanged (or cannot be read), a new one after a change, "" without password.
std::string rowVerifierFor(const UserAccount& profile) {
    if (profile.passwordUnreadable() || profile.storedPasswordVerifierIsCurrent()) {
        return profile.storedPasswordVerifier();
    }
    // Making a verifier can throw. The row then keeps the text it had, since an empty one would
    // say that the profile has no password.
    try {
        std::optional<PasswordVerifier> verifier = profile.passwordVerifierForRecord();
        return verifier ? verifier->stringValue() : std::string();
    } catch (const std::exception& error) {
        debugLog(std::string("cannot make the password verifier of a profile: ") + error.what());
        return profile.storedPasswordVerifier();
    }
}

} // namespace

// Has to come after the INSERT when a profile is added: an UPDATE that matches no row also ends in
// SQLITE_DONE, so called earlier it would store nothing and still answer true.
bool UserAccountSyncLogic::recordPasswordVerifier(const Profile& profile) {
    auto provider = store();
    if (!provider || !profile) {
        return false;
    }
    std::string text = rowVerifierFor(*profile);
    Statement statement =
        provider->prepareStatement("UPDATE account SET `passwordVerifier`=? WHERE primaryKey=?");
    sqliteBindString(statement, 1, text);
    sqliteBindString(statement, 2, profile->primaryKey());
    if (provider->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to update with message '" + provider->lastErrorMessage() + "'.");
        return false;
    }
    // A password is remembered beside the verifier only when both exist. A profile known by its
    // verifier alone, or one without a password, passes nullopt.
    std::optional<std::string> forPassword;
    if (!text.empty() && !profile->password().empty()) {
        forPassword = profile->password();
    }
    // The object takes over the new text only after the row has it, so a refused update leaves the
    // two agreeing on the old verifier.
    profile->setStoredPasswordVerifier(std::move(text), std::move(forPassword));
    return true;
}

// Asks the table itself and neither the identity map nor the lists, so a profile held only in
// memory does not count. A query that fails also answers false.
bool UserAccountSyncLogic::accountExistsByPrimaryKey(const std::string& primaryKey) {
    auto provider = store();
    if (!provider) {
        return false;
    }
    Statement statement = provider->prepareStatement("SELECT * FROM account WHERE primaryKey = ?");
    sqliteBindString(statement, 1, primaryKey);
    return provider->sqlite3Step(statement) == SQLITE_ROW;
}

UserAccountSyncLogic::Profile UserAccountSyncLogic::getLastAccount() {
    auto provider = store();
    if (!provider) {
        return nullptr;
    }
    // The key is copied out and the statement closed before getProfile runs its own queries. No
    // row with isLast set, or a failed read, gives null.
    std::optional<std::string> key;
    {
        Statement statement =
            provider->prepareStatement("SELECT primaryKey FROM account WHERE isLast = 1 ");
        if (provider->sqlite3Step(statement) == SQLITE_ROW) {
            key = sqliteColumnString(statement, 0);
        }
    }
    return key ? getProfile(*key) : nullptr;
}

// Changes -----------------------------------------------------------------------------------

bool UserAccountSyncLogic::writeRow(const Profile& profile, bool insert) {
    auto provider = store();
    if (!provider) {
        return false;
    }
    // Neither statement names `passwordVerifier`: an edit leaves that column as it was, and
    // recordPasswordVerifier writes it separately.
    Statement statement = provider->prepareStatement(
        insert ? "INSERT INTO account (`primaryKey`, `name`, `isLast`, `email`, "
                 "`dateLastSendiCloud`, `dateLastChangeAccount`, `allDataSendToiCloud`, "
                 "`allFilesDownload`, `dateDownloadFile`, `typeDownloadDatabase`, "
                 "`enableResetPassword`) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
               : "UPDATE account SET name=?, isLast=?, email=?, dateLastSendiCloud = ?, "
                 "dateLastChangeAccount = ?, `allDataSendToiCloud` = ?, `allFilesDownload` = ?, "
                 "`dateDownloadFile` = ?, `typeDownloadDatabase` = ?, `enableResetPassword` = ? "
                 "WHERE primaryKey=?");
    // The ten shared values sit one place later in the INSERT, whose first parameter is the key.
    // There the name is 2 and `enableResetPassword` is 2 + 9 = 11; in the UPDATE they are 1 and
    // 10, and the key follows as 11. A new column shifts these numbers in both statements.
    int first = insert ? 2 : 1;
    if (insert) {
        sqliteBindString(statement, 1, profile->primaryKey());
    }
    sqliteBindString(statement, first, profile->name());
    sqliteBindInt(statement, first + 1, profile->isLast() ? 1 : 0);
    sqliteBindString(statement, first + 2, profile->email());
    sqliteBindInt64(statement, first + 3, storedSeconds(profile->dateLastSendiCloud()));
    sqliteBindInt64(statement, first + 4, storedSeconds(profile->dateLastChangeAccount()));
    sqliteBindInt(statement, first + 5, profile->allDataSendToiCloud() ? 1 : 0);
    sqliteBindInt(statement, first + 6, profile->allFilesDownload() ? 1 : 0);
    sqliteBindInt64(statement, first + 7, storedSeconds(profile->dateDownloadFile()));
    sqliteBindInt(statement, first + 8, profile->typeDownloadDatabase());
    sqliteBindInt(statement, first + 9, profile->enableResetPassword() ? 1 : 0);
    if (!insert) {
        sqliteBindString(statement, 11, profile->primaryKey());
    }
    if (provider->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog(std::string(insert ? "Error: failed to insert into the database with message '"
                                    : "Error: failed to update with message '") +
                 provider->lastErrorMessage() + "'.");
        return false;
    }
    return true;
}

bool UserAccountSyncLogic::storePassword(const Profile& profile) {
    auto item = profile->passwordWrapper();
    bool stored = item->setPassword(profile->password());
    // A profile known by its verifier only keeps the verifier beside its (empty) password; one
    // with a password in clear drops any verifier kept before.
    std::string verifier;
    if (profile->password().empty() && profile->passwordVerifier()) {
        verifier = profile->passwordVerifier()->stringValue();
    }
    // The call stands left of `&&` so that it runs even when the password was not stored; the
    // other way round, a first failure would skip the verifier.
    stored = item->setObjectForKey(verifier, platform::kSecAttrDescription) && stored;
    if (!stored) {
        debugLog("Couldn't update the Keychain Item.");
    }
    return stored;
}

// The logic must be owned by a shared_ptr, as shared_from_this needs one. The closure holds that
// pointer, so the object outlives a notification that is put off until after a commit.
void UserAccountSyncLogic::performAndWait() {
    auto provider = store();
    auto self = std::static_pointer_cast<UserAccountSyncLogic>(shared_from_this());
    auto notify = [self] {
        // A sync onto the main queue from the main thread would wait for itself forever, so there
        // the observers are called directly.
        if (platform::Queue::isMainThread()) {
            self->perform();
        } else {
            platform::Queue::main().sync([self] { self->perform(); });
        }
    };
    // Inside a savepoint the wait would hold the store's lock against the main thread: the
    // observers are told once the savepoint has been released.
    if (provider) {
        provider->performAfterCommit(notify);
    } else {
        notify();
    }
}

void UserAccountSyncLogic::checkForAccount() {
    // This call comes before the test of listReadFailed_ because it may be what reads the list and
    // sets that flag.
    if (!arrayObject().empty()) {
        return;
    }
    // An empty list read from a profiles database that could not be read says nothing about
    // the profiles: a default profile made now would take the real one's key and keychain item.
    if (listReadFailed_) {
        return;
    }
    auto profile = std::make_shared<UserAccount>(defaultAccountPrimaryKey());
    profile->setName(kDefaultAccountName);
    // Marks the new profile in its row, so getLastAccount finds it at the next look-up.
    profile->setIsLast(true);
    profile->setPassword("");
    profile->setTypeDownloadDatabase(0);
    addAccount(profile, true);
}

void UserAccountSyncLogic::saveLastAccount() {
    auto provider = store();
    if (!provider) {
        return;
    }
    Profile current = provider->lastAccount();
    // The flags are cleared on the listed objects first and set on the current one afterwards, as
    // it is normally one of them. It is set by its own pointer, which also covers an object that
    // is not in the list.
    for (const Profile& profile : arrayObject()) {
        profile->setIsLast(false);
    }
    if (current) {
        current->setIsLast(true);
    }
    // Both updates run in one savepoint, as between them no row is marked. Going from A to B, the
    // first sets A and B to 0 and the second sets B to 1. Without a current profile the first
    // alone is the whole change, and every row stays at 0.
    bool written = provider->performInSavepoint([&] {
        if (!provider->execute("UPDATE account SET isLast=0")) {
            return false;
        }
        if (!current) {
            return true;
        }
        Statement statement =
            provider->prepareStatement("UPDATE account SET isLast=1  WHERE primaryKey=?");
        sqliteBindString(statement, 1, current->primaryKey());
        return provider->sqlite3Step(statement) == SQLITE_DONE;
    });
    if (!written) {
        debugLog("Error: failed to update with message '" + provider->lastErrorMessage() + "'.");
    }
}

bool UserAccountSyncLogic::addAccount(const Profile& profile, bool sendToiCloud) {
    auto provider = store();
    if (!profile || !provider) {
        return false;
    }
    // A date that is already set is kept, so a profile arriving from the cloud is stored with the
    // change date it came with.
    if (!profile->dateLastChangeAccount()) {
        profile->setDateLastChangeAccount(platform::Date::now());
    }
    // The password goes to the keychain only once the row is written: a profile whose row was
    // refused must not replace the keychain item of another one with the same key.
    bool written = writeRow(profile, true);
    if (!written) {
        return false;
    }
    recordPasswordVerifier(profile);
    storePassword(profile);
    provider->hideAccountFolder(profile);
    if (sendToiCloud) {
        auto services = profileServices();
        // A failure here is only logged: the row and the keychain item are already written, and
        // the profile is still listed and announced.
        if (!services->createProfileDatabase(profile->primaryKey())) {
            debugLog("Failed to create the database of profile '" + profile->primaryKey() + "'.");
        }
        // Asked on the main queue, once the work at hand is over: on a first start the profiles
        // store adds its default profile before the shell keeps the store that tells whether the
        // cloud is on, and before the cloud's part registers the services that send records, so
        // the services are those registered when the job runs. The record is marked there too,
        // as screens read it there.
        platform::Queue::main().async([profile] {
            auto cloud = profileServices();
            if (!cloud->iCloudAvalibleAndOn())
                return;
            profile->setAction(UserAccountAction::Added);
            // The sending itself leaves the main queue again, so the screens do not wait for it.
            // The job holds both the services and the profile until it has run.
            platform::Queue::global(platform::Queue::Priority::Background).async([cloud, profile] {
                cloud->sendAccountToiCloud(profile);
            });
        });
    }
    addToIdentityMapAndLists(profile);
    performAndWait();
    return written;
}

bool UserAccountSyncLogic::editAccount(const Profile& profile, bool sendToiCloud) {
    if (!profile || !store()) {
        return false;
    }
    // A change made here gets a new date because it is about to be sent. One that came from the
    // cloud passes false and keeps the date of its record; it is stamped only if it has none.
    if (!profile->dateLastChangeAccount() || sendToiCloud) {
        profile->setDateLastChangeAccount(platform::Date::now());
    }
    bool written = writeRow(profile, false);
    // The row's verifier before the keychain: cut short between the two, the profile reads as
    // protected rather than open. An item that cannot be read is never written over.
    if (written) {
        recordPasswordVerifier(profile);
        if (!profile->passwordUnreadable()) {
            storePassword(profile);
        }
    }
    if (sendToiCloud) {
        auto services = profileServices();
        // Whether the cloud is on is asked when the job runs and not when the edit is made, so
        // switching it off in between keeps the record from being sent.
        platform::Queue::global(platform::Queue::Priority::Background).async([services, profile] {
            if (services->iCloudAvalibleAndOn()) {
                profile->setAction(UserAccountAction::Edited);
                services->sendAccountToiCloud(profile);
            }
        });
    }
    // A profile object read from the cloud replaces the one loaded before for its key, in the
    // identity map as in the lists, so later look-ups find what was stored.
    addToIdentityMapAndLists(profile);
    performAndWait();
    return written;
}

// Takes the profile out of memory first, then deletes the row, the folder and, if asked, the
// keychain items, and tells the observers at the end. A refused DELETE is logged and answered with
// false but does not stop the later steps.
bool UserAccountSyncLogic::deleteProfile(const Profile& profile, bool sendToiCloud,
                                         bool deleteKeychainItems) {
    auto provider = store();
    if (!profile || !provider) {
        return false;
    }
    const std::string key = profile->primaryKey();
    removeFromIdentityMapAndLists(profile);
    bool written = false;
    {
        Statement statement = provider->prepareStatement("DELETE FROM account WHERE primaryKey=?");
        sqliteBindString(statement, 1, key);
        written = provider->sqlite3Step(statement) == SQLITE_DONE;
        if (!written) {
            debugLog("Error: failed to delete from database with message '" +
                     provider->lastErrorMessage() + "'.");
        }
    }
    Profile current = provider->lastAccount();
    // Compared by key, since the store's current profile may be a different object from the one
    // passed in.
    bool wasCurrent = current && current->primaryKey() == key;
    if (wasCurrent) {
        provider->setLastAccount(nullptr);
    }
    if (std::optional<std::string> folder = profile->accountPath()) {
        auto& files = platform::FileManager::defaultManager();
        std::string error;
        // A folder that does not exist is no error, as a profile may never have had one.
        if (files.fileExistsAtPath(*folder) && !files.removeItemAtPath(*folder, &error)) {
            debugLog(error);
        }
    } else {
        debugLog("cannot delete the folder of profile '" + key +
                 "': the key is not of the form of a profile key");
    }
    if (deleteKeychainItems) {
        VaultItemKeeper::deleteItem(kProfilePasswordService, key);
        // The leading dash belongs to the suffix, as owners have the form "<account key>-<profile
        // key>". For a profile key K9 the suffix is "-K9": the items of a1-K9 and a2-K9 go, that
        // of a1-K8 stays.
        VaultItemKeeper::deleteItemsWithOwnerSuffix(kBankPasswordService, "-" + key);
        // The object's own keeper still believes in the deleted item; were the object stored
        // again with the same password, it would write nothing.
        profile->setPrimaryKey(key);
    }
    if (sendToiCloud && provider->useiCloud()) {
        auto services = profileServices();
        profile->setAction(UserAccountAction::Deleted);
        // The deletion gets its own date before it is handed over, so the tombstone carries the
        // time of the delete and not that of the last edit.
        profile->setDateLastChangeAccount(platform::Date::now());
        services->deleteAccountFromiCloud(profile);
        // The cloud is stopped only when the current profile was deleted, and after its tombstone
        // has been handed over; deleting another profile leaves it running.
        if (wasCurrent) {
            services->stopiCloud();
        }
    }
    provider->removeObjectForKey(key);
    performAndWait();
    return written;
}

bool UserAccountSyncLogic::deleteAccount(const Profile& profile, bool sendToiCloud) {
    return deleteProfile(profile, sendToiCloud, true);
}

bool UserAccountSyncLogic::addAccountFromiCloud(const Profile& profile) {
    if (!profile) {
        return false;
    }
    {
        // The lock ends with this block, before addAccount. That call tells the observers, and one
        // that asks for allAccountForList takes the same mutex and would block forever.
        std::lock_guard lock(cloudMutex_);
        std::erase_if(onlyCloud_, [&](const Profile& other) {
            return other->primaryKey() == profile->primaryKey();
        });
    }
    onMainQueue([profile] { profile->setLoading(false); });
    // Passes false so that a record just received is not sent straight back to the cloud.
    return addAccount(profile, false);
}

bool UserAccountSyncLogic::editAccountFromiCloud(const Profile& profile) {
    if (!profile) {
        return false;
    }
    {
        std::lock_guard lock(cloudMutex_);
        std::erase_if(onlyCloud_, [&](const Profile& other) {
            return other->primaryKey() == profile->primaryKey();
        });
    }
    onMainQueue([profile] { profile->setLoading(false); });
    // With false the edit keeps the cloud's change date and sends nothing back.
    return editAccount(profile, false);
}

bool UserAccountSyncLogic::deleteAccountFromiCloud(const Profile& profile) {
    // No tombstone is sent for a delete that the cloud itself reported, but the keychain items go
    // as in a delete by the user.
    return deleteProfile(profile, false, true);
}

void UserAccountSyncLogic::deleteAllAccount() {
    // The loop walks the vector arrayObject returned, which is separate from the logic's own list,
    // so deleteProfile can take entries out of that list meanwhile.
    for (const Profile& profile : arrayObject()) {
        deleteProfile(profile, false, true);
    }
    clearArrays();
    // Locked only after the deletions, because each of them tells the observers, who may need this
    // mutex.
    std::lock_guard lock(cloudMutex_);
    onlyCloud_.clear();
}

void UserAccountSyncLogic::saveDateiCloudOff() {
    for (const Profile& profile : arrayObject()) {
        // A profile that has been sent before keeps that date; only one without a date gets the
        // present time.
        if (!profile->dateLastSendiCloud()) {
            profile->setDateLastSendiCloud(platform::Date::now());
        }
        profile->setAllDataSendToiCloud(false);
        // Writes the row without sending. The change date stays as it was unless the profile had
        // none, so switching the cloud off does not look like an edit.
        editAccount(profile, false);
    }
}

void UserAccountSyncLogic::setiCloudOn() {
    auto provider = store();
    if (!provider) {
        return;
    }
    auto services = profileServices();
    for (const Profile& profile : arrayObject()) {
        profile->setAllDataSendToiCloud(false);
        profile->setTypeDownloadDatabase(0);
        services->createBackup(profile, true);
    }
    // One UPDATE without a WHERE clause resets all the rows at once, including any whose object is
    // not loaded; the loop above brings the loaded objects to the same values.
    Statement statement = provider->prepareStatement(
        "UPDATE account SET `allDataSendToiCloud` = ?, `typeDownloadDatabase` = ?");
    sqliteBindInt(statement, 1, 0);
    sqliteBindInt(statement, 2, 0);
    if (provider->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to update with message '" + provider->lastErrorMessage() + "'.");
    }
}

void UserAccountSyncLogic::rewriteAccountFromiCloud(const Profile& profile) {
    auto provider = store();
    if (!profile || !provider) {
        return;
    }
    auto services = profileServices();
    // The backup comes before either delete below, as deleteProfile removes the profile's folder.
    services->createBackup(profile, true);
    Profile current = provider->lastAccount();
    if (current && current->primaryKey() == profile->primaryKey()) {
        // The open database is closed before deleteProfile removes the folder. Neither a tombstone
        // nor a keychain delete is asked for, since the profile lives on in the cloud and its copy
        // needs the same passwords.
        services->closeOpenProfileDatabase();
        deleteProfile(profile, false, false);
        provider->setLastAccount(nullptr);
        // With no last account set this clears `isLast` in every row, so getLastAccount finds none
        // when the account is reloaded on the next line.
        saveLastAccount();
        services->reloadAccount();
        return;
    }
    deleteProfile(profile, false, false);
}

} // namespace ledrix
