// Planned and automatic transactions: due dates of repeat rules (month ends, periods, end dates,
// rules that do not repeat, the cap), settled dates (the six-hour window, rows of the older
// stepping, batches of 990 windows), automatic posting (rows, descriptions, change records, no
// second posting, also when two runs overlap), paying, skipping and undoing one occurrence.
#include "logic/plan_test_support.h"

#include "store/sync.h"
#include "store/sync_logic.h"

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace ledrix::testing {
namespace {

using platform::Date;
using Dates = std::vector<Date>;

// --- Due dates -------------------------------------------------------------------------------

struct DueDateCase {
    // Passed to SCOPED_TRACE, so a failing check tells which row of the table it belongs to.
    const char* name;
    std::int32_t classType;
    std::int32_t ruleType;
    // Number of units in one step: 2 with a monthly rule goes from 31 January to 31 March. The
    // table also pins that 0 steps like 1, so a rule stored without a count still moves forward.
    int count;
    Date start;
    // Inclusive: with an end date of 15 February, 08:00, the occurrence at that very moment is
    // still listed.
    std::optional<Date> endDate;
    // Cuts off the earlier dates without moving the series: a start on 15 June 2012 and a from
    // date of 1 February 2013 give 15 February, not 1 February.
    std::optional<Date> from;
    // Covers its whole day, although it is written as midnight: a limit of 30 April still admits
    // the occurrence of 30 April, 09:00.
    std::optional<Date> to;
    // When true, the listing runs up to the present and needs no limits. When false, a planned
    // series leaves out its past dates, while an automatic one lists them.
    bool onlyOverdue;
    // In ascending order; the comparison is on whole vectors, so a wrong order or a shifted hour
    // fails as much as a missing date.
    Dates expected;
};

class DueDatesTest : public PlanTest {};

// Nothing is posted in this test, so the table shows the bare expansion of the rules before any
// date counts as settled. The month-end rows demand that each date is derived from the start and
// not from the date before it: stepping on from 28 February would give 28 March, where 31 March is
// expected.
TEST_F(DueDatesTest, ExpandsRulesAsListed) {
    // Now: Wednesday 16 January 2013, 10:00.
    const DueDateCase cases[] = {
        {"monthly from 31 January keeps the month ends",
         Transaction::kPlanned,
         Periodicity::kMonthly,
         1,
         local(2013, 1, 31, 9),
         std::nullopt,
         std::nullopt,
         local(2013, 4, 30),
         false,
         {local(2013, 1, 31, 9), local(2013, 2, 28, 9), local(2013, 3, 31, 9),
          local(2013, 4, 30, 9)}},
        {"weekly bill unpaid for 20 days",
         Transaction::kPlanned,
         Periodicity::kWeekly,
         1,
         local(2012, 12, 27, 10),
         std::nullopt,
         std::nullopt,
         std::nullopt,
         true,
         {local(2012, 12, 27, 10), local(2013, 1, 3, 10), local(2013, 1, 10, 10)}},
        {"a from date starts mid-series",
         Transaction::kPlanned,
         Periodicity::kMonthly,
         1,
         local(2012, 6, 15, 8),
         std::nullopt,
         local(2013, 2, 1),
         local(2013, 3, 31),
         false,
         {local(2013, 2, 15, 8), local(2013, 3, 15, 8)}},
        {"the end date is the last date",
         Transaction::kPlanned,
         Periodicity::kWeekly,
         1,
         local(2013, 2, 1, 8),
         local(2013, 2, 15, 8),
         std::nullopt,
         local(2013, 12, 31),
         false,
         {local(2013, 2, 1, 8), local(2013, 2, 8, 8), local(2013, 2, 15, 8)}},
        {"a planned series lists no past dates as upcoming",
         Transaction::kPlanned,
         Periodicity::kMonthly,
         1,
         local(2012, 11, 1, 8),
         std::nullopt,
         local(2012, 11, 1),
         local(2012, 12, 31),
         false,
         {}},
        {"an automatic series lists its past dates too",
         Transaction::kAutomatic,
         Periodicity::kMonthly,
         1,
         local(2012, 11, 16, 8),
         std::nullopt,
         local(2012, 12, 1),
         local(2013, 2, 28),
         false,
         {local(2012, 12, 16, 8), local(2013, 1, 16, 8), local(2013, 2, 16, 8)}},
        {"every 2 months from 31 January",
         Transaction::kPlanned,
         Periodicity::kMonthly,
         2,
         local(2013, 1, 31, 9),
         std::nullopt,
         std::nullopt,
         local(2013, 7, 31),
         false,
         {local(2013, 1, 31, 9), local(2013, 3, 31, 9), local(2013, 5, 31, 9),
          local(2013, 7, 31, 9)}},
        {"count 0 repeats every unit",
         Transaction::kPlanned,
         Periodicity::kDaily,
         0,
         local(2013, 1, 20, 9),
         std::nullopt,
         std::nullopt,
         local(2013, 1, 22),
         false,
         {local(2013, 1, 20, 9), local(2013, 1, 21, 9), local(2013, 1, 22, 9)}},
        {"no repeat: the one date",
         Transaction::kPlanned,
         Periodicity::kNone,
         1,
         local(2013, 1, 20, 9),
         std::nullopt,
         std::nullopt,
         local(2013, 12, 31),
         false,
         {local(2013, 1, 20, 9)}},
        {"retired type 3 does not repeat",
         Transaction::kPlanned,
         Periodicity::kRetired,
         1,
         local(2013, 1, 10, 9),
         std::nullopt,
         std::nullopt,
         std::nullopt,
         true,
         {local(2013, 1, 10, 9)}},
        {"an unknown type does not repeat",
         Transaction::kAutomatic,
         99,
         1,
         local(2013, 1, 10, 9),
         std::nullopt,
         std::nullopt,
         local(2013, 12, 31),
         false,
         {local(2013, 1, 10, 9)}},
        {"a start after the limit gives nothing",
         Transaction::kPlanned,
         Periodicity::kDaily,
         1,
         local(2013, 3, 1, 9),
         std::nullopt,
         std::nullopt,
         local(2013, 2, 28),
         false,
         {}},
    };
    // Plans of earlier rows stay in the book while later rows run. This does no harm, because the
    // expansion is asked for one given plan.
    for (const DueDateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = addPlan(c.classType, c.ruleType, c.start, c.count, c.endDate);
        EXPECT_EQ(
            logic->datePossibleRegisteredTransactionByPlan(*plan, c.from, c.to, c.onlyOverdue),
            c.expected);
    }
}

// From 1700 to 2013 a daily rule has more than 114,000 past dates. The result must hold exactly
// kMaximumDueDates of them, so a start date far in the past cannot make the expansion grow without
// bound.
TEST_F(DueDatesTest, ExpansionIsCapped) {
    auto plan = addPlan(Transaction::kAutomatic, Periodicity::kDaily, local(1700, 1, 1, 12));
    EXPECT_EQ(
        logic->datePossibleRegisteredTransactionByPlan(*plan, std::nullopt, std::nullopt, true)
            .size(),
        TransactionLogic::kMaximumDueDates);
}

// --- Settled dates ---------------------------------------------------------------------------

TEST_F(DueDatesTest, RowsWithinSixHoursSettleTheirDate) {
    // The due dates up to now are 27 December, 3 January and 10 January, each at 10:00. The next
    // one, 17 January, is still ahead.
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2012, 12, 27, 10));
    // Paid an hour off (a daylight-saving shift): settled. Seven hours off: not.
    payOccurrence(plan, local(2012, 12, 27, 9));
    // 17:00 is seven hours after the due time of 3 January and so outside the six-hour window. The
    // row belongs to the plan, yet its date stays unsettled.
    payOccurrence(plan, local(2013, 1, 3, 17));
    // A skipped date (a deleted row) is settled as well.
    payOccurrence(plan, local(2013, 1, 10, 10), std::nullopt, true);
    // 27 December is settled by the row one hour off and 10 January by the deleted row, which
    // leaves 3 January.
    EXPECT_EQ(logic->onlyPlanDateArray(*plan, std::nullopt, std::nullopt, true),
              Dates({local(2013, 1, 3, 10)}));
}

