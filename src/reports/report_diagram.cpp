/*
 * Draws a ring chart that is turned by dragging or tapping, and tells a delegate which slice lies
 * under a marker at the bottom. setItems prepares one slice list from the plan order and one from
 * the order of actual amounts; sliceLayout turns the shown list into angles and labels, and
 * itemAtPoint walks the same list to find a slice. Both begin at start_, which drags and delayed
 * rotation steps change through turnBy. Drawing stores the ring centre and places the marker, and
 * the touch code reads both, so selection depends on an earlier drawing pass.
 */
#include "reports/report_diagram.h"

#include "reports/diagram_report_item_logic.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/foundation/timer.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"
#include "platform/uikit/touch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace ledrix {

namespace {

using platform::Color;
using platform::Font;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

constexpr double kPieTwoPi = 2 * std::numbers::pi;
const char* const kPieRotationSelector = "rotation";

// `angle` reduced into [0, 2π); 0 for an angle that is not finite.
double pieNormalisedAngle(double angle) {
    if (!std::isfinite(angle))
        return 0;
    // fmod keeps the sign of its dividend, so a negative remainder needs one more turn: -π/2
    // becomes 3π/2.
    double reduced = std::fmod(angle, kPieTwoPi);
    if (reduced < 0)
        reduced += kPieTwoPi;
    return reduced;
}

// The angle at `centre` between the directions to `from` and `to`, 0 when undefined (a point
// on the centre), and the sign of their cross product.
double pieAngleBetween(Point centre, Point from, Point to, double* cross) {
    // acos gives only the size of the turn, from 0 to π, so the direction is left to the sign of
    // the cross product. From (1, 0) to (0, 1) around the origin the angle is π/2 and the cross
    // product 1. It is set before the early return, so callers can read it in every case.
    const double ax = from.x - centre.x, ay = from.y - centre.y;
    const double bx = to.x - centre.x, by = to.y - centre.y;
    *cross = ax * by - ay * bx;
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    if (!(lengths > 0) || !std::isfinite(lengths))
        return 0;
    // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
    const double cosine = std::clamp((ax * bx + ay * by) / lengths, -1.0, 1.0);
    const double angle = std::acos(cosine);
    return std::isfinite(angle) ? angle : 0;
}

std::string pieSliceLabel(const std::string& name, bool showName, double percent) {
    char number[64];
    std::snprintf(number, sizeof number, "%1.1f%%", percent);
    // The space stays in front even without a name, so 12.34 gives " 12.3%" and, with the name
    // shown, "Food 12.3%".
    return (showName ? name : std::string()) + " " + number;
}

} // namespace

UIReportDiagram::UIReportDiagram(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clearColor());
    setMultipleTouchEnabled(false);
    arrowButton_ = std::make_shared<UIDiagrammButton>(Rect{});
    // With interaction on, the marker would take touches that start on it, and the diagram would
    // not see them.
    arrowButton_->setUserInteractionEnabled(false);
    addSubview(arrowButton_);
    numFormatter_ =
        std::make_unique<platform::NumberFormatter>(platform::NumberFormatterStyle::currencyStyle);
    numFormatter_->setMaximumFractionDigits(2);
    std::string symbol;
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        symbol = app->defaultCurrencySymbol().value_or("");
    numFormatter_->setCurrencySymbol(symbol);
}

UIReportDiagram::~UIReportDiagram() {
    // A waiting rotation step holds a bare this, so it must be cancelled before the object is
    // gone.
    platform::cancelPreviousPerformRequests(this);
}

void UIReportDiagram::setItems(Items items) {
    items_ = std::move(items);
    // The sorting works on copies because items_ has to keep the caller's order: index() returns
    // positions in it. The comparators dereference the entries, so none may be null. No redraw is
    // requested here.
    auto byPlan = items_;
    auto byFact = items_;
    // A stable sort keeps items of equal value in the order they were given, so equal slices do
    // not swap places between calls.
    std::stable_sort(byPlan.begin(), byPlan.end(),
                     [](const auto& a, const auto& b) { return a->planValue > b->planValue; });
    std::stable_sort(byFact.begin(), byFact.end(),
                     [](const auto& a, const auto& b) { return a->factValue > b->factValue; });
    planItems_.clear();
    factItems_.clear();
    planItems_ = DiagramReportItemLogic::sortedArrayByAsc(
        DiagramReportItemLogic::Items(byPlan.begin(), byPlan.end()), true);
    factItems_ = DiagramReportItemLogic::sortedArrayByAsc(
        DiagramReportItemLogic::Items(byFact.begin(), byFact.end()), false);
}

