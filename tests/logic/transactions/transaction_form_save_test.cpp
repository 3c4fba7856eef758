// The transaction form's background save: new and edited transactions stored, posted and
// remembered; the notice chosen by what changed; planned series ended and restarted or only
// given a new end; attachments moved in only with their row; failed writes that leave rows,
// sums, objects and attachments as they were and say so on the main queue; and the saves of a
// store running one at a time, in order.
#include "logic/reference/attachment_logic.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transaction_form_test_support.h"
#include "store/disk_space.h"
#include "store/payee.h"

#include "platform/foundation/file_manager.h"

#include <future>

namespace ledrix::testing {
namespace {

// Dates are moved by fixed steps of 86400 seconds, so 31 of these days take 1 January to 1
// February.
constexpr double kOneDay = 86400;

// Every test starts with the same three accounts and one expense category. Values go in through
// the form's save, and results are read both from the database and from these shared objects,
// since a save has to keep the two in step.
class TransactionFormSaveTest : public TransactionFormTest {
protected:
    void SetUp() override {
        TransactionFormTest::SetUp();
        wallet = addAccount("Wallet", Balance::kCash);
        // The card alone is created with the extra flag. The cases below rely on it: a transfer to
        // the card keeps its uncleared flag, while a plain wallet expense comes back cleared
        // whatever the form said.
        card = addAccount("Card", Balance::kCreditCard, true);
        loan = addAccount("Loan", Balance::kLiability);
        food = addCategory("Food", Categories::kFlowExpense);
    }
    // Saves an expense through the form and returns the stored object, or null when the save
    // failed, so callers assert on it first. A sum of 50 leaves the wallet 50 lower.
    std::shared_ptr<Transaction> saveExpense(double sum) {
        auto values = form(0, sum);
        values.cashFlow = wallet;
        values.category = food;
        return saveNew(values);
    }
    // A voice note made in the form's session folder.
    std::shared_ptr<AudioAttachment> recordSound(const AttachmentSession& session) {
        // The file gets the same name at each call. Its four bytes are only a filler: the tests
        // ask whether the attachment's file exists, not what it holds.
        const std::string recording = folder.path("recording.caf");
        EXPECT_TRUE(platform::FileManager::defaultManager().writeAtomically(
            recording, platform::Bytes{1, 2, 3, 4}));
        return AttachmentLogic::addSound(session, recording);
    }
    // A missing path counts as a missing file, so a check that a file is gone also passes when the
    // attachment has lost its path.
    static bool exists(const std::optional<std::string>& path) {
        return path && platform::FileManager::defaultManager().fileExistsAtPath(*path);
    }
    // A monthly planned expense of 40 from the wallet, first due on 1 January.
    std::shared_ptr<Transaction> saveMonthlyPlan() {
        auto values = form(0, 40);
        values.cashFlow = wallet;
        values.category = food;
        values.transactionClassType = Transaction::kPlanned;
        // The test clock starts on 16 January, so 15 days back gives 1 January: one occurrence
        // already lies in the past and the next, on 1 February, is still ahead.
        values.date = ledrix::test::kTestStartDate.addingTimeInterval(-15 * kOneDay);
        values.periodicity->setPeriodicityType(Periodicity::kMonthly);
        return saveNew(values);
    }
    // The unsaved occurrence of the plan on its due date, as the bills list shows it.
    static std::shared_ptr<Transaction> occurrenceOf(const Transaction& plan,
                                                     platform::Date dueDate) {
        // The copy gets a key of its own, under which no row exists, and names the series through
        // its plan key. Tests can then hand it to a save as something shown but never stored.
        auto occurrence = plan.copyTransaction();
        occurrence->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        occurrence->setPlanPrimaryKey(plan.primaryKey());
        occurrence->setDate(dueDate);
        return occurrence;
    }
    // The stored end of the transaction's rule, in whole seconds.
    std::string storedEnd(const Transaction& t) {
        // The cast drops the fraction of a second, so the text can be compared directly with what
        // seconds() gives for the same date.
        return scalar("SELECT CAST(`endDate` AS INTEGER) FROM `periodicity` WHERE `primaryKey`='" +
                      t.periodicity()->primaryKey() + "'");
    }
    static std::string seconds(platform::Date date) {
        return std::to_string(static_cast<long long>(date.timeIntervalSince1970()));
    }
    // Class 1 is the planned class and class 0 the registered one. Automatic series are not
    // counted here, and neither are posted payments.
    std::string plannedCount() {
        return scalar("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType`=1");
    }

