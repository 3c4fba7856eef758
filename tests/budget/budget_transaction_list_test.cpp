// The budget transaction list: the category's transactions of the period, paying and rolling
// back an occurrence, the date "+" gives per period kind, the duplicates mode of the statement
// import, and the category detail's drill-down into it.
// The virtual clock stands at Wednesday 2013-01-16 10:00 in New York.
#include "budget_screens_test_support.h"

#include "budget/budget_item_view_controller.h"
#include "budget/pay_cue_transaction_cell.h"
#include "budget/transaction_list_view_controller.h"

#include "ui/chart_view.h"

#include "logic/import/ofx_transaction.h"

#include "platform/foundation/calendar.h"
#include "platform/uikit/button.h"

namespace ledrix {
namespace {

using platform::Date;

// Pushes transaction list controllers onto the fixture's navigation stack and compares what they
// list, the dates they suggest and the objects they hand back with transactions posted beforehand.
// The controller is built in two ways: openList() gives it a category and a period, while the
// duplicates test hands an import entry and a reload source to the constructor. After a click or a
// period step, the tests call settle() before they read the list again. Inputs and expectations
// both come from local(), which reads its components in the current calendar, so they share one
// time zone.
Date local(int year, int month, int day, int hour = 0, int minute = 0) {
    return *platform::Calendar::currentCalendar().dateFromComponents(
        {.year = year, .month = month, .day = day, .hour = hour, .minute = minute});
}

// Counts the reload requests and leaves the entry's candidates as they are, so a test can still
// compare a later selection with the same candidate objects.
class CountingConfirmations : public ConfirmationTransactionsSource {
public:
    void reloadConfirmationTransactionsArray() override { ++reloads; }
    int reloads = 0;
};

class BudgetTransactionListTest : public test::BudgetScreensTest {
protected:
    // The base fixture has to be up before a category can be looked up. A failed assertion here
    // also keeps the test body from running with a null category.
    void SetUp() override {
        test::BudgetScreensTest::SetUp();
        food = leafCategory(Categories::kFlowExpense);
        ASSERT_TRUE(food);
    }
    // Category, kind and period are set before the push, so the list already has its full filter
    // when it comes on screen.
    std::shared_ptr<TransactionListViewController> openList(int kind, Date begin, Date end) {
        auto list = std::make_shared<TransactionListViewController>();
        list->setCategory(food);
        list->setIsIncome(false);
        list->setPeriod(kind, begin, end);
        push(list);
        return list;
    }
    // The rule repeats monthly, so a plan has further occurrences after `start`. A test that wants
    // a single row has to open a one-month period.
    std::shared_ptr<Transaction> addPlan(double sum, Date start) {
        auto plan = newTransaction(0);
        plan->setCashFlow(wallet);
        plan->setCategory(food);
        plan->setSum(sum);
        plan->setDate(start);
        plan->setTransactionClassType(Transaction::kPlanned);
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(Periodicity::kMonthly);
        plan->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(plan));
        settle();
        return plan;
    }
    // Reduces the rows to their amounts in list order. Tests give their transactions different
    // sums, so an amount tells which one is shown.
    std::vector<double> sums(const TransactionListViewController& list) {
        std::vector<double> shown;
        for (const auto& t : list.array())
            shown.push_back(t->sum());
        return shown;
    }
    std::shared_ptr<Categories> food;
};

TEST_F(BudgetTransactionListTest, ListsTheCategorysTransactionsOfThePeriod) {
    const auto other = leafCategory(Categories::kFlowExpense, 1);
    ASSERT_TRUE(other);
    // Each sum marks one way to go wrong: a 20 in the January list would mean the period is
    // ignored, a 5 that the category is.
    post(food, 10, local(2013, 1, 10, 12));
    post(food, 20, local(2013, 2, 5, 12));
    post(other, 5, local(2013, 1, 11, 12));
    auto list = openList(UIPeriodView::kMonth, local(2013, 1, 1), local(2013, 1, 31));

    EXPECT_EQ(sums(*list), std::vector<double>{10});
    ASSERT_TRUE(list->addButton());
    EXPECT_TRUE(list->tableView()->lastLoadPeriodBeginDate());
    test::writeScreenshotIfAsked(*host, "budget_transaction_list");

    // Two quick steps: only the last period's list is shown.
    list->periodView()->rightButtonClick();
    // There is no settle() between the clicks, so February, with its 20, is passed over on the way
    // to March. Its rows must not turn up in the March list.
    list->periodView()->rightButtonClick();
    settle();
    EXPECT_TRUE(list->array().empty());
    EXPECT_EQ(list->periodView()->beginDate(), local(2013, 3, 1));
    // One step back from the empty March shows that February was only passed over: its 20 now
    // appears.
    list->periodView()->leftButtonClick();
    settle();
    EXPECT_EQ(sums(*list), std::vector<double>{20});

    // A change elsewhere reloads the list.
    post(food, 7, local(2013, 2, 6, 12));
    // Only the number of rows is compared, so the order of the 20 and the 7 stays open.
    EXPECT_EQ(sums(*list).size(), 2u);
}

// Paying and undoing go through the same button. The list keeps one row throughout, because the
// paid transaction takes the place of the planned occurrence and the other way round.
TEST_F(BudgetTransactionListTest, PaysAndRollsBackAnOccurrence) {
    addPlan(70, local(2013, 1, 20, 9));
    auto list = openList(UIPeriodView::kMonth, local(2013, 1, 1), local(2013, 1, 31));
    ASSERT_EQ(list->array().size(), 1u);
    EXPECT_EQ(list->array()[0]->transactionClassType(), Transaction::kPlanned);

    // Asks the controller for a new cell at each call, since the transaction behind row 0 changes
    // with every payment or undo. The result is null if the row is of another cell class.
    const auto payCell = [&] {
        return std::dynamic_pointer_cast<PayCueTransactionTableViewCell>(
            list->tableViewCellForRowAtIndexPath(*list->tableView(), {0, 0}));
    };
    auto cell = payCell();
    ASSERT_TRUE(cell);
    list->checkButtonClick(*cell->registerCheckButton());
    // The counter is 1 between the click and the end of the deferred work, and back at 0 once the
    // list has settled.
    EXPECT_EQ(list->countRemoveTransactionTarget(), 1);
    settle();
    EXPECT_EQ(list->countRemoveTransactionTarget(), 0);
    ASSERT_EQ(list->array().size(), 1u);
    EXPECT_EQ(list->array()[0]->transactionClassType(), Transaction::kRegistered);
    EXPECT_EQ(stored(Transaction::kRegistered).size(), 1u) << "paid once";

    // The row now holds the registered transaction, so its button has to be fetched again. The
    // same click handler then undoes the payment instead of making a second one.
    cell = payCell();
    list->checkButtonClick(*cell->registerCheckButton());
    settle();
    ASSERT_EQ(list->array().size(), 1u);
    EXPECT_EQ(list->array()[0]->transactionClassType(), Transaction::kPlanned);
    // The undo removes the payment from the store as well, not just from the list.
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
    // The clicked cell's own button must accept touches after the undo, or the row could not be
    // paid again from it.
    EXPECT_TRUE(cell->registerCheckButton()->isUserInteractionEnabled());
}

TEST_F(BudgetTransactionListTest, TheNewTransactionDateFollowsThePeriodKind) {
    struct Case {
        const char* name;
        int kind;
        Date begin;
        Date end;
        Date expected;
    };
    // A period that contains today gives the present moment. Otherwise months and custom ranges
    // take today's day number in the month they begin in: 5 March to 20 April gives 16 March.
    // Weeks and days take their first day. The time of day is the clock's 10:00 in each case,
    // although the periods are given as midnights.
    const Case cases[] = {
        {"current month: now", UIPeriodView::kMonth, local(2013, 1, 1), local(2013, 1, 31),
         local(2013, 1, 16, 10)},
        {"past month: today's day", UIPeriodView::kMonth, local(2012, 11, 1), local(2012, 11, 30),
         local(2012, 11, 16, 10)},
        {"custom: today's day in its first month", UIPeriodView::kCustom, local(2013, 3, 5),
         local(2013, 4, 20), local(2013, 3, 16, 10)},
        {"current week: now", UIPeriodView::kWeek, local(2013, 1, 13), local(2013, 1, 19),
         local(2013, 1, 16, 10)},
        {"future week: its first day", UIPeriodView::kWeek, local(2013, 2, 3), local(2013, 2, 9),
         local(2013, 2, 3, 10)},
        {"day: that day", UIPeriodView::kDay, local(2013, 1, 2), local(2013, 1, 2),
         local(2013, 1, 2, 10)},
    };
    auto list = openList(UIPeriodView::kMonth, local(2013, 1, 1), local(2013, 1, 31));
    // The loop never settles, so the date has to follow from the period just set and not from
    // loaded rows.
    for (const auto& c : cases) {
        list->setPeriod(c.kind, c.begin, c.end);
        EXPECT_EQ(list->newTransactionDate(), c.expected) << c.name;
    }
    // On the 31st, February carries the day into March instead of clamping it.
    host->advance(15 * 86400.0);
    list->setPeriod(UIPeriodView::kMonth, local(2013, 2, 1), local(2013, 2, 28));
    // Day 31 in a February of 28 days runs over by 31 - 28 = 3 days, so the date is 3 March,
    // outside the period shown.
    EXPECT_EQ(list->newTransactionDate(), local(2013, 3, 3, 10));
    settle();

    list->addButtonClick();
    settle();
    auto form =
        std::dynamic_pointer_cast<TransactionEditViewController>(navigation->topViewController());
    ASSERT_TRUE(form);
    // The form starts with the list's category, the type that goes with setIsIncome(false), and
    // the same date that newTransactionDate() gave.
    EXPECT_EQ(form->item()->category(), food);
    EXPECT_EQ(form->item()->typeIdentifier(), 0);
    EXPECT_EQ(form->item()->date(), local(2013, 3, 3, 10));
}

TEST_F(BudgetTransactionListTest, TheDuplicatesModeReturnsTheChosenEntry) {
    // Both transactions have the same sum and differ in their date, so the checks below tell them
    // apart by pointer.
    const auto first = post(food, 12, local(2013, 1, 10, 12));
    const auto second = post(food, 12, local(2013, 1, 12, 12));
    auto entry = std::make_shared<OfxTransaction>();
    OfxTransaction::Candidates candidates;
    for (const auto& t : {first, second}) {
        auto candidate = std::make_shared<OfxTransaction>();
        candidate->transaction = t;
        candidates.push_back(candidate);
    }
    // The vector is moved into the entry, so from here on the candidates are read through
    // confirmationTransactions().
    entry->setConfirmationTransactions(std::move(candidates));
    auto parser = std::make_shared<CountingConfirmations>();
    auto list = std::make_shared<TransactionListViewController>(entry, parser);
    list->setDelegate(root);
    push(list);

    // With fixed candidates there is no period to step through and nothing to add, so neither
    // control exists.
    EXPECT_FALSE(list->addButton());
    EXPECT_FALSE(list->periodView());
    ASSERT_EQ(list->ofxArray().size(), 2u);
    EXPECT_EQ(list->transactionAt(1), second);
    test::writeScreenshotIfAsked(*host, "budget_duplicates_list");

    // The accessory button opens the stored transaction in the form.
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell && cell->accessoryButton());
    ASSERT_TRUE(host->tap(*cell->accessoryButton()));
    settle();
    auto form =
        std::dynamic_pointer_cast<TransactionEditViewController>(navigation->topViewController());
    ASSERT_TRUE(form);
    // The list has to be on top again, since the selection below is expected to lead from it back
    // to the root.
    navigation->popViewControllerAnimated(false);
    settle();

