// The bills tab: its lists and section totals, the calendar marks, the filter, paying and taking
// back from a row, page turns during a load, the stored mode, adding on a picked day or in
// another month, and the search. The virtual clock stands at Wednesday 2013-01-16 10:00 in New
// York.
#include "bills_test_support.h"

#include "budget/bills_view_controller.h"
#include "budget/pay_cue_section_header.h"
#include "budget/pay_cue_transaction_cell.h"

#include "logic/rules/period_methods.h"
#include "logic/rules/rounding_methods.h"
#include "store/settings_handler.h"

#include "platform/foundation/calendar.h"
#include "platform/uikit/application.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_bar.h"

namespace ledrix {
namespace {

using platform::Date;

// Drives the bills screen as a user and its table would: openBills pushes it on the navigation
// stack, the helpers read rows, sections and cells through the table's own callbacks, and taps go
// through the headless host. A change takes effect in two steps, since loads, payments and
// searches run on after the call that starts them. Checks placed before settle() see the work in
// progress, and checks after it see the result. Expected dates and totals follow from the
// fixture's virtual clock, and bills posted or planned through the base class supply the rows.
class BillsViewControllerTest : public test::BillsScreensTest {
protected:
    // The mode goes into the settings before the screen exists, because the screen takes its mode
    // from there when it opens. The logic is attached before the push, so the first load can run,
    // and settle() lets that load finish before the caller looks at any list.
    std::shared_ptr<BillsViewController> openBills(bool calendarMode) {
        store->settingsHandler()->setShowPayCueCalendar(calendarMode);
        auto screen = std::make_shared<BillsViewController>();
        screen->attachLogic();
        push(screen);
        settle();
        return screen;
    }
    // Reads a section as the table does: first the row count, then the item of each row. The
    // section is a position among the sections now shown, not a fixed group, so with a filter on,
    // section 0 is whichever list the filter left.
    static std::vector<std::shared_ptr<Transaction>> rows(BillsViewController& screen,
                                                          int section) {
        std::vector<std::shared_ptr<Transaction>> found;
        const int count = screen.tableViewNumberOfRowsInSection(*screen.table(), section);
        for (int row = 0; row < count; ++row)
            found.push_back(screen.getItem({section, row}));
        return found;
    }
    // The rows of a list other than opening balances and adjustments.
    static BillsViewController::Transactions bills(const BillsViewController::Transactions& list) {
        BillsViewController::Transactions found;
        for (const auto& t : list)
            if (t->typeIdentifier() < 7)
                found.push_back(t);
        return found;
    }
    static int sections(BillsViewController& screen) {
        return screen.numberOfSectionsInTableView(*screen.table());
    }
    // Section titles are compared as whole strings, so the expected amount has to pass through the
    // same rounding and currency sign.
    static std::string money(double amount) {
        return RoundingMethods::bankingRoundingString(amount, "$");
    }
    // Taps the filter control at x (in the control).
    void tapFilter(BillsViewController& screen, double x) {
        const auto& control = *screen.segmentedControl();
        host->tap(control.convertPointToView({x, 17}, nullptr));
        settle();
    }
    // Asks the data source for the cell, and gives null when the cell is of another class, so
    // callers assert the result before they use it.
    std::shared_ptr<PayCueTransactionTableViewCell> cellFor(BillsViewController& screen,
                                                            const platform::IndexPath& path) {
        return std::dynamic_pointer_cast<PayCueTransactionTableViewCell>(
            screen.tableViewCellForRowAtIndexPath(*screen.table(), path));
    }
};

TEST_F(BillsViewControllerTest, ListModeShowsTheGroupsWithTheirTotals) {
    post(1, 100, at(-3 * 86400));
    post(0, 30, at(-2 * 86400));
    post(2, 55, at(-86400));
    // Forty days before 16 January is 7 December, so the weekly dates are 7, 14, 21 and 28
    // December, then 4, 11, 18 and 25 January. The first six lie before now and the last two after
    // it; 1 February falls outside the shown month.
    auto rent = addPlan(Transaction::kPlanned, at(-40 * 86400 + 60), Periodicity::kWeekly);
    auto screen = openBills(false);

    // The income of 100 less the expense of 30 gives 70 from two bills. Counting the transfer of
    // 55 would make it three.
    EXPECT_EQ(screen->registeredSectionHeader()->title(),
              localizedString("PaidTitle") + " (2): " + money(70))
        << "a transfer is neither counted nor summed";
    ASSERT_EQ(sections(*screen), 3);
    EXPECT_EQ(screen->tableViewViewForHeaderInSection(*screen->table(), 0),
              screen->overdueSectionHeader());
    EXPECT_EQ(screen->tableViewViewForHeaderInSection(*screen->table(), 1),
              screen->plannedSectionHeader());
    EXPECT_EQ(screen->tableViewViewForHeaderInSection(*screen->table(), 2),
              screen->registeredSectionHeader());
    // Overdue occurrences of earlier months are listed too.
    const auto overdue = rows(*screen, 0);
    ASSERT_EQ(overdue.size(), 6u) << "weekly from 7 December to 11 January";
    EXPECT_LT(*overdue[0]->date(), *overdue[1]->date()) << "overdue ascending";
    EXPECT_EQ(rows(*screen, 1).size(), 2u) << "18 and 25 January";
    // The paid list is kept whole for the later comparison with the filtered list, while the count
    // of three is taken without system rows.
    const auto paid = rows(*screen, 2);
    ASSERT_EQ(bills(paid).size(), 3u);
    EXPECT_EQ(bills(paid).front()->typeIdentifier(), 2) << "paid newest first";
    // The index equals the size of the list, one past its last row, and must give an empty item
    // instead of reading beyond the end.
    EXPECT_FALSE(screen->getItem({2, static_cast<int>(paid.size())}))
        << "a row beyond its list has no item";
    test::writeScreenshotIfAsked(*host, "bills_list");

    // The filter: a touch at x 300 selects paid, at x 78 overdue; outside every segment nothing.
    tapFilter(*screen, 300);
    EXPECT_EQ(screen->filter(), 3);
    ASSERT_EQ(sections(*screen), 1);
    // With one group left, the paid list moves from section 2 to section 0. Its items and their
    // order must match the unfiltered list exactly.
    EXPECT_EQ(rows(*screen, 0), paid);
    tapFilter(*screen, 78);
    EXPECT_EQ(screen->filter(), 1);
    EXPECT_EQ(rows(*screen, 0), overdue);
    tapFilter(*screen, 1);
    EXPECT_EQ(screen->filter(), 1) << "the left edge is outside every segment";
    test::writeScreenshotIfAsked(*host, "bills_filter_overdue");
    tapFilter(*screen, 160);
    EXPECT_EQ(screen->filter(), 2);
    EXPECT_EQ(sections(*screen), 1);
    // An occurrence is not the plan itself: it carries the plan's key, which ties the row to the
    // rent plan.
    EXPECT_EQ(rows(*screen, 0).front()->planPrimaryKey(), rent->primaryKey());
}

TEST_F(BillsViewControllerTest, TotalsAreAddedInDoublePrecision) {
    auto screen = openBills(false);
    // Posted after the screen has opened, so the title checked below comes from a refresh and not
    // from the first load.
    post(1, 1234567.89, at(-86400));
    transactions->perform();
    settle();
    EXPECT_EQ(screen->registeredSectionHeader()->title(),
              localizedString("PaidTitle") + " (1): " + money(1234567.89));
    // The literal digits are checked as well, because the comparison above would still pass if the
    // shared formatting helper lost the same cents on both sides.
    EXPECT_NE(screen->registeredSectionHeader()->title().find("1,234,567.89"), std::string::npos);
}

// Both kinds of plan are tried a minute before and a minute after now. A planned occurrence turns
// overdue at its exact time, even on the same day, while an automatic one counts as due soon on
// either side.
TEST_F(BillsViewControllerTest, GroupsOfPlannedAndAutomaticOccurrences) {
    auto planned = addPlan(Transaction::kPlanned, at(-40 * 86400));
    auto automatic = addPlan(Transaction::kAutomatic, at(-40 * 86400));
    const Date now = Date::now();
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> item;
        int overdue, dueSoon;
    };
    // The occurrences are made for explicit dates, so the start of the plans forty days back has
    // no bearing on the outcome.
    const std::vector<Case> cases = {
        {"planned a minute ago", occurrence(planned, at(-60)), 1, 0},
        {"planned in a minute", occurrence(planned, at(60)), 0, 1},
        {"automatic a minute ago", occurrence(automatic, at(-60)), 0, 1},
        {"automatic in a minute", occurrence(automatic, at(60)), 0, 1},
    };
    for (const auto& c : cases) {
        const BillsViewController::Transactions list{c.item};
        // Section types run opposite to the list order: 2 is overdue and 1 is due soon. They are
        // not the filter's numbers, where 1 is overdue and 2 is due.
        EXPECT_EQ(BillsViewController::sectionTotal(list, 2, now).count, c.overdue) << c.name;
        EXPECT_EQ(BillsViewController::sectionTotal(list, 1, now).count, c.dueSoon) << c.name;
    }
}

TEST_F(BillsViewControllerTest, CalendarMarksOverdueOnlyUpToTodayAndIgnoresSystemRows) {
    // Opening balance of the wallet is dated before; put one on the 10th alone.
    auto opening = make(7, 50, PeriodMethods::dateByAddingDays(PeriodMethods::today(), -6));
    ASSERT_TRUE(transactions->addObject(opening));
    // The daily plan starts on 14 January, which makes the 14th and 15th overdue and the 17th due.
    // The paid expense goes on the 13th, before the plan begins, so its green mark stands by
    // itself.
    addPlan(Transaction::kPlanned, at(-2 * 86400), Periodicity::kDaily);
    post(0, 12, at(-86400 * 3));
    auto screen = openBills(true);
    ASSERT_TRUE(screen->calendarShow());
    const auto& calendar = *screen->calendarView();
    const Date today = PeriodMethods::today();
    // Finds a day's cell by its distance from today; negative numbers are past days.
    auto cell = [&](int days) {
        return calendar.gridView()->cellByDate(PeriodMethods::dateByAddingDays(today, days));
    };
    EXPECT_TRUE(cell(-2)->showRed());
    EXPECT_TRUE(cell(-1)->showRed());
    EXPECT_FALSE(cell(1)->showRed()) << "a future day is never red";
    EXPECT_TRUE(cell(1)->showBlue());
    EXPECT_TRUE(cell(-3)->showGreen());
    EXPECT_FALSE(cell(-6)->showGreen() || cell(-6)->showRed() || cell(-6)->showBlue())
        << "an opening balance alone marks nothing";
    EXPECT_EQ(cell(-1)->markerImageName(), "markerRed.png");
    // The flat list of calendar mode holds the overdue, due and paid lists one after another.
    EXPECT_EQ(sections(*screen), 1);
    // One flat list has no group headers, so the header takes no height.
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*screen->table(), 0), 0);
    const auto& lists = *screen->lists();
    // The sizes must add up exactly, so a bill missing from the flat list or listed twice would
    // show here.
    EXPECT_EQ(lists.all.size(),
              lists.overdue.size() + lists.planned.size() + lists.registered.size());
    test::writeScreenshotIfAsked(*host, "bills_calendar");

    // Picking a day restricts the lists to it and shows the day in the period bar.
    host->tap(calendar.gridView()->convertPointToView(cell(-1)->frame().center(), nullptr));
    settle();
    ASSERT_EQ(calendar.selectedCells().size(), 1u);
    EXPECT_EQ(calendar.selectedCells().front(), cell(-1));
    host->advance(0.02); // the lists follow the picked days a moment later
    settle();
    EXPECT_TRUE(screen->periodView()->showsRange());
    ASSERT_EQ(screen->lists()->overdue.size(), 1u);
    // The occurrence falls at 10:00, so its time of day is dropped before it is compared with the
    // plain calendar day.
    EXPECT_EQ(PeriodMethods::calendarDate(*screen->lists()->overdue.front()->date()),
              PeriodMethods::dateByAddingDays(today, -1));
    test::writeScreenshotIfAsked(*host, "bills_calendar_day");
    // Clearing the range has to undo three things together: the period bar's range, the selected
    // cells and the restriction of the lists. More than one overdue bill shows that the whole
    // month is back.
    screen->periodView()->clearButtonClick();
    settle();
    EXPECT_FALSE(screen->periodView()->showsRange());
    EXPECT_TRUE(calendar.selectedCells().empty());
    EXPECT_GT(screen->lists()->overdue.size(), 1u);
}

