/*
 * Plays the sound at selectedIndex_ through one platform audio player and keeps the toolbar,
 * labels and progress bar in step with it. playCurrentSound replaces audioPlayer_ and starts it;
 * showStopped ends the playing state, and the play, stop, step and finished handlers all work
 * through these two. On each tick the level timer reads isPlaying_ and audioPlayer_ and fills the
 * meters, the elapsed time and the bar. The items and the index must be set before the screen
 * appears, because appearing starts playback.
 */
#include "lists/voice_player_view_controller.h"

#include "store/text_lookup.h"

#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/services/audio_session.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/toolbar.h"
#include "platform/uikit/view.h"

#include <algorithm>

namespace ledrix {

// The elapsed part of the sound: a light bar in a dark rounded track.
class AudioProgressView : public platform::View {
public:
    explicit AudioProgressView(const platform::Rect& frame) : platform::View(frame) {
        setBackgroundColor(platform::Color::clearColor());
    }
    double progress() const { return progress_; }
    // Values outside 0 to 1 are pulled in, so a time past the end draws a full bar. The level
    // timer calls this on every tick; an unchanged value returns early and costs no redraw.
    void setProgress(double progress) {
        progress = std::clamp(progress, 0.0, 1.0);
        if (progress == progress_)
            return;
        progress_ = progress;
        setNeedsDisplay();
    }
    // The bar is inset by one unit on each side of the track: in a view 280 wide, progress 0.5
    // gives (280 - 2) * 0.5 = 139. The track is filled first, since it would otherwise cover the
    // bar.
    void drawRect(platform::GraphicsContext& context, const platform::Rect&) override {
        const platform::Rect track{0, 6, bounds().size.width, 8};
        context.setFillColor(platform::Color::rgba255(20, 20, 22));
        context.beginPath();
        context.addRect(track);
        context.fillPath();
        context.setFillColor(platform::Color::rgba255(247, 235, 205));
        context.beginPath();
        context.addRect({1, 7, (track.size.width - 2) * progress_, 6});
        context.fillPath();
    }
    std::string className() const override { return "AudioProgressView"; }

private:
    double progress_ = 0;
};

namespace {

std::shared_ptr<platform::Label> makePlayerTimeLabel(const platform::Rect& frame,
                                                     platform::TextAlignment alignment) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextColor(platform::Color::lightGrayColor());
    label->setFont(platform::Font::boldSystemFontOfSize(14));
    label->setText("00:00:00");
    return label;
}

std::shared_ptr<platform::BarButtonItem> playerSpace(double width) {
    auto space =
        std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FixedSpace);
    space->setWidth(width);
    return space;
}

std::shared_ptr<platform::BarButtonItem> playerFlexibleSpace() {
    return std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace);
}

} // namespace

AudioAttachmentPlayerViewController::AudioAttachmentPlayerViewController() = default;

// audioPlayer() hands out the shared pointer, so the player can outlive the screen; stopping it
// here ends the sound in that case too.
AudioAttachmentPlayerViewController::~AudioAttachmentPlayerViewController() {
    if (audioPlayer_)
        audioPlayer_->stop();
}

void AudioAttachmentPlayerViewController::viewDidLoad() {
    AudioAttachmentViewController::viewDidLoad();
    // The screen owns the buttons and the buttons own their handlers, so a strong reference here
    // would form a cycle and the screen would never be freed.
    const std::weak_ptr<AudioAttachmentPlayerViewController> weakSelf =
        std::static_pointer_cast<AudioAttachmentPlayerViewController>(sharedFromThis());
    auto action = [weakSelf](void (AudioAttachmentPlayerViewController::*member)()) {
        return [weakSelf, member](platform::BarButtonItem&) {
            if (auto screen = weakSelf.lock())
                ((*screen).*member)();
        };
    };
    playItem_ = std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::Play,
        action(&AudioAttachmentPlayerViewController::playItemClick));
    stopItem_ = std::make_shared<platform::BarButtonItem>(
        platform::Image::imageNamed("stop.png"), platform::BarButtonItemStyle::Plain,
        action(&AudioAttachmentPlayerViewController::stopItemClick));
    auto rewind = std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::Rewind,
        action(&AudioAttachmentPlayerViewController::leftItemClick));
    auto forward = std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::FastForward,
        action(&AudioAttachmentPlayerViewController::rightItemClick));
    auto trash = std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::Trash,
        action(&AudioAttachmentPlayerViewController::deleteItemClick));
    setToolbarItems({playerSpace(20), playItem_, playerSpace(20), stopItem_, playerFlexibleSpace(),
                     rewind, playerSpace(20), forward, playerFlexibleSpace(), trash,
                     playerSpace(20)});
    currentTimeLabel_ = makePlayerTimeLabel({20, 300, 140, 20}, platform::TextAlignment::Left);
    totalTimeLabel_ = makePlayerTimeLabel({160, 300, 140, 20}, platform::TextAlignment::Right);
    timeProgress_ = std::make_shared<AudioProgressView>(platform::Rect{20, 330, 280, 20});
    view()->addSubview(currentTimeLabel_);
    view()->addSubview(totalTimeLabel_);
    view()->addSubview(timeProgress_);
    // Comes after both items are made, because it sets their enabled state: Play on and Stop off
    // until viewDidAppear starts the sound.
    showStopped();
}

