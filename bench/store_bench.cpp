// The store's hot paths over 100,000 transaction rows: inserts and reads through the guarded
// statement operations against the same statements on raw SQLite (same statement reuse, same
// journal settings, one transaction each), and the load of every row through a logic's row
// reader into the identity map, with the memory each loaded record costs.
#include "peak_memory.h"

#include "store/base_provider.h"
#include "store/base_sync_logic.h"
#include "store/profile_schema.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

// Every benchmark handles this many rows in one iteration, so a reported 200 ms means 2
// microseconds per row. The load check compares its record counts with it too.
constexpr int kRows = 100'000;

// There is no column list, so SQLite matches the values to the table's columns by position. The 29
// placeholders must equal the schema's column count, and bindRow must follow the schema's order.
const char* const kInsert =
    "INSERT INTO `transactions` VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

std::string temporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ledrix-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of a named
    // string. The folder it creates stays until the benchmark calls remove_all.
    return mkdtemp(pattern.data());
}

// Supplies the base provider with a path chosen at run time, so each benchmark can point the store
// at its own temporary folder.
class BenchProvider : public ledrix::BaseProvider {
public:
    explicit BenchProvider(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }

private:
    std::string path_;
};

// Builds a distinct 36-character key for each row, which fits the 40-byte buffer with its
// terminator. Row 10 gives 0000000A-0000-4000-8000-000000000046, as 10 * 7 is 70, or 46 in
// hexadecimal.
std::string keyOf(int row) {
    char key[40];
    std::snprintf(key, sizeof key, "%08X-0000-4000-8000-%012X", row, row * 7);
    return key;
}

// The same 29 values for both contenders.
template <class BindText, class BindDouble, class BindInt>
void bindRow(int row, BindText text, BindDouble real, BindInt integer) {
    // Parameters count from 1, and together the calls below set each of the 29 exactly once. That
    // matters for the raw statement, whose bindings survive sqlite3_reset: a parameter left out
    // would keep the previous row's value.
    const std::string key = keyOf(row);
    text(1, key);
    // The amount differs from row to row: row 4 gets 5.0.
    real(2, row * 1.25);
    real(3, 1);
    text(4, "Groceries at the corner shop");
    real(5, 1358348400.0 + row * 3600);
    text(6, "CEAFD00D-D319-4311-B405-A58CC28848D6");
    text(7, "11111111-2222-4333-8444-555555555555");
    // These are bound as empty text, not as NULL, so readers get a zero-length string from them.
    for (int column : {8, 9, 10, 12, 13, 19, 20, 23, 24, 27, 29}) {
        text(column, "");
    }
    for (int column : {11, 15, 16, 17, 25}) {
        real(column, 0);
    }
    integer(14, row);
    integer(18, 1);
    integer(21, 0);
    integer(22, 0);
    integer(26, 0);
    integer(28, 1);
}

// Deletes the previous database file before creating the schema, so repeated calls on one folder
// start with an empty table. Without that, a second insert pass would add the same keys to the
// rows already there.
std::shared_ptr<BenchProvider> freshStore(const std::string& folder) {
    auto provider = std::make_shared<BenchProvider>(folder + "/database.sql");
    std::filesystem::remove(provider->databasePath());
    provider->initializeDatabase();
    ledrix::createProfileSchema(*provider);
    return provider;
}

void insertGuarded(ledrix::BaseProvider& provider) {
    // One savepoint spans the whole loop, so the rows are not committed one at a time. The
    // callback returns true only if every row went in.
    provider.performInSavepoint([&] {
        for (int row = 0; row < kRows; ++row) {
            ledrix::Statement statement = provider.prepareStatement(kInsert);
            bindRow(
                row,
                [&](int i, const std::string& v) { ledrix::sqliteBindString(statement, i, v); },
                [&](int i, double v) { ledrix::sqliteBindDouble(statement, i, v); },
                [&](int i, int v) { ledrix::sqliteBindInt(statement, i, v); });
            // An INSERT yields no rows, so SQLITE_DONE is its success code. Any other result ends
            // the loop at that row.
            if (provider.sqlite3Step(statement) != SQLITE_DONE) {
                return false;
            }
        }
        return true;
    });
}

