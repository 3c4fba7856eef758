/*
 * Holds the layer tree, the geometry of each layer and the bookkeeping of its animations. Setters
 * write straight to the model, and a size that really changed is passed on to the backing view.
 * Added animations are listed on the layer with a start time and a serial; a finite one also gets
 * a timed main-queue item that ends it, and its layer enters a shared registry used to finish or
 * count animations everywhere. Drawing code asks for the presentation, which is worked out afresh
 * from the model and the listed animations. Stops are marked first and erased afterwards, and
 * listeners hear of them through the main queue.
 */
#include "platform/uikit/layer.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/queue.h"
#include "platform/uikit/main_thread_check.h"
#include "platform/uikit/view.h"

#include <algorithm>

namespace platform {
namespace {

// Layers that may have finite animations running; main thread only.
std::vector<std::weak_ptr<Layer>>& animatedLayers() {
    // The registry holds weak references, so it keeps no layer alive. A layer stays listed after
    // its animations end; addAnimation prunes entries whose layer is gone.
    static std::vector<std::weak_ptr<Layer>> layers;
    return layers;
}

// Starts at 1 because serial 0 is reserved for an animation that has finished but still holds its
// end values.
unsigned long long nextAnimationSerial = 1;

double now() {
    return Clock::now().timeIntervalSince1970();
}

} // namespace

// The fit and fill modes scale the picture and centre it; the modes from Center on keep its size
// and only choose where it sits. The result may reach outside the bounds, so a caller that wants
// it cut must clip.
Rect placeContent(ContentMode mode, Size image, const Rect& bounds) {
    const double w = bounds.size.width, h = bounds.size.height;
    const double x = bounds.origin.x, y = bounds.origin.y;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // An empty picture has no aspect ratio, and going on would divide by zero.
        if (image.width <= 0 || image.height <= 0)
            return bounds;
        const double sx = w / image.width, sy = h / image.height;
        // A 100x50 picture in 200x200 bounds has sx 2 and sy 4. Fit takes 2 and gives 200x100, 50
        // points down; fill takes 4 and gives 400x200, starting 100 points left of the bounds.
        const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const double iw = image.width * s, ih = image.height * s;
        return {x + (w - iw) / 2, y + (h - ih) / 2, iw, ih};
    }
    // A picture larger than the bounds overhangs evenly: 30 wide in 20 wide bounds starts at x -
    // 5.
    case ContentMode::Center:
        return {x + (w - image.width) / 2, y + (h - image.height) / 2, image.width, image.height};
    case ContentMode::Top:
        return {x + (w - image.width) / 2, y, image.width, image.height};
    case ContentMode::Bottom:
        return {x + (w - image.width) / 2, y + h - image.height, image.width, image.height};
    case ContentMode::Left:
        return {x, y + (h - image.height) / 2, image.width, image.height};
    case ContentMode::Right:
        return {x + w - image.width, y + (h - image.height) / 2, image.width, image.height};
    case ContentMode::TopLeft:
        return {x, y, image.width, image.height};
    case ContentMode::TopRight:
        return {x + w - image.width, y, image.width, image.height};
    case ContentMode::BottomLeft:
        return {x, y + h - image.height, image.width, image.height};
    case ContentMode::BottomRight:
        return {x + w - image.width, y + h - image.height, image.width, image.height};
    }
    return bounds;
}

// Entries with serial 0 are skipped, as their end was already reported when they finished.
Layer::~Layer() {
    // Whoever waits for an animation of a layer that goes away hears that it was cut short.
    for (auto& running : animations_) {
        if (!running.stopped && running.serial != 0)
            stopAnimation(running, false);
    }
}

// The old size is read before the write, since the view is told the size it had before.
void Layer::setBounds(const Rect& bounds) {
    const Size old = model_.bounds.size;
    model_.bounds = bounds;
    sizeMayHaveChanged(old);
}

void Layer::setPosition(Point position) {
    model_.position = position;
}

void Layer::setAnchorPoint(Point anchorPoint) {
    model_.anchorPoint = anchorPoint;
}

void Layer::setTransform(const AffineTransform& transform) {
    model_.transform = transform;
}

// The bounds are laid out around the anchor point at the origin, transformed there, then moved to
// the position. Bounds of 100x40 with anchor {0.5, 0.5} and position {60, 50} give {10, 30, 100,
// 40}. The origin of the bounds plays no part.
Rect Layer::frame() const {
    const Size size = model_.bounds.size;
    const Rect local{-model_.anchorPoint.x * size.width, -model_.anchorPoint.y * size.height,
                     size.width, size.height};
    const Rect placed = model_.transform.isIdentity() ? local : model_.transform.apply(local);
    return placed.offsetBy(model_.position.x, model_.position.y);
}

