/*
 * Runs the settings screen that links an account to its bank's online service, together with the
 * two lists it draws on: the accounts found at the bank and the account types. The settings screen
 * opens the bank search, the account list, the date editor and the account picker, and takes their
 * answers in one delegate method that tells them apart by the sender's type. Account lookups run
 * on a background queue and come back on the main queue, where callbacks hold their screen weakly.
 * Save checks the rows, hands an AccountDirectConnectSetup to the delegate and, where the account
 * itself can be picked here, stores it too. Form structs carry the data in and out through the
 * conversion functions near the top.
 */
#include "bank/direct_connect_settings_view_controller.h"

#include "bank/bank_search_view_controller.h"
#include "bank/exceptions_handler.h"

#include "transactions/select_balance_list_view_controller.h"

#include "lists/icon_images.h"
#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/date_time_edit.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

#include <algorithm>

namespace ledrix {
namespace {

// Put into the user name and the password field when the demo bank is chosen and the field is
// still empty; typed text stays. With both fields filled, the account lookup can start right away.
constexpr const char* kDemoSignOnText = "Pqzx";

// Null when there is no app delegate, no data provider or no logic for balances, so callers test
// the result and skip their step.
std::shared_ptr<BalanceLogic> settingsBalanceLogic() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto store = app ? app->dataProvider() : nullptr;
    return store ? store->getLogicForType<Balance>() : nullptr;
}

void settingsShowWaitWindow() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(kWaitViewTypeLoadData);
}

void settingsHideWaitWindow() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
}

// Replaces just the first "%@" of the localized text; a text without the mark comes back
// unchanged. For example "Enter %@" with "Bank" gives "Enter Bank".
std::string settingsFormat(const std::string& key, const std::string& argument) {
    std::string text = localizedString(key);
    if (const auto mark = text.find("%@"); mark != std::string::npos)
        text.replace(mark, 2, argument);
    return text;
}

// An unset key gives "", which viewDidLoad takes as the sign to build no privacy label.
std::string settingsPrivacyAddress() {
    return platform::UserDefaults::standardUserDefaults()
        ->stringForKey(kDirectConnectPrivacyAddressKey)
        .value_or("");
}

// A row showing a chosen bank or bank account: its text ends before the disclosure indicator.
class DirectConnectChoiceCell : public UITextEditTableViewCell {
public:
    using UITextEditTableViewCell::UITextEditTableViewCell;
    // The base class lays the field out first, then its right end is cut back to 16 points before
    // the content's edge. With a content width of 320 the limit is 304, so a field at x 120 and
    // 200 wide shrinks to 184. A field that starts beyond the limit gets width 0, not a negative
    // one.
    void layoutSubviews() override {
        UITextEditTableViewCell::layoutSubviews();
        platform::Rect field = textField()->frame();
        const double right = contentView()->bounds().size.width - 16;
        if (field.origin.x + field.size.width > right) {
            field.size.width = std::max(0.0, right - field.origin.x);
            textField()->setFrame(field);
        }
    }
};

// The test mode's success alert: its OK closes the settings screen.
class SettingsCloseAfterAlert : public platform::AlertViewDelegate {
public:
    explicit SettingsCloseAfterAlert(std::weak_ptr<DirectConnectSettingsViewController> screen)
        : screen_(std::move(screen)) {}
    // The button index is ignored: whichever button ends the alert closes the screen, provided the
    // screen still exists.
    void alertViewClickedButtonAtIndex(platform::AlertView&, int) override {
        if (const auto screen = screen_.lock())
            screen->closeButtonClick();
    }

private:
    // Weak because the screen owns this delegate through testAlertDelegate_; a strong pointer back
    // would make a cycle and keep both alive.
    std::weak_ptr<DirectConnectSettingsViewController> screen_;
};

} // namespace

// The counterpart of ofxBankInfoFromForm. A field added to one of the two must be added to the
// other, or it is lost between saving the setup and opening the screen with it again.
AccountFormBankInfo accountFormBankInfo(const OfxBankInfo& bank) {
    AccountFormBankInfo form;
    form.bankName = bank.bankName;
    form.fiId = bank.fiId;
    form.fiOrg = bank.fiOrg;
    form.fiUrl = bank.fiUrl;
    form.fiBrokerId = bank.fiBrokerId;
    form.ofxAppId = bank.ofxAppId;
    form.ofxAppVersion = bank.ofxAppVersion;
    form.ofxUser = bank.ofxUser;
    form.ofxPassword = bank.ofxPassword;
    return form;
}

AccountFormOfxAccount accountFormOfxAccount(const OfxAccount& account) {
    AccountFormOfxAccount form;
    form.serviceType = account.serviceType;
    form.accountId = account.accountId;
    form.accountType = account.accountType;
    form.bankId = account.bankId;
    form.brokerId = account.brokerId;
    form.description = account.description;
    return form;
}

// An empty bank name stands for "no bank" and gives null, which the settings screen's constructor
// counts towards a first use. A form that matches the demo bank in both address and name gives the
// shared demo record with the form's sign-on written into it; other forms give a new record.
std::shared_ptr<OfxBankInfo> ofxBankInfoFromForm(const AccountFormBankInfo& form) {
    if (form.bankName.empty())
        return nullptr;
    const auto demo = OfxBankInfo::demoBankInfo();
    // The demo bank is one shared record; choosing it again keeps the chosen bank account.
    if (demo && demo->fiUrl == form.fiUrl && demo->bankName == form.bankName) {
        demo->ofxUser = form.ofxUser;
        demo->ofxPassword = form.ofxPassword;
        return demo;
    }
    auto bank = std::make_shared<OfxBankInfo>();
    bank->bankName = form.bankName;
    bank->fiId = form.fiId;
    bank->fiOrg = form.fiOrg;
    bank->fiUrl = form.fiUrl;
    bank->fiBrokerId = form.fiBrokerId;
    // An empty application id or version in the form leaves the value a new OfxBankInfo starts
    // with, instead of blanking it.
    if (!form.ofxAppId.empty())
        bank->ofxAppId = form.ofxAppId;
    if (!form.ofxAppVersion.empty())
        bank->ofxAppVersion = form.ofxAppVersion;
    bank->ofxUser = form.ofxUser;
    bank->ofxPassword = form.ofxPassword;
    return bank;
}

