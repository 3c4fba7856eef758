/*
 * Shows progress by resizing two stacked bars and hiding one of them. The setters only store their
 * value and request a layout; layoutSubviews derives widths and colour from the stored state.
 */
#include "ui/custom_progress_view.h"

#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"

#include <algorithm>

namespace ledrix {

namespace {

std::shared_ptr<platform::ImageView> barImageView(const char* name) {
    auto image = platform::Image::imageNamed(name);
    // Scaled whole: capped images leave a seam where the cap meets the stretched middle.
    return std::make_shared<platform::ImageView>(image);
}

} // namespace

UICustomProgressView::UICustomProgressView(const platform::Rect& frame) : platform::View(frame) {
    foregroundGreen_ = barImageView("budgetGreen.png");
    foregroundRed_ = barImageView("budgetRed.png");
    background_ = barImageView("budgetProgress.png");
    addSubview(foregroundGreen_);
    addSubview(foregroundRed_);
    addSubview(background_);
    setNeedsLayout();
}

void UICustomProgressView::setProgress(double progress) {
    // Values above 1 are kept, since the red bar depends on them. With 0.0 first, a NaN also ends
    // as 0.
    progress_ = std::max(0.0, progress);
    setNeedsLayout();
}

void UICustomProgressView::setAlertWhenFull(bool alert) {
    alertWhenFull_ = alert;
    setNeedsLayout();
}

void UICustomProgressView::layoutSubviews() {
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    background_->setFrame({0, 0, w, h});
    const double share = std::min(progress_, 1.0);
    // For a 200 × 20 view, 0.05 gives 10, raised to 20; 0.5 gives 100; 1.4 is capped at 200.
    const double bar = progress_ == 0 ? 0 : std::max(share * w, h);
    foregroundGreen_->setFrame({0, 0, bar, h});
    foregroundRed_->setFrame({0, 0, bar, h});
    // Exactly 1 is still green.
    const bool overPlan = alertWhenFull_ && progress_ > 1;
    foregroundGreen_->setHidden(overPlan);
    foregroundRed_->setHidden(!overPlan);
}

} // namespace ledrix
