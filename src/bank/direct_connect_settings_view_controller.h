// The Direct Connect settings of one account: the bank (from the bank search), the sign-on name
// and password at that bank, the bank account the account of the books mirrors (from the accounts
// that discovery finds there), the date from which statements are downloaded, and the switch.
// Opened from the account screen it hands the edited connection back to its delegate as an
// AccountDirectConnectSetup (nothing on cancel); opened from the accounts tab (`withChangeCash`)
// the user also picks the account of the books, and Save stores the connection in it at once.
//
//   auto settings = std::make_shared<DirectConnectSettingsViewController>(
//       account, bank, bankAccount, fromDate, useDirectConnect);
//   settings->setDelegate(accountScreen);
//   navigation->pushViewController(settings, true);
//
// Design notes:
//  1. Discovery never runs on the main thread: the account list and the automatic lookup after a
//     bank is chosen ask the bank on a worker behind the wait window. A result is used only when
//     the bank, the sign-on name and the password are still those it was asked with; otherwise
//     it is dropped.
//  2. The privacy page and the help page are settings of the installation
//     (kDirectConnectPrivacyAddressKey, kDirectConnectHelpAddressKey): a label or button whose
//     address is not set is not shown.
//  3. The password goes back to the caller with the result; the account logic keeps it in the
//     keychain only.
#pragma once

#include "bank/ofx_account.h"
#include "bank/ofx_bank_info.h"

#include "transactions/account_screen_services.h"

#include "ui/base_view_controller.h"
#include "ui/edit_cells.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AlertViewDelegate;
class Button;
class Label;
class TextField;
} // namespace platform

