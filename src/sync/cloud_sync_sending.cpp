// The change files going out: a change staged, pushed into the container whole and kept there only
// when newer than the change it finds, the container's change taken instead, and a file removed.
#include "sync/cloud_sync_logic.h"

#include "store/balance.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "store/user_account.h"
#include "sync/cloud_change_names.h"
#include "sync/cloud_sync_shared.h"
#include "sync/sync_indicator.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/services/file_coordinator.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace ledrix {

namespace {

// Journal dates of records the books made by themselves (the same on every device).
constexpr std::int64_t kPlaceholderSeconds = 10;

// The key a change is filed under: its record's own key when it carries one.
std::string recordKey(const Sync& change) {
    return change.object && !change.object->primaryKey().empty() ? change.object->primaryKey()
                                                                 : change.itemId;
}

std::shared_ptr<Sync> decodeChange(const platform::Bytes& bytes) {
    try {
        return platform::KeyedUnarchiver::unarchivedObject(bytes, cloudChangeClassAllowList(),
                                                           "Data")
            .recordAs<Sync>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Whether two change records of one item carry the same change: they differ only in the
// counter, which is each device's own.
bool sameChange(const std::shared_ptr<Sync>& first, const std::shared_ptr<Sync>& second) {
    const auto firstCount = first->syncCount, secondCount = second->syncCount;
    first->syncCount = second->syncCount = 0;
    bool same = false;
    try {
        const auto format = platform::PropertyListFormat::Binary;
        same =
            platform::KeyedArchiver::archivedData(platform::ArchiveObject(first), format, "Data") ==
            platform::KeyedArchiver::archivedData(platform::ArchiveObject(second), format, "Data");
    } catch (const std::exception&) {
    }
    first->syncCount = firstCount;
    second->syncCount = secondCount;
    return same;
}

// Design note 7: a pushed file's content-change date is not earlier than its change's date.
void stampNoEarlierThan(const std::string& path, const std::optional<platform::Date>& date) {
    struct stat status {};
    if (!date || ::stat(path.c_str(), &status) != 0)
        return;
    const double wanted = date->timeIntervalSince1970();
    if (double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9 >= wanted)
        return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(std::floor(wanted));
    times[1].tv_nsec = static_cast<long>((wanted - std::floor(wanted)) * 1e9);
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

// ---- Outgoing changes --------------------------------------------------------------------------

std::mutex& CloudSyncLogic::recordLock(const std::string& itemKey) {
    return recordLocks_[std::hash<std::string>{}(itemKey) % recordLocks_.size()];
}

bool CloudSyncLogic::writeChange(const std::shared_ptr<Sync>& change, const std::string& path) {
    return SyncLogic::writeObject(platform::ArchiveObject(change), path);
}

void CloudSyncLogic::sendToiCloud(std::shared_ptr<Sync> change) {
    resolveJournal();
    auto logic = journal();
    if (!logic || !logic->provider() || !change || change->itemId.empty() || !cloudSwitchOn())
        return;
    if (!change->object && change->action != SyncAction::Deleted)
        return;
    std::string stagedPath;
    {
        // The record's own key names its file; a push of that file waits for this write.
        std::lock_guard recordGuard(recordLock(CloudChangeFileName::forKey(recordKey(*change))));
        change->itemId = recordKey(*change);
        auto profile = currentProfile();
        const bool inStep = profile && profile->typeDownloadDatabase() == 2;
        auto target =
            inStep ? tmpPathForiCloudURL(change->itemId) : firstiCloudUrliCloudURL(change->itemId);
        if (!target || !writeChange(change, *target))
            return;
        if (!inStep) {
            // The account travels with its transactions.
            auto transaction = std::dynamic_pointer_cast<Transaction>(change->object);
            auto account = transaction ? transaction->cashFlow() : nullptr;
            if (account && !account->primaryKey().empty()) {
                if (auto accountChange = logic->getSync(account->primaryKey())) {
                    accountChange->object = account;
                    if (auto accountPath = firstiCloudUrliCloudURL(accountChange->itemId))
                        writeChange(accountChange, *accountPath);
                }
            }
            return;
        }
        stagedPath = *target;
    }
    if (indicatorSendFile_)
        return;
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    queueSendiCloud_->async([weakSelf, stagedPath] {
        auto self = weakSelf.lock();
        if (self && !self->indicatorSendFile_)
            self->writeToiCloudFile(stagedPath);
    });
}

void CloudSyncLogic::sendToLocal(std::shared_ptr<Sync> change) {
    auto logic = journal();
    if (!logic || !logic->provider() || !change || change->itemId.empty())
        return;
    if (!change->object && change->action != SyncAction::Deleted)
        return;
    std::lock_guard recordGuard(recordLock(CloudChangeFileName::forKey(recordKey(*change))));
    change->itemId = recordKey(*change);
    if (auto target = firstiCloudUrliCloudURL(change->itemId))
        writeChange(change, *target);
}

void CloudSyncLogic::writeToiCloud() {
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    platform::Queue::global(platform::Queue::Priority::Background).async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || self->indicatorSendFile_.exchange(true))
            return;
        self->checkWriteToPath(self->environment_.stagingRoot);
        self->indicatorSendFile_ = false;
    });
}

// The staged files a push moved into the container, and the folders they went into. The folders
// are flushed once, at the end of the push; only then are the staged files removed, so that a
// power loss during a push leaves every change staged or in the container (design note 2).
struct CloudSyncLogic::PushBatch {
    struct Moved {
        std::string path;
        std::string name;
        std::string folder; // in the container
        struct stat identity;
    };
    std::map<std::string, bool> folders; // flushed
    std::vector<Moved> moved;
};

void CloudSyncLogic::checkWriteToPath(const std::string& path) {
    PushBatch batch;
    walkStaged(path, batch);
    finishPush(batch);
}

void CloudSyncLogic::writeToiCloudFile(const std::string& path) {
    PushBatch batch;
    pushStagedFile(path, batch);
    finishPush(batch);
}

void CloudSyncLogic::walkStaged(const std::string& path, PushBatch& batch) {
    if (path.empty() || !cloudFiles().fileExistsAtPath(path))
        return;
    if (!cloudFiles().isDirectoryAtPath(path)) {
        pushStagedFile(path, batch);
        return;
    }
    auto names = cloudFiles().contentsOfDirectoryAtPath(path).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string child = platform::appendingPathComponent(path, name);
        // Hidden files are the temporaries of writes in progress; profile folders are hidden
        // too and are walked.
        if (name.front() == '.' && !cloudFiles().isDirectoryAtPath(child))
            continue;
        walkStaged(child, batch);
    }
}

