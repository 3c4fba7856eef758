// The date panel and the date editor screen.
#include "ui/custom_segmented_control.h"
#include "ui/date_time_edit.h"

#include "ui/ui_test_support.h"

#include "logic/zone_and_locale.h"
#include "store/text_lookup.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/date_formatter.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/segmented_control.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// Drives the date panel and the date editor screen on a hosted window and checks the row's text,
// the picker's frame, mode and date, and what reaches the delegate. Expected texts come from the
// platform's own date formatter, with or without the time. A picker move takes two steps here:
// setDate changes the picker, then a value-changed event sent by hand announces it. The listeners
// append each value they receive, so a test can count reports as well as compare them.
std::string fullDate(platform::Date date, bool withTime) {
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::fullStyle);
    formatter.setTimeStyle(withTime ? platform::DateFormatterStyle::shortStyle
                                    : platform::DateFormatterStyle::noStyle);
    return formatter.stringFromDate(date);
}

struct PanelListener : UIDateTimeEditViewDelegate {
    void dateTimeValueChanges(UIDateTimeEditView&, platform::Date date) override {
        dates.push_back(date);
    }
    std::vector<platform::Date> dates;
};

struct ResultListener : UIBaseViewControllerDelegate {
    void baseViewControllerItemSelected(UIBaseViewController&, const std::any& item) override {
        // The cast needs exactly a platform::Date; an item of another type throws
        // std::bad_any_cast instead of being recorded.
        results.push_back(std::any_cast<platform::Date>(item));
    }
    std::vector<platform::Date> results;
};

class DateEditorsTest : public test::UiTest {
protected:
    // A stack with a plain first screen and the editor pushed on it.
    std::shared_ptr<UIDateTimeEditViewController> pushEditor(std::optional<platform::Date> date,
                                                             bool showTime) {
        navigation = std::make_shared<platform::NavigationController>(
            std::make_shared<UIBaseViewController>());
        show(navigation);
        auto editor = std::make_shared<UIDateTimeEditViewController>(date);
        // The mode and the delegate are set before the push, so the editor has both when it comes
        // on screen.
        editor->setShowTime(showTime);
        editor->setDelegate(listener);
        navigation->pushViewController(editor, false);
        host->runUntilIdle();
        return editor;
    }

    // Held as a member so that the zone and locale stay in force for the whole test body; the text
    // from fullDate depends on them.
    ZoneAndLocale place{"America/New_York", "en_US"};
    std::shared_ptr<platform::NavigationController> navigation;
    // The fixture owns the listener, so the results can still be read after the editor has left
    // the stack.
    std::shared_ptr<ResultListener> listener = std::make_shared<ResultListener>();
};

TEST_F(DateEditorsTest, EditorWithoutADateShowsTodayInFullWithoutTime) {
    auto editor = pushEditor(std::nullopt, false);
    // The clock is read a second time here, after the editor was built; with the time left out,
    // two readings on the same day give the same text.
    EXPECT_EQ(editor->dateCell()->textLabel()->text(), fullDate(platform::Clock::now(), false));
    EXPECT_TRUE(editor->segmentedControl()->isHidden());
    EXPECT_EQ(editor->datePicker()->frame().size.height, 216);
    EXPECT_EQ(editor->title(), localizedString("DateItem"));
    test::writeScreenshotIfAsked(*host, "date_editor");

    // Back returns nothing.
    EXPECT_TRUE(host->tap(*editor->backButton()));
    host->runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(listener->results.empty());
}

