// CategoryLogic: the logic object of table `category`. It reads rows into Categories records,
// keeps the top-level categories per direction (live and soft-deleted), writes rows with their
// change records, keeps the rules of the two-level tree, links categories to accounts, answers
// the look-ups of other parts, fills a new database with the built-in tree, and supplies the
// budget lists with their period caches.
//
//   auto categories = provider->getLogicForType<Categories>();
//   auto draft = food->editingCopy();
//   draft->setName("Groceries");
//   if (categories->saveCategory(draft, true) == CategoryLogic::kSaved) ...
//
// Design notes (invariants):
//  1. At most two levels: a sub-category's parent is a top-level category. A sub-category has
//     its parent's direction unless the parent has direction 0.
//  2. A category with sub-categories carries no transactions and no plan lines: when it would,
//     the General split moves them to a new sub-category (the old row, renamed) under a new
//     parent that takes the old attributes. The split is one transaction.
//  3. The lists hold top-level categories only; sub-categories are reached through their
//     parent. The two hidden import categories are in no list.
//  4. A change of a sub-category is journalled for the sub-category (not sent) and, as an edit,
//     for its parent, whose archive carries the whole branch and is what travels.
//  5. The category form's checks all run before anything changes; the shared record takes the
//     form's values only when the save is accepted.
//  6. Built-in categories are journalled at 1 s so that any real change anywhere is newer.
#pragma once

#include "logic/budgets/cash_flow_series.h"
#include "store/base_sync_logic.h"
#include "store/categories.h"
#include "store/default_categories.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class ClassType;
class BaseModelObject;
class Currency;
struct TransactionFilter;
// The columns of one category row (category_logic.cpp).
struct CategoryRowValues;

class CategoryLogic : public BaseSyncLogic, public CategoryTreeSource {
public:
    using CategoryList = Categories::CategoryList;

    // Answers of saveCategory.
    static constexpr std::int32_t kSaved = 0;
    static constexpr std::int32_t kRefused = 1;
    static constexpr std::int32_t kSubcategoryDirectionDiffers = 2;

    explicit CategoryLogic(std::weak_ptr<BaseProvider> provider);
    std::string syncTableName() const override { return "category"; }

    std::shared_ptr<Categories> category(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<Categories>(getObject(primaryKey));
    }

    // Lists -------------------------------------------------------------------------------------
    // Live top-level categories of a direction, by name.
    CategoryList arrayIncomeCategory();
    CategoryList arrayOutcomeCategory();
    CategoryList arrayIsDeletedIncomeCategory();
    CategoryList arrayIsDeletedOutcomeCategory();
    // The live list by name, then the soft-deleted list.
    CategoryList arrayAllIncomeCategory();
    CategoryList arrayAllOutcomeCategory();
    // Every visible top-level category, soft-deleted ones included, by name.
    CategoryList getArray();
    // The visible top-level categories that are live or still in use, by name.
    CategoryList getFilterArray();
    void clearArrays() override;
    void checkContainsObject(const Record& record) override;
    void checkRemoveObject(const Record& record) override;

    // Tree source -------------------------------------------------------------------------------
    std::shared_ptr<Categories> categoryForKey(const std::string& primaryKey) override {
        return category(primaryKey);
    }
    CategoryList arrayChildCategory(Categories& category) override;
    // The category's plan line with the earliest begin date, in its direction, or none.
    std::shared_ptr<PlanItem> firstPlanItemForCategory(const Categories& category) override;
    // Re-reads the record's row into it, in place: for the main queue, or a category no other
    // thread holds (a worker reads a fresh one with readRow).
    using BaseSyncLogic::reloadObject;
    bool reloadObject(Categories& category);
    // A fresh object made from the key's row, never the mapped one; none without a row.
    std::shared_ptr<Categories> readRow(const std::string& primaryKey);
    // Copies what a row holds from `row` into the category (main queue for a mapped one).
    static void takeRowValues(Categories& category, const Categories& row);
    // readObjects of the category table, each row taken inside SQLite's step; with the records,
    // when the table was read through, the rows the lists' load reads (the visible top-level
    // categories, by name), so that a load while getReportBudgetArrayForPeriod maps the
    // categories takes them instead of reading the table again.
    struct ListRow {
        std::string primaryKey;
        // Made from the row; none when the key was mapped as the row was read.
        Record record;
    };
    // Of each direction, the categories that any plan line (of any date) names, as
    // PlanItemLogic::getStatisticDifferentPlanItemCounts counts them.
    struct PlannedCategoryCounts {
        int income = 0;
        int expense = 0;
    };
    struct RowsRead {
        ReadRecords records;
        std::optional<std::vector<ListRow>> listRows;
        // Counted, when asked, as the table was read through; none when it was not.
        std::optional<PlannedCategoryCounts> plannedCounts;
    };
    RowsRead readObjectsAndListRows(const std::vector<std::string>& primaryKeys,
                                    bool countPlanned = false);

