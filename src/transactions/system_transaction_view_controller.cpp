/*
 * Shows one transaction as a table form and holds the edited values apart from it until Save.
 * viewDidLoad makes the cells and the attachments helper, then loadData copies the transaction
 * into the cells, date_ and description_. The date, text and converter editors are pushed with
 * this screen as delegate and report back through baseViewControllerItemSelected, while photos and
 * voice notes are left to TransactionAttachments, whose sections follow the three fixed ones.
 * saveButtonClick gathers everything into one TransactionFormValues for TransactionLogic.
 * viewWillAppear also runs on the way back from an editor, so it refreshes the type and account
 * but leaves the entered values alone.
 */
#include "transactions/system_transaction_view_controller.h"

#include "transactions/transaction_attachments.h"

#include "lists/converter_view_controller.h"
#include "lists/icon_images.h"

#include "ui/amount_cells.h"
#include "ui/date_time_edit.h"
#include "ui/edit_cells.h"
#include "ui/text_edit_view_controller.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/attachment_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_form_save.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/button.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

namespace ledrix {

namespace {

// Height of every row except the images row, which grows with the number of images.
constexpr double kSystemRowHeight = 40;
// The type that gets a delete button in the footer; both delete handlers test for it again.
constexpr std::int32_t kBalanceAdjustmentType = 8;
// The type whose date editor gets an upper limit from the transaction logic.
constexpr std::int32_t kOpeningBalanceType = 7;

} // namespace

// Cells and attachments are left to viewDidLoad, because their delegates and callbacks need
// self(), which works only once a shared_ptr owns the screen.
SystemTransactionViewController::SystemTransactionViewController(
    std::shared_ptr<Transaction> transaction)
    : UIBaseTableViewController(1, 0), item_(std::move(transaction)) {
    setHidesBottomBarWhenPushed(true);
    // A null transaction is replaced with an empty one, so the rest of the class can use item_
    // without a null check.
    if (!item_)
        item_ = std::make_shared<Transaction>();
    // Without a data provider the logic stays null; Save and delete then return early and the date
    // picker gets no limit.
    if (const auto provider = guideDataProvider())
        transactionLogic_ = provider->getLogicForType<Transaction>();
    setTitleText(item_->transactionType() ? item_->transactionType()->name() : std::string());
}

SystemTransactionViewController::~SystemTransactionViewController() = default;

std::shared_ptr<SystemTransactionViewController> SystemTransactionViewController::self() {
    return std::static_pointer_cast<SystemTransactionViewController>(sharedFromThis());
}

// The order of steps matters: loadData fills the cells and so needs them made, and the footer asks
// attachments_ for its menu.
void SystemTransactionViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto screen = self();
    // A table in its editing state ignores row taps unless this is set, and the date, description
    // and sound rows are opened by such taps.
    tableView()->setAllowsSelectionDuringEditing(true);

    transactionTypeCell_ = std::make_shared<UIImageTableViewCell>("SystemTransactionTypeCell");
    transactionTypeCell_->setPlaceholder(localizedString("TransactionTypeName"));
    transactionTypeCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    transactionTypeCell_->setClearButtonHidden(true);
    cashFlowCell_ = std::make_shared<UIImageTableViewCell>("SystemTransactionCashFlowCell");
    cashFlowCell_->setPlaceholder(localizedString("CashFlowCellName"));
    cashFlowCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cashFlowCell_->setClearButtonHidden(true);

    // A transaction without an account counts as not being on a credit card and gets the plain
    // title.
    const bool card = item_->cashFlow() && item_->cashFlow()->balanceType() == Balance::kCreditCard;
    sumCell_ = std::make_shared<UICalculatorEditTableViewCell>("SystemTransactionSumCell");
    sumCell_->setTextString(localizedString(card ? "CreditCardSumCellTitle" : "SumCellTitle"));
    sumCell_->setDecimalPlaces(2);
    sumCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    secondSumCell_ = std::make_shared<UICalculatorEditTableViewCell>("SystemTransactionLimitCell");
    secondSumCell_->setTextString(localizedString("CreditCardLimitCellTitle"));
    secondSumCell_->setDecimalPlaces(2);
    // The field takes no touches; its value is set by loadData and read back by saveButtonClick.
    secondSumCell_->textField()->setUserInteractionEnabled(false);

