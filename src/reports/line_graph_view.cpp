/*
 * Draws two kinds of horizontal bar chart and turns a touch on a row into a delegate call. A
 * drawing pass first raises the scale from the items, then lets the base class paint the plot
 * area, grid and axis labels, then walks the rows: rowGeometry works out the place, the item
 * stores it, and the row is painted if it meets the clip. The order matters because axis labels
 * and bar lengths read the same scale. Touch handling computes no geometry of its own, so it
 * depends on a drawing pass having come first.
 */
#include "reports/line_graph_view.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"
#include "store/text_lookup.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/touch.h"

#include <cmath>

namespace ledrix {

namespace {

using platform::Color;
using platform::Font;
using platform::GraphicsContext;
using platform::LineBreakMode;
using platform::Point;
using platform::Rect;

// Our panel under each row of the bar graphs. A row carries white names and figures and the
// half-white "Details >"; over the pale report background they could hardly be read, so the row
// is laid on this dark ground first (white at half strength still has more than 3:1 against it).
// The rows' own colours of the design are drawn over it as before.
const Color kRowPanelColor = Color::rgba255(70, 46, 26);

void fillRowPanel(GraphicsContext& context, const Rect& row) {
    context.setFillColor(kRowPanelColor);
    context.fillRect(row);
}

// The length of `value` on a scale where `maxValue` spans `width`; 0 without a scale, so that
// a zero maximum never divides.
double barGraphLength(double width, double value, double maxValue) {
    // The negated comparison turns away a NaN maximum along with zero and negative ones. A
    // negative value still yields a negative length, which is why the callers test for a value
    // above zero before using the result.
    if (!(maxValue > 0) || !std::isfinite(value))
        return 0;
    const double length = width * value / maxValue;
    // The product can overflow to infinity even for finite input, and such a length becomes 0 too.
    // In the ordinary case a width of 300, a value of 50 and a maximum of 200 give 75.
    return std::isfinite(length) ? length : 0;
}

// The item's picture: the one it carries, else the one its icon name names.
std::shared_ptr<const platform::Image> barGraphImage(const ReportItem& item) {
    // An attached picture wins without a lookup by name. The result can be null, and both drawRect
    // methods then move the item's name closer to the left edge.
    if (item.image)
        return item.image;
    if (!item.imageName.empty())
        return platform::Image::imageNamed(item.imageName);
    return nullptr;
}

std::string barGraphAmount(double value, const std::string& symbol) {
    return RoundingMethods::bankingRoundingString(value, symbol);
}

// The first item whose stored rectangle holds the touch.
template <class Items> typename Items::value_type barGraphItemAt(const Items& items, Point point) {
    // Items are tried in order, so where rectangles overlap the earlier one wins; null entries are
    // passed over. The shared pointer is returned by value, which keeps the item alive during the
    // delegate call even if the handler replaces the graph's items.
    for (const auto& item : items)
        if (item && item->rect.contains(point))
            return item;
    return nullptr;
}

} // namespace

// --- LineGraphView -----------------------------------------------------------------------------

LineGraphView::LineGraphView(const Rect& frame) : View(frame) {}

Rect LineGraphView::workRect() const {
    // Frame, axis and rows are all placed from this rectangle, so a change here moves them
    // together. Bounds of 320 by 400 at the origin with an indent of 10 give a start of (10, 10)
    // and a size of 300 by 350.
    const Rect b = bounds();
    return Rect{b.origin.x + indent_, b.origin.y + indent_, b.size.width - 2 * indent_,
                b.size.height - 2 * indent_ - 30};
}

void LineGraphView::raiseMaxValue(double candidate) {
    // An infinite scale would never come down by itself, because no finite candidate exceeds it.
    if (!std::isfinite(candidate))
        return;
    // The negated test also replaces a NaN scale, against which every comparison is false. From
    // the initial 0, negative candidates change nothing. Narrowing to float keeps about seven
    // significant digits of the amount.
    if (!(maxValue_ > candidate))
        maxValue_ = static_cast<float>(candidate);
}

std::string LineGraphView::defaultCurrencySymbol() {
    // A missing app delegate and an unset symbol both end in an empty string, so callers need no
    // check of their own.
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        return app->defaultCurrencySymbol().value_or("");
    return {};
}

void LineGraphView::drawRect(GraphicsContext& context, const Rect&) {
    const Rect work = workRect();
    const double x = work.origin.x, y = work.origin.y, w = work.size.width, h = work.size.height;

    context.setFillColor(UIConfiguration::reportBackgroundFillColor());
    context.setStrokeColor(UIConfiguration::reportBackgroundStrokeColor());
    context.setLineWidth(1);
    context.fillRect(work);
    context.strokeRect(work);

    context.beginPath();
    context.moveToPoint(x, y);
    context.addLineToPoint(x + w, y);
    context.moveToPoint(x, y);
    context.addLineToPoint(x, y + h + 5);
    // The last fraction is the right edge. Like the left axis, these lines run 5 points below the
    // work rectangle as tick marks for the labels.
    for (double fraction : {1.0 / 3, 2.0 / 3, 1.0}) {
        context.moveToPoint(x + w * fraction, y);
        context.addLineToPoint(x + w * fraction, y + h + 5);
    }
    context.moveToPoint(x, y + h);
    context.addLineToPoint(x + w, y + h);
    context.strokePath();

    context.setFillColor(UIConfiguration::reportTextLightColor());
    const Font font = Font::boldSystemFontOfSize(13);
    const auto labels = axisLabels();
    // axisLabels returns five entries with zero in front, so index 0 is valid. Only this label is
    // held to a third of the width and truncated; the others are placed by their measured width.
    context.drawAtPoint(labels[0].text, labels[0].origin, w / 3, font,
                        LineBreakMode::TailTruncation);
    for (std::size_t i = 1; i < labels.size(); ++i)
        context.drawAtPoint(labels[i].text, labels[i].origin, font);
}

std::vector<LineGraphView::AxisLabel> LineGraphView::axisLabels() const {
    const Rect work = workRect();
    const double x = work.origin.x, y = work.origin.y, w = work.size.width, h = work.size.height;
    const Font font = Font::boldSystemFontOfSize(13);
    const double max = maxValue_;
    auto width = [&](const std::string& text) { return platform::sizeWithFont(text, font).width; };
    std::vector<AxisLabel> labels;
    // Taking the indent off again puts zero one point inside the view's left edge. The labels
    // alternate between 5 and 15 points below the axis, which gives long neighbouring amounts room
    // to pass each other.
    labels.push_back({barGraphAmount(0, ""), {x - indent_ + 1, y + h + 5}});
    const std::string third = barGraphAmount(max / 3, "");
    // Shifting left by half the measured width centres the text on its grid line. With a width of
    // 300 and a maximum of 900, this label shows 300 around x + 100 and the next one 600 around x
    // + 200.
    labels.push_back({third, {x + w / 3 - width(third) / 2, y + h + 15}});
    const std::string twoThirds = barGraphAmount(2 * max / 3, "");
    labels.push_back({twoThirds, {x + 2 * w / 3 - width(twoThirds) / 2, y + h + 5}});
    const std::string full = barGraphAmount(max, "");
    // Ends at the full-scale line instead of being centred on it, which leaves the indent beyond
    // it to the currency symbol.
    labels.push_back({full, {x + w - width(full), y + h + 15}});
    const std::string symbol = defaultCurrencySymbol();
    // x + w + indent is the right edge of the view, and the symbol ends there.
    labels.push_back({symbol, {x + w + indent_ - width(symbol), y + h + 5}});
    return labels;
}

// --- PlanActualGraphView -----------------------------------------------------------------------

PlanActualGraphView::PlanActualGraphView(const Rect& frame, Items items) : LineGraphView(frame) {
    setBackgroundColor(Color::clearColor());
    setItems(std::move(items));
}

void PlanActualGraphView::drawRect(GraphicsContext& context, const Rect& rect) {
    // The scale must be settled before the base class draws, since the axis labels are made from
    // it and rowGeometry measures the bars against it. Taking the larger of plan and actual makes
    // one scale fit both bars of a row.
    for (const auto& item : items_)
        if (item)
            raiseMaxValue(std::max(item->planValue, item->factValue));
    LineGraphView::drawRect(context, rect);
    // A graph without items still shows its frame, grid and axis.
    if (items_.empty())
        return;

    const Rect work = workRect();
    const double x = work.origin.x, w = work.size.width;
    const std::string symbol = defaultCurrencySymbol();
    const Font nameFont = Font::boldSystemFontOfSize(13);
    const Font detailFont = Font::boldSystemFontOfSize(11);
    const std::string detail = localizedString("ReportDetailLabel");
    const Color green = Color::rgba255(31, 161, 0);
    const Color red = Color::rgba255(224, 0, 0);
    const Color blue = Color::rgba255(0, 96, 242);
    const Rect visible = context.getClipBoundingBox();

    auto drawBar = [&](const Rect& bar, const Color& color) {
        context.setFillColor(color.withAlphaComponent(0.75));
        context.setStrokeColor(color);
        context.fillRect(bar);
        context.strokeRect(bar);
    };

    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = *items_[i];
        const RowGeometry geometry = rowGeometry(i);
        const Rect row = geometry.row;
        const double top = row.origin.y;
        // Stored ahead of the visibility test, so that a row outside the clip also has a current
        // rectangle for touches to be matched against.
        item.rect = row;
        // A tall drill-down graph is drawn a screen at a time: rows outside it are only placed.
        if (row.intersection(visible).isEmpty())
            continue;

        fillRowPanel(context, row);
        context.setFillColor(UIConfiguration::reportBackgroundFillDarkColor());
        context.fillRect(row);
        context.setStrokeColor(UIConfiguration::reportBackgroundStrokeDarkColor());
        context.beginPath();
        context.moveToPoint(row.minX(), row.minY());
        context.addLineToPoint(row.maxX(), row.minY());
        // The row is 71 high and the two bars fill it from 30 to 70, so a line one point above the
        // lower edge falls directly under the plan bar.
        context.moveToPoint(row.minX(), row.maxY() - 1);
        context.addLineToPoint(row.maxX(), row.maxY() - 1);
        context.strokePath();

        if (item.factValue > 0)
            drawBar(geometry.factBar, geometry.factOverPlan ? red : green);
        if (item.planValue > 0)
            drawBar(geometry.planBar, blue);

        // The hint only marks rows that have a further level; touchesBegan reports the other rows
        // to the delegate just the same.
        if (!item.items.empty()) {
            context.setFillColor(Color::white(1, 0.5));
            const double textHeight = platform::sizeWithFont(detail, detailFont).height;
            context.drawInRect(detail, {x, row.maxY() - textHeight - 2, w, textHeight}, detailFont,
                               LineBreakMode::TailTruncation, platform::TextAlignment::Right);
        }

        context.setFillColor(Color::whiteColor());
        const auto image = barGraphImage(item);
        if (image)
            context.drawImage(*image, {x + 2, top + 2, 28, 26});
        // A picture covers 2 to 30 points from the left, so the name starts at 32 and loses the
        // same amount of width. Without a picture it moves back to 2.
        context.drawAtPoint(item.name, {image ? x + 32 : x + 2, top + 5}, image ? w - 32 : w - 2,
                            nameFont, LineBreakMode::TailTruncation);

        const std::string plan = localizedString("PlanTitle") + ": " +
                                 RoundingMethods::bankingRoundingString(item.planValue, symbol);
        const std::string fact = localizedString("FactTitle") + ": " +
                                 RoundingMethods::bankingRoundingString(item.factValue, symbol);
        const double centring =
            std::round((20 - platform::sizeWithFont(plan, nameFont).height) / 2);
        // The amounts are written over their bars. The offsets 50 and 30 are the ones rowGeometry
        // gives planBar and factBar, so they have to change together.
        context.drawAtPoint(plan, {x + 1, top + 50 + centring}, w, nameFont,
                            LineBreakMode::TailTruncation);
        context.drawAtPoint(fact, {x + 1, top + 30 + centring}, w, nameFont,
                            LineBreakMode::TailTruncation);
    }
}

