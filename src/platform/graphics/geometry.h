// Plane geometry in points, as every view frame, drawing and touch location uses it: Point, Size,
// Rect, EdgeInsets and AffineTransform. The origin is the top-left corner and y grows downward.
//
//   platform::Rect frame{10, 20, 300, 44};
//   platform::Rect content = frame.inset({4, 8, 4, 8}).offsetBy(0, 2);
//   if (content.contains(touch)) ...
//
// A Rect may have a negative width or height (as the platform allows); the min/max helpers and
// the set operations work on its standardized form. The null rectangle (Rect::null()) is what an
// intersection of disjoint rectangles gives; it is the identity of unionWith.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;

    constexpr bool operator==(const Point&) const = default;
    constexpr Point offsetBy(double dx, double dy) const { return {x + dx, y + dy}; }
};

struct Size {
    double width = 0;
    double height = 0;

    constexpr bool operator==(const Size&) const = default;
};

// Distances inward from each edge of a rectangle (top, left, bottom, right, in that order).
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    constexpr bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height)
        : origin{x, y}, size{width, height} {}

    constexpr bool operator==(const Rect&) const = default;

    // The rectangle with no position that unionWith ignores and intersections of disjoint
    // rectangles return.
    static constexpr Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return Rect{inf, inf, 0, 0};
    }
    static constexpr Rect zero() { return Rect{}; }

    constexpr double minX() const { return std::min(origin.x, origin.x + size.width); }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double maxX() const { return std::max(origin.x, origin.x + size.width); }
    constexpr double minY() const { return std::min(origin.y, origin.y + size.height); }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr double maxY() const { return std::max(origin.y, origin.y + size.height); }
    constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
    constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
    constexpr Point center() const { return {midX(), midY()}; }

    constexpr bool isNull() const {
        return origin.x == std::numeric_limits<double>::infinity() ||
               origin.y == std::numeric_limits<double>::infinity();
    }
    // Null, or without area.
    constexpr bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    // The same rectangle with a non-negative width and height.
    constexpr Rect standardized() const {
        if (isNull())
            return *this;
        return Rect{minX(), minY(), width(), height()};
    }

    constexpr Rect offsetBy(double dx, double dy) const {
        if (isNull())
            return *this;
        Rect r = standardized();
        r.origin.x += dx;
        r.origin.y += dy;
        return r;
    }

    // Shrinks by dx on the left and right and dy on the top and bottom (grows for negative
    // values); a rectangle shrunk past nothing becomes null.
    constexpr Rect insetBy(double dx, double dy) const {
        if (isNull())
            return *this;
        Rect r = standardized();
        r.origin.x += dx;
        r.origin.y += dy;
        r.size.width -= 2 * dx;
        r.size.height -= 2 * dy;
        if (r.size.width < 0 || r.size.height < 0)
            return null();
        return r;
    }

    // Shrinks by each edge's inset. Unlike insetBy the result is not checked, as the platform's
    // edge-inset helper does not check it either: callers lay out with what they get.
    constexpr Rect inset(const EdgeInsets& insets) const {
        return Rect{origin.x + insets.left, origin.y + insets.top,
                    size.width - insets.left - insets.right,
                    size.height - insets.top - insets.bottom};
    }

    constexpr Rect unionWith(const Rect& other) const {
        if (isNull())
            return other.standardized();
        if (other.isNull())
            return standardized();
        const double x0 = std::min(minX(), other.minX());
        const double y0 = std::min(minY(), other.minY());
        const double x1 = std::max(maxX(), other.maxX());
        const double y1 = std::max(maxY(), other.maxY());
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }

    // The common part; null when the rectangles do not overlap (touching edges give an empty,
    // non-null rectangle, as on the platform).
    constexpr Rect intersection(const Rect& other) const {
        if (isNull() || other.isNull())
            return null();
        const double x0 = std::max(minX(), other.minX());
        const double y0 = std::max(minY(), other.minY());
        const double x1 = std::min(maxX(), other.maxX());
        const double y1 = std::min(maxY(), other.maxY());
        if (x1 < x0 || y1 < y0)
            return null();
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }

    constexpr bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

    // Half-open: a point on the maximum edge lies outside, so adjacent rows share no point.
    constexpr bool contains(Point p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    constexpr bool contains(const Rect& other) const {
        return !other.isNull() && !isNull() && unionWith(other) == standardized();
    }

    // The smallest rectangle on whole points that holds this one.
    Rect integral() const {
        if (isNull())
            return *this;
        const double x0 = std::floor(minX()), y0 = std::floor(minY());
        return Rect{x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
    }
};

// An affine map  x' = a·x + c·y + tx,  y' = b·x + d·y + ty  (the platform's row-vector layout).
// "translatedBy/scaledBy/rotatedBy" apply the new step before the existing transform, as the
// drawing context does when it changes its current transform.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr bool operator==(const AffineTransform&) const = default;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(double tx, double ty) {
        return {1, 0, 0, 1, tx, ty};
    }
    static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Radians; positive angles turn from the x axis toward the y axis (clockwise on a y-down
    // screen).
    static AffineTransform rotation(double angle) {
        const double s = std::sin(angle), c = std::cos(angle);
        return {c, s, -s, c, 0, 0};
    }

    constexpr bool isIdentity() const { return *this == identity(); }

    // First this transform, then `other`.
    constexpr AffineTransform concat(const AffineTransform& other) const {
        return {a * other.a + b * other.c,
                a * other.b + b * other.d,
                c * other.a + d * other.c,
                c * other.b + d * other.d,
                tx * other.a + ty * other.c + other.tx,
                tx * other.b + ty * other.d + other.ty};
    }
    constexpr AffineTransform translatedBy(double dx, double dy) const {
        return translation(dx, dy).concat(*this);
    }
    constexpr AffineTransform scaledBy(double sx, double sy) const {
        return scale(sx, sy).concat(*this);
    }
    AffineTransform rotatedBy(double angle) const { return rotation(angle).concat(*this); }

    constexpr double determinant() const { return a * d - b * c; }
    // A singular transform has no inverse; it is returned unchanged, as the platform does.
    constexpr AffineTransform inverted() const {
        const double det = determinant();
        if (det == 0)
            return *this;
        return {
            d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }

    constexpr Point apply(Point p) const {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
    }
    // Sizes are vectors: translation does not move them.
    constexpr Size apply(Size s) const {
        return {a * s.width + c * s.height, b * s.width + d * s.height};
    }
    // The bounding box of the transformed corners.
    constexpr Rect apply(const Rect& r) const {
        if (r.isNull())
            return r;
        const Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                            apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Point& q : p) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
};

} // namespace platform
