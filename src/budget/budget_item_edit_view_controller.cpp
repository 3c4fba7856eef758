/*
 * Drives a form whose values live partly in members and partly in cells. Loading builds the cells,
 * fills in defaults, then overlays the proposed line. Pickers are pushed with this screen as
 * delegate, and their choices return through one callback that updates members and cells.
 * Notifications and each appearance refresh the display from the store. Saving takes category,
 * class and payee from members but amount and currency from cells, so class and payee must change
 * through code that keeps both in step.
 */
#include "budget/budget_item_edit_view_controller.h"

#include "budget/budget_periodicity_view_controller.h"

#include "lists/category_list_view_controller.h"
#include "lists/currency_list_view_controller.h"
#include "lists/currency_table_view_cell.h"
#include "lists/icon_images.h"
#include "lists/payee_list_view_controller.h"

#include "ui/amount_cells.h"
#include "ui/app_delegate.h"
#include "ui/edit_cells.h"
#include "ui/ui_configuration.h"

#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {
namespace {

std::shared_ptr<DatabaseProvider> budgetEditorDataProvider() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

// A null line gives empty text, which the period row shows in new-line mode until a category is
// picked.
std::string budgetEditorLineText(const std::shared_ptr<PlanItem>& line) {
    return line ? PlanItemPeriods(*line).description() : std::string();
}

} // namespace

// The flow follows the category; with a null category it keeps the declared default of 2. The line
// is shared, not copied, so changes the period screen makes to it are visible here.
BudgetItemEditViewController::BudgetItemEditViewController(std::shared_ptr<PlanItem> planItem,
                                                           std::shared_ptr<Categories> category)
    : UIBaseTableViewController(1, 0), item_(std::move(category)), planItem_(std::move(planItem)),
      isEditing_(true) {
    setHidesBottomBarWhenPushed(true);
    if (item_)
        categoryFlowType_ = item_->flowType();
}

// Neither category nor line exists yet: viewDidAppear opens the grid, and the pick creates
// planItem_. Until then Save returns without effect.
BudgetItemEditViewController::BudgetItemEditViewController(std::int32_t flowType)
    : UIBaseTableViewController(1, 0), isEditing_(false), categoryFlowType_(flowType) {
    setHidesBottomBarWhenPushed(true);
}

// Logic objects are held weakly, so one already gone is skipped. Removal goes by raw pointer
// because no shared pointer to this object can be obtained in its destructor. In new-line mode
// currencyLogic_ was never set and locks to null.
BudgetItemEditViewController::~BudgetItemEditViewController() {
    if (const auto logic = transactionLogic_.lock())
        logic->removeTarget(this);
    if (const auto logic = currencyLogic_.lock())
        logic->removeTarget(this);
}

void BudgetItemEditViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto self = std::static_pointer_cast<BudgetItemEditViewController>(sharedFromThis());
    if (const auto store = budgetEditorDataProvider()) {
        const auto transactions = store->getLogicForType<Transaction>();
        transactionLogic_ = transactions;
        categoryLogic_ = store->getLogicForType<Categories>();
        planItemLogic_ = store->getLogicForType<PlanItem>();
        if (transactions)
            transactions->addTarget(self, &BudgetItemEditViewController::transactionsUpdated);
        if (isEditing_) {
            const auto currencies = store->getLogicForType<Currency>();
            currencyLogic_ = currencies;
            if (currencies)
                currencies->addTarget(self, &BudgetItemEditViewController::transactionsUpdated);
        }
    }
    if (item_)
        setTitleText(item_->fullNameWithoutDescription());
    setCancelAndSaveButtons(self, &BudgetItemEditViewController::cancelButtonClick,
                            &BudgetItemEditViewController::saveButtonClick);
    // makeCells comes first because loadData writes straight into the cells. loadData also
    // dereferences planItem_, so without a line the defaults from makeCells stay.
    makeCells();
    if (planItem_)
        loadData();

    const auto categories = categoryLogic_.lock();
    // Delete is offered only when the category logic finds a last line for the category; having a
    // proposed line in planItem_ is not enough.
    if (isEditing_ && categories && categories->lastPlanItemForCategory(item_.get())) {
        const double width = tableView()->frame().size.width;
        auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, width, 47});
        deleteButton_ = UIConfiguration::deleteButtonWithFrame(
            {20, 10, width - 40, 37}, localizedString("DeleteItemButtonTitle"));
        deleteButton_->addTarget(self, &BudgetItemEditViewController::deleteButtonClick,
                                 platform::ControlEventTouchUpInside);
        footer->addSubview(deleteButton_);
        tableView()->setTableFooterView(footer);
    }
}