TEST_F(DueDatesTest, RowsOfTheOlderSteppingSettleTheirOccurrence) {
    // Every 2 months from 31 January 2012: the second date is 31 March, which books written
    // before reached by two single months (29 February, then 29 March).
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kMonthly, local(2012, 1, 31, 9), 2);
    payOccurrence(plan, local(2012, 1, 31, 9));
    // 29 March lies two days before the due date of 31 March, far outside the six-hour window. The
    // date can be settled just by also matching the rows against where single-month steps would
    // have landed.
    payOccurrence(plan, local(2012, 3, 29, 9));
    // The later dates have no rows under either stepping, so they remain. The series goes on to 31
    // January 2013, which is after now and therefore not overdue.
    EXPECT_EQ(logic->onlyPlanDateArray(*plan, std::nullopt, std::nullopt, true),
              Dates({local(2012, 5, 31, 9), local(2012, 7, 31, 9), local(2012, 9, 30, 9),
                     local(2012, 11, 30, 9)}));
}

// SQLite trace callback for SQLITE_TRACE_STMT: the third argument is the statement being started
// and the context is the caller's counter. It recognises the settled-date query by the first words
// of its SQL, so rewording that query makes the count drop to 0 and the test below fail.
int traceSettledQueries(unsigned, void* context, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    // sqlite3_sql may return null, and a string_view must not be built from a null pointer, hence
    // the check first.
    if (sql && std::string_view(sql).starts_with("SELECT `planDate`"))
        ++*static_cast<int*>(context);
    // SQLite asks trace callbacks to return zero.
    return 0;
}

