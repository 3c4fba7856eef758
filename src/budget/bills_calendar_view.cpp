/*
 * Fills, draws and handles touches for a month page of 42 day cells. Setting a date gives the
 * cells new dates, layout gives them frames, and both drawing and hit testing rely on those
 * frames. Each cell that changes its selection raises one flag in the grid, which becomes a single
 * value-changed event when a touch ends or the dates are recalculated. The outer view passes that
 * event to its delegate and adds the animated page turn, taking the grid out of the view tree and
 * putting it back.
 */
#include "budget/bills_calendar_view.h"

#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "logic/rules/period_methods.h"
#include "store/text_lookup.h"

#include "platform/foundation/calendar.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/touch.h"

#include <algorithm>
#include <cmath>

namespace ledrix {
namespace {

// Sunday first, as the calendar numbers weekdays.
constexpr const char* kBillsWeekDayKeys[7] = {
    "SundayShortTitle",   "MondayShortTitle", "TuesdayShortTitle", "WednesdayShortTitle",
    "ThursdayShortTitle", "FridayShortTitle", "SaturdayShortTitle"};

// An image that isn't found is left out, and the rest of the drawing goes on.
void drawBillsCalendarImage(platform::GraphicsContext& context, const std::string& name,
                            const platform::Rect& rect) {
    if (auto image = platform::Image::imageNamed(name))
        context.drawImage(*image, rect);
}

} // namespace

// --- UIBillsCalendarCell -------------------------------------------------------------------------

UIBillsCalendarCell::UIBillsCalendarCell() : date_(platform::Date::now()) {}

// The early return matters to the grid: setting a cell to the state it already has must not count
// as a change, or drags and taps that alter nothing would be reported.
void UIBillsCalendarCell::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    if (delegate_)
        delegate_->calendarCellSelectionChanged(*this);
}

// Red wins over blue and blue over green, so a day with both due and paid bills shows blue under
// type 0. A type from 1 to 3 lets through just its own colour: type 2 on a day flagged red and
// green gives an empty name.
std::string UIBillsCalendarCell::markerImageName() const {
    if (showRed_ && (cellType_ == 0 || cellType_ == 1))
        return "markerRed.png";
    if (showBlue_ && (cellType_ == 0 || cellType_ == 2))
        return "markerBlue.png";
    if (showGreen_ && (cellType_ == 0 || cellType_ == 3))
        return "markerGreen.png";
    return {};
}

void UIBillsCalendarCell::draw(platform::GraphicsContext& context) const {
    // The selection image goes first so that the day number stays readable on top of it.
    if (selected_)
        drawBillsCalendarImage(context, "markerSelected.png", frame_);
    context.setFillColor(isOtherPeriod_ ? platform::Color::grayColor()
                                        : platform::Color::rgba(0.180, 0.153, 0.110));
    context.drawInRect(
        Formatters::shared().dayString(date_),
        {frame_.origin.x, frame_.origin.y + 7, frame_.size.width, frame_.size.height - 7},
        platform::Font::systemFontOfSize(15), platform::LineBreakMode::Clip,
        platform::TextAlignment::Center);
}

// --- UIBillsCalendarGridView ---------------------------------------------------------------------

UIBillsCalendarGridView::UIBillsCalendarGridView(const platform::Rect& frame)
    : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
    // The cells are created once and reused for each month. They hold a plain pointer to this
    // grid, so a cell kept elsewhere must not have its selection changed after the grid is gone.
    for (int i = 0; i < kCellCount; ++i) {
        auto cell = std::make_shared<UIBillsCalendarCell>();
        cell->setDelegate(this);
        cells_.push_back(std::move(cell));
    }
}

std::vector<std::string> UIBillsCalendarGridView::weekDayTitles() const {
    const int first = platform::Calendar::currentCalendar().firstWeekday();
    std::vector<std::string> titles;
    // firstWeekday() counts from 1 for Sunday. With 2 (Monday), column 0 reads index 1, Monday,
    // and column 6 reads (1 + 6) % 7 = 0, Sunday.
    for (int column = 0; column < 7; ++column)
        titles.push_back(localizedString(kBillsWeekDayKeys[(first - 1 + column) % 7]));
    return titles;
}

// Compares with the exact date given last, not with its month: another date in the same month
// recalculates the cells and so clears the selection.
void UIBillsCalendarGridView::setDate(platform::Date date) {
    if (selectedDate_ == date)
        return;
    selectedDate_ = date;
    beginPeriodDate_ = PeriodMethods::beginPeriodDate(date, CalendarUnit::month);
    endPeriodDate_ = PeriodMethods::endPeriodDateFor(beginPeriodDate_, CalendarUnit::month);
    calculateDates();
    setNeedsDisplay();
}