// Each appearance starts the chosen sound anew, also on a return to this screen. The speaker is
// chosen before playback begins.
void AudioAttachmentPlayerViewController::viewDidAppear(bool animated) {
    AudioAttachmentViewController::viewDidAppear(animated);
    platform::AudioSession::sharedInstance().overrideOutputAudioPort(
        platform::AudioSession::PortOverride::Speaker);
    refreshTitleAndTotalTime();
    playCurrentSound();
}

// Gives null for an empty list or an index outside it; setSelectedIndex takes any value unchecked,
// so the callers rely on this test.
std::shared_ptr<AudioAttachment> AudioAttachmentPlayerViewController::currentSound() const {
    if (selectedIndex_ < 0 || static_cast<std::size_t>(selectedIndex_) >= items_.size())
        return nullptr;
    return items_[static_cast<std::size_t>(selectedIndex_)];
}

// The index counts from 0 and the title from 1: index 0 of 3 sounds shows 1, the localized word
// and 3. Before viewDidLoad there is no label, and only the title is set.
void AudioAttachmentPlayerViewController::refreshTitleAndTotalTime() {
    setTitle(std::to_string(selectedIndex_ + 1) + " " + localizedString("FromTitle") + " " +
             std::to_string(items_.size()));
    if (!totalTimeLabel_)
        return;
    auto sound = currentSound();
    // A sound whose file is gone has no length (-1): it shows as none.
    const double duration = sound ? std::max(0.0, sound->duration()) : 0.0;
    totalTimeLabel_->setText(AudioAttachment::timeToString(duration));
}

// Starts the current sound with a new player. The old one is stopped and dropped first, so two
// never play together from here. A missing sound, a sound without a path or a player that cannot
// be made leaves audioPlayer_ null, which levelTimerCallback shows as silence.
void AudioAttachmentPlayerViewController::playCurrentSound() {
    isPlaying_ = true;
    if (audioPlayer_)
        audioPlayer_->stop();
    audioPlayer_.reset();
    auto sound = currentSound();
    if (sound && sound->path)
        audioPlayer_ = platform::AudioPlayer::make(*sound->path);
    if (audioPlayer_) {
        audioPlayer_->setDelegate(
            std::static_pointer_cast<AudioAttachmentPlayerViewController>(sharedFromThis()));
        audioPlayer_->setMeteringEnabled(true);
        audioPlayer_->setVolume(1.0f);
        audioPlayer_->prepareToPlay();
        audioPlayer_->play();
    }
    if (playItem_) {
        playItem_->setEnabled(false);
        stopItem_->setEnabled(true);
    }
}

// Changes only the flag and the buttons, not the player, so a caller with a sound still running
// has to stop it first, as stopItemClick does.
void AudioAttachmentPlayerViewController::showStopped() {
    isPlaying_ = false;
    if (playItem_) {
        playItem_->setEnabled(true);
        stopItem_->setEnabled(false);
    }
}

void AudioAttachmentPlayerViewController::playItemClick() {
    playCurrentSound();
}

void AudioAttachmentPlayerViewController::stopItemClick() {
    if (audioPlayer_)
        audioPlayer_->stop();
    showStopped();
}

// Only the current player counts. A late message from one that playCurrentSound has replaced would
// otherwise show the screen as stopped while the new sound plays.
void AudioAttachmentPlayerViewController::audioPlayerDidFinishPlaying(platform::AudioPlayer& player,
                                                                      bool) {
    if (&player != audioPlayer_.get())
        return;
    showStopped();
}