// Service type 0 marks a form without an account. The result is then nullopt, not an account with
// blank fields, so the screen's tests for a chosen account work.
std::optional<OfxAccount> ofxAccountFromForm(const AccountFormOfxAccount& form) {
    if (form.serviceType == 0)
        return std::nullopt;
    OfxAccount account;
    account.serviceType = form.serviceType;
    account.accountId = form.accountId;
    account.accountType = form.accountType;
    account.bankId = form.bankId;
    account.brokerId = form.brokerId;
    account.description = form.description;
    return account;
}

// Returns at once and calls `done` later on the main queue, so the callback may touch views. No
// accounts value means the lookup gave no answer, perhaps with an error; an empty vector means the
// bank answered without accounts. A started lookup can't be cancelled here, so callers must allow
// for their screen being gone.
void discoverBankAccountsInBackground(
    const OfxBankInfo& bank,
    std::function<void(std::optional<std::vector<OfxAccount>>, std::optional<DirectConnectError>)>
        done) {
    // The bank is captured by value: the background thread works on its own copy while the main
    // thread may go on changing the record.
    platform::Queue::global().async([bank, done = std::move(done)] {
        std::optional<DirectConnectError> error;
        auto accounts = OfxAccount::getAccountsInfo(bank, &error);
        platform::Queue::main().async([done, accounts = std::move(accounts),
                                       error = std::move(error)] { done(accounts, error); });
    });
}

// --- DirectConnectSettingsViewController ---------------------------------------------------------

DirectConnectSettingsViewController::DirectConnectSettingsViewController(
    std::shared_ptr<Balance> cashFlow, std::shared_ptr<OfxBankInfo> bankInfo,
    std::optional<OfxAccount> ofxAccount, std::optional<platform::Date> ofxUpdateFromDate,
    bool useDirectConnect)
    : UIBaseTableViewController(1, 0), cashFlow_(std::move(cashFlow)),
      bankInfo_(std::move(bankInfo)), ofxAccount_(std::move(ofxAccount)),
      ofxUpdateFromDate_(ofxUpdateFromDate) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("DirectConnectTitle"));
    // Tests the members, since the constructor's arguments have been moved from by now. With no
    // bank, no bank account and no date it is a first use: the passed useDirectConnect is ignored,
    // Direct Connect counts as on, and sections() leaves out the switch row.
    firstUseDirectConnect_ = !bankInfo_ && !ofxAccount_ && !ofxUpdateFromDate_;
    useDirectConnect_ = firstUseDirectConnect_ ? true : useDirectConnect;
}

void DirectConnectSettingsViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto self =
        std::static_pointer_cast<DirectConnectSettingsViewController>(shared_from_this());
    // The buttons built below belong to the screen, so their actions hold it weakly; a strong
    // capture would keep the screen alive through its own buttons. shared_from_this needs a shared
    // owner, which is why this is done here and not in the constructor.
    const std::weak_ptr<DirectConnectSettingsViewController> weakSelf = self;
    // Test mode tries a connection and stores nothing, so it gets a Close button in place of
    // Cancel and Save.
    if (testModeOn_) {
        auto close = UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24},
                                                          localizedString("CloseButtonTitle"));
        close->addAction(
            [weakSelf](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    screen->closeButtonClick();
            },
            platform::ControlEventTouchUpInside);
        setLeftButton(close);
    } else {
        setCancelAndSaveButtons(self, &DirectConnectSettingsViewController::closeButtonClick,
                                &DirectConnectSettingsViewController::saveButtonClick);
    }

    const platform::Font bold = platform::Font::boldSystemFontOfSize(17);
    // Builds a titled text row. With `choice` set it uses the cell that keeps its text clear of
    // the disclosure indicator, for rows whose value is picked on another screen.
    auto textCell = [&bold](const std::string& key, bool choice = false) {
        auto cell = choice ? std::make_shared<DirectConnectChoiceCell>("DirectConnectChoiceCell")
                           : std::make_shared<UITextEditTableViewCell>("DirectConnectCell");
        cell->setTextString(localizedString(key));
        cell->textLabel()->setFont(bold);
        return cell;
    };
    bankNameCell_ = textCell("BankCellTitle", true);
    // The field must not take touches: a tap then falls through to the row and opens the bank
    // search instead of the keyboard. The bank account row does the same.
    bankNameCell_->textField()->setUserInteractionEnabled(false);
    bankNameCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    userNameCell_ = textCell("UserCellTitle");
    userNameCell_->textField()->setAutocapitalizationType(
        platform::TextAutocapitalizationType::None);
    userNameCell_->textField()->setAutocorrectionType(platform::TextAutocorrectionType::No);
    passwordCell_ = textCell("PasswordCellTitle");
    passwordCell_->textField()->setSecureTextEntry(true);
    passwordCell_->textField()->setAutocorrectionType(platform::TextAutocorrectionType::No);
    ofxAccountCell_ = textCell("AccountCellTitle", true);
    ofxAccountCell_->textField()->setUserInteractionEnabled(false);
    ofxAccountCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    updateFromDateCell_ = textCell("UpdateDateCellTitle");
    // Unlike the bank and account fields this one stays touchable, because its clear button must
    // work. The screen, as the field's delegate, turns a tap on the text into opening the date
    // editor.
    updateFromDateCell_->textField()->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self));
    useDirectConnectCell_ = std::make_shared<UISwitchTableViewCell>("DirectConnectSwitchCell");
    useDirectConnectCell_->textLabel()->setText(localizedString("UseDirectConnectCellTitle"));
    useDirectConnectCell_->textLabel()->setFont(bold);
    // Built even when its row is not shown, since checkData and saveButtonClick read the switch.
    // On a first use it is on, so the full checks apply.
    useDirectConnectCell_->setOn(useDirectConnect_);
    cashFlowCell_ = std::make_shared<UIImageTableViewCell>("DirectConnectCashFlowCell");
    cashFlowCell_->setPlaceholder(localizedString("CashFlowCellName"));
    cashFlowCell_->setClearButtonHidden(true);
    cashFlowCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);

    // The privacy page and the help page, when the installation names them.
    const std::string privacy = settingsPrivacyAddress();
    if (!privacy.empty() && !testModeOn_) {
        privacyLabel_ = std::make_shared<platform::Label>(platform::Rect{});
        privacyLabel_->setText(localizedString("PrivacyTitle"));
        privacyLabel_->setBackgroundColor(platform::Color::clearColor());
        privacyLabel_->setTextAlignment(platform::TextAlignment::Center);
        privacyLabel_->setTextColor(platform::Color::whiteColor());
        privacyLabel_->setFont(UIConfiguration::systemCopyrightFont());
        // A label ignores touches by default, and its subviews then get none either; without this
        // the button laid over the text would not react.
        privacyLabel_->setUserInteractionEnabled(true);
        auto privacyButton = std::make_shared<platform::Button>(platform::Rect{});
        // The button starts with no size and grows with the label once layoutFooter gives the
        // label its frame.
        privacyButton->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                                           platform::ViewAutoresizingFlexibleHeight);
        privacyButton->addAction(
            [privacy](platform::Control&) {
                platform::Application::sharedApplication().openURL(privacy);
            },
            platform::ControlEventTouchUpInside);
        privacyLabel_->addSubview(privacyButton);
        view()->addSubview(privacyLabel_);
    }
    const std::string help = directConnectHelpAddress();
    if (!help.empty() && !testModeOn_) {
        helpButton_ = platform::Button::buttonWithType(platform::ButtonType::InfoLight);
        helpButton_->addAction(
            [help](platform::Control&) {
                platform::Application::sharedApplication().openURL(help);
            },
            platform::ControlEventTouchUpInside);
        view()->addSubview(helpButton_);
    }
    if (testModeOn_) {
        tableView()->setScrollEnabled(false);
        const double width = tableView()->bounds().size.width;
        auto header = std::make_shared<platform::Label>(platform::Rect{0, 0, width, 60});
        header->setBackgroundColor(platform::Color::clearColor());
        header->setTextColor(platform::Color::whiteColor());
        header->setFont(platform::Font::boldSystemFontOfSize(14));
        header->setTextAlignment(platform::TextAlignment::Center);
        header->setNumberOfLines(0);
        header->setText(localizedString("TestConnectionMessageText"));
        tableView()->setTableHeaderView(header);
        auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, width, 60});
        testButton_ = UIConfiguration::buttonIPadWithFrame({10, 10, width - 20, 40},
                                                           localizedString("TestButtonTitle"));
        testButton_->addAction(
            [weakSelf](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    screen->testButtonClick();
            },
            platform::ControlEventTouchUpInside);
        footer->addSubview(testButton_);
        tableView()->setTableFooterView(footer);
    }
    layoutFooter();

    platform::Analytics::shared().logEvent("Preference Direct Connect");

    // First use from the account screen: download from the day after the newest transaction.
    if (cashFlow_ && !bankInfo_ && !ofxAccount_ && !ofxUpdateFromDate_) {
        if (const auto logic = settingsBalanceLogic())
            if (const auto last = logic->getDateLastTransactions(*cashFlow_)) {
                // The date becomes midnight of the day after the newest transaction: 10 March
                // 15:30 goes back to 10 March 00:00 and on to 11 March 00:00. Adding a calendar
                // day rather than 24 hours keeps this right when the clocks change.
                platform::DateComponents oneDay;
                oneDay.day = 1;
                auto next = platform::Calendar::currentCalendar().dateByAddingComponents(
                    oneDay, platform::Calendar::currentCalendar().startOfDayForDate(*last));
                // If the newest transaction is from today, or later, the next day lies in the
                // future, which checkLastUpdateDate would refuse; the present moment is used
                // instead, and setFromDateItem below cuts it to the start of today.
                const platform::Date now = platform::Date::now();
                if (!next || *next > now)
                    next = now;
                ofxUpdateFromDate_ = next;
            }
    }
    // The values are filled in after the rows exist, because showOfxAccount and showBankInfo use
    // their cells without testing for null.
    showOfxAccount();
    showBankInfo();
    if (bankInfo_) {
        userNameCell_->textField()->setText(bankInfo_->ofxUser);
        passwordCell_->textField()->setText(bankInfo_->ofxPassword);
    }
    setFromDateItem(ofxUpdateFromDate_);
    showCashFlow();
    // Set last: saveButtonClick does nothing until this is true, so it can't read cells that are
    // not built yet.
    loaded_ = true;
}

