/*
 * Works out what an animation shows at a given moment. applyAt() turns a local time into the
 * progress of one run, taking start delay, repeats, reversal and fill mode into account, and
 * passes it to the subclass's applyProgress(), which blends values and writes them by key path
 * into the LayerProperties it is given. A group instead hands its run time on to its children's
 * applyAt(), and a transition is asked through progressAt(). Evaluation changes nothing in the
 * animation, so the moments may be asked for in any order.
 */
#include "platform/uikit/animation.h"

#include <algorithm>
#include <cmath>

namespace platform {

double TimingFunction::valueAt(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    // Both control points lie on the diagonal, so x(s) and y(s) are the same curve and y at x = t
    // is t itself.
    if (x1_ == y1_ && x2_ == y2_)
        return t; // linear
    // Solve x(s) = t for the curve parameter s by Newton's method with bisection as a fallback,
    // then return y(s).
    auto bezier = [](double p1, double p2, double s) {
        // One coordinate of the curve, whose ends are fixed at 0 and 1. For easeIn at s = 0.5, x =
        // 0.1575 + 0.375 + 0.125 = 0.6575 and y = 0.5: about two thirds of the time gives half the
        // progress.
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // The derivative of bezier() by s, needed for the Newton step.
    auto slope = [](double p1, double p2, double s) {
        const double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1_, x2_, s) - t;
        if (std::fabs(error) < 1e-7)
            return bezier(y1_, y2_, s);
        const double d = slope(x1_, x2_, s);
        // A nearly flat curve would throw the next step far away, so bisection takes over.
        if (std::fabs(d) < 1e-6)
            break;
        s -= error / d;
    }
    // Starts again from t, dropping Newton's result. Halving relies on x growing with s, which
    // holds while x1 and x2 are within 0 and 1.
    double low = 0, high = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(x1_, x2_, s);
        if (std::fabs(x - t) < 1e-9)
            break;
        (x < t ? low : high) = s;
        s = (low + high) / 2;
    }
    return bezier(y1_, y2_, s);
}

// A duration of 0.25 with two reversing runs gives 0.25 * 2 * 2 = 1 second. Counts of 0 or less
// are one run, and kRepeatForever makes a positive duration infinite.
double Animation::activeDuration() const {
    const double runs = repeatCount > 0 ? repeatCount : 1;
    return duration * runs * (autoreverses ? 2 : 1);
}

bool Animation::applyAt(double localTime, LayerProperties& properties) const {
    const double t = localTime - beginTime;
    const bool fillsBackwards = fillMode == FillMode::Backwards || fillMode == FillMode::Both;
    const bool fillsForwards = fillMode == FillMode::Forwards || fillMode == FillMode::Both;
    // Still waiting for beginTime: only a backwards fill shows the starting value early.
    if (t < 0) {
        if (!fillsBackwards)
            return false;
        applyProgress(timingFunction.valueAt(0), 0, properties);
        return true;
    }
    // Handled before the cycle arithmetic below, which divides by the duration. Such an animation
    // has no run to show, only an end to hold.
    if (duration <= 0) {
        if (!fillsForwards)
            return false;
        applyProgress(1, 0, properties);
        return true;
    }
    const double active = activeDuration();
    if (!endsNever() && t >= active) {
        if (!fillsForwards && removedOnCompletion)
            return false;
        if (!fillsForwards)
            return false;
        // The end of the last run: a reversing run ends where it began.
        applyProgress(timingFunction.valueAt(autoreverses ? 0 : 1), duration, properties);
        return true;
    }
    // A reversing cycle is a run there and a run back. With a duration of 0.2, t = 0.3 is 1.5 runs
    // into the 0.4 cycle, and folding gives 2 - 1.5 = 0.5 on the way back.
    const double cycle = autoreverses ? 2 * duration : duration;
    double inCycle = std::fmod(t, cycle);
    double fraction = inCycle / duration;
    if (fraction > 1)
        fraction = 2 - fraction;
    applyProgress(timingFunction.valueAt(fraction), std::fmod(t, duration), properties);
    return true;
}

