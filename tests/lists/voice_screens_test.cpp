// The voice screens: the level meter's colours, the recorder (too short a note leaves nothing,
// a longer one is attached from its own file in the session's folder) and the player (wrapping
// steps, deleting down to the last note, which closes it), driven from the sample editing screen
// with generated sound on the virtual clock.
#include "lists/voice_level_view_controller.h"
#include "lists/voice_player_view_controller.h"
#include "lists/voice_recorder_view_controller.h"

#include "lists/attachment_test_support.h"

#include "ui/ui_test_support.h"

#include "store/text_lookup.h"

#include "platform/services/audio_device.h"
#include "platform/services/audio_session.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layer.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

// Each test starts with the sample form as the root of a visible navigation controller and reaches
// the recorder or the player only through that form. Simulated time moves when a test tells the
// host to advance, so the length of a note is chosen by the test and not by how fast the machine
// runs.
class VoiceScreensTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(openProfile());
        // A steady tone stands in for the microphone. Silence would not do: the player test
        // expects the average level of a recorded note to be above 0.1.
        devices->setInput(platform::GeneratedAudioDevices::sine(440, 0.5));
        // The session is shared by the whole process, so it must receive these devices before a
        // recorder opens, and TearDown has to take them away again.
        platform::AudioSession::sharedInstance().setDevices(devices);
        form = std::make_shared<test::SampleAttachmentForm>(AttachmentMenu::availableSources());
        navigation = std::make_shared<platform::NavigationController>(form);
        show(navigation);
    }
    // The navigation stack and the form are released while the base fixture still stands. The
    // shared session is reset last, because it outlives the test and would pass these devices on
    // to the next one.
    void TearDown() override {
        navigation.reset();
        form.reset();
        UiTest::TearDown();
        platform::AudioSession::sharedInstance().resetForTesting();
    }
    // Runs queued work, completes the animations it may have started, then runs whatever their
    // completion queued. With one of the steps left out, a push or pop could be checked half done.
    void settle() {
        host->runUntilIdle();
        host->finishAnimations();
        host->runUntilIdle();
    }
    // Records a note of `seconds` through the menu's sound button and Stop.
    std::shared_ptr<AudioAttachmentRecorderViewController>
    record(double seconds, const char* screenshot = nullptr) {
        // The tap goes by position, so this check reports a reordered menu here instead of as a
        // missing recorder further down.
        EXPECT_EQ(form->menu->items()[0]->tag(), AttachmentMenu::kSoundItem);
        EXPECT_TRUE(host->tap(*form->menu->items()[0]));
        settle();
        auto recorder = std::dynamic_pointer_cast<AudioAttachmentRecorderViewController>(
            navigation->topViewController());
        // An ASSERT cannot be used in a function that returns a value. The helper returns null
        // instead, and a caller that needs the recorder asserts on it.
        EXPECT_TRUE(recorder);
        if (!recorder)
            return nullptr;
        EXPECT_TRUE(recorder->audioRecorder() && recorder->audioRecorder()->isRecording());
        // Recording is already running at this point, so the time advanced here becomes the length
        // of the note.
        host->advance(seconds);
        if (screenshot)
            test::writeScreenshotIfAsked(*host, screenshot);
        recorder->stopItem()->performAction();
        settle();
        // The recorder has left the navigation stack by now. The returned pointer keeps it alive
        // so that a caller can still ask for its file path.
        return recorder;
    }

    std::shared_ptr<platform::GeneratedAudioDevices> devices =
        std::make_shared<platform::GeneratedAudioDevices>();
    std::shared_ptr<test::SampleAttachmentForm> form;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(VoiceScreensTest, PeakMarkerColoursAndLevels) {
    struct Case {
        float level;
        platform::Color color;
    };
    // The first two rows take their expected colours from the function itself, so they prove only
    // which band a level falls into: 0.9 still shares the colour of 0.8, while 0.95 has that of 1.
    // The separate inequality check keeps both bands from being one colour.
    const Case cases[] = {
        {0.95f, AudioAttachmentViewController::peakColorForLevel(1)},
        {0.9f, AudioAttachmentViewController::peakColorForLevel(0.8f)},
        {0.7f, platform::Color::lightGrayColor()},
        {0.3f, platform::Color::lightGrayColor()},
        {0.01f, platform::Color::clearColor()},
        {0.0f, platform::Color::clearColor()},
    };
    EXPECT_NE(AudioAttachmentViewController::peakColorForLevel(1),
              AudioAttachmentViewController::peakColorForLevel(0.8f))
        << "red and orange differ";
    for (const auto& row : cases)
        EXPECT_EQ(AudioAttachmentViewController::peakColorForLevel(row.level), row.color)
            << row.level;
    // Power is in decibels and the level is an amplitude ratio: 10^(-20/20) = 0.1. Dividing by 10,
    // as for a power ratio, would give 0.01.
    EXPECT_FLOAT_EQ(AudioAttachmentViewController::levelOfPower(0), 1);
    EXPECT_FLOAT_EQ(AudioAttachmentViewController::levelOfPower(-20), 0.1f);
}

