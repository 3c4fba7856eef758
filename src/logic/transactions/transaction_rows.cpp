// The filtered lists as read-only rows: what the reports and exports read when they only show or
// write values. A record read maps every row into the identity map and reads its repeat rule
// first; a report over ten years of books would map the whole table for values it drops when it
// is done. These rows are made fresh from the same conditions, in the same order and pages.
#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/array_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/transactions/transaction_row_references.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/payee.h"
#include "store/step_functions.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

namespace ledrix {

namespace {

// Streaming reads pages of this size once the selection reaches it.
constexpr int kRowStreamPageSize = 1000;

// Rows read by date, then row id, put newest first as sortedByDate orders them (equal dates by
// primary key), without copying the list: reversed, each run of equal dates sorted by key. Rows
// whose dates do not descend once reversed (a date the store reads as none) are sorted whole.
void newestRowsFirst(std::vector<std::shared_ptr<Transaction>>& rows) {
    std::reverse(rows.begin(), rows.end());
    const auto older = [](const auto& a, const auto& b) { return a->date() < b->date(); };
    if (!std::is_sorted(rows.rbegin(), rows.rend(), older)) {
        rows = sortedByDate(rows, false);
        return;
    }
    for (auto run = rows.begin(); run != rows.end();) {
        const auto date = (*run)->date();
        auto end = std::find_if(run, rows.end(), [&](const auto& t) { return t->date() != date; });
        if (end - run > 1)
            std::sort(run, end, [](const auto& a, const auto& b) {
                return a->primaryKey() < b->primaryKey();
            });
        run = end;
    }
}

bool rowTextIsAscii(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        if ((word & 0x8080808080808080ull) != 0)
            return false;
    }
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

// The text sqliteColumnString makes of a column's bytes: bytes that are not UTF-8 replaced.
std::string rowTextOf(std::string_view bytes) {
    return rowTextIsAscii(bytes) ? std::string(bytes) : lossyUtf8(bytes);
}

} // namespace

TransactionLogic::RowReferences::RowReferences(BaseProvider& store, bool readOnlyRows)
    : store_(store), readOnlyRows_(readOnlyRows) {}

sqlite3_value* TransactionLogic::RowReferences::valueOf(const Statement& statement,
                                                        int column) const {
    if (values_)
        return values_[column];
    return statement.isUsable() ? sqlite3_column_value(statement.handle(), column) : nullptr;
}

std::optional<std::string_view>
TransactionLogic::RowReferences::storedText(const Statement& statement, int column) const {
    if (!readsValues())
        return sqliteColumnText(statement, column);
    sqlite3_value* value = valueOf(statement, column);
    const unsigned char* characters = value ? sqlite3_value_text(value) : nullptr;
    if (characters == nullptr)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(characters),
                            static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

std::string TransactionLogic::RowReferences::text(const Statement& statement, int column) const {
    if (!readsValues())
        return sqliteColumnString(statement, column);
    const std::optional<std::string_view> stored = storedText(statement, column);
    return stored ? rowTextOf(*stored) : std::string();
}

std::optional<std::string> TransactionLogic::RowReferences::optionalText(const Statement& statement,
                                                                         int column) const {
    if (!readsValues()) {
        if (sqliteColumnIsNull(statement, column))
            return std::nullopt;
        return sqliteColumnString(statement, column);
    }
    sqlite3_value* value = valueOf(statement, column);
    if (value == nullptr || sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    const unsigned char* characters = sqlite3_value_text(value);
    if (characters == nullptr)
        return std::string();
    return rowTextOf(std::string_view(reinterpret_cast<const char*>(characters),
                                      static_cast<std::size_t>(sqlite3_value_bytes(value))));
}

double TransactionLogic::RowReferences::real(const Statement& statement, int column) const {
    if (!readsValues())
        return sqliteColumnDouble(statement, column);
    sqlite3_value* value = valueOf(statement, column);
    return value ? sqlite3_value_double(value) : 0.0;
}

std::int64_t TransactionLogic::RowReferences::integer64(const Statement& statement,
                                                        int column) const {
    if (!readsValues())
        return sqliteColumnInt64(statement, column);
    sqlite3_value* value = valueOf(statement, column);
    return value ? sqlite3_value_int64(value) : 0;
}

std::int32_t TransactionLogic::RowReferences::integer(const Statement& statement,
                                                      int column) const {
    if (!readsValues())
        return sqliteColumnInt(statement, column);
    const std::int64_t value = integer64(statement, column);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool TransactionLogic::RowReferences::fillInStep(TransactionLogic& logic, Transaction& row,
                                                 sqlite3_value** values,
                                                 const Statement& statement) {
    values_ = values;
    inStep_ = true;
    missedKey_ = false;
    struct Reset {
        RowReferences& references;
        ~Reset() {
            references.values_ = nullptr;
            references.inStep_ = false;
        }
    } reset{*this};
    logic.fillFromRow(row, statement, *this);
    return !missedKey_;
}

void TransactionLogic::RowReferences::fillFromValues(TransactionLogic& logic, Transaction& row,
                                                     sqlite3_value** values,
                                                     const Statement& statement) {
    values_ = values;
    struct Reset {
        RowReferences& references;
        ~Reset() { references.values_ = nullptr; }
    } reset{*this};
    logic.fillFromRow(row, statement, *this);
}

template <class Referenced, class Lookup>
std::shared_ptr<Referenced>
TransactionLogic::RowReferences::resolve(Known<Referenced>& known, const Statement& statement,
                                         int column, const Lookup& lookup) {
    if (!readOnlyRows_) {
        const std::string key = sqliteColumnString(statement, column);
        return key.empty() ? nullptr : lookup(key);
    }
    const std::optional<std::string_view> stored = storedText(statement, column);
    if (!stored || stored->empty())
        return nullptr;
    const std::uint64_t hash = storedKeyHash(*stored);
    if (const std::shared_ptr<Referenced>* found = known.find(*stored, hash))
        return *found;
    if (inStep_) {
        // A lookup may run statements and takes the logic objects' locks: never inside a step.
        missedKey_ = true;
        return nullptr;
    }
    std::string storedKey(*stored);
    // The key as a record read passes it on (bytes that are not UTF-8 replaced).
    const std::string key = rowTextOf(storedKey);
    if (hold_)
        hold_->release();
    std::shared_ptr<Referenced> record = key.empty() ? nullptr : lookup(key);
    if (hold_)
        hold_->reacquire();
    return known.add(std::move(storedKey), hash, std::move(record));
}

std::shared_ptr<Balance> TransactionLogic::RowReferences::account(const Statement& statement,
                                                                  int column) {
    return resolve(accounts_, statement, column, [this](const std::string& key) {
        return store_.getLogicForType<Balance>()->account(key);
    });
}

std::shared_ptr<TransactionType>
TransactionLogic::RowReferences::transactionType(const Statement& statement, int column) {
    return resolve(types_, statement, column, [this](const std::string& key) {
        return store_.getLogicForType<TransactionType>()->transactionType(key);
    });
}

std::shared_ptr<Categories> TransactionLogic::RowReferences::category(const Statement& statement,
                                                                      int column) {
    return resolve(categories_, statement, column, [this](const std::string& key) {
        return store_.getLogicForType<Categories>()->category(key);
    });
}

std::shared_ptr<ClassType> TransactionLogic::RowReferences::classType(const Statement& statement,
                                                                      int column) {
    return resolve(classTypes_, statement, column, [this](const std::string& key) {
        return store_.getLogicForType<ClassType>()->classType(key);
    });
}

std::shared_ptr<Payee> TransactionLogic::RowReferences::payee(const Statement& statement,
                                                              int column) {
    return resolve(payees_, statement, column, [this](const std::string& key) {
        return store_.getLogicForType<Payee>()->payee(key);
    });
}

namespace {

// Reading inside the step. SQLite enters the connection's lock for every column read of a row,
// about thirty times a row. The list's statement instead selects this SQL function with the
// row's columns as its arguments: SQLite hands them over in one call inside the step, where the
// function makes the row; the statement's one result column is the row's number in the read
// (numbers, since a plan that sorts calls the function for every row before the first comes
// out). The function is registered on each connection of a store on its first read of a whole
// list; SQLite drops it when the connection closes.
constexpr const char* kTransactionRowFunction = "ledrixTransactionRow";
// The columns of SELECT * in their order, then the row id (the arguments are read as columns).
constexpr const char* kTransactionRowArguments =
    "ledrixTransactionRow(`primaryKey`, `sum`, `count`, `description`, `date`, "
    "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
    "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, `categoryPrimaryKey`, "
    "`classTypePrimaryKey`, `indexNumber`, `interest`, `principal`, `extraPayment`, "
    "`isQuantitative`, `ofxId`, `payeePrimaryKey`, `transactionClassType`, `isBalanceChange`, "
    "`periodicityPrimaryKey`, `planPrimaryKey`, `planDate`, `isDeleted`, `balanceAdjasmentPK`, "
    "`isCleared`, `checkNumber`, `transactions`.`rowid`)";
constexpr int kTransactionRowValueCount = 30;
constexpr int kTransactionRowDateValue = 4;
constexpr int kTransactionRowIdValue = 29;

struct FreeStepValue {
    void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
};

// A row made inside the step, or, when a key it names was not known yet, copies of its values to
// make it from after the step.
struct StepRow {
    std::shared_ptr<Transaction> row;
    TransactionPageKey key;
    std::vector<std::unique_ptr<sqlite3_value, FreeStepValue>> values;
};

struct StepRowRead {
    // Fills a row from the values inside the step; false when a key was not known yet.
    std::function<bool(Transaction&, sqlite3_value**)> fillInStep;
    std::vector<StepRow> rows;
    std::size_t taken = 0;
};

// The read of rows the steps of the current thread belong to.
thread_local StepRowRead* currentStepRowRead = nullptr;

void makeTransactionRowInStep(sqlite3_context* context, int count, sqlite3_value** values) {
    StepRowRead* read = currentStepRowRead;
    if (read == nullptr || count != kTransactionRowValueCount) {
        sqlite3_result_error(context, "ledrixTransactionRow is called by a read of rows only", -1);
        return;
    }
    try {
        StepRow made;
        made.row = std::make_shared<Transaction>(std::string()); // the fill sets the key
        made.key = TransactionPageKey{sqlite3_value_double(values[kTransactionRowDateValue]),
                                      sqlite3_value_int64(values[kTransactionRowIdValue])};
        if (!read->fillInStep(*made.row, values)) {
            made.row.reset();
            for (int i = 0; i < count; ++i) {
                made.values.emplace_back(sqlite3_value_dup(values[i]));
                if (!made.values.back())
                    throw std::bad_alloc();
            }
        }
        read->rows.push_back(std::move(made));
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(read->rows.size() - 1));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "a row could not be read", -1);
    }
}

} // namespace

TransactionPage
TransactionLogic::getTransactionRowsOfTypes(const TransactionFilter& filter, int limit,
                                            const std::optional<TransactionPageKey>& after) {
    TransactionPage page;
    auto store = provider();
    if (!store)
        return page;
    RowReferences references(*store, true);
    // A page is read column by column: under a plan that sorts, the function would also make the
    // rows that enter the sort's page and are pushed out of it by earlier ones.
    if (limit <= 0 && hasStepFunction(*store, {kTransactionRowFunction, kTransactionRowValueCount,
                                               makeTransactionRowInStep, nullptr, nullptr})) {
        Statement statement =
            filteredListStatement(filter, limit, after, kTransactionRowArguments, true);
        if (statement) {
            StepRowRead read{[&](Transaction& row, sqlite3_value** values) {
                                 return references.fillInStep(*this, row, values, statement);
                             },
                             {},
                             0};
            StepReadScope scope(currentStepRowRead, read);
            while (store->sqlite3Step(statement) == SQLITE_ROW) {
                const std::int64_t number = sqliteColumnInt64(statement, 0);
                if (number < 0 || static_cast<std::size_t>(number) >= read.rows.size())
                    break;
                StepRow& made = read.rows[static_cast<std::size_t>(number)];
                if (!made.row) {
                    // Its keys are looked up now, outside the step.
                    std::vector<sqlite3_value*> values;
                    for (const auto& value : made.values)
                        values.push_back(value.get());
                    made.row = std::make_shared<Transaction>(std::string());
                    references.fillFromValues(*this, *made.row, values.data(), statement);
                    made.values.clear();
                }
                page.last = made.key;
                page.transactions.push_back(std::move(made.row));
                if (++read.taken == read.rows.size()) {
                    read.rows.clear();
                    read.taken = 0;
                }
            }
            newestRowsFirst(page.transactions);
            return page;
        }
    }
    // Column by column under the hold (also when the function's statement could not be made).
    Statement statement = statementTransactionArrayOfTypes(filter, limit, after, false);
    if (!statement)
        return page;
    const int rowIdColumn = sqlite3_column_count(statement.handle()) - 1;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        // The fill sets the key.
        auto row = std::make_shared<Transaction>(std::string());
        {
            ConnectionHold hold(statement);
            references.setHold(&hold);
            page.last = TransactionPageKey{references.real(statement, 4),
                                           references.integer64(statement, rowIdColumn)};
            fillFromRow(*row, statement, references);
            references.setHold(nullptr);
        }
        page.transactions.push_back(std::move(row));
    }
    newestRowsFirst(page.transactions);
    return page;
}

TransactionLogic::Transactions
TransactionLogic::getTransactionRowsOfTypes(const TransactionFilter& filter) {
    return getTransactionRowsOfTypes(filter, 0, std::nullopt).transactions;
}

void TransactionLogic::transactionRowsOfTypes(const TransactionFilter& filter,
                                              const TransactionReader& reader) {
    streamFilteredList(filter, reader,
                       [this](const TransactionFilter& each, int limit,
                              const std::optional<TransactionPageKey>& after) {
                           return getTransactionRowsOfTypes(each, limit, after);
                       });
}

void TransactionLogic::streamFilteredList(const TransactionFilter& filter,
                                          const TransactionReader& reader,
                                          const PageReader& pages) {
    if (!reader)
        return;
    std::int64_t count = 0;
    if (auto store = provider()) {
        Statement statement = statementTransactionArrayOfTypes(filter, 0, std::nullopt, true);
        if (store->sqlite3Step(statement) == SQLITE_ROW)
            count = sqliteColumnInt64(statement, 0);
    }
    if (count < kRowStreamPageSize) {
        reader(pages(filter, 0, std::nullopt).transactions, true);
        return;
    }
    std::optional<TransactionPageKey> after;
    for (;;) {
        TransactionPage page = pages(filter, kRowStreamPageSize, after);
        const bool last = page.transactions.empty();
        reader(page.transactions, last);
        if (last)
            return;
        after = page.last;
    }
}

} // namespace ledrix
