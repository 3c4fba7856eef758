// The plan-against-actual report's facts: the report filter's rows of each direction summed per
// category and, when asked, per payee or class, in SQL or read row by row and folded here in the
// grouped statement's order.
#include "logic/reference/category_logic.h"

#include "logic/budgets/budget_figures.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "logic/reference/currency_logic.h"
#include "logic/transactions/transaction_filter.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/profile_schema.h"
#include "store/settings_handler.h"
#include "store/step_functions.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ledrix {

namespace {

std::shared_ptr<CurrencyLogic> currencyLogicOf(const std::shared_ptr<BaseProvider>& store) {
    return store ? store->getLogicForType<Currency>() : nullptr;
}

} // namespace

// CategoryLogic: plan-against-actual report -----------------------------------------------------

namespace {

std::unordered_set<std::string> keySet(const std::optional<BaseSettingsHandler::Records>& records) {
    std::unordered_set<std::string> keys;
    if (records) {
        for (const auto& record : *records) {
            if (record) {
                keys.insert(record->primaryKey());
            }
        }
    }
    return keys;
}

std::vector<std::string> keyList(const std::optional<BaseSettingsHandler::Records>& records) {
    return records ? primaryKeysOf(*records) : std::vector<std::string>{};
}

std::string keyOf(const std::shared_ptr<BaseObject>& record) {
    return record ? record->primaryKey() : std::string();
}

void sortByFullName(CategoryLogic::CategoryList& list) {
    std::vector<std::pair<std::string, std::size_t>> named;
    named.reserve(list.size());
    for (std::size_t index = 0; index < list.size(); ++index) {
        named.emplace_back(list[index]->fullName(), index);
    }
    std::stable_sort(named.begin(), named.end(), [](const auto& first, const auto& second) {
        return first.first < second.first;
    });
    CategoryLogic::CategoryList sorted;
    sorted.reserve(list.size());
    for (const auto& entry : named) {
        sorted.push_back(std::move(list[entry.second]));
    }
    list = std::move(sorted);
}

// A key column's value as SQL tells values apart and orders them in a GROUP BY: its storage
// class (NULL before texts before blobs) and then its bytes, compared as unsigned bytes the way
// the binary collation compares them. False for a number, which text keys never hold.
template <class Row> bool reportKeyValueOf(const Row& row, int column, std::string& value) {
    const int type = row.type(column);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        return false;
    }
    value.assign(1, type == SQLITE_NULL ? '0' : type == SQLITE_TEXT ? '2' : '3');
    if (type != SQLITE_NULL) {
        const auto* bytes = static_cast<const char*>(row.blob(column));
        value.append(bytes ? bytes : "", static_cast<std::size_t>(row.bytes(column)));
    }
    return true;
}

// A quick hash of a key's bytes for the maps of the report's read, looked up by the bytes as
// the row holds them: the keys are generated identifiers, whose first and last eight bytes
// already tell them apart (other keys only collide more often).
struct ReportKeyBytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (bytes.size() >= 8) {
            std::memcpy(&head, bytes.data(), 8);
            std::memcpy(&tail, bytes.data() + bytes.size() - 8, 8);
        } else if (!bytes.empty()) {
            std::memcpy(&head, bytes.data(), bytes.size());
        }
        const std::uint64_t mixed =
            (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ bytes.size()) * 0xFF51AFD7ED558CCDULL;
        return static_cast<std::size_t>(mixed ^ (mixed >> 32));
    }
};
template <class Value>
using ReportTextKeyMap =
    std::unordered_map<std::string, Value, ReportKeyBytesHash, std::equal_to<>>;

// A text column's bytes as the row holds them.
template <class Row> std::string_view reportTextBytesOf(const Row& row, int column) {
    const auto* bytes = static_cast<const char*>(row.blob(column));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(row.bytes(column)))
                 : std::string_view();
}

