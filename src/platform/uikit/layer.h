// A layer: a rectangle that shows a picture (its contents, or the drawing of the view it backs),
// a background colour and its sublayers, placed in its superlayer by position, anchor point and
// transform. Every view has one; a layer may also stand alone as a sublayer of a view's layer
// (a level meter bar, a marker), drawn above the view's own content in order.
//
//   auto bar = platform::Layer::make();
//   bar->setAnchorPoint({0, 0.5});
//   bar->setFrame({41, 143, 0, 45});
//   bar->setContents(platform::Image::imageNamed("soundbar.png"));
//   view->layer().addSublayer(bar);
//   bar->setBounds({0, 0, level * 238, 45});      // no implicit animation
//   bar->setContentsRect({0, 0, level, 1});
//
// Changing a layer never animates by itself; animations are added explicitly (addAnimation) or
// come from the view animation blocks. The values set are the model; what is drawn is the
// presentation (presentation()): the model with the running animations applied at Clock::now().
//
// Design notes:
//  1. A layer backed by a view reports size changes to it, so the view lays out and redraws as
//     its rules say, whoever changed the size.
//  2. An animation stops exactly once: at its end (through a main-queue item timed on the
//     clock), when it is replaced or removed, or when the host finishes every running animation;
//     its delegate and didStop hear of it through the main queue, never inside the call that
//     added or removed it.
#pragma once

#include "platform/uikit/animation.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Image;
class View;

// How a picture fits a rectangle of another size.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw, // a view redraws when its size changes; its picture is otherwise stretched
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Where a picture of `imageSize` lands in `bounds` under `mode`.
Rect placeContent(ContentMode mode, Size imageSize, const Rect& bounds);

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }
    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // --- Geometry (model values) -------------------------------------------------------------
    const Rect& bounds() const { return model_.bounds; }
    void setBounds(const Rect& bounds);
    Point position() const { return model_.position; }
    void setPosition(Point position);
    Point anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(Point anchorPoint);
    const AffineTransform& transform() const { return model_.transform; }
    void setTransform(const AffineTransform& transform);
    // The bounds placed in the superlayer: with a transform, the box around the transformed
    // bounds. Setting it sets the bounds' size and the position.
    Rect frame() const;
    void setFrame(const Rect& frame);

    double opacity() const { return model_.opacity; }
    void setOpacity(double opacity);
    const std::optional<Color>& backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; }

    // --- Content -----------------------------------------------------------------------------
    // A picture that replaces the view's own drawing (not its subviews).
    const std::shared_ptr<const Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<const Image> image) { contents_ = std::move(image); }
    // The part of the contents shown, in unit coordinates of the picture.
    const Rect& contentsRect() const { return model_.contentsRect; }
    void setContentsRect(const Rect& rect) { model_.contentsRect = rect; }
    ContentMode contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(ContentMode mode) { contentsGravity_ = mode; }
    // The view's cached drawing, kept by the view.
    const std::shared_ptr<const Image>& backingImage() const { return backingImage_; }
    void setBackingImage(std::shared_ptr<const Image> image) { backingImage_ = std::move(image); }

    // --- Tree --------------------------------------------------------------------------------
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void removeFromSuperlayer();
    // The view this layer backs, if any.
    View* view() const { return view_; }

    // --- Animations --------------------------------------------------------------------------
    // Starts `animation` now; an animation already under `key` is replaced (and stops
    // unfinished). An empty key never replaces.
    void addAnimation(std::shared_ptr<Animation> animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasRunningAnimations() const;

    // The model values with the running animations applied at Clock::now().
    LayerProperties presentation() const;
    const LayerProperties& model() const { return model_; }
    // The transition running on this layer and its progress, if any.
    std::optional<std::pair<const TransitionAnimation*, double>> runningTransition() const;

    // Ends every finite animation on every layer now, as if its time had run out; the stops
    // are delivered through the main queue. For the hosts and tests.
    static void finishAllAnimations();
    // How many finite animations are running on all layers.
    static std::size_t runningAnimationCount();

private:
    friend class View;
    struct RunningAnimation {
        std::string key;
        std::shared_ptr<Animation> animation;
        double startTime; // seconds since 1970 on platform::Clock
        unsigned long long serial;
        bool stopped = false;
    };

    void sizeMayHaveChanged(Size oldSize);
    void stopAnimation(RunningAnimation& running, bool finished);
    void finishAnimationIfCurrent(unsigned long long serial);
    void dropStoppedAnimations();

    LayerProperties model_;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    std::shared_ptr<const Image> contents_;
    std::shared_ptr<const Image> backingImage_;
    ContentMode contentsGravity_ = ContentMode::ScaleToFill;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::weak_ptr<Layer> superlayer_;
    View* view_ = nullptr;
    std::vector<RunningAnimation> animations_;
};

} // namespace platform
