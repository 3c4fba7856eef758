// Costs of the cloud profile store over a shared folder:
//   - the first full upload of the generator's profile (100,000 transactions with attachment
//     files) and its download onto a new device (record read, every file fetched, the profile
//     made local), each with its time and the peak memory of the process;
//   - one reconciliation pass over a folder holding 100 profiles that this device already has.
// Beside each its raw floor: the same bytes written with fsync and rename into another folder
// (the upload from the profile's folder, the download from the cloud folder), and the bytes of
// the pass's result files read; the goal is at most three times the floor.
// Run them one at a time (--benchmark_filter) for a peak of their own. LEDRIX_CLOUD_BENCH_DIR
// chooses the file system (/dev/shm takes the disk out of it).
#include "book_generator.h"
#include "file_floors.h"
#include "peak_memory.h"

#include "exchange/backup/data_store_startup.h"
#include "store/account_data_provider.h"
#include "store/settings_handler.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_user_account_sync_logic.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/uuid.h"
#include "platform/services/cloud_container.h"
#include "platform/services/metadata_query.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kProfilesBenchKey = "C0000000-0000-4000-8000-00000000C10D";

double profilesBenchSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::uint64_t profilesBenchFolderBytes(const std::string& folder) {
    std::uint64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

// One device: a documents folder with its profiles store (keychain in memory), the cloud logic
// over the shared folder, cloud sync on.
struct ProfilesBenchDevice {
    std::string documents;
    std::shared_ptr<ledrix::AccountDataProvider> profiles;

    explicit ProfilesBenchDevice(std::string folder) : documents(std::move(folder)) {
        fs::create_directories(documents);
        platform::FileManager::defaultManager().setDocumentsDirectory(documents);
        platform::UserDefaults::resetStandardUserDefaults();
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::MemoryKeychainStore>()));
        profiles = ledrix::AccountDataProvider::create();
        ledrix::BaseSettingsHandler::setAccountProvider(profiles);
        ledrix::BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
        ledrix::BaseSettingsHandler::setUseiCloud(true);
    }
    ~ProfilesBenchDevice() {
        platform::RunLoop::main().runUntilIdle();
        profiles->closeDatabase();
        ledrix::BaseSettingsHandler::setAccountProvider({});
    }
};

struct ProfilesBench {
    std::string root;
    std::string cloud;

