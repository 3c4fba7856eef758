/*
 * Builds the parts of a category grid screen and keeps its list in step with the category logic. A
 * subclass calls the add methods while its view loads, the scroll view first, because the menu
 * goes into it and the load indicator takes its frame. After that a change notice or a flip of the
 * income/expense switch runs loadItemsTarget, which shows the indicator and calls the subclass's
 * loadItems. The subclass hands the loaded list to layoutCategoryTiles, with isInShownFlow as part
 * of its filter. Tile touches go to menuHold_, which exists once addCategoryMenu has run.
 */
#include "lists/category_grid.h"

#include "lists/category_list_item_view.h"
#include "lists/category_menu_view.h"
#include "lists/category_view_controller.h"
#include "lists/icon_images.h"

#include "ui/custom_alert_view.h"
#include "ui/custom_segmented_control.h"
#include "ui/list_installer.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "logic/reference/category_logic.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>

namespace ledrix {

// Answers whether a drag may take the touch away from the view under the finger. For a tile the
// answer depends on the menu, which is looked for among the direct subviews, so the menu has to
// stay a direct child of this scroll view.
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
    // A copy, because removeFromSuperview changes the scroll view's own list while the loop runs.
    // Views that are not tiles, such as the menu, stay.
    const auto subviews = grid.subviews();
    for (const auto& subview : subviews)
        if (std::dynamic_pointer_cast<CategoryListItemView>(subview))
            subview->removeFromSuperview();
    // Counts placed tiles, not list entries, so a skipped category leaves no gap. With the default
    // geometry the sixth tile has count 5: column 1, row 1, hence x 80 and y 100.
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
    // Nine tiles give rows 2 and a content height of 3 × 100 = 300; when the scroll view is taller
    // than that, its own height is used.
    const int rows = count / 4;
    grid.setContentSize({grid.bounds().size.width,
                         std::max((rows + 1) * geometry.rowHeight, grid.bounds().size.height)});
    // The new tiles were added after the menu and would otherwise cover it.
    if (menu)
        grid.bringSubviewToFront(menu);
}

// --- CategoryGridViewController ----------------------------------------------------------------

CategoryGridViewController::CategoryGridViewController(std::shared_ptr<Categories> category,
                                                       std::int32_t flowType)
    : UIBaseViewController(WithBackground{}), category_(std::move(category)), flowType_(flowType) {
    // Without a data provider logic_ stays null, so its later uses test it first.
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<Categories>();
    setHidesBottomBarWhenPushed(true);
    resetTitle();
}

void CategoryGridViewController::resetTitle() {
    setTitleText(category_ ? category_->name() : localizedString("CategoryTypeName"));
}

// The installer goes first, while the other members still exist. The target is removed by raw
// pointer because a shared pointer to this object can no longer be made during destruction.
CategoryGridViewController::~CategoryGridViewController() {
    installer_.reset();
    if (logic_)
        logic_->removeTarget(this);
}

// Works only once a shared_ptr owns the screen, so the constructor must not call it; targets are
// registered in the add methods instead.
std::shared_ptr<CategoryGridViewController> CategoryGridViewController::gridSelf() {
    return std::static_pointer_cast<CategoryGridViewController>(sharedFromThis());
}

std::shared_ptr<platform::Button> CategoryGridViewController::addAddButton() {
    auto add = UIConfiguration::addButtonWithFrame({253, 7, 60, 37}, true);
    add->addTarget(gridSelf(), &CategoryGridViewController::addButtonClick,
                   platform::ControlEventTouchUpInside);
    setRightButton(add);
    return add;
}

void CategoryGridViewController::addScrollView(const platform::Rect& frame) {
    scrollView_ = std::make_shared<CategoryGridScrollView>(frame);
    scrollView_->setBackgroundColor(platform::Color::clearColor());
    scrollView_->setMultipleTouchEnabled(false);
    scrollView_->setDelaysContentTouches(true);
    view()->addSubview(scrollView_);
}

// The order of the two titles matters: segmentedControlValueChanged turns the index into the flow
// type. The start index is set before the action is attached, so it cannot start a load through
// that action.
void CategoryGridViewController::addFlowSwitch(const platform::Rect& frame) {
    segmentedControl_ = std::make_shared<UICustomSegmentedControl>(frame);
    segmentedControl_->setItems({localizedString("IncomeTitle"), localizedString("OutcomeTitle")});
    segmentedControl_->setSelectedIndex(1);
    // Weak, because the screen owns the control and a strong capture in its action would keep both
    // alive.
    const std::weak_ptr<CategoryGridViewController> weakSelf = gridSelf();
    segmentedControl_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->segmentedControlValueChanged();
        },
        platform::ControlEventValueChanged, this);
    view()->addSubview(segmentedControl_);
    flowType_ = Categories::kFlowExpense;
}

