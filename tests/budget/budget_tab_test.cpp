// The budget tab: the lists of plan against actual per category, the totals header with its
// switch and bar page, open category rows across reloads, edit mode and deferred reloads.
// The virtual clock stands at Wednesday 2013-01-16 10:00 in New York.
#include "budget_screens_test_support.h"

#include "budget/budget_item_edit_view_controller.h"
#include "budget/budget_list_view_controller.h"

#include "ui/custom_progress_view.h"
#include "ui/section_header.h"

#include "store/budget_info.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <gmock/gmock.h>

namespace ledrix {
namespace {

// The tests drive a real tab controller on the fixture's navigation stack and read its state back
// through accessors. Plans and postings made before openTab() are part of the first load; later
// ones reach the tab through its own reload, which several tests below examine.
class BudgetTabTest : public test::BudgetScreensTest {
protected:
    // Pushes the tab, then reports its appearance by hand, and settles so that the lists and
    // header totals can be read as soon as this returns. Tests that uncover the tab again have to
    // repeat the viewDidAppear call themselves.
    std::shared_ptr<BudgetListViewController> openTab() {
        auto tab = std::make_shared<BudgetListViewController>();
        push(tab);
        tab->viewDidAppear(false);
        settle();
        return tab;
    }
    // Searches the list of the flow now on screen, so an income category gives null while expenses
    // are shown. Categories are matched by primary key, not by pointer, and rows without an item
    // are skipped. Callers assert the result before using it.
    static std::shared_ptr<BudgetSectionHeaderView> rowOf(const BudgetListViewController& tab,
                                                          const std::shared_ptr<Categories>& c) {
        // The list pointer can be null, which is treated here as having no row.
        const auto* rows = tab.shownArray();
        if (rows)
            for (const auto& row : *rows)
                if (row->item() && row->item()->primaryKey() == c->primaryKey())
                    return row;
        return nullptr;
    }
    // A tap on the switch `x` points from its left edge.
    void tapSwitch(const BudgetListViewController& tab, double x) {
        // The point is given in the control's own coordinates and converted with a null view,
        // meaning window coordinates, as the host taps in the window. In these tests x = 20 lands
        // on income and x = 100 on expense.
        const auto& control = tab.tableHeader()->segmentedControl();
        host->tap(control->convertPointToView({x, 30}, nullptr));
    }
    // The tab has two header strips, and either may carry the title. A strip counts as shown when
    // it is attached to a superview and its text is the localized title; the text alone would also
    // match a detached strip.
    static bool stripShown(const BudgetListViewController& tab, const std::string& key) {
        for (const auto& strip : {tab.sectionHeader1(), tab.sectionHeader2()})
            if (strip->superview() && strip->text() == localizedString(key))
                return true;
        return false;
    }
};

TEST_F(BudgetTabTest, OpensOnTheExpenseListAndTheSwitchShowsIncome) {
    const auto food = leafCategory(Categories::kFlowExpense);
    const auto salary = leafCategory(Categories::kFlowIncome);
    ASSERT_TRUE(food && salary);
    saveLine(food, 300);
    saveLine(salary, 2000);
    post(salary, 2100);
    auto tab = openTab();

    EXPECT_FALSE(tab->showsIncome());
    EXPECT_TRUE(stripShown(*tab, "OutcomeTitle"));
    EXPECT_FALSE(stripShown(*tab, "IncomeTitle"));
    ASSERT_TRUE(rowOf(*tab, food));
    EXPECT_FALSE(rowOf(*tab, salary));
    // Each category is a table section of its own, with the category row as its header. Only the
    // expense category belongs to this list, hence one section.
    EXPECT_EQ(tab->table()->numberOfSections(), 1);
    // The header holds the totals of both flows whichever list is shown, so the income figures are
    // already right while the expense list is open.
    EXPECT_DOUBLE_EQ(tab->tableHeader()->planIncomeSum(), 2000);
    EXPECT_DOUBLE_EQ(tab->tableHeader()->factIncomeSum(), 2100);
    EXPECT_DOUBLE_EQ(tab->tableHeader()->planOutcomeSum(), 300);
    test::writeScreenshotIfAsked(*host, "budget_tab_expense");

    // The right half of the switch is already selected: nothing changes.
    tapSwitch(*tab, 100);
    settle();
    EXPECT_FALSE(tab->showsIncome());
    tapSwitch(*tab, 20);
    settle();
    EXPECT_TRUE(tab->showsIncome());
    EXPECT_TRUE(stripShown(*tab, "IncomeTitle"));
    EXPECT_FALSE(stripShown(*tab, "OutcomeTitle"));
    ASSERT_TRUE(rowOf(*tab, salary));
    EXPECT_TRUE(tab->tableHeader()->isIncomeView());
    // Income above plan: a green bar over the whole width, the label above 100 %.
    EXPECT_EQ(tab->tableHeader()->barImageName(), "barGreen.png");
    EXPECT_DOUBLE_EQ(tab->tableHeader()->bar()->frame().size.width,
                     tab->tableHeader()->barBackground()->frame().size.width);
    // 2100 received against 2000 planned is 1.05, so the label reads 105% although the bar itself
    // stops at the width of its background.
    EXPECT_EQ(tab->tableHeader()->barLabel()->text(), "105%");
    test::writeScreenshotIfAsked(*host, "budget_tab_income");
}

TEST_F(BudgetTabTest, FactWithoutPlanIsAFullRedBarAndTheHeaderBarStaysGreen) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    post(food, 45);
    auto tab = openTab();

