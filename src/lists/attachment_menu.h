// AttachmentMenu: the small bar through which an editing screen attaches things: camera, photo
// album, voice recorder and text, each button shown only when the device offers its source (the
// text button always, and always last). The menu sizes itself to its buttons, 45 points each
// plus 5, centred where it was put.
//
//   auto menu = std::make_shared<AttachmentMenu>(platform::Rect{(width - 200) / 2, 0, 200, 40});
//   menu->setDelegate(form);      // attachmentMenuItemClicked(menu, AttachmentMenu::kCameraItem)
//   view()->addSubview(menu);
//
// What a tag asks of the editing screen: kCameraItem and kAlbumItem present the shared image
// picker with that source; kSoundItem pushes an AudioAttachmentRecorderViewController;
// kTextItem opens the description's text editor.
#pragma once

#include "platform/uikit/view.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Button;
class ImageView;
} // namespace platform

namespace ledrix {

class AttachmentMenu;

class AttachmentMenuDelegate {
public:
    virtual ~AttachmentMenuDelegate() = default;
    virtual void attachmentMenuItemClicked(AttachmentMenu& menu, int tag) = 0;
};

class AttachmentMenu : public platform::View {
public:
    enum Item : int { kCameraItem = 0, kAlbumItem = 1, kSoundItem = 2, kTextItem = 3 };
    static constexpr double kButtonPitch = 45;

    // Which sources the device offers.
    struct Sources {
        bool camera = false;
        bool album = false;
        bool microphone = false;
    };
    // The image picker's camera, its photo library or saved-photos album, the audio input.
    static Sources availableSources();

    // The sources the device offers now.
    explicit AttachmentMenu(const platform::Rect& frame);
    AttachmentMenu(const platform::Rect& frame, Sources sources);

    std::shared_ptr<AttachmentMenuDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AttachmentMenuDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The buttons in their order; each one's tag is its Item.
    const std::vector<std::shared_ptr<platform::Button>>& items() const { return items_; }

    void itemClick(platform::Button& button);
    void layoutSubviews() override;
    std::string className() const override { return "AttachmentMenu"; }

private:
    void addItem(int tag, const char* imageName);

    std::weak_ptr<AttachmentMenuDelegate> delegate_;
    std::vector<std::shared_ptr<platform::Button>> items_;
    std::shared_ptr<platform::ImageView> backgroundImageView_;
};

} // namespace ledrix
