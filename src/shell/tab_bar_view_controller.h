// TabBarViewController: the main screen of an open profile, five tabs of navigation stacks:
// bills, accounts, budget, reports and More. A tab's root screen hears viewDidAppear again each
// time its tab is chosen (once its view is loaded), and every choice counts as a page view.
//
//   auto tabs = std::make_shared<TabBarViewController>();
//   tabs->setViewControllers(tabs->viewControllerArray());
//   tabs->setSelectedIndex(0);
#pragma once

#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"

#include <memory>
#include <vector>

namespace ledrix {

class TabBarViewController : public platform::TabBarController,
                             public platform::TabBarControllerDelegate,
                             public platform::NavigationControllerDelegate {
public:
    static constexpr std::size_t kMoreTab = 4;

    TabBarViewController();
    ~TabBarViewController() override;

    // The five tabs, newly made, each a navigation stack with this tab bar as its delegate; the
    // first hides its navigation bar and its root screen is kept as payCue.
    std::vector<std::shared_ptr<platform::ViewController>> viewControllerArray();
    const std::shared_ptr<platform::ViewController>& payCue() const { return payCue_; }

    void loadView() override;
    // Gives the four tabs before More their titles in the chosen language (More does its own).
    void setLocalizedText();
    bool tabBarControllerShouldSelectViewController(platform::TabBarController&,
                                                    platform::ViewController&) override {
        return true;
    }
    void tabBarControllerDidSelectViewController(platform::TabBarController& tabs,
                                                 platform::ViewController& controller) override;
    bool needShowIndicator() const { return false; }
    void reloadSyncIndicator() {}

private:
    std::shared_ptr<platform::ViewController> payCue_;
};

} // namespace ledrix
