#include "lists/category_list_view_controller.h"

#include "lists/category_grid.h"
#include "lists/category_menu_view.h"
#include "lists/category_view_controller.h"
#include "lists/icon_images.h"

#include "ui/base_table_view.h"
#include "ui/custom_alert_view.h"
#include "ui/custom_segmented_control.h"
#include "ui/list_installer.h"
#include "ui/ui_configuration.h"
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
    : UIBaseViewController(WithBackground{}), flowType_(flowType), category_(std::move(category)) {
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<Categories>();
    setHidesBottomBarWhenPushed(true);
    resetTitle();
}

CategoryListViewController::~CategoryListViewController() {
    installer_.reset();
    if (logic_)
        logic_->removeTarget(this);
}

std::shared_ptr<CategoryListViewController> CategoryListViewController::self() {
    return std::static_pointer_cast<CategoryListViewController>(sharedFromThis());
}

void CategoryListViewController::setCategory(std::shared_ptr<Categories> category) {
    category_ = std::move(category);
    if (category_)
        flowType_ = category_->flowType();
    resetTitle();
}

void CategoryListViewController::resetTitle() {
    setTitleText(category_ ? category_->name() : localizedString("CategoryTypeName"));
}

void CategoryListViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    const auto root = view();
    const double width = root->bounds().size.width;
    const double height = root->bounds().size.height;
    const std::weak_ptr<CategoryListViewController> weakSelf = self();
    if (const auto& title = titleLabel())
        title->removeFromSuperview();

    setDrawnBackButton();
    addButton_ = UIConfiguration::addButtonWithFrame({253, 7, 60, 37}, true);
    addButton_->addTarget(self(), &CategoryListViewController::addButtonClick,
                          platform::ControlEventTouchUpInside);
    setRightButton(addButton_);

    scrollView_ = std::make_shared<CategoryGridScrollView>(platform::Rect{7, 44, 306, height - 73});
    scrollView_->setBackgroundColor(platform::Color::clearColor());
    scrollView_->setMultipleTouchEnabled(false);
    scrollView_->setDelaysContentTouches(true);
    root->addSubview(scrollView_);

    if (flowType_ == 0 && !category_) {
        segmentedControl_ = std::make_shared<UICustomSegmentedControl>(
            platform::Rect{(width - 150) / 2 + 10, 12, 150, 24});
        segmentedControl_->setItems(
            {localizedString("IncomeTitle"), localizedString("OutcomeTitle")});
        segmentedControl_->setSelectedIndex(1);
        flowType_ = Categories::kFlowExpense;
        segmentedControl_->addAction(
            [weakSelf](platform::Control& control) {
                const auto screen = weakSelf.lock();
                const auto* segments = dynamic_cast<UICustomSegmentedControl*>(&control);
                if (!screen || !segments)
                    return;
                screen->flowType_ = segments->selectedIndex() + 1;
                screen->loadItemsTarget();
            },
            platform::ControlEventValueChanged, this);
        root->addSubview(segmentedControl_);
    }
    if (category_)
        flowType_ = category_->flowType();

    menu_ = std::make_shared<CategoryMenuView>();
    menuHold_ = std::make_shared<CategoryMenuHold>(menu_, kMenuDelaySeconds);
    menu_->setExclusiveTouch(true);
    menu_->setItemEnabled(1, delegate() != nullptr);
    menu_->setItemEnabled(2, !category_ && canOpenCategory_);
    scrollView_->addSubview(menu_);

    hintButton_ = std::make_shared<platform::Button>(platform::Rect{290, height - 28, 20, 20},
                                                     platform::ButtonType::InfoLight);
    hintButton_->setShowsTouchWhenHighlighted(true);
    hintButton_->addTarget(self(), &CategoryListViewController::showHint,
                           platform::ControlEventTouchUpInside);
    root->addSubview(hintButton_);

    loadIndicatorView_ = std::make_shared<LoadIndicatorView>(scrollView_->frame());
    loadIndicatorView_->setIndicatorType(kWaitViewTypeLoadData);
    root->addSubview(loadIndicatorView_);
    loadIndicatorView_->showLoadIndicator();
    installer_ = std::make_unique<ListInstaller<CategoryList>>(loadIndicatorView_->q_loadData());
    if (logic_ && !observing_) {
        logic_->addTarget(self(), &CategoryListViewController::loadItemsTarget);
        observing_ = true;
    }
    loadItems();
}

void CategoryListViewController::loadItemsTarget() {
    if (!loadIndicatorView_)
        return;
    loadIndicatorView_->showLoadIndicator();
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
    installer_->requestLoad(
        [logic = logic_, flowType = flowType_, children = std::move(children)] {
            if (children)
                return *children;
            if (!logic)
                return CategoryList();
            return flowType == Categories::kFlowIncome ? logic->arrayAllIncomeCategory()
                                                       : logic->arrayAllOutcomeCategory();
        },
        [weakSelf](CategoryList list) {
            if (const auto screen = weakSelf.lock())
                screen->layoutCategoryGrid(list);
        });
}

