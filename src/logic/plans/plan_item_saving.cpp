// Saving a budget plan line: the new line cuts, splits or removes the older lines of its category
// that overlap it, is added, and then every line of the category and direction takes its repeat
// rule, class, payee and currency. Also the plan-line operations of CategoryLogic (first and last
// line, deleting a category's lines).
//
// Example: a weekly budget of 100 from Monday W without end, and 200 saved for the week W + 14 to
// W + 20, leaves three lines: 100 from W to W + 13, 200 for that week, 100 from W + 21 on. The
// older lines are cut at whole periods of their own rule; a part that no longer covers whole
// periods is removed.
#include "logic/plans/plan_item_logic.h"

#include "logic/reference/category_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/plans/plan_item_periods.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/store_host.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"

namespace ledrix {

// What a transaction of plan-line writes touched, so that memory can be put back as the rows are
// when it is rolled back.
struct PlanItemLogic::SaveJournal {
    PlanItems added;
    PlanItems changed;
};

namespace {

bool isIncomeCategory(const Categories& category) {
    return category.flowType() == Categories::kFlowIncome;
}

// The uncategorized budget of both directions shares the empty key: changes for one direction's
// line keep to that direction there. A real category has one direction, so its key alone says it.
std::optional<bool> directionOfKey(const std::string& categoryKey, bool isIncome) {
    return categoryKey.empty() ? std::optional<bool>(isIncome) : std::nullopt;
}

// The flags for the other lines a save changes: the same journal and cloud choice as the saved
// line, but their change records are their own (a received record belongs to the saved line
// only), and observers are told once at the end.
SyncWriteOptions optionsForOtherLines(const SyncWriteOptions& options) {
    SyncWriteOptions others;
    others.editSync = options.editSync;
    others.sendICloud = options.sendICloud.value_or(options.incoming == nullptr);
    others.perform = options.perform;
    return others;
}

SyncWriteOptions quietly(SyncWriteOptions options) {
    options.perform = false;
    return options;
}

std::int32_t repeatTypeOf(const PlanItem& line) {
    return line.periodicity() ? line.periodicity()->periodicityType() : Periodicity::kNone;
}

std::string keyOf(const std::shared_ptr<BaseObject>& record) {
    return record ? record->primaryKey() : std::string();
}

bool isAlike(const PlanItem& model, const PlanItem& line) {
    const auto& first = model.periodicity();
    const auto& second = line.periodicity();
    bool sameRule = first && second && first->periodicityType() == second->periodicityType() &&
                    first->isCustom() == second->isCustom() && first->count() == second->count();
    return sameRule && keyOf(model.classType()) == keyOf(line.classType()) &&
           keyOf(model.currency()) == keyOf(line.currency()) &&
           keyOf(model.payee()) == keyOf(line.payee());
}

void copyRule(const PlanItem& from, PlanItem& to) {
    if (!to.periodicity()) {
        to.setPeriodicity(std::make_shared<Periodicity>());
    }
    if (from.periodicity()) {
        to.periodicity()->setPeriodicityType(from.periodicity()->periodicityType());
        to.periodicity()->setIsCustom(from.periodicity()->isCustom());
        to.periodicity()->setCount(from.periodicity()->count());
    }
}

} // namespace

bool PlanItemLogic::inTransaction(const std::function<bool(SaveJournal&)>& work) {
    SaveJournal journal;
    if (performInTransaction([&] { return work(journal); })) {
        return true;
    }
    auto store = provider();
    if (!store) {
        return false;
    }
    for (const auto& line : journal.added) {
        if (store->getObject(line->primaryKey()) == line) {
            store->removeObjectForKey(line->primaryKey());
        }
        if (const auto& rule = line->periodicity();
            rule && store->getObject(rule->primaryKey()) == rule) {
            store->removeObjectForKey(rule->primaryKey());
        }
    }
    for (const auto& line : journal.changed) {
        if (reloadObject(*line) && line->periodicity()) {
            store->setObject(line->periodicity(), line->periodicity()->primaryKey());
        }
    }
    return false;
}

bool PlanItemLogic::addLine(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options,
                            SaveJournal& journal) {
    journal.added.push_back(line);
    return addObject(line, options);
}

bool PlanItemLogic::editLine(const std::shared_ptr<PlanItem>& line, const SyncWriteOptions& options,
                             SaveJournal& journal) {
    journal.changed.push_back(line);
    return editObject(line, options);
}

bool PlanItemLogic::deleteLine(const std::shared_ptr<PlanItem>& line,
                               const SyncWriteOptions& options, SaveJournal& journal) {
    journal.changed.push_back(line);
    return deleteObject(line, options);
}

bool PlanItemLogic::editOrDeleteLine(const std::shared_ptr<PlanItem>& line,
                                     const SyncWriteOptions& options, SaveJournal& journal) {
    return PlanItemPeriods(*line).validPeriod() ? editLine(line, options, journal)
                                                : deleteLine(line, options, journal);
}

bool PlanItemLogic::deleteLinesIn(const std::string& categoryKey, std::optional<bool> isIncome,
                                  std::optional<platform::Date> from,
                                  const SyncWriteOptions& options, SaveJournal& journal) {
    BoundParameters parameters;
    parameters.add(categoryKey);
    std::string condition = "WHERE `parentPrimaryKey`=? ";
    if (isIncome) {
        condition += "AND `isIncome`=? ";
        parameters.add(*isIncome ? 1 : 0);
    }
    if (from) {
        condition += "AND `beginDate`>=? ";
        parameters.add(storedSeconds(*from));
    }
    for (const auto& line : readLines(condition, parameters)) {
        if (!deleteLine(line, options, journal)) {
            return false;
        }
    }
    return true;
}

bool PlanItemLogic::deleteLines(const std::string& categoryKey, std::optional<bool> isIncome,
                                std::optional<platform::Date> from,
                                const SyncWriteOptions& options) {
    return inTransaction([&](SaveJournal& journal) {
        return deleteLinesIn(categoryKey, isIncome, from, options, journal);
    });
}

bool PlanItemLogic::fitNewLine(const std::shared_ptr<PlanItem>& line,
                               const SyncWriteOptions& options, SaveJournal& journal) {
    auto store = provider();
    if (!store || !line->beginDate()) {
        return store != nullptr;
    }
    const std::string& key = line->parentPrimaryKey();
    std::shared_ptr<Categories> category =
        key.empty() ? nullptr : store->getLogicForType<Categories>()->category(key);
    if (!category) {
        if (!key.empty()) {
            return true;
        }
        category = CategoryLogic::unCategorizedCategory(
            line->isIncome() ? Categories::kFlowIncome : Categories::kFlowExpense);
    }
    bool isIncome = isIncomeCategory(*category);
    std::optional<bool> direction = directionOfKey(key, isIncome);
    SyncWriteOptions others = optionsForOtherLines(options);

    auto first = firstLine(key, isIncome);
    if (!first) {
        return true;
    }
    if (repeatTypeOf(*first) != repeatTypeOf(*line)) {
        // Lines of different periods cannot be cut at each other's periods: the new rule starts
        // the category's budget afresh.
        return deleteLinesIn(key, direction, std::nullopt, quietly(others), journal);
    }

    platform::Date begin = *line->beginDate();
    platform::Date dayBefore = PeriodMethods::previuosPeriodDate(begin, CalendarUnit::day);
    if (!line->endDate()) {
        if (!deleteLinesIn(key, direction, begin, quietly(others), journal)) {
            return false;
        }
        BoundParameters parameters;
        parameters.add(key);
        parameters.add(isIncome ? 1 : 0);
        for (const auto& old :
             readLines("WHERE `parentPrimaryKey`=? AND `isIncome`=? ORDER BY `beginDate` ASC",
                       parameters)) {
            // A line whose last day is the new line's first day would plan that day twice, so
            // only lines that end before it are left alone.
            if (old->primaryKey() == line->primaryKey() ||
                (old->endDate() && *old->endDate() < begin)) {
                continue;
            }
            old->setEndDate(PlanItemPeriods(*old).nearestEndDate(dayBefore));
            if (!editOrDeleteLine(old, others, journal)) {
                return false;
            }
        }
        return true;
    }

    platform::Date end = *line->endDate();
    platform::Date dayAfter = PeriodMethods::nextPeriodDate(end, CalendarUnit::day);
    // The older lines sharing at least one day with the new one: begun by the end of its last day
    // and not ended before its first.
    BoundParameters parameters;
    parameters.add(key);
    parameters.add(isIncome ? 1 : 0);
    parameters.add(storedSeconds(end) + 86399);
    parameters.add(storedSeconds(begin));
    PlanItems old = readLines("WHERE `parentPrimaryKey`=? AND `isIncome`=? AND `beginDate`<=? AND "
                              "(`planItem`.`endDate`=0 OR `planItem`.`endDate`>=?) "
                              "ORDER BY `beginDate` ASC",
                              parameters);
    for (const auto& older : old) {
        if (older->primaryKey() == line->primaryKey() || !older->beginDate()) {
            continue;
        }
        bool runsPastEnd = !older->endDate() || *older->endDate() > end;
        if (*older->beginDate() < begin) {
            if (runsPastEnd) {
                auto tail = older->copyPlanItem();
                tail->setBeginDate(PlanItemPeriods(*older).nearestBeginDate(dayAfter));
                if (PlanItemPeriods(*tail).validPeriod() &&
                    !addLine(tail, quietly(others), journal)) {
                    return false;
                }
            }
            older->setEndDate(PlanItemPeriods(*older).nearestEndDate(dayBefore));
            if (!editOrDeleteLine(older, others, journal)) {
                return false;
            }
        } else if (!runsPastEnd) {
            if (!deleteLine(older, quietly(others), journal)) {
                return false;
            }
        } else {
            older->setBeginDate(PlanItemPeriods(*older).nearestBeginDate(dayAfter));
            if (!editOrDeleteLine(older, others, journal)) {
                return false;
            }
        }
    }
    return true;
}

bool PlanItemLogic::makeLinesAlike(const std::shared_ptr<PlanItem>& line,
                                   const SyncWriteOptions& options, SaveJournal& journal) {
    BoundParameters parameters;
    parameters.add(line->parentPrimaryKey());
    parameters.add(line->isIncome() ? 1 : 0);
    SyncWriteOptions others = optionsForOtherLines(options);
    for (const auto& each : readLines(
             "WHERE `parentPrimaryKey`=? AND `isIncome`=? ORDER BY `beginDate` ASC", parameters)) {
        // A line that is alike already (the saved line itself, as a rule) is not written again,
        // so a save journals and sends only the lines it changed.
        if (each == line || isAlike(*line, *each)) {
            continue;
        }
        each->setClassType(line->classType());
        each->setCurrency(line->currency());
        each->setPayee(line->payee());
        copyRule(*line, *each);
        if (!editLine(each, others, journal)) {
            return false;
        }
    }
    makeDefaultClass(line->classType());
    return true;
}

bool PlanItemLogic::changeBudget(const std::shared_ptr<PlanItem>& line,
                                 const SyncWriteOptions& options) {
    if (!line) {
        return false;
    }
    if (!inTransaction(
            [&](SaveJournal& journal) { return fitNewLine(line, quietly(options), journal); })) {
        return false;
    }
    if (options.perform) {
        perform();
    }
    return true;
}

bool PlanItemLogic::updateInfo(const std::shared_ptr<PlanItem>& line,
                               const SyncWriteOptions& options) {
    if (!line) {
        return false;
    }
    return inTransaction(
        [&](SaveJournal& journal) { return makeLinesAlike(line, options, journal); });
}

bool PlanItemLogic::savePlanItem(const std::shared_ptr<PlanItem>& line,
                                 const std::shared_ptr<Categories>& category, double sum,
                                 const std::shared_ptr<ClassType>& classType,
                                 const std::shared_ptr<Payee>& payee,
                                 const std::shared_ptr<Currency>& currency,
                                 platform::Date beginDate, std::optional<platform::Date> endDate,
                                 const Periodicity& periodicity, const SyncWriteOptions& options) {
    auto store = provider();
    if (!line || !store) {
        return false;
    }
    bool fromCloud = options.incoming != nullptr;
    if (category && !fromCloud && !category->categoryArray().empty()) {
        storeHost()->showErrorAlert(localizedString("ParentCategoryUseError"));
        return false;
    }
    line->setParentPrimaryKey(category ? category->primaryKey() : std::string());
    line->setSum(sum);
    if (category) {
        line->setIsIncome(isIncomeCategory(*category));
    }
    line->setClassType(classType);
    line->setPayee(payee);
    line->setCurrency(currency);
    line->setBeginDate(beginDate);
    line->setEndDate(endDate);
    if (!line->periodicity()) {
        line->setPeriodicity(std::make_shared<Periodicity>());
    }
    line->periodicity()->setCount(periodicity.count());
    line->periodicity()->setIsCustom(periodicity.isCustom());
    line->periodicity()->setPeriodicityType(periodicity.periodicityType());

    SyncWriteOptions quiet = quietly(options);
    bool saved = inTransaction([&](SaveJournal& journal) {
        return fitNewLine(line, quiet, journal) && addLine(line, quiet, journal) &&
               makeLinesAlike(line, quiet, journal);
    });
    if (!saved) {
        return false;
    }
    if (category) {
        category->clearActualCurrency();
    }
    if (options.perform) {
        perform();
        store->getLogicForType<Categories>()->perform();
    }
    return true;
}

// CategoryLogic: plan lines of a category -------------------------------------------------------

namespace {

std::shared_ptr<PlanItemLogic> planItemLogicOf(const std::shared_ptr<BaseProvider>& store) {
    return store ? store->getLogicForType<PlanItem>() : nullptr;
}

} // namespace

std::shared_ptr<PlanItem> CategoryLogic::firstPlanItemForCategory(const Categories& category) {
    auto plans = planItemLogicOf(provider());
    return plans ? plans->firstLine(category.primaryKey(), isIncomeCategory(category)) : nullptr;
}

std::shared_ptr<PlanItem> CategoryLogic::lastPlanItemForCategory(const Categories* category) {
    auto plans = planItemLogicOf(provider());
    if (!category || !plans) {
        return nullptr;
    }
    return plans->lastLine(category->primaryKey(),
                           directionOfKey(category->primaryKey(), isIncomeCategory(*category)));
}

bool CategoryLogic::deleteAllPlanItemsFrom(platform::Date date, const Categories& category,
                                           const SyncWriteOptions& options) {
    auto plans = planItemLogicOf(provider());
    if (!plans) {
        return false;
    }
    bool deleted = plans->deleteLines(
        category.primaryKey(), directionOfKey(category.primaryKey(), isIncomeCategory(category)),
        date, options);
    if (options.perform) {
        perform();
    }
    return deleted;
}

bool CategoryLogic::deleteAllPlanItems(const Categories& category,
                                       const SyncWriteOptions& options) {
    auto plans = planItemLogicOf(provider());
    if (!plans) {
        return false;
    }
    bool deleted = plans->deleteLines(
        category.primaryKey(), directionOfKey(category.primaryKey(), isIncomeCategory(category)),
        std::nullopt, options);
    if (options.perform) {
        perform();
    }
    return deleted;
}

} // namespace ledrix
