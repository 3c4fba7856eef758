// The category budget detail on the generated profile: the chart periods of one year with their
// plan and actual sums (two store reads a period), as the detail computes them behind its load
// indicator from opening to the chart shown. A weekly year has about 53 periods (some 106 sum
// reads); the budget is 300 ms. Each iteration opens the profile afresh, so the category, its
// plan lines and its rows are read as on the first show; the monthly year is measured beside it.
#include "book_store.h"
#include "peak_memory.h"

#include "budget/budget_item_view_controller.h"

#include "logic/plans/plan_item_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/rules/period_methods.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/periodicity.h"
#include "store/plan_item.h"

#include <benchmark/benchmark.h>

namespace {

using ledrix::BudgetItemViewController;
using ledrix::Date;
using ledrix::PeriodMethods;

// The last whole year of the book.
std::pair<Date, Date> lastWholeYear() {
    const Date end = PeriodMethods::beginPeriodDate(
        Date(static_cast<double>(bench::largeBook().lastDate)), platform::CalendarUnit::year);
    const Date begin = PeriodMethods::previuosPeriodDate(end, platform::CalendarUnit::year);
    return {begin, PeriodMethods::endPeriodDateFor(begin, platform::CalendarUnit::year)};
}

void BM_BudgetDetailYear(benchmark::State& state) {
    const auto [begin, end] = lastWholeYear();
    ledrix::Periodicity rule;
    rule.setPeriodicityType(static_cast<std::int32_t>(state.range(0)));
    // The last child category: it has budget lines and rows of its own.
    const std::string key = bench::largeBook().categoryKeys.back();
    std::size_t periods = 0;
    double fact = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = bench::BookStore::open(bench::largeBook());
        state.ResumeTiming();
        auto categories = store->getLogicForType<ledrix::Categories>();
        auto plans = store->getLogicForType<ledrix::PlanItem>();
        auto category = categories->category(key);
        if (!category) {
            state.SkipWithError("no such category");
            break;
        }
        const auto loaded = BudgetItemViewController::buildChartPeriods(
            plans.get(), category, category->actualCurrency(), rule, begin, end, 302);
        state.PauseTiming();
        periods = loaded.periods.size();
        fact = 0;
        for (const auto& period : loaded.periods)
            fact += period.factSum;
        ledrix::setOpenDataStore({});
        category.reset();
        plans.reset();
        categories.reset();
        store.reset();
        state.ResumeTiming();
    }
    if (fact <= 0)
        state.SkipWithError("the category has no actual amount in the year");
    state.counters["periods"] = static_cast<double>(periods);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BudgetDetailYear)
    ->Arg(ledrix::Periodicity::kWeekly)
    ->Arg(ledrix::Periodicity::kMonthly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
