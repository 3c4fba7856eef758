/*
 * Turns key names and text from a host into KeyInput calls on the window's first responder.
 */
#include "platform/uikit/key_input.h"

#include "platform/uikit/window.h"

namespace platform {

namespace {

std::shared_ptr<KeyInput> textTaker(Window& window) {
    return std::dynamic_pointer_cast<KeyInput>(window.firstResponder());
}

} // namespace

bool sendNamedKey(Window& window, const std::string& name) {
    // Handled before looking for a text taker, so Escape returns true even when nothing is being
    // edited.
    if (name == "Escape") {
        window.endEditing(true);
        return true;
    }
    auto input = textTaker(window);
    if (!input)
        return false;
    if (name == "Return" || name == "Enter")
        input->insertText("\n");
    else if (name == "Tab")
        input->insertText("\t");
    else if (name == "Backspace" || name == "Delete")
        input->deleteBackward();
    else
        return false;
    return true;
}

bool sendText(Window& window, const std::string& text) {
    // Looked up once, so the whole text goes to the same responder even if the focus moves on the
    // way.
    auto input = textTaker(window);
    if (!input)
        return false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        // The lead byte gives the sequence's length: 0xC3 starts the two bytes of "é", 0xE2 the
        // three of "€".
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        input->insertText(text.substr(i, length));
        i += length;
    }
    return true;
}

} // namespace platform
