// The generator of large books that the benchmarks measure: a small book must open as a profile,
// pass the integrity test, read back through the logics, and recount to the sums the generator
// counted while writing, so that every benchmark measures books the program itself would write.
#include "book_generator.h"

#include "exchange/backup/database_repair.h"
#include "logic/accounts/balance_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference_test_support.h"
#include "logic/transactions/transaction_logic.h"
#include "store/profile_database.h"
#include "store/reference_archive_classes.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace ledrix::testing {
namespace {

// The expected counts in the tests below are worked out from these numbers. Of the 20 categories
// 18 are children, so 2 stand at the top, and two budget lines per child give 36. Changing a value
// here means changing the literals in the SQL checks too.
bench::BookShape smallShape() {
    bench::BookShape shape;
    shape.transactions = 500;
    shape.years = 2;
    shape.accounts = 12;
    shape.categories = 20;
    shape.repeatRules = 4;
    shape.payees = 15;
    shape.attachmentEvery = 50;
    return shape;
}

// Every test gets a book generated anew in its own temporary folder, with a store built on its
// database path and set as the open data store. SetUp does not open the database, so each test
// opens it through openProfileDatabase or initializeDatabase before it reads.
class BookGeneratorTest : public ledrix::test::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        registerReferenceArchiveClasses();
        book = bench::generateBook(folder.path("profile"), smallShape());
        store = std::make_shared<ReferenceDataStore>(book.databasePath, book.profileFolder);
        setOpenDataStore(store);
    }
    void TearDown() override {
        // The global reference goes first, so nothing reaches the store through it while the
        // database closes. A test that has already closed the store passes through closeDatabase a
        // second time here.
        setOpenDataStore({});
        store->closeDatabase();
        PlatformTest::TearDown();
    }
    // Returns the first column of the first row as text, which is why counts are compared with
    // strings such as "500". A query that yields no row fails the test and prints its SQL, but
    // does not stop the test.
    std::string scalar(const std::string& sql) {
        Statement statement = store->prepareUncachedStatement(sql);
        EXPECT_EQ(store->sqlite3Step(statement), SQLITE_ROW) << sql;
        return sqliteColumnString(statement, 0);
    }

    ledrix::test::TemporaryFolder folder;
    bench::GeneratedBook book;
    std::shared_ptr<ReferenceDataStore> store;
};

TEST_F(BookGeneratorTest, OpensAsAProfileAndRecountsToTheGeneratedSums) {
    // The integrity test takes the path and runs before this store has opened the database, so it
    // judges the file as the generator left it.
    EXPECT_TRUE(DatabaseRepair::testIntegritye(book.databasePath));
    ProfileOpenResult opened = openProfileDatabase(*store);
    ASSERT_TRUE(opened.systemInfo);
    // A created profile would mean that the generated file was not taken as one, and the checks
    // below would then read an empty book.
    EXPECT_FALSE(opened.created);
    EXPECT_EQ(opened.systemInfo->versionNumber, 54);
    store->currency = store->getLogicForType<Currency>()->currency(book.defaultCurrencyKey);
    ASSERT_TRUE(store->currency);

    // Every kind of account is there, in more than one currency, and each recounts (sum and
    // cleared sum) to what the generator posted while writing its rows.
    auto accounts = store->getLogicForType<Balance>();
    std::set<std::int32_t> kinds;
    std::set<std::string> currencies;
    for (const bench::GeneratedAccount& generated : book.accounts) {
        SCOPED_TRACE(generated.name);
        auto account = accounts->account(generated.primaryKey);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->balanceType(), generated.kind);
        ASSERT_TRUE(account->currency());
        EXPECT_EQ(account->currency()->key(), generated.currencyKey);
        // The tolerance grows with the sum because rounding in a long addition does too: a balance
        // of 2,000,000 may differ by 2, while one below 1 in size keeps the floor of 0.000001.
        const double tolerance = 1e-6 * std::max(1.0, std::fabs(generated.sum));
        EXPECT_NEAR(accounts->getSumForObject(*account, false), generated.sum, tolerance);
        EXPECT_NEAR(accounts->getSumForObject(*account, true), generated.clearedSum, tolerance);
        kinds.insert(generated.kind);
        currencies.insert(generated.currencyKey);
    }
    // Comparing whole sets fails on a missing kind and on an unexpected one alike.
    EXPECT_EQ(kinds, (std::set<std::int32_t>{0, 1, 2, 3}));
    EXPECT_GE(currencies.size(), 2u);
    // Uncleared rows exist, so the cleared recount is really a second figure.
    EXPECT_NE(scalar("SELECT COUNT(*) FROM `transactions` WHERE `isCleared`=0"), "0");
}

