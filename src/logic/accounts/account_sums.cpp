// Counting an account's sum from its posted transactions: the current sum, the sum before a
// transaction or a date (running balances, start values of graphs and exports) and the totals
// over accounts. The count folds the posting rules over the account's rows instead of summing
// columns in SQL: amounts that arrive from a paying account in another currency are converted at
// current rates, exactly as posting converts them, so a recount never makes a sum jump. Many
// accounts are counted in one pass over the rows (countSumsInOnePass), with the same fold.
#include "logic/accounts/balance_logic.h"
#include "logic/transactions/posting_rules.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/profile_schema.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <functional>
#include <string_view>
#include <unordered_map>

namespace ledrix {

// Which rows of the account a count takes besides the posted, live ones.
struct BalanceLogic::SumFilter {
    // A transaction counted as if it were not stored.
    std::string excluding;
    // Rows dated before this (stored seconds); the asset's sales counted as well only before it.
    std::optional<std::int64_t> before;
    // With `before`: the rows of that very date stored up to and including this transaction.
    std::optional<std::string> throughTransaction;
};

namespace {

constexpr const char* kAssetSaleKey = "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC";

std::int32_t typeIdentifierOfKey(const std::string& key) {
    for (std::int32_t id = 0; id < TransactionType::kTypeCount; ++id)
        if (TransactionType::primaryKeyForIndentifier(id) == key)
            return id;
    return -1;
}

std::optional<std::int64_t> latestSale(BaseProvider& store, const Balance& asset,
                                       const std::string& excluding,
                                       std::optional<std::int64_t> before) {
    // Like the recount's own sale look-up, any sale row counts, whatever its class or mark.
    Statement statement = store.prepareStatement(
        "SELECT MAX(`date`) FROM `transactions` WHERE " +
        keyedLookup("`assetsPrimaryKey`", "=?", !asset.primaryKey().empty()) +
        " AND `transactionTypePrimaryKey`=? AND `primaryKey`<>? AND `date`<?");
    sqliteBindString(statement, 1, asset.primaryKey());
    sqliteBindString(statement, 2, kAssetSaleKey);
    sqliteBindString(statement, 3, excluding);
    sqliteBindInt64(statement, 4, before.value_or(INT64_MAX));
    if (store.sqlite3Step(statement) != SQLITE_ROW || sqliteColumnIsNull(statement, 0))
        return std::nullopt;
    return static_cast<std::int64_t>(sqliteColumnDouble(statement, 0));
}

} // namespace

// What a count takes of an account besides its key. A count runs on any queue (the recount
// queue, a register load, an import) while the account the screens hold is changed on the main
// queue, so these come from the account's stored row, read under the hold of the store's write
// lock that the count's rows are read under; an account never stored is taken as it is. The
// row's columns are kept until the store writes an account row again (or rolls back, or is
// reopened), so a save's posting reads no row; the rate is taken anew each time, since a
// currency's rate changes without a write to the account.
PostingAccount BalanceLogic::countingTerms(BaseProvider& store, const Balance& account) {
    auto writing = store.lockForWriting();
    const std::uint64_t writes = store.rowWrites(BaseProvider::WatchedTable::kBalance);
    if (storedTermsStore_ != &store || storedTermsWrites_ != writes) {
        storedTerms_.clear();
        storedTermsStore_ = &store;
        storedTermsWrites_ = writes;
    }
    auto kept = storedTerms_.find(account.primaryKey());
    if (kept == storedTerms_.end()) {
        Statement statement = store.prepareStatement(
            "SELECT `balanceType`, `currencyKey`, `useReconcile`, `isDeleted` FROM `balance` "
            "WHERE `primaryKey`=?");
        sqliteBindString(statement, 1, account.primaryKey());
        StoredTerms read;
        const int result = store.sqlite3Step(statement);
        if (result == SQLITE_ROW) {
            read.stored = true;
            read.kind = sqliteColumnInt(statement, 0);
            read.currencyKey = sqliteColumnString(statement, 1);
            read.useReconcile = sqliteColumnInt(statement, 2) != 0;
            read.retired = sqliteColumnInt(statement, 3) != 0;
        }
        // A failed read is not kept: the next count reads the row again.
        if (result == SQLITE_ROW || result == SQLITE_DONE)
            kept = storedTerms_.emplace(account.primaryKey(), std::move(read)).first;
        else
            kept = storedTerms_.end();
    }
    PostingAccount terms;
    if (kept != storedTerms_.end() && kept->second.stored) {
        const StoredTerms& row = kept->second;
        terms.kind = row.kind;
        terms.useReconcile = row.useReconcile;
        terms.retired = row.retired;
        const std::string currencyKey = row.currencyKey;
        writing.unlock(); // the kept row is copied; the currency needs no hold of the lock
        terms.rate = Currency::usableRateOf(currencyWithCode(currencyKey));
    } else {
        terms.kind = account.balanceType();
        terms.rate = Currency::usableRateOf(account.currency());
        terms.useReconcile = account.useReconcile();
        terms.retired = account.isDeleted();
    }
    return terms;
}

double BalanceLogic::storedRateOf(BaseProvider& store, const std::string& key) {
    Statement statement =
        store.prepareStatement("SELECT `currencyKey` FROM `balance` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, key);
    if (store.sqlite3Step(statement) != SQLITE_ROW)
        return 1.0;
    return Currency::usableRateOf(currencyWithCode(sqliteColumnString(statement, 0)));
}

std::optional<std::int64_t> BalanceLogic::latestSaleDate(const Balance& asset,
                                                         const std::string& excluding) {
    auto store = provider();
    if (!store)
        return std::nullopt;
    return latestSale(*store, asset, excluding, std::nullopt);
}

double BalanceLogic::getSumForObject(const Balance& account, bool cleared,
                                     const std::string& excluding) {
    SumFilter filter;
    filter.excluding = excluding;
    return foldSum(account, cleared, filter);
}

namespace {

// The columns every count reads, in this order; the one-pass count adds `isCleared` last.
constexpr const char* kCountedColumns =
    "SELECT `transactionTypePrimaryKey`, `sum`, `secondSum`, `principal`, `extraPayment`, "
    "`isBalanceChange`, `date`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
    "`assetsPrimaryKey`, `liabilitiesPrimaryKey`";
constexpr int kClearedColumn = 11;

std::string_view countedText(const Statement& statement, int column) {
    const auto* text =
        reinterpret_cast<const char*>(sqlite3_column_text(statement.handle(), column));
    return text ? std::string_view(text, static_cast<std::size_t>(
                                             sqlite3_column_bytes(statement.handle(), column)))
                : std::string_view();
}

// Folds counted rows into account sums by the posting rules: the row's facts are read once, and
// each account the row names gets the changes of its own roles, with the paying account counted
// only for its currency when it is another account.
class AccountSumFolder {
public:
    explicit AccountSumFolder(std::function<double(const std::string&)> payingRateOf)
        : payingRateOf_(std::move(payingRateOf)) {}

    // Reads the row the statement stands on (columns as in kCountedColumns).
    void read(const Statement& statement) {
        const std::string_view typeKey = countedText(statement, 0);
        auto type = typeIds_.find(typeKey);
        if (type == typeIds_.end())
            type = typeIds_.emplace(std::string(typeKey), typeIdentifierOfKey(std::string(typeKey)))
                       .first;
        facts_ = PostingFacts{};
        facts_.typeIdentifier = type->second;
        facts_.sum = sqliteColumnDouble(statement, 1);
        facts_.secondSum = sqliteColumnDouble(statement, 2);
        facts_.principal = sqliteColumnDouble(statement, 3);
        facts_.extraPayment = sqliteColumnDouble(statement, 4);
        facts_.isBalanceChange = sqliteColumnInt(statement, 5) != 0;
        facts_.date = static_cast<std::int64_t>(sqliteColumnDouble(statement, 6));
        for (int role = 0; role < 4; ++role)
            keys_[role] = countedText(statement, 7 + role);
    }

    // The account key in each role of the row read last (cash flow, second cash flow, assets,
    // liabilities); valid until the next step of the statement.
    std::string_view key(int role) const { return keys_[role]; }

    // The change of the row read last to the account with `key`, counted as `self`.
    double changeOf(std::string_view key, const PostingAccount& self) {
        PostingFacts facts = facts_;
        std::optional<PostingAccount>* slots[4] = {&facts.cashFlow, &facts.secondCashFlow,
                                                   &facts.assets, &facts.liabilities};
        for (int role = 0; role < 4; ++role)
            if (keys_[role] == key)
                *slots[role] = self;
        if (!keys_[0].empty() && keys_[0] != key) {
            // The paying account counts here only for its currency (kind -1 has no terms).
            PostingAccount paying;
            paying.kind = -1;
            paying.rate = payingRate(keys_[0]);
            facts.cashFlow = paying;
        }
        double total = 0;
        for (const SumChange& change : PostingRules::postingChanges(facts))
            if (keys_[static_cast<int>(change.role)] == key)
                total += change.sum;
        return total;
    }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    double payingRate(std::string_view key) {
        auto found = payingRates_.find(key);
        if (found != payingRates_.end())
            return found->second;
        const double rate = payingRateOf_(std::string(key));
        payingRates_.emplace(std::string(key), rate);
        return rate;
    }

    std::function<double(const std::string&)> payingRateOf_;
    std::unordered_map<std::string, std::int32_t, KeyHash, std::equal_to<>> typeIds_;
    std::unordered_map<std::string, double, KeyHash, std::equal_to<>> payingRates_;
    PostingFacts facts_;
    std::string_view keys_[4];
};

} // namespace

double BalanceLogic::foldSum(const Balance& account, bool cleared, const SumFilter& filter) {
    auto store = provider();
    if (!store)
        return 0;
    // One snapshot of the rows: no posting stores a row or moves a sum while they are read.
    auto writing = store->lockForWriting();
    PostingAccount self = countingTerms(*store, account);
    if (self.kind == Balance::kAsset)
        self.latestSaleDate = latestSale(*store, account, filter.excluding, filter.before);

    const bool keyGiven = !account.primaryKey().empty();
    std::string sql = std::string(kCountedColumns) + " FROM `transactions` WHERE " +
                      (cleared ? "`isCleared`=1 AND " : "") +
                      "(`transactionClassType`=0 OR `transactionClassType`=3) AND `isDeleted`=0 "
                      "AND `primaryKey`<>?2 AND (`cashFlowPrimaryKey`=?1 OR " +
                      keyedLookup("`secondCashFlowPrimaryKey`", "=?1", keyGiven) + " OR " +
                      keyedLookup("`assetsPrimaryKey`", "=?1", keyGiven) + " OR " +
                      keyedLookup("`liabilitiesPrimaryKey`", "=?1", keyGiven) + ")";
    if (filter.before && filter.throughTransaction)
        sql += " AND (`date`<?3 OR (`date`=?3 AND rowid<=(SELECT rowid FROM `transactions` "
               "WHERE `primaryKey`=?4)))";
    else if (filter.before)
        sql += " AND `date`<?3";
    Statement statement = store->prepareStatement(sql);
    sqliteBindString(statement, 1, account.primaryKey());
    sqliteBindString(statement, 2, filter.excluding);
    if (filter.before)
        sqliteBindInt64(statement, 3, *filter.before);
    if (filter.before && filter.throughTransaction)
        sqliteBindString(statement, 4, *filter.throughTransaction);

    AccountSumFolder folder(
        [this, &store](const std::string& key) { return storedRateOf(*store, key); });
    double total = 0;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        folder.read(statement);
        total += folder.changeOf(account.primaryKey(), self);
    }
    return total;
}

std::vector<BalanceLogic::CountedSums>
BalanceLogic::countSumsInOnePass(const std::vector<std::shared_ptr<Balance>>& accounts) {
    std::vector<CountedSums> sums(accounts.size());
    auto store = provider();
    if (!store || accounts.empty())
        return sums;
    auto writing = store->lockForWriting();
    // The accounts by key (an account given twice is counted once and copied).
    std::unordered_map<std::string_view, std::size_t> indexOfKey;
    std::vector<PostingAccount> selves(accounts.size());
    for (std::size_t index = 0; index < accounts.size(); ++index) {
        if (!accounts[index])
            continue;
        indexOfKey.emplace(accounts[index]->primaryKey(), index);
        selves[index] = countingTerms(*store, *accounts[index]);
        sums[index].useReconcile = selves[index].useReconcile;
    }
    {
        // The newest sale of every asset, as each asset's own count looks it up.
        Statement sales = store->prepareStatement(
            "SELECT `assetsPrimaryKey`, MAX(`date`) FROM `transactions` WHERE "
            "`transactionTypePrimaryKey`=? AND `primaryKey`<>'' GROUP BY `assetsPrimaryKey`");
        sqliteBindString(sales, 1, kAssetSaleKey);
        while (store->sqlite3Step(sales) == SQLITE_ROW) {
            auto found = indexOfKey.find(countedText(sales, 0));
            if (found != indexOfKey.end() && selves[found->second].kind == Balance::kAsset &&
                !sqliteColumnIsNull(sales, 1))
                selves[found->second].latestSaleDate =
                    static_cast<std::int64_t>(sqliteColumnDouble(sales, 1));
        }
    }
    Statement statement = store->prepareStatement(
        std::string(kCountedColumns) +
        ", `isCleared` FROM `transactions` WHERE (`transactionClassType`=0 OR "
        "`transactionClassType`=3) AND `isDeleted`=0");
    AccountSumFolder folder(
        [this, &store](const std::string& key) { return storedRateOf(*store, key); });
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        folder.read(statement);
        const bool isCleared = sqliteColumnInt(statement, kClearedColumn) == 1;
        for (int role = 0; role < 4; ++role) {
            const std::string_view key = folder.key(role);
            if (key.empty())
                continue;
            bool seen = false;
            for (int earlier = 0; earlier < role; ++earlier)
                seen = seen || folder.key(earlier) == key;
            auto found = seen ? indexOfKey.end() : indexOfKey.find(key);
            if (found == indexOfKey.end())
                continue;
            const double change = folder.changeOf(key, selves[found->second]);
            sums[found->second].sum += change;
            if (isCleared)
                sums[found->second].clearedSum += change;
        }
    }
    for (std::size_t index = 0; index < accounts.size(); ++index)
        if (accounts[index])
            sums[index] = sums[indexOfKey.at(accounts[index]->primaryKey())];
    return sums;
}

