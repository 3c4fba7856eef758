#include "platform/uikit/popup_overlay.h"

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

} // namespace platform
