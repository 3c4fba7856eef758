/*
 * Keeps the change journal, the table `sync`: it reads and writes its rows, adds rows for records
 * that have none, and passes cloud calls on to an optional cloud part. Methods that need the store
 * fetch it first and return an empty or false result when it is gone. Successful journal writes
 * queue perform() through performAfterCommit. The cloud part is made once, in the constructor, so
 * its factory must be set before the SyncLogic is created.
 */
#include "store/sync_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/record_keys.h"
#include "store/stored_date.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/path.h"

#include <mutex>

namespace ledrix {

namespace {

struct SyncTable {
    std::string_view tableName;
    std::string_view className;
};

// Each class name must equal what the record's className() returns, since the lookup is an exact
// match. The table names are put into SQL text by fillDatabaseSync, so they must stay fixed
// literals. Their order here is the order in which that method fills the journal.
constexpr std::array<SyncTable, 9> kSyncTables = {{
    {"payee", "Payee"},
    {"classType", "ClassType"},
    {"category", "Categories"},
    {"balance", "Balance"},
    {"planItem", "PlanItem"},
    {"transactions", "Transaction"},
    {"ofx", "Ofx"},
    {"importedTransactionLog", "ImportTransactionLog"},
    {"ofxBalance", "OfxBalance"},
}};

// Written out entry by entry: a table added above also needs its entry here and both array sizes
// raised, or the backfill would miss it.
constexpr std::array<std::string_view, 9> kSyncTableNames = {
    kSyncTables[0].tableName, kSyncTables[1].tableName, kSyncTables[2].tableName,
    kSyncTables[3].tableName, kSyncTables[4].tableName, kSyncTables[5].tableName,
    kSyncTables[6].tableName, kSyncTables[7].tableName, kSyncTables[8].tableName,
};

// Guards the factory below, which may be set on one thread while another constructs a SyncLogic.
std::mutex factoryMutex;
SyncLogic::CloudLogicFactory& cloudLogicFactory() {
    static SyncLogic::CloudLogicFactory factory;
    return factory;
}

// Call it right after the failure, before the store is used again, because the text comes from the
// store's last error.
void logFailure(BaseProvider& provider, const char* what) {
    debugLog(std::string("Error: failed to ") + what + " the database with message '" +
             provider.lastErrorMessage() + "'.");
}

} // namespace

SyncLogic::SyncLogic(std::weak_ptr<BaseProvider> provider) : BaseLogic(std::move(provider)) {
    CloudLogicFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        // Copied under the lock and called outside it, so a factory that itself calls
        // setCloudLogicFactory does not deadlock on the mutex.
        factory = cloudLogicFactory();
    }
    if (factory) {
        // The object is still being constructed here, so the factory may keep the reference but
        // cannot yet obtain a shared_ptr to it.
        cloudLogic_ = factory(*this);
    }
}

SyncLogic::~SyncLogic() {
    if (cloudLogic_) {
        cloudLogic_->stopiCloud();
    }
}

// Archives the object under the key "Data", which readObject must use as well. Failures to archive
// or write are logged and answered with false, so no std::exception from the archiver reaches the
// caller.
bool SyncLogic::writeObject(const platform::ArchiveObject& object, const std::string& path) {
    if (path.empty()) {
        return false;
    }
    auto& files = platform::FileManager::defaultManager();
    std::string folder = platform::deletingLastPathComponent(path);
    // An empty folder means the path is a bare file name, with nothing to create.
    if (!folder.empty() && !files.isDirectoryAtPath(folder) &&
        !files.createDirectoryAtPath(folder, true)) {
        return false;
    }
    try {
        platform::PropertyListData bytes = platform::KeyedArchiver::archivedData(
            object, platform::PropertyListFormat::Binary, "Data");
        std::string error;
        if (!files.writeAtomically(path, bytes, &error)) {
            debugLog("CRASH writeObject:url: " + error);
            return false;
        }
    } catch (const std::exception& failure) {
        debugLog(std::string("CRASH writeObject:url: ") + failure.what());
        return false;
    }
    return true;
}