void CloudSyncLogic::finishPush(PushBatch& batch) {
    for (auto& [folder, flushed] : batch.folders)
        flushed = platform::FileManager::syncFolder(folder);
    for (const auto& moved : batch.moved) {
        // Left staged when its folder could not be flushed: the next push finds the same change
        // in the container and only drops the staged file.
        if (!batch.folders[moved.folder])
            continue;
        // A new change of the item staged meanwhile is another file: it stays for the next push.
        std::lock_guard recordGuard(recordLock(moved.name));
        struct stat now {};
        if (::stat(moved.path.c_str(), &now) == 0 && now.st_dev == moved.identity.st_dev &&
            now.st_ino == moved.identity.st_ino && now.st_size == moved.identity.st_size &&
            now.st_mtim.tv_sec == moved.identity.st_mtim.tv_sec &&
            now.st_mtim.tv_nsec == moved.identity.st_mtim.tv_nsec)
            ::unlink(moved.path.c_str());
    }
    batch = {};
}

void CloudSyncLogic::pushStagedFile(const std::string& path, PushBatch& batch) {
    const std::string& root = environment_.stagingRoot;
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/')
        return;
    auto container = ubiquityContainerUrl();
    if (!container)
        return;
    const std::string name = platform::lastPathComponent(path);
    // No new change of the item is staged while this one is compared, pushed or dropped.
    std::lock_guard recordGuard(recordLock(name));
    auto stagedBytes = cloudFiles().contentsAtPath(path);
    if (!stagedBytes)
        return; // pushed meanwhile
    auto staged = decodeChange(*stagedBytes);
    const std::string destination = *container + path.substr(root.size());
    SyncIndicatorRaise raised;
    std::string error;
    bool replaced = false, kept = false, takeIt = false, onTie = false;
    std::shared_ptr<Sync> existing;
    const bool coordinated = fileCoordinator_->coordinateWritingItemAtPath(
        destination, platform::FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& target) {
            if (cloudFiles().fileExistsAtPath(target) && !cloudFiles().isDirectoryAtPath(target))
                if (auto existingBytes = cloudFiles().contentsAtPath(target)) {
                    existing = decodeChange(*existingBytes);
                    kept = keepsContainerChange(name, staged, *stagedBytes, existing,
                                                *existingBytes, takeIt, onTie);
                    if (kept)
                        return;
                }
            const std::string folder = platform::deletingLastPathComponent(target);
            if (!cloudFiles().isDirectoryAtPath(folder) &&
                !cloudFiles().createDirectoryAtPath(folder, true, &error))
                return;
            replaced = platform::replaceItemAtPath(target, path, &error,
                                                   platform::ReplaceFinish::ByCaller);
            if (!replaced)
                return;
            PushBatch::Moved moved{path, name, folder, {}};
            if (::stat(path.c_str(), &moved.identity) == 0) {
                batch.folders.emplace(folder, false);
                batch.moved.push_back(std::move(moved));
            }
            if (staged)
                stampNoEarlierThan(target, staged->systemDate);
            std::lock_guard pushed(pushedMutex_);
            lastPushed_[name] = std::hash<std::string_view>{}(platform::stringView(*stagedBytes));
        },
        &error);
    if (coordinated && kept) {
        cloudFiles().removeItemAtPath(path);
        if (takeIt)
            takeContainerChange(existing, onTie);
        return;
    }
    if (!coordinated || (!replaced && !error.empty()))
        debugLog("Cloud push of '" + name + "' failed: " + error);
}

