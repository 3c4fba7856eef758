// Two devices with the same books diverge and exchange their payloads; both end with the same
// books, except for the deletions that do not travel between two devices.
#include "sync/two_devices_fixture.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/payee.h"
#include "store/transaction.h"
#include "store/transaction_type.h"
#include "sync/merge_engine.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Each device makes the opening balance of an account it learns of by itself, journalled at 1 s;
// the two are twins that a real change of either brings under one key. Compared apart.
#define kNotOpening "transactionTypePrimaryKey != 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593'"

class ExchangeTest : public TwoDevicesTest {
protected:
    std::shared_ptr<Payee> addPayee(Device& device, const std::string& name) {
        use(device);
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        EXPECT_TRUE(device.store->getLogicForType<Payee>()->addObject(payee));
        return payee;
    }
    std::shared_ptr<Balance> addAccount(Device& device, const std::string& name) {
        use(device);
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(Balance::kCash);
        EXPECT_TRUE(device.store->getLogicForType<Balance>()->addObject(account));
        return account;
    }
    std::shared_ptr<Categories> addCategory(Device& device, const std::string& name,
                                            const std::shared_ptr<Categories>& parent = nullptr) {
        use(device);
        auto category = std::make_shared<Categories>();
        category->setName(name);
        if (parent)
            category->setParentCategory(parent);
        EXPECT_TRUE(device.store->getLogicForType<Categories>()->addObject(category));
        return category;
    }
    std::shared_ptr<Transaction> book(Device& device, double sum, const std::string& accountKey,
                                      const std::string& categoryKey = "") {
        use(device);
        auto t = std::make_shared<Transaction>();
        auto types = device.store->getLogicForType<TransactionType>();
        t->setTransactionType(
            types->transactionType(*TransactionType::primaryKeyForIndentifier(0)));
        t->setSum(sum);
        t->setDate(platform::Date::now());
        t->setCashFlow(device.store->getLogicForType<Balance>()->account(accountKey));
        if (!categoryKey.empty())
            t->setCategory(device.store->getLogicForType<Categories>()->category(categoryKey));
        EXPECT_TRUE(
            device.store->getLogicForType<Transaction>()->addWithRegisteredObject(t, false));
        return t;
    }
    // The same books on both sides: what the phone holds travels to the tablet first.
    void shareBooks() { ASSERT_TRUE(exchange(phone(), tablet())); }

    std::string books(Device& device) {
        std::string text;
        for (const char* sql :
             {"SELECT primaryKey, name, isDeleted FROM payee ORDER BY primaryKey",
              "SELECT primaryKey, name, parentPrimaryKey, isDeleted FROM category ORDER BY "
              "primaryKey",
              "SELECT primaryKey, name, isDeleted FROM balance ORDER BY primaryKey",
              "SELECT primaryKey, sum, cashFlowPrimaryKey, categoryPrimaryKey, isDeleted FROM "
              "transactions WHERE " kNotOpening " ORDER BY primaryKey"})
            for (const auto& row : rows(device, sql)) {
                for (const auto& value : row)
                    text += value + "|";
                text += "\n";
            }
        return text;
    }
};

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

struct SameRecordCase {
    const char* name;
    double tabletLater; // seconds after the phone's change that the tablet changes the payee
    const char* phoneEndsWith;
};

class SameRecordTest : public ExchangeTest, public ::testing::WithParamInterface<SameRecordCase> {};

TEST_P(SameRecordTest, NewerWinsAndTheSameSecondKeepsTheLocalChange) {
    const SameRecordCase& row = GetParam();
    auto payee = addPayee(phone(), "Grocer");
    shareBooks();
    advance(10);
    use(phone());
    payee->setName("Phone's grocer");
    ASSERT_TRUE(phone().store->getLogicForType<Payee>()->editObject(payee));
    advance(row.tabletLater);
    use(tablet());
    auto there = tablet().store->getLogicForType<Payee>()->payee(payee->primaryKey());
    ASSERT_TRUE(there);
    there->setName("Tablet's grocer");
    ASSERT_TRUE(tablet().store->getLogicForType<Payee>()->editObject(there));

    EXPECT_TRUE(exchange(tablet(), phone()));
    EXPECT_EQ(
        scalar(phone(), "SELECT name FROM payee WHERE primaryKey='" + payee->primaryKey() + "'"),
        row.phoneEndsWith);
}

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
    ASSERT_EQ(scalar(phone(),
                     "SELECT isDeleted FROM payee WHERE primaryKey='" + payee->primaryKey() + "'"),
              "1");
    EXPECT_TRUE(exchange(phone(), tablet()));
    EXPECT_EQ(scalar(tablet(),
                     "SELECT isDeleted FROM payee WHERE primaryKey='" + payee->primaryKey() + "'"),
              "0");
}

TEST_F(ExchangeTest, DeletedTransactionTravels) {
    auto wallet = addAccount(phone(), "Wallet");
    auto t = book(phone(), 12.5, wallet->primaryKey());
    shareBooks();
    ASSERT_EQ(scalar(tablet(), "SELECT count(*) FROM transactions WHERE " kNotOpening), "1");
    advance(10);
    use(phone());
    ASSERT_TRUE(phone().store->getLogicForType<Transaction>()->deleteObject(t));
    EXPECT_TRUE(exchange(phone(), tablet()));
    EXPECT_EQ(
        scalar(tablet(), "SELECT count(*) FROM transactions WHERE isDeleted = 0 AND " kNotOpening),
        "0");
}

TEST_F(ExchangeTest, TransactionWaitsForItsCategoryInALaterPass) {
    auto wallet = addAccount(phone(), "Wallet");
    shareBooks();
    auto lessons = addCategory(phone(), "Lessons");
    auto t = book(phone(), 40, wallet->primaryKey(), lessons->primaryKey());

    // Only the transaction travels: its category is created from its copy on the last pass,
    // journalled with date 0, so the category's own change wins later.
    use(phone());
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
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

TEST_F(ExchangeTest, TransactionOfAMissingAccountIsDropped) {
    shareBooks();
    auto wallet = addAccount(phone(), "Wallet");
    auto t = book(phone(), 40, wallet->primaryKey());
    use(phone());
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    BluetoothSyncLogic::clearPath(tablet().payload->receivePath());
    ASSERT_TRUE(carryFiles(phone(), tablet(), "transactions_"));
    use(tablet());
    EXPECT_TRUE(tablet().payload->unarchiveReceiveData());
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM transactions WHERE " kNotOpening), "0");
}

TEST_F(ExchangeTest, CategoryMovedToAnotherParent) {
    auto food = addCategory(phone(), "Food");
    auto travel = addCategory(phone(), "Travel");
    auto snacks = addCategory(phone(), "Snacks", food);
    shareBooks();
    advance(10);
    use(phone());
    snacks->setParentCategory(travel);
    ASSERT_TRUE(phone().store->getLogicForType<Categories>()->editObject(snacks));
    EXPECT_TRUE(exchange(phone(), tablet()));
    EXPECT_EQ(scalar(tablet(), "SELECT parentPrimaryKey FROM category WHERE primaryKey='" +
                                   snacks->primaryKey() + "'"),
              travel->primaryKey());
    EXPECT_EQ(books(phone()), books(tablet()));
}

} // namespace
} // namespace ledrix::testing
