/*
 * Keeps the program's sound settings and current devices behind one mutex, and turns samples into
 * decibel levels. The setters only store their value and answer true; no device is told of it.
 * AudioMeter takes no lock, so each meter belongs to one user at a time.
 */
#include "platform/services/audio_session.h"

#include <algorithm>
#include <cmath>

namespace platform {

AudioSession& AudioSession::sharedInstance() {
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(Category category, std::string*) {
    std::lock_guard lock(mutex_);
    category_ = category;
    return true;
}

AudioSession::Category AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

bool AudioSession::setActive(bool active, std::string*) {
    std::lock_guard lock(mutex_);
    active_ = active;
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

bool AudioSession::inputIsAvailable() const {
    // devices() returns its own shared reference, so the query runs without mutex_ and the devices
    // stay alive even if setDevices replaces them meanwhile.
    return devices()->inputIsAvailable();
}

bool AudioSession::overrideOutputAudioPort(PortOverride port, std::string*) {
    std::lock_guard lock(mutex_);
    portOverride_ = port;
    return true;
}

AudioSession::PortOverride AudioSession::outputAudioPortOverride() const {
    std::lock_guard lock(mutex_);
    return portOverride_;
}

void AudioSession::setDevices(std::shared_ptr<AudioDevices> devices) {
    std::lock_guard lock(mutex_);
    // Null becomes NoAudioDevices, so devices() never returns null and callers can use it
    // unchecked.
    devices_ = devices ? std::move(devices) : std::make_shared<NoAudioDevices>();
}

std::shared_ptr<AudioDevices> AudioSession::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

void AudioSession::resetForTesting() {
    std::lock_guard lock(mutex_);
    category_ = Category::SoloAmbient;
    active_ = false;
    portOverride_ = PortOverride::None;
    devices_ = std::make_shared<NoAudioDevices>();
}

float decibelsOfAmplitude(double amplitude) {
    // Zero would give minus infinity, and NaN fails the comparison too; both count as silence.
    if (!(amplitude > 0))
        return kSilentPower;
    // An amplitude of 0.5 gives about -6 dB; anything above 1 is held at 0.
    return float(std::clamp(20 * std::log10(amplitude), double(kSilentPower), 0.0));
}

void AudioMeter::add(const float* interleaved, std::size_t frames) {
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels_; ++channel) {
            const double sample =
                interleaved[frame * std::size_t(channels_) + std::size_t(channel)];
            Sum& sum = sums_[std::size_t(channel)];
            sum.squares += sample * sample;
            sum.peak = std::max(sum.peak, std::abs(sample));
        }
    }
    frames_ += frames;
}

std::vector<AudioPower> AudioMeter::take() {
    std::vector<AudioPower> powers;
    if (frames_ == 0)
        return powers;
    for (Sum& sum : sums_) {
        // For the samples 0 and 1 the mean square is 0.5 and its root about 0.71, so the average
        // is about -3 dB and the peak 0 dB.
        powers.push_back({decibelsOfAmplitude(std::sqrt(sum.squares / double(frames_))),
                          decibelsOfAmplitude(sum.peak)});
        sum = Sum{};
    }
    frames_ = 0;
    return powers;
}

} // namespace platform
