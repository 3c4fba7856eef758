/*
 * Draws a small three-item menu and decides from one finger's touch when it appears.
 * CategoryMenuHold starts a timer when a touch begins; if the touch is still waiting when the
 * timer fires, it places the CategoryMenuView under the finger and passes later moves on as
 * highlighting. The view keeps an enabled and a highlighted flag per item, and these drive both
 * the drawing and what the owner reads at the lift. Lifting does not hide the menu here: ended()
 * only reports whether the touch was a tap, and the owner reads the flags and calls hide().
 */
#include "lists/category_menu_view.h"

#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/path.h"
#include "platform/uikit/scroll_view.h"

#include <algorithm>

namespace ledrix {

namespace {

constexpr double kCategoryMenuFadeSeconds = 0.1;

struct CategoryMenuItemLook {
    platform::Color rim;
    platform::Color top;
    platform::Color bottom;
};

// Disabled wins over highlighted, so an item that cannot be chosen stays grey even with the finger
// on it.
CategoryMenuItemLook categoryMenuItemLook(bool enabled, bool highlighted) {
    if (!enabled)
        return {platform::Color::rgba(0.663, 0.686, 0.714), platform::Color::rgba255(130, 138, 148),
                platform::Color::rgba255(82, 90, 103)};
    if (highlighted)
        return {platform::Color::rgba(0.424, 0.675, 0.976), platform::Color::rgba255(66, 135, 245),
                platform::Color::rgba255(25, 79, 219)};
    return {platform::Color::rgba(0.976, 0.976, 0.976), platform::Color::rgba255(226, 226, 226),
            platform::Color::rgba255(184, 184, 184)};
}

platform::Path categoryMenuRoundedPath(const platform::Rect& rect) {
    platform::Path path;
    path.addRoundedRect(rect, 5);
    return path;
}

// Guards each access to the flag arrays, whose index is item - 1; other numbers read as false and
// are ignored by the setters.
bool isCategoryMenuItem(int item) {
    return item >= 1 && item <= 3;
}

} // namespace

CategoryMenuView::CategoryMenuView(const platform::Rect& frame)
    : platform::Control({frame.origin, {kSide, kSide}}) {
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    setAlpha(0);
    setUserInteractionEnabled(false);
}

// Item 1 spans y 5 to 35, item 2 40 to 70 and item 3 75 to 105, which leaves a 5-point margin
// inside the 110-point side. The number is not checked.
platform::Rect CategoryMenuView::itemRect(int item) {
    return {5, 5 + (item - 1) * 35.0, 100, 30};
}

bool CategoryMenuView::itemEnabled(int item) const {
    return isCategoryMenuItem(item) && enabled_[static_cast<std::size_t>(item - 1)];
}

void CategoryMenuView::setItemEnabled(int item, bool enabled) {
    if (!isCategoryMenuItem(item))
        return;
    enabled_[static_cast<std::size_t>(item - 1)] = enabled;
    setNeedsDisplay();
}

bool CategoryMenuView::itemHighlighted(int item) const {
    return isCategoryMenuItem(item) && highlighted_[static_cast<std::size_t>(item - 1)];
}

void CategoryMenuView::setItemHighlighted(int item, bool highlighted) {
    if (!isCategoryMenuItem(item))
        return;
    highlighted_[static_cast<std::size_t>(item - 1)] = highlighted;
    setNeedsDisplay();
}

void CategoryMenuView::setCanSelect(bool canSelect) {
    canSelect_ = canSelect;
    setNeedsDisplay();
}

std::string CategoryMenuView::itemTitleKey(int item) const {
    switch (item) {
    case 1:
        return canSelect_ ? "SelectMenuItem" : "UnSelectMenuItem";
    case 2:
        return "OpenMenuItem";
    default:
        return "EditButtonTitle";
    }
}

// The corner is limited at the left and top first, then at the right and bottom. In content 320
// wide, a finger at x 300 gives 250, and since 250 + 110 passes 320 the menu moves to 210.
void CategoryMenuView::showAtPoint(platform::Point point) {
    platform::Point origin{std::max(0.0, point.x - 50), std::max(0.0, point.y - 50)};
    platform::Size content{kSide, kSide};
    // A scroll view counts with its whole content, not its visible part, because the menu lies in
    // content coordinates. Any other parent counts with its bounds.
    if (const auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(superview()))
        content = scroll->contentSize();
    else if (const auto parent = superview())
        content = parent->bounds().size;
    if (origin.x + kSide > content.width)
        origin.x = content.width - kSide;
    if (origin.y + kSide > content.height)
        origin.y = content.height - kSide;
    setFrame({origin, {kSide, kSide}});
    // Set before the fade starts, so that moves made while the menu is still fading in already
    // change the highlight.
    shown_ = true;
    if (alpha() < 1)
        animateAlpha(1);
}

void CategoryMenuView::hide() {
    shown_ = false;
    if (alpha() != 0)
        animateAlpha(0);
}

void CategoryMenuView::animateAlpha(double target) {
    const std::weak_ptr<platform::View> weakSelf = sharedFromThis();
    platform::View::animateWithDuration(
        kCategoryMenuFadeSeconds, 0, platform::ViewAnimationOptionCurveLinear,
        [this, target] { setAlpha(target); },
        [weakSelf](bool) {
            // Reads the alpha at the moment the fade completes, not the target it was started
            // with. The weak pointer covers a menu destroyed during the fade.
            if (const auto self = weakSelf.lock())
                self->setUserInteractionEnabled(self->alpha() != 0);
        });
}

void CategoryMenuView::handleTouch(const platform::Touch& touch) {
    highlightAt(touch.locationInView(this));
}

void CategoryMenuView::highlightAt(platform::Point point) {
    // All three flags are rewritten, so a finger at y 37, in the gap between items 1 and 2, clears
    // the highlight. Disabled items get the flag too; readers must check itemEnabled as well.
    for (int item = 1; item <= 3; ++item)
        highlighted_[static_cast<std::size_t>(item - 1)] = itemRect(item).contains(point);
    setNeedsDisplay();
}

void CategoryMenuView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Rect whole = bounds();
    context.saveGState();
    context.addPath(categoryMenuRoundedPath(whole));
    context.clip();
    context.drawLinearGradient(platform::Gradient::twoColor(platform::Color::rgba255(144, 153, 160),
                                                            platform::Color::rgba255(74, 82, 93)),
                               {0, 0}, {0, whole.size.height});
    const platform::Font font = platform::Font::boldSystemFontOfSize(13);
    for (int item = 1; item <= 3; ++item) {
        const bool enabled = itemEnabled(item);
        const bool lit = enabled && itemHighlighted(item);
        const CategoryMenuItemLook look = categoryMenuItemLook(enabled, lit);
        const platform::Rect rect = itemRect(item);
        // Saved around the rim alone, so that the shadow does not carry over to the gradient and
        // the title.
        context.saveGState();
        context.setShadow({0, -1}, 2);
        context.setFillColor(look.rim);
        context.addPath(categoryMenuRoundedPath(rect));
        context.fillPath();
        context.restoreGState();

        // Starting one point lower leaves a thin line of the rim colour visible along the top
        // edge.
        const platform::Rect inner{rect.origin.x, rect.origin.y + 1, rect.size.width,
                                   rect.size.height - 1};
        // Clips only ever shrink within a graphics state. Without the restore at the end of the
        // loop, item 2 would be drawn inside item 1's clip and not appear.
        context.saveGState();
        context.addPath(categoryMenuRoundedPath(inner));
        context.clip();
        context.drawLinearGradient(platform::Gradient::twoColor(look.top, look.bottom),
                                   {0, inner.minY()}, {0, inner.maxY()});
        context.setFillColor(lit ? platform::Color::whiteColor() : platform::Color::blackColor());
        context.drawInRect(
            localizedString(itemTitleKey(item)),
            {inner.origin.x, inner.origin.y + 7, inner.size.width, inner.size.height - 7}, font,
            platform::LineBreakMode::TailTruncation, platform::TextAlignment::Center);
        context.restoreGState();
    }
    context.restoreGState();
}

