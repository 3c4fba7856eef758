/*
 * Reads the `category` table into Categories records and keeps the lists of top-level categories
 * for each direction. Columns pass through CategoryRowValues, whether they come from a statement
 * or from the arguments of an SQL function, and fillFromValues puts them into a record. A combined
 * read scans the table in one step, and its list rows can then replace the query in
 * fillArrayFromDatabase. The direction lists are filled on first request, adjusted as records
 * change and emptied by clearArrays, with directionMutex_ guarding them throughout.
 */
#include "logic/reference/category_logic.h"

#include "logic/reference/currency_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/step_functions.h"
#include "store/sync_logic.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_set>

namespace ledrix {

// One category row's columns, in the order of kCategoryColumns, as a record takes them.
struct CategoryRowValues {
    std::string primaryKey;
    std::string name;
    std::string imageName;
    std::int32_t flowType = 0;
    std::string defaultCashFlowKey;
    std::string parentKey;
    std::string description;
    bool hidden = false;
    std::optional<std::string> currencyKey; // none: NULL
    bool isDeleted = false;
    std::string generalKey;
};

namespace {

// The positions are used as bare indexes in readCategoryRowValues and in takeCategoryRowInStep (0
// key, 1 name, 3 direction, 5 parent, 7 hidden), so a change of order or a new column has to be
// carried into both.
constexpr const char* kCategoryColumns =
    "`primaryKey`, `name`, `imageName`, `flowType`, `defaultCashFlowPrimaryKey`, "
    "`parentPrimaryKey`, `description`, `hidden`, `currencyKey`, `isDeleted`, "
    "`checkForGeneralCategoryPK`";
// Must equal the number of names in kCategoryColumns. It is also the index of the extra argument
// that follows them in the row function.
constexpr int kCategoryColumnCount = 11;

std::string selectCategoryColumns() {
    return std::string("SELECT ") + kCategoryColumns + " FROM `category`";
}

// A statement's row and a row function's arguments, read alike.
struct CategoryColumnsOfRow {
    // Held by reference, so the statement has to stay on its row for as long as this reader is
    // used.
    const Statement& statement;
    std::string text(int column) const { return sqliteColumnString(statement, column); }
    std::int32_t integer(int column) const { return sqliteColumnInt(statement, column); }
    bool isNull(int column) const { return sqliteColumnIsNull(statement, column); }
};
struct CategoryArgumentsOfRow {
    // SQLite owns these values and they last only for the current call of the row function, which
    // is why the texts are copied out.
    sqlite3_value** values;
    std::string text(int column) const { return sqliteValueString(values[column]); }
    std::int32_t integer(int column) const { return sqliteValueInt(values[column]); }
    bool isNull(int column) const { return sqlite3_value_type(values[column]) == SQLITE_NULL; }
};

// Into `values`, made beforehand where they are kept.
template <class Row> void readCategoryRowValues(const Row& row, CategoryRowValues& values) {
    // The indexes follow kCategoryColumns.
    values.primaryKey = row.text(0);
    values.name = row.text(1);
    values.imageName = row.text(2);
    values.flowType = row.integer(3);
    values.defaultCashFlowKey = row.text(4);
    values.parentKey = row.text(5);
    values.description = row.text(6);
    values.hidden = row.integer(7) != 0;
    // NULL and the empty text mean different things: NULL leaves the field unset, and
    // fillFromValues then takes the default currency, while an empty text is kept and gives no
    // currency. The type is asked before the text is read, since reading may convert the value.
    if (!row.isNull(8)) {
        values.currencyKey = row.text(8);
    }
    values.isDeleted = row.integer(9) != 0;
    values.generalKey = row.text(10);
}

template <class Row> CategoryRowValues categoryRowValues(const Row& row) {
    CategoryRowValues values;
    readCategoryRowValues(row, values);
    return values;
}

// The row function of a read of categories: an aggregate that hands each row to the read of the
// current thread. It takes the row's columns and whether a plan line names the row's key.
constexpr const char* kCategoryRowsFunction = "ledrixCategoryRows";
// Eleven columns and the planned flag make 12 arguments, so the flag sits at index 11.
constexpr int kCategoryRowsArgumentCount = kCategoryColumnCount + 1;
// The last argument when the plan lines are counted: the key index of the lines is read once into
// a set of keys, which each row looks for.
constexpr const char* kCategoryPlannedArgument =
    "`primaryKey` IN (SELECT `parentPrimaryKey` FROM `planItem`)";

// What a read of categories takes inside the step: the rows of the keys wanted (each once, found
// by its stored text as the keys are bound) and the rows the lists' load reads (top-level: the
// parent key the empty text; visible: `hidden` a stored zero), in table order.
struct CategoryRowsInStep {
    struct Row {
        CategoryRowValues values;
        // The key's bytes as stored, used for matching and for the map, next to the converted key
        // in `values`.
        std::string storedKey;
        // A row can be both wanted and listed, and then both results share one record.
        bool wanted = false;
        bool listed = false;
    };
    // Views into the caller's key strings, which must outlive the step. A key is erased once its
    // row is found.
    std::unordered_set<std::string_view> wanted;
    std::vector<Row> rows;
    // False when a listed row's key or name is not a text of UTF-8, which only the load's own
    // statement orders and keys as it does.
    bool listRowsKnown = true;
    // The categories of each direction that a plan line names, counted over every row.
    CategoryLogic::PlannedCategoryCounts plannedCounts;
    // A C++ exception must not pass through SQLite's C frames, so the row function keeps it here
    // and the caller throws it again after the step.
    std::exception_ptr error;
};

// How the row function finds the read it works for. It is set around the step alone, and a call at
// another time finds null and ends in an SQL error.
thread_local CategoryRowsInStep* currentCategoryRows = nullptr;

// The text is asked for before its length, because sqlite3_value_bytes then measures that same
// text form. The length is passed on so that a text with a zero byte inside isn't cut short. The
// view points into SQLite's value and must not be kept after the call.
std::string_view categoryStoredText(sqlite3_value* value) {
    const auto* characters = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return characters
               ? std::string_view(characters, static_cast<std::size_t>(sqlite3_value_bytes(value)))
               : std::string_view();
}

// Whether the stored value equals the number as SQL's `=` compares it with an integer.
bool isCategoryStoredNumber(sqlite3_value* value, std::int64_t number) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value) == number;
    case SQLITE_FLOAT:
        return sqlite3_value_double(value) == static_cast<double>(number);
    default:
        return false;
    }
}