    const auto row = rowOf(*tab, food);
    ASSERT_TRUE(row);
    const auto& progress = row->itemView()->progressView();
    // With a zero plan there is no ratio to compute, so the row gets the fixed progress 2.0, which
    // lies above full and is drawn as a full bar. The header treats the same case differently: its
    // ratio below is 0 and its bar has no width.
    EXPECT_DOUBLE_EQ(progress->progress(), 2.0);
    EXPECT_TRUE(progress->alertWhenFull());
    EXPECT_DOUBLE_EQ(tab->tableHeader()->factOutcomeSum(), 45);
    EXPECT_DOUBLE_EQ(tab->tableHeader()->barRatio(), 0);
    EXPECT_EQ(tab->tableHeader()->barImageName(), "barGreen.png");
    EXPECT_DOUBLE_EQ(tab->tableHeader()->bar()->frame().size.width, 0);
    // No plan: the expense fact exceeds the zero plan and reads red.
    EXPECT_EQ(tab->tableHeader()->factOutcomeSumLabel()->textColor(),
              platform::Color::rgba(0.5, 0, 0, 1));
}

TEST_F(BudgetTabTest, ExpenseAbovePlanTurnsTheFigureAndTheBarRed) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    saveLine(food, 200);
    post(food, 250);
    auto tab = openTab();

    EXPECT_EQ(tab->tableHeader()->factOutcomeSumLabel()->textColor(),
              platform::Color::rgba(0.5, 0, 0, 1));
    // Income is zero against a zero plan here, and that is not a shortfall, so the figure stays
    // green. The 50 overspent is enough to turn the total below red as well.
    EXPECT_EQ(tab->tableHeader()->factIncomeSumLabel()->textColor(),
              platform::Color::rgba(0, 0.5, 0, 1));
    EXPECT_EQ(tab->tableHeader()->factTotalSumLabel()->textColor(),
              platform::Color::rgba(0.5, 0, 0, 1));
    const auto row = rowOf(*tab, food);
    ASSERT_TRUE(row);
    // 250 spent of 200 planned gives 1.25; the row keeps the value above 1 instead of cutting it
    // to a full bar.
    EXPECT_DOUBLE_EQ(row->itemView()->progressView()->progress(), 1.25);
    // The row uses its own darker red, 115/255 or about 0.45, not the 0.5 of the header figures,
    // so the two colours can't share one constant.
    EXPECT_EQ(row->itemView()->factSumLabel()->textColor(),
              platform::Color::rgba(115.0 / 255, 0, 0, 1));

    // Slides the header to its bar page. The switch is hidden at once, before the slide runs,
    // which is why that is checked ahead of settle(); the figures view is gone and the right view
    // stands at x = 0 only when the slide is over.
    tab->tableHeader()->toggleButtonClick();
    EXPECT_TRUE(tab->tableHeader()->segmentedControl()->isHidden());
    settle();
    EXPECT_FALSE(tab->tableHeader()->tableView());
    EXPECT_DOUBLE_EQ(tab->tableHeader()->rightView()->frame().origin.x, 0);
    EXPECT_EQ(tab->tableHeader()->barImageName(), "barRed.png");
    EXPECT_DOUBLE_EQ(tab->tableHeader()->bar()->frame().size.width,
                     tab->tableHeader()->barBackground()->frame().size.width);
    EXPECT_EQ(tab->tableHeader()->barLabel()->text(), "125%");
    test::writeScreenshotIfAsked(*host, "budget_tab_bar_page");

