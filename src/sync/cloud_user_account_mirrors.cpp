// The mirrors of the profile folders: the items of each profile in a pass, their downloads into
// the profile folder, the check of the cloud's books and the custom guide images.
#include "sync/cloud_user_account_sync_logic.h"

#include "exchange/backup/backuper.h"
#include "logic/transactions/transaction_logic.h"
#include "store/database_provider.h"
#include "store/record_keys.h"
#include "store/sync_logic.h"
#include "store/transaction.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_logic.h"
#include "sync/cloud_user_account_sync_shared.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/uuid.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace ledrix {

namespace {

// checkGuideImage looks for this name with a slash on both sides, so a file or folder whose name
// merely contains it does not match.
constexpr const char* kGuideImagesFolderName = "CustomGuideImages";

} // namespace

// Returns a copy of the pass's items for the key, and an empty list for a key that got none. The
// contents date from the latest parseAccountsData, which clears and regroups passItems_.
std::vector<platform::MetadataItem>
CloudUserAccountSyncLogic::itemsOf(const std::string& key) const {
    auto found = passItems_.find(key);
    return found == passItems_.end() ? std::vector<platform::MetadataItem>{} : found->second;
}

// Builds the database's exact path in the profile's mirror and compares it with the items of the
// pass. Those items are a snapshot, so a database uploaded during the pass is not found until a
// later one. The result is empty when the mirror has no path or no item matches.
std::optional<platform::MetadataItem>
CloudUserAccountSyncLogic::itemiCloudDatabase(const UserAccount& profile) const {
    auto mirror = accountDataiCloudUrl(profile);
    if (!mirror)
        return std::nullopt;
    const std::string path = platform::appendingPathComponent(*mirror, Backuper::kDatabaseFileName);
    std::optional<platform::MetadataItem> found;
    for (const auto& item : itemsOf(profile.primaryKey()))
        if (item.path == path)
            found = item;
    return found;
}

