/*
 * Paints the group's name and total into one line, measuring the total first so that the name is
 * cut short before the two can meet. With the background on, both texts are drawn straight into
 * the graphics context over the picture. With it off, the name moves to a label made on first
 * need, while the total is still drawn. The setters only store values that the next drawRect
 * reads, and sumText supplies the total to both drawing and describe, so the two agree.
 */
#include "ui/section_header.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace ledrix {

UICustomSectionHeader::UICustomSectionHeader(const platform::Rect& frame) : platform::View(frame) {
    const double w = frame.size.width;
    const double h = frame.size.height;
    helpButton_ = platform::Button::buttonWithType(platform::ButtonType::InfoLight);
    // A square as wide as the header is high, flush with the right edge and one point down: in a
    // 320 × 24 header it starts at x 296.
    helpButton_->setFrame({w - h, 1, h, h});
    helpButton_->setHidden(true);
    addSubview(helpButton_);
    setBackgroundColor(platform::Color::clearColor());
}

// The old button leaves the view before the new one joins it. Null is allowed and leaves no
// button, and a new button keeps the frame its owner gave it.
void UICustomSectionHeader::setHelpButton(std::shared_ptr<platform::Button> button) {
    if (helpButton_)
        helpButton_->removeFromSuperview();
    helpButton_ = std::move(button);
    if (helpButton_)
        addSubview(helpButton_);
}

void UICustomSectionHeader::setShowSum(bool show) {
    showSum_ = show;
    setNeedsLayout();
    layoutIfNeeded();
}

std::string UICustomSectionHeader::sumText() const {
    if (!allCalculate_)
        return "-";
    // Without an app delegate the amount is formatted with no currency symbol.
    auto app = ZembraLedrixAppDelegate::appDelegate();
    return RoundingMethods::bankingRoundingString(sum_, app ? app->defaultCurrencySymbol()
                                                            : std::nullopt);
}

void UICustomSectionHeader::drawRect(platform::GraphicsContext& context,
                                     const platform::Rect& rect) {
    context.clearRect(rect);
    const platform::Font font = platform::Font::boldSystemFontOfSize(14);
    if (showBackground_) {
        if (auto background = platform::Image::imageNamed("balanceHeadSection.png"))
            context.drawImage(*background, rect);
        // An earlier draw with the background off may have left the label visible, and the title
        // would then show twice.
        if (titleLabel_)
            titleLabel_->setHidden(true);
    } else {
        setBackgroundColor(platform::Color::clearColor());
        const platform::Size own = bounds().size;
        const std::string title = text_.value_or("");
        const double textHeight = platform::sizeWithFont(title, font).height;
        if (!titleLabel_) {
            titleLabel_ = std::make_shared<platform::Label>();
            addSubview(titleLabel_);
        }
        titleLabel_->setHidden(false);
        titleLabel_->setText(title);
        titleLabel_->setTextColor(UIConfiguration::titleStringColor());
        titleLabel_->setShadowColor(UIConfiguration::modalDarkBraunColor());
        titleLabel_->setShadowOffset({1, 1});
        titleLabel_->setFont(font);
        titleLabel_->setBackgroundColor(platform::Color::clearColor());
        titleLabel_->setFrame({5, std::round(own.height / 2 - textHeight), std::round(own.width),
                               std::round(own.height)});
    }
    context.setFillColor(UIConfiguration::systemWhiteColor());
    const std::string sum = sumText();
    const double sumWidth = platform::sizeWithFont(sum, font).width;
    const bool helpShown = helpButton_ && !helpButton_->isHidden();
    const double helpWidth = helpShown ? helpButton_->frame().size.width : 0;
    platform::Rect titleArea = rect.insetBy(5, 2);
    // Keeps a gap of 5 between the texts. At width 320, with a total 60 wide and a button of 24,
    // the title runs from 5 to 226 and the total starts at 231. The total's width is taken off
    // even when showSum_ is false.
    titleArea.size.width -= sumWidth + 5 + helpWidth;
    if (showBackground_ && text_) {
        const double lineHeight = platform::sizeWithFont(*text_, font).height;
        context.drawInRect(*text_,
                           {titleArea.origin.x, titleArea.midY() - lineHeight / 2,
                            titleArea.size.width, lineHeight},
                           font, platform::LineBreakMode::TailTruncation,
                           platform::TextAlignment::Left);
    }
    if (showSum_) {
        // The inset applies to both sides, but the right-aligned text feels only the right one,
        // which keeps it clear of a visible button.
        const double inset = helpShown ? helpWidth + 5 : 5;
        const platform::Rect area = rect.insetBy(inset, 2);
        const double lineHeight = platform::sizeWithFont(sum, font).height;
        context.drawInRect(
            sum, {area.origin.x, area.midY() - lineHeight / 2, area.size.width, lineHeight}, font,
            platform::LineBreakMode::TailTruncation, platform::TextAlignment::Right);
    }
}

void UICustomSectionHeader::describe(platform::ViewDescription& description) const {
    platform::View::describe(description);
    // With the background off the title belongs to the label, so it isn't added here.
    if (text_ && showBackground_)
        description.texts.push_back(*text_);
    if (showSum_)
        description.texts.push_back(sumText());
}

} // namespace ledrix
