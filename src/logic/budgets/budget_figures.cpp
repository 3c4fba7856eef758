// The sums of the plan-line logic (plans and facts of lists of categories, the suggested plan line
// of the budget line editor) and BudgetLogic's sums over lists the caller holds.
#include "logic/budgets/budget_figures.h"

#include "logic/budgets/budget_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "logic/reference/category_logic.h"
#include "logic/rules/period_methods.h"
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
#include <cmath>

namespace ledrix {

namespace budget_figures {

bool isIncomeCategory(const Categories& category) {
    return category.flowType() == Categories::kFlowIncome;
}

// A type whose key is not found goes in as an empty string, so the list has three entries for
// either direction.
std::vector<std::string> typeKeys(bool isIncome) {
    static const std::int32_t income[] = {1, 4, 5};
    static const std::int32_t expense[] = {0, 3, 6};
    std::vector<std::string> keys;
    for (std::int32_t identifier : isIncome ? income : expense) {
        keys.push_back(TransactionType::primaryKeyForIndentifier(identifier).value_or(""));
    }
    return keys;
}

} // namespace budget_figures

namespace {

// The smallest fact the editor takes as money spent.
constexpr double kSmallestFact = 1.1920928955078125e-07;

} // namespace

// PlanItemLogic: sums ---------------------------------------------------------------------------

std::vector<std::string> PlanItemLogic::requestCategory(const CategoryList& categories) {
    // A category with subcategories is replaced by its undeleted children and its own key is left
    // out: a parent with children A and B followed by a leaf C gives A, B, C. Null entries are
    // skipped, and a category listed twice gives its keys twice.
    std::vector<std::string> keys;
    for (const auto& category : categories) {
        if (!category) {
            continue;
        }
        if (category->hasSubcategories()) {
            for (const auto& child : category->categoryArrayWithOutDeleteCategory()) {
                keys.push_back(child->primaryKey());
            }
        } else {
            keys.push_back(category->primaryKey());
        }
    }
    return keys;
}

double PlanItemLogic::planSumForPeriodArray(const PlanItems& lines, platform::Date from,
                                            platform::Date to, const Currency& currency) {
    double total = 0;
    for (const auto& line : lines) {
        if (line) {
            // The line is prorated to the window in its own currency first and converted
            // afterwards: 100 at rate 2, asked for in a currency of rate 3, adds 100 * 3 / 2 =
            // 150.
            total += PlanItemPeriods(*line).sumForPeriodFrom(from, to) * currency.rate() /
                     Currency::usableRateOf(line->currency());
        }
    }
    return total;
}

// Adds up rows the caller already holds and checks nothing but their date. Unlike
// factSumForCategoryArray it looks at neither type, class type nor deletion, so the caller must
// pick the rows; it also converts from the transaction's currency, where the SQL form uses the
// account's.
double PlanItemLogic::factSumForPeriodArray(
    const std::vector<std::shared_ptr<BaseModelObject>>& transactions, platform::Date from,
    platform::Date to, const Currency& currency) {
    double first = timeInterval(from);
    // `to` has to be the start of its day, because the seconds are added to it as it stands:
    // midnight of 31 May reaches 23:59:59 that day, while noon would reach into 1 June. Both ends
    // of the window count.
    double last = timeInterval(to) + budget_figures::kLastSecondOfDay;
    double total = 0;
    for (const auto& record : transactions) {
        auto transaction = std::dynamic_pointer_cast<Transaction>(record);
        // Records of another class and transactions without a date are passed over.
        if (!transaction || !transaction->date()) {
            continue;
        }
        double date = timeInterval(transaction->date());
        if (date < first || date > last) {
            continue;
        }
        total +=
            transaction->sum() * currency.rate() / Currency::usableRateOf(transaction->currency());
    }
    return total;
}

double PlanItemLogic::planSumForCategoryArray(const CategoryList& categories, platform::Date from,
                                              platform::Date to, const Currency& currency,
                                              int contentType) {
    // Reads the plan lines that overlap the window, narrowed by direction when one is given and by
    // category when asked. An end date of 0 means the line is open-ended, so its beginning alone
    // decides.
    auto linesOf = [&](std::optional<bool> isIncome, bool byCategory) {
        BoundParameters parameters;
        std::string condition = "WHERE ((`planItem`.`endDate`=0 AND `beginDate`<=?) OR "
                                "(`beginDate`<=? AND `planItem`.`endDate`>?)) ";
        // Values must be added in the order their question marks stand in the text. The last
        // second of `to` is therefore added twice, once for the open-ended half of the condition
        // and once for the half with an end date, followed by `from`, the direction and the
        // category keys.
        parameters.add(storedSeconds(to) +
                       static_cast<std::int64_t>(budget_figures::kLastSecondOfDay));
        parameters.add(storedSeconds(to) +
                       static_cast<std::int64_t>(budget_figures::kLastSecondOfDay));
        parameters.add(storedSeconds(from));
        if (isIncome) {
            condition += "AND `isIncome`=? ";
            parameters.add(*isIncome ? 1 : 0);
        }
        if (byCategory) {
            condition += "AND `parentPrimaryKey` IN (" +
                         parameters.placeholders(requestCategory(categories)) + ") ";
        }
        return readLines(condition + "ORDER BY `beginDate` ASC", parameters);
    };
    switch (contentType) {
    case kContentCategories: {
        // An empty list means no category filter: income and expense plans are added together, not
        // set against each other.
        if (categories.empty()) {
            return planSumForPeriodArray(linesOf(std::nullopt, false), from, to, currency);
        }
        std::optional<bool> direction;
        // Only a single category narrows the lines to its own direction. With several, the
        // category keys alone select, so lines of both directions add to the sum.
        if (categories.size() == 1 && categories.front()) {
            direction = budget_figures::isIncomeCategory(*categories.front());
        }
        return planSumForPeriodArray(linesOf(direction, true), from, to, currency);
    }
    case kContentIncome:
        return planSumForPeriodArray(linesOf(true, false), from, to, currency);
    case kContentExpense:
        return planSumForPeriodArray(linesOf(false, false), from, to, currency);
    case kContentBalance:
        // Income less expense: plans of 3000 and 2200 give 800.
        return planSumForPeriodArray(linesOf(true, false), from, to, currency) -
               planSumForPeriodArray(linesOf(false, false), from, to, currency);
    default:
        return 0;
    }
}

// Lets SQL filter, convert and add the transactions, so no row is loaded as a record. Without a
// store, or for an unknown content type, the fact is 0.
double PlanItemLogic::factSumForCategoryArray(const CategoryList& categories, platform::Date from,
                                              platform::Date to, const Currency& currency,
                                              int contentType) {
    auto store = provider();
    if (!store) {
        return 0;
    }
    auto dataStore = dataStoreOf(store);
    double defaultRate = dataStore ? Currency::usableRateOf(dataStore->defaultCurrency()) : 1.0;
    auto directionSum = [&](bool isIncome, bool byCategory) {
        BoundParameters parameters;
        // The order of these values follows the statement: the two rates in the SELECT, the two
        // dates, then the type keys and finally the category keys.
        parameters.add(currency.rate());
        // An account whose currency row is missing counts in the default currency, as the
        // account record reads it.
        parameters.add(defaultRate);
        parameters.add(storedSeconds(from));
        parameters.add(storedSeconds(to) +
                       static_cast<std::int64_t>(budget_figures::kLastSecondOfDay));
        // TOTAL gives 0.0 when no row matches, where SUM would give NULL. The plain JOIN drops
        // transactions whose account row is missing; the LEFT JOIN keeps those whose account has
        // no currency row, which COALESCE then converts at the default rate.
        std::string sql =
            "SELECT TOTAL(`transactions`.`sum` * ? / COALESCE(`currency`.`rate`, ?)) "
            "FROM `transactions` JOIN `balance` ON `balance`.`primaryKey` = "
            "`transactions`.`cashFlowPrimaryKey` LEFT JOIN `currency` ON `currency`.`key` = "
            "`balance`.`currencyKey` WHERE `transactions`.`isDeleted`=0 AND "
            "`transactions`.`transactionClassType` IN (0, 3) AND `transactions`.`date`>=? AND "
            "`transactions`.`date`<=? AND `transactions`.`transactionTypePrimaryKey` IN (" +
            parameters.placeholders(budget_figures::typeKeys(isIncome)) + ")";
        if (byCategory) {
            sql += " AND `transactions`.`categoryPrimaryKey` IN (" +
                   parameters.placeholders(requestCategory(categories)) + ")";
        }
        Statement statement = store->prepareStatement(sql);
        parameters.bindTo(statement);
        return store->sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnDouble(statement, 0) : 0.0;
    };
    switch (contentType) {
    case kContentCategories:
        // Without categories the two directions are added, as in the plan: facts of 500 income and
        // 120 expense give 620. kContentBalance is the case that subtracts.
        if (categories.empty()) {
            return directionSum(true, false) + directionSum(false, false);
        }
        // The last entry sets the direction for the whole list, and a null one counts as expense.
        // Rows of the other direction do not count, even when their category is in the list.
        return directionSum(
            categories.back() && budget_figures::isIncomeCategory(*categories.back()), true);
    case kContentIncome:
        return directionSum(true, false);
    case kContentExpense:
        return directionSum(false, false);
    case kContentBalance:
        return directionSum(true, false) - directionSum(false, false);
    default:
        return 0;
    }
}

double PlanItemLogic::factSumForCategory(Categories& category, platform::Date from,
                                         platform::Date to, const Currency& currency) {
    // For an object that no shared pointer owns, weak_from_this yields an empty pointer, where
    // shared_from_this would throw.
    std::shared_ptr<Categories> self = category.weak_from_this().lock();
    if (!self) {
        // A category not held by a shared pointer: borrowed for the call only.
        self = std::shared_ptr<Categories>(std::shared_ptr<Categories>(), &category);
    }
    return factSumForCategoryArray({self}, from, to, currency, kContentCategories);
}

// Suggests a new line without storing it. Its settings come from the category's first plan line
// or, failing that, from the default periodicity; its period is the one around `date`. The sum is
// the first of these found: the period's plan, its fact, the fact of the period before.
std::shared_ptr<PlanItem> PlanItemLogic::planItemForCategory(Categories& category,
                                                             platform::Date date) {
    auto store = provider();
    auto categories = store ? store->getLogicForType<Categories>() : nullptr;
    std::shared_ptr<PlanItem> model =
        categories ? categories->firstPlanItemForCategory(category) : nullptr;
    if (!model) {
        model = std::make_shared<PlanItem>();
        auto rule = std::make_shared<Periodicity>();
        if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
            if (auto last = settings->periodicityType()) {
                rule->setPeriodicityType(last->periodicityType());
                rule->setIsCustom(last->isCustom());
                rule->setCount(last->count());
            }
        }
        model->setPeriodicity(rule);
        model->setIsIncome(budget_figures::isIncomeCategory(category));
    }

    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey(category.primaryKey());
    // The rule is copied value by value into a new object, so editing the suggested line's
    // periodicity leaves the model's rule unchanged.
    auto rule = std::make_shared<Periodicity>();
    if (const auto& modelRule = model->periodicity()) {
        rule->setPeriodicityType(modelRule->periodicityType());
        rule->setIsCustom(modelRule->isCustom());
        rule->setCount(modelRule->count());
    }
    line->setPeriodicity(rule);
    line->setPayee(model->payee());
    line->setClassType(model->classType());
    line->setIsIncome(model->isIncome());
    line->setCurrency(model->currency());

