// The bills lists: overdue occurrences and the badge, the upcoming and posted lists of the bills
// period (their bounds), period changes, the overdue recount, and the upkeep that files every
// kind of change into the lists without reading them again.
#include "logic/plan_test_support.h"

#include "platform/uikit/application.h"

#include <atomic>

namespace ledrix::testing {
namespace {

using platform::Date;
using Dates = std::vector<Date>;

// Adds two things to the plan fixture: a look at the application badge, and a way to change the
// table without the logic noticing. The second lets a test tell a list kept in memory from one
// read again.
class BillsListsTest : public PlanTest {
protected:
    // The badge belongs to the shared application object, which outlives the fixture. Without the
    // reset, a count left by one test would still stand when the next one reads it.
    void TearDown() override {
        platform::Application::sharedApplication().setApplicationIconBadgeNumber(0);
        PlanTest::TearDown();
    }
    static int badge() {
        return platform::Application::sharedApplication().applicationIconBadgeNumber();
    }
    // A skipped occurrence written straight into the table, so the lists do not hear of it.
    void skipBehindTheListsBack(const std::shared_ptr<Transaction>& plan, Date planDate) {
        // The whole-number cast matters: to_string of a double would write six decimals into the
        // statement.
        const std::string at =
            std::to_string(static_cast<std::int64_t>(planDate.timeIntervalSince1970()));
        // Plan date and date hold the same moment, and isDeleted is 1, so the row settles that
        // occurrence as skipped. Since the logic is not told, the lists change only when something
        // makes them read the table again.
        execute("INSERT INTO `transactions` (`primaryKey`, `planPrimaryKey`, `planDate`, `date`, "
                "`transactionClassType`, `isDeleted`) VALUES ('" +
                BaseObject::generateNewPrimaryKey() + "', '" + plan->primaryKey() + "', " + at +
                ", " + at + ", 0, 1)");
    }
};

// The clock stands at 16 January 10:00, so a weekly plan from 27 December has three dates behind
// it, and 17 January is still ahead. The automatic plan has the same dates and adds none, or the
// count would be 6.
TEST_F(BillsListsTest, OverdueListHoldsUnpaidPlannedOccurrencesAndSetsTheBadge) {
    addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2012, 12, 27, 10));
    addPlan(Transaction::kAutomatic, Periodicity::kWeekly, local(2012, 12, 27, 10));
    EXPECT_EQ(datesOf(logic->arrayAllOverdue()),
              Dates({local(2012, 12, 27, 10), local(2013, 1, 3, 10), local(2013, 1, 10, 10)}));
    EXPECT_EQ(logic->getOverdueTransactionArrayCount(), 3);
    // The count is there at once, while the badge is checked only after pending work has run.
    runUntilIdle();
    EXPECT_EQ(badge(), 3);
}

