/*
 * Turns a stack of navigation items into the bar's views. Changes to the items, style or tint go
 * through rebuild(), which discards the current buttons and title, makes new ones from the top
 * item and asks for layout; layoutSubviews() then places them. While an item is in the bar, its
 * change listener calls rebuild() too. A tap on the back button goes to the delegate if there is
 * one, otherwise the bar pops its own top item.
 */
#include "platform/uikit/navigation_bar.h"

#include "platform/graphics/font.h"
#include "platform/graphics/text.h"
#include "platform/uikit/bar_button.h"
#include "platform/uikit/label.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kSideMargin = 5;
constexpr double kBarButtonHeight = 30;
constexpr double kTitleGap = 6;

} // namespace

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    setOpaque(false);
    setAutoresizingMask(ViewAutoresizingFlexibleWidth);
}

// The listeners hold a plain `this`, and the items may outlive the bar, so they must be cleared
// here.
NavigationBar::~NavigationBar() {
    for (auto& item : items_)
        item->setChangeListener({});
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    // Old listeners are cleared before new ones are set; in the other order an item present in
    // both lists would end up without one.
    for (auto& item : items_)
        item->setChangeListener({});
    items_ = std::move(items);
    // Only the top item is shown; the one below names the back button.
    for (auto& item : items_)
        item->setChangeListener([this] { rebuild(); });
    rebuild();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated) {
    auto items = items_;
    items.push_back(std::move(item));
    setItems(std::move(items), animated);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool animated) {
    if (items_.empty())
        return nullptr;
    auto items = items_;
    auto popped = items.back();
    items.pop_back();
    popped->setChangeListener({});
    setItems(std::move(items), animated);
    return popped;
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setBarStyle(BarStyle style) {
    style_ = style;
    // The buttons receive style and tint when they are made, so a change of either needs new
    // buttons as well as a redraw.
    rebuild();
    setNeedsDisplay();
}

void NavigationBar::setTintColor(std::optional<Color> tint) {
    tint_ = std::move(tint);
    rebuild();
    setNeedsDisplay();
}

void NavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
}

// With a delegate the bar leaves its items alone and waits for new ones: the navigation controller
// pops its screen and then calls setItems().
void NavigationBar::backTapped() {
    if (auto delegate = delegate_.lock()) {
        delegate->navigationBarBackButtonTapped(*this);
        return;
    }
    popNavigationItemAnimated(true);
}

void NavigationBar::rebuild() {
    for (auto* view :
         {static_cast<View*>(leftButton_.get()), static_cast<View*>(rightButton_.get()),
          static_cast<View*>(titleLabel_.get()), titleView_.get()}) {
        if (view)
            view->removeFromSuperview();
    }
    leftButton_.reset();
    rightButton_.reset();
    titleLabel_.reset();
    titleView_.reset();
    auto top = topItem();
    if (!top) {
        setNeedsLayout();
        return;
    }
    // The top item's own left button wins; a back button needs an item below and a top item that
    // does not hide it.
    if (top->leftBarButtonItem()) {
        leftButton_ = std::make_shared<BarButton>(top->leftBarButtonItem(), style_, tint_);
    } else if (auto back = backItem(); back && !top->hidesBackButton()) {
        // The bar owns the button and the button holds this action, so a strong pointer would form
        // a cycle and keep both alive. sharedFromThis() also means the bar must be owned by a
        // shared pointer.
        std::weak_ptr<View> weakSelf = sharedFromThis();
        leftButton_ = BarButton::backButton(back->backTitle(), style_, tint_, [weakSelf] {
            if (auto self = std::static_pointer_cast<NavigationBar>(weakSelf.lock()))
                self->backTapped();
        });
    }
    if (top->rightBarButtonItem())
        rightButton_ = std::make_shared<BarButton>(top->rightBarButtonItem(), style_, tint_);
    // Either titleView_ or titleLabel_ is set, not both, and layoutSubviews() tests each on its
    // own.
    if (top->titleView()) {
        titleView_ = top->titleView();
        addSubview(titleView_);
    } else {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setText(top->title().value_or(""));
        titleLabel_->setFont(Font::boldSystemFontOfSize(20));
        titleLabel_->setTextColor(Color::whiteColor());
        titleLabel_->setShadowColor(Color::white(0, 0.5));
        titleLabel_->setShadowOffset({0, -1});
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setBackgroundColor(Color::clearColor());
        titleLabel_->setOpaque(false);
        titleLabel_->setAdjustsFontSizeToFitWidth(true);
        titleLabel_->setMinimumFontSize(14);
        // A long title shrinks about the bar's middle, level with the buttons' titles.
        titleLabel_->setBaselineAdjustment(BaselineAdjustment::AlignCenters);
        addSubview(titleLabel_);
    }
    // Added after the title, so the buttons lie above it where they overlap.
    if (leftButton_)
        addSubview(leftButton_);
    if (rightButton_)
        addSubview(rightButton_);
    setNeedsLayout();
}

// `left` and `right` mark the inner edges of the buttons, or the side margins where there is none.
// In a bar 44 high the buttons sit at y = (44 - 30) / 2 = 7.
void NavigationBar::layoutSubviews() {
    const Rect b = bounds();
    const double y = (b.size.height - kBarButtonHeight) / 2;
    double left = kSideMargin;
    double right = b.size.width - kSideMargin;
    if (leftButton_) {
        const double w = leftButton_->sizeThatFits(b.size).width;
        leftButton_->setFrame({kSideMargin, y, w, kBarButtonHeight});
        left += w;
    }
    if (rightButton_) {
        const double w = rightButton_->sizeThatFits(b.size).width;
        rightButton_->setFrame({b.size.width - kSideMargin - w, y, w, kBarButtonHeight});
        right -= w;
    }
    // The title is centred on the bar when it fits between the buttons, else in the room left
    // (also when the centred room would cut a title that the whole room shows).
    const double sideRoom = std::max(left - 0.0, b.size.width - right) + kTitleGap;
    Rect title{sideRoom, 0, std::max(0.0, b.size.width - 2 * sideRoom), b.size.height};
    const Rect between{left + kTitleGap, 0, std::max(0.0, right - left - 2 * kTitleGap),
                       b.size.height};
    // With buttons of 120 and 60 the centred room is 320 - 2 * 131 = 58, under 80, so the title
    // takes the 118 between them.
    if (title.size.width < 80)
        title = between;
    else if (titleLabel_ && !titleLabel_->text().empty()) {
        // Measured at the smallest size the label may shrink to: in the 178 and 238 example, a
        // title that still needs 200 there moves to the wider room.
        const Font smallest = titleLabel_->font().fontWithSize(titleLabel_->minimumFontSize());
        if (sizeWithFont(titleLabel_->text(), smallest).width > title.size.width)
            title = between;
    }
    if (titleLabel_)
        titleLabel_->setFrame(title);
    // A custom title view keeps its own size and is centred on the bar whatever the buttons take.
    if (titleView_) {
        const Size s = titleView_->frame().size;
        titleView_->setFrame(
            {(b.size.width - s.width) / 2, (b.size.height - s.height) / 2, s.width, s.height});
    }
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect&) {
    drawBarBackground(context, bounds(), style_, tint_, false);
}

void NavigationBar::describe(ViewDescription& description) const {
    View::describe(description);
    if (style_ == BarStyle::Black)
        description.states.push_back("black");
    else if (style_ == BarStyle::BlackTranslucent)
        description.states.push_back("black-translucent");
}

} // namespace platform
