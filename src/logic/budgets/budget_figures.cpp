// Category budget figures: the plan and the actual ("fact") of categories per period for the
// budget tab, the plan-against-actual report and the budget line detail, and the suggested
// amount the budget line editor opens with.
//
//   auto expenses = categories->getBudgetArrayForPeriodFrom(may1, may31, false, true);
//   auto line = expenses.front()->budgetInfoFrom(may1, may31);
//   line->planSum; line->factSum; line->progressValue();       // 300, 120, 0.4
//
// Rules every figure keeps:
// - The plan of a window is the plan lines sharing a day with it, each prorated by days
//   (PlanItemPeriods::sumForPeriodFrom), in the line's currency.
// - The fact counts live transactions of class type 0 (registered) or 3 (imported) dated from
//   the window's first day to the last second of its last day, of the direction's three types
//   (income 1, 4, 5; expense 0, 3, 6). Transfers, opening balances, adjustments, and planned,
//   automatic and template rows never count. A leaf's fact is one aggregate statement; the
//   figures of a whole list (the budget tab) read the window's plan lines once and sum the facts
//   of every category in one grouped statement. The plan-against-actual report sums its facts
//   in SQL too, grouped by category and, when asked, by payee or class: no row is loaded as a
//   record. Without a filter it reads the window's rows in one statement (both directions at
//   once when the report shows both) and adds them up itself, in SQL's order, which spares SQL
//   sorting every row into its group.
// - Amounts convert from currency A to B as amount x rate(B) / rate(A), rates being units per
//   unit of the default currency. Sums stay doubles throughout.
#include "logic/budgets/budget_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_model_object.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/settings_handler.h"
#include "store/step_functions.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ledrix {
namespace {

constexpr double kLastSecondOfDay = 86399;
// The smallest fact the editor takes as money spent.
constexpr double kSmallestFact = 1.1920928955078125e-07;

bool isIncomeCategory(const Categories& category) {
    return category.flowType() == Categories::kFlowIncome;
}

std::vector<std::string> typeKeys(bool isIncome) {
    static const std::int32_t income[] = {1, 4, 5};
    static const std::int32_t expense[] = {0, 3, 6};
    std::vector<std::string> keys;
    for (std::int32_t identifier : isIncome ? income : expense) {
        keys.push_back(TransactionType::primaryKeyForIndentifier(identifier).value_or(""));
    }
    return keys;
}

// The currency figures of a category are kept in: its actual currency, else the default.
std::shared_ptr<Currency> figuresCurrency(Categories& category) {
    if (auto currency = category.actualCurrency()) {
        return currency;
    }
    auto fallback = std::make_shared<Currency>();
    fallback->setRate(1.0);
    return fallback;
}

std::shared_ptr<CurrencyLogic> currencyLogicOf(const std::shared_ptr<BaseProvider>& store) {
    return store ? store->getLogicForType<Currency>() : nullptr;
}

} // namespace

// PlanItemLogic: sums ---------------------------------------------------------------------------

std::vector<std::string> PlanItemLogic::requestCategory(const CategoryList& categories) {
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
            total += PlanItemPeriods(*line).sumForPeriodFrom(from, to) * currency.rate() /
                     Currency::usableRateOf(line->currency());
        }
    }
    return total;
}