// The distinct values of one key column met while reading rows: each value's number, its text
// as the statement reads it, and its SQL order.
class ReportKeyValues {
public:
    // The number of the column's value on the current row; -1 for a number. A text met before
    // is found by its bytes as the row holds them.
    template <class Row> int idOf(const Row& row, int column) {
        if (row.type(column) != SQLITE_TEXT) {
            return idOfValueOf(row, column);
        }
        const std::string_view bytes = reportTextBytesOf(row, column);
        if (auto found = textIds_.find(bytes); found != textIds_.end()) {
            return found->second;
        }
        const int id = idOfValueOf(row, column);
        textIds_.emplace(std::string(bytes), id);
        return id;
    }
    // A value given as its class and bytes (the empty text, or NULL), with its text.
    int idOfValue(const std::string& value, std::string text) {
        auto [found, added] = ids_.try_emplace(value, static_cast<int>(texts_.size()));
        if (added) {
            ordered_.push_back(&found->first);
            texts_.push_back(std::move(text));
        }
        return found->second;
    }
    const std::string& text(int id) const { return texts_[static_cast<std::size_t>(id)]; }
    const std::string& sqlOrder(int id) const { return *ordered_[static_cast<std::size_t>(id)]; }

private:
    template <class Row> int idOfValueOf(const Row& row, int column) {
        if (!reportKeyValueOf(row, column, scratch_)) {
            return -1;
        }
        auto [found, added] = ids_.try_emplace(scratch_, static_cast<int>(texts_.size()));
        if (added) {
            ordered_.push_back(&found->first);
            texts_.push_back(row.text(column));
        }
        return found->second;
    }

    std::unordered_map<std::string, int> ids_;
    ReportTextKeyMap<int> textIds_;
    std::vector<const std::string*> ordered_;
    std::vector<std::string> texts_;
    std::string scratch_;
};

// What the report counts of one group of rows: the total of their amounts, added in the order
// the rows come (as SQL's TOTAL adds them), and their newest date and row. Income rows read by
// date wait in `pending` with the order of their type, to be added by type as SQL reads them.
struct ReportGroupTotal {
    double total = 0;
    double newestDate = 0;
    std::int64_t newestRow = 0;
    bool dated = false;
    std::vector<std::pair<int, double>> pending;
};

// The rate of an account's currency for the report's facts (the default currency's when the
// account has none), looked up once per currency.
class ReportCurrencyRates {
public:
    explicit ReportCurrencyRates(const std::shared_ptr<BaseProvider>& store)
        : currencies_(currencyLogicOf(store)) {
        auto dataStore = dataStoreOf(store);
        defaultCurrency_ = dataStore ? dataStore->defaultCurrency() : nullptr;
    }
    double operator()(const std::string& key) {
        auto found = rates_.find(key);
        if (found != rates_.end()) {
            return found->second;
        }
        // A row converts at its paying account's currency, the default one when it has none.
        std::shared_ptr<Currency> currency =
            key.empty() || !currencies_ ? nullptr : currencies_->currency(key);
        if (!currency) {
            currency = defaultCurrency_;
        }
        const double rate = currency ? currency->rate() : 1.0;
        rates_.emplace(key, rate);
        return rate;
    }

private:
    std::shared_ptr<CurrencyLogic> currencies_;
    std::shared_ptr<Currency> defaultCurrency_;
    std::map<std::string, double> rates_;
};

// The facts of one direction from the groups of rows of one category, record and currency,
// given in GROUP BY order: each group's total is converted once and added to its category and
// record; the facts come ordered by their newest row first.
class ReportFactFold {
public:
    explicit ReportFactFold(ReportCurrencyRates& rates) : rates_(rates) {}
    void add(const std::string& categoryKey, const std::string& recordKey,
             const std::string& currencyKey, double total, double newestDate,
             std::int64_t newestRow) {
        Group& group = groups_[{categoryKey, recordKey}];
        if (group.fact.categoryKey.empty() && group.fact.recordKey.empty()) {
            group.fact.categoryKey = categoryKey;
            group.fact.recordKey = recordKey;
        }
        group.fact.sum += total / rates_(currencyKey);
        group.newestDate = std::max(group.newestDate, newestDate);
        group.newestRow = std::max(group.newestRow, newestRow);
    }
    CategoryLogic::ReportFacts facts() const {
        std::vector<const Group*> ordered;
        ordered.reserve(groups_.size());
        for (const auto& entry : groups_) {
            ordered.push_back(&entry.second);
        }
        std::stable_sort(ordered.begin(), ordered.end(), [](const Group* a, const Group* b) {
            if (a->newestDate != b->newestDate) {
                return a->newestDate > b->newestDate;
            }
            return a->newestRow > b->newestRow;
        });
        CategoryLogic::ReportFacts facts;
        facts.reserve(ordered.size());
        for (const Group* group : ordered) {
            facts.push_back(group->fact);
        }
        return facts;
    }

private:
    struct Group {
        CategoryLogic::ReportFact fact;
        double newestDate = 0;
        std::int64_t newestRow = 0;
    };
    ReportCurrencyRates& rates_;
    std::map<std::pair<std::string, std::string>, Group> groups_;
};

