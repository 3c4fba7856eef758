// The profiles' uploads: the copies into and out of the container, the profile record and the
// mirror of the profile folder, their removal, and the weekly full upload.
#include "sync/cloud_user_account_sync_logic.h"

#include "exchange/backup/backuper.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/record_keys.h"
#include "store/settings_handler.h"
#include "store/sync_logic.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_sync_logic.h"
#include "sync/cloud_user_account_sync_shared.h"
#include "sync/sync_indicator.h"

#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/uuid.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace ledrix {

// ---- Transfers ---------------------------------------------------------------------------------

bool CloudUserAccountSyncLogic::copyIntoContainer(const std::string& source,
                                                  const std::string& target) {
    // Two things must succeed for true: coordination has to grant the write and the copy itself
    // has to work. `copied` starts false, so a block that is not run counts as a failure.
    std::string error;
    bool copied = false;
    const bool coordinated = fileCoordinator_->coordinateWritingItemAtPath(
        target, platform::FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) {
            int code = 0;
            std::string copyError;
            copied = platform::copyItemAtPath(source, path, &copyError, &code);
            // The copy does not overwrite, so an existing target is removed and the copy tried
            // once more. Removal waits for this particular error code, so a copy failing for
            // another reason, such as an unreadable source, leaves the cloud's present item in
            // place.
            if (!copied && code == platform::kFileWriteFileExistsError) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
                copied = platform::copyItemAtPath(source, path, &copyError, &code);
            }
            if (!copied)
                debugLog("Cannot copy '" + source + "' into the cloud: " + copyError);
        },
        &error);
    if (!coordinated)
        debugLog("Cannot write '" + target + "' in the cloud: " + error);
    return coordinated && copied;
}

// Tells two failures apart. When coordination fails, `readFailed` is set if the caller passed it;
// when the item is not a regular file or the copy fails, the answer is false and the flag is left
// as it was. The flag is not cleared here, so the caller must initialise it.
bool CloudUserAccountSyncLogic::copyFromContainer(const std::string& cloudPath,
                                                  const std::string& localPath, bool* readFailed) {
    std::string error;
    bool copied = false;
    const bool coordinated = fileCoordinator_->coordinateReadingItemAtPath(
        cloudPath, platform::FileCoordinator::ReadingOptions::WithoutChanges,
        [&](const std::string& path) {
            // The check is made on the path that coordination hands over, inside the block, so a
            // link or folder at that place is not copied.
            if (!profileCloudIsFile(path))
                return;
            std::string copyError;
            copied = platform::copyItemAtPath(path, localPath, &copyError);
        },
        &error);
    if (!coordinated && readFailed)
        *readFailed = true;
    return copied;
}

// Walks a file or folder recursively. True also covers what is deliberately left out (a missing
// path, a link, a scratch name, a special file), so such items do not hold back the upload stamp
// in firstSendAccountToiCloud.
bool CloudUserAccountSyncLogic::sendFile(const std::string& localPath, const UserAccount& profile) {
    try {
        std::error_code error;
        // symlink_status looks at the link itself; a status that followed links would let the walk
        // leave the profile folder.
        const auto status = std::filesystem::symlink_status(localPath, error);
        if (!std::filesystem::exists(status) || std::filesystem::is_symlink(status))
            return true;
        const std::string name = platform::lastPathComponent(localPath);
        if (isScratchName(name))
            return true;
        if (std::filesystem::is_directory(status)) {
            bool all = true;
            std::vector<std::string> entries;
            // The names are gathered before any is sent, so the listing is finished before the
            // copying starts. `error` covers opening the folder only; a failure while advancing
            // throws and ends in the catch below.
            for (const auto& entry : std::filesystem::directory_iterator(localPath, error))
                entries.push_back(entry.path().string());
            std::sort(entries.begin(), entries.end());
            for (const auto& entry : entries)
                all = sendFile(entry, profile) && all;
            return all;
        }
        if (!std::filesystem::is_regular_file(status))
            return true;
        auto target = iCloudUrl(localPath, profile);
        if (!target)
            return true;
        if (name == Backuper::kDatabaseFileName) {
            // Only a consistent copy goes up; without one, the books stay where they are.
            const std::string folder =
                platform::appendingPathComponent(Backuper::tempPath(), platform::newUuidString());
            std::filesystem::create_directories(folder, error);
            const std::string copy = platform::appendingPathComponent(folder, name);
            std::string copyError;
            bool sent = false;
            if (Backuper::copyDatabaseFrom(localPath, copy, &copyError))
                sent = copyIntoContainer(copy, *target);
            else
                debugLog("No consistent copy of the books to upload: " + copyError);
            // Reached whether or not the copy was made or sent, so the temporary books do not pile
            // up.
            std::filesystem::remove_all(folder, error);
            return sent;
        }
        copyIntoContainer(localPath, *target);
        return true;
    } catch (const std::exception& exception) {
        // Each recursion level has its own catch: an exception in a subfolder makes that subfolder
        // false, and the parent goes on with its remaining entries.
        debugLog(std::string("Upload to the cloud stopped: ") + exception.what());
        return false;
    }
}

