/*
 * Holds the SQL that defines a profile's books: the tables of a new database and the indexes that
 * its queries rely on. The two lists are applied separately. The tables and the single service row
 * are created once, in an empty database, while the index list can be run again on the same file
 * and is run by openProfileDatabase after the migration chain. The lookup text built here belongs
 * with the partial indexes: it adds the condition that lets SQLite choose them, so their WHERE
 * clauses and that text must change together.
 */
#include "store/profile_schema.h"

#include "store/base_provider.h"

#include <algorithm>
#include <array>

namespace ledrix {

namespace {

// The statements run in this order, and none says IF NOT EXISTS, so they suit only a database
// without these tables. Each entry's name must equal the table name inside its statement, because
// lookups compare the name alone. References between tables are plain text keys with no foreign
// key clause, so SQLite does not check that the row they name exists. An unset reference may be
// NULL or an empty string, depending on the column's default: assetsPrimaryKey has none and
// becomes NULL, payeePrimaryKey becomes ''. Editing a statement does not alter a table in an
// existing file.
constexpr std::array kTables = {
    TableDefinition{"balance",
                    "CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                    "`sum` REAL NOT NULL DEFAULT 0, `description` TEXT, "
                    "`isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT '', "
                    "`indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 0, "
                    "`limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', "
                    "`imageName` TEXT DEFAULT '', `useReconcile` int NOT NULL DEFAULT 0, "
                    "`useDirectConnect` int DEFAULT 0, `ofxAccountId` TEXT DEFAULT '', "
                    "`ofxAccountType` int DEFAULT 0, `ofxAppId` TEXT DEFAULT '', "
                    "`ofxAppVersion` TEXT DEFAULT '', `ofxBankId` TEXT DEFAULT '', "
                    "`ofxBankName` TEXT DEFAULT '', `ofxBrokerId` TEXT DEFAULT '', "
                    "`ofxDescription` TEXT DEFAULT '', `ofxFIBrokerId` TEXT DEFAULT '', "
                    "`ofxFIId` TEXT DEFAULT '', `ofxFIOrganization` TEXT DEFAULT '', "
                    "`ofxFIUrl` TEXT DEFAULT '', `ofxLastUpdateDate` DOUBLE DEFAULT 0, "
                    "`ofxServiceType` INT DEFAULT 0, `ofxUpdateFromDate` DOUBLE DEFAULT 0, "
                    "`ofxUser` TEXT DEFAULT '')"},
    TableDefinition{
        "transactions",
        "CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
        "`sum` REAL NOT NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, "
        "`description` TEXT, `date` DOUBLE NOT NULL DEFAULT 0, "
        "`transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT, "
        "`secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` TEXT, "
        "`liabilitiesPrimaryKey` TEXT, `secondSum` REAL DEFAULT 0, "
        "`categoryPrimaryKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '', "
        "`indexNumber` INTEGER DEFAULT 0, `interest` REAL NOT NULL DEFAULT 0.0, "
        "`principal` REAL NOT NULL DEFAULT 0.0, "
        "`extraPayment` REAL NOT NULL DEFAULT 0.0, `isQuantitative` INTEGER DEFAULT 1, "
        "`ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '', "
        "`transactionClassType` INTEGER DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0, "
        "`periodicityPrimaryKey` TEXT DEFAULT '', `planPrimaryKey` TEXT DEFAULT '', "
        "`planDate` DOUBLE NOT NULL DEFAULT 0, `isDeleted` INTEGER DEFAULT 0, "
        "`balanceAdjasmentPK` TEXT DEFAULT '', `isCleared` int NOT NULL DEFAULT 1, "
        "`checkNumber` TEXT NOT NULL DEFAULT '')"},
    TableDefinition{"category",
                    "CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                    "`name` TEXT NOT NULL, `imageName` TEXT, `flowType` INTEGER DEFAULT 0, "
                    "`defaultCashFlowPrimaryKey` TEXT, `parentPrimaryKey` TEXT, "
                    "`description` TEXT, `hidden` INTEGER DEFAULT 0, "
                    "`currencyKey` TEXT DEFAULT '', `isDeleted` INTEGER DEFAULT 0, "
                    "`checkForGeneralCategoryPK` TEXT DEFAULT '')"},
    TableDefinition{"payee",
                    "CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                    "`name` TEXT NOT NULL, `imageName` TEXT, `email` TEXT, `description` TEXT, "
                    "`isDeleted` INTEGER DEFAULT 0)"},
    TableDefinition{"classType",
                    "CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                    "`name` TEXT NOT NULL, `imageName` TEXT, "
                    "`isDefault` INTEGER NOT NULL DEFAULT 0, `isDeleted` INTEGER DEFAULT 0)"},
    TableDefinition{"transactionType",
                    "CREATE TABLE `transactionType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                    "`name` TEXT NOT NULL DEFAULT '', `imageName` TEXT DEFAULT '', "
                    "`identifier` INTEGER NOT NULL DEFAULT 0)"},
    TableDefinition{"currency",
                    "CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, "
                    "`name` TEXT NOT NULL DEFAULT '', `symbol` TEXT NOT NULL DEFAULT '', "
                    "`rate` REAL NOT NULL DEFAULT 1.0000, `isDefault` INTEGER NOT NULL DEFAULT 0, "
                    "`isFavorite` INTEGER NOT NULL DEFAULT 0, "
                    "`isGeneral` INTEGER NOT NULL DEFAULT 0)"},
    TableDefinition{"periodicity",
                    "CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY, "
                    "`periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, "
                    "`count` INTEGER NOT NULL, `endDate` DOUBLE DEFAULT 0)"},
    TableDefinition{"planItem",
                    "CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                    "`parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0, "
                    "`beginDate` DOUBLE DEFAULT 0, `endDate` DOUBLE DEFAULT 0, "
                    "`periodicityPrimaryKey` TEXT DEFAULT '', `isIncome` INTEGER DEFAULT 1, "
                    "`currencyKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '', "
                    "`payeePrimaryKey` TEXT DEFAULT '')"},
    TableDefinition{"assetsLiabilities",
                    "CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL, "
                    "`liabilitiesPrimaryKey` TEXT NOT NULL)"},
    TableDefinition{"balanceIncomeCategory",
                    "CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL, "
                    "`categoryPrimaryKey` TEXT NOT NULL)"},
    TableDefinition{"balanceOutcomeCategory",
                    "CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL, "
                    "`categoryPrimaryKey` TEXT NOT NULL)"},
    TableDefinition{"sync", "CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, "
                            "`tableName` TEXT DEFAULT '', `action` INTEGER DEFAULT 2, "
                            "`systemDate` DOUBLE DEFAULT 0, `syncCount` INTEGER DEFAULT 0)"},
    TableDefinition{"deviceSync",
                    "CREATE TABLE `deviceSync` (`deviceId` TEXT PRIMARY KEY NOT NULL, "
                    "`syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0)"},
    TableDefinition{"service",
                    "CREATE TABLE `service` (`versionNumber` INTEGER, "
                    "`currencyUpdate` DOUBLE DEFAULT 0, `versionName` TEXT DEFAULT '', "
                    "`syncCount` INTEGER DEFAULT 0, `showLocalNotifications` INTEGER DEFAULT 1, "
                    "`notifiedSettings` INTEGER DEFAULT 0, `autoUpdateCurrency` INTEGER DEFAULT 0, "
                    "`versionNumberNotRelativeiCloud` INTEGER DEFAULT 1)"},
    TableDefinition{"ofx", "CREATE TABLE `ofx` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                           "`FITID` TEXT DEFAULT '', `SIC` TEXT NOT NULL DEFAULT '', "
                           "`TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL DEFAULT '', "
                           "`PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '', "
                           "`date` DOUBLE NOT NULL DEFAULT 0)"},
    TableDefinition{"keyWords", "CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL, "
                                "`keyWord` TEXT NOT NULL PRIMARY KEY)"},
    TableDefinition{"ofxBankInfo",
                    "CREATE TABLE `ofxBankInfo` (`primaryKey` TEXT DEFAULT '', "
                    "`bankName` TEXT DEFAULT '', `fiBrokerId` TEXT DEFAULT '', "
                    "`fiId` TEXT DEFAULT '', `fiOrg` TEXT DEFAULT '', `fiUrl` TEXT DEFAULT '', "
                    "`institutionId` INT DEFAULT 0)"},
    TableDefinition{"ofxBalance",
                    "CREATE TABLE `ofxBalance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                    "`balancePrimaryKey` TEXT NOT NULL, `ofxBalance` DOUBLE DEFAULT 0, "
                    "`ofxBalanceDate` DOUBLE DEFAULT 0, `ignoreDuplicate` INT DEFAULT 0, "
                    "`ignoreDuplicateDate` DOUBLE DEFAULT 0)"},
    TableDefinition{
        "importedTransactionLog",
        "CREATE TABLE `importedTransactionLog` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
        "`transactionPrimaryKey` TEXT NOT NULL, `balancePrimaryKey` TEXT DEFAULT '', "
        "`importedDate` DOUBLE DEFAULT 0)"},
    TableDefinition{
        "localNotification",
        "CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
        "`transactionPrimaryKey` TEXT DEFAULT '', `fireDate` DOUBLE NOT NULL DEFAULT 0, "
        "`repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT '')"},
};

// IF NOT EXISTS looks at the index name only. Changing the columns or condition under an old name
// would therefore leave existing files with the old index; a changed index needs a new name and a
// DROP of the old one, as with transactions_assets_date and transactions_assets_keyed. In the
// two-column indexes the column tested for equality comes first, so that a date range is one
// contiguous stretch within a key. The array size is written out and must follow the number of
// statements: adjacent literals join, so a lost comma would merge two statements and leave an
// empty last entry.
constexpr std::array<std::string_view, 23> kFixedIndexes = {
    // Each account role by account and date: a recount reads the account's rows, and a sum
    // before a date (a start balance, a register's running balance) only the rows before it.
    // They replace the indexes by account alone.
    "DROP INDEX IF EXISTS `transactions_cashFlow`",
    "DROP INDEX IF EXISTS `transactions_secondCashFlow`",
    "DROP INDEX IF EXISTS `transactions_assets`",
    "DROP INDEX IF EXISTS `transactions_liabilities`",
    "CREATE INDEX IF NOT EXISTS `transactions_cashFlow_date` ON `transactions` "
    "(`cashFlowPrimaryKey`, `date`)",
    // The other roles, and the plan of an occurrence, are left empty by most rows (every
    // imported one): their indexes are partial, over the rows that name a key, so that rows
    // without one cost no index write. Queries name the condition to use them (keyedLookup).
    // They replace the indexes over every row.
    "DROP INDEX IF EXISTS `transactions_secondCashFlow_date`",
    "DROP INDEX IF EXISTS `transactions_assets_date`",
    "DROP INDEX IF EXISTS `transactions_liabilities_date`",
    "DROP INDEX IF EXISTS `transactions_plan`",
    "CREATE INDEX IF NOT EXISTS `transactions_secondCashFlow_keyed` ON `transactions` "
    "(`secondCashFlowPrimaryKey`, `date`) WHERE `secondCashFlowPrimaryKey`<>''",
    "CREATE INDEX IF NOT EXISTS `transactions_assets_keyed` ON `transactions` "
    "(`assetsPrimaryKey`, `date`) WHERE `assetsPrimaryKey`<>''",
    "CREATE INDEX IF NOT EXISTS `transactions_liabilities_keyed` ON `transactions` "
    "(`liabilitiesPrimaryKey`, `date`) WHERE `liabilitiesPrimaryKey`<>''",
    "CREATE INDEX IF NOT EXISTS `transactions_plan_keyed` ON `transactions` "
    "(`planPrimaryKey`, `planDate`) WHERE `planPrimaryKey`<>''",
    // By category and date, so a budget or report window reads only the rows it sums; it
    // replaces the index by category alone, which sent every such sum through all the years.
    "DROP INDEX IF EXISTS `transactions_category`",
    "CREATE INDEX IF NOT EXISTS `transactions_category_date` ON `transactions` "
    "(`categoryPrimaryKey`, `date`)",
    "CREATE INDEX IF NOT EXISTS `transactions_payee` ON `transactions` (`payeePrimaryKey`)",
    "CREATE INDEX IF NOT EXISTS `transactions_date` ON `transactions` (`date`)",
    // Opening balances and sales by type and date: a handful of rows, where the account indexes
    // would visit every row of the account on each stored transaction.
    "CREATE INDEX IF NOT EXISTS `transactions_type_date` ON `transactions` "
    "(`transactionTypePrimaryKey`, `date`)",
    // Plans by class type: a few dozen rows that the bills lists and the automatic posting
    // read, where the date index would visit every transaction up to the date. Partial, over
    // the planned and automatic rows only (queries name its condition to use it): an index over
    // every class type drew the account recounts, whose "class 0 or 3" covers nearly all rows,
    // away from their account indexes and made each recount read the whole table.
    "DROP INDEX IF EXISTS `transactions_class_date`",
    "CREATE INDEX IF NOT EXISTS `transactions_series_date` ON `transactions` "
    "(`transactionClassType`, `date`) WHERE `transactionClassType` IN (1, 2)",
    "CREATE INDEX IF NOT EXISTS `transactions_ofx` ON `transactions` (`ofxId`)",
    "CREATE INDEX IF NOT EXISTS `planItem_category` ON `planItem` (`parentPrimaryKey`)",
    "CREATE INDEX IF NOT EXISTS `sync_table_counter` ON `sync` (`tableName`, `syncCount`)",
};

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it.
std::span<const TableDefinition> profileTables() {
    return kTables;
}

// Returns a view of the constant text, so nothing is copied. The name is compared exactly,
// including case: planItem is found, planitem is not.
std::string_view createStatementForTable(std::string_view table) {
    for (const TableDefinition& definition : kTables) {
        if (definition.name == table) {
            return definition.createStatement;
        }
    }
    // An unknown table gives an empty view rather than an error, so the caller has to test for it
    // before running the result.
    return {};
}

// Needs an open database without these tables; a second run on the same file fails at the first
// CREATE TABLE, before another service row could be added. The fixed indexes are not made here, so
// createFixedIndexes has to follow, and only then, since its statements name these tables.
bool createProfileSchema(BaseProvider& provider) {
    return provider.performInSavepoint([&] {
        for (const TableDefinition& definition : kTables) {
            // The first failure ends the work and is reported to the savepoint as false, so the
            // service row is not inserted after an incomplete set of tables.
            if (!provider.execute(definition.createStatement)) {
                return false;
            }
        }
        // The number 54 states which schema the tables above have and must move with them, because
        // opening a file compares the stored version to decide what to do. The other six columns
        // take their defaults, for example showLocalNotifications 1. Without this row an open ends
        // with NoServiceRow. Its result is also the result of the whole savepoint body.
        return provider.execute("INSERT INTO `service` (`versionNumber`, "
                                "`versionNumberNotRelativeiCloud`) VALUES (54, 1)");
    });
}

// Builds a condition for a WHERE clause. SQLite uses a partial index only if the query's own terms
// imply the index's condition, and it does not conclude from a test such as =? that the value is
// not empty, so that has to be spelled out. Column assetsPrimaryKey with test =? and a given key
// becomes (assetsPrimaryKey=? AND assetsPrimaryKey<>''). Both texts are inserted as they are,
// without quoting or escaping, so they must already be valid SQL.
std::string keyedLookup(std::string_view column, std::string_view test, bool keyGiven) {
    std::string text;
    // A search for the empty key wants exactly the rows that the extra condition would exclude, so
    // the test stays alone. Such a query cannot use the partial index on that column.
    if (!keyGiven) {
        text.append(column).append(test);
        return text;
    }
    // The column is repeated but the test is not, so the number of placeholders to bind is the
    // same in both forms. The parentheses keep the two terms together, for instance after a NOT,
    // which would otherwise negate only the first.
    text.append("(").append(column).append(test).append(" AND ").append(column).append("<>'')");
    return text;
}

// The form for a test against several keys, such as an IN list. The keys only decide whether the
// condition is added; they are not written into the text, so the caller's test must already
// provide for them.
std::string keyedLookup(std::string_view column, std::string_view test,
                        std::span<const std::string> keys) {
    // One empty key among the others is enough to leave the condition out: with keys a and '',
    // rows without a key must match too. For an empty list none_of is true, so the condition is
    // added.
    return keyedLookup(column, test, std::ranges::none_of(keys, &std::string::empty));
}

// Expects the transactions, planItem and sync tables to exist with the columns named in the list.
// Running it again is harmless to a file that is up to date, since each DROP then finds nothing
// and each CREATE finds its index in place. openProfileDatabase ignores the result.
bool createFixedIndexes(BaseProvider& provider) {
    return provider.performInSavepoint([&] {
        for (std::string_view statement : kFixedIndexes) {
            // Stops at the first statement that fails, so the later indexes are not attempted and
            // the savepoint receives false.
            if (!provider.execute(statement)) {
                return false;
            }
        }
        return true;
    });
}

} // namespace ledrix
