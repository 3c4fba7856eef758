// From Save in the transaction form to the frame in which the account register shows the new
// row, end to end in the headless host, on the generator's 100,000-transaction book (the clock at
// the book's today): the program is wired as `ledrix` wires it, opens the book as its default
// profile and shows its tab bar; the accounts tab opens the register (the current month) of the
// book's first cash account and the transaction form is pushed over it, with that account picked.
// In each measured round a sum is typed on the form's keys, then the clock starts, Save is tapped
// (a touch through the window), and the main thread runs its passes, as the window host does,
// with the navigation animation ended at once, until the register is the front screen with its
// load done and the new row in its visible cells; that frame is drawn and the clock stops. The
// counters add the CPU time of the process meanwhile (every thread), when the form had gone, the
// slowest round, and the time until every queue is idle (the background work the save starts).
#include "book_store.h"
#include "peak_memory.h"

#include "shell/shell_app_delegate.h"
#include "shell/tab_bar_view_controller.h"
#include "transactions/balance_list_view_controller.h"
#include "transactions/balance_screen_cells.h"
#include "transactions/balance_view_controller.h"
#include "transactions/select_balance_list_view_controller.h"
#include "transactions/transaction_edit_view_controller.h"
#include "transactions/transaction_screens.h"
#include "ui/amount_cells.h"
#include "ui/platform_services.h"

#include "bank/ofx_statement_file_facts.h"
#include "exchange/data_store_startup.h"
#include "logic/accounts/direct_connect_hand_off.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/balance.h"
#include "store/database_provider.h"
#include "store/transaction.h"
#include "store/transaction_type.h"
#include "sync/device_sync.h"

#include "platform/foundation/run_loop.h"
#include "platform/graphics/graphics_context.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/window.h"
#include "ui/base_table_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// The key of the profile a first start makes.
constexpr const char* kDefaultProfileKey = "00000000-0000-0000-0000-000000000001";
constexpr std::size_t kAccountsTab = 1;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The program opened on the generated book, showing a cash account's register.
struct OpenRegister {
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ledrix::ShellAppDelegate> shell;
    std::shared_ptr<platform::NavigationController> stack;
    std::shared_ptr<ledrix::BalanceViewController> screen;
    std::shared_ptr<ledrix::Balance> account;
    std::shared_ptr<platform::GraphicsContext> frame;