// Places the footer again, since the view's bounds can differ from those at load time.
void DirectConnectSettingsViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    layoutFooter();
}

// Places the privacy label and the help button along the bottom edge; either may be missing. Their
// position depends on the bounds alone, so calling it repeatedly does no harm.
void DirectConnectSettingsViewController::layoutFooter() {
    const platform::Rect bounds = view()->bounds();
    if (privacyLabel_)
        privacyLabel_->setFrame({0, bounds.size.height - 28, bounds.size.width, 20});
    if (helpButton_) {
        // Centres the button on the label's middle line. With a height of 480 the label runs from
        // 452 to 472, so its middle is 462; a button 20 high is placed at 452.
        const platform::Size size = helpButton_->frame().size;
        helpButton_->setFrame({bounds.size.width - 32,
                               bounds.size.height - 28 + 10 - size.height / 2, size.width,
                               size.height});
    }
}

// Can run before viewDidLoad, when it does nothing; viewDidLoad calls it once the cell exists.
// Without an account the text is emptied, and checkCashFlow relies on that to name the row by its
// placeholder.
void DirectConnectSettingsViewController::showCashFlow() {
    if (!cashFlowCell_)
        return;
    if (!cashFlow_) {
        cashFlowCell_->setTextString(std::string());
        cashFlowCell_->setImageValue(nullptr);
        return;
    }
    cashFlowCell_->setImageValue(iconImageForName(cashFlow_->imageName()));
    // A credit card shows its limit less its sum: a limit of 1000 and a sum of 300 show 700. Other
    // account types show the sum itself.
    const double amount = cashFlow_->balanceType() == Balance::kCreditCard
                              ? cashFlow_->limit() - cashFlow_->sum()
                              : cashFlow_->sum();
    const auto& currency = cashFlow_->currency();
    cashFlowCell_->setTextString(
        cashFlow_->name() + ": " +
        RoundingMethods::bankingRoundingString(
            amount, currency ? std::optional<std::string>(currency->symbol()) : std::nullopt));
}

// Without a bank both texts are cleared. The address goes into the detail label, which not every
// cell style has, hence the test.
void DirectConnectSettingsViewController::showBankInfo() {
    bankNameCell_->textField()->setText(bankInfo_ ? bankInfo_->bankName : std::string());
    if (const auto& detail = bankNameCell_->detailTextLabel())
        detail->setText(bankInfo_ ? bankInfo_->fiUrl : std::string());
}

void DirectConnectSettingsViewController::showOfxAccount() {
    ofxAccountCell_->textField()->setText(ofxAccount_ ? ofxAccount_->getAccountDisplayName()
                                                      : std::string());
}

// The one place where the stored date and the row's text change together. No date means that
// everything is downloaded: the field then reads "all dates" and loses its clear button, as there
// is nothing left to clear. Before the cell exists just the value is kept, and viewDidLoad passes
// it in again.
void DirectConnectSettingsViewController::setFromDateItem(std::optional<platform::Date> date) {
    if (!updateFromDateCell_) {
        ofxUpdateFromDate_ = date;
        return;
    }
    const auto field = updateFromDateCell_->textField();
    if (date) {
        // The time of day is dropped, so a date picked at 14:20 counts from 00:00 of that day.
        ofxUpdateFromDate_ = platform::Calendar::currentCalendar().startOfDayForDate(*date);
        field->setText(Formatters::shared().mediumDateNoTimeString(*ofxUpdateFromDate_));
        field->setClearButtonMode(platform::TextFieldViewMode::Always);
    } else {
        ofxUpdateFromDate_.reset();
        field->setText(localizedString("AllDatesText"));
        field->setClearButtonMode(platform::TextFieldViewMode::Never);
    }
}

// The table's layout, worked out from the mode flags at each call; the row counts, rowAt and the
// tap on the date field all go by it, so they agree. With the account row shown and no first use,
// section 0 is the account, section 1 the five bank rows and section 2 the switch. Test mode has a
// single section of three rows.
std::vector<std::vector<DirectConnectSettingsViewController::Row>>
DirectConnectSettingsViewController::sections() const {
    std::vector<std::vector<Row>> list;
    if (testModeOn_)
        return {{Row::Bank, Row::User, Row::Password}};
    if (withChangeCash_)
        list.push_back({Row::CashFlow});
    list.push_back({Row::Bank, Row::User, Row::Password, Row::Account, Row::Date});
    if (!firstUseDirectConnect_)
        list.push_back({Row::Switch});
    return list;
}

int DirectConnectSettingsViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<int>(sections().size());
}

int DirectConnectSettingsViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                        int section) {
    const auto list = sections();
    if (section < 0 || section >= static_cast<int>(list.size()))
        return 0;
    return static_cast<int>(list[static_cast<std::size_t>(section)].size());
}

// Turns a position into a row kind, so the other methods needn't know which sections are shown. A
// position outside the table gives Row::Bank, which keeps the list from being read out of bounds.
DirectConnectSettingsViewController::Row
DirectConnectSettingsViewController::rowAt(const platform::IndexPath& path) const {
    const auto list = sections();
    if (path.section < 0 || path.section >= static_cast<int>(list.size()))
        return Row::Bank;
    const auto& rows = list[static_cast<std::size_t>(path.section)];
    if (path.row < 0 || path.row >= static_cast<int>(rows.size()))
        return Row::Bank;
    return rows[static_cast<std::size_t>(path.row)];
}

