/*
 * Turns the button's icon in small steps driven by a repeating timer. Starting creates the timer
 * or keeps the running one, and stopping merely sets a flag. The step that passes a full turn
 * reads that flag, drops the timer and leaves the icon at angle 0.
 */
#include "ui/sync_button.h"

#include "platform/foundation/timer.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layer.h"

#include <cmath>

namespace ledrix {
namespace {

constexpr double kSpinStepSeconds = 0.01;
constexpr double kSpinStepRadians = 0.05;
// Just under 2π: step 125 reaches 6.25 and goes on, step 126 reaches 6.30 and wraps to 0.
constexpr double kFullTurn = 6.283;

} // namespace

UISyncButton::UISyncButton() : platform::Button(platform::Rect{0, 0, 40, 40}) {
    // Must come before commonInit, which reads it to decide whether the background view starts
    // hidden.
    showBackground_ = true;
    commonInit();
}

UISyncButton::UISyncButton(const platform::Rect& frame) : platform::Button(frame) {
    commonInit();
}

UISyncButton::~UISyncButton() {
    destroyTimer();
}

void UISyncButton::commonInit() {
    edgeBackgroundView_ = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("updateButtonBackground.png"));
    edgeBackgroundView_->setHidden(!showBackground_);
    addSubview(edgeBackgroundView_);
    setImage(platform::Image::imageNamed("syncButton.png"), platform::ControlStateNormal);
    setContentEdgeInsets({2, 2, 2, 2});
    if (const auto& icon = imageView()) {
        icon->setContentMode(platform::ContentMode::Center);
        icon->setClipsToBounds(false);
    }
    setShowsTouchWhenHighlighted(true);
    degrees_ = 0;
    started_ = false;
    stopped_ = false;
    setNeedsLayout();
}

void UISyncButton::setContentEdgeInsets(const platform::EdgeInsets& insets) {
    platform::Button::setContentEdgeInsets(insets);
    // The fraction is cut off, so 2.7 becomes 2, and layoutSubviews applies the result to all four
    // sides.
    edgeSize_ = static_cast<int>(insets.bottom);
    setNeedsLayout();
}

void UISyncButton::setShowBackground(bool show) {
    showBackground_ = show;
    edgeBackgroundView_->setHidden(!show);
}

void UISyncButton::layoutSubviews() {
    platform::Button::layoutSubviews();
    edgeBackgroundView_->setFrame(bounds().insetBy(edgeSize_, edgeSize_));
    sendSubviewToBack(edgeBackgroundView_.get());
}

void UISyncButton::startAnimation() {
    started_ = true;
    stopped_ = false;
    if (!timer_) {
        // The button must already be owned by a shared_ptr here. The weak reference keeps the
        // timer from holding the button alive, and a tick that finds it gone ends the timer.
        const std::weak_ptr<platform::View> weakSelf = sharedFromThis();
        timer_ = platform::Timer::scheduledTimer(
            kSpinStepSeconds, true, [weakSelf](platform::Timer& timer) {
                const auto self = std::static_pointer_cast<UISyncButton>(weakSelf.lock());
                if (self)
                    self->animatedChangedImage();
                else
                    timer.invalidate();
            });
    }
    // Takes the first step at once instead of waiting for a tick.
    animatedChangedImage();
}

void UISyncButton::animatedChangedImage() {
    if (!timer_)
        return;
    degrees_ += kSpinStepRadians;
    if (degrees_ > kFullTurn) {
        degrees_ = 0;
        // A stop is honoured only at the wrap, so isAnimating stays true until then.
        if (stopped_) {
            destroyTimer();
            started_ = false;
        }
    }
    if (const auto& icon = imageView())
        icon->setTransform(platform::AffineTransform::rotation(degrees_));
}

void UISyncButton::stopAnimation() {
    stopped_ = true;
}

// Can be called repeatedly. It leaves the angle and both flags as they are.
void UISyncButton::destroyTimer() {
    if (timer_ && timer_->isValid())
        timer_->invalidate();
    timer_.reset();
}

void UISyncButton::describe(platform::ViewDescription& description) const {
    platform::Button::describe(description);
    if (started_)
        description.states.push_back(stopped_ ? "finishing" : "spinning");
}

} // namespace ledrix