// 2000 windows in batches of 990 make 990 + 990 + 20, so three queries. The paid indexes 5, 1500
// and 1995 fall into the ranges 0 to 989, 990 to 1979 and 1980 to 1999; a batch whose rows were
// dropped would show up in the number of unsettled dates.
TEST_F(DueDatesTest, SettledDatesAreReadIn990WindowBatches) {
    // 2000 daily due dates up to now; one in each batch paid.
    const Date start(Date::now().timeIntervalSince1970() - 2000 * 86400.0);
    auto plan = addPlan(Transaction::kAutomatic, Periodicity::kDaily, start);
    const Dates due =
        logic->datePossibleRegisteredTransactionByPlan(*plan, std::nullopt, std::nullopt, true);
    ASSERT_EQ(due.size(), 2000u);
    for (std::size_t index : {5u, 1500u, 1995u})
        payOccurrence(plan, due[index]);

    int queries = 0;
    // Tracing starts after the payments, so statements run for them are not counted.
    sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, traceSettledQueries, &queries);
    const Dates unsettled = logic->onlyPlanDateArray(*plan, std::nullopt, std::nullopt, true);
    // The trace holds a pointer to the local counter, so it is removed before the checks, where a
    // failing ASSERT would leave the function early.
    sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
    EXPECT_EQ(queries, 3);
    // 2000 due dates less the three paid ones.
    ASSERT_EQ(unsettled.size(), 1997u);
    EXPECT_EQ(std::count(unsettled.begin(), unsettled.end(), due[1995]), 0);
    // The last due date shares the short third batch with the paid index 1995; it has to survive
    // the filtering and keep its place at the end.
    EXPECT_EQ(unsettled.back(), due[1999]);
}

// --- Automatic posting -----------------------------------------------------------------------

class AutomaticPostingTest : public PlanTest {};