PlanActualGraphView::RowGeometry PlanActualGraphView::rowGeometry(std::size_t index) const {
    RowGeometry geometry;
    // A bad index or a null entry gives a default geometry instead of an error.
    if (index >= items_.size() || !items_[index])
        return geometry;
    const DiagramReportItem& item = *items_[index];
    const Rect work = workRect();
    const double x = work.origin.x, y = work.origin.y, w = work.size.width, h = work.size.height;
    const double n = static_cast<double>(items_.size());
    // The free height is split into n + 1 gaps, one above each row and one below the last. For h =
    // 352 and two rows of 71 the gap is (352 - 142) / 3 = 70, so the rows start at 70 and 211.
    // When the rows no longer fit, the gap turns negative and they overlap, so the frame has to
    // grow with the number of items.
    const double gap = (h - kRowHeight * n) / (n + 1);
    // Rounding the finished offset rather than the gap keeps rounding errors from adding up from
    // row to row.
    const double offset = std::round(gap + static_cast<double>(index) * (gap + kRowHeight));
    geometry.row = Rect{x, y + offset, w, kRowHeight};
    // The full scale spans w - 2, one point short on each side. With w = 302, a maximum of 900 and
    // a plan of 450 the bar is 150 long.
    const double planLength = std::round(barGraphLength(w - 2, item.planValue, maxValue()));
    const double factLength = std::round(barGraphLength(w - 2, item.factValue, maxValue()));
    geometry.factBar = Rect{x + 1, y + offset + 30, item.factValue > 0 ? factLength : 0, 20};
    geometry.planBar = Rect{x + 1, y + offset + 50, item.planValue > 0 ? planLength : 0, 20};
    // An actual of 120 against a plan of 100 sets the flag for an expense but not for income.
    // Equal amounts do not count as over.
    geometry.factOverPlan = item.factValue > item.planValue && !item.isIncome;
    return geometry;
}

