#include "logic/reference/category_logic.h"

#include "logic/plans/plan_item_periods.h"
#include "logic/reference/currency_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/step_functions.h"
#include "store/store_host.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"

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

constexpr const char* kCategoryColumns =
    "`primaryKey`, `name`, `imageName`, `flowType`, `defaultCashFlowPrimaryKey`, "
    "`parentPrimaryKey`, `description`, `hidden`, `currencyKey`, `isDeleted`, "
    "`checkForGeneralCategoryPK`";
constexpr int kCategoryColumnCount = 11;

std::string selectCategoryColumns() {
    return std::string("SELECT ") + kCategoryColumns + " FROM `category`";
}

// A statement's row and a row function's arguments, read alike.
struct CategoryColumnsOfRow {
    const Statement& statement;
    std::string text(int column) const { return sqliteColumnString(statement, column); }
    std::int32_t integer(int column) const { return sqliteColumnInt(statement, column); }
    bool isNull(int column) const { return sqliteColumnIsNull(statement, column); }
};
struct CategoryArgumentsOfRow {
    sqlite3_value** values;
    std::string text(int column) const { return sqliteValueString(values[column]); }
    std::int32_t integer(int column) const { return sqliteValueInt(values[column]); }
    bool isNull(int column) const { return sqlite3_value_type(values[column]) == SQLITE_NULL; }
};

// Into `values`, made beforehand where they are kept.
template <class Row> void readCategoryRowValues(const Row& row, CategoryRowValues& values) {
    values.primaryKey = row.text(0);
    values.name = row.text(1);
    values.imageName = row.text(2);
    values.flowType = row.integer(3);
    values.defaultCashFlowKey = row.text(4);
    values.parentKey = row.text(5);
    values.description = row.text(6);
    values.hidden = row.integer(7) != 0;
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
        std::string storedKey;
        bool wanted = false;
        bool listed = false;
    };
    std::unordered_set<std::string_view> wanted;
    std::vector<Row> rows;
    // False when a listed row's key or name is not a text of UTF-8, which only the load's own
    // statement orders and keys as it does.
    bool listRowsKnown = true;
    // The categories of each direction that a plan line names, counted over every row.
    CategoryLogic::PlannedCategoryCounts plannedCounts;
    std::exception_ptr error;
};

thread_local CategoryRowsInStep* currentCategoryRows = nullptr;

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

void takeCategoryRowInStep(sqlite3_context* context, int count, sqlite3_value** values) {
    CategoryRowsInStep* read = currentCategoryRows;
    if (read == nullptr || count != kCategoryRowsArgumentCount) {
        sqlite3_result_error(context, "ledrixCategoryRows is called by a read of categories only",
                             -1);
        return;
    }
    if (read->error) {
        return;
    }
    // Counted as TOTAL(`flowType`=?) counts the rows: a NULL of the key's look-up is no match.
    if (sqlite3_value_type(values[kCategoryColumnCount]) == SQLITE_INTEGER &&
        sqlite3_value_int64(values[kCategoryColumnCount]) != 0) {
        if (isCategoryStoredNumber(values[3], Categories::kFlowIncome)) {
            ++read->plannedCounts.income;
        } else if (isCategoryStoredNumber(values[3], Categories::kFlowExpense)) {
            ++read->plannedCounts.expense;
        }
    }
    try {
        const bool keyIsText = sqlite3_value_type(values[0]) == SQLITE_TEXT;
        const std::string_view key = keyIsText ? categoryStoredText(values[0]) : std::string_view();
        bool wanted = false;
        if (keyIsText) {
            if (auto found = read->wanted.find(key); found != read->wanted.end()) {
                read->wanted.erase(found);
                wanted = true;
            }
        }
        const bool listed = sqlite3_value_type(values[5]) == SQLITE_TEXT &&
                            sqlite3_value_bytes(values[5]) == 0 && isCategoryStoredNumber(values[7], 0);
        if (!wanted && !listed) {
            return;
        }
        // The name's class is taken before its text is read, which converts the value.
        const bool nameIsText = sqlite3_value_type(values[1]) == SQLITE_TEXT;
        CategoryRowsInStep::Row& row = read->rows.emplace_back();
        row.storedKey = key;
        row.wanted = wanted;
        row.listed = listed;
        readCategoryRowValues(CategoryArgumentsOfRow{values}, row.values);
        if (listed && !(keyIsText && nameIsText && row.values.primaryKey == key &&
                        row.values.name == categoryStoredText(values[1]))) {
            read->listRowsKnown = false;
        }
    } catch (...) {
        read->error = std::current_exception();
    }
}