// Builds the cells once and keeps them in members for later refreshes. Defaults are set here too:
// the category's currency or else the store's, the store's default class, and an amount of 0.
void BudgetItemEditViewController::makeCells() {
    const std::weak_ptr<BudgetItemEditViewController> weakSelf =
        std::static_pointer_cast<BudgetItemEditViewController>(sharedFromThis());
    categoryCell_ = UIImageTableViewCell::pickerRow(std::string(), "CategoryTypeName");
    // The handler captures a weak pointer: the controller owns the cell, and a strong capture held
    // by the cell would form a cycle that keeps both alive.
    categoryCell_->addClearButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto editor = weakSelf.lock())
                editor->categoryClearButtonClick();
        },
        platform::ControlEventTouchUpInside, this);
    sumCell_ = UICalculatorEditTableViewCell::amountRow(std::string(), "SumCellTitle");
    sumCell_->setValue(0);
    periodicityCell_ = std::make_shared<UIBaseTableViewCell>(std::string());
    periodicityCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    periodicityCell_->textLabel()->setAdjustsFontSizeToFitWidth(true);
    periodicityCell_->textLabel()->setMinimumFontSize(11);
    currencyCell_ = std::make_shared<CurrencyTableViewCell>(std::string());
    currencyCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    classTypeCell_ = UIImageTableViewCell::pickerRow(std::string(), "ClassTypeName");
    payeeCell_ = UIImageTableViewCell::pickerRow(std::string(), "PayeeTitle");
    payeeCell_->addClearButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto editor = weakSelf.lock())
                editor->payeeClearButtonClick();
        },
        platform::ControlEventTouchUpInside, this);

    const auto store = budgetEditorDataProvider();
    std::shared_ptr<Currency> currency = item_ ? item_->actualCurrency() : nullptr;
    if (!currency && store)
        currency = store->defaultCurrency();
    currencyCell_->setCurrency(currency);
    setClassTypeValue(store ? store->defaultClassType() : nullptr);
    if (item_)
        showCategory(item_);
}

// Overlays the line on the defaults. Class, payee and currency are taken only when the line has
// them, so a line without a currency keeps the one chosen in makeCells; amount and period text are
// replaced in any case.
void BudgetItemEditViewController::loadData() {
    if (planItem_->classType())
        setClassTypeValue(planItem_->classType());
    if (planItem_->payee())
        setPayeeValue(planItem_->payee());
    if (planItem_->currency())
        currencyCell_->setCurrency(planItem_->currency());
    sumCell_->setValue(planItem_->sum());
    periodicityCell_->textLabel()->setText(budgetEditorLineText(planItem_));
}

// Changes only the cell and the title. item_ is left to the caller, since transactionsUpdated
// shows a freshly fetched object here without adopting it. A null category empties the cell and
// leaves the title as it was.
void BudgetItemEditViewController::showCategory(const std::shared_ptr<Categories>& category) {
    categoryCell_->setItem(category);
    categoryCell_->setImageValue(category ? iconImageForName(category->imageName()) : nullptr);
    categoryCell_->setTextString(category ? std::optional<std::string>(category->fullName())
                                          : std::nullopt);
    categoryCell_->setClearButtonHidden(!category);
    if (category)
        setTitleText(category->fullNameWithoutDescription());
}

