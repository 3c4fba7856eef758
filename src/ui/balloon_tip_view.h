// BalloonTipView: a small screen (the view of a content controller) shown in a speech balloon
// whose arrow points at a spot, such as an info button. Presented modally, it lies over the whole
// window on a transparent touch-catching layer (TouchPeekView), so a tap anywhere outside the
// content closes it and reaches nothing else. It opens above the spot when there is room and
// below it otherwise, moves sideways to stay inside the window, and grows out of its arrow tip and
// shrinks back into it in 0.2 s. Every close posts "popupOfReviewDisappear".
//
//   auto balloon = std::make_shared<BalloonTipView>(infoScreen);
//   balloon->presentModalAtPoint(infoButton->center(), *infoButton->superview(), true);
//   ...
//   balloon->dismissModal();   // or a tap outside; content screens call it on their superview
//
// The rate-the-app variant (forKudov) draws no balloon, ignores taps outside its content, always
// opens below its spot and is closed by its content.
//
// Geometry (points), content (w, h), spot P, arrow tip T:
//   above (direction 1): content ends 13 above P; body = content + 3 round and 10 for the arrow
//   below (direction 2): content starts 13 below P
//   frame = body + 10 round for the shadow; moved in from the left (0x100) or right (0x200)
//   edge, the tip kept 30 from that edge; below and past the bottom (0x300): pushed up to end 6
//   above the bottom, at the left edge, arrow on the body's right side.
#pragma once

#include "platform/graphics/path.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class ViewController;
}

namespace ledrix {

class BalloonTipView;

inline constexpr const char* kPopupOfReviewDisappearNotification = "popupOfReviewDisappear";

class BalloonTipViewModalDelegate {
public:
    virtual ~BalloonTipViewModalDelegate() = default;
    virtual void didDismissModal(BalloonTipView& balloon) = 0;
};

// The clear layer over the window behind a modal balloon: a touch on it outside the balloon's
// content closes the balloon; no touch passes through.
class TouchPeekView : public platform::View {
public:
    explicit TouchPeekView(const platform::Rect& frame);

    std::shared_ptr<BalloonTipView> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BalloonTipView> balloon) { delegate_ = std::move(balloon); }

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "TouchPeekView"; }

private:
    std::weak_ptr<BalloonTipView> delegate_;
};

class BalloonTipView : public platform::View {
public:
    enum Direction : int {
        kAbove = 1,
        kBelow = 2,
        kMovedRight = 0x100,
        kMovedLeft = 0x200,
        kPushedUp = 0x300,
    };

    explicit BalloonTipView(std::shared_ptr<platform::ViewController> contentViewController);

    const std::shared_ptr<platform::ViewController>& contentViewController() const {
        return contentViewController_;
    }
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    // A content that changes its size calls this on its balloon, then calcFrame.
    void setContentSize(platform::Size size);
    // Called on a tap inside the content area that no content view takes.
    void addTarget(std::function<void(BalloonTipView&)> action) { action_ = std::move(action); }

    // Shows the balloon in the key window over a new touch layer, its arrow at `point` of `view`.
    void presentModalAtPoint(platform::Point point, const platform::View& view, bool animated);
    // The same, shown at once; the spot is not kept for a later layout.
    void presentModalAtPoint(platform::Point point, const platform::View& view);
    void createAndAttachTouchPeekView();
    void showAtPoint(platform::Point point, const std::shared_ptr<platform::View>& view);
    void showAtPoint(platform::Point point, const std::shared_ptr<platform::View>& view,
                     bool animated);
    // Lays the balloon out again at the spot given at presentation.
    void calcFrame();
    // The geometry of the current spot and content size (no view is changed).
    void calcFrameOnlyCalc();
    // The appearing animation.
    void popup();

    void dismissModal();
    void dismiss(bool animated);
    // The disappearing animation; the balloon leaves when it ends.
    void dismiss();
    bool shouldBeDismissedFor(const platform::TouchSet& touches) const;

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    // The content's ground, drawn opaque under the content (none for the rate-the-app variant).
    platform::Rect opaqueDrawnRect() const override;
    std::string className() const override { return "BalloonTipView"; }

    // The outlines: the content ground, the body with its arrow (by `direction`), and an open
    // upper outline kept for a growing look.
    static platform::Path makePathCircleRect(const platform::Rect& rect, double radius);
    platform::Path makePathCircleCornerRect(const platform::Rect& rect, double radius,
                                            platform::Point popPoint) const;
    static platform::Path makeGrowingPathCircleCornerRect(const platform::Rect& rect,
                                                          double radius);

    int direction() const { return direction_; }
    void setDirection(int direction) { direction_ = direction; }
    bool forKudov() const { return forKudov_; }
    void setForKudov(bool forKudov) { forKudov_ = forKudov; }
    bool animatedWhenAppering() const { return animatedWhenAppering_; }
    void setAnimatedWhenAppering(bool animated) { animatedWhenAppering_ = animated; }
    std::shared_ptr<BalloonTipViewModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BalloonTipViewModalDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<TouchPeekView>& peekView() const { return peekView_; }

    const platform::Rect& contentBounds() const { return contentBounds_; }
    const platform::Rect& contentRect() const { return contentRect_; }
    const platform::Rect& popupRect() const { return popupRect_; }
    const platform::Rect& popupBounds() const { return popupBounds_; }
    const platform::Rect& viewRect() const { return viewRect_; }
    const platform::Rect& viewBounds() const { return viewBounds_; }
    platform::Point pointToBeShown() const { return pointToBeShown_; }
    platform::Point initialPointToBeShown() const { return initialPointToBeShown_; }
    double horizontalOffset() const { return horizontalOffset_; }

private:
    // The move the balloon grows from and shrinks into: toward its arrow tip, at a tenth of its
    // size.
    platform::AffineTransform shrunkTransform() const;
    void removeWithContent();

    std::shared_ptr<platform::ViewController> contentViewController_;
    std::shared_ptr<platform::View> contentView_;
    platform::Rect contentBounds_;
    platform::Rect contentRect_;
    platform::Rect popupRect_;
    platform::Rect popupBounds_;
    platform::Rect viewRect_;
    platform::Rect viewBounds_;
    platform::Point pointToBeShown_;
    platform::Point initialPointToBeShown_;
    double horizontalOffset_ = 0;
    int direction_ = 0;
    std::function<void(BalloonTipView&)> action_;
    std::shared_ptr<TouchPeekView> peekView_;
    std::weak_ptr<BalloonTipViewModalDelegate> delegate_;
    bool animatedWhenAppering_ = false;
    bool forKudov_ = false;
};

} // namespace ledrix
