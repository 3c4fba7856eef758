/*
 * Shows one statement file as a list cell with an icon and two lines of text. The constructor
 * builds the subviews once; setFile just stores the file and asks for a layout, and layoutSubviews
 * then reads the file and sets icon, texts and frames together. A change made inside the same file
 * object therefore shows after the next layout pass, not at once. setSelected touches colours
 * alone.
 */
#include "exchange/import/ofx_file_table_view_cell.h"

#include "exchange/import/ofx_file.h"

#include "lists/icon_images.h"
#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "store/balance.h"

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace ledrix {

OfxFileTableViewCell::OfxFileTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setShowBackground(false);
    // With touches off, a tap on the icon goes to the cell and selects the row.
    imageButton_->setUserInteractionEnabled(false);
    contentView()->addSubview(imageButton_);
    nameLabel_ = std::make_shared<platform::Label>();
    nameLabel_->setBackgroundColor(platform::Color::clearColor());
    nameLabel_->setTextColor(UIConfiguration::systemBraunColor());
    nameLabel_->setFont(UIConfiguration::systemFont());
    contentView()->addSubview(nameLabel_);
    dateLabel_ = std::make_shared<platform::Label>();
    dateLabel_->setBackgroundColor(platform::Color::clearColor());
    dateLabel_->setTextColor(UIConfiguration::systemBraunColor());
    dateLabel_->setFont(platform::Font::systemFontOfSize(Formatters::kSystemFontSize));
    contentView()->addSubview(dateLabel_);
}

void OfxFileTableViewCell::setFile(std::shared_ptr<OfxFile> file) {
    file_ = std::move(file);
    setNeedsLayout();
}

void OfxFileTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    const double H = content.height;
    const double W = content.width;
    std::shared_ptr<const platform::Image> icon;
    if (file_ && file_->balance())
        icon = iconImageForName(file_->balance()->imageName());
    // Covers three cases: no file, a file without an account, and an image name that yields no
    // icon.
    if (!icon)
        icon = platform::Image::imageNamed("empty.png");
    imageButton_->setImage(icon);
    imageButton_->setFrame({5, std::floor((H - 40) / 2), 40, 40});
    // Beside an icon the text starts at 50 (5 + 40 + 5), otherwise at 5. With W = 306 the labels
    // are 251 wide.
    const double x = imageButton_->image() ? 50 : 5;
    const double half = std::floor(H / 2);
    nameLabel_->setFrame({x, 3, W - x - 5, half});
    dateLabel_->setFrame({x, half - 5, W - x - 5, half});
    nameLabel_->setText(file_ ? file_->fileName() : std::string());
    if (file_ && file_->dateStart() && file_->dateEnd()) {
        const auto& formatters = Formatters::shared();
        dateLabel_->setText(formatters.mediumDateNoTimeString(*file_->dateStart()) + " - " +
                            formatters.mediumDateNoTimeString(*file_->dateEnd()));
    } else {
        // Cells are reused, so the previous file's period has to be cleared.
        dateLabel_->setText({});
    }
}

void OfxFileTableViewCell::setSelected(bool selected, bool animated) {
    UIBaseTableViewCell::setSelected(selected, animated);
    if (selected) {
        nameLabel_->setTextColor(textLabel()->textColor());
        dateLabel_->setTextColor(textLabel()->textColor());
    } else {
        // These differ from the constructor's colours, which last until the first call.
        nameLabel_->setTextColor(UIConfiguration::modalDarkBraunColor());
        dateLabel_->setTextColor(UIConfiguration::modalDarkColor());
    }
}

} // namespace ledrix
