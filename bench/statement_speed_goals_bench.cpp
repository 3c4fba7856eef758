// The speed goals of statement import, measured in one run on statements of 10,000 and 100,000
// entries in the SGML form, each entry posted at a second of its own (so every date text is
// distinct, as in the files of banks that write the time of day):
//  - BM_ReadStatementFile: readOfxStatementFile in process (normalise, scan, dates, entries);
//  - BM_ParseIntoAFreshProfile: OfxFileParser::parse of the file for the checking account of a
//    new, nearly empty profile (account choice, rows, payees, categories, duplicate analysis);
//  - BM_ImportThroughTheEngine (run first): the batch import of every selectable row of that parse
//    (OfxFileLogic::importArray on a serial worker queue, as the import screen's Import button runs
//    it), also at 400,000 entries; with the peak memory of the parse and the import
//    (`import_peak_mb`), what the parse alone held at its peak (`parse_peak_mb`) and when the
//    import began (`parsed_mb`), what the import alone added at its peak over what the parse left
//    (`import_own_peak_mb`), the most SQLite's allocator held during the import (`sqlite_peak_mb`:
//    the page caches, statements and schemas), each over what the process held before the parse,
//    the peak's ratio to the smaller size's (its goal at 100,000 against 10,000) and the time's
//    growth per tenfold of entries beside its goal (and the import thread's CPU time's,
//    `cpu_per_tenfold`); and in turns with it its floor (`floor_ms`): raw SQLite inserting the rows
//    that import added, table by table in parts of the same size and with the same page cache, into
//    a copy of the profile taken before it, with that floor's own growth per tenfold beside the
//    engine's;
//  - BM_ImportGrowthInTurns: that import's growth per tenfold from 10,000 to 100,000 entries and
//    from 100,000 to 400,000 measured in rounds that run both sizes in turn (goal: 11), and its
//    floor's;
//  - BM_MainQueuePostsOfTheImport: the items that import gives the main queue, per imported row
//    (goal: 0.01);
//  - BM_ReaderAgainstOfxdump: on the 10,000-entry file, the reader in process against the whole
//    run of Debian's ofxdump (package ofx), alternately, and their ratio.
//  - BM_ImportThroughTheProgram: on the 10,000-entry file, the import in the headless program
//    (hand the file over, Select all, Import), when the bench is built beside the program.
// Each reports the median wall time of its runs (`median_ms`) and of the CPU time of the thread
// (`cpu_ms`: on a shared machine the wall time also counts the waits for a core) beside
// `goal_ms`, the goal at that size, and `within_goal` (1 or 0, by the wall time); the ofxdump
// comparison its ratio against 20.
#include "book_generator.h"
#include "book_store.h"
#include "peak_memory.h"
#include "statement_generator.h"

#include "exchange/import/import_services.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_statement_reader.h"
#include "logic/accounts/balance_logic.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "store/balance.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Goals at 10,000 and at 100,000 entries.
struct Goal {
    double at10000Ms;
    double at100000Ms;
};
constexpr Goal kReadGoal{60, 500};
constexpr Goal kParseGoal{300, 3000};     // into a fresh profile
constexpr Goal kImportGoal{2000, 20000};  // the whole import in the program
constexpr double kOfxdumpFactorGoal = 20; // the reader at least this many times faster

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The CPU time of this thread: on a shared machine the wall time also counts the waits for a core.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Of an even count, the mean of the two middle values (not the upper one: with two runs that
// would be the slower).
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A folder of this process for the statement files and the fresh profiles; the documents folder.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        fs::path made =
            fs::temp_directory_path() / ("ledrix-statement-goals-" + std::to_string(::getpid()));
        fs::remove_all(made);
        fs::create_directories(made);
        platform::FileManager::defaultManager().setDocumentsDirectory(made.string());
        ledrix::registerReferenceArchiveClasses();
        ledrix::registerSyncArchiveClass();
        ledrix::registerImportServices();
        return made;
    }();
    // Registered once the path is made, so that the folder goes before the path itself does
    // (a handler registered while it was being made ran after it was gone, and left the folder
    // with its profiles of hundreds of megabytes behind).
    static const bool removedAtExit = [] {
        return std::atexit([] {
                   std::error_code ignored;
                   fs::remove_all(folder, ignored);
               }) == 0;
    }();
    (void)removedAtExit;
    return folder;
}

// The statement of that many entries, written once into the documents folder; its file name.
std::string statementFile(int entries) {
    const std::string name = "statement-" + std::to_string(entries) + ".ofx";
    const fs::path path = workFolder() / name;
    if (!fs::exists(path))
        std::ofstream(path, std::ios::binary)
            << bench::cachedStatement(entries, bench::StatementForm::sgml, true).text;
    return name;
}