void BM_InsertGuarded(benchmark::State& state) {
    std::string folder = temporaryFolder();
    for (auto _ : state) {
        // Rebuilding the store happens with the clock stopped, so the schema work is not counted
        // as insert time.
        state.PauseTiming();
        auto provider = freshStore(folder);
        state.ResumeTiming();
        insertGuarded(*provider);
    }
    std::filesystem::remove_all(folder);
    // A plain counter without a rate flag: it is reported as 100,000, not as rows per second.
    state.counters["rows"] = kRows;
}

void BM_InsertRaw(benchmark::State& state) {
    std::string folder = temporaryFolder();
    for (auto _ : state) {
        state.PauseTiming();
        // The provider is used only to create the file and its schema. Its pointer is dropped
        // before the raw connection opens the same file.
        freshStore(folder).reset();
        sqlite3* database = nullptr;
        sqlite3_open((folder + "/database.sql").c_str(), &database);
        state.ResumeTiming();
        // Outside a transaction, SAVEPOINT starts one, and the RELEASE of this outermost savepoint
        // commits it. Both lie within the timed span, so the commit is part of the result. Without
        // them SQLite would commit after every insert.
        sqlite3_exec(database, "SAVEPOINT bench", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, kInsert, -1, &statement, nullptr);
        for (int row = 0; row < kRows; ++row) {
            bindRow(
                row,
                [&](int i, const std::string& v) {
                    // SQLITE_TRANSIENT makes SQLite copy the text during the call. The copy is
                    // needed because bindRow passes literals as temporary strings, which are gone
                    // before sqlite3_step runs.
                    sqlite3_bind_text(statement, i, v.data(), static_cast<int>(v.size()),
                                      SQLITE_TRANSIENT);
                },
                [&](int i, double v) { sqlite3_bind_double(statement, i, v); },
                [&](int i, int v) { sqlite3_bind_int(statement, i, v); });
            sqlite3_step(statement);
            // SQLite refuses new bindings on a statement that has been stepped but not reset, so
            // this must come before the next bindRow.
            sqlite3_reset(statement);
        }
        // The statement has to be finalized before sqlite3_close, which otherwise reports the
        // connection as busy and leaves it open.
        sqlite3_finalize(statement);
        sqlite3_exec(database, "RELEASE bench", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(database);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}

// Reads every column of every row, as a record reader does.
void BM_ReadGuarded(benchmark::State& state) {
    std::string folder = temporaryFolder();
    auto provider = freshStore(folder);
    insertGuarded(*provider);
    for (auto _ : state) {
        ledrix::Statement statement = provider->prepareStatement("SELECT * FROM `transactions`");
        double total = 0;
        std::size_t characters = 0;
        while (provider->sqlite3Step(statement) == SQLITE_ROW) {
            for (int column = 0; column < 29; ++column) {
                // Result columns count from 0, one less than bindRow's parameters: the amount is
                // parameter 2 there and column 1 here. The tests sort the 29 columns into 8 reals,
                // 6 integers and 15 texts. A change to bindRow's types has to be repeated here, in
                // BM_ReadRaw and in the row reader.
                if (column == 1 || column == 2 || column == 4 || column == 10 ||
                    (column >= 14 && column <= 16) || column == 24) {
                    total += ledrix::sqliteColumnDouble(statement, column);
                } else if (column == 13 || column == 17 || (column >= 20 && column <= 21) ||
                           column == 25 || column == 27) {
                    total += ledrix::sqliteColumnInt(statement, column);
                } else {
                    characters += ledrix::sqliteColumnString(statement, column).size();
                }
            }
        }
        // Marks the sums as used, so the compiler cannot discard the column reads that feed them.
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(characters);
    }
    std::filesystem::remove_all(folder);
}

void BM_ReadRaw(benchmark::State& state) {
    std::string folder = temporaryFolder();
    freshStore(folder);
    {
        // The inner block lets go of the provider once the rows are written, before the raw
        // connection is opened.
        auto provider = freshStore(folder);
        insertGuarded(*provider);
    }
    sqlite3* database = nullptr;
    sqlite3_open((folder + "/database.sql").c_str(), &database);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT * FROM `transactions`", -1, &statement, nullptr);
    for (auto _ : state) {
        double total = 0;
        std::size_t characters = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < 29; ++column) {
                // The same split by type as in BM_ReadGuarded, so both read identical data.
                // SQLite's column functions convert a mismatched type silently, so a wrong index
                // here would change the work measured without raising an error.
                if (column == 1 || column == 2 || column == 4 || column == 10 ||
                    (column >= 14 && column <= 16) || column == 24) {
                    total += sqlite3_column_double(statement, column);
                } else if (column == 13 || column == 17 || (column >= 20 && column <= 21) ||
                           column == 25 || column == 27) {
                    total += sqlite3_column_int(statement, column);
                } else {
                    // sqlite3_column_text returns null for an SQL NULL, which counts as no
                    // characters. It is called before sqlite3_column_bytes so that the length is
                    // that of the UTF-8 text. The temporary string makes the raw read copy each
                    // text, although only its size is used.
                    const unsigned char* text = sqlite3_column_text(statement, column);
                    characters += text ? std::string(reinterpret_cast<const char*>(text),
                                                     sqlite3_column_bytes(statement, column))
                                             .size()
                                       : 0;
                }
            }
        }
        // Rewinds the statement, which is prepared once for all iterations, so the next pass
        // starts at the first row again.
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(characters);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    std::filesystem::remove_all(folder);
}

// A record of the size of a transaction, read by a synchronised logic's row reader.
class BenchTransactionLogic;
// The 27 fields, the key passed to the constructor and the deleted flag together hold the table's
// 29 columns. Three fields and the key receive texts of 28 or 36 characters, too long for the
// usual small-string buffers, so their heap blocks count towards the measured size.
class BenchTransaction : public ledrix::BaseGuideObject {
public:
    using Logic = BenchTransactionLogic;
    using BaseGuideObject::BaseGuideObject;
    std::string className() const override { return "Transaction"; }
    double sum = 0, count = 0, date = 0, secondSum = 0, interest = 0, principal = 0,
           extraPayment = 0, planDate = 0;
    std::string description, transactionType, cashFlow, secondCashFlow, assets, liabilities,
        category, classType, ofxId, payee, periodicity, plan, balanceAdjustment, checkNumber;
    int indexNumber = 0, transactionClassType = 0;
    bool isQuantitative = false, isBalanceChange = false, isCleared = true;
};

class BenchTransactionLogic : public ledrix::BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string syncTableName() const override { return "transactions"; }

protected:
    Record makeObjectWithStatement(const ledrix::Statement& s) override {
        using namespace ledrix;
        // Columns are read by position and must keep the order bindRow writes. Column 0 is the
        // key, which identifies the record and so goes to the constructor.
        auto t = std::make_shared<BenchTransaction>(sqliteColumnString(s, 0));
        t->sum = sqliteColumnDouble(s, 1);
        t->count = sqliteColumnDouble(s, 2);
        t->description = sqliteColumnString(s, 3);
        t->date = sqliteColumnDouble(s, 4);
        t->transactionType = sqliteColumnString(s, 5);
        t->cashFlow = sqliteColumnString(s, 6);
        t->secondCashFlow = sqliteColumnString(s, 7);
        t->assets = sqliteColumnString(s, 8);
        t->liabilities = sqliteColumnString(s, 9);
        t->secondSum = sqliteColumnDouble(s, 10);
        t->category = sqliteColumnString(s, 11);
        t->classType = sqliteColumnString(s, 12);
        t->indexNumber = sqliteColumnInt(s, 13);
        t->interest = sqliteColumnDouble(s, 14);
        t->principal = sqliteColumnDouble(s, 15);
        t->extraPayment = sqliteColumnDouble(s, 16);
        // Flags are stored as integers, and any non-zero value reads as true. In the benchmark's
        // rows this one is 1.
        t->isQuantitative = sqliteColumnInt(s, 17) != 0;
        t->ofxId = sqliteColumnString(s, 18);
        t->payee = sqliteColumnString(s, 19);
        t->transactionClassType = sqliteColumnInt(s, 20);
        t->isBalanceChange = sqliteColumnInt(s, 21) != 0;
        t->periodicity = sqliteColumnString(s, 22);
        t->plan = sqliteColumnString(s, 23);
        t->planDate = sqliteColumnDouble(s, 24);
        t->setIsDeleted(sqliteColumnInt(s, 25) != 0);
        t->balanceAdjustment = sqliteColumnString(s, 26);
        t->isCleared = sqliteColumnInt(s, 27) != 0;
        t->checkNumber = sqliteColumnString(s, 28);
        return t;
    }
    // Both write hooks refuse, as this logic is only used for loading. The rows come from
    // insertGuarded.
    bool insertRow(const ledrix::BaseObject&) override { return false; }
    bool updateRow(const ledrix::BaseObject&) override { return false; }
};

