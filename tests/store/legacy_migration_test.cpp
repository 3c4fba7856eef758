// Profile databases of the first data versions: books written by the programs of versions 31 to
// 39 open at 54 through the real open path, the worked cases of the steps, files that enter the
// chain mid-way or half-upgraded, and a failing step that leaves the books as they were.
#include "legacy_database_fixture.h"
#include "logic/accounts/balance_logic.h"
#include "store/balance.h"
#include "store/database_provider.h"
#include "store/database_updater.h"
#include "store/profile_database.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store_test_support.h"
#include "support/data_store_fixture.h"
#include "support/device_settings.h"

#include "platform/foundation/calendar.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using testing::executeScript;
using testing::FileProvider;
using testing::legacyBook1;
using testing::legacyBook10;
using testing::legacyBook24;
using testing::legacyBook31;
using testing::legacyBook39;
using testing::legacySchema;
using testing::legacySchema1;
using testing::legacySchema10;
using testing::queryRows;
using testing::readFileBytes;
using Rows = std::vector<std::vector<std::string>>;

// Stored seconds of a date in the suites' zone.
std::string storedSeconds(int year, int month, int day, int hour) {
    // The calendar fills in its own time zone, so an expected date follows the zone the suite runs
    // in. The result is dereferenced unchecked, so callers must pass components that form a real
    // date.
    auto date = platform::Calendar::currentCalendar().dateFromComponents(
        {.year = year, .month = month, .day = day, .hour = hour, .minute = 0, .second = 0});
    // Dates are stored as REAL and queryRows answers texts, in which a whole number ends in ".0".
    // The cast drops any fraction and the suffix is added by hand so that both sides compare as
    // equal strings.
    return std::to_string(static_cast<long long>(date->timeIntervalSince1970())) + ".0";
}

// Fixture for books written as SQL scripts. A test calls writeBook first, then either openFile,
// which keeps the provider in `file` for rows(), or DatabaseProvider::open with the profile key,
// which gives it a store of its own. rowsAfterStoppingAt serves the tests that need the state
// between two steps, since a normal open runs through to version 54.
class LegacyMigrationTest : public test::DataStoreTest {
protected:
    // The path must be the one that DatabaseProvider::open derives from test::kProfileKey. Several
    // tests write the book here and then open it by that key.
    std::string databasePath() const { return profileFolder() + "/database.sql"; }

    // The old database is removed first because the schema scripts create their tables, which
    // would fail on a file left by the previous case. Only the database itself goes: a backup
    // beside it stays, so tests that make a migration fail remove that copy themselves.
    void writeBook(const std::string& script) {
        fs::create_directories(profileFolder());
        fs::remove(databasePath());
        executeScript(databasePath(), script);
    }

    // Opens the file through the data store's open sequence on a store of its own.
    ProfileOpenResult openFile() {
        // A fresh provider for each call, kept in the member so that the test can query the
        // migrated file after this returns. When the open fails the result carries no systemInfo,
        // and the provider must not be queried.
        file = std::make_shared<FileProvider>(databasePath());
        return openProfileDatabase(*file);
    }

    // Needs an earlier openFile, because `file` is null until then. Values come back as texts, so
    // expectations are written as "50.0" for a REAL and "54" for an INTEGER.
    Rows rows(const std::string& sql) { return queryRows(*file, sql); }

    // Compares each expected table column by column. The column lists are compared whole, so a
    // legacy column that a step forgot to drop fails here just like a missing one.
    void expectCurrentShape(BaseProvider& provider) {
        for (const auto& [table, columns] : testing::expectedProfileTables()) {
            EXPECT_EQ(testing::tableColumns(provider, table), columns) << table;
        }
        // The loop looks only at the tables it expects, so a legacy table left behind would pass
        // it unnoticed. The total catches that.
        EXPECT_EQ(testing::tableNames(provider).size(), 21u);
    }

    // Keys that point nowhere: categories, accounts, plans, payees, repeat rules.
    void expectNoDanglingKeys(BaseProvider& provider) {
        // Each query selects the offending rows, so an empty answer is the pass. Where a key is
        // optional, coalesce lets both NULL and the empty text stand for "no reference". The
        // repeat rule of a transaction and the category of a plan line have no such exception: an
        // empty text there counts as dangling.
        const char* const checks[] = {
            "SELECT primaryKey FROM transactions WHERE coalesce(categoryPrimaryKey, '') <> '' AND "
            "categoryPrimaryKey NOT IN (SELECT primaryKey FROM category)",
            "SELECT primaryKey FROM transactions WHERE coalesce(cashFlowPrimaryKey, '') <> '' AND "
            "cashFlowPrimaryKey NOT IN (SELECT primaryKey FROM balance)",
            "SELECT primaryKey FROM transactions WHERE coalesce(secondCashFlowPrimaryKey, '') <> "
            "'' AND secondCashFlowPrimaryKey NOT IN (SELECT primaryKey FROM balance)",
            "SELECT primaryKey FROM transactions WHERE coalesce(payeePrimaryKey, '') <> '' AND "
            "payeePrimaryKey NOT IN (SELECT primaryKey FROM payee)",
            "SELECT primaryKey FROM transactions WHERE coalesce(planPrimaryKey, '') <> '' AND "
            "planPrimaryKey NOT IN (SELECT primaryKey FROM transactions)",
            "SELECT primaryKey FROM transactions WHERE periodicityPrimaryKey NOT IN (SELECT "
            "primaryKey FROM periodicity)",
            "SELECT primaryKey FROM planItem WHERE parentPrimaryKey NOT IN (SELECT primaryKey "
            "FROM category)",
            "SELECT primaryKey FROM category WHERE coalesce(parentPrimaryKey, '') <> '' AND "
            "parentPrimaryKey NOT IN (SELECT primaryKey FROM category)",
        };
        for (const char* check : checks) {
            // The query itself is the failure message, as it names the table and the key column
            // that went wrong.
            EXPECT_EQ(queryRows(provider, check), Rows{}) << check;
        }
    }

