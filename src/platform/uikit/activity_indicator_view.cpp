/*
 * Draws a wheel of twelve fading spokes and turns it with an endless layer animation. The drawing
 * itself stays still: drawRect paints the wheel once and the layer's rotation gives the movement.
 * animating_ guards starting and stopping, and together with hidesWhenStopped_ decides whether the
 * view is hidden.
 */
#include "platform/uikit/activity_indicator_view.h"

#include "platform/graphics/graphics_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

double sideFor(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect{0, 0, sideFor(style), sideFor(style)}), style_(style) {
    setUserInteractionEnabled(false);
    setHidden(true);
    setOpaque(false);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    const double side = sideFor(style);
    setBounds({0, 0, side, side});
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(std::optional<Color> color) {
    color_ = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While the wheel turns the choice is only stored, and stopAnimating applies it. On a stopped
    // wheel it acts at once, so false brings the still wheel into view.
    if (!animating_)
        setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_)
        return;
    animating_ = true;
    setHidden(false);
    // Turns in twelve steps a second, as the spokes would jump; a smooth turn reads the same.
    auto spin = std::make_shared<BasicAnimation>("transform.rotation", 0.0, 2 * std::numbers::pi);
    spin->duration = 1;
    spin->repeatCount = kRepeatForever;
    // stopAnimating removes the animation by this same key, so the two must match.
    layer().addAnimation(spin, "spin");
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    layer().removeAnimationForKey("spin");
    if (hidesWhenStopped_)
        setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    const double side = sideFor(style_);
    return {side, side};
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    const double side = std::min(b.size.width, b.size.height);
    // An explicit colour wins over the style; without one, the Gray style gives grey and the
    // others white.
    const Color base = color_                                       ? *color_
                       : style_ == ActivityIndicatorViewStyle::Gray ? Color::grayColor()
                                                                    : Color::whiteColor();
    // At side 20 a spoke runs from 5.6 to 9 from the centre. The end is pulled in by half the line
    // width because the round cap adds it back, reaching exactly 10.
    const double outer = side / 2, inner = side * 0.28;
    const double width = style_ == ActivityIndicatorViewStyle::WhiteLarge ? 3.5 : 2;
    context.setLineWidth(width);
    context.setLineCap(LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        // Steps of 30 degrees. Spoke 0 points along (0, 1) and spoke 3 along (1, 0), as the angle
        // is negated below. Dividing by 14 rather than 12 leaves the last spoke at 3/14 of the
        // colour's alpha, still visible.
        const double angle = i * std::numbers::pi / 6 - std::numbers::pi / 2;
        // The leading spoke is solid, the ones behind fade out.
        context.setStrokeColor(base.withAlphaComponent(base.alpha * (1 - i / 14.0)));
        context.beginPath();
        const double cx = b.midX(), cy = b.midY();
        context.moveToPoint(cx + std::cos(-angle) * inner, cy + std::sin(-angle) * inner);
        context.addLineToPoint(cx + std::cos(-angle) * (outer - width / 2),
                               cy + std::sin(-angle) * (outer - width / 2));
        context.strokePath();
    }
}

void ActivityIndicatorView::describe(ViewDescription& description) const {
    // The base class fills the description first, so that a "no-touch" state it added can be taken
    // out again.
    View::describe(description);
    std::erase(description.states, std::string("no-touch"));
    if (animating_)
        description.states.push_back("animating");
}

} // namespace platform
