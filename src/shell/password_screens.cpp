/*
 * Builds three table forms for profiles and routes their taps: a password reset, a profile editor
 * and a password change. Each form makes its cells and buttons once in viewDidLoad, and the table
 * callbacks hand those same cells out again, so typed text is read straight from the cells when
 * the user saves. Profile work goes to the application's account provider or to a PINLogic, and
 * the forms close when that work succeeds or the user leaves. The editor chains its password
 * prompts through alert tags, and the editor and the password change form work on one shared
 * UserAccount. viewDidLoad must run before the button handlers, which use the cells unchecked.
 */
#include "shell/password_screens.h"

#include "ui/amount_cells.h"
#include "ui/app_delegate.h"
#include "ui/check_button.h"
#include "ui/custom_alert_view.h"
#include "ui/date_time_edit.h"
#include "ui/edit_cells.h"
#include "ui/list_cells.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/profile_services.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/uikit/button.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {
namespace {

// Looks the provider up on each call instead of keeping it. The result is null while there is no
// application delegate, so callers test it first.
std::shared_ptr<AccountDataProvider> passwordScreensProfiles() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->accountProvider() : nullptr;
}

// Null when either the delegate or its account provider is absent. PINLogic is built from this
// value as it stands at the time the screen loads.
std::shared_ptr<UserAccountSyncLogic> passwordScreensLogic() {
    const auto profiles = passwordScreensProfiles();
    return profiles ? profiles->accountLogic() : nullptr;
}

// A field of a password form: no title, the placeholder, secure entry.
std::shared_ptr<UITextEditTableViewCell> makePasswordCell(const std::string& reuseIdentifier,
                                                          const std::string& placeholderKey) {
    auto cell = std::make_shared<UITextEditTableViewCell>(reuseIdentifier);
    cell->textField()->setPlaceholder(localizedString(placeholderKey));
    cell->textField()->setSecureTextEntry(true);
    cell->textField()->setText("");
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return cell;
}

// An explanation in white with the brown shadow, centred, at most `lines` lines (0: any number),
// as high as its text at `width`.
std::shared_ptr<platform::Label> makeExplanationLabel(const std::string& key,
                                                      platform::Point origin, double width,
                                                      double fontSize, int lines) {
    // The label starts with height 0 because the height is only known once text, line limit and
    // font are set.
    auto label = std::make_shared<platform::Label>(platform::Rect{origin.x, origin.y, width, 0});
    label->setText(localizedString(key));
    label->setNumberOfLines(lines);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextColor(UIConfiguration::systemWhiteColor());
    label->setShadowColor(UIConfiguration::systemBraunColor());
    label->setShadowOffset({1, 1});
    label->setFont(platform::Font::systemFontOfSize(fontSize));
    // Measures after the text, line limit and font are in place, since all three decide the
    // height. The 1000 is only the upper bound offered for the height, not the height the label
    // gets.
    const double height = label->sizeThatFits({width, 1000}).height;
    label->setFrame({origin.x, origin.y, width, height});
    return label;
}

