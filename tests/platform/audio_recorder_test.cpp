/*
 * Records generated input through AudioRecorder into a temporary folder and checks the resulting
 * file, the levels, the delegate calls and the refusals. The fixture installs generated devices in
 * the shared session, and a test gives them an input before recording if it needs one. Moving the
 * clock with advance produces the sound, stop completes the file, and runUntilIdle then delivers
 * the delegate calls queued on the main queue. Files are read back with libsndfile, so their
 * contents are judged independently of the recorder.
 */
#include "platform/services/audio_recorder.h"

#include "platform/foundation/file_manager.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <fstream>

using namespace platform;
using ledrix::test::PlatformTest;
using ledrix::test::TemporaryFolder;

namespace {

// Both callbacks write to one list of strings, so a test can check their order as well as their
// number.
class RecordingDelegate : public AudioRecorderDelegate {
public:
    void audioRecorderDidFinishRecording(AudioRecorder&, bool successfully) override {
        events.push_back(successfully ? "finished" : "finished unsuccessfully");
    }
    void audioRecorderEncodeErrorDidOccur(AudioRecorder&, const std::string& error) override {
        events.push_back("error: " + error);
    }
    std::vector<std::string> events;
};

struct SoundFileFacts {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
    sf_count_t frames = 0;
};

// Gives nothing if the file is missing or is no sound libsndfile can open.
std::optional<SoundFileFacts> readSoundFile(const std::string& path) {
    // Zeroed because libsndfile expects an empty format when it opens a file for reading, and
    // fills in the facts itself.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);
    return SoundFileFacts{info.samplerate, info.channels, info.format, info.frames};
}

class AudioRecorderTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // These devices start without an input, so recording fails until a test calls setInput on
        // them.
        AudioSession::sharedInstance().setDevices(devices);
        recorderDelegate = std::make_shared<RecordingDelegate>();
    }

    // A recorder of the usual settings for `name` in the test's folder, metering on.
    std::shared_ptr<AudioRecorder> makeRecorder(const std::string& name = "sound.caf") {
        std::string error;
        // Empty braces take the default settings, which the first test reads back as 44100 Hz,
        // mono, 16-bit PCM. Making a recorder does not check the path; that happens on preparing
        // or recording.
        auto recorder = AudioRecorder::make(folder.path(name), {}, &error);
        EXPECT_TRUE(recorder) << error;
        if (recorder) {
            recorder->setDelegate(recorderDelegate);
            recorder->setMeteringEnabled(true);
        }
        return recorder;
    }

    TemporaryFolder folder;
    std::shared_ptr<GeneratedAudioDevices> devices = std::make_shared<GeneratedAudioDevices>();
    std::shared_ptr<RecordingDelegate> recorderDelegate;
};

