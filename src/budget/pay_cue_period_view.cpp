/*
 * Implements a bar that holds a begin and an end date, and a filter control that draws its own
 * segments. In the bar, the optional dateByMonth_ is both the flag for the range look and the date
 * that clearing goes back to. Each change of period sets the dates first, then rebuilds the title
 * from them, and the button handlers tell the delegate last, so it reads the new period. The
 * filter keeps one index, which touches change and drawing reads; hit testing and drawing work out
 * the segment width separately, with the same formula.
 */
#include "budget/pay_cue_period_view.h"

#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "logic/rules/period_methods.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"

#include <cmath>

namespace ledrix {

// --- PayCuePeriodView ----------------------------------------------------------------------------

PayCuePeriodView::PayCuePeriodView(const platform::Rect& frame)
    : platform::View(frame), beginDate_(PeriodMethods::defaultMonthBeginDate()),
      endDate_(PeriodMethods::defaultMonthEndDate()) {
    setBackgroundColor(platform::Color::clearColor());
    backgroundImageView_ = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("payCuePeriodBackground.png"));
    addSubview(backgroundImageView_);
    leftImageView_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("calendarLeft.png"));
    addSubview(leftImageView_);
    rightImageView_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("calendarRight.png"));
    addSubview(rightImageView_);
    titleLabel_ = std::make_shared<platform::Label>();
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    titleLabel_->setTextColor(UIConfiguration::systemWhiteColor());
    titleLabel_->setBackgroundColor(platform::Color::clearColor());
    titleLabel_->setFont(platform::Font::systemFontOfSize(15));
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(titleLabel_);
    // Added before the arrows and the clear button, so those lie above this bar-wide button and
    // get the touches in their own areas.
    backgroundButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    backgroundButton_->setHidden(true);
    addSubview(backgroundButton_);
    leftButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    leftButton_->setShowsTouchWhenHighlighted(true);
    addSubview(leftButton_);
    rightButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    rightButton_->setShowsTouchWhenHighlighted(true);
    addSubview(rightButton_);
    clearButton_ = std::make_shared<UICustomButton>(platform::Rect{}, UICustomButton::kDark);
    clearButton_->setHidden(true);
    addSubview(clearButton_);
}

// The clear button and the whole-bar button share one handler, so a tap on either ends the range
// in the same way. The closing reloadText gives the bar a title before its first layout.
std::shared_ptr<PayCuePeriodView> PayCuePeriodView::make(const platform::Rect& frame) {
    auto bar = std::make_shared<PayCuePeriodView>(frame);
    // The buttons live inside the bar, so the bar outlives every tap on them.
    PayCuePeriodView* self = bar.get();
    bar->leftButton_->addAction([self](platform::Control&) { self->leftButtonClick(); },
                                platform::ControlEventTouchUpInside, self);
    bar->rightButton_->addAction([self](platform::Control&) { self->rightButtonClick(); },
                                 platform::ControlEventTouchUpInside, self);
    bar->clearButton_->addAction([self](platform::Control&) { self->clearButtonClick(); },
                                 platform::ControlEventTouchUpInside, self);
    bar->backgroundButton_->addAction([self](platform::Control&) { self->clearButtonClick(); },
                                      platform::ControlEventTouchUpInside, self);
    bar->reloadText();
    return bar;
}

void PayCuePeriodView::layoutSubviews() {
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    backgroundImageView_->setFrame(bounds());
    // The touch areas reach beyond the bar. With a bar of 190 by 30, the left button spans -9 to
    // 41 and the right one 150 to 200, both 50 high, while the arrow images stay 24 wide.
    leftButton_->setFrame({-9, -9, h + 20, h + 20});
    rightButton_->setFrame({w - h - 10, -9, h + 20, h + 20});
    titleLabel_->setFrame({h, 1, w - 2 * h, h - 3});
    leftImageView_->setFrame({3, 3, 24, 24});
    rightImageView_->setFrame({w - 27, 3, 24, 24});
    // Copies the frame of the right arrow image, so it has to come after that frame is set. The
    // two can share the place because setHideForCustomFiler shows only one of them at a time.
    clearButton_->setFrame(rightImageView_->frame());
    backgroundButton_->setFrame(bounds());
    reloadText();
}

