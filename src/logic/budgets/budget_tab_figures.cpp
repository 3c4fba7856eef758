// The budget tab's figures: the plan and fact of each category line of a period, its sub-lines
// folded in, and the lists of the tab, read in one statement for the window's plan lines and one
// pass over its rows per direction.
#include "logic/reference/category_logic.h"

#include "logic/budgets/budget_figures.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "logic/reference/currency_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/stored_date.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace ledrix {

namespace {

// The currency figures of a category are kept in: its actual currency, else the default.
std::shared_ptr<Currency> figuresCurrency(Categories& category) {
    if (auto currency = category.actualCurrency()) {
        return currency;
    }
    auto fallback = std::make_shared<Currency>();
    fallback->setRate(1.0);
    return fallback;
}

} // namespace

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
             category.primaryKey(), budget_figures::isIncomeCategory(category), beginDate,
             endDate.addingTimeInterval(budget_figures::kLastSecondOfDay + 1))) {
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

// The rows of one window as readBudgetWindowRows folds them, fed one by one in the statement's
// order. Rows are told apart by the stored value of their category key, as SQL groups them (NULL
// before texts before blobs); values that read as the same key share one fact, the one of the
// group SQL would order last.
class BudgetWindowFolder {
public:
    BudgetWindowFolder(bool isIncome, double defaultRate) {
        rows_.isIncome = isIncome;
        rows_.defaultRate = defaultRate;
    }

    void add(const Statement& statement) {
        sqlite3_stmt* handle = statement.handle();
        const int type = sqlite3_column_type(handle, 0);
        value_.assign(1, type == SQLITE_NULL   ? '0'
                         : type == SQLITE_TEXT ? '2'
                         : type == SQLITE_BLOB ? '3'
                                               : '1');
        if (type != SQLITE_NULL) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(handle, 0));
            value_.append(bytes ? bytes : "",
                          static_cast<std::size_t>(sqlite3_column_bytes(handle, 0)));
        }
        auto [found, added] = groupOfValue_.try_emplace(value_, groups_.size());
        if (added) {
            Group& group = groups_.emplace_back();
            group.key = sqliteColumnString(statement, 0);
            if (listed_.insert(group.key).second) {
                rows_.categoryKeys.push_back(group.key);
            }
        }
        if (sqlite3_column_int(handle, 1) == 0) {
            return;
        }
        Group& group = groups_[found->second];
        group.counted = true;
        if (sqlite3_column_type(handle, 2) != SQLITE_NULL) {
            group.total += sqlite3_column_double(handle, 2);
        }
    }

    BudgetWindowRows finish() {
        std::vector<std::pair<const std::string*, const Group*>> ordered;
        for (const auto& [stored, index] : groupOfValue_) {
            if (groups_[index].counted) {
                ordered.emplace_back(&stored, &groups_[index]);
            }
        }
        std::sort(ordered.begin(), ordered.end(), [](const auto& first, const auto& second) {
            return *first.first < *second.first;
        });
        for (const auto& [stored, group] : ordered) {
            rows_.facts[group->key] = group->total;
        }
        return std::move(rows_);
    }

private:
    struct Group {
        std::string key;
        double total = 0;
        bool counted = false;
    };
    BudgetWindowRows rows_;
    std::unordered_map<std::string, std::size_t> groupOfValue_;
    std::vector<Group> groups_;
    std::unordered_set<std::string> listed_;
    std::string value_;
};

using BudgetWindow = std::pair<platform::Date, platform::Date>;

// The rows of each window, one statement a window (all of them in the caller's read). One
// statement over the span of many windows would read the rows type by type across the whole span,
// each page of the table once per type: on a book larger than the page cache that costs more than
// the statements it saves.
std::vector<BudgetWindowRows> readBudgetWindowsRows(BaseProvider& store,
                                                    const std::vector<BudgetWindow>& windows,
                                                    bool isIncome) {
    std::vector<BudgetWindowRows> result;
    const double defaultRate = budgetDefaultRateOf(store);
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
    const std::vector<std::string> typeKeys = budget_figures::typeKeys(isIncome);
    for (const auto& [beginDate, endDate] : windows) {
        BoundParameters parameters;
        parameters.add(defaultRate);
        parameters.add(storedSeconds(beginDate));
        parameters.add(storedSeconds(endDate) +
                       static_cast<std::int64_t>(budget_figures::kLastSecondOfDay));
        Statement statement = store.prepareStatement(sql + parameters.placeholders(typeKeys) + ")");
        parameters.bindTo(statement);
        BudgetWindowFolder folder(isIncome, defaultRate);
        while (store.sqlite3Step(statement) == SQLITE_ROW) {
            folder.add(statement);
        }
        result.push_back(folder.finish());
    }
    return result;
}

