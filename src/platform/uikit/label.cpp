/*
 * Draws and measures text in one font inside a view's bounds, on one line or several. The setters
 * store a value and ask for a redraw through changed(); measuring waits until the label is drawn
 * or a caller asks for a size. drawRect passes the text area to drawTextInRect, which measures
 * with textRectForBounds and then places the text, with any shadow beneath. sizeThatFits and
 * isTruncated measure the stored text on their own, without needing a drawing first.
 */
#include "platform/uikit/label.h"

#include "platform/graphics/text.h"

#include <algorithm>
#include <cmath>

namespace platform {

Label::Label(const Rect& frame) : View(frame), font_(Font::systemFontOfSize(17)) {
    setBackgroundColor(Color::whiteColor());
    setUserInteractionEnabled(false);
    // The text is laid out for the current bounds, so a resize has to draw again instead of
    // stretching the old drawing.
    setContentMode(ContentMode::Redraw);
}

// Asks for a redraw only and leaves the frame alone: after a longer text, the caller resizes the
// label, for instance from sizeThatFits.
void Label::changed() {
    setNeedsDisplay();
}

void Label::setText(std::string text) {
    if (text == text_)
        return;
    text_ = std::move(text);
    changed();
}

void Label::setFont(const Font& font) {
    font_ = font;
    changed();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    changed();
}

void Label::setHighlightedTextColor(std::optional<Color> color) {
    highlightedTextColor_ = std::move(color);
    changed();
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    changed();
}

void Label::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    changed();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    changed();
}

void Label::setNumberOfLines(int lines) {
    // Zero stands for no line limit, and a negative count is stored as zero.
    numberOfLines_ = std::max(0, lines);
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    changed();
}

void Label::setMinimumFontSize(double size) {
    minimumFontSize_ = size;
    changed();
}

void Label::setBaselineAdjustment(BaselineAdjustment adjustment) {
    baselineAdjustment_ = adjustment;
    changed();
}

void Label::setShadowColor(std::optional<Color> color) {
    shadowColor_ = std::move(color);
    changed();
}

void Label::setShadowOffset(Size offset) {
    shadowOffset_ = offset;
    changed();
}

// Starts from the full size and lets sizeWithFont overwrite it through the pointer; the measured
// size itself is dropped.
double Label::fittedFontSize(double width) const {
    double actual = font_.pointSize();
    sizeWithFont(text_, font_, minimumFontSize_, &actual, width, lineBreakMode_);
    return actual;
}

// Gives the size the text takes, at the origin of the bounds. Alignment and vertical centring are
// left to drawTextInRect.
Rect Label::textRectForBounds(const Rect& bounds, int lines) const {
    if (text_.empty())
        return {bounds.origin, Size{0, 0}};
    Size size;
    if (lines == 1) {
        if (adjustsFontSize_ && minimumFontSize_ > 0)
            size = sizeWithFont(text_, font_, minimumFontSize_, nullptr, bounds.size.width,
                                lineBreakMode_);
        else
            size = sizeWithFont(text_, font_, bounds.size.width, lineBreakMode_);
    } else {
        // With a 20-point line height and a limit of 2, bounds 100 high allow 40 points and bounds
        // 30 high allow 30. The measuring call below raises this to at least one line height.
        const double height = lines > 0 ? std::min(bounds.size.height, lines * font_.lineHeight())
                                        : bounds.size.height;
        size = sizeWithFont(text_, font_,
                            Size{bounds.size.width, std::max(height, font_.lineHeight())},
                            lineBreakMode_);
    }
    // Measured widths are whole points and may pass a fractional bounds width; the cap keeps the
    // alignment offsets in drawTextInRect from going negative.
    size.width = std::min(size.width, bounds.size.width);
    return {bounds.origin, size};
}

