/*
 * Checks the screen of a single account: its register of entries, the summary cell, the period
 * filter and the marks used for reconciling. Tests create accounts and transactions through the
 * shared fixture, open the screen with openAccount, and read rows, labels and counters back from
 * it. The register runs from the newest entry down to the opening balance, so row 0 is the latest
 * one, and its rows sit in table section 1. Changes made while the screen is open are checked
 * after settle(), which lets pending saves and reloads finish; the reconciliation tests also act
 * before that call to catch the state in between.
 */
#include "accounts_test_support.h"

#include "transactions/system_transaction_view_controller.h"

#include "ui/check_button.h"

#include "support/sanitizers.h"

#include "platform/graphics/color.h"

#include <set>

namespace ledrix {
namespace {

class AccountScreenTest : public test::AccountsScreensTest {
protected:
    // Transactions dated one second apart after the accounts' opening balances.
    platform::Date later() {
        // The step is raised before it is used, so the first date is one second past now and falls
        // after an opening balance saved earlier. Later calls add a larger offset, which keeps the
        // register's order equal to the order of posting.
        step_ += 1;
        return platform::Date(platform::Date::now().timeIntervalSince1970() + step_);
    }
    // googletest builds a new fixture object for each test, so the count starts from 0 again.
    int step_ = 0;
};

// Type 0 is an expense, 1 an income and 2 a transfer from the first account to the second.
// Balances build up from the bottom row: 1000, then 1000 - 12.5 = 987.5, then 987.5 + 100 =
// 1087.5, then 1087.5 - 50 = 1037.5.
TEST_F(AccountScreenTest, TheRegisterShowsEachEntryAsTheAccountSeesItWithRunningBalances) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 1000);
    auto savings = saveAccount("Savings", Balance::kCash, 0);
    post(0, 12.5, wallet, nullptr, later());
    post(1, 100, wallet, nullptr, later());
    post(2, 50, wallet, savings, later());

    auto screen = openAccount(wallet, false);
    test::writeScreenshotIfAsked(*host, "account_register");
    EXPECT_EQ(screen->titleText(), "Wallet 2");
    ASSERT_EQ(screen->transactionArray().size(), 4u) << "opening balance and three entries";

    struct Expected {
        const char* name;
        std::string amount;
        platform::Color colour;
        std::string balance;
    };
    // Listed in display order, newest first. The amounts carry no sign, so the colour is what
    // tells money out from money in.
    const Expected rows[] = {
        {"transfer out", money(50, wallet), balanceNegativeColor(), money(1037.5, wallet)},
        {"income", money(100, wallet), registerGreenColor(), money(1087.5, wallet)},
        {"expense", money(12.5, wallet), balanceNegativeColor(), money(987.5, wallet)},
        {"opening balance", money(1000, wallet), registerSlateBlueColor(), money(1000, wallet)},
    };
    for (int row = 0; row < 4; ++row) {
        auto cell = registerRow(*screen, row);
        ASSERT_TRUE(cell) << rows[row].name;
        EXPECT_EQ(cell->sumLabel()->text(), rows[row].amount) << rows[row].name;
        EXPECT_EQ(cell->sumLabel()->textColor(), rows[row].colour) << rows[row].name;
        EXPECT_EQ(cell->sumBalanceLabel()->text(), rows[row].balance) << rows[row].name;
        EXPECT_TRUE(cell->isClearButton()->isHidden()) << "the account does not reconcile";
    }
    // The summary has to agree with the running balance of the newest row.
    EXPECT_EQ(screen->infoCell()->sumLabel()->text(),
              localizedString("BalancePageTitle") + ": " + money(1037.5, wallet));

    // The target account's register shows the transfer green.
    tabStack->popViewControllerAnimated(false);
    settle();
    auto target = openAccount(savings, false);
    ASSERT_FALSE(target->transactionArray().empty());
    auto transfer = registerRow(*target, 0);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->sumLabel()->textColor(), registerGreenColor());
    EXPECT_EQ(transfer->sumBalanceLabel()->text(), money(50, savings));
}

