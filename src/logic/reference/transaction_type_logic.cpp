/*
 * Reads, lists and edits the transaction types and writes the built-in set into a database.
 * Lookups by key try the identity map before the table, and the lists are built from those same
 * mapped records, so callers share one object per type. The base class keeps one list of all
 * types; the picker list, the system list and the combined list are filtered or sorted copies made
 * on each call. Refilling the table clears the kept lists.
 */
#include "logic/reference/transaction_type_logic.h"

#include "store/base_provider.h"
#include "store/debug_log.h"

#include <algorithm>

namespace ledrix {
namespace {

// Takes the list by value and so leaves the caller's order alone. The casts are unchecked: every
// element must be a non-null TransactionType.
BaseLogic::Records sortedByIdentifier(BaseLogic::Records records) {
    std::stable_sort(records.begin(), records.end(), [](const auto& first, const auto& second) {
        return static_cast<const TransactionType&>(*first).identifier() <
               static_cast<const TransactionType&>(*second).identifier();
    });
    return records;
}

// The cast yields null for a null record or one of another kind, and both count as not system.
bool isSystem(const BaseLogic::Record& record) {
    auto* type = dynamic_cast<const TransactionType*>(record.get());
    return type != nullptr && type->isSystemTransactionType();
}

} // namespace

// Expects the columns in the order key, image name, identifier, so a SELECT whose row is passed
// here must keep that order.
std::shared_ptr<TransactionType> TransactionTypeLogic::makeType(const Statement& statement) {
    auto type = std::make_shared<TransactionType>(sqliteColumnString(statement, 0));
    type->setImageName(sqliteColumnString(statement, 1));
    type->setIdentifier(sqliteColumnInt(statement, 2));
    return type;
}

BaseLogic::Record TransactionTypeLogic::getObject(const std::string& primaryKey) {
    auto store = provider();
    if (!store || primaryKey.empty()) {
        return nullptr;
    }
    // A mapped record of another kind does not satisfy the cast, and the lookup then goes on to
    // the table.
    if (Record mapped = store->getObject(primaryKey);
        std::dynamic_pointer_cast<TransactionType>(mapped)) {
        return mapped;
    }
    Statement statement = store->prepareStatement(
        "SELECT `primaryKey`, `imageName`, `identifier` FROM `transactionType` WHERE "
        "`primaryKey`=?");
    sqliteBindString(statement, 1, primaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    // Hands on what the map call returns rather than the object just made, so that callers get the
    // mapped record.
    Record record = store->mapObjectIfAbsent(primaryKey, makeType(statement));
    // Skipped while this thread is loading the list: fillArrayFromDatabase calls this method for
    // each key and collects the records itself.
    if (!isLoadingOnThisThread()) {
        checkContainsObject(record);
    }
    return record;
}

BaseLogic::Records TransactionTypeLogic::fillArrayFromDatabase() {
    Records records;
    auto store = provider();
    if (!store) {
        return records;
    }
    // The keys are gathered first and the inner block ends the query before getObject prepares a
    // statement of its own for each key.
    std::vector<std::string> keys;
    {
        Statement statement = store->prepareStatement(
            "SELECT `primaryKey` FROM `transactionType` ORDER BY `identifier`");
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            keys.push_back(sqliteColumnString(statement, 0));
        }
    }
    for (const std::string& key : keys) {
        if (Record record = getObject(key)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

// Names the base's version explicitly, since this method hides it and would otherwise call itself.
BaseLogic::Records TransactionTypeLogic::arrayObject() {
    Records live;
    for (const Record& record : BaseLogic::arrayObject()) {
        if (!isSystem(record)) {
            live.push_back(record);
        }
    }
    return sortedByIdentifier(std::move(live));
}

BaseLogic::Records TransactionTypeLogic::arraySystemTransaction() {
    Records system;
    for (const Record& record : BaseLogic::arrayObject()) {
        if (isSystem(record)) {
            system.push_back(record);
        }
    }
    return sortedByIdentifier(std::move(system));
}

BaseLogic::Records TransactionTypeLogic::getArrayWithSystemTransaction() {
    return sortedByIdentifier(BaseLogic::arrayObject());
}

// Searches the listed types, system ones included, then asks the table for a key with this
// identifier. The key is copied out and its statement closed before the lookup by key, which maps
// the record.
std::shared_ptr<TransactionType>
TransactionTypeLogic::getTransactionTypeByIdentifier(std::int32_t identifier) {
    for (const Record& record : BaseLogic::arrayObject()) {
        auto type = std::static_pointer_cast<TransactionType>(record);
        if (type->identifier() == identifier) {
            return type;
        }
    }
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    std::string key;
    {
        Statement statement = store->prepareStatement(
            "SELECT `primaryKey` FROM `transactionType` WHERE `identifier`=? LIMIT 1");
        sqliteBindInt(statement, 1, identifier);
        if (store->sqlite3Step(statement) != SQLITE_ROW) {
            return nullptr;
        }
        key = sqliteColumnString(statement, 0);
    }
    return transactionType(key);
}

// Identifiers 7 and 8 are the two system types. The key is dereferenced unchecked, which relies on
// the built-in set having an entry for each.
std::shared_ptr<TransactionType> TransactionTypeLogic::transactionTypeOpeningBalance() {
    return transactionType(*TransactionType::primaryKeyForIndentifier(7));
}

std::shared_ptr<TransactionType> TransactionTypeLogic::transactionTypeBalanceAdjasment() {
    return transactionType(*TransactionType::primaryKeyForIndentifier(8));
}

// The result follows the order of the identifier table, and a type that cannot be found is left
// out. Identifier 2 stands in both tables, so that type is offered for income and for expense. Any
// other flow type leaves the span empty and gives an empty list.
BaseLogic::Records TransactionTypeLogic::getArrayByFlowType(std::int32_t flowType) {
    static constexpr std::int32_t kIncome[] = {1, 2, 4, 5};
    static constexpr std::int32_t kExpense[] = {0, 2, 3, 6};
    Records result;
    std::span<const std::int32_t> identifiers;
    if (flowType == 1) {
        identifiers = kIncome;
    } else if (flowType == 2) {
        identifiers = kExpense;
    }
    for (std::int32_t identifier : identifiers) {
        if (auto type = getTransactionTypeByIdentifier(identifier)) {
            result.push_back(type);
        }
    }
    return result;
}

bool TransactionTypeLogic::editObject(const std::shared_ptr<TransactionType>& type) {
    auto store = provider();
    if (!store || !type) {
        return false;
    }
    Statement statement = store->prepareStatement(
        "UPDATE `transactionType` SET `name`=?, `imageName`=?, `identifier`=? WHERE "
        "`primaryKey`=?");
    sqliteBindValues(statement,
                     {type->name(), type->imageName(), type->identifier(), type->primaryKey()});
    // An UPDATE that matches no row still ends with SQLITE_DONE, so the change count is what
    // reveals a key that is not stored.
    if (store->sqlite3Step(statement) != SQLITE_DONE || store->changes() != 1) {
        debugLog("Error: failed to update the database with message '" + store->lastErrorMessage() +
                 "'.");
        return false;
    }
    // Ends the write before the record is mapped and observers are told, as they may run queries
    // of their own.
    statement.finalize();
    addToIdentityMapAndLists(type);
    perform();
    return true;
}

// Refreshes the caller's object in place, so others holding it see the stored values; when no row
// is found its fields stay as they were.
bool TransactionTypeLogic::reloadObject(TransactionType& type) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement(
        "SELECT `primaryKey`, `imageName`, `identifier` FROM `transactionType` WHERE "
        "`primaryKey`=?");
    sqliteBindString(statement, 1, type.primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return false;
    }
    type.setImageName(sqliteColumnString(statement, 1));
    type.setIdentifier(sqliteColumnInt(statement, 2));
    return true;
}

bool TransactionTypeLogic::fillNewDatabase() {
    auto store = provider();
    if (!store) {
        return false;
    }
    // The delete and the inserts share one savepoint, so a failed insert is not meant to leave a
    // half-filled table. The first failure ends the work with false.
    bool written = store->performInSavepoint([&] {
        if (!store->execute("DELETE FROM `transactionType`")) {
            return false;
        }
        for (std::int32_t identifier = 0; identifier < TransactionType::kTypeCount; ++identifier) {
            const BuiltInTransactionType* builtIn = TransactionType::builtIn(identifier);
            Statement insert = store->prepareStatement(
                "INSERT INTO `transactionType` (`primaryKey`, `name`, `imageName`, `identifier`) "
                "VALUES(?, ?, ?, ?)");
            sqliteBindValues(insert,
                             {builtIn->primaryKey, TransactionType::nameForIdentifier(identifier),
                              builtIn->imageName, identifier});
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
    // Runs after a failure too, so the next list is read from the table as it then stands.
    clearArrays();
    return written;
}

} // namespace ledrix
