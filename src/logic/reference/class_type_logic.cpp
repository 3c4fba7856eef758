/*
 * Reads and writes the rows of the classType table, looks after the one marked as default and
 * fills a new database with two built-in classes. The default mark exists only as a column:
 * ordinary inserts, updates and reloads leave it out, and it is set by updateDefaultClassType and
 * fillNewDatabase alone. The data store holds the default as an object, which getDefaultClassType
 * and updateDefaultClassType hand to it. Deleting relies on all of this, since a default class
 * must pass the mark to another live class before its row goes.
 */
#include "logic/reference/class_type_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/text_lookup.h"

#include <algorithm>

namespace ledrix {
namespace {

// Compares the names byte by byte, so "Zoo" comes before "apple". The sort is stable, which leaves
// classes of the same name in the order in which they were read. Every record in the list must be
// a BaseSyncObject, as the casts are unchecked.
void sortByName(BaseLogic::Records& records) {
    std::stable_sort(records.begin(), records.end(), [](const auto& first, const auto& second) {
        return static_cast<const BaseSyncObject&>(*first).name() <
               static_cast<const BaseSyncObject&>(*second).name();
    });
}

} // namespace

// Works on a statement prepared by the caller and expects the deleted flag in column 4. The query
// in reloadObject has it in column 3, so the two column orders cannot be exchanged.
BaseLogic::Record ClassTypeLogic::makeObjectWithStatement(const Statement& statement) {
    auto classType = std::make_shared<ClassType>(sqliteColumnString(statement, 0));
    classType->setName(sqliteColumnString(statement, 1));
    classType->setImageName(sqliteColumnString(statement, 2));
    classType->setIsDeleted(sqliteColumnInt(statement, 4) != 0);
    return classType;
}

bool ClassTypeLogic::insertRow(const BaseObject& record) {
    const auto& classType = dynamic_cast<const ClassType&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "INSERT INTO `classType` (`primaryKey`, `name`, `imageName`, `isDeleted`) "
        "VALUES(?, ?, ?, ?)");
    sqliteBindValues(statement, {classType.primaryKey(), classType.name(), classType.imageName(),
                                 classType.isDeleted() ? 1 : 0});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

// An UPDATE for a key that is not in the table also ends with SQLITE_DONE, so true does not prove
// that a row was changed.
bool ClassTypeLogic::updateRow(const BaseObject& record) {
    const auto& classType = dynamic_cast<const ClassType&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "UPDATE `classType` SET `name`=?, `imageName`=?, `isDeleted`=? WHERE `primaryKey`=?");
    sqliteBindValues(statement, {classType.name(), classType.imageName(),
                                 classType.isDeleted() ? 1 : 0, classType.primaryKey()});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

BaseLogic::Records ClassTypeLogic::getArray(bool withDeleted) {
    Records result;
    auto store = provider();
    if (!store) {
        return result;
    }
    // Keys are gathered and the statement is closed before any object is loaded, so no other query
    // runs while this one is open.
    std::vector<std::string> keys;
    {
        Statement statement = store->prepareStatement("SELECT `primaryKey` FROM `classType`");
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            keys.push_back(sqliteColumnString(statement, 0));
        }
    }
    for (const std::string& key : keys) {
        auto classType = this->classType(key);
        if (!classType) {
            continue;
        }
        // Passing the object itself picks the overload that reads at once. The one taking a Record
        // hands its values over through the main queue, which could be too late for the deleted
        // test on the next line.
        reloadObject(*classType);
        if (withDeleted || !classType->isDeleted()) {
            result.push_back(classType);
        }
    }
    sortByName(result);
    return result;
}

// Returns false without touching the object when there is no store or no row for its key.
bool ClassTypeLogic::reloadObject(ClassType& classType) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement(
        "SELECT `primaryKey`, `name`, `imageName`, `isDeleted` FROM `classType` WHERE "
        "`primaryKey`=?");
    sqliteBindString(statement, 1, classType.primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return false;
    }
    classType.setName(sqliteColumnString(statement, 1));
    classType.setImageName(sqliteColumnString(statement, 2));
    classType.setIsDeleted(sqliteColumnInt(statement, 3) != 0);
    return true;
}

// Reads the row into a scratch object first and copies from that to the shared one in the queued
// step. Callers cannot count on the new values being there on return. A record of another type, or
// a class without a row, is left to the base class.
void ClassTypeLogic::reloadObject(const Record& record) {
    auto classType = std::dynamic_pointer_cast<ClassType>(record);
    auto row = classType ? std::make_shared<ClassType>(classType->primaryKey()) : nullptr;
    if (!row || !reloadObject(*row)) {
        BaseSyncLogic::reloadObject(record);
        return;
    }
    // The shared class takes the row's values on the main queue only.
    onMainQueue([self = shared_from_this(), classType, row] {
        classType->setName(row->name());
        classType->setImageName(row->imageName());
        classType->setIsDeleted(row->isDeleted());
        self->placeIfLoaded(classType);
    });
}

bool ClassTypeLogic::isDefault(const ClassType& classType) {
    auto store = provider();
    return store &&
           store->hasRow("SELECT 1 FROM `classType` WHERE `primaryKey`=? AND `isDefault`=1",
                         classType.primaryKey());
}

// Sorting by the mark puts the default first, and if no row is marked some other row is taken
// instead. Deleted rows are not filtered out, so a last class that was only hidden is still found.
// An empty table gives null, which is passed to the data store as well.
std::shared_ptr<ClassType> ClassTypeLogic::getDefaultClassType() {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    std::shared_ptr<ClassType> found;
    {
        Statement statement = store->prepareStatement(
            "SELECT `primaryKey` FROM `classType` ORDER BY `isDefault` DESC LIMIT 1");
        if (store->sqlite3Step(statement) == SQLITE_ROW) {
            std::string key = sqliteColumnString(statement, 0);
            // Closed before classType(key), which may need to query the store itself.
            statement.finalize();
            found = classType(key);
        }
    }
    if (auto dataStore = dataStoreOf(store)) {
        dataStore->setDefaultClassType(found);
    }
    return found;
}

