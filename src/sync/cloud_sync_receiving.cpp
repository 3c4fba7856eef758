// The change files coming in: the queries' notices, the parse of their results (every result, or
// what an update brought) and the merge of each newer change into the books.
#include "sync/cloud_sync_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "sync/cloud_change_file_versions.h"
#include "sync/cloud_change_names.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_shared.h"

#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace ledrix {

namespace {

// Files planned together: their journal rows looked up, then read and decoded by the pool
// while the batch before them merges.
constexpr std::size_t kCloudMergeBatch = 256;

// A first download of many files commits in batches instead of file by file: once a savepoint has
// merged for this long, it commits at the end of its current batch. Each commit waits for the
// disk (several flushes); the books stay locked to other threads no longer than about this.
constexpr std::chrono::milliseconds kCloudMergeCommitInterval{50};
// On a slow or busy disk a commit can take as long as the merge before it: a savepoint then
// merges for a few times the last commit's wait (the flushes stay a small part of the parse),
// and never longer than this.
constexpr int kCloudMergePerCommitWait = 4;
constexpr std::chrono::milliseconds kCloudMergeLongestInterval{400};

// Change files one job of the pool reads and decodes: enough for the job's own look at the
// container and its lock file to cost little, few enough that the merge has work early.
constexpr std::size_t kCloudReadsPerJob = 32;

// How long a savepoint merges before it commits, after a commit that took `lastCommit`.
std::chrono::steady_clock::duration
mergeIntervalAfter(std::chrono::steady_clock::duration lastCommit) {
    return std::clamp<std::chrono::steady_clock::duration>(lastCommit * kCloudMergePerCommitWait,
                                                           kCloudMergeCommitInterval,
                                                           kCloudMergeLongestInterval);
}

// Reads the bytes of the open file `descriptor` (of `status`) into `bytes` (a buffer a reader
// keeps from file to file) and tells which file, in which version, they came from; false when it
// cannot be read.
bool contentsWithIdentity(int descriptor, const struct stat& status, platform::Bytes& bytes,
                          ChangeFileIdentity& identity, ChangeFileVersion& version) {
    identity = ChangeFileIdentity::of(status);
    version = ChangeFileVersion::of(status);
    // One byte more than its size: the read that meets the end needs no larger buffer.
    const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    bytes.resize(size + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096); // grew since the look at its size
        const std::size_t asked = bytes.size() - filled;
        const ssize_t got = ::read(descriptor, bytes.data() + filled, asked);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
        // A read that stopped short at the size the file had when looked at met its end: the
        // read that would answer nothing is spared (one system call per file).
        if (static_cast<std::size_t>(got) < asked && filled == size)
            break;
    }
    bytes.resize(filled);
    return true;
}

// A file of a parse whose version the books have not taken in, looked at by the pool ahead of
// its merge: its name checked and, for a change file of ours, its bytes read and decoded.
struct ReadAhead {
    const platform::MetadataItem* item = nullptr;
    bool isChangeFile = false;    // its name is that of a change file of ours
    bool read = false;            // the file was there and its bytes were read under its lock
    std::shared_ptr<Sync> change; // what they hold; nothing when they do not decode
    bool nameMatches = false;     // the file is named after the item the change is about
    ChangeFileIdentity identity;  // which file they came from
    ChangeFileVersion version;    // and which version of it
    std::atomic<bool> done{false};
};

// Whether `name` is that of a change file of ours: an item's key as its own name, or the digest
// form a long key takes.
bool isChangeFileName(const std::string& name) {
    bool isDigest = false;
    return CloudChangeFileName::keyOf(name, &isDigest) || isDigest;
}