    // Writing -----------------------------------------------------------------------------------
    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    // The record's row, then the General split of it and its parent, then its change records.
    bool addObject(const Record& record, const SyncWriteOptions& options) override;
    // The same for an edit, with the soft-deleted sub-categories moved along when the record
    // became a sub-category.
    bool editObject(const Record& record, const SyncWriteOptions& options) override;
    // Removes the row when nothing refers to the category and the profile never synchronised;
    // otherwise soft-deletes it as an edit.
    bool deleteObject(const Record& record, const SyncWriteOptions& options) override;

    // Saves the category form's copy: 0 saved, 1 refused (an alert said why, nothing changed),
    // 2 not saved because a sub-category has another direction (nothing changed).
    std::int32_t saveCategory(const std::shared_ptr<Categories>& edited, bool isEditing);
    // Saves a category in one call (the quick editors): refused with an alert for an empty name
    // or a name another category of its present parent and direction has; false then, and
    // nothing changed.
    bool saveItem(const std::shared_ptr<Categories>& category, const std::string& name,
                  const std::string& description, const std::string& imageName,
                  const std::shared_ptr<Categories>& parent,
                  const std::shared_ptr<Currency>& currency,
                  const std::shared_ptr<Balance>& defaultCashFlow, bool isEditing);
    // The text key of the first check the copy fails, or none.
    std::optional<std::string> refusalForCategory(const Categories& edited);

    // The General split of a category that has sub-categories and its own transactions or plan
    // lines (see the design notes). False when its writes failed (nothing changed then).
    bool checkForGeneralCategory(const std::shared_ptr<Categories>& category);
    // Gives the category's soft-deleted sub-categories to its new parent.
    bool checkMoveHideSubcategories(const std::shared_ptr<Categories>& category);
    // Gives every row that refers to the old key the new key, in one transaction.
    bool replaceCategory(const std::string& oldKey, const std::string& newKey);

    // Look-ups ----------------------------------------------------------------------------------
    bool checkForUse(const Record& record) override;
    bool hasTransaction(const Categories& category);
    void fillHasTransaction(Categories& category);
    int reportsCount() override;
    // Another category of the same parent and direction named so (soft-deleted ones count).
    std::shared_ptr<Categories> isCategoryExistsByFullName(const std::string& name,
                                                           const Categories& item);
    std::shared_ptr<Categories> isCategoryExistsByFullNameWithPrimaryKey(const std::string& name,
                                                                         const std::string& key);
    std::shared_ptr<Categories> getCategoryByFullName(const std::string& fullName);
    std::shared_ptr<Categories> getCategoryByName(const std::string& name,
                                                  const std::string& description);
    std::shared_ptr<Categories> getCategoryByName(const std::string& name);
    // The local category matching a received one on name, description, direction, hidden flag
    // and icon (and its parent on the same five).
    std::shared_ptr<Categories> getCategoryByCategory(Categories& incoming);

    // Account links -----------------------------------------------------------------------------
    CategoryList getIncomeCategoryArrayForBalance(const std::string& accountKey);
    CategoryList getOutcomeCategoryArrayForBalance(const std::string& accountKey);
    bool editIncomeCategoryArrayForBalance(const std::string& accountKey, const CategoryList& list);
    bool editOutcomeCategoryArrayForBalance(const std::string& accountKey,
                                            const CategoryList& list);

    // Built-in categories -----------------------------------------------------------------------
    static std::shared_ptr<Categories> newCategory(const std::string& primaryKey,
                                                   const std::string& name,
                                                   const std::string& imageName,
                                                   std::int32_t flowType,
                                                   const std::string& parentPrimaryKey);
    // The 64 built-in categories, named in the chosen language.
    static CategoryList defaultCategoryArray();
    // One built-in row and its change record dated 1 s; none of the lists is touched.
    bool addCategory(const std::string& primaryKey, const std::string& name,
                     const std::string& imageName, std::int32_t flowType,
                     const std::string& parentPrimaryKey);
    // Replaces every row by the built-in tree and the two import categories, in one transaction.
    bool fillNewDatabase();
    std::shared_ptr<Categories> getIncomeImportCategory();
    std::shared_ptr<Categories> getOutcomeImportCategory();

