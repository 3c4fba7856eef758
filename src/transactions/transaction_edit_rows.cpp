// The transaction form's rows: the values shown in them, its sections and their cells, the
// attachment sections under them.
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

// The images row works out its own height, and section 0 has no header gap; these two figures
// serve the other rows and sections.
constexpr double kFormRowHeight = 40;
constexpr double kFormHeaderHeight = 25;

// Identity goes through BaseObject::isEqual and not through comparing pointers. The second
// argument is null when the transaction has no such record.
bool sameRecord(const BaseObject* first, const BaseObject* second) {
    return BaseObject::isEqual(first, second);
}

} // namespace

// --- Filling the rows ----------------------------------------------------------------------------

void TransactionEditViewController::insertValues(bool fromItem) {
    // With fromItem the rows are loaded from item_. Without it the form's own picks are shown
    // again, while amounts, date, repeat, description and check number stay as they are in their
    // cells. The order matters: setCategoryValue looks up a last used category by type_, and
    // substituteAccount looks up an account by category_, so type, category and account have to be
    // set in that sequence.
    const auto type = fromItem ? item_->transactionType() : type_;
    setTransactionTypeValue(type);
    setCategoryValue(fromItem ? item_->category() : category_, true);
    substituteAccount(fromItem ? item_->cashFlow() : cashFlow_);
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

// Decides whether numberOfSectionsInTableView adds the attachment sections. A planned, automatic
// or template form stays at its three fixed sections even if attachments_ holds images.
bool TransactionEditViewController::hasAttachmentSections() const {
    return (transactionClassType_ == Transaction::kRegistered ||
            transactionClassType_ == Transaction::kImported) &&
           !isTemplate();
}

// A call can come before buildFooter has asked attachments_ for the menu view, as the one from
// insertValues in viewDidLoad does, so a missing menu is accepted.
void TransactionEditViewController::showAttachmentMenu() {
    if (const auto& menu = attachments_ ? attachments_->menu() : nullptr)
        menu->setHidden(transactionClassType_ == Transaction::kPlanned ||
                        transactionClassType_ == Transaction::kAutomatic);
}

// Stores the type and refreshes its row. When the identifier really changes and selectCategory_ is
// not set, category_ moves to the last one used with the new type. The first call finds type_
// null, which counts as -1, so loading a stored transaction does not replace its category. The
// category row's icon and text are left to setCategoryValue.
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
    // The second amount has three titles. Type 2 takes the transfer title, a system type whose
    // item_ has a credit card account takes the limit title, and the rest take the price title.
    // The test looks at item_'s account, so picking another account in the form does not change
    // it.
    std::string secondSumKey = "PriceCellTitle";
    if (newIdentifier == 2)
        secondSumKey = "SecondSumCellTitle";
    else if (type && type->isSystemTransactionType() && item_->cashFlow() &&
             item_->cashFlow()->balanceType() == Balance::kCreditCard)
        secondSumKey = "CreditCardLimitCellTitle";
    secondSumCell_->setTextString(localizedString(secondSumKey));
    categoryCell_->setClearButtonHidden(category_ == nullptr);
}

// A null category in a new form is filled with the last one used for type_ when allowFill permits.
// This method does not fill while editing, so a stored transaction without a category is shown
// without one.
void TransactionEditViewController::setCategoryValue(std::shared_ptr<Categories> category,
                                                     bool allowFill) {
    if (!category && allowFill && !isEditing_ && type_ && transactionLogic_)
        category = transactionLogic_->getLastTransactionCategory(*type_);
    // A deleted category is dropped unless it is the one the opened transaction already had, so
    // editing an old entry keeps its category.
    if (category && category->isDeleted() &&
        !sameRecord(category.get(), oldItem_->category().get()))
        category = nullptr;
    category_ = category;
    categoryCell_->setImageValue(category ? iconImageForName(category->imageName()) : nullptr);
    categoryCell_->setTextString(
        category ? std::optional<std::string>(category->fullNameWithoutDescription())
                 : std::nullopt);
    categoryCell_->setClearButtonHidden(category == nullptr);
    // This also refreshes the second amount's title and the clear button. The identifier is the
    // same as before, so the call cannot swap the category that was just set.
    setTransactionTypeValue(type_);
}