// The report filter: the one given as a value (an export's), else the settings' one.
struct ReportKeyFilter {
    std::vector<std::string> accounts, classes, categories, payees, types;
    std::int64_t clearedType = 0;

    // Whether it names keys (the report as it opens names none).
    bool restricts() const {
        return !accounts.empty() || !classes.empty() || !categories.empty() || !payees.empty() ||
               !types.empty();
    }
};

ReportKeyFilter reportKeyFilterOf(const TransactionFilter* filter) {
    ReportKeyFilter keys;
    if (filter) {
        keys.accounts = filter->cashFlow;
        keys.classes = filter->classType;
        keys.categories = filter->category;
        keys.payees = filter->payee;
        keys.types = filter->transactionType;
        keys.clearedType = filter->clearedTransaction;
    } else if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        keys.accounts = keyList(settings->reportsCashFlow());
        keys.classes = keyList(settings->reportsClassType());
        keys.categories = keyList(settings->reportsCategory());
        keys.payees = keyList(settings->reportsPayee());
        keys.types = keyList(settings->reportsTransactionType());
        keys.clearedType = settings->reportsClearedType();
    }
    return keys;
}

// The types no direction counts: transfers, opening balances and adjustments.
std::vector<std::string> reportTypesLeftOut() {
    return {TransactionType::primaryKeyForIndentifier(7).value_or(""),
            TransactionType::primaryKeyForIndentifier(8).value_or(""),
            TransactionType::primaryKeyForIndentifier(2).value_or("")};
}

// The fold function of the report's rows: an aggregate that hands each row's values to the
// fold of the step of the current thread.
constexpr const char* kReportFoldFunction = "ledrixReportFold";

struct ReportFoldInStep {
    // Takes one row's values; false takes no further row of the step.
    std::function<bool(sqlite3_value**, int)> take;
    bool stopped = false;
    std::exception_ptr error;
};

thread_local ReportFoldInStep* currentReportFold = nullptr;

void takeReportRowInStep(sqlite3_context* context, int count, sqlite3_value** values) {
    ReportFoldInStep* fold = currentReportFold;
    if (fold == nullptr) {
        sqlite3_result_error(context, "ledrixReportFold is called by the report's read only", -1);
        return;
    }
    if (fold->stopped) {
        return;
    }
    try {
        fold->stopped = !fold->take(values, count);
    } catch (...) {
        fold->error = std::current_exception();
        fold->stopped = true;
    }
}

void endReportFoldInStep(sqlite3_context* context) {
    sqlite3_result_null(context);
}