// Reads the item under its lock (shared: other readers go on, a writer waits for it) into
// `bytes`, then decodes them with the lock given back. The checks that depend only on the file
// are made here too, off the merging thread.
void readChangeFile(platform::FileCoordinator::ReadingBatch& batch, ReadAhead& entry,
                    platform::Bytes& bytes) {
    entry.isChangeFile = isChangeFileName(entry.item->displayName);
    if (!entry.isChangeFile)
        return; // no change file of ours: nothing to read
    bool read = false;
    const bool coordinated = batch.coordinateReadingFileAtPath(
        entry.item->path, [&](int descriptor, const struct stat& status) {
            read = contentsWithIdentity(descriptor, status, bytes, entry.identity, entry.version);
        });
    entry.read = coordinated && read;
    if (!entry.read)
        return;
    try {
        entry.change =
            platform::KeyedUnarchiver::unarchivedObject(bytes, cloudChangeClassAllowList(), "Data")
                .recordAs<Sync>();
    } catch (const std::exception& failure) {
        debugLog("Cannot decode the change file '" + entry.item->path + "': " + failure.what());
    }
    entry.nameMatches = entry.change && CloudChangeFileName::nameMatchesKey(entry.item->displayName,
                                                                            entry.change->itemId);
}

// One batch of a parse's files, planned ahead of its merge: those the books have not taken in
// as the version the folder holds now are looked at by the pool in their order (which of them
// are change files of ours, read and decoded) while the caller merges the batch before.
class PlannedBatch {
public:
    struct File {
        ReadAhead* read = nullptr; // none: the books took this very version in before
    };

    PlannedBatch(platform::FileCoordinator& coordinator, const ChangeFileVersions::Map& known,
                 const std::vector<const platform::MetadataItem*>& candidates, std::size_t begin)
        : begin_(begin), end_(std::min(candidates.size(), begin + kCloudMergeBatch)) {
        files_.resize(end_ - begin_);
        for (std::size_t index = begin_; index < end_; ++index) {
            const platform::MetadataItem& item = *candidates[index];
            File& file = files_[index - begin_];
            // Only change files are remembered: a name found here is one.
            if (auto version = known.find(item.displayName);
                version != known.end() && version->second == ChangeFileVersion::of(item))
                continue;
            file.read = &reads_.emplace_back();
            file.read->item = &item;
        }
        std::vector<std::function<void()>> jobs;
        for (std::size_t start = 0; start < reads_.size(); start += kCloudReadsPerJob)
            jobs.emplace_back([this, &coordinator, start] {
                platform::FileCoordinator::ReadingBatch batch(coordinator);
                platform::Bytes bytes;
                const std::size_t end = std::min(reads_.size(), start + kCloudReadsPerJob);
                for (std::size_t index = start; index < end; ++index) {
                    if (!abandoned_.load())
                        readChangeFile(batch, reads_[index], bytes);
                    reads_[index].done.store(true);
                }
            });
        group_.async(std::move(jobs));
    }
    // Waits for the jobs; what was decoded and not taken is freed.
    ~PlannedBatch() {
        abandoned_.store(true);
        try {
            group_.wait();
        } catch (const std::exception& failure) {
            debugLog(std::string("Reading change files ahead failed: ") + failure.what());
        }
        for (auto& entry : reads_)
            dismantleReceivedCategories(entry.change);
    }
    PlannedBatch(const PlannedBatch&) = delete;
    PlannedBatch& operator=(const PlannedBatch&) = delete;

    std::size_t end() const { return end_; }
    File& file(std::size_t index) { return files_[index - begin_]; }
    void waitFor(const ReadAhead& entry) {
        group_.waitUntil([&entry] { return entry.done.load(); });
    }

private:
    std::size_t begin_;
    std::size_t end_;
    std::vector<File> files_;
    std::deque<ReadAhead> reads_;
    std::atomic<bool> abandoned_{false};
    platform::JobGroup group_;
};

} // namespace

// ---- Incoming changes --------------------------------------------------------------------------

void CloudSyncLogic::metadataQueryDidFinishGathering(const platform::Notification& notice) {
    platform::Analytics::shared().endTimedEvent(kCloudStartEvent);
    queueParse(notice, nullptr);
}

void CloudSyncLogic::metadataQueryDidUpdateNotification(const platform::Notification& notice) {
    const auto* update = std::any_cast<platform::MetadataQuery::Update>(&notice.userInfo);
    queueParse(notice,
               update ? std::make_shared<const platform::MetadataQuery::Update>(*update) : nullptr);
}

