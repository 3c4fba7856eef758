/*
 * Implements a section header made of two stacked images and a title label. The section type picks
 * both images as a pair, and layout fits them and the label to the current bounds.
 */
#include "budget/pay_cue_section_header.h"

#include "ui/ui_configuration.h"

#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace ledrix {

PayCueSectionHeader::PayCueSectionHeader(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    background_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("headSectionGreen.png"));
    background_->setFrame(frame);
    addSubview(background_);
    fon_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("fonGreen.png"));
    fon_->setFrame(frame);
    addSubview(fon_);
    titleLabel_ = std::make_shared<platform::Label>();
    titleLabel_->setTextColor(UIConfiguration::systemWhiteColor());
    titleLabel_->setFont(platform::Font::boldSystemFontOfSize(15));
    titleLabel_->setBackgroundColor(platform::Color::clearColor());
    addSubview(titleLabel_);
    // Goes through the setter so that the recorded type and the images agree from the start.
    setSectionType(0);
}

void PayCueSectionHeader::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}

std::string PayCueSectionHeader::title() const {
    return titleLabel_->text();
}

void PayCueSectionHeader::setSectionType(int sectionType) {
    static const char* const backgrounds[] = {"headSectionGreen.png", "headSectionBlue.png",
                                              "headSectionRed.png"};
    static const char* const fons[] = {"fonGreen.png", "fonBlue.png", "fonRed.png"};
    // The type indexes both tables, so a new type needs an entry in each and a wider check here. A
    // value outside 0 to 2 leaves the previous images and recorded type in place.
    if (sectionType < 0 || sectionType > 2)
        return;
    background_->setImage(platform::Image::imageNamed(backgrounds[sectionType]));
    fon_->setImage(platform::Image::imageNamed(fons[sectionType]));
    shownSectionType_ = sectionType;
}

void PayCueSectionHeader::layoutSubviews() {
    const platform::Rect b = bounds();
    background_->setFrame(b);
    // At a width of 320 this image spans 7 to 313, and the title below runs from 17 to the same
    // right edge.
    fon_->setFrame({7, b.origin.y, b.size.width - 14, b.size.height});
    titleLabel_->setFrame({17, 1, b.size.width - 24, 19});
}

void PayCueSectionHeader::describe(platform::ViewDescription& description) const {
    platform::View::describe(description);
    // Reports the last type that setSectionType accepted, not a rejected one.
    description.states.push_back("sectionType=" + std::to_string(shownSectionType_));
}

} // namespace ledrix
