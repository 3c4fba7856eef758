/*
 * Builds SQL scripts, as plain strings, that recreate databases of earlier data versions with
 * known contents. Schema functions return the tables together with the built-in rows and the
 * service row that holds the version; book functions return only inserts. A caller has to run a
 * schema script first and then a book written for the same layout, since many inserts list no
 * columns and depend on their exact number and order. Nothing here opens a database or keeps state
 * between calls. Later layouts are assembled from the version number, while 1, 10 and 24 are
 * written out, 10 on top of 1.
 */
#include "legacy_database_fixture.h"

#include <string>

namespace ledrix::testing {

namespace {

// Steps done at `version`: step N ran when version > N.
bool after(int version, int step) {
    // Step N takes the data from version N to N + 1, so the comparison is strict: after(33, 33) is
    // false because a version 33 database still waits for step 33, and after(34, 33) is true. With
    // >= the columns that depend on it would appear one version early.
    return version > step;
}

// Accounts split by kind, as versions 26 to 37 hold them; from version 38 legacySchema creates a
// single balance table instead of calling this. Compared with legacySchema24 the type keys and
// createdByUser are gone, and the limit column of liabilities is called limitSum. The balanceType
// defaults 0, 1 and 2 differ by table, so a row inserted without that column still gets its own
// table's value.
std::string accountTables(int version) {
    // The count columns are INTEGER up to version 33 and REAL from 34 on. The one word is spliced
    // into both assets and liabilities, so the two tables change type together.
    const std::string count = after(version, 33) ? "REAL" : "INTEGER";
    return "CREATE TABLE `cashFlow` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL "
           "DEFAULT 0, `description` TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0, "
           "`currencyKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER "
           "DEFAULT 0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '', `ofxAccountId` TEXT "
           "DEFAULT '', `ofxBankId` TEXT DEFAULT '');\n"
           "CREATE TABLE `assets` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL "
           "DEFAULT 0, `count` " +
           count +
           " NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0, "
           "`currencyKey` TEXT DEFAULT '', `isQuantitative` INTEGER DEFAULT 1, `indexNumber` "
           "INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 1, `cashFlowPrimaryKey` TEXT, `name` "
           "TEXT DEFAULT '', `imageName` TEXT DEFAULT '');\n"
           "CREATE TABLE `liabilities` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT "
           "NULL DEFAULT 0, `count` " +
           count +
           " NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0, "
           "`currencyKey` TEXT DEFAULT '', `isQuantitative` INTEGER DEFAULT 1, `indexNumber` "
           "INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 2, `cashFlowPrimaryKey` TEXT, "
           "`limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', `imageName` TEXT "
           "DEFAULT '');\n";
}

} // namespace

// The nine built-in types, the default currency and the service row.
std::string builtInRows(int version) {
    // The first two inserts list no columns and need tables of exactly four and seven columns. The
    // service insert names its two because that table grows with the version, and the rest then
    // take their defaults. The type keys are repeated as literals in the transactionTypePrimaryKey
    // values of the books, so a key changed here alone would leave those transactions pointing to
    // no type.
    return "INSERT INTO `transactionType` VALUES "
           "('CEAFD00D-D319-4311-B405-A58CC28848D6', 'Expense', '101', 0), "
           "('24715B86-D04C-48E5-9D64-97C7281ECDF4', 'Income', '102', 1), "
           "('544456D8-7DD7-4ED7-AB13-31FAB5A18E6E', 'Transfer', '103', 2), "
           "('18FA1777-6B4C-497D-83FE-8AA32E54D470', 'Asset purchase', '104', 3), "
           "('8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC', 'Asset sale', '105', 4), "
           "('09867C96-F234-4B34-8A3B-E907F087D318', 'Loan received', '106', 5), "
           "('34B65126-F1C7-4093-B3A3-704AB4130CFC', 'Loan payment', '107', 6), "
           "('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'Opening balance', '111', 7), "
           "('F9EA3B78-2BED-11DE-829A-8CA455D89593', 'Balance adjustment', '111', 8);\n"
           "INSERT INTO `currency` VALUES ('USD', 'US Dollar', '$', 1, 1, 1, 1);\n"
           "INSERT INTO `service` (`versionNumber`, `currencyUpdate`) VALUES (" +
           std::to_string(version) + ", '2013-01-02 10:00:00 -0500');\n";
}

// The legacy model as steps 1 to 23 leave it (data version 24): accounts by kind with their type
// tables, budget lines in `income` and `outcome` with plan periods and scheduled amounts, all
// transactions in `transaction`. Columns added by the steps stand at the end in step order.
std::string legacySchema24() {
    // No table declares a foreign key, so links between rows are only text and a mistyped key in a
    // book loads without an error. A plan hangs on two such links: planItem.parentPrimaryKey names
    // an income or outcome row, and planDetailItem.planItemPrimaryKey names the planItem. The
    // names transaction and limit are SQL keywords and need their backquotes. legacyBook24 fills
    // classType, periodicity and planDetailItem by position, so a column added or moved here has
    // to be matched there. The inserts come last because they need the tables above them.
    return R"sql(
CREATE TABLE `service` (`versionNumber` INTEGER, `showInformation` INTEGER DEFAULT 1,
  `currencyUpdate` TEXT DEFAULT '');
CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL DEFAULT '',
  `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT 1.0000,
  `isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL DEFAULT 0,
  `isGeneral` INTEGER NOT NULL DEFAULT 0);
CREATE TABLE `cashFlowType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `assetsType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `liabilitiesType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT,
  `imageName` TEXT);
CREATE TABLE `incomeType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `outcomeType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `categoryType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT);
CREATE TABLE `cashFlow` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `description` TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0, `indexNumber` INTEGER DEFAULT 0,
  `cashFlowTypePrimaryKey` TEXT, `currencyKey` TEXT DEFAULT '', `createdByUser` INTEGER DEFAULT 0,
  `balanceType` INTEGER DEFAULT 0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '',
  `ofxAccountId` TEXT DEFAULT '', `ofxBankId` TEXT DEFAULT '');
CREATE TABLE `assets` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
  `isDeleted` INTEGER DEFAULT 0, `assetsTypePrimaryKey` TEXT, `currencyKey` TEXT DEFAULT '',
  `createdByUser` INTEGER DEFAULT 0, `isQuantitative` INTEGER DEFAULT 1,
  `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 1, `cashFlowPrimaryKey` TEXT,
  `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '');
