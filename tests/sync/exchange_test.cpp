// Two devices with the same books diverge and exchange their payloads; both end with the same
// books, except for the deletions that do not travel between two devices.
#include "sync/books_on_two_devices.h"

#include "sync/merge_engine.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Runs the exchange between a phone and a tablet and checks with SQL or a comparison of whole
// books what the receiver ends up with. shareBooks gives both devices a common start, after which
// each test changes one or both sides. exchange(from, to) carries changes one way, so agreement
// after changes on both sides takes two calls. Code that works on a store or payload directly
// calls use() first to select the device, and advance() moves the clock, since conflicts are
// settled by the time of change.
TEST_F(ExchangeTest, DisjointChangesMeetOnBothSides) {
    auto wallet = addAccount(phone(), "Wallet");
    auto hobby = addCategory(phone(), "Hobby");
    shareBooks();
    addPayee(phone(), "Grocer");
    book(phone(), 12.5, wallet->primaryKey(), hobby->primaryKey());
    addPayee(tablet(), "Baker");
    auto lesson = addCategory(tablet(), "Lessons", nullptr);
    book(tablet(), 40, wallet->primaryKey(), lesson->primaryKey());
    advance(5);

    EXPECT_TRUE(exchange(phone(), tablet()));
    EXPECT_TRUE(exchange(tablet(), phone()));

    EXPECT_EQ(books(phone()), books(tablet()));
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM transactions WHERE " kNotOpening), "2");
    EXPECT_EQ(scalar(phone(), "SELECT count(*) FROM payee"), "2");
}

// One row of the conflict table: when the tablet edits relative to the phone, and which name the
// phone must hold afterwards.
struct SameRecordCase {
    const char* name;
    double tabletLater; // seconds after the phone's change that the tablet changes the payee
    const char* phoneEndsWith;
};

class SameRecordTest : public ExchangeTest, public ::testing::WithParamInterface<SameRecordCase> {};

// Both sides rename the same payee, then only the tablet sends. The phone is therefore the
// receiver, and its own name is the local change that survives a tie.
TEST_P(SameRecordTest, NewerWinsAndTheSameSecondKeepsTheLocalChange) {
    const SameRecordCase& row = GetParam();
    auto payee = addPayee(phone(), "Grocer");
    shareBooks();
    // Leaves room for the negative case: with -5 the tablet's edit is still 5 seconds after the
    // shared state, yet older than the phone's.
    advance(10);
    use(phone());
    payee->setName("Phone's grocer");
    ASSERT_TRUE(phone().store->getLogicForType<Payee>()->editObject(payee));
    advance(row.tabletLater);
    use(tablet());
    // The tablet edits its own copy, loaded by the shared primary key; the phone's object belongs
    // to the other store.
    auto there = tablet().store->getLogicForType<Payee>()->payee(payee->primaryKey());
    ASSERT_TRUE(there);
    there->setName("Tablet's grocer");
    ASSERT_TRUE(tablet().store->getLogicForType<Payee>()->editObject(there));

    EXPECT_TRUE(exchange(tablet(), phone()));
    EXPECT_EQ(
        scalar(phone(), "SELECT name FROM payee WHERE primaryKey='" + payee->primaryKey() + "'"),
        row.phoneEndsWith);
}

