/*
 * Draws a two-state switch as stacked subviews, track first, then the two words, then the knob,
 * and turns touches into a new state. on_ holds the state, and sliderRect() derives the knob's
 * resting frame from it, both for layout and for the animation. beginTracking clears sliderMoved_,
 * continueTracking sets it once the knob is dragged, and finishTouch reads it to choose between
 * toggling and taking the side the knob lies on. The words are loaded at construction and again on
 * each language notification.
 */
#include "ui/custom_switch.h"

#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"

#include <algorithm>

namespace ledrix {
namespace {

// A word over one half of the track, in the colour that reads on that half.
std::shared_ptr<platform::Label> makeStateLabel(const platform::Rect& frame,
                                                const platform::Color& color) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setFont(platform::Font::boldSystemFontOfSize(12));
    label->setTextColor(color);
    label->setTextAlignment(platform::TextAlignment::Center);
    // A longer word shrinks from 12 towards 8 points to fit the 39 points of its half.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(8);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

// Only the origin of the given frame is used; the size is kSize from the start.
UICustomSwitch::UICustomSwitch(const platform::Rect& frame)
    : platform::Control({frame.origin, kSize}) {
    backImage_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("switch.png"));
    backImage_->setFrame({{0, 0}, backImage_->frame().size});
    addSubview(backImage_);
    // The halves of the track are 47 points wide; the words keep clear of its rounded ends.
    onLabel_ = makeStateLabel({5, 0, 39, kSize.height}, platform::Color::rgba255(0xF7, 0xEB, 0xCD));
    addSubview(onLabel_);
    offLabel_ =
        makeStateLabel({50, 0, 39, kSize.height}, platform::Color::rgba255(0x8E, 0x66, 0x3F));
    addSubview(offLabel_);
    setLocalizedText();
    languageObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        std::string(kChangeLanguageNotification), nullptr, &platform::OperationQueue::mainQueue(),
        [this](const platform::Notification&) { setLocalizedText(); });
    auto knob = platform::Image::imageNamed("switch_control.png");
    auto knobHighlighted = platform::Image::imageNamed("switch_control_highlighted.png");
    // The knob is added after the words, so it lies over them. A missing image is passed on as
    // null instead of being dereferenced.
    sliderImage_ = std::make_shared<platform::ImageView>(
        knob ? knob->stretchableImage(15, 0) : nullptr,
        knobHighlighted ? knobHighlighted->stretchableImage(15, 0) : nullptr);
    sliderImage_->setFrame(sliderRect());
    addSubview(sliderImage_);
}

// The observer's block holds a plain pointer: it is removed here, and it and the switch live on
// the main queue only.
UICustomSwitch::~UICustomSwitch() {
    platform::NotificationCenter::defaultCenter().removeObserver(languageObserver_);
}

void UICustomSwitch::setLocalizedText() {
    onLabel_->setText(localizedString("SwitchOnTitle"));
    offLabel_->setText(localizedString("SwitchOffTitle"));
}

void UICustomSwitch::setSwitchFrame(const platform::Rect& frame) {
    setFrame({frame.origin, kSize});
}

platform::Rect UICustomSwitch::sliderRect() const {
    // On gives 94 - 49 + 1 = 46, so the knob spans 46 to 95 and covers the off word at 50 to 89.
    // Off gives 0 to 49, over the on word at 5 to 44.
    const double x = on_ ? bounds().size.width - kKnobSize.width + 1 : 0;
    return {{x, 0}, kKnobSize};
}

void UICustomSwitch::setOn(bool on, bool animated) {
    // Stored before anything moves, because sliderRect() reads it, here for the animation's target
    // and in layoutSubviews for the plain case.
    on_ = on;
    if (!animated) {
        setNeedsLayout();
        return;
    }
    std::weak_ptr<platform::ImageView> knob = sliderImage_;
    const platform::Rect target = sliderRect();
    platform::View::animateWithDuration(0.15, 0, platform::ViewAnimationOptionCurveLinear,
                                        [knob, target] {
                                            if (auto k = knob.lock())
                                                k->setFrame(target);
                                        });
}

void UICustomSwitch::layoutSubviews() {
    // The size is put back only when it differs, so a layout at the right size does not set the
    // frame again.
    if (bounds().size != kSize)
        setFrame({frame().origin, kSize});
    sliderImage_->setFrame(sliderRect());
}

bool UICustomSwitch::beginTracking(const platform::Touch& touch, const platform::Event& event) {
    platform::Control::beginTracking(touch, event);
    sliderMoved_ = false;
    // The highlight doubles as the mark that the touch began on the knob; without it
    // continueTracking ignores movement and the release counts as a tap.
    sliderImage_->setHighlighted(sliderImage_->frame().contains(touch.locationInView(this)));
    return true;
}

bool UICustomSwitch::continueTracking(const platform::Touch& touch, const platform::Event& event) {
    platform::Control::continueTracking(touch, event);
    if (!sliderImage_->isHighlighted() || !allowUserSlide_)
        return true;
    sliderMoved_ = true;
    const double half = kKnobSize.width / 2;
    // The centre stays between 24.5 and 69.5, which keeps the dragged knob within 0 to 94.
    const double x = std::clamp(touch.locationInView(this).x, half, bounds().size.width - half);
    sliderImage_->setCenter({x, bounds().size.height / 2});
    return true;
}

void UICustomSwitch::endTracking(const platform::Touch& touch, const platform::Event& event) {
    platform::Control::endTracking(touch, event);
    finishTouch();
}

void UICustomSwitch::cancelTracking(const platform::Event& event) {
    platform::Control::cancelTracking(event);
    finishTouch();
}

void UICustomSwitch::finishTouch() {
    sliderImage_->setHighlighted(false);
    // After a drag the centre is compared with 47: a knob let go at 50 means on, at exactly 47
    // off. The state is set before the event goes out, so a handler asking isOn() gets the new
    // one.
    const bool newState = sliderMoved_ ? sliderImage_->center().x > bounds().size.width / 2 : !on_;
    setOn(newState, true);
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

void UICustomSwitch::describe(platform::ViewDescription& description) const {
    platform::Control::describe(description);
    description.states.push_back(on_ ? "on" : "off");
}

} // namespace ledrix
