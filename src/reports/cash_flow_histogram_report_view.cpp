/*
 * Draws planned and actual income and outcome of budget steps as paired columns around a common
 * zero line, with a draggable marker that picks one step. New items are reduced to plan and fact
 * ranges, which scale() turns into a base and a step for converting amounts to heights. Painting
 * happens in a child layer covering just the part that a surrounding scroll view shows. The
 * marker's centre x is the record of the selection; index, item and date label are derived from
 * it. Column spacing is kept in space_, which must be current before a position is turned into a
 * column.
 */
#include "reports/cash_flow_histogram_report_view.h"

#include "ui/chart_buttons.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"

#include "platform/foundation/calendar.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/touch.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

using platform::Color;
using platform::Font;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

namespace {

// The whole part of a double as an int, 0 when it is not finite, saturated at the int's range.
int histogramWholePart(double value) {
    if (!std::isfinite(value))
        return 0;
    // The clamp comes before the cast because converting a double outside the int's range is
    // undefined; 2.0e9 still fits a 32-bit int. Truncation goes toward zero, so -0.7 becomes 0.
    return static_cast<int>(std::clamp(std::trunc(value), -2.0e9, 2.0e9));
}

} // namespace

// The layer over the shown part of the histogram; it draws that part of the histogram.
class CashFlowHistogramReportView::Canvas : public platform::View {
public:
    explicit Canvas(CashFlowHistogramReportView* owner) : owner_(owner) {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clearColor());
    }
    // The layer is shared and can outlive the histogram, so the histogram's destructor clears the
    // raw back pointer; a later draw then does nothing.
    void forget() { owner_ = nullptr; }
    void drawRect(GraphicsContext& context, const Rect&) override {
        if (!owner_)
            return;
        const Rect shown = frame();
        // Shifts the layer's origin so that the histogram can draw in its own coordinates: with
        // the shown part starting at x 600, a bar at 650 lands at 50 in the layer.
        context.translateCTM(-shown.origin.x, -shown.origin.y);
        owner_->drawHistogram(context, owner_->bounds(), shown);
    }
    std::string className() const override { return "CashFlowHistogramCanvas"; }

private:
    CashFlowHistogramReportView* owner_;
};

Color CashFlowHistogramReportView::planIncomeColor() {
    return Color::rgba(0.125, 0.435, 0.75);
}
Color CashFlowHistogramReportView::factIncomeColor() {
    return Color::rgba(0.38, 0.76, 0.19);
}
Color CashFlowHistogramReportView::planOutcomeColor() {
    return Color::rgba(0.69, 0.07, 0.047);
}
Color CashFlowHistogramReportView::factOutcomeColor() {
    return Color::rgba(1.0, 0.6, 0.0);
}

CashFlowHistogramReportView::CashFlowHistogramReportView(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clearColor());
    canvas_ = std::make_shared<Canvas>(this);
    // Added before the arrow button, so the marker stays above the drawing. Both have interaction
    // switched off, which leaves the touches to the histogram itself.
    addSubview(canvas_);
    arrowButton_ = std::make_shared<UIDiagrammButton>(Rect{20, frame.size.height - 45, 40, 30});
    arrowButton_->setUserInteractionEnabled(false);
    addSubview(arrowButton_);
    setMarkerCenterX(34);
    arrowButtonCenter_ = arrowButton_->center();
    updateVisiblePart();
}

CashFlowHistogramReportView::~CashFlowHistogramReportView() {
    canvas_->forget();
}

void CashFlowHistogramReportView::setMarkerCenterX(double x) {
    arrowButton_->setCenter({x, arrowButton_->center().y});
}

void CashFlowHistogramReportView::askForRedraw() {
    needToDraw_ = true;
    canvas_->setNeedsDisplay();
}

