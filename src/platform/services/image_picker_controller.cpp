/*
 * Shows the PNG and JPEG files of one folder as a scrolling four-column grid and hands the tapped
 * picture to a delegate. The grid screen holds the list of paths, and the picker refers to
 * pictures by their index in that list. A reload rebuilds the list and then, once the view is
 * loaded, the buttons. Thumbnails and the picked picture are decoded on the picture queue, and
 * their results return to the main queue before any view or delegate is touched. A pick therefore
 * ends later than the tap that began it, and one flag keeps a second pick from starting meanwhile.
 */
#include "platform/services/image_picker_controller.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"
#include "platform/services/photo_album.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_item.h"
#include "platform/uikit/scroll_view.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

constexpr double kThumbnailSide = 75;
// The pitch is the side plus a gap of 4, so four columns and the left margin fill the 320 wide
// grid: 4 + 4 * 79 = 320.
constexpr double kThumbnailPitch = 79;
// Thumbnails are decoded from at most this many pixels.
constexpr std::int64_t kThumbnailSourcePixels = 2'000'000;

bool isPictureName(const std::string& name) {
    // Hidden files are left out even when their extension fits.
    if (name.empty() || name.front() == '.')
        return false;
    // The extension is lowered first, so "A.JPG" is accepted like "a.jpg". The lambda takes an
    // unsigned char because tolower is undefined for negative char values.
    std::string extension = pathExtension(name);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

std::string titleOf(ImagePickerControllerSourceType source) {
    switch (source) {
    case ImagePickerControllerSourceType::Camera:
        return "Camera";
    case ImagePickerControllerSourceType::SavedPhotosAlbum:
        return "Saved Photos";
    case ImagePickerControllerSourceType::PhotoLibrary:
        // The library shares the final return, which also gives the function a result after the
        // switch.
        break;
    }
    return "Photos";
}

// The middle square, as the picker's editing crops a picture.
std::shared_ptr<Image> middleSquare(const Image& image) {
    const Size size = image.size();
    // The shorter side sets the square: a size of 400 by 300 asks for 300 by 300.
    const double side = std::min(size.width, size.height);
    return image.scaledAndCropped({side, side}, image.scale());
}

} // namespace

// Passes the edited picture when there is one and the original otherwise. A delegate that
// overrides this form no longer gets the older call unless it makes it itself.
void ImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(
    ImagePickerController& picker, const ImagePickerMediaInfo& info) {
    imagePickerControllerDidFinishPickingImage(
        picker, info.editedImage ? info.editedImage : info.originalImage, info);
}

// The grid of thumbnails.
class ImagePickerGridScreen : public ViewController {
public:
    explicit ImagePickerGridScreen(ImagePickerController& picker) : picker_(picker) {}

    // Button i stands for paths[i], and the picker looks a tapped index up here, so list and
    // buttons must be rebuilt together.
    std::vector<std::string> paths;

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        auto root = view();
        root->setBackgroundColor(Color::whiteColor());
        scroll_ = std::make_shared<ScrollView>(root->bounds());
        scroll_->setAutoresizingMask(ViewAutoresizingFlexibleWidth |
                                     ViewAutoresizingFlexibleHeight);
        root->addSubview(scroll_);
        message_ = std::make_shared<Label>(Rect{20, 150, 280, 60});
        message_->setTextAlignment(TextAlignment::Center);
        message_->setNumberOfLines(0);
        message_->setTextColor(Color::grayColor());
        message_->setFont(Font::boldSystemFontOfSize(17));
        root->addSubview(message_);
    }

    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        // Goes through the picker, which calls reload() below. This is also what first fills the
        // grid, since viewDidLoad creates the views but no buttons.
        picker_.reloadImages();
    }

    // Rebuilds the path list first and the views second. The picker calls it from its constructor,
    // when no view exists yet, so imagePaths() has its answer before the picker is shown.
    void reload() {
        const auto source = picker_.sourceType();
        setTitle(titleOf(source));
        paths.clear();
        std::string unavailable;
        if (!ImagePickerController::isSourceTypeAvailable(source)) {
            unavailable = source == ImagePickerControllerSourceType::Camera
                              ? "No camera is available."
                              : "The folder " + ImagePickerController::folderForSourceType(source) +
                                    " does not exist.";
        } else {
            std::string folder = ImagePickerController::folderForSourceType(source);
            auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
            // A listing that could not be had counts as an empty folder and ends in the "No
            // pictures" message.
            for (const auto& name : names ? *names : std::vector<std::string>{}) {
                if (isPictureName(name))
                    paths.push_back(appendingPathComponent(folder, name));
            }
            if (paths.empty())
                unavailable = "No pictures";
        }
        // Past this point the label and scroll view are used, and they do not exist before
        // viewDidLoad.
        if (!isViewLoaded())
            return;
        message_->setText(unavailable);
        message_->setHidden(unavailable.empty());
        showThumbnails();
    }

