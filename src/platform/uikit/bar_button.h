// The control that shows one bar button item in a navigation bar or a toolbar: a bezel for the
// bordered and done styles (an arrow-ended one for the back button), the item's title, picture
// or system picture, dimmed when the item is disabled. A tap runs the item's action.
//
//   auto button = std::make_shared<platform::BarButton>(item, platform::BarStyle::Black);
//   button->setFrame({5, 7, button->sizeThatFits({}).width, 30});
#pragma once

#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/bar_look.h"
#include "platform/uikit/control.h"

#include <memory>
#include <optional>

namespace platform {

class BarButton : public Control {
public:
    BarButton(std::shared_ptr<BarButtonItem> item, BarStyle style,
              std::optional<Color> tint = std::nullopt);
    ~BarButton() override;

    // The back button of a navigation bar: an arrow-ended bezel with `title`; a tap runs `action`.
    static std::shared_ptr<BarButton> backButton(const std::string& title, BarStyle style,
                                                 std::optional<Color> tint,
                                                 std::function<void()> action);

    const std::shared_ptr<BarButtonItem>& item() const { return item_; }
    bool isBackButton() const { return back_; }
    bool hasBezel() const;
    // The height is the bar's business; the width follows the content or the item's width.
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string className() const override { return "BarButton"; }
    void describe(ViewDescription& description) const override;

private:
    void itemChanged();

    std::shared_ptr<BarButtonItem> item_;
    BarStyle style_;
    std::optional<Color> tint_;
    bool back_ = false;
};

} // namespace platform
