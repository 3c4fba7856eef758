/*
 * Scrolls and zooms content by moving the origin of the view's own bounds. Touches, whether
 * intercepted on their way to a subview or received directly, become entries in fingers_, and from
 * there are handed to the content, turned into a drag or turned into a pinch. Lifting a dragging
 * finger may start a motion, which a repeating timer advances through tick. Drags, motions and
 * zooms all set the offset through applyOffset, which lays out again, moves the indicators and
 * tells the delegate. Starting a motion or putting a finger down first stops the motion under way,
 * so at most one timer runs.
 */
#include "platform/uikit/scroll_view.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/control.h"
#include "platform/uikit/main_thread_check.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr double kTickInterval = 1.0 / 60;
// Fraction of the speed kept per millisecond of a glide, as the phone's normal deceleration.
constexpr double kDecelerationRate = 0.998;
constexpr double kGlideStopSpeed = 10;  // points per second
constexpr double kGlideStartSpeed = 20; // a slower lift just stops
constexpr double kSettleDuration = 0.3; // bounce back, page snap, animated offset
constexpr double kIndicatorWidth = 3.5;
constexpr double kIndicatorInset = 2.5;
constexpr double kIndicatorHideDelay = 0.5;

double nowSeconds() {
    return Clock::now().timeIntervalSince1970();
}

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

// The indicators are bare layers, not subviews, and start transparent; showIndicators makes them
// appear.
ScrollView::ScrollView(const Rect& frame)
    : View(frame), verticalIndicator_(Layer::make()), horizontalIndicator_(Layer::make()) {
    setClipsToBounds(true);
    // The scroll view follows the fingers of a pinch itself.
    setMultipleTouchEnabled(true);
    for (auto* indicator : {&verticalIndicator_, &horizontalIndicator_}) {
        (*indicator)->setOpacity(0);
        layer().addSublayer(*indicator);
    }
    setIndicatorStyle(ScrollViewIndicatorStyle::Default);
}

// The timer's callback holds the view only weakly, so the view can die in the middle of a motion.
// Invalidating here ends the timer at once and not at its next tick.
ScrollView::~ScrollView() {
    if (timer_)
        timer_->invalidate();
}

void ScrollView::setContentSize(Size size) {
    assertMainThread("ScrollView::setContentSize");
    contentSize_ = size;
    updateIndicators();
}

// There is no separate offset field: the bounds origin is the offset, so moving it shifts all the
// content together.
Point ScrollView::contentOffset() const {
    return bounds().origin;
}

void ScrollView::setContentOffset(Point offset) {
    setContentOffset(offset, false);
}

// The offset is taken as given, without clamping to the content. An immediate change stops a
// running motion first, since its next tick would otherwise overwrite the new offset. An animated
// one ends with scrollViewDidEndScrollingAnimation.
void ScrollView::setContentOffset(Point offset, bool animated) {
    assertMainThread("ScrollView::setContentOffset");
    if (!animated) {
        stopMotion();
        applyOffset(offset);
        return;
    }
    if (offset == contentOffset())
        return;
    startScrollAnimation(offset, kSettleDuration, false);
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
    contentInset_ = insets;
    updateIndicators();
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets& insets) {
    indicatorInsets_ = insets;
    updateIndicators();
}

void ScrollView::setIndicatorStyle(ScrollViewIndicatorStyle style) {
    indicatorStyle_ = style;
    const Color color = style == ScrollViewIndicatorStyle::White   ? Color::white(1, 0.8)
                        : style == ScrollViewIndicatorStyle::Black ? Color::white(0, 0.8)
                                                                   : Color::white(0, 0.5);
    verticalIndicator_->setBackgroundColor(color);
    horizontalIndicator_->setBackgroundColor(color);
}

// Insets widen the range on the low side: a top inset of 20 lets the offset go down to -20, which
// shows the content's top edge 20 points below the view's.
Point ScrollView::minimumOffset() const {
    return {-contentInset_.left, -contentInset_.top};
}