TEST_F(AutomaticPostingTest, PostsEachDueDateOnceWithItsChangeRecord) {
    // First date 2 months and 10 days back: 6 November, 6 December, 6 January are due.
    auto plan = addPlan(Transaction::kAutomatic, Periodicity::kMonthly, local(2012, 11, 6, 10));
    const double before = wallet->sum();
    EXPECT_TRUE(logic->registerAutomaticTransaction(plan, true));

    // The inner joins make the row count a check of its own: a posted row without a change record
    // or a periodicity row would disappear from the result, and one with two change records would
    // appear twice.
    const Rows posted = rows(
        "SELECT t.`date`, t.`planDate`, t.`transactionClassType`, t.`description`, s.`action`, "
        "s.`systemDate`, p.`periodicityType` FROM `transactions` t JOIN `sync` s ON "
        "s.`itemId`=t.`primaryKey` JOIN `periodicity` p ON "
        "p.`primaryKey`=t.`periodicityPrimaryKey` "
        "WHERE t.`planPrimaryKey`='" +
        plan->primaryKey() + "' ORDER BY t.`date`");
    ASSERT_EQ(posted.size(), 3u);
    const Dates expected = {local(2012, 11, 6, 10), local(2012, 12, 6, 10), local(2013, 1, 6, 10)};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string at =
            std::to_string(static_cast<std::int64_t>(expected[i].timeIntervalSince1970()));
        // Compared as numbers, so the way the database writes out a date, with or without
        // decimals, does not matter.
        EXPECT_EQ(std::stod(posted[i][0]), std::stod(at));
        EXPECT_EQ(std::stod(posted[i][1]), std::stod(at));
        EXPECT_EQ(posted[i][2], "0");
        // The plan's description comes first, then a space, a carriage return and the note.
        EXPECT_EQ(posted[i][3], "Rent \rPosted automatically");
        EXPECT_EQ(posted[i][4], "1");
        EXPECT_EQ(std::stod(posted[i][5]), std::stod(at)); // the change is dated on its due date
        EXPECT_EQ(posted[i][6], "0");
    }
    // Three postings of 10 each.
    EXPECT_DOUBLE_EQ(wallet->sum(), before - 30);
    runUntilIdle();

    // The next refresh finds nothing due; a month later the next date is posted.
    EXPECT_FALSE(logic->registerAutomaticTransaction(plan, true));
    logic->registerAutomaticTransactions();
    EXPECT_EQ(rowsOfPlan(plan), 3);
    // Moves now from 16 January to 15 February. That passes 6 February but not 6 March, so exactly
    // one more row is due.
    advance(30 * 86400.0);
    logic->registerAutomaticTransactions();
    EXPECT_EQ(rowsOfPlan(plan), 4);
    EXPECT_DOUBLE_EQ(wallet->sum(), before - 40);
}

// The rule does not repeat and its date was yesterday, so a single row is posted. With no
// description to put in front, the separating space and carriage return must be left out too.
TEST_F(AutomaticPostingTest, EmptyDescriptionGetsTheNoteAlone) {
    auto plan = addPlan(Transaction::kAutomatic, Periodicity::kNone, local(2013, 1, 15, 10));
    plan->setDescription("");
    ASSERT_TRUE(logic->editObject(plan));
    EXPECT_TRUE(logic->registerAutomaticTransaction(plan, false));
    EXPECT_EQ(scalar("SELECT `description` FROM `transactions` WHERE `planPrimaryKey`='" +
                     plan->primaryKey() + "'"),
              "Posted automatically");
}

// Each plan is held back for a different reason: its first date is ahead, it is marked deleted, or
// it is of the planned class. The last two have due dates on 1 December and 1 January, so lateness
// alone must not be enough for posting.
TEST_F(AutomaticPostingTest, FutureOrDeletedPlansPostNothing) {
    auto future = addPlan(Transaction::kAutomatic, Periodicity::kMonthly, local(2013, 2, 1, 10));
    EXPECT_FALSE(logic->registerAutomaticTransaction(future, true));
    auto deleted = addPlan(Transaction::kAutomatic, Periodicity::kMonthly, local(2012, 12, 1, 10));
    deleted->setIsDeleted(true);
    ASSERT_TRUE(logic->editObject(deleted));
    auto planned = addPlan(Transaction::kPlanned, Periodicity::kMonthly, local(2012, 12, 1, 10));
    logic->registerAutomaticTransactions();
    // Counts rows tied to any plan, so a posting from one of the three would be seen here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey`<>''"), 0);
    EXPECT_FALSE(logic->runRegisterAuto);
}

// Four runs for the single plan compete with a refresh of the whole book. Which run posts which
// date is left open; the test fixes just the total of rows and the wallet's sum, which a double
// posting would change.
TEST_F(AutomaticPostingTest, OverlappingRunsNeverPostADateTwice) {
    auto plan = addPlan(Transaction::kAutomatic, Periodicity::kDaily, local(2012, 12, 17, 10));
    const double before = wallet->sum();
    std::vector<std::thread> runs;
    std::atomic<int> postedRuns = 0;
    for (int i = 0; i < 4; ++i) {
        // Each run with its own plan object, as the form save and the refresh have.
        auto copy = plan->copyTransaction();
        // The plan copy is captured by value, so the thread keeps its own object after the loop
        // variable is gone. The captures by reference stay valid because every thread is joined
        // before the function ends.
        runs.emplace_back([&, copy] {
            if (logic->registerAutomaticTransaction(copy, false))
                ++postedRuns;
        });
    }
    runs.emplace_back([&] { logic->registerAutomaticTransactions(); });
    for (auto& run : runs)
        run.join();
    // 15 days in December and 15 in January. The occurrence of 16 January, 10:00 falls exactly on
    // now and is not posted yet.
    EXPECT_EQ(rowsOfPlan(plan), 30); // 17 December to 15 January
    EXPECT_DOUBLE_EQ(wallet->sum(), before - 300);
    runUntilIdle();
}

