// Posting stored transactions to the shared account objects: retiring and reviving sold assets
// and repaid loans without change records, the asset's value after an undone sale, and the
// agreement of posting with a fresh recount over random books in several currencies.
#include "logic/books_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

namespace ledrix::testing {
namespace {

// Adds two helpers to the books fixture: one stores a transaction and posts it in separate steps,
// the other counts an account's change records.
class PostingEngineTest : public BooksTest {
protected:
    // Stored, then posted by the engine itself.
    std::shared_ptr<Transaction> post(std::int32_t type, double sum, double date,
                                      const std::function<void(Transaction&)>& fill) {
        // The last argument keeps book from posting, so that registerTransaction below is the one
        // posting; otherwise the sums would move twice.
        auto t = book(type, sum, date, fill, false);
        logic->registerTransaction(t);
        return t;
    }
    std::string syncRowsOf(const Balance& account) {
        return scalar("SELECT COUNT(*) FROM `sync` WHERE `itemId`='" + account.primaryKey() + "'");
    }
};

// The loan rises to 300 and the payment of 320 takes off 250 principal and 50 extra, which leaves
// 0 and retires it. The interest of 20 leaves the cash but does not reduce the debt, so cash goes
// from 300 to -20.
TEST_F(PostingEngineTest, RepaidLoanIsRetiredAndRevivedByItsFlagOnly) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto loan = addAccount("Loan", Balance::kLiability, nullptr, true);
    post(5, 300, 1000, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setLiabilities(loan);
        t.setIsBalanceChange(true);
    });
    EXPECT_EQ(loan->sum(), 300);
    // Counted after the borrowing, so the later comparisons see just what retiring and reviving
    // add.
    const std::string loanChanges = syncRowsOf(*loan);
    auto payment = post(6, 320, 2000, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setLiabilities(loan);
        t.setInterest(20);
        t.setPrincipal(250);
        t.setExtraPayment(50);
    });
    EXPECT_EQ(cash->sum(), -20);
    EXPECT_EQ(loan->sum(), 0);
    EXPECT_EQ(loan->clearedSum, 0);
    EXPECT_TRUE(loan->isDeleted());
    EXPECT_EQ(
        scalar("SELECT `isDeleted` FROM `balance` WHERE `primaryKey`='" + loan->primaryKey() + "'"),
        "1");
    EXPECT_EQ(syncRowsOf(*loan), loanChanges); // no change record for retiring

    // Taking the payment back must restore both sums and clear the mark, again without a change
    // record.
    logic->unregisterTransaction(payment);
    EXPECT_EQ(loan->sum(), 300);
    EXPECT_EQ(loan->clearedSum, 300);
    EXPECT_FALSE(loan->isDeleted());
    EXPECT_EQ(cash->sum(), 300);
    EXPECT_EQ(syncRowsOf(*loan), loanChanges);
}