// The live rows of one direction in a budget window, read in one pass.
BudgetWindowRows readBudgetWindowRows(BaseProvider& store, platform::Date beginDate,
                                      platform::Date endDate, bool isIncome) {
    return std::move(readBudgetWindowsRows(store, {{beginDate, endDate}}, isIncome).front());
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
                 beginDate, endDate.addingTimeInterval(budget_figures::kLastSecondOfDay + 1))) {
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
        const std::pair<std::string, bool> key{category.primaryKey(),
                                               budget_figures::isIncomeCategory(category)};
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
        directions |= budget_figures::isIncomeCategory(*category) ? 2 : 1;
        for (const auto& child : category->categoryArray()) {
            directions |= budget_figures::isIncomeCategory(*child) ? 2 : 1;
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
// window, then (when asked) those the window's rows name, in that order, folded. The stand-in
// for rows without a category is made once for all the windows of a read (`uncategorized`), so
// its currency is looked up once, as a stored category's is.
CategoryLogic::CategoryList budgetListOf(CategoryLogic& categories, BaseProvider& store,
                                         platform::Date beginDate, platform::Date endDate,
                                         bool isIncome, bool showNotPlanBudget,
                                         const std::vector<std::string>& rowCategoryKeys,
                                         std::unordered_set<const Currency*>& reloaded,
                                         std::shared_ptr<Categories>& uncategorized) {
    CategoryLogic::CategoryList list;
    std::int64_t first = storedSeconds(beginDate);
    std::int64_t last =
        storedSeconds(endDate) + static_cast<std::int64_t>(budget_figures::kLastSecondOfDay);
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
    // The kept lines of the books answer a report's many windows without a statement each.
    if (auto planned =
            store.getLogicForType<PlanItem>()->plannedCategoryKeys(isIncome, first, last)) {
        for (const std::string& key : *planned) {
            addKey(key);
        }
    } else {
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
    // Each currency is read once, however many categories (and windows of one read) share it.
    if (auto currencies = store.getLogicForType<Currency>()) {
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
    store->performReading([&] { fillBudgetList(*store, list, beginDate, endDate, nullptr); });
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
    std::unordered_set<const Currency*> reloaded;
    std::shared_ptr<Categories> uncategorized;
    return budgetListOf(*this, *store, beginDate, endDate, isIncome, showNotPlanBudget,
                        rowCategoryKeys, reloaded, uncategorized);
}

CategoryLogic::CategoryList CategoryLogic::getBudgetArrayForPeriodFrom(platform::Date beginDate,
                                                                       platform::Date endDate,
                                                                       bool isIncome,
                                                                       bool showNotPlanBudget) {
    auto lists = getBudgetArraysForPeriods({{beginDate, endDate}}, isIncome, showNotPlanBudget);
    return lists.empty() ? CategoryList{} : std::move(lists.front());
}

std::vector<CategoryLogic::CategoryList> CategoryLogic::getBudgetArraysForPeriods(
    const std::vector<std::pair<platform::Date, platform::Date>>& windows, bool isIncome,
    bool showNotPlanBudget) {
    auto store = provider();
    if (!store) {
        return std::vector<CategoryList>(windows.size());
    }
    std::vector<CategoryList> lists(windows.size());
    store->performReading([&] {
        // The windows' rows of the direction are read once, for the lists and for their facts.
        const std::vector<BudgetWindowRows> rows = readBudgetWindowsRows(*store, windows, isIncome);
        std::unordered_set<const Currency*> reloaded;
        std::shared_ptr<Categories> uncategorized;
        for (std::size_t index = 0; index < windows.size(); ++index) {
            const auto& [beginDate, endDate] = windows[index];
            lists[index] =
                budgetListOf(*this, *store, beginDate, endDate, isIncome, showNotPlanBudget,
                             rows[index].categoryKeys, reloaded, uncategorized);
            fillBudgetList(*store, lists[index], beginDate, endDate, &rows[index]);
        }
    });
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const auto& [beginDate, endDate] = windows[index];
        for (const auto& category : lists[index]) {
            auto line = category->budgetInfoFrom(beginDate, endDate);
            line->subItems = sortCategoryArray(line->subItems, beginDate, endDate);
            line->subItemsOnlyPlan = sortCategoryArray(line->subItemsOnlyPlan, beginDate, endDate);
        }
        lists[index] = sortCategoryArray(lists[index], beginDate, endDate);
    }
    return lists;
}

} // namespace ledrix
