#include "store/base_sync_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ledrix {

namespace {

enum class NewJournalRow { Inserted, Present, Failed };

// Inserts the journal row of an item never journalled before; nothing is written when the item
// has a row already (Present) or the write failed. OR IGNORE needs no statement journal, which an
// upsert or RETURNING would take for every row of a batch.
NewJournalRow insertNewJournalRow(BaseProvider& store, const Sync& change) {
    Statement statement = store.prepareStatement(
        "INSERT OR IGNORE INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`, "
        "`itemId`) VALUES (?, ?, ?, ?, ?)");
    // The change's texts are bound where they lie: it outlives the step.
    sqliteBindTextInPlace(statement, 1, change.tableName);
    sqliteBindInt64(statement, 2, static_cast<std::int64_t>(timeInterval(change.systemDate)));
    sqliteBindInt(statement, 3, change.action);
    sqliteBindInt(statement, 4, change.syncCount);
    sqliteBindTextInPlace(statement, 5, change.itemId);
    if (store.sqlite3Step(statement) != SQLITE_DONE)
        return NewJournalRow::Failed;
    return store.changes() == 1 ? NewJournalRow::Inserted : NewJournalRow::Present;
}

} // namespace

std::shared_ptr<SyncLogic> BaseSyncLogic::syncLogic() {
    auto store = provider();
    return store ? store->getLogicForType<Sync>() : nullptr;
}

const std::string& BaseSyncLogic::selectByKeySql() {
    // The table name comes from the logic class, never from outside.
    std::call_once(selectByKeySqlMade_, [this] {
        selectByKeySql_ = "SELECT * FROM `" + syncTableName() + "` WHERE `primaryKey`=?";
    });
    return selectByKeySql_;
}

BaseLogic::Record BaseSyncLogic::getObjectCash(const std::string& primaryKey, bool cache) {
    Record mapped = BaseLogic::getObject(primaryKey);
    if (mapped && mapped->primaryKey() == primaryKey) {
        return mapped;
    }
    auto store = provider();
    if (!store || primaryKey.empty()) {
        return mapped;
    }
    Statement statement = store->prepareStatement(selectByKeySql());
    sqliteBindString(statement, 1, primaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return mapped;
    }
    return getObjectWithStatementCash(statement, cache);
}

BaseSyncLogic::ReadRecords BaseSyncLogic::readObjects(const std::vector<std::string>& primaryKeys) {
    return readRows(primaryKeys, true);
}

std::vector<std::string> BaseSyncLogic::keysToRead(const std::vector<std::string>& primaryKeys,
                                                   std::unordered_set<std::string>& looked) {
    std::vector<std::string> unread;
    auto store = provider();
    for (const std::string& key : primaryKeys) {
        Record mapped = key.empty() || !store ? nullptr : store->getObject(key);
        if (!key.empty() && !(mapped && mapped->primaryKey() == key) && looked.insert(key).second) {
            unread.push_back(key);
        }
    }
    return unread;
}

