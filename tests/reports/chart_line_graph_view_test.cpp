// The dated line chart and its value bubble: the round value labels and their steps, the
// geometry, the snapping of the marker and the touches on the virtual clock, the today and date
// labels, the bubble's outline for every place of its arrow and its placement inside the chart,
// and the cash-flow chart built on it.
#include "reports/cash_flow_graph_report_view.h"

#include "reports/chart_line_graph_support.h"
#include "reports/chart_test_support.h"

#include "ui/chart_buttons.h"

#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "store/text_lookup.h"

#include "platform/graphics/text.h"
#include "platform/uikit/touch.h"

#include <algorithm>
#include <cmath>

namespace ledrix {
namespace {

using platform::Path;
using platform::Point;
using platform::Rect;

// Fixture for the dated line chart. Tests build a real cash-flow chart in the window of the
// inherited `host`, then read its geometry directly or send touches through `host`. Touches are
// given in window coordinates and the chart's own points are not, so each touch goes through
// `inWindow` first.
class ChartLineGraphViewTest : public test::ChartTest {
protected:
    // A cash-flow chart of the values in the window at (0, 40), drawn once.
    std::shared_ptr<CashFlowGraphReportView> makeChart(const std::vector<double>& values,
                                                       double stepDays = 1,
                                                       Rect frame = {0, 40, 320, 300}) {
        auto chart = std::make_shared<CashFlowGraphReportView>(frame);
        chart->setIsiPad(false);
        chart->setCurrencySymbol("$");
        // The items go in before `place`, so the first drawing already has the steps and balances.
        // The geometry the tests read depends on their number and range.
        chart->setItemsArray(test::cashFlowSteps(values, stepDays));
        place(chart);
        return chart;
    }
    Point inWindow(const platform::View& view, Point point) {
        // A null target view means the window. With the default frame starting at y 40, a chart
        // point put into a touch unconverted would land 40 points too high.
        return view.convertPointToView(point, nullptr);
    }
    static std::string amount(double value) {
        // The value labels beside the lines carry no currency, hence the empty symbol here,
        // although `makeChart` gives the chart "$" for its bubble.
        return RoundingMethods::bankingRoundingString(value, std::string());
    }
};

TEST_F(ChartLineGraphViewTest, RoundLabelBasesAndSteps) {
    struct Case {
        const char* name;
        double total;
        double base;
        double step;
    };
    // In these cases the step is a whole multiple of the base: 3 gives 6 × 0.1 = 0.6 and 1234
    // gives 2 × 100 = 200. A total of 0 must still give a step above 0, because labels spaced by 0
    // would never move on.
    const Case cases[] = {
        {"a total below one", 0.3, 0.1, 0.1},
        {"a total of 3: base 0.1, labels every 0.6", 3, 0.1, 0.6},
        {"leading digit 7", 7, 1, 1},
        {"7.5 rounds its step up", 7.5, 1, 2},
        {"thousands with a small leading digit", 1234, 100, 200},
        {"5300 with leading digit 5", 5300, 1000, 1000},
        {"a billion", 1e9, 1e8, 2e8},
        {"nothing to span", 0, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto step = ChartLineGraphView::labelStepForTotal(c.total, 6);
        EXPECT_DOUBLE_EQ(step.base, c.base);
        // The comparison allows for the last bits of a double: 6 × 0.1 is not exactly the literal
        // 0.6.
        EXPECT_DOUBLE_EQ(step.step, c.step);
    }
}

TEST_F(ChartLineGraphViewTest, ValueLabelsRunDownFromTheRoundTopToTheBottom) {
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<double> labels;
    };
    // The first label is the highest multiple of the step that fits under the top: with step 200,
    // a maximum of 1234 starts at 1200, not 1234 or 1400. The lists for 0.3 and 3 stop one step
    // above 0.
    const Case cases[] = {
        {"0 to 0.3", {0, 0.3}, {0.3, 0.2, 0.1}},
        {"0 to 3", {0, 3}, {3, 2.4, 1.8, 1.2, 0.6}},
        {"0 to 7", {0, 7}, {7, 6, 5, 4, 3, 2, 1, 0}},
        {"0 to 1234", {0, 1234}, {1200, 1000, 800, 600, 400, 200, 0}},
        {"0 to a billion", {0, 1e9}, {1e9, 8e8, 6e8, 4e8, 2e8, 0}},
        {"all equal to 100: one label in the middle", {100, 100, 100}, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = makeChart(c.values);
        const auto labels = chart->valueLabels(18);
        // One label more than listed is accepted, such as a 0 below the 0.1 of the first case. The
        // lower bound is an ASSERT because the loop below indexes `labels` by the length of the
        // expected list.
        ASSERT_LE(labels.size(), c.labels.size() + 1);
        ASSERT_GE(labels.size(), c.labels.size());
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            // The tolerance grows with the top label, since rounding errors do: 0.0012 for a top
            // of 1200, 1000 for a billion, and never less than 0.000001. The text check after it
            // is strict, so a slightly drifted value must still read as the round number.
            EXPECT_NEAR(labels[i].value, c.labels[i], 1e-6 * std::max(1.0, c.labels[0]));
            EXPECT_EQ(labels[i].text, amount(c.labels[i]));
            // Each label stands on the line of its value.
            EXPECT_DOUBLE_EQ(labels[i].rect.maxY(), chart->currentY(labels[i].value));
        }
        // All cases share one window, so each chart leaves it before the next is placed.
        chart->removeFromSuperview();
    }
    // All equal: the scale runs from 99 to 101.
    auto flat = makeChart({100, 100});
    // Equal values have a span of 0, which cannot be divided by to get a height. One unit is added
    // on each side, which puts 100 half way up, where its single label stands.
    EXPECT_TRUE(flat->equalMaxMin());
    EXPECT_EQ(flat->totalMax(), 101);
    EXPECT_EQ(flat->totalMin(), 99);
}

TEST_F(ChartLineGraphViewTest, AStepLostInThePrecisionOfLargeValuesStillEndsTheLabels) {
    // Neighbouring doubles near 1e300 are about 1.5e284 apart, so this whole range is only about
    // seven of them. Subtracting a step below half that distance leaves the value unchanged, and a
    // loop that waits for it to reach the bottom would hang.
    auto chart = makeChart({1e300, 1e300 + 1e285});
    EXPECT_LE(chart->valueLabels(18).size(), 8u);
    // These values lie far beyond 9.2e18, the top of a 64-bit integer, so label positions counted
    // in such integers would overflow. The range also crosses 0.
    auto huge = makeChart({-1e30, 1e30});
    EXPECT_LE(huge->valueLabels(18).size(), 8u);
}

TEST_F(ChartLineGraphViewTest, AReducedLineKeepsTheFirstLastLowestAndHighestPointOfEveryColumn) {
    // Ten years of days across 294 points: about six points a column at scale 2.
    std::vector<Point> dense;
    // The sine and the remainder, which jumps by 41 modulo 101 from point to point, scatter the
    // heights. The extremes of a column therefore often fall between its first and last point,
    // where a careless reduction would lose them.
    for (int i = 0; i < 3650; ++i)
        dense.push_back({13 + 294.0 * i / 3649, 200 + 80 * std::sin(i * 0.7) + (i * 7919 % 101)});
    // At scale 2 the points at 20 and 20.2 share column 40 (40 and 40.4 rounded down), yet all
    // four points may stay.
    const std::vector<Point> sparse{{13, 50}, {20, 80}, {20.2, 60}, {300, 10}};
    struct Case {
        const char* name;
        const std::vector<Point>& points;
        double scaleX, offsetX;
        std::size_t mostKept;
    };
    // The bound is four points for each column touched. At scale 2, x 13 to 307 covers columns 26
    // to 614, which is 589; the shift makes it 57 to 645, again 589. At scale 0.5 it is 6 to 153,
    // which is 148.
    const Case cases[] = {
        {"days at scale 2", dense, 2, 0, 4 * 589},
        {"days shifted by half a pixel", dense, 2, 31.5, 4 * 589},
        {"days at half a pixel a point", dense, 0.5, 0, 4 * 148},
        {"a few points", sparse, 2, 0, sparse.size()},
        {"no scale", dense, 0, 0, dense.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept =
            ChartLineGraphView::polylineForPixelColumns(c.points, c.scaleX, c.offsetX);
        EXPECT_LE(kept.size(), c.mostKept);
        // The kept points are points of the line, in its order.
        std::size_t at = 0;
        // `at` only moves forward and steps past each match. A kept point that is invented, out of
        // order or repeated runs it to the end of the line and fails the ASSERT.
        for (const Point& p : kept) {
            while (at < c.points.size() && !(c.points[at] == p))
                ++at;
            ASSERT_LT(at, c.points.size());
            ++at;
        }
        // Without a positive scale there are no pixel columns to reduce to, so the whole line must
        // come back and the column checks are skipped.
        if (!(c.scaleX > 0)) {
            EXPECT_EQ(kept.size(), c.points.size());
            continue;
        }
        // Every column keeps its first and last point and its lowest and highest value.
        auto columnOf = [&](Point p) { return std::floor(c.scaleX * p.x + c.offsetX); };
        // The points run in order of x, so those of one column are neighbours. The inner loop
        // leaves `j` one past the column's last point, and `i = j` at the end moves on to the next
        // column.
        for (std::size_t i = 0; i < c.points.size();) {
            std::size_t j = i;
            double low = c.points[i].y, high = c.points[i].y;
            for (; j < c.points.size() && columnOf(c.points[j]) == columnOf(c.points[i]); ++j) {
                low = std::min(low, c.points[j].y);
                high = std::max(high, c.points[j].y);
            }
            std::vector<Point> column;
            for (const Point& p : kept)
                if (columnOf(p) == columnOf(c.points[i]))
                    column.push_back(p);
            // This has to stop the test: `front`, `back` and the extremes below must not be read
            // from an empty vector.
            ASSERT_FALSE(column.empty()) << "column " << columnOf(c.points[i]);
            EXPECT_EQ(column.front(), c.points[i]);
            EXPECT_EQ(column.back(), c.points[j - 1]);
            auto byY = [](Point a, Point b) { return a.y < b.y; };
            EXPECT_EQ(std::min_element(column.begin(), column.end(), byY)->y, low);
            EXPECT_EQ(std::max_element(column.begin(), column.end(), byY)->y, high);
            // One point can fill several roles, for example first and lowest, so a column may keep
            // fewer than four.
            EXPECT_LE(column.size(), 4u);
            i = j;
        }
    }
}

TEST_F(ChartLineGraphViewTest, GeometryOfFrameMarkerAndSteps) {
    auto chart = makeChart({10, 20, 30, 40, 50, 60, 70, 80});
    // Margin 13, marker 30 × 20: the frame loses 15 points of height to the marker row.
    EXPECT_EQ(chart->sideIndent(), 13);
    EXPECT_EQ(chart->arrowButton()->frame().size, (platform::Size{30, 20}));
    // Width 320 - 2 × 13 = 294 and height 300 - 2 × 13 - 15 = 259, so the border ends at y 272.
    // The graph lies another 13 inside it at top and bottom, from y 26 to 259.
    EXPECT_EQ(chart->backgroundBorderRect(), (Rect{13, 13, 294, 259}));
    EXPECT_EQ(chart->backgroundGraphRect(), (Rect{13, 26, 294, 233}));
    // Eight steps have seven gaps between them: 294 / 7 = 42. The first step stands on the left
    // edge at x 13 and the last on the right edge at 307.
    EXPECT_DOUBLE_EQ(chart->kSize(), 42);
    EXPECT_DOUBLE_EQ(chart->currentX(3), 13 + 126);
    // y grows downwards, so the lowest value has the largest y, the bottom of the graph at 259,
    // and the highest value has its top at 26.
    EXPECT_DOUBLE_EQ(chart->currentY(chart->totalMin()), 259);
    EXPECT_NEAR(chart->currentY(chart->totalMax()), 26, 1e-9);
    EXPECT_DOUBLE_EQ(chart->arrowButton()->center().y, 272 + 10 - 2);
}

TEST_F(ChartLineGraphViewTest, SnappingGoesToTheNearerStepAndHalfWayToTheLeft) {
    auto chart = makeChart({10, 20, 30, 40, 50, 60, 70, 80}); // steps 42 apart from x 13
    struct Case {
        const char* name;
        double x;
        double snapped;
    };
    // Steps 2 and 3 stand at 13 + 2 × 42 = 97 and 13 + 3 × 42 = 139, so half way is 118. That
    // exact point goes left; 118.5 already goes right.
    const Case cases[] = {
        {"on a step", 97, 97},         {"just right of a step", 100, 97},
        {"exactly half way", 118, 97}, {"just past half way", 118.5, 139},
        {"the last step", 307, 307},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(chart->pointToGo({c.x, 100}), c.snapped);
    }
    chart->moveToItemAtIndex(5);
    EXPECT_EQ(chart->arrowButton()->center().x, 13 + 210);
    EXPECT_EQ(chart->selectedIndex(), 5);
    chart->moveToItemAtIndex(8); // beyond the last step: ignored
    // Valid indexes are 0 to 7. Both calls outside them must leave the earlier choice of step 5 as
    // it was, not clamp to an end.
    chart->moveToItemAtIndex(-1);
    EXPECT_EQ(chart->selectedIndex(), 5);
}

TEST_F(ChartLineGraphViewTest, DraggingTheMarkerStaysInsideAndSnapsOnRelease) {
    auto chart = makeChart({10, 20, 30, 40, 50, 60, 70, 80});
    const double row = chart->arrowButton()->center().y;

    // A release exactly half way between steps 2 and 3 snaps left.
    auto touches = host->touchesDown({inWindow(*chart, {13, row})});
    EXPECT_TRUE(chart->isMoved());
    host->touchesMove(touches, {inWindow(*chart, {118, row})});
    // While the finger is down the marker follows it freely, even between steps; snapping waits
    // for the release.
    EXPECT_EQ(chart->arrowButton()->center().x, 118);
    EXPECT_TRUE(chart->isMoved());
    host->touchesUp(touches);
    EXPECT_EQ(chart->arrowButton()->center().x, 97);
    EXPECT_EQ(chart->selectedIndex(), 2);
    EXPECT_FALSE(chart->isMoved());

    // Past the right margin the marker stays at its last place inside, and the release snaps
    // to the last step.
    touches = host->touchesDown({inWindow(*chart, {97, row})});
    // 300 is still inside the right edge at 307 and 315 is outside it. The first move gives the
    // marker a last valid place, which the second must not change.
    host->touchesMove(touches, {inWindow(*chart, {300, row})});
    host->touchesMove(touches, {inWindow(*chart, {315, row})});
    EXPECT_EQ(chart->arrowButton()->center().x, 300);
    host->touchesUp(touches);
    EXPECT_EQ(chart->arrowButton()->center().x, 307);
    EXPECT_EQ(chart->selectedIndex(), 7);

    // Past the left margin: the same on the other side.
    touches = host->touchesDown({inWindow(*chart, {307, row})});
    host->touchesMove(touches, {inWindow(*chart, {20, row})});
    host->touchesMove(touches, {inWindow(*chart, {3, row})});
    EXPECT_EQ(chart->arrowButton()->center().x, 20);
    host->touchesUp(touches);
    EXPECT_EQ(chart->selectedIndex(), 0);
}

TEST_F(ChartLineGraphViewTest, ATapNearTheLinePicksThePointAndAFarTapPicksNothing) {
    auto chart = makeChart({10, 20, 30, 40, 50, 60, 70, 80});
    const double y3 = chart->currentY(40);
    // The tap is 5 points right of step 3 and 20 above its value, which still counts as near. It
    // has to come before `drawLine`, which picks points by the position kept in `upPoint`.
    host->tap(inWindow(*chart, {139 + 5, y3 - 20}));
    EXPECT_EQ(chart->selectedIndex(), 3);
    EXPECT_EQ(chart->upPoint(), (Point{144, y3 - 20}));
    auto context = platform::GraphicsContext::makeBitmap(chart->bounds().size, 1);
    chart->calcInitialPeakValue();
    chart->calcPeakValue();
    // The line is drawn into a separate bitmap because the test needs the return value: the points
    // picked by the last tap.
    auto picked = chart->drawLine(*context, chart->points(), platform::Color::blackColor(), {});
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], chart->points()[3]);

