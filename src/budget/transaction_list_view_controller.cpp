/*
 * Lists the transactions of one category and period, or, in import mode, the candidate
 * transactions for an imported entry. Loads run on the table's queue and hand their rows to the
 * main queue, which alone replaces the arrays the table reads. The screen observes the transaction
 * logic and reloads on its changes, except while a payment or rollback is in progress. Such a
 * payment changes the object at once, stores it on the queue and then corrects the row. Row taps
 * open the edit form, or in import mode report the chosen entry and close the screen.
 */
#include "budget/transaction_list_view_controller.h"

#include "budget/pay_cue_transaction_cell.h"

#include "transactions/transaction_edit_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/base_table_view.h"
#include "ui/ui_configuration.h"

#include "logic/import/ofx_transaction.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/categories.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/queue.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>

namespace ledrix {
namespace {

std::shared_ptr<DatabaseProvider> transactionListDataProvider() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

void logTransactionListEvent(const std::string& name) {
    if (const auto reporter = ZembraLedrixAppDelegate::analyticsReporter())
        reporter->logEvent(name);
}

} // namespace

// Opens on the period saved in the budget settings, or on the month when there are no settings.
// The delegate is attached later, in viewDidLoad, so choosing the period here does not start a
// load.
TransactionListViewController::TransactionListViewController() : UIBaseTableViewController(0, 0) {
    setHidesBottomBarWhenPushed(true);
    if (const auto store = transactionListDataProvider())
        transactionLogic_ = store->getLogicForType<Transaction>();
    periodView_ = std::make_shared<UIPeriodView>(platform::Rect{85, 11, 196, 26});
    periodView_->setItems(
        {UIPeriodView::kDay, UIPeriodView::kWeek, UIPeriodView::kMonth, UIPeriodView::kCustom});
    int kind = UIPeriodView::kMonth;
    std::shared_ptr<SettingsHandler> settings;
    if (const auto store = transactionListDataProvider())
        settings = store->settingsHandler();
    if (settings)
        kind = static_cast<int>(settings->budgetFiltrPeriod());
    // A custom period needs its two saved dates; the other kinds are selected without dates.
    if (kind == UIPeriodView::kCustom && settings)
        periodView_->selectPeriod(kind, settings->budgetPeriodBeginDate(),
                                  settings->budgetPeriodEndDate());
    else
        periodView_->selectPeriod(kind, std::nullopt, std::nullopt);
}

// Import mode creates no period bar, which is why methods shared by both modes test periodView_.
// The rows are taken from the entry right away, so viewDidLoad can show them without a load.
TransactionListViewController::TransactionListViewController(
    std::shared_ptr<OfxTransaction> ofxTransaction,
    std::shared_ptr<ConfirmationTransactionsSource> ofxParser)
    : UIBaseTableViewController(0, 0), forOfx_(true), ofxTransaction_(std::move(ofxTransaction)),
      ofxParser_(std::move(ofxParser)) {
    setHidesBottomBarWhenPushed(true);
    if (const auto store = transactionListDataProvider())
        transactionLogic_ = store->getLogicForType<Transaction>();
    if (ofxTransaction_)
        ofxArray_ = ofxTransaction_->confirmationTransactions();
}

// The logic may already be gone, hence the lock; if it still exists it must drop this target
// before the object disappears.
TransactionListViewController::~TransactionListViewController() {
    if (const auto logic = transactionLogic_.lock())
        logic->removeTarget(this);
}

// Works only once a shared pointer owns the screen, so it cannot be used in the constructors.
// Observing and button targets are therefore set up in viewDidLoad.
std::shared_ptr<TransactionListViewController> TransactionListViewController::self() {
    return std::static_pointer_cast<TransactionListViewController>(sharedFromThis());
}

// Called at load and again after the last running payment, to restore the target that
// checkButtonClick removed.
void TransactionListViewController::observeTransactions() {
    if (const auto logic = transactionLogic_.lock())
        logic->addTarget(self(), &TransactionListViewController::updateLogic);
}

void TransactionListViewController::setPeriod(int kind, std::optional<platform::Date> beginDate,
                                              std::optional<platform::Date> endDate) {
    if (periodView_)
        periodView_->selectPeriod(kind, beginDate, endDate);
}

void TransactionListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    observeTransactions();
    // The import list needs neither the add button nor the period bar, and its rows are already
    // there.
    if (forOfx_) {
        tableView()->reloadData();
        return;
    }
    const std::weak_ptr<TransactionListViewController> weakSelf = self();
    addButton_ = UIConfiguration::addButtonWithFrame({286, 12, 24, 24}, false);
    addButton_->addTarget(self(), &TransactionListViewController::addButtonClick,
                          platform::ControlEventTouchUpInside);
    setRightButton(addButton_);
    if (const auto& title = titleLabel())
        title->removeFromSuperview();
    periodView_->setDelegate(self());
    // The period view belongs to the screen and keeps this closure, so a strong capture would form
    // a cycle and neither would be freed.
    periodView_->addPeriodButtonTarget([weakSelf] {
        if (const auto screen = weakSelf.lock())
            screen->periodButtonClick();
    });
    view()->addSubview(periodView_);
    tableView()->setIndicatorType(2);
    reloadList();
}

