/*
 * Builds the login screen and takes a typed password from the field to the application delegate.
 * viewDidLoad makes the controls and settles which profile to start with; the login button, the
 * Done key and a finished recovery then lead to loginButtonClick. The chosen profile is not kept
 * here: login reads lastAccount() from the store, and the name on the button is display only.
 * Screens opened from here answer through baseViewControllerItemSelected, which tells them apart
 * by tag.
 */
#include "shell/authentication_view_controller.h"

#include "shell/shell_app_delegate.h"
#include "shell/shell_screens.h"

#include "ui/ui_configuration.h"

#include "store/account_data_provider.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {
namespace {

// Looked up afresh on each call, and null while there is no application delegate, so callers test
// the result before using it.
std::shared_ptr<AccountDataProvider> loginProfiles() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->accountProvider() : nullptr;
}

} // namespace

AuthenticationViewController::AuthenticationViewController()
    : UIBaseViewController(WithBackground{}) {
    setTitleText("Ledrix");
    setHidesBottomBarWhenPushed(true);
}

void AuthenticationViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    // shared_from_this() needs a shared_ptr that already owns the screen, so this cannot move to
    // the constructor. The button actions capture the weak pointer because the screen owns the
    // buttons; a strong one would keep the screen alive through its own controls.
    const std::weak_ptr<AuthenticationViewController> weakSelf =
        std::static_pointer_cast<AuthenticationViewController>(shared_from_this());

    logo_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("about_logo.png"));
    logo_->setFrame({125, 50, 70, 70});
    view()->addSubview(logo_);

    // With no last account, the final entry of the list is taken and also recorded in the store,
    // so that loginButtonClick, which asks the store, finds the profile named on the button. With
    // an empty list current stays null and the button asks for a selection.
    std::shared_ptr<UserAccount> current;
    if (const auto profiles = loginProfiles()) {
        current = profiles->lastAccount();
        if (!current) {
            const auto list = profiles->accountLogic()
                                  ? profiles->accountLogic()->arrayObject()
                                  : std::vector<std::shared_ptr<UserAccount>>{};
            if (!list.empty()) {
                current = list.back();
                current->setIsLast(true);
                profiles->setLastAccount(current);
            }
        }
    }
    profileButton_ = UIConfiguration::deleteButtonWithFrame({40, 125, 240, 31}, "");
    profileButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->profileButtonClick();
        },
        platform::ControlEventTouchUpInside);
    view()->addSubview(profileButton_);
    showProfileName(current ? current->name() : localizedString("SelectAccountButtonTitle"));

    passwordTextField_ = std::make_shared<platform::TextField>(platform::Rect{40, 166, 240, 31});
    passwordTextField_->setBorderStyle(platform::TextBorderStyle::RoundedRect);
    passwordTextField_->setAutocorrectionType(platform::TextAutocorrectionType::No);
    passwordTextField_->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setReturnKeyType(platform::ReturnKeyType::Done);
    passwordTextField_->setFont(platform::Font::systemFontOfSize(15));
    // The placeholder and the dots sit in the middle of the 31-point field, not at its top.
    passwordTextField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    passwordTextField_->setPlaceholder(localizedString("AccountPasswordPlaceholder"));
    passwordTextField_->setDelegate(weakSelf);
    view()->addSubview(passwordTextField_);

    loginButton_ = UIConfiguration::deleteButtonWithFrame({40, 207, 240, 31},
                                                          localizedString("LoginButtonTitle"));
    loginButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->loginButtonClick();
        },
        platform::ControlEventTouchUpInside);
    view()->addSubview(loginButton_);
}

// Both states get the name, so it does not change while the button is held down. Needs
// profileButton_, which viewDidLoad creates.
void AuthenticationViewController::showProfileName(const std::string& name) {
    profileButton_->setTitle(name, platform::ControlStateNormal);
    profileButton_->setTitle(name, platform::ControlStateHighlighted);
}