bool CloudSyncLogic::keepsContainerChange(const std::string& fileName,
                                          const std::shared_ptr<Sync>& staged,
                                          const platform::Bytes& stagedBytes,
                                          const std::shared_ptr<Sync>& existing,
                                          const platform::Bytes& existingBytes, bool& takeIt,
                                          bool& onTie) {
    takeIt = onTie = false;
    // Whatever is not a change of this item is replaced; so is anything by a staged file that
    // is not one (it was written here, by this program).
    if (!existing || !CloudChangeFileName::nameMatchesKey(fileName, existing->itemId))
        return false;
    if (existingBytes == stagedBytes)
        return true;
    if (!staged)
        return false;
    const std::int64_t there = storedSeconds(existing->systemDate);
    const std::int64_t here = storedSeconds(staged->systemDate);
    if (there < here)
        return false;
    if (there == here) {
        {
            std::lock_guard pushed(pushedMutex_);
            auto last = lastPushed_.find(fileName);
            // A second change of the item within the same second, after this device's own push.
            if (last != lastPushed_.end() &&
                last->second == std::hash<std::string_view>{}(platform::stringView(existingBytes)))
                return false;
        }
        onTie = true;
        // Records that every device made by itself, and the same change sent on, change nothing.
        takeIt = here > kPlaceholderSeconds && !sameChange(existing, staged);
        return true;
    }
    takeIt = true;
    return true;
}

// The container kept its change in place of this device's (design note 7): the books take it,
// as a received change, on the parse queue.
void CloudSyncLogic::takeContainerChange(std::shared_ptr<Sync> change, bool onTie) {
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    q_loadData_->async([weakSelf, change, onTie] {
        auto self = weakSelf.lock();
        auto logic = self ? self->journal() : nullptr;
        auto store = logic ? logic->provider() : nullptr;
        if (!store)
            return;
        std::lock_guard parsing(self->parseMutex_);
        auto scope =
            self->environment_.storeWorkScope ? self->environment_.storeWorkScope() : nullptr;
        auto info = store->systemInfo();
        if (!info || change->versionDatabase > info->versionNumber ||
            SyncMergeLogic::checkReceivedChange(*change)) {
            dismantleReceivedCategories(change);
            return;
        }
        change->syncCount = info->syncCount;
        SyncMergeLogic merge(logic);
        merge.setTakeEqualSeconds(onTie);
        bool merged = false;
        store->performInSavepoint([&] {
            SyncMergeLogic::SetAsideList later;
            merged =
                merge.syncObject(change, &later, false) ||
                (!later.empty() && logic->provider() && merge.syncObject(change, nullptr, false));
            return true;
        });
        if (!merged) {
            dismantleReceivedCategories(change);
            return;
        }
        self->noteMerged(change, *store);
        platform::Queue::main().async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->performAllLogic();
        });
    });
}

bool CloudSyncLogic::stagedHoldsAsNew(const std::string& stagedPath, const Sync& change) {
    auto bytes = cloudFiles().contentsAtPath(stagedPath);
    auto staged = bytes ? decodeChange(*bytes) : nullptr;
    return staged && storedSeconds(staged->systemDate) >= storedSeconds(change.systemDate);
}

void CloudSyncLogic::removeFromiCloudByPrimaryKey(const std::string& primaryKey) {
    resolveJournal();
    if (!cloudSwitchOn())
        return;
    auto url = iCloudURLForPrimaryKey(primaryKey);
    if (!url || !cloudFiles().fileExistsAtPath(*url))
        return;
    std::string error;
    fileCoordinator_->coordinateWritingItemAtPath(
        *url, platform::FileCoordinator::WritingOptions::ForDeleting,
        [&](const std::string& path) {
            if (const MergingChangeFile* merging = mergingChangeFile();
                merging && std::filesystem::path(merging->path).lexically_normal() ==
                               std::filesystem::path(path).lexically_normal()) {
                struct stat status;
                if (::lstat(path.c_str(), &status) == 0 &&
                    !(ChangeFileIdentity::of(status) == merging->identity)) {
                    debugLog("Kept the change file '" + path +
                             "': it was replaced after it was read");
                    return;
                }
            }
            cloudFiles().removeItemAtPath(path, &error);
        },
        &error);
}

} // namespace ledrix
