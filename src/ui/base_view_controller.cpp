/*
 * Gives screens their own title and navigation buttons in place of the platform's navigation bar,
 * and adds a variant that hosts a bound table. viewDidLoad builds the background, title label and
 * back button; later calls only adjust these views and do little or nothing while they don't
 * exist. Whatever stands at the left or right goes through setLeftButton or setRightButton, which
 * keep one button per side. The table controller runs the base loading first, puts its table on
 * top, and takes over as that table's delegate and data source. Its keyboard methods work on the
 * table's bottom inset as a pair.
 */
#include "ui/base_view_controller.h"

#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

namespace {

constexpr platform::Rect kTitleFrame{{80, 10}, {160, 28}};
constexpr platform::Rect kBackButtonFrame{{5, 6}, {70, 28}};

} // namespace

UIBaseViewController::UIBaseViewController() = default;

UIBaseViewController::UIBaseViewController(WithBackground) : isBackground_(true) {}

UIBaseViewController::~UIBaseViewController() {
    // Registrations under this pointer must go before the object does, or a later notification
    // would be delivered to a destroyed screen.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Relies on the order of subviews: with the background look, viewDidLoad adds the image first, so
// it is the front of the list. On a screen without it, this is whichever view was added first, or
// null when there is none.
std::shared_ptr<platform::View> UIBaseViewController::backgroundView() {
    auto root = view();
    if (!root || root->subviews().empty())
        return nullptr;
    return root->subviews().front();
}

void UIBaseViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
    auto root = view();
    const platform::Rect frame = root->frame();
    if (isBackground_) {
        // Added before everything else, so that the bar lines, title and buttons draw over it and
        // backgroundView() finds it at the front.
        backgroundImageView_ = UIConfiguration::backgroundViewWithFrame(frame);
        root->addSubview(backgroundImageView_);
        root->addSubview(UIConfiguration::topBarLineViewWithBackgroundFrame(frame, 0));
        root->addSubview(UIConfiguration::bottomBarLineViewWithBackgroundFrame(frame, 0));
        if (showTitle_)
            titleLabel_ = UIConfiguration::titleLabelWithFrame(kTitleFrame, titleText_);
        // The title stays empty here; showBackButton fills in the localized text when the button
        // is put on screen.
        backButton_ = UIConfiguration::buttonIPadWithFrame(kBackButtonFrame, "");
        if (hidesBottomBarWhenPushed()) {
            if (titleLabel_)
                titleLabel_->setFrame({80, 10, 160, 30});
            backButton_->setFrame({10, 12, 70, 24});
        }
    } else {
        if (showTitle_) {
            titleLabel_ = std::make_shared<platform::Label>(kTitleFrame);
            titleLabel_->setBackgroundColor(platform::Color::clearColor());
            titleLabel_->setTextAlignment(platform::TextAlignment::Center);
            titleLabel_->setShadowOffset({0, -1});
            titleLabel_->setShadowColor(platform::Color::darkGrayColor().withAlphaComponent(0.75));
            titleLabel_->setTextColor(platform::Color::blackColor());
            titleLabel_->setMinimumFontSize(14);
        }
        backButton_ = UIConfiguration::buttonWithFrame(kBackButtonFrame, "");
    }
    // sharedFromThis needs the screen to be owned by a shared_ptr already, so the view must not be
    // loaded from a constructor.
    auto self = std::static_pointer_cast<UIBaseViewController>(sharedFromThis());
    backButton_->addTarget(self, &UIBaseViewController::backButtonClick,
                           platform::ControlEventTouchUpInside);
    if (titleLabel_)
        root->addSubview(titleLabel_);
    // The first controller on the stack has nothing to go back to, so the button appears from the
    // second one on.
    if (auto navigation = navigationController();
        navigation && navigation->viewControllers().size() > 1)
        showBackButton(true);
}

