/*
 * Shows a row of tabs, one button per item, and reports taps on them. setItems throws the old
 * buttons away and builds new ones, so a button's stored index matches its place in items_. A tap
 * goes from the button to buttonTapped, which leaves the choice to the delegate if there is one
 * and otherwise selects the item itself. Selection is kept as an item and copied to the buttons'
 * selected state, from which they draw.
 */
#include "platform/uikit/tab_bar.h"

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/control.h"

#include <cairo.h>

#include <algorithm>

namespace platform {

namespace {

// Side, in points, of the square box that a tab's picture is fitted into and that the badge is
// placed by.
constexpr double kImageSize = 30;
// Used for the selected picture only; the selected title is white.
const Color kSelectedInk = Color::rgba255(40, 164, 255);
const Color kNormalInk = Color::white(0.55);

// The picture's alpha is the mask: its own colours are not shown, as on the phone's tabs.
void drawMasked(GraphicsContext& context, const Image& image, const Rect& rect, const Color& ink,
                double alpha) {
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    // The mask is measured in pixels, so it is scaled to the target: 60 pixels across a 30-point
    // rectangle give 0.5. The lower limit of 1 avoids dividing by zero for an empty image.
    cairo_scale(cr, rect.size.width / std::max(1, image.pixelWidth()),
                rect.size.height / std::max(1, image.pixelHeight()));
    cairo_set_source_rgba(cr, ink.red, ink.green, ink.blue, ink.alpha * alpha);
    cairo_mask_surface(cr, image.surface(), 0, 0);
    cairo_restore(cr);
}

} // namespace

// One tab: picture, title and badge of its item.
class TabBarButton : public Control {
public:
    // The item must not be null, as it is read at once. The bar is held by reference and has to
    // outlive any tap on the button.
    TabBarButton(TabBar& bar, std::shared_ptr<TabBarItem> item, std::size_t index)
        : bar_(bar), item_(std::move(item)), index_(index) {
        setOpaque(false);
        setBackgroundColor(Color::clearColor());
        setEnabled(item_->isEnabled());
        // The listener captures this button and is registered under its address, which the
        // destructor uses to remove it. Without that removal an item that lives on would call into
        // a destroyed button.
        item_->addChangeListener(this, [this] {
            setEnabled(item_->isEnabled());
            setNeedsDisplay();
        });
        // Tabs react on touch-down, as the phone's do.
        addAction([this](Control&) { bar_.buttonTapped(index_); }, ControlEventTouchDown, this);
    }
    ~TabBarButton() override { item_->removeChangeListener(this); }

    void drawRect(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        const bool selected = isSelected();
        context.saveGState();
        if (!isEnabled())
            context.setAlpha(0.4);
        if (selected) {
            context.setFillColor(Color::white(1, 0.15));
            context.beginPath();
            // The highlight keeps 2 points clear of the tab's edges. Its path starts 4 points in,
            // just past the first corner, so the last arc ends where it began.
            const Rect r{2, 2, b.size.width - 4, b.size.height - 4};
            context.moveToPoint(r.origin.x + 4, r.origin.y);
            context.addArcToPoint(r.origin.x + r.size.width, r.origin.y, r.origin.x + r.size.width,
                                  r.origin.y + r.size.height, 4);
            context.addArcToPoint(r.origin.x + r.size.width, r.origin.y + r.size.height, r.origin.x,
                                  r.origin.y + r.size.height, 4);
            context.addArcToPoint(r.origin.x, r.origin.y + r.size.height, r.origin.x, r.origin.y,
                                  4);
            context.addArcToPoint(r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y, 4);
            context.closePath();
            context.fillPath();
        }
        const Color ink = selected ? kSelectedInk : kNormalInk;
        const Rect imageRect{(b.size.width - kImageSize) / 2, 3, kImageSize, kImageSize};
        if (item_->image()) {
            const Size s = item_->image()->size();
            // Large pictures shrink to fit and small ones keep their size, since the scale stops
            // at 1. A 60 × 40 picture gets 0.5 and becomes 30 × 20, then sits 5 points down in the
            // box to be centred.
            const double scale = std::min(
                {1.0, kImageSize / std::max(1.0, s.width), kImageSize / std::max(1.0, s.height)});
            const Size d{s.width * scale, s.height * scale};
            // drawMasked takes its opacity from its last argument, so the fading of a disabled tab
            // is passed here too.
            drawMasked(context, *item_->image(),
                       {imageRect.origin.x + (kImageSize - d.width) / 2,
                        imageRect.origin.y + (kImageSize - d.height) / 2, d.width, d.height},
                       ink, isEnabled() ? 1 : 0.4);
        }
        if (item_->title()) {
            const Font font = Font::boldSystemFontOfSize(10);
            context.setFillColor(selected ? Color::whiteColor() : kNormalInk);
            context.drawInRect(*item_->title(), {1, 35, b.size.width - 2, 12}, font,
                               LineBreakMode::TailTruncation, TextAlignment::Center);
        }
        if (item_->badgeValue() && !item_->badgeValue()->empty()) {
            const Font font = Font::boldSystemFontOfSize(13);
            const double textWidth = sizeWithFont(*item_->badgeValue(), font).width;
            // The badge is at least as wide as it is high, so short text gets a circle: a text
            // width of 8 gives 22, one of 30 gives 42. It is centred on the right edge of the
            // picture box and grows equally to both sides.
            const double w = std::max(22.0, textWidth + 12);
            const Rect badge{imageRect.origin.x + kImageSize - w / 2, 0, w, 22};
            context.setFillColor(Color::whiteColor());
            context.fillEllipseInRect(badge);
            context.setFillColor(Color::rgba255(210, 20, 20));
            // The red ellipse is 2 points smaller on each side, which leaves the white one showing
            // as a ring.
            context.fillEllipseInRect({badge.origin.x + 2, badge.origin.y + 2, badge.size.width - 4,
                                       badge.size.height - 4});
            context.setFillColor(Color::whiteColor());
            context.drawInRect(*item_->badgeValue(),
                               {badge.origin.x, badge.origin.y + 3, badge.size.width, 16}, font,
                               LineBreakMode::Clip, TextAlignment::Center);
        }
        context.restoreGState();
    }