bool CloudUserAccountSyncLogic::firstSendAccountToiCloud(const Profile& profile) {
    if (!profile)
        return false;
    auto folder = accountDataLocalUrl(*profile);
    if (!folder)
        return false;
    // Held for the whole scope, so the indicator is lowered on whichever return is taken.
    SyncIndicatorRaise raised;
    const bool sent = sendFile(*folder, *profile);
    if (sent)
        sendDateWriteProfileDataToiCloud(*profile);
    return sent;
}

// Archives the profile to a temporary file first and replaces the cloud record in one coordinated
// step, so a failed archive leaves the existing record untouched.
bool CloudUserAccountSyncLogic::saveAccountToiCloud(const Profile& profile) {
    if (!profile)
        return false;
    auto target = accountiCloudUrl(*profile);
    if (!target)
        return false;
    SyncIndicatorRaise raised;
    const std::string staged =
        platform::appendingPathComponent(Backuper::tempPath(), platform::newUuidString() + ".data");
    if (!SyncLogic::writeObject(platform::ArchiveObject(profile), staged))
        return false;
    std::error_code ignored;
    // The replacement needs its parent folder, which does not exist before the first record is
    // saved. An error here is ignored because the write below then fails and is reported.
    std::filesystem::create_directories(std::filesystem::path(*target).parent_path(), ignored);
    std::string error;
    bool written = false;
    fileCoordinator_->coordinateWritingItemAtPath(
        *target, platform::FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) {
            written = platform::replaceItemAtPath(path, staged, &error);
        },
        &error);
    // Clears the staged file when the replacement did not take place; after a successful one there
    // may be nothing left to remove, hence the ignored error.
    std::filesystem::remove(staged, ignored);
    if (!written)
        debugLog("Cannot write the record of profile '" + profile->primaryKey() + "': " + error);
    return written;
}

void CloudUserAccountSyncLogic::sendAccountToiCloud(const Profile& profile) {
    if (!profile || !iCloudAvalibleAndOn())
        return;
    // Raised before queueing, so the wait in the queue shows too. The block lowers it outside the
    // `if`, which keeps the pair matched even when the logic is gone by the time it runs.
    showSyncIndicator();
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    queueCloud_->async([weak, profile] {
        if (auto self = weak.lock()) {
            self->saveAccountToiCloud(profile);
            profile->setNeedCheckSendDatabase(true);
        }
        hideSyncIndicator();
    });
}

void CloudUserAccountSyncLogic::addAccountToiCloud(const Profile& profile) {
    if (!profile || !iCloudAvalibleAndOn())
        return;
    saveAccountToiCloud(profile);
    firstSendAccountToiCloud(profile);
}

void CloudUserAccountSyncLogic::deleteAccountFromiCloud(const Profile& profile) {
    if (!profile || !iCloudAvalibleAndOn())
        return;
    SyncIndicatorRaise raised;
    // Must precede the save, since the archive written there is what carries the deletion to other
    // devices.
    profile->setAction(UserAccountAction::Deleted);
    // Removal comes before the save because it also erases the profile's record; in the opposite
    // order the tombstone would be lost.
    removeAccountFromiCloud(profile);
    saveAccountToiCloud(profile);
}

