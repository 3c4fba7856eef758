/*
 * Runs one table screen in two modes fixed at construction: the register of an account, with its
 * info row, period bar and entries, and the editor of that account's fields. In the register, a
 * change of period or content type, or a notice from the transaction logic, starts a numbered
 * load; a queue fetches the rows with their running balances and the main thread installs them if
 * no newer load has begun. Ticking an entry as cleared is saved on the same queue, and a group of
 * counters holds back observer notices until the saves are done. The editor uses cells it keeps as
 * members and ignores the register's loads.
 */
#include "transactions/balance_view_controller.h"

#include "transactions/balance_screen_cells.h"
#include "transactions/system_transaction_view_controller.h"
#include "transactions/transaction_edit_view_controller.h"

#include "lists/category_list_view_controller.h"
#include "lists/currency_list_view_controller.h"
#include "lists/currency_table_view_cell.h"
#include "lists/icon_images.h"

#include "ui/amount_cells.h"
#include "ui/balloon_tip_view.h"
#include "ui/check_button.h"
#include "ui/edit_cells.h"
#include "ui/text_edit_view_controller.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/queue.h"
#include "platform/services/analytics.h"
#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

namespace {

// Each register entry has this fixed height; the info row above computes its own from the table
// width.
constexpr double kRegisterRowHeight = 65;
constexpr double kAccountPeriodBarHeight = 40;
// Entries whose typeIdentifier() equals one of these two values open in the system transaction
// screen instead of the ordinary editor; see openEntry().
constexpr std::int32_t kOpeningBalanceIdentifier = 7;
constexpr std::int32_t kBalanceAdjustmentIdentifier = 8;

} // namespace

// The first base argument is 1 for the editor and 0 for the register. Without a data provider the
// three logics stay null, which is why later code tests them before use. Registration as an
// observer waits for viewDidLoad(), because it needs self(), and no shared owner exists yet during
// construction.
BalanceViewController::BalanceViewController(std::shared_ptr<Balance> account, bool isEditing)
    : UIBaseTableViewController(isEditing ? 1 : 0, 0), item_(std::move(account)),
      isEditing_(isEditing) {
    setHidesBottomBarWhenPushed(true);
    if (const auto provider = guideDataProvider()) {
        logic_ = provider->getLogicForType<Balance>();
        transactionLogic_ = provider->getLogicForType<Transaction>();
        currencyLogic_ = provider->getLogicForType<Currency>();
    }
}

