// Drawing the report charts at full screen (320 × 480 points at scale 2): the two bar graphs, the
// pie with its marker arrow, the plan/fact bar chart and the volume diagram, each from a month of
// a household book; the cash-flow line chart over a year and over ten years of daily steps, the
// future balance of ten accounts over ten years by month, and one screen of the cash-flow
// histogram of ten years of daily steps. The budget is 8 ms a chart. Then the drill-down bar graph
// of 100 items, 86 × 100 points tall: drawn only where the screen shows it (the budget is 30 ms),
// and, for comparison, into one picture of the whole content at scale 2, which the screen never
// makes.
#include "peak_memory.h"
#include "reports/cash_flow_graph_report_view.h"
#include "reports/cash_flow_histogram_report_view.h"
#include "reports/future_balance_report_view.h"
#include "reports/line_graph_view.h"
#include "reports/report_diagram.h"
#include "reports/volume_diagram.h"
#include "ui/chart_view.h"
#include "ui/ui_configuration.h"

#include "platform/graphics/graphics_context.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ledrix;
using platform::GraphicsContext;
using platform::Rect;

std::vector<std::shared_ptr<DiagramReportItem>> expenseItems(int count) {
    static const char* names[] = {"Rent",   "Food",  "Car",   "Utilities", "Leisure",
                                  "Health", "Gifts", "Books", "Phone",     "Laundry"};
    std::vector<std::shared_ptr<DiagramReportItem>> items;
    for (int i = 0; i < count; ++i) {
        auto item = DiagramReportItem::make(std::string(names[i % 10]) + " " + std::to_string(i),
                                            UIConfiguration::reportItemColorAtIndex(i));
        item->planValue = 1200.0 / (i % 10 + 1);
        item->factValue = 1100.0 / (i % 7 + 1);
        if (i % 3 == 0)
            item->items.push_back(DiagramReportItem::make("Sub", item->color));
        items.push_back(item);
    }
    return items;
}

std::unique_ptr<GraphicsContext> screenContext() {
    return GraphicsContext::makeBitmap({320, 480}, 2, true);
}

void drawFrames(benchmark::State& state, const std::function<void(GraphicsContext&)>& draw) {
    auto context = screenContext();
    draw(*context); // warm the font caches
    for (auto _ : state) {
        context->setFillColor(platform::Color::rgba255(247, 238, 207));
        context->fillRect({0, 0, 320, 480});
        draw(*context);
        benchmark::ClobberMemory();
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1 << 20);
}

void BM_PlanActualGraph(benchmark::State& state) {
    auto roots = expenseItems(2);
    roots[0]->isIncome = true;
    PlanActualGraphView graph(Rect{0, 0, 320, 480}, roots);
    graph.setIndent(5);
    drawFrames(state, [&](GraphicsContext& context) { graph.drawRect(context, graph.bounds()); });
}
BENCHMARK(BM_PlanActualGraph)->Unit(benchmark::kMillisecond);

void BM_AssetsLiabilitiesGraph(benchmark::State& state) {
    AssetsLiabilitiesGraphView::Items items;
    for (int i = 0; i < 2; ++i)
        items.push_back(ReportItem::make(i ? "Liabilities" : "Assets", 18250.4 / (i + 1),
                                         UIConfiguration::reportItemColorAtIndex(i)));
    AssetsLiabilitiesGraphView graph(Rect{0, 0, 320, 480}, items);
    graph.setIndent(5);
    drawFrames(state, [&](GraphicsContext& context) { graph.drawRect(context, graph.bounds()); });
}
BENCHMARK(BM_AssetsLiabilitiesGraph)->Unit(benchmark::kMillisecond);

void BM_PieDiagram(benchmark::State& state) {
    auto pie = std::make_shared<UIReportDiagram>(Rect{0, 0, 320, 480});
    pie->setItems(expenseItems(10));
    pie->setShowName(state.range(0) != 0);
    drawFrames(state, [&](GraphicsContext& context) {
        pie->drawRect(context, pie->bounds());
        const Rect arrow = pie->arrowButton()->frame();
        context.saveGState();
        context.translateCTM(arrow.origin.x, arrow.origin.y);
        UIDiagrammButton::drawArrow(context, {0, 0, arrow.size.width, arrow.size.height}, false);
        context.restoreGState();
    });
}
BENCHMARK(BM_PieDiagram)->Arg(0)->Arg(1)->ArgName("names")->Unit(benchmark::kMillisecond);

