// The migration runner: every step from 41 to 53 on fixture files of the older shapes, the
// one-time step, the refusal of files it cannot migrate, and a failing step leaving the file as
// it was.
#include "store/database_updater.h"
#include "store/default_categories.h"
#include "store/profile_schema.h"
#include "store/text_lookup.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace ledrix {
namespace {

using testing::executeScript;
using testing::FileProvider;
using testing::queryRows;
using testing::readFileBytes;
using testing::TemporaryFolder;
using Rows = std::vector<std::vector<std::string>>;

// Only the first match is replaced. A missing pattern is reported as a failed expectation and the
// text comes back unchanged, so a fixture that no longer lines up with the current schema fails
// visibly instead of quietly testing the wrong shape. EXPECT is used because the ASSERT macros
// need a function returning void.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto position = text.find(from);
    EXPECT_NE(position, std::string::npos) << from;
    if (position != std::string::npos) {
        text.replace(position, from.size(), to);
    }
    return text;
}

// The tables as a version-40 database holds them: dates as texts, the legacy service row, the
// journal without actions and its deleted elements.
const char* const kVersion40Schema = R"sql(
CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `description` TEXT, `isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT '',
  `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 0,
  `limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '');
CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
  `count` REAL NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, `transactionTypePrimaryKey` TEXT,
  `cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` TEXT,
  `liabilitiesPrimaryKey` TEXT, `secondSum` REAL DEFAULT 0, `categoryPrimaryKey` TEXT DEFAULT '',
  `classTypePrimaryKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, `interest` REAL,
  `principal` REAL, `extraPayment` REAL, `isQuantitative` INTEGER DEFAULT 1,
  `ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '',
  `transactionClassType` INTEGER DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0,
  `periodicityPrimaryKey` TEXT DEFAULT '', `planPrimaryKey` TEXT DEFAULT '',
  `planDate` TEXT DEFAULT '', `isDeleted` INTEGER DEFAULT 0, `balanceAdjasmentPK` TEXT DEFAULT '');
CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` TEXT,
  `parentPrimaryKey` TEXT, `description` TEXT, `hidden` INTEGER DEFAULT 0,
  `currencyKey` TEXT DEFAULT '', `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT, `email` TEXT, `description` TEXT, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
  `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `transactionType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT,
  `imageName` TEXT, `identifier` INTEGER);
CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL DEFAULT '',
  `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT 1.0000,
  `isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL DEFAULT 0,
  `isGeneral` INTEGER NOT NULL DEFAULT 0);
CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY,
  `periodicityType` INTEGER, `isCustom` INTEGER, `count` INTEGER,
  `endDate` TEXT NOT NULL DEFAULT '');
CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `parentPrimaryKey` TEXT,
  `sum` REAL, `beginDate` TEXT, `endDate` TEXT, `periodicityPrimaryKey` TEXT DEFAULT '',
  `isIncome` INTEGER DEFAULT 1, `currencyKey` TEXT DEFAULT '',
  `classTypePrimaryKey` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '');
CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL,
  `liabilitiesPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL,
  `categoryPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL,
  `categoryPrimaryKey` TEXT NOT NULL);
CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT DEFAULT '',
  `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0);
CREATE TABLE `deletedElements` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT DEFAULT '',
  `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0,
  `itemBalanceAdjasmentID` TEXT DEFAULT '');
CREATE TABLE `deviceSync` (`deviceId` TEXT PRIMARY KEY NOT NULL, `syncCount` INTEGER DEFAULT 0,
  `systemDate` DOUBLE DEFAULT 0);
CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` TEXT, `versionName` TEXT,
  `syncCount` INTEGER DEFAULT 0, `DesktopVersion` INTEGER DEFAULT 1,
  `autoUpdateCurrency` INTEGER DEFAULT 0, `showLocalNotifications` INTEGER DEFAULT 1,
  `notifiedSettings` INTEGER DEFAULT 0);
CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT, `TRTYPE` TEXT NOT NULL DEFAULT '',
  `PAYEEID` TEXT NOT NULL DEFAULT '', `PAYEE` TEXT NOT NULL DEFAULT '',
  `MEMO` TEXT NOT NULL DEFAULT '', `date` TEXT NOT NULL DEFAULT '');
CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL, `keyWord` TEXT NOT NULL PRIMARY KEY);
CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
  `transactionPrimaryKey` TEXT DEFAULT '', `fireDate` TEXT NOT NULL,
  `repeatInterval` INTEGER DEFAULT 0);
)sql";