    // A change of the books recomputes the candidates.
    post(food, 3);
    // A lower bound, so that several reloads for one change are accepted too.
    EXPECT_GE(parser->reloads, 1);

    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 1});
    settle();
    ASSERT_FALSE(root->items.empty());
    // The delegate receives the candidate object itself, not the stored transaction inside it.
    EXPECT_EQ(root->last<std::shared_ptr<OfxTransaction>>(), entry->confirmationTransactions()[1]);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(BudgetTransactionListTest, TheDetailOpensTheListOnTheSelectedMonth) {
    auto line = saveLine(food, 100, Periodicity::kMonthly, local(2013, 1, 1));
    post(food, 25, local(2013, 3, 8, 12));
    auto detail = std::make_shared<BudgetItemViewController>(food);
    detail->setPlanItem(line);
    push(detail);
    // The columns count from the line's start in January: 0 is January, 1 February, 2 March.
    detail->chartView()->setSelectedIndex(2);
    detail->tableViewDidSelectRowAtIndexPath(*detail->tableView(), {1, 0});
    settle();
    auto list =
        std::dynamic_pointer_cast<TransactionListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->periodView()->selectedIndex(), UIPeriodView::kMonth);
    EXPECT_EQ(list->periodView()->beginDate(), local(2013, 3, 1));
    EXPECT_EQ(sums(*list), std::vector<double>{25});
}

} // namespace
} // namespace ledrix