// Content 1000 high with a bottom inset of 20 in a 480-point view can scroll to 540. When the
// content is smaller than the view the result is the minimum offset, so the range is never
// inverted and std::clamp may be used on it.
Point ScrollView::maximumOffset() const {
    const Size size = bounds().size;
    const Point low = minimumOffset();
    return {std::max(low.x, contentSize_.width + contentInset_.right - size.width),
            std::max(low.y, contentSize_.height + contentInset_.bottom - size.height)};
}

// Content that just fits does not scroll unless the view is told to bounce along this axis in any
// case. dragTo holds an axis that does not scroll at its starting offset.
bool ScrollView::scrollsHorizontally() const {
    return alwaysBounceHorizontal_ ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width;
}

bool ScrollView::scrollsVertically() const {
    return alwaysBounceVertical_ ||
           contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height;
}

Point ScrollView::clampedOffset(Point offset) const {
    const Point low = minimumOffset(), high = maximumOffset();
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

// The one place where scrolling changes the offset. An unchanged offset returns early, so the
// delegate is not told of a scroll that did not happen, and a delegate that sets the same offset
// again from scrollViewDidScroll does not recurse.
void ScrollView::applyOffset(Point offset) {
    const Rect b = bounds();
    if (offset == b.origin)
        return;
    setBounds({offset, b.size});
    // Content laid out by position (table rows) follows the offset.
    setNeedsLayout();
    updateIndicators();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

// --- Indicators --------------------------------------------------------------------------------

Rect ScrollView::verticalIndicatorFrame() const {
    if (verticalIndicator_->opacity() <= 0)
        return Rect::zero();
    return verticalIndicator_->frame();
}

bool ScrollView::indicatorsVisible() const {
    return verticalIndicator_->opacity() > 0 || horizontalIndicator_->opacity() > 0;
}

// Places both indicators from the offset, sizes and insets. Their frames are in the bounds'
// coordinates, which move with the offset, so b.minX() and b.minY() are added to keep them still
// on the screen, and they must be placed again after every scroll.
void ScrollView::updateIndicators() {
    const Rect b = bounds();
    const Point low = minimumOffset(), high = maximumOffset();
    // Above the content: the indicator layers go last.
    layer().addSublayer(verticalIndicator_);
    layer().addSublayer(horizontalIndicator_);
    const double trackHeight =
        b.size.height - indicatorInsets_.top - indicatorInsets_.bottom - 2 * kIndicatorInset;
    const double totalHeight = contentSize_.height + contentInset_.top + contentInset_.bottom;
    if (showsVertical_ && totalHeight > b.size.height && trackHeight > 0) {
        // The indicator takes the share of its track that the view takes of the content. A
        // 480-point view without insets has a 475-point track; over 960 points of content the
        // indicator is 237.5 long. Ten points is the least, so it stays visible over very long
        // content.
        const double length = std::max(10.0, trackHeight * b.size.height / totalHeight);
        // Clamped because a bouncing view runs past its range; the indicator then waits at the end
        // of its track.
        const double fraction =
            high.y > low.y ? std::clamp((b.origin.y - low.y) / (high.y - low.y), 0.0, 1.0) : 0;
        verticalIndicator_->setHidden(false);
        verticalIndicator_->setFrame(
            {b.maxX() - kIndicatorWidth - kIndicatorInset - indicatorInsets_.right,
             b.minY() + indicatorInsets_.top + kIndicatorInset + fraction * (trackHeight - length),
             kIndicatorWidth, length});
    } else {
        verticalIndicator_->setHidden(true);
    }
    const double trackWidth =
        b.size.width - indicatorInsets_.left - indicatorInsets_.right - 2 * kIndicatorInset;
    const double totalWidth = contentSize_.width + contentInset_.left + contentInset_.right;
    if (showsHorizontal_ && totalWidth > b.size.width && trackWidth > 0) {
        const double length = std::max(10.0, trackWidth * b.size.width / totalWidth);
        const double fraction =
            high.x > low.x ? std::clamp((b.origin.x - low.x) / (high.x - low.x), 0.0, 1.0) : 0;
        horizontalIndicator_->setHidden(false);
        horizontalIndicator_->setFrame(
            {b.minX() + indicatorInsets_.left + kIndicatorInset + fraction * (trackWidth - length),
             b.maxY() - kIndicatorWidth - kIndicatorInset - indicatorInsets_.bottom, length,
             kIndicatorWidth});
    } else {
        horizontalIndicator_->setHidden(true);
    }
}

// Raising the generation makes a fade that is still waiting do nothing, and removing the animation
// ends one already running. Only then does the full opacity show.
void ScrollView::showIndicators() {
    ++indicatorGeneration_;
    verticalIndicator_->removeAnimationForKey("fade");
    horizontalIndicator_->removeAnimationForKey("fade");
    verticalIndicator_->setOpacity(1);
    horizontalIndicator_->setOpacity(1);
    updateIndicators();
}

void ScrollView::hideIndicatorsSoon() {
    // Each call takes a new number, and the delayed task acts only if the number is still current.
    // A drag that begins within the half second therefore keeps the indicators on.
    const unsigned long long generation = ++indicatorGeneration_;
    std::weak_ptr<View> weakSelf = sharedFromThis();
    Queue::main().after(kIndicatorHideDelay, [weakSelf, generation] {
        auto self = std::static_pointer_cast<ScrollView>(weakSelf.lock());
        if (!self || self->indicatorGeneration_ != generation)
            return;
        for (auto* indicator : {&self->verticalIndicator_, &self->horizontalIndicator_}) {
            // The layer's own opacity goes to 0 at once and the animation plays over it, so the
            // indicator stays gone when the animation ends. indicatorsVisible thus answers false
            // from the start of the fade.
            auto fade = std::make_shared<BasicAnimation>("opacity", 1.0, 0.0);
            fade->duration = 0.2;
            (*indicator)->setOpacity(0);
            (*indicator)->addAnimation(fade, "fade");
        }
    });
}

void ScrollView::flashScrollIndicators() {
    assertMainThread("ScrollView::flashScrollIndicators");
    showIndicators();
    hideIndicatorsSoon();
}

// --- Motion on the clock -----------------------------------------------------------------------

void ScrollView::stopMotion() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    motion_ = Motion::None;
    decelerating_ = false;
}

// Starts a free glide at the given velocity in points per second. stopMotion comes first because
// it resets the very fields set below.
void ScrollView::startGlide(Point velocity) {
    stopMotion();
    decelerating_ = true;
    motion_ = Motion::Glide;
    motionIsDeceleration_ = true;
    velocity_ = velocity;
    lastTick_ = nowSeconds();
    std::weak_ptr<View> weakSelf = sharedFromThis();
    timer_ = Timer::scheduledTimer(kTickInterval, true, [weakSelf](Timer& timer) {
        if (auto self = std::static_pointer_cast<ScrollView>(weakSelf.lock()))
            self->tick();
        else
            timer.invalidate();
    });
}

// Moves to a fixed target in a fixed time. isDeceleration tells a bounce or page snap that follows
// a drag from a move the program asked for; it decides which delegate method tick calls at the
// end.
void ScrollView::startScrollAnimation(Point target, double duration, bool isDeceleration) {
    const bool wasDecelerating = decelerating_ || isDeceleration;
    stopMotion();
    decelerating_ = wasDecelerating && isDeceleration;
    motion_ = Motion::Move;
    motionIsDeceleration_ = isDeceleration;
    moveFrom_ = contentOffset();
    moveTo_ = target;
    moveStart_ = nowSeconds();
    moveDuration_ = duration;
    showIndicators();
    std::weak_ptr<View> weakSelf = sharedFromThis();
    timer_ = Timer::scheduledTimer(kTickInterval, true, [weakSelf](Timer& timer) {
        if (auto self = std::static_pointer_cast<ScrollView>(weakSelf.lock()))
            self->tick();
        else
            timer.invalidate();
    });
}

// Advances the current motion by the time really passed, not by a count of ticks, so late ticks do
// not slow it. The view holds itself for the length of the call, since a delegate method may drop
// the last other reference to it.
void ScrollView::tick() {
    auto keep = sharedFromThis();
    const double now = nowSeconds();
    if (motion_ == Motion::Move) {
        const double f =
            moveDuration_ > 0 ? std::clamp((now - moveStart_) / moveDuration_, 0.0, 1.0) : 1;
        // Fast at first, then slowing to rest: halfway through the time, f = 0.5 gives 1 - 0.125 =
        // 0.875 of the way.
        const double eased = 1 - std::pow(1 - f, 3);
        applyOffset({moveFrom_.x + (moveTo_.x - moveFrom_.x) * eased,
                     moveFrom_.y + (moveTo_.y - moveFrom_.y) * eased});
        if (f < 1)
            return;
        // Read before stopMotion and the delegate call, either of which may end this motion's
        // state or start another motion. The timer is already gone when the delegate hears, so it
        // can begin a new animation from there.
        const bool deceleration = motionIsDeceleration_;
        stopMotion();
        hideIndicatorsSoon();
        if (auto d = delegate()) {
            if (deceleration)
                d->scrollViewDidEndDecelerating(*this);
            else
                d->scrollViewDidEndScrollingAnimation(*this);
        }
        return;
    }
    if (motion_ != Motion::Glide)
        return;
    const double dt = std::max(0.0, now - lastTick_);
    lastTick_ = now;
    // A tick of 1/60 s keeps about 0.967 of the speed, so 1000 points per second falls to about
    // 967 and the offset moves about 16.4 points.
    const double keepFraction = std::pow(kDecelerationRate, dt * 1000);
    // The distance covered while the speed decays over dt.
    const double travel = dt > 0 ? (keepFraction - 1) / (1000 * std::log(kDecelerationRate)) : 0;
    const Point offset = contentOffset();
    Point next{offset.x + velocity_.x * travel, offset.y + velocity_.y * travel};
    velocity_ = {velocity_.x * keepFraction, velocity_.y * keepFraction};
    const Point clamped = clampedOffset(next);
    if (clamped != next) {
        // Past an edge: a bouncing view runs over a little and springs back, the others stop.
        if (bounces_) {
            applyOffset(next);
            // Takes the place of the glide's timer from within its own callback; the delegate
            // hears of the end only when the spring back is done.
            startScrollAnimation(clamped, kSettleDuration, true);
            return;
        }
        next = clamped;
        velocity_ = {0, 0};
    }
    applyOffset(next);
    if (std::hypot(velocity_.x, velocity_.y) >= kGlideStopSpeed)
        return;
    stopMotion();
    hideIndicatorsSoon();
    if (auto d = delegate())
        d->scrollViewDidEndDecelerating(*this);
}

// --- Dragging and zooming ----------------------------------------------------------------------

void ScrollView::beginDragging(const Finger& finger) {
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    // From where the finger went down, so the content catches up with it.
    dragStartLocation_ = finger.start;
    samples_.clear();
    // The first sample is the offset before any movement, so even a quick flick with a single move
    // has two samples to take a speed from.
    samples_.push_back({nowSeconds(), dragStartOffset_});
    showIndicators();
    if (auto d = delegate())
        d->scrollViewWillBeginDragging(*this);
}

// Works from the start of the drag and not from the last move, so rounding does not add up and the
// finger meets the same content when it comes back. The content moves against the offset: a finger
// going down lowers it.
void ScrollView::dragTo(Point location) {
    const Point low = minimumOffset(), high = maximumOffset();
    auto axis = [&](bool scrolls, double start, double delta, double lo, double hi) {
        if (!scrolls)
            return start;
        const double raw = start - delta;
        // Past an edge the content follows at half speed. With a minimum of 0, a raw offset of -40
        // becomes -20; a view that does not bounce stays at 0.
        if (raw < lo)
            return bounces_ ? lo + (raw - lo) / 2 : lo;
        if (raw > hi)
            return bounces_ ? hi + (raw - hi) / 2 : hi;
        return raw;
    };
    const Point offset{axis(scrollsHorizontally(), dragStartOffset_.x,
                            location.x - dragStartLocation_.x, low.x, high.x),
                       axis(scrollsVertically(), dragStartOffset_.y,
                            location.y - dragStartLocation_.y, low.y, high.y)};
    applyOffset(offset);
    const double now = nowSeconds();
    samples_.push_back({now, offset});
    // Only the last 0.15 seconds count towards the speed at the lift, so a slow start does not
    // dampen a final flick.
    std::erase_if(samples_, [&](const Sample& s) { return now - s.time > 0.15; });
}

// Takes the speed from the recent samples, decides where the content should come to rest, tells
// the delegate, and then starts the motion or lets the indicators fade.
void ScrollView::endDragging() {
    dragging_ = false;
    const Point offset = contentOffset();
    Point velocity{0, 0};
    const double now = nowSeconds();
    // Filtered again because time may have passed since the last move. A finger that rested longer
    // than 0.15 seconds leaves no samples, so the speed is zero.
    std::erase_if(samples_, [&](const Sample& s) { return now - s.time > 0.15; });
    if (samples_.size() >= 2) {
        const Sample& first = samples_.front();
        const double dt = samples_.back().time - first.time;
        if (dt > 0)
            velocity = {(offset.x - first.offset.x) / dt, (offset.y - first.offset.y) / dt};
    }
    const Point clamped = clampedOffset(offset);
    Point target = clamped;
    // An offset beyond the range must spring back whatever the speed.
    bool willDecelerate = clamped != offset;
    if (pagingEnabled_) {
        const Size page = bounds().size;
        auto snap = [](double value, double speed, double size, double lo, double hi) {
            if (size <= 0)
                return value;
            // A slow lift goes to the nearest page, a faster one to the next page in its
            // direction. With 320-point pages, an offset of 400 is page 1.25: a slow lift returns
            // to 320, a flick forward goes on to 640. The clamp keeps the last page within the
            // content.
            double index = std::round(value / size);
            if (speed > kGlideStartSpeed)
                index = std::ceil(value / size);
            else if (speed < -kGlideStartSpeed)
                index = std::floor(value / size);
            return std::clamp(index * size, lo, hi);
        };
        const Point low = minimumOffset(), high = maximumOffset();
        target = {snap(offset.x, velocity.x, page.width, low.x, high.x),
                  snap(offset.y, velocity.y, page.height, low.y, high.y)};
        willDecelerate = target != offset;
    } else if (!willDecelerate) {
        willDecelerate = std::hypot(velocity.x, velocity.y) > kGlideStartSpeed;
    }
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate) {
        hideIndicatorsSoon();
        return;
    }
    decelerating_ = true;
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(*this);
    // Pages and springs have a known target and take a fixed time; a free glide ends wherever its
    // speed runs out.
    if (pagingEnabled_ || clamped != offset)
        startScrollAnimation(target, kSettleDuration, true);
    else
        startGlide(velocity);
}

