/*
 * Places, draws, animates and closes a speech balloon around a content view. A modal presentation
 * puts a touch layer on the key window and the balloon over it; showAtPoint then picks the side,
 * calcFrameOnlyCalc turns the spot into rectangles, and drawRect paints from them. Direction
 * flags, spot and horizontal offset are shared state: showAtPoint resets side and spot before a
 * layout, the layout adds flags and moves the spot into the balloon's own coordinates, and the
 * animations read the result. Closing removes the touch layer first and the balloon after its
 * animation, or at once without one.
 */
#include "ui/balloon_tip_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/graphics/color.h"
#include "platform/graphics/graphics_context.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/application.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/window.h"

#include <cmath>

namespace ledrix {
namespace {

constexpr double kBalloonAnimationSeconds = 0.2;

// Every bit of flags must be set, because kPushedUp (0x300) consists of the bits of kMovedRight
// and kMovedLeft: 0x202 & 0x300 gives 0x200, so a balloon that was just moved left does not count
// as pushed up.
bool hasFlags(int direction, int flags) {
    return (direction & flags) == flags;
}

} // namespace

// --- TouchPeekView -------------------------------------------------------------------------------

TouchPeekView::TouchPeekView(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
}

void TouchPeekView::touchesBegan(const platform::TouchSet& touches, const platform::Event&) {
    // The layer refers to its balloon weakly while the balloon owns the layer, so the two do not
    // keep each other alive. dismissModal takes this layer off the window and drops the balloon's
    // reference to it, so no member may be used after that call.
    const auto balloon = delegate();
    if (!balloon || balloon->forKudov())
        return;
    if (balloon->shouldBeDismissedFor(touches))
        balloon->dismissModal();
}

// --- BalloonTipView ------------------------------------------------------------------------------

BalloonTipView::BalloonTipView(std::shared_ptr<platform::ViewController> contentViewController)
    : contentViewController_(std::move(contentViewController)) {
    if (contentViewController_) {
        contentView_ = contentViewController_->view();
        setContentSize(contentViewController_->contentSizeForViewInPopover());
    }
    setBackgroundColor(platform::Color::clearColor());
}

void BalloonTipView::setContentSize(platform::Size size) {
    contentBounds_ = {{0, 0}, size};
}

void BalloonTipView::presentModalAtPoint(platform::Point point, const platform::View& view,
                                         bool animated) {
    animatedWhenAppering_ = animated;
    // The touch layer goes in before the balloon, so that the balloon lies above it and gets its
    // own touches first. Without a key window neither of them is added.
    createAndAttachTouchPeekView();
    const auto window = platform::Application::sharedApplication().keyWindow();
    // Kept in window coordinates and before showAtPoint shifts it by 15, so repeated calls of
    // calcFrame start from the same spot and do not drift.
    initialPointToBeShown_ = view.convertPointToView(point, nullptr);
    showAtPoint(initialPointToBeShown_, window, animated);
}

void BalloonTipView::presentModalAtPoint(platform::Point point, const platform::View& view) {
    // The flag also decides how dismissModal closes: this balloon appears without animation but
    // shrinks away with one.
    animatedWhenAppering_ = true;
    createAndAttachTouchPeekView();
    const auto window = platform::Application::sharedApplication().keyWindow();
    showAtPoint(view.convertPointToView(point, nullptr), window);
}

void BalloonTipView::createAndAttachTouchPeekView() {
    // A balloon presented again drops its former layer first, so two layers of the same balloon
    // never lie in the window together.
    if (peekView_) {
        peekView_->removeFromSuperview();
        peekView_.reset();
    }
    const auto window = platform::Application::sharedApplication().keyWindow();
    if (!window)
        return;
    peekView_ = std::make_shared<TouchPeekView>(window->frame());
    peekView_->setDelegate(std::static_pointer_cast<BalloonTipView>(sharedFromThis()));
    window->addSubview(peekView_);
}

void BalloonTipView::showAtPoint(platform::Point point,
                                 const std::shared_ptr<platform::View>& view) {
    showAtPoint(point, view, false);
}

void BalloonTipView::showAtPoint(platform::Point point, const std::shared_ptr<platform::View>& view,
                                 bool animated) {
    if (!view)
        return;
    const double h = contentBounds_.size.height;
    // Assigning the side also clears the moved and pushed flags of an earlier layout, since
    // calcFrameOnlyCalc just adds to them. Opening above needs h + 26 points: with h = 100 and y =
    // 150, 24 are left, so the tip goes to y = 135 and the frame starts at y = 9. At y = 126
    // nothing is left and the balloon opens below.
    if (forKudov_) {
        direction_ = kBelow;
    } else if (point.y - h - 10 - 6 - 10 > 0) {
        point.y -= 15;
        direction_ = kAbove;
    } else {
        point.y += 15;
        direction_ = kBelow;
    }
    // The layout reads this in the parent's coordinates and then overwrites it with the balloon's
    // own, so it has to be set anew before each layout.
    pointToBeShown_ = point;

    // Already in this view: the balloon is laid out and redrawn where it is, without being added
    // or popped up a second time.
    if (superview().get() == view.get()) {
        const auto layOut = [this] {
            calcFrameOnlyCalc();
            setNeedsDisplay();
            setFrame(viewRect_);
        };
        if (animated)
            platform::View::animateWithDuration(0.25, layOut);
        else
            layOut();
        return;
    }
    // Must come before the calculation, which takes the edges to stay within from the superview's
    // frame.
    view->addSubview(sharedFromThis());
    calcFrameOnlyCalc();
    setFrame(viewRect_);
    if (contentView_) {
        contentView_->setFrame(contentRect_);
        addSubview(contentView_);
    }
    setNeedsDisplay();
    // Runs after the layout because the starting transform depends on the new popupRect_ and
    // horizontalOffset_.
    if (animated)
        popup();
}

void BalloonTipView::calcFrame() {
    showAtPoint(initialPointToBeShown_, superview(), animatedWhenAppering_);
}

// Works in the parent's coordinates and converts at the end. With content 200 x 100, tip (40, 285)
// above and a parent 320 wide, the content starts at x = -60 and the frame at -73. Moved right by
// 73, the frame starts at 0, contentRect_ is (13, 13, 200, 100), popupRect_ is (10, 10, 206, 116)
// and the tip is (40, 126), on the body's lower edge.
void BalloonTipView::calcFrameOnlyCalc() {
    const double w = contentBounds_.size.width;
    const double h = contentBounds_.size.height;
    platform::Point p = pointToBeShown_;
    const auto parent = superview();
    const platform::Rect parentFrame = parent ? parent->frame() : platform::Rect{};
    const double sw = parentFrame.size.width;
    const double sh = parentFrame.size.height;
    const bool above = (direction_ & kAbove) != 0;

    // Half the width is cut to a whole number (201 gives 100), so a spot on a whole point keeps
    // the content on whole points.
    platform::Rect cr{p.x - std::floor(std::trunc(w) / 2), 0, w, h};
    platform::Rect pr;
    if (above) {
        cr.origin.y = p.y - 13 - h;
        pr = {cr.origin.x - 3, cr.origin.y - 3, w + 6, h + 16};
    } else {
        cr.origin.y = p.y + 13;
        pr = {cr.origin.x - 3, cr.origin.y - 13, w + 6, h + 16};
    }
    platform::Rect vr{pr.origin.x - 10, pr.origin.y - 10, pr.size.width + 20, pr.size.height + 20};
    popupBounds_ = {{0, 0}, pr.size};
    viewBounds_ = {{0, 0}, vr.size};

    // The left edge is tested first, so a balloon wider than its parent is aligned to the left and
    // never reaches the second branch.
    if (vr.origin.x < 0) {
        direction_ |= kMovedRight;
        horizontalOffset_ = vr.origin.x;
        // At 30 the arrow's base runs from 20 to 40. The body starts at 10 and its corner of
        // radius 10 ends at 20, so the arrow just clears the curve.
        if (p.x <= 30)
            p.x = 30;
        vr.origin.x = 0;
        cr.origin.x -= horizontalOffset_;
        pr.origin.x -= horizontalOffset_;
    } else if (vr.origin.x + vr.size.width > sw) {
        direction_ |= kMovedLeft;
        // Negative as well: a frame ending at 403 in a parent 320 wide gives -83, which is added
        // to the rectangles to move them left.
        horizontalOffset_ = sw - (vr.origin.x + vr.size.width);
        if (sw <= p.x + 30)
            p.x = sw - 30;
        vr.origin.x += horizontalOffset_;
        cr.origin.x += horizontalOffset_;
        pr.origin.x += horizontalOffset_;
    }

    bool pushedUp = false;
    if (!above && vr.origin.y + vr.size.height >= sh) {
        direction_ |= kPushedUp;
        // A frame ending at 500 in a parent 480 high gives d = 26 and then ends at 474.
        const double d = vr.origin.y + vr.size.height - sh + 6;
        vr.origin.y -= d;
        pr.origin.y -= d;
        cr.origin.y -= d;
        // The smaller left margin makes room for the arrow on the right: the body ends at w + 9
        // and the arrow at w + 19, inside a frame w + 26 wide.
        vr.origin.x = 0;
        pr.origin.x = 3;
        cr.origin.x = 6;
        pushedUp = true;
    }

    contentRect_ = cr.offsetBy(-vr.origin.x, -vr.origin.y);
    popupRect_ = pr.offsetBy(-vr.origin.x, -vr.origin.y);
    // The pushed-up outline does not use the tip, so there the spot is not converted.
    if (!pushedUp)
        p = {p.x - vr.origin.x, p.y - vr.origin.y};
    pointToBeShown_ = p;
    viewRect_ = vr;
}

platform::AffineTransform BalloonTipView::shrunkTransform() const {
    // Shrinking to a tenth while shifting by 0.9 of a distance d leaves the point at d in place,
    // as 0.1d + 0.9d = d. Vertically that point is the base of the arrow: content 100 high has a
    // body of 116, so c = 58 - 10 = 48. It lies below the middle for a balloon above its spot, and
    // above the middle otherwise.
    double c = popupRect_.size.height / 2 - 10;
    if (!(direction_ & kAbove))
        c = -c;
    return platform::AffineTransform::scale(0.1, 0.1).concat(
        platform::AffineTransform::translation(0.9 * horizontalOffset_, 0.9 * c));
}

void BalloonTipView::popup() {
    // A balloon moved left has its tip to the right of its middle, while the layout left the
    // offset negative. The turned sign stays in the field, so dismiss shrinks toward the same
    // side.
    if (hasFlags(direction_, kMovedLeft))
        horizontalOffset_ = -horizontalOffset_;
    auto grow = std::make_shared<platform::KeyframeAnimation>("transform");
    grow->values = {shrunkTransform(), platform::AffineTransform::identity()};
    grow->keyTimes = {0, 1};
    auto fade = std::make_shared<platform::KeyframeAnimation>("opacity");
    // The balloon reaches 0.7 opacity after a tenth of the time, 0.02 s, so nearly all of the
    // growing is visible.
    fade->values = {0.0, 0.7, 1.0};
    fade->keyTimes = {0, 0.1, 1};
    auto group = std::make_shared<platform::AnimationGroup>();
    group->animations = {grow, fade};
    group->duration = kBalloonAnimationSeconds;
    group->fillMode = platform::FillMode::Forwards;
    layer().addAnimation(group, "popup");
}

void BalloonTipView::dismissModal() {
    // Keeps the balloon alive while its window lets go of it.
    const auto self = sharedFromThis();
    // The listener is told while the layer is still in the window, before the balloon leaves. Once
    // the layer is gone, a further call does not tell it again.
    if (peekView_ && peekView_->superview())
        if (const auto listener = delegate())
            listener->didDismissModal(*this);
    if (peekView_) {
        peekView_->removeFromSuperview();
        // If something else still holds the layer, a late touch on it finds no balloon and does
        // nothing.
        peekView_->setDelegate({});
        peekView_.reset();
    }
    dismiss(animatedWhenAppering_);
}

void BalloonTipView::dismiss(bool animated) {
    if (animated) {
        dismiss();
    } else {
        removeWithContent();
    }
    // Posted as soon as closing starts; with animation the balloon is still on screen at that
    // moment.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kPopupOfReviewDisappearNotification);
}

void BalloonTipView::dismiss() {
    auto shrink = std::make_shared<platform::KeyframeAnimation>("transform");
    shrink->values = {platform::AffineTransform::identity(), shrunkTransform()};
    shrink->keyTimes = {0, 1};
    auto fade = std::make_shared<platform::KeyframeAnimation>("opacity");
    fade->values = {1.0, 0.0};
    fade->keyTimes = {0, 1};
    auto group = std::make_shared<platform::AnimationGroup>();
    group->animations = {shrink, fade};
    group->duration = kBalloonAnimationSeconds;
    // The last frame is held after the end, otherwise the balloon would flash at full size before
    // didStop removes it.
    group->fillMode = platform::FillMode::Forwards;
    group->removedOnCompletion = false;
    // The layer holds the group and the view holds the layer, so a strong reference here would
    // form a cycle.
    const std::weak_ptr<platform::View> weakSelf = sharedFromThis();
    group->didStop = [weakSelf](bool) {
        if (const auto self = std::static_pointer_cast<BalloonTipView>(weakSelf.lock()))
            self->removeWithContent();
    };
    layer().addAnimation(group, "dismiss");
}

void BalloonTipView::removeWithContent() {
    // Leaving the superview may release the last other reference, and members are still used after
    // that.
    const auto self = sharedFromThis();
    if (contentView_)
        contentView_->removeFromSuperview();
    removeFromSuperview();
    layer().removeAnimationForKey("dismiss");
    // From here on contentViewController() returns null, although contentView_ is kept.
    contentViewController_.reset();
}

// One touch outside is enough. The content rectangle counts, not the body, so a tap on the border
// or the arrow closes the balloon too; an empty set does not.
bool BalloonTipView::shouldBeDismissedFor(const platform::TouchSet& touches) const {
    for (const auto& touch : touches)
        if (touch && !contentRect_.contains(touch->locationInView(this)))
            return true;
    return false;
}

void BalloonTipView::touchesBegan(const platform::TouchSet& touches, const platform::Event&) {
    if (forKudov_)
        return;
    // Without a touch layer the balloon is not modal, and a tap anywhere on it goes to the action.
    if (peekView_ && shouldBeDismissedFor(touches)) {
        dismissModal();
        return;
    }
    if (action_)
        action_(*this);
}

// --- Drawing -------------------------------------------------------------------------------------

platform::Path BalloonTipView::makePathCircleRect(const platform::Rect& r, double radius) {
    platform::Path path;
    // Each arc call also draws the straight edge up to its corner. The last stretch back to the
    // start is left to the caller's closePath.
    path.moveToPoint(r.minX(), r.midY());
    path.addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), radius);
    path.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.midY(), radius);
    path.addArcToPoint(r.maxX(), r.maxY(), r.midX(), r.maxY(), radius);
    path.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.midY(), radius);
    return path;
}

