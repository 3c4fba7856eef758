// OfxLogic: the stored statement entries of a profile (table `ofx`), a synchronised table: every
// add, edit and delete writes the row and the entry's change record in one savepoint, and the
// observers and the cloud hear of it after the commit. Entries received from other devices come
// in through editObjectFromSync, the path the merge engine calls.
//
//   auto entries = provider->getLogicForType<Ofx>();
//   auto entry = entries->ofx(key);                 // mapped record, else the row, else none
//   entries->addObject(row->ofx, SyncWriteOptions::withoutPerform());
//   entries->deleteOfxRecord(transaction->ofxId()); // the entry of a removed transaction
#pragma once

#include "store/base_sync_logic.h"
#include "store/ofx.h"

#include <memory>
#include <string>

namespace ledrix {

class OfxLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string syncTableName() const override { return "ofx"; }

    std::shared_ptr<Ofx> ofx(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<Ofx>(getObject(primaryKey));
    }
    // Reads the stored columns of the entry's row into a fresh entry whose values the object
    // takes on the main queue (the others keep theirs), then is placed in the lists there.
    void reloadObject(const Record& record) override;
    // Removes the entry stored under the key with its change record; true when there was none.
    bool deleteOfxRecord(const std::string& primaryKey);

protected:
    // An entry made from a row of "SELECT * FROM `ofx`": the texts as stored (NULL as empty) and
    // the posting date; CHECKNUM, REFNUM, the account id and trnType keep their defaults.
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    // The lists are the rows of the table: a batch import that stores thousands of entries loads
    // no list after its commit.
    bool listsMirrorTable() const override { return true; }
};

} // namespace ledrix
