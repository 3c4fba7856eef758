// SyncLogic: the change journal of a profile database (table `sync`). Every add, edit and delete
// of a record of the nine synchronised tables leaves one change record here, written inside the
// same savepoint as the record's own rows; the transports send journal entries to other devices
// and the merge applies received ones, comparing their dates with the journal.
//
//   auto journal = provider->getLogicForType<Sync>();
//   if (auto change = journal->getSync(key)) ...          // the latest change of that item
//   journal->fillDatabaseSync();                          // before a device synchronisation
//
// Design notes (invariants):
//  1. The journal holds at most one row per item key: a later change of the same item replaces
//     the row's table name, date, action and counter (the latest action wins).
//  2. A row's date is the time of the change on the device that made it, stored as whole seconds
//     (the floor); every date comparison of synchronisation uses that form.
//  3. Records the system made by itself (the built-in categories, an automatic opening balance)
//     are journalled at 1 s, so any real change on any device is newer.
//  4. Observers of the journal and the transports hear of a row only after it was committed.
//
// The journal's own operations are named getSync, addSync, editSync and so on, since a change
// record is not a stored model record.
#pragma once

#include "store/base_logic.h"
#include "store/sync.h"

#include "platform/foundation/keyed_archive.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

// What the journal hands to the cloud part of synchronisation; that part registers its own at
// start-up (SyncLogic::setCloudLogicFactory). Until then nothing is sent.
class CloudSyncLogicInterface {
public:
    virtual ~CloudSyncLogicInterface() = default;
    virtual void sendToiCloud(std::shared_ptr<Sync> change) = 0;
    virtual void sendDefaultCurrency() {}
    virtual void removeFromiCloudByPrimaryKey(const std::string& /*primaryKey*/) {}
    // Whether a change handed over now would be sent (the cloud's switch is on); a change made
    // while it is not carries no copy of its record.
    virtual bool takesChanges() const { return true; }
    virtual bool startiCloud() { return false; }
    virtual void stopiCloud() {}
    // The program is quitting: what is staged goes into the cloud now, on the cloud's own queue,
    // instead of waiting for the next push (which would come at the next start).
    virtual void pushStagedBeforeQuitting() {}
};

class SyncLogic : public BaseLogic {
public:
    explicit SyncLogic(std::weak_ptr<BaseProvider> provider);
    ~SyncLogic() override;

    // The nine synchronised tables in their fixed order: referenced records come first.
    static std::span<const std::string_view> syncTableNameArray();
    // The table of a record's class ("" for any other class) and of a logic.
    static std::string tableNameByObject(const BaseObject* record);
    static std::string tableNameByLogic(const BaseLogic* logic);
    // The model class name of a table name (exact match), or none.
    static std::optional<std::string> classByTableName(std::string_view tableName);

    // The archive file of change files and profile records: one keyed archive as a binary
    // property list with its root under "Data", written atomically into a folder made when
    // missing. False (and any earlier file left intact) when writing failed.
    static bool writeObject(const platform::ArchiveObject& object, const std::string& path);
    // The root object of an archive file, building only the allowed classes; nil for a missing,
    // unreadable or undecodable file or one without "Data".
    static platform::ArchiveObject readObject(const std::string& path,
                                              const platform::ArchiveClassAllowList& allowed);

    using CloudLogicFactory = std::function<std::shared_ptr<CloudSyncLogicInterface>(SyncLogic&)>;
    static void setCloudLogicFactory(CloudLogicFactory factory);
    std::shared_ptr<CloudSyncLogicInterface> cloudLogic() const { return cloudLogic_; }

    // A new change record with the open profile's counter and data version.
    std::shared_ptr<Sync> newSync() const;
    // The journal row of an item as a new record, or none.
    std::shared_ptr<Sync> getSync(const std::string& itemId);
    std::shared_ptr<Sync> getSyncWithStatement(const Statement& statement) const;
    // Re-reads the row into `change`; false (and `change` untouched) when the row is gone.
    bool reloadSync(Sync& change);
    // Writes one row; false when the statement failed. Observers hear of it after the commit.
    bool addSync(const Sync& change);
    bool editSync(const Sync& change);
    bool deleteSync(const Sync& change);
    // Stamps a record for a new local change: now, the data version and the sync counter. A
    // record that held the item's last change is stamped at least a second after it.
    void fillSyncNow(Sync& change) const;

    // The earliest journal date above 10 s (placeholder rows of built-in records do not count).
    std::optional<platform::Date> earlySystemDate();
    // Every row dated at or after `lastSend` (all rows for none), oldest first.
    std::vector<std::shared_ptr<Sync>> fillArrayEditObject(std::optional<platform::Date> lastSend);
    // Journals every record of the synchronised tables that has no row yet, dated with the
    // journal's earliest date (now for an empty journal) and counter 0, in one savepoint.
    bool fillDatabaseSync();

    // Stores the picture of a received custom icon unless a file of that name exists. Built-in
    // icons have short numbered names (under 11 characters) and are never written. The name came
    // from another device: it becomes a file name only through fileNameForKey.
    void checkExistImage(const std::optional<platform::PropertyListData>& png,
                         const std::string& imageName);

    void sendToiCloud(std::shared_ptr<Sync> change);
    // Whether there is a cloud part at all (it is made with the journal and stays), and whether
    // it takes changes now.
    bool hasCloud() const { return cloudLogic_ != nullptr; }
    bool cloudTakesChanges() const { return cloudLogic_ && cloudLogic_->takesChanges(); }
    bool startiCloud();
    void stopiCloud();
    void sendDefaultCurrency();
    void removeFromiCloudNowNonParentCategory(const std::string& primaryKey);

private:
    std::shared_ptr<CloudSyncLogicInterface> cloudLogic_;
};

} // namespace ledrix
