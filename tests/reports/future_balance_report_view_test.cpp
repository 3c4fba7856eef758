// The future-balance chart and its report view: the today step found by the drawing, the marker
// placed by new series, the bubble of coinciding lines after a tap and while the marker is
// dragged, the choice of the lowest changing series, the zoomable scroll view, and the screenshot
// of three accounts.
#include "reports/future_balance_report_view.h"

#include "reports/chart_line_graph_support.h"
#include "reports/chart_test_support.h"

#include "ui/chart_buttons.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/touch.h"

namespace ledrix {
namespace {

using platform::Point;
using platform::Rect;
using test::futureBalanceSeries;

class FutureBalanceReportViewTest : public test::ChartTest {
protected:
    std::shared_ptr<FutureBalanceReportView> makeReport(FutureBalanceView::Series series) {
        auto report = std::make_shared<FutureBalanceReportView>(Rect{0, 40, 320, 300});
        report->setArrayItemsArray(std::move(series));
        place(report);
        return report;
    }
    Point inWindow(const platform::View& view, Point point) {
        return view.convertPointToView(point, nullptr);
    }
    // Down on the marker, held until the scroll view hands the touch to the chart.
    platform::TouchSet holdMarker(const FutureBalanceView& chart) {
        auto touches = host->touchesDown({inWindow(chart, chart.arrowButton()->center())});
        host->advance(0.2);
        return touches;
    }
    void dragMarkerTo(const platform::TouchSet& touches, const FutureBalanceView& chart,
                      long long index) {
        host->touchesMove(
            touches, {inWindow(chart, {chart.currentX(index), chart.arrowButton()->center().y})});
        host->runUntilIdle();
    }
};

TEST_F(FutureBalanceReportViewTest, TodayIsWhereTheSeriesTurnsFromPastToFuture) {
    auto report = makeReport({futureBalanceSeries({100, 120, 140, 160, 180, 200, 220}, 4, 0)});
    auto chart = report->reportView();
    EXPECT_EQ(chart->countItem(), 7);
    EXPECT_EQ(chart->todayIndex(), 4u);
    // A new chart's first series put the marker at step 0; series given after a drawing pass
    // put it at the today step that pass found.
    EXPECT_EQ(chart->selectedIndex(), 0);
    report->setArrayItemsArray({futureBalanceSeries({100, 90, 80, 70, 60, 50, 40}, 4, 1)});
    EXPECT_EQ(chart->selectedIndex(), 4);
    host->runUntilIdle();

    // All past: drawn in the light colour, no today mark, the marker left where it is.
    report->setArrayItemsArray({futureBalanceSeries({1, 2, 3, 4, 5, 6, 7}, 7, 0)});
    host->runUntilIdle();
    EXPECT_EQ(chart->todayIndex(), ChartLineGraphView::kNoIndex);
    chart->moveToItemAtIndex(2);
    report->setArrayItemsArray({futureBalanceSeries({1, 2, 3, 4, 5, 6, 7}, 7, 0)});
    EXPECT_EQ(chart->selectedIndex(), 2);
}

TEST_F(FutureBalanceReportViewTest, LowestSeriesPrefersOneWhoseBalanceChanges) {
    auto changing = futureBalanceSeries({500, 500, 300, 200, 200}, 2, 0);
    auto lower = futureBalanceSeries({500, 500, 400, 100, 100}, 2, 1);
    auto flat = futureBalanceSeries({50, 50, 50, 50, 50}, 2, 2);
    EXPECT_EQ(FutureBalanceView::lowestSeries({changing, lower, flat}), lower);
    EXPECT_EQ(FutureBalanceView::lowestSeries({flat}), flat);
    EXPECT_EQ(FutureBalanceView::lowestSeries({changing, flat}), changing);
    EXPECT_EQ(FutureBalanceView::lowestSeries({}), nullptr);
    // Ties: the first found.
    auto twin = futureBalanceSeries({500, 500, 300, 200, 200}, 2, 3);
    EXPECT_EQ(FutureBalanceView::lowestSeries({changing, twin}), changing);
}

TEST_F(FutureBalanceReportViewTest, ATapOnCoincidingLinesShowsBothAndADragKeepsTheLowest) {
    auto first = futureBalanceSeries({500, 500, 300, 200, 200}, 2, 0);
    auto second = futureBalanceSeries({500, 500, 400, 100, 100}, 2, 1);
    auto flat = futureBalanceSeries({50, 50, 50, 50, 50}, 2, 2);
    auto report = makeReport({first, second, flat});
    auto chart = report->reportView();

    // A tap 10 points above step 1, where the two lines meet.
    host->tap(inWindow(*chart, {chart->currentX(1), chart->currentY(500) - 10}));
    host->runUntilIdle();
    EXPECT_EQ(chart->selectedIndex(), 1);
    ASSERT_EQ(chart->lastDrawBubleArray().size(), 2u);
    EXPECT_EQ(chart->lastDrawBubleArray()[0], (*first->valueArray)[1]);
    EXPECT_EQ(chart->lastDrawBubleArray()[1], (*second->valueArray)[1]);
    test::writeScreenshotIfAsked(*host, "future_balance_two_accounts_bubble");

    // Dragging to step 2 where they part: only the lower one; back at step 1 both again.
    auto touches = holdMarker(*chart);
    EXPECT_TRUE(chart->isMoved());
    dragMarkerTo(touches, *chart, 3);
    EXPECT_EQ(chart->selectedIndex(), 3);
    auto near = chart->bubblePointsForDrag(3);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0], (*second->valueArray)[3]);
    near = chart->bubblePointsForDrag(1);
    EXPECT_EQ(near.size(), 2u);
    host->touchesUp(touches);
    host->runUntilIdle();
}

