/*
 * Keeps a registry of live windows and a weak record of the key one, and turns raw finger
 * positions into touch events for views. touchesDown makes the touches, hit-tests them and settles
 * for each whether a view, an interceptor above it or nobody gets it. Move, up and cancel then go
 * through sendPhase, which follows that stored choice, so a finger keeps its target wherever it
 * travels. Ending or cancelling a touch drops its records. Rendering first brings layout and
 * drawing up to date, then paints the layer tree.
 */
#include "platform/uikit/window.h"

#include "platform/foundation/clock.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layer_renderer.h"
#include "platform/uikit/main_thread_check.h"
#include "platform/uikit/screen.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Holds plain pointers that own nothing: the constructor adds each window and the destructor must
// take it out again.
std::vector<Window*>& windows() {
    static std::vector<Window*> list;
    return list;
}

// Weak, so being key does not keep a window alive; once it is destroyed, keyWindow() returns null.
std::weak_ptr<Window>& keyWindowSlot() {
    static std::weak_ptr<Window> key;
    return key;
}

int ignoringInteractionEvents = 0; // main thread only

constexpr double kDoubleTapInterval = 0.35;
constexpr double kDoubleTapDistance = 20;

double windowNowSeconds() {
    return Clock::now().timeIntervalSince1970();
}

// The nearest touch interceptor above `view` that takes touches, if any.
View* interceptorAbove(const View& view) {
    // The walk starts at the superview, so a view is not its own interceptor, and interceptors
    // with interaction disabled are passed over.
    for (View* above = view.superviewPointer(); above; above = above->superviewPointer()) {
        if (dynamic_cast<TouchInterceptor*>(above) && above->isUserInteractionEnabled())
            return above;
    }
    return nullptr;
}

} // namespace

Window::Window(const Rect& frame) : View(frame) {
    // A window stays hidden until it is made key and visible.
    layer().setHidden(true);
    windows().push_back(this);
}

Window::~Window() {
    std::erase(windows(), this);
}

const std::vector<Window*>& Window::allWindows() {
    return windows();
}

void Window::makeKeyAndVisible() {
    assertMainThread("Window::makeKeyAndVisible");
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    // Needs a window already owned by a shared pointer; during construction sharedFromThis() is
    // empty and the key slot would be cleared.
    keyWindowSlot() = std::static_pointer_cast<Window>(sharedFromThis());
    setNeedsLayout();
}

void Window::beginIgnoringInteractionEvents() {
    assertMainThread("Window::beginIgnoringInteractionEvents");
    ++ignoringInteractionEvents;
}

void Window::endIgnoringInteractionEvents() {
    assertMainThread("Window::endIgnoringInteractionEvents");
    // Calls nest: after two begins, one end still leaves input ignored. A surplus end leaves the
    // count at zero.
    if (ignoringInteractionEvents > 0)
        --ignoringInteractionEvents;
}

bool Window::isIgnoringInteractionEvents() {
    return ignoringInteractionEvents > 0;
}

bool Window::isKeyWindow() const {
    return keyWindowSlot().lock().get() == this;
}

std::shared_ptr<Window> Window::keyWindow() {
    return keyWindowSlot().lock();
}

std::shared_ptr<View> Window::hitTest(Point point, const Event* event) {
    return View::hitTest(point, event);
}

// The result points into tracking_, so use it before entries are added or erased.
Window::Tracking* Window::trackingFor(const Touch* touch) {
    for (auto& tracking : tracking_) {
        if (tracking.touch.get() == touch)
            return &tracking;
    }
    return nullptr;
}

Event Window::eventNow(double timestamp) const {
    return Event(active_, timestamp);
}

void Window::deliver(View& view, TouchPhase phase, const TouchSet& touches, const Event& event) {
    // Holds a share for the whole call, since a handler may remove the view from its superview,
    // its owner.
    auto keep = view.sharedFromThis();
    switch (phase) {
    case TouchPhase::Began:
        view.touchesBegan(touches, event);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        view.touchesMoved(touches, event);
        break;
    case TouchPhase::Ended:
        view.touchesEnded(touches, event);
        break;
    case TouchPhase::Cancelled:
        view.touchesCancelled(touches, event);
        break;
    }
}

