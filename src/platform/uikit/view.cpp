/*
 * Builds a tree of views on a matching tree of layers and handles its geometry, layout, drawing,
 * hit testing and keyboard focus. Setters write to the layer at once; inside an animation block
 * they also record the value shown before, and committing the block turns the records into layer
 * animations. Marks for layout or drawing queue one update on the main queue, which first lays out
 * the windows' trees and then draws the marked views into backing images. The stack of open
 * blocks, the animation switch and the update token are shared by all views without locks, so the
 * work belongs on the main thread.
 */
#include "platform/uikit/view.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layer_renderer.h"
#include "platform/uikit/main_thread_check.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

#include <cairo.h>
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace platform {

// --- Animation blocks -----------------------------------------------------------------------

namespace {

// The animations of one block, told together when the last of them stops.
struct AnimationBatch {
    std::string animationID;
    void* context = nullptr;
    // Weak, so a running animation does not keep its delegate alive; a delegate gone by the end is
    // skipped.
    std::weak_ptr<ViewAnimationDelegate> delegate;
    std::function<void(bool)> completion;
    // Animations of the batch that have not stopped yet. commit() sets the full number before it
    // adds the first one, so an early stop cannot bring it to 0 too soon.
    int remaining = 0;
    // Turns false as soon as one animation is cut short, and then stays false for the whole batch.
    bool allFinished = true;

    void tell(bool finished) {
        if (completion)
            completion(finished);
        if (auto d = delegate.lock())
            d->animationDidStop(animationID, finished, context);
    }
};

// One property changed in a block and the value shown before its first change. The end value is
// not kept: commit() reads it from the layer's model, so the last value set in the block wins.
struct AnimationChange {
    std::weak_ptr<Layer> layer;
    std::string keyPath;
    AnimatableValue from;
};

// A block between its begin and its commit, holding the settings it uses unless they are changed:
// 0.2 seconds, no delay, ease in and out, played once.
struct OpenAnimation {
    std::string animationID;
    // Handed back to the delegate as given. Nothing here reads or frees it, so the caller must
    // keep it valid until animationDidStop().
    void* context = nullptr;
    double duration = 0.2;
    double delay = 0;
    ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
    double repeatCount = 0;
    bool autoreverses = false;
    bool recordsChanges = true;
    std::weak_ptr<ViewAnimationDelegate> delegate;
    std::function<void(bool)> completion;
    std::vector<AnimationChange> changes;
    TransitionKind transition = TransitionKind::None;
    std::weak_ptr<View> transitionView;
    std::shared_ptr<const Image> transitionOldLook;
};

// Blocks nest: beginAnimations() pushes, commitAnimations() pops, and the setAnimation... calls
// reach only the last entry. A nested block starts from the defaults and takes nothing from the
// one around it. References into the vector do not survive a push, which may move the entries.
std::vector<OpenAnimation>& openAnimations() {
    static std::vector<OpenAnimation> stack;
    return stack;
}

// Read both when a setter records a change and again at commit, so a block committed while this is
// off starts no animation, whatever it recorded earlier.
bool animationsEnabled = true;

TimingFunction timingFor(ViewAnimationCurve curve) {
    switch (curve) {
    case ViewAnimationCurve::EaseIn:
        return TimingFunction::easeIn();
    case ViewAnimationCurve::EaseOut:
        return TimingFunction::easeOut();
    case ViewAnimationCurve::Linear:
        return TimingFunction::linear();
    case ViewAnimationCurve::EaseInOut:
        break;
    }
    return TimingFunction::easeInEaseOut();
}

// The curve is a number in bits 16 to 19, not a set of flags. For example, 3 << 16 gives Linear; 0
// and unknown numbers give EaseInOut.
ViewAnimationCurve curveFromOptions(unsigned options) {
    switch ((options >> 16) & 0xF) {
    case 1:
        return ViewAnimationCurve::EaseIn;
    case 2:
        return ViewAnimationCurve::EaseOut;
    case 3:
        return ViewAnimationCurve::Linear;
    default:
        return ViewAnimationCurve::EaseInOut;
    }
}

// The transition sits in bits 20 to 23, just above the curve, so both fit in one word: 0x510000
// holds 5 here (CrossDissolve) and 1 for the curve (EaseIn). Unknown numbers mean no transition.
TransitionKind transitionFromOptions(unsigned options) {
    switch ((options >> 20) & 0xF) {
    case 1:
        return TransitionKind::FlipFromLeft;
    case 2:
        return TransitionKind::FlipFromRight;
    case 3:
        return TransitionKind::CurlUp;
    case 4:
        return TransitionKind::CurlDown;
    case 5:
        return TransitionKind::CrossDissolve;
    case 6:
        return TransitionKind::CoverVertical;
    default:
        return TransitionKind::None;
    }
}

// Setters ask this before they record, and recordAnimatedChange() relies on it for a stack that is
// not empty. Only the innermost block counts, so inside transitionWithView() nothing is recorded
// even when an outer block records.
bool isRecordingChanges() {
    auto& stack = openAnimations();
    return animationsEnabled && !stack.empty() && stack.back().recordsChanges;
}

// The look of `view` now, laid out and drawn first, for the start of a transition.
std::shared_ptr<const Image> takeOldLook(View& view) {
    // Laid out here as well, because updateAllWindows() reaches only the trees of windows and
    // `view` may be outside them.
    view.layoutIfNeeded();
    View::updateAllWindows();
    return snapshotLayerContent(view.layer(), Screen::mainScreen().scale());
}

// Reports the end of a block that had nothing to animate. It goes through the main queue instead
// of calling directly, so the completion runs after the code that follows the block, as it would
// with a real animation. The delegate is locked only when the report runs and may be gone by then.
void postCompletion(std::function<void(bool)> completion,
                    std::weak_ptr<ViewAnimationDelegate> delegate, std::string animationID,
                    void* context) {
    if (!completion && delegate.expired())
        return;
    Queue::main().async([completion = std::move(completion), delegate, animationID, context] {
        if (completion)
            completion(true);
        if (auto d = delegate.lock())
            d->animationDidStop(animationID, true, context);
    });
}

// Turns a closed block into animations in three steps: collect those that are needed, give each
// its timing and a share in one batch, then add them to their layers. With animations off or a
// duration of 0 it collects none. The setters have already stored the new values, so these show
// without movement and only the completion is left to report.
void commit(OpenAnimation open) {
    const bool animate = animationsEnabled && open.duration > 0;
    std::vector<std::pair<std::shared_ptr<Layer>, std::shared_ptr<Animation>>> started;
    if (animate) {
        for (const auto& change : open.changes) {
            auto layer = change.layer.lock();
            // The view was destroyed after the change was recorded; its animation is dropped and
            // the others go on.
            if (!layer)
                continue;
            auto to = PropertyAnimation::valueForKeyPath(layer->model(), change.keyPath);
            // A value that was changed and set back, or set to what was already shown, needs no
            // animation. If this holds for every change, the block ends through postCompletion()
            // below.
            if (!to || *to == change.from)
                continue;
            auto animation = std::make_shared<BasicAnimation>(change.keyPath, change.from, *to);
            started.emplace_back(layer, animation);
        }
        if (auto view = open.transitionView.lock(); view && open.transition != TransitionKind::None)
            started.emplace_back(
                view->layerPointer(),
                std::make_shared<TransitionAnimation>(open.transition, open.transitionOldLook));
    }
    if (started.empty()) {
        postCompletion(std::move(open.completion), open.delegate, open.animationID, open.context);
        return;
    }
    // Shared by the didStop closures of all the animations started here, and freed with the last
    // of them.
    auto batch = std::make_shared<AnimationBatch>();
    batch->animationID = open.animationID;
    batch->context = open.context;
    batch->delegate = open.delegate;
    batch->completion = std::move(open.completion);
    batch->remaining = static_cast<int>(started.size());
    for (auto& [layer, animation] : started) {
        animation->duration = open.duration;
        animation->beginTime = open.delay;
        animation->timingFunction = timingFor(open.curve);
        animation->repeatCount = open.repeatCount;
        animation->autoreverses = open.autoreverses;
        // Until a delayed animation begins, the old value stays on the screen.
        if (open.delay > 0)
            animation->fillMode = FillMode::Backwards;
        // Each animation counts itself off, and the last one reports. With three animations of
        // which one is interrupted, the first two stops only count down and the third reports
        // finished = false.
        animation->didStop = [batch](bool finished) {
            batch->allFinished = batch->allFinished && finished;
            if (--batch->remaining == 0)
                batch->tell(batch->allFinished);
        };
    }
    // A separate loop, so that every animation has its timing and didStop before the first one is
    // handed to a layer.
    for (auto& [layer, animation] : started) {
        // Property animations are keyed by their key path; the transition has none and takes a
        // fixed key.
        std::string key = "transition";
        if (auto property = std::dynamic_pointer_cast<PropertyAnimation>(animation))
            key = property->keyPath;
        layer->addAnimation(animation, key);
    }
}

} // namespace

void View::beginAnimations(const std::string& animationID, void* context) {
    assertMainThread("View::beginAnimations");
    OpenAnimation open;
    open.animationID = animationID;
    open.context = context;
    openAnimations().push_back(std::move(open));
}

void View::commitAnimations() {
    assertMainThread("View::commitAnimations");
    auto& stack = openAnimations();
    if (stack.empty())
        return;
    // Taken off the stack before commit() runs, so nothing that commit() triggers can be recorded
    // into the closed block. A commit without a begin has returned above.
    OpenAnimation open = std::move(stack.back());
    stack.pop_back();
    commit(std::move(open));
}

void View::setAnimationDuration(double duration) {
    if (!openAnimations().empty())
        openAnimations().back().duration = duration;
}

void View::setAnimationDelay(double delay) {
    if (!openAnimations().empty())
        openAnimations().back().delay = delay;
}

void View::setAnimationCurve(ViewAnimationCurve curve) {
    if (!openAnimations().empty())
        openAnimations().back().curve = curve;
}

void View::setAnimationRepeatCount(double count) {
    if (!openAnimations().empty())
        openAnimations().back().repeatCount = count;
}

void View::setAnimationRepeatAutoreverses(bool autoreverses) {
    if (!openAnimations().empty())
        openAnimations().back().autoreverses = autoreverses;
}

void View::setAnimationBeginsFromCurrentState(bool) {
    // Animations always begin from what is shown.
}

void View::setAnimationDelegate(std::weak_ptr<ViewAnimationDelegate> delegate) {
    if (!openAnimations().empty())
        openAnimations().back().delegate = std::move(delegate);
}

// Captures the old look at the moment of this call, so it has to come before the changes the
// transition should show. Changes made earlier in the block are already part of the old look.
// Without an open block or a view it does nothing.
void View::setAnimationTransition(ViewAnimationTransition transition,
                                  const std::shared_ptr<View>& view, bool) {
    if (openAnimations().empty() || !view)
        return;
    TransitionKind kind = TransitionKind::None;
    switch (transition) {
    case ViewAnimationTransition::FlipFromLeft:
        kind = TransitionKind::FlipFromLeft;
        break;
    case ViewAnimationTransition::FlipFromRight:
        kind = TransitionKind::FlipFromRight;
        break;
    case ViewAnimationTransition::CurlUp:
        kind = TransitionKind::CurlUp;
        break;
    case ViewAnimationTransition::CurlDown:
        kind = TransitionKind::CurlDown;
        break;
    case ViewAnimationTransition::None:
        break;
    }
    auto& open = openAnimations().back();
    open.transition = kind;
    open.transitionView = view;
    if (kind != TransitionKind::None)
        open.transitionOldLook = takeOldLook(*view);
}

void View::setAnimationsEnabled(bool enabled) {
    animationsEnabled = enabled;
}

bool View::areAnimationsEnabled() {
    return animationsEnabled;
}

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, ViewAnimationOptionNone, animations, std::move(completion));
}