    // What every migrated book holds, whatever version it came from.
    void expectHealthyBooks(DatabaseProvider& store) {
        // The version is checked twice: here as the opened store reports it, and below as the file
        // holds it. The second comparison also fails if the service table has more than one row.
        EXPECT_EQ(store.systemInfo()->versionNumber, 54);
        EXPECT_EQ(queryRows(store, "SELECT versionNumber FROM service"), (Rows{{"54"}}));
        expectCurrentShape(store);
        expectNoDanglingKeys(store);
        // One opening balance per account.
        EXPECT_EQ(queryRows(store, "SELECT cashFlowPrimaryKey FROM transactions WHERE "
                                   "transactionTypePrimaryKey = "
                                   "'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' GROUP BY "
                                   "cashFlowPrimaryKey HAVING count(*) > 1"),
                  Rows{});
        // Every cash and card account's stored sum equals a fresh recount.
        auto accounts = store.getLogicForType<Balance>();
        // These lists hold the accounts of balance types 0 and 1. Other assets and liabilities,
        // types 2 and 3, are not recounted here; tests that care about their sums compare them
        // directly.
        for (const auto& list : {accounts->arrayCashAssets(), accounts->arrayCashLiabilities()}) {
            for (const auto& account : list) {
                // The stored sum is read with plain SQL, past the account object, so that the
                // recount is compared with what the migration wrote to the file.
                auto stored = queryRows(store, "SELECT sum FROM balance WHERE primaryKey = '" +
                                                   account->primaryKey() + "'");
                // Guards the stored[0][0] below. A failing ASSERT leaves only this helper, and the
                // calling test goes on with its next check.
                ASSERT_EQ(stored.size(), 1u);
                // Both sides are floating-point sums, so they may differ by less than half a cent.
                EXPECT_NEAR(std::stod(stored[0][0]), accounts->getSumForObject(*account, false),
                            0.005)
                    << account->primaryKey();
            }
        }
    }

    // Migrates the file until it stores `version`: the step after cannot store its own version,
    // so it is rolled back and the file keeps what the steps before it did. Answers the rows of
    // `sql` in the stopped file.
    Rows rowsAfterStoppingAt(int version, const std::string& sql) {
        // The trigger refuses any version above the wanted one. With 11 and a book at version 10,
        // step 10 may store 11 because 11 is not greater than 11, but step 11 fails when it stores
        // 12. The book must therefore be written before this call and must start at or below
        // `version`.
        executeScript(databasePath(),
                      "CREATE TRIGGER stop BEFORE UPDATE OF versionNumber ON service WHEN "
                      "NEW.versionNumber > " +
                          std::to_string(version) + " BEGIN SELECT RAISE(ABORT, 'stopped'); END;");
        ProfileOpenResult result = openFile();
        EXPECT_FALSE(result.systemInfo);
        // A step is numbered after the version it starts from, so the step that was stopped bears
        // the number of the version that stays stored.
        EXPECT_EQ(result.migration.failedStep, version);
        // A failed open leaves events on the host, an alert among them. They are taken here so
        // that they do not mix with what a test looks at later.
        host->takeEvents();
        // The provider in `file` belongs to the failed open, so the stopped file is read through a
        // second one. initializeExistingDatabase opens the file without running steps, which keeps
        // the intermediate state intact.
        FileProvider stopped(databasePath());
        EXPECT_TRUE(stopped.initializeExistingDatabase());
        // Proves that the steps before the stopped one were kept. Without this check, a chain that
        // stopped too early could give rows that are merely misleading.
        EXPECT_EQ(queryRows(stopped, "SELECT versionNumber FROM service"),
                  (Rows{{std::to_string(version)}}));
        Rows found = queryRows(stopped, sql);
        stopped.closeDatabase();
        // A failed migration keeps the copy it made before its first step. It is of no use to the
        // caller and would stay in the profile folder.
        fs::remove(result.migration.backupPath);
        return found;
    }

    // Set by openFile and null before it. Tests that loop over cases close it at the end of each
    // round, before writeBook deletes the file under it.
    std::shared_ptr<FileProvider> file;
};

