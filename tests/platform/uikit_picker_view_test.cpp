// Picker views and date pickers: component geometry, row views made only for the rows that show
// and reused, a turned wheel settling on a row and reporting it, and a date picker held within
// its limits in date and time mode.
#include "uikit_fixture.h"

#include "platform/foundation/calendar.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/picker_view.h"

#include <gtest/gtest.h>

namespace {

using ledrix::test::ViewTest;
using namespace platform;

// Data source and delegate in one, with the two ways of filling a wheel: component 0 gives titles,
// component 1 gives its own labels. It counts the labels made and reused and logs the reported
// selections.
class Accounts : public PickerViewDataSource, public PickerViewDelegate {
public:
    // Row counts of components 0 and 1. The test changes the first while the picker is in use, and
    // the picker learns of it through a reload.
    int titled = 10;
    int drawn = 100;
    // These two counters concern component 1 alone, as component 0 returns before reaching them.
    int viewsMade = 0;
    int viewsReused = 0;
    // Reported selections as "component:row", so "0:2" is row 2 of the first wheel.
    std::vector<std::string> selected;

    int numberOfComponentsInPickerView(PickerView&) override { return 2; }
    int pickerViewNumberOfRowsInComponent(PickerView&, int component) override {
        return component == 0 ? titled : drawn;
    }
    std::optional<double> pickerViewWidthForComponent(PickerView&, int component) override {
        return component == 0 ? 200.0 : 100.0;
    }
    std::optional<std::string> pickerViewTitleForRowForComponent(PickerView&, int row,
                                                                 int) override {
        return "Account " + std::to_string(row);
    }
    std::shared_ptr<View>
    pickerViewViewForRowForComponentReusingView(PickerView&, int row, int component,
                                                std::shared_ptr<View> reusing) override {
        // Without a view the picker shows the row's title instead.
        if (component == 0)
            return nullptr;
        // The cast gives null both when there is nothing to reuse and when the view is no label; a
        // new label is made in either case.
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (label)
            ++viewsReused;
        else {
            ++viewsMade;
            label = std::make_shared<Label>(Rect{0, 0, 90, 44});
        }
        // Set on both paths, since a reused label still carries the number of its former row.
        label->setText(std::to_string(row));
        return label;
    }
    void pickerViewDidSelectRowInComponent(PickerView&, int row, int component) override {
        selected.push_back(std::to_string(component) + ":" + std::to_string(row));
    }
};

// Adds the gestures that the picker and date picker tests share.
class PickerTest : public ViewTest {
protected:
    // A finger turns a wheel by `distance` points and holds still before lifting, so the wheel
    // settles without gliding.
    void turn(Point from, double distance) {
        // The finger moves in six equal steps 0.03 seconds apart. A negative distance goes up and
        // brings in later rows; -44 is one row.
        auto touches = host->touchesDown({from});
        for (int step = 1; step <= 6; ++step) {
            host->advance(0.03);
            host->touchesMove(touches, {{from.x, from.y + distance * step / 6}});
        }
        // The pause and a last move to the same point leave the finger without speed when it
        // lifts.
        host->advance(0.3);
        host->touchesMove(touches, {{from.x, from.y + distance}});
        host->touchesUp(touches);
        // Gives the wheel time to settle and report before the caller checks anything.
        host->advance(1);
        host->runUntilIdle();
    }
    Point componentCenter(PickerView& picker, int component) {
        // Converting to no view gives window coordinates, which the host's touches use.
        return picker.convertPointToView(picker.frameOfComponent(component).center(), nullptr);
    }
};

TEST_F(PickerTest, ComponentsRowsAndATurnedWheelSettlingOnARow) {
    auto model = std::make_shared<Accounts>();
    auto picker = std::make_shared<PickerView>(Rect{0, 264, 320, 216});
    picker->setDataSource(model);
    picker->setDelegate(model);
    picker->setShowsSelectionIndicator(true);
    window().addSubview(picker);
    host->runUntilIdle();

    EXPECT_EQ(picker->numberOfComponents(), 2);
    // The wheels take 200 + 4 + 100 = 304 of the 320 points, with 4 as the gap between them; the
    // remaining 16 are split into margins of 8.
    EXPECT_EQ(picker->frameOfComponent(0), Rect(8, 0, 200, 216));
    EXPECT_EQ(picker->frameOfComponent(1), Rect(212, 0, 100, 216));
    EXPECT_EQ(picker->rowSizeForComponent(0), (Size{200, 44}));
    // The bar is one row high and centred: (216 - 44) / 2 = 86.
    EXPECT_EQ(picker->selectionIndicatorFrame(), Rect(0, 86, 320, 44));
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);