// The wall time (the median of the runs) and the thread's CPU time against the goal.
void reportGoal(benchmark::State& state, const std::vector<double>& wallMs,
                const std::vector<double>& cpuMs, Goal goals) {
    const double goal = state.range(0) >= 100'000 ? goals.at100000Ms : goals.at10000Ms;
    const double measuredMs = median(wallMs);
    state.counters["median_ms"] = measuredMs;
    state.counters["cpu_ms"] = median(cpuMs);
    state.counters["goal_ms"] = goal;
    state.counters["within_goal"] = measuredMs <= goal ? 1 : 0;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

void BM_ReadStatementFile(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string path = (workFolder() / statementFile(entries)).string();
    std::vector<double> times, cpuTimes;
    std::size_t read = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuMilliseconds();
        const auto start = Clock::now();
        const ledrix::OfxStatement statement = ledrix::readOfxStatementFile(path);
        const double ms = millisecondsSince(start);
        cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        read = statement.entries.size();
    }
    if (read != static_cast<std::size_t>(entries))
        state.SkipWithError("entries were lost");
    reportGoal(state, times, cpuTimes, kReadGoal);
}

// A new profile as a first import finds it: a few accounts, categories and payees, no entries of
// the statement; its checking account carries the statement's account number.
struct FreshProfile {
    std::shared_ptr<bench::BookStore> store;
    std::shared_ptr<ledrix::Balance> checking;

    explicit FreshProfile(const std::string& name, const std::string& accountId) {
        bench::BookShape shape;
        shape.transactions = 60;
        shape.years = 1;
        shape.accounts = 4;
        shape.categories = 30;
        shape.repeatRules = 0;
        shape.payees = 10;
        shape.attachmentEvery = 0;
        const bench::GeneratedBook book =
            bench::generateBook((workFolder() / name).string(), shape);
        store = bench::BookStore::open(book);
        auto accounts = store->getLogicForType<ledrix::Balance>();
        for (const auto& generated : book.accounts)
            if (generated.kind == 0) {
                checking = std::dynamic_pointer_cast<ledrix::Balance>(
                    accounts->getObject(generated.primaryKey));
                break;
            }
        checking->ofx().accountId = accountId;
        accounts->editObject(checking, ledrix::SyncWriteOptions::withoutPerform());
        platform::RunLoop::main().runUntilIdle();
    }
    ~FreshProfile() {
        platform::RunLoop::main().runUntilIdle();
        ledrix::setOpenDataStore({});
    }
};

std::unique_ptr<ledrix::OfxFileParser> parseFile(const std::string& name) {
    auto parser = std::make_unique<ledrix::OfxFileParser>((workFolder() / name).string());
    parser->setFileName(name);
    if (!parser->parse())
        return nullptr;
    return parser;
}

// A fresh profile, its import logic and the statement parsed for it with every entry selected, as
// the import screen has them when Import is tapped; no parser when the file could not be parsed.
struct PreparedImport {
    std::unique_ptr<FreshProfile> profile;
    std::shared_ptr<ledrix::OfxFileLogic> files;
    std::unique_ptr<ledrix::OfxFileParser> parser;

    PreparedImport(const std::string& profileName, const std::string& file,
                   const std::string& accountId)
        : profile(std::make_unique<FreshProfile>(profileName, accountId)),
          files(profile->store->getLogicForType<ledrix::OfxFile>()), parser(parseFile(file)) {
        if (parser)
            parser->selectAll();
    }

    // Every selected row imported, as the import screen's Import button does: on a serial queue
    // of the worker pool (the screen's load queue), not on the thread that parsed the statement.
    // In the program the parse runs on the main queue. On the parse's thread the import's
    // allocations came from the holes the parse left in that thread's heap: malloc's share of the
    // import rose from a seventh to a quarter over its first 100,000 rows, so the larger
    // statements paid more per row.
    ledrix::OfxImportResult import() {
        ledrix::OfxImportResult result;
        importQueue->sync([&] {
            const double cpuStart = threadCpuMilliseconds();
            result = files->importArray(
                parser->transactions(), false, platform::Date::now(), parser->balance(),
                parser->accountId(), parser->availableBalanceDate(), parser->availableBalanceSum(),
                parser->availableBalanceKind());
            importCpuMs = threadCpuMilliseconds() - cpuStart;
        });
        return result;
    }
    // The CPU time of the last import's thread.
    double importCpuMs = 0;

private:
    std::shared_ptr<platform::Queue> importQueue = platform::Queue::makeSerial("bench.import");
};

