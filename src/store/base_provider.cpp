#include "store/base_provider.h"

#include "store/base_object.h"
#include "store/categories.h"
#include "store/connection_state.h"
#include "store/debug_log.h"
#include "store/disk_space.h"
#include "store/open_data_store.h"
#include "store/store_host.h"
#include "store/text_lookup.h"

#include "store/record_keys.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/uuid.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace ledrix {

namespace {

// The texts that open, roll back and release the savepoint of one depth.
struct SavepointTexts {
    std::string open;
    std::string rollBack;
    std::string release;
    explicit SavepointTexts(std::size_t depth) {
        const std::string name = "ledrix_" + std::to_string(depth);
        open = "SAVEPOINT " + name;
        rollBack = "ROLLBACK TO " + name;
        release = "RELEASE " + name;
    }
};

// The texts of a depth, made once for the depths used in practice; a deeper one is made in
// `deep`.
const SavepointTexts& savepointTexts(std::size_t depth, std::optional<SavepointTexts>& deep) {
    static const std::vector<SavepointTexts> kept = [] {
        std::vector<SavepointTexts> texts;
        for (std::size_t level = 0; level < 16; ++level)
            texts.emplace_back(level);
        return texts;
    }();
    return depth < kept.size() ? kept[depth] : deep.emplace(depth);
}

// SQLite's update hook: counts the row writes of the watched tables (one call per row, in the
// step that writes it; table names are compared as SQLite compares them, without case).
void countRowWrite(void* context, int, const char*, const char* table, sqlite3_int64) {
    auto& state = *static_cast<detail::ConnectionState*>(context);
    if (::strcasecmp(table, "transactions") == 0) {
        ++state.rowWrites[static_cast<std::size_t>(BaseProvider::WatchedTable::kTransactions)];
    } else if (::strcasecmp(table, "balance") == 0) {
        ++state.rowWrites[static_cast<std::size_t>(BaseProvider::WatchedTable::kBalance)];
    }
}

// SQLite's rollback hook (an explicit ROLLBACK, or one SQLite made after an error).
void countRollback(void* context) {
    static_cast<detail::ConnectionState*>(context)->countWriteToEveryTable();
}

} // namespace

BaseProvider::BaseProvider() : state_(std::make_shared<detail::ConnectionState>()) {}

BaseProvider::~BaseProvider() {
    // Logic objects may outlive the store (a screen holds one): each is detached first, its
    // observers told and dropped and its store reference cleared, so it notifies nobody.
    std::unordered_map<std::type_index, std::shared_ptr<BaseLogic>> logics;
    std::vector<std::shared_ptr<BaseLogic>> slots;
    {
        std::lock_guard lock(logicMutex_);
        logics.swap(logicDictionary_);
        slots.swap(logicSlots_);
    }
    // The logics' queues stop first: their work asks for the store (and must hear it is gone)
    // until the last of it has run.
    for (auto& [type, logic] : logics)
        logic->stopBackgroundWork();
    for (auto& [type, logic] : logics) {
        logic->removeAllTarget();
        logic->detachProvider();
    }
    logics.clear();
    std::unordered_map<std::string, std::shared_ptr<BaseObject>, KeyHash, std::equal_to<>> records;
    {
        std::unique_lock lock(identityMutex_);
        records.swap(objectDictionary_);
    }
    // A category's cached report lines hold transactions, which hold their category: the lines
    // are dropped with the store, or that ring of records would outlive it.
    for (auto& [key, record] : records) {
        if (auto* category = dynamic_cast<Categories*>(record.get())) {
            category->clearBudget();
        }
    }
    records.clear();
    closeDatabase();
}

void BaseProvider::tuneSqlite() {
    if (sqlite3_threadsafe() > 0) {
        // Fails harmlessly (SQLITE_MISUSE) once SQLite is initialised; serialized is the default
        // of Debian's build anyway.
        sqlite3_config(SQLITE_CONFIG_SERIALIZED);
    }
}

std::string BaseProvider::documentsPath() {
    return platform::FileManager::defaultManager().documentsDirectory();
}

std::string BaseProvider::tmpPath() {
    return platform::FileManager::temporaryDirectory();
}

std::string BaseProvider::tmpiCloudPath() {
    return platform::appendingPathComponent(documentsPath(), ".tmpiCloudPath");
}

std::string BaseProvider::firstiCloudPath() {
    return platform::appendingPathComponent(documentsPath(), ".firstRunPath");
}