    // This tap is exactly at the x of step 3 but 30 points above it. Being in the right column is
    // not enough; the height counts as well.
    host->tap(inWindow(*chart, {139, y3 - 30}));
    picked = chart->drawLine(*context, chart->points(), platform::Color::blackColor(), {});
    EXPECT_TRUE(picked.empty());
}

TEST_F(ChartLineGraphViewTest, TodayOnTheSelectedStepMovesToTheBottom) {
    auto chart = makeChart({10, 20, 30, 40, 50, 60, 70, 80});
    const Rect graph = chart->backgroundGraphRect();
    // The height is measured with the chart's own font and text, so the expected position holds in
    // any language.
    const double todayHeight =
        platform::sizeWithFont(localizedString("Today"), chart->smallTextFont()).height;

    chart->moveToItemAtIndex(4);
    auto same = chart->placeTodayAndSelected(graph, 4, 4);
    ASSERT_TRUE(same.today);
    EXPECT_DOUBLE_EQ(same.today->minY(), chart->bounds().maxY() - todayHeight);
    // When both fall on one step, `selected` stays empty and only the today label is placed.
    // Callers must check each optional before using it.
    EXPECT_FALSE(same.selected);

    auto apart = chart->placeTodayAndSelected(graph, 1, 6);
    ASSERT_TRUE(apart.today && apart.selected);
    // With the graph ending at y 259, the today label starts at 282 and the selected one at 259,
    // so they keep separate rows even when far apart.
    EXPECT_DOUBLE_EQ(apart.today->minY(), graph.maxY() + 13 + 10);
    EXPECT_DOUBLE_EQ(apart.selected->minY(), graph.maxY());
    EXPECT_FALSE(apart.today->intersects(*apart.selected));

    // Neighbouring steps: the two labels stand on different rows and never overlap.
    auto close = chart->placeTodayAndSelected(graph, 4, 3);
    ASSERT_TRUE(close.today && close.selected);
    EXPECT_FALSE(close.today->intersects(*close.selected));
}

TEST_F(ChartLineGraphViewTest, DateLabelsOfADayChartComeEveryTenSteps) {
    std::vector<double> values(30);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 100 + static_cast<double>(i % 7) * 10;
    auto chart = makeChart(values);
    ASSERT_EQ(chart->countItem(), 30);
    // Without today and selected labels: the first, the last, then 9 and 19 unless they collide.
    const auto drawn = chart->bottomSignIndexes({});
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0], 0);
    for (long long index : drawn)
        EXPECT_TRUE(index == 0 || index == 29 || index == 9 || index == 19) << index;
    // Drawn labels never overlap.
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(chart->rectBottomSignForIndex(drawn[i]).intersects(
                chart->rectBottomSignForIndex(drawn[j])))
                << drawn[i] << " " << drawn[j];

    // The first and last steps of a period up to 60 days show short dates; longer ones months.
    EXPECT_EQ(chart->signStringForIndex(0),
              Formatters::shared().stringForFirstOrEndDate(test::kChartStart, true));
    // Twelve steps of 31 days make 372 days, over the limit of 60, so the flag is `false` here and
    // `true` for the 30-day chart. The last step begins 11 × 31 = 341 days after the start.
    auto year = makeChart({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 31);
    EXPECT_EQ(year->signStringForIndex(11),
              Formatters::shared().stringForFirstOrEndDate(
                  test::kChartStart.addingTimeInterval(11 * 31 * test::kChartDay), false));
}

