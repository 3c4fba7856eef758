/*
 * Plays short sine files through AudioPlayer and checks its position, finished calls, device
 * events and meter levels as the test moves the clock. The fixture writes a 2.5 second sound into
 * a temporary folder, and makePlayer loads a file from there and attaches a recording delegate.
 * Time moves through advance, so exact times can be expected and a finished call shows up once the
 * clock has been moved past the end. Tests that choose their audio devices install them in the
 * shared session before making the player.
 */
#include "platform/services/audio_player.h"

#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

using namespace platform;
using ledrix::test::PlatformTest;
using ledrix::test::TemporaryFolder;

namespace {

// Keeps the clock time and success flag of each finished call, so tests can check how many came
// and when. By the time of the call the player must already report that it is not playing.
class PlayingDelegate : public AudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override {
        finished.push_back({Clock::now(), successfully});
        EXPECT_FALSE(player.isPlaying());
    }
    std::vector<std::pair<Date, bool>> finished;
};

// Writes `seconds` of a full-scale 1 kHz sine as a CAF file of 16-bit PCM at 44.1 kHz.
void writeSine(const std::string& path, double seconds, int channels = 1) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // The assertion leaves only this function, which is why it returns void. With a null handle
    // sf_strerror describes the failed open.
    ASSERT_TRUE(file) << sf_strerror(nullptr);
    // Rounds rather than truncates, so a product just under a whole number does not lose a frame:
    // 2.5 s gives 110250.
    const auto frames = std::size_t(std::lround(seconds * 44100));
    std::vector<float> samples;
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(float(std::sin(2 * std::numbers::pi * 1000 * double(frame) / 44100)));
    // Counts frames, not samples. Interleaved stereo data holds twice as many floats as the number
    // passed here.
    sf_writef_float(file, samples.data(), sf_count_t(frames));
    // Closing completes the file, so it has to happen before a player opens it.
    sf_close(file);
}

class AudioPlayerTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        writeSine(folder.path("note.caf"), 2.5);
        playerDelegate = std::make_shared<PlayingDelegate>();
    }

    std::shared_ptr<AudioPlayer> makePlayer(const std::string& name = "note.caf") {
        std::string error;
        auto player = AudioPlayer::make(folder.path(name), &error);
        // A non-fatal check, since a function that returns a value cannot use ASSERT. After a
        // failure the caller gets a null player.
        EXPECT_TRUE(player) << error;
        if (player)
            player->setDelegate(playerDelegate);
        return player;
    }

    TemporaryFolder folder;
    std::shared_ptr<PlayingDelegate> playerDelegate;
};

TEST_F(AudioPlayerTest, PlaysInTimeAndFinishesOnceAtItsDuration) {
    auto devices = std::make_shared<GeneratedAudioDevices>();
    AudioSession::sharedInstance().setDevices(devices);
    auto player = makePlayer();
    EXPECT_DOUBLE_EQ(player->duration(), 2.5);
    EXPECT_EQ(player->numberOfChannels(), 1);
    EXPECT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    advance(1);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
    // Now at 2.4 s, just short of the end, so no finished call may have come yet.
    advance(1.4);
    EXPECT_TRUE(playerDelegate->finished.empty());
    advance(0.1);
    ASSERT_EQ(playerDelegate->finished.size(), 1u);
    EXPECT_EQ(playerDelegate->finished[0].first,
              ledrix::test::kTestStartDate.addingTimeInterval(2.5));
    EXPECT_TRUE(playerDelegate->finished[0].second);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0) << "back at the start";
    // Twice the sound's length again, which would reveal a loop or a second finished call.
    advance(5);
    EXPECT_EQ(playerDelegate->finished.size(), 1u);
    // The whole event list is compared: one open at 44100 Hz with one channel although both
    // prepareToPlay and play ran, a start at frame 0, and a pause at the end.
    EXPECT_EQ(devices->takeOutputEvents(),
              (std::vector<std::string>{"open 44100 1", "volume 1", "play 0", "pause"}));
}

TEST_F(AudioPlayerTest, StoppingBeforeTheEndGivesNoFinishedCall) {
    auto player = makePlayer();
    player->play();
    advance(1);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
    advance(5);
    EXPECT_TRUE(playerDelegate->finished.empty());
    // Stopping kept the position at 1.0, so 1.5 s remain. A restart from zero would only reach 1.5
    // s and not finish.
    player->play();
    advance(1.5);
    EXPECT_EQ(playerDelegate->finished.size(), 1u) << "resumed where it stopped";
}