// Keeps the candidate once selectBalance_ is set, or when editing finds an account; otherwise
// balanceLogic_ picks one for category_. In a new form this replaces even a non-null candidate, so
// the account follows the category until the user picks one.
void TransactionEditViewController::substituteAccount(std::shared_ptr<Balance> candidate) {
    if (!(selectBalance_ || (candidate && isEditing_)) && balanceLogic_)
        candidate = balanceLogic_->substituteObjectForCategory(category_);
    setCashFlowValue(std::move(candidate));
}

// A deleted account is still shown, at half opacity; a null one clears icon and text. liabilityRow
// is passed on to accountText, where it matters for credit cards.
void TransactionEditViewController::showAccountRow(UIImageTableViewCell& cell,
                                                   const std::shared_ptr<Balance>& account,
                                                   bool liabilityRow) {
    cell.setImageValue(account ? iconImageForName(account->imageName()) : nullptr);
    cell.setImageAlpha(account && account->isDeleted() ? 0.5 : 1);
    cell.setTextString(account ? std::optional<std::string>(accountText(*account, liabilityRow))
                               : std::nullopt);
}

// On a credit card the account row shows what is left of the limit, the liability row what sum()
// gives. With a limit of 1000 and a sum of 300 the account row reads 700 and the liability row
// 300. Without calculateSum the text ends in a dash instead of an amount.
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

// A deleted account is accepted only if item_ already had it. The converter buttons on the four
// amounts booked against this account show only while there is one.
void TransactionEditViewController::setCashFlowValue(std::shared_ptr<Balance> account) {
    if (account && account->isDeleted() && !sameRecord(account.get(), item_->cashFlow().get()))
        account = nullptr;
    cashFlow_ = std::move(account);
    showAccountRow(*cashFlowCell_, cashFlow_, false);
    const bool has = cashFlow_ != nullptr;
    for (const auto& cell : {sumCell_, interestCell_, principalCell_, extraPaymentCell_})
        cell->setAccessoryButtonShow(has);
}

// Follows the rule of the first account, checked against item_'s own second account. The converter
// button of the second amount depends on this account and not on the first.
void TransactionEditViewController::setSecondCashFlowValue(std::shared_ptr<Balance> account) {
    if (account && account->isDeleted() &&
        !sameRecord(account.get(), item_->secondCashFlow().get()))
        account = nullptr;
    secondCashFlow_ = std::move(account);
    showAccountRow(*secondCashFlowCell_, secondCashFlow_, false);
    secondSumCell_->setAccessoryButtonShow(secondCashFlow_ != nullptr);
}

// Unlike the two cash flow setters, this one keeps a deleted account; showAccountRow then dims it.
void TransactionEditViewController::setAssetsValue(std::shared_ptr<Balance> account) {
    assets_ = std::move(account);
    showAccountRow(*assetsCell_, assets_, false);
}

// The true flag makes a credit card show its sum here and not the remaining limit.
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

void TransactionEditViewController::setPayeeValue(std::shared_ptr<Payee> payee) {
    payee_ = std::move(payee);
    payeeCell_->setImageValue(payee_ ? iconImageForName(payee_->imageName()) : nullptr);
    payeeCell_->setTextString(payee_ ? std::optional<std::string>(payee_->name()) : std::nullopt);
    payeeCell_->setClearButtonHidden(payee_ == nullptr);
}

// Copies the settings into the form's own periodicity_ instead of taking over the pointer: the
// repeat screen edits that object in place, and item_'s rule stays as it was meanwhile. A null
// rule means no repeat, a count of 1 and no end date.
void TransactionEditViewController::setPeriodicityValue(const Periodicity* rule) {
    periodicity_->setPeriodicityType(rule ? rule->periodicityType() : Periodicity::kNone);
    periodicity_->setIsCustom(rule ? rule->isCustom() : false);
    periodicity_->setCount(rule ? rule->count() : 1);
    periodicity_->setEndDate(rule ? rule->endDate() : std::nullopt);
    showPeriodicity();
}

void TransactionEditViewController::showPeriodicity() {
    periodicityCell_->setTextAndImage(periodicity_->description(), nullptr);
    periodicityCell_->setClearButtonHidden(periodicity_->periodicityType() == Periodicity::kNone);
}

