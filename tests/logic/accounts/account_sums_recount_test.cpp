// The recount of account sums: the terms of each account kind, cleared sums, sums before a
// transaction or a date, totals in a currency asked for, running balances of a register, and the
// background queue (a posting landing during a recount, one notice per batch, random postings
// racing recounts, the cloud's encoder reading a sum while a recount writes it).
#include "logic/books_test_support.h"
#include "store/reference_archive_classes.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include "platform/foundation/operation_queue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>

namespace ledrix::testing {
namespace {

// Each test books rows through the fixture, lets balances compute the account sums and compares
// them with figures worked out by hand or with a fresh count of the stored rows. A row booked with
// a last argument of false is stored without posting, so the account's sum stays as it was until a
// recount reads the rows; other bookings post their effect at once. Recounts are queued by calcSum
// and run on a background queue, so a test drains that work, usually with runUntilIdle, before it
// looks at an account. The notices counter is shared with balances and shows how often a change
// was reported.
class AccountSumsTest : public BooksTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: the lines after it register the counter with
        // balances, which the base fixture provides.
        BooksTest::SetUp();
        notices = std::make_shared<NoticeCounter>();
        balances->addTarget(notices, &NoticeCounter::reload);
        // The same counter is registered twice, as a target whose reload is called and as the
        // delegate. Tests about notices check the two channels by separate counts, balanceChanges
        // being the one the delegate raises.
        balances->setDelegate(notices);
    }
    std::shared_ptr<NoticeCounter> notices;
};

constexpr double kDay = 86400;
constexpr double kStart = 1356998400; // 2013-01-01 00:00 UTC