// Keeps the origin of the bounds and the anchor point, and solves for size and position. With
// anchor {0, 0.5}, the frame {41, 143, 0, 45} gives position {41, 165.5}; widening the bounds
// later then grows the layer to the right from x 41.
void Layer::setFrame(const Rect& frame) {
    const Rect f = frame.standardized();
    const Size old = model_.bounds.size;
    if (model_.transform.isIdentity()) {
        model_.bounds.size = f.size;
    } else {
        // Undo the transform's scale so that the transformed bounds fill the frame, as far as
        // a box can say.
        const Size unit = model_.transform.apply(Rect{0, 0, 1, 1}).size;
        // Under a scale of 2 the unit square becomes 2x2, so a frame 100 wide needs bounds 50
        // wide. An axis that collapses to zero keeps the frame's own size, which avoids dividing
        // by zero.
        model_.bounds.size = {unit.width != 0 ? f.size.width / unit.width : f.size.width,
                              unit.height != 0 ? f.size.height / unit.height : f.size.height};
    }
    model_.position = {f.origin.x + model_.anchorPoint.x * f.size.width,
                       f.origin.y + model_.anchorPoint.y * f.size.height};
    sizeMayHaveChanged(old);
}

void Layer::setOpacity(double opacity) {
    model_.opacity = opacity;
}

void Layer::setBackgroundColor(std::optional<Color> color) {
    model_.backgroundColor = std::move(color);
}

// A standalone layer has no view to tell, and setting the same size again must not cause another
// layout.
void Layer::sizeMayHaveChanged(Size oldSize) {
    if (view_ && oldSize != model_.bounds.size)
        view_->layerSizeChanged(oldSize);
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
    insertSublayer(layer, sublayers_.size());
}

// The index counts positions in the list as it stands before the call. A null layer or the layer
// itself is ignored, and an index past the end appends.
void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
    if (!layer || layer.get() == this)
        return;
    if (layer->superlayer().get() == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        const auto oldIndex = static_cast<std::size_t>(it - sublayers_.begin());
        sublayers_.erase(it);
        // Taking the layer out shifts later siblings down by one. Moving A to index 2 in A, B, C
        // inserts it at 1 and gives B, A, C, still just before C.
        if (oldIndex < index)
            --index;
    } else {
        layer->removeFromSuperlayer();
    }
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->superlayer_ = weak_from_this();
}

// An unknown sibling puts the layer at the very back; insertSublayerAbove puts it at the very
// front instead.
void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                           [&](const auto& l) { return l.get() == sibling; });
    if (it == sublayers_.end()) {
        insertSublayer(layer, 0);
        return;
    }
    insertSublayer(layer, static_cast<std::size_t>(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                           [&](const auto& l) { return l.get() == sibling; });
    if (it == sublayers_.end()) {
        addSublayer(layer);
        return;
    }
    insertSublayer(layer, static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

// The parent is locked before the link is cleared, as it is needed to find the list. The erase may
// release the last reference to this layer, so no member may be used after it.
void Layer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    superlayer_.reset();
    if (!parent)
        return;
    auto& list = parent->sublayers_;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& l) { return l.get() == this; }),
        list.end());
}

void Layer::addAnimation(std::shared_ptr<Animation> animation, const std::string& key) {
    assertMainThread("Layer::addAnimation");
    if (!animation)
        return;
    if (!key.empty()) {
        for (auto& running : animations_) {
            if (running.key == key && !running.stopped)
                stopAnimation(running, false);
        }
        // Erasing waits until the loop is over, because removing entries inside it would
        // invalidate the iteration.
        dropStoppedAnimations();
    }
    // The serial names this one run, so a timer left over from an earlier animation under the same
    // key cannot end its successor.
    const unsigned long long serial = nextAnimationSerial++;
    animations_.push_back({key, animation, now(), serial});
    // An endless animation gets no timer and no place in the registry; it stays until it is
    // removed, replaced or the layer goes away.
    if (animation->endsNever())
        return;
    auto& layers = animatedLayers();
    std::erase_if(layers, [](const auto& weak) { return weak.expired(); });
    if (std::none_of(layers.begin(), layers.end(),
                     [&](const auto& weak) { return weak.lock().get() == this; }))
        layers.push_back(weak_from_this());
    // The queued item holds the layer weakly, so a pending end does not prolong its life.
    std::weak_ptr<Layer> weakSelf = weak_from_this();
    // A begin time of 0.5 and an active duration of 2 end after 2.5 seconds. A negative sum is
    // raised to 0, so the end still comes through the queue.
    const double end = std::max(0.0, animation->beginTime + animation->activeDuration());
    Queue::main().after(end, [weakSelf, serial] {
        if (auto self = weakSelf.lock())
            self->finishAnimationIfCurrent(serial);
    });
}

