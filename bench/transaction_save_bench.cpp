// Adding 1,000 transactions one by one through the transaction logic, as the form's save does
// (the row, its change record, the posting and the last choices in the profile's settings file),
// on a copy of the generator's 100,000-transaction book with the profile's settings handler
// registered as the program registers it; against a floor: the same rows and change records
// inserted with raw SQLite into another copy, one transaction each. All run with
// synchronous=FULL, the store's journal setting. The logic runs twice: every save with the same
// account, type and category (the settings file already holds them), and every save with another
// category (the file changes on each save). Each has its own floor, which inserts the rows that
// way stored. The four take turns in blocks of 25 saves, in an order that rotates, so a drift in
// the disk's flush times is shared and none of them always follows the same other one (a floor
// always after its way). Before the first save the copies are on the disk and the recount that
// opening a book starts is over; each block's records are made before its clock starts, as the
// floors' values are. Both the time on the wall and the processor time of the saving thread are
// given, each with its ratio to the way's floor, and that processor time split into the thread's
// own code and the system's calls.
//
// Instructions per save, one way at a time: under
//   LEDRIX_CALLGRIND_WAY=same valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no
// only that way's timed saves are counted (same, new-category, raw: the floor of same, or
// raw-new-category); divide by the 1,000 saves.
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
#include "platform/foundation/run_loop.h"

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts the instructions run while it lives when LEDRIX_CALLGRIND_WAY names `way` and the
// program runs under callgrind (see the top); nothing otherwise.
class CallgrindWay {
public:
    explicit CallgrindWay(const char* way) {
        const char* wanted = std::getenv("LEDRIX_CALLGRIND_WAY");
        on_ = wanted && std::string(wanted) == way;
        if (on_) {
            CALLGRIND_START_INSTRUMENTATION;
            CALLGRIND_TOGGLE_COLLECT;
        }
    }
    ~CallgrindWay() {
        if (on_) {
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_STOP_INSTRUMENTATION;
        }
    }
    CallgrindWay(const CallgrindWay&) = delete;
    CallgrindWay& operator=(const CallgrindWay&) = delete;

private:
    bool on_ = false;
};

// The processor time of the calling thread, in seconds: the save's own work, without the waits for
// the disk's flushes and for a core on a loaded machine.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The part of that time the thread spent in its own code, outside the system's calls.
double threadUserSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

// A way's time over its timed blocks, in seconds: on the wall, the saving thread's processor
// time and the part of it in the thread's own code.
struct WayTimes {
    double wall = 0, thread = 0, user = 0;
};

// Adds the time from its making to its end to `into`.
class Lap {
public:
    explicit Lap(WayTimes& into)
        : into_(into), wall_(Clock::now()), thread_(threadSeconds()), user_(threadUserSeconds()) {}
    ~Lap() {
        into_.wall += std::chrono::duration<double>(Clock::now() - wall_).count();
        into_.thread += threadSeconds() - thread_;
        into_.user += threadUserSeconds() - user_;
    }
    Lap(const Lap&) = delete;
    Lap& operator=(const Lap&) = delete;

private:
    WayTimes& into_;
    Clock::time_point wall_;
    double thread_;
    double user_;
};

constexpr int kSaves = 1000;

// One stored row: its table and its column values, copied out of the logic's database.
struct StoredRow {
    std::string table;
    std::vector<sqlite3_value*> values;
};

// Per save, the rows the logic stored for it, in the order they are inserted again.
using SavedRows = std::vector<std::vector<StoredRow>>;

// The saves run in blocks, the four ways taking turns block by block, so that a disk whose flush
// times drift (other programs writing) weighs on all four alike. The order rotates from block to
// block (a floor always after the way whose rows it inserts): a flush also carries what the way
// before it left unflushed (the settings file's rename), which must not always fall on the same
// way.
constexpr int kBlock = 25;