void CashFlowHistogramReportView::setItems(std::vector<BudgetReportItem> items) {
    items_ = std::move(items);
    // Rectangles that came along with the items belong to an earlier drawing. They are emptied
    // because drawHistogram stores a rectangle just for the bars it really draws.
    for (BudgetReportItem& item : items_)
        item.planIncomeRect = item.factIncomeRect = item.planOutcomeRect = item.factOutcomeRect =
            item.planRect = item.factRect = platform::Rect{};
    recalculateValues();
    askForRedraw();
}

void CashFlowHistogramReportView::recalculateValues() {
    // Starting from 0 keeps 0 inside both ranges, even when all amounts lie on one side. Outcomes
    // are negated since they hang below the zero line, and amounts that are not finite are
    // skipped.
    minPlan_ = maxPlan_ = minFact_ = maxFact_ = 0;
    auto widen = [](double& low, double& high, double value) {
        if (!std::isfinite(value))
            return;
        low = std::min(low, value);
        high = std::max(high, value);
    };
    for (const BudgetReportItem& item : items_) {
        widen(minPlan_, maxPlan_, item.planIncomeSum());
        widen(minPlan_, maxPlan_, -item.planOutcomeSum());
        widen(minFact_, maxFact_, item.factIncomeSum());
        widen(minFact_, maxFact_, -item.factOutcomeSum());
    }
    // A tenth of headroom at both ends: an income of 100 and an outcome of 50 give a range from
    // -55 to 110.
    minPlan_ *= 1.1;
    maxPlan_ *= 1.1;
    minFact_ *= 1.1;
    maxFact_ *= 1.1;
}

// Picks the amount at the plot's bottom edge (base) and the amount per sixth of its height (step).
// Without outcomes the base is 0; without incomes the six steps end at 0. If all amounts are zero,
// the step is 0, which zeroLineY and barHeight treat as nothing to draw.
CashFlowHistogramReportView::Scale CashFlowHistogramReportView::scale() const {
    const double maxV = std::max(maxPlan_, maxFact_);
    const double minV = std::min(minPlan_, minFact_);
    Scale scale;
    if (!(minV < 0)) {
        scale.base = 0;
        scale.step = maxV / 6;
    } else if (!(maxV > 0)) {
        scale.base = minV;
        scale.step = minV / -6;
    } else {
        scale.base = minV;
        const double s0 = (maxV - minV) / 6;
        double v = minV;
        int k = 0;
        // Six steps of s0 span the whole range, so v passes 0 within seven additions.
        while (v < 0 && k < 7) {
            v += s0;
            ++k;
        }
        // v is now the first multiple of s0 above the base that is not negative, reached after k
        // additions; its share v / k widens the range. From -55 to 110, s0 is 27.5, v reaches 0 at
        // k = 2 and the step stays 27.5. From -30 to 90, s0 is 20, v reaches 10 at k = 2 and the
        // step becomes 125 / 6, about 20.83. k is at least 1 here because minV is below 0.
        scale.step = (maxV - minV + v / k) / 6;
    }
    // Extreme amounts can overflow the range; a step of 0 then leaves the chart without bars
    // instead of with unusable coordinates.
    if (!std::isfinite(scale.step))
        scale.step = 0;
    return scale;
}

// Leaves 10 points at each side, 25 above for the top label and 45 below for the bottom label, the
// marker and the date.
Rect CashFlowHistogramReportView::plotRect(const Rect& r) {
    return Rect{r.origin.x + 10, r.origin.y + 25, r.size.width - 20, r.size.height - 70};
}

int CashFlowHistogramReportView::spaceForPlot(const Rect& plot) const {
    const auto n = static_cast<double>(items_.size());
    // One step has no gap to share out: its column stays at the first place.
    if (items_.size() < 2)
        return 0;
    // Shares the width left over by the bars among the n - 1 gaps, in whole points. With a plot
    // 380 wide starting at 10, five steps and a kSize_ of 10, that is (380 - 10 - 100 - 8) / 4 =
    // 65.5, so 65. When the bars alone need more room, the gap is 0 and the columns touch.
    const int space =
        histogramWholePart((plot.size.width - plot.minX() - 2 * kSize_ * n - 8) / (n - 1));
    return std::max(space, 0);
}