BaseSyncLogic::ReadRecords BaseSyncLogic::readRows(const std::vector<std::string>& primaryKeys,
                                                   bool tableFirst) {
    ReadRecords read;
    auto store = provider();
    if (!store) {
        return read;
    }
    std::vector<std::string> unread = keysToRead(primaryKeys, read.looked);
    if (unread.empty()) {
        return read;
    }
    // The records made from the rows read, none mapped yet.
    auto makeFromRow = [&](const Statement& statement, std::string key) {
        if (!read.records.contains(key) && !store->getObject(key)) {
            if (Record record = makeObjectWithStatement(statement)) {
                read.records.emplace(std::move(key), std::move(record));
            }
        }
    };
    // The table is first read through from its start, which costs less than looking each key up
    // in the key index when the table is small. The read stops a few rows after as many rows as
    // keys wanted, so that a large table costs little before its other keys are looked up.
    if (tableFirst) {
        std::unordered_set<std::string_view> wanted(unread.begin(), unread.end());
        const auto limit = static_cast<std::int64_t>(2 * unread.size() + 32);
        // The table name comes from the logic class, never from outside.
        Statement scan = store->prepareStatement("SELECT * FROM `" + syncTableName() + "` LIMIT ?");
        sqliteBindInt64(scan, 1, limit);
        std::int64_t rows = 0;
        int result = SQLITE_ROW;
        while (!wanted.empty() && (result = store->sqlite3Step(scan)) == SQLITE_ROW) {
            ++rows;
            // A key held as another class than text is found by no bound text key.
            sqlite3_stmt* handle = scan.handle();
            if (sqlite3_column_type(handle, 0) != SQLITE_TEXT) {
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, 0));
            const std::string_view key(text ? text : "",
                                       static_cast<std::size_t>(sqlite3_column_bytes(handle, 0)));
            if (auto found = wanted.find(key); found != wanted.end()) {
                wanted.erase(found);
                makeFromRow(scan, std::string(key));
            }
        }
        // Read to its end, the table holds no row of the keys not met.
        const bool wholeTable = result == SQLITE_DONE && rows < limit;
        std::vector<std::string> rest;
        if (!wholeTable) {
            for (const std::string& key : unread) {
                if (wanted.contains(key)) {
                    rest.push_back(key);
                }
            }
        }
        unread = std::move(rest);
    }
    constexpr std::size_t kKeysPerStatement = 500;
    for (std::size_t first = 0; first < unread.size(); first += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, unread.size() - first);
        std::string marks;
        for (std::size_t index = 0; index < count; ++index) {
            marks += index == 0 ? "?" : ", ?";
        }
        // The table name comes from the logic class, never from outside.
        Statement statement = store->prepareStatement("SELECT * FROM `" + syncTableName() +
                                                      "` WHERE `primaryKey` IN (" + marks + ")");
        for (std::size_t index = 0; index < count; ++index) {
            sqliteBindString(statement, static_cast<int>(index + 1), unread[first + index]);
        }
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            makeFromRow(statement, sqliteColumnString(statement, 0));
        }
    }
    return read;
}

BaseLogic::Records BaseSyncLogic::getObjects(const std::vector<std::string>& primaryKeys,
                                             const ReadRecords* readBefore) {
    Records result(primaryKeys.size());
    auto store = provider();
    if (!store) {
        return result;
    }
    auto mappedUnder = [&](const std::string& key) -> Record {
        Record mapped = store->getObject(key);
        return mapped && mapped->primaryKey() == key ? mapped : nullptr;
    };
    // The keys the rows read before did not look for are read now. The records are mapped and
    // placed below, key by key in the caller's order, exactly as single look-ups in that order
    // would map and place them.
    std::vector<std::string> unread;
    for (const std::string& key : primaryKeys) {
        if (!readBefore || !readBefore->looked.contains(key)) {
            unread.push_back(key);
        }
    }
    const ReadRecords readNow = readRows(unread, false);
    auto madeFor = [&](const std::string& key) -> const Record* {
        for (const ReadRecords* read : {&readNow, readBefore}) {
            if (read) {
                if (auto row = read->records.find(key); row != read->records.end()) {
                    return &row->second;
                }
            }
        }
        return nullptr;
    };
    for (std::size_t index = 0; index < primaryKeys.size(); ++index) {
        const std::string& key = primaryKeys[index];
        if (Record mapped = mappedUnder(key)) {
            result[index] = std::move(mapped);
            continue;
        }
        const Record* made = madeFor(key);
        if (!made) {
            // No row: what the map holds under the key, as a single look-up answers.
            result[index] = store->getObject(key);
            continue;
        }
        // As getObjectWithStatementCash: a record mapped meanwhile wins, and is not placed again.
        Record record = store->mapObjectIfAbsent(key, *made);
        if (record != *made) {
            result[index] = std::move(record);
            continue;
        }
        if (!isLoadingOnThisThread()) {
            checkContainsObject(record);
        }
        result[index] = std::move(record);
    }
    return result;
}

