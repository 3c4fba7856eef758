// The plan/fact bar chart: bar widths and content sizes, the one scale of bars and line, the value
// labels, selecting by touch, by dragging the arrow (released or cancelled) and by scrolling with
// the snap to whole bars, and a chart without bars.
#include "ui/chart_view.h"

#include "reports/chart_test_support.h"

#include "logic/rules/rounding_methods.h"

#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"

namespace ledrix {
namespace {

using platform::Point;
using platform::Rect;

class ChartViewTest : public test::ChartTest {
protected:
    // A chart whose scroll view is 282 × 135, in the window at (0, 40).
    std::shared_ptr<UIChartView> makeChart(std::size_t bars) {
        auto chart = std::make_shared<UIChartView>(Rect{0, 40, 302, 200});
        chart->setCurrencySymbol("$");
        chart->addAction([this](platform::Control&) { ++valueChanges; },
                         platform::ControlEventValueChanged);
        chart->setItemsCount(bars);
        for (std::size_t i = 0; i < bars; ++i) {
            chart->setForItemAtIndexBarValue(i, 100.0 * static_cast<double>(i + 1));
            chart->setForItemAtIndexLineValue(i, 50.0 * static_cast<double>(i + 1));
            chart->setForItemAtIndexText(i, "Period " + std::to_string(i + 1));
        }
        place(chart);
        return chart;
    }
    // The arrow's centre x that points at bar `index`, in the chart's coordinates.
    static double arrowXFor(const UIChartView& chart, std::size_t index) {
        return chart.itemCenterAtIndex(index).x - chart.scrollView()->contentOffset().x + 10;
    }
    Point inWindow(const UIChartView& chart, Point point) {
        return chart.convertPointToView(point, nullptr);
    }

