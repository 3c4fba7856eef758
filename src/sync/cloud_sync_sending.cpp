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
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace ledrix {

namespace {

// Journal dates of records the books made by themselves (the same on every device).
constexpr std::int64_t kPlaceholderSeconds = 10;

// The key a change is filed under: its record's own key when it carries one.
std::string recordKey(const Sync& change) {
    return change.object && !change.object->primaryKey().empty() ? change.object->primaryKey()
                                                                 : change.itemId;
}

// The bytes of a change's file. Encoding may read the books (a category asks them for its
// sub-categories, a transaction for its attachments), so it is never done under a record lock
// (design note 9).
std::optional<platform::Bytes> encodeChange(const std::shared_ptr<Sync>& change) {
    try {
        return platform::KeyedArchiver::archivedData(platform::ArchiveObject(change),
                                                     platform::PropertyListFormat::Binary, "Data");
    } catch (const std::exception& failure) {
        debugLog("Cannot encode the change of '" + change->itemId + "': " + failure.what());
        return std::nullopt;
    }
}

// Writes an encoded change into its place (the staging or first-run folder), whole.
bool writeEncodedChange(const platform::Bytes& bytes, const std::string& path) {
    auto& files = platform::FileManager::defaultManager();
    const std::string folder = platform::deletingLastPathComponent(path);
    if (!folder.empty() && !files.isDirectoryAtPath(folder) &&
        !files.createDirectoryAtPath(folder, true))
        return false;
    std::string error;
    if (!files.writeAtomically(path, bytes, &error)) {
        debugLog("Cannot write the change file '" + path + "': " + error);
        return false;
    }
    return true;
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

std::mutex& CloudSyncLogic::recordLock(const std::string& fileName) {
    return recordLocks_[std::hash<std::string>{}(fileName) % recordLocks_.size()];
}

bool CloudSyncLogic::writeChange(const platform::Bytes& bytes, const std::string& path) {
    // The file's name names the record: a push of that file waits for this write.
    std::lock_guard recordGuard(recordLock(platform::lastPathComponent(path)));
    return writeEncodedChange(bytes, path);
}

void CloudSyncLogic::sendToiCloud(std::shared_ptr<Sync> change) {
    resolveJournal();
    auto logic = journal();
    if (!logic || !logic->provider() || !change || change->itemId.empty() || !cloudSwitchOn())
        return;
    if (!change->object && change->action != SyncAction::Deleted)
        return;
    // The record's own key names its file.
    change->itemId = recordKey(*change);
    // Everything that reads the books or the profiles store comes first (design note 9).
    auto profile = currentProfile();
    const bool inStep = profile && profile->typeDownloadDatabase() == 2;
    auto target =
        inStep ? tmpPathForiCloudURL(change->itemId) : firstiCloudUrliCloudURL(change->itemId);
    auto bytes = target ? encodeChange(change) : std::nullopt;
    if (!bytes || !writeChange(*bytes, *target))
        return;
    if (!inStep) {
        // The account travels with its transactions.
        auto transaction = std::dynamic_pointer_cast<Transaction>(change->object);
        auto account = transaction ? transaction->cashFlow() : nullptr;
        if (account && !account->primaryKey().empty()) {
            if (auto accountChange = logic->getSync(account->primaryKey())) {
                accountChange->object = account;
                auto accountPath = firstiCloudUrliCloudURL(accountChange->itemId);
                if (auto accountBytes = accountPath ? encodeChange(accountChange) : std::nullopt)
                    writeChange(*accountBytes, *accountPath);
            }
        }
        return;
    }
    if (indicatorSendFile_)
        return;
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    queueSendiCloud_->async([weakSelf, stagedPath = *target] {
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
    change->itemId = recordKey(*change);
    auto target = firstiCloudUrliCloudURL(change->itemId);
    if (auto bytes = target ? encodeChange(change) : std::nullopt)
        writeChange(*bytes, *target);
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

void CloudSyncLogic::pushStagedBeforeQuitting() {
    if (!isRunning())
        return;
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    queueSendiCloud_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // A push running now may have walked the staging folder before the last changes were
        // staged: this one waits for it and walks the folder again.
        while (self->indicatorSendFile_.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

// What a push under the record's lock did with a staged file.
struct CloudSyncLogic::PushOutcome {
    bool stagedFound = false; // false: pushed meanwhile, nothing to do
    bool coordinated = false;
    bool replaced = false;
    bool kept = false; // the container's change stays (design note 7)
    bool takeIt = false;
    bool onTie = false;
    std::shared_ptr<Sync> staged;
    std::shared_ptr<Sync> existing;
    std::string error;
};

void CloudSyncLogic::pushStagedFile(const std::string& path, PushBatch& batch) {
    const std::string& root = environment_.stagingRoot;
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/')
        return;
    auto container = ubiquityContainerUrl();
    if (!container)
        return;
    const std::string name = platform::lastPathComponent(path);
    PushOutcome outcome;
    {
        // No new change of the item is staged while this one is compared, pushed or dropped.
        std::lock_guard recordGuard(recordLock(name));
        outcome = pushUnderRecordLock(path, name, *container + path.substr(root.size()), batch);
    }
    if (!outcome.stagedFound)
        return;
    if (outcome.coordinated && outcome.kept) {
        // Records that every device made by itself, and the same change sent on, change nothing.
        // Comparing encodes both, which may read the books: it is done with the record's lock
        // given back (design note 9).
        if (outcome.onTie && outcome.takeIt)
            outcome.takeIt = !sameChange(outcome.existing, outcome.staged);
        if (outcome.takeIt)
            takeContainerChange(outcome.existing, outcome.onTie);
        return;
    }
    if (!outcome.coordinated || (!outcome.replaced && !outcome.error.empty()))
        debugLog("Cloud push of '" + name + "' failed: " + outcome.error);
}

CloudSyncLogic::PushOutcome CloudSyncLogic::pushUnderRecordLock(const std::string& path,
                                                                const std::string& name,
                                                                const std::string& destination,
                                                                PushBatch& batch) {
    PushOutcome outcome;
    auto stagedBytes = cloudFiles().contentsAtPath(path);
    if (!stagedBytes)
        return outcome; // pushed meanwhile
    outcome.stagedFound = true;
    outcome.staged = decodeChange(*stagedBytes);
    const auto& staged = outcome.staged;
    std::string& error = outcome.error;
    SyncIndicatorRaise raised;
    outcome.coordinated = fileCoordinator_->coordinateWritingItemAtPath(
        destination, platform::FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& target) {
            if (cloudFiles().fileExistsAtPath(target) && !cloudFiles().isDirectoryAtPath(target))
                if (auto existingBytes = cloudFiles().contentsAtPath(target)) {
                    outcome.existing = decodeChange(*existingBytes);
                    outcome.kept =
                        keepsContainerChange(name, staged, *stagedBytes, outcome.existing,
                                             *existingBytes, outcome.takeIt, outcome.onTie);
                    if (outcome.kept)
                        return;
                }
            const std::string folder = platform::deletingLastPathComponent(target);
            if (!cloudFiles().isDirectoryAtPath(folder) &&
                !cloudFiles().createDirectoryAtPath(folder, true, &error))
                return;
            outcome.replaced = platform::replaceItemAtPath(target, path, &error,
                                                           platform::ReplaceFinish::ByCaller);
            if (!outcome.replaced)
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
    if (outcome.coordinated && outcome.kept)
        cloudFiles().removeItemAtPath(path);
    return outcome;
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
        // Records that every device made by itself change nothing; the caller also leaves out the
        // same change sent on (sameChange), once the record's lock is given back.
        takeIt = here > kPlaceholderSeconds;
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