// Needs two fingers and a view from the delegate, else no zoom starts. It records the distance,
// scale, centre and offset at the start, from which zoomUpdate works out each later state.
void ScrollView::beginZooming() {
    auto d = delegate();
    auto view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view || fingers_.size() < 2)
        return;
    zooming_ = true;
    const Point a = fingers_[0].touch->locationInWindow(),
                b = fingers_[1].touch->locationInWindow();
    // At least 1, because zoomUpdate divides by it and two fingers may report the same point.
    zoomStartDistance_ = std::max(1.0, distance(a, b));
    zoomStartScale_ = zoomScale_;
    // From window to content coordinates, which include the offset; taking zoomStartOffset_ away
    // later gives the place within the view.
    zoomStartCenter_ = convertPointFromView({(a.x + b.x) / 2, (a.y + b.y) / 2}, nullptr);
    zoomStartOffset_ = contentOffset();
    d->scrollViewWillBeginZooming(*this, view.get());
}

void ScrollView::zoomUpdate() {
    std::vector<const Finger*> active;
    for (const auto& f : fingers_) {
        if (!f.spent)
            active.push_back(&f);
    }
    if (active.size() < 2)
        return;
    const Point a = active[0]->touch->locationInWindow(), b = active[1]->touch->locationInWindow();
    const double scale = std::clamp(zoomStartScale_ * distance(a, b) / zoomStartDistance_,
                                    minimumZoomScale_, maximumZoomScale_);
    // The content point under the fingers' starting centre stays under it.
    const Point unscaled{zoomStartCenter_.x / zoomStartScale_,
                         zoomStartCenter_.y / zoomStartScale_};
    const Point inViewport{zoomStartCenter_.x - zoomStartOffset_.x,
                           zoomStartCenter_.y - zoomStartOffset_.y};
    // Must come before the offset is clamped, since it sets the content size that the clamp's
    // range depends on.
    setZoomScale(scale, false);
    applyOffset(
        clampedOffset({unscaled.x * scale - inViewport.x, unscaled.y * scale - inViewport.y}));
}