// Goes through DatabaseProvider::open with the profile key instead of openFile, so the logic
// objects that recount the sums work on the same store that was migrated.
TEST_F(LegacyMigrationTest, Version31BookOpensAt54WithSumsThatAgreeWithTheirTransactions) {
    writeBook(legacySchema(31) + legacyBook31());

    auto store = DatabaseProvider::open(test::kProfileKey);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->systemInfo()->versionNumber, 54);
    expectCurrentShape(*store);
    expectNoDanglingKeys(*store);
    EXPECT_EQ(queryRows(*store, "SELECT versionNumber FROM service"), (Rows{{"54"}}));

    // The accounts are in `balance` with their kinds, limits and cash sides gone.
    EXPECT_EQ(queryRows(*store, "SELECT primaryKey, balanceType, limitSum, name FROM balance "
                                "ORDER BY balanceType, primaryKey"),
              (Rows{{"asset-fund", "0", "0.0", "House fund"},
                    {"cash-bank", "0", "0.0", "Bank"},
                    {"cash-wallet", "0", "0.0", "Wallet"},
                    {"liability-visa", "1", "1000.0", "Visa"},
                    {"asset-car", "2", "0.0", "Car"},
                    {"asset-shares", "2", "0.0", "Shares"},
                    {"liability-loan", "3", "0.0", "Mortgage"}}));
    // A quantitative asset becomes its value: 5 units of 10.
    EXPECT_EQ(queryRows(*store, "SELECT sum FROM balance WHERE primaryKey = 'asset-shares'"),
              (Rows{{"50.0"}}));

    // Each account has one opening balance, and the second of the wallet went.
    EXPECT_EQ(queryRows(*store,
                        "SELECT cashFlowPrimaryKey, count(*) FROM transactions WHERE "
                        "transactionTypePrimaryKey = 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' "
                        "GROUP BY cashFlowPrimaryKey HAVING count(*) > 1"),
              Rows{});
    // The check above would also pass if the original opening balance had been dropped and the
    // second kept. This one settles which of the two had to go.
    EXPECT_EQ(queryRows(*store, "SELECT primaryKey FROM transactions WHERE primaryKey = "
                                "'t-wallet-open-2'"),
              Rows{});
    // The card's spending moved off its cash side onto the card.
    EXPECT_EQ(queryRows(*store, "SELECT cashFlowPrimaryKey FROM transactions WHERE primaryKey = "
                                "'t-visa-spend'"),
              (Rows{{"liability-visa"}}));
    // Amounts are rounded; the template and the plan stay what they were.
    EXPECT_EQ(queryRows(*store, "SELECT sum FROM transactions WHERE primaryKey = "
                                "'t-wallet-expense'"),
              (Rows{{"30.0"}}));
    // The rows come sorted by key, so 't-rent' is first with class 1, a plan, and 't-template'
    // second with class 4, a template.
    EXPECT_EQ(queryRows(*store, "SELECT transactionClassType FROM transactions WHERE primaryKey "
                                "IN ('t-template', 't-rent') ORDER BY primaryKey"),
              (Rows{{"1"}, {"4"}}));
    // Dates are seconds: a 28-character text read with its offset.
    EXPECT_EQ(queryRows(*store, "SELECT date FROM transactions WHERE primaryKey = "
                                "'t-wallet-income'"),
              (Rows{{storedSeconds(2012, 12, 5, 10)}}));

    // Every cash and card account's stored sum equals a fresh recount.
    auto accounts = store->getLogicForType<Balance>();
    // Counts the compared accounts, since the loops below would pass without a single check if
    // both lists came back empty.
    int checked = 0;
    for (const auto& list : {accounts->arrayCashAssets(), accounts->arrayCashLiabilities()}) {
        for (const auto& account : list) {
            auto stored = queryRows(*store, "SELECT sum FROM balance WHERE primaryKey = '" +
                                                account->primaryKey() + "'");
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_NEAR(std::stod(stored[0][0]), accounts->getSumForObject(*account, false), 0.005)
                << account->primaryKey();
            ++checked;
        }
    }
    // Three accounts of type 0 (House fund, Bank, Wallet) and the Visa card of type 1. The car,
    // the shares and the mortgage are not in the two lists.
    EXPECT_EQ(checked, 4);
    // The copy made before the first step is gone after a whole run.
    EXPECT_FALSE(fs::exists(databasePath() + ".v31.backup"));
}

// The longest path: each step works on what the steps before it left, not on a prepared schema. A
// change to an early step can therefore show up here as a wrong value in a table that a much later
// step creates.
TEST_F(LegacyMigrationTest, Version1BookRunsTheWholeChainInOneOpen) {
    writeBook(legacySchema1() + legacyBook1());

    auto store = DatabaseProvider::open(test::kProfileKey);
    ASSERT_TRUE(store);
    expectHealthyBooks(*store);
    // Accounts by kind, named after their types; same-named types merged into the first.
    EXPECT_EQ(queryRows(*store, "SELECT primaryKey, balanceType, name, sum FROM balance ORDER BY "
                                "balanceType, primaryKey"),
              (Rows{{"cash-bank", "0", "Bank", "2000.0"},
                    {"cash-wallet", "0", "Cash", "310.0"},
                    {"asset-car", "2", "Car", "8000.0"},
                    {"asset-shares", "2", "Shares", "50.0"},
                    {"loan", "3", "Mortgage", "1000.0"}}));
    // The budget lines that transactions used became categories of their type's name, beside
    // the default tree; the transactions point at them.
    EXPECT_EQ(
        queryRows(*store, "SELECT t.primaryKey, c.name, c.flowType FROM transactions t "
                          "JOIN category c ON c.primaryKey = t.categoryPrimaryKey WHERE "
                          "t.primaryKey IN ('t-pay', 't-food', 't-template') ORDER BY "
                          "t.primaryKey"),
        (Rows{{"t-food", "Food", "2"}, {"t-pay", "Salary", "1"}, {"t-template", "Food", "2"}}));
    // The names are looked up in the same string tables that the migration uses, so the test does
    // not depend on one language's wording. The row order does rely on the business name sorting
    // before the personal one.
    EXPECT_EQ(queryRows(*store, "SELECT name, isDefault FROM classType ORDER BY name"),
              (Rows{{localizedString("ClassTypeItemBusiness"), "0"},
                    {localizedString("ClassTypeItemPersonal"), "1"}}));
    EXPECT_EQ(queryRows(*store, "SELECT transactionClassType FROM transactions WHERE primaryKey "
                                "= 't-template'"),
              (Rows{{"4"}}));
    // One row is expected, so this fails both when no currency is the default and when several
    // are.
    EXPECT_EQ(queryRows(*store, "SELECT key FROM currency WHERE isDefault = 1"), (Rows{{"USD"}}));
    // The budget lines planned the month of the migration (1 to 31 January): as plan lines they
    // repeat weekly, each week a fifth of the amount over the five weeks the month touches.
    EXPECT_EQ(queryRows(*store, "SELECT c.name, p.sum, p.isIncome, r.periodicityType FROM "
                                "planItem p JOIN category c ON c.primaryKey = p.parentPrimaryKey "
                                "JOIN periodicity r ON r.primaryKey = p.periodicityPrimaryKey "
                                "ORDER BY c.name"),
              (Rows{{"Food", "60.0", "0", "2"}, {"Salary", "200.0", "1", "2"}}));
}

