/*
 * Keeps the state of a bar item and runs its listeners after a setter has stored the new value, so
 * a listener that reads the item back sees the change.
 */
#include "platform/uikit/bar_item.h"

#include <algorithm>

namespace platform {

void BarItem::setTitle(std::optional<std::string> title) {
    if (title == title_)
        return;
    title_ = std::move(title);
    changed();
}

void BarItem::setImage(std::shared_ptr<const Image> image) {
    // Images compare by pointer, so a different object with the same pixels still counts as a
    // change.
    if (image == image_)
        return;
    image_ = std::move(image);
    changed();
}

void BarItem::setImageInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    changed();
}

void BarItem::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    changed();
}

void BarItem::addChangeListener(const void* owner, std::function<void()> listener) {
    // Dropping the old entry first keeps one listener per owner: a second registration replaces
    // the first.
    removeChangeListener(owner);
    listeners_.emplace_back(owner, std::move(listener));
}

void BarItem::removeChangeListener(const void* owner) {
    std::erase_if(listeners_, [owner](const auto& entry) { return entry.first == owner; });
}

void BarItem::changed() {
    // A listener may remove itself or others while it runs.
    const auto listeners = listeners_;
    for (const auto& [owner, listener] : listeners)
        listener();
}

} // namespace platform
