#include "shell/tab_bar_view_controller.h"

#include "shell/more_view_controller.h"
#include "shell/shell_screens.h"

#include "platform/services/analytics.h"

namespace ledrix {

TabBarViewController::TabBarViewController() = default;

TabBarViewController::~TabBarViewController() {
    setViewControllers({});
}

void TabBarViewController::loadView() {
    platform::TabBarController::loadView();
    setDelegate(std::static_pointer_cast<TabBarViewController>(shared_from_this()));
}

std::vector<std::shared_ptr<platform::ViewController>> TabBarViewController::viewControllerArray() {
    const auto screens = shellScreens();
    const auto self = std::static_pointer_cast<TabBarViewController>(shared_from_this());
    std::vector<std::shared_ptr<platform::ViewController>> tabs;
    const auto stack = [&](std::shared_ptr<platform::ViewController> root) {
        auto navigation = std::make_shared<platform::NavigationController>(root);
        navigation->setDelegate(self);
        navigation->setNavigationBarHidden(true, false);
        navigation->setTabBarItem(root->tabBarItem());
        tabs.push_back(navigation);
        return navigation;
    };
    payCue_ = screens.bills();
    stack(payCue_);
    stack(screens.balanceList());
    stack(screens.budgetList());
    stack(screens.reports());
    stack(std::make_shared<UIMoreViewController>());
    return tabs;
}

void TabBarViewController::tabBarControllerDidSelectViewController(
    platform::TabBarController&, platform::ViewController& controller) {
    platform::Analytics::shared().logPageView();
    auto* navigation = dynamic_cast<platform::NavigationController*>(&controller);
    if (!navigation || navigation->viewControllers().empty())
        return;
    const auto& root = navigation->viewControllers().front();
    if (root->isViewLoaded())
        root->viewDidAppear(true);
}

} // namespace ledrix
