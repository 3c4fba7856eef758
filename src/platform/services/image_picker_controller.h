// The image picker: a modal screen drawn by the platform that lists the PNG and JPEG pictures of
// a folder as thumbnails; a tap picks one, Cancel gives up. The sources are the photo library
// (the desktop's pictures folder, see picturesDirectory()), the saved-photos album (its
// "Ledrix" folder, where PhotoAlbum saves) and the camera, which a desktop lacks unless a device
// setting says otherwise (then the pictures folder stands in for it).
//
//   auto& picker = *sharedPicker;                         // one picker for the whole run
//   picker.setSourceType(platform::ImagePickerControllerSourceType::PhotoLibrary);
//   picker.setAllowsEditing(false);
//   picker.setDelegate(screen);                           // kept weakly
//   screen->presentModalViewController(sharedPicker, true);
//   // later: screen->imagePickerControllerDidFinishPickingMediaWithInfo(picker, info) or
//   // imagePickerControllerDidCancel(picker); the delegate dismisses the picker
//
// Pictures are decoded with their EXIF orientation; one of more than 40 megapixels is scaled
// down to that on load. A picture that cannot be read is not handed out: an alert says so and
// the picker stays. A source that is not available shows a message and Cancel only.
#pragma once

#include "platform/uikit/navigation_controller.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Image;
class ImagePickerController;
class ImagePickerGridScreen;

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// Device settings (user defaults): the camera is unavailable unless this is YES.
inline constexpr const char* kCameraAvailableSetting = "CameraAvailable";

// What a pick hands over.
struct ImagePickerMediaInfo {
    std::string mediaType = "public.image";
    std::shared_ptr<Image> originalImage;
    // Only when editing is allowed: the middle square of the picture.
    std::shared_ptr<Image> editedImage;
    std::string path; // the picked file
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // The current form. By default it calls the older form below, so a delegate answers
    // whichever it implements.
    virtual void
    imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                       const ImagePickerMediaInfo& info);
    // The older form: the picture (edited when editing is allowed) and the rest as editing info.
    virtual void
    imagePickerControllerDidFinishPickingImage(ImagePickerController& /*picker*/,
                                               const std::shared_ptr<Image>& /*image*/,
                                               const ImagePickerMediaInfo& /*editingInfo*/) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController& /*picker*/) {}
};

class ImagePickerController : public NavigationController {
public:
    // Pictures larger than this are scaled down on load.
    static constexpr std::int64_t kMaximumPixels = 40'000'000;

    ImagePickerController();
    ~ImagePickerController() override;

    // The library and the album when their folder exists; the camera by the device setting.
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType source);
    // The folder a source lists.
    static std::string folderForSourceType(ImagePickerControllerSourceType source);

    ImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerControllerSourceType source);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<ImagePickerControllerDelegate> pickerDelegate() const {
        return delegate_.lock();
    }

    // The pictures listed now (full paths, sorted by name); empty for an unavailable source.
    std::vector<std::string> imagePaths() const;
    // What a tap on a thumbnail and on Cancel do, for hosts and scripts.
    void pickImageAtIndex(std::size_t index);
    void cancel();

    // Reads the folder again (a presented picker does so each time it appears).
    void reloadImages();

private:
    friend class ImagePickerGridScreen;
    void delivered(const std::string& path, std::shared_ptr<Image> image);

    std::shared_ptr<ImagePickerGridScreen> grid_;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    bool picking_ = false;
};

} // namespace platform
