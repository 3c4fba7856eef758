// Costs of the runtime on paths the system takes often: handing items to the main, serial and
// global queues and waiting for them (a table's load queue, a form's background save), firing a
// batch of timers, and the MD5 key of a statement file.
#include "peak_memory.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

// The timer benchmark depends on this size: timer i is due after i * 0.001 seconds, so the last of
// 1000 comes at 0.999, inside the one-second advance. A count well above 1000 would leave timers
// unfired.
constexpr int kItems = 1000;

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

void BM_MainQueueItems(benchmark::State& state) {
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            platform::Queue::main().async([&ran] { ++ran; });
        // Draining is part of the measured time, so an item costs its queueing and its run. It
        // must also happen before the function returns, because the closures refer to the local
        // counter.
        platform::runUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    reportMemory(state);
}
BENCHMARK(BM_MainQueueItems);

void BM_SerialQueueItems(benchmark::State& state) {
    auto queue = platform::Queue::makeSerial("bench.serial");
    // Atomic, unlike the main queue's counter, since these items may run off the main thread.
    std::atomic<int> ran{0};
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            queue->async([&ran] { ++ran; });
        platform::runUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    reportMemory(state);
}
BENCHMARK(BM_SerialQueueItems);

void BM_GlobalQueueItemsAnsweringOnMain(benchmark::State& state) {
    std::atomic<int> ran{0};
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            platform::Queue::global(platform::Queue::Priority::Background).async([&ran] {
                // One counted item makes two queue hops here, so 1000 items are 2000 async calls.
                platform::Queue::main().async([&ran] { ++ran; });
            });
        }
        platform::runUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    reportMemory(state);
}
BENCHMARK(BM_GlobalQueueItemsAnsweringOnMain);

void BM_TimersFiredByAdvance(benchmark::State& state) {
    // Timers come due through advance() instead of real waiting. The clock is set process-wide, so
    // the wall clock is put back after the loop; otherwise later benchmarks would run on virtual
    // time.
    platform::Clock::useVirtualClock(platform::Date(1358348400));
    int fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            platform::Timer::scheduledTimer(i * 0.001, false,
                                            [&fired](platform::Timer&) { ++fired; });
        platform::advance(1);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    platform::Clock::useWallClock();
    reportMemory(state);
}
BENCHMARK(BM_TimersFiredByAdvance);

void BM_Md5OfStatementFile(benchmark::State& state) {
    auto& files = platform::FileManager::defaultManager();
    std::string path =
        platform::appendingPathComponent(files.temporaryDirectory(), "statement.ofx");
    // Written before the loop, so the time covers the digest and not the writing. The byte count
    // reported below repeats this 8 MiB size.
    files.writeAtomically(path, platform::Bytes(8 * 1024 * 1024, 'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::digestOfFile(platform::Digest::Algorithm::MD5, path));
    state.SetBytesProcessed(state.iterations() * 8 * 1024 * 1024);
    reportMemory(state);
}
BENCHMARK(BM_Md5OfStatementFile);

} // namespace
