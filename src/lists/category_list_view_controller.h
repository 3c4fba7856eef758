// CategoryListViewController: the category picker of every screen. It shows the categories of
// one direction (1 income, 2 expense) as a grid of icons, four to a row, in two levels: the
// top-level categories, and pushed on top of it the sub-categories of one parent. A tap picks a
// category (or opens a parent's sub-grid); a finger held for half a second brings up the menu
// (select, open, edit), and the item under the finger when it is lifted is carried out. "+" adds
// a category; the menu's Edit opens the category editor.
//
// The opener sets itself as delegate before pushing the grid, and receives the chosen category
// (std::shared_ptr<Categories>) through baseViewControllerItemSelected with the top-level grid
// as sender:
//
//   auto grid = std::make_shared<CategoryListViewController>(nullptr, Categories::kFlowExpense);
//   grid->setDelegate(form);
//   navigationController()->pushViewController(grid, true);
//   ...
//   void baseViewControllerItemSelected(UIBaseViewController& sender, const std::any& item) {
//       if (dynamic_cast<CategoryListViewController*>(&sender))
//           category = std::any_cast<std::shared_ptr<Categories>>(item);
//   }
//
// Closing after a choice: a top-level grid pops itself back to the screen below it. A sub-grid
// opened by a grid with a receiver has that grid as receiver and never pops itself; the grid
// below hands the choice on and then pops both grids at once, back to the screen below it. So
// after a choice the opener's navigation stack is exactly as deep as before the grid opened.
//
// Design notes:
//  1. The grid reloads on every change notice of the category logic. Loads run on the load
//     indicator's serial queue and are installed whole on the main queue through a ListInstaller,
//     so a burst of notices costs one load.
//  2. Deleted categories are never shown; neither is dontShowCategory, nor a category of the
//     other direction.
//  3. A touch goes idle -> pending (0.5 s timer) -> tap (lifted before the timer), cancelled, or
//     menu shown (the menu follows the finger; the lift carries out its item). A timer of an
//     earlier touch never shows the menu for a later one.
#pragma once

#include "lists/category_grid.h"
#include "lists/category_list_item_view.h"

#include "store/categories.h"

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class Button;
class Touch;
} // namespace platform

namespace ledrix {

class CategoryListViewController : public CategoryGridViewController {
public:
    static constexpr double kRowHeight = 100;
    static constexpr double kCellWidth = 80;

    // A grid of the parent's sub-categories, or of the top-level categories of `flowType` when
    // there is no parent (0: the grid offers an income/expense switch, expense first).
    CategoryListViewController(std::shared_ptr<Categories> category, std::int32_t flowType);

    // --- Settings made by the opener before pushing ---------------------------------------------
    void setFlowType(std::int32_t flowType) { flowType_ = flowType; }
    // The parent whose sub-categories are shown (none: the top level); the title follows.
    void setCategory(std::shared_ptr<Categories> category);

    // --- What the grid shows -----------------------------------------------------------------
    const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }
    // The icon cells now in the grid, in list order.
    std::vector<std::shared_ptr<CategoryListItemView>> itemViews() const;
    // The number of loads run so far (each notice burst costs one).
    int loadsRun() const;

    // --- Actions -------------------------------------------------------------------------------
    void viewDidLoad() override;
    void loadItems() override;
    // Lays the list out as the grid (main queue).
    void layoutCategoryGrid(const CategoryList& list);
    // Opens the sub-grid of `parent`.
    void openCategory(const std::shared_ptr<Categories>& parent);

    // --- Cell touches ----------------------------------------------------------------------------
    void categoryListItemViewTouchBegan(CategoryListItemView& view,
                                        const std::shared_ptr<platform::Touch>& touch) override;
    void categoryListItemViewTouchEnded(CategoryListItemView& view,
                                        const std::shared_ptr<platform::Touch>& touch) override;

    // A sub-grid's choice, handed on to this grid's receiver; then both grids close.
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;

private:
    std::shared_ptr<CategoryListViewController> self();
    bool isShown(const Categories& category) const;
    // Hands the category to the receiver; a top-level grid then closes.
    void deliver(const std::shared_ptr<Categories>& category);
    // Pops the navigation stack back to the screen below this grid.
    void closeGrid();
    void pushEditor(const std::shared_ptr<Categories>& category);

    std::shared_ptr<platform::Button> addButton_;
    bool hintScheduled_ = false;
};

} // namespace ledrix
