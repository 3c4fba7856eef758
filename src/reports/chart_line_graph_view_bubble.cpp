// The value bubble of the dated line chart: a rounded, lightly tinted box with a spike reaching to
// the picked point, listing per point its title and, for future-balance points, the income and
// expense of the step beside a swatch of the series' colour.
#include "reports/chart_line_graph_view.h"

#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;

// Lays out, places and paints the bubble in one drawing pass. drawBubleArray gets text blocks and
// a size from bubleContent, puts the box under the picked point, lets checkBorder move it, and has
// drawBuble paint the outline that bublePath builds before writing the text on top. Measuring and
// drawing walk the same points and both skip null ones, so block k belongs to the k-th point that
// is not null; the two loops must stay in step. Placement needs the scale and plot geometry of the
// current pass, since it goes through currentX and currentY.
ChartLineGraphView::BubleContent ChartLineGraphView::bubleContent(const Points& points) const {
    BubleContent content;
    const std::string symbol = currencySymbol().value_or(defaultCurrencySymbol());
    std::size_t lines = 0;
    for (const auto& point : points) {
        if (!point)
            continue;
        // Written into the shared item itself, before its title is asked for, so the symbol stays
        // on the item after the bubble is drawn.
        point->currencySimbol = symbol;
        std::vector<BubleContent::Line> block;
        block.push_back({point->titleString(), {}, false, false});
        // Other kinds of point get a block of the title line alone; an income or expense line
        // appears only when its text is set.
        if (auto* future = dynamic_cast<FutureBalanceValueReportItem*>(point.get())) {
            if (future->incomeString)
                block.push_back(
                    {*future->incomeString + ": ",
                     RoundingMethods::bankingRoundingString(future->incomeValue, symbol), true,
                     false});
            if (future->expenseString)
                block.push_back(
                    {*future->expenseString + ": ",
                     RoundingMethods::bankingRoundingString(future->expenseValue, symbol), false,
                     true});
        }
        lines += block.size();
        content.blocks.push_back(std::move(block));
    }
    double widest = 0;
    for (const auto& block : content.blocks)
        for (const auto& line : block) {
            // Label and amount are measured as one text in the font they are drawn with, because
            // drawing puts the amount directly after the label.
            const Size size = textSize(line.label + line.amount, textFont());
            widest = std::max(widest, size.width);
            content.lineHeight = std::max(content.lineHeight, size.height);
        }
    content.lineWidth = widest + 25;
    // The 20 is a margin of 10 above and below, and 10 more separates neighbouring blocks. Two
    // points of three lines each at a line height of 17 give 6 · 17 + 20 + 10 = 132.
    const double n = static_cast<double>(content.blocks.size());
    content.size = Size{content.lineWidth + 40,
                        content.lineHeight * static_cast<double>(lines) + 20 + (n - 1) * 10};
    return content;
}

// The last point anchors the bubble: its value sets the height of the spike's tip, and a null last
// point means no bubble even when earlier points exist.
void ChartLineGraphView::drawBubleArray(GraphicsContext& context, const Points& points) {
    if (points.empty() || !points.back())
        return;
    const BubleContent content = bubleContent(points);
    if (content.blocks.empty())
        return;
    const double x = currentX(selectedIndex());
    const double y = currentY(points.back()->value());
    // Starts centred on the step with its top 15 below the point, which leaves room for the spike;
    // checkBorder changes this only where the box does not fit.
    const Rect first{x - content.size.width / 2, y + 15, content.size.width, content.size.height};
    const Rect rect = checkBorder(first, {x, y}, 10);
    // A drawing pass changes touch state here: while isMoved is set, the stored height becomes
    // that of the anchoring point instead of the finger's.
    if (isMoved())
        upPoint_.y = y;
    drawBuble(context, rect, {x, std::round(y)}, 10, 10, true);

    const double j = content.lineHeight;
    const Color text = UIConfiguration::reportTextUIColor();
    const Color income = UIConfiguration::reportGreenColor();
    const Color expense = Color::rgba255(224, 0, 0);
    double top = rect.minY() + 10;
    std::size_t pointIndex = 0;
    for (const auto& point : points) {
        if (!point)
            continue;
        // Advances only for points that are not null, matching how bubleContent filled the blocks.
        const auto& block = content.blocks[pointIndex++];
        auto* future = dynamic_cast<FutureBalanceValueReportItem*>(point.get());
        // Text beside a swatch starts after the 20 margin, the swatch of side j and a gap of 5; a
        // block without a swatch starts at the margin.
        const double left = future ? rect.minX() + 20 + j + 5 : rect.minX() + 20;
        if (future) {
            context.setFillColor(future->color());
            context.fillRect(Rect{rect.minX() + 20, top, j, j});
        }
        for (const auto& line : block) {
            context.setFillColor(text);
            const Size label = context.drawAtPoint(line.label, {left, top}, textFont());
            double height = label.height;
            if (line.isIncome || line.isExpense) {
                context.setFillColor(line.isIncome ? income : expense);
                const Size amount =
                    context.drawAtPoint(line.amount, {left + label.width, top}, textFont());
                height = std::max(height, amount.height);
            }
            top += height;
        }
        top += 10;
    }
}

