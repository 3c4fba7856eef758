// The bills month calendar and period bar: the grid's days and marks, selection by tap, drag and
// double tap (a drag only from a day that was hit), month changes and what the delegate hears;
// the period bar's arrows, range look and clear. The virtual clock stands at Wednesday
// 2013-01-16 10:00 in New York.
#include "lists/guide_screens_test_support.h"

#include "budget/bills_calendar_view.h"
#include "budget/pay_cue_period_view.h"

#include "ui/image_button.h"

#include "logic/rules/formatters.h"
#include "logic/rules/period_methods.h"
#include "store/text_lookup.h"

#include "platform/foundation/calendar.h"
#include "platform/uikit/label.h"

namespace ledrix {
namespace {

using platform::Date;

struct RecordingCalendarDelegate : UIBillsCalendarViewDelegate, PayCuePeriodViewDelegate {
    void calendarViewSelectedCellsChanged(UIBillsCalendarView&) override {
        events.push_back("selection");
    }
    void calendarViewPeriodChanged(UIBillsCalendarView&) override { events.push_back("period"); }
    void periodValueChange() override { events.push_back("month"); }
    void clearCalendarPeriod() override { events.push_back("clear"); }
    std::vector<std::string> events;
};

class BillsCalendarTest : public test::GuideScreensTest {
protected:
    void SetUp() override {
        GuideScreensTest::SetUp();
        delegate = std::make_shared<RecordingCalendarDelegate>();
        calendar = UIBillsCalendarView::make({10, 49, 300, 220});
        calendar->setDelegate(delegate);
        calendar->setDate(PeriodMethods::today(), false);
        root->view()->addSubview(calendar);
        settle();
    }
    static Date day(int year, int month, int dayOfMonth) {
        return *platform::Calendar::currentCalendar().dateFromComponents(
            {.year = year, .month = month, .day = dayOfMonth});
    }
    platform::Point pointOf(int index) const {
        const auto& cell = calendar->cells()[static_cast<std::size_t>(index)];
        return calendar->gridView()->convertPointToView(cell->frame().center(), nullptr);
    }
    std::vector<int> selectedIndexes() const {
        std::vector<int> indexes;
        for (std::size_t i = 0; i < calendar->cells().size(); ++i)
            if (calendar->cells()[i]->selected())
                indexes.push_back(static_cast<int>(i));
        return indexes;
    }
    std::shared_ptr<RecordingCalendarDelegate> delegate;
    std::shared_ptr<UIBillsCalendarView> calendar;
};

TEST_F(BillsCalendarTest, TheGridHoldsSixWeeksAroundTheMonth) {
    EXPECT_EQ(calendar->cells().size(), 42u);
    EXPECT_EQ(calendar->beginPeriodDate(), day(2013, 1, 1));
    EXPECT_EQ(calendar->endPeriodDate(), day(2013, 1, 31));
    // January 2013 begins on a Tuesday: the grid starts on Sunday 30 December.
    EXPECT_EQ(calendar->firstCalendarDate(), day(2012, 12, 30));
    EXPECT_EQ(calendar->lastCalendarDate(), day(2013, 2, 9));
    EXPECT_TRUE(calendar->cells()[1]->isOtherPeriod());
    EXPECT_FALSE(calendar->cells()[2]->isOtherPeriod());
    EXPECT_EQ(calendar->currentPeriodCells().size(), 31u);
    EXPECT_EQ(calendar->gridView()->weekDayTitles().front(), localizedString("SundayShortTitle"));
    // September 2013 begins on a Sunday: it starts in the first cell.
    calendar->setDate(day(2013, 9, 10), false);
    EXPECT_EQ(calendar->firstCalendarDate(), day(2013, 9, 1));
}

TEST_F(BillsCalendarTest, OneMarkByPriorityAndFilter) {
    UIBillsCalendarCell cell;
    cell.setShowRed(true);
    cell.setShowBlue(true);
    cell.setShowGreen(true);
    const std::vector<std::pair<int, std::string>> filters = {
        {0, "markerRed.png"}, {1, "markerRed.png"}, {2, "markerBlue.png"}, {3, "markerGreen.png"}};
    for (const auto& [type, marker] : filters) {
        cell.setCellType(type);
        EXPECT_EQ(cell.markerImageName(), marker) << type;
    }
    cell.setShowRed(false);
    cell.setCellType(1);
    EXPECT_EQ(cell.markerImageName(), "");
}

TEST_F(BillsCalendarTest, TapsDragsAndDoubleTapsSelectDays) {
    host->tap(pointOf(20));
    settle();
    EXPECT_EQ(selectedIndexes(), std::vector<int>{20});
    EXPECT_EQ(delegate->events, std::vector<std::string>{"selection"});

    // A drag from row 5 back to row 2 selects every cell between in grid order.
    delegate->events.clear();
    host->drag(pointOf(37), pointOf(15));
    settle();
    const auto selected = selectedIndexes();
    ASSERT_EQ(selected.size(), 23u);
    EXPECT_EQ(selected.front(), 15);
    EXPECT_EQ(selected.back(), 37);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"selection"}) << "once, at the end";

