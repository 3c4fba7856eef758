/*
 * Builds a scrolling grid of icon buttons whose tags say which icon they stand for, and routes
 * taps by mode: a choice goes to the delegate and closes the screen, while in edit mode a tap on
 * an own icon leads to a delete question. loadItems reads the profile's image names and rebuilds
 * the grid, and it runs again after an icon is added or deleted. Own icon tags are positions in
 * customImageNameArray_, so the buttons and that array must change together.
 */
#include "lists/icon_chooser_view_controller.h"

#include "lists/icon_images.h"

#include "ui/custom_alert_view.h"
#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/reference/guide_image_use.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/tab_bar_item.h"

#include <algorithm>

namespace ledrix {

namespace {

constexpr double kIconChooserEditSeconds = 0.3;
// Taken off the scroll view's height in edit mode to uncover Add. In a 460 high view Add begins at
// 394 and the scroll view ends at 45 + 387 = 432; shrunk by 44 it ends at 388.
constexpr double kIconChooserEditShrink = 44;

} // namespace

SelectImageViewController::SelectImageViewController() : UIBaseViewController(WithBackground{}) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("ICONMANAGER"));
    setTabBarItem(std::make_shared<platform::TabBarItem>(
        localizedString("ICONMANAGER"), platform::Image::imageNamed("iconmanager.png"), 0));
}

std::shared_ptr<SelectImageViewController> SelectImageViewController::self() {
    return std::static_pointer_cast<SelectImageViewController>(sharedFromThis());
}

// Four icons and five gaps fill the 320 wide content: 4 * 60 + 5 * 16 = 320. Slot 5 is column 1,
// row 1, so it stands at (92, 92).
platform::Rect SelectImageViewController::slotFrame(int index) {
    const int column = index % 4;
    const int row = index / 4;
    return {column * kIconSide + (column + 1) * kIconGap, row * kIconSide + (row + 1) * kIconGap,
            kIconSide, kIconSide};
}

// The title and the action are fixed when the button is made, so a mode change swaps in a new
// button.
std::shared_ptr<platform::Button>
SelectImageViewController::makeRightButton(const std::string& titleKey, bool editing) {
    auto button =
        UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, localizedString(titleKey));
    button->addTarget(self(),
                      editing ? &SelectImageViewController::doneButtonClick
                              : &SelectImageViewController::editButtonClick,
                      platform::ControlEventTouchUpInside);
    return button;
}

void SelectImageViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    const auto root = view();
    const double height = root->bounds().size.height;
    setRightButton(makeRightButton("EditButtonTitle", false));
    scrollView_ = std::make_shared<platform::ScrollView>(
        platform::Rect{0, 45, 320, height >= 500 ? 474.0 : 387.0});
    scrollView_->setBackgroundColor(platform::Color::clearColor());
    root->addSubview(scrollView_);
    addButton_ = UIConfiguration::buttonIPadWithFrame({110, height - 66, 100, 30},
                                                      localizedString("AddButtonTitle"));
    addButton_->addTarget(self(), &SelectImageViewController::addItemClick,
                          platform::ControlEventTouchUpInside);
    addButton_->setHidden(true);
    root->addSubview(addButton_);
    loadItems();
}

void SelectImageViewController::loadItems() {
    if (!scrollView_)
        return;
    for (const auto& button : iconButtons())
        button->removeFromSuperview();
    // The scroll view keeps the buttons and their actions, and this controller keeps the scroll
    // view; a strong pointer in the actions would form a cycle and keep the chooser alive.
    const std::weak_ptr<SelectImageViewController> weakSelf = self();
    auto addIcon = [&](int slot, int tag, std::shared_ptr<const platform::Image> image) {
        auto button = std::make_shared<UIImageButton>(slotFrame(slot));
        button->setShowBackground(false);
        button->setImage(std::move(image));
        button->setTag(tag);
        auto tap = [weakSelf, tag](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->buttonClick(tag);
        };
        button->addAction(tap, platform::ControlEventTouchUpInside, this);
        scrollView_->addSubview(button);
        return button;
    };
    int slot = 0;
    for (int number = kFirstBuiltInIcon; number <= kLastBuiltInIcon; ++number, ++slot)
        addIcon(slot, number, platform::Image::imageNamed(std::to_string(number) + ".png"));
    const auto provider = guideDataProvider();
    customImageNameArray_ =
        provider ? provider->getGuideImageNameArray() : std::vector<std::string>();
    // A name in the array implies a provider, since without one the array is empty. An icon whose
    // file has no path still gets a button, which keeps tag 141 + i in step with array index i.
    for (std::size_t i = 0; i < customImageNameArray_.size(); ++i, ++slot) {
        const std::string path = provider->getFullGuideImagePath(customImageNameArray_[i] + ".png");
        auto button =
            addIcon(slot, kFirstOwnIconTag + static_cast<int>(i),
                    path.empty() ? nullptr : platform::Image::imageWithContentsOfFile(path));
        const int tag = button->tag();
        button->addDeleteButtonAction(
            [weakSelf, tag](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    screen->buttonClick(tag);
            },
            platform::ControlEventTouchUpInside, this);
        // A reload during edit mode, after Add or a delete, must show the badges again on the new
        // buttons.
        button->setDeleteButtonHidden(!isEditing());
    }
    // The content reaches one row past the last full one: 41 slots give 41 / 4 = 10 and a height
    // of 11 * 60 + 12 * 16 = 852, while exactly 40 give the same height with an empty row at the
    // end.
    const int nextFreeRow = slot / 4;
    scrollView_->setContentSize(
        {320, (nextFreeRow + 1) * kIconSide + (nextFreeRow + 2) * kIconGap});
}

