/*
 * Draws a row of equally wide text segments and lets a touch pick one. There are no subviews:
 * drawRect paints everything from items_ and selectedIndex_. A touch on another segment goes
 * through setSelectedIndex, which passes the index to the delegate and requests a redraw, and then
 * sends the value-changed event.
 */
#include "ui/custom_segmented_control.h"

#include "ui/ui_configuration.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/touch.h"

namespace ledrix {

UICustomSegmentedControl::UICustomSegmentedControl(const platform::Rect& frame)
    : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
}

// The delegate is called first, while selectedIndex_ still holds the old value. The index is not
// checked, and no control event is sent from here.
void UICustomSegmentedControl::setSelectedIndex(int index) {
    if (delegate_)
        delegate_->setSelectedIndex(index);
    selectedIndex_ = index;
    setNeedsDisplay();
}

void UICustomSegmentedControl::drawRect(platform::GraphicsContext& context,
                                        const platform::Rect& rect) {
    const double w = rect.size.width;
    const double h = rect.size.height;
    const int n = static_cast<int>(items_.size());
    auto normal = platform::Image::imageNamed("button.png");
    auto highlighted = platform::Image::imageNamed("buttonHighlighted.png");
    auto divider = platform::Image::imageNamed("liniaVert.png");
    if (normal)
        normal = normal->stretchableImage(15, 0);
    if (highlighted)
        highlighted = highlighted->stretchableImage(15, 0);
    const platform::Rect whole{0, 0, w, h};
    // An index outside the items means no selection. This also catches an empty list, so w / n
    // below never divides by zero.
    if (selectedIndex_ < 0 || selectedIndex_ >= n) {
        if (normal)
            context.drawImage(*normal, whole);
    } else {
        const platform::Rect segment{selectedIndex_ * w / n, 0, w / n, h};
        context.saveGState();
        context.beginPath();
        context.addRect(whole);
        context.addRect(segment);
        // The segment lies in both rectangles, so the even-odd rule cuts it out. With w = 300, n =
        // 3 and index 1, the normal picture skips 100 to 200.
        context.eoClip();
        if (normal)
            context.drawImage(*normal, whole);
        // Drops the clip before the next one: clips intersect, and nothing would be left of the
        // segment.
        context.restoreGState();
        context.saveGState();
        context.clipToRect(segment);
        // Drawn at full width, so its end caps fall at the control's ends and not at the
        // segment's.
        if (highlighted)
            context.drawImage(*highlighted, whole);
        context.restoreGState();
    }
    // Only the n - 1 inner borders get a divider, one point to their left.
    for (int i = 1; i < n && divider; ++i)
        context.drawImageAtPoint(*divider, {w / n * i - 1, 0});
    const platform::Font font = platform::Font::boldSystemFontOfSize(13);
    for (int i = 0; i < n; ++i) {
        const std::string& item = items_[static_cast<std::size_t>(i)];
        const double textHeight = platform::sizeWithFont(item, font).height;
        context.setFillColor(i == selectedIndex_ ? UIConfiguration::systemWhiteColor()
                                                 : platform::Color::rgba255(60, 60, 60));
        context.drawInRect(item, {w / n * i, (h - textHeight) / 2, w / n, textHeight}, font,
                           platform::LineBreakMode::TailTruncation,
                           platform::TextAlignment::Center);
    }
}

// Selects when the touch begins, using one touch of the set. A touch on the selected segment
// changes nothing and sends no event.
void UICustomSegmentedControl::touchesBegan(const platform::TouchSet& touches,
                                            const platform::Event& event) {
    platform::Control::touchesBegan(touches, event);
    const int n = static_cast<int>(items_.size());
    if (touches.empty() || n == 0)
        return;
    const platform::Point point = (*touches.begin())->locationInView(this);
    const platform::Rect b = bounds();
    for (int i = 0; i < n; ++i) {
        const platform::Rect segment{i * b.size.width / n, b.origin.y, b.size.width / n,
                                     b.size.height};
        if (segment.contains(point) && i != selectedIndex_) {
            // Set before the event goes out, so its handlers read the new index.
            setSelectedIndex(i);
            sendActionsForControlEvents(platform::ControlEventValueChanged);
            return;
        }
    }
}

void UICustomSegmentedControl::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    for (const auto& item : items_)
        description.texts.push_back(item);
    description.states.push_back("selected=" + std::to_string(selectedIndex_));
}

} // namespace ledrix
