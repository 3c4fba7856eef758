/*
 * Takes a picture from a chosen source, lets the user move and resize a square over it, and hands
 * the cut-out to the delegate as an image. The source menu opens by itself after the first
 * appearance, and Retake opens it again; a picked picture goes through showPicture, which enables
 * the square and the Select button. SelectorView keeps two rectangles: where the fitted picture
 * lies, and the square inside it. The crop relies on the image view and the selector view having
 * the same frame.
 */
#include "lists/icon_picker_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"

#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/toolbar.h"
#include "platform/uikit/touch.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

namespace {

constexpr double kCropperScale = 2;
constexpr double kCropperToolbarHeight = 44;

double selectorFingerDistance(platform::Point a, platform::Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

platform::Path selectorOutline(const platform::Rect& square) {
    platform::Path path;
    path.addRoundedRect(square, square.size.width / 8);
    return path;
}

std::shared_ptr<platform::BarButtonItem> cropperSpace(platform::BarButtonSystemItem kind,
                                                      double width) {
    auto space = std::make_shared<platform::BarButtonItem>(kind);
    if (width > 0)
        space->setWidth(width);
    return space;
}

} // namespace

// --- SelectorView ----------------------------------------------------------------------------

SelectorView::SelectorView(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    setMultipleTouchEnabled(true);
    const double w = frame.size.width;
    const double h = frame.size.height;
    selectedRect_ = {1, (h - w + 2) / 2, w - 2, w - 2};
    clipRect_ = bounds();
}

void SelectorView::setSelectedRect(const platform::Rect& rect) {
    selectedRect_ = rect;
    setNeedsDisplay();
}

// Works out where an aspect-fitted picture lies in the view, then puts the largest square that
// fits on it. An empty size changes nothing, which also keeps the divisions below from dividing by
// zero.
void SelectorView::setImageSize(platform::Size size) {
    const double a = size.width;
    const double b = size.height;
    const double viewWidth = bounds().size.width;
    const double viewHeight = bounds().size.height;
    if (a <= 0 || b <= 0)
        return;
    double width = 0;
    double height = 0;
    // The longer side is fitted first and the other follows; if that overflows, the other side
    // sets the scale. In a 320 by 460 view, 640 by 480 becomes 320 by 240 at once, while 480 by
    // 640 would be 345 wide at full height and so ends as 320 by about 427.
    if (a > b) {
        width = viewWidth;
        height = b * viewWidth / a;
        if (height > viewHeight) {
            height = viewHeight;
            width = a * viewHeight / b;
        }
    } else {
        height = viewHeight;
        width = a * viewHeight / b;
        if (width > viewWidth) {
            width = viewWidth;
            height = b * viewWidth / a;
        }
    }
    clipRect_ = {(viewWidth - width) / 2, (viewHeight - height) / 2, width, height};
    // For the 320 by 240 picture, lying at y 110, the square gets side 240 and starts at (41,
    // 110).
    const double side = std::min(width, height);
    if (width > height)
        selectedRect_ = {(width - height + 2) / 2, clipRect_.origin.y, side, side};
    else
        selectedRect_ = {clipRect_.origin.x, (height - width + 2) / 2, side, side};
    keepInsideClip();
    setNeedsDisplay();
}

void SelectorView::touchesBegan(const platform::TouchSet& touches, const platform::Event&) {
    // touchesMoved overwrites these points, so despite its name the map holds each finger's last
    // handled position, not its first.
    for (const auto& touch : touches)
        touchBeginPoints_[touch.get()] = touch->locationInView(this);
}

void SelectorView::touchesEnded(const platform::TouchSet& touches, const platform::Event&) {
    // The key is the touch's address, so an entry left behind could be taken for a later touch
    // that reuses it.
    for (const auto& touch : touches)
        touchBeginPoints_.erase(touch.get());
}

void SelectorView::touchesCancelled(const platform::TouchSet& touches,
                                    const platform::Event& event) {
    touchesEnded(touches, event);
}

void SelectorView::touchesMoved(const platform::TouchSet& touches, const platform::Event&) {
    // Only fingers that really moved count: a pinch with one still finger drags by the other.
    std::vector<std::shared_ptr<platform::Touch>> moving;
    for (const auto& touch : touches) {
        const auto known = touchBeginPoints_.find(touch.get());
        if (known == touchBeginPoints_.end())
            touchBeginPoints_[touch.get()] = touch->locationInView(this);
        else if (known->second != touch->locationInView(this))
            moving.push_back(touch);
    }
    if (moving.empty())
        return;
    std::sort(moving.begin(), moving.end(), [](const auto& a, const auto& b) {
        return platform::Touch::compareAddress(*a, *b) < 0;
    });
    if (moving.size() == 1) {
        const platform::Point now = moving.front()->locationInView(this);
        const platform::Point before = touchBeginPoints_[moving.front().get()];
        selectedRect_.origin.x += now.x - before.x;
        selectedRect_.origin.y += now.y - before.y;
    } else {
        const auto& first = moving[0];
        const auto& second = moving[1];
        // The square grows by as much as the fingers part, and half of that goes to each side:
        // from 100 to 120 apart, a side of 200 becomes 220 and the origin moves 10 left and 10 up.
        const double change =
            selectorFingerDistance(first->locationInView(this), second->locationInView(this)) -
            selectorFingerDistance(touchBeginPoints_[first.get()], touchBeginPoints_[second.get()]);
        double side = selectedRect_.size.width + change;
        selectedRect_.origin.x -= change / 2;
        selectedRect_.origin.y -= change / 2;
        // The order of the limits matters: the picture's sides come last, so over a picture
        // narrower than kMinimumSide the square goes below that minimum rather than sticking out.
        side = std::max(side, kMinimumSide);
        side = std::min(side, clipRect_.size.width);
        side = std::min(side, clipRect_.size.height);
        selectedRect_.size = {side, side};
    }
    // The next event measures from here; without this the same movement would be added again.
    for (const auto& touch : moving)
        touchBeginPoints_[touch.get()] = touch->locationInView(this);
    keepInsideClip();
    setNeedsDisplay();
}

// Moves the square but never resizes it, so callers must first make the side no longer than either
// side of the clip. With a clip from 0 to 320, a square of 100 at x 250 would end at 350 and is
// moved back to 220.
void SelectorView::keepInsideClip() {
    platform::Rect& square = selectedRect_;
    if (square.origin.x < clipRect_.minX())
        square.origin.x = clipRect_.minX();
    if (square.maxX() > clipRect_.maxX())
        square.origin.x = clipRect_.maxX() - square.size.width;
    if (square.origin.y < clipRect_.minY())
        square.origin.y = clipRect_.minY();
    if (square.maxY() > clipRect_.maxY())
        square.origin.y = clipRect_.maxY() - square.size.height;
}

void SelectorView::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    context.saveGState();
    // Under the even-odd rule the area inside the outline is enclosed twice and stays unpainted,
    // so just the surroundings are dimmed.
    context.addRect(rect);
    context.addPath(selectorOutline(selectedRect_));
    context.setFillColor(platform::Color::blackColor().withAlphaComponent(0.5));
    context.eoFillPath();
    // Filling uses up the path, so the outline is added again for the stroke.
    context.addPath(selectorOutline(selectedRect_));
    context.setStrokeColor(platform::Color::whiteColor());
    context.setLineWidth(2);
    const double dash[] = {6, 2};
    context.setLineDash(2, dash);
    context.strokePath();
    context.restoreGState();
}