double PlanItemLogic::factSumForPeriodArray(
    const std::vector<std::shared_ptr<BaseModelObject>>& transactions, platform::Date from,
    platform::Date to, const Currency& currency) {
    double first = timeInterval(from);
    double last = timeInterval(to) + kLastSecondOfDay;
    double total = 0;
    for (const auto& record : transactions) {
        auto transaction = std::dynamic_pointer_cast<Transaction>(record);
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
    auto linesOf = [&](std::optional<bool> isIncome, bool byCategory) {
        BoundParameters parameters;
        std::string condition = "WHERE ((`planItem`.`endDate`=0 AND `beginDate`<=?) OR "
                                "(`beginDate`<=? AND `planItem`.`endDate`>?)) ";
        parameters.add(storedSeconds(to) + static_cast<std::int64_t>(kLastSecondOfDay));
        parameters.add(storedSeconds(to) + static_cast<std::int64_t>(kLastSecondOfDay));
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
        if (categories.empty()) {
            return planSumForPeriodArray(linesOf(std::nullopt, false), from, to, currency);
        }
        std::optional<bool> direction;
        if (categories.size() == 1 && categories.front()) {
            direction = isIncomeCategory(*categories.front());
        }
        return planSumForPeriodArray(linesOf(direction, true), from, to, currency);
    }
    case kContentIncome:
        return planSumForPeriodArray(linesOf(true, false), from, to, currency);
    case kContentExpense:
        return planSumForPeriodArray(linesOf(false, false), from, to, currency);
    case kContentBalance:
        return planSumForPeriodArray(linesOf(true, false), from, to, currency) -
               planSumForPeriodArray(linesOf(false, false), from, to, currency);
    default:
        return 0;
    }
}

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
        parameters.add(currency.rate());
        // An account whose currency row is missing counts in the default currency, as the
        // account record reads it.
        parameters.add(defaultRate);
        parameters.add(storedSeconds(from));
        parameters.add(storedSeconds(to) + static_cast<std::int64_t>(kLastSecondOfDay));
        std::string sql =
            "SELECT TOTAL(`transactions`.`sum` * ? / COALESCE(`currency`.`rate`, ?)) "
            "FROM `transactions` JOIN `balance` ON `balance`.`primaryKey` = "
            "`transactions`.`cashFlowPrimaryKey` LEFT JOIN `currency` ON `currency`.`key` = "
            "`balance`.`currencyKey` WHERE `transactions`.`isDeleted`=0 AND "
            "`transactions`.`transactionClassType` IN (0, 3) AND `transactions`.`date`>=? AND "
            "`transactions`.`date`<=? AND `transactions`.`transactionTypePrimaryKey` IN (" +
            parameters.placeholders(typeKeys(isIncome)) + ")";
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
        if (categories.empty()) {
            return directionSum(true, false) + directionSum(false, false);
        }
        return directionSum(categories.back() && isIncomeCategory(*categories.back()), true);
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
    std::shared_ptr<Categories> self = category.weak_from_this().lock();
    if (!self) {
        // A category not held by a shared pointer: borrowed for the call only.
        self = std::shared_ptr<Categories>(std::shared_ptr<Categories>(), &category);
    }
    return factSumForCategoryArray({self}, from, to, currency, kContentCategories);
}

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
        model->setIsIncome(isIncomeCategory(category));
    }

    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey(category.primaryKey());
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
    int extraUnits = rule->isCustom() && count > 1 ? count - 1 : 0;
    platform::Date begin = PeriodMethods::beginPeriodDate(date, unit);
    platform::Date lastUnit = begin;
    for (int step = 0; step < extraUnits; ++step) {
        lastUnit = PeriodMethods::nextPeriodDate(lastUnit, unit);
    }
    platform::Date end = PeriodMethods::endPeriodDateFor(lastUnit, unit);
    line->setBeginDate(begin);
    line->setEndDate(end);
    if (!categories) {
        return line;
    }

    categories->fillPlan(category, begin, end);
    auto budget = category.budgetInfoFrom(begin, end);
    if (!budget->planItems.empty()) {
        line->setSum(budget->planSum);
        return line;
    }
    categories->fillFact(category, begin, end);
    line->setSum(budget->factSum);
    if (std::fabs(budget->factSum) >= kSmallestFact) {
        return line;
    }
    platform::Date previousBegin = begin;
    for (int step = 0; step < (rule->isCustom() ? count : 1); ++step) {
        previousBegin = PeriodMethods::previuosPeriodDate(previousBegin, unit);
    }
    platform::Date previousEnd = PeriodMethods::previuosPeriodDate(begin, CalendarUnit::day);
    categories->fillFact(category, previousBegin, previousEnd);
    line->setSum(category.budgetInfoFrom(previousBegin, previousEnd)->factSum);
    return line;
}

// CategoryLogic: budget tab ---------------------------------------------------------------------