    // Budget support ----------------------------------------------------------------------------
    // A never-stored record standing for "no category" in budget and report rows.
    static std::shared_ptr<Categories> unCategorizedCategory(std::int32_t flowType);
    void setBudgetPeriod(platform::Date beginDate, platform::Date endDate);
    std::optional<platform::Date> beginBudgetDate() const;
    std::optional<platform::Date> endBudgetDate() const;
    // The budget rows of the current period (none while no period is set), cached until
    // clearPeriodArray.
    std::optional<CategoryList> arrayIncomeBudgetOfPeriod();
    std::optional<CategoryList> arrayExpenseBudgetOfPeriod();
    // Budget figures (budget_tab_figures.cpp; the report's in budget_report_figures.cpp): plan and
    // actual ("fact") per category and period, in the category's actual currency; a parent's are
    // its children's, converted.
    // The budget tab's list of one direction: the categories with plan lines overlapping the
    // period (and, when showNotPlanBudget, those with actual transactions), sub-categories folded
    // under their parents, filled, and sorted by fact, then plan, descending.
    virtual CategoryList getBudgetArrayForPeriodFrom(platform::Date beginDate,
                                                     platform::Date endDate, bool isIncome,
                                                     bool showNotPlanBudget);
    // getBudgetArrayForPeriodFrom of each window (a report's months), in one read transaction of
    // the books and one pass over the rows of all the windows, each currency read once for all
    // of them.
    std::vector<CategoryList>
    getBudgetArraysForPeriods(const std::vector<std::pair<platform::Date, platform::Date>>& windows,
                              bool isIncome, bool showNotPlanBudget);
    // The lists of both directions of each window, in one read transaction and one pass over the
    // rows of all the windows.
    struct BudgetListsOfWindows {
        std::vector<CategoryList> expenses;
        std::vector<CategoryList> incomes;
    };
    BudgetListsOfWindows getBudgetArraysOfBothDirectionsForPeriods(
        const std::vector<std::pair<platform::Date, platform::Date>>& windows,
        bool showNotPlanBudget);
    // The same list unfilled.
    CategoryList getListBudgetArrayForPeriodFrom(platform::Date beginDate, platform::Date endDate,
                                                 bool isIncome, bool showNotPlanBudget);
    // Fill the category's budget line of the period: a leaf from its own plan lines and
    // transactions, any category through its children when it has them.
    void fillSubItemPlan(Categories& category, platform::Date beginDate, platform::Date endDate);
    void fillPlan(Categories& category, platform::Date beginDate, platform::Date endDate);
    void fillSubItemFact(Categories& category, platform::Date beginDate, platform::Date endDate);
    void fillFact(Categories& category, platform::Date beginDate, platform::Date endDate);
    void fillListBudgetArray(const CategoryList& list, platform::Date beginDate,
                             platform::Date endDate);
    // Fills the given list and answers it unchanged.
    CategoryList getBudgetArrayForPeriod(const CategoryList& list, platform::Date beginDate,
                                         platform::Date endDate);
    // Plan-against-actual report (budget_report_figures.cpp).
    // The rows of the plan-against-actual report of one direction under the report filter of
    // the settings, figures in the default currency on each category's report line; a parent
    // row carries only its sub-lines. Sorted by full name.
    CategoryList getReportBudgetArrayForPeriod(platform::Date beginDate, platform::Date endDate,
                                               bool isIncome);
    // The facts of the plan-against-actual report, summed in SQL: the default-currency total of
    // the report filter's rows of one direction over the window (transfers never count), by
    // category key and, when grouped, by the row's payee or class key (`recordKey`, empty when
    // not grouped or when the row names none). Ordered by each group's newest row first, the
    // order in which the loaded rows would name them.
    enum class ReportFactGrouping { Category, Payee, ClassType };
    struct ReportFact {
        std::string categoryKey;
        std::string recordKey;
        double sum = 0;
    };
    using ReportFacts = std::vector<ReportFact>;
    // A filter given as a value (an export's) takes the place of the settings' report filter.
    ReportFacts reportFactSums(platform::Date beginDate, platform::Date endDate, bool isIncome,
                               ReportFactGrouping grouping,
                               const TransactionFilter* filter = nullptr);
    // The facts of both directions at once, for a caller that shows both: without a filter
    // the window's rows are read in one pass for both.
    struct ReportFactsOfBothDirections {
        ReportFacts income;
        ReportFacts expense;
    };
    ReportFactsOfBothDirections
    reportFactSumsOfBothDirections(platform::Date beginDate, platform::Date endDate,
                                   ReportFactGrouping grouping,
                                   const TransactionFilter* filter = nullptr);
    // getReportBudgetArrayForPeriod with the facts grouped as asked: `facts` receives, for each
    // category whose report line keeps its own facts, those facts (a parent row shown with its
    // sub-lines keeps none). `readFacts`, when given, are the direction's facts read beforehand
    // (reportFactSumsOfBothDirections) in the same grouping and filter; `readAhead`, when given,
    // what a caller showing both directions read for both beforehand.
    using ReportFactsByCategory = std::map<const Categories*, ReportFacts>;
    struct ReportReadAhead {
        // The direction's plan lines (PlanItemLogic::getArraysForReport).
        const std::vector<std::shared_ptr<PlanItem>>* lines = nullptr;
        // Category rows (readObjectsAndListRows) of the keys the lines and facts name.
        const RowsRead* categories = nullptr;
    };
    CategoryList getReportBudgetArrayForPeriod(platform::Date beginDate, platform::Date endDate,
                                               bool isIncome, ReportFactGrouping grouping,
                                               ReportFactsByCategory* facts,
                                               const TransactionFilter* filter = nullptr,
                                               const ReportFacts* readFacts = nullptr,
                                               const ReportReadAhead* readAhead = nullptr);
    void clearPeriodArray();
    // Ordered by fact descending, then by plan descending, in the default currency.
    CategoryList sortCategoryArray(const CategoryList& list, platform::Date beginDate,
                                   platform::Date endDate);
    // Sub-categories gathered under their parents' budget lines.
    CategoryList arrayCategoryWithoutSubCategoryWithArray(const CategoryList& list,
                                                          platform::Date beginDate,
                                                          platform::Date endDate, bool onlyPlan);
    // The category's plan over the period: the prorated sums of the plan lines of its budget
    // line of that period (filled by the plan-line logic), in their own currencies.
    static double planSumForPeriodFrom(Categories& category, platform::Date beginDate,
                                       platform::Date endDate);
    // Plan lines (plan_item_saving.cpp) ---------------------------------------------------------
    // The line with the latest begin date, of either direction (of the category's own direction
    // for the uncategorized budget, whose two directions share the empty key); none without a
    // category.
    std::shared_ptr<PlanItem> lastPlanItemForCategory(const Categories* category);
    // Deletes the category's lines that begin on or after the date, or all of them, each with
    // its change record as asked, in one transaction; then notifies when options.perform.
    bool deleteAllPlanItemsFrom(platform::Date date, const Categories& category,
                                const SyncWriteOptions& options = {});
    bool deleteAllPlanItems(const Categories& category, const SyncWriteOptions& options = {});

