/*
 * Turns captured mono sound into a 16-bit CAF file while keeping the levels and the time of the
 * recording. A repeating timer calls pump, which empties the input, resamples if the rates differ,
 * and hands the frames to writeFrames for the meter and libsndfile. Both stop and a failed write
 * end in endRecording, so a method that pumps must look at recording_ and input_ afresh before
 * going on. Delegate calls are posted to the main queue and so never run inside the method that
 * caused them.
 */
#include "platform/services/audio_recorder.h"

#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace platform {

std::shared_ptr<AudioRecorder> AudioRecorder::make(std::string path, AudioRecorderSettings settings,
                                                   std::string* error) {
    auto refuse = [&](const std::string& why) -> std::shared_ptr<AudioRecorder> {
        if (error)
            *error = "cannot record to '" + path + "': " + why;
        return nullptr;
    };
    // The range is tested positively and then negated so that NaN, which fails both comparisons,
    // is refused too.
    if (!(settings.sampleRate >= 8000 && settings.sampleRate <= 192000))
        return refuse("a sample rate of " + std::to_string(settings.sampleRate) +
                      " Hz is not supported");
    if (settings.numberOfChannels != 1 && settings.numberOfChannels != 2)
        return refuse(std::to_string(settings.numberOfChannels) + " channels are not supported");
    if (path.empty())
        return refuse("no file is given");
    return std::make_shared<AudioRecorder>(std::move(path), settings);
}

// The object must be owned by a shared_ptr, as make arranges: with an empty weak_from_this, the
// posted delegate calls would be dropped and the pump timer would invalidate itself on its first
// tick.
AudioRecorder::AudioRecorder(std::string path, AudioRecorderSettings settings)
    : path_(std::move(path)), settings_(settings), meter_(settings.numberOfChannels) {}

AudioRecorder::~AudioRecorder() {
    stopTimer();
    input_.reset();
    closeFile();
}

void AudioRecorder::setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) {
    delegate_ = std::move(delegate);
}

// Answers false so that callers can return its result directly. The posted block holds only weak
// references, so the call is dropped if the recorder or the delegate has gone by then; the
// delegate is the one set at the time of the failure.
bool AudioRecorder::fail(const std::string& error) {
    lastError_ = error;
    std::weak_ptr<AudioRecorder> weakSelf = weak_from_this();
    std::weak_ptr<AudioRecorderDelegate> weakDelegate = delegate_;
    Queue::main().async([weakSelf, weakDelegate, error] {
        auto self = weakSelf.lock();
        auto delegate = weakDelegate.lock();
        if (self && delegate)
            delegate->audioRecorderEncodeErrorDidOccur(*self, error);
    });
    return false;
}

void AudioRecorder::finish(bool successfully) {
    std::weak_ptr<AudioRecorder> weakSelf = weak_from_this();
    std::weak_ptr<AudioRecorderDelegate> weakDelegate = delegate_;
    Queue::main().async([weakSelf, weakDelegate, successfully] {
        auto self = weakSelf.lock();
        auto delegate = weakDelegate.lock();
        if (self && delegate)
            delegate->audioRecorderDidFinishRecording(*self, successfully);
    });
}

// Calling this again while the file is open changes nothing. Once the file has been closed,
// created_ makes every later attempt fail, so one recorder makes at most one recording.
bool AudioRecorder::prepareToRecord() {
    if (file_)
        return true;
    if (created_)
        return fail("cannot record to '" + path_ + "' again: its recording is finished");
    // Design note 1: O_EXCL refuses any existing item, a link included, and O_NOFOLLOW keeps
    // that true for a dangling link.
    const int descriptor =
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        // errno is copied first because building the strings below may change it.
        const int code = errno;
        std::string why = code == EEXIST   ? "an item of that name exists already"
                          : code == ENOENT ? "its folder does not exist"
                                           : std::strerror(code);
        return fail("cannot record to '" + path_ + "': " + why);
    }
    SF_INFO info{};
    info.samplerate = int(std::lround(settings_.sampleRate));
    info.channels = settings_.numberOfChannels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    // SF_TRUE hands the descriptor to libsndfile, so sf_close in closeFile closes it as well.
    file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        std::string why = sf_strerror(nullptr);
        ::close(descriptor);
        ::unlink(path_.c_str());
        return fail("cannot record to '" + path_ + "': " + why);
    }
    // Makes libsndfile clip values beyond the 16-bit range when it converts floats, instead of
    // letting them wrap round to the opposite sign.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Set only after libsndfile has accepted the file, so a failed attempt may be repeated.
    created_ = true;
    return true;
}

bool AudioRecorder::record() {
    if (recording_)
        return true;
    // Checked before the file is made, so that a missing input leaves no empty recording behind.
    if (!AudioSession::sharedInstance().inputIsAvailable())
        return fail("cannot record to '" + path_ + "': no audio input is available");
    if (!prepareToRecord())
        return false;
    // After a pause the stream still exists and is only started again. If opening fails, the file
    // stays prepared and a later call can go on with it.
    if (!input_) {
        std::string error;
        input_ = AudioSession::sharedInstance().devices()->openInput(&error);
        if (!input_)
            return fail("cannot record to '" + path_ + "': " + error);
    }
    input_->start();
    startedAt_ = Clock::now();
    recording_ = true;
    paused_ = false;
    // The timer holds the recorder weakly; a strong reference would make the recorder and its
    // timer keep each other alive.
    std::weak_ptr<AudioRecorder> weakSelf = weak_from_this();
    pumpTimer_ = Timer::scheduledTimer(kPumpInterval, true, [weakSelf](Timer& timer) {
        if (auto self = weakSelf.lock())
            self->pump();
        else
            timer.invalidate();
    });
    return true;
}

