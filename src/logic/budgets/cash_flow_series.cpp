// The cash-flow series of the reports: per step (day, week or month) the actual income and
// outflow summed in SQL over the filtered transactions, converted into one currency, a running
// balance from the accounts' balance at the start, and the plan lines prorated to each step.
//
// Which rows count:
// - income: types 1, 4, 5; opening balance (7) and adjustment (8) of a cash account; a transfer's
//   second amount when its second account is a cash or credit-card account;
// - outflow: types 0, 3, 6; 7 and 8 of a credit card; every transfer's first amount;
// - only live rows of class type 0 (registered) or 3 (imported).
// With an account filter, a transfer counts as income only when its second account is listed,
// and as outflow only when its first account is.
//
// One statement reads the filtered rows of every step in date order; each row's income, transfer
// in and outflow are converted and added to its step as SQL's TOTAL over the step's rows would
// add them (sumsOfSteps), with the accounts' kinds and rates read once. Every key is a bound
// parameter.
#include "logic/accounts/balance_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "logic/reference/category_logic.h"
#include "logic/rules/bound_parameters.h"
#include "logic/rules/period_methods.h"
#include "logic/rules/periodicity_dates.h"
#include "store/balance.h"
#include "store/base_model_object.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/profile_schema.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace ledrix {
namespace {

constexpr double kSixtyOneDays = 5270400;

std::string typeKey(std::int32_t identifier) {
    return TransactionType::primaryKeyForIndentifier(identifier).value_or("");
}

template <class Record>
std::vector<std::string> keysOf(const std::optional<std::vector<std::shared_ptr<Record>>>& list) {
    std::vector<std::string> keys;
    if (list) {
        for (const auto& record : *list) {
            if (record) {
                keys.push_back(record->primaryKey());
            }
        }
    }
    return keys;
}

template <class Record>
std::optional<std::vector<std::shared_ptr<Record>>>
recordsOf(const std::optional<BaseSettingsHandler::Records>& records) {
    if (!records) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<Record>> typed;
    for (const auto& record : *records) {
        if (auto cast = std::dynamic_pointer_cast<Record>(record)) {
            typed.push_back(std::move(cast));
        }
    }
    return typed;
}

// The type condition of a side, on the transaction `t` and the account `b` the statement joins.
std::string typeCondition(bool income, BoundParameters& parameters) {
    std::vector<std::string> own =
        income ? std::vector<std::string>{typeKey(1), typeKey(4), typeKey(5)}
               : std::vector<std::string>{typeKey(0), typeKey(3), typeKey(6)};
    // One statement per placeholder list: the parameters must be added in the text's order.
    std::string condition = "(t.`transactionTypePrimaryKey` IN (" + parameters.placeholders(own);
    condition += ") OR (t.`transactionTypePrimaryKey` IN (" +
                 parameters.placeholders({typeKey(7), typeKey(8)}) + ") AND b.`balanceType`=?))";
    parameters.add(income ? Balance::kCash : Balance::kCreditCard);
    return condition;
}

// The conditions on a step's rows, with their parameters; a listed category with a direction
// names `b`, the paying account joined to the row.
struct FilterSql {
    std::string text;
    BoundParameters parameters;
};

FilterSql filterCondition(const CashFlowFilter& filter) {
    FilterSql filterSql;
    std::string& sql = filterSql.text;
    BoundParameters& parameters = filterSql.parameters;
    sql = "t.`isDeleted`=0 AND t.`transactionClassType` IN (0, 3)";
    if (filter.clearedTransaction == 1) {
        sql += " AND t.`isCleared`=1";
    } else if (filter.clearedTransaction != 0) {
        sql += " AND t.`isCleared`=0";
    }
    if (auto keys = keysOf(filter.transactionTypes); !keys.empty()) {
        sql += " AND t.`transactionTypePrimaryKey` IN (" + parameters.placeholders(keys) + ")";
    }
    if (auto keys = keysOf(filter.classTypes); !keys.empty()) {
        sql += " AND t.`classTypePrimaryKey` IN (" + parameters.placeholders(keys) + ")";
    }
    if (auto keys = keysOf(filter.payees); !keys.empty()) {
        sql += " AND t.`payeePrimaryKey` IN (" + parameters.placeholders(keys) + ")";
    }
    if (auto keys = keysOf(filter.accounts); !keys.empty()) {
        sql += " AND (t.`cashFlowPrimaryKey` IN (" + parameters.placeholders(keys) + ") OR ";
        sql += keyedLookup("t.`secondCashFlowPrimaryKey`",
                           " IN (" + parameters.placeholders(keys) + ")", keys) +
               ")";
    }
    if (filter.categories && !filter.categories->empty()) {
        std::string any;
        for (const auto& category : *filter.categories) {
            if (!category) {
                continue;
            }
            std::string one = "t.`categoryPrimaryKey`=?";
            parameters.add(category->primaryKey());
            std::int32_t flow = category->flowType();
            if (flow == Categories::kFlowIncome || flow == Categories::kFlowExpense) {
                one = "(" + one + " AND " +
                      typeCondition(flow == Categories::kFlowIncome, parameters) + ")";
            }
            any += (any.empty() ? "" : " OR ") + one;
        }
        if (filter.allowEmptyCategory) {
            any += std::string(any.empty() ? "" : " OR ") + "t.`categoryPrimaryKey`=''";
        }
        if (!any.empty()) {
            sql += " AND (" + any + ")";
        }
    } else if (!filter.allowEmptyCategory) {
        sql += " AND t.`categoryPrimaryKey`<>''";
    }
    return filterSql;
}

// What the sums need of an account: the sides its kind takes and the rate its amounts are
// divided by (the default currency's when its currency row is missing).
struct StepAccount {
    bool cash = false;
    bool creditCard = false;
    // A cash or credit-card account: a transfer into it is income.
    bool takesTransfers = false;
    double rate = 0;
};

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
        return std::hash<std::string_view>{}(key);
    }
};
using StepAccounts = std::unordered_map<std::string, StepAccount, KeyHash, std::equal_to<>>;

