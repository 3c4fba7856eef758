// Costs of the locale services on the paths that run once per row of a list, report or export:
// an amount text through a shared formatter that every caller reconfigures before use, a date
// text, reading a date and a number, the start of a month in the current calendar, and typing an
// amount into a decimal.
#include "peak_memory.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/decimal.h"
#include "platform/foundation/number_formatter.h"
#include "platform/foundation/number_scanner.h"

#include <benchmark/benchmark.h>

namespace {

// Times single formatting, parsing, calendar and decimal operations, without a store or files.
// Formatters are built once before the loop, while the calendar, the scanner and the decimal value
// are made anew in each iteration and count towards its cost. Results go through DoNotOptimize so
// that the compiler cannot drop the work. Each benchmark ends by adding the same peak memory
// counter.
void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

void BM_AmountTextReconfiguredPerCall(benchmark::State& state) {
    platform::NumberFormatter formatter;
    formatter.setLocale(platform::Locale("en_US"));
    double amount = 0.125;
    for (auto _ : state) {
        // The settings are the same every time, so the cost is that of setting them again plus one
        // formatting. The amount changes with each pass: 0.125, 1.135, 2.145 and so on.
        formatter.setNumberStyle(platform::NumberFormatterStyle::currencyStyle);
        formatter.setCurrencySymbol("$");
        formatter.setMaximumFractionDigits(2);
        formatter.setRoundingIncrement(0.0001);
        formatter.setRoundingMode(platform::RoundingMode::halfEven);
        benchmark::DoNotOptimize(formatter.stringFromNumber(amount));
        amount += 1.01;
    }
    reportMemory(state);
}
BENCHMARK(BM_AmountTextReconfiguredPerCall);

void BM_DateTextMediumStyle(benchmark::State& state) {
    platform::DateFormatter formatter;
    formatter.setLocale(platform::Locale("en_US"));
    // A fixed locale and time zone keep the machine's own settings out of the result.
    formatter.setTimeZone(*platform::TimeZone::named("America/New_York"));
    double seconds = 1367431380;
    for (auto _ : state) {
        formatter.setDateStyle(platform::DateFormatterStyle::mediumStyle);
        formatter.setTimeStyle(platform::DateFormatterStyle::noStyle);
        benchmark::DoNotOptimize(formatter.stringFromDate(platform::Date(seconds)));
        // Moves on by a day, so each call formats a different date.
        seconds += 86400;
    }
    reportMemory(state);
}
BENCHMARK(BM_DateTextMediumStyle);

void BM_DateFromPattern(benchmark::State& state) {
    platform::DateFormatter formatter;
    formatter.setLocale(platform::Locale("en_US"));
    formatter.setTimeZone(*platform::TimeZone::named("America/New_York"));
    // The pattern is set once, so only parsing is timed. The text carries its own offset: 14:03 at
    // +0200 is 12:03 UTC, whatever zone the formatter has.
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss ZZ");
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.dateFromString("2013-05-01 14:03:00 +0200"));
    reportMemory(state);
}
BENCHMARK(BM_DateFromPattern);

void BM_StartOfMonthInCurrentCalendar(benchmark::State& state) {
    double seconds = 1367431380;
    for (auto _ : state) {
        // Fetching the current calendar is part of the measured cost.
        platform::Calendar calendar = platform::Calendar::currentCalendar();
        benchmark::DoNotOptimize(
            calendar.rangeOfUnit(platform::CalendarUnit::month, platform::Date(seconds)));
        seconds += 86400;
    }
    reportMemory(state);
}
BENCHMARK(BM_StartOfMonthInCurrentCalendar);

void BM_ScanDouble(benchmark::State& state) {
    for (auto _ : state) {
        // The input puts spaces before the number and a unit after it; the number itself,
        // -1234.5678e-2, equals -12.345678.
        platform::NumberScanner scanner("  -1234.5678e-2 kg");
        benchmark::DoNotOptimize(scanner.scanDouble());
    }
    reportMemory(state);
}
BENCHMARK(BM_ScanDouble);

void BM_DecimalTypedAmountAndDivision(benchmark::State& state) {
    const platform::Decimal ten(10);
    for (auto _ : state) {
        platform::Decimal value;
        // Each digit shifts the value one place and is added: 1, 12, 123, up to 1234567.
        for (int digit : {1, 2, 3, 4, 5, 6, 7})
            value = value * ten + platform::Decimal(digit);
        // 1234567 / 3 is 411522.333..., which never ends, so the quotient has to be cut to the
        // digits the type can hold.
        value = value / platform::Decimal(3);
        benchmark::DoNotOptimize(value.stringValue());
    }
    reportMemory(state);
}
BENCHMARK(BM_DecimalTypedAmountAndDivision);

} // namespace
