// The report data on the generated profile (100,000 transactions over ten years): plan against
// actual for a month and a year, assets and liabilities, the future balance of every cash and card
// account over 200 days (week steps) and over ten years (month steps), and the transactions of a
// ten-year report period. Each report runs on a freshly opened profile (its records read as on
// the first show, the accounts' sums already counted), and each prints the number of SQL
// statements it ran. Plan against actual and assets and liabilities also run, in the same
// process and on the same file, the plain SQL that yields the same sums (the floor), and print
// their ratio to it.
#include "book_store.h"
#include "peak_memory.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/rules/period_methods.h"
#include "reports/diagram_report_item_logic.h"
#include "store/balance.h"
#include "store/settings_handler.h"
#include "store/statement.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/run_loop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using bench::BookStore;
using ledrix::Date;
using ledrix::DiagramReportItemLogic;
using ledrix::PeriodMethods;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point started) {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// The CPU time of the calling thread (the report runs on it), so that figures taken on a busy
// machine compare.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

int countStatement(unsigned, void* counter, void*, void*) {
    ++*static_cast<long*>(counter);
    return 0;
}

// A freshly opened book with the report settings of the process and the accounts counted.
struct OpenReports {
    std::shared_ptr<BookStore> store;
    std::shared_ptr<ledrix::BaseSettingsHandler> settings;
    std::shared_ptr<DiagramReportItemLogic> reports;
    long statements = 0;

    OpenReports() {
        const bench::GeneratedBook& book = bench::largeBook();
        store = BookStore::open(book);
        ledrix::installLogicSettingsLookup();
        settings = std::make_shared<ledrix::BaseSettingsHandler>(
            book.profileFolder + "/SettingsData.plist", store);
        ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
        auto balances = store->getLogicForType<ledrix::Balance>();
        for (std::int32_t kind = ledrix::Balance::kCash; kind <= ledrix::Balance::kLiability;
             ++kind)
            balances->getArrayByBalanceTypeIsList(kind, true);
        platform::RunLoop::main().runUntilIdle();
        reports = store->getLogicForType<ledrix::DiagramReportItem>();
    }
    ~OpenReports() {
        ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler({});
        ledrix::setSettingsLookup(nullptr);
        ledrix::setOpenDataStore({});
    }
    void countStatements() {
        statements = 0;
        sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, countStatement, &statements);
    }
    void stopCounting() { sqlite3_trace_v2(store->database(), 0, nullptr, nullptr); }

    // Runs the statement to its end; the sum of its last column, so nothing is optimised away.
    double runFloor(const std::string& sql, const ledrix::BoundParameters& values) {
        ledrix::Statement statement = store->prepareUncachedStatement(sql);
        values.bindTo(statement);
        double total = 0;
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            total +=
                ledrix::sqliteColumnDouble(statement, sqlite3_column_count(statement.handle()) - 1);
        return total;
    }
};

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