// Every account, with the comparisons made by SQL as a statement joining the account would make
// them.
StepAccounts stepAccounts(BaseProvider& store, double defaultRate) {
    StepAccounts accounts;
    Statement statement = store.prepareStatement(
        "SELECT b.`primaryKey`, b.`balanceType`=?, b.`balanceType`=?, b.`balanceType` IN (0, 1), "
        "COALESCE(c.`rate`, ?) FROM `balance` b LEFT JOIN `currency` c ON c.`key` = "
        "b.`currencyKey`");
    sqliteBindInt(statement, 1, Balance::kCash);
    sqliteBindInt(statement, 2, Balance::kCreditCard);
    sqliteBindDouble(statement, 3, defaultRate);
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        StepAccount account;
        account.cash = sqliteColumnInt(statement, 1) == 1;
        account.creditCard = sqliteColumnInt(statement, 2) == 1;
        account.takesTransfers = sqliteColumnInt(statement, 3) == 1;
        account.rate = sqliteColumnDouble(statement, 4);
        accounts.emplace(sqliteColumnString(statement, 0), account);
    }
    return accounts;
}

// An amount in the asked currency as SQL computes `amount * chosen / rate`: no value when SQL's
// would be NULL (a division by zero, a result that is not a number).
std::optional<double> converted(double amount, double chosen, double rate) {
    const double product = amount * chosen;
    if (std::isnan(product) || rate == 0) {
        return std::nullopt;
    }
    const double result = product / rate;
    if (std::isnan(result)) {
        return std::nullopt;
    }
    return result;
}

struct StepSums {
    double income = 0;
    double transfersIn = 0;
    double outflow = 0;
};