// Member and cell change together because saveButtonClick reads classType_, not the cell. Passing
// null clears both.
void BudgetItemEditViewController::setClassTypeValue(const std::shared_ptr<ClassType>& classType) {
    classType_ = classType;
    classTypeCell_->setItem(classType);
    classTypeCell_->setImageValue(classType ? iconImageForName(classType->imageName()) : nullptr);
    classTypeCell_->setTextString(classType ? std::optional<std::string>(classType->name())
                                            : std::nullopt);
}

void BudgetItemEditViewController::setPayeeValue(const std::shared_ptr<Payee>& payee) {
    payee_ = payee;
    payeeCell_->setItem(payee);
    payeeCell_->setImageValue(payee ? iconImageForName(payee->imageName()) : nullptr);
    payeeCell_->setTextString(payee ? std::optional<std::string>(payee->name()) : std::nullopt);
    payeeCell_->setClearButtonHidden(!payee);
}

// baseViewControllerItemSelected has no branch for the period screen, so the text of a line
// changed there is refreshed when this screen appears again.
void BudgetItemEditViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    transactionsUpdated();
}

void BudgetItemEditViewController::transactionsUpdated() {
    // Targets are registered in viewDidLoad before makeCells runs, so a notification can arrive
    // while the cells do not exist. This one cell stands for the whole set.
    if (!periodicityCell_)
        return;
    periodicityCell_->textLabel()->setText(budgetEditorLineText(planItem_));
    const auto store = budgetEditorDataProvider();
    // A category without a primary key cannot be looked up, so its cell is left alone. A found
    // object refreshes only the display; item_ keeps the object picked or passed in.
    if (item_ && !item_->primaryKey().empty()) {
        const auto categories = categoryLogic_.lock();
        auto fetched = categories ? categories->category(item_->primaryKey()) : nullptr;
        if (fetched) {
            showCategory(fetched);
        } else {
            categoryCell_->setItem(nullptr);
            categoryCell_->setImageValue(nullptr);
            categoryCell_->setTextString(std::string());
        }
    }
    // With no category there is nothing to clear. makeCells does not hide the button in new-line
    // mode, so it happens here before the first appearance.
    if (!item_)
        categoryCell_->setClearButtonHidden(true);
    // Unlike item_, the class and payee members are replaced by the fetched objects, so Save
    // passes the ones the store returned last.
    if (classType_ && store) {
        const auto classes = store->getLogicForType<ClassType>();
        auto fetched =
            classes
                ? std::dynamic_pointer_cast<ClassType>(classes->getObject(classType_->primaryKey()))
                : nullptr;
        if (fetched) {
            setClassTypeValue(fetched);
        } else {
            classTypeCell_->setImageValue(nullptr);
            classTypeCell_->setTextString(std::string());
        }
    }
    if (payee_ && store) {
        const auto payees = store->getLogicForType<Payee>();
        auto fetched =
            payees ? std::dynamic_pointer_cast<Payee>(payees->getObject(payee_->primaryKey()))
                   : nullptr;
        if (fetched) {
            setPayeeValue(fetched);
        } else {
            payeeCell_->setImageValue(nullptr);
            payeeCell_->setTextString(std::string());
            payeeCell_->setClearButtonHidden(true);
        }
    }
}

// In new-line mode the first appearance opens the grid. A later one with no item_, as after
// leaving the grid without a choice, closes the editor too. A pick must therefore reach item_
// before this screen appears again.
void BudgetItemEditViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    if (isEditing_)
        return;
    if (firstLaunch_) {
        firstLaunch_ = false;
        pushCategoryGrid();
    } else if (!item_) {
        popSelf();
    }
}

void BudgetItemEditViewController::pushCategoryGrid() {
    auto grid = std::make_shared<CategoryListViewController>(nullptr, categoryFlowType_);
    grid->setCanSelectParentCategory(false);
    pushScreen(grid);
}