// Both removals go by the raw this pointer: self() cannot be used here, since the last shared
// owner is already gone when a destructor runs.
BalanceViewController::~BalanceViewController() {
    removeAllLogicTarget();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The screen must already be owned by a shared_ptr, so call this from neither the constructor nor
// the destructor.
std::shared_ptr<BalanceViewController> BalanceViewController::self() {
    return std::static_pointer_cast<BalanceViewController>(sharedFromThis());
}

// Type 1 lists the last import, 2 the duplicates, and anything else the entries of the chosen
// period. Before the view is loaded the type is just stored; afterwards the register is emptied
// and loaded again.
void BalanceViewController::setContentType(int type) {
    contentType_ = type;
    if (isViewLoaded() && tableView())
        periodValueChange();
}

void BalanceViewController::registerWithLogics() {
    // Guards against double registration, which would ask for the same notices twice.
    if (registered_)
        return;
    registered_ = true;
    const auto screen = self();
    if (logic_)
        logic_->addTarget(screen, &BalanceViewController::reloadItem);
    if (transactionLogic_)
        transactionLogic_->addTarget(screen, &BalanceViewController::updateLogic);
    if (currencyLogic_)
        currencyLogic_->addTarget(screen, &BalanceViewController::updateCurrencyRate);
    // loadItem() looks the account up by its primary key, so a new account does not ask for it.
    if (logic_ && !isNew_)
        logic_->addTarget(screen, &BalanceViewController::loadItem);
}

// Accepts logics that were never obtained. The registered_ flag is left set, so a later
// registerWithLogics() does not add the targets back.
void BalanceViewController::removeAllLogicTarget() {
    for (const auto& logic : std::initializer_list<std::shared_ptr<BaseLogic>>{
             logic_, transactionLogic_, currencyLogic_})
        if (logic)
            logic->removeTarget(this);
}

void BalanceViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto screen = self();
    const std::weak_ptr<BalanceViewController> weakSelf = screen;
    // The cells and the title below read from item_, so a screen opened without an account gets a
    // blank one.
    if (!item_)
        item_ = std::make_shared<Balance>();
    isDirectConnectSupported_ = logic_ && logic_->isDirectConnectSupported();
    registerWithLogics();
    tableView()->createIndicatorIfNeed();
    tableView()->setIndicatorType(2);

    if (!isNew_) {
        setTitleText(item_->name());
        if (!isEditing_) {
            auto edit = UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24},
                                                             localizedString("EditButtonTitle"));
            // The action holds the screen weakly. The screen owns the button, so a strong capture
            // would form a cycle and neither would be released.
            edit->addAction(
                [weakSelf](platform::Control&) {
                    const auto account = weakSelf.lock();
                    if (!account || !account->navigationController())
                        return;
                    // The editor receives the same Balance object, not a copy, so both screens
                    // look at one account.
                    auto editor = std::make_shared<BalanceViewController>(account->item_, true);
                    account->navigationController()->pushViewController(editor, true);
                },
                platform::ControlEventTouchUpInside, this);
            setRightButton(edit);
        }
    }
    // A new account has no connection to look up: it asks with null and then has direct connect
    // switched off, whatever the lookup gave.
    directConnect_ = directConnectSetupOfAccount(isNew_ ? nullptr : item_);
    if (isNew_)
        directConnect_.useDirectConnect = false;

    // One info cell is built here and kept for the life of the screen. It is not recycled by the
    // table, so refreshInfoCell() can update it at any time, even while it is scrolled away.
    infoCell_ = std::make_shared<BalanceInfoTableViewCell>("BalanceInfoTableViewCell");
    infoCell_->setTableStyle(1);
    infoCell_->addStatusButtonTarget([weakSelf](BalanceInfoTableViewCell&) {
        if (const auto account = weakSelf.lock())
            account->ofxInfoButtonClick();
    });
    infoCell_->setItem(item_);

    periodView_ = std::make_shared<UIPeriodView>(
        platform::Rect{0, 0, tableView()->bounds().size.width, kAccountPeriodBarHeight});
    periodView_->addClearButtonTarget(
        [weakSelf](platform::Control&) {
            if (const auto account = weakSelf.lock())
                account->clearHeaderStatus();
        },
        this);
    periodView_->setVerticalOffset(7);
    // Only the register listens to the bar. The delegate is attached before selectPeriod() below,
    // so it is already in place when the stored period is applied.
    if (!isEditing_)
        periodView_->setDelegate(std::weak_ptr<UIPeriodViewDelegate>(screen));
    periodView_->setItems(
        {UIPeriodView::kDay, UIPeriodView::kWeek, UIPeriodView::kMonth, UIPeriodView::kCustom});
    periodView_->addPeriodButtonTarget([weakSelf] {
        if (const auto account = weakSelf.lock())
            account->periodButtonClick();
    });
    // Month is the fallback when there is no provider or no settings. The two dates are read for a
    // custom period alone; for the other kinds they stay empty.
    int kind = UIPeriodView::kMonth;
    std::optional<platform::Date> begin;
    std::optional<platform::Date> end;
    if (const auto provider = guideDataProvider())
        if (const auto settings = provider->settingsHandler()) {
            kind = static_cast<int>(settings->transactionFiltrPeriod());
            if (kind == UIPeriodView::kCustom) {
                begin = settings->transactionPeriodBeginDate();
                end = settings->transactionPeriodEndDate();
            }
        }
    periodView_->selectPeriod(kind, begin, end);

    if (isEditing_) {
        makeEditorCells();
        makeEditorBar();
    } else {
        auto back = UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24},
                                                         localizedString("BackButtonTitle"));
        back->addAction(
            [weakSelf](platform::Control&) {
                if (const auto account = weakSelf.lock())
                    if (const auto navigation = account->navigationController())
                        navigation->popViewControllerAnimated(true);
            },
            platform::ControlEventTouchUpInside, this);
        setLeftButton(back);
    }
}

