/*
 * Shows a period as a title between two arrow buttons and moves it back or forward by one period.
 * selectPeriod and step both set beginDate_ and endDate_ and then end in changed(), which renews
 * the title before telling the delegate. For the fixed kinds the end date is always derived from
 * the begin date; for the custom kind the two dates are free and their distance is the step. In
 * filter mode the same bar shows filterTitle_ and a clear button in place of the arrows, and the
 * dates stay untouched.
 */
#include "ui/period_view.h"

#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "logic/rules/period_methods.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/calendar.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace ledrix {
namespace {

std::shared_ptr<platform::Button> periodBarButton() {
    auto button = std::make_shared<platform::Button>();
    button->setShowsTouchWhenHighlighted(true);
    return button;
}

} // namespace

UIPeriodView::UIPeriodView(const platform::Rect& frame) : platform::View(frame) {
    auto fon = platform::Image::imageNamed("period_button_fon.png");
    background_ =
        std::make_shared<platform::ImageView>(fon ? fon->stretchableImage(10, 10) : nullptr);
    // layoutSubviews reads this frame's height to size the arrows before it sets the frame anew,
    // so the frame needs the image's height from the start.
    if (fon)
        background_->setFrame({0, 0, fon->size().width, fon->size().height});
    addSubview(background_);
    leftButtonBackground_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("calendarLeft.png"));
    rightButtonBackground_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("calendarRight.png"));
    addSubview(leftButtonBackground_);
    addSubview(rightButtonBackground_);

    titleLabel_ = std::make_shared<platform::Label>();
    titleLabel_->setBackgroundColor(platform::Color::clearColor());
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    titleLabel_->setTextColor(UIConfiguration::systemWhiteColor());
    titleLabel_->setFont(platform::Font::systemFontOfSize(14));
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(titleLabel_);

    leftButton_ = periodBarButton();
    rightButton_ = periodBarButton();
    periodButton_ = periodBarButton();
    // The order matters because the tap areas overlap. The arrow buttons are added later and so
    // lie above the period button, and a tap in the shared strip goes to the arrow.
    addSubview(periodButton_);
    addSubview(leftButton_);
    addSubview(rightButton_);
    // The bar is made with make_shared by its owner, so the buttons reach it through a weak
    // pointer taken on the first tap.
    leftButton_->addAction(
        [this](platform::Control&) {
            // Keeps the bar alive until the click has been handled, even if the delegate drops its
            // last other reference in periodValueChange.
            const auto keep = sharedFromThis();
            leftButtonClick();
        },
        platform::ControlEventTouchUpInside, this);
    rightButton_->addAction(
        [this](platform::Control&) {
            const auto keep = sharedFromThis();
            rightButtonClick();
        },
        platform::ControlEventTouchUpInside, this);
    periodButton_->addAction(
        [this](platform::Control&) {
            const auto keep = sharedFromThis();
            periodButtonTap();
        },
        platform::ControlEventTouchUpInside, this);

    // The dates are set without calling changed(), so no delegate is told. The title appears with
    // the first layout, which calls reloadText.
    beginDate_ = PeriodMethods::defaultMonthBeginDate();
    endDate_ = PeriodMethods::defaultMonthEndDate();
    setNeedsLayout();
}

// For day to year the begin date is moved to the start of its period and the endDate argument is
// ignored: a month with 17 March becomes the whole of March. Without a begin date the default
// period is used. The custom kind takes the dates as given, and a missing one keeps its old value.
// Any other kind leaves both dates alone, but it is still recorded and reported.
void UIPeriodView::selectPeriod(int kind, std::optional<platform::Date> beginDate,
                                std::optional<platform::Date> endDate) {
    selectedIndex_ = kind;
    if (kind >= kDay && kind <= kYear) {
        const auto unit =
            static_cast<platform::CalendarUnit>(BaseSettingsHandler::convertFiltrType(kind));
        beginDate_ = beginDate ? PeriodMethods::beginPeriodDate(*beginDate, unit)
                               : PeriodMethods::defaultBeginDate(unit);
        endDate_ = PeriodMethods::endPeriodDateFor(beginDate_, unit);
    } else if (kind == kCustom) {
        if (beginDate)
            beginDate_ = *beginDate;
        if (endDate)
            endDate_ = *endDate;
    }
    changed();
}

void UIPeriodView::leftButtonClick() {
    step(-1);
}

void UIPeriodView::rightButtonClick() {
    step(1);
}

void UIPeriodView::step(int direction) {
    if (selectedIndex_ == kCustom) {
        // The length is taken before either date moves, as periodLenght() reads both. From 1 to 10
        // March it is 10, so a step forward gives 11 to 20 March, with no gap or overlap.
        const int days = periodLenght() * direction;
        beginDate_ = PeriodMethods::dateByAddingDays(beginDate_, days);
        endDate_ = PeriodMethods::dateByAddingDays(endDate_, days);
    } else if (selectedIndex_ >= kDay && selectedIndex_ <= kYear) {
        const auto unit = static_cast<platform::CalendarUnit>(
            BaseSettingsHandler::convertFiltrType(selectedIndex_));
        beginDate_ = direction < 0 ? PeriodMethods::previuosPeriodDate(beginDate_, unit)
                                   : PeriodMethods::nextPeriodDate(beginDate_, unit);
        // The end is worked out anew rather than shifted, because periods differ in length: after
        // 1 to 31 January comes a February that ends on its own last day.
        endDate_ = PeriodMethods::endPeriodDateFor(beginDate_, unit);
    }
    changed();
}

