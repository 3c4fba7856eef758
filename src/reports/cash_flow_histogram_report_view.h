// CashFlowHistogramReportView: the histogram of the cash-flow report, one column per period step
// with four bars of width `kSize` (planned and actual income up from the zero line, planned and
// actual expense down from it) and an arrow marker under the columns that picks one step. The
// value axis spans six equal steps from its base (0, or the lowest value when there are
// expenses) and carries a label of the zero amount when the zero line lies between its edges.
//
//   auto histogram = std::make_shared<CashFlowHistogramReportView>(Rect{0, 0, 320, 366});
//   histogram->setItems(steps);              // one BudgetReportItem per step, whole
//   histogram->setDelegate(owner);           // histogramReport(step or none) when a touch ends
//   histogram->moveToItemAtIndex(0);
//
// Column i's marker x is kSize + i × pitch + 24; between columns `selectedIndex` is the number of
// items and no date label is drawn. A release near an edge (snapped x at or below 30, or at or
// beyond the width − 20) keeps the marker where the drag left it.
//
// The view may be far wider than the screen (25 points per step, 3,650 daily steps make 91,250
// points): it draws only the part its scroll view shows, into a canvas laid over that part
// (updateVisiblePart after every scroll). Main thread only.
#pragma once

#include "logic/budgets/budget_report_item.h"

#include "platform/uikit/control.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class UIDiagrammButton;

class CashFlowHistogramReportDelegate {
public:
    virtual ~CashFlowHistogramReportDelegate() = default;
    virtual void histogramReport(const std::optional<BudgetReportItem>& item) = 0;
};

class CashFlowHistogramReportView : public platform::Control {
public:
    // The value axis of one drawing pass.
    struct Scale {
        double base = 0;
        double step = 0;
        double top() const { return base + 6 * step; }
    };

    explicit CashFlowHistogramReportView(const platform::Rect& frame = {});
    ~CashFlowHistogramReportView() override;

    // The steps; drawing writes where each of a step's four bars went into its bar rectangles.
    const std::vector<BudgetReportItem>& items() const { return items_; }
    // Stores the steps (their bar rectangles cleared) and recomputes the extremes.
    void setItems(std::vector<BudgetReportItem> items);
    int kSize() const { return kSize_; }
    void setKSize(int size) { kSize_ = size; }
    int space() const { return space_; }
    void setSpace(int space) { space_ = space; }
    std::shared_ptr<CashFlowHistogramReportDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CashFlowHistogramReportDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    double maxPlan() const { return maxPlan_; }
    double maxFact() const { return maxFact_; }
    double minPlan() const { return minPlan_; }
    double minFact() const { return minFact_; }
    bool needToDraw() const { return needToDraw_; }
    const std::shared_ptr<UIDiagrammButton>& arrowButton() const { return arrowButton_; }
    platform::Point arrowButtonCenter() const { return arrowButtonCenter_; }

    // The extremes of the planned and actual series, each widened by 10 % away from 0.
    void recalculateValues();
    Scale scale() const;
    // The plot rectangle for a view rectangle: inset 10 at the sides, 25 at the top, 45 below.
    static platform::Rect plotRect(const platform::Rect& rect);
    // The gap between two columns for a plot rectangle; 0 with one step or none.
    int spaceForPlot(const platform::Rect& plot) const;
    int pitch() const { return space_ + 2 * kSize_; }
    // The y of the zero line and the height of a bar of `amount` in plot `plot`.
    double zeroLineY(const platform::Rect& plot, const Scale& scale) const;
    double barHeight(const platform::Rect& plot, const Scale& scale, double amount) const;

    void moveToItemAtIndex(int index);
    // The column the histogram opens on: the step that holds `today` when the period does,
    // else the latest step with a bar, else the first.
    int openingIndex(platform::Date today) const;
    // The marker's x under the column of `index`.
    double markerXOfIndex(int index) const;
    // The column the marker stands under, or the number of items between columns.
    long long selectedIndex() const;
    std::optional<BudgetReportItem> getItemAtPoint(platform::Point point) const;
    std::optional<BudgetReportItem> getSelectedItem() const;
    // The marker x a touch at `point` snaps to.
    int pointToGo(platform::Point point) const;
    // The label of the step's period: month name and year ("%@,%@") for monthly steps, else the
    // short date.
    std::string itemDate(const BudgetReportItem& item) const;
    void refresh();
    // Lays the canvas over the part of the histogram its scroll view shows and redraws it.
    void updateVisiblePart();
    // The part of the bounds that is drawn.
    platform::Rect visiblePart() const;

    // Draws the histogram of the view rectangle `rect`, only what lies in `visible`.
    void drawHistogram(platform::GraphicsContext& context, const platform::Rect& rect,
                       const platform::Rect& visible);

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void layoutSubviews() override;
    std::string className() const override { return "CashFlowHistogramReportView"; }

    // Series colours of the bars and the panel.
    static platform::Color planIncomeColor();
    static platform::Color factIncomeColor();
    static platform::Color planOutcomeColor();
    static platform::Color factOutcomeColor();

private:
    class Canvas;
    void askForRedraw();
    void setMarkerCenterX(double x);

    std::vector<BudgetReportItem> items_;
    bool needToDraw_ = false;
    double maxPlan_ = 0, maxFact_ = 0, minPlan_ = 0, minFact_ = 0;
    std::shared_ptr<UIDiagrammButton> arrowButton_;
    platform::Point arrowButtonCenter_;
    std::weak_ptr<CashFlowHistogramReportDelegate> delegate_;
    int kSize_ = 10;
    int space_ = 0;
    std::shared_ptr<Canvas> canvas_;
};

} // namespace ledrix