// --- Paying, skipping and undoing ------------------------------------------------------------

class PayAndUndoTest : public PlanTest {
protected:
    // Looks the occurrence up in a freshly fetched overdue list and returns null when the date is
    // not in it, so callers can test both that a date is overdue and that it no longer is.
    std::shared_ptr<Transaction> overdueOccurrence(const std::shared_ptr<Transaction>& plan,
                                                   Date date) {
        for (const auto& t : logic->arrayAllOverdue())
            if (t->planPrimaryKey() == plan->primaryKey() && t->date() == date)
                return t;
        return nullptr;
    }
};

TEST_F(PayAndUndoTest, PayingAndUndoingAPlannedOccurrence) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 8, 10));
    ASSERT_EQ(logic->arrayAllOverdue().size(), 2u); // 8 and 15 January
    EXPECT_EQ(logic->getOverdueTransactionArrayCount(), 2);
    const double before = wallet->sum();

    auto yesterday = overdueOccurrence(plan, local(2013, 1, 15, 10));
    ASSERT_TRUE(yesterday);
    logic->conductTransaction(yesterday);
    EXPECT_EQ(logic->getOverdueTransactionArrayCount(), 1);
    EXPECT_EQ(rowsOfPlan(plan, "`transactionClassType`=0 AND `isDeleted`=0 AND `planDate`=" +
                                   std::to_string(static_cast<std::int64_t>(
                                       local(2013, 1, 15, 10).timeIntervalSince1970()))),
              1);
    EXPECT_DOUBLE_EQ(wallet->sum(), before - 10);
    EXPECT_FALSE(overdueOccurrence(plan, local(2013, 1, 15, 10)));

    // Undone: the row is gone, the sum is back and the date is overdue again.
    auto occurrence = logic->rollbackTransaction(yesterday);
    EXPECT_EQ(logic->getOverdueTransactionArrayCount(), 2);
    EXPECT_EQ(rowsOfPlan(plan), 0);
    EXPECT_DOUBLE_EQ(wallet->sum(), before);
    EXPECT_EQ(occurrence->planPrimaryKey(), plan->primaryKey());
    EXPECT_EQ(occurrence->date(), local(2013, 1, 15, 10));
    // The occurrence refers to its plan through planPrimaryKey but has a key of its own, so the
    // two cannot be mixed up.
    EXPECT_NE(occurrence->primaryKey(), plan->primaryKey());
    EXPECT_TRUE(overdueOccurrence(plan, local(2013, 1, 15, 10)));
    EXPECT_EQ(logic->arrayAllOverdue().size(), 2u);
    runUntilIdle();
}

TEST_F(PayAndUndoTest, UndoingAfterTheSeriesEndedLeavesAOneOffPlan) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 1, 10), 1,
                        local(2013, 1, 8, 10));
    auto paid = payOccurrence(plan, local(2013, 1, 15, 10)); // paid after the end
    // Taken after the payment, so undoing it must show up as plus 10.
    const double before = wallet->sum();
    logic->rollbackTransaction(paid);
    EXPECT_DOUBLE_EQ(wallet->sum(), before + 10);
    // The series ended on 8 January, so 15 January cannot come back as one of its dates. The query
    // filters by date alone: finding a single row, of class 1, proves both that the one-off plan
    // was made and that the paid row is gone.
    const Rows oneOff = rows(
        "SELECT t.`transactionClassType`, t.`date`, p.`periodicityType` FROM "
        "`transactions` t JOIN `periodicity` p ON "
        "p.`primaryKey`=t.`periodicityPrimaryKey` WHERE t.`date`=" +
        std::to_string(static_cast<std::int64_t>(local(2013, 1, 15, 10).timeIntervalSince1970())));
    ASSERT_EQ(oneOff.size(), 1u);
    EXPECT_EQ(oneOff[0][0], "1");
    EXPECT_EQ(oneOff[0][2], "0");
    runUntilIdle();
}

