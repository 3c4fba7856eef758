// The read-only transaction queries of screens, reports and exports: account registers, lists by
// class type, the filtered lists (whole, page by page and streamed), the report list and the
// existence test of a plan occurrence. Each runs one statement (or one per batch of accounts)
// with every value bound, and hands out the identity map's records.
//
// The bounds differ by design and callers rely on them: registers end strictly before the last
// second of the end day, the class-type and filtered lists include it, and the report list ends
// strictly before its end date without extending it.
#include "logic/accounts/balance_logic.h"
#include "logic/reference/periodicity_logic.h"
#include "logic/rules/array_methods.h"
#include "logic/transactions/transaction_condition.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/open_data_store.h"
#include "store/profile_schema.h"
#include "store/report_provider.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <variant>

namespace ledrix {
namespace {

// The last second of a day whose start was given.
constexpr std::int64_t kEndOfDay = 86399;
// Four comparisons per account kept well under the old 999-parameter limit of SQLite builds.
constexpr std::size_t kAccountsPerStatement = 247;

// The text opens with AND, so it can only follow a condition already in the WHERE clause. It holds
// no parameter, so adding or leaving it out does not shift the numbers of the bound values. In SQL
// a NULL compared with <> is not true, so rows without a type key are dropped as well.
constexpr const char* kWithoutSystemTransactions =
    " AND (`transactionTypePrimaryKey`<>'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' AND "
    "`transactionTypePrimaryKey`<>'F9EA3B78-2BED-11DE-829A-8CA455D89593')";

// The cast cuts the fraction off towards zero: 100.9 gives 100 and -100.9 gives -100. Bounds made
// from it are therefore whole seconds, while stored dates are read as doubles elsewhere and may
// carry a fraction.
std::int64_t wholeSeconds(platform::Date date) {
    return static_cast<std::int64_t>(timeInterval(date));
}

// Values collected while a statement's text is built, bound in the same order afterwards.
class Parameters {
public:
    // Appends "?" and remembers the value.
    void add(std::string& sql, std::variant<std::int64_t, double, std::string> value) {
        // The mark and its value are added together, which keeps the nth question mark of the text
        // paired with the nth entry of values_. A question mark written into the text by hand
        // would shift every later binding.
        sql += '?';
        values_.push_back(std::move(value));
    }
    // Appends "(?,?,...)" for the values.
    template <class Values> void addList(std::string& sql, const Values& values) {
        // Two values give "(?,?)" and an empty list gives "()". The callers here leave out the
        // whole IN test when their list is empty, so an empty list there means no restriction
        // rather than no match.
        sql += '(';
        bool first = true;
        for (const auto& value : values) {
            if (!first)
                sql += ',';
            first = false;
            // The loop variable is a const reference, and is_integral is false for reference
            // types, so the type is decayed first. Without that, integers would take the string
            // branch.
            if constexpr (std::is_integral_v<std::decay_t<decltype(value)>>)
                add(sql, static_cast<std::int64_t>(value));
            else
                add(sql, std::string(value));
        }
        sql += ')';
    }
    // SQLite numbers parameters from 1, hence the start value. The statement must come from the
    // very text that add and addList wrote to, with no other parameters in it.
    void bind(Statement& statement) const {
        int index = 1;
        for (const auto& value : values_) {
            if (const auto* integer = std::get_if<std::int64_t>(&value))
                sqliteBindInt64(statement, index, *integer);
            else if (const auto* real = std::get_if<double>(&value))
                sqliteBindDouble(statement, index, *real);
            else
                sqliteBindString(statement, index, std::get<std::string>(value));
            ++index;
        }
    }

private:
    std::vector<std::variant<std::int64_t, double, std::string>> values_;
};

} // namespace

// Builds the WHERE text of the filtered lists and appends its values in the same order: start,
// end, then those of the condition. A caller must put this text before any parameter of its own
// and add its own values afterwards. The text carries neither WHERE nor a leading AND.
std::string TransactionLogic::filteredListCondition(const TransactionFilter& filter,
                                                    BoundParameters& values,
                                                    std::optional<double> laterStart) {
    const double start = static_cast<double>(wholeSeconds(filter.from));
    // The later of the two starts wins, so a page key can narrow the filter's range but never
    // widen it: with a start of 1000, a key at 1500.5 gives 1500.5 and a key at 900 gives 1000.
    // The comparison is made in doubles to keep the fraction of the key's date.
    values.add(laterStart && *laterStart > start ? *laterStart : start);
    values.add(wholeSeconds(filter.to) + kEndOfDay);
    const TransactionCondition condition(transactionFilterKeysOf(filter));
    values.append(condition.values());
    // The tests of the condition come after the two date marks, matching the order in which the
    // values were added above.
    return "isDeleted=0 AND `date`>=? AND `date`<=?" + condition.andTests();
}

// Translates a filter into the keys that TransactionCondition takes, so that every reader of the
// filtered lists tests the same things.
TransactionFilterKeys transactionFilterKeysOf(const TransactionFilter& filter) {
    TransactionFilterKeys keys;
    // Mind the near-equal names: the filter's classTypes go to transactionClassTypes, while its
    // classType goes to classTypes further down. Swapping them would test the wrong column.
    keys.transactionClassTypes = filter.classTypes;
    // The sense is turned round here: the filter says whether to show system transactions, the
    // keys say whether to leave them out.
    keys.withoutSystemTransactions = !filter.showSystemTransaction;
    keys.transactionTypes = filter.transactionType;
    keys.classTypes = filter.classType;
    keys.payees = filter.payee;
    keys.clearedTransaction = filter.clearedTransaction;
    keys.cashFlows = filter.cashFlow;
    keys.categories = filter.category;
    keys.categoryRule = CategoryRule::ChosenOnly;
    return keys;
}

// Lists the rows of classes 0 and 3 that name one of the accounts in any of four account columns.
// The accounts are read batch by batch, the results joined, repeated records removed and the whole
// sorted once at the end.
TransactionLogic::Transactions TransactionLogic::getTransactionArrayByBalanceArray(
    const std::vector<std::shared_ptr<Balance>>& accounts, platform::Date begin,
    platform::Date end) {
    Transactions found;
    auto store = provider();
    if (!store || accounts.empty())
        return found;
    std::vector<std::string> keys = primaryKeysOf(accounts);
    // 600 accounts are read as 0 to 246, 247 to 493 and 494 to 599. As each key is bound once, a
    // full batch needs 247 + 2 = 249 parameters.
    for (std::size_t first = 0; first < keys.size(); first += kAccountsPerStatement) {
        const std::size_t last = std::min(keys.size(), first + kAccountsPerStatement);
        const std::vector<std::string> batch(keys.begin() + first, keys.begin() + last);
        // Parameters 1 and 2 are the dates; the batch's keys follow once and are named by number
        // in each of the four account columns.
        std::string list = "(";
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (i > 0)
                list += ',';
            // Key 0 becomes ?3 and key 246 becomes ?249. The offset of 3 must agree with the
            // binding loop below.
            list += '?' + std::to_string(i + 3);
        }
        list += ')';
        std::string sql = "SELECT * FROM `transactions` WHERE (`transactionClassType` = 0 OR "
                          "`transactionClassType` = 3) AND `date` >= ?1 AND `date` < ?2 AND "
                          "`isDeleted` = 0";
        // Without settings the system transactions stay in the list; they are left out only when
        // settings exist and say not to show them.
        if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
            settings && !settings->showBalanceAdjasment())
            sql += kWithoutSystemTransactions;
        // Because the marks are numbered, the same list can stand in all four tests while its keys
        // are bound a single time. Plain question marks would each need a value of their own.
        const std::string in = " IN " + list;
        // The parentheses around the four tests matter: AND binds tighter than OR, so without them
        // the date, class and deletion tests would apply to the first column only. The ORDER BY
        // covers one batch; the final order comes from the sort at the end.
        sql += " AND (`cashFlowPrimaryKey`" + in + " OR " +
               keyedLookup("`secondCashFlowPrimaryKey`", in, batch) + " OR " +
               keyedLookup("`assetsPrimaryKey`", in, batch) + " OR " +
               keyedLookup("`liabilitiesPrimaryKey`", in, batch) +
               ") ORDER BY `date`, `transactionTypePrimaryKey`, `transactions`.`rowid`";
        Statement statement = store->prepareStatement(sql);
        sqliteBindInt64(statement, 1, wholeSeconds(begin));
        // With an end day starting at 0 the bound is 86399 and the test is strict, so a row at
        // 86398 is listed and one at 86399 is not.
        sqliteBindInt64(statement, 2, wholeSeconds(end) + kEndOfDay);
        for (std::size_t i = 0; i < batch.size(); ++i)
            sqliteBindString(statement, static_cast<int>(i + 3), batch[i]);
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            auto t =
                std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
            if (t)
                found.push_back(std::move(t));
        }
    }
    // A transfer between accounts of two batches is found by both.
    Transactions unique;
    // Duplicates are recognised by address, not by key. This works because the identity map hands
    // out the same object whenever the same row is read again; with freshly made rows it would
    // find none.
    unique.reserve(found.size());
    std::unordered_set<const Transaction*> seen;
    for (auto& t : found) {
        // The raw pointer is taken before the record is moved out of found. The first find is
        // kept, and a repeat stays behind in found and goes away with it.
        if (seen.insert(t.get()).second)
            unique.push_back(std::move(t));
    }
    return sortedByDate(unique, false);
}

