// Reconciliation: when switching it off marks rows cleared, what that does to the cleared sums of
// the accounts involved, the one-off switch-off of every account without it, and ticking one row
// in the reconciliation screen.
#include "logic/books_test_support.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Checks how rows become cleared, either in bulk when an account stops reconciling or one at a
// time, and what follows for sums, change records and notices. Tests book open rows, change a flag
// on the account or transaction in memory and pass that object to the logic, which stores the
// result. After runUntilIdle they compare the database columns with the shared objects and count
// the reload notices sent by the transaction logic.
class ReconciliationTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        notices = std::make_shared<NoticeCounter>();
        logic->addTarget(notices, &NoticeCounter::reload);
    }
    std::shared_ptr<Transaction> uncleared(std::int32_t type, double sum,
                                           const std::shared_ptr<Balance>& account,
                                           const std::shared_ptr<Balance>& second = nullptr) {
        return book(type, sum, 1357000000, [&](Transaction& t) {
            t.setCashFlow(account);
            t.setIsCleared(false);
            if (second) {
                t.setSecondCashFlow(second);
                t.setSecondSum(sum);
            }
        });
    }
    std::string clearedFlag(const Transaction& t) {
        // Reads the column from the database rather than the object, so a flag changed only in
        // memory does not pass as stored.
        return scalar("SELECT `isCleared` FROM `transactions` WHERE `primaryKey`='" +
                      t.primaryKey() + "'");
    }
    std::string changeOf(const Transaction& t) {
        return scalar("SELECT `action` FROM `sync` WHERE `itemId`='" + t.primaryKey() + "'");
    }
    std::shared_ptr<NoticeCounter> notices;
};

TEST_F(ReconciliationTest, AnEditSwitchesReconciliationOffOnlyFromAStoredOn) {
    auto stored = [&](bool reconcile, bool now) {
        // The account is stored with the first flag, and the second is then set on the object
        // alone. needOffRecincile must therefore compare the edited object with its stored row. An
        // account with no row yet counts as switching off.
        auto account = addAccount("Account", Balance::kCash, nullptr, reconcile);
        account->setUseReconcile(now);
        return account;
    };
    struct Case {
        const char* name;
        std::shared_ptr<Balance> account;
        bool switchesOff;
    };
    const Case cases[] = {
        {"on and kept on", stored(true, true), false},
        {"stored on, edited off", stored(true, false), true},
        {"stored off, kept off", stored(false, false), false},
        {"off and switched on", stored(false, true), false},
        {"not stored yet", std::make_shared<Balance>(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(balances->needOffRecincile(*c.account), c.switchesOff) << c.name;
}

TEST_F(ReconciliationTest, SwitchingOffClearsOpenRowsWithChangeRecordsAndRecounts) {
    auto checking = addAccount("Checking", Balance::kCash, nullptr, true);
    auto card = addAccount("Card", Balance::kCreditCard, nullptr, true);
    auto other = addAccount("Other", Balance::kCash, nullptr, true);
    auto expense = uncleared(0, 30, checking);
    auto payment = uncleared(2, 20, checking, card);
    auto untouched = uncleared(0, 5, other);
    EXPECT_DOUBLE_EQ(card->clearedSum, 0);
    execute("DELETE FROM `sync`");

    checking->setUseReconcile(false);
    // The flag is already off in memory at this point. The call clears the open rows on either
    // side of the account, here the expense of 30 and the payment of 20, and leaves the row of the
    // other account alone.
    ASSERT_TRUE(balances->offReconcilation(checking));
    runUntilIdle();
    for (const auto& t : {expense, payment}) {
        EXPECT_EQ(clearedFlag(*t), "1");
        EXPECT_TRUE(t->isCleared());
        EXPECT_EQ(changeOf(*t), "2");
    }
    EXPECT_EQ(clearedFlag(*untouched), "0");
    EXPECT_EQ(changeOf(*untouched), "<none>");
    EXPECT_DOUBLE_EQ(checking->clearedSum, checking->sum());
    // The card on the other side of the payment reconciles: its cleared sum follows the row.
    EXPECT_DOUBLE_EQ(card->clearedSum, -20);
    EXPECT_EQ(notices->full, 1);

    // Nothing open: nothing stored, no notice.
    ASSERT_TRUE(balances->offReconcilation(checking));
    runUntilIdle();
    EXPECT_EQ(notices->full, 1);
}

TEST_F(ReconciliationTest, OneOffRepairClearsTheRowsOfEveryAccountWithoutReconciliation) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto checking = addAccount("Checking", Balance::kCash, nullptr, true);
    auto open = uncleared(0, 10, wallet);
    auto kept = uncleared(0, 10, checking);
    // No account is passed and no flag is edited: the accounts are picked by their stored setting,
    // so the wallet's row is cleared and the checking account's row stays open.
    balances->offReconcilationForAllBalanceNotUseReconcilation();
    runUntilIdle();
    EXPECT_EQ(clearedFlag(*open), "1");
    EXPECT_EQ(clearedFlag(*kept), "0");
}

TEST_F(ReconciliationTest, TickingARowStoresItAndRecountsItsAccounts) {
    auto checking = addAccount("Checking", Balance::kCash, nullptr, true);
    auto card = addAccount("Card", Balance::kCreditCard, nullptr, true);
    auto payment = uncleared(2, 20, checking, card);
    EXPECT_DOUBLE_EQ(checking->clearedSum, 0);
    execute("DELETE FROM `sync`");
    // Emptied together with the change records so that the single message expected below is the
    // one for this tick.
    cloud->sent.clear();

    payment->setIsCleared(true);
    ASSERT_TRUE(logic->saveChangeCleared(payment));
    runUntilIdle();
    EXPECT_EQ(clearedFlag(*payment), "1");
    EXPECT_EQ(changeOf(*payment), "2");
    EXPECT_EQ(cloud->sent.size(), 1u);
    // The payment of 20 counts as -20 for both accounts once it is cleared, so one tick must
    // recount both sides.
    EXPECT_DOUBLE_EQ(checking->clearedSum, -20);
    EXPECT_DOUBLE_EQ(card->clearedSum, -20);
    EXPECT_EQ(notices->full, 1);

    // A row that cannot be stored: nothing recounted, nobody told.
    auto ghost = payment->copyTransaction();
    // The new key belongs to no stored row, so the save has nothing to update and must return
    // false.
    ghost->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    ghost->setIsCleared(false);
    EXPECT_FALSE(logic->saveChangeCleared(ghost));
    runUntilIdle();
    EXPECT_DOUBLE_EQ(checking->clearedSum, -20);
    EXPECT_EQ(notices->full, 1);
}

} // namespace
} // namespace ledrix::testing
