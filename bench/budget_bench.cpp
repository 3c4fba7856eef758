// The budget tab on the generated profile: the figures (plan and actual) of every category of
// both directions over one month and over twelve months, each from a freshly opened profile so
// that the categories, the plan lines and the rows are read as on the first show, and the memory
// the figures leave behind; and the cash-flow series of the reports over the book's ten years by
// month (the running series and the per-step one).
#include "book_store.h"
#include "peak_memory.h"

#include "logic/accounts/balance_logic.h"
#include "logic/budgets/cash_flow_series.h"
#include "logic/reference/category_logic.h"
#include "logic/rules/period_methods.h"
#include "store/balance.h"
#include "store/budget_info.h"
#include "store/categories.h"

#include "platform/foundation/run_loop.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>

namespace {

using bench::BookStore;
using ledrix::Date;
using ledrix::PeriodMethods;

std::size_t allocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The last whole month before the book's end, and the twelve months that end with it.
std::pair<Date, Date> window(int months) {
    const Date end = PeriodMethods::beginPeriodDate(
        Date(static_cast<double>(bench::largeBook().lastDate)), platform::CalendarUnit::month);
    Date begin = end;
    for (int i = 0; i < months; ++i)
        begin = PeriodMethods::beginPeriodDate(Date(begin.timeIntervalSince1970() - 86400),
                                               platform::CalendarUnit::month);
    return {begin, Date(end.timeIntervalSince1970() - 86400)};
}

void BM_BudgetTabFigures(benchmark::State& state) {
    const auto [begin, end] = window(static_cast<int>(state.range(0)));
    std::size_t rows = 0;
    double planned = 0;
    double heldKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = BookStore::open(bench::largeBook());
        auto categories = store->getLogicForType<ledrix::Categories>();
        const std::size_t before = allocatedBytes();
        state.ResumeTiming();
        auto expenses = categories->getBudgetArrayForPeriodFrom(begin, end, false, true);
        auto incomes = categories->getBudgetArrayForPeriodFrom(begin, end, true, true);
        state.PauseTiming();
        heldKb = static_cast<double>(allocatedBytes() - before) / 1024.0;
        rows = expenses.size() + incomes.size();
        planned = 0;
        for (const auto& category : expenses)
            if (auto line = category->budgetInfoFrom(begin, end))
                planned += line->planSum;
        ledrix::setOpenDataStore({});
        categories.reset();
        store.reset();
        state.ResumeTiming();
    }
    if (rows == 0 || planned <= 0)
        state.SkipWithError("the budget tab shows no planned category");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["held_kb"] = heldKb;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BudgetTabFigures)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CashFlowSeriesTenYearsByMonth(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    const Date from = PeriodMethods::beginPeriodDate(Date(static_cast<double>(book.firstDate)),
                                                     platform::CalendarUnit::month);
    const Date to = Date(static_cast<double>(book.lastDate));
    std::size_t steps = 0;
    double heldKb = 0, runningMs = 0, perStepMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = BookStore::open(book);
        auto categories = store->getLogicForType<ledrix::Categories>();
        // The accounts' recounts after the open hold the write lock; they end before the timing.
        store->getLogicForType<ledrix::Balance>()->arrayObject();
        platform::RunLoop::main().runUntilIdle();
        const std::size_t before = allocatedBytes();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        auto running = categories->getArrayForCashFlowGraphFrom(from, to, ledrix::CashFlowFilter{},
                                                                ledrix::CashFlowFilter::kMonth);
        const auto between = std::chrono::steady_clock::now();
        auto perStep =
            categories->getArrayForCashFlowGraphFromAccumulativeFromArray(running, from, to);
        const auto ended = std::chrono::steady_clock::now();
        state.PauseTiming();
        runningMs = std::chrono::duration<double, std::milli>(between - started).count();
        perStepMs = std::chrono::duration<double, std::milli>(ended - between).count();
        heldKb = static_cast<double>(allocatedBytes() - before) / 1024.0;
        steps = running.size();
        if (perStep.size() != running.size())
            state.SkipWithError("the per-step series differs in length from the running one");
        ledrix::setOpenDataStore({});
        categories.reset();
        store.reset();
        state.ResumeTiming();
    }
    if (steps < 100)
        state.SkipWithError("fewer monthly steps than ten years have");
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["running_ms"] = runningMs;
    state.counters["per_step_ms"] = perStepMs;
    state.counters["held_kb"] = heldKb;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CashFlowSeriesTenYearsByMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