void endCategoryRowsInStep(sqlite3_context* context) {
    sqlite3_result_null(context);
}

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

bool isImportCategory(const std::string& key) {
    return key == kIncomeImportCategoryKey || key == kOutcomeImportCategoryKey;
}

} // namespace

std::string CategoryLogic::selectWhere(const std::string& where) {
    return selectCategoryColumns() + " " + where;
}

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
    if (auto mapped = std::dynamic_pointer_cast<Balance>(store->getObject(key))) {
        return mapped;
    }
    // Until the account list is loaded the category keeps a stand-in of the account, so that the
    // link is written back unchanged.
    Statement statement =
        store->prepareStatement("SELECT `name` FROM `balance` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, key);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    auto account = std::make_shared<Balance>(key);
    account->setName(sqliteColumnString(statement, 0));
    return account;
}

void CategoryLogic::fillFromRow(Categories& category, const Statement& statement) {
    fillFromValues(category, categoryRowValues(CategoryColumnsOfRow{statement}));
}

void CategoryLogic::fillFromValues(Categories& category, CategoryRowValues values) {
    category.setLogic(std::static_pointer_cast<CategoryLogic>(shared_from_this()));
    category.setName(std::move(values.name));
    category.setImageName(std::move(values.imageName));
    category.setFlowType(values.flowType);
    category.setDefaultCashFlow(accountForKey(values.defaultCashFlowKey));
    category.setParentCategory(nullptr);
    category.setParentCategoryPrimaryKey(std::move(values.parentKey));
    category.setDescription(std::move(values.description));
    category.setHidden(values.hidden);
    std::shared_ptr<Currency> currency;
    auto store = provider();
    if (store) {
        std::string code;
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
    category.setCategoryArray(std::nullopt);
}

BaseLogic::Record CategoryLogic::makeObjectWithStatement(const Statement& statement) {
    auto category = std::make_shared<Categories>(sqliteColumnString(statement, 0));
    fillFromRow(*category, statement);
    return category;
}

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

CategoryLogic::RowsRead
CategoryLogic::readObjectsAndListRows(const std::vector<std::string>& primaryKeys,
                                      bool countPlanned) {
    RowsRead read;
    auto store = provider();
    if (!store) {
        return read;
    }
    const std::vector<std::string> unread = keysToRead(primaryKeys, read.records.looked);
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
        Statement statement = store->prepareStatement(
            std::string("SELECT ") + kCategoryRowsFunction + "(" + kCategoryColumns + ", " +
            (countPlanned ? kCategoryPlannedArgument : "0") + ") FROM `category`");
        if (statement) {
            const StepReadScope scope(currentCategoryRows, inStep);
            stepped = store->sqlite3Step(statement) == SQLITE_ROW;
        }
    }
    if (inStep.error) {
        std::rethrow_exception(inStep.error);
    }
    if (!stepped) {
        return {readObjects(primaryKeys), std::nullopt, std::nullopt};
    }
    if (countPlanned) {
        read.plannedCounts = inStep.plannedCounts;
    }

    // The records are made after the step, where making one may look up its account and currency.
    std::vector<std::pair<std::string, ListRow>> listed;
    for (CategoryRowsInStep::Row& row : inStep.rows) {
        std::shared_ptr<Categories> made;
        auto make = [&] {
            if (!made) {
                made = std::make_shared<Categories>(row.values.primaryKey);
                fillFromValues(*made, std::move(row.values));
            }
            return made;
        };
        if (row.wanted && !read.records.records.contains(row.storedKey) &&
            !store->getObject(row.storedKey)) {
            // The key is taken along unless the list row below needs it too.
            read.records.records.emplace(row.listed ? row.storedKey : std::move(row.storedKey),
                                         make());
        }
        if (row.listed && inStep.listRowsKnown) {
            // The load maps the record read, unless the key is mapped by then.
            ListRow listRow{row.storedKey, nullptr};
            std::string name = made ? made->name() : row.values.name;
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
        auto& rows = read.listRows.emplace();
        rows.reserve(listed.size());
        for (auto& entry : listed) {
            rows.push_back(std::move(entry.second));
        }
    }
    return read;
}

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
            if (!row.record) {
                return std::nullopt;
            }
            record = store->mapObjectIfAbsent(row.primaryKey, row.record);
        }
        if (std::dynamic_pointer_cast<Categories>(record)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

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
    Records records;
    for (const auto& category :
         readCategories(selectWhere("WHERE `parentPrimaryKey`='' AND `hidden` = 0 ORDER by `name`"))) {
        records.push_back(category);
    }
    return records;
}

