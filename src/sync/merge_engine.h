// SyncMergeLogic: the merge engine. It applies change records received from other devices (cloud
// change files, device-to-device payloads) to one profile's books, through the logic objects of
// the records' classes and the profile's change journal (SyncLogic).
//
//   SyncMergeLogic merge(store->getLogicForType<Sync>());
//   SyncMergeLogic::SetAsideList later;
//   for (auto& change : received)
//       merge.syncObject(change, &later, /*sendiCloud*/ false);
//   for (auto& change : later)                       // the last pass: no list
//       merge.syncObject(change, nullptr, false);
//
// Design notes (invariants):
//  1. Nothing received is trusted. Before anything is applied, a change record names one of the
//     nine synchronised tables, its item key passes isAcceptableRecordKey, and an attached
//     record is of that table's class and carries the item key (an empty key takes the item
//     key); anything else is refused and writes nothing (checkReceivedChange).
//  2. A received record never writes SQL itself: every write goes through the logic of its class
//     with SyncWriteOptions::fromSync, so the logic's own checks, postings and savepoints hold,
//     and the journal keeps the received change's own date and action with the local counter.
//  3. Newer wins in whole seconds and the local state wins on an equal second: a change is
//     applied only when its date (floor, none counting as 0) is later than the item's journal
//     row (none counting as 0). Plan lines are the exception: they are saved whenever received.
//     A caller that knows the received change won a tie (the cloud folder keeps the change it
//     holds on an equal second) asks for equal seconds to be taken too (setTakeEqualSeconds).
//  4. A transaction whose category, accounts or plan transaction is missing locally is set aside
//     (appended to the caller's list) and retried later; on the last pass (no list) a missing
//     category is created from the received copy, journalled with date 0 so that any real change
//     wins over it, and a missing account or plan drops the record.
//  5. A received transaction finds its local twin (the same plan occurrence within six hours, the
//     same adjustment, the account's opening balance, the same statement entry), so that a
//     record made on both devices ends as one transaction under the received key.
//  6. An opening balance never moves later: a received one keeps the earlier of the two dates.
//  7. Every raise of the sync indicator is matched by one lower on the same path (RAII).
//  8. When the profile closes under a running merge (the journal loses its store), every step
//     answers NO and nothing more is written.
//  9. A received bank balance or import-log record makes its account compute its status again,
//     so that the mismatch and duplicate warnings follow the merged records.
// 10. A received edit of a record the books hold keeps the local object: once the write is
//     committed (alone or with its batch) the identity map and the lists hold that object again,
//     and it takes its row's values on the main queue (the merge's thread only reads the row into
//     a fresh object); a batch rolled back leaves it in its place with its values and marks.
//
// Categories have a merge of their own (category_merge.cpp, syncCategory): the received
// category carries its place in the tree, and moved children follow only newer information.
#pragma once

#include "store/base_sync_logic.h"
#include "store/sync.h"
#include "store/sync_logic.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class BaseProvider;
class Categories;
class Transaction;

class SyncMergeLogic {
public:
    using SetAsideList = std::vector<std::shared_ptr<Sync>>;

    explicit SyncMergeLogic(std::shared_ptr<SyncLogic> journal);

    // Invariant 3: a received change dated the same second as the local one is applied too.
    void setTakeEqualSeconds(bool take) { takeEqualSeconds_ = take; }

    // The merge of one received record: true when it was applied; false when it was older than
    // the local state, set aside, refused, or the store is gone. A null list is the last pass.
    bool syncObject(const std::shared_ptr<Sync>& change, SetAsideList* arrayForPartlyObject,
                    bool sendiCloud);
    bool syncTransaction(const std::shared_ptr<Sync>& change,
                         std::shared_ptr<Transaction> existingTransaction, bool sendiCloud,
                         SetAsideList* arrayForPartlyObject);
    // Whether every record the transaction refers to exists locally; binds it to the local
    // copies and hands out the local plan transaction.
    bool checkCompletePartTransaction(Transaction& received,
                                      std::shared_ptr<Transaction>& existPlanObject,
                                      bool lastIteration);
    // Finds the local twin of a received transaction (see invariant 5); false only when the
    // store is gone. `foundTwin` tells whether the twin was found under another key.
    bool getExistTransaction(const Transaction& received,
                             std::shared_ptr<Transaction>& existTransaction,
                             const std::shared_ptr<Transaction>& existPlanObject,
                             bool* foundTwin = nullptr);
    bool syncPlanItem(const std::shared_ptr<Sync>& change, bool sendiCloud,
                      SetAsideList* arrayForPartlyObject);
    // The category merge (category_merge.cpp); always true for a record it handled.
    bool syncCategory(const std::shared_ptr<Sync>& change, bool sendiCloud);
    // Gives a received category, plan line or account the local rate and default flag of its
    // currency, or adds the currency (not default) when it is unknown here.
    void checkCurrency(BaseSyncObject& received);

    // Whether the first date is earlier than the second in whole seconds (none counts as 0).
    static bool firstObjectEarlySecond(const std::optional<platform::Date>& first,
                                       const std::optional<platform::Date>& second);
    // Makes the identity map agree with a record the category merge changed: a mapped object of
    // the same key is reloaded by its logic, else the record is mapped.
    void replaceObjectProvider(const std::shared_ptr<BaseObject>& record);
    // A debug text of a received record (nothing calls it).
    static std::string descriptionSyncObject(const Sync& change);

    // Invariant 1: why a received record is refused, or none when it may be merged. An attached
    // record with an empty key is given the item key.
    static std::optional<std::string> checkReceivedChange(Sync& change);
    // The logic of a synchronised table that has one here (none for the three import tables,
    // whose records are not merged yet).
    static std::shared_ptr<BaseSyncLogic> logicForTableName(BaseProvider& store,
                                                            std::string_view tableName);
    // The journal date of an item in whole seconds; 0 without a row.
    std::int64_t journalSeconds(const std::string& itemId);
    // The journal row of the next received change's item as the caller has just read it (none:
    // no row), so that its merge does not read it again. Used only when the merge's first look
    // at a journal date is for that item; forgotten after that look and when syncObject returns.
    void setKnownJournalRow(const std::string& itemId, const std::shared_ptr<Sync>& row);

    const std::shared_ptr<SyncLogic>& journal() const { return journal_; }

private:
    bool generalMerge(const std::shared_ptr<Sync>& change,
                      const std::shared_ptr<BaseSyncLogic>& logic,
                      const std::shared_ptr<BaseObject>& local, bool sendiCloud);
    std::shared_ptr<BaseProvider> store() const;
    // Whether a received change dated `receivedSeconds` replaces a local one of `localSeconds`.
    bool wins(std::int64_t receivedSeconds, std::int64_t localSeconds) const;
    // Invariant 9.
    void refreshAccountStatus(const std::shared_ptr<BaseObject>& record);

    std::shared_ptr<SyncLogic> journal_;
    bool takeEqualSeconds_ = false;
    struct KnownJournalRow {
        std::string itemId;
        std::int64_t seconds = 0;
    };
    std::optional<KnownJournalRow> knownJournalRow_;
};

} // namespace ledrix
