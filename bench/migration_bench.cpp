// Cost of bringing an old profile database to the current version: a generated book of data
// version 1 with 20 accounts, 50 budget lines and 20,000 transactions runs the whole chain of
// migration steps (1 to 53) in one open.
#include "peak_memory.h"

#include "logic/reference/settings_lookup_logic.h"
#include "store/base_provider.h"
#include "store/database_updater.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Writes an old-layout SQLite file once, then repeatedly copies it, opens the copy and times the
// version check that migrates it. The generator derives its rows from loop counters, so each run
// produces the same book and its keys can be worked out from an index. Transactions refer to
// accounts, types and budget lines by such computed keys, which ties the counts in the different
// loops together. The copying, opening and closing around each migration happen with the timer
// paused.
constexpr int kTransactions = 20000;
// Tied to the transaction loop, which refers to budget keys b0 to b49 through i % 25. With a lower
// number some transactions would point at lines that don't exist.
constexpr int kBudgetLines = 50;

// The position matters: it is stored as the type's identifier, and the transaction loop picks by
// the same index which other references a row gets.
const char* const kTypes[] = {
    "CEAFD00D-D319-4311-B405-A58CC28848D6", "24715B86-D04C-48E5-9D64-97C7281ECDF4",
    "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", "18FA1777-6B4C-497D-83FE-8AA32E54D470",
    "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", "09867C96-F234-4B34-8A3B-E907F087D318",
    "34B65126-F1C7-4093-B3A3-704AB4130CFC"};

// The smallest provider that can be opened on a file of the benchmark's choosing: it answers the
// path and leaves the rest to the base class.
class FileStore : public ledrix::BaseProvider {
public:
    explicit FileStore(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }

private:
    std::string path_;
};

// sqlite3_exec works through several statements separated by semicolons in one call, which the
// schema block depends on; a prepared statement would take just the first.
void run(sqlite3* database, const std::string& sql) {
    sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
}

