// Adding 1,000 transactions one by one through the transaction logic, as the form's save does
// (the row, its change record, the posting and the last choices in the profile's settings file),
// on a copy of the generator's 100,000-transaction book with the profile's settings handler
// registered as the program registers it; against the floor: the same rows and change records
// inserted with raw SQLite into another copy, one transaction each. Both run with
// synchronous=FULL, the store's journal setting. The logic runs twice: every save with the same
// account, type and category (the settings file already holds them), and every save with another
// category (the file changes on each save). The floor's rows are the ones the logic stored.
#include "book_store.h"
#include "peak_memory.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/settings_handler.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/date.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSaves = 1000;

// One stored row: its table and its column values, copied out of the logic's database.
struct StoredRow {
    std::string table;
    std::vector<sqlite3_value*> values;
};

// Per save, the rows the logic stored for it, in the order they are inserted again.
std::vector<std::vector<StoredRow>>& savedRows() {
    static std::vector<std::vector<StoredRow>> rows;
    return rows;
}

double logicSeconds(bool sameChoices) {
    bench::GeneratedBook copy =
        bench::copyOfLargeBook(sameChoices ? "saves-same" : "saves-changing");
    auto store = bench::BookStore::open(copy);
    if (!store)
        return -1;
    auto settings = std::make_shared<ledrix::SettingsHandler>(
        copy.profileFolder + "/" + ledrix::BaseSettingsHandler::kSettingsFileName, store);
    ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler(settings);

    auto transactions = store->getLogicForType<ledrix::Transaction>();
    auto accounts = store->getLogicForType<ledrix::Balance>();
    auto types = store->getLogicForType<ledrix::TransactionType>();
    auto categories = store->getLogicForType<ledrix::Categories>();
    auto cash = accounts->account(copy.accounts.front().primaryKey);
    auto expense = types->transactionType(*ledrix::TransactionType::primaryKeyForIndentifier(0));
    std::vector<std::shared_ptr<ledrix::Categories>> children;
    for (std::size_t i = copy.categoryKeys.size() / 10; i < copy.categoryKeys.size(); ++i) {
        if (auto category = categories->category(copy.categoryKeys[i]))
            children.push_back(category);
    }
    if (!cash || !expense || children.empty())
        return -1;

    std::vector<std::shared_ptr<ledrix::Transaction>> made;
    // One save before the clock starts, so the settings file holds the same choices.
    const auto save = [&](int number) {
        auto t = ledrix::Transaction::initClear();
        t->setTransactionType(expense);
        t->setSum(static_cast<double>(number % 997) + 0.25);
        t->setDate(platform::Date(static_cast<double>(copy.lastDate - 86400 * (number % 300))));
        t->setCashFlow(cash);
        t->setClassType(store->defaultClassType());
        t->setCategory(sameChoices ? children.front() : children[number % children.size()]);
        t->setName("Groceries at the corner shop");
        if (!transactions->registerTransactionAndSaveSettigns(t, false, true))
            return false;
        made.push_back(t);
        return true;
    };
    if (!save(kSaves))
        return -1;
    made.clear();
    const auto started = Clock::now();
    for (int number = 0; number < kSaves; ++number) {
        if (!save(number))
            return -1;
    }
    const std::chrono::duration<double> took = Clock::now() - started;

    if (sameChoices) {
        // The rows each save stored: its transaction, its repeat-rule row, their change records.
        auto copyRows = [&](const std::string& table, const std::string& column,
                            const std::string& key, std::vector<StoredRow>& into) {
            ledrix::Statement select = store->prepareUncachedStatement(
                "SELECT * FROM `" + table + "` WHERE `" + column + "` = ?");
            sqlite3_bind_text(select.handle(), 1, key.c_str(), -1, SQLITE_TRANSIENT);
            while (store->sqlite3Step(select) == SQLITE_ROW) {
                StoredRow row{table, {}};
                for (int c = 0; c < sqlite3_column_count(select.handle()); ++c)
                    row.values.push_back(
                        sqlite3_value_dup(sqlite3_column_value(select.handle(), c)));
                into.push_back(std::move(row));
            }
            select.finalize();
        };
        for (const auto& t : made) {
            std::vector<StoredRow> rows;
            copyRows("transactions", "primaryKey", t->primaryKey(), rows);
            std::string rule;
            if (!rows.empty()) {
                ledrix::Statement select = store->prepareUncachedStatement(
                    "SELECT `periodicityPrimaryKey` FROM `transactions` WHERE `primaryKey` = ?");
                sqlite3_bind_text(select.handle(), 1, t->primaryKey().c_str(), -1,
                                  SQLITE_TRANSIENT);
                if (store->sqlite3Step(select) == SQLITE_ROW &&
                    sqlite3_column_text(select.handle(), 0))
                    rule = reinterpret_cast<const char*>(sqlite3_column_text(select.handle(), 0));
                select.finalize();
            }
            if (!rule.empty())
                copyRows("periodicity", "primaryKey", rule, rows);
            copyRows("sync", "itemId", t->primaryKey(), rows);
            if (!rule.empty())
                copyRows("sync", "itemId", rule, rows);
            savedRows().push_back(std::move(rows));
        }
    }
    ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler({});
    store->closeDatabase();
    return took.count();
}