// Runs when the first finger of a pinch lifts. The fingers still down are marked spent, so they do
// not go on to drag the content.
void ScrollView::endZooming() {
    zooming_ = false;
    for (auto& f : fingers_)
        f.spent = true;
    auto d = delegate();
    auto view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (d)
        d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
}

// Does nothing without a delegate that names a view to zoom. The content size is replaced by the
// zoomed view's scaled size, so a size set earlier is lost.
void ScrollView::setZoomScale(double scale, bool) {
    assertMainThread("ScrollView::setZoomScale");
    auto d = delegate();
    auto view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view)
        return;
    scale = std::clamp(scale, minimumZoomScale_, maximumZoomScale_);
    // The bounds do not include the transform, so this is the unscaled size and repeated zooms do
    // not multiply.
    const Size size = view->bounds().size;
    view->setTransform(AffineTransform::scale(scale, scale));
    // Keeps the scaled view's top left corner at the content's origin: a view of 100 × 80 at scale
    // 2 gets its centre at (100, 80) and covers 200 × 160.
    view->setCenter({size.width * scale / 2, size.height * scale / 2});
    const bool changed = scale != zoomScale_;
    zoomScale_ = scale;
    contentSize_ = {size.width * scale, size.height * scale};
    updateIndicators();
    if (changed)
        d->scrollViewDidZoom(*this);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    assertMainThread("ScrollView::scrollRectToVisible");
    const Rect b = bounds();
    Point offset = b.origin;
    // Moves the offset no further than needed. In a 480-point view at offset 0 without insets, a
    // rect from 500 to 600 gives 120. The low edge is handled last, so a rect larger than the view
    // shows its beginning.
    auto fit = [](double offset, double size, double insetLow, double insetHigh, double lo,
                  double hi) {
        const double visibleLow = offset + insetLow, visibleHigh = offset + size - insetHigh;
        if (hi > visibleHigh)
            offset += hi - visibleHigh;
        if (lo < offset + insetLow)
            offset = lo - insetLow;
        (void)visibleLow;
        return offset;
    };
    offset.x = fit(offset.x, b.size.width, contentInset_.left, contentInset_.right, rect.minX(),
                   rect.maxX());
    offset.y = fit(offset.y, b.size.height, contentInset_.top, contentInset_.bottom, rect.minY(),
                   rect.maxY());
    setContentOffset(clampedOffset(offset), animated);
}

