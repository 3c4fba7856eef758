/*
 * Drives the category grid through a real navigation stack and simulated touches, then checks
 * layout, filtering, navigation depth and what the opener receives. A grid is set up first and
 * pushed afterwards; taps go to window positions worked out from its cells, and settle() lets the
 * queued work finish before anything is checked. A choice travels back to the delegate, normally
 * root, whose recorded items and senders are compared with the tapped cell. Categories are added
 * through the shared logic object, so the expected counts follow the store's contents as well as
 * fixed numbers.
 */
#include "guide_screens_test_support.h"

#include "lists/category_list_view_controller.h"
#include "lists/category_menu_view.h"
#include "lists/category_view_controller.h"

#include "ui/custom_segmented_control.h"

#include "logic/reference/category_logic.h"
#include "store/settings_handler.h"

#include "platform/uikit/scroll_view.h"

#include <gmock/gmock.h>

#include <future>

namespace ledrix {
namespace {

using test::GuideScreensTest;

class CategoryGridTest : public GuideScreensTest {
protected:
    // The base fixture goes first because the next lines use its store. The hint is switched off
    // so that it does not come up in tests that let time pass; the hint test turns it on again for
    // itself before it opens a grid.
    void SetUp() override {
        GuideScreensTest::SetUp();
        logic = store->getLogicForType<Categories>();
        store->settingsHandler()->setShowCategoryListHint(false);
    }

    // A null category asks for the top level, and a flowType of 0 means that no direction was
    // given. The receiver is set before the push, so the grid is complete when it appears.
    std::shared_ptr<CategoryListViewController> openGrid(std::int32_t flowType,
                                                         bool withReceiver = true) {
        auto grid = std::make_shared<CategoryListViewController>(nullptr, flowType);
        if (withReceiver)
            grid->setDelegate(root);
        push(grid);
        return grid;
    }
    // Compares the displayed names, so callers pass localized text for the built-in categories.
    // The first match wins when two cells share a name, and a name that is not shown gives null,
    // which some tests use as proof of absence.
    std::shared_ptr<CategoryListItemView> cellNamed(CategoryListViewController& grid,
                                                    const std::string& name) {
        for (const auto& cell : grid.itemViews())
            if (cell->item()->name() == name)
                return cell;
        return nullptr;
    }
    // Converting to a null view gives window coordinates, which is what the host's tap and touch
    // calls take. The point holds only until the grid scrolls or lays out again.
    static platform::Point centreOf(const platform::View& view) {
        return view.convertPointToView(view.bounds().center(), nullptr);
    }
    // Links both sides of the relation: the child gets its parent before it is stored, and the
    // parent's own list gets the child once that is done. The check is an EXPECT because gtest's
    // ASSERT macros need a function that returns void.
    std::shared_ptr<Categories> addCategory(const std::string& name, std::int32_t flowType,
                                            std::shared_ptr<Categories> parent = nullptr) {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flowType);
        category->setImageName("104");
        if (parent)
            category->setParentCategory(parent);
        EXPECT_TRUE(logic->addObject(category));
        if (parent)
            parent->addCategory(category);
        return category;
    }
    std::vector<std::string> shownNames(CategoryListViewController& grid) {
        std::vector<std::string> names;
        for (const auto& cell : grid.itemViews())
            names.push_back(cell->item()->name());
        return names;
    }

