// An image view shows one picture (or its highlighted picture while highlighted) placed by the
// view's content mode; stretchable and resizable pictures keep their caps. It shows the picture
// as its layer's contents, so it never redraws. It takes no touches unless told to.
//
//   auto background =
//   std::make_shared<platform::ImageView>(platform::Image::imageNamed("plate.png"));
//   background->setFrame({4, 104, 312, 200});
//   background->setContentMode(platform::ContentMode::ScaleAspectFit);
#pragma once

#include "platform/uikit/view.h"

#include <memory>

namespace platform {

class Image;

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    // Sized to the picture.
    explicit ImageView(std::shared_ptr<const Image> image,
                       std::shared_ptr<const Image> highlightedImage = nullptr);

    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    const std::shared_ptr<const Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<const Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    Size sizeThatFits(Size size) const override;
    void describe(ViewDescription& description) const override;

private:
    void showCurrentImage();

    std::shared_ptr<const Image> image_;
    std::shared_ptr<const Image> highlightedImage_;
    bool highlighted_ = false;
};

} // namespace platform