TEST_F(BillsViewControllerTest, PayingAndTakingBackFromTheRow) {
    // Starting two days ago at 11:00, the daily plan has occurrences on the 14th and 15th behind
    // the clock. Today's is still an hour ahead, so exactly two are overdue and the icon badge
    // shows 2.
    auto plan = addPlan(Transaction::kPlanned, at(-2 * 86400 + 3600), Periodicity::kDaily);
    auto screen = openBills(false);
    auto& application = platform::Application::sharedApplication();
    ASSERT_EQ(rows(*screen, 0).size(), 2u);
    EXPECT_EQ(application.applicationIconBadgeNumber(), 2);

    auto cell = cellFor(*screen, {0, 0});
    ASSERT_TRUE(cell);
    const auto item = cell->registerCheckButton()->item();
    // Type 2 is the overdue look of the cell. The same row turns to 0, the paid look, once the
    // button is pressed.
    EXPECT_EQ(cell->shownSectionType(), 2);
    // Two quick taps pay once: the button takes no touches while the payment runs.
    cell->registerCheckButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // Checked before settle(), while the payment still runs: one payment is counted and the button
    // is closed to touches, which is what keeps a second tap from paying again.
    EXPECT_EQ(screen->paymentsInFlight(), 1);
    EXPECT_FALSE(cell->registerCheckButton()->isUserInteractionEnabled());
    // The row is asked for again before the payment ends; it already looks paid although the lists
    // have not been reloaded.
    EXPECT_EQ(cellFor(*screen, {0, 0})->shownSectionType(), 0) << "green at once";
    settle();
    EXPECT_EQ(screen->paymentsInFlight(), 0);
    EXPECT_EQ(screen->lists()->overdue.size(), 1u);
    ASSERT_EQ(bills(screen->lists()->registered).size(), 1u);
    const auto paid = bills(screen->lists()->registered).front();
    EXPECT_EQ(paid->transactionClassType(), Transaction::kRegistered);
    // Counts the stored registered transactions and not the rows, so a double payment would be
    // found even if the list hid it.
    EXPECT_EQ(stored(Transaction::kRegistered).size(), 1u) << "paid once";
    // The plan is an expense of 10, so it enters the paid total with a minus sign.
    EXPECT_EQ(screen->registeredSectionHeader()->title(),
              localizedString("PaidTitle") + " (1): " + money(-10));
    EXPECT_EQ(application.applicationIconBadgeNumber(), 1);

    // Taking it back returns it to the overdue group.
    const int paidSection = sections(*screen) - 1;
    const auto paidRows = rows(*screen, paidSection);
    // The paid section may also hold system rows, so the row is found by the identity of its
    // transaction. From here on the name at is the iterator and hides the fixture's date helper.
    const auto at = std::find(paidRows.begin(), paidRows.end(), paid);
    ASSERT_NE(at, paidRows.end());
    auto paidCell = cellFor(*screen, {paidSection, static_cast<int>(at - paidRows.begin())});
    ASSERT_TRUE(paidCell);
    ASSERT_FALSE(paidCell->registerCheckButton()->isHidden());
    // The same button handler takes a paid bill back: the stored transaction goes, the occurrence
    // is overdue again and the badge returns to 2.
    screen->checkButtonClick(*paidCell->registerCheckButton());
    settle();
    EXPECT_TRUE(bills(screen->lists()->registered).empty());
    EXPECT_EQ(screen->lists()->overdue.size(), 2u);
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
    EXPECT_EQ(application.applicationIconBadgeNumber(), 2);
    (void)plan;
    (void)item;
}