// Hands out the cells built in viewDidLoad instead of making new ones. The typed user name and
// password live in those cells, so they survive each reloadData.
std::shared_ptr<platform::TableViewCell>
DirectConnectSettingsViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    switch (rowAt(path)) {
    case Row::CashFlow:
        cell = cashFlowCell_;
        break;
    case Row::Bank:
        cell = bankNameCell_;
        break;
    case Row::User:
        cell = userNameCell_;
        break;
    case Row::Password:
        cell = passwordCell_;
        break;
    case Row::Account:
        cell = ofxAccountCell_;
        break;
    case Row::Date:
        cell = updateFromDateCell_;
        break;
    case Row::Switch:
        cell = useDirectConnectCell_;
        break;
    }
    customizeCell(*cell, path);
    return cell;
}

// Opens the screen for the tapped row and takes its answer later through
// baseViewControllerItemSelected. The user and password rows do nothing here, as their fields take
// the touches themselves. Without a navigation controller the new screen is simply dropped.
void DirectConnectSettingsViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto self =
        std::static_pointer_cast<DirectConnectSettingsViewController>(shared_from_this());
    const auto navigation = navigationController();
    switch (rowAt(path)) {
    case Row::Bank: {
        // Ends editing first, so the keyboard does not stay up while the search screen comes in.
        view()->endEditing(true);
        auto search = std::make_shared<BankSearchViewController>();
        search->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self));
        if (navigation)
            navigation->pushViewController(search, true);
        break;
    }
    case Row::Account:
        openAccountList();
        break;
    case Row::Date: {
        // "All dates" becomes today before the editor opens, so the editor has a date to start
        // from and the row shows the same one.
        if (!ofxUpdateFromDate_)
            setFromDateItem(platform::Date::now());
        auto editor = std::make_shared<UIDateTimeEditViewController>(ofxUpdateFromDate_);
        editor->setShowTime(false);
        // Keeps the picker within what checkLastUpdateDate accepts: no later than now.
        editor->datePicker()->setMaximumDate(platform::Date::now());
        editor->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self));
        if (navigation)
            navigation->pushViewController(editor, true);
        break;
    }
    case Row::Switch:
        useDirectConnectCell_->setOn(!useDirectConnectCell_->on(), true);
        break;
    case Row::CashFlow: {
        auto picker = std::make_shared<SelectBalanceListViewController>(0);
        picker->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self));
        if (navigation)
            navigation->pushViewController(picker, true);
        break;
    }
    case Row::User:
    case Row::Password:
        break;
    }
}

// Needs a bank, a user name and a password, checked in that order; the first one missing raises
// its alert and the list stays closed.
void DirectConnectSettingsViewController::openAccountList() {
    if (!checkBankInfo(false) || !checkUserName(false) || !checkPassword(false))
        return;
    view()->endEditing(true);
    // AccountListViewController asks the bank with the record it is given, so the sign-on from the
    // fields has to be in that record before the list is made.
    bankInfo_->ofxUser = userNameCell_->textField()->text();
    bankInfo_->ofxPassword = passwordCell_->textField()->text();
    auto list = std::make_shared<AccountListViewController>(bankInfo_);
    list->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(
        std::static_pointer_cast<DirectConnectSettingsViewController>(shared_from_this())));
    if (const auto navigation = navigationController())
        navigation->pushViewController(list, true);
}

// A tap on the date field acts as a tap on its row. The row's position is looked up because it
// moves: it is section 1, row 4 with the account section shown and section 0, row 4 without. False
// keeps the keyboard away; other fields edit normally.
bool DirectConnectSettingsViewController::textFieldShouldBeginEditing(platform::TextField& field) {
    if (updateFromDateCell_ && &field == updateFromDateCell_->textField().get()) {
        const auto list = sections();
        for (std::size_t section = 0; section < list.size(); ++section)
            for (std::size_t row = 0; row < list[section].size(); ++row)
                if (list[section][row] == Row::Date)
                    tableViewDidSelectRowAtIndexPath(
                        *tableView(), {static_cast<int>(section), static_cast<int>(row)});
        return false;
    }
    return true;
}

// For the date field, clearing means "all dates". False stops the field from emptying itself,
// which would wipe the text setFromDateItem has just written.
bool DirectConnectSettingsViewController::textFieldShouldClear(platform::TextField& field) {
    if (updateFromDateCell_ && &field == updateFromDateCell_->textField().get()) {
        setFromDateItem(std::nullopt);
        return false;
    }
    return true;
}

// Takes the answers of the four screens opened from here. Each branch first casts the std::any to
// the exact type its sender delivers; a different type gives a null pointer and leaves the stored
// value as it was.
void DirectConnectSettingsViewController::baseViewControllerItemSelected(
    UIBaseViewController& sender, const std::any& item) {
    if (dynamic_cast<BankSearchViewController*>(&sender)) {
        const auto* chosen = std::any_cast<std::shared_ptr<OfxBankInfo>>(&item);
        if (!chosen || !*chosen)
            return;
        // A bank account belongs to the bank it was found at, so another bank drops it. Records
        // are compared by address, not by content: picking the same record again keeps the
        // account.
        if (chosen->get() != bankInfo_.get())
            ofxAccount_.reset();
        bankInfo_ = *chosen;
        if (bankInfo_->isDemoBankInfo()) {
            if (userNameCell_->textField()->text().empty())
                userNameCell_->textField()->setText(kDemoSignOnText);
            if (passwordCell_->textField()->text().empty())
                passwordCell_->textField()->setText(kDemoSignOnText);
        }
        showBankInfo();
        showOfxAccount();
        tableView()->reloadData();
        // Must come after the new bank and any demo sign-on are in place, since the lookup reads
        // both and gives up when one is missing or a bank account is still set.
        tryGetNewBankInfo();
        return;
    }
    if (dynamic_cast<AccountListViewController*>(&sender)) {
        // When its lookup fails the list sends an empty std::optional instead of an OfxAccount.
        // The cast then gives null and the earlier choice stays, but the list is still closed
        // below.
        if (const auto* chosen = std::any_cast<OfxAccount>(&item)) {
            ofxAccount_ = *chosen;
            showOfxAccount();
            tableView()->reloadData();
        }
        // Pops down to this screen rather than by one step, so it ends up on top whatever lies
        // above it.
        if (const auto navigation = navigationController())
            navigation->popToViewController(
                std::static_pointer_cast<platform::ViewController>(shared_from_this()), true);
        return;
    }
    if (dynamic_cast<UIDateTimeEditViewController*>(&sender)) {
        if (const auto* date = std::any_cast<platform::Date>(&item))
            setFromDateItem(*date);
        return;
    }
    if (dynamic_cast<SelectBalanceListViewController*>(&sender)) {
        if (const auto* account = std::any_cast<std::shared_ptr<Balance>>(&item)) {
            cashFlow_ = *account;
            showCashFlow();
            tableView()->reloadData();
        }
    }
}