void BM_ParseIntoAFreshProfile(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string name = statementFile(entries);
    const std::string accountId =
        bench::cachedStatement(entries, bench::StatementForm::sgml, true).accountId;
    std::vector<double> times, cpuTimes;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = std::make_unique<FreshProfile>(
            "parse-" + std::to_string(entries) + "-" + std::to_string(round++), accountId);
        state.ResumeTiming();
        const double cpuStart = threadCpuMilliseconds();
        const auto start = Clock::now();
        auto parser = parseFile(name);
        const double ms = millisecondsSince(start);
        cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        if (!parser || parser->transactions().size() != static_cast<std::size_t>(entries) ||
            !parser->balance() ||
            parser->balance()->primaryKey() != profile->checking->primaryKey())
            state.SkipWithError("the statement was not read whole for its account");
        state.PauseTiming();
        parser.reset();
        profile.reset();
        state.ResumeTiming();
    }
    reportGoal(state, times, cpuTimes, kParseGoal);
}

// The raw-SQLite floor of an import: the rows the import added to each table (rowid above what the
// copy taken before it holds) inserted again with plain prepared statements into that copy, in as
// many parts as the import committed, each part holding an equal share of every table's rows and
// committed on its own, with the page cache the import's batch uses. Only the inserts and commits
// are timed: each part's rows are read from the imported file before, one part at a time.
class ImportFloor {
public:
    // A copy of the profile's database as it is before the import.
    ImportFloor(const std::string& databasePath, const fs::path& copyPath) : copy_(copyPath) {
        fs::remove(copy_);
        // Page by page, so that every row keeps its rowid.
        sqlite3 *source = nullptr, *copy = nullptr;
        if (sqlite3_open_v2(databasePath.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) ==
                SQLITE_OK &&
            sqlite3_open(copy_.string().c_str(), &copy) == SQLITE_OK)
            if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main")) {
                copied_ = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
                copied_ = sqlite3_backup_finish(backup) == SQLITE_OK && copied_;
            }
        sqlite3_close(copy);
        sqlite3_close(source);
    }
    ~ImportFloor() {
        std::error_code ignored;
        fs::remove(copy_, ignored);
    }
    ImportFloor(const ImportFloor&) = delete;
    ImportFloor& operator=(const ImportFloor&) = delete;

    // Milliseconds of the inserts of the rows `databasePath` holds beyond the copy; negative when
    // they could not be read or written.
    double insertRowsAddedIn(const std::string& databasePath, std::size_t parts,
                             std::int64_t cacheKiB) {
        sqlite3* db = nullptr;
        double ms = -1;
        if (copied_ && sqlite3_open(copy_.string().c_str(), &db) == SQLITE_OK &&
            execute(db, "ATTACH DATABASE '" + databasePath + "' AS imported") &&
            execute(db, "PRAGMA main.cache_size=-" + std::to_string(cacheKiB)) && prepare(db))
            ms = insert(db, std::max<std::size_t>(parts, 1));
        for (Table& table : tables_) {
            sqlite3_finalize(table.read);
            sqlite3_finalize(table.insert);
        }
        tables_.clear();
        sqlite3_close(db);
        return ms;
    }

