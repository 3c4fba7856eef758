/*
 * Turns the window coordinates a touch keeps into those of a view, moves the touch along with its
 * finger, and picks an event's touches by the view they began in.
 */
#include "platform/uikit/touch.h"

#include "platform/uikit/view.h"
#include "platform/uikit/window.h"

namespace platform {

Touch::Touch(int identity, std::weak_ptr<Window> window, Point locationInWindow, double timestamp,
             int tapCount)
    : identity_(identity), window_(std::move(window)), location_(locationInWindow),
      previousLocation_(locationInWindow), timestamp_(timestamp), tapCount_(tapCount) {}

Point Touch::locationInView(const View* view) const {
    if (!view)
        return location_;
    // A null source view stands for the top of the view's tree, so a window location can be passed
    // in as it is.
    return view->convertPointFromView(location_, nullptr);
}

Point Touch::previousLocationInView(const View* view) const {
    if (!view)
        return previousLocation_;
    return view->convertPointFromView(previousLocation_, nullptr);
}

int Touch::compareAddress(const Touch& a, const Touch& b) {
    if (&a == &b)
        return 0;
    // std::less gives unrelated pointers a total order, which plain < does not promise.
    return std::less<const Touch*>()(&a, &b) ? -1 : 1;
}

void Touch::moveTo(Point locationInWindow, double timestamp, TouchPhase phase) {
    // Must come first: the next line overwrites the old location.
    previousLocation_ = location_;
    location_ = locationInWindow;
    timestamp_ = timestamp;
    phase_ = phase;
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet result;
    for (const auto& touch : allTouches_) {
        if (touch->view().get() == view)
            result.push_back(touch);
    }
    return result;
}

} // namespace platform