TEST_F(ChartLineGraphViewTest, DateLabelsFollowNewItemsOverOtherSteps) {
    // Labels are kept by the dates of their steps: new balances over the same days show the
    // same labels, steps over other days or of other lengths their own.
    auto chart = makeChart({100, 200, 150, 300, 250, 400, 350});
    // Works out the label of step 3 afresh, without the chart. Steps of 7 days from day 0 put its
    // start at day 21; the end is one second short of day 28, so that it still falls on the step's
    // last day.
    auto expected = [](double startDay, double stepDays) {
        const auto begin =
            test::kChartStart.addingTimeInterval((startDay + 3 * stepDays) * test::kChartDay);
        return Formatters::shared().stringFromBeginDate(
            begin, begin.addingTimeInterval(stepDays * test::kChartDay - 1), 100);
    };
    EXPECT_EQ(chart->signStringForIndex(3), expected(0, 1));
    struct Case {
        double startDay, stepDays;
    };
    // The first case changes only the balances, the second shifts step 3 from 4 to 5 January, and
    // the third makes the steps weeks. The last returns to the first dates, so a label left over
    // from the weeks would show.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{0, 7}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.startDay << " " << c.stepDays);
        auto steps = test::cashFlowSteps({5, 6, 7, 8, 9, 10, 11}, c.stepDays);
        for (auto& step : steps) {
            // Both ends move by the same amount, which keeps the length of the step and changes
            // only its dates.
            step.date = step.date->addingTimeInterval(c.startDay * test::kChartDay);
            step.endDate = step.endDate->addingTimeInterval(c.startDay * test::kChartDay);
        }
        chart->setItemsArray(steps);
        EXPECT_EQ(chart->signStringForIndex(3), expected(c.startDay, c.stepDays));
    }
}