void UIReportDiagram::changeValue(bool isPlan) {
    isPlan_ = isPlan;
    // The delegate learns of the changed selection only when drawRect reaches reportSelection.
    setNeedsDisplay();
}

double UIReportDiagram::getTotal() const {
    double total = 0;
    // Negative amounts cannot take up an angle, so they are left out of the total that the slices
    // are measured against. For 100, 50 and -30 this gives 150.
    for (const auto& item : items_)
        if (shownValue(*item) >= 0)
            total += shownValue(*item);
    return total;
}

double UIReportDiagram::getClearTotal() const {
    double total = 0;
    // The sum printed in the middle of the ring includes negative amounts: 100, 50 and -30 give
    // 120.
    for (const auto& item : items_)
        total += shownValue(*item);
    return total;
}

bool UIReportDiagram::emptyData() const {
    // Because getTotal leaves out negative amounts, a set made up only of them counts as empty as
    // well.
    return std::fabs(getTotal()) < 1.1920928955078125e-07;
}

void UIReportDiagram::setNumFormatter(std::unique_ptr<platform::NumberFormatter> formatter) {
    // A null formatter is ignored, since drawRect uses the current one without a check.
    if (formatter)
        numFormatter_ = std::move(formatter);
}

void UIReportDiagram::setStart(double start) {
    if (std::isfinite(start))
        start_ = start;
}

void UIReportDiagram::turnBy(double angle) {
    if (!std::isfinite(angle))
        return;
    // Between reductions start_ may lie outside one turn or be negative; sliceLayout and
    // itemAtPoint reduce it when they read it.
    const double turned = start_ + angle;
    // Many turns the same way would otherwise let the angle grow without bound.
    start_ = std::fabs(turned) > 64 * kPieTwoPi ? pieNormalisedAngle(turned) : turned;
}

Point UIReportDiagram::markerCentre() const {
    return arrowButton_->center();
}

std::shared_ptr<DiagramReportItem> UIReportDiagram::itemAtPoint(Point point) const {
    const double total = getTotal();
    // Without a positive total there are no slices, and the division further down would have no
    // meaning.
    if (!(total > 0) || !std::isfinite(total))
        return nullptr;
    const double dx = point.x - ellipseCentre_.x, dy = point.y - ellipseCentre_.y;
    const double distance = std::hypot(dx, dy);
    if (!(distance > 0) || !std::isfinite(distance))
        return nullptr;
    // acos gives an angle from 0 to π, the half of the circle below the centre when y grows
    // downwards; the marker sits there at π/2. Only the direction counts, not whether the point is
    // on the ring itself.
    const double phi = std::acos(std::clamp(dx / distance, -1.0, 1.0));
    double begin = pieNormalisedAngle(start_);
    // The order, the start angle and the skipping of values that are not positive must match
    // sliceLayout, or the slice reported would differ from the one drawn under the marker.
    for (const auto& slice : shownSlices()) {
        const double value = shownValue(*slice);
        if (!(value > 0))
            continue;
        const double end = begin + kPieTwoPi / total * value;
        // Slices run on past 2π when the start is not 0, so the direction is also tried a full
        // turn away. A single item starting at 3π/2 ends at 7π/2 and is found at 5π/2, not at π/2.
        // Both ends are inclusive, so on a shared edge the earlier slice wins.
        for (double direction : {phi, phi + kPieTwoPi, phi - kPieTwoPi})
            if (begin <= direction && direction <= end)
                return slice;
        begin = end;
    }
    return nullptr;
}

std::size_t UIReportDiagram::index(const std::shared_ptr<DiagramReportItem>& item) const {
    // Compares names, not pointers, because a slice may be a copy of an item. With equal names the
    // first position is returned, and a null or unknown item gives items_.size().
    if (item)
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i]->name == item->name)
                return i;
    return items_.size();
}

