// The pie diagram and the drawn chart buttons: slice angles, gaps, percentages and labels, the
// total in the ring, the slice under the marker, turning by drag and by the animated tap on the
// virtual clock, a zero total, angles that are huge or not numbers, and a diagram or delegate
// that goes away during a turn.
#include "reports/report_diagram.h"

#include "reports/chart_test_support.h"

#include "store/text_lookup.h"

#include "platform/uikit/touch.h"

#include <cmath>
#include <numbers>

namespace ledrix {
namespace {

using platform::Point;
using platform::Rect;
constexpr double kPi = std::numbers::pi;

// Keeps every slice the diagram reports, in order, so tests can look at the latest call or count
// them. Null entries are kept too, since a diagram with nothing under the marker reports null.
class SliceRecorder : public UIReportDiagramDelegate {
public:
    void reportDiagram(const std::shared_ptr<DiagramReportItem>& slice) override {
        reported.push_back(slice);
    }
    void selectedItem(const std::shared_ptr<DiagramReportItem>& slice, UIReportDiagram&) override {
        selected.push_back(slice);
    }
    std::vector<std::shared_ptr<DiagramReportItem>> reported;
    std::vector<std::shared_ptr<DiagramReportItem>> selected;
};

// Builds items named "Item 0", "Item 1" and so on, with the plan at twice the fact. Switching to
// the plan therefore doubles the totals but leaves the shares as they were, and negative facts
// give negative plans.
std::vector<std::shared_ptr<DiagramReportItem>> slicesOf(std::initializer_list<double> facts) {
    std::vector<std::shared_ptr<DiagramReportItem>> items;
    int i = 0;
    for (double fact : facts) {
        auto item = DiagramReportItem::make("Item " + std::to_string(i),
                                            UIConfiguration::reportItemColorAtIndex(i));
        ++i;
        item->factValue = fact;
        item->planValue = fact * 2;
        items.push_back(item);
    }
    return items;
}

// The angle of `point` around `centre`, in [0, 2π).
double directionOf(Point centre, Point point) {
    // atan2 returns values from -π to π, so negative ones are lifted by a full turn. As y grows
    // downwards, angles run clockwise on the screen: a point below the centre lies at π/2, one
    // above it at 3π/2.
    double angle = std::atan2(point.y - centre.y, point.x - centre.x);
    return angle < 0 ? angle + 2 * kPi : angle;
}

// The slice whose ring segment holds `angle`.
std::shared_ptr<DiagramReportItem> sliceAtAngle(const UIReportDiagram& diagram, double angle) {
    // A slice may run past a full turn. One that starts at 3π/2 and sweeps π ends at 5π/2, so the
    // direction π/4 is found only as 9π/4; hence the added turns. The end is excluded, so a shared
    // edge belongs to the slice that starts there.
    for (const auto& entry : diagram.sliceLayout())
        for (double a : {angle, angle + 2 * kPi, angle + 4 * kPi})
            if (entry.startAngle <= a && a < entry.startAngle + entry.sweep)
                return entry.slice;
    return nullptr;
}

class ReportDiagramTest : public test::ChartTest {
protected:
    std::shared_ptr<UIReportDiagram>
    makeDiagram(std::vector<std::shared_ptr<DiagramReportItem>> items) {
        auto diagram = std::make_shared<UIReportDiagram>(Rect{0, 0, 320, 300});
        diagram->setItems(std::move(items));
        diagram->setDelegate(recorder);
        return diagram;
    }
    std::shared_ptr<SliceRecorder> recorder = std::make_shared<SliceRecorder>();
};

// The layout is computed without placing the diagram in a window, so angles and labels can be
// checked as plain numbers.
TEST_F(ReportDiagramTest, SlicesAnglesPercentagesAndLabels) {
    // Five equal items: 72° each with gaps, labelled " 20.0%" at the outer edge of their middle.
    auto diagram = makeDiagram(slicesOf({10, 10, 10, 10, 10}));
    // The frame is 320 by 300: the centre lies at half the width and 5 below half the height. With
    // a radius of 135 the ring ends at 155 + 135 = 290, which is where the marker is expected in
    // the next test.
    EXPECT_EQ(diagram->ringRadius(), 135);
    EXPECT_EQ(diagram->ringCentre(), (Point{160, 155}));
    auto layout = diagram->sliceLayout();
    ASSERT_EQ(layout.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(layout[i].startAngle, 2 * kPi / 5 * static_cast<double>(i), 1e-9);
        EXPECT_NEAR(layout[i].sweep, 2 * kPi / 5, 1e-9);
        EXPECT_DOUBLE_EQ(layout[i].outerGap, 0.012217305);
        EXPECT_DOUBLE_EQ(layout[i].innerGap, 0.015707964);
        EXPECT_EQ(layout[i].label, " 20.0%");
        const double middle = 2 * kPi / 5 * (static_cast<double>(i) + 0.5);
        // The label origin lies 10 to the left of and 10 above the point on the outer edge, hence
        // 150 and 145 instead of 160 and 155. For the first slice the middle is 36°, which gives
        // about (259.2, 224.4).
        EXPECT_NEAR(layout[i].labelOrigin.x, 150 + 135 * std::cos(middle), 1e-9);
        EXPECT_NEAR(layout[i].labelOrigin.y, 145 + 135 * std::sin(middle), 1e-9);
    }

    // Under 2 % no label; at most 0.5 % (the collected small items here) no gaps.
    struct Case {
        // Each pair adds up to 1000, so the small value is its share in tenths of a percent: 60 is
        // 6.0 %, 15 is 1.5 % and 4 is 0.4 %. The three cases fall on the two sides of both limits.
        // The space before "6.0%" remains from the missing name.
        std::initializer_list<double> values;
        const char* smallLabel;
        bool smallHasGaps;
    };
    for (const Case& c :
         {Case{{940, 60}, " 6.0%", true}, Case{{985, 15}, "", true}, Case{{996, 4}, "", false}}) {
        diagram->setItems(slicesOf(c.values));
        layout = diagram->sliceLayout();
        ASSERT_EQ(layout.size(), 2u);
        SCOPED_TRACE(layout[1].percent);
        EXPECT_GT(layout[0].outerGap, 0);
        EXPECT_EQ(layout[1].label, c.smallLabel);
        EXPECT_EQ(layout[1].outerGap > 0, c.smallHasGaps);
        EXPECT_EQ(layout[1].innerGap > 0, c.smallHasGaps);
    }

    // With names: "Food 31.0%".
    auto food = slicesOf({31, 69});
    food[0]->name = "Food";
    diagram->setItems(food);
    diagram->setShowName(true);
    // Food was given first but is found at index 1, because the slices are laid out from the
    // largest share down and 69 comes before 31.
    EXPECT_EQ(diagram->sliceLayout()[1].label, "Food 31.0%");
}

// Two totals exist side by side, and they differ as soon as a value is negative: 300 + 100 = 400
// for the shares, 300 + 100 - 50 = 350 for the centre.
TEST_F(ReportDiagramTest, TotalsAndTheSliceUnderTheMarker) {
    auto items = slicesOf({300, 100, -50});
    auto diagram = makeDiagram(items);
    EXPECT_DOUBLE_EQ(diagram->getTotal(), 400);      // the shares ignore negative values
    EXPECT_DOUBLE_EQ(diagram->getClearTotal(), 350); // the centre shows the plain sum
    diagram->changeValue(true);
    EXPECT_DOUBLE_EQ(diagram->getClearTotal(), 700);
    diagram->changeValue(false);

    place(diagram);
    // The arrow sits on the bottom edge of the ring; the first slice (3/4) covers it.
    EXPECT_EQ(diagram->arrowButton()->center(), (Point{160, 290}));
    EXPECT_FALSE(diagram->arrowButton()->isHidden());
    // No touch has happened yet; placing the diagram is enough for it to report the slice that
    // lies under the marker.
    ASSERT_FALSE(recorder->reported.empty());
    EXPECT_EQ(recorder->reported.back()->name, items[0]->name);
    EXPECT_EQ(recorder->selected.back()->name, items[0]->name);
    EXPECT_EQ(diagram->selectedIndex(), 0u);

    // The collected slice carries no item's name: its index is the count of the items.
    auto household = test::householdExpenses();
    diagram->setItems(household);
    auto layout = diagram->sliceLayout();
    const auto others = std::find_if(layout.begin(), layout.end(), [](const auto& entry) {
        return entry.slice->name == localizedString("OtherTitle");
    });
    ASSERT_NE(others, layout.end());
    // The marker is at the bottom, at angle π/2. Subtracting the middle of the slice, measured
    // while the start is still 0, gives the rotation that brings that middle under it. The result
    // may be negative.
    diagram->setStart(kPi / 2 - (others->startAngle + others->sweep / 2));
    diagram->setNeedsDisplay();
    host->runUntilIdle();
    EXPECT_EQ(recorder->reported.back()->name, localizedString("OtherTitle"));
    EXPECT_EQ(diagram->selectedIndex(), household.size());

    // changeValue keeps the rotation and switches the slices to the plan.
    const double start = diagram->start();
    diagram->changeValue(true);
    host->runUntilIdle();
    EXPECT_EQ(diagram->start(), start);
    // The plan values are grouped on their own, so the number of slices is compared with the
    // plan's items and not with the layout from before the switch.
    EXPECT_EQ(diagram->sliceLayout().size(), diagram->planItems().size());
    // fmod keeps the sign of its argument, so one call isn't enough for a negative start: -π/2
    // becomes 3π/2 by adding a turn, and the outer fmod brings a start that was already positive
    // back below 2π.
    EXPECT_NEAR(diagram->sliceLayout()[0].startAngle,
                std::fmod(std::fmod(start, 2 * kPi) + 2 * kPi, 2 * kPi), 1e-12);
}

// A drag turns the diagram by the change of the finger's direction around the centre, not by the
// distance it covers.
TEST_F(ReportDiagramTest, DraggingAQuarterTurnRaisesTheStartByAQuarter) {
    auto diagram = makeDiagram(slicesOf({30, 20, 10}));
    place(diagram);
    const Point centre = diagram->getEllipseCentre();
    auto onCircle = [&](double angle) {
        return Point{centre.x + 80 * std::cos(angle), centre.y + 80 * std::sin(angle)};
    };
    auto turn = [&](double from, double to) {
        auto touches = host->touchesDown({onCircle(from)});
        // A quarter turn is made of ten moves of 9° each, so the result is the sum of small
        // differences and an error in a single one would show in the final angle.
        for (int step = 1; step <= 10; ++step)
            host->touchesMove(touches, {onCircle(from + (to - from) * step / 10)});
        host->touchesUp(touches);
        host->runUntilIdle();
    };
    const std::size_t reportsBefore = recorder->reported.size();
    turn(0, kPi / 2); // clockwise on the screen
    EXPECT_NEAR(diagram->start(), kPi / 2, 1e-9);
    EXPECT_GE(recorder->reported.size(), reportsBefore + 10); // each move reports at once
    turn(kPi / 2, 0);
    EXPECT_NEAR(diagram->start(), 0, 1e-9);

    // A move through the centre turns nothing; no animation follows a drag.
    auto touches = host->touchesDown({onCircle(0)});
    // At the centre itself a point has no direction, so this move offers no angle to turn by. The
    // second that passes afterwards would reveal an animation started by lifting the finger.
    host->touchesMove(touches, {centre});
    host->touchesUp(touches);
    host->advance(1);
    EXPECT_NEAR(diagram->start(), 0, 1e-9);
}

// The slices cover 0 to π, π to 1.6π and 1.6π to 2π. The tap above the centre is at 1.5π and hits
// the second one, while the marker at π/2 is on the first; half a turn brings the tapped point to
// the marker.
TEST_F(ReportDiagramTest, ATapTurnsTheTappedSliceUnderTheMarkerInTwentySteps) {
    auto diagram = makeDiagram(slicesOf({50, 30, 20}));
    place(diagram);
    const Point centre = diagram->getEllipseCentre();
    const Point above{centre.x, centre.y - 80};
    // Looked up before the tap, since the turn changes the start angles. The check that it isn't
    // the slice reported last makes the final comparison meaningful.
    auto tapped = sliceAtAngle(*diagram, directionOf(centre, above));
    ASSERT_TRUE(tapped);
    ASSERT_NE(recorder->reported.back(), tapped);

    host->tap(above);
    // Half a turn in twenty equal steps, so 9° each.
    const double step = kPi / 20;
    // The first step is taken with the tap itself. The second follows only after a tenth of a
    // second, so at 0.099 s nothing more has moved.
    EXPECT_NEAR(diagram->start(), step, 1e-9);
    host->advance(0.099);
    EXPECT_NEAR(diagram->start(), step, 1e-9);
    // This brings the clock to 0.1005 s, just past the second step. The remaining steps come a
    // millisecond apart, and the extra half millisecond keeps each check between two steps instead
    // of on the edge of one.
    host->advance(0.0015);
    EXPECT_NEAR(diagram->start(), 2 * step, 1e-9);
    for (int done = 3; done <= 20; ++done) {
        host->advance(0.001);
        EXPECT_NEAR(diagram->start(), done * step, 1e-9) << done;
    }
    // A further second must change nothing: the turn ends after its twentieth step, at exactly π.
    host->advance(1);
    EXPECT_NEAR(diagram->start(), kPi, 1e-9);
    EXPECT_EQ(recorder->reported.back(), tapped);
    EXPECT_EQ(diagram->selectedIndex(), 1u);
}

// The negative item counts as nothing in the shares, so the total is zero and no share can be
// computed. The diagram then reports null, and its selected index equals the number of items, here
// 3.
TEST_F(ReportDiagramTest, AZeroTotalDrawsNoSliceAndSelectsNothing) {
    auto items = slicesOf({0, 0, -4});
    auto diagram = makeDiagram(items);
    EXPECT_TRUE(diagram->emptyData());
    EXPECT_TRUE(diagram->sliceLayout().empty());
    place(diagram);
    ASSERT_FALSE(recorder->reported.empty());
    EXPECT_EQ(recorder->reported.back(), nullptr);
    EXPECT_EQ(diagram->selectedIndex(), items.size());
    EXPECT_EQ(diagram->itemAtPoint({160, 290}), nullptr);
    host->tap({160, 60}); // a tap turns, and still finds nothing
    host->advance(1);
    EXPECT_EQ(recorder->reported.back(), nullptr);

    auto empty = makeDiagram({});
    EXPECT_EQ(empty->itemAtPoint({1, 1}), nullptr);
    // The same rule for "not found" applied to no items: the count is 0, so the index is 0 as
    // well. It must not be used to access an element.
    EXPECT_EQ(empty->index(nullptr), 0u);
}

// Angles that aren't finite are refused and the old start stays. A finite one is accepted whatever
// its size, and the layout reduces it to a single turn.
TEST_F(ReportDiagramTest, HugeAndUndefinedAnglesAreRefusedOrReduced) {
    auto diagram = makeDiagram(slicesOf({50, 30, 20}));
    place(diagram);
    diagram->setStart(std::nan(""));
    EXPECT_EQ(diagram->start(), 0);
    diagram->setStart(std::numeric_limits<double>::infinity());
    EXPECT_EQ(diagram->start(), 0);

    diagram->setStart(1e300);
    diagram->setNeedsDisplay();
    host->runUntilIdle();
    const double reduced = diagram->sliceLayout()[0].startAngle;
    EXPECT_GE(reduced, 0);
    EXPECT_LT(reduced, 2 * kPi);
    EXPECT_NE(recorder->reported.back(), nullptr);
    EXPECT_NE(diagram->itemAtPoint({160, 290}), nullptr);

    // A tap turns from there, keeping the angle within bounds.
    host->tap({160, 60});
    host->advance(1);
    EXPECT_TRUE(std::isfinite(diagram->start()));
    EXPECT_LE(std::fabs(diagram->start()), 2 * kPi * 65);
}

// There is nothing to compare here: the test passes if the pending steps run out without touching
// an object that is gone.
TEST_F(ReportDiagramTest, ATurnStopsWhenTheDiagramOrItsDelegateGoesAway) {
    auto diagram = makeDiagram(slicesOf({50, 30, 20}));
    place(diagram);
    host->tap({160, 60});
    recorder.reset(); // the page goes first
    // After 0.105 s the slower second step and a few of the quick ones have run without a
    // delegate, while most of the twenty are still to come.
    host->advance(0.105);
    // The view has to leave its superview first. As long as that holds a reference, resetting the
    // test's own pointer would not destroy the diagram.
    diagram->removeFromSuperview();
    diagram.reset(); // then the diagram, with steps pending
    host->advance(1);
    host->runUntilIdle();
}

// Collecting goes by position and not by share: the eighth item has 2 of 46, more than 4 %, and
// still goes into the collected slice.
TEST_F(ReportDiagramTest, GroupingByPositionCollectsFromTheEighthItem) {
    auto items = slicesOf({9, 8, 7, 6, 5, 4, 3, 2, 1, 1});
    auto grouped = UIReportDiagram::sortedArrayByAsc(items);
    ASSERT_EQ(grouped.size(), 8u);
    EXPECT_EQ(grouped[0]->name, items[0]->name);
    EXPECT_EQ(grouped[7]->name, localizedString("OtherTitle"));
    // The last three facts, 2 + 1 + 1, give 4, and their plans, twice as large, give 8. With the
    // seven items kept before them that makes eight entries.
    EXPECT_DOUBLE_EQ(grouped[7]->factValue, 4);
    EXPECT_DOUBLE_EQ(grouped[7]->planValue, 8);
    EXPECT_EQ(grouped[3]->color, UIConfiguration::reportItemColorAtIndex(3));
    // Two items are too few to collect, and they keep the order they were given: the larger one,
    // "Item 1", stays second.
    EXPECT_EQ(UIReportDiagram::sortedArrayByAsc(slicesOf({1, 2}))[1]->name, "Item 1");
}

TEST_F(ReportDiagramTest, ChartButtonsDrawTheirStyles) {
    // The colour checks use limits instead of exact values. The alpha condition makes a pixel that
    // was never drawn fail both, and comparing red with blue tells grey from the brown of the
    // arrow.
    auto isBlack = [](const platform::Color& c) { return c.alpha > 0.9 && c.red < 0.1; };
    auto isGrey = [](const platform::Color& c) {
        return c.alpha > 0.9 && c.red > 0.4 && std::fabs(c.red - c.blue) < 0.02;
    };
    UIChartViewButton left(Rect{0, 0, 40, 40});
    auto picture = drawAlone(left);
    EXPECT_TRUE(isGrey(pixel(*picture, 8, 20)));
    // A triangle pointing left gets taller towards its right side. In a row near its top, x = 22
    // is therefore inside and x = 16 still shows the grey ground; for the right style the two
    // swap.
    EXPECT_TRUE(isBlack(pixel(*picture, 22, 12))); // points left
    EXPECT_TRUE(isGrey(pixel(*picture, 16, 12)));

    UIChartViewButton right(Rect{0, 0, 40, 40});
    right.setChartViewButtonStyle(UIChartViewButton::RightStyle);
    picture = drawAlone(right);
    EXPECT_TRUE(isBlack(pixel(*picture, 16, 12))); // points right
    EXPECT_TRUE(isGrey(pixel(*picture, 22, 12)));

    UIChartViewButton arrow(Rect{0, 0, 40, 40});
    arrow.setChartViewButtonStyle(UIChartViewButton::ArrowStyle);
    picture = drawAlone(arrow);
    const auto brown = pixel(*picture, 20, 30);
    EXPECT_GT(brown.red, brown.green);
    EXPECT_GT(brown.green, brown.blue);
    // The marker draws the arrow without being given a style, so the same spot must have the same
    // brown; when highlighted it turns grey.
    UIDiagrammButton marker(Rect{0, 0, 40, 40});
    EXPECT_EQ(drawAlone(marker)->pixelColor(40, 60), brown);
    marker.setHighlighted(true);
    EXPECT_TRUE(isGrey(drawAlone(marker)->pixelColor(40, 60)));

    // A hidden button must leave the picture fully transparent, not just paint its ground.
    arrow.setHidden(true);
    EXPECT_EQ(drawAlone(arrow)->pixelColor(40, 60).alpha, 0);
}

// Has no expectations of its own; the pictures are meant to be looked at. They show the facts,
// then the plan with names, then a diagram without items.
TEST_F(ReportDiagramTest, Screenshot) {
    auto diagram = makeDiagram(test::householdExpenses());
    diagram->setFrame({0, 40, 320, 300});
    place(diagram);
    test::writeScreenshotIfAsked(*host, "chart_pie");
    diagram->setShowName(true);
    diagram->changeValue(true);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "chart_pie_plan_names");
    diagram->setItems({});
    diagram->setNeedsDisplay();
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "chart_pie_no_data");
}

} // namespace
} // namespace ledrix
