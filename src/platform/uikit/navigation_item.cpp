/*
 * Holds a screen's bar contents and calls the listener, if one is set, after a change.
 */
#include "platform/uikit/navigation_item.h"

namespace platform {

void NavigationItem::setTitle(std::optional<std::string> title) {
    // An equal title ends here without a call to the listener; the other setters call it even for
    // a value already held.
    if (title == title_)
        return;
    title_ = std::move(title);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    left_ = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    right_ = std::move(item);
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    changed();
}

std::string NavigationItem::backTitle() const {
    // An empty title counts as none: a back item titled "" on a screen titled "Bills" gives
    // "Bills".
    if (back_ && back_->title() && !back_->title()->empty())
        return *back_->title();
    if (title_ && !title_->empty())
        return *title_;
    return "Back";
}

} // namespace platform