UIReportDiagram::Items UIReportDiagram::sortedArrayByAsc(const Items& items) {
    // Nothing is sorted here: the input has to arrive in the wanted order, and colours go by
    // position. Of ten items, seven stay single and the last three share the eighth entry. Copies
    // are made so that adding up does not change the caller's items.
    Items grouped;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = *items[i];
        if (i < 8) {
            auto copy = DiagramReportItem::make(
                item.name, UIConfiguration::reportItemColorAtIndex(static_cast<long long>(i)));
            copy->planValue = item.planValue;
            copy->factValue = item.factValue;
            copy->isIncome = item.isIncome;
            // The eighth entry keeps its picture only when it stands for a single item, not when
            // it gathers the rest.
            if (i < 7 || items.size() <= 8) {
                copy->image = item.image;
                copy->imageName = item.imageName;
            }
            grouped.push_back(copy);
            continue;
        }
        // Reached from the ninth item on, when eight entries are already in place.
        auto& others = *grouped[7];
        others.planValue += item.planValue;
        others.factValue += item.factValue;
        others.name = localizedString("OtherTitle");
    }
    return grouped;
}

void UIReportDiagram::reportSelection(bool both) {
    auto target = delegate();
    if (!target)
        return;
    // The slice is null when nothing lies under the marker; the delegate is still told, and the
    // index becomes items_.size().
    auto slice = itemAtPoint(markerCentre());
    selectedIndex_ = index(slice);
    target->reportDiagram(slice);
    if (both)
        target->selectedItem(slice, *this);
}

double UIReportDiagram::ringRadius() const {
    const Rect b = bounds();
    // The margins leave room for labels and marker: a view of 320 by 240 gives min(135, 110) =
    // 110. A view smaller than the margins gives 0, not a negative radius.
    return std::max(0.0, std::min((b.size.width - 50) / 2, b.size.height / 2 - 10));
}

Point UIReportDiagram::ringCentre() const {
    const Rect b = bounds();
    return {b.origin.x + b.size.width / 2, b.size.height / 2 + 5};
}

std::vector<UIReportDiagram::SliceLayout> UIReportDiagram::sliceLayout() const {
    std::vector<SliceLayout> layout;
    const double total = getTotal();
    if (!(total > 0) || !std::isfinite(total))
        return layout;
    const double radius = ringRadius();
    const Point centre = ringCentre();
    // The gaps are angles in radians, cut from both ends of a slice. The inner one is larger
    // because the same angle covers less length on the smaller circle.
    double outerGap = 0.012217305, innerGap = 0.015707964;
    double angle = pieNormalisedAngle(start_);
    for (const auto& slice : shownSlices()) {
        const double value = static_cast<float>(shownValue(*slice));
        if (!(value > 0))
            continue;
        SliceLayout entry;
        entry.slice = slice;
        entry.startAngle = angle;
        entry.sweep = kPieTwoPi / total * value;
        // A slice of half a percent or less is narrower than its two inner gaps, and its inner
        // ends would cross. The gaps live outside the loop, so the slices after it go without them
        // as well.
        if (entry.sweep <= 2 * innerGap)
            outerGap = innerGap = 0;
        entry.outerGap = outerGap;
        entry.innerGap = innerGap;
        entry.percent = value / total * 100;
        angle += entry.sweep;
        // Slices under 2 percent keep an empty label, which drawRect takes as none.
        if (entry.percent >= 2) {
            // The angle has already moved to the end of the slice, so half a sweep back is its
            // middle. A value of 25 out of 100 sweeps π/2 and is labelled π/4 after its start.
            const double middle = angle - entry.sweep / 2;
            entry.label = pieSliceLabel(slice->name, showName_, entry.percent);
            entry.labelOrigin = {centre.x - 10 + radius * std::cos(middle),
                                 centre.y - 10 + radius * std::sin(middle)};
        }
        layout.push_back(std::move(entry));
    }
    return layout;
}

