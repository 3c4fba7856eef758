// Where sound comes from and goes to: the machine's capture and playback devices behind one small
// interface, so that the recorder and the player work the same on the window host (SDL2's
// devices), on the headless host (a generated input on the program's clock) and on a machine
// without sound (no input, silent output).
//
//   auto devices = platform::AudioSession::sharedInstance().devices();
//   std::string error;
//   auto input = devices->openInput(&error);       // nullptr: no input, `error` says why
//   input->start();
//   std::vector<float> frames;
//   input->read(frames);                            // mono samples in -1..1, at
//   input->sampleRate()
#pragma once

#include "platform/foundation/clock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A capture device opened for mono samples.
class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    // Frames per second the device delivers (the recorder resamples when it differs).
    virtual int sampleRate() const = 0;
    virtual void start() = 0;
    virtual void pause() = 0;
    // Appends the frames captured since the last call.
    virtual void read(std::vector<float>& frames) = 0;
};

// The sound of one player, as the output device takes it.
struct AudioOutputSource {
    std::shared_ptr<const std::vector<float>> samples; // interleaved
    int channels = 1;
    int sampleRate = 44100;
};

// A playback device opened for one player.
class AudioOutputStream {
public:
    virtual ~AudioOutputStream() = default;
    // Plays from `frame` on; silence after the end.
    virtual void play(std::size_t frame) = 0;
    virtual void pause() = 0;
    virtual void setVolume(float volume) = 0;
};

class AudioDevices {
public:
    virtual ~AudioDevices() = default;
    virtual bool inputIsAvailable() = 0;
    // nullptr (with the reason) when there is no input or it cannot be opened.
    virtual std::unique_ptr<AudioInputStream> openInput(std::string* error) = 0;
    // nullptr when the sound cannot be played on a device; the player then keeps time silently.
    virtual std::unique_ptr<AudioOutputStream> openOutput(const AudioOutputSource& source,
                                                          std::string* error) = 0;
};

// No device at all: no input, every output silent.
class NoAudioDevices : public AudioDevices {
public:
    bool inputIsAvailable() override { return false; }
    std::unique_ptr<AudioInputStream> openInput(std::string* error) override;
    std::unique_ptr<AudioOutputStream> openOutput(const AudioOutputSource& source,
                                                  std::string* error) override;
};

// The headless host's devices: an input that generates its samples on the program's clock (so a
// recording of 2.5 s of the virtual clock holds exactly 2.5 s of frames), present only while a
// generator is set, and a silent output that counts what it was asked to play.
class GeneratedAudioDevices : public AudioDevices,
                              public std::enable_shared_from_this<GeneratedAudioDevices> {
public:
    // Sample at `seconds` since the input started, in -1..1.
    using Generator = std::function<float(double seconds)>;

    // A full-scale sine of `frequency` Hz; silence.
    static Generator sine(double frequency, double amplitude = 1.0);
    static Generator silence();

    // No generator: no input.
    void setInput(std::optional<Generator> generator, int sampleRate = 44100);

    bool inputIsAvailable() override;
    std::unique_ptr<AudioInputStream> openInput(std::string* error) override;
    std::unique_ptr<AudioOutputStream> openOutput(const AudioOutputSource& source,
                                                  std::string* error) override;

    // What outputs were asked to do, for tests ("open 44100 1", "play 0", "pause", "volume 0.5").
    std::vector<std::string> takeOutputEvents();
    void noteOutput(std::string event);

private:
    std::mutex mutex_;
    std::optional<Generator> generator_;
    int sampleRate_ = 44100;
    std::vector<std::string> outputEvents_;
};

// SDL2's default capture and playback devices. Opening them fails cleanly (nullptr, with the
// reason) when SDL has no audio driver or no device.
std::shared_ptr<AudioDevices> makeSdlAudioDevices();

} // namespace platform