TEST_F(AccountSumsTest, RecountCountsTheTermsOfEachKind) {
    struct Case {
        const char* name;
        // A function rather than ready data, so a case's accounts and rows come into being only
        // when the loop reaches it. Each case makes its own accounts, so rows of an earlier case
        // with an account of the same name do not enter its sums.
        std::function<std::vector<std::pair<std::shared_ptr<Balance>, double>>()> build;
    };
    const Case cases[] = {
        {"cash: opening 100, expense 30, income 50, transfer of 20 to a card",
         [&] {
             // Cash ends at 100 - 30 + 50 - 20 = 100. The card's sum is what is owed on it, so the
             // 20 moved onto it brings it to -20, a credit.
             auto cash = addAccount("Cash", Balance::kCash);
             auto card = addAccount("Card", Balance::kCreditCard);
             auto onCash = [&](Transaction& t) { t.setCashFlow(cash); };
             book(7, 100, kStart, onCash, false);
             book(0, 30, kStart + 10, onCash, false);
             book(1, 50, kStart + 20, onCash, false);
             book(
                 2, 20, kStart + 30,
                 [&](Transaction& t) {
                     t.setCashFlow(cash);
                     t.setSecondCashFlow(card);
                     t.setSecondSum(20);
                 },
                 false);
             return std::vector<std::pair<std::shared_ptr<Balance>, double>>{{cash, 100},
                                                                             {card, -20}};
         }},
        {"card: expense 40 and a transfer in of 15",
         [&] {
             // Spending raises what is owed and a transfer in lowers it: 40 - 15 = 25. Compare
             // with cash, where an expense lowers the sum.
             auto cash = addAccount("Cash", Balance::kCash);
             auto card = addAccount("Card", Balance::kCreditCard);
             book(
                 0, 40, kStart, [&](Transaction& t) { t.setCashFlow(card); }, false);
             book(
                 2, 15, kStart + 10,
                 [&](Transaction& t) {
                     t.setCashFlow(cash);
                     t.setSecondCashFlow(card);
                     t.setSecondSum(15);
                 },
                 false);
             return std::vector<std::pair<std::shared_ptr<Balance>, double>>{{card, 25}};
         }},
        {"liability: loan of 1000, payment of 120 with principal 100 and extra 10",
         [&] {
             // Only the principal and the extra payment reduce the debt: 1000 - 100 - 10 = 890,
             // with the interest of 10 left out. The cash account received the loan and paid the
             // whole 120: 1000 - 120 = 880.
             auto cash = addAccount("Cash", Balance::kCash);
             auto loan = addAccount("Loan", Balance::kLiability);
             bookLoan(cash, loan, 1000, kStart, false);
             book(
                 6, 120, kStart + kDay,
                 [&](Transaction& t) {
                     t.setCashFlow(cash);
                     t.setLiabilities(loan);
                     t.setInterest(10);
                     t.setPrincipal(100);
                     t.setExtraPayment(10);
                 },
                 false);
             return std::vector<std::pair<std::shared_ptr<Balance>, double>>{{loan, 890},
                                                                             {cash, 880}};
         }},
        {"asset: bought for 500, sold, bought again for 300",
         [&] {
             // A sale sets the asset back to 0 whatever its price, so the house holds just the
             // later purchase of 300 and not 500 - 650 + 300 = 150. Cash takes the prices as they
             // are: -500 + 650 - 300 = -150.
             auto cash = addAccount("Cash", Balance::kCash);
             auto house = addAccount("House", Balance::kAsset);
             auto trade = [&](std::int32_t type, double sum, double date) {
                 book(
                     type, sum, date,
                     [&](Transaction& t) {
                         t.setCashFlow(cash);
                         t.setAssets(house);
                         t.setIsBalanceChange(true);
                     },
                     false);
             };
             trade(3, 500, kStart);
             trade(4, 650, kStart + 10 * kDay);
             trade(3, 300, kStart + 20 * kDay);
             return std::vector<std::pair<std::shared_ptr<Balance>, double>>{{house, 300},
                                                                             {cash, -150}};
         }},
        {"planned and deleted rows count nothing, imported ones do",
         [&] {
             // Of the three expenses only the imported 5 counts, which gives -5. Counting the
             // planned row as well would give -15, the deleted one as well -25, and all three -35.
             auto cash = addAccount("Cash", Balance::kCash);
             book(
                 0, 10, kStart,
                 [&](Transaction& t) {
                     t.setCashFlow(cash);
                     t.setTransactionClassType(Transaction::kPlanned);
                 },
                 false);
             book(
                 0, 20, kStart,
                 [&](Transaction& t) {
                     t.setCashFlow(cash);
                     t.setIsDeleted(true);
                 },
                 false);
             book(
                 0, 5, kStart,
                 [&](Transaction& t) {
                     t.setCashFlow(cash);
                     t.setTransactionClassType(Transaction::kImported);
                 },
                 false);
             return std::vector<std::pair<std::shared_ptr<Balance>, double>>{{cash, -5}};
         }},
    };
    for (const Case& c : cases) {
        for (const auto& [account, expected] : c.build()) {
            // The sum is still 0 here, so the figure checked below can only come from the recount.
            // For a case with two accounts this also shows that recounting the first leaves the
            // second alone.
            EXPECT_EQ(account->sum(), 0) << c.name; // stored without posting
            balances->calcSum(account);
            runUntilIdle();
            // Once the queue is drained the account is no longer marked as being counted, and
            // calculateSum says that its sums have been counted.
            EXPECT_FALSE(account->calculatingSum) << c.name;
            EXPECT_TRUE(account->calculateSum) << c.name;
            EXPECT_DOUBLE_EQ(account->sum(), expected) << c.name << ": " << account->name();
            // These accounts are added without reconciliation, so the cleared sum has to follow
            // the full sum.
            EXPECT_DOUBLE_EQ(account->clearedSum, expected) << c.name << ": " << account->name();
        }
    }
}

TEST_F(AccountSumsTest, ClearedSumCountsClearedRowsOnlyWithReconciliation) {
    // The last argument turns reconciliation on. Both accounts get the same two expenses, 30
    // cleared and 20 not, so a difference in their cleared sums comes from this setting alone: -30
    // here, and the full -50 for the plain account.
    auto reconciled = addAccount("Checking", Balance::kCash, nullptr, true);
    auto plain = addAccount("Wallet", Balance::kCash);
    for (const auto& account : {reconciled, plain}) {
        book(
            0, 30, kStart, [&](Transaction& t) { t.setCashFlow(account); }, false);
        book(
            0, 20, kStart + 10,
            [&](Transaction& t) {
                t.setCashFlow(account);
                t.setIsCleared(false);
            },
            false);
        recount(account);
    }
    EXPECT_DOUBLE_EQ(reconciled->sum(), -50);
    EXPECT_DOUBLE_EQ(reconciled->clearedSum, -30);
    EXPECT_DOUBLE_EQ(plain->sum(), -50);
    EXPECT_DOUBLE_EQ(plain->clearedSum, -50);
}