TEST_F(DateEditorsTest, EditorWithTimeSwitchesThePickerAndSaveHandsTheDateBack) {
    const auto start = local(2013, 3, 13, 9, 30);
    auto editor = pushEditor(start, true);
    EXPECT_FALSE(editor->segmentedControl()->isHidden());
    EXPECT_EQ(editor->dateCell()->textLabel()->text(), fullDate(start, true));
    test::writeScreenshotIfAsked(*host, "date_editor_time");

    // The user turns the picker to another day: the row follows.
    const auto later = local(2013, 3, 20, 9, 30);
    editor->datePicker()->setDate(later);
    editor->datePicker()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_EQ(editor->dateCell()->textLabel()->text(), fullDate(later, true));

    editor->segmentedControl()->setSelectedIndex(1);
    editor->segmentedControl()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_EQ(editor->datePicker()->datePickerMode(), platform::DatePickerMode::Time);
    // Turning the picker from date to time must keep the day already chosen, or Save would hand
    // back another date.
    EXPECT_EQ(editor->datePicker()->date(), later);

    EXPECT_TRUE(host->tap(*editor->rightButton()));
    host->finishAnimations();
    host->runUntilIdle();
    // An ASSERT, because the next line indexes the first result; the count also shows that Save
    // reports once.
    ASSERT_EQ(listener->results.size(), 1u);
    EXPECT_EQ(listener->results[0], later);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(DateEditorsTest, APickerLimitedToNowCannotGoPastIt) {
    auto editor = pushEditor(std::nullopt, false);
    const auto now = platform::Clock::now();
    editor->datePicker()->setMaximumDate(now);
    // The limit is already set when a date 3 × 86400 = 259200 seconds, or three days, past it is
    // asked for. The check accepts any result up to the limit.
    editor->datePicker()->setDate(now.addingTimeInterval(86400 * 3));
    EXPECT_LE(editor->datePicker()->date(), now);
}

TEST_F(DateEditorsTest, PanelLaysThePickerUnderItsSwitchAndReportsEveryMove) {
    auto panel = std::make_shared<UIDateTimeEditView>(platform::Rect{0, 200, 320, 246});
    panel->setDate(local(2013, 3, 13));
    panel->setShowTime(false);
    host->window().addSubview(panel);
    host->runUntilIdle();
    EXPECT_EQ(panel->datePicker()->frame(), (platform::Rect{0, 0, 320, 246}));
    EXPECT_TRUE(panel->segmentedControl()->isHidden());
    panel->setShowTime(true);
    // The switch takes the top 30 points and the picker the rest, 246 - 30 = 216; while the switch
    // is hidden the picker has all 246. No idle run comes before this check, so the new frame must
    // be in place without one.
    EXPECT_EQ(panel->datePicker()->frame(), (platform::Rect{0, 30, 320, 216}));
    test::writeScreenshotIfAsked(*host, "date_panel");

    // Without a delegate the picker just moves.
    panel->datePicker()->setDate(local(2013, 3, 14));
    panel->datePicker()->sendActionsForControlEvents(platform::ControlEventValueChanged);

    auto listener = std::make_shared<PanelListener>();
    panel->setDelegate(listener);
    panel->datePicker()->setDate(local(2013, 3, 15));
    panel->datePicker()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    // One entry, though the picker moved twice: the move to the 14th came before the delegate was
    // set, and setDate alone reports nothing.
    ASSERT_EQ(listener->dates.size(), 1u);
    EXPECT_EQ(listener->dates[0], local(2013, 3, 15));

    // The panel keeps no screen alive: once its delegate is gone a late move reaches no one.
    std::weak_ptr<PanelListener> gone = listener;
    // This drops the test's only owning pointer, so the weak pointer expires only if the panel
    // holds no owning one itself.
    listener.reset();
    EXPECT_TRUE(gone.expired());
    panel->datePicker()->sendActionsForControlEvents(platform::ControlEventValueChanged);

    // The second segment turns the picker to time; a layout puts it back to the panel's date.
    panel->segmentedControl()->setSelectedSegmentIndex(1);
    panel->segmentedControl()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_EQ(panel->datePicker()->datePickerMode(), platform::DatePickerMode::Time);
    panel->setNeedsLayout();
    panel->layoutIfNeeded();
    // The 13th is what the panel's own setDate received at the start. The picker's moves to the
    // 14th and 15th did not change it, so the layout undoes them.
    EXPECT_EQ(panel->datePicker()->date(), local(2013, 3, 13));
}

} // namespace
} // namespace ledrix
