// UISyncButton: the accounts tab's bank-download button. While a download runs its icon turns,
// 0.05 radians every 0.01 s on the program's clock (126 steps, about 1.26 s a turn); a stop lets
// the icon finish its turn and come to rest upright.
//
//   auto sync = std::make_shared<UISyncButton>();      // 40 × 40 with its round background
//   sync->startAnimation();                             // the download begins
//   sync->stopAnimation();                              // ... and ends
//
// States: idle (no timer), spinning (timer, not stopped), finishing (timer, stopped); a start
// while finishing spins on with the same timer.
#pragma once

#include "platform/uikit/button.h"

#include <memory>
#include <string>

namespace platform {
class ImageView;
class Timer;
} // namespace platform

namespace ledrix {

class UISyncButton : public platform::Button {
public:
    // 40 × 40 at the origin, with the round background shown.
    UISyncButton();
    // Without the background until setShowBackground(true).
    explicit UISyncButton(const platform::Rect& frame);
    ~UISyncButton() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return started_; }
    // One step of the turn.
    void animatedChangedImage();
    void destroyTimer();

    // The background follows the bottom inset.
    void setContentEdgeInsets(const platform::EdgeInsets& insets);
    bool showBackground() const { return showBackground_; }
    void setShowBackground(bool show);
    double degrees() const { return degrees_; }
    int edgeSize() const { return edgeSize_; }
    bool hasTimer() const { return timer_ != nullptr; }
    const std::shared_ptr<platform::ImageView>& edgeBackgroundView() const {
        return edgeBackgroundView_;
    }

    void layoutSubviews() override;
    std::string className() const override { return "UISyncButton"; }
    void describe(platform::ViewDescription& description) const override;

private:
    void commonInit();

    std::shared_ptr<platform::Timer> timer_;
    double degrees_ = 0;
    bool started_ = false;
    bool stopped_ = false;
    std::shared_ptr<platform::ImageView> edgeBackgroundView_;
    int edgeSize_ = 2;
    bool showBackground_ = false;
};

} // namespace ledrix