int CategoryListViewController::loadsRun() const {
    return installer_ ? installer_->loadsRun() : 0;
}

bool CategoryListViewController::isShown(const Categories& category) const {
    if (flowType_ != 0 && category.flowType() != 0 && category.flowType() != flowType_)
        return false;
    if (dontShowCategory_ && dontShowCategory_->primaryKey() == category.primaryKey())
        return false;
    return !category.isDeleted();
}

void CategoryListViewController::layoutCategoryGrid(const CategoryList& list) {
    if (!scrollView_)
        return;
    const std::weak_ptr<CategoryListItemViewDelegate> weakSelf =
        std::static_pointer_cast<CategoryListItemViewDelegate>(self());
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
    loadIndicatorView_->hideLoadIndicator();
    const auto provider = guideDataProvider();
    const auto settings = provider ? provider->settingsHandler() : nullptr;
    if (settings && settings->showCategoryListHint() && !hintScheduled_) {
        // Loads that come before the hint showed schedule it once.
        hintScheduled_ = true;
        const std::weak_ptr<CategoryListViewController> weakGrid = self();
        platform::Queue::main().after(kHintDelaySeconds, [weakGrid] {
            if (const auto screen = weakGrid.lock())
                screen->showHint();
        });
    }
}

std::vector<std::shared_ptr<CategoryListItemView>> CategoryListViewController::itemViews() const {
    std::vector<std::shared_ptr<CategoryListItemView>> cells;
    if (!scrollView_)
        return cells;
    for (const auto& subview : scrollView_->subviews())
        if (auto cell = std::dynamic_pointer_cast<CategoryListItemView>(subview))
            cells.push_back(std::move(cell));
    return cells;
}

// --- Touches ---------------------------------------------------------------------------------

void CategoryListViewController::categoryListItemViewTouchBegan(
    CategoryListItemView& view, const std::shared_ptr<platform::Touch>& touch) {
    const auto& category = view.item();
    const bool hasChildren = category && !category->categoryArray().empty();
    menu_->setItemEnabled(1, delegate() != nullptr && (canSelectParentCategory_ || !hasChildren));
    menuHold_->began(touch, scrollView_);
}

void CategoryListViewController::categoryListItemViewTouchMoved(
    CategoryListItemView&, const std::shared_ptr<platform::Touch>& touch) {
    menuHold_->moved(touch);
}

void CategoryListViewController::categoryListItemViewTouchCancelled(
    CategoryListItemView&, const std::shared_ptr<platform::Touch>&) {
    menuHold_->cancelled();
}

void CategoryListViewController::categoryListItemViewTouchEnded(
    CategoryListItemView& view, const std::shared_ptr<platform::Touch>& touch) {
    const auto keep = self();
    const auto category = view.item();
    const bool tap = menuHold_->ended();
    if (!category)
        return;
    if (tap) {
        const bool hasChildren = !category->categoryArray().empty();
        if (canOpenCategory_ && !category->hasParent() && hasChildren && !category_)
            openCategory(category);
        else
            deliver(category);
        return;
    }
    if (!menu_->isShown())
        return;
    menu_->handleTouch(*touch);
    menu_->hide();
    if (menu_->itemEnabled(1) && menu_->itemHighlighted(1))
        deliver(category);
    else if (menu_->itemEnabled(2) && menu_->itemHighlighted(2))
        openCategory(category);
    else if (menu_->itemEnabled(3) && menu_->itemHighlighted(3))
        pushEditor(category);
}

// --- Results and navigation ---------------------------------------------------------------------

void CategoryListViewController::deliver(const std::shared_ptr<Categories>& category) {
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

void CategoryListViewController::baseViewControllerItemSelected(UIBaseViewController&,
                                                                const std::any& item) {
    const auto keep = self();
    notifyItemSelected(item);
    closeGrid();
}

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
    const auto below = *(mine - 1);
    navigation->popToViewController(below, true);
}

void CategoryListViewController::openCategory(const std::shared_ptr<Categories>& parent) {
    const auto navigation = navigationController();
    if (!parent || !navigation)
        return;
    auto grid = std::make_shared<CategoryListViewController>(parent, flowType_);
    if (delegate())
        grid->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    navigation->pushViewController(grid, true);
}

void CategoryListViewController::pushEditor(const std::shared_ptr<Categories>& category) {
    if (const auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<CategoryViewController>(category), true);
}

void CategoryListViewController::addButtonClick() {
    const auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->pushViewController(CategoryViewController::newCategoryEditor(category_, flowType_),
                                   true);
}

void showCategoryListHint(const std::shared_ptr<platform::AlertViewDelegate>& delegate) {
    auto alert = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString("CategoryListTip"), delegate, std::nullopt,
        std::vector<std::string>{localizedString("OkButtonTitle")});
    alert->show();
    const auto provider = guideDataProvider();
    if (const auto settings = provider ? provider->settingsHandler() : nullptr)
        settings->setShowCategoryListHint(false);
}

void CategoryListViewController::showHint() {
    showCategoryListHint(std::static_pointer_cast<platform::AlertViewDelegate>(self()));
}

} // namespace ledrix
