// Storage, queries and picker dates of the budget plan lines. Saving (the cuts around a new line)
// is in plan_item_saving.cpp, the figures in budget_figures.cpp.
#include "logic/plans/plan_item_logic.h"

#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/periodicity_logic.h"
#include "logic/rules/period_methods.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store/transaction_type.h"

#include <algorithm>

namespace ledrix {
namespace {

// The ten columns of a line, joined with its rule's row so that a line without one is never read.
constexpr const char* kSelectLines =
    "SELECT `planItem`.* FROM `planItem` JOIN `periodicity` "
    "ON `periodicity`.`primaryKey` = `planItem`.`periodicityPrimaryKey` ";

std::string keyOf(const std::shared_ptr<BaseObject>& record) {
    return record ? record->primaryKey() : std::string();
}

// The begin date's column among a line's columns.
constexpr int kBeginDateColumn = 3;

// A column's value as ORDER BY compares it under the binary collation: NULL first, then numbers
// by value, then texts, then blobs, each by its bytes.
struct PlanSortValue {
    int rank = 0;
    bool isInteger = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

PlanSortValue planSortValueOf(sqlite3_stmt* handle, int column) {
    PlanSortValue value;
    switch (sqlite3_column_type(handle, column)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        value.rank = 1;
        value.isInteger = true;
        value.integer = sqlite3_column_int64(handle, column);
        break;
    case SQLITE_FLOAT:
        value.rank = 1;
        value.real = sqlite3_column_double(handle, column);
        break;
    default: {
        value.rank = sqlite3_column_type(handle, column) == SQLITE_TEXT ? 2 : 3;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(handle, column));
        value.bytes.assign(bytes ? bytes : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(handle, column)));
        break;
    }
    }
    return value;
}

// An integer against a real as SQL compares them: exactly (a long double holds every integer).
int compareIntegerWithReal(std::int64_t integer, double real) {
    const auto exact = static_cast<long double>(integer);
    return exact < real ? -1 : exact > real ? 1 : 0;
}

int comparePlanSortValues(const PlanSortValue& a, const PlanSortValue& b) {
    if (a.rank != b.rank) {
        return a.rank < b.rank ? -1 : 1;
    }
    if (a.rank == 1) {
        if (a.isInteger && b.isInteger) {
            return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
        }
        if (a.isInteger) {
            return compareIntegerWithReal(a.integer, b.real);
        }
        if (b.isInteger) {
            return -compareIntegerWithReal(b.integer, a.real);
        }
        return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
    }
    const int order = a.bytes.compare(b.bytes);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

// Rows ------------------------------------------------------------------------------------------

void PlanItemLogic::fillLine(PlanItem& line, const Statement& statement) {
    auto store = provider();
    line.setParentPrimaryKey(sqliteColumnString(statement, 1));
    line.setSum(sqliteColumnDouble(statement, 2));
    line.setBeginDate(dateWithTimeInterval(sqliteColumnDouble(statement, 3)));
    line.setEndDate(dateWithTimeInterval(sqliteColumnDouble(statement, 4)));
    line.setIsIncome(sqliteColumnInt(statement, 6) != 0);
    std::string currencyKey = sqliteColumnString(statement, 7);
    line.setCurrency(currencyKey.empty() || !store
                         ? nullptr
                         : store->getLogicForType<Currency>()->currency(currencyKey));
    std::string classKey = sqliteColumnString(statement, 8);
    line.setClassType(classKey.empty() || !store
                          ? nullptr
                          : store->getLogicForType<ClassType>()->classType(classKey));
    std::string payeeKey = sqliteColumnString(statement, 9);
    line.setPayee(payeeKey.empty() || !store ? nullptr
                                             : store->getLogicForType<Payee>()->payee(payeeKey));
}

BaseLogic::Record PlanItemLogic::makeObjectWithStatement(const Statement& statement) {
    auto store = provider();
    std::string ruleKey = sqliteColumnString(statement, 5);
    if (!store || ruleKey.empty()) {
        return nullptr;
    }
    auto rule = store->getLogicForType<Periodicity>()->periodicity(ruleKey);
    if (!rule) {
        return nullptr;
    }
    auto line = std::make_shared<PlanItem>(sqliteColumnString(statement, 0));
    line->setPeriodicity(rule);
    fillLine(*line, statement);
    return line;
}

bool PlanItemLogic::reloadObject(PlanItem& line) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement("SELECT * FROM `planItem` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, line.primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return false;
    }
    fillLine(line, statement);
    std::string ruleKey = sqliteColumnString(statement, 5);
    statement.finalize();
    auto rules = store->getLogicForType<Periodicity>();
    if (line.periodicity() && line.periodicity()->primaryKey() == ruleKey) {
        rules->reloadObject(*line.periodicity());
    } else {
        line.setPeriodicity(rules->periodicity(ruleKey));
    }
    return true;
}

// The rule's row is written first, so that the line's own statement is the last one and the
// base's check of the rows it changed looks at the line.
bool PlanItemLogic::insertRow(const BaseObject& record) {
    const auto& line = dynamic_cast<const PlanItem&>(record);
    auto store = provider();
    if (!store || !line.periodicity() ||
        !store->getLogicForType<Periodicity>()->saveObject(line.periodicity())) {
        return false;
    }
    Statement statement = store->prepareStatement(
        "INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, `beginDate`, `endDate`, "
        "`periodicityPrimaryKey`, `isIncome`, `currencyKey`, `classTypePrimaryKey`, "
        "`payeePrimaryKey`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqliteBindValues(statement,
                     {line.primaryKey(), line.parentPrimaryKey(), line.sum(),
                      storedSeconds(line.beginDate()), storedSeconds(line.endDate()),
                      line.periodicity()->primaryKey(), line.isIncome() ? 1 : 0,
                      keyOf(line.currency()), keyOf(line.classType()), keyOf(line.payee())});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool PlanItemLogic::updateRow(const BaseObject& record) {
    const auto& line = dynamic_cast<const PlanItem&>(record);
    auto store = provider();
    if (!store || !line.periodicity() ||
        !store->getLogicForType<Periodicity>()->saveObject(line.periodicity())) {
        return false;
    }
    Statement statement = store->prepareStatement(
        "UPDATE `planItem` SET `parentPrimaryKey`=?, `sum`=?, `beginDate`=?, `endDate`=?, "
        "`periodicityPrimaryKey`=?, `isIncome`=?, `currencyKey`=?, `classTypePrimaryKey`=?, "
        "`payeePrimaryKey`=? WHERE `primaryKey`=?");
    sqliteBindValues(statement,
                     {line.parentPrimaryKey(), line.sum(), storedSeconds(line.beginDate()),
                      storedSeconds(line.endDate()), line.periodicity()->primaryKey(),
                      line.isIncome() ? 1 : 0, keyOf(line.currency()), keyOf(line.classType()),
                      keyOf(line.payee()), line.primaryKey()});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool PlanItemLogic::deleteRow(const BaseObject& record) {
    const auto& line = dynamic_cast<const PlanItem&>(record);
    auto store = provider();
    if (!store) {
        return false;
    }
    if (line.periodicity() &&
        !store->getLogicForType<Periodicity>()->deleteObject(line.periodicity())) {
        return false;
    }
    return BaseSyncLogic::deleteRow(record);
}

bool PlanItemLogic::addObject(const Record& record, const SyncWriteOptions& options) {
    auto line = std::dynamic_pointer_cast<PlanItem>(record);
    auto store = provider();
    if (!line || !store) {
        return false;
    }
    Record mappedBefore = store->getObject(line->primaryKey());
    store->setObject(line, line->primaryKey());
    if (!BaseSyncLogic::addObject(line, options)) {
        if (mappedBefore) {
            store->setObject(mappedBefore, line->primaryKey());
        } else {
            store->removeObjectForKey(line->primaryKey());
        }
        return false;
    }
    makeDefaultClass(line->classType());
    return true;
}

void PlanItemLogic::makeDefaultClass(const std::shared_ptr<ClassType>& classType) {
    auto store = provider();
    if (!classType || !store) {
        return;
    }
    auto dataStore = dataStoreOf(store);
    auto current = dataStore ? dataStore->defaultClassType() : nullptr;
    if (current && current->primaryKey() == classType->primaryKey()) {
        return;
    }
    store->getLogicForType<ClassType>()->updateDefaultClassType(classType);
}

PlanItemLogic::PlanItems PlanItemLogic::readLines(const std::string& condition,
                                                  const BoundParameters& parameters) {
    PlanItems lines;
    auto store = provider();
    if (!store) {
        return lines;
    }
    Statement statement = store->prepareStatement(std::string(kSelectLines) + condition);
    parameters.bindTo(statement);
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (auto line = std::dynamic_pointer_cast<PlanItem>(getObjectWithStatement(statement))) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// Queries ---------------------------------------------------------------------------------------

PlanItemLogic::PlanItems PlanItemLogic::linesOverlapping(const std::string& categoryKey,
                                                         bool isIncome, platform::Date beginDate,
                                                         platform::Date endDate) {
    BoundParameters parameters;
    parameters.add(categoryKey);
    parameters.add(isIncome ? 1 : 0);
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(beginDate));
    return readLines("WHERE `parentPrimaryKey`=? AND `isIncome`=? AND "
                     "((`planItem`.`endDate`=0 AND `beginDate`<?) OR "
                     "(`beginDate`<? AND `planItem`.`endDate`>?)) ORDER BY `beginDate` ASC",
                     parameters);
}

PlanItemLogic::PlanItems PlanItemLogic::linesOverlappingWindow(platform::Date beginDate,
                                                               platform::Date endDate) {
    BoundParameters parameters;
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(beginDate));
    return readLines("WHERE ((`planItem`.`endDate`=0 AND `beginDate`<?) OR "
                     "(`beginDate`<? AND `planItem`.`endDate`>?)) ORDER BY `beginDate` ASC",
                     parameters);
}

void PlanItemLogic::fillPlanItemsBudgetInfo(BudgetInfo& info, const Categories& category) {
    bool isIncome = category.flowType() == Categories::kFlowIncome;
    PlanItems lines;
    if (info.endDate) {
        lines = linesOverlapping(category.primaryKey(), isIncome,
                                 info.beginDate.value_or(*info.endDate), *info.endDate);
    } else {
        BoundParameters parameters;
        parameters.add(category.primaryKey());
        parameters.add(isIncome ? 1 : 0);
        lines = readLines("WHERE `parentPrimaryKey`=? AND `isIncome`=? ORDER BY `beginDate` ASC",
                          parameters);
    }
    info.planItems.insert(info.planItems.end(), lines.begin(), lines.end());
}

std::shared_ptr<PlanItem> PlanItemLogic::firstLine(const std::string& categoryKey, bool isIncome) {
    BoundParameters parameters;
    parameters.add(categoryKey);
    parameters.add(isIncome ? 1 : 0);
    PlanItems lines = readLines(
        "WHERE `parentPrimaryKey`=? AND `isIncome`=? ORDER BY `beginDate` ASC LIMIT 1", parameters);
    return lines.empty() ? nullptr : lines.front();
}

std::shared_ptr<PlanItem> PlanItemLogic::lastLine(const std::string& categoryKey,
                                                  std::optional<bool> isIncome) {
    BoundParameters parameters;
    parameters.add(categoryKey);
    std::string condition = "WHERE `parentPrimaryKey`=? ";
    if (isIncome) {
        condition += "AND `isIncome`=? ";
        parameters.add(*isIncome ? 1 : 0);
    }
    PlanItems lines = readLines(condition + "ORDER BY `beginDate` DESC LIMIT 1", parameters);
    return lines.empty() ? nullptr : lines.front();
}

std::shared_ptr<PlanItem> PlanItemLogic::existBudget(Categories& category, platform::Date beginDate,
                                                     platform::Date endDate) {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    platform::Date endOfDay = endDate.addingTimeInterval(86399);
    PlanItems lines =
        linesOverlapping(category.primaryKey(), category.isIncome(), beginDate, endOfDay);
    if (!lines.empty()) {
        return lines.front();
    }
    const std::int32_t income[] = {1, 4, 5};
    const std::int32_t expense[] = {0, 3, 6};
    std::vector<std::string> typeKeys;
    for (std::int32_t identifier : category.isIncome() ? income : expense) {
        typeKeys.push_back(TransactionType::primaryKeyForIndentifier(identifier).value_or(""));
    }
    BoundParameters parameters;
    parameters.add(category.primaryKey());
    parameters.add(storedSeconds(beginDate));
    parameters.add(storedSeconds(endOfDay));
    std::string types = parameters.placeholders(typeKeys);
    Statement statement = store->prepareStatement(
        "SELECT 1 FROM `transactions` WHERE `isDeleted`=0 AND "
        "(`transactionClassType`=0 OR `transactionClassType`=3) AND `categoryPrimaryKey`=? AND "
        "`date`>=? AND `date`<=? AND `transactionTypePrimaryKey` IN (" +
        types + ") LIMIT 1");
    parameters.bindTo(statement);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey(category.primaryKey());
    line->setBeginDate(beginDate);
    line->setEndDate(endDate);
    auto rule = std::make_shared<Periodicity>();
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        if (auto last = settings->periodicityType()) {
            rule->setPeriodicityType(last->periodicityType());
            rule->setIsCustom(last->isCustom());
            rule->setCount(last->count());
        }
    }
    line->setPeriodicity(rule);
    return line;
}

int PlanItemLogic::getStatisticPlanItemCount() {
    return reportsCount();
}

namespace {

int countOf(BaseProvider& store, const char* sql, std::optional<int> flowType = std::nullopt) {
    Statement statement = store.prepareStatement(sql);
    if (flowType) {
        sqliteBindInt(statement, 1, *flowType);
    }
    return store.sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : 0;
}

} // namespace

int PlanItemLogic::getStatisticDifferentPlanItemCount() {
    auto store = provider();
    return store ? countOf(*store, "SELECT COUNT(DISTINCT `parentPrimaryKey`) FROM `planItem`") : 0;
}

int PlanItemLogic::getStatisticDifferentPlanItemCount(bool isIncome) {
    auto store = provider();
    return store ? countOf(*store,
                           "SELECT COUNT(DISTINCT `planItem`.`parentPrimaryKey`) FROM `planItem` "
                           "JOIN `category` ON `category`.`primaryKey` = "
                           "`planItem`.`parentPrimaryKey` WHERE `category`.`flowType`=?",
                           isIncome ? Categories::kFlowIncome : Categories::kFlowExpense)
                 : 0;
}

PlanItemLogic::DirectionCounts PlanItemLogic::getStatisticDifferentPlanItemCounts() {
    DirectionCounts counts;
    auto store = provider();
    if (!store) {
        return counts;
    }
    // The few category rows are read through, each looked for in the key index of the lines,
    // and counted by direction in the same pass.
    Statement statement = store->prepareStatement(
        "SELECT TOTAL(`flowType`=?), TOTAL(`flowType`=?) FROM `category` WHERE EXISTS (SELECT 1 "
        "FROM `planItem` WHERE `planItem`.`parentPrimaryKey`=`category`.`primaryKey`)");
    sqliteBindInt(statement, 1, Categories::kFlowIncome);
    sqliteBindInt(statement, 2, Categories::kFlowExpense);
    if (store->sqlite3Step(statement) == SQLITE_ROW) {
        counts.income = sqliteColumnInt(statement, 0);
        counts.expense = sqliteColumnInt(statement, 1);
    }
    return counts;
}

PlanItemLogic::PlanItems PlanItemLogic::getArrayForReport(platform::Date beginDate,
                                                          platform::Date endDate, bool isIncome) {
    BoundParameters parameters;
    parameters.add(isIncome ? 1 : 0);
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(beginDate));
    const std::string condition = "WHERE `isIncome`=? AND "
                                  "((`planItem`.`endDate`=0 AND `beginDate`<?) OR "
                                  "(`beginDate`<? AND `planItem`.`endDate`>?))";
    // The rules of lines not read before come in one look-up instead of one for each line.
    if (auto store = provider()) {
        Statement keys = store->prepareStatement(
            std::string("SELECT `planItem`.`periodicityPrimaryKey` FROM `planItem` JOIN "
                        "`periodicity` ON `periodicity`.`primaryKey` = "
                        "`planItem`.`periodicityPrimaryKey` ") +
            condition);
        parameters.bindTo(keys);
        std::vector<std::string> ruleKeys;
        while (store->sqlite3Step(keys) == SQLITE_ROW) {
            ruleKeys.push_back(sqliteColumnString(keys, 0));
        }
        store->getLogicForType<Periodicity>()->mapRules(ruleKeys);
    }
    return readLines(condition + " ORDER BY `beginDate` ASC", parameters);
}