// A step's first and last second, as stored dates count them.
struct StepBounds {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// The sums of every step in one pass over the rows of all of them. Each row counts in the step
// whose bounds hold its date, its amounts converted and added with the arithmetic of SQL's TOTAL
// (doubles, added in the order the rows are read): the figures are the same, to the last bit, as
// one statement per step summing in SQL would give, without a statement per step and two
// account look-ups per row.
// - income: types 1, 4, 5, and 7 and 8 of a cash account, from an account that exists;
// - transfers in: the second amount of a transfer into a cash or credit-card account (with an
//   account filter, into a listed one);
// - outflow: types 0, 3, 6, and 7 and 8 of a credit card, and a transfer's first amount (with an
//   account filter, out of a listed one), from an account that exists.
std::vector<StepSums> sumsOfSteps(BaseProvider& store, const CashFlowFilter& filter,
                                  const std::string& currencyCode, double defaultRate,
                                  const std::vector<StepBounds>& steps) {
    std::vector<StepSums> sums(steps.size());
    if (steps.empty()) {
        return sums;
    }
    std::optional<double> chosen;
    {
        Statement rate = store.prepareStatement("SELECT `rate` FROM `currency` WHERE `key`=?");
        sqliteBindString(rate, 1, currencyCode);
        if (store.sqlite3Step(rate) == SQLITE_ROW && !sqliteColumnIsNull(rate, 0)) {
            chosen = sqliteColumnDouble(rate, 0);
        }
    }
    if (!chosen) {
        return sums; // every amount converts to nothing
    }
    const StepAccounts accounts = stepAccounts(store, defaultRate);
    const std::vector<std::string> listedKeys = keysOf(filter.accounts);
    const auto listed = [&](std::string_view key) {
        return listedKeys.empty() ||
               std::find(listedKeys.begin(), listedKeys.end(), key) != listedKeys.end();
    };
    std::string typeKeys[TransactionType::kTypeCount];
    for (std::int32_t identifier = 0; identifier < TransactionType::kTypeCount; ++identifier) {
        typeKeys[identifier] = typeKey(identifier);
    }
    const auto typeOf = [&](std::optional<std::string_view> key) {
        for (std::int32_t identifier = 0; key && identifier < TransactionType::kTypeCount;
             ++identifier) {
            if (*key == typeKeys[identifier]) {
                return identifier;
            }
        }
        return std::int32_t{-1};
    };

    const FilterSql shared = filterCondition(filter);
    // The rows come in the order one statement per step would read them: the same conditions on
    // `t` (only the window's bounds differ) choose the same index, and a step's rows keep their
    // order within the window's.
    const std::string sql =
        "SELECT t.`date`, t.`transactionTypePrimaryKey`, t.`cashFlowPrimaryKey`, "
        "t.`secondCashFlowPrimaryKey`, t.`sum`, t.`secondSum` FROM `transactions` t LEFT JOIN "
        "`balance` b ON b.`primaryKey` = t.`cashFlowPrimaryKey` WHERE " +
        shared.text + " AND t.`date`>=? AND t.`date`<=?";
    Statement statement = store.prepareStatement(sql);
    shared.parameters.bindTo(statement);
    const int window = static_cast<int>(shared.parameters.size()) + 1;
    sqliteBindInt64(statement, window, steps.front().begin);
    sqliteBindInt64(statement, window + 1, steps.back().end);

    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        const double date = sqliteColumnDouble(statement, 0);
        // The first step that does not end before the row.
        auto step = std::lower_bound(steps.begin(), steps.end(), date,
                                     [](const StepBounds& bounds, double value) {
                                         return static_cast<double>(bounds.end) < value;
                                     });
        if (step == steps.end() || static_cast<double>(step->begin) > date) {
            continue; // between two steps
        }
        const std::int32_t type = typeOf(sqliteColumnText(statement, 1));
        const std::string_view payingKey = sqliteColumnText(statement, 2).value_or("");
        const auto paying = accounts.find(payingKey);
        const StepAccount* payer = paying == accounts.end() ? nullptr : &paying->second;
        std::optional<double> income, transferIn, outflow;
        if (payer &&
            (type == 1 || type == 4 || type == 5 || ((type == 7 || type == 8) && payer->cash))) {
            income = converted(sqliteColumnDouble(statement, 4), *chosen, payer->rate);
        }
        if (payer &&
            (type == 0 || type == 3 || type == 6 ||
             ((type == 7 || type == 8) && payer->creditCard) || (type == 2 && listed(payingKey)))) {
            outflow = converted(sqliteColumnDouble(statement, 4), *chosen, payer->rate);
        }
        if (type == 2 && !sqliteColumnIsNull(statement, 5)) {
            const std::string_view secondKey = sqliteColumnText(statement, 3).value_or("");
            const auto second = accounts.find(secondKey);
            if (second != accounts.end() && second->second.takesTransfers && listed(secondKey)) {
                transferIn =
                    converted(sqliteColumnDouble(statement, 5), *chosen, second->second.rate);
            }
        }
        for (; step != steps.end() && static_cast<double>(step->begin) <= date; ++step) {
            if (date > static_cast<double>(step->end)) {
                continue;
            }
            // As TOTAL does, a NULL amount adds nothing.
            StepSums& stepSums = sums[static_cast<std::size_t>(step - steps.begin())];
            if (income) {
                stepSums.income += *income;
            }
            if (transferIn) {
                stepSums.transfersIn += *transferIn;
            }
            if (outflow) {
                stepSums.outflow += *outflow;
            }
        }
    }
    return sums;
}

} // namespace

