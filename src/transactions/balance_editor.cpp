// The edit mode of the account screen: the account editor. Everything the user changes stays in
// the cells and the screen's own fields (the currency included) until Save hands it to the
// account logic's form save; Cancel leaves the account as it is stored.
#include "transactions/balance_view_controller.h"

#include "transactions/balance_screen_cells.h"

#include "lists/category_list_view_controller.h"
#include "lists/currency_list_view_controller.h"
#include "lists/currency_table_view_cell.h"
#include "lists/icon_chooser_view_controller.h"
#include "lists/icon_images.h"

#include "ui/amount_cells.h"
#include "ui/check_button.h"
#include "ui/edit_cells.h"
#include "ui/text_edit_view_controller.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/queue.h"
#include "platform/services/analytics.h"
#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

namespace {

// Holds the reconcile box in the top 40 points and the 37-point delete button at the bottom: the
// button starts at 85 - 37 = 48, which leaves a gap of 8 between them.
constexpr double kEditorFooterHeight = 85;

bool accountCanReconcile(const Balance& account) {
    return account.balanceType() == Balance::kCash || account.balanceType() == Balance::kCreditCard;
}

} // namespace

// The order of the pushes is the order on screen, and a row's index here is its row number in
// section 1. A credit card with Direct Connect support gives DirectConnect, Limit, Balance,
// Currency, Description as rows 0 to 4; a cash account without it gives Balance, Currency,
// Description as rows 0 to 2. The list is worked out again at every call, so row numbers should
// not be kept across a change of support or kind.
std::vector<BalanceViewController::EditorRow> BalanceViewController::editorRows() const {
    std::vector<EditorRow> rows;
    const auto kind = item_ ? item_->balanceType() : Balance::kCash;
    const bool bankRow =
        isDirectConnectSupported_ && (kind == Balance::kCash || kind == Balance::kCreditCard);
    if (bankRow)
        rows.push_back(EditorRow::DirectConnect);
    if (kind == Balance::kCreditCard)
        rows.push_back(EditorRow::Limit);
    rows.push_back(EditorRow::Balance);
    rows.push_back(EditorRow::Currency);
    rows.push_back(EditorRow::Description);
    return rows;
}

// Returns no path when the account's kind does not show the row, for example Limit on a cash
// account, so a caller has to test the result before it uses it.
std::optional<platform::IndexPath> BalanceViewController::indexPathOfRow(EditorRow row) const {
    const auto rows = editorRows();
    for (std::size_t index = 0; index < rows.size(); ++index)
        if (rows[index] == row)
            return platform::IndexPath{1, static_cast<int>(index)};
    return std::nullopt;
}

// Needs item_ to be set. It copies the account's values into the screen's own fields and builds
// the cells from those copies, so later edits do not touch the account.
void BalanceViewController::makeEditorCells() {
    const auto screen = self();
    // The screen owns the cell and the cell owns the action, so a strong pointer in the action
    // would keep both alive for good.
    const std::weak_ptr<BalanceViewController> weakSelf = screen;
    imageName_ = item_->imageName();
    descriptionText_ = item_->description();
    editedCurrency_ = item_->currency();

    imageAndNameCell_ = std::make_shared<UIImageAndTextEditTableViewCell>("LiabilitiesCell");
    imageAndNameCell_->setPlaceholder(localizedString("GuideNameTitle"));
    imageAndNameCell_->setTextString(item_->name());
    imageAndNameCell_->setImageValue(iconImageForName(imageName_));
    imageAndNameCell_->setEditable(true);
    imageAndNameCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    imageAndNameCell_->addImageButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto editor = weakSelf.lock())
                editor->imageButtonClick();
        },
        platform::ControlEventTouchUpInside, this);

    descriptionCell_ = std::make_shared<UITextEditTableViewCell>("LiabilitiesDescriptionCell");
    descriptionCell_->setTextString(localizedString("DescriptionCellTitle"));
    descriptionCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    // The field only displays the text. With its own touches off, a tap belongs to the row, and
    // the new text comes back through baseViewControllerItemSelected.
    descriptionCell_->textField()->setUserInteractionEnabled(false);
    descriptionCell_->textField()->setText(descriptionText_);

    const bool card = item_->balanceType() == Balance::kCreditCard;
    sumCell_ = std::make_shared<UICalculatorEditTableViewCell>("LiabilitiesSumCell");
    sumCell_->setTextString(localizedString(card ? "CreditCardSumCellTitle" : "BalancePageTitle"));
    sumCell_->setAllowNegative(true);
    sumCell_->setDecimalPlaces(2);
    sumCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // Built for every kind of account although editorRows shows it for credit cards alone;
    // refreshEditorAmounts and saveButtonClick use it without asking for the kind.
    limitCell_ = std::make_shared<UICalculatorEditTableViewCell>("LiabilitiesLimitCell");
    limitCell_->setTextString(localizedString("CreditCardLimitCellTitle"));
    limitCell_->setDecimalPlaces(2);
    limitCell_->setAllowNegative(true);
    limitCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // Forced, because nothing has been shown yet that the cells could be compared with. For a new
    // account the call returns at once and the amount cells keep the values they were built with.
    refreshEditorAmounts(true);

    currencyCell_ = std::make_shared<CurrencyTableViewCell>("LiabilitiesCurrencyCell");
    currencyCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    currencyCell_->setCurrency(editedCurrency_);

    useDirectConnectCell_ = std::make_shared<UIBaseTableViewCell>("UseDirectConnect");
    useDirectConnectCell_->textLabel()->setText(localizedString("DirectConnectBankTitle"));
    useDirectConnectCell_->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    useDirectConnectCell_->textLabel()->setFont(UIConfiguration::systemFont());
    useDirectConnectCell_->setAccessoryType(
        platform::TableViewCellAccessoryType::DisclosureIndicator);
}