CREATE TABLE `liabilities` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
  `isDeleted` INTEGER DEFAULT 0, `liabilitiesTypePrimaryKey` TEXT, `currencyKey` TEXT DEFAULT '',
  `createdByUser` INTEGER DEFAULT 0, `isQuantitative` INTEGER DEFAULT 1,
  `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 2, `cashFlowPrimaryKey` TEXT,
  `limit` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '');
CREATE TABLE `income` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL, `description` TEXT,
  `date` TEXT, `incomeTypePrimaryKey` TEXT, `isDeleted` INTEGER DEFAULT 0,
  `currencyKey` TEXT DEFAULT '', `categoryTypePrimaryKey` TEXT DEFAULT '',
  `beginDate` TEXT DEFAULT '', `endDate` TEXT DEFAULT '', `periodicityType` INTEGER DEFAULT 0,
  `createdByUser` INTEGER DEFAULT 0, `categoryPrimaryKey` TEXT DEFAULT '',
  `classTypePrimaryKey` TEXT DEFAULT '', `autoContinue` INTEGER DEFAULT 0);
CREATE TABLE `outcome` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL, `description` TEXT,
  `date` TEXT, `outcomeTypePrimaryKey` TEXT, `isDeleted` INTEGER DEFAULT 0,
  `currencyKey` TEXT DEFAULT '', `categoryTypePrimaryKey` TEXT DEFAULT '',
  `beginDate` TEXT DEFAULT '', `endDate` TEXT DEFAULT '', `periodicityType` INTEGER DEFAULT 0,
  `createdByUser` INTEGER DEFAULT 0, `categoryPrimaryKey` TEXT DEFAULT '',
  `classTypePrimaryKey` TEXT DEFAULT '', `autoContinue` INTEGER DEFAULT 0);
CREATE TABLE `transaction` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
  `transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT,
  `assetsPrimaryKey` TEXT, `liabilitiesPrimaryKey` TEXT, `assetsTypePrimaryKey` TEXT,
  `liabilitiesTypePrimaryKey` TEXT, `incomePrimaryKey` TEXT, `outcomePrimaryKey` TEXT,
  `registered` INTEGER DEFAULT 1, `indexNumber` INTEGER DEFAULT 0, `secondSum` REAL DEFAULT 0,
  `createdByUser` INTEGER DEFAULT 0, `categoryPrimaryKey` TEXT DEFAULT '',
  `classTypePrimaryKey` TEXT DEFAULT '', `interest` REAL NOT NULL DEFAULT 0.0,
  `principal` REAL NOT NULL DEFAULT 0.0, `extraPayment` REAL NOT NULL DEFAULT 0.0,
  `isQuantitative` INTEGER DEFAULT 1, `isCashFlowBalance` INTEGER DEFAULT 0,
  `isBalanceChange` INTEGER DEFAULT 0, `ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '',
  `ofxSIC` TEXT DEFAULT '', `ofxTRNTYPE` TEXT DEFAULT '', `ofxPAYEEID` TEXT DEFAULT '',
  `ofxNAME` TEXT DEFAULT '', `ofxMEMO` TEXT DEFAULT '', `transactionClassType` INTEGER DEFAULT 0,
  `periodicityPrimaryKey` TEXT DEFAULT '');
CREATE TABLE `transactionType` (`primaryKey` TEXT, `name` TEXT, `imageName` TEXT,
  `identifier` INTEGER);
CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
  `parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0,
  `beginDate` TEXT NOT NULL DEFAULT '', `endDate` TEXT NOT NULL DEFAULT '',
  `autoTransaction` INTEGER DEFAULT 0, `cashFlowPrimaryKey` TEXT,
  `periodicityPrimaryKey` TEXT DEFAULT '', `isIncome` INTEGER DEFAULT 1,
  `currencyKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '',
  `payeePrimaryKey` TEXT DEFAULT '');
CREATE TABLE `planDetailItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
  `planItemPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0,
  `date` TEXT NOT NULL DEFAULT '', `transactionCompleted` INTEGER DEFAULT 0);
CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` TEXT,
  `parentPrimaryKey` TEXT, `description` TEXT, `hidden` INTEGER DEFAULT 0,
  `currencyKey` TEXT DEFAULT '');
CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0);
CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL,
  `liabilitiesPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL,
  `categoryPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL,
  `categoryPrimaryKey` TEXT NOT NULL);
CREATE TABLE `ofxFile` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `fileName` TEXT NOT NULL DEFAULT '',
  `loadDate` TEXT NOT NULL DEFAULT '', `lastUseDate` TEXT NOT NULL DEFAULT '',
  `recordsCount` INTEGER DEFAULT 0, `importedRecordsCount` INTEGER DEFAULT 0);
CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT, `email` TEXT, `description` TEXT);
CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL, `keyWord` TEXT NOT NULL PRIMARY KEY);
CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY,
  `periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` INTEGER NOT NULL);
)sql" + builtInRows(24);
}

