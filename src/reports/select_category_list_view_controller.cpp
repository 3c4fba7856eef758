/*
 * Shows categories as tiles to be ticked, and writes the choice to the report or export settings
 * at each change. selectArray_ holds the choice and the ticks are derived from it. Tiles are
 * loaded on a queue by loadItems and placed by layoutTiles once the list arrives. Opening a
 * category pushes another grid of this class with a copy of the choice; its answers replace the
 * list here and are passed on to this grid's own delegate. A parent is added when its last
 * unchosen child is, and dropped when a child is removed.
 */
#include "reports/select_category_list_view_controller.h"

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
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"

#include <algorithm>

namespace ledrix {

namespace {

// The new list shares the category objects with the old one; only the pointers are copied.
BaseSettingsHandler::Records selectedCategoryRecords(const Categories::CategoryList& list) {
    return BaseSettingsHandler::Records(list.begin(), list.end());
}

} // namespace

// --- SelectCategoryListItemView ----------------------------------------------------------------

SelectCategoryListItemView::SelectCategoryListItemView(const platform::Rect& frame,
                                                       std::shared_ptr<Categories> category)
    : CategoryListItemView(frame, std::move(category)) {}

// Flips the tick on the tile alone. The caller has to follow with setSelected, or the next
// refreshTicks puts the old state back.
void SelectCategoryListItemView::selectCategory() {
    isSelected_ = !isSelected_;
    setNeedsDisplay();
}

void SelectCategoryListItemView::drawRect(platform::GraphicsContext& context,
                                          const platform::Rect& rect) {
    CategoryListItemView::drawRect(context, rect);
    if (!isSelected_)
        return;
    // The tick goes over the base drawing, right of the middle: on a tile 100 wide x is (100 - 60)
    // / 2 + 40 = 60, so it covers 60 to 90. If the image cannot be loaded, the tile is still
    // selected but shows no tick.
    if (const auto tick = platform::Image::imageNamed("checkMark.png"))
        context.drawImage(*tick, {(bounds().size.width - 60) / 2 + 40, 30, 30, 30});
}

void SelectCategoryListItemView::describe(platform::ViewDescription& description) const {
    CategoryListItemView::describe(description);
    if (isSelected_)
        description.states.push_back("selected");
}

// --- SelectCategoryListViewController ------------------------------------------------------------

SelectCategoryListViewController::SelectCategoryListViewController(
    std::shared_ptr<Categories> category, std::int32_t flowType,
    std::optional<CategoryList> selectArray)
    : CategoryGridViewController(std::move(category), flowType),
      selectArray_(selectArray.value_or(CategoryList())) {}

std::shared_ptr<SelectCategoryListViewController> SelectCategoryListViewController::self() {
    return std::static_pointer_cast<SelectCategoryListViewController>(sharedFromThis());
}

void SelectCategoryListViewController::viewDidLoad() {
    // Names UIBaseViewController, so any setup in CategoryGridViewController's own viewDidLoad is
    // passed over and the views are built below.
    UIBaseViewController::viewDidLoad();
    const auto root = view();
    const double width = root->bounds().size.width;
    const double height = root->bounds().size.height;

    addAddButton();

    // Leaves 44 points free above and 29 below: a view 460 high gives a scroll area of 387.
    addScrollView({0, 44, 320, height - 44 - 29});
    // Only a top-level grid without a fixed flow gets the switch, which takes the title's place:
    // in a view 320 wide it starts at (320 - 130) / 2 = 95.
    if (!category_ && flowType_ == 0) {
        if (const auto& title = titleLabel())
            title->removeFromSuperview();
        addFlowSwitch({(width - 130) / 2, 11, 130, 26});
    } else if (category_) {
        // A child grid takes the flow of its category, whatever flow type the constructor was
        // given.
        flowType_ = category_->flowType();
    }
    addCategoryMenu();

    addHintButton({0, 0, 20, 20});
    const auto hintSize = hintButton_->frame().size;
    // Placed in a second step because the position depends on the button's final size. At 20 by 20
    // it lands at 290, 430, ten points from the right and bottom edges of a 320 by 460 area.
    hintButton_->setFrame(
        {320 - hintSize.width - 10, 460 - hintSize.height - 10, hintSize.width, hintSize.height});

    // Has to exist before the load starts, since layoutTiles hides it when the list arrives; the
    // scroll view and the menu are made earlier because layoutTiles uses them too.
    addLoadIndicator();
    loadItems();
}

void SelectCategoryListViewController::viewWillAppear(bool animated) {
    UIBaseViewController::viewWillAppear(animated);
    // A child grid may have changed the choice while it covered this one, so the ticks are set
    // again each time the grid comes back.
    refreshTicks();
}

void SelectCategoryListViewController::viewDidAppear(bool animated) {
    UIBaseViewController::viewDidAppear(animated);
    const auto provider = guideDataProvider();
    const auto settings = provider ? provider->settingsHandler() : nullptr;
    if (!settings || !settings->showCategoryListHint())
        return;
    // The screen may be gone before the delay ends; a weak pointer lets the hint lapse instead of
    // keeping the screen alive for it.
    const std::weak_ptr<SelectCategoryListViewController> weakSelf = self();
    platform::Queue::main().after(kHintDelaySeconds, [weakSelf] {
        if (const auto screen = weakSelf.lock())
            screen->showHint();
    });
}

void SelectCategoryListViewController::refreshTicks() {
    for (const auto& tile : itemViews()) {
        // Overwrites the tile's own state with what selectArray_ says; a tile without an item is
        // never ticked.
        tile->setIsSelected(tile->item() && checkSelect(*tile->item()));
        tile->setNeedsDisplay();
    }
}

// --- Loading -----------------------------------------------------------------------------------

void SelectCategoryListViewController::loadItems() {
    if (!installer_)
        return;
    // A parent's children are read here, on the main thread that changes them; whether a deleted
    // child is still in use is asked on the load queue.
    std::optional<CategoryList> children;
    if (category_)
        children = category_->categoryArray();
    const std::weak_ptr<SelectCategoryListViewController> weakSelf = self();
    // The first function works on its captured copies of the logic pointer and the child list,
    // never on the screen. The second one touches the views and drops the result if the screen has
    // gone.
    installer_->requestLoad(
        [logic = logic_, children = std::move(children)] {
            if (!logic)
                return CategoryList();
            // Unset means a top-level grid, which asks the logic for its list. A parent without
            // children has a set but empty list and so shows no tiles, rather than all categories.
            if (!children)
                return logic->getFilterArray();
            // Of three children, one live, one deleted but in use and one deleted and unused, the
            // first two are shown.
            CategoryList shown;
            for (const auto& child : *children)
                if (child && (!child->isDeleted() || logic->checkForUse(child)))
                    shown.push_back(child);
            return shown;
        },
        [weakSelf](CategoryList list) {
            if (const auto screen = weakSelf.lock())
                screen->layoutTiles(list);
        });
}

void SelectCategoryListViewController::layoutTiles(const CategoryList& list) {
    if (!scrollView_)
        return;
    const std::weak_ptr<CategoryListItemViewDelegate> weakSelf =
        std::static_pointer_cast<CategoryListItemViewDelegate>(self());
    // The tile maker borrows the local weakSelf by reference, so these functions are valid only
    // during this call and must not be kept for later.
    layoutCategoryTiles(
        *scrollView_, list, {kTileWidth, kTileWidth, kTileHeight},
        [this](const Categories& category) { return isInShownFlow(category); },
        [this, &weakSelf](const platform::Rect& frame,
                          const std::shared_ptr<Categories>& category) {
            auto tile = std::make_shared<SelectCategoryListItemView>(frame, category);
            tile->setDelegate(weakSelf);
            // Ticked from selectArray_ while it is made, since the tiles may arrive after
            // viewWillAppear has already refreshed the ticks.
            tile->setIsSelected(checkSelect(*category));
            return tile;
        },
        menu_.get());
    loadIndicatorView_->hideLoadIndicator();
}

std::vector<std::shared_ptr<SelectCategoryListItemView>>
SelectCategoryListViewController::itemViews() const {
    return tilesOfType<SelectCategoryListItemView>();
}

// --- Choice ----------------------------------------------------------------------------------

bool SelectCategoryListViewController::checkSelect(const Categories& category) const {
    // Compares keys, not pointers, so a category read a second time as another object still counts
    // as chosen.
    return std::any_of(selectArray_.begin(), selectArray_.end(), [&](const auto& chosen) {
        return chosen && chosen->primaryKey() == category.primaryKey();
    });
}

void SelectCategoryListViewController::storeSelection() {
    const auto provider = guideDataProvider();
    const auto settings = provider ? provider->settingsHandler() : nullptr;
    // Without settings the choice is not stored, but it still reaches the delegate through
    // sendSelection.
    if (!settings)
        return;
    const auto records = selectedCategoryRecords(selectArray_);
    forExport_ ? settings->setExportCategory(records) : settings->setReportsCategory(records);
}

void SelectCategoryListViewController::sendSelection() {
    // The value travels as a CategoryList inside std::any. Receivers ask for exactly that type, so
    // sending another list type would not be recognised as a choice.
    if (delegate())
        notifyItemSelected(selectArray_);
}

// Adds the category and then works upwards. With children A and B under P and A already chosen,
// adding B makes all of P's children chosen, so P joins and the list becomes A, B, P. It does not
// work downwards: choosing P alone adds no children.
void SelectCategoryListViewController::addCategoryInSettings(
    const std::shared_ptr<Categories>& category) {
    if (!category)
        return;
    // A category is listed once, however it was chosen (a child chosen before its parent).
    if (!checkSelect(*category))
        selectArray_.push_back(category);
    if (const auto parent = category->parentCategory(); parent && !checkSelect(*parent)) {
        const auto siblings = parent->categoryArray();
        // A null entry among the siblings counts as chosen, so that it cannot keep the parent out.
        const bool allChosen = std::all_of(siblings.begin(), siblings.end(),
                                           [&](const auto& c) { return !c || checkSelect(*c); });
        if (allChosen)
            addCategoryInSettings(parent);
    }
    // The call for the parent has already stored and sent the choice by now, so adding the last
    // child notifies the delegate more than once, each time with the complete list.
    storeSelection();
    sendSelection();
}

// Undoes a choice in both directions. From A, B, P, removing B also drops P, whose children are no
// longer all chosen, and leaves A; removing P drops A and B with it.
void SelectCategoryListViewController::removeCategoryInSettings(
    const std::shared_ptr<Categories>& category) {
    if (!category)
        return;
    const auto dropKey = [this](const std::string& key) {
        std::erase_if(selectArray_,
                      [&](const auto& chosen) { return chosen && chosen->primaryKey() == key; });
    };
    // The category goes before its children are visited. Each child then finds its parent no
    // longer chosen and skips the step that would drop it again.
    dropKey(category->primaryKey());
    if (const auto parent = category->parentCategory(); parent && checkSelect(*parent)) {
        dropKey(parent->primaryKey());
        storeSelection();
    }
    for (const auto& child : category->categoryArray())
        removeCategoryInSettings(child);
    storeSelection();
    sendSelection();
}

void SelectCategoryListViewController::setSelected(const std::shared_ptr<Categories>& category,
                                                   bool selected) {
    selected ? addCategoryInSettings(category) : removeCategoryInSettings(category);
}

// --- Touches -----------------------------------------------------------------------------------

void SelectCategoryListViewController::categoryListItemViewTouchBegan(
    CategoryListItemView& view, const std::shared_ptr<platform::Touch>& touch) {
    enableMenuChoice(view);
    const auto* tile = dynamic_cast<SelectCategoryListItemView*>(&view);
    // Read from the tile at the start of the touch, before the menu can appear: a ticked tile sets
    // this to false.
    menu_->setCanSelect(!(tile && tile->isSelected()));
    menuHold_->began(touch, scrollView_);
}

// A touch that ends while the hold is still waiting is a plain tap and opens or toggles the tile.
// Otherwise the menu may be up, and the entry under the finger decides.
void SelectCategoryListViewController::categoryListItemViewTouchEnded(
    CategoryListItemView& view, const std::shared_ptr<platform::Touch>& touch) {
    const auto keep = self();
    auto* tile = dynamic_cast<SelectCategoryListItemView*>(&view);
    const auto category = view.item();
    // Ended before the checks below, so that the hold does not keep running for a tile without a
    // category.
    const bool wasWaiting = menuHold_->ended();
    if (!category || !tile)
        return;
    if (wasWaiting) {
        // Just a top-level category with children, tapped in the top-level grid, can open on a
        // plain tap. If canOpenCategory_ is off, the same tap ticks it instead, while in a child
        // grid with it off a plain tap does nothing.
        const bool opensChildren =
            !category_ && !category->hasParent() && !category->categoryArray().empty();
        if (canOpenCategory_ && opensChildren) {
            openCategory(category);
        } else if (canOpenCategory_ || !category_) {
            // The tile flips first, because setSelected is given its new state.
            tile->selectCategory();
            setSelected(category, tile->isSelected());
        }
        return;
    }
    if (!menu_->isShown())
        return;
    // Gives the menu the finger's last position before the highlights are read. They are read
    // after hide() as well, so hiding must not reset them.
    menu_->handleTouch(*touch);
    menu_->hide();
    if (menu_->itemEnabled(1) && menu_->itemHighlighted(1)) {
        tile->selectCategory();
        const bool selected = tile->isSelected();
        setSelected(category, selected);
        // Adding a category does not add its children, so the menu entry goes through them itself:
        // ticking P with children A and B gives P, A, B. When unticking, the children have already
        // been removed along with P.
        for (const auto& child : category->categoryArray())
            setSelected(child, selected);
    } else if (menu_->itemEnabled(2) && menu_->itemHighlighted(2)) {
        openCategory(category);
    } else if (menu_->itemEnabled(3) && menu_->itemHighlighted(3)) {
        auto editor = std::make_shared<CategoryViewController>(category);
        editor->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
        if (const auto navigation = navigationController())
            navigation->pushViewController(editor, true);
    }
}

// --- Navigation --------------------------------------------------------------------------------

void SelectCategoryListViewController::openCategory(const std::shared_ptr<Categories>& category) {
    const auto navigation = navigationController();
    if (!category || !navigation)
        return;
    // The new grid works on a copy of the choice, so its changes come back only through its
    // answers to this screen as delegate.
    auto grid =
        std::make_shared<SelectCategoryListViewController>(category, flowType_, selectArray_);
    // The child grid writes to the settings itself, so without the flag an export choice would end
    // up under the report key.
    grid->setForExport(forExport_);
    grid->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    navigation->pushViewController(grid, true);
}

void SelectCategoryListViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                      const std::any& item) {
    // The category editor reports through the logic's change notice; only child grids hand over
    // a choice.
    if (!dynamic_cast<SelectCategoryListViewController*>(&sender))
        return;
    // The whole list is replaced, not merged: the child grid started from this list and may also
    // have removed entries or added the parent. It has stored the choice already, so here it is
    // only passed on.
    if (const auto* list = std::any_cast<CategoryList>(&item))
        selectArray_ = *list;
    sendSelection();
}

void SelectCategoryListViewController::backButtonClick() {
    const auto keep = self();
    // A child grid hands its choice over once more on leaving. The top-level grid sends nothing
    // here, its delegate having been told at each change.
    if (category_)
        sendSelection();
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Sends the choice even if nothing was ticked, so the delegate gets an answer from any grid,
// top-level or not. The settings need no write, as each change was stored when it was made.
void SelectCategoryListViewController::saveButtonClick() {
    const auto keep = self();
    sendSelection();
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
