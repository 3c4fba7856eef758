// A plan/fact bar chart control: a horizontally scrolling row of equal-width bars (one per item,
// for example one per budget period) with a red line over them through a second value of each
// item, bars and line on one scale. One bar is selected: it glows, the arrow under the chart
// points at it, the two labels above the chart show its values and the label under the arrow
// its text. The user selects a bar by touching it, by dragging the arrow sideways or by
// scrolling the row under the arrow; the row snaps to whole bars. Every change of the selection
// sends the value-changed event.
//
//   auto chart = std::make_shared<UIChartView>(platform::Rect{0, 0, 320, 200});
//   chart->setItemsCount(periods.size());
//   for (std::size_t i = 0; i < periods.size(); ++i) {
//       chart->setForItemAtIndexBarValue(i, periods[i].plan);
//       chart->setForItemAtIndexLineValue(i, periods[i].fact);
//       chart->setForItemAtIndexText(i, periods[i].title);
//   }
//   chart->setBarTitle(localizedString("PlanTitle"));
//   chart->addAction([](platform::Control& c) { ... }, platform::ControlEventValueChanged);
//   chart->addLeftButtonTarget(screen, &Screen::previousClick,
//   platform::ControlEventTouchUpInside);
//
// Indexes outside the row never fail: reads give nothing or 0, and kNoIndex (2147483647, "no
// bar") is ignored by the selection. A chart without bars draws an empty row.
#pragma once

#include "ui/chart_buttons.h"

#include "platform/uikit/control.h"
#include "platform/uikit/scroll_view.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Label;
}

namespace ledrix {

class UIChartView;

// One bar of the chart; highlighted while selected.
class UIChartViewItem : public platform::Control {
public:
    explicit UIChartViewItem(const platform::Rect& frame = {});

    // The chart the bar belongs to (not owned); none once the chart is gone.
    UIChartView* chartView() const { return chartView_; }
    void setChartView(UIChartView* chart) { chartView_ = chart; }
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    double barValue() const { return barValue_; }
    void setBarValue(double value) { barValue_ = value; }
    double lineValue() const { return lineValue_; }
    void setLineValue(double value) { lineValue_ = value; }
    bool drawFact() const { return drawFact_; }
    void setDrawFact(bool draw) { drawFact_ = draw; }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    // A touch sends touch-down only: the highlight shows the selection, so a touch must not
    // clear it when it lifts.
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet&, const platform::Event&) override {}
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override {}
    void touchesCancelled(const platform::TouchSet&, const platform::Event&) override {}
    std::string className() const override { return "UIChartViewItem"; }

private:
    UIChartView* chartView_ = nullptr;
    std::string text_;
    double barValue_ = 0;
    double lineValue_ = 0;
    bool drawFact_ = true;
};

// The line through the items' line values, over the whole scrolling content.
class UIChartViewLine : public platform::View {
public:
    explicit UIChartViewLine(const platform::Rect& frame = {});

    UIChartView* chartView() const { return chartView_; }
    void setChartView(UIChartView* chart) { chartView_ = chart; }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

private:
    UIChartView* chartView_ = nullptr;
};

class UIChartView : public platform::Control {
public:
    static constexpr std::size_t kNoIndex = 2147483647;
    // The narrowest a bar gets; more bars than fit scroll.
    static constexpr double kMinimumBarWidth = 23;

    explicit UIChartView(const platform::Rect& frame = {});
    ~UIChartView() override;

    // Rebuilds the row with `count` empty bars, resets both maxima and selects the first bar.
    void setItemsCount(std::size_t count);
    std::size_t itemsCount() const { return items_.size(); }

    // Raises the bar maximum when needed and sets the value (no redraw).
    void setForItemAtIndexBarValue(std::size_t index, double value);
    // Raises the line maximum when needed, sets the value and redraws the line.
    void setForItemAtIndexLineValue(std::size_t index, double value);
    void setForItemAtIndexDrawFact(std::size_t index, bool drawFact);
    void setForItemAtIndexText(std::size_t index, std::string text);