// The shift starts from the present frame, so calls add up: an image at y 0 goes to 50, then to
// 100.
void UIBaseViewController::setFreeBackground() {
    if (!backgroundImageView_)
        return;
    platform::Rect frame = backgroundImageView_->frame();
    frame.origin.y += 50;
    backgroundImageView_->setFrame(frame);
}

void UIBaseViewController::setTitleText(const std::string& text) {
    titleText_ = text;
    if (titleLabel_)
        titleLabel_->setText(text);
}

// Before loading, the flag decides whether a label is made at all. Afterwards it only changes the
// label's opacity, so a hidden title can still be read through title().
void UIBaseViewController::setShowTitle(bool show) {
    showTitle_ = show;
    if (titleLabel_)
        titleLabel_->setAlpha(show ? 1 : 0);
}

// Reads the label, not the stored text: without a label the result is an empty string, never an
// empty optional.
std::optional<std::string> UIBaseViewController::title() const {
    return titleLabel_ ? titleLabel_->text() : std::string();
}

// Hiding clears the left place whatever button is there, a cancel button included. backButton_
// itself is kept, so showing it again needs no rebuilding.
void UIBaseViewController::showBackButton(bool show) {
    if (!show) {
        setLeftButton(nullptr);
        return;
    }
    if (!backButton_)
        return;
    const std::string title = localizedString("BackButtonTitle");
    backButton_->setTitle(title, platform::ControlStateNormal);
    backButton_->setTitle(title, platform::ControlStateHighlighted);
    setLeftButton(backButton_);
}

void UIBaseViewController::setDrawnBackButton() {
    auto back =
        UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24}, localizedString("BackButtonTitle"));
    // The screen owns the button and the button owns this action; a strong pointer here would
    // close a cycle and keep both alive.
    const std::weak_ptr<UIBaseViewController> weakSelf =
        std::static_pointer_cast<UIBaseViewController>(sharedFromThis());
    back->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->backButtonClick();
        },
        platform::ControlEventTouchUpInside);
    setLeftButton(back);
}

void UIBaseViewController::setLeftButton(std::shared_ptr<platform::Button> button) {
    // The old button leaves the view before its pointer is overwritten; otherwise it would stay
    // visible under the new one. Null just empties the place.
    if (leftButton_)
        leftButton_->removeFromSuperview();
    leftButton_ = std::move(button);
    if (leftButton_)
        view()->addSubview(leftButton_);
    if (titleLabel_) // it keeps clear of the buttons
        titleLabel_->setNeedsDisplay();
}

void UIBaseViewController::setRightButton(std::shared_ptr<platform::Button> button) {
    if (rightButton_)
        rightButton_->removeFromSuperview();
    rightButton_ = std::move(button);
    if (rightButton_)
        view()->addSubview(rightButton_);
    if (titleLabel_) // it keeps clear of the buttons
        titleLabel_->setNeedsDisplay();
}

// Both callbacks must be callable, since an empty std::function throws when its button is tapped.
// The buttons keep them while the screen holds the buttons, so a callback should not capture the
// screen strongly.
void UIBaseViewController::setCancelAndSaveButtons(std::function<void()> cancel,
                                                   std::function<void()> save) {
    auto left = UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24},
                                                     localizedString("CancelButtonTitle"));
    left->addAction([cancel = std::move(cancel)](platform::Control&) { cancel(); },
                    platform::ControlEventTouchUpInside);
    setLeftButton(left);
    auto right =
        UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, localizedString("SaveButtonTitle"));
    right->addAction([save = std::move(save)](platform::Control&) { save(); },
                     platform::ControlEventTouchUpInside);
    setRightButton(right);
}