// Must run after parseAccounts, because it acts on the download type and the send flag that
// parseAccounts sets. It groups the items by profile key and refills the profiles' file lists,
// then works through the local profiles one by one, and last downloads the profiles known only
// from the cloud.
void CloudUserAccountSyncLogic::parseAccountsData(const std::vector<platform::MetadataItem>& data) {
    auto logic = profileLogic();
    if (!logic)
        return;
    auto local = logic->arrayObject();
    // A copy, so checkDownloadDatabase can replace the cloud-only list while the loops below are
    // still running over this one.
    auto cloud = logic->arrayOnlyCloudAccount();
    passItems_.clear();
    std::unordered_set<std::string> known;
    for (const auto& profile : local) {
        profile->arrayFileAccount().clear();
        known.insert(profile->primaryKey());
    }
    for (const auto& profile : cloud) {
        profile->arrayFileAccount().clear();
        known.insert(profile->primaryKey());
    }
    for (const auto& item : data) {
        // Items whose key is in neither list are dropped, so a folder without a matching profile
        // starts no downloads.
        auto key = accountPrimaryKey(item.path);
        if (!key || !known.contains(*key))
            continue;
        passItems_[*key].push_back(item);
    }
    auto fill = [&](const Profile& profile) {
        for (const auto& item : itemsOf(profile->primaryKey()))
            profile->arrayFileAccount().push_back(item.path);
    };
    for (const auto& profile : local)
        fill(profile);
    for (const auto& profile : cloud)
        fill(profile);

    for (const auto& profile : local) {
        // A query stopped midway ends the whole pass here, including the cloud-only profiles at
        // the end.
        if (!isQueryRunning())
            return;
        if (!profile->allFilesDownload())
            downloadAccountFromiCloud(profile);
        bool inCloud = itemiCloudDatabase(*profile).has_value();
        const bool open = isLastAccount(*profile);
        // Read once, after the downloads, to steer the branches below. The last block asks the
        // profile again, so a profile moved to 2 on the way goes through that block in the same
        // pass.
        const int type = profile->typeDownloadDatabase();
        bool uploaded = false;
        if (profile->isLast() || profile->needCheckSendDatabase()) {
            if (!inCloud)
                uploaded = inCloud = firstSendAccountToiCloud(profile);
            // The flag goes down whether or not an upload succeeded. parseAccounts raises it again
            // once it has saved a record for a profile that had none in the container.
            profile->setNeedCheckSendDatabase(false);
        } else if (type != 3 && type != 4) {
            continue;
        }
        // Types 3 and 4 both wait for the cloud's database. If it has arrived,
        // testDownloadedDatabase moves the type on; if it is listed but not downloaded, the type
        // stays and a later pass looks again; if the cloud has none, the waiting ends below with
        // type 2.
        if (type == 3 || type == 4) {
            if (auto item = itemiCloudDatabase(*profile)) {
                if (item->isDownloaded) {
                    std::string error;
                    if (!fileCoordinator_->coordinateReadingItemAtPath(
                            item->path, platform::FileCoordinator::ReadingOptions::WithoutChanges,
                            [&](const std::string& path) { testDownloadedDatabase(profile, path); },
                            &error))
                        increaseStatusiCloudSync(kCloudStatusProfileReadFailed);
                } else {
                    container()->startDownloadingItem(item->path);
                }
            } else if (!inCloud || uploaded) {
                if (open) {
                    // Skipped when the upload above has already gone through, so the database is
                    // not sent twice.
                    if (!uploaded)
                        firstSendAccountToiCloud(profile);
                    if (auto store = openStore())
                        if (auto journal = store->getLogicForType<Sync>())
                            if (auto changes = std::dynamic_pointer_cast<CloudSyncLogic>(
                                    journal->cloudLogic()))
                                changes->archiveLocalIfSmallData();
                }
                profile->setTypeDownloadDatabase(2);
                profile->setAllDataSendToiCloud(true);
                logic->editAccountFromiCloud(profile);
                if (open)
                    startDataiCloudIfNeed();
            }
        }
        if (profile->isLast() && profile->typeDownloadDatabase() == 2) {
            auto item = itemiCloudDatabase(*profile);
            // For a profile with isLast set, the upload has already been tried above, so this is
            // another attempt after a failed one.
            if (!item && !inCloud) {
                firstSendAccountToiCloud(profile);
            } else if (item && !checkedZeroBytesIniCloud_ && item->isDownloaded) {
                // Raised before the read, so a read that fails does not by itself bring the check
                // back on the next pass.
                checkedZeroBytesIniCloud_ = true;
                fileCoordinator_->coordinateReadingItemAtPath(
                    item->path, platform::FileCoordinator::ReadingOptions::WithoutChanges,
                    [&](const std::string& path) { testEmptyCloudCopy(profile, path); });
            }
            checkGuideImage(profile);
        }
    }
    for (const auto& profile : cloud)
        downloadAccountFromiCloud(profile);
}

