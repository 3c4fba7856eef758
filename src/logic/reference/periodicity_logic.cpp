#include "logic/reference/periodicity_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/stored_date.h"

namespace ledrix {
namespace {

void fillFromRow(Periodicity& rule, const Statement& statement) {
    rule.setPeriodicityType(sqliteColumnInt(statement, 1));
    rule.setIsCustom(sqliteColumnInt(statement, 2) != 0);
    rule.setCount(sqliteColumnInt(statement, 3));
    rule.setEndDate(dateWithTimeInterval(sqliteColumnDouble(statement, 4)));
}

constexpr const char* kSelect = "SELECT `primaryKey`, `periodicityType`, `isCustom`, `count`, "
                                "`endDate` FROM `periodicity` WHERE `primaryKey`=?";

} // namespace

BaseLogic::Record PeriodicityLogic::getObject(const std::string& primaryKey) {
    auto store = provider();
    if (!store || primaryKey.empty()) {
        return nullptr;
    }
    if (Record mapped = store->getObject(primaryKey);
        std::dynamic_pointer_cast<Periodicity>(mapped)) {
        return mapped;
    }
    Statement statement = store->prepareStatement(kSelect);
    sqliteBindString(statement, 1, primaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    auto rule = std::make_shared<Periodicity>(primaryKey);
    fillFromRow(*rule, statement);
    return store->mapObjectIfAbsent(primaryKey, rule);
}

void PeriodicityLogic::mapRulesOfTransactions(const std::string& transactionCondition,
                                              const BoundParameters& values) {
    auto store = provider();
    if (!store) {
        return;
    }
    Statement statement = store->prepareStatement(
        "SELECT `primaryKey`, `periodicityType`, `isCustom`, `count`, `endDate` FROM "
        "`periodicity` WHERE `primaryKey` IN (SELECT `periodicityPrimaryKey` FROM `transactions` "
        "WHERE " +
        transactionCondition + ")");
    if (!statement || values.bindTo(statement) != SQLITE_OK) {
        return;
    }
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        const std::string key = sqliteColumnString(statement, 0);
        if (std::dynamic_pointer_cast<Periodicity>(store->getObject(key))) {
            continue;
        }
        auto rule = std::make_shared<Periodicity>(key);
        fillFromRow(*rule, statement);
        store->mapObjectIfAbsent(key, rule);
    }
}

bool PeriodicityLogic::reloadObject(Periodicity& rule) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement(kSelect);
    sqliteBindString(statement, 1, rule.primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return false;
    }
    fillFromRow(rule, statement);
    return true;
}

bool PeriodicityLogic::write(const Periodicity& rule, bool insert) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement(
        insert ? "INSERT INTO `periodicity` (`periodicityType`, `isCustom`, `count`, `endDate`, "
                 "`primaryKey`) VALUES (?, ?, ?, ?, ?)"
               : "UPDATE `periodicity` SET `periodicityType`=?, `isCustom`=?, `count`=?, "
                 "`endDate`=? WHERE `primaryKey`=?");
    sqliteBindValues(statement,
                     {rule.periodicityType(), rule.isCustom() ? 1 : 0, rule.count(),
                      static_cast<std::int64_t>(timeInterval(rule.endDate())), rule.primaryKey()});
    bool written = store->sqlite3Step(statement) == SQLITE_DONE && store->changes() == 1;
    if (!written) {
        debugLog(std::string("Error: failed to ") + (insert ? "insert into" : "update") +
                 " the database with message '" + store->lastErrorMessage() + "'.");
    }
    return written;
}

bool PeriodicityLogic::addObject(const std::shared_ptr<Periodicity>& rule) {
    if (!rule || !write(*rule, true)) {
        return false;
    }
    if (auto store = provider()) {
        store->setObject(rule, rule->primaryKey());
    }
    perform();
    return true;
}

bool PeriodicityLogic::editObject(const std::shared_ptr<Periodicity>& rule) {
    if (!rule || !write(*rule, false)) {
        return false;
    }
    if (auto store = provider()) {
        store->setObject(rule, rule->primaryKey());
    }
    perform();
    return true;
}

bool PeriodicityLogic::deleteObject(const std::shared_ptr<Periodicity>& rule) {
    auto store = provider();
    if (!rule || !store) {
        return false;
    }
    Statement statement = store->prepareStatement("DELETE FROM `periodicity` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, rule->primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to delete from database with message '" +
                 store->lastErrorMessage() + "'.");
        return false;
    }
    statement.finalize();
    removeFromIdentityMapAndLists(rule);
    perform();
    return true;
}

bool PeriodicityLogic::saveObject(const std::shared_ptr<Periodicity>& rule) {
    auto store = provider();
    if (!rule || !store) {
        return false;
    }
    bool exists = false;
    {
        Statement statement =
            store->prepareStatement("SELECT 1 FROM `periodicity` WHERE `primaryKey`=?");
        sqliteBindString(statement, 1, rule->primaryKey());
        exists = store->sqlite3Step(statement) == SQLITE_ROW;
    }
    return exists ? editObject(rule) : addObject(rule);
}

} // namespace ledrix
