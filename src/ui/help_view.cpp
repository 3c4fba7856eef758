#include "ui/help_view.h"

#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/path.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/touch.h"

namespace ledrix {
namespace {

void fillOrStrokeRoundedRect(platform::GraphicsContext& context, const platform::Rect& rect,
                             double radius, bool fill) {
    platform::Path path;
    path.addRoundedRect(rect, radius);
    context.beginPath();
    context.addPath(path);
    if (fill)
        context.fillPath();
    else
        context.strokePath();
}

// A circle of a quarter inset on each side of `rect`.
platform::Rect helpCircleOf(const platform::Rect& rect) {
    return rect.insetBy(rect.size.width / 4, rect.size.height / 4);
}

} // namespace

// --- CloseHelpButton -----------------------------------------------------------------------------

CloseHelpButton::CloseHelpButton(const platform::Rect& frame) : platform::Button(frame) {
    setShowsTouchWhenHighlighted(true);
}

void CloseHelpButton::setIsWhite(bool white) {
    isWhite_ = white;
    setNeedsDisplay();
}

void CloseHelpButton::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Rect circle = helpCircleOf(bounds());
    context.setStrokeColor(isWhite_ ? platform::Color::rgba(1, 1, 1, 0.75)
                                    : platform::Color::rgba(0, 0, 0, 0.75));
    context.setLineWidth(2);
    context.strokeEllipseInRect(circle);
    const platform::Rect cross = helpCircleOf(circle);
    const platform::Point first[] = {{cross.minX(), cross.minY()}, {cross.maxX(), cross.maxY()}};
    const platform::Point second[] = {{cross.maxX(), cross.minY()}, {cross.minX(), cross.maxY()}};
    context.strokeLineSegments(first);
    context.strokeLineSegments(second);
}

// --- BlackButton ---------------------------------------------------------------------------------

BlackButton::BlackButton(const platform::Rect& frame) : platform::Button(frame) {
    setBackgroundColor(platform::Color::clearColor());
    setShowsTouchWhenHighlighted(true);
}

void BlackButton::setButtonText(std::string text) {
    buttonText_ = std::move(text);
    setNeedsDisplay();
}

void BlackButton::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Rect r = bounds().insetBy(2, 2);
    context.setStrokeColor(platform::Color::whiteColor());
    context.setLineWidth(2);
    fillOrStrokeRoundedRect(context, r, 7.5, false);
    context.setFillColor(platform::Color::whiteColor());
    context.drawInRect(buttonText_, r.insetBy(0, 3), platform::Font::boldSystemFontOfSize(15),
                       platform::LineBreakMode::WordWrap, platform::TextAlignment::Center);
}

void BlackButton::describe(platform::ViewDescription& description) const {
    platform::Button::describe(description);
    if (!buttonText_.empty())
        description.texts.push_back(buttonText_);
}

// --- UIHelpButton --------------------------------------------------------------------------------

UIHelpButton::UIHelpButton(const platform::Rect& frame) : platform::Button(frame) {
    setShowsTouchWhenHighlighted(true);
}

void UIHelpButton::setColor(const platform::Color& color) {
    color_ = color;
    setNeedsDisplay();
}

void UIHelpButton::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Rect circle = helpCircleOf(bounds());
    context.setFillColor(color_);
    context.setStrokeColor(color_);
    context.setLineWidth(2);
    context.strokeEllipseInRect(circle);
    context.drawInRect("?", circle.offsetBy(0, -1),
                       platform::Font::boldSystemFontOfSize(circle.size.height - 1),
                       platform::LineBreakMode::Clip, platform::TextAlignment::Center);
}

// --- GlassButton ---------------------------------------------------------------------------------

GlassButton::GlassButton(const platform::Rect& frame, std::string text)
    : platform::Control(frame), text_(std::move(text)) {
    setBackgroundColor(platform::Color::clearColor());
}

std::shared_ptr<GlassButton> GlassButton::withLightHighlight(const platform::Rect& frame,
                                                             std::string text) {
    auto button = std::make_shared<GlassButton>(frame, std::move(text));
    button->setHighlightColor(platform::Color::rgba(1, 1, 1, 0.15));
    return button;
}

void GlassButton::followTouch(const platform::TouchSet& touches) {
    if (!touches.empty() && touches.front())
        touchPoint_ = touches.front()->locationInView(this);
    setNeedsDisplay();
}

void GlassButton::touchesBegan(const platform::TouchSet& touches, const platform::Event& event) {
    platform::Control::touchesBegan(touches, event);
    followTouch(touches);
}

void GlassButton::touchesMoved(const platform::TouchSet& touches, const platform::Event& event) {
    platform::Control::touchesMoved(touches, event);
    followTouch(touches);
}

void GlassButton::touchesEnded(const platform::TouchSet& touches, const platform::Event& event) {
    platform::Control::touchesEnded(touches, event);
    touchPoint_ = {0, 0};
    setNeedsDisplay();
}