// Works in two stages: first the box is pushed inside the allowed area horizontally, then the
// point's distance from the left and right edges decides whether the box goes beside the point or
// above or below it. Coordinates grow downwards, and the incoming size is never changed.
Rect ChartLineGraphView::checkBorder(Rect r, Point point, int indent) const {
    const double s = sideIndent();
    const Rect b = bounds();
    // The side indent is taken off all round and 25 more at the bottom. Bounds of 320 × 200 with
    // an indent of 13 leave x from 13 to 307 and y from 13 to 162.
    const Rect a{b.minX() + s, b.minY() + s, b.size.width - 2 * s, b.size.height - 2 * s - 25};
    const double i = indent;
    // Integer division: an indent of 10 gives 5, and 11 would give 5 too.
    const double half = indent / 2;
    const double px = point.x, py = point.y;

    if (r.minX() < a.minX())
        r.origin.x = a.minX() + i;
    if (r.maxX() + i >= a.maxX())
        r.origin.x = a.maxX() - r.size.width - i;

    // The point is on or past a side edge, so the box is centred on its height, unless the point
    // is exactly level with the top or bottom of the area.
    if (px <= a.minX() || px + half >= a.maxX()) {
        if (py == a.minY() || py == a.maxY())
            return r;
        r.origin.y = py - r.size.height / 2;
        if (r.minY() < a.minY())
            r.origin.y = a.minY();
        if (px <= a.minX())
            r.origin.x += half;
    } else if (px - 3 * i <= a.minX()) {
        // Within three indents of the left edge the box goes to the right of the point. With the
        // area starting at 13 and an indent of 10, a point at x 40 gives 40 − 30 = 10 ≤ 13, so the
        // box starts at 50.
        r.origin.x = px + i;
        r.origin.y = py - r.size.height / 2;
    } else if (px + 3 * i >= a.maxX()) {
        r.origin.y = py - r.size.height / 2;
        r.origin.x = px - i - r.size.width;
    } else {
        if (r.minY() < a.minY())
            r.origin.y = a.minY() + i;
        // No room below, so the box flips above the point. With the area ending at 162, a point at
        // y 120 and a box 60 high starting at 135 would end at 195; it moves to 50 and ends at
        // 110, one indent above the point.
        if (r.maxY() + i > a.maxY())
            r.origin.y = py - r.size.height - i;
        // Runs after both vertical moves, so it tests the final position: a box that covers the
        // point, or starts within one indent below it, is set with its bottom edge on the point.
        if (r.minY() - i <= py && py <= r.maxY())
            r.origin.y = py - r.size.height;
        if (r.minX() > px - 2 * i)
            r.origin.x = std::max(px - 2 * i, a.minX() + i);
    }
    return r;
}

// --- Outline -----------------------------------------------------------------------------------
// Each corner is a cubic curve with both control points on the rectangle's corner; with `line`
// the straight edge that follows it (counter-clockwise on the screen) is added too.

void ChartLineGraphView::drawBottomLeft(Path& path, const Rect& r, double radius, bool line) {
    // The curve starts wherever the path stands, so the corners join up only when called in the
    // order top left, bottom left, bottom right, top right, beginning at any of them. Each
    // straight edge ends where the next corner begins.
    path.addCurveToPoint(r.minX(), r.maxY(), r.minX(), r.maxY(), r.minX() + radius, r.maxY());
    if (line)
        path.addLineToPoint(r.maxX() - radius, r.maxY());
}

void ChartLineGraphView::drawBottomRight(Path& path, const Rect& r, double radius, bool line) {
    path.addCurveToPoint(r.maxX(), r.maxY(), r.maxX(), r.maxY(), r.maxX(), r.maxY() - radius);
    if (line)
        path.addLineToPoint(r.maxX(), r.minY() + radius);
}

void ChartLineGraphView::drawTopRight(Path& path, const Rect& r, double radius, bool line) {
    path.addCurveToPoint(r.maxX(), r.minY(), r.maxX(), r.minY(), r.maxX() - radius, r.minY());
    if (line)
        path.addLineToPoint(r.minX() + radius, r.minY());
}

