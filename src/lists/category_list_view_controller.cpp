/*
 * Lets a person pick a category from a grid, open a parent's sub-categories or edit an entry.
 * viewDidLoad builds the screen and queues the first load; loadItems fetches a list on the load
 * queue, and layoutCategoryGrid turns the result into tiles. When a finger lifts, the touch is
 * either a tap or a choice in the menu, and it ends in deliver, openCategory or pushEditor. A
 * sub-grid has the grid that opened it as its delegate, so a choice made there travels down
 * through that grid to the original receiver, and one pop closes both.
 */
#include "lists/category_list_view_controller.h"

#include "lists/category_grid.h"
#include "lists/category_menu_view.h"
#include "lists/category_view_controller.h"
#include "lists/icon_images.h"

#include "ui/base_table_view.h"
#include "ui/list_installer.h"
#include "ui/wait_view.h"

#include "logic/reference/category_logic.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

CategoryListViewController::CategoryListViewController(std::shared_ptr<Categories> category,
                                                       std::int32_t flowType)
    : CategoryGridViewController(std::move(category), flowType) {}

std::shared_ptr<CategoryListViewController> CategoryListViewController::self() {
    return std::static_pointer_cast<CategoryListViewController>(sharedFromThis());
}

// The flow type follows the new parent; a null category leaves it as it was. No load is queued
// here, so tiles already shown stay until the next one.
void CategoryListViewController::setCategory(std::shared_ptr<Categories> category) {
    category_ = std::move(category);
    if (category_)
        flowType_ = category_->flowType();
    resetTitle();
}

void CategoryListViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    const auto root = view();
    const double width = root->bounds().size.width;
    const double height = root->bounds().size.height;
    if (const auto& title = titleLabel())
        title->removeFromSuperview();

    setDrawnBackButton();
    addButton_ = addAddButton();

    // The grid ends just above the hint button: with a height of 460 it is 387 high and reaches y
    // 431, while the button starts at 432.
    addScrollView({7, 44, 306, height - 73});
    // Tested before the flow type is taken from the parent, and a grid with a parent gets no
    // switch.
    if (flowType_ == 0 && !category_)
        addFlowSwitch({(width - 150) / 2 + 10, 12, 150, 24});
    if (category_)
        flowType_ = category_->flowType();
    addCategoryMenu();
    addHintButton({290, height - 28, 20, 20});
    addLoadIndicator();
    // Comes last, because loadItems returns at once while installer_ is missing.
    loadItems();
}

void CategoryListViewController::loadItems() {
    if (!installer_)
        return;
    const std::weak_ptr<CategoryListViewController> weakSelf = self();
    // A parent's sub-categories are read here, on the main thread that changes them; the logic's
    // top-level lists are safe to read on the load queue.
    std::optional<CategoryList> children;
    if (category_)
        children = category_->categoryArray();
    // The load works on copies of the flow type and the children and on its own reference to the
    // logic, so it does not touch the screen's fields from the queue.
    installer_->requestLoad(
        [logic = logic_, flowType = flowType_, children = std::move(children)] {
            // Tests whether there is a parent, not whether it has children: a parent without
            // sub-categories yields an empty grid, not the top level.
            if (children)
                return *children;
            if (!logic)
                return CategoryList();
            // Any flow type other than income reads the expense list.
            return flowType == Categories::kFlowIncome ? logic->arrayAllIncomeCategory()
                                                       : logic->arrayAllOutcomeCategory();
        },
        [weakSelf](CategoryList list) {
            // The screen may be gone by the time the load finishes; the result is then dropped.
            if (const auto screen = weakSelf.lock())
                screen->layoutCategoryGrid(list);
        });
}

// Is 0 until the view has loaded and the installer exists.
int CategoryListViewController::loadsRun() const {
    return installer_ ? installer_->loadsRun() : 0;
}

// Deleted categories are left out here, although the tile itself is able to draw them greyed.
bool CategoryListViewController::isShown(const Categories& category) const {
    return isInShownFlow(category) && !category.isDeleted();
}

void CategoryListViewController::layoutCategoryGrid(const CategoryList& list) {
    if (!scrollView_)
        return;
    const std::weak_ptr<CategoryListItemViewDelegate> weakSelf =
        std::static_pointer_cast<CategoryListItemViewDelegate>(self());
    // A scroll view 306 wide gives a step of round(76.5) = 77, so the columns start at 0, 77, 154
    // and 231. The callbacks capture locals by reference, which works because they are used only
    // during this call.
    layoutCategoryTiles(
        *scrollView_, list,
        {std::round(scrollView_->bounds().size.width / 4), kCellWidth, kRowHeight},
        [this](const Categories& category) { return isShown(category); },
        [&weakSelf](const platform::Rect& frame, const std::shared_ptr<Categories>& category) {
            auto cell = std::make_shared<CategoryListItemView>(frame, category);
            cell->setDelegate(weakSelf);
            return cell;
        },
        menu_.get());
    // Hidden after the tiles are in place; this ends the indicator started by addLoadIndicator or
    // loadItemsTarget.
    loadIndicatorView_->hideLoadIndicator();
    const auto provider = guideDataProvider();
    const auto settings = provider ? provider->settingsHandler() : nullptr;
    if (settings && settings->showCategoryListHint() && !hintScheduled_) {
        // Loads that come before the hint showed schedule it once.
        hintScheduled_ = true;
        // Weak, since the screen can be closed during the 0.2 second delay.
        const std::weak_ptr<CategoryListViewController> weakGrid = self();
        platform::Queue::main().after(kHintDelaySeconds, [weakGrid] {
            if (const auto screen = weakGrid.lock())
                screen->showHint();
        });
    }
}

