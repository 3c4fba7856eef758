/*
 * Paints two toggling controls and handles their taps, and builds the rounded outline that the
 * square one uses. In both, `make` connects touch-up-inside to `click`, which goes through
 * `setChecked`; that stores the flag and requests a redraw, and `drawRect` reads the flag when it
 * paints. A control built by its constructor alone has no such connection, so a tap does not
 * toggle it until a target is added.
 */
#include "ui/check_button.h"

#include "ui/ui_configuration.h"

#include "platform/graphics/text.h"

#include <cmath>

namespace ledrix {

// Builds the path only; the caller fills or strokes it. Each arc call names a corner and then a
// point on the next edge, and the context joins the arcs with straight segments, so the sides need
// no calls of their own.
void addRoundedRectPath(platform::GraphicsContext& context, const platform::Rect& rect,
                        double radius) {
    context.beginPath();
    context.moveToPoint(rect.minX(), rect.midY());
    context.addArcToPoint(rect.minX(), rect.minY(), rect.midX(), rect.minY(), radius);
    context.addArcToPoint(rect.maxX(), rect.minY(), rect.maxX(), rect.midY(), radius);
    context.addArcToPoint(rect.maxX(), rect.maxY(), rect.midX(), rect.maxY(), radius);
    context.addArcToPoint(rect.minX(), rect.maxY(), rect.minX(), rect.midY(), radius);
    context.closePath();
}

// --- UICheckButton
// --------------------------------------------------------------------------------

UICheckButton::UICheckButton(const platform::Rect& frame)
    : platform::Control(frame), textColor_(UIConfiguration::systemWhiteColor()) {
    setBackgroundColor(platform::Color::clearColor());
}

// The target is added here and not in the constructor because `addTarget` takes a shared pointer,
// which does not exist until construction has finished.
std::shared_ptr<UICheckButton> UICheckButton::make(const platform::Rect& frame) {
    auto button = std::make_shared<UICheckButton>(frame);
    button->addTarget(button, &UICheckButton::click, platform::ControlEventTouchUpInside);
    return button;
}

void UICheckButton::setChecked(bool checked) {
    checked_ = checked;
    setNeedsDisplay();
}

platform::Rect UICheckButton::boxRect(const platform::Rect& drawing) const {
    platform::Rect rect = drawing;
    if (buttonIndentX_ != 0 || buttonIndentY_ != 0)
        rect = rect.insetBy(buttonIndentX_, buttonIndentY_);
    const double w = rect.size.width;
    const double h = rect.size.height;
    // An empty string still counts as text here, since only its presence is tested. For a 200 by
    // 40 area at the origin without indents, the box is 24 by 24 at (160, 8); without text, a 40
    // by 40 area gives 24 by 24 at (8, 8).
    if (text_)
        return {w - h, rect.origin.y + h / 5, 3 * h / 5, 3 * h / 5};
    return rect.insetBy(w / 5, h / 5);
}

void UICheckButton::drawRect(platform::GraphicsContext& context, const platform::Rect& drawing) {
    platform::Rect rect = drawing;
    if (buttonIndentX_ != 0 || buttonIndentY_ != 0)
        rect = rect.insetBy(buttonIndentX_, buttonIndentY_);
    if (text_) {
        const double w = rect.size.width;
        const double h = rect.size.height;
        const double textHeight = platform::sizeWithFont(*text_, font_).height;
        context.setFillColor(textColor_);
        // The text stops 5 points before the box: with a width of 200 and a height of 40 it gets
        // 155, and the box starts at 160. Longer text is cut with an ellipsis.
        context.drawInRect(*text_,
                           {rect.origin.x, std::round((h - textHeight) / 2), w - h - 5, textHeight},
                           font_, platform::LineBreakMode::TailTruncation, textAlignment_);
    }
    // `boxRect` applies the indents itself, so it gets the original area; passing `rect` would
    // inset the box twice.
    const platform::Rect box = boxRect(drawing);
    addRoundedRectPath(context, box, 5);
    context.setFillColor(backColor_);
    context.setStrokeColor(borderColor_);
    context.setLineWidth(1);
    context.drawPath(platform::PathDrawingMode::FillStroke);
    if (!checked_)
        return;
    // The tick scales with the box. A 24 by 24 box at (8, 8) leaves 12 by 12 at (14, 14), and the
    // stroke runs (14, 20), (17, 26), (26, 14).
    const platform::Rect r = box.insetBy(box.size.width / 4, box.size.height / 4);
    context.beginPath();
    context.moveToPoint(r.minX(), r.midY());
    context.addLineToPoint(r.minX() + r.size.width / 4, r.maxY());
    context.addLineToPoint(r.maxX(), r.minY());
    context.setStrokeColor(foreColor_);
    context.setLineWidth(3);
    context.setLineCap(platform::LineCap::Round);
    context.strokePath();
}

void UICheckButton::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    if (text_)
        description.texts.push_back(*text_);
    description.states.push_back(checked_ ? "checked" : "unchecked");
}

// --- UIRoundCheckButton
// -----------------------------------------------------------------------------

UIRoundCheckButton::UIRoundCheckButton(const platform::Rect& frame) : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
}

std::shared_ptr<UIRoundCheckButton> UIRoundCheckButton::make(const platform::Rect& frame) {
    auto button = std::make_shared<UIRoundCheckButton>(frame);
    button->addTarget(button, &UIRoundCheckButton::click, platform::ControlEventTouchUpInside);
    return button;
}

void UIRoundCheckButton::setChecked(bool checked) {
    checked_ = checked;
    setNeedsDisplay();
}

// The flag changes before the event goes out, so handlers that read `checked()` get the new value.
void UIRoundCheckButton::click() {
    setChecked(!checked_);
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

// The picture depends on the enabled state as well as on the flag, so a state change needs a
// redraw too.
void UIRoundCheckButton::stateDidChange() {
    platform::Control::stateDidChange();
    setNeedsDisplay();
}

void UIRoundCheckButton::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    const platform::Rect c{rect.midX() - 10, rect.midY() - 10, 20, 20};
    context.saveGState();
    // Only an enabled, unchecked control gets the thin empty ring. A disabled one takes the filled
    // path with the tick whatever the flag holds, and the fill colour tells it from an enabled
    // one.
    if (isEnabled() && !checked_) {
        context.setShadow({0, 0}, 3);
        context.setStrokeColor(platform::Color::grayColor());
        context.setLineWidth(1);
        context.strokeEllipseInRect(c);
        // This early exit needs its own restore to balance the save above; otherwise the shadow
        // and stroke settings would carry over into later drawing.
        context.restoreGState();
        return;
    }
    context.setShadow({0, 0}, 5);
    context.setLineWidth(3);
    context.setStrokeColor(platform::Color::whiteColor());
    context.setFillColor(isEnabled() ? platform::Color::rgba(0.349, 0.624, 0.318)
                                     : platform::Color::rgba(0.176, 0.42, 0.976));
    context.beginPath();
    context.addEllipseInRect(c);
    context.drawPath(platform::PathDrawingMode::FillStroke);
    context.beginPath();
    // The offsets fit the fixed 20-point circle and do not scale with the view. The tick reuses
    // the white stroke of width 3 set for the ring.
    context.moveToPoint(c.origin.x + 4, c.origin.y + 10);
    context.addLineToPoint(c.origin.x + 8, c.origin.y + 14);
    context.addLineToPoint(c.origin.x + 14, c.origin.y + 6);
    context.strokePath();
    context.restoreGState();
}

void UIRoundCheckButton::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    description.states.push_back(checked_ ? "checked" : "unchecked");
}

} // namespace ledrix
