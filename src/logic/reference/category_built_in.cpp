// The categories a new profile starts with, and the two categories statement imports file their
// unsorted entries under.
#include "logic/reference/category_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"

#include <string_view>

namespace ledrix {

// Builds the record in memory and writes nothing to the database. An empty parent key skips the
// setter, so a top-level category keeps the parent state it was constructed with.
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

// Gives the built-in categories as records in the order of defaultCategories(), with their names
// looked up by key at the time of the call. fillNewDatabase stores the rows from this list, so the
// texts found then are the ones that end up in the table.
CategoryLogic::CategoryList CategoryLogic::defaultCategoryArray() {
    CategoryList list;
    for (const DefaultCategory& builtIn : defaultCategories()) {
        list.push_back(newCategory(std::string(builtIn.primaryKey),
                                   localizedString(builtIn.nameKey), std::string(builtIn.imageName),
                                   builtIn.flowType, std::string(builtIn.parentPrimaryKey)));
    }
    return list;
}

// Inserts the row and records it in the sync journal inside one savepoint, and succeeds only when
// both steps do. Without a store or a journal it returns false before anything is written.
bool CategoryLogic::addCategory(const std::string& primaryKey, const std::string& name,
                                const std::string& imageName, std::int32_t flowType,
                                const std::string& parentPrimaryKey) {
    auto store = provider();
    auto journal = syncLogic();
    if (!store || !journal) {
        return false;
    }
    return store->performInSavepoint([&] {
        // Columns left out here, such as `hidden`, `currencyKey` and `isDeleted`, take the
        // defaults of the table.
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
        // The insert is closed before the journal writes, so that it is no longer open on the
        // connection while addSync runs.
        insert.finalize();
        auto change = journal->newSync();
        change->tableName = SyncLogic::tableNameByLogic(this);
        change->itemId = primaryKey;
        change->action = SyncAction::Added;
        change->systemDate = dateWithTimeInterval(1);
        // A journal entry that can't be written makes the whole block report failure, although the
        // insert itself went through.
        return journal->addSync(*change);
    });
}

// Replaces the whole content of the category table: the delete, the built-in rows and the two
// import rows share one savepoint. Each addCategory call opens its own savepoint inside this one.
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
            // A missing parent is stored as the empty text and not as NULL, because the list
            // queries pick top-level rows with `parentPrimaryKey`=''.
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
        // The import categories are inserted directly, without addCategory, because they need
        // `hidden` set to 1. They therefore get no journal entry, and the list queries, which ask
        // for `hidden` = 0, pass them by.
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
    // Done after a failure too, so that the next request for a list reads the table again.
    clearArrays();
    return written;
}

// Fetched by its fixed key, since a hidden category can't be found through the lists.
std::shared_ptr<Categories> CategoryLogic::getIncomeImportCategory() {
    return category(std::string(kIncomeImportCategoryKey));
}

std::shared_ptr<Categories> CategoryLogic::getOutcomeImportCategory() {
    return category(std::string(kOutcomeImportCategoryKey));
}

} // namespace ledrix
