// The audio recorder: records the session's input into a CAF file of 16-bit linear PCM.
//
//   std::string error;
//   auto recorder = platform::AudioRecorder::make(uniquePathInTmpData, {}, &error);
//   recorder->setDelegate(self);
//   recorder->setMeteringEnabled(true);
//   if (!recorder->prepareToRecord() || !recorder->record()) showNothing();
//   ...
//   recorder->updateMeters();
//   float level = recorder->averagePowerForChannel(0);    // dB, -160 for silence
//   recorder->stop();                                     // the file is complete now
//
// Design notes:
//  1. The file is created exclusively at the path the caller gives: never through a symbolic
//     link, never over an existing item, and only in an existing folder. So a recorder cannot
//     be made to write elsewhere, and two recorders never share one file.
//  2. Captured frames are taken from the input every kPumpInterval seconds of the program's
//     clock (and on updateMeters, pause and stop), resampled when the input runs at another
//     rate, and written through libsndfile; after stop() the file is closed and complete.
//  3. currentTime counts the program's clock while recording, so the recorded length, the file's
//     frames and the meters agree exactly under the virtual clock of tests.
//  4. Failures (no input, a file that cannot be made or written) are reported through the
//     delegate's encode-error call on the main queue, and record() answers false; a write that
//     fails while recording stops the recording (finished call with false).
//
// Use it on the main thread, as the screens do; its timer runs on the main run loop.
#pragma once

#include "platform/foundation/clock.h"
#include "platform/services/audio_session.h"

#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace platform {

class AudioRecorder;
class Timer;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) = 0;
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder& recorder,
                                                  const std::string& error) = 0;
};

struct AudioRecorderSettings {
    enum class Format { LinearPCM };
    double sampleRate = 44100;
    Format format = Format::LinearPCM;
    int numberOfChannels = 1;
    int encoderQuality = 127; // kept; linear PCM has no quality to choose
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    static constexpr TimeInterval kPumpInterval = 0.05;

    // Nothing (with the reason) for settings it cannot record: a rate outside 8000 to 192000 Hz
    // or other than 1 or 2 channels.
    static std::shared_ptr<AudioRecorder> make(std::string path, AudioRecorderSettings settings,
                                               std::string* error = nullptr);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate);
    const std::string& url() const { return path_; }
    const AudioRecorderSettings& settings() const { return settings_; }

    void setMeteringEnabled(bool enabled) { meteringEnabled_ = enabled; }
    bool isMeteringEnabled() const { return meteringEnabled_; }

    // Creates the file (design note 1); true when it is ready.
    bool prepareToRecord();
    // Starts or resumes recording; false when it cannot (design note 4).
    bool record();
    void pause();
    // Ends the recording and closes the file; the delegate hears of it on the main queue.
    void stop();
    // Removes the file of a recorder that is not recording.
    bool deleteRecording();

    bool isRecording() const { return recording_; }
    // Seconds recorded so far; 0 once stopped.
    TimeInterval currentTime() const;

    void updateMeters();
    float averagePowerForChannel(int channel) const;
    float peakPowerForChannel(int channel) const;

    std::string lastError() const { return lastError_; }

    // Internal: made through make().
    AudioRecorder(std::string path, AudioRecorderSettings settings);

private:
    void pump();
    void writeFrames(const std::vector<float>& mono);
    void resample(const std::vector<float>& input, std::vector<float>& output);
    bool fail(const std::string& error);
    void closeFile();
    // Closes the input and the file and tells the delegate.
    void endRecording(bool successfully);
    void finish(bool successfully);
    void stopTimer();

    const std::string path_;
    const AudioRecorderSettings settings_;
    std::weak_ptr<AudioRecorderDelegate> delegate_;
    bool meteringEnabled_ = false;

    SNDFILE* file_ = nullptr;
    bool created_ = false;
    std::unique_ptr<AudioInputStream> input_;
    std::shared_ptr<Timer> pumpTimer_;
    bool recording_ = false;
    bool paused_ = false;
    Date startedAt_;
    TimeInterval recordedBefore_ = 0;

    // Linear resampling from the input's rate: the next output's place in input frames,
    // counted from the first frame of the next chunk (-1 is `lastInput_`).
    double resamplePosition_ = 0;
    float lastInput_ = 0;
    bool haveLastInput_ = false;

    AudioMeter meter_;
    std::vector<AudioPower> powers_;
    std::string lastError_;
};

} // namespace platform
