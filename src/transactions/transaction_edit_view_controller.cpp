/*
 * Runs the form on which a transaction, plan or template is entered or changed. The constructor
 * sets up item_, the working transaction, beside oldItem_, the one handed in; viewDidLoad builds
 * the cells and insertValues(true) fills them. Edits then live in the form's own members and in
 * the cells, and rowsOfSection derives from the members which rows the table shows. Pickers pushed
 * by a row tap answer through baseViewControllerItemSelected, and viewWillAppear shows the picks
 * again. saveButtonClick gathers the values and stores them on the save queue, and saveFinished
 * closes the form.
 */
#include "transactions/transaction_edit_view_controller.h"

#include "transactions/select_balance_list_view_controller.h"
#include "transactions/transaction_attachments.h"
#include "transactions/transaction_periodicity_view_controller.h"

#include "lists/category_list_view_controller.h"
#include "lists/converter_view_controller.h"
#include "lists/icon_images.h"
#include "lists/payee_list_view_controller.h"

#include "ui/amount_cells.h"
#include "ui/app_delegate.h"
#include "ui/check_button.h"
#include "ui/custom_alert_view.h"
#include "ui/custom_segmented_control.h"
#include "ui/date_time_edit.h"
#include "ui/edit_cells.h"
#include "ui/image_button.h"
#include "ui/list_cells.h"
#include "ui/text_edit_view_controller.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/attachment_logic.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/form_alerts.h"
#include "logic/transactions/transaction_form_save.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

#include <cmath>

namespace ledrix {

namespace {

// Amounts below this count as zero when a transfer's second sum is filled.
constexpr double kTransferZero = 1.0 / (1 << 23);
constexpr double kFormRowHeight = 40;
constexpr double kFormHeaderHeight = 25;

// Lets the setters below tell a deleted record that the transaction already uses from one that has
// to be dropped.
bool sameRecord(const BaseObject* first, const BaseObject* second) {
    return BaseObject::isEqual(first, second);
}

} // namespace

// The kind control reports to the form without the form owning itself through it.
class TransactionEditViewController::KindListener : public UICustomSegmentedControlDelegate {
public:
    explicit KindListener(std::weak_ptr<TransactionEditViewController> form)
        : form_(std::move(form)) {}
    // A report that comes after the form has gone is dropped.
    void setSelectedIndex(int index) override {
        if (const auto form = form_.lock())
            form->segmentedControlChanged(index);
    }

private:
    // The form holds this listener in kindListener_, so a strong pointer here would keep both
    // alive for good.
    std::weak_ptr<TransactionEditViewController> form_;
};

// --- Opening -------------------------------------------------------------------------------------

TransactionEditViewController::TransactionEditViewController(
    std::shared_ptr<Transaction> transaction, bool isEditing)
    : UIBaseTableViewController(1, 0), oldItem_(std::move(transaction)), isEditing_(isEditing) {
    setHidesBottomBarWhenPushed(true);
    // From here on oldItem_ is not null, and later code reads it without checking.
    if (!oldItem_)
        oldItem_ = std::make_shared<Transaction>();
    // Without a provider both logic pointers stay unset. The methods that use them test for that,
    // so the form still opens, but saving returns at once.
    if (const auto provider = guideDataProvider()) {
        transactionLogic_ = provider->getLogicForType<Transaction>();
        balanceLogic_ = provider->getLogicForType<Balance>();
        if (const auto settings = provider->settingsHandler())
            moreOpen_ = settings->openMoreSectionInTransaction();
    }
    if (isEditing_) {
        // An edited transaction keeps its account: the flag stops substituteAccount from choosing
        // one by category, even if the transaction has none.
        selectBalance_ = true;
        const std::int32_t classType = oldItem_->transactionClassType();
        const auto& planKey = oldItem_->planPrimaryKey();
        // A non-empty plan key on a row that is neither registered nor imported marks an
        // occurrence of a plan. A registered row is left out even when it carries such a key.
        const bool occurrence = classType != Transaction::kRegistered &&
                                classType != Transaction::kImported && planKey && !planKey->empty();
        if (occurrence) {
            // An occurrence edits a copy of its stored plan, dated at the occurrence, under a new
            // key that points to the plan.
            item_ = std::make_shared<Transaction>(*planKey);
            // If the logic is absent or the plan cannot be reloaded, a copy of oldItem_ serves
            // instead. The key, plan key and date set below apply to either.
            if (!transactionLogic_ || !transactionLogic_->reloadTransaction(*item_))
                item_ = oldItem_->copyTransaction();
            item_->setPrimaryKey(BaseObject::generateNewPrimaryKey());
            item_->setPlanPrimaryKey(planKey);
            item_->setDate(oldItem_->date());
        } else {
            // A registered or imported row, and a plan or template without a plan key (the plan
            // itself), is reloaded by its own key.
            item_ = std::make_shared<Transaction>(oldItem_->primaryKey());
            if (!transactionLogic_ || !transactionLogic_->reloadTransaction(*item_))
                item_ = oldItem_->copyTransaction();
        }
    } else {
        // A new form works on the handed-in transaction itself, so item_ and oldItem_ are one
        // object here. When editing there are two, and oldItem_ keeps the state from before the
        // edit.
        item_ = oldItem_;
    }
    // The class comes from oldItem_ and not from item_: for an occurrence item_ is loaded from the
    // plan, while the form has to open as what was handed in.
    transactionClassType_ = oldItem_->transactionClassType();
    kindSelection_ = transactionClassType_ == Transaction::kTemplate ? 2 : 0;
    // A rule of the form's own, filled from item_'s rule by setPeriodicityValue, so changes on the
    // repeat screen do not touch the rule item_ holds.
    periodicity_ = std::make_shared<Periodicity>();
    // insertValues falls back on date_ when item_ has no date, so it needs a value before
    // viewDidLoad.
    date_ = item_->date().value_or(platform::Date::now());
}

// Undoes the addTarget of viewDidLoad, so balanceLogic_ does not call a form that has gone. A raw
// pointer is passed because a destructor can no longer get a shared one from self().
TransactionEditViewController::~TransactionEditViewController() {
    if (balanceLogic_)
        balanceLogic_->removeTarget(this);
}

// Needs a shared pointer to the form to exist already, so the constructor cannot use it; setup
// that hands the form to others waits for viewDidLoad.
std::shared_ptr<TransactionEditViewController> TransactionEditViewController::self() {
    return std::static_pointer_cast<TransactionEditViewController>(sharedFromThis());
}

// Before viewDidLoad there is no date cell and the value just waits in date_; insertValues(true)
// then uses it when item_ has no date of its own.
void TransactionEditViewController::setDate(platform::Date date) {
    date_ = date;
    if (dateCell_)
        setDateValue(date);
}

// No type reads as 0, so a form without one is laid out like type 0.
std::int32_t TransactionEditViewController::typeIdentifier() const {
    return type_ ? type_->identifier() : 0;
}

// Either sign is enough: the kind selected in the form or the class it holds. rowsOfSection uses
// the answer to leave out the date, and saving uses it to store the template class.
bool TransactionEditViewController::isTemplate() const {
    return kindSelection_ == 2 || transactionClassType_ == Transaction::kTemplate;
}

// Controls the repeat row of section 0, which therefore comes and goes with the kind chosen in the
// header.
bool TransactionEditViewController::showsRepeat() const {
    return (transactionClassType_ == Transaction::kPlanned ||
            transactionClassType_ == Transaction::kAutomatic) &&
           !isTemplate();
}

// The check button itself holds the state; there is no member beside it to keep in step. Before
// viewDidLoad the answer is false.
bool TransactionEditViewController::isCleared() const {
    return clearedCell_ && clearedCell_->checkButton()->checked();
}

// --- View ----------------------------------------------------------------------------------------

void TransactionEditViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The cells and buttons belong to the form and keep their actions, so the actions capture
    // weakSelf. A strong capture would make the form keep itself alive.
    const auto screen = self();
    const std::weak_ptr<TransactionEditViewController> weakSelf = screen;
    // Registered before the cells exist, which is why reloadBalanceFromLogic checks cashFlowCell_.
    // The destructor takes the target off again.
    if (balanceLogic_)
        balanceLogic_->addTarget(screen, &TransactionEditViewController::reloadBalanceFromLogic);
    if (isEditing_)
        showKindTitle();

    setCancelAndSaveButtons(screen, &TransactionEditViewController::cancelButtonClick,
                            &TransactionEditViewController::saveButtonClick);
    tableView()->setAllowsSelectionDuringEditing(true);