// Clears the mark everywhere and sets it on one row, in one savepoint, so there is never more than
// one default. The data store is told only after the rows are written.
bool ClassTypeLogic::updateDefaultClassType(const std::shared_ptr<ClassType>& classType) {
    auto store = provider();
    if (!store || !classType) {
        return false;
    }
    bool written = store->performInSavepoint([&] {
        Statement clear = store->prepareStatement("UPDATE `classType` SET `isDefault`=0");
        if (store->sqlite3Step(clear) != SQLITE_DONE) {
            return false;
        }
        Statement mark =
            store->prepareStatement("UPDATE `classType` SET `isDefault`=1 WHERE `primaryKey`=?");
        sqliteBindString(mark, 1, classType->primaryKey());
        // For a key that is not in the table the UPDATE succeeds but changes 0 rows. Asking for
        // exactly 1 turns that into a failure, which undoes the clearing, so the earlier default
        // stays marked.
        return store->sqlite3Step(mark) == SQLITE_DONE && store->changes() == 1;
    });
    if (!written) {
        debugLog("Error: failed to update the database with message '" + store->lastErrorMessage() +
                 "'.");
        return false;
    }
    if (auto dataStore = dataStoreOf(store)) {
        dataStore->setDefaultClassType(classType);
    }
    return true;
}

bool ClassTypeLogic::deleteObject(const Record& record, const SyncWriteOptions& options) {
    auto classType = std::dynamic_pointer_cast<ClassType>(record);
    auto store = provider();
    if (!classType || !store) {
        return false;
    }
    // The list is sorted by name, so the successor is the first other class in that order: with A,
    // B and C, deleting A picks B, and deleting C picks A.
    std::shared_ptr<ClassType> otherLive;
    for (const Record& candidate : getArray()) {
        if (candidate->primaryKey() != classType->primaryKey()) {
            otherLive = std::static_pointer_cast<ClassType>(candidate);
            break;
        }
    }
    // The mark moves before the row is deleted. If it cannot be moved, the class is kept.
    if (isDefault(*classType) && otherLive) {
        if (!updateDefaultClassType(otherLive)) {
            return false;
        }
    }
    if (!otherLive) {
        // The last live class: hidden, never removed, so a default class always exists.
        bool wasDeleted = classType->isDeleted();
        classType->setIsDeleted(true);
        if (!editObject(record, options)) {
            // The flag was set before the write and goes back to its earlier value when the write
            // fails.
            classType->setIsDeleted(wasDeleted);
            return false;
        }
        return true;
    }
    return BaseSyncLogic::deleteObject(record, options);
}

// Empties the table and writes the built-in classes, exactly one of them marked as default. Both
// happen in one savepoint, so a failed insert brings the earlier rows back. The names are
// translated at this moment and stored as plain text, so a later change of language does not alter
// them.
bool ClassTypeLogic::fillNewDatabase() {
    auto store = provider();
    if (!store) {
        return false;
    }
    struct BuiltInClass {
        std::string_view key;
        std::string_view nameKey;
        std::string_view imageName;
        int isDefault;
    };
    constexpr BuiltInClass kClasses[] = {
        {kPersonalClassTypeKey, "ClassTypeItemPersonal", "111", 1},
        {kBusinessClassTypeKey, "ClassTypeItemBusiness", "112", 0},
    };
    bool written = store->performInSavepoint([&] {
        if (!store->execute("DELETE FROM `classType`")) {
            return false;
        }
        for (const BuiltInClass& builtIn : kClasses) {
            Statement insert = store->prepareStatement(
                "INSERT INTO `classType` (`primaryKey`, `name`, `imageName`, `isDefault`, "
                "`isDeleted`) VALUES(?, ?, ?, ?, 0)");
            sqliteBindValues(insert, {builtIn.key, localizedString(builtIn.nameKey),
                                      builtIn.imageName, builtIn.isDefault});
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
    return written;
}

// Counts rows, not live classes: those flagged as deleted are included. Without a store the count
// is 0.
int ClassTypeLogic::reportsCount() {
    auto store = provider();
    if (!store) {
        return 0;
    }
    Statement statement = store->prepareStatement("SELECT count(*) FROM `classType`");
    return store->sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : 0;
}

bool ClassTypeLogic::checkForUse(const Record& record) {
    auto store = provider();
    if (!store || !record) {
        return false;
    }
    return store->hasRow("SELECT 1 FROM `planItem` WHERE `classTypePrimaryKey`=? LIMIT 1",
                         record->primaryKey()) ||
           store->hasRow("SELECT 1 FROM `transactions` WHERE `classTypePrimaryKey`=? LIMIT 1",
                         record->primaryKey()) ||
           reportsCount() > 1;
}

// Returns the key of a class with exactly this name, so the caller can tell whether the match is
// the class being edited. Deleted classes match as well. Without a store the name counts as free.
std::optional<std::string> ClassTypeLogic::checkForExisting(const std::string& name) {
    auto store = provider();
    if (!store) {
        return std::nullopt;
    }
    Statement statement =
        store->prepareStatement("SELECT `primaryKey` FROM `classType` WHERE `name`=? LIMIT 1");
    sqliteBindString(statement, 1, name);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqliteColumnString(statement, 0);
}

} // namespace ledrix
