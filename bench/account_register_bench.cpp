// The account register on the generated profile (100,000 transactions over ten years, the clock
// at the book's today): from the save of a new expense in the transaction form to the rows the
// account screen installs: the form's save (posting included), the register's query of the
// current month of the busiest cash account and its running balances. The screen's own work
// after that (reloading the visible rows) does not grow with the book.
#include "book_store.h"
#include "peak_memory.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_form_save.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/run_loop.h"

#include <benchmark/benchmark.h>

namespace {

using bench::BookStore;

void BM_SaveToRegisterRows(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    auto store = BookStore::open(book);
    auto accounts = store->getLogicForType<ledrix::Balance>();
    auto transactions = store->getLogicForType<ledrix::Transaction>();
    auto types = store->getLogicForType<ledrix::TransactionType>();
    accounts->arrayObject();
    platform::RunLoop::main().runUntilIdle();
    std::shared_ptr<ledrix::Balance> account;
    for (const auto& generated : book.accounts)
        if (generated.kind == ledrix::Balance::kCash) {
            account = accounts->account(generated.primaryKey);
            break;
        }
    if (!account) {
        state.SkipWithError("no cash account");
        return;
    }
    const platform::Date begin = ledrix::PeriodMethods::beginPeriodDate(
        platform::Date::now(), platform::CalendarUnit::month);
    const platform::Date end =
        ledrix::PeriodMethods::endPeriodDateFor(begin, platform::CalendarUnit::month);
    std::size_t rows = 0;
    for (auto _ : state) {
        ledrix::TransactionFormValues values;
        values.transactionType = types->getTransactionTypeByIdentifier(0);
        values.cashFlow = account;
        values.sum = 12.5;
        values.date = platform::Date::now();
        auto transaction = std::make_shared<ledrix::Transaction>();
        if (!transactions->saveToBaseTransaction(transaction, nullptr, values, false, false)) {
            state.SkipWithError("the save failed");
            break;
        }
        auto shown = transactions->getTransactionArrayByBalance(account, begin, end);
        accounts->setBalanceForTransactionsInArray(shown, account);
        rows = shown.size();
        state.PauseTiming();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["register_rows"] = static_cast<double>(rows);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    ledrix::setOpenDataStore({});
}
BENCHMARK(BM_SaveToRegisterRows)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
