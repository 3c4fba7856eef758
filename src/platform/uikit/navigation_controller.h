// The navigation controller: a stack of screens, the top one shown, with a navigation bar above
// it and an optional toolbar below it showing the top screen's toolbar items. Pushing slides the
// new screen in from the right; popping slides it out again.
//
//   auto navigation = std::make_shared<platform::NavigationController>(accountsScreen);
//   navigation->setNavigationBarHidden(true, false);
//   navigation->pushViewController(accountScreen, true);
//   navigation->popToRootViewControllerAnimated(true);
//
// Design notes:
//  1. The stack changes at once; the views and the appearance calls follow (after the slide when
//     animated). A change while a slide is running first completes that slide.
//  2. Screen frames: the controller's view less the navigation bar (unless hidden or
//     translucent) and the toolbar (unless hidden or translucent). In the 460-point window area
//     a screen under no bar is 460 high; inside a tab bar 411.
//  3. A screen on the stack (not the first) that hides the bottom bar when pushed hides the tab
//     bar of the enclosing tab bar controller for as long as it is on the stack.
//  4. The delegate hears will-show before a screen comes on top and did-show once it is shown.
#pragma once

#include "platform/uikit/controller.h"
#include "platform/uikit/navigation_bar.h"

#include <memory>
#include <vector>

namespace platform {

class NavigationController;
class Toolbar;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController& /*navigation*/,
                                                            ViewController& /*controller*/,
                                                            bool /*animated*/) {}
    virtual void navigationControllerDidShowViewController(NavigationController& /*navigation*/,
                                                           ViewController& /*controller*/,
                                                           bool /*animated*/) {}
};

class NavigationController : public ViewController, public NavigationBarDelegate {
public:
    static constexpr double kBarHeight = 44;

    explicit NavigationController(std::shared_ptr<ViewController> rootViewController = nullptr);
    ~NavigationController() override;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The screen taken off, or empty when only the first is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The screens taken off, bottom first; empty when `controller` is not on the stack.
    std::vector<std::shared_ptr<ViewController>>
    popToViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The modal screen over the top one, else the top one.
    std::shared_ptr<ViewController> visibleViewController() const;

    const std::shared_ptr<NavigationBar>& navigationBar() const { return navigationBar_; }
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    const std::shared_ptr<Toolbar>& toolbar() const { return toolbar_; }
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }

    // Whether a screen on the stack asks to hide the tab bar (design note 3).
    bool hidesBottomBar() const;
    // Where the top screen's view goes, in the controller's view.
    Rect contentFrame() const;

    void loadView() override;
    void viewWillLayoutSubviews() override;
    void navigationBarBackButtonTapped(NavigationBar& bar) override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenOnScreen() const override;
    void childBarsChanged() override;

private:
    enum class Direction { Push, Pop, None };
    void changeStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated,
                     Direction direction);
    void finishTransition(unsigned serial);
    void completePendingTransition();
    void updateBars();
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> navigationBar_;
    std::shared_ptr<Toolbar> toolbar_;
    bool navigationBarHidden_ = false;
    bool toolbarHidden_ = true;
    std::weak_ptr<NavigationControllerDelegate> delegate_;

    struct Transition {
        unsigned serial = 0;
        bool active = false;
        bool animated = false;
        std::shared_ptr<ViewController> from;
        std::shared_ptr<ViewController> to;
        std::vector<std::shared_ptr<ViewController>> removed;
    } transition_;
    unsigned nextSerial_ = 1;
};

} // namespace platform