TEST_F(PostingEngineTest, APostingOnAWorkerMarksTheSharedLoanOnTheMainQueueOnceCommitted) {
    // Imports and received changes post on workers while the screens draw the loan.
    auto cash = addAccount("Cash", Balance::kCash);
    auto loan = addAccount("Loan", Balance::kLiability);
    bookLoan(cash, loan, 300, 1000);
    // Stores a repayment without posting it, so that the test can choose later which thread posts
    // it.
    auto payment = [&](double sum, double date) {
        return book(
            6, sum, date,
            [&](Transaction& t) {
                t.setCashFlow(cash);
                t.setLiabilities(loan);
                t.setPrincipal(sum);
            },
            false);
    };
    auto repaid = payment(300, 2000);
    auto borrowed = bookLoan(cash, loan, 100, 3000, false);
    auto repaidAgain = payment(100, 4000);
    // Joining at once keeps the test in step while the work still runs off the main thread.
    // Whatever the work sends to the main queue waits until runUntilIdle.
    auto onWorker = [](const std::function<void()>& work) { std::thread(work).join(); };
    // Reads the mark from the row itself, apart from the flag on the shared object, because the
    // two change at different moments.
    auto storedMark = [&] {
        return scalar("SELECT `isDeleted` FROM `balance` WHERE `primaryKey`='" +
                      loan->primaryKey() + "'");
    };
    // Empties the main queue first, so that nothing left from the bookings mixes with what the
    // workers send.
    runUntilIdle();

    // Within one batch, borrowing again revives the loan its repayment retired: each posting goes
    // by the mark the row holds.
    onWorker([&] {
        // The first posting brings the loan from 300 to 0 and marks the row; the second brings it
        // to 100 and must clear that mark. The shared object still says live in between, so a
        // posting that trusted it would see nothing to revive.
        store->performInSavepoint([&] {
            logic->registerTransaction(repaid);
            logic->registerTransaction(borrowed);
            return true;
        });
    });
    runUntilIdle();
    EXPECT_EQ(storedMark(), "0");
    EXPECT_FALSE(loan->isDeleted());

    onWorker([&] { logic->registerTransaction(repaidAgain); });
    EXPECT_EQ(loan->sum(), 0);
    // The row is marked as soon as the worker is done, while the shared object changes only when
    // the main queue runs.
    EXPECT_EQ(storedMark(), "1");
    EXPECT_FALSE(loan->isDeleted()) << "the shared loan was written off the main queue";
    runUntilIdle();
    EXPECT_TRUE(loan->isDeleted());
    const auto deleted = balances->arrayDeletedObject();
    // The pointers are compared, so the list of deleted accounts must hold this very object and
    // not a copy of it.
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), loan), deleted.end());

    // A batch rolled back leaves the row's mark and the shared loan's as they were.
    onWorker([&] {
        store->performInSavepoint([&] {
            logic->unregisterTransaction(repaidAgain);
            // Returning false rolls the savepoint back, and the revival of the loan must not reach
            // the main queue's side either.
            return false;
        });
    });
    runUntilIdle();
    EXPECT_EQ(storedMark(), "1");
    EXPECT_TRUE(loan->isDeleted());
}

// Selling for 1200 empties the asset whatever its value was, so the value of 1000 cannot be worked
// out from the sale itself when it is undone.
TEST_F(PostingEngineTest, UndoingASaleGivesBackTheValueBeforeIt) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto house = addAccount("House", Balance::kAsset);
    post(3, 1000, 1000, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setAssets(house);
        t.setIsBalanceChange(true);
    });
    EXPECT_EQ(house->sum(), 1000);
    auto sale = post(4, 1200, 5000, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setAssets(house);
    });
    EXPECT_TRUE(house->isDeleted());
    EXPECT_EQ(house->sum(), 0);
    // The purchase took 1000 and the sale brought 1200.
    EXPECT_EQ(cash->sum(), 200);
    // A purchase dated before the sale no longer changes the sold asset.
    post(3, 50, 4000, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setAssets(house);
        t.setIsBalanceChange(true);
    });
    EXPECT_EQ(house->sum(), 0);

    logic->unregisterTransaction(sale);
    EXPECT_FALSE(house->isDeleted());
    // The purchase of 50 is dated 4000, before the sale at 5000, so it counts again once the sale
    // is undone: 1000 + 50.
    EXPECT_EQ(house->sum(), 1050);
    // Unregistering leaves the row in place. It has to be deleted before the recount, which reads
    // the stored rows.
    ASSERT_TRUE(logic->deleteObject(sale));
    EXPECT_EQ(balances->getSumForObject(*house, false), 1050);
    // 200 less the 50 of the later purchase is 150, and taking back the 1200 of the sale leaves
    // -1050.
    EXPECT_EQ(cash->sum(), -1050);
}