TEST_F(BillsViewControllerTest, APageTurnDuringALoadEndsWithTheNewMonth) {
    post(0, 10, at(-86400));
    // Forty days after 16 January is 25 February, so each of the two months holds exactly one of
    // the bills and the sum tells which month was loaded.
    post(0, 20, at(40 * 86400));
    auto screen = openBills(true);
    ASSERT_EQ(bills(screen->lists()->registered).size(), 1u);
    // The second load is started and the page turned with no settle() between them, so January's
    // load is still pending when February is asked for. Its late result must neither replace
    // February's list nor be added to it.
    screen->loadData();
    screen->periodView()->rightButtonClick();
    settle();
    const auto paid = bills(screen->lists()->registered);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_DOUBLE_EQ(paid.front()->sum(), 20);
    // The table may have no load indicator at all; if there is one, it must be hidden once the
    // newer load has ended.
    EXPECT_FALSE(screen->table()->loadIndicatorView() &&
                 screen->table()->loadIndicatorView()->show());
    EXPECT_EQ(screen->periodView()->beginDate(), screen->calendarView()->beginPeriodDate());
}

TEST_F(BillsViewControllerTest, TheModeSurvivesARestartTheFilterDoesNot) {
    auto screen = openBills(false);
    tapFilter(*screen, 300);
    ASSERT_EQ(screen->filter(), 3);
    // Folding out the calendar keeps the paid filter, whose name then appears in the filter label.
    // The new mode is written to the settings at once, not when the screen closes.
    screen->calendarFoldingButtonClick();
    settle();
    EXPECT_TRUE(screen->calendarShow());
    EXPECT_TRUE(store->settingsHandler()->showPayCueCalendar());
    EXPECT_EQ(screen->filterLabel()->text(), localizedString("PaidTitle"));
    EXPECT_FALSE(screen->searchBar()) << "no search in calendar mode";
    navigation->popViewControllerAnimated(false);
    settle();

    // Built by hand and not through openBills, which would overwrite the stored mode that this
    // second screen has to pick up.
    auto again = std::make_shared<BillsViewController>();
    again->attachLogic();
    push(again);
    EXPECT_TRUE(again->calendarShow());
    // Filter 0 means that no group is singled out; the earlier choice of 3 belonged to the closed
    // screen.
    EXPECT_EQ(again->filter(), 0);
    again->calendarFoldingButtonClick();
    settle();
    EXPECT_FALSE(again->calendarShow());
    EXPECT_FALSE(store->settingsHandler()->showPayCueCalendar());
    EXPECT_TRUE(again->searchBar());
}