// Observers are added on each appearance and removed on each disappearance, so a screen covered by
// another one does not react to that screen's keyboard. The cells are filled again because the
// account may have changed while the screen was covered, for instance in the editor, which shares
// the object.
void BalanceViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto screen = self();
    center.addObserver(screen, &BalanceViewController::keyboardWillShow,
                       platform::KeyboardWillShowNotification);
    center.addObserver(screen, &BalanceViewController::keyboardDidHide,
                       platform::KeyboardDidHideNotification);
    if (isEditing_) {
        showEditorIcon();
        refreshEditorAmounts(false);
    }
    refreshInfoCell();
    tableView()->reloadData();
}

// Field editing ends before anything is torn down. Just the two keyboard observers added in
// viewWillAppear() are removed; the logic targets remain, so a covered register still follows
// changes in the data.
void BalanceViewController::viewWillDisappear(bool animated) {
    endFieldEditing();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::KeyboardWillShowNotification);
    center.removeObserver(this, platform::KeyboardDidHideNotification);
    UIBaseTableViewController::viewWillDisappear(animated);
}

void BalanceViewController::refreshInfoCell() {
    if (infoCell_)
        infoCell_->setItem(item_);
}

// --- Observer actions ----------------------------------------------------------------------------

void BalanceViewController::reloadItem() {
    // While a cleared mark is being saved, the notice is only remembered. The completion in
    // isClearedButtonTap() then makes one refresh for however many notices were held back.
    if (countRemoveTarget_ > 0) {
        missedNotice_ = true;
        return;
    }
    // The editor is left alone here, so a change elsewhere does not redraw the table under the
    // owner's typing.
    if (isEditing_ || !isViewLoaded())
        return;
    refreshInfoCell();
    tableView()->reloadData();
}

// Fetches the account afresh by primary key, so item_ may become a different object or null; code
// that runs later must not assume that it is set. Nothing is redrawn here except the editor's
// amounts.
void BalanceViewController::loadItem() {
    if (countRemoveTarget_ > 0) {
        missedNotice_ = true;
        return;
    }
    if (!logic_ || !item_)
        return;
    // An account removed meanwhile leaves the screen empty.
    item_ = logic_->account(item_->primaryKey());
    isDirectConnectSupported_ = logic_->isDirectConnectSupported();
    if (isEditing_)
        refreshEditorAmounts(false);
}

void BalanceViewController::updateLogic() {
    // Each tap on a cleared box expects one notice caused by its own save, and that one is
    // swallowed. With one tap pending, the first notice lowers ownNoticesExpected_ from 1 to 0; a
    // second finds 0, so it counts as somebody else's change and sets missedNotice_, which leads
    // to a reload once the save ends.
    if (countRemoveTarget_ > 0) {
        if (ownNoticesExpected_ > 0)
            --ownNoticesExpected_;
        else
            missedNotice_ = true;
        return;
    }
    if (isEditing_ || !isViewLoaded())
        return;
    loadTransactionArray();
}

void BalanceViewController::updateCurrencyRate() {
    if (!isViewLoaded())
        return;
    // The currency picked in the editor wins over the account's own, so a rate update does not
    // undo the choice. The last case covers an account that loadItem() no longer found.
    if (isEditing_ && currencyCell_)
        currencyCell_->setCurrency(editedCurrency_ ? editedCurrency_
                                   : item_         ? item_->currency()
                                                   : nullptr);
    tableView()->reloadData();
}

void BalanceViewController::liteSelectorPerformLogic() {
    // Redraws from the rows already in memory; no load is started.
    if (isEditing_ || !isViewLoaded())
        return;
    refreshInfoCell();
    tableView()->reloadData();
}

// --- Register ------------------------------------------------------------------------------------