TEST_F(AccountSumsTest, SumBeforeATransactionOrADate) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto onCash = [&](Transaction& t) { t.setCashFlow(cash); };
    book(1, 100, kStart, onCash);
    auto first = book(0, 10, kStart + kDay, onCash);
    // Two rows share one second, which makes the time alone too weak to order them. Leaving a
    // transaction out drops its whole second, so the sum before either is 100. Including it adds
    // the rows of that second up to it in stored order: 100 - 10 = 90 for the first, 90 - 20 = 70
    // for the second.
    auto second = book(0, 20, kStart + kDay, onCash); // same second, stored later
    book(0, 5, kStart + 2 * kDay, onCash);
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> transaction;
        // Either a transaction or a date sets the limit. With neither there is no point to count
        // up to and the result is 0, not the account's full sum of 65.
        std::optional<platform::Date> date;
        bool include;
        double expected;
    };
    const Case cases[] = {
        {"first of its day, excluded", first, std::nullopt, false, 100},
        {"second of its day, excluded", second, std::nullopt, false, 100},
        {"first of its day, included", first, std::nullopt, true, 90},
        {"second of its day, included in stored order", second, std::nullopt, true, 70},
        {"a date: earlier days only", nullptr, platform::Date(kStart + kDay), false, 100},
        {"a date after every row", nullptr, platform::Date(kStart + 3 * kDay), false, 65},
        {"neither transaction nor date", nullptr, std::nullopt, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(balances->getSumForObjectBeforeTransaction(cash, c.transaction, c.date,
                                                                    false, c.include),
                         c.expected)
            << c.name;
    // With no account the answer is 0, even though a transaction is given.
    EXPECT_DOUBLE_EQ(balances->getSumForObjectBeforeTransaction(nullptr, first), 0);
}

TEST_F(AccountSumsTest, AssetSumBeforeADateCountsOnlySalesBeforeIt) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto house = addAccount("House", Balance::kAsset);
    // Unlike in the recount test these rows are posted, but the sums asked for below are limited
    // by date, so the account's current sum of 300 is not what they return.
    auto trade = [&](std::int32_t type, double sum, double date) {
        return book(type, sum, date, [&](Transaction& t) {
            t.setCashFlow(cash);
            t.setAssets(house);
            t.setIsBalanceChange(true);
        });
    };
    trade(3, 500, kStart);
    trade(4, 650, kStart + 10 * kDay);
    trade(3, 300, kStart + 20 * kDay);
    auto before = [&](double date) {
        return balances->getSumForObjectBeforeTransaction(house, nullptr, platform::Date(date),
                                                          false, false);
    };
    // The limit is strict. At the very second of the sale the house still counts as owned at 500;
    // a day later the sale has set it to 0, and after the second purchase it stands at 300.
    EXPECT_DOUBLE_EQ(before(kStart + 10 * kDay), 500); // the sale is not before that second
    EXPECT_DOUBLE_EQ(before(kStart + 11 * kDay), 0);
    EXPECT_DOUBLE_EQ(before(kStart + 21 * kDay), 300);
}

