// The base screens. UIBaseViewController hides the platform's navigation bar and draws its own
// top bar inside the screen's view: the textured background with two bar lines, a centred title,
// a back button on the left while the screen is not the first of its stack, and the left and
// right buttons subclasses put there. UIBaseTableViewController adds one UIBaseTableView in a
// fixed frame and hands every cell to it for the shared look.
//
// Editors and pickers hand their result back through the opener: the opener becomes the
// picker's delegate (and gives each of several pickers its own tag); on a choice the picker calls
// baseViewControllerItemSelected with itself and the chosen object, then pops itself.
//
//   class PayeePicker : public UIBaseTableViewController { ... };
//   auto picker = std::make_shared<PayeePicker>();
//   picker->setDelegate(form);             // form implements UIBaseViewControllerDelegate
//   picker->setTag(kPayeePickerTag);
//   navigationController()->pushViewController(picker, true);
#pragma once

#include "ui/base_table_view.h"

#include "platform/uikit/controller.h"
#include "platform/uikit/table_view.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class ImageView;
class Label;
struct Notification;
class View;
} // namespace platform

namespace ledrix {

class UIBaseViewController;

class UIBaseViewControllerDelegate {
public:
    virtual ~UIBaseViewControllerDelegate() = default;
    virtual void baseViewControllerItemSelected(UIBaseViewController& sender,
                                                const std::any& item) = 0;
};

class UIBaseViewController : public platform::ViewController {
public:
    // Plain screen: no textured background, title shown.
    UIBaseViewController();
    struct WithBackground {};
    // The textured screen.
    explicit UIBaseViewController(WithBackground);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    std::shared_ptr<UIBaseViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIBaseViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    bool isBackground() const { return isBackground_; }
    bool showTitle() const { return showTitle_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
    const std::shared_ptr<platform::ImageView>& backgroundImageView() const {
        return backgroundImageView_;
    }
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<platform::View> view) { contentView_ = std::move(view); }

    // The first subview of the screen's view, if any.
    std::shared_ptr<platform::View> backgroundView();
    void viewDidLoad() override;
    // Moves the background 50 points down.
    void setFreeBackground();
    void setTitleText(const std::string& text);
    const std::string& titleText() const { return titleText_; }
    void setShowTitle(bool show);
    // The title label's current text (empty without a title label).
    std::optional<std::string> title() const override;
    void showBackButton(bool show);
    // The drawn "BackButtonTitle" button on the left of the bar; it runs backButtonClick.
    void setDrawnBackButton();
    void setLeftButton(std::shared_ptr<platform::Button> button);
    void setRightButton(std::shared_ptr<platform::Button> button);
    // An editor's bar: "CancelButtonTitle" on the left and "SaveButtonTitle" on the right. The
    // actions should hold the screen weakly.
    void setCancelAndSaveButtons(std::function<void()> cancel, std::function<void()> save);
    // The same with two operations of the screen, which the buttons do not keep.
    template <class Screen>
    void setCancelAndSaveButtons(const std::shared_ptr<Screen>& screen, void (Screen::*cancel)(),
                                 void (Screen::*save)()) {
        const std::weak_ptr<Screen> weak = screen;
        auto call = [weak](void (Screen::*action)()) {
            return [weak, action] {
                if (const auto target = weak.lock())
                    ((*target).*action)();
            };
        };
        setCancelAndSaveButtons(call(cancel), call(save));
    }
    virtual void backButtonClick();
    // Hands `item` to the delegate (the result callback).
    void notifyItemSelected(const std::any& item);

    ~UIBaseViewController() override;

protected:
    explicit UIBaseViewController(bool withBackground) : isBackground_(withBackground) {}

private:
    int tag_ = 0;
    std::weak_ptr<UIBaseViewControllerDelegate> delegate_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::string titleText_;
    bool isBackground_ = false;
    bool showTitle_ = true;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::Button> leftButton_;
    std::shared_ptr<platform::Button> rightButton_;
    std::shared_ptr<platform::ImageView> backgroundImageView_;
    std::shared_ptr<platform::View> contentView_;
};

class UIBaseTableViewController : public UIBaseViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public UIBaseTableViewCellDelegate {
public:
    // Type 0 is the textured screen with the standard table frame; other types a plain screen
    // with a narrower table (type 1 also draws a frame). Style 0 plain, 1 grouped.
    explicit UIBaseTableViewController(int tableViewStyle, int type = 0);

    const std::shared_ptr<UIBaseTableView>& tableView() const { return tableView_; }
    int type() const { return type_; }
    int tableViewStyle() const { return tableViewStyle_; }
    // The table's frame in a view of `viewHeight` points.
    platform::Rect tableFrame(double viewHeight) const;

    void viewDidLoad() override;
    void viewDidUnload() override;
    // Gives the cell its tags, grouped look and accessory delegate.
    void customizeCell(UIBaseTableViewCell& cell, const platform::IndexPath& path);

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 0; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return nullptr;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                          const platform::IndexPath&) override {}
    void accessoryButtonClick(platform::Button&, std::optional<platform::IndexPath>) override {}

    // The keyboard of `notification` (its KeyboardInfo) is coming up: the table's bottom inset
    // makes room for it, animated like the keyboard, and the row being typed in (`editing`)
    // scrolls above it.
    void makeRoomForKeyboard(const platform::Notification& notification,
                             std::optional<platform::IndexPath> editing);
    // The keyboard went away: the bottom inset is taken back.
    void releaseRoomOfKeyboard(const platform::Notification& notification);

private:
    std::shared_ptr<UIBaseTableView> tableView_;
    int tableViewStyle_ = 0;
    int type_ = 0;
};

} // namespace ledrix