    // Comparing these pointers checks identity, not equal content: a transaction read back from
    // its row must refer to these very objects, which are also the ones whose sums the saves move.
    std::shared_ptr<Balance> wallet, card, loan;
    std::shared_ptr<Categories> food;
};

// One new transaction: `fill` changes a form that starts as an expense of 50, and `check` receives
// the transaction read back from its row. Balances and settings are reached through the captured
// fixture.
struct NewCase {
    const char* name;
    std::function<void(TransactionFormValues&)> fill;
    std::function<void(const Transaction&)> check;
};

TEST_F(TransactionFormSaveTest, NewTransactionsAreStoredPostedAndRemembered) {
    auto house = addAccount("House", Balance::kAsset);
    const NewCase cases[] = {
        {"ExpenseWithoutReconciliationIsClearedAndKeepsOnlyItsFields",
         [&](TransactionFormValues& v) {
             v.cashFlow = wallet;
             v.category = food;
             // An expense has no use for the second account, the asset, the second sum or the
             // interest. The form may still hold them from another type, so the save must drop
             // them: the pointers come back null and 9 and 3 come back as 0.
             v.secondCashFlow = card;
             v.assets = house;
             v.secondSum = 9;
             v.interest = 3;
             v.isCleared = false;
         },
         [&](const Transaction& t) {
             EXPECT_TRUE(t.isCleared());
             EXPECT_EQ(t.category(), food);
             EXPECT_FALSE(t.secondCashFlow());
             EXPECT_FALSE(t.assets());
             EXPECT_EQ(t.secondSum(), 0);
             EXPECT_EQ(t.interest(), 0);
             EXPECT_EQ(wallet->sum(), -50);
             // A successful save also stores its type, category and account in the settings as the
             // last ones used. The failed save further down checks that nothing is remembered
             // there.
             EXPECT_EQ(settings->transactionType(), type(0));
             EXPECT_EQ(settings->outcomeCategory(), food);
             EXPECT_EQ(settings->balance(), wallet);
         }},
        {"LoanPaymentPartsAreRoundedBeforeTheSum",
         [&](TransactionFormValues& v) {
             v.transactionType = type(6);
             v.cashFlow = wallet;
             v.liabilities = loan;
             // Each part is rounded by itself: 10.004 becomes 10.00 and 100.006 becomes 100.01.
             // Their total, 110.01, replaces the form's 50 as the sum. The wallet pays all of it,
             // but the loan moves only by the principal of 100.01.
             v.interest = 10.004;
             v.principal = 100.006;
             v.extraPayment = 0;
         },
         [&](const Transaction& t) {
             EXPECT_DOUBLE_EQ(t.interest(), 10.00);
             EXPECT_DOUBLE_EQ(t.principal(), 100.01);
             EXPECT_DOUBLE_EQ(t.sum(), 110.01);
             EXPECT_DOUBLE_EQ(wallet->sum(), -110.01);
             EXPECT_DOUBLE_EQ(loan->sum(), -100.01);
         }},
        {"TransferToReconcilingCardKeepsItsClearedFlagAndDropsTheCategory",
         [&](TransactionFormValues& v) {
             v.transactionType = type(2);
             v.cashFlow = wallet;
             v.secondCashFlow = card;
             v.secondSum = 50;
             v.category = food;
             v.isCleared = false;
         },
         [&](const Transaction& t) {
             EXPECT_FALSE(t.isCleared());
             EXPECT_FALSE(t.category());
             EXPECT_EQ(t.secondSum(), 50);
             EXPECT_EQ(wallet->sum(), -50);
             // A credit card's sum counts the other way round from the wallet's: spending raises
             // it and a transfer into it lowers it. Both accounts therefore show -50 here, and the
             // card's cleared sum stays at 0 because the transfer is not cleared.
             EXPECT_EQ(card->sum(), -50);
             EXPECT_EQ(card->clearedSum, 0);
         }},
        {"PlannedTransactionIsNotPosted",
         [&](TransactionFormValues& v) {
             v.cashFlow = wallet;
             v.transactionClassType = Transaction::kPlanned;
         },
         [&](const Transaction& t) {
             EXPECT_EQ(t.transactionClassType(), Transaction::kPlanned);
             EXPECT_EQ(wallet->sum(), 0);
         }},
    };
    for (const NewCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share their accounts and the rows of earlier cases stay stored, so the sums go
        // back to zero here to let each check name just its own amount.
        wallet->setSum(0);
        card->setSum(0);
        card->clearedSum = 0;
        loan->setSum(0);
        const std::size_t changes = cloud->sent.size();
        notices->full = 0;
        auto values = form(0, 50);
        c.fill(values);
        auto saved = saveNew(values);
        ASSERT_TRUE(saved);
        // What was stored, not only what the object holds.
        auto row = logic->getObjectFromBase(saved->primaryKey());
        ASSERT_TRUE(row);
        c.check(*row);
        // Only a lower bound, because a save can send more than the transaction itself: the first
        // one into an account also makes an opening balance. The notice count is exact, one full
        // notice for each save, planned ones included.
        EXPECT_GE(cloud->sent.size(), changes + 1);
        EXPECT_EQ(notices->full, 1);
        EXPECT_TRUE(alerts->shown().empty());
    }
}

TEST_F(TransactionFormSaveTest, EditsMoveThePostingAndPickTheNotice) {
    auto payee = std::make_shared<Payee>();
    payee->setName("Grocer");
    ASSERT_TRUE(store->getLogicForType<Payee>()->addObject(payee));
    // One edit of a stored 50 expense paid from the wallet. The two sums are what the accounts
    // must show afterwards, and `light` tells whether the light notice is expected instead of the
    // full one.
    struct EditCase {
        const char* name;
        std::function<void(TransactionFormValues&)> change;
        double walletSum, cardSum;
        bool light;
    };
    // Text, payee and check number touch neither money nor date, so the light notice is enough. An
    // amount of 50.001 rounds to the stored 50.00 and counts as unchanged. Moving the expense to
    // the card takes the wallet from -50 back to 0 and puts 50 on the card.
    const EditCase cases[] = {
        {"DescriptionOnly", [](auto& v) { v.description = "weekly shop"; }, -50, 0, true},
        {"PayeeAndCheckNumber",
         [&](auto& v) {
             v.payee = payee;
             v.checkNumber = "1001";
         },
         -50, 0, true},
        {"Amount", [](auto& v) { v.sum = 80; }, -80, 0, false},
        {"AmountBelowACent", [](auto& v) { v.sum = 50.001; }, -50, 0, true},
        {"Date", [](auto& v) { v.date = v.date->addingTimeInterval(-kOneDay); }, -50, 0, false},
        {"Account", [&](auto& v) { v.cashFlow = card; }, 0, 50, false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        wallet->setSum(0);
        card->setSum(0);
        auto stored = saveExpense(50);
        ASSERT_TRUE(stored);
        const std::string rows = transactionCount();
        // The counters are cleared after the first save, which posts a full notice of its own, so
        // that only the edit's notice is counted.
        notices->full = notices->lite = 0;

        auto values = formOf(*stored);
        c.change(values);
        saveEdit(stored, values);

        EXPECT_EQ(transactionCount(), rows);
        EXPECT_EQ(logic->transaction(stored->primaryKey()), stored); // edited in place
        auto row = logic->getObjectFromBase(stored->primaryKey());
        EXPECT_EQ(row->description(), values.description);
        // The expected sum goes through the same rounding as the save, so the case of 50.001
        // expects 50 in the row.
        EXPECT_EQ(row->sum(), RoundingMethods::bankingRounding(values.sum));
        EXPECT_DOUBLE_EQ(wallet->sum(), c.walletSum);
        EXPECT_DOUBLE_EQ(card->sum(), c.cardSum);
        EXPECT_EQ(notices->lite, c.light ? 1 : 0);
        EXPECT_EQ(notices->full, c.light ? 0 : 1);
    }
}

TEST_F(TransactionFormSaveTest, EditedOccurrenceEndsTheSeriesAndStartsANewOne) {
    auto plan = saveMonthlyPlan();
    ASSERT_TRUE(plan);
    const platform::Date due = plan->date()->addingTimeInterval(31 * kOneDay); // 1 February
    auto occurrence = occurrenceOf(*plan, due);
    auto values = formOf(*occurrence);
    // The new amount and the new date, 3 February, alter the series itself and not just its end.
    // That is what makes the save split it in two.
    values.sum = 60;
    values.date = due.addingTimeInterval(2 * kOneDay);

    // The occurrence has no row, so it is passed both as the working and as the old transaction.
    // The true result only means that the save was accepted and queued; its outcome can be read
    // once the queues are idle.
    EXPECT_TRUE(logic->saveTransaction(occurrence, occurrence, values, true));
    runUntilIdle();

    // The series ends one second before the earlier of the due date and the new date.
    EXPECT_EQ(storedEnd(*plan), seconds(due.addingTimeInterval(-1)));
    EXPECT_EQ(column("sum", plan->primaryKey()), "40.0");
    // The new series has a key the test cannot know, so it is found as the one planned row that is
    // not the old plan. Its amount, date and rule key are then read from that row.
    const Rows created =
        rows("SELECT `primaryKey`, `sum`, CAST(`date` AS INTEGER), `periodicityPrimaryKey` "
             "FROM `transactions` "
             "WHERE `transactionClassType`=1 AND `primaryKey`<>'" +
             plan->primaryKey() + "'");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0][1], "60.0");
    EXPECT_EQ(created[0][2], seconds(due.addingTimeInterval(2 * kOneDay)));
    // The new series needs a rule row of its own. If both shared one, the end just given to the
    // old series would stop the new one as well.
    EXPECT_NE(created[0][3], plan->periodicity()->primaryKey());
    auto series = logic->getObjectFromBase(created[0][0]);
    EXPECT_EQ(series->periodicity()->periodicityType(), Periodicity::kMonthly);
    EXPECT_FALSE(series->periodicity()->endDate());
    // Splitting a planned series only rewrites the plan, so no money moves.
    EXPECT_EQ(wallet->sum(), 0);
}

TEST_F(TransactionFormSaveTest, UnchangedSeriesOnlyGetsItsNewEnd) {
    auto plan = saveMonthlyPlan();
    ASSERT_TRUE(plan);
    const platform::Date end = plan->date()->addingTimeInterval(180 * kOneDay);
    const auto occurrence = occurrenceOf(*plan, plan->date()->addingTimeInterval(31 * kOneDay));
    // From an occurrence of the bills list, and from the plan's own row.
    for (const bool fromOwnRow : {false, true}) {
        SCOPED_TRACE(fromOwnRow ? "FromTheSeriesRow" : "FromAnOccurrence");
        // The second round starts from the end set by the first. Its end is one day later, 181
        // days after the first due date instead of 180, so that it is a real change and not a
        // repeat.
        const platform::Date newEnd = end.addingTimeInterval(fromOwnRow ? kOneDay : 0);
        auto shown = fromOwnRow ? plan : occurrence;
        auto values = formOf(*shown);
        values.periodicity->setEndDate(newEnd);
        // The plan has a stored row and goes through the ordinary edit. The occurrence has none
        // and is handed over directly, as both the working and the old transaction.
        if (fromOwnRow)
            saveEdit(plan, values);
        else
            EXPECT_TRUE(logic->saveTransaction(occurrence, occurrence, values, true));
        runUntilIdle();

        // Still one planned row: with nothing but the end changed, the series gets its end in
        // place and no second series is started.
        EXPECT_EQ(plannedCount(), "1");
        EXPECT_EQ(storedEnd(*plan), seconds(newEnd));
        EXPECT_EQ(plan->periodicity()->endDate(), newEnd);
        EXPECT_TRUE(alerts->shown().empty());
    }
}

TEST_F(TransactionFormSaveTest, OneOffPlanEditedFromItsOwnRowKeepsTheEdit) {
    auto values = form(0, 40);
    values.cashFlow = wallet;
    values.transactionClassType = Transaction::kPlanned;
    values.date = ledrix::test::kTestStartDate.addingTimeInterval(10 * kOneDay);
    auto plan = saveNew(values);
    ASSERT_TRUE(plan);

    // A plan that does not repeat has no later occurrences to split off. The new amount must
    // therefore land in the same row, leaving one planned row with 45 in place of 40.
    auto edited = formOf(*plan);
    edited.sum = 45;
    saveEdit(plan, edited);

    EXPECT_EQ(plannedCount(), "1");
    EXPECT_EQ(column("sum", plan->primaryKey()), "45.0");
    EXPECT_EQ(plan->sum(), 45);
}

TEST_F(TransactionFormSaveTest, SavedAutomaticPlanPostsItsDueOccurrencesOnce) {
    auto values = form(0, 40);
    values.cashFlow = wallet;
    values.transactionClassType = Transaction::kAutomatic;
    values.date = ledrix::test::kTestStartDate.addingTimeInterval(-70 * kOneDay); // 7 November
    values.periodicity->setPeriodicityType(Periodicity::kMonthly);
    auto plan = saveNew(values);
    ASSERT_TRUE(plan);
    // Posted occurrences are registered rows that carry the key of their plan, which tells them
    // apart from the plan's own row.
    const std::string posted = "SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey`='" +
                               plan->primaryKey() + "' AND `transactionClassType`=0";
    EXPECT_EQ(scalar(posted), "3"); // 7 November, 7 December, 7 January
    EXPECT_DOUBLE_EQ(wallet->sum(), -120);

    // Saving the series again with only a new end posts nothing twice.
    auto unchanged = formOf(*plan);
    // The new end lies 90 days past the test's start, after all three posted dates, so the save
    // has no reason to touch them. The wallet stays at three times 40.
    unchanged.periodicity->setEndDate(
        ledrix::test::kTestStartDate.addingTimeInterval(90 * kOneDay));
    saveEdit(plan, unchanged);
    EXPECT_EQ(scalar(posted), "3");
    EXPECT_DOUBLE_EQ(wallet->sum(), -120);
}

// The pay/undo switch of the form hands the save a working transaction whose class differs from
// the old one's; the save then adds, removes or retires rows instead of editing in place.
TEST_F(TransactionFormSaveTest, PayingAndUndoingAPlannedOccurrenceInTheForm) {
    auto plan = saveMonthlyPlan();
    ASSERT_TRUE(plan);
    const platform::Date due = plan->date()->addingTimeInterval(31 * kOneDay);
    auto occurrence = occurrenceOf(*plan, due);

    // Paid a day late: a registered row of the plan that settles the due date.
    auto paid = occurrence->copyTransaction();
    // The payment becomes a row of its own next to the series, hence the new key. The plan key
    // copied from the occurrence stays and ties it to the series.
    paid->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    paid->setTransactionClassType(Transaction::kRegistered);
    // A payment does not repeat, so the monthly rule that came with the copy is replaced by a
    // fresh one set to no repetition.
    paid->setPeriodicity(std::make_shared<Periodicity>());
    paid->periodicity()->setPeriodicityType(Periodicity::kNone);
    auto payment = formOf(*paid);
    // The payment is dated 2 February, while its stored plan date must stay 1 February. The plan
    // date is what marks the occurrence as settled, whichever day the money moved.
    payment.date = due.addingTimeInterval(kOneDay);
    EXPECT_TRUE(logic->saveTransaction(paid, occurrence, payment, true));
    runUntilIdle();
    EXPECT_EQ(column("transactionClassType", paid->primaryKey()), "0");
    EXPECT_EQ(column("planPrimaryKey", paid->primaryKey()), plan->primaryKey());
    EXPECT_EQ(scalar("SELECT CAST(`planDate` AS INTEGER) FROM `transactions` WHERE "
                     "`primaryKey`='" +
                     paid->primaryKey() + "'"),
              seconds(due));
    EXPECT_EQ(wallet->sum(), -40);
    EXPECT_EQ(plannedCount(), "1");

    // Undone: the payment row goes, its posting with it; the series stays as it was.
    auto stored = logic->transaction(paid->primaryKey());
    auto undone = occurrenceOf(*plan, due);
    EXPECT_TRUE(logic->saveTransaction(undone, stored, formOf(*undone), true));
    runUntilIdle();
    EXPECT_EQ(column("primaryKey", paid->primaryKey()), "<none>");
    EXPECT_EQ(wallet->sum(), 0);
    EXPECT_EQ(plannedCount(), "1");
    EXPECT_FALSE(plan->periodicity()->endDate());
    EXPECT_TRUE(alerts->shown().empty());
}

TEST_F(TransactionFormSaveTest, UndoingAnAutomaticPaymentKeepsItsDateSettled) {
    auto values = form(0, 40);
    values.cashFlow = wallet;
    values.transactionClassType = Transaction::kAutomatic;
    values.date = ledrix::test::kTestStartDate.addingTimeInterval(-70 * kOneDay);
    values.periodicity->setPeriodicityType(Periodicity::kMonthly);
    auto plan = saveNew(values);
    ASSERT_TRUE(plan);
    const Rows posted = rows("SELECT `primaryKey` FROM `transactions` WHERE `planPrimaryKey`='" +
                             plan->primaryKey() + "' AND `transactionClassType`=0 ORDER BY `date`");
    ASSERT_EQ(posted.size(), 3u);
    // With the rows ordered by date, index 1 is the payment of 7 December, which has posted dates
    // on both sides of it.
    auto payment = logic->transaction(posted[1][0]);

    // The form's undo of an automatic payment: a one-off planned transaction on its date.
    auto undone = payment->copyTransaction();
    undone->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    undone->setTransactionClassType(Transaction::kPlanned);
    undone->setPeriodicity(std::make_shared<Periodicity>());
    undone->periodicity()->setPeriodicityType(Periodicity::kNone);
    // The plan key names the payment and not the series, so the one-off planned transaction hangs
    // on the row it replaces.
    undone->setPlanPrimaryKey(payment->primaryKey());
    EXPECT_TRUE(logic->saveTransaction(undone, payment, formOf(*undone), true));
    runUntilIdle();

    // The payment row is only marked as deleted here, whereas undoing a payment of a planned
    // series removes its row. It has to stay as the sign that 7 December was dealt with. Its 40 is
    // still given back, taking the wallet from -120 to -80.
    EXPECT_EQ(column("isDeleted", payment->primaryKey()), "1");
    EXPECT_EQ(column("transactionClassType", undone->primaryKey()), "1");
    EXPECT_DOUBLE_EQ(wallet->sum(), -80);
    // The next automatic run finds the date settled by the retired row.
    EXPECT_FALSE(
        logic->registerAutomaticTransaction(logic->getObjectFromBase(plan->primaryKey()), false));
    // Posting 7 December a second time would bring the wallet back to -120.
    EXPECT_DOUBLE_EQ(wallet->sum(), -80);
}

TEST_F(TransactionFormSaveTest, AttachmentsMoveInWithTheirRowAndLeaveWhenRemoved) {
    auto session = AttachmentLogic::beginSession();
    ASSERT_TRUE(session);
    auto values = form(0, 50);
    values.cashFlow = wallet;
    values.soundArray = {recordSound(*session)};
    values.attachmentSession = session;
    auto saved = saveNew(values);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->soundArray().size(), 1u);
    // The attachment object is held here so that its path can still be checked after the edit has
    // taken it off the transaction.
    const auto stored = saved->soundArray().front();
    EXPECT_TRUE(exists(stored->path));
    // The save moves the files out of the session's folder and then removes the folder, so the
    // session is used up by a successful save.
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(session->folder()));

    auto edited = formOf(*saved);
    edited.deleteArray = {stored};
    saveEdit(saved, edited);
    EXPECT_TRUE(saved->soundArray().empty());
    EXPECT_FALSE(exists(stored->path));
}