void CloudUserAccountSyncLogic::removeAccountFromiCloud(const Profile& profile) {
    // The key becomes part of paths that are removed recursively, so an unsafe one stops the
    // method before any path is built.
    if (!profile || !iCloudAvalibleAndOn() || !isPathSafeKey(profile->primaryKey()))
        return;
    SyncIndicatorRaise raised;
    std::vector<std::string> targets;
    if (auto data = accountDataiCloudUrl(*profile))
        targets.push_back(*data);
    if (auto changes =
            container()->itemPath({CloudSyncLogic::appFolderName(), "." + profile->primaryKey()}))
        targets.push_back(changes.path);
    if (auto record = accountiCloudUrl(*profile))
        targets.push_back(*record);
    for (const auto& target : targets) {
        std::error_code exists;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, exists)))
            continue;
        fileCoordinator_->coordinateWritingItemAtPath(
            target, platform::FileCoordinator::WritingOptions::ForDeleting,
            [](const std::string& path) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            });
    }
}

void CloudUserAccountSyncLogic::rewriteAccountFromiCloud(const Profile& profile) {
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    queueCloud_->async([weak, profile] {
        auto self = weak.lock();
        if (!self || !profile)
            return;
        // Clearing first means files that no longer exist locally do not survive in the mirror;
        // the record, removed along with it, is written again last.
        self->removeAccountFromiCloud(profile);
        self->firstSendAccountToiCloud(profile);
        self->saveAccountToiCloud(profile);
    });
}

// ---- Weekly full upload -------------------------------------------------------------------------

void CloudUserAccountSyncLogic::sendDateWriteProfileDataToiCloud(const UserAccount& profile) {
    if (!BaseSettingsHandler::useiCloud() || profile.primaryKey().empty())
        return;
    auto store = keyValueStore();
    store->synchronize();
    // Starts from the stored dictionary, because setObject replaces the whole value under the
    // profile's key and other entries, such as the currency, have to be kept.
    auto entries =
        store->dictionaryForKey(profile.primaryKey()).value_or(platform::PropertyListDictionary{});
    entries.set(dateWriteProfileDataToiCloudKey(),
                platform::PropertyListValue(platform::Date::now()));
    store->setObject(platform::PropertyListValue(std::move(entries)), profile.primaryKey());
    store->synchronize();
}

void CloudUserAccountSyncLogic::checkDateWriteCurrentProfile() {
    auto store = openStore();
    if (!store)
        return;
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    // Moves the check to the open store's loading queue, so the caller does not wait for a
    // possible full upload.
    store->qLoadData()->async([weak] {
        if (auto self = weak.lock())
            self->checkDateWriteCurrentProfileNow();
    });
}

void CloudUserAccountSyncLogic::checkDateWriteCurrentProfileNow() {
    auto logic = profileLogic();
    auto store = openDataStore();
    if (!BaseSettingsHandler::useiCloud() || !logic || !store || store->accountPrimaryKey().empty())
        return;
    auto profile = logic->getProfile(store->accountPrimaryKey());
    if (!profile)
        return;
    auto keyValues = keyValueStore();
    keyValues->synchronize();
    auto entries = keyValues->dictionaryForKey(profile->primaryKey());
    // A profile with no dictionary at all is left alone, whereas one whose dictionary lacks a
    // readable date counts as overdue below.
    if (!entries)
        return;
    const platform::PropertyListValue* stamp = entries->find(dateWriteProfileDataToiCloudKey());
    const platform::Date* date = stamp ? stamp->asDate() : nullptr;
    // The limit is 604800 seconds, 7 × 86400. A stamp eight days old gives 691200 and uploads; one
    // of exactly seven days does not yet. Success renews the stamp, so a failed upload stays due.
    if (!date || platform::Date::now().timeIntervalSinceDate(*date) > kWeeklyUploadInterval)
        firstSendAccountToiCloud(profile);
}

} // namespace ledrix
