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
#include "store/step_functions.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

namespace ledrix {

// A column's value as ORDER BY compares it under the binary collation: NULL first, then numbers
// by value, then texts, then blobs, each by its bytes.
// (Outside the file's unnamed namespace: the plan lines' window cache of the logic holds it.)
struct PlanSortValue {
    // Stands for the column's storage class: 0 is NULL, 1 a number, 2 a text and 3 a blob. A value
    // left at its defaults is therefore NULL, and values of different rank are ordered without a
    // look at their content.
    int rank = 0;
    // Tells which of the two number fields holds the value when the rank is 1. Integers are kept
    // apart from reals so that two large integers are compared without a rounding detour through
    // double.
    bool isInteger = false;
    std::int64_t integer = 0;
    double real = 0;
    // Filled for texts and blobs; it stays empty for NULL and for numbers.
    std::string bytes;
};

namespace {

// The ten columns of a line, joined with its rule's row so that a line without one is never read.
constexpr const char* kSelectLines =
    "SELECT `planItem`.* FROM `planItem` JOIN `periodicity` "
    "ON `periodicity`.`primaryKey` = `planItem`.`periodicityPrimaryKey` ";

// No record becomes an empty key in the row. LineReferences::lookUp turns an empty key back into
// no record, so the two must keep the same convention.
std::string keyOf(const std::shared_ptr<BaseObject>& record) {
    return record ? record->primaryKey() : std::string();
}

// The begin date's column among a line's columns.
constexpr int kBeginDateColumn = 3;

// Copies the value out of the row by its actual storage class, not by the column's declared type,
// so that a number stored as a text keeps its place behind all numbers. The copy stays valid after
// the statement has moved on or the function call has ended.
template <class Row> PlanSortValue planSortValueOf(const Row& row, int column) {
    PlanSortValue value;
    switch (row.type(column)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        value.rank = 1;
        value.isInteger = true;
        value.integer = row.integer(column);
        break;
    case SQLITE_FLOAT:
        value.rank = 1;
        value.real = row.real(column);
        break;
    default: {
        value.rank = row.type(column) == SQLITE_TEXT ? 2 : 3;
        const auto* bytes = static_cast<const char*>(row.blob(column));
        // SQLite gives a null pointer for a blob of length zero, so an empty literal stands in for
        // it; the length from the row is then 0 as well. Taking the length from SQLite also keeps
        // zero bytes inside the value.
        value.bytes.assign(bytes ? bytes : "", static_cast<std::size_t>(row.bytes(column)));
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

// Answers -1, 0 or 1. The rank decides first: the text "5" (rank 2) comes after the integer 100
// (rank 1). Two NULLs have equal rank and no bytes, so they fall through to the last comparison
// and count as equal.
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
            // The helper takes the integer first, so the operands are swapped and the answer is
            // negated. With a = 2.5 and b = 3 it compares 3 with 2.5, gives 1, and the result is
            // -1: a comes first.
            return -compareIntegerWithReal(b.integer, a.real);
        }
        return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
    }
    // The string comparison goes byte by byte as unsigned values and puts a shorter text before a
    // longer one that starts with it, which is the order of the binary collation.
    const int order = a.bytes.compare(b.bytes);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// The currency, class and payee of lines, each key looked up once for all the lines of a read:
// the lines of a budget window mostly name the same few.
class LineReferences {
public:
    // Keeps a plain reference, so the object must not outlive the store. Its users hold the
    // store's shared pointer in the same function for at least as long.
    explicit LineReferences(BaseProvider& store) : store_(store) {}

    std::shared_ptr<Currency> currency(const std::string& key) {
        // The store is asked only when the key is not in the list yet; the lambda runs inside
        // lookUp, while `key` is still alive.
        return lookUp(currencies_, key,
                      [&] { return store_.getLogicForType<Currency>()->currency(key); });
    }
    std::shared_ptr<ClassType> classType(const std::string& key) {
        return lookUp(classes_, key,
                      [&] { return store_.getLogicForType<ClassType>()->classType(key); });
    }
    std::shared_ptr<Payee> payee(const std::string& key) {
        return lookUp(payees_, key, [&] { return store_.getLogicForType<Payee>()->payee(key); });
    }

private:
    // A plain list searched from the front: with a handful of different keys this needs no hashing
    // or ordering.
    template <class Record>
    using Found = std::vector<std::pair<std::string, std::shared_ptr<Record>>>;

    template <class Record, class Read>
    static std::shared_ptr<Record> lookUp(Found<Record>& found, const std::string& key, Read read) {
        // An empty key means that the line names no record, so neither the list nor the store is
        // asked.
        if (key.empty()) {
            return nullptr;
        }
        for (const auto& [known, record] : found) {
            if (known == key) {
                return record;
            }
        }
        // A null answer is kept too, so a key whose record was not found is not looked up again
        // for the next line that names it.
        return found.emplace_back(key, read()).second;
    }

    BaseProvider& store_;
    Found<Currency> currencies_;
    Found<ClassType> classes_;
    Found<Payee> payees_;
};

// Columns 1 to 4 and 6 of a line's row: its own fields (Row: store/step_functions.h).
template <class Row> void fillLineFields(PlanItem& line, const Row& row) {
    // Column 0 is missing here because the key is given when the line is made, and column 5
    // because each caller finds the rule in its own way. The column numbers rely on the table's
    // column order, also for `SELECT *`.
    line.setParentPrimaryKey(row.text(1));
    line.setSum(row.real(2));
    line.setBeginDate(dateWithTimeInterval(row.real(3)));
    line.setEndDate(dateWithTimeInterval(row.real(4)));
    line.setIsIncome(row.integer32(6) != 0);
}

// The records a line names by its columns 7 to 9; none without a store.
void setLineRecords(PlanItem& line, LineReferences* references, const std::string& currencyKey,
                    const std::string& classKey, const std::string& payeeKey) {
    line.setCurrency(references ? references->currency(currencyKey) : nullptr);
    line.setClassType(references ? references->classType(classKey) : nullptr);
    line.setPayee(references ? references->payee(payeeKey) : nullptr);
}

// The report's read of the lines with their rules ---------------------------------------------

// Reading inside the step: SQLite takes the connection's lock for every column read, about twenty
// for a line and its rule. The report's statement instead hands its rows to this aggregate as its
// arguments, all within one step, and the function copies each row's values (and makes the line
// and the rule that are not mapped yet); the lines are mapped and given their records after the
// step, in the order of the rows. The same read runs column by column where the function is
// missing.
constexpr const char* kReportLineFunction = "ledrixReportLine";
// The ten columns of a line, its direction, then its rule's key and fields.
constexpr const char* kReportLineValues =
    "`planItem`.`primaryKey`, `planItem`.`parentPrimaryKey`, `planItem`.`sum`, "
    "`planItem`.`beginDate`, `planItem`.`endDate`, `planItem`.`periodicityPrimaryKey`, "
    "`planItem`.`isIncome`, `planItem`.`currencyKey`, `planItem`.`classTypePrimaryKey`, "
    "`planItem`.`payeePrimaryKey`, `planItem`.`isIncome`=1, `periodicity`.`primaryKey`, "
    "`periodicity`.`periodicityType`, `periodicity`.`isCustom`, `periodicity`.`count`, "
    "`periodicity`.`endDate`";
// Ten columns of the line at 0 to 9, the direction at 10, and the rule's key with its four fields
// at 11 to 15. The count is part of the function's registration and is checked at each call, so a
// value added to the list above must be counted here as well.
constexpr int kReportLineValueCount = 16;
// The direction as SQL compares it with 1, taken from the stored row. A line that is mapped
// already may hold a changed direction, and this value still sorts it by what the table says.
constexpr int kReportIncomeValue = 10;
// Where the rule's values begin; fillRuleFromRow gets this as its offset, so the rule's five
// values must stay together and in their order.
constexpr int kReportRuleValue = 11;
// The lines of both directions that reach into the window, each with its rule's row.
constexpr const char* kReportLineRows =
    " FROM `planItem` JOIN `periodicity` ON `periodicity`.`primaryKey` = "
    "`planItem`.`periodicityPrimaryKey` WHERE `planItem`.`isIncome` IN (0, 1) AND "
    "((`planItem`.`endDate`=0 AND `planItem`.`beginDate`<?) OR (`planItem`.`beginDate`<? AND "
    "`planItem`.`endDate`>?))";

// One row of the read: the line's key, and the line made from its columns where none was mapped
// under the key then, with the keys of the records it names; the rule's key, and the rule made
// from its columns where no rule was mapped under it then; the direction, and the begin date as
// ORDER BY compares it.
struct ReportLineRow {
    std::string key;
    // Null when an object was mapped under the key as the row was read; the three keys below are
    // then left empty too, since the mapped line is taken with the records it has.
    std::shared_ptr<PlanItem> line;
    std::string currencyKey;
    std::string classKey;
    std::string payeeKey;
    std::string ruleKey;
    // Null when the rule was mapped already or the row has no rule key; the rule is then fetched
    // from the store by `ruleKey`.
    std::shared_ptr<Periodicity> rule;
    bool income = false;
    PlanSortValue begin;
};

// Works for both reads, from function arguments and from statement columns. Within the step it may
// only copy values and ask the map, so nothing is mapped here and no record is looked up. Two rows
// that name the same unmapped rule thus each carry their own copy, and the line later takes the
// one mapRuleRead returns.
template <class Row> ReportLineRow reportLineRowOf(const Row& row, const BaseProvider& store) {
    ReportLineRow read;
    read.key = row.text(0);
    // Any object under the key stops the making of a line, even one of another type;
    // getArraysForReport then fails to cast it and leaves the row out.
    if (!store.getObject(read.key)) {
        read.line = std::make_shared<PlanItem>(read.key);
        fillLineFields(*read.line, row);
        read.currencyKey = row.text(7);
        read.classKey = row.text(8);
        read.payeeKey = row.text(9);
    }
    read.income = row.integer32(kReportIncomeValue) != 0;
    read.ruleKey = row.text(kReportRuleValue);
    // Here the type counts as well: an object of another type under the rule's key is treated like
    // no rule, and one is made from the row.
    if (!read.ruleKey.empty() &&
        !std::dynamic_pointer_cast<Periodicity>(store.getObject(read.ruleKey))) {
        read.rule = std::make_shared<Periodicity>(read.ruleKey);
        PeriodicityLogic::fillRuleFromRow(*read.rule, row, kReportRuleValue);
    }
    // Taken from the row and not from the line, so that the order follows the stored value with
    // its storage class, whatever a mapped line holds by now.
    read.begin = planSortValueOf(row, kBeginDateColumn);
    return read;
}

// What one run of the aggregate works with: the store whose map it asks and the rows it has copied
// so far, in the order SQLite passed them.
struct ReportLineRead {
    const BaseProvider* store = nullptr;
    std::vector<ReportLineRow> rows;
};

// SQLite hands the function only its context and arguments, so the read in progress is found
// through this pointer. It is kept for each thread, so reads on different threads do not write
// into each other's rows, and it is null outside the report's step.
thread_local ReportLineRead* currentReportLineRead = nullptr;

// Called by SQLite once for each joined row. An error set here makes the step fail, and
// getArraysForReport then drops what was gathered and reads the same rows by columns.
void takeReportLineInStep(sqlite3_context* context, int count, sqlite3_value** values) {
    ReportLineRead* read = currentReportLineRead;
    if (read == nullptr || count != kReportLineValueCount) {
        sqlite3_result_error(context, "ledrixReportLine is called by the report's read only", -1);
        return;
    }
    // SQLite calls this function from C code, which a C++ exception must not cross. Each exception
    // is therefore turned into an error of the statement.
    try {
        read->rows.push_back(reportLineRowOf(ArgumentRow(values), *read->store));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "a plan line could not be read", -1);
    }
}

// The rows are the real result, so the SQL value is just NULL. An aggregate without GROUP BY gives
// one row even for no input, so a window without lines also ends in SQLITE_ROW and counts as a
// successful read with an empty list.
void endReportLineRead(sqlite3_context* context) {
    sqlite3_result_null(context);
}

} // namespace

// Rows ------------------------------------------------------------------------------------------

void PlanItemLogic::fillLine(PlanItem& line, const Statement& statement) {
    // Fills the line in place from the row the statement stands on, everything but its key and its
    // rule. Without a store the own fields are still set, while currency, class and payee are
    // cleared.
    auto store = provider();
    fillLineFields(line, StatementRow(statement));
    std::optional<LineReferences> references;
    if (store) {
        references.emplace(*store);
    }
    setLineRecords(line, references ? &*references : nullptr, sqliteColumnString(statement, 7),
                   sqliteColumnString(statement, 8), sqliteColumnString(statement, 9));
}

// Makes an unmapped line from a row of ten columns. A line without a rule is not made at all: null
// is returned, and readLines and windowLines skip it through their cast.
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

// Brings an existing object back to its stored state, so everyone who holds it sees the stored
// values. It reads the table without the join, so the row is found even if its rule is missing.
// False means that there is no store or no such row, and the line is then unchanged.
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
    // Copied before the statement is finalized, since the column's value goes with it. The
    // statement is closed before the rule is read because nothing more is needed from it.
    std::string ruleKey = sqliteColumnString(statement, 5);
    statement.finalize();
    auto rules = store->getLogicForType<Periodicity>();
    // If the line still has the stored rule, that object is refreshed in place and stays shared
    // with its other holders. Otherwise the line was given another rule since, and the stored one
    // replaces it. The outcome for the rule does not change the answer.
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
    // A record of another type makes this cast throw std::bad_cast; it does not lead to a false
    // answer.
    const auto& line = dynamic_cast<const PlanItem&>(record);
    auto store = provider();
    // A line without a rule is refused because the joined reads would never give it back. The rule
    // must also be saved successfully before the line's row names it.
    if (!store || !line.periodicity() ||
        !store->getLogicForType<Periodicity>()->saveObject(line.periodicity())) {
        return false;
    }
    Statement statement = store->prepareStatement(
        "INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, `beginDate`, `endDate`, "
        "`periodicityPrimaryKey`, `isIncome`, `currencyKey`, `classTypePrimaryKey`, "
        "`payeePrimaryKey`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The values follow the column list above one by one; a column added there needs its mark and
    // its value at the same place. Records that are not set are written as empty keys.
    sqliteBindValues(statement,
                     {line.primaryKey(), line.parentPrimaryKey(), line.sum(),
                      storedSeconds(line.beginDate()), storedSeconds(line.endDate()),
                      line.periodicity()->primaryKey(), line.isIncome() ? 1 : 0,
                      keyOf(line.currency()), keyOf(line.classType()), keyOf(line.payee())});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

// Saves the rule first, for the same reason as insertRow, then overwrites all columns but the key.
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
    // The line's own key comes last because its mark stands in the WHERE clause behind the nine
    // assignments.
    sqliteBindValues(statement,
                     {line.parentPrimaryKey(), line.sum(), storedSeconds(line.beginDate()),
                      storedSeconds(line.endDate()), line.periodicity()->primaryKey(),
                      line.isIncome() ? 1 : 0, keyOf(line.currency()), keyOf(line.classType()),
                      keyOf(line.payee()), line.primaryKey()});
    // An UPDATE that matches no row also ends in SQLITE_DONE, so true here means that the
    // statement ran, not that a row was changed.
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool PlanItemLogic::deleteRow(const BaseObject& record) {
    const auto& line = dynamic_cast<const PlanItem&>(record);
    auto store = provider();
    if (!store) {
        return false;
    }
    // The rule goes first, which leaves the line's own DELETE as the last statement, and a failure
    // here keeps the line's row. Since the rule is deleted along with its line, two lines must not
    // share one. A line that has no rule is still deleted.
    if (line.periodicity() &&
        !store->getLogicForType<Periodicity>()->deleteObject(line.periodicity())) {
        return false;
    }
    return BaseSyncLogic::deleteRow(record);
}

// Puts the line into the store's map before it is written, and undoes this if the write fails. The
// default class is touched only after a successful write.
bool PlanItemLogic::addObject(const Record& record, const SyncWriteOptions& options) {
    auto line = std::dynamic_pointer_cast<PlanItem>(record);
    auto store = provider();
    if (!line || !store) {
        return false;
    }
    // Remembered so that a failed write leaves the map as it was: the earlier object returns to
    // its key, or the key is removed if nothing was mapped under it.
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

// Makes the class of the line just added the default one. No class on the line leaves the default
// as it is.
void PlanItemLogic::makeDefaultClass(const std::shared_ptr<ClassType>& classType) {
    auto store = provider();
    if (!classType || !store) {
        return;
    }
    auto dataStore = dataStoreOf(store);
    auto current = dataStore ? dataStore->defaultClassType() : nullptr;
    // Compared by key and not by pointer, since the same class may be held in two objects. An
    // equal key saves a needless update; without a current default the update goes ahead.
    if (current && current->primaryKey() == classType->primaryKey()) {
        return;
    }
    store->getLogicForType<ClassType>()->updateDefaultClassType(classType);
}

// Runs the shared joined SELECT with the given tail. Both joined tables have an `endDate` and a
// `primaryKey`, so a condition must name `planItem` with them or SQLite rejects the statement as
// ambiguous. Without a store the list is empty.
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
        // A line that is mapped already is taken from the map, so the result may hold values that
        // differ from the row just read. Null and objects of another type are skipped.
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
    // Both limits are exclusive. For a window from 100 to 200, a line from 50 to 100 and one from
    // 200 to 300 stay out, while one from 50 to 101 is in, as is one that begins at 150 with the
    // end 0, which means without end.
    BoundParameters parameters;
    parameters.add(categoryKey);
    parameters.add(isIncome ? 1 : 0);
    // The end of the window is bound twice, once for lines without end and once for lines with
    // one; the begin comes third. The order must match the marks in the condition.
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(beginDate));
    return readLines("WHERE `parentPrimaryKey`=? AND `isIncome`=? AND "
                     "((`planItem`.`endDate`=0 AND `beginDate`<?) OR "
                     "(`beginDate`<? AND `planItem`.`endDate`>?)) ORDER BY `beginDate` ASC",
                     parameters);
}

namespace {

constexpr const char* kWindowCondition =
    "WHERE ((`planItem`.`endDate`=0 AND `beginDate`<?) OR "
    "(`beginDate`<? AND `planItem`.`endDate`>?)) ORDER BY `beginDate` ASC";

// The category key's, end date's and direction's columns among a line's columns.
constexpr int kCategoryKeyColumn = 1;
constexpr int kEndDateColumn = 4;
constexpr int kIncomeColumn = 6;

// Gives a bound of a window the same form as a column, so that one comparison serves both.
PlanSortValue integerSortValue(std::int64_t integer) {
    PlanSortValue value;
    value.rank = 1;
    value.isInteger = true;
    value.integer = integer;
    return value;
}

// `column` < `bound` (or > when `greater`) as SQL answers it for a bound integer: NULL answers
// nothing, a text or a blob is greater than any number.
bool comparesTo(const PlanSortValue& column, const PlanSortValue& bound, bool greater) {
    if (column.rank == 0) {
        return false;
    }
    const int order = comparePlanSortValues(column, bound);
    return greater ? order > 0 : order < 0;
}

// Matches what `endDate`=0 matches in SQL: the integer 0 and the real 0.0, but not NULL, a text or
// a blob.
bool isNumberZero(const PlanSortValue& column) {
    return column.rank == 1 && comparePlanSortValues(column, integerSortValue(0)) == 0;
}

// The window condition: begun before `last`, and without end or ended after `first`.
bool overlaps(const PlanSortValue& begin, const PlanSortValue& end, const PlanSortValue& first,
              const PlanSortValue& last) {
    // With first = 100 and last = 200, begin 150 and end 0 pass by the zero, begin 50 and end 120
    // pass by 120 > 100, and begin 50 and end 100 fail. This must stay the same test as
    // kWindowCondition, because either of them may answer the same query.
    return comparesTo(begin, last, false) && (isNumberZero(end) || comparesTo(end, first, true));
}

} // namespace

struct PlanItemLogic::WindowLines {
    // The store's content version from before the read. The copy is used as long as the store
    // still reports this version.
    BaseProvider::ContentVersion version;
    struct Line {
        PlanSortValue begin;
        PlanSortValue end;
        // The direction and category key as stored (a mapped line may hold unsaved values).
        PlanSortValue income;
        std::string categoryKey;
        std::shared_ptr<PlanItem> line;
    };
    // In the order of the begin dates, as the statement gave them. WindowLineGroups refers to
    // lines by their place here, so the list must not change once it is shared; it is handed out
    // as const for that.
    std::vector<Line> lines;
};

std::shared_ptr<const PlanItemLogic::WindowLines> PlanItemLogic::windowLines(BaseProvider& store) {
    // A store that cannot name a version gives no way to tell when a copy has aged, so nothing is
    // cached and the callers get null.
    const auto version = store.contentVersion();
    if (!version) {
        return nullptr;
    }
    {
        // The lock covers just the look at the cache, not the read below. Two threads may
        // therefore read at the same time; the later one replaces the copy, and a copy of an older
        // version is simply not matched next time.
        std::lock_guard lock(windowLinesMutex_);
        if (windowLines_ && windowLines_->version == *version) {
            return windowLines_;
        }
    }
    // The window statement itself, with bounds that every window lies within: its plan and so
    // the order of lines that begin together stay those of a read of one window.
    auto read = std::make_shared<WindowLines>();
    read->version = *version;
    Statement statement = store.prepareStatement(std::string(kSelectLines) + kWindowCondition);
    // Largest, largest, smallest, in the order of the marks. A line that begins at the largest
    // integer is left out, but no window could take it either, since its bound cannot be greater.
    // Lines whose begin is NULL or a text fail here just as they fail in each single window.
    sqliteBindValues(statement, {std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min()});
    // A view on the statement, not a copy of a row: it gives the columns of whichever row the last
    // step reached.
    const StatementRow row(statement);
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        if (auto line = std::dynamic_pointer_cast<PlanItem>(getObjectWithStatement(statement))) {
            read->lines.push_back({planSortValueOf(row, kBeginDateColumn),
                                   planSortValueOf(row, kEndDateColumn),
                                   planSortValueOf(row, kIncomeColumn),
                                   row.text(kCategoryKeyColumn), std::move(line)});
        }
    }
    // A write between the version and the read would leave the copy unvouched for.
    if (store.contentVersion() != version) {
        return nullptr;
    }
    // The lock is taken again only to put the finished copy in place. Whoever still holds the
    // former copy keeps it alive through its shared pointer.
    std::lock_guard lock(windowLinesMutex_);
    windowLines_ = read;
    return read;
}

