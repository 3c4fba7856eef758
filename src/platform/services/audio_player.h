// The audio player: plays one sound file (any format libsndfile reads: CAF, WAV, AIFF, FLAC,
// Ogg) on the session's output.
//
//   std::string error;
//   auto player = platform::AudioPlayer::make(sound->path(), &error);
//   if (!player) return;                       // unreadable or not a sound
//   player->setDelegate(self);
//   player->setMeteringEnabled(true);
//   player->prepareToPlay();
//   player->play();                             // the finished call comes at player->duration()
//
// Design notes:
//  1. The sound is read whole when the player is made, so a damaged file fails then and not
//     halfway through.
//  2. Time is kept on the program's clock: currentTime moves while playing, and the finished
//     call comes on the main run loop when the end is reached, whether or not a device plays
//     the sound. Without an output device the player plays silently in the same time.
//  3. updateMeters measures the frames just before the current time, so the meters follow what
//     is heard.
//
// Use it on the main thread, as the screens do; its timer runs on the main run loop.
#pragma once

#include "platform/foundation/clock.h"
#include "platform/services/audio_session.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class AudioPlayer;
class Timer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Frames measured by updateMeters.
    static constexpr std::size_t kMeterFrames = 1024;
    // The longest sound a player takes: an hour of 48 kHz stereo.
    static constexpr std::size_t kMaximumSamples = std::size_t(48000) * 2 * 3600;

    // Nothing (with the reason) when the file cannot be read or is not a sound.
    static std::shared_ptr<AudioPlayer> make(const std::string& path, std::string* error = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate);
    const std::string& url() const { return path_; }

    // Opens the output device; false when there is none (playing is then silent).
    bool prepareToPlay();
    bool play();
    void pause();
    // Stops without the finished call; currentTime stays where it was.
    void stop();
    bool isPlaying() const { return playing_; }

    TimeInterval duration() const;
    TimeInterval currentTime() const;
    // Moves to `time` (clamped to the sound); playing goes on from there.
    void setCurrentTime(TimeInterval time);

    float volume() const { return volume_; }
    void setVolume(float volume);

    int numberOfChannels() const { return source_.channels; }
    void setMeteringEnabled(bool enabled) { meteringEnabled_ = enabled; }
    bool isMeteringEnabled() const { return meteringEnabled_; }
    void updateMeters();
    float averagePowerForChannel(int channel) const;
    float peakPowerForChannel(int channel) const;

    // Internal: made through make().
    AudioPlayer(std::string path, AudioOutputSource source);

private:
    void reachedEnd();
    void scheduleEnd();
    void cancelEnd();
    std::size_t frameAt(TimeInterval time) const;

    const std::string path_;
    const AudioOutputSource source_;
    std::size_t frameCount_ = 0;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    std::unique_ptr<AudioOutputStream> output_;
    bool outputTried_ = false;
    std::shared_ptr<Timer> endTimer_;
    bool playing_ = false;
    Date startedAt_;
    TimeInterval startedFrom_ = 0;
    float volume_ = 1;
    bool meteringEnabled_ = false;
    std::vector<AudioPower> powers_;
};

} // namespace platform