void CloudSyncLogic::queueParse(const platform::Notification& notice,
                                std::shared_ptr<const platform::MetadataQuery::Update> update) {
    std::shared_ptr<platform::MetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        for (const auto& candidate : {searchNewMetadataQuery_, searchOldMetadataQuery_})
            if (candidate && candidate.get() == notice.object)
                query = candidate;
    }
    if (!query)
        return;
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    q_loadData_->async([weakSelf, query, update] {
        if (auto self = weakSelf.lock())
            self->parseQuery(query, update.get());
    });
}

void CloudSyncLogic::noteMerged(const std::shared_ptr<Sync>& change, BaseProvider& store) {
    auto logic = SyncMergeLogic::logicForTableName(store, change->tableName);
    if (!logic)
        return;
    logic->setWaitPerform(true);
    std::lock_guard lock(mutex_);
    if (std::find(arrayForLogic_.begin(), arrayForLogic_.end(), logic) == arrayForLogic_.end())
        arrayForLogic_.push_back(logic);
}

CloudSyncLogic::FileOutcome
CloudSyncLogic::mergeChange(const std::shared_ptr<Sync>& change, const std::string& fileName,
                            bool nameMatches, SyncMergeLogic& merge,
                            SyncMergeLogic::SetAsideList* setAside,
                            std::vector<std::shared_ptr<Sync>>* freeLater) {
    auto dismantle = [freeLater](const std::shared_ptr<Sync>& taken) {
        if (freeLater)
            freeLater->push_back(taken);
        else
            dismantleReceivedCategories(taken);
    };
    if (!change) {
        debugLog("Skipped the change file '" + fileName + "': it does not decode");
        return FileOutcome::Handled;
    }
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto info = store ? store->systemInfo() : std::nullopt;
    if (!store || !info)
        return FileOutcome::NotKept;
    change->syncCount = info->syncCount;
    if (!nameMatches) {
        debugLog("Skipped the change file '" + fileName + "': it holds another item");
        dismantle(change);
        return FileOutcome::Handled;
    }
    if (auto refusal = SyncMergeLogic::checkReceivedChange(*change)) {
        debugLog("Skipped the change file '" + fileName + "': " + *refusal);
        dismantle(change);
        return FileOutcome::Handled;
    }
    if (change->versionDatabase > info->versionNumber) {
        dismantle(change);
        platform::Queue::main().async([weakSelf = weak_from_this()] {
            auto self = weakSelf.lock();
            auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
            if (!self || !settings || settings->showiCloudVersionWarning())
                return;
            settings->setShowiCloudVersionWarning(true);
            if (self->environment_.showVersionWarning)
                self->environment_.showVersionWarning();
        });
        return FileOutcome::NotKept;
    }
    auto existSync = logic->getSync(change->itemId);
    const bool newer =
        !existSync || storedSeconds(existSync->systemDate) < storedSeconds(change->systemDate);
    if (!newer || (!change->object && change->action != SyncAction::Deleted)) {
        dismantle(change);
        return FileOutcome::Handled;
    }
    const std::size_t before = setAside ? setAside->size() : 0;
    // The row just read is the one the merge compares with.
    merge.setKnownJournalRow(change->itemId, existSync);
    if (merge.syncObject(change, setAside, false)) {
        noteMerged(change, *store);
        return FileOutcome::Handled;
    }
    if (setAside && setAside->size() > before)
        return FileOutcome::SetAside;
    dismantle(change);
    return FileOutcome::NotTaken;
}

void CloudSyncLogic::parseQuery(const std::shared_ptr<platform::MetadataQuery>& query) {
    parseQuery(query, nullptr);
}

void CloudSyncLogic::keepHandled(const std::string& path, const ChangeFileVersion& version) {
    handledVersions_[path] = version;
    retryPaths_.erase(path);
}

