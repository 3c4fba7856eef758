/*
 * Implements a control whose title, colours, image and background are picked by its state. The
 * per-state setters store values in maps and only mark the button for layout or display;
 * layoutSubviews later reads the current values through lookup and hands them to the label and the
 * image view, while drawRect paints the background image or the shape of the button's type. The
 * image and title rectangles are computed separately but from the same block formula, so a change
 * to one has to be made in the other. State changes arrive through stateDidChange, which also
 * shows or removes the touch glow.
 */
#include "platform/uikit/button.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <algorithm>

namespace platform {
namespace {

const Color kRoundedTitleColor = Color::rgba(0.22, 0.33, 0.53);
const Color kRoundedBorderColor = Color::rgba(0.45, 0.49, 0.56);
const Color kRoundedHighlightColor = Color::rgba(0.02, 0.45, 0.93);

// The soft light under a finger on a button that shows touches.
class TouchGlowView : public View {
public:
    using View::View;
    // Fades from nearly solid white at the centre to fully clear at half the shorter side, so the
    // light ends inside the view without a visible edge.
    void drawRect(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        const double radius = std::min(b.size.width, b.size.height) / 2;
        context.drawRadialGradient(Gradient::twoColor(Color::white(1, 0.85), Color::white(1, 0)),
                                   b.center(), 0, b.center(), radius);
    }
};

// The drawn circle of the information, detail and add buttons, in points with its margin.
constexpr double kSystemGlyphSide = 22;

// The smallest size of each type, used both as the initial frame and as the lower limit in
// sizeThatFits. Custom and rounded buttons have none, so buttonWithType returns them with an empty
// frame that the caller has to set.
Size defaultSizeFor(ButtonType type) {
    switch (type) {
    case ButtonType::DetailDisclosure:
    case ButtonType::InfoLight:
    case ButtonType::InfoDark:
    case ButtonType::ContactAdd:
        return {18, 19};
    default:
        return {0, 0};
    }
}

} // namespace

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    return std::make_shared<Button>(Rect{Point{}, defaultSizeFor(type)}, type);
}

Button::Button(const Rect& frame, ButtonType type)
    : Control(frame), type_(type), titleLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
    // The button must not claim to cover its bounds: rounded corners, round glyphs and custom
    // buttons leave parts of it undrawn.
    setOpaque(false);
    titleLabel_->setBackgroundColor(Color::clearColor());
    titleLabel_->setFont(Font::boldSystemFontOfSize(15));
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    // Both parts stay hidden until layoutSubviews finds something to show in them.
    titleLabel_->setHidden(true);
    imageView_->setHidden(true);
    // The image view goes in first, so the title lies above it where the two overlap.
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (type == ButtonType::RoundedRect) {
        setTitleColor(kRoundedTitleColor, ControlStateNormal);
        // The highlighted rounded button is filled with blue, on which the normal title colour
        // would be hard to read.
        setTitleColor(Color::whiteColor(), ControlStateHighlighted);
    } else {
        setTitleColor(Color::whiteColor(), ControlStateNormal);
    }
    // ContactAdd is not in this list, so it has no glow unless the caller turns it on.
    if (type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
        type == ButtonType::DetailDisclosure)
        showsTouch_ = true;
}

// Looks for the exact combination of state bits first, then for selected if that bit is set, then
// for normal. With values for normal and selected only, highlighted plus selected gives the
// selected value and highlighted alone gives the normal one. The result is empty when none of
// these is stored.
template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
    if (auto it = values.find(state); it != values.end())
        return it->second;
    // Highlighted-and-selected falls back to selected, then to normal.
    if (state & ControlStateSelected) {
        if (auto it = values.find(ControlStateSelected); it != values.end())
            return it->second;
    }
    if (auto it = values.find(ControlStateNormal); it != values.end())
        return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    // No title removes the entry, so the state falls back to another one's title. An empty string
    // is stored instead, and so hides the title in that state.
    if (title)
        titles_[state] = *title;
    else
        titles_.erase(state);
    setNeedsLayout();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    return lookup(titles_, state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    setNeedsLayout();
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
    return lookup(titleColors_, state);
}

