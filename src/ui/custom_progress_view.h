// UICustomProgressView: the budget bar. A green bar filled to the share of the plan used, turning
// red once the plan is exceeded (when alertWhenFull); the frame image lies over both bars. A
// short bar is drawn as wide as it is high.
#pragma once

#include "platform/uikit/view.h"

#include <memory>

namespace platform {
class ImageView;
}

namespace ledrix {

class UICustomProgressView : public platform::View {
public:
    explicit UICustomProgressView(const platform::Rect& frame = {});

    double progress() const { return progress_; }
    // A negative progress counts as 0.
    void setProgress(double progress);
    bool alertWhenFull() const { return alertWhenFull_; }
    void setAlertWhenFull(bool alert);

    const std::shared_ptr<platform::ImageView>& foregroundGreen() const { return foregroundGreen_; }
    const std::shared_ptr<platform::ImageView>& foregroundRed() const { return foregroundRed_; }
    void layoutSubviews() override;
    std::string className() const override { return "UICustomProgressView"; }

private:
    std::shared_ptr<platform::ImageView> background_;
    std::shared_ptr<platform::ImageView> foregroundGreen_;
    std::shared_ptr<platform::ImageView> foregroundRed_;
    double progress_ = 0;
    bool alertWhenFull_ = true;
};

} // namespace ledrix