TEST_F(AudioRecorderTest, AFullScaleSineRecordsExactlyWithItsLevels) {
    devices->setInput(GeneratedAudioDevices::sine(1000));
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->prepareToRecord());
    ASSERT_TRUE(recorder->record());
    EXPECT_TRUE(recorder->isRecording());
    advance(2.5);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 2.5);
    // The meters are read while still recording, after an explicit update. A full-scale sine
    // averages 20 * log10(1/√2), about -3.01 dB, and peaks at 0 dB.
    recorder->updateMeters();
    EXPECT_NEAR(recorder->averagePowerForChannel(0), -3.01, 0.02);
    EXPECT_NEAR(recorder->peakPowerForChannel(0), 0.0, 0.05);
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    // Unlike the player, which keeps its position when stopped, the recorder goes back to zero.
    EXPECT_EQ(recorder->currentTime(), 0);
    EXPECT_TRUE(recorderDelegate->events.empty()) << "the finished call comes on the main queue";
    runUntilIdle();
    EXPECT_EQ(recorderDelegate->events, std::vector<std::string>{"finished"});

    auto facts = readSoundFile(folder.path("sound.caf"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->sampleRate, 44100);
    EXPECT_EQ(facts->channels, 1);
    EXPECT_EQ(facts->format, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    // 2.5 s * 44100 frames, with none lost or added when the recording stops.
    EXPECT_EQ(facts->frames, 110250);
}

TEST_F(AudioRecorderTest, SilenceMetersAtTheFloor) {
    devices->setInput(GeneratedAudioDevices::silence());
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    advance(1);
    recorder->updateMeters();
    // The logarithm of a zero level has no finite value, so silence reads as the floor of -160.
    EXPECT_EQ(recorder->averagePowerForChannel(0), -160);
    EXPECT_EQ(recorder->peakPowerForChannel(0), -160);
    recorder->setMeteringEnabled(false);
    EXPECT_EQ(recorder->averagePowerForChannel(0), -160);
    EXPECT_EQ(recorder->averagePowerForChannel(1), -160) << "a channel it does not have";
}

TEST_F(AudioRecorderTest, AnInputAtAnotherRateIsResampled) {
    devices->setInput(GeneratedAudioDevices::sine(1000), 48000);
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    advance(2.5);
    recorder->updateMeters();
    EXPECT_NEAR(recorder->averagePowerForChannel(0), -3.01, 0.05);
    recorder->stop();
    // Read without running the main queue first: the file is complete once stop returns, even
    // though the finished call is still waiting.
    auto facts = readSoundFile(folder.path("sound.caf"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->sampleRate, 44100);
    // 120000 input frames at 48000 Hz become 110250 at 44100 Hz. The tolerance of two frames
    // leaves room for rounding in the resampler.
    EXPECT_NEAR(double(facts->frames), 110250, 2);
}

TEST_F(AudioRecorderTest, APauseIsNotRecorded) {
    devices->setInput(GeneratedAudioDevices::sine(440, 0.5));
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    advance(1);
    recorder->pause();
    EXPECT_FALSE(recorder->isRecording());
    advance(3);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 1);
    // Recording again after a pause continues the same file, unlike recording again after stop.
    ASSERT_TRUE(recorder->record());
    advance(0.5);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.5);
    recorder->stop();
    // 1 s and 0.5 s give 1.5 * 44100 = 66150 frames. With the 3 s pause included it would be
    // 198450.
    EXPECT_EQ(readSoundFile(folder.path("sound.caf"))->frames, 66150);
}

TEST_F(AudioRecorderTest, WithoutAnInputNothingIsRecorded) {
    auto recorder = makeRecorder();
    EXPECT_FALSE(AudioSession::sharedInstance().inputIsAvailable());
    EXPECT_FALSE(recorder->record());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_NE(recorder->lastError().find("no audio input"), std::string::npos);
    runUntilIdle();
    // A failed start reports one error and no finished call, since nothing had begun.
    ASSERT_EQ(recorderDelegate->events.size(), 1u);
    EXPECT_NE(recorderDelegate->events[0].find("error: "), std::string::npos);
    // A refused recording must not leave an empty file behind.
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(folder.path("sound.caf")));

    // Drops the generated devices, so this covers having no devices, where the part above had
    // devices without an input.
    AudioSession::sharedInstance().resetForTesting();
    EXPECT_FALSE(AudioSession::sharedInstance().inputIsAvailable()) << "no device at all";
    EXPECT_FALSE(makeRecorder("other.caf")->record());
}

TEST_F(AudioRecorderTest, APathThatIsNotANewFileInAnExistingFolderIsRefused) {
    devices->setInput(GeneratedAudioDevices::sine(1000));
    const std::string outside = folder.path("outside.txt");
    std::ofstream(outside) << "keep";
    std::ofstream(folder.path("existing.caf")) << "keep";
    ASSERT_EQ(::symlink(outside.c_str(), folder.path("link.caf").c_str()), 0);
    // The link's target does not exist, so creating a file through the link would make
    // nowhere.caf. The last check of this test shows that it did not appear.
    ASSERT_EQ(::symlink(folder.path("nowhere.caf").c_str(), folder.path("dangling.caf").c_str()),
              0);
    struct Case {
        const char* name;
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"missing folder", "missing/sound.caf", "its folder does not exist"},
        {"existing file", "existing.caf", "exists already"},
        {"link to a file", "link.caf", "exists already"},
        {"dangling link", "dangling.caf", "exists already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate is shared by the cases, so earlier events are cleared before counting.
        recorderDelegate->events.clear();
        auto recorder = makeRecorder(c.file);
        EXPECT_FALSE(recorder->prepareToRecord());
        EXPECT_FALSE(recorder->record());
        EXPECT_NE(recorder->lastError().find(c.reason), std::string::npos) << recorder->lastError();
        runUntilIdle();
        // One error from prepareToRecord and one from record.
        EXPECT_EQ(recorderDelegate->events.size(), 2u);
    }
    // Neither the existing file nor the one behind the link may have been overwritten.
    EXPECT_EQ(stringView(*FileManager::defaultManager().contentsAtPath(outside)), "keep");
    EXPECT_EQ(
        stringView(*FileManager::defaultManager().contentsAtPath(folder.path("existing.caf"))),
        "keep");
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(folder.path("nowhere.caf")));
}

