#include "lists/category_grid.h"

#include "lists/category_list_item_view.h"
#include "lists/category_menu_view.h"

#include <algorithm>

namespace ledrix {

bool CategoryGridScrollView::touchesShouldCancelInContentView(platform::View& view) {
    if (!dynamic_cast<CategoryListItemView*>(&view))
        return platform::ScrollView::touchesShouldCancelInContentView(view);
    for (const auto& subview : subviews())
        if (const auto* menu = dynamic_cast<const CategoryMenuView*>(subview.get());
            menu && menu->isShown())
            return false;
    return true;
}

void layoutCategoryTiles(platform::ScrollView& grid, const Categories::CategoryList& list,
                         const CategoryGridGeometry& geometry,
                         const std::function<bool(const Categories&)>& isShown,
                         const std::function<std::shared_ptr<CategoryListItemView>(
                             const platform::Rect&, const std::shared_ptr<Categories>&)>& makeTile,
                         CategoryMenuView* menu) {
    const auto subviews = grid.subviews();
    for (const auto& subview : subviews)
        if (std::dynamic_pointer_cast<CategoryListItemView>(subview))
            subview->removeFromSuperview();
    int count = 0;
    for (const auto& category : list) {
        if (!category || !isShown(*category))
            continue;
        const int column = count % 4;
        const int row = count / 4;
        grid.addSubview(makeTile({column * geometry.columnStep, row * geometry.rowHeight,
                                  geometry.tileWidth, geometry.rowHeight},
                                 category));
        ++count;
    }
    const int rows = count / 4;
    grid.setContentSize({grid.bounds().size.width,
                         std::max((rows + 1) * geometry.rowHeight, grid.bounds().size.height)});
    if (menu)
        grid.bringSubviewToFront(menu);
}

} // namespace ledrix
