// The category logic's look-ups for other parts (by name, by full name, by an incoming record,
// uses of a category) and the links between categories and accounts.
#include "logic/reference/category_logic.h"

#include "store/balance.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/sync_logic.h"

#include <algorithm>

namespace ledrix {

// Look-ups --------------------------------------------------------------------------------------

bool CategoryLogic::checkForUse(const Record& record) {
    // A missing store or a null record answers false, the same answer as for a category that
    // nothing refers to.
    auto store = provider();
    if (!store || !record) {
        return false;
    }
    const std::string& key = record->primaryKey();
    // The queries run in order and stop at the first hit: transactions, sub-categories, plan
    // lines, then the two account link tables. Rows are matched by key alone, so a soft-deleted
    // sub-category still counts as a use of its parent.
    return store->hasRow("SELECT primaryKey FROM `transactions` WHERE categoryPrimaryKey = ?",
                         key) ||
           store->hasRow("SELECT primaryKey FROM `category` WHERE `parentPrimaryKey` = ?", key) ||
           store->hasRow("SELECT primaryKey FROM `planItem` WHERE `parentPrimaryKey` = ?", key) ||
           store->hasRow("SELECT * FROM `balanceIncomeCategory` WHERE `categoryPrimaryKey` = ?",
                         key) ||
           store->hasRow("SELECT * FROM `balanceOutcomeCategory` WHERE `categoryPrimaryKey` = ?",
                         key);
}

// Counts each row of the table, so sub-categories, soft-deleted rows and the hidden import
// categories are included. No store or a failed step gives 0.
int CategoryLogic::reportsCount() {
    auto store = provider();
    if (!store) {
        return 0;
    }
    Statement statement = store->prepareStatement("SELECT count(*) FROM `category`");
    return store->sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : 0;
}

std::shared_ptr<Categories> CategoryLogic::isCategoryExistsByFullName(const std::string& name,
                                                                      const Categories& item) {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    // Keys are collected first and turned into records only after the inner block has ended the
    // statement, so category() never runs while this query is still open.
    std::vector<std::string> keys;
    {
        Statement statement = store->prepareStatement(
            "SELECT `primaryKey`, `flowType` FROM `category` WHERE `parentPrimaryKey`=? AND "
            "`name` = ?");
        // A top-level category is stored with an empty parent key, so a record without a parent is
        // compared with the other top-level rows.
        sqliteBindValues(statement, {item.parentCategoryPrimaryKey().value_or(""), name});
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            // The record's own row must not count as a clash with itself. If X and Y are both
            // expense rows named "Food" under one parent, asking for X leaves only Y in the keys,
            // and an income "Food" is passed over.
            if (sqliteColumnString(statement, 0) != item.primaryKey() &&
                sqliteColumnInt(statement, 1) == item.flowType()) {
                keys.push_back(sqliteColumnString(statement, 0));
            }
        }
    }
    return keys.empty() ? nullptr : category(keys.front());
}

std::shared_ptr<Categories>
CategoryLogic::isCategoryExistsByFullNameWithPrimaryKey(const std::string& name,
                                                        const std::string& key) {
    auto own = category(key);
    for (const auto& candidate : readCategories(selectWhere("WHERE `parentPrimaryKey`=''"))) {
        if (candidate->fullName() == name && candidate->primaryKey() != key &&
            (!own || candidate->flowType() != own->flowType())) {
            return candidate;
        }
    }
    return nullptr;
}

// The full name is taken from the loaded record, not from a column, so the comparison happens here
// and each call reads all top-level rows. A sub-category is never returned, while a soft-deleted
// row can be.
std::shared_ptr<Categories> CategoryLogic::getCategoryByFullName(const std::string& fullName) {
    for (const auto& candidate : readCategories(selectWhere("WHERE `parentPrimaryKey`=''"))) {
        if (candidate->fullName() == fullName) {
            return candidate;
        }
    }
    return nullptr;
}

// Both texts must match exactly, among top-level rows only; direction plays no part.
std::shared_ptr<Categories> CategoryLogic::getCategoryByName(const std::string& name,
                                                             const std::string& description) {
    for (const auto& candidate : readCategories(selectWhere("WHERE `parentPrimaryKey`=''"))) {
        if (candidate->name() == name && candidate->description() == description) {
            return candidate;
        }
    }
    return nullptr;
}

// Unlike the two-argument form, this one searches both levels. When several rows bear the name,
// the last one read is returned.
std::shared_ptr<Categories> CategoryLogic::getCategoryByName(const std::string& name) {
    CategoryList found = readCategories(selectWhere("WHERE `name`=?"), name, true);
    return found.empty() ? nullptr : found.back();
}