// The rows are cleared and the table redrawn before loading, so those of the previous period do
// not stand under the new one while the indicator runs.
void TransactionListViewController::reloadList() {
    array_.clear();
    tableView()->reloadData();
    tableView()->showLoadIndicator();
    loadArrays();
}

void TransactionListViewController::loadArrays() {
    if (!tableView())
        return;
    const auto logic = transactionLogic_.lock();
    // Queued work holds the screen weakly: closing it during a load lets it go, and the result is
    // then dropped.
    const std::weak_ptr<TransactionListViewController> weakSelf = self();
    const auto queue = tableView()->q_loadTransactionData();
    if (forOfx_) {
        const auto parser = ofxParser_;
        const auto entry = ofxTransaction_;
        // The parser reloads first, so the rows read from the entry afterwards reflect that
        // reload. They travel in a shared pointer, which lets the main-queue step move them out
        // without copying the list.
        queue->async([weakSelf, parser, entry] {
            if (parser)
                parser->reloadConfirmationTransactionsArray();
            auto rows = std::make_shared<std::vector<std::shared_ptr<OfxTransaction>>>(
                entry ? entry->confirmationTransactions()
                      : std::vector<std::shared_ptr<OfxTransaction>>{});
            platform::Queue::main().async([weakSelf, rows] {
                const auto screen = weakSelf.lock();
                if (!screen)
                    return;
                screen->ofxArray_ = std::move(*rows);
                screen->tableView()->hideLoadIndicator();
                screen->tableView()->reloadData();
            });
        });
        return;
    }
    if (!category_ || !periodView_)
        return;
    // Period, category and kind are read here, before queuing, so the background job does not
    // touch the view or see a later change of them.
    const platform::Date begin = periodView_->beginDate();
    const platform::Date end = periodView_->endDate();
    const auto category = category_;
    const bool income = isIncome_;
    const std::weak_ptr<TransactionLogic> weakLogic = logic;
    queue->async([weakSelf, weakLogic, category, income, begin, end] {
        auto rows = std::make_shared<TransactionLogic::Transactions>();
        if (const auto books = weakLogic.lock())
            *rows = books->getTransactionArrayByCategory(*category, income, begin, end);
        platform::Queue::main().async([weakSelf, rows, begin] {
            const auto screen = weakSelf.lock();
            if (!screen)
                return;
            // A load of a period the bar no longer shows leaves the list and the indicator to
            // the load of the newer period.
            if (screen->periodView_->beginDate() != begin) {
                screen->tableView()->reloadData();
                return;
            }
            screen->array_ = std::move(*rows);
            screen->tableView()->setLastLoadPeriodBeginDate(begin);
            screen->tableView()->hideLoadIndicator();
            screen->tableView()->reloadData();
        });
    });
}

// Before the view is loaded there is no list to refill; viewDidLoad starts the first load with the
// period chosen by then.
void TransactionListViewController::periodValueChange() {
    if (!tableView() || !isViewLoaded())
        return;
    reloadList();
}

// Called by the transaction logic after a change. It forgets the period start recorded by the last
// load; the import list keeps its old rows visible while loading, whereas the budget list is
// emptied first.
void TransactionListViewController::updateLogic() {
    if (!tableView())
        return;
    tableView()->setLastLoadPeriodBeginDate(std::nullopt);
    if (forOfx_) {
        tableView()->showLoadIndicator();
        loadArrays();
        return;
    }
    reloadList();
}

void TransactionListViewController::periodButtonClick() {
    const auto navigation = navigationController();
    if (!navigation)
        return;
    // The chooser starts from the bar's present kinds and selection and answers through
    // didSelectPeriod.
    auto kinds = std::make_shared<UISelectPeriodTypeViewController>();
    kinds->setPeriodDelegate(self());
    kinds->setItems(periodView_->items());
    kinds->setSelectedIndex(periodView_->selectedIndex());
    navigation->pushViewController(kinds, true);
}

void TransactionListViewController::didSelectPeriod(int kind,
                                                    std::optional<platform::Date> beginDate,
                                                    std::optional<platform::Date> endDate) {
    setPeriod(kind, beginDate, endDate);
}