// Gives the lines of both directions and all categories that reach into the window, in the order
// of their begin dates. The cached copy is filtered when there is one; otherwise the window is
// read by its own statement.
PlanItemLogic::PlanItems PlanItemLogic::linesOverlappingWindow(platform::Date beginDate,
                                                               platform::Date endDate) {
    auto store = provider();
    if (!store) {
        return {};
    }
    const auto all = windowLines(*store);
    // Null means no usable copy, not an empty table, so the answer must still come from the
    // database.
    if (!all) {
        BoundParameters parameters;
        parameters.add(storedSeconds(endDate));
        parameters.add(storedSeconds(endDate));
        parameters.add(storedSeconds(beginDate));
        return readLines(kWindowCondition, parameters);
    }
    const PlanSortValue last = integerSortValue(storedSeconds(endDate));
    const PlanSortValue first = integerSortValue(storedSeconds(beginDate));
    PlanItems lines;
    for (const auto& each : all->lines) {
        if (overlaps(each.begin, each.end, first, last)) {
            lines.push_back(each.line);
        }
    }
    return lines;
}

// Indexes the cached lines by direction and category key, so that asking for many categories need
// not go through all the lines each time. Null means that no copy could be had, and the caller has
// to read in another way.
std::shared_ptr<const PlanItemLogic::WindowLineGroups> PlanItemLogic::windowLineGroups() {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    auto all = windowLines(*store);
    if (!all) {
        return nullptr;
    }
    auto groups = std::make_shared<WindowLineGroups>();
    for (std::size_t place = 0; place < all->lines.size(); ++place) {
        const PlanItem& line = *all->lines[place].line;
        // The group comes from what the mapped line holds at this moment, whereas the overlap is
        // later tested on the stored dates. Places are added in rising order, which keeps each
        // group sorted by begin date.
        groups->groups_[line.isIncome() ? 1 : 0][line.parentPrimaryKey()].push_back(
            static_cast<std::uint32_t>(place));
    }
    // Moved last, since the loop still reads through it. From here on the groups own the copy, and
    // with it the lines their places refer to.
    groups->all_ = std::move(all);
    return groups;
}

