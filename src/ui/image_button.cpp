/*
 * Draws a rounded icon tile, its round delete badge and a round clear button. The tile owns the
 * badge as a subview, and its drawRect paints from back to front: the background, then either the
 * question box or the clipped icon with its caption band. imageRectInRect places the icon before
 * the clip cuts it. The badge and the clear button share strokeCross, which relies on the stroke
 * colour and line width its caller has just set.
 */
#include "ui/image_button.h"

#include "ui/check_button.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"

#include <cmath>

namespace ledrix {

namespace {

void strokeCross(platform::GraphicsContext& context, const platform::Rect& box) {
    context.beginPath();
    context.moveToPoint(box.minX(), box.minY());
    context.addLineToPoint(box.maxX(), box.maxY());
    context.moveToPoint(box.maxX(), box.minY());
    context.addLineToPoint(box.minX(), box.maxY());
    context.strokePath();
}

} // namespace

// --- UIDeleteButton
// ----------------------------------------------------------------------------------

UIDeleteButton::UIDeleteButton(const platform::Rect& frame) : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
}

void UIDeleteButton::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    // The inset leaves a margin for the outer half of the white rim and for the shadow: a 30 by 30
    // badge gets a 20 by 20 circle.
    const platform::Rect circle = rect.insetBy(5, 5);
    context.saveGState();
    context.setShadow({1, -1}, 4);
    context.setFillColor(platform::Color::blackColor());
    context.setStrokeColor(platform::Color::whiteColor());
    context.setLineWidth(3);
    context.beginPath();
    context.addEllipseInRect(circle);
    context.drawPath(platform::PathDrawingMode::FillStroke);
    context.restoreGState();
    // restoreGState has removed the shadow, so the cross is drawn without one. It also dropped the
    // stroke colour and width, which is why both are set again.
    context.setStrokeColor(platform::Color::whiteColor());
    context.setLineWidth(3);
    strokeCross(context, circle.insetBy(6, 6));
}

// --- UIImageButton
// -----------------------------------------------------------------------------------

UIImageButton::UIImageButton(const platform::Rect& frame) : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
    // The badge hangs 10 points over the tile's top-left corner. It starts hidden and without
    // touches: setDeleteButtonHidden changes the first, addDeleteButtonAction the second.
    deleteButton_ = std::make_shared<UIDeleteButton>(platform::Rect{-10, -10, 30, 30});
    deleteButton_->setHidden(true);
    deleteButton_->setUserInteractionEnabled(false);
    addSubview(deleteButton_);
}

void UIImageButton::setImage(std::shared_ptr<const platform::Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void UIImageButton::setShowText(bool show) {
    showText_ = show;
    setNeedsDisplay();
}

void UIImageButton::setDeleteButtonHidden(bool hidden) {
    deleteButton_->setHidden(hidden);
}

void UIImageButton::addDeleteButtonAction(platform::Control::Action action, unsigned events,
                                          const void* owner) {
    // The tag is copied at this moment, so one given to the tile later does not reach the badge
    // through this call.
    deleteButton_->setTag(tag());
    deleteButton_->addAction(std::move(action), events, owner);
    deleteButton_->setUserInteractionEnabled(true);
}

platform::Rect UIImageButton::imageRectInRect(const platform::Rect& rect) const {
    if (!image_ || resizeImage_)
        return rect;
    const platform::Size size = image_->size();
    const double w = rect.size.width;
    const double h = rect.size.height;
    // A wide image takes the tile's height and overhangs equally left and right: 40 by 20 in a 30
    // by 30 tile at 0,0 becomes 60 by 30 at x = -15.
    if (size.width > size.height) {
        const double width = h * size.width / size.height;
        return {rect.origin.x - (width - w) / 2, rect.origin.y, width, h};
    }
    // Tall and square images take the tile's width instead. An image of zero width gets the tile's
    // height, which avoids dividing by zero.
    const double height = size.width > 0 ? w * size.height / size.width : h;
    return {rect.origin.x, rect.origin.y - (height - h) / 2, w, height};
}

void UIImageButton::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    const double w = rect.size.width;
    const double h = rect.size.height;
    if (showBackground_) {
        if (auto background = platform::Image::imageNamed("iconBackground.png"))
            context.drawImage(*background->stretchableImage(10, 10), rect);
    }
    if (drawQuestion_) {
        // The box shrinks with the tile: a side of 40 gives an inset of 8 - 2 = 6 and a box side
        // of 28.
        const platform::Rect frame = rect.insetBy(std::round(w / 5) - 2, std::round(h / 5) - 2);
        addRoundedRectPath(context, frame, 5);
        context.setFillColor(backColor_);
        context.setStrokeColor(borderColor_);
        context.setLineWidth(1);
        context.drawPath(platform::PathDrawingMode::FillStroke);
        context.setFillColor(borderColor_);
        const platform::Font font = platform::Font::boldSystemFontOfSize(22);
        const platform::Rect moved{frame.origin.x, frame.origin.y + 4, frame.size.width,
                                   frame.size.height};
        context.drawInRect("?", moved, font, platform::LineBreakMode::TailTruncation,
                           platform::TextAlignment::Center);
        // The icon and caption are skipped here. No graphics state has been saved yet, so there is
        // none to restore.
        return;
    }
    context.saveGState();
    // The clip cuts both the overhanging icon and the caption band to the rounded corners. The
    // background, drawn earlier, is not cut.
    addRoundedRectPath(context, rect, 5);
    context.clip();
    if (image_)
        context.drawImage(*image_, imageRectInRect(rect));
    if (showText_ && text_) {
        // For a 40 by 40 tile at 0,0 the band is 38 by 18 at 1,21, and the inset below leaves the
        // text 12 points of height.
        const platform::Rect band = platform::Rect{0, rect.origin.y + h - 20, w, 20}.insetBy(1, 1);
        context.setFillColor(platform::Color::blackColor().withAlphaComponent(0.5));
        context.fillRect(band);
        context.setFillColor(platform::Color::whiteColor());
        context.drawInRect(*text_, band.insetBy(0, 3), platform::Font::boldSystemFontOfSize(11),
                           platform::LineBreakMode::TailTruncation,
                           platform::TextAlignment::Center);
    }
    context.restoreGState();
}

void UIImageButton::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    if (showText_ && text_)
        description.texts.push_back(*text_);
    if (drawQuestion_)
        description.states.push_back("question");
}

// --- UICustomButton
// ----------------------------------------------------------------------------------

UICustomButton::UICustomButton(const platform::Rect& frame, int customButtonType)
    : platform::Button(frame, platform::ButtonType::Custom), customButtonType_(customButtonType) {}

void UICustomButton::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    platform::Button::drawRect(context, rect);
    // The type is a plain int, so values outside the enum can arrive; they get the base button's
    // drawing without circle or cross.
    if (customButtonType_ != kDark && customButtonType_ != kLight)
        return;
    const platform::Rect circle{(rect.size.width - 20) / 2, (rect.size.height - 20) / 2, 20, 20};
    const bool dark = customButtonType_ == kDark;
    context.setFillColor(dark ? platform::Color::blackColor().withAlphaComponent(0.5)
                              : platform::Color::whiteColor().withAlphaComponent(0.5));
    context.fillEllipseInRect(circle);
    context.setStrokeColor(dark ? platform::Color::whiteColor() : platform::Color::blackColor());
    context.setLineWidth(3);
    strokeCross(context, circle.insetBy(5, 5));
}

} // namespace ledrix
