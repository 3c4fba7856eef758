/*
 * Prepares and inspects SQLite database files for tests. A script is run over a raw connection
 * opened and closed within the call, while rows are read through the provider that the test passes
 * in. The table and column readers are both thin layers over the row reader and pick one field out
 * of each row it returns. The fixed list of expected tables gives the names those readers can be
 * compared with, and file contents can be fetched as raw bytes.
 */
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ledrix::testing {

// Returns void because ASSERT_EQ leaves the function with a plain return. A failed open therefore
// ends only this call, and the calling test goes on unless it checks for a fatal failure itself.
// sqlite3_open creates a missing file, so the path need not exist beforehand.
void executeScript(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    char* error = nullptr;
    // Statements run in order and stop at the first that fails. Those before it keep their effect
    // unless the script opened a transaction. With no callback, rows from a SELECT are dropped.
    int result = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error);
    // EXPECT instead of ASSERT, so that a failing script still reaches the free and close below.
    // The message pointer stays null on success, hence the test before streaming it.
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "") << "\n" << sql;
    sqlite3_free(error);
    sqlite3_close(database);
}

// Steps the statement until the result is something other than SQLITE_ROW and collects each row as
// texts. A query without results gives an empty list.
std::vector<std::vector<std::string>> queryRows(BaseProvider& provider, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    Statement statement = provider.prepareUncachedStatement(sql);
    EXPECT_TRUE(statement) << sql << ": " << provider.lastErrorMessage();
    while (provider.sqlite3Step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        int columns = sqlite3_column_count(statement.handle());
        for (int column = 0; column < columns; ++column) {
            // The null test comes first so that a NULL can be told from an empty text. A stored
            // text 'NULL' reads the same as a null.
            row.push_back(sqliteColumnIsNull(statement, column)
                              ? "NULL"
                              : sqliteColumnString(statement, column));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> tableColumns(BaseProvider& provider, const std::string& table) {
    std::vector<std::string> columns;
    for (auto& row : queryRows(provider, "PRAGMA table_info(`" + table + "`)")) {
        columns.push_back(row[1]);
    }
    return columns;
}

// Lists tables only, without indexes and views, but SQLite's own tables such as sqlite_sequence
// appear when present. The order is by byte value, so capitals come before small letters.
std::vector<std::string> tableNames(BaseProvider& provider) {
    std::vector<std::string> names;
    for (auto& row : queryRows(provider, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                         "ORDER BY name")) {
        names.push_back(row[0]);
    }
    return names;
}

// Binary mode keeps line endings untouched on every platform. A file that cannot be opened gives
// an empty string, just as an empty file does.
std::string readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Written out from the schema description, independently of the code under test.
const std::vector<std::pair<std::string, std::vector<std::string>>>& expectedProfileTables() {
    using Columns = std::vector<std::string>;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Columns stand in table order and can be compared directly with tableColumns. The
    // tables themselves are not sorted ("transactions" comes before "category"), so a comparison
    // with tableNames has to sort first.
    static const std::vector<std::pair<std::string, Columns>> tables = {
        {"balance",
         {"primaryKey",
          "sum",
          "description",
          "isDeleted",
          "currencyKey",
          "indexNumber",
          "balanceType",
          "limitSum",
          "name",
          "imageName",
          "useReconcile",
          "useDirectConnect",
          "ofxAccountId",
          "ofxAccountType",
          "ofxAppId",
          "ofxAppVersion",
          "ofxBankId",
          "ofxBankName",
          "ofxBrokerId",
          "ofxDescription",
          "ofxFIBrokerId",
          "ofxFIId",
          "ofxFIOrganization",
          "ofxFIUrl",
          "ofxLastUpdateDate",
          "ofxServiceType",
          "ofxUpdateFromDate",
          "ofxUser"}},
        {"transactions",
         {"primaryKey",
          "sum",
          "count",
          "description",
          "date",
          "transactionTypePrimaryKey",
          "cashFlowPrimaryKey",
          "secondCashFlowPrimaryKey",
          "assetsPrimaryKey",
          "liabilitiesPrimaryKey",
          "secondSum",
          "categoryPrimaryKey",
          "classTypePrimaryKey",
          "indexNumber",
          "interest",
          "principal",
          "extraPayment",
          "isQuantitative",
          "ofxId",
          "payeePrimaryKey",
          "transactionClassType",
          "isBalanceChange",
          "periodicityPrimaryKey",
          "planPrimaryKey",
          "planDate",
          "isDeleted",
          "balanceAdjasmentPK",
          "isCleared",
          "checkNumber"}},
        {"category",
         {"primaryKey", "name", "imageName", "flowType", "defaultCashFlowPrimaryKey",
          "parentPrimaryKey", "description", "hidden", "currencyKey", "isDeleted",
          "checkForGeneralCategoryPK"}},
        {"payee", {"primaryKey", "name", "imageName", "email", "description", "isDeleted"}},
        {"classType", {"primaryKey", "name", "imageName", "isDefault", "isDeleted"}},
        {"transactionType", {"primaryKey", "name", "imageName", "identifier"}},
        {"currency", {"key", "name", "symbol", "rate", "isDefault", "isFavorite", "isGeneral"}},
        {"periodicity", {"primaryKey", "periodicityType", "isCustom", "count", "endDate"}},
        {"planItem",
         {"primaryKey", "parentPrimaryKey", "sum", "beginDate", "endDate", "periodicityPrimaryKey",
          "isIncome", "currencyKey", "classTypePrimaryKey", "payeePrimaryKey"}},
        {"assetsLiabilities", {"assetsPrimaryKey", "liabilitiesPrimaryKey"}},
        {"balanceIncomeCategory", {"balanceItemPrimaryKey", "categoryPrimaryKey"}},
        {"balanceOutcomeCategory", {"balanceItemPrimaryKey", "categoryPrimaryKey"}},
        {"sync", {"itemId", "tableName", "action", "systemDate", "syncCount"}},
        {"deviceSync", {"deviceId", "syncCount", "systemDate"}},
        {"service",
         {"versionNumber", "currencyUpdate", "versionName", "syncCount", "showLocalNotifications",
          "notifiedSettings", "autoUpdateCurrency", "versionNumberNotRelativeiCloud"}},
        {"ofx", {"primaryKey", "FITID", "SIC", "TRTYPE", "PAYEEID", "PAYEE", "MEMO", "date"}},
        {"keyWords", {"categoryId", "keyWord"}},
        {"ofxBankInfo",
         {"primaryKey", "bankName", "fiBrokerId", "fiId", "fiOrg", "fiUrl", "institutionId"}},
        {"ofxBalance",
         {"primaryKey", "balancePrimaryKey", "ofxBalance", "ofxBalanceDate", "ignoreDuplicate",
          "ignoreDuplicateDate"}},
        {"importedTransactionLog",
         {"primaryKey", "transactionPrimaryKey", "balancePrimaryKey", "importedDate"}},
        {"localNotification",
         {"primaryKey", "transactionPrimaryKey", "fireDate", "repeatInterval", "alertBody"}},
    };
    return tables;
}

} // namespace ledrix::testing