TEST_F(TransactionFormSaveTest, FailedNewSaveKeepsAttachmentsAndSaysSoOnTheMainQueue) {
    auto session = AttachmentLogic::beginSession();
    ASSERT_TRUE(session);
    auto sound = recordSound(*session);
    ASSERT_TRUE(exists(sound->path));
    failWrites("INSERT");
    const std::size_t changes = cloud->sent.size();

    // Type 1, an income, differs from the remembered type 0. If the failed save wrote its choices
    // to the settings, the check on them below would notice.
    auto values = form(1, 75);
    values.cashFlow = wallet;
    values.soundArray = {sound};
    values.attachmentSession = session;
    EXPECT_FALSE(saveNew(values));

    EXPECT_EQ(alerts->shown(), std::vector<RecordedFormAlert>{databaseError()});
    EXPECT_EQ(transactionCount(), "0");
    EXPECT_EQ(wallet->sum(), 0);
    EXPECT_TRUE(exists(sound->path)); // the form's new voice note is still there
    EXPECT_EQ(cloud->sent.size(), changes);
    EXPECT_EQ(settings->transactionType(), type(0)); // the income was not remembered
    EXPECT_FALSE(settings->balance());
    EXPECT_EQ(notices->full + notices->lite, 0);
}

TEST_F(TransactionFormSaveTest, AStoreShowsTheDatabaseErrorAlertOnceHoweverOftenSavesFail) {
    failWrites("INSERT");
    // The store shows the general database error at the first failure and stays quiet at the
    // second, although both saves fail and return null. A full disk is treated differently, as the
    // next test shows.
    for (double sum : {75.0, 80.0}) {
        auto values = form(1, sum);
        values.cashFlow = wallet;
        EXPECT_FALSE(saveNew(values));
    }
    EXPECT_EQ(alerts->shown(), std::vector<RecordedFormAlert>{databaseError()});
    EXPECT_EQ(transactionCount(), "0");
}

