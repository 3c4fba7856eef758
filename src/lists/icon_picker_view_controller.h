// The cropper of own icons. UIIconPickerViewController asks for a photo source (library, saved
// photos, camera: those the device offers), takes a picture from the shared image picker, shows
// it filling the screen, and lets the user move and pinch a square frame (SelectorView) over it;
// Select cuts the square out and hands it to the delegate, Retake asks for another picture.
//
//   auto cropper = std::make_shared<UIIconPickerViewController>();
//   cropper->setDelegate(chooser);        // iconPickerViewControllerIconSelected(cropper, icon)
//   navigation->presentModalViewController(cropper, true);
//
// Pictures come from the platform's picker, which decodes at most 40 megapixels (larger ones are
// scaled down on load) and never hands out a file it could not read; a picture that still comes
// without pixels is refused with an alert.
#pragma once

#include "platform/graphics/geometry.h"
#include "platform/services/image_picker_controller.h"
#include "platform/uikit/action_sheet.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/view.h"

#include <map>
#include <memory>
#include <vector>

namespace platform {
class BarButtonItem;
class Image;
class ImageView;
class Toolbar;
class Touch;
} // namespace platform

namespace ledrix {

class UIIconPickerViewController;

class UIIconPickerViewControllerDelegate {
public:
    virtual ~UIIconPickerViewControllerDelegate() = default;
    virtual void
    iconPickerViewControllerIconSelected(UIIconPickerViewController& picker,
                                         const std::shared_ptr<platform::Image>& icon) = 0;
};

// The square frame over the picture: one finger drags it, two pinch it (never smaller than 60
// points, never larger than the picture), and it always stays on the picture. Outside the
// square the picture is darkened.
class SelectorView : public platform::View {
public:
    static constexpr double kMinimumSide = 60;

    explicit SelectorView(const platform::Rect& frame);

    // Where an aspect-fit picture of this size shows in the view; the square becomes the largest
    // that fits it.
    void setImageSize(platform::Size size);
    const platform::Rect& getClipRect() const { return clipRect_; }
    const platform::Rect& selectedRect() const { return selectedRect_; }
    void setSelectedRect(const platform::Rect& rect);

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "SelectorView"; }

private:
    void keepInsideClip();

    std::map<const platform::Touch*, platform::Point> touchBeginPoints_;
    platform::Rect selectedRect_;
    platform::Rect clipRect_;
};

class UIIconPickerViewController : public platform::ViewController,
                                   public platform::ActionSheetDelegate,
                                   public platform::ImagePickerControllerDelegate {
public:
    static constexpr int kSourceSheetTag = 1;
    static constexpr double kSourceMenuDelaySeconds = 0.5;

    UIIconPickerViewController();

    std::shared_ptr<UIIconPickerViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<UIIconPickerViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<SelectorView>& selectorView() const { return selectorView_; }
    const std::shared_ptr<platform::BarButtonItem>& selectItem() const { return selectItem_; }
    const std::shared_ptr<platform::BarButtonItem>& retakeItem() const { return retakeItem_; }
    const std::shared_ptr<platform::BarButtonItem>& cancelItem() const { return cancelItem_; }
    const std::shared_ptr<platform::ActionSheet>& sourceMenu() const { return sourceMenu_; }
    // The sources the source menu offers, in button order.
    const std::vector<platform::ImagePickerControllerSourceType>& pickerSources() const {
        return pickerSources_;
    }

    // The picture scaled to cover `target` and cut to it around the centre; a landscape picture
    // for a portrait target covers the target turned on its side.
    static std::shared_ptr<platform::Image> scaleForSize(const platform::Image& picture,
                                                         platform::Size target);

    void loadView() override;
    void viewDidAppear(bool animated) override;

    void showImageMenu();
    void cancelItemClick();
    void retakeItemClick();
    void selectItemClick();
    // Shows a picked picture (what the image picker's result does).
    void showPicture(const std::shared_ptr<platform::Image>& picture);

    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
    void imagePickerControllerDidFinishPickingImage(
        platform::ImagePickerController& picker, const std::shared_ptr<platform::Image>& image,
        const platform::ImagePickerMediaInfo& editingInfo) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

private:
    std::shared_ptr<UIIconPickerViewController> self();

    std::shared_ptr<platform::Toolbar> toolbar_;
    std::shared_ptr<platform::BarButtonItem> cancelItem_;
    std::shared_ptr<platform::BarButtonItem> retakeItem_;
    std::shared_ptr<platform::BarButtonItem> selectItem_;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<SelectorView> selectorView_;
    std::vector<platform::ImagePickerControllerSourceType> pickerSources_;
    std::weak_ptr<UIIconPickerViewControllerDelegate> delegate_;
    std::shared_ptr<platform::ActionSheet> sourceMenu_;
    bool firstLoad_ = true;
};

} // namespace ledrix
