// The questions a statement import asks of the stored transactions: whether an entry was
// imported already, which stored transactions may duplicate new statement rows, which category
// earlier imports with the same SIC code or payee received, when the account's imported history
// begins; and the counts of the usage statistics.
//
// Every value is bound, the keys of categories and accounts included. The duplicate test reads
// the account's rows of the statement's whole date span once and matches the conditions in
// memory, so a statement of hundreds of rows costs one indexed read instead of a statement of
// hundreds of OR terms per row.
#include "logic/import/ofx_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/reference/category_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/profile_schema.h"
#include "store/stored_date.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace ledrix {
namespace {

// A condition to append after an AND: it drops the rows of two transaction types, named by their
// fixed keys. The brackets keep it one unit beside other conditions. A row whose type key is NULL
// fails it too, since comparing with NULL is not true in SQL.
constexpr const char* kWithoutSystemTransactions =
    "(`transactionTypePrimaryKey`<>'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' AND "
    "`transactionTypePrimaryKey`<>'F9EA3B78-2BED-11DE-829A-8CA455D89593')";

// The cast drops a fraction toward zero, so 86400.9 becomes 86400. Date bounds pass through here
// before they are bound as integers.
std::int64_t wholeSeconds(platform::Date date) {
    return static_cast<std::int64_t>(timeInterval(date));
}

// Expects a statement with its values already bound, whose first column is the count. A step that
// gives no row yields 0, so a failed query looks the same as an empty one.
int countOf(BaseProvider& store, Statement& statement) {
    return store.sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : 0;
}

// The imported transactions a statement over `transactions` answers, each with its statement
// entry; a row whose entry is gone is left out.
TransactionLogic::OfxTransactions ofxRowsOf(TransactionLogic& logic, BaseProvider& store,
                                            Statement& statement) {
    TransactionLogic::OfxTransactions rows;
    auto entries = store.getLogicForType<Ofx>();
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        // The row is mapped while the statement stands on it, so this must come before the next
        // step.
        auto t = std::dynamic_pointer_cast<Transaction>(
            logic.getObjectWithStatementCash(statement, true));
        // A row that could not be mapped gets no entry either, so the one test below drops both
        // cases.
        auto entry = t ? entries->ofx(t->ofxId()) : nullptr;
        if (!entry)
            continue;
        auto row = std::make_shared<OfxTransaction>();
        // The move comes after the entry lookup, which still needed the transaction for its key.
        row->transaction = std::move(t);
        row->ofx = std::move(entry);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

// Looks the key up in all accounts and takes the first row the query gives. There is no test of
// `isDeleted`, so a transaction marked deleted still answers for its entry.
std::shared_ptr<Transaction> TransactionLogic::getTransactionByOfxId(const std::string& ofxId) {
    auto store = provider();
    // Every transaction that was not imported has the empty key.
    if (!store || ofxId.empty())
        return nullptr;
    Statement statement =
        store->prepareStatement(std::string("SELECT * FROM `transactions` WHERE `ofxId`=? AND ") +
                                kWithoutSystemTransactions);
    sqliteBindString(statement, 1, ofxId);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
}

// Shared by the existence test and the lookup within one account, so both apply the same
// conditions. Without a store or a key it returns an empty statement. Both callers step that
// without a check of their own and count on it giving no row.
Statement TransactionLogic::statementTransactionByOfxId(const std::string& ofxId,
                                                        const std::string& cashFlowPK) {
    auto store = provider();
    if (!store || ofxId.empty())
        return {};
    Statement statement =
        store->prepareStatement(std::string("SELECT * FROM `transactions` WHERE `ofxId` = ? AND ") +
                                kWithoutSystemTransactions + " AND `cashFlowPrimaryKey` = ?");
    sqliteBindString(statement, 1, ofxId);
    sqliteBindString(statement, 2, cashFlowPK);
    return statement;
}

// Answers from the first step alone and maps no record, which makes it cheaper than fetching the
// transaction when just a yes or no is needed.
bool TransactionLogic::existTransactionByOfxId(const std::string& ofxId,
                                               const std::string& cashFlowPK) {
    auto store = provider();
    if (!store)
        return false;
    Statement statement = statementTransactionByOfxId(ofxId, cashFlowPK);
    return store->sqlite3Step(statement) == SQLITE_ROW;
}

// Unlike the overload without an account, this one finds the entry only where the given account is
// the transaction's `cashFlowPrimaryKey`. An account that stands in `secondCashFlowPrimaryKey`
// does not match.
std::shared_ptr<Transaction>
TransactionLogic::getTransactionByOfxId(const std::string& ofxId, const std::string& cashFlowPK) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = statementTransactionByOfxId(ofxId, cashFlowPK);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
}

TransactionLogic::OfxTransactions TransactionLogic::getOfxTransactionsArray(bool isIncome) {
    OfxTransactions rows;
    auto store = provider();
    if (!store)
        return rows;
    // Type identifiers by side: the first row is used when `isIncome` is false, the second when it
    // is true. Each row must keep three values, because the query has three placeholders and the
    // loop below binds three.
    const std::int32_t sides[2][3] = {{0, 3, 6}, {1, 4, 5}};
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE `ofxId`<>'' AND `transactionTypePrimaryKey` IN "
        "(?,?,?)");
    // SQLite numbers parameters from 1, hence i + 1. For income the identifiers 1, 4 and 5 are
    // turned into type keys and bound to parameters 1, 2 and 3.
    for (int i = 0; i < 3; ++i)
        sqliteBindString(
            statement, i + 1,
            TransactionType::primaryKeyForIndentifier(sides[isIncome ? 1 : 0][i]).value_or(""));
    // The query sets no order, so callers must not rely on one.
    rows = ofxRowsOf(*this, *store, statement);
    return rows;
}

