// The change files coming in: the queries' notices, the parse of their results (every result, or
// what an update brought) and the merge of each newer change into the books.
#include "sync/cloud_sync_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "sync/cloud_change_names.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_shared.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"

#include <algorithm>
#include <any>
#include <cmath>

namespace ledrix {

namespace {

// Received records merged inside one savepoint: a first download of many files commits in
// batches instead of file by file.
constexpr std::size_t kCloudMergeBatch = 256;

std::int64_t cloudWholeSeconds(platform::Date date) {
    return static_cast<std::int64_t>(std::floor(date.timeIntervalSince1970()));
}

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
CloudSyncLogic::syncFileFromUrl(const std::string& path, const std::string& fileName,
                                std::shared_ptr<Sync> existSync, bool journalRowKnown,
                                SyncMergeLogic& merge, SyncMergeLogic::SetAsideList* setAside) {
    auto change = SyncLogic::readObject(path, cloudChangeClassAllowList()).recordAs<Sync>();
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
    if (!CloudChangeFileName::nameMatchesKey(fileName, change->itemId)) {
        debugLog("Skipped the change file '" + fileName + "': it holds another item");
        dismantleReceivedCategories(change);
        return FileOutcome::Handled;
    }
    if (auto refusal = SyncMergeLogic::checkReceivedChange(*change)) {
        debugLog("Skipped the change file '" + fileName + "': " + *refusal);
        dismantleReceivedCategories(change);
        return FileOutcome::Handled;
    }
    if (change->versionDatabase > info->versionNumber) {
        dismantleReceivedCategories(change);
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
    if (!journalRowKnown)
        existSync = logic->getSync(change->itemId);
    const bool newer =
        !existSync || storedSeconds(existSync->systemDate) < storedSeconds(change->systemDate);
    if (!newer || (!change->object && change->action != SyncAction::Deleted)) {
        dismantleReceivedCategories(change);
        return FileOutcome::Handled;
    }
    const std::size_t before = setAside ? setAside->size() : 0;
    // The row just read (here or by the parse, under the key the file's name gives, which is the
    // change's own) is the one the merge compares with.
    merge.setKnownJournalRow(change->itemId, existSync);
    if (merge.syncObject(change, setAside, false)) {
        noteMerged(change, *store);
        return FileOutcome::Handled;
    }
    if (setAside && setAside->size() > before)
        return FileOutcome::SetAside;
    dismantleReceivedCategories(change);
    return FileOutcome::Handled;
}

void CloudSyncLogic::parseQuery(const std::shared_ptr<platform::MetadataQuery>& query) {
    parseQuery(query, nullptr);
}

void CloudSyncLogic::keepHandled(const std::string& path, platform::Date contentChangeDate) {
    handledDates_[path] = contentChangeDate;
    retryPaths_.erase(path);
}

// The results a parse looks at: every result (no update: a query's first parse, or a parse
// asked for directly), or only what the update added or changed and the files that were not
// kept last time. Either way a result whose date was handled before costs no SQL.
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
        auto handled = handledDates_.find(item.path);
        if (handled == handledDates_.end() || handled->second != item.contentChangeDate)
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
            handledDates_.erase(item.path);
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
    handledDates_.reserve(handledDates_.size() + candidates.size());
    std::size_t next = 0;
    while (next < candidates.size() && !stopped) {
        store->performInSavepoint([&] {
            // One look at the container and one lock file for the batch; each file is locked
            // only while it is read and merged.
            platform::FileCoordinator::ReadingBatch reads(*fileCoordinator_);
            for (const std::size_t batchEnd = std::min(candidates.size(), next + kCloudMergeBatch);
                 next < batchEnd; ++next) {
                if (!stillRunning() || !logic->provider()) {
                    stopped = true;
                    return true;
                }
                const platform::MetadataItem& item = *candidates[next];
                bool isDigest = false;
                auto key = CloudChangeFileName::keyOf(item.displayName, &isDigest);
                if (!key && !isDigest) {
                    keepHandled(item.path, item.contentChangeDate);
                    continue; // no change file of ours
                }
                std::shared_ptr<Sync> existSync = key ? logic->getSync(*key) : nullptr;
                if (existSync && cloudWholeSeconds(item.contentChangeDate) <=
                                     storedSeconds(existSync->systemDate)) {
                    keepHandled(item.path, item.contentChangeDate);
                    continue;
                }
                FileOutcome outcome = FileOutcome::NotKept;
                const bool read = reads.coordinateReadingItemAtPath(
                    item.path, platform::FileCoordinator::ReadingOptions::WithoutChanges,
                    [&](const std::string& path) {
                        if (stillRunning() && logic->provider())
                            outcome = syncFileFromUrl(path, item.displayName, existSync,
                                                      key.has_value(), merge, &setAside);
                    });
                if (!read) {
                    increaseStatusiCloudSync(kCloudStatusChangeFileReadFailed);
                    retryPaths_.insert(item.path);
                    continue;
                }
                if (outcome == FileOutcome::Handled) {
                    keepHandled(item.path, item.contentChangeDate);
                } else {
                    retryPaths_.insert(item.path);
                    if (outcome == FileOutcome::SetAside)
                        setAsideFiles[setAside.back().get()] = {item.path, item.contentChangeDate};
                }
            }
            return true;
        });
    }
    auto keepApplied = [&](const std::shared_ptr<Sync>& change) {
        noteMerged(change, *store);
        auto file = setAsideFiles.find(change.get());
        if (file != setAsideFiles.end())
            keepHandled(file->second.path, file->second.contentChangeDate);
    };
    store->performInSavepoint([&] {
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