TEST_F(AccountSumsTest, TotalsAreConvertedToTheCurrencyAskedFor) {
    // The rate is units per dollar, so an amount in euros is divided by it on the way to dollars
    // (50 EUR gives 25) and a dollar total is multiplied by it on the way to euros (95 gives 190).
    auto euro = addCurrency("EUR", 2.0, false); // 2 EUR to the dollar
    auto dollars = addAccount("Cash", Balance::kCash);
    auto euros = addAccount("Euro cash", Balance::kCash, euro);
    auto card = addAccount("Card", Balance::kCreditCard);
    auto house = addAccount("House", Balance::kAsset);
    auto retired = addAccount("Old cash", Balance::kCash);
    book(1, 100, kStart, [&](Transaction& t) { t.setCashFlow(dollars); });
    book(1, 50, kStart, [&](Transaction& t) { t.setCashFlow(euros); });
    book(0, 30, kStart, [&](Transaction& t) { t.setCashFlow(card); });
    book(7, 1000, kStart, [&](Transaction& t) { t.setCashFlow(house); });
    book(1, 7, kStart, [&](Transaction& t) { t.setCashFlow(retired); });
    // This income falls after the date used below, so it is missing from the totals for a date
    // (100 from this account) but present in the total by kind (140).
    book(1, 40, kStart + 5 * kDay, [&](Transaction& t) { t.setCashFlow(dollars); });
    // The flag alone changes just the object; editObject stores it. The account keeps its row of
    // 7, and the totals below must leave that out because the account itself is deleted.
    retired->setIsDeleted(true);
    ASSERT_TRUE(balances->editObject(retired));

    const platform::Date date(kStart + kDay);
    // Cash accounts added, cards subtracted, the asset left out; each converted.
    EXPECT_DOUBLE_EQ(balances->getSumForDate(date, std::nullopt), 100 + 25 - 30);
    EXPECT_DOUBLE_EQ(balances->getSumForDate(date, std::nullopt, euro), (100 + 25 - 30) * 2.0);
    // A list of accounts replaces the default choice: the house, left out when no list is given,
    // counts here with its 1000, and the card is still subtracted.
    EXPECT_DOUBLE_EQ(balances->getSumForDate(date, std::vector{house, card}), 1000 - 30);
    // The total by kind has no date limit and takes the cash accounts alone: 100 + 40 in dollars
    // plus 50 / 2 = 25 from the euro account.
    EXPECT_DOUBLE_EQ(balances->getSumByBalanceType(Balance::kCash), 140 + 25);
}

TEST_F(AccountSumsTest, EffectOnAKindCountsLiveAccountsInTheDefaultCurrency) {
    auto euro = addCurrency("EUR", 2.0, false);
    auto dollars = addAccount("Cash", Balance::kCash);
    auto euros = addAccount("Euro cash", Balance::kCash, euro);
    auto retired = addAccount("Old cash", Balance::kCash);
    retired->setIsDeleted(true);
    ASSERT_TRUE(balances->editObject(retired));
    // Both sides of the exchange are cash accounts, so the effect on that kind is the net of the
    // two: 100 dollars leave and 180 EUR arrive, worth 180 / 2 = 90, which makes -10.
    auto exchange = book(2, 100, kStart, [&](Transaction& t) {
        t.setCashFlow(dollars);
        t.setSecondCashFlow(euros);
        t.setSecondSum(180);
    });
    auto fromRetired = book(1, 7, kStart, [&](Transaction& t) { t.setCashFlow(retired); });
    EXPECT_DOUBLE_EQ(logic->transactionSumForBalanceType(Balance::kCash, exchange), -100 + 90);
    // No credit card takes part in the exchange, so its effect on that kind is 0. The deleted
    // account's income and a null transaction also give 0.
    EXPECT_DOUBLE_EQ(logic->transactionSumForBalanceType(Balance::kCreditCard, exchange), 0);
    EXPECT_DOUBLE_EQ(logic->transactionSumForBalanceType(Balance::kCash, fromRetired), 0);
    EXPECT_DOUBLE_EQ(logic->transactionSumForBalanceType(Balance::kCash, nullptr), 0);
}

TEST_F(AccountSumsTest, RunningBalancesOfARegister) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto house = addAccount("House", Balance::kAsset);
    auto onCash = [&](Transaction& t) { t.setCashFlow(cash); };
    // The opening row is not passed to the register calls below. Its 100 has to reach the figures
    // as the starting balance, counted from the rows stored before the oldest one passed.
    book(7, 100, kStart, onCash);
    auto expense = book(0, 30, kStart + kDay, onCash);
    auto income = book(1, 50, kStart + 2 * kDay, onCash);
    auto purchase = book(3, 500, kStart + 3 * kDay, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setAssets(house);
        t.setIsBalanceChange(true);
    });
    auto sale = book(4, 600, kStart + 4 * kDay, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setAssets(house);
    });

    // The rows are passed newest first, while the balances build up from the oldest: 100 - 30 =
    // 70, + 50 = 120, - 500 = -380, + 600 = 220. Each figure is the balance after its row, found
    // by the row's key.
    auto onCashRegister =
        balances->setBalanceForTransactionsInArray({sale, purchase, income, expense}, cash);
    EXPECT_DOUBLE_EQ(onCashRegister[expense->primaryKey()], 70);
    EXPECT_DOUBLE_EQ(onCashRegister[income->primaryKey()], 120);
    EXPECT_DOUBLE_EQ(onCashRegister[purchase->primaryKey()], -380);
    EXPECT_DOUBLE_EQ(onCashRegister[sale->primaryKey()], 220);
    // The house's register counts the same two rows on its own: the cash register's figures
    // stay (each load has its table; the shared transactions hold none).
    auto onHouseRegister = balances->setBalanceForTransactionsInArray({sale, purchase}, house);
    EXPECT_DOUBLE_EQ(onHouseRegister[purchase->primaryKey()], 500);
    EXPECT_DOUBLE_EQ(onHouseRegister[sale->primaryKey()], 0); // a sold asset restarts at 0
    EXPECT_EQ(onHouseRegister.size(), 2u);
    EXPECT_DOUBLE_EQ(onCashRegister[purchase->primaryKey()], -380);
    EXPECT_DOUBLE_EQ(onCashRegister[sale->primaryKey()], 220);

    // The same rows in mixed order must give the same table, so this call does not depend on the
    // order in which its caller holds them.
    auto unordered =
        balances->setBalanceForTransactionsInNotOrderArray({income, sale, expense, purchase}, cash);
    EXPECT_EQ(unordered, onCashRegister);
}

