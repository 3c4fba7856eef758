/*
 * Draws the look that bars share straight into a graphics context, without image files. A bar's
 * colour comes from barBaseColor, and shade derives the gradient and divider from it, so one tint
 * recolours them together; the bezel derives its fill and border from the base colour it is given
 * in the same way. The path helpers only build a path and leave clipping, filling or stroking to
 * their caller. The three public drawing functions save the graphics state and restore it before
 * they return, so their clips, colours and line widths don't reach the caller.
 */
#include "platform/uikit/bar_look.h"

#include "platform/graphics/graphics_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Moves each component a share of the way to white or black and keeps alpha as it is. For a
// component of 0.4, an amount of 0.3 gives 0.4 + 0.6 * 0.3 = 0.58, and -0.45 gives 0.4 * 0.55 =
// 0.22. Amounts from -1 to 1 keep components within 0 to 1.
Color shade(const Color& color, double amount) {
    // amount > 0 lightens towards white, < 0 darkens towards black.
    auto mix = [amount](double c) { return amount >= 0 ? c + (1 - c) * amount : c * (1 + amount); };
    return Color::rgba(mix(color.red), mix(color.green), mix(color.blue), color.alpha);
}

// Starts just after the top left corner; each arc call also draws the straight edge leading to its
// corner, and the last arc ends at the starting point. The radius is used as given, so it should
// not exceed half the shorter side.
void roundedRectPath(GraphicsContext& context, const Rect& r, double radius) {
    const double x0 = r.origin.x, y0 = r.origin.y;
    const double x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    context.beginPath();
    context.moveToPoint(x0 + radius, y0);
    context.addArcToPoint(x1, y0, x1, y1, radius);
    context.addArcToPoint(x1, y1, x0, y1, radius);
    context.addArcToPoint(x0, y1, x0, y0, radius);
    context.addArcToPoint(x0, y0, x1, y0, radius);
    context.closePath();
}

// Replaces the left edge by a point at half height and rounds only the two right corners. The
// slanted part takes 10 units of width, so with a radius of 5 the rectangle needs to be at least
// 15 wide.
void backArrowPath(GraphicsContext& context, const Rect& r, double radius) {
    const double x0 = r.origin.x, y0 = r.origin.y;
    const double x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    const double tip = 10;
    context.beginPath();
    context.moveToPoint(x0, (y0 + y1) / 2);
    context.addLineToPoint(x0 + tip, y0);
    context.addArcToPoint(x1, y0, x1, y1, radius);
    context.addArcToPoint(x1, y1, x0 + tip, y1, radius);
    context.addLineToPoint(x0 + tip, y1);
    context.closePath();
}

// Adds one closed outline to the current path and neither begins nor fills it. That lets a caller
// put two triangles in one path and fill them together.
void triangle(GraphicsContext& context, double x, double y, double w, double h, bool right) {
    if (right) {
        context.moveToPoint(x, y);
        context.addLineToPoint(x + w, y + h / 2);
        context.addLineToPoint(x, y + h);
    } else {
        context.moveToPoint(x + w, y);
        context.addLineToPoint(x, y + h / 2);
        context.addLineToPoint(x + w, y + h);
    }
    context.closePath();
}

} // namespace

Color barBaseColor(BarStyle style, const std::optional<Color>& tint) {
    // A tint replaces the style's colour completely, its alpha included.
    if (tint)
        return *tint;
    switch (style) {
    case BarStyle::Default:
        return Color::rgba255(109, 132, 162);
    case BarStyle::Black:
        return Color::white(0.12);
    case BarStyle::BlackTranslucent:
        return Color::white(0, 0.7);
    }
    // Reached only by a value outside the enumerators; it gets the same colour as Black.
    return Color::white(0.12);
}