void PlanItemLogic::WindowLineGroups::linesOverlapping(
    bool isIncome, std::string_view categoryKey, std::int64_t first, std::int64_t last,
    std::vector<const std::shared_ptr<PlanItem>*>& lines) const {
    // Emptied first, so the caller can pass the same list for many categories and reuse its
    // memory; a category without lines gives an empty list and not the previous one's.
    lines.clear();
    const auto& groups = groups_[isIncome ? 1 : 0];
    auto found = groups.find(categoryKey);
    if (found == groups.end()) {
        return;
    }
    const PlanSortValue lastValue = integerSortValue(last);
    const PlanSortValue firstValue = integerSortValue(first);
    for (std::uint32_t place : found->second) {
        const auto& each = all_->lines[place];
        if (overlaps(each.begin, each.end, firstValue, lastValue)) {
            // Points into the shared copy and saves a reference count for each line. The pointers
            // are good only while these groups, or another holder of the copy, live.
            lines.push_back(&each.line);
        }
    }
}

// Calls `each` for every line of the direction that reaches into the window, so a category with
// three such lines is given three times. False means that the question could not be answered; true
// with no call means that nothing is planned.
bool PlanItemLogic::forEachPlannedCategoryKey(bool isIncome, std::int64_t first, std::int64_t last,
                                              const std::function<void(const std::string&)>& each) {
    auto store = provider();
    if (!store) {
        return false;
    }
    // Held while the keys are given, so they are read in place.
    const auto all = windowLines(*store);
    if (!all) {
        return false;
    }
    // Compared with the stored direction, so an unsaved change of a mapped line has no effect
    // here.
    const PlanSortValue direction = integerSortValue(isIncome ? 1 : 0);
    const PlanSortValue lastValue = integerSortValue(last);
    const PlanSortValue firstValue = integerSortValue(first);
    for (const auto& line : all->lines) {
        if (line.income.rank == 1 && comparePlanSortValues(line.income, direction) == 0 &&
            overlaps(line.begin, line.end, firstValue, lastValue)) {
            // The key lies inside the copy held by `all`; a caller that needs it after this method
            // returns must copy it.
            each(line.categoryKey);
        }
    }
    return true;
}