platform::Path BalloonTipView::makePathCircleCornerRect(const platform::Rect& rect, double radius,
                                                        platform::Point tip) const {
    platform::Path path;
    if (direction_ & kAbove) {
        const platform::Rect r{rect.origin.x, rect.origin.y, rect.size.width,
                               rect.size.height - 10};
        path.moveToPoint(r.minX(), r.midY());
        path.addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), radius);
        path.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.midY(), radius);
        // Aims at the right end of the arrow's base, so the bottom edge runs straight from the
        // corner into the arrow.
        path.addArcToPoint(r.maxX(), r.maxY(), tip.x + 10, r.maxY(), radius);
        path.addLineToPoint(tip.x + 10, r.maxY());
        path.addLineToPoint(tip.x, tip.y);
        path.addLineToPoint(tip.x - 10, r.maxY());
        path.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.midY(), radius);
        path.addLineToPoint(r.minX(), r.midY());
        return path;
    }
    const platform::Rect r{rect.origin.x, rect.origin.y + 10, rect.size.width,
                           rect.size.height - 10};
    // Has to be tested before kBelow, which is also set on a pushed-up balloon (0x302).
    if (hasFlags(direction_, kPushedUp)) {
        path.moveToPoint(r.minX(), r.midY());
        path.addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), radius);
        path.addLineToPoint(r.maxX() - 10, r.minY());
        path.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.minY() + 10, radius);
        // The arrow has a fixed place on the right side, 10 to 30 below the body's top, and sticks
        // out by 10; tip is ignored.
        path.addLineToPoint(r.maxX() + 10, r.minY() + 20);
        path.addLineToPoint(r.maxX(), r.minY() + 30);
        path.addArcToPoint(r.maxX(), r.maxY(), r.midX(), r.maxY(), radius);
        path.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.midY(), radius);
    } else if (direction_ & kBelow) {
        path.moveToPoint(r.minX(), r.midY());
        path.addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), radius);
        path.addLineToPoint(tip.x - 10, r.minY());
        path.addLineToPoint(tip.x, tip.y);
        path.addLineToPoint(tip.x + 10, r.minY());
        path.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.midY(), radius);
        path.addArcToPoint(r.maxX(), r.maxY(), r.midX(), r.maxY(), radius);
        path.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.midY(), radius);
    }
    return path;
}