    std::shared_ptr<CategoryLogic> logic;
};

TEST_F(CategoryGridTest, SixteenCategoriesFillFourRowsAndLeaveARowOfSpace) {
    // The expected 16 cells are these 8 plus the 8 income categories that the store already holds,
    // so a change to the built-in set changes every number below.
    for (int i = 0; i < 8; ++i)
        addCategory("Extra " + std::to_string(i), Categories::kFlowIncome);
    auto grid = openGrid(Categories::kFlowIncome);
    const auto cells = grid->itemViews();
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_EQ(grid->scrollView()->frame(), (platform::Rect{7, 44, 306, 387}));
    // Four rows of 100 make 400, and one spare row brings the height to 500. That is more than the
    // 387 visible points, so this grid scrolls.
    EXPECT_EQ(grid->scrollView()->contentSize(), (platform::Size{306, 500}));
    EXPECT_EQ(cells[1]->frame(), (platform::Rect{77, 0, 80, 100}));
    // Index 15 is column 3 of row 3: x = 3 * 77 = 231 and y = 3 * 100 = 300. Cells are 80 wide on
    // a step of 77, so neighbours overlap by 3 points.
    EXPECT_EQ(cells[15]->frame(), (platform::Rect{231, 300, 80, 100}));
    // Live categories by name; the menu stays above every cell.
    EXPECT_EQ(grid->scrollView()->subviews().back(), grid->menu());
    EXPECT_FALSE(grid->loadIndicatorView()->show());
    test::writeScreenshotIfAsked(*host, "category_grid_income");
}

TEST_F(CategoryGridTest, AGridWithoutCategoriesIsAsHighAsItsView) {
    auto parent = addCategory("Lonely", Categories::kFlowIncome);
    // The direction is passed as 0 and has to come from the parent category, as does the title.
    // The checks below would fail if 0 were kept as the direction.
    auto grid = std::make_shared<CategoryListViewController>(parent, 0);
    grid->setDelegate(root);
    push(grid);
    EXPECT_TRUE(grid->itemViews().empty());
    // Zero rows would give a content height of almost nothing; the height of the scroll view, 387,
    // is the lower limit.
    EXPECT_EQ(grid->scrollView()->contentSize().height, 387);
    EXPECT_EQ(grid->flowType(), Categories::kFlowIncome);
    EXPECT_EQ(grid->titleText(), "Lonely");
}

TEST_F(CategoryGridTest, DeletedAndLeftOutCategoriesAreNotShown) {
    auto gone = addCategory("Aaa gone", Categories::kFlowExpense);
    gone->setIsDeleted(true);
    ASSERT_TRUE(logic->editObject(gone));
    auto grid = std::make_shared<CategoryListViewController>(nullptr, Categories::kFlowExpense);
    // The left-out category is the first of the logic's array, and the count below is that array's
    // size less one. Taking both from the logic keeps the test independent of how many expense
    // categories are built in.
    grid->setDontShowCategory(logic->arrayOutcomeCategory().front());
    push(grid);
    const auto names = shownNames(*grid);
    EXPECT_EQ(names.size(), logic->arrayOutcomeCategory().size() - 1);
    EXPECT_THAT(names, testing::Not(testing::Contains("Aaa gone")));
    EXPECT_THAT(names,
                testing::Not(testing::Contains(logic->arrayOutcomeCategory().front()->name())));
}

TEST_F(CategoryGridTest, DirectionSwitchShowsOnlyWhenNoDirectionWasGiven) {
    auto grid = openGrid(0);
    ASSERT_TRUE(grid->segmentedControl());
    EXPECT_EQ(grid->flowType(), Categories::kFlowExpense);
    EXPECT_EQ(grid->itemViews().size(), logic->arrayOutcomeCategory().size());
    const auto& switcher = *grid->segmentedControl();
    // A quarter of the width lies in the left half of the control, where income is; the grid
    // started on expense, so this tap has to change both the direction and the cells.
    host->tap(switcher.convertPointToView({switcher.bounds().size.width / 4, 12}, nullptr));
    settle();
    EXPECT_EQ(grid->flowType(), Categories::kFlowIncome);
    EXPECT_EQ(grid->itemViews().size(), logic->arrayIncomeCategory().size());
    // This second grid is pushed over the first one. A given direction leaves nothing to switch,
    // and the control is then null, not just hidden.
    EXPECT_FALSE(openGrid(Categories::kFlowExpense)->segmentedControl());
}

TEST_F(CategoryGridTest, MenuStaysInsideTheContentAtBothCorners) {
    for (int i = 0; i < 8; ++i)
        addCategory("Extra " + std::to_string(i), Categories::kFlowIncome);
    auto grid = openGrid(Categories::kFlowIncome);
    auto& menu = *grid->menu();
    // The menu is 110 square and its corner is put 50 points up and left of the touch, then held
    // inside the 306 by 500 content. Here 300 - 50 = 250 is cut to 306 - 110 = 196, and 495 - 50 =
    // 445 to 500 - 110 = 390.
    menu.showAtPoint({300, 495});
    EXPECT_EQ(menu.frame(), (platform::Rect{196, 390, 110, 110}));
    // 10 - 50 and 20 - 50 are both negative, so each coordinate is raised to 0.
    menu.showAtPoint({10, 20});
    EXPECT_EQ(menu.frame(), (platform::Rect{0, 0, 110, 110}));
    // Far from the edges nothing is cut: 120 - 50 = 70 and 200 - 50 = 150.
    menu.showAtPoint({120, 200});
    EXPECT_EQ(menu.frame(), (platform::Rect{70, 150, 110, 110}));
}

// The opener's stack is as deep after a choice as before the grid opened, whether the grid was
// opened from the bottom screen or from a form pushed above it.
class CategoryGridDepthTest : public CategoryGridTest, public testing::WithParamInterface<bool> {};

TEST_P(CategoryGridDepthTest, ASubGridChoiceReturnsToTheOpenerWithItsDepth) {
    auto opener = root;
    if (GetParam()) {
        opener = std::make_shared<test::GuidePickerOpener>();
        push(opener);
    }
    // Measured after the optional form is pushed, so the same checks serve both parameters: from
    // the bottom screen the depth goes 1, 3, 1, and from a form 2, 4, 2.
    const std::size_t before = depth();
    auto grid = std::make_shared<CategoryListViewController>(nullptr, Categories::kFlowExpense);
    grid->setDelegate(opener);
    push(grid);
    const auto food = cellNamed(*grid, localizedString("CategoryOutcome_1"));
    ASSERT_TRUE(food);
    host->tap(centreOf(*food));
    settle();
    ASSERT_EQ(depth(), before + 2);
    auto subGrid =
        std::dynamic_pointer_cast<CategoryListViewController>(navigation->topViewController());
    ASSERT_TRUE(subGrid);
    EXPECT_EQ(subGrid->category(), food->item());
    const auto groceries = cellNamed(*subGrid, localizedString("CategoryOutcome_1_1"));
    ASSERT_TRUE(groceries);
    host->tap(centreOf(*groceries));
    settle();

    EXPECT_EQ(depth(), before);
    EXPECT_EQ(navigation->topViewController(), opener);
    ASSERT_EQ(opener->items.size(), 1u);
    // The choice was made in the sub-grid, yet the opener must see the grid it opened itself as
    // the sender, since that is the one it knows. One item in the list also shows that the choice
    // was not reported once per level.
    EXPECT_EQ(opener->senders.front(), grid.get());
    EXPECT_EQ(opener->last<std::shared_ptr<Categories>>()->name(),
              localizedString("CategoryOutcome_1_1"));
}

INSTANTIATE_TEST_SUITE_P(Openers, CategoryGridDepthTest, testing::Bool(), [](const auto& info) {
    return info.param ? "FromAForm" : "FromTheBottom";
});

// The counterpart of the sub-grid case: with no children there is no level to open, so a single
// tap reports the very object the cell holds and closes the grid.
TEST_F(CategoryGridTest, TapOnACategoryWithoutChildrenChoosesIt) {
    auto grid = openGrid(Categories::kFlowExpense);
    const auto education = cellNamed(*grid, localizedString("CategoryOutcome_5"));
    ASSERT_TRUE(education);
    host->tap(centreOf(*education));
    settle();
    EXPECT_EQ(depth(), 1u);
    ASSERT_EQ(root->items.size(), 1u);
    EXPECT_EQ(root->last<std::shared_ptr<Categories>>(), education->item());
}

TEST_F(CategoryGridTest, HoldingAFingerBringsUpTheMenuAndTheLiftCarriesOutItsItem) {
    auto grid = openGrid(Categories::kFlowExpense);
    const auto food = cellNamed(*grid, localizedString("CategoryOutcome_1"));
    ASSERT_TRUE(food);
    const platform::Point finger = centreOf(*food);

    // Lifted before half a second: a tap, and no menu comes afterwards.
    auto touches = host->touchesDown({finger});
    // 0.3 s is under the half second that a hold needs, so the lift counts as a tap and opens the
    // sub-grid: root, grid and sub-grid make a depth of 3.
    host->advance(0.3);
    host->touchesUp(touches);
    settle();
    ASSERT_EQ(depth(), 3u);
    // Waits well past the half second, so a hold timer that had outlived the lift would have fired
    // by now and the menu check after the pop would catch it.
    host->advance(1);
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(grid->menu()->isShown());

    touches = host->touchesDown({finger});
    // The finger stays down for 0.7 s, past the threshold. The same touches are moved and lifted
    // later, because the menu is worked in one unbroken gesture.
    host->advance(0.7);
    settle();
    ASSERT_TRUE(grid->menu()->isShown());
    EXPECT_TRUE(showsKey("OpenMenuItem"));
    test::writeScreenshotIfAsked(*host, "category_grid_menu");
    // Over "Edit" (the third item) and lift: the editor of the category opens.
    const auto menuFrame = grid->menu()->convertRectToView(CategoryMenuView::itemRect(3), nullptr);
    host->touchesMove(touches, {menuFrame.center()});
    EXPECT_TRUE(grid->menu()->itemHighlighted(3));
    host->touchesUp(touches);
    settle();
    auto editor =
        std::dynamic_pointer_cast<CategoryViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->storedCategory(), food->item());
    // Neither the hold nor the edit item counts as a choice, so the opener has heard nothing.
    EXPECT_TRUE(root->items.empty());
}

