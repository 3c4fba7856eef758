// The figures of a large book against SQLite itself: a generated book (100,000 transactions by
// default; `--rows=N` for another size) is measured in one process, each figure of the program
// beside the plain SQL that yields the same sums on the same file, so that the ratio between the
// two stays meaningful on a loaded machine. Each measure is the best of a few runs, taken in
// turns with its floor's runs.
//
//   build/bench/books_speed_bench --rows=1000000
//   build/bench/books_speed_bench --keep          (the book stays for a look at its query plans)
//   build/bench/books_speed_bench --cpu           (processor time instead of time on the wall)
//   build/bench/books_speed_bench --runs=9        (the runs of each measure; 5 unless told)
//   build/bench/books_speed_bench --only=budget   (only the measures of one group: recount,
//                                                  integrity, plan, budget, cashflow)
//
// Rows: the recount of every account after an open, the integrity test at open, plan against
// actual over the whole book (on an open profile, and on the first show after an open), the
// budget figures of every category for each month of the book, and the cash-flow series by month.
#include "book_store.h"

#include "exchange/backup/database_repair.h"
#include "logic/accounts/balance_logic.h"
#include "logic/budgets/cash_flow_series.h"
#include "logic/reference/category_logic.h"
#include "logic/rules/period_methods.h"
#include "reports/diagram_report_item_logic.h"
#include "reports/report_items.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using ledrix::Date;
using ledrix::PeriodMethods;

// The runs of each measure (--runs=N).
int kRuns = 5;

// With --cpu the processor time of the whole process is counted instead of the time on the
// wall: steadier on a machine shared with other work (the recount's own thread is counted too).
bool countProcessorTime = false;
// With --only=GROUP only that group of measures runs (for a profiler's look at one of them).
std::string onlyGroup;
bool wanted(const char* group) {
    return onlyGroup.empty() || onlyGroup == group;
}

double nowMilliseconds() {
    if (countProcessorTime) {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Times with a preparation before each run that is not counted.
double millisecondsOf(const std::function<void()>& prepare, const std::function<void()>& work,
                      int runs = kRuns) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        prepare();
        const double started = nowMilliseconds();
        work();
        best = std::min(best, nowMilliseconds() - started);
    }
    return best;
}

// The program's measure and its floor in turns (program, floor, program, ...), each the best of
// its runs: a change in the machine's load weighs on both alike.
struct Pair {
    double project = 1e300;
    double floor = 1e300;
};
Pair interleaved(const std::function<void()>& prepare, const std::function<void()>& work,
                 const std::function<void()>& floorWork) {
    Pair best;
    for (int run = 0; run < kRuns; ++run) {
        best.project = std::min(best.project, millisecondsOf(prepare, work, 1));
        best.floor = std::min(best.floor, millisecondsOf([] {}, floorWork, 1));
    }
    return best;
}
Pair interleaved(const std::function<void()>& work, const std::function<void()>& floorWork) {
    return interleaved([] {}, work, floorWork);
}

