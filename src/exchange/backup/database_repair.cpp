#include "exchange/backup/database_repair.h"

#include "store/base_provider.h"
#include "store/database_recovery.h"
#include "store/database_updater.h"
#include "store/debug_log.h"
#include "store/profile_schema.h"
#include "store/store_host.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace ledrix {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRepairedDatabaseName = "repairedDatabase.sql";
constexpr std::string_view kServiceTable = "service";

struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (db)
            sqlite3_close_v2(db);
    }
    bool open(const std::string& path, int flags) {
        return sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr) ==
               SQLITE_OK;
    }
};

struct Query {
    sqlite3_stmt* stmt = nullptr;
    int prepareResult = SQLITE_OK;
    Query(sqlite3* db, std::string_view sql) {
        prepareResult =
            sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query() { sqlite3_finalize(stmt); }
    bool ok() const { return prepareResult == SQLITE_OK && stmt; }
};

std::string quoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// While the damaged file's CREATE TABLE statements run, the fresh connection may create the named
// table (with the automatic indexes of its keys) and record it in its schema, nothing else: a
// crafted schema row cannot attach files, read other tables or run functions.
bool isSchemaTable(const char* name) {
    return name && (std::string_view(name) == "sqlite_master" ||
                    std::string_view(name) == "sqlite_schema" ||
                    std::string_view(name) == "sqlite_sequence");
}

int createTableOnly(void* table, int action, const char* first, const char* second, const char*,
                    const char*) {
    const std::string& allowed = *static_cast<const std::string*>(table);
    switch (action) {
    case SQLITE_CREATE_TABLE:
        // AUTOINCREMENT keys bring their counter table with them.
        return first && (allowed == first || std::string_view(first) == "sqlite_sequence")
                   ? SQLITE_OK
                   : SQLITE_DENY;
    case SQLITE_CREATE_INDEX:
        return first && std::string_view(first).rfind("sqlite_autoindex_", 0) == 0 && second &&
                       allowed == second
                   ? SQLITE_OK
                   : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
        return isSchemaTable(first) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_READ:
        return isSchemaTable(first) || (first && allowed == first) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

bool isCreateTableStatement(std::string_view sql) {
    constexpr std::string_view prefix = "CREATE TABLE";
    if (sql.size() <= prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(sql[i])) != prefix[i])
            return false;
    }
    return std::isspace(static_cast<unsigned char>(sql[prefix.size()])) != 0;
}

// Runs one CREATE TABLE statement of the damaged file; a failure (the table is already there, a
// statement this build cannot parse) leaves the table to the template or out.
void createTable(sqlite3* fresh, const std::string& table, const std::string& sql) {
    if (!isCreateTableStatement(sql))
        return;
    std::string allowed = table;
    sqlite3_set_authorizer(fresh, createTableOnly, &allowed);
    const char* tail = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(fresh, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) ==
            SQLITE_OK &&
        stmt) {
        bool single = true;
        for (const char* p = tail; p && *p; ++p) {
            if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
                single = false;
        }
        if (single)
            sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_set_authorizer(fresh, nullptr, nullptr);
}

struct Value {
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

struct DestinationColumn {
    bool notNull = false;
};

std::map<std::string, DestinationColumn> destinationColumns(sqlite3* fresh,
                                                            const std::string& table) {
    std::map<std::string, DestinationColumn> columns;
    Query info(fresh, "SELECT name, \"notnull\" FROM pragma_table_info(?)");
    if (!info.ok())
        return columns;
    sqlite3_bind_text(info.stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info.stmt) == SQLITE_ROW) {
        const auto* name = sqlite3_column_text(info.stmt, 0);
        if (!name)
            continue;
        columns[reinterpret_cast<const char*>(name)] = {sqlite3_column_int(info.stmt, 1) != 0};
    }
    return columns;
}

// Inserts the rows of one table into the fresh database, naming the columns each row fills.
class RowWriter {
public:
    RowWriter(sqlite3* fresh, std::string table)
        : fresh_(fresh), table_(std::move(table)), columns_(destinationColumns(fresh, table_)) {}
    ~RowWriter() {
        for (auto& [key, stmt] : inserts_)
            sqlite3_finalize(stmt);
    }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    bool insert(const std::vector<std::string>& names, const std::vector<Value>& values) {
        // A NULL stays NULL where the column allows it; otherwise the column is left out so that
        // its default applies. Source columns the fresh table lacks cannot be kept.
        std::string key;
        std::vector<std::size_t> used;
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto column = columns_.find(names[i]);
            if (column == columns_.end())
                continue;
            if (values[i].type == SQLITE_NULL && column->second.notNull)
                continue;
            used.push_back(i);
            key += std::to_string(i) + ",";
        }
        if (used.empty())
            return false;
        sqlite3_stmt*& stmt = inserts_[key];
        if (!stmt) {
            std::string sql = "INSERT INTO " + quoteIdentifier(table_) + " (";
            std::string marks;
            for (std::size_t n = 0; n < used.size(); ++n) {
                sql += (n ? ", " : "") + quoteIdentifier(names[used[n]]);
                marks += n ? ", ?" : "?";
            }
            sql += ") VALUES (" + marks + ")";
            if (sqlite3_prepare_v2(fresh_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
                return false;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (std::size_t n = 0; n < used.size(); ++n) {
            const Value& value = values[used[n]];
            int index = static_cast<int>(n + 1);
            switch (value.type) {
            case SQLITE_INTEGER:
                sqlite3_bind_int64(stmt, index, value.integer);
                break;
            case SQLITE_FLOAT:
                sqlite3_bind_double(stmt, index, value.real);
                break;
            case SQLITE_TEXT:
                sqlite3_bind_text64(stmt, index, value.bytes.data(), value.bytes.size(),
                                    SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            case SQLITE_BLOB:
                sqlite3_bind_blob64(stmt, index, value.bytes.data(), value.bytes.size(),
                                    SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_null(stmt, index);
                break;
            }
        }
        return sqlite3_step(stmt) == SQLITE_DONE;
    }

private:
    sqlite3* fresh_;
    std::string table_;
    std::map<std::string, DestinationColumn> columns_;
    std::map<std::string, sqlite3_stmt*> inserts_;
};

std::optional<std::vector<Value>> readRow(sqlite3* db, sqlite3_stmt* stmt, int first) {
    std::vector<Value> values;
    int count = sqlite3_column_count(stmt);
    for (int i = first; i < count; ++i) {
        Value value;
        value.type = sqlite3_column_type(stmt, i);
        switch (value.type) {
        case SQLITE_INTEGER:
            value.integer = sqlite3_column_int64(stmt, i);
            break;
        case SQLITE_FLOAT:
            value.real = sqlite3_column_double(stmt, i);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* data = value.type == SQLITE_TEXT
                                   ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                                   : sqlite3_column_blob(stmt, i);
            int size = sqlite3_column_bytes(stmt, i);
            if (data && size > 0)
                value.bytes.assign(static_cast<const char*>(data), size);
            break;
        }
        default:
            break;
        }
        values.push_back(std::move(value));
    }
    if (sqlite3_errcode(db) == SQLITE_NOMEM)
        return std::nullopt;
    return values;
}

std::vector<std::string> columnNames(sqlite3_stmt* stmt, int first) {
    std::vector<std::string> names;
    for (int i = first; i < sqlite3_column_count(stmt); ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        names.emplace_back(name ? name : "");
    }
    return names;
}

// Copies the readable rows of one table. Rows are read by rowid in batches; a batch that hits a
// damaged page is retried smaller, and a single row that cannot be read is stepped over with a
// growing stride so that a run of damaged pages costs a bounded number of reads. The `limit`
// callback stops the copy early (the service table keeps one row).
// What the copy of one table did: rows written to the fresh table and rows it could not carry
// over (unreadable, or refused by the fresh table).
struct CopiedRows {
    std::uint64_t copied = 0;
    std::uint64_t lost = 0;
};

// Rows of a damaged span are counted from the rowids on either side of it: the keys of the
// profile's tables are handed out in order, so the rowids between the last row read before the
// span and the first one after it are the rows it held (an overcount only where rows had been
// deleted there).
void copyRowsByRowid(sqlite3* damaged, const std::string& table, RowWriter& writer,
                     std::size_t maxRows, bool& usedRowid, CopiedRows& count) {
    usedRowid = false;
    std::int64_t lastRead = 0;
    bool inDamagedSpan = false;
    const std::string sql = "SELECT _rowid_, * FROM " + quoteIdentifier(table) +
                            " WHERE _rowid_ >= ? ORDER BY _rowid_ LIMIT ?";
    std::int64_t next = std::numeric_limits<std::int64_t>::min();
    int batch = DatabaseRepair::kBatchSize;
    std::int64_t stride = 1;
    std::size_t copied = 0;
    while (copied < maxRows) {
        Query query(damaged, sql);
        if (!query.ok()) {
            if (query.prepareResult != SQLITE_CORRUPT && !usedRowid && copied == 0 &&
                next == std::numeric_limits<std::int64_t>::min())
                return; // no rowid (or no readable schema): the caller pages by offset
            usedRowid = true;
            return;
        }
        usedRowid = true;
        sqlite3_bind_int64(query.stmt, 1, next);
        sqlite3_bind_int(query.stmt, 2, batch);
        int rows = 0;
        int rc;
        std::vector<std::string> names;
        bool atEnd = false;
        while ((rc = sqlite3_step(query.stmt)) == SQLITE_ROW) {
            std::int64_t rowid = sqlite3_column_int64(query.stmt, 0);
            if (inDamagedSpan) {
                if (rowid > lastRead)
                    count.lost += static_cast<std::uint64_t>(rowid - lastRead - 1);
                inDamagedSpan = false;
            }
            lastRead = rowid;
            if (names.empty())
                names = columnNames(query.stmt, 1);
            auto values = readRow(damaged, query.stmt, 1);
            if (values && writer.insert(names, *values)) {
                ++copied;
                ++count.copied;
            } else {
                ++count.lost;
            }
            ++rows;
            stride = 1;
            if (rowid == std::numeric_limits<std::int64_t>::max()) {
                atEnd = true;
                break;
            }
            next = rowid + 1;
            if (copied >= maxRows)
                return;
        }
        if (atEnd)
            return;
        if (rc == SQLITE_DONE) {
            if (rows < batch)
                return;
            batch = DatabaseRepair::kBatchSize;
            continue;
        }
        // A damaged page: read smaller batches from where the last good row ended; when even
        // one row cannot be read, step over it.
        if (rows > 0)
            continue;
        if (batch > 1) {
            batch /= 2;
            continue;
        }
        inDamagedSpan = true;
        if (next > std::numeric_limits<std::int64_t>::max() - stride)
            return;
        next += stride;
        if (stride > std::numeric_limits<std::int64_t>::max() / 2)
            return;
        stride *= 2;
        batch = DatabaseRepair::kBatchSize;
    }
}

// Tables without rowid are paged by offset; a batch that fails is retried smaller and a single
// unreadable row is skipped.
void copyRowsByOffset(sqlite3* damaged, const std::string& table, RowWriter& writer,
                      std::size_t maxRows, CopiedRows& count) {
    const std::string sql = "SELECT * FROM " + quoteIdentifier(table) + " LIMIT ? OFFSET ?";
    std::int64_t offset = 0;
    int batch = DatabaseRepair::kBatchSize;
    std::size_t copied = 0;
    while (copied < maxRows) {
        Query query(damaged, sql);
        if (!query.ok())
            return;
        sqlite3_bind_int(query.stmt, 1, batch);
        sqlite3_bind_int64(query.stmt, 2, offset);
        int rows = 0;
        int rc;
        std::vector<std::string> names;
        while ((rc = sqlite3_step(query.stmt)) == SQLITE_ROW) {
            if (names.empty())
                names = columnNames(query.stmt, 0);
            auto values = readRow(damaged, query.stmt, 0);
            if (values && writer.insert(names, *values)) {
                ++copied;
                ++count.copied;
            } else {
                ++count.lost;
            }
            ++rows;
            if (copied >= maxRows)
                return;
        }
        offset += rows;
        if (rc == SQLITE_DONE) {
            if (rows < batch)
                return;
            batch = DatabaseRepair::kBatchSize;
            continue;
        }
        if (rows > 0)
            continue;
        if (batch > 1) {
            batch /= 2;
            continue;
        }
        ++offset;
        ++count.lost;
        batch = DatabaseRepair::kBatchSize;
    }
}

// The number of rows of a table, when every page of it can still be read.
std::optional<std::uint64_t> countRows(sqlite3* damaged, const std::string& table) {
    Query query(damaged, "SELECT count(*) FROM " + quoteIdentifier(table));
    if (!query.ok() || sqlite3_step(query.stmt) != SQLITE_ROW)
        return std::nullopt;
    return static_cast<std::uint64_t>(sqlite3_column_int64(query.stmt, 0));
}

bool tableHasReadableRow(sqlite3* damaged, const std::string& table) {
    Query query(damaged, "SELECT * FROM " + quoteIdentifier(table) + " LIMIT 1");
    return query.ok() && sqlite3_step(query.stmt) == SQLITE_ROW;
}

// Copies one table; answers the rows it could not carry over.
std::uint64_t copyTable(sqlite3* damaged, sqlite3* fresh, const std::string& table) {
    const bool service = table == kServiceTable;
    CopiedRows count;
    execute(fresh, "BEGIN");
    // The damaged file's own service row (its version and counters) wins over the template's;
    // the template's stays only when none can be read.
    if (service && tableHasReadableRow(damaged, table)) {
        execute(fresh, "DELETE FROM \"service\"");
    }
    {
        RowWriter writer(fresh, table);
        const std::size_t maxRows = service ? 1 : std::numeric_limits<std::size_t>::max();
        bool usedRowid = false;
        copyRowsByRowid(damaged, table, writer, maxRows, usedRowid, count);
        if (!usedRowid)
            copyRowsByOffset(damaged, table, writer, maxRows, count);
    }
    if (!execute(fresh, "COMMIT")) {
        execute(fresh, "ROLLBACK");
        count.lost += count.copied;
        count.copied = 0;
    }
    // The service table keeps one row by design; its others are not the user's.
    if (service)
        return 0;
    // Where the whole table can still be counted, the count is exact.
    if (auto total = countRows(damaged, table))
        return *total > count.copied ? *total - count.copied : 0;
    return count.lost;
}

// The counters of AUTOINCREMENT tables: the rows copied set them to their largest key; a larger
// counter of the damaged file (rows deleted at the end) is kept so that keys are never reused.
void copySequenceCounters(sqlite3* damaged, sqlite3* fresh) {
    Query read(damaged, "SELECT name, seq FROM sqlite_sequence");
    if (!read.ok())
        return;
    Query update(fresh, "UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1");
    Query insert(fresh, "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS "
                        "(SELECT 1 FROM sqlite_sequence WHERE name = ?1)");
    if (!update.ok() || !insert.ok())
        return;
    while (sqlite3_step(read.stmt) == SQLITE_ROW) {
        for (sqlite3_stmt* stmt : {update.stmt, insert.stmt}) {
            sqlite3_reset(stmt);
            sqlite3_bind_value(stmt, 1, sqlite3_column_value(read.stmt, 0));
            sqlite3_bind_value(stmt, 2, sqlite3_column_value(read.stmt, 1));
            sqlite3_step(stmt);
        }
    }
}

// A fresh database as the current program creates it, made anew for every repair.
class TemplateDatabase : public BaseProvider {
public:
    explicit TemplateDatabase(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }

private:
    std::string path_;
};

bool makeTemplateDatabase(const std::string& path) {
    auto provider = std::make_shared<TemplateDatabase>(path);
    bool made = provider->initializeDatabase() && createProfileSchema(*provider);
    provider->closeDatabase();
    return made;
}

void removeDatabaseFiles(const std::string& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(path + suffix, ignored);
}

// Moves the rebuilt file into place. The damaged file (and any journal beside it, which must not
// be played back into the rebuilt one) is moved aside first; once the rebuilt file took its name
// the damaged one is deleted, or kept as "<name>.damaged" (the newest only) when `keepDamaged`.
// A journal moves with it under the matching name, so that SQLite still plays it back into the
// kept copy.
bool replaceWithRebuilt(const std::string& path, const std::string& fresh, bool keepDamaged) {
    const std::string aside = DatabaseRepair::damagedCopyPath(path);
    removeDatabaseFiles(aside);
    std::error_code error;
    fs::rename(path, aside, error);
    if (error)
        return false;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::error_code ignored;
        if (fs::exists(path + suffix, ignored))
            fs::rename(path + suffix, aside + suffix, ignored);
    }
    fs::rename(fresh, path, error);
    if (error) {
        std::error_code ignored;
        fs::rename(aside, path, ignored);
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            if (fs::exists(aside + suffix, ignored))
                fs::rename(aside + suffix, path + suffix, ignored);
        }
        return false;
    }
    if (!keepDamaged)
        removeDatabaseFiles(aside);
    return true;
}

class RepairingStoreHost : public StoreHost {
public:
    explicit RepairingStoreHost(std::shared_ptr<StoreHost> inner) : inner_(std::move(inner)) {}
    void showErrorAlert(const std::string& message) override { inner_->showErrorAlert(message); }
    void showWaitWindow(int kind) override { inner_->showWaitWindow(kind); }
    void hideWaitWindow() override { inner_->hideWaitWindow(); }
    void forgetLastProfile() override { inner_->forgetLastProfile(); }
    void offerProfileListRebuild(const std::string& message) override {
        inner_->offerProfileListRebuild(message);
    }
    void reloadAccount() override { inner_->reloadAccount(); }
    bool testIntegrity(const std::string& path) override {
        return DatabaseRepair::testIntegritye(path);
    }
    bool quickTestIntegrity(const std::string& path) override {
        return DatabaseRepair::quickTestIntegrity(path);
    }
    IntegrityVerdict testIntegrityOfOpenBooks(const std::string& path) override {
        return DatabaseRepair::testIntegrityOfOpenBooks(path);
    }
    bool repairDatabase(const std::string& path) override {
        return DatabaseRepair::repairDatabase(path);
    }
    bool repairDatabaseCountingLostRows(const std::string& path, std::uint64_t& lostRows) override {
        return DatabaseRepair::repairDatabase(path, &lostRows);
    }

private:
    std::shared_ptr<StoreHost> inner_;
};

} // namespace

namespace {

// A page cache that holds the whole file (up to 256 MiB) and memory-mapped reads, so the whole
// test, which checks every index against its table, does not read a page twice.
void tuneConnectionForWholeIntegrityTest(sqlite3* db, const std::string& path) {
    std::error_code error;
    const std::uintmax_t fileBytes = fs::file_size(path, error);
    if (error)
        return;
    constexpr std::uintmax_t kLargestCache = 256u << 20;
    const std::uintmax_t cacheKiB = std::min(fileBytes, kLargestCache) / 1024 + 1024;
    const std::string tuning = "PRAGMA cache_size=-" + std::to_string(cacheKiB) +
                               "; PRAGMA mmap_size=" + std::to_string(fileBytes) + ";";
    sqlite3_exec(db, tuning.c_str(), nullptr, nullptr, nullptr);
}

// The copy of the open books that their whole test reads: a page cache of at most 4 MiB, which
// spills to the copy's file, and no journal (the copy is thrown away).
constexpr const char* kIntegrityCopyTuning =
    "PRAGMA temp_store=FILE; PRAGMA cache_size=-4096; PRAGMA journal_mode=OFF; "
    "PRAGMA synchronous=OFF;";

// The first answer of the check pragma: "ok" for intact books; none when it could not run.
std::optional<std::string> integrityAnswer(sqlite3* db, const char* pragma) {
    Query check(db, pragma);
    if (!check.ok() || sqlite3_step(check.stmt) != SQLITE_ROW)
        return std::nullopt;
    const auto* text = sqlite3_column_text(check.stmt, 0);
    std::string answer = text ? reinterpret_cast<const char*>(text) : "";
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer;
}

// The quick test reads each page about once: a page cache of the file's size, or the file
// mapped, would buy nothing and charge the program the whole file (it runs at every open).
constexpr const char* kQuickTestTuning = "PRAGMA cache_size=-4096;";

enum class IntegrityTest { Quick, Whole };

bool testIntegrityOfClosedBooks(const std::string& path, IntegrityTest test) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return false;
    // A file a crash left with a hot journal is whole once the journal is rolled back; read
    // as it lies it would look damaged.
    recoverInterruptedWrite(path);
    Connection connection;
    if (!connection.open(path, SQLITE_OPEN_READONLY))
        return false;
    if (test == IntegrityTest::Whole)
        tuneConnectionForWholeIntegrityTest(connection.db, path);
    else
        sqlite3_exec(connection.db, kQuickTestTuning, nullptr, nullptr, nullptr);
    return integrityAnswer(connection.db, test == IntegrityTest::Whole ? "PRAGMA integrity_check"
                                                                       : "PRAGMA quick_check") ==
           "ok";
}

} // namespace