// A disk that is full is said in its own words at every failed save (the user can make room and
// save again), and the books stay as they were.
TEST_F(TransactionFormSaveTest, AFullDiskIsSaidAtEveryFailedSave) {
    // Capping the database at its present number of pages makes SQLite report a full disk as soon
    // as a write needs a new page, without filling a real one.
    execute("PRAGMA max_page_count = " + scalar("PRAGMA page_count"));
    for (double sum : {75.0, 80.0}) {
        auto values = form(1, sum);
        values.cashFlow = wallet;
        values.description = std::string(200000, 'x'); // needs pages the disk has no room for
        EXPECT_FALSE(saveNew(values));
    }
    const RecordedFormAlert full{"error", diskFullMessage(), true};
    EXPECT_EQ(alerts->shown(), (std::vector<RecordedFormAlert>{full, full}));
    EXPECT_EQ(transactionCount(), "0");
    EXPECT_EQ(wallet->sum(), 0);
}

TEST_F(TransactionFormSaveTest, FailedEditKeepsTheStoredStateThePostingAndTheAttachments) {
    auto session = AttachmentLogic::beginSession();
    auto values = form(0, 50);
    values.cashFlow = wallet;
    values.category = food;
    values.soundArray = {recordSound(*session)};
    values.attachmentSession = session;
    auto stored = saveNew(values);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->soundArray().size(), 1u);
    const auto note = stored->soundArray().front();
    // Updates are made to fail only after the expense and its voice note are stored, so the
    // failure hits the edit alone.
    failWrites("UPDATE");
    notices->full = notices->lite = 0;

    // Amount, account, text and attachment all change at once, so each has to be put back or left
    // alone. The wallet must keep its -50 and the card must not receive the 80.
    auto edited = formOf(*stored);
    edited.sum = 80;
    edited.cashFlow = card;
    edited.description = "changed";
    edited.deleteArray = {note};
    saveEdit(stored, edited);

    EXPECT_EQ(alerts->shown(), std::vector<RecordedFormAlert>{databaseError()});
    EXPECT_EQ(column("sum", stored->primaryKey()), "50.0");
    // The shared object shows the stored values again, and the old posting stands.
    EXPECT_EQ(stored->sum(), 50);
    EXPECT_EQ(stored->cashFlow(), wallet);
    EXPECT_EQ(stored->description(), "");
    EXPECT_EQ(wallet->sum(), -50);
    EXPECT_EQ(card->sum(), 0);
    // The file of a removed attachment may go only once the row is written. Deleted any earlier,
    // it could not be brought back after this failure.
    EXPECT_TRUE(exists(note->path));
    EXPECT_EQ(stored->soundArray().size(), 1u);
    EXPECT_EQ(notices->full + notices->lite, 0);
}

