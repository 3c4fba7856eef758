// The alert: a 284-point panel in the middle of the screen with a title, a message, an optional
// secure text field and its buttons, over a dimmed screen that takes no touches. The cancel
// button has index 0 and the others follow in the order given; without a cancel button the first
// other button is 0. Buttons added later take the next index.
//
//   auto alert = std::make_shared<platform::AlertView>(std::nullopt, "Delete the icon?", delegate,
//                                                      "No", std::vector<std::string>{"Yes"});
//   alert->setTag(141);
//   alert->show();                       // laid out when show returns
//   // a tap on "Yes": the alert leaves the screen, then the delegate hears index 1
//
// Rules:
//  1. A tap on a button dismisses the alert at once; later taps are ignored. The delegate hears
//     clicked, will-dismiss and did-dismiss with the index once each, after the alert has left
//     the screen, through the main queue (so a delegate may show the next alert or screen).
//  2. The panel's look is the contents of its layer, set by show(); a subclass may replace them
//     after show (to recolour the alert).
//  3. The window keeps a shown alert alive until it is dismissed.
//  4. The alert is centred on the screen, or, while the keyboard is up, in the space above the
//     keyboard; it follows the keyboard as it comes and goes.
#pragma once

#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AlertView;
class Button;
class Label;
class PopupOverlay;
struct Notification;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& /*alert*/, int /*index*/) {}
    virtual void willPresentAlertView(AlertView& /*alert*/) {}
    virtual void didPresentAlertView(AlertView& /*alert*/) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
};

enum class AlertViewStyle { Default, SecureTextInput };

class AlertView : public PopupView {
public:
    static constexpr double kWidth = 284;

    AlertView(std::optional<std::string> title, std::optional<std::string> message,
              std::weak_ptr<AlertViewDelegate> delegate,
              std::optional<std::string> cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Returns the new button's index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    // -1 when there is none.
    int cancelButtonIndex() const { return cancelIndex_; }
    int firstOtherButtonIndex() const;

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // The secure text field (SecureTextInput only): a TextField, first responder as the alert
    // shows (the keyboard comes up), drawing a dot per character. Its text, for the delegate:
    const std::shared_ptr<View>& textField() const { return textFieldArea_; }
    std::string textFieldText() const;
    // The grey hint the empty field shows; set before show().
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }

    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

    // Lays the alert out and shows it over the key window.
    virtual void show();
    // The buttons, by index (subviews of the alert).
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    std::string className() const override { return "AlertView"; }
    void describe(ViewDescription& description) const override;

private:
    void layoutAlert();
    // Centres the alert in the space above `keyboardTop` (window coordinates).
    void placeAboveKeyboard(double keyboardTop, double animationDuration);
    void keyboardWillChange(const Notification& notification);
    void notifyDismissal(int index, bool clicked) override;
    static std::shared_ptr<const class Image> defaultBackground(Size size);

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::string accessibilityLabel_;
    std::string placeholder_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::shared_ptr<View> textFieldArea_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

} // namespace platform