// Wraps `animations` in a begin and commit pair. The block runs at once, inside this call; only
// the movement and the completion come later.
void View::animateWithDuration(double duration, double delay, unsigned options,
                               const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    beginAnimations();
    // Valid only until `animations` runs: a block nested in it pushes onto the same vector and may
    // move this entry.
    auto& open = openAnimations().back();
    open.duration = duration;
    open.delay = delay;
    open.curve = curveFromOptions(options);
    if (options & ViewAnimationOptionRepeat)
        open.repeatCount = kRepeatForever;
    open.autoreverses = (options & ViewAnimationOptionAutoreverse) != 0;
    open.completion = std::move(completion);
    if (animations)
        animations();
    commitAnimations();
}

void View::transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
                              const std::function<void()>& animations,
                              std::function<void(bool)> completion) {
    beginAnimations();
    {
        auto& open = openAnimations().back();
        open.duration = duration;
        open.curve = curveFromOptions(options);
        open.completion = std::move(completion);
        // The changes appear through the transition, not by animating each property.
        open.recordsChanges = false;
        open.transition = transitionFromOptions(options);
        open.transitionView = view;
        // Has to happen before `animations` runs, or the picture would already show the new state.
        // It is skipped when no transition will be started, since it lays out and draws all
        // windows.
        if (view && open.transition != TransitionKind::None && animationsEnabled)
            open.transitionOldLook = takeOldLook(*view);
    }
    if (animations)
        animations();
    commitAnimations();
}