// --- Touches -----------------------------------------------------------------------------------

ScrollView::Finger* ScrollView::fingerFor(const Touch* touch) {
    for (auto& f : fingers_) {
        if (f.touch.get() == touch)
            return &f;
    }
    return nullptr;
}

// Records a new finger and decides its part: to start a pinch, to be ignored, to stop a motion, or
// to be handed to the content now or after a delay. A null target means there is no content view
// to hand it to.
void ScrollView::fingerBegan(const std::shared_ptr<Touch>& touch, View* target,
                             const Event& event) {
    // Read before stopMotion, which clears motion_.
    const bool wasMoving = motion_ != Motion::None;
    stopMotion();
    Finger finger;
    finger.touch = touch;
    if (target)
        finger.target = target->sharedFromThis();
    finger.start = touch->locationInWindow();
    fingers_.push_back(finger);
    Finger& f = fingers_.back();

    auto d = delegate();
    const bool zoomable =
        maximumZoomScale_ > minimumZoomScale_ && d && d->viewForZoomingInScrollView(*this);
    if (fingers_.size() >= 2 && zoomable && !zooming_) {
        // The content loses every finger, including the new one, before the pinch begins. A drag
        // under way ends without a glide, so the delegate does not see a drag and a zoom at once.
        for (auto& other : fingers_)
            withdrawFromContent(other, event);
        if (dragging_) {
            dragging_ = false;
            if (d)
                d->scrollViewDidEndDragging(*this, false);
        }
        beginZooming();
        return;
    }
    // Further fingers, and a second one when there is nothing to zoom, are tracked but ignored
    // until they lift.
    if (zooming_ || fingers_.size() > 1) {
        f.spent = true;
        return;
    }
    if (!target)
        return;
    if (wasMoving) {
        // The touch that stops a glide does not reach the content.
        f.delivery = Delivery::Withdrawn;
        return;
    }
    if (delaysContentTouches_) {
        // Waits to see whether the finger starts to scroll, so that content under a drag does not
        // light up briefly. The task holds view and touch weakly and keeps neither alive.
        f.delivery = Delivery::Held;
        std::weak_ptr<View> weakSelf = sharedFromThis();
        std::weak_ptr<Touch> weakTouch = touch;
        Queue::main().after(kContentTouchDelay, [weakSelf, weakTouch] {
            auto self = std::static_pointer_cast<ScrollView>(weakSelf.lock());
            auto t = weakTouch.lock();
            if (self && t)
                self->deliverHeld(t.get());
        });
        return;
    }
    f.delivery = Delivery::Delivered;
    Window::deliver(*target, TouchPhase::Began, {touch}, event);
}