TEST_F(PayAndUndoTest, UndoingAnAutomaticOccurrenceKeepsItsDateSettled) {
    auto plan = addPlan(Transaction::kAutomatic, Periodicity::kMonthly, local(2012, 12, 6, 10));
    ASSERT_TRUE(logic->registerAutomaticTransaction(plan, false));
    const double before = wallet->sum();
    auto posted = logic->getRegisteredPlanObject(plan->primaryKey(), local(2013, 1, 6, 10));
    ASSERT_TRUE(posted);
    posted = logic->transaction(posted->primaryKey());
    auto occurrence = logic->rollbackTransaction(posted);

    EXPECT_DOUBLE_EQ(wallet->sum(), before + 10);
    // Unlike with a planned series, the row stays, marked deleted. If it were removed, 6 January
    // would be unsettled and the next automatic run would post it again.
    EXPECT_EQ(rowsOfPlan(plan, "`isDeleted`=1"), 1);
    EXPECT_FALSE(logic->registerAutomaticTransaction(plan, false));
    // 6 December as posted and 6 January as deleted. The one-off made by the undo is not counted,
    // because it is not tied to the plan.
    EXPECT_EQ(rowsOfPlan(plan), 2);
    // A one-off planned transaction stands on that date, and is listed as overdue.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType`=1 AND "
                    "`date`=" +
                    std::to_string(
                        static_cast<std::int64_t>(local(2013, 1, 6, 10).timeIntervalSince1970()))),
              1);
    EXPECT_EQ(occurrence->transactionClassType(), Transaction::kPlanned);
    EXPECT_EQ(occurrence->date(), local(2013, 1, 6, 10));
    ASSERT_EQ(logic->arrayAllOverdue().size(), 1u);
    EXPECT_EQ(logic->arrayAllOverdue()[0]->date(), local(2013, 1, 6, 10));
    runUntilIdle();
}

TEST_F(PayAndUndoTest, SkippingOneOccurrenceKeepsTheOthers) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 17, 10));
    const Date to = local(2013, 2, 7);
    auto occurrences = logic->arrayChildPlanTransaction(*plan, std::nullopt, to, false);
    // 17, 24 and 31 January and 7 February; the limit again includes its whole day.
    ASSERT_EQ(occurrences.size(), 4u);
    logic->deleteCurrentPlanTransaction(occurrences[1]);
    runUntilIdle();
    // A skip is stored as a deleted row of the posted class under the plan's key. That row is what
    // takes 24 January out of the list below.
    EXPECT_EQ(rowsOfPlan(plan, "`isDeleted`=1 AND `transactionClassType`=0"), 1);
    EXPECT_EQ(datesOf(logic->arrayChildPlanTransaction(*plan, std::nullopt, to, false)),
              Dates({local(2013, 1, 17, 10), local(2013, 1, 31, 10), local(2013, 2, 7, 10)}));
    EXPECT_EQ(logic->nearestPlanChildDateFor(*plan), local(2013, 1, 17, 10));
}

TEST_F(PayAndUndoTest, DeletingAPostedRowOfAPlanKeepsItsDateSettled) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 8, 10));
    auto paid = payOccurrence(plan, local(2013, 1, 8, 10));
    auto single = expense(5, local(2013, 1, 10, 10));
    ASSERT_TRUE(logic->addWithRegisteredObject(single, false));
    const double before = wallet->sum();
    logic->deleteRegisteredTransaction(paid);
    logic->deleteRegisteredTransaction(single);
    runUntilIdle();
    // 10 from the plan's row and 5 from the single expense. Both give their sum back, but the
    // plan's row stays, marked deleted, while the single one leaves the table.
    EXPECT_DOUBLE_EQ(wallet->sum(), before + 15);
    EXPECT_EQ(rowsOfPlan(plan, "`isDeleted`=1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey`='" +
                    single->primaryKey() + "'"),
              0);
    EXPECT_EQ(logic->onlyPlanDateArray(*plan, std::nullopt, std::nullopt, true),
              Dates({local(2013, 1, 15, 10)}));
    // Deleting it again moves no sum a second time.
    EXPECT_TRUE(logic->deleteRegisteredTransactionDirect(paid));
    EXPECT_DOUBLE_EQ(wallet->sum(), before + 15);
}

