/*
 * Draws two kinds of chart button from vector paths instead of images, and repaints them as they
 * are pressed. A touch handler first lets the base button work, then sets the highlighted flag and
 * asks for a redraw; drawRect later reads that flag to pick the gradient. The arrow drawing is
 * static and keeps no state, so the second button borrows it from the first for its arrow style.
 * Each shape is painted in two passes, a glowing outline and then a clipped gradient over it.
 */
#include "ui/chart_buttons.h"

#include "platform/graphics/graphics_context.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

using platform::Color;
using platform::GraphicsContext;
using platform::Rect;

// --- UIDiagrammButton --------------------------------------------------------------------------

UIDiagrammButton::UIDiagrammButton(const Rect& frame) : Button(frame) {}

// Only adds to the current path, so the caller begins the path and then strokes, fills or clips
// it. The tip's x is rounded down to a whole point: bounds of 24 by 14 at (3, 3) give the tip (15,
// 3) and the feet (27, 17) and (3, 17).
void UIDiagrammButton::createArrowPath(GraphicsContext& context, const Rect& bounds) {
    const double x = bounds.origin.x, y = bounds.origin.y;
    context.moveToPoint(x + std::floor(bounds.size.width / 2), y);
    context.addLineToPoint(x + bounds.size.width, y + bounds.size.height);
    context.addLineToPoint(x, y + bounds.size.height);
    context.closePath();
}

void UIDiagrammButton::drawArrow(GraphicsContext& context, const Rect& bounds, bool highlighted) {
    const Color outline = Color::rgba255(138, 96, 59);
    const Color top = highlighted ? Color::white(0.8) : outline;
    const Color bottom = highlighted ? Color::white(0.6) : Color::rgba255(106, 76, 48);
    // The margin of 3 matches the blur of the glow, which would otherwise run over the edge of the
    // bounds.
    const Rect arrow = bounds.insetBy(3, 3);

    // The outline goes first: the gradient then covers the inner half of the stroke and the glow
    // inside the arrow, leaving the outer half as the border. The saved state keeps the shadow
    // from reaching the gradient pass.
    context.saveGState();
    context.beginPath();
    createArrowPath(context, arrow);
    context.setShadowWithColor({0, 0}, 3, outline);
    context.setStrokeColor(outline);
    context.strokePath();
    context.restoreGState();

    context.saveGState();
    context.beginPath();
    // Stroking used up the path, so it is built again, this time as the clip for the gradient.
    // Restoring the state afterwards is what removes the clip.
    createArrowPath(context, arrow);
    context.clip();
    context.drawLinearGradient(platform::Gradient::twoColor(top, bottom), arrow.origin,
                               {arrow.origin.x, arrow.origin.y + arrow.size.height},
                               platform::GradientDrawsAfterEndLocation);
    context.restoreGState();
}

void UIDiagrammButton::drawRect(GraphicsContext& context, const Rect&) {
    if (isHidden())
        return;
    drawArrow(context, bounds(), isHighlighted());
}

void UIDiagrammButton::touchesBegan(const platform::TouchSet& touches,
                                    const platform::Event& event) {
    Button::touchesBegan(touches, event);
    // Set after the base handler, so that the redraw finds this value whatever the base did with
    // the flag.
    setHighlighted(true);
    setNeedsDisplay();
}

void UIDiagrammButton::touchesEnded(const platform::TouchSet& touches,
                                    const platform::Event& event) {
    Button::touchesEnded(touches, event);
    setHighlighted(false);
    setNeedsDisplay();
}

void UIDiagrammButton::touchesCancelled(const platform::TouchSet& touches,
                                        const platform::Event& event) {
    Button::touchesCancelled(touches, event);
    setHighlighted(false);
    setNeedsDisplay();
}

// --- UIChartViewButton -------------------------------------------------------------------------

UIChartViewButton::UIChartViewButton(const Rect& frame) : Button(frame) {}

void UIChartViewButton::createArrowPath(GraphicsContext& context, const Rect& bounds, int style) {
    if (style == ArrowStyle)
        UIDiagrammButton::createArrowPath(context, bounds);
}

void UIChartViewButton::drawRect(GraphicsContext& context, const Rect&) {
    if (isHidden())
        return;
    const Rect b = bounds();
    if (style_ == ArrowStyle) {
        UIDiagrammButton::drawArrow(context, b, isHighlighted());
        return;
    }

    const bool highlighted = isHighlighted();
    const Color top = Color::white(highlighted ? 0.8 : 0.7);
    const Color bottom = Color::white(highlighted ? 0.6 : 0.5);
    const Color black = Color::blackColor();
    // The circle fits the shorter side and leaves 5 points for the glow. A 30 by 30 button gives
    // side 25 at (2, 2), since 2.5 is rounded down.
    const double side = std::min(b.size.width, b.size.height) - 5;
    const Rect circle{std::floor((b.size.width - side) / 2), std::floor((b.size.height - side) / 2),
                      side, side};

    context.saveGState();
    context.beginPath();
    context.addEllipseInRect(circle);
    context.setShadowWithColor({0, 0}, 3, black);
    context.setStrokeColor(black);
    context.strokePath();
    context.restoreGState();

    context.saveGState();
    context.beginPath();
    context.addEllipseInRect(circle);
    context.clip();
    context.drawLinearGradient(platform::Gradient::twoColor(top, bottom), circle.origin,
                               {circle.origin.x, circle.maxY()},
                               platform::GradientDrawsAfterEndLocation);
    context.restoreGState();

    // The triangle is laid out in the circle less 5 points a side, and moved one point towards its
    // tip. With the 30 by 30 button this is 15 by 15 at (7, 7), so the right-pointing one runs
    // (11, 7), (19, 14), (11, 22).
    const Rect inner = circle.insetBy(5, 5);
    const double x = inner.origin.x, y = inner.origin.y, w = inner.size.width,
                 h = inner.size.height;
    context.beginPath();
    if (style_ == RightStyle) {
        context.moveToPoint(x + std::floor(w / 4) + 1, y);
        context.addLineToPoint(x + std::floor(3 * w / 4) + 1, y + std::floor(h / 2));
        context.addLineToPoint(x + std::floor(w / 4) + 1, y + h);
    } else {
        // Reached by any style other than the right and arrow ones, so an unknown number also
        // draws the left-pointing triangle.
        context.moveToPoint(x + std::floor(3 * w / 4) - 1, y);
        context.addLineToPoint(x + std::floor(3 * w / 4) - 1, y + h);
        context.addLineToPoint(x + std::floor(w / 4) - 1, y + std::floor(h / 2));
    }
    context.closePath();
    context.setFillColor(black);
    context.fillPath();
}

void UIChartViewButton::touchesBegan(const platform::TouchSet& touches,
                                     const platform::Event& event) {
    Button::touchesBegan(touches, event);
    setHighlighted(true);
    setNeedsDisplay();
}

void UIChartViewButton::touchesEnded(const platform::TouchSet& touches,
                                     const platform::Event& event) {
    Button::touchesEnded(touches, event);
    setHighlighted(false);
    setNeedsDisplay();
}

void UIChartViewButton::touchesCancelled(const platform::TouchSet& touches,
                                         const platform::Event& event) {
    Button::touchesCancelled(touches, event);
    setHighlighted(false);
    setNeedsDisplay();
}

} // namespace ledrix