// Lists the imported transactions of one category, newest first. Rows marked deleted are included,
// and rows whose statement entry no longer exists are dropped by ofxRowsOf.
TransactionLogic::OfxTransactions
TransactionLogic::getOfxTransactionsArrayByCategory(const std::string& categoryPrimaryKey) {
    OfxTransactions rows;
    auto store = provider();
    if (!store)
        return rows;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE `ofxId`<>'' AND `categoryPrimaryKey`=?");
    sqliteBindString(statement, 1, categoryPrimaryKey);
    rows = ofxRowsOf(*this, *store, statement);
    // The import row has no date of its own: its transaction's date orders it.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        // The strict comparison puts later dates first and leaves equal dates in the order they
        // were read: 100, 300, 300 becomes 300, 300, 100. A >= here would break the ordering that
        // std::stable_sort requires.
        return timeInterval(a->transaction->date()) > timeInterval(b->transaction->date());
    });
    return rows;
}

namespace {

// The category of the first row, or of the first row whose category exists when `skipMissing`.
std::shared_ptr<Categories> lastCategory(BaseProvider& store, Statement& statement,
                                         bool skipMissing) {
    // The statement must give category keys in its first column, newest transaction first, because
    // the first acceptable row wins.
    auto categories = store.getLogicForType<Categories>();
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        auto category = categories->category(sqliteColumnString(statement, 0));
        // Suppose the newest row names a category that is gone and the next one a category that
        // exists. With `skipMissing` false the search ends at the newest row and returns null;
        // with true it goes on and returns the second category.
        if (category || !skipMissing)
            return category;
    }
    return nullptr;
}

} // namespace

// Of the two given categories, returns the one used by the latest transaction whose statement
// entry has this SIC code. The inner query collects the entries with the code, and the outer one
// keeps the transactions that point to them.
std::shared_ptr<Categories> TransactionLogic::getLastCategoryByOfxTransactionsSIC(
    const std::string& category1, const std::string& category2, const std::string& sic) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT `categoryPrimaryKey` FROM `transactions` WHERE (`ofxId`<>'' AND "
        "(`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?) AND `ofxId` IN (SELECT `primaryKey` "
        "FROM `ofx` WHERE `SIC` = ?)) ORDER BY `date` DESC");
    // The values must stand in the order of the question marks: both category keys first, then the
    // code for the inner query.
    sqliteBindValues(statement, {category1, category2, sic});
    // Just the newest match counts: if its category cannot be found, the answer is null and no
    // older row is tried.
    return lastCategory(*store, statement, false);
}