std::vector<std::shared_ptr<CategoryListItemView>> CategoryListViewController::itemViews() const {
    return tilesOfType<CategoryListItemView>();
}

// --- Touches ---------------------------------------------------------------------------------

void CategoryListViewController::categoryListItemViewTouchBegan(
    CategoryListItemView& view, const std::shared_ptr<platform::Touch>& touch) {
    // Set before the hold begins, so the menu comes up with the right state for this tile.
    enableMenuChoice(view);
    menuHold_->began(touch, scrollView_);
}

// Decides what a lifted finger means. A tap acts on the tile itself; after a hold, the menu item
// under the finger counts.
void CategoryListViewController::categoryListItemViewTouchEnded(
    CategoryListItemView& view, const std::shared_ptr<platform::Touch>& touch) {
    // Delivering may pop this screen and release it while the handler is still running.
    const auto keep = self();
    const auto category = view.item();
    // Called before the category test, so the hold is ended even for a tile without a category.
    const bool tap = menuHold_->ended();
    if (!category)
        return;
    if (tap) {
        // In a top-level grid, tapping a category with two children opens them; the same category
        // without children is delivered. With canOpenCategory_ off, or inside a sub-grid, a tap
        // delivers.
        const bool hasChildren = !category->categoryArray().empty();
        if (canOpenCategory_ && !category->hasParent() && hasChildren && !category_)
            openCategory(category);
        else
            deliver(category);
        return;
    }
    if (!menu_->isShown())
        return;
    // Gives the menu the final finger position. The highlights are read after hide(), so this
    // relies on hide() leaving them in place.
    menu_->handleTouch(*touch);
    menu_->hide();
    // Item 1 chooses, 2 opens and 3 edits. If no enabled item is highlighted, the menu just
    // closes.
    if (menu_->itemEnabled(1) && menu_->itemHighlighted(1))
        deliver(category);
    else if (menu_->itemEnabled(2) && menu_->itemHighlighted(2))
        openCategory(category);
    else if (menu_->itemEnabled(3) && menu_->itemHighlighted(3))
        pushEditor(category);
}

// --- Results and navigation ---------------------------------------------------------------------

void CategoryListViewController::deliver(const std::shared_ptr<Categories>& category) {
    // The receiver may let go of this grid when told of the choice, and closeGrid still needs it.
    const auto keep = self();
    const auto receiver = delegate();
    // A sub-grid hands the choice to the grid below, which closes both.
    if (std::dynamic_pointer_cast<CategoryListViewController>(receiver)) {
        receiver->baseViewControllerItemSelected(*this, category);
        return;
    }
    notifyItemSelected(category);
    closeGrid();
}

// Reached from a sub-grid's deliver. With the stack form, grid, sub-grid, it notifies the form,
// and closeGrid then pops back to the form, taking both grids away.
void CategoryListViewController::baseViewControllerItemSelected(UIBaseViewController&,
                                                                const std::any& item) {
    const auto keep = self();
    notifyItemSelected(item);
    closeGrid();
}

// Looks for this screen in the stack instead of popping the top one, because a sub-grid may lie
// above it. If it is the bottom screen or already off the stack, nothing is popped.
void CategoryListViewController::closeGrid() {
    const auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    const auto mine = std::find_if(stack.begin(), stack.end(),
                                   [this](const auto& screen) { return screen.get() == this; });
    if (mine == stack.end())
        return;
    if (mine == stack.begin()) {
        return;
    }
    // Copied out of the stack before the pop changes it.
    const auto below = *(mine - 1);
    navigation->popToViewController(below, true);
}

void CategoryListViewController::openCategory(const std::shared_ptr<Categories>& parent) {
    const auto navigation = navigationController();
    if (!parent || !navigation)
        return;
    auto grid = std::make_shared<CategoryListViewController>(parent, flowType_);
    // Without a receiver of its own this grid does not become one, so the sub-grid keeps its
    // choose item disabled too.
    if (delegate())
        grid->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    navigation->pushViewController(grid, true);
}

// The editor gets no delegate; the grid learns of changes through the category logic's notice.
void CategoryListViewController::pushEditor(const std::shared_ptr<Categories>& category) {
    if (const auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<CategoryViewController>(category), true);
}

} // namespace ledrix
