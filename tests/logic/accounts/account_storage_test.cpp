// Account rows: every column read back into the shared account object, the currency by code with
// the default for an unknown one, and the sum never read from the row.
#include "logic/accounts/balance_logic.h"
#include "logic/reference_test_support.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

class AccountStorageTest : public ReferenceTest {};

TEST_F(AccountStorageTest, RowRoundTripLeavesTheSumToTheRecount) {
    auto accounts = store->getLogicForType<Balance>();
    auto euro = addCurrency("EUR", 0.8, false);
    auto account = std::make_shared<Balance>();
    account->setName("Savings");
    account->setDescription("joint");
    account->setBalanceType(Balance::kCreditCard);
    account->setCurrency(euro);
    account->setLimit(1500);
    account->setSum(321);
    account->setIndexNumber(3);
    account->setUseReconcile(true);
    account->setUseDirectConnect(true);
    account->ofx().bankId = "BANK";
    account->ofx().accountType = 2;
    account->ofx().lastUpdateDate = platform::Date(1367409780);
    ASSERT_TRUE(accounts->addObject(account));
    EXPECT_EQ(scalar("SELECT `sum` FROM `balance`"), "321.0");

    store->removeObjectForKey(account->primaryKey());
    auto read = accounts->account(account->primaryKey());
    ASSERT_TRUE(read);
    EXPECT_NE(read, account);
    EXPECT_EQ(read->name(), "Savings");
    EXPECT_EQ(read->description(), "joint");
    EXPECT_EQ(read->balanceType(), Balance::kCreditCard);
    EXPECT_EQ(read->currency(), euro);
    EXPECT_EQ(read->limit(), 1500);
    // The read starts a recount in the background: the sum comes from the transactions (none
    // here), never from the row.
    runUntilIdle();
    EXPECT_TRUE(read->calculateSum);
    EXPECT_EQ(read->sum(), 0);
    EXPECT_EQ(read->indexNumber(), 3);
    EXPECT_TRUE(read->useReconcile());
    EXPECT_TRUE(read->useDirectConnect());
    EXPECT_EQ(read->ofx().bankId, "BANK");
    EXPECT_EQ(read->ofx().accountType, 2);
    EXPECT_EQ(read->ofx().lastUpdateDate, platform::Date(1367409780));
    EXPECT_EQ(read->ofx().updateFromDate, std::nullopt);

    execute("UPDATE `balance` SET `currencyKey`='XXX'");
    store->removeObjectForKey(account->primaryKey());
    EXPECT_EQ(accounts->account(account->primaryKey())->currency(), store->currency);
}

} // namespace
} // namespace ledrix::testing