void UIReportDiagram::drawRect(GraphicsContext& context, const Rect&) {
    const double width = bounds().size.width;
    const double total = getTotal();
    const double radius = ringRadius();
    // A radius of 120 leaves a hole of radius 74.
    const double innerRadius = radius * (1 - 1.15 / 3);
    const Point centre = ringCentre();
    // Kept for itemAtPoint and the touch methods, so both must be set before reportSelection runs
    // below.
    radius_ = radius;
    ellipseCentre_ = centre;

    arrowButton_->setHidden(true);
    // The frame is centred on the lowest point of the ring, and markerCentre reads its centre back
    // as the point of selection.
    arrowButton_->setFrame({width / 2 - 15, centre.y + radius - 10, 30, 20});

    const Color textColor = Color::rgba255(40, 40, 40);
    const Font labelFont = Font::boldSystemFontOfSize(12);
    for (const SliceLayout& entry : sliceLayout()) {
        const double a = entry.startAngle, theta = entry.sweep;
        context.beginPath();
        context.addArc(centre.x, centre.y, radius, a + entry.outerGap, a + theta - entry.outerGap,
                       false);
        // The inner arc runs back the opposite way, so that closing the path gives a ring segment
        // instead of crossing itself.
        context.addArc(centre.x, centre.y, innerRadius, a + theta - entry.innerGap,
                       a + entry.innerGap, true);
        context.closePath();
        context.setFillColor(entry.slice->color);
        context.fillPath();
        context.setFillColor(textColor);
        if (!entry.label.empty())
            context.drawAtPoint(entry.label, entry.labelOrigin, labelFont);
    }

    context.setFillColor(textColor);
    if (total > 0 && std::isfinite(total)) {
        const Font font = Font::boldSystemFontOfSize(14);
        const std::string title = localizedString("InOutcomeTotalTitle");
        const double titleWidth = platform::sizeWithFont(title, font).width;
        context.drawAtPoint(title, {centre.x - titleWidth / 2, centre.y - 15}, font);
        const std::string sum = numFormatter_->stringFromNumber(getClearTotal());
        const double sumWidth = platform::sizeWithFont(sum, font).width;
        context.drawAtPoint(sum, {centre.x - sumWidth / 2, centre.y}, font);
    } else {
        const Font font = Font::boldSystemFontOfSize(16);
        const std::string noData = localizedString("NoData");
        const double noDataWidth = platform::sizeWithFont(noData, font).width;
        context.drawAtPoint(noData, {centre.x - noDataWidth / 2, centre.y}, font);
    }

    arrowButton_->setHidden(false);
    // Each drawing pass reports the selection, which is how the delegate follows a change of value
    // and the steps of a rotation.
    reportSelection(true);
}

void UIReportDiagram::touchesBegan(const platform::TouchSet& touches,
                                   const platform::Event& event) {
    if (!touches.empty())
        oldPoint_ = touches.front()->locationInView(this);
    // Cleared here and set by touchesMoved, so that touchesEnded can tell a tap from a drag.
    move_ = false;
    Control::touchesBegan(touches, event);
}

void UIReportDiagram::touchesMoved(const platform::TouchSet& touches,
                                   const platform::Event& event) {
    Control::touchesMoved(touches, event);
    if (touches.empty())
        return;
    move_ = true;
    const Point current = touches.front()->locationInView(this);
    const Point previous = touches.front()->previousLocationInView(this);
    oldPoint_ = previous;
    double cross = 0;
    const double delta = pieAngleBetween(ellipseCentre_, previous, current, &cross);
    // The ring follows the finger: around (160, 125), a move from (260, 125) to (160, 225) has a
    // positive cross product and adds π/2 to the start angle.
    turnBy(cross > 0 ? delta : -delta);
    setNeedsDisplay();
    reportSelection(true);
}

void UIReportDiagram::touchesEnded(const platform::TouchSet& touches,
                                   const platform::Event& event) {
    Control::touchesEnded(touches, event);
    // After a drag the ring stays where the finger left it.
    if (move_) {
        move_ = false;
        return;
    }
    double cross = 0;
    const double delta = pieAngleBetween(ellipseCentre_, oldPoint_, markerCentre(), &cross);
    // A tap brings the tapped direction to the marker in twenty equal steps. With a cross product
    // of 0, as for a tap exactly opposite the marker, the turn goes the positive way.
    double step = delta / 20;
    if (cross < 0)
        step = -step;
    step_ = 0;
    angle_ = step;
    // The first step is taken at once and the other nineteen by rotation(), so 20 and the limit in
    // rotation() have to change together.
    turnBy(step);
    platform::performAfterDelay(this, kPieRotationSelector, 0.1, [this] { rotation(); });
    if (auto target = delegate()) {
        auto slice = itemAtPoint(markerCentre());
        selectedIndex_ = index(slice);
        target->reportDiagram(slice);
    }
    move_ = false;
}

void UIReportDiagram::rotation() {
    setNeedsDisplay();
    // Steps 0 to 18 turn the ring, nineteen in all. The call after them only asks for a redraw, so
    // the last position is drawn too.
    if (step_ > 18)
        return;
    turnBy(angle_);
    ++step_;
    // Each call schedules the next one under the same selector, which lets the destructor cancel a
    // waiting step.
    platform::performAfterDelay(this, kPieRotationSelector, 0.001, [this] { rotation(); });
}

} // namespace ledrix