// A plain SQLite connection to the book, with the default settings of a new connection.
class RawBook {
public:
    explicit RawBook(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~RawBook() { sqlite3_close(db_); }
    sqlite3* db() const { return db_; }
    // Steps the statement to its end; the number of rows.
    int run(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind = {}) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw SQL failed: %s\n%s\n", sqlite3_errmsg(db_), sql.c_str());
            std::exit(1);
        }
        if (bind)
            bind(statement);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

void printRow(const char* name, double project, double raw, const char* goal) {
    std::printf("%-58s %10.1f %10.1f %7.2f   %s\n", name, project, raw, raw > 0 ? project / raw : 0,
                goal);
    std::fflush(stdout);
}

// The accounts' sums by role, as the recount's terms read them: one GROUP BY per account role.
const char* const kRawAccountSums =
    "SELECT `cashFlowPrimaryKey`, `transactionTypePrimaryKey`, TOTAL(`sum`), "
    "TOTAL(`sum`*`isCleared`) FROM `transactions` WHERE `transactionClassType` IN (0, 3) AND "
    "`isDeleted`=0 GROUP BY 1, 2 UNION ALL SELECT `secondCashFlowPrimaryKey`, "
    "`transactionTypePrimaryKey`, TOTAL(`secondSum`), TOTAL(`secondSum`*`isCleared`) FROM "
    "`transactions` WHERE `transactionClassType` IN (0, 3) AND `isDeleted`=0 AND "
    "`secondCashFlowPrimaryKey`<>'' GROUP BY 1, 2 UNION ALL SELECT `liabilitiesPrimaryKey`, "
    "`transactionTypePrimaryKey`, TOTAL(`principal`+`extraPayment`), "
    "TOTAL((`principal`+`extraPayment`)*`isCleared`) FROM `transactions` WHERE "
    "`transactionClassType` IN (0, 3) AND `isDeleted`=0 AND `liabilitiesPrimaryKey`<>'' GROUP BY "
    "1, 2 UNION ALL SELECT `assetsPrimaryKey`, `transactionTypePrimaryKey`, TOTAL(`sum`), "
    "TOTAL(`sum`*`isCleared`) FROM `transactions` WHERE `transactionClassType` IN (0, 3) AND "
    "`isDeleted`=0 AND `assetsPrimaryKey`<>'' GROUP BY 1, 2";

// The facts of every category over a window, converted by the paying account's currency.
const char* const kRawCategoryFacts =
    "SELECT `t`.`categoryPrimaryKey`, `b`.`currencyKey`, TOTAL(`t`.`sum`) FROM `transactions` AS "
    "`t` LEFT JOIN `balance` AS `b` ON `b`.`primaryKey`=`t`.`cashFlowPrimaryKey` WHERE "
    "`t`.`isDeleted`=0 AND `t`.`transactionClassType` IN (0, 3) AND `t`.`date`>=?1 AND "
    "`t`.`date`<=?2 GROUP BY 1, 2";

} // namespace

