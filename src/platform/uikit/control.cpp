/*
 * Keeps a list of entries, each a target, an action and a mask of events, and turns touches into
 * calls of the matching actions. The touch handlers work on the first touch of a set: they update
 * the tracking, inside and highlighted flags, call the tracking hooks, and then send an event mask
 * through sendActionsForControlEvents. Changes of the enabled, highlighted or selected flag go
 * through stateDidChange, which asks for a redraw and a layout.
 */
#include "platform/uikit/control.h"

#include "platform/uikit/main_thread_check.h"

namespace platform {

Control::Control(const Rect& frame) : View(frame) {}

void Control::addEntry(const void* target, Action action, unsigned events) {
    assertMainThread("Control::addTarget");
    // Entries are not merged: adding the same target and action twice makes the action run twice.
    entries_.push_back({target, std::move(action), events});
}

void Control::removeTarget(const void* target, unsigned events) {
    assertMainThread("Control::removeTarget");
    for (auto& entry : entries_) {
        // A null target matches every entry. Only the given bits are cleared: an entry for
        // touch-down and touch-up-inside (1 | 64 = 65) loses touch-down and stays with 64.
        if (!target || entry.target == target)
            entry.events &= ~events;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.events == 0; });
}

bool Control::hasActionsForEvents(unsigned events) const {
    for (const auto& entry : entries_) {
        if (entry.events & events)
            return true;
    }
    return false;
}

void Control::sendActionsForControlEvents(unsigned events) {
    assertMainThread("Control::sendActionsForControlEvents");
    auto self = sharedFromThis(); // an action may remove the control from its screen
    // Copied: an action may add or remove targets.
    const std::vector<Entry> entries = entries_;
    // An action runs once per send, however many of its bits match. Because the loop walks the
    // copy, an entry removed by an earlier action still runs in this send.
    for (const auto& entry : entries) {
        if (entry.events & events)
            entry.action(*this);
    }
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    // touchesMoved sets this on each move, so the check spares a redraw and a layout while nothing
    // changes.
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    stateDidChange();
}

void Control::stateDidChange() {
    setNeedsDisplay();
    setNeedsLayout();
}

unsigned Control::state() const {
    // The flags combine: highlighted and selected together give 1 | 4 = 5.
    unsigned s = ControlStateNormal;
    if (highlighted_)
        s |= ControlStateHighlighted;
    if (!enabled_)
        s |= ControlStateDisabled;
    if (selected_)
        s |= ControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    horizontalAlignment_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    verticalAlignment_ = a;
    setNeedsLayout();
}

bool Control::beginTracking(const Touch&, const Event&) {
    return true;
}
bool Control::continueTracking(const Touch&, const Event&) {
    return true;
}
void Control::endTracking(const Touch&, const Event&) {}
void Control::cancelTracking(const Event&) {}

void Control::touchesBegan(const TouchSet& touches, const Event& event) {
    if (!enabled_ || touches.empty())
        return;
    auto self = sharedFromThis();
    const Touch& touch = *touches.front();
    // The result gates only the later tracking hooks; the control events are sent even when it is
    // false.
    tracking_ = beginTracking(touch, event);
    touchInside_ = true;
    setHighlighted(true);
    // A second tap sends both bits in one mask, 1 | 2 = 3.
    sendActionsForControlEvents(touch.tapCount() > 1
                                    ? ControlEventTouchDown | ControlEventTouchDownRepeat
                                    : ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event) {
    if (!enabled_ || touches.empty())
        return;
    auto self = sharedFromThis();
    const Touch& touch = *touches.front();
    // The old value is needed to notice a crossing: a finger that has just left gives drag outside
    // plus drag exit, 8 | 32 = 40.
    const bool wasInside = touchInside_;
    touchInside_ = pointInside(touch.locationInView(this), &event);
    setHighlighted(touchInside_);
    // Once a hook has returned false, no further hook runs for this touch, endTracking included.
    if (tracking_)
        tracking_ = continueTracking(touch, event);
    unsigned events = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    if (wasInside != touchInside_)
        events |= touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event) {
    if (!enabled_ || touches.empty())
        return;
    auto self = sharedFromThis();
    const Touch& touch = *touches.front();
    touchInside_ = pointInside(touch.locationInView(this), &event);
    if (tracking_)
        endTracking(touch, event);
    // Tracking and highlight are cleared before the actions run, but touchInside_ only after them,
    // so an action can still ask isTouchInside(). That late write is one reason for holding self.
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? ControlEventTouchUpInside
                                             : ControlEventTouchUpOutside);
    touchInside_ = false;
}

// Does not test enabled_, so a cancel also resets a control that was disabled in mid-touch.
void Control::touchesCancelled(const TouchSet&, const Event& event) {
    auto self = sharedFromThis();
    if (tracking_)
        cancelTracking(event);
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

void Control::describe(ViewDescription& description) const {
    View::describe(description);
    if (!enabled_)
        description.states.push_back("disabled");
    if (highlighted_)
        description.states.push_back("highlighted");
    if (selected_)
        description.states.push_back("selected");
}

} // namespace platform
