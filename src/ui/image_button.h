// The icon tile of the system (category, account, payee, currency and menu icons) and its two
// small companions. UIImageButton draws an optional tile background, the icon filling a rounded
// square (cut to it, keeping its proportions), an optional caption band and a "?" placeholder; it
// carries a UIDeleteButton badge at its top-left corner. UICustomButton is the round clear button
// (a cross in a half-transparent circle) at the right end of cells and bars.
#pragma once

#include "platform/graphics/color.h"
#include "platform/uikit/button.h"
#include "platform/uikit/control.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

namespace ledrix {

class UIDeleteButton : public platform::Control {
public:
    explicit UIDeleteButton(const platform::Rect& frame = {});
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "UIDeleteButton"; }
};

class UIImageButton : public platform::Control {
public:
    explicit UIImageButton(const platform::Rect& frame = {});

    bool showBackground() const { return showBackground_; }
    void setShowBackground(bool show) { showBackground_ = show; }
    const std::shared_ptr<const platform::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const platform::Image> image);
    const std::shared_ptr<UIDeleteButton>& deleteButton() const { return deleteButton_; }
    void setDeleteButtonHidden(bool hidden);
    // The badge takes the tile's tag, the target's action and touches.
    void addDeleteButtonAction(platform::Control::Action action, unsigned events,
                               const void* owner = nullptr);
    bool showText() const { return showText_; }
    void setShowText(bool show);
    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    bool resizeImage() const { return resizeImage_; }
    void setResizeImage(bool resize) { resizeImage_ = resize; }
    const platform::Color& backColor() const { return backColor_; }
    void setBackColor(const platform::Color& color) { backColor_ = color; }
    const platform::Color& foreColor() const { return foreColor_; }
    void setForeColor(const platform::Color& color) { foreColor_ = color; }
    const platform::Color& borderColor() const { return borderColor_; }
    void setBorderColor(const platform::Color& color) { borderColor_ = color; }
    bool drawQuestion() const { return drawQuestion_; }
    void setDrawQuestion(bool draw) { drawQuestion_ = draw; }

    // Where the image lands in `rect`: stretched with resizeImage, else filling it with its
    // proportions kept and centred (the part beyond the tile is cut off).
    platform::Rect imageRectInRect(const platform::Rect& rect) const;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "UIImageButton"; }
    void describe(platform::ViewDescription& description) const override;

private:
    bool showBackground_ = true;
    std::shared_ptr<const platform::Image> image_;
    std::shared_ptr<UIDeleteButton> deleteButton_;
    bool showText_ = false;
    std::optional<std::string> text_;
    bool resizeImage_ = false;
    platform::Color backColor_ = platform::Color::clearColor();
    platform::Color foreColor_ = platform::Color::rgba255(102, 60, 30, 0.9);
    platform::Color borderColor_ = platform::Color::rgba255(102, 60, 30, 0.8);
    bool drawQuestion_ = false;
};

class UICustomButton : public platform::Button {
public:
    enum Type { kDark = 0, kLight = 1 };
    UICustomButton(const platform::Rect& frame, int customButtonType);
    int customButtonType() const { return customButtonType_; }
    void setCustomButtonType(int type) {
        customButtonType_ = type;
        setNeedsDisplay();
    }
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "UICustomButton"; }

private:
    int customButtonType_;
};

} // namespace ledrix