double CashFlowHistogramReportView::zeroLineY(const Rect& plot, const Scale& scale) const {
    // All values zero: there is no step, and the zero line is the bottom edge.
    if (!(scale.step > 0))
        return plot.maxY();
    // A negative base lifts the line from the bottom edge: with base -55 and step 27.5 it lies two
    // sixths of the plot's height up.
    return plot.maxY() + scale.base * (plot.size.height / 6) / scale.step;
}

double CashFlowHistogramReportView::barHeight(const Rect& plot, const Scale& scale,
                                              double amount) const {
    if (!(scale.step > 0) || !std::isfinite(amount))
        return 0;
    return amount * (plot.size.height / 6) / scale.step;
}

// --- Marker ------------------------------------------------------------------------------------

void CashFlowHistogramReportView::moveToItemAtIndex(int index) {
    if (index < 0 || index > static_cast<int>(items_.size()) - 1)
        return;
    const Rect f = frame();
    // The spacing is computed here from the frame, so the marker can be placed before the first
    // draw has set space_.
    space_ = spaceForPlot(plotRect(Rect{0, 0, f.size.width, f.size.height}));
    // Column i starts at 24 + i * pitch, which is the plot's inset of 10 plus 14, and holds two
    // bars of kSize_ each. Adding kSize_ puts the marker on the line between them.
    setMarkerCenterX(kSize_ + index * pitch() + 24);
    arrowButtonCenter_ = arrowButton_->center();
    askForRedraw();
}

// Gives the same place as moveToItemAtIndex, but works with a local gap and leaves the marker and
// space_ as they are.
double CashFlowHistogramReportView::markerXOfIndex(int index) const {
    const Rect f = frame();
    const int gap = spaceForPlot(plotRect(Rect{0, 0, f.size.width, f.size.height}));
    return kSize_ + index * (gap + 2 * kSize_) + 24;
}

// Prefers the step that contains today, its start included and its end excluded. Failing that, it
// takes the last step with a non-zero sum, and then 0, which is also the answer for an empty
// series. A last step without an end date cannot contain today, as nothing bounds it.
int CashFlowHistogramReportView::openingIndex(platform::Date today) const {
    const double now = today.timeIntervalSince1970();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& from = items_[i].date;
        if (!from || from->timeIntervalSince1970() > now)
            continue;
        // A step ends where it says, or where the next one begins.
        std::optional<platform::Date> to = items_[i].endDate;
        if (!to && i + 1 < items_.size())
            to = items_[i + 1].date;
        if (to && now < to->timeIntervalSince1970())
            return static_cast<int>(i);
    }
    for (std::size_t i = items_.size(); i-- > 0;) {
        const auto& item = items_[i];
        if (item.planIncomeSum() != 0 || item.factIncomeSum() != 0 || item.planOutcomeSum() != 0 ||
            item.factOutcomeSum() != 0)
            return static_cast<int>(i);
    }
    return 0;
}

// Returns an index only when the marker stands exactly on a column's middle; otherwise the item
// count, which matches no column, so no date is drawn while the marker is between columns.
long long CashFlowHistogramReportView::selectedIndex() const {
    const double x = arrowButton_->center().x;
    const int a = histogramWholePart(x) - 24;
    const int p = pitch();
    if (p <= 0 || (a - kSize_) % p != 0)
        return static_cast<long long>(items_.size());
    // On the middle of column i the quotient is (i * p + 10) / p, which truncates to i as long as
    // p is above 10.
    return histogramWholePart((x - 14 - kSize_) / p);
}

