// The category logic's writing: the rows of the category table and the change records that go
// with them, the saving of the category form's copy and of the quick editors with their checks
// (an empty name, a name taken), the General split of a category that gets sub-categories, and
// the moving of every row from one category's key to another.
#include "logic/reference/category_logic.h"

#include "store/balance.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/debug_log.h"
#include "store/store_host.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"

namespace ledrix {

// The cast to a reference throws std::bad_cast for a record of another type, and the provider is
// used unchecked, so callers must have made sure of both. True means that SQLite finished the
// statement with SQLITE_DONE.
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
    // The list above fills parameters 1 to 4, so the numbered binds go on from 5 and must follow
    // the column order of the INSERT. A category without a cash flow gets NULL here, while
    // updateRow writes an empty string, so SQL on this column has to allow for both.
    if (category.defaultCashFlow()) {
        sqliteBindString(statement, 5, category.defaultCashFlow()->primaryKey());
    } else {
        sqliteBindNull(statement, 5);
    }
    // A top-level category is stored with an empty parent key, not NULL. Queries for children
    // therefore have to guard against an empty key, as checkForGeneralCategory does.
    sqliteBindString(statement, 6, category.parentCategoryPrimaryKey().value_or(""));
    sqliteBindString(statement, 7, category.description());
    sqliteBindInt(statement, 8, category.hidden() ? 1 : 0);
    sqliteBindString(statement, 9, currency ? currency->key() : std::string());
    sqliteBindInt(statement, 10, category.isDeleted() ? 1 : 0);
    sqliteBindString(statement, 11, category.checkForGeneralCategory().value_or(""));
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

// The key comes last in the list because it belongs to the WHERE clause. An UPDATE that matches no
// row also ends with SQLITE_DONE, so true does not prove that the row existed.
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

// Prepares the category and its relatives for a change record. The category itself is dated now,
// since it is the one that changed. Children, parent and siblings get the date of their own
// journal entry instead, so that a change to one category does not make its relatives look newly
// edited. For a deletion the relatives are left alone.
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
        // A relative without a journal entry, or any relative when there is no journal, has no
        // earlier date to keep and is dated now.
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
            // The parent's list can hold the category itself. Without this test, stamp would
            // replace the fresh date set at the top with the older one from the category's journal
            // entry.
            if (sibling.get() != category.get()) {
                stamp(sibling);
            }
        }
    }
}

// Writes the journal entries that belong to one change. A change that arrives with an incoming
// record passes that record on as it is, without fillSync, so its dates are not replaced by local
// ones. A local change is stamped first and may need an entry for the parent too.
bool CategoryLogic::writeChangeRecords(const std::shared_ptr<Categories>& category,
                                       std::int32_t action, const SyncWriteOptions& options) {
    // An explicit sendICloud wins. Without one, local changes are sent and incoming ones are not,
    // which keeps a received change from being sent straight back.
    bool send = options.sendICloud.value_or(options.incoming == nullptr);
    if (options.incoming) {
        return editSyncForObject(category, action, options.incoming, send);
    }
    fillSync(nullptr, category);
    if (action == SyncAction::Deleted) {
        return editSyncForObject(category, action, nullptr, send);
    }
    // The parent gets an Edited entry along with its sub-category. The first call never sends and
    // the second one uses the computed flag, so the pair causes at most one send, after both
    // entries are written. If the first fails, the second is not tried.
    if (auto parent = category->parentCategory()) {
        return editSyncForObject(category, action, nullptr, false) &&
               editSyncForObject(parent, SyncAction::Edited, nullptr, send);
    }
    return editSyncForObject(category, action, nullptr, send);
}

void CategoryLogic::perform() {
    // The period array is dropped before the base step, so that whatever this step sets off cannot
    // read the old one.
    clearPeriodArray();
    BaseLogic::perform();
}

// Adds the row, makes any General split it calls for and writes the change records, all within one
// savepoint, so that a failure in one step returns false and undoes the rows of the others.
// perform runs only after the savepoint has succeeded.
bool CategoryLogic::addObject(const Record& record, const SyncWriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    auto store = provider();
    if (!category || !store) {
        return false;
    }
    // The base class is told to write no change record and not to perform. Both are done here
    // instead, once, after the splits have settled the final parent.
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
        // The row must be in the table by now, because the split looks for child rows there.
        // Example: P has transactions and no children; adding C under P gives P its first child
        // row, so this call splits P, and C ends up under the new parent object.
        if (auto parent = category->parentCategory(); parent && !checkForGeneralCategory(parent)) {
            return false;
        }
        return !options.editSync || writeChangeRecords(category, SyncAction::Added, options);
    });
    // Only a mapping made by this call is taken back. An object that was already mapped under its
    // key stays mapped even when the write fails.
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
        // The order matters: the base edit stores the new parent key first, and the checks after
        // it query the table. Hidden sub-categories are moved on before the parent is checked, so
        // that check sees the final set of child rows.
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

// Removes the row only when the database has never been synchronised and nothing refers to the
// category. Otherwise the category is flagged as deleted and saved through editObject, so its row
// stays for the rows that refer to it and the change record goes out as an edit.
bool CategoryLogic::deleteObject(const Record& record, const SyncWriteOptions& options) {
    auto category = std::dynamic_pointer_cast<Categories>(record);
    auto store = provider();
    if (!category || !store) {
        return false;
    }
    auto info = store->systemInfo();
    // Missing system information counts as never synchronised, as does a syncCount of 0.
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
        // The flag was set on the object before the write, so a failed write has to put the
        // earlier value back or memory and table would differ.
        category->setIsDeleted(wasDeleted);
        return false;
    }
    return true;
}