double BalanceLogic::getSumForObjectBeforeTransaction(
    const std::shared_ptr<Balance>& account, const std::shared_ptr<Transaction>& transaction,
    std::optional<platform::Date> date, bool cleared, bool includeTransactions) {
    if (!account || (!transaction && !date))
        return 0;
    SumFilter filter;
    if (transaction) {
        date = transaction->date();
        if (includeTransactions)
            filter.throughTransaction = transaction->primaryKey();
        else
            filter.excluding = transaction->primaryKey();
    }
    filter.before = static_cast<std::int64_t>(timeInterval(date));
    return foldSum(*account, cleared, filter);
}

double
BalanceLogic::getSumForObjectBeforeTransaction(const std::shared_ptr<Balance>& account,
                                               const std::shared_ptr<Transaction>& transaction,
                                               bool cleared) {
    return getSumForObjectBeforeTransaction(account, transaction, std::nullopt, cleared, false);
}

std::vector<std::shared_ptr<Balance>> BalanceLogic::liveAccountsOfKind(std::int32_t kind) {
    return getArrayByBalanceTypeShowDeletedRecords(kind, false).value_or(Accounts{});
}

double BalanceLogic::getSumByBalanceType(std::int32_t kind) {
    double total = 0;
    for (const auto& account : liveAccountsOfKind(kind))
        total += account->defaultCurrencySum();
    return total;
}

