// The transaction form's buttons that end it: save, cancel, delete and pay.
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

// --- Save, cancel, delete, pay -------------------------------------------------------------------

void TransactionEditViewController::saveButtonClick() {
    // Ending the edit first lets a half-typed amount settle before the cells are read. In a new
    // transfer it can also trigger textFieldTextDidEndEditing, which fills the second amount.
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
    // The template choice can sit in kindSelection_ alone, so isTemplate() takes precedence over
    // the class.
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
    values.deleteArray = attachments_->deleted();
    values.imageArray = attachments_->images();
    values.soundArray = attachments_->sounds();
    values.attachmentSession = attachments_->session();
    // saving_ is tested first: a second tap while a save is running returns without running the
    // checks again. When the checks refuse the values, the form stays open as it is.
    if (saving_ || !transactionLogic_->checkDataBeforeSaving(
                       values.classType, values.transactionType, values.category, values.cashFlow,
                       values.secondCashFlow, values.assets, values.liabilities))
        return;
    // The save runs on the store's form-save queue with its own copy of the repeat settings. The
    // form leaves once it has been stored; when the writes fail the logic has put everything
    // back and shown the database error, and the form stays open with the user's values and
    // attachments.
    auto rule = std::make_shared<Periodicity>(periodicity_->primaryKey());
    // The copy keeps the key of periodicity_. Its settings are carried over one by one, so a
    // further setting would need a line here to reach the save.
    rule->setPeriodicityType(periodicity_->periodicityType());
    rule->setIsCustom(periodicity_->isCustom());
    rule->setCount(periodicity_->count());
    rule->setEndDate(periodicity_->endDate());
    values.periodicity = rule;
    saving_ = true;
    const auto logic = transactionLogic_;
    const std::weak_ptr<TransactionEditViewController> weakSelf = self();
    // The job holds its own copies of the logic pointer, both transaction pointers and the values,
    // and reaches the form through a weak pointer. If the form has gone meanwhile, saveFinished is
    // not called. The result goes back over the main queue, so the form's members and views are
    // touched there and not on the save queue.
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
    // Clearing the flag before looking at the result lets the user try again after a failed save.
    saving_ = false;
    if (!stored)
        return;
    // The opener gets the new transaction's date, and has to be told before closeController clears
    // the delegate. An edited transaction reports nothing here.
    if (!isEditing_)
        if (const auto opener = delegate())
            opener->baseViewControllerItemSelected(*this, std::any(date_));
    closeController();
}

void TransactionEditViewController::cancelButtonClick() {
    resignAmounts();
    // When editing, item_ is a separate object, which is let go here; in a new form both pointers
    // already name the same one.
    item_ = oldItem_;
    attachments_->clear();
    closeController();
}

void TransactionEditViewController::closeController() {
    // With the delegate cleared first, the opener hears nothing more from this form while it is
    // popped.
    setDelegate({});
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TransactionEditViewController::deleteButtonClick() {
    // The order of the buttons fixes the indexes read in alertViewClickedButtonAtIndex: 0 is
    // cancel, 1 the first button here, 2 the second. A repeating plan offers the whole plan or the
    // current occurrence. A plan without repeat gets one button, and its index 1 leads to
    // deleteAllPlanTransaction.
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
    // Serves both alerts of the form, told apart by tag. In the balance question Yes sits in the
    // cancel position, so index 0 means yes.
    if (alert.tag() == kBalanceChangeAlertTag) {
        isBalanceChange_ = index == 0;
        return;
    }
    if (alert.tag() != kDeleteAlertTag || index == 0 || !transactionLogic_)
        return;
    const std::int32_t classType = item_->transactionClassType();
    const bool planned = classType == Transaction::kPlanned || classType == Transaction::kAutomatic;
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
    attachments_->clear();
    setDelegate({});
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TransactionEditViewController::paidButtonClick() {
    if (!transactionLogic_)
        return;
    // The event is chosen by the class the form has before paidTransaction runs.
    if (const auto reporter = ZembraLedrixAppDelegate::analyticsReporter())
        reporter->logEvent(transactionClassType_ != Transaction::kRegistered
                               ? "ConductTransactionFromTransactionForm"
                               : "RollbackTransactionFromTransactionForm");
    const bool stored = transactionLogic_->paidTransaction(item_, oldItem_);
    if (deleteButton_)
        deleteButton_->setHidden(!stored);
    // The class is read back from item_ after the call. When a registered transaction is no longer
    // registered, the rows are refilled from item_; otherwise the repeat row alone is, and what
    // the user typed elsewhere stays.
    transactionClassType_ = item_->transactionClassType();
    if (transactionClassType_ != Transaction::kRegistered &&
        oldItem_->transactionClassType() == Transaction::kRegistered)
        insertValues(true);
    else
        setPeriodicityValue(item_->periodicity().get());
    showAttachmentMenu();
    // Set from the resulting class and not from the tap, so the switch goes back when the class
    // did not change.
    paidCell_->setOn(transactionClassType_ == Transaction::kRegistered ||
                     transactionClassType_ == Transaction::kImported);
    showKindTitle();
    if (deleteButton_) {
        // The same two positions as in buildFooter: a planned form hides the attachment menu, and
        // the button moves up into its place.
        auto frame = deleteButton_->frame();
        frame.origin.y = transactionClassType_ == Transaction::kPlanned ? 5 : 55;
        deleteButton_->setFrame(frame);
    }
    tableView()->reloadData();
}

} // namespace ledrix