    // The cells are created once and kept as members. tableViewCellForRowAtIndexPath hands out the
    // same objects, so their texts, amounts and check marks last across reloads, and a row that
    // disappears for a while comes back with its contents.
    typeCell_ = UIImageTableViewCell::pickerRow("TransactionTypeCell", "TransactionTypeName");
    categoryCell_ = UIImageTableViewCell::pickerRow("TransactionCategoryCell", "CategoryTypeName");
    categoryCell_->addClearButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto form = weakSelf.lock())
                form->categoryCellClearButtonClick();
        },
        platform::ControlEventTouchUpInside, this);
    cashFlowCell_ = UIImageTableViewCell::pickerRow("TransactionCashFlowCell", "CashFlowCellName");
    secondCashFlowCell_ =
        UIImageTableViewCell::pickerRow("TransactionSecondCashFlowCell", "SecondCachFlowCellName");
    assetsCell_ = UIImageTableViewCell::pickerRow("TransactionAssetsCell", "AssetsCellName");
    liabilitiesCell_ =
        UIImageTableViewCell::pickerRow("TransactionLiabilitiesCell", "LiabilitiesCellName");
    classTypeCell_ = UIImageTableViewCell::pickerRow("TransactionClassTypeCell", "ClassTypeName");
    payeeCell_ = UIImageTableViewCell::pickerRow("TransactionPayeeCell", "PayeeTitle");
    payeeCell_->addClearButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto form = weakSelf.lock())
                form->payeeCellClearButtonClick();
        },
        platform::ControlEventTouchUpInside, this);

    sumCell_ = UICalculatorEditTableViewCell::amountRow("TransactionSumCell", "SumCellTitle");
    secondSumCell_ =
        UICalculatorEditTableViewCell::amountRow("TransactionSecondSumCell", "PriceCellTitle");
    secondSumCell_->textField()->setUserInteractionEnabled(true);
    interestCell_ =
        UICalculatorEditTableViewCell::amountRow("TransactionInterestCell", "InterestTitle");
    principalCell_ =
        UICalculatorEditTableViewCell::amountRow("TransactionPrincipalCell", "PrincipalTitle");
    extraPaymentCell_ = UICalculatorEditTableViewCell::amountRow("TransactionExtraPaymentCell",
                                                                 "ExtraPaymentTitle");

    dateCell_ = std::make_shared<UITextEditTableViewCell>("TransactionDateCell");
    dateCell_->setTextString(localizedString("DateItem"));
    // With the field disabled, a tap goes to the row and opens the date editor.
    dateCell_->textField()->setUserInteractionEnabled(false);
    dateCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    dateCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);

    periodicityCell_ = std::make_shared<ItemTableViewCell>("TransactionPeriodicityCell");
    periodicityCell_->setTitle(localizedString("PeriodicityCellTitle"));
    periodicityCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    periodicityCell_->clearButton()->addAction(
        [weakSelf](platform::Control&) {
            if (const auto form = weakSelf.lock())
                form->periodicityCellClearButtonClick();
        },
        platform::ControlEventTouchUpInside, this);

    moreCell_ = std::make_shared<MoreTableViewCell>("TransactionMoreCell");
    moreCell_->textLabel()->setText(localizedString("MoreControllerTitle"));
    moreCell_->setOpen(moreOpen_);

    checkNumberCell_ = std::make_shared<UITextEditTableViewCell>("TransactionCheckNumberCell");
    checkNumberCell_->setTextString(localizedString("CheckNumberCellTitle"));
    checkNumberCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    descriptionCell_ = std::make_shared<UITextEditTableViewCell>("TransactionDescriptionCell");
    descriptionCell_->setTextString(localizedString("DescriptionCellTitle"));
    // Edited on a screen of its own, like the date; the field just shows description_.
    descriptionCell_->textField()->setUserInteractionEnabled(false);
    descriptionCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    descriptionCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);

    clearedCell_ = std::make_shared<ItemTableViewCell>("TransactionClearedCell");
    clearedCell_->setTitle(localizedString("IsClearedCellTitle"));
    clearedCell_->setCheckButtonHidden(false);
    clearedCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);

    paidCell_ = std::make_shared<UISwitchTableViewCell>("TransactionPaidCell");
    paidCell_->textLabel()->setText(localizedString("PaidTitle") + ": ");
    paidCell_->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    paidCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // On for registered and imported, the same test that paidButtonClick repeats after a change.
    paidCell_->setOn(transactionClassType_ == Transaction::kRegistered ||
                     transactionClassType_ == Transaction::kImported);
    paidCell_->addSwitchAction(
        [weakSelf](platform::Control&) {
            // The pay action runs after the switch's own event has finished.
            platform::Queue::main().async([weakSelf] {
                if (const auto form = weakSelf.lock())
                    form->paidButtonClick();
            });
        },
        platform::ControlEventValueChanged, this);

    attachments_ = TransactionAttachments::make(screen);
    // A change in the attachments can alter the number of sections and the height of the images
    // row, so the table is reloaded as a whole.
    attachments_->setOnChange([weakSelf] {
        if (const auto form = weakSelf.lock())
            form->tableView()->reloadData();
    });
    attachments_->setOnMenuUsed([weakSelf] {
        if (const auto form = weakSelf.lock())
            form->resignAmounts();
    });
    // The text editor opened from here answers like the one opened from the description row,
    // through baseViewControllerItemSelected.
    attachments_->setOnText([weakSelf] {
        if (const auto form = weakSelf.lock())
            form->pushScreen(std::make_shared<UITextEditViewController>(form->description_, true));
    });
    // oldItem_ still has its own key, while the item_ of an occurrence has a newly generated one,
    // so attachments are looked up with oldItem_.
    if (isEditing_)
        attachments_->load(*oldItem_);

    // insertValues needs the cells above. buildFooter comes last and asks for the attachment menu
    // with a frame; it calls showAttachmentMenu again, because insertValues ran before the footer
    // had its menu.
    buildHeader();
    insertValues(true);
    buildFooter();
}

// The kind can be chosen for a new transaction and not for an edited one, so an edited form has no
// header. With onlyPaid_ a strip 10 high stands in for the control. Both early returns leave
// segmentedControl_ and automaticCheck_ unset, and their handlers are reached from the controls
// built here.
void TransactionEditViewController::buildHeader() {
    const double width = tableView()->bounds().size.width;
    if (isEditing_) {
        tableView()->setTableHeaderView(nullptr);
        return;
    }
    if (onlyPaid_) {
        headerView_ = std::make_shared<platform::View>(platform::Rect{0, 0, width, 10});
        headerView_->setBackgroundColor(platform::Color::clearColor());
        tableView()->setTableHeaderView(headerView_);
        return;
    }
    const bool planned = transactionClassType_ == Transaction::kPlanned ||
                         transactionClassType_ == Transaction::kAutomatic;
    // 70 leaves room for the check box under the control, and 55 does without it.
    // segmentedControlChanged uses the same two heights.
    headerView_ =
        std::make_shared<platform::View>(platform::Rect{0, 0, width, planned ? 70.0 : 55.0});
    headerView_->setBackgroundColor(platform::Color::clearColor());
    segmentedControl_ =
        std::make_shared<UICustomSegmentedControl>(platform::Rect{10, 5, width - 20, 30});
    // segmentedControlChanged uses a segment's position as a class value, so the order of these
    // items matters.
    segmentedControl_->setItems({localizedString("TransactionClassTypeRegistered"),
                                 localizedString("TransactionClassTypePlanned")});
    kindListener_ = std::make_shared<KindListener>(self());
    segmentedControl_->setDelegate(kindListener_);
    headerView_->addSubview(segmentedControl_);

    automaticCheck_ = UICheckButton::make({width / 2, 39, width / 2 + 3, 37});
    automaticCheck_->setText(localizedString("TransactionClassTypeAutomatic"));
    automaticCheck_->setTextAlignment(platform::TextAlignment::Right);
    automaticCheck_->setFont(platform::Font::boldSystemFontOfSize(14));
    automaticCheck_->setBackgroundColor(platform::Color::clearColor());
    const std::weak_ptr<TransactionEditViewController> weakSelf = self();
    automaticCheck_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto form = weakSelf.lock())
                form->automaticCheckClick();
        },
        platform::ControlEventTouchUpInside, this);
    headerView_->addSubview(automaticCheck_);

    // Brings the control in line with the class the form opened with. The automatic class has no
    // segment of its own: it passes -1 and ticks the check box instead.
    switch (transactionClassType_) {
    case Transaction::kPlanned:
        segmentedControl_->setSelectedIndex(1);
        break;
    case Transaction::kAutomatic:
        segmentedControl_->setSelectedIndex(-1);
        automaticCheck_->setChecked(true);
        break;
    case Transaction::kTemplate:
        segmentedControl_->setSelectedIndex(2);
        break;
    default:
        segmentedControl_->setSelectedIndex(0);
        break;
    }
    automaticCheck_->setHidden(!planned);
    tableView()->setTableHeaderView(headerView_);
}