std::optional<BudgetReportItem> CashFlowHistogramReportView::getItemAtPoint(Point point) const {
    const int p = pitch();
    if (p <= 0)
        return std::nullopt;
    // The index changes at the column middles: a point between the middles of columns 2 and 3
    // gives 2. Truncation toward zero also gives 0 to points less than one pitch left of the first
    // middle. The item is returned as a copy.
    const int index = histogramWholePart((point.x - 24 - kSize_) / p);
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return std::nullopt;
    return items_[static_cast<std::size_t>(index)];
}

std::optional<BudgetReportItem> CashFlowHistogramReportView::getSelectedItem() const {
    return getItemAtPoint(arrowButton_->center());
}

// Snaps a touch to a column's middle; past the left edge of the next column it goes on to that
// one. With kSize_ 10, space_ 20 and a pitch of 40, the middles are 34, 74 and 114: x = 100 gives
// u = 46 and r = 6, so 74, while x = 110 gives u = 56 and r = 16, so 114. The result is not
// limited to the last column.
int CashFlowHistogramReportView::pointToGo(Point point) const {
    const int p = pitch();
    const int u = histogramWholePart(point.x - 24 - kSize_ - space_);
    if (p <= 0)
        return u + kSize_ + 24;
    const int r = u % p;
    return u - r + kSize_ + 24 + (r > kSize_ ? p : 0);
}

std::string CashFlowHistogramReportView::itemDate(const BudgetReportItem& item) const {
    const Formatters& formatters = Formatters::shared();
    // Every step of a series is dated.
    const auto dateOf = [](const BudgetReportItem& step) {
        return step.date.value_or(platform::Date(0));
    };
    if (items_.size() < 2)
        return formatters.shortDateString(dateOf(item));
    const platform::Calendar calendar = platform::Calendar::currentCalendar();
    auto month = [&](const BudgetReportItem& step) {
        return calendar.components(platform::CalendarUnit::month, dateOf(step)).month.value_or(0);
    };
    const int first = month(items_[0]), second = month(items_[1]);
    // The series counts as monthly when neighbouring steps among the first three change month.
    // Weekly steps on 25 January, 1 February and 8 February fail at the second pair and get short
    // dates.
    const bool monthly = first != second && (items_.size() < 3 || second != month(items_[2]));
    if (!monthly)
        return formatters.shortDateString(dateOf(item));
    const auto parts = calendar.components(
        platform::CalendarUnit::year | platform::CalendarUnit::month, dateOf(item));
    const auto names = Formatters::monthsArray();
    const int index = parts.month.value_or(1) - 1;
    const std::string name =
        index >= 0 && index < static_cast<int>(names.size()) ? names[index] : std::string();
    return name + "," + std::to_string(parts.year.value_or(0));
}

void CashFlowHistogramReportView::refresh() {
    if (!needToDraw_)
        return;
    needToDraw_ = false;
    canvas_->setNeedsDisplay();
}

// --- Visible part ------------------------------------------------------------------------------

Rect CashFlowHistogramReportView::visiblePart() const {
    const Rect b = bounds();
    auto* scroll = dynamic_cast<platform::ScrollView*>(superviewPointer());
    if (!scroll)
        return b;
    // The scroll view's bounds are its visible window, converted here into the histogram's
    // coordinates. Scrolled entirely out of view, the histogram gets an empty part rather than a
    // null rectangle.
    const Rect shown = convertRectFromView(scroll->bounds(), scroll);
    const Rect part = shown.intersection(b);
    return part.isNull() ? Rect{b.origin.x, b.origin.y, 0, 0} : part;
}

void CashFlowHistogramReportView::updateVisiblePart() {
    const Rect part = visiblePart();
    if (canvas_->frame() != part)
        canvas_->setFrame(part);
    // Redrawn even when the frame is unchanged, because the items or the marker may have changed.
    canvas_->setNeedsDisplay();
}

void CashFlowHistogramReportView::layoutSubviews() {
    updateVisiblePart();
}

// --- Drawing -----------------------------------------------------------------------------------

