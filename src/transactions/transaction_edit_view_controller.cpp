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

// The kind control reports to the form without the form owning itself through it.
class TransactionEditViewController::KindListener : public UICustomSegmentedControlDelegate {
public:
    explicit KindListener(std::weak_ptr<TransactionEditViewController> form)
        : form_(std::move(form)) {}
    void setSelectedIndex(int index) override {
        if (const auto form = form_.lock())
            form->segmentedControlChanged(index);
    }

private:
    std::weak_ptr<TransactionEditViewController> form_;
};

// --- Opening -------------------------------------------------------------------------------------

TransactionEditViewController::TransactionEditViewController(
    std::shared_ptr<Transaction> transaction, bool isEditing)
    : UIBaseTableViewController(1, 0), oldItem_(std::move(transaction)), isEditing_(isEditing) {
    setHidesBottomBarWhenPushed(true);
    if (!oldItem_)
        oldItem_ = std::make_shared<Transaction>();
    if (const auto provider = guideDataProvider()) {
        transactionLogic_ = provider->getLogicForType<Transaction>();
        balanceLogic_ = provider->getLogicForType<Balance>();
        if (const auto settings = provider->settingsHandler())
            moreOpen_ = settings->openMoreSectionInTransaction();
    }
    if (isEditing_) {
        selectBalance_ = true;
        const std::int32_t classType = oldItem_->transactionClassType();
        const auto& planKey = oldItem_->planPrimaryKey();
        const bool occurrence = classType != Transaction::kRegistered &&
                                classType != Transaction::kImported && planKey && !planKey->empty();
        if (occurrence) {
            // An occurrence edits a copy of its stored plan, dated at the occurrence, under a new
            // key that points to the plan.
            item_ = std::make_shared<Transaction>(*planKey);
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
        item_ = oldItem_;
    }
    transactionClassType_ = oldItem_->transactionClassType();
    kindSelection_ = transactionClassType_ == Transaction::kTemplate ? 2 : 0;
    periodicity_ = std::make_shared<Periodicity>();
    date_ = item_->date().value_or(platform::Date::now());
}

TransactionEditViewController::~TransactionEditViewController() {
    if (balanceLogic_)
        balanceLogic_->removeTarget(this);
}

std::shared_ptr<TransactionEditViewController> TransactionEditViewController::self() {
    return std::static_pointer_cast<TransactionEditViewController>(sharedFromThis());
}

void TransactionEditViewController::setDate(platform::Date date) {
    date_ = date;
    if (dateCell_)
        setDateValue(date);
}

std::int32_t TransactionEditViewController::typeIdentifier() const {
    return type_ ? type_->identifier() : 0;
}

bool TransactionEditViewController::isTemplate() const {
    return kindSelection_ == 2 || transactionClassType_ == Transaction::kTemplate;
}

bool TransactionEditViewController::showsRepeat() const {
    return (transactionClassType_ == Transaction::kPlanned ||
            transactionClassType_ == Transaction::kAutomatic) &&
           !isTemplate();
}

bool TransactionEditViewController::isCleared() const {
    return clearedCell_ && clearedCell_->checkButton()->checked();
}

// --- View ----------------------------------------------------------------------------------------

void TransactionEditViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto screen = self();
    const std::weak_ptr<TransactionEditViewController> weakSelf = screen;
    if (balanceLogic_)
        balanceLogic_->addTarget(screen, &TransactionEditViewController::reloadBalanceFromLogic);
    if (isEditing_)
        showKindTitle();

    setCancelAndSaveButtons(screen, &TransactionEditViewController::cancelButtonClick,
                            &TransactionEditViewController::saveButtonClick);
    tableView()->setAllowsSelectionDuringEditing(true);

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
    attachments_->setOnChange([weakSelf] {
        if (const auto form = weakSelf.lock())
            form->tableView()->reloadData();
    });
    attachments_->setOnMenuUsed([weakSelf] {
        if (const auto form = weakSelf.lock())
            form->resignAmounts();
    });
    attachments_->setOnText([weakSelf] {
        if (const auto form = weakSelf.lock())
            form->pushScreen(std::make_shared<UITextEditViewController>(form->description_, true));
    });
    if (isEditing_)
        attachments_->load(*oldItem_);

    buildHeader();
    insertValues(true);
    buildFooter();
}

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
    headerView_ =
        std::make_shared<platform::View>(platform::Rect{0, 0, width, planned ? 70.0 : 55.0});
    headerView_->setBackgroundColor(platform::Color::clearColor());
    segmentedControl_ =
        std::make_shared<UICustomSegmentedControl>(platform::Rect{10, 5, width - 20, 30});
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
    insertValues(false);
    secondSumCell_->setDecimalPlaces(2);
    tableView()->reloadData();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(self(), &TransactionEditViewController::textFieldTextDidEndEditing,
                       platform::TextFieldTextDidEndEditingNotification);
    center.addObserver(self(), &TransactionEditViewController::keyboardWillShow,
                       platform::KeyboardWillShowNotification);
    center.addObserver(self(), &TransactionEditViewController::keyboardWillHide,
                       platform::KeyboardWillHideNotification);
}

void TransactionEditViewController::keyboardWillShow(const platform::Notification& notification) {
    const auto* info = std::any_cast<platform::KeyboardInfo>(&notification.userInfo);
    if (!info || !tableView())
        return;
    // The row being typed in stays above the keyboard.
    std::optional<platform::IndexPath> editing;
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
    if (!sumCell_)
        return;
    if (notification.object == interestCell_->textField().get())
        interestCell_->setTextString(localizedString("InterestTitle"));
    else if (notification.object == principalCell_->textField().get())
        principalCell_->setTextString(localizedString("PrincipalTitle"));
    else if (notification.object == extraPaymentCell_->textField().get())
        extraPaymentCell_->setTextString(localizedString("ExtraPaymentTitle"));
    if (notification.object != sumCell_->textField().get() || isEditing_ || typeIdentifier() != 2 ||
        secondSumCell_->value() != 0)
        return;
    // A new transfer's received amount follows the amount sent, in the receiving currency.
    double second = sumCell_->value();
    if (cashFlow_ && secondCashFlow_)
        second = second * Currency::usableRateOf(secondCashFlow_->currency()) /
                 Currency::usableRateOf(cashFlow_->currency());
    secondSumCell_->setValue(second);
}

void TransactionEditViewController::viewWillDisappear(bool animated) {
    resignAmounts();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::TextFieldTextDidEndEditingNotification);
    center.removeObserver(this, platform::KeyboardWillShowNotification);
    center.removeObserver(this, platform::KeyboardWillHideNotification);
    UIBaseTableViewController::viewWillDisappear(animated);
}

void TransactionEditViewController::resignAmounts() {
    for (const auto& cell :
         {sumCell_, secondSumCell_, interestCell_, principalCell_, extraPaymentCell_})
        if (cell)
            cell->resignFirstResponder();
}

void TransactionEditViewController::showKindTitle() {
    setTitleText(localizedString(Transaction::classTypeTitle(transactionClassType_)));
}

} // namespace ledrix