TouchSet Window::touchesDown(const std::vector<Point>& points) {
    assertMainThread("Window::touchesDown");
    const double t = windowNowSeconds();
    auto self = std::static_pointer_cast<Window>(sharedFromThis());
    TouchSet made;
    TouchSet toDeliver;
    for (const Point& p : points) {
        // lastTap_ holds the time and place of the last lift. If that was a single tap at (100,
        // 100), a finger landing 0.2 s later at (110, 110) is about 14 points away and gets a
        // count of 2. Fingers landing in one call are all compared with the same earlier lift.
        int taps = 1;
        if (t - lastTap_.time <= kDoubleTapInterval &&
            std::hypot(p.x - lastTap_.location.x, p.y - lastTap_.location.y) <= kDoubleTapDistance)
            taps = lastTap_.count + 1;
        auto touch = std::make_shared<Touch>(nextTouchIdentity_++, self, p, t, taps);
        made.push_back(touch);
        active_.push_back(touch);
        tracking_.push_back({touch, {}, false});
        // A touch that hits nothing, or lands while input is ignored, stays active and is returned
        // to the caller, but with delivered false no view hears of it.
        auto hit = isIgnoringInteractionEvents() ? nullptr : hitTest(p, nullptr);
        if (!hit)
            continue;
        // The new touch's own entry is not yet delivered, so it cannot block itself. A second
        // finger on the same view is dropped unless that view allows multiple touches or has an
        // interceptor above it.
        bool blocked = false;
        for (const auto& other : tracking_) {
            auto view = other.delivered ? other.touch->view() : nullptr;
            if (!view)
                continue;
            // Fingers on a view inside a scroll view are the scroll view's to count (a pinch).
            if ((view != hit && view->isExclusiveTouch()) ||
                (view != hit && hit->isExclusiveTouch()) ||
                (view == hit && !hit->isMultipleTouchEnabled() && !interceptorAbove(*hit)))
                blocked = true;
        }
        if (blocked)
            continue;
        // Set before the next point is examined, so fingers landing in one call can block one
        // another too.
        touch->setView(hit);
        trackingFor(touch.get())->delivered = true;
        toDeliver.push_back(touch);
    }
    // Made after the loop, so the event covers all the new fingers, undelivered ones included.
    const Event event = eventNow(t);
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> byView;
    for (const auto& touch : toDeliver) {
        auto view = touch->view();
        // The nearest interceptor above the touched view may take the touch.
        bool intercepted = false;
        // The interceptor is asked before the view sees touchesBegan; if it accepts, the view is
        // not told of the touch.
        if (View* above = interceptorAbove(*view)) {
            if (dynamic_cast<TouchInterceptor*>(above)->interceptTouchBegan(touch, *view, event)) {
                trackingFor(touch.get())->interceptor = above->sharedFromThis();
                intercepted = true;
            }
        }
        if (intercepted)
            continue;
        auto it =
            std::find_if(byView.begin(), byView.end(), [&](auto& e) { return e.first == view; });
        // Touches on one view are gathered into a single call, with views served in the order
        // first touched.
        if (it == byView.end())
            byView.push_back({view, {touch}});
        else
            it->second.push_back(touch);
    }
    for (auto& [view, touches] : byView)
        deliver(*view, TouchPhase::Began, touches, event);
    return made;
}

void Window::sendPhase(TouchPhase phase, const TouchSet& touches,
                       const std::vector<Point>* points) {
    const double t = windowNowSeconds();
    for (std::size_t i = 0; i < touches.size(); ++i) {
        // Without points, as for up and cancel, a touch finishes at its last known location.
        const Point p = points ? (*points)[i] : touches[i]->locationInWindow();
        touches[i]->moveTo(p, t, phase);
    }
    // All touches have moved by now, so handlers see the new position of every finger in the call.
    const Event event = eventNow(t);
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> byView;
    for (const auto& touch : touches) {
        Tracking* tracking = trackingFor(touch.get());
        if (!tracking || !tracking->delivered)
            continue;
        if (auto interceptorView = tracking->interceptor.lock()) {
            auto interceptor = dynamic_cast<TouchInterceptor*>(interceptorView.get());
            if (phase == TouchPhase::Moved)
                interceptor->interceptedTouchMoved(touch, event);
            else if (phase == TouchPhase::Ended)
                interceptor->interceptedTouchEnded(touch, event);
            else
                interceptor->interceptedTouchCancelled(touch, event);
            continue;
        }
        auto view = touch->view();
        if (!view)
            continue;
        auto it =
            std::find_if(byView.begin(), byView.end(), [&](auto& e) { return e.first == view; });
        if (it == byView.end())
            byView.push_back({view, {touch}});
        else
            it->second.push_back(touch);
    }
    for (auto& [view, viewTouches] : byView)
        deliver(*view, phase, viewTouches, event);
    // Records go only after delivery, because the loop above needs them to find the targets. A
    // cancelled touch leaves lastTap_ alone and so cannot count towards a double tap.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (const auto& touch : touches) {
            if (phase == TouchPhase::Ended)
                lastTap_ = {touch->locationInWindow(), t, touch->tapCount()};
            std::erase(active_, touch);
            std::erase_if(tracking_, [&](const Tracking& tr) { return tr.touch == touch; });
        }
    }
}

void Window::touchesMove(const TouchSet& touches, const std::vector<Point>& points) {
    assertMainThread("Window::touchesMove");
    // sendPhase reads points by touch index, so lists of unequal length are ignored whole.
    if (points.size() != touches.size())
        return;
    sendPhase(TouchPhase::Moved, touches, &points);
}

void Window::touchesUp(const TouchSet& touches) {
    assertMainThread("Window::touchesUp");
    sendPhase(TouchPhase::Ended, touches, nullptr);
}

void Window::touchesCancel(const TouchSet& touches) {
    assertMainThread("Window::touchesCancel");
    sendPhase(TouchPhase::Cancelled, touches, nullptr);
}

void Window::render(GraphicsContext& context) {
    assertMainThread("Window::render");
    // Runs waiting layout and drawing now, or the picture could show views as they were before
    // their latest changes.
    updateAllWindows();
    renderLayerTree(context, layer());
}

std::shared_ptr<Image> Window::snapshot() {
    auto context = GraphicsContext::makeBitmap(bounds().size, Screen::mainScreen().scale(), true);
    const Rect f = frame();
    // Moves the window's corner to the bitmap's origin: with a frame at (0, 20), everything shifts
    // up by 20.
    context->translateCTM(-f.origin.x, -f.origin.y);
    render(*context);
    return context->makeImage();
}

} // namespace platform
