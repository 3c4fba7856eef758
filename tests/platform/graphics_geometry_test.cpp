// Rectangles, insets and affine transforms: the set operations and the transform algebra that
// view frames, hit testing and drawing rely on.
#include "platform/graphics/geometry.h"

#include <gtest/gtest.h>

#include <numbers>

namespace platform {
namespace {

// Compares field by field with a tolerance, because a quarter turn computed from a rounded pi
// leaves tiny residues where exact zeros belong, and == would reject those.
void expectRectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

TEST(GraphicsGeometry, EdgesOfNegativeSizedRectanglesAreStandardized) {
    // Negative sizes run back from the origin: x spans 10 - 4 = 6 to 10, and y spans 20 - 6 = 14
    // to 20.
    const Rect r{10, 20, -4, -6};
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.standardized(), (Rect{6, 14, 4, 6}));
    // The offset result is standardized too: the minimum corner (6, 14) moves to (7, 15) and the
    // size comes out positive.
    EXPECT_EQ(r.offsetBy(1, 1), (Rect{7, 15, 4, 6}));
}

TEST(GraphicsGeometry, IntersectionAndUnion) {
    struct Case {
        const char* name;
        Rect a, b;
        Rect intersection, unionRect;
        bool intersects;
    };
    // Rectangles that share only an edge yield a zero-width intersection that is not null, yet
    // intersects() is false for them. Null is the neutral element of union and absorbs everything
    // in intersection.
    const Case cases[] = {
        {"overlapping", {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}, true},
        {"nested", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, {0, 0, 10, 10}, true},
        {"touching edges", {0, 0, 10, 10}, {10, 0, 5, 10}, {10, 0, 0, 10}, {0, 0, 15, 10}, false},
        {"disjoint", {0, 0, 10, 10}, {20, 20, 1, 1}, Rect::null(), {0, 0, 21, 21}, false},
        {"with null", {1, 2, 3, 4}, Rect::null(), Rect::null(), {1, 2, 3, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.intersection(c.b), c.intersection);
        EXPECT_EQ(c.b.intersection(c.a), c.intersection);
        EXPECT_EQ(c.a.unionWith(c.b), c.unionRect);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
    }
    EXPECT_TRUE(Rect::null().unionWith(Rect::null()).isNull());
}

TEST(GraphicsGeometry, ContainmentIsHalfOpen) {
    const Rect r{0, 0, 10, 20};
    EXPECT_TRUE(r.contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Point{9.999, 19.999}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(r.contains(Point{5, 20}));
    // With no width the half-open range is empty, so even the rectangle's own origin lies outside.
    EXPECT_FALSE((Rect{0, 0, 0, 10}).contains(Point{0, 0}));
    // Unlike a point, a contained rectangle may reach the maximum edges, so a rectangle contains
    // itself. The last case fails because 2 + 10 = 12 passes the right edge at 10.
    EXPECT_TRUE(r.contains(Rect{0, 0, 10, 20}));
    EXPECT_TRUE(r.contains(Rect{2, 2, 1, 1}));
    EXPECT_FALSE(r.contains(Rect{2, 2, 10, 1}));
}

TEST(GraphicsGeometry, InsetsAndIntegral) {
    EXPECT_EQ((Rect{0, 0, 10, 10}).insetBy(2, 3), (Rect{2, 3, 6, 4}));
    EXPECT_EQ((Rect{0, 0, 10, 10}).insetBy(-1, -1), (Rect{-1, -1, 12, 12}));
    // Insetting 6 from both sides leaves 10 - 12 = -2, and the result is null rather than a
    // rectangle of negative width.
    EXPECT_TRUE((Rect{0, 0, 10, 10}).insetBy(6, 0).isNull());
    // The insets are ordered top, left, bottom, right: width 100 - 2 - 4 = 94, height 50 - 1 - 3 =
    // 46.
    EXPECT_EQ((Rect{0, 0, 100, 50}).inset(EdgeInsets{1, 2, 3, 4}), (Rect{2, 1, 94, 46}));
    // Edges round outward, not the size: y runs from 1.2 to 3.3, which becomes 1 to 4, hence
    // height 3.
    EXPECT_EQ((Rect{0.5, 1.2, 2, 2.1}).integral(), (Rect{0, 1, 3, 3}));
}

TEST(GraphicsGeometry, TransformStepsApplyBeforeTheExistingTransform) {
    // translate then scale: a point is scaled first, then moved, as when a context translates
    // its origin and then scales its user space.
    const AffineTransform t = AffineTransform::identity().translatedBy(10, 20).scaledBy(2, 3);
    const Point p = t.apply(Point{1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 23);

    const AffineTransform quarter = AffineTransform::rotation(std::numbers::pi / 2);
    const Point q = quarter.apply(Point{1, 0});
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12); // +x turns toward +y: clockwise on a y-down screen

    // A size has no position, so only the scale acts on it and the translation by 5 drops out.
    const Size s = AffineTransform::translation(5, 5).scaledBy(2, 2).apply(Size{3, 4});
    EXPECT_EQ(s, (Size{6, 8}));
    // The quarter turn maps (x, y) to (-y, x), so the result is the box around the turned corners:
    // x from -1 to 0, y from 0 to 2.
    expectRectNear(quarter.apply(Rect{0, 0, 2, 1}), Rect{-1, 0, 1, 2});
}

TEST(GraphicsGeometry, ConcatAndInvert) {
    const AffineTransform t = AffineTransform::rotation(0.7).translatedBy(3, -4).scaledBy(2, 5);
    const AffineTransform roundTrip = t.concat(t.inverted());
    EXPECT_NEAR(roundTrip.a, 1, 1e-12);
    EXPECT_NEAR(roundTrip.b, 0, 1e-12);
    EXPECT_NEAR(roundTrip.c, 0, 1e-12);
    EXPECT_NEAR(roundTrip.d, 1, 1e-12);
    EXPECT_NEAR(roundTrip.tx, 0, 1e-12);
    EXPECT_NEAR(roundTrip.ty, 0, 1e-12);

    // concat: first the left transform, then the right one.
    const Point p =
        AffineTransform::scale(2, 2).concat(AffineTransform::translation(1, 0)).apply(Point{1, 1});
    // (1, 1) doubles to (2, 2) and then moves to (3, 2); the opposite order would give (4, 2).
    EXPECT_EQ(p, (Point{3, 2}));

    // A zero scale makes the determinant zero, so no inverse exists and the transform comes back
    // unchanged.
    const AffineTransform singular = AffineTransform::scale(0, 1);
    EXPECT_EQ(singular.inverted(), singular);
}

} // namespace
} // namespace platform