// The register of one account is the list version with a single entry, so bounds, classes and the
// setting for system transactions are the same. A null account gives an empty list.
TransactionLogic::Transactions
TransactionLogic::getTransactionArrayByBalance(const std::shared_ptr<Balance>& account,
                                               platform::Date from, platform::Date to) {
    if (!account)
        return {};
    return getTransactionArrayByBalanceArray({account}, from, to);
}

TransactionLogic::Transactions
TransactionLogic::getTransactionArrayOfType(std::int32_t classType, platform::Date from,
                                            platform::Date to, bool showSystemTransactions) {
    // The braces make a list holding the one value; parentheses would make a list of classType
    // zeros instead.
    return getTransactionArrayOfTypes(std::vector<std::int32_t>{classType}, from, to,
                                      showSystemTransactions);
}

// Hands out a bound statement that has not been stepped yet, or an empty one without a store. Rows
// come in no promised order, so a caller that needs one must sort.
Statement
TransactionLogic::statementTransactionArrayOfTypes(const std::vector<std::int32_t>& classTypes,
                                                   platform::Date from, platform::Date to,
                                                   bool showSystemTransactions) {
    auto store = provider();
    if (!store)
        return {};
    Parameters parameters;
    std::string sql = "SELECT * FROM `transactions` WHERE isDeleted=0";
    // An empty list here means every class. The versions that take a TransactionFilter do the
    // opposite and return nothing for an empty list.
    if (!classTypes.empty()) {
        sql += " AND `transactionClassType` IN ";
        parameters.addList(sql, classTypes);
    }
    sql += " AND `date`>=";
    // The values must be added in the order their marks appear in the text: classes, start, end.
    parameters.add(sql, wholeSeconds(from));
    sql += " AND `date`<=";
    parameters.add(sql, wholeSeconds(to) + kEndOfDay);
    if (!showSystemTransactions)
        sql += kWithoutSystemTransactions;
    Statement statement = store->prepareStatement(sql);
    parameters.bind(statement);
    return statement;
}