void BalanceViewController::periodValueChange() {
    if (isEditing_ || !periodView_)
        return;
    // For content type 0 the duplicates title is set too, but the next line keeps the filter
    // hidden, so it does not show.
    periodView_->setFilterTitle(
        localizedString(contentType_ == 1 ? "LastImportedHeaderTitle" : "DuplicatesHeaderTitle"));
    periodView_->setShowFilter(contentType_ != 0);
    periodView_->reloadText();
    // Rows and running balances are emptied together, since the balances are looked up by the keys
    // of these rows.
    transactionArray_.clear();
    runningBalances_.clear();
    // Must come before reloadData(), which empties the section and loses the position. A position
    // still waiting from an earlier unfinished load is kept, because by then the table is already
    // empty and has nothing useful to offer.
    if (!indexPathForVisibleRow_)
        indexPathForVisibleRow_ = tableView()->indexPathsForVisibleRows();
    tableView()->reloadData();
    tableView()->showLoadIndicator();
    loadTransactionArray();
}

void BalanceViewController::loadTransactionArray() {
    if (!periodView_ || !tableView())
        return;
    // Numbers the load so that installRegister() can tell the latest one. From here to the queue,
    // the screen's state is copied into locals on the calling thread; the queued block uses those
    // copies alone, so [=] captures no this and the screen may be closed meanwhile.
    const int load = ++registerLoads_;
    const platform::Date begin = periodView_->beginDate();
    const platform::Date end = periodView_->endDate();
    const int contentType = contentType_;
    // A null account skips the fetch, yet the empty result is still delivered, so the load
    // indicator is taken down in the usual way.
    const auto account = isNew_ ? nullptr : item_;
    const auto logic = logic_;
    const auto transactions = transactionLogic_;
    const auto services = accountScreenServices();
    const std::weak_ptr<BalanceViewController> weakSelf = self();
    tableView()->q_loadTransactionData()->async([=] {
        std::vector<std::shared_ptr<Transaction>> rows;
        BalanceLogic::RunningBalances balances;
        if (account && logic && transactions) {
            // These two lists come from the services and ignore the period. Their rows need not be
            // in register order, hence the separate balance calculation; the ordinary branch
            // passes the rows as fetched for the period.
            if (contentType == 1 || contentType == 2) {
                const auto& source = contentType == 2 ? services.duplicateTransactions
                                                      : services.lastImportedTransactions;
                if (source)
                    rows = source(account);
                balances = logic->setBalanceForTransactionsInNotOrderArray(rows, account);
            } else {
                rows = transactions->getTransactionArrayByBalance(account, begin, end);
                balances = logic->setBalanceForTransactionsInArray(rows, account);
            }
            // Loading any other content hands over an empty list, so the rows of an earlier import
            // do not linger in the logic.
            if (contentType == 1)
                logic->setLastImportedArray(rows);
            else
                logic->setLastImportedArray({});
        }
        // The results go back to the main thread, where the table may be touched. The lambda is
        // mutable because otherwise its captures would be const and the moves below would turn
        // into copies.
        platform::Queue::main().async([weakSelf, rows = std::move(rows),
                                       balances = std::move(balances), begin, load]() mutable {
            if (const auto screen = weakSelf.lock())
                screen->installRegister(std::move(rows), std::move(balances), begin, load);
        });
    });
}

// An empty result means that no balance was computed for the row, which differs from a balance of
// zero.
std::optional<double> BalanceViewController::runningBalance(const Transaction& row) const {
    auto found = runningBalances_.find(row.primaryKey());
    if (found == runningBalances_.end())
        return std::nullopt;
    return found->second;
}