// The results a parse looks at: every result (no update: a query's first parse, or a parse
// asked for directly), or only what the update added or changed and the files that were not
// kept last time. Either way a result handled before in the version it has now costs nothing.
std::vector<const platform::MetadataItem*>
CloudSyncLogic::parseCandidates(const platform::MetadataQuery& query,
                                const std::vector<platform::MetadataItem>& results,
                                const platform::MetadataQuery::Update* update, bool& complete) {
    auto& notDownloaded = notDownloaded_[&query];
    std::vector<const platform::MetadataItem*> candidates;
    auto consider = [&](const platform::MetadataItem& item) {
        if (!item.isDownloaded) {
            notDownloaded.insert(item.path);
            if (!item.isDownloading)
                environment_.container->startDownloadingItem(item.path);
            return;
        }
        notDownloaded.erase(item.path);
        auto handled = handledVersions_.find(item.path);
        if (handled == handledVersions_.end() || !(handled->second == ChangeFileVersion::of(item)))
            candidates.push_back(&item);
    };
    if (!update) {
        notDownloaded.clear();
        for (const auto& item : results)
            consider(item);
    } else {
        for (const auto& item : update->removed) {
            notDownloaded.erase(item.path);
            retryPaths_.erase(item.path);
            handledVersions_.erase(item.path);
        }
        for (const auto* list : {&update->added, &update->changed})
            for (const auto& item : *list)
                consider(item);
        for (const auto& path : retryPaths_) {
            auto found =
                std::lower_bound(results.begin(), results.end(), path,
                                 [](const platform::MetadataItem& item, const std::string& wanted) {
                                     return item.path < wanted;
                                 });
            if (found != results.end() && found->path == path && found->isDownloaded &&
                std::none_of(
                    candidates.begin(), candidates.end(),
                    [&](const platform::MetadataItem* item) { return item->path == path; }))
                candidates.push_back(&*found);
        }
    }
    complete = notDownloaded.empty();
    return candidates;
}

void CloudSyncLogic::loadKnownVersions(BaseProvider& store) {
    // Books replaced under the open store (the cloud's copy taken, a backup restored) are
    // another file: what this run handled was taken into the books before them.
    struct stat books {};
    const std::string path = store.databasePath();
    const std::uint64_t booksFile =
        !path.empty() && ::stat(path.c_str(), &books) == 0 ? std::uint64_t(books.st_ino) : 0;
    if (knownVersionsLoaded_ && booksFile == booksFile_)
        return;
    handledVersions_.clear();
    knownVersions_ = ChangeFileVersions::load(store);
    booksFile_ = booksFile;
    knownVersionsLoaded_ = true;
}