void AudioAttachmentPlayerViewController::step(int by) {
    if (items_.empty())
        return;
    const int count = static_cast<int>(items_.size());
    // In C++ -1 % 3 is -1, so the count is added before the second remainder: from index 0 of 3, a
    // step of -1 gives (-1 + 3) % 3 = 2. The empty list has returned above, as it would divide by
    // zero.
    selectedIndex_ = ((selectedIndex_ + by) % count + count) % count;
    refreshTitleAndTotalTime();
    if (isPlaying_) {
        stopItemClick();
        playCurrentSound();
    }
}

void AudioAttachmentPlayerViewController::leftItemClick() {
    step(-1);
}

void AudioAttachmentPlayerViewController::rightItemClick() {
    step(1);
}

double AudioAttachmentPlayerViewController::progress() const {
    return timeProgress_ ? timeProgress_->progress() : 0;
}

void AudioAttachmentPlayerViewController::levelTimerCallback() {
    // isPlaying_ is set even when no player could be made, so the pointer is tested as well.
    const bool measuring = isPlaying_ && audioPlayer_;
    if (measuring) {
        audioPlayer_->updateMeters();
        setAverageLevel(levelOfPower(audioPlayer_->averagePowerForChannel(0)));
        setPeakLevel(levelOfPower(audioPlayer_->peakPowerForChannel(0)));
    } else {
        setAverageLevel(0);
        setPeakLevel(0);
    }
    drawLevels();
    if (!currentTimeLabel_)
        return;
    if (measuring) {
        currentTimeLabel_->setText(AudioAttachment::timeToString(audioPlayer_->currentTime()));
        const double duration = audioPlayer_->duration();
        // 30 of 120 seconds gives 0.25; a duration of 0 shows an empty bar instead of dividing by
        // zero.
        timeProgress_->setProgress(duration > 0 ? audioPlayer_->currentTime() / duration : 0);
    } else {
        currentTimeLabel_->setText("00:00:00");
        timeProgress_->setProgress(0);
    }
}

// Only asks; the deletion waits for actionSheetClickedButtonAtIndex. The sheet is kept as a weak
// reference, so deleteSheet() gives null once it is released.
void AudioAttachmentPlayerViewController::deleteItemClick() {
    auto sheet = std::make_shared<platform::ActionSheet>(
        std::nullopt,
        std::static_pointer_cast<AudioAttachmentPlayerViewController>(sharedFromThis()),
        localizedString("CancelButtonTitle"), localizedString("DeleteShortButtonTitle"));
    sheet->setActionSheetStyle(platform::ActionSheetStyle::BlackTranslucent);
    sheet->setTag(-1);
    deleteSheet_ = sheet;
    auto navigation = navigationController();
    if (navigation && navigation->toolbar())
        sheet->showFromToolbar(*navigation->toolbar());
    else
        sheet->showInView(*view());
}

void AudioAttachmentPlayerViewController::actionSheetClickedButtonAtIndex(
    platform::ActionSheet& sheet, int index) {
    if (index != sheet.destructiveButtonIndex())
        return;
    auto receiver = delegate();
    auto sound = currentSound();
    if (!receiver || !sound)
        return;
    if (isPlaying_)
        stopItemClick();
    // The delegate or the pop below may let go of the last other reference to this screen; this
    // one keeps its members valid until the method returns.
    const auto keep = sharedFromThis();
    items_ = receiver->audioAttachmentPlayerViewControllerDeleteItem(*this, sound);
    if (items_.empty()) {
        if (auto navigation = navigationController())
            navigation->popViewControllerAnimated(true);
        return;
    }
    // After a deletion the same index names the sound that followed. Only when the last one went
    // is it moved back: index 2 of 3 becomes 1 of 2. The new sound is shown but not started.
    if (selectedIndex_ >= static_cast<int>(items_.size()))
        selectedIndex_ = static_cast<int>(items_.size()) - 1;
    refreshTitleAndTotalTime();
}

void AudioAttachmentPlayerViewController::viewWillDisappear(bool animated) {
    AudioAttachmentViewController::viewWillDisappear(animated);
    if (isPlaying_)
        stopItemClick();
}

} // namespace ledrix
