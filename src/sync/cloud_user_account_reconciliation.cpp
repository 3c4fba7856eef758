// The profiles' passes over the container: the query's results sorted into profile records and
// mirror items, and each record reconciled with the local profile of its key.
#include "sync/cloud_user_account_sync_logic.h"

#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/record_keys.h"
#include "store/sync_logic.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/sync_indicator.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"

#include <cmath>
#include <exception>
#include <unordered_set>

namespace ledrix {

namespace {

// The full length of a record's file name. The five characters of ".data" leave 36 for the key.
constexpr std::size_t kProfileRecordNameLength = 41;

// Cuts a date down to whole seconds, so 1000.2 and 1000.9 compare as equal and neither counts as
// newer. A missing date gives 0 and so loses to any date from 1970 onwards that is at least a
// second in.
std::int64_t profileCloudSeconds(const std::optional<platform::Date>& date) {
    return date ? static_cast<std::int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

} // namespace

// ---- Reconciliation ----------------------------------------------------------------------------

void CloudUserAccountSyncLogic::metadataQuerySearchAllQueryFinish(
    const platform::Notification& notice) {
    platform::Analytics::shared().endTimedEvent("StartSyncProfile");
    {
        // The flag is tested and cleared under the lock, so each raise of the indicator is matched
        // by one hide even if a second finish notice arrives.
        std::lock_guard lock(mutex_);
        if (queryIndicatorRaised_) {
            queryIndicatorRaised_ = false;
            hideSyncIndicator();
        }
    }
    metadataQuerySearchAllQuery(notice);
}

void CloudUserAccountSyncLogic::metadataQuerySearchAllQuery(const platform::Notification& notice) {
    std::shared_ptr<platform::MetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        query = searchAlliCloudAccountQuery_;
    }
    // A late notice from a query that has since been replaced carries another object and is
    // ignored.
    if (query && notice.object == query.get())
        parseAllAccountQuery(query);
}

// Moves the pass onto queueCloud_. The block holds the query strongly but this object weakly, so a
// waiting pass does not keep the object alive and simply ends if it is gone.
void CloudUserAccountSyncLogic::parseAllAccountQuery(
    const std::shared_ptr<platform::MetadataQuery>& query) {
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    queueCloud_->async([weak, query] {
        auto self = weak.lock();
        if (!self || !query)
            return;
        // Updates stay off while the snapshot is taken and worked through. Each way out from here
        // on has to enable them again, as the early return below does.
        query->disableUpdates();
        auto results = query->resultsSnapshot();
        {
            std::lock_guard lock(self->mutex_);
            // The query may have been replaced between queueing and running, so it is compared
            // again before its results are used.
            if (self->searchAlliCloudAccountQuery_ != query) {
                query->enableUpdates();
                return;
            }
        }
        // A new query starts with no remembered dates, so each downloaded record is read again at
        // least once under it.
        if (self->recordsQuery_.lock() != query) {
            self->recordsQuery_ = query;
            self->readRecordDates_.clear();
        }
        self->parseResults(*results);
        query->enableUpdates();
    });
}

// Runs one pass over a snapshot. The order matters: parseAccounts settles the profiles' types and
// send flags, parseAccountsData acts on them, and checkLastAccount then makes sure of the current
// profile's record. An exception skips the remaining steps, but the download status at the end is
// still brought up to date.
void CloudUserAccountSyncLogic::parseResults(const std::vector<platform::MetadataItem>& results) {
    // Drops the failure left from the previous pass; a read that fails in this one raises it
    // again.
    decreaseStatusiCloudSync(kCloudStatusProfileReadFailed);
    SyncIndicatorRaise raised;
    bool allDownloaded = true;
    try {
        std::vector<platform::MetadataItem> records;
        std::vector<platform::MetadataItem> data;
        for (const auto& item : results) {
            if (!item.isDownloaded)
                allDownloaded = false;
            // Whatever is not a record goes to the data list, stray files included.
            // parseAccountsData later drops those that belong to no known profile.
            if (urlIsAccountData(item.path))
                records.push_back(item);
            else
                data.push_back(item);
        }
        parseAccounts(records);
        parseAccountsData(data);
        checkLastAccount(records);
        // The open profile's change sync runs from the pass that brought it into step.
        startDataiCloudIfNeed();
    } catch (const std::exception& exception) {
        debugLog(std::string("The profile pass stopped: ") + exception.what());
    }
    // The flag keeps the indicator balanced over several passes: two incomplete passes followed by
    // a complete one give one show and one hide.
    std::lock_guard lock(mutex_);
    if (allDownloaded) {
        decreaseStatusiCloudSync(kCloudStatusProfilesDownloading);
        if (downloadIndicatorRaised_) {
            downloadIndicatorRaised_ = false;
            hideSyncIndicator();
        }
    } else {
        increaseStatusiCloudSync(kCloudStatusProfilesDownloading);
        if (!downloadIndicatorRaised_) {
            downloadIndicatorRaised_ = true;
            showSyncIndicator();
        }
    }
}

// A record lies directly in the accounts folder. The slash test is needed besides the length and
// the ending, because a file inside a profile's folder could happen to have a relative path of the
// same length that also ends in ".data".
bool CloudUserAccountSyncLogic::urlIsAccountData(const std::string& path) const {
    auto folder = accountsFolderUrl();
    if (!folder || !path.starts_with(*folder + "/"))
        return false;
    const std::string rest = path.substr(folder->size() + 1);
    return rest.size() == kProfileRecordNameLength && rest.ends_with(".data") &&
           rest.find('/') == std::string::npos;
}

// Takes the first path component under the accounts folder: "<folder>/K1/a/b.png" gives "K1", and
// "<folder>/K1" gives "K1" too, since without a slash the whole rest is kept. A path outside the
// folder, or one with an empty component there, gives nothing.
std::optional<std::string>
CloudUserAccountSyncLogic::accountPrimaryKey(const std::string& path) const {
    auto folder = accountsFolderUrl();
    if (!folder || !path.starts_with(*folder + "/"))
        return std::nullopt;
    const std::string rest = path.substr(folder->size() + 1);
    const std::string key = rest.substr(0, rest.find('/'));
    if (key.empty())
        return std::nullopt;
    return key;
}

// Works in two halves: first it reads the records that are new or changed, collecting the keys
// seen, then it sends up a record for each local profile whose key was not among them.
void CloudUserAccountSyncLogic::parseAccounts(const std::vector<platform::MetadataItem>& records) {
    auto logic = profileLogic();
    if (!logic)
        return;
    std::unordered_set<std::string> keys;
    for (const auto& item : records) {
        // Returning also skips the second half. With the keys only partly collected, profiles that
        // do have a record would look as if they had none, and their records would be written
        // over.
        if (!isQueryRunning())
            return;
        const std::string name = item.displayName;
        // Cuts off ".data": a name of 41 characters leaves a key of 36.
        const std::string key = name.substr(0, name.size() - 5);
        if (!isPathSafeKey(key))
            continue;
        // Noted before the download test, so a record that exists but has not arrived yet still
        // counts as present and is not replaced by the local one.
        keys.insert(key);
        if (!item.isDownloaded) {
            container()->startDownloadingItem(item.path);
            continue;
        }
        // Whether the file is this device's own write cannot be told from its date: another
        // device may write a record in the very second of a local change, and such a record
        // skipped would never be read (a joining device would never take the cloud's books).
        if (auto done = readRecordDates_.find(item.path);
            done != readRecordDates_.end() && done->second == item.contentChangeDate)
            continue;
        std::string error;
        const bool read = fileCoordinator_->coordinateReadingItemAtPath(
            item.path, platform::FileCoordinator::ReadingOptions::None,
            [&](const std::string& path) { readRecord(path, key); }, &error);
        // The date is remembered after a successful read alone, so a failed one is tried again on
        // the next pass. A file that readRecord turned down counts as read and is left alone until
        // its date changes.
        if (read)
            readRecordDates_[item.path] = item.contentChangeDate;
        else
            increaseStatusiCloudSync(kCloudStatusProfileReadFailed);
    }
    for (const auto& local : logic->arrayObject()) {
        if (keys.contains(local->primaryKey()))
            continue;
        // With no record in the cloud there are no cloud books to wait for, so a profile at 3 or 4
        // stops waiting.
        if (local->typeDownloadDatabase() != 2) {
            local->setTypeDownloadDatabase(2);
            logic->editAccountFromiCloud(local);
        }
        // Every profile reaches the cloud, not only the one in use: its record goes up now and
        // its books with the data pass.
        if (saveAccountToiCloud(local))
            local->setNeedCheckSendDatabase(true);
    }
}

// True when the record has a download date and the local profile has none or an older one, in
// whole seconds: 400 against 500 gives true, 500.2 against 500.9 gives false. A record without a
// date gives false.
bool CloudUserAccountSyncLogic::accountRestoreBackupOniCloud(const UserAccount& record,
                                                             const UserAccount& local) {
    const auto localDate = local.dateDownloadFile();
    const auto recordDate = record.dateDownloadFile();
    if ((localDate || !recordDate) &&
        !(localDate && recordDate &&
          profileCloudSeconds(localDate) < profileCloudSeconds(recordDate)))
        return false;
    // A restore already waiting at type 3 with its date set is not started a second time.
    return !(local.typeDownloadDatabase() == 3 && local.temporaryDateDownloadFile());
}

// Reconciles one record with the local profile of its key. An unknown profile goes to the
// cloud-only list, a later deletion removes the local one, and otherwise the dates decide whether
// a restore begins, the local download date goes up, or the record takes the local profile's
// place.
void CloudUserAccountSyncLogic::readRecord(const std::string& path, const std::string& key) {
    if (!isQueryRunning())
        return;
    auto logic = profileLogic();
    if (!logic)
        return;
    static const platform::ArchiveClassAllowList allowed{"UserAccount"};
    auto record = SyncLogic::readObject(path, allowed).recordAs<UserAccount>();
    // A record stands for the key it is named by, or for nothing; a file that is no record
    // (unreadable, another class) changes nothing either.
    if (!record || record->primaryKey() != key)
        return;
    auto local = logic->getProfile(key);
    bool deleted = false;
    if (record) {
        if (!local) {
            if (record->action() != UserAccountAction::Deleted)
                findiCloudAccount(record);
        } else if (record->action() == UserAccountAction::Deleted) {
            // The deletion has to be later by at least a second; at equal seconds the local
            // profile stays. Even then it goes ahead only if automaticBackup returns true.
            if (profileCloudSeconds(local->dateLastChangeAccount()) <
                profileCloudSeconds(record->dateLastChangeAccount())) {
                if (automaticBackup(*local)) {
                    // Asked before the deletion, because the answer is needed after it for the
                    // alert.
                    const bool open = isLastAccount(*local);
                    // The change sync of the open store is stopped before its profile is deleted.
                    if (auto store = openStore(); store && store->accountPrimaryKey() == key)
                        if (auto journal = store->getLogicForType<Sync>())
                            journal->stopiCloud();
                    logic->deleteAccountFromiCloud(local);
                    deleted = true;
                    if (open) {
                        std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
                        platform::Queue::main().async([weak] {
                            if (auto self = weak.lock())
                                self->showAlertDelete();
                        });
                    }
                }
            }
        } else {
            const bool restore = accountRestoreBackupOniCloud(*record, *local);
            if (restore) {
                // Type 3 with the record's date set aside: testDownloadedDatabase makes that date
                // the profile's own once the cloud's database has passed its check.
                local->setTypeDownloadDatabase(3);
                if (isLastAccount(*local))
                    increaseStatusiCloudSync(kCloudStatusRestoreWaiting);
                local->setTemporaryDateDownloadFile(record->dateDownloadFile());
                logic->editAccountFromiCloud(local);
            }
            // The local profile took its books later than the record says, so the record is given
            // that date and sent back. A record without a date counts as 0 here.
            if (local->dateDownloadFile() && profileCloudSeconds(local->dateDownloadFile()) >
                                                 profileCloudSeconds(record->dateDownloadFile())) {
                record->setDateDownloadFile(local->dateDownloadFile());
                sendAccountToiCloud(record);
            } else if (!restore && profileCloudSeconds(local->dateLastChangeAccount()) <
                                       profileCloudSeconds(record->dateLastChangeAccount())) {
                // The record replaces the local profile as a whole, so these values are carried
                // over first. Otherwise the ones stored in the cloud would overwrite this device's
                // own state, such as its download type and whether its files are complete.
                record->setIsLast(local->isLast());
                record->setDateLastSendiCloud(local->dateLastSendiCloud());
                record->setAllDataSendToiCloud(local->allDataSendToiCloud());
                record->setDateDownloadFile(local->dateDownloadFile());
                record->setTypeDownloadDatabase(local->typeDownloadDatabase());
                record->setAllFilesDownload(local->allFilesDownload());
                record->setEmail(local->email());
                logic->editAccountFromiCloud(record);
                // The profile in use is a separate reference and would go on pointing at the
                // replaced object.
                if (auto store = profiles())
                    if (auto current = store->lastAccount();
                        current && current->primaryKey() == key)
                        store->setLastAccount(record);
                // The type check below must act on the object that is now in place.
                local = record;
            }
        }
    }
    // The deleted flag is needed because the handle stays valid after the profile has been
    // removed.
    if (local && !deleted && local->typeDownloadDatabase() == 0) {
        // The profile takes the cloud's books, and with them (not before: the device's own
        // books stay open meanwhile) the record's password (swapInCloudBooks).
        local->setTypeDownloadDatabase(4);
        logic->editAccountFromiCloud(local);
    }
}

// Puts the profile on the cloud-only list, once per key; an entry already there is kept with its
// state. parseAccountsData runs later in the same pass and starts fetching its files.
void CloudUserAccountSyncLogic::findiCloudAccount(const Profile& profile) {
    auto logic = profileLogic();
    if (!logic)
        return;
    auto cloud = logic->arrayOnlyCloudAccount();
    for (const auto& other : cloud)
        if (other->primaryKey() == profile->primaryKey())
            return;
    profile->setLoading(true);
    profile->setAllFilesDownload(false);
    cloud.push_back(profile);
    logic->setArrayOnlyCloudAccount(std::move(cloud));
    // The list is stored before the main queue is told, and the block fetches the profile logic
    // afresh instead of holding on to this one.
    platform::Queue::main().async([] {
        if (auto logic = profileLogic())
            logic->perform();
    });
}

// Saves the current profile's record when the snapshot lists none under its key. It starts from
// the last used profile in the store, whereas parseAccounts goes by the logic's list of local
// profiles.
void CloudUserAccountSyncLogic::checkLastAccount(
    const std::vector<platform::MetadataItem>& records) {
    auto store = profiles();
    auto current = store ? store->lastAccount() : nullptr;
    if (!current)
        return;
    for (const auto& item : records)
        if (item.displayName == current->primaryKey() + ".data")
            return;
    saveAccountToiCloud(current);
}

} // namespace ledrix
