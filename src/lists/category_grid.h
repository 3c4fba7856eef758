// What the two category grids (the category picker and the multi-select grid of the filters)
// share: the grid's scroll view, the placing of the tiles, and CategoryGridViewController, the
// screen both are made from.
//
// Tiles stand four to a row, left to right and top to bottom, in the order of the list; a
// category the grid does not show takes no place. The content is at least as high as the scroll
// view, and the category menu stays above the tiles.
#pragma once

#include "lists/category_list_item_view.h"

#include "ui/base_view_controller.h"

#include "store/categories.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/scroll_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Button;
class Touch;
} // namespace platform

namespace ledrix {

class CategoryLogic;
class CategoryMenuHold;
class CategoryMenuView;
class LoadIndicatorView;
class UICustomSegmentedControl;
template <class List> class ListInstaller;

// The hint of the category grids ("CategoryListTip"), shown once: afterwards the profile's
// settings keep it off.
void showCategoryListHint(const std::shared_ptr<platform::AlertViewDelegate>& delegate);

// The grid scrolls when a finger drags over a tile before the menu came up: the tile's touch is
// taken back (and with it the pending menu), as a person dragging the grid expects. Once the menu
// shows, the finger belongs to it.
class CategoryGridScrollView : public platform::ScrollView {
public:
    using platform::ScrollView::ScrollView;
    bool touchesShouldCancelInContentView(platform::View& view) override;
};

struct CategoryGridGeometry {
    double columnStep = 80; // from one tile's left edge to the next one's
    double tileWidth = 80;
    double rowHeight = 100;
};

// Takes every tile of `grid` away and places a new one, made by `makeTile`, for each category of
// `list` that `isShown` accepts; keeps `menu` in front.
void layoutCategoryTiles(platform::ScrollView& grid, const Categories::CategoryList& list,
                         const CategoryGridGeometry& geometry,
                         const std::function<bool(const Categories&)>& isShown,
                         const std::function<std::shared_ptr<CategoryListItemView>(
                             const platform::Rect&, const std::shared_ptr<Categories>&)>& makeTile,
                         CategoryMenuView* menu);

// A grid of the categories of one direction, or of one parent's sub-categories: its title, its
// scroll view, the income/expense switch of a top-level grid opened without a direction, the
// category menu a held finger brings up, the hint button, the load indicator with the loads it
// runs on every change notice of the category logic, and the "+" that opens the category editor.
// A subclass places these, loads and lays out its list, and answers the tiles' touches.
class CategoryGridViewController : public UIBaseViewController,
                                   public CategoryListItemViewDelegate,
                                   public UIBaseViewControllerDelegate,
                                   public platform::AlertViewDelegate {
public:
    using CategoryList = Categories::CategoryList;

    static constexpr double kMenuDelaySeconds = 0.5;
    static constexpr double kHintDelaySeconds = 0.2;

    ~CategoryGridViewController() override;

    const std::shared_ptr<Categories>& category() const { return category_; }
    std::int32_t flowType() const { return flowType_; }
    bool canOpenCategory() const { return canOpenCategory_; }
    void setCanOpenCategory(bool can) { canOpenCategory_ = can; }
    bool canSelectParentCategory() const { return canSelectParentCategory_; }
    void setCanSelectParentCategory(bool can) { canSelectParentCategory_ = can; }
    const std::shared_ptr<Categories>& dontShowCategory() const { return dontShowCategory_; }
    void setDontShowCategory(std::shared_ptr<Categories> category) {
        dontShowCategory_ = std::move(category);
    }

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<CategoryMenuView>& menu() const { return menu_; }
    const std::shared_ptr<UICustomSegmentedControl>& segmentedControl() const {
        return segmentedControl_;
    }
    const std::shared_ptr<platform::Button>& hintButton() const { return hintButton_; }
    const std::shared_ptr<LoadIndicatorView>& loadIndicatorView() const {
        return loadIndicatorView_;
    }

    // The income/expense switch changed: the grid shows the other direction.
    void segmentedControlValueChanged();
    // The change notice of the category logic: shows the indicator and queues a load.
    void loadItemsTarget();
    // Queues a load of the list (the indicator stays as it is).
    virtual void loadItems() = 0;
    void showHint();
    void addButtonClick();

    void categoryListItemViewTouchMoved(CategoryListItemView& view,
                                        const std::shared_ptr<platform::Touch>& touch) override;
    void categoryListItemViewTouchCancelled(CategoryListItemView& view,
                                            const std::shared_ptr<platform::Touch>& touch) override;

protected:
    // The children of `category`, or the top level of `flowType` when there is none.
    CategoryGridViewController(std::shared_ptr<Categories> category, std::int32_t flowType);

    // The title: the parent's name, or "Categories" at the top level.
    void resetTitle();
    // The "+" at the right of the bar, which opens the category editor.
    std::shared_ptr<platform::Button> addAddButton();
    void addScrollView(const platform::Rect& frame);
    // The switch of a top-level grid opened without a direction; the grid starts on expenses.
    void addFlowSwitch(const platform::Rect& frame);
    // The menu, in the scroll view: choosing needs a receiver, opening a top-level grid.
    void addCategoryMenu();
    void addHintButton(const platform::Rect& frame);
    // The indicator over the scroll view, shown, and the installer of the loads, which follow the
    // change notices of the category logic from now on.
    void addLoadIndicator();
    // A finger came down on `view`: the menu's choose item follows whether its category may be
    // chosen here.
    void enableMenuChoice(const CategoryListItemView& view);
    // Whether `category` belongs to the direction shown and is not the one left out.
    bool isInShownFlow(const Categories& category) const;
    // The tiles of type `Tile` now in the grid, in list order.
    template <class Tile> std::vector<std::shared_ptr<Tile>> tilesOfType() const {
        std::vector<std::shared_ptr<Tile>> tiles;
        if (!scrollView_)
            return tiles;
        for (const auto& subview : scrollView_->subviews())
            if (auto tile = std::dynamic_pointer_cast<Tile>(subview))
                tiles.push_back(std::move(tile));
        return tiles;
    }

    std::shared_ptr<Categories> category_;
    std::int32_t flowType_;
    bool canOpenCategory_ = true;
    bool canSelectParentCategory_ = true;
    std::shared_ptr<Categories> dontShowCategory_;
    std::shared_ptr<CategoryLogic> logic_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<UICustomSegmentedControl> segmentedControl_;
    std::shared_ptr<CategoryMenuView> menu_;
    std::shared_ptr<CategoryMenuHold> menuHold_;
    std::shared_ptr<platform::Button> hintButton_;
    std::shared_ptr<LoadIndicatorView> loadIndicatorView_;
    std::unique_ptr<ListInstaller<CategoryList>> installer_;

private:
    std::shared_ptr<CategoryGridViewController> gridSelf();

    bool observing_ = false;
};

} // namespace ledrix