// The attachment menu is centred: on a table 320 wide it starts at (320 - 200) / 2 = 60. It is 40
// high, and the delete button stands below it at 55, or at 5 in a planned form, where the menu is
// hidden. A new transaction gets no delete button, so paidButtonClick tests deleteButton_ before
// using it.
void TransactionEditViewController::buildFooter() {
    const double width = tableView()->bounds().size.width;
    footerView_ = std::make_shared<platform::View>(platform::Rect{0, 0, width, 100});
    footerView_->setBackgroundColor(platform::Color::clearColor());
    footerView_->addSubview(attachments_->menu({(width - 200) / 2, 0, 200, 40}));
    showAttachmentMenu();
    if (isEditing_) {
        deleteButton_ = UIConfiguration::deleteButtonWithFrame(
            {20, transactionClassType_ == Transaction::kPlanned ? 5.0 : 55.0, width - 40, 37},
            localizedString("DeleteItemButtonTitle"));
        deleteButton_->addTarget(self(), &TransactionEditViewController::deleteButtonClick,
                                 platform::ControlEventTouchUpInside);
        footerView_->addSubview(deleteButton_);
    }
    tableView()->setTableFooterView(footerView_);
}

void TransactionEditViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // On the way back from a picker the rows are shown again from the form's members. The false
    // flag matters: true would load item_ and wipe out what the user has picked and typed. In a
    // new form substituteAccount runs again too, so the account follows a category changed
    // meanwhile.
    insertValues(false);
    secondSumCell_->setDecimalPlaces(2);
    tableView()->reloadData();
    // Observers are added on appearing and removed in viewWillDisappear, so the typing and
    // keyboard events of a screen pushed on top do not arrive here.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(self(), &TransactionEditViewController::textFieldTextDidEndEditing,
                       platform::TextFieldTextDidEndEditingNotification);
    center.addObserver(self(), &TransactionEditViewController::keyboardWillShow,
                       platform::KeyboardWillShowNotification);
    center.addObserver(self(), &TransactionEditViewController::keyboardWillHide,
                       platform::KeyboardWillHideNotification);
}

void TransactionEditViewController::keyboardWillShow(const platform::Notification& notification) {
    // The pointer form of any_cast gives null when the notification carries something else, and
    // the call is then ignored.
    const auto* info = std::any_cast<platform::KeyboardInfo>(&notification.userInfo);
    if (!info || !tableView())
        return;
    // The row being typed in stays above the keyboard.
    std::optional<platform::IndexPath> editing;
    // Walks through the rows shown now and asks for their cells, which are the form's own members,
    // until one holds the first responder. Cells that are not text edit cells are passed over. If
    // none matches, editing stays empty and makeRoomForKeyboard gets no row.
    for (int section = 0; section < 3 && !editing; ++section) {
        const auto rows = rowsOfSection(section);
        for (std::size_t row = 0; row < rows.size() && !editing; ++row) {
            const auto cell = std::dynamic_pointer_cast<UITextEditTableViewCell>(
                tableViewCellForRowAtIndexPath(*tableView(), {section, static_cast<int>(row)}));
            if (cell && cell->textField()->isFirstResponder())
                editing = platform::IndexPath{section, static_cast<int>(row)};
        }
    }
    makeRoomForKeyboard(notification, editing);
}

void TransactionEditViewController::keyboardWillHide(const platform::Notification& notification) {
    releaseRoomOfKeyboard(notification);
}

void TransactionEditViewController::textFieldTextDidEndEditing(
    const platform::Notification& notification) {
    // The observer is not tied to one field, so the end of typing in an unrelated field arrives
    // here as well; comparing notification.object sorts them out.
    if (!sumCell_)
        return;
    if (notification.object == interestCell_->textField().get())
        interestCell_->setTextString(localizedString("InterestTitle"));
    else if (notification.object == principalCell_->textField().get())
        principalCell_->setTextString(localizedString("PrincipalTitle"));
    else if (notification.object == extraPaymentCell_->textField().get())
        extraPaymentCell_->setTextString(localizedString("ExtraPaymentTitle"));
    // The rest is for a new transfer whose second amount is still 0. A second amount that has been
    // entered is left alone, and an edited transfer is not recalculated.
    if (notification.object != sumCell_->textField().get() || isEditing_ || typeIdentifier() != 2 ||
        secondSumCell_->value() != 0)
        return;
    // A new transfer's received amount follows the amount sent, in the receiving currency.
    double second = sumCell_->value();
    // With a rate of 2 for the first account's currency, 3 for the second's and an amount of 100,
    // the second amount is 100 * 3 / 2 = 150. While one of the accounts is missing the amount is
    // taken over unchanged.
    if (cashFlow_ && secondCashFlow_)
        second = second * Currency::usableRateOf(secondCashFlow_->currency()) /
                 Currency::usableRateOf(cashFlow_->currency());
    secondSumCell_->setValue(second);
}

void TransactionEditViewController::viewWillDisappear(bool animated) {
    // Typing ends before the observers go, so that textFieldTextDidEndEditing still hears of it
    // and can fill the second amount of a transfer.
    resignAmounts();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::TextFieldTextDidEndEditingNotification);
    center.removeObserver(this, platform::KeyboardWillShowNotification);
    center.removeObserver(this, platform::KeyboardWillHideNotification);
    UIBaseTableViewController::viewWillDisappear(animated);
}

// Asks the five amount cells to give up the keyboard, which ends a pending entry. The null test
// covers a call before viewDidLoad has made the cells.
void TransactionEditViewController::resignAmounts() {
    for (const auto& cell :
         {sumCell_, secondSumCell_, interestCell_, principalCell_, extraPaymentCell_})
        if (cell)
            cell->resignFirstResponder();
}

// Reads transactionClassType_, so it has to run after the class has changed.
void TransactionEditViewController::showKindTitle() {
    setTitleText(localizedString(Transaction::classTypeTitle(transactionClassType_)));
}

// --- Filling the rows ----------------------------------------------------------------------------

void TransactionEditViewController::insertValues(bool fromItem) {
    // Two sources feed the same setters: item_ when the form opens or a payment is taken back, the
    // form's own members when it reappears. Type goes first, since the category lookup uses type_,
    // and the account follows the category, since substituteAccount looks it up by category_.
    const auto type = fromItem ? item_->transactionType() : type_;
    setTransactionTypeValue(type);
    setCategoryValue(fromItem ? item_->category() : category_, true);
    substituteAccount(fromItem ? item_->cashFlow() : cashFlow_);
    // This branch alone writes amounts, date, repeat, description, cleared mark and check number.
    // Reappearing leaves them as they are, so values typed but not saved survive a trip to a
    // picker.
    if (fromItem) {
        setSecondCashFlowValue(item_->secondCashFlow());
        setAssetsValue(item_->assets());
        setLiabilitiesValue(item_->liabilities());
        setClassTypeValue(item_->classType());
        setPayeeValue(item_->payee());
        sumCell_->setValue(item_->sum());
        secondSumCell_->setValue(item_->secondSum());
        interestCell_->setValue(item_->interest());
        principalCell_->setValue(item_->principal());
        extraPaymentCell_->setValue(item_->extraPayment());
        setPeriodicityValue(item_->periodicity().get());
        setDescriptionValue(item_->description());
        setDateValue(item_->date().value_or(date_));
        isBalanceChange_ = item_->isBalanceChange();
        clearedCell_->checkButton()->setChecked(item_->isCleared());
        checkNumberCell_->textField()->setText(item_->checkNumber());
    } else {
        setSecondCashFlowValue(secondCashFlow_);
        setAssetsValue(assets_);
        setLiabilitiesValue(liabilities_);
        setClassTypeValue(classType_);
        setPayeeValue(payee_);
    }
    showAttachmentMenu();
    showKindTitle();
}

// The attachment sections belong to registered and imported transactions. Switching a new form to
// planned takes them out of the table, while attachments_ keeps its contents.
bool TransactionEditViewController::hasAttachmentSections() const {
    return (transactionClassType_ == Transaction::kRegistered ||
            transactionClassType_ == Transaction::kImported) &&
           !isTemplate();
}