namespace ledrix {

class Balance;

// The user-defaults key of the privacy page's address ("" or absent: no privacy row).
inline constexpr const char* kDirectConnectPrivacyAddressKey = "directConnectPrivacyAddress";

// Conversions between the bank download's records and the account form's connection.
AccountFormBankInfo accountFormBankInfo(const OfxBankInfo& bank);
AccountFormOfxAccount accountFormOfxAccount(const OfxAccount& account);
std::shared_ptr<OfxBankInfo> ofxBankInfoFromForm(const AccountFormBankInfo& form);
std::optional<OfxAccount> ofxAccountFromForm(const AccountFormOfxAccount& form);

// Account discovery on a worker; `done` runs on the main queue with the accounts, or none and the
// error.
void discoverBankAccountsInBackground(
    const OfxBankInfo& bank,
    std::function<void(std::optional<std::vector<OfxAccount>>, std::optional<DirectConnectError>)>
        done);

class DirectConnectSettingsViewController : public UIBaseTableViewController,
                                            public UIBaseViewControllerDelegate,
                                            public platform::TextFieldDelegate {
public:
    DirectConnectSettingsViewController(std::shared_ptr<Balance> cashFlow,
                                        std::shared_ptr<OfxBankInfo> bankInfo,
                                        std::optional<OfxAccount> ofxAccount,
                                        std::optional<platform::Date> ofxUpdateFromDate,
                                        bool useDirectConnect);

    bool withChangeCash() const { return withChangeCash_; }
    void setWithChangeCash(bool change) { withChangeCash_ = change; }
    bool testModeOn() const { return testModeOn_; }
    void setTestModeOn(bool on) { testModeOn_ = on; }

    const std::shared_ptr<Balance>& cashFlow() const { return cashFlow_; }
    const std::shared_ptr<OfxBankInfo>& bankInfo() const { return bankInfo_; }
    const std::optional<OfxAccount>& ofxAccount() const { return ofxAccount_; }
    const std::optional<platform::Date>& ofxUpdateFromDate() const { return ofxUpdateFromDate_; }
    bool useDirectConnect() const { return useDirectConnect_; }
    bool firstUseDirectConnect() const { return firstUseDirectConnect_; }
    const std::shared_ptr<UITextEditTableViewCell>& userNameCell() const { return userNameCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& passwordCell() const { return passwordCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& updateFromDateCell() const {
        return updateFromDateCell_;
    }
    const std::shared_ptr<UISwitchTableViewCell>& useDirectConnectCell() const {
        return useDirectConnectCell_;
    }
    const std::shared_ptr<platform::Label>& privacyLabel() const { return privacyLabel_; }
    const std::shared_ptr<platform::Button>& helpButton() const { return helpButton_; }
    // Whether an automatic account lookup is running.
    bool isLookingUpAccounts() const { return lookupRunning_; }

    void setFromDateItem(std::optional<platform::Date> date);
    void saveButtonClick();
    void closeButtonClick();
    // The checks of Save, in order, each with its alert; all pass with the switch off.
    bool checkData();
    // The test mode's connection check: the bank and sign-on checks, then discovery.
    void testButtonClick();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    // The date field: a tap opens the date editor, never a keyboard; its clear button clears.
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    bool textFieldShouldClear(platform::TextField& field) override;

private:
    enum class Row { CashFlow, Bank, User, Password, Account, Date, Switch };
    Row rowAt(const platform::IndexPath& path) const;
    std::vector<std::vector<Row>> sections() const;
    bool checkCashFlow();
    bool checkBankInfo(bool silent);
    bool checkUserName(bool silent);
    bool checkPassword(bool silent);
    bool checkOfxAccount();
    bool checkLastUpdateDate();
    void showEmptyItemAlert(const std::string& rowTitle,
                            const std::shared_ptr<platform::TextField>& field = nullptr);
    void showCashFlow();
    void showBankInfo();
    void showOfxAccount();
    void tryGetNewBankInfo();
    void openAccountList();
    void closeController();
    void layoutFooter();

    std::shared_ptr<Balance> cashFlow_;
    std::shared_ptr<OfxBankInfo> bankInfo_;
    std::optional<OfxAccount> ofxAccount_;
    std::optional<platform::Date> ofxUpdateFromDate_;
    bool useDirectConnect_ = false;
    bool firstUseDirectConnect_ = false;
    bool withChangeCash_ = false;
    bool testModeOn_ = false;
    bool lookupRunning_ = false;
    bool loaded_ = false;

    std::shared_ptr<UIImageTableViewCell> cashFlowCell_;
    std::shared_ptr<UITextEditTableViewCell> bankNameCell_, userNameCell_, passwordCell_,
        ofxAccountCell_, updateFromDateCell_;
    std::shared_ptr<UISwitchTableViewCell> useDirectConnectCell_;
    std::shared_ptr<platform::Label> privacyLabel_;
    std::shared_ptr<platform::Button> helpButton_;
    std::shared_ptr<platform::Button> testButton_;
    std::shared_ptr<platform::AlertViewDelegate> testAlertDelegate_;
};

// The accounts discovery finds at a bank; a tap hands the OfxAccount to the delegate. A failure
// goes to the error handler and hands std::optional<OfxAccount>() to the delegate.
class AccountListViewController : public UIBaseTableViewController {
public:
    explicit AccountListViewController(std::shared_ptr<OfxBankInfo> bankInfo);
    const std::shared_ptr<OfxBankInfo>& bankInfo() const { return bankInfo_; }
    const std::vector<OfxAccount>& accounts() const { return accounts_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        return static_cast<int>(accounts_.size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<OfxBankInfo> bankInfo_;
    std::vector<OfxAccount> accounts_;
    bool started_ = false;
};

// The nine account types by name; hands the chosen type code (std::int32_t) to the delegate.
// No screen opens it.
class AccountTypeListViewController : public UIBaseTableViewController {
public:
    AccountTypeListViewController();
    static const std::vector<std::pair<std::int32_t, std::string>>& accountTypes();
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
};

// Installs the settings screen's maker in the account screen services.
void registerDirectConnectSettingsScreen();

} // namespace ledrix