// A file system that takes no more (here: the process may write no file past 64 KB) ends the
// recording with the encode-error call and an unsuccessful finish.
TEST_F(AudioRecorderTest, AWriteThatFailsEndsTheRecording) {
    // Lowers the limit for the whole process and puts it back on leaving the scope.
    struct FileSizeLimit {
        rlimit previous{};
        void (*previousHandler)(int) = nullptr;
        FileSizeLimit() {
            ::getrlimit(RLIMIT_FSIZE, &previous);
            // By default this signal ends the process. Ignored, it lets the write past the limit
            // return an error the recorder can report.
            previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = previous;
            // Only the soft limit is lowered, so the destructor can raise it again. At two bytes a
            // frame, 65536 bytes hold under 32768 frames, about 0.74 s, so the 2.5 s recording is
            // sure to hit it.
            limited.rlim_cur = 64 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit() {
            ::setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        }
    };
    devices->setInput(GeneratedAudioDevices::sine(1000));
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    {
        // Covers just the writing, so the limit is lifted before the checks and their output.
        FileSizeLimit limit;
        advance(2.5);
    }
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_NE(recorder->lastError().find("cannot write the recording"), std::string::npos)
        << recorder->lastError();
    runUntilIdle();
    ASSERT_EQ(recorderDelegate->events.size(), 2u);
    // Searching backwards from position 0 matches only at the start of the text.
    EXPECT_EQ(recorderDelegate->events[0].rfind("error: cannot write the recording", 0), 0u);
    EXPECT_EQ(recorderDelegate->events[1], "finished unsuccessfully");
    // The failure has already ended the recording, so stopping must not queue a second finish.
    recorder->stop();
    runUntilIdle();
    EXPECT_EQ(recorderDelegate->events.size(), 2u) << "nothing more to stop";
}

TEST_F(AudioRecorderTest, SettingsItCannotRecordAreRefused) {
    std::string error;
    AudioRecorderSettings slow;
    // Only the rate differs from the defaults, so the refusal can come from nothing else.
    slow.sampleRate = 1000;
    EXPECT_FALSE(AudioRecorder::make(folder.path("a.caf"), slow, &error));
    EXPECT_NE(error.find("sample rate"), std::string::npos);
    AudioRecorderSettings surround;
    surround.numberOfChannels = 6;
    EXPECT_FALSE(AudioRecorder::make(folder.path("a.caf"), surround, &error));
    EXPECT_NE(error.find("6 channels"), std::string::npos);
}

TEST_F(AudioRecorderTest, ARecordingIsNotRestartedIntoItsFinishedFile) {
    devices->setInput(GeneratedAudioDevices::silence());
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    advance(0.2);
    recorder->stop();
    EXPECT_FALSE(recorder->record());
    // Still 0.2 * 44100 = 8820 frames: the refused call left the finished file as it was.
    EXPECT_EQ(readSoundFile(folder.path("sound.caf"))->frames, 8820);
    EXPECT_TRUE(recorder->deleteRecording());
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(folder.path("sound.caf")));
}

TEST(AudioSession, KeepsItsConfiguration) {
    auto& session = AudioSession::sharedInstance();
    // The session is a singleton shared by the tests of this process, so it is reset before use
    // and again at the end.
    session.resetForTesting();
    EXPECT_TRUE(session.setCategory(AudioSession::Category::PlayAndRecord));
    EXPECT_TRUE(session.setActive(true));
    EXPECT_TRUE(session.overrideOutputAudioPort(AudioSession::PortOverride::Speaker));
    EXPECT_EQ(session.category(), AudioSession::Category::PlayAndRecord);
    EXPECT_TRUE(session.isActive());
    EXPECT_EQ(session.outputAudioPortOverride(), AudioSession::PortOverride::Speaker);
    auto devices = std::make_shared<GeneratedAudioDevices>();
    session.setDevices(devices);
    EXPECT_FALSE(session.inputIsAvailable());
    // The devices are already installed when they gain an input, so the session has to ask them
    // anew rather than remember the earlier answer.
    devices->setInput(GeneratedAudioDevices::silence());
    EXPECT_TRUE(session.inputIsAvailable());
    session.resetForTesting();
    EXPECT_FALSE(session.isActive());
    EXPECT_FALSE(session.inputIsAvailable());
}

} // namespace
