// The base of everything that answers touches: views, and later the view controllers and the
// application. A touch a responder does not handle goes on to its next responder, so a plain view
// passes its touches to whatever owns it (its view controller, else its superview).
#pragma once

#include "platform/uikit/touch.h"

#include <memory>

namespace platform {

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // Text input makes its fields first responders; nothing here can become one.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
};

} // namespace platform