// On a credit card the sum is the debt, so the available credit is the limit minus the sum: 500 -
// 620 = -120. Being over the limit puts the available figure in the negative colour, while the
// debt itself must not use it.
TEST_F(AccountScreenTest, ACreditCardHeaderShowsDebtAndAvailableCredit) {
    auto card = saveAccount("Visa", Balance::kCreditCard, 620, 500);
    auto screen = openAccount(card, false);
    test::writeScreenshotIfAsked(*host, "account_card_header");
    const auto& info = *screen->infoCell();
    EXPECT_EQ(info.sumLabel()->text(),
              localizedString("CreditCardSumCellTitle") + ": " + money(620, card));
    EXPECT_NE(info.sumLabel()->textColor(), balanceNegativeColor()) << "a debt is never red";
    EXPECT_EQ(info.avalibleLabel()->alpha(), 1);
    EXPECT_EQ(info.avalibleLabel()->text(),
              localizedString("AvailableBalanceCellTitle") + ": " + money(-120, card));
    EXPECT_EQ(info.avalibleLabel()->textColor(), balanceNegativeColor());

    auto cash = saveAccount("Cash", Balance::kCash, 10);
    // A cash cell outside any table gives the reference height. At the same width the card's cell
    // must be exactly 20 taller, as it also shows the available credit.
    auto plain = std::make_shared<BalanceInfoTableViewCell>("x");
    plain->setItem(cash);
    const double width = 306;
    EXPECT_EQ(info.cellHeight(width), plain->cellHeight(width) + 20);
}

// Row 0 is the expense and opens the transaction editor; row 1 is the opening balance and opens
// the system transaction screen. With a different kind of screen on top the cast gives null and
// the check fails.
TEST_F(AccountScreenTest, OpeningAnEntryPicksTheScreenOfItsKind) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 1000);
    post(0, 12.5, wallet, nullptr, later());
    auto screen = openAccount(wallet, false);
    ASSERT_EQ(screen->transactionArray().size(), 2u);
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {1, 0});
    settle();
    EXPECT_TRUE(
        std::dynamic_pointer_cast<TransactionEditViewController>(tabStack->topViewController()));
    // Returns to the register first, so the second check looks at what the second selection
    // opened.
    tabStack->popViewControllerAnimated(false);
    settle();
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {1, 1});
    settle();
    EXPECT_TRUE(
        std::dynamic_pointer_cast<SystemTransactionViewController>(tabStack->topViewController()));
}

TEST_F(AccountScreenTest, ATransactionSavedElsewhereAppearsInTheRegister) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 1000);
    auto screen = openAccount(wallet, false);
    ASSERT_EQ(screen->transactionArray().size(), 1u);
    // The test never asks the screen to reload: the open register has to pick up the new expense
    // by itself, with a balance of 1000 - 30 = 970.
    post(0, 30, wallet, nullptr, later());
    settle();
    ASSERT_EQ(screen->transactionArray().size(), 2u);
    EXPECT_EQ(registerRow(*screen, 0)->sumBalanceLabel()->text(), money(970, wallet));
}

class ReconciliationTest : public AccountScreenTest {
protected:
    // Prepares an account that reconciles, with an opening balance of 500 and two expenses not yet
    // cleared. The marks are saved before the screen opens, so its first load already shows a
    // cleared sum of 500 while the full balance is 450. The rows are then second, first and the
    // opening balance, in that order.
    void SetUp() override {
        AccountScreenTest::SetUp();
        wallet = std::make_shared<Balance>();
        AccountFormValues form;
        form.name = "Checking";
        form.sum = 500;
        form.isNewItem = true;
        form.useReconcile = true;
        form.currency = wallet->currency();
        ASSERT_TRUE(accounts->saveObject(wallet, form));
        settle();
        first = post(0, 20, wallet, nullptr, later());
        second = post(0, 30, wallet, nullptr, later());
        // Setting the flag explicitly keeps the starting state independent of what post gives a
        // new transaction.
        for (const auto& t : {first, second}) {
            t->setIsCleared(false);
            ASSERT_TRUE(transactions->saveChangeCleared(t));
        }
        settle();
        screen = openAccount(wallet, false);
        ASSERT_EQ(screen->transactionArray().size(), 3u);
    }
    std::string clearedLine() { return screen->infoCell()->clearedSumLabel()->text(); }
    // Acts out a tap on one row's mark: the button is clicked, then handed to the screen's
    // handler, which starts a save. It returns without settling, so a caller can observe the mark
    // in flight or make another change before the save is done.
    void tick(int row) {
        auto cell = registerRow(*screen, row);
        ASSERT_TRUE(cell);
        ASSERT_FALSE(cell->isClearButton()->isHidden());
        cell->isClearButton()->click();
        screen->isClearedButtonTap(*cell->isClearButton());
    }
    std::shared_ptr<Balance> wallet;
    std::shared_ptr<Transaction> first, second;
    std::shared_ptr<BalanceViewController> screen;
};