    // The selected row stands under the bar; only the rows that show have views.
    auto first = picker->viewForRowForComponent(0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->convertRectToView(first->bounds(), picker.get()), Rect(8, 86, 200, 44));
    // With row 0 under the bar, rows 0 to 2 reach into the 216 points, so a few labels suffice for
    // a hundred rows.
    EXPECT_LE(model->viewsMade, 4);
    EXPECT_NE(host->dumpViewTree().find("\"Account 1\""), std::string::npos);

    // Selecting in code moves the wheel and tells nobody; scrolled-out views come back.
    picker->selectRowInComponent(50, 1, false);
    host->runUntilIdle();
    EXPECT_EQ(picker->selectedRowInComponent(1), 50);
    auto fifty = picker->viewForRowForComponent(50, 1);
    ASSERT_TRUE(fifty);
    EXPECT_EQ(static_cast<Label&>(*fifty).text(), "50");
    EXPECT_GT(model->viewsReused, 0);
    // Around row 50 five rows show, two of them above the bar, yet the total stays low because
    // earlier labels are used again.
    EXPECT_LE(model->viewsMade, 8);
    EXPECT_TRUE(model->selected.empty());

    // A person turns the first wheel up by two rows.
    turn(componentCenter(*picker, 0), -88);
    // 88 points are two rows of 44. The single entry shows that the rows passed on the way are not
    // reported.
    EXPECT_EQ(model->selected, (std::vector<std::string>{"0:2"}));
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    auto two = picker->viewForRowForComponent(2, 0);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->convertRectToView(two->bounds(), picker.get()).minY(), 86);

    // Turned past the end it settles on the last row.
    turn(componentCenter(*picker, 0), -2000);
    // Row 9 is the last of ten, though the finger travelled far more than nine rows.
    EXPECT_EQ(model->selected.back(), "0:9");

    // Reloading with fewer rows keeps the selection within them.
    model->titled = 3;
    picker->reloadComponent(0);
    // Row 9 no longer exists, so the selection drops to the last of the three rows; with no rows
    // at all it becomes -1.
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    model->titled = 0;
    picker->reloadComponent(0);
    EXPECT_EQ(picker->selectedRowInComponent(0), -1);
}

// Builds a date in the default time zone with the seconds set to 0, so that equal parts compare as
// equal dates. The result is dereferenced at once, so the parts must name a date that exists.
Date localDate(int year, int month, int day, int hour = 12, int minute = 0) {
    DateComponents parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    parts.hour = hour;
    parts.minute = minute;
    parts.second = 0;
    return *Calendar(TimeZone::defaultTimeZone()).dateFromComponents(parts);
}

// Puts a date picker in the window and keeps the date it holds at each change event.
class DatePickerTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        picker = std::make_shared<DatePicker>(Rect{0, 264, 320, 216});
        // The tests rely on this locale for the order month, day, year and for the twelve-hour
        // clock.
        picker->setLocale(Locale("en_US"));
        picker->addAction(
            [this](Control& c) { changes.push_back(static_cast<DatePicker&>(c).date()); },
            ControlEventValueChanged);
        window().addSubview(picker);
    }
    // Finds a column by its meaning, so the tests need not know its position. The mode must have
    // the column; otherwise the result is one past the last component.
    int column(DatePicker::Column wanted) {
        const auto& columns = picker->columns();
        return static_cast<int>(std::find(columns.begin(), columns.end(), wanted) -
                                columns.begin());
    }
    Point wheel(DatePicker::Column wanted) {
        return componentCenter(*picker->pickerView(), column(wanted));
    }
    std::shared_ptr<DatePicker> picker;
    std::vector<Date> changes;
};