    dateCell_ = std::make_shared<UITextEditTableViewCell>("SystemTransactionDateCell");
    dateCell_->setTextString(localizedString("DateItem"));
    // With interaction left on, a tap on the text would start typing in place instead of selecting
    // the row and opening the date editor. The description field is switched off for the same
    // reason.
    dateCell_->textField()->setUserInteractionEnabled(false);
    descriptionCell_ =
        std::make_shared<UITextEditTableViewCell>("SystemTransactionDescriptionCell");
    descriptionCell_->setTextString(localizedString("DescriptionCellTitle"));
    descriptionCell_->textField()->setUserInteractionEnabled(false);
    for (const auto& cell : {dateCell_, descriptionCell_}) {
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    }

    // The screen owns attachments_, and attachments_ keeps these callbacks. A strong pointer in
    // them would close a cycle, and neither object would be released.
    const std::weak_ptr<SystemTransactionViewController> weakSelf = screen;
    attachments_ = TransactionAttachments::make(screen);
    attachments_->setOnChange([weakSelf] {
        if (const auto system = weakSelf.lock())
            system->tableView()->reloadData();
    });
    // Ends typing in the amount before a menu item brings up another screen.
    attachments_->setOnMenuUsed([weakSelf] {
        if (const auto system = weakSelf.lock())
            system->sumCell_->resignFirstResponder();
    });
    // The menu's text item opens the same editor as the description row, so the result returns by
    // the same path.
    attachments_->setOnText([weakSelf] {
        if (const auto system = weakSelf.lock()) {
            auto editor = std::make_shared<UITextEditViewController>(system->description_, true);
            editor->setDelegate(system);
            if (const auto navigation = system->navigationController())
                navigation->pushViewController(editor, true);
        }
    });
    // Comes before loadData, whose reloadData then already counts the attachment sections.
    attachments_->load(*item_);

    loadData();

    // The screen always shows its editing state.
    setCancelAndSaveButtons(screen, &SystemTransactionViewController::cancelButtonClick,
                            &SystemTransactionViewController::saveButtonClick);
    // With a width of 320 the menu starts at x = (320 - 200) / 2 = 60 and spans y 10 to 50. The
    // delete button is 320 - 40 = 280 wide and spans y 55 to 92, so both fit the footer's height
    // of 100.
    const double width = tableView()->bounds().size.width;
    auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, width, 100});
    footer->setBackgroundColor(platform::Color::clearColor());
    footer->addSubview(attachments_->menu({(width - 200) / 2, 10, 200, 40}));
    // For other types deleteButton_ stays null and the footer holds just the menu.
    if (item_->typeIdentifier() == kBalanceAdjustmentType) {
        deleteButton_ = UIConfiguration::deleteButtonWithFrame(
            {20, 55, width - 40, 37}, localizedString("DeleteItemButtonTitle"));
        deleteButton_->addTarget(screen, &SystemTransactionViewController::deleteButtonClick,
                                 platform::ControlEventTouchUpInside);
        footer->addSubview(deleteButton_);
    }
    tableView()->setTableFooterView(footer);
}

// Replaces whatever has been entered with the transaction's own values, so calling it while the
// user is editing discards that input.
void SystemTransactionViewController::loadData() {
    const auto& type = item_->transactionType();
    transactionTypeCell_->setImageValue(type ? iconImageForName(type->imageName()) : nullptr);
    transactionTypeCell_->setTextString(type ? std::optional<std::string>(type->name())
                                             : std::nullopt);
    cashFlow_ = item_->cashFlow();
    showCashFlow();
    sumCell_->setValue(item_->sum());
    secondSumCell_->setValue(item_->secondSum());
    const std::int32_t classType = item_->transactionClassType();
    // Templates, planned and automatic transactions start at the current moment even if they carry
    // a date. Others use their own date, or now if they have none. Save passes on date_, so this
    // starting value is what it sends unless the user picks another.
    const bool undated = classType == Transaction::kTemplate ||
                         classType == Transaction::kPlanned || classType == Transaction::kAutomatic;
    setDateValue(undated ? platform::Date::now() : item_->date().value_or(platform::Date::now()));
    description_ = item_->description();
    descriptionCell_->textField()->setText(description_);
    tableView()->reloadData();
}

