// The all-transactions report on the generated profile (100,000 transactions over ten years),
// from the tap to the first frame: the report data and the rows with their measured heights (the
// load queue's part), then the table built, laid out and drawn into the 320 × 480 window at
// scale 2 (the main queue's part). Then one frame of scrolling that table by 40 points, which
// only lays out and draws the rows coming into view.
#include "book_store.h"
#include "peak_memory.h"

#include "reports/all_transaction_report_view.h"
#include "reports/diagram_report_item_logic.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/rules/period_methods.h"
#include "store/balance.h"
#include "store/settings_handler.h"
#include "store/transaction.h"

#include "platform/foundation/run_loop.h"
#include "platform/graphics/graphics_context.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using bench::BookStore;
using ledrix::AllTransactionReportView;
using ledrix::AllTransactionView;
using ledrix::Date;
using ledrix::PeriodMethods;
using Clock = std::chrono::steady_clock;

double millisecondsSinceStart(Clock::time_point started) {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// The generated book opened with a report period over all its ten years.
struct OpenAllTransactions {
    // Declared first and so released last: the settings and the report logic were made from this
    // store and go before it.
    std::shared_ptr<BookStore> store;
    std::shared_ptr<ledrix::BaseSettingsHandler> settings;
    std::shared_ptr<ledrix::DiagramReportItemLogic> reports;

    // Besides filling its members this sets process-wide state, the settings lookup and the
    // default settings handler, which the destructor clears again. Both benchmarks build the
    // object before their loops, so opening the book is not timed.
    OpenAllTransactions() {
        const bench::GeneratedBook& book = bench::largeBook();
        store = BookStore::open(book);
        ledrix::installLogicSettingsLookup();
        settings = std::make_shared<ledrix::BaseSettingsHandler>(
            book.profileFolder + "/SettingsData.plist", store);
        ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
        // The begin goes back to the start of the first row's month, so rows at the very start of
        // the book fall inside the report period too.
        settings->setReportsBeginDate(PeriodMethods::beginPeriodDate(
            Date(static_cast<double>(book.firstDate)), platform::CalendarUnit::month));
        settings->setReportsEndDate(
            PeriodMethods::calendarDate(Date(static_cast<double>(book.lastDate))));
        auto balances = store->getLogicForType<ledrix::Balance>();
        for (std::int32_t kind = ledrix::Balance::kCash; kind <= ledrix::Balance::kLiability;
             ++kind)
            balances->getArrayByBalanceTypeIsList(kind, true);
        // The account lists are loaded and the main queue is drained here, so that none of this
        // work lands inside a timed pass.
        platform::RunLoop::main().runUntilIdle();
        reports = store->getLogicForType<ledrix::DiagramReportItem>();
    }
    // Clears the globals while the members are still alive, so that the next benchmark in the
    // process starts without this book's handler or store.
    ~OpenAllTransactions() {
        ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler({});
        ledrix::setSettingsLookup(nullptr);
        ledrix::setOpenDataStore({});
    }
};

// Gives both the view's frame and the width passed to prepareItems, so the heights are measured
// for the width the rows are drawn at. It ends at x 313 and y 451, inside the window.
constexpr platform::Rect kReportFrame{7, 39, 306, 412};

void BM_AllTransactionReportFromTap(benchmark::State& state) {
    OpenAllTransactions open;
    platform::HeadlessHost host;
    auto context = platform::GraphicsContext::makeBitmap(
        {320, 480}, platform::Screen::mainScreen().scale(), true);
    // Overwritten on each pass: the counters show the last pass, not an average.
    double dataMs = 0;
    double loadMs = 0;
    double buildMs = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto transactions = open.reports->dataTransactions();
        // Shares its start with loadMs, so data_ms is a part of load_ms and must not be added to
        // it.
        dataMs = millisecondsSinceStart(started);
        auto data = AllTransactionView::prepareItems(std::move(transactions),
                                                     kReportFrame.size.width, std::string("$"));
        loadMs = millisecondsSinceStart(started);
        rows = data.items.size();
        const auto building = Clock::now();
        auto report = std::make_shared<AllTransactionReportView>(kReportFrame);
        report->setPreparedItems(std::move(data));
        host.window().addSubview(report);
        host.window().render(*context);
        buildMs = millisecondsSinceStart(building);
        // Manual time is given in seconds: 300 ms of loading and 200 ms of building are reported
        // as 0.5.
        state.SetIterationTime((loadMs + buildMs) / 1000);
        // Outside the timed span. Without it the next pass would draw this report as well as its
        // own.
        report->removeFromSuperview();
    }
    if (rows < 50'000)
        state.SkipWithError("fewer transactions than the book's ten years hold");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["data_ms"] = dataMs;
    state.counters["load_ms"] = loadMs;
    state.counters["build_ms"] = buildMs;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AllTransactionReportFromTap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_AllTransactionReportScrollFrame(benchmark::State& state) {
    OpenAllTransactions open;
    platform::HeadlessHost host;
    auto context = platform::GraphicsContext::makeBitmap(
        {320, 480}, platform::Screen::mainScreen().scale(), true);
    auto report = std::make_shared<AllTransactionReportView>(kReportFrame);
    report->setPreparedItems(AllTransactionView::prepareItems(
        open.reports->dataTransactions(), kReportFrame.size.width, std::string("$")));
    host.window().addSubview(report);
    // The first full layout and drawing happen before the loop, which leaves the scroll step alone
    // to be timed.
    host.window().render(*context);
    auto& table = *report->transactionView();
    const double end = table.contentSize().height - table.bounds().size.height;
    double offset = 0;
    for (auto _ : state) {
        offset += 40;
        // Starts again at the top once past the last full screen: with an end of 100 the offsets
        // run 40, 80, 0, 40.
        if (offset > end)
            offset = 0;
        table.setContentOffset({0, offset});
        host.window().render(*context);
    }
    state.counters["content_height"] = table.contentSize().height;
}
BENCHMARK(BM_AllTransactionReportScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace
