// UICustomSwitch: the drawn on/off switch of the switch cells, 94 × 27 points whatever frame it is
// given: a track image with the words for on and off ("SwitchOnTitle", "SwitchOffTitle") over its
// halves, and a knob the user taps or drags that covers the word of the other state. The words are
// those of the language shown and follow a language change at once. A tap anywhere toggles it; a
// drag moves the knob, and on release the side the knob's centre lies on decides. Every touch
// sequence ends with one value-changed event (also when the state did not change); setting the
// state in code sends none.
#pragma once

#include "platform/uikit/control.h"

#include <memory>

namespace platform {
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class UICustomSwitch : public platform::Control {
public:
    static constexpr platform::Size kSize{94, 27};
    static constexpr platform::Size kKnobSize{49, 27};

    explicit UICustomSwitch(const platform::Rect& frame = {});
    ~UICustomSwitch() override;

    // Keeps the origin; the size stays 94 × 27.
    void setSwitchFrame(const platform::Rect& frame);
    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);
    bool allowUserSlide() const { return allowUserSlide_; }
    void setAllowUserSlide(bool allow) { allowUserSlide_ = allow; }
    // The knob's frame for the current state.
    platform::Rect sliderRect() const;
    const std::shared_ptr<platform::ImageView>& sliderImage() const { return sliderImage_; }
    const std::shared_ptr<platform::Label>& onLabel() const { return onLabel_; }
    const std::shared_ptr<platform::Label>& offLabel() const { return offLabel_; }

    void layoutSubviews() override;
    std::string className() const override { return "UICustomSwitch"; }
    void describe(platform::ViewDescription& description) const override;

protected:
    bool beginTracking(const platform::Touch& touch, const platform::Event& event) override;
    bool continueTracking(const platform::Touch& touch, const platform::Event& event) override;
    void endTracking(const platform::Touch& touch, const platform::Event& event) override;
    void cancelTracking(const platform::Event& event) override;

private:
    void finishTouch();
    void setLocalizedText();

    bool on_ = false;
    std::shared_ptr<platform::ImageView> backImage_;
    std::shared_ptr<platform::Label> onLabel_;
    std::shared_ptr<platform::Label> offLabel_;
    std::shared_ptr<platform::ImageView> sliderImage_;
    unsigned long long languageObserver_ = 0;
    bool sliderMoved_ = false;
    bool allowUserSlide_ = true;
};

} // namespace ledrix
