// A new profile database: the 21 tables with their columns in physical order, the service row,
// and the fixed indexes.
#include "store/database_updater.h"
#include "store/profile_schema.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

using testing::FileProvider;
using testing::queryRows;
using testing::TemporaryFolder;
using Columns = std::vector<std::string>;

class ProfileSchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        provider = std::make_shared<FileProvider>(folder.path("database.sql"));
        ASSERT_TRUE(provider->initializeDatabase());
        ASSERT_TRUE(createProfileSchema(*provider));
    }
    TemporaryFolder folder;
    std::shared_ptr<FileProvider> provider;
};

TEST_F(ProfileSchemaTest, NewDatabaseHasTheTwentyOneTablesInExactColumnOrder) {
    const auto& kExpectedTables = testing::expectedProfileTables();
    ASSERT_EQ(kExpectedTables.size(), 21u);
    Columns expectedNames;
    for (const auto& [table, columns] : kExpectedTables) {
        EXPECT_EQ(testing::tableColumns(*provider, table), columns) << table;
        expectedNames.push_back(table);
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(testing::tableNames(*provider), expectedNames);
}

TEST_F(ProfileSchemaTest, ServiceRowIsCurrentAndNeedsNoMigration) {
    EXPECT_EQ(queryRows(*provider, "SELECT * FROM `service`"),
              (std::vector<Columns>{{"54", "0.0", "", "0", "1", "0", "0", "1"}}));
    DatabaseUpdater updater(*provider);
    MigrationResult result = updater.checkDatabaseVersion();
    ASSERT_TRUE(result.succeeded);
    EXPECT_EQ(result.systemInfo->versionNumber, 54);
    EXPECT_EQ(result.systemInfo->versionNumberNotRelativeiCloud, 1);
    EXPECT_TRUE(result.systemInfo->showLocalNotifications);
    EXPECT_FALSE(result.systemInfo->currencyUpdate.has_value());
}

TEST_F(ProfileSchemaTest, ServiceRowWritesBackEveryFieldWithDatesPast2038) {
    DatabaseUpdater updater(*provider);
    SystemInfo info = *updater.getSystemInfo();
    info.currencyUpdate = platform::Date(4102444800.9); // 2100-01-01, a fraction to drop
    info.syncCount = 12;
    info.autoUpdateCurrency = true;
    info.versionNumberNotRelativeiCloud = 2;
    info.showLocalNotifications = false;
    info.notifiedSettings = 3;
    ASSERT_TRUE(updater.updateSystemInfo(info));
    SystemInfo read = *updater.getSystemInfo();
    ASSERT_TRUE(read.currencyUpdate.has_value());
    EXPECT_EQ(read.currencyUpdate->timeIntervalSince1970(), 4102444800.0);
    EXPECT_EQ(read.syncCount, 12);
    EXPECT_TRUE(read.autoUpdateCurrency);
    EXPECT_EQ(read.versionNumberNotRelativeiCloud, 2);
    EXPECT_FALSE(read.showLocalNotifications);
    EXPECT_EQ(read.notifiedSettings, 3);
    EXPECT_EQ(read.versionNumber, 54);
}

TEST_F(ProfileSchemaTest, DefaultsFillWhatWritersLeaveOut) {
    ASSERT_TRUE(provider->execute("INSERT INTO `transactions` (`primaryKey`) VALUES ('t')"));
    ASSERT_TRUE(provider->execute("INSERT INTO `sync` (`itemId`) VALUES ('t')"));
    EXPECT_EQ(queryRows(*provider, "SELECT `sum`, `date`, `isQuantitative`, `isCleared`, "
                                   "`checkNumber`, `categoryPrimaryKey` FROM `transactions`"),
              (std::vector<Columns>{{"0.0", "0.0", "1", "1", "", ""}}));
    EXPECT_EQ(queryRows(*provider, "SELECT `tableName`, `action`, `systemDate`, `syncCount` "
                                   "FROM `sync`"),
              (std::vector<Columns>{{"", "2", "0.0", "0"}}));
    // Built-in rows are written without a column list: exactly four columns.
    EXPECT_TRUE(provider->execute("INSERT INTO `transactionType` VALUES "
                                  "('CEAFD00D-D319-4311-B405-A58CC28848D6', 'Expense', '', 0)"));
    // The keyword is the key: the same keyword for a second category fails.
    EXPECT_TRUE(provider->execute("INSERT INTO `keyWords` VALUES ('a', 'rent')"));
    EXPECT_FALSE(provider->execute("INSERT INTO `keyWords` VALUES ('b', 'rent')"));
}

TEST_F(ProfileSchemaTest, FixedIndexesAreCreatedOnceAndServeTheirQueries) {
    ASSERT_TRUE(createFixedIndexes(*provider));
    ASSERT_TRUE(createFixedIndexes(*provider)); // at every open: nothing new the second time
    auto indexes = queryRows(*provider, "SELECT tbl_name, count(*) FROM sqlite_master WHERE "
                                        "type = 'index' AND name NOT LIKE 'sqlite_%' GROUP BY "
                                        "tbl_name ORDER BY tbl_name");
    EXPECT_EQ(indexes,
              (std::vector<Columns>{{"planItem", "1"}, {"sync", "1"}, {"transactions", "11"}}));
    // The plan index holds only the rows with a plan: a look-up names its condition to use it.
    auto plan = queryRows(*provider, "EXPLAIN QUERY PLAN SELECT * FROM `transactions` WHERE "
                                     "`planPrimaryKey` = 'p' AND `planPrimaryKey`<>'' AND "
                                     "`planDate` = 5");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0].back().find("transactions_plan_keyed"), std::string::npos) << plan[0].back();
    plan = queryRows(*provider, "EXPLAIN QUERY PLAN SELECT * FROM `transactions` WHERE "
                                "`planPrimaryKey` = '' AND `planDate` = 5");
    ASSERT_FALSE(plan.empty());
    EXPECT_EQ(plan[0].back().find("transactions_plan_keyed"), std::string::npos) << plan[0].back();
    // A category's sum over a window reads only the window's rows.
    plan = queryRows(*provider, "EXPLAIN QUERY PLAN SELECT TOTAL(`sum`) FROM `transactions` WHERE "
                                "`categoryPrimaryKey` IN ('a', 'b') AND `date`>=1 AND `date`<=2");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0].back().find("categoryPrimaryKey=? AND date>? AND date<?"), std::string::npos)
        << plan[0].back();
    // An account's opening balance is found among the few rows of its type, not by visiting
    // every row of the account.
    plan = queryRows(*provider,
                     "EXPLAIN QUERY PLAN SELECT `date` FROM `transactions` WHERE "
                     "(`cashFlowPrimaryKey`='a' OR `assetsPrimaryKey`='a' OR "
                     "`liabilitiesPrimaryKey`='a') AND `transactionTypePrimaryKey`='t' ORDER BY "
                     "`date` ASC LIMIT 1");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0].back().find("transactions_type_date"), std::string::npos) << plan[0].back();
    // The plans of the bills lists are found among the rows of their class type, and an
    // account's recount still goes through the account indexes, not the plans' index.
    plan = queryRows(*provider, "EXPLAIN QUERY PLAN SELECT * FROM `transactions` WHERE "
                                "`transactionClassType` IN (1, 2) AND `transactionClassType` = 1 "
                                "AND `date`<=5");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0].back().find("transactions_series_date"), std::string::npos) << plan[0].back();
    // The roles other than the cash flow name their indexes' condition, as the recount does.
    const std::string roles = "(`cashFlowPrimaryKey`='a' OR " +
                              keyedLookup("`secondCashFlowPrimaryKey`", "='a'") + " OR " +
                              keyedLookup("`assetsPrimaryKey`", "='a'") + " OR " +
                              keyedLookup("`liabilitiesPrimaryKey`", "='a'") + ")";
    plan = queryRows(*provider, "EXPLAIN QUERY PLAN SELECT `sum` FROM `transactions` WHERE "
                                "(`transactionClassType`=0 OR `transactionClassType`=3) AND "
                                "`isDeleted`=0 AND " +
                                    roles);
    std::string steps;
    for (const auto& row : plan)
        steps += row.back() + "\n";
    // Before a date, each account index reads only the rows before it.
    plan = queryRows(*provider, "EXPLAIN QUERY PLAN SELECT `sum` FROM `transactions` WHERE " +
                                    roles + " AND `date`<5");
    std::string before;
    for (const auto& row : plan)
        before += row.back() + "\n";
    for (const char* role : {"cashFlowPrimaryKey", "secondCashFlowPrimaryKey", "assetsPrimaryKey",
                             "liabilitiesPrimaryKey"}) {
        EXPECT_NE(before.find(std::string(role) + "=? AND date<?"), std::string::npos) << before;
        EXPECT_NE(steps.find(std::string(role) + "=?"), std::string::npos) << steps;
    }
    EXPECT_NE(steps.find("transactions_cashFlow"), std::string::npos) << steps;
    EXPECT_NE(steps.find("transactions_assets_keyed"), std::string::npos) << steps;
    EXPECT_EQ(steps.find("transactions_series_date"), std::string::npos) << steps;
}

} // namespace
} // namespace ledrix