void PlanItemLogic::fillPlanItemsBudgetInfo(BudgetInfo& info, const Categories& category) {
    // The direction is the category's own, so a line stored under this category with the other
    // direction is not taken.
    bool isIncome = category.flowType() == Categories::kFlowIncome;
    PlanItems lines;
    // Without a begin date the window shrinks to the end date itself: for the end 200, a line from
    // 150 to 250 is taken and one from 100 to 180 is not. Without an end date a begin date is
    // ignored as well, and all lines of the category in its direction are read.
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
    // Appended to what the info holds already; a caller that fills the same info twice gets the
    // lines twice.
    info.planItems.insert(info.planItems.end(), lines.begin(), lines.end());
}

// The line with the earliest begin date, or null if the category has none in this direction. The
// LIMIT works on the joined rows, so a line whose rule row is missing does not take the one place.
std::shared_ptr<PlanItem> PlanItemLogic::firstLine(const std::string& categoryKey, bool isIncome) {
    BoundParameters parameters;
    parameters.add(categoryKey);
    parameters.add(isIncome ? 1 : 0);
    PlanItems lines = readLines(
        "WHERE `parentPrimaryKey`=? AND `isIncome`=? ORDER BY `beginDate` ASC LIMIT 1", parameters);
    return lines.empty() ? nullptr : lines.front();
}

