// The filtered lists as read-only rows: what the reports and exports read when they only show or
// write values. A record read maps every row into the identity map and reads its repeat rule
// first; a report over ten years of books would map the whole table for values it drops when it
// is done. These rows are made fresh from the same statements, in the same order and pages.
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
#include "store/transaction_type.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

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

// A hash of a stored key from three 8-byte words (its start, middle and end) and its length: the
// keys are mostly 36-character identifiers whose first and last groups differ. Keys that agree in
// those words only share a chain; the table compares whole keys.
std::uint64_t rowKeyHash(std::string_view key) {
    std::uint64_t first = 0, middle = 0, last = 0;
    const std::size_t length = key.size();
    if (length >= 8) {
        std::memcpy(&first, key.data(), 8);
        std::memcpy(&middle, key.data() + length / 2 - 4, 8);
        std::memcpy(&last, key.data() + length - 8, 8);
    } else {
        for (const char character : key)
            first = (first << 8) | static_cast<unsigned char>(character);
    }
    std::uint64_t hash = (first ^ (length * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    hash ^= (middle + 0x94D049BB133111EBull) * 0x9E3779B97F4A7C15ull;
    hash ^= std::rotl(last * 0xFF51AFD7ED558CCDull, 29);
    return hash ^ (hash >> 31);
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

template <class Referenced>
const std::shared_ptr<Referenced>*
TransactionLogic::RowReferences::Known<Referenced>::find(std::string_view key,
                                                         std::uint64_t hash) const {
    if (slots_.empty())
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const Entry& entry = entries_[slots_[slot] - 1];
        if (entry.hash == hash && entry.key == key)
            return &entry.record;
    }
    return nullptr;
}

template <class Referenced>
const std::shared_ptr<Referenced>&
TransactionLogic::RowReferences::Known<Referenced>::add(std::string key, std::uint64_t hash,
                                                        std::shared_ptr<Referenced> record) {
    entries_.push_back(Entry{hash, std::move(key), std::move(record)});
    if (entries_.size() * 2 > slots_.size()) {
        slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::size_t slot = entries_[i].hash & mask;
            while (slots_[slot] != 0)
                slot = (slot + 1) & mask;
            slots_[slot] = static_cast<std::uint32_t>(i + 1);
        }
    } else {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(entries_.size());
    }
    return entries_.back().record;
}

TransactionLogic::RowReferences::RowReferences(BaseProvider& store, bool readOnlyRows)
    : store_(store), readOnlyRows_(readOnlyRows) {}

std::optional<std::string_view>
TransactionLogic::RowReferences::storedText(const Statement& statement, int column) const {
    if (!hold_)
        return sqliteColumnText(statement, column);
    if (!statement.isUsable())
        return std::nullopt;
    sqlite3_value* value = sqlite3_column_value(statement.handle(), column);
    const unsigned char* characters = sqlite3_value_text(value);
    if (characters == nullptr)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(characters),
                            static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

std::string TransactionLogic::RowReferences::text(const Statement& statement, int column) const {
    if (!hold_)
        return sqliteColumnString(statement, column);
    const std::optional<std::string_view> stored = storedText(statement, column);
    return stored ? rowTextOf(*stored) : std::string();
}

std::optional<std::string> TransactionLogic::RowReferences::optionalText(const Statement& statement,
                                                                         int column) const {
    if (!hold_) {
        if (sqliteColumnIsNull(statement, column))
            return std::nullopt;
        return sqliteColumnString(statement, column);
    }
    if (!statement.isUsable())
        return std::nullopt;
    sqlite3_value* value = sqlite3_column_value(statement.handle(), column);
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    const unsigned char* characters = sqlite3_value_text(value);
    if (characters == nullptr)
        return std::string();
    return rowTextOf(std::string_view(reinterpret_cast<const char*>(characters),
                                      static_cast<std::size_t>(sqlite3_value_bytes(value))));
}

double TransactionLogic::RowReferences::real(const Statement& statement, int column) const {
    if (!hold_ || !statement.isUsable())
        return sqliteColumnDouble(statement, column);
    return sqlite3_value_double(sqlite3_column_value(statement.handle(), column));
}

std::int64_t TransactionLogic::RowReferences::integer64(const Statement& statement,
                                                        int column) const {
    if (!hold_ || !statement.isUsable())
        return sqliteColumnInt64(statement, column);
    return sqlite3_value_int64(sqlite3_column_value(statement.handle(), column));
}

std::int32_t TransactionLogic::RowReferences::integer(const Statement& statement,
                                                      int column) const {
    if (!hold_)
        return sqliteColumnInt(statement, column);
    const std::int64_t value = integer64(statement, column);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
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
    const std::uint64_t hash = rowKeyHash(*stored);
    if (const std::shared_ptr<Referenced>* found = known.find(*stored, hash))
        return *found;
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

TransactionPage
TransactionLogic::getTransactionRowsOfTypes(const TransactionFilter& filter, int limit,
                                            const std::optional<TransactionPageKey>& after) {
    TransactionPage page;
    auto store = provider();
    if (!store)
        return page;
    Statement statement = statementTransactionArrayOfTypes(filter, limit, after, false);
    if (!statement)
        return page;
    const int rowIdColumn = sqlite3_column_count(statement.handle()) - 1;
    RowReferences references(*store, true);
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
