/*
 * Draws a pie as a flattened cylinder that can be turned, and a row of selectable dots. Item
 * values set the sweep of each slice and startAngle_ sets where the first one begins; drawing, hit
 * testing and selection walk items_ in order and add up sweeps from that angle, so these walks
 * must stay in agreement. A turn changes startAngle_ and asks for a redraw, and drawRect then
 * finds the slice at the marker and reports it to the delegate. Geometry stays unscaled until it
 * is drawn, so view points go through unscaledPoint first. The dot control shares no state with
 * the pie.
 */
#include "reports/volume_diagram.h"

#include "reports/diagram_report_item_logic.h"

#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"

#include "platform/foundation/timer.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"
#include "platform/uikit/touch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ledrix {

namespace {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

constexpr double kVolumePi = std::numbers::pi;
constexpr double kVolumeTwoPi = 2 * std::numbers::pi;
// scalePoint and unscaledPoint in the header hold the same 0.6 as a literal. The values must
// change together, or touches and labels no longer match the drawn slices.
constexpr double kVolumeScale = 0.6;
// Turn steps are scheduled and cancelled under this one key; with differing keys startTurn could
// not drop a turn that is still running.
const char* const kVolumeRotationSelector = "rotation";

} // namespace

VolumeDiagram::VolumeDiagram(const Rect& frame, Items items)
    : Control(frame), items_(std::move(items)) {
    setBackgroundColor(Color::clearColor());
}

VolumeDiagram::~VolumeDiagram() {
    // The scheduled steps capture a raw this, so none may run once the object is gone.
    platform::cancelPreviousPerformRequests(this);
}

void VolumeDiagram::setItems(Items items) {
    // The order given is kept, and startAngle_ is left alone, so the new first slice begins where
    // the old one did.
    items_ = std::move(items);
    setNeedsDisplay();
}

void VolumeDiagram::setIsPlan(bool isPlan) {
    isPlan_ = isPlan;
    // The result replaces items_, so a later call works from this list and not from the one first
    // passed in. isPlan_ also decides which figure infoItemValue reads.
    auto slices = DiagramReportItemLogic::sortedArrayByAsc(items_, isPlan);
    items_.assign(slices.begin(), slices.end());
    setNeedsDisplay();
}

// --- Values ------------------------------------------------------------------------------------

double VolumeDiagram::infoItemValue(const ReportItem& item) const {
    // Plan and fact figures apply only to report type 0 and to items that really are
    // DiagramReportItem; the rest fall back to the plain value.
    if (reportType_ == 0)
        if (auto* node = dynamic_cast<const DiagramReportItem*>(&item))
            return isPlan_ ? node->planValue : node->factValue;
    return item.value;
}

double VolumeDiagram::itemValue(const ReportItem& item) const {
    const double value = infoItemValue(item);
    // Negative, NaN and infinite values become 0, so one bad item can neither spoil the total nor
    // give a slice a backward sweep.
    return value > 0 && std::isfinite(value) ? value : 0;
}

double VolumeDiagram::totalValue() const {
    double total = 0;
    for (const auto& item : items_)
        total += itemValue(*item);
    return total;
}

double VolumeDiagram::infoTotalValue() const {
    // Sums the raw values: negatives reduce the result and a single NaN makes it NaN. Slice angles
    // are therefore built on totalValue instead.
    double total = 0;
    for (const auto& item : items_)
        total += infoItemValue(*item);
    return total;
}

std::size_t VolumeDiagram::showItemsCount() const {
    // itemValue is never negative, so non-zero here selects the same items as showItem.
    return static_cast<std::size_t>(std::count_if(
        items_.begin(), items_.end(), [this](const auto& item) { return itemValue(*item) != 0; }));
}

VolumeDiagram::Items VolumeDiagram::showItems() const {
    Items shown;
    for (const auto& item : items_)
        if (showItem(*item))
            shown.push_back(item);
    return shown;
}