platform::Date CategoryLogic::endDateX(platform::Date currentEnd, platform::Date endDate,
                                       platform::Date beginDateX, std::int32_t period) {
    (void)currentEnd;
    switch (period) {
    case CashFlowFilter::kDay:
        return PeriodMethods::dateByAddingDays(beginDateX, 1);
    case CashFlowFilter::kWeek:
        return PeriodMethods::dateByAddingDays(beginDateX, 7);
    default: {
        // A month step, and any kind this program does not know: a step must always move on, or
        // the series would never end.
        platform::Date last = PeriodMethods::monthEndDate(beginDateX);
        if (endDate < last) {
            last = endDate;
        }
        return PeriodMethods::dateByAddingDays(last, 1);
    }
    }
}

std::vector<BudgetReportItem>
CategoryLogic::getArrayForCashFlowGraphFrom(platform::Date from, platform::Date to,
                                            const CashFlowFilter& filter,
                                            std::int32_t filtrPeriod) {
    std::vector<BudgetReportItem> series;
    auto store = provider();
    if (!store) {
        return series;
    }
    auto dataStore = dataStoreOf(store);
    std::shared_ptr<Currency> defaultCurrency = dataStore ? dataStore->defaultCurrency() : nullptr;
    std::shared_ptr<Currency> currency = filter.currency ? filter.currency : defaultCurrency;
    std::string currencyCode = currency ? currency->key() : std::string();

    std::vector<StepBounds> bounds;
    for (platform::Date stepStart = from, nextStart = endDateX(to, to, from, filtrPeriod);
         stepStart <= to;
         stepStart = nextStart, nextStart = endDateX(stepStart, to, stepStart, filtrPeriod)) {
        BudgetReportItem item;
        item.date = stepStart;
        item.endDate = nextStart.addingTimeInterval(-1);
        bounds.push_back({storedSeconds(item.date), storedSeconds(item.endDate)});
        series.push_back(item);
    }

    double startBalance = 0;
    std::vector<StepSums> sums;
    // The start balance and the steps' sums share one read of the file.
    store->performReading([&] {
        if (!filter.forBudget) {
            std::optional<std::vector<std::shared_ptr<Balance>>> accounts;
            if (filter.accounts && !filter.accounts->empty()) {
                accounts = filter.accounts;
            }
            startBalance =
                store->getLogicForType<Balance>()->getSumForDate(from, accounts, currency);
        }
        sums = sumsOfSteps(*store, filter, currencyCode, Currency::usableRateOf(defaultCurrency),
                           bounds);
    });

    double runningIncome = 0;
    double runningOutflow = 0;
    for (std::size_t index = 0; index < series.size(); ++index) {
        BudgetReportItem& item = series[index];
        runningIncome += sums[index].income + sums[index].transfersIn;
        runningOutflow += sums[index].outflow;
        item.setFactIncomeSum(runningIncome);
        item.setFactOutcomeSum(runningOutflow);
        item.setValue(startBalance + runningIncome - runningOutflow);
        item.setColor(BudgetReportItem::reportRedColor());
    }
    return series;
}

std::vector<BudgetReportItem>
CategoryLogic::getArrayForCashFlowGraphFrom(platform::Date from, platform::Date to,
                                            const CashFlowFilter& filter) {
    std::int32_t kind = from.addingTimeInterval(kSixtyOneDays) <= to ? CashFlowFilter::kMonth
                                                                     : CashFlowFilter::kDay;
    return getArrayForCashFlowGraphFrom(from, to, filter, kind);
}

