/*
 * Draws the stamp as an outlined frame with a word inside, both in one colour and under one
 * rotation, and adds the word to the view's description.
 */
#include "ui/print_view.h"

#include "ui/check_button.h"

#include "platform/graphics/graphics_context.h"

namespace ledrix {

PrintView::PrintView(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
}

// The middle third across and the bottom third down: a 300 by 90 rect at the origin gives x 100, y
// 60, width 100, height 30.
platform::Rect PrintView::stampRect(const platform::Rect& rect) {
    const double w = rect.size.width;
    const double h = rect.size.height;
    return {rect.origin.x + w / 3, 2 * h / 3, w / 3, h / 3};
}

void PrintView::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    const platform::Rect frame = stampRect(rect);
    context.saveGState();
    context.setFillColor(printColor_);
    context.setStrokeColor(printColor_);
    // The angle is in radians and turns about the context's origin, so the stamp shifts as well as
    // tilts. It must precede the path and the text for both to follow it.
    context.rotateCTM(-0.0873);
    context.setLineWidth(3);
    addRoundedRectPath(context, frame, 5);
    context.strokePath();
    if (!printText_.empty()) {
        context.drawInRect(printText_,
                           {frame.origin.x, frame.origin.y + frame.size.height / 8,
                            frame.size.width, frame.size.height * 3 / 4},
                           platform::Font::boldSystemFontOfSize(frame.size.height / 2),
                           platform::LineBreakMode::TailTruncation,
                           platform::TextAlignment::Center);
    }
    context.restoreGState();
}

void PrintView::describe(platform::ViewDescription& description) const {
    platform::View::describe(description);
    if (!printText_.empty())
        description.texts.push_back(printText_);
}

} // namespace ledrix
