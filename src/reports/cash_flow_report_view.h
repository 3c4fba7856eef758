// The cash-flow report: the running-balance line chart and the histogram of planned and actual
// income and expense per step, swapped with a flip inside one horizontally scrolling area, and
// under it, while the histogram is shown, a 50-point panel with the picked step's four amounts.
//
//   auto report = std::make_shared<CashFlowReportView>(frame, running, perStep);
//   tab->view()->addSubview(report);                  // starts with the line chart
//   chartButton.onTap = [report] { report->setIsGraph(!report->isGraph()); };
//   report->setItems(newRunning, newPerStep);         // a new computation, handed over whole
//
// The graph items are the running series of the cash-flow data
// (CategoryLogic::getArrayForCashFlowGraphFrom), the histogram items its per-step series
// (getArrayForCashFlowGraphFromAccumulativeFromArray), both in the default currency. The two
// views hand their picked step to each other at every switch and every redraw of the container.
// The histogram is 25 points per step wide, at least as wide as the container, and scrolls.
//
// The flip animation and everything the container set up stop when it goes away. Main thread
// only.
#pragma once

#include "reports/cash_flow_graph_report_view.h"
#include "reports/cash_flow_histogram_report_view.h"

#include "platform/uikit/scroll_view.h"

#include <memory>
#include <optional>
#include <vector>

namespace ledrix {

// The panel under the histogram: planned and actual expense at the left, planned and actual
// income at the right; in graph mode one line of the actual value.
class CashFlowGraphReportInfoView : public platform::View {
public:
    explicit CashFlowGraphReportInfoView(const platform::Rect& frame = {});

    double planValue() const { return planValue_; }
    void setPlanValue(double value) { planValue_ = value; }
    double factValue() const { return factValue_; }
    void setFactValue(double value) { factValue_ = value; }
    double planOutcomeValue() const { return planOutcomeValue_; }
    void setPlanOutcomeValue(double value) { planOutcomeValue_ = value; }
    double factOutcomeValue() const { return factOutcomeValue_; }
    void setFactOutcomeValue(double value) { factOutcomeValue_ = value; }
    bool isGraph() const { return isGraph_; }
    void setIsGraph(bool isGraph) { isGraph_ = isGraph; }

    // One text of the panel: where it is drawn, how wide at most, and in which font size.
    struct Text {
        std::string text;
        platform::Point origin;
        double width = 0;
        double fontSize = 13;
        platform::Color color;
    };
    std::vector<Text> texts() const;

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "CashFlowGraphReportInfoView"; }

private:
    double planValue_ = 0;
    double factValue_ = 0;
    double planOutcomeValue_ = 0;
    double factOutcomeValue_ = 0;
    bool isGraph_ = true;
};

class CashFlowReportView : public platform::View {
public:
    CashFlowReportView(const platform::Rect& frame, std::vector<BudgetReportItem> graphItems,
                       std::vector<BudgetReportItem> histogramItems);
    ~CashFlowReportView() override;

    const std::vector<BudgetReportItem>& graphItems() const { return graphItems_; }
    const std::vector<BudgetReportItem>& histogramItems() const { return histogramItems_; }
    // Hands both lists to the two views and redraws.
    void setItems(std::vector<BudgetReportItem> graphItems,
                  std::vector<BudgetReportItem> histogramItems);

    bool isGraph() const { return isGraph_; }
    // Switches to the other view, whatever the flag says, with a flip of 0.75 s.
    void setIsGraph(bool isGraph);

    // The histogram's report of a picked step: its four amounts go to the panel.
    void histogramReport(const std::optional<BudgetReportItem>& item);
    void graphReport() {}

    const std::shared_ptr<CashFlowGraphReportView>& graphView() const { return graphView_; }
    const std::shared_ptr<CashFlowHistogramReportView>& histogramView() const {
        return histogramView_;
    }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<CashFlowGraphReportInfoView>& infoView() const { return infoView_; }
    // The histogram's width for the container's width: 25 points per step, at least the width.
    double histogramWidth() const;

    void layoutSubviews() override;
    // Draws nothing: hands the picked step between the views and redraws them.
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "CashFlowReportView"; }

private:
    class Forwarder;
    void layoutForFrame();
    // Moves the marker to the column the histogram shows first and scrolls that column into view.
    void openHistogramOnItsDay();

    std::vector<BudgetReportItem> graphItems_;
    std::vector<BudgetReportItem> histogramItems_;
    std::shared_ptr<CashFlowGraphReportView> graphView_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<CashFlowGraphReportInfoView> infoView_;
    std::shared_ptr<CashFlowHistogramReportView> histogramView_;
    std::shared_ptr<Forwarder> forwarder_;
    bool isGraph_ = true;
    bool drawing_ = false;
};

} // namespace ledrix
