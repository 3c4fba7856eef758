/*
 * Runs the life of a screen: it loads the view on demand, steps the appearance state, and presents
 * or dismisses modal screens. Appearance changes come in two halves, begin and end, driven by the
 * root view's window changes for a screen that stands alone, and by its container or presenter
 * otherwise. A modal change records itself in the host's modalTransition_, begins the appearance
 * calls, and is completed by finishPresentation or finishDismissal, either at once or from the
 * animation's callback. A serial number ties each callback to its own transition, so one that was
 * already finished early is ignored. The presenter owns the presented screen, which points back
 * weakly.
 */
#include "platform/uikit/controller.h"

#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/navigation_item.h"
#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/tab_bar_item.h"
#include "platform/uikit/window.h"

namespace platform {

namespace {

constexpr double kModalDuration = 0.3;
constexpr double kFlipDuration = 0.75;

} // namespace

// The root view loadView makes: it tells its screen when it enters or leaves a window.
class ControllerRootView : public View {
public:
    ControllerRootView(const Rect& frame, std::weak_ptr<ViewController> controller)
        : View(frame), controller_(std::move(controller)) {}

    void willMoveToWindow(Window* window) override {
        if (auto controller = controller_.lock())
            controller->rootViewWillMoveToWindow(window);
    }
    void didMoveToWindow() override {
        if (auto controller = controller_.lock())
            controller->rootViewDidMoveToWindow(window().get());
    }
    void layoutSubviews() override {
        if (auto controller = controller_.lock())
            controller->viewWillLayoutSubviews();
    }
    std::string className() const override { return "View"; }

private:
    // Weak, because the controller owns this view: a strong pointer would make a cycle and neither
    // would be freed.
    std::weak_ptr<ViewController> controller_;
};

ViewController::ViewController() = default;

ViewController::~ViewController() {
    if (presented_)
        presented_->presenting_.reset();
}

// --- The view ----------------------------------------------------------------------------------

std::shared_ptr<View> ViewController::view() {
    // While loadView runs, loading_ makes a nested call return the view as it stands, possibly
    // null, instead of loading again.
    if (view_ || loading_)
        return view_;
    loading_ = true;
    loadView();
    // Covers a loadView override that sets no view, so that viewDidLoad always finds one.
    if (!view_)
        setView(makeRootView(applicationFrame(wantsFullScreenLayout_)));
    // Cleared before viewDidLoad, which can call view() freely because view_ is set by now.
    loading_ = false;
    viewDidLoad();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view == view_)
        return;
    // Remembered before the assignment, so viewDidUnload runs only when a view is really taken
    // away, not when one replaces another.
    const bool hadView = view_ != nullptr;
    view_ = std::move(view);
    if (view_)
        view_->setOwningResponder(weak_from_this());
    else if (hadView)
        viewDidUnload();
}

void ViewController::loadView() {
    setView(makeRootView(applicationFrame(wantsFullScreenLayout_)));
}

std::shared_ptr<View> ViewController::makeRootView(const Rect& frame) {
    // Needs a controller already held by a shared_ptr. In a constructor sharedFromThis() gives
    // null, and the root view would have nobody to tell.
    return std::make_shared<ControllerRootView>(frame, sharedFromThis());
}

Rect ViewController::applicationFrame(bool fullScreen) {
    const Screen& screen = Screen::mainScreen();
    return fullScreen ? screen.bounds() : screen.applicationFrame();
}

// --- Appearance --------------------------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (isOnScreen())
            return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        // The state changes before the callback, so a repeated begin from inside viewWillAppear
        // stops at the check above.
        appearance_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (!isOnScreen())
            return;
        appearance_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // The list is asked for after this screen's own callback, so children that the callback puts
    // in place are included.
    for (const auto& child : childrenOnScreen())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // Copied first, since the callback below may begin another transition and overwrite the
    // member.
    const bool animated = appearanceAnimated_;
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(animated);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(animated);
    } else {
        // Nothing is under way, so a second end does nothing, and the children are not told
        // either.
        return;
    }
    for (const auto& child : childrenOnScreen())
        child->endAppearanceTransition();
}

// True for a child of a container and for a presented screen. Their appearance calls come from the
// container or the presenter, so the root view's window changes must not send them as well.
bool ViewController::isManagedByOthers() const {
    return parent_ != nullptr || !presenting_.expired();
}

