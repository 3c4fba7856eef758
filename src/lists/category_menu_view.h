// CategoryMenuView: the small menu that a held finger brings up over a category grid: three
// stacked items (select, open, edit) on a steel-blue gradient, 110 × 110 points. The finger that
// brought it up keeps moving over it (handleTouch highlights the item under the finger); the
// grid carries out the item that is enabled and highlighted when the finger is lifted.
//
//   menu->showAtPoint(touch->locationInView(scrollView.get()));   // kept inside the content
//   menu->handleTouch(*touch);
//   if (menu->itemEnabled(1) && menu->itemHighlighted(1)) ...
//   menu->hide();
//
// Items are numbered 1 to 3 as they stand from the top. Item 1 reads "SelectMenuItem" while
// canSelect is on and "UnSelectMenuItem" otherwise (the multi-select grids of the filters).
#pragma once

#include "platform/uikit/control.h"
#include "platform/uikit/touch.h"

#include <array>
#include <memory>

namespace ledrix {

class CategoryMenuView : public platform::Control {
public:
    static constexpr double kSide = 110;

    // Only the frame's origin is used: the menu is always kSide × kSide. It starts invisible
    // (alpha 0), taking no touches, all items enabled and none highlighted.
    explicit CategoryMenuView(const platform::Rect& frame = {});

    // The item's rectangle in the menu's coordinates (item 1 to 3).
    static platform::Rect itemRect(int item);

    bool itemEnabled(int item) const;
    void setItemEnabled(int item, bool enabled);
    bool itemHighlighted(int item) const;
    void setItemHighlighted(int item, bool highlighted);
    bool canSelect() const { return canSelect_; }
    void setCanSelect(bool canSelect);
    // The title key of an item.
    std::string itemTitleKey(int item) const;

    // Shows the menu with its corner 50 points up and left of `point` (in the coordinates of the
    // scroll view holding it), kept inside the scroll content; fades in over 0.1 s.
    void showAtPoint(platform::Point point);
    // Fades out over 0.1 s. Afterwards the menu takes touches exactly while it is visible.
    void hide();
    // Highlights exactly the item under the touch.
    void handleTouch(const platform::Touch& touch);
    // True while shown (alpha above 0, or fading in).
    bool isShown() const { return shown_; }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "CategoryMenuView"; }
    void describe(platform::ViewDescription& description) const override;

private:
    void animateAlpha(double alpha);
    void highlightAt(platform::Point point);

    std::array<bool, 3> enabled_{true, true, true};
    std::array<bool, 3> highlighted_{false, false, false};
    bool canSelect_ = true;
    bool shown_ = false;
};

// The hold that brings up a category grid's menu: a touch that stays on a tile for `delay`
// seconds shows the menu under it, later moves drive its highlight, and a lift before that is a
// plain tap. Each touch is counted, so a timer left from an earlier touch never shows the menu
// during a later one. The grid owns it and passes its tiles' touches on.
class CategoryMenuHold : public std::enable_shared_from_this<CategoryMenuHold> {
public:
    CategoryMenuHold(std::shared_ptr<CategoryMenuView> menu, double delay)
        : menu_(std::move(menu)), delay_(delay) {}

    // A touch began on a tile; the menu is placed in `container`'s coordinates.
    void began(const std::shared_ptr<platform::Touch>& touch,
               const std::shared_ptr<platform::View>& container);
    void moved(const std::shared_ptr<platform::Touch>& touch);
    void cancelled();
    // The touch ended: true when it was a tap (the menu had not come up).
    bool ended();

private:
    void show();

    std::shared_ptr<CategoryMenuView> menu_;
    double delay_;
    std::weak_ptr<platform::View> container_;
    bool waiting_ = false;
    unsigned serial_ = 0;
    std::shared_ptr<platform::Touch> touch_;
};

} // namespace ledrix