// Called by SQLite for each row of the table. It counts the planned categories first, then keeps
// the row if its key was asked for or if it belongs to the top-level list, and copies what it
// keeps.
void takeCategoryRowInStep(sqlite3_context* context, int count, sqlite3_value** values) {
    CategoryRowsInStep* read = currentCategoryRows;
    if (read == nullptr || count != kCategoryRowsArgumentCount) {
        sqlite3_result_error(context, "ledrixCategoryRows is called by a read of categories only",
                             -1);
        return;
    }
    // No SQL error is set after an exception, so the scan runs on to its end and the remaining
    // rows are skipped here.
    if (read->error) {
        return;
    }
    // Counted as TOTAL(`flowType`=?) counts the rows: a NULL of the key's look-up is no match.
    if (sqlite3_value_type(values[kCategoryColumnCount]) == SQLITE_INTEGER &&
        sqlite3_value_int64(values[kCategoryColumnCount]) != 0) {
        // This comes before the filter below, so sub-categories and hidden rows count too. A row
        // with another direction adds to neither number.
        if (isCategoryStoredNumber(values[3], Categories::kFlowIncome)) {
            ++read->plannedCounts.income;
        } else if (isCategoryStoredNumber(values[3], Categories::kFlowExpense)) {
            ++read->plannedCounts.expense;
        }
    }
    try {
        // Only a key stored as text can match: an integer 5 in the column isn't found by the key
        // "5".
        const bool keyIsText = sqlite3_value_type(values[0]) == SQLITE_TEXT;
        const std::string_view key = keyIsText ? categoryStoredText(values[0]) : std::string_view();
        bool wanted = false;
        if (keyIsText) {
            if (auto found = read->wanted.find(key); found != read->wanted.end()) {
                // Erasing makes a key match once, so a second row with the same key isn't taken as
                // wanted.
                read->wanted.erase(found);
                wanted = true;
            }
        }
        // The same test as `parentPrimaryKey`='' AND `hidden` = 0 in fillArrayFromDatabase, and
        // the two must stay alike. A NULL parent fails it, as it does in SQL.
        const bool listed = sqlite3_value_type(values[5]) == SQLITE_TEXT &&
                            sqlite3_value_bytes(values[5]) == 0 &&
                            isCategoryStoredNumber(values[7], 0);
        if (!wanted && !listed) {
            return;
        }
        // The name's class is taken before its text is read, which converts the value.
        const bool nameIsText = sqlite3_value_type(values[1]) == SQLITE_TEXT;
        // If something below throws, a half-filled row stays in the vector. It isn't used, because
        // the caller rethrows the error before it looks at the rows.
        CategoryRowsInStep::Row& row = read->rows.emplace_back();
        // Copied, since the view ends with this call while the row is used after the step.
        row.storedKey = key;
        row.wanted = wanted;
        row.listed = listed;
        readCategoryRowValues(CategoryArgumentsOfRow{values}, row.values);
        if (listed && !(keyIsText && nameIsText && row.values.primaryKey == key &&
                        row.values.name == categoryStoredText(values[1]))) {
            // One such row makes the whole list unknown, so readObjectsAndListRows returns no list
            // rows. The rows of wanted keys are still used.
            read->listRowsKnown = false;
        }
    } catch (...) {
        read->error = std::current_exception();
    }
}