    OpenRegister() {
        // The book as the default profile of the documents folder the generator's book uses.
        bench::copyOfLargeBook(std::string(".") + kDefaultProfileKey);
        std::string accountKey;
        for (const auto& generated : bench::largeBook().accounts)
            if (generated.kind == ledrix::Balance::kCash) {
                accountKey = generated.primaryKey;
                break;
            }
        auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
        host = std::make_unique<platform::HeadlessHost>(window);
        shell = std::make_shared<ledrix::ShellAppDelegate>([](const auto&) {
            ledrix::installProfileDataStoreServices();
            ledrix::registerAccountStatusSource();
            ledrix::DeviceSync::registerArchiveClass();
            ledrix::registerBankServices();
        });
        ledrix::installPlatformServices(shell.get());
        ledrix::registerTransactionScreens();
        auto& app = platform::Application::sharedApplication();
        app.setDelegate(shell);
        app.launch();
        // The launch waits on the (virtual) clock between its steps.
        for (int step = 0; step < 200 && !shell->tabBar(); ++step)
            host->advance(0.05);
        const auto tabs = shell->tabBar();
        if (!tabs)
            throw std::runtime_error("the profile did not open to its tab bar");
        host->advance(1);
        tabs->setSelectedIndex(kAccountsTab);
        host->finishAnimations();
        stack = std::dynamic_pointer_cast<platform::NavigationController>(
            tabs->viewControllers().at(kAccountsTab));
        const auto list = stack ? std::dynamic_pointer_cast<ledrix::BalanceListViewController>(
                                      stack->viewControllers().front())
                                : nullptr;
        if (!list)
            throw std::runtime_error("no accounts tab");
        host->advance(1);
        // The account's row of the accounts tab, tapped.
        bool opened = false;
        for (int section = 0; !opened && section < static_cast<int>(list->sectionKinds().size());
             ++section)
            for (int row = 0;
                 !opened && row < list->tableViewNumberOfRowsInSection(*list->tableView(), section);
                 ++row) {
                const auto shown = list->balanceAtIndexPath({section, row});
                if (shown && shown->primaryKey() == accountKey) {
                    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {section, row});
                    opened = true;
                }
            }
        host->finishAnimations();
        screen =
            std::dynamic_pointer_cast<ledrix::BalanceViewController>(stack->topViewController());
        if (!opened || !screen)
            throw std::runtime_error("the account's register did not open");
        account = screen->item();
        frame = platform::GraphicsContext::makeBitmap(host->window().bounds().size,
                                                      platform::Screen::mainScreen().scale(), true);
    }
    ~OpenRegister() {
        screen.reset();
        stack.reset();
        if (auto provider = shell->dataProvider()) {
            shell->setDataProvider(nullptr);
            provider->closeDatabase();
        }
        platform::RunLoop::main().runUntilIdle();
        platform::Application::sharedApplication().setDelegate(nullptr);
        ledrix::setOpenDataStore({});
    }

    // A new expense of the account in the form, pushed over the register, its sum typed.
    std::shared_ptr<ledrix::TransactionEditViewController> openFormWithSum() {
        // One entry a second, as a person enters them: the new row is the newest.
        host->advance(1);
        const auto provider = shell->dataProvider();
        auto transaction = std::make_shared<ledrix::Transaction>();
        transaction->setTransactionType(
            provider->getLogicForType<ledrix::TransactionType>()->getTransactionTypeByIdentifier(
                0));
        auto form = std::make_shared<ledrix::TransactionEditViewController>(transaction, false);
        stack->pushViewController(form, true);
        host->finishAnimations();
        // The form proposes the category's account; the account is picked in its list.
        const auto accountRow =
            form->indexPathOfRow(ledrix::TransactionEditViewController::Row::account);
        if (!accountRow)
            throw std::runtime_error("the form has no account row");
        form->tableViewDidSelectRowAtIndexPath(*form->tableView(), *accountRow);
        host->finishAnimations();
        const auto picker = std::dynamic_pointer_cast<ledrix::SelectBalanceListViewController>(
            stack->topViewController());
        if (!picker)
            throw std::runtime_error("the account list did not open");
        bool picked = false;
        for (int section = 0; !picked && section < static_cast<int>(picker->sectionKinds().size());
             ++section)
            for (int row = 0; !picked && row < picker->tableViewNumberOfRowsInSection(
                                                   *picker->tableView(), section);
                 ++row)
                if (const auto shown = picker->balanceAtIndexPath({section, row});
                    shown && shown->primaryKey() == account->primaryKey()) {
                    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {section, row});
                    picked = true;
                }
        host->finishAnimations();
        if (!picked || stack->topViewController() != form)
            throw std::runtime_error("the account could not be picked");
        if (!host->tap(*form->sumCell()->textField()))
            throw std::runtime_error("the sum field cannot be tapped");
        host->finishAnimations();
        platform::Keyboard::shared().typeText("12.5");
        platform::Keyboard::shared().pressKey(platform::Key::Return);
        host->finishAnimations();
        if (form->sumCell()->value() != 12.5)
            throw std::runtime_error("the typed sum did not reach the form");
        return form;
    }

    // True when the register is in front, loaded, and a visible row shows `entry`.
    bool registerShows(const std::string& entryKey) const {
        if (stack->topViewController() != screen || !screen->isViewLoaded())
            return false;
        auto& table = *screen->tableView();
        if (const auto& indicator = table.loadIndicatorView(); indicator && indicator->show())
            return false;
        for (const auto& cell : table.visibleCells())
            if (const auto row =
                    std::dynamic_pointer_cast<ledrix::BalanceTransactionTableViewCell>(cell))
                if (row->transaction() && row->transaction()->primaryKey() == entryKey)
                    return true;
        return false;
    }
};

void BM_SaveToRegisterFrame(benchmark::State& state) {
    std::unique_ptr<OpenRegister> open;
    try {
        open = std::make_unique<OpenRegister>();
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    auto& loop = platform::RunLoop::main();
    double frameCpu = 0, idleMs = 0, idleCpu = 0, savedMs = 0, slowestMs = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto form = open->openFormWithSum();
        const auto save = form->rightButton();
        const platform::Point tapPoint = save->convertPointToView(save->bounds().center(), nullptr);
        state.ResumeTiming();

        const auto started = Clock::now();
        const double cpuStarted = cpuSeconds();
        auto& window = open->host->window();
        window.touchesUp(window.touchesDown({tapPoint}));
        bool saved = false;
        for (;;) {
            loop.runOnce();
            platform::Layer::finishAllAnimations();
            if (!saved && open->stack->topViewController() != form) {
                saved = true;
                savedMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
            if (open->registerShows(form->item()->primaryKey()))
                break;
            if (std::chrono::duration<double>(Clock::now() - started).count() > 30) {
                state.SkipWithError("the register never showed the new row");
                return;
            }
            loop.waitForMainWork(0.001);
        }
        window.render(*open->frame);
        const double frameMs =
            std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        frameCpu = cpuSeconds() - cpuStarted;
        state.SetIterationTime(frameMs / 1000);
        slowestMs = std::max(slowestMs, frameMs);
        loop.runUntilIdle();
        idleMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        idleCpu = cpuSeconds() - cpuStarted;
        rows = open->screen->transactionArray().size();
    }
    // The last round's parts, and the slowest round.
    state.counters["form_gone_ms"] = savedMs;
    state.counters["frame_cpu_ms"] = frameCpu * 1000;
    state.counters["slowest_ms"] = slowestMs;
    state.counters["idle_ms"] = idleMs;
    state.counters["idle_cpu_ms"] = idleCpu * 1000;
    state.counters["register_rows"] = static_cast<double>(rows);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SaveToRegisterFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