// Matches by content because a received record may have another key than its local counterpart.
// SQL equality is never true for NULL, so a row with NULL in one of the compared columns is not
// found.
std::shared_ptr<Categories> CategoryLogic::getCategoryByCategory(Categories& incoming) {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    const std::string child = "childCategory.name = ? and childCategory.description = ? and "
                              "childCategory.flowType = ? and childCategory.hidden = ? and "
                              "childCategory.imageName = ?";
    const std::string parentCondition =
        "parentCategory.name = ? and parentCategory.description = ? and parentCategory.flowType "
        "= ? and parentCategory.hidden = ? and parentCategory.imageName = ?";
    // A parent that cannot be resolved leaves this null, and the search then takes the top-level
    // form.
    auto parent = incoming.hasParent() ? incoming.parentCategory() : nullptr;
    // With a parent, the table is joined to itself so that child and parent are checked in one
    // query. The child's five placeholders come before the parent's five, and the binding below
    // relies on that order.
    std::string sql =
        parent
            ? "SELECT childCategory.primaryKey FROM `category` as childCategory, `category` as "
              "parentCategory where " +
                  child + " and childCategory.parentPrimaryKey = parentCategory.primaryKey and " +
                  parentCondition
            : "SELECT childCategory.primaryKey FROM `category` as childCategory where " + child +
                  " and childCategory.parentPrimaryKey = ''";
    Statement statement = store->prepareStatement(sql);
    // SQLite numbers parameters from 1, so the incoming record fills 1 to 5 and its parent,
    // starting at 6, fills 6 to 10.
    auto bindFive = [&](int first, const Categories& item) {
        sqliteBindString(statement, first, item.name());
        sqliteBindString(statement, first + 1, item.description());
        sqliteBindInt(statement, first + 2, item.flowType());
        sqliteBindInt(statement, first + 3, item.hidden() ? 1 : 0);
        sqliteBindString(statement, first + 4, item.imageName());
    };
    bindFive(1, incoming);
    if (parent) {
        bindFive(6, *parent);
    }
    // Each further match overwrites the previous one, so the last row read wins.
    std::optional<std::string> last;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        last = sqliteColumnString(statement, 0);
    }
    // Ends the query before category() looks the record up.
    statement.finalize();
    return last ? category(*last) : nullptr;
}

// Account links ---------------------------------------------------------------------------------

CategoryLogic::CategoryList CategoryLogic::linkedCategories(const char* table,
                                                            const std::string& accountKey) {
    CategoryList list;
    auto store = provider();
    if (!store) {
        return list;
    }
    std::vector<std::string> keys;
    {
        // The table name comes from the two fixed names below, never from outside.
        Statement statement = store->prepareStatement(std::string("SELECT * FROM `") + table +
                                                      "` WHERE `balanceItemPrimaryKey`=?");
        sqliteBindString(statement, 1, accountKey);
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            // With SELECT *, index 1 is the table's second column, so this read depends on the
            // column order of both link tables.
            keys.push_back(sqliteColumnString(statement, 1));
        }
    }
    for (const std::string& key : keys) {
        // A link whose category yields no record is left out of the list without an error.
        if (auto linked = category(key)) {
            list.push_back(linked);
        }
    }
    sortByName(list);
    return list;
}

bool CategoryLogic::writeLinks(const char* table, const std::string& accountKey,
                               const CategoryList& list) {
    auto store = provider();
    if (!store) {
        return false;
    }
    // The list replaces the account's whole set of links. Delete and inserts share one savepoint,
    // and the first failed step returns false from it.
    return store->performInSavepoint([&] {
        Statement remove = store->prepareStatement(std::string("DELETE FROM `") + table +
                                                   "` WHERE `balanceItemPrimaryKey`=?");
        sqliteBindString(remove, 1, accountKey);
        // Deleting no rows also ends in SQLITE_DONE, so an account without links passes.
        if (store->sqlite3Step(remove) != SQLITE_DONE) {
            return false;
        }
        // An empty list adds nothing after the delete, which clears the account's links. Entries
        // must not be null, as each is dereferenced.
        for (const auto& linked : list) {
            Statement insert = store->prepareStatement(
                std::string("INSERT INTO `") + table +
                "` (`balanceItemPrimaryKey`, `categoryPrimaryKey`) VALUES (?, ?)");
            sqliteBindValues(insert, {accountKey, linked->primaryKey()});
            if (store->sqlite3Step(insert) != SQLITE_DONE) {
                return false;
            }
        }
        return true;
    });
}

CategoryLogic::CategoryList
CategoryLogic::getIncomeCategoryArrayForBalance(const std::string& accountKey) {
    return linkedCategories("balanceIncomeCategory", accountKey);
}

CategoryLogic::CategoryList
CategoryLogic::getOutcomeCategoryArrayForBalance(const std::string& accountKey) {
    return linkedCategories("balanceOutcomeCategory", accountKey);
}

bool CategoryLogic::editIncomeCategoryArrayForBalance(const std::string& accountKey,
                                                      const CategoryList& list) {
    // Direction lies in the table chosen, not in the records: their flowType is not looked at, and
    // the account's outcome links stay as they are.
    return writeLinks("balanceIncomeCategory", accountKey, list);
}

bool CategoryLogic::editOutcomeCategoryArrayForBalance(const std::string& accountKey,
                                                       const CategoryList& list) {
    return writeLinks("balanceOutcomeCategory", accountKey, list);
}

} // namespace ledrix