// Works like the SIC lookup but compares the entry's payee, as a whole value and not as a part of
// the text. Here too the newest match decides alone, even when its category is missing.
std::shared_ptr<Categories> TransactionLogic::getLastCategoryByOfxTransactionsPAYEE(
    const std::string& category1, const std::string& category2, const std::string& payee) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT `categoryPrimaryKey` FROM `transactions` WHERE (`ofxId`<>'' AND "
        "(`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?) AND `ofxId` IN (SELECT `primaryKey` "
        "FROM `ofx` WHERE `PAYEE` = ?)) ORDER BY `date` DESC");
    sqliteBindValues(statement, {category1, category2, payee});
    return lastCategory(*store, statement, false);
}

// The broadest of the three lookups, since it asks nothing of the statement entry. It also differs
// in passing true: rows whose category is missing are skipped until one is found or the rows run
// out.
std::shared_ptr<Categories>
TransactionLogic::getLastCategoryByOfxTransactions(const std::string& category1,
                                                   const std::string& category2) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT `categoryPrimaryKey` FROM `transactions` WHERE (`ofxId`<>'' AND "
        "(`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?)) ORDER BY `date` DESC");
    sqliteBindValues(statement, {category1, category2});
    return lastCategory(*store, statement, true);
}

// Counts in SQL without looking up the entries, so the number can be higher than the length of
// getOfxTransactionsArrayByCategory, which leaves out rows whose entry is gone.
int TransactionLogic::ofxTransactionsArrayCountByCategory(const std::string& categoryPrimaryKey) {
    auto store = provider();
    if (!store)
        return 0;
    Statement statement = store->prepareStatement(
        "SELECT count(*) FROM `transactions` WHERE `ofxId`<>'' AND `categoryPrimaryKey`=?");
    sqliteBindString(statement, 1, categoryPrimaryKey);
    return countOf(*store, statement);
}

std::vector<std::shared_ptr<Categories>>
TransactionLogic::getCategoryArrayByOfxTransactionSIC(const OfxTransaction& row) {
    std::vector<std::shared_ptr<Categories>> result;
    auto store = provider();
    // An empty code must stop here, otherwise it would match the entries stored with an empty code
    // and suggest their unrelated categories.
    if (!store || !row.ofx || row.ofx->SIC().empty() || !row.transaction)
        return result;
    Statement statement = store->prepareStatement(
        "SELECT `categoryPrimaryKey` FROM `transactions` WHERE `ofxId`<>'' AND `ofxId` IN "
        "(SELECT `primaryKey` FROM `ofx` WHERE `SIC` = ?)");
    sqliteBindString(statement, 1, row.ofx->SIC());
    auto categories = store->getLogicForType<Categories>();
    const bool income = row.transaction.isIncome();
    // One entry per earlier import: how often a category was chosen weighs in the import.
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        auto category = categories->category(sqliteColumnString(statement, 0));
        // Keeps categories on the same side, income or expense, as the row being imported. Keys
        // that no longer name a category are dropped.
        if (category && category->isIncome() == income)
            result.push_back(std::move(category));
    }
    return result;
}