namespace {

CashFlowFilter settingsFilter(const std::shared_ptr<BaseProvider>& store) {
    CashFlowFilter filter;
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        filter.classTypes = recordsOf<ClassType>(settings->reportsClassType());
        filter.categories = recordsOf<Categories>(settings->reportsCategory());
        filter.payees = recordsOf<Payee>(settings->reportsPayee());
        filter.accounts = recordsOf<Balance>(settings->reportsCashFlow());
        filter.transactionTypes = recordsOf<TransactionType>(settings->reportsTransactionType());
        filter.clearedTransaction = static_cast<std::int32_t>(settings->reportsClearedType());
    }
    auto dataStore = dataStoreOf(store);
    filter.currency = dataStore ? dataStore->defaultCurrency() : nullptr;
    filter.forBudget = false;
    return filter;
}

} // namespace

std::vector<BudgetReportItem> CategoryLogic::getArrayForCashFlowGraphFrom(platform::Date from,
                                                                          platform::Date to) {
    CashFlowFilter filter = settingsFilter(provider());
    filter.allowEmptyCategory = !filter.categories || filter.categories->empty();
    return getArrayForCashFlowGraphFrom(from, to, filter);
}

std::vector<BudgetReportItem>
CategoryLogic::getArrayForCashFlowGraphFrom(platform::Date from, platform::Date to,
                                            std::int32_t filtrPeriod) {
    CashFlowFilter filter = settingsFilter(provider());
    filter.allowEmptyCategory = true;
    return getArrayForCashFlowGraphFrom(from, to, filter, filtrPeriod);
}