void CategoryLogic::fillSubItemPlan(Categories& category, platform::Date beginDate,
                                    platform::Date endDate) {
    auto line = category.budgetInfoFrom(beginDate, endDate);
    line->clearPlan();
    auto store = provider();
    if (!store) {
        return;
    }
    // Lines sharing a day with the window: begun by the last second of its last day.
    for (const auto& plan : store->getLogicForType<PlanItem>()->linesOverlapping(
             category.primaryKey(), isIncomeCategory(category), beginDate,
             endDate.addingTimeInterval(kLastSecondOfDay + 1))) {
        line->planItems.push_back(plan);
        line->planSum += PlanItemPeriods(*plan).sumForPeriodFrom(beginDate, endDate);
    }
}

void CategoryLogic::fillPlan(Categories& category, platform::Date beginDate,
                             platform::Date endDate) {
    auto children = category.categoryArray();
    if (children.empty()) {
        fillSubItemPlan(category, beginDate, endDate);
        return;
    }
    auto line = category.budgetInfoFrom(beginDate, endDate);
    line->clearPlan();
    double parentRate = Currency::usableRateOf(figuresCurrency(category));
    for (const auto& child : children) {
        fillSubItemPlan(*child, beginDate, endDate);
        line->planSum += child->budgetInfoFrom(beginDate, endDate)->planSum /
                         Currency::usableRateOf(figuresCurrency(*child)) * parentRate;
    }
}

void CategoryLogic::fillSubItemFact(Categories& category, platform::Date beginDate,
                                    platform::Date endDate) {
    auto line = category.budgetInfoFrom(beginDate, endDate);
    auto store = provider();
    if (!store) {
        line->factSum = 0;
        return;
    }
    line->factSum = store->getLogicForType<PlanItem>()->factSumForCategory(
        category, beginDate, endDate, *figuresCurrency(category));
}

void CategoryLogic::fillFact(Categories& category, platform::Date beginDate,
                             platform::Date endDate) {
    auto children = category.categoryArray();
    if (children.empty()) {
        fillSubItemFact(category, beginDate, endDate);
        return;
    }
    auto line = category.budgetInfoFrom(beginDate, endDate);
    line->factSum = 0;
    double parentRate = Currency::usableRateOf(figuresCurrency(category));
    for (const auto& child : children) {
        fillSubItemFact(*child, beginDate, endDate);
        line->factSum += child->budgetInfoFrom(beginDate, endDate)->factSum /
                         Currency::usableRateOf(figuresCurrency(*child)) * parentRate;
    }
}

