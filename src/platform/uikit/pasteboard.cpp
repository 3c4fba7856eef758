/*
 * Keeps one string for the whole program; a mutex guards each read and write, and readers get a
 * copy.
 */
#include "platform/uikit/pasteboard.h"

namespace platform {

Pasteboard& Pasteboard::generalPasteboard() {
    static Pasteboard board;
    return board;
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    return string_;
}

void Pasteboard::setString(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    string_ = std::move(text);
}

} // namespace platform