// The schema a database holds at `version` (41 and above): the current shape less what the
// steps from `version` on add.
std::string schemaAtVersion(int version) {
    // Each condition below reads the same way: step N takes a file from version N to N + 1, so
    // whatever step N adds is absent while `version <= N`. A version-48 file therefore still lacks
    // `isCleared`, which step 48 brings, and a version-49 file has it.
    std::string script;
    for (const TableDefinition& table : profileTables()) {
        std::string create(table.createStatement);
        // `replaced` matches the column text literally, so a change to these columns in the
        // current schema, even in spacing, must be repeated here.
        if (table.name == "transactions" && version <= 48) {
            create = replaced(
                create,
                ", `isCleared` int NOT NULL DEFAULT 1, `checkNumber` TEXT NOT NULL DEFAULT ''", "");
        } else if (table.name == "balance" && version <= 50) {
            // Two steps extend this table: 49 adds `useReconcile`, 50 the bank columns after it. A
            // version-50 file is cut at `useDirectConnect` and keeps `useReconcile`; versions 41
            // to 49 are cut at `useReconcile`. Everything behind the cut is dropped, closing
            // parenthesis included, hence the ")" put back. This holds only while the added
            // columns stay last in the statement and in this order.
            auto cut = create.find(version == 50 ? ", `useDirectConnect`" : ", `useReconcile`");
            create = create.substr(0, cut) + ")";
        } else if ((table.name == "ofxBankInfo" && version <= 50) ||
                   ((table.name == "ofxBalance" || table.name == "importedTransactionLog") &&
                    version <= 52)) {
            // Step 50 creates `ofxBankInfo` and step 52 the other two, so before that the tables
            // are left out altogether rather than trimmed.
            continue;
        } else if (table.name == "ofx" && version <= 51) {
            // Written out in full because step 51 changes the key and not just the column list:
            // here `FITID` is the primary key and there is no `primaryKey` column. It also differs
            // from the version-40 table, since step 41 has already turned `date` into a number and
            // made `SIC` NOT NULL.
            create = "CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL "
                     "DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL "
                     "DEFAULT '', `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT "
                     "'', `date` DOUBLE NOT NULL DEFAULT 0)";
        } else if (table.name == "sync" && version <= 44) {
            // Step 44 adds this counter, so seeds for versions up to 44 insert four values into
            // `sync`.
            create = replaced(create, ", `syncCount` INTEGER DEFAULT 0", "");
        } else if (table.name == "service" && version <= 47) {
            create = replaced(create, ", `versionNumberNotRelativeiCloud` INTEGER DEFAULT 1", "");
        }
        script += create + ";\n";
    }
    // The service row can name the one-off counter only from version 48 on, as the column is
    // stripped above for older ones. `syncCount` starts at 7, a value no step would produce by
    // resetting, so the 0 expected after step 44 proves that the reset happened. A counter of 1
    // marks the one-time step as already done.
    script += version <= 47 ? "INSERT INTO `service` (`versionNumber`, `syncCount`) VALUES (" +
                                  std::to_string(version) + ", 7);\n"
                            : "INSERT INTO `service` (`versionNumber`, `syncCount`, "
                              "`versionNumberNotRelativeiCloud`) VALUES (" +
                                  std::to_string(version) + ", 7, 1);\n";
    return script;
}

// Shared fixture: `makeFile` writes the old database, `migrate` opens it and runs the updater, and
// `rows` queries the result. The order matters, because `provider` is null until `migrate` has
// run, and both `rows` and `expectCurrentShape` dereference it.
class MigrationTest : public ::testing::Test {
protected:
    std::string path() const { return folder.path("database.sql"); }

    void makeFile(const std::string& script) { executeScript(path(), script); }

    MigrationResult migrate() {
        // Kept in the member and left open after the call, so a test can query the migrated file,
        // run a second updater on the same connection, or close it itself before comparing bytes.
        provider = std::make_shared<FileProvider>(path());
        // A failed open is recorded but does not stop the helper, since ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(provider->initializeExistingDatabase());
        DatabaseUpdater updater(*provider);
        return updater.checkDatabaseVersion();
    }

    Rows rows(const std::string& sql) { return queryRows(*provider, sql); }

    void expectCurrentShape() {
        // The loop looks only at the tables it expects, so it cannot notice an additional one. The
        // count after it does: a temporary table left behind by a step would make it 22.
        for (const auto& [table, columns] : testing::expectedProfileTables()) {
            EXPECT_EQ(testing::tableColumns(*provider, table), columns) << table;
        }
        EXPECT_EQ(testing::tableNames(*provider).size(), 21u);
    }

