/*
 * Provides audio devices that need no hardware: one set that refuses every stream, and one that
 * computes its input from the clock and records output requests as text. An input stream takes its
 * own copy of the generator when opened and works out from elapsed time how many frames are due at
 * each read. Output streams hold only a weak pointer to their devices and report through
 * noteOutput into a list that takeOutputEvents empties. Streams and devices each guard their state
 * with their own mutex.
 */
#include "platform/services/audio_device.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Generates its frames as the program's clock moves while it runs.
class GeneratedInputStream : public AudioInputStream {
public:
    GeneratedInputStream(GeneratedAudioDevices::Generator generator, int sampleRate)
        : generator_(std::move(generator)), sampleRate_(sampleRate) {}

    int sampleRate() const override { return sampleRate_; }

    void start() override {
        std::lock_guard lock(mutex_);
        // A second start must not move startedAt_, or the time of the current run, not yet added
        // to captured_, would be lost.
        if (running_)
            return;
        running_ = true;
        startedAt_ = Clock::now();
    }

    void pause() override {
        std::lock_guard lock(mutex_);
        if (!running_)
            return;
        // Adds the finished run to the total, so paused time never counts: 1 s running, 5 s paused
        // and 0.5 s running make 1.5 s.
        captured_ += Clock::now().timeIntervalSinceDate(startedAt_);
        running_ = false;
    }

    // Derives the frames due from the whole captured time and not from the time since the last
    // read, so rounding errors don't add up. At 8000 Hz a read at 0.5 s appends frames 0 to 3999
    // and one at 0.75 s frames 4000 to 5999. Frames left over at a pause can still be read. The
    // generator runs under the lock and must not call back into this stream.
    void read(std::vector<float>& frames) override {
        std::lock_guard lock(mutex_);
        double seconds = captured_;
        if (running_)
            seconds += Clock::now().timeIntervalSinceDate(startedAt_);
        // The small allowance keeps 2.5 s at 44100 Hz at 110250 frames despite rounding.
        const auto due = static_cast<std::uint64_t>(std::floor(seconds * sampleRate_ + 1e-6));
        for (; delivered_ < due; ++delivered_)
            frames.push_back(generator_(double(delivered_) / sampleRate_));
    }

private:
    std::mutex mutex_;
    GeneratedAudioDevices::Generator generator_;
    const int sampleRate_;
    bool running_ = false;
    // Meaningful only while running_ is true; captured_ holds the seconds of the finished runs.
    Date startedAt_;
    double captured_ = 0;
    // Frames handed out so far, which is also the index of the next one.
    std::uint64_t delivered_ = 0;
};

// Uses the float form of to_chars, which gives the shortest text: 0.1f becomes "0.1", where a
// conversion to double would bring extra digits.
std::string formattedVolume(float volume) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, volume);
    return std::string(buffer, result.ptr);
}

// Plays nothing and tells its devices what it was asked to do.
class GeneratedOutputStream : public AudioOutputStream {
public:
    explicit GeneratedOutputStream(std::weak_ptr<GeneratedAudioDevices> devices)
        : devices_(std::move(devices)) {}
    void play(std::size_t frame) override { note("play " + std::to_string(frame)); }
    void pause() override { note("pause"); }
    void setVolume(float volume) override { note("volume " + formattedVolume(volume)); }

private:
    // A stream may outlive its devices; its events are then dropped.
    void note(std::string event) {
        if (auto devices = devices_.lock())
            devices->noteOutput(std::move(event));
    }

    std::weak_ptr<GeneratedAudioDevices> devices_;
};

} // namespace

std::unique_ptr<AudioInputStream> NoAudioDevices::openInput(std::string* error) {
    if (error)
        *error = "this machine has no audio input";
    return nullptr;
}

std::unique_ptr<AudioOutputStream> NoAudioDevices::openOutput(const AudioOutputSource&,
                                                              std::string* error) {
    if (error)
        *error = "this machine has no audio output";
    return nullptr;
}

GeneratedAudioDevices::Generator GeneratedAudioDevices::sine(double frequency, double amplitude) {
    return [frequency, amplitude](double seconds) {
        return float(amplitude * std::sin(2 * std::numbers::pi * frequency * seconds));
    };
}

GeneratedAudioDevices::Generator GeneratedAudioDevices::silence() {
    return [](double) { return 0.0f; };
}

// Affects only inputs opened afterwards, as open streams keep their own generator and rate.
void GeneratedAudioDevices::setInput(std::optional<Generator> generator, int sampleRate) {
    std::lock_guard lock(mutex_);
    generator_ = std::move(generator);
    sampleRate_ = sampleRate;
}

bool GeneratedAudioDevices::inputIsAvailable() {
    std::lock_guard lock(mutex_);
    return generator_.has_value();
}

std::unique_ptr<AudioInputStream> GeneratedAudioDevices::openInput(std::string* error) {
    std::lock_guard lock(mutex_);
    if (!generator_) {
        if (error)
            *error = "no audio input is connected";
        return nullptr;
    }
    return std::make_unique<GeneratedInputStream>(*generator_, sampleRate_);
}

std::unique_ptr<AudioOutputStream>
GeneratedAudioDevices::openOutput(const AudioOutputSource& source, std::string*) {
    // Called without holding mutex_, because noteOutput locks it.
    noteOutput("open " + std::to_string(source.sampleRate) + " " + std::to_string(source.channels));
    // The devices must be owned by a shared_ptr; otherwise the weak pointer is empty and the
    // stream's events go nowhere.
    return std::make_unique<GeneratedOutputStream>(weak_from_this());
}

std::vector<std::string> GeneratedAudioDevices::takeOutputEvents() {
    std::lock_guard lock(mutex_);
    // Leaves an empty list behind, so each event is returned once.
    return std::exchange(outputEvents_, {});
}

void GeneratedAudioDevices::noteOutput(std::string event) {
    std::lock_guard lock(mutex_);
    outputEvents_.push_back(std::move(event));
}

} // namespace platform