// Tries to fill in the bank account without being asked, right after a bank is chosen. The checks
// run silently, because the user may simply not have typed the sign-on yet. A failed lookup shows
// no alert either; the account can still be picked from its row.
void DirectConnectSettingsViewController::tryGetNewBankInfo() {
    if (ofxAccount_ || !checkBankInfo(true) || !checkUserName(true) || !checkPassword(true))
        return;
    // The sign-on goes into a copy, so a lookup the user did not ask for leaves the bank's own
    // record unchanged.
    OfxBankInfo asked = *bankInfo_;
    asked.ofxUser = userNameCell_->textField()->text();
    asked.ofxPassword = passwordCell_->textField()->text();
    // Lets the answer be matched to the bank it was asked for without keeping that bank alive. If
    // the record is gone, lock() gives null, which can't equal the bank now chosen.
    const std::weak_ptr<OfxBankInfo> askedBank = bankInfo_;
    const std::weak_ptr<DirectConnectSettingsViewController> weakSelf =
        std::static_pointer_cast<DirectConnectSettingsViewController>(shared_from_this());
    lookupRunning_ = true;
    settingsShowWaitWindow();
    discoverBankAccountsInBackground(
        asked, [weakSelf, askedBank, asked](std::optional<std::vector<OfxAccount>> accounts,
                                            std::optional<DirectConnectError>) {
            settingsHideWaitWindow();
            const auto screen = weakSelf.lock();
            if (!screen)
                return;
            screen->lookupRunning_ = false;
            // An answer for a bank or a sign-on the user has changed since is of no use.
            const bool current = screen->bankInfo_ && screen->bankInfo_ == askedBank.lock() &&
                                 screen->userNameCell_->textField()->text() == asked.ofxUser &&
                                 screen->passwordCell_->textField()->text() == asked.ofxPassword;
            if (!current || screen->ofxAccount_ || !accounts || accounts->empty())
                return;
            // With several accounts the last one is taken; for three that is the third. The user
            // can change it through the account row.
            screen->ofxAccount_ = accounts->back();
            screen->showOfxAccount();
            screen->tableView()->reloadData();
        });
}

// Names the row in the message. A given field takes the focus once the alert is gone; rows that
// are picked, not typed, pass none.
void DirectConnectSettingsViewController::showEmptyItemAlert(
    const std::string& rowTitle, const std::shared_ptr<platform::TextField>& field) {
    showBankAlertThenFocus(settingsFormat("ErrorEmptyItem", rowTitle), field);
}

// Matters just where the account can be picked here. The cell's text is empty while no account is
// set, so the alert normally names the row by its placeholder.
bool DirectConnectSettingsViewController::checkCashFlow() {
    if (!withChangeCash_ || cashFlow_)
        return true;
    const auto& text = cashFlowCell_->textString();
    showEmptyItemAlert(text && !text->empty() ? *text : cashFlowCell_->placeholder().value_or(""));
    return false;
}

// With `silent` the check just reports its result, as the automatic lookup needs; otherwise a
// missing bank also raises an alert. checkUserName and checkPassword follow the same pattern and
// send the focus to their field.
bool DirectConnectSettingsViewController::checkBankInfo(bool silent) {
    if (bankInfo_)
        return true;
    if (!silent)
        showEmptyItemAlert(bankNameCell_->textString());
    return false;
}

bool DirectConnectSettingsViewController::checkUserName(bool silent) {
    if (!userNameCell_->textField()->text().empty())
        return true;
    if (!silent) {
        showEmptyItemAlert(userNameCell_->textString(), userNameCell_->textField());
    }
    return false;
}

bool DirectConnectSettingsViewController::checkPassword(bool silent) {
    if (!passwordCell_->textField()->text().empty())
        return true;
    if (!silent) {
        showEmptyItemAlert(passwordCell_->textString(), passwordCell_->textField());
    }
    return false;
}

bool DirectConnectSettingsViewController::checkOfxAccount() {
    if (ofxAccount_)
        return true;
    showEmptyItemAlert(ofxAccountCell_->textString());
    return false;
}

// No date passes, since it stands for all dates. The present moment itself is still accepted; a
// later one is refused with an alert.
bool DirectConnectSettingsViewController::checkLastUpdateDate() {
    if (!ofxUpdateFromDate_ || *ofxUpdateFromDate_ <= platform::Date::now())
        return true;
    UICustomAlertView::showAlertWithMessage(localizedString("ErrorIncorrectDate"));
    view()->endEditing(true);
    return false;
}