namespace {
void removeQuietly(const std::string& path) {
    auto& files = platform::FileManager::defaultManager();
    if (files.fileExistsAtPath(path)) {
        files.removeItemAtPath(path);
    }
}
} // namespace

std::string BaseProvider::getOfxLogFilePath(bool remove) {
    std::string path = platform::appendingPathComponent(documentsPath(), ".OfxLog.txt");
    if (remove) {
        removeQuietly(path);
    }
    return path;
}

std::string BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(const std::string& accountKey) {
    std::string path = platform::appendingPathComponent(
        documentsPath(), ".OfxLog" + fileNameForKey(accountKey) + ".txt");
    removeQuietly(path);
    return path;
}

std::string BaseProvider::getOfxLogFilePathForRequest() {
    return platform::appendingPathComponent(documentsPath(),
                                            ".OfxLogRequest-" + platform::newUuidString() + ".txt");
}

void BaseProvider::removeStaleOfxLogs() {
    auto& files = platform::FileManager::defaultManager();
    const std::string folder = documentsPath();
    const auto names = files.contentsOfDirectoryAtPath(folder);
    if (!names)
        return;
    for (const std::string& name : *names) {
        if (name == ".OfxLog.txt" ||
            (name.starts_with(".OfxLogRequest-") && name.ends_with(".txt")))
            removeQuietly(platform::appendingPathComponent(folder, name));
    }
}

std::string BaseProvider::getOfxReportDataFilePath() {
    return platform::appendingPathComponent(documentsPath(), ".reportData.txt");
}

std::shared_ptr<platform::Queue> BaseProvider::qLoadData() {
    std::lock_guard lock(loadQueueMutex_);
    if (!loadQueue_) {
        loadQueue_ = platform::Queue::makeSerial("com.zembraworks.ledrix");
    }
    return loadQueue_;
}

bool BaseProvider::initializeDatabase() {
    return openConnection(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
}

bool BaseProvider::initializeExistingDatabase() {
    return openConnection(SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
}

bool BaseProvider::openConnection(int flags) {
    std::string path = databasePath();
    if (path.empty()) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    if (state_->database != nullptr) {
        return true;
    }
    dateChangeBeforeOpen_.reset();
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) == 0) {
        dateChangeBeforeOpen_ = static_cast<double>(attributes.st_mtim.tv_sec) +
                                static_cast<double>(attributes.st_mtim.tv_nsec) / 1e9;
    }
    // SQLite would create a new file readable by everyone; the books are the user's alone.
    if ((flags & SQLITE_OPEN_CREATE) != 0 && ::access(path.c_str(), F_OK) != 0)
        platform::FileManager::createPrivateFile(path);
    sqlite3* database = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &database, flags, nullptr);
    if (result != SQLITE_OK) {
        std::string message = database ? sqlite3_errmsg(database) : sqlite3_errstr(result);
        sqlite3_close_v2(database);
        debugLog("Failed to open database with message '" + message + "'.");
        return false;
    }
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds_);
    sqlite3_extended_result_codes(database, 0);
    sqlite3_update_hook(database, &countRowWrite, state_.get());
    sqlite3_rollback_hook(database, &countRollback, state_.get());
    state_->countWriteToEveryTable();
    state_->database = database;
    state_->open.store(true, std::memory_order_release);
    repairScheduled_ = false;
    return true;
}

void BaseProvider::closeDatabase() {
    // Waits for a step or savepoint of another thread: the lock is held by both.
    std::lock_guard lock(state_->mutex);
    sqlite3* database = state_->database;
    if (database == nullptr) {
        return;
    }
    state_->open.store(false, std::memory_order_release);
    state_->generation.fetch_add(1, std::memory_order_acq_rel);
    state_->database = nullptr;
    state_->countWriteToEveryTable();
    state_->finalizeCache();
    state_->savepoints.clear();
    // Statements still held by callers keep the connection as a zombie until they are finalized;
    // they are inert meanwhile (their generation is gone).
    if (sqlite3_close_v2(database) != SQLITE_OK) {
        debugLog(std::string("Error: failed to close database with message '") +
                 sqlite3_errmsg(database) + "'.");
    }
}

sqlite3* BaseProvider::database() const {
    std::lock_guard lock(state_->mutex);
    return state_->database;
}

bool BaseProvider::isOpen() const {
    return state_->open.load(std::memory_order_acquire);
}