void Label::drawTextInRect(GraphicsContext& context, const Rect& rect) {
    if (text_.empty())
        return;
    const Color color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    auto paint = [&](const Color& c, double dx, double dy) {
        // Disabled text is drawn at half its alpha, 0.8 becoming 0.4, and the shadow fades the
        // same way.
        context.setFillColor(enabled_ ? c : c.withAlphaComponent(c.alpha * 0.5));
        const Rect r = rect.offsetBy(dx, dy);
        if (numberOfLines_ == 1) {
            // Vertically centred one line, placed by the alignment within the width.
            const Size used = textRectForBounds(Rect{0, 0, r.size.width, r.size.height}, 1).size;
            // For a 60-point text in a 100-point rect, centring moves x by 20 and right alignment
            // by 40.
            double x = r.origin.x;
            if (alignment_ == TextAlignment::Center)
                x += (r.size.width - used.width) / 2;
            else if (alignment_ == TextAlignment::Right)
                x += r.size.width - used.width;
            double y = r.origin.y + (r.size.height - used.height) / 2;
            if (adjustsFontSize_ && minimumFontSize_ > 0) {
                // The line is placed as the full-size line would be; the drawing moves a shrunk
                // line onto that line's baseline or centre.
                y = r.origin.y + (r.size.height - sizeWithFont(text_, font_).height) / 2;
                double actual = 0;
                context.drawAtPoint(text_, {x, y}, r.size.width - (x - r.origin.x), font_,
                                    minimumFontSize_, &actual, lineBreakMode_, baselineAdjustment_);
            } else {
                context.drawAtPoint(text_, {x, y}, r.size.width - (x - r.origin.x), font_,
                                    lineBreakMode_);
            }
            return;
        }
        const Size used =
            textRectForBounds(Rect{0, 0, r.size.width, r.size.height}, numberOfLines_).size;
        // Text taller than the rect starts at its top edge: 20 points in a 12-point rect would
        // otherwise start 4 points above it.
        const double y = r.origin.y + std::max(0.0, (r.size.height - used.height) / 2);
        // The full width is passed on, since here drawInRect applies the alignment.
        context.drawInRect(text_, Rect{r.origin.x, y, r.size.width, used.height}, font_,
                           lineBreakMode_, alignment_);
    };
    // Painted before the text so that the text covers it; a highlighted label has no shadow.
    if (shadowColor_ && !highlighted_)
        paint(*shadowColor_, shadowOffset_.width, shadowOffset_.height);
    paint(color, 0, 0);
}

void Label::drawRect(GraphicsContext& context, const Rect&) {
    drawTextInRect(context, textAreaForBounds(bounds()));
}

// One line is measured at the full font size whatever size is offered, so the result can be wider
// than asked. For several lines the offered height is ignored, and a width of zero or less counts
// as unlimited.
Size Label::sizeThatFits(Size size) const {
    if (text_.empty())
        return {0, 0};
    if (numberOfLines_ == 1)
        return sizeWithFont(text_, font_);
    const double width = size.width > 0 ? size.width : 1e6;
    const double height = numberOfLines_ > 0 ? numberOfLines_ * font_.lineHeight() : 1e6;
    return sizeWithFont(text_, font_, Size{width, height}, lineBreakMode_);
}

bool Label::isTruncated() const {
    if (text_.empty())
        return false;
    const Rect area = textAreaForBounds(bounds());
    // Measured sizes are whole points: a text fits a width that rounds up to its size.
    const double width = std::ceil(area.size.width - 1e-4);
    if (numberOfLines_ == 1) {
        // A line that shrinks is judged at its fitted size, so it counts as truncated only if it
        // is still too wide after shrinking.
        const Font font = adjustsFontSize_ && minimumFontSize_ > 0
                              ? font_.fontWithSize(fittedFontSize(area.size.width))
                              : font_;
        return sizeWithFont(text_, font).width > width;
    }
    const bool truncating = lineBreakMode_ == LineBreakMode::HeadTruncation ||
                            lineBreakMode_ == LineBreakMode::MiddleTruncation ||
                            lineBreakMode_ == LineBreakMode::TailTruncation;
    if (truncating || lineBreakMode_ == LineBreakMode::Clip) {
        // These modes keep words whole: a word wider than the line is shortened or cut.
        std::size_t begin = 0;
        // Walks the words between spaces and line breaks. For "ab cd" the ranges are 0 to 2 and 3
        // to 5, then begin becomes 6 and the loop ends; neighbouring separators give an empty
        // range, which is skipped.
        while (begin < text_.size()) {
            const std::size_t end = std::min(text_.find_first_of(" \n", begin), text_.size());
            if (end > begin &&
                sizeWithFont(std::string_view(text_).substr(begin, end - begin), font_).width >
                    width)
                return true;
            begin = end + 1;
        }
    }
    const double allowed = numberOfLines_ > 0
                               ? std::min(area.size.height, numberOfLines_ * font_.lineHeight())
                               : area.size.height;
    // Measured with word wrap and almost unlimited height, whatever the label's own mode, to get
    // the height of the whole text.
    const double needed =
        sizeWithFont(text_, font_, Size{area.size.width, 1e6}, LineBreakMode::WordWrap).height;
    // Half a point of slack absorbs small differences. With 20-point lines and 40 allowed, two
    // lines fit and a third, needing 60, is truncated.
    return needed > std::max(allowed, font_.lineHeight()) + 0.5;
}

void Label::describe(ViewDescription& description) const {
    // Has to run first: the erase below can only remove a state that is already in the list.
    View::describe(description);
    if (isTruncated())
        description.states.push_back("truncated");
    std::erase(description.states, std::string("no-touch")); // labels never take touches
    if (!text_.empty())
        description.texts.push_back(text_);
    if (!enabled_)
        description.states.push_back("disabled");
}

} // namespace platform
