// The audio session: the program's one configuration of sound (its category, whether it is
// active, where playback goes) and the devices that recorders and players use.
//
//   auto& session = platform::AudioSession::sharedInstance();
//   session.setCategory(platform::AudioSession::Category::PlayAndRecord);
//   session.setActive(true);
//   if (session.inputIsAvailable()) offerRecording();
//
// The devices are NoAudioDevices until a host installs its own: the window host SDL2's devices,
// tests a GeneratedAudioDevices (audio_device.h). Safe to use from any thread.
#pragma once

#include "platform/services/audio_device.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Powers in decibels relative to full scale, as meters report them.
inline constexpr float kSilentPower = -160.0f;

class AudioSession {
public:
    enum class Category { SoloAmbient, Playback, PlayAndRecord };
    enum class PortOverride { None, Speaker };

    static AudioSession& sharedInstance();

    bool setCategory(Category category, std::string* error = nullptr);
    Category category() const;
    bool setActive(bool active, std::string* error = nullptr);
    bool isActive() const;
    // Whether a recorder could capture sound now.
    bool inputIsAvailable() const;
    // A desktop has one output; the choice is kept so that callers read back what they set.
    bool overrideOutputAudioPort(PortOverride port, std::string* error = nullptr);
    PortOverride outputAudioPortOverride() const;

    void setDevices(std::shared_ptr<AudioDevices> devices);
    std::shared_ptr<AudioDevices> devices() const;

    // Back to the first state: no devices, solo ambient, inactive (tests).
    void resetForTesting();

private:
    mutable std::mutex mutex_;
    Category category_ = Category::SoloAmbient;
    bool active_ = false;
    PortOverride portOverride_ = PortOverride::None;
    std::shared_ptr<AudioDevices> devices_ = std::make_shared<NoAudioDevices>();
};

// The level of a channel: its average (root mean square) and peak power in dB, from kSilentPower
// to 0 (full scale).
struct AudioPower {
    float average = kSilentPower;
    float peak = kSilentPower;
};
float decibelsOfAmplitude(double amplitude);

// Sums up the level of each channel of interleaved samples until it is taken.
class AudioMeter {
public:
    explicit AudioMeter(int channels = 1) : channels_(channels), sums_(std::size_t(channels)) {}
    void add(const float* interleaved, std::size_t frames);
    // The level of each channel since the last take; empty when no frame came meanwhile.
    std::vector<AudioPower> take();

private:
    struct Sum {
        double squares = 0;
        double peak = 0;
    };
    int channels_;
    std::vector<Sum> sums_;
    std::size_t frames_ = 0;
};

} // namespace platform