// Runs from insertValues, buildFooter, the kind control and paidButtonClick. The first call in
// viewDidLoad comes before buildFooter, so a missing menu has to be accepted.
void TransactionEditViewController::showAttachmentMenu() {
    if (const auto& menu = attachments_ ? attachments_->menu() : nullptr)
        menu->setHidden(transactionClassType_ == Transaction::kPlanned ||
                        transactionClassType_ == Transaction::kAutomatic);
}

// A change of type can bring another category: going from type 0 to type 1 with selectCategory_
// unset, category_ becomes the last one used with type 1. A category marked as the user's choice
// stays. On the first fill type_ is null and the old identifier is -1, which blocks the lookup and
// leaves the loaded category alone.
void TransactionEditViewController::setTransactionTypeValue(
    const std::shared_ptr<TransactionType>& type) {
    const std::int32_t oldIdentifier = type_ ? type_->identifier() : -1;
    const std::int32_t newIdentifier = type ? type->identifier() : 0;
    if (type && newIdentifier != oldIdentifier && !selectCategory_ && transactionLogic_ &&
        oldIdentifier != -1)
        category_ = transactionLogic_->getLastTransactionCategory(*type);
    type_ = type;
    typeCell_->setImageValue(type ? iconImageForName(type->imageName()) : nullptr);
    typeCell_->setTextString(type ? std::optional<std::string>(type->name()) : std::nullopt);
    // The title of the second amount depends on the type and is worked out anew here: one for a
    // transfer, one for the limit when a system type meets a credit card account in item_, and
    // otherwise the price.
    std::string secondSumKey = "PriceCellTitle";
    if (newIdentifier == 2)
        secondSumKey = "SecondSumCellTitle";
    else if (type && type->isSystemTransactionType() && item_->cashFlow() &&
             item_->cashFlow()->balanceType() == Balance::kCreditCard)
        secondSumKey = "CreditCardLimitCellTitle";
    secondSumCell_->setTextString(localizedString(secondSumKey));
    categoryCell_->setClearButtonHidden(category_ == nullptr);
}

// insertValues calls this with allowFill, which lets a new form start with the last category of
// its type. Callers pass false where an empty category is meant, as after the clear button.
void TransactionEditViewController::setCategoryValue(std::shared_ptr<Categories> category,
                                                     bool allowFill) {
    if (!category && allowFill && !isEditing_ && type_ && transactionLogic_)
        category = transactionLogic_->getLastTransactionCategory(*type_);
    // Old transactions can still point to a deleted category. It passes if oldItem_ had it and is
    // otherwise turned into none.
    if (category && category->isDeleted() &&
        !sameRecord(category.get(), oldItem_->category().get()))
        category = nullptr;
    category_ = category;
    categoryCell_->setImageValue(category ? iconImageForName(category->imageName()) : nullptr);
    categoryCell_->setTextString(
        category ? std::optional<std::string>(category->fullNameWithoutDescription())
                 : std::nullopt);
    categoryCell_->setClearButtonHidden(category == nullptr);
    // Passing type_ back in changes no type; it brings the second amount's title and the clear
    // button up to date. Equal identifiers keep the category lookup from running, so the two
    // setters do not undo each other.
    setTransactionTypeValue(type_);
}

// An account the user picked is kept, as is the account of an edited transaction; otherwise
// balanceLogic_ chooses by category_. Without balanceLogic_ the candidate is used as it is, null
// included.
void TransactionEditViewController::substituteAccount(std::shared_ptr<Balance> candidate) {
    if (!(selectBalance_ || (candidate && isEditing_)) && balanceLogic_)
        candidate = balanceLogic_->substituteObjectForCategory(category_);
    setCashFlowValue(std::move(candidate));
}

// Shared by the setters of the four account rows and by reloadBalanceFromLogic, so a balance looks
// the same however it arrives. Half opacity marks a deleted account.
void TransactionEditViewController::showAccountRow(UIImageTableViewCell& cell,
                                                   const std::shared_ptr<Balance>& account,
                                                   bool liabilityRow) {
    cell.setImageValue(account ? iconImageForName(account->imageName()) : nullptr);
    cell.setImageAlpha(account && account->isDeleted() ? 0.5 : 1);
    cell.setTextString(account ? std::optional<std::string>(accountText(*account, liabilityRow))
                               : std::nullopt);
}

// For a credit card an account row takes the limit minus the sum: a limit of 500 and a sum of 120
// give 380. The liability row shows the sum itself, 120. The amount goes through bankingRounding
// before it is turned into text.
std::string TransactionEditViewController::accountText(const Balance& account, bool liabilityRow) {
    std::string balance = "-";
    if (account.calculateSum) {
        double shown = account.sum();
        if (account.balanceType() == Balance::kCreditCard && !liabilityRow)
            shown = account.limit() - account.sum();
        balance = RoundingMethods::bankingRoundingString(RoundingMethods::bankingRounding(shown),
                                                         account.currencySymbol());
    }
    return account.name() + ": " + balance;
}

// item_ is the reference here, so a transaction whose account was deleted later keeps it, while a
// deleted one arriving from elsewhere becomes none. The four amount cells listed below share the
// state of their converter buttons.
void TransactionEditViewController::setCashFlowValue(std::shared_ptr<Balance> account) {
    if (account && account->isDeleted() && !sameRecord(account.get(), item_->cashFlow().get()))
        account = nullptr;
    cashFlow_ = std::move(account);
    showAccountRow(*cashFlowCell_, cashFlow_, false);
    const bool has = cashFlow_ != nullptr;
    for (const auto& cell : {sumCell_, interestCell_, principalCell_, extraPaymentCell_})
        cell->setAccessoryButtonShow(has);
}

// secondSumCell_ takes its converter button from this account, since accessoryButtonClick converts
// that row into the second account's currency.
void TransactionEditViewController::setSecondCashFlowValue(std::shared_ptr<Balance> account) {
    if (account && account->isDeleted() &&
        !sameRecord(account.get(), item_->secondCashFlow().get()))
        account = nullptr;
    secondCashFlow_ = std::move(account);
    showAccountRow(*secondCashFlowCell_, secondCashFlow_, false);
    secondSumCell_->setAccessoryButtonShow(secondCashFlow_ != nullptr);
}

// There is no test for deleted accounts here: one is kept and shown dimmed.
void TransactionEditViewController::setAssetsValue(std::shared_ptr<Balance> account) {
    assets_ = std::move(account);
    showAccountRow(*assetsCell_, assets_, false);
}

// Passing true is what makes a credit card show the sum rather than the limit left.
void TransactionEditViewController::setLiabilitiesValue(std::shared_ptr<Balance> account) {
    liabilities_ = std::move(account);
    showAccountRow(*liabilitiesCell_, liabilities_, true);
}

void TransactionEditViewController::setClassTypeValue(std::shared_ptr<ClassType> classType) {
    classType_ = std::move(classType);
    classTypeCell_->setImageValue(classType_ ? iconImageForName(classType_->imageName()) : nullptr);
    classTypeCell_->setTextString(classType_ ? std::optional<std::string>(classType_->name())
                                             : std::nullopt);
}

// Null is a valid value: it empties the row and hides the clear button.
void TransactionEditViewController::setPayeeValue(std::shared_ptr<Payee> payee) {
    payee_ = std::move(payee);
    payeeCell_->setImageValue(payee_ ? iconImageForName(payee_->imageName()) : nullptr);
    payeeCell_->setTextString(payee_ ? std::optional<std::string>(payee_->name()) : std::nullopt);
    payeeCell_->setClearButtonHidden(payee_ == nullptr);
}

// periodicity_ stays the same object throughout, as the repeat screen is given this pointer and
// edits it directly. Null resets to no repeat, a count of 1 and no end date, which is what the
// clear button relies on.
void TransactionEditViewController::setPeriodicityValue(const Periodicity* rule) {
    periodicity_->setPeriodicityType(rule ? rule->periodicityType() : Periodicity::kNone);
    periodicity_->setIsCustom(rule ? rule->isCustom() : false);
    periodicity_->setCount(rule ? rule->count() : 1);
    periodicity_->setEndDate(rule ? rule->endDate() : std::nullopt);
    showPeriodicity();
}

// Called by itself after the repeat screen or the kind control has changed periodicity_ directly,
// without setPeriodicityValue.
void TransactionEditViewController::showPeriodicity() {
    periodicityCell_->setTextAndImage(periodicity_->description(), nullptr);
    periodicityCell_->setClearButtonHidden(periodicity_->periodicityType() == Periodicity::kNone);
}

