// Costs of the cloud change-file sync over a shared folder holding change files of one profile
// (payee changes, as another device would have written them):
//   - the first parse of 10,000 and of 100,000 files into a journal that has none of them (every
//     file read and merged);
//   - the parse of the update notice after one of 100,000 files changed (every other result costs
//     nothing); the goal is a few milliseconds (one_file_goal_ms);
//   - pushing 10,000 staged files into the folder.
// Beside the first parse and the push their raw floors: the same files' bytes read, and the same
// bytes written with fsync and rename into another folder; the goal is at most three times the
// floor. The read floor is taken just before and just after the parse and the parse is measured
// against their mean, so that a change of the machine's load meanwhile shows (on a shared machine
// pin the run, e.g. `taskset -c 4-7`, and look at both floors). Each prints its time and the peak
// memory of the process; run them one at a time (--benchmark_filter) for a peak of their own.
#include "book_store.h"
#include "file_floors.h"
#include "peak_memory.h"
#include "received_changes.h"

#include "logic/reference/payee_logic.h"
#include "store/payee.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store/user_account.h"
#include "sync/cloud_change_names.h"
#include "sync/cloud_sync_logic.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/uuid.h"
#include "platform/services/cloud_container.h"
#include "platform/services/metadata_query.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kChangeFiles = 100'000;
constexpr int kStagedFiles = 10'000;
// The goal of a parse after one file of the folder changed: most of it is the commit's flushes
// to the disk.
constexpr double kOneFileParseGoalMilliseconds = 50;
constexpr const char* kBenchProfileKey = "B0000000-0000-4000-8000-00000000B00C";
// The folder the parsed files lie in: another folder than the profile's own, so that the logic's
// own query (over the profile's folder) leaves them to the benchmark's query.
constexpr const char* kParsedFolder = "Ledrix/.B0000000-0000-4000-8000-0000000FFFFF";

// User and system time of the whole process so far.
double processCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

struct CloudBench {
    std::string root;
    std::string cloud;
    std::string documents;
    std::shared_ptr<bench::BookStore> store;
    std::shared_ptr<ledrix::SyncLogic> journal;
    std::shared_ptr<ledrix::CloudSyncLogic> logic;
    std::shared_ptr<platform::CloudContainer> container;
    std::shared_ptr<platform::MetadataQuery> query;
    std::shared_ptr<platform::Queue> parseQueue = platform::Queue::makeSerial("bench.cloud.parse");
    std::string error;