// Bytes handed out by malloc and not yet freed.
std::size_t allocatedBytes() {
    // mallinfo2 is specific to glibc. Its fields are size_t, so large totals do not wrap as the
    // int fields of the older mallinfo can.
    return mallinfo2().uordblks;
}

void BM_LoadIntoIdentityMap(benchmark::State& state) {
    std::string folder = temporaryFolder();
    {
        auto provider = freshStore(folder);
        insertGuarded(*provider);
    }
    double bytesPerRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration opens a new provider on the same file, so records held by an earlier
        // provider's identity map do not shorten the load.
        auto provider = std::make_shared<BenchProvider>(folder + "/database.sql");
        provider->initializeDatabase();
        auto logic = provider->getLogicForType<BenchTransaction>();
        // Taken after the provider and logic exist, so what they allocated up to here is not
        // charged to the records.
        std::size_t before = allocatedBytes();
        state.ResumeTiming();
        auto records = logic->arrayObject();
        state.PauseTiming();
        // Measured while the records are still held, so it includes the result container and the
        // identity map's entries. Growth of 80,000,000 bytes would give 800 per record. Each
        // iteration overwrites the value, so the counter shows the last one.
        bytesPerRecord = static_cast<double>(allocatedBytes() - before) / kRows;
        // An incomplete load would look fast and small, so a wrong count in either place is
        // reported as an error.
        if (records.size() != static_cast<std::size_t>(kRows) ||
            provider->identityMapSize() != static_cast<std::size_t>(kRows)) {
            state.SkipWithError("not every row was loaded");
        }
        // Released explicitly while the clock is stopped. Left to the end of the scope, the
        // teardown would run after ResumeTiming and be counted as load time.
        records.clear();
        logic.reset();
        provider.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_record"] = bytesPerRecord;
    // Dividing by 1e6 gives decimal megabytes, not units of 1,048,576 bytes.
    state.counters["peak_rss_mb"] = static_cast<double>(bench::peakResidentBytes()) / 1e6;
    std::filesystem::remove_all(folder);
}

} // namespace

// The fixed iteration count replaces the library's own choice, which looks at timed work only and
// could repeat the costly untimed setup many times.
BENCHMARK(BM_InsertGuarded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadGuarded)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadIntoIdentityMap)->Unit(benchmark::kMillisecond)->Iterations(3);
