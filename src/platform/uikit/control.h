// The base of the controls: a view with enabled, highlighted and selected states that turns
// touches into control events and sends each event's actions to their targets.
//
//   button->addTarget(screen, &Screen::backButtonClick, platform::ControlEventTouchUpInside);
//   toggle->addAction([](platform::Control& c) { ... }, platform::ControlEventValueChanged);
//
// Targets are held weakly: an action whose target is gone is skipped. Tracking a touch: down
// highlights the control and sends touch-down (with touch-down-repeat for a second tap); moves
// keep it highlighted while the finger is inside and send drag inside or outside; the lift
// sends touch-up-inside or touch-up-outside; a cancel sends touch-cancel. A disabled control
// tracks nothing.
#pragma once

#include "platform/uikit/view.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    ControlEventAllTouchEvents = 0x0FFFu,
    ControlEventAllEditingEvents = 0xF0000u,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(const Rect& frame = {});

    // `action` of `target` runs for each of `events`; the target is held weakly.
    template <class Target>
    void addTarget(const std::shared_ptr<Target>& target, void (Target::*action)(),
                   unsigned events) {
        std::weak_ptr<Target> weak = target;
        addEntry(
            target.get(),
            [weak, action](Control&) {
                if (auto t = weak.lock())
                    ((*t).*action)();
            },
            events);
    }
    template <class Target, class Sender>
    void addTarget(const std::shared_ptr<Target>& target, void (Target::*action)(Sender&),
                   unsigned events) {
        std::weak_ptr<Target> weak = target;
        addEntry(
            target.get(),
            [weak, action](Control& sender) {
                auto t = weak.lock();
                auto typed = dynamic_cast<Sender*>(&sender);
                if (t && typed)
                    ((*t).*action)(*typed);
            },
            events);
    }
    // A callback; `owner` lets removeTarget find it again.
    void addAction(Action action, unsigned events, const void* owner = nullptr) {
        addEntry(owner, std::move(action), events);
    }
    // Removes the actions of `target` (all targets when null) for `events`.
    void removeTarget(const void* target, unsigned events = ControlEventAllEvents);
    bool hasActionsForEvents(unsigned events) const;
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    void describe(ViewDescription& description) const override;

protected:
    // Hooks for subclasses; return false from begin/continue to stop tracking.
    virtual bool beginTracking(const Touch& touch, const Event& event);
    virtual bool continueTracking(const Touch& touch, const Event& event);
    virtual void endTracking(const Touch& touch, const Event& event);
    virtual void cancelTracking(const Event& event);
    // Redraw and re-layout after a change of state; subclasses that show states override.
    virtual void stateDidChange();

private:
    struct Entry {
        const void* target;
        Action action;
        unsigned events;
    };
    void addEntry(const void* target, Action action, unsigned events);

    std::vector<Entry> entries_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
};

} // namespace platform
