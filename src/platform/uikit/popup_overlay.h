// The layer of the window that alerts and action sheets sit in: a view over the whole window that
// dims what lies below and takes every touch outside the popup, so nothing below can be tapped
// while a popup is up. Modal screens are put below the overlays, so a popup stays on top.
//
//   auto overlay = platform::PopupOverlay::show(*window, alert);  // alert centred by the caller
//   overlay->removeFromSuperview();
#pragma once

#include "platform/uikit/view.h"

#include <memory>

namespace platform {

class PopupOverlay : public View {
public:
    explicit PopupOverlay(const Rect& frame);

    // Puts a new overlay holding `popup` on top of `window`.
    static std::shared_ptr<PopupOverlay> show(View& window, const std::shared_ptr<View>& popup,
                                              double dimming);
    // Adds `view` to `window` below any popup overlay.
    static void insertBelowPopups(View& window, const std::shared_ptr<View>& view);
    // The topmost overlay of `window`, if any.
    static std::shared_ptr<PopupOverlay> topmost(const View& window);

    std::string className() const override { return "PopupOverlay"; }
};

} // namespace platform
