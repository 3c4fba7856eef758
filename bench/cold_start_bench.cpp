// Cold start on a large profile: a new process whose documents folder holds, as its default
// profile, the generator's 100,000-transaction books, timed from the start of the process to the
// first frame drawn with the books open and the tab bar shown. The refresh after start and the
// background work of the open (the whole integrity test) may still run then, as they may on a
// phone; only the main thread's way to the first frame counts.
//
// The second measure runs on to the first frame in which the bills tab (the first tab) shows its
// lists, loaded, with its load indicator hidden.
//
// Each measured start is a forked child that wires the program as `ledrix` does and draws the
// window once the tab bar is up; the start of an executable before its main (the loader) is
// measured apart, by running `ledrix --help`, and reported beside it.
#include "book_generator.h"

#include "budget/bills_screens.h"
#include "budget/bills_view_controller.h"
#include "shell/shell_app_delegate.h"
#include "shell/tab_bar_view_controller.h"
#include "transactions/transaction_screens.h"
#include "ui/platform_services.h"

#include "bank/ofx_statement_file_facts.h"
#include "exchange/data_store_startup.h"
#include "logic/accounts/direct_connect_hand_off.h"
#include "sync/device_sync.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/application.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// The key of the profile a first start makes.
constexpr const char* kDefaultProfileKey = "00000000-0000-0000-0000-000000000001";

struct ColdStartFolder {
    fs::path root;
    fs::path documents;
    ~ColdStartFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const ColdStartFolder& coldStartFolder() {
    static const ColdStartFolder folder = [] {
        ColdStartFolder made;
        made.root = fs::temp_directory_path() / ("ledrix-cold-start-" + std::to_string(getpid()));
        made.documents = made.root / "Documents";
        bench::generateBook((made.documents / (std::string(".") + kDefaultProfileKey)).string());
        return made;
    }();
    return folder;
}

// The bills tab of the tab bar, when it is built.
std::shared_ptr<ledrix::BillsViewController> billsTab(const ledrix::ShellAppDelegate& shell) {
    const auto tabs = shell.tabBar();
    if (!tabs || tabs->viewControllers().empty())
        return nullptr;
    const auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers().front());
    if (!navigation || navigation->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<ledrix::BillsViewController>(
        navigation->viewControllers().front());
}

bool billsListsLoaded(const ledrix::ShellAppDelegate& shell) {
    const auto bills = billsTab(shell);
    if (!bills || !bills->isViewLoaded() || !bills->table())
        return false;
    const auto& indicator = bills->table()->loadIndicatorView();
    return !indicator || !indicator->show();
}

// The child: the program's start up to its first frame with the tab bar (or, with
// `waitForBills`, with the bills tab's lists loaded); exits at once.
[[noreturn]] void startToFirstFrame(const ColdStartFolder& folder, int report, bool waitForBills) {
    auto& files = platform::FileManager::defaultManager();
    files.setDocumentsDirectory(folder.documents.string());
    std::string error;
    files.prepareDocumentsDirectory(&error);
    auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    platform::HeadlessHost host(window);
    auto shell = std::make_shared<ledrix::ShellAppDelegate>([](const auto&) {
        ledrix::installProfileDataStoreServices();
        ledrix::registerAccountStatusSource();
        ledrix::DeviceSync::registerArchiveClass();
        ledrix::registerBankServices();
    });
    ledrix::installPlatformServices(shell.get());
    ledrix::registerTransactionScreens();
    ledrix::registerBillsScreens();
    auto& app = platform::Application::sharedApplication();
    app.setDelegate(shell);
    app.launch();
    // The main thread's own passes, as the window host runs them; no wait for other threads.
    while (!shell->tabBar() && !shell->loginScreen())
        platform::RunLoop::main().runOnce();
    bool opened = shell->tabBar() != nullptr;
    if (opened && waitForBills) {
        opened = billsTab(*shell) != nullptr;
        while (opened && !billsListsLoaded(*shell))
            platform::RunLoop::main().runOnce();
    }
    // The frame the window host would draw now (a screenshot would first wait for every queue).
    window->snapshot();
    const char answer = opened ? 'y' : 'n';
    [[maybe_unused]] const auto written = write(report, &answer, 1);
    _exit(0);
}

// Seconds from the fork to the child's first frame.
double runOnce(const ColdStartFolder& folder, bool waitForBills = false) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        startToFirstFrame(folder, pipeEnds[1], waitForBills);
    }
    close(pipeEnds[1]);
    char answer = 0;
    const bool answered = read(pipeEnds[0], &answer, 1) == 1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!answered || answer != 'y')
        throw std::runtime_error("the profile did not open to its tab bar");
    return seconds;
}

void BM_ColdStartToFirstFrame(benchmark::State& state) {
    const ColdStartFolder& folder = coldStartFolder();
    // The first start makes the profiles store; it is not measured.
    runOnce(folder);
    for (auto _ : state)
        state.SetIterationTime(runOnce(folder));
}
BENCHMARK(BM_ColdStartToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ColdStartToBillsLoaded(benchmark::State& state) {
    const ColdStartFolder& folder = coldStartFolder();
    runOnce(folder);
    for (auto _ : state)
        state.SetIterationTime(runOnce(folder, true));
}
BENCHMARK(BM_ColdStartToBillsLoaded)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The loader's share: the program started, its libraries linked and its usage printed.
void BM_ProgramStartWithoutWork(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl(LEDRIX_PROGRAM, LEDRIX_PROGRAM, "--help", nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ProgramStartWithoutWork)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