// Brings newly stored amounts into the open editor without losing what the user typed. Suppose 100
// was shown and the account now holds 120: a cell still at 100 changes to 120, but a cell the user
// set to 105 stays at 105. A new account is left out, as its amounts come from the user alone.
void BalanceViewController::refreshEditorAmounts(bool force) {
    if (!sumCell_ || !limitCell_ || !item_ || isNew_)
        return;
    // A field the user is typing in, or has changed, keeps what the user entered.
    const auto untouched = [](UICalculatorEditTableViewCell& cell, double shown) {
        // Both sides go through the same rounding, so a difference that rounding removes does not
        // count as an edit.
        return !cell.textField()->isFirstResponder() &&
               RoundingMethods::bankingRounding(cell.value()) ==
                   RoundingMethods::bankingRounding(shown);
    };
    if (force || untouched(*sumCell_, shownSum_)) {
        // The remembered value has to change together with the cell. If it stayed behind, the next
        // call would take the refreshed amount for something the user had entered and stop
        // updating it.
        shownSum_ = item_->sum();
        sumCell_->setValue(shownSum_);
    }
    if (force || untouched(*limitCell_, shownLimit_)) {
        shownLimit_ = item_->limit();
        limitCell_->setValue(shownLimit_);
    }
}

// Builds the Cancel and Save buttons and the footer. What the footer holds depends on the account:
// the reconcile box is for cash and credit cards, the delete or restore button for accounts that
// are already stored.
void BalanceViewController::makeEditorBar() {
    const auto screen = self();
    setCancelAndSaveButtons(screen, &BalanceViewController::cancelButtonClick,
                            &BalanceViewController::saveButtonClick);
    const double width = tableView()->bounds().size.width;
    auto footer =
        std::make_shared<platform::View>(platform::Rect{0, 0, width, kEditorFooterHeight});
    footer->setBackgroundColor(platform::Color::clearColor());
    if (accountCanReconcile(*item_)) {
        useReconcileButton_ = UICheckButton::make({7, 0, width, 40});
        useReconcileButton_->setText(localizedString("UseReconcileTitle"));
        useReconcileButton_->setTextAlignment(platform::TextAlignment::Right);
        useReconcileButton_->setTextColor(UIConfiguration::systemWhiteColor());
        useReconcileButton_->setChecked(item_->useReconcile());
        useReconcileButton_->addTarget(screen, &BalanceViewController::useReconcileButtonClick,
                                       platform::ControlEventTouchUpInside);
        footer->addSubview(useReconcileButton_);
    }
    if (!isNew_) {
        // Read once, while the footer is built: title and action are both picked from this value,
        // so they agree with each other.
        const bool deleted = item_->isDeleted();
        deleteButton_ = UIConfiguration::deleteButtonWithFrame(
            {10, kEditorFooterHeight - 37, width - 20, 37},
            localizedString(deleted ? "RestoreItemButtonTitle" : "DeleteItemButtonTitle"));
        deleteButton_->addTarget(screen,
                                 deleted ? &BalanceViewController::restoreButtonClick
                                         : &BalanceViewController::deleteButtonClick,
                                 platform::ControlEventTouchUpInside);
        footer->addSubview(deleteButton_);
    }
    tableView()->setTableFooterView(footer);
}

void BalanceViewController::showEditorIcon() {
    if (imageAndNameCell_)
        imageAndNameCell_->setImageValue(iconImageForName(imageName_));
}

