// PrintView: a stamp laid over an imported-transaction row, a rounded frame tilted by 5 degrees
// with a bold word in one colour. The owner sets the word and colour and requests the redraw.
//
// UIBaseContainerFrame: an empty base view with a screen delegate and three hooks for views that
// hold a screen's content.
#pragma once

#include "platform/graphics/color.h"
#include "platform/uikit/view.h"

#include <memory>
#include <string>

namespace ledrix {

class UIBaseViewController;

class PrintView : public platform::View {
public:
    explicit PrintView(const platform::Rect& frame = {});

    const std::string& printText() const { return printText_; }
    void setPrintText(std::string text) { printText_ = std::move(text); }
    const platform::Color& printColor() const { return printColor_; }
    void setPrintColor(const platform::Color& color) { printColor_ = color; }

    // The stamp's frame in `rect` before the tilt.
    static platform::Rect stampRect(const platform::Rect& rect);
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "PrintView"; }
    void describe(platform::ViewDescription& description) const override;

private:
    std::string printText_;
    platform::Color printColor_ = platform::Color::clearColor();
};

class UIBaseContainerFrame : public platform::View {
public:
    explicit UIBaseContainerFrame(const platform::Rect& frame = {}) : platform::View(frame) {
        setBackgroundColor(platform::Color::clearColor());
    }
    virtual void reload() {}
    virtual void addItem() {}
    virtual void loadData() {}
    std::shared_ptr<UIBaseViewController> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIBaseViewController> delegate) {
        delegate_ = std::move(delegate);
    }

private:
    std::weak_ptr<UIBaseViewController> delegate_;
};

} // namespace ledrix
