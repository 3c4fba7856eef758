// A label: read-only text in a font and colour, aligned, on one line or wrapped over several,
// truncated or shrunk to fit its width, with an optional shadow. The text is centred vertically
// in the bounds. A label redraws when its size changes and takes no touches.
//
//   auto title = std::make_shared<platform::Label>(platform::Rect{80, 10, 160, 28});
//   title->setText("Accounts");
//   title->setFont(platform::Font::boldSystemFontOfSize(16));
//   title->setTextAlignment(platform::TextAlignment::Center);
//   title->setBackgroundColor(platform::Color::clearColor());
//
// Colours may be patterns (an image tiled under the text), as the drawing context supports.
#pragma once

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/uikit/view.h"

#include <optional>
#include <string>

namespace platform {

class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // 0 means as many lines as fit.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);
    BaselineAdjustment baselineAdjustment() const { return baselineAdjustment_; }
    void setBaselineAdjustment(BaselineAdjustment adjustment);
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);

    // The rectangle the text takes in `bounds` with at most `lines` lines (0: no limit).
    virtual Rect textRectForBounds(const Rect& bounds, int lines) const;
    // The part of `bounds` the text is drawn in (all of it, unless a subclass keeps clear of
    // something beside it).
    virtual Rect textAreaForBounds(const Rect& bounds) const { return bounds; }
    virtual void drawTextInRect(GraphicsContext& context, const Rect& rect);

    // Whether the text drawn in the bounds loses some of it: cut or shortened with "…" at the
    // width (after shrinking as far as allowed), a word shortened, or lines left out. Within half a
    // point, as sizes are measured in whole points. The view tree lists such a label as
    // "truncated".
    bool isTruncated() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void describe(ViewDescription& description) const override;

private:
    void changed();
    // The font size a shrinking one-line label uses in `width`.
    double fittedFontSize(double width) const;

    std::string text_;
    Font font_;
    Color textColor_ = Color::blackColor();
    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    int numberOfLines_ = 1;
    bool adjustsFontSize_ = false;
    double minimumFontSize_ = 0;
    BaselineAdjustment baselineAdjustment_ = BaselineAdjustment::AlignBaselines;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
};

} // namespace platform
