/*
 * Works out the value scale and step spacing of a line chart, turns step numbers and amounts into
 * points, and draws the panel, grid and ticks. In a drawing pass calcPeakValue has to come first,
 * because currentX, currentY and drawBackground read the rectangles and spacing it leaves in
 * members. Between passes updateStepSpacing keeps kSize_ current, so that selectedIndex can turn
 * the marker's x back into a step. Period texts are built from the item that anyReportItemForIndex
 * returns and are cached by its dates.
 */
#include "reports/chart_line_graph_view.h"
#include "reports/chart_line_graph_view_pending_lines.h"

#include "ui/app_delegate.h"
#include "ui/chart_buttons.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"

#include "platform/graphics/graphics_context.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace ledrix {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using platform::Size;

ChartLineGraphView::ChartLineGraphView(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clearColor());
    arrowButton_ = std::make_shared<UIChartViewButton>(Rect{20, frame.size.height - 30, 40, 30});
    arrowButton_->setChartViewButtonStyle(UIChartViewButton::ArrowStyle);
    // The marker takes no touches of its own, so a touch on it reaches the chart control.
    arrowButton_->setUserInteractionEnabled(false);
    addSubview(arrowButton_);
    setMarkerCenterX(sideIndent_);
    arrowButtonCenter_ = arrowButton_->center();
}

ChartLineGraphView::~ChartLineGraphView() {
    // The jobs draw into the view's pictures: they end before those go.
    pendingLines_.reset();
}

std::string ChartLineGraphView::defaultCurrencySymbol() {
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        return app->defaultCurrencySymbol().value_or("");
    return {};
}

void ChartLineGraphView::askForRedraw() {
    needToDraw_ = true;
    setNeedsDisplay();
}

void ChartLineGraphView::setMarkerCenterX(double x) {
    const Point center = arrowButton_->center();
    arrowButton_->setCenter({x, center.y});
}

void ChartLineGraphView::setIsiPad(bool isiPad) {
    isiPad_ = isiPad;
    sideIndent_ = isiPad ? 17 : 13;
    const Size size = isiPad ? Size{40, 30} : Size{30, 20};
    Rect marker = arrowButton_->frame();
    marker.size = size;
    marker.origin.x = marker.maxX() > 0 ? marker.maxX() : 0;
    marker.origin.y = std::max(marker.maxY(), frame().size.height - size.height);
    arrowButton_->setFrame(marker);
    // The side indent has just changed and the spacing depends on it, so it is recomputed before
    // the marker is moved to a step.
    updateStepSpacing();
    askForRedraw();
    if (todayIndex_ != kNoIndex)
        moveToItemAtIndex(todayIndex_);
}

// --- Hooks -------------------------------------------------------------------------------------

std::shared_ptr<DateReportItem> ChartLineGraphView::anyReportItemForIndex(long long) const {
    // With this answer signStringForIndex returns an empty text for each index.
    return nullptr;
}

std::string ChartLineGraphView::signStringForIndex(long long index) const {
    const auto point = anyReportItemForIndex(index);
    if (!point)
        return {};
    // The flags keep a missing date apart from a date at second 0 of 1970, which would otherwise
    // give the same key. As the key holds dates and no index, a cached text stays valid when the
    // items change.
    const auto key = std::make_tuple(
        point->date.has_value(), point->date ? point->date->timeIntervalSince1970() : 0.0,
        point->endDate.has_value(), point->endDate ? point->endDate->timeIntervalSince1970() : 0.0);
    auto found = periodTexts_.find(key);
    if (found == periodTexts_.end()) {
        // Bounds the cache: at 8192 periods it is emptied whole, and the texts are formatted again
        // as they are asked for.
        if (periodTexts_.size() >= 8192)
            periodTexts_.clear();
        found = periodTexts_
                    .emplace(key, Formatters::shared().stringFromBeginDate(point->date,
                                                                           point->endDate, 100))
                    .first;
    }
    return found->second;
}

long long ChartLineGraphView::selectedIndex() const {
    // Written as a negation so that a NaN spacing also ends here, before the division.
    if (countItem_ < 2 || !(kSize_ > 0))
        return 0;
    // With an indent of 13 and a spacing of 42, a marker at x 100 gives 87 / 42 = 2.07, hence step
    // 2. A marker left of the first step can give a negative number and one beyond the last step a
    // number past the end, so callers check the range.
    const double index = std::round((arrowButton_->center().x - sideIndent_) / kSize_);
    if (!std::isfinite(index))
        return 0;
    // Limited first, because converting a double that does not fit the integer type is undefined.
    return static_cast<long long>(std::clamp(index, -1.0e9, 1.0e9));
}

std::string ChartLineGraphView::scaleCurrencySymbol() const {
    return defaultCurrencySymbol();
}

std::string ChartLineGraphView::selectedIndexDateString() const {
    // selectedIndex gives 0 for an empty chart as well, so this check keeps step 0 from being
    // looked up when there is none.
    if (!hasItems())
        return {};
    return signStringForIndex(selectedIndex());
}

// --- Scale and geometry ------------------------------------------------------------------------