TEST_F(ChartLineGraphViewTest, CashFlowScaleSelectionAndFewSteps) {
    // Only negative balances: the top of the scale is 0.
    auto negative = makeChart({-50, -120, -300});
    // The top is a tiny positive number, not exactly 0, hence the two bounds. Its label must still
    // read as a plain 0.
    EXPECT_GT(negative->totalMax(), 0);
    EXPECT_LT(negative->totalMax(), 1e-30);
    EXPECT_EQ(negative->valueLabels(18).front().text, amount(0));

    // A marker beyond the last step reports step 0.
    auto chart = makeChart({10, 20, 30});
    // Only the marker is moved, to a place right of the 320-point chart, with no touch and no
    // `moveToItemAtIndex`. No step stands there, and the answer must still be a valid index.
    chart->arrowButton()->setCenter({400, chart->arrowButton()->center().y});
    EXPECT_EQ(chart->selectedIndex(), 0);

    // New items can be picked before the chart is first drawn.
    CashFlowGraphReportView fresh(Rect{0, 0, 320, 300});
    // This chart is never placed or drawn, so the step width of 42 has to follow from the frame
    // and the items alone.
    fresh.setItemsArray(test::cashFlowSteps({1, 2, 3, 4, 5, 6, 7, 8}));
    fresh.setIsiPad(false);
    fresh.moveToItemAtIndex(5);
    EXPECT_EQ(fresh.selectedIndex(), 5);
    EXPECT_EQ(fresh.arrowButton()->center().x, 13 + 5 * 42);

    // One step: one column at the left edge; none: nothing to select.
    auto one = makeChart({42});
    EXPECT_EQ(one->countItem(), 1);
    EXPECT_EQ(one->selectedIndex(), 0);
    one->moveToItemAtIndex(0);
    EXPECT_EQ(one->arrowButton()->center().x, 13);
    EXPECT_DOUBLE_EQ(one->currentX(0), 13);
    auto none = makeChart({});
    // An empty chart also reports index 0, so that index alone does not prove there is an item to
    // read. The date text is empty and drawing must cope with no points.
    EXPECT_EQ(none->selectedIndex(), 0);
    EXPECT_EQ(none->selectedIndexDateString(), "");
    drawAlone(*none);
}