// Does nothing for a screen outside a navigation controller. Popping may release the last owner of
// the screen, so callers that run on afterwards hold a shared pointer to themselves.
void popScreen(platform::ViewController& screen) {
    if (const auto navigation = screen.navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace

// --- ForgotPasswordViewController ----------------------------------------------------------------

ForgotPasswordViewController::ForgotPasswordViewController() : UIBaseTableViewController(1, 0) {
    setTitleText(localizedString("ForgotPassword"));
    setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
}

// Needs the screen to be owned by a shared_ptr already, because shared_from_this throws otherwise;
// that is why the actions are wired here and not in the constructor.
void ForgotPasswordViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto self = std::static_pointer_cast<ForgotPasswordViewController>(shared_from_this());
    // The screen owns its buttons and the buttons own their actions, so a strong pointer in an
    // action would form a cycle and the screen would never be freed.
    const std::weak_ptr<ForgotPasswordViewController> weakSelf = self;

    closeButton_ =
        UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24}, localizedString("CloseButtonTitle"));
    closeButton_->setTitle(localizedString("CloseButtonTitle"), platform::ControlStateHighlighted);
    closeButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->closeButtonTap();
        },
        platform::ControlEventTouchUpInside);
    setLeftButton(closeButton_);

    const auto& table = tableView();
    const double width = table->frame().size.width;
    // The explanation above the rows, as high as its text.
    auto header = std::make_shared<platform::View>(platform::Rect{0, 0, width, 0});
    header->setBackgroundColor(platform::Color::clearColor());
    textLabel_ = makeExplanationLabel("ForgotText", {20, 12}, width - 40, 15, 0);
    const double labelHeight = textLabel_->frame().size.height;
    header->addSubview(textLabel_);
    // The label starts at y 12, so the header ends exactly at its lower edge: a text 40 high gives
    // a header 52 high. The final frame is set before the table receives the view.
    header->setFrame({0, 0, width, labelHeight + 12});
    table->setTableHeaderView(header);

    // The reset button under the rows.
    auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, width, 60});
    footer->setBackgroundColor(platform::Color::clearColor());
    // Centres a button 240 wide: a table 320 wide puts it at x 40. It covers y 14 to 50 of the 60
    // high footer, leaving 10 below.
    resetButton_ = UIConfiguration::deleteButtonWithFrame({(width - 240) / 2, 14, 240, 36},
                                                          localizedString("ResetPassword"));
    resetButton_->setTitle(localizedString("ResetPassword"), platform::ControlStateHighlighted);
    resetButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->resetButtonTap();
        },
        platform::ControlEventTouchUpInside);
    footer->addSubview(resetButton_);
    table->setTableFooterView(footer);

    accountCell_ = std::make_shared<UITextEditTableViewCell>("account");
    accountCell_->setTextString(localizedString("CashFlowCellName"));

    sumCell_ = std::make_shared<UICalculatorEditTableViewCell>("sum");
    sumCell_->setTextString(localizedString("SumCellTitle"));
    sumCell_->setDecimalPlaces(2);

    dateCell_ = std::make_shared<UITextEditTableViewCell>("date");
    dateCell_->setTextString(localizedString("DateItem"));
    // The date is not typed. With the field's own interaction off, a touch counts as a tap on the
    // row, which opens the date editor.
    dateCell_->textField()->setUserInteractionEnabled(false);
    dateCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);

    table->setScrollEnabled(false);
}

// Stores the day and mirrors it in the date row. The stored value, not the shown text, is what the
// reset later compares, so the two are changed together here.
void ForgotPasswordViewController::setDate(std::optional<platform::Date> date) {
    date_ = date;
    // Before viewDidLoad there is no row to write to; the day itself has already been kept.
    if (!dateCell_)
        return;
    if (!date) {
        dateCell_->textField()->setText("");
        return;
    }
    platform::DateFormatter formatter;
    // Shows the day in the long style of the formatter and drops the time, in line with the
    // editor, which offers no time either.
    formatter.setDateStyle(platform::DateFormatterStyle::longStyle);
    formatter.setTimeStyle(platform::DateFormatterStyle::noStyle);
    dateCell_->textField()->setText(formatter.stringFromDate(*date));
}

std::shared_ptr<platform::TableViewCell>
ForgotPasswordViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                             const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    // The row order account, amount, date is repeated in tableViewDidSelectRowAtIndexPath, which
    // tests rows 1 and 2 by number. Change both together.
    switch (path.row) {
    case 0:
        cell = accountCell_;
        break;
    case 1:
        cell = sumCell_;
        break;
    default:
        cell = dateCell_;
        break;
    }
    customizeCell(*cell, path);
    return cell;
}

void ForgotPasswordViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    // Choosing the amount row only takes the focus from the account field; unlike the other rows
    // it is not deselected here.
    if (path.row == 1) {
        accountCell_->textField()->resignFirstResponder();
        return;
    }
    if (path.row != 2) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    // From here on the row is 2, the date. Both inputs give up the focus before the date editor
    // covers the form.
    table.deselectRowAtIndexPath(path, true);
    accountCell_->textField()->resignFirstResponder();
    sumCell_->resignFirstResponder();
    // The editor starts from the day chosen so far, or from none. Its choice comes back through
    // baseViewControllerItemSelected, for which this screen registers as the delegate.
    auto editor = std::make_shared<UIDateTimeEditViewController>(date_);
    editor->setShowTime(false);
    // Future days cannot be picked; the limit is the moment the editor is opened.
    editor->datePicker()->setMaximumDate(platform::Clock::now());
    editor->setTag(kDateEditorTag);
    editor->setDelegate(std::static_pointer_cast<ForgotPasswordViewController>(shared_from_this()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

// Recognises the answer by its type, not by the sender or its tag. The pointer form of any_cast
// yields null for another type instead of throwing, so an item that is not a platform::Date leaves
// the chosen day as it was.
void ForgotPasswordViewController::baseViewControllerItemSelected(UIBaseViewController&,
                                                                  const std::any& item) {
    if (const auto* date = std::any_cast<platform::Date>(&item))
        setDate(*date);
}

// When the form sits inside a navigation controller, the dismissal goes through that controller;
// otherwise the form dismisses itself.
void ForgotPasswordViewController::dismissSelf(bool animated) {
    if (const auto navigation = navigationController())
        navigation->dismissModalViewControllerAnimated(animated);
    else
        dismissModalViewControllerAnimated(animated);
}

// Passes the account name, the amount and the chosen day, which may be unset, to the provider. If
// that reports failure, or there is no provider, the form stays open with its input intact.
void ForgotPasswordViewController::resetButtonTap() {
    // The delegate call and the dismissal may both drop owners of this screen, so it holds itself
    // until the method returns.
    const auto keep = shared_from_this();
    accountCell_->textField()->resignFirstResponder();
    sumCell_->resignFirstResponder();
    const auto profiles = passwordScreensProfiles();
    if (!profiles || !profiles->resetLastAccountPassword(accountCell_->textField()->text(),
                                                         sumCell_->value(), date_))
        return;
    // The delegate hears of the profile before the form is dismissed, while the form is still in
    // place.
    notifyItemSelected(profiles->lastAccount());
    dismissSelf(false);
}

void ForgotPasswordViewController::closeButtonTap() {
    const auto keep = shared_from_this();
    // An empty pointer tells the delegate that nothing was reset. It is spelled with its full type
    // because the delegate receives a std::any, where a bare nullptr would be a different type
    // from a profile pointer.
    notifyItemSelected(std::shared_ptr<UserAccount>());
    dismissSelf(true);
}

// --- PINViewController ---------------------------------------------------------------------------

PINViewController::PINViewController(std::shared_ptr<UserAccount> profile, bool isLast)
    : UIBaseTableViewController(1, 0), isNewItem_(!profile), isLast_(isLast) {
    // isNewItem_ was set from profile in the initialiser list, before this move empties the
    // parameter. A new profile gets a fresh UserAccount, so item_ is never null when the
    // constructor ends.
    item_ = profile ? std::move(profile) : std::make_shared<UserAccount>();
    setTitleText(localizedString("AccountTitle"));
    setHidesBottomBarWhenPushed(true);
}

std::shared_ptr<UserAccountSyncLogic> PINViewController::logic() const {
    return passwordScreensLogic();
}

// Refuses a new profile, one marked as last by its own flag or by the caller, and the one whose
// key the open data store carries. With a store on key 3, profile 3 gets no delete button while
// profile 5 does. Without a store there is no open profile to protect and the answer is true.
bool PINViewController::mayBeDeleted() const {
    if (isNewItem_ || item_->isLast() || isLast_)
        return false;
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto& store = app ? app->dataProvider() : nullptr;
    return !store || store->accountPrimaryKey() != item_->primaryKey();
}

void PINViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // Created here rather than in the constructor, so saveAccount and save may only run after the
    // view has loaded.
    pinLogic_ = std::make_unique<PINLogic>(logic());
    const auto self = std::static_pointer_cast<PINViewController>(shared_from_this());
    const std::weak_ptr<PINViewController> weakSelf = self;
    setCancelAndSaveButtons(self, &PINViewController::backButtonClick,
                            &PINViewController::saveButtonClick);

    itemCell_ = std::make_shared<UITextEditTableViewCell>("name");
    itemCell_->textField()->setPlaceholder(localizedString("AccountNamePlaceholder"));
    itemCell_->textField()->setText(item_->name());

    pinCell_ = std::make_shared<UIImageTableViewCell>("password");
    pinCell_->setTextString(localizedString("ProfileChangePIN"));
    pinCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    pinCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);

    enableResetPasswordCell_ = std::make_shared<ItemTableViewCell>("reset");
    enableResetPasswordCell_->name()->setText(localizedString("EnableRestorePassword"));
    enableResetPasswordCell_->name()->setTextAlignment(platform::TextAlignment::Left);
    enableResetPasswordCell_->name()->setTextColor(UIConfiguration::systemBraunColor());
    enableResetPasswordCell_->setColorForText(UIConfiguration::systemBraunColor());
    enableResetPasswordCell_->setAccessoryType(platform::TableViewCellAccessoryType::None);
    // The check mark starts from the stored setting and is read back only in save, so leaving with
    // the back button discards a change.
    enableResetPasswordCell_->checkButton()->setChecked(item_->enableResetPassword());

    const double width = 306;
    headerView_ = std::make_shared<platform::View>(platform::Rect{0, 0, width, 35});
    headerView_->setBackgroundColor(platform::Color::clearColor());
    auto headerLabel = std::make_shared<platform::Label>(platform::Rect{10, 10, width - 20, 25});
    headerLabel->setText(localizedString("AccountNameTitle"));
    headerLabel->setBackgroundColor(platform::Color::clearColor());
    headerLabel->setTextColor(UIConfiguration::systemWhiteColor());
    headerLabel->setFont(UIConfiguration::systemFont());
    headerView_->addSubview(headerLabel);

    footerView_ = std::make_shared<platform::View>(platform::Rect{0, 0, width, 0});
    footerView_->setBackgroundColor(platform::Color::clearColor());
    auto footerLabel =
        makeExplanationLabel("DescriptionRestorePassword", {10, 10}, width - 20, 14, 10);
    const double labelHeight = footerLabel->frame().size.height;
    footerView_->addSubview(footerLabel);
    // Ten above the text, the text itself and forty below it: a text 50 high gives 100.
    const double footerHeight = 10 + labelHeight + 40;
    footerView_->setFrame({0, 0, width, footerHeight});
    // Decided once, at load. When deletion is refused, deleteButton_ stays null and the footer
    // keeps its smaller height.
    if (mayBeDeleted()) {
        // The footer grows by the button's room below the text.
        footerView_->setFrame({0, 0, width, footerHeight + 28});
        // Sits 30 above the footer's lower edge and is 28 high, leaving 2 below. With a
        // footerHeight of 100 the footer is 128 high and the button covers y 98 to 126; its x is
        // (306 - 227) / 2 = 39.5.
        deleteButton_ = UIConfiguration::deleteButtonWithFrame(
            {(width - 227) / 2, footerHeight + 28 - 30, 227, 28},
            localizedString("DeleteItemButtonTitle"));
        deleteButton_->addAction(
            [weakSelf](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    screen->deleteButtonClick();
            },
            platform::ControlEventTouchUpInside);
        footerView_->addSubview(deleteButton_);
    }
    tableView()->setScrollEnabled(false);
}

