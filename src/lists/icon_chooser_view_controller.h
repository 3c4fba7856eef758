// SelectImageViewController: the icon chooser of the reference editors. It shows the forty
// built-in icons ("101" to "140") and the profile's own icons in one scrolling grid, four to a
// row; a tap hands the icon's name (std::string) to the delegate and closes the chooser. In edit
// mode a tap on an own icon (or its badge) asks to delete it, and Add makes a new own icon with
// the cropper (UIIconPickerViewController); built-in icons cannot be deleted.
//
//   auto chooser = std::make_shared<SelectImageViewController>();
//   chooser->setDelegate(editor);   // baseViewControllerItemSelected(chooser, std::string("117"))
//   navigationController()->pushViewController(chooser, true);
//
// Tags: a built-in icon's button carries its number, own icon i (from 0) the tag 141 + i.
#pragma once

#include "lists/icon_picker_view_controller.h"

#include "ui/base_view_controller.h"

#include "platform/uikit/alert_view.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Button;
class ScrollView;
} // namespace platform

namespace ledrix {

class UIImageButton;

class SelectImageViewController : public UIBaseViewController,
                                  public UIIconPickerViewControllerDelegate,
                                  public platform::AlertViewDelegate {
public:
    static constexpr int kFirstBuiltInIcon = 101;
    static constexpr int kLastBuiltInIcon = 140;
    static constexpr int kFirstOwnIconTag = 141;
    static constexpr double kIconSide = 60;
    static constexpr double kIconGap = 16;

    SelectImageViewController();

    // Where the icon of grid slot `index` (from 0) stands in the scroll content.
    static platform::Rect slotFrame(int index);

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::vector<std::string>& customImageNameArray() const { return customImageNameArray_; }
    const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }
    // The icon buttons now in the grid, in slot order.
    std::vector<std::shared_ptr<UIImageButton>> iconButtons() const;
    // The button of the icon with this tag, if shown.
    std::shared_ptr<UIImageButton> iconButtonWithTag(int tag) const;
    // The cropper presented by Add, while it is up.
    std::shared_ptr<UIIconPickerViewController> iconPicker() const { return iconPicker_.lock(); }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    void loadItems();
    void buttonClick(int tag);
    void editButtonClick();
    void doneButtonClick();
    void addItemClick();

    void
    iconPickerViewControllerIconSelected(UIIconPickerViewController& picker,
                                         const std::shared_ptr<platform::Image>& icon) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

private:
    std::shared_ptr<SelectImageViewController> self();
    std::shared_ptr<platform::Button> makeRightButton(const std::string& titleKey, bool editing);

    std::shared_ptr<platform::ScrollView> scrollView_;
    std::vector<std::string> customImageNameArray_;
    std::shared_ptr<platform::Button> addButton_;
    std::shared_ptr<platform::AlertView> deleteAlert_;
    std::weak_ptr<UIIconPickerViewController> iconPicker_;
};

} // namespace ledrix
