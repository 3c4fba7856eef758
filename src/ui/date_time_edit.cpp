/*
 * Implements two ways to edit a date around a platform date picker, and the helpers that open and
 * close the panel for one end of a period. The panel passes picker changes straight to its
 * delegate and keeps its own date_, which layout writes into the picker. The screen copies picker
 * changes into its single row through showRowDate and hands over the picker's date when Save is
 * tapped. In both, a segment change switches the picker's mode through pickerModeForSegment. The
 * screen builds its controls in viewDidLoad, so setShowTime works before and after that.
 */
#include "ui/date_time_edit.h"

#include "ui/custom_segmented_control.h"
#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/foundation/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/segmented_control.h"

namespace ledrix {
namespace {

// Segment 0 edits the date; every other index, also -1 for no selection, edits the time.
platform::DatePickerMode pickerModeForSegment(int segment) {
    return segment == 0 ? platform::DatePickerMode::Date : platform::DatePickerMode::Time;
}

} // namespace

// --- UIDateTimeEditView --------------------------------------------------------------------------

UIDateTimeEditView::UIDateTimeEditView(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    const double w = frame.size.width, h = frame.size.height;
    segmentedControl_ = std::make_shared<platform::SegmentedControl>(std::vector<std::string>{
        localizedString("DateItem"), localizedString("DateEditDialogItemTime")});
    segmentedControl_->setFrame({0, 0, w, kSwitchHeight});
    segmentedControl_->setSegmentedControlStyle(platform::SegmentedControlStyle::Bar);
    segmentedControl_->setTintColor(platform::Color::lightGrayColor());
    segmentedControl_->setBackgroundColor(platform::Color::lightGrayColor());
    segmentedControl_->setSelectedSegmentIndex(0);
    // Registered with this as owner, the same key setDatePicker uses to take its own action off a
    // picker again.
    segmentedControl_->addAction([this](platform::Control&) { segmentedControlValueChanged(); },
                                 platform::ControlEventValueChanged, this);
    addSubview(segmentedControl_);

    // The picker fills what the switch leaves: a panel 246 points high gives it 246 - 30 = 216.
    auto picker = std::make_shared<platform::DatePicker>(
        platform::Rect{0, kSwitchHeight, w, h - kSwitchHeight});
    picker->setDatePickerMode(platform::DatePickerMode::Date);
    setDatePicker(std::move(picker));
    // Starts date_ at the picker's own date, so a layout before the owner calls setDate does not
    // move the picker.
    date_ = datePicker_->date();
}

void UIDateTimeEditView::setDatePicker(std::shared_ptr<platform::DatePicker> picker) {
    if (datePicker_) {
        // The old picker loses its action as well as its place in the view, so it no longer
        // reports here if someone else still holds it.
        datePicker_->removeTarget(this);
        datePicker_->removeFromSuperview();
    }
    datePicker_ = std::move(picker);
    // Null is accepted and leaves the panel without a picker; the other methods check for that. A
    // new picker gets its date and frame at the next layout, while its mode stays as the caller
    // set it.
    if (!datePicker_)
        return;
    datePicker_->addAction([this](platform::Control&) { datePickerValueChanged(); },
                           platform::ControlEventValueChanged, this);
    addSubview(datePicker_);
}

// Decides on the switch's visibility and the picker's frame together: below the switch when time
// is edited, over the whole panel otherwise. The picker's mode is not touched.
void UIDateTimeEditView::setShowTime(bool show) {
    showTime_ = show;
    segmentedControl_->setHidden(!show);
    if (!datePicker_)
        return;
    if (show) {
        const double switchHeight = segmentedControl_->frame().size.height;
        datePicker_->setFrame(
            {0, switchHeight, frame().size.width, frame().size.height - switchHeight});
    } else {
        datePicker_->setFrame(bounds());
    }
}

void UIDateTimeEditView::segmentedControlValueChanged() {
    if (datePicker_)
        datePicker_->setDatePickerMode(
            pickerModeForSegment(segmentedControl_->selectedSegmentIndex()));
}

void UIDateTimeEditView::datePickerValueChanged() {
    const auto listener = delegate();
    // date_ is left alone here; it changes only through setDate.
    if (listener && datePicker_)
        listener->dateTimeValueChanges(*this, datePicker_->date());
}

void UIDateTimeEditView::layoutSubviews() {
    // Only date_ goes into the picker, so a value the owner has not stored is dropped here. The
    // call below then fits the frames to the panel's present size.
    if (datePicker_)
        datePicker_->setDate(date_);
    setShowTime(showTime_);
}

// --- UIDateTimeEditViewController ----------------------------------------------------------------

UIDateTimeEditViewController::UIDateTimeEditViewController(std::optional<platform::Date> date)
    : UIBaseTableViewController(1, 0), sourceDate_(date) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("DateItem"));
    // Created before the view loads so that datePicker() can be used at once; viewDidLoad gives it
    // its frame, mode, date and action.
    datePicker_ = std::make_shared<platform::DatePicker>(platform::Rect{});
}

void UIDateTimeEditViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The actions below hold the screen weakly, because the screen owns the controls that hold
    // them and a strong pointer would keep both alive. shared_from_this() requires the screen to
    // be owned by a shared_ptr.
    const std::weak_ptr<UIDateTimeEditViewController> weakSelf =
        std::static_pointer_cast<UIDateTimeEditViewController>(shared_from_this());
    const auto self = [weakSelf] { return weakSelf.lock(); };

    auto save =
        UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, localizedString("SaveButtonTitle"));
    save->addAction(
        [self](platform::Control&) {
            if (const auto screen = self())
                screen->saveButtonClick();
        },
        platform::ControlEventTouchUpInside);
    setRightButton(save);

    dateFormatter_.setDateStyle(platform::DateFormatterStyle::fullStyle);
    // showTime_ may have been set before loading; later changes reach the formatter through
    // setShowTime.
    dateFormatter_.setTimeStyle(showTime_ ? platform::DateFormatterStyle::shortStyle
                                          : platform::DateFormatterStyle::noStyle);

    const auto& table = tableView();
    const platform::Rect tableFrame = table->frame();
    // Puts the picker's lower edge on the table's: a table from 0 to 416 gives y = 416 - 216 =
    // 200.
    datePicker_->setFrame({tableFrame.minX(), tableFrame.maxY() - kPickerHeight,
                           tableFrame.size.width, kPickerHeight});
    datePicker_->setDatePickerMode(platform::DatePickerMode::Date);
    // Without a source date the editor starts at the present moment.
    datePicker_->setDate(sourceDate_.value_or(platform::Clock::now()));
    datePicker_->addAction(
        [self](platform::Control&) {
            if (const auto screen = self())
                screen->datePickerValueChanged();
        },
        platform::ControlEventValueChanged);
    view()->addSubview(datePicker_);

    dateCell_ = std::make_shared<UIBaseTableViewCell>("date");
    dateCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    dateCell_->textLabel()->setTextAlignment(platform::TextAlignment::Center);
    dateCell_->textLabel()->setAdjustsFontSizeToFitWidth(true);
    dateCell_->textLabel()->setMinimumFontSize(10);
    // Reads the date back from the picker, so the row shows what Save would return.
    showRowDate(datePicker_->date());

    // The empty header pushes the row down by half of what is left after the picker and 88 points:
    // for a table 416 high, (416 - 216 - 88) / 2 = 56.
    auto header = std::make_shared<platform::View>(platform::Rect{
        0, 0, tableFrame.size.width, (tableFrame.size.height - kPickerHeight - 88) / 2});
    header->setBackgroundColor(platform::Color::clearColor());
    table->setTableHeaderView(header);
    table->setScrollEnabled(false);

    segmentedControl_ = std::make_shared<UICustomSegmentedControl>(platform::Rect{20, 10, 266, 30});
    segmentedControl_->setItems(
        {localizedString("DateItem"), localizedString("DateEditDialogItemTime")});
    segmentedControl_->addAction(
        [self](platform::Control&) {
            if (const auto screen = self())
                screen->segmentedControlValueChanged();
        },
        platform::ControlEventValueChanged);
    segmentedControl_->setHidden(!showTime_);
    // Setting the index in code sends no value-changed event, so the action added above does not
    // run; the picker is already in date mode, which matches segment 0.
    segmentedControl_->setSelectedIndex(0);
    auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, tableFrame.size.width, 50});
    footer->setBackgroundColor(platform::Color::clearColor());
    footer->addSubview(segmentedControl_);
    table->setTableFooterView(footer);
}