// Runs when the delay is over. By then the finger may have lifted, been handed on or withdrawn, or
// a drag or zoom may have begun; in all these cases there is nothing left to deliver.
void ScrollView::deliverHeld(const Touch* touch) {
    Finger* f = fingerFor(touch);
    if (!f || f->delivery != Delivery::Held || dragging_ || zooming_)
        return;
    auto target = f->target.lock();
    if (!target)
        return;
    f->delivery = Delivery::Delivered;
    Window::deliver(*target, TouchPhase::Began, {f->touch}, Event({f->touch}, nowSeconds()));
}

// Takes a finger away from the content. Only a target that was sent Began gets a Cancelled; for
// one still held back, nothing needs undoing.
void ScrollView::withdrawFromContent(Finger& finger, const Event& event) {
    if (finger.delivery == Delivery::Delivered) {
        if (auto target = finger.target.lock())
            Window::deliver(*target, TouchPhase::Cancelled, {finger.touch}, event);
    }
    if (finger.delivery != Delivery::None)
        finger.delivery = Delivery::Withdrawn;
}

// Controls keep their touches: once a button has received the touch, moving the finger does not
// scroll. A subclass may decide otherwise.
bool ScrollView::touchesShouldCancelInContentView(View& view) {
    return dynamic_cast<Control*>(&view) == nullptr;
}

