#include "logic/import/ofx_logic.h"

#include "store/base_provider.h"
#include "store/stored_date.h"

namespace ledrix {

BaseLogic::Record OfxLogic::getObject(const std::string& primaryKey) {
    auto store = provider();
    if (!store || primaryKey.empty())
        return nullptr;
    if (Record mapped = store->getObject(primaryKey); std::dynamic_pointer_cast<Ofx>(mapped))
        return mapped;
    Statement statement = store->prepareStatement("SELECT * FROM `ofx` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, primaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return getObjectWithStatement(statement);
}

BaseLogic::Record OfxLogic::getObjectWithStatement(const Statement& statement) {
    auto store = provider();
    if (!store || !statement)
        return nullptr;
    std::string key = sqliteColumnString(statement, 0);
    if (Record mapped = store->getObject(key); std::dynamic_pointer_cast<Ofx>(mapped))
        return mapped;
    auto entry = std::make_shared<Ofx>(key);
    entry->setFITID(sqliteColumnString(statement, 1));
    entry->setSIC(sqliteColumnString(statement, 2));
    entry->setTRTYPE(sqliteColumnString(statement, 3));
    entry->setPAYEEID(sqliteColumnString(statement, 4));
    entry->setPAYEE(sqliteColumnString(statement, 5));
    entry->setMEMO(sqliteColumnString(statement, 6));
    entry->setDate(dateWithTimeInterval(sqliteColumnDouble(statement, 7)));
    return store->mapObjectIfAbsent(key, entry);
}

} // namespace ledrix
