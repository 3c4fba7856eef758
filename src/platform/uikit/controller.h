// The view controller: one screen of the program. It makes its view on first use (loadView, then
// viewDidLoad), hears when the view comes onto the screen and leaves it (will and did appear and
// disappear), and carries what the bars show for it: its title, navigation item, tab bar item
// and toolbar items. Containers (the navigation and tab bar controllers) hold screens as
// children; any screen may present another modally over everything.
//
//   class BillsScreen : public platform::ViewController {
//       void viewDidLoad() override { ViewController::viewDidLoad(); view()->addSubview(list_); }
//       void viewWillAppear(bool animated) override { ViewController::viewWillAppear(animated);
//       reload(); }
//   };
//   auto screen = std::make_shared<BillsScreen>();
//   navigation->pushViewController(screen, true);
//   screen->presentModalViewController(editor, true);
//
// Appearance rules:
//  1. The calls come in pairs and in order: will-appear, did-appear, will-disappear,
//     did-disappear. A screen already appearing hears no second will-appear, and so on.
//  2. A container passes its calls on to the children it shows, after its own.
//  3. A screen whose view is put straight into a window (not through a container or a modal
//     presentation) hears the calls as its view enters and leaves the window. This holds for the
//     root view that loadView makes; a loadView of one's own keeps it by making its root with
//     makeRootView().
//  4. An animated change calls did-appear and did-disappear when its animation ends, later,
//     through the main queue; an unanimated one before it returns.
//  5. A modal screen covers the whole screen below the status bar (the whole screen with
//     wantsFullScreenLayout). Presenting from a screen inside a container presents from the
//     outermost container; presenting from a screen that already presents stacks the new
//     screen on the top one (nested modals). Dismissing removes every modal above the screen
//     it is asked of, animating only the top one.
#pragma once

#include "platform/foundation/programming_error.h"
#include "platform/graphics/geometry.h"
#include "platform/uikit/responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class View;
class Window;

enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

// On a phone every style presents full screen.
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<ViewController> sharedFromThis() {
        return std::static_pointer_cast<ViewController>(weak_from_this().lock());
    }

    // --- The view ------------------------------------------------------------------------------
    // Loads the view when it is not loaded yet.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // The view, without loading it.
    const std::shared_ptr<View>& viewIfLoaded() const { return view_; }
    // Replaces the view; an empty one unloads it (viewDidUnload follows when there was one).
    void setView(std::shared_ptr<View> view);
    // Makes the screen's root view; the default makes an empty one with makeRootView().
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    // A root view that hears the window it enters and leaves (appearance rule 3).
    std::shared_ptr<View> makeRootView(const Rect& frame);

    // The root view is laying out its subviews (its size changed, or it was marked).
    virtual void viewWillLayoutSubviews() {}

    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Kept as a call: nothing on this platform sends it.
    virtual void didReceiveMemoryWarning() {}

    // The appearance machinery (rules 1 and 2), for containers and hosts.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    AppearanceState appearanceState() const { return appearance_; }
    bool isOnScreen() const {
        return appearance_ == AppearanceState::Appeared ||
               appearance_ == AppearanceState::Appearing;
    }

    // --- What the bars show --------------------------------------------------------------------
    virtual std::optional<std::string> title() const { return title_; }
    // Also the title of the navigation item.
    virtual void setTitle(std::optional<std::string> title);
    const std::shared_ptr<NavigationItem>& navigationItem();
    // Made on first use with the screen's title.
    const std::shared_ptr<TabBarItem>& tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const {
        return toolbarItems_;
    }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool wants) { wantsFullScreenLayout_ = wants; }
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    // The device is a phone held upright: rotation calls never come.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const {
        return orientation == InterfaceOrientation::Portrait;
    }
    InterfaceOrientation interfaceOrientation() const { return InterfaceOrientation::Portrait; }
    // Kept for the screens that state it; no popover is ever shown.
    virtual Size contentSizeForViewInPopover() const { return contentSizeForViewInPopover_; }
    void setContentSizeForViewInPopover(Size size) { contentSizeForViewInPopover_ = size; }

    // --- Containers ----------------------------------------------------------------------------
    std::shared_ptr<ViewController> parentViewController() const;
    // The nearest navigation (tab bar) controller among the screen and its parents.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // --- Modal presentation (rule 5) -----------------------------------------------------------
    void presentModalViewController(const std::shared_ptr<ViewController>& controller,
                                    bool animated) {
        presentViewController(controller, animated, {});
    }
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion);
    void dismissModalViewControllerAnimated(bool animated) {
        dismissViewControllerAnimated(animated, {});
    }
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion);
    // The screen presented over this one (or over its outermost container).
    std::shared_ptr<ViewController> modalViewController() const;
    std::shared_ptr<ViewController> presentedViewController() const {
        return modalViewController();
    }
    std::shared_ptr<ViewController> presentingViewController() const;
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }

    std::shared_ptr<Responder> nextResponder() const override;

protected:
    // The children a container shows now; they hear the container's appearance calls.
    virtual std::vector<std::shared_ptr<ViewController>> childrenOnScreen() const { return {}; }
    // Containers adopt and release their children.
    static void setParent(ViewController& child, ViewController* parent) { child.parent_ = parent; }
    // A container learns that a child's bar settings (hidden bottom bar) changed.
    virtual void childBarsChanged() {}
    void notifyParentBarsChanged() {
        if (parent_)
            parent_->childBarsChanged();
    }
    // The frame a view put straight into a window gets.
    static Rect applicationFrame(bool fullScreen);

private:
    friend class ControllerRootView;

    void rootViewWillMoveToWindow(Window* window);
    void rootViewDidMoveToWindow(Window* window);
    bool isManagedByOthers() const;
    ViewController& outermost();
    // The modal chain presented above this screen, bottom first.
    std::vector<std::shared_ptr<ViewController>> presentedChain() const;
    void finishPresentation(unsigned serial);
    void finishDismissal(unsigned serial);

    std::shared_ptr<View> view_;
    ViewController* parent_ = nullptr; // the parent owns its children and clears this
    std::optional<std::string> title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
    bool hidesBottomBarWhenPushed_ = false;
    bool wantsFullScreenLayout_ = false;
    bool editing_ = false;
    Size contentSizeForViewInPopover_{320, 1100};
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    bool loading_ = false;

    // Modal presentation: the presenting screen owns what it presents.
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    struct ModalTransition {
        unsigned serial = 0;
        bool presenting = false;
        bool active = false;
        std::shared_ptr<ViewController> top;
        std::vector<std::shared_ptr<ViewController>> removed;
        std::vector<std::function<void()>> completions;
        bool animated = false;
    } modalTransition_;
    unsigned nextModalSerial_ = 1;
};

} // namespace platform