void PlanActualGraphView::touchesBegan(const platform::TouchSet& touches, const platform::Event&) {
    if (touches.empty())
        return;
    // Only the first touch counts. Its location is taken in this view's coordinates, the same ones
    // the stored rectangles use.
    auto item = barGraphItemAt(items_, touches.front()->locationInView(this));
    if (!item)
        return;
    // delegate() locks a weak pointer, so the target stays alive for the call and is null once its
    // owner has let it go.
    if (auto target = delegate())
        target->onPlanActualItemClick(item);
}

// --- AssetsLiabilitiesGraphView ----------------------------------------------------------------

AssetsLiabilitiesGraphView::AssetsLiabilitiesGraphView(const Rect& frame, Items items)
    : LineGraphView(frame) {
    setBackgroundColor(Color::clearColor());
    setItems(std::move(items));
}

void AssetsLiabilitiesGraphView::drawRect(GraphicsContext& context, const Rect& rect) {
    // This has to precede the base drawing here too. In a fresh graph, values at or below zero
    // leave the scale at 0.
    for (const auto& item : items_)
        if (item)
            raiseMaxValue(item->value);
    LineGraphView::drawRect(context, rect);
    if (items_.empty())
        return;

    const Rect work = workRect();
    const double x = work.origin.x, w = work.size.width;
    const std::string symbol = defaultCurrencySymbol();
    const Font font = Font::boldSystemFontOfSize(13);
    const Font detailFont = Font::boldSystemFontOfSize(11);
    const std::string detail = localizedString("ReportDetailLabel");
    const Rect visible = context.getClipBoundingBox();

    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = *items_[i];
        const RowGeometry geometry = rowGeometry(i);
        const double top = geometry.row.origin.y;
        item.rect = geometry.row;
        if (geometry.row.intersection(visible).isEmpty())
            continue;
        fillRowPanel(context, geometry.row);
        // An item at or below zero gets no bar, yet its name and amount are still written.
        if (item.value > 0) {
            const Rect bar = geometry.bar;
            context.setFillColor(item.color.withAlphaComponent(0.75));
            context.setStrokeColor(item.color);
            context.fillRect(bar);
            context.strokeRect(bar);
        }

        if (!item.items.empty()) {
            context.setFillColor(Color::white(1, 0.7));
            const double textHeight = platform::sizeWithFont(detail, detailFont).height;
            context.drawInRect(detail, {x, top + 25, w, textHeight}, detailFont,
                               LineBreakMode::TailTruncation, platform::TextAlignment::Right);
        }

        context.setFillColor(Color::whiteColor());
        const auto image = barGraphImage(item);
        // A layout box for the text, not the exact frame of the picture. Without a picture it is a
        // narrow strip that puts the name at x + 4; with one it sits 2 points to the right of the
        // picture, so that the name keeps clear of it.
        Rect icon{x + 2, top + 2, 2, 20};
        if (image) {
            context.drawImage(*image, {x + 2, top + 2, 25, 25});
            icon = Rect{x + 4, top + 2, 25, 25};
        }
        // Centres the name in the box, counting 18 points for a line of text: the 25-point box
        // gives 3.5, rounded to 4, and the 20-point strip gives 1.
        const double lift = std::round((icon.size.height - 18) / 2);
        context.drawAtPoint(item.name, {icon.maxX(), icon.minY() + lift}, image ? w - 32 : w, font,
                            LineBreakMode::TailTruncation);
        // The amount goes directly under the box, 27 points below the row's top with a picture and
        // 22 without.
        context.drawAtPoint(RoundingMethods::bankingRoundingString(item.value, symbol),
                            {x + 2, icon.maxY()}, w - 2, font, LineBreakMode::TailTruncation);
    }
}