void ChartLineGraphView::calcPeakValue() {
    // A flat series has no height to scale by, so its range is widened by 1 each way: 500 and 500
    // become 501 and 499, with a total of 2.
    equalMaxMin_ = std::fabs(totalMax_ - totalMin_) < kEpsilon;
    if (equalMaxMin_) {
        totalMax_ += 1;
        totalMin_ -= 1;
    }
    total_ = totalMax_ - totalMin_;
    dy_ = std::fabs(total_ / countScale_);
    if (dy_ < kEpsilon || !std::isfinite(dy_))
        dy_ = 1.0;

    const Rect b = bounds();
    const double s = sideIndent_;
    const double markerHeight = arrowButton_->frame().size.height;
    // For bounds of 320 by 400, an indent of 13 and a marker 20 high, the border is 294 by 359 at
    // (13, 13). The plot inside it starts at y 26 and is 333 high, which leaves an indent's space
    // above the highest and below the lowest value.
    backgroundBorderRect_ = Rect{b.origin.x + s, b.origin.y + s, b.size.width - 2 * s,
                                 b.size.height - 2 * s - (markerHeight - 5)};
    backgroundGraphRect_ =
        Rect{backgroundBorderRect_.origin.x, backgroundBorderRect_.origin.y + s,
             backgroundBorderRect_.size.width, backgroundBorderRect_.size.height - 2 * s};
    dHeight_ = backgroundGraphRect_.size.height / countScale_;
    // A chart of fewer than two steps is one column: its only step sits at the left edge.
    kSize_ = countItem_ > 1 ? backgroundBorderRect_.size.width / (countItem_ - 1)
                            : backgroundBorderRect_.size.width;

    const Point center = arrowButton_->center();
    // The height follows the new border while x is kept, so the picked position survives. The copy
    // below must be renewed with it, as drawBackground draws the marker's line from
    // arrowButtonCenter_.
    arrowButton_->setCenter({center.x, backgroundBorderRect_.maxY() + markerHeight / 2 - 2});
    arrowButtonCenter_ = arrowButton_->center();
    todayIndex_ = kNoIndex;
    nextLineLayer_ = 0;
}

double ChartLineGraphView::currentX(long long index) const {
    return backgroundGraphRect_.minX() + static_cast<double>(index) * kSize_;
}

double ChartLineGraphView::currentY(double value) const {
    // dHeight_ is the height of one scale step and dy_ its value, so totalMin_ lands on the lower
    // edge of the plot and, with dy_ at total_ / countScale_, totalMax_ on the upper one. A result
    // that is not finite falls back to the lower edge.
    const double y = backgroundGraphRect_.maxY() - (value - totalMin_) * dHeight_ / dy_;
    return std::isfinite(y) ? y : backgroundGraphRect_.maxY();
}

void ChartLineGraphView::itemsDidChange() {
    signCache_.clear();
    updateStepSpacing();
}

void ChartLineGraphView::updateStepSpacing() {
    // As the drawing pass spaces the steps, so that the marker can be placed and read before it.
    const double width = frame().size.width - 2 * sideIndent_;
    // A frame too narrow for its indents keeps the previous spacing. At width 320, indent 13 and
    // eight steps, 294 / 7 gives 42.
    if (width > 0)
        kSize_ = countItem_ > 1 ? width / (countItem_ - 1) : width;
}

// --- Drawing steps -----------------------------------------------------------------------------

void ChartLineGraphView::drawBackground(GraphicsContext& context) {
    const Rect border = backgroundBorderRect_;
    context.clearRect(bounds());
    context.setFillColor(UIConfiguration::reportBackgroundFillColor());
    context.setStrokeColor(UIConfiguration::reportBackgroundStrokeColor());
    context.fillRect(border);
    context.strokeRect(border);

    context.setLineWidth(0.5);
    context.beginPath();
    context.moveToPoint(arrowButtonCenter_.x, arrowButtonCenter_.y);
    context.addLineToPoint(arrowButtonCenter_.x, border.minY());
    // Starts at the upper edge and stops one line short of the lower edge, which strokeRect has
    // already drawn.
    for (int i = 0; i < countScale_; ++i) {
        const double y = border.minY() + i * border.size.height / countScale_;
        context.moveToPoint(border.minX(), y);
        context.addLineToPoint(border.maxX(), y);
    }
    context.strokePath();

    context.setLineWidth(0.9);
    context.clearShadow();
    context.setStrokeColor(UIConfiguration::reportTextLightColor());
    context.beginPath();
    // Ticks closer than a pixel of the screen (ten years of days) merge into one band: one tick
    // per half point draws the same band.
    double lastTick = -1e300;
    for (int i = 0; i < countItem_; ++i) {
        const double x = currentX(i);
        // With 3,650 steps on 294 points the spacing is about 0.08, so every seventh step gets a
        // tick. The last step is exempt, so the band reaches the right edge.
        if (x - lastTick < 0.5 && i + 1 < countItem_)
            continue;
        lastTick = x;
        context.moveToPoint(x, border.maxY() - 1.5);
        context.addLineToPoint(x, border.maxY() + 1.5);
    }
    context.strokePath();
}

} // namespace ledrix