// With the switch off nothing else has to be filled in, so a half-finished setup can still be
// saved as unused. Otherwise the checks run in the order of the rows and stop at the first
// failure, so the user sees one alert at a time.
bool DirectConnectSettingsViewController::checkData() {
    if (useDirectConnectCell_ && !useDirectConnectCell_->on())
        return true;
    return checkCashFlow() && checkBankInfo(false) && checkUserName(false) &&
           checkPassword(false) && checkOfxAccount() && checkLastUpdateDate();
}

// Nothing is stored unless the checks pass. After that the setup goes to the delegate first, then
// into the account if it was picked on this screen, and the screen closes last.
void DirectConnectSettingsViewController::saveButtonClick() {
    if (!loaded_ || !checkData())
        return;
    useDirectConnect_ = useDirectConnectCell_->on();
    // The bank may be missing here, as checkData lets a switched-off setup through; the form's
    // bank and account parts then keep their defaults.
    if (bankInfo_) {
        bankInfo_->ofxUser = userNameCell_->textField()->text();
        bankInfo_->ofxPassword = passwordCell_->textField()->text();
    }
    AccountDirectConnectSetup setup;
    setup.useDirectConnect = useDirectConnect_;
    if (bankInfo_)
        setup.bankInfo = accountFormBankInfo(*bankInfo_);
    if (ofxAccount_)
        setup.ofxAccount = accountFormOfxAccount(*ofxAccount_);
    setup.ofxUpdateFromDate = ofxUpdateFromDate_;
    if (delegate())
        notifyItemSelected(setup);
    if (withChangeCash_ && cashFlow_)
        if (const auto logic = settingsBalanceLogic()) {
            // The form starts from the account's present values, so that just the Direct Connect
            // fields differ when it is saved. A new field of AccountFormValues has to be copied
            // here as well, or the save would carry its default.
            AccountFormValues form;
            form.name = cashFlow_->name();
            form.imageName = cashFlow_->imageName();
            form.description = cashFlow_->description();
            form.currency = cashFlow_->currency();
            form.sum = cashFlow_->sum();
            form.limit = cashFlow_->limit();
            form.isNewItem = false;
            form.incomeCategoryArray = cashFlow_->incomeCategoryArray();
            form.outcomeCategoryArray = cashFlow_->outcomeCategoryArray();
            form.useReconcile = cashFlow_->useReconcile();
            form.useDirectConnect = setup.useDirectConnect;
            form.ofxBankInfo = setup.bankInfo;
            form.ofxAccount = setup.ofxAccount;
            form.ofxUpdateFromDate = setup.ofxUpdateFromDate;
            logic->saveObject(cashFlow_, form);
        }
    view()->endEditing(true);
    closeController();
}

// Tells the delegate with an empty std::any, where a save sends an AccountDirectConnectSetup, so
// the delegate can tell that the screen was left without a setup.
void DirectConnectSettingsViewController::closeButtonClick() {
    view()->endEditing(true);
    if (delegate())
        notifyItemSelected(std::any());
    closeController();
}

// Undoes the way the screen was shown. Without a navigation controller its parent dismisses it; as
// the first screen of a navigation controller there is nothing to pop to, so the whole controller
// is dismissed; otherwise it was pushed and is popped.
void DirectConnectSettingsViewController::closeController() {
    const auto navigation = navigationController();
    if (!navigation) {
        if (const auto presenter = parentViewController())
            presenter->dismissModalViewControllerAnimated(true);
        return;
    }
    if (!navigation->viewControllers().empty() &&
        navigation->viewControllers().front().get() == this)
        navigation->dismissModalViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

// Test mode's check of a connection: it looks up the accounts with the typed sign-on, which goes
// into a copy so the bank's record stays as it is. At least one account found counts as success.
void DirectConnectSettingsViewController::testButtonClick() {
    if (!checkBankInfo(false) || !checkUserName(false) || !checkPassword(false))
        return;
    OfxBankInfo asked = *bankInfo_;
    asked.ofxUser = userNameCell_->textField()->text();
    asked.ofxPassword = passwordCell_->textField()->text();
    const std::weak_ptr<DirectConnectSettingsViewController> weakSelf =
        std::static_pointer_cast<DirectConnectSettingsViewController>(shared_from_this());
    settingsShowWaitWindow();
    discoverBankAccountsInBackground(asked, [weakSelf](
                                                std::optional<std::vector<OfxAccount>> accounts,
                                                std::optional<DirectConnectError> error) {
        settingsHideWaitWindow();
        const auto screen = weakSelf.lock();
        if (!screen)
            return;
        if (accounts && !accounts->empty()) {
            // Kept in a member so that the delegate outlives this callback; the user answers the
            // alert only after the callback has returned.
            screen->testAlertDelegate_ = std::make_shared<SettingsCloseAfterAlert>(weakSelf);
            UICustomAlertView::showAlertWithMessage(
                localizedString("TestConnectionCompliteMessageText"), screen->testAlertDelegate_);
            return;
        }
        // The reason is added when the lookup gave no list but did give an error. A bank that
        // answers with an empty list gets the plain failure text.
        std::string text = localizedString("TestConnectionFailMessageText");
        if (!accounts && error)
            text += "\r\n" + error->localizedDescription;
        UICustomAlertView::showAlertWithMessage(text);
    });
}

// --- AccountListViewController -------------------------------------------------------------------

AccountListViewController::AccountListViewController(std::shared_ptr<OfxBankInfo> bankInfo)
    : UIBaseTableViewController(1, 0), bankInfo_(std::move(bankInfo)) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("AccountCellTitle"));
}

void AccountListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
}

// Starts the lookup when the list is on screen, so the wait window comes up over it. The table
// stays empty until the answer arrives.
void AccountListViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    // The method runs again each time the list comes back into view; started_ limits it to one
    // lookup per screen. Without a bank there is nothing to ask.
    if (started_ || !bankInfo_)
        return;
    started_ = true;
    settingsShowWaitWindow();
    const std::weak_ptr<AccountListViewController> weakSelf =
        std::static_pointer_cast<AccountListViewController>(shared_from_this());
    discoverBankAccountsInBackground(
        *bankInfo_, [weakSelf](std::optional<std::vector<OfxAccount>> accounts,
                               std::optional<DirectConnectError> error) {
            settingsHideWaitWindow();
            const auto screen = weakSelf.lock();
            if (!screen)
                return; // the list was left meanwhile
            if (!accounts) {
                if (error)
                    ExceptionsHandler::handleError(*error);
                // Tells the delegate that there is no account to choose. The settings screen keeps
                // its earlier account on this answer and closes the list.
                screen->notifyItemSelected(std::optional<OfxAccount>());
                return;
            }
            screen->accounts_ = std::move(*accounts);
            screen->tableView()->reloadData();
        });
}

std::shared_ptr<platform::TableViewCell>
AccountListViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                          const platform::IndexPath& path) {
    auto cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Subtitle,
                                                      "OfxAccountCell");
    customizeCell(*cell, path);
    // A position past the end leaves the cell blank instead of reading outside the vector.
    if (path.row >= 0 && path.row < static_cast<int>(accounts_.size())) {
        const OfxAccount& account = accounts_[static_cast<std::size_t>(path.row)];
        // A bank names its accounts by a masked number whose last digits tell them apart: the
        // name shrinks to fit the row rather than lose its end.
        cell->textLabel()->setText(account.getAccountDisplayName());
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->textLabel()->setMinimumFontSize(10);
        cell->detailTextLabel()->setText(account.getAccountTypeName());
    }
    return cell;
}

// Reports the account but does not close the list; the settings screen does that when it takes the
// answer. AccountTypeListViewController, by contrast, closes itself.
void AccountListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row >= 0 && path.row < static_cast<int>(accounts_.size()))
        notifyItemSelected(accounts_[static_cast<std::size_t>(path.row)]);
}

// --- AccountTypeListViewController ---------------------------------------------------------------

AccountTypeListViewController::AccountTypeListViewController() : UIBaseTableViewController(0, 0) {
    setHidesBottomBarWhenPushed(true);
}

// The pairs of type code and shown name, in the order of the rows. They are built once, at the
// first call, and shared from then on. The names come from OfxAccount itself, so this list and the
// account rows use the same wording.
const std::vector<std::pair<std::int32_t, std::string>>&
AccountTypeListViewController::accountTypes() {
    static const std::vector<std::pair<std::int32_t, std::string>> types = [] {
        std::vector<std::pair<std::int32_t, std::string>> list;
        // The order here is the order on screen, not that of the codes: row 2 shows code 4 and row
        // 3 shows code 3.
        for (const std::int32_t code : {1, 2, 4, 3})
            list.emplace_back(
                code, OfxAccount::initBankingAccount("", code, "", "").getAccountTypeName());
        list.emplace_back(5, OfxAccount::initCreditCardAccount("", "").getAccountTypeName());
        // An investment account is made first and its type code then overwritten, so that
        // getAccountTypeName names each code as an investment type.
        for (const std::int32_t code : {6, 9, 7, 8}) {
            OfxAccount account = OfxAccount::initInvestmentAccount("", "", "");
            account.accountType = code;
            list.emplace_back(code, account.getAccountTypeName());
        }
        return list;
    }();
    return types;
}

int AccountTypeListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    return static_cast<int>(accountTypes().size());
}

std::shared_ptr<platform::TableViewCell>
AccountTypeListViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                              const platform::IndexPath& path) {
    auto cell = std::make_shared<UIBaseTableViewCell>("AccountTypeCell");
    customizeCell(*cell, path);
    if (path.row >= 0 && path.row < static_cast<int>(accountTypes().size()))
        cell->textLabel()->setText(accountTypes()[static_cast<std::size_t>(path.row)].second);
    return cell;
}

// Sends the type code, not the row number, which differ: row 6 sends 9. The delegate hears of it
// before the list is popped.
void AccountTypeListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int>(accountTypes().size()))
        return;
    notifyItemSelected(accountTypes()[static_cast<std::size_t>(path.row)].first);
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// --- registration --------------------------------------------------------------------------------

void registerDirectConnectSettingsScreen() {
    // Starts from the services already registered and replaces one entry, so those set by other
    // screens are kept.
    AccountScreenServices services = accountScreenServices();
    services.directConnectSettings =
        [](std::shared_ptr<Balance> account, const AccountDirectConnectSetup& setup,
           bool withChangeCash) -> std::shared_ptr<UIBaseViewController> {
        // An empty setup gives a null bank, no bank account and no date, which the constructor
        // takes as a first use.
        auto screen = std::make_shared<DirectConnectSettingsViewController>(
            std::move(account), ofxBankInfoFromForm(setup.bankInfo),
            ofxAccountFromForm(setup.ofxAccount), setup.ofxUpdateFromDate, setup.useDirectConnect);
        // Has to be set before the screen is shown, because sections() decides by it whether the
        // table gets the account row.
        screen->setWithChangeCash(withChangeCash);
        return screen;
    };
    setAccountScreenServices(std::move(services));
}

} // namespace ledrix
