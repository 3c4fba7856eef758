// BaseProvider: the base of the system's SQLite stores (the profile's books and the profiles
// store). It owns the store's one connection and offers the guarded statement operations through
// which everything else touches SQL, the savepoints that group a change of several statements,
// the identity map of loaded records and the cache of the store's logic objects.
//
//   provider.performInSavepoint([&] {
//       Statement insert = provider.prepareStatement("INSERT INTO `payee` ...");
//       ...
//       return provider.sqlite3Step(insert) == SQLITE_DONE;   // false rolls the savepoint back
//   });
//
// Design notes (invariants):
//  1. A store holds at most one open connection; database() is null exactly when none is open.
//  2. Every step takes the store-wide recursive write lock; a savepoint holds it from SAVEPOINT
//     to RELEASE. Statements of other threads therefore wait for a savepoint to end instead of
//     joining (and possibly being rolled back with) someone else's transaction. Nothing that
//     holds the lock may wait on the main queue.
//  3. Work handed to performAfterCommit runs once the outermost savepoint has been released, and
//     never when it was rolled back: change records go out and observers hear only of committed
//     changes.
//  4. Errors are errors: SQLITE_BUSY, SQLITE_LOCKED and SQLITE_CORRUPT reach the caller of a step
//     unchanged (a busy timeout waits for other processes first). SQLITE_CORRUPT also schedules the
//     store's repair on the main queue, once per corruption.
//  5. Closing waits for a step or savepoint running on another thread, finalizes the cached
//     statements and leaves statements still held by callers inert.
//  6. The identity map holds at most one record per non-empty primary key and is locked for
//     reads as well as writes.
//  7. The records the identity map hands out (accounts, transactions, categories, payees,
//     classes, statement entries, ...) belong to the main queue, where the screens draw them
//     without a lock:
//       - their stored fields are written only on the main queue;
//       - another thread may read a mapped record's primary key (fixed once mapped) and
//         reference fields it set up itself before handing the record out; it reads everything
//         else from rows, into fresh objects of its own;
//       - a worker that re-reads a row (reloadObject, a received change) hands the fresh object
//         to the main queue (BaseLogic::onMainQueue), which copies its stored fields into the
//         mapped record (takeRowValues) and places it in the lists;
//       - a received edit, once committed (alone or with its batch), puts the local object back
//         in the map in place of the received copy and gives it the row's values the same way;
//         a batch rolled back hands nothing over, so the local object keeps its values and its
//         deletion mark;
//       - an account's sums and its calculate/status flags are the recount's: they change under
//         the account's sum lock (account_sum_lock.h).
#pragma once

#include "store/base_logic.h"
#include "store/statement.h"
#include "store/system_info.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace platform {
class Queue;
}

namespace ledrix {

class BaseObject;
class BaseLogic;
class OpenDataStore;

namespace detail {
struct ConnectionState;
}

class BaseProvider : public std::enable_shared_from_this<BaseProvider> {
public:
    BaseProvider();
    virtual ~BaseProvider();
    BaseProvider(const BaseProvider&) = delete;
    BaseProvider& operator=(const BaseProvider&) = delete;

    // Puts SQLite into serialized threading mode; called once at launch before any connection.
    static void tuneSqlite();

    // The standard files of the documents folder.
    static std::string documentsPath();
    static std::string tmpPath();
    // Local staging folder of cloud change files, and the folder of the first cloud run.
    static std::string tmpiCloudPath();
    static std::string firstiCloudPath();
    // The OFX log; deleted first when `remove` (a failed delete is ignored).
    static std::string getOfxLogFilePath(bool remove);
    // The OFX log of one account, always started anew. The key becomes part of the file name
    // only through fileNameForKey, so a bank's odd account key never leaves the folder.
    static std::string getOfxLogFilePathForCashFlowPrimaryKey(const std::string& accountKey);
    // A new log file name for one bank exchange (".OfxLogRequest-<uuid>.txt"), so that a
    // discovery and a download running side by side never write into one file. The request's
    // owner removes it (or the account's copy replaces it); removeStaleOfxLogs clears what a
    // stopped program left.
    static std::string getOfxLogFilePathForRequest();
    // Removes the shared ".OfxLog.txt" of older versions and every request log left behind.
    static void removeStaleOfxLogs();
    static std::string getOfxReportDataFilePath();

    // The store's serial load queue ("com.zembraworks.ledrix"), made on first use.
    std::shared_ptr<platform::Queue> qLoadData();

    // Full path of the store's database file; each store overrides it.
    virtual std::string databasePath() const { return {}; }

    // Opens the connection to databasePath() (a missing file is created). True when open.
    bool initializeDatabase();
    // Opens the file read-write without creating it; used for files that must already exist.
    bool initializeExistingDatabase();
    void closeDatabase();

    // The open connection, or null. Only for code that needs SQLite directly (backup API).
    sqlite3* database() const;
    bool isOpen() const;