// Swaps `from` for `to` within the superview of `from`, as a transition of that superview. Without
// a superview there is nowhere to put `to`: no view is touched and the completion still reports
// true.
void View::transitionFromView(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to,
                              double duration, unsigned options,
                              std::function<void(bool)> completion) {
    auto container = from ? from->superview() : nullptr;
    if (!container) {
        postCompletion(std::move(completion), {}, {}, nullptr);
        return;
    }
    transitionWithView(
        container, duration, options,
        [&] {
            // Inserted while `from` is still in the tree, because its place is looked up there.
            // After the removal `to` would land in front of all the siblings.
            container->insertSubviewAbove(to, from.get());
            from->removeFromSuperview();
        },
        std::move(completion));
}

// Called after the layer has its new value, with the value that was on the screen before. The
// stack must not be empty, which the setters ensure by asking isRecordingChanges() first.
void View::recordAnimatedChange(const std::string& keyPath, const AnimatableValue& shownBefore) {
    auto& open = openAnimations().back();
    for (const auto& change : open.changes) {
        if (change.keyPath == keyPath && change.layer.lock() == layer_)
            return; // the first value shown in this block is where the animation starts
    }
    open.changes.push_back({layer_, keyPath, shownBefore});
}

// --- Construction and geometry --------------------------------------------------------------

View::View(const Rect& frame) : layer_(std::make_shared<Layer>()) {
    // A plain back pointer from the layer, which may outlive the view; the destructor has to clear
    // it.
    layer_->view_ = this;
    layer_->setFrame(frame);
}

View::~View() {
    layer_->view_ = nullptr;
    // Subviews can have other owners and live on, so their raw pointer to this view must not be
    // left behind.
    for (auto& subview : subviews_)
        subview->superview_ = nullptr;
}

Rect View::frame() const {
    assertMainThread("View::frame");
    return layer_->frame();
}

// The frame is not animated as such: it follows from bounds and position, so one call records two
// changes. The setters below work the same way for a single property.
void View::setFrame(const Rect& frame) {
    assertMainThread("View::setFrame");
    if (isRecordingChanges()) {
        // Copied before the layer changes. Starting from the shown value, not the stored one, lets
        // a view that is still moving turn to its new goal without a jump.
        const LayerProperties shown = layer_->presentation();
        layer_->setFrame(frame);
        recordAnimatedChange("bounds", shown.bounds);
        recordAnimatedChange("position", shown.position);
        return;
    }
    layer_->setFrame(frame);
}

Rect View::bounds() const {
    assertMainThread("View::bounds");
    return layer_->bounds();
}

void View::setBounds(const Rect& bounds) {
    assertMainThread("View::setBounds");
    if (isRecordingChanges()) {
        const Rect shown = layer_->presentation().bounds;
        layer_->setBounds(bounds);
        recordAnimatedChange("bounds", shown);
        return;
    }
    layer_->setBounds(bounds);
}

Point View::center() const {
    assertMainThread("View::center");
    return layer_->position();
}

