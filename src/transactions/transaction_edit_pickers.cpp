// The transaction form's taps: the pickers each row opens and what they return, the kind control
// and the clear buttons.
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

} // namespace

// --- Row taps and results ----------------------------------------------------------------------

void TransactionEditViewController::pushScreen(
    const std::shared_ptr<UIBaseViewController>& screen) {
    // The pushed screen hands its result back through this delegate, to
    // baseViewControllerItemSelected. The delegate is set before the push so that no choice can be
    // made on a screen that has nobody to report to.
    screen->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(screen, true);
}

// Four rows share this one picker class, so the tag is what tells the result handler which account
// was being chosen. A new account row needs its own tag and a matching case there.
void TransactionEditViewController::pushAccountPicker(int balanceType, int tag) {
    auto picker = std::make_shared<SelectBalanceListViewController>(balanceType);
    picker->setTag(tag);
    pushScreen(picker);
}

// Turns a tapped row into the screen that edits its value. Nothing in the form changes here except
// for the "more" and "cleared" rows, which act at once; the other values arrive later in
// baseViewControllerItemSelected.
void TransactionEditViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Sections 0 to 2 are the form's own and anything from 3 on shows attachments. Only voice note
    // rows react to a tap here, and path.row serves directly as the index of the note. The return
    // keeps attachment paths away from rowAt.
    if (path.section >= 3) {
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
        // Types 0, 3 and 6 list expense categories and every other type lists income ones, so type
        // 1, for example, opens the income list.
        const std::int32_t flow =
            (t == 0 || t == 3 || t == 6) ? Categories::kFlowExpense : Categories::kFlowIncome;
        auto grid = std::make_shared<CategoryListViewController>(nullptr, flow);
        grid->setCanSelectParentCategory(false);
        pushScreen(grid);
        break;
    }
    case Row::account:
        // Only a transfer (type 2) may use an account of any kind; the other types are offered
        // cash accounts. The result handler keeps the same rule when the type changes, by dropping
        // a non-cash account once the form stops being a transfer.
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
        // The screen receives the form's own rule object and edits it in place, so its result
        // carries no value to store and the handler merely shows the rule again.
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
        // The check button itself holds the state, so a tap anywhere on the row flips it and needs
        // neither a pushed screen nor a reload.
        clearedCell_->checkButton()->setChecked(!clearedCell_->checkButton()->checked());
        break;
    default:
        break;
    }
}

