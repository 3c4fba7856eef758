/*
 * Shows attachments as a grid of thumbnail buttons and reports taps to the delegate by index.
 * setItems rebuilds all buttons and gives each its position as tag; that tag travels through the
 * tap, and for a deletion through the action sheet, back to the delegate. The cell removes nothing
 * itself, so the picture stays until setItems is called with the new list.
 */
#include "lists/attachment_cell.h"

#include "ui/image_button.h"

#include "store/text_lookup.h"

#include "platform/graphics/image.h"

namespace ledrix {

AttachmentsCell::AttachmentsCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
}

// Index 5 lies in column 1 of row 1, so its corner is at 8 + 70 = 78 both ways.
platform::Rect AttachmentsCell::thumbnailFrame(int index) {
    const int column = index % kColumns;
    const int row = index / kColumns;
    return {kThumbnailInset + kThumbnailPitch * column, kThumbnailInset + kThumbnailPitch * row,
            kThumbnailSize, kThumbnailSize};
}

double AttachmentsCell::rowHeightForCount(std::size_t count) {
    // Rounds up to full lines: 5 thumbnails need (5 + 3) / 4 = 2. The height is then 16 + 140 - 8
    // = 148, as the last line has no gap below it, only the inset.
    const std::size_t lines = count == 0 ? 1 : (count + kColumns - 1) / kColumns;
    return kThumbnailInset * 2 + kThumbnailPitch * static_cast<double>(lines) -
           (kThumbnailPitch - kThumbnailSize);
}

std::shared_ptr<AttachmentsCellDelegate> AttachmentsCell::attachmentsDelegate() const {
    return std::dynamic_pointer_cast<AttachmentsCellDelegate>(delegate());
}

void AttachmentsCell::setItems(std::vector<std::shared_ptr<ImageAttachment>> items) {
    items_ = std::move(items);
    // Clearing the vector alone would leave the old buttons visible in the content view.
    for (const auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    // The cell owns the buttons and they own their actions, so a strong pointer here would keep
    // the cell alive for good. The cell must already be held by a shared pointer when this runs.
    const std::weak_ptr<AttachmentsCell> weakSelf =
        std::static_pointer_cast<AttachmentsCell>(sharedFromThis());
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const int tag = static_cast<int>(index);
        auto button = std::make_shared<UIImageButton>(thumbnailFrame(tag));
        button->setImage(items_[index] ? items_[index]->picture : nullptr);
        button->setTag(tag);
        button->setResizeImage(true);
        button->setShowBackground(true);
        button->addAction(
            [weakSelf](platform::Control& sender) {
                if (auto cell = weakSelf.lock())
                    cell->itemClick(sender.tag());
            },
            platform::ControlEventTouchUpInside);
        button->addDeleteButtonAction(
            [weakSelf](platform::Control& sender) {
                if (auto cell = weakSelf.lock())
                    cell->deleteItemClick(sender.tag());
            },
            platform::ControlEventTouchUpInside);
        button->setDeleteButtonHidden(false);
        contentView()->addSubview(button);
        buttons_.push_back(std::move(button));
    }
}

void AttachmentsCell::itemClick(int index) {
    if (auto receiver = attachmentsDelegate())
        receiver->attachmentsCellItemClicked(*this, index);
}

void AttachmentsCell::deleteItemClick(int index) {
    if (!attachmentsDelegate())
        return;
    auto sheet = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::static_pointer_cast<AttachmentsCell>(sharedFromThis()),
        localizedString("CancelButtonTitle"), localizedString("DeleteShortButtonTitle"));
    sheet->setActionSheetStyle(platform::ActionSheetStyle::BlackTranslucent);
    // Carries the index until the sheet is answered.
    sheet->setTag(index);
    deleteSheet_ = sheet;
    sheet->showInView(*this);
}

void AttachmentsCell::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
    if (index != sheet.destructiveButtonIndex())
        return;
    // The delegate is looked up again because it may have gone while the sheet was open.
    if (auto receiver = attachmentsDelegate())
        receiver->attachmentsCellDeleteItemClicked(*this, sheet.tag());
}

} // namespace ledrix
