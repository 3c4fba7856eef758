// The account proposed for a new, typed or imported transaction: the last used one, the default
// account of its category, the account of the last imported statement, the other side of an
// imported transfer, or an account named in a statement memo. Each answers one shared account or
// none, reads the tables and the settings, and changes nothing. A key that names no account, or a
// soft-deleted one, is passed over.
//
//   auto account = accounts->substituteObjectForCategory(category);   // transaction form
//   auto other = accounts->searchBalanceLikeMEMO(words, importing);   // statement import
#include "logic/accounts/balance_logic.h"

#include "store/base_provider.h"
#include "store/categories.h"
#include "store/profile_schema.h"
#include "store/settings_handler.h"

namespace ledrix {
namespace {

constexpr const char* kOpeningBalanceKey = "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593";
constexpr const char* kBalanceAdjustmentKey = "F9EA3B78-2BED-11DE-829A-8CA455D89593";
constexpr const char* kTransferKey = "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E";

} // namespace

std::shared_ptr<Balance> BalanceLogic::liveAccount(const std::string& primaryKey) {
    auto found = account(primaryKey);
    return found && !found->isDeleted() ? found : nullptr;
}

// The first live account (a paying one when `cashOnly`) named in column 0 of the query's rows,
// newest first; the walk stops there, so a long history is not read to its end.
std::shared_ptr<Balance> BalanceLogic::firstAccountOfQuery(const std::string& sql,
                                                           const std::vector<std::string>& keys,
                                                           bool cashOnly) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(sql);
    int index = 1;
    for (const std::string& key : keys)
        sqliteBindString(statement, index++, key);
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        auto found = liveAccount(sqliteColumnString(statement, 0));
        if (found && (!cashOnly || found->isCashAccount()))
            return found;
    }
    return nullptr;
}

std::shared_ptr<Balance> BalanceLogic::getLastObject() {
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        auto remembered = std::dynamic_pointer_cast<Balance>(settings->balance());
        if (remembered && remembered->isCashAccount() && !remembered->isDeleted())
            return remembered;
    }
    auto found = firstAccountOfQuery(
        "SELECT `cashFlowPrimaryKey` FROM `transactions` WHERE `transactionClassType`=0 AND "
        "`transactionTypePrimaryKey`<>? AND `transactionTypePrimaryKey`<>? AND `isDeleted`=0 "
        "ORDER BY `date` DESC",
        {kOpeningBalanceKey, kBalanceAdjustmentKey}, true);
    return found ? found : getAnyObject();
}

std::shared_ptr<Balance> BalanceLogic::getAnyObject() {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `balance` WHERE `isDeleted`=0 AND (`balanceType`=0 OR `balanceType`=1)");
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Balance>(getObjectWithStatement(statement));
}

std::shared_ptr<Balance> BalanceLogic::getAnyObjectExeptObjct(const std::shared_ptr<Balance>& a) {
    auto store = provider();
    if (!store || !a)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `balance` WHERE `isDeleted`=0 AND (`balanceType`=0 OR `balanceType`=1) "
        "AND `primaryKey`<>?");
    sqliteBindString(statement, 1, a->primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return a;
    auto other = std::dynamic_pointer_cast<Balance>(getObjectWithStatement(statement));
    return other ? other : a;
}

std::shared_ptr<Balance>
BalanceLogic::substituteObjectForCategory(const std::shared_ptr<Categories>& category) {
    if (category && category->defaultCashFlow() && !category->defaultCashFlow()->isDeleted())
        return category->defaultCashFlow();
    return getLastObject();
}

std::shared_ptr<Balance>
BalanceLogic::getObjectForCategory(const std::shared_ptr<Categories>& category) {
    return category ? substituteObjectForCategory(category) : nullptr;
}

std::shared_ptr<Balance> BalanceLogic::getLastImportObject() {
    return firstAccountOfQuery(
        "SELECT `cashFlowPrimaryKey` FROM `transactions` WHERE `transactionClassType`=3 AND "
        "`transactionTypePrimaryKey`<>? AND `transactionTypePrimaryKey`<>? AND `isDeleted`=0 "
        "ORDER BY `date` DESC",
        {kOpeningBalanceKey, kBalanceAdjustmentKey}, true);
}

std::shared_ptr<Balance>
BalanceLogic::getLastTransferObjectWithObject(const std::shared_ptr<Balance>& account,
                                              bool income) {
    if (!account)
        return nullptr;
    // Into the account: the source of its newest transfer in; out of it: the target of its
    // newest transfer out. Imported transfers are asked first.
    const std::string answer = income ? "`cashFlowPrimaryKey`" : "`secondCashFlowPrimaryKey`";
    const std::string side =
        income ? keyedLookup("`secondCashFlowPrimaryKey`", "=?", !account->primaryKey().empty())
               : "`cashFlowPrimaryKey`=?";
    for (const char* classTest : {"`transactionClassType`=3", "`transactionClassType`<>3"}) {
        auto found = firstAccountOfQuery("SELECT " + answer + " FROM `transactions` WHERE " +
                                             classTest + " AND `transactionTypePrimaryKey`=? AND " +
                                             side + " AND `isDeleted`=0 ORDER BY `date` DESC",
                                         {kTransferKey, account->primaryKey()}, false);
        if (found)
            return found;
    }
    return nullptr;
}

std::shared_ptr<Balance> BalanceLogic::searchBalanceLikeMEMO(const std::vector<std::string>& words,
                                                             const std::shared_ptr<Balance>& a) {
    auto store = provider();
    if (!store)
        return nullptr;
    // One bound LIKE per word; the words are values, never part of the SQL text.
    std::string sql = "SELECT * FROM `balance` WHERE `isDeleted`=0 AND `primaryKey`<>?";
    if (!words.empty()) {
        sql += " AND (";
        for (std::size_t i = 0; i < words.size(); ++i)
            sql += i == 0 ? "`name` LIKE ?" : " OR `name` LIKE ?";
        sql += ")";
    }
    Statement statement = store->prepareStatement(sql);
    sqliteBindString(statement, 1, a ? a->primaryKey() : std::string());
    int index = 2;
    for (const std::string& word : words)
        sqliteBindString(statement, index++, word);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Balance>(getObjectWithStatement(statement));
}

} // namespace ledrix