// The report's groups without key restrictions, read row by row in a single statement and
// added up here, folded in the grouped statement's order with its figures to the last bit: the
// rows come in the order it reads them (by date; income rows by type, then date, the indexes it
// uses), each group adds its rows in that order, and the groups are folded in GROUP BY order.
// One direction is read alone (the other fold null), or both in one pass by date, income rows
// then waiting to be added by type. The paying account's currency comes from one read of the
// accounts, as the statement's LEFT JOIN finds it. False, having folded nothing, when a key
// holds a number.
bool foldReportRowsOneByOne(BaseProvider& store, std::int64_t firstSecond, std::int64_t lastSecond,
                            CategoryLogic::ReportFactGrouping grouping, std::int64_t clearedType,
                            ReportFactFold* income, ReportFactFold* expense) {
    ReportKeyValues categories, records, currencies;
    const int noCurrency = currencies.idOfValue(std::string(1, '0'), std::string());
    // An account's currency by its key's class and bytes; a text key also by its bytes alone.
    std::unordered_map<std::string, int> currencyOfAccount;
    ReportTextKeyMap<int> currencyOfTextAccount;
    {
        Statement accounts =
            store.prepareStatement("SELECT `primaryKey`, `currencyKey` FROM `balance`");
        const StatementRow account(accounts);
        std::string key;
        while (store.sqlite3Step(accounts) == SQLITE_ROW) {
            const int currency = currencies.idOf(account, 1);
            if (currency < 0 || !reportKeyValueOf(account, 0, key)) {
                return false;
            }
            if (currencyOfAccount.emplace(key, currency).second && key[0] == '2') {
                currencyOfTextAccount.emplace(key.substr(1), currency);
            }
        }
    }
    const std::vector<std::string> incomeTypes = budget_figures::typeKeys(true);
    const std::vector<std::string> leftOut = reportTypesLeftOut();
    // The order in which SQL reads the income types through its index.
    std::vector<int> incomeTypeOrder(incomeTypes.size());
    for (std::size_t index = 0; index < incomeTypes.size(); ++index) {
        incomeTypeOrder[index] = static_cast<int>(
            std::count_if(incomeTypes.begin(), incomeTypes.end(),
                          [&](const std::string& other) { return other < incomeTypes[index]; }));
    }
    const bool incomeAlone = income && !expense;
    const bool byRecord = grouping != CategoryLogic::ReportFactGrouping::Category;
    const int noRecord = records.idOfValue(std::string(1, '2'), std::string());
    // The row's columns; the fold function takes them as its arguments in the same order.
    std::string columns = "`t`.`categoryPrimaryKey`, `t`.`cashFlowPrimaryKey`, `t`.`sum`, "
                          "`t`.`date`, `t`.`rowid`, `t`.`transactionTypePrimaryKey`";
    if (byRecord) {
        columns += grouping == CategoryLogic::ReportFactGrouping::Payee
                       ? ", `t`.`payeePrimaryKey`"
                       : ", `t`.`classTypePrimaryKey`";
    }
    const int columnCount = byRecord ? 7 : 6;
    BoundParameters parameters;
    std::string rows = " FROM `transactions` AS `t` WHERE `t`.`isDeleted`=0 AND `t`.`date`>=? AND "
                       "`t`.`date`<=? AND `t`.`transactionClassType` IN (0, 3)";
    parameters.add(firstSecond);
    parameters.add(lastSecond);
    if (incomeAlone) {
        rows += " AND `t`.`transactionTypePrimaryKey` IN (" + parameters.placeholders(incomeTypes) +
                ")";
    }
    if (clearedType != 0) {
        rows += " AND `t`.`isCleared`=?";
        parameters.add(clearedType == 1 ? 1 : 0);
    }

    struct GroupKey {
        int category, record, currency;
        bool operator==(const GroupKey&) const = default;
    };
    struct GroupKeyHash {
        std::size_t operator()(const GroupKey& key) const {
            return std::hash<std::uint64_t>()(
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.category)) << 32) ^
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.record)) << 16) ^
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.currency)));
        }
    };
    using Groups = std::unordered_map<GroupKey, ReportGroupTotal, GroupKeyHash>;
    Groups incomeGroups, expenseGroups;
    std::string account;
    // Adds one row to its group; false when a key holds a number.
    auto addRow = [&](const auto& row) {
        // The row's type as IN and NOT IN tell it, compared here (cheaper than SQL's look-up of
        // every row's type in a list): the index of the key it equals in the list, else -1. A
        // row without a type is in no list and left out; a type that is no text equals no key.
        // The type's bytes are fetched once per row.
        const int typeClass = row.type(5);
        if (typeClass == SQLITE_NULL) {
            return true;
        }
        int incomeType = -1;
        if (typeClass == SQLITE_TEXT) {
            const auto* text = static_cast<const char*>(row.blob(5));
            const auto length = static_cast<std::size_t>(row.bytes(5));
            auto indexIn = [&](const std::vector<std::string>& keys) {
                for (std::size_t index = 0; index < keys.size(); ++index) {
                    if (keys[index].size() == length &&
                        (length == 0 || std::memcmp(keys[index].data(), text, length) == 0)) {
                        return static_cast<int>(index);
                    }
                }
                return -1;
            };
            if (indexIn(leftOut) >= 0) {
                return true;
            }
            incomeType = indexIn(incomeTypes);
        }
        if ((incomeType >= 0 && !income) || (incomeType < 0 && !expense)) {
            return true;
        }
        GroupKey key{categories.idOf(row, 0), byRecord ? records.idOf(row, 6) : noRecord,
                     noCurrency};
        if (key.category < 0 || key.record < 0) {
            return false;
        }
        if (row.type(1) == SQLITE_TEXT) {
            if (auto found = currencyOfTextAccount.find(reportTextBytesOf(row, 1));
                found != currencyOfTextAccount.end()) {
                key.currency = found->second;
            }
        } else if (!reportKeyValueOf(row, 1, account)) {
            return false;
        } else if (account[0] != '0') {
            if (auto found = currencyOfAccount.find(account); found != currencyOfAccount.end()) {
                key.currency = found->second;
            }
        }
        ReportGroupTotal& group = (incomeType >= 0 ? incomeGroups : expenseGroups)[key];
        if (row.type(2) != SQLITE_NULL) {
            const double amount = row.real(2);
            if (incomeType >= 0 && !incomeAlone) {
                group.pending.emplace_back(incomeTypeOrder[static_cast<std::size_t>(incomeType)],
                                           amount);
            } else {
                group.total += amount;
            }
        }
        const double date = row.real(3);
        const std::int64_t rowId = row.integer(4);
        group.newestDate = group.dated ? std::max(group.newestDate, date) : date;
        group.newestRow = group.dated ? std::max(group.newestRow, rowId) : rowId;
        group.dated = true;
        return true;
    };

    // Both directions are added up inside a single step, by the fold function, as the date index
    // hands the rows to it: each row is taken without a step and a locked read per column. The
    // groups add their rows in the order of the ordered read below, by date and then row; should
    // the rows come in any other order, they are read again by that read.
    bool folded = false;
    if (!incomeAlone && hasStepFunction(store, {kReportFoldFunction, -1, nullptr,
                                                takeReportRowInStep, endReportFoldInStep})) {
        Statement statement = store.prepareStatement(std::string("SELECT ") + kReportFoldFunction +
                                                     "(" + columns + ")" + rows);
        if (statement) {
            parameters.bindTo(statement);
            bool ordered = true;
            bool keyIsNumber = false;
            bool first = true;
            double lastDate = 0;
            std::int64_t lastRowId = 0;
            ReportFoldInStep fold;
            fold.take = [&](sqlite3_value** values, int count) {
                const ArgumentRow row(values);
                if (count != columnCount || row.type(3) == SQLITE_NULL) {
                    ordered = false;
                    return false;
                }
                const double date = row.real(3);
                const std::int64_t rowId = row.integer(4);
                if (!first && !(lastDate < date || (lastDate == date && lastRowId < rowId))) {
                    ordered = false;
                    return false;
                }
                first = false;
                lastDate = date;
                lastRowId = rowId;
                if (!addRow(row)) {
                    keyIsNumber = true;
                    return false;
                }
                return true;
            };
            {
                const StepReadScope scope(currentReportFold, fold);
                store.sqlite3Step(statement);
            }
            if (fold.error) {
                std::rethrow_exception(fold.error);
            }
            if (keyIsNumber) {
                return false;
            }
            folded = ordered;
            if (!folded) {
                incomeGroups.clear();
                expenseGroups.clear();
            }
        }
    }
    if (!folded) {
        Statement statement = store.prepareStatement(
            "SELECT " + columns + rows +
            (incomeAlone ? " ORDER BY `t`.`transactionTypePrimaryKey`, `t`.`date`, `t`.`rowid`"
                         : " ORDER BY `t`.`date`, `t`.`rowid`"));
        parameters.bindTo(statement);
        const StatementRow row(statement);
        while (store.sqlite3Step(statement) == SQLITE_ROW) {
            if (!addRow(row)) {
                return false;
            }
        }
    }
    auto fold = [&](Groups& groups, ReportFactFold& facts) {
        std::vector<std::pair<GroupKey, ReportGroupTotal*>> ordered;
        ordered.reserve(groups.size());
        for (auto& [key, group] : groups) {
            ordered.emplace_back(key, &group);
        }
        std::sort(ordered.begin(), ordered.end(), [&](const auto& first, const auto& second) {
            const GroupKey& a = first.first;
            const GroupKey& b = second.first;
            if (a.category != b.category) {
                return categories.sqlOrder(a.category) < categories.sqlOrder(b.category);
            }
            if (a.record != b.record) {
                return records.sqlOrder(a.record) < records.sqlOrder(b.record);
            }
            return currencies.sqlOrder(a.currency) < currencies.sqlOrder(b.currency);
        });
        for (const auto& [key, group] : ordered) {
            std::stable_sort(group->pending.begin(), group->pending.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [order, amount] : group->pending) {
                group->total += amount;
            }
            facts.add(categories.text(key.category), records.text(key.record),
                      currencies.text(key.currency), group->total, group->newestDate,
                      group->newestRow);
        }
    };
    if (income) {
        fold(incomeGroups, *income);
    }
    if (expense) {
        fold(expenseGroups, *expense);
    }
    return true;
}

