/*
 * Puts popups on a window and takes them off again. Overlays are ordinary subviews recognised by
 * their dynamic type, so the window's subview order alone tells which popup is on top. Both ways
 * of dismissing a popup end in dismiss, which clears the screen at once and leaves the delegate
 * call to a later main-queue task.
 */
#include "platform/uikit/popup_overlay.h"

#include "platform/foundation/queue.h"

namespace platform {

PopupOverlay::PopupOverlay(const Rect& frame) : View(frame) {
    setOpaque(false);
    setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
}

std::shared_ptr<PopupOverlay> PopupOverlay::show(View& window, const std::shared_ptr<View>& popup,
                                                 double dimming) {
    auto overlay = std::make_shared<PopupOverlay>(window.bounds());
    overlay->setBackgroundColor(Color::white(0, dimming));
    overlay->addSubview(popup);
    window.addSubview(overlay);
    return overlay;
}

void PopupOverlay::insertBelowPopups(View& window, const std::shared_ptr<View>& view) {
    const auto& subviews = window.subviews();
    // Subviews run from back to front, so the first overlay found is the lowest. The view itself
    // is skipped, as it may be an overlay already in the window.
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        if (subviews[i].get() != view.get() && dynamic_cast<PopupOverlay*>(subviews[i].get())) {
            window.insertSubviewAtIndex(view, i);
            return;
        }
    }
    window.addSubview(view);
}

std::shared_ptr<PopupOverlay> PopupOverlay::topmost(const View& window) {
    const auto& subviews = window.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto overlay = std::dynamic_pointer_cast<PopupOverlay>(*it))
            return overlay;
    }
    return nullptr;
}

void PopupView::presentInOverlay(const std::shared_ptr<View>& window, double dimming) {
    dismissing_ = false;
    // Set even without a window, so such a popup can still be dismissed and its delegate told.
    visible_ = true;
    if (window)
        overlay_ = PopupOverlay::show(*window, sharedFromThis(), dimming);
}

void PopupView::buttonTapped(int index) {
    if (dismissing_ || !visible_)
        return;
    dismiss(index, true);
}

void PopupView::dismissWithClickedButtonIndex(int index, bool) {
    if (dismissing_ || !visible_)
        return;
    dismiss(index, false);
}

void PopupView::dismiss(int index, bool clicked) {
    // The flags change first, so a second tap or call returns early.
    dismissing_ = true;
    visible_ = false;
    // Keep the popup alive until its delegate has heard of the dismissal.
    auto self = std::static_pointer_cast<PopupView>(sharedFromThis());
    if (auto overlay = overlay_.lock())
        overlay->removeFromSuperview();
    removeFromSuperview();
    overlay_.reset();
    Queue::main().async([self, index, clicked] {
        self->notifyDismissal(index, clicked);
        self->dismissing_ = false;
    });
}

} // namespace platform