TEST_F(VoiceScreensTest, ANoteOfHalfASecondOrLessLeavesNothingALongerOneIsAttached) {
    ASSERT_EQ(form->menu->items().size(), 2u) << "sound and text";
    auto shortNote = record(0.4);
    ASSERT_TRUE(shortNote);
    EXPECT_TRUE(form->sounds.empty());
    EXPECT_FALSE(fs::exists(shortNote->soundFilePath())) << "the short recording is deleted";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The added slash stops a sibling folder whose name merely begins the same way from passing.
    EXPECT_EQ(shortNote->soundFilePath().rfind(form->session->folder() + "/", 0), 0u)
        << "recorded into the session's own folder: " << shortNote->soundFilePath();
    EXPECT_EQ(navigation->topViewController(), form) << "the recorder closes itself";
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(navigation->isToolbarHidden());

    auto note = record(0.6, "voice_recorder");
    ASSERT_TRUE(note);
    ASSERT_EQ(form->sounds.size(), 1u);
    EXPECT_NE(note->soundFilePath(), shortNote->soundFilePath()) << "a file of its own each time";
    EXPECT_FALSE(fs::exists(note->soundFilePath())) << "moved into the session's sounds";
    const std::string stored = form->sounds[0]->path.value_or("");
    EXPECT_TRUE(fs::exists(stored)) << stored;
    EXPECT_NEAR(form->sounds[0]->duration(), 0.6, 0.01);
    EXPECT_EQ(navigation->topViewController(), form);
}

TEST_F(VoiceScreensTest, LeavingTheRecorderWithBackDiscardsTheNote) {
    ASSERT_TRUE(host->tap(*form->menu->items()[0]));
    settle();
    auto recorder = std::dynamic_pointer_cast<AudioAttachmentRecorderViewController>(
        navigation->topViewController());
    ASSERT_TRUE(recorder);
    EXPECT_FALSE(navigation->isNavigationBarHidden()) << "the voice screens show the bars";
    // Two seconds is well over the half-second limit, so the note is lost because of the way the
    // screen was left and not because of its length.
    host->advance(2);
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(form->sounds.empty());
    EXPECT_FALSE(fs::exists(recorder->soundFilePath()));
    EXPECT_EQ(navigation->topViewController(), form);
}

TEST_F(VoiceScreensTest, PlayerStepsAroundTheNotesAndClosesAfterTheLastIsDeleted) {
    // The notes last 0.6, 1.6 and 2.6 seconds, different enough for the total time to tell them
    // apart.
    for (int note = 0; note < 3; ++note)
        record(0.6 + note);
    ASSERT_EQ(form->sounds.size(), 3u);
    // Index path {0, 3} opens the third note, as the title shows, so the notes begin one place
    // after zero.
    form->tableViewDidSelectRowAtIndexPath(*form->tableView(), {0, 3});
    settle();
    auto player = std::dynamic_pointer_cast<AudioAttachmentPlayerViewController>(
        navigation->topViewController());
    ASSERT_TRUE(player);
    const std::string of = " " + localizedString("FromTitle") + " ";
    EXPECT_EQ(player->title(), "3" + of + "3");
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->playItem()->isEnabled());
    EXPECT_TRUE(player->stopItem()->isEnabled());
    // The third note lasts 2.6 seconds; the label drops the fraction and does not round up to 3.
    EXPECT_EQ(player->totalTimeLabel()->text(), "00:00:02");
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_TRUE(player->audioPlayer()->isPlaying());
    host->advance(1.05); // the meter's last tick shows the time
    EXPECT_GT(player->averageLevel(), 0.1f);
    EXPECT_EQ(player->currentTimeLabel()->text(), "00:00:01");
    // About 1.05 of 2.6 seconds have been played, roughly 0.4 of the note.
    EXPECT_GT(player->progress(), 0.3);
    test::writeScreenshotIfAsked(*host, "voice_player");

    player->rightItemClick();
    EXPECT_EQ(player->selectedIndex(), 0) << "Fast Forward on the last wraps to the first";
    EXPECT_EQ(player->title(), "1" + of + "3");
    EXPECT_TRUE(player->isPlaying()) << "a playing player plays the new note";
    player->leftItemClick();
    // Index 2 is the 2.6-second note again, so the three seconds advanced next outlast it.
    EXPECT_EQ(player->selectedIndex(), 2) << "Rewind on the first wraps to the last";

    // The sound plays to its end; then the player stands stopped.
    host->advance(3);
    settle();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->playItem()->isEnabled());
    EXPECT_EQ(player->currentTimeLabel()->text(), "00:00:00");

    // Deleting the last of several selects the new last; the last one closes the player.
    for (std::size_t left = 3; left > 0; --left) {
        SCOPED_TRACE(left);
        player->deleteItemClick();
        host->runUntilIdle();
        ASSERT_TRUE(player->deleteSheet());
        ASSERT_TRUE(host->tapText(localizedString("DeleteShortButtonTitle")));
        settle();
        EXPECT_EQ(form->sounds.size(), left - 1);
        // Deleting index 2 of three notes selects index 1 and shows 2 of 2; the next round selects
        // index 0 and shows 1 of 1. In the round with one note left the player has closed, so
        // there is no selection to check.
        if (left > 1) {
            EXPECT_EQ(player->selectedIndex(), static_cast<int>(left) - 2);
            EXPECT_EQ(player->title(), std::to_string(left - 1) + of + std::to_string(left - 1));
        }
    }
    EXPECT_EQ(form->deleted.size(), 3u);
    EXPECT_EQ(navigation->topViewController(), form);
}

} // namespace
} // namespace ledrix