bool DatabaseRepair::testIntegritye(const std::string& path) {
    return testIntegrityOfClosedBooks(path, IntegrityTest::Whole);
}

bool DatabaseRepair::quickTestIntegrity(const std::string& path) {
    return testIntegrityOfClosedBooks(path, IntegrityTest::Quick);
}

StoreHost::IntegrityVerdict DatabaseRepair::testIntegrityOfOpenBooks(const std::string& path) {
    using Verdict = StoreHost::IntegrityVerdict;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return Verdict::Unknown;
    // The books stay open and may be written meanwhile: the test runs on a copy, taken in one
    // short read, so writers never wait for the whole test. Nothing here rolls a journal back; a
    // read that meets one, or a busy file, leaves the verdict open.
    Connection source;
    if (!source.open(path, SQLITE_OPEN_READONLY))
        return Verdict::Unknown;
    sqlite3_busy_timeout(source.db, 2000);
    // The copy is a private temporary file (SQLite removes it on close) with a small page cache:
    // held in memory, the copy of large books would double what the program holds while it runs,
    // on every open of the profile.
    Connection copy;
    if (!copy.open("", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) ||
        sqlite3_exec(copy.db, kIntegrityCopyTuning, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Verdict::Unknown;
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source.db, "main");
    if (!backup)
        return Verdict::Unknown;
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped == SQLITE_CORRUPT || stepped == SQLITE_NOTADB)
        return Verdict::Damaged;
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        return Verdict::Unknown;
    const auto answer = integrityAnswer(copy.db, "PRAGMA integrity_check");
    if (!answer)
        return Verdict::Unknown;
    return *answer == "ok" ? Verdict::Intact : Verdict::Damaged;
}