void drawBarBackground(GraphicsContext& context, const Rect& bounds, BarStyle style,
                       const std::optional<Color>& tint, bool dividerAtTop) {
    const Color base = barBaseColor(style, tint);
    const double top = bounds.origin.y;
    const double bottom = top + bounds.size.height;
    context.saveGState();
    // The gradient below is given only a vertical axis, so this clip is what holds it to the bar's
    // width.
    context.clipToRect(bounds);
    // Only an untinted translucent bar is filled flat; with a tint it gets the gradient like the
    // other styles.
    if (style == BarStyle::BlackTranslucent && !tint) {
        context.setFillColor(base);
        context.fillRect(bounds);
    } else {
        const auto gradient = Gradient::twoColor(shade(base, 0.3), shade(base, -0.05));
        context.drawLinearGradient(gradient, {0, top}, {0, bottom});
        // The lower half is a little darker, as the phone's glossy bars are.
        context.setFillColor(Color::white(0, 0.06));
        context.fillRect({bounds.origin.x, top + bounds.size.height / 2, bounds.size.width,
                          bounds.size.height / 2});
    }
    // The two lines are drawn last, over the fill, and never share a row. For a bar at y 0 with
    // height 44 the divider is at 43 and the light line at 0; with dividerAtTop they are at 0 and
    // 1.
    const double edge = dividerAtTop ? top : bottom - 1;
    context.setFillColor(shade(base, -0.45));
    context.fillRect({bounds.origin.x, edge, bounds.size.width, 1});
    context.setFillColor(Color::white(1, 0.25));
    context.fillRect({bounds.origin.x, dividerAtTop ? top + 1 : top, bounds.size.width, 1});
    context.restoreGState();
}

void drawBarButtonBezel(GraphicsContext& context, const Rect& rect, const Color& base,
                        bool highlighted, bool backArrow) {
    const Color fill =
        shade(Color::rgba(base.red, base.green, base.blue, 1), highlighted ? -0.4 : -0.15);
    context.saveGState();
    if (backArrow)
        backArrowPath(context, rect, 5);
    else
        roundedRectPath(context, rect, 5);
    context.clip();
    const auto gradient = Gradient::twoColor(shade(fill, 0.25), fill);
    context.drawLinearGradient(gradient, {0, rect.origin.y}, {0, rect.origin.y + rect.size.height});
    context.restoreGState();
    // The first restore has removed the clip, so the border is stroked at its full width; inside
    // the clip its outer half would be cut off. The outline is built again for the stroke.
    context.saveGState();
    if (backArrow)
        backArrowPath(context, rect, 5);
    else
        roundedRectPath(context, rect, 5);
    context.setStrokeColor(shade(fill, -0.5));
    context.setLineWidth(1);
    context.strokePath();
    context.restoreGState();
}

// The two spaces have no title either, so they are excluded by name. Any other item without a
// title counts as having a picture, and drawSystemItemGlyph gives it the framed square if it has
// no case of its own.
bool systemItemHasGlyph(BarButtonSystemItem item) {
    return !BarButtonItem::systemItemTitle(item) && item != BarButtonSystemItem::FlexibleSpace &&
           item != BarButtonSystemItem::FixedSpace;
}