private:
    struct Table {
        sqlite3_stmt* read = nullptr;   // the added rows after a rowid, in rowid order
        sqlite3_stmt* insert = nullptr; // one row into the copy
        std::int64_t lastRowid = 0;     // of the rows read so far
        std::int64_t count = 0;         // rows added
        std::size_t done = 0;           // rows inserted so far
    };
    struct Value {
        int type;
        std::string bytes;
    };

    static bool execute(sqlite3* db, const std::string& sql) {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    static std::int64_t number(sqlite3* db, const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::int64_t value = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    }

    bool prepare(sqlite3* db) {
        std::vector<std::string> names;
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite_%'",
                           -1, &list, nullptr);
        while (list && sqlite3_step(list) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        sqlite3_finalize(list);
        for (const std::string& name : names) {
            const std::string quoted = "\"" + name + "\"";
            Table table;
            table.lastRowid = number(db, "SELECT ifnull(max(rowid), 0) FROM main." + quoted);
            table.count = number(db, "SELECT count(*) FROM imported." + quoted + " WHERE rowid > " +
                                         std::to_string(table.lastRowid));
            if (table.lastRowid < 0 || table.count < 0)
                return false;
            if (table.count == 0)
                continue;
            const std::string read = "SELECT rowid, * FROM imported." + quoted +
                                     " WHERE rowid > ? ORDER BY rowid LIMIT ?";
            if (sqlite3_prepare_v2(db, read.c_str(), -1, &table.read, nullptr) != SQLITE_OK) {
                tables_.push_back(table);
                return false;
            }
            std::string insert = "INSERT INTO main." + quoted + " VALUES (";
            for (int i = 1; i < sqlite3_column_count(table.read); ++i)
                insert += i > 1 ? ",?" : "?";
            insert += ")";
            const bool prepared =
                sqlite3_prepare_v2(db, insert.c_str(), -1, &table.insert, nullptr) == SQLITE_OK;
            tables_.push_back(table);
            if (!prepared)
                return false;
        }
        return true;
    }

    // The next `count` added rows of the table.
    static std::vector<std::vector<Value>> readRows(Table& table, std::size_t count) {
        std::vector<std::vector<Value>> rows;
        sqlite3_bind_int64(table.read, 1, table.lastRowid);
        sqlite3_bind_int64(table.read, 2, static_cast<std::int64_t>(count));
        const int columns = sqlite3_column_count(table.read);
        while (sqlite3_step(table.read) == SQLITE_ROW) {
            table.lastRowid = sqlite3_column_int64(table.read, 0);
            std::vector<Value> row;
            for (int i = 1; i < columns; ++i) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(table.read, i));
                row.push_back(
                    {sqlite3_column_type(table.read, i),
                     std::string(bytes ? bytes : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(table.read, i)))});
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(table.read);
        return rows;
    }

    static bool insertRow(sqlite3_stmt* statement, const std::vector<Value>& row) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string& value = row[c].bytes;
            const int column = static_cast<int>(c) + 1;
            switch (row[c].type) {
            case SQLITE_NULL:
                sqlite3_bind_null(statement, column);
                break;
            case SQLITE_INTEGER:
                sqlite3_bind_int64(statement, column, std::stoll(value));
                break;
            case SQLITE_FLOAT:
                sqlite3_bind_double(statement, column, std::stod(value));
                break;
            case SQLITE_BLOB:
                sqlite3_bind_blob(statement, column, value.data(), static_cast<int>(value.size()),
                                  SQLITE_STATIC);
                break;
            default:
                sqlite3_bind_text(statement, column, value.data(), static_cast<int>(value.size()),
                                  SQLITE_STATIC);
            }
        }
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }

    double insert(sqlite3* db, std::size_t parts) {
        bool ok = true;
        double ms = 0;
        for (std::size_t part = 0; ok && part < parts; ++part) {
            // The part's share of every table, read before the clock runs.
            std::vector<std::vector<std::vector<Value>>> shares;
            for (Table& table : tables_) {
                const auto count = static_cast<std::size_t>(table.count);
                const std::size_t end = count * (part + 1) / parts;
                shares.push_back(readRows(table, end - table.done));
                if (shares.back().size() != end - table.done)
                    return -1;
            }
            const auto start = Clock::now();
            ok = execute(db, "BEGIN");
            for (std::size_t t = 0; ok && t < tables_.size(); ++t)
                for (const auto& row : shares[t]) {
                    ok = ok && insertRow(tables_[t].insert, row);
                    if (!ok)
                        break;
                }
            ok = ok && execute(db, "COMMIT");
            ms += millisecondsSince(start);
            for (std::size_t t = 0; t < tables_.size(); ++t)
                tables_[t].done += shares[t].size();
        }
        return ok ? ms : -1;
    }

    fs::path copy_;
    bool copied_ = false;
    std::vector<Table> tables_;
};

// The memory SQLite's allocator holds now (page caches, statements, schemas), in bytes; its high
// water mark since the last reset, and the reset, which starts that mark from what it holds now.
std::int64_t sqliteMemoryUsed() {
    sqlite3_int64 now = 0, highest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &highest, 0);
    return now;
}
std::int64_t sqliteMemoryPeak() {
    sqlite3_int64 now = 0, highest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &highest, 0);
    return highest;
}
void resetSqliteMemoryPeak() {
    sqlite3_int64 now = 0, highest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &highest, 1);
}

// Goals of the engine import's growth: its peak memory (the parse and the import together, over
// what the process held before them) at most this at 100,000 entries and at most this many times
// its peak at 10,000; its time at most this many times longer per tenfold of entries.
constexpr double kImportPeakGoalMb = 200;
constexpr double kImportPeakGrowthGoal = 2;
constexpr double kImportTimeGrowthGoal = 11;

