// The on/off switch: a 94 × 27-point rounded track with a knob. A tap toggles it; a drag decides
// by which half the finger is lifted over. Either way the value-changed event follows the
// touch, also when the value stayed; setting the value from code sends nothing.
//
//   auto toggle = std::make_shared<platform::Switch>(platform::Rect{200, 8, 0, 0});
//   toggle->setOn(true);
//   toggle->addTarget(cell, &Cell::switchChanged, platform::ControlEventValueChanged);
#pragma once

#include "platform/uikit/control.h"

namespace platform {

class Switch : public Control {
public:
    static constexpr Size kSize{94, 27};

    // The switch keeps its own size; only the origin of `frame` counts.
    explicit Switch(const Rect& frame = {});

    bool isOn() const { return on_; }
    // Animated, the new look fades in over 0.15 s.
    void setOn(bool on, bool animated = false);

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void describe(ViewDescription& description) const override;

protected:
    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch& touch, const Event& event) override;

private:
    bool on_ = false;
    bool dragged_ = false;
    double touchStartX_ = 0;
};

} // namespace platform