void BaseProvider::setBusyTimeout(int milliseconds) {
    busyTimeoutMilliseconds_ = milliseconds;
    std::lock_guard lock(state_->mutex);
    if (state_->database != nullptr) {
        sqlite3_busy_timeout(state_->database, milliseconds);
    }
}

bool BaseProvider::claimDatabaseErrorAlert() {
    return !showErrorDatabaseMessage_.exchange(true);
}

void BaseProvider::showDatabaseErrorAlertOnce() {
    if (!isOpen() || !claimDatabaseErrorAlert()) {
        return;
    }
    showDatabaseErrorAlert();
}

void BaseProvider::showDatabaseErrorAlert() {
    storeHost()->showErrorAlert(
        lastErrorIsDiskFull() ? diskFullMessage() : localizedString("ErrorWorkDatabaseMessage"));
}

Statement BaseProvider::prepareStatement(std::string_view sql) {
    std::lock_guard lock(state_->mutex);
    if (state_->database == nullptr) {
        return {};
    }
    std::uint64_t generation = state_->generation.load(std::memory_order_acquire);
    auto* cached = state_->findCached(sql);
    if (cached != nullptr && !cached->second.empty()) {
        sqlite3_stmt* stmt = cached->second.back();
        cached->second.pop_back();
        --state_->cachedStatementCount;
        return Statement(state_, stmt, generation, &cached->second);
    }
    Statement statement = prepareUncachedStatement(sql);
    if (statement) {
        if (cached == nullptr) {
            cached = &*state_->cache.try_emplace(std::string(sql)).first;
        }
        statement.cacheSlot_ = &cached->second;
    }
    return statement;
}

Statement BaseProvider::prepareUncachedStatement(std::string_view sql) {
    std::lock_guard lock(state_->mutex);
    if (state_->database == nullptr) {
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    int result = sqlite3_prepare_v2(state_->database, sql.data(), static_cast<int>(sql.size()),
                                    &stmt, nullptr);
    if (result == SQLITE_OK && stmt != nullptr) {
        return Statement(state_, stmt, state_->generation.load(std::memory_order_acquire), nullptr);
    }
    sqlite3_finalize(stmt);
    if (result == SQLITE_CORRUPT) {
        scheduleRepair();
    } else {
        debugLog(std::string("Error: failed to prepare the statement with message '") +
                 sqlite3_errmsg(state_->database) + "'.");
    }
    return {};
}

int BaseProvider::sqlite3Step(Statement& statement) {
    if (!statement) {
        return SQLITE_ERROR;
    }
    std::lock_guard lock(state_->mutex);
    if (statement.state_ != state_ || !state_->isCurrent(statement.generation_)) {
        return SQLITE_ERROR;
    }
    // SQLite rolled the savepoint's transaction back after a failure (a full disk does that):
    // what the work runs next would be written on its own, outside the transaction being
    // undone, so it is refused with the first failure.
    if (!state_->savepoints.empty() && state_->firstFailureCode != 0 &&
        sqlite3_get_autocommit(state_->database)) {
        return state_->firstFailureCode & 0xff;
    }
    state_->keptErrorMessage.clear();
    state_->keptErrorCode = 0;
    int result = sqlite3_step(statement.handle());
    if (result == SQLITE_CORRUPT) {
        scheduleRepair();
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE && !state_->savepoints.empty() &&
        state_->firstFailureCode == 0) {
        state_->firstFailureCode = sqlite3_extended_errcode(state_->database);
        state_->firstFailureMessage = sqlite3_errmsg(state_->database);
    }
    return result;
}

bool BaseProvider::hasRow(std::string_view sql, const std::string& key) {
    Statement statement = prepareStatement(sql);
    sqliteBindString(statement, 1, key);
    return sqlite3Step(statement) == SQLITE_ROW;
}

bool BaseProvider::execute(std::string_view sql) {
    Statement statement = prepareUncachedStatement(sql);
    return executeStatement(statement);
}

bool BaseProvider::executeCached(std::string_view sql) {
    Statement statement = prepareStatement(sql);
    return executeStatement(statement);
}

bool BaseProvider::executeStatement(Statement& statement) {
    if (!statement) {
        return false;
    }
    int result = sqlite3Step(statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        debugLog("Error: failed to update the database with message '" + lastErrorMessage() + "'.");
        return false;
    }
    return true;
}

std::string BaseProvider::lastErrorMessage() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->keptErrorMessage.empty())
        return state_->keptErrorMessage;
    return state_->database ? sqlite3_errmsg(state_->database) : "no open database";
}