// Collects the categories earlier transactions with the same payee received, on the side of the
// given row. In contrast to the SIC version each category appears once, so the result says nothing
// about how often it was chosen.
std::vector<std::shared_ptr<Categories>> TransactionLogic::getCategoryArrayByOfxTransactionPAYEE(
    const OfxTransaction& row, const std::vector<std::shared_ptr<Categories>>& categoryArray) {
    std::vector<std::shared_ptr<Categories>> result;
    auto store = provider();
    if (!store || !row.ofx || row.ofx->PAYEE().empty() || !row.transaction)
        return result;
    std::string sql = "SELECT `categoryPrimaryKey` FROM `transactions` WHERE `ofxId`<>'' AND "
                      "`ofxId` IN (SELECT `primaryKey` FROM `ofx` WHERE `PAYEE` = ?)";
    const std::vector<std::string> narrowTo = primaryKeysOf(categoryArray);
    // An empty `categoryArray` means no narrowing at all, not an empty result. It also avoids
    // building an IN list around no keys.
    if (!narrowTo.empty()) {
        sql += " AND `categoryPrimaryKey` IN (?";
        // The first placeholder is already in the text, so the loop starts at 1: three keys give
        // (?,?,?).
        for (std::size_t i = 1; i < narrowTo.size(); ++i)
            sql += ",?";
        sql += ')';
    }
    Statement statement = store->prepareStatement(sql);
    sqliteBindString(statement, 1, row.ofx->PAYEE());
    // Parameter 1 is the payee, so the keys start at 2: three keys take parameters 2, 3 and 4. The
    // list must not change between building the text and binding.
    for (std::size_t i = 0; i < narrowTo.size(); ++i)
        sqliteBindString(statement, static_cast<int>(i + 2), narrowTo[i]);
    auto categories = store->getLogicForType<Categories>();
    const bool income = row.transaction.isIncome();
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        auto category = categories->category(sqliteColumnString(statement, 0));
        // std::find compares the pointers, not the keys, so a repeat is recognised when the lookup
        // returns the same object for the same key.
        if (category && category->isIncome() == income &&
            std::find(result.begin(), result.end(), category) == result.end())
            result.push_back(std::move(category));
    }
    return result;
}

// Finds stored transactions that may duplicate new statement rows, in two stages: SQL narrows by
// account and overall date span, then each row is tested in memory against the conditions' own
// sums and dates.
TransactionLogic::OfxTransactions TransactionLogic::getConfirmationTransactionsArrayForConditions(
    const std::vector<DuplicateCondition>& conditions, const Balance& account) {
    OfxTransactions rows;
    auto store = provider();
    if (!store || conditions.empty())
        return rows;
    // Windows by sum: a row is a candidate when a condition of its exact sum covers its date.
    std::multimap<double, std::pair<std::int64_t, std::int64_t>> windows;
    // Starting from the first condition gives the minimum and maximum real values to grow from.
    // This needs at least one condition, which the check above ensures.
    std::int64_t first = wholeSeconds(conditions.front().from);
    std::int64_t last = wholeSeconds(conditions.front().to);
    for (const DuplicateCondition& condition : conditions) {
        const std::int64_t from = wholeSeconds(condition.from);
        const std::int64_t to = wholeSeconds(condition.to);
        // A multimap because several statement rows may share a sum, each with its own window; a
        // plain map would keep one of them.
        windows.emplace(condition.sum, std::make_pair(from, to));
        first = std::min(first, from);
        last = std::max(last, to);
    }
    // ?1 is used for both account columns, so the key is bound once. Ordering by date and then
    // `rowid` gives candidates of the same date a fixed order.
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND (`cashFlowPrimaryKey` = ?1 OR " +
        keyedLookup("`secondCashFlowPrimaryKey`", " = ?1", !account.primaryKey().empty()) +
        ") AND `date` >= ?2 AND `date` <= ?3 ORDER BY `date`, `transactions`.`rowid`");
    sqliteBindString(statement, 1, account.primaryKey());
    sqliteBindInt64(statement, 2, first);
    sqliteBindInt64(statement, 3, last);
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        // Columns 1 and 4 of SELECT * are read as sum and date, so these numbers depend on the
        // column order of `transactions` and must change with it.
        const double sum = sqliteColumnDouble(statement, 1);
        const double date = sqliteColumnDouble(statement, 4);
        // The sums must be equal as doubles, sign included: 10.0 finds neither -10.0 nor 10.01.
        const auto [begin, end] = windows.equal_range(sum);
        // The span of the query is wider than the single windows. With windows 100 to 200 and 500
        // to 600 for sum 10, a row of that sum at 300 is read but rejected here, while one at 200
        // passes, since both ends count. A row covered by several windows is still added once.
        const bool covered = std::any_of(begin, end, [date](const auto& window) {
            return date >= static_cast<double>(window.second.first) &&
                   date <= static_cast<double>(window.second.second);
        });
        if (!covered)
            continue;
        // Mapping waits until the row has matched, so the rejected rows of the span cost two
        // column reads and a lookup.
        auto t =
            std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
        if (!t)
            continue;
        // `ofx` is left unset here, unlike in the rows built by ofxRowsOf, so users of this result
        // must not expect a statement entry.
        auto row = std::make_shared<OfxTransaction>();
        row->transaction = std::move(t);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The account may stand on either side of the transaction, and the sum must match exactly. If
// several rows fit, the first one the query gives is returned, with no order set.
std::shared_ptr<Transaction>
TransactionLogic::getTransactionByCheckNumber(const std::string& checkNumber, double sum,
                                              const Balance& account) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE (`cashFlowPrimaryKey` = ?1 OR " +
        keyedLookup("`secondCashFlowPrimaryKey`", " = ?1", !account.primaryKey().empty()) +
        ") AND `checkNumber` = ?2 AND `sum` = ?3 AND `isDeleted` = 0");
    sqliteBindValues(statement, {account.primaryKey(), checkNumber, sum});
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
}

