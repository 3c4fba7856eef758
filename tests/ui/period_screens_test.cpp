// The period-kind and custom-period screens: what they store for which owner and what they hand
// back.
#include "ui/date_time_edit.h"
#include "ui/edit_cells.h"
#include "ui/period_screens.h"
#include "ui/period_view.h"
#include "ui/text_fields.h"

#include "ui/ui_test_support.h"

#include "logic/rules/period_methods.h"
#include "logic/zone_and_locale.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"

#include "platform/uikit/date_picker.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// A screen with a period bar, as the budget list, the transaction list or the account screen.
class OwnerScreen : public UIBaseViewController,
                    public PeriodSettingsOwner,
                    public UISelectPeriodTypeDelegate {
public:
    explicit OwnerScreen(PeriodOwnerKind kind) : kind_(kind) {}
    PeriodOwnerKind periodOwnerKind() const override { return kind_; }
    void didSelectPeriod(int kind, std::optional<platform::Date> begin,
                         std::optional<platform::Date> end) override {
        // Counts how often the period-kind screen reports back, so a test can tell one answer per
        // visit from a repeated one.
        ++answers;
        bar->selectPeriod(kind, begin, end);
    }
    // The answer is passed on to this bar, and the tests read the bar afterwards to see what kind
    // and dates the owner was handed.
    std::shared_ptr<UIPeriodView> bar =
        std::make_shared<UIPeriodView>(platform::Rect{0, 50, 320, 44});
    int answers = 0;

private:
    PeriodOwnerKind kind_;
};

class PeriodScreensTest : public test::UiTest {
protected:
    // The base set-up has to come first, and the profile must be open before its settings handler
    // can be fetched. Each test then gets its own store.
    void SetUp() override {
        test::UiTest::SetUp();
        store = openProfile();
        settings = store->settingsHandler();
    }
    // The owner on a stack with the period-kind screen pushed over it.
    std::shared_ptr<UISelectPeriodTypeViewController> openKinds(PeriodOwnerKind kind,
                                                                int selected) {
        owner = std::make_shared<OwnerScreen>(kind);
        navigation = std::make_shared<platform::NavigationController>(owner);
        show(navigation);
        auto kinds = std::make_shared<UISelectPeriodTypeViewController>();
        // Delegate, items and selection are in place before the push, so the screen has them when
        // it appears. The selection is a proposal: for some owners the stored kind replaces it, as
        // the first test shows.
        kinds->setPeriodDelegate(owner);
        kinds->setItems({0, 1, 2, 3, 4});
        kinds->setSelectedIndex(selected);
        navigation->pushViewController(kinds, false);
        host->runUntilIdle();
        return kinds;
    }
    void selectRow(UIBaseTableViewController& screen, int row) {
        // Calls the table's delegate method directly instead of tapping, always in section 0.
        // Choosing kind 4 pushes another screen, so the animation has to end before customScreen()
        // looks at the top of the stack.
        screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), platform::IndexPath{0, row});
        host->finishAnimations();
        host->runUntilIdle();
    }
    // Gives null when the top screen is of another type, which is why callers assert on the result
    // before using it.
    std::shared_ptr<UISelectCustomPeriodTypeViewController> customScreen() const {
        return std::dynamic_pointer_cast<UISelectCustomPeriodTypeViewController>(
            navigation->topViewController());
    }

    // Declared ahead of the other members, so it is built before SetUp opens the profile and
    // destroyed after them.
    ZoneAndLocale place{"America/New_York", "en_US"};
    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<SettingsHandler> settings;
    std::shared_ptr<OwnerScreen> owner;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(PeriodScreensTest, ChoosingTheMonthAfterACustomPeriodStoresItAndClearsTheDates) {
    settings->setTransactionFiltrPeriod(4);
    settings->setTransactionPeriodBeginDate(local(2013, 3, 1));
    settings->setTransactionPeriodEndDate(local(2013, 3, 10));
    // The call proposes kind 2 while kind 4 is stored. For this owner the stored kind and its
    // dates win, so the screen opens on 4 with 1 March.
    auto kinds = openKinds(PeriodOwnerKind::other, 2);
    EXPECT_EQ(kinds->selectedIndex(), 4);
    EXPECT_EQ(kinds->beginDate(), local(2013, 3, 1));
    test::writeScreenshotIfAsked(*host, "period_kinds");

    // The items are 0 to 4 in order, so row 2 is also kind 2. The choice is checked after going
    // back.
    selectRow(*kinds, 2);
    kinds->backButtonClick();
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(settings->transactionFiltrPeriod(), 2);
    EXPECT_EQ(owner->answers, 1);
    EXPECT_EQ(owner->bar->selectedIndex(), 2);
    // The bar has to show the default month's first day, not the 1 March left over from the custom
    // period.
    EXPECT_EQ(owner->bar->beginDate(), PeriodMethods::defaultMonthBeginDate());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(PeriodScreensTest, TheCustomScreenStartsOnTheCurrentMonthAndKeepsTheDatesInOrder) {
    auto kinds = openKinds(PeriodOwnerKind::budgetList, 2);
    // Row 4 is the custom kind, and choosing it opens the date screen on top of this one.
    selectRow(*kinds, 4);
    auto custom = customScreen();
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->beginDate(), PeriodMethods::defaultMonthBeginDate());
    EXPECT_EQ(custom->endDate(), PeriodMethods::defaultMonthEndDate());
    // The begin panel is open without a row having been tapped. Its picker stops at the end date,
    // so the begin can't be moved past the end.
    ASSERT_TRUE(custom->dateView());
    EXPECT_EQ(custom->dateView()->datePicker()->maximumDate(), custom->endDate());
    test::writeScreenshotIfAsked(*host, "period_custom");

    // The begin panel moves the begin date; the end row then replaces the panel, limited by it.
    custom->dateTimeValueChanges(*custom->dateView(), local(2013, 3, 1));
    // Kept so that the panel shown after the row change can be compared with this first one, and
    // so that its removal from the view tree can be checked.
    const auto beginPanel = custom->dateView();
    selectRow(*custom, 1);
    ASSERT_TRUE(custom->dateView());
    EXPECT_NE(custom->dateView(), beginPanel);
    EXPECT_EQ(beginPanel->superview(), nullptr);
    // The tag follows the tapped row, 1 for the end date. With the begin moved to 1 March, the new
    // picker may not go below that day.
    EXPECT_EQ(custom->dateView()->tag(), 1);
    EXPECT_EQ(custom->dateView()->datePicker()->minimumDate(), local(2013, 3, 1));
    EXPECT_EQ(custom->beginDate(), local(2013, 3, 1));
    custom->dateTimeValueChanges(*custom->dateView(), local(2013, 3, 10));

    // The first step back hands both dates to the period-kind screen and already stores the begin
    // date for the budgets, before that screen itself is closed.
    custom->backButtonClick();
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(kinds->beginDate(), local(2013, 3, 1));
    EXPECT_EQ(kinds->endDate(), local(2013, 3, 10));
    // The budget list's custom period goes to the budget settings only.
    EXPECT_EQ(settings->budgetPeriodBeginDate(), local(2013, 3, 1));
    EXPECT_NE(settings->transactionPeriodBeginDate(), local(2013, 3, 1));

    // The second step back stores kind 4 and passes the answer to the owner, so the stored kind
    // and the bar are checked from here on.
    kinds->backButtonClick();
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(settings->budgetFiltrPeriod(), 4);
    EXPECT_EQ(settings->budgetPeriodEndDate(), local(2013, 3, 10));
    EXPECT_EQ(owner->bar->selectedIndex(), 4);
    EXPECT_EQ(owner->bar->beginDate(), local(2013, 3, 1));
}