TEST_F(AccountSumsTest, RecountOvertakenByAPostingIsRunAgain) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto onCash = [&](Transaction& t) { t.setCashFlow(cash); };
    book(1, 100, kStart, onCash, false);
    notices->balanceChanges = 0; // adding the account told the delegate
    // Atomic because the hook runs with the recount in the background while the test reads the
    // number on its own thread.
    std::atomic<int> reads = 0;
    std::shared_ptr<Transaction> late;
    // The hook is called after a recount has read its rows and before it stores the result. The
    // posting is made on the first call only; one on every call would overtake each new count in
    // turn.
    balances->setRecountReadHookForTesting([&](const Balance&) {
        // The first recount has read its rows; a posting lands before it stores its result.
        if (reads++ == 0)
            late = book(0, 30, kStart + kDay, onCash);
    });
    balances->calcSum(cash);
    runUntilIdle();
    // The hook refers to local variables of this test, so it is taken off before they go out of
    // scope, and only after the queue is idle.
    balances->setRecountReadHookForTesting({});
    // Two reads: the first counted 100 and was overtaken, the second counted 100 - 30 = 70 and was
    // stored. Storing the first would have lost the expense.
    EXPECT_EQ(reads.load(), 2);
    EXPECT_DOUBLE_EQ(cash->sum(), 70);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(*cash, false), 70);
    EXPECT_TRUE(cash->calculateSum);
    EXPECT_FALSE(cash->calculatingSum);
    // One notice from the late posting, one from the count that stood: the thrown-away count
    // reported nothing.
    EXPECT_EQ(notices->balanceChanges, 2);
    EXPECT_EQ(notices->lite, 1);
}

// A recount is asked for again while one runs, after a posting overtook the running one: the
// running one's count is not the last word, and the account stays "counting" until the last
// queued recount stores, so a posting during that one is not lost either.
TEST_F(AccountSumsTest, ARecountAskedForAgainWhileOneRunsLosesNoPosting) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto onCash = [&](Transaction& t) { t.setCashFlow(cash); };
    book(1, 100, kStart, onCash, false);
    // Starts from a finished count of 100, so the reads numbered below belong only to the recounts
    // that race with postings.
    recount(cash);
    ASSERT_DOUBLE_EQ(cash->sum(), 100);
    std::atomic<int> reads = 0;
    balances->setRecountReadHookForTesting([&](const Balance&) {
        const int read = reads++;
        if (read == 0) {
            // The first recount has read 100; a posting lands, then someone asks again.
            book(1, 30, kStart + kDay, onCash);
            // Asked for from inside the running recount, so two recounts of the same account are
            // now outstanding and the flag calculatingSum has to cover both.
            balances->calcSum(cash);
        } else if (read == 1) {
            // The second recount has read 130; another posting lands before it stores.
            book(1, 5, kStart + 2 * kDay, onCash);
        }
    });
    balances->calcSum(cash);
    runUntilIdle();
    balances->setRecountReadHookForTesting({});
    // The fresh count of the rows comes first, 100 + 30 + 5 = 135, and the account's own sums must
    // match it. A total of 130 would mean that the second posting was lost.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(*cash, false), 135);
    EXPECT_DOUBLE_EQ(cash->sum(), 135);
    EXPECT_DOUBLE_EQ(cash->clearedSum, 135);
    EXPECT_FALSE(cash->calculatingSum);
    EXPECT_TRUE(cash->calculateSum);
    // The first recount does not read again after being overtaken, since another is already queued
    // behind it; doing so would make four reads.
    EXPECT_EQ(reads.load(), 3); // the last count read again after the second posting
}