void BalanceViewController::installRegister(std::vector<std::shared_ptr<Transaction>> rows,
                                            BalanceLogic::RunningBalances balances,
                                            platform::Date begin, int load) {
    // Drops results that a newer load has overtaken. If load 4 is still running when load 5
    // starts, registerLoads_ is 5, so the rows of 4 are discarded when they arrive and those of 5
    // are installed.
    if (load != registerLoads_)
        return;
    transactionArray_ = std::move(rows);
    runningBalances_ = std::move(balances);
    refreshInfoCell();
    if (!periodView_ || begin != periodView_->beginDate())
        return;
    tableView()->hideLoadIndicator();
    tableView()->reloadData();
    // Returns to the first row that was visible before the change. The new list may be shorter, so
    // the path is checked against the current counts: a saved row 30 is ignored when 12 rows came
    // back.
    if (indexPathForVisibleRow_ && !indexPathForVisibleRow_->empty()) {
        const auto first = indexPathForVisibleRow_->front();
        if (first.section < numberOfSectionsInTableView(*tableView()) &&
            first.row < tableViewNumberOfRowsInSection(*tableView(), first.section))
            tableView()->scrollToRowAtIndexPath(first, platform::TableViewScrollPosition::Top,
                                                true);
    }
    // Cleared whether or not the table scrolled, so the next period change records a fresh
    // position.
    indexPathForVisibleRow_.reset();
}

