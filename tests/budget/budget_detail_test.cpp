// The category budget detail: the periods of the year by the line's repeat unit, the statistics,
// "NoData", the selection of the tab's period and the year arrows, Edit, and back to the tab.
// The virtual clock stands at Wednesday 2013-01-16 10:00 in New York.
#include "budget_screens_test_support.h"

#include "budget/budget_item_edit_view_controller.h"
#include "budget/budget_item_view_controller.h"

#include "ui/chart_view.h"

#include "logic/rules/period_methods.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace ledrix {
namespace {

using platform::CalendarUnit;
using platform::Date;

// Opens the detail for a category, optionally with a budget line and the period chosen on the tab,
// then checks the chart's periods, the statistics and the selected bar. Lines and actual amounts
// are stored first, so they are part of the first load, and openDetail returns once the periods
// are there. The one case that needs the unloaded state pushes the screen itself. Expected dates
// come from month(), which counts from January of the clock's year.
class BudgetDetailTest : public test::BudgetScreensTest {
protected:
    std::shared_ptr<BudgetItemViewController>
    openDetail(const std::shared_ptr<Categories>& category,
               std::optional<Date> tabPeriod = std::nullopt,
               std::shared_ptr<PlanItem> line = nullptr) {
        // The line and the tab's period are handed over before the push, because the load that the
        // push sets off uses them to choose the year, the unit and the selected bar. Without a tab
        // period the screen chooses for itself.
        auto detail = std::make_shared<BudgetItemViewController>(category);
        detail->setPlanItem(std::move(line));
        detail->setBeginPeriodDate(tabPeriod);
        push(detail);
        return detail;
    }
    // Steps from the start of the year by whole months, so months of different length need no
    // care. Index 0 is January 2013, and 12 already reaches January 2014.
    static Date month(int index) {
        Date date = PeriodMethods::beginPeriodDate(Date::now(), CalendarUnit::year);
        for (int i = 0; i < index; ++i)
            date = PeriodMethods::nextPeriodDate(date, CalendarUnit::month);
        return date;
    }
};

TEST_F(BudgetDetailTest, ACategoryWithoutPlanShowsTwelveEmptyMonthsAndNoData) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    // An extra screen is put between the root and the detail. Without it, going back one step and
    // going back to the root would look the same.
    push(std::make_shared<test::GuidePickerOpener>());
    auto detail = openDetail(food);

    // Without a line there is no repeat unit to follow, so the year is split into months, from
    // January at index 0 to December at index 11.
    ASSERT_EQ(detail->chartItems().size(), 12u);
    EXPECT_EQ(detail->chartView()->itemsCount(), 12u);
    EXPECT_EQ(detail->chartItems()[0].beginDate, month(0));
    EXPECT_EQ(detail->chartItems()[11].beginDate, month(11));
    EXPECT_EQ(detail->periodicityType(), Periodicity::kMonthly);
    EXPECT_FALSE(detail->noDateLabel()->isHidden());
    EXPECT_EQ(detail->chartView()->selectedIndex(), 0u) << "the period holding today";
    EXPECT_TRUE(detail->rightButton()->isEnabled());
    test::writeScreenshotIfAsked(*host, "budget_detail_no_data");

    detail->backButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), root) << "back goes to the root of the stack";
}