int main(int argc, char** argv) {
    int rows = 100'000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            rows = std::atoi(argv[i] + 7);
        keep = keep || std::strcmp(argv[i], "--keep") == 0;
        countProcessorTime = countProcessorTime || std::strcmp(argv[i], "--cpu") == 0;
        if (std::strncmp(argv[i], "--only=", 7) == 0)
            onlyGroup = argv[i] + 7;
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            kRuns = std::max(1, std::atoi(argv[i] + 7));
    }
    const std::string root =
        (fs::temp_directory_path() / ("ledrix-speed-" + std::to_string(::getpid()))).string();
    fs::remove_all(root);
    platform::FileManager::defaultManager().setDocumentsDirectory(root);
    ledrix::registerReferenceArchiveClasses();
    ledrix::registerSyncArchiveClass();
    bench::BookShape shape;
    shape.transactions = rows;
    shape.attachmentEvery = 0;
    const auto generating = std::chrono::steady_clock::now();
    const bench::GeneratedBook book = bench::generateBook(root + "/book", shape);
    platform::Clock::useVirtualClock(Date(static_cast<double>(book.lastDate)));
    std::printf(
        "book of %d transactions, %zu accounts, %.1f MB, generated in %.1f s\n",
        book.transactionRows, book.accounts.size(),
        static_cast<double>(fs::file_size(book.databasePath)) / 1e6,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - generating).count());
    char heading[64];
    std::snprintf(heading, sizeof heading, "measure (best of %d, in turns with its floor)", kRuns);
    std::printf("%-58s %10s %10s %7s   %s\n", heading, "ledrix ms", "sqlite ms", "ratio", "goal");
    RawBook raw(book.databasePath);
    const Date first(static_cast<double>(book.firstDate));
    const Date last(static_cast<double>(book.lastDate));

    // The recount of every account after an open: the accounts are read, which queues their
    // recounts, and the figure is done when the recount queue is empty.
    if (wanted("recount")) {
        std::shared_ptr<bench::BookStore> store;
        const auto recount = interleaved(
            [&] {
                ledrix::setOpenDataStore({});
                store.reset();
                store = bench::BookStore::open(book);
            },
            [&] {
                store->getLogicForType<ledrix::Balance>()->arrayObject();
                platform::RunLoop::main().runUntilIdle();
            },
            [&] { raw.run(kRawAccountSums); });
        printRow("recount every account after an open", recount.project, recount.floor, "<= 1.0");
        const auto withOpen = interleaved(
            [&] {
                ledrix::setOpenDataStore({});
                store.reset();
            },
            [&] {
                store = bench::BookStore::open(book);
                store->getLogicForType<ledrix::Balance>()->arrayObject();
                platform::RunLoop::main().runUntilIdle();
            },
            [&] { raw.run(kRawAccountSums); });
        printRow("open the books and recount every account", withOpen.project, withOpen.floor,
                 "<= 1.5 at 10k");
        ledrix::setOpenDataStore({});
    }

    // The integrity test at open against the same pragma with a 256 MiB cache and mapped reads.
    if (wanted("integrity")) {
        const auto integrity = interleaved(
            [&] { ledrix::DatabaseRepair::testIntegritye(book.databasePath); },
            [&] {
                RawBook tuned(book.databasePath);
                sqlite3_exec(tuned.db(), "PRAGMA cache_size=-262144; PRAGMA mmap_size=1073741824;",
                             nullptr, nullptr, nullptr);
                tuned.run("PRAGMA integrity_check");
            });
        printRow("integrity test at open", integrity.project, integrity.floor, "<= 1.1");
    }

    auto bindWindow = [](Date begin, Date end) {
        return [begin, end](sqlite3_stmt* statement) {
            sqlite3_bind_int64(statement, 1,
                               static_cast<sqlite3_int64>(begin.timeIntervalSince1970()));
            sqlite3_bind_int64(statement, 2,
                               static_cast<sqlite3_int64>(end.timeIntervalSince1970()) + 86399);
        };
    };

    // Plan against actual over the whole book, by category.
    if (wanted("plan")) {
        auto store = bench::BookStore::open(book);
        auto reports = store->getLogicForType<ledrix::DiagramReportItem>();
        reports->dataPlanActual(first, last, 0);
        const auto loaded =
            interleaved([&] { reports->dataPlanActual(first, last, 0); },
                        [&] { raw.run(kRawCategoryFacts, bindWindow(first, last)); });
        printRow("plan against actual, whole book, open profile", loaded.project, loaded.floor,
                 "<= 1.0");
        // The report's usual windows: the last whole month and the last year.
        const Date monthBegin = PeriodMethods::beginPeriodDate(
            Date(last.timeIntervalSince1970() - 40 * 86400.0), platform::CalendarUnit::month);
        const Date monthEnd =
            Date(PeriodMethods::nextPeriodDate(monthBegin, platform::CalendarUnit::month)
                     .timeIntervalSince1970() -
                 86400);
        const Date yearBegin(last.timeIntervalSince1970() - 365 * 86400.0);
        for (const auto& [name, windowBegin, windowEnd] :
             {std::tuple{"plan against actual, last month", monthBegin, monthEnd},
              std::tuple{"plan against actual, last year", yearBegin, last}}) {
            // Named copies: lambdas capture no structured binding before Clang 16.
            const Date begin = windowBegin, end = windowEnd;
            const auto window =
                interleaved([&] { reports->dataPlanActual(begin, end, 0); },
                            [&] { raw.run(kRawCategoryFacts, bindWindow(begin, end)); });
            printRow(name, window.project, window.floor, "under 150 ms");
        }
        ledrix::setOpenDataStore({});
        reports.reset();
        store.reset();
        std::shared_ptr<ledrix::DiagramReportItemLogic> fresh;
        const auto firstShow = interleaved(
            [&] {
                ledrix::setOpenDataStore({});
                fresh.reset();
                store.reset();
                store = bench::BookStore::open(book);
                fresh = store->getLogicForType<ledrix::DiagramReportItem>();
            },
            [&] { fresh->dataPlanActual(first, last, 0); },
            [&] { raw.run(kRawCategoryFacts, bindWindow(first, last)); });
        printRow("plan against actual, whole book, first show", firstShow.project, firstShow.floor,
                 "<= 1.0");
        ledrix::setOpenDataStore({});
    }

    // Budget figures of every category (both directions) for each month of the book.
    if (wanted("budget")) {
        std::vector<std::pair<Date, Date>> months;
        Date begin = PeriodMethods::beginPeriodDate(first, platform::CalendarUnit::month);
        while (begin.timeIntervalSince1970() <= last.timeIntervalSince1970()) {
            const Date next = PeriodMethods::nextPeriodDate(begin, platform::CalendarUnit::month);
            months.emplace_back(begin, Date(next.timeIntervalSince1970() - 86400));
            begin = next;
        }
        auto store = bench::BookStore::open(book);
        auto categories = store->getLogicForType<ledrix::Categories>();
        const auto floorWork = [&] {
            raw.run("SELECT strftime('%Y-%m', `t`.`date`, 'unixepoch'), "
                    "`t`.`categoryPrimaryKey`, `b`.`currencyKey`, TOTAL(`t`.`sum`) FROM "
                    "`transactions` AS `t` JOIN `balance` AS `b` ON "
                    "`b`.`primaryKey`=`t`.`cashFlowPrimaryKey` WHERE `t`.`isDeleted`=0 AND "
                    "`t`.`transactionClassType` IN (0, 3) GROUP BY 1, 2, 3");
        };
        // A report's way: every month of both directions in one call.
        const auto together = interleaved(
            [&] { categories->getBudgetArraysOfBothDirectionsForPeriods(months, true); },
            floorWork);
        // The budget tab's way: one window at a time, each read on its own (the tab reads both
        // directions of its period at once).
        const auto oneByOne = interleaved(
            [&] {
                for (const auto& window : months) {
                    categories->getBudgetArraysOfBothDirectionsForPeriods({window}, true);
                }
            },
            floorWork);
        char name[80];
        std::snprintf(name, sizeof name, "budget figures of every category, %zu months",
                      months.size());
        printRow(name, together.project, together.floor, "<= 1.0");
        printRow("  the same, one month a call", oneByOne.project, oneByOne.floor, "");
        ledrix::setOpenDataStore({});
    }

    // The cash-flow series of the reports over the whole book by month.
    if (wanted("cashflow")) {
        auto store = bench::BookStore::open(book);
        auto categories = store->getLogicForType<ledrix::Categories>();
        store->getLogicForType<ledrix::Balance>()->arrayObject();
        platform::RunLoop::main().runUntilIdle();
        const Date from = PeriodMethods::beginPeriodDate(first, platform::CalendarUnit::month);
        const auto series = interleaved(
            [&] {
                categories->getArrayForCashFlowGraphFrom(from, last, ledrix::CashFlowFilter{},
                                                         ledrix::CashFlowFilter::kMonth);
            },
            [&] {
                raw.run("SELECT strftime('%Y-%m', `date`, 'unixepoch'), "
                        "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, TOTAL(`sum`) FROM "
                        "`transactions` WHERE `isDeleted`=0 GROUP BY 1, 2, 3");
            });
        printRow("cash-flow series by month", series.project, series.floor, "<= 1.0");
        ledrix::setOpenDataStore({});
    }
    if (keep)
        std::printf("book kept in %s\n", book.databasePath.c_str());
    else
        fs::remove_all(root);
    return 0;
}