TEST_F(TransactionFormSaveTest, FailedSplitLeavesTheSeriesUnended) {
    auto plan = saveMonthlyPlan();
    ASSERT_TRUE(plan);
    auto occurrence = occurrenceOf(*plan, plan->date()->addingTimeInterval(31 * kOneDay));
    auto values = formOf(*occurrence);
    values.sum = 60;
    // The end is read before the save and compared as text afterwards, so the check needs no
    // assumption about how a missing end reads.
    const std::string end = storedEnd(*plan);
    // Ending the series would succeed; the new series cannot be written.
    failWrites("INSERT");

    // The result is true although the write is going to fail: it tells that the form's values were
    // accepted, and the failure is reported later through the alert.
    EXPECT_TRUE(logic->saveTransaction(occurrence, occurrence, values, true));
    runUntilIdle();

    EXPECT_EQ(alerts->shown(), std::vector<RecordedFormAlert>{databaseError()});
    EXPECT_EQ(plannedCount(), "1");
    EXPECT_EQ(storedEnd(*plan), end);
    EXPECT_FALSE(plan->periodicity()->endDate());
}

// A write inside a save that fails fails the whole save, whichever write it was: the saved row,
// its change record, or the opening balance the save makes or moves. Nothing of the save stays.
TEST_F(TransactionFormSaveTest, AnyFailedWriteOfASaveLeavesNothingOfIt) {
    const std::string opening = TransactionType::kOpeningBalanceKey;
    // One write to break. `earlierThanStored` asks for an account that already has its opening
    // balance and for a save dated before it, since only then is that balance moved by an update.
    struct Case {
        const char* what;
        const char* trigger; // makes the write fail; `?` stands for the opening balance's type
        bool earlierThanStored;
    };
    const Case cases[] = {
        {"the change record", "BEFORE INSERT ON `sync` WHEN NEW.`tableName`='transactions'", false},
        {"a new opening balance",
         "BEFORE INSERT ON `transactions` WHEN NEW.`transactionTypePrimaryKey`=?", false},
        {"the opening balance moved earlier",
         "BEFORE UPDATE ON `transactions` WHEN OLD.`transactionTypePrimaryKey`=?", true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh account each round: the first save into it makes its opening balance.
        auto account = addAccount("Account " + std::to_string(++round), Balance::kCash);
        if (c.earlierThanStored) {
            auto first = form(0, 5);
            first.cashFlow = account;
            first.category = food;
            ASSERT_TRUE(saveNew(first));
        }
        std::string trigger = c.trigger;
        // SQLite does not allow parameters inside a trigger, so the mark is replaced by the quoted
        // type key. Only a mark at the very end is handled, which is where the two triggers on the
        // opening balance have it.
        if (trigger.back() == '?')
            trigger.replace(trigger.size() - 1, 1, "'" + opening + "'");
        // ABORT undoes just the statement that failed and leaves the surrounding database
        // transaction open. The save's earlier writes disappear only if the save itself rolls them
        // back, which the counts below check.
        execute("CREATE TRIGGER `failing` " + trigger +
                " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const std::string rowsBefore = scalar("SELECT COUNT(*) FROM `transactions`");
        const std::string journalBefore = scalar("SELECT COUNT(*) FROM `sync`");
        const std::string openingBefore =
            scalar("SELECT `date` FROM `transactions` WHERE `transactionTypePrimaryKey`='" +
                   opening + "' AND `cashFlowPrimaryKey`='" + account->primaryKey() + "'");
        const double sumBefore = account->sum();

        auto values = form(0, 30);
        values.cashFlow = account;
        values.category = food;
        if (c.earlierThanStored)
            values.date = ledrix::test::kTestStartDate.addingTimeInterval(-10 * kOneDay);
        EXPECT_FALSE(saveNew(values));
        // The same through the save that posts and remembers without the form.
        auto t = Transaction::initClear();
        t->setTransactionType(type(0));
        t->setClassType(personal);
        t->setSum(30);
        t->setDate(*values.date);
        t->setCashFlow(account);
        t->setCategory(food);
        EXPECT_FALSE(logic->registerTransactionAndSaveSettigns(t, false, true));
        runUntilIdle();

        EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions`"), rowsBefore);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM `sync`"), journalBefore);
        EXPECT_EQ(scalar("SELECT `date` FROM `transactions` WHERE `transactionTypePrimaryKey`='" +
                         opening + "' AND `cashFlowPrimaryKey`='" + account->primaryKey() + "'"),
                  openingBefore);
        EXPECT_EQ(account->sum(), sumBefore);
        // The failed transaction must not be left in the store's memory either, where a lookup by
        // key would still find it without a row.
        EXPECT_FALSE(logic->transaction(t->primaryKey()));
        // The trigger goes before the next round, which creates one of the same name and has to
        // store its own account and first expense unhindered.
        execute("DROP TRIGGER `failing`");
    }
    // Checked once after all rounds, because a store shows the database error alert only the first
    // time.
    EXPECT_FALSE(alerts->shown().empty());
}

TEST_F(TransactionFormSaveTest, SavesOfAStoreRunOneAtATimeInOrder) {
    auto stored = saveExpense(50);
    ASSERT_TRUE(stored);
    // Hold the store's form-save queue until both saves have been handed over.
    std::promise<void> release;
    // A shared future can be copied into the queued block, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    logic->qFormSave()->async([released] { released.wait(); });

    auto first = formOf(*stored);
    first.sum = 80;
    // Both edits are filled in from the stored state before either has run, so the second form
    // knows nothing of the first one's 80.
    auto second = formOf(*stored);
    second.sum = 120;
    second.cashFlow = card;
    auto added = form(0, 5);
    added.cashFlow = wallet;
    auto third = std::make_shared<Transaction>();
    EXPECT_TRUE(logic->saveTransaction(stored->copyTransaction(), stored, first, true));
    EXPECT_TRUE(logic->saveTransaction(stored->copyTransaction(), stored, second, true));
    EXPECT_TRUE(logic->saveTransaction(third, third, added, false));
    EXPECT_EQ(column("sum", stored->primaryKey()), "50.0"); // nothing ran past the held queue

    // The release must come before the wait for idle, as the held queue cannot drain without it.
    release.set_value();
    runUntilIdle();
    EXPECT_EQ(column("sum", stored->primaryKey()), "120.0");
    EXPECT_EQ(stored->cashFlow(), card);
    // In order, the wallet goes from -50 to -80, back to 0 when the second edit moves the expense
    // to the card, and to -5 with the new one. Had the second edit taken back the 50 seen when its
    // form was filled in, the wallet would end at -35.
    EXPECT_DOUBLE_EQ(wallet->sum(), -5);
    EXPECT_DOUBLE_EQ(card->sum(), 120);
    EXPECT_EQ(column("sum", third->primaryKey()), "5.0");
    EXPECT_TRUE(alerts->shown().empty());
}

} // namespace
} // namespace ledrix::testing
