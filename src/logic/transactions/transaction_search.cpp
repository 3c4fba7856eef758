#include "logic/transactions/transaction_search.h"

#include "logic/rules/array_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"

#include "platform/foundation/queue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace ledrix {
namespace {

constexpr const char* kPostedLive =
    " AND (`transactionClassType`=0 OR `transactionClassType`=3) AND `isDeleted`=0";

// The routes of a search after the transaction's own texts and amounts. Each selects the keys of
// the rows that name a matching reference row; ?1 is the pattern every time.
const char* const kRoutes[] = {
    "SELECT `primaryKey` FROM `transactions` WHERE `transactionTypePrimaryKey` IN "
    "(SELECT `primaryKey` FROM `transactionType` WHERE `name` LIKE ?1 ESCAPE '\\')",
    // A matching category brings in its sub-categories' transactions; a matching sub-category
    // does not bring in its parent's own.
    "WITH matching(key) AS (SELECT `primaryKey` FROM `category` WHERE `name` LIKE ?1 ESCAPE "
    "'\\' OR `description` LIKE ?1 ESCAPE '\\') "
    "SELECT `primaryKey` FROM `transactions` WHERE `categoryPrimaryKey` IN (SELECT key FROM "
    "matching UNION SELECT `primaryKey` FROM `category` WHERE `parentPrimaryKey` IN (SELECT key "
    "FROM matching))",
    "WITH matching(key) AS (SELECT `primaryKey` FROM `balance` WHERE `name` LIKE ?1 ESCAPE "
    "'\\' OR `description` LIKE ?1 ESCAPE '\\') "
    "SELECT `primaryKey` FROM `transactions` WHERE (`cashFlowPrimaryKey` IN matching OR "
    "(`secondCashFlowPrimaryKey` IN matching AND `secondCashFlowPrimaryKey`<>'') OR "
    "(`assetsPrimaryKey` IN matching AND `assetsPrimaryKey`<>'') OR "
    "(`liabilitiesPrimaryKey` IN matching AND `liabilitiesPrimaryKey`<>''))",
    // The roles most rows leave empty are indexed only where they name a key (the condition
    // above lets the route use those indexes). A matching account whose key is empty, which
    // nothing makes but a damaged file could hold, still brings in the rows without one; the
    // rows are read only once such an account is found.
    "SELECT `primaryKey` FROM `transactions` WHERE `rowid` IN (SELECT t.`rowid` FROM `balance` "
    "b, `transactions` t WHERE b.`primaryKey`='' AND (b.`name` LIKE ?1 ESCAPE '\\' OR "
    "b.`description` LIKE ?1 ESCAPE '\\') AND (t.`secondCashFlowPrimaryKey`='' OR "
    "t.`assetsPrimaryKey`='' OR t.`liabilitiesPrimaryKey`=''))",
    "SELECT `primaryKey` FROM `transactions` WHERE `payeePrimaryKey` IN (SELECT `primaryKey` "
    "FROM `payee` WHERE `name` LIKE ?1 ESCAPE '\\' OR `description` LIKE ?1 ESCAPE '\\' OR "
    "`email` LIKE ?1 ESCAPE '\\')",
};

} // namespace

TransactionSearch::TransactionSearch(std::shared_ptr<BaseProvider> store, std::string text)
    : store_(std::move(store)), pattern_(likePattern(text)), amount_(scanAmount(text)) {}