    ProfilesBench() {
        platform::Clock::useVirtualClock(platform::Date::now());
        const char* base = std::getenv("LEDRIX_CLOUD_BENCH_DIR");
        root = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
               ("ledrix-profiles-bench-" + platform::newUuidString());
        cloud = root + "/cloud";
        fs::create_directories(cloud);
        platform::CloudContainer::setDefaultFolder(cloud);
        ledrix::installProfileDataStoreServices();
        ledrix::CloudUserAccountSyncLogic::install();
    }
    ~ProfilesBench() {
        ledrix::CloudUserAccountSyncLogic::uninstall();
        platform::RunLoop::main().runUntilIdle();
        platform::CloudContainer::setDefaultFolder(std::nullopt);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static std::shared_ptr<ledrix::CloudUserAccountSyncLogic> logic() {
        return ledrix::CloudUserAccountSyncLogic::shared();
    }

    // Runs the queues and the clock until `done` or ten minutes of waiting.
    template <class Done> static bool runUntil(Done done) {
        const auto started = std::chrono::steady_clock::now();
        while (!done()) {
            if (profilesBenchSeconds(started) > 600)
                return false;
            platform::RunLoop::main().advance(platform::CloudContainer::kScanInterval);
            platform::RunLoop::main().runUntilIdle();
        }
        return true;
    }
};

void BM_FullUploadAndDownloadOfTheGeneratorsProfile(benchmark::State& state) {
    ProfilesBench bench;
    std::shared_ptr<ledrix::UserAccount> profile;
    double uploadSeconds = 0;
    double downloadSeconds = 0;
    double uploadFloor = 0;
    double downloadFloor = 0;
    std::uint64_t profileBytes = 0;
    std::size_t uploadPeak = 0;
    for (auto _ : state) {
        {
            ProfilesBenchDevice first(bench.root + "/first");
            bench::BookShape shape;
            shape.attachmentEvery = 40;
            bench::generateBook(first.documents + "/." + kProfilesBenchKey, shape);
            profileBytes = profilesBenchFolderBytes(first.documents + "/." + kProfilesBenchKey);
            uploadFloor = bench::writeFloorSeconds(first.documents + "/." + kProfilesBenchKey,
                                                   bench.root + "/floor-upload");
            fs::remove_all(bench.root + "/floor-upload");
            profile = std::make_shared<ledrix::UserAccount>(kProfilesBenchKey);
            profile->setName("Generated");
            first.profiles->accountLogic()->addAccount(profile, false);
            const auto started = std::chrono::steady_clock::now();
            ProfilesBench::logic()->saveAccountToiCloud(profile);
            if (!ProfilesBench::logic()->firstSendAccountToiCloud(profile)) {
                state.SkipWithError("upload");
                return;
            }
            uploadSeconds = profilesBenchSeconds(started);
            uploadPeak = bench::peakResidentBytes();
        }
        ProfilesBenchDevice second(bench.root + "/second");
        const auto started = std::chrono::steady_clock::now();
        ProfilesBench::logic()->startiCloud();
        const bool arrived = ProfilesBench::runUntil([&] {
            auto local = second.profiles->accountLogic()->getProfile(kProfilesBenchKey);
            return local && local->allFilesDownload();
        });
        downloadSeconds = profilesBenchSeconds(started);
        ProfilesBench::logic()->stopiCloud();
        if (!arrived) {
            state.SkipWithError("download");
            return;
        }
        downloadFloor = bench::writeFloorSeconds(bench.cloud, bench.root + "/floor-download");
        fs::remove_all(bench.root + "/floor-download");
    }
    state.counters["profile_mb"] = static_cast<double>(profileBytes) / (1024.0 * 1024.0);
    state.counters["upload_s"] = uploadSeconds;
    state.counters["upload_peak_rss_mb"] = static_cast<double>(uploadPeak) / (1024.0 * 1024.0);
    state.counters["download_s"] = downloadSeconds;
    state.counters["upload_floor_s"] = uploadFloor;
    state.counters["download_floor_s"] = downloadFloor;
    state.counters["upload_x_floor"] = uploadFloor > 0 ? uploadSeconds / uploadFloor : 0;
    state.counters["download_x_floor"] = downloadFloor > 0 ? downloadSeconds / downloadFloor : 0;
    state.counters["goal_x_floor"] = 3;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FullUploadAndDownloadOfTheGeneratorsProfile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PassOverOneHundredProfiles(benchmark::State& state) {
    ProfilesBench bench;
    ProfilesBenchDevice device(bench.root + "/device");
    bench::BookShape shape;
    shape.transactions = 50;
    shape.accounts = 2;
    shape.repeatRules = 1;
    shape.attachmentEvery = 0;
    auto accounts = device.profiles->accountLogic();
    for (int number = 0; number < 100; ++number) {
        char key[37];
        std::snprintf(key, sizeof key, "D0000000-0000-4000-8000-%012d", number);
        bench::generateBook(device.documents + "/." + key, shape);
        auto profile = std::make_shared<ledrix::UserAccount>(key);
        profile->setName("Profile " + std::to_string(number));
        accounts->addAccount(profile, false);
        ProfilesBench::logic()->saveAccountToiCloud(profile);
        ProfilesBench::logic()->firstSendAccountToiCloud(profile);
        profile->setTypeDownloadDatabase(2);
        accounts->editAccountFromiCloud(profile);
    }
    // The logic's own first pass sends what the store made by itself (its first profile); the
    // results gathered after it are those of a folder in step with this device, which is what
    // every later pass sees. Gathered before it, they would miss that profile's files, and each
    // timed pass would send them again.
    ProfilesBench::logic()->startiCloud();
    platform::RunLoop::main().runUntilIdle();
    auto query = platform::MetadataQuery::make(platform::CloudContainer::defaultContainer());
    query->setPredicate(platform::MetadataPredicate::pathLike(
        "*/" + ledrix::CloudUserAccountSyncLogic::accountFolder() + "/*"));
    query->startQuery();
    while (query->isGathering())
        platform::RunLoop::main().runUntilIdle();
    const auto results = query->results();
    double passSeconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        ProfilesBench::logic()->queueCloud()->sync(
            [&] { ProfilesBench::logic()->parseResults(results); });
        passSeconds += profilesBenchSeconds(started);
    }
    ProfilesBench::logic()->stopiCloud();
    std::vector<std::string> resultFiles;
    for (const auto& item : results)
        resultFiles.push_back(item.path);
    double floor = 0;
    for (int round = 0; round < 3; ++round)
        floor += bench::readFloorSeconds(resultFiles);
    passSeconds /= static_cast<double>(state.iterations());
    state.counters["pass_ms"] = passSeconds * 1000;
    state.counters["read_floor_ms"] = floor / 3 * 1000;
    state.counters["pass_x_floor"] = floor > 0 ? passSeconds / (floor / 3) : 0;
    state.counters["goal_x_floor"] = 3;
    state.counters["results"] = static_cast<double>(results.size());
    state.counters["profiles"] = static_cast<double>(accounts->arrayObject().size());
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PassOverOneHundredProfiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