// The delegate is set before the push so that the choice comes back to
// baseViewControllerItemSelected.
void BudgetItemEditViewController::pushScreen(const std::shared_ptr<UIBaseViewController>& screen) {
    screen->setDelegate(std::static_pointer_cast<BudgetItemEditViewController>(sharedFromThis()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void BudgetItemEditViewController::popSelf() {
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// --- Table ---------------------------------------------------------------------------------------

BudgetItemEditViewController::Row
BudgetItemEditViewController::rowAt(const platform::IndexPath& path) const {
    if (path.section == 1)
        return path.row == 0 ? Row::currency : path.row == 1 ? Row::classType : Row::payee;
    // Edit mode has no category row, so the path is shifted by one: row 0 becomes 1, the amount,
    // and row 1 becomes 2, the period. In new-line mode 0, 1 and 2 are category, amount and
    // period.
    const int row = isEditing_ ? path.row + 1 : path.row;
    return row == 0 ? Row::category : row == 1 ? Row::sum : Row::period;
}

// Inverts rowAt by trying the paths in order, so the mapping is written once. The category has no
// path in edit mode and gives nullopt. The row limits must agree with
// tableViewNumberOfRowsInSection.
std::optional<platform::IndexPath> BudgetItemEditViewController::indexPathOfRow(Row row) const {
    for (int section = 0; section < 2; ++section)
        for (int index = 0; index < (section == 0 && isEditing_ ? 2 : 3); ++index)
            if (rowAt({section, index}) == row)
                return platform::IndexPath{section, index};
    return std::nullopt;
}

int BudgetItemEditViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                 int section) {
    return section == 0 && isEditing_ ? 2 : 3;
}

std::shared_ptr<platform::TableViewCell>
BudgetItemEditViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                             const platform::IndexPath& path) {
    // Cells come from members rather than a reuse queue, so the amount held in sumCell_ is kept
    // across reloadData.
    std::shared_ptr<UIBaseTableViewCell> cell;
    switch (rowAt(path)) {
    case Row::category:
        cell = categoryCell_;
        break;
    case Row::sum:
        cell = sumCell_;
        break;
    case Row::period:
        cell = periodicityCell_;
        break;
    case Row::currency:
        cell = currencyCell_;
        break;
    case Row::classType:
        cell = classTypeCell_;
        break;
    case Row::payee:
        cell = payeeCell_;
        break;
    }
    customizeCell(*cell, path);
    return cell;
}

void BudgetItemEditViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const Row row = rowAt(path);
    if (row != Row::sum)
        sumCell_->resignFirstResponder();
    switch (row) {
    case Row::category:
        pushCategoryGrid();
        break;
    case Row::period: {
        // In new-line mode there is no line before a category is picked, and the period screen
        // needs one to change. It is handed the same object that Save reads later.
        if (!planItem_)
            break;
        auto periods = std::make_shared<BudgetPeriodicityViewController>();
        periods->setPlanItem(planItem_);
        pushScreen(periods);
        break;
    }
    case Row::currency:
        pushScreen(std::make_shared<CurrencyListViewController>());
        break;
    case Row::classType:
        pushScreen(std::make_shared<ClassTypeListViewController>());
        break;
    case Row::payee:
        pushScreen(std::make_shared<PayeeListViewController>());
        break;
    case Row::sum:
        break;
    }
}

void BudgetItemEditViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                  const std::any& result) {
    // The sender's type tells which picker answered. The pointer form of any_cast gives null
    // instead of throwing on a mismatch, and it matches only the exact shared_ptr type stored by
    // the picker.
    if (dynamic_cast<CategoryListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<Categories>>(&result);
        // An empty category pick is ignored, whereas an empty class or payee pick is passed on and
        // clears its field.
        if (!picked || !*picked)
            return;
        const auto& category = *picked;
        showCategory(category);
        item_ = category;
        currencyCell_->setCurrency(category->actualCurrency());
        if (const auto plans = planItemLogic_.lock()) {
            // The new category gets a fresh proposed line, but the begin date carries over: if the
            // current line begins on 1 March, changing the category asks for a line at 1 March
            // again, not at today.
            const platform::Date date = planItem_ && planItem_->beginDate()
                                            ? *planItem_->beginDate()
                                            : platform::Date::now();
            planItem_ = plans->planItemForCategory(*category, date);
        }
        // Amount and period text come from the new line, so an amount typed earlier is
        // overwritten. Class and payee stay as chosen.
        if (planItem_) {
            sumCell_->setValue(planItem_->sum());
            periodicityCell_->textLabel()->setText(budgetEditorLineText(planItem_));
        }
        tableView()->reloadData();
    } else if (dynamic_cast<CurrencyListViewController*>(&sender)) {
        if (const auto* picked = std::any_cast<std::shared_ptr<Currency>>(&result)) {
            currencyCell_->setCurrency(*picked);
            // The amount is not converted: 100 stays 100 in the new currency.
            sumCell_->setValue(sumCell_->value());
        }
    } else if (dynamic_cast<ClassTypeListViewController*>(&sender)) {
        if (const auto* picked = std::any_cast<std::shared_ptr<ClassType>>(&result))
            setClassTypeValue(*picked);
    } else if (dynamic_cast<PayeeListViewController*>(&sender)) {
        if (const auto* picked = std::any_cast<std::shared_ptr<Payee>>(&result))
            setPayeeValue(*picked);
    }
}