void CategoryGridViewController::segmentedControlValueChanged() {
    if (!segmentedControl_)
        return;
    // Index 0, income, becomes flow type 1 and index 1, expenses, becomes 2.
    flowType_ = segmentedControl_->selectedIndex() + 1;
    loadItemsTarget();
}

// Needs scrollView_. Item 1 is set again for the touched tile by enableMenuChoice, but item 2 is
// decided here, so setCanOpenCategory has to be called before this to affect the menu.
void CategoryGridViewController::addCategoryMenu() {
    menu_ = std::make_shared<CategoryMenuView>();
    menuHold_ = std::make_shared<CategoryMenuHold>(menu_, kMenuDelaySeconds);
    menu_->setExclusiveTouch(true);
    menu_->setItemEnabled(1, delegate() != nullptr);
    menu_->setItemEnabled(2, !category_ && canOpenCategory_);
    scrollView_->addSubview(menu_);
}

void CategoryGridViewController::addHintButton(const platform::Rect& frame) {
    hintButton_ = std::make_shared<platform::Button>(frame, platform::ButtonType::InfoLight);
    hintButton_->setShowsTouchWhenHighlighted(true);
    hintButton_->addTarget(gridSelf(), &CategoryGridViewController::showHint,
                           platform::ControlEventTouchUpInside);
    view()->addSubview(hintButton_);
}

// Needs scrollView_ for the frame. Loads run on the indicator's own queue through the installer.
// This queues no first load; the caller does that once installer_ exists.
void CategoryGridViewController::addLoadIndicator() {
    loadIndicatorView_ = std::make_shared<LoadIndicatorView>(scrollView_->frame());
    loadIndicatorView_->setIndicatorType(kWaitViewTypeLoadData);
    view()->addSubview(loadIndicatorView_);
    loadIndicatorView_->showLoadIndicator();
    installer_ = std::make_unique<ListInstaller<CategoryList>>(loadIndicatorView_->q_loadData());
    // observing_ keeps a repeated call from registering the same target twice.
    if (logic_ && !observing_) {
        logic_->addTarget(gridSelf(), &CategoryGridViewController::loadItemsTarget);
        observing_ = true;
    }
}

// Does nothing until addLoadIndicator has run, so a call before the view is built is harmless.
void CategoryGridViewController::loadItemsTarget() {
    if (!loadIndicatorView_)
        return;
    loadIndicatorView_->showLoadIndicator();
    loadItems();
}

// Flow type 0 on either side matches both directions: with 2 shown, a category of type 1 is hidden
// and one of type 0 stays. The left-out category is compared by primary key, so another object for
// the same record is left out too.
bool CategoryGridViewController::isInShownFlow(const Categories& category) const {
    if (flowType_ != 0 && category.flowType() != 0 && category.flowType() != flowType_)
        return false;
    return !(dontShowCategory_ && dontShowCategory_->primaryKey() == category.primaryKey());
}

// Needs menu_. A category with children can be chosen only if canSelectParentCategory_ is set;
// without a delegate nothing can be chosen.
void CategoryGridViewController::enableMenuChoice(const CategoryListItemView& view) {
    const auto& category = view.item();
    const bool hasChildren = category && !category->categoryArray().empty();
    menu_->setItemEnabled(1, delegate() != nullptr && (canSelectParentCategory_ || !hasChildren));
}

void CategoryGridViewController::categoryListItemViewTouchMoved(
    CategoryListItemView&, const std::shared_ptr<platform::Touch>& touch) {
    menuHold_->moved(touch);
}

// Also reached when the scroll view takes a tile's touch back to scroll.
void CategoryGridViewController::categoryListItemViewTouchCancelled(
    CategoryListItemView&, const std::shared_ptr<platform::Touch>&) {
    menuHold_->cancelled();
}

// Passes the direction shown at the moment of the click, so a flip of the switch carries over to
// the editor.
void CategoryGridViewController::addButtonClick() {
    const auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->pushViewController(CategoryViewController::newCategoryEditor(category_, flowType_),
                                   true);
}

// The setting is cleared as soon as the alert is shown, without waiting for its button. With no
// provider or settings the alert still appears, but nothing records that it did.
void showCategoryListHint(const std::shared_ptr<platform::AlertViewDelegate>& delegate) {
    auto alert = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString("CategoryListTip"), delegate, std::nullopt,
        std::vector<std::string>{localizedString("OkButtonTitle")});
    alert->show();
    const auto provider = guideDataProvider();
    if (const auto settings = provider ? provider->settingsHandler() : nullptr)
        settings->setShowCategoryListHint(false);
}

// Does not look at the setting, so the hint button brings the text up again after the automatic
// hint is off.
void CategoryGridViewController::showHint() {
    showCategoryListHint(std::static_pointer_cast<platform::AlertViewDelegate>(gridSelf()));
}

} // namespace ledrix