// The line that begins last, which need not be the one that ends last. Without a direction, lines
// of both are considered.
std::shared_ptr<PlanItem> PlanItemLogic::lastLine(const std::string& categoryKey,
                                                  std::optional<bool> isIncome) {
    BoundParameters parameters;
    parameters.add(categoryKey);
    std::string condition = "WHERE `parentPrimaryKey`=? ";
    // The condition and its parameter are added together, so the number of marks and of bound
    // values stays equal in both cases.
    if (isIncome) {
        condition += "AND `isIncome`=? ";
        parameters.add(*isIncome ? 1 : 0);
    }
    PlanItems lines = readLines(condition + "ORDER BY `beginDate` DESC LIMIT 1", parameters);
    return lines.empty() ? nullptr : lines.front();
}

// Gives the first line that reaches into the period. If there is none but the category has
// transactions in it, a new line is made up for the period; if there are none either, the answer
// is null.
std::shared_ptr<PlanItem> PlanItemLogic::existBudget(Categories& category, platform::Date beginDate,
                                                     platform::Date endDate) {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    // 86399 is one second less than a day of 24 * 3600 = 86400 seconds, so an end date given as
    // 00:00:00 becomes 23:59:59 and transactions on the last day are counted in.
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
    // Called after the three other values because its marks stand last in the statement; the order
    // of the parameters has to follow the text.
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
    // This line is neither saved nor mapped here. It gets the end date as passed in, not the end
    // of that day used for the search.
    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey(category.primaryKey());
    line->setBeginDate(beginDate);
    line->setEndDate(endDate);
    auto rule = std::make_shared<Periodicity>();
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        if (auto last = settings->periodicityType()) {
            // The values are copied into a rule of its own instead of sharing the settings'
            // object, so a later change to the line's rule leaves the settings alone. Without
            // settings or a remembered rule, the new rule keeps its defaults.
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

// Gives the first column of the first row, and 0 if the statement gives no row or fails.
// `flowType` must be passed exactly when the SQL has a mark for it.
int countOf(BaseProvider& store, const char* sql, std::optional<int> flowType = std::nullopt) {
    Statement statement = store.prepareStatement(sql);
    if (flowType) {
        sqliteBindInt(statement, 1, *flowType);
    }
    return store.sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : 0;
}

} // namespace

// Counts categories and not lines: five lines in two categories give 2. There is no join here, so
// lines without a rule's row count too.
int PlanItemLogic::getStatisticDifferentPlanItemCount() {
    auto store = provider();
    return store ? countOf(*store, "SELECT COUNT(DISTINCT `parentPrimaryKey`) FROM `planItem`") : 0;
}

// The direction is that of the category's row and not the line's `isIncome`; lines whose category
// row does not exist drop out through the join.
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
    // The same parameters are bound to two statements below, which is why both use the one
    // condition text.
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
        // Has to run before readLines, whose lines ask for their rules one at a time; by then the
        // rules are mapped.
        store->getLogicForType<Periodicity>()->mapRules(ruleKeys);
    }
    return readLines(condition + " ORDER BY `beginDate` ASC", parameters);
}

