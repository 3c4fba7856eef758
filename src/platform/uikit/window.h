// The window: the root of a view tree on the screen. It takes the touches of the host (the
// desktop window or the headless host), finds the view under each new finger, and delivers the
// began, moved, ended and cancelled touches to it; it keeps the first responder (the field the
// keyboard types into). The key window is the one shown; the program may make another one key.
//
//   auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
//   window->addSubview(rootView);
//   window->makeKeyAndVisible();
//
// Touch rules:
//  1. A touch belongs to the view it began in until it ends; a view that does not accept several
//     touches (multiple touch off) hears only its first.
//  2. While a view with exclusive touch tracks a finger no other view gets a new one, and it
//     gets none while others track.
//  3. A second touch down within 0.35 s and 20 points of the last lift counts one tap more.
//  4. A touch interceptor (a scroll view around the touched view) may take charge of delivering
//     the touch, to hold it back or cancel it when the finger drags the content.
#pragma once

#include "platform/uikit/view.h"

#include <memory>
#include <vector>

namespace platform {

class Image;

// A view that watches the touches of the views inside it (a scroll view).
class TouchInterceptor {
public:
    virtual ~TouchInterceptor() = default;
    // A touch began on `target` inside the interceptor. Returns true to take charge of it; the
    // interceptor then hears its later phases and delivers to `target` through Window::deliver.
    virtual bool interceptTouchBegan(const std::shared_ptr<Touch>& touch, View& target,
                                     const Event& event) = 0;
    virtual void interceptedTouchMoved(const std::shared_ptr<Touch>& touch, const Event& event) = 0;
    virtual void interceptedTouchEnded(const std::shared_ptr<Touch>& touch, const Event& event) = 0;
    virtual void interceptedTouchCancelled(const std::shared_ptr<Touch>& touch,
                                           const Event& event) = 0;
};

class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    static std::shared_ptr<Window> keyWindow();
    // Every window alive, oldest first.
    static const std::vector<Window*>& allWindows();

    // --- Touches from the host (points in window coordinates) ----------------------------------
    // Puts fingers down at once; returns them in the same order.
    TouchSet touchesDown(const std::vector<Point>& points);
    std::shared_ptr<Touch> touchDown(Point point) { return touchesDown({point}).front(); }
    // Moves fingers (one point per touch, same order).
    void touchesMove(const TouchSet& touches, const std::vector<Point>& points);
    void touchMove(const std::shared_ptr<Touch>& touch, Point point) {
        touchesMove({touch}, {point});
    }
    void touchesUp(const TouchSet& touches);
    void touchUp(const std::shared_ptr<Touch>& touch) { touchesUp({touch}); }
    void touchesCancel(const TouchSet& touches);
    const TouchSet& activeTouches() const { return active_; }

    // While ignoring (counted: each begin needs its end), new touches reach no view; the
    // application uses it while a long search runs.
    static void beginIgnoringInteractionEvents();
    static void endIgnoringInteractionEvents();
    static bool isIgnoringInteractionEvents();

    // Hands touches of one phase to a view (for interceptors).
    static void deliver(View& view, TouchPhase phase, const TouchSet& touches, const Event& event);

    // --- First responder -----------------------------------------------------------------------
    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }
    // Called by the responder that becomes (or stops being) first; does not ask the old one.
    void setFirstResponder(std::weak_ptr<Responder> responder) {
        firstResponder_ = std::move(responder);
    }

    // --- Picture -------------------------------------------------------------------------------
    // Lays out and draws what is marked, then composes the window as shown now.
    void render(GraphicsContext& context);
    // The window at the screen's scale.
    std::shared_ptr<Image> snapshot();

    std::shared_ptr<View> hitTest(Point point, const Event* event) override;

private:
    struct Tracking {
        std::shared_ptr<Touch> touch;
        std::weak_ptr<View> interceptor; // a View that is a TouchInterceptor
        bool delivered = false;          // to its own view (not ignored)
    };

    Tracking* trackingFor(const Touch* touch);
    Event eventNow(double timestamp) const;
    void sendPhase(TouchPhase phase, const TouchSet& touches, const std::vector<Point>* points);

    TouchSet active_;
    std::vector<Tracking> tracking_;
    std::weak_ptr<Responder> firstResponder_;
    int nextTouchIdentity_ = 1;
    struct LastTap {
        Point location;
        double time = -1e9;
        int count = 0;
    } lastTap_;
};

} // namespace platform
