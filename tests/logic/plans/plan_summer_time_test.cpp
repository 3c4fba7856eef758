// The daylight-saving repair: where two live posted rows settle one due date of a plan, the rows
// that merely copy the plan are deleted (and unposted) and one row stays; rows further than six
// hours away, skipped rows and the past of planned series are left alone.
#include "logic/plan_test_support.h"

namespace ledrix::testing {
namespace {

using platform::Date;

struct SecondRow {
    const char* name;
    std::int32_t planClass;
    double hoursBefore; // before the due date of 6 December, 10:00
    double sum;
    bool deleted;
    // Which of the two rows survive, and how far the wallet moves back.
    bool dueRowStays;
    bool secondRowStays;
    double refunded;
};

class SummerTimeRepairTest : public PlanTest {};

TEST_F(SummerTimeRepairTest, KeepsOneRowPerDueDate) {
    const SecondRow cases[] = {
        {"two unchanged copies: the later stays", Transaction::kAutomatic, 1, 10, false, true,
         false, 10},
        {"the changed row stays", Transaction::kAutomatic, 1, 12, false, false, true, 10},
        {"seven hours off is another date", Transaction::kAutomatic, 7, 10, false, true, true, 0},
        {"a skipped row is not a copy", Transaction::kAutomatic, 1, 10, true, true, true, 0},
        {"a planned series' past is not looked at", Transaction::kPlanned, 1, 10, false, true, true,
         0},
    };
    for (const SecondRow& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = addPlan(c.planClass, Periodicity::kMonthly, local(2012, 11, 6, 10));
        const Date due = local(2012, 12, 6, 10);
        auto dueRow = payOccurrence(plan, due);
        const Date earlier(due.timeIntervalSince1970() - c.hoursBefore * 3600);
        auto second = expense(c.sum, earlier);
        second->setPlanPrimaryKey(plan->primaryKey());
        second->setPlanDate(earlier);
        if (c.deleted) {
            second->setIsDeleted(true);
            ASSERT_TRUE(logic->addObject(second));
        } else {
            ASSERT_TRUE(logic->addWithRegisteredObject(second, false));
        }
        const double before = wallet->sum();

        logic->removeDuplicateTransactionSummerTime();
        auto stored = [&](const std::shared_ptr<Transaction>& t) {
            return count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey`='" +
                         t->primaryKey() + "'") == 1;
        };
        EXPECT_EQ(stored(dueRow), c.dueRowStays);
        EXPECT_EQ(stored(second), c.secondRowStays);
        EXPECT_DOUBLE_EQ(wallet->sum(), before + c.refunded);
        runUntilIdle();
    }
}

TEST_F(SummerTimeRepairTest, ADueDateFromNowOnOfAPlannedSeriesIsRepaired) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kDaily, local(2013, 1, 10, 20));
    const Date due = local(2013, 1, 16, 20); // later today
    auto dueRow = payOccurrence(plan, due);
    auto earlier = payOccurrence(plan, Date(due.timeIntervalSince1970() - 3600));
    logic->removeDuplicateTransactionSummerTime();
    EXPECT_EQ(rowsOfPlan(plan), 1);
    EXPECT_EQ(rowsOfPlan(plan, "`primaryKey`='" + dueRow->primaryKey() + "'"), 1);
    runUntilIdle();
}

} // namespace
} // namespace ledrix::testing
