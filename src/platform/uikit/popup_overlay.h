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

// What alerts and action sheets share: shown in an overlay of their own, dismissed once by a tap
// or by the program, and their delegate told of the dismissal later through the main queue, after
// the popup has left the screen (a delegate may present another popup or tear the screen down).
class PopupView : public View {
public:
    using View::View;

    bool isVisible() const { return visible_; }
    // Dismisses without a tap: the delegate hears will- and did-dismiss with `index` only.
    void dismissWithClickedButtonIndex(int index, bool animated);

protected:
    // Marks the popup shown and puts it in a new overlay on `window` (when there is one).
    void presentInOverlay(const std::shared_ptr<View>& window, double dimming);
    // A button of the popup was tapped; a second tap during the dismissal is ignored.
    void buttonTapped(int index);
    // Tells the delegate; runs on the main queue once the popup is off the screen.
    virtual void notifyDismissal(int index, bool clicked) = 0;

private:
    void dismiss(int index, bool clicked);

    std::weak_ptr<PopupOverlay> overlay_;
    bool visible_ = false;
    bool dismissing_ = false;
};

} // namespace platform