// The result itself carries nothing: the rows have already gone to the current read.
void endCategoryRowsInStep(sqlite3_context* context) {
    sqlite3_result_null(context);
}

// Matches by key and not by pointer. A newer record takes the place of the held one at the same
// position, so a key can't appear twice.
void addIfNeed(Categories::CategoryList& list, const std::shared_ptr<Categories>& category) {
    for (auto& held : list) {
        if (held->primaryKey() == category->primaryKey()) {
            held = category;
            return;
        }
    }
    list.push_back(category);
}

void removeIfNeed(Categories::CategoryList& list, const std::string& key) {
    std::erase_if(list, [&](const auto& held) { return held->primaryKey() == key; });
}

// The two categories that imports file under, which the direction lists leave out.
bool isImportCategory(const std::string& key) {
    return key == kIncomeImportCategoryKey || key == kOutcomeImportCategoryKey;
}

} // namespace

// The clause goes into the SQL as it is, so values belong in bound parameters and not in this
// text.
std::string CategoryLogic::selectWhere(const std::string& where) {
    return selectCategoryColumns() + " " + where;
}

// Compares the bytes of the names, so "Zoo" comes before "apple". Records with the same name keep
// their order.
void CategoryLogic::sortByName(CategoryList& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& first, const auto& second) {
        return first->name() < second->name();
    });
}

CategoryLogic::CategoryLogic(std::weak_ptr<BaseProvider> provider)
    : BaseSyncLogic(std::move(provider)) {}

// Reading ---------------------------------------------------------------------------------------

