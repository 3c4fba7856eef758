// A scroll view: a window onto content larger than itself. The content offset is the origin of
// the bounds, so subviews placed in content coordinates move as it scrolls. A finger drags the
// content (with a rubber band past the edges when it bounces); lifted while moving, the content
// glides on and slows down on platform::Clock; two fingers zoom the delegate's view for zooming
// between the minimum and maximum scale.
//
//   auto grid = std::make_shared<platform::ScrollView>(platform::Rect{7, 44, 306, 387});
//   grid->setContentSize({306, 500});
//   grid->setDelaysContentTouches(true);
//   grid->setDelegate(screen);   // a std::shared_ptr of a ScrollViewDelegate
//
// Touches on content: with delaysContentTouches a touch reaches the touched view only after
// 0.15 s without moving (or at once when lifted before, as a tap); a finger that moves more
// than 10 points drags instead, and a touch already handed on is cancelled when the content may
// be cancelled (canCancelContentTouches and touchesShouldCancelInContentView).
//
// Delegate calls: did scroll at every change of the offset; will begin dragging; did end
// dragging (with whether it will glide on); will begin and did end decelerating; did end
// scrolling animation (after setContentOffset or scrollRectToVisible animated); will begin, did
// and did end zooming. Each is called on the main thread, in that order for one gesture.
#pragma once

#include "platform/uikit/view.h"
#include "platform/uikit/window.h"

#include <memory>
#include <vector>

namespace platform {

class ScrollView;
class Timer;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
};

enum class ScrollViewIndicatorStyle { Default, Black, White };

class ScrollView : public View, public TouchInterceptor {
public:
    static constexpr double kDragThreshold = 10;
    static constexpr double kContentTouchDelay = 0.15;

    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const;
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& insets);
    const EdgeInsets& scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets);
    ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollViewIndicatorStyle style);
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    // Shows the indicators for a moment.
    void flashScrollIndicators();
    // The indicator bars now (empty rectangles when not shown), in content coordinates.
    Rect verticalIndicatorFrame() const;
    bool indicatorsVisible() const;

    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool can) { canCancelContentTouches_ = can; }

    // Whether a drag may take back a touch `view` already has: yes, unless the view is a
    // control (a button held down keeps its finger, as on the phone).
    virtual bool touchesShouldCancelInContentView(View& view);

    // Scrolls the least needed to show `rect` (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);

    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double scale) { minimumZoomScale_ = scale; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double scale) { maximumZoomScale_ = scale; }
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);

    bool isTracking() const { return !fingers_.empty(); }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isZooming() const { return zooming_; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    bool interceptTouchBegan(const std::shared_ptr<Touch>& touch, View& target,
                             const Event& event) override;
    void interceptedTouchMoved(const std::shared_ptr<Touch>& touch, const Event& event) override;
    void interceptedTouchEnded(const std::shared_ptr<Touch>& touch, const Event& event) override;
    void interceptedTouchCancelled(const std::shared_ptr<Touch>& touch,
                                   const Event& event) override;

    void describe(ViewDescription& description) const override;

private:
    enum class Delivery { None, Held, Delivered, Withdrawn };
    struct Finger {
        std::shared_ptr<Touch> touch;
        std::weak_ptr<View> target; // the content view touched, if any
        Delivery delivery = Delivery::None;
        Point start;        // window coordinates
        bool spent = false; // took part in a zoom; ignored until lifted
    };
    struct Sample {
        double time;
        Point offset;
    };

    Finger* fingerFor(const Touch* touch);
    void fingerBegan(const std::shared_ptr<Touch>& touch, View* target, const Event& event);
    void fingerMoved(const std::shared_ptr<Touch>& touch, const Event& event);
    void fingerEnded(const std::shared_ptr<Touch>& touch, const Event& event, bool cancelled);
    void deliverHeld(const Touch* touch);
    void withdrawFromContent(Finger& finger, const Event& event);

    void beginDragging(const Finger& finger);
    void dragTo(Point location);
    void endDragging();
    void beginZooming();
    void zoomUpdate();
    void endZooming();

    Point minimumOffset() const;
    Point maximumOffset() const;
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    Point clampedOffset(Point offset) const;
    void applyOffset(Point offset);
    void startGlide(Point velocity);
    void startScrollAnimation(Point target, double duration, bool isDeceleration);
    void tick();
    void stopMotion();
    void showIndicators();
    void hideIndicatorsSoon();
    void updateIndicators();

    std::weak_ptr<ScrollViewDelegate> delegate_;
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;
    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    double zoomScale_ = 1;

    std::vector<Finger> fingers_;
    bool dragging_ = false;
    bool zooming_ = false;
    bool decelerating_ = false;
    Point dragStartOffset_;
    Point dragStartLocation_;
    std::vector<Sample> samples_;
    double zoomStartDistance_ = 0;
    double zoomStartScale_ = 1;
    Point zoomStartCenter_;
    Point zoomStartOffset_;

    // Motion on the clock: a glide (velocity decaying) or an eased move to a target.
    enum class Motion { None, Glide, Move };
    Motion motion_ = Motion::None;
    bool motionIsDeceleration_ = false;
    Point velocity_;
    double lastTick_ = 0;
    Point moveFrom_;
    Point moveTo_;
    double moveStart_ = 0;
    double moveDuration_ = 0;
    std::shared_ptr<Timer> timer_;

    std::shared_ptr<Layer> verticalIndicator_;
    std::shared_ptr<Layer> horizontalIndicator_;
    unsigned long long indicatorGeneration_ = 0;
};

} // namespace platform