// date_ is the value that gets saved; the text is made from it in long date and short time style
// and is not read back.
void TransactionEditViewController::setDateValue(platform::Date date) {
    date_ = date;
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::longStyle);
    formatter.setTimeStyle(platform::DateFormatterStyle::shortStyle);
    dateCell_->textField()->setText(formatter.stringFromDate(date));
}

void TransactionEditViewController::setDescriptionValue(std::string text) {
    description_ = std::move(text);
    descriptionCell_->textField()->setText(description_);
}

// Redraws the balances of the accounts already picked, without changing the picks or reloading the
// table. The check covers a call before viewDidLoad has built the cells.
void TransactionEditViewController::reloadBalanceFromLogic() {
    if (!cashFlowCell_)
        return;
    showAccountRow(*cashFlowCell_, cashFlow_, false);
    showAccountRow(*secondCashFlowCell_, secondCashFlow_, false);
    showAccountRow(*assetsCell_, assets_, false);
    showAccountRow(*liabilitiesCell_, liabilities_, true);
}

// --- Sections and rows ---------------------------------------------------------------------------

std::vector<TransactionEditViewController::Row>
TransactionEditViewController::rowsOfSection(int section) const {
    // One list per section decides row count, cells, taps and the keyboard search, and it is
    // computed anew on each call. Code that changes the type, class, accounts or moreOpen_
    // therefore has to reload the table, or the table would go on with the old count.
    const std::int32_t t = typeIdentifier();
    std::vector<Row> rows;
    switch (section) {
    case 0:
        rows.push_back(Row::type);
        // A transfer has two accounts and no category. The other types show a category and one
        // account, with an asset row added for 3 and 4 and a liability row from 5 up.
        if (t == 2) {
            rows.insert(rows.end(), {Row::account, Row::secondAccount});
        } else {
            rows.insert(rows.end(), {Row::category, Row::account});
            if (t == 3 || t == 4)
                rows.push_back(Row::asset);
            else if (t >= 5)
                rows.push_back(Row::liability);
        }
        if (showsRepeat())
            rows.push_back(Row::repeat);
        break;
    case 1: {
        if (t == 7 || t == 8)
            break;
        // Type 6 splits its amount into three and has no sum row; a transfer has one amount per
        // account.
        if (t == 6)
            rows.insert(rows.end(), {Row::interest, Row::principal, Row::extraPayment});
        else if (t == 2)
            rows.insert(rows.end(), {Row::sum, Row::secondSum});
        else
            rows.push_back(Row::sum);
        if (isTemplate())
            break;
        rows.push_back(Row::date);
        // secondCashFlow_ counts as well, so a transfer into a reconciling account shows the
        // cleared row even if the first account does not reconcile.
        const bool reconciles = (cashFlow_ && cashFlow_->useReconcile()) ||
                                (secondCashFlow_ && secondCashFlow_->useReconcile());
        if (reconciles)
            rows.push_back(Row::cleared);
        // The answer depends on item_, which paidButtonClick hands to paidTransaction, so the
        // table is reloaded after a payment.
        if (transactionLogic_ && transactionLogic_->showRegisteredButton(item_))
            rows.push_back(Row::paid);
        break;
    }
    case 2:
        rows.push_back(Row::more);
        // Closed, the section is its single heading row; open, it has five rows.
        if (moreOpen_)
            rows.insert(rows.end(),
                        {Row::classType, Row::payee, Row::checkNumber, Row::description});
        break;
    default:
        break;
    }
    return rows;
}

// The lookup goes back through rowsOfSection, so a position means the same row to the cell, tap
// and accessory code. A negative or too large row gives Row::none.
TransactionEditViewController::Row TransactionEditViewController::rowAt(int section,
                                                                        int row) const {
    const auto rows = rowsOfSection(section);
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)]
                                                           : Row::none;
}

// The inverse of rowAt for the fixed sections; nullopt says that the row is not on display at
// present.
std::optional<platform::IndexPath> TransactionEditViewController::indexPathOfRow(Row row) const {
    for (int section = 0; section < 3; ++section) {
        const auto rows = rowsOfSection(section);
        for (std::size_t index = 0; index < rows.size(); ++index)
            if (rows[index] == row)
                return platform::IndexPath{section, static_cast<int>(index)};
    }
    return std::nullopt;
}

// Without attachment sections the table ends at index 2, so the code for sections from 3 on, which
// partly uses attachments_ without a test, is not reached.
int TransactionEditViewController::numberOfSectionsInTableView(platform::TableView&) {
    if (!hasAttachmentSections() || !attachments_)
        return 3;
    return 3 + attachments_->sectionCount();
}

// The 3 tells attachments_ how many sections stand before its own.
bool TransactionEditViewController::isSoundSection(int section) const {
    return attachments_ && attachments_->isSoundSection(section, 3);
}

int TransactionEditViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                  int section) {
    if (section >= 3)
        return attachments_ ? attachments_->rowsInSection(section, 3) : 1;
    return static_cast<int>(rowsOfSection(section).size());
}

std::shared_ptr<platform::TableViewCell>
TransactionEditViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                              const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    // Rows behind the fixed sections come from attachments_: a cell per sound, or the one cell
    // that shows the images.
    if (path.section >= 3) {
        if (isSoundSection(path.section)) {
            cell = attachments_->soundCell(static_cast<std::size_t>(path.row));
            customizeCell(*cell, path);
        } else {
            cell = attachments_->imagesCell();
            cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
            customizeCell(*cell, path);
            attachments_->attachImagesCell();
        }
        return cell;
    }
    switch (rowAt(path.section, path.row)) {
    case Row::type:
        cell = typeCell_;
        break;
    case Row::category:
        cell = categoryCell_;
        break;
    case Row::account:
        cell = cashFlowCell_;
        break;
    case Row::secondAccount:
        cell = secondCashFlowCell_;
        break;
    case Row::asset:
        cell = assetsCell_;
        break;
    case Row::liability:
        cell = liabilitiesCell_;
        break;
    case Row::repeat:
        cell = periodicityCell_;
        break;
    case Row::sum:
        cell = sumCell_;
        break;
    case Row::secondSum:
        cell = secondSumCell_;
        break;
    case Row::interest:
        cell = interestCell_;
        break;
    case Row::principal:
        cell = principalCell_;
        break;
    case Row::extraPayment:
        cell = extraPaymentCell_;
        break;
    case Row::date:
        cell = dateCell_;
        break;
    case Row::cleared:
        cell = clearedCell_;
        break;
    case Row::paid:
        cell = paidCell_;
        break;
    case Row::more:
        cell = moreCell_;
        break;
    case Row::classType:
        cell = classTypeCell_;
        break;
    case Row::payee:
        cell = payeeCell_;
        break;
    case Row::checkNumber:
        cell = checkNumberCell_;
        break;
    case Row::description:
        cell = descriptionCell_;
        break;
    case Row::none:
        // Keeps cell non-null for customizeCell when the table asks for a position that
        // rowsOfSection does not have.
        cell = std::make_shared<UIBaseTableViewCell>("TransactionEmptyCell");
        break;
    }
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
TransactionEditViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& path) {
    // Sound rows fall through to the fixed height. The images row takes its height from the number
    // of images, so the table has to be reloaded when that changes.
    if (path.section >= 3 && !isSoundSection(path.section))
        return AttachmentsCell::rowHeightForCount(attachments_->images().size());
    return kFormRowHeight;
}

std::optional<double>
TransactionEditViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                 int section) {
    return section == 0 ? 0.0 : kFormHeaderHeight;
}

// No section footers: the form's sections lie a header apart, and the attachment menu under them
// shows whole when the form opens.
std::optional<double>
TransactionEditViewController::tableViewHeightForFooterInSection(platform::TableView&, int) {
    return 0.0;
}

std::shared_ptr<platform::View>
TransactionEditViewController::tableViewViewForHeaderInSection(platform::TableView& table,
                                                               int section) {
    if (section < 3 || !attachments_)
        return nullptr;
    return attachments_->sectionHeaderView(section, 3, tableViewStyle(), table.bounds().size.width);
}

// --- Row taps and results
// -------------------------------------------------------------------------

void TransactionEditViewController::pushScreen(
    const std::shared_ptr<UIBaseViewController>& screen) {
    // Setting the delegate is what brings the result back to baseViewControllerItemSelected, so
    // screens that return a value are opened through here.
    screen->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(screen, true);
}

