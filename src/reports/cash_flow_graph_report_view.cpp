/*
 * Turns a snapshot of budget steps into the points of one red line and gives the base chart their
 * peaks, edge dates and selected step. Setting the items rebuilds points_, which the peaks, the
 * lookups by index and the drawing all read. A draw recomputes the scale first, since the line,
 * the marker and the bubbles are placed after it.
 */
#include "reports/cash_flow_graph_report_view.h"

#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"

#include <limits>

namespace ledrix {

CashFlowGraphReportView::CashFlowGraphReportView(const platform::Rect& frame)
    : ChartLineGraphView(frame) {}

// Each step is copied into its own shared object, so recolouring it here leaves the caller's items
// unchanged.
void CashFlowGraphReportView::setItemsArray(const std::vector<BudgetReportItem>& items) {
    points_.clear();
    points_.reserve(items.size());
    for (const BudgetReportItem& item : items) {
        auto step = std::make_shared<BudgetReportItem>(item);
        step->isPast = false;
        step->setColor(UIConfiguration::reportRedColor());
        step->setLightColor(UIConfiguration::reportRedColor());
        points_.push_back(std::move(step));
    }
    calcInitialPeakValue();
    itemsDidChange();
    askForRedraw();
}

void CashFlowGraphReportView::calcInitialPeakValue() {
    // The smallest positive float, not the most negative one: balances of -50 and -20 give a
    // bottom of -50 and a top just above 0.
    double top = std::numeric_limits<float>::min();
    double bottom = std::numeric_limits<float>::max();
    for (const auto& point : points_) {
        top = std::max(top, point->value());
        bottom = std::min(bottom, point->value());
    }
    // Without points the scale is the one around 0.
    if (points_.empty())
        bottom = 0;
    setPeaks(top, bottom, static_cast<int>(points_.size()));
}

std::shared_ptr<DateReportItem> CashFlowGraphReportView::anyReportItemForIndex(long long i) const {
    if (i < 0 || i >= static_cast<long long>(points_.size()))
        return nullptr;
    return points_[static_cast<std::size_t>(i)];
}

std::string CashFlowGraphReportView::signStringForIndex(long long index) const {
    const auto point = anyReportItemForIndex(index);
    if (!point)
        return {};
    const long long last = static_cast<long long>(points_.size()) - 1;
    if (index != 0 && index != last)
        return ChartLineGraphView::signStringForIndex(index);
    const auto& first = points_.front()->date;
    const auto& end = points_.back()->date;
    // 5184000 seconds are 60 days of 86400. If either edge step has no date, the period counts as
    // long.
    const bool isShort = first && end && end->timeIntervalSinceDate(*first) <= 5184000;
    return Formatters::shared().stringForFirstOrEndDate(point->date, isShort);
}

long long CashFlowGraphReportView::selectedIndex() const {
    const long long index = ChartLineGraphView::selectedIndex();
    // An empty chart also yields 0, so callers still have to check the item they look up.
    if (index < 0 || index >= static_cast<long long>(points_.size()))
        return 0;
    return index;
}

std::string CashFlowGraphReportView::scaleCurrencySymbol() const {
    return currencySymbol().value_or("");
}

void CashFlowGraphReportView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    setNeedToDraw(false);
    calcInitialPeakValue();
    calcPeakValue();
    drawBackground(context);
    const long long selected = selectedIndex();
    drawLineShadows(context, {&points_});
    Points picked = drawLine(context, points_, UIConfiguration::reportRedColor(), std::nullopt);
    drawSigninRect(context, backgroundGraphRect(), kNoIndex, selected);
    // While the marker is dragged, its own step replaces whatever drawLine picked.
    if (isMoved()) {
        picked.clear();
        if (auto point = anyReportItemForIndex(selected))
            picked.push_back(point);
    }
    drawBubleArray(context, picked);
}

} // namespace ledrix