// Gives null for a negative row, a row past the end or an empty import entry. Callers rely on
// this: a cell shows null as a blank row, and openTransaction ignores it.
std::shared_ptr<Transaction> TransactionListViewController::transactionAt(int row) const {
    if (row < 0)
        return nullptr;
    const auto index = static_cast<std::size_t>(row);
    if (forOfx_)
        return index < ofxArray_.size() && ofxArray_[index] ? ofxArray_[index]->transaction.shared()
                                                            : nullptr;
    return index < array_.size() ? array_[index] : nullptr;
}

std::shared_ptr<platform::TableViewCell>
TransactionListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<PayCueTransactionTableViewCell>(
        table.dequeueReusableCellWithIdentifier("TransactionTableViewCell"));
    // What is set in this block stays with the cell when it is reused, so it is done once,
    // including the button action; adding that on each reuse would make one tap fire several
    // times.
    if (!cell) {
        cell = std::make_shared<PayCueTransactionTableViewCell>("TransactionTableViewCell");
        cell->setShowBackAccessory(forOfx_);
        cell->setAccessoryButtonShow(forOfx_);
        cell->setAccessoryType(forOfx_
                                   ? platform::TableViewCellAccessoryType::DetailDisclosureButton
                                   : platform::TableViewCellAccessoryType::None);
        cell->setIndent(false);
        const std::weak_ptr<TransactionListViewController> weakSelf = self();
        // The handler takes the transaction from the tapped button, not from a row number, so it
        // stays correct when the cell is reused or rows move.
        cell->registerCheckButton()->addAction(
            [weakSelf](platform::Control& sender) {
                const auto screen = weakSelf.lock();
                auto* button = dynamic_cast<PayCueCheckButton*>(&sender);
                if (screen && button)
                    screen->checkButtonClick(*button);
            },
            platform::ControlEventTouchUpInside, this);
    }
    customizeCell(*cell, path);
    // Must precede setItem, which reads the flag at once.
    cell->setRecalculateOverdueTransactionsIfNeed(countRemoveTransactionTarget_ == 0);
    cell->setItem(transactionAt(path.row));
    return cell;
}

// --- Pay and roll back ---------------------------------------------------------------------------

void TransactionListViewController::checkButtonClick(PayCueCheckButton& sender) {
    const auto logic = transactionLogic_.lock();
    const auto transaction = std::dynamic_pointer_cast<Transaction>(sender.item());
    // Taps in the import list, or on a button without a transaction, do nothing.
    if (!logic || !transaction || forOfx_)
        return;
    const std::int32_t classType = transaction->transactionClassType();
    // Planned and automatic transactions are paid; other class types are rolled back.
    const bool pay = classType == Transaction::kPlanned || classType == Transaction::kAutomatic;
    logTransactionListEvent(pay ? "ConductTransactionFromBudgetForm"
                                : "RollbackTransactionFromBudgetForm");
    // Counts payments in progress, and the screen stops observing so that the logic's own change
    // messages do not reload the list midway. After two quick taps on different rows the count is
    // 2; the first completion leaves 1, and the second reaches 0 and observes again.
    ++countRemoveTransactionTarget_;
    logic->removeTarget(this);
    // Blocks a second tap on this button until the stored result is back on the main queue.
    sender.setUserInteractionEnabled(false);
    const auto prepared = pay ? logic->prepareConductTransaction(transaction)
                              : logic->prepareRollbackTransaction(transaction);
    // Redraws just the affected row if the prepared object is in the list, and the whole table
    // otherwise.
    const auto held = std::find(array_.begin(), array_.end(), prepared);
    if (prepared && held != array_.end())
        tableView()->reloadRowsAtIndexPaths({{0, static_cast<int>(held - array_.begin())}},
                                            platform::TableViewRowAnimation::Fade);
    else
        tableView()->reloadData();

    const std::weak_ptr<TransactionListViewController> weakSelf = self();
    const std::weak_ptr<TransactionLogic> weakLogic = logic;
    // The queued work outlives this call, so it holds the button by shared pointer and not through
    // the sender reference.
    const auto button = std::static_pointer_cast<PayCueCheckButton>(sender.sharedFromThis());
    // The prepare above already changed the object; the after-prepare step stores it once.
    tableView()->q_loadTransactionData()->async([weakSelf, weakLogic, prepared, pay, button] {
        // Stays null if the logic is gone, if preparing gave nothing or if the storing step
        // returns null.
        std::shared_ptr<Transaction> stored;
        if (const auto books = weakLogic.lock(); books && prepared)
            stored = pay ? books->conductTransactionAfterPrepare(prepared)
                         : books->rollbackTransactionAfterPrepare(prepared);
        platform::Queue::main().async([weakSelf, prepared, stored, button] {
            // Comes before the screen test, so the button is enabled again even if the screen has
            // closed.
            button->setUserInteractionEnabled(true);
            const auto screen = weakSelf.lock();
            if (!screen)
                return;
            auto& rows = screen->array_;
            // Searched anew, because a reload may have replaced the array since the tap. A null
            // result removes the row, a different object takes its place, and the same object
            // needs no change.
            const auto held = std::find(rows.begin(), rows.end(), prepared);
            if (prepared && held != rows.end()) {
                if (!stored)
                    rows.erase(held);
                else if (stored != prepared)
                    *held = stored;
            }
            screen->tableView()->reloadData();
            if (--screen->countRemoveTransactionTarget_ == 0)
                screen->observeTransactions();
        });
    });
}