    // Cash-flow series (cash_flow_series.cpp) ---------------------------------------------------
    // The running series of the reports tab over [from, to]: the report filter of the settings,
    // the default currency, month steps for a period of at least 61 days and day steps below.
    std::vector<BudgetReportItem> getArrayForCashFlowGraphFrom(platform::Date from,
                                                               platform::Date to);
    // The same filter with allowEmptyCategory on and the given step kind.
    std::vector<BudgetReportItem>
    getArrayForCashFlowGraphFrom(platform::Date from, platform::Date to, std::int32_t filtrPeriod);
    // A filter of the caller's, steps chosen by the 61-day rule.
    std::vector<BudgetReportItem> getArrayForCashFlowGraphFrom(platform::Date from,
                                                               platform::Date to,
                                                               const CashFlowFilter& filter);
    // The full form: one element per step from `from` to the end of `to`'s step, income and
    // outflow summed since `from`, value = start balance + income - outflow. A step kind other
    // than day, week and month steps by month.
    std::vector<BudgetReportItem> getArrayForCashFlowGraphFrom(platform::Date from,
                                                               platform::Date to,
                                                               const CashFlowFilter& filter,
                                                               std::int32_t filtrPeriod);
    // The start of the step after the one starting at `beginDateX`; a month step ends at the
    // period's end at the latest.
    static platform::Date endDateX(platform::Date currentEnd, platform::Date endDate,
                                   platform::Date beginDateX, std::int32_t period);
    // The per-step series of a running series: income and outflow within each step, and the plan
    // lines of the report filter prorated to each step, in `currency` (none: the default).
    std::vector<BudgetReportItem> getArrayForCashFlowGraphFromAccumulativeFromArray(
        const std::vector<BudgetReportItem>& running, platform::Date from, platform::Date to,
        const std::shared_ptr<Currency>& currency = {});
    // The plan lines overlapping [from, end of the day `endDate`] under the report filter's
    // classes, payees and categories, by ascending begin date.
    std::vector<std::shared_ptr<PlanItem>> getPlanArrayFrom(platform::Date from,
                                                            platform::Date endDate);
    // The transactions dated from `beginDate` to `endDate` (both included), in the default
    // currency.
    static double
    defaultCurrencySumForPeriod(const std::vector<std::shared_ptr<BaseModelObject>>& transactions,
                                platform::Date beginDate, platform::Date endDate);