void ScrollView::fingerMoved(const std::shared_ptr<Touch>& touch, const Event& event) {
    Finger* f = fingerFor(touch.get());
    if (!f || f->spent)
        return;
    if (zooming_) {
        zoomUpdate();
        return;
    }
    const Point location = touch->locationInWindow();
    if (!dragging_) {
        const bool canScroll = scrollEnabled_ && (scrollsHorizontally() || scrollsVertically());
        auto target = f->target.lock();
        // Only a delivered touch can be kept. One still held back belongs to the scroll view, so a
        // quick drag scrolls even when it starts on a button.
        const bool keptByContent =
            f->delivery == Delivery::Delivered &&
            (!canCancelContentTouches_ || !target || !touchesShouldCancelInContentView(*target));
        if (!canScroll || distance(location, f->start) <= kDragThreshold || keptByContent) {
            if (f->delivery == Delivery::Delivered) {
                if (auto target = f->target.lock())
                    Window::deliver(*target, TouchPhase::Moved, {touch}, event);
            }
            return;
        }
        // The content gets its Cancelled before the delegate hears that dragging begins. The same
        // move then goes on to dragTo, so the content starts to follow at once.
        withdrawFromContent(*f, event);
        beginDragging(*f);
    }
    dragTo(location);
}

void ScrollView::fingerEnded(const std::shared_ptr<Touch>& touch, const Event& event,
                             bool cancelled) {
    Finger* found = fingerFor(touch.get());
    if (!found)
        return;
    // A copy, because the entry is erased next. It is erased before anything is called, so the
    // handlers find the list without this finger.
    const Finger f = *found;
    std::erase_if(fingers_, [&](const Finger& x) { return x.touch == touch; });
    // Content handlers and delegate methods below may release the view.
    auto keep = sharedFromThis();
    if (zooming_) {
        endZooming();
        return;
    }
    if (f.spent)
        return;
    if (dragging_) {
        endDragging();
        return;
    }
    auto target = f.target.lock();
    if (!target)
        return;
    // A held touch that is cancelled is dropped without a word, as the content never heard of it.
    if (f.delivery == Delivery::Held && !cancelled) {
        // Lifted before the delay ran out: a tap, handed on whole.
        Window::deliver(*target, TouchPhase::Began, {touch}, event);
        Window::deliver(*target, TouchPhase::Ended, {touch}, event);
    } else if (f.delivery == Delivery::Delivered) {
        Window::deliver(*target, cancelled ? TouchPhase::Cancelled : TouchPhase::Ended, {touch},
                        event);
    }
}