void GlassButton::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Rect rect = bounds();
    context.saveGState();
    context.setShadow({5, -5}, 3);
    context.setFillColor(platform::Color::rgba255(225, 73, 23, 0.75));
    fillOrStrokeRoundedRect(context, rect, 10, true);
    context.restoreGState();

    const bool touched = !(touchPoint_.x == 0 && touchPoint_.y == 0);
    if (touched && rect.contains(touchPoint_) && isEnabled()) {
        context.setFillColor(highlightColor_);
        context.fillRect(rect);
    }
    if (!isEnabled()) {
        context.setFillColor(platform::Color::rgba(0, 0, 0, 0.3));
        context.fillRect(rect);
    }
    context.setFillColor(platform::Color::blackColor());
    context.drawInRect(text_, {2, (rect.size.height - 20) / 2, rect.size.width - 4, 17},
                       platform::Font::boldSystemFontOfSize(15), platform::LineBreakMode::WordWrap,
                       platform::TextAlignment::Center);
    context.setStrokeColor(platform::Color::whiteColor());
    context.setLineWidth(3);
    fillOrStrokeRoundedRect(context, rect.insetBy(0.1, 0.1), 10, false);
}

void GlassButton::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    if (!text_.empty())
        description.texts.push_back(text_);
}

// --- UIHelpView ----------------------------------------------------------------------------------

UIHelpView::UIHelpView(const platform::Rect& frame, const platform::Rect& inset)
    : platform::View(frame), inset_(inset), rightMargin_(frame.size.width - inset.maxX()),
      bottomMargin_(frame.size.height - inset.maxY()) {
    setBackgroundColor(platform::Color::clearColor());
    closeHelpButton_ = std::make_shared<CloseHelpButton>(platform::Rect{});
    addSubview(closeHelpButton_);

    textView_ = std::make_shared<platform::TextView>(platform::Rect{});
    textView_->setBackgroundColor(platform::Color::clearColor());
    textView_->setEditable(false);
    textView_->setFont(platform::Font::systemFontOfSize(14));
    textView_->setTextColor(platform::Color::blackColor());
    textView_->setIndicatorStyle(platform::ScrollViewIndicatorStyle::White);
    addSubview(textView_);

    blackButton_ = std::make_shared<BlackButton>(platform::Rect{});
    blackButton_->setHidden(true);
    addSubview(blackButton_);
    placePanel();
}

void UIHelpView::placePanel() {
    const double ix = inset_.origin.x, iy = inset_.origin.y;
    const double iw = inset_.size.width, ih = inset_.size.height;
    closeHelpButton_->setFrame({ix + iw - 30, iy, 30, 30});
    // The bottom button takes 40 points of the text's room while it shows.
    const double buttonRoom = blackButton_->isHidden() ? 0 : 40;
    textView_->setFrame({ix + 3, iy + 30, iw - 6, std::max(0.0, ih - 40 - buttonRoom)});
    blackButton_->setFrame({ix + 40, iy + ih - 40, iw - 80, 30});
}

void UIHelpView::layoutSubviews() {
    const platform::Rect area = bounds();
    const platform::Rect inset{inset_.origin.x, inset_.origin.y,
                               std::max(0.0, area.size.width - inset_.origin.x - rightMargin_),
                               std::max(0.0, area.size.height - inset_.origin.y - bottomMargin_)};
    if (inset == inset_)
        return;
    inset_ = inset;
    placePanel();
    setNeedsDisplay();
}

std::string UIHelpView::text() const {
    return textView_->text();
}

void UIHelpView::setText(std::string text) {
    textView_->setText(std::move(text));
    setNeedsDisplay(); // the title is drawn in the language of the moment
}

std::string UIHelpView::title() const {
    return title_ ? *title_ : localizedString("HelpTipTitle");
}

void UIHelpView::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay();
}

void UIHelpView::flashScrollIndicators() {
    textView_->flashScrollIndicators();
}

void UIHelpView::addCloseTarget(platform::Control::Action action, unsigned events,
                                const void* owner) {
    closeHelpButton_->addAction(std::move(action), events, owner);
}

void UIHelpView::showBlackButtonWithText(std::string text) {
    blackButton_->setButtonText(std::move(text));
    blackButton_->setHidden(false);
    placePanel();
}

void UIHelpView::addBlackButtonTarget(platform::Control::Action action, unsigned events,
                                      const void* owner) {
    blackButton_->addAction(std::move(action), events, owner);
}

void UIHelpView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    // The shade: grey in the middle to black at the edges, stretched 1.5 times vertically.
    context.saveGState();
    context.scaleCTM(1, 1.5);
    const platform::Gradient shade{
        {platform::Color::rgba(0.5, 0.5, 0.5, 0.9), platform::Color::rgba(0, 0, 0, 0.7)}, {0, 1}};
    context.drawRadialGradient(shade, {160, 160}, 20, {160, 160}, 300,
                               platform::GradientDrawsBeforeStartLocation);
    context.restoreGState();

    context.saveGState();
    context.setShadow({0, 0}, 20);
    context.setFillColor(UIConfiguration::systemWhiteColor());
    fillOrStrokeRoundedRect(context, inset_, 7.5, true);
    context.restoreGState();

    context.setShadow({0, 0}, 3);
    context.setFillColor(platform::Color::blackColor());
    context.drawInRect(title(), inset_.insetBy(10, 3), platform::Font::boldSystemFontOfSize(15),
                       platform::LineBreakMode::TailTruncation, platform::TextAlignment::Center);
}

void UIHelpView::describe(platform::ViewDescription& description) const {
    platform::View::describe(description);
    description.texts.push_back(title());
}

} // namespace ledrix