std::shared_ptr<Balance> CategoryLogic::accountForKey(const std::string& key) {
    auto store = provider();
    if (!store || key.empty()) {
        return nullptr;
    }
    // A mapped object of another type fails the cast, and the look-up goes on to the `balance`
    // table.
    if (auto mapped = std::dynamic_pointer_cast<Balance>(store->getObject(key))) {
        return mapped;
    }
    // Until the account list is loaded the category keeps a stand-in of the account, so that the
    // link is written back unchanged.
    Statement statement =
        store->prepareStatement("SELECT `name` FROM `balance` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, key);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        // A key without a row in `balance` gives no account at all.
        return nullptr;
    }
    auto account = std::make_shared<Balance>(key);
    account->setName(sqliteColumnString(statement, 0));
    return account;
}

void CategoryLogic::fillFromRow(Categories& category, const Statement& statement) {
    fillFromValues(category, categoryRowValues(CategoryColumnsOfRow{statement}));
}

// Puts the row's values over those of the record, which may be new or already in use. The values
// come by value so that their texts can be moved. This logic must be owned by a shared_ptr, as
// shared_from_this requires.
void CategoryLogic::fillFromValues(Categories& category, CategoryRowValues values) {
    category.setLogic(std::static_pointer_cast<CategoryLogic>(shared_from_this()));
    category.setName(std::move(values.name));
    category.setImageName(std::move(values.imageName));
    category.setFlowType(values.flowType);
    category.setDefaultCashFlow(accountForKey(values.defaultCashFlowKey));
    // A reload may find another parent in the row, so the old parent record is let go and the key
    // alone is set.
    category.setParentCategory(nullptr);
    category.setParentCategoryPrimaryKey(std::move(values.parentKey));
    category.setDescription(std::move(values.description));
    category.setHidden(values.hidden);
    std::shared_ptr<Currency> currency;
    auto store = provider();
    if (store) {
        std::string code;
        // With NULL the category follows the default currency of the data store. If there is no
        // data store or no default, the code stays empty and the currency null.
        if (!values.currencyKey) {
            auto dataStore = dataStoreOf(store);
            auto defaultCurrency = dataStore ? dataStore->defaultCurrency() : nullptr;
            code = defaultCurrency ? defaultCurrency->key() : std::string();
        } else {
            code = std::move(*values.currencyKey);
        }
        if (!code.empty()) {
            currency = store->getLogicForType<Currency>()->currency(code);
        }
    }
    category.setCurrency(currency);
    category.setIsDeleted(values.isDeleted);
    category.setCheckForGeneralCategory(std::move(values.generalKey));
    // The sub-categories held from before are dropped along with the old values.
    category.setCategoryArray(std::nullopt);
}

BaseLogic::Record CategoryLogic::makeObjectWithStatement(const Statement& statement) {
    auto category = std::make_shared<Categories>(sqliteColumnString(statement, 0));
    fillFromRow(*category, statement);
    return category;
}

// Refills the given record in place, so that its holders see the new values. When it returns
// false, for a missing store or row, the record is unchanged.
bool CategoryLogic::reloadObject(Categories& category) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement(selectWhere("WHERE `primaryKey`=?"));
    sqliteBindString(statement, 1, category.primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return false;
    }
    fillFromRow(category, statement);
    return true;
}