// The legacy layout of data version 1 filled with a book of the given size.
void writeVersion1Book(const std::string& path) {
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    // The BEGIN opens a transaction that stays open across all the inserts below until the COMMIT
    // at the end. Without it SQLite would commit each of the 20,000 rows separately, making the
    // set-up far slower. The table named transaction is quoted because the word is an SQL keyword.
    run(database, R"sql(
BEGIN;
CREATE TABLE service (versionNumber INTEGER);
INSERT INTO service VALUES (1);
CREATE TABLE cashFlowType (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, imageName TEXT);
CREATE TABLE assetsType (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, imageName TEXT);
CREATE TABLE liabilitiesType (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, imageName TEXT);
CREATE TABLE incomeType (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, imageName TEXT);
CREATE TABLE outcomeType (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, imageName TEXT);
CREATE TABLE cashFlow (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL NOT NULL DEFAULT 0,
  description TEXT, date TEXT, isDeleted INTEGER DEFAULT 0, indexNumber INTEGER DEFAULT 0,
  cashFlowTypePrimaryKey TEXT);
CREATE TABLE assets (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL NOT NULL DEFAULT 0,
  count INTEGER NOT NULL DEFAULT 0, description TEXT, date TEXT, isDeleted INTEGER DEFAULT 0,
  assetsTypePrimaryKey TEXT);
CREATE TABLE liabilities (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL NOT NULL DEFAULT 0,
  count INTEGER NOT NULL DEFAULT 0, description TEXT, date TEXT, isDeleted INTEGER DEFAULT 0,
  liabilitiesTypePrimaryKey TEXT);
CREATE TABLE income (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL, description TEXT, date TEXT,
  incomeTypePrimaryKey TEXT, isDeleted INTEGER DEFAULT 0);
CREATE TABLE outcome (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL, description TEXT, date TEXT,
  outcomeTypePrimaryKey TEXT, isDeleted INTEGER DEFAULT 0);
CREATE TABLE `transaction` (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL NOT NULL DEFAULT 0,
  count INTEGER NOT NULL DEFAULT 0, description TEXT, date TEXT, transactionTypePrimaryKey TEXT,
  cashFlowPrimaryKey TEXT, secondCashFlowPrimaryKey TEXT, assetsPrimaryKey TEXT,
  liabilitiesPrimaryKey TEXT, assetsTypePrimaryKey TEXT, liabilitiesTypePrimaryKey TEXT,
  incomePrimaryKey TEXT, outcomePrimaryKey TEXT, registered INTEGER DEFAULT 1,
  indexNumber INTEGER DEFAULT 0);
CREATE TABLE transactionType (primaryKey TEXT, name TEXT, imageName TEXT, identifier INTEGER);
)sql");
    for (int i = 0; i < 7; ++i) {
        run(database, "INSERT INTO transactionType VALUES ('" + std::string(kTypes[i]) +
                          "', 'Type', '101', " + std::to_string(i) + ")");
    }
    // Gives each account its own type. For i = 3 the type is ct3 and the account c3, with sum 1000
    // and index number 3. The inserts name no columns, so the values have to follow the order in
    // the CREATE TABLE statements.
    for (int i = 0; i < 10; ++i) {
        std::string n = std::to_string(i);
        run(database, "INSERT INTO cashFlowType VALUES ('ct" + n + "', 'Cash " + n + "', '1')");
        run(database, "INSERT INTO cashFlow VALUES ('c" + n +
                          "', 1000, '', "
                          "'2010-01-01 09:00:00 +0000', 0, " +
                          n + ", 'ct" + n + "')");
    }
    for (int i = 0; i < 5; ++i) {
        std::string n = std::to_string(i);
        run(database, "INSERT INTO assetsType VALUES ('at" + n + "', 'Asset " + n + "', '6')");
        run(database, "INSERT INTO assets VALUES ('a" + n +
                          "', 500, 2, '', "
                          "'2010-01-01 09:00:00 +0000', 0, 'at" +
                          n + "')");
        run(database, "INSERT INTO liabilitiesType VALUES ('lt" + n + "', 'Loan " + n + "', '9')");
        run(database, "INSERT INTO liabilities VALUES ('l" + n +
                          "', 2000, 1, '', "
                          "'2010-01-01 09:00:00 +0000', 0, 'lt" +
                          n + "')");
    }
    for (int i = 0; i < kBudgetLines; ++i) {
        std::string n = std::to_string(i);
        // Odd numbers become income and even ones outcome, 25 of each. For i = 7 the type it7 goes
        // into incomeType and the line b7, with sum 107, into income; i = 8 gives ot8 and b8 in
        // the outcome tables.
        const char* table = i % 2 ? "income" : "outcome";
        std::string type = std::string(i % 2 ? "it" : "ot") + n;
        run(database, std::string("INSERT INTO ") + table + "Type VALUES ('" + type + "', 'Line " +
                          n + "', '107')");
        run(database, std::string("INSERT INTO ") + table + " VALUES ('b" + n + "', " +
                          std::to_string(100 + i) + ", '', '', '" + type + "', 0)");
    }
    sqlite3_stmt* insert = nullptr;
    // Eleven parameters for sixteen columns; the other five are constants. The parameter numbers
    // below count the question marks, not the columns, so parameter 9 is the income key, the
    // thirteenth column.
    sqlite3_prepare_v2(database,
                       "INSERT INTO `transaction` VALUES (?, ?, 0, '', ?, ?, ?, ?, ?, ?, '', '', "
                       "?, ?, ?, 0)",
                       -1, &insert, nullptr);
    for (int i = 0; i < kTransactions; ++i) {
        const int type = i % 7;
        // Days stop at 28, so the date is valid in any month, and 28 × 12 = 336 rows make a year.
        // For i = 1000 this gives day 21, month 12 and year 2012. After 1008 rows the dates start
        // over.
        const int day = i % 28 + 1, month = i / 28 % 12 + 1, year = 2010 + i / 336 % 3;
        char date[40];
        std::snprintf(date, sizeof date,
                      i % 2 ? "%04d-%02d-%02d 10:00:00 +0000" : "%04d-%02d-%02d 10:00:00 GMT+0300",
                      year, month, day);
        std::string key = "t" + std::to_string(i);
        std::string account = "c" + std::to_string(i % 10);
        // Only type 2 has a second account, and the shift by one keeps it different from the
        // first: i = 9 uses c9 and c0. The references a type doesn't use are stored as empty
        // strings, not NULL.
        std::string second = type == 2 ? "c" + std::to_string((i + 1) % 10) : "";
        std::string asset = type == 3 || type == 4 ? "a" + std::to_string(i % 5) : "";
        std::string liability = type >= 5 ? "l" + std::to_string(i % 5) : "";
        // Keeps to the parity of the budget lines: i = 15 is type 1 and gets the income line b31,
        // while i = 14 is type 0 and gets the outcome line b28.
        std::string income = type == 1 ? "b" + std::to_string((i % 25) * 2 + 1) : "";
        std::string outcome = type == 0 ? "b" + std::to_string((i % 25) * 2) : "";
        // SQLite has to copy these texts, since the strings end with the pass; the type keys live
        // as long as the program and can be bound without a copy.
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, 10 + i % 90);
        sqlite3_bind_text(insert, 3, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, kTypes[type], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, account.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, second.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, asset.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, liability.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 9, income.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 10, outcome.c_str(), -1, SQLITE_TRANSIENT);
        // One row in fifty, 400 in all, is marked as not registered.
        sqlite3_bind_int(insert, 11, i % 50 == 0 ? 0 : 1);
        sqlite3_step(insert);
        // A statement has to be reset before it can run again. The old bindings survive the reset,
        // but each pass replaces all eleven.
        sqlite3_reset(insert);
    }
    // Has to come before the close, because sqlite3_close refuses a connection with open
    // statements.
    sqlite3_finalize(insert);
    run(database, "COMMIT");
    sqlite3_close(database);
}

void BM_MigrateVersion1BookTo54(benchmark::State& state) {
    ledrix::installLogicSettingsLookup();
    const fs::path folder =
        fs::temp_directory_path() / ("ledrix-migration-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string source = (folder / "version1.sql").string();
    writeVersion1Book(source);
    const std::string path = (folder / "database.sql").string();
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the version 1 file back over the copy the previous pass migrated; otherwise later
        // passes would find little or nothing left to migrate.
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        FileStore store(path);
        store.initializeExistingDatabase();
        state.ResumeTiming();
        // The timed part: the call runs on a store that is already open and reports the failing
        // step and its message in the result.
        ledrix::MigrationResult result = ledrix::DatabaseUpdater(store).checkDatabaseVersion();
        if (!result.succeeded) {
            state.SkipWithError(
                ("step " + std::to_string(result.failedStep) + ": " + result.errorMessage).c_str());
        }
        state.PauseTiming();
        // The connection has to be closed before the next pass overwrites the file beneath it.
        // Closing is kept out of the timing.
        store.closeDatabase();
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    fs::remove_all(folder);
}
BENCHMARK(BM_MigrateVersion1BookTo54)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