void BM_ImportThroughTheEngine(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string name = statementFile(entries);
    const std::string accountId =
        bench::cachedStatement(entries, bench::StatementForm::sgml, true).accountId;
    // The medians and peaks of the sizes run before, for the growth figures.
    struct Earlier {
        double ms;
        double cpuMs;
        double peakMb;
        double floorMs;
    };
    static std::map<int, Earlier> earlier;
    std::vector<double> times, cpuTimes, floorTimes;
    double peakMb = 0, parsedMb = 0, parsePeakMb = 0, importOwnPeakMb = 0, sqlitePeakMb = 0,
           mappedPerEntry = 0;
    int added = 0, round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Memory freed before (earlier rounds, the floor) goes back to the system first, so that
        // the import's peak is counted from what the process truly holds.
        ::malloc_trim(0);
        const std::size_t residentBefore = bench::residentBytes();
        bench::resetPeakResident();
        const std::int64_t sqliteBefore = sqliteMemoryUsed();
        const std::string profileName =
            "import-" + std::to_string(entries) + "-" + std::to_string(round++);
        PreparedImport prepared(profileName, name, accountId);
        if (!prepared.parser) {
            state.SkipWithError("the statement could not be parsed");
            break;
        }
        auto& profile = prepared.profile;
        auto& parser = prepared.parser;
        ImportFloor floor(profile->store->databasePath(), workFolder() / (profileName + "-floor"));
        const std::size_t mappedBefore = profile->store->identityMapSize();
        parsedMb = std::max(parsedMb, (static_cast<double>(bench::residentBytes()) -
                                       static_cast<double>(residentBefore)) /
                                          (1024.0 * 1024.0));
        parsePeakMb = std::max(parsePeakMb, (static_cast<double>(bench::peakResidentBytes()) -
                                             static_cast<double>(residentBefore)) /
                                                (1024.0 * 1024.0));
        resetSqliteMemoryPeak();
        // The import's own peak: the high-water mark starts again from what the parse left. The
        // parse's peak is kept first, as the whole peak counts from before the parse.
        const double wholePeakBeforeImportMb =
            static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
        const std::size_t residentAtImport = bench::residentBytes();
        const bool ownPeakReadable = bench::resetPeakResident();
        state.ResumeTiming();
        const auto start = Clock::now();
        const ledrix::OfxImportResult result = prepared.import();
        platform::RunLoop::main().runUntilIdle();
        const double ms = millisecondsSince(start);
        cpuTimes.push_back(prepared.importCpuMs);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        added = result.added;
        if (!result.ok)
            state.SkipWithError(result.error.c_str());
        state.PauseTiming();
        // The records the import left in the identity map, per entry: none should stay per row.
        mappedPerEntry = static_cast<double>(profile->store->identityMapSize() - mappedBefore) /
                         static_cast<double>(entries);
        sqlitePeakMb =
            std::max(sqlitePeakMb,
                     static_cast<double>(sqliteMemoryPeak() - sqliteBefore) / (1024.0 * 1024.0));
        const double importPeakMb =
            static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
        if (ownPeakReadable)
            importOwnPeakMb =
                std::max(importOwnPeakMb,
                         importPeakMb - static_cast<double>(residentAtImport) / (1024.0 * 1024.0));
        peakMb = std::max(peakMb, std::max(wholePeakBeforeImportMb, importPeakMb) -
                                      static_cast<double>(residentBefore) / (1024.0 * 1024.0));
        const std::size_t parts =
            (static_cast<std::size_t>(entries) + ledrix::OfxFileLogic::kRowsPerSavepoint - 1) /
            ledrix::OfxFileLogic::kRowsPerSavepoint;
        floorTimes.push_back(floor.insertRowsAddedIn(profile->store->databasePath(), parts,
                                                     ledrix::OfxFileLogic::kBatchPageCacheKiB));
        parser.reset();
        profile.reset();
        state.ResumeTiming();
    }
    if (added != entries)
        state.SkipWithError("not every entry was imported");
    state.counters["added"] = added;
    reportGoal(state, times, cpuTimes, kImportGoal);
    state.counters["import_peak_mb"] = peakMb;
    state.counters["parsed_mb"] = parsedMb;
    state.counters["parse_peak_mb"] = parsePeakMb;
    state.counters["import_own_peak_mb"] = importOwnPeakMb;
    state.counters["sqlite_peak_mb"] = sqlitePeakMb;
    state.counters["mapped_per_entry"] = mappedPerEntry;
    const double floorMs = median(floorTimes);
    if (std::find_if(floorTimes.begin(), floorTimes.end(), [](double ms) { return ms < 0; }) !=
        floorTimes.end())
        state.SkipWithError("the raw-SQLite floor could not insert the imported rows");
    state.counters["floor_ms"] = floorMs;
    state.counters["per_floor"] = floorMs > 0 ? median(times) / floorMs : 0;
    if (entries == 100'000) {
        state.counters["peak_goal_mb"] = kImportPeakGoalMb;
        state.counters["peak_within_goal"] = peakMb <= kImportPeakGoalMb ? 1 : 0;
    }
    // Against the largest smaller size run before: the peak's ratio and the time's per tenfold.
    if (auto smaller = earlier.lower_bound(entries); smaller != earlier.begin()) {
        --smaller;
        const auto [smallerMs, smallerCpuMs, smallerPeakMb, smallerFloorMs] = smaller->second;
        const double peakGrowth = smallerPeakMb > 0 ? peakMb / smallerPeakMb : 0;
        const double tenfolds = std::log10(static_cast<double>(entries) / smaller->first);
        const double timeGrowth =
            smallerMs > 0 ? std::pow(median(times) / smallerMs, 1 / tenfolds) : 0;
        state.counters["floor_per_tenfold"] =
            smallerFloorMs > 0 ? std::pow(floorMs / smallerFloorMs, 1 / tenfolds) : 0;
        // The thread's own time grows alike when the machine's load does not change between sizes.
        state.counters["cpu_per_tenfold"] =
            smallerCpuMs > 0 ? std::pow(median(cpuTimes) / smallerCpuMs, 1 / tenfolds) : 0;
        state.counters["peak_growth"] = peakGrowth;
        state.counters["time_per_tenfold"] = timeGrowth;
        state.counters["time_per_tenfold_goal"] = kImportTimeGrowthGoal;
        // The peak's goal is the ratio of 100,000 entries to 10,000; from 100,000 to 400,000 the
        // rows the parse holds grow with the entries, and only the time has a goal.
        const bool peakHasGoal = entries == 100'000 && smaller->first == 10'000;
        if (peakHasGoal)
            state.counters["peak_growth_goal"] = kImportPeakGrowthGoal;
        state.counters["growth_within_goal"] =
            (!peakHasGoal || peakGrowth <= kImportPeakGrowthGoal) &&
                    timeGrowth <= kImportTimeGrowthGoal
                ? 1
                : 0;
    }
    earlier[entries] = {median(times), median(cpuTimes), peakMb, floorMs};
}
// Registered before the others, so that it runs first: its peaks count from what the process
// holds before each parse, and the heap that earlier benchmarks leave behind (freed, but in pages
// still partly in use) would take part of the parse's and import's memory without raising it.
BENCHMARK(BM_ImportThroughTheEngine)
    ->ArgName("entries")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(400'000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStatementFile)
    ->ArgName("entries")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseIntoAFreshProfile)
    ->ArgName("entries")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The engine import's growth per tenfold of entries measured in turns: rounds that each import the