// Makes a separate record straight from the table, without looking in the store's map or adding to
// it. takeRowValues can copy such a record into another one.
std::shared_ptr<Categories> CategoryLogic::readRow(const std::string& primaryKey) {
    auto store = provider();
    if (!store || primaryKey.empty())
        return nullptr;
    Statement statement = store->prepareStatement(selectWhere("WHERE `primaryKey`=?"));
    sqliteBindString(statement, 1, primaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    auto category = std::make_shared<Categories>(primaryKey);
    fillFromRow(*category, statement);
    return category;
}

// Copies the same fields that fillFromValues sets, apart from the logic, and leaves the key alone.
// A field added there has to be added here as well. The sub-categories are reset and not copied.
void CategoryLogic::takeRowValues(Categories& category, const Categories& row) {
    category.setName(row.name());
    category.setImageName(row.imageName());
    category.setFlowType(row.flowType());
    category.setDefaultCashFlow(row.defaultCashFlow());
    category.setParentCategory(nullptr);
    category.setParentCategoryPrimaryKey(row.parentCategoryPrimaryKey());
    category.setDescription(row.description());
    category.setHidden(row.hidden());
    // Taken from ownCurrency(), the currency held by the row's record itself.
    category.setCurrency(row.ownCurrency());
    category.setIsDeleted(row.isDeleted());
    category.setCheckForGeneralCategory(row.checkForGeneralCategory());
    category.setCategoryArray(std::nullopt);
}

// `bound` is used only when `bind` is true, which lets a caller bind an empty text too. Without a
// store the list is empty, and records of another type are left out.
CategoryLogic::CategoryList CategoryLogic::readCategories(const std::string& sql,
                                                          const std::string& bound, bool bind) {
    CategoryList result;
    auto store = provider();
    if (!store) {
        return result;
    }
    Statement statement = store->prepareStatement(sql);
    if (bind) {
        sqliteBindString(statement, 1, bound);
    }
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (auto category = std::dynamic_pointer_cast<Categories>(
                getObjectWithStatementCash(statement, true))) {
            result.push_back(category);
        }
    }
    return result;
}