// The report filter's rows of one direction (as the filtered transaction list reads them:
// registered and imported, no opening balances or adjustments), summed by SQL per group and per
// currency of the paying account, each currency's total converted once.
void foldGroupedReportStatement(BaseProvider& store, std::int64_t firstSecond,
                                std::int64_t lastSecond, bool isIncome,
                                CategoryLogic::ReportFactGrouping grouping,
                                const ReportKeyFilter& keys, ReportFactFold& facts) {
    using Grouping = CategoryLogic::ReportFactGrouping;
    const char* recordColumn = grouping == Grouping::Payee       ? "`t`.`payeePrimaryKey`"
                               : grouping == Grouping::ClassType ? "`t`.`classTypePrimaryKey`"
                                                                 : "''";
    BoundParameters parameters;
    std::string sql = std::string("SELECT `t`.`categoryPrimaryKey`, ") + recordColumn +
                      ", `b`.`currencyKey`, TOTAL(`t`.`sum`), MAX(`t`.`date`), MAX(`t`.`rowid`) "
                      "FROM `transactions` AS `t` LEFT JOIN `balance` AS `b` ON "
                      "`b`.`primaryKey`=`t`.`cashFlowPrimaryKey` WHERE `t`.`isDeleted`=0 AND "
                      "`t`.`date`>=? AND `t`.`date`<=? AND `t`.`transactionClassType` IN (0, 3)";
    parameters.add(firstSecond);
    parameters.add(lastSecond);
    std::vector<std::string> left = reportTypesLeftOut();
    if (isIncome) {
        sql += " AND `t`.`transactionTypePrimaryKey` IN (" +
               parameters.placeholders(budget_figures::typeKeys(true)) + ")";
    } else {
        // Every row that is not of an income type counts as an expense, as a loaded row does.
        for (const std::string& key : budget_figures::typeKeys(true)) {
            left.push_back(key);
        }
    }
    sql += " AND `t`.`transactionTypePrimaryKey` NOT IN (" + parameters.placeholders(left) + ")";
    auto restrict = [&](const char* column, const std::vector<std::string>& values) {
        if (!values.empty()) {
            sql += std::string(" AND ") + column + " IN (" + parameters.placeholders(values) + ")";
        }
    };
    restrict("`t`.`transactionTypePrimaryKey`", keys.types);
    restrict("`t`.`classTypePrimaryKey`", keys.classes);
    restrict("`t`.`payeePrimaryKey`", keys.payees);
    if (!keys.accounts.empty()) {
        sql += " AND (`t`.`cashFlowPrimaryKey` IN (" + parameters.placeholders(keys.accounts) +
               ") OR ";
        sql += keyedLookup("`t`.`secondCashFlowPrimaryKey`",
                           " IN (" + parameters.placeholders(keys.accounts) + ")", keys.accounts) +
               ")";
    }
    restrict("`t`.`categoryPrimaryKey`", keys.categories);
    if (keys.clearedType != 0) {
        sql += " AND `t`.`isCleared`=?";
        parameters.add(keys.clearedType == 1 ? 1 : 0);
    }
    sql += " GROUP BY 1, 2, 3";
    Statement statement = store.prepareStatement(sql);
    parameters.bindTo(statement);
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        facts.add(sqliteColumnString(statement, 0), sqliteColumnString(statement, 1),
                  sqliteColumnString(statement, 2), sqliteColumnDouble(statement, 3),
                  sqliteColumnDouble(statement, 4), sqliteColumnInt64(statement, 5));
    }
}