double BalanceLogic::getSumBeforeTransaction(const std::shared_ptr<Transaction>& transaction,
                                             std::int32_t kind) {
    double total = 0;
    for (const auto& account : liveAccountsOfKind(kind))
        total += getSumForObjectBeforeTransaction(account, transaction) /
                 Currency::usableRateOf(account->currency());
    return total;
}

double BalanceLogic::getSumForDate(
    platform::Date date, const std::optional<std::vector<std::shared_ptr<Balance>>>& cashflowArray,
    const std::shared_ptr<Currency>& currency) {
    std::vector<std::shared_ptr<Balance>> accounts;
    if (cashflowArray) {
        accounts = *cashflowArray;
    } else {
        accounts = liveAccountsOfKind(Balance::kCash);
        auto cards = liveAccountsOfKind(Balance::kCreditCard);
        accounts.insert(accounts.end(), cards.begin(), cards.end());
    }
    // Each account counts in its own currency; the total is in the currency asked for.
    const double targetRate = Currency::usableRateOf(currency);
    double total = 0;
    for (const auto& account : accounts) {
        if (!account)
            continue;
        const double sum = getSumForObjectBeforeTransaction(account, nullptr, date, false, false) /
                           Currency::usableRateOf(account->currency()) * targetRate;
        total += account->isAsset() ? sum : -sum;
    }
    return total;
}

BalanceLogic::RunningBalances BalanceLogic::setBalanceForTransactionsInArray(
    const std::vector<std::shared_ptr<Transaction>>& rows,
    const std::shared_ptr<Balance>& account) {
    RunningBalances balances;
    auto store = provider();
    if (!store || !account || rows.empty())
        return balances;
    auto transactions = store->getLogicForType<Transaction>();
    double running = getSumForObjectBeforeTransaction(account, rows.back());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!*row)
            continue;
        running += transactions->transactionSumForBalance(account, *row);
        if (account->balanceType() == Balance::kAsset &&
            (*row)->typeIdentifier() == PostingRules::kAssetSale)
            running = 0;
        balances[(*row)->primaryKey()] = running;
    }
    return balances;
}

BalanceLogic::RunningBalances BalanceLogic::setBalanceForTransactionsInNotOrderArray(
    const std::vector<std::shared_ptr<Transaction>>& rows,
    const std::shared_ptr<Balance>& account) {
    RunningBalances balances;
    if (!account)
        return balances;
    for (const auto& row : rows)
        if (row)
            balances[row->primaryKey()] =
                getSumForObjectBeforeTransaction(account, row, std::nullopt, false, true);
    return balances;
}

} // namespace ledrix