// A file that cannot be read and one that cannot be decoded both give the empty object; only the
// second is logged.
platform::ArchiveObject SyncLogic::readObject(const std::string& path,
                                              const platform::ArchiveClassAllowList& allowed) {
    auto bytes = platform::FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) {
        return {};
    }
    try {
        return platform::KeyedUnarchiver::unarchivedObject(*bytes, allowed, "Data");
    } catch (const std::exception& failure) {
        debugLog(std::string("CRASH readObject: ") + failure.what());
        return {};
    }
}

void SyncLogic::setCloudLogicFactory(CloudLogicFactory factory) {
    std::lock_guard lock(factoryMutex);
    cloudLogicFactory() = std::move(factory);
}

std::span<const std::string_view> SyncLogic::syncTableNameArray() {
    return kSyncTableNames;
}

// Null and classes that are not in the table give the empty name.
std::string SyncLogic::tableNameByObject(const BaseObject* record) {
    if (record == nullptr) {
        return {};
    }
    std::string className = record->className();
    for (const SyncTable& table : kSyncTables) {
        if (table.className == className) {
            return std::string(table.tableName);
        }
    }
    return {};
}

std::string SyncLogic::tableNameByLogic(const BaseLogic* logic) {
    return logic ? logic->syncTableName() : std::string();
}

std::optional<std::string> SyncLogic::classByTableName(std::string_view tableName) {
    for (const SyncTable& table : kSyncTables) {
        if (table.tableName == tableName) {
            return std::string(table.className);
        }
    }
    return std::nullopt;
}

// Without a store or its system info, both counters stay 0.
std::shared_ptr<Sync> SyncLogic::newSync() const {
    auto change = std::make_shared<Sync>();
    if (auto store = provider()) {
        if (auto info = store->systemInfo()) {
            change->syncCount = info->syncCount;
            change->versionDatabase = info->versionNumber;
        }
    }
    return change;
}

// Reads by position from a `SELECT *`, so the columns of `sync` must stay in the order itemId,
// tableName, action, systemDate, syncCount. versionDatabase is not read from the row: it keeps the
// open profile's value from newSync(). No record is attached.
std::shared_ptr<Sync> SyncLogic::getSyncWithStatement(const Statement& statement) const {
    if (!statement) {
        return nullptr;
    }
    auto change = newSync();
    change->itemId = sqliteColumnString(statement, 0);
    change->tableName = sqliteColumnString(statement, 1);
    change->action = sqliteColumnInt(statement, 2);
    change->systemDate = dateWithTimeInterval(sqliteColumnDouble(statement, 3));
    change->syncCount = sqliteColumnInt(statement, 4);
    return change;
}

// Null stands for an empty key, no such row and a failed step alike.
std::shared_ptr<Sync> SyncLogic::getSync(const std::string& itemId) {
    auto store = provider();
    if (!store || itemId.empty()) {
        return nullptr;
    }
    Statement statement = store->prepareStatement("SELECT * FROM `sync` WHERE `itemId`=?");
    sqliteBindString(statement, 1, itemId);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    return getSyncWithStatement(statement);
}

// Takes over only the fields read from the row: versionDatabase and the attached record stay as
// they were. When no row is found the change is left untouched.
bool SyncLogic::reloadSync(Sync& change) {
    auto row = getSync(change.itemId);
    if (!row) {
        return false;
    }
    change.tableName = row->tableName;
    change.action = row->action;
    change.systemDate = row->systemDate;
    change.syncCount = row->syncCount;
    return true;
}