void Button::setTitleShadowColor(std::optional<Color> color, unsigned state) {
    if (color)
        shadowColors_[state] = *color;
    else
        shadowColors_.erase(state);
    setNeedsLayout();
}

std::optional<Color> Button::titleShadowColorForState(unsigned state) const {
    return lookup(shadowColors_, state);
}

void Button::setImage(std::shared_ptr<const Image> image, unsigned state) {
    // A null image is never stored; it removes the entry and brings the fallback back.
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    setNeedsLayout();
}

std::shared_ptr<const Image> Button::imageForState(unsigned state) const {
    // A state without any image and an empty map both come out as a null pointer, which callers
    // test for.
    return lookup(images_, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
    if (image)
        backgrounds_[state] = std::move(image);
    else
        backgrounds_.erase(state);
    // The background is painted by drawRect and has no part in the layout, so a redraw is enough.
    setNeedsDisplay();
}

std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgrounds_, state).value_or(nullptr);
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts) {
    adjustsImageWhenHighlighted_ = adjusts;
    setNeedsLayout();
}

void Button::setReversesTitleShadowWhenHighlighted(bool reverses) {
    reversesShadow_ = reverses;
    setNeedsLayout();
}

void Button::stateDidChange() {
    Control::stateDidChange();
    updateGlow();
}

// Brings the glow in line with the highlighted state. The view exists only while it is shown: it
// is created on the first highlighted update, reused and centred again on later ones, and dropped
// when the highlight ends.
void Button::updateGlow() {
    const bool show = showsTouch_ && isHighlighted();
    if (!show) {
        if (glow_)
            glow_->removeFromSuperview();
        glow_.reset();
        return;
    }
    if (!glow_) {
        // The size is fixed and doesn't follow the button's. Around a button of 18 by 19 the glow
        // reaches 11 past the left and right sides.
        glow_ = std::make_shared<TouchGlowView>(Rect{0, 0, 40, 40});
        // The glow lies over the button, so it must not take the touches meant for it.
        glow_->setUserInteractionEnabled(false);
        glow_->setOpaque(false);
    }
    const Rect b = bounds();
    glow_->setCenter(b.center());
    addSubview(glow_);
}

// Measures the whole title in the label's font with no limit on the width; the rectangle methods
// cut it to the room there is. A missing or empty title takes no room.
Size Button::titleSize() const {
    auto title = currentTitle();
    if (!title || title->empty())
        return {0, 0};
    return sizeWithFont(*title, titleLabel_->font());
}

Size Button::imageSize() const {
    auto image = currentImage();
    return image ? image->size() : Size{0, 0};
}

Rect Button::contentRectForBounds(const Rect& bounds) const {
    return bounds.inset(contentInsets_);
}

namespace {

// Places a block of `size` in `area` by the alignments.
Rect placeBlock(Size size, const Rect& area, ContentHorizontalAlignment h,
                ContentVerticalAlignment v) {
    // Starts at the left and top, which is why those two cases change nothing. A block 60 wide in
    // an area 100 wide at x 10 goes to 30 when centred and to 50 when aligned right. Fill
    // stretches the block, the others keep its size, so a centred block that is too large sticks
    // out equally on both sides.
    Rect r{area.origin, size};
    switch (h) {
    case ContentHorizontalAlignment::Center:
        r.origin.x = area.origin.x + (area.size.width - size.width) / 2;
        break;
    case ContentHorizontalAlignment::Right:
        r.origin.x = area.origin.x + area.size.width - size.width;
        break;
    case ContentHorizontalAlignment::Fill:
        r.size.width = area.size.width;
        break;
    case ContentHorizontalAlignment::Left:
        break;
    }
    switch (v) {
    case ContentVerticalAlignment::Center:
        r.origin.y = area.origin.y + (area.size.height - size.height) / 2;
        break;
    case ContentVerticalAlignment::Bottom:
        r.origin.y = area.origin.y + area.size.height - size.height;
        break;
    case ContentVerticalAlignment::Fill:
        r.size.height = area.size.height;
        break;
    case ContentVerticalAlignment::Top:
        break;
    }
    return r;
}

} // namespace