// The title is renewed first, so a delegate that looks at the bar in periodValueChange finds text
// and dates in step.
void UIPeriodView::changed() {
    reloadText();
    if (const auto listener = delegate())
        listener->periodValueChange();
}

// In filter mode a tap on the title counts as a tap on the clear button and runs the actions
// registered there; periodAction_ is not called.
void UIPeriodView::periodButtonTap() {
    if (showFilter_) {
        if (clearButton_)
            clearButton_->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        return;
    }
    if (periodAction_)
        periodAction_();
}

// Creates the button, still hidden, if needed, so an owner can register its action before filter
// mode is first switched on.
void UIPeriodView::addClearButtonTarget(platform::Control::Action action, const void* owner) {
    createClearButtonIfNeed();
    clearButton_->addAction(std::move(action), platform::ControlEventTouchUpInside, owner);
}

// Safe to call repeatedly: a second button would lose the actions added to the first. The new one
// has an empty frame, hence the layout request.
void UIPeriodView::createClearButtonIfNeed() {
    if (clearButton_)
        return;
    clearButton_ = std::make_shared<UICustomButton>(platform::Rect{}, UICustomButton::kDark);
    clearButton_->setHidden(true);
    addSubview(clearButton_);
    setNeedsLayout();
}

void UIPeriodView::setShowFilter(bool show) {
    showFilter_ = show;
    // The element type is spelled out because the list mixes buttons and image views.
    // periodButton_ is left out, as it has to go on taking taps on the title.
    for (const auto& view : std::vector<std::shared_ptr<platform::View>>{
             leftButton_, rightButton_, leftButtonBackground_, rightButtonBackground_})
        view->setHidden(show);
    if (show)
        createClearButtonIfNeed();
    // Switching the filter off on a bar that never had a clear button gets here with a null
    // pointer.
    if (clearButton_)
        clearButton_->setHidden(!show);
    reloadText();
}

// The period text is made to fit the bar's width, so it has to be built again after a resize as
// well as after a date change.
void UIPeriodView::reloadText() {
    if (showFilter_) {
        titleLabel_->setText(filterTitle_);
        return;
    }
    titleLabel_->setText(
        Formatters::shared().stringFromBeginDate(beginDate_, endDate_, frame().size.width));
}

// Counts both end days: 1 to 10 March differ by 9, which gives 10. Equal dates give 1, so a
// one-day custom period still moves when stepped.
int UIPeriodView::periodLenght() const {
    const auto difference = platform::Calendar::currentCalendar().componentsFromDateToDate(
        platform::CalendarUnit::day, beginDate_, endDate_);
    return difference.day.value_or(0) + 1;
}

std::string UIPeriodView::getItemAtIndex(int kind) {
    switch (kind) {
    case kDay:
        return localizedString("FiltrTypeDayTitle");
    case kWeek:
        return localizedString("FiltrTypeWeekTitle");
    case kMonth:
        return localizedString("FiltrTypeMonthTitle");
    case kYear:
        return localizedString("FiltrTypeYearTitle");
    case kCustom:
        return localizedString("CustomPeriodTitle");
    default:
        return {};
    }
}

// With a 320 by 44 bar and a 36-point image, b is 36, s is 34 and top is 4. The arrow images are
// 34-point squares at x 9 and 277, and the title spans 34 to 286.
void UIPeriodView::layoutSubviews() {
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const double b = background_->image() ? background_->image()->size().height : h - 4;
    // Has to be read before background_ receives its new frame below.
    const double s = background_->frame().size.height - 2;
    const double top = std::round((h - b) / 2);
    background_->setFrame({8, top, w - 16, b});
    leftButtonBackground_->setFrame({9, top + 1, s, s});
    rightButtonBackground_->setFrame({w - s - 9, top + 1, s, s});
    // Widens the arrows' tap areas above and below without moving their images. In the 44-point
    // example an offset of 5 gives y 0 and height 44.
    const double offset = verticalOffset_;
    leftButton_->setFrame({-3, top + 1 - offset, 2 * s, s + 2 * offset});
    rightButton_->setFrame({w - 2 * s + 3, top + 1 - offset, 2 * s, s + 2 * offset});
    // It can share the right arrow's frame because setShowFilter shows only one of the two at a
    // time.
    if (clearButton_)
        clearButton_->setFrame(rightButton_->frame());
    periodButton_->setFrame({s, 1, w - 2 * s, h});
    titleLabel_->setFrame({s, std::round((h - 30) / 2), w - 2 * s, 30});
    reloadText();
}

} // namespace ledrix