// Calendar months count from 1 and the name list from 0, so month 3 reads entry 2. A month outside
// the list leaves the name empty, and the title then starts with the comma.
std::string PayCuePeriodView::calendarMonthTitle(platform::Date date) {
    const auto parts = platform::Calendar::currentCalendar().components(
        platform::CalendarUnit::year | platform::CalendarUnit::month, date);
    const auto months = Formatters::monthsArray();
    const int month = parts.month.value_or(1);
    const std::string name =
        month >= 1 && month <= static_cast<int>(months.size()) ? months[month - 1] : std::string();
    return name + ", " + std::to_string(parts.year.value_or(0));
}

std::string PayCuePeriodView::calendarDateTitle(platform::Date begin, platform::Date end) {
    const Formatters& formatters = Formatters::shared();
    // Comparing the formatted days instead of the dates ignores the time of day, so a range from
    // the start to the end of one day gets a single date as its title.
    if (formatters.shortDateString(begin) == formatters.shortDateString(end))
        return formatters.mediumDateNoTimeString(begin);
    return formatters.stringFromBeginDate(std::optional(begin), std::optional(end), 200);
}

void PayCuePeriodView::reloadText() {
    titleLabel_->setText(dateByMonth_ ? calendarDateTitle(beginDate_, endDate_)
                                      : calendarMonthTitle(beginDate_));
}

// The end date is derived from the new begin date, so the two assignments must keep this order.
// The delegate is called from a later main queue block, after this handler has returned. The block
// holds it weakly, so a pending call does not keep the delegate alive and does nothing once it is
// gone.
void PayCuePeriodView::leftButtonClick() {
    beginDate_ = PeriodMethods::previuosPeriodDate(beginDate_, CalendarUnit::month);
    endDate_ = PeriodMethods::endPeriodDateFor(beginDate_, CalendarUnit::month);
    reloadText();
    std::weak_ptr<PayCuePeriodViewDelegate> delegate = delegate_;
    platform::Queue::main().async([delegate] {
        if (auto target = delegate.lock())
            target->periodValueChange();
    });
}

// Moves the period like the left arrow, but calls the delegate directly, before this method
// returns.
void PayCuePeriodView::rightButtonClick() {
    beginDate_ = PeriodMethods::nextPeriodDate(beginDate_, CalendarUnit::month);
    endDate_ = PeriodMethods::endPeriodDateFor(beginDate_, CalendarUnit::month);
    reloadText();
    if (auto target = delegate())
        target->periodValueChange();
}

void PayCuePeriodView::returnToMonth() {
    setHideForCustomFiler(false);
    // Read before dateByMonth_ is reset below. If March 1 was kept when a range in May was picked,
    // the bar goes back to March 1 and the end of March; with no range, the month of the current
    // begin date is used.
    const platform::Date month = dateByMonth_.value_or(beginDate_);
    beginDate_ = PeriodMethods::beginPeriodDate(month, CalendarUnit::month);
    endDate_ = PeriodMethods::endPeriodDateFor(beginDate_, CalendarUnit::month);
    // Must precede reloadText, which would otherwise still format the dates as a range.
    dateByMonth_.reset();
    reloadText();
}

void PayCuePeriodView::clearButtonClick() {
    returnToMonth();
    if (auto target = delegate())
        target->clearCalendarPeriod();
}

// Switches only the visibility of the controls. The title follows dateByMonth_, so callers have to
// change both together to keep the look and the text in step.
void PayCuePeriodView::setHideForCustomFiler(bool hide) {
    leftButton_->setHidden(hide);
    rightButton_->setHidden(hide);
    leftImageView_->setHidden(hide);
    rightImageView_->setHidden(hide);
    clearButton_->setHidden(!hide);
    backgroundButton_->setHidden(!hide);
}

// Takes the dates as given, without aligning them to a month. Dropping dateByMonth_ ends any range
// look, so the title names just the month of the begin date.
void PayCuePeriodView::selectPeriodWithBeginDate(platform::Date begin, platform::Date end) {
    beginDate_ = begin;
    endDate_ = end;
    dateByMonth_.reset();
    setHideForCustomFiler(false);
    reloadText();
}

