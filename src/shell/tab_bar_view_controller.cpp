/*
 * Builds the tabs of the main screen from the registered makers and keeps their titles in the
 * chosen language. viewControllerArray wraps each root screen in a navigation stack, loadView
 * subscribes to language changes, and a tab choice is passed on to the root screen of the chosen
 * stack. The object must be owned by a shared_ptr, since both loadView and viewControllerArray
 * call shared_from_this.
 */
#include "shell/tab_bar_view_controller.h"

#include "shell/more_view_controller.h"
#include "shell/shell_screens.h"

#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"
#include "platform/services/analytics.h"
#include "platform/uikit/tab_bar_item.h"

#include <iterator>

namespace ledrix {

TabBarViewController::TabBarViewController() = default;

TabBarViewController::~TabBarViewController() {
    // Lets go of the tabs while the members of this class still exist, before the base destructor
    // runs.
    setViewControllers({});
}

void TabBarViewController::loadView() {
    platform::TabBarController::loadView();
    const auto self = std::static_pointer_cast<TabBarViewController>(shared_from_this());
    setDelegate(self);
    const std::weak_ptr<TabBarViewController> weakSelf = self;
    platform::NotificationCenter::defaultCenter().addObserver(
        self, std::string(kChangeLanguageNotification), nullptr,
        [weakSelf](const platform::Notification&) {
            // The titles are set on the main queue, and the weak pointer is locked only there,
            // because the tab bar may be gone before the block runs.
            platform::OperationQueue::mainQueue().addOperationWithBlock([weakSelf] {
                if (const auto tabs = weakSelf.lock())
                    tabs->setLocalizedText();
            });
        });
}

void TabBarViewController::setLocalizedText() {
    static const char* const kTabTitles[] = {"TransactionsPageTitle", "BalancePageTitle",
                                             "InOutcomePageTitle", "ReportsPageTitle"};
    const auto& tabs = viewControllers();
    // Titles go by position, so kTabTitles must keep the order in which viewControllerArray stacks
    // the screens. The bounds allow for fewer tabs and leave out the fifth.
    for (std::size_t index = 0; index < tabs.size() && index < std::size(kTabTitles); ++index)
        if (const auto& item = tabs[index]->tabBarItem())
            item->setTitle(localizedString(kTabTitles[index]));
}

std::vector<std::shared_ptr<platform::ViewController>> TabBarViewController::viewControllerArray() {
    const auto screens = shellScreens();
    const auto self = std::static_pointer_cast<TabBarViewController>(shared_from_this());
    std::vector<std::shared_ptr<platform::ViewController>> tabs;
    const auto stack = [&](std::shared_ptr<platform::ViewController> root) {
        auto navigation = std::make_shared<platform::NavigationController>(root);
        navigation->setDelegate(self);
        navigation->setNavigationBarHidden(true, false);
        // The stack takes over the item the root has at this moment, so a root screen must set its
        // tab item while it is constructed.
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
    // A root whose view is not loaded yet is skipped, so viewDidAppear does not run before
    // viewDidLoad.
    if (root->isViewLoaded())
        root->viewDidAppear(true);
}

} // namespace ledrix