// --- Buttons -------------------------------------------------------------------------------------

void BudgetItemEditViewController::categoryClearButtonClick() {
    // planItem_ stays, so its begin date is still there for the next category pick.
    item_.reset();
    categoryCell_->setItem(nullptr);
    categoryCell_->setImageValue(nullptr);
    categoryCell_->setTextString(std::nullopt);
    categoryCell_->setClearButtonHidden(true);
    // The text keys number expense 0 and income 1, unlike the flow's 1 for income and 2 for
    // expense, so the key is chosen by comparison and not built from the flow.
    setTitleText(localizedString(
        categoryFlowType_ == Categories::kFlowExpense ? "TransactionType_0" : "TransactionType_1"));
}

// Has the same effect as setPayeeValue(nullptr), so a change to how an empty payee looks belongs
// in both.
void BudgetItemEditViewController::payeeClearButtonClick() {
    payee_.reset();
    payeeCell_->setItem(nullptr);
    payeeCell_->setImageValue(nullptr);
    payeeCell_->setTextString(std::nullopt);
    payeeCell_->setClearButtonHidden(true);
}

void BudgetItemEditViewController::saveButtonClick() {
    const auto plans = planItemLogic_.lock();
    // Begin date and periodicity are dereferenced below, so a line lacking either stops the save.
    // The end date may be absent and is passed on as it is.
    if (!plans || !planItem_ || !planItem_->beginDate() || !planItem_->periodicity())
        return;
    // Editing ends before value() is read below, so the cell can finish its input first.
    sumCell_->resignFirstResponder();
    if (plans->savePlanItem(planItem_, item_, sumCell_->value(), classType_, payee_,
                            currencyCell_->currency(), *planItem_->beginDate(),
                            planItem_->endDate(), *planItem_->periodicity()))
        popSelf();
}

void BudgetItemEditViewController::cancelButtonClick() {
    sumCell_->resignFirstResponder();
    popSelf();
}

void BudgetItemEditViewController::backButtonClick() {
    popSelf();
}

void BudgetItemEditViewController::deleteButtonClick() {
    // The member holds the sheet while it is shown; nothing is deleted until
    // actionSheetClickedButtonAtIndex gets the answer.
    deleteSheet_ = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::static_pointer_cast<BudgetItemEditViewController>(sharedFromThis()),
        localizedString("CancelButtonTitle"), localizedString("DeleteItemButtonTitle"));
    deleteSheet_->setTag(kDeleteSheetTag);
    deleteSheet_->showInView(*view());
}

void BudgetItemEditViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                                   int index) {
    if (sheet.tag() != kDeleteSheetTag)
        return;
    // The tag is read before this reset, which may destroy the sheet that the reference points to.
    deleteSheet_.reset();
    // Index 0 is the delete button; any other answer, or a missing category, ends here with
    // nothing removed.
    if (index != 0 || !item_)
        return;
    const auto categories = categoryLogic_.lock();
    if (!categories)
        return;
    // Deletion works on the category, not on planItem_, so it is not limited to the line being
    // edited.
    categories->deleteAllPlanItems(*item_);
    categories->perform();
    popSelf();
}

} // namespace ledrix
