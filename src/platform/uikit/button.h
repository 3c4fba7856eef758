// A button: a control showing a title, an image and a background image, each chosen by state
// (normal, highlighted, disabled, selected; a state without its own value shows the normal one).
// Custom buttons draw only what they are given; the rounded type draws the platform's white
// rounded rectangle, the information types a small round "i". With showsTouchWhenHighlighted a
// soft glow lights up under the finger.
//
//   auto save = platform::Button::buttonWithType(platform::ButtonType::Custom);
//   save->setFrame({240, 12, 70, 24});
//   save->setBackgroundImage(platform::Image::imageNamed("button.png"),
//   platform::ControlStateNormal); save->setTitle("Save", platform::ControlStateNormal);
//   save->addTarget(screen, &Screen::saveButtonClick, platform::ControlEventTouchUpInside);
//
// Layout: the content rectangle is the bounds less the content insets; image and title sit side
// by side in it, placed by the content alignments, each moved by its own insets.
#pragma once

#include "platform/uikit/control.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;
class ImageView;
class Label;

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    explicit Button(const Rect& frame = {}, ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setTitleShadowColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleShadowColorForState(unsigned state) const;
    void setImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<const Image> currentBackgroundImage() const {
        return backgroundImageForState(state());
    }

    // The label that shows the title (its font is the title font) and the image's view.
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    const EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);

    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool shows) { showsTouch_ = shows; }
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool reversesTitleShadowWhenHighlighted() const { return reversesShadow_; }
    void setReversesTitleShadowWhenHighlighted(bool reverses);

    // Where the parts go for `bounds` (for subclasses and tests).
    Rect contentRectForBounds(const Rect& bounds) const;
    Rect titleRectForContentRect(const Rect& content) const;
    Rect imageRectForContentRect(const Rect& content) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void describe(ViewDescription& description) const override;

protected:
    void stateDidChange() override;

private:
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);
    Size titleSize() const;
    Size imageSize() const;
    void updateGlow();

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Color> shadowColors_;
    std::map<unsigned, std::shared_ptr<const Image>> images_;
    std::map<unsigned, std::shared_ptr<const Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> glow_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool showsTouch_ = false;
    bool adjustsImageWhenHighlighted_ = true;
    bool reversesShadow_ = false;
};

} // namespace platform