// One picker class serves four rows. The tag travels with the screen and tells
// baseViewControllerItemSelected which account was asked for.
void TransactionEditViewController::pushAccountPicker(int balanceType, int tag) {
    auto picker = std::make_shared<SelectBalanceListViewController>(balanceType);
    picker->setTag(tag);
    pushScreen(picker);
}

void TransactionEditViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.section >= 3) {
        // A tap on the images row does nothing here; a sound row opens its player.
        if (isSoundSection(path.section))
            attachments_->openPlayer(path.row);
        return;
    }
    const std::int32_t t = typeIdentifier();
    switch (rowAt(path.section, path.row)) {
    case Row::type:
        pushScreen(std::make_shared<TransactionTypeListViewController>());
        break;
    case Row::category: {
        // Types 0, 3 and 6 choose from the expense categories and the others from income; type 5,
        // for instance, opens the income list. A transfer has no category row and does not get
        // here.
        const std::int32_t flow =
            (t == 0 || t == 3 || t == 6) ? Categories::kFlowExpense : Categories::kFlowIncome;
        auto grid = std::make_shared<CategoryListViewController>(nullptr, flow);
        grid->setCanSelectParentCategory(false);
        pushScreen(grid);
        break;
    }
    case Row::account:
        // A transfer is offered the full list of accounts, other types the cash accounts.
        // baseViewControllerItemSelected keeps to this by dropping an account that is not a cash
        // account when a type other than transfer is chosen.
        pushAccountPicker(t == 2 ? SelectBalanceListViewController::kAllAccounts
                                 : SelectBalanceListViewController::kCashAccounts,
                          kAccountTag);
        break;
    case Row::secondAccount:
        pushAccountPicker(SelectBalanceListViewController::kAllAccounts, kSecondAccountTag);
        break;
    case Row::asset:
        pushAccountPicker(SelectBalanceListViewController::kAssets, kAssetTag);
        break;
    case Row::liability:
        pushAccountPicker(SelectBalanceListViewController::kLiabilities, kLiabilityTag);
        break;
    case Row::date: {
        auto editor = std::make_shared<UIDateTimeEditViewController>(date_);
        editor->setShowTime(true);
        pushScreen(editor);
        break;
    }
    case Row::repeat: {
        // The screen gets periodicity_ itself, so its changes are in the form without a copy back.
        // The form's date is handed over as the minimum.
        auto screen = std::make_shared<TransactionPeriodicityViewController>(periodicity_);
        screen->setMinDate(date_);
        pushScreen(screen);
        break;
    }
    case Row::classType:
        pushScreen(std::make_shared<ClassTypeListViewController>());
        break;
    case Row::payee:
        pushScreen(std::make_shared<PayeeListViewController>());
        break;
    case Row::description:
        pushScreen(std::make_shared<UITextEditViewController>(description_, true));
        break;
    case Row::more:
        toggleMore();
        break;
    case Row::cleared:
        clearedCell_->checkButton()->setChecked(!clearedCell_->checkButton()->checked());
        break;
    // Amounts and the check number are edited in their own fields and the paid row by its switch,
    // so selecting these rows does nothing.
    default:
        break;
    }
}

void TransactionEditViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                   const std::any& result) {
    // This is the type before the result is applied. The type branch reads the new type from the
    // result instead; the account branch can use t, as picking an account does not change the
    // type.
    const std::int32_t t = typeIdentifier();
    if (dynamic_cast<TransactionTypeListViewController*>(&sender)) {
        // A result of another type, or an empty pick, leaves the form as it was. Here and in the
        // category and account branches the return also skips the reload.
        const auto* picked = std::any_cast<std::shared_ptr<TransactionType>>(&result);
        if (!picked || !*picked)
            return;
        const auto& type = *picked;
        // A category of the wrong flow cannot stay. With an expense category and a switch from
        // type 0 to an income type, the category is cleared, selectCategory_ is dropped, and
        // setTransactionTypeValue below fills in the last category of the new type. That is why
        // the clearing comes before the type is set.
        if (category_ &&
            ((category_->flowType() == Categories::kFlowIncome && !type->isIncome()) ||
             (category_->flowType() == Categories::kFlowExpense && type->isIncome()))) {
            selectCategory_ = false;
            setCategoryValue(nullptr, false);
        }
        // For types 0 and 1 an empty category counts as undecided, even if the user cleared it, so
        // the last used one is looked up on a change of type.
        if (!category_ && (type->identifier() == 0 || type->identifier() == 1))
            selectCategory_ = false;
        setTransactionTypeValue(type);
        if (type->identifier() == 2) {
            // An imported transaction that was of type 1 turns its account into the second one of
            // the transfer, and the first is left for the user to pick. The second has to be set
            // first, while cashFlow_ still holds the account.
            if (oldItem_->transactionClassType() == Transaction::kImported &&
                oldItem_->transactionType() && oldItem_->transactionType()->identifier() == 1) {
                setSecondCashFlowValue(cashFlow_);
                setCashFlowValue(nullptr);
            }
            // With an amount of 50 and no second amount, the 50 moves to the second cell and the
            // first becomes 0; once both accounts are picked, the account branch fills the first
            // again by the rates. selectBalance_ keeps substituteAccount from choosing another
            // account when the form reappears.
            if (std::fabs(secondSumCell_->value()) < kTransferZero &&
                std::fabs(sumCell_->value()) >= kTransferZero) {
                secondSumCell_->setValue(sumCell_->value());
                sumCell_->setValue(0);
                selectBalance_ = true;
            }
        } else {
            // Types other than a transfer have no second account, and their account row offers
            // cash accounts, so an account left from a transfer that is not a cash account is
            // cleared too.
            setSecondCashFlowValue(nullptr);
            secondSumCell_->setValue(secondSumCell_->value());
            if (cashFlow_ && !cashFlow_->isCashAccount())
                setCashFlowValue(nullptr);
        }
    } else if (dynamic_cast<CategoryListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<Categories>>(&result);
        if (!picked || !*picked)
            return;
        const auto& category = *picked;
        // Choosing a different category marks it as the user's own, so a later change of type
        // keeps it as long as its flow fits. Picking the same one again leaves the flag as it was.
        if (!category_ || category_->primaryKey() != category->primaryKey())
            selectCategory_ = true;
        setCategoryValue(category, false);
        // The category's first plan item can bring a class type and a payee. What it lacks leaves
        // the present value alone; what it has replaces that value, even one the user picked.
        if (const auto line = category->firstPlanItem()) {
            if (line->classType())
                setClassTypeValue(line->classType());
            if (line->payee())
                setPayeeValue(line->payee());
        }
        // category_ has changed by now, so an account the user did not choose is looked up again
        // for the new category.
        substituteAccount(cashFlow_);
    } else if (dynamic_cast<SelectBalanceListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<Balance>>(&result);
        if (!picked || !*picked)
            return;
        const auto& account = *picked;
        switch (sender.tag()) {
        case kAccountTag:
            // Confirming the account already shown does not count as a choice, so a later category
            // may still bring another account.
            if (!cashFlow_ || cashFlow_->primaryKey() != account->primaryKey())
                selectBalance_ = true;
            setCashFlowValue(account);
            break;
        case kSecondAccountTag:
            setSecondCashFlowValue(account);
            break;
        case kAssetTag:
            setAssetsValue(account);
            break;
        case kLiabilityTag:
            setLiabilitiesValue(account);
            break;
        default:
            break;
        }
        // An account without a currency gives an empty key, so two such accounts count as having
        // the same currency.
        const auto currencyKey = [](const std::shared_ptr<Balance>& a) {
            return a && a->currency() ? a->currency()->primaryKey() : std::string();
        };
        // The cash account and the asset must share a currency. On a mismatch the asset goes, even
        // if the cash account was the one just picked, and both amounts are reset to 0. The
        // question about the balance is put when the asset was picked, there is no mismatch and
        // the type is 3.
        if (cashFlow_ && assets_ && currencyKey(cashFlow_) != currencyKey(assets_)) {
            setAssetsValue(nullptr);
            secondSumCell_->setValue(0);
            sumCell_->setValue(0);
            formAlerts()->showErrorAlertWihMessage(
                localizedString("TransactionErrorAssetsCurrencyText"));
        } else if (sender.tag() == kAssetTag && t == 3) {
            askBalanceChange("ChangeBalanceMessageAssets");
        }
        // The same rule for the liability, with type 5 for the question. It is a separate test, so
        // one pick of a cash account can clear both an asset and a liability.
        if (cashFlow_ && liabilities_ && currencyKey(cashFlow_) != currencyKey(liabilities_)) {
            setLiabilitiesValue(nullptr);
            secondSumCell_->setValue(0);
            sumCell_->setValue(0);
            formAlerts()->showErrorAlertWihMessage(
                localizedString("TransactionErrorLiabilitiesCurrencyText"));
        } else if (sender.tag() == kLiabilityTag && t == 5) {
            askBalanceChange("ChangeBalanceMessageLiabilities");
        }
        if (t == 2 && cashFlow_ && secondCashFlow_) {
            const double rate = Currency::usableRateOf(cashFlow_->currency());
            const double secondRate = Currency::usableRateOf(secondCashFlow_->currency());
            // Fills the empty side of a transfer from the other. With rates 2 and 3, 100 in the
            // first cell gives 100 / 2 * 3 = 150 in the second, and 150 in the second gives 150 /
            // 3 * 2 = 100 in the first. Two amounts already entered are both kept.
            if (std::fabs(secondSumCell_->value()) < kTransferZero &&
                std::fabs(sumCell_->value()) >= kTransferZero)
                secondSumCell_->setValue(sumCell_->value() / rate * secondRate);
            if (std::fabs(sumCell_->value()) < kTransferZero &&
                std::fabs(secondSumCell_->value()) >= kTransferZero)
                sumCell_->setValue(secondSumCell_->value() / secondRate * rate);
        }
        for (const auto& cell :
             {sumCell_, secondSumCell_, interestCell_, principalCell_, extraPaymentCell_})
            cell->setNeedsLayout();
    } else if (dynamic_cast<UIDateTimeEditViewController*>(&sender)) {
        if (const auto* date = std::any_cast<platform::Date>(&result))
            setDateValue(*date);
    } else if (dynamic_cast<TransactionPeriodicityViewController*>(&sender)) {
        // The screen edited the row's own rule in place.
        showPeriodicity();
    } else if (dynamic_cast<ClassTypeListViewController*>(&sender)) {
        // A null class type or payee is accepted and empties its row, unlike a null type, category
        // or account.
        if (const auto* picked = std::any_cast<std::shared_ptr<ClassType>>(&result))
            setClassTypeValue(*picked);
    } else if (dynamic_cast<PayeeListViewController*>(&sender)) {
        if (const auto* picked = std::any_cast<std::shared_ptr<Payee>>(&result))
            setPayeeValue(*picked);
    } else if (dynamic_cast<UITextEditViewController*>(&sender)) {
        if (const auto* text = std::any_cast<std::string>(&result))
            setDescriptionValue(*text);
    } else if (dynamic_cast<CurrencyConverterViewController*>(&sender)) {
        if (const auto* value = std::any_cast<double>(&result)) {
            // The tag is the one accessoryButtonClick gave the converter, from 0 for the sum to 4
            // for the extra payment. The two lists have to agree.
            switch (sender.tag()) {
            case 0:
                sumCell_->setValue(*value);
                break;
            case 1:
                secondSumCell_->setValue(*value);
                break;
            case 2:
                interestCell_->setValue(*value);
                break;
            case 3:
                principalCell_->setValue(*value);
                break;
            case 4:
                extraPaymentCell_->setValue(*value);
                break;
            default:
                break;
            }
        }
    }
    // A pick can change which rows exist and not just their texts, so the table is reloaded whole.
    tableView()->reloadData();
}

