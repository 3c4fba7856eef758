// UIMoreViewController: the More tab. Five entries: the profiles, export, statement import, help
// (opened in the desktop's browser) and about. A statement file handed to the program is opened
// here in the import screen (showImportedOfxFile).
//
// MoreViewControllerTableViewCell is a list row in the More tab's style (a picture, a title and a
// separator line), offered to lists that want that look.
#pragma once

#include "ui/base_view_controller.h"

#include "platform/uikit/table_view_cell.h"

#include <memory>
#include <string>

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class UIImageButton;

class UIMoreViewController : public UIBaseViewController {
public:
    UIMoreViewController();
    ~UIMoreViewController() override;

    void viewDidLoad() override;
    void setLocalizedText();

    void PINButtonClick();
    void exportButtonClick();
    void importButtonClick();
    void helpButtonClick();
    void aboutButtonClick();
    // After a reload for device synchronisation: the profile screen, then its synchronisation.
    void PINButtonClickAndRunSync();
    void showImportedOfxFile(const std::string& fileName);

    const std::shared_ptr<platform::Label>& pinTitleLabel() const { return pinTitleLabel_; }
    const std::shared_ptr<platform::Label>& exportTitleLabel() const { return exportTitleLabel_; }
    const std::shared_ptr<platform::Label>& importTitleLabel() const { return importTitleLabel_; }
    const std::shared_ptr<platform::Label>& helpTitleLabel() const { return helpTitleLabel_; }
    const std::shared_ptr<platform::Label>& aboutTitleLabel() const { return aboutTitleLabel_; }
    // The entry buttons, top to bottom: profile, export, import, help, about.
    const std::vector<std::shared_ptr<platform::Button>>& entryButtons() const { return buttons_; }

private:
    void pushScreen(const std::shared_ptr<platform::ViewController>& screen);

    std::shared_ptr<platform::Label> pinTitleLabel_;
    std::shared_ptr<platform::Label> exportTitleLabel_;
    std::shared_ptr<platform::Label> importTitleLabel_;
    std::shared_ptr<platform::Label> helpTitleLabel_;
    std::shared_ptr<platform::Label> aboutTitleLabel_;
    std::vector<std::shared_ptr<platform::Button>> buttons_;
};

class MoreViewControllerTableViewCell : public platform::TableViewCell {
public:
    explicit MoreViewControllerTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<const platform::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const platform::Image> image);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ImageView>& lineImageView() const { return lineImageView_; }

    void layoutSubviews() override;
    std::string className() const override { return "MoreViewControllerTableViewCell"; }

private:
    std::shared_ptr<const platform::Image> image_;
    std::string title_;
    std::shared_ptr<platform::ImageView> lineImageView_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> titleLabel_;
};

} // namespace ledrix
