// The navigation bar: a 44-point bar showing the top navigation item of a stack: its title in the
// middle, its left button (or the back button, titled after the item below, while there is one
// below and the top item neither hides it nor has a left button of its own) and its right button.
// Tapping the back button asks the delegate (the navigation controller) to go back.
//
//   bar->setBarStyle(platform::BarStyle::Black);
//   bar->setItems({listItem, detailItem});   // shows "Detail" with a back button "List"
#pragma once

#include "platform/uikit/bar_look.h"
#include "platform/uikit/navigation_item.h"
#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class BarButton;
class Label;
class NavigationBar;

class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    // The back button was tapped.
    virtual void navigationBarBackButtonTapped(NavigationBar& bar) = 0;
};

class NavigationBar : public View {
public:
    explicit NavigationBar(const Rect& frame = {0, 0, 320, 44});
    ~NavigationBar() override;

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated);
    std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated);
    std::shared_ptr<NavigationItem> topItem() const;
    std::shared_ptr<NavigationItem> backItem() const;

    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> tint);
    bool isTranslucent() const { return translucent_ || style_ == BarStyle::BlackTranslucent; }
    void setTranslucent(bool translucent);

    void setDelegate(std::weak_ptr<NavigationBarDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The views now shown, for tests and tools.
    const std::shared_ptr<BarButton>& leftButton() const { return leftButton_; }
    const std::shared_ptr<BarButton>& rightButton() const { return rightButton_; }
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void describe(ViewDescription& description) const override;

private:
    void rebuild();
    void backTapped();

    std::vector<std::shared_ptr<NavigationItem>> items_;
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
    std::weak_ptr<NavigationBarDelegate> delegate_;
    std::shared_ptr<BarButton> leftButton_;
    std::shared_ptr<BarButton> rightButton_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> titleView_;
};

} // namespace platform
