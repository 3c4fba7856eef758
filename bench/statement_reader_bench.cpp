// The statement reader alone (normalise, scan, build the entries) on generated statements of
// 10,000, 40,000 and 100,000 entries in both forms, read from memory (readOfxStatement) and from a
// file (readOfxStatementFile, as the import reads it). Beside the wall and CPU time each run
// reports, from a count of this program's heap, what the reader holds at its peak: in all
// ("peak_heap_mb"), the entries it answers ("rows_mb") and the rest, its working memory
// ("working_mb"), which should not grow with the file.
#include "peak_memory.h"
#include "statement_generator.h"

#include "exchange/import/ofx_statement_reader.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

// Bytes of the heap taken through operator new, now and at the highest since the last reset.
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void countTaken(void* block) {
    if (!block)
        return;
    const long long now = heapNow.fetch_add(static_cast<long long>(malloc_usable_size(block))) +
                          static_cast<long long>(malloc_usable_size(block));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void countGiven(void* block) {
    if (block)
        heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(block)));
}

void* takeBlock(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    countTaken(block);
    return block;
}

} // namespace

void* operator new(std::size_t size) {
    return takeBlock(size);
}
void* operator new[](std::size_t size) {
    return takeBlock(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return takeBlock(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return takeBlock(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    countGiven(block);
    std::free(block);
}
void operator delete[](void* block) noexcept {
    countGiven(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    countGiven(block);
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    countGiven(block);
    std::free(block);
}

namespace {

namespace fs = std::filesystem;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr double kMiB = 1024.0 * 1024.0;

// Runs `read` once per iteration and reports its times and heap.
template <typename Read>
void measureReads(benchmark::State& state, const bench::GeneratedStatement& statement, Read read) {
    double cpu = 0;
    long long peak = 0, rows = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        const long long before = heapNow.load();
        heapPeak.store(before);
        const double cpuStart = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        ledrix::OfxStatement result = read();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += cpuSeconds() - cpuStart;
        peak = std::max(peak, heapPeak.load() - before);
        rows = heapNow.load() - before;
        entries = result.entries.size();
    }
    if (entries != statement.entries.size())
        state.SkipWithError("entries were lost");
    state.counters["file_mb"] = static_cast<double>(statement.text.size()) / kMiB;
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations()) * 1000;
    state.counters["peak_heap_mb"] = static_cast<double>(peak) / kMiB;
    state.counters["rows_mb"] = static_cast<double>(rows) / kMiB;
    state.counters["working_mb"] = static_cast<double>(peak - rows) / kMiB;
    state.counters["peak_rss_mb"] = static_cast<double>(bench::peakResidentBytes()) / kMiB;
}

const bench::GeneratedStatement& statementOf(const benchmark::State& state) {
    return bench::cachedStatement(static_cast<int>(state.range(0)),
                                  static_cast<bench::StatementForm>(state.range(1)));
}

void BM_ReadFromMemory(benchmark::State& state) {
    const bench::GeneratedStatement& statement = statementOf(state);
    measureReads(state, statement, [&] { return ledrix::readOfxStatement(statement.text); });
}

void BM_ReadFromFile(benchmark::State& state) {
    const bench::GeneratedStatement& statement = statementOf(state);
    const fs::path file =
        fs::temp_directory_path() / ("ledrix-reader-" + std::to_string(::getpid()) + ".ofx");
    std::ofstream(file, std::ios::binary) << statement.text;
    measureReads(state, statement, [&] { return ledrix::readOfxStatementFile(file.string()); });
    fs::remove(file);
}

void statementSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"entries", "xml"});
    for (const int xml : {0, 1})
        for (const int entries : {10'000, 40'000, 100'000})
            benchmark->Args({entries, xml});
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ReadFromMemory)->Apply(statementSizes);
BENCHMARK(BM_ReadFromFile)->Apply(statementSizes);

} // namespace