void UIBaseViewController::backButtonClick() {
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void UIBaseViewController::notifyItemSelected(const std::any& item) {
    if (auto target = delegate())
        target->baseViewControllerItemSelected(*this, item);
}

// --- UIBaseTableViewController
// -----------------------------------------------------------------------

UIBaseTableViewController::UIBaseTableViewController(int tableViewStyle, int type)
    : UIBaseViewController(type == 0), tableViewStyle_(tableViewStyle), type_(type) {}

// With a view 460 high, a nonzero type gets 460 - 64 - 23 = 373 points, and type 0 without the
// bottom bar 460 - 44 - 29 = 387. Type 0 with the bar has a fixed height of 344 and ignores
// viewHeight.
platform::Rect UIBaseTableViewController::tableFrame(double viewHeight) const {
    if (type_ != 0)
        return {25, 64, 270, viewHeight - 64 - 23};
    if (hidesBottomBarWhenPushed())
        return {7, 44, 306, viewHeight - 44 - 29};
    return {7, 42, 306, 344};
}

void UIBaseTableViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    auto root = view();
    tableView_ = BaseTableView::make<UIBaseTableView>(
        tableFrame(root->frame().size.height),
        tableViewStyle_ == 1 ? platform::TableViewStyle::Grouped : platform::TableViewStyle::Plain);
    auto self = std::static_pointer_cast<UIBaseTableViewController>(sharedFromThis());
    // make() has set the table as its own delegate and data source; these calls replace that, so
    // rows and selection are handled by this controller. They must follow make().
    tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    tableView_->setCellDelegate(std::weak_ptr<UIBaseTableViewCellDelegate>(self));
    root->addSubview(tableView_);
    // Added after the table, so the frame image lies over its edges.
    if (type_ == 1) {
        auto frameImage =
            std::make_shared<platform::ImageView>(platform::Image::imageNamed("ramka_2.png"));
        frameImage->setFrame({1, 42, 318, 417});
        frameImage->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                                        platform::ViewAutoresizingFlexibleHeight);
        root->addSubview(frameImage);
    }
}

void UIBaseTableViewController::viewDidUnload() {
    UIBaseViewController::viewDidUnload();
    tableView_.reset();
}

void UIBaseTableViewController::makeRoomForKeyboard(const platform::Notification& notification,
                                                    std::optional<platform::IndexPath> editing) {
    // The pointer form of any_cast gives null instead of throwing when the notification carries
    // something else; without a keyboard height nothing is changed.
    const auto* info = std::any_cast<platform::KeyboardInfo>(&notification.userInfo);
    const auto table = tableView_;
    if (!info || !table)
        return;
    const double height = info->frameEnd.size.height;
    // The closure holds the table itself, so viewDidUnload can drop tableView_ meanwhile. The
    // inset is replaced, not increased: a keyboard 216 high gives 216 however often the
    // notification comes.
    platform::View::animateWithDuration(info->animationDuration, [table, height] {
        auto insets = table->contentInset();
        insets.bottom = height;
        table->setContentInset(insets);
        table->setScrollIndicatorInsets(insets);
    });
    // Comes after the inset, which gives even the last row room to scroll clear of the keyboard.
    if (editing)
        table->scrollToRowAtIndexPath(*editing, platform::TableViewScrollPosition::Bottom, true);
}

void UIBaseTableViewController::releaseRoomOfKeyboard(const platform::Notification& notification) {
    const auto* info = std::any_cast<platform::KeyboardInfo>(&notification.userInfo);
    const auto table = tableView_;
    if (!table)
        return;
    // Unlike making room, this works without keyboard info, as no height is needed; the animation
    // then takes 0.3 seconds. The bottom inset goes to 0, not back to an earlier value.
    platform::View::animateWithDuration(info ? info->animationDuration : 0.3, [table] {
        auto insets = table->contentInset();
        insets.bottom = 0;
        table->setContentInset(insets);
        table->setScrollIndicatorInsets(insets);
    });
}

// As this controller supplies the cells, it passes them here to get the table's settings. Without
// a table the cell is left as it is.
void UIBaseTableViewController::customizeCell(UIBaseTableViewCell& cell,
                                              const platform::IndexPath& path) {
    if (tableView_)
        tableView_->customizeCellForRowAtIndexPath(cell, path);
}

} // namespace ledrix
