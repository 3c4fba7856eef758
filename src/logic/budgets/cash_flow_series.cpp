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
// Each step is one statement that sums income, transfers in and outflow in one pass over the
// step's rows, unless the filter is so long that three statements are run apart. Every key is a
// bound parameter.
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
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <algorithm>

namespace ledrix {
namespace {

constexpr double kSixtyOneDays = 5270400;
// The filter's term count at which the three sums of a step are run as three statements.
constexpr int kTermLimit = 330;
constexpr int kFixedTerms = 19;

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

template <class Record>
std::size_t sizeOf(const std::optional<std::vector<std::shared_ptr<Record>>>& list) {
    return list ? list->size() : 0;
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

struct StepSql {
    std::string text;
    BoundParameters parameters;
};

// The conditions every sum of a step shares, with their parameters.
StepSql filterCondition(const CashFlowFilter& filter) {
    StepSql filterSql;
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
        sql += " AND (t.`cashFlowPrimaryKey` IN (" + parameters.placeholders(keys);
        sql += ") OR t.`secondCashFlowPrimaryKey` IN (" + parameters.placeholders(keys) + "))";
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

int termCount(const CashFlowFilter& filter) {
    int terms = filter.allowEmptyCategory ? 1 : 0;
    terms += (filter.categories ? 1 : 0) + (filter.payees ? 1 : 0) + (filter.classTypes ? 1 : 0) +
             (filter.accounts ? 1 : 0) + (filter.transactionTypes ? 1 : 0);
    terms += static_cast<int>(sizeOf(filter.categories) + sizeOf(filter.payees) +
                              sizeOf(filter.classTypes) + sizeOf(filter.accounts) +
                              sizeOf(filter.transactionTypes));
    if (filter.categories) {
        for (const auto& category : *filter.categories) {
            if (category && (category->flowType() == Categories::kFlowIncome ||
                             category->flowType() == Categories::kFlowExpense)) {
                terms += 4;
            }
        }
    }
    return terms;
}

// One sum of a step: its sub-select text and its parameters, followed in the text by two more
// "?" for the step's first and last second, which bindSum adds.
StepSql sumSelect(const char* amount, const char* account, const std::string& side,
                  const BoundParameters& sideParameters, const StepSql& filter,
                  const std::string& currencyCode, double defaultRate) {
    StepSql sum;
    sum.parameters.add(currencyCode);
    // An account whose currency row is missing counts in the default currency, as the account
    // record reads it.
    sum.parameters.add(defaultRate);
    sum.parameters.append(filter.parameters);
    sum.parameters.append(sideParameters);
    sum.text = std::string("SELECT TOTAL(t.`") + amount +
               "` * (SELECT `rate` FROM `currency` WHERE `key`=?) / COALESCE(c.`rate`, ?)) "
               "FROM `transactions` t CROSS JOIN `balance` b ON b.`primaryKey` = t.`" +
               account + "` LEFT JOIN `currency` c ON c.`key` = b.`currencyKey` WHERE " +
               filter.text + " AND " + side + " AND t.`date`>=? AND t.`date`<=?";
    return sum;
}

// Binds a sum from parameter `first` on; answers the index after its last parameter.
int bindSum(Statement& statement, const StepSql& sum, int first, std::int64_t begin,
            std::int64_t end) {
    sum.parameters.bindTo(statement, first);
    int next = first + static_cast<int>(sum.parameters.size());
    sqliteBindInt64(statement, next, begin);
    sqliteBindInt64(statement, next + 1, end);
    return next + 2;
}

struct StepStatements {
    StepSql income;
    StepSql transfersIn;
    StepSql outflow;
    bool together = true;
};

StepStatements stepStatements(const CashFlowFilter& filter, const std::string& currencyCode,
                              double defaultRate) {
    StepSql shared = filterCondition(filter);
    std::vector<std::string> accountKeys = keysOf(filter.accounts);
    StepStatements statements;

    BoundParameters incomeSide;
    std::string incomeCondition = typeCondition(true, incomeSide);
    statements.income = sumSelect("sum", "cashFlowPrimaryKey", incomeCondition, incomeSide, shared,
                                  currencyCode, defaultRate);

    BoundParameters transferSide;
    std::string transferCondition = "b.`balanceType` IN (0, 1) AND t.`transactionTypePrimaryKey`=?";
    transferSide.add(typeKey(2));
    if (!accountKeys.empty()) {
        transferCondition +=
            " AND t.`secondCashFlowPrimaryKey` IN (" + transferSide.placeholders(accountKeys) + ")";
    }
    statements.transfersIn = sumSelect("secondSum", "secondCashFlowPrimaryKey", transferCondition,
                                       transferSide, shared, currencyCode, defaultRate);

    BoundParameters outflowSide;
    std::string outflowCondition =
        "(" + typeCondition(false, outflowSide) + " OR (t.`transactionTypePrimaryKey`=?";
    outflowSide.add(typeKey(2));
    if (!accountKeys.empty()) {
        outflowCondition +=
            " AND t.`cashFlowPrimaryKey` IN (" + outflowSide.placeholders(accountKeys) + ")";
    }
    outflowCondition += "))";
    statements.outflow = sumSelect("sum", "cashFlowPrimaryKey", outflowCondition, outflowSide,
                                   shared, currencyCode, defaultRate);
    statements.together = termCount(filter) + kFixedTerms < kTermLimit;
    return statements;
}

// The three sums of a step in one pass over its rows: each row is joined with both its accounts
// and counted by the side it belongs to.
StepSql singleScanStatement(const CashFlowFilter& filter, const std::string& currencyCode,
                            double defaultRate) {
    StepSql shared = filterCondition(filter);
    std::vector<std::string> accountKeys = keysOf(filter.accounts);
    StepSql scan;
    BoundParameters& parameters = scan.parameters;
    const std::string chosenRate = "(SELECT `rate` FROM `currency` WHERE `key`=?)";

    std::string sql =
        "SELECT TOTAL(CASE WHEN b.`primaryKey` IS NOT NULL AND " + typeCondition(true, parameters);
    sql += " THEN t.`sum` * " + chosenRate + " / COALESCE(c.`rate`, ?) END), ";
    parameters.add(currencyCode);
    parameters.add(defaultRate);

    // The second account is looked up for transfers only, which are few.
    sql += "TOTAL(CASE WHEN t.`transactionTypePrimaryKey`=?";
    parameters.add(typeKey(2));
    if (!accountKeys.empty()) {
        sql +=
            " AND t.`secondCashFlowPrimaryKey` IN (" + parameters.placeholders(accountKeys) + ")";
    }
    sql += " THEN (SELECT t.`secondSum` * " + chosenRate +
           " / COALESCE(sc.`rate`, ?) FROM `balance` s LEFT JOIN `currency` sc ON sc.`key` = "
           "s.`currencyKey` WHERE s.`primaryKey` = t.`secondCashFlowPrimaryKey` AND "
           "s.`balanceType` IN (0, 1)) END), ";
    parameters.add(currencyCode);
    parameters.add(defaultRate);

    sql += "TOTAL(CASE WHEN b.`primaryKey` IS NOT NULL AND (" + typeCondition(false, parameters);
    sql += " OR (t.`transactionTypePrimaryKey`=?";
    parameters.add(typeKey(2));
    if (!accountKeys.empty()) {
        sql += " AND t.`cashFlowPrimaryKey` IN (" + parameters.placeholders(accountKeys) + ")";
    }
    sql += ")) THEN t.`sum` * " + chosenRate + " / COALESCE(c.`rate`, ?) END) ";
    parameters.add(currencyCode);
    parameters.add(defaultRate);

    sql += "FROM `transactions` t "
           "LEFT JOIN `balance` b ON b.`primaryKey` = t.`cashFlowPrimaryKey` "
           "LEFT JOIN `currency` c ON c.`key` = b.`currencyKey` WHERE " +
           shared.text + " AND t.`date`>=? AND t.`date`<=?";
    parameters.append(shared.parameters);
    scan.text = std::move(sql);
    return scan;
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

    double startBalance = 0;
    if (!filter.forBudget) {
        std::optional<std::vector<std::shared_ptr<Balance>>> accounts;
        if (filter.accounts && !filter.accounts->empty()) {
            accounts = filter.accounts;
        }
        startBalance = store->getLogicForType<Balance>()->getSumForDate(from, accounts, currency);
    }

    StepStatements statements =
        stepStatements(filter, currencyCode, Currency::usableRateOf(defaultCurrency));
    StepSql together =
        singleScanStatement(filter, currencyCode, Currency::usableRateOf(defaultCurrency));
    auto sumsOfStep = [&](std::int64_t begin, std::int64_t end, double& income, double& transfersIn,
                          double& outflow) {
        income = transfersIn = outflow = 0;
        if (statements.together) {
            Statement statement = store->prepareStatement(together.text);
            bindSum(statement, together, 1, begin, end);
            if (store->sqlite3Step(statement) == SQLITE_ROW) {
                income = sqliteColumnDouble(statement, 0);
                transfersIn = sqliteColumnDouble(statement, 1);
                outflow = sqliteColumnDouble(statement, 2);
            }
            return;
        }
        double* targets[] = {&income, &transfersIn, &outflow};
        const StepSql* sums[] = {&statements.income, &statements.transfersIn, &statements.outflow};
        for (int index = 0; index < 3; ++index) {
            Statement statement = store->prepareStatement(sums[index]->text);
            bindSum(statement, *sums[index], 1, begin, end);
            if (store->sqlite3Step(statement) == SQLITE_ROW) {
                *targets[index] = sqliteColumnDouble(statement, 0);
            }
        }
    };

    double runningIncome = 0;
    double runningOutflow = 0;
    platform::Date stepStart = from;
    platform::Date nextStart = endDateX(to, to, stepStart, filtrPeriod);
    // The steps' statements share one read of the file.
    store->performReading([&] {
        while (stepStart <= to) {
            platform::Date stepEnd = nextStart.addingTimeInterval(-1);
            double income = 0;
            double transfersIn = 0;
            double outflow = 0;
            sumsOfStep(storedSeconds(stepStart), storedSeconds(stepEnd), income, transfersIn,
                       outflow);
            runningIncome += income + transfersIn;
            runningOutflow += outflow;
            BudgetReportItem item;
            item.date = stepStart;
            item.endDate = stepEnd;
            item.setFactIncomeSum(runningIncome);
            item.setFactOutcomeSum(runningOutflow);
            item.setValue(startBalance + runningIncome - runningOutflow);
            item.setColor(BudgetReportItem::reportRedColor());
            series.push_back(item);
            stepStart = nextStart;
            nextStart = endDateX(stepStart, to, stepStart, filtrPeriod);
        }
    });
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
