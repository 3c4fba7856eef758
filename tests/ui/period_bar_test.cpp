// The period bar: its period by kind, stepping, filter mode and its look.
#include "ui/image_button.h"
#include "ui/period_view.h"

#include "ui/ui_test_support.h"

#include "logic/rules/formatters.h"
#include "logic/rules/period_methods.h"
#include "logic/zone_and_locale.h"

#include "store/text_lookup.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// Puts a period bar on a hosted window, chooses periods by kind and date, steps them with the
// arrows and checks the resulting days, title, frames and reports. The fixture attaches a counter
// as the bar's delegate before the bar goes on screen, so each later report adds to it. Arrow
// steps are made either by a tap or by calling the click method directly. Zone and locale are
// fixed for the fixture because the first day of a week depends on them.
struct ChangeCounter : UIPeriodViewDelegate {
    void periodValueChange() override { ++changes; }
    int changes = 0;
};

class PeriodBarTest : public test::UiTest {
protected:
    void SetUp() override {
        test::UiTest::SetUp();
        bar = std::make_shared<UIPeriodView>(platform::Rect{0, 60, 320, 44});
        counter = std::make_shared<ChangeCounter>();
        bar->setDelegate(counter);
        host->window().addSubview(bar);
        host->runUntilIdle();
    }
    // "begin/end" as day numbers of their months, e.g. "19.2-28.2".
    std::string period() const {
        // The year is left out, so a step into another year needs a separate check of the begin
        // date. A missing component would show as 0.
        const auto day = [](platform::Date date) {
            const auto c = platform::Calendar::currentCalendar().components(
                platform::CalendarUnit::month | platform::CalendarUnit::day, date);
            return std::to_string(c.day.value_or(0)) + "." + std::to_string(c.month.value_or(0));
        };
        return day(bar->beginDate()) + "-" + day(bar->endDate());
    }

    ZoneAndLocale place{"America/New_York", "en_US"};
    std::shared_ptr<UIPeriodView> bar;
    std::shared_ptr<ChangeCounter> counter;
};

TEST_F(PeriodBarTest, ANewBarShowsTheCurrentMonth) {
    EXPECT_EQ(bar->selectedIndex(), UIPeriodView::kMonth);
    EXPECT_EQ(bar->beginDate(), PeriodMethods::defaultMonthBeginDate());
    EXPECT_EQ(bar->endDate(), PeriodMethods::defaultMonthEndDate());
    EXPECT_FALSE(bar->titleLabel()->text().empty());
    // The delegate was set before the bar was shown, so this proves that setting up the first
    // period reports no change.
    EXPECT_EQ(counter->changes, 0);
}

TEST_F(PeriodBarTest, CustomPeriodsStepByTheirLengthInDays) {
    bar->selectPeriod(UIPeriodView::kCustom, local(2013, 3, 1), local(2013, 3, 10));
    // Both end days count: 1 to 10 March is 10 days, not 9.
    EXPECT_EQ(bar->periodLenght(), 10);
    host->tap(*bar->leftButton());
    // Ten days back from 1 March 2013 is 19 February, and the new period ends the day before the
    // old one began. Two steps right then pass 1-10 March and reach 11-20 March.
    EXPECT_EQ(period(), "19.2-28.2");
    host->tap(*bar->rightButton());
    host->tap(*bar->rightButton());
    EXPECT_EQ(period(), "11.3-20.3");
    // The selection itself is reported too: one call and three taps make four.
    EXPECT_EQ(counter->changes, 4);

    bar->selectPeriod(UIPeriodView::kCustom, local(2013, 1, 1), local(2013, 1, 31));
    bar->rightButtonClick();
    // A custom period keeps its 31 days even when it looks like a month: February 2013 gives 28 of
    // them and March the other 3.
    EXPECT_EQ(period(), "1.2-3.3");
    bar->selectPeriod(UIPeriodView::kCustom, local(2013, 5, 7), local(2013, 5, 7));
    bar->rightButtonClick();
    EXPECT_EQ(period(), "8.5-8.5");
    EXPECT_EQ(bar->titleLabel()->text(),
              Formatters::shared().stringFromBeginDate(bar->beginDate(), bar->endDate(), 320.0));
}