PlanItemLogic::ReportLines PlanItemLogic::getArraysForReport(platform::Date beginDate,
                                                             platform::Date endDate) {
    ReportLines lines;
    auto store = provider();
    if (!store) {
        return lines;
    }
    // The ten columns of a line, its direction, then its rule's key and fields, in the order the
    // lines are read; sorted below as ORDER BY `beginDate` would sort both directions together
    // (its sort keeps the reading order of equal begin dates, so each direction keeps the order
    // its own statement gives).
    Statement statement = store->prepareStatement(
        "SELECT `planItem`.*, `planItem`.`isIncome`=1, `periodicity`.`primaryKey`, "
        "`periodicity`.`periodicityType`, `periodicity`.`isCustom`, `periodicity`.`count`, "
        "`periodicity`.`endDate` FROM `planItem` JOIN `periodicity` ON `periodicity`.`primaryKey` "
        "= `planItem`.`periodicityPrimaryKey` WHERE `isIncome` IN (0, 1) AND "
        "((`planItem`.`endDate`=0 AND `beginDate`<?) OR (`beginDate`<? AND "
        "`planItem`.`endDate`>?))");
    BoundParameters parameters;
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(beginDate));
    parameters.bindTo(statement);
    auto rules = store->getLogicForType<Periodicity>();
    // Counted from the end, after however many columns the line's table has.
    const int incomeColumn = sqlite3_column_count(statement.handle()) - 6;
    const int ruleColumn = incomeColumn + 1;
    struct ReadLine {
        PlanSortValue begin;
        std::shared_ptr<PlanItem> line;
        bool income;
    };
    std::vector<ReadLine> read;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        // Every rule is mapped, also those of lines mapped already, as mapRules maps them.
        rules->mapRuleOfRow(statement, ruleColumn);
        if (auto line = std::dynamic_pointer_cast<PlanItem>(getObjectWithStatement(statement))) {
            read.push_back({planSortValueOf(statement.handle(), kBeginDateColumn), std::move(line),
                            sqliteColumnInt(statement, incomeColumn) != 0});
        }
    }
    std::stable_sort(read.begin(), read.end(), [](const ReadLine& a, const ReadLine& b) {
        return comparePlanSortValues(a.begin, b.begin) < 0;
    });
    for (ReadLine& each : read) {
        (each.income ? lines.income : lines.expense).push_back(std::move(each.line));
    }
    return lines;
}