TEST_F(PostingEngineTest, StoringWithPostingMovesSumsOnlyForWhatWasStored) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto card = addAccount("Card", Balance::kCreditCard);
    auto expense = std::make_shared<Transaction>();
    expense->setTransactionType(store->getLogicForType<TransactionType>()->transactionType(
        *TransactionType::primaryKeyForIndentifier(0)));
    expense->setSum(50);
    expense->setDate(platform::Date(1000));
    expense->setCashFlow(cash);
    ASSERT_TRUE(logic->addWithRegisteredObject(expense, false));
    EXPECT_EQ(cash->sum(), -50);

    // Editing moves the expense to the card: the old posting is taken back from the stored row.
    expense->setSum(80);
    // The object no longer knows that it was 50 from cash, so the edit has to find that in the row
    // before overwriting it.
    expense->setCashFlow(card);
    ASSERT_TRUE(logic->editWithRegisteredObject(expense, true, false));
    EXPECT_EQ(cash->sum(), 0);
    // A credit card's sum is what is owed, so an expense raises it where it would lower cash.
    EXPECT_EQ(card->sum(), 80);

    // A transaction without a row is not stored, so nothing is posted.
    auto ghost = expense->copyTransaction();
    // The fresh key matches no stored row, which makes the edit fail while the copy is otherwise a
    // valid expense.
    ghost->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    EXPECT_FALSE(logic->editWithRegisteredObject(ghost, true, false));
    EXPECT_EQ(card->sum(), 80);

    ASSERT_TRUE(logic->deleteWithUnregisteredObject(expense, false));
    EXPECT_EQ(card->sum(), 0);

    // The opening balance made with the first expense is moved by an amount; sums follow.
    ASSERT_TRUE(logic->updateOpenningTransactionForBalance(cash, 25));
    EXPECT_EQ(logic->openingTransaction(*cash)->sum(), 25);
    EXPECT_EQ(cash->sum(), 25);
    // Nothing has been booked on the new account, so there is no opening balance to move and the
    // call reports false.
    EXPECT_FALSE(logic->updateOpenningTransactionForBalance(addAccount("New", 0), 5));
}

TEST_F(PostingEngineTest, TheAccountsDelegateHearsOfEachPostingUnlessAskedNotTo) {
    auto cash = addAccount("Cash", Balance::kCash);
    // Lets earlier notices run out before the listener is attached, or they could be counted.
    runUntilIdle();
    auto listener = std::make_shared<NoticeCounter>();
    balances->setDelegate(listener);
    auto expense = post(0, 50, 1000, [&](Transaction& t) { t.setCashFlow(cash); });
    // Checked without running the queue, so the delegate must have been told before the posting
    // returned.
    EXPECT_EQ(listener->balanceChanges, 1);
    // The second argument set to false keeps the delegate from being told; the sums are still
    // moved.
    logic->unregisterTransaction(expense, false);
    EXPECT_EQ(listener->balanceChanges, 1);
    logic->registerTransaction(expense);
    logic->unregisterTransaction(expense);
    // One notice from the first posting, none from the quiet undo, then one each from posting and
    // undoing again.
    EXPECT_EQ(listener->balanceChanges, 3);

    // An edit takes the old posting back quietly and tells of the new one once.
    logic->registerTransaction(expense, false);
    expense->setSum(80);
    ASSERT_TRUE(logic->editWithRegisteredObject(expense, true, false));
    // Runs what is still queued, so that a second, late notice from the edit would be caught by
    // the count below.
    runUntilIdle();
    EXPECT_EQ(cash->sum(), -80);
    EXPECT_EQ(listener->balanceChanges, 4);
}

