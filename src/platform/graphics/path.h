// A reusable path: the same move/line/curve/arc calls as the drawing context, recorded so one
// outline can be added to several contexts, transformed, measured and hit-tested.
//
//   platform::Path bubble;
//   bubble.moveToPoint(10, 0);
//   bubble.addArcToPoint(30, 0, 30, 20, 5);
//   bubble.closePath();
//   context.addPath(bubble);
//   if (bubble.containsPoint(touch, platform::FillRule::EvenOdd)) ...
#pragma once

#include "platform/graphics/geometry.h"
#include "platform/graphics/graphics_context.h"

#include <optional>
#include <span>
#include <vector>

namespace platform {

class Path {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, Close };
    // A curve keeps its two control points and end point in `points`; a move or line only
    // points[0].
    struct Element {
        ElementType type;
        Point points[3];
    };

    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    void addQuadCurveToPoint(double cpx, double cpy, double x, double y);
    // Same meaning as GraphicsContext::addArc and addArcToPoint.
    void addArc(double x, double y, double radius, double startAngle, double endAngle,
                bool clockwise);
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const Rect& rect);
    void addEllipseInRect(const Rect& rect);
    void addRoundedRect(const Rect& rect, double radius);
    void addLines(std::span<const Point> points);
    void addPath(const Path& other, const AffineTransform& transform = {});
    void closePath();

    bool isEmpty() const { return elements_.empty(); }
    Point currentPoint() const { return current_; }
    // The box of all points, control points included.
    Rect boundingBox() const;
    bool containsPoint(Point point, FillRule rule = FillRule::Winding) const;
    Path applying(const AffineTransform& transform) const;
    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
    Point current_;
    Point subpathStart_;
};

} // namespace platform

namespace platform::detail {

// The tangent arc of addArcToPoint from `from` by the corner `corner` toward `to`: the first
// tangent point, the centre, the start and end angles and the direction (true: increasing
// angle). Empty when the arc degenerates to a line to the corner.
struct TangentArc {
    Point start;
    Point center;
    double radius;
    double startAngle;
    double endAngle;
    bool increasing;
};
std::optional<TangentArc> tangentArc(Point from, Point corner, Point to, double radius);

} // namespace platform::detail