// Runs on every appearance, so also on the return from the password change screen, and puts the
// focus back in the name field each time.
void PINViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    tableView()->reloadData();
    // The reload takes the cells out of the table until its next layout; a field outside the
    // window cannot take the focus.
    tableView()->layoutIfNeeded();
    itemCell_->textField()->becomeFirstResponder();
}

void PINViewController::backButtonClick() {
    itemCell_->textField()->resignFirstResponder();
    popScreen(*this);
}

// A protected profile goes through the prompt, and saveAccount then runs from
// alertViewClickedButtonAtIndex; an unprotected one is saved directly.
void PINViewController::saveButtonClick() {
    itemCell_->textField()->resignFirstResponder();
    if (item_->hasPassword())
        showEditPasswordMessage();
    else
        saveAccount();
}

// A name that PINLogic rejects leaves the screen open with nothing changed. Otherwise the wait
// window opens here and is closed by save, so the two calls belong together.
void PINViewController::saveAccount() {
    if (!pinLogic_->checkName(itemCell_->textField()->text()))
        return;
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(kWaitViewTypeSaveToBase);
    // The save runs once the wait window shows; the screen goes at once and is kept until then.
    platform::Queue::main().after(kSaveDelay, [self = std::static_pointer_cast<PINViewController>(
                                                   shared_from_this())] { self->save(); });
    popScreen(*this);
}

// Reads the name and the check mark from the cells when the delayed call runs, not when the button
// was tapped. The cells still exist because the queued call owns the screen.
void PINViewController::save() {
    pinLogic_->saveNameEnableResetPasswordWithAccount(
        itemCell_->textField()->text(), enableResetPasswordCell_->checkButton()->checked(), item_);
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
}

