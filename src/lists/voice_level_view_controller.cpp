/*
 * Ties a repeating timer, two layers and the shared audio session to the time the screen is
 * visible. Loading the view builds the plate and both meter layers at zero width; appearing
 * activates the session, styles the bars and starts the timer. Each tick goes through
 * levelTimerCallback to drawLevels, which reads the two stored levels and resizes or moves the
 * layers. Disappearing undoes this in two stages: the timer stops and the bars hide first, and the
 * session is deactivated once the view has gone.
 */
#include "lists/voice_level_view_controller.h"

#include "platform/foundation/timer.h"
#include "platform/graphics/image.h"
#include "platform/services/audio_session.h"
#include "platform/uikit/application.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/navigation_bar.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/toolbar.h"
#include "platform/uikit/view.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

AudioAttachmentViewController::AudioAttachmentViewController() {
    setWantsFullScreenLayout(true);
}

// Covers a controller destroyed while its timer is still scheduled; after an ordinary
// disappearance there is nothing left to stop.
AudioAttachmentViewController::~AudioAttachmentViewController() {
    stopLevelTimer();
}

// Multiplying by 0.05 is the division by 20, so -20 dB gives 10^-1 = 0.1. Positive decibels give
// more than 1, which drawLevels clamps.
float AudioAttachmentViewController::levelOfPower(float decibels) {
    return static_cast<float>(std::pow(10.0, 0.05 * static_cast<double>(decibels)));
}

// Tests run from the highest threshold down and are strict, so a level of exactly 0.9 is orange,
// not red.
platform::Color AudioAttachmentViewController::peakColorForLevel(float level) {
    if (level > 0.9f)
        return platform::Color::rgba255(220, 40, 30);
    if (level > 0.7f)
        return platform::Color::rgba255(240, 150, 30);
    if (level > 0.01f)
        return platform::Color::lightGrayColor();
    return platform::Color::clearColor();
}

void AudioAttachmentViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    auto root = view();
    root->setFrame({0, 0, 320, 480});
    root->setBackgroundColor(platform::Color::viewFlipsideBackgroundColor());
    auto plate = platform::Image::imageNamed("plate.png");
    auto plateView = std::make_shared<platform::ImageView>(plate);
    if (plate)
        plateView->setFrame({4, 104, plate->size().width, plate->size().height});
    root->addSubview(plateView);

    levelMeter_ = platform::Layer::make();
    // The anchor on the left edge keeps that edge in place when drawLevels changes only the
    // bounds, so the bar grows to the right.
    levelMeter_->setAnchorPoint({0, 0.5});
    levelMeter_->setFrame({kMeterX, kMeterY, 0, kMeterHeight});
    levelMeter_->setContents(platform::Image::imageNamed("soundbar.png"));
    levelMeter_->setContentsRect({0, 0, 0, 1});
    peakLevelMeter_ = platform::Layer::make();
    peakLevelMeter_->setAnchorPoint({0, 0.5});
    peakLevelMeter_->setBackgroundColor(platform::Color::lightGrayColor());
    peakLevelMeter_->setContentsRect({0, 0, 1, 1});
    peakLevelMeter_->setFrame({kMeterX, kMeterY, 0, kMeterHeight});
    root->layer().addSublayer(levelMeter_);
    root->layer().addSublayer(peakLevelMeter_);
}

void AudioAttachmentViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    auto& session = platform::AudioSession::sharedInstance();
    session.setCategory(platform::AudioSession::Category::PlayAndRecord);
    session.setActive(true);
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setTintColor(std::nullopt);
        navigation->navigationBar()->setBarStyle(platform::BarStyle::Black);
        navigation->navigationBar()->setTranslucent(true);
        navigation->setNavigationBarHidden(false, animated);
        navigation->toolbar()->setBarStyle(platform::BarStyle::BlackTranslucent);
        navigation->setToolbarHidden(false, animated);
    }
    platform::Application::sharedApplication().setStatusBarStyle(
        platform::StatusBarStyle::BlackTranslucent, true);
    // Appearing again without a disappearance in between must not leave two timers ticking.
    stopLevelTimer();
    // The controller owns the timer, so a strong capture would form a cycle and keep both alive.
    // sharedFromThis also requires the controller to be held by a shared_ptr.
    const std::weak_ptr<AudioAttachmentViewController> weakSelf =
        std::static_pointer_cast<AudioAttachmentViewController>(sharedFromThis());
    levelTimer_ =
        platform::Timer::scheduledTimer(kLevelInterval, true, [weakSelf](platform::Timer&) {
            if (auto screen = weakSelf.lock())
                screen->levelTimerCallback();
        });
}

void AudioAttachmentViewController::drawLevels() {
    // The layers exist only after viewDidLoad; before that, levels can be set but there is nothing
    // to draw on.
    if (!levelMeter_)
        return;
    const double average = std::clamp(static_cast<double>(averageLevel_), 0.0, 1.0);
    const double peak = std::clamp(static_cast<double>(peakLevel_), 0.0, 1.0);
    levelMeter_->setBounds({0, 0, average * kMeterWidth, kMeterHeight});
    // Cropping the image by the same fraction as the width reveals it instead of squeezing it: at
    // 0.5 the bar is 119 wide and shows the left half.
    levelMeter_->setContentsRect({0, 0, average, 1});
    // A peak of 0.5 puts the marker at x = 41 + 119 = 160.
    peakLevelMeter_->setFrame({kMeterX + peak * kMeterWidth, kMeterY, 3, kMeterHeight});
    peakLevelMeter_->setBackgroundColor(peakColorForLevel(peakLevel_));
}

void AudioAttachmentViewController::stopLevelTimer() {
    if (levelTimer_) {
        // A scheduled repeating timer is also held by its run loop, so dropping the pointer alone
        // would not stop it.
        levelTimer_->invalidate();
        levelTimer_.reset();
    }
}

void AudioAttachmentViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    stopLevelTimer();
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, animated);
        navigation->setToolbarHidden(true, animated);
    }
    platform::Application::sharedApplication().setStatusBarStyle(
        platform::StatusBarStyle::BlackOpaque, true);
}

void AudioAttachmentViewController::viewDidDisappear(bool animated) {
    platform::ViewController::viewDidDisappear(animated);
    platform::AudioSession::sharedInstance().setActive(false);
    if (auto navigation = navigationController()) {
        navigation->toolbar()->setBarStyle(platform::BarStyle::Default);
        navigation->toolbar()->setTranslucent(false);
    }
}

} // namespace ledrix
