/*
 * Draws one category tile and passes its touches on. The touch handlers run the base control
 * first, then switch the highlight where it changes, and then tell the delegate, which decides
 * what the touch means. A change of item or highlight requests a redraw, and drawRect builds the
 * whole tile again from those two states. The delegate is held weakly, so a tile may outlive its
 * grid and then just draws.
 */
#include "lists/category_list_item_view.h"

#include "lists/icon_images.h"

#include "ui/ui_configuration.h"

#include "store/categories.h"

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"

namespace ledrix {

namespace {

// Both squares are centred across the tile: at a width of 80 the icon starts at x 12.5 and the
// highlight at x 7, which leaves a rim of the highlight around the icon.
constexpr double kCategoryIconSide = 55;
constexpr double kCategoryHighlightSide = 66;

} // namespace

CategoryListItemView::CategoryListItemView(const platform::Rect& frame,
                                           std::shared_ptr<Categories> category)
    : platform::Control(frame), item_(std::move(category)) {
    // Clear and not opaque, so what lies behind the tile shows around the icon and name.
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
}

void CategoryListItemView::setItem(std::shared_ptr<Categories> item) {
    item_ = std::move(item);
    setNeedsDisplay();
}

void CategoryListItemView::setHighlighted(bool highlighted) {
    platform::Control::setHighlighted(highlighted);
    setNeedsDisplay();
}

// Paints back to front: highlight, icon, name. The given rectangle is ignored and the whole tile
// is drawn. Without a category nothing but the highlight can appear.
void CategoryListItemView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Size size = bounds().size;
    if (isHighlighted()) {
        if (const auto tile = platform::Image::imageNamed("iconBackground.png"))
            context.drawImage(*tile->stretchableImage(10, 10),
                              {(size.width - kCategoryHighlightSide) / 2, 0, kCategoryHighlightSide,
                               kCategoryHighlightSide});
    }
    if (!item_)
        return;
    const platform::Rect iconRect{(size.width - kCategoryIconSide) / 2, 3, kCategoryIconSide,
                                  kCategoryIconSide};
    std::shared_ptr<const platform::Image> icon = iconImageForName(item_->imageName());
    // If the fallback picture is missing too, the icon is skipped and the name is still drawn.
    if (!icon)
        icon = platform::Image::imageNamed("empty.png");
    if (icon) {
        // The saved state confines the rounded clip and the half alpha to the icon; without the
        // restore the name below would be clipped away.
        context.saveGState();
        platform::Path rounded;
        rounded.addRoundedRect(iconRect, 5);
        context.addPath(rounded);
        context.clip();
        if (item_->isDeleted())
            context.setAlpha(0.5);
        context.drawImage(*icon, iconRect);
        context.restoreGState();
    }
    context.setFillColor(item_->isDeleted() ? platform::Color::grayColor()
                                            : UIConfiguration::systemWhiteColor());
    // On an 80 × 100 tile the name gets 70 × 30 points starting at (5, 65); a longer name is cut
    // at its end.
    context.drawInRect(item_->name(), {5, 65, size.width - 10, size.height - 70},
                       platform::Font::boldSystemFontOfSize(12),
                       platform::LineBreakMode::TailTruncation, platform::TextAlignment::Center);
}

// The delegate gets the first touch of the set; an empty set changes the highlight but is not
// reported.
void CategoryListItemView::touchesBegan(const platform::TouchSet& touches,
                                        const platform::Event& event) {
    platform::Control::touchesBegan(touches, event);
    setHighlighted(true);
    if (const auto listener = delegate(); listener && !touches.empty())
        listener->categoryListItemViewTouchBegan(*this, touches.front());
}

void CategoryListItemView::touchesMoved(const platform::TouchSet& touches,
                                        const platform::Event& event) {
    platform::Control::touchesMoved(touches, event);
    if (const auto listener = delegate(); listener && !touches.empty())
        listener->categoryListItemViewTouchMoved(*this, touches.front());
}

void CategoryListItemView::touchesEnded(const platform::TouchSet& touches,
                                        const platform::Event& event) {
    // The delegate may close or rebuild the grid and so drop the last other reference to this
    // tile; keep holds it until the handler returns.
    const auto keep = sharedFromThis();
    platform::Control::touchesEnded(touches, event);
    setHighlighted(false);
    if (const auto listener = delegate(); listener && !touches.empty())
        listener->categoryListItemViewTouchEnded(*this, touches.front());
}

// A touch taken back for scrolling ends here instead of in touchesEnded, so the highlight has to
// be cleared here as well.
void CategoryListItemView::touchesCancelled(const platform::TouchSet& touches,
                                            const platform::Event& event) {
    const auto keep = sharedFromThis();
    platform::Control::touchesCancelled(touches, event);
    setHighlighted(false);
    if (const auto listener = delegate(); listener && !touches.empty())
        listener->categoryListItemViewTouchCancelled(*this, touches.front());
}

// Adds the name and the deleted state as text, since the drawing shows the latter by colour and
// alpha alone.
void CategoryListItemView::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    if (item_) {
        description.texts.push_back(item_->name());
        if (item_->isDeleted())
            description.states.push_back("deleted");
    }
}

} // namespace ledrix
