// PlanItemLogic: the logic object of table `planItem`, the budget plan lines. It reads and writes
// the lines (each with its own repeat-rule row), saves a line from the budget line editor or from
// synchronisation by cutting, splitting and removing the category's older lines around it, makes
// all lines of a category and direction alike, and answers the period pickers, the budget checks
// and the budget figures.
//
//   auto plans = provider->getLogicForType<PlanItem>();
//   auto line = plans->planItemForCategory(*food, today);      // the editor's suggestion
//   line->setSum(250);
//   if (!plans->savePlanItem(line, food, 250, {}, {}, euro, begin, end, *rule)) ...  // refused
//
// Design notes (invariants):
//  1. A row whose repeat rule cannot be loaded (empty key, no row) is not a plan line: every read
//     joins the rule's row and skips it.
//  2. After a save, every line of one category and one direction has the same repeat type,
//     custom flag and count, and the same class, payee and currency; so a category's actual
//     currency is the currency of its lines.
//  3. A save is one transaction: the cuts, the new line and the alike step commit together or not
//     at all. Change records are written inside it and sent, and observers told, only after the
//     commit. When it fails, the lines in memory are read back from their rows (and a line that
//     was never stored leaves the identity map), so memory never shows what the file does not.
//  4. Lines of the empty category key (the uncategorized budget) exist for both directions under
//     one key, so every change made on behalf of one direction's line touches only that
//     direction's uncategorized lines.
//  5. Lines live in the identity map only; the base lists are never loaded from this table.
//  6. Plan lines take their rule's count as at least 1.
#pragma once

#include "logic/rules/bound_parameters.h"
#include "store/base_sync_logic.h"
#include "store/budget_info.h"
#include "store/plan_item.h"

#include "platform/foundation/date.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ledrix {

class BaseModelObject;
class Categories;
class ClassType;
class Currency;
class Payee;
class Periodicity;
class Sync;

class PlanItemLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    using PlanItems = std::vector<std::shared_ptr<PlanItem>>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    // Content types of the sums by category list.
    static constexpr int kContentCategories = 0;
    static constexpr int kContentIncome = 1;
    static constexpr int kContentExpense = 2;
    static constexpr int kContentBalance = 3;

    std::string syncTableName() const override { return "planItem"; }

    std::shared_ptr<PlanItem> planItem(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<PlanItem>(getObject(primaryKey));
    }

    // Storage -----------------------------------------------------------------------------------
    // The add maps the line at once (so that reads later in the same transaction find this
    // object), inserts its row and its rule's row, and makes its class the default class.
    using BaseSyncLogic::addObject;
    bool addObject(const Record& record, const SyncWriteOptions& options) override;
    // Re-reads all ten columns and the line's rule from their rows; false when the row is gone.
    using BaseSyncLogic::reloadObject;
    bool reloadObject(PlanItem& line);
    // The lists are never loaded from this table, so nothing is placed in them.
    void checkContainsObject(const Record&) override {}
    void checkRemoveObject(const Record&) override {}
    bool checkForUse(const Record&) override { return false; }

    // Saving ------------------------------------------------------------------------------------
    // Stores `line` (a new line, with a fresh key) for `category` (none: the uncategorized
    // budget): sets its fields, fits it among the category's older lines, adds it and makes the
    // category's lines alike, in one transaction. A local save for a category with
    // sub-categories is refused with the "ParentCategoryUseError" alert; one that comes from the
    // cloud (options.incoming) goes on. False when refused or when a write failed (then nothing
    // changed).
    bool savePlanItem(const std::shared_ptr<PlanItem>& line,
                      const std::shared_ptr<Categories>& category, double sum,
                      const std::shared_ptr<ClassType>& classType,
                      const std::shared_ptr<Payee>& payee,
                      const std::shared_ptr<Currency>& currency, platform::Date beginDate,
                      std::optional<platform::Date> endDate, const Periodicity& periodicity,
                      const SyncWriteOptions& options = {});
    // Cuts, splits and removes the category's older lines around `line` (see the .cpp). One
    // transaction; false when a write failed.
    bool changeBudget(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options = {});
    // Gives every line of the line's category key and direction the line's class, payee,
    // currency and repeat type, custom flag and count. One transaction.
    bool updateInfo(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options = {});
    // Appends to the line's planItems, by ascending begin date, the category's lines in its
    // direction; only those overlapping the line's window when it has an end date.
    void fillPlanItemsBudgetInfo(BudgetInfo& info, const Categories& category);

    // Queries -----------------------------------------------------------------------------------
    // The category's first line (by begin date, in its direction) overlapping [begin, end of the
    // end day]; else, when the category has actual transactions in the window, a new unsaved
    // line for exactly that window with the settings' last repeat rule; else none.
    std::shared_ptr<PlanItem> existBudget(Categories& category, platform::Date beginDate,
                                          platform::Date endDate);
    // The first (earliest begin) and last (latest begin) line of a category key; the first in
    // one direction, the last in either (for the uncategorized key, in the given direction).
    std::shared_ptr<PlanItem> firstLine(const std::string& categoryKey, bool isIncome);
    std::shared_ptr<PlanItem> lastLine(const std::string& categoryKey,
                                       std::optional<bool> isIncome);
    // Deletes the lines of a category key (of one direction when given) that begin on or after
    // `from` (all when none). One transaction; false when a delete failed.
    bool deleteLines(const std::string& categoryKey, std::optional<bool> isIncome,
                     std::optional<platform::Date> from, const SyncWriteOptions& options);

    // Period dates of the pickers, ascending, in the rule's calendar unit: eleven begin dates
    // around the date's period; ten more before the first or after the last; ten end dates of
    // whole rule periods from the date's period; ten more after the last.
    static std::vector<platform::Date> loadBeginDatesArrayFrom(platform::Date date,
                                                               const Periodicity& periodicity);
    static std::vector<platform::Date>
    addIntoBeginDatesArray(const std::vector<platform::Date>& dates, bool next,
                           const Periodicity& periodicity);
    static std::vector<platform::Date> loadEndDatesArrayFrom(platform::Date date,
                                                             const Periodicity& periodicity);
    static std::vector<platform::Date>
    addIntoEndDatesArray(const std::vector<platform::Date>& dates, const Periodicity& periodicity);

    // Usage statistics: line rows; distinct category keys ("" included); distinct categories of
    // a direction (by the category row's flow type, so uncategorized lines do not count).
    int getStatisticPlanItemCount();
    int getStatisticDifferentPlanItemCount();
    int getStatisticDifferentPlanItemCount(bool isIncome);
    // Both directions' counts of getStatisticDifferentPlanItemCount(bool) in one statement.
    struct DirectionCounts {
        int income = 0;
        int expense = 0;
    };
    DirectionCounts getStatisticDifferentPlanItemCounts();

    // Every line of a direction overlapping [begin, end], by ascending begin date.
    PlanItems getArrayForReport(platform::Date beginDate, platform::Date endDate, bool isIncome);
    // getArrayForReport of both directions, read with their rules in one statement: each list
    // holds the same lines in the same order (equal begin dates keep the table's order).
    struct ReportLines {
        PlanItems income;
        PlanItems expense;
    };
    ReportLines getArraysForReport(platform::Date beginDate, platform::Date endDate);
    // Every line of a category key by ascending begin date (the dates do not restrict it).
    PlanItems getArrayForPlanner(platform::Date beginDate, platform::Date endDate,
                                 const std::string& categoryKey);
    // The latest change record (by change date) of the lines of a category key, or none.
    std::shared_ptr<Sync> getLastSyncItem(const std::string& categoryKey);

    // Figures (budget_figures.cpp) ----------------------------------------------------------------
    // A new unsaved line for the category and the period at the date, its sum the suggestion:
    // the period's plan, else its actual, else the actual of the period before.
    std::shared_ptr<PlanItem> planItemForCategory(Categories& category, platform::Date date);
    // Planned and actual amounts in `currency` of a content type (kContent...) over [from, to].
    double planSumForCategoryArray(const CategoryList& categories, platform::Date from,
                                   platform::Date to, const Currency& currency, int contentType);
    double factSumForCategoryArray(const CategoryList& categories, platform::Date from,
                                   platform::Date to, const Currency& currency, int contentType);
    double factSumForCategory(Categories& category, platform::Date from, platform::Date to,
                              const Currency& currency);
    // The lines' prorated plans, and the amounts of the transactions dated from `from` to the end
    // of the day `to`, each converted into `currency`.
    static double planSumForPeriodArray(const PlanItems& lines, platform::Date from,
                                        platform::Date to, const Currency& currency);
    static double
    factSumForPeriodArray(const std::vector<std::shared_ptr<BaseModelObject>>& transactions,
                          platform::Date from, platform::Date to, const Currency& currency);
    // The category keys the sums count for a list: the live children of a parent, the key of a
    // category without children.
    static std::vector<std::string> requestCategory(const CategoryList& categories);

    // Lines of a category key and direction overlapping [begin, end] under the strict overlap
    // rule (a line without end overlaps when it begins before `end`), ascending begin date.
    // Every line of either direction that begins before `endDate` and has not ended by
    // `beginDate`, in begin-date order: the lines of all categories of a budget window at once.
    PlanItems linesOverlappingWindow(platform::Date beginDate, platform::Date endDate);
    // Gives `each` the stored category keys of the lines of one direction that begin before
    // `last` and have not ended by `first` (stored seconds), in begin-date order, as a read of
    // the window would list them; false (and no key) when the books cannot vouch for a kept
    // copy of the lines.
    bool forEachPlannedCategoryKey(bool isIncome, std::int64_t first, std::int64_t last,
                                   const std::function<void(const std::string&)>& each);
    PlanItems linesOverlapping(const std::string& categoryKey, bool isIncome,
                               platform::Date beginDate, platform::Date endDate);

    struct WindowLines;
    // The kept lines of the books grouped by each line's direction and category key, for the
    // many windows of one read (the lines are grouped by their values when the groups are made).
    class WindowLineGroups {
    public:
        // Puts into `lines` the lines of the direction and category key that begin before `last`
        // and have not ended by `first` (stored seconds), in begin-date order: those
        // linesOverlappingWindow gives for that window which have that direction and key.
        void linesOverlapping(bool isIncome, std::string_view categoryKey, std::int64_t first,
                              std::int64_t last,
                              std::vector<const std::shared_ptr<PlanItem>*>& lines) const;

    private:
        friend class PlanItemLogic;
        struct KeyHash {
            using is_transparent = void;
            std::size_t operator()(std::string_view key) const {
                return std::hash<std::string_view>{}(key);
            }
        };
        std::shared_ptr<const WindowLines> all_;
        // By direction (expense, income) and category key: the places of the lines in `all_`.
        std::array<std::unordered_map<std::string, std::vector<std::uint32_t>, KeyHash,
                                      std::equal_to<>>,
                   2>
            groups_;
    };
    // None when the books cannot vouch for a kept copy of the lines (a write is open).
    std::shared_ptr<const WindowLineGroups> windowLineGroups();