std::optional<double> TransactionSearch::scanAmount(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    const std::size_t numberStart = at;
    if (at < text.size() && text[at] == '-')
        ++at;
    // A digit, or a point followed by one, must come first: "inf", "nan" and "." are no numbers.
    const auto isDigit = [&](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
    };
    if (!isDigit(at) && !(at < text.size() && text[at] == '.' && isDigit(at + 1)))
        return std::nullopt;
    double value = 0;
    const char* first = text.data() + numberStart;
    const auto result = std::from_chars(first, text.data() + text.size(), value);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

std::string TransactionSearch::likePattern(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

std::optional<std::vector<std::string>>
TransactionSearch::findKeys(const CancelCheck& isCancelled) const {
    std::vector<std::string> keys;
    if (!store_)
        return keys;
    std::unordered_set<std::string> seen;
    // Steps the statement and collects its keys; false when cancelled.
    auto collect = [&](Statement& statement) {
        for (;;) {
            if (isCancelled())
                return false;
            if (store_->sqlite3Step(statement) != SQLITE_ROW)
                return true;
            std::string key = sqliteColumnString(statement, 0);
            if (seen.insert(key).second)
                keys.push_back(std::move(key));
        }
    };

    if (isCancelled())
        return std::nullopt;
    {
        std::string sql = "SELECT `primaryKey` FROM `transactions` WHERE (`description` LIKE ?1 "
                          "ESCAPE '\\'";
        if (amount_)
            sql += " OR `sum`=?2 OR `secondSum`=?2 OR `interest`=?2 OR `principal`=?2 OR "
                   "`extraPayment`=?2";
        sql += std::string(")") + kPostedLive;
        Statement statement = store_->prepareStatement(sql);
        sqliteBindString(statement, 1, pattern_);
        if (amount_)
            sqliteBindDouble(statement, 2, *amount_);
        if (!collect(statement))
            return std::nullopt;
    }
    for (const char* route : kRoutes) {
        if (isCancelled())
            return std::nullopt;
        Statement statement = store_->prepareStatement(std::string(route) + kPostedLive);
        sqliteBindString(statement, 1, pattern_);
        if (!collect(statement))
            return std::nullopt;
    }
    return keys;
}

} // namespace ledrix

// The transaction logic's side of the search: its queue, its delegate and the delivery.
namespace ledrix {

void TransactionLogic::setDelegate(std::weak_ptr<TransactionLogicDelegate> delegate) {
    std::lock_guard lock(searchMutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<TransactionLogicDelegate> TransactionLogic::delegate() const {
    std::lock_guard lock(searchMutex_);
    return delegate_.lock();
}

std::shared_ptr<platform::OperationQueue> TransactionLogic::searchTransactionQueue() {
    std::lock_guard lock(searchMutex_);
    if (!searchTransactionQueue_)
        searchTransactionQueue_ = platform::OperationQueue::make("StatusQueue");
    return searchTransactionQueue_;
}

void TransactionLogic::searchTransactions(const std::string& text) {
    auto queue = searchTransactionQueue();
    ++searchGeneration_;
    queue->cancelAllOperations();
    std::weak_ptr<TransactionLogic> weakSelf =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    queue->addOperation([weakSelf, text](platform::Operation& operation) {
        if (auto self = weakSelf.lock())
            self->searchTransactionsInBackground(text, operation);
    });
}

void TransactionLogic::cancelSearch() {
    ++searchGeneration_;
    searchTransactionQueue()->cancelAllOperations();
}

void TransactionLogic::searchTransactionsInBackground(const std::string& text,
                                                      platform::Operation& operation) {
    const std::uint64_t generation = searchGeneration_.load();
    auto found = findTransactions(text, [&operation] { return operation.isCancelled(); });
    if (!found || operation.isCancelled() || !delegate())
        return;
    std::weak_ptr<TransactionLogic> weakSelf =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    platform::Queue::main().async([weakSelf, generation, found = std::move(*found)] {
        auto self = weakSelf.lock();
        // A newer search or a cancel on the main thread came after this one finished reading.
        if (!self || self->searchGeneration_.load() != generation)
            return;
        if (auto receiver = self->delegate())
            receiver->searchCompleted(found);
    });
}

std::optional<TransactionLogic::Transactions>
TransactionLogic::findTransactions(const std::string& text,
                                   const std::function<bool()>& isCancelled) {
    auto store = provider();
    if (!store)
        return Transactions{};
    auto keys = TransactionSearch(store, text).findKeys(isCancelled);
    if (!keys)
        return std::nullopt;
    std::unordered_map<std::string, std::shared_ptr<Transaction>> records;
    std::vector<std::string> unmapped;
    for (const std::string& key : *keys) {
        if (isCancelled())
            return std::nullopt;
        if (auto mapped = std::dynamic_pointer_cast<Transaction>(store->getObject(key)))
            records.emplace(key, std::move(mapped));
        else
            unmapped.push_back(key);
    }
    // The rows not loaded yet are read in a few statements, not one query per key.
    constexpr std::size_t kKeysPerStatement = 500;
    for (std::size_t first = 0; first < unmapped.size(); first += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, unmapped.size() - first);
        std::string sql = "SELECT * FROM `transactions` WHERE `primaryKey` IN (?";
        for (std::size_t i = 1; i < count; ++i)
            sql += ",?";
        sql += ')';
        Statement statement = store->prepareStatement(sql);
        for (std::size_t i = 0; i < count; ++i)
            sqliteBindString(statement, static_cast<int>(i + 1), unmapped[first + i]);
        for (;;) {
            if (isCancelled())
                return std::nullopt;
            if (store->sqlite3Step(statement) != SQLITE_ROW)
                break;
            if (auto t = std::dynamic_pointer_cast<Transaction>(
                    getObjectWithStatementCash(statement, true)))
                records.emplace(t->primaryKey(), std::move(t));
        }
    }
    Transactions found;
    found.reserve(records.size());
    for (const std::string& key : *keys) {
        if (auto it = records.find(key); it != records.end())
            found.push_back(it->second);
    }
    return sortedByDate(found, false);
}

} // namespace ledrix