TEST_F(BillsViewControllerTest, AddingTakesThePickedDayOrTodayIntoTheShownMonth) {
    auto screen = openBills(true);
    const Date now = Date::now();
    EXPECT_EQ(screen->newTransactionDate(), now);
    // A picked day from tomorrow on: that day at the current time of day.
    const Date tomorrow = PeriodMethods::dateByAddingDays(PeriodMethods::today(), 1);
    screen->calendarView()->gridView()->selectCellsFrom(tomorrow, tomorrow);
    // The picked day gives 17 January and the clock gives 10:00, so the result is exactly one day
    // after now.
    EXPECT_EQ(screen->newTransactionDate(), Date(now.timeIntervalSince1970() + 86400));
    screen->addButtonClick();
    settle();
    auto form =
        std::dynamic_pointer_cast<TransactionEditViewController>(navigation->topViewController());
    ASSERT_TRUE(form);
    // The form must receive the same date that the screen worked out, not fall back to today.
    EXPECT_EQ(form->date(), Date(now.timeIntervalSince1970() + 86400));
    navigation->popViewControllerAnimated(false);
    settle();

    // A new transaction saved in another month turns the calendar to it; other senders are not
    // heeded.
    const Date march = PeriodMethods::dateByAddingDays(PeriodMethods::today(), 50);
    // Fifty days on is 7 March. Coming from the root screen, the date is ignored and the calendar
    // stays on January; the same date from the form turns it to March.
    screen->baseViewControllerItemSelected(*root, std::any(march));
    settle();
    EXPECT_EQ(screen->calendarView()->beginPeriodDate(), PeriodMethods::defaultMonthBeginDate());
    screen->baseViewControllerItemSelected(*form, std::any(march));
    settle();
    EXPECT_EQ(screen->calendarView()->beginPeriodDate(),
              PeriodMethods::beginPeriodDate(march, CalendarUnit::month));
    EXPECT_EQ(screen->periodView()->beginDate(), screen->calendarView()->beginPeriodDate());
}