// Assembles the script for a version from 26 on by asking after() about each later change. Version
// 31 gets a service table with versionName but no DesktopVersion, the three account tables, an ofx
// table with onlineAccountId, and no sync tables. Version 39 gets balance in place of the account
// tables, and autoUpdateCurrency, but not yet balanceAdjasmentPK, which needs 40. The transactions
// stand in a table named transactions here, not transaction as in the written-out layouts.
std::string legacySchema(int version) {
    // Each version up to 25 gets the one written-out layout, and its service row says 24 whatever
    // number was passed in. The layouts of versions 1 and 10 have functions of their own,
    // legacySchema1 and legacySchema10, and are not reached from here.
    if (version <= 25) {
        return legacySchema24();
    }
    // A CREATE TABLE statement may be spread over several appends, so the order of the appends is
    // the order of the columns, and the closing parenthesis has to follow the last optional one.
    std::string script;
    // The service row.
    script += "CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` TEXT DEFAULT ''";
    // Each fragment begins with its own comma, so a skipped one leaves no gap in the list. Version
    // 32 takes the first two of these and ends with versionName and DesktopVersion; version 39
    // takes all five.
    if (after(version, 30)) {
        script += ", `versionName` TEXT DEFAULT ''";
    }
    if (after(version, 31)) {
        script += ", `DesktopVersion` INTEGER DEFAULT 1";
    }
    if (after(version, 33)) {
        script += ", `syncCount` INTEGER DEFAULT 0";
    }
    // Step 37 brings these notification columns together with the localNotification table further
    // down; both rest on the same test and have to move together.
    if (after(version, 37)) {
        script += ", `showLocalNotifications` INTEGER DEFAULT 1, `notifiedSettings` INTEGER "
                  "DEFAULT 0";
    }
    if (after(version, 38)) {
        script += ", `autoUpdateCurrency` INTEGER DEFAULT 0";
    }
    script += ");\n";

    // From version 38 one balance table replaces the three account tables. It has limitSum for
    // each account but no date, count, isQuantitative, cashFlowPrimaryKey or OFX ids, so
    // statements written against cashFlow, assets or liabilities fail on it. This is why
    // legacyBook31 and legacyBook39 can't be exchanged.
    if (after(version, 37)) {
        script += "CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT "
                  "NULL DEFAULT 0, `description` TEXT, `isDeleted` INTEGER DEFAULT 0, "
                  "`currencyKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, `balanceType` "
                  "INTEGER DEFAULT 0, `limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT "
                  "'', `imageName` TEXT DEFAULT '');\n";
    } else {
        // The type of count still depends on the version within this range: INTEGER up to 33, REAL
        // from 34 to 37.
        script += accountTables(version);
    }

    // The std::string around the first literal is needed because the conditional yields a plain
    // character pointer, and two pointers can't be joined with +. The count column follows the
    // same step 33 test as in accountTables, so a transaction and the asset it refers to agree on
    // the type.
    script += std::string("CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                          "`sum` REAL NOT NULL DEFAULT 0, `count` ") +
              (after(version, 33) ? "REAL" : "INTEGER") +
              " NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, "
              "`transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT, "
              "`secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` TEXT, `liabilitiesPrimaryKey` "
              "TEXT, `secondSum` REAL DEFAULT 0, `categoryPrimaryKey` TEXT DEFAULT '', "
              "`classTypePrimaryKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, `interest` "
              "REAL NOT NULL DEFAULT 0.0, `principal` REAL NOT NULL DEFAULT 0.0, `extraPayment` "
              "REAL NOT NULL DEFAULT 0.0, `isQuantitative` INTEGER DEFAULT 1, `ofxId` TEXT "
              "DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '', `transactionClassType` INTEGER "
              "DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0, `periodicityPrimaryKey` TEXT "
              "DEFAULT ''";
    // legacyBook31 and legacyBook39 both name these two columns, so neither loads below version
    // 28. They tie a stored occurrence to the planned transaction it belongs to: in legacyBook31
    // t-rent-feb names t-rent and repeats its own date as planDate.
    if (after(version, 27)) {
        script += ", `planPrimaryKey` TEXT DEFAULT '', `planDate` TEXT DEFAULT ''";
    }
    // Transactions get isDeleted at step 37, four steps after category, classType and payee get
    // theirs at step 33. Versions 34 to 37 have the column in those three tables but not here.
    if (after(version, 37)) {
        script += ", `isDeleted` INTEGER DEFAULT 0";
    }
    // Step 39 is the last change this function tests for. Version 40 is the first with this
    // column, and a higher number yields the same tables and differs only in the number written to
    // the service row.
    if (after(version, 39)) {
        script += ", `balanceAdjasmentPK` TEXT DEFAULT ''";
    }
    script += ");\n";

    // Empty up to version 33, so the three tables that append it then end right after their last
    // fixed column. Its leading comma makes it valid only behind another column. It stands last
    // and shifts nothing, yet an insert without a column list would fail for want of one value;
    // legacyBook31 names its columns in all three tables and loads on both forms.
    const std::string softDelete = after(version, 33) ? ", `isDeleted` INTEGER DEFAULT 0" : "";
    script += "CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT "
              "NULL, `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` "
              "TEXT, `parentPrimaryKey` TEXT, `description` TEXT, `hidden` INTEGER DEFAULT 0, "
              "`currencyKey` TEXT DEFAULT ''" +
              softDelete + ");\n";
    script += "CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT "
              "NULL, `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0" +
              softDelete + ");\n";
    script += "CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT "
              "NULL, `imageName` TEXT, `email` TEXT, `description` TEXT" +
              softDelete + ");\n";
    // Neither table depends on the version, which lets builtInRows fill both by position. The
    // primaryKey of transactionType is not declared as a key, so running the built-in rows twice
    // would double the types silently, while the second USD row would be refused by the key of
    // currency.
    script += "CREATE TABLE `transactionType` (`primaryKey` TEXT, `name` TEXT, `imageName` TEXT, "
              "`identifier` INTEGER);\n"
              "CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL "
              "DEFAULT '', `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT "
              "1.0000, `isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL "
              "DEFAULT 0, `isGeneral` INTEGER NOT NULL DEFAULT 0);\n";
    // The endDate column exists from version 37 and has a default. legacyBook31 and legacyBook39
    // name the other four columns, so their rules load with or without it and leave endDate empty.
    script += std::string("CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY, "
                          "`periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, "
                          "`count` INTEGER NOT NULL") +
              (after(version, 36) ? ", `endDate` TEXT NOT NULL DEFAULT ''" : "") + ");\n";
    // A plan item no longer belongs to an income or outcome row, tables this layout doesn't have:
    // legacyBook31 puts a category key, cat-groceries, in parentPrimaryKey. The columns
    // autoTransaction and cashFlowPrimaryKey of legacySchema24 are gone, and so is the
    // planDetailItem table. In keyWords the word itself is the primary key, so one word can belong
    // to one category only.
    script += "CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
              "`parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0, "
              "`beginDate` TEXT NOT NULL DEFAULT '', `endDate` TEXT NOT NULL DEFAULT '', "
              "`periodicityPrimaryKey` TEXT DEFAULT '', `isIncome` INTEGER DEFAULT 1, "
              "`currencyKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '', "
              "`payeePrimaryKey` TEXT DEFAULT '');\n"
              "CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL, "
              "`liabilitiesPrimaryKey` TEXT NOT NULL);\n"
              "CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL, "
              "`categoryPrimaryKey` TEXT NOT NULL);\n"
              "CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL, "
              "`categoryPrimaryKey` TEXT NOT NULL);\n"
              "CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL, `keyWord` TEXT NOT NULL "
              "PRIMARY KEY);\n";
    // The branches differ in more than added tables: from version 38 ofx has no onlineAccountId,
    // and ofxFile is not created at all. An ofx insert without a column list therefore fits one
    // side only; the eight values in legacyBook31 need the layout of the else branch.
    if (after(version, 37)) {
        script += "CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL "
                  "DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL DEFAULT "
                  "'', `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '', `date` "
                  "TEXT NOT NULL DEFAULT '');\n"
                  "CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                  "`transactionPrimaryKey` TEXT DEFAULT '', `fireDate` TEXT NOT NULL, "
                  "`repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT '');\n";
    } else {
        // Version 26 has no ofx table yet, so this append adds nothing there and only ofxFile is
        // created. Versions 27 to 37 have both tables.
        script +=
            after(version, 26)
                ? "CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL "
                  "DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL DEFAULT "
                  "'', `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '', "
                  "`onlineAccountId` TEXT NOT NULL DEFAULT '', `date` TEXT NOT NULL DEFAULT '');\n"
                : "";
        script += "CREATE TABLE `ofxFile` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `fileName` TEXT "
                  "NOT NULL DEFAULT '', `loadDate` TEXT NOT NULL DEFAULT '', `lastUseDate` TEXT "
                  "NOT NULL DEFAULT '', `recordsCount` INTEGER DEFAULT 0, `importedRecordsCount` "
                  "INTEGER DEFAULT 0);\n";
    }
    // The sync tables exist from version 34, the same step that adds syncCount to service, and the
    // books leave them empty. deletedElements gets one more column at step 39, together with
    // balanceAdjasmentPK in transactions, so those two tests belong together.
    if (after(version, 33)) {
        script +=
            "CREATE TABLE `deviceSync` (`deviceId` TEXT PRIMARY KEY NOT NULL, `syncCount` "
            "INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0);\n"
            "CREATE TABLE `deletedElements` (`itemId` TEXT PRIMARY KEY NOT NULL, "
            "`tableName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE "
            "DEFAULT 0" +
            std::string(after(version, 39) ? ", `itemBalanceAdjasmentID` TEXT DEFAULT ''" : "") +
            ");\n"
            "CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT "
            "DEFAULT '', `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0);\n";
    }

    // The rows come last because their tables must exist by then. The number passed on is the one
    // the columns were chosen by, so the layout and the version in the service row agree.
    script += builtInRows(version);
    return script;
}

// The script doesn't vary with the version; it fits 28 to 37, which have planPrimaryKey, separate
// account tables and an eight-column ofx. The rent dates come from stepping by month: 31 January
// plus one month is 31 February, which runs over to 3 March in 2013, and the next month gives 3
// April. The Visa spending is booked on side-visa, which liability-visa names in
// cashFlowPrimaryKey; the asset House fund has no such key and shares only its name with
// side-fund. The rule rule-monthly serves both t-rent and plan-food, while the other rules have
// one transaction each.
std::string legacyBook31(int version) {
    (void)version;
    // Dates in the suites' zone (EST, -0500; EDT, -0400 from 10 March 2013). "Now" is
    // 2013-01-16 10:00 EST.
    return R"sql(
INSERT INTO `cashFlow` (primaryKey, sum, description, date, isDeleted, currencyKey, indexNumber,
  balanceType, name, imageName) VALUES
  ('cash-wallet', 200.0, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 0, 0, 'Wallet', '1'),
  ('cash-bank', 1000.0, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 1, 0, 'Bank', '2'),
  ('side-fund', 0, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 2, 1, 'House fund', ''),
  ('side-visa', 0, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 3, 2, 'Visa', '');
INSERT INTO `assets` (primaryKey, sum, count, description, date, isDeleted, currencyKey,
  isQuantitative, indexNumber, balanceType, cashFlowPrimaryKey, name, imageName) VALUES
  ('asset-fund', 300.0, 1, 'savings', '2012-12-01 09:00:00 -0500', 0, 'USD', 0, 0, 0, NULL,
   'House fund', '5'),
  ('asset-car', 8000.0, 1, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 0, 1, 1, NULL, 'Car', '6'),
  ('asset-shares', 10.0, 5, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 1, 2, 1, NULL, 'Shares',
   '7');
INSERT INTO `liabilities` (primaryKey, sum, count, description, date, isDeleted, currencyKey,
  isQuantitative, indexNumber, balanceType, cashFlowPrimaryKey, limitSum, name, imageName) VALUES
  ('liability-visa', 250.0, 1, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 0, 0, 1, 'side-visa',
   1000.0, 'Visa', '8'),
  ('liability-loan', 5000.0, 1, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 0, 1, 2, NULL, 0,
   'Mortgage', '9');
INSERT INTO `category` (primaryKey, name, imageName, flowType, defaultCashFlowPrimaryKey,
  parentPrimaryKey, description, hidden, currencyKey) VALUES
  ('cat-salary', 'Salary', '112', 1, '', '', '', 0, 'USD'),
  ('cat-food', 'Food', '107', 2, '', '', '', 0, 'USD'),
  ('cat-groceries', 'Groceries', '107', 2, '', 'cat-food', 'weekly', 0, 'USD');
INSERT INTO `payee` (primaryKey, name, imageName, email, description) VALUES
  ('payee-shop', 'Corner shop', '', '', '');
INSERT INTO `classType` (primaryKey, name, imageName, isDefault) VALUES
  ('class-personal', 'Personal', '111', 1);
INSERT INTO `periodicity` (primaryKey, periodicityType, isCustom, count) VALUES
  ('rule-none-1', 0, 0, 1), ('rule-none-2', 0, 0, 1), ('rule-none-3', 0, 0, 1),
  ('rule-none-4', 0, 0, 1), ('rule-none-5', 0, 0, 1), ('rule-none-6', 0, 0, 1),
  ('rule-none-7', 0, 0, 1), ('rule-none-8', 0, 0, 1), ('rule-none-9', 0, 0, 1),
  ('rule-none-10', 0, 0, 1), ('rule-none-11', 0, 0, 1), ('rule-none-12', 0, 0, 1),
  ('rule-monthly', 4, 0, 1), ('rule-template', 0, 0, 1), ('rule-planned', 0, 0, 1);
INSERT INTO `planItem` (primaryKey, parentPrimaryKey, sum, beginDate, endDate,
  periodicityPrimaryKey, isIncome, currencyKey) VALUES
  ('plan-food', 'cat-groceries', 300.004, '2013-01-01 00:00:00 -0500', '', 'rule-monthly', 0,
   'USD');
INSERT INTO `transactions` (primaryKey, sum, count, description, date, transactionTypePrimaryKey,
  cashFlowPrimaryKey, secondCashFlowPrimaryKey, assetsPrimaryKey, liabilitiesPrimaryKey, secondSum,
  categoryPrimaryKey, classTypePrimaryKey, interest, principal, extraPayment, payeePrimaryKey,
  transactionClassType, isBalanceChange, periodicityPrimaryKey, planPrimaryKey, planDate) VALUES
  -- Wallet: 100 + 80 - 30 + 50 = 200, as stored; a later second opening balance goes.
  ('t-wallet-open', 100, 0, '', '2012-12-02 09:00:00 -0500', 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593',
   'cash-wallet', '', '', '', 0, 'cat-food', 'class-personal', 0, 0, 0, '', 0, 0, 'rule-none-1', '',
   ''),
  ('t-wallet-open-2', 40, 0, '', '2012-12-20 09:00:00 -0500',
   'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'cash-wallet', '', '', '', 0, '', '', 0, 0, 0, '', 0, 0,
   'rule-none-2', '', ''),
  ('t-wallet-income', 80, 0, 'pay', '2012-12-05 18:00:00 GMT+0300',
   '24715B86-D04C-48E5-9D64-97C7281ECDF4', 'cash-wallet', 'cash-bank', '', '', 80,
   'cat-salary', 'class-personal', 0, 0, 0, '', 0, 0, 'rule-none-3', '', ''),
  ('t-wallet-expense', 29.999, 0, 'bread', '2012-12-06 12:00:00 -0500',
   'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash-wallet', '', '', '', 0, 'cat-groceries',
   'class-personal', 0, 0, 0, 'payee-shop', 0, 0, 'rule-none-4', '', ''),
  ('t-transfer', 50, 0, '', '2012-12-07 12:00:00 -0500', '544456D8-7DD7-4ED7-AB13-31FAB5A18E6E',
   'cash-bank', 'cash-wallet', '', '', 50, 'cat-food', '', 0, 0, 0, '', 0, 0, 'rule-none-5', '',
   ''),
  -- Bank: 500 + 400 - 50 = 850, stored 1000: an adjustment of 150.
  ('t-bank-open', 500, 0, '', '2012-12-01 10:00:00 -0500', 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593',
   'cash-bank', '', '', '', 0, '', '', 0, 0, 0, '', 0, 0, 'rule-none-6', '', ''),
  ('t-bank-income', 400, 0, '', '2012-12-03 10:00:00 -0500', '24715B86-D04C-48E5-9D64-97C7281ECDF4',
   'cash-bank', '', '', '', 0, 'cat-salary', '', 0, 0, 0, '', 0, 0, 'rule-none-7', '', ''),
  -- Car: bought on the bank's books without a balance change; no opening balance.
  ('t-car-buy', 7000, 0, '', '2012-12-10 10:00:00 -0500', '18FA1777-6B4C-497D-83FE-8AA32E54D470',
   'cash-bank', '', 'asset-car', '', 0, '', '', 0, 0, 0, '', 0, 1, 'rule-none-8', '', ''),
  -- Mortgage: received 6000, paid 1000 of principal.
  ('t-loan-in', 6000, 0, '', '2012-12-11 10:00:00 -0500', '09867C96-F234-4B34-8A3B-E907F087D318',
   'cash-bank', '', '', 'liability-loan', 0, '', '', 0, 0, 0, '', 0, 1, 'rule-none-9', '', ''),
  ('t-loan-pay', 1100, 0, '', '2012-12-12 10:00:00 -0500', '34B65126-F1C7-4093-B3A3-704AB4130CFC',
   'cash-bank', '', '', 'liability-loan', 0, '', '', 100, 1000, 0, '', 0, 0, 'rule-none-10', '',
   ''),
  -- Visa: spent 250 on the card.
  ('t-visa-spend', 250, 0, '', '2012-12-13 10:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'side-visa', '', '', '', 0, 'cat-food', '', 0, 0, 0, '', 0, 0, 'rule-none-11', '', ''),
  -- A template and a planned monthly payment with two occurrences stored at stepped dates.
  ('t-template', 12, 0, 'coffee', '2012-12-14 10:00:00 -0500',
   'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash-wallet', '', '', '', 0, 'cat-food', '', 0, 0, 0,
   '', 4, 0, 'rule-template', '', ''),
  ('t-rent', 700, 0, 'rent', '2013-01-31 12:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-bank', '', '', '', 0, 'cat-food', '', 0, 0, 0, '', 1, 0, 'rule-monthly', '', ''),
  ('t-rent-feb', 0, 0, '', '2013-03-03 12:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-bank', '', '', '', 0, 'cat-food', '', 0, 0, 0, '', 1, 0, 'rule-none-12', 't-rent',
   '2013-03-03 12:00:00 -0500'),
  ('t-rent-mar', 0, 0, '', '2013-04-03 12:00:00 -0400', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-bank', '', '', '', 0, 'cat-food', '', 0, 0, 0, '', 1, 0, 'rule-planned', 't-rent',
   '2013-04-03 12:00:00 -0400');
INSERT INTO `ofx` VALUES ('FIT-1', '', 'DEBIT', '', 'Corner shop', '', 'acct-1',
  '2012-12-06 12:00:00 -0500');
INSERT INTO `ofxFile` (primaryKey, fileName) VALUES ('file-1', 'statement.ofx');
INSERT INTO `keyWords` VALUES ('cat-groceries', 'BREAD');
INSERT INTO `balanceOutcomeCategory` VALUES ('cash-wallet', 'cat-food');
)sql";
}

// Inserts into the single balance table, so it needs a legacySchema script of version 38 or later.
// Columns left out take their defaults, and description in transactions, which has none, becomes
// NULL. The book has no categories, payees or classes, and its transactions keep the empty default
// for those keys.
std::string legacyBook39() {
    // Stored sums and transactions differ by a different amount for each account. The wallet has
    // 100 + 10 = 110 against 120, a gap of 10; the purse has 50 against 50.004, less than a cent;
    // the Visa has 200 spent against 300. The purse's 50 leaves out t-unreadable, whose
    // transactionClassType 4 is also that of t-template in legacyBook31, and whose date holds
    // words instead of a date. t-card has a planDate but an empty planPrimaryKey.
    return R"sql(
INSERT INTO `balance` (primaryKey, sum, description, isDeleted, currencyKey, indexNumber,
  balanceType, limitSum, name, imageName) VALUES
  ('cash-wallet', 120.0, '', 0, 'USD', 0, 0, 0, 'Wallet', '1'),
  ('cash-even', 50.004, '', 0, 'USD', 1, 0, 0, 'Purse', '1'),
  ('card-visa', 300.0, '', 0, 'USD', 0, 1, 1000, 'Visa', '8');
INSERT INTO `periodicity` (primaryKey, periodicityType, isCustom, count) VALUES
  ('rule-1', 0, 0, 1), ('rule-2', 0, 0, 1), ('rule-3', 0, 0, 1), ('rule-4', 0, 0, 1),
  ('rule-5', 0, 0, 1);
INSERT INTO `transactions` (primaryKey, sum, count, date, transactionTypePrimaryKey,
  cashFlowPrimaryKey, secondCashFlowPrimaryKey, secondSum, transactionClassType,
  periodicityPrimaryKey, planPrimaryKey, planDate) VALUES
  ('t-open', 100, 0, '2012-12-02 09:00:00 -0500', 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593',
   'cash-wallet', '', 0, 0, 'rule-1', '', ''),
  ('t-income', 10, 0, '2012-12-05 18:00:00 GMT+0300', '24715B86-D04C-48E5-9D64-97C7281ECDF4',
   'cash-wallet', '', 0, 0, 'rule-2', '', ''),
  ('t-unreadable', 5, 0, 'sometime last year', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-even', '', 0, 4, 'rule-3', '', ''),
  ('t-even-open', 50, 0, '2012-12-02 09:00:00 -0500', 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593',
   'cash-even', '', 0, 0, 'rule-4', '', ''),
  ('t-card', 200, 0, '2012-12-03 09:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'card-visa', '', 0, 0, 'rule-5', '', '2012-12-03 09:00:00 -0500');
)sql";
}

} // namespace ledrix::testing

namespace ledrix::testing {

// Goes with legacySchema24, the layout with income, outcome and the transaction table. In the
// liabilities insert limit is in backquotes although the other columns are not, because the bare
// word is an SQL keyword and would break the statement. The wallet adds up: 50 + 200 - 30 - 40 =
// 180, with the unregistered t-template of 12 left out. The card's 100 is that of t-card, booked
// on side-card, which card names in cashFlowPrimaryKey.
std::string legacyBook24() {
    // The budget lines have plans of different shapes. inc-salary has three month-long periods,
    // the last with 1200 instead of 1000 and an end offset of -0400, as daylight time has begun by
    // then. out-food has single days with gaps, 1, 3 and 10 January, and 20 instead of 10 on the
    // second. out-orphan has a period and a scheduled amount but no category. pd-1 and pd-2 lie in
    // one period, the earlier date completed and the later one open. cat-misc has flowType 0 and
    // is used by an income, t-pay, and an expense, t-misc.
    return R"sql(
INSERT INTO `cashFlowType` VALUES ('cft-cash', 'Cash', '1');
INSERT INTO `incomeType` VALUES ('it-salary', 'Salary', '112');
INSERT INTO `outcomeType` VALUES ('ot-food', 'Food', '107');
INSERT INTO `cashFlow` (primaryKey, sum, description, date, isDeleted, indexNumber,
  cashFlowTypePrimaryKey, currencyKey, balanceType, name, imageName) VALUES
  ('cash-wallet', 180.0, '', '2012-12-01 09:00:00 -0500', 0, 0, 'cft-cash', 'USD', 0, 'Wallet', '1'),
  ('side-card', 0, '', '2012-12-01 09:00:00 -0500', 0, 1, 'cft-cash', 'USD', 2, 'Visa', '');
INSERT INTO `liabilities` (primaryKey, sum, count, description, date, isDeleted, currencyKey,
  isQuantitative, indexNumber, balanceType, cashFlowPrimaryKey, `limit`, name, imageName) VALUES
  ('card', 100.0, 1, '', '2012-12-01 09:00:00 -0500', 0, 'USD', 0, 0, 1, 'side-card', 500.0,
   'Visa', '8');
INSERT INTO `category` (primaryKey, name, imageName, flowType, defaultCashFlowPrimaryKey,
  parentPrimaryKey, description, hidden, currencyKey) VALUES
  ('cat-salary', 'Salary', '112', 1, '', '', '', 0, 'USD'),
  ('cat-food', 'Food', '107', 2, '', '', '', 0, 'USD'),
  ('cat-groceries', 'Groceries', '107', 2, 'cash-wallet', 'cat-food', '', 0, 'USD'),
  ('cat-misc', 'Misc', '102', 0, '', '', '', 0, 'USD');
INSERT INTO `classType` VALUES ('class-personal', 'Personal', '111', 1);
INSERT INTO `income` (primaryKey, sum, incomeTypePrimaryKey, currencyKey, periodicityType,
  categoryPrimaryKey, classTypePrimaryKey, autoContinue) VALUES
  ('inc-salary', 1000, 'it-salary', 'USD', 4, 'cat-salary', 'class-personal', 1);
INSERT INTO `outcome` (primaryKey, sum, outcomeTypePrimaryKey, currencyKey, periodicityType,
  categoryPrimaryKey, classTypePrimaryKey, autoContinue) VALUES
  ('out-food', 10, 'ot-food', 'USD', 1, 'cat-groceries', '', 0),
  ('out-orphan', 5, 'ot-food', 'USD', 4, '', '', 0);
INSERT INTO `planItem` (primaryKey, parentPrimaryKey, sum, beginDate, endDate, autoTransaction,
  cashFlowPrimaryKey) VALUES
  ('pi-jan', 'inc-salary', 1000, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500', 1,
   'cash-wallet'),
  ('pi-feb', 'inc-salary', 1000, '2013-02-01 00:00:00 -0500', '2013-02-28 00:00:00 -0500', 1,
   'cash-wallet'),
  ('pi-mar', 'inc-salary', 1200, '2013-03-01 00:00:00 -0500', '2013-03-31 00:00:00 -0400', 1,
   'cash-wallet'),
  ('pf-1', 'out-food', 10, '2013-01-01 00:00:00 -0500', '2013-01-01 00:00:00 -0500', 0, NULL),
  ('pf-2', 'out-food', 20, '2013-01-03 00:00:00 -0500', '2013-01-03 00:00:00 -0500', 0, NULL),
  ('pf-3', 'out-food', 10, '2013-01-10 00:00:00 -0500', '2013-01-10 00:00:00 -0500', 0, NULL),
  ('po-1', 'out-orphan', 5, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500', 0, NULL);
INSERT INTO `planDetailItem` VALUES
  ('pd-1', 'pi-jan', 1000, '2013-01-25 09:00:00 -0500', 0),
  ('pd-2', 'pi-jan', 1000, '2013-01-24 09:00:00 -0500', 1),
  ('pd-3', 'pf-1', 10, '2013-01-01 12:00:00 -0500', 0),
  ('pd-4', 'po-1', 5, '2013-01-02 12:00:00 -0500', 0);
INSERT INTO `periodicity` VALUES ('rule-1', 0, 0, 1), ('rule-2', 0, 0, 1), ('rule-3', 0, 0, 1),
  ('rule-4', 0, 0, 1), ('rule-5', 0, 0, 1), ('rule-6', 0, 0, 1);
INSERT INTO `transaction` (primaryKey, sum, count, description, date, transactionTypePrimaryKey,
  cashFlowPrimaryKey, secondCashFlowPrimaryKey, assetsPrimaryKey, liabilitiesPrimaryKey,
  registered, categoryPrimaryKey, classTypePrimaryKey, ofxId, ofxNAME, transactionClassType,
  periodicityPrimaryKey, isQuantitative) VALUES
  ('t-open', 50, 0, '', '2012-12-01 10:00:00 -0500', 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593',
   'cash-wallet', '', '', '', 1, '', '', '', '', 0, 'rule-1', 0),
  ('t-pay', 200, 0, 'pay', '2012-12-05 18:00:00 GMT+0300', '24715B86-D04C-48E5-9D64-97C7281ECDF4',
   'cash-wallet', '', '', '', 1, 'cat-misc', 'class-personal', 'FIT-9', 'Employer', 3, 'rule-2', 0),
  ('t-misc', 30, 0, '', '2012-12-06 12:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', '', '', '', 1, 'cat-misc', '', '', '', 0, 'rule-3', 0),
  ('t-food', 40, 0, '', '2012-12-07 12:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', '', '', '', 1, 'cat-food', '', '', '', 0, 'rule-4', 0),
  ('t-card', 100, 0, '', '2012-12-08 12:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'side-card', '', '', '', 1, 'cat-groceries', '', '', '', 0, 'rule-5', 0),
  ('t-template', 12, 0, 'coffee', '2012-12-09 12:00:00 -0500',
   'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash-wallet', '', '', '', 0, 'cat-groceries', '', '',
   '', 4, 'rule-6', 0);
INSERT INTO `balanceOutcomeCategory` VALUES ('cash-wallet', 'cat-misc');
)sql";
}

} // namespace ledrix::testing

namespace ledrix::testing {

// Accounts have no name column here: a name is reached through the type key, for example from
// cashFlow.cashFlowTypePrimaryKey to cashFlowType. There are no currencies or categories either,
// and a transaction points directly to an income or outcome row. legacySchema10 is built on this
// string, so a change here alters that layout too, along with the column counts that legacyBook1
// and legacyBook10 rely on.
std::string legacySchema1() {
    // The script writes its own rows instead of calling builtInRows, which needs a currency table
    // and a currencyUpdate column that this layout doesn't have. The seven types have the same
    // keys and identifiers 0 to 6 as there; 7 and 8, the opening balance and the balance
    // adjustment, are absent, and legacyBook1 has no such transactions. The service table gets its
    // single row here, which legacySchema10 later updates rather than inserting another.
    return R"sql(
CREATE TABLE `service` (`versionNumber` INTEGER);
CREATE TABLE `cashFlowType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `assetsType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `liabilitiesType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT,
  `imageName` TEXT);
CREATE TABLE `incomeType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `outcomeType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `cashFlow` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `description` TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0, `indexNumber` INTEGER DEFAULT 0,
  `cashFlowTypePrimaryKey` TEXT);
CREATE TABLE `assets` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
  `isDeleted` INTEGER DEFAULT 0, `assetsTypePrimaryKey` TEXT);
CREATE TABLE `liabilities` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
  `isDeleted` INTEGER DEFAULT 0, `liabilitiesTypePrimaryKey` TEXT);
CREATE TABLE `income` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL, `description` TEXT,
  `date` TEXT, `incomeTypePrimaryKey` TEXT, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `outcome` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL, `description` TEXT,
  `date` TEXT, `outcomeTypePrimaryKey` TEXT, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `transaction` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
  `transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT,
  `assetsPrimaryKey` TEXT, `liabilitiesPrimaryKey` TEXT, `assetsTypePrimaryKey` TEXT,
  `liabilitiesTypePrimaryKey` TEXT, `incomePrimaryKey` TEXT, `outcomePrimaryKey` TEXT,
  `registered` INTEGER DEFAULT 1, `indexNumber` INTEGER DEFAULT 0);
CREATE TABLE `transactionType` (`primaryKey` TEXT, `name` TEXT, `imageName` TEXT,
  `identifier` INTEGER);
INSERT INTO `transactionType` VALUES
  ('CEAFD00D-D319-4311-B405-A58CC28848D6', 'Expense', '101', 0),
  ('24715B86-D04C-48E5-9D64-97C7281ECDF4', 'Income', '102', 1),
  ('544456D8-7DD7-4ED7-AB13-31FAB5A18E6E', 'Transfer', '103', 2),
  ('18FA1777-6B4C-497D-83FE-8AA32E54D470', 'Asset purchase', '104', 3),
  ('8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC', 'Asset sale', '105', 4),
  ('09867C96-F234-4B34-8A3B-E907F087D318', 'Loan received', '106', 5),
  ('34B65126-F1C7-4093-B3A3-704AB4130CFC', 'Loan payment', '107', 6);
INSERT INTO `service` VALUES (1);
)sql";
}

// No insert lists its columns, so the book loads only on the exact tables of legacySchema1: a
// cashFlow row has seven values, while legacySchema10 has two more columns there. A transaction
// row needs all sixteen values; the last but one is registered, which is 0 for t-template alone.
std::string legacyBook1() {
    // Some type names repeat under different keys: Cash, Mortgage and Food exist twice with
    // different images, and the rows in use point to the second of each pair, so matching by name
    // and by key can give different answers. Counted from zero, the wallet's transactions give 500
    // - 120 + 50 = 430 against a stored 310, with the unregistered t-template left out and no
    // opening balance row for the difference of 120. The dates come in three forms, with -0500,
    // GMT+0300 and GMT-0500.
    return R"sql(
INSERT INTO `cashFlowType` VALUES ('cft-cash', 'Cash', '1'), ('cft-cash-2', 'Cash', '2'),
  ('cft-bank', 'Bank', '3');
INSERT INTO `assetsType` VALUES ('at-car', 'Car', '6'), ('at-shares', 'Shares', '7');
INSERT INTO `liabilitiesType` VALUES ('lt-mortgage', 'Mortgage', '9'),
  ('lt-mortgage-2', 'Mortgage', '10');
INSERT INTO `incomeType` VALUES ('it-salary', 'Salary', '112');
INSERT INTO `outcomeType` VALUES ('ot-food', 'Food', '107'), ('ot-food-2', 'Food', '108'),
  ('5AAF77B0-C5BC-406D-894E-54FD8F51B78A', 'Rent', '128');
INSERT INTO `cashFlow` VALUES
  ('cash-wallet', 310.0, '', '2012-11-01 09:00:00 -0500', 0, 0, 'cft-cash-2'),
  ('cash-bank', 2000.0, '', '2012-11-02 09:00:00 -0500', 0, 1, 'cft-bank');
INSERT INTO `assets` VALUES
  ('asset-car', 8000.0, 1, '', '2012-11-03 09:00:00 -0500', 0, 'at-car'),
  ('asset-shares', 10.0, 5, '', '2012-11-04 09:00:00 -0500', 0, 'at-shares');
INSERT INTO `liabilities` VALUES
  ('loan', 1000.0, 1, '', '2012-11-05 09:00:00 -0500', 0, 'lt-mortgage-2');
INSERT INTO `income` VALUES ('inc-salary', 1000, '', '', 'it-salary', 0);
INSERT INTO `outcome` VALUES ('out-food', 300, '', '', 'ot-food-2', 0),
  ('out-rent', 700, '', '', '5AAF77B0-C5BC-406D-894E-54FD8F51B78A', 0);
INSERT INTO `transaction` VALUES
  ('t-pay', 500, 0, 'pay', '2012-12-05 18:00:00 GMT+0300', '24715B86-D04C-48E5-9D64-97C7281ECDF4',
   'cash-wallet', '', '', '', '', '', 'inc-salary', '', 1, 0),
  ('t-food', 120, 0, '', '2012-12-06 12:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', '', '', '', '', '', '', 'out-food', 1, 0),
  ('t-transfer', 50, 0, '', '2012-12-07 12:00:00 -0500', '544456D8-7DD7-4ED7-AB13-31FAB5A18E6E',
   'cash-bank', 'cash-wallet', '', '', '', '', '', '', 1, 0),
  ('t-car', 8000, 0, '', '2012-12-08 12:00:00 -0500', '18FA1777-6B4C-497D-83FE-8AA32E54D470',
   'cash-bank', '', 'asset-car', '', 'at-car', '', '', '', 1, 0),
  ('t-loan', 1000, 0, '', '2012-12-09 12:00:00 -0500', '09867C96-F234-4B34-8A3B-E907F087D318',
   'cash-bank', '', '', 'loan', '', 'lt-mortgage-2', '', '', 1, 0),
  ('t-template', 12, 0, 'coffee', '2012-12-10 12:00:00 GMT-0500',
   'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash-wallet', '', '', '', '', '', '', 'out-food', 0,
   0);
)sql";
}

} // namespace ledrix::testing

