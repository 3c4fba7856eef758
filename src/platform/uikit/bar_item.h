// The common part of the items that bars show: a title, an image, a tag and whether the item is
// enabled. A bar that shows an item listens for its changes (addChangeListener) and redraws.
//
//   auto item = std::make_shared<platform::TabBarItem>("Accounts",
//   platform::Image::imageNamed("balance.png"), 1); item->setBadgeValue("3");       // the tab bar
//   showing it redraws its badge
#pragma once

#include "platform/graphics/geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Image;

class BarItem : public std::enable_shared_from_this<BarItem> {
public:
    virtual ~BarItem() = default;

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    EdgeInsets imageInsets() const { return imageInsets_; }
    void setImageInsets(const EdgeInsets& insets);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // `listener` runs after every visible change; `owner` removes it again.
    void addChangeListener(const void* owner, std::function<void()> listener);
    void removeChangeListener(const void* owner);

protected:
    void changed();

private:
    std::optional<std::string> title_;
    std::shared_ptr<const Image> image_;
    EdgeInsets imageInsets_;
    int tag_ = 0;
    bool enabled_ = true;
    std::vector<std::pair<const void*, std::function<void()>>> listeners_;
};

} // namespace platform