// Does nothing for cells that do not exist yet, so it can be called before makeEditorCells.
void BalanceViewController::endFieldEditing() {
    for (const auto& cell : {sumCell_, limitCell_})
        if (cell)
            cell->resignFirstResponder();
    if (imageAndNameCell_)
        imageAndNameCell_->resignFirstResponder();
}

// Nothing is stored here: saveButtonClick reads the state of the box itself, so Cancel drops the
// change.
void BalanceViewController::useReconcileButtonClick() {
    platform::Analytics::shared().logEvent("BalanceReconcileTap");
}

// The chosen name returns through baseViewControllerItemSelected, because this screen makes itself
// the chooser's delegate. The delegate is held weakly, so the chooser does not keep the editor
// alive.
void BalanceViewController::imageButtonClick() {
    auto chooser = std::make_shared<SelectImageViewController>();
    chooser->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(chooser, true);
}

void BalanceViewController::guideImageSelected(const std::string& imageName) {
    imageName_ = imageName;
    showEditorIcon();
}

// A null currency leaves the earlier choice in place.
void BalanceViewController::currencySelected(const std::shared_ptr<Currency>& currency) {
    if (!currency)
        return;
    editedCurrency_ = currency;
    if (currencyCell_)
        currencyCell_->setCurrency(editedCurrency_);
    tableView()->reloadData();
}

// Hands over directConnect_ and not the set-up stored in the account, so reopening the settings
// shows changes that are chosen but not yet saved. Without a registered maker the tap does
// nothing.
void BalanceViewController::showDirectConnectSettings() {
    const auto maker = accountScreenServices().directConnectSettings;
    if (!maker)
        return;
    if (const auto settings = maker(item_, directConnect_, false)) {
        settings->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self()));
        if (const auto navigation = navigationController())
            navigation->pushViewController(settings, true);
    }
}

// Takes over the set-up and uses it to fill in a name or description that is still empty; text
// that is already there stays. With an empty form, an OFX description of "Checking" and the bank
// name "First Bank", the name becomes "Checking" and the description "First Bank". Without an OFX
// description both become "First Bank".
void BalanceViewController::directConnectSettingsChosen(const AccountDirectConnectSetup& setup) {
    directConnect_ = setup;
    // A set-up that is switched off is still kept for Save, but it fills in no texts.
    if (!directConnect_.useDirectConnect || !imageAndNameCell_)
        return;
    if (imageAndNameCell_->textString().empty())
        imageAndNameCell_->setTextString(!setup.ofxAccount.description.empty()
                                             ? setup.ofxAccount.description
                                             : setup.bankInfo.bankName);
    if (descriptionText_.empty()) {
        descriptionText_ = setup.bankInfo.bankName;
        descriptionCell_->textField()->setText(descriptionText_);
    }
}

// Gathers the cells and the screen's fields into one form for the logic, which does the storing.
// Field editing ends first, so no field is in use while its value is read.
void BalanceViewController::saveButtonClick() {
    endFieldEditing();
    if (!logic_ || !item_)
        return;
    AccountFormValues form;
    form.name = imageAndNameCell_->textString();
    form.imageName = imageName_;
    form.description = descriptionText_;
    // An account must not lose its currency because none was chosen here, so the stored one is the
    // fallback.
    form.currency = editedCurrency_ ? editedCurrency_ : item_->currency();
    form.sum = sumCell_->value();
    form.limit = limitCell_->value();
    form.isNewItem = isNew_;
    // The editor has no cells for the two category lists, so they go into the form as the account
    // holds them.
    form.incomeCategoryArray = item_->incomeCategoryArray();
    form.outcomeCategoryArray = item_->outcomeCategoryArray();
    // The box exists for cash and credit card accounts alone; for the other kinds the pointer is
    // null and the form says false.
    form.useReconcile = useReconcileButton_ && useReconcileButton_->checked();
    form.useDirectConnect = directConnect_.useDirectConnect;
    form.ofxBankInfo = directConnect_.bankInfo;
    form.ofxAccount = directConnect_.ofxAccount;
    form.ofxUpdateFromDate = directConnect_.ofxUpdateFromDate;
    // When the logic refuses the form, the editor stays open with everything the user entered.
    if (!logic_->saveObject(item_, form))
        return;
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void BalanceViewController::cancelButtonClick() {
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Deletes nothing yet. The answer arrives in actionSheetClickedButtonAtIndex.
void BalanceViewController::deleteButtonClick() {
    auto sheet = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::weak_ptr<platform::ActionSheetDelegate>(self()),
        localizedString("CancelButtonTitle"), localizedString("DeleteItemButtonTitle"));
    sheet->showInView(*view());
}

void BalanceViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet&, int index) {
    // Index 0 is the sheet's delete button; any other index means the user backed out.
    if (index != 0 || !logic_ || !item_)
        return;
    // Removing targets and popping the stack can drop the last references to this screen while the
    // method is still running.
    const auto keep = self();
    // This screen stops listening before the deletion, so that it does not react to the change of
    // an account that is going away.
    removeAllLogicTarget();
    const auto navigation = navigationController();
    if (navigation) {
        const auto& stack = navigation->viewControllers();
        // Starts at 1 because the screen below is read at position - 1. With the stack list,
        // account, editor, this screen is found at 2 and the account screen at 1 stops listening
        // too. A list below the editor fails the cast and goes on listening, so it can show the
        // change.
        for (std::size_t position = 1; position < stack.size(); ++position)
            if (stack[position].get() == this)
                if (const auto below =
                        std::dynamic_pointer_cast<BalanceViewController>(stack[position - 1]))
                    below->removeAllLogicTarget();
    }
    logic_->deleteObject(item_);
    // Goes back to the root and not one step, since the screen below may show the account just
    // deleted.
    if (navigation)
        navigation->popToRootViewControllerAnimated(true);
}