void View::setCenter(Point center) {
    assertMainThread("View::setCenter");
    if (isRecordingChanges()) {
        const Point shown = layer_->presentation().position;
        layer_->setPosition(center);
        recordAnimatedChange("position", shown);
        return;
    }
    layer_->setPosition(center);
}

AffineTransform View::transform() const {
    assertMainThread("View::transform");
    return layer_->transform();
}

void View::setTransform(const AffineTransform& transform) {
    assertMainThread("View::setTransform");
    if (isRecordingChanges()) {
        const AffineTransform shown = layer_->presentation().transform;
        layer_->setTransform(transform);
        recordAnimatedChange("transform", shown);
        return;
    }
    layer_->setTransform(transform);
}

double View::alpha() const {
    assertMainThread("View::alpha");
    return layer_->opacity();
}

void View::setAlpha(double alpha) {
    assertMainThread("View::setAlpha");
    // Values outside the range are brought to its ends, so 1.5 is stored as 1 and -0.2 as 0.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (isRecordingChanges()) {
        const double shown = layer_->presentation().opacity;
        layer_->setOpacity(alpha);
        recordAnimatedChange("opacity", shown);
        return;
    }
    layer_->setOpacity(alpha);
}

bool View::isHidden() const {
    assertMainThread("View::isHidden");
    return layer_->isHidden();
}

void View::setHidden(bool hidden) {
    assertMainThread("View::setHidden");
    // Hiding is never recorded for animation; it takes effect at once, even inside a block.
    if (hidden == layer_->isHidden())
        return;
    layer_->setHidden(hidden);
    // A view shown again may have been marked while hidden.
    if (!hidden)
        scheduleDisplayUpdate();
}

std::optional<Color> View::backgroundColor() const {
    assertMainThread("View::backgroundColor");
    return layer_->backgroundColor();
}

void View::setBackgroundColor(std::optional<Color> color) {
    assertMainThread("View::setBackgroundColor");
    // Only a change to a plain colour is animated. A pattern or the removal of the colour is set
    // directly, since neither gives a colour to blend towards. A view without a colour starts from
    // clear.
    if (isRecordingChanges() && color && !color->isPattern()) {
        const Color shown = layer_->presentation().backgroundColor.value_or(Color::clearColor());
        layer_->setBackgroundColor(std::move(color));
        recordAnimatedChange("backgroundColor", shown);
        return;
    }
    layer_->setBackgroundColor(std::move(color));
}

bool View::clipsToBounds() const {
    return layer_->masksToBounds();
}

void View::setClipsToBounds(bool clips) {
    assertMainThread("View::setClipsToBounds");
    layer_->setMasksToBounds(clips);
}

ContentMode View::contentMode() const {
    return layer_->contentsGravity();
}

void View::setContentMode(ContentMode mode) {
    assertMainThread("View::setContentMode");
    layer_->setContentsGravity(mode);
}

double View::screenScale() {
    return Screen::mainScreen().scale();
}

// The base has no content to measure and answers its present size, so sizeToFit() changes nothing
// until a subclass overrides this.
Size View::sizeThatFits(Size) const {
    return layer_->bounds().size;
}

void View::sizeToFit() {
    assertMainThread("View::sizeToFit");
    Rect f = frame();
    // The origin of the frame stays, so the view grows or shrinks to the right and down. Going
    // through setFrame() lets the change animate inside a block.
    f.size = sizeThatFits(layer_->bounds().size);
    setFrame(f);
}

// Expects the layer to hold its new size already. Subviews are first resized by their masks, and
// the layout marked here runs later, so layoutSubviews() has the last word on their frames.
void View::layerSizeChanged(Size oldSize) {
    const Size newSize = layer_->bounds().size;
    if (autoresizesSubviews_)
        autoresizeSubviews(oldSize, newSize);
    setNeedsLayout();
    // A view first shown without a size has no picture yet: it draws once it has one.
    const bool neverDrawn = drawing_ != Drawing::DrawsNothing && !layer_->backingImage() &&
                            newSize.width > 0 && newSize.height > 0;
    if (layer_->contentsGravity() == ContentMode::Redraw || neverDrawn)
        setNeedsDisplay();
}

void View::autoresizeSubviews(Size oldSize, Size newSize) {
    // Walks a copy, so a resize that adds or removes subviews cannot upset the loop. The tree
    // walks further down do the same.
    for (auto& subview : std::vector<std::shared_ptr<View>>(subviews_))
        subview->autoresize(oldSize, newSize);
}

namespace {

// Shares `delta` among the flexible parts of (margin before, length, margin after), in
// proportion to their sizes, or evenly when the flexible parts have no size.
void distribute(double delta, double& before, double& length, double& after, bool flexBefore,
                bool flexLength, bool flexAfter) {
    const int count = int(flexBefore) + int(flexLength) + int(flexAfter);
    if (count == 0 || delta == 0)
        return;
    // Example: with delta 40, a flexible margin of 20 before and a flexible length of 60, the
    // total is 80, so the margin gains 10 and the length 30. A fixed margin after stays as it is.
    const double total =
        (flexBefore ? before : 0) + (flexLength ? length : 0) + (flexAfter ? after : 0);
    auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
    // All shares are worked out before any part changes, because each depends on the sizes `total`
    // was built from.
    const double dBefore = flexBefore ? share(before) : 0;
    const double dLength = flexLength ? share(length) : 0;
    const double dAfter = flexAfter ? share(after) : 0;
    before += dBefore;
    length += dLength;
    after += dAfter;
}

} // namespace