// Writes the account as its name, a colon and its rounded balance with the currency symbol; an
// account named Cash gives a text that begins with "Cash: ". Without an account both image and
// text are cleared.
void SystemTransactionViewController::showCashFlow() {
    cashFlowCell_->setImageValue(cashFlow_ ? iconImageForName(cashFlow_->imageName()) : nullptr);
    cashFlowCell_->setTextString(
        cashFlow_
            ? std::optional<std::string>(cashFlow_->name() + ": " +
                                         RoundingMethods::bankingRoundingString(
                                             RoundingMethods::bankingRounding(cashFlow_->sum()),
                                             cashFlow_->currencySymbol()))
            : std::nullopt);
    // The button leads to the currency converter, which needs the account's currency for its
    // output, so it is shown only when there is an account.
    sumCell_->setAccessoryButtonShow(cashFlow_ != nullptr);
}

// Sets date_ and the visible text together. Assigning date_ directly would leave the row showing a
// date other than the one Save sends.
void SystemTransactionViewController::setDateValue(platform::Date date) {
    date_ = date;
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::longStyle);
    formatter.setTimeStyle(platform::DateFormatterStyle::shortStyle);
    dateCell_->textField()->setText(formatter.stringFromDate(date));
}

// Looks up the type and account by primary key, since either may have changed while another screen
// was on top.
void SystemTransactionViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    if (const auto provider = guideDataProvider()) {
        if (item_->transactionType())
            if (const auto type = provider->getLogicForType<TransactionType>()->transactionType(
                    item_->transactionType()->primaryKey())) {
                // The item takes over the type just looked up, which is then also the one Save
                // passes on. If the lookup finds nothing, the type it had stays in place.
                item_->setTransactionType(type);
                transactionTypeCell_->setImageValue(iconImageForName(type->imageName()));
            }
        // The account may have been deleted meanwhile.
        cashFlow_ =
            item_->cashFlow()
                ? provider->getLogicForType<Balance>()->account(item_->cashFlow()->primaryKey())
                : nullptr;
        // cashFlow_ may now be null or have a new balance, so the row's text and the converter
        // button are brought up to date.
        showCashFlow();
    }
    tableView()->reloadData();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Each appearance adds these two observers and viewWillDisappear removes them. The two must
    // stay paired, or a screen that is covered by another would go on reacting to the keyboard.
    center.addObserver(self(), &SystemTransactionViewController::keyboardWillShow,
                       platform::KeyboardWillShowNotification);
    center.addObserver(self(), &SystemTransactionViewController::keyboardDidHide,
                       platform::KeyboardDidHideNotification);
}

void SystemTransactionViewController::keyboardWillShow(const platform::Notification& notification) {
    // Section 1, row 0 is the amount row; the path has to change with it if rows are rearranged.
    // When the amount is not being typed, the path stays empty and the base class is told of no
    // edited row.
    std::optional<platform::IndexPath> editing;
    if (sumCell_->textField()->isFirstResponder())
        editing = platform::IndexPath{1, 0};
    makeRoomForKeyboard(notification, editing);
}

void SystemTransactionViewController::keyboardDidHide(const platform::Notification&) {
    // Resets the bottom inset to 0 and keeps the other edges. The scroll indicators get the same
    // insets, so they end where the content does.
    if (const auto table = tableView()) {
        auto insets = table->contentInset();
        insets.bottom = 0;
        table->setContentInset(insets);
        table->setScrollIndicatorInsets(insets);
    }
}

void SystemTransactionViewController::viewWillDisappear(bool animated) {
    sumCell_->resignFirstResponder();
    secondSumCell_->resignFirstResponder();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removes by name just the two observations added in viewWillAppear, leaving others for this
    // object alone.
    center.removeObserver(this, platform::KeyboardWillShowNotification);
    center.removeObserver(this, platform::KeyboardDidHideNotification);
    UIBaseTableViewController::viewWillDisappear(animated);
}

// The fixed sections are type and account, amount and date, and description. Attachments add up to
// two more: with photos but no sounds the count is 3 + 1 = 4.
int SystemTransactionViewController::numberOfSectionsInTableView(platform::TableView&) {
    if (!attachments_)
        return 3;
    return 3 + attachments_->sectionCount();
}

// The 3 is the index of the first attachment section. Each call that passes a section number to
// attachments_ must use the same value, or rows and headers would no longer match the section
// count.
bool SystemTransactionViewController::isSoundSection(int section) const {
    return attachments_ && attachments_->isSoundSection(section, 3);
}

int SystemTransactionViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                    int section) {
    if (section >= 3)
        return attachments_ ? attachments_->rowsInSection(section, 3) : 1;
    // Section 2 holds just the description; sections 0 and 1 have two rows each.
    return section == 2 ? 1 : 2;
}

// The fixed cells are made once in viewDidLoad and handed out again on each reload, so a typed
// amount survives reloadData. Sound cells are built afresh from the list.
std::shared_ptr<platform::TableViewCell>
SystemTransactionViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    if (path.section >= 3) {
        cell = isSoundSection(path.section)
                   ? attachments_->soundCell(static_cast<std::size_t>(path.row))
                   : std::static_pointer_cast<UIBaseTableViewCell>(attachments_->imagesCell());
        customizeCell(*cell, path);
        // The images cell must report taps to attachments_, so its delegate is set again after
        // customizeCell, whatever that call has put there.
        if (!isSoundSection(path.section))
            attachments_->attachImagesCell();
        return cell;
    }
    if (path.section == 0)
        cell = path.row == 0 ? transactionTypeCell_ : cashFlowCell_;
    else if (path.section == 1)
        cell = path.row == 0 ? std::static_pointer_cast<UIBaseTableViewCell>(sumCell_)
                             : std::static_pointer_cast<UIBaseTableViewCell>(dateCell_);
    else
        cell = descriptionCell_;
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
SystemTransactionViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                  const platform::IndexPath& path) {
    // All images share one row, so its height depends on their count. attachments_ needs no check
    // here, because sections from 3 on are reported only when it exists.
    if (path.section >= 3 && !isSoundSection(path.section))
        return AttachmentsCell::rowHeightForCount(attachments_->images().size());
    return kSystemRowHeight;
}

std::optional<double>
SystemTransactionViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                   int section) {
    return section >= 3 ? 25.0 : 0.0;
}

std::shared_ptr<platform::View>
SystemTransactionViewController::tableViewViewForHeaderInSection(platform::TableView& table,
                                                                 int section) {
    if (section < 3 || !attachments_)
        return nullptr;
    return attachments_->sectionHeaderView(section, 3, tableViewStyle(), table.bounds().size.width);
}

// Opens the editor or player that belongs to a row. The type, account, amount and images rows have
// no branch, so a tap there merely clears the highlight.
void SystemTransactionViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto navigation = navigationController();
    if (!navigation)
        return;
    if (isSoundSection(path.section)) {
        attachments_->openPlayer(path.row);
    } else if (path.section == 1 && path.row == 1) {
        auto editor = std::make_shared<UIDateTimeEditViewController>(date_);
        editor->setShowTime(true);
        editor->setDelegate(self());
        navigation->pushViewController(editor, true);
        // An opening balance gets a latest selectable date if the logic supplies one; a balance
        // adjustment has no such limit. The picker is asked for after the push and may be null.
        if (item_->typeIdentifier() == kOpeningBalanceType && transactionLogic_ &&
            editor->datePicker())
            if (const auto latest = transactionLogic_->maxDateByTransaction(*item_))
                editor->datePicker()->setMaximumDate(latest);
    } else if (path.section == 2) {
        auto editor = std::make_shared<UITextEditViewController>(description_, true);
        editor->setDelegate(self());
        navigation->pushViewController(editor, true);
    }
}

// Starts the converter with the typed amount in the default currency and the account's currency as
// output. With 50 in the field the input is 50 and the output starts at 0; the number the
// converter reports later replaces the 50.
void SystemTransactionViewController::accessoryButtonClick(
    platform::Button&, std::optional<platform::IndexPath> path) {
    // Reacts just to the amount row's button. cashFlow_ is tested as well, because its currency is
    // read below.
    if (!path || path->section != 1 || path->row != 0 || !cashFlow_)
        return;
    auto converter = std::make_shared<CurrencyConverterViewController>();
    if (const auto provider = guideDataProvider())
        converter->setInputCurrency(provider->defaultCurrency());
    converter->setInputSum(sumCell_->value());
    converter->setOutputCurrency(cashFlow_->currency());
    converter->setOutputSum(0);
    converter->setDelegate(self());
    if (const auto navigation = navigationController())
        navigation->pushViewController(converter, true);
}