// Gives the lines of both directions from one read. The rows are first copied, then turned into
// mapped lines, sorted by the stored begin date and at last split by direction.
PlanItemLogic::ReportLines PlanItemLogic::getArraysForReport(platform::Date beginDate,
                                                             platform::Date endDate) {
    ReportLines lines;
    auto store = provider();
    if (!store) {
        return lines;
    }
    BoundParameters parameters;
    // Last, last, first, as in the other windows. Both forms of the statement use kReportLineRows,
    // so the same binding fits either.
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(endDate));
    parameters.add(storedSeconds(beginDate));
    // The rows come in the order the lines are read; sorted below as ORDER BY `beginDate` would
    // sort both directions together (its sort keeps the reading order of equal begin dates, so
    // each direction keeps the order its own statement gives).
    std::vector<ReportLineRow> rows;
    bool readInStep = false;
    if (hasStepFunction(*store, {kReportLineFunction, kReportLineValueCount, nullptr,
                                 takeReportLineInStep, endReportLineRead})) {
        Statement statement =
            store->prepareStatement(std::string("SELECT ") + kReportLineFunction + "(" +
                                    kReportLineValues + ")" + kReportLineRows);
        if (statement) {
            parameters.bindTo(statement);
            ReportLineRead lineRead{store.get(), {}};
            int result = SQLITE_ERROR;
            {
                // The pointer to the current read is set just for this one step, which runs
                // through all rows at once; the inner block ends the scope before the rows are
                // used.
                const StepReadScope scope(currentReportLineRead, lineRead);
                result = store->sqlite3Step(statement);
            }
            // Where the function failed, the rows are read again column by column.
            readInStep = result == SQLITE_ROW;
            if (readInStep) {
                // Taken over only after success, so the rows of a failed step are dropped with
                // `lineRead` and the read below starts from an empty list without doubling any.
                rows = std::move(lineRead.rows);
            }
        }
    }
    if (!readInStep) {
        Statement statement =
            store->prepareStatement(std::string("SELECT ") + kReportLineValues + kReportLineRows);
        parameters.bindTo(statement);
        const StatementRow row(statement);
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            rows.push_back(reportLineRowOf(row, *store));
        }
    }

    auto rules = store->getLogicForType<Periodicity>();
    // Shared by all rows of this read, so a currency named by a hundred lines is looked up once.
    LineReferences references(*store);
    struct ReadLine {
        PlanSortValue begin;
        std::shared_ptr<PlanItem> line;
        bool income;
    };
    std::vector<ReadLine> read;
    read.reserve(rows.size());
    for (ReportLineRow& row : rows) {
        // Every rule is mapped, also those of lines mapped already, as mapRules maps them; the
        // join makes it the rule the line's own column names.
        auto rule = row.rule
                        ? rules->mapRuleRead(row.rule)
                        : std::dynamic_pointer_cast<Periodicity>(store->getObject(row.ruleKey));
        // A line mapped already is taken as it is, as getObjectWithStatement takes it.
        std::shared_ptr<PlanItem> line;
        if (auto mapped = store->getObject(row.key)) {
            line = std::dynamic_pointer_cast<PlanItem>(mapped);
        } else if (rule && row.line) {
            // The rule and the records are set before the line is mapped, so nobody can find a
            // half-filled line under its key. If another object was mapped under the key in the
            // meantime, the one the store returns is used.
            row.line->setPeriodicity(std::move(rule));
            setLineRecords(*row.line, &references, row.currencyKey, row.classKey, row.payeeKey);
            line = std::dynamic_pointer_cast<PlanItem>(store->mapObjectIfAbsent(row.key, row.line));
        }
        // Rows without a usable line are left out: those whose key belongs to an object of another
        // type, or whose rule could not be had.
        if (line) {
            read.push_back({std::move(row.begin), std::move(line), row.income});
        }
    }
    std::stable_sort(read.begin(), read.end(), [](const ReadLine& a, const ReadLine& b) {
        return comparePlanSortValues(a.begin, b.begin) < 0;
    });
    // Splitting after the sort keeps the order within each direction. Expense 30, income 10 and
    // expense 10 are sorted to income 10, expense 10, expense 30, which gives income 10 and
    // expense 10, 30.
    for (ReadLine& each : read) {
        (each.income ? lines.income : lines.expense).push_back(std::move(each.line));
    }
    return lines;
}