// Image and title form one block placed by the alignments. Each part's insets shrink the area
// its copy of the block is placed in, so an inset moves the part without scaling it.
Rect Button::imageRectForContentRect(const Rect& content) const {
    const Size image = imageSize();
    const Size title = titleSize();
    // With centred content an inset on one side moves the image by half its value: a left inset of
    // 10 moves the middle of the area by 5.
    const Rect area = content.inset(imageInsets_);
    // The image keeps its width and the title gets what is left. In an area of 100, an image of 30
    // leaves 70 for a title of 90; an image wider than the area leaves 0, not a negative width.
    const double titleWidth = std::min(title.width, std::max(0.0, area.size.width - image.width));
    const Size block{image.width + titleWidth, std::max(image.height, title.height)};
    const Rect placed =
        placeBlock(block, area, contentHorizontalAlignment(), contentVerticalAlignment());
    Rect r{placed.origin.x, placed.origin.y + (placed.size.height - image.height) / 2, image.width,
           image.height};
    // Vertical fill stretches the image to the height of the area, while the title keeps its own
    // height and is centred.
    if (contentVerticalAlignment() == ContentVerticalAlignment::Fill)
        r = {r.origin.x, area.origin.y, image.width, area.size.height};
    // The image is stretched sideways only when it is alone; beside a title it keeps its width and
    // the title takes the rest.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill && title.width == 0)
        r = {area.origin.x, r.origin.y, area.size.width, r.size.height};
    return r;
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    const Size image = imageSize();
    const Size title = titleSize();
    // Repeats the block of imageRectForContentRect in the area left by the title's insets. With
    // equal insets for both parts the title therefore begins exactly where the image ends.
    const Rect area = content.inset(titleInsets_);
    const double titleWidth = std::min(title.width, std::max(0.0, area.size.width - image.width));
    const Size block{image.width + titleWidth, std::max(image.height, title.height)};
    const Rect placed =
        placeBlock(block, area, contentHorizontalAlignment(), contentVerticalAlignment());
    Rect r{placed.origin.x + image.width, placed.origin.y + (placed.size.height - title.height) / 2,
           titleWidth, title.height};
    // The label takes all the room beside the image, even when its text is shorter.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill)
        r.size.width = std::max(0.0, area.size.width - image.width);
    return r;
}

void Button::layoutSubviews() {
    const unsigned s = state();
    const Rect content = contentRectForBounds(bounds());

    auto image = currentImage();
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    // A custom button's image darkens under the finger unless told not to.
    imageView_->setAlpha(isHighlighted() && adjustsImageWhenHighlighted_ &&
                                 !images_.count(ControlStateHighlighted) && image
                             ? 0.6
                             : 1);
    // Comes after the highlight's alpha so that it wins: a disabled button shows its image at 0.5
    // in either case.
    if (!isEnabled() && image)
        imageView_->setAlpha(0.5);
    imageView_->setFrame(imageRectForContentRect(content));

    auto title = currentTitle();
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setHidden(!title || title->empty());
    // White is used when neither this state nor its fallbacks have a colour.
    titleLabel_->setTextColor(titleColorForState(s).value_or(Color::whiteColor()));
    auto shadow = titleShadowColorForState(s);
    titleLabel_->setShadowColor(shadow);
    if (shadow && reversesShadow_ && isHighlighted()) {
        const Size o = titleLabel_->shadowOffset();
        titleLabel_->setShadowOffset({-o.width, -o.height});
    }
    titleLabel_->setFrame(titleRectForContentRect(content));
    titleLabel_->setEnabled(isEnabled());
    // Keeps the glow above the image and the title.
    if (glow_)
        bringSubviewToFront(glow_.get());
}