// Copies the cloud's database to its local place, checks it and moves the type one step: 3 becomes
// 4 and 4 becomes 1. A profile at 3 therefore needs two successful calls to reach 1, with
// restoreBackupOniCloud on the first and replaceDatabaseAccount on the second if it is the open
// one. Other types stay as they are.
void CloudUserAccountSyncLogic::testDownloadedDatabase(const Profile& profile,
                                                       const std::string& cloudPath) {
    auto logic = profileLogic();
    auto downloaded = localiCloudDatabase(*profile);
    if (!logic || !downloaded)
        return;
    std::error_code ignored;
    std::filesystem::remove(*downloaded, ignored);
    std::filesystem::create_directories(std::filesystem::path(*downloaded).parent_path(), ignored);
    std::string error;
    const bool copied =
        profileCloudIsFile(cloudPath) && platform::copyItemAtPath(cloudPath, *downloaded, &error);
    if (!copied || !checkSizeAndInterityDatabaseTo(*downloaded)) {
        // A copy that is incomplete or fails the check is deleted and the type is left alone, so a
        // later pass can fetch it again.
        std::filesystem::remove(*downloaded, ignored);
        return;
    }
    const bool open = isLastAccount(*profile);
    if (profile->typeDownloadDatabase() == 4) {
        profile->setTypeDownloadDatabase(1);
        logic->editAccountFromiCloud(profile);
        if (open)
            replaceDatabaseAccount(profile);
    } else if (profile->typeDownloadDatabase() == 3 && profile->temporaryDateDownloadFile()) {
        profile->setTypeDownloadDatabase(4);
        // The pending date becomes the settled one, which keeps accountRestoreBackupOniCloud from
        // asking for the same restore again. With a local date of 900 and a record date of 1000 a
        // restore is due; once the local date is 1000 too, it no longer counts as older.
        profile->setDateDownloadFile(profile->temporaryDateDownloadFile());
        profile->setDateLastSendiCloud(profile->temporaryDateDownloadFile());
        logic->editAccountFromiCloud(profile);
        if (open)
            restoreBackupOniCloud(profile);
    }
}

// Sends the database again if the cloud's copy fails the check. The check runs on a copy under a
// fresh temporary name, and a copy that could not be made triggers no upload, since it says
// nothing about the cloud's file.
void CloudUserAccountSyncLogic::testEmptyCloudCopy(const Profile& profile,
                                                   const std::string& cloudPath) {
    const std::string copy = platform::appendingPathComponent(
        platform::FileManager::temporaryDirectory(), platform::newUuidString());
    std::string error;
    if (profileCloudIsFile(cloudPath) && platform::copyItemAtPath(cloudPath, copy, &error) &&
        !checkSizeAndInterityDatabaseTo(copy))
        firstSendAccountToiCloud(profile);
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
}

// Starts the missing downloads and copies the items that have arrived into the profile folder. The
// result is false while an item has yet to arrive in the container, and true for an empty list.
bool CloudUserAccountSyncLogic::allAccountDataDownload(const Profile& profile) {
    bool all = true;
    auto store = openStore();
    const bool open = store && store->accountPrimaryKey() == profile->primaryKey();
    for (const auto& item : itemsOf(profile->primaryKey())) {
        if (!item.isDownloaded) {
            container()->startDownloadingItem(item.path);
            all = false;
            continue;
        }
        auto local = localUrl(item.path, *profile);
        // A file already in place is not overwritten. symlink_status does not follow links, so
        // even a link whose target is gone counts as present.
        if (!local || std::filesystem::exists(std::filesystem::symlink_status(*local)))
            continue;
        bool readFailed = false;
        if (copyFromContainer(item.path, *local, &readFailed)) {
            std::error_code error;
            // An empty copy is deleted, or it would pass for the real file at the existence test
            // above.
            if (std::filesystem::file_size(*local, error) == 0 && !error) {
                std::filesystem::remove(*local, error);
            } else if (open) {
                // The added slash keeps a sibling folder with a longer name from matching. With
                // attachments under "/p/Objects/", the file "/p/Objects/T1/a.jpg" leaves
                // "T1/a.jpg", and the transaction with key "T1" is reloaded.
                const std::string attachments = store->getObjectsDataPath() + "/";
                if (local->starts_with(attachments)) {
                    const std::string rest = local->substr(attachments.size());
                    if (auto transactions = store->getLogicForType<Transaction>())
                        transactions->reloadObjectData(rest.substr(0, rest.find('/')));
                }
            }
        } else if (readFailed) {
            increaseStatusiCloudSync(kCloudStatusProfileReadFailed);
        }
        checkDownloadDatabase(*local, profile);
    }
    return all;
}