// Gives all lines of the category in both directions, in the order of their begin dates and
// without a limit in time.
PlanItemLogic::PlanItems PlanItemLogic::getArrayForPlanner(platform::Date, platform::Date,
                                                           const std::string& categoryKey) {
    BoundParameters parameters;
    parameters.add(categoryKey);
    return readLines("WHERE `parentPrimaryKey`=? ORDER BY `beginDate` ASC", parameters);
}

// Finds the newest journal entry of any line in the category. The join needs the line's row, so
// entries of lines that are deleted from the table do not count. Null if there is no store, no
// journal or no entry.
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

// Only a custom rule makes use of its count. A custom rule of 3 months gives the month and 2 extra
// units; a count of 0 is raised to 1 and gives no extra ones, and a rule that is not custom gives
// 0 whatever its count.
RuleUnit unitOf(const Periodicity& periodicity) {
    int count = std::max(1, periodicity.count());
    return {Periodicity::convertPeriodicityType(periodicity.periodicityType()),
            periodicity.isCustom() && count > 1 ? count - 1 : 0};
}

// Goes one unit at a time, so each step starts from the date the previous one gave. With 0 units
// the date comes back unchanged.
platform::Date forward(platform::Date date, CalendarUnit unit, int units) {
    for (int step = 0; step < units; ++step) {
        date = PeriodMethods::nextPeriodDate(date, unit);
    }
    return date;
}