TEST_F(DatePickerTest, DateModeKeepsTheDayInTheMonthAndTheDateWithinItsLimits) {
    using Column = DatePicker::Column;
    picker->setMinimumDate(localDate(2013, 1, 1, 0, 0));
    picker->setMaximumDate(localDate(2013, 3, 15, 12, 0));
    picker->setDate(localDate(2013, 1, 31, 9, 30));
    host->runUntilIdle();
    EXPECT_EQ(picker->columns(), (std::vector<Column>{Column::Month, Column::Day, Column::Year}));
    auto& wheels = *picker->pickerView();
    // Month and day rows count from 0, so January is row 0 and the 31st is row 30. The year is
    // checked by its title, which needs no knowledge of where its rows begin.
    EXPECT_EQ(wheels.selectedRowInComponent(column(Column::Month)), 0);
    EXPECT_EQ(wheels.selectedRowInComponent(column(Column::Day)), 30);
    EXPECT_EQ(picker->titleForRowInColumn(wheels.selectedRowInComponent(column(Column::Year)),
                                          Column::Year),
              "2013");

    // January 31 turned to February: the 28th, with the time of day kept.
    turn(wheel(Column::Month), -44);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], localDate(2013, 2, 28, 9, 30));
    // The day wheel has to roll from row 30 back to row 27, for the 28th, after the change was
    // reported.
    host->advance(1);
    EXPECT_EQ(wheels.selectedRowInComponent(column(Column::Day)), 27);

    // Past the maximum it springs back to it.
    turn(wheel(Column::Month), -88);
    ASSERT_EQ(changes.size(), 2u);
    // Two rows on from February 28 would be April 28, beyond the maximum, so the date becomes
    // March 15 at 12:00, and this limit is what the one event reports.
    EXPECT_EQ(changes[1], localDate(2013, 3, 15, 12, 0));
    host->advance(1);
    // The wheels must follow the corrected date: March is row 2 and the 15th is row 14.
    EXPECT_EQ(wheels.selectedRowInComponent(column(Column::Month)), 2);
    EXPECT_EQ(wheels.selectedRowInComponent(column(Column::Day)), 14);

    // Set from code, a date outside is held to the limit without an event.
    picker->setDate(localDate(2012, 6, 1));
    // June 2012 lies before the minimum, so the date becomes that limit; the count staying at 2
    // shows that no event was sent.
    EXPECT_EQ(picker->date(), localDate(2013, 1, 1, 0, 0));
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(DatePickerTest, TimeModeTurnsHoursAndMinutesOfTheSameDay) {
    using Column = DatePicker::Column;
    // The mode replaces the columns, so the wheels are looked up after this and after the host has
    // settled.
    picker->setDatePickerMode(DatePickerMode::Time);
    picker->setDate(localDate(2013, 1, 16, 15, 5));
    host->runUntilIdle();
    EXPECT_EQ(picker->columns(),
              (std::vector<Column>{Column::Hour, Column::Minute, Column::Meridiem}));
    auto& wheels = *picker->pickerView();
    // 15:05 reads as 3, 05 and PM. Hour and minute are checked by their titles, so the test does
    // not depend on how those rows are numbered.
    EXPECT_EQ(picker->titleForRowInColumn(wheels.selectedRowInComponent(0), Column::Hour), "3");
    EXPECT_EQ(picker->titleForRowInColumn(wheels.selectedRowInComponent(1), Column::Minute), "05");
    EXPECT_EQ(wheels.selectedRowInComponent(2), 1); // PM

    turn(wheel(Column::Minute), -44);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], localDate(2013, 1, 16, 15, 6));
    // Turning down by one row goes from PM to AM: 15:06 becomes 3:06 with the day and the minute
    // unchanged.
    turn(wheel(Column::Meridiem), 44);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], localDate(2013, 1, 16, 3, 6));
}

} // namespace