namespace {

double budgetDefaultRateOf(BaseProvider& store) {
    auto dataStore = dataStoreOf(store.shared_from_this());
    return dataStore ? Currency::usableRateOf(dataStore->defaultCurrency()) : 1.0;
}

// The live rows of one direction in a budget window, read in one pass for both things the
// budget tab needs of them: the categories they name, in the order the rows come in, and each
// category's fact in the default currency (a row whose paying account is missing names its
// category but counts nothing). The facts are added in row order, as SQL's TOTAL adds them.
struct BudgetWindowRows {
    bool isIncome = false;
    double defaultRate = 1.0;
    std::vector<std::string> categoryKeys;
    std::map<std::string, double> facts;
};

BudgetWindowRows readBudgetWindowRows(BaseProvider& store, platform::Date beginDate,
                                      platform::Date endDate, bool isIncome) {
    BudgetWindowRows rows;
    rows.isIncome = isIncome;
    rows.defaultRate = budgetDefaultRateOf(store);
    BoundParameters parameters;
    parameters.add(rows.defaultRate);
    parameters.add(storedSeconds(beginDate));
    parameters.add(storedSeconds(endDate) + static_cast<std::int64_t>(kLastSecondOfDay));
    // An account whose currency row is missing counts in the default currency, as the account
    // record reads it.
    std::string sql = "SELECT `transactions`.`categoryPrimaryKey`, `balance`.`primaryKey` IS NOT "
                      "NULL, `transactions`.`sum` / COALESCE(`currency`.`rate`, ?) FROM "
                      "`transactions` LEFT JOIN `balance` ON `balance`.`primaryKey` = "
                      "`transactions`.`cashFlowPrimaryKey` LEFT JOIN `currency` ON "
                      "`currency`.`key` = `balance`.`currencyKey` WHERE "
                      "`transactions`.`isDeleted`=0 AND "
                      "`transactions`.`transactionClassType` IN (0, 3) AND "
                      "`transactions`.`date`>=? AND `transactions`.`date`<=? AND "
                      "`transactions`.`transactionTypePrimaryKey` IN (";
    sql += parameters.placeholders(typeKeys(isIncome)) + ")";
    Statement statement = store.prepareStatement(sql);
    parameters.bindTo(statement);
    // Rows are told apart by the stored value of their category key, as SQL groups them (NULL
    // before texts before blobs); values that read as the same key share one fact, the one of
    // the group SQL would order last.
    struct Group {
        std::string key;
        double total = 0;
        bool counted = false;
    };
    std::unordered_map<std::string, std::size_t> groupOfValue;
    std::vector<Group> groups;
    std::unordered_set<std::string> listed;
    std::string value;
    sqlite3_stmt* handle = statement.handle();
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        const int type = sqlite3_column_type(handle, 0);
        value.assign(1, type == SQLITE_NULL   ? '0'
                        : type == SQLITE_TEXT ? '2'
                        : type == SQLITE_BLOB ? '3'
                                              : '1');
        if (type != SQLITE_NULL) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(handle, 0));
            value.append(bytes ? bytes : "",
                         static_cast<std::size_t>(sqlite3_column_bytes(handle, 0)));
        }
        auto [found, added] = groupOfValue.try_emplace(value, groups.size());
        if (added) {
            Group& group = groups.emplace_back();
            group.key = sqliteColumnString(statement, 0);
            if (listed.insert(group.key).second) {
                rows.categoryKeys.push_back(group.key);
            }
        }
        if (sqlite3_column_int(handle, 1) == 0) {
            continue;
        }
        Group& group = groups[found->second];
        group.counted = true;
        if (sqlite3_column_type(handle, 2) != SQLITE_NULL) {
            group.total += sqlite3_column_double(handle, 2);
        }
    }
    std::vector<std::pair<const std::string*, const Group*>> ordered;
    for (const auto& [stored, index] : groupOfValue) {
        if (groups[index].counted) {
            ordered.emplace_back(&stored, &groups[index]);
        }
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& first, const auto& second) { return *first.first < *second.first; });
    for (const auto& [stored, group] : ordered) {
        rows.facts[group->key] = group->total;
    }
    return rows;
}

// The figures of every category over one budget window, read with one statement for the plan
// lines and one pass over the rows of each direction for the facts, instead of two statements
// per category line.
class BudgetWindowFigures {
public:
    // `directions` tells which facts are needed: expense (bit 1), income (bit 2); `known` holds
    // the rows of one direction when they were read already.
    BudgetWindowFigures(BaseProvider& store, platform::Date beginDate, platform::Date endDate,
                        int directions, const BudgetWindowRows* known)
        : beginDate_(beginDate), endDate_(endDate), planSums_(beginDate, endDate) {
        // Lines sharing a day with the window: begun by the last second of its last day.
        for (auto& plan : store.getLogicForType<PlanItem>()->linesOverlappingWindow(
                 beginDate, endDate.addingTimeInterval(kLastSecondOfDay + 1))) {
            if (plan)
                lines_[{plan->parentPrimaryKey(), plan->isIncome()}].push_back(std::move(plan));
        }
        // Each category's fact per direction in the default currency; a category's own
        // currency is applied to its total.
        for (bool isIncome : {false, true}) {
            if ((directions & (isIncome ? 2 : 1)) == 0) {
                continue;
            }
            const bool reuse = known && known->isIncome == isIncome &&
                               known->defaultRate == budgetDefaultRateOf(store);
            const BudgetWindowRows read =
                reuse ? BudgetWindowRows{}
                      : readBudgetWindowRows(store, beginDate, endDate, isIncome);
            for (const auto& [key, fact] : (reuse ? *known : read).facts) {
                facts_[{key, isIncome}] = fact;
            }
        }
    }

    // A category's own figures, as CategoryLogic::fillSubItemPlan and fillSubItemFact count them.
    void fillSubItem(Categories& category) const {
        auto line = category.budgetInfoFrom(beginDate_, endDate_);
        line->clearPlan();
        const std::pair<std::string, bool> key{category.primaryKey(), isIncomeCategory(category)};
        if (auto found = lines_.find(key); found != lines_.end()) {
            for (const auto& plan : found->second) {
                line->planItems.push_back(plan);
                line->planSum += planSums_.sumOf(*plan);
            }
        }
        auto found = facts_.find(key);
        line->factSum =
            found == facts_.end() ? 0.0 : found->second * figuresCurrency(category)->rate();
    }

