// TransactionAttachments: the photos and voice notes of one transaction screen (the transaction
// form, quick entry). It answers the attachment menu, the shared image picker, the voice recorder
// and player, the thumbnail row and the photo preview with its action sheet (mail the file, save
// the photo to the album), and keeps the three lists the save needs. New files live in the
// helper's own session folder until the save moves them; clear() (Cancel) removes that folder,
// so nothing the user added is left behind.
//
//   attachments_ = TransactionAttachments::make(screen);          // the screen presents and pushes
//   attachments_->setOnChange([weak] { ... reload the table ... });
//   attachments_->load(*transaction);                             // a stored transaction's files
//   values.imageArray = attachments_->images(); ...
//
// Removed attachments go to deleted(), which the save deletes; removal alone deletes no file.
#pragma once

#include "lists/attachment_cell.h"
#include "lists/attachment_menu.h"
#include "lists/voice_player_view_controller.h"
#include "lists/voice_recorder_view_controller.h"

#include "store/base_model_object.h"

#include "platform/services/image_picker_controller.h"
#include "platform/services/mail_compose_view_controller.h"
#include "platform/services/preview_controller.h"
#include "platform/uikit/action_sheet.h"
#include "platform/uikit/alert_view.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ViewController;
}

namespace ledrix {

class AttachmentSession;
class UIBaseTableViewCell;
class UIBaseViewController;

class TransactionAttachments : public std::enable_shared_from_this<TransactionAttachments>,
                               public AttachmentMenuDelegate,
                               public AttachmentsCellDelegate,
                               public UIBaseTableViewCellDelegate,
                               public platform::ImagePickerControllerDelegate,
                               public platform::PreviewControllerDataSource,
                               public platform::ActionSheetDelegate,
                               public platform::MailComposeViewControllerDelegate,
                               public AudioAttachmentRecorderViewControllerDelegate,
                               public AudioAttachmentPlayerViewControllerDelegate {
public:
    static constexpr int kPreviewSheetTag = 8734;
    static constexpr double kSoundRowHeight = 40;

    // The helper of `screen`, with a new session folder and the thumbnail row.
    static std::shared_ptr<TransactionAttachments>
    make(const std::shared_ptr<UIBaseViewController>& screen);
    explicit TransactionAttachments(std::weak_ptr<UIBaseViewController> screen);
    ~TransactionAttachments() override;

    // After every change of the lists (reload the table).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
    // Menu item 3 (a note): the screen opens its description editor.
    void setOnText(std::function<void()> onText) { onText_ = std::move(onText); }
    // Any menu item (the screen ends typing first).
    void setOnMenuUsed(std::function<void()> onMenuUsed) { onMenuUsed_ = std::move(onMenuUsed); }
    // Whether the preview offers the action sheet (mail, save to album).
    void setPreviewActions(bool actions) { previewActions_ = actions; }

    const std::shared_ptr<AttachmentSession>& session() const { return session_; }
    const BaseModelObject::ImageList& images() const { return images_; }
    const BaseModelObject::SoundList& sounds() const { return sounds_; }
    const std::vector<std::shared_ptr<Attachment>>& deleted() const { return deleted_; }
    const std::shared_ptr<AttachmentsCell>& imagesCell() const { return imagesCell_; }
    // The menu, made on first use at `frame` with the device's sources.
    std::shared_ptr<AttachmentMenu> menu(const platform::Rect& frame);
    const std::shared_ptr<AttachmentMenu>& menu() const { return menu_; }
    const std::shared_ptr<platform::PreviewController>& previewController() const {
        return preview_;
    }
    const std::shared_ptr<platform::ActionSheet>& previewSheet() const { return sheet_; }

    // The stored attachments of a transaction, in their stored order.
    void load(BaseModelObject& object);
    void addImage(const std::shared_ptr<platform::Image>& image);
    void addSound(const std::string& recordingPath);
    void deleteAttachment(const std::shared_ptr<Attachment>& attachment);
    // Cancel: removes the session folder with every file added here.
    void clear();

    // The sections a screen's table shows after its own `first` sections: the thumbnail row of the
    // photos when there are any, then one row per voice note when there are any.
    int sectionCount() const;
    bool isSoundSection(int section, int first) const;
    int rowsInSection(int section, int first) const;
    // "Photos" or "Voice notes" over an attachment section.
    std::shared_ptr<platform::View> sectionHeaderView(int section, int first, int tableStyle,
                                                      double width) const;

    // The row of voice note `index`.
    std::shared_ptr<UIBaseTableViewCell> soundCell(std::size_t index) const;
    // Pushes the player with every voice note, `index` selected.
    void openPlayer(int index);
    void showPreview(int index);
    // The preview's action button: the action sheet for the photo shown.
    void saveImageClick();

    // The thumbnail row reports to this helper; screens call it after customizeCell, which makes
    // the screen the row's delegate.
    void attachImagesCell();
    void accessoryButtonClick(platform::Button&, std::optional<platform::IndexPath>) override {}
    void attachmentMenuItemClicked(AttachmentMenu& menu, int tag) override;
    void attachmentsCellItemClicked(AttachmentsCell& cell, int index) override;
    void attachmentsCellDeleteItemClicked(AttachmentsCell& cell, int index) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        platform::ImagePickerController& picker,
        const platform::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
    int numberOfPreviewItemsInPreviewController(platform::PreviewController&) override;
    std::optional<std::string> previewControllerPreviewItemAtIndex(platform::PreviewController&,
                                                                   int index) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
    void mailComposeControllerDidFinishWithResult(
        platform::MailComposeViewController& controller, platform::MailComposeResult result,
        const std::optional<platform::ServiceError>& error) override;
    void audioAttachmentRecorderViewControllerRecordCompleteAtPath(
        AudioAttachmentRecorderViewController& recorder, const std::string& path) override;
    std::vector<std::shared_ptr<AudioAttachment>> audioAttachmentPlayerViewControllerDeleteItem(
        AudioAttachmentPlayerViewController& player,
        const std::shared_ptr<AudioAttachment>& item) override;

private:
    void changed();
    void sendByEmail(const std::shared_ptr<ImageAttachment>& attachment);
    void saveToAlbum(const std::shared_ptr<ImageAttachment>& attachment);
    std::shared_ptr<ImageAttachment> previewedImage() const;

    std::weak_ptr<UIBaseViewController> screen_;
    std::shared_ptr<AttachmentSession> session_;
    BaseModelObject::ImageList images_;
    BaseModelObject::SoundList sounds_;
    std::vector<std::shared_ptr<Attachment>> deleted_;
    std::shared_ptr<AttachmentsCell> imagesCell_;
    std::shared_ptr<AttachmentMenu> menu_;
    std::shared_ptr<platform::PreviewController> preview_;
    std::shared_ptr<platform::ActionSheet> sheet_;
    std::shared_ptr<platform::MailComposeViewController> mail_;
    std::function<void()> onChange_;
    std::function<void()> onText_;
    std::function<void()> onMenuUsed_;
    bool previewActions_ = true;
};

} // namespace ledrix
