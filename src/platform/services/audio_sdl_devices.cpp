// SDL2's default capture and playback devices. SDL calls the callbacks below on its own audio
// thread; they only move samples under the stream's mutex. Closing a device waits for a running
// callback, so a stream never goes while SDL still calls into it.
#include "platform/services/audio_device.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace platform {

namespace {

// Guards the three variables below, which hold the outcome of the one attempt to start SDL's
// audio.
std::mutex sdlAudioMutex;
bool sdlAudioTried = false;
bool sdlAudioReady = false;
std::string sdlAudioError;

// Starts SDL's audio on the first call only. Success or failure is then kept for the life of the
// process, and later callers get the same answer and the same error text.
bool startSdlAudio(std::string* error) {
    std::lock_guard lock(sdlAudioMutex);
    if (!sdlAudioTried) {
        sdlAudioTried = true;
        sdlAudioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!sdlAudioReady)
            sdlAudioError = std::string("cannot start the sound system: ") + SDL_GetError();
    }
    if (!sdlAudioReady && error)
        *error = sdlAudioError;
    return sdlAudioReady;
}

// Collects captured samples in buffer_ on SDL's thread until read takes them on the caller's. SDL
// opens a device paused, so nothing is captured before start.
class SdlInputStream : public AudioInputStream {
public:
    ~SdlInputStream() override {
        // Zero is never a valid id for an opened device; it means that open failed or was not
        // called.
        if (device_)
            SDL_CloseAudioDevice(device_);
    }

    bool open(std::string* error) {
        SDL_AudioSpec wanted{};
        wanted.freq = 44100;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 1;
        // At 44100 Hz, 1024 frames are about 23 ms of sound for each callback.
        wanted.samples = 1024;
        wanted.callback = &SdlInputStream::captured;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // Only the frequency may differ from what was asked for. SDL converts the rest, which is
        // why captured can take its bytes as mono floats.
        device_ =
            SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            if (error)
                *error = std::string("cannot open the audio input: ") + SDL_GetError();
            return false;
        }
        // The device's actual rate, which the recorder compares with its own to decide whether to
        // resample.
        sampleRate_ = obtained.freq;
        return true;
    }

    int sampleRate() const override { return sampleRate_; }
    void start() override { SDL_PauseAudioDevice(device_, 0); }
    // Drops the samples not yet read, so that a resumed recording does not begin with sound from
    // before the pause; a caller who wants them must read first. SDL is called before mutex_ is
    // taken, for the reason given in SdlOutputStream::play.
    void pause() override {
        SDL_PauseAudioDevice(device_, 1);
        std::lock_guard lock(mutex_);
        buffer_.clear();
    }
    // Appends to what the caller already has in frames, and leaves the buffer empty so that no
    // sample is delivered twice.
    void read(std::vector<float>& frames) override {
        std::lock_guard lock(mutex_);
        frames.insert(frames.end(), buffer_.begin(), buffer_.end());
        buffer_.clear();
    }

private:
    // Static because SDL takes a plain function pointer; the stream comes back through userdata.
    // The length is in bytes: 4096 bytes are 1024 floats.
    static void captured(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlInputStream*>(userdata);
        const auto* samples = reinterpret_cast<const float*>(stream);
        std::lock_guard lock(self->mutex_);
        self->buffer_.insert(self->buffer_.end(), samples,
                             samples + std::size_t(length) / sizeof(float));
    }

    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = 44100;
    std::mutex mutex_;
    std::vector<float> buffer_;
};

// Plays the samples of its source from position_, which SDL's thread advances and play sets.
class SdlOutputStream : public AudioOutputStream {
public:
    explicit SdlOutputStream(AudioOutputSource source) : source_(std::move(source)) {}
    ~SdlOutputStream() override {
        if (device_)
            SDL_CloseAudioDevice(device_);
    }

    bool open(std::string* error) {
        SDL_AudioSpec wanted{};
        wanted.freq = source_.sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = Uint8(source_.channels);
        wanted.samples = 1024;
        // The qualified name is needed because the local variable wanted hides the callback of the
        // same name.
        wanted.callback = &SdlOutputStream::wanted;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // With no changes allowed, SDL converts to whatever the hardware needs, so the callback
        // can copy samples at the source's own rate and channel count.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            if (error)
                *error = std::string("cannot open the audio output: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    void play(std::size_t frame) override {
        {
            // The lock ends before SDL is called. SDL holds its device lock while the callback
            // waits for mutex_, and SDL_PauseAudioDevice takes that device lock, so calling it
            // with mutex_ held could deadlock.
            std::lock_guard lock(mutex_);
            // position_ counts single samples, not frames: frame 100 of a stereo sound is position
            // 200.
            position_ = frame * std::size_t(source_.channels);
        }
        SDL_PauseAudioDevice(device_, 0);
    }
    void pause() override { SDL_PauseAudioDevice(device_, 1); }
    void setVolume(float volume) override {
        std::lock_guard lock(mutex_);
        volume_ = volume;
    }

private:
    // Copies samples scaled by the volume until the buffer is full or the sound ends. SDL goes on
    // calling after the end, and then gets only silence.
    static void wanted(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlOutputStream*>(userdata);
        auto* out = reinterpret_cast<float*>(stream);
        const std::size_t count = std::size_t(length) / sizeof(float);
        std::lock_guard lock(self->mutex_);
        const auto& samples = *self->source_.samples;
        std::size_t i = 0;
        for (; i < count && self->position_ < samples.size(); ++i, ++self->position_)
            out[i] = samples[self->position_] * self->volume_;
        // SDL expects the whole buffer to be written: with 500 samples left for a buffer of 2048,
        // the other 1548 become zero.
        std::fill(out + i, out + count, 0.0f);
    }

    const AudioOutputSource source_;
    SDL_AudioDeviceID device_ = 0;
    std::mutex mutex_;
    std::size_t position_ = 0;
    float volume_ = 1;
};

class SdlAudioDevices : public AudioDevices {
public:
    bool inputIsAvailable() override {
        // SDL may answer -1 when it cannot list the devices; that counts as no input.
        return startSdlAudio(nullptr) && SDL_GetNumAudioDevices(1) > 0;
    }

    std::unique_ptr<AudioInputStream> openInput(std::string* error) override {
        if (!startSdlAudio(error))
            return nullptr;
        auto stream = std::make_unique<SdlInputStream>();
        // On failure the stream is destroyed here with device_ still 0, so nothing is closed.
        if (!stream->open(error))
            return nullptr;
        return stream;
    }

    std::unique_ptr<AudioOutputStream> openOutput(const AudioOutputSource& source,
                                                  std::string* error) override {
        if (!startSdlAudio(error))
            return nullptr;
        auto stream = std::make_unique<SdlOutputStream>(source);
        if (!stream->open(error))
            return nullptr;
        return stream;
    }
};

} // namespace

// SDL's audio is not started here but on the first query or opening of a device.
std::shared_ptr<AudioDevices> makeSdlAudioDevices() {
    return std::make_shared<SdlAudioDevices>();
}

} // namespace platform