// --- Bubble ------------------------------------------------------------------------------------

// The path as text: M x y, L x y, C c1x c1y c2x c2y x y.
std::string pathCommands(const Path& path) {
    std::string text;
    // Coordinates are rounded to whole numbers, so 99.9999 and 100 read the same and small errors
    // of arithmetic do not fail the text comparison.
    auto number = [](double v) {
        std::string s = std::to_string(std::lround(v));
        return s;
    };
    for (const auto& e : path.elements()) {
        if (!text.empty())
            text += " ";
        switch (e.type) {
        case Path::ElementType::MoveTo:
            text += "M" + number(e.points[0].x) + "," + number(e.points[0].y);
            break;
        case Path::ElementType::LineTo:
            text += "L" + number(e.points[0].x) + "," + number(e.points[0].y);
            break;
        case Path::ElementType::CurveTo:
            text += "C" + number(e.points[0].x) + "," + number(e.points[0].y) + " " +
                    number(e.points[1].x) + "," + number(e.points[1].y) + " " +
                    number(e.points[2].x) + "," + number(e.points[2].y);
            break;
        // None of the expected outlines contains a Z; they end at the point where they began, and
        // a path with a close command would fail.
        case Path::ElementType::Close:
            text += "Z";
            break;
        }
    }
    return text;
}