TransactionLogic::Transactions
TransactionLogic::getTransactionArrayOfTypes(const std::vector<std::int32_t>& classTypes,
                                             platform::Date from, platform::Date to,
                                             bool showSystemTransactions) {
    Transactions result;
    auto store = provider();
    if (!store)
        return result;
    Statement statement =
        statementTransactionArrayOfTypes(classTypes, from, to, showSystemTransactions);
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (auto t =
                std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true)))
            result.push_back(std::move(t));
    }
    // The statement has no ORDER BY, so the order, newest first with equal dates by primary key,
    // comes from this sort alone.
    return sortedByDate(result, false);
}

// Same selection as the version above, narrowed to one class type record. It builds its own text
// because the extra test needs its value bound in place, after the dates.
TransactionLogic::Transactions TransactionLogic::getTransactionArrayOfTypes(
    const std::vector<std::int32_t>& classTypes, platform::Date from, platform::Date to,
    bool showSystemTransactions, const ClassType& classType) {
    Transactions result;
    auto store = provider();
    if (!store)
        return result;
    Parameters parameters;
    std::string sql = "SELECT * FROM `transactions` WHERE isDeleted=0";
    if (!classTypes.empty()) {
        sql += " AND `transactionClassType` IN ";
        parameters.addList(sql, classTypes);
    }
    sql += " AND `date`>=";
    parameters.add(sql, wholeSeconds(from));
    sql += " AND `date`<=";
    parameters.add(sql, wholeSeconds(to) + kEndOfDay);
    // Rows with a NULL class type key never equal the bound key and so are left out.
    sql += " AND `classTypePrimaryKey`=";
    parameters.add(sql, classType.primaryKey());
    if (!showSystemTransactions)
        sql += kWithoutSystemTransactions;
    Statement statement = store->prepareStatement(sql);
    parameters.bind(statement);
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (auto t =
                std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true)))
            result.push_back(std::move(t));
    }
    return sortedByDate(result, false);
}