// Adapts this view's frame to a superview that went from `oldSuper` to `newSuper`. Each axis is
// split into margin, length and margin, which together fill the superview, and the difference goes
// to the parts the mask names.
void View::autoresize(Size oldSuper, Size newSuper) {
    const unsigned mask = autoresizingMask_;
    if (mask == ViewAutoresizingNone)
        return;
    Rect f = layer_->frame();
    // Example: 300 wide at x = 10 in a superview of 320 leaves 10 on the right. If the superview
    // grows to 480, a flexible width alone becomes 460; two flexible side margins alone become 90
    // each.
    double left = f.origin.x, width = f.size.width,
           right = oldSuper.width - f.origin.x - f.size.width;
    distribute(newSuper.width - oldSuper.width, left, width, right,
               mask & ViewAutoresizingFlexibleLeftMargin, mask & ViewAutoresizingFlexibleWidth,
               mask & ViewAutoresizingFlexibleRightMargin);
    double top = f.origin.y, height = f.size.height,
           bottom = oldSuper.height - f.origin.y - f.size.height;
    distribute(newSuper.height - oldSuper.height, top, height, bottom,
               mask & ViewAutoresizingFlexibleTopMargin, mask & ViewAutoresizingFlexibleHeight,
               mask & ViewAutoresizingFlexibleBottomMargin);
    // The right and bottom margins are not needed for the result. They take part so that their
    // share of the difference is kept away from the other parts.
    const Rect resized{left, top, width, height};
    // An unchanged frame is not set again, which would only record a needless change.
    if (resized != f)
        setFrame(resized);
}

// --- Tree --------------------------------------------------------------------------------------

std::shared_ptr<View> View::viewWithTag(int tag) {
    assertMainThread("View::viewWithTag");
    // Searches depth first and starts with this view, so with equal tags the outer view wins, and
    // then the one further back.
    if (tag_ == tag)
        return sharedFromThis();
    for (auto& subview : subviews_) {
        if (auto found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

// Found by walking up each time, not stored, so it is right as soon as superview_ changes. A tree
// whose top is not a Window gives null, and so does a window not owned by a shared_ptr at that
// moment, such as one being destroyed.
std::shared_ptr<Window> View::window() const {
    const View* top = this;
    while (top->superview_)
        top = top->superview_;
    if (auto window = dynamic_cast<const Window*>(top))
        return std::static_pointer_cast<Window>(
            std::const_pointer_cast<Responder>(window->weak_from_this().lock()));
    return nullptr;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    insertSubviewAtIndex(view, subviews_.size());
}

// A sibling that is not found puts the view at the very back; insertSubviewAbove() puts it at the
// very front instead.
void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == sibling; });
    insertSubviewAtIndex(view, it == subviews_.end() ? 0 : std::size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == sibling; });
    insertSubviewAtIndex(view, it == subviews_.end() ? subviews_.size()
                                                     : std::size_t(it - subviews_.begin()) + 1);
}

// Changes only the two lists, subviews and sublayers. The superview pointer and the notices are up
// to the caller. An index past the end means the front.
void View::insertSubviewEntry(const std::shared_ptr<View>& view, std::size_t index) {
    index = std::min(index, subviews_.size());
    // The layer goes just below the layer of the subview now at `index`, so that subviews and
    // plain sublayers keep one order.
    if (index < subviews_.size())
        layer_->insertSublayerBelow(view->layer_, subviews_[index]->layer_.get());
    else
        layer_->addSublayer(view->layer_);
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
}

void View::removeSubviewEntry(const View* view) {
    std::erase_if(subviews_, [&](const auto& v) { return v.get() == view; });
}

// All ways of adding a subview end here. Null, the view itself and any of its ancestors are
// refused, since an ancestor below its own descendant would close a loop that the walks up and
// down the tree never leave.
void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index) {
    assertMainThread("View::insertSubviewAtIndex");
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return;
    if (view->superview_ == this) {
        // A move within the same superview: no notices, only the order changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const std::size_t old = std::size_t(it - subviews_.begin());
        removeSubviewEntry(view.get());
        // Taking the view out shifts later entries down by one. In A, B, C, D, moving A to index 2
        // means the place before C, which is index 1 once A is gone: B, A, C, D.
        insertSubviewEntry(view, old < index ? index - 1 : index);
        return;
    }
    auto oldWindowPtr = view->window();
    // The shared pointers beside these raw ones keep both windows alive while the notices run.
    Window* oldWindow = oldWindowPtr.get();
    auto newWindowPtr = window();
    Window* newWindow = newWindowPtr.get();
    // The notices before the change go out while the view still has its old place; the ones after
    // it, once superview_ and both lists are up to date.
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->willMoveToWindow(newWindow);
    if (View* oldParent = view->superview_) {
        oldParent->willRemoveSubview(*view);
        oldParent->removeSubviewEntry(view.get());
        oldParent->setNeedsLayout();
    }
    view->superview_ = this;
    insertSubviewEntry(view, index);
    if (oldWindow != newWindow)
        view->windowChanged(oldWindow, newWindow);
    view->setNeedsLayout();
    view->didMoveToSuperview();
    didAddSubview(*view);
    setNeedsLayout();
}