TEST_F(BillsViewControllerTest, TheThirtyFirstTakenIntoAThirtyDayMonthRunsOn) {
    advance(15 * 86400); // Thursday 31 January 2013
    auto screen = openBills(true);
    // Three page turns lead from January to April. Day 31 is carried into a month that ends on the
    // 30th, so the date runs over to 1 May and is not cut back to 30 April.
    for (int i = 0; i < 3; ++i) {
        screen->periodView()->rightButtonClick();
        settle();
    }
    const auto parts = platform::Calendar::currentCalendar().components(
        platform::CalendarUnit::month | platform::CalendarUnit::day, screen->newTransactionDate());
    EXPECT_EQ(parts.month, 5) << "April has 30 days";
    EXPECT_EQ(parts.day, 1);
}

TEST_F(BillsViewControllerTest, SearchShowsMatchesAndReleasesTouches) {
    post(0, 12.5, at(-86400), "Coffee beans");
    post(0, 8, at(-2 * 86400), "Coffee cup");
    post(0, 40, at(-3 * 86400), "Books");
    auto screen = openBills(false);
    auto& application = platform::Application::sharedApplication();
    ASSERT_TRUE(screen->searchBar());
    ASSERT_TRUE(screen->searchController());
    // Typed into the bar as a person would; the search button searches.
    const platform::Point bar =
        screen->searchBar()->convertPointToView(screen->searchBar()->bounds().center(), nullptr);
    // The script reports trouble as text, so an empty string means that each step ran. Tapping
    // first gives the bar the focus that typing needs.
    ASSERT_EQ(runScript("tap " + std::to_string(int(bar.x)) + "," + std::to_string(int(bar.y)) +
                        "\ntype \"Books\"\n"),
              "");
    ASSERT_TRUE(screen->isSearchActive());
    settle();
    EXPECT_FALSE(screen->notFoundView()->superview()) << "typed, but not searched for yet";
    screen->searchBarSearchButtonClicked(*screen->searchBar());
    // Touches are blocked from the moment the search starts, so this is checked before settle().
    EXPECT_TRUE(application.isIgnoringInteractionEvents());
    // A newer search replaces the older one still running; touches are released once.
    screen->searchBar()->setText("Coffee");
    screen->searchBarSearchButtonClicked(*screen->searchBar());
    settle();
    EXPECT_FALSE(application.isIgnoringInteractionEvents());
    EXPECT_FALSE(screen->touchesBlockedBySearch());
    ASSERT_EQ(screen->searchResultArray().size(), 2u);
    for (const auto& t : screen->searchResultArray())
        EXPECT_NE(t->description().find("Coffee"), std::string::npos);
    test::writeScreenshotIfAsked(*host, "bills_search");

    // Typing adds to the text in the bar, giving "Coffee and more", which no description contains.
    // Return starts the search just as the search button does.
    ASSERT_EQ(runScript("type \" and more\"\nkey Return\n"), "");
    settle();
    EXPECT_TRUE(screen->searchResultArray().empty());
    EXPECT_TRUE(screen->notFoundView()->superview());
    EXPECT_FALSE(application.isIgnoringInteractionEvents());
    test::writeScreenshotIfAsked(*host, "bills_search_not_found");

    screen->searchController()->setActive(false);
    settle();
    // Some of the work of leaving the search follows a moment later, so the clock is moved on
    // before the bar and the touches are checked.
    host->advance(0.02);
    settle();
    EXPECT_FALSE(screen->isSearchActive());
    EXPECT_FALSE(application.isIgnoringInteractionEvents());
    EXPECT_FALSE(screen->notFoundView()->superview());
    EXPECT_TRUE(screen->searchBar()) << "a new bar takes the used one's place";
}

} // namespace
} // namespace ledrix