// Saves through the transaction logic into its own copy of the book.
class LogicSaves {
public:
    explicit LogicSaves(bool sameChoices) : sameChoices_(sameChoices) {
        copy_ = bench::copyOfLargeBook(sameChoices ? "saves-same" : "saves-changing");
        store_ = bench::BookStore::open(copy_);
        if (!store_)
            return;
        settings_ = std::make_shared<ledrix::SettingsHandler>(
            copy_.profileFolder + "/" + ledrix::BaseSettingsHandler::kSettingsFileName, store_);
        transactions_ = store_->getLogicForType<ledrix::Transaction>();
        auto accounts = store_->getLogicForType<ledrix::Balance>();
        auto types = store_->getLogicForType<ledrix::TransactionType>();
        auto categories = store_->getLogicForType<ledrix::Categories>();
        cash_ = accounts->account(copy_.accounts.front().primaryKey);
        expense_ = types->transactionType(*ledrix::TransactionType::primaryKeyForIndentifier(0));
        for (std::size_t i = copy_.categoryKeys.size() / 10; i < copy_.categoryKeys.size(); ++i) {
            if (auto category = categories->category(copy_.categoryKeys[i]))
                children_.push_back(category);
        }
        // One save before the clock starts, so the settings file holds the same choices.
        ok_ = cash_ && expense_ && !children_.empty() && run(kSaves, kSaves + 1, false);
    }
    ~LogicSaves() {
        if (store_)
            store_->closeDatabase();
        for (auto& saved : rows_) {
            for (auto& row : saved) {
                for (auto* value : row.values)
                    sqlite3_value_free(value);
            }
        }
    }
    bool ok() const { return ok_; }
    const WayTimes& times() const { return times_; }
    const SavedRows& rows() const { return rows_; }

    // Saves numbers [from, to), keeping the rows each timed save stored for its floor.
    bool run(int from, int to, bool timed = true) {
        // The program registers the profile's handler as the default one; so does each way.
        ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler(settings_);
        // The records are made before the clock starts: the form has its record before the user
        // taps Save, as the floor has its values; what is timed is the save.
        std::vector<std::shared_ptr<ledrix::Transaction>> made;
        made.reserve(static_cast<std::size_t>(to - from));
        for (int number = from; number < to; ++number) {
            auto t = ledrix::Transaction::initClear();
            t->setTransactionType(expense_);
            t->setSum(static_cast<double>(number % 997) + 0.25);
            t->setDate(
                platform::Date(static_cast<double>(copy_.lastDate - 86400 * (number % 300))));
            t->setCashFlow(cash_);
            t->setClassType(store_->defaultClassType());
            t->setCategory(sameChoices_
                               ? children_.front()
                               : children_[static_cast<std::size_t>(number) % children_.size()]);
            t->setName("Groceries at the corner shop");
            made.push_back(std::move(t));
        }
        {
            std::optional<CallgrindWay> counted;
            std::optional<Lap> lap;
            if (timed) {
                counted.emplace(sameChoices_ ? "same" : "new-category");
                lap.emplace(times_);
            }
            for (const auto& t : made) {
                if (!transactions_->registerTransactionAndSaveSettigns(t, false, true))
                    return ok_ = false;
            }
        }
        ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler({});
        if (timed)
            keepRows(made);
        return true;
    }

private:
    // The rows each save stored: its transaction, its repeat-rule row, their change records.
    void keepRows(const std::vector<std::shared_ptr<ledrix::Transaction>>& made) {
        auto copyRows = [&](const std::string& table, const std::string& column,
                            const std::string& key, std::vector<StoredRow>& into) {
            ledrix::Statement select = store_->prepareUncachedStatement(
                "SELECT * FROM `" + table + "` WHERE `" + column + "` = ?");
            sqlite3_bind_text(select.handle(), 1, key.c_str(), -1, SQLITE_TRANSIENT);
            while (store_->sqlite3Step(select) == SQLITE_ROW) {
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
                ledrix::Statement select = store_->prepareUncachedStatement(
                    "SELECT `periodicityPrimaryKey` FROM `transactions` WHERE `primaryKey` = ?");
                sqlite3_bind_text(select.handle(), 1, t->primaryKey().c_str(), -1,
                                  SQLITE_TRANSIENT);
                if (store_->sqlite3Step(select) == SQLITE_ROW &&
                    sqlite3_column_text(select.handle(), 0))
                    rule = reinterpret_cast<const char*>(sqlite3_column_text(select.handle(), 0));
                select.finalize();
            }
            if (!rule.empty())
                copyRows("periodicity", "primaryKey", rule, rows);
            copyRows("sync", "itemId", t->primaryKey(), rows);
            if (!rule.empty())
                copyRows("sync", "itemId", rule, rows);
            rows_.push_back(std::move(rows));
        }
    }

