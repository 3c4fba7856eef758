// The profile's books against the cloud's copy: the check of a downloaded copy and its taking the
// place of the open books, joining the cloud or restoring a backup made elsewhere.
#include "sync/cloud_user_account_sync_logic.h"

#include "exchange/backup/database_repair.h"
#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/profile_services.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_logic.h"
#include "sync/cloud_user_account_sync_shared.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/queue.h"
#include "platform/services/file_coordinator.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

namespace ledrix {

namespace {

// The record of a take-over of the cloud's books by a profile that takes a password with them:
// in the profile's folder, written before the profile takes the password and removed once its
// books are the cloud's. It holds the verifier of the password taken ("passwordVerifier"), so
// that the next start can tell whether the profile had taken it when the program stopped.
constexpr const char* kTakeOverFileName = "CloudBooksTakeOver.plist";

std::optional<std::string> takeOverPath(const UserAccount& profile) {
    auto folder = profile.accountPath();
    if (!folder)
        return std::nullopt;
    return platform::appendingPathComponent(*folder, kTakeOverFileName);
}

bool writeTakeOver(const std::string& path, const PasswordVerifier& verifier) {
    platform::PropertyListDictionary entries;
    entries.set("passwordVerifier", platform::PropertyListValue(verifier.propertyListDictionary()));
    try {
        platform::writePropertyListFile(path, entries, platform::PropertyListFormat::Xml);
        return true;
    } catch (const std::exception& failure) {
        debugLog(std::string("cannot write the record of the books' take-over: ") + failure.what());
        return false;
    }
}

std::optional<PasswordVerifier> readTakeOver(const std::string& path) {
    try {
        const platform::PropertyListValue value = platform::readPropertyListFile(path);
        const auto* entries = value.asDictionary();
        const auto* verifier = entries ? entries->find("passwordVerifier") : nullptr;
        return verifier ? PasswordVerifier::fromPropertyList(*verifier) : std::nullopt;
    } catch (const std::exception& failure) {
        debugLog(std::string("the record of the books' take-over does not read: ") +
                 failure.what());
        return std::nullopt;
    }
}

// A program started with LEDRIX_TEST_KILL_AT naming `point` is killed there, as a user's program
// may be at any moment (the tests of an interrupted take-over).
void killHereWhenTesting(const char* point) {
    const char* wanted = std::getenv("LEDRIX_TEST_KILL_AT");
    if (wanted && std::strcmp(wanted, point) == 0)
        std::raise(SIGKILL);
}

} // namespace

// ---- Database ----------------------------------------------------------------------------------

bool CloudUserAccountSyncLogic::checkSizeAndInterityDatabaseTo(const std::string& path) {
    std::error_code error;
    if (!profileCloudIsFile(path))
        return false;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size == 0)
        return false;
    if (DatabaseRepair::testIntegritye(path))
        return true;
    return DatabaseRepair::repairDatabase(path);
}

bool CloudUserAccountSyncLogic::onlyReplaceDatabaseAccount(const UserAccount& profile) {
    auto database = accountDatabasePath(profile);
    auto downloaded = localiCloudDatabase(profile);
    if (!database || !downloaded || !profileCloudIsFile(*downloaded))
        return false;
    std::string error;
    if (!platform::replaceItemAtPath(*database, *downloaded, &error)) {
        debugLog("Cannot replace the books of profile '" + profile.primaryKey() + "': " + error);
        return false;
    }
    // The journal of the replaced file would be applied to the new one.
    std::error_code ignored;
    std::filesystem::remove(*database + "-wal", ignored);
    std::filesystem::remove(*database + "-shm", ignored);
    std::filesystem::remove(*database + "-journal", ignored);
    return true;
}

// ---- Database replacement -----------------------------------------------------------------------

bool CloudUserAccountSyncLogic::needReplaceDownloadDatabase(const Profile& profile) const {
    auto downloaded = profile ? localiCloudDatabase(*profile) : std::nullopt;
    return profile && profile->typeDownloadDatabase() == 1 && downloaded &&
           profileCloudIsFile(*downloaded);
}

bool CloudUserAccountSyncLogic::needRestoreBackupDownloadDatabase(const Profile& profile) const {
    auto downloaded = profile ? localiCloudDatabase(*profile) : std::nullopt;
    return profile && profile->typeDownloadDatabase() == 4 && downloaded &&
           profileCloudIsFile(*downloaded);
}