    // Back to the figures: the switch shows again 0.1 s after the slide.
    tab->tableHeader()->toggleButtonClick();
    // The slide is completed without reaching the delayed step, so the switch must still be hidden
    // here. The advance of 0.1 s that follows is what brings it back.
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_TRUE(tab->tableHeader()->segmentedControl()->isHidden());
    host->advance(0.1);
    settle();
    EXPECT_FALSE(tab->tableHeader()->segmentedControl()->isHidden());
}

TEST_F(BudgetTabTest, AnOpenCategoryStaysOpenAfterAPeriodChange) {
    const auto parent = parentCategory(Categories::kFlowExpense);
    ASSERT_TRUE(parent);
    const auto children = parent->categoryArray();
    ASSERT_GE(children.size(), 2u);
    // One sub-category has only a plan and the other only an expense. Either is enough for a line,
    // so the opened category shows two rows.
    saveLine(children[0], 100);
    post(children[1], 30);
    // 31 days before 16 January is 16 December, which puts this expense in the previous month and
    // gives the parent a row there too.
    post(children[1], 20, platform::Date::now().addingTimeInterval(-31 * 86400.0));
    auto tab = openTab();

    auto row = rowOf(*tab, parent);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isClosed());
    EXPECT_EQ(row->toggleImageName(), "budgetSectionButtonDownN.png");
    // The row's tag is its section index in the table. It is read again from the new row after a
    // period change, because sections may be numbered differently then.
    const int section = row->tag();
    // A closed category still has its section and header, but reports no cells.
    EXPECT_EQ(tab->table()->numberOfRowsInSection(section), 0);
    row->toggleButtonClick();
    settle();
    EXPECT_FALSE(row->isClosed());
    EXPECT_EQ(tab->table()->numberOfRowsInSection(section), 2);
    test::writeScreenshotIfAsked(*host, "budget_tab_open_category");

    tab->periodView()->leftButtonClick();
    settle();
    // The row is looked up again after the reload instead of relying on the old pointer, since the
    // list may hold new row views.
    row = rowOf(*tab, parent);
    ASSERT_TRUE(row) << "the previous month has an actual amount of a sub-category";
    EXPECT_FALSE(row->isClosed());
    EXPECT_EQ(row->toggleImageName(), "budgetSectionButtonUpN.png");
    // The count is compared with the row's own sub-items, not with the 2 seen before: the plan
    // line starts in the current period, so December need not have the same lines.
    EXPECT_EQ(tab->table()->numberOfRowsInSection(row->tag()),
              static_cast<int>(row->budgetItem()->subItems.size()));
    // The open state is kept in the controller as primary keys, not in the row views, and so
    // survives a reload. Closing the row takes the key out again.
    EXPECT_THAT(tab->openItemsArray(), ::testing::ElementsAre(parent->primaryKey()));

    row->toggleButtonClick();
    settle();
    EXPECT_TRUE(tab->openItemsArray().empty());
    EXPECT_EQ(tab->table()->numberOfRowsInSection(row->tag()), 0);
}

TEST_F(BudgetTabTest, AnEmptyPeriodShowsNoRowsAndZeroTotals) {
    auto tab = openTab();
    // An empty period still yields loaded lists with no entries, as distinct from null lists. The
    // assertion also guards the dereferences below.
    ASSERT_TRUE(tab->outcomeArray() && tab->incomeArray());
    EXPECT_TRUE(tab->outcomeArray()->empty());
    EXPECT_TRUE(tab->incomeArray()->empty());
    EXPECT_EQ(tab->table()->numberOfSections(), 0);
    for (double sum : {tab->tableHeader()->planIncomeSum(), tab->tableHeader()->factIncomeSum(),
                       tab->tableHeader()->planOutcomeSum(), tab->tableHeader()->factOutcomeSum()})
        EXPECT_DOUBLE_EQ(sum, 0);
    test::writeScreenshotIfAsked(*host, "budget_tab_empty");
}