TEST_F(PeriodBarTest, UnitKindsTakeThePeriodHoldingTheDateAndStepByOneUnit) {
    // Without an end date the kind supplies both ends: 20 January becomes the whole of January,
    // and a step right gives February with its own 28 days.
    bar->selectPeriod(UIPeriodView::kMonth, local(2013, 1, 20), std::nullopt);
    EXPECT_EQ(period(), "1.1-31.1");
    bar->rightButtonClick();
    EXPECT_EQ(period(), "1.2-28.2");
    bar->selectPeriod(UIPeriodView::kYear, local(2013, 6, 5), std::nullopt);
    bar->leftButtonClick();
    EXPECT_EQ(period(), "1.1-31.12");
    // The short text reads the same for any year, so this line is what shows that the step went
    // from 2013 to 2012.
    EXPECT_EQ(bar->beginDate(), local(2012, 1, 1));

    // Wednesday 13 March 2013: the week starts on Sunday here and on Monday in Germany.
    bar->selectPeriod(UIPeriodView::kWeek, local(2013, 3, 13, 15), std::nullopt);
    EXPECT_EQ(period(), "10.3-16.3");
    {
        // Lives only inside these braces, so the German zone and locale apply to this one
        // selection and its check.
        ZoneAndLocale berlin("Europe/Berlin", "de_DE");
        bar->selectPeriod(UIPeriodView::kWeek, local(2013, 3, 13, 15), std::nullopt);
        EXPECT_EQ(period(), "11.3-17.3");
    }
    bar->selectPeriod(UIPeriodView::kDay, local(2013, 3, 13, 15), std::nullopt);
    bar->leftButtonClick();
    EXPECT_EQ(period(), "12.3-12.3");
}

TEST_F(PeriodBarTest, FilterModeShowsItsTitleAndATapOnItClears) {
    int clears = 0, periodTaps = 0;
    bar->addPeriodButtonTarget([&] { ++periodTaps; });
    host->tap(*bar->periodButton());
    EXPECT_EQ(periodTaps, 1);

    bar->addClearButtonTarget([&](platform::Control&) { ++clears; });
    // The title is given before filter mode is switched on, so the bar has it ready to show.
    bar->setFilterTitle("Groceries");
    bar->setShowFilter(true);
    host->runUntilIdle();
    EXPECT_EQ(bar->titleLabel()->text(), "Groceries");
    EXPECT_TRUE(bar->leftButton()->isHidden());
    EXPECT_TRUE(bar->rightButtonBackground()->isHidden());
    EXPECT_FALSE(bar->clearButton()->isHidden());
    // The clear button takes exactly the place of the right arrow, whose background is hidden in
    // this mode.
    EXPECT_EQ(bar->clearButton()->frame(), bar->rightButton()->frame());
    test::writeScreenshotIfAsked(*host, "period_bar_filter");
    // The same button as before, but in filter mode its tap goes to the clear action: clears rises
    // to 1 while periodTaps stays at 1.
    host->tap(*bar->periodButton());
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(periodTaps, 1);

    bar->setShowFilter(false);
    EXPECT_TRUE(bar->clearButton()->isHidden());
    EXPECT_FALSE(bar->leftButton()->isHidden());
    // Leaving filter mode must give the label back to the period; any text other than the filter's
    // passes.
    EXPECT_NE(bar->titleLabel()->text(), "Groceries");
}

TEST_F(PeriodBarTest, KindTitlesAndLook) {
    EXPECT_EQ(UIPeriodView::getItemAtIndex(2), localizedString("FiltrTypeMonthTitle"));
    EXPECT_EQ(UIPeriodView::getItemAtIndex(4), localizedString("CustomPeriodTitle"));
    // An index beyond the kinds, on either side, gives an empty string and not an error.
    EXPECT_EQ(UIPeriodView::getItemAtIndex(5), "");
    EXPECT_EQ(UIPeriodView::getItemAtIndex(-1), "");

    host->window().setBackgroundColor(platform::Color::rgba255(102, 60, 30));
    bar->selectPeriod(UIPeriodView::kCustom, local(2013, 3, 1), local(2013, 3, 10));
    host->runUntilIdle();
    // Square arrows inside the bar's ends, the text between them.
    EXPECT_EQ(bar->leftButtonBackground()->frame(), (platform::Rect{9, 7, 30, 30}));
    // The right arrow mirrors the left one: 320 - 9 - 30 = 281. With 7 points above and below, 30
    // fills the bar's height of 44.
    EXPECT_EQ(bar->rightButtonBackground()->frame(), (platform::Rect{281, 7, 30, 30}));
    // 30 points stay free on each side, 30 + 260 + 30 = 320, which centres the title in the bar.
    EXPECT_EQ(bar->titleLabel()->frame(), (platform::Rect{30, 7, 260, 30}));
    test::writeScreenshotIfAsked(*host, "period_bar");
}

} // namespace
} // namespace ledrix
