// The entry point of every test suite. Suites run in a fixed time zone and locale so that date and
// number texts are the same on every machine; single tests change them through the fixtures.
// Every test starts on the virtual clock at a fixed instant with empty queues.
//
// Many tests share one process (CTest runs each suite as a few shards), so a test that hangs
// would hold its whole shard: a watchdog stops the process when one test runs longer than
// LEDRIX_TEST_TIMEOUT seconds (no limit when unset or 0) and names the test.
#include "support/platform_fixture.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define LEDRIX_LEAK_CHECK_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEDRIX_LEAK_CHECK_AT_END 1
#endif
#endif
#ifdef LEDRIX_LEAK_CHECK_AT_END
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class PlatformRuntimeReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ledrix::test::resetPlatformRuntime(); }
    void OnTestEnd(const ::testing::TestInfo&) override { ledrix::test::resetPlatformRuntime(); }
};

// Arms a deadline at each test's start and clears it at its end; a test past its deadline ends
// the process with a message naming it (abort, so that a debugger or a sanitizer shows where it
// hung).
class TestWatchdog : public ::testing::EmptyTestEventListener {
public:
    explicit TestWatchdog(std::chrono::seconds limit) : limit_(limit) {
        thread_ = std::thread([this] { watch(); });
    }

    ~TestWatchdog() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void OnTestStart(const ::testing::TestInfo& test) override {
        std::lock_guard lock(mutex_);
        running_ = std::string(test.test_suite_name()) + "." + test.name();
        deadline_ = std::chrono::steady_clock::now() + limit_;
        changed_.notify_all();
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard lock(mutex_);
        running_.clear();
        changed_.notify_all();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (running_.empty()) {
                changed_.wait(lock);
                continue;
            }
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout &&
                !running_.empty() && std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "\n%s ran longer than %lld s and was stopped\n",
                             running_.c_str(), static_cast<long long>(limit_.count()));
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string running_;
    std::chrono::steady_clock::time_point deadline_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    // The documents folder, and the device settings kept beside it, are the test process's own:
    // no test reads or writes the user's real settings, such as a chosen language.
    auto& files = platform::FileManager::defaultManager();
    files.setDocumentsDirectory(
        platform::appendingPathComponent(files.temporaryDirectory(), "Documents"));
    ::testing::InitGoogleTest(&argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new PlatformRuntimeReset);
    std::unique_ptr<TestWatchdog> watchdog;
    if (const char* limit = std::getenv("LEDRIX_TEST_TIMEOUT"); limit && std::atoi(limit) > 0) {
        watchdog = std::make_unique<TestWatchdog>(std::chrono::seconds(std::atoi(limit)));
        listeners.Append(watchdog.get());
    }
    const int result = RUN_ALL_TESTS();
    if (watchdog)
        listeners.Release(watchdog.get());
#ifdef LEDRIX_LEAK_CHECK_AT_END
    // Look for leaks now, while the queues' threads wait idle, rather than at exit, where the
    // leak checker stopping threads that are ending now and then crashed its own tracer; a leak
    // still fails the run, and the check at exit is then skipped.
    __lsan_do_leak_check();
#endif
    return result;
}
