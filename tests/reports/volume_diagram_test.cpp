// The volume diagram and the dot selector: dot positions and taps, angle reduction, the slice at
// the marker, the animated turn to a chosen or tapped slice on the virtual clock, zero values,
// out-of-range angles, and a diagram that goes away during a turn.
#include "reports/volume_diagram.h"

#include "reports/chart_test_support.h"

#include "platform/uikit/touch.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace ledrix {
namespace {

using platform::Point;
using platform::Rect;
constexpr double kPi = std::numbers::pi;

// Stands in as delegate for both controls and keeps what it is told in call order, so tests can
// check the last report as well as the absence of any.
class SelectionRecorder : public VolumeDiagramDelegate, public CircleSegmentControlDelegate {
public:
    void didSelectItem(const std::shared_ptr<ReportItem>& item) override { items.push_back(item); }
    void circleSegmentControlValueChanged(int index) override {
        indexes.push_back(index);
        // Reads the control's selection from inside the callback, which shows whether the report
        // comes before or after the selection changes. Without a control set, -1 is recorded.
        selectedAtReport.push_back(control ? control->selectedIndex() : -1);
    }
    std::vector<std::shared_ptr<ReportItem>> items;
    std::vector<int> indexes;
    std::vector<int> selectedAtReport;
    CircleSegmentControl* control = nullptr;
};

// Zero and negative values are kept as items, so an index into the returned list matches the
// position of the value in the braces.
std::vector<std::shared_ptr<ReportItem>> valued(std::initializer_list<double> values) {
    std::vector<std::shared_ptr<ReportItem>> items;
    for (double value : values)
        items.push_back(ReportItem::make(
            "Item " + std::to_string(items.size()), value,
            UIConfiguration::reportItemColorAtIndex(static_cast<long long>(items.size()))));
    return items;
}

class VolumeDiagramTest : public test::ChartTest {
protected:
    // The diagram is not yet in the host: tests that only ask for geometry use it as it is, while
    // those that need taps or the clock call place() first.
    std::shared_ptr<VolumeDiagram> makeDiagram(std::vector<std::shared_ptr<ReportItem>> items) {
        auto diagram = std::make_shared<VolumeDiagram>(Rect{0, 40, 320, 300}, std::move(items));
        diagram->setReportType(1);
        diagram->setDelegate(recorder);
        return diagram;
    }
    std::shared_ptr<SelectionRecorder> recorder = std::make_shared<SelectionRecorder>();
};

TEST_F(VolumeDiagramTest, DotsAreCentredAndATapReportsBeforeSelecting) {
    auto dots = std::make_shared<CircleSegmentControl>(Rect{60, 300, 200, 20});
    dots->setCount(5);
    recorder->control = dots.get();
    dots->setDelegate(recorder);
    // Five dots of 7 with gaps of 10 take 75 of the 200, which leaves 62.5 on each side. Each
    // further dot starts 17 later, so the third is at 96.5, rounded to 97.
    EXPECT_EQ(dots->rectForItemAtIndex(0), (Rect{63, 7, 7, 7})); // 62.5 rounded
    EXPECT_EQ(dots->rectForItemAtIndex(2), (Rect{97, 7, 7, 7}));
    EXPECT_EQ(dots->touchRectForItemAtIndex(4), (Rect{131, 0, 7, 20}));
    place(dots);

    host->tap({60 + 73, 305}); // between the first and second dot
    host->tap({60 + 65, 310}); // the selected dot
    EXPECT_TRUE(recorder->indexes.empty());
    // Local y is 2, above the dot drawn from 7 to 14; the tap still counts because the touch
    // rectangle spans the control's full height.
    host->tap({60 + 100, 302}); // the third dot
    ASSERT_EQ(recorder->indexes, std::vector<int>{2});
    // The selection was still 0 when the delegate heard of index 2; it changes only after the
    // callback.
    EXPECT_EQ(recorder->selectedAtReport, std::vector<int>{0});
    EXPECT_EQ(dots->selectedIndex(), 2);

    CircleSegmentControl none(Rect{0, 0, 100, 20});
    drawAlone(none); // no dots: draws nothing
}

TEST_F(VolumeDiagramTest, AnglesAreReducedIntoOneTurn) {
    struct Case {
        const char* name;
        double angle;
        double reduced;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Negative angles may need several turns added: -4π - 0.5 takes three, giving 2π - 0.5. Input
    // that is not finite becomes 0.
    for (const Case& c : {Case{"inside", 1, 1}, Case{"negative", -1, 2 * kPi - 1},
                          Case{"beyond a turn", 2 * kPi + 0.5, 0.5},
                          Case{"two turns back", -4 * kPi - 0.5, 2 * kPi - 0.5},
                          Case{"not a number", nan, 0}, Case{"infinite", inf, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(VolumeDiagram::removePeriodAngle(c.angle), c.reduced, 1e-9);
    }
    // Near 1e18 neighbouring doubles are 128 apart, about twenty turns, so no exact result can be
    // expected and just the range is checked.
    for (double huge : {1e300, -1e300, 1e18}) {
        const double reduced = VolumeDiagram::removePeriodAngle(huge);
        EXPECT_GE(reduced, 0);
        EXPECT_LE(reduced, 2 * kPi);
    }
    // The arc from 4 to 5.5 lies wholly between π and 2π; the two arcs below each have a part
    // between 0 and π.
    EXPECT_TRUE(VolumeDiagram::periodContainAngles(4, 5.5) == false);
    EXPECT_TRUE(VolumeDiagram::periodContainAngles(5.5, 1)); // through angle 0
    EXPECT_TRUE(VolumeDiagram::periodContainAngles(2, 4));
}

TEST_F(VolumeDiagramTest, GeometryOfTheMarkerAndTheSlices) {
    auto items = valued({50, 30, -5, 20});
    auto diagram = makeDiagram(items);
    EXPECT_EQ(diagram->radius(), 156);                    // min(156, 215)
    // The 93.6 is 0.6 × 156, the radius flattened by the drawing's vertical scale; the sum 228.4
    // loses its fraction.
    EXPECT_EQ(diagram->centerPoint(), (Point{160, 228})); // 300 − 93.6 + 22, cut
    EXPECT_EQ(diagram->itemValue(*items[2]), 0);          // negative counts as 0
    EXPECT_EQ(diagram->infoItemValue(*items[2]), -5);
    // The slices are sized from 50 + 30 + 0 + 20, while the informational total keeps the -5 and
    // gives 95.
    EXPECT_EQ(diagram->totalValue(), 100);
    EXPECT_EQ(diagram->infoTotalValue(), 95);
    EXPECT_EQ(diagram->showItemsCount(), 3u);
    EXPECT_EQ(diagram->showItems().size(), 3u);
    // From angle 0 the first half turn is item 0, which holds π/2.
    EXPECT_EQ(diagram->selectedItem(), items[0]);
    // The marker sits at π/2, with angles growing from the right through straight down. Turning
    // back by π moves item 0 to the upper half and brings item 1 under the marker.
    diagram->setStartAngle(-kPi);
    EXPECT_EQ(diagram->selectedItem(), items[1]); // item 1 covers [0, 0.6π)
    // The item under a point: straight down from the centre (drawn at 0.6 y) is the marker.
    EXPECT_EQ(diagram->itemAtPoint({160, 0.6 * (228 + 100)}), items[1]);
    // Straight up is 3π/2, which is the same direction as -π/2 and so falls in item 0, now
    // covering -π to 0.
    EXPECT_EQ(diagram->itemAtPoint({160, 0.6 * (228 - 100)}), items[0]);
    EXPECT_EQ(diagram->diagramItemForItem(items[3]), items[3]);
}

TEST_F(VolumeDiagramTest, SelectItemTurnsItsMiddleToTheMarkerInFifteenSteps) {
    auto items = valued({50, 30, 20});
    auto diagram = makeDiagram(items);
    place(diagram);
    // Putting the diagram in the host has already reported the first selection; back() on an empty
    // list would be undefined.
    ASSERT_EQ(recorder->items.back(), items[0]);
    const double start = diagram->storedStartAngle();

    diagram->selectItem(items[2]); // middle at 1.8π: a turn of −1.3π, or +0.7π the short way
    EXPECT_TRUE(diagram->isRotation());
    // The first of the fifteen steps is taken inside selectItem itself, before the clock moves, so
    // the difference is exactly one step.
    const double step = diagram->storedStartAngle() - start;
    EXPECT_NEAR(step, 0.7 * kPi / 15, 1e-9);
    // The second step waits about 0.1 s: nothing moves by 0.099, and it has happened by 0.1005.
    // From then on each millisecond brings one step.
    host->advance(0.099);
    EXPECT_NEAR(diagram->storedStartAngle(), start + step, 1e-9);
    host->advance(0.0015);
    EXPECT_NEAR(diagram->storedStartAngle(), start + 2 * step, 1e-9);
    for (int done = 3; done <= 15; ++done)
        host->advance(0.001);
    EXPECT_NEAR(diagram->storedStartAngle(), start + 15 * step, 1e-9);
    // One more millisecond after the fifteenth step lets the turn end; the further second below
    // shows that no late step overshoots the target.
    host->advance(0.001);
    EXPECT_FALSE(diagram->isRotation());
    host->advance(1);
    host->runUntilIdle();
    EXPECT_NEAR(diagram->storedStartAngle(), start + 0.7 * kPi, 1e-9);
    EXPECT_EQ(diagram->selectedItem(), items[2]);
    EXPECT_EQ(recorder->items.back(), items[2]);

    // An item without a value is not turned to; the delegate hears the current slice.
    auto zero = ReportItem::make("Zero", 0, platform::Color::redColor());
    diagram->selectItem(zero);
    EXPECT_FALSE(diagram->isRotation());
    EXPECT_EQ(recorder->items.back(), items[2]);
}

TEST_F(VolumeDiagramTest, ATapTurnsTheTappedSliceToTheMarker) {
    auto items = valued({50, 30, 20});
    auto diagram = makeDiagram(items);
    place(diagram);
    // Straight up from the centre, on the top face: item 1 (π … 1.6π) holds 1.5π.
    const Point top{160, 40 + 0.6 * (228 - 100)};
    // itemAtPoint takes the diagram's own coordinates, so the 40 of the frame's origin, which the
    // host's tap needs, is left out here.
    ASSERT_EQ(diagram->itemAtPoint({160, 0.6 * (228 - 100)}), items[1]);
    host->tap(top);
    host->advance(2);
    host->runUntilIdle();
    EXPECT_EQ(diagram->selectedItem(), items[1]);
    EXPECT_EQ(recorder->items.back(), items[1]);

    // Dragging turns by the angle swept around the centre.
    const double before = diagram->storedStartAngle();
    // The finger goes down at angle 0, right of the centre, and moves to π/2, straight below it.
    // The vertical distance is scaled by 0.6 to match the flattened drawing.
    auto touches = host->touchesDown({{160 + 100, 40 + 0.6 * 228}});
    host->touchesMove(touches, {{160, 40 + 0.6 * (228 + 100)}});
    host->touchesUp(touches);
    host->advance(1);
    // A second after the release the angle is still where the drag left it; the diagram does not
    // turn on to centre a slice.
    EXPECT_NEAR(diagram->storedStartAngle(), before + kPi / 2, 1e-9);
}

TEST_F(VolumeDiagramTest, ZeroValuesDrawNothingAndTellNothing) {
    auto diagram = makeDiagram(valued({0, -3, 0}));
    EXPECT_FALSE(diagram->drawDiagram());
    auto picture = drawAlone(*diagram);
    // All three points would lie on the top face of a drawn cylinder: its centre, a point towards
    // the front and one 100 to the left.
    for (Point p : {Point{160, 137}, Point{160, 200}, Point{60, 137}})
        EXPECT_EQ(pixel(*picture, p.x, p.y).alpha, 0);
    EXPECT_TRUE(recorder->items.empty());
    EXPECT_EQ(diagram->selectedItem(), nullptr);
    EXPECT_EQ(diagram->itemAtPoint({160, 100}), nullptr);
    diagram->selectItem(diagram->items()[0]);
    // Drawing reported nothing, so this entry comes from selectItem, which tells the delegate even
    // when there is no current slice. Delegates must therefore accept null.
    EXPECT_EQ(recorder->items.back(), nullptr);
}

TEST_F(VolumeDiagramTest, ASingleValueIsAWholeSelectedCylinder) {
    // The zero item comes first, so the selection has to skip it rather than take index 0.
    auto items = valued({0, 40});
    auto diagram = makeDiagram(items);
    auto picture = drawAlone(*diagram);
    EXPECT_EQ(recorder->items.back(), items[1]);
    // The top face around the centre and the side under its front edge are painted.
    EXPECT_GT(pixel(*picture, 160, 0.6 * 228).alpha, 0.9);
    // The top face's front edge is at 0.6 × 384 = 230.4; this point, at 242.4, is 12 below it, on
    // the side.
    EXPECT_GT(pixel(*picture, 160, 0.6 * (228 + 156 + 20)).alpha, 0.9);
    EXPECT_GT(pixel(*picture, 40, 0.6 * (228 + 20)).alpha, 0.9);
}

TEST_F(VolumeDiagramTest, HugeAndUndefinedAnglesAreRefusedOrReduced) {
    auto items = valued({50, 30, 20});
    auto diagram = makeDiagram(items);
    diagram->setStartAngle(std::nan(""));
    EXPECT_EQ(diagram->storedStartAngle(), 0);
    diagram->setStartAngle(1e300);
    const double reduced = diagram->startAngle();
    EXPECT_GE(reduced, 0);
    EXPECT_LT(reduced, 2 * kPi);
    EXPECT_NE(diagram->selectedItem(), nullptr);
    place(diagram);
    // The turn can only work from a reduced angle: adding a step to 1e300 would leave the double
    // unchanged and item 1 would never reach the marker.
    diagram->selectItem(items[1]);
    host->advance(1);
    EXPECT_TRUE(std::isfinite(diagram->storedStartAngle()));
    EXPECT_EQ(diagram->selectedItem(), items[1]);
}

TEST_F(VolumeDiagramTest, ATurnStopsWhenTheDiagramGoesAway) {
    auto diagram = makeDiagram(valued({50, 30, 20}));
    place(diagram);
    diagram->selectItem(diagram->items()[2]);
    // Stops the clock after the second of fifteen steps, so the turn still has work due when its
    // objects go away.
    host->advance(0.1005);
    // The delegate goes first, then the diagram leaves its superview and the test's pointer is
    // dropped. No expectation follows: the test passes if running the clock on does no harm.
    recorder.reset();
    diagram->removeFromSuperview();
    diagram.reset();
    host->advance(1);
    host->runUntilIdle();
}

TEST_F(VolumeDiagramTest, Screenshot) {
    auto expenses = test::householdExpenses();
    auto diagram = std::make_shared<VolumeDiagram>(
        Rect{0, 40, 320, 300}, VolumeDiagram::Items(expenses.begin(), expenses.end()));
    diagram->setIsPlan(false);
    diagram->setStartAngle(-0.4);
    place(diagram);
    // The picture is written only on request; otherwise the test just exercises building and
    // placing a diagram with the household data.
    test::writeScreenshotIfAsked(*host, "chart_volume");
}

} // namespace
} // namespace ledrix
