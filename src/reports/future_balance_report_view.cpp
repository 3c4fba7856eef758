/*
 * Draws the balance lines with their shadows, today mark and bubbles, and hosts the chart in a
 * zoomable scroll view. New series pass from the outer view to the chart, which places the marker
 * and asks for a redraw; the drawing pass then recalculates the peaks and paints. The points
 * picked by a tap are remembered between drawings, so a later drag can follow the same series.
 * Step numbers are positions in the last series.
 */
#include "reports/future_balance_report_view.h"

#include "ui/ui_configuration.h"

#include "platform/graphics/graphics_context.h"

#include <algorithm>
#include <limits>

namespace ledrix {

using platform::Rect;

namespace {

using FutureBalancePoints = std::vector<std::shared_ptr<FutureBalanceValueReportItem>>;

// The shared empty list lets a reference be returned even for a series that was never filled.
const FutureBalancePoints& futureBalancePointsOf(const FutureBalanceReportItem& series) {
    static const FutureBalancePoints none;
    return series.valueArray ? *series.valueArray : none;
}

// Gives null outside the range, so a step number taken from the last series can be tried on a
// shorter one.
std::shared_ptr<FutureBalanceValueReportItem>
futureBalancePointAt(const FutureBalanceReportItem& series, long long index) {
    const auto& points = futureBalancePointsOf(series);
    if (index < 0 || index >= static_cast<long long>(points.size()))
        return nullptr;
    return points[static_cast<std::size_t>(index)];
}

} // namespace

// --- FutureBalanceView -------------------------------------------------------------------------

FutureBalanceView::FutureBalanceView(const Rect& frame) : ChartLineGraphView(frame) {}

void FutureBalanceView::setItemsArray(Series series) {
    series_ = std::move(series);
    // Only the step count is renewed here, ahead of placing the marker; the highest and lowest
    // values stay as they were until the next drawing recalculates them.
    if (!series_.empty() && series_.back())
        setPeaks(totalMax(), totalMin(),
                 static_cast<int>(futureBalancePointsOf(*series_.back()).size()));
    itemsDidChange();
    if (todayIndex() != kNoIndex)
        moveToItemAtIndex(todayIndex());
    askForRedraw();
}

void FutureBalanceView::calcInitialPeakValue() {
    double top = std::numeric_limits<float>::min();
    double bottom = std::numeric_limits<float>::max();
    int count = 0;
    bool any = false;
    for (const auto& series : series_) {
        if (!series)
            continue;
        const auto& points = futureBalancePointsOf(*series);
        for (const auto& point : points) {
            top = std::max(top, point->value());
            bottom = std::min(bottom, point->value());
            any = true;
        }
        // Overwritten for each series, so the last one present decides the number of steps.
        count = static_cast<int>(points.size());
    }
    // Without points the start value, the largest float, would otherwise remain as the lower peak.
    if (!any)
        bottom = 0;
    setPeaks(top, bottom, count);
}

std::shared_ptr<DateReportItem> FutureBalanceView::anyReportItemForIndex(long long index) const {
    if (series_.empty() || !series_.back())
        return nullptr;
    return futureBalancePointAt(*series_.back(), index);
}

// The stored marker may lie beyond a newly set, shorter series: at step 30 with only 12 steps
// left, this gives 0.
long long FutureBalanceView::selectedIndex() const {
    if (series_.empty() || !series_.back())
        return 0;
    const long long index = ChartLineGraphView::selectedIndex();
    const auto count = static_cast<long long>(futureBalancePointsOf(*series_.back()).size());
    return index >= 0 && index < count ? index : 0;
}

std::shared_ptr<FutureBalanceReportItem> FutureBalanceView::lowestSeries(const Series& series) {
    std::shared_ptr<FutureBalanceReportItem> lowest, lowestChanging;
    double lowestValue = 0, lowestChangingValue = 0;
    for (const auto& candidate : series) {
        if (!candidate)
            continue;
        const auto& points = futureBalancePointsOf(*candidate);
        if (points.empty())
            continue;
        // Only the ends are compared, so 500, 100, 500 counts as unchanging. A series going from
        // 300 to 200 is preferred to a flat one at 10, although the flat one is lower.
        const bool changing = points.front()->value() != points.back()->value();
        for (const auto& point : points) {
            if (!lowest || point->value() < lowestValue) {
                lowest = candidate;
                lowestValue = point->value();
            }
            if (changing && (!lowestChanging || point->value() < lowestChangingValue)) {
                lowestChanging = candidate;
                lowestChangingValue = point->value();
            }
        }
    }
    return lowestChanging ? lowestChanging : lowest;
}

// Takes the series from the remembered points and looks up their points at the new step. The
// remembered points are not replaced during the drag, so series that part at one step can share a
// bubble again at a later one.
ChartLineGraphView::Points FutureBalanceView::bubblePointsForDrag(long long selected) {
    // A drag may begin with no bubble on show; the lowest series is then chosen and remembered for
    // the rest of the drag.
    if (lastDrawBubleArray().empty()) {
        Points chosen;
        if (auto series = lowestSeries(series_))
            if (auto point = futureBalancePointAt(*series, selected))
                chosen.push_back(point);
        setLastDrawBubleArray(std::move(chosen));
    }
    Points near;
    Series nearSeries;
    for (const auto& kept : lastDrawBubleArray()) {
        auto* value = dynamic_cast<FutureBalanceValueReportItem*>(kept.get());
        auto series = value ? value->balanceReportItem.lock() : nullptr;
        if (!series)
            continue;
        if (auto point = futureBalancePointAt(*series, selected)) {
            near.push_back(point);
            nearSeries.push_back(series);
        }
    }
    // Compares screen heights, not amounts, so balances drawn at the same height stay together.
    // For an empty list the result is true and the first element is never read.
    const bool level = std::all_of(near.begin(), near.end(), [&](const auto& point) {
        return currentY(point->value()) == currentY(near.front()->value());
    });
    if (!level) {
        near.clear();
        // The lowest is judged over the whole period, not at the selected step.
        if (auto series = lowestSeries(nearSeries))
            if (auto point = futureBalancePointAt(*series, selected))
                near.push_back(point);
    }
    return near;
}

void FutureBalanceView::drawRect(platform::GraphicsContext& context, const Rect&) {
    setNeedToDraw(false);
    calcInitialPeakValue();
    calcPeakValue();
    const long long selected = selectedIndex();
    std::vector<Points> lines;
    std::vector<const Points*> shadows;
    // The lists below keep pointers into this vector, so it must not reallocate while it is being
    // filled.
    lines.reserve(series_.size());
    for (const auto& series : series_) {
        // A null series still gets an empty line, which keeps lines and series_ paired by index in
        // the loops below.
        const auto& values = series ? futureBalancePointsOf(*series) : FutureBalancePoints{};
        lines.emplace_back(values.begin(), values.end());
        shadows.push_back(&lines.back());
    }
    std::vector<LineToDraw> toDraw;
    for (std::size_t i = 0; i < series_.size(); ++i)
        if (series_[i])
            toDraw.push_back({&lines[i], series_[i]->color, series_[i]->lightColor});
    // The pictures of new lines are drawn on the workers while the background is painted; the
    // shadows and each line are painted as soon as their pictures are done.
    startPreparingLines(context, shadows, toDraw);
    drawBackground(context);
    drawLineShadows(context, shadows);
    Points near;
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (!series_[i])
            continue;
        Points picked = drawLine(context, lines[i], series_[i]->color, series_[i]->lightColor);
        near.insert(near.end(), picked.begin(), picked.end());
    }
    context.clearShadow();
    context.setFillColor(UIConfiguration::reportTextUIColor());
    drawSigninRect(context, backgroundGraphRect(), todayIndex(), selected);
    // While dragging, the points near the tap give way to those of the remembered series. They are
    // stored only when not dragging, so the drag keeps following what the tap picked.
    if (isMoved())
        near = bubblePointsForDrag(selected);
    drawBubleArray(context, near);
    if (!isMoved())
        setLastDrawBubleArray(near);
}