void drawSystemItemGlyph(GraphicsContext& context, BarButtonSystemItem item, const Rect& rect,
                         const Color& color) {
    // Shapes are placed by fractions of the rectangle, while line widths are fixed. For Play in
    // {10, 12, 20, 20} the triangle starts at (14, 14), is 13 wide and 16 high, and has its tip at
    // (27, 22).
    const double x = rect.origin.x, y = rect.origin.y;
    const double w = rect.size.width, h = rect.size.height;
    context.saveGState();
    context.setFillColor(color);
    context.setStrokeColor(color);
    context.setLineWidth(2);
    context.beginPath();
    switch (item) {
    case BarButtonSystemItem::Play:
        triangle(context, x + w * 0.2, y + h * 0.1, w * 0.65, h * 0.8, true);
        context.fillPath();
        break;
    case BarButtonSystemItem::Pause:
        context.fillRect({x + w * 0.2, y + h * 0.1, w * 0.22, h * 0.8});
        context.fillRect({x + w * 0.58, y + h * 0.1, w * 0.22, h * 0.8});
        break;
    case BarButtonSystemItem::Rewind:
        triangle(context, x, y + h * 0.2, w * 0.5, h * 0.6, false);
        triangle(context, x + w * 0.5, y + h * 0.2, w * 0.5, h * 0.6, false);
        context.fillPath();
        break;
    case BarButtonSystemItem::FastForward:
        triangle(context, x, y + h * 0.2, w * 0.5, h * 0.6, true);
        triangle(context, x + w * 0.5, y + h * 0.2, w * 0.5, h * 0.6, true);
        context.fillPath();
        break;
    case BarButtonSystemItem::Trash:
        // Lid with its handle, then the can narrowing to the bottom.
        context.fillRect({x + w * 0.1, y + h * 0.12, w * 0.8, h * 0.1});
        context.fillRect({x + w * 0.38, y + h * 0.02, w * 0.24, h * 0.12});
        context.moveToPoint(x + w * 0.18, y + h * 0.28);
        context.addLineToPoint(x + w * 0.82, y + h * 0.28);
        context.addLineToPoint(x + w * 0.74, y + h * 0.98);
        context.addLineToPoint(x + w * 0.26, y + h * 0.98);
        context.closePath();
        context.fillPath();
        break;
    case BarButtonSystemItem::Action:
        // A tray open at the top with an arrow leaving it.
        context.moveToPoint(x + w * 0.35, y + h * 0.4);
        context.addLineToPoint(x + w * 0.1, y + h * 0.4);
        context.addLineToPoint(x + w * 0.1, y + h * 0.95);
        context.addLineToPoint(x + w * 0.9, y + h * 0.95);
        context.addLineToPoint(x + w * 0.9, y + h * 0.7);
        context.strokePath();
        context.beginPath();
        context.moveToPoint(x + w * 0.3, y + h * 0.75);
        context.addQuadCurveToPoint(x + w * 0.35, y + h * 0.25, x + w * 0.75, y + h * 0.25);
        context.strokePath();
        // The arrow head is filled, not stroked, so it gets a path that holds neither the tray nor
        // the shaft.
        context.beginPath();
        triangle(context, x + w * 0.72, y + h * 0.05, w * 0.28, h * 0.4, true);
        context.fillPath();
        break;
    case BarButtonSystemItem::Add:
        context.fillRect({x + w * 0.42, y + h * 0.1, w * 0.16, h * 0.8});
        context.fillRect({x + w * 0.1, y + h * 0.42, w * 0.8, h * 0.16});
        break;
    case BarButtonSystemItem::Stop:
        context.setLineWidth(3);
        context.moveToPoint(x + w * 0.2, y + h * 0.2);
        context.addLineToPoint(x + w * 0.8, y + h * 0.8);
        context.moveToPoint(x + w * 0.8, y + h * 0.2);
        context.addLineToPoint(x + w * 0.2, y + h * 0.8);
        context.strokePath();
        break;
    case BarButtonSystemItem::Search:
        context.setLineWidth(2.5);
        context.strokeEllipseInRect({x + w * 0.1, y + h * 0.1, w * 0.55, h * 0.55});
        // In a square the lens is centred at 0.375 with radius 0.275, so its rim crosses the
        // diagonal near 0.57; the handle begins at 0.58, right at the rim.
        context.moveToPoint(x + w * 0.58, y + h * 0.58);
        context.addLineToPoint(x + w * 0.9, y + h * 0.9);
        context.strokePath();
        break;
    case BarButtonSystemItem::Refresh:
        // The arc starts at the top and ends at the left. In a square its top lies at 0.5 - 0.35 =
        // 0.15 of the height, which is also the middle of the arrow head drawn below.
        context.addArc(x + w / 2, y + h / 2, w * 0.35, -std::numbers::pi / 2, std::numbers::pi,
                       false);
        context.strokePath();
        context.beginPath();
        triangle(context, x + w * 0.5, y, w * 0.3, h * 0.3, true);
        context.fillPath();
        break;
    case BarButtonSystemItem::Camera:
        context.fillRect({x + w * 0.05, y + h * 0.3, w * 0.9, h * 0.6});
        context.fillRect({x + w * 0.35, y + h * 0.18, w * 0.3, h * 0.14});
        // The lens ignores the requested colour and darkens the body already drawn, so it must
        // come after it.
        context.setFillColor(Color::white(0, 0.6));
        context.fillEllipseInRect({x + w * 0.33, y + h * 0.4, w * 0.34, h * 0.4});
        break;
    case BarButtonSystemItem::Compose:
    case BarButtonSystemItem::Reply:
    case BarButtonSystemItem::Organize:
    case BarButtonSystemItem::Bookmarks:
    default:
        // A framed square stands for the rarely used pictures.
        context.strokeRect({x + w * 0.15, y + h * 0.15, w * 0.7, h * 0.7});
        if (item == BarButtonSystemItem::Reply) {
            context.beginPath();
            triangle(context, x + w * 0.2, y + h * 0.3, w * 0.3, h * 0.4, false);
            context.fillPath();
        }
        break;
    }
    context.restoreGState();
}

} // namespace platform
