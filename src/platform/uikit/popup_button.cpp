/*
 * Sets up and paints the buttons of popups. The constructor fixes what does not depend on touches:
 * the clear background, the title's font and its colour for each control state. drawRect then
 * picks two gradient colours and a border from kind_ and the highlighted state, fills a rounded
 * rectangle with the gradient and outlines it.
 */
#include "platform/uikit/popup_button.h"

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/uikit/label.h"

namespace platform {

PopupButton::PopupButton(Kind kind, const std::string& title) : kind_(kind) {
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    setTitle(title, ControlStateNormal);
    // Only the sheet's white default button needs a dark title. Its pressed bezel is blue, so the
    // highlighted title is white for every kind.
    const bool darkTitle = kind == Kind::SheetDefault;
    setTitleColor(darkTitle ? Color::blackColor() : Color::whiteColor(), ControlStateNormal);
    setTitleColor(Color::whiteColor(), ControlStateHighlighted);
    titleLabel()->setFont(
        Font::boldSystemFontOfSize(kind == Kind::Alert || kind == Kind::AlertCancel ? 17 : 19));
    titleLabel()->setLineBreakMode(LineBreakMode::MiddleTruncation);
}

void PopupButton::drawRect(GraphicsContext& context, const Rect&) {
    // The one-point border is centred on the path and reaches half a point outside it; the inset
    // keeps that half within the bounds.
    const Rect r = bounds().insetBy(1, 1);
    const bool pressed = isHighlighted();
    Color top, bottom, border;
    switch (kind_) {
    case Kind::Alert:
        top = Color::white(1, pressed ? 0.55 : 0.35);
        bottom = Color::white(1, pressed ? 0.3 : 0.12);
        border = Color::white(0, 0.5);
        break;
    case Kind::AlertCancel:
        top = Color::white(1, pressed ? 0.45 : 0.22);
        bottom = Color::white(1, pressed ? 0.2 : 0.05);
        border = Color::white(0, 0.5);
        break;
    case Kind::SheetDefault:
        top = pressed ? Color::rgba255(60, 120, 230) : Color::whiteColor();
        bottom = pressed ? Color::rgba255(20, 80, 200) : Color::white(0.86);
        border = Color::white(0.3);
        break;
    case Kind::SheetDestructive:
        top = Color::rgba255(pressed ? 200 : 230, 70, 60);
        bottom = Color::rgba255(pressed ? 140 : 180, 20, 20);
        border = Color::rgba255(90, 10, 10);
        break;
    case Kind::SheetCancel:
        top = Color::white(pressed ? 0.35 : 0.5);
        bottom = Color::white(pressed ? 0.15 : 0.25);
        border = Color::white(0.1);
        break;
    }
    const double radius = 8;
    auto path = [&] {
        context.beginPath();
        context.moveToPoint(r.minX(), r.midY());
        context.addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), radius);
        context.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.midY(), radius);
        context.addArcToPoint(r.maxX(), r.maxY(), r.midX(), r.maxY(), radius);
        context.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.midY(), radius);
        context.closePath();
    };
    // The clip must be undone before the border is stroked, or the outer half of the line would be
    // cut off.
    context.saveGState();
    path();
    context.clip();
    context.drawLinearGradient(Gradient::twoColor(top, bottom), {0, r.minY()}, {0, r.maxY()});
    context.restoreGState();
    path();
    context.setStrokeColor(border);
    context.setLineWidth(1);
    context.strokePath();
}

} // namespace platform