// smaller and the larger statement one right after the other (in alternating order), each into a
// fresh profile, the growth taken within a round, and the median of the rounds given; beside it
// its floor's (raw SQLite inserting the rows each import added, as above, right after it). A
// shared machine whose speed drifts over minutes moves both imports of a round alike, where the
// sizes run one after the other above each see another speed.
void BM_ImportGrowthInTurns(benchmark::State& state) {
    const int sizes[2] = {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    const double tenfolds = std::log10(static_cast<double>(sizes[1]) / sizes[0]);
    std::vector<double> growths, cpuGrowths, floorGrowths;
    int round = 0;
    for (auto _ : state) {
        double ms[2] = {0, 0}, cpuMs[2] = {0, 0}, floorMs[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + round) % 2;
            const int entries = sizes[which];
            PreparedImport prepared(
                "turns-" + std::to_string(entries) + "-" + std::to_string(round),
                statementFile(entries),
                bench::cachedStatement(entries, bench::StatementForm::sgml, true).accountId);
            if (!prepared.parser) {
                state.SkipWithError("the statement could not be parsed");
                return;
            }
            const std::string databasePath = prepared.profile->store->databasePath();
            ImportFloor floor(databasePath,
                              workFolder() / ("turns-" + std::to_string(entries) + "-floor"));
            ::malloc_trim(0);
            const auto start = Clock::now();
            const ledrix::OfxImportResult result = prepared.import();
            platform::RunLoop::main().runUntilIdle();
            ms[which] = millisecondsSince(start);
            cpuMs[which] = prepared.importCpuMs;
            if (!result.ok || result.added != entries) {
                state.SkipWithError("not every entry was imported");
                return;
            }
            const std::size_t parts =
                (static_cast<std::size_t>(entries) + ledrix::OfxFileLogic::kRowsPerSavepoint - 1) /
                ledrix::OfxFileLogic::kRowsPerSavepoint;
            floorMs[which] = floor.insertRowsAddedIn(databasePath, parts,
                                                     ledrix::OfxFileLogic::kBatchPageCacheKiB);
            if (floorMs[which] < 0) {
                state.SkipWithError("the raw-SQLite floor could not insert the imported rows");
                return;
            }
        }
        ++round;
        state.SetIterationTime((ms[0] + ms[1]) / 1000);
        growths.push_back(std::pow(ms[1] / ms[0], 1 / tenfolds));
        cpuGrowths.push_back(std::pow(cpuMs[1] / cpuMs[0], 1 / tenfolds));
        floorGrowths.push_back(std::pow(floorMs[1] / floorMs[0], 1 / tenfolds));
    }
    const double growth = median(growths);
    state.counters["time_per_tenfold"] = growth;
    state.counters["fastest_round"] = *std::min_element(growths.begin(), growths.end());
    state.counters["slowest_round"] = *std::max_element(growths.begin(), growths.end());
    state.counters["cpu_per_tenfold"] = median(cpuGrowths);
    state.counters["floor_per_tenfold"] = median(floorGrowths);
    state.counters["time_per_tenfold_goal"] = kImportTimeGrowthGoal;
    state.counters["within_goal"] = growth <= kImportTimeGrowthGoal ? 1 : 0;
}
BENCHMARK(BM_ImportGrowthInTurns)
    ->ArgNames({"smaller", "larger"})
    ->Args({10'000, 100'000})
    ->Args({100'000, 400'000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The items the import gives the main queue, each of which wakes the main thread and redraws the
// screens: the batch import (on its worker queue) and the main queue drained afterwards. Goal: at
// most one item per hundred imported rows.
void BM_MainQueuePostsOfTheImport(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string name = statementFile(entries);
    const std::string accountId =
        bench::cachedStatement(entries, bench::StatementForm::sgml, true).accountId;
    std::uint64_t posts = 0;
    int added = 0, round = 0;
    for (auto _ : state) {
        PreparedImport prepared("posts-" + std::to_string(entries) + "-" + std::to_string(round++),
                                name, accountId);
        if (!prepared.parser) {
            state.SkipWithError("the statement could not be parsed");
            break;
        }
        auto& profile = prepared.profile;
        auto& parser = prepared.parser;
        platform::RunLoop::main().runUntilIdle();
        const std::uint64_t before = platform::Queue::mainQueuePostCount();
        const ledrix::OfxImportResult result = prepared.import();
        posts = platform::Queue::mainQueuePostCount() - before;
        platform::RunLoop::main().runUntilIdle();
        added = result.added;
        if (!result.ok)
            state.SkipWithError(result.error.c_str());
        parser.reset();
        profile.reset();
    }
    if (added != entries)
        state.SkipWithError("not every entry was imported");
    state.counters["posts"] = static_cast<double>(posts);
    state.counters["posts_per_row"] = added > 0 ? static_cast<double>(posts) / added : 0;
    state.counters["goal_per_row"] = 0.01;
    state.counters["within_goal"] = added > 0 && static_cast<double>(posts) / added <= 0.01;
}
BENCHMARK(BM_MainQueuePostsOfTheImport)
    ->ArgName("entries")
    ->Arg(10'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The whole run of a program with those arguments, its output thrown away: its wall time and the
// CPU time of all its threads; a negative wall time when it could not be run or failed.
struct RunTimes {
    double wallMs = -1;
    double cpuMs = 0;
};

RunTimes runProgram(std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return {millisecondsSince(start), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double ofxdumpMilliseconds(const std::string& path) {
    return runProgram({"ofxdump", path}).wallMs;
}

void BM_ReaderAgainstOfxdump(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string path = (workFolder() / statementFile(entries)).string();
    std::vector<double> readerTimes, readerCpuTimes, ofxdumpTimes;
    for (auto _ : state) {
        const double cpuStart = threadCpuMilliseconds();
        const auto start = Clock::now();
        const ledrix::OfxStatement statement = ledrix::readOfxStatementFile(path);
        readerTimes.push_back(millisecondsSince(start));
        readerCpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        benchmark::DoNotOptimize(statement.entries.size());
        const double tool = ofxdumpMilliseconds(path);
        if (tool < 0) {
            state.SkipWithError("ofxdump could not be run (Debian package ofx)");
            break;
        }
        ofxdumpTimes.push_back(tool);
        state.SetIterationTime((readerTimes.back() + tool) / 1000);
    }
    const double reader = median(readerTimes), tool = median(ofxdumpTimes);
    state.counters["reader_ms"] = reader;
    state.counters["reader_cpu_ms"] = median(readerCpuTimes);
    state.counters["ofxdump_ms"] = tool;
    state.counters["ofxdump_per_reader"] = reader > 0 ? tool / reader : 0;
    state.counters["goal_factor"] = kOfxdumpFactorGoal;
    state.counters["within_goal"] = reader > 0 && tool / reader >= kOfxdumpFactorGoal ? 1 : 0;
}
BENCHMARK(BM_ReaderAgainstOfxdump)
    ->ArgName("entries")
    ->Arg(10'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#ifdef LEDRIX_PROGRAM
// The import as its user makes it, in the headless program: the statement handed over on the
// command line, its screen waited for, Select all, Import, and the list of statements waited for
// with the file among the imported ones. Each round starts the program on a new documents folder
// twice: once only up to the statement's entries on screen, once through the import; the import
// itself (`median_ms`, against the goal; `cpu_ms`, the CPU time of all the program's threads) is
// the difference, the whole run `whole_ms`. The screens'
// own pauses before a long piece of work (the file shown 1.5 s after it was handed over, the
// reading and the import each 0.3 s after the wait window) are in both.
//
// The list of statements shows a file imported under "Imported" unless its first entry is of the
// current month, when it shows it under the month's name: the statement here ends 40 days before
// today and spans a year, so it always starts in an earlier month and the wait for "Imported"
// ends only once the whole import is done and listed.
void BM_ImportThroughTheProgram(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    constexpr std::int64_t kDay = 86400;
    const std::int64_t today = static_cast<std::int64_t>(std::time(nullptr)) / kDay;
    const bench::GeneratedStatement generated =
        bench::generateStatement({.entries = entries,
                                  .form = bench::StatementForm::sgml,
                                  .endDate = (today - 40) * kDay + kDay / 2,
                                  .distinctTimes = true});
    const std::string statement =
        (workFolder() / ("program-statement-" + std::to_string(entries) + ".ofx")).string();
    std::ofstream(statement, std::ios::binary) << generated.text;
    const std::string firstEntry = generated.entries.front().memo;
    const fs::path openScript = workFolder() / "open-statement.txt";
    const fs::path importScript = workFolder() / "import-statement.txt";
    std::ofstream(openScript) << "waitfor \"" << firstEntry << "\" 600\n";
    std::ofstream(importScript) << "waitfor \"" << firstEntry << "\" 600\n"
                                << "tap @SelectAllButton\ntap @OfxImportButtonTitle\n"
                                << "waitfor @OfxImported 600\n";
    const auto run = [&](const fs::path& script, const std::string& folderName) {
        const fs::path documents = workFolder() / folderName;
        fs::remove_all(documents);
        fs::create_directories(documents);
        const RunTimes times =
            runProgram({LEDRIX_PROGRAM, "--headless", "--documents", documents.string(), "--script",
                        script.string(), "--", statement});
        fs::remove_all(documents);
        return times;
    };
    std::vector<double> importTimes, importCpuTimes, wholeTimes;
    int round = 0;
    for (auto _ : state) {
        const std::string name =
            "program-" + std::to_string(entries) + "-" + std::to_string(round++);
        const RunTimes opened = run(openScript, name + "-open");
        const RunTimes whole = run(importScript, name + "-import");
        if (opened.wallMs < 0 || whole.wallMs < 0) {
            state.SkipWithError("the program could not import the statement");
            break;
        }
        importTimes.push_back(std::max(0.0, whole.wallMs - opened.wallMs));
        importCpuTimes.push_back(std::max(0.0, whole.cpuMs - opened.cpuMs));
        wholeTimes.push_back(whole.wallMs);
        state.SetIterationTime(whole.wallMs / 1000);
    }
    const double goal = state.range(0) >= 100'000 ? kImportGoal.at100000Ms : kImportGoal.at10000Ms;
    state.counters["median_ms"] = median(importTimes);
    state.counters["cpu_ms"] = median(importCpuTimes);
    state.counters["whole_ms"] = median(wholeTimes);
    state.counters["goal_ms"] = goal;
    state.counters["within_goal"] = median(importTimes) <= goal ? 1 : 0;
}
BENCHMARK(BM_ImportThroughTheProgram)
    ->ArgName("entries")
    ->Arg(10'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace
