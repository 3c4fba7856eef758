// The first-run folder: the changes not sent yet, archived there while the profile is not in step
// with the cloud, and their application to the books once the cloud's copy has replaced them.
#include "sync/cloud_sync_logic.h"

#include "logic/reference/category_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/debug_log.h"
#include "store/statement.h"
#include "store/transaction.h"
#include "store/user_account.h"
#include "sync/cloud_change_names.h"
#include "sync/cloud_sync_shared.h"

#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"

#include <sqlite3.h>

#include <algorithm>

namespace ledrix {

namespace {

// The unsent-changes archive stores its progress (the last send date) every so many rows, so
// that an interrupted archive resumes near where it stopped without a profile write per row.
constexpr std::size_t kArchiveProgressInterval = 256;

} // namespace

// Stored whenever the books are there: the archive at start runs before the query does, and
// its "all sent" must survive the run (design note 8).
void CloudSyncLogic::saveAccountLastSendDate(std::optional<platform::Date> date) {
    auto logic = journal();
    if (!logic || !logic->provider())
        return;
    auto profile = currentProfile();
    if (!profile)
        return;
    profile->setDateLastSendiCloud(date);
    if (environment_.saveProfile)
        environment_.saveProfile(profile);
}

void CloudSyncLogic::archiveLocalNotSyncData() {
    auto logic = journal();
    auto profile = currentProfile();
    auto folder = profileFolderName();
    if (!logic || !logic->provider() || !profile || profile->allDataSendToiCloud() || !folder ||
        profile->primaryKey() != folder->substr(1))
        return;
    archiveChanges(logic->fillArrayEditObject(profile->dateLastSendiCloud()));
}

void CloudSyncLogic::archiveLocalBooksForJoining() {
    resolveJournal();
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto profile = currentProfile();
    auto folder = profileFolderName();
    if (!store || !profile || !folder || profile->primaryKey() != folder->substr(1))
        return;
    std::vector<std::string> unjournalled;
    for (std::string_view table : SyncLogic::syncTableNameArray()) {
        // The table name comes from the fixed list.
        const std::string name(table);
        Statement statement = store->prepareUncachedStatement(
            "SELECT `primaryKey` FROM `" + name +
            "` WHERE NOT EXISTS (SELECT 1 FROM `sync` WHERE `sync`.`itemId` = `" + name +
            "`.`primaryKey`)");
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            unjournalled.push_back(sqliteColumnString(statement, 0));
    }
    if (!unjournalled.empty() && !logic->fillDatabaseSync())
        debugLog("The books' records without a journal row could not be journalled");
    // The filled rows first: they are the oldest, so an archive cut short resumes before them.
    std::vector<std::shared_ptr<Sync>> changes;
    std::unordered_set<std::string> listed;
    for (const auto& key : unjournalled)
        if (auto change = logic->getSync(key); change && listed.insert(key).second)
            changes.push_back(change);
    // Whatever the "all sent" mark says: a replacement that failed after its archive was applied
    // to the old books leaves the mark set, and the books that meet the cloud's copy now must
    // still take every change since the last send.
    for (auto& change : logic->fillArrayEditObject(profile->dateLastSendiCloud()))
        if (listed.insert(change->itemId).second)
            changes.push_back(std::move(change));
    archiveChanges(changes);
}

void CloudSyncLogic::archiveChanges(const std::vector<std::shared_ptr<Sync>>& changes) {
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto profile = currentProfile();
    if (!store || !profile)
        return;
    std::size_t unsaved = 0;
    for (const auto& change : changes) {
        if (!logic->provider())
            return;
        auto tableLogic = SyncMergeLogic::logicForTableName(*store, change->tableName);
        if (tableLogic)
            change->object =
                std::dynamic_pointer_cast<BaseSyncObject>(tableLogic->getObject(change->itemId));
        bool skipped = false;
        if (auto category = std::dynamic_pointer_cast<Categories>(change->object)) {
            skipped = category->parentCategoryPrimaryKey() && change->action != SyncAction::Deleted;
            if (!skipped)
                if (auto categories = std::dynamic_pointer_cast<CategoryLogic>(tableLogic))
                    categories->fillSync(change, category);
        }
        if (!skipped && (change->object || change->action == SyncAction::Deleted))
            sendToLocal(change);
        profile->setDateLastSendiCloud(change->systemDate);
        if (++unsaved == kArchiveProgressInterval) {
            saveAccountLastSendDate(change->systemDate);
            unsaved = 0;
        }
    }
    profile->setAllDataSendToiCloud(true);
    saveAccountLastSendDate(std::nullopt);
}

void CloudSyncLogic::archiveLocalIfSmallData() {
    resolveJournal();
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto profile = currentProfile();
    if (!store || !profile)
        return;
    auto transactions = store->getLogicForType<Transaction>();
    if (!transactions ||
        transactions->getStatisticRegisteredTransactionsCount(std::nullopt, std::nullopt) > 99)
        return;
    profile->setDateLastSendiCloud(std::nullopt);
    profile->setAllDataSendToiCloud(false);
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    q_loadData_->async([weakSelf] {
        if (auto self = weakSelf.lock()) {
            auto scope =
                self->environment_.storeWorkScope ? self->environment_.storeWorkScope() : nullptr;
            self->archiveLocalNotSyncData();
        }
    });
}

// ---- The first-run folder ----------------------------------------------------------------------

void CloudSyncLogic::writeToBaseFromFirstRun() {
    resolveJournal();
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    auto folder = firstiCloudBaseUrl();
    if (!store || !folder || !cloudFiles().isDirectoryAtPath(*folder))
        return;
    auto names =
        cloudFiles().contentsOfDirectoryAtPath(*folder).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    auto scope = environment_.storeWorkScope ? environment_.storeWorkScope() : nullptr;
    SyncMergeLogic merge(logic);
    SyncMergeLogic::SetAsideList setAside, later;
    std::vector<std::string> setAsidePaths;
    const auto staging = baseTmpPathForiCloudURL();
    for (const auto& name : names) {
        if (!logic->provider())
            return;
        const std::string path = platform::appendingPathComponent(*folder, name);
        if (name.front() == '.' || cloudFiles().isDirectoryAtPath(path))
            continue; // temporaries of writes in progress
        auto change = SyncLogic::readObject(path, cloudChangeClassAllowList()).recordAs<Sync>();
        if (!change || !CloudChangeFileName::nameMatchesKey(name, change->itemId) ||
            SyncMergeLogic::checkReceivedChange(*change)) {
            debugLog("Skipped the first-run file '" + name + "': not a change of its item");
            continue;
        }
        if (staging) {
            // A staged change of the item that is as new stays (design note 7).
            const std::string stagedPath = platform::appendingPathComponent(*staging, name);
            std::lock_guard recordGuard(recordLock(name));
            auto bytes = cloudFiles().contentsAtPath(path);
            if (bytes && !stagedHoldsAsNew(stagedPath, *change) &&
                (cloudFiles().isDirectoryAtPath(*staging) ||
                 cloudFiles().createDirectoryAtPath(*staging, true)))
                cloudFiles().writeAtomically(stagedPath, *bytes);
        }
        auto info = store->systemInfo();
        change->syncCount = info ? info->syncCount : 0;
        const std::size_t before = setAside.size();
        if (merge.syncObject(change, &setAside, true))
            noteMerged(change, *store);
        if (setAside.size() > before)
            setAsidePaths.push_back(path);
        else
            cloudFiles().removeItemAtPath(path);
    }
    for (const auto& change : setAside)
        if (merge.syncObject(change, &later, false))
            noteMerged(change, *store);
    for (const auto& change : later)
        if (merge.syncObject(change, nullptr, false))
            noteMerged(change, *store);
    for (const auto& path : setAsidePaths)
        cloudFiles().removeItemAtPath(path);
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    platform::Queue::main().async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->performAllLogic();
    });
}

} // namespace ledrix
