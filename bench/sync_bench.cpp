// Costs of a first device-to-device exchange over the generated book (100,000 transactions over
// ten years): archiving the whole journal into the send folder, and merging those files into a
// second copy of the profile that lacks the transactions. Each prints its time and the peak
// memory of the process; run them one at a time (--benchmark_filter) for a peak of their own.
#include "book_store.h"
#include "peak_memory.h"

#include "store/sync.h"
#include "store/sync_logic.h"
#include "sync/bluetooth_sync_logic.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

std::size_t countFiles(const std::string& folder) {
    return platform::FileManager::defaultManager()
        .contentsOfDirectoryAtPath(folder)
        .value_or(std::vector<std::string>{})
        .size();
}

void BM_ArchiveWholeJournal(benchmark::State& state) {
    auto store = bench::BookStore::open(bench::largeBook());
    if (!store) {
        state.SkipWithError("open");
        return;
    }
    auto journal = store->getLogicForType<ledrix::Sync>();
    ledrix::BluetoothSyncLogic payload(journal);
    for (auto _ : state) {
        if (!payload.archiveDataToSyncCount(0))
            state.SkipWithError("archive");
    }
    state.counters["files"] = static_cast<double>(countFiles(payload.sendPath()));
    reportMemory(state);
    ledrix::BluetoothSyncLogic::clearPath(payload.sendPath());
    store->closeDatabase();
}
BENCHMARK(BM_ArchiveWholeJournal)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MergeWholeJournalIntoCopyWithoutTransactions(benchmark::State& state) {
    // The sender's files, written once.
    const bench::GeneratedBook& book = bench::largeBook();
    std::string sendFolder;
    {
        auto sender = bench::BookStore::open(book);
        if (!sender) {
            state.SkipWithError("open sender");
            return;
        }
        ledrix::BluetoothSyncLogic payload(sender->getLogicForType<ledrix::Sync>());
        if (!payload.archiveDataToSyncCount(0)) {
            state.SkipWithError("archive");
            return;
        }
        sendFolder = payload.sendPath();
        sender->closeDatabase();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The receiver: the same books without any transaction, their change records and
        // postings (a copy whose transactions were never made).
        bench::GeneratedBook copy = bench::copyOfLargeBook("merge-target");
        auto receiver = bench::BookStore::open(copy);
        if (!receiver) {
            state.SkipWithError("open receiver");
            return;
        }
        receiver->execute("DELETE FROM `sync` WHERE `tableName` = 'transactions'");
        receiver->execute("DELETE FROM `transactions`");
        receiver->execute("UPDATE `balance` SET `sum` = 0");
        auto journal = receiver->getLogicForType<ledrix::Sync>();
        ledrix::BluetoothSyncLogic payload(journal);
        const std::string receive = payload.receivePath();
        fs::remove_all(receive);
        fs::copy(sendFolder, receive, fs::copy_options::recursive);
        state.ResumeTiming();

        if (!payload.unarchiveReceiveData())
            state.SkipWithError("merge");

        state.PauseTiming();
        ledrix::Statement count =
            receiver->prepareUncachedStatement("SELECT count(*) FROM transactions");
        if (receiver->sqlite3Step(count) == SQLITE_ROW)
            state.counters["transactions"] = ledrix::sqliteColumnInt(count, 0);
        count.finalize();
        receiver->closeDatabase();
        state.ResumeTiming();
    }
    reportMemory(state);
}
BENCHMARK(BM_MergeWholeJournalIntoCopyWithoutTransactions)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