void CashFlowHistogramReportView::drawHistogram(GraphicsContext& context, const Rect& rect,
                                                const Rect& visible) {
    arrowButtonCenter_ = arrowButton_->center();
    needToDraw_ = false;
    const Rect plot = plotRect(rect);
    const Color fill = UIConfiguration::reportBackgroundFillColor();
    const Color stroke = UIConfiguration::reportBackgroundStrokeColor();
    const Color text = UIConfiguration::reportTextUIColor();

    context.setFillColor(fill);
    context.fillRect(plot);
    context.setStrokeColor(stroke);
    context.setLineWidth(0.5);
    context.strokeRect(plot);

    context.beginPath();
    for (int k = 0; k <= 6; ++k) {
        // Seven lines bound the six steps of the scale. They stick out as ticks on both sides,
        // except that the bottom one ends at the plot's right edge.
        const double y = plot.minY() + k * plot.size.height / 6;
        context.moveToPoint(plot.minX() - 5, y);
        context.addLineToPoint(k == 6 ? plot.maxX() : plot.maxX() + 5, y);
    }
    context.strokePath();

    const Scale axis = scale();
    const double y0 = zeroLineY(plot, axis);
    space_ = spaceForPlot(plot);
    const double p = pitch();
    // Columns need a width (a bar width of 0 or less leaves none).
    const auto n = p > 0 ? static_cast<long long>(items_.size()) : 0;
    const double x0 = plot.minX() + 14;
    const long long selected = selectedIndex();
    const Font dateFont = Font::boldSystemFontOfSize(11);
    // Only the columns that reach into the shown part are drawn.
    long long from = 0, to = 0;
    if (n > 0) {
        // Column i covers x0 + i * p to 2 * kSize_ beyond that. With x0 24, p 40, kSize_ 10 and
        // 200 to 400 shown, this gives columns 3 to 10, one to spare on each side of the visible 4
        // to 9. The clamp keeps both ends within the items.
        from = std::clamp<long long>(
            static_cast<long long>(std::floor((visible.minX() - x0 - 2 * kSize_) / p)), 0, n);
        to = std::clamp<long long>(static_cast<long long>(std::ceil((visible.maxX() - x0) / p)) + 1,
                                   0, n);
    }
    for (long long i = from; i < to; ++i) {
        BudgetReportItem& item = items_[static_cast<std::size_t>(i)];
        const double left = x0 + static_cast<double>(i) * p;
        // The saved state confines the shadow to the bars, so the date and the separators are
        // drawn without it.
        context.saveGState();
        context.setShadow({5, 5}, 3);
        // Plan bars take the left half of the column and fact bars the right. Outcomes are passed
        // as positive amounts and grow downward from the zero line. The drawn rectangle is written
        // back to the item through stored; a zero amount leaves it untouched.
        auto bar = [&](double amount, bool up, double x, Rect& stored, const Color& color) {
            const double h = barHeight(plot, axis, amount);
            if (amount == 0 || h == 0)
                return;
            stored = up ? Rect{x, y0 - h, static_cast<double>(kSize_), h}
                        : Rect{x, y0, static_cast<double>(kSize_), h};
            context.setFillColor(color.withAlphaComponent(0.75));
            context.fillRect(stored);
        };
        bar(item.planIncomeSum(), true, left, item.planIncomeRect, planIncomeColor());
        bar(item.factIncomeSum(), true, left + kSize_, item.factIncomeRect, factIncomeColor());
        bar(item.planOutcomeSum(), false, left, item.planOutcomeRect, planOutcomeColor());
        bar(item.factOutcomeSum(), false, left + kSize_, item.factOutcomeRect, factOutcomeColor());
        context.restoreGState();

        if (i == selected) {
            const std::string label = itemDate(item);
            const double width = platform::sizeWithFont(label, dateFont).width;
            // Centred under the marker, then pushed back inside the view's left and right edges.
            double x = std::max(arrowButtonCenter_.x - width / 2, 0.0);
            if (x + width > rect.size.width)
                x = rect.size.width - width;
            context.setFillColor(text);
            context.drawAtPoint(label, {x, plot.maxY() + 30}, dateFont);
        }
        context.setLineWidth(0.05);
        context.setStrokeColor(stroke);
        context.beginPath();
        context.moveToPoint(left, plot.minY());
        context.addLineToPoint(left, plot.maxY());
        context.strokePath();
    }
    context.setLineWidth(0.05);
    context.setStrokeColor(stroke);
    context.beginPath();
    // Closes the last column's cell, as the loop draws a separator only at the left of each
    // column.
    context.moveToPoint(x0 + static_cast<double>(n) * p, plot.minY());
    context.addLineToPoint(x0 + static_cast<double>(n) * p, plot.maxY());

    context.strokePath();
    context.setLineWidth(0.5);
    context.beginPath();
    // Two guides rise from the marker to the plot's top. In a view built 300 high, the marker's
    // centre is at 270 and the plot is 230 high, so they end at 270 - 230 - 15 = 25, the plot's
    // upper edge.
    for (double dx : {-kSize_, kSize_}) {
        context.moveToPoint(arrowButtonCenter_.x + dx, arrowButtonCenter_.y + kSize_ - 3);
        context.addLineToPoint(arrowButtonCenter_.x + dx,
                               arrowButtonCenter_.y - plot.size.height - 15);
    }
    context.strokePath();

    // The axis labels keep to the left edge of the shown part, so they stay on screen however
    // far the columns are scrolled; they are drawn last, over the columns scrolled under them
    // (the zero amount stands inside the plot).
    const Font labelFont = Font::boldSystemFontOfSize(12);
    context.setFillColor(text);
    auto axisLabel = [&](double value, const Rect& box) {
        context.drawInRect(RoundingMethods::bankingRoundingString(value, std::string()), box,
                           labelFont, platform::LineBreakMode::TailTruncation,
                           platform::TextAlignment::Left);
    };
    const double labelX = std::max(rect.minX(), visible.minX());
    axisLabel(axis.top(), Rect{labelX + 5, plot.minY() - 14, 150, 18});
    axisLabel(axis.base, Rect{labelX + 5, plot.maxY() + 2, 150, 18});
    // If the base or the top is 0, its own label already shows the zero.
    if (axis.base != 0 && axis.top() != 0)
        axisLabel(0, Rect{labelX, y0 - 14, 25, 18});
}