// --- UIIconPickerViewController ------------------------------------------------------------------

UIIconPickerViewController::UIIconPickerViewController() = default;

std::shared_ptr<UIIconPickerViewController> UIIconPickerViewController::self() {
    return std::static_pointer_cast<UIIconPickerViewController>(sharedFromThis());
}

std::shared_ptr<platform::Image>
UIIconPickerViewController::scaleForSize(const platform::Image& picture, platform::Size target) {
    // A wide picture turns an upright target on its side: 320 by 460 becomes 460 by 320. Upright
    // and square pictures keep the target as it is.
    const platform::Size size = picture.size();
    if (size.width > size.height && target.width < target.height)
        target = {target.height, target.width};
    return picture.scaledAndCropped(target, kCropperScale);
}

void UIIconPickerViewController::loadView() {
    const platform::Rect frame = applicationFrame(wantsFullScreenLayout());
    const double height = frame.size.height;
    auto container = makeRootView({0, 0, 320, height});
    container->setBackgroundColor(platform::Color::viewFlipsideBackgroundColor());
    imageView_ = std::make_shared<platform::ImageView>(platform::Rect{0, 0, 320, height});
    imageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    container->addSubview(imageView_);
    selectorView_ = std::make_shared<SelectorView>(platform::Rect{0, 0, 320, height});
    selectorView_->setUserInteractionEnabled(false);
    // The frame shows only over a picture.
    selectorView_->setHidden(true);
    container->addSubview(selectorView_);

    // The controller owns the items and the items own these handlers, so the handlers hold it
    // weakly to avoid a cycle.
    const std::weak_ptr<UIIconPickerViewController> weakSelf = self();
    auto run = [weakSelf](void (UIIconPickerViewController::*action)()) {
        return [weakSelf, action](platform::BarButtonItem&) {
            if (const auto screen = weakSelf.lock())
                ((*screen).*action)();
        };
    };
    cancelItem_ = std::make_shared<platform::BarButtonItem>(
        localizedString("CancelButtonTitle"), platform::BarButtonItemStyle::Bordered,
        run(&UIIconPickerViewController::cancelItemClick));
    retakeItem_ = std::make_shared<platform::BarButtonItem>(
        localizedString("RetakeButtonTitle"), platform::BarButtonItemStyle::Bordered,
        run(&UIIconPickerViewController::retakeItemClick));
    selectItem_ = std::make_shared<platform::BarButtonItem>(
        localizedString("SelectMenuItem"), platform::BarButtonItemStyle::Done,
        run(&UIIconPickerViewController::selectItemClick));
    for (const auto& item : {cancelItem_, retakeItem_, selectItem_})
        item->setWidth(80);
    selectItem_->setEnabled(false);
    toolbar_ = std::make_shared<platform::Toolbar>(
        platform::Rect{0, height - kCropperToolbarHeight, 320, kCropperToolbarHeight});
    toolbar_->setBarStyle(platform::BarStyle::BlackTranslucent);
    toolbar_->setItems({cropperSpace(platform::BarButtonSystemItem::FixedSpace, 10), cancelItem_,
                        cropperSpace(platform::BarButtonSystemItem::FlexibleSpace, 0), retakeItem_,
                        cropperSpace(platform::BarButtonSystemItem::FlexibleSpace, 0), selectItem_,
                        cropperSpace(platform::BarButtonSystemItem::FixedSpace, 10)});
    container->addSubview(toolbar_);
    setView(container);
}

void UIIconPickerViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    // The view appears again when the image picker closes; without the flag the menu would then
    // reopen by itself.
    if (!firstLoad_)
        return;
    firstLoad_ = false;
    const std::weak_ptr<UIIconPickerViewController> weakSelf = self();
    platform::Queue::main().after(kSourceMenuDelaySeconds, [weakSelf] {
        if (const auto screen = weakSelf.lock())
            screen->showImageMenu();
    });
}

void UIIconPickerViewController::showImageMenu() {
    using Source = platform::ImagePickerControllerSourceType;
    // Sheet buttons and pickerSources_ share their indices, so a source that is not available must
    // be left out of both lists. Cancel comes last: with two sources it gets index 2, which the
    // click handler rejects as out of range.
    pickerSources_.clear();
    std::vector<std::string> titles;
    const std::pair<Source, const char*> offered[] = {
        {Source::PhotoLibrary, "PhotoLibrarySourceTitle"},
        {Source::SavedPhotosAlbum, "SavedPhotosAlbumSourceTitle"},
        {Source::Camera, "CameraSourceTitle"}};
    for (const auto& [source, key] : offered) {
        if (!platform::ImagePickerController::isSourceTypeAvailable(source))
            continue;
        pickerSources_.push_back(source);
        titles.push_back(localizedString(key));
    }
    sourceMenu_ = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::static_pointer_cast<platform::ActionSheetDelegate>(self()), std::nullopt,
        std::nullopt, titles);
    sourceMenu_->setCancelButtonIndex(
        sourceMenu_->addButtonWithTitle(localizedString("CancelButtonTitle")));
    sourceMenu_->setTag(kSourceSheetTag);
    sourceMenu_->showFromToolbar(*toolbar_);
}

void UIIconPickerViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                                 int index) {
    if (sheet.tag() != kSourceSheetTag)
        return;
    sourceMenu_.reset();
    if (index < 0 || static_cast<std::size_t>(index) >= pickerSources_.size())
        return;
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto shared = app ? app->imagePickerController() : nullptr;
    // The picker is shared through the app delegate rather than made here, so source, editing and
    // delegate are set before each presentation.
    const auto picker = std::dynamic_pointer_cast<platform::ImagePickerController>(shared);
    if (!picker)
        return;
    picker->setSourceType(pickerSources_[static_cast<std::size_t>(index)]);
    picker->setAllowsEditing(false);
    picker->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(self()));
    presentModalViewController(picker, true);
}

void UIIconPickerViewController::imagePickerControllerDidFinishPickingImage(
    platform::ImagePickerController&, const std::shared_ptr<platform::Image>& image,
    const platform::ImagePickerMediaInfo&) {
    dismissModalViewControllerAnimated(true);
    showPicture(image);
}

void UIIconPickerViewController::imagePickerControllerDidCancel(platform::ImagePickerController&) {
    dismissModalViewControllerAnimated(true);
}

void UIIconPickerViewController::showPicture(const std::shared_ptr<platform::Image>& picture) {
    // Asking for the view loads it if needed, so the image and selector views exist from here on.
    view();
    const auto shown = picture && picture->pixelWidth() > 0 && picture->pixelHeight() > 0
                           ? scaleForSize(*picture, imageView_->frame().size)
                           : nullptr;
    // On failure the cropper itself does not change: a picture shown before stays and can still be
    // selected.
    if (!shown) {
        UICustomAlertView::showAlertWithMessage(localizedString("UnreadablePictureMessage"));
        return;
    }
    imageView_->setImage(shown);
    selectorView_->setImageSize(shown->size());
    selectorView_->setUserInteractionEnabled(true);
    selectorView_->setHidden(false);
    selectItem_->setEnabled(true);
}

void UIIconPickerViewController::cancelItemClick() {
    dismissModalViewControllerAnimated(true);
}

void UIIconPickerViewController::retakeItemClick() {
    showImageMenu();
}

void UIIconPickerViewController::selectItemClick() {
    const auto shown = imageView_ ? imageView_->image() : nullptr;
    if (!shown)
        return;
    const auto keep = self();
    const platform::Rect clip = selectorView_->getClipRect();
    const platform::Rect square = selectorView_->selectedRect();
    // The size is in points at scale 2, so a square of 240 gives an icon of 480 pixels a side.
    auto context = platform::GraphicsContext::makeBitmap(square.size, kCropperScale);
    if (!context)
        return;
    // Draws the whole picture shifted so that the square's corner falls on the bitmap's origin;
    // what lies outside the square is cut off by the bitmap's edges. With the picture at (0, 110)
    // and the square at (41, 110) it is drawn at (-41, 0).
    context->drawImage(*shown, {clip.origin.x - square.origin.x, clip.origin.y - square.origin.y,
                                clip.size.width, clip.size.height});
    const auto icon = context->makeImage();
    if (const auto listener = delegate(); listener && icon)
        listener->iconPickerViewControllerIconSelected(*this, icon);
    dismissModalViewControllerAnimated(true);
}

} // namespace ledrix