void BalanceViewController::periodButtonClick() {
    // With a filter shown the period has no effect on the rows, so there is nothing to choose.
    if (!periodView_ || periodView_->showFilter())
        return;
    auto chooser = std::make_shared<UISelectPeriodTypeViewController>();
    chooser->setItems(periodView_->items());
    chooser->setSelectedIndex(periodView_->selectedIndex());
    chooser->setPeriodDelegate(std::weak_ptr<UISelectPeriodTypeDelegate>(self()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(chooser, true);
}

// Passes the choice to the period bar and starts no load itself. The dates may be empty, as they
// are for kinds other than custom.
void BalanceViewController::didSelectPeriod(int kind, std::optional<platform::Date> beginDate,
                                            std::optional<platform::Date> endDate) {
    if (periodView_)
        periodView_->selectPeriod(kind, beginDate, endDate);
}

// Leaves the import or duplicates list and loads the entries of the bar's period again.
void BalanceViewController::clearHeaderStatus() {
    contentType_ = 0;
    periodValueChange();
}

void BalanceViewController::isClearedButtonTap(UICheckButton& box) {
    const auto entry = std::dynamic_pointer_cast<Transaction>(box.item());
    if (!entry)
        return;
    // The box is read here, on the main thread; the load queue gets the value.
    const bool cleared = box.checked();
    // Set at once, so a redraw before the save has finished already shows the new mark.
    entry->setIsCleared(cleared);
    // Both counters rise before the save is queued, so its notice cannot arrive uncounted.
    // countRemoveTarget_ is the number of saves under way; ownNoticesExpected_ is the number of
    // notices that updateLogic() may still swallow.
    ++countRemoveTarget_;
    ++ownNoticesExpected_;
    const auto transactions = transactionLogic_;
    const std::weak_ptr<BalanceViewController> weakSelf = self();
    tableView()->q_loadTransactionData()->async([weakSelf, transactions, entry, cleared] {
        // Each job applies the value of its own tap. After two quick taps, on and then off, the
        // entry may already be off when the first job starts, and that job still has to store on
        // before the second stores off.
        entry->setIsCleared(cleared);
        const bool saved = transactions && transactions->saveChangeCleared(entry);
        platform::Queue::main().async([weakSelf, saved] {
            const auto screen = weakSelf.lock();
            if (!screen)
                return;
            // An unsuccessful save takes back the notice it was expected to cause; otherwise
            // updateLogic() could swallow a notice about a different change.
            if (!saved && screen->ownNoticesExpected_ > 0)
                --screen->ownNoticesExpected_;
            screen->refreshInfoCell();
            // Only the last of several saves goes on: with two pending, the first completion goes
            // from 2 to 1 and returns, the second reaches 0 and continues.
            if (--screen->countRemoveTarget_ > 0)
                return;
            // Expectations left over once no save is running are dropped, so they cannot hide a
            // notice during a later save.
            screen->ownNoticesExpected_ = 0;
            if (screen->missedNotice_) {
                screen->missedNotice_ = false;
                screen->refreshInfoCell();
                screen->loadTransactionArray();
            }
        });
    });
}

void BalanceViewController::categoryCellTap(BalanceTransactionTableViewCell& cell) {
    // The tapped entry is kept in a member because the category list answers later, through the
    // delegate, when the cell may already show another entry. The list is opened with 1 for income
    // and 2 for anything else.
    currentTransactionForCategory_ = cell.transaction();
    if (!currentTransactionForCategory_)
        return;
    auto grid = std::make_shared<CategoryListViewController>(
        nullptr, currentTransactionForCategory_->isIncome() ? 1 : 2);
    grid->setCanSelectParentCategory(false);
    grid->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(grid, true);
}

void BalanceViewController::ofxInfoButtonClick() {
    platform::Analytics::shared().logEvent("Import info from balance tap");
    // The service that builds the popup may be unset, and it may return nothing for this account;
    // in both cases the tap shows no balloon.
    const auto maker = accountScreenServices().balanceStatus;
    if (!maker || !item_ || !infoCell_)
        return;
    const auto content = maker(item_, item_->useDirectConnect());
    if (!content)
        return;
    // The button's frame is in the coordinates of the cell's content view, while the balloon is
    // placed in the screen's view. It points at the centre: a converted frame at (100, 20) sized
    // 30 by 30 gives (115, 35).
    const auto rect =
        infoCell_->contentView()->convertRectToView(infoCell_->rectOfxButton(), view().get());
    auto balloon = std::make_shared<BalloonTipView>(content);
    balloon->presentModalAtPoint(
        {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2}, *view(), true);
}

void BalanceViewController::openEntry(const std::shared_ptr<Transaction>& entry) {
    auto shown = entry;
    // While the transaction logic has work waiting, the row on screen may be out of date, so the
    // entry is looked up again. If it no longer exists, the waiting work is performed and no
    // screen opens.
    if (transactionLogic_ && transactionLogic_->waitPerform()) {
        shown = transactionLogic_->existTransactionByTransaction(entry);
        if (!shown) {
            transactionLogic_->perform();
            return;
        }
    }
    // Set before the push, so the logic already knows which list the entry was opened from.
    if (logic_)
        logic_->setShowLastImportedMode(contentType_ == 1);
    const auto navigation = navigationController();
    if (!navigation)
        return;
    const auto identifier = shown->typeIdentifier();
    if (identifier == kOpeningBalanceIdentifier || identifier == kBalanceAdjustmentIdentifier)
        navigation->pushViewController(std::make_shared<SystemTransactionViewController>(shown),
                                       true);
    else
        navigation->pushViewController(std::make_shared<TransactionEditViewController>(shown, true),
                                       true);
}

// --- Table ---------------------------------------------------------------------------------------

int BalanceViewController::numberOfSectionsInTableView(platform::TableView&) {
    // Both modes have two sections: a single top cell in section 0, and the register entries or
    // the editor's fields in section 1.
    return 2;
}

int BalanceViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    if (isEditing_)
        return section == 0 ? 1 : static_cast<int>(editorRows().size());
    return section == 0 ? 1 : static_cast<int>(transactionArray_.size());
}

std::shared_ptr<platform::TableViewCell>
BalanceViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                      const platform::IndexPath& path) {
    if (isEditing_) {
        std::shared_ptr<UIBaseTableViewCell> cell;
        if (path.section == 0) {
            cell = imageAndNameCell_;
        } else {
            // The visible fields vary, so a row number has meaning only through editorRows(). If
            // it returns Balance, Currency and Description, row 1 is Currency. The row count and
            // the tap handler use the same list and must go on doing so.
            const auto rows = editorRows();
            if (path.row < 0 || path.row >= static_cast<int>(rows.size()))
                return std::make_shared<UIBaseTableViewCell>("Empty");
            switch (rows[static_cast<std::size_t>(path.row)]) {
            case EditorRow::DirectConnect:
                cell = useDirectConnectCell_;
                break;
            case EditorRow::Limit:
                cell = std::static_pointer_cast<UIBaseTableViewCell>(limitCell_);
                break;
            case EditorRow::Balance:
                cell = std::static_pointer_cast<UIBaseTableViewCell>(sumCell_);
                break;
            case EditorRow::Currency:
                cell = std::static_pointer_cast<UIBaseTableViewCell>(currencyCell_);
                break;
            case EditorRow::Description:
                cell = descriptionCell_;
                break;
            }
        }
        // The cell is dereferenced without a test, so a field listed by editorRows() must have had
        // its cell built by makeEditorCells().
        customizeCell(*cell, path);
        return cell;
    }
    if (path.section == 0) {
        customizeCell(*infoCell_, path);
        return infoCell_;
    }
    auto cell = std::dynamic_pointer_cast<BalanceTransactionTableViewCell>(
        table.dequeueReusableCellWithIdentifier("BalanceTransactionTableViewCell"));
    // Actions are attached only when a cell is created. Adding them on reuse would pile them up,
    // and one tap on the box would then start several saves.
    if (!cell) {
        cell = std::make_shared<BalanceTransactionTableViewCell>("BalanceTransactionTableViewCell");
        const std::weak_ptr<BalanceViewController> weakSelf = self();
        cell->isClearButton()->addAction(
            [weakSelf](platform::Control& control) {
                if (const auto screen = weakSelf.lock())
                    screen->isClearedButtonTap(static_cast<UICheckButton&>(control));
            },
            platform::ControlEventTouchUpInside, this);
        cell->addCategoryTarget([weakSelf](BalanceTransactionTableViewCell& tapped) {
            if (const auto screen = weakSelf.lock())
                screen->categoryCellTap(tapped);
        });
    }
    // An index outside the rows gives a null entry with no balance. The cell is filled on each
    // request, since a recycled one still carries its previous entry.
    const auto index = static_cast<std::size_t>(path.row);
    const auto row = index < transactionArray_.size() ? transactionArray_[index] : nullptr;
    cell->setItem(row, item_, contentType_ == 1, row ? runningBalance(*row) : std::nullopt);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
BalanceViewController::tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                        const platform::IndexPath& path) {
    if (isEditing_)
        return path.section == 0 ? 65 : 40;
    if (path.section == 0)
        return infoCell_ ? infoCell_->cellHeight(table.bounds().size.width) : 60;
    return kRegisterRowHeight;
}