TEST_F(BudgetTabTest, AChangeWhileCoveredOnlyMarksTheReload) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    auto tab = openTab();
    EXPECT_TRUE(tab->outcomeArray()->empty());

    // Any controller on top will do; it covers the tab so that the posting below arrives while the
    // tab is off screen.
    push(std::make_shared<test::GuidePickerOpener>());
    post(food, 12);
    // The change sets a flag and leaves the old, empty list in place. The new expense must not
    // appear until the tab is shown again.
    EXPECT_TRUE(tab->needLoad());
    EXPECT_TRUE(tab->outcomeArray()) << "the list stays until the tab shows again";
    EXPECT_TRUE(tab->outcomeArray()->empty());

    navigation->popViewControllerAnimated(false);
    // Appearing is what carries out the marked reload and clears the flag, so it has to follow the
    // pop.
    tab->viewDidAppear(false);
    settle();
    EXPECT_FALSE(tab->needLoad());
    EXPECT_TRUE(rowOf(*tab, food));
}

TEST_F(BudgetTabTest, EditModeAddsTheAddRowAndShiftsTheSections) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    saveLine(food, 80);
    auto tab = openTab();
    ASSERT_EQ(tab->table()->numberOfSections(), 1);
    EXPECT_EQ(tab->rowOfSection(0)->item()->primaryKey(), food->primaryKey());

    tab->editButtonClick();
    settle();
    EXPECT_EQ(tab->editButton()->titleForState(platform::ControlStateNormal),
              localizedString("DoneButtonTitle"));
    ASSERT_EQ(tab->table()->numberOfSections(), 2);
    // Section 0 now belongs to the add row, which has no category row and gives null. Categories
    // move up by one, so code mapping a section to a category must subtract one in edit mode.
    EXPECT_FALSE(tab->rowOfSection(0));
    EXPECT_EQ(tab->rowOfSection(1)->item()->primaryKey(), food->primaryKey());
    EXPECT_EQ(tab->table()->numberOfRowsInSection(0), 1);
    // The add row is an ordinary cell without a category header, so the header height of its
    // section is zero.
    EXPECT_EQ(*tab->tableViewHeightForHeaderInSection(*tab->table(), 0), 0);
    EXPECT_TRUE(showsKey("AddButtonTitle"));
    test::writeScreenshotIfAsked(*host, "budget_tab_edit");

    tab->editButtonClick();
    settle();
    EXPECT_EQ(tab->editButton()->titleForState(platform::ControlStateNormal),
              localizedString("EditButtonTitle"));
    EXPECT_EQ(tab->table()->numberOfSections(), 1);
}

TEST_F(BudgetTabTest, TheTotalsOfAMonthAndAYearAreThoseOfTheBudgetFigures) {
    const auto food = leafCategory(Categories::kFlowExpense);
    const auto salary = leafCategory(Categories::kFlowIncome);
    ASSERT_TRUE(food && salary);
    saveLine(food, 300);
    saveLine(salary, 2000);
    post(food, 120);
    // 40 days after 16 January is 25 February: outside the month checked first but inside the year
    // checked second, so the two passes have different actual sums, 120 and 200.
    post(food, 80, platform::Date::now().addingTimeInterval(40 * 86400.0));
    post(salary, 1900);
    auto tab = openTab();

    for (const int kind : {UIPeriodView::kMonth, UIPeriodView::kYear}) {
        tab->didSelectPeriod(kind, std::nullopt, std::nullopt);
        settle();
        const auto begin = tab->beginDate();
        const auto end = tab->endDate();
        double plan = 0, fact = 0;
        // Recomputes the expected totals from the category figures for the very dates the tab
        // reports. Categories without a budget line in the period are skipped.
        for (const auto& category :
             categories->getBudgetArrayForPeriodFrom(begin, end, false, true))
            if (const auto line = category->budgetInfoFrom(begin, end)) {
                plan += line->planDefaultCurrencySum();
                fact += line->factDefaultCurrencySum();
            }
        EXPECT_DOUBLE_EQ(tab->tableHeader()->planOutcomeSum(), plan) << kind;
        EXPECT_DOUBLE_EQ(tab->tableHeader()->factOutcomeSum(), fact) << kind;
        // The income plan is checked by another route, asking the plan-line logic directly for the
        // one category that has an income plan.
        EXPECT_DOUBLE_EQ(tab->tableHeader()->planIncomeSum(),
                         plans->planSumForCategoryArray({salary}, begin, end,
                                                        *store->defaultCurrency(),
                                                        PlanItemLogic::kContentCategories))
            << kind;
    }
    // The loop ends on the year, so these are yearly figures: 12 months of 300 make 3600, and 120
    // + 80 make 200. Fixed numbers also catch an error shared by the header and the recomputation
    // above.
    EXPECT_DOUBLE_EQ(tab->tableHeader()->planOutcomeSum(), 3600);
    EXPECT_DOUBLE_EQ(tab->tableHeader()->factOutcomeSum(), 200);
}

