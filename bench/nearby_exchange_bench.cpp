// A first nearby exchange of a large book between two `ledrix --headless` programs on 127.0.0.1,
// as two devices make it: side A holds the generator's book of N transactions, side B the same
// books without any transaction, their change records and postings (as sync_bench's merge
// target). Both open the synchronisation screen, A taps B, both accept the code, and each waits
// for the success message. The time is from the start of both programs to the end of both; the
// peak memory of each program is read from the kernel when it ends. The goal: 10,000
// transactions in 20 s, 100,000 in 3 minutes, each side at most 250 MB.
// The program is the `ledrix` beside the bench folder (LEDRIX_PROGRAM chooses another).
#include "book_generator.h"
#include "sync/program_runs.h"

#include "platform/uikit/application.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kNearbyProfileFolder = ".00000000-0000-0000-0000-000000000001";

std::string nearbyProgram() {
    if (const char* chosen = std::getenv("LEDRIX_PROGRAM"))
        return chosen;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "ledrix").string();
}

struct NearbyEnd {
    int status = -1; // -1 when killed
    double peakMB = 0;
    double cpuSeconds = 0;
};

NearbyEnd nearbyWait(pid_t child) {
    int status = 0;
    rusage usage{};
    if (child <= 0 || ::wait4(child, &status, 0, &usage) != child)
        return {};
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            static_cast<double>(usage.ru_maxrss) / 1024.0,
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

bool nearbyExecute(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    bool done =
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

void BM_FirstNearbyExchange(benchmark::State& state) {
    const std::string program = nearbyProgram();
    const auto portA = ledrix::test::freeLoopbackUdpPort();
    const auto portB = ledrix::test::freeLoopbackUdpPort();
    if (::access(program.c_str(), X_OK) != 0 || !portA || !portB || *portA == *portB) {
        state.SkipWithError("no program or no loopback ports");
        return;
    }
    const fs::path root =
        fs::temp_directory_path() /
        ("ledrix-nearby-" + std::to_string(::getpid()) + "-" + std::to_string(state.range(0)));
    fs::remove_all(root);
    fs::create_directories(root);
    auto documents = [&](const char* side) { return (root / side / "Documents").string(); };
    auto profile = [&](const char* side) { return documents(side) + "/" + kNearbyProfileFolder; };
    auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = (root / name).string();
        std::ofstream(path) << text;
        return path;
    };

    // Each side makes its default profile; A's books are then the generated ones, B's the same
    // without transactions.
    const std::string open = write("open.txt", "wait 1\n");
    for (const char* side : {"a", "b"}) {
        if (nearbyWait(
                ledrix::test::startProgram(
                    {program, "--headless", "--documents", documents(side), "--script", open},
                    (root / (std::string(side) + "-open.out")).string()))
                .status != 0) {
            state.SkipWithError("first start");
            return;
        }
    }
    bench::BookShape shape;
    shape.transactions = static_cast<int>(state.range(0));
    const bench::GeneratedBook book = bench::generateBook((root / "generated").string(), shape);
    for (const char* side : {"a", "b"}) {
        fs::copy(root / "generated", profile(side),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    if (!nearbyExecute(profile("b") + "/database.sql",
                       "DELETE FROM `sync` WHERE `tableName` = 'transactions'; "
                       "DELETE FROM `transactions`; UPDATE `balance` SET `sum` = 0")) {
        state.SkipWithError("receiver's books");
        return;
    }

    const std::string toSync = "wait 2\ntap \"More\"\nwait 1\ntap \"Profiles\"\nwait 1\n"
                               "tap @SyncLabelTitle\nwait 1\n";
    const std::string finish = "waitfor @SyncSuccess 3600\ntap @OkButtonTitle\nwait 1\n";
    const std::string scriptA =
        write("a.txt", toSync + "waitfor \"Tap the device to connect to.\" 60\ntap \"" +
                           platform::Application::sharedApplication().deviceName() +
                           "\"\nwaitfor \"Accept\" 60\ntap \"Accept\"\n" + finish);
    const std::string scriptB =
        write("b.txt", toSync + "waitfor \"Accept\" 90\ntap \"Accept\"\n" + finish);
    auto side = [&](const char* name, std::uint16_t port, std::uint16_t partner,
                    const std::string& script) {
        return ledrix::test::startProgram({program, "--headless", "--documents", documents(name),
                                           "--peer-port", std::to_string(port), "--peer-targets",
                                           "127.0.0.1:" + std::to_string(partner), "--script",
                                           script},
                                          (root / (std::string(name) + ".out")).string());
    };
    double seconds = 0;
    NearbyEnd endA, endB;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t a = side("a", *portA, *portB, scriptA);
        const pid_t b = side("b", *portB, *portA, scriptB);
        endA = nearbyWait(a);
        endB = nearbyWait(b);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    if (endA.status != 0 || endB.status != 0) {
        state.SkipWithError(("an exchange program failed; see " + root.string()).c_str());
        return;
    }
    state.counters["transactions"] = book.transactionRows;
    state.counters["exchange_s"] = seconds;
    state.counters["ms_per_transaction"] = seconds * 1000 / book.transactionRows;
    state.counters["peak_a_mb"] = endA.peakMB;
    state.counters["peak_b_mb"] = endB.peakMB;
    state.counters["cpu_a_s"] = endA.cpuSeconds;
    state.counters["cpu_b_s"] = endB.cpuSeconds;
    if (!std::getenv("LEDRIX_KEEP_NEARBY"))
        fs::remove_all(root);
}
BENCHMARK(BM_FirstNearbyExchange)
    ->Arg(2'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
