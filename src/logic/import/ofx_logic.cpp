/*
 * Moves statement entries between the `ofx` table and Ofx objects. Reading goes by column position
 * through readRow, both for a new object and for a reload; writing goes through bindEntryColumns,
 * which the insert and the update share. A change to the columns therefore has to reach both
 * helpers and both SQL texts together. insertRow and updateRow answer only whether their one
 * statement ran to its end.
 */
#include "logic/import/ofx_logic.h"

#include "store/base_provider.h"
#include "store/stored_date.h"

namespace ledrix {
namespace {

// The stored columns of the row of "SELECT * FROM `ofx`" the statement stands on.
void readRow(Ofx& entry, const Statement& statement) {
    // Positions follow the table's own column order, with the key at 0 left to the callers. The
    // insert lists the key last, but it names its columns, so the two orders need not agree.
    entry.setFITID(sqliteColumnString(statement, 1));
    entry.setSIC(sqliteColumnString(statement, 2));
    entry.setTRTYPE(sqliteColumnString(statement, 3));
    entry.setPAYEEID(sqliteColumnString(statement, 4));
    entry.setPAYEE(sqliteColumnString(statement, 5));
    entry.setMEMO(sqliteColumnString(statement, 6));
    entry.setDate(dateWithTimeInterval(sqliteColumnDouble(statement, 7)));
}

} // namespace

BaseLogic::Record OfxLogic::makeObjectWithStatement(const Statement& statement) {
    auto entry = std::make_shared<Ofx>(sqliteColumnString(statement, 0));
    readRow(*entry, statement);
    return entry;
}

void OfxLogic::reloadObject(const Record& record) {
    auto entry = std::dynamic_pointer_cast<Ofx>(record);
    auto store = provider();
    // Stays null when the record is no Ofx, there is no store or the key has no row; each of these
    // cases goes to the base class below.
    std::shared_ptr<Ofx> row;
    if (entry && store) {
        Statement statement = store->prepareStatement("SELECT * FROM `ofx` WHERE `primaryKey`=?");
        sqliteBindString(statement, 1, entry->primaryKey());
        if (store->sqlite3Step(statement) == SQLITE_ROW) {
            row = std::make_shared<Ofx>(entry->primaryKey());
            readRow(*row, statement);
        }
    }
    if (!row) {
        BaseSyncLogic::reloadObject(record);
        return;
    }
    // The shared entry takes the row's values on the main queue only.
    onMainQueue([self = shared_from_this(), entry, row] {
        // The key is not copied, since the row was found by it; `self` is held so that the logic
        // outlives the queued call.
        entry->setFITID(row->FITID());
        entry->setSIC(row->SIC());
        entry->setTRTYPE(row->TRTYPE());
        entry->setPAYEEID(row->PAYEEID());
        entry->setPAYEE(row->PAYEE());
        entry->setMEMO(row->MEMO());
        entry->setDate(row->date());
        self->placeIfLoaded(entry);
    });
}

namespace {

// The entry's columns in the order of its insert and update; the texts are bound where the entry
// holds them, and the caller steps the statement before the entry changes.
void bindEntryColumns(Statement& statement, const Ofx& entry) {
    int index = 1;
    for (const std::string* text :
         {&entry.FITID(), &entry.SIC(), &entry.TRTYPE(), &entry.PAYEEID(), &entry.PAYEE(),
          &entry.MEMO()})
        sqliteBindTextInPlace(statement, index++, *text);
    // Parameter 7, after the six texts; 8 is left for the key, the last `?` of both the insert and
    // the update.
    sqliteBindInt64(statement, index++, storedSeconds(entry.date()));
    sqliteBindTextInPlace(statement, index, entry.primaryKey());
}

} // namespace

bool OfxLogic::insertRow(const BaseObject& record) {
    const auto& entry = dynamic_cast<const Ofx&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "INSERT INTO `ofx` (`FITID`, `SIC`, `TRTYPE`, `PAYEEID`, `PAYEE`, `MEMO`, `date`, "
        "`primaryKey`) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    bindEntryColumns(statement, entry);
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool OfxLogic::updateRow(const BaseObject& record) {
    const auto& entry = dynamic_cast<const Ofx&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "UPDATE `ofx` SET `FITID`=?, `SIC`=?, `TRTYPE`=?, `PAYEEID`=?, `PAYEE`=?, `MEMO`=?, "
        "`date`=? WHERE `primaryKey`=?");
    bindEntryColumns(statement, entry);
    // An UPDATE that matches no row also ends in SQLITE_DONE, so true does not tell that a row was
    // there.
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool OfxLogic::deleteOfxRecord(const std::string& primaryKey) {
    if (primaryKey.empty())
        return true;
    auto entry = ofx(primaryKey);
    if (!entry)
        return true;
    return deleteObject(entry, SyncWriteOptions::withoutPerform());
}

} // namespace ledrix
