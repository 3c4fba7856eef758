/*
 * Drives the category grid and the future-balance filter with simulated touches, then compares
 * three places that must agree: what the screen holds, what the settings store and what the
 * delegate received. The shared fixture supplies the host, store, settings and root screen.
 * Touches are given as points converted out of a view's own coordinates, and each gesture is
 * followed by settle() so that its effects are in place before anything is read. The grid tests
 * follow a choice from a child grid up to its parent grid, while the future-balance tests look at
 * single row and segment taps.
 */
#include "report_filter_test_support.h"

#include "reports/report_filter_future_balance.h"
#include "reports/report_items.h"
#include "reports/select_category_list_view_controller.h"

#include "lists/category_menu_view.h"

#include "ui/custom_segmented_control.h"
#include "ui/ui_configuration.h"

#include "logic/reference/category_logic.h"

#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <gmock/gmock.h>

namespace ledrix {
namespace {

using test::ReportFilterScreensTest;

class CategoryFilterGridTest : public ReportFilterScreensTest {
protected:
    // Opens the grid at the top level by passing a null category. The chosen list is the selection
    // the grid starts from, whatever the settings hold. The export flag and the delegate are set
    // before the push, so they are in place when the screen appears, and using root as delegate
    // lets a test read back the list handed over.
    std::shared_ptr<SelectCategoryListViewController>
    openGrid(bool forExport = false, Categories::CategoryList chosen = {}) {
        auto grid = std::make_shared<SelectCategoryListViewController>(nullptr, 0, chosen);
        grid->setForExport(forExport);
        grid->setDelegate(root);
        push(grid);
        return grid;
    }
    // Returns the first tile whose item has this name, or null when none has. The tests also use
    // the null to prove that a category is not on show.
    static std::shared_ptr<SelectCategoryListItemView>
    tileNamed(SelectCategoryListViewController& grid, const std::string& name) {
        for (const auto& tile : grid.itemViews())
            if (tile->item()->name() == name)
                return tile;
        return nullptr;
    }
    static platform::Point centreOf(const platform::View& view) {
        return view.convertPointToView(view.bounds().center(), nullptr);
    }
    // A failed ASSERT in this void helper leaves the helper but not the calling test, so the name
    // is printed to tell which tap was missed.
    void tapTile(SelectCategoryListViewController& grid, const std::string& name) {
        const auto tile = tileNamed(grid, name);
        ASSERT_TRUE(tile) << name;
        host->tap(centreOf(*tile));
        settle();
    }
    // Holds a finger on the tile until the menu shows, then lifts it over menu item `item`.
    void chooseFromMenu(SelectCategoryListViewController& grid, const std::string& name, int item) {
        const auto tile = tileNamed(grid, name);
        ASSERT_TRUE(tile) << name;
        auto touches = host->touchesDown({centreOf(*tile)});
        // The hold has to last long enough to count as a long press; the check on isShown() below
        // stops the helper if it did not, before the menu's position is used.
        host->advance(0.7);
        settle();
        ASSERT_TRUE(grid.menu()->isShown());
        host->touchesMove(
            touches,
            {grid.menu()->convertRectToView(CategoryMenuView::itemRect(item), nullptr).center()});
        host->touchesUp(touches);
        settle();
    }
    // Sorting makes comparisons independent of the order of tapping. Duplicates are kept, so a
    // category listed twice still makes two lists differ.
    static std::vector<std::string> keysOfList(const Categories::CategoryList& list) {
        std::vector<std::string> keys;
        for (const auto& category : list)
            keys.push_back(category->primaryKey());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Finds the expense category by its localized name and returns null if there is none, which
    // the tests assert against before using its children.
    std::shared_ptr<Categories> food() {
        for (const auto& category : store->getLogicForType<Categories>()->arrayOutcomeCategory())
            if (category->name() == localizedString("CategoryOutcome_1"))
                return category;
        return nullptr;
    }
};

TEST_F(CategoryFilterGridTest, TheTopLevelShowsExpensesFirstAndSwitchesToIncome) {
    auto grid = openGrid();
    ASSERT_TRUE(grid->segmentedControl());
    EXPECT_EQ(grid->flowType(), Categories::kFlowExpense);
    EXPECT_TRUE(tileNamed(*grid, localizedString("CategoryOutcome_1")));
    EXPECT_EQ(grid->scrollView()->frame(), (platform::Rect{0, 44, 320, 387}));
    test::writeScreenshotIfAsked(*host, "report_category_grid");
    const auto& switcher = *grid->segmentedControl();
    // A quarter of the width is the middle of the left half: on a control 200 wide this is x = 50.
    // The grid starts on expenses, so the tap has to land on the other segment to change the flow.
    host->tap(switcher.convertPointToView({switcher.bounds().size.width / 4, 12}, nullptr));
    settle();
    EXPECT_EQ(grid->flowType(), Categories::kFlowIncome);
    EXPECT_FALSE(tileNamed(*grid, localizedString("CategoryOutcome_1")));
}

TEST_F(CategoryFilterGridTest, ChoosingEveryChildChoosesTheParentAndDroppingOneDropsIt) {
    auto grid = openGrid();
    const auto parent = food();
    ASSERT_TRUE(parent);
    const auto children = parent->categoryArray();
    // With two or more children, dropping one leaves a partial choice, which is a different case
    // from an empty one.
    ASSERT_GE(children.size(), 2u);
    tapTile(*grid, parent->name());
    auto child = top<SelectCategoryListViewController>();
    // A tap on a tile with children opens a second grid instead of ticking the tile. Had nothing
    // been pushed, top() would give back the first grid and the later taps would go to the wrong
    // screen.
    ASSERT_NE(child, grid);
    EXPECT_EQ(child->category(), parent);
    for (const auto& category : children)
        tapTile(*child, category->name());
    EXPECT_TRUE(child->checkSelect(*parent));
    // The last child tapped completes the set and brings the parent in, so three children would
    // give a list of four.
    EXPECT_EQ(child->selectArray().size(), children.size() + 1);
    EXPECT_TRUE(tileNamed(*child, children.front()->name())->isSelected());
    test::writeScreenshotIfAsked(*host, "report_category_child_grid");
    tapTile(*child, children.front()->name());
    EXPECT_FALSE(child->checkSelect(*parent));
    // Ticks the dropped child again, so the full set, parent included, is what travels back to the
    // top grid.
    tapTile(*child, children.front()->name());
    child->backButtonClick();
    settle();
    // Back in the top grid: its list and tick follow the child grid, and the filter got it all.
    EXPECT_EQ(top<SelectCategoryListViewController>(), grid);
    EXPECT_TRUE(tileNamed(*grid, parent->name())->isSelected());
    EXPECT_EQ(keysOfList(grid->selectArray()), keysOfList(child->selectArray()));
    EXPECT_EQ(keysOf(settings->reportsCategory()), keysOfList(grid->selectArray()));
    EXPECT_EQ(keysOfList(root->last<Categories::CategoryList>()), keysOfList(grid->selectArray()));
    // An export filter that was not written reads as no value, which differs from an empty list.
    EXPECT_FALSE(settings->exportCategory());
}

TEST_F(CategoryFilterGridTest, TheMenuChoosesAParentWithItsChildrenEachListedOnce) {
    const auto parent = food();
    ASSERT_TRUE(parent);
    const auto children = parent->categoryArray();
    // One child is already chosen, so adding the parent's whole set without looking for it would
    // list that child twice and give children.size() + 2.
    auto grid = openGrid(false, {children.front()});
    chooseFromMenu(*grid, parent->name(), 1);
    EXPECT_TRUE(tileNamed(*grid, parent->name())->isSelected());
    // The parent and each child once, the child chosen before included.
    EXPECT_EQ(grid->selectArray().size(), children.size() + 1);
    EXPECT_EQ(keysOf(settings->reportsCategory())->size(), children.size() + 1);

    // On a ticked tile the menu offers to drop it; dropping drops the children too.
    const auto tile = tileNamed(*grid, parent->name());
    // The hold is written out instead of using chooseFromMenu() because the item's title must be
    // read while the menu is still open.
    auto touches = host->touchesDown({centreOf(*tile)});
    host->advance(0.7);
    settle();
    EXPECT_EQ(grid->menu()->itemTitleKey(1), "UnSelectMenuItem");
    test::writeScreenshotIfAsked(*host, "report_category_menu");
    // The item's rectangle is in the menu's own coordinates and must be converted before the
    // finger can be moved there.
    host->touchesMove(
        touches,
        {grid->menu()->convertRectToView(CategoryMenuView::itemRect(1), nullptr).center()});
    host->touchesUp(touches);
    settle();
    EXPECT_TRUE(grid->selectArray().empty());
    // Dropping the last choice stores an empty list; a setting with no value would not compare
    // equal to it.
    EXPECT_EQ(keysOf(settings->reportsCategory()), std::vector<std::string>{});
}

TEST_F(CategoryFilterGridTest, AChildGridOfTheExportFilterStoresTheExportKey) {
    const auto parent = food();
    ASSERT_TRUE(parent);
    // Fills the report key first, so a write to the wrong key would show as a change from
    // reportBefore.
    settings->setReportsCategory({parent});
    const auto reportBefore = keysOf(settings->reportsCategory());
    auto grid = openGrid(true);
    tapTile(*grid, parent->name());
    auto child = top<SelectCategoryListViewController>();
    ASSERT_NE(child, grid);
    // The child grid takes the flag over from the grid that opened it; without that its taps would
    // be stored under the report key.
    EXPECT_TRUE(child->forExport());
    const auto first = parent->categoryArray().front();
    tapTile(*child, first->name());
    // The parent held by the report key does not appear here, as the grid started from the empty
    // list it was given and one child was tapped.
    EXPECT_EQ(keysOf(settings->exportCategory()), std::vector<std::string>{first->primaryKey()});
    EXPECT_EQ(keysOf(settings->reportsCategory()), reportBefore);
}

// --- Future-balance filter -------------------------------------------------------------------

class FutureBalanceFilterTest : public ReportFilterScreensTest {
protected:
    // Keeps each item it is sent, in order, so a test can check both the number of notices and
    // their content. An empty std::any is kept as well, and that is what the merge switch sends.
    struct Delegate : UIBaseViewControllerDelegate {
        void baseViewControllerItemSelected(UIBaseViewController&, const std::any& item) override {
            items.push_back(item);
        }
        std::vector<std::any> items;
    };
    // Builds a series that starts ticked. The index picks its colour, and the account may be null,
    // which is the case behind the row with an empty text.
    std::shared_ptr<FutureBalanceReportItem> series(const std::shared_ptr<Balance>& account,
                                                    int index) {
        auto item = std::make_shared<FutureBalanceReportItem>();
        item->item = account;
        item->color = UIConfiguration::reportItemContrastColorAtIndex(index);
        item->isChecked = true;
        return item;
    }
};

TEST_F(FutureBalanceFilterTest, ARowTapHidesAndShowsItsSeriesAndStoresTheListAtOnce) {
    const auto pocket = addAccount("Pocket", Balance::kCash);
    const auto visa = addAccount("Visa", Balance::kCreditCard);
    auto delegate = std::make_shared<Delegate>();
    auto filter = std::make_shared<FutureBalanceFiltrViewController>();
    // The order fixes the rows used below: Pocket is row 0, Visa row 1 and the series without an
    // account row 2.
    filter->setItemsArray({series(pocket, 0), series(visa, 1), series(nullptr, 2)});
    filter->setDelegate(delegate);
    push(filter);
    EXPECT_EQ(filter->mergeSegmentControll()->selectedIndex(), 0);
    test::writeScreenshotIfAsked(*host, "future_balance_filter");

    // No stored list: every live cash account and card counts as listed, so unticking one stores
    // the others.
    tapRow(*filter, {0, 0});
    EXPECT_FALSE(filter->itemsArray()[0]->isChecked);
    auto stored = keysOf(settings->futureBalanceArray());
    ASSERT_TRUE(stored);
    // Checks for membership instead of the exact list, so other accounts in the store would not
    // matter.
    EXPECT_THAT(*stored, testing::Contains(visa->primaryKey()));
    EXPECT_THAT(*stored, testing::Not(testing::Contains(pocket->primaryKey())));
    ASSERT_EQ(delegate->items.size(), 1u);
    // The notice carries the very item that was toggled. The cast needs exactly this shared_ptr
    // type and throws on another one.
    EXPECT_EQ(std::any_cast<std::shared_ptr<FutureBalanceReportItem>>(delegate->items[0]),
              filter->itemsArray()[0]);

    tapRow(*filter, {0, 0});
    EXPECT_TRUE(filter->itemsArray()[0]->isChecked);
    // Reads the list itself because position matters here: an account ticked again goes to the
    // end.
    EXPECT_EQ(settings->futureBalanceArray()->back()->primaryKey(), pocket->primaryKey());
    EXPECT_EQ(delegate->items.size(), 2u);
    // A series without an account shows an empty text.
    const auto cell = std::dynamic_pointer_cast<LegendTableViewCell>(
        filter->tableView()->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "");
}

TEST_F(FutureBalanceFilterTest, TheSwitchStoresTheMergeFlagOnlyWhenItChanges) {
    auto delegate = std::make_shared<Delegate>();
    auto filter = std::make_shared<FutureBalanceFiltrViewController>();
    filter->setItemsArray({series(addAccount("Pocket", Balance::kCash), 0)});
    filter->setDelegate(delegate);
    push(filter);
    const auto& control = *filter->mergeSegmentControll();
    // Gives the middle of either half of the control: at width 200, index 0 gives 200 * 1 / 4 = 50
    // and index 1 gives 200 * 3 / 4 = 150.
    const auto segment = [&](int index) {
        return control.convertPointToView({control.bounds().size.width * (index * 2 + 1) / 4, 15},
                                          nullptr);
    };
    host->tap(segment(0)); // already selected: nothing
    settle();
    EXPECT_FALSE(settings->futureBalanceShowMergedData());
    EXPECT_TRUE(delegate->items.empty());
    host->tap(segment(1));
    settle();
    EXPECT_TRUE(settings->futureBalanceShowMergedData());
    ASSERT_EQ(delegate->items.size(), 1u);
    // A change of the merge flag concerns no single series, so its notice is empty, unlike that of
    // a row tap.
    EXPECT_FALSE(delegate->items[0].has_value());
    test::writeScreenshotIfAsked(*host, "future_balance_filter_merged");
}

} // namespace
} // namespace ledrix
