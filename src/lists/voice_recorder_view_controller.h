// AudioAttachmentRecorderViewController: records one voice note. It starts recording once it is
// on screen and ends with Stop; a recording longer than half a second goes to the delegate, a
// shorter one (or one left with Back) is deleted. Either way the screen closes itself.
//
//   auto recorder = std::make_shared<AudioAttachmentRecorderViewController>(session);
//   recorder->setDelegate(form);
//   navigationController()->pushViewController(recorder, true);
//   // form: audioAttachmentRecorderViewControllerRecordCompleteAtPath(recorder, path)
//   //         -> AttachmentLogic::addSound(*session, path) moves the file away
//
// Every recording gets a file of its own (a new name) in the editing session's folder below the
// profile's "tmpData", so two recorders never share a file and a recording left behind goes with
// the session.
#pragma once

#include "lists/voice_level_view_controller.h"

#include "platform/services/audio_recorder.h"

#include <memory>
#include <string>

namespace platform {
class BarButtonItem;
class Label;
} // namespace platform

namespace ledrix {

class AttachmentSession;
class AudioAttachmentRecorderViewController;

class AudioAttachmentRecorderViewControllerDelegate {
public:
    virtual ~AudioAttachmentRecorderViewControllerDelegate() = default;
    virtual void audioAttachmentRecorderViewControllerRecordCompleteAtPath(
        AudioAttachmentRecorderViewController&, const std::string& path) = 0;
};

class AudioAttachmentRecorderViewController : public AudioAttachmentViewController,
                                              public platform::AudioRecorderDelegate {
public:
    // The shortest recording that is kept, in seconds.
    static constexpr double kMinimumLength = 0.5;

    explicit AudioAttachmentRecorderViewController(
        std::shared_ptr<const AttachmentSession> session);
    ~AudioAttachmentRecorderViewController() override;

    std::shared_ptr<AudioAttachmentRecorderViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AudioAttachmentRecorderViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<platform::AudioRecorder>& audioRecorder() const { return audioRecorder_; }
    const std::string& soundFilePath() const { return soundFilePath_; }
    const std::shared_ptr<platform::Label>& currentTimeLabel() const { return currentTimeLabel_; }
    const std::shared_ptr<platform::BarButtonItem>& stopItem() const { return stopItem_; }
    // The length taken when Stop was pressed; 0 before.
    double currentTime() const { return currentTime_; }

    void stopItemClick();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void audioRecorderDidFinishRecording(platform::AudioRecorder& recorder,
                                         bool successfully) override;
    void audioRecorderEncodeErrorDidOccur(platform::AudioRecorder& recorder,
                                          const std::string& error) override;

protected:
    void levelTimerCallback() override;

private:
    void startRecording();
    void close();

    std::shared_ptr<const AttachmentSession> session_;
    std::weak_ptr<AudioAttachmentRecorderViewControllerDelegate> delegate_;
    std::shared_ptr<platform::AudioRecorder> audioRecorder_;
    std::string soundFilePath_;
    std::shared_ptr<platform::Label> currentTimeLabel_;
    std::shared_ptr<platform::BarButtonItem> stopItem_;
    double currentTime_ = 0;
    bool finished_ = false;
};

} // namespace ledrix
