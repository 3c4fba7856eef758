/*
 * Shows one of two pictures by handing it to the layer as its contents. The setters store their
 * value and go through showCurrentImage(), which picks the picture again, so they may be called in
 * whatever order.
 */
#include "platform/uikit/image_view.h"

#include "platform/graphics/image.h"

namespace platform {

ImageView::ImageView(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

// Without a picture the frame is empty.
ImageView::ImageView(std::shared_ptr<const Image> image, std::shared_ptr<const Image> highlighted)
    : View(image ? Rect{Point{}, image->size()} : Rect{}), image_(std::move(image)),
      highlightedImage_(std::move(highlighted)) {
    setUserInteractionEnabled(false);
    showCurrentImage();
}

void ImageView::showCurrentImage() {
    // A highlighted view that has no highlighted picture keeps showing the plain one.
    layer().setContents(highlighted_ && highlightedImage_ ? highlightedImage_ : image_);
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
    image_ = std::move(image);
    showCurrentImage();
}

void ImageView::setHighlightedImage(std::shared_ptr<const Image> image) {
    highlightedImage_ = std::move(image);
    showCurrentImage();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    showCurrentImage();
}

// Ignores the offered size and the highlighted picture.
Size ImageView::sizeThatFits(Size) const {
    return image_ ? image_->size() : Size{};
}

void ImageView::describe(ViewDescription& description) const {
    View::describe(description);
    // Taking no touches is the default for an image view, so that state is not listed.
    std::erase(description.states, std::string("no-touch"));
    if (!image_)
        description.states.push_back("no-image");
    if (highlighted_)
        description.states.push_back("highlighted");
}

} // namespace platform
