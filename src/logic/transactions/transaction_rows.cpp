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

} // namespace

TransactionLogic::RowReferences::RowReferences(BaseProvider& store, bool readOnlyRows)
    : store_(store), readOnlyRows_(readOnlyRows) {}

template <class Referenced, class Lookup>
std::shared_ptr<Referenced>
TransactionLogic::RowReferences::resolve(Known<Referenced>& known, const Statement& statement,
                                         int column, const Lookup& lookup) {
    if (!readOnlyRows_) {
        const std::string key = sqliteColumnString(statement, column);
        return key.empty() ? nullptr : lookup(key);
    }
    const std::optional<std::string_view> stored = sqliteColumnText(statement, column);
    if (!stored || stored->empty())
        return nullptr;
    if (auto found = known.find(*stored); found != known.end())
        return found->second;
    std::string storedKey(*stored);
    // The key as a record read passes it on (bytes that are not UTF-8 replaced).
    const std::string key = sqliteColumnString(statement, column);
    if (hold_)
        hold_->release();
    std::shared_ptr<Referenced> record = key.empty() ? nullptr : lookup(key);
    if (hold_)
        hold_->reacquire();
    known.emplace(std::move(storedKey), record);
    return record;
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
            page.last = TransactionPageKey{sqliteColumnDouble(statement, 4),
                                           sqliteColumnInt64(statement, rowIdColumn)};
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
