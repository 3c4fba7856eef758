// Costs of backing up, restoring and repairing a profile whose books hold 100,000 plain
// transaction rows (filled with SQL, not through the finance logic).
#include "peak_memory.h"

#include "exchange/backuper.h"
#include "exchange/database_repair.h"
#include "store/base_provider.h"
#include "store/profile_schema.h"
#include "store/user_account.h"

#include "platform/foundation/file_manager.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "B0000000-0000-4000-8000-00000000BE0C";

class FileProvider : public ledrix::BaseProvider {
public:
    explicit FileProvider(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }

private:
    std::string path_;
};

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

// A documents folder with one profile of 100,000 transactions, made once per process.
struct Books {
    std::string documents;
    std::string profileFolder;
    std::string database;
    Books() {
        documents =
            (fs::temp_directory_path() / ("ledrix-backup-bench-" + std::to_string(::getpid())))
                .string();
        fs::remove_all(documents);
        profileFolder = documents + "/." + kKey;
        fs::create_directories(profileFolder);
        platform::FileManager::defaultManager().setDocumentsDirectory(documents);
        database = profileFolder + "/database.sql";
        auto provider = std::make_shared<FileProvider>(database);
        provider->initializeDatabase();
        ledrix::createProfileSchema(*provider);
        provider->closeDatabase();
        sqlite3* db = nullptr;
        sqlite3_open(database.c_str(), &db);
        sqlite3_exec(db,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "100000) INSERT INTO transactions (primaryKey, sum, description, date, "
                     "cashFlowPrimaryKey, categoryPrimaryKey) SELECT printf('T%08d', i), "
                     "(i % 1000) * 1.25, 'Groceries at the corner shop ' || i, "
                     "1262304000 + i * 3155, 'cash', 'food' FROM n",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~Books() { fs::remove_all(documents); }
};

Books& books() {
    static Books instance;
    return instance;
}

void BM_CreateBackup(benchmark::State& state) {
    Books& b = books();
    ledrix::UserAccount profile(kKey);
    profile.setName("Bench");
    for (auto _ : state) {
        auto failure = ledrix::Backuper::createBackupWithName("bench.back", profile, false);
        if (failure)
            state.SkipWithError(failure->name.c_str());
    }
    state.counters["backup_mb"] =
        static_cast<double>(fs::file_size(b.documents + "/bench.back")) / (1024.0 * 1024.0);
    reportMemory(state);
}
BENCHMARK(BM_CreateBackup)->Unit(benchmark::kMillisecond);

void BM_RestoreBackup(benchmark::State& state) {
    Books& b = books();
    ledrix::UserAccount profile(kKey);
    profile.setName("Bench");
    ledrix::Backuper::createBackupWithName("restore.back", profile, false);
    auto info = ledrix::Backuper::checkFileForBackup(b.documents + "/restore.back");
    for (auto _ : state) {
        if (!info || !ledrix::Backuper::restoreBackup(*info))
            state.SkipWithError("restore");
    }
    reportMemory(state);
}
BENCHMARK(BM_RestoreBackup)->Unit(benchmark::kMillisecond);

void BM_RepairDatabase(benchmark::State& state) {
    Books& b = books();
    const std::string copy = b.documents + "/repair/database.sql";
    fs::create_directories(b.documents + "/repair");
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(b.database, copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (!ledrix::DatabaseRepair::repairDatabase(copy))
            state.SkipWithError("repair");
    }
    reportMemory(state);
}
BENCHMARK(BM_RepairDatabase)->Unit(benchmark::kMillisecond);

} // namespace
