#include "logic/currency_logic.h"

#include "store/base_provider.h"

namespace ledrix {

BaseLogic::Record CurrencyLogic::getObjectWithStatement(const Statement& statement) {
    if (!statement) {
        return nullptr;
    }
    auto store = provider();
    std::string code = sqliteColumnString(statement, 0);
    if (store) {
        if (Record mapped = store->getObject(code)) {
            if (std::dynamic_pointer_cast<Currency>(mapped)) {
                return mapped;
            }
        }
    }
    auto currency = std::make_shared<Currency>();
    currency->setKey(code);
    currency->setName(sqliteColumnString(statement, 1));
    currency->setSymbol(sqliteColumnString(statement, 2));
    currency->setRate(sqliteColumnDouble(statement, 3));
    currency->setIsDefault(sqliteColumnInt(statement, 4) != 0);
    currency->setIsFavorite(sqliteColumnInt(statement, 5) != 0);
    currency->setIsGeneral(sqliteColumnInt(statement, 6) != 0);
    if (!store) {
        return currency;
    }
    return store->mapObjectIfAbsent(code, currency);
}

BaseLogic::Record CurrencyLogic::getObject(const std::string& code) {
    auto store = provider();
    if (!store || code.empty()) {
        return nullptr;
    }
    if (Record mapped = store->getObject(code); std::dynamic_pointer_cast<Currency>(mapped)) {
        return mapped;
    }
    Statement statement = store->prepareStatement("SELECT `key`, `name`, `symbol`, `rate`, "
                                                  "`isDefault`, `isFavorite`, `isGeneral` FROM "
                                                  "`currency` WHERE `key`=?");
    sqliteBindString(statement, 1, code);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    return getObjectWithStatement(statement);
}

std::shared_ptr<Currency> CurrencyLogic::currency(const std::string& code) {
    return std::dynamic_pointer_cast<Currency>(getObject(code));
}

std::shared_ptr<Currency> CurrencyLogic::defaultCurrencyFromDatabase() {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    Statement statement = store->prepareStatement("SELECT `key`, `name`, `symbol`, `rate`, "
                                                  "`isDefault`, `isFavorite`, `isGeneral` FROM "
                                                  "`currency` WHERE `isDefault`=1 LIMIT 1");
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Currency>(getObjectWithStatement(statement));
}

BaseLogic::Records CurrencyLogic::fillArrayFromDatabase() {
    Records records;
    auto store = provider();
    if (!store) {
        return records;
    }
    Statement statement = store->prepareStatement("SELECT `key`, `name`, `symbol`, `rate`, "
                                                  "`isDefault`, `isFavorite`, `isGeneral` FROM "
                                                  "`currency` ORDER BY `key`");
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (Record record = getObjectWithStatement(statement)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

} // namespace ledrix