TEST_F(ChartLineGraphViewTest, BubbleOutlineForEveryPlaceOfItsArrow) {
    // Box 100..200 × 50..110, radius 10, spike half-width 10. Corners: BR, TR, TL, BL are
    // "C200,110 200,110 200,100 L200,60", "C200,50 200,50 190,50 L110,50",
    // "C100,50 100,50 100,60 L100,100", "C100,110 100,110 110,110 L190,110".
    const Rect box{100, 50, 100, 60};
    // Each corner curve uses the corner itself for both control points and ends 10 along the next
    // side. The pieces run up the right side, left along the top, down the left side and right
    // along the bottom, so any case can start at its arrow and append them in that order.
    const std::string br = "C200,110 200,110 200,100", brLine = " L200,60";
    const std::string tr = "C200,50 200,50 190,50", trLine = " L110,50";
    const std::string tl = "C100,50 100,50 100,60", tlLine = " L100,100";
    const std::string bl = "C100,110 100,110 110,110", blLine = " L190,110";
    struct Case {
        const char* name;
        Point arrow;
        std::string commands;
    };
    // The spike replaces the straight part of one side, with its feet 10 to each side of the tip:
    // x 150 gives 140 and 160. For x 105 the left foot would be at 95, outside the box, so the
    // spike takes the place of the bottom left corner and that corner is left out of the rest.
    const Case cases[] = {
        {"below, left of the rounded corner",
         {105, 130},
         "M100,60 C100,50 100,50 105,130 C100,110 100,110 110,110 " + br + brLine + " " + tr +
             trLine + " " + tl},
        {"below",
         {150, 130},
         "M110,110 C140,110 140,110 150,130 C160,110 160,110 190,110 " + br + brLine + " " + tr +
             trLine + " " + tl + tlLine + " " + bl},
        {"above",
         {150, 20},
         "M190,50 C160,50 160,50 150,20 C140,50 140,50 110,50 " + tl + tlLine + " " + bl + blLine +
             " " + br + brLine + " " + tr},
        {"level with the top, left of the box",
         {80, 50},
         "M100,60 C100,50 100,50 80,50 C100,110 100,110 110,110 " + br + brLine + " " + tr +
             trLine + " " + tl},
        {"level with the top, right of the box",
         {220, 50},
         "M200,100 C200,50 200,50 220,50 C200,50 200,50 200,60 " + tr + trLine + " " + tl + tlLine +
             " " + bl + blLine + " " + br},
        {"left",
         {80, 80},
         "M100,60 C100,70 100,70 80,80 C100,90 100,90 100,100 " + bl + blLine + " " + br + brLine +
             " " + tr + trLine + " " + tl},
        {"right",
         {220, 80},
         "M200,100 C200,90 200,90 220,80 C200,70 200,70 200,60 " + tr + trLine + " " + tl + tlLine +
             " " + bl + blLine + " " + br},
        {"inside the box: as below",
         {150, 80},
         "M110,110 C140,110 140,110 150,80 C160,110 160,110 190,110 " + br + brLine + " " + tr +
             trLine + " " + tl + tlLine + " " + bl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathCommands(ChartLineGraphView::bublePath(box, c.arrow, 10, 10)), c.commands);
    }
}