    void describe(ViewDescription& description) const override {
        Control::describe(description);
        if (item_->title())
            description.texts.push_back(*item_->title());
        // An empty badge value is listed as well, although drawRect shows no badge for it.
        if (item_->badgeValue())
            description.states.push_back("badge=" + *item_->badgeValue());
    }
    std::string className() const override { return "TabBarButton"; }

    const std::shared_ptr<TabBarItem>& item() const { return item_; }

protected:
    // Selected and enabled both change the look, so a state change needs a redraw.
    void stateDidChange() override { setNeedsDisplay(); }

private:
    TabBar& bar_;
    std::shared_ptr<TabBarItem> item_;
    std::size_t index_;
};

TabBar::TabBar(const Rect& frame) : View(frame) {
    // Follows the parent's width and keeps its distance from the bottom edge when the parent is
    // resized.
    setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
}

TabBar::~TabBar() = default;

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool) {
    items_ = std::move(items);
    // Items are compared by pointer: the selection survives only if the same object is in the new
    // list, and an equal-looking new item does not count.
    if (selected_ && std::find(items_.begin(), items_.end(), selected_) == items_.end())
        selected_.reset();
    rebuild();
}

// Does not tell the delegate, so a delegate can call it from its own callback. Null, or an item
// that is not in the bar, leaves no tab lit.
void TabBar::setSelectedItem(std::shared_ptr<TabBarItem> item) {
    selected_ = std::move(item);
    for (auto& button : buttons_) {
        auto* tab = static_cast<TabBarButton*>(button.get());
        tab->setSelected(tab->item() == selected_);
    }
}

std::shared_ptr<View> TabBar::buttonAt(std::size_t index) const {
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

void TabBar::rebuild() {
    // The view tree holds the buttons too, so clearing the list alone would leave the old tabs on
    // screen.
    for (auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<TabBarButton>(*this, items_[i], i);
        button->setSelected(items_[i] == selected_);
        addSubview(button);
        buttons_.push_back(button);
    }
    setNeedsLayout();
}

void TabBar::layoutSubviews() {
    const Rect b = bounds();
    if (buttons_.empty())
        return;
    // Two points stay free at each end. With 320 points and four tabs each is 79 wide, and the
    // third starts at 160.
    const double width = (b.size.width - 4) / double(buttons_.size());
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame({2 + width * double(i), 0, width, b.size.height});
}

void TabBar::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    // The gradient covers the upper half and plain black the lower. The light line comes last, as
    // it lies over the top of the gradient.
    context.drawLinearGradient(Gradient::twoColor(Color::white(0.22), Color::white(0.08)), {0, 0},
                               {0, b.size.height / 2});
    context.setFillColor(Color::blackColor());
    context.fillRect({0, b.size.height / 2, b.size.width, b.size.height / 2});
    context.setFillColor(Color::white(0.35));
    context.fillRect({0, 0, b.size.width, 1});
}

void TabBar::buttonTapped(std::size_t index) {
    if (index >= items_.size())
        return;
    // The local pointer keeps the item alive if the delegate replaces the bar's items during the
    // call.
    auto item = items_[index];
    if (auto delegate = delegate_.lock()) {
        // With a delegate the tap changes nothing here: the tab lights up only when someone calls
        // setSelectedItem. A tap on the tab already selected is reported too.
        delegate->tabBarDidSelectItem(*this, *item);
        return;
    }
    setSelectedItem(item);
}

} // namespace platform