CategoryLogic::CategoryList CategoryLogic::arrayChildCategory(Categories& parent) {
    CategoryList children;
    auto store = provider();
    if (!store || parent.primaryKey().empty()) {
        return children;
    }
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
    auto self = std::dynamic_pointer_cast<Categories>(store->getObject(parent.primaryKey()));
    for (const std::string& key : keys) {
        auto child = category(key);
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
    return flowType == Categories::kFlowIncome ? income_ : outcome_;
}

void CategoryLogic::ensureDirectionLoaded(std::int32_t flowType) {
    {
        std::lock_guard lock(directionMutex_);
        if (listsFor(flowType).loaded) {
            return;
        }
    }
    CategoryList rows = readCategories(selectWhere("WHERE `flowType`=? AND `parentPrimaryKey`='' AND "
                                              "`hidden` = 0 ORDER by `name`"),
                                       std::to_string(flowType), true);
    std::lock_guard lock(directionMutex_);
    DirectionLists& lists = listsFor(flowType);
    if (lists.loaded) {
        return;
    }
    lists.loaded = true;
    for (const auto& category : rows) {
        if (isImportCategory(category->primaryKey())) {
            continue;
        }
        addIfNeed(category->isDeleted() ? lists.deleted : lists.live, category);
    }
}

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

CategoryLogic::CategoryList CategoryLogic::getArray() {
    CategoryList list = readCategories(selectWhere("WHERE `parentPrimaryKey`='' AND `hidden` = 0"));
    sortByName(list);
    return list;
}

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
        income_ = {};
        outcome_ = {};
    }
    clearPeriodArray();
}

void CategoryLogic::checkContainsObject(const Record& record) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    if (!category) {
        return;
    }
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
    if (category->flowType() != Categories::kFlowIncome &&
        category->flowType() != Categories::kFlowExpense) {
        return;
    }
    DirectionLists& lists = listsFor(category->flowType());
    if (lists.loaded && !category->hidden()) {
        addIfNeed(category->isDeleted() ? lists.deleted : lists.live, category);
    }
}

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

// Writing ---------------------------------------------------------------------------------------

bool CategoryLogic::insertRow(const BaseObject& record) {
    const auto& category = dynamic_cast<const Categories&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
        "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, `hidden`, "
        "`currencyKey`, `isDeleted`, `checkForGeneralCategoryPK`) VALUES(?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)");
    auto currency = category.currency();
    sqliteBindValues(statement, {category.primaryKey(), category.name(), category.imageName(),
                                 category.flowType()});
    if (category.defaultCashFlow()) {
        sqliteBindString(statement, 5, category.defaultCashFlow()->primaryKey());
    } else {
        sqliteBindNull(statement, 5);
    }
    sqliteBindString(statement, 6, category.parentCategoryPrimaryKey().value_or(""));
    sqliteBindString(statement, 7, category.description());
    sqliteBindInt(statement, 8, category.hidden() ? 1 : 0);
    sqliteBindString(statement, 9, currency ? currency->key() : std::string());
    sqliteBindInt(statement, 10, category.isDeleted() ? 1 : 0);
    sqliteBindString(statement, 11, category.checkForGeneralCategory().value_or(""));
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool CategoryLogic::updateRow(const BaseObject& record) {
    const auto& category = dynamic_cast<const Categories&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "UPDATE `category` SET `name`=?, `imageName`=?, `flowType`=?, "
        "`defaultCashFlowPrimaryKey`=?, `parentPrimaryKey`=?, `description`=?, `hidden`=?, "
        "`currencyKey`=?, `isDeleted`=?, `checkForGeneralCategoryPK` = ? WHERE `primaryKey`=?");
    auto currency = category.currency();
    sqliteBindValues(
        statement,
        {category.name(), category.imageName(), category.flowType(),
         category.defaultCashFlow() ? category.defaultCashFlow()->primaryKey() : std::string(),
         category.parentCategoryPrimaryKey().value_or(""), category.description(),
         category.hidden() ? 1 : 0, currency ? currency->key() : std::string(),
         category.isDeleted() ? 1 : 0, category.checkForGeneralCategory().value_or(""),
         category.primaryKey()});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool CategoryLogic::hasTransaction(const Categories& category) {
    auto store = provider();
    return store &&
           store->hasRow("SELECT primaryKey FROM `transactions` WHERE categoryPrimaryKey = ?",
                         category.primaryKey());
}