std::shared_ptr<ReportItem> VolumeDiagram::othersItem() const {
    for (const auto& item : items_)
        if (item->isOthers)
            return item;
    return nullptr;
}

std::shared_ptr<ReportItem>
VolumeDiagram::diagramItemForItem(const std::shared_ptr<ReportItem>& item) const {
    if (!item)
        return nullptr;
    // The first equal item wins. An item with no equal here but with a positive value is taken to
    // be part of the "others" slice, which may itself be absent and give null.
    for (const auto& candidate : items_)
        if (candidate->isEqualToObject(*item))
            return candidate;
    return itemValue(*item) > 0 ? othersItem() : nullptr;
}

// --- Geometry ----------------------------------------------------------------------------------

double VolumeDiagram::radius() const {
    const Rect b = bounds();
    // The smaller of the width and height limits wins. A 320 x 300 view gives min(156, 240 - 25) =
    // 156. A very low view gives a negative radius, for which drawRect draws nothing.
    return std::min(std::round(b.size.width / 2 - 4), std::round(b.size.height / 2 * 1.6) - 25);
}

Point VolumeDiagram::centerPoint() const {
    const Rect b = bounds();
    // The result is unscaled: for 320 x 300 and radius 156 it is trunc(300 - 93.6 + 22) = 228,
    // which appears on screen at 0.6 * 228 = 136.8.
    return {b.midX(), std::trunc(b.maxY() - kVolumeScale * radius() + 22)};
}

double VolumeDiagram::startAngle() const {
    // fmod keeps the sign of its argument, so a negative remainder is lifted by one full turn.
    double reduced = std::fmod(startAngle_, kVolumeTwoPi);
    if (reduced < 0)
        reduced += kVolumeTwoPi;
    return reduced;
}

void VolumeDiagram::setStartAngle(double angle) {
    if (std::isfinite(angle))
        startAngle_ = angle;
}

void VolumeDiagram::turnBy(double angle) {
    if (!std::isfinite(angle))
        return;
    const double turned = startAngle_ + angle;
    // The angle may run past a full turn and is folded only beyond 64 turns, which keeps it from
    // growing without limit and losing precision.
    startAngle_ = std::fabs(turned) > 64 * kVolumeTwoPi ? std::fmod(turned, kVolumeTwoPi) : turned;
}

