/*
 * Keeps a row of segments and turns touches into a selection. Layout is not stored: rectForSegment
 * works it out from the bounds and the segment widths, and both hit testing and drawing go through
 * it, so they agree on where a segment lies. Indices are checked with validIndex, and setters
 * ignore a bad one, apart from setSelectedSegmentIndex, which then clears the selection. Inserting
 * and removing shift selected_ so that it keeps pointing at the same segment.
 */
#include "platform/uikit/segmented_control.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"

#include <algorithm>

namespace platform {

SegmentedControl::SegmentedControl(std::vector<std::string> titles) : Control(Rect{0, 0, 0, 44}) {
    setOpaque(false);
    for (auto& title : titles)
        segments_.push_back({std::move(title), nullptr, true, 0});
    // The base class starts with no width because the titles are not counted until now. Each
    // segment gets 80 points, so three titles make 240, and an empty list still gets 80.
    setFrame({0, 0, 80.0 * std::max<std::size_t>(1, segments_.size()), 44});
}

SegmentedControl::SegmentedControl(const Rect& frame) : Control(frame) {
    setOpaque(false);
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // An index out of range, -1 included, clears the selection.
    selected_ = validIndex(index) ? index : kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(std::optional<Color> color) {
    tint_ = std::move(color);
    setNeedsDisplay();
}

void SegmentedControl::setTitle(const std::string& title, int segment) {
    if (!validIndex(segment))
        return;
    segments_[std::size_t(segment)].title = title;
    // A segment shows either a title or an image, so setting one drops the other; setImage does
    // the reverse.
    segments_[std::size_t(segment)].image.reset();
    setNeedsDisplay();
}

std::optional<std::string> SegmentedControl::titleForSegmentAtIndex(int segment) const {
    // An image segment and an index out of range both give an empty result.
    return validIndex(segment) ? segments_[std::size_t(segment)].title : std::nullopt;
}

void SegmentedControl::setImage(std::shared_ptr<const Image> image, int segment) {
    if (!validIndex(segment))
        return;
    segments_[std::size_t(segment)].image = std::move(image);
    segments_[std::size_t(segment)].title.reset();
    setNeedsDisplay();
}

std::shared_ptr<const Image> SegmentedControl::imageForSegmentAtIndex(int segment) const {
    return validIndex(segment) ? segments_[std::size_t(segment)].image : nullptr;
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, int segment, bool) {
    // Out-of-range positions are moved to the nearest end rather than refused: with three
    // segments, 9 appends at 3 and -2 inserts at 0. The animation flag is ignored.
    segment = std::clamp(segment, 0, numberOfSegments());
    segments_.insert(segments_.begin() + segment, Segment{title, nullptr, true, 0});
    // The selected segment moves right when the new one lands at or before it: with 1 selected,
    // inserting at 1 makes the selection 2. No selection, -1, is below every position and stays.
    if (selected_ >= segment)
        ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithImage(std::shared_ptr<const Image> image, int segment,
                                              bool) {
    segment = std::clamp(segment, 0, numberOfSegments());
    segments_.insert(segments_.begin() + segment, Segment{std::nullopt, std::move(image), true, 0});
    if (selected_ >= segment)
        ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(int segment, bool) {
    if (!validIndex(segment))
        return;
    segments_.erase(segments_.begin() + segment);
    // Removing the selected segment leaves none selected, without an event. Removing an earlier
    // one shifts the index: 2 becomes 1 when segment 0 goes.
    if (selected_ == segment)
        selected_ = kNoSegment;
    else if (selected_ > segment)
        --selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, int segment) {
    if (!validIndex(segment))
        return;
    segments_[std::size_t(segment)].enabled = enabled;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int segment) const {
    return validIndex(segment) && segments_[std::size_t(segment)].enabled;
}

void SegmentedControl::setWidth(double width, int segment) {
    if (!validIndex(segment))
        return;
    // A negative width becomes 0, which puts the segment back among those sharing the free space.
    segments_[std::size_t(segment)].width = std::max(0.0, width);
    setNeedsDisplay();
}

double SegmentedControl::widthForSegmentAtIndex(int segment) const {
    return validIndex(segment) ? segments_[std::size_t(segment)].width : 0;
}

Rect SegmentedControl::rectForSegment(int segment) const {
    const Rect b = bounds();
    if (!validIndex(segment))
        return Rect::null();
    // Fixed widths are taken first and the rest is split evenly among segments of width 0. In a
    // 300-point control with widths 100, 0 and 0 the share is 100, so segment 2 starts at 200. If
    // the fixed widths use up the bounds, the share is 0 and the flexible segments vanish.
    double fixed = 0;
    int flexible = 0;
    for (const auto& s : segments_) {
        fixed += s.width;
        flexible += s.width == 0;
    }
    const double share = flexible ? std::max(0.0, b.size.width - fixed) / flexible : 0;
    double x = b.origin.x;
    for (int i = 0; i < segment; ++i)
        x += segments_[std::size_t(i)].width > 0 ? segments_[std::size_t(i)].width : share;
    const double w =
        segments_[std::size_t(segment)].width > 0 ? segments_[std::size_t(segment)].width : share;
    return {x, b.origin.y, w, b.size.height};
}

int SegmentedControl::segmentAtX(double x) const {
    for (int i = 0; i < numberOfSegments(); ++i) {
        const Rect r = rectForSegment(i);
        // The right edge is excluded, so a touch exactly on a border belongs to the segment on its
        // right, and a segment of zero width is never hit.
        if (x >= r.minX() && x < r.maxX())
            return i;
    }
    return kNoSegment;
}

void SegmentedControl::touchesBegan(const TouchSet& touches, const Event& event) {
    Control::touchesBegan(touches, event);
    if (!isEnabled() || touches.empty())
        return;
    const int segment = segmentAtX(touches.front()->locationInView(this).x);
    if (!validIndex(segment) || !segments_[std::size_t(segment)].enabled)
        return;
    // A momentary touch selects the segment for as long as the finger is down, so the handler can
    // read the index during the event. Repeated touches send again, since there is no check
    // against the current selection.
    if (momentary_) {
        highlightedSegment_ = segment;
        selected_ = segment;
        setNeedsDisplay();
        sendActionsForControlEvents(ControlEventValueChanged);
        return;
    }
    if (segment == selected_)
        return;
    // Stored before the event goes out, so that handlers reading selectedSegmentIndex() get the
    // new value.
    selected_ = segment;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void SegmentedControl::touchesEnded(const TouchSet& touches, const Event& event) {
    Control::touchesEnded(touches, event);
    // Only a touch that lit a segment is undone here. The event was already sent on touch-down, so
    // lifting the finger sends nothing more from this code.
    if (momentary_ && highlightedSegment_ != kNoSegment) {
        highlightedSegment_ = kNoSegment;
        selected_ = kNoSegment;
        setNeedsDisplay();
    }
}

void SegmentedControl::touchesCancelled(const TouchSet& touches, const Event& event) {
    Control::touchesCancelled(touches, event);
    if (momentary_) {
        highlightedSegment_ = kNoSegment;
        selected_ = kNoSegment;
        setNeedsDisplay();
    }
}

void SegmentedControl::drawRect(GraphicsContext& context, const Rect&) {
    // Half a point in from the edge, the centre of the 1-point outline, so the whole line fits
    // inside the bounds.
    const Rect b = bounds().insetBy(0.5, 0.5);
    if (b.isNull() || segments_.empty())
        return;
    const Color tint =
        tint_.value_or(style_ == SegmentedControlStyle::Bar ? Color::rgba(0.43, 0.52, 0.64)
                                                            : Color::rgba(0.16, 0.42, 0.83));
    const double radius = style_ == SegmentedControlStyle::Bar ? 4 : 7;
    context.saveGState();
    context.beginPath();
    // Starting at the middle of the left side lets each corner be one arc between two straight
    // pieces.
    context.moveToPoint(b.minX(), b.midY());
    context.addArcToPoint(b.minX(), b.minY(), b.midX(), b.minY(), radius);
    context.addArcToPoint(b.maxX(), b.minY(), b.maxX(), b.midY(), radius);
    context.addArcToPoint(b.maxX(), b.maxY(), b.midX(), b.maxY(), radius);
    context.addArcToPoint(b.minX(), b.maxY(), b.minX(), b.midY(), radius);
    context.closePath();
    // Segments are filled as plain rectangles; the clip rounds off the outer corners of the first
    // and last.
    context.clip();
    context.setFillColor(style_ == SegmentedControlStyle::Bar ? tint : Color::white(0.97));
    context.fillRect(b);
    const Font font = Font::boldSystemFontOfSize(style_ == SegmentedControlStyle::Bar ? 12 : 13);
    for (int i = 0; i < numberOfSegments(); ++i) {
        const Rect r = rectForSegment(i);
        const bool on = i == selected_;
        if (on) {
            // The bar style already has the tint as its background, so the selected segment is a
            // darker shade of it: a red of 0.43 becomes 0.301. Other styles use the full tint on
            // near-white.
            context.setFillColor(
                style_ == SegmentedControlStyle::Bar
                    ? Color::rgba(tint.red * 0.7, tint.green * 0.7, tint.blue * 0.7)
                    : tint);
            context.fillRect(r);
        }
        const Segment& s = segments_[std::size_t(i)];
        const bool light = on || style_ == SegmentedControlStyle::Bar;
        Color ink = light ? Color::whiteColor() : Color::white(0.3);
        if (!s.enabled || !isEnabled())
            ink = ink.withAlphaComponent(0.4);
        if (s.image) {
            const Size is = s.image->size();
            context.drawImage(
                *s.image, {r.midX() - is.width / 2, r.midY() - is.height / 2, is.width, is.height});
        } else if (s.title) {
            context.setFillColor(ink);
            // Measured with the same width limit and truncation as the drawing below, so a
            // shortened title is centred by its visible width. The 8 points leave 4 free on each
            // side.
            const Size ts =
                sizeWithFont(*s.title, font, r.size.width - 8, LineBreakMode::TailTruncation);
            context.drawAtPoint(*s.title, {r.midX() - ts.width / 2, r.midY() - ts.height / 2},
                                r.size.width - 8, font, LineBreakMode::TailTruncation);
        }
        // The divider is centred on the border with the previous segment. It is drawn after both
        // fills, since the later fill would cover half of it.
        if (i > 0) {
            context.setFillColor(Color::white(0.55));
            context.fillRect({r.minX() - 0.5, b.minY(), 1, b.size.height});
        }
    }
    context.restoreGState();
    // The outline is stroked after the clip is lifted, as the clip runs along the middle of the
    // line and would cut away its outer half. The path has to be built again because clipping used
    // it up.
    context.setStrokeColor(Color::white(0.55));
    context.setLineWidth(1);
    context.beginPath();
    context.moveToPoint(b.minX(), b.midY());
    context.addArcToPoint(b.minX(), b.minY(), b.midX(), b.minY(), radius);
    context.addArcToPoint(b.maxX(), b.minY(), b.maxX(), b.midY(), radius);
    context.addArcToPoint(b.maxX(), b.maxY(), b.midX(), b.maxY(), radius);
    context.addArcToPoint(b.minX(), b.maxY(), b.minX(), b.midY(), radius);
    context.closePath();
    context.strokePath();
}

void SegmentedControl::describe(ViewDescription& description) const {
    Control::describe(description);
    // The lit segment is told by the selected index instead, so the control-wide state is left
    // out.
    std::erase(description.states, std::string("highlighted"));
    for (const auto& s : segments_)
        description.texts.push_back(s.title.value_or("[image]"));
    description.states.push_back("selected=" + std::to_string(selected_));
}

} // namespace platform