void BalanceViewController::restoreButtonClick() {
    if (!logic_ || !item_)
        return;
    // The flag is cleared before the logic is called, so restoreObject receives an account that
    // already counts as not deleted.
    item_->setIsDeleted(false);
    logic_->restoreObject(item_);
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Receives the results of the screens opened from here and tells them apart by the sender's class,
// or by the value's type for the Direct Connect settings, whose class is hidden behind a maker.
// The casts take the address of the value, so an empty result or one of another type gives null
// and is ignored where a cast by value would throw.
void BalanceViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                           const std::any& item) {
    if (dynamic_cast<SelectImageViewController*>(&sender)) {
        if (const auto* name = std::any_cast<std::string>(&item))
            guideImageSelected(*name);
        return;
    }
    if (dynamic_cast<CurrencyListViewController*>(&sender)) {
        if (const auto* currency = std::any_cast<std::shared_ptr<Currency>>(&item))
            currencySelected(*currency);
        return;
    }
    if (dynamic_cast<UITextEditViewController*>(&sender)) {
        if (const auto* text = std::any_cast<std::string>(&item)) {
            descriptionText_ = *text;
            if (descriptionCell_)
                descriptionCell_->textField()->setText(descriptionText_);
            tableView()->reloadData();
        }
        return;
    }
    if (const auto* setup = std::any_cast<AccountDirectConnectSetup>(&item)) {
        directConnectSettingsChosen(*setup);
        return;
    }
    if (dynamic_cast<CategoryListViewController*>(&sender)) {
        platform::Analytics::shared().logEvent("Quick Select Category Last Import");
        const auto* category = std::any_cast<std::shared_ptr<Categories>>(&item);
        const auto entry = currentTransactionForCategory_;
        // Cleared before the result is checked, so a pick that brings no category does not leave a
        // transaction behind for the next pick to change.
        currentTransactionForCategory_.reset();
        if (!category || !*category || !entry)
            return;
        entry->setCategory(*category);
        const auto transactions = transactionLogic_;
        const auto logic = logic_;
        // The block holds the two logics and the transaction but not the screen, so the edit is
        // completed even if the screen is closed meanwhile.
        tableView()->q_loadTransactionData()->async([transactions, logic, entry] {
            if (!transactions || !logic)
                return;
            SyncWriteOptions options;
            options.perform = false;
            transactions->editObject(entry, options);
            logic->setShowLastImportedMode(true);
            if (!logic->checkTransactionIfContainsLastImported(entry))
                transactions->litePerform();
        });
    }
}

// Finds the row whose field has the keyboard, so that makeRoomForKeyboard can take it into
// account. Outside edit mode no row is passed, and none is passed for the name field either, as it
// is not among editorRows.
void BalanceViewController::keyboardWillShow(const platform::Notification& notification) {
    const auto* info = std::any_cast<platform::KeyboardInfo>(&notification.userInfo);
    if (!info || !tableView())
        return;
    std::optional<platform::IndexPath> editing;
    if (isEditing_) {
        const auto rows = editorRows();
        for (std::size_t row = 0; row < rows.size() && !editing; ++row) {
            const auto cell = std::dynamic_pointer_cast<UITextEditTableViewCell>(
                tableViewCellForRowAtIndexPath(*tableView(), {1, static_cast<int>(row)}));
            // Rows of another cell type, such as the currency row, fail the cast and are passed
            // over.
            if (cell && cell->textField()->isFirstResponder())
                editing = platform::IndexPath{1, static_cast<int>(row)};
        }
    }
    makeRoomForKeyboard(notification, editing);
}

void BalanceViewController::keyboardDidHide(const platform::Notification& notification) {
    releaseRoomOfKeyboard(notification);
}

} // namespace ledrix