TEST_F(BillsListsTest, PostedListCoversTheWholeLastDay) {
    struct Row {
        const char* name;
        Date date;
        std::int32_t classType;
        bool hasAccount;
        bool deleted;
        bool listed;
    };
    // The rejected rows each miss one condition: date, account, deletion or class type. The period
    // ends at 31 January 00:00 as given, yet 23:59:59 that day must be listed and 1 February 00:00
    // must not.
    const Row cases[] = {
        {"first second of the period", local(2013, 1, 1), Transaction::kRegistered, true, false,
         true},
        {"last second of the last day", local(2013, 1, 31, 23, 59, 59), Transaction::kRegistered,
         true, false, true},
        {"imported", local(2013, 1, 10), Transaction::kImported, true, false, true},
        {"the day before", local(2012, 12, 31, 23, 59, 59), Transaction::kRegistered, true, false,
         false},
        {"the day after", local(2013, 2, 1), Transaction::kRegistered, true, false, false},
        {"without a paying account", local(2013, 1, 10), Transaction::kRegistered, false, false,
         false},
        {"deleted", local(2013, 1, 10), Transaction::kRegistered, true, true, false},
        {"a plan", local(2013, 1, 10), Transaction::kPlanned, true, false, false},
    };
    std::vector<std::string> expected;
    for (const Row& c : cases) {
        auto t = expense(1, c.date);
        t->setDescription(c.name);
        t->setTransactionClassType(c.classType);
        t->setIsDeleted(c.deleted);
        // expense() puts the wallet on each transaction, so this case has to take it off again.
        if (!c.hasAccount)
            t->setCashFlow(nullptr);
        ASSERT_TRUE(logic->addObject(t));
        if (c.listed)
            expected.push_back(c.name);
    }
    // Read fresh from the table, not from what the writes filed.
    ASSERT_TRUE(logic->setBillsPeriod(local(2013, 1, 1), local(2013, 1, 31)));
    std::vector<std::string> listed;
    // Type 7 is the wallet's opening balance. It is no case of the table, so it is left out before
    // comparing.
    for (const auto& t : logic->arrayRegisteredTransactionOfPeriod())
        if (t->typeIdentifier() != 7)
            listed.push_back(t->description());
    // Only membership is tested here, so both sides are sorted and the order of the list does not
    // matter.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST_F(BillsListsTest, OnlyAChangedPeriodDropsTheLists) {
    ASSERT_TRUE(logic->setBillsPeriod(local(2013, 1, 1), local(2013, 1, 31)));
    ASSERT_TRUE(logic->addWithRegisteredObject(expense(1, local(2013, 1, 5)), false));
    ASSERT_EQ(logic->arrayRegisteredTransactionOfPeriod().size(), 2u); // with the opening balance
    // With no WHERE clause this moves each stored row, the opening balance included, to 1 March. A
    // list read again for January would then be empty, while a kept one still has 2 rows.
    execute("UPDATE `transactions` SET `date`=" +
            std::to_string(static_cast<std::int64_t>(local(2013, 3, 1).timeIntervalSince1970())));
    // Giving the same bounds again returns false and keeps the two rows. Ending one day earlier
    // returns true and drops the list, so the next read finds nothing.
    EXPECT_FALSE(logic->setBillsPeriod(local(2013, 1, 1), local(2013, 1, 31)));
    EXPECT_EQ(logic->arrayRegisteredTransactionOfPeriod().size(), 2u);
    EXPECT_TRUE(logic->setBillsPeriod(local(2013, 1, 1), local(2013, 1, 30)));
    EXPECT_EQ(logic->arrayRegisteredTransactionOfPeriod().size(), 0u);
    // The side panel's period becomes the bills period only when none is set.
    logic->setLeftPanelPeriod(local(2013, 1, 1), local(2013, 1, 7));
    EXPECT_EQ(logic->endBillsDate(), local(2013, 1, 30));
}

// December lies wholly before the clock. Both plans have one occurrence in it, on the 20th and the
// 21st, but the unpaid one of the 20th is a matter for the overdue list, so only the automatic one
// of the 21st appears.
TEST_F(BillsListsTest, APastPeriodListsOnlyAutomaticOccurrences) {
    addPlan(Transaction::kPlanned, Periodicity::kMonthly, local(2012, 11, 20, 10));
    auto automatic =
        addPlan(Transaction::kAutomatic, Periodicity::kMonthly, local(2012, 11, 21, 10));
    ASSERT_TRUE(logic->setBillsPeriod(local(2012, 12, 1), local(2012, 12, 31)));
    const auto planned = logic->arrayPlannedTransactionOfPeriod();
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0]->planPrimaryKey(), automatic->primaryKey());
    EXPECT_EQ(planned[0]->date(), local(2012, 12, 21, 10));
}

TEST_F(BillsListsTest, RecountReplacesTheListOnlyWhenTheSetChanged) {
    auto first = addPlan(Transaction::kPlanned, Periodicity::kNone, local(2013, 1, 10, 10));
    auto second = addPlan(Transaction::kPlanned, Periodicity::kNone, local(2013, 1, 11, 10));
    const auto before = logic->arrayAllOverdue();
    ASSERT_EQ(before.size(), 2u);

    // Same set: the same objects in the same order.
    logic->recalculateOverdueTransactionArray();
    // The elements are shared pointers, so this compares addresses: a list rebuilt with equal but
    // new objects would fail.
    EXPECT_EQ(logic->arrayAllOverdue(), before);

    // Another set of the same size: one bill paid elsewhere, another one added.
    skipBehindTheListsBack(first, local(2013, 1, 10, 10));
    auto third = addPlan(Transaction::kPlanned, Periodicity::kNone, local(2013, 1, 12, 10));
    // The table now gives 11 and 12 January where the list began with 10 and 11. Both sets have
    // two members, so a recount that compared only sizes would keep the wrong list.
    logic->recalculateOverdueTransactionArray();
    EXPECT_EQ(datesOf(logic->arrayAllOverdue()),
              Dates({local(2013, 1, 11, 10), local(2013, 1, 12, 10)}));

    // An empty set clears the list and the badge.
    skipBehindTheListsBack(second, local(2013, 1, 11, 10));
    skipBehindTheListsBack(third, local(2013, 1, 12, 10));
    logic->recalculateOverdueTransactionArray();
    EXPECT_EQ(logic->getOverdueTransactionArrayCount(), 0);
    runUntilIdle();
    EXPECT_EQ(badge(), 0);
    EXPECT_TRUE(logic->arrayAllOverdue().empty());
    EXPECT_EQ(logic->calcCountOverdueTransactionArray(), 0);
}