TEST_F(BudgetDetailTest, AveragesDivideByEveryBarAndTheFactLineEndsAtTheLastActual) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    auto line = saveLine(food, 100, Periodicity::kMonthly, month(0));
    post(food, 60);
    // The second amount falls on 4 May and leaves February to April without any. This gap tells an
    // average over twelve bars from one over the months with amounts.
    post(food, 30, month(4).addingTimeInterval(86400 * 3));
    auto detail = openDetail(food, month(2), line);

    ASSERT_EQ(detail->chartItems().size(), 12u);
    EXPECT_DOUBLE_EQ(detail->chartItems()[0].planSum, 100);
    EXPECT_DOUBLE_EQ(detail->chartItems()[0].factSum, 60);
    EXPECT_TRUE(detail->noDateLabel()->isHidden());
    EXPECT_EQ(detail->statisticTableViewCell()->totalPlanText(), "$1,200.00");
    EXPECT_EQ(detail->statisticTableViewCell()->averagePlanText(), "$100.00");
    EXPECT_EQ(detail->statisticTableViewCell()->totalFactText(), "$90.00");
    // The actual total of 90 is divided by all 12 bars, giving 7.50; dividing by the two months
    // that hold amounts would give 45.
    EXPECT_EQ(detail->statisticTableViewCell()->averageFactText(), "$7.50");
    // The tab's period (March) is selected.
    EXPECT_EQ(detail->chartView()->selectedIndex(), 2u);
    ASSERT_TRUE(detail->selectedPeriod());
    EXPECT_EQ(detail->selectedPeriod()->beginDate, month(2));
    // The line runs through May, the last month with an actual amount.
    const auto& items = detail->chartView()->items();
    // The fact line passes through the empty months before May, and stops there instead of running
    // on at zero to December.
    EXPECT_TRUE(items[4]->drawFact());
    EXPECT_FALSE(items[5]->drawFact());
    test::writeScreenshotIfAsked(*host, "budget_detail_monthly");

    // The next year holds no today: its first period is selected.
    detail->rightButtonClick();
    settle();
    EXPECT_EQ(detail->chartItems()[0].beginDate, month(12));
    EXPECT_EQ(detail->chartView()->selectedIndex(), 0u);
    detail->leftButtonClick();
    settle();
    EXPECT_EQ(detail->chartItems()[0].beginDate, month(0));
    EXPECT_EQ(detail->chartView()->selectedIndex(), 0u) << "the period holding today";

    // Index 6 is July. Edit must propose a line that begins in the selected period, not in the
    // current month or at the stored line's own start.
    detail->chartView()->setSelectedIndex(6);
    detail->editButtonClick();
    settle();
    auto editor =
        std::dynamic_pointer_cast<BudgetItemEditViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(*editor->planItem()->beginDate(), month(6));
}

TEST_F(BudgetDetailTest, TheRepeatUnitSplitsTheYear) {
    const auto food = leafCategory(Categories::kFlowExpense);
    const auto parent = parentCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food && parent);
    // Two sub-categories are needed besides the leaf category, so that each repeat unit can have a
    // line of its own.
    const auto children = parent->categoryArray();
    ASSERT_GE(children.size(), 2u);
    const auto rent = children[0];
    const auto fees = children[1];

    // A yearly line: one bar.
    auto yearly = saveLine(food, 1200, Periodicity::kYearly, month(0));
    auto detail = openDetail(food, std::nullopt, yearly);
    ASSERT_EQ(detail->chartItems().size(), 1u);
    EXPECT_DOUBLE_EQ(detail->chartItems()[0].planSum, 1200);
    navigation->popViewControllerAnimated(false);
    settle();

    // A weekly line: from the week holding 1 January to the week starting by 31 December.
    auto weekly = saveLine(rent, 70, Periodicity::kWeekly, month(0));
    detail = openDetail(rent, std::nullopt, weekly);
    const auto& weeks = detail->chartItems();
    // Weeks do not fit the year exactly, so the ends are checked by bounds: the first week has to
    // contain 1 January, and the last has to reach 31 December, allowing one day of slack. The
    // first weekday therefore does not matter.
    ASSERT_GE(weeks.size(), 52u);
    EXPECT_LE(weeks.front().beginDate, month(0));
    EXPECT_GE(weeks.front().endDate, month(0));
    EXPECT_LE(weeks.back().beginDate, month(12));
    EXPECT_GE(weeks.back().endDate.addingTimeInterval(86400), month(12).addingTimeInterval(-86400));
    EXPECT_EQ(detail->periodicityType(), Periodicity::kWeekly);
    navigation->popViewControllerAnimated(false);
    settle();

    // A line of two months: month by month, each with its share.
    auto twoMonths = plans->planItemForCategory(*fees, month(0));
    twoMonths->periodicity()->setPeriodicityType(Periodicity::kMonthly);
    twoMonths->periodicity()->setCount(2);
    twoMonths->periodicity()->setIsCustom(true);
    ASSERT_TRUE(plans->savePlanItem(twoMonths, fees, 200, nullptr, nullptr,
                                    store->defaultCurrency(), month(0), std::nullopt,
                                    *twoMonths->periodicity()));
    settle();
    detail = openDetail(fees, std::nullopt, twoMonths);
    ASSERT_EQ(detail->chartItems().size(), 12u);
    double total = 0;
    for (const auto& period : detail->chartItems())
        total += period.planSum;
    // Six periods of two months at 200 each make 1,200 for the year. The tolerance covers rounding
    // when a period's amount is divided between its months.
    EXPECT_NEAR(total, 1200, 0.01);
    // The exact split within a pair of months is left open. January must get a real share, yet not
    // the whole 200 of its two months.
    EXPECT_GT(detail->chartItems()[0].planSum, 0);
    EXPECT_LT(detail->chartItems()[0].planSum, 200);
}

