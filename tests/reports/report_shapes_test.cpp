// Pie slices, the rating level and the totals and order of report trees: pure rules on items.
#include "reports/diagram_report_item_logic.h"
#include "store/text_lookup.h"
#include "ui/ui_configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace ledrix::testing {
namespace {

using Logic = DiagramReportItemLogic;

Logic::Items valueItems(const std::vector<double>& values) {
    Logic::Items items;
    // The index in the name lets the expected texts show which input a slice came from.
    for (std::size_t i = 0; i < values.size(); ++i) {
        items.push_back(ReportItem::make("Item " + std::to_string(i), values[i], {}));
    }
    return items;
}

std::string sliceText(const Logic::Nodes& slices) {
    std::string text;
    for (const auto& slice : slices) {
        char value[64];
        // The %g format drops trailing zeros, so a value reads 0.4 and not 0.400000. A merged
        // slice is marked, for example "Item 0=10, Item 1=2 (others)" if the second slice were the
        // merged one.
        std::snprintf(value, sizeof value, "%g", slice->value);
        text += (text.empty() ? "" : ", ") + slice->name + "=" + value +
                (slice->isOthers ? " (others)" : "");
    }
    return text;
}

TEST(PieSlices, SmallSharesGoToOneOthersSlice) {
    const std::string others = localizedString("OtherTitle");
    struct Case {
        std::vector<double> values;
        std::string slices;
    } cases[] = {
        {{10, 10, 10, 0.4}, "Item 0=10, Item 1=10, Item 2=10, " + others + "=0.4 (others)"},
        {{5, -5}, others + "=5 (others)"},
        {{4.5, 95.5}, others + "=4.5 (others), Item 1=95.5"},
        {{0, 0}, ""},
        {{}, ""},
        {{1, 2, 97}, others + "=3 (others), Item 2=97"},
    };
    // A slice of its own needs more than 4.5 % of the total. In the first case 0.4 of 30.4 is
    // about 1.3 % and is merged; in the third, exactly 4.5 % is still too little. In the last, 1
    // and 2 become one slice of 3, placed where the first of them stood. Empty and all-zero inputs
    // give no slices.
    for (const Case& row : cases) {
        EXPECT_EQ(sliceText(Logic::sortedArrayByAsc(valueItems(row.values), false)), row.slices);
    }
}

TEST(PieSlices, OthersSliceTakesThePaletteColourOfItsFirstItem) {
    auto slices = Logic::sortedArrayByAsc(valueItems({10, 10, 10, 0.4}), false);
    ASSERT_EQ(slices.size(), 4u);
    EXPECT_TRUE(slices[3]->isOthers);
    // The small item is the fourth, so the merged slice takes palette index 3, the colour the item
    // would have had by itself.
    EXPECT_EQ(slices[3]->color, UIConfiguration::reportItemColorAtIndex(3));
    EXPECT_EQ(slices[1]->color, UIConfiguration::reportItemColorAtIndex(1));
}

TEST(PieSlices, NodesAreSlicedByPlanOrFactAndSortedByIt) {
    Logic::Items items;
    for (auto [name, plan, fact] :
         {std::tuple{"A", 10.0, 1.0}, {"B", 1.0, 10.0}, {"C", 0.2, 0.3}}) {
        auto node = DiagramReportItem::make(name, {});
        node->planValue = plan;
        node->factValue = fact;
        node->isIncome = true;
        items.push_back(node);
    }
    // By plan the total is 11.2: A has about 89 %, B about 9 % and C under 2 %, so only C is
    // merged. By fact A and B change places. The larger node comes first here, while the plain
    // value items above kept their input order.
    auto byPlan = Logic::sortedArrayByAsc(items, true);
    ASSERT_EQ(byPlan.size(), 3u);
    EXPECT_EQ(byPlan[0]->name, "A");
    EXPECT_TRUE(byPlan[0]->isIncome);
    EXPECT_TRUE(byPlan[2]->isOthers);
    EXPECT_DOUBLE_EQ(byPlan[2]->planValue, 0.2);
    auto byFact = Logic::sortedArrayByAsc(items, false);
    EXPECT_EQ(byFact[0]->name, "B");
}

// The share test runs in single precision: search for a pair where single and double precision
// disagree about "more than 4.5 %", and check that the slices follow single precision.
TEST(PieSlices, ShareTestFollowsSinglePrecision) {
    // The fixed seed makes the search take the same path on each run with the same standard
    // library.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> rest(50, 200);
    bool found = false;
    for (int attempt = 0; attempt < 2000000 && !found; ++attempt) {
        const double other = rest(random);
        // v / (v + other) close to 4.5 %: v = 0.045 × other / 0.955, nudged.
        const double v = 0.045 * other / 0.955 * (1 + (attempt % 64 - 32) * 1e-9);
        // Both parts are rounded to float before they are added, so the total carries
        // single-precision rounding as well.
        const float total = static_cast<float>(v) + static_cast<float>(other);
        const bool single = static_cast<float>(v) * 100.0f / total > 4.5f;
        const bool twice = v * 100.0 / (v + other) > 4.5;
        // Pairs on which both precisions agree cannot show which one the code uses, so they are
        // skipped.
        if (single == twice) {
            continue;
        }
        found = true;
        auto slices = Logic::sortedArrayByAsc(valueItems({v, other}), false);
        const bool ownSlice = std::none_of(slices.begin(), slices.end(),
                                           [](const auto& slice) { return slice->isOthers; });
        EXPECT_EQ(ownSlice, single) << "v=" << v << " other=" << other;
    }
    // Without this check the test would also pass if the search found no pair and compared
    // nothing.
    EXPECT_TRUE(found);
}

TEST(ReviewLevel, FirstRuleThatHoldsWins) {
    struct Case {
        // Each row holds the four arguments in call order and then the expected level. One count
        // can decide: 1, 5, 1, 5 gives 2, while 1, 5, 1, 4 gives 0.
        int income, outcome, planIncome, planOutcome, level;
    } cases[] = {
        {2, 3, 1, 7, 0}, {1, 5, 1, 5, 2}, {2, 4, 0, 4, 3}, {0, 5, 2, 5, 1},
        {0, 0, 0, 0, 0}, {1, 4, 2, 0, 3}, {1, 5, 1, 4, 0},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(Logic::reviewLevel(row.income, row.outcome, row.planIncome, row.planOutcome),
                  row.level)
            << row.income << " " << row.outcome << " " << row.planIncome << " " << row.planOutcome;
    }
}

TEST(ReportTrees, InnerNodesShowTheSumsOfTheirLeavesInStableOrder) {
    auto root = DiagramReportItem::make("Root", {});
    root->planValue = 999; // replaced by the children's sums
    auto leaf = [](const char* name, double plan, double fact) {
        auto node = DiagramReportItem::make(name, {});
        node->planValue = plan;
        node->factValue = fact;
        return node;
    };
    auto home = DiagramReportItem::make("Home", {});
    home->items = {leaf("Rent", 700, 650), leaf("Repairs", 0, 5)};
    root->items = {leaf("Fuel", 50, 30), home, leaf("Gifts", 40, 30), leaf("Toys", 60, 30)};
    // Sums are built from the leaves up: Home becomes 700 + 0 = 700 planned and 650 + 5 = 655
    // actual, then the root 50 + 700 + 40 + 60 = 850 and 30 + 655 + 30 + 30 = 745.
    Logic::reSortItem(*root);
    EXPECT_DOUBLE_EQ(root->planValue, 850);
    EXPECT_DOUBLE_EQ(root->factValue, 745);
    std::vector<std::string> order;
    for (const auto& child : root->items) {
        order.push_back(child->name);
    }
    // Equal facts: plan descending, then input order.
    EXPECT_EQ(order, (std::vector<std::string>{"Home", "Toys", "Fuel", "Gifts"}));
    EXPECT_EQ(root->items[0]->items[0]->name, "Rent");
}

TEST(ReportTrees, GroupTotalsIgnoreTheirOwnValues) {
    auto group = ReportItem::make("Group", 1000, {});
    group->items = {ReportItem::make("A", 10, {}), ReportItem::make("B", 30, {})};
    auto root = ReportItem::make("Root", 0, {});
    root->items = {group, ReportItem::make("C", 5, {})};
    // The group's own 1000 is replaced by 10 + 30 = 40, and the root gets 40 + 5 = 45. The call
    // writes the sums into the nodes as well as returning the total.
    EXPECT_DOUBLE_EQ(Logic::calcSumForReportSubItem(*root), 45);
    EXPECT_DOUBLE_EQ(group->value, 40);
    // Sorting comes with the colouring, so B with 30 moves ahead of A with 10. Palette indexes
    // count within each list of siblings: B is first in its group and gets 0, the second child of
    // the root gets 1.
    Logic::setColorForReportSubItem(*root, Logic::valueDescriptors());
    EXPECT_EQ(group->items[0]->name, "B");
    EXPECT_EQ(group->items[0]->color, UIConfiguration::reportItemColorAtIndex(0));
    EXPECT_EQ(root->items[1]->color, UIConfiguration::reportItemColorAtIndex(1));
}

TEST(ReportTrees, PieOfTheTwoSidesSumsEachSide) {
    auto node = [](double plan, double fact) {
        auto item = DiagramReportItem::make("x", {});
        item->planValue = plan;
        item->factValue = fact;
        return item;
    };
    // The incomes are passed first, but the result starts with the outcome side. The income side
    // adds up to 1 + 3 = 4 planned and 2 + 4 = 6 actual.
    auto sides = Logic::arrayDiagramItemByPieViewWith({node(1, 2), node(3, 4)}, {node(10, 20)});
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[0]->name, localizedString("OutcomeTitle"));
    EXPECT_DOUBLE_EQ(sides[0]->factValue, 20);
    EXPECT_TRUE(sides[1]->isIncome);
    EXPECT_DOUBLE_EQ(sides[1]->planValue, 4);
    EXPECT_DOUBLE_EQ(sides[1]->factValue, 6);
}

} // namespace
} // namespace ledrix::testing