bool CloudUserAccountSyncLogic::downloadAccountFromiCloud(const Profile& profile) {
    const bool all = allAccountDataDownload(profile);
    auto logic = profileLogic();
    if (all && logic)
        if (auto local = logic->getProfile(profile->primaryKey())) {
            local->setAllFilesDownload(true);
            logic->editAccountFromiCloud(local);
        }
    return all;
}

// Acts on nothing but the file at the profile's own database path. A sound database takes a known
// profile off the cloud-only list, or adds an unknown one to the local profiles. One that fails
// the check is deleted, and the profile is marked as loading and removed from the account array.
void CloudUserAccountSyncLogic::checkDownloadDatabase(const std::string& localPath,
                                                      const Profile& profile) {
    if (platform::lastPathComponent(localPath) != Backuper::kDatabaseFileName)
        return;
    auto logic = profileLogic();
    auto database = accountDatabasePath(*profile);
    if (!logic || !database || localPath != *database)
        return;
    if (checkSizeAndInterityDatabaseTo(localPath)) {
        if (logic->getProfile(profile->primaryKey())) {
            auto cloud = logic->arrayOnlyCloudAccount();
            // Compared by key, since the entry in the list may be a different object for the same
            // profile.
            std::erase_if(cloud, [&](const Profile& other) {
                return other->primaryKey() == profile->primaryKey();
            });
            logic->setArrayOnlyCloudAccount(std::move(cloud));
            // The block runs after this call has returned, so it holds its own copy of the profile
            // handle rather than the reference.
            BaseLogic::onMainQueue([profile] { profile->setLoading(false); });
        } else {
            // Set before the profile is added, so it does not join the local profiles at type 0,
            // which readRecord would turn into 4.
            profile->setTypeDownloadDatabase(2);
            logic->addAccountFromiCloud(profile);
        }
    } else {
        std::error_code ignored;
        std::filesystem::remove(localPath, ignored);
        BaseLogic::onMainQueue([profile] { profile->setLoading(true); });
        logic->removeAccountFromAccountArray(profile);
    }
}

// Evens out the images of the open profile in both directions. Files are matched by name alone, so
// an image present on both sides is not compared or replaced.
void CloudUserAccountSyncLogic::checkGuideImage(const Profile& profile) {
    auto store = openStore();
    if (!store || store->accountPrimaryKey() != profile->primaryKey())
        return;
    const std::string folder = store->getGuideImagesPath();
    std::error_code error;
    std::vector<std::string> local;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        local.push_back(entry.path().filename().string());
    // An unreadable folder gives an empty list as well. Without this return, the cloud's images
    // would all look missing locally.
    if (error)
        return;
    std::map<std::string, platform::MetadataItem> cloud;
    for (const auto& item : itemsOf(profile->primaryKey()))
        if (item.path.find(std::string("/") + kGuideImagesFolderName + "/") != std::string::npos)
            cloud.emplace(platform::lastPathComponent(item.path), item);
    for (const auto& name : local)
        if (!cloud.contains(name) && !isScratchName(name))
            sendFile(platform::appendingPathComponent(folder, name), *profile);
    for (const auto& [name, item] : cloud) {
        if (std::find(local.begin(), local.end(), name) != local.end() || !item.isDownloaded)
            continue;
        // An icon is named by its key; any other name is not taken.
        const std::string stem = name.ends_with(".png") ? name.substr(0, name.size() - 4) : name;
        // A name without ".png" always fails here: "photo.jpg" stays whole as the stem, and the
        // rebuilt name ends in ".png".
        if (fileNameForKey(stem) + ".png" != name)
            continue;
        const std::string target = platform::appendingPathComponent(folder, name);
        if (copyFromContainer(item.path, target, nullptr)) {
            std::error_code sizeError;
            // With the empty file gone, the image counts as missing again and a later pass can
            // copy it anew.
            if (std::filesystem::file_size(target, sizeError) == 0 && !sizeError)
                std::filesystem::remove(target, sizeError);
        }
        checkDownloadDatabase(target, profile);
    }
}

} // namespace ledrix
