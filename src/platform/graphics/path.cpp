// Recorded paths. Arcs are kept as cubic curves of at most a quarter turn each, as the phone's
// paths keep them, so a path's elements and bounding box do not depend on where it is drawn.
#include "platform/graphics/path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace detail {

// Finds the circle of `radius` that touches both legs of a corner, and where it touches them. For
// (0, 0), (100, 0), (100, 50) and radius 10, the tangent points are (90, 0) and (100, 10), the
// centre is (90, 10), and the angles run from −π/2 to 0, increasing. Gives nothing for a radius
// that isn't positive, or when an end coincides with the corner.
std::optional<TangentArc> tangentArc(Point from, Point corner, Point to, double radius) {
    const double ux = from.x - corner.x, uy = from.y - corner.y;
    const double vx = to.x - corner.x, vy = to.y - corner.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (!(radius > 0) || lu == 0 || lv == 0)
        return std::nullopt;
    // Rounding can push the quotient slightly past ±1, where acos would return NaN.
    const double cosAngle = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
    const double angle = std::acos(cosAngle); // between the two legs at the corner
    if (angle < 1e-9 || std::numbers::pi - angle < 1e-9)
        return std::nullopt; // the legs are on one line: no circle touches both
    // Not limited to the legs' lengths: a large radius puts the tangent points beyond `from` or
    // `to`.
    const double distance = radius / std::tan(angle / 2);
    const Point t1{corner.x + ux / lu * distance, corner.y + uy / lu * distance};
    const Point t2{corner.x + vx / lv * distance, corner.y + vy / lv * distance};
    // The sum of the two unit vectors points along the bisector, on which the centre lies. It
    // can't be zero here, because opposite legs were turned away above.
    const double bx = ux / lu + vx / lv, by = uy / lu + vy / lv;
    const double lb = std::hypot(bx, by);
    const double toCenter = radius / std::sin(angle / 2);
    const Point center{corner.x + bx / lb * toCenter, corner.y + by / lb * toCenter};
    // Turning direction of the path from the first leg into the second.
    const double cross =
        (corner.x - from.x) * (to.y - corner.y) - (corner.y - from.y) * (to.x - corner.x);
    return TangentArc{t1,
                      center,
                      radius,
                      std::atan2(t1.y - center.y, t1.x - center.x),
                      std::atan2(t2.y - center.y, t2.x - center.x),
                      cross > 0};
}

} // namespace detail

// Starts a subpath. The line and curve methods ignore calls on an empty path, so a non-empty path
// begins with a MoveTo, and current_ has a meaning whenever elements_ isn't empty.
void Path::moveToPoint(double x, double y) {
    elements_.push_back({ElementType::MoveTo, {{x, y}}});
    current_ = subpathStart_ = {x, y};
}

void Path::addLineToPoint(double x, double y) {
    if (elements_.empty())
        return; // a line needs a current point
    elements_.push_back({ElementType::LineTo, {{x, y}}});
    current_ = {x, y};
}

void Path::addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y) {
    if (elements_.empty())
        return;
    elements_.push_back({ElementType::CurveTo, {{cp1x, cp1y}, {cp2x, cp2y}, {x, y}}});
    current_ = {x, y};
}

void Path::addQuadCurveToPoint(double cpx, double cpy, double x, double y) {
    if (elements_.empty())
        return;
    // Raises the quadratic to an equal cubic by placing each control point two thirds of the way
    // from an end to the quadratic's control point. From (0, 0) via (30, 60) to (60, 0) they are
    // (20, 40) and (40, 40).
    const Point p0 = current_;
    addCurveToPoint(p0.x + 2.0 / 3 * (cpx - p0.x), p0.y + 2.0 / 3 * (cpy - p0.y),
                    x + 2.0 / 3 * (cpx - x), y + 2.0 / 3 * (cpy - y), x, y);
}

void Path::addArc(double x, double y, double radius, double startAngle, double endAngle,
                  bool clockwise) {
    // Refuses negative and NaN radii. Zero passes and leaves a point at the centre.
    if (!(radius >= 0))
        return;
    const double twoPi = 2 * std::numbers::pi;
    // Bring the end angle to the requested side of the start, within one turn (as cairo and
    // the phone do).
    if (!clockwise) {
        // Not clockwise means growing angles. From 0 to −π/2 the end becomes 3π/2, three quarters
        // of a turn; clockwise the same angles stay as they are and give one quarter. A sweep of
        // exactly 2π is kept as a full circle, and one of 5π is reduced to π.
        while (endAngle < startAngle)
            endAngle += twoPi;
        if (endAngle - startAngle > twoPi)
            endAngle = startAngle + std::fmod(endAngle - startAngle, twoPi);
    } else {
        while (endAngle > startAngle)
            endAngle -= twoPi;
        if (startAngle - endAngle > twoPi)
            endAngle = startAngle - std::fmod(startAngle - endAngle, twoPi);
    }
    const Point start{x + radius * std::cos(startAngle), y + radius * std::sin(startAngle)};
    // With a path already begun, the arc is joined to it by a straight line instead of starting a
    // new subpath.
    if (elements_.empty())
        moveToPoint(start.x, start.y);
    else
        addLineToPoint(start.x, start.y);
    const double sweep = endAngle - startAngle;
    // One curve per quarter turn or part of it, so a full circle takes 4. The small subtraction
    // stops a quarter that rounding made slightly too long from being split in two. The minimum of
    // 1 avoids dividing by zero below when the sweep is 0.
    const int pieces =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // The length of the control arms relative to the radius that makes a cubic follow the arc;
    // about 0.5523 for a quarter turn. It takes the sign of `step`, so the arms point the right
    // way for clockwise arcs too.
    const double k = 4.0 / 3 * std::tan(step / 4);
    double a = startAngle;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        addCurveToPoint(x + radius * (ca - k * sa), y + radius * (sa + k * ca),
                        x + radius * (cb + k * sb), y + radius * (sb - k * cb), x + radius * cb,
                        y + radius * sb);
        a = b;
    }
}

