// The tab bar controller: several screens (usually navigation controllers), one shown at a time
// above a tab bar with one tab per screen. A tap on a tab asks the delegate whether it may be
// selected, switches to it, and tells the delegate it was selected; a tap on the tab already
// selected is told to the delegate as well, after taking a navigation stack back to its first
// screen, as the phone does.
//
//   auto tabs = std::make_shared<platform::TabBarController>();
//   tabs->setViewControllers({bills, accounts, budget, reports, more});
//   tabs->setSelectedIndex(0);
//   tabs->setDelegate(shell);
//
// Frames: the screens get the controller's view less the 49-point tab bar (411 of the 460
// points below the status bar), or all of it while the shown navigation stack holds a screen
// that hides the bottom bar.
#pragma once

#include "platform/uikit/controller.h"
#include "platform/uikit/tab_bar.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController& /*tabs*/,
                                                            ViewController& /*controller*/) {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController& /*tabs*/,
                                                         ViewController& /*controller*/) {}
};

class TabBarController : public ViewController, public TabBarDelegate {
public:
    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return children_;
    }
    // Keeps the selected screen when it stays in the list, else selects the first.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated = false);
    // Empty when there is no screen.
    std::optional<std::size_t> selectedIndex() const { return selected_; }
    // Selects without asking or telling the delegate (as a program does, not a person).
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    // Stored only: the tabs are never rearranged by the user here.
    const std::vector<std::shared_ptr<ViewController>>& customizableViewControllers() const {
        return customizable_;
    }
    void setCustomizableViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
        customizable_ = std::move(controllers);
    }

    const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }

    // What a person's tap on tab `index` does (also the tab bar's tap).
    void selectTabAsUser(std::size_t index);

    void loadView() override;
    void viewWillLayoutSubviews() override;
    void tabBarDidSelectItem(TabBar& tabBar, TabBarItem& item) override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenOnScreen() const override;
    void childBarsChanged() override;

private:
    void showSelected(std::shared_ptr<ViewController> previous);
    void layoutContent();
    bool bottomBarHidden() const;
    void updateItems();

    std::vector<std::shared_ptr<ViewController>> children_;
    std::vector<std::shared_ptr<ViewController>> customizable_;
    std::optional<std::size_t> selected_;
    std::shared_ptr<TabBar> tabBar_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

} // namespace platform