    // A category's figures with those of its sub-categories, as fillPlan and fillFact count them.
    void fill(Categories& category) const {
        auto children = category.categoryArray();
        if (children.empty()) {
            fillSubItem(category);
            return;
        }
        auto line = category.budgetInfoFrom(beginDate_, endDate_);
        line->clearPlan();
        line->factSum = 0;
        const double parentRate = Currency::usableRateOf(figuresCurrency(category));
        for (const auto& child : children) {
            fillSubItem(*child);
            auto childLine = child->budgetInfoFrom(beginDate_, endDate_);
            const double childRate = Currency::usableRateOf(figuresCurrency(*child));
            line->planSum += childLine->planSum / childRate * parentRate;
            line->factSum += childLine->factSum / childRate * parentRate;
        }
    }

private:
    platform::Date beginDate_;
    platform::Date endDate_;
    std::map<std::pair<std::string, bool>, PlanItemLogic::PlanItems> lines_;
    std::map<std::pair<std::string, bool>, double> facts_;
    // The lines of a window mostly share their rules and start dates: each walk is taken once.
    mutable PlanSumsOverRange planSums_;
};

} // namespace

namespace {

// Fills a budget list in one read of the window's plan lines and one of its rows per direction.
void fillBudgetList(BaseProvider& store, const CategoryLogic::CategoryList& list,
                    platform::Date beginDate, platform::Date endDate,
                    const BudgetWindowRows* known) {
    // Only the directions of the listed categories are summed (the budget tab lists one).
    int directions = 0;
    for (const auto& category : list) {
        if (!category) {
            continue;
        }
        directions |= isIncomeCategory(*category) ? 2 : 1;
        for (const auto& child : category->categoryArray()) {
            directions |= isIncomeCategory(*child) ? 2 : 1;
        }
    }
    const BudgetWindowFigures figures(store, beginDate, endDate, directions, known);
    for (const auto& category : list) {
        if (category) {
            figures.fill(*category);
        }
    }
}

// The budget tab's list of one direction: the categories of the plan lines overlapping the
// window, then (when asked) those the window's rows name, in that order, folded.
CategoryLogic::CategoryList budgetListOf(CategoryLogic& categories, BaseProvider& store,
                                         platform::Date beginDate, platform::Date endDate,
                                         bool isIncome, bool showNotPlanBudget,
                                         const std::vector<std::string>& rowCategoryKeys) {
    CategoryLogic::CategoryList list;
    std::int64_t first = storedSeconds(beginDate);
    std::int64_t last = storedSeconds(endDate) + static_cast<std::int64_t>(kLastSecondOfDay);
    std::shared_ptr<Categories> uncategorized;
    auto addKey = [&](const std::string& key) {
        std::shared_ptr<Categories> category = key.empty() ? nullptr : categories.category(key);
        if (!category) {
            if (!uncategorized) {
                uncategorized = CategoryLogic::unCategorizedCategory(
                    isIncome ? Categories::kFlowIncome : Categories::kFlowExpense);
            }
            category = uncategorized;
        }
        if (std::find(list.begin(), list.end(), category) == list.end()) {
            list.push_back(category);
        }
    };
    {
        Statement statement = store.prepareStatement(
            "SELECT `planItem`.`parentPrimaryKey` FROM `planItem` JOIN `periodicity` ON "
            "`periodicity`.`primaryKey` = `planItem`.`periodicityPrimaryKey` WHERE "
            "`planItem`.`isIncome`=? AND ((`planItem`.`endDate`=0 AND `planItem`.`beginDate`<?) "
            "OR (`planItem`.`beginDate`<? AND `planItem`.`endDate`>?)) "
            "ORDER BY `planItem`.`beginDate` ASC");
        sqliteBindValues(statement, {isIncome ? 1 : 0, last, last, first});
        while (store.sqlite3Step(statement) == SQLITE_ROW) {
            addKey(sqliteColumnString(statement, 0));
        }
    }
    if (showNotPlanBudget) {
        for (const std::string& key : rowCategoryKeys) {
            addKey(key);
        }
    }
    CategoryLogic::CategoryList folded = categories.arrayCategoryWithoutSubCategoryWithArray(
        list, beginDate, endDate, !showNotPlanBudget);
    // The rates may have changed since the currencies were read.
    // Each currency is read once, however many categories share it.
    if (auto currencies = store.getLogicForType<Currency>()) {
        std::unordered_set<const Currency*> reloaded;
        auto reload = [&](const std::shared_ptr<Currency>& currency) {
            if (currency && reloaded.insert(currency.get()).second) {
                currencies->reloadObject(currency);
            }
        };
        for (const auto& category : folded) {
            reload(category->actualCurrency());
            reload(category->ownCurrency());
        }
    }
    return folded;
}

} // namespace