// Keeps date_ and the text in step; saving reads date_, not the text.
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

// viewDidLoad registers this with balanceLogic_ before the cells are created, hence the check.
// cashFlowCell_ stands for the four account cells, which are made together there.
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
    // Builds the list afresh from type, class, accounts and moreOpen_, so no positions are stored.
    // Row counts, cells, taps and the keyboard code ask here, which keeps them in step. A form
    // without a type counts as type 0.
    const std::int32_t t = typeIdentifier();
    std::vector<Row> rows;
    switch (section) {
    case 0:
        rows.push_back(Row::type);
        if (t == 2) {
            rows.insert(rows.end(), {Row::account, Row::secondAccount});
        } else {
            rows.insert(rows.end(), {Row::category, Row::account});
            // Types 0 and 1 get no further account row. A planned transaction of type 5 lists
            // type, category, account, liability and repeat.
            if (t == 3 || t == 4)
                rows.push_back(Row::asset);
            else if (t >= 5)
                rows.push_back(Row::liability);
        }
        if (showsRepeat())
            rows.push_back(Row::repeat);
        break;
    case 1: {
        // Types 7 and 8 have no amount, date, cleared or paid row, so the section is left empty.
        if (t == 7 || t == 8)
            break;
        if (t == 6)
            rows.insert(rows.end(), {Row::interest, Row::principal, Row::extraPayment});
        else if (t == 2)
            rows.insert(rows.end(), {Row::sum, Row::secondSum});
        else
            rows.push_back(Row::sum);
        // A template has amounts but no date, and the cleared and paid rows go with it.
        if (isTemplate())
            break;
        rows.push_back(Row::date);
        // One reconciling account of the two is enough for the cleared row.
        const bool reconciles = (cashFlow_ && cashFlow_->useReconcile()) ||
                                (secondCashFlow_ && secondCashFlow_->useReconcile());
        if (reconciles)
            rows.push_back(Row::cleared);
        if (transactionLogic_ && transactionLogic_->showRegisteredButton(item_))
            rows.push_back(Row::paid);
        break;
    }
    case 2:
        rows.push_back(Row::more);
        if (moreOpen_)
            rows.insert(rows.end(),
                        {Row::classType, Row::payee, Row::checkNumber, Row::description});
        break;
    default:
        break;
    }
    return rows;
}

TransactionEditViewController::Row TransactionEditViewController::rowAt(int section,
                                                                        int row) const {
    // Positions out of range give Row::none, which the cell code answers with an empty cell and
    // the tap code ignores.
    const auto rows = rowsOfSection(section);
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)]
                                                           : Row::none;
}

// Looks through the three fixed sections in order. A row not shown at the moment, such as repeat
// on a registered transaction, gives nullopt.
std::optional<platform::IndexPath> TransactionEditViewController::indexPathOfRow(Row row) const {
    for (int section = 0; section < 3; ++section) {
        const auto rows = rowsOfSection(section);
        for (std::size_t index = 0; index < rows.size(); ++index)
            if (rows[index] == row)
                return platform::IndexPath{section, static_cast<int>(index)};
    }
    return std::nullopt;
}

int TransactionEditViewController::numberOfSectionsInTableView(platform::TableView&) {
    // The attachment sections follow the three fixed ones, hence the 3 handed to attachments_ as
    // the offset in the methods below.
    if (!hasAttachmentSections() || !attachments_)
        return 3;
    return 3 + attachments_->sectionCount();
}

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
    // The cells are members made once in viewDidLoad, so text typed in them survives a reload of
    // the table.
    std::shared_ptr<UIBaseTableViewCell> cell;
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
        // customizeCell needs a cell to work on, so a position without a row still gets one.
        cell = std::make_shared<UIBaseTableViewCell>("TransactionEmptyCell");
        break;
    }
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
TransactionEditViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& path) {
    // The images share one row whose height depends on their number; sound rows use the ordinary
    // height.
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
    // A null view leaves the fixed sections without a header view of the form's own.
    if (section < 3 || !attachments_)
        return nullptr;
    return attachments_->sectionHeaderView(section, 3, tableViewStyle(), table.bounds().size.width);
}

} // namespace ledrix