std::string DatabaseRepair::repearedDatabasePathWithDatabasePath(const std::string& path) {
    return platform::appendingPathComponent(platform::deletingLastPathComponent(path),
                                            kRepairedDatabaseName);
}

std::string DatabaseRepair::damagedCopyPath(const std::string& path) {
    return path + ".damaged";
}

bool DatabaseRepair::repairDatabase(const std::string& path, std::uint64_t* lostRows) {
    if (lostRows)
        *lostRows = 0;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return false;
    // A journal that cannot be rolled back holds the only copy of the pages it saved: it stays
    // with the damaged file, which is then kept.
    recoverInterruptedWrite(path);
    const bool journalLeft = hasRollbackJournal(path);
    const StoredVersion stored = DatabaseUpdater::probeStoredVersion(path);

    Connection damaged;
    if (!damaged.open(path, SQLITE_OPEN_READONLY))
        return false;
    std::vector<std::pair<std::string, std::string>> tables;
    {
        Query schema(damaged.db, "SELECT tbl_name, sql FROM sqlite_master WHERE type = 'table'");
        if (!schema.ok())
            return false;
        while (sqlite3_step(schema.stmt) == SQLITE_ROW) {
            const auto* name = sqlite3_column_text(schema.stmt, 0);
            const auto* sql = sqlite3_column_text(schema.stmt, 1);
            if (!name)
                continue;
            tables.emplace_back(reinterpret_cast<const char*>(name),
                                sql ? reinterpret_cast<const char*>(sql) : "");
        }
    }

    // An older file keeps its own tables and columns (the migration brings it up to date after
    // the repair); a current one, or one whose version cannot be read, starts from the current
    // empty database so that tables lost with their schema rows come back empty.
    const std::string freshPath = repearedDatabasePathWithDatabasePath(path);
    if (freshPath == path)
        return false;
    removeDatabaseFiles(freshPath);
    const bool older = stored.verdict == VersionVerdict::NeedsMigration;
    std::uint64_t lost = 0;
    if (!older && !makeTemplateDatabase(freshPath)) {
        removeDatabaseFiles(freshPath);
        return false;
    }
    {
        Connection fresh;
        if (older)
            platform::FileManager::createPrivateFile(freshPath);
        if (!fresh.open(freshPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
            removeDatabaseFiles(freshPath);
            return false;
        }
        for (const auto& [name, sql] : tables) {
            if (name.rfind("sqlite_", 0) == 0)
                continue;
            createTable(fresh.db, name, sql);
            lost += copyTable(damaged.db, fresh.db, name);
        }
        copySequenceCounters(damaged.db, fresh.db);
    }
    sqlite3_close_v2(damaged.db);
    damaged.db = nullptr;
    if (!replaceWithRebuilt(path, freshPath, lost > 0 || journalLeft)) {
        removeDatabaseFiles(freshPath);
        return false;
    }
    if (lost > 0)
        debugLog("The repair of '" + path + "' could not carry over " + std::to_string(lost) +
                 " rows; the damaged file is kept as '" + damagedCopyPath(path) + "'.");
    if (lostRows)
        *lostRows = lost;
    return true;
}

void installDatabaseRepairHost() {
    setStoreHost(std::make_shared<RepairingStoreHost>(storeHost()));
}

} // namespace ledrix
