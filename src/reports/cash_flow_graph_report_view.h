// CashFlowGraphReportView: the running balance of the cash-flow report as a dated line chart, one
// red line over the steps of the period, with the value bubble of the selected step while the
// marker is dragged or after a tap near the line. The scale's top never lies below the smallest
// positive single-precision value, so a series of only negative balances is scaled up to 0.
//
//   auto chart = std::make_shared<CashFlowGraphReportView>(frame);
//   chart->setIsiPad(false);                 // margins and marker size; call once
//   chart->setCurrencySymbol("$");           // written at the top left of the scale
//   chart->setItemsArray(runningSeries);     // CategoryLogic::getArrayForCashFlowGraphFrom(...)
//   container->addSubview(chart);
//
// The items are handed over whole, as one snapshot, on the main thread.
#pragma once

#include "reports/chart_line_graph_view.h"

#include "logic/budgets/budget_report_item.h"

#include <memory>
#include <vector>

namespace ledrix {

class CashFlowGraphReportDelegate {
public:
    virtual ~CashFlowGraphReportDelegate() = default;
};

class CashFlowGraphReportView : public ChartLineGraphView {
public:
    explicit CashFlowGraphReportView(const platform::Rect& frame = {});

    // The steps of the period in date order, whose value is the running balance at each step's
    // end; the chart draws them as its points, none of them past, in the report red.
    void setItemsArray(const std::vector<BudgetReportItem>& items);
    // The chart's steps (BudgetReportItem), one per item given.
    const Points& points() const { return points_; }

    std::shared_ptr<CashFlowGraphReportDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CashFlowGraphReportDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void calcInitialPeakValue() override;
    std::shared_ptr<DateReportItem> anyReportItemForIndex(long long index) const override;
    bool hasItems() const override { return !points_.empty(); }
    // The first and last steps show a short date when the period spans at most 60 days, else the
    // month and year; the others the period of their step.
    std::string signStringForIndex(long long index) const override;
    // The step under the marker, or 0 when the marker stands beyond the steps.
    long long selectedIndex() const override;
    // The chart's own symbol; nothing without one.
    std::string scaleCurrencySymbol() const override;

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "CashFlowGraphReportView"; }

private:
    Points points_;
    std::weak_ptr<CashFlowGraphReportDelegate> delegate_;
};

} // namespace ledrix