namespace {

// Serves both INSERT and UPDATE, so the SQL must have its five parameters in this order:
// tableName, systemDate, action, syncCount, itemId. The key is last because the UPDATE has it in
// its WHERE clause.
bool writeJournalRow(BaseProvider& store, std::string_view sql, const Sync& change) {
    Statement statement = store.prepareStatement(sql);
    sqliteBindValues(statement,
                     {change.tableName, static_cast<std::int64_t>(timeInterval(change.systemDate)),
                      change.action, change.syncCount, change.itemId});
    return store.sqlite3Step(statement) == SQLITE_DONE;
}

} // namespace

bool SyncLogic::addSync(const Sync& change) {
    auto store = provider();
    if (!store) {
        return false;
    }
    if (!writeJournalRow(*store,
                         "INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`,"
                         "`itemId`) VALUES (?, ?, ?, ?, ?)",
                         change)) {
        logFailure(*store, "insert into");
        return false;
    }
    // The captured shared_ptr keeps this object alive for as long as the store holds the callback.
    store->performAfterCommit([self = shared_from_this()] { self->perform(); });
    return true;
}

bool SyncLogic::editSync(const Sync& change) {
    auto store = provider();
    if (!store) {
        return false;
    }
    // An UPDATE that matches no row still ends with SQLITE_DONE, so the count of changed rows is
    // what shows that the key was missing.
    if (!writeJournalRow(*store,
                         "UPDATE `sync` SET `tableName`=?, `systemDate`=?, `action`=?, "
                         "`syncCount` = ? WHERE `itemId`=?",
                         change) ||
        store->changes() != 1) {
        logFailure(*store, "update");
        return false;
    }
    store->performAfterCommit([self = shared_from_this()] { self->perform(); });
    return true;
}

// Deleting a key that has no row still succeeds and queues perform(), unlike editSync, which fails
// for a missing row.
bool SyncLogic::deleteSync(const Sync& change) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement("DELETE FROM `sync` WHERE `itemId`=?");
    sqliteBindString(statement, 1, change.itemId);
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        logFailure(*store, "delete from");
        return false;
    }
    store->performAfterCommit([self = shared_from_this()] { self->perform(); });
    return true;
}

void SyncLogic::fillSyncNow(Sync& change) const {
    // A change made on top of the one the item holds is the newer, even where this device's
    // clock is behind the device that made that one (or both fall in one second): stamped at or
    // before it, it would lose to it everywhere, and a deletion or an edit would come undone.
    const std::int64_t previous = storedSeconds(change.systemDate);
    // The old date must be read before this line overwrites it, so callers pass the change with
    // its previous systemDate still set.
    change.systemDate = platform::Date::now();
    // With a previous date of 1000, a clock at 990 or 1000.4 gives 1001, while a clock at 1005.3
    // is kept as it is. Whole seconds are compared because that is what the journal stores. No
    // date, stored as 0, sets no lower limit.
    if (previous > 0 && storedSeconds(change.systemDate) <= previous)
        change.systemDate = platform::Date(static_cast<double>(previous + 1));
    if (auto store = provider()) {
        if (auto info = store->systemInfo()) {
            change.versionDatabase = info->versionNumber;
            change.syncCount = info->syncCount;
        }
    }
}

std::optional<platform::Date> SyncLogic::earlySystemDate() {
    auto store = provider();
    if (!store) {
        return std::nullopt;
    }
    // The lower bound leaves out rows stored without a date, whose value 0 would otherwise sort
    // first.
    Statement statement = store->prepareStatement(
        "SELECT `systemDate` FROM `sync` where `systemDate` > 10 ORDER BY `systemDate` limit 1");
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return std::nullopt;
    }
    return dateWithTimeInterval(sqliteColumnDouble(statement, 0));
}

// Lists the changes from the last send on, oldest first, without their records attached. The
// comparison includes the second of the last send: 1000.7 is bound as 1000, so a row stamped 1000
// is returned again rather than missed. With no last send, 0 is bound and undated rows are
// returned too.
std::vector<std::shared_ptr<Sync>>
SyncLogic::fillArrayEditObject(std::optional<platform::Date> lastSend) {
    std::vector<std::shared_ptr<Sync>> changes;
    auto store = provider();
    if (!store) {
        return changes;
    }
    Statement statement = store->prepareStatement(
        "SELECT * FROM `sync` WHERE `systemDate`>= ? ORDER by `systemDate` ASC");
    sqliteBindInt64(statement, 1, static_cast<std::int64_t>(timeInterval(lastSend)));
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        changes.push_back(getSyncWithStatement(statement));
    }
    return changes;
}

