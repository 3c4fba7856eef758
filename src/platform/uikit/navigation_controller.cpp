/*
 * Keeps a stack of screens and shows the top one between a navigation bar and a toolbar. Pushes,
 * pops and whole-stack replacements all go through changeStack(), which ends a running transition,
 * swaps the stack, refreshes the bars and, when the view is loaded and the top screen differs,
 * starts a new transition. finishTransition() completes it, at once or when the slide ends, and
 * there the old view leaves, parents are cleared and the delegate is told. Screens being removed
 * stay in transition_ until then, so both the stack and transition_ can hold children of this
 * controller.
 */
#include "platform/uikit/navigation_controller.h"

#include "platform/uikit/toolbar.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kPushSlideDuration = 0.35;

bool contains(const std::vector<std::shared_ptr<ViewController>>& list, const ViewController* vc) {
    return std::any_of(list.begin(), list.end(), [vc](const auto& c) { return c.get() == vc; });
}

} // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
    : navigationBar_(std::make_shared<NavigationBar>()), toolbar_(std::make_shared<Toolbar>()) {
    toolbar_->setAutoresizingMask(ViewAutoresizingFlexibleWidth |
                                  ViewAutoresizingFlexibleTopMargin);
    if (rootViewController) {
        setParent(*rootViewController, this);
        stack_.push_back(std::move(rootViewController));
    }
    updateBars();
}

NavigationController::~NavigationController() {
    // The children were given this controller's address as parent. It is cleared in the stack and
    // also in a transition cut short, whose removed screens are in stack_ no longer.
    for (auto& controller : stack_)
        setParent(*controller, nullptr);
    for (auto& controller : transition_.removed)
        setParent(*controller, nullptr);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto modal = modalViewController())
        return modal;
    return topViewController();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
    if (!controller)
        return;
    // A screen with another parent is refused. One that is still sliding out of this controller
    // has left stack_ but has this parent, so it may be pushed again.
    if (contains(stack_, controller.get()) ||
        (controller->parentViewController() && controller->parentViewController().get() != this)) {
        reportProgrammingError("pushViewController: the screen is already on a stack");
        return;
    }
    // A copy is changed, not stack_, because changeStack() compares the new stack with the old one
    // to find what was removed.
    auto stack = stack_;
    stack.push_back(controller);
    changeStack(std::move(stack), animated, Direction::Push);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root screen is not popped; a stack of one answers null.
    if (stack_.size() < 2)
        return nullptr;
    auto stack = stack_;
    auto popped = stack.back();
    stack.pop_back();
    changeStack(std::move(stack), animated, Direction::Pop);
    return popped;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToViewController(const std::shared_ptr<ViewController>& controller,
                                          bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // Nothing to pop when the screen is not on the stack or is already the top. From A, B, C,
    // popping to A answers B and C and leaves A.
    if (it == stack_.end() || it + 1 == stack_.end())
        return {};
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    changeStack(std::vector<std::shared_ptr<ViewController>>(stack_.begin(), it + 1), animated,
                Direction::Pop);
    return popped;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty())
        return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    std::erase(controllers, nullptr);
    // The direction follows the new top: from A, B, setting A, C slides like a push because C is
    // new, while setting A slides like a pop.
    const bool newTop = !controllers.empty() && !contains(stack_, controllers.back().get());
    changeStack(std::move(controllers), animated, newTop ? Direction::Push : Direction::Pop);
}

void NavigationController::completePendingTransition() {
    if (transition_.active)
        finishTransition(transition_.serial);
}