TEST_F(CategoryGridTest, AParentCanOnlyBeOpenedWhenParentsMayNotBeChosen) {
    auto grid = std::make_shared<CategoryListViewController>(nullptr, Categories::kFlowExpense);
    grid->setDelegate(root);
    // Food has sub-categories, so this setting disables item 1 for it while item 2, which opens
    // the sub-grid, stays enabled.
    grid->setCanSelectParentCategory(false);
    push(grid);
    const auto food = cellNamed(*grid, localizedString("CategoryOutcome_1"));
    auto touches = host->touchesDown({centreOf(*food)});
    host->advance(0.7);
    settle();
    ASSERT_TRUE(grid->menu()->isShown());
    EXPECT_FALSE(grid->menu()->itemEnabled(1));
    EXPECT_TRUE(grid->menu()->itemEnabled(2));
    // Releasing over the disabled item does nothing.
    host->touchesMove(
        touches,
        {grid->menu()->convertRectToView(CategoryMenuView::itemRect(1), nullptr).center()});
    host->touchesUp(touches);
    settle();
    EXPECT_TRUE(root->items.empty());
    EXPECT_EQ(depth(), 2u);
}

TEST_F(CategoryGridTest, TheParentPickerChoosesAtOnceAndLeavesOutTheEditedCategory) {
    const auto edited = logic->arrayOutcomeCategory().back();
    auto grid = std::make_shared<CategoryListViewController>(nullptr, Categories::kFlowExpense);
    grid->setDelegate(root);
    // With opening forbidden, a tap on food chooses it although it has children; with the default
    // setting the same tap would push the sub-grid.
    grid->setCanOpenCategory(false);
    grid->setDontShowCategory(edited);
    push(grid);
    EXPECT_FALSE(cellNamed(*grid, edited->name()));
    EXPECT_FALSE(grid->menu()->itemEnabled(2));
    const auto food = cellNamed(*grid, localizedString("CategoryOutcome_1"));
    host->tap(centreOf(*food));
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(root->last<std::shared_ptr<Categories>>(), food->item());
}

