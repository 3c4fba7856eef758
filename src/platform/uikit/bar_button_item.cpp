/*
 * Builds bar button items from a system item, a title, a picture or a view, and runs their action.
 * The setters here store the new value first and then call changed(), so whoever reads the item in
 * response finds it up to date.
 */
#include "platform/uikit/bar_button_item.h"

#include "platform/uikit/view.h"

namespace platform {

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action)
    : systemItem_(systemItem), action_(std::move(action)) {
    // Pictured items and spaces have no word, so this passes an empty optional for them.
    setTitle(systemItemTitle(systemItem));
    switch (systemItem) {
    case BarButtonSystemItem::Done:
    case BarButtonSystemItem::Save:
        style_ = BarButtonItemStyle::Done;
        break;
    case BarButtonSystemItem::Cancel:
    case BarButtonSystemItem::Edit:
        style_ = BarButtonItemStyle::Bordered;
        break;
    // Undo and Redo land here too: they have a word but keep the plain style.
    default:
        style_ = BarButtonItemStyle::Plain;
        break;
    }
}

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : style_(style), action_(std::move(action)) {
    setTitle(std::move(title));
}

BarButtonItem::BarButtonItem(std::shared_ptr<const Image> image, BarButtonItemStyle style,
                             Action action)
    : style_(style), action_(std::move(action)) {
    setImage(std::move(image));
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : customView_(std::move(customView)) {}

void BarButtonItem::performAction() {
    if (!isEnabled() || !action_)
        return;
    // The action may replace the item's action (or drop the item): run a copy.
    auto action = action_;
    action(*this);
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    // An equal value returns early, so setting the same style again reports no change.
    if (style == style_)
        return;
    style_ = style;
    changed();
}

void BarButtonItem::setWidth(double width) {
    if (width == width_)
        return;
    width_ = width;
    changed();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
    // Not compared with the old view, so passing the same one again still reports a change.
    customView_ = std::move(view);
    changed();
}

std::optional<std::string> BarButtonItem::systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    case BarButtonSystemItem::Undo:
        return "Undo";
    case BarButtonSystemItem::Redo:
        return "Redo";
    default:
        return std::nullopt;
    }
}

} // namespace platform