void PINViewController::saveiCloud() {
    if (const auto profiles = logic())
        profiles->editAccount(item_, true);
}

void PINViewController::iCloudButtonTap() {
    platform::Queue::main().async(
        [weak = std::weak_ptr<PINViewController>(
             std::static_pointer_cast<PINViewController>(shared_from_this()))] {
            if (const auto screen = weak.lock())
                screen->checkiCloud();
        });
}

// The password prompt doubles as the confirmation for a protected profile; any other profile gets
// a plain question with Cancel and OK.
void PINViewController::deleteButtonClick() {
    if (item_->hasPassword()) {
        showDeletePasswordMessage();
        return;
    }
    // Stays without a value unless iCloud is in use, in which case the question carries an
    // additional text.
    std::optional<std::string> message;
    if (BaseSettingsHandler::useiCloud())
        message = localizedString("DeleteAccountiCloudAlertMessage");
    auto alert = std::make_shared<UICustomAlertView>(
        localizedString("DeleteAccountButtonTitle"), message,
        std::static_pointer_cast<PINViewController>(shared_from_this()),
        localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("OkButtonTitle")});
    // The tag is the only thing that tells the shared alert callback which question was answered,
    // so it is set before the alert shows.
    alert->setTag(kDeleteConfirmationTag);
    shownAlert_ = alert;
    alert->show();
}

void PINViewController::deleteAccount() {
    // Popping may release the navigation controller's hold on this screen while the method is
    // still running.
    const auto keep = shared_from_this();
    if (const auto profiles = logic())
        profiles->deleteAccount(item_, true);
    popScreen(*this);
}

// Shared by the save and delete prompts, which differ only in tag and texts. The answer arrives
// later in alertViewClickedButtonAtIndex; nothing is checked here.
void PINViewController::showPasswordPrompt(int tag, std::optional<std::string> title,
                                           std::optional<std::string> message) {
    auto alert = std::make_shared<UICustomAlertView>(
        std::move(title), std::move(message),
        std::static_pointer_cast<PINViewController>(shared_from_this()),
        localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("OkButtonTitle")});
    // This style gives the alert the hidden text field whose content the callback reads with
    // textFieldText.
    alert->setAlertViewStyle(platform::AlertViewStyle::SecureTextInput);
    alert->setAccessibilityLabel(localizedString("AccountPasswordPlaceholder"));
    alert->setTag(tag);
    shownAlert_ = alert;
    alert->show();
}

void PINViewController::showEditPasswordMessage() {
    showPasswordPrompt(kSavePasswordPromptTag, std::nullopt,
                       localizedString("ChangesAlertMessage"));
}

void PINViewController::showDeletePasswordMessage() {
    std::optional<std::string> message;
    if (const auto services = profileServices(); services && services->iCloudAvalibleAndOn())
        message = localizedString("DeleteAccountiCloudAlertMessage");
    showPasswordPrompt(kDeletePasswordPromptTag, localizedString("DeleteAccountAlertMessage"),
                       message);
}

// Has a single button and no further ones. The tag records which prompt failed, so that closing
// this message can bring the same prompt back.
void PINViewController::showErrorPasswordMessageWithTag(int tag) {
    auto alert = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString("ErrorLoginMessage"),
        std::static_pointer_cast<PINViewController>(shared_from_this()),
        localizedString("OkButtonTitle"));
    alert->setTag(tag);
    shownAlert_ = alert;
    alert->show();
}

// Drives the prompts as a small state machine keyed by tag. A wrong password while saving goes
// from 666 to the error 555 and back to 666, and while deleting from 999 to 777 and back to 999.
// Cancel in a prompt ends the loop without saving or deleting.
void PINViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) {
    const auto keep = shared_from_this();
    // Cancel is the first title and OK the second, so OK has index 1. The two error cases below
    // ignore this flag, since their alert has just one button.
    const bool ok = index == 1;
    switch (alert.tag()) {
    case kDeleteConfirmationTag:
        if (ok)
            deleteAccount();
        break;
    case kSavePasswordPromptTag:
        if (ok) {
            if (item_->accountPasswordEqual(alert.textFieldText()))
                saveAccount();
            else
                showErrorPasswordMessageWithTag(kSavePasswordErrorTag);
        }
        break;
    case kDeletePasswordPromptTag:
        if (ok) {
            if (item_->accountPasswordEqual(alert.textFieldText()))
                deleteAccount();
            else
                showErrorPasswordMessageWithTag(kDeletePasswordErrorTag);
        }
        break;
    case kSavePasswordErrorTag:
        showEditPasswordMessage();
        break;
    case kDeletePasswordErrorTag:
        showDeletePasswordMessage();
        break;
    default:
        break;
    }
}

