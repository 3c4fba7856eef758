// AudioAttachmentViewController: the dark screen shared by the voice recorder and the voice
// player: a plate with a level meter (a bar for the average level and a marker for the peak)
// redrawn every 0.03 s, the navigation controller's own bar and toolbar shown while it is on
// screen, and the audio session active for playing and recording.
//
// Subclasses measure their recorder or player in levelTimerCallback and call drawLevels; the
// levels are amplitudes from 0 to 1 (levelOfPower turns the meters' decibels into them).
#pragma once

#include "platform/graphics/color.h"
#include "platform/uikit/controller.h"

#include <memory>
#include <string>

namespace platform {
class Layer;
class Timer;
} // namespace platform

namespace ledrix {

class AudioAttachmentViewController : public platform::ViewController {
public:
    static constexpr double kLevelInterval = 0.03;
    static constexpr double kMeterX = 41;
    static constexpr double kMeterY = 143;
    static constexpr double kMeterWidth = 238;
    static constexpr double kMeterHeight = 45;

    AudioAttachmentViewController();
    ~AudioAttachmentViewController() override;

    // 10^(power / 20): 0 dB gives 1.
    static float levelOfPower(float decibels);
    // The peak marker's colour: red above 0.9, orange above 0.7, light grey above 0.01, else
    // clear.
    static platform::Color peakColorForLevel(float level);

    float averageLevel() const { return averageLevel_; }
    void setAverageLevel(float level) { averageLevel_ = level; }
    float peakLevel() const { return peakLevel_; }
    void setPeakLevel(float level) { peakLevel_ = level; }
    const std::shared_ptr<platform::Layer>& levelMeter() const { return levelMeter_; }
    const std::shared_ptr<platform::Layer>& peakLevelMeter() const { return peakLevelMeter_; }
    bool isLevelTimerRunning() const { return levelTimer_ != nullptr; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    // Each tick: subclasses measure, then call drawLevels.
    virtual void levelTimerCallback() { drawLevels(); }
    void drawLevels();
    void stopLevelTimer();

private:
    std::shared_ptr<platform::Timer> levelTimer_;
    float averageLevel_ = 0;
    float peakLevel_ = 0;
    std::shared_ptr<platform::Layer> levelMeter_;
    std::shared_ptr<platform::Layer> peakLevelMeter_;
};

} // namespace ledrix
