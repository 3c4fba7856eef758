// Animations of layer properties on platform::Clock: a basic animation from one value to another,
// key frames, groups of them, and the transitions between two looks of a view. An animation is
// added to a layer (Layer::addAnimation) and changes only what the layer shows (its presentation),
// never the layer's own values; when it ends it is removed and its delegate hears of it through
// the main queue.
//
//   auto grow = std::make_shared<platform::KeyframeAnimation>("transform.scale");
//   grow->values = {0.1, 1.1, 1.0};
//   auto fade = std::make_shared<platform::BasicAnimation>("opacity", 0.0, 1.0);
//   auto group = std::make_shared<platform::AnimationGroup>();
//   group->animations = {grow, fade};
//   group->duration = 0.2;
//   balloon->layer().addAnimation(group, "popup");
//
// Key paths: "bounds", "bounds.size", "position", "position.x", "position.y", "anchorPoint",
// "transform", "transform.scale" (a number or a Size), "transform.scale.x", "transform.scale.y",
// "transform.translation" (a Size or a Point), "transform.translation.x",
// "transform.translation.y", "transform.rotation" (radians), "opacity", "backgroundColor",
// "contentsRect". The transform parts act on the layer's transform: scale and rotation before it,
// translation after it.
#pragma once

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Image;

// What a layer shows at one instant: its own values with its animations applied.
struct LayerProperties {
    Rect bounds;
    Point position;
    Point anchorPoint{0.5, 0.5};
    AffineTransform transform;
    double opacity = 1;
    std::optional<Color> backgroundColor;
    Rect contentsRect{0, 0, 1, 1};
};

using AnimatableValue = std::variant<double, Point, Size, Rect, AffineTransform, Color>;

// The pace of an animation: a cubic Bézier from (0, 0) to (1, 1) mapping elapsed time to
// progress.
class TimingFunction {
public:
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1}; }

    TimingFunction(double x1, double y1, double x2, double y2)
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    // Progress at time fraction `t` (0…1).
    double valueAt(double t) const;

private:
    double x1_, y1_, x2_, y2_;
};

class Animation;

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    // `finished` is false when the animation was removed or replaced before its end.
    virtual void animationDidStop(const Animation& animation, bool finished) = 0;
};

enum class FillMode { Removed, Forwards, Backwards, Both };

inline constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

class Animation {
public:
    virtual ~Animation() = default;

    double duration = 0.25;
    // Seconds after being added to a layer (or after its group's start) that it begins.
    double beginTime = 0;
    TimingFunction timingFunction = TimingFunction::linear();
    // Number of runs (0 counts as 1); kRepeatForever never ends.
    double repeatCount = 0;
    bool autoreverses = false;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    std::weak_ptr<AnimationDelegate> delegate;
    // Also told when the animation stops; the view animations use it to learn when a block's
    // animations are all done.
    std::function<void(bool finished)> didStop;

    // Seconds from beginTime to the end of the last run.
    double activeDuration() const;
    bool endsNever() const { return repeatCount == kRepeatForever; }

    // Applies the animation at `localTime` seconds after it was added (or after its group
    // began). Returns false when it shows nothing at that time.
    bool applyAt(double localTime, LayerProperties& properties) const;

protected:
    // `progress` is the timed fraction 0…1 of one run.
    virtual void applyProgress(double progress, double runTime,
                               LayerProperties& properties) const = 0;
};

// One property, by key path.
class PropertyAnimation : public Animation {
public:
    explicit PropertyAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}
    std::string keyPath;

    // Reads the value at `keyPath` (for the "from" of an animation that starts from what is
    // shown) and writes one.
    static std::optional<AnimatableValue> valueForKeyPath(const LayerProperties& properties,
                                                          const std::string& keyPath);
    static void setValueForKeyPath(LayerProperties& properties, const std::string& keyPath,
                                   const AnimatableValue& value);
};

class BasicAnimation : public PropertyAnimation {
public:
    explicit BasicAnimation(std::string keyPath) : PropertyAnimation(std::move(keyPath)) {}
    BasicAnimation(std::string keyPath, AnimatableValue from, AnimatableValue to)
        : PropertyAnimation(std::move(keyPath)), fromValue(std::move(from)),
          toValue(std::move(to)) {}

    // An empty end is the layer's own value at that moment.
    std::optional<AnimatableValue> fromValue;
    std::optional<AnimatableValue> toValue;

protected:
    void applyProgress(double progress, double runTime, LayerProperties& properties) const override;
};

class KeyframeAnimation : public PropertyAnimation {
public:
    explicit KeyframeAnimation(std::string keyPath) : PropertyAnimation(std::move(keyPath)) {}

    std::vector<AnimatableValue> values;
    // Fractions 0…1, one per value; empty spreads the values evenly.
    std::vector<double> keyTimes;

protected:
    void applyProgress(double progress, double runTime, LayerProperties& properties) const override;
};

// Animations run together; each child's times count from the group's start and end with the
// group.
class AnimationGroup : public Animation {
public:
    std::vector<std::shared_ptr<Animation>> animations;

protected:
    void applyProgress(double progress, double runTime, LayerProperties& properties) const override;
};

// The change of a view from one look to another, drawn in two dimensions: the old look (a
// picture taken when the transition began) and the live new look.
enum class TransitionKind {
    None,
    FlipFromLeft,  // a squeeze: the old look narrows to its centre line, the new one widens
    FlipFromRight, // the same, mirrored
    CurlUp,        // the old look folds away upward, showing the new one beneath
    CurlDown,      // the new look unrolls downward over the old one
    CoverVertical, // the new look slides up from the bottom over the old one
    CrossDissolve,
};

class TransitionAnimation : public Animation {
public:
    TransitionAnimation(TransitionKind kind, std::shared_ptr<const Image> oldLook)
        : kind(kind), oldLook(std::move(oldLook)) {}

    TransitionKind kind;
    std::shared_ptr<const Image> oldLook;

    // The timed progress 0…1 at `localTime`, or nothing when the transition is not running.
    std::optional<double> progressAt(double localTime) const;

protected:
    void applyProgress(double, double, LayerProperties&) const override {}
};

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t);

} // namespace platform