void NavigationController::changeStack(std::vector<std::shared_ptr<ViewController>> stack,
                                       bool animated, Direction direction) {
    // A delegate or a screen may drop the last reference to this controller while it works (the
    // shell tears its interface down from a tap); it stays alive until the change is done.
    auto keepAlive = sharedFromThis();
    // Must come before `from` is read: finishing calls screens and the delegate, which may change
    // the stack themselves.
    completePendingTransition();
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& controller : stack_) {
        if (!contains(stack, controller.get()))
            removed.push_back(controller);
    }
    // Parents are set before the bars are refreshed and the parent is notified, so a screen asked
    // for its items already knows its container.
    for (auto& controller : stack)
        setParent(*controller, this);
    stack_ = std::move(stack);
    auto to = topViewController();
    updateBars();
    notifyParentBarsChanged();

    // No transition without a loaded view, with the same top or with an empty stack. Screens that
    // leave are detached right here, since finishTransition() will not run for them.
    if (!isViewLoaded() || from == to || !to) {
        for (auto& controller : removed) {
            if (controller->isViewLoaded() && controller->view()->superview().get() == view().get())
                controller->view()->removeFromSuperview();
            setParent(*controller, nullptr);
        }
        if (from && from != to && from->isViewLoaded() && !contains(stack_, from.get()))
            from->view()->removeFromSuperview();
        layoutContent();
        return;
    }

    auto& t = transition_;
    t = {};
    // Each transition has its own number, so a late completion from an earlier slide cannot finish
    // this one.
    t.serial = nextSerial_++;
    t.active = true;
    t.from = from;
    t.to = to;
    t.removed = removed;
    const unsigned serial = t.serial;

    if (auto d = delegate())
        d->navigationControllerWillShowViewController(*this, *to, animated);

    const bool onScreen = isOnScreen();
    // Sliding needs a visible controller, an old screen to slide out and a window; otherwise the
    // change is made at once, even if animation was asked for.
    const bool animate = animated && onScreen && from && view()->window() != nullptr;
    t.animated = animate;
    auto toView = to->view();
    const Rect frame = contentFrame();
    toView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    toView->setHidden(false);
    toView->setFrame(frame);
    // Below the navigation bar, so the bars stay on top while the screens slide beneath them.
    view()->insertSubviewBelow(toView, navigationBar_.get());
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animate);
        to->beginAppearanceTransition(true, animate);
    }
    if (!animate) {
        finishTransition(serial);
        return;
    }
    auto fromView = from->view();
    const double width = view()->bounds().size.width;
    // At a width of 320 a push starts the new screen at x = 320 and sends the old one to -320; a
    // pop starts it at -320 and sends the old one to 320.
    const double sign = direction == Direction::Pop ? -1 : 1;
    Rect start = frame;
    start.origin.x += sign * width;
    toView->setFrame(start);
    Rect fromEnd = fromView->frame();
    fromEnd.origin.x -= sign * width;
    // Weak, so a running slide does not keep the controller alive; if it is gone by the end, the
    // completion does nothing.
    std::weak_ptr<ViewController> weakSelf = sharedFromThis();
    View::animateWithDuration(
        kPushSlideDuration,
        [toView, fromView, frame, fromEnd] {
            toView->setFrame(frame);
            fromView->setFrame(fromEnd);
        },
        [weakSelf, serial](bool) {
            if (auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock()))
                self->finishTransition(serial);
        });
}

// Runs once per transition: a second call, or one with an older number, returns at the check
// below. This is how the slide's own completion is ignored after completePendingTransition() has
// already finished the job.
void NavigationController::finishTransition(unsigned serial) {
    auto keepAlive = sharedFromThis();
    auto& t = transition_;
    if (!t.active || t.serial != serial)
        return;
    t.active = false;
    // The state is moved out and reset before anyone is called, because the appearance and
    // delegate calls below may start another transition in the same transition_.
    auto from = std::move(t.from);
    auto to = std::move(t.to);
    auto removed = std::move(t.removed);
    const bool animated = t.animated;
    t = {};
    t.serial = serial;

    // The old view stays if its screen is the top again, or if it has meanwhile been placed under
    // another view.
    if (from && from != topViewController() && from->isViewLoaded() &&
        from->view()->superview().get() == view().get())
        from->view()->removeFromSuperview();
    if (from)
        from->endAppearanceTransition();
    if (to)
        to->endAppearanceTransition();
    for (auto& controller : removed) {
        // An appearance call above may have pushed a removed screen back on top; it then keeps its
        // parent.
        if (controller != topViewController())
            setParent(*controller, nullptr);
    }
    layoutContent();
    if (auto d = delegate(); d && to)
        d->navigationControllerDidShowViewController(*this, *to, animated);
}