TEST_F(FutureBalanceReportViewTest, ADragBeforeAnyTapFollowsTheLowestChangingSeries) {
    auto first = futureBalanceSeries({500, 500, 300, 200, 200}, 2, 0);
    auto second = futureBalanceSeries({500, 500, 400, 100, 100}, 2, 1);
    auto flat = futureBalanceSeries({50, 50, 50, 50, 50}, 2, 2);
    auto report = makeReport({first, second, flat});
    auto chart = report->reportView();
    EXPECT_TRUE(chart->lastDrawBubleArray().empty());

    auto touches = holdMarker(*chart);
    dragMarkerTo(touches, *chart, 2);
    ASSERT_EQ(chart->lastDrawBubleArray().size(), 1u);
    EXPECT_EQ(chart->bubblePointsForDrag(2).front(), (*second->valueArray)[2]);
    host->touchesUp(touches);
    host->runUntilIdle();
}

TEST_F(FutureBalanceReportViewTest, OnlyTheChartZoomsAndTheScrollViewShowsNoIndicators) {
    auto report = makeReport({futureBalanceSeries({1, 2, 3}, 1, 0)});
    auto scroll = report->reportScrollView();
    EXPECT_EQ(scroll->frame(), (Rect{0, 0, 320, 300}));
    EXPECT_EQ(scroll->contentSize(), (platform::Size{320, 300}));
    EXPECT_EQ(report->reportView()->frame(), (Rect{0, 0, 320, 300}));
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
    EXPECT_FALSE(scroll->showsVerticalScrollIndicator());
    EXPECT_EQ(scroll->maximumZoomScale(), 3);
    ASSERT_TRUE(scroll->delegate());
    EXPECT_EQ(scroll->delegate()->viewForZoomingInScrollView(*scroll), report->reportView());

    // A new frame lays the scroll view and the chart out again, the marker on a step.
    report->setFrame(Rect{0, 40, 300, 250});
    report->layoutIfNeeded();
    EXPECT_EQ(report->reportView()->frame(), (Rect{0, 0, 300, 250}));
    EXPECT_EQ(report->reportView()->arrowButton()->center().x, 13);

    // No series: nothing to draw but the frame.
    report->setArrayItemsArray({});
    host->runUntilIdle();
    EXPECT_EQ(report->reportView()->selectedIndex(), 0);
}

TEST_F(FutureBalanceReportViewTest, ARedrawAfterNewSeriesOrAMovedMarkerMatchesAFreshChart) {
    // The chart keeps pictures of lines it draws again; new series and a moved marker must
    // still draw exactly what a chart that never saw the old ones draws.
    auto seriesOf = [](double start) {
        std::vector<double> a, b;
        for (int month = 0; month < 40; ++month) {
            a.push_back(start + (month % 3 == 0 ? 900 : -300) * (month % 5));
            b.push_back(start / 2 + 40 * month);
        }
        return FutureBalanceView::Series{futureBalanceSeries(a, 12, 0),
                                         futureBalanceSeries(b, 12, 1)};
    };
    auto draw = [](FutureBalanceView& chart) {
        auto context = platform::GraphicsContext::makeBitmap({320, 300}, 2);
        chart.drawRect(*context, chart.bounds());
        return context->makeImage()->pngData();
    };
    FutureBalanceView fresh(Rect{0, 0, 320, 300}), reused(Rect{0, 0, 320, 300});
    for (FutureBalanceView* chart : {&fresh, &reused})
        chart->setIsiPad(false);
    reused.setItemsArray(seriesOf(5000));
    reused.moveToItemAtIndex(20);
    for (int pass = 0; pass < 3; ++pass)
        draw(reused);

    fresh.setItemsArray(seriesOf(7000));
    reused.setItemsArray(seriesOf(7000));
    for (int step : {20, 30, 31}) {
        SCOPED_TRACE(step);
        fresh.moveToItemAtIndex(step);
        reused.moveToItemAtIndex(step);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(draw(reused), draw(fresh));
    }
}

