// The bar graphs of plan against actual and of assets and liabilities: the value axis, the rows
// and bars laid out over the work rectangle, the scale that only grows, a zero scale, and touches
// that reach the delegate with the row's item.
#include "reports/line_graph_view.h"

#include "reports/chart_test_support.h"

#include "logic/rules/rounding_methods.h"

#include "platform/graphics/text.h"
#include "platform/uikit/image_view.h"

#include <cmath>
#include <functional>
#include <tuple>

namespace ledrix {
namespace {

using platform::Rect;

// One recorder serves both kinds of graph and keeps the items in the order of the calls, so a test
// can check their number as well as their identity.
class Recorder : public PlanActualGraphViewDelegate, public AssetsLiabilitiesGraphViewDelegate {
public:
    void onPlanActualItemClick(const std::shared_ptr<DiagramReportItem>& item) override {
        planActual.push_back(item);
    }
    void onAssetsLiabilitiesItemClick(const std::shared_ptr<ReportItem>& item) override {
        assets.push_back(item);
    }
    std::vector<std::shared_ptr<DiagramReportItem>> planActual;
    std::vector<std::shared_ptr<ReportItem>> assets;
};

std::shared_ptr<DiagramReportItem> node(const std::string& name, double plan, double fact,
                                        bool income = false) {
    auto item = DiagramReportItem::make(name, platform::Color::blueColor());
    item->planValue = plan;
    item->factValue = fact;
    item->isIncome = income;
    return item;
}

class LineGraphViewTest : public test::ChartTest {};

// The 30 points under the work rectangle hold the labels, alternately 5 and 15 below its bottom.
// With indent 10 and a scale of 900 the rectangle is 300 wide: "300" and "600" are centred on x
// 110 and 210, "900" ends at 310 and the symbol ends at the view's edge, 320.
TEST_F(LineGraphViewTest, AxisLabelsSitUnderTheTicksOfTheThirds) {
    const platform::Font font = platform::Font::boldSystemFontOfSize(13);
    // Label origins depend on the text width, so the expected ones are measured in this same bold
    // font of size 13.
    auto widthOf = [&](const std::string& text) {
        return platform::sizeWithFont(text, font).width;
    };
    auto amount = [](double value) { return RoundingMethods::bankingRoundingString(value, ""); };
    const std::string symbol = app->defaultCurrencySymbol().value_or("");
    ASSERT_FALSE(symbol.empty());

    struct Case {
        const char* name;
        double indent;
        float maxValue;
    };
    // A scale of 0 must still give all five labels, the four amounts being the formatted zero.
    // Thirds of 1000 are not whole, so that case also covers the rounding of the text.
    for (const Case& c : {Case{"empty graph", 0, 0}, Case{"thirds of 900", 10, 900},
                          Case{"thirds of 1000", 5, 1000}}) {
        SCOPED_TRACE(c.name);
        LineGraphView graph(Rect{0, 0, 320, 400});
        graph.setIndent(c.indent);
        graph.setMaxValue(c.maxValue);
        const Rect work = graph.workRect();
        EXPECT_EQ(work, (Rect{c.indent, c.indent, 320 - 2 * c.indent, 370 - 2 * c.indent}));
        const double x = work.origin.x, w = work.size.width, bottom = work.maxY();
        const auto labels = graph.axisLabels();
        ASSERT_EQ(labels.size(), 5u);
        const std::string third = amount(c.maxValue / 3.0),
                          twoThirds = amount(2 * c.maxValue / 3.0), full = amount(c.maxValue);
        EXPECT_EQ(labels[0].text, amount(0));
        EXPECT_EQ(labels[0].origin, (platform::Point{x - c.indent + 1, bottom + 5}));
        EXPECT_EQ(labels[1].text, third);
        EXPECT_EQ(labels[1].origin, (platform::Point{x + w / 3 - widthOf(third) / 2, bottom + 15}));
        EXPECT_EQ(labels[2].text, twoThirds);
        EXPECT_EQ(labels[2].origin,
                  (platform::Point{x + 2 * w / 3 - widthOf(twoThirds) / 2, bottom + 5}));
        EXPECT_EQ(labels[3].text, full);
        EXPECT_EQ(labels[3].origin, (platform::Point{x + w - widthOf(full), bottom + 15}));
        EXPECT_EQ(labels[4].text, symbol);
        EXPECT_EQ(labels[4].origin,
                  (platform::Point{x + w + c.indent - widthOf(symbol), bottom + 5}));
    }
    EXPECT_EQ(amount(300), RoundingMethods::bankingRoundingString(900 / 3.0, ""));
}

TEST_F(LineGraphViewTest, PlanActualRowsAndBarsFollowTheScale) {
    // Work rectangle 320 × 440: three rows spread with gaps of 56.75, rounded half away from 0.
    auto food = node("Food", 500, 800);
    auto rent = node("Rent", 1000, 400);
    auto salary = node("Salary", 600, 700, true);
    PlanActualGraphView graph(Rect{0, 0, 320, 470}, {food, rent, salary});
    drawAlone(graph);
    EXPECT_FLOAT_EQ(graph.maxValue(), 1000);

    struct Case {
        std::size_t index;
        Rect row, fact, plan;
        bool red;
    };
    const Case cases[] = {
        {0, {0, 57, 320, 71}, {1, 87, 254, 20}, {1, 107, 159, 20}, true},    // expense over plan
        {1, {0, 185, 320, 71}, {1, 215, 127, 20}, {1, 235, 318, 20}, false}, // under plan
        {2, {0, 312, 320, 71}, {1, 342, 223, 20}, {1, 362, 191, 20}, false}, // income over plan
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto geometry = graph.rowGeometry(c.index);
        EXPECT_EQ(geometry.row, c.row);
        EXPECT_EQ(geometry.factBar, c.fact);
        EXPECT_EQ(geometry.planBar, c.plan);
        EXPECT_EQ(geometry.factOverPlan, c.red);
        // The row's rectangle is also written into the item, which is where the touch test reads
        // it.
        EXPECT_EQ(graph.items()[c.index]->rect, c.row);
    }

    // The bars in their colours (at three quarters over the row's dark ground): red for the
    // expense over its plan, green for the income.
    auto picture = drawAlone(graph);
    // Both sampled points lie halfway up an actual bar and short of its end: y 97 in Food's 87 to
    // 107, and y 352 in Salary's 342 to 362.
    const auto red = pixel(*picture, 230, 97);
    EXPECT_GT(red.red, 0.7);
    EXPECT_LT(red.green, 0.3);
    const auto green = pixel(*picture, 200, 352);
    EXPECT_GT(green.green, 0.5);
    EXPECT_LT(green.red, 0.3);

    // Smaller items keep the scale: their bars come out shorter than full width.
    graph.setItems({node("Gifts", 100, 50)});
    drawAlone(graph);
    EXPECT_FLOAT_EQ(graph.maxValue(), 1000);
    // 100 of the kept 1000 gives 31.8, rounded to 32. A scale fitted anew to these items would
    // give the full 318.
    EXPECT_EQ(graph.rowGeometry(0).planBar.size.width, std::round(318 * 0.1));
}

// With a scale of 0 a bar's share of it would be a division by zero, so the widths have to come
// out as plain zeros. The plan of -5 shows that a negative value does not move the scale.
TEST_F(LineGraphViewTest, AZeroScaleDrawsEmptyRowsWithoutBars) {
    PlanActualGraphView graph(Rect{0, 0, 320, 300}, {node("Food", 0, 0), node("Car", -5, 0)});
    auto picture = drawAlone(graph);
    EXPECT_FLOAT_EQ(graph.maxValue(), 0);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto geometry = graph.rowGeometry(i);
        EXPECT_EQ(geometry.factBar.size.width, 0);
        EXPECT_EQ(geometry.planBar.size.width, 0);
    }
    // Where a bar would start there is only the row's dark background.
    const auto row = graph.rowGeometry(0).row;
    // Offsets 40 and 60 are the middles of the bands of the actual bar and the plan bar. Equal
    // colours at x 200 and 310 mean that no bar ends between them.
    EXPECT_EQ(pixel(*picture, 200, row.origin.y + 40), pixel(*picture, 310, row.origin.y + 40));
    EXPECT_EQ(pixel(*picture, 200, row.origin.y + 60), pixel(*picture, 310, row.origin.y + 60));