// Yes takes the cancel button's place, so it comes back as index 0, and
// alertViewClickedButtonAtIndex turns that into a true isBalanceChange_. No arrives as index 1.
void TransactionEditViewController::askBalanceChange(const std::string& messageKey) {
    alert_ = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString(messageKey),
        std::static_pointer_cast<platform::AlertViewDelegate>(self()),
        localizedString("YesButtonTitle"),
        std::vector<std::string>{localizedString("NoButtonTitle")});
    alert_->setTag(kBalanceChangeAlertTag);
    alert_->show();
}

void TransactionEditViewController::accessoryButtonClick(platform::Button&,
                                                         std::optional<platform::IndexPath> path) {
    if (!path)
        return;
    const Row row = rowAt(path->section, path->row);
    if (row == Row::more) {
        toggleMore();
        return;
    }
    const bool transfer = typeIdentifier() == 2;
    std::shared_ptr<Currency> fallback;
    if (const auto provider = guideDataProvider())
        fallback = provider->defaultCurrency();
    // An account that is missing or has no currency falls back to the default currency; without a
    // provider that is null as well.
    const auto currencyOf = [&](const std::shared_ptr<Balance>& account) {
        return account && account->currency() ? account->currency() : fallback;
    };
    std::shared_ptr<Currency> output, input;
    double inputSum = 0, outputSum = 0;
    int tag = 0;
    switch (row) {
    // output is the side that receives the result, so it is the row's own account. In a transfer
    // the other account and its amount go in, and the row's present amount is passed along.
    // Otherwise the row's amount goes in as an amount in the default currency, and the output
    // starts at 0.
    case Row::sum:
        output = currencyOf(cashFlow_);
        input = transfer ? currencyOf(secondCashFlow_) : fallback;
        inputSum = transfer ? secondSumCell_->value() : sumCell_->value();
        outputSum = transfer ? sumCell_->value() : 0;
        break;
    case Row::secondSum:
        tag = 1;
        output = currencyOf(secondCashFlow_);
        input = transfer ? currencyOf(cashFlow_) : fallback;
        inputSum = transfer ? sumCell_->value() : secondSumCell_->value();
        outputSum = transfer ? secondSumCell_->value() : 0;
        break;
    case Row::interest:
    case Row::principal:
    case Row::extraPayment: {
        // Tags 2 to 4 continue after 0 for the sum and 1 for the second sum; the answer comes back
        // with the same number.
        tag = row == Row::interest ? 2 : row == Row::principal ? 3 : 4;
        const auto& cell = row == Row::interest    ? interestCell_
                           : row == Row::principal ? principalCell_
                                                   : extraPaymentCell_;
        output = currencyOf(cashFlow_);
        input = fallback;
        inputSum = cell->value();
        break;
    }
    default:
        // Rows without an amount have nothing to convert.
        return;
    }
    auto converter = std::make_shared<CurrencyConverterViewController>();
    converter->setInputCurrency(input);
    converter->setOutputCurrency(output);
    converter->setInputSum(inputSum);
    converter->setOutputSum(outputSum);
    converter->setTag(tag);
    pushScreen(converter);
}

void TransactionEditViewController::toggleMore() {
    // The choice is stored in the settings as well, and the constructor reads it from there, so
    // the next form opens the same way.
    moreOpen_ = !moreOpen_;
    moreCell_->setOpen(moreOpen_);
    if (const auto provider = guideDataProvider())
        if (const auto settings = provider->settingsHandler())
            settings->setOpenMoreSectionInTransaction(moreOpen_);
    tableView()->reloadData();
}

// --- Kind control --------------------------------------------------------------------------------

void TransactionEditViewController::segmentedControlChanged(int index) {
    // The segment index doubles as the class value and is passed on as it is, so the segments have
    // to keep the numbers of the matching Transaction constants. The exception is index 1 with the
    // box ticked, which becomes the automatic class.
    kindSelection_ = index;
    automaticCheck_->setHidden(index != 1);
    transactionClassType_ =
        index == 1 && automaticCheck_->checked() ? Transaction::kAutomatic : index;
    // A plan starts with a monthly repeat, and going back to another kind drops it. This
    // overwrites a repeat already chosen, while count and end date stay as they were.
    if (transactionClassType_ == Transaction::kPlanned ||
        transactionClassType_ == Transaction::kAutomatic)
        periodicity_->setPeriodicityType(Periodicity::kMonthly);
    else
        periodicity_->setPeriodicityType(Periodicity::kNone);
    showPeriodicity();
    showAttachmentMenu();
    // Setting the header view again makes the table take over its new height; changing the frame
    // alone may leave the rows where they were.
    headerView_->setFrame({0, 0, headerView_->frame().size.width, index == 0 ? 55.0 : 70.0});
    tableView()->setTableHeaderView(headerView_);
    showKindTitle();
    tableView()->reloadData();
}

void TransactionEditViewController::automaticCheckClick() {
    // Switches between the two plan classes and leaves kindSelection_ and the repeat rule as they
    // are. The box is shown for plans alone, so there is no other class to consider.
    transactionClassType_ =
        automaticCheck_->checked() ? Transaction::kAutomatic : Transaction::kPlanned;
    showKindTitle();
    tableView()->reloadData();
}

// --- Clear buttons -------------------------------------------------------------------------------