// All three editors report here, and the sender's type tells which value has come back. The
// pointer form of any_cast gives null when the result holds another type, so such a result is
// ignored instead of throwing.
void SystemTransactionViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                     const std::any& result) {
    if (dynamic_cast<UIDateTimeEditViewController*>(&sender)) {
        if (const auto* date = std::any_cast<platform::Date>(&result))
            setDateValue(*date);
    } else if (dynamic_cast<UITextEditViewController*>(&sender)) {
        if (const auto* text = std::any_cast<std::string>(&result)) {
            description_ = *text;
            descriptionCell_->textField()->setText(description_);
        }
    } else if (dynamic_cast<CurrencyConverterViewController*>(&sender)) {
        if (const auto* value = std::any_cast<double>(&result))
            sumCell_->setValue(*value);
    }
    tableView()->reloadData();
}

// Leaves the screen only when the logic reports success; otherwise it stays open with the entered
// values still in place.
void SystemTransactionViewController::saveButtonClick() {
    // Editing ends first, so that the amount is no longer being typed when its value is read
    // below.
    sumCell_->resignFirstResponder();
    secondSumCell_->resignFirstResponder();
    if (!transactionLogic_)
        return;
    TransactionFormValues values;
    // Values that cannot be edited here are copied from the transaction, so the logic receives a
    // full set. A property left out would reach it as the default of TransactionFormValues.
    values.transactionType = item_->transactionType();
    values.category = item_->category();
    values.cashFlow = item_->cashFlow();
    values.secondCashFlow = item_->secondCashFlow();
    values.assets = item_->assets();
    values.liabilities = item_->liabilities();
    values.transactionClassType = item_->transactionClassType();
    values.sum = sumCell_->value();
    values.secondSum = secondSumCell_->value();
    values.interest = item_->interest();
    values.principal = item_->principal();
    values.extraPayment = item_->extraPayment();
    // The edited date and description live in the screen's own fields; item_ still has the earlier
    // ones at this point.
    values.date = date_;
    values.periodicity = item_->periodicity();
    values.payee = item_->payee();
    values.description = description_;
    values.classType = item_->classType();
    values.isBalanceChange = item_->isBalanceChange();
    // A system transaction is always stored as cleared.
    values.isCleared = true;
    // Added and deleted attachments have just been collected until now. The lists go to the logic
    // together with the session under which new files were added.
    values.deleteArray = attachments_->deleted();
    values.imageArray = attachments_->images();
    values.soundArray = attachments_->sounds();
    values.attachmentSession = attachments_->session();
    // There is no separate working copy, so item_ serves as both transaction arguments. values is
    // moved from here and must not be read afterwards.
    if (transactionLogic_->saveTransaction(item_, item_, std::move(values), true))
        leave();
}

// The entered amount, date and description were never written to item_, so nothing has to be
// rolled back there; what remains is to clear the session's temporary files.
void SystemTransactionViewController::cancelButtonClick() {
    sumCell_->resignFirstResponder();
    secondSumCell_->resignFirstResponder();
    attachments_->clear();
    leave();
}

void SystemTransactionViewController::leave() {
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Only asks for confirmation; the deletion follows in actionSheetClickedButtonAtIndex. Both test
// the type, so a direct call cannot delete an opening balance either.
void SystemTransactionViewController::deleteButtonClick() {
    if (item_->typeIdentifier() != kBalanceAdjustmentType)
        return;
    deleteSheet_ = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::static_pointer_cast<platform::ActionSheetDelegate>(self()),
        localizedString("CancelButtonTitle"), localizedString("DeleteItemButtonTitle"));
    deleteSheet_->setTag(kDeleteSheetTag);
    deleteSheet_->showInView(*view());
}

void SystemTransactionViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                                      int index) {
    // Cancel, or a sheet with another tag, ends here; just the destructive button of this screen's
    // own sheet goes on.
    if (sheet.tag() != kDeleteSheetTag || index != sheet.destructiveButtonIndex())
        return;
    if (item_->typeIdentifier() != kBalanceAdjustmentType || !transactionLogic_)
        return;
    transactionLogic_->deleteWithUnregisteredObject(item_, true);
    // Files added in this session but not saved are cleared too, as on Cancel.
    attachments_->clear();
    leave();
}

} // namespace ledrix
