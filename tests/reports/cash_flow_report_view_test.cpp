// The cash-flow report view: the histogram's columns, scale and marker (snapping, edges, between
// columns), the labels of its steps, the information panel's texts, the flip between line chart
// and histogram that keeps the picked step, a wide histogram drawn a screen at a time, a
// container that goes away during its flip, and the screenshot of the histogram with its panel.
#include "reports/cash_flow_report_view.h"

#include "reports/chart_line_graph_support.h"
#include "reports/chart_test_support.h"

#include "ui/chart_buttons.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "store/text_lookup.h"

#include "platform/uikit/touch.h"

namespace ledrix {
namespace {

using platform::Point;
using platform::Rect;

// Per-step sums: planned and actual income and expense of each step, 30-day steps by default.
std::vector<BudgetReportItem> histogramSteps(std::size_t count, double stepDays = 30,
                                             bool withExpenses = true) {
    std::vector<BudgetReportItem> steps;
    for (std::size_t i = 0; i < count; ++i) {
        BudgetReportItem step;
        step.date = test::kChartStart.addingTimeInterval(static_cast<double>(i) * stepDays *
                                                         test::kChartDay);
        step.endDate = step.date->addingTimeInterval(stepDays * test::kChartDay - 1);
        step.setPlanIncomeSum(3000);
        step.setFactIncomeSum(2800 + static_cast<double>(i % 4) * 150);
        if (withExpenses) {
            step.setPlanOutcomeSum(2500);
            step.setFactOutcomeSum(2100 + static_cast<double>(i % 5) * 140);
        }
        steps.push_back(step);
    }
    return steps;
}

std::vector<BudgetReportItem> runningSeries(const std::vector<BudgetReportItem>& steps) {
    std::vector<BudgetReportItem> running;
    double balance = 1500;
    for (BudgetReportItem step : steps) {
        balance += step.factIncomeSum() - step.factOutcomeSum();
        step.setValue(balance);
        running.push_back(step);
    }
    return running;
}

class CashFlowReportViewTest : public test::ChartTest {
protected:
    std::shared_ptr<CashFlowHistogramReportView> makeHistogram(std::vector<BudgetReportItem> items,
                                                               double width = 300) {
        auto histogram = std::make_shared<CashFlowHistogramReportView>(Rect{0, 40, width, 366});
        histogram->setItems(std::move(items));
        histogram->moveToItemAtIndex(0);
        return histogram;
    }
    std::shared_ptr<CashFlowReportView> makeReport(const std::vector<BudgetReportItem>& perStep) {
        auto report = std::make_shared<CashFlowReportView>(Rect{0, 20, 320, 440},
                                                           runningSeries(perStep), perStep);
        place(report);
        return report;
    }
    std::shared_ptr<CashFlowReportView> makeReport(std::size_t steps) {
        return makeReport(histogramSteps(steps));
    }
    // A report of the steps, flipped to its bars, the flip ended.
    std::shared_ptr<CashFlowReportView>
    makeBarsReport(const std::vector<BudgetReportItem>& perStep) {
        auto report = makeReport(perStep);
        report->setIsGraph(false);
        host->finishAnimations();
        host->runUntilIdle();
        return report;
    }
    Point inWindow(const platform::View& view, Point point) {
        return view.convertPointToView(point, nullptr);
    }
};

class HistogramRecorder : public CashFlowHistogramReportDelegate {
public:
    void histogramReport(const std::optional<BudgetReportItem>& item) override {
        reports.push_back(item);
    }
    std::vector<std::optional<BudgetReportItem>> reports;
};

TEST_F(CashFlowReportViewTest, ColumnGapPitchAndMarkerPlaces) {
    struct Case {
        const char* name;
        std::size_t items;
        double width;
        int space;
    };
    const Case cases[] = {
        {"ten steps in 300 points", 10, 300, 6},
        {"crowded: the gap is never negative", 40, 300, 0},
        {"one step: no gap", 1, 300, 0},
        {"none", 0, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto histogram = makeHistogram(histogramSteps(c.items), c.width);
        EXPECT_EQ(histogram->spaceForPlot(
                      CashFlowHistogramReportView::plotRect(Rect{0, 0, c.width, 366})),
                  c.space);
        EXPECT_EQ(histogram->arrowButton()->center().x, 34);
        if (c.items > 0) {
            EXPECT_EQ(histogram->selectedIndex(), 0);
        }
    }
    auto ten = makeHistogram(histogramSteps(10));
    EXPECT_EQ(ten->pitch(), 26);
    ten->moveToItemAtIndex(3);
    EXPECT_EQ(ten->arrowButton()->center().x, 34 + 3 * 26);
    EXPECT_EQ(ten->selectedIndex(), 3);
    ten->moveToItemAtIndex(10); // beyond the last column: ignored
    EXPECT_EQ(ten->selectedIndex(), 3);
    // Snapping: a touch snaps to the column whose bars it is nearer (gap included).
    EXPECT_EQ(ten->pointToGo({34, 0}), 34);
    EXPECT_EQ(ten->pointToGo({50, 0}), 34);
    EXPECT_EQ(ten->pointToGo({51, 0}), 60);
    EXPECT_EQ(ten->getItemAtPoint({60, 0})->date, histogramSteps(10)[1].date);
    EXPECT_FALSE(ten->getItemAtPoint({400, 0}));
}

TEST_F(CashFlowReportViewTest, ScaleOfIncomeOnlyMixedAndZero) {
    const Rect plot = CashFlowHistogramReportView::plotRect(Rect{0, 0, 300, 366});
    // Only income: base 0, the zero line on the bottom edge, six steps up to the maximum (10 %
    // above the largest amount).
    auto income = makeHistogram(histogramSteps(4, 30, false));
    auto scale = income->scale();
    EXPECT_EQ(scale.base, 0);
    EXPECT_DOUBLE_EQ(scale.top(), 3250 * 1.1);
    EXPECT_DOUBLE_EQ(income->zeroLineY(plot, scale), plot.maxY());

    // Mixed: the zero line lies between the edges.
    auto mixed = makeHistogram(histogramSteps(4));
    scale = mixed->scale();
    EXPECT_DOUBLE_EQ(scale.base, -2520 * 1.1); // the largest actual expense of four steps
    EXPECT_GE(scale.top(), 3250 * 1.1);
    const double y0 = mixed->zeroLineY(plot, scale);
    EXPECT_GT(y0, plot.minY());
    EXPECT_LT(y0, plot.maxY());
    EXPECT_NEAR(mixed->barHeight(plot, scale, -scale.base), plot.maxY() - y0, 1e-9);

    // Only expenses: the base is the lowest value and the top is 0.
    std::vector<BudgetReportItem> spending(3);
    for (auto& step : spending)
        step.setFactOutcomeSum(120);
    auto expense = makeHistogram(spending);
    scale = expense->scale();
    EXPECT_DOUBLE_EQ(scale.base, -132);
    EXPECT_NEAR(scale.top(), 0, 1e-9);

    // All zero: no step, the zero line on the bottom edge, no bars.
    auto zero = makeHistogram(std::vector<BudgetReportItem>(5));
    scale = zero->scale();
    EXPECT_EQ(scale.step, 0);
    EXPECT_EQ(zero->zeroLineY(plot, scale), plot.maxY());
    EXPECT_EQ(zero->barHeight(plot, scale, 100), 0);
    drawAlone(*zero);
    for (const auto& step : zero->items())
        EXPECT_TRUE(step.planIncomeRect.isEmpty() && step.factOutcomeRect.isEmpty());
}

TEST_F(CashFlowReportViewTest, BarsAreStoredWhereTheyAreDrawn) {
    auto histogram = makeHistogram(histogramSteps(10));
    auto context = platform::GraphicsContext::makeBitmap({300, 366}, 1);
    histogram->drawHistogram(*context, Rect{0, 0, 300, 366}, Rect{0, 0, 300, 366});
    const Rect plot = CashFlowHistogramReportView::plotRect(Rect{0, 0, 300, 366});
    const auto scale = histogram->scale();
    const double y0 = histogram->zeroLineY(plot, scale);
    const auto& rects = histogram->items()[2];
    EXPECT_DOUBLE_EQ(rects.planIncomeRect.minX(), 24 + 2 * 26);
    EXPECT_DOUBLE_EQ(rects.factIncomeRect.minX(), 24 + 2 * 26 + 10);
    EXPECT_DOUBLE_EQ(rects.planIncomeRect.maxY(), y0);
    EXPECT_DOUBLE_EQ(rects.planOutcomeRect.minY(), y0);
    EXPECT_DOUBLE_EQ(rects.planIncomeRect.size.height, histogram->barHeight(plot, scale, 3000));
    EXPECT_DOUBLE_EQ(rects.factOutcomeRect.size.height,
                     histogram->barHeight(plot, scale, histogramSteps(10)[2].factOutcomeSum()));
}

// Scrolled so that a column stands at the left edge of the shown part, the axis labels there
// (the zero amount inside the plot among them) are drawn over the column, not hidden under it.
TEST_F(CashFlowReportViewTest, AxisLabelsStayOverColumnsScrolledUnderThem) {
    const std::size_t count = 100;
    auto histogram = makeHistogram(histogramSteps(count, 1), 25.0 * count);
    const Rect bounds{0, 0, 25.0 * count, 366};
    const Rect plot = CashFlowHistogramReportView::plotRect(bounds);
    const double y0 = histogram->zeroLineY(plot, histogram->scale());
    histogram->setSpace(histogram->spaceForPlot(plot));
    const double columnLeft = plot.minX() + 14 + 40 * histogram->pitch();
    const Rect shown{columnLeft, 0, 320, 366};
    auto context = platform::GraphicsContext::makeBitmap({320, 366}, 2);
    context->translateCTM(-shown.origin.x, 0);
    histogram->drawHistogram(*context, bounds, shown);
    const auto image = context->makeImage();

    // The ink of the zero label alone, and how much of it shows in the label's colour.
    const Rect box{0, y0 - 14, 25, 18};
    auto alone = platform::GraphicsContext::makeBitmap({320, 366}, 2);
    alone->setFillColor(UIConfiguration::reportTextUIColor());
    alone->drawInRect(RoundingMethods::bankingRoundingString(0, std::string()), box,
                      platform::Font::boldSystemFontOfSize(12),
                      platform::LineBreakMode::TailTruncation, platform::TextAlignment::Left);
    const auto label = alone->makeImage();
    const platform::Color text = UIConfiguration::reportTextUIColor();
    int ink = 0, shows = 0;
    for (int y = 0; y < label->pixelHeight(); ++y)
        for (int x = 0; x < 60; ++x) {
            if (label->pixelColor(x, y).alpha < 0.9)
                continue;
            ++ink;
            const platform::Color drawn = image->pixelColor(x, y);
            shows += std::abs(drawn.red - text.red) < 0.08 &&
                     std::abs(drawn.green - text.green) < 0.08 &&
                     std::abs(drawn.blue - text.blue) < 0.08;
        }
    ASSERT_GT(ink, 20);
    EXPECT_EQ(shows, ink);
}

TEST_F(CashFlowReportViewTest,
       ReleasesNearTheEdgesKeepTheDraggedPlaceAndBetweenColumnsNoneIsPicked) {
    auto histogram = makeHistogram(histogramSteps(10));
    auto recorder = std::make_shared<HistogramRecorder>();
    histogram->setDelegate(recorder);
    place(histogram);
    const double row = histogram->arrowButton()->center().y;

    // A release between columns 3 and 4 snaps to column 4.
    auto touches = host->touchesDown({inWindow(*histogram, {34, row})});
    host->touchesMove(touches, {inWindow(*histogram, {134, row})});
    host->touchesUp(touches);
    EXPECT_EQ(histogram->arrowButton()->center().x, 34 + 4 * 26);
    EXPECT_EQ(histogram->selectedIndex(), 4);
    ASSERT_EQ(recorder->reports.size(), 1u);
    ASSERT_TRUE(recorder->reports[0]);
    EXPECT_EQ(recorder->reports[0]->date, histogramSteps(10)[4].date);

    // Dragged to x 40 (between columns: no column is picked), then past the left limit (the
    // marker stays), released at x 5 whose snapped place (8) is at or below 30: the marker keeps
    // the dragged place and the panel gets the item found there.
    touches = host->touchesDown({inWindow(*histogram, {138, row})});
    host->touchesMove(touches, {inWindow(*histogram, {40, row})});
    EXPECT_EQ(histogram->arrowButton()->center().x, 40);
    EXPECT_EQ(histogram->selectedIndex(), 10); // between columns: the count
    host->touchesMove(touches, {inWindow(*histogram, {5, row})});
    EXPECT_EQ(histogram->arrowButton()->center().x, 40);
    host->touchesUp(touches);
    EXPECT_EQ(histogram->arrowButton()->center().x, 40);
    EXPECT_EQ(histogram->selectedIndex(), 10);
    ASSERT_TRUE(recorder->reports.back());
    EXPECT_EQ(recorder->reports.back()->date, histogramSteps(10)[0].date);

    // Near the right edge: the snapped place (320) is at or beyond width − 20 and is refused.
    touches = host->touchesDown({inWindow(*histogram, {34, row})});
    host->touchesMove(touches, {inWindow(*histogram, {279, row})});
    host->touchesMove(touches, {inWindow(*histogram, {315, row})});
    host->touchesUp(touches);
    EXPECT_EQ(histogram->arrowButton()->center().x, 279);
    EXPECT_EQ(histogram->selectedIndex(), 10);
    ASSERT_TRUE(recorder->reports.back());
    EXPECT_EQ(recorder->reports.back()->date, histogramSteps(10)[9].date);
}

TEST_F(CashFlowReportViewTest, StepLabelsAreMonthsOrShortDates) {
    auto monthly = makeHistogram(histogramSteps(3, 31));
    const auto months = Formatters::monthsArray();
    EXPECT_EQ(monthly->itemDate(monthly->items()[1]), months[1] + ",2026");
    auto daily = makeHistogram(histogramSteps(3, 1));
    EXPECT_EQ(daily->itemDate(daily->items()[1]),
              Formatters::shared().shortDateString(*daily->items()[1].date));
    auto one = makeHistogram(histogramSteps(1, 31));
    EXPECT_EQ(one->itemDate(one->items()[0]),
              Formatters::shared().shortDateString(*one->items()[0].date));
    // Two steps in one month: short dates.
    auto sameMonth = makeHistogram(histogramSteps(2, 10));
    EXPECT_EQ(sameMonth->itemDate(sameMonth->items()[0]),
              Formatters::shared().shortDateString(*sameMonth->items()[0].date));
}

TEST_F(CashFlowReportViewTest, PanelTextsAndTheSmallFontForLongAmounts) {
    CashFlowGraphReportInfoView panel(Rect{0, 0, 320, 50});
    panel.setIsGraph(false);
    panel.setPlanOutcomeValue(2500);
    panel.setFactOutcomeValue(123456789.5);
    panel.setPlanValue(1234567890.25);
    panel.setFactValue(12);
    const auto texts = panel.texts();
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0].text, localizedString("OutcomeTitle"));
    EXPECT_EQ(texts[1].text, localizedString("PlanTitle") + ":");
    // A short planned expense stays in the large font on its line.
    EXPECT_EQ(texts[2].fontSize, 13);
    EXPECT_EQ(texts[2].origin.y, 20);
    EXPECT_EQ(texts[2].text, RoundingMethods::bankingRoundingShortString(2500, std::string("$")));
    // Long amounts (15 characters for plans, 18 for actual values) go 2 points lower in 11.
    const auto long15 = RoundingMethods::bankingRoundingShortString(1234567890.25, "$");
    ASSERT_GE(long15.size(), 15u);
    EXPECT_EQ(texts[7].text, long15);
    EXPECT_EQ(texts[7].fontSize, 11);
    EXPECT_EQ(texts[7].origin.y, 22);
    const auto fact = RoundingMethods::bankingRoundingShortString(123456789.5, "$");
    EXPECT_EQ(texts[4].fontSize, fact.size() >= 18 ? 11 : 13);
    EXPECT_EQ(texts[6].origin.x, 160);

