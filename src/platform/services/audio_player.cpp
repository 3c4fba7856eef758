/*
 * Decodes a whole sound file into memory and plays it, keeping the position by the program's clock
 * and not by the output device. The position is startedFrom_ while paused, plus the time since
 * startedAt_ while playing, so playback runs its course even when no output could be opened.
 * Starting or seeking during playback sets a timer for the remaining time, which leads to
 * reachedEnd and the delegate. Meter readings come from the decoded samples and change only when
 * updateMeters is called.
 */
#include "platform/services/audio_player.h"

#include "platform/foundation/timer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace platform {

std::shared_ptr<AudioPlayer> AudioPlayer::make(const std::string& path, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::shared_ptr<AudioPlayer> {
        if (error)
            *error = "cannot play '" + path + "': " + why;
        return nullptr;
    };
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return refuse(std::strerror(errno));
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (!file) {
        ::close(descriptor);
        return refuse(std::string("it is not a sound file (") + sf_strerror(nullptr) + ")");
    }
    // Closes the file on every return below, and with it the descriptor, which SF_TRUE handed
    // over. The refusal text is built before this runs, so sf_strerror still has an open file.
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{file};
    // Channels and sample rate are used as divisors later, so zero must not get through.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        return refuse("its sound format is not understood");
    // Dividing the limit avoids the overflow that frames times channels could cause. If the limit
    // were 10 samples, a stereo file of 5 frames would pass and one of 6 would not.
    if (std::size_t(info.frames) > kMaximumSamples / std::size_t(info.channels))
        return refuse("it is longer than a player takes");
    auto samples =
        std::make_shared<std::vector<float>>(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t read = sf_readf_float(file, samples->data(), info.frames);
    if (read != info.frames)
        return refuse(std::string("it is damaged (") + sf_strerror(file) + ")");
    AudioOutputSource source{std::move(samples), info.channels, info.samplerate};
    return std::make_shared<AudioPlayer>(path, std::move(source));
}

// frameCount_ reads the member source_, since the parameter has been moved from, so source_ must
// be declared before it. Six samples in two channels make 3 frames.
AudioPlayer::AudioPlayer(std::string path, AudioOutputSource source)
    : path_(std::move(path)), source_(std::move(source)),
      frameCount_(source_.samples->size() / std::size_t(source_.channels)) {}

AudioPlayer::~AudioPlayer() {
    cancelEnd();
}

void AudioPlayer::setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) {
    delegate_ = std::move(delegate);
}

// Tries to open the output only once; after a failure, later calls return false without another
// attempt. A volume set earlier is applied here.
bool AudioPlayer::prepareToPlay() {
    if (!outputTried_) {
        outputTried_ = true;
        output_ = AudioSession::sharedInstance().devices()->openOutput(source_, nullptr);
        if (output_)
            output_->setVolume(volume_);
    }
    return output_ != nullptr;
}

TimeInterval AudioPlayer::duration() const {
    return double(frameCount_) / source_.sampleRate;
}

TimeInterval AudioPlayer::currentTime() const {
    if (!playing_)
        return startedFrom_;
    // The clock may pass the end before the timer fires, hence the cap at the duration.
    return std::min(duration(), startedFrom_ + Clock::now().timeIntervalSinceDate(startedAt_));
}

// Rounds to the nearest frame, so 0.5 s at 44100 Hz is frame 22050. The time must not be negative:
// the unsigned cast would make it huge and the cap would turn it into the end.
std::size_t AudioPlayer::frameAt(TimeInterval time) const {
    return std::min(frameCount_, std::size_t(std::llround(time * source_.sampleRate)));
}

// Returns true even without an output, as the result of prepareToPlay is not used.
bool AudioPlayer::play() {
    if (playing_)
        return true;
    prepareToPlay();
    // A player left at its end starts over.
    if (startedFrom_ >= duration())
        startedFrom_ = 0;
    startedAt_ = Clock::now();
    playing_ = true;
    if (output_)
        output_->play(frameAt(startedFrom_));
    scheduleEnd();
    return true;
}

void AudioPlayer::pause() {
    if (!playing_)
        return;
    // Must come before playing_ is cleared, or currentTime would return the old starting point and
    // the progress would be lost.
    startedFrom_ = currentTime();
    playing_ = false;
    cancelEnd();
    if (output_)
        output_->pause();
}

// Keeps the position, so a later play resumes from there.
void AudioPlayer::stop() {
    pause();
}

void AudioPlayer::setCurrentTime(TimeInterval time) {
    time = std::clamp(time, 0.0, duration());
    startedFrom_ = time;
    if (!playing_)
        return;
    // The position, the clock reading, the output and the end timer must all move together, or
    // currentTime and the end would disagree with the sound.
    startedAt_ = Clock::now();
    if (output_)
        output_->play(frameAt(time));
    scheduleEnd();
}

void AudioPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (output_)
        output_->setVolume(volume_);
}

// Replaces any earlier timer, so one end at most is pending. With 2.5 s of sound started from 1 s
// it waits 1.5 s. The weak pointer keeps the timer from holding the player alive.
void AudioPlayer::scheduleEnd() {
    cancelEnd();
    std::weak_ptr<AudioPlayer> weakSelf = weak_from_this();
    endTimer_ = Timer::scheduledTimer(duration() - startedFrom_, false, [weakSelf](Timer&) {
        if (auto self = weakSelf.lock())
            self->reachedEnd();
    });
}

void AudioPlayer::cancelEnd() {
    if (endTimer_) {
        endTimer_->invalidate();
        endTimer_.reset();
    }
}

// The state is reset before the delegate is told, so the delegate can call play again at once and
// start from the beginning.
void AudioPlayer::reachedEnd() {
    if (!playing_)
        return;
    playing_ = false;
    startedFrom_ = 0;
    endTimer_.reset();
    if (output_)
        output_->pause();
    if (auto delegate = delegate_.lock())
        delegate->audioPlayerDidFinishPlaying(*this, true);
}

void AudioPlayer::updateMeters() {
    if (!meteringEnabled_)
        return;
    // Measures up to kMeterFrames frames just before the current position. Near the start the
    // window is shorter, and the test keeps the unsigned subtraction from wrapping. Offsets are
    // multiplied by the channel count because the samples are interleaved.
    const std::size_t end = frameAt(currentTime());
    const std::size_t begin = end > kMeterFrames ? end - kMeterFrames : 0;
    AudioMeter meter(source_.channels);
    meter.add(source_.samples->data() + begin * std::size_t(source_.channels), end - begin);
    powers_ = meter.take();
}

// Reads what the last updateMeters stored; a channel without an entry, or metering turned off,
// gives kSilentPower.
float AudioPlayer::averagePowerForChannel(int channel) const {
    if (!meteringEnabled_ || channel < 0 || std::size_t(channel) >= powers_.size())
        return kSilentPower;
    return powers_[std::size_t(channel)].average;
}

float AudioPlayer::peakPowerForChannel(int channel) const {
    if (!meteringEnabled_ || channel < 0 || std::size_t(channel) >= powers_.size())
        return kSilentPower;
    return powers_[std::size_t(channel)].peak;
}

} // namespace platform