namespace ledrix::testing {

// Starts from the complete version 1 script, rows included, and adds the later columns and tables
// on top. The service row already exists when its columns are added, so it takes their defaults, 1
// and an empty text, and the last statement raises its number from 1 to 10; without it the
// database would still call itself version 1. The currency row is inserted here because
// builtInRows is not called on this path, and the transaction types stay at the seven of version
// 1.
std::string legacySchema10() {
    // Each column stands where the step that added it put it: at the end, in step order.
    return legacySchema1() + R"sql(
ALTER TABLE `service` ADD COLUMN `showInformation` INTEGER DEFAULT 1;
ALTER TABLE `service` ADD COLUMN `currencyUpdate` TEXT DEFAULT '';
CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL DEFAULT '',
  `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT 1.0000,
  `isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL DEFAULT 0,
  `isGeneral` INTEGER NOT NULL DEFAULT 0);
ALTER TABLE `cashFlow` ADD COLUMN `currencyKey` TEXT DEFAULT '';
ALTER TABLE `income` ADD COLUMN `currencyKey` TEXT DEFAULT '';
ALTER TABLE `liabilities` ADD COLUMN `currencyKey` TEXT DEFAULT '';
ALTER TABLE `outcome` ADD COLUMN `currencyKey` TEXT DEFAULT '';
ALTER TABLE `assets` ADD COLUMN `currencyKey` TEXT DEFAULT '';
ALTER TABLE `transaction` ADD COLUMN `secondSum` REAL DEFAULT 0;
CREATE TABLE `categoryType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT);
ALTER TABLE `income` ADD COLUMN `categoryTypePrimaryKey` TEXT DEFAULT '';
ALTER TABLE `outcome` ADD COLUMN `categoryTypePrimaryKey` TEXT DEFAULT '';
ALTER TABLE `income` ADD COLUMN `beginDate` TEXT DEFAULT '';
ALTER TABLE `income` ADD COLUMN `endDate` TEXT DEFAULT '';
ALTER TABLE `income` ADD COLUMN `periodicityType` INTEGER DEFAULT 0;
ALTER TABLE `outcome` ADD COLUMN `beginDate` TEXT DEFAULT '';
ALTER TABLE `outcome` ADD COLUMN `endDate` TEXT DEFAULT '';
ALTER TABLE `outcome` ADD COLUMN `periodicityType` INTEGER DEFAULT 0;
CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
  `parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0,
  `beginDate` TEXT NOT NULL DEFAULT '', `endDate` TEXT NOT NULL DEFAULT '');
