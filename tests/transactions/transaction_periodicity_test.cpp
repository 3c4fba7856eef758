/*
 * Drives the repeat-settings screen through its picker, buttons and end-date row, both alone and
 * opened from a transaction form. The fixture pushes the screen over the root, which is also its
 * delegate, and a test then picks values and saves or goes back. Screen and test share one
 * Periodicity object, so a saved change is read straight from the rule, and leaving by the back
 * route must not touch it.
 */
#include "transaction_form_test_support.h"

#include "transactions/transaction_periodicity_view_controller.h"

#include "ui/list_cells.h"

#include "logic/rules/period_methods.h"
#include "store/periodicity.h"

#include "platform/uikit/label.h"

namespace ledrix {
namespace {

using Row = TransactionEditViewController::Row;

class TransactionPeriodicityTest : public test::TransactionScreensTest {
protected:
    std::shared_ptr<TransactionPeriodicityViewController>
    openScreen(std::shared_ptr<Periodicity> rule, std::optional<platform::Date> minDate = {}) {
        auto screen = std::make_shared<TransactionPeriodicityViewController>(std::move(rule));
        // The earliest date and the delegate go in before the push, because the screen already
        // calls its delegate while loading.
        screen->setMinDate(minDate);
        screen->setDelegate(root);
        push(screen);
        return screen;
    }
};

TEST_F(TransactionPeriodicityTest, ARuleWithoutRepetitionOpensMonthlyAndSavesEveryThreeWeeks) {
    auto rule = std::make_shared<Periodicity>();
    auto screen = openScreen(rule);
    EXPECT_EQ(screen->periodicityType(), Periodicity::kMonthly);
    EXPECT_EQ(screen->pickerView()->selectedRowInComponent(0), 0);
    EXPECT_EQ(screen->pickerView()->selectedRowInComponent(1), 2);
    EXPECT_TRUE(showsKey("EmptyTitle"));
    test::writeScreenshotIfAsked(*host, "repeat_settings");

    // Rows of component 0 count from 1, so row 2 means 3, and row 1 of component 1 is weekly. The
    // delegate method is called by hand to play the user's choice.
    screen->pickerView()->selectRowInComponent(2, 0, false);
    screen->pickerViewDidSelectRowInComponent(*screen->pickerView(), 1, 1);
    screen->saveButtonClick();
    settle();
    EXPECT_EQ(rule->periodicityType(), Periodicity::kWeekly);
    EXPECT_EQ(rule->count(), 3);
    EXPECT_TRUE(rule->isCustom());
    EXPECT_EQ(depth(), 1u);
    ASSERT_EQ(root->items.size(), 2u) << "the item-less call at load, then the rule";
    EXPECT_FALSE(root->items[0].has_value());

    auto again = openScreen(rule);
    // A count of 1 is the plain weekly rule, so the custom flag set by the save above has to fall
    // back.
    again->pickerView()->selectRowInComponent(0, 0, false);
    again->saveButtonClick();
    settle();
    EXPECT_EQ(rule->count(), 1);
    EXPECT_FALSE(rule->isCustom());
}

TEST_F(TransactionPeriodicityTest, TheEndDateStartsAtTheTransactionsDayAndCanBeCleared) {
    const auto day = platform::Date::now().addingTimeInterval(10 * 86400);
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::kWeekly);
    rule->setEndDate(platform::Date::now());
    auto screen = openScreen(rule, day);
    // The stored end date is today, ten days before the minimum, so the screen raises it to
    // endDayDate of the minimum.
    EXPECT_EQ(screen->endDate(), PeriodMethods::endDayDate(day)) << "moved up to the earliest";

    screen->clearButtonClick();
    EXPECT_FALSE(screen->endDate());
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, 0});
    settle();
    ASSERT_TRUE(screen->dateView());
    EXPECT_EQ(screen->endDate(), PeriodMethods::endDayDate(day));
    test::writeScreenshotIfAsked(*host, "repeat_settings_end_date");
    screen->clearButtonClick();
    settle();
    EXPECT_FALSE(screen->dateView());
    screen->saveButtonClick();
    settle();
    EXPECT_FALSE(rule->endDate());

    auto untouched = std::make_shared<Periodicity>();
    untouched->setPeriodicityType(Periodicity::kNone);
    openScreen(untouched);
    // Popped without saveButtonClick, so whatever the screen preselected must not reach the rule.
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(untouched->periodicityType(), Periodicity::kNone) << "back changes nothing";
}

TEST_F(TransactionPeriodicityTest, TheFormsRepeatRowOpensTheScreenAndShowsTheResult) {
    auto form = openForm(newTransaction(0));
    form->segmentedControlChanged(1);
    settle();
    tapRow(*form, Row::repeat);
    auto screen = std::dynamic_pointer_cast<TransactionPeriodicityViewController>(
        navigation->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->item(), form->periodicity());
    // Row 3 of component 1 is yearly.
    screen->pickerViewDidSelectRowInComponent(*screen->pickerView(), 3, 1);
    screen->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->periodicity()->periodicityType(), Periodicity::kYearly);
    EXPECT_TRUE(showsKey("PeriodicityItem_5"));
}

} // namespace
} // namespace ledrix