void Button::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    // A background image, stretched to the bounds, replaces the type's own shape completely, even
    // for a rounded button.
    if (auto background = currentBackgroundImage()) {
        context.drawImage(*background, b);
        return;
    }
    switch (type_) {
    case ButtonType::RoundedRect: {
        // Half of the border's width of 1 lies outside the path, so the inset of 0.5 keeps the
        // whole border within the bounds.
        const Rect r = b.insetBy(0.5, 0.5);
        // Small buttons get a smaller radius so that opposite corners don't overlap: at a height
        // of 12 the path is 11 high and the radius 5.5.
        const double radius = std::min(9.0, std::min(r.size.width, r.size.height) / 2);
        context.beginPath();
        context.moveToPoint(r.minX(), r.midY());
        context.addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), radius);
        context.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.midY(), radius);
        context.addArcToPoint(r.maxX(), r.maxY(), r.midX(), r.maxY(), radius);
        context.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.midY(), radius);
        context.closePath();
        context.setFillColor(isHighlighted() ? kRoundedHighlightColor : Color::whiteColor());
        context.setStrokeColor(kRoundedBorderColor);
        context.setLineWidth(1);
        context.drawPath(PathDrawingMode::FillStroke);
        return;
    }
    case ButtonType::InfoLight:
    case ButtonType::InfoDark:
    case ButtonType::DetailDisclosure:
    case ButtonType::ContactAdd: {
        // The system glyphs keep their own size: a larger frame only widens the area that takes
        // touches, the circle stays centred in it.
        const double side = std::min(std::min(b.size.width, b.size.height), kSystemGlyphSide) - 2;
        // A frame of 40 by 40 gives a circle of 20 at (10, 10); the default 18 by 19 gives one of
        // 16 at (1, 1.5).
        const Rect circle{b.midX() - side / 2, b.midY() - side / 2, side, side};
        const bool dark = type_ == ButtonType::InfoDark;
        const Color ink = dark ? Color::white(0.2) : Color::whiteColor();
        if (type_ == ButtonType::DetailDisclosure || type_ == ButtonType::ContactAdd) {
            context.setFillColor(Color::rgba(0.14, 0.44, 0.86));
            context.fillEllipseInRect(circle);
        }
        context.setStrokeColor(ink);
        context.setLineWidth(1.5);
        // The inset is half the line width, which keeps the ring inside the circle.
        context.strokeEllipseInRect(circle.insetBy(0.75, 0.75));
        context.setFillColor(ink);
        context.setStrokeColor(ink);
        const double cx = circle.midX(), cy = circle.midY();
        if (type_ == ButtonType::ContactAdd) {
            context.setLineWidth(2);
            // Each pair of points is one stroke: first the horizontal bar, then the vertical one.
            const Point plus[4] = {
                {cx - side / 4, cy}, {cx + side / 4, cy}, {cx, cy - side / 4}, {cx, cy + side / 4}};
            context.strokeLineSegments(plus);
        } else if (type_ == ButtonType::DetailDisclosure) {
            context.setLineWidth(2);
            context.beginPath();
            context.moveToPoint(cx - side / 8, cy - side / 4);
            context.addLineToPoint(cx + side / 8, cy);
            context.addLineToPoint(cx - side / 8, cy + side / 4);
            context.strokePath();
        } else {
            // The letter i: a dot and a stem.
            context.fillEllipseInRect({cx - 1.25, circle.minY() + side * 0.2, 2.5, 2.5});
            context.fillRect({cx - 1, cy - side * 0.08, 2, side * 0.36});
        }
        return;
    }
    case ButtonType::Custom:
        break;
    }
}

// Ignores the proposed size. An image of 20 by 20, a title of 40 by 18 and content insets of 5 on
// each side give 70 by 30; a background of 80 by 24 raises that to 80 by 30. The image's and
// title's own insets don't count, as they only move the parts.
Size Button::sizeThatFits(Size) const {
    const Size image = imageSize(), title = titleSize();
    Size s{image.width + title.width + contentInsets_.left + contentInsets_.right,
           std::max(image.height, title.height) + contentInsets_.top + contentInsets_.bottom};
    if (auto background = currentBackgroundImage()) {
        s.width = std::max(s.width, background->size().width);
        s.height = std::max(s.height, background->size().height);
    }
    const Size least = defaultSizeFor(type_);
    return {std::max(s.width, least.width), std::max(s.height, least.height)};
}

void Button::describe(ViewDescription& description) const {
    Control::describe(description);
    if (auto title = currentTitle(); title && !title->empty())
        description.texts.push_back(*title);
}

} // namespace platform
