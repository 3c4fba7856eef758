// The action sheet: a panel of buttons that slides up from the bottom of the screen, over a
// dimmed screen that takes no touches: an optional title, the destructive button first, the
// other buttons, the cancel button last, numbered in that order from 0. On a phone every way of
// showing it (in a view, from a toolbar, a tab bar, a bar button or a rectangle) slides it up
// from the bottom of the window.
//
//   auto sheet = std::make_shared<platform::ActionSheet>(std::nullopt, delegate, "Cancel",
//   "Delete",
//                                                        std::vector<std::string>{});
//   sheet->setActionSheetStyle(platform::ActionSheetStyle::BlackTranslucent);
//   sheet->setTag(3);
//   sheet->showInView(*cell);            // "Delete" is 0, "Cancel" is 1
//
// A tap on a button takes the sheet away at once; the delegate then hears clicked, will-dismiss
// and did-dismiss with the index, once each, through the main queue.
#pragma once

#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ActionSheet;
class BarButtonItem;
class Button;
class Label;
class PopupOverlay;
class TabBar;
class Toolbar;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& /*sheet*/, int /*index*/) {}
    virtual void willPresentActionSheet(ActionSheet& /*sheet*/) {}
    virtual void didPresentActionSheet(ActionSheet& /*sheet*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& /*sheet*/, int /*index*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& /*sheet*/, int /*index*/) {}
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public PopupView {
public:
    ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    ~ActionSheet() override;

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Appends a button; returns its index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    // -1 when there is none.
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index) { destructiveIndex_ = index; }
    int firstOtherButtonIndex() const;

    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle style) { style_ = style; }

    void showInView(View& view);
    void showFromToolbar(Toolbar& toolbar);
    void showFromTabBar(TabBar& tabBar);
    void showFromBarButtonItem(BarButtonItem& item, bool animated);
    void showFromRect(const Rect& rect, View& view, bool animated);
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string className() const override { return "ActionSheet"; }

private:
    void showOver(const std::shared_ptr<View>& anchor);
    void layoutSheet(double windowWidth);
    void notifyDismissal(int index, bool clicked) override;

    std::optional<std::string> title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

} // namespace platform