// Finds out which screen answered by its dynamic type, and by its tag where one class serves
// several rows. The pointer form of any_cast gives null instead of throwing when the stored type
// differs, and the match is exact: a shared_ptr to a derived class would not be recognised. The
// early returns for an empty choice leave the form untouched and skip the reload at the end.
void TransactionEditViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                   const std::any& result) {
    const std::int32_t t = typeIdentifier();
    if (dynamic_cast<TransactionTypeListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<TransactionType>>(&result);
        if (!picked || !*picked)
            return;
        const auto& type = *picked;
        // A category whose flow contradicts the new type cannot stay: an income category is
        // dropped when the type is not income, and an expense category when it is. This runs
        // before the new type is set.
        if (category_ &&
            ((category_->flowType() == Categories::kFlowIncome && !type->isIncome()) ||
             (category_->flowType() == Categories::kFlowExpense && type->isIncome()))) {
            // The flag is true after the user picks or clears a category by hand and false when
            // the form drops it, as here.
            selectCategory_ = false;
            setCategoryValue(nullptr, false);
        }
        // Covers a category the user cleared earlier: the clear button left the flag true, and
        // switching to type 0 or 1 with no category resets it.
        if (!category_ && (type->identifier() == 0 || type->identifier() == 1))
            selectCategory_ = false;
        setTransactionTypeValue(type);
        if (type->identifier() == 2) {
            // An imported entry that was stored as type 1 keeps its known account as the second
            // one of the transfer, and the first is left for the user to choose. The copy must
            // come before cashFlow_ is cleared, or the account would be lost.
            if (oldItem_->transactionClassType() == Transaction::kImported &&
                oldItem_->transactionType() && oldItem_->transactionType()->identifier() == 1) {
                setSecondCashFlowValue(cashFlow_);
                setCashFlowValue(nullptr);
            }
            // The amount typed so far moves to the second sum if that one is still empty: 50 and 0
            // become 0 and 50. The emptied first sum is worked out again from the currency rates
            // once both accounts are chosen.
            if (std::fabs(secondSumCell_->value()) < kTransferZero &&
                std::fabs(sumCell_->value()) >= kTransferZero) {
                secondSumCell_->setValue(sumCell_->value());
                sumCell_->setValue(0);
                selectBalance_ = true;
            }
        } else {
            setSecondCashFlowValue(nullptr);
            secondSumCell_->setValue(secondSumCell_->value());
            // A non-cash account could only be picked while the form was a transfer, so it is
            // removed when the type becomes something else.
            if (cashFlow_ && !cashFlow_->isCashAccount())
                setCashFlowValue(nullptr);
        }
    } else if (dynamic_cast<CategoryListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<Categories>>(&result);
        if (!picked || !*picked)
            return;
        const auto& category = *picked;
        // Keys are compared, not pointers, so picking the same category again leaves the flag as
        // it was even if the list returned another object for it.
        if (!category_ || category_->primaryKey() != category->primaryKey())
            selectCategory_ = true;
        setCategoryValue(category, false);
        // The category's first plan item fills in the class and the payee. Each is set only when
        // the item has one, so an item without a payee does not erase the payee already in the
        // form.
        if (const auto line = category->firstPlanItem()) {
            if (line->classType())
                setClassTypeValue(line->classType());
            if (line->payee())
                setPayeeValue(line->payee());
        }
        substituteAccount(cashFlow_);
    } else if (dynamic_cast<SelectBalanceListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<Balance>>(&result);
        if (!picked || !*picked)
            return;
        const auto& account = *picked;
        // The tag set by pushAccountPicker selects the field. The checks below then run for
        // whichever account was picked, since a new cash account can clash with an asset or
        // liability chosen earlier.
        switch (sender.tag()) {
        case kAccountTag:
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
        // A missing account or currency yields an empty key, so two accounts that both lack a
        // currency count as matching.
        const auto currencyKey = [](const std::shared_ptr<Balance>& a) {
            return a && a->currency() ? a->currency()->primaryKey() : std::string();
        };
        // The account and the asset must share a currency. On a clash the asset is the one
        // dropped, even if the account was picked last, and both sums return to zero. The balance
        // question is therefore asked only when the asset has just been picked, no clash was found
        // and the type is 3.
        if (cashFlow_ && assets_ && currencyKey(cashFlow_) != currencyKey(assets_)) {
            setAssetsValue(nullptr);
            secondSumCell_->setValue(0);
            sumCell_->setValue(0);
            formAlerts()->showErrorAlertWihMessage(
                localizedString("TransactionErrorAssetsCurrencyText"));
        } else if (sender.tag() == kAssetTag && t == 3) {
            askBalanceChange("ChangeBalanceMessageAssets");
        }
        // The same rule for the liability, with type 5 for the question. It is a separate check,
        // so one pick can clear both the asset and the liability.
        if (cashFlow_ && liabilities_ && currencyKey(cashFlow_) != currencyKey(liabilities_)) {
            setLiabilitiesValue(nullptr);
            secondSumCell_->setValue(0);
            sumCell_->setValue(0);
            formAlerts()->showErrorAlertWihMessage(
                localizedString("TransactionErrorLiabilitiesCurrencyText"));
        } else if (sender.tag() == kLiabilityTag && t == 5) {
            askBalanceChange("ChangeBalanceMessageLiabilities");
        }
        // Fills whichever transfer sum is empty from the other by way of the two rates. With rates
        // 2 and 4, a first sum of 100 gives 100 / 2 * 4 = 200, and a second sum of 200 gives 200 /
        // 4 * 2 = 100. At most one of the two steps applies, and if both sums are already set
        // neither is overwritten.
        if (t == 2 && cashFlow_ && secondCashFlow_) {
            const double rate = Currency::usableRateOf(cashFlow_->currency());
            const double secondRate = Currency::usableRateOf(secondCashFlow_->currency());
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
        // Unlike the category and account branches, only the stored type is checked, so a null
        // choice is passed on to the setter. The payee branch does the same.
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
            // These numbers must match the tags that accessoryButtonClick gives the converter,
            // otherwise the converted amount lands in the wrong cell.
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
    tableView()->reloadData();
}

void TransactionEditViewController::askBalanceChange(const std::string& messageKey) {
    // The member keeps the alert alive after this method returns. The answer comes later to the
    // alert delegate, which can recognise the question by its tag.
    alert_ = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString(messageKey),
        std::static_pointer_cast<platform::AlertViewDelegate>(self()),
        localizedString("YesButtonTitle"),
        std::vector<std::string>{localizedString("NoButtonTitle")});
    alert_->setTag(kBalanceChangeAlertTag);
    alert_->show();
}

// Opens the currency converter for an amount row, or toggles the "more" row. The converter's
// output side is the currency of the row's own account, because its result is written back to that
// row's cell.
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
    // Stands in for an account that is not chosen yet or has no currency. It stays null when there
    // is no data provider.
    std::shared_ptr<Currency> fallback;
    if (const auto provider = guideDataProvider())
        fallback = provider->defaultCurrency();
    const auto currencyOf = [&](const std::shared_ptr<Balance>& account) {
        return account && account->currency() ? account->currency() : fallback;
    };
    std::shared_ptr<Currency> output, input;
    double inputSum = 0, outputSum = 0;
    int tag = 0;
    switch (row) {
    case Row::sum:
        output = currencyOf(cashFlow_);
        // In a transfer the converter starts from the other side: with sums 100 and 200, the first
        // row opens with 200 as input and 100 as output. For other types it starts from the
        // default currency with the row's own amount as input and 0 as output.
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
        // The three payment parts differ only in cell and tag; each converts from the default
        // currency into that of the account.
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
    moreOpen_ = !moreOpen_;
    moreCell_->setOpen(moreOpen_);
    // The open state is also written to the settings. Without a provider or settings the section
    // still toggles, but the choice is not stored.
    if (const auto provider = guideDataProvider())
        if (const auto settings = provider->settingsHandler())
            settings->setOpenMoreSectionInTransaction(moreOpen_);
    tableView()->reloadData();
}

// --- Kind control --------------------------------------------------------------------------------

void TransactionEditViewController::segmentedControlChanged(int index) {
    kindSelection_ = index;
    automaticCheck_->setHidden(index != 1);
    // The segment index is itself the class type, except that segment 1 with the check set becomes
    // automatic.
    transactionClassType_ =
        index == 1 && automaticCheck_->checked() ? Transaction::kAutomatic : index;
    // Each change of segment resets the repeat rule to monthly or to none, so a period chosen
    // earlier is replaced. Ticking the automatic check does not pass through here and keeps the
    // rule.
    if (transactionClassType_ == Transaction::kPlanned ||
        transactionClassType_ == Transaction::kAutomatic)
        periodicity_->setPeriodicityType(Periodicity::kMonthly);
    else
        periodicity_->setPeriodicityType(Periodicity::kNone);
    showPeriodicity();
    showAttachmentMenu();
    // The header is 55 points high for the first segment and 70 for the others. The table takes up
    // a new header height only when the view is assigned again, hence the next line.
    headerView_->setFrame({0, 0, headerView_->frame().size.width, index == 0 ? 55.0 : 70.0});
    tableView()->setTableHeaderView(headerView_);
    showKindTitle();
    tableView()->reloadData();
}

// Switches between planned and automatic within segment 1, the only one where
// segmentedControlChanged shows the check, so kindSelection_ needs no update.
void TransactionEditViewController::automaticCheckClick() {
    transactionClassType_ =
        automaticCheck_->checked() ? Transaction::kAutomatic : Transaction::kPlanned;
    showKindTitle();
    tableView()->reloadData();
}

// --- Clear buttons -------------------------------------------------------------------------------

void TransactionEditViewController::categoryCellClearButtonClick() {
    // Clearing by hand counts as the user's own choice, just like picking another category, so the
    // flag is set here, while a change of type that drops the category unsets it.
    selectCategory_ = true;
    setCategoryValue(nullptr, false);
    tableView()->reloadData();
}

void TransactionEditViewController::payeeCellClearButtonClick() {
    setPayeeValue(nullptr);
    tableView()->reloadData();
}

void TransactionEditViewController::periodicityCellClearButtonClick() {
    setPeriodicityValue(nullptr);
    tableView()->reloadData();
}

} // namespace ledrix