// --- Touches -----------------------------------------------------------------------------------

void CashFlowHistogramReportView::touchesBegan(const platform::TouchSet& touches,
                                               const platform::Event& event) {
    Control::touchesBegan(touches, event);
}

void CashFlowHistogramReportView::touchesMoved(const platform::TouchSet& touches,
                                               const platform::Event& event) {
    Control::touchesMoved(touches, event);
    if (touches.empty())
        return;
    const double x = touches.front()->locationInView(this).x;
    // The marker follows the finger without snapping and stays where it was when the finger leaves
    // this range.
    if (x > 30 && x < frame().size.width - 20)
        setMarkerCenterX(x);
    arrowButtonCenter_ = arrowButton_->center();
    askForRedraw();
}

void CashFlowHistogramReportView::touchesEnded(const platform::TouchSet& touches,
                                               const platform::Event& event) {
    Control::touchesEnded(touches, event);
    if (touches.empty())
        return;
    const int x = pointToGo(touches.front()->locationInView(this));
    if (x > 30 && x < frame().size.width - 20)
        setMarkerCenterX(x);
    arrowButtonCenter_ = arrowButton_->center();
    askForRedraw();
    // Asks for the item under the marker, not under the finger, so the snap above has to come
    // first. The delegate receives an empty optional when the marker stands beyond the last step.
    if (auto target = delegate())
        target->histogramReport(getItemAtPoint(arrowButton_->center()));
}

} // namespace ledrix
