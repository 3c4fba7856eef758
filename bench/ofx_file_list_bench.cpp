// The import file list on the generated book: 200 statement files in the documents folder, 150 of
// them remembered and 50 new. Measured: how long the list call holds the calling (main) thread,
// the longest item the main queue runs meanwhile, and the time until the background has filled
// the facts of the new files and delivered its end marker.
#include "book_store.h"
#include "peak_memory.h"
#include "statement_generator.h"

#include "bank/ofx_statement_file_facts.h"
#include "exchange/import/ofx_file_logic.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "store/database_provider.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRememberedFiles = 150;
constexpr int kNewFiles = 50;
constexpr int kEntriesPerFile = 150;

std::string listDocument(const std::string& name) {
    return platform::FileManager::defaultManager().documentsDirectory() + "/" + name;
}

void writeStatementFiles(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        bench::StatementShape shape;
        shape.entries = kEntriesPerFile;
        shape.seed = 1000 + static_cast<std::uint64_t>(i);
        shape.endDate -= static_cast<std::int64_t>(i) * 86400 * 30;
        std::ofstream(listDocument("statement-" + std::to_string(i) + ".ofx"), std::ios::binary)
            << bench::generateStatement(shape).text;
    }
}

struct ListRun {
    double callSeconds = 0;     // the list call on the calling thread
    double longestMainItem = 0; // the longest item the main queue ran until the end marker
    double untilEndSeconds = 0; // from the call to the end marker
    int delivered = 0;
};

ListRun listOnce(ledrix::OfxFileLogic& files) {
    ListRun run;
    bool ended = false;
    const auto start = Clock::now();
    auto list = files.getArray([&](std::shared_ptr<ledrix::OfxFile> file) {
        if (file)
            ++run.delivered;
        else
            ended = true;
    });
    run.callSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(list);
    auto& loop = platform::RunLoop::main();
    while (!ended) {
        loop.waitForMainWork(1);
        const auto itemStart = Clock::now();
        loop.runOnce();
        run.longestMainItem = std::max(
            run.longestMainItem, std::chrono::duration<double>(Clock::now() - itemStart).count());
    }
    run.untilEndSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

void BM_StatementFileList(benchmark::State& state) {
    ledrix::registerBankServices();
    auto store = bench::BookStore::open(bench::largeBook());
    auto files = store->getLogicForType<ledrix::OfxFile>();
    platform::RunLoop::main().runUntilIdle();
    ListRun run;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kRememberedFiles + kNewFiles; ++i)
            fs::remove(listDocument("statement-" + std::to_string(i) + ".ofx"));
        fs::remove(ledrix::DatabaseProvider::mainOfxPreferensePath());
        writeStatementFiles(0, kRememberedFiles);
        listOnce(*files); // the first 150 become remembered
        writeStatementFiles(kRememberedFiles, kNewFiles);
        state.ResumeTiming();
        run = listOnce(*files);
        state.SetIterationTime(run.untilEndSeconds);
    }
    if (run.delivered != kNewFiles)
        state.SkipWithError("the list did not deliver every new file");
    state.counters["call_ms"] = run.callSeconds * 1000;
    state.counters["longest_main_item_ms"] = run.longestMainItem * 1000;
    state.counters["delivered"] = run.delivered;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    ledrix::setOpenDataStore({});
}
BENCHMARK(BM_StatementFileList)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