TEST_F(BookGeneratorTest, EveryTransactionHasItsRuleRowAndChangeRecord) {
    ASSERT_TRUE(openProfileDatabase(*store).systemInfo);
    EXPECT_EQ(book.transactionRows, 500);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions`"), "500");
    // The inner join drops a transaction that has no rule row and repeats one that matches
    // several, so either mistake moves the count away from 500. The next query checks the change
    // records the same way.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions` t JOIN `periodicity` p ON "
                     "p.`primaryKey`=t.`periodicityPrimaryKey`"),
              "500");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions` t JOIN `sync` s ON "
                     "s.`itemId`=t.`primaryKey` AND s.`tableName`='transactions'"),
              "500");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `category` WHERE `parentPrimaryKey`<>''"), "18");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `category`"), "20");
    // Two budget lines per child category, each with its rule row and change record.
    EXPECT_EQ(book.budgetLines, 36);
    // Both joins must match for a line to be counted, so a line lacking its rule row or its change
    // record would bring the result below 36.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `planItem` i JOIN `periodicity` p ON "
                     "p.`primaryKey`=i.`periodicityPrimaryKey` JOIN `sync` s ON "
                     "s.`itemId`=i.`primaryKey` AND s.`tableName`='planItem'"),
              "36");
    // The window runs from 40 to 10 days before the book's last date, at 86400 seconds a day. The
    // category has more than one line, and exactly one of them may reach into these 30 days.
    auto lines = store->getLogicForType<PlanItem>()->linesOverlapping(
        book.categoryKeys[2], false, platform::Date(book.lastDate - 40 * 86400.0),
        platform::Date(book.lastDate - 10 * 86400.0));
    EXPECT_EQ(lines.size(), 1u);
    // Series of both class types, each occurrence naming a stored series.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT `transactionClassType`) FROM `transactions` WHERE "
                     "`transactionClassType` IN (1, 2)"),
              "2");
    // Counts the occurrences whose series key finds no transaction of class type 1 or 2, and
    // expects none. The check after it proves that occurrences exist at all, since an empty set
    // would also give 0.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM `transactions` o WHERE `planPrimaryKey`<>'' AND NOT "
               "EXISTS (SELECT 1 FROM `transactions` p WHERE p.`primaryKey`=o.`planPrimaryKey` "
               "AND p.`transactionClassType` IN (1, 2))"),
        "0");
    EXPECT_NE(scalar("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey`<>''"), "0");
    EXPECT_GT(book.overdueOccurrences, 0);
    // SQLite does the comparison and answers 1 for true, so no row may be dated after the last
    // date the book reports.
    EXPECT_EQ(
        scalar("SELECT MAX(`date`) <= " + std::to_string(book.lastDate) + " FROM `transactions`"),
        "1");

    // The rows read back through the transaction logic, attachments included.
    auto transactions = store->getLogicForType<Transaction>();
    EXPECT_EQ(transactions->arrayObject().size(), 500u);
    ASSERT_GT(book.attachments, 0);
    int withPhoto = 0;
    // Each entry of the folder is named by the primary key of its transaction, so the file name
    // leads straight to the record. Counting the entries and comparing with the generator's figure
    // also catches attachments that were reported but not written.
    for (const auto& entry :
         std::filesystem::directory_iterator(book.profileFolder + "/ObjectsData")) {
        auto transaction = transactions->transaction(entry.path().filename().string());
        ASSERT_TRUE(transaction);
        EXPECT_EQ(transaction->imageArray().size(), 1u);
        ++withPhoto;
    }
    EXPECT_EQ(withPhoto, book.attachments);
}

TEST_F(BookGeneratorTest, TheSameShapeAndSeedWriteTheSameBook) {
    // All rows are folded into one string, so two books are compared by keys, sums, dates,
    // accounts and descriptions at once. The keys are part of it, so they too must come out the
    // same for the same seed.
    const std::string rows = "SELECT group_concat(`primaryKey` || `sum` || `date` || "
                             "`cashFlowPrimaryKey` || `description`, '|') FROM `transactions`";
    ASSERT_TRUE(store->initializeDatabase());
    const std::string first = scalar(rows);
    // The store must let go of the file before the generator writes into the same folder again;
    // the next initializeDatabase then reads the new book.
    store->closeDatabase();

    bench::generateBook(book.profileFolder, smallShape());
    ASSERT_TRUE(store->initializeDatabase());
    EXPECT_EQ(scalar(rows), first);
    store->closeDatabase();

    bench::BookShape reseeded = smallShape();
    // Only the seed changes while the shape stays the same, so a difference in the text comes from
    // the seed and not from other counts of rows.
    reseeded.seed += 1;
    bench::generateBook(book.profileFolder, reseeded);
    ASSERT_TRUE(store->initializeDatabase());
    EXPECT_NE(scalar(rows), first);
}

} // namespace
} // namespace ledrix::testing