void View::removeFromSuperview() {
    assertMainThread("View::removeFromSuperview");
    View* parent = superview_;
    if (!parent)
        return;
    auto self = weak_from_this().lock(); // keeps this view alive until the notices are out
    auto oldWindowPtr = window();
    Window* oldWindow = oldWindowPtr.get();
    parent->willRemoveSubview(*this);
    willMoveToSuperview(nullptr);
    if (oldWindow)
        willMoveToWindow(nullptr);
    // Focus is given up before the links are cut. resignFirstResponder() finds the window by
    // walking up superview_, so afterwards it would find none and the window would keep a
    // responder that is no longer in it.
    if (oldWindow) {
        auto first = oldWindow->firstResponder();
        if (auto firstView = std::dynamic_pointer_cast<View>(first);
            firstView && (firstView.get() == this || firstView->isDescendantOfView(this))) {
            firstView->resignFirstResponder();
            // A view outside the window cannot take the keys, whatever it answered.
            if (oldWindow->firstResponder() == first)
                oldWindow->setFirstResponder({});
        }
    }
    parent->removeSubviewEntry(this);
    layer_->removeFromSuperlayer();
    superview_ = nullptr;
    if (oldWindow)
        windowChanged(oldWindow, nullptr);
    didMoveToSuperview();
    parent->setNeedsLayout();
}

// Passes a change of window down the tree, parents before children. The caller has already sent
// willMoveToWindow() to the top view; for each view below, it is sent here, just before that
// view's own change.
void View::windowChanged(Window* oldWindow, Window* newWindow) {
    if (newWindow) {
        // First display in a window draws; marks made outside a window are kept.
        scheduleDisplayUpdate();
    }
    (void)oldWindow;
    didMoveToWindow();
    for (auto& subview : std::vector<std::shared_ptr<View>>(subviews_)) {
        subview->willMoveToWindow(newWindow);
        subview->windowChanged(oldWindow, newWindow);
    }
}

void View::bringSubviewToFront(const View* view) {
    for (auto& subview : subviews_) {
        if (subview.get() == view) {
            // A copy of the pointer: the insertion changes subviews_, so the loop's reference no
            // longer holds. For the same reason the loop must end here.
            auto keep = subview;
            insertSubviewAtIndex(keep, subviews_.size());
            return;
        }
    }
}

void View::sendSubviewToBack(const View* view) {
    for (auto& subview : subviews_) {
        if (subview.get() == view) {
            auto keep = subview;
            insertSubviewAtIndex(keep, 0);
            return;
        }
    }
}

void View::exchangeSubviewAtIndex(std::size_t first, std::size_t second) {
    assertMainThread("View::exchangeSubviewAtIndex");
    if (first >= subviews_.size() || second >= subviews_.size() || first == second)
        return;
    // The two layers trade places in the sublayer list itself, so plain sublayers between them
    // stay where they are. No notices are sent, as neither view leaves its superview.
    auto& layers = layer_->sublayers_;
    auto a = std::find(layers.begin(), layers.end(), subviews_[first]->layer_);
    auto b = std::find(layers.begin(), layers.end(), subviews_[second]->layer_);
    if (a != layers.end() && b != layers.end())
        std::iter_swap(a, b);
    std::swap(subviews_[first], subviews_[second]);
}

// A view counts as a descendant of itself. insertSubviewAtIndex() and the focus code name that
// case separately all the same.
bool View::isDescendantOfView(const View* view) const {
    if (!view)
        return false;
    for (const View* v = this; v; v = v->superview_) {
        if (v == view)
            return true;
    }
    return false;
}

// --- Coordinates -------------------------------------------------------------------------------

Point View::toSuperview(Point p) const {
    // Measures the point from the anchor, applies the transform there and adds the position.
    // Example without a transform: bounds 100 by 50 at the origin, anchor (0.5, 0.5), position
    // (200, 100); the point (10, 10) is (-40, -15) from the anchor and ends at (160, 85).
    const Rect& b = layer_->bounds();
    const Point a = layer_->anchorPoint();
    const Point local{p.x - b.origin.x - a.x * b.size.width,
                      p.y - b.origin.y - a.y * b.size.height};
    const Point moved = layer_->transform().apply(local);
    const Point position = layer_->position();
    return {moved.x + position.x, moved.y + position.y};
}

// Undoes toSuperview() step by step in reverse order: position, transform, then anchor and bounds
// origin. The two must be changed together, or hit testing and conversions stop agreeing.
Point View::fromSuperview(Point p) const {
    const Rect& b = layer_->bounds();
    const Point a = layer_->anchorPoint();
    const Point position = layer_->position();
    const Point local =
        layer_->transform().inverted().apply(Point{p.x - position.x, p.y - position.y});
    return {local.x + b.origin.x + a.x * b.size.width, local.y + b.origin.y + a.y * b.size.height};
}

Point View::convertPointToView(Point point, const View* view) const {
    // Up to the top of this tree (a window's coordinates are its own bounds'), then down.
    const View* v = this;
    while (v->superview_) {
        point = v->toSuperview(point);
        v = v->superview_;
    }
    if (!view)
        return point;
    // Collected from `view` upwards and walked backwards, since the way down starts at the top.
    // The first step is skipped because the point is already in the top view's coordinates. Both
    // views should share one tree; their tops are taken to be the same and this is not checked.
    std::vector<const View*> chain;
    for (const View* w = view; w; w = w->superview_)
        chain.push_back(w);
    for (auto it = chain.rbegin() + 1; it < chain.rend(); ++it)
        point = (*it)->fromSuperview(point);
    return point;
}

