/*
 * Draws a two-state switch and decides its new value when the finger is lifted. Tracking records
 * where the touch began and whether it ever moved far enough to be a drag; endTracking then either
 * flips the value or reads it from the finger's position. Both touch and code go through setOn,
 * but only endTracking sends the event.
 */
#include "platform/uikit/switch.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"

#include <algorithm>
#include <cmath>

namespace platform {

Switch::Switch(const Rect& frame) : Control(Rect{frame.origin, kSize}) {
    setOpaque(false);
    setBackgroundColor(std::nullopt);
}

void Switch::setOn(bool on, bool animated) {
    if (on_ == on)
        return;
    // The value changes before the fade starts, so isOn() gives the new state while the old
    // picture is still visible.
    on_ = on;
    if (animated) {
        // The new picture fades in while the old one fades out: a 2-D stand-in for the slide.
        transitionWithView(sharedFromThis(), 0.15,
                           ViewAnimationOptionTransitionCrossDissolve |
                               ViewAnimationOptionCurveLinear,
                           [this] { setNeedsDisplay(); });
        return;
    }
    setNeedsDisplay();
}

Size Switch::sizeThatFits(Size) const {
    return kSize;
}

bool Switch::beginTracking(const Touch& touch, const Event&) {
    dragged_ = false;
    touchStartX_ = touch.locationInView(this).x;
    return true;
}

bool Switch::continueTracking(const Touch& touch, const Event&) {
    // Once set, the flag stays for the rest of the touch, so moving back to the start does not
    // turn a drag into a tap. A move of exactly 10 points is still a tap.
    if (std::fabs(touch.locationInView(this).x - touchStartX_) > 10)
        dragged_ = true;
    return true;
}

void Switch::endTracking(const Touch& touch, const Event&) {
    // The middle is at 47 of 94 points: a drag lifted at 60 gives on, one at 47 or less gives off.
    // If the switch was already on, setOn returns early and the event still goes out.
    const bool value = dragged_ ? touch.locationInView(this).x > bounds().midX() : !on_;
    setOn(value, true);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::drawRect(GraphicsContext& context, const Rect&) {
    // The inset leaves a track of 93 × 26, so the radius is 13 and the ends are half circles.
    const Rect b = bounds().insetBy(0.5, 0.5);
    const double radius = b.size.height / 2;
    auto roundedPath = [&](const Rect& r, double rad) {
        context.beginPath();
        context.moveToPoint(r.minX(), r.midY());
        context.addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), rad);
        context.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.midY(), rad);
        context.addArcToPoint(r.maxX(), r.maxY(), r.midX(), r.maxY(), rad);
        context.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.midY(), rad);
        context.closePath();
    };
    roundedPath(b, radius);
    context.setFillColor(on_ ? Color::rgba(0.0, 0.5, 0.92) : Color::white(0.93));
    context.setStrokeColor(Color::white(0.6));
    context.setLineWidth(1);
    context.drawPath(PathDrawingMode::FillStroke);

    const Font font = Font::boldSystemFontOfSize(15);
    const char* text = on_ ? "ON" : "OFF";
    const Size size = sizeWithFont(text, font);
    const double knob = b.size.height;
    // The text is centred in the 67 points the knob leaves free. When on, the knob starts at 67.5
    // and the text lies to its left; when off, the text area starts at 26.5.
    const Rect textArea = on_ ? Rect{b.minX(), b.minY(), b.size.width - knob, b.size.height}
                              : Rect{b.minX() + knob, b.minY(), b.size.width - knob, b.size.height};
    context.setFillColor(on_ ? Color::whiteColor() : Color::white(0.45));
    context.drawAtPoint(text, {textArea.midX() - size.width / 2, textArea.midY() - size.height / 2},
                        font);

    const Rect knobRect =
        on_ ? Rect{b.maxX() - knob, b.minY(), knob, knob} : Rect{b.minX(), b.minY(), knob, knob};
    // With the track's radius of 13 a 26-point square becomes a circle.
    roundedPath(knobRect, radius);
    context.setFillColor(Color::white(0.98));
    context.setStrokeColor(Color::white(0.55));
    context.drawPath(PathDrawingMode::FillStroke);
}

void Switch::describe(ViewDescription& description) const {
    Control::describe(description);
    description.states.push_back(on_ ? "on" : "off");
}

} // namespace platform
