// The category exchange of a first merge and the category merge of received categories.
#include "sync/books_on_two_devices.h"

#include "sync/merge_engine.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Adds the category list step to the two-device helpers. The phone is the sender and the tablet
// the receiver throughout; tests run this step, the full exchange, or both.
class CategoryExchangeTest : public ExchangeTest {
protected:
    // The category exchange: the phone lists its categories, the tablet re-keys its matches.
    bool exchangeCategories() {
        use(phone());
        EXPECT_TRUE(phone().payload->archiveCategoryToSyncCount(0));
        // The receive folder is emptied before the files are carried over, so the tablet reads
        // this list and no leftovers.
        BluetoothSyncLogic::clearPath(tablet().payload->receivePath());
        EXPECT_TRUE(carryFiles(phone(), tablet()));
        use(tablet());
        bool applied = tablet().payload->unarchiveCategory();
        // Emptied again before returning, so a following exchange doesn't find the category list
        // among its files; the result is kept in a variable for that reason.
        BluetoothSyncLogic::clearPath(tablet().payload->receivePath());
        return applied;
    }
};

// Both devices make Pottery with Glaze inside it on their own, so equal names stand under
// different keys. Afterwards the tablet must hold one of each under the phone's keys, with its own
// transaction moved along.
TEST_F(CategoryExchangeTest, SameCategoryUnderTwoKeysEndsAsOneUnderTheSendersKey) {
    auto wallet = addAccount(phone(), "Wallet");
    shareBooks();
    // The keys are joined from a sorted subquery, so this text can be compared with the one read
    // at the end. With no categories it is an empty string.
    const std::string builtIn = rows(tablet(), "SELECT primaryKey FROM category ORDER BY "
                                               "primaryKey")
                                            .size() > 0
                                    ? scalar(tablet(), "SELECT group_concat(primaryKey) FROM "
                                                       "(SELECT primaryKey FROM category ORDER "
                                                       "BY primaryKey)")
                                    : "";
    advance(10);
    auto phonePets = addCategory(phone(), "Pottery");
    auto phoneVet = addCategory(phone(), "Glaze", phonePets);
    auto fromPhone = book(phone(), 20, wallet->primaryKey(), phoneVet->primaryKey());
    auto tabletPets = addCategory(tablet(), "Pottery");
    auto tabletVet = addCategory(tablet(), "Glaze", tabletPets);
    auto fromTablet = book(tablet(), 35, wallet->primaryKey(), tabletVet->primaryKey());
    // If the keys were equal, the checks below would pass without any re-keying.
    ASSERT_NE(phonePets->primaryKey(), tabletPets->primaryKey());

    // The category step comes first: once the tablet's matches carry the phone's keys, the full
    // exchange meets them as the same categories rather than as namesakes.
    EXPECT_TRUE(exchangeCategories());
    EXPECT_TRUE(exchange(phone(), tablet()));

    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM category WHERE name='Pottery'"), "1");
    EXPECT_EQ(scalar(tablet(), "SELECT primaryKey FROM category WHERE name='Pottery'"),
              phonePets->primaryKey());
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM category WHERE name='Glaze'"), "1");
    // The two are the 20 booked on the phone and the 35 booked on the tablet, which first pointed
    // to the tablet's own Glaze.
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM transactions WHERE categoryPrimaryKey='" +
                                   phoneVet->primaryKey() + "'"),
              "2");
    // The built-in categories are untouched.
    EXPECT_EQ(scalar(tablet(), "SELECT group_concat(primaryKey) FROM (SELECT primaryKey FROM "
                               "category WHERE primaryKey NOT IN ('" +
                                   phonePets->primaryKey() + "','" + phoneVet->primaryKey() +
                                   "') ORDER BY primaryKey)"),
              builtIn);
}