// Gives every record of the synchronised tables that has no journal row one with the action Added.
// The new rows take the earliest date in the journal, so they do not look newer than changes
// already there; an empty journal uses the current time. The first table that fails ends the work
// with false.
bool SyncLogic::fillDatabaseSync() {
    auto store = provider();
    if (!store) {
        return false;
    }
    return store->performInSavepoint([&] {
        double fillDate = timeInterval(platform::Date::now());
        {
            // The enclosing block ends this read of `sync` before the inserts below write to the
            // same table.
            Statement earliest =
                store->prepareStatement("select systemDate from sync order by systemdate limit 1");
            if (store->sqlite3Step(earliest) == SQLITE_ROW) {
                fillDate = sqliteColumnDouble(earliest, 0);
            }
        }
        for (std::string_view table : kSyncTableNames) {
            // The table name comes from the fixed list above; the date is bound.
            std::string name(table);
            // There is no column list, so the values follow the table's order: key, table name,
            // action 1 (SyncAction::Added), date, sync count 0. The `not exists` test looks at the
            // key alone and leaves existing journal rows as they are, so a second run adds nothing
            // for keys already present.
            Statement insert = store->prepareStatement(
                "INSERT INTO sync SELECT `" + name + "`.`primaryKey`, '" + name +
                "', 1, ?, 0 FROM `" + name +
                "` WHERE not exists (select * from sync where sync.itemid = `" + name +
                "`.primaryKey)");
            sqliteBindDouble(insert, 1, fillDate);
            if (store->sqlite3Step(insert) != SQLITE_DONE) {
                logFailure(*store, "update");
                return false;
            }
        }
        store->performAfterCommit([self = shared_from_this()] { self->perform(); });
        return true;
    });
}

// Writes the image only where no file exists yet, so an image already on disk is never replaced.
// Missing or empty data and names shorter than 11 characters are ignored, and a failed write is
// only logged.
void SyncLogic::checkExistImage(const std::optional<platform::PropertyListData>& png,
                                const std::string& imageName) {
    auto store = provider();
    if (!store || !png || png->empty() || imageName.size() < 11) {
        return;
    }
    std::string path = store->getFullGuideImagePath(fileNameForKey(imageName) + ".png");
    auto& files = platform::FileManager::defaultManager();
    if (path.empty() || files.fileExistsAtPath(path)) {
        return;
    }
    std::string error;
    if (!files.writeAtomically(path, *png, &error)) {
        debugLog("CRASH checkExistImage:withImageName: " + error);
    }
}

// False also when there is no cloud part.
bool SyncLogic::startiCloud() {
    return cloudLogic_ && cloudLogic_->startiCloud();
}

void SyncLogic::stopiCloud() {
    if (cloudLogic_) {
        cloudLogic_->stopiCloud();
    }
}

// A null change is dropped here, so the cloud part is not called with one.
void SyncLogic::sendToiCloud(std::shared_ptr<Sync> change) {
    if (cloudLogic_ && change) {
        cloudLogic_->sendToiCloud(std::move(change));
    }
}

void SyncLogic::sendDefaultCurrency() {
    if (cloudLogic_) {
        cloudLogic_->sendDefaultCurrency();
    }
}

// The key is passed on as given; nothing here checks which kind of record it names.
void SyncLogic::removeFromiCloudNowNonParentCategory(const std::string& primaryKey) {
    if (cloudLogic_) {
        cloudLogic_->removeFromiCloudByPrimaryKey(primaryKey);
    }
}

} // namespace ledrix
