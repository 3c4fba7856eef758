/*
 * Keeps a list of child screens with at most one selected, and keeps the tab bar, the view tree
 * and the frames in step with that choice. Taps arrive in tabBarDidSelectItem, pass the delegate
 * in selectTabAsUser and end in setSelectedIndex, which a program enters directly. A change of
 * selection notes the previous screen, then moves selected_, then calls showSelected, which swaps
 * the views and has layoutContent set the frames. Before the view is loaded no views are swapped,
 * and loadView puts the selected one in place later.
 */
#include "platform/uikit/tab_bar_controller.h"

#include "platform/uikit/navigation_controller.h"

#include <algorithm>

namespace platform {

TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>()) {}

TabBarController::~TabBarController() {
    // Others may still own a child after the controller is gone, so the child's link back to it is
    // cleared here.
    for (auto& child : children_)
        setParent(*child, nullptr);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selected_ ? children_[*selected_] : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                          bool) {
    // The loops below dereference the children without a check, so nulls must go first.
    std::erase(controllers, nullptr);
    auto previous = selectedViewController();
    for (auto& child : children_) {
        if (std::find(controllers.begin(), controllers.end(), child) == controllers.end()) {
            // A selected screen that is leaving keeps its parent for now. The link is cleared at
            // the end, once showSelected has taken its view out and made its transition calls.
            if (child != previous)
                setParent(*child, nullptr);
        }
    }
    children_ = std::move(controllers);
    for (auto& child : children_)
        setParent(*child, this);
    // The old index means nothing in the new list, so the selection is found again by pointer:
    // with the second screen selected and the first one dropped, the index goes from 1 to 0.
    selected_.reset();
    if (auto it = std::find(children_.begin(), children_.end(), previous); it != children_.end())
        selected_ = std::size_t(it - children_.begin());
    else if (!children_.empty())
        selected_ = 0;
    updateItems();
    showSelected(previous);
    if (previous && std::find(children_.begin(), children_.end(), previous) == children_.end())
        setParent(*previous, nullptr);
}

void TabBarController::setSelectedIndex(std::size_t index) {
    if (index >= children_.size() || selected_ == index)
        return;
    auto previous = selectedViewController();
    selected_ = index;
    tabBar_->setSelectedItem(children_[index]->tabBarItem());
    showSelected(previous);
}

void TabBarController::setSelectedViewController(
    const std::shared_ptr<ViewController>& controller) {
    auto it = std::find(children_.begin(), children_.end(), controller);
    if (it != children_.end())
        setSelectedIndex(std::size_t(it - children_.begin()));
}

void TabBarController::selectTabAsUser(std::size_t index) {
    if (index >= children_.size())
        return;
    // The delegate runs program code that may let go of the last outside reference, so this one
    // keeps the controller alive until the method returns.
    auto keep = sharedFromThis();
    auto controller = children_[index];
    auto d = delegate();
    if (d && !d->tabBarControllerShouldSelectViewController(*this, *controller))
        return;
    if (selected_ == index) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller))
            navigation->popToRootViewControllerAnimated(true);
    } else {
        setSelectedIndex(index);
    }
    if (d)
        d->tabBarControllerDidSelectViewController(*this, *controller);
}

void TabBarController::tabBarDidSelectItem(TabBar&, TabBarItem& item) {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // Items are matched by identity, so two tabs with the same title stay distinct.
        if (children_[i]->tabBarItem().get() == &item) {
            selectTabAsUser(i);
            return;
        }
    }
}

void TabBarController::updateItems() {
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& child : children_)
        items.push_back(child->tabBarItem());
    tabBar_->setItems(std::move(items));
    auto selected = selectedViewController();
    tabBar_->setSelectedItem(selected ? selected->tabBarItem() : nullptr);
}

void TabBarController::showSelected(std::shared_ptr<ViewController> previous) {
    auto next = selectedViewController();
    if (!isViewLoaded() || previous == next) {
        layoutContent();
        return;
    }
    const bool onScreen = isOnScreen();
    if (next) {
        auto nextView = next->view();
        nextView->setAutoresizingMask(ViewAutoresizingFlexibleWidth |
                                      ViewAutoresizingFlexibleHeight);
        view()->insertSubviewBelow(nextView, tabBar_.get());
    }
    layoutContent();
    if (onScreen) {
        // Both begin calls come before the old view is removed and both end calls after it, so
        // they bracket the change in the view tree.
        if (previous)
            previous->beginAppearanceTransition(false, false);
        if (next)
            next->beginAppearanceTransition(true, false);
    }
    if (previous && previous->isViewLoaded())
        previous->view()->removeFromSuperview();
    if (onScreen) {
        if (previous)
            previous->endAppearanceTransition();
        if (next)
            next->endAppearanceTransition();
    }
}

bool TabBarController::bottomBarHidden() const {
    auto selected = selectedViewController();
    auto navigation = std::dynamic_pointer_cast<NavigationController>(selected);
    return navigation && navigation->hidesBottomBar();
}

void TabBarController::layoutContent() {
    if (!isViewLoaded())
        return;
    auto root = view();
    const Size size = root->bounds().size;
    const bool hidden = bottomBarHidden();
    tabBar_->setFrame({0, size.height - TabBar::kHeight, size.width, TabBar::kHeight});
    tabBar_->setHidden(hidden);
    root->bringSubviewToFront(tabBar_.get());
    if (auto selected = selectedViewController(); selected && selected->isViewLoaded())
        selected->view()->setFrame(
            {0, 0, size.width, hidden ? size.height : size.height - TabBar::kHeight});
}

void TabBarController::loadView() {
    auto root = makeRootView(applicationFrame(wantsFullScreenLayout()));
    setView(root);
    // The weak pointer needs a shared owner, which does not exist yet while the constructor runs,
    // so the bar gets its delegate here.
    tabBar_->setDelegate(std::static_pointer_cast<TabBarController>(sharedFromThis()));
    root->addSubview(tabBar_);
    if (auto selected = selectedViewController()) {
        auto selectedView = selected->view();
        selectedView->setAutoresizingMask(ViewAutoresizingFlexibleWidth |
                                          ViewAutoresizingFlexibleHeight);
        root->insertSubviewBelow(selectedView, tabBar_.get());
    }
    layoutContent();
}

void TabBarController::viewWillLayoutSubviews() {
    layoutContent();
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenOnScreen() const {
    auto selected = selectedViewController();
    if (!selected)
        return {};
    return {selected};
}

void TabBarController::childBarsChanged() {
    updateItems();
    layoutContent();
}

} // namespace platform