    // Milliseconds a statement waits for another process's lock before SQLITE_BUSY.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return busyTimeoutMilliseconds_; }

    // Modification time of the file (seconds since 1970) taken just before the last open.
    std::optional<double> dateChangeDatabaseBeforeOpen() const { return dateChangeBeforeOpen_; }
    bool showErrorDatabaseMessage() const { return showErrorDatabaseMessage_.load(); }
    void setShowErrorDatabaseMessage(bool shown) { showErrorDatabaseMessage_ = shown; }
    // True the first time it is asked: the caller then shows the database-error alert, which a
    // store shows once however often it fails.
    bool claimDatabaseErrorAlert();
    // Shows the database-error alert unless this store has shown it already.
    void showDatabaseErrorAlertOnce();

    // Guarded statements --------------------------------------------------------------------
    // A prepared statement, or an empty one when there is no connection or SQL fails to prepare.
    // Prepared statements are cached by their text and reused once the caller is done.
    Statement prepareStatement(std::string_view sql);
    // Same, but never taken from or given back to the cache (one-off and schema statements).
    Statement prepareUncachedStatement(std::string_view sql);
    // One step under the write lock: SQLite's result code, or SQLITE_ERROR for an inert statement.
    int sqlite3Step(Statement& statement);
    // Prepares and steps a statement without parameters; true when it answered SQLITE_DONE
    // (or SQLITE_ROW). Failures are logged with the given context.
    bool execute(std::string_view sql);
    // True when a statement with one text parameter (bound to key) answers a row.
    bool hasRow(std::string_view sql, const std::string& key);
    // SQLite's last error text of the connection; after a failed savepoint, the error of the
    // statement that failed it.
    std::string lastErrorMessage() const;
    // The extended result code that goes with lastErrorMessage.
    int lastErrorCode() const;
    // True when the last failure was the disk (or the quota) running full.
    bool lastErrorIsDiskFull() const;
    // Rows changed by the last finished INSERT, UPDATE or DELETE of this connection.
    int changes() const;
    // What the books held when a query answered, for a cache of its answer: two versions are
    // equal only when no row was written through this connection, no change was committed by
    // another one and the store was not reopened in between. None while the connection has a
    // write open (what it reads then may still be rolled back) or no file is open.
    struct ContentVersion {
        std::uint64_t connection = 0;
        std::int64_t changedRows = 0;
        std::int64_t otherConnections = 0;
        bool operator==(const ContentVersion&) const = default;
    };
    std::optional<ContentVersion> contentVersion();
    // The tables whose row writes the store counts, for the small caches of stored values that
    // the logic keeps between saves.
    enum class WatchedTable : std::size_t { kTransactions = 0, kBalance = 1 };
    // How many times this connection wrote the table's rows since the store was made; a rollback
    // of a savepoint or transaction, and a close or an open, count as a write to every table. A
    // value read from the table while this count stays the same is still what the table holds
    // (the books' file is written only through its store's connection while that is open). The
    // count means something only while the caller holds lockForWriting() from reading it to using
    // the value, so that no other thread writes in between. Not counted: a DELETE without WHERE
    // (SQLite empties the table without telling the hook), which no code may run on these tables.
    std::uint64_t rowWrites(WatchedTable table) const;

    // Savepoints ----------------------------------------------------------------------------
    // Runs `work` inside a savepoint under the write lock; `work` answers false to roll it back.
    // Answers true when the work succeeded and its savepoint was released.
    bool performInSavepoint(const std::function<bool()>& work);
    // Runs `work` inside the savepoint of the calling thread (one is opened when none is), with the
    // savepoints that `work` opens taking none of their own in SQLite: a batch of thousands of
    // writes that stand or fall together would otherwise pay a SAVEPOINT, a RELEASE and a copy of
    // every page it touches in the sub-journal per write. A nested work that fails is not undone
    // by itself: its after-commit work is dropped, it answers false as before, and this call
    // answers false whatever `work` answers, so the caller must roll the enclosing savepoint
    // back (returning false from it does). Only for callers that fail as a whole on any failure.
    bool performWithoutNestedSavepoints(const std::function<bool()>& work);
    // Runs the reads of `work` in one transaction: a statement outside a transaction takes the
    // file's shared lock and checks the file for changes each time it starts, which costs more
    // than a small query itself. `work` runs even when no transaction could be begun (its
    // statements then fail as they would anyway). Not for writes: they would join it.
    void performReading(const std::function<void()>& work);
    // Runs `work` after the outermost savepoint of the calling thread has been released; at once
    // when none is open. Dropped when that savepoint is rolled back.
    void performAfterCommit(std::function<void()> work);
    // The store-wide write lock, for the rare caller that must hold it across several steps.
    std::unique_lock<std::recursive_mutex> lockForWriting();

