/*
 * Reads, maps and writes the rows of table `periodicity`, with the store's identity map as the
 * shared state that gives each key one Periodicity object. A read looks in the map first and goes
 * to the table only for a key that is not there. mapRulesOfTransactions and mapRules do this in
 * bulk, ahead of use, to spare one query per rule. The saving methods go through write, and only
 * after it succeeds through written, which maps the object and calls perform; a failed write
 * leaves the map as it was.
 */
#include "logic/reference/periodicity_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/step_functions.h"
#include "store/stored_date.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace ledrix {
namespace {

void fillFromRow(Periodicity& rule, const Statement& statement) {
    // The 0 is the column at which the rule's values begin. kSelect and both queries in mapRules
    // end up here, so the three must list the same columns in the same order.
    PeriodicityLogic::fillRuleFromRow(rule, StatementRow(statement), 0);
}

constexpr const char* kSelect = "SELECT `primaryKey`, `periodicityType`, `isCustom`, `count`, "
                                "`endDate` FROM `periodicity` WHERE `primaryKey`=?";

} // namespace

BaseLogic::Record PeriodicityLogic::getObject(const std::string& primaryKey) {
    auto store = provider();
    if (!store || primaryKey.empty()) {
        return nullptr;
    }
    // The cast matters because the map is keyed by primary key alone: an object of another type
    // under this key is not taken for a rule, and the table is asked instead.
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
    // The store's answer is returned rather than `rule`, so a rule mapped under this key since the
    // check above is the one the caller gets.
    return store->mapObjectIfAbsent(primaryKey, rule);
}

// The condition becomes part of the SQL text, so it must be valid after WHERE, with one
// placeholder for each entry of `values`. Repeated and empty keys may be collected here, as
// mapRules weeds them out.
void PeriodicityLogic::mapRulesOfTransactions(const std::string& transactionCondition,
                                              const BoundParameters& values) {
    auto store = provider();
    if (!store) {
        return;
    }
    // The keys first, then the rules: an IN over a subquery of the transactions would look every
    // key up in the rules' key index one by one, several times slower than reading the rules'
    // table through once when a long list needs most of them.
    Statement keys = store->prepareStatement(
        "SELECT `periodicityPrimaryKey` FROM `transactions` WHERE " + transactionCondition);
    if (!keys || values.bindTo(keys) != SQLITE_OK) {
        return;
    }
    std::vector<std::string> ruleKeys;
    while (store->sqlite3Step(keys) == SQLITE_ROW) {
        ruleKeys.push_back(sqliteColumnString(keys, 0));
    }
    mapRules(ruleKeys);
}

void PeriodicityLogic::mapRules(const std::vector<std::string>& primaryKeys) {
    auto store = provider();
    if (!store) {
        return;
    }
    // Being a set, it asks for a key shared by many transactions only once. Rules already mapped
    // are not read again, so their objects keep any values not yet saved.
    std::unordered_set<std::string> missing;
    for (const std::string& key : primaryKeys) {
        if (!key.empty() && !std::dynamic_pointer_cast<Periodicity>(store->getObject(key))) {
            missing.insert(key);
        }
    }
    if (missing.empty()) {
        return;
    }
    auto mapRow = [&](const Statement& statement) {
        std::string key = sqliteColumnString(statement, 0);
        // Matters for the full read below, which also delivers rules that nobody asked for or that
        // are mapped already.
        if (!missing.count(key)) {
            return;
        }
        auto rule = std::make_shared<Periodicity>(key);
        fillFromRow(*rule, statement);
        store->mapObjectIfAbsent(key, rule);
    };
    constexpr std::size_t kKeysPerLookUp = 500;
    // Up to 2000 missing keys are looked up in at most four batches; from 2001 on, one pass over
    // the whole table replaces them.
    if (missing.size() > 4 * kKeysPerLookUp) {
        Statement all = store->prepareStatement("SELECT `primaryKey`, `periodicityType`, "
                                                "`isCustom`, `count`, `endDate` FROM "
                                                "`periodicity`");
        while (store->sqlite3Step(all) == SQLITE_ROW) {
            mapRow(all);
        }
        return;
    }
    std::vector<std::string> pending(missing.begin(), missing.end());
    // With 1200 keys the batches start at 0, 500 and 1000 and hold 500, 500 and 200 keys. The
    // batch size also bounds the placeholders in one statement, a number that SQLite limits.
    for (std::size_t first = 0; first < pending.size(); first += kKeysPerLookUp) {
        const std::size_t count = std::min(kKeysPerLookUp, pending.size() - first);
        std::string sql = "SELECT `primaryKey`, `periodicityType`, `isCustom`, `count`, `endDate` "
                          "FROM `periodicity` WHERE `primaryKey` IN (";
        for (std::size_t i = 0; i < count; ++i) {
            sql += i == 0 ? "?" : ",?";
        }
        sql += ")";
        Statement some = store->prepareStatement(sql);
        // Stopping early loses no rule: one left unmapped is still read by getObject when it is
        // needed.
        if (!some) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // SQLite numbers placeholders from 1, hence the added one; `first + i` is the key's
            // place in the whole list.
            sqliteBindString(some, static_cast<int>(i) + 1, pending[first + i]);
        }
        while (store->sqlite3Step(some) == SQLITE_ROW) {
            mapRow(some);
        }
    }
}

