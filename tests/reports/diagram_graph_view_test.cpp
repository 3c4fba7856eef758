// The diagram page of a drill-down: its layout with and without the plan switch, the slice
// bubble's bars and colours, switching between actual and planned values, and the rating popup.
#include "chart_test_support.h"

#include "reports/diagram_graph_view.h"

#include "ui/balloon_tip_view.h"

#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace ledrix {
namespace {

// Checks the diagram page and its slice bubble in a headless window. A page is built with or
// without the plan switch, and placing it runs the queues, so the pie has been drawn once and has
// reported the slice under its marker before the checks begin. From there the tests press the
// switch, hand slices to the page directly, or advance the host's clock for the rating popup. The
// bubble's arithmetic is checked on a bubble that stands alone, outside any page.
class DiagramGraphViewTest : public test::ChartTest {
protected:
    // Copies the pointers one by one because a vector of derived pointers does not convert to a
    // vector of base pointers. The items remain DiagramReportItem objects with a plan and a fact.
    static std::vector<std::shared_ptr<ReportItem>> expenses() {
        std::vector<std::shared_ptr<ReportItem>> items;
        for (const auto& item : test::householdExpenses())
            items.push_back(item);
        return items;
    }
    std::shared_ptr<DiagramGraphView> page(std::vector<std::shared_ptr<ReportItem>> items,
                                           bool withSwitch) {
        auto made = DiagramGraphView::make({9, 39, 303, 412}, std::move(items), withSwitch);
        place(made);
        return made;
    }
    // Looks at the direct parent only. The page hands out its title and buttons even when it has
    // no switch, so their absence shows in the missing parent, not in a null pointer.
    static bool contains(const platform::View& parent, const platform::View& child) {
        return child.superviewPointer() == &parent;
    }
};

TEST_F(DiagramGraphViewTest, ThePlanPageHasTheSwitchAndTheBubbleOfBothValues) {
    auto shown = page(expenses(), true);
    EXPECT_TRUE(contains(*shown, *shown->titleLable()));
    EXPECT_EQ(shown->titleLable()->text(), localizedString("FactTitle"));
    EXPECT_FALSE(shown->leftButton()->isEnabled());
    EXPECT_TRUE(shown->rightButton()->isEnabled());
    // The switch takes 30 points at the top and the bubble 91 at the bottom, which leaves the pie
    // 412 - 30 - 91 = 291. The bubble starts at 323, 2 points below the pie's end.
    EXPECT_EQ(shown->diagram()->frame(), (platform::Rect{0, 30, 303, 412 - 30 - 91}));
    EXPECT_EQ(shown->infoView()->frame(), (platform::Rect{0, 412 - 91 + 2, 303, 91}));
    EXPECT_FALSE(shown->diagram()->isPlan());
    // The pie's first drawing reports the slice under its marker.
    ASSERT_TRUE(shown->infoView()->item());
    EXPECT_FALSE(shown->infoView()->isHidden());
    test::writeScreenshotIfAsked(*host, "diagram_page_actual");

    shown->rightButtonClick();
    EXPECT_EQ(shown->titleLable()->text(), localizedString("PlanTitle"));
    EXPECT_TRUE(shown->diagram()->isPlan());
    EXPECT_TRUE(shown->leftButton()->isEnabled());
    EXPECT_FALSE(shown->rightButton()->isEnabled());
    // Read before the queues run, so that the redraw caused by the switch is what the later
    // comparison covers.
    const double start = shown->diagram()->start();
    host->runUntilIdle();
    // The ring keeps its rotation and the bubble fills again with the slice under the marker.
    EXPECT_EQ(shown->diagram()->start(), start);
    EXPECT_TRUE(shown->infoView()->item());
    test::writeScreenshotIfAsked(*host, "diagram_page_planned");
    shown->leftButtonClick();
    EXPECT_EQ(shown->titleLable()->text(), localizedString("FactTitle"));
    EXPECT_FALSE(shown->diagram()->isPlan());

    // A slice whose shown value is not above 0 leaves the bubble empty.
    auto unplanned = DiagramReportItem::make("Gifts", platform::Color::redColor());
    // Only the fact is set. The page is switched to planned values before the slice is reported,
    // so the 20 does not count.
    unplanned->factValue = 20;
    shown->rightButtonClick();
    shown->reportDiagram(unplanned);
    EXPECT_FALSE(shown->infoView()->item());
    shown->reportDiagram(nullptr);
    EXPECT_FALSE(shown->infoView()->item());
}

TEST_F(DiagramGraphViewTest, TheAssetsPageShowsOneValuePerSliceWithoutTheSwitch) {
    // Takes the children of the first root, Checking with 3250.4 and Savings with 15000. The
    // amount expected in the bubble below means that the marker first stands on Savings.
    auto shown = page(test::householdAssetsLiabilities()[0]->items, false);
    EXPECT_FALSE(contains(*shown, *shown->titleLable()));
    EXPECT_FALSE(contains(*shown, *shown->leftButton()));
    EXPECT_EQ(shown->diagram()->frame(), (platform::Rect{0, 0, 303, 412 - 73}));
    EXPECT_EQ(shown->infoView()->frame().size.height, 73);
    EXPECT_TRUE(shown->diagram()->isPlan());
    ASSERT_TRUE(shown->infoView()->item());
    const auto figures = shown->infoView()->figures();
    ASSERT_TRUE(figures);
    ASSERT_EQ(figures->lines.size(), 1u);
    EXPECT_NE(figures->lines[0].find("15,000.00"), std::string::npos) << figures->lines[0];
    test::writeScreenshotIfAsked(*host, "diagram_page_assets");
}

TEST_F(DiagramGraphViewTest, BarsOfTheBubbleFollowThePlanAndTheKind) {
    struct Case {
        const char* name;
        double plan;
        double fact;
        bool income;
        double planBarShare;
        bool overPlan;
    };
    // The larger of plan and fact fills the width of 300 and the other is drawn in proportion. For
    // 100 against 150 the fact bar is 300 wide and the plan bar 200; for 100 against 80 they are
    // 300 and 240. Exceeding the plan changes the plan bar's colour for an expense but not for an
    // income.
    const Case cases[] = {
        {"expense over its plan", 100, 150, false, 2.0 / 3, true},
        {"income over its plan", 100, 150, true, 2.0 / 3, false},
        {"expense within its plan", 100, 80, false, 1, false},
    };
    DiagramInfoView bubble({0, 0, 300, 91});
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto item = DiagramReportItem::make("Food", platform::Color::rgba(0.2, 0.4, 0.6));
        item->planValue = row.plan;
        item->factValue = row.fact;
        item->isIncome = row.income;
        bubble.setItem(item);
        const auto figures = bubble.figures();
        ASSERT_TRUE(figures);
        const double top = std::max(row.plan, row.fact);
        EXPECT_DOUBLE_EQ(figures->factBar.size.width, 300 * row.fact / top);
        EXPECT_DOUBLE_EQ(figures->planBar.size.width, 300 * row.planBarShare);
        EXPECT_EQ(figures->factBar.origin.y, 91 - 36);
        EXPECT_EQ(figures->factColor, item->color.withAlphaComponent(0.75));
        EXPECT_EQ(figures->planColor, row.overPlan ? DiagramInfoView::overPlanColor()
                                                   : DiagramInfoView::withinPlanColor());
        ASSERT_EQ(figures->lines.size(), 2u);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the amount after it open.
        EXPECT_EQ(figures->lines[0].rfind(localizedString("FactTitle") + ": ", 0), 0u);
    }
    // Nothing above 0: no bubble.
    auto empty = DiagramReportItem::make("Nothing", platform::Color::redColor());
    bubble.setItem(empty);
    EXPECT_FALSE(bubble.figures());
}