    CalendarUnit unit = Periodicity::convertPeriodicityType(rule->periodicityType());
    int count = std::max(1, rule->count());
    // A count widens the period only for a custom rule. A custom rule of 3 months dated 15 May
    // takes 2 extra units: it begins in May, steps to July and ends with July. For other rules the
    // count is ignored.
    int extraUnits = rule->isCustom() && count > 1 ? count - 1 : 0;
    platform::Date begin = PeriodMethods::beginPeriodDate(date, unit);
    platform::Date lastUnit = begin;
    for (int step = 0; step < extraUnits; ++step) {
        lastUnit = PeriodMethods::nextPeriodDate(lastUnit, unit);
    }
    platform::Date end = PeriodMethods::endPeriodDateFor(lastUnit, unit);
    line->setBeginDate(begin);
    line->setEndDate(end);
    // Without the category logic the line still has its period and settings, but no sum has been
    // set.
    if (!categories) {
        return line;
    }

    // The plan has to be filled before it is read, and for the same begin and end that
    // budgetInfoFrom is asked for.
    categories->fillPlan(category, begin, end);
    auto budget = category.budgetInfoFrom(begin, end);
    // The test is whether plan lines exist, not whether their sum is above zero, so a period
    // planned at 0 suggests 0 and never falls back to the fact.
    if (!budget->planItems.empty()) {
        line->setSum(budget->planSum);
        return line;
    }
    // `budget` was fetched before this call and its factSum is read after it, so the code relies
    // on fillFact updating that same object.
    categories->fillFact(category, begin, end);
    line->setSum(budget->factSum);
    // The absolute value is compared, so a negative fact is kept as well; only one that is
    // practically zero leads on to the previous period.
    if (std::fabs(budget->factSum) >= kSmallestFact) {
        return line;
    }
    platform::Date previousBegin = begin;
    // Steps back as many units as the current period spans, so both periods have the same number
    // of units: from 1 May, a custom rule of 3 months goes back to February and the previous
    // period ends on 30 April. Other rules step back one unit.
    for (int step = 0; step < (rule->isCustom() ? count : 1); ++step) {
        previousBegin = PeriodMethods::previuosPeriodDate(previousBegin, unit);
    }
    platform::Date previousEnd = PeriodMethods::previuosPeriodDate(begin, CalendarUnit::day);
    categories->fillFact(category, previousBegin, previousEnd);
    // Replaces the near-zero sum set above, even when the previous period has no fact either.
    line->setSum(category.budgetInfoFrom(previousBegin, previousEnd)->factSum);
    return line;
}

// BudgetLogic -----------------------------------------------------------------------------------

double BudgetLogic::planSumForPeriodArray(const PlanItemLogic::PlanItems& lines,
                                          platform::Date from, platform::Date to,
                                          const Currency& currency) {
    return PlanItemLogic::planSumForPeriodArray(lines, from, to, currency);
}

double BudgetLogic::factSumForPeriodArray(
    const std::vector<std::shared_ptr<BaseModelObject>>& transactions, platform::Date from,
    platform::Date to, const Currency& currency) {
    return PlanItemLogic::factSumForPeriodArray(transactions, from, to, currency);
}

// The second date is ignored, because planItemForCategory works out the end from the line's
// periodicity. The result is null when no data store is open, so callers must check it.
std::shared_ptr<PlanItem> BudgetLogic::planItemForEdit(Categories& category,
                                                       platform::Date beginDate, platform::Date) {
    auto dataStore = openDataStore();
    auto store = dataStore ? dataStore->dataProvider() : nullptr;
    return store ? store->getLogicForType<PlanItem>()->planItemForCategory(category, beginDate)
                 : nullptr;
}

} // namespace ledrix
