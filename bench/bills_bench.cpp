// The bills tab on the generated profile (100,000 transactions, 50 repeat series, the clock at the
// book's today): the overdue, planned and posted lists of the current month from a freshly opened
// profile; the overdue recount that runs after changes; and the free-text search for a word found
// in many descriptions, from the call to the delivery of its results on the main queue, each
// search from a freshly opened profile so that every found record is read; and the possible
// duplicates of a 500-entry statement of one account.
#include "book_store.h"
#include "peak_memory.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/transaction.h"

#include "platform/foundation/run_loop.h"

#include <benchmark/benchmark.h>

namespace {

using bench::BookStore;

class Receiver : public ledrix::TransactionLogicDelegate {
public:
    void searchCompleted(const std::vector<std::shared_ptr<ledrix::Transaction>>& found) override {
        delivered = found.size();
        ++deliveries;
    }
    std::size_t delivered = 0;
    int deliveries = 0;
};

// The month of the book's today.
std::pair<platform::Date, platform::Date> currentMonth() {
    const platform::Date begin = ledrix::PeriodMethods::beginPeriodDate(
        platform::Date::now(), platform::CalendarUnit::month);
    return {begin, ledrix::PeriodMethods::endPeriodDateFor(begin, platform::CalendarUnit::month)};
}

void BM_BillsListsOfOneMonth(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    const auto [begin, end] = currentMonth();
    std::size_t overdue = 0, planned = 0, posted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = BookStore::open(book);
        auto transactions = store->getLogicForType<ledrix::Transaction>();
        // The accounts' recounts that follow an open hold the store's write lock; they finish
        // before the lists are timed.
        store->getLogicForType<ledrix::Balance>()->arrayObject();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
        transactions->setBillsPeriod(begin, end);
        overdue = transactions->arrayAllOverdue().size();
        planned = transactions->arrayPlannedTransactionOfPeriod().size();
        posted = transactions->arrayRegisteredTransactionOfPeriod().size();
        state.PauseTiming();
        platform::RunLoop::main().runUntilIdle();
        ledrix::setOpenDataStore({});
        transactions.reset();
        store.reset();
        state.ResumeTiming();
    }
    if (overdue == 0 || planned == 0 || posted == 0)
        state.SkipWithError("a bills list of the month is empty");
    state.counters["overdue"] = static_cast<double>(overdue);
    state.counters["planned"] = static_cast<double>(planned);
    state.counters["posted"] = static_cast<double>(posted);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BillsListsOfOneMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

// The recount after a change, on an open profile whose lists are shown.
void BM_OverdueRecount(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    const auto [begin, end] = currentMonth();
    auto store = BookStore::open(book);
    auto transactions = store->getLogicForType<ledrix::Transaction>();
    transactions->setBillsPeriod(begin, end);
    transactions->arrayAllOverdue();
    platform::RunLoop::main().runUntilIdle();
    for (auto _ : state) {
        transactions->recalculateOverdueTransactionArray();
        platform::RunLoop::main().runUntilIdle();
    }
    state.counters["overdue"] = transactions->getOverdueTransactionArrayCount();
    if (transactions->getOverdueTransactionArrayCount() <= 0)
        state.SkipWithError("nothing is overdue");
    ledrix::setOpenDataStore({});
}
BENCHMARK(BM_OverdueRecount)->Unit(benchmark::kMillisecond)->Iterations(20);

// The overdue list as the bills tab's first load reads it, on a profile just opened.
void BM_OverdueListAfterAnOpen(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    std::size_t overdue = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ledrix::setOpenDataStore({});
        auto store = BookStore::open(book);
        auto transactions = store->getLogicForType<ledrix::Transaction>();
        state.ResumeTiming();
        overdue = transactions->arrayAllOverdue().size();
        state.PauseTiming();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["overdue"] = static_cast<double>(overdue);
    ledrix::setOpenDataStore({});
}
BENCHMARK(BM_OverdueListAfterAnOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchCommonWord(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    auto receiver = std::make_shared<Receiver>();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = BookStore::open(book);
        auto transactions = store->getLogicForType<ledrix::Transaction>();
        transactions->setDelegate(receiver);
        receiver->deliveries = 0;
        store->getLogicForType<ledrix::Balance>()->arrayObject();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
        transactions->searchTransactions(book.commonWord);
        platform::RunLoop::main().runUntilIdle();
        state.PauseTiming();
        if (receiver->deliveries != 1)
            state.SkipWithError("the search delivered nothing");
        ledrix::setOpenDataStore({});
        transactions.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = static_cast<double>(receiver->delivered);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond)->Iterations(5);

// A statement of the 500 newest rows of a cash account, each looking for a stored transaction of
// its sum within three days either side.
void BM_DuplicateCandidatesOf500EntryStatement(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    std::size_t candidates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = BookStore::open(book);
        auto accounts = store->getLogicForType<ledrix::Balance>();
        accounts->arrayObject();
        platform::RunLoop::main().runUntilIdle();
        auto wallet = accounts->account(book.accounts.front().primaryKey);
        std::vector<ledrix::DuplicateCondition> conditions;
        {
            ledrix::Statement rows = store->prepareStatement(
                "SELECT `sum`, `date` FROM `transactions` WHERE `cashFlowPrimaryKey`=? AND "
                "`transactionClassType`=0 ORDER BY `date` DESC LIMIT 500");
            ledrix::sqliteBindString(rows, 1, wallet->primaryKey());
            while (store->sqlite3Step(rows) == SQLITE_ROW) {
                const double date = ledrix::sqliteColumnDouble(rows, 1);
                conditions.push_back({ledrix::sqliteColumnDouble(rows, 0),
                                      platform::Date(date - 3 * 86400.0),
                                      platform::Date(date + 3 * 86400.0)});
            }
        }
        auto transactions = store->getLogicForType<ledrix::Transaction>();
        state.ResumeTiming();
        candidates =
            transactions->getConfirmationTransactionsArrayForConditions(conditions, *wallet).size();
        state.PauseTiming();
        if (conditions.size() != 500)
            state.SkipWithError("the account has fewer than 500 rows");
        platform::RunLoop::main().runUntilIdle();
        ledrix::setOpenDataStore({});
        transactions.reset();
        accounts.reset();
        store.reset();
        state.ResumeTiming();
    }
    if (candidates == 0)
        state.SkipWithError("no statement row found its transaction");
    state.counters["candidates"] = static_cast<double>(candidates);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DuplicateCandidatesOf500EntryStatement)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