void Path::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    if (elements_.empty())
        return;
    const auto arc = detail::tangentArc(current_, {x1, y1}, {x2, y2}, radius);
    // Without a tangent circle the corner stays sharp. addRoundedRect relies on this for a radius
    // of 0.
    if (!arc) {
        addLineToPoint(x1, y1);
        return;
    }
    addLineToPoint(arc->start.x, arc->start.y);
    // atan2 gives angles from −π to π, so an arc across that seam appears to run backwards.
    // Increasing from 3π/4 to −3π/4, the end becomes 5π/4 and the sweep a quarter turn. A missing
    // correction would leave the end on the wrong side of the start.
    double end = arc->endAngle;
    // The tangent arc is always the short way round.
    if (arc->increasing && end < arc->startAngle)
        end += 2 * std::numbers::pi;
    if (!arc->increasing && end > arc->startAngle)
        end -= 2 * std::numbers::pi;
    addArc(arc->center.x, arc->center.y, arc->radius, arc->startAngle, end, !arc->increasing);
}

// The rectangle isn't standardized, unlike in the ellipse and rounded versions. One negative side
// reverses the direction of travel, which matters under the winding fill rule.
void Path::addRect(const Rect& rect) {
    moveToPoint(rect.origin.x, rect.origin.y);
    addLineToPoint(rect.origin.x + rect.size.width, rect.origin.y);
    addLineToPoint(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
    addLineToPoint(rect.origin.x, rect.origin.y + rect.size.height);
    closePath();
}

void Path::addEllipseInRect(const Rect& rect) {
    const Rect r = rect.standardized();
    const double k = 0.5522847498307936; // 4/3·(√2 − 1): a quarter circle as one cubic
    const double cx = r.midX(), cy = r.midY(), rx = r.size.width / 2, ry = r.size.height / 2;
    moveToPoint(cx + rx, cy);
    addCurveToPoint(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    addCurveToPoint(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    addCurveToPoint(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    addCurveToPoint(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    closePath();
}

void Path::addRoundedRect(const Rect& rect, double radius) {
    const Rect r = rect.standardized();
    // Half the shorter side is the most that two corners can share: a 100 × 40 rectangle asked for
    // radius 30 gets 20. Negative radii become 0.
    radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
    // Starts just after the first corner, where the last arc ends, so closePath adds no visible
    // edge.
    moveToPoint(r.minX() + radius, r.minY());
    addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.maxY(), radius);
    addArcToPoint(r.maxX(), r.maxY(), r.minX(), r.maxY(), radius);
    addArcToPoint(r.minX(), r.maxY(), r.minX(), r.minY(), radius);
    addArcToPoint(r.minX(), r.minY(), r.maxX(), r.minY(), radius);
    closePath();
}

void Path::addLines(std::span<const Point> points) {
    if (points.empty())
        return;
    moveToPoint(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        addLineToPoint(points[i].x, points[i].y);
}

void Path::addPath(const Path& other, const AffineTransform& transform) {
    // Taken by value, because the points are transformed in place and `other` must stay unchanged.
    for (Element e : other.elements_) {
        for (Point& p : e.points)
            p = transform.apply(p);
        elements_.push_back(e);
    }
    // An empty `other` adds nothing, so this path's current point and subpath start must survive.
    if (!other.elements_.empty()) {
        current_ = transform.apply(other.current_);
        subpathStart_ = transform.apply(other.subpathStart_);
    }
}

void Path::closePath() {
    // Closing an empty path or closing twice running does nothing.
    if (elements_.empty() || elements_.back().type == ElementType::Close)
        return;
    elements_.push_back({ElementType::Close, {}});
    // Drawing after a close goes on from the start of the closed subpath, matching cairo's
    // behaviour when containsPoint replays the elements.
    current_ = subpathStart_;
}

// Covers control points too, so it can be larger than the drawn curve: a cubic from (0, 0) to (60,
// 0) with both control points at y = 40 reaches y = 30, yet the box extends to 40. An empty path
// gives the null rectangle.
Rect Path::boundingBox() const {
    Rect box = Rect::null();
    for (const Element& e : elements_) {
        const int count = e.type == ElementType::CurveTo ? 3 : e.type == ElementType::Close ? 0 : 1;
        for (int i = 0; i < count; ++i)
            box = box.unionWith(Rect{e.points[i], Size{}});
    }
    return box;
}

bool Path::containsPoint(Point point, FillRule rule) const {
    if (elements_.empty())
        return false;
    // The surface exists because a cairo context needs one. cairo_in_fill tests the geometry
    // alone, so points outside this single pixel are answered as well. Open subpaths count as
    // closed, as they do when filled.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    for (const Element& e : elements_) {
        switch (e.type) {
        case ElementType::MoveTo:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            break;
        case ElementType::LineTo:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case ElementType::CurveTo:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                           e.points[2].x, e.points[2].y);
            break;
        case ElementType::Close:
            cairo_close_path(cr);
            break;
        }
    }
    cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                      : CAIRO_FILL_RULE_WINDING);
    const bool inside = cairo_in_fill(cr, point.x, point.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

Path Path::applying(const AffineTransform& transform) const {
    Path result;
    result.addPath(*this, transform);
    return result;
}

} // namespace platform