TEST_F(BudgetDetailTest, ALineThatEndedOpensOnTheYearOfItsFirstPeriod) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    // Takes the start of a month well before the clock's year. The line also ends with that month,
    // so it has a single period and none that holds today.
    const Date begin = PeriodMethods::beginPeriodDate(Date(1300000000), CalendarUnit::month);
    auto line = plans->planItemForCategory(*food, begin);
    ASSERT_TRUE(plans->savePlanItem(
        line, food, 80, nullptr, nullptr, store->defaultCurrency(), begin,
        PeriodMethods::endPeriodDateFor(begin, CalendarUnit::month), *line->periodicity()));
    settle();
    auto detail = openDetail(food, std::nullopt, line);
    ASSERT_FALSE(detail->chartItems().empty());
    // Opening on the current year would show only empty bars, so the chart goes to the year in
    // which the line began and selects its one period.
    EXPECT_EQ(detail->chartBeginDate(), PeriodMethods::beginPeriodDate(begin, CalendarUnit::year));
    ASSERT_TRUE(detail->selectedPeriod());
    EXPECT_EQ(detail->selectedPeriod()->beginDate, begin);
}

TEST_F(BudgetDetailTest, EditWaitsForThePeriodsAndAChangeReloadsTheChart) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    auto detail = std::make_shared<BudgetItemViewController>(food);
    // Pushed directly and not through openDetail, without settle(), so that the screen is loaded
    // while its periods are still missing.
    navigation->pushViewController(detail, false);
    ASSERT_TRUE(detail->isViewLoaded());
    ASSERT_TRUE(detail->chartItems().empty()) << "the load has not run yet";
    EXPECT_FALSE(detail->rightButton()->isEnabled());
    EXPECT_FALSE(detail->selectedPeriod());
    // Both ways into the editor, the button and the table row, need a selected period. With none
    // there yet, they must do nothing.
    detail->editButtonClick();
    detail->tableViewDidSelectRowAtIndexPath(*detail->tableView(), {1, 0});
    EXPECT_EQ(navigation->topViewController(), detail) << "nothing opens before the periods";
    settle();
    EXPECT_TRUE(detail->rightButton()->isEnabled());
    EXPECT_FALSE(detail->noDateLabel()->isHidden());

    // The amount arrives while the detail is on top. The chart takes it in without being reopened,
    // and an actual amount alone, with no plan, is enough to remove the no-data label.
    post(food, 42);
    EXPECT_TRUE(detail->dataChanged());
    EXPECT_DOUBLE_EQ(detail->chartItems()[0].factSum, 42);
    EXPECT_TRUE(detail->noDateLabel()->isHidden());
}

TEST_F(BudgetDetailTest, ATouchOnABarSelectsItsPeriod) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    saveLine(food, 100, Periodicity::kMonthly, month(0));
    auto detail = openDetail(food);
    // The bar's own view is tapped, so the choice passes through touch handling. Index 3 must lead
    // to April both in the chart and in the selected period, which the editor later builds on.
    const auto bar = detail->chartView()->getItemFromIndex(3);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(host->tap(*bar));
    settle();
    EXPECT_EQ(detail->chartView()->selectedIndex(), 3u);
    ASSERT_TRUE(detail->selectedPeriod());
    EXPECT_EQ(detail->selectedPeriod()->beginDate, month(3));
}

} // namespace
} // namespace ledrix
