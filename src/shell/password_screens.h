// The password screens of the profiles.
//
// ForgotPasswordViewController: the recovery the login screen opens after repeated wrong
// passwords. The user names an account of the profile and the amount and day of one of its
// expenses or incomes; when the profiles store finds it, the password is removed and the screen
// hands the profile back to the login screen, which logs in with the empty text.
//
// PINViewController: the profile editor (a new profile when none is given): its name, the
// password change row and whether a forgotten password may be reset, with a delete button for a
// profile that is neither chosen nor open. Saving or deleting a protected profile asks for its
// password first, again after each wrong answer until the user cancels.
//
// ChangePasswordViewController: the new password, its confirmation and the old password.
//
// The checks and the saving belong to PINLogic; these screens only collect the texts.
#pragma once

#include "shell/pin_logic.h"

#include "ui/base_view_controller.h"

#include "platform/foundation/date.h"
#include "platform/uikit/alert_view.h"

#include <memory>
#include <optional>

namespace platform {
class Button;
class Label;
class View;
} // namespace platform

namespace ledrix {

class ItemTableViewCell;
class UICalculatorEditTableViewCell;
class UIImageTableViewCell;
class UITextEditTableViewCell;
class UserAccount;
class UserAccountSyncLogic;

class ForgotPasswordViewController : public UIBaseTableViewController,
                                     public UIBaseViewControllerDelegate {
public:
    static constexpr int kDateEditorTag = 1;

    ForgotPasswordViewController();

    const std::shared_ptr<platform::Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<UICalculatorEditTableViewCell>& sumCell() const { return sumCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& dateCell() const { return dateCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& accountCell() const { return accountCell_; }
    const std::shared_ptr<platform::Button>& closeButton() const { return closeButton_; }
    void setCloseButton(std::shared_ptr<platform::Button> button) {
        closeButton_ = std::move(button);
    }
    const std::shared_ptr<platform::Button>& resetButton() const { return resetButton_; }
    void setResetButton(std::shared_ptr<platform::Button> button) {
        resetButton_ = std::move(button);
    }
    // The day chosen in the date row, none until one is chosen.
    const std::optional<platform::Date>& date() const { return date_; }
    void setDate(std::optional<platform::Date> date);

    void viewDidLoad() override;
    void resetButtonTap();
    void closeButtonTap();
    bool needNestedModalHack() const { return false; }
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 3; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    void dismissSelf(bool animated);

    std::shared_ptr<platform::Label> textLabel_;
    std::shared_ptr<UICalculatorEditTableViewCell> sumCell_;
    std::shared_ptr<UITextEditTableViewCell> dateCell_;
    std::shared_ptr<UITextEditTableViewCell> accountCell_;
    std::shared_ptr<platform::Button> closeButton_;
    std::shared_ptr<platform::Button> resetButton_;
    std::optional<platform::Date> date_;
};

class PINViewController : public UIBaseTableViewController, public platform::AlertViewDelegate {
public:
    // The editor's prompts and errors, by the tag of their alert.
    static constexpr int kSavePasswordPromptTag = 666;
    static constexpr int kSavePasswordErrorTag = 555;
    static constexpr int kDeletePasswordPromptTag = 999;
    static constexpr int kDeletePasswordErrorTag = 777;
    static constexpr int kDeleteConfirmationTag = 888;
    static constexpr double kSaveDelay = 0.1;

    PINViewController(std::shared_ptr<UserAccount> profile, bool isLast);

    const std::shared_ptr<UserAccount>& item() const { return item_; }
    bool isNewItem() const { return isNewItem_; }
    bool isLast() const { return isLast_; }
    const std::shared_ptr<UITextEditTableViewCell>& itemCell() const { return itemCell_; }
    const std::shared_ptr<UIImageTableViewCell>& pinCell() const { return pinCell_; }
    const std::shared_ptr<ItemTableViewCell>& enableResetPasswordCell() const {
        return enableResetPasswordCell_;
    }
    // The delete button, none when the profile may not be deleted here.
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }
    // The alert shown last by this screen (a prompt or its error), while it is up.
    std::shared_ptr<platform::AlertView> shownAlert() const { return shownAlert_.lock(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void backButtonClick() override;
    void saveButtonClick();
    void deleteButtonClick();
    void saveAccount();
    void save();
    void deleteAccount();
    void saveiCloud();
    void iCloudButtonTap();
    void checkiCloud() {}
    void showEditPasswordMessage();
    void showDeletePasswordMessage();
    void showErrorPasswordMessageWithTag(int tag);
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&,
                                                                    int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&,
                                                            int section) override;
    std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView&,
                                                                    int section) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::TableView&,
                                                            int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<UserAccountSyncLogic> logic() const;
    void showPasswordPrompt(int tag, std::optional<std::string> title,
                            std::optional<std::string> message);
    bool mayBeDeleted() const;

    std::unique_ptr<PINLogic> pinLogic_;
    std::shared_ptr<UserAccount> item_;
    std::shared_ptr<UITextEditTableViewCell> itemCell_;
    std::shared_ptr<UIImageTableViewCell> pinCell_;
    std::shared_ptr<ItemTableViewCell> enableResetPasswordCell_;
    std::shared_ptr<platform::View> headerView_;
    bool isNewItem_ = false;
    bool isLast_ = false;
    std::shared_ptr<platform::View> footerView_;
    std::shared_ptr<platform::Button> deleteButton_;
    std::weak_ptr<platform::AlertView> shownAlert_;
};

class ChangePasswordViewController : public UIBaseTableViewController {
public:
    explicit ChangePasswordViewController(std::shared_ptr<UserAccount> profile);

    const std::shared_ptr<UITextEditTableViewCell>& passwordCell() const { return passwordCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& confirmCell() const { return confirmCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& oldPasswordCell() const {
        return oldPasswordCell_;
    }

    void viewDidLoad() override;
    void saveButtonClick();

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 3; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;

private:
    std::unique_ptr<PINLogic> pinLogic_;
    std::shared_ptr<UserAccount> item_;
    std::shared_ptr<UITextEditTableViewCell> passwordCell_;
    std::shared_ptr<UITextEditTableViewCell> confirmCell_;
    std::shared_ptr<UITextEditTableViewCell> oldPasswordCell_;
};

} // namespace ledrix
