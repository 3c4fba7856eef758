/*
 * Maps an account object to its `balance` row and back. One column list drives both writes: the
 * insert puts the key in front of it, while the update turns it into assignments and puts the key
 * last. A shared binder fills the 27 values in that list's order, and the reader takes the same
 * order by fixed column positions, so the list, the binder and the reader have to change together.
 * The currency travels as a key, which is resolved to a currency object when the row is read.
 */
#include "logic/accounts/balance_logic.h"

#include "logic/reference/currency_logic.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/stored_date.h"

namespace ledrix {
namespace {

// The order here is a contract: bindAccountColumns binds by position, and getObjectFromDatabase
// expects the key at column 0 and these names at 1 to 27. Keep exactly ", " between names, because
// updateRow splits the text on it.
constexpr const char* kColumns =
    "`sum`, `description`, `isDeleted`, `currencyKey`, `indexNumber`, `balanceType`, "
    "`limitSum`, `name`, `imageName`, `useReconcile`, `useDirectConnect`, `ofxAccountId`, "
    "`ofxAccountType`, `ofxAppId`, `ofxAppVersion`, `ofxBankId`, `ofxBankName`, `ofxBrokerId`, "
    "`ofxDescription`, `ofxFIBrokerId`, `ofxFIId`, `ofxFIOrganization`, `ofxFIUrl`, "
    "`ofxLastUpdateDate`, `ofxServiceType`, `ofxUpdateFromDate`, `ofxUser`";

// Binds the 27 columns after the key, from parameter `first` on.
void bindAccountColumns(Statement& statement, const Balance& a, int first) {
    const Balance::OfxFields& o = a.ofx();
    // An account without a currency stores an empty key, which currencyWithCode later resolves to
    // the default currency.
    const std::string code = a.currency() ? a.currency()->key() : std::string();
    // Each bind advances the position by one, so a bind added, dropped or moved shifts every value
    // after it into another column.
    int i = first;
    sqliteBindDouble(statement, i++, a.sum());
    sqliteBindString(statement, i++, a.description());
    sqliteBindInt(statement, i++, a.isDeleted() ? 1 : 0);
    sqliteBindString(statement, i++, code);
    sqliteBindInt(statement, i++, a.indexNumber());
    sqliteBindInt(statement, i++, a.balanceType());
    sqliteBindDouble(statement, i++, a.limit());
    sqliteBindString(statement, i++, a.name());
    sqliteBindString(statement, i++, a.imageName());
    sqliteBindInt(statement, i++, a.useReconcile() ? 1 : 0);
    sqliteBindInt(statement, i++, a.useDirectConnect() ? 1 : 0);
    sqliteBindString(statement, i++, o.accountId);
    sqliteBindInt(statement, i++, o.accountType);
    sqliteBindString(statement, i++, o.appId);
    sqliteBindString(statement, i++, o.appVersion);
    sqliteBindString(statement, i++, o.bankId);
    sqliteBindString(statement, i++, o.bankName);
    sqliteBindString(statement, i++, o.brokerId);
    sqliteBindString(statement, i++, o.description);
    sqliteBindString(statement, i++, o.fiBrokerId);
    sqliteBindString(statement, i++, o.fiId);
    sqliteBindString(statement, i++, o.fiOrganization);
    sqliteBindString(statement, i++, o.fiUrl);
    // Dates go in as whole seconds in a 64-bit integer; the reader fetches them as a double and
    // turns that into a date.
    sqliteBindInt64(statement, i++, storedSeconds(o.lastUpdateDate));
    sqliteBindInt(statement, i++, o.serviceType);
    sqliteBindInt64(statement, i++, storedSeconds(o.updateFromDate));
    sqliteBindString(statement, i++, o.user);
}

} // namespace

// Looks the code up among the store's currencies and falls back to the default one. The result can
// still be null when there is no data store or it has no default.
std::shared_ptr<Currency> BalanceLogic::currencyWithCode(const std::string& code) {
    std::shared_ptr<Currency> currency;
    auto store = provider();
    if (store && !code.empty())
        currency = std::dynamic_pointer_cast<Currency>(
            store->getLogicForType<Currency>()->getObject(code));
    // An empty code, an absent provider, a failed lookup and an object of another type all end up
    // here.
    if (!currency) {
        if (auto dataStore = dataStoreOf(store))
            currency = dataStore->defaultCurrency();
    }
    return currency;
}

// Column positions count from 0 while bind parameters count from 1, so the name at column 8 is
// parameter 9 of the insert and parameter 8 of the update.
void BalanceLogic::getObjectFromDatabase(Balance& a, const Statement& statement) {
    a.setPrimaryKey(sqliteColumnString(statement, 0));
    // Column 1, the stored sum, is skipped on purpose: sums come from counting transactions.
    a.setDescription(sqliteColumnString(statement, 2));
    a.setIsDeleted(sqliteColumnInt(statement, 3) != 0);
    // An unknown code is replaced by the default currency here, so a later update of this account
    // writes the default's key over the code in the row.
    a.setCurrency(currencyWithCode(sqliteColumnString(statement, 4)));
    a.setIndexNumber(sqliteColumnInt(statement, 5));
    a.setBalanceType(sqliteColumnInt(statement, 6));
    a.setLimit(sqliteColumnDouble(statement, 7));
    a.setName(sqliteColumnString(statement, 8));
    a.setImageName(sqliteColumnString(statement, 9));
    a.setUseReconcile(sqliteColumnInt(statement, 10) != 0);
    a.setUseDirectConnect(sqliteColumnInt(statement, 11) != 0);
    // A reference to the account's own fields, so the assignments below change the account
    // directly.
    Balance::OfxFields& o = a.ofx();
    o.accountId = sqliteColumnString(statement, 12);
    o.accountType = sqliteColumnInt(statement, 13);
    o.appId = sqliteColumnString(statement, 14);
    o.appVersion = sqliteColumnString(statement, 15);
    o.bankId = sqliteColumnString(statement, 16);
    o.bankName = sqliteColumnString(statement, 17);
    o.brokerId = sqliteColumnString(statement, 18);
    o.description = sqliteColumnString(statement, 19);
    o.fiBrokerId = sqliteColumnString(statement, 20);
    o.fiId = sqliteColumnString(statement, 21);
    o.fiOrganization = sqliteColumnString(statement, 22);
    o.fiUrl = sqliteColumnString(statement, 23);
    o.lastUpdateDate = dateWithTimeInterval(sqliteColumnDouble(statement, 24));
    o.serviceType = sqliteColumnInt(statement, 25);
    o.updateFromDate = dateWithTimeInterval(sqliteColumnDouble(statement, 26));
    o.user = sqliteColumnString(statement, 27);
    a.calculateSum = false;
}

bool BalanceLogic::insertRow(const BaseObject& record) {
    // The reference cast throws std::bad_cast if the record is not a Balance, before any statement
    // is prepared.
    const auto& account = dynamic_cast<const Balance&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        std::string("INSERT INTO `balance` (`primaryKey`, ") + kColumns +
        ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The key takes parameter 1, and the 27 columns follow as 2 to 28, matching the 28
    // placeholders.
    sqliteBindString(statement, 1, account.primaryKey());
    bindAccountColumns(statement, account, 2);
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool BalanceLogic::updateRow(const BaseObject& record) {
    const auto& account = dynamic_cast<const Balance&>(record);
    auto store = provider();
    std::string sql = "UPDATE `balance` SET ";
    std::string columns = kColumns;
    // "`a`, `b`" -> "`a`=?, `b`=?"
    std::size_t start = 0;
    // Each pass copies one name and adds "=?". For "`sum`, `description`" the first pass ends at 5
    // and the next starts at 7, past the separator.
    while (start < columns.size()) {
        std::size_t end = columns.find(", ", start);
        // The last name has no separator after it, so it runs to the end of the text; the next
        // start then lies beyond the size and ends the loop.
        if (end == std::string::npos)
            end = columns.size();
        if (start > 0)
            sql += ", ";
        sql += columns.substr(start, end - start) + "=?";
        start = end + 2;
    }
    sql += " WHERE `primaryKey`=?";
    Statement statement = store->prepareStatement(sql);
    bindAccountColumns(statement, account, 1);
    // The key follows the 27 assignments, hence 28; a column added to the list moves this number
    // too.
    sqliteBindString(statement, 28, account.primaryKey());
    // SQLite also answers SQLITE_DONE when the WHERE matches no row, so true means the statement
    // ran, not that a row changed.
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

} // namespace ledrix