TEST_F(FutureBalanceReportViewTest, AChartDrawnSideBySideOnTheWorkersMatchesOneDrawnInOneGo) {
    auto wave = [](double start, double rise, int months, int turn) {
        std::vector<double> values;
        for (int month = 0; month < months; ++month)
            values.push_back(start + rise * month + (month % turn == 0 ? 900 : -350));
        return values;
    };
    auto accounts = [&](int count, int months, double spread) {
        FutureBalanceView::Series series;
        for (int i = 0; i < count; ++i)
            series.push_back(
                futureBalanceSeries(wave(1000 + spread * i, i % 2 ? -30 : 45, months, 2 + i % 4),
                                    static_cast<std::size_t>(months / 5), i));
        return series;
    };
    auto twice = accounts(3, 40, 200);
    twice.push_back(futureBalanceSeries(wave(1000, 45, 40, 2), 8, 7)); // over the first line
    struct Case {
        const char* name;
        FutureBalanceView::Series series;
        Rect frame;
        bool isiPad;
        long long marker;
    };
    const Case cases[] = {
        {"one line", accounts(1, 24, 0), {0, 0, 320, 300}, false, 5},
        {"three crossing lines", accounts(3, 40, 150), {0, 0, 320, 300}, false, 12},
        {"a line drawn twice over", twice, {0, 0, 320, 300}, false, 20},
        {"ten accounts over ten years", accounts(10, 120, 80), {0, 0, 320, 480}, false, 60},
        {"large look, odd size", accounts(4, 30, 300), {0, 0, 333, 377}, true, 7},
    };
    auto draw = [](FutureBalanceView& chart) {
        auto context = platform::GraphicsContext::makeBitmap(chart.bounds().size, 2, true);
        chart.drawRect(*context, chart.bounds());
        return context->makeImage()->pngData();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FutureBalanceView inOneGo(c.frame), sideBySide(c.frame);
        inOneGo.setDrawsOnWorkers(false);
        for (FutureBalanceView* chart : {&inOneGo, &sideBySide}) {
            chart->setIsiPad(c.isiPad);
            chart->setItemsArray(c.series);
            chart->moveToItemAtIndex(c.marker);
        }
        // In one go the first frame strokes the lines directly and the redraw paints the
        // pictures the first kept; side by side even the first frame paints pictures, made on
        // the workers, and so must equal that redraw.
        draw(inOneGo);
        const auto redraw = draw(inOneGo);
        EXPECT_EQ(draw(sideBySide), redraw);
        EXPECT_EQ(draw(sideBySide), redraw);
    }
    // With lines of a clear colour only the shadows show: the first frame drawn in one go paints
    // them straight from the small picture, every other frame from the pictures kept of it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FutureBalanceView::Series clear;
        for (const auto& series : c.series) {
            clear.push_back(std::make_shared<FutureBalanceReportItem>(*series));
            clear.back()->color = clear.back()->lightColor = platform::Color::clearColor();
        }
        FutureBalanceView inOneGo(c.frame), sideBySide(c.frame);
        inOneGo.setDrawsOnWorkers(false);
        for (FutureBalanceView* chart : {&inOneGo, &sideBySide}) {
            chart->setIsiPad(c.isiPad);
            chart->setItemsArray(clear);
            chart->moveToItemAtIndex(c.marker);
        }
        const auto first = draw(inOneGo);
        EXPECT_EQ(draw(inOneGo), first);
        EXPECT_EQ(draw(sideBySide), first);
        EXPECT_EQ(draw(sideBySide), first);
    }
}

TEST_F(FutureBalanceReportViewTest, ScreenshotOfThreeAccountsOverAYear) {
    std::vector<double> checking, savings, card;
    double c = 2400, s = 8000, k = -650;
    for (int month = 0; month < 13; ++month) {
        c += (month % 3 == 0 ? 1500 : -400) - 120;
        s += month % 2 == 0 ? 250 : 0;
        k += month % 4 == 0 ? 600 : -180;
        checking.push_back(c);
        savings.push_back(s);
        card.push_back(k);
    }
    auto report = makeReport({futureBalanceSeries(checking, 5, 0),
                              futureBalanceSeries(savings, 5, 1), futureBalanceSeries(card, 5, 2)});
    auto chart = report->reportView();
    EXPECT_EQ(chart->todayIndex(), 5u);
    host->tap(inWindow(*chart, {chart->currentX(7), chart->currentY(checking[7])}));
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "future_balance_three_accounts");
    EXPECT_EQ(chart->lastDrawBubleArray().size(), 1u);
}

} // namespace
} // namespace ledrix