protected:
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    bool deleteRow(const BaseObject& record) override;
    Records fillArrayFromDatabase() override { return {}; }

private:
    struct SaveJournal;
    // Runs `work` in one transaction; when it fails, memory is put back as the rows are.
    bool inTransaction(const std::function<bool(SaveJournal&)>& work);
    bool addLine(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options,
                 SaveJournal& journal);
    bool editLine(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options,
                  SaveJournal& journal);
    bool deleteLine(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options,
                    SaveJournal& journal);
    bool editOrDeleteLine(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options,
                          SaveJournal& journal);
    bool deleteLinesIn(const std::string& categoryKey, std::optional<bool> isIncome,
                       std::optional<platform::Date> from, const SyncWriteOptions& options,
                       SaveJournal& journal);
    bool fitNewLine(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options,
                    SaveJournal& journal);
    bool makeLinesAlike(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options,
                        SaveJournal& journal);
    void makeDefaultClass(const std::shared_ptr<ClassType>& classType);
    void fillLine(PlanItem& line, const Statement& statement);
    // Lines of a WHERE clause (after the join with the rule's row) with its bound values.
    PlanItems readLines(const std::string& condition, const BoundParameters& parameters);
    // Every line some window can overlap, in the order linesOverlappingWindow reads them, with
    // their stored dates; read once while the books stay unchanged (a report asks for one window
    // per month). None when the books cannot vouch for a kept copy (a write is open).
    std::shared_ptr<const WindowLines> windowLines(BaseProvider& store);
    std::mutex windowLinesMutex_;
    std::shared_ptr<const WindowLines> windowLines_;
};

} // namespace ledrix