// Finds nothing if the run was removed or replaced, or already finished early, since its entry is
// then gone or has serial 0.
void Layer::finishAnimationIfCurrent(unsigned long long serial) {
    for (auto& running : animations_) {
        if (running.serial == serial && !running.stopped) {
            stopAnimation(running, true);
            break;
        }
    }
    dropStoppedAnimations();
}

// Only marks the entry and queues the report. It never erases, so callers may use it while looping
// over the animations and must call dropStoppedAnimations afterwards.
void Layer::stopAnimation(RunningAnimation& running, bool finished) {
    running.stopped = true;
    // A finished animation that holds its end stays on the layer until it is removed.
    const bool holds = finished && !running.animation->removedOnCompletion;
    // The queued block owns the animation itself and refers to neither the entry nor the layer, as
    // both may be gone when it runs.
    std::shared_ptr<Animation> animation = running.animation;
    if (holds)
        running.stopped = false, running.serial = 0; // never finishes again
    Queue::main().async([animation, finished] {
        if (auto delegate = animation->delegate.lock())
            delegate->animationDidStop(*animation, finished);
        if (animation->didStop)
            animation->didStop(finished);
    });
}

void Layer::dropStoppedAnimations() {
    std::erase_if(animations_, [](const RunningAnimation& r) { return r.stopped; });
}

// An empty key matches the animations that were added without one, and removes them all.
void Layer::removeAnimationForKey(const std::string& key) {
    for (auto& running : animations_) {
        if (running.key == key && !running.stopped) {
            if (running.serial == 0)
                running.stopped = true; // held at its end; its stop was already told
            else
                stopAnimation(running, false), running.stopped = true;
        }
    }
    dropStoppedAnimations();
}

// Animations held at their end are dropped silently; the others are reported as unfinished.
void Layer::removeAllAnimations() {
    for (auto& running : animations_) {
        if (running.stopped)
            continue;
        if (running.serial == 0)
            running.stopped = true;
        else
            stopAnimation(running, false), running.stopped = true;
    }
    dropStoppedAnimations();
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
    for (const auto& running : animations_) {
        if (running.key == key && !running.stopped)
            return running.animation;
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& running : animations_) {
        if (!running.key.empty() && !running.stopped)
            keys.push_back(running.key);
    }
    return keys;
}

// Endless animations count here, unlike in runningAnimationCount; held ones do not.
bool Layer::hasRunningAnimations() const {
    return std::any_of(animations_.begin(), animations_.end(),
                       [](const RunningAnimation& r) { return !r.stopped && r.serial != 0; });
}

// Animations are applied in the order they were added, each to the values the earlier ones left,
// and all at one moment. Held animations still take part, while the model stays unchanged.
LayerProperties Layer::presentation() const {
    LayerProperties shown = model_;
    if (animations_.empty())
        return shown;
    const double t = now();
    for (const auto& running : animations_) {
        if (!running.stopped)
            running.animation->applyAt(t - running.startTime, shown);
    }
    return shown;
}

// The first transition with a progress at this moment wins. The returned pointer is borrowed from
// the layer's animation list, so use it before the animations change.
std::optional<std::pair<const TransitionAnimation*, double>> Layer::runningTransition() const {
    const double t = now();
    for (const auto& running : animations_) {
        if (running.stopped)
            continue;
        auto transition = dynamic_cast<const TransitionAnimation*>(running.animation.get());
        if (!transition)
            continue;
        if (auto progress = transition->progressAt(t - running.startTime))
            return std::make_pair(transition, *progress);
    }
    return std::nullopt;
}

void Layer::finishAllAnimations() {
    assertMainThread("Layer::finishAllAnimations");
    // The loop walks a copy, so changes to the registry cannot disturb it.
    auto layers = animatedLayers();
    for (const auto& weak : layers) {
        auto layer = weak.lock();
        if (!layer)
            continue;
        for (auto& running : layer->animations_) {
            if (running.stopped || running.serial == 0 || running.animation->endsNever())
                continue;
            // Move the start back so the presentation shows the end from now on.
            running.startTime =
                now() - running.animation->beginTime - running.animation->activeDuration() - 1e-6;
            // At time 100, a begin time of 1 and a duration of 2 put the start at 96.999999, just
            // past the end. This matters for an animation that holds its end, which would
            // otherwise keep moving on screen after being reported finished.
            layer->stopAnimation(running, true);
        }
        layer->dropStoppedAnimations();
    }
}

std::size_t Layer::runningAnimationCount() {
    std::size_t count = 0;
    for (const auto& weak : animatedLayers()) {
        if (auto layer = weak.lock()) {
            for (const auto& running : layer->animations_)
                count +=
                    (!running.stopped && running.serial != 0 && !running.animation->endsNever());
        }
    }
    return count;
}

} // namespace platform