int BaseProvider::lastErrorCode() const {
    std::lock_guard lock(state_->mutex);
    if (state_->keptErrorCode != 0)
        return state_->keptErrorCode;
    return state_->database ? sqlite3_extended_errcode(state_->database) : SQLITE_CANTOPEN;
}

bool BaseProvider::lastErrorIsDiskFull() const {
    return isDiskFullSqliteCode(lastErrorCode());
}

std::uint64_t BaseProvider::rowWrites(WatchedTable table) const {
    std::lock_guard lock(state_->mutex);
    return state_->rowWrites[static_cast<std::size_t>(table)];
}

int BaseProvider::changes() const {
    std::lock_guard lock(state_->mutex);
    return state_->database ? sqlite3_changes(state_->database) : 0;
}

std::optional<BaseProvider::ContentVersion> BaseProvider::contentVersion() {
    std::lock_guard lock(state_->mutex);
    sqlite3* database = state_->database;
    if (database == nullptr || sqlite3_txn_state(database, "main") == SQLITE_TXN_WRITE) {
        return std::nullopt;
    }
    Statement statement = prepareStatement("PRAGMA data_version");
    if (sqlite3Step(statement) != SQLITE_ROW) {
        return std::nullopt;
    }
    return ContentVersion{state_->generation.load(std::memory_order_acquire),
                          sqlite3_total_changes64(database), sqliteColumnInt64(statement, 0)};
}

void BaseProvider::scheduleRepair() {
    if (repairScheduled_.exchange(true)) {
        return;
    }
    std::weak_ptr<BaseProvider> weakSelf = weak_from_this();
    if (weakSelf.expired()) {
        return; // not owned by a shared pointer: nobody to repair
    }
    platform::Queue::main().async([weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->repearedDatabase();
        }
    });
}

bool BaseProvider::performInSavepoint(const std::function<bool()>& work) {
    std::unique_lock lock(state_->mutex);
    if (state_->database == nullptr) {
        return false;
    }
    std::uint64_t generation = state_->generation.load();
    if (state_->withoutNestedDepth > 0 && !state_->savepoints.empty())
        return performAsNestedFrame(work, generation);
    // Named by depth: each level's three statements are prepared once and kept in the cache,
    // so a savepoint per record of a large batch costs no parse (and their texts are made once).
    std::optional<SavepointTexts> deep;
    const SavepointTexts& texts = savepointTexts(state_->savepoints.size() + 1, deep);
    if (state_->savepoints.empty()) {
        state_->firstFailureCode = 0;
        state_->firstFailureMessage.clear();
    }
    if (!executeCached(texts.open)) {
        return false;
    }
    state_->savepoints.emplace_back();
    bool succeeded = false;
    try {
        succeeded = work();
    } catch (...) {
        if (state_->isCurrent(generation)) {
            state_->countWriteToEveryTable();
            executeCached(texts.rollBack);
            executeCached(texts.release);
            state_->savepoints.pop_back();
        }
        throw;
    }
    if (!state_->isCurrent(generation)) {
        return false; // the connection was closed inside the work
    }
    std::vector<std::function<void()>> afterCommit = std::move(state_->savepoints.back());
    state_->savepoints.pop_back();
    if (succeeded && executeCached(texts.release)) {
        if (state_->savepoints.empty()) {
            lock.unlock();
            for (auto& item : afterCommit) {
                item();
            }
        } else {
            auto& outer = state_->savepoints.back();
            for (auto& item : afterCommit) {
                outer.push_back(std::move(item));
            }
        }
        return true;
    }
    // SQLite's error of the failed work (or of the refused commit). The undo below replaces it
    // with its own, "not an error" when the undo succeeds, so it is kept for lastErrorMessage:
    // the caller reports why the write failed, not how the undo went.
    int firstCode = sqlite3_extended_errcode(state_->database);
    std::string firstError = sqlite3_errmsg(state_->database);
    // A statement of the work failed first (the disk filled up and SQLite rolled back): that is
    // the cause, never the refused release that followed it.
    const int recordedCode = state_->firstFailureCode;
    if (recordedCode != 0 &&
        (firstCode == SQLITE_OK || firstCode == SQLITE_ROW || firstCode == SQLITE_DONE ||
         isDiskFullSqliteCode(recordedCode) || firstError.rfind("no such savepoint", 0) == 0 ||
         firstError.rfind("cannot commit", 0) == 0)) {
        firstCode = recordedCode;
        firstError = state_->firstFailureMessage;
    }
    state_->countWriteToEveryTable();
    executeCached(texts.rollBack);
    if (!executeCached(texts.release) && state_->savepoints.empty() &&
        !sqlite3_get_autocommit(state_->database)) {
        // The outermost savepoint would not end (a commit refused by the disk or another
        // process): end the transaction, or every later statement would join it.
        execute("ROLLBACK");
    }
    if (firstCode != SQLITE_OK && firstCode != SQLITE_ROW && firstCode != SQLITE_DONE) {
        state_->keptErrorMessage = firstError;
        state_->keptErrorCode = firstCode;
    }
    if (state_->savepoints.empty()) {
        state_->firstFailureCode = 0;
        state_->firstFailureMessage.clear();
    }
    return false;
}