// --- Upkeep after changes --------------------------------------------------------------------

class BillsUpkeepTest : public BillsListsTest {
protected:
    // The plan falls on 8, 15, 22 and 29 January, and the clock at 16 January splits it into two
    // overdue and two upcoming. The period is set first because a changed period drops the lists.
    // Reading all three lists here loads them, so the tests check how later changes are filed, not
    // a first read.
    void SetUp() override {
        BillsListsTest::SetUp();
        plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 8, 10));
        ASSERT_TRUE(logic->setBillsPeriod(local(2013, 1, 1), local(2013, 1, 31)));
        ASSERT_EQ(datesOf(logic->arrayAllOverdue()),
                  Dates({local(2013, 1, 8, 10), local(2013, 1, 15, 10)}));
        ASSERT_EQ(datesOf(logic->arrayPlannedTransactionOfPeriod()),
                  Dates({local(2013, 1, 22, 10), local(2013, 1, 29, 10)}));
        ASSERT_EQ(posted().size(), 0u);
    }
    // The posted list of the period without the wallet's opening balance.
    TransactionLogic::Transactions posted() {
        TransactionLogic::Transactions list;
        for (const auto& t : logic->arrayRegisteredTransactionOfPeriod())
            if (t->typeIdentifier() != 7)
                list.push_back(t);
        return list;
    }
    std::shared_ptr<Transaction> plan;
};

TEST_F(BillsUpkeepTest, PayingMovesOccurrencesToThePostedList) {
    // Pays 15 January from the overdue list, then 22 January ahead of its time from the upcoming
    // one. The posted rows keep these dates and do not take the clock's 16 January.
    logic->conductTransaction(logic->arrayAllOverdue()[1]);
    logic->conductTransaction(logic->arrayPlannedTransactionOfPeriod()[0]);
    EXPECT_EQ(datesOf(logic->arrayAllOverdue()), Dates({local(2013, 1, 8, 10)}));
    EXPECT_EQ(datesOf(logic->arrayPlannedTransactionOfPeriod()), Dates({local(2013, 1, 29, 10)}));
    EXPECT_EQ(datesOf(posted()), Dates({local(2013, 1, 15, 10), local(2013, 1, 22, 10)}));

    // Undone: back in its list once, the other occurrences not doubled.
    logic->rollbackTransaction(posted()[1]);
    // The row undone is the one of 22 January. It is not yet due, so it returns to the upcoming
    // list and not to the overdue one, and only 15 January stays posted.
    EXPECT_EQ(datesOf(logic->arrayPlannedTransactionOfPeriod()),
              Dates({local(2013, 1, 22, 10), local(2013, 1, 29, 10)}));
    EXPECT_EQ(datesOf(logic->arrayAllOverdue()), Dates({local(2013, 1, 8, 10)}));
    EXPECT_EQ(posted().size(), 1u);
    runUntilIdle();
}

TEST_F(BillsUpkeepTest, UndoingAnAutomaticOccurrenceKeepsTheSeriesListed) {
    auto automatic = addPlan(Transaction::kAutomatic, Periodicity::kWeekly, local(2013, 1, 2, 10));
    ASSERT_TRUE(logic->registerAutomaticTransaction(automatic, false)); // 2 and 9 January
    // The period's list also holds 22 and 29 January of the fixture's plan, so the dates are
    // narrowed to this series by plan key.
    auto ofAutomatic = [&] {
        std::vector<Date> dates;
        for (const auto& t : logic->arrayPlannedTransactionOfPeriod())
            if (t->planPrimaryKey() == automatic->primaryKey())
                dates.push_back(*t->date());
        return dates;
    };
    logic->checkAddChildTransaction(automatic);
    // The occurrence of 16 January 10:00 falls exactly on the clock's time. It was not posted with
    // the 2nd and the 9th and still counts as upcoming.
    ASSERT_EQ(ofAutomatic(),
              Dates({local(2013, 1, 16, 10), local(2013, 1, 23, 10), local(2013, 1, 30, 10)}));
    auto posted = logic->transaction(
        logic->getRegisteredPlanObject(automatic->primaryKey(), local(2013, 1, 9, 10))
            ->primaryKey());
    auto occurrence = logic->rollbackTransaction(posted);
    // The undone 9 January does not rejoin its series here; a list built from the series again
    // must neither gain it nor double the other dates.
    EXPECT_EQ(ofAutomatic(),
              Dates({local(2013, 1, 16, 10), local(2013, 1, 23, 10), local(2013, 1, 30, 10)}));
    // It stands as a one-off planned transaction, overdue since 9 January.
    EXPECT_EQ(datesOf(logic->arrayAllOverdue()),
              Dates({local(2013, 1, 8, 10), local(2013, 1, 9, 10), local(2013, 1, 15, 10)}));
    runUntilIdle();
}