    AssetsLiabilitiesGraphView assets(Rect{0, 0, 320, 300},
                                      {ReportItem::make("Cash", 0, platform::Color::redColor())});
    drawAlone(assets);
    EXPECT_EQ(assets.rowGeometry(0).bar.size.width, 0);
}

// Each row takes 50 of the height though its rectangle is 40 high, so the tops are 62.5 apart and
// keep their fractions. The bars use the whole width: 1000 of 3000 gives 100 of 300, and -20 gives
// nothing.
TEST_F(LineGraphViewTest, AssetsLiabilitiesRowsAreSpreadUnrounded) {
    auto assets = ReportItem::make("Assets", 3000, platform::Color::greenColor());
    auto debts = ReportItem::make("Liabilities", 1000, platform::Color::redColor());
    auto none = ReportItem::make("Other", -20, platform::Color::redColor());
    AssetsLiabilitiesGraphView graph(Rect{0, 0, 300, 230}, {assets, debts, none});
    drawAlone(graph);
    // Work height 200: gap (200 − 150) / 4 = 12.5.
    EXPECT_EQ(graph.rowGeometry(0).row, (Rect{0, 12.5, 300, 40}));
    EXPECT_EQ(graph.rowGeometry(1).row, (Rect{0, 75, 300, 40}));
    EXPECT_EQ(graph.rowGeometry(2).row, (Rect{0, 137.5, 300, 40}));
    EXPECT_EQ(graph.rowGeometry(0).bar.size.width, 300);
    EXPECT_EQ(graph.rowGeometry(1).bar.size.width, 100);
    EXPECT_EQ(graph.rowGeometry(2).bar.size.width, 0);
    EXPECT_EQ(debts->rect, (Rect{0, 75, 300, 40}));
}

// The contrast ratio of two opaque colours (relative luminance, as for readable text).
double contrast(const platform::Color& a, const platform::Color& b) {
    auto luminance = [](const platform::Color& c) {
        auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
    };
    const double x = luminance(a), y = luminance(b);
    // Taking the larger luminance first makes the order of the arguments irrelevant, and the 0.05
    // keeps black from dividing by zero. White on black gives 1.05 / 0.05 = 21, and equal colours
    // give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The rows' white names and figures and their half-white "Details >" stand out from the ground
// they are drawn on (the graph over the report background) by at least 3:1.
TEST_F(LineGraphViewTest, RowTextsAreReadableOnTheirGround) {
    auto withDetails = [](auto item) {
        item->items.push_back(ReportItem::make("Part", 1, platform::Color::redColor()));
        return item;
    };
    auto planActual = std::make_shared<PlanActualGraphView>(
        Rect{0, 0, 303, 363}, PlanActualGraphView::Items{withDetails(node("Income", 0, 10, true)),
                                                         withDetails(node("Expenses", 0, 5))});
    auto assets = std::make_shared<AssetsLiabilitiesGraphView>(
        Rect{0, 0, 303, 363},
        AssetsLiabilitiesGraphView::Items{
            withDetails(ReportItem::make("Assets", 1000, platform::Color::blueColor())),
            withDetails(ReportItem::make("Liabilities", 10, platform::Color::redColor()))});
    auto background = UIConfiguration::reportBackgroundViewWithFrame(Rect{0, 0, 303, 363});
    // The graphs are held here as plain views, so each brings a function that reads its rows. It
    // is called only after drawRect, when the rows have been laid out.
    for (const auto& [name, graph, rowOf] :
         {std::tuple<const char*, std::shared_ptr<platform::View>, std::function<Rect(int)>>{
              "plan and actual", planActual, [&](int i) { return planActual->rowGeometry(i).row; }},
          {"assets and liabilities", assets, [&](int i) { return assets->rowGeometry(i).row; }}}) {
        SCOPED_TRACE(name);
        auto context = platform::GraphicsContext::makeBitmap(graph->bounds().size, 2);
        // The background has to go in first, since drawn later it would cover the rows. The
        // sampled ground is then the graph's colour over the background.
        context->drawImage(*background->image(), background->bounds());
        graph->drawRect(*context, graph->bounds());
        auto picture = context->makeImage();
        for (int i = 0; i < 2; ++i) {
            // Beside the texts, past the end of the short bars.
            const Rect row = rowOf(i);
            const platform::Color ground = pixel(*picture, row.maxX() - 60, row.minY() + 10);
            const platform::Color white = platform::Color::whiteColor();
            // Half-white over the ground is the mean of the two: a ground channel of 0.2 gives
            // 0.6.
            const platform::Color halfWhite = platform::Color::rgba(
                (1 + ground.red) / 2, (1 + ground.green) / 2, (1 + ground.blue) / 2);
            EXPECT_GE(contrast(white, ground), 3) << i;
            EXPECT_GE(contrast(halfWhite, ground), 3) << i;
        }
    }
}

// Five rows need 355, so the gap is (300 - 355) / 6, about -9. Row 0 ends near 62 while row 1
// starts near 53, and row 2 starts near 115, before row 1 ends near 124. The first two taps
// therefore each fall on two rows, and the earlier item must win. The last row ends near 309,
// above the tap at 325.
TEST_F(LineGraphViewTest, ATouchReportsTheFirstRowUnderIt) {
    auto recorder = std::make_shared<Recorder>();
    auto first = node("Food", 100, 100);
    auto second = node("Rent", 100, 100);
    // 71 × 5 rows in a work height of 300: the rows overlap.
    auto crowded = std::make_shared<PlanActualGraphView>(
        Rect{0, 0, 320, 330}, PlanActualGraphView::Items{first, second, node("A", 1, 1),
                                                         node("B", 1, 1), node("C", 1, 1)});
    crowded->setDelegate(recorder);

    // Before the first drawing no row can be hit.
    crowded->touchesBegan({}, platform::Event({}, 0));
    EXPECT_TRUE(recorder->planActual.empty());

    // The items' rectangles are set by drawing, so they are read only after the view is placed.
    place(crowded);
    const Rect row0 = first->rect, row1 = second->rect;
    ASSERT_LT(row1.minY(), row0.maxY()); // they overlap
    host->tap({160, (row1.minY() + row0.maxY()) / 2});
    host->tap({160, row1.maxY() - 2});
    host->tap({160, 325}); // under the rows: nothing
    ASSERT_EQ(recorder->planActual.size(), 2u);
    EXPECT_EQ(recorder->planActual[0], first);
    EXPECT_EQ(recorder->planActual[1], second);
    // Left on the host, this view would share the area tapped below with the next graph.
    crowded->removeFromSuperview();

    auto items = test::householdAssetsLiabilities();
    auto graph = std::make_shared<AssetsLiabilitiesGraphView>(Rect{0, 20, 320, 460}, items);
    graph->setDelegate(recorder);
    place(graph);
    // This graph starts at y 20, so the centre of the row has to be converted out of the view's
    // own coordinates before the tap.
    host->tap(graph->convertPointToView(items[1]->rect.center(), nullptr));
    ASSERT_EQ(recorder->assets.size(), 1u);
    EXPECT_EQ(recorder->assets[0], items[1]);

    // A delegate that is gone is not called.
    recorder.reset();
    // No expectation follows: the tap has only to return after the test has let go of its one
    // reference to the recorder.
    host->tap(graph->convertPointToView(items[0]->rect.center(), nullptr));
}

// Expects nothing about the drawing. The first two graphs are removed before the next is placed,
// so each picture shows one graph.
TEST_F(LineGraphViewTest, Screenshots) {
    auto planActual =
        std::make_shared<PlanActualGraphView>(Rect{0, 20, 320, 460}, test::householdPlanActual());
    planActual->setIndent(5);
    place(planActual);
    test::writeScreenshotIfAsked(*host, "chart_plan_actual");
    planActual->removeFromSuperview();

    // A height of 430, less 30 for the axis and 5 for the indent on both sides, leaves 390. Five
    // rows of 71 need 355, so they do not overlap.
    auto drillDown = std::make_shared<PlanActualGraphView>(Rect{0, 20, 320, 86 * 5}, [] {
        auto roots = test::householdPlanActual();
        PlanActualGraphView::Items items;
        // The children are held as ReportItem, and the unchecked cast is valid only while the
        // household data builds them as DiagramReportItem.
        for (const auto& item : roots[1]->items)
            items.push_back(std::static_pointer_cast<DiagramReportItem>(item));
        // Resizing would pad a shorter list with null items, so this root needs at least five
        // children.
        items.resize(5);
        return items;
    }());
    drillDown->setIndent(5);
    place(drillDown);
    test::writeScreenshotIfAsked(*host, "chart_plan_actual_drill_down");
    drillDown->removeFromSuperview();

    auto assets = std::make_shared<AssetsLiabilitiesGraphView>(Rect{0, 20, 320, 460},
                                                               test::householdAssetsLiabilities());
    assets->setIndent(5);
    place(assets);
    test::writeScreenshotIfAsked(*host, "chart_assets_liabilities");
}

} // namespace
} // namespace ledrix