TEST_F(BudgetTabTest, ThePeriodKindChosenIsStoredAsTheBudgetsPeriod) {
    auto tab = openTab();
    tab->periodButtonClick();
    settle();
    auto kinds = std::dynamic_pointer_cast<UISelectPeriodTypeViewController>(
        navigation->topViewController());
    ASSERT_TRUE(kinds);
    EXPECT_EQ(kinds->items(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(kinds->selectedIndex(), UIPeriodView::kMonth);
    kinds->setSelectedIndex(UIPeriodView::kYear);
    // Going back is the step that hands the chosen kind to the tab and the settings; the test
    // checks both only after it.
    kinds->backButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), tab);
    EXPECT_EQ(tab->periodView()->selectedIndex(), UIPeriodView::kYear);
    EXPECT_EQ(store->settingsHandler()->budgetFiltrPeriod(), UIPeriodView::kYear);

    // A new tab starts on the stored kind.
    navigation->popViewControllerAnimated(false);
    settle();
    auto again = openTab();
    EXPECT_EQ(again->periodView()->selectedIndex(), UIPeriodView::kYear);
}

TEST_F(BudgetTabTest, TheAddRowOpensANewLineOfTheShownFlow) {
    auto tab = openTab();
    tapSwitch(*tab, 20);
    settle();
    tab->editButtonClick();
    settle();
    // Index path {0, 0} is the add row only while edit mode is on, so the edit button has to be
    // pressed first.
    tab->tableViewDidSelectRowAtIndexPath(*tab->table(), {0, 0});
    settle();
    const auto& stack = navigation->viewControllers();
    // The category grid is already on top, which leaves the editor second from the top of the
    // stack.
    auto editor = std::dynamic_pointer_cast<BudgetItemEditViewController>(stack[stack.size() - 2]);
    ASSERT_TRUE(editor) << "the category grid opens over the editor at once";
    // Not editing means the editor is creating a line, and its flow is taken from the side of the
    // switch shown when the row was tapped.
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(editor->categoryFlowType(), Categories::kFlowIncome);
}

TEST_F(BudgetTabTest, WhileCloudChangesMergeTheLineIsAskedOfTheStore) {
    const auto food = leafCategory(Categories::kFlowExpense);
    // Skipping one match gives a second category without sub-categories, which has no plan line,
    // unlike the first.
    const auto empty = leafCategory(Categories::kFlowExpense, 1);
    ASSERT_TRUE(food && empty);
    saveLine(food, 50);
    auto tab = openTab();

    struct Counter {
        int count = 0;
        void notice() { ++count; }
    };
    auto counter = std::make_shared<Counter>();
    plans->addTarget(counter, &Counter::notice);
    // Stands for a running merge. While it is set, planItemToEdit answers with what the store
    // holds, so the saved line comes back with its sum of 50.
    plans->setWaitPerform(true);
    const auto stored = tab->planItemToEdit(food, nullptr);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->sum(), 50);

    // Nothing stored for the period: no line, and the observers hear of the merge 0.1 s later.
    EXPECT_FALSE(tab->planItemToEdit(empty, nullptr));
    // Draining the queue without moving the clock shows that the notice is delayed and not sent
    // from inside the call.
    host->runUntilIdle();
    EXPECT_EQ(counter->count, 0);
    plans->setWaitPerform(false);
    host->advance(0.1);
    host->runUntilIdle();
    // A lower bound is enough: the observers must be told, but more than one notice is accepted.
    EXPECT_GE(counter->count, 1);
    plans->removeTarget(counter.get());
}

} // namespace
} // namespace ledrix