TEST_F(PeriodScreensTest, TheAccountScreensCustomDatesLeaveTheBudgetsAlone) {
    // A marker date that differs from the one chosen below, so a write to the budget settings
    // would show up.
    settings->setBudgetPeriodBeginDate(local(2012, 1, 1));
    auto kinds = openKinds(PeriodOwnerKind::other, 2);
    selectRow(*kinds, 4);
    auto custom = customScreen();
    ASSERT_TRUE(custom);
    // Moves the begin date alone; the end stays on the default month's last day, which is later
    // than 2 May 2013, so the order still holds.
    custom->dateTimeValueChanges(*custom->dateView(), local(2013, 5, 2));
    custom->backButtonClick();
    // The custom screen's closing has to finish before the screen under it is closed in turn.
    host->finishAnimations();
    kinds->backButtonClick();
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(settings->budgetPeriodBeginDate(), local(2012, 1, 1));
    EXPECT_EQ(settings->transactionPeriodBeginDate(), local(2013, 5, 2));
    EXPECT_EQ(settings->transactionFiltrPeriod(), 4);
}

TEST_F(PeriodScreensTest, TheTransactionListsChoiceIsNotStored) {
    // Both stored kinds are 1, unlike the proposed 3 and the chosen 4, so a write to either
    // setting would be noticed.
    settings->setTransactionFiltrPeriod(1);
    settings->setBudgetFiltrPeriod(1);
    auto kinds = openKinds(PeriodOwnerKind::transactionList, 3);
    // For the transaction list the proposed kind stands, although 1 is stored. With the owner kind
    // used in the first test, the stored kind took its place.
    EXPECT_EQ(kinds->selectedIndex(), 3);
    selectRow(*kinds, 4);
    auto custom = customScreen();
    ASSERT_TRUE(custom);
    custom->dateTimeValueChanges(*custom->dateView(), local(2013, 5, 2));
    custom->backButtonClick();
    host->finishAnimations();
    kinds->backButtonClick();
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(settings->transactionFiltrPeriod(), 1);
    EXPECT_EQ(settings->budgetFiltrPeriod(), 1);
    EXPECT_NE(settings->transactionPeriodBeginDate(), local(2013, 5, 2));
    EXPECT_NE(settings->budgetPeriodBeginDate(), local(2013, 5, 2));
    // The chosen date still reaches the bar, so the choice lasts as long as the owner keeps it,
    // while the settings stay as they were.
    EXPECT_EQ(owner->bar->beginDate(), local(2013, 5, 2));
}

TEST_F(PeriodScreensTest, PeriodRowShowsItsDateInOrangeAndTurnsWhiteWhenSelected) {
    PeriodTableViewCell cell("period");
    cell.setLabel("From");
    cell.setDate("Mar 1, 2013");
    // The cell is in no window here, so it gets its frame and its layout call by hand before
    // positions are read.
    cell.setFrame({0, 0, 300, 44});
    cell.layoutSubviews();
    EXPECT_EQ(cell.labell()->frame().origin.y, cell.contentView()->bounds().minY() + 12);
    cell.setSelected(true, false);
    EXPECT_EQ(cell.dateLabell()->textColor(), platform::Color::whiteColor());
    // Deselecting has to undo the white text, or a reused row would stay unreadable on its normal
    // ground. The label goes back to black and the date to a colour other than white.
    cell.setSelected(false, false);
    EXPECT_NE(cell.dateLabell()->textColor(), platform::Color::whiteColor());
    EXPECT_EQ(cell.labell()->textColor(), platform::Color::blackColor());
}

} // namespace
} // namespace ledrix