double rawSeconds() {
    bench::GeneratedBook copy = bench::copyOfLargeBook("saves-raw");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(copy.databasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    // One prepared insert per table, reused as the store reuses its statements.
    std::vector<std::pair<std::string, sqlite3_stmt*>> inserts;
    auto insertFor = [&](const StoredRow& row) -> sqlite3_stmt* {
        for (auto& [table, statement] : inserts) {
            if (table == row.table)
                return statement;
        }
        std::string sql = "INSERT INTO `" + row.table + "` VALUES (";
        for (std::size_t c = 0; c < row.values.size(); ++c)
            sql += c ? ", ?" : "?";
        sql += ")";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        inserts.emplace_back(row.table, statement);
        return statement;
    };
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    bool failed = false;
    const auto started = Clock::now();
    for (const auto& rows : savedRows()) {
        sqlite3_step(begin);
        sqlite3_reset(begin);
        for (const auto& row : rows) {
            sqlite3_stmt* statement = insertFor(row);
            for (std::size_t c = 0; c < row.values.size(); ++c)
                sqlite3_bind_value(statement, static_cast<int>(c) + 1, row.values[c]);
            failed = failed || !statement || sqlite3_step(statement) != SQLITE_DONE;
            sqlite3_reset(statement);
        }
        failed = failed || sqlite3_step(commit) != SQLITE_DONE;
        sqlite3_reset(commit);
    }
    const std::chrono::duration<double> took = Clock::now() - started;
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    for (auto& [table, statement] : inserts)
        sqlite3_finalize(statement);
    sqlite3_close(db);
    return failed ? -1 : took.count();
}

void BM_AddThousandTransactions(benchmark::State& state) {
    double sameChoices = 0, changingChoices = 0, raw = 0;
    for (auto _ : state) {
        sameChoices = logicSeconds(true);
        changingChoices = logicSeconds(false);
        raw = rawSeconds();
    }
    if (sameChoices < 0 || changingChoices < 0 || raw <= 0) {
        state.SkipWithError("a save or an insert failed");
        return;
    }
    std::size_t rows = 0;
    for (const auto& saved : savedRows())
        rows += saved.size();
    state.counters["logic_same_choices_ms"] = sameChoices * 1000;
    state.counters["logic_new_category_each_ms"] = changingChoices * 1000;
    state.counters["raw_sqlite_ms"] = raw * 1000;
    state.counters["ratio_same"] = sameChoices / raw;
    state.counters["ratio_new_category"] = changingChoices / raw;
    state.counters["goal_ratio"] = 1.3;
    state.counters["rows_per_save"] = static_cast<double>(rows) / kSaves;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    for (auto& saved : savedRows()) {
        for (auto& row : saved) {
            for (auto* value : row.values)
                sqlite3_value_free(value);
        }
    }
    savedRows().clear();
}
BENCHMARK(BM_AddThousandTransactions)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