// Row 0 is the expense of 30 and row 1 the one of 20, so clearing both takes the cleared sum from
// 500 to 500 - 30 - 20 = 450.
TEST_F(ReconciliationTest, TickingAMarkChangesTheClearedLineWithoutReloadingTheRegister) {
    EXPECT_EQ(clearedLine(), localizedString("IsClearedCellTitle") + ": " + money(500, wallet));
    // Both counters are read after the screen has loaded and before the first tick, so a
    // difference later on can only come from handling the marks.
    const int loads = screen->registerLoads();
    const auto observers = transactions->observerCount();
    tick(0);
    tick(1);
    // This must be checked before settle(), while both saves are still pending; afterwards the
    // count is back at 0.
    EXPECT_EQ(screen->marksInFlight(), 2);
    settle();
    test::writeScreenshotIfAsked(*host, "account_reconciled");
    EXPECT_EQ(screen->marksInFlight(), 0);
    EXPECT_EQ(screen->registerLoads(), loads) << "the register keeps its rows and position";
    EXPECT_EQ(transactions->observerCount(), observers) << "observers registered once";
    EXPECT_TRUE(second->isCleared());
    EXPECT_TRUE(first->isCleared());
    EXPECT_EQ(clearedLine(), localizedString("IsClearedCellTitle") + ": " + money(450, wallet));
}

// The two saves overlap on purpose: the mark is still in flight when the other transaction is
// added. Marks alone cause no reload, so this guards against the foreign change being skipped
// along with them. The load count only has to grow, by whatever number, and the three rows from
// SetUp become four.
TEST_F(ReconciliationTest, AChangeMadeWhileAMarkIsSavedReloadsTheRegisterAfterIt) {
    const int loads = screen->registerLoads();
    tick(0);
    // Another screen saves a transaction before the mark's save is done.
    auto other = Transaction::initClear();
    other->setTransactionType(type(0));
    other->setSum(5);
    other->setDate(later());
    other->setCashFlow(wallet);
    ASSERT_TRUE(transactions->addObject(other));
    settle();
    EXPECT_GT(screen->registerLoads(), loads);
    EXPECT_EQ(screen->transactionArray().size(), 4u);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// The running balance check samples every 997th row, which gives 21 samples at 20,000 rows. It
// stops before the opening balance, which has no older row to be compared with.
TEST_F(AccountScreenTest, ALongRegisterScrollsToItsEndWithEveryRowOnce) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 0);
#ifdef LEDRIX_TEST_ADDRESS_SANITIZER
    // Under the address sanitizer's debug build 20,000 rows take minutes; its run checks the
    // memory of the same paging on fewer rows (the plain run keeps the full register).
    constexpr int kRows = 3000;
#else
    constexpr int kRows = 20000;