// Returns the earliest date, despite the name: the order is ascending and LIMIT 1 keeps the first
// row. A transaction counts when it has an entry key or class type 3; no such row gives nullopt.
std::optional<platform::Date>
TransactionLogic::getLastDateDCTransactionForCashFlow(const Balance& account) {
    auto store = provider();
    if (!store)
        return std::nullopt;
    Statement statement = store->prepareStatement(
        "SELECT `date` FROM `transactions` WHERE (`cashFlowPrimaryKey` = ?1 OR " +
        keyedLookup("`secondCashFlowPrimaryKey`", " = ?1", !account.primaryKey().empty()) +
        ") AND (`ofxId`<>'' OR `transactionClassType` = 3) AND `isDeleted` = 0 ORDER BY `date` "
        "LIMIT 1");
    sqliteBindString(statement, 1, account.primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return std::nullopt;
    return dateWithTimeInterval(sqliteColumnDouble(statement, 0));
}

// The join supplies the identifier for the limit below 7. A transaction whose type key has no row
// in `transactionType` is therefore not counted.
int TransactionLogic::getTransactionsCount() {
    auto store = provider();
    if (!store)
        return 0;
    Statement statement = store->prepareStatement(
        "SELECT count(`transactions`.`primaryKey`) FROM `transactions`, `transactionType` WHERE "
        "`transactions`.`isDeleted` = 0 AND `transactions`.`transactionTypePrimaryKey` = "
        "`transactionType`.`primaryKey` AND `transactionType`.`identifier` < 7");
    return countOf(*store, statement);
}

int TransactionLogic::getStatisticRegisteredTransactionsCount(
    const std::optional<platform::Date>& from, const std::optional<platform::Date>& to) {
    auto store = provider();
    if (!store)
        return 0;
    // The range applies only when both dates are given. With just one of them the date is ignored
    // and the whole class is counted.
    const bool bounded = from && to;
    Statement statement = store->prepareStatement(
        bounded
            ? "SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType` = 0 "
              "AND `date`>=? AND `date`<=?"
            : "SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType` = 0");
    // The unbounded query has no placeholders, so the bindings must follow the same flag that
    // chose the text.
    if (bounded) {
        sqliteBindInt64(statement, 1, wholeSeconds(*from));
        sqliteBindInt64(statement, 2, wholeSeconds(*to));
    }
    return countOf(*store, statement);
}

// Counts class type 3 with both end dates included. As in the other statistics counts by class,
// rows marked deleted are counted too.
int TransactionLogic::getStatisticImportedTransactionsCount(platform::Date from,
                                                            platform::Date to) {
    auto store = provider();
    if (!store)
        return 0;
    Statement statement =
        store->prepareStatement("SELECT count(`primaryKey`) FROM `transactions` WHERE "
                                "`transactionClassType`=3 AND `date`>=? AND `date`<=?");
    sqliteBindInt64(statement, 1, wholeSeconds(from));
    sqliteBindInt64(statement, 2, wholeSeconds(to));
    return countOf(*store, statement);
}

// Class type 2, over all dates.
int TransactionLogic::getStatisticAutomaticTransactionsCount() {
    auto store = provider();
    if (!store)
        return 0;
    Statement statement = store->prepareStatement(
        "SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType`=2");
    return countOf(*store, statement);
}

// Class type 1, over all dates; it differs from the automatic count by that number alone.
int TransactionLogic::getStatisticPlannedTransactionsCount() {
    auto store = provider();
    if (!store)
        return 0;
    Statement statement = store->prepareStatement(
        "SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType`=1");
    return countOf(*store, statement);
}

namespace {

// The account's own transactions (types below 7, not deleted, in any of its roles) that also meet
// `condition` (SQL over `transactions` with the account key as ?1; empty: all of them).
int ownTransactionsCount(BaseProvider& store, const Balance& account, const char* condition) {
    const bool keyGiven = !account.primaryKey().empty();
    // The three account columns are joined by OR, so a transaction in which the account holds two
    // roles is counted once. `condition` is added straight after the closing bracket, so it must
    // be empty or begin with " AND ".
    Statement statement = store.prepareStatement(
        "SELECT count(`transactions`.`primaryKey`) FROM `transactions`, `transactionType` "
        "WHERE `transactions`.`isDeleted` = 0 AND `transactions`.`transactionTypePrimaryKey` "
        "= `transactionType`.`primaryKey` AND `transactionType`.`identifier` < 7 AND "
        "(`transactions`.`cashFlowPrimaryKey` = ?1 OR " +
        keyedLookup("`transactions`.`liabilitiesPrimaryKey`", " = ?1", keyGiven) + " OR " +
        keyedLookup("`transactions`.`secondCashFlowPrimaryKey`", " = ?1", keyGiven) + ")" +
        condition);
    sqliteBindString(statement, 1, account.primaryKey());
    return countOf(store, statement);
}

} // namespace

int TransactionLogic::transactionsCountForBalance(const Balance& account) {
    auto store = provider();
    return store ? ownTransactionsCount(*store, account, "") : 0;
}

// Counts the account's transactions whose entry key does not end in # and the account key. For key
// K1 the last three characters are compared: A#77#K1 ends in #K1 and is left out, A#77#K2 is
// counted. NULL needs its own test, since the other comparisons would not be true for it. An entry
// imported for the other account of a transfer counts here as not imported.
int TransactionLogic::transactionsNotImportedCountForBalance(const Balance& account) {
    auto store = provider();
    // An entry's OFX key is "statement account#FITID#account key".
    return store ? ownTransactionsCount(*store, account,
                                        " AND (`transactions`.`ofxId` IS NULL OR "
                                        "length(`transactions`.`ofxId`) <= length(?1) OR "
                                        "substr(`transactions`.`ofxId`, -length(?1) - 1) <> '#' "
                                        "|| ?1)")
                 : 0;
}

// Goes by class type 3 and looks at `cashFlowPrimaryKey` alone, whereas the not-imported count
// goes by the entry key and includes the other account roles. The two numbers therefore need not
// add up to transactionsCountForBalance.
int TransactionLogic::transactionsImportedCountForBalance(const Balance& account,
                                                          platform::Date from, platform::Date to) {
    auto store = provider();
    if (!store)
        return 0;
    Statement statement = store->prepareStatement(
        "SELECT count(`transactions`.`primaryKey`) FROM `transactions`, `transactionType` WHERE "
        "`transactions`.`transactionClassType`= 3 AND `transactions`.`isDeleted` = 0 AND "
        "`transactions`.`cashFlowPrimaryKey` = ? AND `transactions`.`transactionTypePrimaryKey` = "
        "`transactionType`.`primaryKey` AND `transactionType`.`identifier` < 7 AND "
        "`transactions`.`date`>=? AND `transactions`.`date`<=?");
    sqliteBindString(statement, 1, account.primaryKey());
    sqliteBindInt64(statement, 2, wholeSeconds(from));
    sqliteBindInt64(statement, 3, wholeSeconds(to));
    return countOf(*store, statement);
}

} // namespace ledrix