// An empty list has to be accepted as a success and must not be taken as a sign that the tablet's
// categories are gone or need new keys.
TEST_F(CategoryExchangeTest, AnEmptyListChangesNothing) {
    use(phone());
    auto tabletPets = addCategory(tablet(), "Pottery");
    use(phone());
    ASSERT_TRUE(phone().payload->archiveCategoryToSyncCount(0));
    // A peer that lists nothing.
    BluetoothSyncLogic::clearPath(phone().payload->sendPath());
    // The list just archived is thrown away and an archive with no entries is written in its
    // place, then carried over as usual.
    std::vector<std::shared_ptr<Sync>> none;
    ASSERT_TRUE(phone().payload->writeArchive(none, "category", 0));
    ASSERT_TRUE(carryFiles(phone(), tablet()));
    use(tablet());
    EXPECT_TRUE(tablet().payload->unarchiveCategory());
    EXPECT_EQ(scalar(tablet(), "SELECT primaryKey FROM category WHERE name='Pottery'"),
              tabletPets->primaryKey());
}

// Food and Lunch are shared first, and Dinner is added on the phone later. The new child must land
// under the Food the tablet already has, next to Lunch.
TEST_F(CategoryExchangeTest, NewChildIsCreatedUnderTheReceivedCategory) {
    auto food = addCategory(phone(), "Food");
    auto lunch = addCategory(phone(), "Lunch", food);
    shareBooks();
    advance(10);
    auto dinner = addCategory(phone(), "Dinner", food);
    EXPECT_TRUE(exchange(phone(), tablet()));
    EXPECT_EQ(scalar(tablet(), "SELECT group_concat(name) FROM (SELECT name FROM category WHERE "
                               "parentPrimaryKey='" +
                                   food->primaryKey() + "' ORDER BY name)"),
              "Dinner,Lunch");
    // The text of the books includes parent keys, so this also compares the tree on both sides.
    EXPECT_EQ(books(phone()), books(tablet()));
}

// The rename is made 10 s after sharing and the move 20 s after it. The tablet must take the new
// name of Food and still keep its own later move of Snacks.
TEST_F(CategoryExchangeTest, NewerLocalChildStaysUnderItsLocalParent) {
    auto food = addCategory(phone(), "Food");
    auto home = addCategory(phone(), "Home");
    auto snacks = addCategory(phone(), "Snacks", food);
    shareBooks();
    advance(10);
    // The phone renames Food (Snacks travels inside it); later the tablet moves Snacks to Home.
    use(phone());
    food->setName("Groceries");
    ASSERT_TRUE(phone().store->getLogicForType<Categories>()->editObject(food));
    advance(10);
    use(tablet());
    auto categories = tablet().store->getLogicForType<Categories>();
    // The tablet's own copy is loaded by key, because the object named snacks was made for the
    // phone's store.
    auto there = categories->category(snacks->primaryKey());
    there->setParentCategory(categories->category(home->primaryKey()));
    ASSERT_TRUE(categories->editObject(there));

    EXPECT_TRUE(exchange(phone(), tablet()));
    EXPECT_EQ(
        scalar(tablet(), "SELECT name FROM category WHERE primaryKey='" + food->primaryKey() + "'"),
        "Groceries");
    EXPECT_EQ(scalar(tablet(), "SELECT parentPrimaryKey FROM category WHERE primaryKey='" +
                                   snacks->primaryKey() + "'"),
              home->primaryKey());
}

// Feeds a deletion straight into the merge without carrying files. The phone's journal entry for
// the category is turned into a deletion dated 10 s later, with its object dropped.
TEST_F(CategoryExchangeTest, ReceivedDeletionDeletesTheLocalCategory) {
    auto pets = addCategory(phone(), "Pottery");
    shareBooks();
    use(phone());
    auto change = phone().journal->getSync(pets->primaryKey());
    ASSERT_TRUE(change);
    advance(10);
    change->action = SyncAction::Deleted;
    change->systemDate = platform::Date::now();
    change->object.reset();
    use(tablet());
    SyncMergeLogic merge(tablet().journal);
    EXPECT_TRUE(merge.syncObject(change, nullptr, false));
    // Counting rows with isDeleted = 0 passes whether the row was flagged or removed.
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM category WHERE primaryKey='" +
                                   pets->primaryKey() + "' AND isDeleted = 0"),
              "0");
}

} // namespace
} // namespace ledrix::testing