PlanItemLogic::PlanItems PlanItemLogic::getArrayForPlanner(platform::Date, platform::Date,
                                                           const std::string& categoryKey) {
    BoundParameters parameters;
    parameters.add(categoryKey);
    return readLines("WHERE `parentPrimaryKey`=? ORDER BY `beginDate` ASC", parameters);
}

std::shared_ptr<Sync> PlanItemLogic::getLastSyncItem(const std::string& categoryKey) {
    auto store = provider();
    auto journal = syncLogic();
    if (!store || !journal) {
        return nullptr;
    }
    Statement statement = store->prepareStatement(
        "SELECT `sync`.* FROM `sync` JOIN `planItem` ON `planItem`.`primaryKey` = `sync`.`itemId` "
        "WHERE `planItem`.`parentPrimaryKey`=? ORDER BY `sync`.`systemDate` DESC LIMIT 1");
    sqliteBindString(statement, 1, categoryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    return journal->getSyncWithStatement(statement);
}

// Picker dates ----------------------------------------------------------------------------------

namespace {

struct RuleUnit {
    CalendarUnit unit;
    int extraUnits; // count - 1 for a custom rule of several units, else 0
};

RuleUnit unitOf(const Periodicity& periodicity) {
    int count = std::max(1, periodicity.count());
    return {Periodicity::convertPeriodicityType(periodicity.periodicityType()),
            periodicity.isCustom() && count > 1 ? count - 1 : 0};
}

platform::Date forward(platform::Date date, CalendarUnit unit, int units) {
    for (int step = 0; step < units; ++step) {
        date = PeriodMethods::nextPeriodDate(date, unit);
    }
    return date;
}

// Ten ends of whole rule periods, the first period beginning at `start`.
void appendEndDates(std::vector<platform::Date>& dates, platform::Date start, RuleUnit rule,
                    bool skipFirst) {
    platform::Date periodStart = start;
    for (int index = 0; index < 10; ++index) {
        if (index > 0 || skipFirst) {
            periodStart = forward(periodStart, rule.unit, 1 + rule.extraUnits);
        }
        dates.push_back(PeriodMethods::endPeriodDateFor(
            forward(periodStart, rule.unit, rule.extraUnits), rule.unit));
    }
}

} // namespace

std::vector<platform::Date> PlanItemLogic::loadBeginDatesArrayFrom(platform::Date date,
                                                                   const Periodicity& periodicity) {
    RuleUnit rule = unitOf(periodicity);
    if (rule.unit == kNoCalendarUnit) {
        return {date};
    }
    platform::Date first = PeriodMethods::beginPeriodDate(date, rule.unit);
    std::vector<platform::Date> dates{first};
    platform::Date later = first;
    platform::Date earlier = first;
    for (int step = 0; step < 5; ++step) {
        later = PeriodMethods::nextPeriodDate(later, rule.unit);
        earlier = PeriodMethods::previuosPeriodDate(earlier, rule.unit);
        dates.push_back(later);
        dates.push_back(earlier);
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}

std::vector<platform::Date>
PlanItemLogic::addIntoBeginDatesArray(const std::vector<platform::Date>& dates, bool next,
                                      const Periodicity& periodicity) {
    RuleUnit rule = unitOf(periodicity);
    std::vector<platform::Date> result = dates;
    if (dates.empty() || rule.unit == kNoCalendarUnit) {
        return result;
    }
    platform::Date edge = next ? dates.back() : dates.front();
    for (int step = 0; step < 10; ++step) {
        edge = next ? PeriodMethods::nextPeriodDate(edge, rule.unit)
                    : PeriodMethods::previuosPeriodDate(edge, rule.unit);
        result.push_back(edge);
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<platform::Date> PlanItemLogic::loadEndDatesArrayFrom(platform::Date date,
                                                                 const Periodicity& periodicity) {
    RuleUnit rule = unitOf(periodicity);
    if (rule.unit == kNoCalendarUnit) {
        return {date};
    }
    std::vector<platform::Date> dates;
    appendEndDates(dates, PeriodMethods::beginPeriodDate(date, rule.unit), rule, false);
    return dates;
}

std::vector<platform::Date>
PlanItemLogic::addIntoEndDatesArray(const std::vector<platform::Date>& dates,
                                    const Periodicity& periodicity) {
    RuleUnit rule = unitOf(periodicity);
    std::vector<platform::Date> result = dates;
    if (dates.empty() || rule.unit == kNoCalendarUnit) {
        return result;
    }
    // The last end date is the last day of the unit that closes its period; the next period
    // starts one unit after that unit's start.
    platform::Date lastUnit = PeriodMethods::beginPeriodDate(dates.back(), rule.unit);
    std::vector<platform::Date> added;
    appendEndDates(added, PeriodMethods::nextPeriodDate(lastUnit, rule.unit), rule, false);
    result.insert(result.end(), added.begin(), added.end());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace ledrix