// Gives either the rows or their count for the same filter. In the count form the limit does not
// cap the number, as LIMIT acts on the single result row; a page key, however, does narrow what is
// counted.
Statement
TransactionLogic::statementTransactionArrayOfTypes(const TransactionFilter& filter, int limit,
                                                   const std::optional<TransactionPageKey>& after,
                                                   bool onlyCount) {
    return onlyCount
               ? filteredListStatement(filter, limit, after, "count(`primaryKey`)", false)
               : filteredListStatement(filter, limit, after, "*, `transactions`.`rowid`", true);
}

// Shared builder of the record, count and read-only row statements. The selected text goes into
// the SQL as it stands, so it must be a constant of the code and hold no parameters: its marks
// would come before those of the condition.
Statement TransactionLogic::filteredListStatement(const TransactionFilter& filter, int limit,
                                                  const std::optional<TransactionPageKey>& after,
                                                  std::string_view selected, bool ordered) {
    auto store = provider();
    // Without a class type nothing can match; no statement is built.
    if (!store || filter.classTypes.empty())
        return {};
    BoundParameters values;
    std::string sql = "SELECT ";
    sql += selected;
    // A later page starts the filter's own date range at the page key: SQLite starts the date
    // index at the first lower bound it is given, so a second bound would have every page read
    // again all the rows before it.
    sql += " FROM `transactions` WHERE " +
           filteredListCondition(filter, values, after ? std::optional(after->date) : std::nullopt);
    // Together with the raised start this keeps just the rows after the key in date and row id
    // order. With a key of date 1000 and row 7, row 8 at 1000 and row 2 at 1001 pass, while rows 5
    // and 7 at 1000 do not.
    if (after) {
        sql += " AND (`date`>? OR `transactions`.`rowid`>?)";
        values.add(after->date);
        values.add(after->rowId);
    }
    // Paging depends on this exact order: the page key holds the same two values, and the row id
    // settles ties between equal dates. Another order would make pages skip or repeat rows.
    if (ordered)
        sql += " ORDER BY `date`, `transactions`.`rowid`";
    // Zero or a negative limit means no limit. This value is added last because its mark is the
    // last in the text.
    if (limit > 0) {
        sql += " LIMIT ?";
        values.add(std::int64_t{limit});
    }
    Statement statement = store->prepareStatement(sql);
    values.bindTo(statement);
    return statement;
}

// Reads one page, or the whole list when the limit is not positive, and notes the key of the last
// row read so that the caller can ask for the next page. Repeat rules are loaded together
// beforehand, since mapping the rows would otherwise read them one at a time.
TransactionPage
TransactionLogic::getTransactionArrayOfTypes(const TransactionFilter& filter, int limit,
                                             const std::optional<TransactionPageKey>& after) {
    TransactionPage page;
    auto store = provider();
    if (!store)
        return page;
    if (limit <= 0 && !after && !filter.classTypes.empty()) {
        // The whole list: its rows' repeat rules in one read rather than one read per row.
        BoundParameters values;
        // Built by the same function as the list's own condition, so the rules loaded are those of
        // the rows read below.
        const std::string condition = filteredListCondition(filter, values);
        store->getLogicForType<Periodicity>()->mapRulesOfTransactions(condition, values);
    }
    Statement statement = statementTransactionArrayOfTypes(filter, limit, after, false);
    const int rowIdColumn = statement ? sqlite3_column_count(statement.handle()) - 1 : 0;
    if (statement && limit > 0) {
        // A page: its rows' repeat rules in one read too. The page is stepped through twice,
        // once for the rules' keys (a page of rows through the date index is cheap), then again.
        std::vector<std::string> ruleKeys;
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            ruleKeys.push_back(sqliteColumnString(statement, kTransactionRuleColumn));
        // A reset takes the statement back to its first row and keeps its bound values, so the
        // second pass needs no new binding.
        sqlite3_reset(statement.handle());
        store->getLogicForType<Periodicity>()->mapRules(ruleKeys);
    }
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        // Set before the record is made, so a row that yields no transaction still moves the key
        // forward. It is taken while the rows ascend; after the sort below, the last record of the
        // page would be its oldest. Column 4 is the date.
        page.last = TransactionPageKey{sqliteColumnDouble(statement, 4),
                                       sqliteColumnInt64(statement, rowIdColumn)};
        if (auto t =
                std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true)))
            page.transactions.push_back(std::move(t));
    }
    // Records are newest first within a page, yet the pages themselves run from oldest to newest.
    // Joining pages end to end therefore does not give a sorted list.
    page.transactions = sortedByDate(page.transactions, false);
    return page;
}