    // Identity map ----------------------------------------------------------------------------
    std::shared_ptr<BaseObject> getObject(std::string_view key) const;
    void setObject(std::shared_ptr<BaseObject> object, std::string_view key);
    void removeObjectForKey(std::string_view key);
    // Answers the record already mapped under `key`, or maps `candidate` and answers it; so two
    // loads of the same row on two threads end with one object.
    std::shared_ptr<BaseObject> mapObjectIfAbsent(std::string_view key,
                                                  std::shared_ptr<BaseObject> candidate);
    std::size_t identityMapSize() const;
    // Room for `count` more records, before a large load.
    void reserveIdentityMap(std::size_t count);
    // Forgets every mapped record (after the file was replaced under the store).
    void clearIdentityMap();
    // Forgets the records mapped under `keys` that nothing but the map holds (a later read makes
    // them again from their rows); answers how many. For a writer of thousands of records that
    // nobody looks at afterwards (a received payload), whose records would otherwise stay in
    // memory as long as the store. Not for records others hold weakly (a category, whose
    // children hold it as their parent): such a holder could take one back meanwhile.
    std::size_t forgetUnheldObjects(const std::vector<std::string>& keys);
    // Forgets each of `records` that is the record mapped under its key and that nothing holds
    // but the map, this list and `otherHolders` owners the caller knows of (the rows of a batch
    // that keep their records); answers how many.
    std::size_t forgetObjectsHeldOnlyBy(const std::vector<std::shared_ptr<BaseObject>>& records,
                                        long otherHolders);

    // Logic cache ------------------------------------------------------------------------------
    // The store's one logic object for a model class, made on first request with `make`.
    std::shared_ptr<BaseLogic>
    logicForType(std::type_index modelType,
                 const std::function<std::shared_ptr<BaseLogic>()>& make);
    // The logic of a model class that names it (`using Logic = PayeeLogic;`), made on first use.
    // Asked on every write for a few logics each: after the first request a model class finds
    // its logic in a slot of its own, without hashing its type's name.
    template <class Model> std::shared_ptr<typename Model::Logic> getLogicForType() {
        static const std::size_t slot = newLogicSlot();
        auto logic = logicInSlot(slot);
        if (!logic) {
            logic = logicForType(typeid(Model), [this] {
                return std::make_shared<typename Model::Logic>(weak_from_this());
            });
            keepLogicInSlot(slot, logic);
        }
        return std::static_pointer_cast<typename Model::Logic>(std::move(logic));
    }
    // The logic objects made so far.
    std::vector<std::shared_ptr<BaseLogic>> cachedLogics();

    // This store as a profile's data store, when it is one (see dataStoreOf); the answer of the
    // first question is kept, since the class of a store never changes.
    OpenDataStore* ownDataStore();

    // The custom-icon folder joined with a file name; the profile store overrides it, the base
    // has no such folder (empty).
    virtual std::string getFullGuideImagePath(const std::string& /*fileName*/) const { return {}; }

    // The service row as the open profile store keeps it; none for stores without one.
    virtual std::optional<SystemInfo> systemInfo() const { return std::nullopt; }

protected:
    // Asked on the main queue after a step met a damaged file; the profile store repairs.
    virtual void repearedDatabase() {}
    // Queues repearedDatabase on the main queue, once until the store is opened again.
    void scheduleRepair();
    // The alert shown once per store when the database fails; the interface registers it.
    virtual void showDatabaseErrorAlert();

private:
    bool openConnection(int flags);
    // execute with the statement kept in the cache, for the few texts run again and again.
    bool executeCached(std::string_view sql);
    bool executeStatement(Statement& statement);
    // A savepoint opened inside performWithoutNestedSavepoints: a frame of after-commit work only.
    bool performAsNestedFrame(const std::function<bool()>& work, std::uint64_t generation);
    std::shared_ptr<detail::ConnectionState> state_;
    int busyTimeoutMilliseconds_ = 3000;
    std::optional<double> dateChangeBeforeOpen_;
    std::atomic<bool> showErrorDatabaseMessage_{false};
    std::atomic<bool> repairScheduled_{false};

    mutable std::shared_mutex identityMutex_;
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, std::shared_ptr<BaseObject>, KeyHash, std::equal_to<>>
        objectDictionary_;

    std::mutex loadQueueMutex_;
    std::shared_ptr<platform::Queue> loadQueue_;

    // Recursive: a logic made here may ask the store for another logic while it is made.
    std::recursive_mutex logicMutex_;
    std::unordered_map<std::type_index, std::shared_ptr<BaseLogic>> logicDictionary_;
    // The same logics by model class's slot (getLogicForType); empty where none was asked yet.
    std::vector<std::shared_ptr<BaseLogic>> logicSlots_;
    // ownDataStore's answer: kDataStoreUnknown until first asked.
    static constexpr std::uintptr_t kDataStoreUnknown = 1;
    std::atomic<std::uintptr_t> ownDataStore_{kDataStoreUnknown};
    static std::size_t newLogicSlot();
    std::shared_ptr<BaseLogic> logicInSlot(std::size_t slot);
    void keepLogicInSlot(std::size_t slot, const std::shared_ptr<BaseLogic>& logic);
};

} // namespace ledrix
