/*
 * Measures and draws one bar button item as a control. The title, picture and style are read from
 * the shared item each time, and only the enabled flag is copied, by a change listener that also
 * asks for a redraw. A tap goes from the control's touch-up event to the item's performAction().
 * Measuring and drawing pick the content in the same order, glyph, image, then title, so the two
 * must be changed together.
 */
#include "platform/uikit/bar_button.h"

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kTitlePadding = 10;
constexpr double kGlyphSize = 20;
constexpr double kPlainPadding = 8;
constexpr double kMaximumWidth = 150;

Font titleFont() {
    return Font::boldSystemFontOfSize(12);
}

const Color kDoneColor = Color::rgba255(41, 92, 204);

} // namespace

BarButton::BarButton(std::shared_ptr<BarButtonItem> item, BarStyle style, std::optional<Color> tint)
    : Control(Rect{0, 0, 0, 30}), item_(std::move(item)), style_(style), tint_(std::move(tint)) {
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    setEnabled(item_->isEnabled());
    // The listener holds a bare `this`, and the item is shared and may outlive the button, so the
    // destructor has to remove it under the same key.
    item_->addChangeListener(this, [this] { itemChanged(); });
    addAction([this](Control&) { item_->performAction(); }, ControlEventTouchUpInside, this);
}

BarButton::~BarButton() {
    item_->removeChangeListener(this);
}

std::shared_ptr<BarButton> BarButton::backButton(const std::string& title, BarStyle style,
                                                 std::optional<Color> tint,
                                                 std::function<void()> action) {
    // `action` must not be empty: the lambda around it always counts as callable, so
    // performAction() would not skip it and the call would throw.
    auto item =
        std::make_shared<BarButtonItem>(title, BarButtonItemStyle::Bordered,
                                        [action = std::move(action)](BarButtonItem&) { action(); });
    auto button = std::make_shared<BarButton>(item, style, std::move(tint));
    // Set after construction, and it changes both bezel and width, so measure the button only once
    // this function has returned it.
    button->back_ = true;
    return button;
}

void BarButton::itemChanged() {
    // The frame stays as it is; a longer title changes the width only when the owner asks
    // sizeThatFits() again.
    setEnabled(item_->isEnabled());
    setNeedsDisplay();
}

bool BarButton::hasBezel() const {
    return back_ || item_->style() != BarButtonItemStyle::Plain;
}

Size BarButton::sizeThatFits(Size) const {
    // A width set on the item is used as given, past the padding and both limits below.
    if (item_->width() > 0)
        return {item_->width(), 30};
    double content = 0;
    if (item_->systemItem() && systemItemHasGlyph(*item_->systemItem()))
        content = kGlyphSize;
    else if (item_->image())
        content = item_->image()->size().width;
    else if (item_->title())
        content = sizeWithFont(*item_->title(), titleFont()).width;
    const double padding = hasBezel() ? kTitlePadding : kPlainPadding;
    // A bordered title 31.2 wide gives 32 + 20 = 52, and 58 as a back button, whose arrow takes 6.
    // A bordered glyph gives 20 + 20 = 40 and is raised to 48. Anything over 150 is cut to 150,
    // and drawRect() then truncates the title.
    double width = std::ceil(content) + 2 * padding + (back_ ? 6 : 0);
    if (hasBezel())
        width = std::max(width, 48.0);
    return {std::min(width, kMaximumWidth), 30};
}

void BarButton::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    const bool pressed = isHighlighted();
    // Keeps the dimming, fill colour and title shadow set below from leaking into later drawing.
    context.saveGState();
    if (!isEnabled())
        context.setAlpha(0.4);
    if (hasBezel()) {
        // The done colour takes the place of the bar's style and tint; a back button follows the
        // bar whatever its item's style.
        const Color base = item_->style() == BarButtonItemStyle::Done && !back_
                               ? kDoneColor
                               : barBaseColor(style_, tint_);
        drawBarButtonBezel(
            context, {b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1},
            base, pressed, back_);
    } else if (pressed) {
        // Plain items glow under the finger.
        context.setFillColor(Color::white(1, 0.35));
        context.fillEllipseInRect({b.size.width / 2 - 18, b.size.height / 2 - 18, 36, 36});
    }
    const Color ink = Color::whiteColor();
    // The same 6 that sizeThatFits() adds for the arrow. In a back button 58 wide the content is
    // centred in the 52 to the right of it.
    const double left = back_ ? 6 : 0;
    const Rect content{left, 0, b.size.width - left, b.size.height};
    if (item_->systemItem() && systemItemHasGlyph(*item_->systemItem())) {
        drawSystemItemGlyph(context, *item_->systemItem(),
                            {content.origin.x + (content.size.width - kGlyphSize) / 2,
                             (b.size.height - kGlyphSize) / 2, kGlyphSize, kGlyphSize},
                            ink);
    } else if (item_->image()) {
        const Size s = item_->image()->size();
        context.drawImage(*item_->image(), {content.origin.x + (content.size.width - s.width) / 2,
                                            (b.size.height - s.height) / 2, s.width, s.height});
    } else if (item_->title()) {
        const Font font = titleFont();
        const double textHeight = font.lineHeight();
        const Rect textRect{content.origin.x + 4, (b.size.height - textHeight) / 2,
                            content.size.width - 8, textHeight};
        context.setShadowWithColor({0, -1}, 0, Color::white(0, 0.5));
        context.setFillColor(ink);
        context.drawInRect(*item_->title(), textRect, font, LineBreakMode::TailTruncation,
                           TextAlignment::Center);
    }
    context.restoreGState();
}

void BarButton::describe(ViewDescription& description) const {
    Control::describe(description);
    if (item_->title())
        description.texts.push_back(*item_->title());
    if (item_->systemItem() && systemItemHasGlyph(*item_->systemItem())) {
        // Indexed by the enum's value, so the names must keep the order and number of
        // BarButtonSystemItem: Refresh is 13 and finds "refresh". A new item needs its name at the
        // same place.
        static const char* names[] = {"done",         "cancel",    "edit",    "save",    "add",
                                      "flexible",     "fixed",     "compose", "reply",   "action",
                                      "organize",     "bookmarks", "search",  "refresh", "stop",
                                      "camera",       "trash",     "play",    "pause",   "rewind",
                                      "fast-forward", "undo",      "redo"};
        description.states.push_back(names[static_cast<int>(*item_->systemItem())]);
    }
    // Tested first because the item made by backButton() is itself bordered. A plain item adds no
    // state here.
    if (back_)
        description.states.push_back("back");
    else if (item_->style() == BarButtonItemStyle::Bordered)
        description.states.push_back("bordered");
    else if (item_->style() == BarButtonItemStyle::Done)
        description.states.push_back("done");
}

} // namespace platform