    // Drops every cached actual currency and the period lists (the currencies changed).
    void currencyUpdate();
    // Observes the transaction, plan-line, account and currency logic of the store.
    void logicDidLoad() override;
    // Leaves the observed logic objects (one of them detached).
    void clearLogic();
    // The class of a category's budget in the per-category budget tables of the oldest books
    // (column 13 of the category's first row); none when the book has no such table or row.
    std::shared_ptr<ClassType> getBudgetClassType(const std::string& categoryKey, bool forIncome);
    void perform();
    // Fills in the journal data a category travels with: its transaction flag and the last-change
    // dates of itself, its parent and its children (a deletion carries only its own).
    void fillSync(const std::shared_ptr<Sync>& change, const std::shared_ptr<Categories>& category);

protected:
    Records fillArrayFromDatabase() override;
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    bool isReferenceLogic() const override { return true; }

private:
    struct DirectionLists {
        bool loaded = false;
        CategoryList live;
        CategoryList deleted;
    };
    // The category columns' SELECT followed by `where`.
    static std::string selectWhere(const std::string& where);
    static void sortByName(CategoryList& list);
    // The budget lists of the directions asked (expense bit 1, income bit 2) of each window.
    BudgetListsOfWindows
    budgetListsOfWindows(const std::vector<std::pair<platform::Date, platform::Date>>& windows,
                         int directions, bool showNotPlanBudget);
    void fillFromRow(Categories& category, const Statement& statement);
    void fillFromValues(Categories& category, CategoryRowValues values);
    // The records of the list rows read ahead, as the load's statement would give them; none when
    // a row's record is neither mapped nor made.
    std::optional<Records> recordsOfListRows(const std::vector<ListRow>& rows);
    std::shared_ptr<Balance> accountForKey(const std::string& key);
    DirectionLists& listsFor(std::int32_t flowType);
    void ensureDirectionLoaded(std::int32_t flowType);
    CategoryList readCategories(const std::string& sql, const std::string& bound = {},
                                bool bind = false);
    bool writeChangeRecords(const std::shared_ptr<Categories>& category, std::int32_t action,
                            const SyncWriteOptions& options);
    bool writeLinks(const char* table, const std::string& accountKey, const CategoryList& list);
    CategoryList linkedCategories(const char* table, const std::string& accountKey);

    // The list rows read ahead for this thread's load of the lists, with the logic they are of.
    struct ListRowsAhead {
        const CategoryLogic* logic = nullptr;
        const std::vector<ListRow>* rows = nullptr;
    };
    static thread_local const ListRowsAhead* listRowsAhead_;

    std::recursive_mutex directionMutex_;
    DirectionLists income_;
    DirectionLists outcome_;

    mutable std::mutex budgetMutex_;
    std::optional<platform::Date> beginBudgetDate_;
    std::optional<platform::Date> endBudgetDate_;
    std::optional<CategoryList> budgetOfPeriod(std::optional<CategoryList>& cache, bool income);
    std::optional<CategoryList> incomeBudgetOfPeriod_;
    std::optional<CategoryList> expenseBudgetOfPeriod_;
    // Counts the drops of the lists, so a list computed across a drop is not kept.
    std::uint64_t budgetGeneration_ = 0;
    // The logic objects observed, held weakly: the store owns them.
    std::vector<std::weak_ptr<BaseLogic>> observedLogics_;
    static constexpr int kBudgetClassTypeColumn = 13;
};

} // namespace ledrix