void CategoryLogic::fillHasTransaction(Categories& category) {
    category.setExistTransaction(hasTransaction(category));
}

void CategoryLogic::fillSync(const std::shared_ptr<Sync>& change,
                             const std::shared_ptr<Categories>& category) {
    fillHasTransaction(*category);
    category->setDateLastChange(platform::Date::now());
    if (change && change->action == SyncAction::Deleted) {
        return;
    }
    auto journal = syncLogic();
    auto stamp = [&](const std::shared_ptr<Categories>& item) {
        std::optional<platform::Date> date;
        if (auto own = journal ? journal->getSync(item->primaryKey()) : nullptr) {
            date = dateWithTimeInterval(timeInterval(own->systemDate));
        }
        item->setDateLastChange(date ? date : platform::Date::now());
        fillHasTransaction(*item);
    };
    for (const auto& child : category->categoryArray()) {
        stamp(child);
    }
    if (auto parent = category->parentCategory()) {
        stamp(parent);
        for (const auto& sibling : parent->categoryArray()) {
            if (sibling.get() != category.get()) {
                stamp(sibling);
            }
        }
    }
}

bool CategoryLogic::writeChangeRecords(const std::shared_ptr<Categories>& category,
                                       std::int32_t action, const SyncWriteOptions& options) {
    bool send = options.sendICloud.value_or(options.incoming == nullptr);
    if (options.incoming) {
        return editSyncForObject(category, action, options.incoming, send);
    }
    fillSync(nullptr, category);
    if (action == SyncAction::Deleted) {
        return editSyncForObject(category, action, nullptr, send);
    }
    if (auto parent = category->parentCategory()) {
        return editSyncForObject(category, action, nullptr, false) &&
               editSyncForObject(parent, SyncAction::Edited, nullptr, send);
    }
    return editSyncForObject(category, action, nullptr, send);
}

void CategoryLogic::perform() {
    clearPeriodArray();
    BaseLogic::perform();
}

bool CategoryLogic::addObject(const Record& record, const SyncWriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    auto store = provider();
    if (!category || !store) {
        return false;
    }
    SyncWriteOptions inner = options;
    inner.editSync = false;
    inner.perform = false;
    // Mapped first, so that the General split and the sub-category lists read during the add
    // find this object and not a second one made from its new row.
    bool wasMapped = store->getObject(category->primaryKey()) == record;
    store->setObject(record, category->primaryKey());
    bool written = store->performInSavepoint([&] {
        if (!BaseSyncLogic::addObject(record, inner) || !checkForGeneralCategory(category)) {
            return false;
        }
        if (auto parent = category->parentCategory(); parent && !checkForGeneralCategory(parent)) {
            return false;
        }
        return !options.editSync || writeChangeRecords(category, SyncAction::Added, options);
    });
    if (!written && !wasMapped) {
        store->removeObjectForKey(category->primaryKey());
    }
    if (written && options.perform) {
        perform();
    }
    return written;
}

bool CategoryLogic::editObject(const Record& record, const SyncWriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    auto store = provider();
    if (!category || !store) {
        return false;
    }
    SyncWriteOptions inner = options;
    inner.editSync = false;
    inner.perform = false;
    bool written = store->performInSavepoint([&] {
        if (!BaseSyncLogic::editObject(record, inner) || !checkForGeneralCategory(category) ||
            !checkMoveHideSubcategories(category)) {
            return false;
        }
        if (auto parent = category->parentCategory(); parent && !checkForGeneralCategory(parent)) {
            return false;
        }
        return !options.editSync || writeChangeRecords(category, SyncAction::Edited, options);
    });
    if (written && options.perform) {
        perform();
    }
    return written;
}