std::int64_t reportFirstSecond(platform::Date beginDate) {
    return storedSeconds(beginDate);
}

std::int64_t reportLastSecond(platform::Date endDate) {
    return storedSeconds(endDate) + static_cast<std::int64_t>(budget_figures::kLastSecondOfDay);
}

} // namespace

CategoryLogic::ReportFacts CategoryLogic::reportFactSums(platform::Date beginDate,
                                                         platform::Date endDate, bool isIncome,
                                                         ReportFactGrouping grouping,
                                                         const TransactionFilter* filter) {
    auto store = provider();
    if (!store) {
        return {};
    }
    const ReportKeyFilter keys = reportKeyFilterOf(filter);
    ReportCurrencyRates rates(store);
    const std::int64_t first = reportFirstSecond(beginDate);
    const std::int64_t last = reportLastSecond(endDate);
    // Without key restrictions (the report as it opens) the window's rows are read and added up
    // here, which spares SQL sorting every row into its group.
    if (!keys.restricts()) {
        ReportFactFold facts(rates);
        if (foldReportRowsOneByOne(*store, first, last, grouping, keys.clearedType,
                                   isIncome ? &facts : nullptr, isIncome ? nullptr : &facts)) {
            return facts.facts();
        }
    }
    ReportFactFold facts(rates);
    foldGroupedReportStatement(*store, first, last, isIncome, grouping, keys, facts);
    return facts.facts();
}