namespace {

// Does not clamp t, so a timing curve that overshoots 0 or 1 carries the value past its ends.
double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// Called by std::visit with the kinds held by both ends. Two values of the same kind pick their
// own overload, which is preferred to the template; a mixed pair can only match the template.
struct Interpolator {
    double t;
    AnimatableValue operator()(double a, double b) const { return lerp(a, b, t); }
    AnimatableValue operator()(Point a, Point b) const {
        return Point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
    }
    AnimatableValue operator()(Size a, Size b) const {
        return Size{lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
    }
    AnimatableValue operator()(const Rect& a, const Rect& b) const {
        return Rect{lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t),
                    lerp(a.size.width, b.size.width, t), lerp(a.size.height, b.size.height, t)};
    }
    // Each matrix entry blends separately, so from identity to a half turn a goes from 1 to -1 and
    // is 0 midway. The "transform.rotation" path blends the angle instead.
    AnimatableValue operator()(const AffineTransform& a, const AffineTransform& b) const {
        return AffineTransform{lerp(a.a, b.a, t), lerp(a.b, b.b, t),   lerp(a.c, b.c, t),
                               lerp(a.d, b.d, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
    }
    AnimatableValue operator()(const Color& a, const Color& b) const {
        return Color::rgba(lerp(a.red, b.red, t), lerp(a.green, b.green, t),
                           lerp(a.blue, b.blue, t), lerp(a.alpha, b.alpha, t));
    }
    template <typename A, typename B> AnimatableValue operator()(const A& a, const B& b) const {
        // Values of different kinds do not blend: jump halfway.
        if (t < 0.5)
            return a;
        return b;
    }
};

// A scale given as one number scales both axes.
Size asScale(const AnimatableValue& value) {
    if (auto s = std::get_if<Size>(&value))
        return *s;
    if (auto d = std::get_if<double>(&value))
        return {*d, *d};
    if (auto p = std::get_if<Point>(&value))
        return {p->x, p->y};
    // The neutral scale, so a value of an unsuitable kind leaves the size alone; asOffset() falls
    // back to 0 for the same reason.
    return {1, 1};
}

Size asOffset(const AnimatableValue& value) {
    if (auto s = std::get_if<Size>(&value))
        return *s;
    if (auto p = std::get_if<Point>(&value))
        return {p->x, p->y};
    if (auto d = std::get_if<double>(&value))
        return {*d, *d};
    return {0, 0};
}

double asNumber(const AnimatableValue& value) {
    if (auto d = std::get_if<double>(&value))
        return *d;
    return 0;
}

} // namespace

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t) {
    return std::visit(Interpolator{t}, from, to);
}

// The transform parts return their neutral values, 1 for scales and 0 for offsets and the angle,
// because setValueForKeyPath() applies them on top of the transform already there. An unknown path
// gives nullopt.
std::optional<AnimatableValue> PropertyAnimation::valueForKeyPath(const LayerProperties& p,
                                                                  const std::string& keyPath) {
    if (keyPath == "bounds")
        return p.bounds;
    if (keyPath == "bounds.size")
        return p.bounds.size;
    if (keyPath == "position")
        return p.position;
    if (keyPath == "position.x")
        return p.position.x;
    if (keyPath == "position.y")
        return p.position.y;
    if (keyPath == "anchorPoint")
        return p.anchorPoint;
    if (keyPath == "transform")
        return p.transform;
    if (keyPath == "transform.scale")
        return Size{1, 1};
    if (keyPath == "transform.scale.x" || keyPath == "transform.scale.y")
        return 1.0;
    if (keyPath == "transform.translation")
        return Size{0, 0};
    if (keyPath == "transform.translation.x" || keyPath == "transform.translation.y" ||
        keyPath == "transform.rotation")
        return 0.0;
    if (keyPath == "opacity")
        return p.opacity;
    // A layer without a background counts as clear, so a colour can fade in from nothing.
    if (keyPath == "backgroundColor")
        return p.backgroundColor.value_or(Color::clearColor());
    if (keyPath == "contentsRect")
        return p.contentsRect;
    return std::nullopt;
}

// Paths that take a whole value ignore one of the wrong kind, and an unknown path changes nothing.
// The transform parts add to what is there instead of replacing it, so applying one twice to the
// same properties doubles its effect.
void PropertyAnimation::setValueForKeyPath(LayerProperties& p, const std::string& keyPath,
                                           const AnimatableValue& value) {
    if (keyPath == "bounds") {
        if (auto r = std::get_if<Rect>(&value))
            p.bounds = *r;
    } else if (keyPath == "bounds.size") {
        if (auto s = std::get_if<Size>(&value))
            p.bounds.size = *s;
    } else if (keyPath == "position") {
        if (auto pt = std::get_if<Point>(&value))
            p.position = *pt;
    } else if (keyPath == "position.x") {
        p.position.x = asNumber(value);
    } else if (keyPath == "position.y") {
        p.position.y = asNumber(value);
    } else if (keyPath == "anchorPoint") {
        if (auto pt = std::get_if<Point>(&value))
            p.anchorPoint = *pt;
    } else if (keyPath == "transform") {
        if (auto m = std::get_if<AffineTransform>(&value))
            p.transform = *m;
    } else if (keyPath == "transform.scale") {
        const Size s = asScale(value);
        p.transform = p.transform.scaledBy(s.width, s.height);
    } else if (keyPath == "transform.scale.x") {
        p.transform = p.transform.scaledBy(asNumber(value), 1);
    } else if (keyPath == "transform.scale.y") {
        p.transform = p.transform.scaledBy(1, asNumber(value));
    } else if (keyPath == "transform.translation") {
        const Size d = asOffset(value);
        // Added after the existing transform, so the distance is not scaled by it: 10 points on a
        // layer scaled by 2 still move it by 10.
        p.transform = p.transform.concat(AffineTransform::translation(d.width, d.height));
    } else if (keyPath == "transform.translation.x") {
        p.transform = p.transform.concat(AffineTransform::translation(asNumber(value), 0));
    } else if (keyPath == "transform.translation.y") {
        p.transform = p.transform.concat(AffineTransform::translation(0, asNumber(value)));
    } else if (keyPath == "transform.rotation") {
        p.transform = p.transform.rotatedBy(asNumber(value));
    } else if (keyPath == "opacity") {
        p.opacity = asNumber(value);
    } else if (keyPath == "backgroundColor") {
        if (auto c = std::get_if<Color>(&value))
            p.backgroundColor = *c;
    } else if (keyPath == "contentsRect") {
        if (auto r = std::get_if<Rect>(&value))
            p.contentsRect = *r;
    }
}

void BasicAnimation::applyProgress(double progress, double, LayerProperties& properties) const {
    // Read from the properties as they stand, including what animations applied before this one
    // have written. With an opacity of 0.8, a fromValue of 0 and no toValue, half progress shows
    // 0.4.
    std::optional<AnimatableValue> own = valueForKeyPath(properties, keyPath);
    if (!own)
        return;
    // The transform parts compose with the layer's transform, so their neutral value (not the
    // transform's) stands in for a missing end.
    const AnimatableValue from = fromValue.value_or(*own);
    const AnimatableValue to = toValue.value_or(*own);
    setValueForKeyPath(properties, keyPath, interpolate(from, to, progress));
}

void KeyframeAnimation::applyProgress(double progress, double, LayerProperties& properties) const {
    if (values.empty())
        return;
    if (values.size() == 1) {
        setValueForKeyPath(properties, keyPath, values.front());
        return;
    }
    const std::size_t n = values.size();
    // Key times count only when there is one for each value; otherwise the values are spread
    // evenly. n is at least 2 here, so n - 1 is not zero.
    auto timeOf = [&](std::size_t i) {
        if (keyTimes.size() == n)
            return keyTimes[i];
        return static_cast<double>(i) / static_cast<double>(n - 1);
    };
    if (progress <= timeOf(0)) {
        setValueForKeyPath(properties, keyPath, values.front());
        return;
    }
    // Finds the first key at or after the progress and blends from the one before. Values 0.1,
    // 1.1, 1.0 without key times sit at 0, 0.5 and 1, so progress 0.25 is halfway through the
    // first pair and gives 0.6.
    for (std::size_t i = 1; i < n; ++i) {
        const double t0 = timeOf(i - 1), t1 = timeOf(i);
        if (progress <= t1) {
            const double f = t1 > t0 ? (progress - t0) / (t1 - t0) : 1;
            setValueForKeyPath(properties, keyPath, interpolate(values[i - 1], values[i], f));
            return;
        }
    }
    // Reached when the progress lies past the last key time; the last value is held.
    setValueForKeyPath(properties, keyPath, values.back());
}

// Ignores the timed progress and uses the plain run time, so the group's own timing function does
// not affect its children. They write to the same properties in list order, a later child on top
// of an earlier one.
void AnimationGroup::applyProgress(double, double runTime, LayerProperties& properties) const {
    for (const auto& child : animations) {
        // A child that ended before its group keeps showing its end until the group ends.
        double childTime = std::min(runTime, duration);
        // Stopping a hair before the child's end keeps it inside its last run, where applyAt()
        // still shows it whatever its fill mode. A 0.1-second child in a 0.2-second group is asked
        // for just under 0.1 from then on.
        if (!child->endsNever())
            childTime = std::min(childTime, child->beginTime + child->activeDuration() - 1e-12);
        child->applyAt(childTime, properties);
    }
}

// Runs once from beginTime for its duration; repeats, reversal and fill mode are not consulted. At
// exactly the duration it is already over, so the fraction stays below 1.
std::optional<double> TransitionAnimation::progressAt(double localTime) const {
    const double t = localTime - beginTime;
    if (t < 0 || duration <= 0 || t >= duration)
        return std::nullopt;
    return timingFunction.valueAt(t / duration);
}

} // namespace platform
