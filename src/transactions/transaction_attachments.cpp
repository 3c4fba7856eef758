/*
 * Manages the photos and voice notes of one edited object on behalf of the screen that shows them.
 * load fills the two lists; the menu, image picker, recorder, player and thumbnail cell then call
 * back here, and their changes go through addImage, addSound or deleteAttachment to changed(),
 * which updates the thumbnails and notifies the screen. Deleted items are just collected, so that
 * the screen can hand them over with the lists when it saves. New files belong to a session opened
 * in the constructor, and clear() empties that session's temporary directory. The screen is held
 * weakly, so each use has to lock it first.
 */
#include "transactions/transaction_attachments.h"

#include "ui/app_delegate.h"
#include "ui/base_view_controller.h"
#include "ui/custom_alert_view.h"
#include "ui/ui_configuration.h"

#include "logic/reference/attachment_logic.h"
#include "store/attachment.h"
#include "store/text_lookup.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"
#include "platform/services/photo_album.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>
#include <filesystem>

namespace ledrix {

namespace {

// Oldest first. An item without a date counts as Date(0), so dates 5, none and 3 come out as none,
// 3, 5. The sort is stable, so items with equal dates keep the order in which they were added.
template <class List> void sortAttachmentsByDate(List& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& first, const auto& second) {
        return first->date.value_or(platform::Date(0)) < second->date.value_or(platform::Date(0));
    });
}

} // namespace

// Creation takes two steps because shared_from_this cannot be used inside the constructor: the
// object is first given an owner, then set as the cell's delegate. An object built without make()
// has no images cell, which load and changed use unchecked.
std::shared_ptr<TransactionAttachments>
TransactionAttachments::make(const std::shared_ptr<UIBaseViewController>& screen) {
    auto attachments = std::make_shared<TransactionAttachments>(screen);
    attachments->imagesCell_ = std::make_shared<AttachmentsCell>("AttachmentsCell");
    attachments->attachImagesCell();
    return attachments;
}

// Public to the screen as well, which calls it again after customizing the cell for display.
void TransactionAttachments::attachImagesCell() {
    imagesCell_->setDelegate(
        std::static_pointer_cast<UIBaseTableViewCellDelegate>(shared_from_this()));
}

TransactionAttachments::TransactionAttachments(std::weak_ptr<UIBaseViewController> screen)
    : screen_(std::move(screen)), session_(AttachmentLogic::beginSession()) {}

TransactionAttachments::~TransactionAttachments() = default;

// Makes the menu on the first call and returns the same one later, so the frame of later calls has
// no effect.
std::shared_ptr<AttachmentMenu> TransactionAttachments::menu(const platform::Rect& frame) {
    if (!menu_) {
        menu_ = std::make_shared<AttachmentMenu>(frame);
        menu_->setDelegate(weak_from_this());
    }
    return menu_;
}

// The two load calls come first, so the arrays are filled when they are read. onChange_ is not
// called here; the caller refreshes its own table after loading.
void TransactionAttachments::load(BaseModelObject& object) {
    object.loadImageArray();
    object.loadSoundArray();
    images_ = object.imageArray();
    sounds_ = object.soundArray();
    imagesCell_->setItems(images_);
}

// The thumbnails are updated before the callback, because the screen's callback reloads the table
// and would otherwise show the previous images.
void TransactionAttachments::changed() {
    imagesCell_->setItems(images_);
    if (onChange_)
        onChange_();
}

// Without a session or an image nothing happens. If the logic returns no attachment, the list
// stays as it was but the screen is still notified.
void TransactionAttachments::addImage(const std::shared_ptr<platform::Image>& image) {
    if (!session_ || !image)
        return;
    if (auto attachment = AttachmentLogic::addImage(*session_, image)) {
        images_.push_back(std::move(attachment));
        sortAttachmentsByDate(images_);
    }
    changed();
}

// Works like addImage, with the path of a finished recording in place of a picture.
void TransactionAttachments::addSound(const std::string& recordingPath) {
    if (!session_)
        return;
    if (auto attachment = AttachmentLogic::addSound(*session_, recordingPath)) {
        sounds_.push_back(std::move(attachment));
        sortAttachmentsByDate(sounds_);
    }
    changed();
}