void reportCounters(benchmark::State& state, double reportMs, double floorMs, long statements) {
    state.counters["report_ms"] = reportMs;
    if (floorMs > 0) {
        state.counters["floor_ms"] = floorMs;
        state.counters["ratio_to_floor"] = reportMs / floorMs;
    }
    state.counters["statements"] = static_cast<double>(statements);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

void BM_ReportPlanActual(benchmark::State& state) {
    const auto [begin, end] = window(static_cast<int>(state.range(0)));
    double reportMs = 0, floorMs = 0, narrowFloorMs = 0, fact = 0;
    long statements = 0;
    for (auto _ : state) {
        OpenReports open;
        // The floor: the plain SQL that yields the same sums. The actual sums per category and
        // type of the period; the plan lines that reach into it, each with the repeat rule and the
        // currency rate its plan sum is computed from; and the category rows that place each sum
        // in the tree (parent, name, hidden).
        ledrix::BoundParameters factValues;
        factValues.add(ledrix::storedSeconds(begin));
        factValues.add(ledrix::storedSeconds(end) + 86399);
        for (int identifier : {2, 7, 8})
            factValues.add(*ledrix::TransactionType::primaryKeyForIndentifier(identifier));
        const std::string factSql =
            "SELECT t.`categoryPrimaryKey`, t.`transactionTypePrimaryKey`, "
            "TOTAL(t.`sum` / COALESCE(c.`rate`, 1)) FROM `transactions` t "
            "LEFT JOIN `balance` b ON b.`primaryKey`=t.`cashFlowPrimaryKey` "
            "LEFT JOIN `currency` c ON c.`key`=b.`currencyKey` "
            "WHERE t.`isDeleted`=0 AND t.`transactionClassType` IN (0, 3) AND t.`date`>=? AND "
            "t.`date`<=? AND t.`transactionTypePrimaryKey` NOT IN (?, ?, ?) "
            "GROUP BY t.`categoryPrimaryKey`, t.`transactionTypePrimaryKey`";
        ledrix::BoundParameters planValues;
        planValues.add(ledrix::storedSeconds(end) + 86399);
        planValues.add(ledrix::storedSeconds(begin));
        const std::string planSql =
            "SELECT p.*, r.`periodicityType`, r.`isCustom`, r.`count`, r.`endDate`, "
            "COALESCE(c.`rate`, 1) FROM `planItem` p "
            "JOIN `periodicity` r ON r.`primaryKey`=p.`periodicityPrimaryKey` "
            "LEFT JOIN `currency` c ON c.`key`=p.`currencyKey` "
            "WHERE p.`beginDate`<=? AND (p.`endDate`=0 OR p.`endDate`>=?)";
        const std::string categorySql = "SELECT `primaryKey`, `parentPrimaryKey`, `name`, "
                                        "`hidden` FROM `category` WHERE `isDeleted`=0";
        // The narrower floor of earlier figures: the facts and the plan lines without their rules
        // (no plan sum can be computed from it), kept for comparison.
        const std::string narrowPlanSql = "SELECT * FROM `planItem` WHERE `beginDate`<=? AND "
                                          "(`endDate`=0 OR `endDate`>=?)";
        // Every statement runs once before the timing, so that the floor and the report find the
        // same pages in the cache.
        open.runFloor(factSql, factValues);
        open.runFloor(planSql, planValues);
        open.runFloor(categorySql, {});
        auto started = Clock::now();
        open.runFloor(factSql, factValues);
        open.runFloor(planSql, planValues);
        open.runFloor(categorySql, {});
        floorMs = millisecondsSince(started);
        started = Clock::now();
        open.runFloor(factSql, factValues);
        open.runFloor(narrowPlanSql, planValues);
        narrowFloorMs = millisecondsSince(started);

        open.countStatements();
        started = Clock::now();
        auto roots = open.reports->dataPlanActual(begin, end, 0);
        reportMs = millisecondsSince(started);
        open.stopCounting();
        statements = open.statements;
        fact = roots.size() == 2 ? roots[0]->factValue + roots[1]->factValue : 0;
        state.SetIterationTime(reportMs / 1000);
    }
    if (fact <= 0)
        state.SkipWithError("plan against actual shows no actual amount");
    reportCounters(state, reportMs, floorMs, statements);
    state.counters["narrow_floor_ms"] = narrowFloorMs;
    state.counters["ratio_to_narrow_floor"] = reportMs / narrowFloorMs;
}
BENCHMARK(BM_ReportPlanActual)
    ->ArgNames({"months"})
    ->Arg(1)
    ->Arg(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ReportAssetsLiabilities(benchmark::State& state) {
    double reportMs = 0, floorMs = 0;
    long statements = 0;
    std::size_t roots = 0;
    for (auto _ : state) {
        OpenReports open;
        const std::string floorSql =
            "SELECT b.`balanceType`, TOTAL(b.`sum` / COALESCE(c.`rate`, 1)) FROM `balance` b "
            "LEFT JOIN `currency` c ON c.`key`=b.`currencyKey` WHERE b.`isDeleted`=0 "
            "GROUP BY b.`balanceType`";
        open.runFloor(floorSql, {});
        auto started = Clock::now();
        open.runFloor(floorSql, {});
        floorMs = millisecondsSince(started);

        open.countStatements();
        started = Clock::now();
        roots = open.reports->dataAssetsLiabilities().size();
        reportMs = millisecondsSince(started);
        open.stopCounting();
        statements = open.statements;
        state.SetIterationTime(reportMs / 1000);
    }
    if (roots != 2)
        state.SkipWithError("assets and liabilities lack a side");
    reportCounters(state, reportMs, floorMs, statements);
}
BENCHMARK(BM_ReportAssetsLiabilities)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ReportFutureBalance(benchmark::State& state) {
    const int days = static_cast<int>(state.range(0));
    const Date begin =
        PeriodMethods::calendarDate(Date(static_cast<double>(bench::largeBook().lastDate)));
    const Date end =
        PeriodMethods::calendarDate(Date(begin.timeIntervalSince1970() + days * 86400.0));
    double reportMs = 0;
    long statements = 0;
    std::size_t series = 0, points = 0;
    for (auto _ : state) {
        OpenReports open;
        open.countStatements();
        const auto started = Clock::now();
        auto result = open.reports->dataFutureBalance(begin, end);
        reportMs = millisecondsSince(started);
        open.stopCounting();
        statements = open.statements;
        series = result.size();
        points = 0;
        for (const auto& each : result)
            points += each->valueArray ? each->valueArray->size() : 0;
        state.SetIterationTime(reportMs / 1000);
    }
    if (series == 0 || points == 0)
        state.SkipWithError("the future balance has no points");
    reportCounters(state, reportMs, 0, statements);
    state.counters["series"] = static_cast<double>(series);
    state.counters["points"] = static_cast<double>(points);
    state.counters["step_kind"] = DiagramReportItemLogic::stepKind(begin, end);
}
BENCHMARK(BM_ReportFutureBalance)
    ->ArgNames({"days"})
    ->Arg(200)
    ->Arg(3652)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ReportTransactionsTenYears(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    const Date begin = PeriodMethods::beginPeriodDate(Date(static_cast<double>(book.firstDate)),
                                                      platform::CalendarUnit::month);
    const Date end = PeriodMethods::calendarDate(Date(static_cast<double>(book.lastDate)));
    double reportMs = 0, reportCpuMs = 0;
    long statements = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        OpenReports open;
        open.settings->setReportsBeginDate(begin);
        open.settings->setReportsEndDate(end);
        open.countStatements();
        const double cpuStarted = threadCpuMilliseconds();
        const auto started = Clock::now();
        rows = open.reports->dataTransactions().size();
        reportMs = millisecondsSince(started);
        reportCpuMs = threadCpuMilliseconds() - cpuStarted;
        open.stopCounting();
        statements = open.statements;
        state.SetIterationTime(reportMs / 1000);
    }
    if (rows < 50'000)
        state.SkipWithError("fewer transactions than the book's ten years hold");
    reportCounters(state, reportMs, 0, statements);
    state.counters["report_cpu_ms"] = reportCpuMs;
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReportTransactionsTenYears)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
