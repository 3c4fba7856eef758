/*
 * Narrows the area a label draws its text in, by measuring how far visible sibling buttons reach
 * into its frame.
 */
#include "ui/button_clear_label.h"

#include "platform/uikit/button.h"

#include <algorithm>

namespace ledrix {

platform::Rect ButtonClearLabel::textAreaForBounds(const platform::Rect& bounds) const {
    const platform::View* parent = superviewPointer();
    if (!parent)
        return bounds;
    // How far the buttons beside the label reach into its frame from either end, with the gap.
    const platform::Rect own = frame();
    double left = 0, right = 0;
    for (const auto& sibling : parent->subviews()) {
        if (sibling.get() == this || sibling->isHidden() || sibling->alpha() <= 0 ||
            !dynamic_cast<const platform::Button*>(sibling.get()))
            continue;
        const platform::Rect other = sibling->frame();
        // Frames are compared in the parent's coordinates; a button above, below or beyond kGap
        // from both ends takes no room.
        if (other.maxY() <= own.minY() || other.minY() >= own.maxY() ||
            other.maxX() + kGap <= own.minX() || other.minX() - kGap >= own.maxX())
            continue;
        if (other.midX() < own.midX())
            left = std::max(left, other.maxX() + kGap - own.minX());
        else
            right = std::max(right, own.maxX() - other.minX() + kGap);
    }
    // Neither end gives up more than half the frame. In a frame from 80 to 240, a button ending at
    // 90 takes 90 + 4 - 80 = 14 points, and a centred text loses 14 on both sides.
    const double half = own.size.width / 2;
    left = std::clamp(left, 0.0, half);
    right = std::clamp(right, 0.0, half);
    if (textAlignment() == platform::TextAlignment::Center)
        left = right = std::max(left, right);
    return {bounds.origin.x + left, bounds.origin.y,
            std::max(0.0, bounds.size.width - left - right), bounds.size.height};
}

} // namespace ledrix