// Returns a separate list, so loadItems can remove buttons from the scroll view while walking it.
// The cast skips other subviews the scroll view may hold.
std::vector<std::shared_ptr<UIImageButton>> SelectImageViewController::iconButtons() const {
    std::vector<std::shared_ptr<UIImageButton>> buttons;
    if (!scrollView_)
        return buttons;
    for (const auto& subview : scrollView_->subviews())
        if (auto button = std::dynamic_pointer_cast<UIImageButton>(subview))
            buttons.push_back(std::move(button));
    return buttons;
}

std::shared_ptr<UIImageButton> SelectImageViewController::iconButtonWithTag(int tag) const {
    for (const auto& button : iconButtons())
        if (button->tag() == tag)
            return button;
    return nullptr;
}

void SelectImageViewController::buttonClick(int tag) {
    // Popping can end the navigation controller's hold on this screen, so it keeps itself alive to
    // the end of the call.
    const auto keep = self();
    const bool builtIn = tag <= kLastBuiltInIcon;
    // Tag 143 becomes index 2. The check below drops a tag that has no name in the array.
    const std::size_t own = builtIn ? 0 : static_cast<std::size_t>(tag - kFirstOwnIconTag);
    if (!builtIn && own >= customImageNameArray_.size())
        return;
    if (!isEditing()) {
        notifyItemSelected(builtIn ? std::to_string(tag) : customImageNameArray_[own]);
        if (const auto navigation = navigationController())
            navigation->popViewControllerAnimated(true);
        return;
    }
    if (builtIn)
        return;
    const auto provider = guideDataProvider();
    const bool used = provider && checkGuideImageForUse(*provider, customImageNameArray_[own]);
    deleteAlert_ = std::make_shared<UICustomAlertView>(
        std::nullopt,
        localizedString(used ? "DeleteUsedGuideImageMessage" : "DeleteGuideImageMessage"),
        std::static_pointer_cast<platform::AlertViewDelegate>(self()),
        localizedString("NoButtonTitle"),
        std::vector<std::string>{localizedString("YesButtonTitle")});
    // The answer comes later through the delegate, so the alert's tag carries which icon was
    // meant.
    deleteAlert_->setTag(tag);
    deleteAlert_->show();
}

void SelectImageViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                              int index) {
    if (&alert != deleteAlert_.get())
        return;
    deleteAlert_.reset();
    const std::size_t own = static_cast<std::size_t>(alert.tag() - kFirstOwnIconTag);
    // Button 0 is No, the cancel button, and 1 is Yes. A tag below 141 would wrap to a huge index
    // in the cast and is refused here as well.
    if (index != 1 || alert.tag() < kFirstOwnIconTag || own >= customImageNameArray_.size())
        return;
    if (const auto provider = guideDataProvider())
        provider->deleteGuideImage(customImageNameArray_[own]);
    loadItems();
}

void SelectImageViewController::editButtonClick() {
    setEditing(true, true);
}

void SelectImageViewController::doneButtonClick() {
    setEditing(false, true);
}

void SelectImageViewController::setEditing(bool editing, bool animated) {
    // The height change below is relative, so a repeated call with the same mode must stop here;
    // otherwise 474 would go to 430 and then to 386. viewWillDisappear relies on this when the
    // screen is not in edit mode.
    if (editing == isEditing())
        return;
    UIBaseViewController::setEditing(editing, animated);
    if (!scrollView_)
        return;
    setRightButton(makeRightButton(editing ? "DoneButtonTitle" : "EditButtonTitle", editing));
    const auto scroll = scrollView_;
    const auto add = addButton_;
    const auto change = [scroll, add, editing] {
        platform::Rect frame = scroll->frame();
        frame.size.height += editing ? -kIconChooserEditShrink : kIconChooserEditShrink;
        scroll->setFrame(frame);
        add->setHidden(!editing);
    };
    if (animated)
        platform::View::animateWithDuration(kIconChooserEditSeconds, change);
    else
        change();
    for (const auto& button : iconButtons())
        if (button->tag() >= kFirstOwnIconTag)
            button->setDeleteButtonHidden(!editing);
}

void SelectImageViewController::viewWillDisappear(bool animated) {
    UIBaseViewController::viewWillDisappear(animated);
    setEditing(false, false);
}

void SelectImageViewController::addItemClick() {
    auto cropper = std::make_shared<UIIconPickerViewController>();
    cropper->setDelegate(std::static_pointer_cast<UIIconPickerViewControllerDelegate>(self()));
    iconPicker_ = cropper;
    std::shared_ptr<platform::ViewController> presenter = navigationController();
    if (!presenter)
        presenter = self();
    presenter->presentModalViewController(cropper, true);
}

void SelectImageViewController::iconPickerViewControllerIconSelected(
    UIIconPickerViewController&, const std::shared_ptr<platform::Image>& icon) {
    const auto provider = guideDataProvider();
    if (!icon || !provider)
        return;
    // An empty name means the store could not save the picture; the grid then stays as it was.
    if (provider->addGuideImage(*icon).empty()) {
        UICustomAlertView::showAlertWithMessage(localizedString("SaveGuideImageErrorMessage"));
        return;
    }
    loadItems();
}

} // namespace ledrix