bool CategoryLogic::deleteObject(const Record& record, const SyncWriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    auto store = provider();
    if (!category || !store) {
        return false;
    }
    auto info = store->systemInfo();
    bool neverSynchronised = !info || info->syncCount < 1;
    if (neverSynchronised && !checkForUse(record)) {
        // Nothing refers to the category, so it has no plan lines either: the row goes alone.
        auto parent = category->parentCategory();
        if (!BaseSyncLogic::deleteObject(record, options)) {
            return false;
        }
        if (parent) {
            parent->removeCategory(*category);
        }
        clearPeriodArray();
        return true;
    }
    bool wasDeleted = category->isDeleted();
    category->setIsDeleted(true);
    if (!editObject(record, options)) {
        category->setIsDeleted(wasDeleted);
        return false;
    }
    return true;
}

std::optional<std::string> CategoryLogic::refusalForCategory(const Categories& edited) {
    if (edited.name().empty()) {
        return std::string("ErrorEmptyGuideItem");
    }
    if (isCategoryExistsByFullName(edited.name(), edited)) {
        return std::string("ErrorRepeatGuideItem");
    }
    if (edited.hasParent()) {
        auto parent = const_cast<Categories&>(edited).parentCategory();
        if (!parent || parent->hasParent() || parent->primaryKey() == edited.primaryKey()) {
            return std::string("DontSelectCurrentParentCategoryMessage");
        }
        if (parent->flowType() != edited.flowType() && parent->flowType() != 0) {
            return std::string("CategoryParentNotComplite");
        }
    }
    return std::nullopt;
}

std::int32_t CategoryLogic::saveCategory(const std::shared_ptr<Categories>& edited,
                                         bool isEditing) {
    if (!edited) {
        return kRefused;
    }
    if (auto refusal = refusalForCategory(*edited)) {
        storeHost()->showErrorAlert(localizedString(*refusal));
        return kRefused;
    }
    std::shared_ptr<Categories> shared = isEditing ? category(edited->primaryKey()) : edited;
    if (!shared) {
        return kRefused;
    }
    if (!edited->hasParent() && edited->flowType() != 0) {
        for (const auto& child : shared->categoryArray()) {
            if (child->flowType() != edited->flowType()) {
                return kSubcategoryDirectionDiffers;
            }
        }
    }
    auto formerParent = shared->hasParent() ? shared->parentCategory() : nullptr;
    auto newParent =
        edited->hasParent() ? const_cast<Categories&>(*edited).parentCategory() : nullptr;
    if (shared != edited) {
        shared->takeEditedFields(*edited);
    }
    if (newParent) {
        shared->setParentCategory(newParent);
    }
    bool written = isEditing ? editObject(shared) : addObject(shared);
    if (!written) {
        if (isEditing) {
            reloadObject(*shared);
        }
        return kRefused;
    }
    if (formerParent && formerParent != newParent) {
        formerParent->removeCategory(*shared);
    }
    if (newParent && shared->parentCategory() == newParent) {
        newParent->removeCategory(*shared);
        newParent->addCategory(shared);
    }
    return kSaved;
}

bool CategoryLogic::saveItem(const std::shared_ptr<Categories>& category, const std::string& name,
                             const std::string& description, const std::string& imageName,
                             const std::shared_ptr<Categories>& parent,
                             const std::shared_ptr<Currency>& currency,
                             const std::shared_ptr<Balance>& defaultCashFlow, bool isEditing) {
    if (!category) {
        return false;
    }
    std::optional<std::string> refusal;
    if (name.empty()) {
        refusal = "ErrorEmptyGuideItem";
    } else if (isCategoryExistsByFullName(name, *category)) {
        refusal = "ErrorRepeatGuideItem";
    }
    if (refusal) {
        storeHost()->showErrorAlert(localizedString(*refusal));
        return false;
    }
    auto formerParent = category->hasParent() ? category->parentCategory() : nullptr;
    category->setName(name);
    category->setDescription(description);
    category->setImageName(imageName);
    category->setParentCategory(parent);
    category->setCurrency(currency);
    category->setDefaultCashFlow(defaultCashFlow);
    if (!(isEditing ? editObject(category) : addObject(category))) {
        return false;
    }
    if (formerParent && formerParent != parent) {
        formerParent->removeCategory(*category);
    }
    if (parent && category->parentCategory() == parent) {
        parent->removeCategory(*category);
        parent->addCategory(category);
    }
    return true;
}