// Ten ends of whole rule periods, the first period beginning at `start`.
void appendEndDates(std::vector<platform::Date>& dates, platform::Date start, RuleUnit rule,
                    bool skipFirst) {
    // For a rule of 3 months from January 1, the first round goes 2 months ahead to March 1 and
    // takes the end of March. The second moves the start by 1 + 2 months to April 1 and gives the
    // end of June.
    platform::Date periodStart = start;
    for (int index = 0; index < 10; ++index) {
        // The first round normally uses `start` itself; with `skipFirst` it already moves on by
        // one whole period.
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
    // A rule without a calendar unit has no periods to step through, so the given date is the only
    // choice.
    if (rule.unit == kNoCalendarUnit) {
        return {date};
    }
    platform::Date first = PeriodMethods::beginPeriodDate(date, rule.unit);
    std::vector<platform::Date> dates{first};
    platform::Date later = first;
    platform::Date earlier = first;
    // Five steps each way around the period that holds the date make 11 begin dates. The steps are
    // single units even for a rule of several: one of 3 months still offers the begin of each
    // month.
    for (int step = 0; step < 5; ++step) {
        later = PeriodMethods::nextPeriodDate(later, rule.unit);
        earlier = PeriodMethods::previuosPeriodDate(earlier, rule.unit);
        dates.push_back(later);
        dates.push_back(earlier);
    }
    // Later and earlier dates were added in turn, and addIntoBeginDatesArray relies on the list
    // being in order.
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
    // The list must be sorted, since its last or first entry is taken as the edge to go on from.
    // Ten dates are added on that side; an empty list gives no edge and comes back as it was.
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
    // The first period begins with the unit that holds the date. For a date of January 15 and a
    // rule of 3 months, it runs from January 1 and the first end is that of March.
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
    // Goes on with the example of 3 months: if the last end is June 30, its unit begins on June 1
    // and the next period on July 1, so the first added end is that of September. Starting from
    // the end date itself would not give the begin of a unit.
    std::vector<platform::Date> added;
    appendEndDates(added, PeriodMethods::nextPeriodDate(lastUnit, rule.unit), rule, false);
    result.insert(result.end(), added.begin(), added.end());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace ledrix