void AuthenticationViewController::viewWillAppear(bool animated) {
    UIBaseViewController::viewWillAppear(animated);
    if (passwordTextField_)
        passwordTextField_->becomeFirstResponder();
}

void AuthenticationViewController::viewDidAppear(bool animated) {
    UIBaseViewController::viewDidAppear(animated);
    // A field takes the focus only once it is in the window, which the view may not have been in
    // when it was about to appear.
    if (passwordTextField_ && !passwordTextField_->isFirstResponder())
        passwordTextField_->becomeFirstResponder();
}

// checkPassword stands last in the condition, so it runs only with a store and a profile at hand,
// and a tap without a profile counts as no failed attempt. A refusal leaves the typed text and the
// focus as this method found them.
void AuthenticationViewController::loginButtonClick() {
    const auto profiles = loginProfiles();
    const auto current = profiles ? profiles->lastAccount() : nullptr;
    if (!profiles || !current || !profiles->checkPassword(passwordTextField_->text(), current))
        return;
    // Keeps the screen alive to the end of the method, as didAuthentication() may lead to its
    // removal and the release of its last other owner.
    const auto keep = shared_from_this();
    passwordTextField_->resignFirstResponder();
    if (const auto logic = profiles->accountLogic()) {
        // Reload first, then test: isLast() has to be read from the reloaded account.
        logic->reloadObject(current);
        if (!current->isLast())
            logic->saveLastAccount();
    }
    if (const auto shell =
            std::dynamic_pointer_cast<ShellAppDelegate>(ZembraLedrixAppDelegate::appDelegate()))
        shell->didAuthentication();
}

void AuthenticationViewController::profileButtonClick() {
    auto list = shellScreens().profileList();
    // Tag and delegate are set before presenting, so that the answer reaches
    // baseViewControllerItemSelected and can be recognised there. A screen of another type is
    // still presented, but without either.
    if (const auto screen = std::dynamic_pointer_cast<UIBaseViewController>(list)) {
        screen->setTag(kProfileListTag);
        screen->setDelegate(
            std::static_pointer_cast<AuthenticationViewController>(shared_from_this()));
    }
    presentModalViewController(std::make_shared<platform::NavigationController>(list), true);
}

void AuthenticationViewController::showForgotPassword() {
    passwordTextField_->resignFirstResponder();
    auto recovery = shellScreens().forgotPassword();
    if (const auto screen = std::dynamic_pointer_cast<UIBaseViewController>(recovery)) {
        screen->setTag(kForgotPasswordTag);
        screen->setDelegate(
            std::static_pointer_cast<AuthenticationViewController>(shared_from_this()));
    }
    presentModalViewController(std::make_shared<platform::NavigationController>(recovery), true);
}

void AuthenticationViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                  const std::any& item) {
    // The pointer form of any_cast gives null for another type instead of throwing; an empty
    // shared_ptr inside the item is the second case to turn away.
    const auto* profile = std::any_cast<std::shared_ptr<UserAccount>>(&item);
    if (!profile || !*profile)
        return;
    if (sender.tag() != kForgotPasswordTag) {
        showProfileName((*profile)->name());
        return;
    }
    // The recovery cleared the password: the login goes through with an empty field.
    const std::weak_ptr<AuthenticationViewController> weakSelf =
        std::static_pointer_cast<AuthenticationViewController>(shared_from_this());
    // Queued so that the login starts after this callback has returned to the recovery screen.
    platform::Queue::main().async([weakSelf] {
        if (const auto screen = weakSelf.lock()) {
            screen->passwordTextField_->setText("");
            screen->loginButtonClick();
        }
    });
}

bool AuthenticationViewController::textFieldShouldReturn(platform::TextField& field) {
    if (&field == passwordTextField_.get())
        loginButtonClick();
    // Reached after a refused password too, where loginButtonClick returned before giving up the
    // focus itself.
    field.resignFirstResponder();
    return true;
}

} // namespace ledrix