CategoryLogic::ReportFactsOfBothDirections
CategoryLogic::reportFactSumsOfBothDirections(platform::Date beginDate, platform::Date endDate,
                                              ReportFactGrouping grouping,
                                              const TransactionFilter* filter) {
    auto store = provider();
    if (!store) {
        return {};
    }
    const ReportKeyFilter keys = reportKeyFilterOf(filter);
    ReportCurrencyRates rates(store);
    const std::int64_t first = reportFirstSecond(beginDate);
    const std::int64_t last = reportLastSecond(endDate);
    if (!keys.restricts()) {
        ReportFactFold income(rates);
        ReportFactFold expense(rates);
        if (foldReportRowsOneByOne(*store, first, last, grouping, keys.clearedType, &income,
                                   &expense)) {
            return {income.facts(), expense.facts()};
        }
    }
    ReportFactFold income(rates);
    ReportFactFold expense(rates);
    foldGroupedReportStatement(*store, first, last, true, grouping, keys, income);
    foldGroupedReportStatement(*store, first, last, false, grouping, keys, expense);
    return {income.facts(), expense.facts()};
}

CategoryLogic::CategoryList CategoryLogic::getReportBudgetArrayForPeriod(platform::Date beginDate,
                                                                         platform::Date endDate,
                                                                         bool isIncome) {
    return getReportBudgetArrayForPeriod(beginDate, endDate, isIncome, ReportFactGrouping::Category,
                                         nullptr);
}