// Returns false, leaving the touch untracked, when the view can neither scroll nor zoom.
bool ScrollView::interceptTouchBegan(const std::shared_ptr<Touch>& touch, View& target,
                                     const Event& event) {
    const bool zoomable = maximumZoomScale_ > minimumZoomScale_;
    if (!scrollEnabled_ && !zoomable)
        return false;
    fingerBegan(touch, &target, event);
    return true;
}

void ScrollView::interceptedTouchMoved(const std::shared_ptr<Touch>& touch, const Event& event) {
    fingerMoved(touch, event);
}

void ScrollView::interceptedTouchEnded(const std::shared_ptr<Touch>& touch, const Event& event) {
    fingerEnded(touch, event, false);
}

void ScrollView::interceptedTouchCancelled(const std::shared_ptr<Touch>& touch,
                                           const Event& event) {
    fingerEnded(touch, event, true);
}

// Touches that arrive here have no content view to go to, so they can only drag, pinch or stop a
// motion.
void ScrollView::touchesBegan(const TouchSet& touches, const Event& event) {
    for (const auto& touch : touches)
        fingerBegan(touch, nullptr, event);
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event& event) {
    for (const auto& touch : touches)
        fingerMoved(touch, event);
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event& event) {
    for (const auto& touch : touches)
        fingerEnded(touch, event, false);
}

void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event) {
    for (const auto& touch : touches)
        fingerEnded(touch, event, true);
}

// Adds offset and zoom only when they differ from (0, 0) and 1. The zoom is cut to four
// characters, so 1.5 reads as 1.50.
void ScrollView::describe(ViewDescription& description) const {
    View::describe(description);
    const Point offset = contentOffset();
    if (offset != Point{0, 0})
        description.states.push_back("offset=" + std::to_string(int(std::lround(offset.x))) + "," +
                                     std::to_string(int(std::lround(offset.y))));
    if (zoomScale_ != 1)
        description.states.push_back("zoom=" + std::to_string(zoomScale_).substr(0, 4));
}

} // namespace platform