    int valueChanges = 0;
};

TEST_F(ChartViewTest, BarWidthsAndContentSizes) {
    struct Case {
        std::size_t bars;
        double width;
        double content;
    };
    for (const Case& c : {Case{30, 23, 690}, Case{6, 47, 282}, Case{1, 282, 282}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.bars);
        UIChartView chart(Rect{0, 0, 302, 200});
        chart.setItemsCount(c.bars);
        EXPECT_EQ(chart.itemsCount(), c.bars);
        EXPECT_EQ(chart.scrollView()->contentSize(), (platform::Size{c.content, 135}));
        if (c.bars > 0) {
            EXPECT_EQ(chart.itemFrameAtIndex(c.bars - 1),
                      (Rect{c.width * static_cast<double>(c.bars - 1), 0, c.width, 135}));
            EXPECT_TRUE(chart.getItemFromIndex(0)->isHighlighted());
        }
        EXPECT_EQ(chart.selectedIndex(), 0u);
    }
}

TEST_F(ChartViewTest, AChartWithoutBarsIsEmptyAndSelectsNothing) {
    auto chart = makeChart(0);
    EXPECT_EQ(chart->getItemFromIndex(0), nullptr);
    EXPECT_EQ(chart->itemFrameAtIndex(0), Rect{});
    EXPECT_EQ(chart->barValueForItemAtIndex(3), 0);
    EXPECT_EQ(chart->textForItemAtIndex(0), "");
    EXPECT_EQ(chart->itemIndexAtPoint({10, 10}), UIChartView::kNoIndex);
    EXPECT_EQ(chart->itemTextLabel()->text(), "");
    EXPECT_EQ(chart->barValueLabel()->text(), RoundingMethods::bankingRoundingString(0, "$"));
    host->tap(inWindow(*chart, {150, 100}));
    host->advance(1);
    test::writeScreenshotIfAsked(*host, "chart_bars_empty");
}

TEST_F(ChartViewTest, BarsAndLineShareOneScale) {
    UIChartView chart(Rect{0, 0, 302, 200});
    chart.setItemsCount(2);
    chart.setForItemAtIndexBarValue(0, 100);
    chart.setForItemAtIndexLineValue(1, 100);
    EXPECT_EQ(chart.maxValue(), 100);
    chart.setForItemAtIndexLineValue(0, 400);
    EXPECT_EQ(chart.maxBarValue(), 100);
    EXPECT_EQ(chart.maxLineValue(), 400);
    EXPECT_EQ(chart.maxValue(), 400);
    chart.setForItemAtIndexBarValue(5, 1000); // no such bar: nothing changes
    EXPECT_EQ(chart.maxValue(), 400);

    // A bar of the largest line value stands as high as the bars' area; one of a quarter of it
    // a quarter as high.
    // (The selected first bar glows; the second is drawn plain.)
    chart.setForItemAtIndexBarValue(0, 400);
    chart.setForItemAtIndexBarValue(1, 100);
    auto full = drawAlone(*chart.getItemFromIndex(0));
    auto quarter = drawAlone(*chart.getItemFromIndex(1));
    EXPECT_GT(pixel(*full, 70, 4).alpha, 0.9);
    EXPECT_EQ(pixel(*quarter, 70, 4).alpha, 0);
    EXPECT_GT(pixel(*quarter, 70, 132 - 129 / 4.0 + 1).alpha, 0.9);
    EXPECT_EQ(pixel(*quarter, 70, 132 - 129 / 4.0 - 2).alpha, 0);

    chart.setItemsCount(3); // a new row starts a new scale
    EXPECT_EQ(chart.maxValue(), 0);
    drawAlone(*chart.getItemFromIndex(0)); // draws no bar, divides by nothing
}

TEST_F(ChartViewTest, ValueLabelsCarryTheTitlesWhenSet) {
    auto chart = makeChart(3);
    chart->setSelectedIndex(1);
    EXPECT_EQ(chart->barValueLabel()->text(), RoundingMethods::bankingRoundingString(200, "$"));
    EXPECT_EQ(chart->lineValueLabel()->text(), RoundingMethods::bankingRoundingString(100, "$"));
    EXPECT_EQ(chart->itemTextLabel()->text(), "Period 2");
    chart->setBarTitle("Plan");
    chart->setLineTitle("Actual");
    EXPECT_EQ(chart->barValueLabel()->text(), RoundingMethods::bankingRoundingString(200, "$"));
    chart->setSelectedIndex(2);
    EXPECT_EQ(chart->barValueLabel()->text(),
              "Plan: " + RoundingMethods::bankingRoundingString(300, "$"));
    EXPECT_EQ(chart->lineValueLabel()->text(),
              "Actual: " + RoundingMethods::bankingRoundingString(150, "$"));
    // A missing bar empties the text and shows zero amounts; "no bar" is ignored.
    chart->setSelectedIndex(7);
    EXPECT_EQ(chart->itemTextLabel()->text(), "");
    EXPECT_EQ(chart->barValueLabel()->text(),
              "Plan: " + RoundingMethods::bankingRoundingString(0, "$"));
    chart->setSelectedIndex(UIChartView::kNoIndex);
    EXPECT_EQ(chart->selectedIndex(), 7u);
}

TEST_F(ChartViewTest, TouchingABarSelectsItAndMovesTheArrowUnderIt) {
    auto chart = makeChart(30);
    EXPECT_EQ(chart->arrowButton()->center().x, arrowXFor(*chart, 0));
    valueChanges = 0;
    host->tap(inWindow(*chart, {10 + 23 * 4 + 11, 100}));
    EXPECT_EQ(chart->selectedIndex(), 4u);
    EXPECT_TRUE(chart->getItemFromIndex(4)->isHighlighted());
    EXPECT_FALSE(chart->getItemFromIndex(0)->isHighlighted());
    EXPECT_GE(valueChanges, 1);
    host->advance(0.1);
    host->runUntilIdle();
    EXPECT_EQ(chart->selectedIndex(), 4u);
    EXPECT_DOUBLE_EQ(chart->arrowButton()->center().x, arrowXFor(*chart, 4));

    // A bar out of view is scrolled fully into view.
    chart->setSelectedIndex(20, true);
    host->advance(1);
    host->runUntilIdle();
    const Rect visible{chart->scrollView()->contentOffset().x, 0, 282, 135};
    EXPECT_TRUE(visible.contains(chart->itemFrameAtIndex(20)));
    EXPECT_EQ(chart->selectedIndex(), 20u);
    EXPECT_DOUBLE_EQ(chart->arrowButton()->center().x, arrowXFor(*chart, 20));
}

TEST_F(ChartViewTest, DraggingTheArrowPreviewsBarsUntilReleased) {
    auto chart = makeChart(6); // bars 47 wide, arrow under bar 0 at x 33.5
    const double y = chart->arrowButton()->center().y + 5;
    auto touches = host->touchesDown({inWindow(*chart, {33.5, y})});
    EXPECT_TRUE(chart->arrowButton()->isHighlighted());
    valueChanges = 0;
    host->touchesMove(touches, {inWindow(*chart, {10 + 47 * 2 + 20, y})});
    EXPECT_EQ(chart->tempIndex(), 2u);
    EXPECT_EQ(chart->selectedIndex(), 0u);
    EXPECT_TRUE(chart->getItemFromIndex(2)->isHighlighted());
    EXPECT_FALSE(chart->getItemFromIndex(0)->isHighlighted());
    EXPECT_EQ(chart->itemTextLabel()->text(), "Period 3");
    EXPECT_EQ(valueChanges, 1);
    host->touchesMove(touches, {inWindow(*chart, {300, y})}); // past the right edge: ignored
    EXPECT_EQ(chart->tempIndex(), 2u);
    host->touchesUp(touches);
    host->advance(1);
    EXPECT_EQ(chart->selectedIndex(), 2u);
    EXPECT_FALSE(chart->arrowButton()->isHighlighted());

    // A cancelled drag returns the arrow and the highlight to the selected bar.
    touches = host->touchesDown({inWindow(*chart, {chart->arrowButton()->center().x, y})});
    host->touchesMove(touches, {inWindow(*chart, {10 + 47 * 4 + 20, y})});
    EXPECT_EQ(chart->tempIndex(), 4u);
    chart->touchesCancelled(touches, platform::Event(touches, 0));
    host->advance(1);
    EXPECT_EQ(chart->selectedIndex(), 2u);
    EXPECT_TRUE(chart->getItemFromIndex(2)->isHighlighted());
    EXPECT_FALSE(chart->getItemFromIndex(4)->isHighlighted());
    EXPECT_DOUBLE_EQ(chart->arrowButton()->center().x, arrowXFor(*chart, 2));
    EXPECT_EQ(chart->itemTextLabel()->text(), "Period 3");
}

TEST_F(ChartViewTest, ScrollingSelectsTheBarUnderTheArrowAndSnapsToWholeBars) {
    auto chart = makeChart(30);
    auto& scroll = *chart->scrollView();
    valueChanges = 0;
    scroll.setContentOffset({30, 0});      // bar 1 is cut at the left edge
    EXPECT_EQ(chart->selectedIndex(), 1u); // the arrow (x 11.5 + 10) now points into bar 1
    EXPECT_EQ(valueChanges, 1);
    scroll.delegate()->scrollViewDidEndDragging(scroll, false);
    host->advance(1);
    host->runUntilIdle();
    EXPECT_DOUBLE_EQ(scroll.contentOffset().x, 23); // bar 1 whole at the left edge
    EXPECT_EQ(chart->selectedIndex(),
              chart->itemIndexAtPoint({chart->arrowButton()->center().x + 23 - 10, 60}));
}

TEST_F(ChartViewTest, Screenshot) {
    auto chart = std::make_shared<UIChartView>(Rect{0, 40, 320, 220});
    chart->setCurrencySymbol("$");
    chart->setText("Food");
    chart->setBarTitle("Plan");
    chart->setLineTitle("Actual");
    const double plans[] = {450, 450, 450, 500, 500, 500, 500, 450, 450, 450, 480, 480};
    const double facts[] = {512, 430, 470, 610, 380, 495, 520, 300, 455, 0, 0, 0};
    chart->setItemsCount(12);
    for (std::size_t i = 0; i < 12; ++i) {
        chart->setForItemAtIndexBarValue(i, plans[i]);
        chart->setForItemAtIndexLineValue(i, facts[i]);
        chart->setForItemAtIndexDrawFact(i, i < 9);
        chart->setForItemAtIndexText(i, "Month " + std::to_string(i + 1) + " 2013");
    }
    chart->setSelectedIndex(3);
    place(chart);
    test::writeScreenshotIfAsked(*host, "chart_bars");
}

} // namespace
} // namespace ledrix