TransactionLogic::Transactions
TransactionLogic::getTransactionArrayOfTypes(const TransactionFilter& filter) {
    // Limit 0 and no key ask for the whole list in one go.
    return getTransactionArrayOfTypes(filter, 0, std::nullopt).transactions;
}

// The reader is called once with everything for fewer than 1000 rows. Otherwise it gets pages of
// up to 1000 and a closing call with an empty list and the last flag set: 2500 rows arrive as
// 1000, 1000, 500 and then none.
void TransactionLogic::transactionArrayOfTypes(const TransactionFilter& filter,
                                               const TransactionReader& reader) {
    streamFilteredList(filter, reader,
                       [this](const TransactionFilter& each, int limit,
                              const std::optional<TransactionPageKey>& after) {
                           return getTransactionArrayOfTypes(each, limit, after);
                       });
}

// Unlike the other lists, this one takes its order straight from SQL: newest first, with no fixed
// order among equal dates. It has no class restriction and leaves out system transactions whatever
// the settings say.
TransactionLogic::Transactions TransactionLogic::getTransactionArrayForReport(platform::Date begin,
                                                                              platform::Date end) {
    Transactions result;
    auto store = provider();
    if (!store)
        return result;
    Statement statement = store->prepareStatement(
        std::string("SELECT * FROM `transactions` WHERE `date`>=? AND `date`<?") +
        kWithoutSystemTransactions + " AND isDeleted=0 ORDER BY `date` DESC");
    sqliteBindInt64(statement, 1, wholeSeconds(begin));
    // For a report on one day starting at 0 the end must be 86400; passing the day's own start as
    // the end would give an empty list.
    sqliteBindInt64(statement, 2, wholeSeconds(end));
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (auto t =
                std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true)))
            result.push_back(std::move(t));
    }
    return result;
}

// Takes the period from the store's report provider; without a store or a provider the list is
// empty.
TransactionLogic::Transactions TransactionLogic::getTransactionArrayForReport() {
    auto dataStore = dataStoreOf(provider());
    auto context = dataStore ? dataStore->reportProvider() : nullptr;
    if (!context)
        return {};
    return getTransactionArrayForReport(context->beginDate(), context->endDate());
}

// Tells whether a row of the plan has a planned date within kPlanDateWindow of the given one, both
// ends included. It compares planDate, not date, so a row entered on another day still counts, and
// it does not look at isDeleted, so rows marked deleted count too.
bool TransactionLogic::isPlannedTransactionExists(const std::string& planPrimaryKey,
                                                  platform::Date date) {
    auto store = provider();
    if (!store)
        return false;
    Statement statement =
        store->prepareStatement("SELECT 1 FROM `transactions` WHERE " +
                                keyedLookup("`planPrimaryKey`", "=?", !planPrimaryKey.empty()) +
                                " AND `planDate` >= ? AND `planDate` <= ? LIMIT 1");
    sqliteBindString(statement, 1, planPrimaryKey);
    sqliteBindInt64(statement, 2, wholeSeconds(date) - kPlanDateWindow);
    sqliteBindInt64(statement, 3, wholeSeconds(date) + kPlanDateWindow);
    return store->sqlite3Step(statement) == SQLITE_ROW;
}

} // namespace ledrix