std::optional<double> BalanceViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                               int section) {
    if (isEditing_)
        return section == 0 ? 10 : 0;
    return 0;
}

// The period bar is the footer of section 0, which puts it between the info cell and the entries.
// This height and tableViewViewForFooterInSection() have to agree on when the bar is present.
std::optional<double> BalanceViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                               int section) {
    if (isEditing_)
        return 10;
    return section == 0 && periodView_ ? periodView_->frame().size.height : 0;
}

std::shared_ptr<platform::View>
BalanceViewController::tableViewViewForFooterInSection(platform::TableView&, int section) {
    if (isEditing_ || section != 0)
        return nullptr;
    return periodView_;
}

void BalanceViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                             const platform::IndexPath& path) {
    // Any field being typed in is finished first, before another screen can be pushed over it.
    endFieldEditing();
    table.deselectRowAtIndexPath(path, true);
    if (isEditing_) {
        if (path.section != 1)
            return;
        const auto rows = editorRows();
        if (path.row < 0 || path.row >= static_cast<int>(rows.size()))
            return;
        switch (rows[static_cast<std::size_t>(path.row)]) {
        case EditorRow::Description: {
            auto editor = std::make_shared<UITextEditViewController>(descriptionText_, true);
            editor->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self()));
            if (const auto navigation = navigationController())
                navigation->pushViewController(editor, true);
            break;
        }
        case EditorRow::Currency: {
            auto list = std::make_shared<CurrencyListViewController>();
            list->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self()));
            if (const auto navigation = navigationController())
                navigation->pushViewController(list, true);
            break;
        }
        case EditorRow::DirectConnect:
            showDirectConnectSettings();
            break;
        // The remaining fields, the limit and the balance, open no screen when their row is
        // tapped.
        default:
            break;
        }
        return;
    }
    if (path.section != 1)
        return;
    const auto index = static_cast<std::size_t>(path.row);
    // The rows may have been cleared for a new load since the table was drawn, so a tap past the
    // end is ignored.
    if (index < transactionArray_.size())
        openEntry(transactionArray_[index]);
}

} // namespace ledrix
