// A view: a rectangle of the screen that draws itself, holds subviews and answers touches. Views
// are made with std::make_shared and owned by their superview; geometry is in points, with the
// frame in the superview's coordinates and the bounds in the view's own.
//
//   auto box = std::make_shared<platform::View>(platform::Rect{10, 10, 100, 40});
//   box->setBackgroundColor(platform::Color::whiteColor());
//   box->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth);
//   parent->addSubview(box);
//
// Drawing and layout happen on demand, as on the phone, because subclasses keep state in them:
//  1. A view draws (drawRect) into its own cached picture only after setNeedsDisplay, on its
//     first display in a window, or when its size changes under ContentMode::Redraw. Moving,
//     fading or animating it reuses the picture; a class that does not override drawRect draws
//     nothing and keeps no picture.
//  2. layoutSubviews runs for views marked by setNeedsLayout, a size change, or an added or
//     removed subview, once per run-loop turn, parents before children, before any drawing.
//  3. The turn's layout and drawing run as one main-queue item, queued by the first mark.
//  4. View methods run on the main thread; test builds report any other caller.
//
// Animations: the property changes made inside an animation block (animateWithDuration, or
// beginAnimations/commitAnimations) animate from what is shown to the new value on
// platform::Clock; the values read back are the new ones at once. Their completion arrives
// later through the main queue, never inside the call that started them.
#pragma once

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class GraphicsContext;
class Window;

enum ViewAutoresizing : unsigned {
    ViewAutoresizingNone = 0,
    ViewAutoresizingFlexibleLeftMargin = 1u << 0,
    ViewAutoresizingFlexibleWidth = 1u << 1,
    ViewAutoresizingFlexibleRightMargin = 1u << 2,
    ViewAutoresizingFlexibleTopMargin = 1u << 3,
    ViewAutoresizingFlexibleHeight = 1u << 4,
    ViewAutoresizingFlexibleBottomMargin = 1u << 5,
};

enum class ViewAnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

enum class ViewAnimationTransition { None, FlipFromLeft, FlipFromRight, CurlUp, CurlDown };

// Options of the block animations, combinable with |.
enum ViewAnimationOptions : unsigned {
    ViewAnimationOptionNone = 0,
    ViewAnimationOptionAllowUserInteraction = 1u << 1,
    ViewAnimationOptionBeginFromCurrentState = 1u << 2,
    ViewAnimationOptionRepeat = 1u << 3,
    ViewAnimationOptionAutoreverse = 1u << 4,
    ViewAnimationOptionCurveEaseInOut = 0u << 16,
    ViewAnimationOptionCurveEaseIn = 1u << 16,
    ViewAnimationOptionCurveEaseOut = 2u << 16,
    ViewAnimationOptionCurveLinear = 3u << 16,
    ViewAnimationOptionTransitionNone = 0u << 20,
    ViewAnimationOptionTransitionFlipFromLeft = 1u << 20,
    ViewAnimationOptionTransitionFlipFromRight = 2u << 20,
    ViewAnimationOptionTransitionCurlUp = 3u << 20,
    ViewAnimationOptionTransitionCurlDown = 4u << 20,
    ViewAnimationOptionTransitionCrossDissolve = 5u << 20,
    ViewAnimationOptionTransitionCoverVertical = 6u << 20,
};

// Told when a begin/commit animation stops (the phone's did-stop selector).
class ViewAnimationDelegate {
public:
    virtual ~ViewAnimationDelegate() = default;
    virtual void animationDidStop(const std::string& animationID, bool finished, void* context) = 0;
};

// What the headless host's dump prints for a view: its texts and state words.
struct ViewDescription {
    std::vector<std::string> texts;
    std::vector<std::string> states;
};

class View : public Responder {
public:
    explicit View(const Rect& frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Empty for a view not owned by a shared pointer (or while it is being made or destroyed).
    std::shared_ptr<View> sharedFromThis() {
        return std::static_pointer_cast<View>(weak_from_this().lock());
    }

    // --- Geometry ------------------------------------------------------------------------------
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const;
    void setBounds(const Rect& bounds);
    Point center() const;
    void setCenter(Point center);
    AffineTransform transform() const;
    void setTransform(const AffineTransform& transform);

    // --- Look ----------------------------------------------------------------------------------
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    void setHidden(bool hidden);
    std::optional<Color> backgroundColor() const;
    void setBackgroundColor(std::optional<Color> color);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    ContentMode contentMode() const;
    void setContentMode(ContentMode mode);
    Layer& layer() const { return *layer_; }
    std::shared_ptr<Layer> layerPointer() const { return layer_; }

    // --- Resizing ------------------------------------------------------------------------------
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // --- Identity and touches -----------------------------------------------------------------
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

    // --- Tree ----------------------------------------------------------------------------------
    std::shared_ptr<View> superview() const {
        return superview_ ? std::static_pointer_cast<View>(superview_->weak_from_this().lock())
                          : nullptr;
    }
    // The superview without taking a share of it (usable while views are being made).
    View* superviewPointer() const { return superview_; }
    // Back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window this view is in, if any.
    std::shared_ptr<Window> window() const;
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviewAtIndex(std::size_t first, std::size_t second);
    bool isDescendantOfView(const View* view) const;

    virtual void didAddSubview(View& /*subview*/) {}
    virtual void willRemoveSubview(View& /*subview*/) {}
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}