    CloudBench() {
        platform::Clock::useVirtualClock(platform::Date::now());
        ledrix::registerReferenceArchiveClasses();
        ledrix::registerSyncArchiveClass();
        // LEDRIX_CLOUD_BENCH_DIR chooses the file system (/dev/shm takes the disk out of it).
        const char* base = std::getenv("LEDRIX_CLOUD_BENCH_DIR");
        root = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
               ("ledrix-cloud-bench-" + platform::newUuidString());
        cloud = root + "/cloud";
        documents = root + "/documents";
        fs::create_directories(cloud + "/" + kParsedFolder);
        fs::create_directories(documents);
        bench::BookShape shape;
        shape.transactions = 200;
        shape.accounts = 4;
        shape.repeatRules = 2;
        shape.attachmentEvery = 0;
        const bench::GeneratedBook book =
            bench::generateBook(documents + "/." + kBenchProfileKey, shape);
        container = platform::CloudContainer::make(cloud);
        auto profile = std::make_shared<ledrix::UserAccount>();
        profile->setPrimaryKey(kBenchProfileKey);
        profile->setTypeDownloadDatabase(2);
        ledrix::CloudSyncLogic::install([this, profile](ledrix::SyncLogic&) {
            ledrix::CloudSyncLogic::Environment environment;
            environment.container = container;
            environment.keyValueStore = platform::UbiquitousKeyValueStore::make(container);
            environment.stagingRoot = documents + "/.tmpiCloudPath";
            environment.firstRunRoot = documents + "/.firstRunPath";
            environment.cloudSwitchOn = [] { return true; };
            environment.currentProfile = [profile] { return profile; };
            return environment;
        });
        store = bench::BookStore::open(book);
        if (!store) {
            error = "open";
            return;
        }
        journal = store->getLogicForType<ledrix::Sync>();
        logic = std::dynamic_pointer_cast<ledrix::CloudSyncLogic>(journal->cloudLogic());
        if (!logic || !journal->startiCloud()) {
            error = "start";
            return;
        }
        platform::RunLoop::main().runUntilIdle();
    }
    ~CloudBench() {
        if (logic)
            logic->stopiCloud();
        query.reset();
        platform::RunLoop::main().runUntilIdle();
        logic.reset();
        journal.reset();
        if (store)
            store->closeDatabase();
        ledrix::SyncLogic::setCloudLogicFactory({});
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // A payee change as another device writes it, dated `seconds`.
    static platform::PropertyListData changeBytes(const std::string& key, int number,
                                                  double seconds) {
        return platform::KeyedArchiver::archivedData(
            platform::ArchiveObject(
                bench::payeeChange(key, "Payee " + std::to_string(number), seconds)),
            platform::PropertyListFormat::Binary, "Data");
    }

    std::string changeFilePath(const std::string& key) const {
        return cloud + "/" + kParsedFolder + "/" + ledrix::CloudChangeFileName::forKey(key);
    }

    // Plain writes: the files only have to be there (the program's own writes are flushed).
    static void writeFile(const std::string& path, const platform::PropertyListData& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The files another device wrote, on the disk by the time the program looks at them: the
    // system's write-back of 100,000 new files would otherwise run during the parse (and its
    // commits wait behind it) but not during the floor's reading.
    void writeChangeFiles(std::vector<std::string>& keys, int count = kChangeFiles) {
        const double now = platform::Date::now().timeIntervalSince1970();
        for (int number = 0; number < count; ++number) {
            keys.push_back(platform::newUuidString());
            writeFile(changeFilePath(keys.back()), changeBytes(keys.back(), number, now - 3600));
        }
        ::sync();
    }

    // A parse where the program runs it: on a worker queue, so that the observers of the changed
    // records are told later on the main queue, not inside the parse.
    void parse(const platform::MetadataQuery::Update* update = nullptr) {
        parseQueue->sync([this, update] { logic->parseQuery(query, update); });
    }

    // The benchmark's own query over the parsed folder, gathered.
    void gather() {
        query = platform::MetadataQuery::make(container);
        query->setPredicate(
            platform::MetadataPredicate::pathLike(std::string("*/") + kParsedFolder + "/*.data"));
        query->startQuery();
        while (query->isGathering())
            platform::RunLoop::main().runUntilIdle();
    }
};

// The first parse of state.range(0) change files.
void BM_FirstParseOfChangeFiles(benchmark::State& state) {
    CloudBench cloud;
    if (!cloud.error.empty()) {
        state.SkipWithError(cloud.error.c_str());
        return;
    }
    std::vector<std::string> keys;
    cloud.writeChangeFiles(keys, static_cast<int>(state.range(0)));
    cloud.gather();
    const std::vector<std::string> files = bench::filesBelow(cloud.cloud + "/" + kParsedFolder);
    double parseSeconds = 0;
    double parseCpuSeconds = 0;
    double floorBefore = 0;
    double floorAfter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        floorBefore = bench::readFloorSeconds(files);
        state.ResumeTiming();
        const double cpuBefore = processCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        cloud.parse();
        parseSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        parseCpuSeconds = processCpuSeconds() - cpuBefore;
        state.PauseTiming();
        floorAfter = bench::readFloorSeconds(files);
        state.ResumeTiming();
    }
    const double floor = (floorBefore + floorAfter) / 2;
    state.counters["parse_s"] = parseSeconds;
    // The processor time of every thread of the parse: on a core shared with other work it
    // changes less with the load than the parse's own time.
    state.counters["parse_cpu_s"] = parseCpuSeconds;
    state.counters["read_floor_before_s"] = floorBefore;
    state.counters["read_floor_after_s"] = floorAfter;
    state.counters["parse_x_floor"] = floor > 0 ? parseSeconds / floor : 0;
    state.counters["goal_x_floor"] = 3;
    state.counters["results"] = static_cast<double>(cloud.query->resultCount());
    state.counters["payees"] =
        static_cast<double>(cloud.store->getLogicForType<ledrix::Payee>()->arrayObject().size());
    reportMemory(state);
}
BENCHMARK(BM_FirstParseOfChangeFiles)
    ->Arg(10'000)
    ->Arg(kChangeFiles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ParseAfterOneOfOneHundredThousandFilesChanged(benchmark::State& state) {
    CloudBench cloud;
    if (!cloud.error.empty()) {
        state.SkipWithError(cloud.error.c_str());
        return;
    }
    std::vector<std::string> keys;
    cloud.writeChangeFiles(keys);
    cloud.gather();
    cloud.parse(); // the first parse: everything merged
    // The update notices of the query, as the logic hears them.
    std::vector<platform::MetadataQuery::Update> updates;
    const auto observer = platform::NotificationCenter::defaultCenter().addObserverForName(
        platform::MetadataQuery::kDidUpdateNotification, cloud.query.get(), nullptr,
        [&updates](const platform::Notification& notice) {
            if (const auto* update =
                    std::any_cast<platform::MetadataQuery::Update>(&notice.userInfo))
                updates.push_back(*update);
        });
    int round = 0;
    double slowestSeconds = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another device changes one item; the query sees it at its next scan.
        const std::string& key = keys[std::size_t(round++) % keys.size()];
        CloudBench::writeFile(
            cloud.changeFilePath(key),
            CloudBench::changeBytes(key, -round, platform::Date::now().timeIntervalSince1970()));
        struct timeval later[2] = {{time(nullptr) + 10 * round, 0},
                                   {time(nullptr) + 10 * round, 0}};
        ::utimes(cloud.changeFilePath(key).c_str(), later);
        updates.clear();
        platform::RunLoop::main().advance(platform::CloudContainer::kScanInterval);
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
        if (updates.empty()) {
            state.SkipWithError("no update notice");
            break;
        }
        const auto started = std::chrono::steady_clock::now();
        for (const auto& update : updates)
            cloud.parse(&update);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        slowestSeconds = std::max(slowestSeconds, seconds);
        totalSeconds += seconds;
    }
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    state.counters["one_file_parse_ms"] = round > 0 ? totalSeconds * 1000 / round : 0;
    state.counters["one_file_slowest_ms"] = slowestSeconds * 1000;
    state.counters["one_file_goal_ms"] = kOneFileParseGoalMilliseconds;
    reportMemory(state);
}
BENCHMARK(BM_ParseAfterOneOfOneHundredThousandFilesChanged)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_PushTenThousandStagedFiles(benchmark::State& state) {
    CloudBench cloud;
    if (!cloud.error.empty()) {
        state.SkipWithError(cloud.error.c_str());
        return;
    }
    const std::string staging =
        cloud.documents + "/.tmpiCloudPath/Ledrix/." + std::string(kBenchProfileKey);
    double pushSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::create_directories(staging);
        const double now = platform::Date::now().timeIntervalSince1970();
        for (int number = 0; number < kStagedFiles; ++number) {
            const std::string key = platform::newUuidString();
            CloudBench::writeFile(staging + "/" + ledrix::CloudChangeFileName::forKey(key),
                                  CloudBench::changeBytes(key, number, now));
        }
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        cloud.logic->checkWriteToPath(cloud.documents + "/.tmpiCloudPath");
        pushSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // The pushed files, written again as a careful writer writes them.
    const std::string pushed = cloud.cloud + "/Ledrix/." + std::string(kBenchProfileKey);
    const double floor = bench::writeFloorSeconds(pushed, cloud.root + "/floor-push");
    state.counters["push_s"] = pushSeconds;
    state.counters["pushed_files"] = static_cast<double>(bench::filesBelow(pushed).size());
    state.counters["write_floor_s"] = floor;
    state.counters["push_x_floor"] = floor > 0 ? pushSeconds / floor : 0;
    state.counters["goal_x_floor"] = 3;
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(staging))
        ++left;
    state.counters["left_staged"] = static_cast<double>(left);
    reportMemory(state);
}
BENCHMARK(BM_PushTenThousandStagedFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