void AudioRecorder::pause() {
    if (!recording_)
        return;
    // The last samples are fetched before the input pauses, because SdlInputStream::pause discards
    // what has not been read.
    pump();
    if (!recording_)
        return; // the write failed and ended the recording
    input_->pause();
    // Adds up the finished stretches: after 3 seconds, a pause and 2 more seconds, the sum is 3 at
    // the first pause and 5 at the second.
    recordedBefore_ += Clock::now().timeIntervalSinceDate(startedAt_);
    recording_ = false;
    paused_ = true;
    stopTimer();
}

void AudioRecorder::stop() {
    if (!recording_ && !paused_)
        return;
    if (recording_)
        pump();
    // A write that fails inside pump has already posted the finished call with false; going on
    // would post a second one with true.
    if (!recording_ && !paused_)
        return; // the write failed and ended the recording
    endRecording(true);
}

bool AudioRecorder::deleteRecording() {
    if (recording_)
        return false;
    if (::unlink(path_.c_str()) != 0) {
        // This failure is only kept in lastError_; unlike fail, it makes no delegate call.
        lastError_ = "cannot delete '" + path_ + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

TimeInterval AudioRecorder::currentTime() const {
    if (recording_)
        return recordedBefore_ + Clock::now().timeIntervalSinceDate(startedAt_);
    return paused_ ? recordedBefore_ : 0;
}

void AudioRecorder::pump() {
    if (!recording_ || !input_)
        return;
    std::vector<float> captured;
    input_->read(captured);
    // resample relies on this return, since it reads the last element of the chunk.
    if (captured.empty())
        return;
    const int inputRate = input_->sampleRate();
    if (inputRate == int(std::lround(settings_.sampleRate))) {
        writeFrames(captured);
        return;
    }
    std::vector<float> resampled;
    resample(captured, resampled);
    writeFrames(resampled);
}

// Interpolates linearly between neighbouring samples and carries the position over to the next
// chunk. From 48000 to 32000 Hz the step is 1.5: a chunk of 5 samples gives outputs at 0, 1.5 and
// 3, and 4.5 must wait for the next sample. It is stored as 4.5 - 5 = -0.5, so the next chunk
// starts halfway between lastInput_ and its own first sample.
void AudioRecorder::resample(const std::vector<float>& input, std::vector<float>& output) {
    const double step = double(input_->sampleRate()) / settings_.sampleRate;
    const auto count = std::int64_t(input.size());
    double position = haveLastInput_ ? resamplePosition_ : 0;
    for (;;) {
        // floor, not a cast, because the position can be negative: -0.5 must give index -1 with
        // fraction 0.5, while a cast would give 0.
        const double whole = std::floor(position);
        const auto index = std::int64_t(whole);
        if (index + 1 >= count)
            break;
        const float before = index < 0 ? lastInput_ : input[std::size_t(index)];
        const float after = input[std::size_t(index + 1)];
        output.push_back(before + (after - before) * float(position - whole));
        position += step;
    }
    // The loop ends only when the position is at least count - 1, so the result is never below -1
    // and the single sample in lastInput_ is enough.
    resamplePosition_ = position - double(count);
    lastInput_ = input.back();
    haveLastInput_ = true;
}

// Copies each mono sample into every channel of the file. The meter is fed after resampling and
// clamping, so it measures what is written.
void AudioRecorder::writeFrames(const std::vector<float>& mono) {
    const int channels = settings_.numberOfChannels;
    std::vector<float> frames;
    frames.reserve(mono.size() * std::size_t(channels));
    for (float sample : mono)
        for (int channel = 0; channel < channels; ++channel)
            frames.push_back(std::clamp(sample, -1.0f, 1.0f));
    if (meteringEnabled_)
        meter_.add(frames.data(), mono.size());
    // Counts are in frames, not samples: 480 mono samples for a stereo file are 960 floats but 480
    // frames.
    const auto written = sf_writef_float(file_, frames.data(), sf_count_t(mono.size()));
    if (written == sf_count_t(mono.size()))
        return;
    // The message is taken before endRecording closes file_, and the error is posted ahead of the
    // finished call.
    fail("cannot write the recording '" + path_ + "': " + sf_strerror(file_));
    endRecording(false);
}

// The file is closed and the state reset before the finished call is posted, so the delegate finds
// a complete file. As pump can get here through writeFrames, it must not use input_ after writing.
void AudioRecorder::endRecording(bool successfully) {
    stopTimer();
    input_.reset();
    closeFile();
    recording_ = false;
    paused_ = false;
    recordedBefore_ = 0;
    finish(successfully);
}

void AudioRecorder::updateMeters() {
    if (!meteringEnabled_)
        return;
    pump();
    auto powers = meter_.take();
    // With no new frames since the last call, the previous reading stays instead of dropping to
    // silence.
    if (!powers.empty())
        powers_ = std::move(powers);
}

float AudioRecorder::averagePowerForChannel(int channel) const {
    if (!meteringEnabled_ || channel < 0 || std::size_t(channel) >= powers_.size())
        return kSilentPower;
    return powers_[std::size_t(channel)].average;
}

float AudioRecorder::peakPowerForChannel(int channel) const {
    if (!meteringEnabled_ || channel < 0 || std::size_t(channel) >= powers_.size())
        return kSilentPower;
    return powers_[std::size_t(channel)].peak;
}

void AudioRecorder::closeFile() {
    if (!file_)
        return;
    sf_close(file_);
    file_ = nullptr;
}

void AudioRecorder::stopTimer() {
    if (pumpTimer_) {
        pumpTimer_->invalidate();
        pumpTimer_.reset();
    }
}

} // namespace platform