bool BaseProvider::performAsNestedFrame(const std::function<bool()>& work,
                                        std::uint64_t generation) {
    // Called with the write lock held and an enclosing savepoint open.
    state_->savepoints.emplace_back();
    bool succeeded = false;
    try {
        succeeded = work();
    } catch (...) {
        if (state_->isCurrent(generation)) {
            state_->savepoints.pop_back();
            state_->nestedWorkFailed = true;
        }
        throw;
    }
    if (!state_->isCurrent(generation))
        return false; // the connection was closed inside the work
    std::vector<std::function<void()>> afterCommit = std::move(state_->savepoints.back());
    state_->savepoints.pop_back();
    if (!succeeded) {
        state_->nestedWorkFailed = true;
        return false;
    }
    auto& outer = state_->savepoints.back();
    for (auto& item : afterCommit)
        outer.push_back(std::move(item));
    return true;
}

bool BaseProvider::performWithoutNestedSavepoints(const std::function<bool()>& work) {
    std::unique_lock lock(state_->mutex);
    if (state_->database == nullptr)
        return false;
    if (state_->savepoints.empty()) {
        lock.unlock();
        return performInSavepoint([&] { return performWithoutNestedSavepoints(work); });
    }
    struct Scope {
        detail::ConnectionState& state;
        bool failedBefore;
        explicit Scope(detail::ConnectionState& s) : state(s), failedBefore(s.nestedWorkFailed) {
            ++state.withoutNestedDepth;
            state.nestedWorkFailed = false;
        }
        ~Scope() {
            // A failure inside fails every enclosing call too; the outermost forgets it.
            --state.withoutNestedDepth;
            state.nestedWorkFailed =
                state.withoutNestedDepth > 0 && (state.nestedWorkFailed || failedBefore);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
    Scope scope(*state_);
    const bool succeeded = work();
    return succeeded && !state_->nestedWorkFailed;
}

void BaseProvider::performReading(const std::function<void()>& work) {
    bool ran = false;
    performInSavepoint([&] {
        ran = true;
        work();
        return true;
    });
    if (!ran) {
        work();
    }
}

void BaseProvider::performAfterCommit(std::function<void()> work) {
    {
        std::unique_lock lock(state_->mutex);
        if (!state_->savepoints.empty()) {
            state_->savepoints.back().push_back(std::move(work));
            return;
        }
    }
    work();
}

std::unique_lock<std::recursive_mutex> BaseProvider::lockForWriting() {
    return std::unique_lock<std::recursive_mutex>(state_->mutex);
}

std::shared_ptr<BaseObject> BaseProvider::getObject(std::string_view key) const {
    if (key.empty()) {
        return nullptr;
    }
    std::shared_lock lock(identityMutex_);
    auto found = objectDictionary_.find(key);
    return found == objectDictionary_.end() ? nullptr : found->second;
}

void BaseProvider::setObject(std::shared_ptr<BaseObject> object, std::string_view key) {
    if (!object || key.empty()) {
        return;
    }
    std::unique_lock lock(identityMutex_);
    objectDictionary_[std::string(key)] = std::move(object);
}

void BaseProvider::removeObjectForKey(std::string_view key) {
    if (key.empty()) {
        return;
    }
    std::unique_lock lock(identityMutex_);
    objectDictionary_.erase(std::string(key));
}

std::shared_ptr<BaseObject> BaseProvider::mapObjectIfAbsent(std::string_view key,
                                                            std::shared_ptr<BaseObject> candidate) {
    if (key.empty()) {
        return candidate;
    }
    std::unique_lock lock(identityMutex_);
    if (auto found = objectDictionary_.find(key); found != objectDictionary_.end()) {
        return found->second;
    }
    objectDictionary_.emplace(std::string(key), candidate);
    return candidate;
}

void BaseProvider::reserveIdentityMap(std::size_t count) {
    std::unique_lock lock(identityMutex_);
    objectDictionary_.reserve(objectDictionary_.size() + count);
}

std::size_t BaseProvider::identityMapSize() const {
    std::shared_lock lock(identityMutex_);
    return objectDictionary_.size();
}

void BaseProvider::clearIdentityMap() {
    decltype(objectDictionary_) released;
    {
        std::unique_lock lock(identityMutex_);
        released.swap(objectDictionary_);
    }
    // The records are released outside the lock: a record's destructor may ask the store again.
}

std::size_t BaseProvider::forgetUnheldObjects(const std::vector<std::string>& keys) {
    std::vector<std::shared_ptr<BaseObject>> released;
    {
        std::unique_lock lock(identityMutex_);
        // Under the lock no one can take a record from the map; a record held anywhere else
        // (a list, a screen, a caller) has more than one owner and stays.
        for (const std::string& key : keys) {
            auto entry = objectDictionary_.find(key);
            if (entry != objectDictionary_.end() && entry->second.use_count() == 1) {
                released.push_back(std::move(entry->second));
                objectDictionary_.erase(entry);
            }
        }
    }
    // Released outside the lock: a record's destructor may ask the store again.
    return released.size();
}

std::size_t
BaseProvider::forgetObjectsHeldOnlyBy(const std::vector<std::shared_ptr<BaseObject>>& records,
                                      long otherHolders) {
    std::vector<std::shared_ptr<BaseObject>> released;
    {
        std::unique_lock lock(identityMutex_);
        for (const auto& record : records) {
            if (!record)
                continue;
            auto entry = objectDictionary_.find(record->primaryKey());
            // The map, the list and the holders named: no one else can take it meanwhile.
            if (entry != objectDictionary_.end() && entry->second == record &&
                entry->second.use_count() <= 2 + otherHolders) {
                released.push_back(std::move(entry->second));
                objectDictionary_.erase(entry);
            }
        }
    }
    return released.size();
}

std::vector<std::shared_ptr<BaseLogic>> BaseProvider::cachedLogics() {
    std::lock_guard lock(logicMutex_);
    std::vector<std::shared_ptr<BaseLogic>> logics;
    logics.reserve(logicDictionary_.size());
    for (const auto& [type, logic] : logicDictionary_) {
        logics.push_back(logic);
    }
    return logics;
}

OpenDataStore* BaseProvider::ownDataStore() {
    std::uintptr_t known = ownDataStore_.load(std::memory_order_acquire);
    if (known == kDataStoreUnknown) {
        known = reinterpret_cast<std::uintptr_t>(dynamic_cast<OpenDataStore*>(this));
        ownDataStore_.store(known, std::memory_order_release);
    }
    return reinterpret_cast<OpenDataStore*>(known);
}

std::size_t BaseProvider::newLogicSlot() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<BaseLogic> BaseProvider::logicInSlot(std::size_t slot) {
    std::lock_guard lock(logicMutex_);
    return slot < logicSlots_.size() ? logicSlots_[slot] : nullptr;
}

void BaseProvider::keepLogicInSlot(std::size_t slot, const std::shared_ptr<BaseLogic>& logic) {
    if (!logic)
        return;
    std::lock_guard lock(logicMutex_);
    if (slot >= logicSlots_.size())
        logicSlots_.resize(slot + 1);
    logicSlots_[slot] = logic;
}

std::shared_ptr<BaseLogic>
BaseProvider::logicForType(std::type_index modelType,
                           const std::function<std::shared_ptr<BaseLogic>()>& make) {
    std::lock_guard lock(logicMutex_);
    auto found = logicDictionary_.find(modelType);
    if (found != logicDictionary_.end()) {
        return found->second;
    }
    std::shared_ptr<BaseLogic> logic = make ? make() : nullptr;
    if (logic) {
        logicDictionary_.emplace(modelType, logic);
        logic->logicDidLoad();
    }
    return logic;
}

} // namespace ledrix
