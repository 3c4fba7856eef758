// What a screen shows in the navigation bar while it is on top of its stack: a title (or a view
// in its place), a button at the left and at the right, and the back button the next screen
// shows to return to it (by default its title; "Back" when it has none).
//
//   screen->navigationItem()->setRightBarButtonItem(saveItem);
//   screen->navigationItem()->setBackBarButtonItem(
//       std::make_shared<platform::BarButtonItem>("Bills",
//       platform::BarButtonItemStyle::Bordered));
#pragma once

#include "platform/uikit/bar_button_item.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class View;

class NavigationItem {
public:
    NavigationItem() = default;
    explicit NavigationItem(std::optional<std::string> title) : title_(std::move(title)) {}

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // The title of the back button that leads back to this item.
    std::string backTitle() const;

    // The bar showing the item redraws through this.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    void changed() {
        if (listener_)
            listener_();
    }

    std::optional<std::string> title_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBackButton_ = false;
    std::function<void()> listener_;
};

} // namespace platform