TEST_F(ChartLineGraphViewTest, BubblePlacementBelowAboveAndBesideThePoint) {
    auto chart = makeChart({10, 20, 30, 40, 50, 60, 70, 80});
    // The border: bounds inset by 13, 25 less high: 13..307 × 13..262.
    const Rect bubble{0, 0, 100, 40};
    struct Case {
        const char* name;
        Point point;
        Rect placed;
    };
    // The first place is kept if it fits. At y 240 the bubble would end at 295, past 262, so it
    // goes above: 240 - 10 - 40 = 190. At x 30 it would start at -20, so it goes right, to 30 + 10
    // = 40; at x 290 it goes left, to 290 - 10 - 100 = 180. Beside the point it is centred on its
    // height: 100 - 20 = 80.
    const Case cases[] = {
        {"below the point", {160, 100}, {110, 115, 100, 40}},
        {"above the point near the bottom", {160, 240}, {110, 190, 100, 40}},
        {"right of the point near the left edge", {30, 100}, {40, 80, 100, 40}},
        {"left of the point near the right edge", {290, 100}, {180, 80, 100, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect first = bubble;
        // The starting place is below the point: centred by half the width of 100, with its top 15
        // lower.
        first.origin = {c.point.x - 50, c.point.y + 15};
        EXPECT_EQ(chart->checkBorder(first, c.point, 10), c.placed);
    }
}

TEST_F(ChartLineGraphViewTest, BubbleOfOneCashFlowPoint) {
    auto chart = makeChart({10, 20, 30});
    auto point = chart->points()[1];
    // The chart draws the cash-flow steps themselves.
    ASSERT_TRUE(std::dynamic_pointer_cast<BudgetReportItem>(point));
    EXPECT_FALSE(point->isPast);
    const auto content = chart->bubleContent({point});
    ASSERT_EQ(content.blocks.size(), 1u);
    ASSERT_EQ(content.blocks[0].size(), 1u);
    // The amount in the title carries the "$" set in `makeChart`, unlike the labels of the scale.
    const std::string title = point->titleString();
    EXPECT_EQ(title, localizedString("FactTitle") + ": " +
                         RoundingMethods::bankingRoundingString(20, std::string("$")));
    const auto size = platform::sizeWithFont(title, chart->textFont());
    // The bubble's size follows the measured title plus fixed room of 65 and 20, so the check does
    // not depend on the width of the text or font.
    EXPECT_DOUBLE_EQ(content.size.width, size.width + 65);
    EXPECT_DOUBLE_EQ(content.size.height, size.height + 20);
    EXPECT_TRUE(chart->bubleContent({}).blocks.empty());
}

TEST_F(ChartLineGraphViewTest, ScreenshotOfTheCashFlowChartWhileDragging) {
    std::vector<double> values;
    double balance = 1200;
    for (int i = 0; i < 30; ++i) {
        // Gives a sawtooth: 900 comes in every seventh day and 35 to 83 goes out daily. The first
        // values are 1200 + 900 - 35 = 2065, then 2065 - 35 - 12 = 2018.
        balance += (i % 7 == 0 ? 900 : 0) - 35 - (i % 5) * 12;
        values.push_back(balance);
    }
    auto chart = makeChart(values);
    const double row = chart->arrowButton()->center().y;
    auto touches = host->touchesDown({inWindow(*chart, {13, row})});
    host->touchesMove(touches, {inWindow(*chart, {chart->currentX(17), row})});
    // Pending work is finished while the finger is still down, so the first picture shows the
    // drag. The second is taken only after the release has been handled.
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "cash_flow_chart_dragging");
    // The selected step's dot is drawn in red under the marker.
    auto picture = host->screenshot();
    EXPECT_TRUE(picture);
    host->touchesUp(touches);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "cash_flow_chart");
}

} // namespace
} // namespace ledrix