// The transfer takes 100 from cash and pays 90 off the card, so both effects are negative: less
// money on one side, less debt on the other.
TEST_F(PostingEngineTest, EffectOnOneAccountComparesAccountsByKey) {
    auto card = addAccount("Card", Balance::kCreditCard);
    auto cash = addAccount("Cash", Balance::kCash);
    auto transfer = post(2, 100, 1000, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setSecondCashFlow(card);
        t.setSecondSum(90);
    });
    // Another object of the same account counts as that account.
    auto sameCard = std::make_shared<Balance>(card->primaryKey());
    // The kind is set because the sign of the effect depends on it; apart from the key this object
    // shares nothing with the stored card.
    sameCard->setBalanceType(Balance::kCreditCard);
    EXPECT_EQ(logic->transactionSumForBalance(sameCard, transfer), -90);
    EXPECT_EQ(logic->transactionSumForBalance(cash, transfer), -100);
    // No account means no effect, not an error.
    EXPECT_EQ(logic->transactionSumForBalance(nullptr, transfer), 0);
    EXPECT_EQ(logic->changeCashFlow(*card, *transfer), -90);
    EXPECT_EQ(logic->changeCashFlow(*cash, *transfer), -100);
}

TEST_F(PostingEngineTest, PayUndoControlIsShownForPlansAndTheirLiveOccurrences) {
    auto plan = std::make_shared<Transaction>();
    plan->setTransactionClassType(Transaction::kPlanned);
    ASSERT_TRUE(logic->addObject(plan));
    // Makes an occurrence that is not stored: the control is decided from the object given and the
    // plan its key points to.
    auto occurrenceOf = [&](std::int32_t classType, const std::string& planKey) {
        auto t = std::make_shared<Transaction>();
        t->setTransactionClassType(classType);
        t->setPlanPrimaryKey(planKey);
        return t;
    };
    struct Case {
        const char* name;
        // Held as the base type so that the table can include an account, for which the answer
        // must be false.
        std::shared_ptr<BaseObject> object;
        bool shown;
    };
    const Case cases[] = {
        {"a plan", plan, true},
        {"a paid occurrence of a live plan", occurrenceOf(0, plan->primaryKey()), true},
        {"a paid occurrence of a missing plan", occurrenceOf(0, "MISSING"), false},
        {"a plain registered row", occurrenceOf(0, ""), false},
        {"an imported row", occurrenceOf(3, plan->primaryKey()), false},
        {"not a transaction", std::make_shared<Balance>(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic->showRegisteredButton(c.object), c.shown) << c.name;
    // The mark is set on the object alone and not saved, so the answer has to follow the plan
    // object the logic shares.
    plan->setIsDeleted(true);
    EXPECT_FALSE(logic->showRegisteredButton(occurrenceOf(0, plan->primaryKey())));
}

// Random books in three currencies: after every posting and every unposting followed by a
// delete, each account's sums equal a fresh recount of the stored rows.
// A posting takes the account's kind, currency, reconciliation and retired mark from its stored
// row, which the logic keeps between postings: whatever writes the row after it was read (the
// logic's edit, the retiring of a loan, a merge's or an import's own statements, a rolled-back
// savepoint, another connection while the books were closed), the terms are the stored ones,
// and the rate is the currency's rate of the moment.
TEST_F(PostingEngineTest, ThePostingsTermsAreTheAccountsStoredOnesWhateverWroteTheRow) {
    auto euro = addCurrency("EUR", 2.0, false);
    auto pound = addCurrency("GBP", 0.5, false);
    auto account = addAccount("Account", Balance::kCash);
    auto other = addAccount("Other", Balance::kCash);
    // The values a posting depends on, gathered so that one comparison covers them together and a
    // failure shows which step broke them.
    struct Terms {
        std::int32_t kind;
        bool useReconcile, retired;
        double rate;
        bool operator==(const Terms&) const = default;
    };
    // What the logic would use for a posting now, possibly from terms it kept from an earlier
    // reading.
    auto answered = [&](const Balance& a) {
        const PostingAccount terms = balances->countingTerms(*store, a);
        return Terms{terms.kind, terms.useReconcile, terms.retired, terms.rate};
    };
    // What the row says, read by SQL and so independent of anything the logic keeps. The rate
    // comes from the currency objects, and an account without one of the two currencies has the
    // rate 1.
    auto stored = [&](const Balance& a) {
        const Rows row = rows("SELECT `balanceType`, `currencyKey`, `useReconcile`, `isDeleted` "
                              "FROM `balance` WHERE `primaryKey`='" + a.primaryKey() + "'");
        EXPECT_EQ(row.size(), 1u);
        // Stops before the indexing below, which would read past the end if the row were missing.
        if (row.size() != 1)
            return Terms{};
        const double rate =
            row[0][1] == "EUR" ? euro->rate() : row[0][1] == "GBP" ? pound->rate() : 1.0;
        return Terms{std::stoi(row[0][0]), row[0][2] == "1", row[0][3] == "1", rate};
    };
    auto expectStored = [&](const std::string& after) {
        // The second account is checked as well, so that a step on the first cannot spoil the
        // terms of the other unnoticed.
        for (const auto& a : {account, other})
            EXPECT_EQ(answered(*a), stored(*a)) << a->name() << " after " << after;
    };
    // Changes the row without going through the logic, as an import's own statement does.
    auto update = [&](const std::string& assignments) {
        execute("UPDATE `balance` SET " + assignments + " WHERE `primaryKey`='" +
                account->primaryKey() + "'");
    };
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"nothing", [] {}},
        {"a posting", [&] {
             post(0, 10, 1000, [&](Transaction& t) { t.setCashFlow(account); });
         }},
        {"an edit through the logic",
         [&] {
             account->setUseReconcile(true);
             account->setCurrency(euro);
             ASSERT_TRUE(balances->editObject(account));
         }},
        {"a new kind written by a statement", [&] { update("`balanceType`=1"); }},
        {"a new currency written by a statement", [&] { update("`currencyKey`='GBP'"); }},
        {"the currency's new rate", [&] {
             // The row and the shared currency object are changed together, since the rate is
             // expected to follow without any write to the account.
             execute("UPDATE `currency` SET `rate`=4 WHERE `key`='GBP'");
             pound->setRate(4);
         }},
        {"the rate back", [&] {
             execute("UPDATE `currency` SET `rate`=0.5 WHERE `key`='GBP'");
             pound->setRate(0.5);
         }},
        {"the retired mark", [&] { ASSERT_TRUE(balances->storeRetiredMark(account, true)); }},
        {"a savepoint rolled back after its update was read",
         [&] {
             // The update is read inside the savepoint, so the logic has seen terms that never
             // become final. After the rollback it must return to the older ones.
             EXPECT_FALSE(store->performInSavepoint([&] {
                 update("`useReconcile`=0, `isDeleted`=0");
                 EXPECT_FALSE(answered(*account).useReconcile);
                 return false;
             }));
         }},
        {"a change by another connection while the books were closed",
         [&] {
             executeWhileClosed("UPDATE `balance` SET `balanceType`=3 WHERE `primaryKey`='" +
                                account->primaryKey() + "'");
         }},
    };
    for (const Step& step : steps) {
        // Each step starts from terms already read, for without them the logic would read the row
        // afresh and a stale value could not show.
        expectStored("reading before"); // keeps what it read
        step.run();
        expectStored(step.what);
    }
    // The kind 3 comes from the write made while closed, reconciliation from the edit, and the
    // mark from storeRetiredMark, as the savepoint that cleared both was rolled back. The rate is
    // that of GBP after it was set back.
    EXPECT_EQ(answered(*account), (Terms{3, true, true, 0.5}));

    // An account without a row is taken as it is, and once stored by its row.
    auto unsaved = std::make_shared<Balance>();
    unsaved->setBalanceType(Balance::kAsset);
    EXPECT_EQ(answered(*unsaved).kind, Balance::kAsset);
    // The change of kind must be seen at once: terms taken from an unsaved object may not be kept
    // for the next question.
    unsaved->setBalanceType(Balance::kLiability);
    EXPECT_EQ(answered(*unsaved).kind, Balance::kLiability);
    ASSERT_TRUE(balances->addObject(unsaved));
    execute("UPDATE `balance` SET `balanceType`=1 WHERE `primaryKey`='" + unsaved->primaryKey() +
            "'");
    // The object still says liability, so this answer can only come from the row.
    EXPECT_EQ(answered(*unsaved).kind, Balance::kCreditCard);
}