// --- Opening transactions ------------------------------------------------------------------------

platform::Date TransactionListViewController::newTransactionDate() const {
    const platform::Date now = platform::Date::now();
    if (!periodView_)
        return now;
    const platform::Date begin = periodView_->beginDate();
    // The end date is the start of the period's last day.
    const platform::Date end = periodView_->endDate().addingTimeInterval(86400);
    const auto calendar = platform::Calendar::currentCalendar();
    const auto ymd =
        platform::CalendarUnit::year | platform::CalendarUnit::month | platform::CalendarUnit::day;
    const auto clock =
        calendar.components(platform::CalendarUnit::hour | platform::CalendarUnit::minute |
                                platform::CalendarUnit::second,
                            now);
    platform::DateComponents day;
    switch (periodView_->selectedIndex()) {
    case UIPeriodView::kDay:
        day = calendar.components(ymd, begin);
        break;
    case UIPeriodView::kWeek:
    case UIPeriodView::kYear:
        // Today if it lies within the period, otherwise the period's first day.
        day = calendar.components(ymd, begin > now || end <= now ? begin : now);
        break;
    default: {
        // Today's day of the month in the period's month; past that month's end the calendar
        // carries it into the next month.
        const auto month = calendar.components(ymd, begin);
        // Month and custom periods both come here. With today the 31st and a February of 28 days,
        // the result is 3 March.
        day = month;
        day.day = calendar.components(platform::CalendarUnit::day, now).day;
        break;
    }
    }
    // The date comes from the period but the time from the clock, so a new entry carries the
    // current time of day.
    day.hour = clock.hour;
    day.minute = clock.minute;
    day.second = clock.second;
    return calendar.dateFromComponents(day).value_or(now);
}

void TransactionListViewController::addButtonClick() {
    logTransactionListEvent("AddTransactionFromBudget");
    // The form is prefilled from the list: its category, that category's default account if it has
    // one, and type 1 for income or 0 for expense.
    auto transaction = std::make_shared<Transaction>();
    transaction->setDate(newTransactionDate());
    transaction->setCategory(category_);
    if (category_ && category_->defaultCashFlow())
        transaction->setCashFlow(category_->defaultCashFlow());
    if (const auto store = transactionListDataProvider())
        if (const auto types = store->getLogicForType<TransactionType>())
            transaction->setTransactionType(
                types->getTransactionTypeByIdentifier(isIncome_ ? 1 : 0));
    auto form = std::make_shared<TransactionEditViewController>(transaction, false);
    form->setDelegate(self());
    form->setOnlyPaid(true);
    if (const auto navigation = navigationController())
        navigation->pushViewController(form, true);
}

void TransactionListViewController::openTransaction(
    const std::shared_ptr<Transaction>& transaction) {
    // Shared by row taps and the import list's accessory button; a null transaction ends here.
    const auto logic = transactionLogic_.lock();
    const auto navigation = navigationController();
    if (!transaction || !logic || !navigation)
        return;
    if (logic->waitPerform() && !logic->existTransactionByTransaction(transaction)) {
        // Gone through synchronisation: refresh the list instead.
        logic->perform();
        return;
    }
    auto form = std::make_shared<TransactionEditViewController>(transaction, true);
    form->setDelegate(self());
    navigation->pushViewController(form, true);
}

void TransactionListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    if (forOfx_) {
        if (path.row < 0 || path.row >= static_cast<int>(ofxArray_.size()))
            return;
        // The choice is reported before the screen is popped, while it is still on the navigation
        // stack.
        notifyItemSelected(ofxArray_[static_cast<std::size_t>(path.row)]);
        if (const auto navigation = navigationController())
            navigation->popViewControllerAnimated(true);
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    openTransaction(transactionAt(path.row));
}

void TransactionListViewController::accessoryButtonClick(platform::Button&,
                                                         std::optional<platform::IndexPath> path) {
    // In import mode a row tap already means choosing the entry, so its details open through this
    // button instead.
    if (!forOfx_ || !path)
        return;
    openTransaction(transactionAt(path->row));
}

} // namespace ledrix