    panel.setIsGraph(true);
    const auto graph = panel.texts();
    ASSERT_EQ(graph.size(), 1u);
    EXPECT_EQ(graph[0].text, localizedString("FactTitle") + ": " +
                                 RoundingMethods::bankingRoundingString(12, std::string("$")));
}

TEST_F(CashFlowReportViewTest, FlippingKeepsThePickedStepAndShowsThePanel) {
    auto report = makeReport(12);
    EXPECT_TRUE(report->isGraph());
    EXPECT_TRUE(report->infoView()->isHidden());
    EXPECT_EQ(report->scrollView()->frame(), (Rect{0, 0, 320, 440}));
    EXPECT_EQ(report->histogramView()->frame(), (Rect{0, 0, 320, 390}));

    report->graphView()->moveToItemAtIndex(5);
    report->setIsGraph(false);
    EXPECT_FALSE(report->isGraph());
    EXPECT_FALSE(report->infoView()->isHidden());
    EXPECT_EQ(report->histogramView()->selectedIndex(), 5);
    EXPECT_EQ(report->histogramView()->superview(), report->scrollView());
    EXPECT_FALSE(report->graphView()->superview());
    const auto step = histogramSteps(12)[5];
    EXPECT_EQ(report->infoView()->planValue(), step.planIncomeSum());
    EXPECT_EQ(report->infoView()->factOutcomeValue(), step.factOutcomeSum());
    host->finishAnimations();
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "cash_flow_histogram");