Point View::convertPointFromView(Point point, const View* view) const {
    // With a source view this is the same conversion seen from the other side. Without one the
    // point is in the coordinates of the top of this tree, and only the way down remains.
    if (view)
        return view->convertPointToView(point, this);
    std::vector<const View*> chain;
    for (const View* w = this; w; w = w->superview_)
        chain.push_back(w);
    for (auto it = chain.rbegin() + 1; it < chain.rend(); ++it)
        point = (*it)->fromSuperview(point);
    return point;
}

// Converts all four corners and returns the upright box around them, since a rotation on the way
// can turn any corner into the outermost one. The box can therefore be larger than the rectangle
// itself; a quarter turn makes 100 by 50 into 50 by 100.
Rect View::convertRectToView(const Rect& rect, const View* view) const {
    const Point corners[4] = {{rect.minX(), rect.minY()},
                              {rect.maxX(), rect.minY()},
                              {rect.minX(), rect.maxY()},
                              {rect.maxX(), rect.maxY()}};
    Rect box = Rect::null();
    for (const Point& c : corners) {
        const Point p = convertPointToView(c, view);
        box = box.unionWith(Rect{p.x, p.y, 0, 0});
    }
    return box;
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    const Point corners[4] = {{rect.minX(), rect.minY()},
                              {rect.maxX(), rect.minY()},
                              {rect.minX(), rect.maxY()},
                              {rect.maxX(), rect.maxY()}};
    Rect box = Rect::null();
    for (const Point& c : corners) {
        const Point p = convertPointFromView(c, view);
        box = box.unionWith(Rect{p.x, p.y, 0, 0});
    }
    return box;
}

// --- Layout and drawing ------------------------------------------------------------------------

namespace {

// Alive while a display update waits on the main queue. A queue emptied between tests drops the
// item and with it the token, so a stale "already queued" can never block later updates.
std::weak_ptr<int>& queuedDisplayUpdate() {
    static std::weak_ptr<int> token;
    return token;
}

// True when every pixel is zero, which is full transparency in ARGB32. A picture in another format
// counts as not blank, so it is kept when in doubt.
bool imageIsBlank(const Image& image) {
    cairo_surface_t* surface = image.surface();
    if (!surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return false;
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached them.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride, which may be longer than the width times four bytes.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            if (row[x] != 0)
                return false;
        }
    }
    return true;
}

} // namespace

void View::scheduleDisplayUpdate() {
    // However many marks are made in one turn, only the first queues an update. The queued closure
    // owns the token and this side only watches it.
    if (!queuedDisplayUpdate().expired())
        return;
    auto token = std::make_shared<int>(0);
    queuedDisplayUpdate() = token;
    Queue::main().async([token] {
        // Marks made while this turn lays out and draws (a drawing that changes a label) wait
        // for the next turn, so they must be able to queue it.
        queuedDisplayUpdate().reset();
        View::updateAllWindows();
    });
}

bool View::hasPendingDisplayUpdate() {
    return !queuedDisplayUpdate().expired();
}

void View::setNeedsDisplay() {
    assertMainThread("View::setNeedsDisplay");
    // Only sets the mark; the drawing happens in displayIfNeeded() during the next update, so
    // repeated calls cost a single drawing.
    needsDisplay_ = true;
    scheduleDisplayUpdate();
}

void View::setNeedsDisplayInRect(const Rect&) {
    // Views are always redrawn whole, so the rectangle is not used.
    setNeedsDisplay();
}

void View::setNeedsLayout() {
    assertMainThread("View::setNeedsLayout");
    needsLayout_ = true;
    scheduleDisplayUpdate();
}

void View::layoutIfNeeded() {
    assertMainThread("View::layoutIfNeeded");
    layoutTree();
}

// Lays out parents before children, so children given a new size by their superview are laid out
// for it in the same pass.
void View::layoutTree() {
    // Keeps this view alive if its own layout removes it from the tree.
    auto self = weak_from_this().lock();
    if (needsLayout_) {
        // Cleared before the call, so a layout that marks its own view again is seen by the next
        // round and not lost.
        needsLayout_ = false;
        layoutSubviews();
    }
    for (auto& subview : std::vector<std::shared_ptr<View>>(subviews_))
        subview->layoutTree();
}

void View::displayTree() {
    // Skips the whole tree below a hidden view. The marks stay set, and setHidden(false) queues
    // the update that picks them up.
    if (layer_->isHidden())
        return;
    displayIfNeeded();
    for (auto& subview : std::vector<std::shared_ptr<View>>(subviews_))
        subview->displayTree();
}

void View::updateAllWindows() {
    assertMainThread("View::updateAllWindows");
    // Copied: a layout may close a window.
    const std::vector<Window*> windows = Window::allWindows();
    for (Window* window : windows) {
        // A pointer in the copy may belong to a window that has gone since, so it is only compared
        // with the current list before anything is read through it.
        const auto& alive = Window::allWindows();
        if (std::find(alive.begin(), alive.end(), window) == alive.end())
            continue;
        auto keep = window->weak_from_this().lock();
        // Layout may mark more views; a few rounds settle any sane layout.
        for (int round = 0; round < 8; ++round) {
            window->layoutTree();
            bool marked = false;
            // Scans the whole tree, since a layout can mark a view the round has already passed.
            // If marks are left after eight rounds, drawing goes ahead and they wait for the next
            // queued update.
            std::function<void(const View&)> scan = [&](const View& v) {
                marked = marked || v.needsLayout_;
                for (const auto& s : v.subviews_)
                    scan(*s);
            };
            scan(*window);
            if (!marked)
                break;
        }
        window->displayTree();
    }
}