TEST_F(PostingEngineTest, SumsAlwaysEqualAFreshRecount) {
    auto euro = addCurrency("EUR", 2.0, false);
    auto pound = addCurrency("GBP", 0.5, false);
    // The order matters below: index 3 is the asset, 4 and 5 are the loans. The currencies have
    // the rates 1, 2 and 0.5, and only some accounts reconcile, so both ways of keeping clearedSum
    // are covered.
    const std::vector<std::shared_ptr<Balance>> accounts = {
        addAccount("Cash", Balance::kCash, nullptr, true),
        addAccount("Card", Balance::kCreditCard, euro, true),
        addAccount("Euro cash", Balance::kCash, euro),
        addAccount("House", Balance::kAsset, pound),
        addAccount("Mortgage", Balance::kLiability, euro, true),
        addAccount("Car loan", Balance::kLiability)};
    const std::vector<std::shared_ptr<Balance>> paying = {accounts[0], accounts[1], accounts[2]};
    // The fixed seed repeats the same sequence with the same standard library, so a failing step
    // can be reached again.
    std::mt19937 random(2026);
    auto pick = [&](const std::vector<std::shared_ptr<Balance>>& list) {
        return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
    };
    auto amount = [&] { return std::uniform_int_distribution<int>(1, 50000)(random) / 100.0; };
    auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
    std::vector<std::shared_ptr<Transaction>> stored;
    for (int step = 0; step < 160; ++step) {
        // Once something is stored, about one step in five removes a transaction; the others add
        // one.
        if (!stored.empty() && std::uniform_int_distribution<int>(0, 4)(random) == 0) {
            auto victim =
                stored[std::uniform_int_distribution<std::size_t>(0, stored.size() - 1)(random)];
            // The posting is taken back before the row goes, so that the account objects and the
            // stored rows agree again when the recount is made.
            logic->unregisterTransaction(victim);
            ASSERT_TRUE(logic->deleteObject(victim));
            std::erase(stored, victim);
        } else {
            const std::int32_t type = std::uniform_int_distribution<int>(0, 8)(random);
            // Dates are drawn at random, so postings arrive out of date order and a purchase may
            // come after the sale it precedes.
            const double date = 1000 + std::uniform_int_distribution<int>(0, 100000)(random);
            stored.push_back(post(type, amount(), date, [&](Transaction& t) {
                t.setIsCleared(coin());
                t.setIsBalanceChange(coin());
                // Transfers and the types from 7 up may name any account; the others pay from cash
                // or card.
                t.setCashFlow(type == 2 || type >= 7 ? pick(accounts) : pick(paying));
                if (type == 2) {
                    t.setSecondCashFlow(pick(accounts));
                    t.setSecondSum(amount());
                }
                if (type == 3 || type == 4)
                    t.setAssets(accounts[3]);
                if (type == 5 || type == 6)
                    t.setLiabilities(coin() ? accounts[4] : accounts[5]);
                if (type == 6) {
                    // For a payment of 100 this makes 70 principal and 10 extra, so the loan falls
                    // by less than is paid.
                    t.setPrincipal(t.sum() * 0.7);
                    t.setExtraPayment(t.sum() * 0.1);
                }
            }));
        }
        for (const auto& account : accounts) {
            // The second argument chooses between a count of all rows and one of cleared rows
            // only.
            const double recount = balances->getSumForObject(*account, false);
            // The running sum and the recount add the same amounts in different orders, so they
            // may differ by tiny rounding errors. Checking after each step names the first one
            // that went wrong.
            ASSERT_NEAR(account->sum(), recount, 1e-6) << account->name() << " at step " << step;
            const double cleared =
                account->useReconcile() ? balances->getSumForObject(*account, true) : recount;
            ASSERT_NEAR(account->clearedSum, cleared, 1e-6)
                << account->name() << " at step " << step;
        }
    }
}

} // namespace
} // namespace ledrix::testing