BaseLogic::Record BaseSyncLogic::getObjectWithStatementCash(const Statement& statement,
                                                            bool cache) {
    if (!statement) {
        return nullptr;
    }
    std::string key = sqliteColumnString(statement, 0);
    auto store = provider();
    if (store) {
        if (Record mapped = store->getObject(key)) {
            return mapped;
        }
    }
    Record record = makeObjectWithStatement(statement);
    if (!record) {
        return nullptr;
    }
    if (cache && store) {
        record = store->mapObjectIfAbsent(key, record);
    }
    if (!isLoadingOnThisThread()) {
        checkContainsObject(record);
    }
    return record;
}

BaseLogic::Records BaseSyncLogic::fillArrayFromDatabase() {
    Records records;
    auto store = provider();
    if (!store) {
        return records;
    }
    {
        // Sized once up front: a large table would otherwise rehash the map many times.
        Statement count = store->prepareStatement("SELECT count(*) FROM `" + syncTableName() + "`");
        if (store->sqlite3Step(count) == SQLITE_ROW) {
            auto rows =
                static_cast<std::size_t>(std::max<std::int64_t>(0, sqliteColumnInt64(count, 0)));
            records.reserve(rows);
            store->reserveIdentityMap(rows);
        }
    }
    Statement statement = store->prepareStatement("SELECT * FROM `" + syncTableName() + "`");
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (Record record = getObjectWithStatementCash(statement, true)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

int BaseSyncLogic::reportsCount() {
    auto store = provider();
    if (!store) {
        return 0;
    }
    Statement statement = store->prepareStatement("SELECT count(*) FROM `" + syncTableName() + "`");
    return store->sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : 0;
}

std::shared_ptr<BaseSyncObject> BaseSyncLogic::objectForJournal(const Record& record) {
    return std::dynamic_pointer_cast<BaseSyncObject>(record);
}

bool BaseSyncLogic::deleteRow(const BaseObject& record) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement =
        store->prepareStatement("DELETE FROM `" + syncTableName() + "` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, record.primaryKey());
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

void BaseSyncLogic::sendSync(std::shared_ptr<Sync> change) {
    if (auto journal = syncLogic()) {
        journal->sendToiCloud(std::move(change));
    }
}

bool BaseSyncLogic::editSyncForObject(const Record& record, std::int32_t action,
                                      const std::shared_ptr<Sync>& incoming, bool send) {
    auto journal = syncLogic();
    auto store = provider();
    if (!journal || !store || !record) {
        return false;
    }
    std::shared_ptr<Sync> written;
    if (incoming) {
        // A received change keeps its own date, table and action; only the counter is local.
        incoming->syncCount = store->systemInfo() ? store->systemInfo()->syncCount : 0;
        if (incoming->itemId == record->primaryKey()) {
            // An item never journalled takes one statement, the new row; else its row is updated.
            switch (insertNewJournalRow(*store, *incoming)) {
            case NewJournalRow::Inserted:
                store->performAfterCommit([journal] { journal->perform(); });
                break;
            case NewJournalRow::Present:
                if (!journal->editSync(*incoming)) {
                    return false;
                }
                break;
            case NewJournalRow::Failed:
                debugLog("Error: failed to insert into the database with message '" +
                         store->lastErrorMessage() + "'.");
                return false;
            }
        } else {
            std::shared_ptr<Sync> existing = journal->getSync(record->primaryKey());
            if (!(existing ? journal->editSync(*incoming) : journal->addSync(*incoming))) {
                return false;
            }
        }
        written = incoming;
    } else {
        // The add of an item never journalled takes one statement: the new row. Otherwise the
        // item's row gets the new date, action and counter and keeps its table name.
        auto change = journal->newSync();
        change->tableName = syncTableName();
        change->itemId = record->primaryKey();
        change->action = action;
        if (action == SyncAction::Added &&
            insertNewJournalRow(*store, *change) == NewJournalRow::Inserted) {
            store->performAfterCommit([journal] { journal->perform(); });
            written = change;
        } else if (auto existing = journal->getSync(record->primaryKey())) {
            journal->fillSyncNow(*existing);
            existing->action = action;
            if (!journal->editSync(*existing)) {
                return false;
            }
            written = existing;
        } else {
            if (!journal->addSync(*change)) {
                return false;
            }
            written = change;
        }
    }
    // Without a cloud part nothing is ever sent. A cloud whose switch is off drops what it is
    // handed, so the record's copy is made only for one that takes changes; should the switch
    // come on before the commit, the record goes as it is after the commit.
    if (send && journal->hasCloud()) {
        auto self = std::static_pointer_cast<BaseSyncLogic>(shared_from_this());
        if (journal->cloudTakesChanges()) {
            written->object = objectForJournal(record);
            store->performAfterCommit([self, written] { self->sendSync(written); });
        } else {
            store->performAfterCommit([self, written, record] {
                if (auto journal = self->syncLogic(); journal && journal->cloudTakesChanges()) {
                    written->object = self->objectForJournal(record);
                    journal->sendToiCloud(written);
                }
            });
        }
    }
    return true;
}

bool BaseSyncLogic::writeInSavepoint(const Record& record, std::int32_t action,
                                     const SyncWriteOptions& options,
                                     const std::function<bool()>& writeRow,
                                     const std::function<void()>& afterCommit) {
    auto store = provider();
    if (!store || !record) {
        return false;
    }
    bool send = options.sendICloud.value_or(options.incoming == nullptr);
    return store->performInSavepoint([&] {
        if (!writeRow()) {
            debugLog("Error: failed to update the database with message '" +
                     store->lastErrorMessage() + "'.");
            return false;
        }
        if (options.editSync && !editSyncForObject(record, action, options.incoming, send)) {
            return false;
        }
        store->performAfterCommit(afterCommit);
        if (options.perform) {
            store->performAfterCommit([self = shared_from_this()] { self->perform(); });
        }
        return true;
    });
}

bool BaseSyncLogic::addObject(const Record& record, const SyncWriteOptions& options) {
    auto self = std::static_pointer_cast<BaseSyncLogic>(shared_from_this());
    return writeInSavepoint(
        record, SyncAction::Added, options, [&] { return insertRow(*record); },
        [self, record] { self->addToIdentityMapAndLists(record); });
}

bool BaseSyncLogic::editObject(const Record& record, const SyncWriteOptions& options) {
    auto self = std::static_pointer_cast<BaseSyncLogic>(shared_from_this());
    return writeInSavepoint(
        record, SyncAction::Edited, options,
        [&] {
            auto store = provider();
            return updateRow(*record) && store && store->changes() == 1;
        },
        [self, record] { self->addToIdentityMapAndLists(record); });
}

bool BaseSyncLogic::deleteObject(const Record& record, const SyncWriteOptions& options) {
    if (!record) {
        return false;
    }
    auto* guide = dynamic_cast<BaseGuideObject*>(record.get());
    if (isReferenceLogic() && guide != nullptr) {
        auto store = provider();
        auto info = store ? store->systemInfo() : std::nullopt;
        bool neverSynchronised = !info || info->syncCount < 1;
        if (checkForUse(record) || !neverSynchronised) {
            bool wasDeleted = guide->isDeleted();
            guide->setIsDeleted(true);
            // The row of the kind's own delete, which wraps this one: not the kind's edit.
            if (!BaseSyncLogic::editObject(record, options)) {
                guide->setIsDeleted(wasDeleted);
                return false;
            }
            return true;
        }
    }
    auto self = std::static_pointer_cast<BaseSyncLogic>(shared_from_this());
    return writeInSavepoint(
        record, SyncAction::Deleted, options,
        [&] {
            auto store = provider();
            return deleteRow(*record) && store && store->changes() == 1;
        },
        [self, record] { self->removeFromIdentityMapAndLists(record); });
}

bool BaseSyncLogic::editObjectFromSync(const std::shared_ptr<Sync>& incoming) {
    if (!incoming || !incoming->object) {
        return false;
    }
    for (const Record& record : arrayObject()) {
        if (record->primaryKey() == incoming->itemId) {
            checkRemoveObject(record);
        }
    }
    return editObject(incoming->object, SyncWriteOptions::fromSync(incoming));
}

bool BaseSyncLogic::editObjectWithOutEditSync(const Record& record) {
    SyncWriteOptions options = SyncWriteOptions::withoutPerform();
    options.editSync = false;
    return BaseSyncLogic::editObject(record, options);
}

} // namespace ledrix