    // A double tap selects exactly the days of the month.
    host->doubleTap(pointOf(10));
    settle();
    EXPECT_EQ(calendar->selectedCells(), calendar->currentPeriodCells());
    test::writeScreenshotIfAsked(*host, "bills_calendar_month_selected");
}

TEST_F(BillsCalendarTest, ADragStartsOnlyFromADayThatWasHit) {
    host->tap(pointOf(3));
    settle();
    delegate->events.clear();
    // The strip between the weekday titles and the first row (y 15 to 17) hits no day: the
    // selection goes, and moving that finger over the days selects nothing.
    const platform::Point gap = calendar->gridView()->convertPointToView({100, 16}, nullptr);
    host->drag(gap, pointOf(30));
    settle();
    EXPECT_TRUE(selectedIndexes().empty());
    // A touch in the title strip changes nothing at all.
    host->tap(pointOf(8));
    settle();
    host->tap(calendar->gridView()->convertPointToView({100, 5}, nullptr));
    settle();
    EXPECT_EQ(selectedIndexes(), std::vector<int>{8});
}

TEST_F(BillsCalendarTest, MonthChangesClearTheSelectionAndTurnThePage) {
    calendar->gridView()->selectCellsFrom(day(2013, 1, 7), day(2013, 1, 9));
    calendar->setDate(PeriodMethods::today(), true);
    EXPECT_EQ(calendar->selectedCells().size(), 3u) << "the same date changes nothing";
    EXPECT_TRUE(delegate->events.empty());
    calendar->setDate(day(2013, 1, 20), true);
    EXPECT_TRUE(calendar->selectedCells().empty());
    EXPECT_EQ(delegate->events, std::vector<std::string>{"selection"}) << "no period change";
    delegate->events.clear();
    calendar->gridView()->selectCellsFrom(day(2013, 1, 7), day(2013, 1, 7));
    calendar->setDate(day(2013, 3, 5), true);
    settle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"selection", "period"}));
    EXPECT_EQ(calendar->beginPeriodDate(), day(2013, 3, 1));
}

TEST_F(BillsCalendarTest, PeriodBarArrowsRangeAndClear) {
    auto bar = PayCuePeriodView::make({65, 11, 190, 30});
    bar->setDelegate(delegate);
    root->view()->addSubview(bar);
    settle();
    EXPECT_EQ(bar->titleLabel()->text(), localizedString("JanuaryTitle") + ", 2013");
    bar->selectPeriodWithBeginDate(day(2012, 3, 1), day(2012, 3, 31));
    bar->leftButtonClick();
    EXPECT_EQ(bar->beginDate(), day(2012, 2, 1));
    EXPECT_EQ(bar->endDate(), day(2012, 2, 29));
    EXPECT_TRUE(delegate->events.empty()) << "the left arrow tells the delegate a moment later";
    settle();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"month"});

    delegate->events.clear();
    bar->selectCalendarPeriodWithBeginDate(day(2012, 2, 3), day(2012, 2, 7));
    EXPECT_TRUE(bar->showsRange());
    EXPECT_TRUE(bar->leftButton()->isHidden());
    EXPECT_FALSE(bar->clearButton()->isHidden());
    bar->selectCalendarPeriodWithBeginDate(day(2012, 2, 9), day(2012, 2, 9));
    EXPECT_EQ(bar->titleLabel()->text(),
              Formatters::shared().mediumDateNoTimeString(day(2012, 2, 9)));
    test::writeScreenshotIfAsked(*host, "bills_period_range");
    // A tap anywhere on the bar goes back to the month of the first range.
    host->tap(bar->convertPointToView(bar->bounds().center(), nullptr));
    settle();
    EXPECT_FALSE(bar->showsRange());
    EXPECT_EQ(bar->beginDate(), day(2012, 2, 1));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"clear"});
}

} // namespace
} // namespace ledrix