private:
    void showThumbnails() {
        for (auto& button : buttons_)
            button->removeFromSuperview();
        buttons_.clear();
        // Each rebuild takes a new number. If a thumbnail requested under number 1 arrives after a
        // reload made it 2, it is dropped instead of landing on a button that now shows another
        // file.
        const unsigned generation = ++generation_;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Index 5 is column 1 of row 1, so x and y are both 4 + 79 = 83.
            const double x = 4 + static_cast<double>(i % 4) * kThumbnailPitch;
            const double y = 4 + static_cast<double>(i / 4) * kThumbnailPitch;
            auto button = std::make_shared<Button>(Rect{x, y, kThumbnailSide, kThumbnailSide});
            button->setBackgroundColor(Color::lightGrayColor());
            button->setTag(static_cast<int>(i));
            button->addAction([this, i](Control&) { picker_.pickImageAtIndex(i); },
                              ControlEventTouchUpInside);
            scroll_->addSubview(button);
            buttons_.push_back(button);
            // A weak reference, so that queued decodes do not keep a closed screen alive.
            std::weak_ptr<ViewController> alive = sharedFromThis();
            pictureQueue().async([alive, path = paths[i], generation, i] {
                // The path was copied into the task because paths may be rebuilt while it waits.
                // The thumbnail is made at scale 2, which gives 150 pixels for a side of 75.
                auto picture = Image::imageWithContentsOfFile(path, kThumbnailSourcePixels);
                auto thumbnail =
                    picture ? picture->scaledAndCropped({kThumbnailSide, kThumbnailSide}, 2)
                            : nullptr;
                Queue::main().async([alive, thumbnail, generation, i] {
                    auto screen = std::static_pointer_cast<ImagePickerGridScreen>(alive.lock());
                    // Covers a screen that is gone, an outdated request and a file that could not
                    // be decoded; in the last case the button keeps its gray background.
                    if (!screen || screen->generation_ != generation || !thumbnail ||
                        i >= screen->buttons_.size())
                        return;
                    screen->buttons_[i]->setImage(thumbnail, ControlStateNormal);
                });
            });
        }
        // Adding 3 rounds up to whole rows: 5 pictures give 8 / 4 = 2 rows and a content height of
        // 4 + 2 * 79 = 162.
        const double rows = static_cast<double>((paths.size() + 3) / 4);
        scroll_->setContentSize({320, 4 + rows * kThumbnailPitch});
    }

    ImagePickerController& picker_; // the picker owns this screen
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<Label> message_;
    std::vector<std::shared_ptr<Button>> buttons_;
    unsigned generation_ = 0;
};

ImagePickerController::ImagePickerController() {
    // The grid stores the reference without using it during construction. The reload below does
    // use the picker, so it comes after grid_ is set.
    grid_ = std::make_shared<ImagePickerGridScreen>(*this);
    grid_->navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem&) { cancel(); }));
    setViewControllers({grid_}, false);
    grid_->reload();
}

ImagePickerController::~ImagePickerController() = default;

// The camera shares the library's folder; the album is the one source with its own.
std::string ImagePickerController::folderForSourceType(ImagePickerControllerSourceType source) {
    return source == ImagePickerControllerSourceType::SavedPhotosAlbum ? savedPhotosAlbumDirectory()
                                                                       : picturesDirectory();
}

// The camera has to pass two tests, the device setting and then the existence of its folder.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType source) {
    if (source == ImagePickerControllerSourceType::Camera &&
        !UserDefaults::standardUserDefaults()->boolForKey(kCameraAvailableSetting))
        return false;
    return FileManager::defaultManager().isDirectoryAtPath(folderForSourceType(source));
}

void ImagePickerController::setSourceType(ImagePickerControllerSourceType source) {
    sourceType_ = source;
    grid_->reload();
}

std::vector<std::string> ImagePickerController::imagePaths() const {
    return grid_->paths;
}

void ImagePickerController::reloadImages() {
    grid_->reload();
}

// Ignores the call while a pick is being decoded or when the index is past the list, so a fast
// double tap delivers one picture.
void ImagePickerController::pickImageAtIndex(std::size_t index) {
    if (picking_ || index >= grid_->paths.size())
        return;
    picking_ = true;
    // The strong reference keeps the picker alive until delivered() has run. It requires the
    // picker to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<ImagePickerController>(sharedFromThis());
    // Copied now, so a reload during the decode cannot change which file is delivered.
    std::string path = grid_->paths[index];
    pictureQueue().async([self, path] {
        auto image = Image::imageWithContentsOfFile(path, kMaximumPixels);
        Queue::main().async([self, path, image] { self->delivered(path, image); });
    });
}

void ImagePickerController::delivered(const std::string& path, std::shared_ptr<Image> image) {
    // Cleared before anything else, so another picture can be tapped after a failed read.
    picking_ = false;
    if (!image) {
        auto alert = std::make_shared<AlertView>(
            std::string("Cannot Open Picture"),
            "The picture " + lastPathComponent(path) + " cannot be read.",
            std::weak_ptr<AlertViewDelegate>(), std::string("OK"));
        alert->show();
        return;
    }
    ImagePickerMediaInfo info;
    info.originalImage = image;
    if (allowsEditing_)
        info.editedImage = middleSquare(*image);
    info.path = path;
    // With a delegate, dismissing is left to it. Without one the picker closes itself, provided it
    // was presented.
    if (auto delegate = delegate_.lock())
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    else if (presentingViewController())
        dismissModalViewControllerAnimated(true);
}

void ImagePickerController::cancel() {
    if (auto delegate = delegate_.lock())
        delegate->imagePickerControllerDidCancel(*this);
    else if (presentingViewController())
        dismissModalViewControllerAnimated(true);
}

} // namespace platform