AssetsLiabilitiesGraphView::RowGeometry
AssetsLiabilitiesGraphView::rowGeometry(std::size_t index) const {
    RowGeometry geometry;
    if (index >= items_.size() || !items_[index])
        return geometry;
    const Rect work = workRect();
    const double x = work.origin.x, y = work.origin.y, w = work.size.width, h = work.size.height;
    const double n = static_cast<double>(items_.size());
    // Spacing reserves 50 points for an item while its row and bar are 40 high, so 10 more points
    // stay open below. With h = 250 and two items the gap is (250 - 100) / 3 = 50, and the rows
    // start at 50 and 150.
    const double gap = (h - kRowHeight * n) / (n + 1);
    const double top = y + gap + static_cast<double>(index) * (gap + kRowHeight);
    geometry.row = Rect{x, top, w, 40};
    const double value = items_[index]->value;
    // Full scale is the whole width w here, and neither the position nor the length is rounded,
    // unlike in the plan graph.
    geometry.bar = Rect{x, top, value > 0 ? barGraphLength(w, value, maxValue()) : 0, 40};
    return geometry;
}

void AssetsLiabilitiesGraphView::touchesBegan(const platform::TouchSet& touches,
                                              const platform::Event&) {
    if (touches.empty())
        return;
    // The stored rectangles are 40 high, so a touch in the space between two rows finds no item
    // and is dropped.
    auto item = barGraphItemAt(items_, touches.front()->locationInView(this));
    if (!item)
        return;
    if (auto target = delegate())
        target->onAssetsLiabilitiesItemClick(item);
}

} // namespace ledrix