bool CloudUserAccountSyncLogic::reopenAfterFailedReplace(DatabaseProvider& store) {
    const bool reopened = store.reopenDatabase();
    bool show = false;
    {
        std::lock_guard lock(mutex_);
        show = !databaseErrorShown_;
        databaseErrorShown_ = true;
    }
    if (show)
        platform::Queue::main().async([] {
            Messager::showErrorAlertWihMessage(localizedString("ErrorWorkDatabaseMessage"));
        });
    return reopened;
}

std::optional<std::optional<CloudUserAccountSyncLogic::RecordPassword>>
CloudUserAccountSyncLogic::recordPasswordToTake(const UserAccount& profile) const {
    auto path = accountiCloudUrl(profile);
    if (!path || !profileCloudIsFile(*path))
        return std::nullopt;
    static const platform::ArchiveClassAllowList allowed{"UserAccount"};
    auto record = SyncLogic::readObject(*path, allowed).recordAs<UserAccount>();
    if (!record || record->primaryKey() != profile.primaryKey() ||
        record->action() == UserAccountAction::Deleted)
        return std::nullopt;
    std::optional<RecordPassword> none;
    if (!record->hasPassword())
        return none;
    const bool same =
        record->passwordVerifier()
            ? profile.passwordVerifier() == record->passwordVerifier() ||
                  (!profile.password().empty() && record->accountPasswordEqual(profile.password()))
            : profile.password() == record->password();
    if (same)
        return none;
    if (record->passwordVerifier())
        return RecordPassword{*record->passwordVerifier(), std::nullopt,
                              record->enableResetPassword()};
    // A record of the older form carries the password itself.
    return RecordPassword{PasswordVerifier::make(record->password()), record->password(),
                          record->enableResetPassword()};
}

bool CloudUserAccountSyncLogic::swapInCloudBooks(const Profile& profile, DatabaseProvider& store,
                                                 bool joining) {
    auto logic = profileLogic();
    if (!logic || !automaticBackup(*profile))
        return false;
    // The cloud's books come with the password that guards them, both or neither: the profile
    // takes the record's password before its books are replaced, under a record of the
    // take-over written first; a program stopped in between finishes the take-over at its next
    // start, before anything asks for the password or shows the books
    // (finishInterruptedTakeOvers). A record that cannot be read now replaces nothing (the next
    // pass tries again); a replacement that fails gives the profile its own password back.
    //
    // The changes of the books that are about to go are set aside first; that writes the
    // profile, which must not carry the record's password before the take-over is on record.
    if (auto journal = store.getLogicForType<Sync>())
        if (auto changes = std::dynamic_pointer_cast<CloudSyncLogic>(journal->cloudLogic())) {
            if (joining)
                changes->archiveLocalBooksForJoining();
            else
                changes->archiveLocalNotSyncData();
        }
    killHereWhenTesting("cloud-books-archived");
    std::optional<std::optional<RecordPassword>> toTake;
    try {
        toTake = recordPasswordToTake(*profile);
    } catch (const std::exception& failure) {
        debugLog(std::string("The verifier of a cloud record's password cannot be made: ") +
                 failure.what());
    }
    if (!toTake) {
        debugLog("The books of profile '" + profile->primaryKey() +
                 "' stay: its cloud record cannot be read");
        return false;
    }
    const bool tookPassword = toTake->has_value();
    const std::string ownPassword = profile->password();
    const auto ownVerifier = profile->passwordVerifier();
    const bool ownResetEnabled = profile->enableResetPassword();
    const auto giveOwnPasswordBack = [&] {
        profile->setPassword(ownPassword);
        profile->setPasswordVerifier(ownVerifier);
        profile->setEnableResetPassword(ownResetEnabled);
    };
    const auto takeOver = takeOverPath(*profile);
    if (tookPassword) {
        const RecordPassword& taken = **toTake;
        if (!takeOver || !writeTakeOver(*takeOver, taken.verifier))
            return false;
        killHereWhenTesting("cloud-books-marked");
        if (taken.password)
            profile->setPassword(*taken.password);
        else
            profile->setPasswordVerifier(taken.verifier);
        profile->setEnableResetPassword(taken.enableResetPassword);
        if (!logic->editAccountFromiCloud(profile)) {
            giveOwnPasswordBack();
            platform::FileManager::defaultManager().removeItemAtPath(*takeOver);
            return false;
        }
        killHereWhenTesting("cloud-books-password-taken");
    }
    store.closeDatabase();
    if (!onlyReplaceDatabaseAccount(*profile)) {
        if (tookPassword) {
            giveOwnPasswordBack();
            logic->editAccountFromiCloud(profile);
            platform::FileManager::defaultManager().removeItemAtPath(*takeOver);
        }
        reopenAfterFailedReplace(store);
        return false;
    }
    killHereWhenTesting("cloud-books-swapped");
    if (tookPassword) {
        // The login checks the profiles store's current profile: it holds the password too.
        if (auto profilesStore = profiles())
            if (auto current = profilesStore->lastAccount();
                current && current != profile && current->primaryKey() == profile->primaryKey()) {
                current->setPassword(profile->password());
                current->setPasswordVerifier(profile->passwordVerifier());
                current->setEnableResetPassword(profile->enableResetPassword());
            }
        platform::FileManager::defaultManager().removeItemAtPath(*takeOver);
        // Asked before the new books open: the login screen is up before any of them is shown.
        if (auto services = profileServices())
            services->askForPasswordOfOpenProfile();
    }
    return true;
}

