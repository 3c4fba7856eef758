// Cost of the merge of received records on the thread that writes the books, without reading
// any file: 100,000 payee changes merged 256 to a savepoint, as the cloud's parse merges the
// change files it read. First every payee is new to the books; then each arrives again, newer,
// and replaces the local one. The merge runs on a worker queue, as in the program. Each prints its
// time and the peak memory of the process.
#include "book_store.h"
#include "peak_memory.h"
#include "received_changes.h"

#include "logic/reference/payee_logic.h"
#include "store/payee.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "sync/merge_engine.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/uuid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kReceivedChanges = 100'000;
constexpr std::size_t kMergeBatch = 256;

// Merges the changes in batches, each in a savepoint of its own, with the journal row each
// change's merge compares with read first (as the parse reads it). Answers the seconds taken and
// counts the changes applied.
double mergeInBatches(ledrix::BaseProvider& store, ledrix::SyncLogic& journal,
                      ledrix::SyncMergeLogic& merge,
                      const std::vector<std::shared_ptr<ledrix::Sync>>& changes, int& applied) {
    ledrix::SyncMergeLogic::SetAsideList setAside;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t next = 0; next < changes.size();) {
        store.performInSavepoint([&] {
            for (const std::size_t end = std::min(changes.size(), next + kMergeBatch); next < end;
                 ++next) {
                const auto& change = changes[next];
                merge.setKnownJournalRow(change->itemId, journal.getSync(change->itemId));
                if (merge.syncObject(change, &setAside, false))
                    ++applied;
            }
            return true;
        });
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_MergeOfOneHundredThousandReceivedPayees(benchmark::State& state) {
    platform::Clock::useVirtualClock(platform::Date::now());
    const fs::path root =
        fs::temp_directory_path() / ("ledrix-merge-bench-" + platform::newUuidString());
    bench::BookShape shape;
    shape.transactions = 200;
    shape.accounts = 4;
    shape.repeatRules = 2;
    shape.attachmentEvery = 0;
    const bench::GeneratedBook book = bench::generateBook((root / "profile").string(), shape);
    auto store = bench::BookStore::open(book);
    if (!store) {
        state.SkipWithError("open");
        return;
    }
    auto journal = store->getLogicForType<ledrix::Sync>();
    auto payees = store->getLogicForType<ledrix::Payee>();
    payees->arrayObject(); // the lists are loaded, as in a running program
    const double now = platform::Date::now().timeIntervalSince1970();
    std::vector<std::shared_ptr<ledrix::Sync>> added, edited;
    for (int number = 0; number < kReceivedChanges; ++number) {
        const std::string key = platform::newUuidString();
        added.push_back(bench::payeeChange(key, "Payee " + std::to_string(number), now - 3600));
        edited.push_back(
            bench::payeeChange(key, "Payee " + std::to_string(number) + "'", now - 60));
        edited.back()->action = ledrix::SyncAction::Edited;
    }
    double newSeconds = 0;
    double newerSeconds = 0;
    int appliedNew = 0;
    int appliedNewer = 0;
    // On a worker queue, where the program merges.
    auto mergeQueue = platform::Queue::makeSerial("bench.merge");
    for (auto _ : state) {
        mergeQueue->sync([&] {
            ledrix::SyncMergeLogic merge(journal);
            newSeconds = mergeInBatches(*store, *journal, merge, added, appliedNew);
            newerSeconds = mergeInBatches(*store, *journal, merge, edited, appliedNewer);
        });
    }
    state.counters["new_s"] = newSeconds;
    state.counters["newer_s"] = newerSeconds;
    state.counters["applied_new"] = appliedNew;
    state.counters["applied_newer"] = appliedNewer;
    state.counters["payees"] = static_cast<double>(payees->arrayObject().size());
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    payees.reset();
    journal.reset();
    store->closeDatabase();
    store.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_MergeOfOneHundredThousandReceivedPayees)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