namespace ledrix {

// An account list that cannot be had is treated like an empty one and gives no transactions.
TransactionLogic::Transactions
TransactionLogic::getAllTransactionArrayByBalanceType(std::int32_t balanceType,
                                                      platform::Date begin, platform::Date end) {
    auto store = provider();
    if (!store)
        return {};
    auto accounts =
        store->getLogicForType<Balance>()->getArrayByBalanceTypeIsList(balanceType, false);
    return accounts ? getTransactionArrayByBalanceArray(*accounts, begin, end) : Transactions{};
}

namespace {
// Joins the accounts of several kinds in the order the kinds are given, skipping a kind whose list
// is not available.
std::vector<std::shared_ptr<Balance>> accountsOfKinds(BaseProvider& store,
                                                      std::initializer_list<std::int32_t> kinds) {
    std::vector<std::shared_ptr<Balance>> all;
    auto logic = store.getLogicForType<Balance>();
    for (std::int32_t kind : kinds) {
        if (auto accounts = logic->getArrayByBalanceTypeIsList(kind, false))
            all.insert(all.end(), accounts->begin(), accounts->end());
    }
    return all;
}
} // namespace

// Kinds 0 to 3 are the union of those used by the two functions below. Going through one call
// matters: a transfer between two of these accounts is listed once.
TransactionLogic::Transactions
TransactionLogic::getAllTransactionArrayForBalance(platform::Date from, platform::Date to) {
    auto store = provider();
    return store
               ? getTransactionArrayByBalanceArray(accountsOfKinds(*store, {0, 1, 2, 3}), from, to)
               : Transactions{};
}

// A row is listed when any of its account columns names an account of kind 0 or 2. One that also
// names an account of kind 1 or 3 appears in getAllLiabilities as well, so adding up both lists
// would count it twice.
TransactionLogic::Transactions TransactionLogic::getAllAssets(platform::Date from,
                                                              platform::Date to) {
    auto store = provider();
    return store ? getTransactionArrayByBalanceArray(accountsOfKinds(*store, {0, 2}), from, to)
                 : Transactions{};
}

TransactionLogic::Transactions TransactionLogic::getAllLiabilities(platform::Date from,
                                                                   platform::Date to) {
    auto store = provider();
    return store ? getTransactionArrayByBalanceArray(accountsOfKinds(*store, {1, 3}), from, to)
                 : Transactions{};
}

// Lists what falls under a category in a period: registered rows as they are, and the other rows
// through their planned occurrences, which take the place of the plan itself.
TransactionLogic::Transactions
TransactionLogic::getTransactionArrayByCategory(const Categories& category, bool isIncomeCategory,
                                                platform::Date from, platform::Date to,
                                                bool showSystemTransactions) {
    Transactions result;
    auto store = provider();
    if (!store)
        return result;
    // Only classes 0 and 3 are held to the start date. Rows of classes 1 and 2 may begin before
    // the period and still have occurrences in it: a monthly plan dated in January must be read
    // for a list of March. The end date applies to all.
    std::string sql = "SELECT * FROM `transactions` WHERE (((`transactionClassType`=0 OR "
                      "`transactionClassType`=3) AND `date`>=?) OR (`transactionClassType`=1 OR "
                      "`transactionClassType`=2)) AND `date`<=? AND `categoryPrimaryKey`=? AND "
                      "`transactionTypePrimaryKey` IN (?,?,?)";
    if (!showSystemTransactions)
        sql += kWithoutSystemTransactions;
    sql += " AND isDeleted=0";
    Statement statement = store->prepareStatement(sql);
    sqliteBindInt64(statement, 1, wholeSeconds(from));
    sqliteBindInt64(statement, 2, wholeSeconds(to) + kEndOfDay);
    sqliteBindString(statement, 3, category.primaryKey());
    // The first row holds the type identifiers for an expense category, the second those for an
    // income category. The three picked fill parameters 4 to 6.
    const std::int32_t side[2][3] = {{0, 3, 6}, {1, 4, 5}};
    for (int i = 0; i < 3; ++i)
        sqliteBindString(
            statement, 4 + i,
            TransactionType::primaryKeyForIndentifier(side[isIncomeCategory ? 1 : 0][i])
                .value_or(""));
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        auto t =
            std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
        if (!t)
            continue;
        if (t->isRegistered()) {
            result.push_back(std::move(t));
            continue;
        }
        // An automatic plan's past dates are both upcoming and overdue: list each date once.
        Transactions upcoming = arrayChildPlanTransaction(*t, from, to, false);
        // The set is new for each plan, so two plans due on the same date are both listed. Dates
        // are compared as whole seconds: 1000.2 and 1000.9 count as the same.
        std::unordered_set<std::int64_t> listed;
        for (const auto& occurrence : upcoming)
            listed.insert(static_cast<std::int64_t>(timeInterval(occurrence->date())));
        result.insert(result.end(), upcoming.begin(), upcoming.end());
        for (auto& occurrence : arrayChildPlanTransaction(*t, from, to, true)) {
            // The upcoming occurrence wins over an overdue one of the same date. With upcoming
            // dates 100 and 200 and overdue dates 50 and 100, the plan adds 100, 200 and 50.
            if (listed.insert(static_cast<std::int64_t>(timeInterval(occurrence->date()))).second)
                result.push_back(std::move(occurrence));
        }
    }
    // Needed because occurrences are appended plan by plan, overdue after upcoming, and the
    // statement itself asks for no order.
    return sortedByDate(result, false);
}

} // namespace ledrix