// Takes the item out of its list and remembers it in deleted_; no file is touched here. The
// parameter points to the base type, so passing an element of images_ or sounds_ creates a
// temporary shared_ptr, which keeps the item alive and the reference valid while the element is
// erased.
void TransactionAttachments::deleteAttachment(const std::shared_ptr<Attachment>& attachment) {
    if (!attachment)
        return;
    if (const auto image = std::dynamic_pointer_cast<ImageAttachment>(attachment)) {
        images_.erase(std::remove(images_.begin(), images_.end(), image), images_.end());
        sortAttachmentsByDate(images_);
    } else if (const auto sound = std::dynamic_pointer_cast<AudioAttachment>(attachment)) {
        sounds_.erase(std::remove(sounds_.begin(), sounds_.end(), sound), sounds_.end());
        sortAttachmentsByDate(sounds_);
    }
    deleted_.push_back(attachment);
    changed();
}

// Affects the files of the session only; the lists in memory stay as they are.
void TransactionAttachments::clear() {
    if (session_)
        AttachmentLogic::clearTempAttachmentDirectory(*session_);
}

// An empty list gets no section, so the result is 0, 1 or 2.
int TransactionAttachments::sectionCount() const {
    return (images_.empty() ? 0 : 1) + (sounds_.empty() ? 0 : 1);
}

// Images come first if there are any. With first = 3, images and sounds take sections 3 and 4;
// without images, the sounds move up to section 3. For an images-only table, section 3 gives
// false.
bool TransactionAttachments::isSoundSection(int section, int first) const {
    return section >= first && (section == first + 1 || images_.empty());
}

// Each sound has its own row, while all images share a single one.
int TransactionAttachments::rowsInSection(int section, int first) const {
    return isSoundSection(section, first) ? static_cast<int>(sounds_.size()) : 1;
}

std::shared_ptr<platform::View> TransactionAttachments::sectionHeaderView(int section, int first,
                                                                          int tableStyle,
                                                                          double width) const {
    return UIConfiguration::tableViewSectionViewWithText(
        localizedString(isSoundSection(section, first) ? "SoundsSectionTitle"
                                                       : "ImagesSectionTitle"),
        tableStyle, width);
}

// An index past the end gives a blank cell instead of reading outside the list. A negative
// duration is shown as 0.
std::shared_ptr<UIBaseTableViewCell> TransactionAttachments::soundCell(std::size_t index) const {
    auto cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Value1,
                                                      "TransactionSoundTableViewCell");
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    if (index < sounds_.size()) {
        const auto& sound = sounds_[index];
        cell->imageView()->setImage(sound->picture);
        cell->textLabel()->setText(sound->name());
        cell->detailTextLabel()->setText(
            AudioAttachment::timeToString(std::max(0.0, sound->duration())));
        cell->detailTextLabel()->setTextColor(UIConfiguration::systemBraunColor());
    }
    return cell;
}

// The row number in the sound section is also the index into sounds_, so the player opens at the
// tapped note.
void TransactionAttachments::openPlayer(int index) {
    const auto screen = screen_.lock();
    if (!screen || !screen->navigationController())
        return;
    auto player = std::make_shared<AudioAttachmentPlayerViewController>();
    player->setItems(sounds_);
    player->setSelectedIndex(index);
    player->setDelegate(weak_from_this());
    screen->navigationController()->pushViewController(player, true);
}

// --- Menu and picker -----------------------------------------------------------------------------