TEST_F(PayAndUndoTest, DeletingTheSeriesOfAnAutomaticPlanEndsIt) {
    auto plan = addPlan(Transaction::kAutomatic, Periodicity::kMonthly, local(2012, 12, 6, 10));
    // A child made in memory for a future date and not saved: deleting the series has to find the
    // stored plan through it.
    auto occurrence = TransactionLogic::childTransaction(*plan, local(2013, 2, 6, 10));
    logic->deleteAllPlanTransaction(occurrence);
    runUntilIdle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey`='" +
                    plan->primaryKey() + "'"),
              0);
}

TEST_F(PayAndUndoTest, OnePlanComparesDateThenKeysAndClass) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 17, 10));
    auto occurrence = TransactionLogic::childTransaction(*plan, local(2013, 1, 17, 10));
    auto later = TransactionLogic::childTransaction(*plan, local(2013, 1, 24, 10));
    auto paid = TransactionLogic::childTransaction(*plan, local(2013, 1, 17, 10));
    // The paid child shares date and plan key with the occurrence, so the class alone makes
    // onePlan tell it from the plan.
    paid->setTransactionClassType(Transaction::kRegistered);
    EXPECT_TRUE(TransactionLogic::onePlan(*occurrence, *plan));
    EXPECT_TRUE(TransactionLogic::onePlan(*plan, *occurrence));
    EXPECT_FALSE(TransactionLogic::onePlan(*later, *plan));
    EXPECT_FALSE(TransactionLogic::onePlan(*paid, *plan));
    EXPECT_TRUE(TransactionLogic::onePlan(*paid, *paid));
}

} // namespace
} // namespace ledrix::testing

namespace ledrix::testing {
namespace {

using platform::Date;

class PayUndoSwitchTest : public PlanTest {};

// paidTransaction changes its first argument in place and takes the state before editing as the
// second. In these three cases the present class of the first picks the direction, planned to
// posted or posted to planned, and the result is true just where a stored posted row was loaded
// back.
TEST_F(PayUndoSwitchTest, TheFormsSwitchTurnsOccurrenceAndPostedRowIntoEachOther) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 8, 10));
    auto paid = payOccurrence(plan, local(2013, 1, 8, 10));

    // Paying in the form: the occurrence becomes a new posted row of the plan.
    auto working = TransactionLogic::childTransaction(*plan, local(2013, 1, 15, 10));
    auto old = TransactionLogic::childTransaction(*plan, local(2013, 1, 15, 10));
    EXPECT_FALSE(logic->paidTransaction(working, old));
    EXPECT_EQ(working->transactionClassType(), Transaction::kRegistered);
    EXPECT_EQ(working->planPrimaryKey(), plan->primaryKey());
    EXPECT_NE(working->primaryKey(), old->primaryKey());
    // The plan repeats weekly, but the posted row must not, or it would start a series of its own.
    EXPECT_EQ(working->periodicity()->periodicityType(), Periodicity::kNone);

    // Switching back to the stored posted row reloads it.
    working->setTransactionClassType(Transaction::kPlanned);
    auto stored = logic->getObjectFromBase(paid->primaryKey());
    EXPECT_TRUE(logic->paidTransaction(working, stored));
    EXPECT_EQ(working->primaryKey(), paid->primaryKey());
    EXPECT_EQ(working->transactionClassType(), Transaction::kRegistered);

    // Undoing a payment in the form: the row becomes an occurrence of its plan on its date.
    const std::string paidKey = paid->primaryKey();
    store->removeObjectForKey(paidKey);
    auto undo = logic->getObjectFromBase(paidKey);
    auto before = logic->getObjectFromBase(paidKey);
    EXPECT_FALSE(logic->paidTransaction(undo, before));
    EXPECT_EQ(undo->transactionClassType(), Transaction::kPlanned);
    EXPECT_EQ(undo->planPrimaryKey(), plan->primaryKey());
    EXPECT_EQ(undo->date(), local(2013, 1, 8, 10));
    // With a key equal to neither the paid row's nor the plan's, the occurrence cannot be taken
    // for one of these stored rows.
    EXPECT_NE(undo->primaryKey(), paidKey);
    EXPECT_NE(undo->primaryKey(), plan->primaryKey());
}

} // namespace
} // namespace ledrix::testing