std::shared_ptr<platform::TableViewCell>
PINViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                  const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    // Three sections of one row each: name, password change, reset permission. The header, footer
    // and selection methods rely on these section numbers.
    switch (path.section) {
    case 0:
        cell = itemCell_;
        break;
    case 1:
        cell = pinCell_;
        break;
    default:
        cell = enableResetPasswordCell_;
        break;
    }
    customizeCell(*cell, path);
    return cell;
}

std::shared_ptr<platform::View>
PINViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? headerView_ : nullptr;
}

// Gives a height only for the section that has a header view, taken from that view's frame so the
// two agree. No value is returned for the others, or before viewDidLoad has made the view.
std::optional<double> PINViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                           int section) {
    if (section != 0 || !headerView_)
        return std::nullopt;
    return headerView_->frame().size.height;
}

std::shared_ptr<platform::View>
PINViewController::tableViewViewForFooterInSection(platform::TableView&, int section) {
    return section == 2 ? footerView_ : nullptr;
}

// Follows the frame set in viewDidLoad, so it includes the additional 28 when the delete button is
// present.
std::optional<double> PINViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                           int section) {
    if (section != 2 || !footerView_)
        return std::nullopt;
    return footerView_->frame().size.height;
}

void PINViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Only the password row leads anywhere; the name and the check mark are operated inside their
    // own cells.
    if (path.section != 1)
        return;
    itemCell_->textField()->resignFirstResponder();
    // The new screen receives the same UserAccount object, not a copy, so what it changes on the
    // profile is visible in this editor.
    if (const auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<ChangePasswordViewController>(item_), true);
}

// --- ChangePasswordViewController ----------------------------------------------------------------

ChangePasswordViewController::ChangePasswordViewController(std::shared_ptr<UserAccount> profile)
    : UIBaseTableViewController(1, 0), item_(std::move(profile)) {
    setTitleText(localizedString("ProfileChangePIN"));
    setHidesBottomBarWhenPushed(true);
}

void ChangePasswordViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // This screen has its own PINLogic, separate from the editor's, both built on the same account
    // logic lookup.
    pinLogic_ = std::make_unique<PINLogic>(passwordScreensLogic());
    setCancelAndSaveButtons<ChangePasswordViewController>(
        std::static_pointer_cast<ChangePasswordViewController>(shared_from_this()),
        &ChangePasswordViewController::backButtonClick,
        &ChangePasswordViewController::saveButtonClick);

    passwordCell_ = makePasswordCell("password", "AccountPasswordPlaceholder");
    confirmCell_ = makePasswordCell("confirm", "AccountConfirmPasswordPlaceholder");
    oldPasswordCell_ = makePasswordCell("old", "AccountOldPasswordPlaceholder");
    tableView()->setScrollEnabled(false);
}

// Collects the three texts and closes only when PINLogic accepts them; after a refusal the form
// stays open with the entries still in the fields.
void ChangePasswordViewController::saveButtonClick() {
    const auto keep = shared_from_this();
    passwordCell_->textField()->resignFirstResponder();
    confirmCell_->textField()->resignFirstResponder();
    oldPasswordCell_->textField()->resignFirstResponder();
    // The order is new password, confirmation, old password. All three are text, so a swapped pair
    // would still compile.
    if (pinLogic_->savePinWithPassword(passwordCell_->textField()->text(),
                                       confirmCell_->textField()->text(),
                                       oldPasswordCell_->textField()->text(), item_))
        popScreen(*this);
}

std::shared_ptr<platform::TableViewCell>
ChangePasswordViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                             const platform::IndexPath& path) {
    // Rows run new, confirmation, old, the same order in which the texts are passed on saving.
    // Both branches name members of one type, so the reference binds to the member itself without
    // a copy.
    const auto& cell =
        path.row == 0 ? passwordCell_ : (path.row == 1 ? confirmCell_ : oldPasswordCell_);
    customizeCell(*cell, path);
    return cell;
}

} // namespace ledrix