void ChartLineGraphView::drawTopLeft(Path& path, const Rect& r, double radius, bool line) {
    path.addCurveToPoint(r.minX(), r.minY(), r.minX(), r.minY(), r.minX(), r.minY() + radius);
    if (line)
        path.addLineToPoint(r.minX(), r.maxY() - radius);
}

// Picks the side of the box that faces the arrow point and starts the outline there, so that the
// spike and the box form one continuous path. The tests run in order, and the exact comparisons
// with the edges matter: a point level with the bottom edge counts as below.
Path ChartLineGraphView::bublePath(const Rect& r, Point arrow, int radius, int bubleHeight) {
    using Corner = void (*)(Path&, const Rect&, double, bool);
    const double rad = radius, h = bubleHeight;
    const double ax = arrow.x, ay = arrow.y;
    Path path;
    // The spike: from `start` a curve to the arrow point and one back to `back`, each with both
    // control points at the given place; then the corners, the last one closing the outline.
    auto spike = [&](Point start, Point toControl, Point back, Point backControl,
                     std::initializer_list<Corner> corners) {
        path.moveToPoint(start.x, start.y);
        path.addCurveToPoint(toControl.x, toControl.y, toControl.x, toControl.y, ax, ay);
        path.addCurveToPoint(backControl.x, backControl.y, backControl.x, backControl.y, back.x,
                             back.y);
        std::size_t k = 0;
        // Passes true for every corner but the last. The last curve already ends at `start`, so a
        // straight edge after it would run across the foot of the spike.
        for (Corner corner : corners)
            corner(path, r, rad, ++k < corners.size());
    };
    auto belowLeft = [&] {
        // The spike takes the place of the bottom left corner, running from the left edge to the
        // bottom edge, which is why only three corners follow.
        spike({r.minX(), r.minY() + rad}, {r.minX(), r.minY()}, {r.minX() + rad, r.maxY()},
              {r.minX(), r.maxY()}, {drawBottomRight, drawTopRight, drawTopLeft});
    };
    auto below = [&] {
        spike({r.minX() + rad, r.maxY()}, {ax - h, r.maxY()}, {r.maxX() - rad, r.maxY()},
              {ax + h, r.maxY()}, {drawBottomRight, drawTopRight, drawTopLeft, drawBottomLeft});
    };

    if (ay >= r.maxY() && ax < r.minX() + rad)
        belowLeft();
    else if (ay >= r.maxY())
        below();
    else if (ay < r.minY())
        spike({r.maxX() - rad, r.minY()}, {ax + h, r.minY()}, {r.minX() + rad, r.minY()},
              {ax - h, r.minY()}, {drawTopLeft, drawBottomLeft, drawBottomRight, drawTopRight});
    else if (ay == r.minY() && ax < r.minX())
        belowLeft();
    else if (ay == r.minY() && ax > r.maxX())
        spike({r.maxX(), r.maxY() - rad}, {r.maxX(), r.minY()}, {r.maxX(), r.minY() + rad},
              {r.maxX(), r.minY()}, {drawTopRight, drawTopLeft, drawBottomLeft, drawBottomRight});
    else if (ay > r.minY() && ay < r.maxY() && ax <= r.minX())
        spike({r.minX(), r.minY() + rad}, {r.minX(), ay - h}, {r.minX(), r.maxY() - h},
              {r.minX(), ay + h}, {drawBottomLeft, drawBottomRight, drawTopRight, drawTopLeft});
    else if (ay > r.minY() && ay < r.maxY() && ax >= r.maxX())
        spike({r.maxX(), r.maxY() - rad}, {r.maxX(), ay + h}, {r.maxX(), r.minY() + h},
              {r.maxX(), ay - h}, {drawTopRight, drawTopLeft, drawBottomLeft, drawBottomRight});
    else
        below();
    return path;
}

void ChartLineGraphView::drawBuble(GraphicsContext& context, const Rect& rect, Point arrowPoint,
                                   int radius, int bubleHeight, bool isFill) {
    const Path path = bublePath(rect, arrowPoint, radius, bubleHeight);
    // Keeps the colours, line width and cleared shadow from reaching what the caller draws next.
    context.saveGState();
    context.clearShadow();
    context.setFillColor(Color::rgba(1, 1, 1, 0.8));
    context.setStrokeColor(Color::rgba255(138, 96, 59).withAlphaComponent(0.25));
    context.setLineWidth(0.5);
    context.beginPath();
    context.addPath(path);
    // The border is stroked before the fill, so the translucent white also covers the inner half
    // of the line.
    context.strokePath();
    if (isFill) {
        // The path is begun and added afresh, so the fill does not depend on what stroking leaves
        // of the current path.
        context.beginPath();
        context.addPath(path);
        context.fillPath();
    }
    context.restoreGState();
}

} // namespace ledrix