// Reads the records of the given keys, the rows of the top-level list and, if asked, the planned
// counts in a single pass over the table. List rows and counts are optional in the result, and a
// caller must be ready to do without them.
CategoryLogic::RowsRead
CategoryLogic::readObjectsAndListRows(const std::vector<std::string>& primaryKeys,
                                      bool countPlanned) {
    RowsRead read;
    auto store = provider();
    if (!store) {
        return read;
    }
    const std::vector<std::string> unread = keysToRead(primaryKeys, read.records.looked);
    // With no key left to read the table isn't scanned, so list rows and counts stay unset even
    // when `countPlanned` is true.
    if (unread.empty()) {
        return read;
    }
    // The table is read through inside one step, each row handed to the row function: the lists'
    // load reads it all anyway, and categories are few.
    CategoryRowsInStep inStep;
    inStep.wanted.insert(unread.begin(), unread.end());
    // Mostly the rows of the keys wanted, and a few listed ones.
    inStep.rows.reserve(unread.size() + 16);
    bool stepped = false;
    if (hasStepFunction(*store, {kCategoryRowsFunction, kCategoryRowsArgumentCount, nullptr,
                                 takeCategoryRowInStep, endCategoryRowsInStep})) {
        // The literal 0 keeps the argument count at 12 when nothing is to be counted, and the row
        // function then adds nothing.
        Statement statement = store->prepareStatement(
            std::string("SELECT ") + kCategoryRowsFunction + "(" + kCategoryColumns + ", " +
            (countPlanned ? kCategoryPlannedArgument : "0") + ") FROM `category`");
        if (statement) {
            // Limits currentCategoryRows to this step, since it points to a local object.
            const StepReadScope scope(currentCategoryRows, inStep);
            // An aggregate without GROUP BY gives exactly one row, even over an empty table.
            // SQLITE_ROW therefore means that the scan went through to its end.
            stepped = store->sqlite3Step(statement) == SQLITE_ROW;
        }
    }
    // Has to be asked separately, because a caught exception leaves the step itself successful.
    if (inStep.error) {
        std::rethrow_exception(inStep.error);
    }
    if (!stepped) {
        // Without the row function or after a failed step the keys are read in the usual way, and
        // the list rows and counts are reported as unknown.
        return {readObjects(primaryKeys), std::nullopt, std::nullopt};
    }
    if (countPlanned) {
        read.plannedCounts = inStep.plannedCounts;
    }

    // The records are made after the step, where making one may look up its account and currency.
    std::vector<std::pair<std::string, ListRow>> listed;
    for (CategoryRowsInStep::Row& row : inStep.rows) {
        std::shared_ptr<Categories> made;
        // Makes the record on first use and returns the same one afterwards. It moves the texts
        // out of row.values, so after the first call they must be taken from the record.
        auto make = [&] {
            if (!made) {
                made = std::make_shared<Categories>(row.values.primaryKey);
                fillFromValues(*made, std::move(row.values));
            }
            return made;
        };
        // A key that has been mapped by now is passed over, so that no second record is made for
        // it.
        if (row.wanted && !read.records.records.contains(row.storedKey) &&
            !store->getObject(row.storedKey)) {
            // The key is taken along unless the list row below needs it too.
            read.records.records.emplace(row.listed ? row.storedKey : std::move(row.storedKey),
                                         make());
        }
        if (row.listed && inStep.listRowsKnown) {
            // The load maps the record read, unless the key is mapped by then.
            ListRow listRow{row.storedKey, nullptr};
            // The name is copied before make() below can move it away, and comes from the record
            // if the wanted branch has already made one.
            std::string name = made ? made->name() : row.values.name;
            // For a mapped key the list row carries no record, and recordsOfListRows looks the
            // mapped one up by key.
            if (!store->getObject(listRow.primaryKey)) {
                listRow.record = make();
            }
            listed.emplace_back(std::move(name), std::move(listRow));
        }
    }
    if (inStep.listRowsKnown) {
        // By name as the load's statement orders them: the texts' bytes, rows of the same name in
        // table order.
        std::stable_sort(listed.begin(), listed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Set even when no row was listed: an empty list says there are no top-level categories,
        // while an unset one says the list isn't known.
        auto& rows = read.listRows.emplace();
        rows.reserve(listed.size());
        for (auto& entry : listed) {
            rows.push_back(std::move(entry.second));
        }
    }
    return read;
}

// Turns rows read ahead into the records of the list, in the same order. An unset result tells
// fillArrayFromDatabase to query the table instead.
std::optional<BaseLogic::Records>
CategoryLogic::recordsOfListRows(const std::vector<ListRow>& rows) {
    auto store = provider();
    if (!store) {
        return std::nullopt;
    }
    // As the load's statement takes each row: the mapped record of its key, else the one made.
    Records records;
    records.reserve(rows.size());
    for (const ListRow& row : rows) {
        Record record = store->getObject(row.primaryKey);
        if (!record) {
            // The key was mapped when the row was read but isn't any more, and no record was made
            // for it. One such row gives up the whole list.
            if (!row.record) {
                return std::nullopt;
            }
            // The record that comes back is used and not row.record, as the key may have been
            // mapped in the meantime.
            record = store->mapObjectIfAbsent(row.primaryKey, row.record);
        }
        if (std::dynamic_pointer_cast<Categories>(record)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

// Points to rows that somebody else owns, for the current thread. The logic stored with them is
// compared before use, so another logic's load doesn't take them.
thread_local const CategoryLogic::ListRowsAhead* CategoryLogic::listRowsAhead_ = nullptr;

BaseLogic::Records CategoryLogic::fillArrayFromDatabase() {
    if (listRowsAhead_ && listRowsAhead_->logic == this && listRowsAhead_->rows) {
        // Taken once: a later load reads the table.
        const std::vector<ListRow>& rows = *listRowsAhead_->rows;
        listRowsAhead_ = nullptr;
        if (auto records = recordsOfListRows(rows)) {
            return *records;
        }
    }
    // Reached without rows read ahead, or when they could not be turned into records.
    Records records;
    for (const auto& category : readCategories(
             selectWhere("WHERE `parentPrimaryKey`='' AND `hidden` = 0 ORDER by `name`"))) {
        records.push_back(category);
    }
    return records;
}

// Returns the visible sub-categories sorted by name, links each to the parent and hands hidden
// ones to the parent through setHiddenItem. A parent with an empty key has no children, since the
// empty text marks top-level rows.
CategoryLogic::CategoryList CategoryLogic::arrayChildCategory(Categories& parent) {
    CategoryList children;
    auto store = provider();
    if (!store || parent.primaryKey().empty()) {
        return children;
    }
    // The keys are collected first and the statement ends with the block, so that it is closed
    // before category() fetches the children.
    std::vector<std::string> keys;
    {
        Statement statement = store->prepareStatement(
            "SELECT `primaryKey` FROM `category` WHERE `parentPrimaryKey`= ? AND "
            "`parentPrimaryKey` <> ''");
        sqliteBindString(statement, 1, parent.primaryKey());
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            keys.push_back(sqliteColumnString(statement, 0));
        }
    }
    // The parent arrives as a plain reference, so a shared pointer to it comes from the store's
    // map. If the map holds another record or none, the children are linked by key alone.
    auto self = std::dynamic_pointer_cast<Categories>(store->getObject(parent.primaryKey()));
    for (const std::string& key : keys) {
        auto child = category(key);
        // A row that names itself as its parent is skipped, or the category would become its own
        // child.
        if (!child || child.get() == &parent) {
            continue;
        }
        if (self.get() == &parent) {
            child->setParentCategory(self);
        } else {
            child->setParentCategoryPrimaryKey(parent.primaryKey());
        }
        if (child->hidden()) {
            parent.setHiddenItem(child);
        } else {
            children.push_back(child);
        }
    }
    sortByName(children);
    return children;
}

// Lists -----------------------------------------------------------------------------------------

CategoryLogic::DirectionLists& CategoryLogic::listsFor(std::int32_t flowType) {
    // Whatever isn't income lands in the expense lists, so a caller with an unchecked direction
    // has to test it first, as checkContainsObject does.
    return flowType == Categories::kFlowIncome ? income_ : outcome_;
}

// Fills the lists of one direction on first use. The mutex is let go while the table is read, so
// two threads may both read; the first to lock again stores its rows and the other drops its own.
void CategoryLogic::ensureDirectionLoaded(std::int32_t flowType) {
    {
        std::lock_guard lock(directionMutex_);
        if (listsFor(flowType).loaded) {
            return;
        }
    }
    CategoryList rows =
        readCategories(selectWhere("WHERE `flowType`=? AND `parentPrimaryKey`='' AND "
                                   "`hidden` = 0 ORDER by `name`"),
                       std::to_string(flowType), true);
    std::lock_guard lock(directionMutex_);
    DirectionLists& lists = listsFor(flowType);
    if (lists.loaded) {
        return;
    }
    // Set even when no row came back, so that an empty direction isn't read again until
    // clearArrays.
    lists.loaded = true;
    for (const auto& category : rows) {
        // Tested by key as well, in case an import category isn't hidden in the table.
        if (isImportCategory(category->primaryKey())) {
            continue;
        }
        addIfNeed(category->isDeleted() ? lists.deleted : lists.live, category);
    }
}

// Returns a sorted copy, so the caller can use it without the lock. Sorting is done at each call
// because addIfNeed appends new categories at the end and names can change.
CategoryLogic::CategoryList CategoryLogic::arrayIncomeCategory() {
    ensureDirectionLoaded(Categories::kFlowIncome);
    std::lock_guard lock(directionMutex_);
    CategoryList list = income_.live;
    sortByName(list);
    return list;
}

CategoryLogic::CategoryList CategoryLogic::arrayOutcomeCategory() {
    ensureDirectionLoaded(Categories::kFlowExpense);
    std::lock_guard lock(directionMutex_);
    CategoryList list = outcome_.live;
    sortByName(list);
    return list;
}

// Not sorted here: the deleted categories come in the order they were loaded, with later ones at
// the end.
CategoryLogic::CategoryList CategoryLogic::arrayIsDeletedIncomeCategory() {
    ensureDirectionLoaded(Categories::kFlowIncome);
    std::lock_guard lock(directionMutex_);
    return income_.deleted;
}

CategoryLogic::CategoryList CategoryLogic::arrayIsDeletedOutcomeCategory() {
    ensureDirectionLoaded(Categories::kFlowExpense);
    std::lock_guard lock(directionMutex_);
    return outcome_.deleted;
}

// The live categories sorted by name, followed by the deleted ones. The two parts aren't merged,
// so a deleted "Art" comes after a live "Work".
CategoryLogic::CategoryList CategoryLogic::arrayAllIncomeCategory() {
    CategoryList list = arrayIncomeCategory();
    for (const auto& category : arrayIsDeletedIncomeCategory()) {
        list.push_back(category);
    }
    return list;
}

CategoryLogic::CategoryList CategoryLogic::arrayAllOutcomeCategory() {
    CategoryList list = arrayOutcomeCategory();
    for (const auto& category : arrayIsDeletedOutcomeCategory()) {
        list.push_back(category);
    }
    return list;
}

// Queries the table at each call and doesn't use the direction lists. It covers both directions
// and includes categories marked deleted.
CategoryLogic::CategoryList CategoryLogic::getArray() {
    CategoryList list = readCategories(selectWhere("WHERE `parentPrimaryKey`='' AND `hidden` = 0"));
    sortByName(list);
    return list;
}

// Keeps a deleted category as long as checkForUse reports it in use.
CategoryLogic::CategoryList CategoryLogic::getFilterArray() {
    CategoryList list;
    for (const auto& category : getArray()) {
        if (!category->isDeleted() || checkForUse(category)) {
            list.push_back(category);
        }
    }
    return list;
}

void CategoryLogic::clearArrays() {
    BaseSyncLogic::clearArrays();
    {
        std::lock_guard lock(directionMutex_);
        // Resets the loaded mark along with the lists, so the next request reads the table again.
        income_ = {};
        outcome_ = {};
    }
    clearPeriodArray();
}

// Brings the lists into line with a changed record by taking it out everywhere and putting it back
// where it now belongs. A category just marked deleted, for example, leaves `live` and enters
// `deleted`.
void CategoryLogic::checkContainsObject(const Record& record) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    if (!category) {
        return;
    }
    // A category that has gained a parent is no longer top-level. checkRemoveObject takes
    // directionMutex_ itself, so it is called before the lock below.
    if (category->hasParent()) {
        checkRemoveObject(record);
        return;
    }
    BaseSyncLogic::checkContainsObject(record);
    std::lock_guard lock(directionMutex_);
    const std::string& key = category->primaryKey();
    if (isImportCategory(key)) {
        for (DirectionLists* lists : {&income_, &outcome_}) {
            removeIfNeed(lists->live, key);
            removeIfNeed(lists->deleted, key);
        }
        return;
    }
    // A record that changed direction leaves the lists of the other one.
    for (DirectionLists* lists : {&income_, &outcome_}) {
        removeIfNeed(lists->live, key);
        removeIfNeed(lists->deleted, key);
    }
    // Needed because listsFor would put an unknown direction among the expenses.
    if (category->flowType() != Categories::kFlowIncome &&
        category->flowType() != Categories::kFlowExpense) {
        return;
    }
    DirectionLists& lists = listsFor(category->flowType());
    // A direction not loaded yet is left alone, as its first load reads the row from the table. A
    // hidden category has been removed above and isn't put back.
    if (lists.loaded && !category->hidden()) {
        addIfNeed(category->isDeleted() ? lists.deleted : lists.live, category);
    }
}

// Removes by key, so a different record object with the same key is dropped too. A null record
// still goes to the base class but doesn't touch the direction lists.
void CategoryLogic::checkRemoveObject(const Record& record) {
    BaseSyncLogic::checkRemoveObject(record);
    if (!record) {
        return;
    }
    std::lock_guard lock(directionMutex_);
    for (DirectionLists* lists : {&income_, &outcome_}) {
        removeIfNeed(lists->live, record->primaryKey());
        removeIfNeed(lists->deleted, record->primaryKey());
    }
}

} // namespace ledrix