bool CategoryLogic::checkMoveHideSubcategories(const std::shared_ptr<Categories>& category) {
    auto newParent = category->parentCategory();
    auto store = provider();
    if (!newParent || !store) {
        return true;
    }
    std::vector<std::string> keys;
    {
        Statement statement = store->prepareStatement(
            "SELECT primaryKey FROM category WHERE  `parentPrimaryKey`=? AND  `isDeleted`=1");
        sqliteBindString(statement, 1, category->primaryKey());
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            keys.push_back(sqliteColumnString(statement, 0));
        }
    }
    for (const std::string& key : keys) {
        auto child = this->category(key);
        if (!child) {
            continue;
        }
        child->setParentCategory(newParent);
        SyncWriteOptions options;
        options.perform = false;
        options.sendICloud = false;
        if (!editObject(child, options)) {
            return false;
        }
        category->removeCategory(*child);
        newParent->addCategory(child);
    }
    return true;
}

bool CategoryLogic::checkForGeneralCategory(const std::shared_ptr<Categories>& category) {
    auto store = provider();
    if (!store || !category || category->primaryKey().empty()) {
        return true;
    }
    const std::string key = category->primaryKey();
    if (!store->hasRow("SELECT primaryKey FROM `category` WHERE `parentPrimaryKey`=? AND "
                       "`parentPrimaryKey` <> ''",
                       key)) {
        return true;
    }
    if (!store->hasRow("SELECT primaryKey FROM `planItem` WHERE `parentPrimaryKey`=?", key) &&
        !hasTransaction(*category)) {
        return true;
    }
    // Read afresh: a sub-category added in the same change is not in a list loaded earlier.
    Categories::CategoryList formerChildren = arrayChildCategory(*category);
    if (auto hiddenChild = category->hiddenItem()) {
        formerChildren.push_back(hiddenChild);
    }
    auto parent = std::make_shared<Categories>();
    parent->setLogic(std::dynamic_pointer_cast<CategoryTreeSource>(shared_from_this()));
    parent->setName(category->name());
    parent->setImageName(category->imageName());
    parent->setFlowType(category->flowType());
    parent->setDefaultCashFlow(category->defaultCashFlow());
    parent->setDescription(category->description());
    parent->setHidden(category->hidden());
    parent->setCurrency(category->ownCurrency());
    parent->setCheckForGeneralCategory(key);
    parent->setCategoryArray(Categories::CategoryList{});
    const std::string generalName = localizedString("GeneralCurrencyGroupTitle");

    bool written = store->performInSavepoint([&] {
        Statement rename = store->prepareStatement(
            "UPDATE `category` SET `name`=?, `parentPrimaryKey`=? WHERE `primaryKey`=?");
        sqliteBindValues(rename, {generalName, parent->primaryKey(), key});
        if (store->sqlite3Step(rename) != SQLITE_DONE) {
            return false;
        }
        rename.finalize();
        Statement move = store->prepareStatement(
            "UPDATE `category` SET `parentPrimaryKey`=? WHERE `parentPrimaryKey`=?");
        sqliteBindValues(move, {parent->primaryKey(), key});
        if (store->sqlite3Step(move) != SQLITE_DONE) {
            return false;
        }
        move.finalize();
        SyncWriteOptions options;
        options.editSync = false;
        options.perform = false;
        options.sendICloud = false;
        return BaseSyncLogic::addObject(parent, options);
    });
    if (!written) {
        debugLog("Error: failed to update the database with message '" + store->lastErrorMessage() +
                 "'.");
        return false;
    }
    category->setName(generalName);
    category->setParentCategory(parent);
    Categories::CategoryList children = formerChildren;
    for (const auto& child : children) {
        child->setParentCategory(parent);
    }
    children.push_back(category);
    sortByName(children);
    parent->setCategoryArray(children);
    category->setCategoryArray(Categories::CategoryList{});
    auto self = std::static_pointer_cast<CategoryLogic>(shared_from_this());
    store->performAfterCommit([self, category, formerChildren, key] {
        for (const auto& child : formerChildren) {
            self->checkContainsObject(child);
        }
        self->checkContainsObject(category);
        if (auto journal = self->syncLogic()) {
            journal->removeFromiCloudNowNonParentCategory(key);
        }
    });
    return true;
}