// For a rule that the caller has already read from a row. If the key is mapped, the mapped object
// is returned and the values of the one passed in are not taken over, so callers must go on with
// the result and not with their argument.
std::shared_ptr<Periodicity>
PeriodicityLogic::mapRuleRead(const std::shared_ptr<Periodicity>& rule) {
    auto store = provider();
    if (!store || !rule || rule->primaryKey().empty()) {
        return nullptr;
    }
    Record mapped = store->getObject(rule->primaryKey());
    if (!std::dynamic_pointer_cast<Periodicity>(mapped)) {
        mapped = store->mapObjectIfAbsent(rule->primaryKey(), rule);
    }
    return std::dynamic_pointer_cast<Periodicity>(mapped);
}

// Overwrites the given object in place, so everyone holding it sees the stored values. It does not
// touch the identity map, and without a row the rule stays as it was.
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

bool PeriodicityLogic::write(const Periodicity& rule, Write kind) {
    auto store = provider();
    if (!store) {
        return false;
    }
    // All three statements take the same five values in the same order, with the key last even in
    // the INSERTs, so one run of bindings serves them all. In the upsert, `excluded` stands for
    // the row that could not be inserted because its key exists.
    const char* sql = nullptr;
    switch (kind) {
    case Write::insert:
        sql = "INSERT INTO `periodicity` (`periodicityType`, `isCustom`, `count`, `endDate`, "
              "`primaryKey`) VALUES (?, ?, ?, ?, ?)";
        break;
    case Write::update:
        sql = "UPDATE `periodicity` SET `periodicityType`=?, `isCustom`=?, `count`=?, "
              "`endDate`=? WHERE `primaryKey`=?";
        break;
    case Write::insertOrUpdate:
        sql = "INSERT INTO `periodicity` (`periodicityType`, `isCustom`, `count`, `endDate`, "
              "`primaryKey`) VALUES (?, ?, ?, ?, ?) ON CONFLICT(`primaryKey`) DO UPDATE SET "
              "`periodicityType`=excluded.`periodicityType`, `isCustom`=excluded.`isCustom`, "
              "`count`=excluded.`count`, `endDate`=excluded.`endDate`";
        break;
    }
    Statement statement = store->prepareStatement(sql);
    sqliteBindInt(statement, 1, rule.periodicityType());
    sqliteBindInt(statement, 2, rule.isCustom() ? 1 : 0);
    sqliteBindInt(statement, 3, rule.count());
    // The cast cuts the fraction off towards zero: 100.9 is stored as 100, so an end date can come
    // back slightly different from the one saved.
    sqliteBindInt64(statement, 4, static_cast<std::int64_t>(timeInterval(rule.endDate())));
    sqliteBindTextInPlace(statement, 5, rule.primaryKey());
    // An UPDATE that matches no row also ends in SQLITE_DONE, so the change count is what turns a
    // missing rule into a failure. It is read only after a successful step, since SQLite otherwise
    // still reports the count of an earlier statement.
    bool done = store->sqlite3Step(statement) == SQLITE_DONE && store->changes() == 1;
    if (!done) {
        debugLog(std::string("Error: failed to ") +
                 (kind == Write::update ? "update" : "insert into") +
                 " the database with message '" + store->lastErrorMessage() + "'.");
    }
    return done;
}

void PeriodicityLogic::written(const std::shared_ptr<Periodicity>& rule) {
    if (auto store = provider()) {
        // setObject and not mapObjectIfAbsent: the object just saved holds the row's values, so it
        // is the one to stand under the key.
        store->setObject(rule, rule->primaryKey());
    }
    perform();
}

bool PeriodicityLogic::addObject(const std::shared_ptr<Periodicity>& rule) {
    if (!rule || !write(*rule, Write::insert)) {
        return false;
    }
    written(rule);
    return true;
}

bool PeriodicityLogic::editObject(const std::shared_ptr<Periodicity>& rule) {
    if (!rule || !write(*rule, Write::update)) {
        return false;
    }
    written(rule);
    return true;
}

bool PeriodicityLogic::deleteObject(const std::shared_ptr<Periodicity>& rule) {
    auto store = provider();
    if (!rule || !store) {
        return false;
    }
    Statement statement = store->prepareStatement("DELETE FROM `periodicity` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, rule->primaryKey());
    // A key without a row also ends in SQLITE_DONE, so deleting a rule that was never stored
    // succeeds and still clears it from the map and lists.
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to delete from database with message '" +
                 store->lastErrorMessage() + "'.");
        return false;
    }
    // Ends the DELETE before the lists change and perform runs, instead of leaving the statement
    // open until the method returns.
    statement.finalize();
    removeFromIdentityMapAndLists(rule);
    perform();
    return true;
}

bool PeriodicityLogic::saveObject(const std::shared_ptr<Periodicity>& rule) {
    // One statement whether the row is stored or not: a transaction's save writes its rule
    // each time, and a look-up first would cost a statement of its own.
    if (!rule || !write(*rule, Write::insertOrUpdate)) {
        return false;
    }
    written(rule);
    return true;
}

} // namespace ledrix
