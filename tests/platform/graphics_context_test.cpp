// Pixel probes of the drawing context: fill rules, strokes and dashes, clipping, tangent arcs,
// gradients and their extensions, shadows with the phone's y-up offsets, alpha, antialiasing,
// transforms and the graphics-state stack.
#include "platform/graphics/graphics_context.h"

#include "graphics_probe.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace platform {
namespace {

using probe::at;
using probe::isClear;
using probe::near;

const Color kBlue = Color::rgba(0, 0, 1);
const Color kRed = Color::rgba(1, 0, 0);

TEST(GraphicsContext, FillRules) {
    // Two nested squares wound the same way: even-odd leaves the inner one as a hole, non-zero
    // fills it.
    for (FillRule rule : {FillRule::EvenOdd, FillRule::Winding}) {
        SCOPED_TRACE(rule == FillRule::EvenOdd ? "even-odd" : "winding");
        auto context = GraphicsContext::makeBitmap({40, 40}, 2);
        context->setFillColor(kBlue);
        context->addRect({0, 0, 40, 40});
        context->addRect({10, 10, 20, 20});
        context->fillPath(rule);
        auto image = context->makeImage();
        EXPECT_TRUE(near(at(*image, 5, 5), kBlue));
        EXPECT_EQ(isClear(at(*image, 20, 20)), rule == FillRule::EvenOdd);
        EXPECT_TRUE(context->isPathEmpty()); // painting consumes the path
    }
}

TEST(GraphicsContext, ClippingByEitherRuleAndRestoring) {
    auto context = GraphicsContext::makeBitmap({40, 40});
    context->saveGState();
    context->addRect({0, 0, 40, 40});
    context->addRect({10, 10, 20, 20});
    context->eoClip();
    context->setFillColor(kRed);
    context->fillRect({0, 0, 40, 40});
    context->restoreGState();
    auto clipped = context->makeImage();
    EXPECT_TRUE(near(at(*clipped, 5, 5), kRed));
    EXPECT_TRUE(isClear(at(*clipped, 20, 20)));

    // After the restore the clip is gone and the fill colour is black again.
    context->fillRect({15, 15, 10, 10});
    auto after = context->makeImage();
    EXPECT_TRUE(near(at(*after, 20, 20), Color::blackColor()));
    EXPECT_EQ(context->getClipBoundingBox(), (Rect{0, 0, 40, 40}));
}

TEST(GraphicsContext, UnbalancedRestoreIsIgnored) {
    auto context = GraphicsContext::makeBitmap({10, 10});
    context->restoreGState();
    context->setFillColor(kRed);
    context->fillRect({0, 0, 10, 10});
    EXPECT_TRUE(near(at(*context->makeImage(), 5, 5), kRed));
}

TEST(GraphicsContext, UnusableTransformsHideDrawingUntilRestored) {
    // A view scaled to nothing, or a transform computed from a division by zero, draws nothing
    // and leaves the context working once its state is restored.
    struct Case {
        const char* name;
        std::function<void(GraphicsContext&)> apply;
    };
    const Case cases[] = {
        {"zero scale", [](GraphicsContext& c) { c.scaleCTM(0, 1); }},
        {"singular matrix",
         [](GraphicsContext& c) {
             c.concatCTM({1, 2, 2, 4, 0, 0});
         }},
        {"infinite move", [](GraphicsContext& c) { c.translateCTM(1.0 / 0.0, 0); }},
        {"not-a-number turn", [](GraphicsContext& c) { c.rotateCTM(std::nan("")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = GraphicsContext::makeBitmap({10, 10});
        context->saveGState();
        c.apply(*context);
        context->fillRect({0, 0, 10, 10});
        context->restoreGState();
        EXPECT_TRUE(isClear(at(*context->makeImage(), 5, 5)));
        context->fillRect({0, 0, 10, 10});
        EXPECT_FALSE(isClear(at(*context->makeImage(), 5, 5)));
    }
}

TEST(GraphicsContext, BitmapSizesOutOfRangeGiveAnEmptyBitmap) {
    for (Size size : {Size{1e12, 10}, Size{-5, 10}, Size{std::nan(""), 3}}) {
        auto context = GraphicsContext::makeBitmap(size, 2);
        context->fillRect({0, 0, 10, 10});
        auto image = context->makeImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelWidth(), 0);
    }
}

TEST(GraphicsContext, TangentArcCornersAreEmptyOutsideTheArc) {
    // A rounded square of radius 10 drawn only with tangent arcs.
    auto context = GraphicsContext::makeBitmap({40, 40}, 2);
    context->setFillColor(kBlue);
    context->moveToPoint(20, 0);
    context->addArcToPoint(40, 0, 40, 40, 10);
    context->addArcToPoint(40, 40, 0, 40, 10);
    context->addArcToPoint(0, 40, 0, 0, 10);
    context->addArcToPoint(0, 0, 40, 0, 10);
    context->closePath();
    context->fillPath();
    auto image = context->makeImage();
    for (Point corner : {Point{1, 1}, Point{38.5, 1}, Point{1, 38.5}, Point{38.5, 38.5}}) {
        SCOPED_TRACE(::testing::Message() << corner.x << "," << corner.y);
        EXPECT_TRUE(isClear(at(*image, corner.x, corner.y)));
    }
    // Inside the arcs near each corner, on the straight edges, and in the middle: filled.
    for (Point inside : {Point{4, 4}, Point{35.5, 4}, Point{4, 35.5}, Point{35.5, 35.5},
                         Point{20, 0.5}, Point{0.5, 20}, Point{20, 20}}) {
        SCOPED_TRACE(::testing::Message() << inside.x << "," << inside.y);
        EXPECT_TRUE(near(at(*image, inside.x, inside.y), kBlue, 0.05));
    }
}

TEST(GraphicsContext, TangentArcEndsAtTheSecondTangentPoint) {
    struct Case {
        const char* name;
        Point from, corner, to;
        double radius;
        Point end;
    };
    const Case cases[] = {
        {"right turn", {0, 0}, {10, 0}, {10, 10}, 4, {10, 4}},
        {"left turn", {0, 10}, {10, 10}, {10, 0}, 4, {10, 6}},
        {"collinear degenerates to a line", {0, 0}, {10, 0}, {20, 0}, 4, {10, 0}},
        {"zero radius is the corner", {0, 0}, {10, 0}, {10, 10}, 0, {10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = GraphicsContext::makeBitmap({1, 1});
        context->moveToPoint(c.from.x, c.from.y);
        context->addArcToPoint(c.corner.x, c.corner.y, c.to.x, c.to.y, c.radius);
        EXPECT_NEAR(context->getPathCurrentPoint().x, c.end.x, 1e-6);
        EXPECT_NEAR(context->getPathCurrentPoint().y, c.end.y, 1e-6);

        Path path;
        path.moveToPoint(c.from.x, c.from.y);
        path.addArcToPoint(c.corner.x, c.corner.y, c.to.x, c.to.y, c.radius);
        EXPECT_NEAR(path.currentPoint().x, c.end.x, 1e-6);
        EXPECT_NEAR(path.currentPoint().y, c.end.y, 1e-6);
    }
}

TEST(GraphicsContext, ArcDirection) {
    // A half circle from 0 to π: increasing angles run through +y (below the centre on the
    // y-down page); the "clockwise" flag runs through −y.
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        auto context = GraphicsContext::makeBitmap({40, 40});
        context->moveToPoint(20, 20);
        context->addArc(20, 20, 15, 0, std::numbers::pi, clockwise);
        context->closePath();
        context->fillPath();
        auto image = context->makeImage();
        EXPECT_EQ(isClear(at(*image, 20, 30)), clockwise);
        EXPECT_EQ(isClear(at(*image, 20, 10)), !clockwise);
    }
}

TEST(GraphicsContext, StrokeWidthCapsAndDashes) {
    auto context = GraphicsContext::makeBitmap({100, 20});
    context->setStrokeColor(kRed);
    context->setLineWidth(4);
    const double dashes[] = {10, 5};
    context->setLineDash(0, dashes);
    context->moveToPoint(0, 10);
    context->addLineToPoint(100, 10);
    context->strokePath();
    auto image = context->makeImage();
    EXPECT_TRUE(near(at(*image, 5, 10), kRed));  // first dash
    EXPECT_TRUE(isClear(at(*image, 12.5, 10)));  // first gap
    EXPECT_TRUE(near(at(*image, 20, 10), kRed)); // second dash
    EXPECT_TRUE(near(at(*image, 5, 8.5), kRed)); // half the width above the line
    EXPECT_TRUE(isClear(at(*image, 5, 7)));      // and not more

    // A phase shifts the pattern along the line.
    auto shifted = GraphicsContext::makeBitmap({100, 20});
    shifted->setLineWidth(4);
    shifted->setLineDash(5, dashes);
    shifted->moveToPoint(0, 10);
    shifted->addLineToPoint(100, 10);
    shifted->strokePath();
    auto phased = shifted->makeImage();
    EXPECT_TRUE(isClear(at(*phased, 7.5, 10)));
    EXPECT_FALSE(isClear(at(*phased, 2, 10)));

    // Round caps reach past the end point; butt caps do not.
    auto capped = GraphicsContext::makeBitmap({40, 20});
    capped->setLineWidth(8);
    capped->setLineCap(LineCap::Round);
    capped->moveToPoint(10, 10);
    capped->addLineToPoint(30, 10);
    capped->strokePath();
    capped->setLineCap(LineCap::Butt);
    capped->moveToPoint(10, 3);
    capped->addLineToPoint(30, 3);
    capped->strokePath();
    auto caps = capped->makeImage();
    EXPECT_FALSE(isClear(at(*caps, 32, 10)));
    EXPECT_TRUE(isClear(at(*caps, 32, 2)));
}

TEST(GraphicsContext, UnusableDashPatternsDrawSolidLines) {
    // cairo would stop drawing altogether on these; the line is drawn solid instead.
    const std::vector<std::vector<double>> patterns = {{0, 0}, {-1, 3}};
    for (const auto& pattern : patterns) {
        auto context = GraphicsContext::makeBitmap({20, 10});
        context->setLineWidth(4);
        context->setLineDash(0, pattern);
        context->moveToPoint(0, 5);
        context->addLineToPoint(20, 5);
        context->strokePath();
        context->fillRect({0, 0, 1, 1});
        auto image = context->makeImage();
        EXPECT_FALSE(isClear(at(*image, 10, 5)));
        EXPECT_FALSE(isClear(at(*image, 0.5, 0.5)));
    }
}

TEST(GraphicsContext, LinearGradientExtensions) {
    // A red-to-blue gradient from x 20 to x 40 across a 60-point strip.
    struct Case {
        const char* name;
        unsigned options;
        bool paintsBefore, paintsAfter;
    };
    const Case cases[] = {
        {"none", GradientDrawsNone, false, false},
        {"before start", GradientDrawsBeforeStartLocation, true, false},
        {"after end", GradientDrawsAfterEndLocation, false, true},
        {"both", GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = GraphicsContext::makeBitmap({60, 10}, 2);
        context->drawLinearGradient(Gradient::twoColor(kRed, kBlue), {20, 0}, {40, 0}, c.options);
        auto image = context->makeImage();
        const Color before = at(*image, 5, 5), after = at(*image, 55, 5);
        EXPECT_EQ(!isClear(before), c.paintsBefore);
        EXPECT_EQ(!isClear(after), c.paintsAfter);
        if (c.paintsBefore) {
            EXPECT_TRUE(near(before, kRed));
        }
        if (c.paintsAfter) {
            EXPECT_TRUE(near(after, kBlue));
        }
        // Inside the gradient, the colours run from red to blue.
        EXPECT_TRUE(near(at(*image, 20.25, 5), kRed, 0.05));
        EXPECT_TRUE(near(at(*image, 30, 5), Color::rgba(0.5, 0, 0.5), 0.05));
        EXPECT_TRUE(near(at(*image, 39.75, 5), kBlue, 0.05));
    }
}

TEST(GraphicsContext, RadialGradientExtensions) {
    // From a circle of radius 5 to one of radius 15 around the same centre.
    struct Case {
        const char* name;
        unsigned options;
        bool paintsInside, paintsOutside;
    };
    const Case cases[] = {
        {"none", GradientDrawsNone, false, false},
        {"before start", GradientDrawsBeforeStartLocation, true, false},
        {"after end", GradientDrawsAfterEndLocation, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = GraphicsContext::makeBitmap({40, 40});
        context->drawRadialGradient(Gradient::twoColor(kRed, kBlue), {20, 20}, 5, {20, 20}, 15,
                                    c.options);
        auto image = context->makeImage();
        EXPECT_EQ(!isClear(at(*image, 20, 20)), c.paintsInside);
        EXPECT_EQ(!isClear(at(*image, 2, 2)), c.paintsOutside);
        EXPECT_TRUE(near(at(*image, 20, 30), Color::rgba(0.5, 0, 0.5), 0.08));
        if (c.paintsInside) {
            EXPECT_TRUE(near(at(*image, 20, 20), kRed));
        }
        if (c.paintsOutside) {
            EXPECT_TRUE(near(at(*image, 2, 2), kBlue));
        }
    }
}

TEST(GraphicsContext, GradientWithLocations) {
    // Three colours with the middle one near the start.
    Gradient gradient{{kRed, Color::greenColor(), kBlue}, {0, 0.25, 1}};
    auto context = GraphicsContext::makeBitmap({100, 4});
    context->drawLinearGradient(gradient, {0, 0}, {100, 0});
    auto image = context->makeImage();
    EXPECT_TRUE(near(at(*image, 25, 2), Color::greenColor(), 0.03));
    EXPECT_TRUE(near(at(*image, 62.5, 2), Color::rgba(0, 0.5, 0.5), 0.03));
}

TEST(GraphicsContext, ShadowOffsetIsYUp) {
    // A shadow offset of (2, -2) falls below and to the right of the shape, at scale 2 as well.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto context = GraphicsContext::makeBitmap({40, 40}, scale);
        context->setFillColor(kBlue);
        context->setShadowWithColor({2, -2}, 0, Color::blackColor());
        context->fillRect({10, 10, 10, 10});
        auto image = context->makeImage();
        EXPECT_TRUE(near(at(*image, 15, 15), kBlue)); // the shape itself over its shadow
        EXPECT_TRUE(near(at(*image, 21, 21), Color::blackColor())); // below right
        EXPECT_TRUE(near(at(*image, 21, 13), Color::blackColor())); // right
        EXPECT_TRUE(near(at(*image, 13, 21), Color::blackColor())); // below
        EXPECT_TRUE(isClear(at(*image, 9, 15)));                    // left
        EXPECT_TRUE(isClear(at(*image, 15, 9)));                    // above
        EXPECT_TRUE(isClear(at(*image, 23, 23)));                   // beyond the offset
    }
}

TEST(GraphicsContext, BlurredShadowFadesAndIsNotTransformed) {
    auto context = GraphicsContext::makeBitmap({60, 60}, 2);
    context->translateCTM(30, 30);
    context->scaleCTM(2, 2); // the offset and blur stay in base points
    context->setFillColor(kBlue);
    context->setShadow({0, -10}, 4); // default colour: black at one third
    context->fillRect({-5, -5, 10, 10});
    auto image = context->makeImage();
    // The shadow lies 10 points below the shape (which covers y 20…40): its full strength
    // shows 6 points below the shape, three blur sigmas inside its edge.
    const Color core = at(*image, 30, 46);
    EXPECT_NEAR(core.alpha, 1.0 / 3, 0.05);
    // Blurred: it fades out beyond its edge and has not reached far.
    const Color edge = at(*image, 30, 51.5);
    EXPECT_GT(edge.alpha, 0.02);
    EXPECT_LT(edge.alpha, core.alpha);
    EXPECT_TRUE(isClear(at(*image, 30, 58)));
    EXPECT_TRUE(isClear(at(*image, 5, 40)));
}

TEST(GraphicsContext, ShadowStrengthFollowsTheDrawing) {
    // The shadow is cast by what is drawn: a half-transparent drawing casts a half-strong shadow,
    // whether the colour or the global alpha makes it so (never both at once).
    struct Case {
        const char* name;
        double colourAlpha, globalAlpha, shadow;
    };
    const Case cases[] = {
        {"opaque", 1, 1, 0.5},
        {"transparent colour", 0.5, 1, 0.25},
        {"global alpha", 1, 0.5, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = GraphicsContext::makeBitmap({10, 30});
        context->setAlpha(c.globalAlpha);
        context->setFillColor(kBlue.withAlphaComponent(c.colourAlpha));
        context->setShadowWithColor({0, -20}, 0, Color::white(0, 0.5));
        context->fillRect({0, 0, 10, 10});
        EXPECT_NEAR(at(*context->makeImage(), 5, 25).alpha, c.shadow, 0.01);
    }
}

TEST(GraphicsContext, ShadowIsPartOfTheSavedState) {
    auto context = GraphicsContext::makeBitmap({40, 20});
    context->saveGState();
    context->setShadowWithColor({3, -3}, 0, Color::blackColor());
    context->restoreGState();
    context->setFillColor(kBlue);
    context->fillRect({5, 5, 5, 5});
    EXPECT_TRUE(isClear(at(*context->makeImage(), 11, 11)));
}

TEST(GraphicsContext, AlphaAndAntialiasing) {
    auto context = GraphicsContext::makeBitmap({20, 20});
    context->setAlpha(0.5);
    context->setFillColor(kBlue);
    context->fillRect({0, 0, 10, 10});
    context->setAlpha(1);
    EXPECT_NEAR(at(*context->makeImage(), 5, 5).alpha, 0.5, 0.01);

    // A rectangle edge through the middle of a pixel is half covered with antialiasing and
    // either fully on or off without it.
    for (bool antialias : {true, false}) {
        SCOPED_TRACE(antialias ? "antialiased" : "aliased");
        auto edge = GraphicsContext::makeBitmap({20, 20});
        edge->setShouldAntialias(antialias);
        edge->fillRect({0, 0, 10.5, 20});
        const double alpha = at(*edge->makeImage(), 10, 5).alpha;
        if (antialias) {
            EXPECT_NEAR(alpha, 0.5, 0.02);
        } else {
            EXPECT_TRUE(alpha == 0 || alpha == 1) << alpha;
        }
    }
}

TEST(GraphicsContext, TransparencyLayerFadesItsContentAsOnePicture) {
    auto context = GraphicsContext::makeBitmap({30, 20});
    context->setAlpha(0.5);
    context->setShadowWithColor({0, -5}, 0, Color::blackColor());
    context->beginTransparencyLayer();
    context->setFillColor(kBlue);
    context->fillRect({0, 0, 20, 10});
    context->fillRect({10, 0, 20, 10}); // overlaps the first from x 10 to 20
    context->saveGState();              // left open: the end of the layer closes it
    context->endTransparencyLayer();
    auto image = context->makeImage();
    // One alpha for the whole layer: the overlap is no darker than the rest.
    EXPECT_NEAR(at(*image, 5, 2).alpha, 0.5, 0.01);
    EXPECT_NEAR(at(*image, 15, 2).alpha, 0.5, 0.01);
    // One shadow for the layer, as strong as the faded layer itself.
    EXPECT_TRUE(near(at(*image, 15, 12), Color::white(0, 0.5)));

    // The state of before the layer is back, and a stray end changes nothing.
    context->endTransparencyLayer();
    context->restoreGState();
    context->clearShadow();
    context->setFillColor(kRed);
    context->fillRect({0, 16, 30, 4});
    EXPECT_NEAR(at(*context->makeImage(), 5, 18).alpha, 0.5, 0.01);
}

TEST(GraphicsContext, TransformsMoveTheDrawing) {
    auto context = GraphicsContext::makeBitmap({40, 40});
    context->translateCTM(20, 20);
    context->rotateCTM(std::numbers::pi / 2); // +x turns to +y
    context->fillRect({0, -1, 15, 2});        // along x before the turn
    const AffineTransform ctm = context->getCTM();
    EXPECT_NEAR(ctm.apply(Point{1, 0}).x, 20, 1e-9);
    EXPECT_NEAR(ctm.apply(Point{1, 0}).y, 21, 1e-9);
    auto image = context->makeImage();
    EXPECT_FALSE(isClear(at(*image, 20, 30)));
    EXPECT_TRUE(isClear(at(*image, 30, 20)));
}

TEST(GraphicsContext, PatternColourTilesAnImage) {
    // A 2×1 image, red then blue, as a fill pattern.
    auto tile = GraphicsContext::makeBitmap({2, 1});
    tile->setFillColor(kRed);
    tile->fillRect({0, 0, 1, 1});
    tile->setFillColor(kBlue);
    tile->fillRect({1, 0, 1, 1});
    const Color pattern = Color::pattern(tile->makeImage());
    auto context = GraphicsContext::makeBitmap({10, 8});
    context->setFillColor(pattern);
    context->fillRect({0, 0, 10, 4});
    // Strokes tile it too, and a global alpha fades it.
    context->setStrokeColor(pattern);
    context->setAlpha(0.5);
    context->setLineWidth(2);
    context->moveToPoint(0, 6);
    context->addLineToPoint(10, 6);
    context->strokePath();
    auto image = context->makeImage();
    EXPECT_TRUE(near(at(*image, 4.5, 2), kRed));
    EXPECT_TRUE(near(at(*image, 7.5, 2), kBlue));
    EXPECT_TRUE(near(at(*image, 4.5, 6), kRed.withAlphaComponent(0.5)));
    EXPECT_TRUE(near(at(*image, 7.5, 6), kBlue.withAlphaComponent(0.5)));
}

TEST(GraphicsContext, CurrentContextStackAndImageContexts) {
    EXPECT_EQ(currentContext(), nullptr);
    EXPECT_EQ(imageFromCurrentImageContext(), nullptr);
    beginImageContext({4, 3}, false, 2);
    ASSERT_NE(currentContext(), nullptr);
    currentContext()->fillRect({0, 0, 2, 3});
    auto image = imageFromCurrentImageContext();
    endImageContext();
    EXPECT_EQ(currentContext(), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (Size{4, 3}));
    EXPECT_EQ(image->pixelWidth(), 8);
    EXPECT_FALSE(isClear(at(*image, 1, 1)));
    EXPECT_TRUE(isClear(at(*image, 3, 1)));
}

} // namespace
} // namespace platform