    bool sameChoices_;
    SavedRows rows_;
    bool ok_ = false;
    WayTimes times_;
    bench::GeneratedBook copy_;
    std::shared_ptr<bench::BookStore> store_;
    std::shared_ptr<ledrix::SettingsHandler> settings_;
    std::shared_ptr<ledrix::TransactionLogic> transactions_;
    std::shared_ptr<ledrix::Balance> cash_;
    std::shared_ptr<ledrix::TransactionType> expense_;
    std::vector<std::shared_ptr<ledrix::Categories>> children_;
};

// A floor: the rows one way of the logic stored, inserted with raw SQLite into another copy, one
// transaction a save, with one prepared insert per table reused as the store reuses its
// statements. Each way has its own: rows of one category land at one place of the category's
// index, rows of changing categories at many, which costs a raw insert more too.
class RawInserts {
public:
    RawInserts(const LogicSaves& way, const char* copyName, const char* callgrindWay)
        : rows_(way.rows()), callgrindWay_(callgrindWay) {
        copy_ = bench::copyOfLargeBook(copyName);
        if (sqlite3_open_v2(copy_.databasePath.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            return;
        sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "BEGIN", -1, &begin_, nullptr);
        sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr);
        ok_ = begin_ && commit_;
    }
    ~RawInserts() {
        sqlite3_finalize(begin_);
        sqlite3_finalize(commit_);
        for (auto& [table, statement] : inserts_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    bool ok() const { return ok_; }
    const WayTimes& times() const { return times_; }

    // Inserts the rows of saves [from, to).
    bool run(std::size_t from, std::size_t to) {
        CallgrindWay counted(callgrindWay_);
        Lap lap(times_);
        for (std::size_t save = from; save < to && save < rows_.size(); ++save) {
            sqlite3_step(begin_);
            sqlite3_reset(begin_);
            for (const auto& row : rows_[save]) {
                sqlite3_stmt* statement = insertFor(row);
                for (std::size_t c = 0; statement && c < row.values.size(); ++c)
                    sqlite3_bind_value(statement, static_cast<int>(c) + 1, row.values[c]);
                ok_ = ok_ && statement && sqlite3_step(statement) == SQLITE_DONE;
                sqlite3_reset(statement);
            }
            ok_ = ok_ && sqlite3_step(commit_) == SQLITE_DONE;
            sqlite3_reset(commit_);
        }
        return ok_;
    }

private:
    sqlite3_stmt* insertFor(const StoredRow& row) {
        for (auto& [table, statement] : inserts_) {
            if (table == row.table)
                return statement;
        }
        std::string sql = "INSERT INTO `" + row.table + "` VALUES (";
        for (std::size_t c = 0; c < row.values.size(); ++c)
            sql += c ? ", ?" : "?";
        sql += ")";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        inserts_.emplace_back(row.table, statement);
        return statement;
    }

    const SavedRows& rows_;
    const char* callgrindWay_;
    bool ok_ = false;
    WayTimes times_;
    bench::GeneratedBook copy_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> inserts_;
};

// One way's times as counters under its name: name_ms (the wall), name_cpu_ms (the saving
// thread's processor time), split into name_user_ms (its own code) and name_system_ms (the
// system's calls: the disk's writes and flushes, the same calls for a way and its floor).
void reportTimes(benchmark::State& state, const std::string& name, const WayTimes& times) {
    state.counters[name + "_ms"] = times.wall * 1000;
    state.counters[name + "_cpu_ms"] = times.thread * 1000;
    state.counters[name + "_user_ms"] = times.user * 1000;
    state.counters[name + "_system_ms"] = (times.thread - times.user) * 1000;
}

void BM_AddThousandTransactions(benchmark::State& state) {
    WayTimes same, changing, sameFloor, changingFloor;
    std::size_t rows = 0;
    bool failed = false;
    for (auto _ : state) {
        LogicSaves sameWay(true), changingWay(false);
        RawInserts sameRaw(sameWay, "saves-raw", "raw");
        RawInserts changingRaw(changingWay, "saves-raw-changing", "raw-new-category");
        failed = !sameWay.ok() || !changingWay.ok() || !sameRaw.ok() || !changingRaw.ok();
        // Opening a book queues the recount of every account's sums, which runs on a worker for
        // about a second of the 100,000-row book: it is over before the first timed save, as it
        // is long over when a user adds a transaction (pinned to one core, it ran during the
        // first blocks of the two logic ways and not during the floor's).
        platform::RunLoop::main().runUntilIdle();
        // The four copies were just written, and the system writes them back a while later:
        // until then a save's flushes also carry the copy's own pages, more for the copies made
        // last (the thread's processor time of the first way read half the floor's). They all go
        // to the disk before the clock starts.
        ::sync();
        for (int from = 0, block = 0; from < kSaves && !failed; from += kBlock, ++block) {
            const int to = std::min(kSaves, from + kBlock);
            const auto first = static_cast<std::size_t>(from);
            const auto last = static_cast<std::size_t>(to);
            const std::function<bool()> ways[] = {
                [&] { return sameWay.run(from, to); },
                [&] { return changingWay.run(from, to); },
                [&] { return sameRaw.run(first, last); },
                [&] { return changingRaw.run(first, last); },
            };
            // A floor inserts the rows its way stored: it never runs before it.
            static constexpr int kOrders[4][4] = {
                {0, 1, 2, 3}, {1, 0, 3, 2}, {0, 2, 1, 3}, {1, 3, 0, 2}};
            for (int turn = 0; turn < 4 && !failed; ++turn)
                failed = !ways[kOrders[block % 4][turn]]();
        }
        same = sameWay.times();
        changing = changingWay.times();
        sameFloor = sameRaw.times();
        changingFloor = changingRaw.times();
        for (const auto& saved : sameWay.rows())
            rows += saved.size();
    }
    if (failed || sameFloor.wall <= 0 || changingFloor.wall <= 0) {
        state.SkipWithError("a save or an insert failed");
        return;
    }
    auto ratio = [](double way, double floor) { return floor > 0 ? way / floor : 0; };
    reportTimes(state, "logic_same_choices", same);
    reportTimes(state, "logic_new_category_each", changing);
    reportTimes(state, "raw_sqlite", sameFloor);
    reportTimes(state, "raw_sqlite_new_category_each", changingFloor);
    state.counters["ratio_same"] = ratio(same.wall, sameFloor.wall);
    state.counters["ratio_new_category"] = ratio(changing.wall, changingFloor.wall);
    state.counters["goal_ratio"] = 1.3;
    // The thread's processor time, in turns with the floors as above.
    state.counters["cpu_ratio_same"] = ratio(same.thread, sameFloor.thread);
    state.counters["cpu_ratio_new_category"] = ratio(changing.thread, changingFloor.thread);
    state.counters["goal_cpu_ratio"] = 1.05;
    state.counters["rows_per_save"] = static_cast<double>(rows) / kSaves;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AddThousandTransactions)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