void UIDateTimeEditViewController::setShowTime(bool show) {
    showTime_ = show;
    // Before viewDidLoad neither the switch nor the cell exists, and only the flag and the
    // formatter change. Afterwards the row is written again, since its text depends on the time
    // style.
    if (segmentedControl_)
        segmentedControl_->setHidden(!show);
    dateFormatter_.setTimeStyle(show ? platform::DateFormatterStyle::shortStyle
                                     : platform::DateFormatterStyle::noStyle);
    if (dateCell_)
        showRowDate(datePicker_->date());
}

void UIDateTimeEditViewController::showRowDate(platform::Date date) {
    rowDate_ = date;
    dateCell_->textLabel()->setText(dateFormatter_.stringFromDate(date));
}

void UIDateTimeEditViewController::segmentedControlValueChanged() {
    datePicker_->setDatePickerMode(pickerModeForSegment(segmentedControl_->selectedIndex()));
    // Writes the row's date back after the mode change, so that switching between date and time
    // keeps the chosen moment.
    datePicker_->setDate(rowDate_);
}

void UIDateTimeEditViewController::datePickerValueChanged() {
    showRowDate(datePicker_->date());
}

void UIDateTimeEditViewController::saveButtonClick() {
    // Keeps the screen alive to the end of the method, even if the listener or the pop releases
    // the last other pointer to it. The date is handed over before the pop.
    const auto keep = shared_from_this();
    notifyItemSelected(datePicker_->date());
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

std::shared_ptr<platform::TableViewCell>
UIDateTimeEditViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                             const platform::IndexPath& path) {
    // The same cell serves each request; its text is kept up to date by showRowDate, so only the
    // styling is applied here.
    customizeCell(*dateCell_, path);
    return dateCell_;
}

// --- The period panel --------------------------------------------------------------------------

std::shared_ptr<UIDateTimeEditView>
openPeriodDatePanel(platform::View& screen, const platform::Rect& frame,
                    const std::shared_ptr<UIDateTimeEditViewDelegate>& delegate, int tag,
                    platform::Date begin, platform::Date end, bool animated) {
    auto panel = std::make_shared<UIDateTimeEditView>(frame);
    panel->setDelegate(delegate);
    panel->setTag(tag);
    panel->setShowTime(false);
    // For a period from 1 to 31 May, tag 0 opens on the 1st with the 31st as maximum, and any
    // other tag opens on the 31st with the 1st as minimum. setDate reaches the picker at the
    // panel's layout, while the limits are set on the picker directly.
    if (tag == 0) {
        panel->setDate(begin);
        panel->datePicker()->setMaximumDate(end);
    } else {
        panel->setDate(end);
        panel->datePicker()->setMinimumDate(begin);
    }
    if (!animated) {
        screen.addSubview(panel);
        return panel;
    }
    // The block refers to the screen without owning it, so the screen has to exist when the block
    // runs.
    platform::View::animateWithDuration(kPeriodDatePanelSeconds, 0,
                                        platform::ViewAnimationOptionCurveLinear,
                                        [&screen, panel] { screen.addSubview(panel); });
    return panel;
}

bool closePeriodDatePanel(std::shared_ptr<UIDateTimeEditView>& panel) {
    if (!panel)
        return false;
    // Empties the caller's pointer before the animation starts, so a second call returns false and
    // a new panel can be opened at once. The block's copy keeps the old panel alive until it is
    // removed.
    const auto closing = std::move(panel);
    panel.reset();
    platform::View::animateWithDuration(kPeriodDatePanelSeconds, 0,
                                        platform::ViewAnimationOptionCurveLinear,
                                        [closing] { closing->removeFromSuperview(); });
    return true;
}

} // namespace ledrix
