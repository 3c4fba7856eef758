// The help overlay and the buttons that draw themselves.
//
// UIHelpView darkens a screen with a radial shade and shows a cream panel (`inset`) with a title,
// a read-only help text, a round close button at the panel's top right and an outlined button at
// its bottom, hidden until asked for:
//
//   auto help = std::make_shared<UIHelpView>(view()->bounds(), platform::Rect{20, 60, 280, 300});
//   help->setText(helpText);
//   help->addCloseTarget([weak](platform::Control&) { ... remove the overlay ... });
//
// CloseHelpButton (a circled cross), BlackButton (a white-rimmed text button), UIHelpButton (a
// circled "?") and GlassButton (an orange-red rounded button with a white rim and a highlight
// under the finger) draw themselves. UISyncButton, the bank-download button, is in
// sync_button.h.
#pragma once

#include "platform/graphics/color.h"
#include "platform/uikit/button.h"
#include "platform/uikit/control.h"
#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class TextView;
}

namespace ledrix {

class CloseHelpButton : public platform::Button {
public:
    explicit CloseHelpButton(const platform::Rect& frame = {});
    bool isWhite() const { return isWhite_; }
    void setIsWhite(bool white);
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "CloseHelpButton"; }

private:
    bool isWhite_ = false;
};

class BlackButton : public platform::Button {
public:
    explicit BlackButton(const platform::Rect& frame = {});
    const std::string& buttonText() const { return buttonText_; }
    void setButtonText(std::string text);
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "BlackButton"; }
    void describe(platform::ViewDescription& description) const override;

private:
    std::string buttonText_;
};

class UIHelpButton : public platform::Button {
public:
    explicit UIHelpButton(const platform::Rect& frame = {});
    const platform::Color& color() const { return color_; }
    void setColor(const platform::Color& color);
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "UIHelpButton"; }

private:
    platform::Color color_ = platform::Color::whiteColor();
};

class GlassButton : public platform::Control {
public:
    // The dark highlight.
    GlassButton(const platform::Rect& frame, std::string text);
    // The light highlight.
    static std::shared_ptr<GlassButton> withLightHighlight(const platform::Rect& frame,
                                                           std::string text);

    platform::Point touchPoint() const { return touchPoint_; }
    const platform::Color& highlightColor() const { return highlightColor_; }
    void setHighlightColor(const platform::Color& color) { highlightColor_ = color; }
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "GlassButton"; }
    void describe(platform::ViewDescription& description) const override;

private:
    void followTouch(const platform::TouchSet& touches);

    platform::Point touchPoint_;
    platform::Color highlightColor_ = platform::Color::rgba(0, 0, 0, 0.15);
    std::string text_;
};

class UIHelpView : public platform::View {
public:
    UIHelpView(const platform::Rect& frame, const platform::Rect& inset);

    const platform::Rect& inset() const { return inset_; }
    const std::shared_ptr<CloseHelpButton>& closeHelpButton() const { return closeHelpButton_; }
    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    const std::shared_ptr<BlackButton>& blackButton() const { return blackButton_; }

    std::string text() const;
    void setText(std::string text);
    // The title set, else "HelpTipTitle" in the language shown now (a help view kept by a screen
    // outlives a language change).
    std::string title() const;
    void setTitle(std::string title);
    void flashScrollIndicators();
    void addCloseTarget(platform::Control::Action action, unsigned events,
                        const void* owner = nullptr);
    // Shows the bottom button with `text`; the help text gives it 40 points.
    void showBlackButtonWithText(std::string text);
    void addBlackButtonTarget(platform::Control::Action action, unsigned events,
                              const void* owner = nullptr);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    // The panel keeps its margins when the overlay is given another frame (the table it covers
    // was resized), so it never reaches past the overlay's bottom.
    void layoutSubviews() override;
    std::string className() const override { return "UIHelpView"; }
    void describe(platform::ViewDescription& description) const override;

private:
    void placePanel();

    platform::Rect inset_;
    // The panel's distance from the right and bottom edges of the overlay.
    double rightMargin_ = 0;
    double bottomMargin_ = 0;
    std::shared_ptr<CloseHelpButton> closeHelpButton_;
    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<BlackButton> blackButton_;
    std::optional<std::string> title_;
};

} // namespace ledrix