// --- FutureBalanceReportView -------------------------------------------------------------------

// The scroll view's delegate: only the chart zooms.
class FutureBalanceReportView::ScrollForwarder : public platform::ScrollViewDelegate {
public:
    // The pointer does not own the view, and the view must clear it through forget() before it
    // goes.
    explicit ScrollForwarder(FutureBalanceReportView* owner) : owner_(owner) {}
    std::shared_ptr<platform::View>
    viewForZoomingInScrollView(platform::ScrollView& scroll) override {
        if (owner_ && &scroll == owner_->scrollView_.get())
            return owner_->chart_;
        return nullptr;
    }
    void forget() { owner_ = nullptr; }

private:
    FutureBalanceReportView* owner_;
};

FutureBalanceReportView::FutureBalanceReportView(const Rect& frame) : View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    scrollView_ = std::make_shared<platform::ScrollView>(Rect{});
    scrollView_->setBackgroundColor(platform::Color::clearColor());
    scrollView_->setMaximumZoomScale(3);
    scrollView_->setDelaysContentTouches(true);
    scrollView_->setIndicatorStyle(platform::ScrollViewIndicatorStyle::White);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    forwarder_ = std::make_shared<ScrollForwarder>(this);
    scrollView_->setDelegate(forwarder_);
    addSubview(scrollView_);
    chart_ = std::make_shared<FutureBalanceView>(Rect{});
    chart_->setIsiPad(false);
    scrollView_->addSubview(chart_);
    // Comes last because it uses both the scroll view and the chart.
    layoutForFrame();
}

FutureBalanceReportView::~FutureBalanceReportView() {
    // The scroll view is handed out as a shared pointer and may outlive this view, so its delegate
    // must stop pointing here.
    forwarder_->forget();
}

void FutureBalanceReportView::setArrayItemsArray(FutureBalanceView::Series series) {
    series_ = std::move(series);
    // The chart gets its own list but shares the series objects, so a change to a series shows in
    // both.
    chart_->setItemsArray(series_);
    layoutForFrame();
}

void FutureBalanceReportView::layoutForFrame() {
    const Rect b = bounds();
    scrollView_->setFrame(b);
    // The content is as large as the frame, so there is nothing to scroll until the chart is
    // zoomed.
    scrollView_->setContentSize(scrollView_->frame().size);
    chart_->setFrame(b);
    // Runs after the new frame is set, so the marker is placed for the new width; an outdated step
    // number falls back to 0.
    chart_->moveToItemAtIndex(chart_->selectedIndex());
}

void FutureBalanceReportView::layoutSubviews() {
    layoutForFrame();
}

void FutureBalanceReportView::drawRect(platform::GraphicsContext&, const Rect&) {
    chart_->setNeedsDisplay();
}

} // namespace ledrix