void BM_PlanFactBarChart(benchmark::State& state) {
    // Full screen, or the 200-point-high chart the category detail embeds (variant 4).
    auto chart =
        std::make_shared<UIChartView>(Rect{0, 0, 320, state.range(0) == 4 ? 200.0 : 480.0});
    chart->setItemsCount(30);
    for (std::size_t i = 0; i < 30; ++i) {
        chart->setForItemAtIndexBarValue(i, 400.0 + 10.0 * static_cast<double>(i % 7));
        chart->setForItemAtIndexLineValue(i, 350.0 + 15.0 * static_cast<double>(i % 5));
    }
    const Rect scroll = chart->scrollView()->frame();
    const bool bars = state.range(0) != 2, line = state.range(0) != 1;
    if (state.range(0) == 3)
        chart->setSelectedIndex(29); // the glowing selected bar out of view
    drawFrames(state, [&](GraphicsContext& context) {
        // The bars in view and the line, as the scroll view shows them at offset 0.
        context.saveGState();
        context.clipToRect(scroll);
        context.translateCTM(scroll.origin.x, scroll.origin.y);
        for (const auto& item : chart->items()) {
            if (!bars)
                break;
            const Rect frame = item->frame();
            if (frame.minX() > scroll.size.width)
                break;
            context.saveGState();
            context.translateCTM(frame.origin.x, frame.origin.y);
            item->drawRect(context, item->bounds());
            context.restoreGState();
        }
        for (const auto& view : chart->scrollView()->subviews())
            if (line && dynamic_cast<UIChartViewLine*>(view.get()))
                view->drawRect(context, view->bounds());
        context.restoreGState();
    });
}
// Variant 0 draws everything, 1 only the bars, 2 only the line, 3 everything but the selected bar,
// 4 everything at the embedded size.
BENCHMARK(BM_PlanFactBarChart)->DenseRange(0, 4)->ArgName("variant")->Unit(benchmark::kMillisecond);

void BM_VolumeDiagram(benchmark::State& state) {
    auto items = expenseItems(10);
    auto volume = std::make_shared<VolumeDiagram>(Rect{0, 0, 320, 480},
                                                  VolumeDiagram::Items(items.begin(), items.end()));
    volume->setStartAngle(-0.4);
    drawFrames(state,
               [&](GraphicsContext& context) { volume->drawRect(context, volume->bounds()); });
}
BENCHMARK(BM_VolumeDiagram)->Unit(benchmark::kMillisecond);

// The drill-down page's graph of 100 items in its scroll view: one screen of it, scrolled to
// the middle, drawn through a clip of the visible rectangle.
void BM_DrillDownVisibleRect(benchmark::State& state) {
    PlanActualGraphView graph(Rect{0, 0, 320, 86 * 100}, expenseItems(100));
    graph.setIndent(5);
    const double offset = 86 * 50;
    drawFrames(state, [&](GraphicsContext& context) {
        context.saveGState();
        context.translateCTM(0, -offset);
        context.clipToRect({0, offset, 320, 480});
        graph.drawRect(context, {0, offset, 320, 480});
        context.restoreGState();
    });
}
BENCHMARK(BM_DrillDownVisibleRect)->Unit(benchmark::kMillisecond);

// For comparison: the same graph drawn into one picture of its whole content at scale 2.
void BM_DrillDownWholeContent(benchmark::State& state) {
    PlanActualGraphView graph(Rect{0, 0, 320, 86 * 100}, expenseItems(100));
    graph.setIndent(5);
    for (auto _ : state) {
        auto context = GraphicsContext::makeBitmap({320, 86 * 100}, 2, true);
        graph.drawRect(*context, graph.bounds());
        benchmark::ClobberMemory();
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1 << 20);
}
BENCHMARK(BM_DrillDownWholeContent)->Unit(benchmark::kMillisecond);

// --- Dated line charts -------------------------------------------------------------------------

std::vector<BudgetReportItem> cashFlowDays(int days, double opening = 1500) {
    std::vector<BudgetReportItem> steps;
    const platform::Date start(1767243600);
    double balance = opening;
    for (int i = 0; i < days; ++i) {
        BudgetReportItem step;
        step.date = start.addingTimeInterval(86400.0 * i);
        step.endDate = step.date->addingTimeInterval(86399);
        step.setPlanIncomeSum(i % 30 == 0 ? 3000 : 0);
        step.setFactIncomeSum(i % 30 == 0 ? 2900 + (i % 7) * 20 : 0);
        step.setPlanOutcomeSum(80);
        step.setFactOutcomeSum(40 + (i % 11) * 9);
        balance += step.factSum();
        step.setValue(balance);
        steps.push_back(step);
    }
    return steps;
}