void TransactionAttachments::attachmentMenuItemClicked(AttachmentMenu&, int tag) {
    if (onMenuUsed_)
        onMenuUsed_();
    const auto screen = screen_.lock();
    if (!screen)
        return;
    switch (tag) {
    case AttachmentMenu::kCameraItem:
    case AttachmentMenu::kAlbumItem: {
        // The picker comes from the app delegate rather than being made here, so its source,
        // editing flag and delegate are set again on each use.
        const auto app = ZembraLedrixAppDelegate::appDelegate();
        const auto picker = app ? std::dynamic_pointer_cast<platform::ImagePickerController>(
                                      app->imagePickerController())
                                : nullptr;
        if (!picker)
            return;
        picker->setSourceType(tag == AttachmentMenu::kCameraItem
                                  ? platform::ImagePickerControllerSourceType::Camera
                                  : platform::ImagePickerControllerSourceType::PhotoLibrary);
        picker->setAllowsEditing(false);
        picker->setDelegate(weak_from_this());
        // Presents from the navigation controller if the screen has one, otherwise from the screen
        // itself.
        const auto presenter =
            screen->navigationController()
                ? std::static_pointer_cast<platform::ViewController>(screen->navigationController())
                : std::static_pointer_cast<platform::ViewController>(screen);
        presenter->presentModalViewController(picker, true);
        break;
    }
    case AttachmentMenu::kSoundItem:
        // The recorder is given the same session that addSound later uses to store the finished
        // recording.
        if (session_ && screen->navigationController()) {
            auto recorder = std::make_shared<AudioAttachmentRecorderViewController>(session_);
            recorder->setDelegate(weak_from_this());
            screen->navigationController()->pushViewController(recorder, true);
        }
        break;
    case AttachmentMenu::kTextItem:
        if (onText_)
            onText_();
        break;
    default:
        break;
    }
}

void TransactionAttachments::imagePickerControllerDidFinishPickingMediaWithInfo(
    platform::ImagePickerController& picker, const platform::ImagePickerMediaInfo& info) {
    // addImage ignores a null picture, so a result without an original image just closes the
    // picker.
    addImage(info.originalImage);
    picker.dismissModalViewControllerAnimated(true);
}

void TransactionAttachments::imagePickerControllerDidCancel(
    platform::ImagePickerController& picker) {
    picker.dismissModalViewControllerAnimated(true);
}

void TransactionAttachments::audioAttachmentRecorderViewControllerRecordCompleteAtPath(
    AudioAttachmentRecorderViewController&, const std::string& path) {
    addSound(path);
}

std::vector<std::shared_ptr<AudioAttachment>>
TransactionAttachments::audioAttachmentPlayerViewControllerDeleteItem(
    AudioAttachmentPlayerViewController&, const std::shared_ptr<AudioAttachment>& item) {
    // Returns the remaining sounds, so the player can go on with the same list as the table.
    deleteAttachment(item);
    return sounds_;
}

// --- Thumbnails and preview ----------------------------------------------------------------------

void TransactionAttachments::attachmentsCellItemClicked(AttachmentsCell&, int index) {
    showPreview(index);
}

void TransactionAttachments::attachmentsCellDeleteItemClicked(AttachmentsCell&, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= images_.size())
        return;
    deleteAttachment(images_[static_cast<std::size_t>(index)]);
}

// The preview pages through all of images_, starting at the tapped one. It is kept in preview_,
// because later actions ask it which page is showing.
void TransactionAttachments::showPreview(int index) {
    const auto screen = screen_.lock();
    if (!screen || index < 0 || static_cast<std::size_t>(index) >= images_.size())
        return;
    preview_ = std::make_shared<platform::PreviewController>();
    preview_->setDataSource(weak_from_this());
    preview_->setCurrentPreviewItemIndex(index);
    preview_->navigationBar()->setBarStyle(platform::BarStyle::Black);
    // The button belongs to preview_, which this object owns; a strong pointer in its handler
    // would form a cycle.
    if (previewActions_) {
        const std::weak_ptr<TransactionAttachments> weakSelf = weak_from_this();
        preview_->setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
            platform::BarButtonSystemItem::Action, [weakSelf](platform::BarButtonItem&) {
                if (const auto self = weakSelf.lock())
                    self->saveImageClick();
            }));
    }
    const auto presenter =
        screen->navigationController()
            ? std::static_pointer_cast<platform::ViewController>(screen->navigationController())
            : std::static_pointer_cast<platform::ViewController>(screen);
    presenter->presentModalViewController(preview_, true);
}

int TransactionAttachments::numberOfPreviewItemsInPreviewController(platform::PreviewController&) {
    return static_cast<int>(images_.size());
}

std::optional<std::string>
TransactionAttachments::previewControllerPreviewItemAtIndex(platform::PreviewController&,
                                                            int index) {
    // The list can have become shorter since the preview asked for its count, so the index is
    // checked again.
    if (index < 0 || static_cast<std::size_t>(index) >= images_.size())
        return std::nullopt;
    return images_[static_cast<std::size_t>(index)]->path;
}