Point VolumeDiagram::pointWithAngle(double angle) const {
    const Point c = centerPoint();
    const double r = radius();
    return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

double VolumeDiagram::distanceBetween(Point p, Point q) {
    return std::hypot(p.x - q.x, p.y - q.y);
}

double VolumeDiagram::tanAngle(Point p) const {
    const Point c = centerPoint();
    // Despite the name this is no tangent, but the part of the cross product in slopWithBeginPoint
    // that does not depend on the end point.
    return p.y * c.x - p.x * c.y;
}

double VolumeDiagram::slopWithBeginPoint(Point begin, Point end) const {
    const Point c = centerPoint();
    // Expands to the cross product (begin - c) x (end - c). With y growing downwards it is
    // positive when end lies clockwise of begin, less than half a turn away.
    return tanAngle(begin) + end.x * (c.y - begin.y) + end.y * (begin.x - c.x);
}

double VolumeDiagram::angleOfRotationWithBeginPoint(Point begin, Point end) const {
    const Point c = centerPoint();
    const double a = distanceBetween(c, begin), b = distanceBetween(c, end),
                 opposite = distanceBetween(begin, end);
    // Law of cosines for the angle at the centre. It gives only the size, from 0 to π, so the sign
    // comes from the cross product below. From the rightmost point to the lowest one the result is
    // +π/2.
    const double cosine = (a * a + b * b - opposite * opposite) / (2 * a * b);
    // A point exactly on the centre makes the divisor 0; it has no direction, so it causes no
    // turn.
    if (!std::isfinite(cosine))
        return 0;
    // Rounding can push the cosine slightly outside [-1, 1], where acos returns NaN.
    const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
    if (!std::isfinite(angle))
        return 0;
    return slopWithBeginPoint(begin, end) < 0 ? -angle : angle;
}

double VolumeDiagram::removePeriodAngle(double angle) {
    if (!std::isfinite(angle))
        return 0;
    // Exactly 2π passes through unchanged, unlike in startAngle(). As examples, 7 becomes about
    // 0.72 and -1 becomes about 5.28.
    if (angle > kVolumeTwoPi || angle < -kVolumeTwoPi)
        angle = std::fmod(angle, kVolumeTwoPi);
    if (angle < 0)
        angle += kVolumeTwoPi;
    return angle;
}

bool VolumeDiagram::periodContainAngles(double begin, double end) {
    // Tells whether an arc with reduced ends reaches the front half, 0 to π. An arc with begin >
    // end passes through 0, so it reaches the front even when both ends lie at the back.
    return begin <= kVolumePi || end <= kVolumePi || begin > end;
}

Point VolumeDiagram::intersectionPoint(Point p, Point p1, Point p2) {
    // A horizontal line has no single crossing at the height of p, and the division below would be
    // by zero. rectSegmentIntersectionPoints skips such sides before calling.
    if (p1.y == p2.y)
        return {};
    return {p1.x + (p.y - p1.y) * (p2.x - p1.x) / (p2.y - p1.y), p.y};
}

Point VolumeDiagram::intersectionHeightPoint(Point p, Point p1, Point p2) {
    if (p1.x == p2.x)
        return {};
    return {p.x, p1.y + (p.x - p1.x) * (p2.y - p1.y) / (p2.x - p1.x)};
}

bool VolumeDiagram::segmentIncludesPoint(Point a, Point b, Point p) {
    if (a.x != b.x) {
        // t runs from 0 at b to 1 at a. The slack of 0.01 at both ends keeps a crossing right at a
        // corner from being lost to rounding.
        const double t = (p.x - b.x) / (a.x - b.x);
        const double height = b.y + t * (a.y - b.y);
        return t >= -0.01 && t <= 1.01 && std::fabs(height - p.y) <= 0.1;
    }
    // Exact equality works for vertical sides because intersectionPoint adds a zero term to p1.x
    // and so returns that very x.
    if (p.x != a.x)
        return false;
    if (a.y == b.y)
        return p.y == b.y;
    const double t = (p.y - b.y) / (a.y - b.y);
    return t >= -0.01 && t <= 1.01;
}

Rect VolumeDiagram::rectSegmentIntersectionPoints(Point p, Point p1, Point p2) const {
    // The slice is treated as the triangle of centre, p1 and p2, in drawn coordinates, so p, p1
    // and p2 must be scaled already. The result is the horizontal chord through p, which shows how
    // wide a text fits there.
    const Point c = scalePoint(centerPoint());
    std::vector<double> crossings;
    for (auto [a, b] : {std::pair{c, p1}, std::pair{p1, p2}, std::pair{p2, c}}) {
        if (a.y == b.y)
            continue;
        const Point crossing = intersectionPoint(p, a, b);
        if (segmentIncludesPoint(a, b, crossing))
            crossings.push_back(crossing.x);
    }
    // Without two crossings there is no chord; the zero width makes the fit test in drawValues
    // fail.
    if (crossings.size() < 2)
        return {p.x, p.y, 0, 0};
    const double left = std::min(crossings[0], crossings[1]);
    return {left, p.y, std::fabs(crossings[0] - crossings[1]), 0};
}

Rect VolumeDiagram::rectSegmentHeightIntersectionPoints(Point p, Point p1, Point p2) const {
    // The same method with a vertical line through p: the chord's height shows how tall a text
    // fits.
    const Point c = scalePoint(centerPoint());
    std::vector<double> crossings;
    for (auto [a, b] : {std::pair{c, p1}, std::pair{p1, p2}, std::pair{p2, c}}) {
        if (a.x == b.x)
            continue;
        const Point crossing = intersectionHeightPoint(p, a, b);
        if (segmentIncludesPoint(a, b, crossing))
            crossings.push_back(crossing.y);
    }
    if (crossings.size() < 2)
        return {p.x, p.y, 0, 0};
    const double top = std::min(crossings[0], crossings[1]);
    return {p.x, top, 0, std::fabs(crossings[0] - crossings[1])};
}

// --- Selection ---------------------------------------------------------------------------------

std::shared_ptr<ReportItem> VolumeDiagram::selectedItem() const {
    const double total = totalValue();
    if (!(total > 0))
        return nullptr;
    const double k = kVolumeTwoPi / total;
    const double marker = kVolumePi / 2;
    double begin = startAngle();
    for (const auto& item : items_) {
        const double end = begin + k * itemValue(*item);
        // begin lies in [0, 2π) and the slices cover one turn from there, so the marker may fall a
        // turn later. With four equal slices and a start of 3π/2, the second covers 2π to 5π/2 and
        // matches at π/2 + 2π. Both ends count, so on a shared edge the earlier slice wins; end >
        // begin leaves out empty slices.
        for (double direction : {marker, marker + kVolumeTwoPi, marker - kVolumeTwoPi})
            if (begin <= direction && direction <= end && end > begin)
                return item;
        begin = end;
    }
    return nullptr;
}

std::shared_ptr<ReportItem> VolumeDiagram::itemAtPoint(Point point) const {
    const double total = totalValue();
    if (!(total > 0))
        return nullptr;
    const Point c = centerPoint();
    // The slices are circular only in unscaled coordinates; an angle taken from the raw view point
    // would be distorted by the squash.
    const Point p = unscaledPoint(point);
    if (p.x == c.x && p.y == c.y)
        return nullptr;
    const double direction = removePeriodAngle(std::atan2(p.y - c.y, p.x - c.x));
    const double k = kVolumeTwoPi / total;
    double begin = startAngle();
    for (const auto& item : items_) {
        const double end = begin + k * itemValue(*item);
        // The second try covers slices that run past 2π. The end is excluded here, so a point on a
        // shared edge belongs to the later slice.
        for (double d : {direction, direction + kVolumeTwoPi})
            if (begin <= d && d < end)
                return item;
        begin = end;
    }
    return nullptr;
}

// --- Turning -----------------------------------------------------------------------------------

void VolumeDiagram::startTurn(double step) {
    if (!std::isfinite(step))
        return;
    stepRotation_ = 0;
    // This is the first of 15 equal steps; rotation adds the other 14, so callers pass a fifteenth
    // of the full angle. Changing the count in one place means changing it in all.
    turnBy(step);
    // Without this, the steps of an earlier turn would go on running beside the new ones and both
    // would move the angle.
    platform::cancelPreviousPerformRequests(this, kVolumeRotationSelector);
    platform::performAfterDelay(this, kVolumeRotationSelector, 0.1,
                                [this, step] { rotation(step); });
}

void VolumeDiagram::rotation(double step) {
    // Counts 0 to 13 each turn once. The call that finds 14 only clears the flag and asks for the
    // drawing that shows the final position.
    if (stepRotation_ > 13)
        isRotation_ = false;
    setNeedsDisplay();
    if (stepRotation_ > 13)
        return;
    turnBy(step);
    ++stepRotation_;
    platform::performAfterDelay(this, kVolumeRotationSelector, 0.001,
                                [this, step] { rotation(step); });
}

void VolumeDiagram::selectItem(const std::shared_ptr<ReportItem>& item) {
    // An item without a slice has no middle to turn to, so the delegate is told the current slice
    // at once.
    if (!item || itemValue(*item) == 0) {
        if (auto target = delegate())
            target->didSelectItem(selectedItem());
        return;
    }
    const double total = totalValue();
    const double k = kVolumeTwoPi / total;
    double middle = 0;
    double begin = startAngle();
    for (const auto& candidate : items_) {
        const double sweep = k * itemValue(*candidate);
        // The match is by pointer, not by equality, so the item must be one held in items_;
        // diagramItemForItem can supply it.
        if (candidate == item) {
            middle = begin + sweep / 2;
            break;
        }
        begin += sweep;
    }
    const Point c = centerPoint();
    // Takes the shorter way round. With four equal slices and a start of 0, the third has its
    // middle at 5π/4; the turn to π/2 is -3π/4, or -π/20 a step.
    const double step =
        angleOfRotationWithBeginPoint(pointWithAngle(middle), {c.x, c.y + radius()}) / 15;
    isRotation_ = true;
    startTurn(step);
}

void VolumeDiagram::touchesBegan(const platform::TouchSet& touches, const platform::Event& event) {
    Control::touchesBegan(touches, event);
    if (!touches.empty())
        oldPoint_ = touches.front()->locationInView(this);
    moved_ = false;
}

void VolumeDiagram::touchesMoved(const platform::TouchSet& touches, const platform::Event& event) {
    Control::touchesMoved(touches, event);
    if (touches.empty())
        return;
    // Marks the gesture as a drag, so that touchesEnded does not treat the lifted finger as a tap
    // and start a turn.
    moved_ = true;
    const Point current = touches.front()->locationInView(this);
    // Turns by the angle between the last two finger positions as seen from the centre, so the pie
    // follows the finger; oldPoint_ must then advance, or the same movement would be counted
    // again.
    turnBy(angleOfRotationWithBeginPoint(unscaledPoint(oldPoint_), unscaledPoint(current)));
    setNeedsDisplay();
    oldPoint_ = current;
}

void VolumeDiagram::touchesEnded(const platform::TouchSet& touches, const platform::Event& event) {
    Control::touchesEnded(touches, event);
    if (moved_) {
        moved_ = false;
        return;
    }
    if (touches.empty())
        return;
    const Point c = centerPoint();
    const Point marker{c.x, c.y + radius()};
    // A tap turns the touched direction itself to the marker, not the middle of the slice as
    // selectItem does.
    startTurn(angleOfRotationWithBeginPoint(unscaledPoint(touches.front()->locationInView(this)),
                                            marker) /
              15);
}

// --- Drawing -----------------------------------------------------------------------------------

void VolumeDiagram::drawLateralSurfaceSector(GraphicsContext& context, Point begin, Point end,
                                             double beginAngle, double endAngle,
                                             const Color& color) const {
    // Fills the band between the front arc of the top face and the same arc 0.3 r lower. The
    // angles must lie within 0 to π, and begin and end must be the unscaled points at those
    // angles.
    const Point c = centerPoint();
    const double r = radius();
    const double depth = 0.3 * r;
    context.saveGState();
    context.scaleCTM(1, kVolumeScale);
    context.beginPath();
    context.moveToPoint(begin.x, begin.y + depth);
    context.addLineToPoint(begin.x, begin.y);
    context.addArc(c.x, c.y, r, beginAngle, endAngle, false);
    context.addLineToPoint(end.x, end.y + depth);
    context.addArc(c.x, c.y + depth, r, endAngle, beginAngle, true);
    context.closePath();
    context.setFillColor(color);
    context.fillPath();

    // The same outline serves a second time as a clip, to hold the gradient inside the band.
    context.beginPath();
    context.moveToPoint(begin.x, begin.y + depth);
    context.addLineToPoint(begin.x, begin.y);
    context.addArc(c.x, c.y, r, beginAngle, endAngle, false);
    context.addLineToPoint(end.x, end.y + depth);
    context.addArc(c.x, c.y + depth, r, endAngle, beginAngle, true);
    context.closePath();
    context.clip();
    platform::HSBA darker = color.toHSBA();
    darker.brightness = std::max(0.0, darker.brightness - 0.2);
    // Runs from a darker shade at the begin edge to the plain colour at the end edge. It is
    // extended only before its start; beyond its end the plain fill underneath shows, in the same
    // colour.
    context.drawLinearGradient(platform::Gradient{{Color::hsba(darker), color}, {0, 1}},
                               {begin.x, begin.y + depth}, {end.x, end.y + depth},
                               platform::GradientDrawsBeforeStartLocation);
    // Removes the clip and the vertical scale, which would otherwise affect everything drawn
    // afterwards.
    context.restoreGState();
}

void VolumeDiagram::drawValues(GraphicsContext& context) const {
    const double total = totalValue();
    // Needs a positive total, which drawRect has checked before calling.
    const double k = kVolumeTwoPi / total;
    const double r = radius();
    // Labels are placed in drawn coordinates without a scaled context, so the text itself is not
    // squashed.
    const Point c = scalePoint(centerPoint());
    const platform::Font font = platform::Font::systemFontOfSize(10);
    const auto selected = selectedItem();
    context.setFillColor(Color::rgba255(40, 40, 40));
    // The unreduced angle will do here, since it only reaches sin and cos.
    double begin = startAngle_;
    for (const auto& item : items_) {
        const double value = itemValue(*item);
        if (value == 0)
            continue;
        const std::string text = Formatters::shared().percentString(value / total);
        const platform::Size size = platform::sizeWithFont(text, font);
        const double sweep = k * value;
        const double end = begin + sweep;
        const double middle = end - sweep / 2;
        // Half way out along the slice's middle: 0.3 r is r / 2 after the 0.6 squash, and half the
        // text height is added in both directions.
        const Point label{c.x + std::cos(middle) * (r / 2 + size.height / 2),
                          c.y + std::sin(middle) * (0.3 * r + size.height / 2)};
        // Slices of a quarter turn or more get their text without a fit test. Narrower ones must
        // hold its width and height in the triangle.
        if (sweep >= kVolumePi / 2) {
            context.drawAtPoint(text, label, font);
        } else {
            const Point p1{c.x + r * std::cos(begin), c.y + kVolumeScale * r * std::sin(begin)};
            const Point p2{c.x + r * std::cos(end), c.y + kVolumeScale * r * std::sin(end)};
            const Rect across = rectSegmentIntersectionPoints(label, p1, p2);
            const Rect down = rectSegmentHeightIntersectionPoints(label, p1, p2);
            if (across.size.width >= size.width && down.size.height >= size.height) {
                context.drawAtPoint(
                    text,
                    {across.origin.x + std::round((across.size.width - size.width) / 2),
                     label.y - std::round(size.height / 2)},
                    font);
            } else if (item == selected) {
                // A slice too small for its text shows it only while at the marker, near the
                // bottom edge of the view. arrowCenterPoint_ was set by drawRect just before.
                context.drawAtPoint(text,
                                    {arrowCenterPoint_.x - std::round(size.width / 2),
                                     bounds().maxY() - size.height - 5},
                                    font);
            }
        }
        begin = end;
    }
}

void VolumeDiagram::drawRect(GraphicsContext& context, const Rect&) {
    const double total = totalValue();
    const double r = radius();
    const Point c = centerPoint();
    // Set before the early return, so arrowCenterPoint() follows the frame even when there is no
    // pie. That return also skips the delegate call.
    arrowCenterPoint_ = {c.x, c.y + r};
    if (items_.empty() || !(total > 0) || !(r > 0))
        return;
    const double k = kVolumeTwoPi / total;
    const Point right{c.x + r, c.y}, left{c.x - r, c.y};
    const bool single = showItemsCount() == 1;
    double begin = removePeriodAngle(startAngle_);
    for (const auto& item : items_) {
        const double value = itemValue(*item);
        if (!(value > 0))
            continue;
        const double end = begin + k * value;
        context.saveGState();
        context.scaleCTM(1, kVolumeScale);
        context.beginPath();
        context.moveToPoint(c.x, c.y);
        context.addArc(c.x, c.y, r, begin, end, false);
        context.closePath();
        context.setFillColor(item->color);
        context.fillPath();
        context.restoreGState();

        const double s = removePeriodAngle(begin), t = removePeriodAngle(end);
        // A lone slice begins and ends at the same direction, so its reduced ends could give an
        // empty band; the whole front half is drawn instead.
        if (single) {
            drawLateralSurfaceSector(context, right, left, 0, kVolumePi, item->color);
        } else if (periodContainAngles(s, t)) {
            // Cuts the arc to the visible front: an end at the back moves to 0 or π.
            const double from = s > kVolumePi ? 0 : s;
            double to = t > kVolumePi ? kVolumePi : t;
            // The slice starts in front, passes round the back and returns to the front, so it
            // shows two bands. With s = 2.5 and t = 0.5 they are 0 to 0.5 and 2.5 to π.
            if (to < from) {
                if (to > 0)
                    drawLateralSurfaceSector(context, right, pointWithAngle(to), 0, to,
                                             item->color);
                to = kVolumePi;
            }
            drawLateralSurfaceSector(context, from == 0 ? right : pointWithAngle(from),
                                     to == kVolumePi ? left : pointWithAngle(to), from, to,
                                     item->color);
        }
        begin = end;
    }
    drawValues(context);
    if (auto target = delegate())
        target->didSelectItem(selectedItem());
}

// --- CircleSegmentControl ----------------------------------------------------------------------

CircleSegmentControl::CircleSegmentControl(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clearColor());
}