// The running balance with the bubble of the selected step, as after a tap on the line. The
// chart keeps the pictures of its lines while they stay the same (a drag redraws it on every
// move); with new_data each frame gets other steps, as the first frame after a change.
void BM_CashFlowLineChart(benchmark::State& state) {
    const int days = static_cast<int>(state.range(0));
    const std::vector<BudgetReportItem> steps[] = {cashFlowDays(days), cashFlowDays(days, 1700)};
    CashFlowGraphReportView chart(Rect{0, 0, 320, 480});
    chart.setIsiPad(false);
    chart.setCurrencySymbol("$");
    chart.setItemsArray(steps[0]);
    chart.moveToItemAtIndex(days / 2);
    std::size_t frame = 0;
    drawFrames(state, [&](GraphicsContext& context) {
        if (state.range(1))
            chart.setItemsArray(steps[++frame % 2]);
        chart.drawRect(context, chart.bounds());
        chart.drawBubleArray(context, {chart.anyReportItemForIndex(chart.selectedIndex())});
    });
}
BENCHMARK(BM_CashFlowLineChart)
    ->ArgsProduct({{365, 3650}, {0, 1}})
    ->ArgNames({"days", "new_data"})
    ->Unit(benchmark::kMillisecond);

FutureBalanceView::Series futureBalanceSeries(double opening) {
    FutureBalanceView::Series series;
    const platform::Date start(1767243600);
    for (int account = 0; account < 10; ++account) {
        auto one = std::make_shared<FutureBalanceReportItem>();
        one->color = UIConfiguration::reportItemContrastColorAtIndex(account);
        one->lightColor = one->color.withAlphaComponent(0.4);
        std::vector<std::shared_ptr<FutureBalanceValueReportItem>> points;
        double balance = opening * (account + 1);
        for (int month = 0; month < 120; ++month) {
            auto point = std::make_shared<FutureBalanceValueReportItem>();
            point->date = start.addingTimeInterval(86400.0 * 30 * month);
            point->endDate = point->date->addingTimeInterval(86400.0 * 30 - 1);
            balance += (month % 3 == 0 ? 600 : -250) * (account % 3 + 1);
            point->setValue(balance);
            point->isPast = month < 24;
            point->balanceReportItem = one;
            point->incomeString = "Income";
            point->incomeValue = 600;
            point->expenseString = "Expenses";
            point->expenseValue = 250;
            points.push_back(point);
        }
        one->valueArray = points;
        series.push_back(one);
    }
    return series;
}

// Ten accounts over ten years by month; with new_data each frame gets other balances.
void BM_FutureBalanceChart(benchmark::State& state) {
    const FutureBalanceView::Series series[] = {futureBalanceSeries(1000),
                                                futureBalanceSeries(1100)};
    FutureBalanceView chart(Rect{0, 0, 320, 480});
    chart.setIsiPad(false);
    chart.setItemsArray(series[0]);
    chart.moveToItemAtIndex(60);
    std::size_t frame = 0;
    drawFrames(state, [&](GraphicsContext& context) {
        const auto& shown = series[state.range(0) ? ++frame % 2 : 0];
        if (state.range(0))
            chart.setItemsArray(shown);
        chart.drawRect(context, chart.bounds());
        chart.drawBubleArray(context, {(*shown[3]->valueArray)[60], (*shown[4]->valueArray)[60]});
    });
}
// The chart draws parts of a frame on the workers: the CPU time is the whole process's.
BENCHMARK(BM_FutureBalanceChart)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("new_data")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One screen of the histogram of ten years of daily steps (91,250 points wide), scrolled to the
// middle: the canvas draws only that part.
void BM_CashFlowHistogramScreen(benchmark::State& state) {
    CashFlowHistogramReportView histogram(Rect{0, 0, 25 * 3650, 430});
    histogram.setItems(cashFlowDays(3650));
    histogram.moveToItemAtIndex(1825);
    const Rect shown{25 * 1825 - 150, 0, 320, 430};
    drawFrames(state, [&](GraphicsContext& context) {
        context.saveGState();
        context.translateCTM(-shown.origin.x, 0);
        histogram.drawHistogram(context, histogram.bounds(), shown);
        context.restoreGState();
    });
}
BENCHMARK(BM_CashFlowHistogramScreen)->Unit(benchmark::kMillisecond);

} // namespace
