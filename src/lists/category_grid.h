// What the two category grids share: the grid's scroll view and the placing of the tiles.
//
// Tiles stand four to a row, left to right and top to bottom, in the order of the list; a
// category the grid does not show takes no place. The content is at least as high as the scroll
// view, and the category menu stays above the tiles.
#pragma once

#include "store/categories.h"

#include "platform/uikit/scroll_view.h"

#include <functional>
#include <memory>

namespace ledrix {

class CategoryListItemView;
class CategoryMenuView;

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

} // namespace ledrix
