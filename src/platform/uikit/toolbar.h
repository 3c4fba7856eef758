// A toolbar: a 44-point bar of bar button items laid out from left to right. Fixed spaces take
// their width, flexible spaces share what is left, and the other items take the width of their
// content (or their own width). Styles: default, black, black translucent; a tint replaces the
// style's colour.
//
//   toolbar->setBarStyle(platform::BarStyle::BlackTranslucent);
//   toolbar->setItems({fixed10, cancel, flexible, retake, flexible, select, fixed10});
//
// Layout: 6 points at each end; 8 points between two neighbouring items that are not spaces;
// items 30 points high, centred.
#pragma once

#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/bar_look.h"
#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class BarButton;

class Toolbar : public View {
public:
    explicit Toolbar(const Rect& frame = {0, 0, 320, 44});
    ~Toolbar() override;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> tint);
    bool isTranslucent() const { return translucent_ || style_ == BarStyle::BlackTranslucent; }
    void setTranslucent(bool translucent);

    // The view showing `item` (a BarButton, or the item's custom view), if shown.
    std::shared_ptr<View> viewForItem(const BarButtonItem& item) const;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void describe(ViewDescription& description) const override;

private:
    void rebuild();

    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> itemViews_; // one per item; empty for spaces
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
};

// Places `widths` (0 meaning flexible) of `kinds` in `width`; shared with the tests.
struct ToolbarSlot {
    double x = 0;
    double width = 0;
};
std::vector<ToolbarSlot>
layoutToolbarItems(const std::vector<std::shared_ptr<BarButtonItem>>& items,
                   const std::vector<double>& contentWidths, double width);

} // namespace platform