double CircleSegmentControl::firstDotX() const {
    // Dots are 7 wide with gaps of 10, a pitch of 17. Three dots take 41, so in a width of 100 the
    // first starts at round(29.5) = 30 and the others at 47 and 64.
    const double n = count_;
    return std::round((bounds().size.width - 7 * n - 10 * (n - 1)) / 2);
}

Rect CircleSegmentControl::rectForItemAtIndex(int index) const {
    return {firstDotX() + 17.0 * index, std::round((bounds().size.height - 7) / 2), 7, 7};
}

Rect CircleSegmentControl::touchRectForItemAtIndex(int index) const {
    // Full height makes the small dots easier to hit; the gaps between the columns belong to no
    // dot, and a tap there does nothing.
    return {firstDotX() + 17.0 * index, 0, 7, bounds().size.height};
}

void CircleSegmentControl::drawRect(GraphicsContext& context, const Rect&) {
    for (int i = 0; i < count_; ++i) {
        context.setFillColor(i == selectedIndex_ ? UIConfiguration::systemWhiteColor()
                                                 : UIConfiguration::systemBraunColor());
        context.fillEllipseInRect(rectForItemAtIndex(i));
    }
}

void CircleSegmentControl::touchesEnded(const platform::TouchSet& touches,
                                        const platform::Event& event) {
    View::touchesEnded(touches, event);
    if (touches.empty())
        return;
    const Point point = touches.front()->locationInView(this);
    for (int i = 0; i < count_; ++i) {
        if (!touchRectForItemAtIndex(i).contains(point))
            continue;
        // Tapping the selected dot is no change, so the delegate is not called.
        if (i == selectedIndex_)
            return;
        // During this call selectedIndex() still gives the old dot, and an index the delegate sets
        // here is overwritten by the next assignment.
        if (auto target = delegate())
            target->circleSegmentControlValueChanged(i);
        selectedIndex_ = i;
        setNeedsDisplay();
        return;
    }
}

} // namespace ledrix