void UIBillsCalendarGridView::calculateDates() {
    // Starts at the week that holds the first of the month. If weeks begin on Sunday and the month
    // on a Wednesday, cells 0 to 2 belong to the month before, and a 30-day month fills cells 3 to
    // 32. The red, blue and green flags are not reset here, so the caller must set them again for
    // the new dates.
    platform::Date day = PeriodMethods::beginPeriodDate(beginPeriodDate_, CalendarUnit::week);
    for (const auto& cell : cells_) {
        cell->setDate(day);
        cell->setIsOtherPeriod(
            !PeriodMethods::periodContainDate(day, beginPeriodDate_, endPeriodDate_));
        cell->setSelected(false);
        day = PeriodMethods::nextPeriodDate(day, CalendarUnit::day);
    }
    // Reported after the loop, so a listener finds the new dates in all cells and no selection
    // left over.
    reportSelectionIfChanged();
}

void UIBillsCalendarGridView::reportSelectionIfChanged() {
    if (!selectionChanged_)
        return;
    // Cleared before sending, so a handler that calls back into the grid does not set off the same
    // report again.
    selectionChanged_ = false;
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

std::vector<std::shared_ptr<UIBillsCalendarCell>> UIBillsCalendarGridView::selectedCells() const {
    std::vector<std::shared_ptr<UIBillsCalendarCell>> selected;
    for (const auto& cell : cells_)
        if (cell->selected())
            selected.push_back(cell);
    return selected;
}

// The cells come in date order, so after setDate() the front is the first day of the month and the
// back its last. Before the first setDate() no cell is marked as another period and all 42 are
// returned.
std::vector<std::shared_ptr<UIBillsCalendarCell>>
UIBillsCalendarGridView::currentPeriodCells() const {
    std::vector<std::shared_ptr<UIBillsCalendarCell>> month;
    for (const auto& cell : cells_)
        if (!cell->isOtherPeriod())
            month.push_back(cell);
    return month;
}

std::shared_ptr<UIBillsCalendarCell>
UIBillsCalendarGridView::cellByDate(platform::Date date) const {
    // The time of day is dropped before comparing. Days of the neighbouring months that are on the
    // page are found too; a date outside the six weeks gives null.
    const platform::Date day = PeriodMethods::calendarDate(date);
    for (const auto& cell : cells_)
        if (cell->date() == day)
            return cell;
    return nullptr;
}

void UIBillsCalendarGridView::clearSelectedArray() {
    for (const auto& cell : cells_)
        cell->setSelected(false);
    // Deselecting has raised the flag through the cells' delegate; lowering it here keeps the next
    // touch from reporting a change the caller made itself.
    selectionChanged_ = false;
    setNeedsDisplay();
}

// Both days must be on the page and in order, otherwise no cell is selected. Cells selected
// earlier stay selected, so call clearSelectedArray() first to get just this range.
void UIBillsCalendarGridView::selectCellsFrom(platform::Date from, platform::Date to) {
    const auto first = cellByDate(from);
    const auto last = cellByDate(to);
    if (first && last && !(last->date() < first->date()))
        for (const auto& cell : cells_)
            if (!(cell->date() < first->date()) && !(last->date() < cell->date()))
                cell->setSelected(true);
    selectionChanged_ = false;
    setNeedsDisplay();
}

void UIBillsCalendarGridView::calendarCellSelectionChanged(UIBillsCalendarCell&) {
    selectionChanged_ = true;
}

// Whole-point sizes keep the grid lines sharp. For a 300 by 220 view, 300 / 7 rounds to 43 and
// (220 - 17) / 6 rounds to 34.
platform::Size UIBillsCalendarGridView::cellSize() const {
    return {std::round(bounds().size.width / 7),
            std::round((bounds().size.height - kTitleHeight) / 6)};
}

void UIBillsCalendarGridView::layoutSubviews() {
    const platform::Size size = cellSize();
    const double width = bounds().size.width;
    for (int i = 0; i < kCellCount; ++i) {
        const int row = i / 7;
        const int column = i % 7;
        double cellWidth = size.width;
        // The last column takes up the rounding difference: at width 300 it gets 43 + (300 - 301)
        // = 42, so it ends at 6 * 43 + 42 = 300, exactly the right edge.
        if (column == 6)
            cellWidth += std::trunc(width - 7 * size.width);
        cells_[static_cast<std::size_t>(i)]->setFrame(
            {column * size.width, row * size.height + kTitleHeight, cellWidth, size.height});
    }
    setNeedsDisplay();
}

void UIBillsCalendarGridView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Size size = cellSize();
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    context.setStrokeColor(platform::Color::rgba(0.529, 0.380, 0.239));
    context.setLineWidth(1);
    context.beginPath();
    // Draws just the inner lines: six between the seven columns, then five between the six rows,
    // which start below the title strip.
    for (int j = 1; j <= 6; ++j) {
        context.moveToPoint(size.width * j, 0);
        context.addLineToPoint(size.width * j, height - 3);
    }
    for (int j = 1; j <= 5; ++j) {
        context.moveToPoint(0, size.height * j + kTitleHeight);
        context.addLineToPoint(width, size.height * j + kTitleHeight);
    }
    context.strokePath();

    context.setFillColor(UIConfiguration::systemWhiteColor());
    const auto titles = weekDayTitles();
    for (int column = 0; column < 7; ++column)
        context.drawInRect(titles[static_cast<std::size_t>(column)],
                           {size.width * column, 1, size.width, 15},
                           platform::Font::systemFontOfSize(12), platform::LineBreakMode::Clip,
                           platform::TextAlignment::Center);

    const platform::Date today = PeriodMethods::today();
    // Order decides what covers what: the number, then the coloured mark, then today's frame,
    // which is one point larger than the cell on each side.
    for (const auto& cell : cells_) {
        cell->draw(context);
        const std::string marker = cell->markerImageName();
        if (!marker.empty())
            drawBillsCalendarImage(context, marker, cell->frame());
        if (cell->date() == today) {
            const platform::Rect f = cell->frame();
            drawBillsCalendarImage(
                context, "markerToday.png",
                {f.origin.x - 1, f.origin.y - 1, f.size.width + 2, f.size.height + 2});
        }
    }
}