void CloudUserAccountSyncLogic::finishInterruptedTakeOvers() {
    auto logic = profileLogic();
    if (!logic)
        return;
    auto& files = platform::FileManager::defaultManager();
    for (const auto& profile : logic->arrayObject()) {
        const auto path = profile ? takeOverPath(*profile) : std::nullopt;
        if (!path || !files.fileExistsAtPath(*path))
            continue;
        const auto taken = readTakeOver(*path);
        const auto downloaded = localiCloudDatabase(*profile);
        const bool booksWaiting = downloaded && profileCloudIsFile(*downloaded);
        const bool passwordTaken =
            taken && (profile->passwordVerifier() == taken ||
                      (!profile->password().empty() && taken->matches(profile->password())));
        // Stopped before the profile took the password: neither was taken, and the take-over
        // runs again in full when the cloud is met. Stopped after it: the waiting books follow
        // the password now, before the login asks for it.
        if (booksWaiting && passwordTaken) {
            if (!onlyReplaceDatabaseAccount(*profile)) {
                debugLog("The take-over of the cloud's books by profile '" + profile->primaryKey() +
                         "' cannot be finished; it is tried again");
                continue;
            }
            debugLog("The take-over of the cloud's books by profile '" + profile->primaryKey() +
                     "' was finished at start");
        }
        files.removeItemAtPath(*path);
    }
}

bool CloudUserAccountSyncLogic::replaceDatabaseAccount(const Profile& profile) {
    auto store = openStore();
    auto logic = profileLogic();
    if (!profile || !store || !logic || store->accountPrimaryKey() != profile->primaryKey())
        return false;
    if (!swapInCloudBooks(profile, *store, true))
        return false;
    const bool reopened = store->reopenDatabase();
    profile->setTypeDownloadDatabase(2);
    logic->editAccountFromiCloud(profile);
    startDataiCloudIfNeed();
    if (!reopened) {
        std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
        platform::Queue::main().async([weak] {
            if (auto self = weak.lock())
                self->showAlertReWrite(localizedString("CurrentAccountMergeWithiCloud"));
        });
        closeLastAccount();
    }
    return true;
}

bool CloudUserAccountSyncLogic::restoreBackupOniCloud(const Profile& profile) {
    auto store = openStore();
    auto logic = profileLogic();
    if (!profile || !store || !logic || store->accountPrimaryKey() != profile->primaryKey())
        return false;
    if (auto stored = logic->getProfile(profile->primaryKey()); stored && stored != profile) {
        logic->reloadObject(profile);
    }
    if (profile->typeDownloadDatabase() != 4)
        return false;
    decreaseStatusiCloudSync(kCloudStatusRestoreWaiting);
    if (!swapInCloudBooks(profile, *store, false))
        return false;
    const int previous = profile->previousMainTypeDownloadDatabase();
    profile->setTypeDownloadDatabase(2);
    profile->setAllFilesDownload(false);
    logic->editAccountFromiCloud(profile);
    if (!store->reopenDatabase())
        closeLastAccount();
    startDataiCloudIfNeed();
    if (previous == 2) {
        std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
        platform::Queue::main().async([weak] {
            if (auto self = weak.lock())
                self->showAlertReWrite(localizedString("CurrentAccountReplaceFromiCloud"));
        });
    }
    return true;
}

} // namespace ledrix