TEST_F(BillsUpkeepTest, SkippingAndDeletingTakeOccurrencesOut) {
    // Skips 29 January. The skipped occurrence leaves the upcoming list but must not turn up among
    // the posted ones.
    logic->deleteCurrentPlanTransaction(logic->arrayPlannedTransactionOfPeriod()[1]);
    runUntilIdle();
    EXPECT_EQ(datesOf(logic->arrayPlannedTransactionOfPeriod()), Dates({local(2013, 1, 22, 10)}));
    EXPECT_TRUE(posted().empty());

    // Deleting the plan has to clear both lists: 8 and 15 January from the overdue one, and the
    // remaining 22 January from the upcoming one.
    ASSERT_TRUE(logic->deleteObject(plan));
    EXPECT_TRUE(logic->arrayAllOverdue().empty());
    EXPECT_TRUE(logic->arrayPlannedTransactionOfPeriod().empty());
}

TEST_F(BillsUpkeepTest, AnOccurrenceMovedOutOfThePeriodLeavesIt) {
    auto occurrence = logic->arrayPlannedTransactionOfPeriod()[0];
    // The new date is set on the object alone; checkContainsObject then files it again. As 5
    // February is past the period's end, it is taken out and 29 January stays.
    occurrence->setDate(local(2013, 2, 5, 10));
    logic->checkContainsObject(occurrence);
    EXPECT_EQ(datesOf(logic->arrayPlannedTransactionOfPeriod()), Dates({local(2013, 1, 29, 10)}));
}

TEST_F(BillsUpkeepTest, PuttingAPlanBackFilesEachOccurrenceOnce) {
    auto automatic = addPlan(Transaction::kAutomatic, Periodicity::kWeekly, local(2013, 1, 9, 10));
    // Its upcoming and its past expansions both give 9 January.
    logic->checkAddChildTransaction(automatic);
    // The repeated call must add nothing. The result is four dates of the automatic plan (9, 16,
    // 23, 30) and two of the fixture's plan (22, 29), merged in date order.
    logic->checkAddChildTransaction(automatic);
    logic->checkAddChildTransaction(plan);
    EXPECT_EQ(datesOf(logic->arrayPlannedTransactionOfPeriod()),
              Dates({local(2013, 1, 9, 10), local(2013, 1, 16, 10), local(2013, 1, 22, 10),
                     local(2013, 1, 23, 10), local(2013, 1, 29, 10), local(2013, 1, 30, 10)}));
    EXPECT_EQ(logic->arrayAllOverdue().size(), 2u); // automatic plans are never overdue
}

TEST_F(BillsUpkeepTest, EditingAPostedRowMovesItInAndOutOfThePeriod) {
    auto t = expense(3, local(2013, 1, 5));
    ASSERT_TRUE(logic->addWithRegisteredObject(t, false));
    EXPECT_EQ(posted().size(), 1u);
    t->setDate(local(2013, 2, 5));
    ASSERT_TRUE(logic->editWithRegisteredObject(t, true, false));
    EXPECT_EQ(posted().size(), 0u);
    // The row is in no list at this point, so an edit has to add a row that came into the period
    // as well as drop one that left it.
    t->setDate(local(2013, 1, 6));
    ASSERT_TRUE(logic->editWithRegisteredObject(t, true, false));
    EXPECT_EQ(posted().size(), 1u);
    ASSERT_TRUE(logic->deleteWithUnregisteredObject(t, false));
    EXPECT_EQ(posted().size(), 0u);
    runUntilIdle();
}

} // namespace
} // namespace ledrix::testing