TEST_F(CategoryGridTest, ABurstOfChangeNoticesReloadsOnce) {
    auto grid = openGrid(Categories::kFlowExpense);
    const int loads = grid->loadsRun();
    // Five notices (the add sends one) while the grid's load queue is busy: they merge into one
    // load behind the work that holds it. (Without the hold, a loaded machine may finish each
    // load before the next notice comes, which is not a burst.)
    std::promise<void> release;
    // A shared_future can be copied into the queued block, which a plain future cannot. The block
    // holds the load queue until set_value() below, which therefore has to come before settle().
    std::shared_future<void> held = release.get_future().share();
    grid->loadIndicatorView()->q_loadData()->async([held] { held.wait(); });
    addCategory("Zebra", Categories::kFlowExpense);
    for (int i = 0; i < 4; ++i)
        logic->perform();
    release.set_value();
    settle();
    // Without merging, five notices would give loads + 5. The bounds ask for at least one reload
    // and leave room for one more.
    EXPECT_GE(grid->loadsRun(), loads + 1);
    EXPECT_LE(grid->loadsRun(), loads + 2);
    EXPECT_TRUE(cellNamed(*grid, "Zebra"));
}

TEST_F(CategoryGridTest, TheHintComesUpByItselfOncePerProfile) {
    store->settingsHandler()->setShowCategoryListHint(true);
    auto grid = openGrid(Categories::kFlowExpense);
    host->advance(0.3);
    settle();
    EXPECT_TRUE(showsKey("CategoryListTip"));
    // Checked while the hint is still open, so it is showing the hint that clears the flag, not
    // the tap on OK.
    EXPECT_FALSE(store->settingsHandler()->showCategoryListHint());
    ASSERT_TRUE(host->tapText(localizedString("OkButtonTitle")));
    settle();
    EXPECT_FALSE(showsKey("CategoryListTip"));

    navigation->popViewControllerAnimated(false);
    openGrid(Categories::kFlowExpense);
    host->advance(0.3);
    settle();
    EXPECT_FALSE(showsKey("CategoryListTip"));
    // The information button shows it at any time.
    ASSERT_TRUE(host->tap(
        *std::dynamic_pointer_cast<CategoryListViewController>(navigation->topViewController())
             ->hintButton()));
    settle();
    EXPECT_TRUE(showsKey("CategoryListTip"));
}