void TransactionEditViewController::categoryCellClearButtonClick() {
    // Clearing counts as a decision of the user. With allowFill false the row stays empty here
    // instead of taking the last category of the type at once.
    selectCategory_ = true;
    setCategoryValue(nullptr, false);
    tableView()->reloadData();
}

void TransactionEditViewController::payeeCellClearButtonClick() {
    setPayeeValue(nullptr);
    tableView()->reloadData();
}

void TransactionEditViewController::periodicityCellClearButtonClick() {
    // Null resets the repeat type, custom flag, count and end date together.
    setPeriodicityValue(nullptr);
    tableView()->reloadData();
}

// --- Save, cancel, delete, pay -------------------------------------------------------------------

void TransactionEditViewController::saveButtonClick() {
    // A cell may still be in editing when the button is tapped. Ending that first puts its amount,
    // and a second amount derived from it, into the cells before they are read below.
    resignAmounts();
    if (!transactionLogic_)
        return;
    TransactionFormValues values;
    values.transactionType = type_;
    values.category = category_;
    values.cashFlow = cashFlow_;
    values.secondCashFlow = secondCashFlow_;
    values.assets = assets_;
    values.liabilities = liabilities_;
    // A template is stored as one whichever of its two signs is set.
    values.transactionClassType = isTemplate() ? Transaction::kTemplate : transactionClassType_;
    values.sum = sumCell_->value();
    values.secondSum = secondSumCell_->value();
    values.interest = interestCell_->value();
    values.principal = principalCell_->value();
    values.extraPayment = extraPaymentCell_->value();
    values.date = date_;
    values.periodicity = periodicity_;
    values.payee = payee_;
    values.description = description_;
    values.classType = classType_;
    values.isBalanceChange = isBalanceChange_;
    values.isCleared = isCleared();
    values.checkNumber = checkNumberCell_->textField()->text();
    // The attachment lists and their session go along with the values, so the transaction and its
    // attachments are handed to one save.
    values.deleteArray = attachments_->deleted();
    values.imageArray = attachments_->images();
    values.soundArray = attachments_->sounds();
    values.attachmentSession = attachments_->session();
    // saving_ comes first in the test, so a second tap during a running save does not even run the
    // checks. If they fail, no save has been queued and the form stays open.
    if (saving_ || !transactionLogic_->checkDataBeforeSaving(
                       values.classType, values.transactionType, values.category, values.cashFlow,
                       values.secondCashFlow, values.assets, values.liabilities))
        return;
    // The save runs on the store's form-save queue with its own copy of the repeat settings. The
    // form leaves once it has been stored; when the writes fail the logic has put everything
    // back and shown the database error, and the form stays open with the user's values and
    // attachments.
    auto rule = std::make_shared<Periodicity>(periodicity_->primaryKey());
    // The key is kept and the settings are copied singly. Changes made to periodicity_ after this
    // point do not reach the running save, as it works on rule.
    rule->setPeriodicityType(periodicity_->periodicityType());
    rule->setIsCustom(periodicity_->isCustom());
    rule->setCount(periodicity_->count());
    rule->setEndDate(periodicity_->endDate());
    values.periodicity = rule;
    saving_ = true;
    const auto logic = transactionLogic_;
    const std::weak_ptr<TransactionEditViewController> weakSelf = self();
    // The job captures pointers of its own to both transactions, so cancelling, which points item_
    // elsewhere, does not take them away from it. The form is held weakly and may be gone by the
    // end. saveFinished runs on the main queue, where saving_ and the views are used.
    logic->qFormSave()->async([logic, weakSelf, transaction = item_, old = oldItem_,
                               values = std::move(values), editing = isEditing_] {
        const bool stored = logic->saveToBaseTransaction(transaction, old, values, editing, true);
        platform::Queue::main().async([weakSelf, stored] {
            if (const auto form = weakSelf.lock())
                form->saveFinished(stored);
        });
    });
}

void TransactionEditViewController::saveFinished(bool stored) {
    // Reset in both outcomes; left set, it would block the next attempt after a failure.
    saving_ = false;
    if (!stored)
        return;
    // A new transaction's date goes to the opener as the result, and it has to go before
    // closeController takes the delegate away.
    if (!isEditing_)
        if (const auto opener = delegate())
            opener->baseViewControllerItemSelected(*this, std::any(date_));
    closeController();
}

void TransactionEditViewController::cancelButtonClick() {
    resignAmounts();
    // From here item_ is the transaction as it was handed in; the form lets go of the edited copy.
    item_ = oldItem_;
    attachments_->clear();
    closeController();
}

void TransactionEditViewController::closeController() {
    // The delegate goes first, so nothing this form still reports while it is popped reaches the
    // opener.
    setDelegate({});
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TransactionEditViewController::deleteButtonClick() {
    // A plan that repeats can be deleted in two ways, the rest in one. Positions matter: the
    // buttons arrive as index 1 and 2, after cancel at 0. A plan without repeat shows the single
    // button, and index 1 still leads to deleteAllPlanTransaction.
    const std::int32_t classType = item_->transactionClassType();
    const bool series =
        (classType == Transaction::kPlanned || classType == Transaction::kAutomatic) &&
        item_->periodicity() && item_->periodicity()->periodicityType() != Periodicity::kNone;
    std::vector<std::string> buttons;
    if (series)
        buttons = {localizedString("DeleteAllPlanButtonTitle"),
                   localizedString("DeleteCurrentPlanButtonTitle")};
    else
        buttons = {localizedString("OkButtonTitle")};
    alert_ = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString("DeleteItemButtonTitle"),
        std::static_pointer_cast<platform::AlertViewDelegate>(self()),
        localizedString("CancelButtonTitle"), std::move(buttons));
    alert_->setTag(kDeleteAlertTag);
    alert_->show();
}

void TransactionEditViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                                  int index) {
    // Both alerts of the form end here. The balance question just stores its answer, which the
    // next save passes on as values.isBalanceChange; the delete alert goes on below.
    if (alert.tag() == kBalanceChangeAlertTag) {
        isBalanceChange_ = index == 0;
        return;
    }
    if (alert.tag() != kDeleteAlertTag || index == 0 || !transactionLogic_)
        return;
    const std::int32_t classType = item_->transactionClassType();
    const bool planned = classType == Transaction::kPlanned || classType == Transaction::kAutomatic;
    // The alert has an index 2 for repeating plans alone, and the planned test keeps it from
    // acting on other classes.
    if (index == 1) {
        if (planned)
            transactionLogic_->deleteAllPlanTransaction(item_);
        else
            transactionLogic_->deleteRegisteredTransaction(item_);
    } else if (index == 2 && planned) {
        transactionLogic_->deleteCurrentPlanTransaction(item_);
    } else {
        return;
    }
    // After a deletion the form closes without reporting a result to its delegate.
    attachments_->clear();
    setDelegate({});
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TransactionEditViewController::paidButtonClick() {
    if (!transactionLogic_)
        return;
    // Logged before paidTransaction runs, since the event name depends on the class the form had
    // until then.
    if (const auto reporter = ZembraLedrixAppDelegate::analyticsReporter())
        reporter->logEvent(transactionClassType_ != Transaction::kRegistered
                               ? "ConductTransactionFromTransactionForm"
                               : "RollbackTransactionFromTransactionForm");
    const bool stored = transactionLogic_->paidTransaction(item_, oldItem_);
    if (deleteButton_)
        deleteButton_->setHidden(!stored);
    // If oldItem_ is registered and item_ is not, the payment has been taken back and the rows are
    // filled anew from item_. Otherwise the repeat row alone is refreshed, and values typed in the
    // other rows stay.
    transactionClassType_ = item_->transactionClassType();
    if (transactionClassType_ != Transaction::kRegistered &&
        oldItem_->transactionClassType() == Transaction::kRegistered)
        insertValues(true);
    else
        setPeriodicityValue(item_->periodicity().get());
    showAttachmentMenu();
    // The switch shows the class that resulted. If the payment changed nothing, this puts it back
    // to where it was before the tap.
    paidCell_->setOn(transactionClassType_ == Transaction::kRegistered ||
                     transactionClassType_ == Transaction::kImported);
    showKindTitle();
    if (deleteButton_) {
        // The button was placed for the class the form opened with. A planned form has no
        // attachment menu above it, so 5 is enough there; the other classes use 55.
        auto frame = deleteButton_->frame();
        frame.origin.y = transactionClassType_ == Transaction::kPlanned ? 5 : 55;
        deleteButton_->setFrame(frame);
    }
    // The class decides on the repeat row and the attachment sections, so the rows and sections
    // have to be counted again.
    tableView()->reloadData();
}

} // namespace ledrix
