// The report items: the cash-flow step's figures, the kept title of a dated point, the shared
// colours of a series' points, equality of nodes and the dropped descriptions.
#include "logic/zone_and_locale.h"

#include "logic/budgets/budget_report_item.h"
#include "logic/reference_test_support.h"
#include "reports/report_items.h"
#include "store/text_lookup.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

TEST(ReportItems, CashFlowStepValueIsIncomeLessOutflowUntilSet) {
    BudgetReportItem step;
    step.setFactIncomeSum(70);
    step.setFactOutcomeSum(30);
    EXPECT_DOUBLE_EQ(step.value(), 40);
    // Read as the dated point the line chart draws.
    const DateReportItem& point = step;
    EXPECT_DOUBLE_EQ(point.value(), 40);
    // Zero counts as a set value, not as a reset. It replaces the computed 70 - 30 = 40, so
    // whether a value was set has to be tracked apart from the number itself.
    step.setValue(0);
    EXPECT_DOUBLE_EQ(point.value(), 0);
    EXPECT_TRUE(step.hasValue());
}

TEST(ReportItems, CashFlowStepNetSumsFollowTheirSumsUnlessSetUntilTheNextChange) {
    BudgetReportItem step;
    step.setPlanIncomeSum(500);
    step.setPlanOutcomeSum(200);
    step.setFactIncomeSum(70);
    step.setFactOutcomeSum(30);
    EXPECT_DOUBLE_EQ(step.planSum(), 300);
    EXPECT_DOUBLE_EQ(step.factSum(), 40);
    // Both net sums are overridden with numbers that cannot be mistaken for the computed 40 and
    // 300, so a getter that went on computing would show up at once.
    step.setFactSum(1000);
    step.setPlanSum(-1);
    EXPECT_DOUBLE_EQ(step.factSum(), 1000);
    EXPECT_DOUBLE_EQ(step.planSum(), -1);
    step.setPlanIncomeSum(600); // a change of the plan leaves the actual net sum set
    EXPECT_DOUBLE_EQ(step.planSum(), 400);
    EXPECT_DOUBLE_EQ(step.factSum(), 1000);
    // Changing either actual sum drops the 1000 set above, and the net sum is computed again: 70 -
    // 50 = 20.
    step.setFactOutcomeSum(50);
    EXPECT_DOUBLE_EQ(step.factSum(), 20);

    // The expected text rests on the state the steps above leave behind (plan 600 - 200 = 400,
    // actual 70 - 50 = 20), so a change to any of them changes this string too. The dates print as
    // whole seconds since 1970.
    step.date = platform::Date(1367380800);
    step.endDate = platform::Date(1370059199);
    step.setTitleString("May");
    EXPECT_EQ(step.description(), "BudgetReportItem 1367380800 - 1370059199 \"May\" planSum 400 "
                                  "factSum 20 factIncomeSum 70 factOutcomeSum 50");
}

TEST(ReportItems, NodesCompareByPlanAndFactThenByNameAndValue) {
    auto a = DiagramReportItem::make("Food", platform::Color::redColor());
    auto b = DiagramReportItem::make("Food", platform::Color::blackColor());
    b->planValue = 5;
    EXPECT_FALSE(a->isEqualToObject(*b));
    EXPECT_FALSE(b->isEqualToObject(*a));
    // A plain item has no plan or fact to compare, so the name and value decide and the plan of 5
    // does not count. Both directions are checked because each object answers with its own
    // isEqualToObject.
    auto plain = ReportItem::make("Food", 0, platform::Color::blackColor());
    EXPECT_TRUE(b->isEqualToObject(*plain));
    EXPECT_TRUE(plain->isEqualToObject(*b));
    EXPECT_FALSE(plain->isEqualToObject(*ReportItem::make("Food", 0.5, {})));
}

TEST(ReportItems, DescriptionIsAlwaysEmpty) {
    auto item = ReportItem::make("Rent", 3, {});
    // The setter accepts the text, but the getter still returns an empty string, for the plain
    // item and the node alike.
    item->setDescription("monthly");
    EXPECT_EQ(item->description(), "");
    auto node = DiagramReportItem::make("Rent", {});
    node->setDescription("monthly");
    EXPECT_EQ(node->description(), "");
}

TEST(ReportItems, SettingAPointsColourColoursTheWholeSeries) {
    auto series = std::make_shared<FutureBalanceReportItem>();
    auto first = std::make_shared<FutureBalanceValueReportItem>();
    auto second = std::make_shared<FutureBalanceValueReportItem>();
    first->balanceReportItem = series;
    second->balanceReportItem = series;
    // Only the first point is coloured. The second can get its colour only through the series both
    // point to, so the colour has to live there and not in the point.
    first->setColor(platform::Color::redColor());
    first->setLightColor(platform::Color::grayColor());
    EXPECT_EQ(second->color(), platform::Color::redColor());
    EXPECT_EQ(second->lightColor(), platform::Color::grayColor());
    EXPECT_EQ(series->color, platform::Color::redColor());
}

TEST(ReportItems, LogDescriptionListsChildren) {
    auto node = DiagramReportItem::make("Home", {});
    node->planValue = 2;
    node->factValue = 1;
    auto rent = DiagramReportItem::make("Rent", {});
    node->items.push_back(rent);
    // A child goes on a line of its own, indented by four spaces. The parent prints its own 2 and
    // 1 as they were set, not the sums of its child's zeros.
    EXPECT_EQ(node->logDescription(), "Home plan 2 fact 1\n    Rent plan 0 fact 0");
}

class DateReportItemTitle : public ReferenceTest {
protected:
    // As a member of the fixture this is constructed before SetUp runs and destroyed after
    // TearDown, so it spans the whole test.
    ZoneAndLocale place{"America/New_York", "en_US"};
};

TEST_F(DateReportItemTitle, TitleIsKeptAfterTheValueChangesAndUsesTheDefaultSymbol) {
    DateReportItem point;
    point.setValue(12.5);
    // The first read builds the title and keeps it, which is why the later value of 99 leaves the
    // text alone. Only an explicit setTitleString replaces it.
    const std::string title = point.titleString();
    EXPECT_EQ(title.rfind(localizedString("FactTitle") + ": ", 0), 0u) << title;
    EXPECT_NE(title.find(store->currency->symbol()), std::string::npos) << title;
    point.setValue(99);
    EXPECT_EQ(point.titleString(), title);
    point.setTitleString("Mine");
    EXPECT_EQ(point.titleString(), "Mine");

    DateReportItem euro;
    // The symbol is set before the title is first read, because a title once built is kept.
    euro.currencySimbol = "€";
    EXPECT_NE(euro.titleString().find("€"), std::string::npos) << euro.titleString();
}

TEST(ReportItems, ExportRowIsDatedAtCreation) {
    ReportTransaction row;
    EXPECT_FALSE(row.transaction);
    EXPECT_FALSE(row.cashFlow);
    // The clock moves on between the creation of the row and this line, so the dates are compared
    // within one second and not for equality.
    EXPECT_LE(
        std::abs(row.date.timeIntervalSince1970() - platform::Date::now().timeIntervalSince1970()),
        1.0);
}

} // namespace
} // namespace ledrix::testing