    double barValueForItemAtIndex(std::size_t index) const;
    double lineValueForItemAtIndex(std::size_t index) const;
    std::string textForItemAtIndex(std::size_t index) const;
    std::shared_ptr<UIChartViewItem> getItemFromIndex(std::size_t index) const;
    platform::Rect itemFrameAtIndex(std::size_t index) const;
    platform::Point itemCenterAtIndex(std::size_t index) const;

    // The one scale of bars and line: the larger of the two maxima.
    double maxValue() const { return std::max(maxBarValue_, maxLineValue_); }
    double maxBarValue() const { return maxBarValue_; }
    double maxLineValue() const { return maxLineValue_; }

    std::size_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::size_t index) { setSelectedIndex(index, false); }
    void setSelectedIndex(std::size_t index, bool animated);
    // The first bar whose frame holds `point` (in the scrolling content), else kNoIndex.
    std::size_t itemIndexAtPoint(platform::Point point) const;
    // Puts the arrow under the selected bar.
    void moveArrowToSelectedItem(bool animated);
    void itemClick(UIChartViewItem& item);

    std::string text() const;
    void setText(std::string text);
    const std::shared_ptr<platform::Label>& textLabel() const { return textLabel_; }
    void setTextLabel(std::shared_ptr<platform::Label> label);
    const std::string& currencySymbol() const { return currencySymbol_; }
    void setCurrencySymbol(std::string symbol) { currencySymbol_ = std::move(symbol); }
    const std::string& barTitle() const { return barTitle_; }
    void setBarTitle(std::string title) { barTitle_ = std::move(title); }
    const std::string& lineTitle() const { return lineTitle_; }
    void setLineTitle(std::string title) { lineTitle_ = std::move(title); }

    // The corner buttons carry the embedding screen's actions.
    template <class Target>
    void addLeftButtonTarget(const std::shared_ptr<Target>& target, void (Target::*action)(),
                             unsigned events) {
        leftButton_->addTarget(target, action, events);
    }
    template <class Target>
    void addRightButtonTarget(const std::shared_ptr<Target>& target, void (Target::*action)(),
                              unsigned events) {
        rightButton_->addTarget(target, action, events);
    }
    const std::shared_ptr<platform::Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
    void flashScrollIndicators();

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<UIDiagrammButton>& arrowButton() const { return arrowButton_; }
    const std::shared_ptr<platform::Label>& barValueLabel() const { return barValueLabel_; }
    const std::shared_ptr<platform::Label>& lineValueLabel() const { return lineValueLabel_; }
    const std::shared_ptr<platform::Label>& itemTextLabel() const { return itemTextLabel_; }
    const std::vector<std::shared_ptr<UIChartViewItem>>& items() const { return items_; }
    std::size_t tempIndex() const { return tempIndex_; }

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "UIChartView"; }

private:
    class ScrollDelegate;
    friend class ScrollDelegate;

    void scrollViewDidScroll();
    void snapToWholeBar();
    void scrollingAnimationDidEnd();
    // The bar under the arrow, or kNoIndex.
    std::size_t itemIndexUnderArrow() const;
    // Highlights the bar at `index` and shows its text and values (empty for no bar).
    void showItem(std::size_t index);
    void unhighlightItem(std::size_t index);

    std::shared_ptr<ScrollDelegate> scrollDelegate_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::vector<std::shared_ptr<UIChartViewItem>> items_;
    std::shared_ptr<UIChartViewLine> chartViewLine_;
    std::size_t tempIndex_ = kNoIndex;
    std::size_t selectedIndex_ = 0;
    std::shared_ptr<platform::Button> leftButton_;
    std::shared_ptr<platform::Button> rightButton_;
    std::shared_ptr<UIDiagrammButton> arrowButton_;
    double maxBarValue_ = 0;
    double maxLineValue_ = 0;
    std::shared_ptr<platform::Label> barValueLabel_;
    std::shared_ptr<platform::Label> lineValueLabel_;
    std::string barTitle_;
    std::string lineTitle_;
    std::shared_ptr<platform::Label> itemTextLabel_;
    std::string currencySymbol_;
    std::shared_ptr<platform::Label> textLabel_;
    // The row is scrolling a newly selected bar into view: the arrow follows that bar instead of
    // selecting whatever passes over it.
    bool scrollingToSelection_ = false;
};

} // namespace ledrix
