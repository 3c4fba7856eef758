// One statement file of the import file list: the icon of its account ("empty" without one), the
// file name, and the statement period "start - end" when both dates are known.
//
//   auto cell = std::make_shared<OfxFileTableViewCell>("OfxFileTableViewCell");
//   cell->setFile(file);
#pragma once

#include "ui/base_table_view.h"

#include <memory>
#include <string>

namespace platform {
class Label;
}

namespace ledrix {

class OfxFile;
class UIImageButton;

class OfxFileTableViewCell : public UIBaseTableViewCell {
public:
    explicit OfxFileTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<OfxFile>& file() const { return file_; }
    void setFile(std::shared_ptr<OfxFile> file);
    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<platform::Label>& dateLabel() const { return dateLabel_; }

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;
    std::string className() const override { return "OfxFileTableViewCell"; }

private:
    std::shared_ptr<OfxFile> file_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> nameLabel_;
    std::shared_ptr<platform::Label> dateLabel_;
};

} // namespace ledrix
