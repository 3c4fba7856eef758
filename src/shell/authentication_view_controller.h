// AuthenticationViewController: the login screen of a profile with a password. It shows the
// current profile's name on a button that opens the profile list, a password field and the login
// button; the typed text is checked by the profiles store, which counts the failures and, from the
// fourth one on a profile that allows it, offers password recovery. A correct password hands over
// to the application delegate, which opens (or returns to) the profile's books.
#pragma once

#include "ui/base_view_controller.h"

#include "platform/uikit/text_field.h"

#include <memory>

namespace platform {
class Button;
class ImageView;
} // namespace platform

namespace ledrix {

class AuthenticationViewController : public UIBaseViewController,
                                     public UIBaseViewControllerDelegate,
                                     public platform::TextFieldDelegate {
public:
    // The tags the login screen gives the screens it opens, to tell their results apart.
    static constexpr int kProfileListTag = 1;
    static constexpr int kForgotPasswordTag = 2;

    AuthenticationViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void loginButtonClick();
    void profileButtonClick();
    // Presents the password recovery.
    void showForgotPassword();
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

    const std::shared_ptr<platform::TextField>& passwordTextField() const {
        return passwordTextField_;
    }
    const std::shared_ptr<platform::Button>& profileButton() const { return profileButton_; }
    const std::shared_ptr<platform::Button>& loginButton() const { return loginButton_; }

private:
    void showProfileName(const std::string& name);

    std::shared_ptr<platform::ImageView> logo_;
    std::shared_ptr<platform::Button> profileButton_;
    std::shared_ptr<platform::TextField> passwordTextField_;
    std::shared_ptr<platform::Button> loginButton_;
};

} // namespace ledrix