TEST_F(AccountSumsTest, APostingAfterABatchCountThrowsAwayThatAccountsCountedSums) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto card = addAccount("Card", Balance::kCreditCard);
    auto onCard = [&](Transaction& t) { t.setCashFlow(card); };
    book(
        1, 100, kStart, [&](Transaction& t) { t.setCashFlow(cash); }, false);
    book(0, 40, kStart, onCard, false);
    std::mutex readsMutex;
    std::vector<std::string> reads;
    // Called once for each account as its sums are about to be stored. The name is logged under
    // the lock, and the inner block ends before the posting, so the lock is not held while booking
    // runs.
    balances->setRecountReadHookForTesting([&](const Balance& account) {
        std::size_t count = 0;
        {
            std::lock_guard lock(readsMutex);
            reads.push_back(account.name());
            count = reads.size();
        }
        // The batch has counted both accounts; a posting to the card lands before the card's
        // recount stores the batch's sums.
        if (count == 1)
            book(0, 25, kStart + kDay, onCard);
    });
    // Lets the notices raised by adding the accounts arrive before the counter is set to 0;
    // otherwise they could be counted with those of the batch.
    runUntilIdle();
    notices->lite = 0;
    {
        // Holding the store for writing keeps the recounts from reading until both are queued,
        // which makes them one batch. The block has to end before runUntilIdle, since the recounts
        // can go on only after that.
        auto writing = store->lockForWriting();
        balances->calcSum(cash);
        balances->calcSum(card);
    }
    runUntilIdle();
    balances->setRecountReadHookForTesting({});
    // Cash is counted once. The card appears twice because its share of the batch, 40, was out of
    // date after the posting of 25 and it was counted again to 65. The posting to the card does
    // not cost cash its counted sum.
    EXPECT_EQ(reads, (std::vector<std::string>{"Cash", "Card", "Card"}));
    EXPECT_DOUBLE_EQ(cash->sum(), 100);
    EXPECT_DOUBLE_EQ(card->sum(), 65);
    EXPECT_FALSE(card->calculatingSum);
    EXPECT_EQ(notices->lite, 1);
}

TEST_F(AccountSumsTest, ARecountAfterAReReadOnAWorkerCountsTheStoredCurrency) {
    // The cloud merge re-reads a loan whose currency another device changed: the recount it
    // starts runs before the main queue takes the row's values into the shared account, and must
    // count with the stored currency all the same (a loan term arrives in the paying account's
    // currency and is converted at the loan's rate).
    auto euro = addCurrency("EUR", 2.0, false);
    auto cash = addAccount("Cash", Balance::kCash);
    auto loan = addAccount("Loan", Balance::kLiability);
    bookLoan(cash, loan, 1000, kStart, false);
    recount(loan);
    ASSERT_DOUBLE_EQ(loan->sum(), 1000);

    // Writes the row directly, so the shared account object still holds its old currency when the
    // reload begins.
    execute("UPDATE `balance` SET `currencyKey`='EUR' WHERE `primaryKey`='" + loan->primaryKey() +
            "'");
    std::thread merge([&] { balances->reloadObject(loan); });
    merge.join();
    // The order of the two waits matters. The recount is allowed to finish first, before
    // runUntilIdle lets the main queue update the shared account; the other way round the recount
    // could find the new currency already in the object.
    balances->getSumQueue()->waitUntilAllOperationsAreFinished();
    runUntilIdle();
    EXPECT_EQ(loan->currency(), euro);
    // The loan of 1000 was paid out in dollars, and at 2 EUR to the dollar it counts as 2000 in
    // the loan's new currency. The old currency would leave it at 1000.
    EXPECT_DOUBLE_EQ(loan->sum(), 2000);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(*loan, false), 2000);
}