CategoryLogic::CategoryList CategoryLogic::getReportBudgetArrayForPeriod(
    platform::Date beginDate, platform::Date endDate, bool isIncome, ReportFactGrouping grouping,
    ReportFactsByCategory* facts, const TransactionFilter* filter, const ReportFacts* readFacts,
    const ReportReadAhead* readAhead) {
    CategoryList result;
    auto store = provider();
    if (!store) {
        return result;
    }
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    std::optional<BaseSettingsHandler::Records> classes, chosenCategories, payees;
    if (settings) {
        classes = settings->reportsClassType();
        chosenCategories = settings->reportsCategory();
        payees = settings->reportsPayee();
    }
    // Made when a line or fact has no category.
    std::shared_ptr<Categories> uncategorizedMade;
    auto uncategorized = [&]() -> const std::shared_ptr<Categories>& {
        if (!uncategorizedMade) {
            uncategorizedMade = unCategorizedCategory(isIncome ? Categories::kFlowIncome
                                                               : Categories::kFlowExpense);
            uncategorizedMade->setName(localizedString("NotCategory"));
        }
        return uncategorizedMade;
    };

    // The categories with a report line, in the order in which they got it, each line cleared
    // when its category is first met.
    CategoryList working;
    std::unordered_map<const Categories*, std::shared_ptr<BudgetInfo>> lineOf;
    ReportFactsByCategory factsOf;
    auto reportLineOf = [&](const std::shared_ptr<Categories>& category) -> BudgetInfo& {
        auto [found, added] = lineOf.try_emplace(category.get());
        if (added) {
            found->second = category->reportBudgetInfoFrom(beginDate, endDate);
            found->second->clearValueAndSubItems();
            working.push_back(category);
        }
        return *found->second;
    };

    auto classKeys = keySet(classes);
    auto payeeKeys = keySet(payees);
    auto categoryKeys = keySet(chosenCategories);
    if (filter) {
        classKeys = {filter->classType.begin(), filter->classType.end()};
        payeeKeys = {filter->payee.begin(), filter->payee.end()};
        categoryKeys = {filter->category.begin(), filter->category.end()};
    }
    auto planCounts = [&](const PlanItem& plan) {
        return (classKeys.empty() || classKeys.contains(keyOf(plan.classType()))) &&
               (payeeKeys.empty() || payeeKeys.contains(keyOf(plan.payee()))) &&
               (categoryKeys.empty() || categoryKeys.contains(plan.parentPrimaryKey()));
    };
    std::vector<std::shared_ptr<PlanItem>> plansRead;
    if (!readAhead || !readAhead->lines) {
        plansRead =
            store->getLogicForType<PlanItem>()->getArrayForReport(beginDate, endDate, isIncome);
    }
    const auto& plans = readAhead && readAhead->lines ? *readAhead->lines : plansRead;
    // The facts come summed from SQL.
    ReportFacts factsRead;
    if (!readFacts) {
        factsRead = reportFactSums(beginDate, endDate, isIncome, grouping, filter);
    }
    const ReportFacts& sideFacts = readFacts ? *readFacts : factsRead;
    // While the categories are mapped, a load of the lists takes the rows read ahead.
    const ListRowsAhead listRows{this, readAhead && readAhead->categories &&
                                               readAhead->categories->listRows
                                           ? &*readAhead->categories->listRows
                                           : nullptr};
    const StepReadScope listScope(listRowsAhead_, listRows);
    // The categories the lines and facts name are read at once, in the order in which they are
    // first named, where the first show has not read them yet; each is looked up once.
    std::unordered_map<std::string_view, std::size_t> namedIndex;
    CategoryList namedCategories;
    {
        std::vector<std::string> named;
        named.reserve(plans.size() + sideFacts.size());
        auto name = [&](const std::string& key) {
            if (!key.empty() && namedIndex.try_emplace(key, named.size()).second) {
                named.push_back(key);
            }
        };
        for (const auto& plan : plans) {
            if (planCounts(*plan)) {
                name(plan->parentPrimaryKey());
            }
        }
        for (const ReportFact& fact : sideFacts) {
            name(fact.categoryKey);
        }
        const Records records = getObjects(
            named, readAhead && readAhead->categories ? &readAhead->categories->records : nullptr);
        namedCategories.reserve(records.size());
        for (const Record& record : records) {
            namedCategories.push_back(std::dynamic_pointer_cast<Categories>(record));
        }
    }
    auto namedCategory = [&](const std::string& key) -> const std::shared_ptr<Categories>& {
        return namedCategories[namedIndex.find(key)->second];
    };

    // The lines mostly share their rule and start: their periods are walked once for each.
    PlanSumsOverRange planSums(beginDate, endDate);
    for (const auto& plan : plans) {
        if (!planCounts(*plan)) {
            continue;
        }
        const std::shared_ptr<Categories>& category = plan->parentPrimaryKey().empty()
                                                          ? uncategorized()
                                                          : namedCategory(plan->parentPrimaryKey());
        if (!category) {
            continue;
        }
        BudgetInfo& line = reportLineOf(category);
        line.planItems.push_back(plan);
        line.planSum += planSums.sumOf(*plan) / (plan->currency() ? plan->currency()->rate() : 1.0);
    }

    // A row whose category is unknown counts as uncategorized.
    const std::shared_ptr<Categories> noCategory;
    for (const ReportFact& fact : sideFacts) {
        const std::shared_ptr<Categories>& named =
            fact.categoryKey.empty() ? noCategory : namedCategory(fact.categoryKey);
        const std::shared_ptr<Categories>& category = named ? named : uncategorized();
        reportLineOf(category).factSum += fact.sum;
        if (facts) {
            factsOf[category.get()].push_back(fact);
        }
    }

    // A parent not mapped yet would be read on its own and, as the first top-level category
    // mapped, load the list of top-level categories right after; the list is loaded first
    // instead, which maps the visible parents in its one read.
    if (std::any_of(working.begin(), working.end(), [&](const std::shared_ptr<Categories>& line) {
            return line->hasParent() && !store->getObject(*line->parentCategoryPrimaryKey());
        })) {
        arrayObject();
    }
    for (const auto& category : working) {
        auto parent = category->hasParent() ? category->parentCategory() : nullptr;
        if (!parent) {
            if (std::find(result.begin(), result.end(), category) == result.end()) {
                result.push_back(category);
            }
            continue;
        }
        auto parentLine = parent->reportBudgetInfoFrom(beginDate, endDate);
        if (std::find(result.begin(), result.end(), parent) == result.end()) {
            result.push_back(parent);
            parentLine->clearValueAndSubItems();
        }
        if (std::find(parentLine->subItems.begin(), parentLine->subItems.end(), category) ==
            parentLine->subItems.end()) {
            parentLine->subItems.push_back(category);
        }
        parentLine->clearFact();
        parentLine->clearPlan();
        factsOf.erase(parent.get());
    }
    for (const auto& category : result) {
        sortByFullName(category->reportBudgetInfoFrom(beginDate, endDate)->subItems);
    }
    sortByFullName(result);
    if (facts) {
        *facts = std::move(factsOf);
    }
    return result;
}

} // namespace ledrix
