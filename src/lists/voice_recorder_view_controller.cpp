/*
 * Runs one recording from the screen's appearance to its end and decides there whether the file is
 * kept. viewDidAppear starts the recorder; Stop notes the length and stops it, while leaving the
 * screen just stops it. Both ways lead to audioRecorderDidFinishRecording, which hands the file on
 * or removes it and then closes the screen. The length in currentTime_ is set only by Stop, so a
 * recording that ends in another way counts as 0 seconds long. finished_ makes the ending happen
 * once and prevents a new start.
 */
#include "lists/voice_recorder_view_controller.h"

#include "logic/reference/attachment_logic.h"
#include "store/attachment.h"
#include "store/text_lookup.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/font.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

namespace ledrix {

AudioAttachmentRecorderViewController::AudioAttachmentRecorderViewController(
    std::shared_ptr<const AttachmentSession> session)
    : session_(std::move(session)) {}

AudioAttachmentRecorderViewController::~AudioAttachmentRecorderViewController() {
    if (audioRecorder_ && audioRecorder_->isRecording())
        audioRecorder_->stop();
}

void AudioAttachmentRecorderViewController::viewDidLoad() {
    AudioAttachmentViewController::viewDidLoad();
    setTitle(localizedString("RecordingTitle"));
    // The button's handler holds the screen weakly, because the screen owns the button and a
    // strong reference would keep both alive for good.
    const std::weak_ptr<AudioAttachmentRecorderViewController> weakSelf =
        std::static_pointer_cast<AudioAttachmentRecorderViewController>(sharedFromThis());
    stopItem_ = std::make_shared<platform::BarButtonItem>(localizedString("StopButtonTitle"),
                                                          platform::BarButtonItemStyle::Plain,
                                                          [weakSelf](platform::BarButtonItem&) {
                                                              if (auto screen = weakSelf.lock())
                                                                  screen->stopItemClick();
                                                          });
    setToolbarItems(
        {std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace),
         stopItem_,
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace)});
    currentTimeLabel_ = std::make_shared<platform::Label>(platform::Rect{20, 300, 280, 60});
    currentTimeLabel_->setTextAlignment(platform::TextAlignment::Center);
    currentTimeLabel_->setBackgroundColor(platform::Color::clearColor());
    currentTimeLabel_->setTextColor(platform::Color::lightGrayColor());
    currentTimeLabel_->setFont(platform::Font::boldSystemFontOfSize(44));
    currentTimeLabel_->setText("00:00:00");
    view()->addSubview(currentTimeLabel_);
}

void AudioAttachmentRecorderViewController::viewDidAppear(bool animated) {
    AudioAttachmentViewController::viewDidAppear(animated);
    // Appearing again must not start a second recording over a running one, nor a new one after
    // the first has ended.
    if (!audioRecorder_ && !finished_)
        startRecording();
}

// Without a session, a folder or a recorder it returns with audioRecorder_ still null; Stop then
// does nothing, and the next appearance tries again.
void AudioAttachmentRecorderViewController::startRecording() {
    if (!session_)
        return;
    auto& files = platform::FileManager::defaultManager();
    if (!files.createDirectoryAtPath(session_->folder(), true))
        return;
    soundFilePath_ = platform::appendingPathComponent(
        session_->folder(), "recording-" + platform::newUuidString() + ".caf");
    platform::AudioRecorderSettings settings;
    settings.sampleRate = 44100.0;
    // One channel is recorded, so levelTimerCallback reads the power of channel 0 alone.
    settings.numberOfChannels = 1;
    settings.encoderQuality = 127;
    audioRecorder_ = platform::AudioRecorder::make(soundFilePath_, settings);
    if (!audioRecorder_)
        return;
    audioRecorder_->setMeteringEnabled(true);
    // The screen has to be the delegate before recording starts, since the finished call is what
    // keeps or removes the file and closes the screen.
    audioRecorder_->setDelegate(
        std::static_pointer_cast<AudioAttachmentRecorderViewController>(sharedFromThis()));
    if (audioRecorder_->prepareToRecord())
        audioRecorder_->record();
}

void AudioAttachmentRecorderViewController::levelTimerCallback() {
    // When the recorder is not running, the last levels stay and are drawn again.
    if (audioRecorder_ && audioRecorder_->isRecording()) {
        audioRecorder_->updateMeters();
        setAverageLevel(levelOfPower(audioRecorder_->averagePowerForChannel(0)));
        setPeakLevel(levelOfPower(audioRecorder_->peakPowerForChannel(0)));
    }
    drawLevels();
    if (audioRecorder_ && currentTimeLabel_)
        currentTimeLabel_->setText(AudioAttachment::timeToString(audioRecorder_->currentTime()));
}

void AudioAttachmentRecorderViewController::stopItemClick() {
    if (!audioRecorder_)
        return;
    // Taken before stop(), because the finished call compares it with kMinimumLength and must find
    // it set.
    currentTime_ = audioRecorder_->currentTime();
    audioRecorder_->stop();
    stopLevelTimer();
}

void AudioAttachmentRecorderViewController::viewWillDisappear(bool animated) {
    AudioAttachmentViewController::viewWillDisappear(animated);
    // Reached with Back while recording. currentTime_ is still 0 then, so the finished call
    // removes the file.
    if (audioRecorder_ && audioRecorder_->isRecording())
        audioRecorder_->stop();
}

void AudioAttachmentRecorderViewController::audioRecorderDidFinishRecording(
    platform::AudioRecorder&, bool) {
    if (finished_)
        return;
    finished_ = true;
    // Keeps the screen alive through the delegate's call and the pop in close(), either of which
    // may drop the last other reference to it.
    const auto keep = sharedFromThis();
    auto receiver = delegate();
    // The limit itself is not enough: exactly 0.5 seconds is removed, 0.6 is handed on.
    if (receiver && currentTime_ > kMinimumLength) {
        receiver->audioAttachmentRecorderViewControllerRecordCompleteAtPath(*this, soundFilePath_);
    } else if (!soundFilePath_.empty()) {
        // Too short, left with Back, or nobody to take it: no file stays behind.
        platform::FileManager::defaultManager().removeItemAtPath(soundFilePath_);
    }
    close();
}

void AudioAttachmentRecorderViewController::audioRecorderEncodeErrorDidOccur(
    platform::AudioRecorder&, const std::string&) {
    // The finished call follows a failed write; a recording that never started has no file.
}

void AudioAttachmentRecorderViewController::close() {
    auto navigation = navigationController();
    // After Back another screen may already be on top, and popping without this test would remove
    // that one instead.
    if (navigation && navigation->topViewController() == sharedFromThis())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