TEST_F(CategoryGridTest, AddInASubGridPresetsTheParentAndItsDirection) {
    auto grid = openGrid(Categories::kFlowExpense);
    host->tap(centreOf(*cellNamed(*grid, localizedString("CategoryOutcome_1"))));
    settle();
    auto subGrid =
        std::dynamic_pointer_cast<CategoryListViewController>(navigation->topViewController());
    ASSERT_TRUE(host->tap(*subGrid->addButton()));
    settle();
    auto editor =
        std::dynamic_pointer_cast<CategoryViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // The editor is in its adding state, and its new item already carries the parent and the
    // direction of the sub-grid, so the user need not pick either again.
    EXPECT_FALSE(editor->isEditingCategory());
    EXPECT_EQ(editor->item()->parentCategory(), subGrid->category());
    EXPECT_EQ(editor->item()->flowType(), Categories::kFlowExpense);
}

TEST_F(CategoryGridTest, AScriptedRunShowsTheGridAndItsMenuTexts) {
    openGrid(Categories::kFlowIncome);
    // runScript gives an empty string when every step passes and some text when one fails, so a
    // non-empty result is the wanted outcome here.
    EXPECT_NE(runScript("expect @CategoryOutcome_1\n"), "") << "an income grid shows no expense";
    const std::string passed = runScript("expect @CategoryIncome_1\nexpect @BackButtonTitle\n"
                                         "tap @CategoryIncome_2\n");
    EXPECT_EQ(passed, "");
    settle();
    EXPECT_EQ(depth(), 1u);
}

} // namespace
} // namespace ledrix
