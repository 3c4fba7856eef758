// The spinning wheel of twelve spokes shown while work runs: large white (37 points), white or
// grey (20 points), or any colour. It spins on platform::Clock by turning its layer, so its
// picture is drawn once; hidden while stopped unless told otherwise.
//
//   auto spinner = std::make_shared<platform::ActivityIndicatorView>(
//       platform::ActivityIndicatorViewStyle::WhiteLarge);
//   spinner->setCenter({160, 240});
//   spinner->startAnimating();
#pragma once

#include "platform/uikit/view.h"

#include <optional>

namespace platform {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(
        ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    // Also resizes the view to the style's size, keeping its centre.
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    // A colour that replaces the style's.
    const std::optional<Color>& color() const { return color_; }
    void setColor(std::optional<Color> color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void describe(ViewDescription& description) const override;

private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

} // namespace platform