void PayCuePeriodView::selectCalendarPeriodWithBeginDate(std::optional<platform::Date> begin,
                                                         std::optional<platform::Date> end) {
    // A range needs both ends; if either is missing, the bar falls back to the month, without a
    // call to the delegate.
    if (!begin || !end) {
        returnToMonth();
        return;
    }
    // Saves the begin date before the next line overwrites it; returnToMonth needs it when the
    // range is cleared.
    dateByMonth_ = beginDate_;
    beginDate_ = *begin;
    endDate_ = *end;
    setHideForCustomFiler(true);
    reloadText();
}

// --- PayCueSegmentedControll ---------------------------------------------------------------------

PayCueSegmentedControll::PayCueSegmentedControll(const platform::Rect& frame)
    : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
}

void PayCueSegmentedControll::setSelectedIndex(int index) {
    selectedIndex_ = index;
    setNeedsDisplay();
}

double PayCueSegmentedControll::segmentWidth() const {
    // Rounding down keeps segment edges on whole points. A width of 300 gives floor(74.5) = 74, so
    // the four segments cover 2 to 298 and the strips at both ends belong to none.
    return std::floor((bounds().size.width - 2) / 4);
}

std::string PayCueSegmentedControll::titleKeyForSegment(int index) {
    switch (index) {
    case kAll:
        return "FiltrTypeAllTitle";
    case kOverdue:
        return "OverdueTitle";
    case kDueSoon:
        return "DuesoonTitle";
    case kPaid:
        return "PaidTitle";
    default:
        return {};
    }
}

int PayCueSegmentedControll::segmentAtPoint(platform::Point point) const {
    const double s = segmentWidth();
    const double h = bounds().size.height;
    // With segments 74 wide, the second one starts at 76, so a touch at x = 100 gives index 1. The
    // first segment that contains the point wins.
    for (int i = 0; i < 4; ++i)
        if (platform::Rect{2 + i * s, 0, s, h}.contains(point))
            return i;
    return -1;
}

void PayCueSegmentedControll::drawRect(platform::GraphicsContext& context,
                                       const platform::Rect& rect) {
    context.clearRect(rect);
    if (auto back = platform::Image::imageNamed("payCueFilter.png"))
        context.drawImage(*back, rect);
    const double s = std::floor((rect.size.width - 2) / 4);
    // The two middle segments share one image, while the first and last have their own. An index
    // outside 0 to 3, which setSelectedIndex does not reject, gives no image and so no highlight.
    const char* selected = selectedIndex_ == 0                          ? "payCueFilter1.png"
                           : selectedIndex_ == 1 || selectedIndex_ == 2 ? "payCueFilter2.png"
                           : selectedIndex_ == 3                        ? "payCueFilter3.png"
                                                                        : nullptr;
    if (selected)
        if (auto image = platform::Image::imageNamed(selected))
            context.drawImage(*image, {2 + selectedIndex_ * (s + 1), 0, s, rect.size.height});
    context.setFillColor(UIConfiguration::systemWhiteColor());
    const platform::Font font = platform::Font::boldSystemFontOfSize(11);
    const double h = bounds().size.height;
    // Drawn last so that the titles lie over the background and the highlight.
    for (int i = 0; i < 4; ++i)
        context.drawInRect(localizedString(titleKeyForSegment(i)), {2 + i * s, 7, s, h - 7}, font,
                           platform::LineBreakMode::TailTruncation,
                           platform::TextAlignment::Center);
}

void PayCueSegmentedControll::touchesBegan(const platform::TouchSet& touches,
                                           const platform::Event& event) {
    platform::Control::touchesBegan(touches, event);
    if (touches.empty())
        return;
    // A touch outside every segment (the left edge, or past the last segment) is ignored.
    const int index = segmentAtPoint(touches.front()->locationInView(this));
    if (index >= 0 && index != selectedIndex_) {
        // The index is stored before the event goes out, so a listener that reads selectedIndex
        // gets the new filter. Touching the selected segment again sends nothing.
        selectedIndex_ = index;
        sendActionsForControlEvents(platform::ControlEventValueChanged);
    }
    setNeedsDisplay();
}

void PayCueSegmentedControll::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    // The titles are painted in drawRect and not held by labels, so they are added to the
    // description here.
    for (int i = 0; i < 4; ++i)
        description.texts.push_back(localizedString(titleKeyForSegment(i)));
    description.states.push_back("selected=" + std::to_string(selectedIndex_));
}

} // namespace ledrix
