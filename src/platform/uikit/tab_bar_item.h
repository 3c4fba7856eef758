// The item a screen shows in the tab bar: a title, a picture (drawn as a mask, grey, or blue
// while selected) and an optional badge, a short text in a red oval.
//
//   screen->setTabBarItem(std::make_shared<platform::TabBarItem>("Bills",
//   platform::Image::imageNamed("transactions.png"), 0)); screen->tabBarItem()->setBadgeValue("2");
#pragma once

#include "platform/uikit/bar_item.h"

#include <optional>
#include <string>

namespace platform {

class TabBarItem : public BarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::optional<std::string> title, std::shared_ptr<const Image> image, int tag) {
        setTitle(std::move(title));
        setImage(std::move(image));
        setTag(tag);
    }

    const std::optional<std::string>& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> value) {
        if (value == badgeValue_)
            return;
        badgeValue_ = std::move(value);
        changed();
    }

private:
    std::optional<std::string> badgeValue_;
};

} // namespace platform
