/*
 * Passes touch calls up the responder chain, one virtual call per link, until an override keeps
 * them.
 */
#include "platform/uikit/responder.h"

namespace platform {

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
    // With no next responder, as in the base class, the touch is dropped silently.
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

// Phases are forwarded independently: a subclass overriding only touchesBegan still passes
// cancellations up.
void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

} // namespace platform