platform::Path BalloonTipView::makeGrowingPathCircleCornerRect(const platform::Rect& rect,
                                                               double radius) {
    const platform::Rect r{rect.origin.x + 1, rect.origin.y + 1, rect.size.width - 2,
                           rect.size.height};
    platform::Path path;
    // Both sides stop 10 above the middle and the outline stays open at the bottom.
    path.moveToPoint(r.minX(), r.midY() - 10);
    path.addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), radius);
    path.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.midY(), radius);
    path.addLineToPoint(r.maxX(), r.midY() - 10);
    return path;
}

void BalloonTipView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    if (forKudov_)
        return;
    // The saved state confines the shadow to the body; without the restore the content's ground
    // would cast one too.
    context.saveGState();
    context.setFillColor(platform::Color::rgba255(77, 34, 19, 0.9));
    context.setShadowWithColor({0, 2}, 10, platform::Color::rgba(0, 0, 0, 0.6));
    context.beginPath();
    context.addPath(makePathCircleCornerRect(popupRect_, 10, pointToBeShown_));
    context.closePath();
    context.fillPath();
    context.restoreGState();

    // Full opacity is required here, because opaqueDrawnRect reports this area as opaque.
    context.setFillColor(platform::Color::rgba255(254, 241, 204, 1));
    context.beginPath();
    context.addPath(makePathCircleRect(contentRect_, 8));
    context.closePath();
    context.fillPath();
}

platform::Rect BalloonTipView::opaqueDrawnRect() const {
    if (forKudov_)
        return {};
    // The ground's corners are rounded by 8: the square inside them is filled for certain.
    constexpr double kCorner = 8 * (1 - 0.7071067811865476);
    // kCorner is about 2.34, so content of 200 x 100 reports roughly 195.3 x 95.3.
    return contentRect_.insetBy(kCorner, kCorner);
}

} // namespace ledrix