// Returns the text key of the first rule that is broken, or nullopt when the category may be
// saved. It changes nothing and shows nothing; saveCategory turns the key into an alert.
std::optional<std::string> CategoryLogic::refusalForCategory(const Categories& edited) {
    if (edited.name().empty()) {
        return std::string("ErrorEmptyGuideItem");
    }
    if (isCategoryExistsByFullName(edited.name(), edited)) {
        return std::string("ErrorRepeatGuideItem");
    }
    if (edited.hasParent()) {
        auto parent = const_cast<Categories&>(edited).parentCategory();
        // The tree has two levels: a parent must exist, must be top-level itself and must not be
        // the category being edited.
        if (!parent || parent->hasParent() || parent->primaryKey() == edited.primaryKey()) {
            return std::string("DontSelectCurrentParentCategoryMessage");
        }
        // A parent with flow type 0 takes children of every flow type; other parents take only
        // their own. Parent 0 with child 2 passes, parent 1 with child 2 is refused, and so is
        // parent 1 with child 0.
        if (parent->flowType() != edited.flowType() && parent->flowType() != 0) {
            return std::string("CategoryParentNotComplite");
        }
    }
    return std::nullopt;
}

// Saves the form's copy. When editing, the fields go from the copy into the shared object found by
// its key, so other holders of that object see the change; when adding, the copy itself becomes
// the shared object. All refusals come before the shared object is touched. Child lists in memory
// are adjusted only after the write has succeeded.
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
    // A top-level category with a definite flow type must agree with its existing children. The
    // separate result code lets the caller tell this case from a plain refusal; no alert is shown
    // here. Flow type 0 fits all children and skips the loop.
    if (!edited->hasParent() && edited->flowType() != 0) {
        for (const auto& child : shared->categoryArray()) {
            if (child->flowType() != edited->flowType()) {
                return kSubcategoryDirectionDiffers;
            }
        }
    }
    // Read before takeEditedFields, which may overwrite the parent; afterwards the list to remove
    // the category from could no longer be found.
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
            // The shared object already carries the edited fields, so after a failed write it is
            // read back from its row. A failed add needs no such step, as the object was new.
            reloadObject(*shared);
        }
        return kRefused;
    }
    if (formerParent && formerParent != newParent) {
        formerParent->removeCategory(*shared);
    }
    // The write may have split newParent, in which case the category now hangs under the freshly
    // made parent and must not be listed under the old object, which has become the General one.
    // Removing before adding keeps the category from being listed twice.
    if (newParent && shared->parentCategory() == newParent) {
        newParent->removeCategory(*shared);
        newParent->addCategory(shared);
    }
    return kSaved;
}

// The quick editors' way of saving works on the given object directly and takes each field as a
// parameter. The name is checked before any field is set. A null parent makes the category
// top-level.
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

// When a category moves under a parent, its deleted sub-categories would end up on a third level,
// so they are moved to that parent as well. Example: A has the deleted child D; once A is put
// under B, D is put under B too. For a top-level category there is nothing to do.
bool CategoryLogic::checkMoveHideSubcategories(const std::shared_ptr<Categories>& category) {
    auto newParent = category->parentCategory();
    auto store = provider();
    if (!newParent || !store) {
        return true;
    }
    // The keys are collected and the statement is closed before the loop, because editObject
    // changes the same parentPrimaryKey column that this query filters on.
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
        // Each move still gets its change record, but neither sends nor performs; the edit that
        // called this method does that for the whole set.
        options.sendICloud = false;
        if (!editObject(child, options)) {
            return false;
        }
        category->removeCategory(*child);
        newParent->addCategory(child);
    }
    return true;
}

// Keeps transactions and plan lines off categories that have sub-categories. Rather than rewriting
// those rows, it leaves them on the old key: that category is renamed to the General title and
// becomes a child of a new category, which takes over its name, settings and children. Example:
// Food with key K holds transactions and gets the child Fruit; afterwards a new Food contains
// General, still K, and Fruit. True also covers the cases where no split is needed.
bool CategoryLogic::checkForGeneralCategory(const std::shared_ptr<Categories>& category) {
    auto store = provider();
    // An empty key would match the top-level rows, whose parent key is stored as an empty string.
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

    // This savepoint is nested in the caller's. Row K is renamed and put under the new parent,
    // then all rows that had K as parent follow, deleted ones included, and the new parent's own
    // row comes last. K's own parent is not K, so the second update leaves it alone.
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
    // Only now that the rows are written do the objects follow: the category and its former
    // children point to the new parent, whose sorted list holds them all, and the category's own
    // list becomes empty.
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
    // The caller's savepoint is still open here, so work that relies on the final rows waits for
    // the commit. The captured shared pointers keep the logic and the categories alive until then.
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

// Moves every reference in the listed tables from oldKey to newKey in one savepoint, so either all
// tables follow or none does. Only rows are changed: objects in memory keep the key they were made
// with.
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
            // The statements must all take the new key first and the old one second, as they share
            // this bind. A table with no matching row still gives SQLITE_DONE and does not stop
            // the loop.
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

} // namespace ledrix