// Times compare by whole seconds: 0.4 later counts as a tie and keeps the phone's name, while 1
// later is already newer and brings the tablet's.
INSTANTIATE_TEST_SUITE_P(Cases, SameRecordTest,
                         ::testing::Values(SameRecordCase{"ReceivedNewer", 30, "Tablet's grocer"},
                                           SameRecordCase{"SameSecond", 0.4, "Phone's grocer"},
                                           SameRecordCase{"OneSecondLater", 1, "Tablet's grocer"},
                                           SameRecordCase{"ReceivedOlder", -5, "Phone's grocer"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, SoftDeletedPayeeStaysLiveOnTheOtherSide) {
    auto payee = addPayee(phone(), "Grocer");
    auto wallet = addAccount(phone(), "Wallet");
    shareBooks();
    // The profile has synchronised, so deleting a payee soft-deletes it.
    advance(10);
    use(phone());
    ASSERT_TRUE(phone().store->getLogicForType<Payee>()->deleteObject(payee));
    // The row must survive with its flag set; a removed row would make this a different case.
    ASSERT_EQ(scalar(phone(),
                     "SELECT isDeleted FROM payee WHERE primaryKey='" + payee->primaryKey() + "'"),
              "1");
    // The exchange still reports success although the deletion is not applied on the tablet.
    EXPECT_TRUE(exchange(phone(), tablet()));
    EXPECT_EQ(scalar(tablet(),
                     "SELECT isDeleted FROM payee WHERE primaryKey='" + payee->primaryKey() + "'"),
              "0");
}

TEST_F(ExchangeTest, DeletedTransactionTravels) {
    auto wallet = addAccount(phone(), "Wallet");
    auto t = book(phone(), 12.5, wallet->primaryKey());
    shareBooks();
    // Without this check, the final count of 0 would also pass if the transaction had never
    // reached the tablet.
    ASSERT_EQ(scalar(tablet(), "SELECT count(*) FROM transactions WHERE " kNotOpening), "1");
    advance(10);
    use(phone());
    ASSERT_TRUE(phone().store->getLogicForType<Transaction>()->deleteObject(t));
    EXPECT_TRUE(exchange(phone(), tablet()));
    // Counts live rows only, so the test accepts a row flagged as deleted as well as one removed.
    EXPECT_EQ(
        scalar(tablet(), "SELECT count(*) FROM transactions WHERE isDeleted = 0 AND " kNotOpening),
        "0");
}

TEST_F(ExchangeTest, TransactionWaitsForItsCategoryInALaterPass) {
    auto wallet = addAccount(phone(), "Wallet");
    shareBooks();
    // Created after shareBooks, so the tablet has the wallet but not this category.
    auto lessons = addCategory(phone(), "Lessons");
    auto t = book(phone(), 40, wallet->primaryKey(), lessons->primaryKey());

    // Only the transaction travels: its category is created from its copy on the last pass,
    // journalled with date 0, so the category's own change wins later.
    use(phone());
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    // The steps of an exchange are done by hand here to leave files out. Clearing the folder first
    // keeps files from an earlier exchange from being read along with the transactions.
    BluetoothSyncLogic::clearPath(tablet().payload->receivePath());
    ASSERT_TRUE(carryFiles(phone(), tablet(), "transactions_"));
    use(tablet());
    EXPECT_TRUE(tablet().payload->unarchiveReceiveData());
    EXPECT_EQ(scalar(tablet(), "SELECT categoryPrimaryKey FROM transactions WHERE primaryKey='" +
                                   t->primaryKey() + "'"),
              lessons->primaryKey());
    EXPECT_EQ(scalar(tablet(),
                     "SELECT name FROM category WHERE primaryKey='" + lessons->primaryKey() + "'"),
              "Lessons");
    EXPECT_EQ(scalar(tablet(),
                     "SELECT systemDate FROM sync WHERE itemId='" + lessons->primaryKey() + "'"),
              "0.0");
}

TEST_F(ExchangeTest, MergedTransactionsAreNotKeptInMemoryUnlessHeld) {
    // More than one file of transactions: a first exchange of large books must not keep every
    // received transaction alive for as long as the profile is open.
    auto wallet = addAccount(phone(), "Wallet");
    shareBooks();
    std::vector<std::string> keys;
    // The sums run from 1 to 150, so the last key belongs to the transaction with sum 1 + 149 =
    // 150, which is checked at the end.
    for (int i = 0; i < 150; ++i)
        keys.push_back(book(phone(), 1 + i, wallet->primaryKey())->primaryKey());
    advance(5);

    EXPECT_TRUE(exchange(phone(), tablet()));

    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM transactions WHERE " kNotOpening), "150");
    EXPECT_EQ(books(phone()), books(tablet()));
    // The rows are known to be in the table by now, so a null from getObject means that the object
    // is not held in memory. This count has to come before the read below, which loads one of
    // them.
    std::size_t kept = 0;
    for (const auto& key : keys)
        kept += tablet().store->getObject(key) != nullptr;
    EXPECT_EQ(kept, 0u);
    // Read again on demand, whole.
    auto again = tablet().store->getLogicForType<Transaction>()->transaction(keys.back());
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->sum(), 150);
    // The account link must be restored too, not just the transaction's own columns.
    ASSERT_TRUE(again->cashFlow());
    EXPECT_EQ(again->cashFlow()->primaryKey(), wallet->primaryKey());
}

// Unlike a missing category, a missing account is not created from the transaction. The wallet is
// added after shareBooks and its file is not carried, so the tablet cannot place the transaction.
TEST_F(ExchangeTest, TransactionOfAMissingAccountIsDropped) {
    shareBooks();
    auto wallet = addAccount(phone(), "Wallet");
    auto t = book(phone(), 40, wallet->primaryKey());
    use(phone());
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    BluetoothSyncLogic::clearPath(tablet().payload->receivePath());
    ASSERT_TRUE(carryFiles(phone(), tablet(), "transactions_"));
    use(tablet());
    // Dropping the transaction does not count as a failure of the whole import.
    EXPECT_TRUE(tablet().payload->unarchiveReceiveData());
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM transactions WHERE " kNotOpening), "0");
}

TEST_F(ExchangeTest, CategoryMovedToAnotherParent) {
    auto food = addCategory(phone(), "Food");
    auto travel = addCategory(phone(), "Travel");
    auto snacks = addCategory(phone(), "Snacks", food);
    shareBooks();
    // Makes the move later than the shared state, so that the tablet takes it as the newer change.
    advance(10);
    use(phone());
    snacks->setParentCategory(travel);
    ASSERT_TRUE(phone().store->getLogicForType<Categories>()->editObject(snacks));
    EXPECT_TRUE(exchange(phone(), tablet()));
    EXPECT_EQ(scalar(tablet(), "SELECT parentPrimaryKey FROM category WHERE primaryKey='" +
                                   snacks->primaryKey() + "'"),
              travel->primaryKey());
    // Comparing the whole books also shows that the move left nothing else different, such as a
    // second copy of the category.
    EXPECT_EQ(books(phone()), books(tablet()));
}

} // namespace
} // namespace ledrix::testing
