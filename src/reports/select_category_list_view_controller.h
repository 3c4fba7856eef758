// SelectCategoryListViewController: the multi-select category grid of the report filter and of
// the export filter. Categories show as tiles four to a row; a tick marks a chosen one. A short
// tap on a top-level category with sub-categories opens a grid of its children; a short tap on
// any other tile chooses or drops it; a finger held for half a second brings up the category
// menu (choose or drop, open, edit).
//
// Every change is stored at once ("ReportsCategory", or "ExportCategory" while forExport is set)
// and handed to the opener through baseViewControllerItemSelected with the chosen categories
// (Categories::CategoryList); an empty list means no restriction. A child grid reports to the
// grid that opened it, which takes the list as its own and passes it on.
//
//   auto grid = std::make_shared<SelectCategoryListViewController>(nullptr, 0, categories);
//   grid->setForExport(true);                 // the export filter
//   grid->setDelegate(filter);
//   navigationController()->pushViewController(grid, true);
//
// Choice rules (design notes):
//  1. selectArray holds each category at most once: choosing a parent through the menu adds only
//     the children not chosen yet, so the filter's count of members is a count of categories.
//  2. Choosing the last unchosen child of a parent chooses the parent; dropping a child drops
//     its parent. Choosing or dropping a parent through the menu does the same to its children.
//  3. Ticks are set again from selectArray every time a grid comes on screen, so a parent grid
//     shows what a child grid changed.
#pragma once

#include "lists/category_grid.h"
#include "lists/category_list_item_view.h"

#include "store/categories.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Touch;
} // namespace platform

namespace ledrix {

// A category tile that can carry the tick of a chosen category.
class SelectCategoryListItemView : public CategoryListItemView {
public:
    SelectCategoryListItemView(const platform::Rect& frame, std::shared_ptr<Categories> category);

    bool isSelected() const { return isSelected_; }
    // Sets the flag without redrawing.
    void setIsSelected(bool selected) { isSelected_ = selected; }
    // Flips the tick and redraws.
    void selectCategory();

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "SelectCategoryListItemView"; }
    void describe(platform::ViewDescription& description) const override;

private:
    bool isSelected_ = false;
};

class SelectCategoryListViewController : public CategoryGridViewController {
public:
    static constexpr double kTileWidth = 80;
    static constexpr double kTileHeight = 100;

    // The children of `category`, or the top level when none (flow type 0 there offers the
    // income/expense switch, expense first).
    SelectCategoryListViewController(std::shared_ptr<Categories> category, std::int32_t flowType,
                                     std::optional<CategoryList> selectArray);

    const CategoryList& selectArray() const { return selectArray_; }
    bool forExport() const { return forExport_; }
    void setForExport(bool forExport) { forExport_ = forExport; }

    // The tiles now in the grid, in list order.
    std::vector<std::shared_ptr<SelectCategoryListItemView>> itemViews() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    bool checkSelect(const Categories& category) const;
    void addCategoryInSettings(const std::shared_ptr<Categories>& category);
    void removeCategoryInSettings(const std::shared_ptr<Categories>& category);
    void openCategory(const std::shared_ptr<Categories>& category);

    void loadItems() override;
    // Lays the tiles out (main queue).
    void layoutTiles(const CategoryList& list);

    void backButtonClick() override;
    void saveButtonClick();

    void categoryListItemViewTouchBegan(CategoryListItemView& view,
                                        const std::shared_ptr<platform::Touch>& touch) override;
    void categoryListItemViewTouchEnded(CategoryListItemView& view,
                                        const std::shared_ptr<platform::Touch>& touch) override;

    // A child grid's choice: taken as this grid's own and passed on.
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;

private:
    std::shared_ptr<SelectCategoryListViewController> self();
    void storeSelection();
    void sendSelection();
    void setSelected(const std::shared_ptr<Categories>& category, bool selected);
    void refreshTicks();

    CategoryList selectArray_;
    bool forExport_ = false;
};

} // namespace ledrix