// Uses the frames set by layoutSubviews(), so it finds nothing sensible before the first layout. A
// point in the title strip or outside the cells gives -1.
int UIBillsCalendarGridView::cellIndexAtPoint(platform::Point point) const {
    for (int i = 0; i < kCellCount; ++i)
        if (cells_[static_cast<std::size_t>(i)]->frame().contains(point))
            return i;
    return -1;
}

void UIBillsCalendarGridView::touchesBegan(const platform::TouchSet& touches,
                                           const platform::Event& event) {
    platform::Control::touchesBegan(touches, event);
    // Reset before the early returns, so that a touch on the titles can't continue the range of an
    // earlier drag.
    firstSelectedIndex_.reset();
    if (touches.empty())
        return;
    const platform::Point point = touches.front()->locationInView(this);
    // A touch above 15 leaves the selection as it is. Between 15 and the first row at 17 no cell
    // is hit, so the loop below deselects every day.
    if (point.y < 15)
        return;
    const int hit = cellIndexAtPoint(point);
    for (int i = 0; i < kCellCount; ++i)
        cells_[static_cast<std::size_t>(i)]->setSelected(i == hit);
    if (hit >= 0)
        firstSelectedIndex_ = hit;
    setNeedsDisplay();
}

void UIBillsCalendarGridView::touchesMoved(const platform::TouchSet& touches,
                                           const platform::Event& event) {
    platform::Control::touchesMoved(touches, event);
    if (touches.empty())
        return;
    const int hit = cellIndexAtPoint(touches.front()->locationInView(this));
    // The range is rebuilt from the starting cell on each move, so it can shrink and turn round:
    // from cell 10, moving to 17 selects 10 to 17, and going back to 8 selects 8 to 10. Off the
    // cells, the last range stays.
    if (hit >= 0 && firstSelectedIndex_) {
        const int from = std::min(*firstSelectedIndex_, hit);
        const int to = std::max(*firstSelectedIndex_, hit);
        for (int i = 0; i < kCellCount; ++i)
            cells_[static_cast<std::size_t>(i)]->setSelected(i >= from && i <= to);
    }
    setNeedsDisplay();
}

void UIBillsCalendarGridView::touchesEnded(const platform::TouchSet& touches,
                                           const platform::Event& event) {
    platform::Control::touchesEnded(touches, event);
    // touchesBegan() has already reduced the selection to the tapped day; a second tap replaces it
    // with all days of the month, leaving out those of its neighbours.
    if (!touches.empty() && touches.front()->tapCount() > 1)
        for (const auto& cell : cells_)
            cell->setSelected(!cell->isOtherPeriod());
    setNeedsDisplay();
    reportSelectionIfChanged();
}

void UIBillsCalendarGridView::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    for (const auto& title : weekDayTitles())
        description.texts.push_back(title);
    // Selected days are described with the same day text that the cell draws.
    for (const auto& cell : cells_)
        if (cell->selected())
            description.states.push_back("selected=" +
                                         Formatters::shared().dayString(cell->date()));
}

// --- UIBillsCalendarView -------------------------------------------------------------------------

