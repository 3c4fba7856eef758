// The tab bar: a 49-point bar at the bottom of the screen with one button per tab bar item, side
// by side in equal widths: the item's picture drawn as a mask (grey, light blue while selected)
// over its title, and a badge in a red oval at the picture's top right corner.
//
//   tabBar->setItems({bills, accounts, budget});
//   tabBar->setSelectedItem(accounts);
//   tabBar->setDelegate(controller);   // hears the taps
#pragma once

#include "platform/uikit/tab_bar_item.h"
#include "platform/uikit/view.h"

#include <memory>
#include <vector>

namespace platform {

class TabBar;

class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual void tabBarDidSelectItem(TabBar& tabBar, TabBarItem& item) = 0;
};

class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    explicit TabBar(const Rect& frame = {0, 0, 320, kHeight});
    ~TabBar() override;

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool animated = false);
    const std::shared_ptr<TabBarItem>& selectedItem() const { return selected_; }
    void setSelectedItem(std::shared_ptr<TabBarItem> item);
    void setDelegate(std::weak_ptr<TabBarDelegate> delegate) { delegate_ = std::move(delegate); }

    // The button of item `index`, for tests and tools.
    std::shared_ptr<View> buttonAt(std::size_t index) const;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    friend class TabBarButton;
    void buttonTapped(std::size_t index);
    void rebuild();

    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::vector<std::shared_ptr<View>> buttons_;
    std::shared_ptr<TabBarItem> selected_;
    std::weak_ptr<TabBarDelegate> delegate_;
};

} // namespace platform