void CategoryLogic::fillListBudgetArray(const CategoryList& list, platform::Date beginDate,
                                        platform::Date endDate) {
    auto store = provider();
    if (!store) {
        for (const auto& category : list) {
            fillPlan(*category, beginDate, endDate);
            fillFact(*category, beginDate, endDate);
        }
        return;
    }
    fillBudgetList(*store, list, beginDate, endDate, nullptr);
}

CategoryLogic::CategoryList CategoryLogic::getBudgetArrayForPeriod(const CategoryList& list,
                                                                   platform::Date beginDate,
                                                                   platform::Date endDate) {
    fillListBudgetArray(list, beginDate, endDate);
    return list;
}

CategoryLogic::CategoryList CategoryLogic::getListBudgetArrayForPeriodFrom(platform::Date beginDate,
                                                                           platform::Date endDate,
                                                                           bool isIncome,
                                                                           bool showNotPlanBudget) {
    auto store = provider();
    if (!store) {
        return {};
    }
    std::vector<std::string> rowCategoryKeys;
    if (showNotPlanBudget) {
        rowCategoryKeys = readBudgetWindowRows(*store, beginDate, endDate, isIncome).categoryKeys;
    }
    return budgetListOf(*this, *store, beginDate, endDate, isIncome, showNotPlanBudget,
                        rowCategoryKeys);
}

CategoryLogic::CategoryList CategoryLogic::getBudgetArrayForPeriodFrom(platform::Date beginDate,
                                                                       platform::Date endDate,
                                                                       bool isIncome,
                                                                       bool showNotPlanBudget) {
    auto store = provider();
    if (!store) {
        return {};
    }
    // The window's rows of the direction are read once, for the list and for its facts.
    const BudgetWindowRows rows = readBudgetWindowRows(*store, beginDate, endDate, isIncome);
    CategoryList list = budgetListOf(*this, *store, beginDate, endDate, isIncome, showNotPlanBudget,
                                     rows.categoryKeys);
    fillBudgetList(*store, list, beginDate, endDate, &rows);
    for (const auto& category : list) {
        auto line = category->budgetInfoFrom(beginDate, endDate);
        line->subItems = sortCategoryArray(line->subItems, beginDate, endDate);
        line->subItemsOnlyPlan = sortCategoryArray(line->subItemsOnlyPlan, beginDate, endDate);
    }
    return sortCategoryArray(list, beginDate, endDate);
}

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
    const std::vector<std::string> incomeTypes = typeKeys(true);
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
               parameters.placeholders(typeKeys(true)) + ")";
    } else {
        // Every row that is not of an income type counts as an expense, as a loaded row does.
        for (const std::string& key : typeKeys(true)) {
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
               ") OR `t`.`secondCashFlowPrimaryKey` IN (" + parameters.placeholders(keys.accounts) +
               "))";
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
    return storedSeconds(endDate) + static_cast<std::int64_t>(kLastSecondOfDay);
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

std::shared_ptr<PlanItem> BudgetLogic::planItemForEdit(Categories& category,
                                                       platform::Date beginDate, platform::Date) {
    auto dataStore = openDataStore();
    auto store = dataStore ? dataStore->dataProvider() : nullptr;
    return store ? store->getLogicForType<PlanItem>()->planItemForCategory(category, beginDate)
                 : nullptr;
}

} // namespace ledrix