TEST_F(DiagramGraphViewTest, TheRatingPopupComesOnceAndTheBubbleReturnsWhenItGoes) {
    // Built without the page helper because the flag must be set before the first drawing, and the
    // helper already draws.
    auto shown = DiagramGraphView::make({9, 39, 303, 412}, expenses(), true);
    shown->setNeedReviewAppear(true);
    place(shown);
    EXPECT_TRUE(shown->infoView()->isHidden());
    EXPECT_FALSE(shown->popup());
    host->advance(DiagramGraphView::kReviewDelay);
    host->runUntilIdle();
    ASSERT_TRUE(shown->popup());
    EXPECT_TRUE(shown->popup()->forKudov());
    EXPECT_TRUE(shown->infoView()->isHidden());
    // Held here so that the same popup can be compared after the later drawings and dismissed at
    // the end.
    const auto popup = shown->popup();
    test::writeScreenshotIfAsked(*host, "diagram_page_rating");

    // The notification alone brings the bubble back; the popup itself is dismissed only at the end
    // of the test.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kPopupOfReviewDisappearNotification, nullptr);
    host->runUntilIdle();
    EXPECT_FALSE(shown->infoView()->isHidden());
    // Later drawings show the bubble at once and ask no more.
    shown->setNeedsDisplay();
    host->runUntilIdle();
    host->advance(1);
    host->runUntilIdle();
    EXPECT_FALSE(shown->infoView()->isHidden());
    EXPECT_EQ(shown->popup(), popup);
    popup->dismissModal();
    host->runUntilIdle();
    host->finishAnimations();
}

TEST_F(DiagramGraphViewTest, WithoutACloudFolderThePromptIsNeverOffered) {
    const auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    ASSERT_TRUE(settings);
    // The answer has to be no for both values of the argument. The popup test does not depend on
    // this answer, since it sets the flag on the page itself.
    EXPECT_FALSE(settings->needReviewAppearNow(true));
    EXPECT_FALSE(settings->needReviewAppearNow(false));
}

} // namespace
} // namespace ledrix