bool CategoryLogic::replaceCategory(const std::string& oldKey, const std::string& newKey) {
    auto store = provider();
    if (!store) {
        return false;
    }
    static constexpr const char* kStatements[] = {
        "UPDATE `transactions` SET categoryPrimaryKey = ? WHERE categoryPrimaryKey = ?",
        "UPDATE `category` SET `parentPrimaryKey` = ? WHERE `parentPrimaryKey` = ?",
        "UPDATE `category` SET `primaryKey` = ? WHERE `primaryKey` = ?",
        "UPDATE `planItem` SET `parentPrimaryKey` = ? WHERE `parentPrimaryKey` = ?",
        "UPDATE `balanceIncomeCategory` SET `categoryPrimaryKey` = ? WHERE `categoryPrimaryKey` = "
        "?",
        "UPDATE `balanceOutcomeCategory` SET `categoryPrimaryKey` = ? WHERE `categoryPrimaryKey` "
        "= ?",
        "UPDATE `keyWords` SET `categoryId` = ? WHERE `categoryId` = ?",
        "UPDATE `sync` SET `itemId` = ? WHERE `itemId` = ?",
    };
    bool written = store->performInSavepoint([&] {
        for (const char* sql : kStatements) {
            Statement statement = store->prepareStatement(sql);
            sqliteBindValues(statement, {newKey, oldKey});
            if (store->sqlite3Step(statement) != SQLITE_DONE) {
                return false;
            }
        }
        return true;
    });
    if (!written) {
        debugLog("Error: failed to update the database with message '" + store->lastErrorMessage() +
                 "'.");
    }
    return written;
}

// Built-in categories ---------------------------------------------------------------------------

std::shared_ptr<Categories> CategoryLogic::newCategory(const std::string& primaryKey,
                                                       const std::string& name,
                                                       const std::string& imageName,
                                                       std::int32_t flowType,
                                                       const std::string& parentPrimaryKey) {
    auto category = std::make_shared<Categories>(primaryKey);
    category->setName(name);
    category->setImageName(imageName);
    category->setFlowType(flowType);
    if (!parentPrimaryKey.empty()) {
        category->setParentCategoryPrimaryKey(parentPrimaryKey);
    }
    return category;
}

CategoryLogic::CategoryList CategoryLogic::defaultCategoryArray() {
    CategoryList list;
    for (const DefaultCategory& builtIn : defaultCategories()) {
        list.push_back(newCategory(std::string(builtIn.primaryKey),
                                   localizedString(builtIn.nameKey), std::string(builtIn.imageName),
                                   builtIn.flowType, std::string(builtIn.parentPrimaryKey)));
    }
    return list;
}

bool CategoryLogic::addCategory(const std::string& primaryKey, const std::string& name,
                                const std::string& imageName, std::int32_t flowType,
                                const std::string& parentPrimaryKey) {
    auto store = provider();
    auto journal = syncLogic();
    if (!store || !journal) {
        return false;
    }
    return store->performInSavepoint([&] {
        Statement insert = store->prepareStatement(
            "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
            "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`) VALUES(?, ?, ?, ?, "
            "?, ?, ?)");
        sqliteBindValues(insert, {primaryKey, name, imageName, flowType, "", parentPrimaryKey, ""});
        if (store->sqlite3Step(insert) != SQLITE_DONE) {
            debugLog("Error: failed to insert into the database with message '" +
                     store->lastErrorMessage() + "'.");
            return false;
        }
        insert.finalize();
        auto change = journal->newSync();
        change->tableName = SyncLogic::tableNameByLogic(this);
        change->itemId = primaryKey;
        change->action = SyncAction::Added;
        change->systemDate = dateWithTimeInterval(1);
        return journal->addSync(*change);
    });
}