// Step 4 has to choose by the locale as a whole, not by its language or by the first match in a
// list. fr_CH shows it: the language is French, but the currency must be CHF and not EUR.
TEST_F(LegacyMigrationTest, Step4MarksTheCurrentLocalesCurrencyAsDefault) {
    struct Case {
        const char* locale;
        const char* currency;
    };
    // Each of these currencies is met first under another locale of the list.
    const Case cases[] = {{"de_DE", "EUR"}, {"fr_CH", "CHF"}, {"en_US", "USD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Must be in force before openFile, because the locale is read while the step runs. It
        // lasts for one round of the loop.
        ScopedLocale locale(c.locale);
        writeBook(legacySchema1() + legacyBook1());
        ProfileOpenResult result = openFile();
        ASSERT_TRUE(result.systemInfo)
            << result.migration.errorMessage << " at step " << result.migration.failedStep;
        // The default currency is also a favorite, and the single row shows that no second
        // currency was marked as default.
        EXPECT_EQ(rows("SELECT key, isFavorite FROM currency WHERE isDefault = 1"),
                  (Rows{{c.currency, "1"}}));
        // Accounts of version 1 name no currency, so they take the default one. DISTINCT with one
        // row means that no account was left with an empty or different key.
        EXPECT_EQ(rows("SELECT DISTINCT currencyKey FROM balance"), (Rows{{c.currency}}));
        // Closed before the next round, whose writeBook deletes the file and creates it anew.
        file->closeDatabase();
    }
}

TEST_F(LegacyMigrationTest, Version24BookOpensAt54WithItsBudgetsAsPlanLines) {
    writeBook(legacySchema(24) + legacyBook24());

    auto store = DatabaseProvider::open(test::kProfileKey);
    ASSERT_TRUE(store);
    expectHealthyBooks(*store);
    EXPECT_EQ(queryRows(*store, "SELECT primaryKey, balanceType, limitSum FROM balance ORDER BY "
                                "primaryKey"),
              (Rows{{"card", "1", "500.0"}, {"cash-wallet", "0", "0.0"}}));
    // The open scheduled amounts became an automatic income and a planned expense; the booked
    // one and the one of a budget line without category did not.
    EXPECT_EQ(queryRows(*store, "SELECT sum, transactionClassType, cashFlowPrimaryKey FROM "
                                "transactions WHERE transactionClassType IN (1, 2) ORDER BY sum"),
              (Rows{{"10.0", "1", "cash-wallet"}, {"1000.0", "2", "cash-wallet"}}));
    // The OFX details of the imported income moved into `ofx`.
    EXPECT_EQ(queryRows(*store, "SELECT FITID, PAYEE FROM ofx"), (Rows{{"FIT-9", "Employer"}}));
    // The category used on both sides serves each from a copy; the parent that carried data
    // became the "General" sub-category of a new parent of its old name.
    EXPECT_EQ(queryRows(*store, "SELECT c.flowType, c.name FROM transactions t JOIN category c ON "
                                "c.primaryKey = t.categoryPrimaryKey WHERE t.primaryKey IN "
                                "('t-pay', 't-misc') ORDER BY c.flowType"),
              (Rows{{"1", "Misc"}, {"2", "Misc"}}));
    // The category is reached through its parent, which checks both levels at once: the
    // transaction must point at the sub-category, and that one must hang under the new parent.
    EXPECT_EQ(queryRows(*store, "SELECT c.name, p.name FROM transactions t JOIN category c ON "
                                "c.primaryKey = t.categoryPrimaryKey JOIN category p ON "
                                "p.primaryKey = c.parentPrimaryKey WHERE t.primaryKey = 't-food'"),
              (Rows{{localizedString("GeneralCurrencyGroupTitle"), "Food"}}));
    // Both copies carry new keys. The category they came from must be gone, or the tree would show
    // a third "Misc" that nothing uses.
    EXPECT_EQ(queryRows(*store, "SELECT count(*) FROM category WHERE primaryKey = 'cat-misc'"),
              (Rows{{"0"}}));
}

// The defaults for new income and expenses live in the settings file, outside the database. When a
// category used on both sides is split, its old key disappears, so the settings have to be moved
// along or they would name a category that no longer exists.
TEST_F(LegacyMigrationTest, Step29MovesTheDefaultCategoriesOfTheSettingsToTheCopies) {
    writeBook(legacySchema(24) + legacyBook24());
    {
        // The inner block ends this handler before the store opens its own on the same settings
        // file.
        SettingsHandler settings(profileFolder() + "/" + SettingsHandler::kSettingsFileName);
        // Both defaults start with the same key. Afterwards they must differ, each pointing at the
        // copy of its own side.
        settings.setIncomeCategoryPrimaryKey(std::string("cat-misc"));
        settings.setOutcomeCategoryPrimaryKey(std::string("cat-misc"));
    }

    auto store = DatabaseProvider::open(test::kProfileKey);
    ASSERT_TRUE(store);
    auto settings = store->settingsHandler();
    // A setting that was lost becomes an empty key, which finds no category. The expectations
    // below then fail with a readable difference instead of the test reading an empty optional.
    auto income = settings->incomeCategoryPrimaryKey().value_or("");
    auto outcome = settings->outcomeCategoryPrimaryKey().value_or("");
    EXPECT_EQ(queryRows(*store,
                        "SELECT name, flowType FROM category WHERE primaryKey = '" + income + "'"),
              (Rows{{"Misc", "1"}}));
    EXPECT_EQ(queryRows(*store,
                        "SELECT name, flowType FROM category WHERE primaryKey = '" + outcome + "'"),
              (Rows{{"Misc", "2"}}));
}

// Follows single budget periods by their key to the plan line they became. The rows are read at
// version 54, so the dates have also passed through the later change from texts to seconds.
TEST_F(LegacyMigrationTest, Step24MakesPlanLinesFromPlanPeriods) {
    writeBook(legacySchema(24) + legacyBook24());
    ProfileOpenResult result = openFile();
    ASSERT_TRUE(result.systemInfo) << result.migration.errorMessage;
    struct Line {
        const char* name;
        const char* primaryKey;
        // An empty list means that no plan line with this key may be left, because the period was
        // merged into another one or dropped.
        Rows expected; // sum, begin, end, repeat type, custom, count
    };
    // Repeat type 4 is monthly and 2 is weekly. January and February at 1000 each become one line
    // from 1 January to 28 February under the January key, while the 1200 of March starts a new
    // one. The daily 10 becomes 7 x 10 = 70 a week, running from Sunday 30 December 2012 to
    // Saturday 12 January 2013, two whole weeks. An end of 0.0 means that the line stays open.
    const Line lines[] = {
        {"equal monthly amounts merge into the earlier line, a new amount starts a line",
         "pi-jan",
         {{"1000.0", storedSeconds(2013, 1, 1, 0), storedSeconds(2013, 2, 28, 0), "4", "0", "1"}}},
        {"the budget line continues: its last plan line has no end",
         "pi-mar",
         {{"1200.0", storedSeconds(2013, 3, 1, 0), "0.0", "4", "0", "1"}}},
        {"merged", "pi-feb", {}},
        {"a daily line is weekly at 7 times its amount and takes in equal later periods",
         "pf-1",
         {{"70.0", storedSeconds(2012, 12, 30, 0), storedSeconds(2013, 1, 12, 0), "2", "0", "1"}}},
        {"a daily period beginning before the previous line's end is dropped", "pf-2", {}},
        {"equal amount merged", "pf-3", {}},
        {"a budget line without category leaves no plan line", "po-1", {}},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        // The plan line is joined with its repeat rule, so a line whose rule was not written gives
        // no row and fails against its expected values.
        EXPECT_EQ(rows(std::string("SELECT p.sum, p.beginDate, p.endDate, r.periodicityType, "
                                   "r.isCustom, r.count FROM planItem p JOIN periodicity r ON "
                                   "r.primaryKey = p.periodicityPrimaryKey WHERE p.primaryKey = "
                                   "'") +
                       line.primaryKey + "'"),
                  line.expected);
    }
    // Plan lines are tied to a currency only through their category here, so each category that
    // received lines must have taken over the currency of its budget lines.
    EXPECT_EQ(rows("SELECT DISTINCT c.currencyKey FROM planItem p JOIN category c ON "
                   "c.primaryKey = p.parentPrimaryKey"),
              (Rows{{"USD"}}));
}

TEST_F(LegacyMigrationTest, Step31AddsAnAdjustmentOnlyBeyondACent) {
    struct Case {
        const char* name;
        const char* storedSum;
        Rows adjustments;
    };
    // The wallet's transactions come to 200.
    const Case cases[] = {
        {"agrees", "200.0", {}},
        {"within a cent", "200.004", {}},
        {"a cent off", "200.01", {{"0.01"}}},
        {"more", "215.5", {{"15.5"}}},
        {"less", "180.0", {{"-20.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The update runs after the book's own inserts and changes only the stored sum. The
        // transactions stay at 200, so the difference is exactly what the case states.
        writeBook(legacySchema(31) + legacyBook31() + "UPDATE cashFlow SET sum = " + c.storedSum +
                  " WHERE primaryKey = 'cash-wallet';");
        ProfileOpenResult result = openFile();
        ASSERT_TRUE(result.systemInfo) << result.migration.errorMessage;
        // Step 39 writes adjustments too, but marks them with a key such as 'cash-wallet39'.
        // Asking for an empty balanceAdjasmentPK leaves only the rows that do not come from there.
        EXPECT_EQ(rows("SELECT sum FROM transactions WHERE cashFlowPrimaryKey = 'cash-wallet' AND "
                       "transactionTypePrimaryKey = 'F9EA3B78-2BED-11DE-829A-8CA455D89593' AND "
                       "balanceAdjasmentPK = ''"),
                  c.adjustments);
        file->closeDatabase();
    }
}

// Accounts counted in units are reconciled by count, not by money. The opening count is the stored
// count less what the trades already explain: 5 - 3 = 2 units, which at a unit price of 10 end up
// as an opening balance of 20.
TEST_F(LegacyMigrationTest, Step31GivesAccountsCountedInUnitsTheOpeningCountTheirTradesLeaveOut) {
    // Shares: 5 units of 10 stored. Step 37 later values every opening count at the unit price;
    // the migrated books then explain the stored value without an adjustment of their own.
    const std::string purchase =
        "INSERT INTO `transactions` (primaryKey, sum, count, description, date, "
        "transactionTypePrimaryKey, cashFlowPrimaryKey, secondCashFlowPrimaryKey, "
        "assetsPrimaryKey, liabilitiesPrimaryKey, secondSum, categoryPrimaryKey, "
        "classTypePrimaryKey, interest, principal, extraPayment, payeePrimaryKey, "
        "transactionClassType, isBalanceChange, periodicityPrimaryKey, planPrimaryKey, planDate) "
        "VALUES ('t-shares-buy', 30, 3, '', '2012-12-15 10:00:00 -0500', "
        "'18FA1777-6B4C-497D-83FE-8AA32E54D470', 'cash-bank', '', 'asset-shares', '', 0, '', '', "
        "0, 0, 0, '', 0, 1, 'rule-none-1', '', '');";
    // The account already has an opening balance of one unit, followed by a transaction that
    // carries a count of 4. No second opening may be added, since each account keeps one, so the
    // answer stays 1 x 10 = 10.
    const std::string adjustment =
        "INSERT INTO `transactions` (primaryKey, sum, count, description, date, "
        "transactionTypePrimaryKey, cashFlowPrimaryKey, secondCashFlowPrimaryKey, "
        "assetsPrimaryKey, liabilitiesPrimaryKey, secondSum, categoryPrimaryKey, "
        "classTypePrimaryKey, interest, principal, extraPayment, payeePrimaryKey, "
        "transactionClassType, isBalanceChange, periodicityPrimaryKey, planPrimaryKey, planDate) "
        "VALUES ('t-shares-open', 10, 1, '', '2012-12-02 10:00:00 -0500', "
        "'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', '', '', 'asset-shares', '', 0, '', '', 0, 0, 0, "
        "'', 0, 0, 'rule-none-2', '', ''), ('t-shares-set', 0, 4, '', "
        "'2012-12-03 10:00:00 -0500', 'F9EA3B78-2BED-11DE-829A-8CA455D89593', '', '', "
        "'asset-shares', '', 0, '', '', 0, 0, 0, '', 0, 0, 'rule-none-3', '', '');";
    struct Case {
        const char* name;
        std::string trades;
        // Compared as a complete list, so a second opening balance fails the case even if the
        // first has the right value.
        Rows openings; // the shares' opening balances after the whole chain
    };
    const Case cases[] = {
        {"no trades: all five units open the account", "", {{"50.0"}}},
        {"three bought: two units open it", purchase, {{"20.0"}}},
        {"one opening unit and a count set later: the opening balance stays the only one",
         adjustment,
         {{"10.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBook(legacySchema(31) + legacyBook31() + c.trades);
        ProfileOpenResult result = openFile();
        ASSERT_TRUE(result.systemInfo) << result.migration.errorMessage;
        EXPECT_EQ(rows("SELECT sum FROM transactions WHERE cashFlowPrimaryKey = 'asset-shares' AND "
                       "transactionTypePrimaryKey = 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593'"),
                  c.openings);
        // However the units are split between opening and trades, the value of the account must
        // stay 5 x 10 = 50.
        EXPECT_EQ(rows("SELECT sum FROM balance WHERE primaryKey = 'asset-shares'"),
                  (Rows{{"50.0"}}));
        file->closeDatabase();
    }
}

// The limit is tried below, at and above its value: 64 plans still get a row each, while 70 plans
// get 64 rows and not 70.
TEST_F(LegacyMigrationTest, Step37WritesAtMost64ReminderRowsAndSchedulesNone) {
    struct Case {
        const char* name;
        int planned;
        // A text, because it is compared directly with the count that the query answers.
        const char* rows;
        // When false, the plans are written without their rows in `periodicity`. Such a plan has
        // nothing to compute a reminder from and gets no row, and the migration must still run to
        // its end.
        bool rulesStored = true;
    };
    const Case cases[] = {{"a few", 3, "3"},
                          {"exactly 64", 64, "64"},
                          {"more", 70, "64"},
                          {"plans whose repeat rule rows are gone", 3, "0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The schema is used without a book, so the plans inserted below are the only source of
        // reminder rows and the count can be exact.
        std::string script = legacySchema(37);
        for (int i = 0; i < c.planned; ++i) {
            // The same key serves the plan and its repeat rule, which gives every plan a rule of
            // its own.
            std::string key = "'p" + std::to_string(i) + "'";
            if (c.rulesStored)
                script += "INSERT INTO periodicity VALUES (" + key + ", 0, 0, 1, '');";
            // The days run from 1 to 9 and start over (i = 0 and i = 9 both give 1 February),
            // which keeps the day at one digit behind the fixed '0'. All of them lie in February
            // 2013, after the suite's current date in January, so no plan is already past.
            script += "INSERT INTO transactions (primaryKey, sum, date, "
                      "transactionTypePrimaryKey, transactionClassType, periodicityPrimaryKey) "
                      "VALUES (" +
                      key + ", 10, '2013-02-0" + std::to_string(1 + i % 9) +
                      " 10:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6', 1, " + key + ");";
        }
        writeBook(script);
        ProfileOpenResult result = openFile();
        ASSERT_TRUE(result.systemInfo) << result.migration.errorMessage;
        EXPECT_EQ(rows("SELECT count(*) FROM localNotification"), (Rows{{c.rows}}));
        file->closeDatabase();
    }
}

// The order of the renumbering matters: if month went from 3 to 4 before year went from 4 to 5,
// the months would be moved again and end as 5. The chain is stopped at 11 because later steps
// turn these tables into others. Templates are numbered among themselves, and plain transactions
// such as 't-food' keep 0.
TEST_F(LegacyMigrationTest, Step10RenumbersPeriodCodesAndNumbersAccountsAndTemplates) {
    writeBook(legacySchema10() + legacyBook10());
    // Month (3) becomes 4 and year (4) becomes 5, none of them twice; the newest first.
    EXPECT_EQ(rowsAfterStoppingAt(11, "SELECT primaryKey, periodicityType FROM income UNION ALL "
                                      "SELECT primaryKey, periodicityType FROM outcome UNION ALL "
                                      "SELECT primaryKey, indexNumber FROM cashFlow UNION ALL "
                                      "SELECT primaryKey, indexNumber FROM `transaction` "
                                      "ORDER BY 1"),
              (Rows{{"cash-bank", "0"},
                    {"cash-wallet", "1"},
                    {"inc-day", "1"},
                    {"inc-month", "4"},
                    {"inc-none", "0"},
                    {"inc-week", "2"},
                    {"inc-year", "5"},
                    {"out-month", "4"},
                    {"out-year", "5"},
                    {"t-food", "0"},
                    {"t-pay", "0"},
                    {"t-template-new", "0"},
                    {"t-template-old", "1"}}));
}

// A plan is removed when it is planned or automatic, repeats never, stands at midnight and is not
// in the future. Midnight of the 16th already counts as past at 10:00 on that day. Each row that
// stays misses one condition: noon by its time, tomorrow by its date, weekly by its rule, and the
// registered one by its class 0.
TEST_F(LegacyMigrationTest, Step32RemovesPastOneTimePlansDatedAtMidnight) {
    // Now is 16 January 2013, 10:00.
    writeBook(legacySchema(32) + legacyBook31(32) + R"sql(
INSERT INTO `periodicity` (primaryKey, periodicityType, isCustom, count) VALUES
  ('once-1', 0, 0, 1), ('once-2', 0, 0, 1), ('once-3', 0, 0, 1), ('once-4', 0, 0, 1),
  ('once-5', 0, 0, 1), ('weekly', 2, 0, 1);
INSERT INTO `transactions` (primaryKey, sum, date, transactionTypePrimaryKey, cashFlowPrimaryKey,
  transactionClassType, periodicityPrimaryKey) VALUES
  ('p-planned-past', 10, '2013-01-10 00:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', 1, 'once-1'),
  ('p-automatic-today', 10, '2013-01-16 00:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', 2, 'once-2'),
  ('p-planned-noon', 10, '2013-01-10 12:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', 1, 'once-3'),
  ('p-planned-tomorrow', 10, '2013-01-17 00:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', 1, 'once-4'),
  ('p-registered', 10, '2013-01-10 00:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', 0, 'once-5'),
  ('p-planned-weekly', 10, '2013-01-10 00:00:00 -0500', 'CEAFD00D-D319-4311-B405-A58CC28848D6',
   'cash-wallet', 1, 'weekly');
)sql");
    // The pattern keeps the book's own transactions, whose keys start with 't-', out of the
    // answer. Stopping at 33 shows the work of step 32 before later steps touch the plans.
    EXPECT_EQ(
        rowsAfterStoppingAt(33, "SELECT primaryKey FROM transactions WHERE primaryKey LIKE "
                                "'p-%' ORDER BY primaryKey"),
        (Rows{{"p-planned-noon"}, {"p-planned-tomorrow"}, {"p-planned-weekly"}, {"p-registered"}}));
}

// The two keys are fixed and compared in full, since they differ only near their end. A parent
// that is NULL or empty both means the top level, which is why the query folds them into one
// value.
TEST_F(LegacyMigrationTest, Step35AddsTheTwoImportCategoriesAtTheTopLevel) {
    writeBook(legacySchema(35) + legacyBook31(35));
    EXPECT_EQ(rowsAfterStoppingAt(36, "SELECT primaryKey, name, flowType, imageName, "
                                      "coalesce(parentPrimaryKey, '') FROM category WHERE "
                                      "primaryKey LIKE '2FD6A423-%' ORDER BY flowType"),
              (Rows{{"2FD6A423-60C8-4B21-BE55-1EDE5AF732T9",
                     localizedString("CategoryIncomeImport"), "1", "", ""},
                    {"2FD6A423-60C8-4B21-BE55-1EDE5AF732H9",
                     localizedString("CategoryOutcomeImport"), "2", "", ""}}));
}

// The dates are counted from the plan's first day, the 31st, and cut to the length of each month.
// Counting on from the previous date would carry the 28th of February into March and give 28
// instead of 31. The hour, 12, must survive the move.
TEST_F(LegacyMigrationTest, Step38MovesMonthlyPlanDatesToTheMonthEnds) {
    writeBook(legacySchema(31) + legacyBook31());
    ProfileOpenResult result = openFile();
    ASSERT_TRUE(result.systemInfo) << result.migration.errorMessage;
    // 31 January, then 28 February and 31 March of a year without 29 February.
    EXPECT_EQ(rows("SELECT primaryKey, planDate FROM transactions WHERE planPrimaryKey = 't-rent' "
                   "ORDER BY planDate"),
              (Rows{{"t-rent-feb", storedSeconds(2013, 2, 28, 12)},
                    {"t-rent-mar", storedSeconds(2013, 3, 31, 12)}}));
}

// A date that cannot be read becomes 0.0 and the transaction stays, since dropping it would change
// the sum of its account. An empty plan date means "no plan" and must stay an empty text; typeof
// tells it apart from a number, which a plain comparison of texts would not show as clearly.
TEST_F(LegacyMigrationTest, Step39KeepsEmptyPlanDatesAndRowsWithUnreadableDates) {
    writeBook(legacySchema(39) + legacyBook39());
    ProfileOpenResult result = openFile();
    ASSERT_TRUE(result.systemInfo) << result.migration.errorMessage;
    EXPECT_EQ(
        rows("SELECT primaryKey, date, planDate, typeof(planDate) FROM transactions WHERE "
             "primaryKey IN ('t-income', 't-unreadable', 't-card') ORDER BY primaryKey"),
        (Rows{{"t-card", storedSeconds(2012, 12, 3, 9), storedSeconds(2012, 12, 3, 9), "real"},
              {"t-income", storedSeconds(2012, 12, 5, 10), "", "text"},
              {"t-unreadable", "0.0", "", "text"}}));
    // The wallet is 10 short of its stored 120, the card 100 short of its 300; the purse agrees
    // once rounded.
    EXPECT_EQ(rows("SELECT cashFlowPrimaryKey, sum, balanceAdjasmentPK, count, isQuantitative "
                   "FROM transactions WHERE transactionTypePrimaryKey = "
                   "'F9EA3B78-2BED-11DE-829A-8CA455D89593' ORDER BY cashFlowPrimaryKey"),
              (Rows{{"card-visa", "100.0", "card-visa39", "1.0", "1"},
                    {"cash-wallet", "10.0", "cash-wallet39", "1.0", "1"}}));
}

// Checks only that each file reaches 54 with the right tables and no broken keys; the values are
// covered by the tests of the single steps.
TEST_F(LegacyMigrationTest, FilesEnteringMidWayOrHalfUpgradedMigrate) {
    struct Case {
        const char* name;
        std::string script;
    };
    // The half-upgraded files already hold a column or table that a coming step adds. In SQLite a
    // plain ADD COLUMN or CREATE TABLE fails on an existing name, so a step has to look first. A
    // new step that adds something belongs in this list with such a case.
    const Case cases[] = {
        {"version 1", legacySchema1() + legacyBook1()},
        {"version 1 that already holds the currencies of step 4",
         legacySchema1() + legacyBook1() +
             "ALTER TABLE service ADD COLUMN showInformation INTEGER DEFAULT 1;"
             "ALTER TABLE service ADD COLUMN currencyUpdate TEXT DEFAULT '';"
             "CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL "
             "DEFAULT '', `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT 1.0000, "
             "`isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL DEFAULT 0, "
             "`isGeneral` INTEGER NOT NULL DEFAULT 0);"
             "INSERT INTO currency VALUES ('USD', 'US Dollar', '$', 1, 1, 1, 1);"},
        {"version 10", legacySchema10() + legacyBook10()},
        {"version 24", legacySchema(24) + legacyBook24()},
        {"version 31", legacySchema(31) + legacyBook31()},
        {"version 31 that already holds step 31's column",
         legacySchema(31) + legacyBook31() +
             "ALTER TABLE service ADD COLUMN DesktopVersion INTEGER DEFAULT 1;"},
        {"version 33 with the journal tables of step 33 already there",
         legacySchema(33) + legacyBook31(33) + legacySchema(34).substr(0, 0) +
             "CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT DEFAULT "
             "'', `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0);"},
        {"version 37", legacySchema(37) + legacyBook31(37)},
        {"version 39", legacySchema(39) + legacyBook39()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBook(c.script);
        ProfileOpenResult result = openFile();
        // An ASSERT ends the whole test at the first file that does not open, so later cases are
        // not reported until it passes.
        ASSERT_TRUE(result.systemInfo)
            << result.migration.errorMessage << " at step " << result.migration.failedStep;
        EXPECT_EQ(result.systemInfo->versionNumber, 54);
        expectCurrentShape(*file);
        expectNoDanglingKeys(*file);
        file->closeDatabase();
    }
}

// Each step runs in its own transaction: a failure undoes that step and keeps the ones before it.
// Every case is run twice, first with a trigger that makes one step fail, then without it, to show
// that the file left behind can still be migrated.
TEST_F(LegacyMigrationTest, FailingStepLeavesTheBooksAsTheyWereUntilItCanRun) {
    struct Case {
        const char* name;
        int version;
        std::string trigger; // raises inside the failing step
        // May lie beyond `version`: the last case enters at 31 and gets through the steps up to 38
        // before it fails.
        int failingStep;
        // The version of the last completed step, which is the entry version when the very first
        // step fails.
        const char* storedVersion;
        const char* keptTransactions; // step 31 drops a second opening balance
    };
    // The two cases entered at 31 differ in their transaction counts. When step 31 itself fails,
    // its removal of the second opening balance is undone and 15 remain; when step 39 fails, step
    // 31 has long been stored and 14 remain.
    const Case cases[] = {
        {"step 1 cannot merge the same-named account types", 1,
         "CREATE TRIGGER refuse BEFORE DELETE ON `cashFlowType` BEGIN SELECT RAISE(ABORT, "
         "'disk full'); END;",
         1, "1", "6"},
        {"step 24 cannot add a repeat rule", 24,
         "CREATE TRIGGER refuse BEFORE INSERT ON `periodicity` BEGIN SELECT RAISE(ABORT, "
         "'disk full'); END;",
         24, "24", "6"},
        {"step 31 cannot add an opening balance", 31,
         "CREATE TRIGGER refuse BEFORE INSERT ON `transactions` BEGIN SELECT RAISE(ABORT, "
         "'disk full'); END;",
         31, "31", "15"},
        {"step 39 cannot store its version, entered at 31", 31,
         "CREATE TRIGGER refuse BEFORE UPDATE OF versionNumber ON `service` WHEN "
         "NEW.versionNumber = 40 BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
         39, "39", "14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous round's successful open left behind, since the events are
        // compared as a complete list below.
        host->takeEvents();
        writeBook((c.version == 1    ? legacySchema1() + legacyBook1()
                   : c.version == 24 ? legacySchema(24) + legacyBook24()
                                     : legacySchema(c.version) + legacyBook31(c.version)) +
                  c.trigger);
        // Taken after the trigger was added, as the trigger is part of the file that must come
        // back unchanged.
        const std::string before = readFileBytes(databasePath());

        ProfileOpenResult result = openFile();
        EXPECT_FALSE(result.systemInfo);
        EXPECT_EQ(result.failure, ProfileOpenFailure::MigrationFailed);
        EXPECT_EQ(result.migration.failedStep, c.failingStep);
        // A failed open must let go of the file, because the checks below open it again through
        // other providers.
        EXPECT_FALSE(file->isOpen());
        // The exact list also rules out a second alert for the same failure.
        EXPECT_EQ(host->takeEvents(),
                  (std::vector<std::string>{
                      "integrity test", "alert: " + localizedString("ErrorWorkDatabaseMessage")}));
        {
            // The block ends this provider before the trigger is dropped and the file is opened
            // for the second run.
            FileProvider after(databasePath());
            ASSERT_TRUE(after.initializeExistingDatabase());
            EXPECT_EQ(queryRows(after, "SELECT versionNumber FROM service"),
                      (Rows{{c.storedVersion}}));
            // The books are all there.
            EXPECT_EQ(queryRows(after, std::string("SELECT count(*) FROM ") +
                                           (c.failingStep < 25 ? "`transaction`" : "transactions") +
                                           " WHERE primaryKey LIKE 't-%'"),
                      (Rows{{c.keptTransactions}}));
            after.closeDatabase();
        }
        // Only when the first step fails has nothing been stored, so only then can the file be
        // compared byte for byte. In the case that fails at 39, the earlier steps have rightly
        // changed it.
        if (c.failingStep == c.version) {
            // Compared with == inside EXPECT_TRUE, so that a failure prints the short message and
            // not two whole database files.
            EXPECT_TRUE(readFileBytes(databasePath()) == before) << "the file changed";
        }
        // The copy made before the first step is kept.
        ASSERT_EQ(result.migration.backupPath,
                  databasePath() + ".v" + std::to_string(c.version) + ".backup");
        {
            FileProvider copy(result.migration.backupPath);
            ASSERT_TRUE(copy.initializeExistingDatabase());
            // The copy holds the version the file was entered with, even if several steps were
            // completed before the failure.
            EXPECT_EQ(queryRows(copy, "SELECT versionNumber FROM service"),
                      (Rows{{std::to_string(c.version)}}));
            copy.closeDatabase();
        }

        // Without the trigger the next open migrates.
        executeScript(databasePath(), "DROP TRIGGER refuse;");
        // Continues from the stored version and not from the beginning: the file that failed at 39
        // runs on from step 39.
        result = openFile();
        ASSERT_TRUE(result.systemInfo) << result.migration.errorMessage;
        EXPECT_EQ(result.systemInfo->versionNumber, 54);
        file->closeDatabase();
        // The copy of the failed run is removed by hand. Two cases enter at version 31 and share
        // this file name, so a copy left here would still be there when the next one makes its
        // own.
        fs::remove(databasePath() + ".v" + std::to_string(c.version) + ".backup");
    }
}

} // namespace
} // namespace ledrix