std::vector<std::shared_ptr<PlanItem>> CategoryLogic::getPlanArrayFrom(platform::Date from,
                                                                       platform::Date endDate) {
    std::vector<std::shared_ptr<PlanItem>> lines;
    auto store = provider();
    if (!store) {
        return lines;
    }
    std::int64_t last = storedSeconds(endDate) + 86399;
    BoundParameters parameters;
    parameters.add(last);
    parameters.add(storedSeconds(from));
    parameters.add(last);
    std::string sql = "SELECT `primaryKey` FROM `planItem` WHERE ((`beginDate`<=? AND "
                      "`endDate`=0) OR (`endDate`>? AND `beginDate`<=?))";
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        auto restrict = [&](const char* column,
                            const std::optional<BaseSettingsHandler::Records>& records) {
            if (records && !records->empty()) {
                sql += std::string(" AND `") + column + "` IN (" +
                       parameters.placeholders(keysOf(records)) + ")";
            }
        };
        restrict("classTypePrimaryKey", settings->reportsClassType());
        restrict("payeePrimaryKey", settings->reportsPayee());
        restrict("parentPrimaryKey", settings->reportsCategory());
    }
    sql += " ORDER BY `beginDate` ASC";
    std::vector<std::string> keys;
    {
        Statement statement = store->prepareStatement(sql);
        parameters.bindTo(statement);
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            keys.push_back(sqliteColumnString(statement, 0));
        }
    }
    auto plans = store->getLogicForType<PlanItem>();
    for (const std::string& key : keys) {
        if (auto line = plans->planItem(key)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

namespace {

// Whether the line's periods, each beginning the day after the one before ends, are the
// occurrences of its rule. Month and year rules from a day past the 28th clamp their occurrences
// (31 January, 28 February, 31 March), so those lines are prorated step by step instead.
bool periodsFollowEachOther(const PlanItem& line) {
    std::int32_t type = line.periodicity() ? line.periodicity()->periodicityType() : 0;
    if (type == Periodicity::kDaily || type == Periodicity::kWeekly) {
        return true;
    }
    auto day = platform::Calendar::currentCalendar()
                   .components(platform::CalendarUnit::day, *line.beginDate())
                   .day;
    return day && *day <= 28;
}

// The line's plan prorated to each step, as PlanItemPeriods::sumForPeriodFrom of the step would
// give it, walking the line's periods once over all steps instead of once per step.
std::vector<double> planPerStep(const PlanItem& line, const std::vector<BudgetReportItem>& steps) {
    std::vector<double> planned(steps.size(), 0.0);
    PlanItemPeriods periods(line);
    if (steps.empty() || !line.beginDate()) {
        return planned;
    }
    // Every step of a series is dated.
    const auto stepBegin = [&](std::size_t index) {
        return steps[index].date.value_or(platform::Date(0));
    };
    const auto stepEnd = [&](std::size_t index) {
        return steps[index].endDate.value_or(platform::Date(0));
    };
    if (!periodsFollowEachOther(line)) {
        for (std::size_t index = 0; index < steps.size(); ++index) {
            planned[index] = periods.sumForPeriodFrom(stepBegin(index), stepEnd(index));
        }
        return planned;
    }
    platform::Date first = stepBegin(0);
    platform::Date last = stepEnd(steps.size() - 1);
    platform::Date begin = *line.beginDate();
    if (begin > last || !line.periodicity()) {
        return planned;
    }
    const auto& rule = line.periodicity();
    PeriodicityDates occurrences(rule->periodicityType(), std::max(1, rule->count()), std::nullopt);
    platform::Date periodBegin = begin > first ? begin : occurrences.nearestDate(begin, first);
    std::optional<platform::Date> periodEnd = periods.getEndPeriondDateFor(periodBegin);
    std::size_t step = 0;
    while (periodEnd && periodBegin <= last) {
        if (line.endDate() && periodBegin > *line.endDate()) {
            break;
        }
        double perDay =
            line.sum() / (PeriodMethods::daysCountBetweenDate(periodBegin, *periodEnd) + 1);
        while (step < steps.size() && stepEnd(step) < periodBegin) {
            ++step;
        }
        for (std::size_t index = step; index < steps.size() && stepBegin(index) <= *periodEnd;
             ++index) {
            platform::Date overlapBegin = std::max(stepBegin(index), periodBegin);
            platform::Date overlapEnd = std::min(stepEnd(index), *periodEnd);
            planned[index] +=
                (PeriodMethods::daysCountBetweenDate(overlapBegin, overlapEnd) + 1) * perDay;
        }
        periodBegin = PeriodMethods::dateByAddingDays(*periodEnd, 1);
        periodEnd = periods.getEndPeriondDateFor(periodBegin);
    }
    return planned;
}

} // namespace

std::vector<BudgetReportItem> CategoryLogic::getArrayForCashFlowGraphFromAccumulativeFromArray(
    const std::vector<BudgetReportItem>& running, platform::Date from, platform::Date to,
    const std::shared_ptr<Currency>& currency) {
    std::vector<BudgetReportItem> steps;
    auto dataStore = dataStoreOf(provider());
    double rate = Currency::usableRateOf(
        currency ? currency : (dataStore ? dataStore->defaultCurrency() : nullptr));
    std::vector<double> plannedIncome(running.size(), 0.0);
    std::vector<double> plannedOutflow(running.size(), 0.0);
    for (const auto& line : getPlanArrayFrom(from, to)) {
        std::vector<double> planned = planPerStep(*line, running);
        double toCurrency = rate / Currency::usableRateOf(line->currency());
        std::vector<double>& side = line->isIncome() ? plannedIncome : plannedOutflow;
        for (std::size_t index = 0; index < running.size(); ++index) {
            side[index] += planned[index] * toCurrency;
        }
    }
    double previousIncome = 0;
    double previousOutflow = 0;
    for (std::size_t index = 0; index < running.size(); ++index) {
        const BudgetReportItem& step = running[index];
        BudgetReportItem item;
        item.setPlanIncomeSum(plannedIncome[index]);
        item.setPlanOutcomeSum(plannedOutflow[index]);
        item.date = step.date;
        item.endDate = step.endDate;
        item.setFactIncomeSum(step.factIncomeSum() - previousIncome);
        item.setFactOutcomeSum(step.factOutcomeSum() - previousOutflow);
        previousIncome = step.factIncomeSum();
        previousOutflow = step.factOutcomeSum();
        steps.push_back(item);
    }
    return steps;
}

double CategoryLogic::defaultCurrencySumForPeriod(
    const std::vector<std::shared_ptr<BaseModelObject>>& transactions, platform::Date beginDate,
    platform::Date endDate) {
    auto dataStore = openDataStore();
    double defaultRate = Currency::usableRateOf(dataStore ? dataStore->defaultCurrency() : nullptr);
    double first = timeInterval(beginDate);
    double last = timeInterval(endDate);
    double total = 0;
    for (const auto& record : transactions) {
        auto transaction = std::dynamic_pointer_cast<Transaction>(record);
        if (!transaction || !transaction->date()) {
            continue;
        }
        double date = timeInterval(transaction->date());
        if (date >= first && date <= last) {
            total +=
                transaction->sum() * defaultRate / Currency::usableRateOf(transaction->currency());
        }
    }
    return total;
}

} // namespace ledrix
