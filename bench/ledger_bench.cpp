// The books' main road on the generated 100,000-transaction profile: the integrity test on its
// own; opening the profile and recounting every account's sum and cleared sum; adding one
// transaction through the transaction logic (row, repeat rule, change record, posting, hooks)
// against inserting its row and change record on raw SQLite into an equal copy of the same book;
// and the memory the open profile holds per 1,000 transactions.
#include "book_store.h"
#include "peak_memory.h"

#include "exchange/backup/database_repair.h"
#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/payee.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/run_loop.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

using bench::BookStore;

void reportPeak(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

// Bytes handed out by malloc (small and mapped blocks) and not yet freed.
std::size_t allocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Every account's sum (and the cleared sum where it is kept) counted again from its
// transactions on the account logic's recount queue, waiting until the queue is empty.
int recountEveryAccount(BookStore& store) {
    auto accounts = store.getLogicForType<ledrix::Balance>();
    int counted = 0;
    for (const auto& record : accounts->arrayObject()) {
        if (auto account = std::dynamic_pointer_cast<ledrix::Balance>(record)) {
            accounts->calcSum(account);
            ++counted;
        }
    }
    platform::RunLoop::main().runUntilIdle();
    return counted;
}

// What an open does: the accounts are read, and reading them queues their recounts; done when
// the queue is empty.
int loadAndRecountEveryAccount(BookStore& store) {
    const auto loaded = store.getLogicForType<ledrix::Balance>()->arrayObject().size();
    platform::RunLoop::main().runUntilIdle();
    return static_cast<int>(loaded);
}

void BM_IntegrityTest(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    for (auto _ : state) {
        if (!ledrix::DatabaseRepair::testIntegritye(book.databasePath))
            state.SkipWithError("the generated book failed the integrity test");
    }
    reportPeak(state);
}
BENCHMARK(BM_IntegrityTest)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenProfile(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    for (auto _ : state) {
        auto store = BookStore::open(book);
        if (!store)
            state.SkipWithError("open");
        state.PauseTiming();
        ledrix::setOpenDataStore({});
        store.reset();
        state.ResumeTiming();
    }
    reportPeak(state);
}
BENCHMARK(BM_OpenProfile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RecountEveryAccount(benchmark::State& state) {
    auto store = BookStore::open(bench::largeBook());
    loadAndRecountEveryAccount(*store);
    int accounts = 0;
    for (auto _ : state)
        accounts = recountEveryAccount(*store);
    state.counters["accounts"] = accounts;
    ledrix::setOpenDataStore({});
    reportPeak(state);
}
BENCHMARK(BM_RecountEveryAccount)->Unit(benchmark::kMillisecond)->Iterations(5);

// The target: under 0.5 s from a closed profile to every account's sums.
void BM_OpenAndRecountEveryAccount(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    for (auto _ : state) {
        auto store = BookStore::open(book);
        if (!store) {
            state.SkipWithError("open");
            break;
        }
        loadAndRecountEveryAccount(*store);
        state.PauseTiming();
        ledrix::setOpenDataStore({});
        store.reset();
        state.ResumeTiming();
    }
    reportPeak(state);
}
BENCHMARK(BM_OpenAndRecountEveryAccount)->Unit(benchmark::kMillisecond)->Iterations(5);

// One expense as the form saves it: stored with its rule and change record, posted to its
// account, the remembered choices written. Each add is its own transaction, as in the program.
void BM_AddTransactionThroughLogic(benchmark::State& state) {
    const bench::GeneratedBook book = bench::copyOfLargeBook("add-logic");
    auto store = BookStore::open(book);
    auto transactions = store->getLogicForType<ledrix::Transaction>();
    auto accounts = store->getLogicForType<ledrix::Balance>();
    auto wallet = accounts->account(book.accounts.front().primaryKey);
    wallet->setSum(accounts->getSumForObject(*wallet, false));
    auto expenseType = store->getLogicForType<ledrix::TransactionType>()->transactionType(
        *ledrix::TransactionType::primaryKeyForIndentifier(0));
    auto category =
        store->getLogicForType<ledrix::Categories>()->category(book.categoryKeys.back());
    auto payee = store->getLogicForType<ledrix::Payee>()->payee(book.payeeKeys.front());
    double date = static_cast<double>(book.lastDate) - 86400 * 30;
    for (auto _ : state) {
        auto expense = std::make_shared<ledrix::Transaction>();
        expense->setTransactionType(expenseType);
        expense->setCashFlow(wallet);
        expense->setCategory(category);
        expense->setPayee(payee);
        expense->setSum(12.5);
        expense->setDescription("Coffee and cake");
        expense->setDate(platform::Date(date += 60));
        if (!transactions->addWithRegisteredObject(expense, true))
            state.SkipWithError("add");
        platform::RunLoop::main().runUntilIdle();
    }
    ledrix::setOpenDataStore({});
    reportPeak(state);
}
BENCHMARK(BM_AddTransactionThroughLogic)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The floor: the same row and its change record, each pair in its own transaction, on a plain
// connection with the same settings to an equal copy of the book.
void BM_AddTransactionRawSqlite(benchmark::State& state) {
    const bench::GeneratedBook book = bench::copyOfLargeBook("add-raw");
    sqlite3* db = nullptr;
    sqlite3_open_v2(book.databasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* change = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `description`, "
                       "`date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                       "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`, "
                       "`secondSum`, `categoryPrimaryKey`, `classTypePrimaryKey`, `indexNumber`, "
                       "`interest`, `principal`, `extraPayment`, `isQuantitative`, `ofxId`, "
                       "`payeePrimaryKey`, `transactionClassType`, `isBalanceChange`, "
                       "`periodicityPrimaryKey`, `planPrimaryKey`, `planDate`, `isDeleted`, "
                       "`balanceAdjasmentPK`, `isCleared`, `checkNumber`) VALUES(?,?,?,?,?,?,?,?,"
                       "?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &row, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`, "
                       "`itemId`) VALUES (?, ?, ?, ?, ?)",
                       -1, &change, nullptr);
    if (!row || !change) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    auto text = [](sqlite3_stmt* s, int i, const std::string& value) {
        sqlite3_bind_text(s, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    };
    const std::string wallet = book.accounts.front().primaryKey;
    std::int64_t date = book.lastDate - 86400 * 30;
    int serial = 0;
    for (auto _ : state) {
        char key[40];
        std::snprintf(key, sizeof key, "AAAAAAAA-0000-4000-8000-%012d", ++serial);
        date += 60;
        sqlite3_exec(db, "SAVEPOINT add_transaction", nullptr, nullptr, nullptr);
        text(row, 1, key);
        sqlite3_bind_double(row, 2, 12.5);
        sqlite3_bind_int64(row, 3, 0);
        text(row, 4, "Coffee and cake");
        sqlite3_bind_int64(row, 5, date);
        text(row, 6, *ledrix::TransactionType::primaryKeyForIndentifier(0));
        text(row, 7, wallet);
        for (int i : {8, 9, 10, 19, 23, 24, 27, 29})
            text(row, i, "");
        text(row, 12, book.categoryKeys.back());
        text(row, 13, "");
        text(row, 20, book.payeeKeys.front());
        for (int i : {11, 15, 16, 17})
            sqlite3_bind_double(row, i, 0);
        for (int i : {14, 21, 22, 25, 26})
            sqlite3_bind_int64(row, i, 0);
        sqlite3_bind_int(row, 18, 1);
        sqlite3_bind_int(row, 28, 1);
        const bool stored = sqlite3_step(row) == SQLITE_DONE;
        sqlite3_reset(row);
        text(change, 1, "transactions");
        sqlite3_bind_int64(change, 2, date);
        sqlite3_bind_int(change, 3, 1);
        sqlite3_bind_int(change, 4, 0);
        text(change, 5, key);
        const bool journalled = sqlite3_step(change) == SQLITE_DONE;
        sqlite3_reset(change);
        sqlite3_exec(db, "RELEASE add_transaction", nullptr, nullptr, nullptr);
        if (!stored || !journalled)
            state.SkipWithError(sqlite3_errmsg(db));
    }
    sqlite3_finalize(row);
    sqlite3_finalize(change);
    sqlite3_close(db);
    reportPeak(state);
}
BENCHMARK(BM_AddTransactionRawSqlite)->Unit(benchmark::kMicrosecond)->Iterations(300);

// What an open profile holds: after the open and the recount (accounts, reference lists, the
// connection's page cache), and after every transaction was loaded into the identity map (the
// most a profile can hold), each per 1,000 transactions.
void BM_OpenProfileMemory(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    double openPerThousand = 0, loadedPerThousand = 0;
    for (auto _ : state) {
        const std::size_t before = allocatedBytes();
        auto store = BookStore::open(book);
        loadAndRecountEveryAccount(*store);
        const std::size_t opened = allocatedBytes();
        auto transactions = store->getLogicForType<ledrix::Transaction>();
        const auto loaded =
            transactions->arrayObject().size() + transactions->arrayDeletedObject().size();
        const std::size_t full = allocatedBytes();
        if (loaded != static_cast<std::size_t>(book.transactionRows)) {
            state.SkipWithError("not every transaction was loaded");
            break;
        }
        const double thousands = book.transactionRows / 1000.0;
        openPerThousand = static_cast<double>(opened - before) / thousands;
        loadedPerThousand = static_cast<double>(full - before) / thousands;
        state.PauseTiming();
        ledrix::setOpenDataStore({});
        store.reset();
        state.ResumeTiming();
    }
    state.counters["open_kb_per_1000"] = openPerThousand / 1024.0;
    state.counters["all_loaded_kb_per_1000"] = loadedPerThousand / 1024.0;
    reportPeak(state);
}
BENCHMARK(BM_OpenProfileMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