void CategoryMenuView::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    if (!shown_)
        return;
    for (int item = 1; item <= 3; ++item) {
        description.texts.push_back(localizedString(itemTitleKey(item)));
        if (!itemEnabled(item))
            description.states.push_back("item" + std::to_string(item) + "=disabled");
        if (itemHighlighted(item))
            description.states.push_back("item" + std::to_string(item) + "=highlighted");
    }
}

void CategoryMenuHold::began(const std::shared_ptr<platform::Touch>& touch,
                             const std::shared_ptr<platform::View>& container) {
    waiting_ = true;
    touch_ = touch;
    container_ = container;
    // The timer carries the number of its touch. If touch 1 is lifted (serial 2) and another
    // begins (serial 3), the first timer finds 3 instead of 1 and does nothing.
    const unsigned serial = ++serial_;
    const std::weak_ptr<CategoryMenuHold> weakSelf = weak_from_this();
    platform::Queue::main().after(delay_, [weakSelf, serial] {
        const auto hold = weakSelf.lock();
        if (hold && hold->serial_ == serial)
            hold->show();
    });
}

void CategoryMenuHold::show() {
    const auto container = container_.lock();
    if (!waiting_ || !touch_ || !container)
        return;
    // From here on the touch is no longer a tap, and ended() returns false.
    waiting_ = false;
    // The menu must be placed before the touch is handled, since highlighting uses the menu's own
    // coordinates. Away from the edges the finger lands at (50, 50), which is item 2.
    menu_->showAtPoint(touch_->locationInView(container.get()));
    menu_->handleTouch(*touch_);
}

void CategoryMenuHold::moved(const std::shared_ptr<platform::Touch>& touch) {
    // A move during the wait does not cancel the hold; it only updates the touch from which the
    // menu will be placed.
    touch_ = touch;
    if (!waiting_ && menu_->isShown())
        menu_->handleTouch(*touch);
}

void CategoryMenuHold::cancelled() {
    if (!waiting_ && menu_->isShown())
        menu_->hide();
    waiting_ = false;
    ++serial_;
    touch_.reset();
}

bool CategoryMenuHold::ended() {
    // Must be read before the flag is cleared. After a cancel it is already false, so a cancelled
    // touch does not count as a tap.
    const bool tap = waiting_;
    waiting_ = false;
    ++serial_;
    touch_.reset();
    return tap;
}

} // namespace ledrix