void ViewController::rootViewWillMoveToWindow(Window* window) {
    if (isManagedByOthers())
        return;
    beginAppearanceTransition(window != nullptr, false);
}

void ViewController::rootViewDidMoveToWindow(Window* window) {
    if (isManagedByOthers())
        return;
    // Ends only the half that matches the move. A view going straight from one window to another
    // is Appeared with a window still set, so neither side of the test holds and the screen hears
    // nothing.
    const bool appearing = appearance_ == AppearanceState::Appearing;
    if ((appearing && window) || (!appearing && !window))
        endAppearanceTransition();
}

// --- Bars --------------------------------------------------------------------------------------

void ViewController::setTitle(std::optional<std::string> title) {
    // Stored before navigationItem() is called, since an item made there takes title_. The tab bar
    // item is updated only if it exists; one made later takes title_ too.
    title_ = title;
    navigationItem()->setTitle(title);
    if (tabBarItem_)
        tabBarItem_->setTitle(std::move(title));
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem() {
    if (!navigationItem_)
        navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

const std::shared_ptr<TabBarItem>& ViewController::tabBarItem() {
    if (!tabBarItem_)
        tabBarItem_ = std::make_shared<TabBarItem>(title_, nullptr, 0);
    return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) {
    tabBarItem_ = std::move(item);
    notifyParentBarsChanged();
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    toolbarItems_ = std::move(items);
    notifyParentBarsChanged();
}

void ViewController::setEditing(bool editing, bool) {
    editing_ = editing;
}

// --- Containers --------------------------------------------------------------------------------

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    // A container comes first; without one, the presenter counts as the parent.
    if (parent_)
        return parent_->sharedFromThis();
    return presenting_.lock();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // Starts at the parent, so a navigation controller asked for its own gets the one around it,
    // or null.
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (dynamic_cast<NavigationController*>(p))
            return std::static_pointer_cast<NavigationController>(p->sharedFromThis());
    }
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (dynamic_cast<TabBarController*>(p))
            return std::static_pointer_cast<TabBarController>(p->sharedFromThis());
    }
    return nullptr;
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
    return view_ ? view_->superview() : nullptr;
}

// --- Modal presentation ------------------------------------------------------------------------

ViewController& ViewController::outermost() {
    ViewController* top = this;
    while (top->parent_)
        top = top->parent_;
    return *top;
}

std::vector<std::shared_ptr<ViewController>> ViewController::presentedChain() const {
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto p = presented_; p; p = p->presented_)
        chain.push_back(p);
    return chain;
}

