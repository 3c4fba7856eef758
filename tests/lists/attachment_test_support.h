// A sample editing screen that does with the attachment pieces what the transaction form does: an
// attachment menu at its top, a thumbnail row and a row per voice note, the shared image picker,
// the recorder and the player, and AttachmentLogic with one editing session for the files.
#pragma once

#include "lists/attachment_cell.h"
#include "lists/attachment_menu.h"
#include "lists/voice_player_view_controller.h"
#include "lists/voice_recorder_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/base_view_controller.h"

#include "logic/reference/attachment_logic.h"

#include "platform/services/image_picker_controller.h"
#include "platform/services/preview_controller.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ledrix::test {

// The images and sounds lists are the model: delegate methods change them and call reload(), which
// brings the thumbnail row and the table up to date. The form hands itself out as delegate through
// shared_from_this(), so it has to be owned by a shared_ptr. The lists are public for the tests to
// read.
class SampleAttachmentForm : public UIBaseTableViewController,
                             public AttachmentMenuDelegate,
                             public AttachmentsCellDelegate,
                             public platform::ImagePickerControllerDelegate,
                             public platform::PreviewControllerDataSource,
                             public AudioAttachmentRecorderViewControllerDelegate,
                             public AudioAttachmentPlayerViewControllerDelegate {
public:
    explicit SampleAttachmentForm(AttachmentMenu::Sources sources)
        : UIBaseTableViewController(1, 0), sources_(sources) {
        setTitleText("Attachments");
        // One session serves the form from its construction on; picked photos and recorded sounds
        // both go into it.
        session = AttachmentLogic::beginSession();
    }

    void viewDidLoad() override {
        UIBaseTableViewController::viewDidLoad();
        // Built here and not in the constructor, where shared_from_this() has no owner to return
        // yet. Until the view is loaded, menu and cell are null.
        menu = std::make_shared<AttachmentMenu>(platform::Rect{60, 44, 200, 40}, sources_);
        menu->setDelegate(std::dynamic_pointer_cast<SampleAttachmentForm>(shared_from_this()));
        view()->addSubview(menu);
        tableView()->setFrame({7, 90, 306, 340});
        cell = std::make_shared<AttachmentsCell>("AttachmentsCell");
        cell->setDelegate(std::dynamic_pointer_cast<SampleAttachmentForm>(shared_from_this()));
    }

    // --- Table --------------------------------------------------------------------------------
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        // Row 0 is the thumbnail row, present even without images; two voice notes give three
        // rows.
        return 1 + static_cast<int>(sounds.size());
    }
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView&,
                                     const platform::IndexPath& path) override {
        // The height follows the number of images, so a change in that number needs a reload of
        // the table and not just of the cell.
        return path.row == 0 ? AttachmentsCell::rowHeightForCount(images.size()) : 44.0;
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView&, const platform::IndexPath& path) override {
        // Row 0 hands out the same cell each time, so its items and delegate outlast a table
        // reload. Row n shows sounds[n - 1].
        std::shared_ptr<UIBaseTableViewCell> row = cell;
        if (path.row > 0) {
            const auto& sound = sounds[static_cast<std::size_t>(path.row - 1)];
            row = std::make_shared<UIBaseTableViewCell>("SoundRow");
            row->textLabel()->setText(
                AudioAttachment::timeToString(std::max(0.0, sound->duration())));
        }
        customizeCell(*row, path);
        return row;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override {
        table.deselectRowAtIndexPath(path, false);
        // Taps on thumbnails arrive through attachmentsCellItemClicked instead.
        if (path.row == 0)
            return;
        auto player = std::make_shared<AudioAttachmentPlayerViewController>();
        // The player gets the whole list and starts at the tapped note: row 2 selects index 1.
        player->setItems(sounds);
        player->setSelectedIndex(path.row - 1);
        player->setDelegate(std::dynamic_pointer_cast<SampleAttachmentForm>(shared_from_this()));
        navigationController()->pushViewController(player, true);
    }
    void reload() {
        // Needs the cell made in viewDidLoad. The cell takes the new images before the table is
        // told to ask for its rows again.
        cell->setItems(images);
        tableView()->reloadData();
    }

    // --- Menu ---------------------------------------------------------------------------------
    void attachmentMenuItemClicked(AttachmentMenu&, int tag) override {
        // Noted before the branches, so the text item, for which nothing opens here, is recorded
        // too.
        menuTags.push_back(tag);
        if (tag == AttachmentMenu::kCameraItem || tag == AttachmentMenu::kAlbumItem) {
            auto app = ZembraLedrixAppDelegate::appDelegate();
            auto picker = std::dynamic_pointer_cast<platform::ImagePickerController>(
                app->imagePickerController());
            if (!picker)
                return;
            // The picker belongs to the app delegate and is shared, so source, editing and
            // delegate are set at each opening instead of relying on its previous use.
            picker->setSourceType(tag == AttachmentMenu::kCameraItem
                                      ? platform::ImagePickerControllerSourceType::Camera
                                      : platform::ImagePickerControllerSourceType::PhotoLibrary);
            picker->setAllowsEditing(false);
            picker->setDelegate(
                std::dynamic_pointer_cast<SampleAttachmentForm>(shared_from_this()));
            presentModalViewController(picker, false);
        } else if (tag == AttachmentMenu::kSoundItem) {
            auto recorder = std::make_shared<AudioAttachmentRecorderViewController>(session);
            recorder->setDelegate(
                std::dynamic_pointer_cast<SampleAttachmentForm>(shared_from_this()));
            navigationController()->pushViewController(recorder, true);
        }
    }
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        platform::ImagePickerController&, const platform::ImagePickerMediaInfo& info) override {
        // A null result adds nothing, yet the picker is still dismissed.
        if (auto image = AttachmentLogic::addImage(*session, info.originalImage))
            images.push_back(image);
        dismissModalViewControllerAnimated(false);
        reload();
    }
    void imagePickerControllerDidCancel(platform::ImagePickerController&) override {
        dismissModalViewControllerAnimated(false);
    }

    // --- Thumbnails ---------------------------------------------------------------------------
    void attachmentsCellItemClicked(AttachmentsCell&, int index) override {
        auto preview = std::make_shared<platform::PreviewController>();
        // The preview asks the form for the count and for a path by index, so the thumbnail's
        // index serves unchanged.
        preview->setDataSource(std::dynamic_pointer_cast<SampleAttachmentForm>(shared_from_this()));
        preview->setCurrentPreviewItemIndex(index);
        presentModalViewController(preview, false);
    }
    void attachmentsCellDeleteItemClicked(AttachmentsCell&, int index) override {
        // The pointer is kept before erase drops it from images. Later images move down by one:
        // after deleting index 2 of five, the old index 3 is 2, and reload() gives the cell the
        // new order. The index must lie within images.
        deleted.push_back(images[static_cast<std::size_t>(index)]);
        images.erase(images.begin() + index);
        reload();
    }
    int numberOfPreviewItemsInPreviewController(platform::PreviewController&) override {
        return static_cast<int>(images.size());
    }
    std::optional<std::string> previewControllerPreviewItemAtIndex(platform::PreviewController&,
                                                                   int index) override {
        // Indexes outside the list give no item: with two images, -1 and 2 are both refused.
        if (index < 0 || static_cast<std::size_t>(index) >= images.size())
            return std::nullopt;
        return images[static_cast<std::size_t>(index)]->path;
    }

    // --- Voice notes --------------------------------------------------------------------------
    void audioAttachmentRecorderViewControllerRecordCompleteAtPath(
        AudioAttachmentRecorderViewController&, const std::string& path) override {
        // The path is noted even when addSound returns null and no row is added, so a test can
        // tell the two steps apart.
        recordedPaths.push_back(path);
        if (auto sound = AttachmentLogic::addSound(*session, path))
            sounds.push_back(sound);
        reload();
    }
    std::vector<std::shared_ptr<AudioAttachment>> audioAttachmentPlayerViewControllerDeleteItem(
        AudioAttachmentPlayerViewController&,
        const std::shared_ptr<AudioAttachment>& item) override {
        deleted.push_back(item);
        // Removes by pointer identity, not by content; the remaining list is then returned to the
        // player.
        sounds.erase(std::remove(sounds.begin(), sounds.end(), item), sounds.end());
        reload();
        return sounds;
    }

    std::shared_ptr<AttachmentSession> session;
    std::shared_ptr<AttachmentMenu> menu;
    std::shared_ptr<AttachmentsCell> cell;
    std::vector<std::shared_ptr<ImageAttachment>> images;
    std::vector<std::shared_ptr<AudioAttachment>> sounds;
    // Photos and voice notes together, in the order of their deletion.
    std::vector<std::shared_ptr<Attachment>> deleted;
    std::vector<int> menuTags;
    std::vector<std::string> recordedPaths;

private:
    // Kept from the constructor until viewDidLoad builds the menu.
    AttachmentMenu::Sources sources_;
};

} // namespace ledrix::test