    // Declared before `provider`, so it is destroyed after it and the folder outlives the object
    // that holds a file in it.
    TemporaryFolder folder;
    std::shared_ptr<FileProvider> provider;
};

TEST_F(MigrationTest, Version40FileReachesTheCurrentShapeWithEveryRowAccountedFor) {
    // The names come from the same localized texts as the built-in categories because step 41
    // recognises a category by its name. Fixed English words would match only in one language.
    const std::string food = localizedString("CategoryOutcome_1");
    const std::string groceries = localizedString("CategoryOutcome_1_1");
    const std::string restaurants = localizedString("CategoryOutcome_1_2");
    // The seed pairs ordinary rows with awkward ones: NULL numbers, empty and unreadable dates, a
    // category chain three levels deep, an id present in both journal tables. The localized names
    // are pasted straight into SQL literals, so they must contain no single quote. In `category`,
    // `flowType` 1 is the income side and 2 the expense side.
    makeFile(std::string(kVersion40Schema) + R"sql(
INSERT INTO `service` VALUES (40, '2013-05-01 10:00:00 +0300', '3.1', 7, 2, 1, 1, 2);
INSERT INTO `category` VALUES
  ('user-food', ')sql" +
             food + R"sql(', '107', 2, '', '', '', 0, '', 0),
  ('user-groceries', ')sql" +
             groceries + R"sql(', '107', 2, '', 'user-food', '', 0, '', 0),
  ('top-restaurants', ')sql" +
             restaurants + R"sql(', '107', 2, '', '', '', 0, '', 0),
  ('salary-as-expense', 'Side job', '1', 2, '', '', '', 0, '', 0),
  ('2FD6A423-60C8-4B21-BE55-1EDE5AF732T9', 'old import', '', 1, '', '', '', 0, '', 0),
  ('chain-a', 'A', '', 2, '', '', '', 0, '', 0),
  ('chain-b', 'B', '', 2, '', 'chain-a', '', 0, '', 0),
  ('chain-c', 'C', '', 2, '', 'chain-b', '', 0, '', 0);
INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `date`, `transactionTypePrimaryKey`,
  `categoryPrimaryKey`, `interest`, `principal`, `extraPayment`, `planDate`) VALUES
  ('t-food', 12.5, 1, '1367391600', 'CEAFD00D-D319-4311-B405-A58CC28848D6', 'user-groceries', 0, 0, 0, ''),
  ('t-no-date', 3, 1, NULL, 'CEAFD00D-D319-4311-B405-A58CC28848D6', 'user-food', NULL, 0, 0, ''),
  ('t-opening', 100, 1, '1367391600', 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'user-food', 0, 0, 0, ''),
  ('t-income', 50, 1, '1367391600', '24715B86-D04C-48E5-9D64-97C7281ECDF4', 'salary-as-expense', 0, 0, 0, ''),
  ('t-imported', 5, 1, '1367391600', '24715B86-D04C-48E5-9D64-97C7281ECDF4', '2FD6A423-60C8-4B21-BE55-1EDE5AF732T9', 0, 0, 0, '');
INSERT INTO `periodicity` VALUES ('p-dated', 4, 0, 1, '2013-05-01 10:00:00 +0300'),
  ('p-open', 0, 0, 1, ''), ('p-garbage', 1, NULL, 1, 'not a date');
INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, `beginDate`, `endDate`,
  `isIncome`) VALUES ('plan-1', 'user-food', NULL, '2013-05-01 10:00:00 GMT-0530', '', 0);
INSERT INTO `ofx` VALUES ('FIT-1', NULL, 'DEBIT', '', 'Shop', '', '2013-05-01 10:00:00 +0300'),
  ('FIT-2', '', 'CREDIT', '', '', '', 'garbage');
INSERT INTO `localNotification` VALUES ('n-1', 't-food', '2013-05-01 10:00:00 +0300', 8);
INSERT INTO `sync` VALUES ('user-food', 'category', 3, 1000), ('x-1', 'payee', 3, 2000);
INSERT INTO `deletedElements` VALUES ('d-1', 'payee', 3, 3000, ''), ('x-1', 'payee', 3, 4000, '');
INSERT INTO `deviceSync` VALUES ('peer', 4, 100);
INSERT INTO `keyWords` VALUES ('user-food', 'bread');
)sql");

    MigrationResult result = migrate();
    // Fatal on purpose: the checks below read `systemInfo`, and the message names the step that
    // stopped the chain.
    ASSERT_TRUE(result.succeeded) << "step " << result.failedStep << ": " << result.errorMessage;
    expectCurrentShape();
    // The copy made before migrating is kept only on failure. After success neither the result nor
    // the folder may still refer to it.
    EXPECT_TRUE(result.backupPath.empty());
    EXPECT_FALSE(std::filesystem::exists(path() + ".v40.backup"));

    // Service row: converted update date, reset counter (44), one-off counter stored (one-time).
    EXPECT_EQ(result.systemInfo->versionNumber, 54);
    EXPECT_EQ(result.systemInfo->versionNumberNotRelativeiCloud, 1);
    EXPECT_EQ(result.systemInfo->syncCount, 0);
    ASSERT_TRUE(result.systemInfo->currencyUpdate.has_value());
    // 10:00 at +0300 is 07:00 UTC. Midnight UTC of 2013-05-01 is 1367366400, and seven hours add
    // 25200, giving 1367391600. The other rows seeded with this text expect the same number.
    EXPECT_EQ(result.systemInfo->currencyUpdate->timeIntervalSince1970(), 1367391600.0);
    EXPECT_EQ(rows("SELECT versionName, autoUpdateCurrency, notifiedSettings FROM service"),
              (Rows{{"3.1", "1", "2"}}));

    const std::string foodKey = "42ef44c1-41e6-40ff-aa0d-03d87da641f3";
    const std::string groceriesKey = "94c063a6-c762-4192-b218-1c55955339c7";
    // 41: built-in keys taken by name and place; a child name at the top level matches nothing.
    EXPECT_EQ(rows("SELECT primaryKey, parentPrimaryKey FROM category WHERE name IN ('" + food +
                   "', '" + groceries + "', '" + restaurants + "') ORDER BY name"),
              (Rows{{foodKey, ""}, {groceriesKey, foodKey}, {"top-restaurants", ""}}));
    // When a category takes a built-in key, whatever pointed at the old key has to follow, or the
    // reference would dangle. The keyword was seeded with 'user-food' and must now hold the
    // built-in key; the plan line and journal checks below prove the same for their tables.
    EXPECT_EQ(rows("SELECT categoryId FROM keyWords"), (Rows{{foodKey}}));
    // The plan line was seeded with a NULL sum and an empty end date, and both become 0. Its begin
    // date is 10:00 at -0530, which is 15:30 UTC: 1367366400 + 55800 = 1367422200.
    EXPECT_EQ(rows("SELECT parentPrimaryKey, sum, beginDate, endDate FROM planItem"),
              (Rows{{foodKey, "0.0", "1367422200.0", "0.0"}}));
    // 41: rows with NULL numbers are kept with 0; opening balances lose their category (43).
    EXPECT_EQ(rows("SELECT primaryKey, date, categoryPrimaryKey, interest, isCleared FROM "
                   "transactions WHERE primaryKey IN ('t-food', 't-no-date', 't-opening') "
                   "ORDER BY primaryKey"),
              (Rows{{"t-food", "1367391600.0", groceriesKey, "0.0", "1"},
                    {"t-no-date", "0.0", foodKey, "0.0", "1"},
                    {"t-opening", "1367391600.0", "", "0.0", "1"}}));
    // 'p-garbage' carries a NULL `isCustom` and a text that is no date. The row must survive with
    // 0 in both places, since losing it would orphan anything that refers to it.
    EXPECT_EQ(rows("SELECT primaryKey, isCustom, endDate FROM periodicity ORDER BY primaryKey"),
              (Rows{{"p-dated", "0", "1367391600.0"},
                    {"p-garbage", "0", "0.0"},
                    {"p-open", "0", "0.0"}}));
    // 41 and 51: the OFX rows keep their keys, dates converted or 0.
    EXPECT_EQ(rows("SELECT primaryKey, FITID, SIC, date FROM ofx ORDER BY primaryKey"),
              (Rows{{"FIT-1", "FIT-1", "", "1367391600.0"}, {"FIT-2", "FIT-2", "", "0.0"}}));
    // The fifth value is the empty default of a column that the version-40 table does not have.
    EXPECT_EQ(rows("SELECT * FROM localNotification"),
              (Rows{{"n-1", "t-food", "1367391600.0", "8", ""}}));
    // 41: the journal records actions; deleted elements become deletions; 44 adds the counter.
    EXPECT_EQ(rows("SELECT itemId, tableName, action, systemDate, syncCount FROM sync ORDER BY "
                   "itemId"),
              (Rows{{foodKey, "category", "2", "1000.0", "0"},
                    {"d-1", "payee", "3", "3000.0", "0"},
                    {"x-1", "payee", "2", "2000.0", "0"}}));
    // 42: the expense category used by an income is copied to the income side.
    auto copied = rows("SELECT c.name, c.flowType, c.primaryKey <> 'salary-as-expense' FROM "
                       "transactions t JOIN category c ON c.primaryKey = t.categoryPrimaryKey "
                       "WHERE t.primaryKey = 't-income'");
    EXPECT_EQ(copied, (Rows{{"Side job", "1", "1"}}));
    // 43 and 45: the old import category takes the new key, hidden, with its name; the expense
    // one is added.
    EXPECT_EQ(rows("SELECT primaryKey, name, hidden, flowType FROM category WHERE primaryKey IN "
                   "('IIA0E5DC-2BED-11DE-A1C2-7DA455D89593', "
                   "'IEA0E5DC-2BED-11DE-A1C2-7DA455D89593', "
                   "'2FD6A423-60C8-4B21-BE55-1EDE5AF732T9') ORDER BY flowType"),
              (Rows{{"IIA0E5DC-2BED-11DE-A1C2-7DA455D89593",
                     localizedString("CategoryIncomeImport"), "1", "1"},
                    {"IEA0E5DC-2BED-11DE-A1C2-7DA455D89593",
                     localizedString("CategoryOutcomeImport"), "1", "2"}}));
    // Replacing the category's key would be of no use if its transactions kept the old one.
    EXPECT_EQ(rows("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 't-imported'"),
              (Rows{{"IIA0E5DC-2BED-11DE-A1C2-7DA455D89593"}}));
    // 43: two levels only.
    EXPECT_EQ(rows("SELECT primaryKey, parentPrimaryKey FROM category WHERE primaryKey LIKE "
                   "'chain-%' ORDER BY primaryKey"),
              (Rows{{"chain-a", ""}, {"chain-b", "chain-a"}, {"chain-c", "chain-a"}}));
    // 47: peers forgotten.
    EXPECT_TRUE(rows("SELECT * FROM deviceSync").empty());
}

// One row of the step table: a file built at `version`, extra SQL run on it, and a query with its
// expected rows. The query runs after the whole chain up to 54, not right after the named step, so
// `expected` must include what later steps do to the same data.
struct StepCase {
    // Also becomes the test's name, so it has to be unique and made of letters, digits and
    // underscores only, as GoogleTest demands.
    const char* name;
    int version;
    // Appended directly to the schema script, so it can use only columns that exist at `version`.
    std::string seed;
    std::string query;
    Rows expected;
};

// Named by its case, so test listings stay readable instead of dumping the bytes of the struct.
void PrintTo(const StepCase& step, std::ostream* out) { *out << step.name; }

// Uses WithParamInterface rather than TestWithParam because MigrationTest already derives from
// ::testing::Test, and a second Test base would make the class ambiguous.
class MigrationStepTest : public MigrationTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(MigrationStepTest, StepDoesItsWorkAndTheChainEndsInTheCurrentShape) {
    const StepCase& step = GetParam();
    makeFile(schemaAtVersion(step.version) + step.seed);
    MigrationResult result = migrate();
    ASSERT_TRUE(result.succeeded) << "step " << result.failedStep << ": " << result.errorMessage;
    EXPECT_EQ(result.systemInfo->versionNumber, 54);
    expectCurrentShape();
    EXPECT_EQ(rows(step.query), step.expected);
}

// Named here because the seeds and the expected rows must agree on them character by character.
// Step 43 replaces the first key by the second.
const std::string kOldIncome = "2FD6A423-60C8-4B21-BE55-1EDE5AF732T9";
const std::string kNewIncome = "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593";

// Some expectations need reading twice. In the step 42 case 'pay' serves both an expense and an
// income plan line, so the expense line gets a copy while 'kept' stays on the original. The parent
// is copied too, with both children: each 'Work' counts 2, though nothing used 'bonus'. In the
// step 46 case 'd' is four levels deep and still lands directly under 'a'. The step 52 query joins
// two empty tables; its 0 matters less than the query running at all, which needs both tables to
// exist.
INSTANTIATE_TEST_SUITE_P(
    Steps, MigrationStepTest,
    ::testing::Values(
        StepCase{
            "step42CopiesIncomeCategoryUsedByExpensePlanLine", 42,
            "INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) VALUES "
            "('parent', 'Work', 1, ''), ('pay', 'Pay', 1, 'parent'), ('bonus', 'Bonus', 1, "
            "'parent');"
            "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, isIncome) VALUES "
            "('plan', 'pay', 10, 0), ('kept', 'pay', 20, 1);",
            "SELECT p.primaryKey, c.name, c.flowType, parent.name, parent.flowType, "
            "(SELECT count(*) FROM category s WHERE s.parentPrimaryKey = parent.primaryKey) "
            "FROM planItem p JOIN category c ON c.primaryKey = p.parentPrimaryKey LEFT JOIN "
            "category parent ON parent.primaryKey = c.parentPrimaryKey ORDER BY p.primaryKey",
            Rows{{"kept", "Pay", "1", "Work", "1", "2"}, {"plan", "Pay", "2", "Work", "2", "2"}}},
        StepCase{
            "step43MovesReferencesWhenBothImportKeysExist", 43,
            "INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) VALUES "
            "('" +
                kOldIncome + "', 'old', 1, ''), ('" + kNewIncome +
                "', 'new', 1, '');"
                "INSERT INTO transactions (primaryKey, categoryPrimaryKey) VALUES ('t', '" +
                kOldIncome + "');",
            "SELECT (SELECT group_concat(primaryKey || ':' || name || ':' || hidden) FROM "
            "category WHERE flowType = 1), (SELECT categoryPrimaryKey FROM transactions)",
            Rows{{kNewIncome + ":" + localizedString("CategoryIncomeImport") + ":1", kNewIncome}}},
        StepCase{"step44AddsJournalCounterAndResetsServiceCounter", 44,
                 "INSERT INTO sync VALUES ('k', 'payee', 1, 5);",
                 "SELECT (SELECT syncCount FROM sync), (SELECT syncCount FROM service)",
                 Rows{{"0", "0"}}},
        StepCase{"step45NamesTheImportCategories", 45,
                 "INSERT INTO category (primaryKey, name, flowType, hidden) VALUES ('" +
                     kNewIncome + "', 'stale', 1, 1);",
                 "SELECT name FROM category", Rows{{localizedString("CategoryIncomeImport")}}},
        StepCase{"step46FlattensThreeLevelChains", 46,
                 "INSERT INTO category (primaryKey, name, parentPrimaryKey) VALUES "
                 "('a', 'A', ''), ('b', 'B', 'a'), ('c', 'C', 'b'), ('d', 'D', 'c');",
                 "SELECT group_concat(primaryKey || '>' || parentPrimaryKey, ' ') FROM (SELECT * "
                 "FROM category ORDER BY primaryKey)",
                 Rows{{"a> b>a c>a d>a"}}},
        StepCase{"step47ForgetsPeerDevices", 47, "INSERT INTO deviceSync VALUES ('peer', 3, 10);",
                 "SELECT count(*) FROM deviceSync", Rows{{"0"}}},
        StepCase{"step48ClearsEveryTransactionWithEmptyChequeNumber", 48,
                 "INSERT INTO transactions (primaryKey) VALUES ('t');",
                 "SELECT isCleared, checkNumber FROM transactions", Rows{{"1", ""}}},
        StepCase{"step49And50GiveAccountsTheirBankColumns", 49,
                 "INSERT INTO balance (primaryKey, name) VALUES ('acc', 'Cash');",
                 "SELECT name, useReconcile, useDirectConnect, ofxUser FROM balance",
                 Rows{{"Cash", "0", "0", ""}}},
        StepCase{"step50KeepsAReconcileColumnThatExists", 50,
                 "INSERT INTO balance (primaryKey, useReconcile) VALUES ('acc', 1);",
                 "SELECT useReconcile, ofxServiceType FROM balance", Rows{{"1", "0"}}},
        StepCase{"step51GivesOfxRowsTheirOwnKey", 51,
                 "INSERT INTO ofx VALUES ('F', 'sic', 'DEBIT', 'p', 'Shop', 'memo', 99);",
                 "SELECT * FROM ofx",
                 Rows{{"F", "F", "sic", "DEBIT", "p", "Shop", "memo", "99.0"}}},
        StepCase{"step52CreatesImportTables", 52, "",
                 "SELECT count(*) FROM ofxBalance, importedTransactionLog", Rows{{"0"}}},
        StepCase{"step53KeepsWhatExists", 53,
                 "UPDATE service SET showLocalNotifications = 0, notifiedSettings = 3;",
                 "SELECT showLocalNotifications, notifiedSettings FROM service", Rows{{"0", "3"}}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST_F(MigrationTest, ColumnsThatAlreadyExistAreSkippedNotDuplicated) {
    // A file that an older program migrated halfway: version 47 with the columns of 48 and 49.
    std::string script = schemaAtVersion(47);
    // The closing parenthesis is part of the pattern, so it matches the end of the table and the
    // new columns land last, as the real step would put them.
    script = replaced(script, "`balanceAdjasmentPK` TEXT DEFAULT '')",
                      "`balanceAdjasmentPK` TEXT DEFAULT '', `isCleared` int NOT NULL DEFAULT 1, "
                      "`checkNumber` TEXT NOT NULL DEFAULT '')");
    // The first match in the script has to be the one in `balance`, because `replaced` touches no
    // other. At version 47 that table ends with `imageName`, as `schemaAtVersion` has cut the
    // later columns.
    script = replaced(script, "`imageName` TEXT DEFAULT '')",
                      "`imageName` TEXT DEFAULT '', `useReconcile` int NOT NULL DEFAULT 0)");
    // A cheque number other than the default shows that the existing column was kept with its
    // data, not dropped and added again.
    makeFile(script + "INSERT INTO transactions (primaryKey, checkNumber) VALUES ('t', '1001');");
    MigrationResult result = migrate();
    ASSERT_TRUE(result.succeeded) << "step " << result.failedStep << ": " << result.errorMessage;
    expectCurrentShape();
    EXPECT_EQ(rows("SELECT checkNumber FROM transactions"), (Rows{{"1001"}}));
}

TEST_F(MigrationTest, OneTimeStepRunsOnceWhenTheCounterIsZero) {
    // Version 50 is used because the counter column has to exist already for the script to set it
    // to 0.
    makeFile(schemaAtVersion(50) + "UPDATE service SET versionNumberNotRelativeiCloud = 0;");
    MigrationResult result = migrate();
    ASSERT_TRUE(result.succeeded);
    EXPECT_EQ(result.systemInfo->versionNumberNotRelativeiCloud, 1);
    EXPECT_EQ(result.systemInfo->versionNumber, 54);

    // A later stage of the one-off repairs is never lowered again.
    ASSERT_TRUE(provider->execute("UPDATE service SET versionNumberNotRelativeiCloud = 2"));
    // The file is at 54 by now, so this second run has no step left to do. It shows that the
    // one-time step acts on 0 and does not simply write 1 on each start.
    DatabaseUpdater again(*provider);
    EXPECT_EQ(again.checkDatabaseVersion().systemInfo->versionNumberNotRelativeiCloud, 2);
}

TEST_F(MigrationTest, FailingStepRollsBackKeepsTheCopyAndLeavesTheFileAsItWas) {
    // A stray table from an older program's half-run blocks step 51's rename.
    makeFile(schemaAtVersion(51) + "INSERT INTO ofx VALUES ('F', '', '', '', '', '', 5);"
                                   "CREATE TABLE `__temp__ofx__51` (`x` TEXT);");
    // Taken before the updater opens the file, so the comparison at the end covers everything the
    // attempt did to it, including the rollback.
    const std::string before = readFileBytes(path());

    MigrationResult result = migrate();
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.failedStep, 51);
    EXPECT_FALSE(result.errorMessage.empty());
    // A fresh updater reads the version from the database again, so the check does not rest on
    // anything the failed run remembered.
    DatabaseUpdater updater(*provider);
    EXPECT_EQ(updater.version(), 51);
    // Seven values mean the old table without `primaryKey`; the migrated one would return eight.
    // The row is still there, so no half-finished copy took its place.
    EXPECT_EQ(rows("SELECT * FROM ofx"), (Rows{{"F", "", "", "", "", "", "5.0"}}));
    // Closed first, so that the bytes are read from a file no connection is still using.
    provider->closeDatabase();

    EXPECT_EQ(readFileBytes(path()), before);
    // Fatal, because the next lines open this path. The name carries the version the file had
    // before migrating, 51 here.
    ASSERT_EQ(result.backupPath, path() + ".v51.backup");
    FileProvider copy(result.backupPath);
    ASSERT_TRUE(copy.initializeExistingDatabase());
    EXPECT_EQ(queryRows(copy, "SELECT versionNumber FROM service"), (Rows{{"51"}}));
    EXPECT_EQ(queryRows(copy, "SELECT FITID FROM ofx"), (Rows{{"F"}}));
}

TEST_F(MigrationTest, FilesThatCannotBeMigratedAreRefusedUntouched) {
    struct Case {
        const char* name;
        int version;
        VersionVerdict verdict;
    };
    // 54 is the version the chain ends in, so 55 is the nearest value that must be refused; 1000
    // shows that the distance makes no difference.
    const Case cases[] = {
        {"written by a newer program", 55, VersionVerdict::TooNew},
        {"far newer", 1000, VersionVerdict::TooNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file, so the search for leftovers cannot confuse one case with the
        // other.
        std::string file = folder.path(std::string("refused-") + std::to_string(c.version));
        // The one-off counter is 0, so any write (the one-time step first) would show.
        executeScript(file, schemaAtVersion(47) + "UPDATE service SET versionNumber = " +
                                std::to_string(c.version) + ";");
        const std::string before = readFileBytes(file);

        // Probed after the bytes were recorded and before the file is opened for migration, so the
        // byte comparison below also proves that probing writes nothing.
        StoredVersion stored = DatabaseUpdater::probeStoredVersion(file);
        EXPECT_EQ(stored.verdict, c.verdict);
        EXPECT_EQ(stored.version, c.version);

        FileProvider store(file);
        ASSERT_TRUE(store.initializeExistingDatabase());
        DatabaseUpdater updater(store);
        MigrationResult result = updater.checkDatabaseVersion();
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.verdict, c.verdict);
        store.closeDatabase();

        EXPECT_EQ(readFileBytes(file), before);
        std::filesystem::path folderPath(folder.path());
        for (const auto& entry : std::filesystem::directory_iterator(folderPath)) {
            // The dot matters: a backup is named after the file plus ".v55.backup", so it contains
            // `file + "."`, while the file itself does not.
            EXPECT_EQ(entry.path().string().find(file + "."), std::string::npos)
                << "left behind: " << entry.path();
        }
    }
}

TEST_F(MigrationTest, ProbeReportsFilesWithoutVersionOrNotDatabasesAtAll) {
    // A valid database with no `service` table has nowhere to store a version. That is reported
    // differently from a file that cannot be read as a database.
    executeScript(path(), "CREATE TABLE `other` (`x` INTEGER);");
    EXPECT_EQ(DatabaseUpdater::probeStoredVersion(path()).verdict, VersionVerdict::NoVersion);
    std::string text = folder.path("notes.txt");
    {
        // The inner scope destroys the stream, which flushes and closes the file before it is
        // probed.
        std::ofstream file(text);
        file << "this is not a database, just a long enough line of text to look like one";
    }
    EXPECT_EQ(DatabaseUpdater::probeStoredVersion(text).verdict, VersionVerdict::Unreadable);
    EXPECT_EQ(DatabaseUpdater::probeStoredVersion(folder.path("missing.sql")).verdict,
              VersionVerdict::Unreadable);
    // SQLite creates a missing file when opened with its default flags, so a probe that did so
    // would leave an empty database behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path("missing.sql")));
}

TEST(DateConversionTest, StoredDateTextsBecomeSeconds) {
    struct Case {
        const char* name;
        // Holds its own quotes, so the table can also pass a bare NULL.
        const char* text; // SQL literal
        bool allowNull;
        const char* expected;
    };
    // With `allowNull`, a NULL or empty text counts as "no date" and gives 0; without it, the
    // empty text gives NULL. A text of the wrong form gives NULL even with `allowNull`, so callers
    // can tell it from a missing date. The results have no ".0" because the expression yields an
    // integer; in the migration tests the column type turns it into a real number.
    const Case cases[] = {
        {"positive offset", "'2013-05-01 10:00:00 +0300'", true, "1367391600"},
        {"zone letters before the offset", "'2013-05-01 10:00:00 GMT-0530'", true, "1367422200"},
        {"UTC", "'2013-05-01 07:00:00 +0000'", false, "1367391600"},
        {"empty text with allowNull", "''", true, "0"},
        {"NULL with allowNull", "NULL", true, "0"},
        {"empty text without allowNull", "''", false, "NULL"},
        {"26 characters", "'2013-05-01 10:00:00 +03000'", true, "NULL"},
        {"no sign at the offset", "'2013-05-01 10:00:00 003000'", true, "NULL"},
    };
    TemporaryFolder folder;
    FileProvider provider(folder.path("dates.sql"));
    ASSERT_TRUE(provider.initializeDatabase());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function returns SQL text, not a value. The subquery names the literal `d`, so the
        // expression reads it as it would read a table column.
        std::string expression = DatabaseUpdater::queryConvertDateToDouble("d", c.allowNull);
        auto result =
            queryRows(provider, "SELECT " + expression + " FROM (SELECT " + c.text + " AS d)");
        // Fatal, since the next line indexes the first row.
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0][0], c.expected);
    }
}

} // namespace
} // namespace ledrix
