// Costs of the date rules on the paths that run once per row of a list, a report or the bills
// calendar: the day of a date, a clamped month step, the latest occurrence of a repeat rule up
// to a date, the amount text of the shared formatters and the system date text.
#include "peak_memory.h"

#include "logic/rules/date_with_string.h"
#include "logic/rules/formatters.h"
#include "logic/rules/period_methods.h"
#include "logic/rules/periodicity_dates.h"

#include <benchmark/benchmark.h>

namespace {

using ledrix::PeriodMethods;
using platform::Date;

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

void BM_CalendarDate(benchmark::State& state) {
    Date date(1358348400);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PeriodMethods::calendarDate(date));
        date = date.addingTimeInterval(3600);
    }
    reportMemory(state);
}
BENCHMARK(BM_CalendarDate);

void BM_ClampedMonthStep(benchmark::State& state) {
    const Date date(1359644400); // 31 January 2013
    int months = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            PeriodMethods::intelectualNextDate(date, platform::CalendarUnit::month, months++ % 24));
    }
    reportMemory(state);
}
BENCHMARK(BM_ClampedMonthStep);

void BM_LatestOccurrenceOfAMonthlyRule(benchmark::State& state) {
    const ledrix::PeriodicityDates rule(ledrix::PeriodicityDates::kMonthly, 1, std::nullopt);
    const Date start(1262304000); // 1 January 2010
    Date limit(1358348400);
    for (auto _ : state) {
        int periods = 0;
        benchmark::DoNotOptimize(rule.nearestDate(start, limit, periods));
        limit = limit.addingTimeInterval(86400);
    }
    reportMemory(state);
}
BENCHMARK(BM_LatestOccurrenceOfAMonthlyRule);

void BM_AmountText(benchmark::State& state) {
    const ledrix::Formatters& formatters = ledrix::Formatters::shared();
    double amount = 0.125;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatters.bankingRoundingString(amount, "$"));
        amount += 1.01;
    }
    reportMemory(state);
}
BENCHMARK(BM_AmountText);

void BM_DateDescription(benchmark::State& state) {
    Date date(1358348400);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ledrix::DateWithString::description(date));
        date = date.addingTimeInterval(61);
    }
    reportMemory(state);
}
BENCHMARK(BM_DateDescription);

} // namespace