// Asks the preview for its current page at the moment of the call, since the user may have swiped
// away from the image first opened. Null without a preview or with an index outside the list.
std::shared_ptr<ImageAttachment> TransactionAttachments::previewedImage() const {
    if (!preview_)
        return nullptr;
    const int index = preview_->currentPreviewItemIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= images_.size())
        return nullptr;
    return images_[static_cast<std::size_t>(index)];
}

void TransactionAttachments::saveImageClick() {
    const auto image = previewedImage();
    if (!image)
        return;
    // A PDF can be sent by e-mail but gets no button for the photo album, which takes pictures.
    std::vector<std::string> buttons{localizedString("SendByEmail")};
    if (!image->isPdf())
        buttons.push_back(localizedString("SaveImageTitle"));
    sheet_ = std::make_shared<platform::ActionSheet>(std::nullopt, weak_from_this(),
                                                     localizedString("CancelButtonTitle"),
                                                     std::nullopt, std::move(buttons));
    sheet_->setTag(kPreviewSheetTag);
    sheet_->setActionSheetStyle(platform::ActionSheetStyle::BlackOpaque);
    sheet_->showInView(*preview_->view());
}

void TransactionAttachments::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                             int index) {
    if (sheet.tag() != kPreviewSheetTag || index == sheet.cancelButtonIndex())
        return;
    const auto image = previewedImage();
    if (!image)
        return;
    // The buttons are told apart by title, because their number differs between a PDF and a
    // picture. The titles compared here must be the same localized strings that saveImageClick put
    // on the sheet.
    const auto title = sheet.buttonTitleAtIndex(index);
    if (title == localizedString("SendByEmail"))
        sendByEmail(image);
    else if (title == localizedString("SaveImageTitle"))
        saveToAlbum(image);
}

// Gives a message if the device cannot send mail, and returns quietly if the attachment has no
// path or its file cannot be read.
void TransactionAttachments::sendByEmail(const std::shared_ptr<ImageAttachment>& attachment) {
    if (!platform::MailComposeViewController::canSendMail()) {
        UICustomAlertView::showAlertWithMessage(localizedString("EmailNotConfiguredMessage"));
        return;
    }
    if (!attachment->path)
        return;
    const auto data = platform::FileManager::defaultManager().contentsAtPath(*attachment->path);
    if (!data)
        return;
    mail_ = std::make_shared<platform::MailComposeViewController>();
    mail_->setMailComposeDelegate(weak_from_this());
    // Only the last part of the path becomes the attachment's name: /a/b/photo.jpg is sent as
    // photo.jpg.
    mail_->addAttachmentData(*data, attachment->mimeType(),
                             std::filesystem::path(*attachment->path).filename().string());
    // The preview is itself presented modally, so the mail form has to be presented from it and
    // not from the screen below.
    if (preview_)
        preview_->presentModalViewController(mail_, true);
}

void TransactionAttachments::mailComposeControllerDidFinishWithResult(
    platform::MailComposeViewController& controller, platform::MailComposeResult,
    const std::optional<platform::ServiceError>&) {
    // Closes the form whether the mail was sent, saved, cancelled or failed.
    controller.dismissModalViewControllerAnimated(true);
}

void TransactionAttachments::saveToAlbum(const std::shared_ptr<ImageAttachment>& attachment) {
    const auto picture = attachment->image();
    if (!picture)
        return;
    platform::imageWriteToSavedPhotosAlbum(
        picture, [](const std::optional<platform::ServiceError>& error) {
            // Alerts belong on the main thread, whichever thread this completion runs on. Just a
            // flag is captured, as the error reference need not outlive the callback, and nothing
            // of this object is used, so the alert also appears after the screen has gone.
            platform::Queue::main().async([failed = error.has_value()] {
                auto alert = std::make_shared<UICustomAlertView>(
                    localizedString(failed ? "ResultErrorTitle" : "ResultNoErrorTitle"),
                    std::string(), std::weak_ptr<platform::AlertViewDelegate>(),
                    localizedString("OkButtonTitle"), std::vector<std::string>{});
                alert->show();
            });
        });
}

} // namespace ledrix
