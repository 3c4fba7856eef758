// AudioAttachmentPlayerViewController: plays the voice notes of a record one at a time. It starts
// the chosen one when it appears; Rewind and Fast Forward step through the list (wrapping at both
// ends), Trash asks and then hands the current note to the delegate, which takes it out of its
// working list and answers the list that remains. The player closes itself once that is empty.
//
//   auto player = std::make_shared<AudioAttachmentPlayerViewController>();
//   player->setItems(form->sounds());
//   player->setSelectedIndex(row);
//   player->setDelegate(form);
//   navigationController()->pushViewController(player, true);
#pragma once

#include "lists/voice_level_view_controller.h"

#include "store/attachment.h"

#include "platform/services/audio_player.h"
#include "platform/uikit/action_sheet.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class BarButtonItem;
class Label;
} // namespace platform

namespace ledrix {

class AudioAttachmentPlayerViewController;
class AudioProgressView;

class AudioAttachmentPlayerViewControllerDelegate {
public:
    virtual ~AudioAttachmentPlayerViewControllerDelegate() = default;
    // Removes the sound from the working list (onto the delete list); answers the new list.
    virtual std::vector<std::shared_ptr<AudioAttachment>>
    audioAttachmentPlayerViewControllerDeleteItem(AudioAttachmentPlayerViewController& player,
                                                  const std::shared_ptr<AudioAttachment>& item) = 0;
};

class AudioAttachmentPlayerViewController : public AudioAttachmentViewController,
                                            public platform::AudioPlayerDelegate,
                                            public platform::ActionSheetDelegate {
public:
    AudioAttachmentPlayerViewController();
    ~AudioAttachmentPlayerViewController() override;

    std::shared_ptr<AudioAttachmentPlayerViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AudioAttachmentPlayerViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::vector<std::shared_ptr<AudioAttachment>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<AudioAttachment>> items) {
        items_ = std::move(items);
    }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }
    bool isPlaying() const { return isPlaying_; }
    const std::shared_ptr<platform::AudioPlayer>& audioPlayer() const { return audioPlayer_; }
    const std::shared_ptr<platform::BarButtonItem>& playItem() const { return playItem_; }
    const std::shared_ptr<platform::BarButtonItem>& stopItem() const { return stopItem_; }
    const std::shared_ptr<platform::Label>& currentTimeLabel() const { return currentTimeLabel_; }
    const std::shared_ptr<platform::Label>& totalTimeLabel() const { return totalTimeLabel_; }
    // The elapsed part of the current sound, 0 to 1.
    double progress() const;
    // The sheet the last Trash tap showed, while it is shown.
    std::shared_ptr<platform::ActionSheet> deleteSheet() const { return deleteSheet_.lock(); }

    void playCurrentSound();
    void playItemClick();
    void stopItemClick();
    void leftItemClick();
    void rightItemClick();
    void deleteItemClick();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

protected:
    void levelTimerCallback() override;

private:
    std::shared_ptr<AudioAttachment> currentSound() const;
    void refreshTitleAndTotalTime();
    void showStopped();
    void step(int by);

    std::weak_ptr<AudioAttachmentPlayerViewControllerDelegate> delegate_;
    std::vector<std::shared_ptr<AudioAttachment>> items_;
    int selectedIndex_ = 0;
    bool isPlaying_ = false;
    std::shared_ptr<platform::AudioPlayer> audioPlayer_;
    std::shared_ptr<platform::BarButtonItem> playItem_;
    std::shared_ptr<platform::BarButtonItem> stopItem_;
    std::shared_ptr<platform::Label> currentTimeLabel_;
    std::shared_ptr<platform::Label> totalTimeLabel_;
    std::shared_ptr<AudioProgressView> timeProgress_;
    std::weak_ptr<platform::ActionSheet> deleteSheet_;
};

} // namespace ledrix