bool CategoryLogic::fillNewDatabase() {
    auto store = provider();
    if (!store) {
        return false;
    }
    bool written = store->performInSavepoint([&] {
        if (!store->execute("DELETE FROM `category`")) {
            return false;
        }
        for (const auto& builtIn : defaultCategoryArray()) {
            if (!addCategory(builtIn->primaryKey(), builtIn->name(), builtIn->imageName(),
                             builtIn->flowType(),
                             builtIn->parentCategoryPrimaryKey().value_or(""))) {
                return false;
            }
        }
        struct ImportCategory {
            std::string_view key;
            std::string_view nameKey;
            int flowType;
        };
        for (const ImportCategory& imported :
             {ImportCategory{kIncomeImportCategoryKey, kIncomeImportCategoryNameKey, 1},
              ImportCategory{kOutcomeImportCategoryKey, kOutcomeImportCategoryNameKey, 2}}) {
            Statement insert = store->prepareStatement(
                "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
                "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, `hidden`) "
                "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
            sqliteBindValues(insert, {imported.key, localizedString(imported.nameKey), "",
                                      imported.flowType, "", "", "", 1});
            if (store->sqlite3Step(insert) != SQLITE_DONE) {
                return false;
            }
        }
        return true;
    });
    if (!written) {
        debugLog("Error: failed to insert into the database with message '" +
                 store->lastErrorMessage() + "'.");
    }
    clearArrays();
    return written;
}

std::shared_ptr<Categories> CategoryLogic::getIncomeImportCategory() {
    return category(std::string(kIncomeImportCategoryKey));
}

std::shared_ptr<Categories> CategoryLogic::getOutcomeImportCategory() {
    return category(std::string(kOutcomeImportCategoryKey));
}

// Budget support --------------------------------------------------------------------------------

std::shared_ptr<Categories> CategoryLogic::unCategorizedCategory(std::int32_t flowType) {
    bool expense = flowType == Categories::kFlowExpense;
    auto category = std::make_shared<Categories>(std::string());
    category->setFlowType(flowType);
    category->setName(localizedString(expense ? "TransactionType_0" : "TransactionType_1"));
    category->setImageName(expense ? "134" : "135");
    return category;
}

CategoryLogic::CategoryList CategoryLogic::sortCategoryArray(const CategoryList& list,
                                                             platform::Date beginDate,
                                                             platform::Date endDate) {
    struct Keyed {
        std::shared_ptr<Categories> category;
        double fact;
        double plan;
    };
    std::vector<Keyed> keyed;
    for (const auto& category : list) {
        auto line = category->budgetInfoFrom(beginDate, endDate);
        keyed.push_back({category, line->factDefaultCurrencySum(), line->planDefaultCurrencySum()});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& first, const Keyed& second) {
        if (first.fact != second.fact) {
            return first.fact > second.fact;
        }
        return first.plan > second.plan;
    });
    CategoryList sorted;
    for (const Keyed& item : keyed) {
        sorted.push_back(item.category);
    }
    return sorted;
}

CategoryLogic::CategoryList CategoryLogic::arrayCategoryWithoutSubCategoryWithArray(
    const CategoryList& list, platform::Date beginDate, platform::Date endDate, bool onlyPlan) {
    CategoryList result;
    // A parent listed earlier on its own still has the sub-lines of an earlier call: they are
    // reset once per call, when its first sub-category is met.
    std::vector<const Categories*> gathered;
    for (const auto& category : list) {
        auto parent = category->hasParent() ? category->parentCategory() : nullptr;
        if (!parent) {
            if (std::find(result.begin(), result.end(), category) == result.end()) {
                result.push_back(category);
            }
            continue;
        }
        auto line = parent->budgetInfoFrom(beginDate, endDate);
        auto& subLines = onlyPlan ? line->subItemsOnlyPlan : line->subItems;
        if (std::find(result.begin(), result.end(), parent) == result.end()) {
            result.push_back(parent);
        }
        if (std::find(gathered.begin(), gathered.end(), parent.get()) == gathered.end()) {
            gathered.push_back(parent.get());
            subLines.clear();
        }
        if (std::find(subLines.begin(), subLines.end(), category) == subLines.end()) {
            subLines.push_back(category);
        }
    }
    return result;
}

double CategoryLogic::planSumForPeriodFrom(Categories& category, platform::Date beginDate,
                                           platform::Date endDate) {
    double total = 0;
    for (const auto& plan : category.budgetInfoFrom(beginDate, endDate)->planItems) {
        if (plan) {
            total += PlanItemPeriods(*plan).sumForPeriodFrom(beginDate, endDate);
        }
    }
    return total;
}

} // namespace ledrix