    // --- Coordinates (null means the window) --------------------------------------------------
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // --- Drawing and layout ------------------------------------------------------------------
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);
    void setNeedsLayout();
    // Lays out now whatever of this view and its subviews is marked.
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    bool needsDisplay() const { return needsDisplay_; }
    virtual void layoutSubviews() {}
    // Draws the view's content in its own coordinates; `rect` is the area to draw (the bounds).
    virtual void drawRect(GraphicsContext& context, const Rect& rect);
    // The part of the bounds that drawRect fills with an opaque colour (a drawn panel): what lies
    // behind it there cannot be seen. None by default; a view with an opaque background colour
    // says so by that colour.
    virtual Rect opaqueDrawnRect() const { return {}; }

    // --- Touches -------------------------------------------------------------------------------
    // The deepest visible, touchable view under `point` (in this view's coordinates).
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;
    std::shared_ptr<Responder> nextResponder() const override;
    // A view controller puts itself between its root view and the superview here.
    void setOwningResponder(std::weak_ptr<Responder> responder) {
        owningResponder_ = std::move(responder);
    }
    // Asks the first responder inside this view to resign (always, when `force`).
    bool endEditing(bool force);
    // A view that can become first responder (a text field says so) takes the window's first
    // responder from the current one, which is asked to resign first.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    // --- Dump ----------------------------------------------------------------------------------
    // The class name shown in the host's dump ("Button", "ui::BaseTableViewCell").
    virtual std::string className() const;
    virtual void describe(ViewDescription& description) const;

    // --- Animations ----------------------------------------------------------------------------
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {});
    static void animateWithDuration(double duration, double delay, unsigned options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {});
    // The changes made in `animations` (adding or removing subviews, showing others) appear
    // through the transition in `options`.
    static void transitionWithView(const std::shared_ptr<View>& view, double duration,
                                   unsigned options, const std::function<void()>& animations,
                                   std::function<void(bool finished)> completion = {});
    // Replaces `from` by `to` in from's superview through the transition.
    static void transitionFromView(const std::shared_ptr<View>& from,
                                   const std::shared_ptr<View>& to, double duration,
                                   unsigned options,
                                   std::function<void(bool finished)> completion = {});

    static void beginAnimations(const std::string& animationID = {}, void* context = nullptr);
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(ViewAnimationCurve curve);
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool autoreverses);
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
    static void setAnimationDelegate(std::weak_ptr<ViewAnimationDelegate> delegate);
    static void setAnimationTransition(ViewAnimationTransition transition,
                                       const std::shared_ptr<View>& view, bool cache);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // --- For the window and the hosts ------------------------------------------------------
    // Draws the cached picture if the view is marked for display (rule 1).
    void displayIfNeeded();
    // Runs the turn's layout and drawing for every window now (rule 3).
    static void updateAllWindows();
    // Whether a layout-and-display turn is waiting on the main queue.
    static bool hasPendingDisplayUpdate();

protected:
    // For subclasses that change their picture without a redraw (the activity indicator).
    static double screenScale();

private:
    friend class Layer;
    friend class Window;

    void layerSizeChanged(Size oldSize);
    void autoresizeSubviews(Size oldSize, Size newSize);
    void autoresize(Size oldSuperSize, Size newSuperSize);
    void recordAnimatedChange(const std::string& keyPath, const AnimatableValue& shownBefore);
    void windowChanged(Window* oldWindow, Window* newWindow);
    void removeSubviewEntry(const View* view);
    void insertSubviewEntry(const std::shared_ptr<View>& view, std::size_t index);
    void layoutTree();
    void displayTree();
    static void scheduleDisplayUpdate();
    // Maps a point in this view's bounds to its superview's coordinates and back.
    Point toSuperview(Point point) const;
    Point fromSuperview(Point point) const;

    std::shared_ptr<Layer> layer_;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr; // the superview owns this view
    std::weak_ptr<Responder> owningResponder_;
    int tag_ = 0;
    unsigned autoresizingMask_ = ViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool multipleTouchEnabled_ = false;
    bool opaque_ = true;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    enum class Drawing { Unknown, Draws, DrawsNothing };
    Drawing drawing_ = Drawing::Unknown;
    bool baseDrawRectCalled_ = false;
};

} // namespace platform