void View::drawRect(GraphicsContext&, const Rect&) {
    // Tells displayIfNeeded() that the drawing reached the base class, which is half of its test
    // for a view that draws nothing.
    baseDrawRectCalled_ = true;
}

void View::displayIfNeeded() {
    if (!needsDisplay_)
        return;
    // Cleared before drawing, so a mark made inside drawRect() leads to another drawing in a later
    // update.
    needsDisplay_ = false;
    if (drawing_ == Drawing::DrawsNothing)
        return;
    const Rect b = layer_->bounds();
    if (b.size.width <= 0 || b.size.height <= 0) {
        // No bitmap can be made without an area. The missing picture is what layerSizeChanged()
        // looks for once the view gets a size.
        layer_->setBackingImage(nullptr);
        return;
    }
    auto context = GraphicsContext::makeBitmap(b.size, screenScale());
    // Lets drawRect() work in bounds coordinates: with a bounds origin of (0, 100), what is drawn
    // at y = 100 lands on the first row of the bitmap.
    context->translateCTM(-b.origin.x, -b.origin.y);
    baseDrawRectCalled_ = false;
    pushContext(*context);
    drawRect(*context, b);
    popContext();
    std::shared_ptr<Image> picture = context->makeImage();
    // A class that does not draw reaches only the base drawRect and leaves the picture blank; it
    // keeps no picture from then on.
    if (drawing_ == Drawing::Unknown && baseDrawRectCalled_ &&
        (!picture || imageIsBlank(*picture))) {
        drawing_ = Drawing::DrawsNothing;
        layer_->setBackingImage(nullptr);
        return;
    }
    // The question is settled by the first drawing. From here on a blank picture is stored like
    // any other, without scanning its pixels.
    drawing_ = Drawing::Draws;
    layer_->setBackingImage(std::move(picture));
}

// --- Touches -----------------------------------------------------------------------------------

bool View::pointInside(Point point, const Event*) const {
    // The right and bottom edges are outside, so of two views side by side only one takes a point
    // on the shared edge. In a view from 0 to 100, 99.9 is inside and 100 is not.
    const Rect& b = layer_->bounds();
    return point.x >= b.minX() && point.x < b.maxX() && point.y >= b.minY() && point.y < b.maxY();
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
    assertMainThread("View::hitTest");
    if (layer_->isHidden() || !userInteractionEnabled_ || layer_->opacity() < 0.01)
        return nullptr;
    // Stops before the subviews are asked, so the part of a subview that sticks out of this view
    // gets no touches.
    if (!pointInside(point, event))
        return nullptr;
    // Goes backwards because the last subview lies in front. The point is converted one level at
    // each step, so every view tests it in its own coordinates.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto subview = *it;
        if (auto hit = subview->hitTest(subview->fromSuperview(point), event))
            return hit;
    }
    return sharedFromThis();
}

// The responder that owns the view comes before the superview, so it sees an event on the way up
// before the views around it do.
std::shared_ptr<Responder> View::nextResponder() const {
    if (auto owner = owningResponder_.lock())
        return owner;
    return superview();
}

// Needs a window, since the window holds the focus. The present responder must agree and resign
// first; if it refuses, nothing changes and the answer is false. A view that already has the focus
// answers true at once.
bool View::becomeFirstResponder() {
    assertMainThread("View::becomeFirstResponder");
    auto w = window();
    if (!w || !canBecomeFirstResponder())
        return false;
    auto current = w->firstResponder();
    if (current.get() == this)
        return true;
    if (current && (!current->canResignFirstResponder() || !current->resignFirstResponder()))
        return false;
    w->setFirstResponder(weak_from_this());
    return true;
}

bool View::resignFirstResponder() {
    assertMainThread("View::resignFirstResponder");
    auto w = window();
    // Touches the window only if this view has the focus, so a stray call cannot take it from
    // another view.
    if (w && w->firstResponder().get() == this)
        w->setFirstResponder({});
    return true;
}

bool View::isFirstResponder() const {
    auto w = window();
    return w && w->firstResponder().get() == this;
}

// Ends editing if the focus is on this view or below it; otherwise there is nothing to do and the
// answer is true. False comes back only when the responder declines and `force` is not set.
bool View::endEditing(bool force) {
    assertMainThread("View::endEditing");
    auto w = window();
    if (!w)
        return true;
    auto first = std::dynamic_pointer_cast<View>(w->firstResponder());
    if (!first || !(first.get() == this || first->isDescendantOfView(this)))
        return true;
    if (!force && !first->canResignFirstResponder())
        return false;
    first->resignFirstResponder();
    // With `force` the focus is taken away even if an override of resignFirstResponder() kept it.
    if (force && w->firstResponder() == first)
        w->setFirstResponder({});
    return true;
}

// --- Dump --------------------------------------------------------------------------------------

std::string View::className() const {
    // Takes the dynamic type, so a subclass gets its own name without overriding this.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the mangled name if demangling fails. The text is copied into the string
    // before the buffer, which __cxa_demangle allocates with malloc, is freed.
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (name.rfind("platform::", 0) == 0)
        name.erase(0, 10);
    return name;
}

// Adds only states that differ from the usual, so an ordinary view adds nothing here.
void View::describe(ViewDescription& description) const {
    if (!userInteractionEnabled_)
        description.states.push_back("no-touch");
    // Four characters leave two decimals, cut and not rounded: 0.5 gives 0.50 and 0.999 gives
    // 0.99.
    if (layer_->opacity() < 1)
        description.states.push_back("alpha=" + std::to_string(layer_->opacity()).substr(0, 4));
}

} // namespace platform
