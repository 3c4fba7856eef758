// Costs of backing up, restoring and repairing the generated profile: 100,000 transactions over
// ten years with their repeat rules, change records and attachment files.
#include "book_generator.h"
#include "peak_memory.h"

#include "exchange/backup/backuper.h"
#include "exchange/backup/database_repair.h"
#include "store/user_account.h"

#include "platform/foundation/file_manager.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Names the profile folder inside the documents folder, after a dot, and is the key of the
// UserAccount objects below; the two must stay the same.
constexpr const char* kKey = "B0000000-0000-4000-8000-00000000BE0C";

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

// A documents folder with the generated profile, made once per process.
struct Books {
    std::string documents;
    std::string profileFolder;
    std::string database;
    bench::GeneratedBook book;
    // Removes what an earlier process with the same number left behind, then sets the documents
    // folder before the book is generated. The process number in the name keeps two simultaneous
    // runs apart.
    Books() {
        documents =
            (fs::temp_directory_path() / ("ledrix-backup-bench-" + std::to_string(::getpid())))
                .string();
        fs::remove_all(documents);
        profileFolder = documents + "/." + kKey;
        platform::FileManager::defaultManager().setDocumentsDirectory(documents);
        book = bench::generateBook(profileFolder);
        database = book.databasePath;
    }
    ~Books() { fs::remove_all(documents); }
};

// Built on the first call rather than at program start, and shared by the three benchmarks; the
// folder is deleted when the process ends.
Books& books() {
    static Books instance;
    return instance;
}

void BM_CreateBackup(benchmark::State& state) {
    Books& b = books();
    ledrix::UserAccount profile(kKey);
    profile.setName("Bench");
    for (auto _ : state) {
        // A result that tests true is a failure, carrying its name.
        auto failure = ledrix::Backuper::createBackupWithName("bench.back", profile, false);
        if (failure)
            state.SkipWithError(failure->name.c_str());
    }
    state.counters["backup_mb"] =
        static_cast<double>(fs::file_size(b.documents + "/bench.back")) / (1024.0 * 1024.0);
    state.counters["database_mb"] =
        static_cast<double>(fs::file_size(b.database)) / (1024.0 * 1024.0);
    state.counters["attachments"] = b.book.attachments;
    reportMemory(state);
}
BENCHMARK(BM_CreateBackup)->Unit(benchmark::kMillisecond);

void BM_RestoreBackup(benchmark::State& state) {
    Books& b = books();
    ledrix::UserAccount profile(kKey);
    profile.setName("Bench");
    // One backup made before the loop serves all passes, so just the restore is timed. A file that
    // was not recognised leaves info empty, which the loop reports as an error before reading it.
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
        // Each pass repairs a fresh copy, since a file already repaired could cost less the second
        // time, and the shared database stays as generated. From the second pass on the copy
        // exists, hence overwrite_existing.
        fs::copy_file(b.database, copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (!ledrix::DatabaseRepair::repairDatabase(copy))
            state.SkipWithError("repair");
    }
    reportMemory(state);
}
BENCHMARK(BM_RepairDatabase)->Unit(benchmark::kMillisecond);

} // namespace
