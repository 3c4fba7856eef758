// A finger on the screen and the event that carries the fingers of one moment. A touch keeps its
// identity from touch-down to lift-off, so a view that follows two fingers of a pinch can tell
// them apart across events (by pointer or by identity()). Locations are kept in window
// coordinates and converted on request:
//
//   void Grid::touchesMoved(const TouchSet& touches, const Event&) {
//       Point p = touches.front()->locationInView(this);
//       ...
#pragma once

#include "platform/graphics/geometry.h"

#include <memory>
#include <vector>

namespace platform {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    Touch(int identity, std::weak_ptr<Window> window, Point locationInWindow, double timestamp,
          int tapCount);

    // A number that stays the same for this finger from touch-down to lift-off.
    int identity() const { return identity_; }
    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    // 1 for a single tap, 2 for the second touch of a double tap, and so on.
    int tapCount() const { return tapCount_; }

    // The view the touch began in; it keeps receiving the touch wherever the finger goes.
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }

    // Locations in the coordinates of `view`, or of the window when `view` is null.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point locationInWindow() const { return location_; }

    // Orders touches by address, a stable order for the two fingers of a pinch.
    static int compareAddress(const Touch& a, const Touch& b);

    // The window moves the touch along; views only read it.
    void setView(std::weak_ptr<View> view) { view_ = std::move(view); }
    void moveTo(Point locationInWindow, double timestamp, TouchPhase phase);

private:
    int identity_;
    std::weak_ptr<Window> window_;
    std::weak_ptr<View> view_;
    Point location_;
    Point previousLocation_;
    double timestamp_;
    int tapCount_;
    TouchPhase phase_ = TouchPhase::Began;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// The touches of one moment: those that changed (handed to the view) and all that are down.
class Event {
public:
    Event(TouchSet allTouches, double timestamp)
        : allTouches_(std::move(allTouches)), timestamp_(timestamp) {}

    const TouchSet& allTouches() const { return allTouches_; }
    TouchSet touchesForView(const View* view) const;
    double timestamp() const { return timestamp_; }

private:
    TouchSet allTouches_;
    double timestamp_;
};

} // namespace platform
