// BaseSyncLogic: the base of the nine logics whose records are synchronised between devices
// (accounts, categories, classes, payees, plan lines, transactions and the three import tables).
// Every add, edit and delete writes the record's rows and its change record in one savepoint;
// the identity map, the lists, the observers and the cloud hear of it only after the commit, and
// a failed write returns false and is followed by nothing.
//
//   payees->addObject(payee);                        // journal, notify, send
//   payees->editObject(payee, SyncWriteOptions::withoutPerform());
//   payees->editObjectFromSync(received);            // a change from another device
//
// A subclass supplies its table (syncTableName), the record made from a row
// (makeObjectWithStatement), and its INSERT and UPDATE (insertRow, updateRow). Reference logics
// (accounts, categories, classes, payees) answer isReferenceLogic and checkForUse, and their
// deletes follow the reference rule: a row is removed only when nothing refers to it and the
// profile has never synchronised; otherwise the record is soft-deleted and travels as an edit.
#pragma once

#include "store/base_logic.h"
#include "store/sync.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ledrix {

class SyncLogic;

struct SyncWriteOptions {
    bool editSync = true;           // write the change record
    std::shared_ptr<Sync> incoming; // the received change record, none for a local change
    bool perform = true;            // notify the observers
    std::optional<bool> sendICloud; // default: send exactly when the change is local

    static SyncWriteOptions withoutPerform() {
        SyncWriteOptions options;
        options.perform = false;
        return options;
    }
    static SyncWriteOptions fromSync(std::shared_ptr<Sync> change) {
        SyncWriteOptions options;
        options.incoming = std::move(change);
        options.perform = false;
        return options;
    }
};

class BaseSyncLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;

    Record getObject(const std::string& primaryKey) override {
        return getObjectCash(primaryKey, true);
    }
    // The mapped record of the key, else the row read and mapped (when `cache`), else none.
    Record getObjectCash(const std::string& primaryKey, bool cache);
    // The records made from the rows of keys not mapped when they were read, none of them
    // mapped; `looked` holds every key looked for (a key there without a record had no row).
    struct ReadRecords {
        std::unordered_map<std::string, Record> records;
        std::unordered_set<std::string> looked;
    };
    // Reads the rows of the keys not mapped yet and makes their records without mapping them: a
    // small table is read through once; a large one is read no further than a few rows after as
    // many as keys wanted, its other keys then looked up in one statement per 500 keys.
    ReadRecords readObjects(const std::vector<std::string>& primaryKeys);
    // The records of the keys, each as getObject answers it (mapped, placed in the lists, none
    // for a key without a row) and in the keys' order; the rows not mapped yet are read at once
    // (readObjects) instead of one each. Rows read before (`readBefore`, for keys looked for
    // there) are not read again.
    Records getObjects(const std::vector<std::string>& primaryKeys,
                       const ReadRecords* readBefore = nullptr);
    Record getObjectWithStatement(const Statement& statement) override {
        return getObjectWithStatementCash(statement, true);
    }
    // The identity map's record for the row's key (column 0), or a new record made from the row
    // and mapped when `cache`; a concurrent load of the same row ends with the same object.
    Record getObjectWithStatementCash(const Statement& statement, bool cache);

    // The number of rows of the logic's table.
    int reportsCount() override;

protected:
    // The keys a read of rows reads: those not mapped, each once, in order; each is added to
    // `looked`.
    std::vector<std::string> keysToRead(const std::vector<std::string>& primaryKeys,
                                        std::unordered_set<std::string>& looked);

private:
    // readObjects; the table read through first only when `tableFirst`.
    ReadRecords readRows(const std::vector<std::string>& primaryKeys, bool tableFirst);

public:
    // One write path per kind: the forms with options are the ones a kind overrides (calling the
    // base's forms for the row and its change record), and every other way in, the short forms
    // and any call through a BaseLogic or BaseSyncLogic pointer, reaches the kind's own.
    // Journalled, notified and sent: the short forms of a local change.
    bool addObject(const Record& record) final { return addObject(record, SyncWriteOptions{}); }
    bool editObject(const Record& record) final { return editObject(record, SyncWriteOptions{}); }
    bool deleteObject(const Record& record) final {
        return deleteObject(record, SyncWriteOptions{});
    }
    virtual bool addObject(const Record& record, const SyncWriteOptions& options);
    virtual bool editObject(const Record& record, const SyncWriteOptions& options);
    virtual bool deleteObject(const Record& record, const SyncWriteOptions& options);
    // The row alone, without change record and without notification, nor anything a kind writes
    // beside it: for a flag a kind keeps on its own records (an asset retired by its sale).
    bool editObjectWithOutEditSync(const Record& record);
    // Applies a change record received from the cloud or a peer: the record it carries replaces
    // the local one (through the kind's edit), journalled with the local counter and not sent
    // back.
    bool editObjectFromSync(const std::shared_ptr<Sync>& incoming);

    // Hands a change record to the journal's transport.
    void sendSync(std::shared_ptr<Sync> change);

    // Brings a record just added from a received change up to date with its row. The add itself
    // places the record in the identity map and the lists once committed, so the base has nothing
    // to do; a logic whose reloadObject reads the row back into the record does that here.
    virtual void reloadAddedObject(const Record& /*record*/) {}

protected:
    virtual Record makeObjectWithStatement(const Statement& statement) = 0;
    // The row writes, run inside the savepoint of the change; false when a statement failed.
    // For an edit and a delete the base also requires the last statement to have changed
    // exactly one row, so that an edit of a record without a row is reported, not journalled.
    virtual bool insertRow(const BaseObject& record) = 0;
    virtual bool updateRow(const BaseObject& record) = 0;
    // DELETE FROM the table by primary key.
    virtual bool deleteRow(const BaseObject& record);
    virtual bool isReferenceLogic() const { return false; }
    // What travels with a change record; the transaction logic attaches a copy. Made only for a
    // cloud that takes changes.
    virtual std::shared_ptr<BaseSyncObject> objectForJournal(const Record& record);
    // SELECT * FROM the table, every row through getObjectWithStatementCash.
    Records fillArrayFromDatabase() override;

    // Writes the change record of `record` (inside the caller's savepoint) and, when asked,
    // sends it after the commit. False when the journal row could not be written.
    bool editSyncForObject(const Record& record, std::int32_t action,
                           const std::shared_ptr<Sync>& incoming, bool send);
    std::shared_ptr<SyncLogic> syncLogic();

private:
    // The row of one key, by its text made once (the table of a logic never changes).
    const std::string& selectByKeySql();
    std::once_flag selectByKeySqlMade_;
    std::string selectByKeySql_;

    bool writeInSavepoint(const Record& record, std::int32_t action,
                          const SyncWriteOptions& options, const std::function<bool()>& writeRow,
                          const std::function<void()>& afterCommit);
};

} // namespace ledrix