namespace ledrix::testing {
namespace {

using platform::Date;

// Counts the reminder calls in place of doing them. The counters are atomic, so a call may come
// from a thread other than the one reading them.
class RecordingReminders : public TransactionNeighbours {
public:
    void recalculateNotifications() override { ++rebuilt; }
    void updateLocalNotificationsBundgeNumber() override { ++renumbered; }
    std::atomic<int> rebuilt = 0, renumbered = 0;
};

class BillsRemindersTest : public PlanTest {
protected:
    // The recorder goes in after the base set-up has made the logic and stored the wallet, so
    // calls made during that time are not counted.
    void SetUp() override {
        PlanTest::SetUp();
        reminders = std::make_shared<RecordingReminders>();
        setTransactionNeighbours(reminders);
    }
    // Taken out before the base tears down, so that nothing done there reaches the recorder and
    // the next test does not start with it.
    void TearDown() override {
        setTransactionNeighbours(nullptr);
        PlanTest::TearDown();
    }
    std::shared_ptr<RecordingReminders> reminders;
};

TEST_F(BillsRemindersTest, FlagsRebuildTheRemindersOnce) {
    addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 8, 10));
    logic->arrayAllOverdue();
    logic->arrayAllOverdue();
    runUntilIdle();
    EXPECT_EQ(reminders->rebuilt, 1); // set when the logic is made, then cleared
    EXPECT_EQ(reminders->renumbered, 0);
    // This flag is separate from the one that rebuilds: with it alone set, the badge numbers are
    // redone and the rebuild count stays at 1.
    logic->needReloadBundgeNumberNotification = true;
    logic->reloadNotificationsIfNeed();
    runUntilIdle();
    EXPECT_EQ(reminders->rebuilt, 1);
    EXPECT_EQ(reminders->renumbered, 1);
}

TEST_F(BillsRemindersTest, AnUnlistedOverdueOccurrenceStartsARecount) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 8, 10));
    ASSERT_EQ(logic->arrayAllOverdue().size(), 2u);
    // Time passes: the occurrence of 22 January falls due while the list stands.
    advance(7 * 86400.0);
    // The clock is now at 23 January 10:00, but the list still holds only 8 and 15 January. An
    // occurrence that is overdue and not listed is what starts the recount, whose result is there
    // once pending work has run.
    auto occurrence = TransactionLogic::childTransaction(*plan, local(2013, 1, 22, 10));
    logic->recalculateOverdueTransactionsIfNeed(occurrence);
    runUntilIdle();
    EXPECT_EQ(logic->arrayAllOverdue().size(), 3u);
    EXPECT_EQ(logic->getOverdueTransactionArrayCount(), 3);
}

TEST_F(BillsRemindersTest, ARowAsksForOneRecountUntilTheOverdueListChanges) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 8, 10));
    ASSERT_EQ(logic->arrayAllOverdue().size(), 2u);
    // A listed overdue occurrence asks for nothing, however often its row is laid out.
    for (int pass = 0; pass < 3; ++pass)
        logic->recalculateOverdueTransactionsIfNeed(
            TransactionLogic::childTransaction(*plan, local(2013, 1, 15, 10)));
    // The occurrence was built from the plan on each pass and is not the listed object, so it has
    // to be recognised by what it holds.
    EXPECT_EQ(logic->overdueRecountRequests, 0);

    // A stale row of an occurrence that was paid meanwhile: the recount does not list it, and
    // its later layout passes ask for no second recount.
    payOccurrence(plan, local(2013, 1, 15, 10));
    logic->recalculateOverdueTransactionArray();
    runUntilIdle();
    ASSERT_EQ(logic->arrayAllOverdue().size(), 1u);
    // Paying and recounting may have raised the counter already, so the checks below count from
    // here.
    const int before = logic->overdueRecountRequests;
    // Built from the plan and the date alone, so it shows nothing of the payment and looks like an
    // unlisted overdue occurrence.
    auto stale = TransactionLogic::childTransaction(*plan, local(2013, 1, 15, 10));
    for (int pass = 0; pass < 3; ++pass) {
        logic->recalculateOverdueTransactionsIfNeed(stale);
        // Lets the recount finish before the next pass. Otherwise later passes might stay quiet
        // only because one was still pending.
        runUntilIdle();
        logic->arrayPlannedTransactionOfPeriod(); // a reload between layout passes
    }
    // The first pass asks, and the recount finds 8 January as before. As the list did not change,
    // the second and third passes add nothing.
    EXPECT_EQ(logic->overdueRecountRequests, before + 1);

    // Once the overdue list changes, the occurrence may ask again.
    advance(7 * 86400.0);
    // At 23 January the occurrence of the 22nd is due too, so the list goes from one entry to two.
    // That change lets the stale occurrence of the 15th ask once more, and the counter rises with
    // the request itself, before any pending work runs.
    logic->recalculateOverdueTransactionArray();
    runUntilIdle();
    ASSERT_EQ(logic->arrayAllOverdue().size(), 2u);
    logic->recalculateOverdueTransactionsIfNeed(stale);
    EXPECT_EQ(logic->overdueRecountRequests, before + 2);
}

} // namespace
} // namespace ledrix::testing