UIBillsCalendarView::UIBillsCalendarView(const platform::Rect& frame) : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
    setClipsToBounds(true);
    auto image = platform::Image::imageNamed("calendar.png");
    backgroundView_ =
        std::make_shared<platform::ImageView>(image ? image->stretchableImage(2, 0) : nullptr);
    backgroundView_->setFrame(bounds());
    // Added before the grid so that it lies behind it.
    addSubview(backgroundView_);
    gridView_ = std::make_shared<UIBillsCalendarGridView>(bounds());
    addSubview(gridView_);
}

std::shared_ptr<UIBillsCalendarView> UIBillsCalendarView::make(const platform::Rect& frame) {
    auto calendar = std::make_shared<UIBillsCalendarView>(frame);
    // The grid lives inside the calendar, so the calendar outlives every report of it.
    UIBillsCalendarView* self = calendar.get();
    calendar->gridView_->addAction([self](platform::Control&) { self->gridViewSelectedChanged(); },
                                   platform::ControlEventValueChanged, self);
    return calendar;
}

void UIBillsCalendarView::layoutSubviews() {
    gridView_->setFrame(bounds());
}

void UIBillsCalendarView::gridViewSelectedChanged() {
    if (auto target = delegate())
        target->calendarViewSelectedCellsChanged(*this);
}

void UIBillsCalendarView::setCalendarShow(bool show, bool animated) {
    if (!animated) {
        calendarShow_ = show;
        return;
    }
    // The animation blocks hold the calendar weakly, so a running animation doesn't prolong its
    // life, and they do nothing once it is gone.
    std::weak_ptr<UIBillsCalendarView> weak =
        std::static_pointer_cast<UIBillsCalendarView>(sharedFromThis());
    platform::View::animateWithDuration(
        0.4, 0, platform::ViewAnimationOptionCurveLinear,
        [weak, show] {
            auto self = weak.lock();
            if (!self)
                return;
            self->calendarShow_ = show;
            // The superview check keeps a grid that is already in place from being added a second
            // time.
            if (show && !self->gridView_->superview())
                self->addSubview(self->gridView_);
            else if (!show)
                self->gridView_->removeFromSuperview();
        },
        [weak](bool) {
            if (auto self = weak.lock())
                self->redraw();
        });
}

void UIBillsCalendarView::setDate(platform::Date date, bool animated) {
    if (!animated) {
        gridView_->setDate(date);
        return;
    }
    // Read before the grid changes, since these cells tell which month is being left.
    const auto month = currentPeriodCells();
    const bool before = !month.empty() && date < month.front()->date();
    // The last cell holds the start of its day, so 86399 seconds are added to reach 23:59:59. A
    // date at 18:00 on the 31st therefore still counts as the shown month.
    const bool after = !month.empty() &&
                       platform::Date(month.back()->date().timeIntervalSince1970() + 86399) < date;
    // Within the same month there is no page turn and no calendarViewPeriodChanged().
    if (!before && !after) {
        gridView_->setDate(date);
        return;
    }
    // Taken out first so that adding it again inside the transition is the change being animated.
    // gridView_ keeps the grid alive meanwhile, and a hidden calendar gets its new dates without
    // the grid coming back.
    gridView_->removeFromSuperview();
    gridView_->setDate(date);
    std::weak_ptr<UIBillsCalendarView> weak =
        std::static_pointer_cast<UIBillsCalendarView>(sharedFromThis());
    platform::View::transitionWithView(sharedFromThis(), 0.7,
                                       platform::ViewAnimationOptionCurveLinear |
                                           (before ? platform::ViewAnimationOptionTransitionCurlDown
                                                   : platform::ViewAnimationOptionTransitionCurlUp),
                                       [weak] {
                                           if (auto self = weak.lock())
                                               if (self->calendarShow_)
                                                   self->addSubview(self->gridView_);
                                       });
    // Called right after the transition is started, not on its completion; the grid already has
    // the new dates. If days were selected, the delegate has heard of the cleared selection before
    // this.
    if (auto target = delegate())
        target->calendarViewPeriodChanged(*this);
}

// The first day on the page, which may lie in the month before, unlike beginPeriodDate().
platform::Date UIBillsCalendarView::firstCalendarDate() const {
    return gridView_->cells().front()->date();
}

platform::Date UIBillsCalendarView::lastCalendarDate() const {
    return gridView_->cells().back()->date();
}

void UIBillsCalendarView::setCalendarCellType(int type) {
    for (const auto& cell : gridView_->cells())
        cell->setCellType(type);
    redraw();
}

// The cells' setters just store values, so call this after changing their marks.
void UIBillsCalendarView::redraw() {
    gridView_->setNeedsDisplay();
}

} // namespace ledrix
