// The future-balance chart: one line per account series (or one merged series), lighter before
// today and in the series' colour after it, with a "Today" mark where the series turn from past
// to future. A tap on a line shows the bubble of every series whose point at the selected step
// lies within 25 points of the tap; dragging the marker afterwards carries the bubble of those
// series along, and when their points part it keeps the lowest of them (preferring a series whose
// balance changes over the period).
//
// FutureBalanceReportView is the view the reports tab shows: the chart inside a zoomable scroll
// view (up to 3×) filling the view.
//
//   auto report = std::make_shared<FutureBalanceReportView>(frame);
//   report->setArrayItemsArray(reports->dataOnlyCheckedFutureBalance(series));   // whole list
//   tab->view()->addSubview(report);
//
// All series should have points for the same steps; the steps are those of the last series and
// a longer series is drawn only over them. Main thread only.
#pragma once

#include "reports/chart_line_graph_view.h"

#include "platform/uikit/scroll_view.h"

#include <memory>
#include <vector>

namespace ledrix {

class FutureBalanceView : public ChartLineGraphView {
public:
    using Series = std::vector<std::shared_ptr<FutureBalanceReportItem>>;

    explicit FutureBalanceView(const platform::Rect& frame = {});

    const Series& itemsArray() const { return series_; }
    // Stores the series; moves the marker to the today step the last drawing found (step 0 for a
    // chart never drawn), and leaves it where it is when that drawing found none.
    void setItemsArray(Series series);

    void calcInitialPeakValue() override;
    std::shared_ptr<DateReportItem> anyReportItemForIndex(long long index) const override;
    bool hasItems() const override { return !series_.empty(); }
    long long selectedIndex() const override;

    // The series of the lowest point among those whose first and last values differ, else of the
    // lowest point of all (the first found on ties); none without points.
    static std::shared_ptr<FutureBalanceReportItem> lowestSeries(const Series& series);
    // The points of the bubble of this drawing pass at step `selected`.
    Points bubblePointsForDrag(long long selected);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "FutureBalanceView"; }

private:
    Series series_;
};

class FutureBalanceReportView : public platform::View {
public:
    explicit FutureBalanceReportView(const platform::Rect& frame = {});
    ~FutureBalanceReportView() override;

    const FutureBalanceView::Series& arrayItemsArray() const { return series_; }
    // Hands the series to the chart and lays the view out again at its frame.
    void setArrayItemsArray(FutureBalanceView::Series series);

    const std::shared_ptr<platform::ScrollView>& reportScrollView() const { return scrollView_; }
    const std::shared_ptr<FutureBalanceView>& reportView() const { return chart_; }

    // Lays the scroll view and the chart over the bounds and snaps the marker to the step grid.
    void layoutSubviews() override;
    // Also redraws the chart.
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "FutureBalanceReportView"; }

private:
    class ScrollForwarder;
    void layoutForFrame();

    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<FutureBalanceView> chart_;
    std::shared_ptr<ScrollForwarder> forwarder_;
    FutureBalanceView::Series series_;
};

} // namespace ledrix
