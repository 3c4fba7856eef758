// The drawn check boxes. UICheckButton is a square box with rounded corners and an optional text
// on its left; a tap toggles it and sends no event of its own (owners add their own touch-up
// target). UIRoundCheckButton is the round box of the imported-statement rows; a tap toggles it
// and sends value-changed. Setting `checked` in code changes only the picture.
#pragma once

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/uikit/control.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class BaseObject;

class UICheckButton : public platform::Control {
public:
    explicit UICheckButton(const platform::Rect& frame = {});
    // Adds the tap that toggles the box (needs the button's shared pointer).
    static std::shared_ptr<UICheckButton> make(const platform::Rect& frame = {});

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    const platform::Font& font() const { return font_; }
    void setFont(const platform::Font& font) { font_ = font; }
    const platform::Color& textColor() const { return textColor_; }
    void setTextColor(const platform::Color& color) { textColor_ = color; }
    platform::TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(platform::TextAlignment alignment) { textAlignment_ = alignment; }
    bool checked() const { return checked_; }
    void setChecked(bool checked);
    const platform::Color& backColor() const { return backColor_; }
    void setBackColor(const platform::Color& color) { backColor_ = color; }
    const platform::Color& foreColor() const { return foreColor_; }
    void setForeColor(const platform::Color& color) { foreColor_ = color; }
    const platform::Color& borderColor() const { return borderColor_; }
    void setBorderColor(const platform::Color& color) { borderColor_ = color; }
    const std::shared_ptr<BaseObject>& item() const { return item_; }
    void setItem(std::shared_ptr<BaseObject> item) { item_ = std::move(item); }
    double buttonIndentX() const { return buttonIndentX_; }
    void setButtonIndentX(double indent) { buttonIndentX_ = indent; }
    double buttonIndentY() const { return buttonIndentY_; }
    void setButtonIndentY(double indent) { buttonIndentY_ = indent; }

    void click() { setChecked(!checked_); }
    // The box drawn in `rect`.
    platform::Rect boxRect(const platform::Rect& rect) const;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "UICheckButton"; }
    void describe(platform::ViewDescription& description) const override;

private:
    std::optional<std::string> text_;
    platform::Font font_ = platform::Font::boldSystemFontOfSize(17);
    platform::Color textColor_;
    platform::TextAlignment textAlignment_ = platform::TextAlignment::Left;
    bool checked_ = false;
    platform::Color backColor_ = platform::Color::rgba255(204, 182, 142, 0.6);
    platform::Color foreColor_ = platform::Color::rgba255(102, 60, 30, 0.9);
    platform::Color borderColor_ = platform::Color::rgba255(102, 60, 30, 0.8);
    std::shared_ptr<BaseObject> item_;
    double buttonIndentX_ = 0;
    double buttonIndentY_ = 0;
};

class UIRoundCheckButton : public platform::Control {
public:
    explicit UIRoundCheckButton(const platform::Rect& frame = {});
    static std::shared_ptr<UIRoundCheckButton> make(const platform::Rect& frame = {});

    bool checked() const { return checked_; }
    void setChecked(bool checked);
    const std::shared_ptr<BaseObject>& item() const { return item_; }
    void setItem(std::shared_ptr<BaseObject> item) { item_ = std::move(item); }
    // Toggles, redraws and sends value-changed.
    void click();
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "UIRoundCheckButton"; }
    void describe(platform::ViewDescription& description) const override;

protected:
    void stateDidChange() override;

private:
    bool checked_ = false;
    std::shared_ptr<BaseObject> item_;
};

// A rounded rectangle of corner radius `radius`, as the drawn controls outline their boxes: from
// the middle of the left edge through arcs tangent at the four corners.
void addRoundedRectPath(platform::GraphicsContext& context, const platform::Rect& rect,
                        double radius);

} // namespace ledrix
