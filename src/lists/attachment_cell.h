// AttachmentsCell: the row of an editing screen that shows its photo attachments as 62-point
// thumbnails, four to a line, each with a delete badge. A tap on a thumbnail asks the screen to
// preview it; a tap on the badge asks first (an action sheet) and then tells the screen to remove
// it. The cell never touches the files: the screen changes its working list and calls setItems
// again.
//
//   auto cell = std::make_shared<AttachmentsCell>("AttachmentsCell");
//   cell->setDelegate(form);          // the form answers AttachmentsCellDelegate as well
//   cell->setItems(form->images());   // the row is rowHeightForCount(images.size()) high
#pragma once

#include "ui/base_table_view.h"

#include "store/attachment.h"

#include "platform/uikit/action_sheet.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class AttachmentsCell;
class UIImageButton;

// What the cell's delegate (the base cell's) answers besides the accessory taps.
class AttachmentsCellDelegate {
public:
    virtual ~AttachmentsCellDelegate() = default;
    virtual void attachmentsCellItemClicked(AttachmentsCell& cell, int index) = 0;
    virtual void attachmentsCellDeleteItemClicked(AttachmentsCell& cell, int index) = 0;
};

class AttachmentsCell : public UIBaseTableViewCell, public platform::ActionSheetDelegate {
public:
    static constexpr int kColumns = 4;
    static constexpr double kThumbnailSize = 62;
    static constexpr double kThumbnailPitch = 70;
    static constexpr double kThumbnailInset = 8;

    explicit AttachmentsCell(std::string reuseIdentifier);

    // The frame of the thumbnail at `index`.
    static platform::Rect thumbnailFrame(int index);
    // The height of a row that shows `count` thumbnails (at least one line).
    static double rowHeightForCount(std::size_t count);

    const std::vector<std::shared_ptr<UIImageButton>>& buttons() const { return buttons_; }
    const std::vector<std::shared_ptr<ImageAttachment>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<ImageAttachment>> items);
    // The sheet the last badge tap showed, while it is shown.
    std::shared_ptr<platform::ActionSheet> deleteSheet() const { return deleteSheet_.lock(); }

    void itemClick(int index);
    void deleteItemClick(int index);
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
    std::string className() const override { return "AttachmentsCell"; }

private:
    std::shared_ptr<AttachmentsCellDelegate> attachmentsDelegate() const;

    std::vector<std::shared_ptr<UIImageButton>> buttons_;
    std::vector<std::shared_ptr<ImageAttachment>> items_;
    std::weak_ptr<platform::ActionSheet> deleteSheet_;
};

} // namespace ledrix