std::shared_ptr<ViewController> ViewController::modalViewController() const {
    // A container presents on behalf of its children, so the search climbs until some ancestor has
    // a modal.
    for (const ViewController* p = this; p; p = p->parent_) {
        if (p->presented_)
            return p->presented_;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    for (const ViewController* p = this; p; p = p->parent_) {
        if (auto presenting = p->presenting_.lock())
            return presenting;
    }
    return nullptr;
}

namespace {

std::shared_ptr<Window> windowFor(const std::shared_ptr<View>& view) {
    if (view) {
        if (auto window = view->window())
            return window;
    }
    // The host's view may be unloaded or outside a window; the key window then takes the modal.
    return Window::keyWindow();
}

} // namespace

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
                                           bool animated, std::function<void()> completion) {
    if (!controller)
        return;
    // A screen has one parent or one presenter at a time; a second would break the ownership chain
    // and the links that dismissal undoes.
    if (controller->parent_ || !controller->presenting_.expired() || controller.get() == this) {
        reportProgrammingError("presentViewController: the screen is already shown elsewhere");
        return;
    }
    // Finishing a running transition calls completions, which may drop the last outside reference
    // to this screen.
    auto keepAlive = sharedFromThis();
    ViewController* host = &outermost();
    // Finish what is still moving, then present on the topmost modal (nested modals).
    for (;;) {
        // Finishing a dismissal clears presented_, so the loop stops at this host; finishing a
        // presentation leaves it set and the loop climbs on. With A showing B and B showing C, a
        // call on A ends with C as the host.
        if (host->modalTransition_.active) {
            if (host->modalTransition_.presenting)
                host->finishPresentation(host->modalTransition_.serial);
            else
                host->finishDismissal(host->modalTransition_.serial);
        }
        if (!host->presented_)
            break;
        host = host->presented_.get();
    }

    host->presented_ = controller;
    // Must be set before the view enters the window: from here the screen counts as managed, and
    // its root view does not send appearance calls of its own.
    controller->presenting_ = host->sharedFromThis();

    auto window = windowFor(host->view_);
    auto view = controller->view();
    const Rect finalFrame = applicationFrame(controller->wantsFullScreenLayout());
    view->setFrame(finalFrame);

    const bool onScreen = host->isOnScreen();
    // Without a window or a visible host there is nothing to animate, and the change completes
    // before this call returns.
    const bool animate = animated && window && onScreen;
    // A host that is off screen has no appearance to hand over, so neither screen hears a call.
    if (onScreen) {
        host->beginAppearanceTransition(false, animate);
        controller->beginAppearanceTransition(true, animate);
    }

    auto& transition = host->modalTransition_;
    transition = {};
    // Numbers grow with each transition of this host. If presentation 1 is finished early and
    // dismissal 2 begins, the late callback of 1 matches nothing and returns.
    transition.serial = host->nextModalSerial_++;
    transition.presenting = true;
    transition.active = true;
    transition.top = controller;
    transition.animated = animate;
    if (completion)
        transition.completions.push_back(std::move(completion));

    const unsigned serial = transition.serial;
    // Held weakly, so a waiting animation does not keep the host alive; if the host is gone, the
    // callback does nothing.
    std::weak_ptr<ViewController> weakHost = host->sharedFromThis();
    auto finish = [weakHost, serial](bool) {
        if (auto h = weakHost.lock())
            h->finishPresentation(serial);
    };

    if (!animate) {
        if (window)
            PopupOverlay::insertBelowPopups(*window, view);
        host->finishPresentation(serial);
        return;
    }
    switch (controller->modalTransitionStyle()) {
    case ModalTransitionStyle::FlipHorizontal:
        // The view is inserted inside the transition block, so that the insertion itself is what
        // the flip shows.
        View::transitionWithView(
            window, kFlipDuration, ViewAnimationOptionTransitionFlipFromRight,
            [window, view] { PopupOverlay::insertBelowPopups(*window, view); }, finish);
        break;
    case ModalTransitionStyle::CrossDissolve:
        // Made transparent before it is inserted, so it does not flash at full strength before the
        // fade.
        view->setAlpha(0);
        PopupOverlay::insertBelowPopups(*window, view);
        View::animateWithDuration(
            kModalDuration, [view] { view->setAlpha(1); }, finish);
        break;
    case ModalTransitionStyle::CoverVertical:
    // PartialCurl moves just as CoverVertical does.
    case ModalTransitionStyle::PartialCurl: {
        Rect start = finalFrame;
        // Starts just below the window's bottom edge: in a window 480 high, a view whose final y
        // is 20 slides from 480 up to 20.
        start.origin.y = window->bounds().size.height;
        view->setFrame(start);
        PopupOverlay::insertBelowPopups(*window, view);
        View::animateWithDuration(
            kModalDuration, [view, finalFrame] { view->setFrame(finalFrame); }, finish);
        break;
    }
    }
}

void ViewController::finishPresentation(unsigned serial) {
    auto keepAlive = sharedFromThis();
    auto& transition = modalTransition_;
    // Lets through only the transition that the caller meant, and only once: early finishing and
    // the animation's callback can both arrive here.
    if (!transition.active || transition.serial != serial || !transition.presenting)
        return;
    transition.active = false;
    // Moved to locals because the callbacks below may start a new transition, which overwrites
    // modalTransition_.
    auto top = std::move(transition.top);
    auto completions = std::move(transition.completions);
    transition.completions.clear();
    // The covered screen stays in its place but is no longer drawn or touched.
    if (view_ && view_->window())
        view_->setHidden(true);
    // The covered screen hears did-disappear before the new one hears did-appear; completions run
    // after both.
    endAppearanceTransition();
    if (top)
        top->endAppearanceTransition();
    for (auto& completion : completions)
        completion();
}

void ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
    auto keepAlive = sharedFromThis();
    ViewController* host = &outermost();
    // With a modal above it, the outermost screen removes that modal and stays itself. Only
    // without one does the request pass to its own presenter.
    if (!host->presented_) {
        // Asked of the presented screen itself: its presenter dismisses it.
        auto presenting = host->presenting_.lock();
        if (!presenting) {
            // Nothing to dismiss, but the completion still runs, so callers can rely on it.
            if (completion)
                completion();
            return;
        }
        host = presenting.get();
    }
    // The completions run below may release the host, which is used until the end.
    auto keepHost = host->sharedFromThis();
    // This first copy keeps the modals alive while the loop below walks them by raw pointer and
    // finishing a dismissal lets them go.
    auto chain = host->presentedChain();
    for (ViewController* p = host; p; p = p->presented_.get()) {
        if (p->modalTransition_.active) {
            if (p->modalTransition_.presenting)
                p->finishPresentation(p->modalTransition_.serial);
            else
                p->finishDismissal(p->modalTransition_.serial);
        }
    }
    // Taken again, since finishing a running dismissal may have emptied or shortened the chain.
    chain = host->presentedChain();
    if (chain.empty()) {
        if (completion)
            completion();
        return;
    }
    auto top = chain.back();
    auto topView = top->view_;
    auto window = topView ? topView->window() : nullptr;

    // Hidden when its presentation finished; shown again before the animation so that it is seen
    // behind the leaving modal.
    if (host->view_)
        host->view_->setHidden(false);
    const bool onScreen = top->isOnScreen();
    const bool animate = animated && window && onScreen;
    // Only the top modal and the host hear calls. With A, B and C stacked and A dismissing, B
    // already heard did-disappear when C covered it.
    if (onScreen) {
        top->beginAppearanceTransition(false, animate);
        host->beginAppearanceTransition(true, animate);
    }

    auto& transition = host->modalTransition_;
    transition = {};
    transition.serial = host->nextModalSerial_++;
    transition.presenting = false;
    transition.active = true;
    transition.top = top;
    // The whole chain is kept here, so the modals live until finishDismissal takes their views
    // away.
    transition.removed = chain;
    transition.animated = animate;
    if (completion)
        transition.completions.push_back(std::move(completion));

    const unsigned serial = transition.serial;
    std::weak_ptr<ViewController> weakHost = keepHost;
    auto finish = [weakHost, serial](bool) {
        if (auto h = weakHost.lock())
            h->finishDismissal(serial);
    };
    if (!animate) {
        host->finishDismissal(serial);
        return;
    }
    switch (top->modalTransitionStyle()) {
    case ModalTransitionStyle::FlipHorizontal:
        View::transitionWithView(
            window, kFlipDuration, ViewAnimationOptionTransitionFlipFromLeft,
            [topView] { topView->setHidden(true); }, finish);
        // The flip only hides the view; finishDismissal removes it and makes it visible again for
        // a later use.
        break;
    case ModalTransitionStyle::CrossDissolve:
        View::animateWithDuration(
            kModalDuration, [topView] { topView->setAlpha(0); }, finish);
        break;
    case ModalTransitionStyle::CoverVertical:
    case ModalTransitionStyle::PartialCurl: {
        Rect end = topView->frame();
        // Slides down until its top edge meets the window's bottom edge; a later presentation sets
        // the frame afresh.
        end.origin.y = window->bounds().size.height;
        View::animateWithDuration(
            kModalDuration, [topView, end] { topView->setFrame(end); }, finish);
        break;
    }
    }
}

void ViewController::finishDismissal(unsigned serial) {
    auto keepAlive = sharedFromThis();
    auto& transition = modalTransition_;
    // As in finishPresentation, a stale or repeated call stops here, and so does one meant for a
    // presentation.
    if (!transition.active || transition.serial != serial || transition.presenting)
        return;
    transition.active = false;
    auto top = std::move(transition.top);
    // The local list now holds the modals, so they outlive the unlinking below and the callbacks
    // after it.
    auto removed = std::move(transition.removed);
    auto completions = std::move(transition.completions);
    transition.removed.clear();
    transition.completions.clear();

    // Goes from the top modal down. The views leave the window while presenting_ is still set, so
    // their root views send no appearance calls and did-disappear comes from the end call below.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        auto& modal = *it;
        if (modal->view_) {
            modal->view_->removeFromSuperview();
            // A screen may be presented again later: undo what the transition changed.
            modal->view_->setHidden(false);
            modal->view_->setAlpha(1);
        }
    }
    presented_.reset();
    // Both links are cut on each modal, so every one can be presented again on its own.
    for (auto& modal : removed) {
        modal->presenting_.reset();
        modal->presented_.reset();
    }
    if (top)
        top->endAppearanceTransition();
    endAppearanceTransition();
    // Runs last, with the links already cleared, so a completion may present another screen from
    // this one at once.
    for (auto& completion : completions)
        completion();
}

} // namespace platform
