/*
 * Shows bar button items in a row. Items and their views are kept in two lists matched by index,
 * where a space without a custom view has a null entry, and rebuild restores that match whenever
 * the items change. Layout measures the views, has layoutToolbarItems hand out positions and
 * centres each view vertically. A change inside an item only asks for a new layout, while a new
 * style or tint makes new buttons.
 */
#include "platform/uikit/toolbar.h"

#include "platform/uikit/bar_button.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kEndMargin = 6;
constexpr double kItemGap = 8;
constexpr double kItemHeight = 30;

} // namespace

Toolbar::Toolbar(const Rect& frame) : View(frame) {
    setOpaque(false);
    setAutoresizingMask(ViewAutoresizingFlexibleWidth);
}

Toolbar::~Toolbar() {
    // The listeners capture a raw pointer to this toolbar, and the items are shared and may
    // outlive it.
    for (auto& item : items_)
        item->removeChangeListener(this);
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    // The old items are released first, so an item in both lists ends up registered once and a
    // dropped one stops calling here.
    for (auto& item : items_)
        item->removeChangeListener(this);
    items_ = std::move(items);
    for (auto& item : items_)
        item->addChangeListener(this, [this] { setNeedsLayout(); });
    rebuild();
}

void Toolbar::setBarStyle(BarStyle style) {
    style_ = style;
    // Buttons receive style and tint when they are constructed, so a change needs new ones. Custom
    // views are taken out and added again.
    rebuild();
    setNeedsDisplay();
}

void Toolbar::setTintColor(std::optional<Color> tint) {
    tint_ = std::move(tint);
    rebuild();
    setNeedsDisplay();
}

void Toolbar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
}

void Toolbar::rebuild() {
    for (auto& view : itemViews_) {
        if (view)
            view->removeFromSuperview();
    }
    itemViews_.clear();
    for (auto& item : items_) {
        std::shared_ptr<View> view;
        if (item->customView())
            view = item->customView();
        else if (!item->isSpace())
            view = std::make_shared<BarButton>(item, style_, tint_);
        if (view)
            addSubview(view);
        // Null is stored too, or the later views would slip to the wrong items.
        itemViews_.push_back(view);
    }
    setNeedsLayout();
}

// Items are matched by address. Null can mean a space as well as an item that is not in this bar.
std::shared_ptr<View> Toolbar::viewForItem(const BarButtonItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == &item)
            return itemViews_[i];
    }
    return nullptr;
}

std::vector<ToolbarSlot>
layoutToolbarItems(const std::vector<std::shared_ptr<BarButtonItem>>& items,
                   const std::vector<double>& contentWidths, double width) {
    // The first pass adds up the fixed parts, the second places everything. In a width of 320, a
    // 50 button, a flexible space and a 60 button use 12 + 110 = 122; the space gets 198, and the
    // buttons start at 6 and 254, ending at 314.
    std::vector<ToolbarSlot> slots(items.size());
    double used = 2 * kEndMargin;
    int flexible = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->isFlexibleSpace()) {
            ++flexible;
            continue;
        }
        slots[i].width = items[i]->isFixedSpace() ? items[i]->width() : contentWidths[i];
        used += slots[i].width;
        // A gap goes only between two neighbours that are not spaces. The second pass has to use
        // the same test, or the positions would not add up to the measured total.
        if (i > 0 && !items[i]->isSpace() && !items[i - 1]->isSpace())
            used += kItemGap;
    }
    // When the items are too wide the flexible spaces shrink to nothing, and the row runs past the
    // right edge.
    const double share = flexible ? std::max(0.0, (width - used) / flexible) : 0;
    double x = kEndMargin;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->isFlexibleSpace())
            slots[i].width = share;
        if (i > 0 && !items[i]->isSpace() && !items[i - 1]->isSpace())
            x += kItemGap;
        slots[i].x = x;
        x += slots[i].width;
    }
    return slots;
}

void Toolbar::layoutSubviews() {
    const Rect b = bounds();
    std::vector<double> widths;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& view = itemViews_[i];
        if (!view) {
            widths.push_back(0);
        } else if (items_[i]->customView()) {
            // A positive width on the item wins over the custom view's own frame.
            widths.push_back(items_[i]->width() > 0 ? items_[i]->width()
                                                    : view->frame().size.width);
        } else {
            widths.push_back(view->sizeThatFits(b.size).width);
        }
    }
    const auto slots = layoutToolbarItems(items_, widths, b.size.width);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& view = itemViews_[i];
        if (!view)
            continue;
        // Custom views keep their height. A button is 30 high, so in a bar of 44 it starts at 7.
        const double height = items_[i]->customView() ? view->frame().size.height : kItemHeight;
        view->setFrame({slots[i].x, (b.size.height - height) / 2, slots[i].width, height});
    }
}

void Toolbar::drawRect(GraphicsContext& context, const Rect&) {
    drawBarBackground(context, bounds(), style_, tint_, true);
}

void Toolbar::describe(ViewDescription& description) const {
    View::describe(description);
    if (style_ == BarStyle::Black)
        description.states.push_back("black");
    else if (style_ == BarStyle::BlackTranslucent)
        description.states.push_back("black-translucent");
}

} // namespace platform
