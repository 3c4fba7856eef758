// The horizontal bar graphs of the plan-against-actual and the assets-and-liabilities reports.
// LineGraphView is their base: a framed plot area (the work rectangle) with a value axis split
// into thirds and labelled below it, from 0 to `maxValue`. Each graph lays its rows out evenly
// over the work rectangle, stores every row's rectangle in its item (`ReportItem::rect`) while
// drawing, and reports a touched row to its delegate from those rectangles alone.
//
//   auto graph = std::make_shared<PlanActualGraphView>(frame, roots);
//   graph->setDelegate(reportsTab);      // onPlanActualItemClick(item) on a touched row
//   screen->view()->addSubview(graph);
//
// `maxValue` only grows: it keeps the largest value any drawing pass has seen, so a graph given
// smaller items keeps its scale. A scale of 0 draws no bars (and divides by nothing).
#pragma once

#include "reports/report_items.h"

#include "platform/uikit/view.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class LineGraphView : public platform::View {
public:
    // One label of the value axis: its text and the top-left corner it is drawn at.
    struct AxisLabel {
        std::string text;
        platform::Point origin;
    };

    explicit LineGraphView(const platform::Rect& frame = {});

    // The bounds inset by `indent` on every side, less 30 points of height for the axis labels.
    platform::Rect workRect() const;
    float maxValue() const { return maxValue_; }
    void setMaxValue(float value) { maxValue_ = value; }
    double indent() const { return indent_; }
    void setIndent(double indent) { indent_ = indent; }

    // Zero, one third, two thirds and the full scale, then the currency symbol.
    std::vector<AxisLabel> axisLabels() const;

    // The frame, the grid of thirds and the axis labels.
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

protected:
    // Raises `maxValue` to `candidate` when it is not already above it.
    void raiseMaxValue(double candidate);
    // The open profile's default currency symbol; empty without an open profile.
    static std::string defaultCurrencySymbol();

private:
    double indent_ = 0;
    float maxValue_ = 0;
};

class PlanActualGraphViewDelegate {
public:
    virtual ~PlanActualGraphViewDelegate() = default;
    virtual void onPlanActualItemClick(const std::shared_ptr<DiagramReportItem>& /*item*/) {}
};

// One row per item: the actual bar (red for an expense over its plan, else green) above the
// blue plan bar, the name, the two amounts and, for items with sub-items, "ReportDetailLabel".
class PlanActualGraphView : public LineGraphView {
public:
    using Items = std::vector<std::shared_ptr<DiagramReportItem>>;

    // Where row `index` of the current items lies on the current scale; a bar of a value that
    // is not positive has zero length and is not drawn.
    struct RowGeometry {
        platform::Rect row;
        platform::Rect factBar;
        platform::Rect planBar;
        // The actual bar is red: an expense over its plan.
        bool factOverPlan = false;
    };
    RowGeometry rowGeometry(std::size_t index) const;

    PlanActualGraphView(const platform::Rect& frame, Items items);

    const Items& items() const { return items_; }
    void setItems(Items items) { items_ = std::move(items); }
    std::shared_ptr<PlanActualGraphViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PlanActualGraphViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;

    static constexpr double kRowHeight = 71;

private:
    Items items_;
    std::weak_ptr<PlanActualGraphViewDelegate> delegate_;
};

class AssetsLiabilitiesGraphViewDelegate {
public:
    virtual ~AssetsLiabilitiesGraphViewDelegate() = default;
    virtual void onAssetsLiabilitiesItemClick(const std::shared_ptr<ReportItem>& /*item*/) {}
};

// One row per item: a bar in the item's own colour, its name and its value.
class AssetsLiabilitiesGraphView : public LineGraphView {
public:
    using Items = std::vector<std::shared_ptr<ReportItem>>;

    // The row of item `index` (40 high) and its bar on the current scale.
    struct RowGeometry {
        platform::Rect row;
        platform::Rect bar;
    };
    RowGeometry rowGeometry(std::size_t index) const;

    AssetsLiabilitiesGraphView(const platform::Rect& frame, Items items);

    const Items& items() const { return items_; }
    void setItems(Items items) { items_ = std::move(items); }
    std::shared_ptr<AssetsLiabilitiesGraphViewDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AssetsLiabilitiesGraphViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;

    static constexpr double kRowHeight = 50;

private:
    Items items_;
    std::weak_ptr<AssetsLiabilitiesGraphViewDelegate> delegate_;
};

} // namespace ledrix