TEST_F(AccountSumsTest, ABatchOfRecountsNotifiesTheObserversOnce) {
    std::vector<std::shared_ptr<Balance>> accounts;
    for (int i = 0; i < 6; ++i) {
        // The kind runs through the numbers 0 to 3 and then starts again, so the batch mixes
        // kinds. An opening balance counts with a plus sign for each of them, hence the same
        // formula for all sums below.
        accounts.push_back(addAccount("Account " + std::to_string(i), i % 4));
        book(
            7, 10.0 * (i + 1), kStart, [&](Transaction& t) { t.setCashFlow(accounts.back()); },
            false);
    }
    // Adding the accounts has already raised notices, so the counts start again from 0 just before
    // the batch.
    notices->lite = notices->full = notices->balanceChanges = 0;
    {
        // Queued as one batch: no recount can read its rows before the last one is queued.
        auto writing = store->lockForWriting();
        for (const auto& account : accounts)
            balances->calcSum(account);
    }
    runUntilIdle();
    // The observers hear of the batch once, while the delegate is told of each of the 6 accounts.
    EXPECT_EQ(notices->lite, 1);
    EXPECT_EQ(notices->full, 0);
    EXPECT_EQ(notices->balanceChanges, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(accounts[i]->sum(), 10.0 * (i + 1));
}

// The cloud's encoder archives an account on its thread while the account's recount stores its
// sums on the recount queue, over and over: every archive holds a whole sum, the stale one or
// the counted one, and the recount leaves both sums counted. (ThreadSanitizer reports any read of
// the sums that the recount's writes do not order.)
TEST_F(AccountSumsTest, TheEncoderReadsAWholeSumWhileARecountStoresIt) {
    registerReferenceArchiveClasses();
    auto cash = addAccount("Cash", Balance::kCash, nullptr, true);
    auto onCash = [&](Transaction& t) { t.setCashFlow(cash); };
    book(7, 1000.37, kStart, onCash, false);
    // The row that is not cleared sets the two sums apart: about 988.26 in full and 1000.37
    // cleared. The check that they differ makes sure that one stored in place of the other would
    // be noticed.
    book(
        0, 12.11, kStart + kDay,
        [&](Transaction& t) {
            t.setCashFlow(cash);
            t.setIsCleared(false);
        },
        false);
    recount(cash);
    const double counted = cash->sum();
    const double countedCleared = cash->clearedSum;
    ASSERT_NE(counted, countedCleared);
    constexpr double kStale = -4321.5;

    std::atomic<bool> stop = false;
    std::atomic<int> archives = 0;
    // Needs no lock: the encoder thread alone adds to it, and this thread reads it only after the
    // join.
    std::vector<double> encoded; // the encoder's own until it is joined
    std::thread encoder([&] {
        const auto allowed = referenceArchiveClassAllowList();
        while (!stop) {
            const auto bytes = platform::KeyedArchiver::archivedData(
                platform::ArchiveObject(std::static_pointer_cast<platform::Codable>(cash)),
                platform::PropertyListFormat::Binary);
            auto back =
                platform::KeyedUnarchiver::unarchivedObject(bytes, allowed).recordAs<Balance>();
            // An archive that does not come back as an account is noted as 0, which is neither the
            // stale nor the counted sum, so it fails the check at the end.
            encoded.push_back(back ? back->sum() : 0);
            ++archives;
        }
    });
    for (int round = 0; round < 150; ++round) {
        // Puts the stale figure back each round, so that every recount really changes the sums
        // while the encoder may be reading them. Without it the later rounds would write the value
        // already there and a mixed read could not show.
        balances->setSums(*cash, kStale, kStale);
        recount(cash);
        ASSERT_DOUBLE_EQ(cash->sum(), counted) << "round " << round;
        ASSERT_DOUBLE_EQ(cash->clearedSum, countedCleared) << "round " << round;
        ASSERT_TRUE(cash->calculateSum);
        ASSERT_FALSE(cash->calculatingSum);
    }
    // At least a few archives whatever the machine's speed.
    while (archives < 20)
        std::this_thread::yield();
    // Set only once 20 archives exist, so the check below never runs over an empty list. The join
    // then makes the list readable from this thread.
    stop = true;
    encoder.join();
    // Compared exactly, not within a tolerance: the same rows give the same double in each round,
    // and the archive must return it unchanged. Anything else is a value that was never stored.
    for (const double sum : encoded)
        ASSERT_TRUE(sum == counted || sum == kStale) << sum;
}

// Random postings and unpostings in three currencies on this thread while recounts of random
// accounts run on the queue's worker: whenever the queue is drained, every account's sums equal
// a fresh recount of the stored rows.
TEST_F(AccountSumsTest, SumsEqualAFreshRecountWhilePostingsRaceRecounts) {
    auto euro = addCurrency("EUR", 2.0, false);
    auto pound = addCurrency("GBP", 0.5, false);
    // The mix covers each way a sum can differ: kinds, three currencies, and accounts with and
    // without reconciliation. The positions matter, as the house at 3 and the mortgage at 4 are
    // picked by number below.
    const std::vector<std::shared_ptr<Balance>> accounts = {
        addAccount("Cash", Balance::kCash, nullptr, true),
        addAccount("Card", Balance::kCreditCard, euro, true),
        addAccount("Euro cash", Balance::kCash, euro), addAccount("House", Balance::kAsset, pound),
        addAccount("Mortgage", Balance::kLiability, euro, true)};
    const std::vector<std::shared_ptr<Balance>> paying = {accounts[0], accounts[1], accounts[2]};
    // A fixed seed repeats the same choices on each run of a build. The timing of the recounts
    // against the postings still varies.
    std::mt19937 random(12);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto pick = [&](const std::vector<std::shared_ptr<Balance>>& list) {
        return list[static_cast<std::size_t>(below(static_cast<int>(list.size())))];
    };
    std::vector<std::shared_ptr<Transaction>> stored;
    for (int step = 0; step < 160; ++step) {
        // Asked for before the posting of the same step and not waited for, so the recount may be
        // queued, reading or storing when the posting lands.
        if (below(3) == 0)
            balances->calcSum(pick(accounts));
        if (!stored.empty() && below(5) == 0) {
            auto victim = stored[static_cast<std::size_t>(below(static_cast<int>(stored.size())))];
            // Takes the posting back out of the sums. The row is also dropped from the list, so
            // that it cannot be picked and deleted a second time.
            ASSERT_TRUE(logic->deleteWithUnregisteredObject(victim, false));
            std::erase(stored, victim);
        } else {
            const std::int32_t type = below(9);
            const double sum = (1 + below(50000)) / 100.0;
            // The dates are drawn from a span of little more than a day, regardless of the order
            // of booking. Rows therefore often land before ones already stored, which matters for
            // an asset, where a sale sets the sum back to 0.
            stored.push_back(book(type, sum, 1000 + below(100000), [&](Transaction& t) {
                t.setIsCleared(below(2) == 1);
                t.setIsBalanceChange(below(2) == 1);
                // Transfers and the types 7 and 8 may fall on any of the accounts; the rest are
                // paid from the cash and card accounts only.
                t.setCashFlow(type == 2 || type >= 7 ? pick(accounts) : pick(paying));
                if (type == 2) {
                    t.setSecondCashFlow(pick(accounts));
                    t.setSecondSum((1 + below(50000)) / 100.0);
                }
                if (type == 3 || type == 4)
                    t.setAssets(accounts[3]);
                if (type == 5 || type == 6)
                    t.setLiabilities(accounts[4]);
                if (type == 6) {
                    // The two parts make up 80% of the payment, so the debt falls by less than the
                    // paying account gives: for 100, by 70 + 10 = 80 before conversion.
                    t.setPrincipal(sum * 0.7);
                    t.setExtraPayment(sum * 0.1);
                }
            }));
        }
        // Compares after every 20th step, at 19, 39 and so on up to 159. In between nothing waits
        // for the queue, which gives postings and recounts room to overlap.
        if (step % 20 != 19)
            continue;
        runUntilIdle();
        for (const auto& account : accounts) {
            const double recount = balances->getSumForObject(*account, false);
            // A small tolerance is needed because posted sums grow by additions and subtractions
            // in booking order, with conversions, while the fresh count adds the rows anew; the
            // rounding of the two can differ.
            ASSERT_NEAR(account->sum(), recount, 1e-6) << account->name() << " at step " << step;
            // Without reconciliation the cleared sum stands for the full sum, so it is compared
            // with the full count even though some of the rows are not cleared.
            const double cleared =
                account->useReconcile() ? balances->getSumForObject(*account, true) : recount;
            ASSERT_NEAR(account->clearedSum, cleared, 1e-6)
                << account->name() << " at step " << step;
        }
    }
}

} // namespace
} // namespace ledrix::testing