#endif
    const double start = platform::Date::now().timeIntervalSince1970();
    // The lambda reports failure through its bool because googletest's ASSERT macros return void
    // and would not compile inside it. A failed insert ends the loop and fails the outer
    // assertion.
    ASSERT_TRUE(transactions->performInTransaction([&] {
        // Integer division puts four rows on each second: i = 0 to 3 are dated start + 1, i = 4 to
        // 7 start + 2, and so on.
        for (int i = 0; i < kRows; ++i) {
            auto t = Transaction::initClear();
            t->setTransactionType(type(i % 2));
            // With every sum at 1, an income raises the running balance by exactly 1 and an
            // expense lowers it by 1, which the last check relies on.
            t->setSum(1);
            // Many rows share a second, so the order falls back on the keys.
            t->setDate(platform::Date(start + 1 + i / 4));
            t->setCashFlow(wallet);
            if (!transactions->addObject(t, SyncWriteOptions::withoutPerform()))
                return false;
        }
        return true;
    }));
    // The rows were added with the withoutPerform option, so the account's sum is worked out here,
    // once for all of them, before the screen opens.
    accounts->calcSum(wallet);
    settle();
    auto screen = openAccount(wallet, false);
    const auto& rows = screen->transactionArray();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows + 1));

    std::set<std::string> seen;
    auto& table = *screen->tableView();
    // There are kRows + 1 rows counted from 0, so kRows is the index of the last one.
    table.scrollToRowAtIndexPath({1, kRows}, platform::TableViewScrollPosition::Bottom, false);
    settle();
    const auto visible = table.indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.back(), (platform::IndexPath{1, kRows}));
    // Asks for the cell of every row in turn. The insert reports false for a key met before, and
    // together with the size check after the loop this shows that paging neither repeats nor drops
    // an entry.
    for (int row = 0; row <= kRows; ++row) {
        auto cell = registerRow(*screen, row);
        ASSERT_TRUE(cell && cell->transaction());
        EXPECT_TRUE(seen.insert(cell->transaction()->primaryKey()).second) << "row " << row;
    }
    EXPECT_EQ(seen.size(), rows.size());
    EXPECT_EQ(rows.back()->typeIdentifier(), 7) << "the opening balance ends the register";
    // Running balances: each row's balance is the next (older) row's plus its own effect.
    for (std::size_t i = 0; i + 1 < rows.size(); i += 997)
        EXPECT_DOUBLE_EQ(*screen->runningBalance(*rows[i]),
                         *screen->runningBalance(*rows[i + 1]) +
                             (rows[i]->typeIdentifier() == 1 ? 1 : -1));
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// The settings are written before the screen opens, since that is when it takes up the stored
// period. The period runs from 60 to 30 days ago, and the expense, 40 days back, lies inside it.
TEST_F(AccountScreenTest, AStoredCustomPeriodOpensTheRegisterOnIt) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 100);
    const double now = platform::Date::now().timeIntervalSince1970();
    post(0, 7, wallet, nullptr, platform::Date(now - 40 * 86400));
    const auto settings = store->settingsHandler();
    ASSERT_TRUE(settings);
    settings->setTransactionFiltrPeriod(UIPeriodView::kCustom);
    settings->setTransactionPeriodBeginDate(platform::Date(now - 60 * 86400));
    settings->setTransactionPeriodEndDate(platform::Date(now - 30 * 86400));
    auto screen = openAccount(wallet, false);
    EXPECT_EQ(screen->periodView()->selectedIndex(), UIPeriodView::kCustom);
    // The opening balance moved before the older entry, into the period as well.
    ASSERT_EQ(screen->transactionArray().size(), 2u) << "only the entries of that period";
    EXPECT_DOUBLE_EQ(screen->transactionArray()[0]->sum(), 7);
    EXPECT_EQ(screen->transactionArray()[1]->typeIdentifier(), 7);
    EXPECT_EQ(screen->periodView()->items(),
              (std::vector<std::int32_t>{UIPeriodView::kDay, UIPeriodView::kWeek,
                                         UIPeriodView::kMonth, UIPeriodView::kCustom}));

    // The month of today holds none of them.
    screen->didSelectPeriod(UIPeriodView::kMonth, std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(screen->periodView()->selectedIndex(), UIPeriodView::kMonth);
    EXPECT_TRUE(screen->transactionArray().empty());
}

} // namespace
} // namespace ledrix