TEST_F(AudioPlayerTest, SettingTheCurrentTimeSkips) {
    auto devices = std::make_shared<GeneratedAudioDevices>();
    AudioSession::sharedInstance().setDevices(devices);
    auto player = makePlayer();
    player->play();
    advance(0.5);
    // Jumps from 0.5 to 2.0 while playing. Half a second of sound is left, so the end comes 1 s
    // after the start on the clock.
    player->setCurrentTime(2.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
    advance(0.25);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.25);
    advance(0.25);
    EXPECT_EQ(playerDelegate->finished.size(), 1u);
    EXPECT_EQ(playerDelegate->finished[0].first,
              ledrix::test::kTestStartDate.addingTimeInterval(1));

    player->setCurrentTime(9);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.5) << "clamped to the sound";
    player->setCurrentTime(-1);
    EXPECT_EQ(player->currentTime(), 0);
    // The skip reaches the device as a new play call at frame 2.0 * 44100 = 88200.
    auto events = devices->takeOutputEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "play 88200"), events.end());
}

TEST_F(AudioPlayerTest, WithoutADeviceItPlaysSilentlyInTime) {
    AudioSession::sharedInstance().setDevices(std::make_shared<NoAudioDevices>());
    auto player = makePlayer();
    // Preparing reports the lack of a device, yet play succeeds, and position and finish keep to
    // the clock.
    EXPECT_FALSE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    advance(2);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
    advance(0.5);
    EXPECT_EQ(playerDelegate->finished.size(), 1u);
}

TEST_F(AudioPlayerTest, MetersFollowWhatIsHeard) {
    auto player = makePlayer();
    player->setMeteringEnabled(true);
    player->play();
    advance(1);
    player->updateMeters();
    // A full-scale sine has an RMS of 1/√2, and 20 * log10(0.7071) is about -3.01 dB. Its peak of
    // 1.0 is 0 dB.
    EXPECT_NEAR(player->averagePowerForChannel(0), -3.01, 0.05);
    EXPECT_NEAR(player->peakPowerForChannel(0), 0, 0.05);
    player->setVolume(0.5);
    EXPECT_EQ(player->volume(), 0.5f);
    player->setMeteringEnabled(false);
    // With metering off the reading drops to the floor at once, although the sound still plays.
    EXPECT_EQ(player->averagePowerForChannel(0), -160);
}

TEST_F(AudioPlayerTest, AFileThatIsNoSoundGivesAnError) {
    std::ofstream(folder.path("text.caf")) << "this is no sound";
    std::ofstream(folder.path("empty.caf"));
    std::string truncated;
    {
        std::ifstream in(folder.path("note.caf"), std::ios::binary);
        truncated.assign(std::istreambuf_iterator<char>(in), {});
        // Keeps the start of a real CAF file but none of its samples, which gives a different
        // reason from a file that was never a sound.
        truncated.resize(40);
    }
    std::ofstream(folder.path("truncated.caf"), std::ios::binary) << truncated;
    // The reason is a fragment looked for in the error text, so the rest of the message can change
    // freely.
    struct Case {
        const char* name;
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", "missing.caf", "No such file"},    {"a folder", "", "not a sound file"},
        {"text", "text.caf", "not a sound file"},      {"empty", "empty.caf", "not a sound file"},
        {"truncated", "truncated.caf", "cannot play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(AudioPlayer::make(folder.path(c.file), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(SdlAudioDevices, WithoutASoundDeviceOpenFailsCleanlyOrPlays) {
    // The dummy driver stands for a machine without sound hardware.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    // The driver hint must be set before SDL opens its audio. Input and output may each open or
    // fail, but a failure has to come with an error text.
    auto devices = makeSdlAudioDevices();
    std::string error;
    auto input = devices->openInput(&error);
    if (!input) {
        EXPECT_FALSE(error.empty());
    }
    // 4410 mono samples at 44100 Hz, a tenth of a second of constant level.
    AudioOutputSource source{std::make_shared<std::vector<float>>(4410, 0.5f), 1, 44100};
    auto output = devices->openOutput(source, &error);
    if (output) {
        output->setVolume(0.5f);
        output->play(0);
        output->pause();
    } else {
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