CREATE TABLE `planDetailItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
  `planItemPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0,
  `date` TEXT NOT NULL DEFAULT '');
ALTER TABLE `cashFlow` ADD COLUMN `createdByUser` INTEGER DEFAULT 0;
ALTER TABLE `income` ADD COLUMN `createdByUser` INTEGER DEFAULT 0;
ALTER TABLE `outcome` ADD COLUMN `createdByUser` INTEGER DEFAULT 0;
ALTER TABLE `assets` ADD COLUMN `createdByUser` INTEGER DEFAULT 0;
ALTER TABLE `liabilities` ADD COLUMN `createdByUser` INTEGER DEFAULT 0;
ALTER TABLE `transaction` ADD COLUMN `createdByUser` INTEGER DEFAULT 0;
CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` TEXT,
  `parentPrimaryKey` TEXT, `description` TEXT);
ALTER TABLE `income` ADD COLUMN `categoryPrimaryKey` TEXT DEFAULT '';
ALTER TABLE `outcome` ADD COLUMN `categoryPrimaryKey` TEXT DEFAULT '';
ALTER TABLE `transaction` ADD COLUMN `categoryPrimaryKey` TEXT DEFAULT '';
CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0);
ALTER TABLE `income` ADD COLUMN `classTypePrimaryKey` TEXT DEFAULT '';
ALTER TABLE `outcome` ADD COLUMN `classTypePrimaryKey` TEXT DEFAULT '';
ALTER TABLE `transaction` ADD COLUMN `classTypePrimaryKey` TEXT DEFAULT '';
INSERT INTO `currency` VALUES ('USD', 'US Dollar', '$', 1, 1, 1, 1);
UPDATE `service` SET `versionNumber` = 10;
)sql";
}

// Written for legacySchema10: cashFlow rows have nine values, category rows seven and planItem
// rows five, and legacySchema24 has more columns in each of these tables. The inserts into income,
// outcome and transaction name their columns and leave the others at the defaults.
std::string legacyBook10() {
    // The income rows run through periodicityType 0 to 4, and each has one plan item for January
    // 2013 with the same sum, so a line can be told by its amount: 10, 20, 30, 40 or 50. The
    // outcome rows have 3 and 4 only. Don't carry the codes over to later books: inc-month has 3
    // here, while rule-monthly has 4 in legacyBook31. Both accounts have indexNumber 0 and differ
    // in date, 1 and 20 November. Both templates are unregistered and belong to out-month, as does
    // t-food. No other row refers to the two classes.
    return R"sql(
INSERT INTO `classType` VALUES ('class-personal', 'Personal', '111', 1),
  ('class-business', 'Business', '112', 0);
INSERT INTO `cashFlowType` VALUES ('cft-cash', 'Cash', '1'), ('cft-bank', 'Bank', '3');
INSERT INTO `incomeType` VALUES ('it-salary', 'Salary', '112');
INSERT INTO `outcomeType` VALUES ('ot-food', 'Food', '107');
INSERT INTO `category` VALUES ('cat-salary', 'Salary', '', 1, '', '', ''),
  ('cat-food', 'Food', '', 2, '', '', '');
INSERT INTO `cashFlow` VALUES
  ('cash-wallet', 300.0, '', '2012-11-01 09:00:00 -0500', 0, 0, 'cft-cash', 'USD', 0),
  ('cash-bank', 2000.0, '', '2012-11-20 09:00:00 -0500', 0, 0, 'cft-bank', 'USD', 0);
INSERT INTO `income` (primaryKey, sum, incomeTypePrimaryKey, currencyKey, beginDate, endDate,
  periodicityType, categoryPrimaryKey) VALUES
  ('inc-none', 10, 'it-salary', 'USD', '2013-01-01 00:00:00 -0500',
   '2013-01-31 00:00:00 -0500', 0, 'cat-salary'),
  ('inc-day', 20, 'it-salary', 'USD', '2013-01-01 00:00:00 -0500',
   '2013-01-31 00:00:00 -0500', 1, 'cat-salary'),
  ('inc-week', 30, 'it-salary', 'USD', '2013-01-01 00:00:00 -0500',
   '2013-01-31 00:00:00 -0500', 2, 'cat-salary'),
  ('inc-month', 40, 'it-salary', 'USD', '2013-01-01 00:00:00 -0500',
   '2013-01-31 00:00:00 -0500', 3, 'cat-salary'),
  ('inc-year', 50, 'it-salary', 'USD', '2013-01-01 00:00:00 -0500',
   '2013-01-31 00:00:00 -0500', 4, 'cat-salary');
INSERT INTO `outcome` (primaryKey, sum, outcomeTypePrimaryKey, currencyKey, beginDate, endDate,
  periodicityType, categoryPrimaryKey) VALUES
  ('out-month', 60, 'ot-food', 'USD', '2013-01-01 00:00:00 -0500',
   '2013-01-31 00:00:00 -0500', 3, 'cat-food'),
  ('out-year', 70, 'ot-food', 'USD', '2013-01-01 00:00:00 -0500',
   '2013-01-31 00:00:00 -0500', 4, 'cat-food');
INSERT INTO `planItem` VALUES
  ('pi-none', 'inc-none', 10, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500'),
  ('pi-day', 'inc-day', 20, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500'),
  ('pi-week', 'inc-week', 30, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500'),
  ('pi-month', 'inc-month', 40, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500'),
  ('pi-year', 'inc-year', 50, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500'),
  ('po-month', 'out-month', 60, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500'),
  ('po-year', 'out-year', 70, '2013-01-01 00:00:00 -0500', '2013-01-31 00:00:00 -0500');
INSERT INTO `transaction` (primaryKey, sum, description, date, transactionTypePrimaryKey,
  cashFlowPrimaryKey, incomePrimaryKey, outcomePrimaryKey, registered, categoryPrimaryKey) VALUES
  ('t-pay', 40, 'pay', '2012-12-05 10:00:00 -0500', '24715B86-D04C-48E5-9D64-97C7281ECDF4',
   'cash-bank', 'inc-month', '', 1, 'cat-salary'),
  ('t-food', 25, '', '2012-12-06 10:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', '', 'out-month', 1, 'cat-food'),
  ('t-template-old', 12, 'coffee', '2012-11-10 10:00:00 -0500',
   'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash-wallet', '', 'out-month', 0, 'cat-food'),
  ('t-template-new', 15, 'lunch', '2012-12-10 10:00:00 -0500',
   'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash-wallet', '', 'out-month', 0, 'cat-food');
)sql";
}

} // namespace ledrix::testing