    report->histogramView()->moveToItemAtIndex(8);
    report->setIsGraph(true);
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_TRUE(report->isGraph());
    EXPECT_EQ(report->graphView()->selectedIndex(), 8);
    EXPECT_TRUE(report->infoView()->isHidden());
    EXPECT_EQ(report->scrollView()->contentSize(), (platform::Size{320, 440}));
}

TEST_F(CashFlowReportViewTest, AWideHistogramScrollsAndDrawsOnlyItsShownPart) {
    auto report = makeBarsReport(histogramSteps(3650, 1));
    EXPECT_EQ(report->histogramWidth(), 25 * 3650);
    EXPECT_EQ(report->scrollView()->contentSize().width, 25 * 3650);
    EXPECT_EQ(report->histogramView()->visiblePart(), (Rect{0, 0, 320, 390}));
    report->scrollView()->setContentOffset({50000, 0});
    host->runUntilIdle();
    EXPECT_EQ(report->histogramView()->visiblePart(), (Rect{50000, 0, 320, 390}));
    test::writeScreenshotIfAsked(*host, "cash_flow_histogram_scrolled");

    // A narrow one is exactly as wide as the container.
    auto narrow = makeReport(5);
    EXPECT_EQ(narrow->histogramWidth(), 320);
}

// The bars open where there is something to see: on the latest step with bars when the period
// lies in the past and begins with empty days, on today's step when the period holds today; the
// chosen column is scrolled into view with the panel showing its sums.
TEST_F(CashFlowReportViewTest, TheBarsOpenOnTheLatestStepWithBarsOrOnToday) {
    struct Case {
        const char* name;
        double firstDay; // days from now to the first step
        int expected;    // the step the bars open on
    };
    const Case cases[] = {
        {"a past period that begins empty", -400, 59},
        {"a period that holds today", -45, 45},
    };
    for (const auto& c : cases) {
        auto perStep = histogramSteps(60, 1);
        for (std::size_t i = 0; i < perStep.size(); ++i) {
            perStep[i].date = platform::Date::now().addingTimeInterval(
                (c.firstDay + static_cast<double>(i)) * test::kChartDay);
            perStep[i].endDate = perStep[i].date->addingTimeInterval(test::kChartDay - 1);
        }
        for (std::size_t i = 0; i < 20; ++i) {
            perStep[i].setPlanIncomeSum(0);
            perStep[i].setFactIncomeSum(0);
            perStep[i].setPlanOutcomeSum(0);
            perStep[i].setFactOutcomeSum(0);
        }
        auto report = makeBarsReport(perStep);
        auto& histogram = *report->histogramView();
        EXPECT_EQ(histogram.selectedIndex(), c.expected) << c.name;
        const Rect shown = histogram.visiblePart();
        const double marker = histogram.markerXOfIndex(c.expected);
        EXPECT_GT(marker, shown.minX() + 20) << c.name;
        EXPECT_LT(marker, shown.maxX() - 20) << c.name;
        EXPECT_GT(shown.minX(), 0) << c.name << ": scrolled away from the empty first days";
        EXPECT_EQ(report->infoView()->factValue(),
                  perStep[static_cast<std::size_t>(c.expected)].factIncomeSum())
            << c.name;
        test::writeScreenshotIfAsked(*host, "cash_flow_bars_opened");
        report->removeFromSuperview();
    }
}

TEST_F(CashFlowReportViewTest, AContainerThatGoesAwayDuringItsFlipIsNotCalled) {
    auto report = makeReport(6);
    report->setIsGraph(false);
    report->removeFromSuperview();
    std::weak_ptr<CashFlowReportView> gone = report;
    report.reset();
    EXPECT_TRUE(gone.expired());
    host->finishAnimations();
    host->advance(1);
    host->runUntilIdle();
}

} // namespace
} // namespace ledrix
