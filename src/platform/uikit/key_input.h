// What a responder that takes typed text offers the keyboard: the hosts send a typed character
// as insertText, the return key as insertText("\n") and the backspace key as deleteBackward to
// the window's first responder when it is a KeyInput (a text field being edited).
//
//   if (auto input = std::dynamic_pointer_cast<platform::KeyInput>(window->firstResponder()))
//       input->insertText("7");
#pragma once

#include <string>

namespace platform {

class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

// The key the hosts know by name ("Return", "Backspace", "Tab", "Escape"); false for others.
// Escape ends editing in `window`'s tree.
class Window;
bool sendNamedKey(Window& window, const std::string& name);
// Sends each character (UTF-8 sequence) of `text`; false when no first responder takes text.
bool sendText(Window& window, const std::string& text);

} // namespace platform