void CloudSyncLogic::parseQuery(const std::shared_ptr<platform::MetadataQuery>& query,
                                const platform::MetadataQuery::Update* update) {
    auto stillRunning = [this] {
        std::lock_guard lock(mutex_);
        return searchNewMetadataQuery_ != nullptr && !cleared_;
    };
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    if (!query || !store || !stillRunning())
        return;
    std::lock_guard parsing(parseMutex_);
    auto scope = environment_.storeWorkScope ? environment_.storeWorkScope() : nullptr;
    decreaseStatusiCloudSync(kCloudStatusChangeFileReadFailed);
    loadKnownVersions(*store);
    query->disableUpdates();
    // The results stay as they are while updates are off: one snapshot, sorted by path.
    const auto snapshot = query->resultsSnapshot();
    const std::vector<platform::MetadataItem>& results = *snapshot;
    SyncMergeLogic merge(logic);
    SyncMergeLogic::SetAsideList setAside, later;
    std::unordered_map<const Sync*, ReceivedFile> setAsideFiles;
    bool complete = true;
    bool stopped = false;
    const auto candidates = parseCandidates(*query, results, update, complete);
    if (update && !update->removed.empty())
        store->performInSavepoint([&] {
            for (const auto& item : update->removed) {
                knownVersions_.erase(item.displayName);
                ChangeFileVersions::forget(*store, item.displayName);
            }
            return true;
        });
    handledVersions_.reserve(handledVersions_.size() + candidates.size());
    auto plan = [&](std::size_t begin) {
        return begin < candidates.size() ? std::make_unique<PlannedBatch>(
                                               *fileCoordinator_, knownVersions_, candidates, begin)
                                         : nullptr;
    };
    // A file handled in the savepoint open now counts as handled once that savepoint is
    // released; until then (and for good when it is rolled back) it is one to look at again.
    // The files of a savepoint are kept together and taken as handled by one piece of work at
    // its commit, not one each.
    using HandledFiles = std::vector<std::pair<std::string, ChangeFileVersion>>;
    auto handledInSavepoint = std::make_shared<HandledFiles>();
    auto handledOnCommit = [&](const std::string& path, const ChangeFileVersion& version) {
        if (handledInSavepoint->empty())
            store->performAfterCommit([this, handled = handledInSavepoint] {
                for (auto& [path, version] : *handled) {
                    retryPaths_.erase(path);
                    handledVersions_[std::move(path)] = version;
                }
                handled->clear();
            });
        handledInSavepoint->emplace_back(path, version);
    };
    // Called when a savepoint has ended: what it handled and did not commit is looked at again.
    auto retryUncommitted = [&] {
        if (handledInSavepoint->empty())
            return;
        for (const auto& entry : *handledInSavepoint)
            retryPaths_.insert(entry.first);
        // A new list for the next savepoint: the work of this one is gone with it, or still
        // waits for an enclosing commit and keeps its own.
        handledInSavepoint = std::make_shared<HandledFiles>();
    };
    auto performInSavepoint = [&](const std::function<bool()>& work) {
        struct AtEnd {
            decltype(retryUncommitted)& retry;
            ~AtEnd() { retry(); }
        } atEnd{retryUncommitted};
        return store->performInSavepoint(work);
    };
    // One file of a planned batch into the books. With `freeLater` its merge may yet be undone
    // and run again: the change stays with the batch, and the category tree of a change not
    // taken is left to the caller to free.
    auto take = [&](const platform::MetadataItem& item, PlannedBatch& batch,
                    PlannedBatch::File& file, std::vector<std::shared_ptr<Sync>>* freeLater) {
        ReadAhead* read = file.read;
        if (!read) { // the books took this very version in before
            knownVersions_.erase(item.displayName);
            keepHandled(item.path, ChangeFileVersion::of(item));
            return;
        }
        batch.waitFor(*read);
        if (!read->isChangeFile) {
            keepHandled(item.path, ChangeFileVersion::of(item));
            return; // no change file of ours
        }
        if (!read->read) {
            increaseStatusiCloudSync(kCloudStatusChangeFileReadFailed);
            retryPaths_.insert(item.path);
            return;
        }
        FileOutcome outcome;
        {
            // A removal of this item while it merges takes only the file that was read.
            const MergingChangeFile merging{item.path, read->identity};
            MergingChangeFileScope scope(merging);
            // Whether the change is newer than the books' is the merge's to decide, from the
            // change's own date: never from the file's time, which the carrier of the file sets.
            const std::shared_ptr<Sync> change =
                freeLater ? read->change : std::move(read->change);
            outcome = mergeChange(change, item.displayName, read->nameMatches, merge, &setAside,
                                  freeLater);
        }
        switch (outcome) {
        case FileOutcome::Handled:
            ChangeFileVersions::remember(*store, item.displayName, read->version);
            handledOnCommit(item.path, read->version);
            break;
        case FileOutcome::NotTaken:
            handledOnCommit(item.path, read->version);
            break;
        case FileOutcome::SetAside:
            retryPaths_.insert(item.path);
            setAsideFiles[setAside.back().get()] = {item.path, item.displayName, read->version};
            break;
        case FileOutcome::NotKept:
            retryPaths_.insert(item.path);
            break;
        }
    };
    std::size_t next = 0;
    // The files of a planned batch merged in one savepoint of their own, in which the writes of
    // each file open none (a savepoint per record is a good part of a large parse). False when a
    // write of one of them failed: the batch was undone, and what this parse noted of its files
    // with it, for the caller to merge them one by one, each record's write in its own
    // savepoint, so that the failed one takes nothing else of its batch with it.
    auto mergeBatchAtOnce = [&](PlannedBatch& batch) {
        const std::size_t first = next;
        const std::size_t setAsideBefore = setAside.size();
        const std::size_t handledBefore = handledInSavepoint->size();
        std::vector<std::shared_ptr<Sync>> freeLater;
        // The lines of a merge that is undone show once, from the merge that stands.
        DebugLogHold logLines;
        const bool stands = store->performInSavepoint([&] {
            return store->performWithoutNestedSavepoints([&] {
                for (; next < batch.end(); ++next) {
                    if (!stillRunning() || !logic->provider()) {
                        stopped = true;
                        return true;
                    }
                    // False when a write of this file failed (its writes are not undone alone).
                    if (!store->performWithoutNestedSavepoints([&] {
                            take(*candidates[next], batch, batch.file(next), &freeLater);
                            return true;
                        }))
                        return false;
                }
                return true;
            });
        });
        if (stands) {
            for (std::size_t index = first; index < next; ++index)
                if (ReadAhead* read = batch.file(index).read)
                    read->change.reset(); // taken: the books or the set-aside list hold it
            for (const auto& change : freeLater)
                dismantleReceivedCategories(change);
            return true;
        }
        logLines.drop();
        for (std::size_t index = setAsideBefore; index < setAside.size(); ++index)
            setAsideFiles.erase(setAside[index].get());
        setAside.resize(setAsideBefore);
        // The work that would have taken these as handled at the commit went with the batch's
        // savepoint; a list that was empty before the batch is given such work again.
        handledInSavepoint->resize(handledBefore);
        next = first;
        return false;
    };
    std::unique_ptr<PlannedBatch> planned = plan(0);
    std::chrono::steady_clock::duration interval = kCloudMergeCommitInterval;
    while (planned && !stopped) {
        std::chrono::steady_clock::time_point merged;
        // The observers of the records a commit took in are told once, after it: not once per
        // record, each a main-queue item and a redraw.
        NoticeBatch notices;
        performInSavepoint([&] {
            const auto began = std::chrono::steady_clock::now();
            do {
                // The next batch's files are read while this one merges.
                std::unique_ptr<PlannedBatch> after = plan(planned->end());
                if (!mergeBatchAtOnce(*planned)) {
                    for (; next < planned->end(); ++next) {
                        if (!stillRunning() || !logic->provider()) {
                            stopped = true;
                            return true;
                        }
                        take(*candidates[next], *planned, planned->file(next), nullptr);
                    }
                }
                if (stopped)
                    return true;
                planned = std::move(after);
            } while (planned && std::chrono::steady_clock::now() - began < interval);
            merged = std::chrono::steady_clock::now();
            return true;
        });
        if (merged != std::chrono::steady_clock::time_point{})
            interval = mergeIntervalAfter(std::chrono::steady_clock::now() - merged);
    }
    planned.reset();
    auto keepApplied = [&](const std::shared_ptr<Sync>& change) {
        noteMerged(change, *store);
        auto file = setAsideFiles.find(change.get());
        if (file == setAsideFiles.end())
            return;
        ChangeFileVersions::remember(*store, file->second.name, file->second.version);
        handledOnCommit(file->second.path, file->second.version);
    };
    {
        NoticeBatch notices;
        performInSavepoint([&] {
            for (const auto& change : setAside) {
                if (!logic->provider())
                    break;
                const std::size_t before = later.size();
                if (merge.syncObject(change, &later, false))
                    keepApplied(change);
                else if (later.size() > before)
                    setAsideFiles[later.back().get()] = setAsideFiles[change.get()];
            }
            for (const auto& change : later) {
                if (!logic->provider())
                    break;
                if (merge.syncObject(change, nullptr, false))
                    keepApplied(change);
            }
            return true;
        });
    }
    for (const auto& change : setAside)
        dismantleReceivedCategories(change);
    query->enableUpdates();
    if (stopped)
        return;

    if (complete) {
        if (!sendNotSync_.exchange(true) && environment_.checkDateWriteCurrentProfile)
            environment_.checkDateWriteCurrentProfile();
        decreaseStatusiCloudSync(kCloudStatusChangeFilesDownloading);
    } else {
        increaseStatusiCloudSync(kCloudStatusChangeFilesDownloading);
    }
    platform::Queue::main().async([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock())
            self->performAllLogic();
    });
    if (complete) {
        lowerNotAllDownload();
        startOldiCloudData();
    } else {
        raiseNotAllDownload();
    }
}

void CloudSyncLogic::performAllLogic() {
    if (!journal())
        return;
    std::vector<std::shared_ptr<BaseLogic>> logics;
    {
        std::lock_guard lock(mutex_);
        logics = arrayForLogic_;
    }
    for (const auto& logic : logics)
        logic->perform();
    std::lock_guard lock(mutex_);
    std::erase_if(arrayForLogic_, [&](const std::shared_ptr<BaseLogic>& logic) {
        return std::find(logics.begin(), logics.end(), logic) != logics.end();
    });
}

} // namespace ledrix