void NavigationController::updateBars() {
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& controller : stack_)
        items.push_back(controller->navigationItem());
    navigationBar_->setItems(std::move(items));
    auto top = topViewController();
    toolbar_->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{});
}

// The count starts at 1, so the root screen's own wish is ignored. One screen above it is enough,
// even when others cover it.
bool NavigationController::hidesBottomBar() const {
    for (std::size_t i = 1; i < stack_.size(); ++i) {
        if (stack_[i]->hidesBottomBarWhenPushed())
            return true;
    }
    return false;
}

// Hidden and translucent bars take no room, so the content runs under a translucent one. With
// kBarHeight at 44 and a view 480 high, two opaque bars leave y = 44 and a height of 392; max()
// keeps a very low view from giving a negative height.
Rect NavigationController::contentFrame() const {
    const Size size = isViewLoaded() ? viewIfLoaded()->bounds().size
                                     : applicationFrame(wantsFullScreenLayout()).size;
    const double top = !navigationBarHidden_ && !navigationBar_->isTranslucent() ? kBarHeight : 0;
    const double bottom =
        !toolbarHidden_ && !toolbar_->isTranslucent() ? size.height - kBarHeight : size.height;
    return {0, top, size.width, std::max(0.0, bottom - top)};
}

void NavigationController::layoutContent() {
    if (!isViewLoaded())
        return;
    auto root = view();
    const Size size = root->bounds().size;
    navigationBar_->setFrame({0, 0, size.width, kBarHeight});
    navigationBar_->setHidden(navigationBarHidden_);
    toolbar_->setFrame({0, size.height - kBarHeight, size.width, kBarHeight});
    toolbar_->setHidden(toolbarHidden_);
    root->bringSubviewToFront(navigationBar_.get());
    root->bringSubviewToFront(toolbar_.get());
    // During a slide the animation owns the frames of both screens; setting the top one here would
    // make it jump. finishTransition() calls again once the transition is no longer active.
    if (transition_.active)
        return;
    auto top = topViewController();
    if (top && top->isViewLoaded() && top->view()->superview() == root)
        top->view()->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    if (hidden == navigationBarHidden_)
        return;
    navigationBarHidden_ = hidden;
    layoutContent();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    if (hidden == toolbarHidden_)
        return;
    toolbarHidden_ = hidden;
    layoutContent();
}

void NavigationController::loadView() {
    auto root = makeRootView(applicationFrame(wantsFullScreenLayout()));
    root->setAutoresizesSubviews(true);
    setView(root);
    // Done here and not in the constructor, because sharedFromThis() needs a shared pointer that
    // already owns this object.
    navigationBar_->setDelegate(std::static_pointer_cast<NavigationController>(sharedFromThis()));
    root->addSubview(navigationBar_);
    root->addSubview(toolbar_);
    // Stack changes made before the view was loaded placed no view, so the current top is inserted
    // now, after the bar it must go below.
    if (auto top = topViewController()) {
        auto topView = top->view();
        topView->setAutoresizingMask(ViewAutoresizingFlexibleWidth |
                                     ViewAutoresizingFlexibleHeight);
        root->insertSubviewBelow(topView, navigationBar_.get());
    }
    layoutContent();
}

void NavigationController::viewWillLayoutSubviews() {
    layoutContent();
}

void NavigationController::navigationBarBackButtonTapped(NavigationBar&) {
    popViewControllerAnimated(true);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenOnScreen() const {
    auto top = topViewController();
    if (!top)
        return {};
    return {top};
}

// Passed on to the parent as well, so a container around this one can react to the change.
void NavigationController::childBarsChanged() {
    updateBars();
    layoutContent();
    notifyParentBarsChanged();
}

} // namespace platform
