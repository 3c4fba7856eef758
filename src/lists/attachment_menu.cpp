/*
 * Builds a bar of buttons for the attachment sources the device offers and passes the tag of a
 * tapped one to the delegate. The constructor adds the buttons first, since their number decides
 * the bar's width, and then puts the background behind them. layoutSubviews places the buttons
 * from the bar's height whenever the view is laid out.
 */
#include "lists/attachment_menu.h"

#include "platform/graphics/image.h"
#include "platform/services/audio_session.h"
#include "platform/services/image_picker_controller.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"

namespace ledrix {

AttachmentMenu::Sources AttachmentMenu::availableSources() {
    using Source = platform::ImagePickerControllerSourceType;
    Sources sources;
    sources.camera = platform::ImagePickerController::isSourceTypeAvailable(Source::Camera);
    sources.album =
        platform::ImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary) ||
        platform::ImagePickerController::isSourceTypeAvailable(Source::SavedPhotosAlbum);
    sources.microphone = platform::AudioSession::sharedInstance().inputIsAvailable();
    return sources;
}

AttachmentMenu::AttachmentMenu(const platform::Rect& frame)
    : AttachmentMenu(frame, availableSources()) {}

// Takes the sources as given, without asking the device. Text needs no hardware and is always
// offered, so the bar is never empty.
AttachmentMenu::AttachmentMenu(const platform::Rect& frame, Sources sources)
    : platform::View(frame) {
    if (sources.camera)
        addItem(kCameraItem, "Camera.png");
    if (sources.album)
        addItem(kAlbumItem, "album.png");
    if (sources.microphone)
        addItem(kSoundItem, "sound.png");
    addItem(kTextItem, "text.png");

    const double width = static_cast<double>(items_.size()) * kButtonPitch + 5;
    // Keeps the centre of the frame passed in: with x 0 and width 320 the bar is centred on 160,
    // however many buttons it has.
    const double centre = frame.origin.x + frame.size.width / 2;
    setFrame({centre - width / 2, frame.origin.y, width, frame.size.height});
    backgroundImageView_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("menuBackground.png"));
    backgroundImageView_->setFrame({0, 0, width, frame.size.height});
    // Index 0 puts it beneath the buttons already added.
    insertSubviewAtIndex(backgroundImageView_, 0);
    setBackgroundColor(platform::Color::clearColor());
}

void AttachmentMenu::addItem(int tag, const char* imageName) {
    auto button = std::make_shared<platform::Button>();
    auto image = platform::Image::imageNamed(imageName);
    button->setImage(image, platform::ControlStateNormal);
    button->setImage(image, platform::ControlStateHighlighted);
    button->setShowsTouchWhenHighlighted(true);
    button->setTag(tag);
    // A plain pointer, as the constructor calls this before any shared pointer to the menu can
    // exist.
    AttachmentMenu* menu = this;
    button->addAction(
        [menu](platform::Control& sender) {
            menu->itemClick(static_cast<platform::Button&>(sender));
        },
        platform::ControlEventTouchUpInside, this);
    addSubview(button);
    items_.push_back(std::move(button));
}

void AttachmentMenu::itemClick(platform::Button& button) {
    // The tag names the source; a position would shift whenever a source is missing.
    if (auto receiver = delegate())
        receiver->attachmentMenuItemClicked(*this, button.tag());
}

void AttachmentMenu::layoutSubviews() {
    platform::View::layoutSubviews();
    const double height = bounds().size.height;
    // With a height of 50 the buttons start at 5, 60 and 115, each 50 wide and 40 high. The
    // constructor's width leaves the same margin of 5 on the right only if kButtonPitch equals the
    // height plus 5.
    for (std::size_t index = 0; index < items_.size(); ++index)
        items_[index]->setFrame(
            {(height + 5) * static_cast<double>(index) + 5, 5, height, height - 10});
    // The constructor sets the frame before it creates the background, so a layout at that point
    // finds none.
    if (backgroundImageView_)
        backgroundImageView_->setFrame({0, 0, bounds().size.width, height});
}

} // namespace ledrix
