/*
 * Takes one statement file from reading through row selection to storing it in the books. The
 * parser holds the account, the rows and their selection, and the screens pushed from here work on
 * that same parser or its rows and answer through baseViewControllerItemSelected. Reading and
 * importing start from a short one-shot timer after the wait window is requested. Reading runs on
 * the main thread, while the import's storing runs on a load queue and answers through
 * importFinished. An import may pass through import() twice, with the person's answer to a
 * question kept in replace_ and skipRecording_ between the passes.
 */
#include "exchange/import/ofx_file_view_controller.h"

#include "exchange/import/ofx_duplcate_info_view_controller.h"
#include "exchange/import/ofx_file.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_transaction_table_view_cell.h"
#include "exchange/import/ofx_transaction_view_controller.h"
#include "store/disk_space.h"

#include "transactions/balance_table_view_cell.h"
#include "transactions/select_balance_list_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/balloon_tip_view.h"
#include "ui/check_button.h"
#include "ui/custom_alert_view.h"
#include "ui/section_header.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "logic/accounts/balance_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/rules/formatters.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_logic.h"
#include "store/base_provider.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/record_folder_listing.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/graphics/font.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

OfxFileViewController::OfxFileViewController(std::shared_ptr<OfxFile> file)
    : UIBaseTableViewController(0, 0), ofxFile_(std::move(file)) {
    setHidesBottomBarWhenPushed(true);
    // An empty file object stands in for a missing one, so the code below can use ofxFile_ without
    // a check.
    if (!ofxFile_)
        ofxFile_ = std::make_shared<OfxFile>();
    setTitleText(ofxFile_->fileName());
    ofxParser_ = std::make_shared<OfxFileParser>(
        platform::appendingPathComponent(BaseProvider::documentsPath(), ofxFile_->fileName()));
    ofxParser_->setFileName(ofxFile_->fileName());
    // Without an app delegate or a provider the three logic pointers stay empty, which is why the
    // methods below test them before use.
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        if (const auto& provider = app->dataProvider()) {
            // The cast is unchecked: the logic registered for OfxFile must really be an
            // OfxFileLogic.
            ofxFileLogic_ =
                std::static_pointer_cast<OfxFileLogic>(provider->getLogicForType<OfxFile>());
            transactionLogic_ = provider->getLogicForType<Transaction>();
            balanceLogic_ = provider->getLogicForType<Balance>();
        }
}

// A timer still waiting would hold just a weak pointer and find no screen; invalidating it also
// stops it from firing.
OfxFileViewController::~OfxFileViewController() {
    if (timer_)
        timer_->invalidate();
}

// Works only while a shared pointer owns the screen, so it must not be called from the constructor
// or the destructor. That is one reason the handlers are attached in viewDidLoad and later.
std::shared_ptr<OfxFileViewController> OfxFileViewController::self() {
    return std::static_pointer_cast<OfxFileViewController>(sharedFromThis());
}

// --- Screen ----------------------------------------------------------------------------------

void OfxFileViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const std::weak_ptr<OfxFileViewController> weakSelf = self();
    // Turns a member function into a button handler. The handler holds the screen weakly, because
    // the screen owns the view, the view owns the buttons and the buttons own their handlers; a
    // strong pointer would close that ring and the screen would never be freed.
    const auto action = [weakSelf](void (OfxFileViewController::*step)()) {
        return [weakSelf, step](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                ((*screen).*step)();
        };
    };
    auto cancel = UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24},
                                                       localizedString("CancelButtonTitle"));
    cancel->addAction(action(&OfxFileViewController::cancelButtonClick),
                      platform::ControlEventTouchUpInside, this);
    showBackButton(false);
    setLeftButton(cancel);
    auto importButton = UIConfiguration::buttonIPadWithFrame(
        {240, 12, 70, 24}, localizedString("OfxImportButtonTitle"));
    importButton->addAction(action(&OfxFileViewController::importButtonClick),
                            platform::ControlEventTouchUpInside, this);
    setRightButton(importButton);

    // The table and the two buttons share the height. At 460 the table covers 44 to 391 and the
    // buttons 397 to 429, so 113 and 63 have to be changed together.
    const double height = view()->frame().size.height;
    tableView()->setFrame({7, 44, 306, height - 113});
    auto all = UIConfiguration::buttonIPadWithFrame({10, height - 63, 145, 32},
                                                    localizedString("SelectAllButton"));
    all->addAction(action(&OfxFileViewController::selectAll), platform::ControlEventTouchUpInside,
                   this);
    view()->addSubview(all);
    auto none = UIConfiguration::buttonIPadWithFrame({165, height - 63, 145, 32},
                                                     localizedString("DeselectAllButton"));
    none->addAction(action(&OfxFileViewController::deselectAll),
                    platform::ControlEventTouchUpInside, this);
    view()->addSubview(none);

    // The account section has two cells that live as long as the screen and are not taken from the
    // reuse pool. This one shows while no account is chosen, cashFlowCell_ once there is one.
    emptyCashFlowCell_ = std::make_shared<UIBaseTableViewCell>("OfxEmptyCashFlowCell");
    emptyCashFlowCell_->textLabel()->setText(localizedString("CashFlowCellName"));
    emptyCashFlowCell_->textLabel()->setTextColor(UIConfiguration::systemWhiteColor());
    emptyCashFlowCell_->textLabel()->setFont(platform::Font::systemFontOfSize(17));
    emptyCashFlowCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    cashFlowCell_ = std::make_shared<BalanceTableViewCell>("OfxCashFlowCell");
    cashFlowCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    cashFlowCell_->setShowAvailableBalance(true);

    // The loop runs over the addresses of the two members, so the assignment fills the members
    // themselves.
    for (auto* header : {&sectionHeader1_, &sectionHeader2_}) {
        *header = std::make_shared<UICustomSectionHeader>(platform::Rect{0, 0, 320, 25});
        (*header)->setHelpButton(nullptr);
        (*header)->setShowSum(false);
    }
    sectionHeader1_->setText(localizedString("CashFlowCellName"));
    sectionHeader2_->setText(localizedString("OfxEntriesSectionTitle"));
}

void OfxFileViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // The account may have been deleted while another screen was in front, so it is looked up
    // again by key and dropped when it is gone. `account` refers to the parser's own pointer and
    // is empty after setBalance(nullptr); don't use it past that call.
    if (const auto& account = ofxParser_->balance())
        if (!balanceLogic_ || !balanceLogic_->getObject(account->primaryKey()))
            ofxParser_->setBalance(nullptr);
    tableView()->reloadData();
    // Income rows of type 2 carry the import's account as their second one. It may just have been
    // cleared above or changed since the last appearance, so it is set again here, to none when
    // there is no account.
    for (const auto& entry : ofxParser_->transactions())
        if (entry && entry->transaction && entry->transaction.typeIdentifier() == 2 &&
            entry->isIncome)
            entry->transaction.setSecondCashFlow(ofxParser_->balance());
}

void OfxFileViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    // The screen also appears when a pushed screen closes. `imported` keeps a file that was read
    // from being read again, which would discard the person's selection and edits; a set timer_
    // means that work is already waiting.
    if (ofxParser_->imported() || timer_)
        return;
    showWait(kWaitViewTypeParseOfx);
    scheduleWork(kWorkDelay, &OfxFileViewController::parseOfxFile);
}

void OfxFileViewController::viewWillDisappear(bool animated) {
    if (const auto navigation = navigationController())
        navigation->setToolbarHidden(true);
    UIBaseTableViewController::viewWillDisappear(animated);
}

// Runs `work` once after `delay` seconds, on the run loop, so that the wait window requested just
// before has a chance to be drawn. The timer holds the screen weakly and does nothing when the
// screen has gone.
void OfxFileViewController::scheduleWork(double delay, void (OfxFileViewController::*work)()) {
    const std::weak_ptr<OfxFileViewController> weakSelf = self();
    timer_ = platform::Timer::scheduledTimer(delay, false, [weakSelf, work](platform::Timer&) {
        if (const auto screen = weakSelf.lock()) {
            // Cleared before the work starts, so that timer_ means "waiting" and the work itself
            // may schedule the next step.
            screen->timer_.reset();
            ((*screen).*work)();
        }
    });
}

void OfxFileViewController::showWait(int type) {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(type);
}

void OfxFileViewController::hideWait() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
}

void OfxFileViewController::popScreen() {
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// --- Reading ---------------------------------------------------------------------------------

void OfxFileViewController::parseOfxFile() {
    // popScreen can release the navigation's hold on this screen; `keep` lets the method finish on
    // a live object.
    const auto keep = sharedFromThis();
    auto& application = platform::Application::sharedApplication();
    // Reading blocks this thread and may take long without a touch, so the device is kept from
    // locking meanwhile. The setting is restored before the result is looked at, which covers both
    // outcomes.
    application.setIdleTimerDisabled(true);
    const bool read = ofxParser_->parse();
    application.setIdleTimerDisabled(false);
    if (!read) {
        // The reader's detail and the file's path are for the developer's log; the person
        // hears that the file is no statement this program reads.
        if (!ofxParser_->parseError().empty())
            debugLog(ofxParser_->parseError());
        Messager::showErrorAlertWihMessage(localizedString("OfxParseError"));
        hideWait();
        popScreen();
        return;
    }
    // parse may already have chosen an account. The cell and the transfer rows take it over before
    // the table is reloaded.
    cashFlowCell_->setObject(ofxParser_->balance());
    insertBalance(true);
    std::string header = localizedString("OfxEntriesSectionTitle");
    if (ofxParser_->getdateStart() && ofxParser_->getdateEnd()) {
        const auto& formatters = Formatters::shared();
        header += " (" + formatters.mediumDateNoTimeString(*ofxParser_->getdateStart()) + " - " +
                  formatters.mediumDateNoTimeString(*ofxParser_->getdateEnd()) + ")";
    }
    sectionHeader2_->setText(header);
    sectionHeader2_->setNeedsDisplay();
    tableView()->reloadData();
    hideWait();
    // What the reader left out is said once the entries show.
    std::string notes;
    // Both remarks go into one alert, one per line: a file with 2 undated entries and 3 statements
    // gives two lines, a file with neither gives no alert.
    if (ofxParser_->entriesWithoutDate() > 0) {
        notes = localizedCountedString("OfxEntriesWithoutDateSkipped",
                                       static_cast<std::int64_t>(ofxParser_->entriesWithoutDate()));
    }
    if (ofxParser_->statementCount() > 1)
        notes += (notes.empty() ? "" : "\n") + localizedString("OfxSeveralStatements");
    if (!notes.empty())
        alert_ = UICustomAlertView::showAlertWithMessage(notes);
}

// Works with the account the parser holds at this moment, so setBalance has to come first.
// `isFirst` is true for the fill right after reading and false when the person picks an account.
void OfxFileViewController::insertBalance(bool isFirst) {
    if (ofxFileLogic_)
        ofxFileLogic_->fillCashForTransfers(*ofxParser_, ofxParser_->balance(), isFirst);
}

// The order matters: setBalance re-keys the rows and runs the duplicate analysis, insertBalance
// then completes the transfers for the new account, and the reload shows the result of both.
void OfxFileViewController::cashFlowItemSelected(const std::shared_ptr<Balance>& account) {
    ofxParser_->setBalance(account);
    cashFlowCell_->setObject(ofxParser_->balance());
    insertBalance(false);
    tableView()->reloadData();
}

// --- Table -----------------------------------------------------------------------------------

int OfxFileViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    if (section == 0)
        return 1;
    if (section == 1)
        return static_cast<int>(ofxParser_->transactions().size());
    return 0;
}

std::shared_ptr<platform::TableViewCell>
OfxFileViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                      const platform::IndexPath& path) {
    if (path.section == 0) {
        std::shared_ptr<UIBaseTableViewCell> cell = emptyCashFlowCell_;
        if (ofxParser_->balance()) {
            cashFlowCell_->setObject(ofxParser_->balance());
            // The duplicate warning and the disclosure arrow exclude each other. With a warning
            // the cell's status button opens the explanation, though a tap on the row still leads
            // to the account list.
            cashFlowCell_->setShowOfxWarning(ofxParser_->needShowWarningDuplicate());
            cashFlowCell_->setAccessoryType(
                ofxParser_->needShowWarningDuplicate()
                    ? platform::TableViewCellAccessoryType::None
                    : platform::TableViewCellAccessoryType::DisclosureIndicator);
            const std::weak_ptr<OfxFileViewController> weakSelf = self();
            cashFlowCell_->addStatusButtonTarget([weakSelf](BalanceTableViewCell&) {
                if (const auto screen = weakSelf.lock())
                    screen->ofxInfoButtonClick();
            });
            cell = cashFlowCell_;
        }
        customizeCell(*cell, path);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<OfxTransactionTableViewCell>(
        table.dequeueReusableCellWithIdentifier("OfxTransactionTableViewCell"));
    // The handler is attached once, when the cell is created, and stays with the cell through
    // reuse. It therefore must not capture a row and reads the button's tag instead.
    if (!cell) {
        cell = std::make_shared<OfxTransactionTableViewCell>("OfxTransactionTableViewCell");
        const std::weak_ptr<OfxFileViewController> weakSelf = self();
        cell->checkButton()->addAction(
            [weakSelf](platform::Control& sender) {
                if (const auto screen = weakSelf.lock())
                    screen->checkButtonClick(sender.tag());
            },
            platform::ControlEventTouchUpInside, this);
    }
    const auto& rows = ofxParser_->transactions();
    cell->setShowDuplicateWarning(ofxParser_->showDuplicateWarning());
    cell->setCurrency(ofxParser_->currency());
    if (path.row >= 0 && path.row < static_cast<int>(rows.size()))
        cell->setOfxItem(rows[static_cast<std::size_t>(path.row)]);
    // Has to be set each time a cell is handed out. A cell that showed row 3 and now shows row 12
    // would otherwise still toggle row 3.
    cell->checkButton()->setTag(path.row);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setIndent(false);
    customizeCell(*cell, path);
    return cell;
}

std::shared_ptr<platform::View>
OfxFileViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    if (section == 0)
        return sectionHeader1_;
    if (section == 1)
        return sectionHeader2_;
    return nullptr;
}

void OfxFileViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                             const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto navigation = navigationController();
    if (!navigation)
        return;
    // The account row opens the account list, any other the row editor. Both report back to this
    // screen as their delegate, where the sender's type tells them apart.
    if (path.section == 0) {
        auto picker = std::make_shared<SelectBalanceListViewController>(
            SelectBalanceListViewController::kCashAccounts);
        picker->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
        navigation->pushViewController(picker, true);
        return;
    }
    const auto& rows = ofxParser_->transactions();
    if (path.row < 0 || path.row >= static_cast<int>(rows.size()))
        return;
    // The editor receives the shared row itself, not a copy, along with the account chosen at this
    // moment.
    auto editor = std::make_shared<OfxTransactionViewController>(
        rows[static_cast<std::size_t>(path.row)], ofxParser_->balance());
    editor->setParser(ofxParser_);
    editor->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    navigation->pushViewController(editor, true);
}

// --- Selecting -------------------------------------------------------------------------------

void OfxFileViewController::checkButtonClick(int row) {
    // `row` is a button's tag, so it is checked against the present list before it is used as an
    // index. An empty entry is ignored as well.
    const auto& rows = ofxParser_->transactions();
    if (row >= 0 && row < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(row)])
        rows[static_cast<std::size_t>(row)]->isSelected =
            !rows[static_cast<std::size_t>(row)]->isSelected;
}

void OfxFileViewController::selectAll() {
    ofxParser_->selectAll();
    tableView()->reloadData();
}

void OfxFileViewController::deselectAll() {
    // Clears every row, including those already in the books that were ticked by hand; selectAll
    // leaves such rows alone.
    for (const auto& entry : ofxParser_->transactions())
        if (entry)
            entry->isSelected = false;
    tableView()->reloadData();
}

void OfxFileViewController::ofxInfoButtonClick() {
    auto info = std::make_shared<OfxDuplcateInfoViewController>();
    info->setFileParser(ofxParser_);
    info->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    // The button's rectangle is in the coordinates of the cell's content view, while the balloon
    // is placed in the screen's view. Without the conversion its tip would miss the button as soon
    // as the table is scrolled.
    const auto rect = cashFlowCell_->contentView()->convertRectToView(
        cashFlowCell_->rectOfxButton(), view().get());
    auto balloon = std::make_shared<BalloonTipView>(info);
    balloon->presentModalAtPoint({rect.midX(), rect.midY()}, *view(), true);
}

// --- Results ---------------------------------------------------------------------------------

void OfxFileViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                           const std::any& item) {
    // The pointer form of any_cast gives null instead of throwing when `item` is empty or holds
    // another type. The type must match exactly: a sender has to pass std::shared_ptr<Balance> or
    // std::shared_ptr<OfxTransaction>, not a raw pointer or a pointer to const.
    if (dynamic_cast<SelectBalanceListViewController*>(&sender)) {
        if (const auto* account = std::any_cast<std::shared_ptr<Balance>>(&item))
            cashFlowItemSelected(*account);
        return;
    }
    if (dynamic_cast<OfxTransactionViewController*>(&sender)) {
        const auto* entry = std::any_cast<std::shared_ptr<OfxTransaction>>(&item);
        if (entry && *entry) {
            // From now on Cancel asks before leaving. changeArray_ remembers the edited rows for
            // that question; a row edited twice is listed twice, which does no harm because the
            // list is used just to set isSelected.
            isChange_ = true;
            changeArray_.push_back(*entry);
            // An edited new row is taken to be wanted and gets ticked. A row already in the books
            // is not, since importing it would raise the question of replacing it.
            if (!(*entry)->isImported && !(*entry)->isSelected)
                (*entry)->isSelected = true;
            // Called directly to check the account again and to give an edited income row of type
            // 2 its second account.
            viewWillAppear(false);
        }
    }
    tableView()->reloadData();
}

// --- Cancel and import -----------------------------------------------------------------------

void OfxFileViewController::reloadRows(TransactionLogic& logic, OfxFileParser& parser) {
    // One listing of the attachment folders answers for the entries without one (nearly all).
    const RecordFolderListing folders;
    // Reads each row's transaction back from the store, which drops values that were changed in
    // memory alone. It runs on the import's worker as well as on the main thread, so it works on
    // its arguments and touches no member of the screen.
    const auto reload = [&] {
        for (const auto& entry : parser.transactions())
            if (entry && entry->transaction)
                logic.reloadObject(entry->transaction.shared());
        return true;
    };
    // Read in one transaction: thousands of rows otherwise take the file's lock one by one.
    if (auto store = logic.provider())
        store->performInSavepoint(reload);
    else
        reload();
}

void OfxFileViewController::reloadAll() {
    if (transactionLogic_)
        reloadRows(*transactionLogic_, *ofxParser_);
}

void OfxFileViewController::cancelButtonClick() {
    // While the worker runs, the rows belong to it; reloading them here would have two threads
    // working on the same objects.
    if (importing_)
        return;
    if (!isChange_) {
        // The rows are read back even when no edit was reported, because viewWillAppear can have
        // set a second account on them in memory.
        reloadAll();
        popScreen();
        return;
    }
    alert_ = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString("OfxTransactionChangeMessage"),
        std::static_pointer_cast<platform::AlertViewDelegate>(self()),
        localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("OfxImportButtonTitle")});
    // Both questions of this screen arrive in the same delegate method, and the tag tells them
    // apart.
    alert_->setTag(kChangeQuestionTag);
    alert_->show();
}

void OfxFileViewController::importButtonClick() {
    // importing_ is tested first, so a tap during a running import is ignored without the alert
    // that checkSelectedTransaction shows.
    if (importing_ || !ofxParser_->checkSelectedTransaction())
        return;
    showWait(kWaitViewTypeImport);
    scheduleWork(kWorkDelay, &OfxFileViewController::import);
}

// Serves the exits that come before importing_ is set, so the wait window is all there is to take
// back.
void OfxFileViewController::stopImport() {
    hideWait();
}

// With 12 rows of which 2 selected ones are already in the books, the first pass checks all 12,
// asks whether to replace and returns. The answer schedules a second pass, which skips the checks
// and starts the worker. Without such rows the first pass goes straight on to the worker.
void OfxFileViewController::import() {
    const auto keep = sharedFromThis();
    // Two taps can leave two timers waiting; the later one must not start a second batch over the
    // same rows.
    if (importing_)
        return;
    if (!ofxFileLogic_) {
        stopImport();
        return;
    }
    if (needToCheck_) {
        if (!ofxParser_->balance()) {
            Messager::showErrorAlertWihMessage(localizedString("TransactionErrorCashFlowText"));
            stopImport();
            return;
        }
        bool anyInBooks = false;
        for (const auto& entry : ofxParser_->transactions()) {
            if (!entry)
                continue;
            // Rows that are not selected are checked too, and the first refusal ends the attempt
            // before anything is stored. needToCheck_ is still set on these early exits, so the
            // next attempt checks again.
            if (!ofxFileLogic_->checkOfxTransactionBeforeImport(*entry)) {
                stopImport();
                return;
            }
            if (entry->isSelected && entry->isImported)
                anyInBooks = true;
        }
        // Cleared before the question is shown; otherwise the pass that follows the answer would
        // ask it again.
        needToCheck_ = false;
        if (anyInBooks) {
            alert_ = std::make_shared<UICustomAlertView>(
                std::nullopt, localizedString("OfxReplaceDialogText"),
                std::static_pointer_cast<platform::AlertViewDelegate>(self()), std::nullopt,
                std::vector<std::string>{localizedString("OfxReplaceButtonTite"),
                                         localizedString("OfxSkipButtonTitle")});
            alert_->setTag(kReplaceQuestionTag);
            alert_->show();
            return;
        }
    }
    // The batch, the record of the file and the re-read of the rows run on the table's load
    // queue behind the wait window; the rows are the worker's until it answers.
    importing_ = true;
    const std::weak_ptr<OfxFileViewController> weakSelf = self();
    // Everything the worker needs is copied here on the main thread. The shared pointers keep the
    // logic and the parser alive even when the screen is closed meanwhile, and the worker never
    // reads the screen's members.
    tableView()->q_loadTransactionData()->async(
        [weakSelf, logic = ofxFileLogic_, transactions = transactionLogic_, parser = ofxParser_,
         replace = replace_, record = !skipRecording_, now = platform::Date::now()] {
            OfxImportResult result;
            {
                // The screens hear of the batch and of the rows' re-read once, before the end.
                NoticeBatch notices;
                result = logic->importArray(parser->transactions(), replace, now, parser->balance(),
                                            parser->accountId(), parser->availableBalanceDate(),
                                            parser->availableBalanceSum(),
                                            parser->availableBalanceKind());
                if (result.ok) {
                    // The file is recorded as imported just when the whole batch was stored, and
                    // not at all when the person chose to skip the rows already in the books.
                    if (record)
                        parser->createPreferenceOfOFXFile(true);
                    if (transactions)
                        reloadRows(*transactions, *parser);
                } else {
                    // The screen shows the rows again: the committed parts' transactions are
                    // read back from the books.
                    logic->reloadStoredRows(parser->transactions());
                }
            }
            // Views may be touched on the main thread only, so the result travels there by value.
            // The wait window belongs to the app and not to this screen, and has to be hidden even
            // when the screen no longer exists.
            platform::Queue::main().async(
                [weakSelf, stored = result.ok, diskFull = result.diskFull] {
                    if (const auto screen = weakSelf.lock())
                        screen->importFinished(stored, diskFull);
                    else if (const auto app = ZembraLedrixAppDelegate::appDelegate())
                        app->hideWaitWindow();
                });
        });
}

void OfxFileViewController::importFinished(bool stored, bool diskFull) {
    const auto keep = sharedFromThis();
    // Cleared on success and failure alike. After a failure the screen stays open, and Cancel and
    // Import have to respond again.
    importing_ = false;
    hideWait();
    if (!stored) {
        // The parts stored before the failure are stamped on the rows the screen shows.
        tableView()->reloadData();
        Messager::showErrorAlertWihMessage(diskFull ? diskFullMessage()
                                                    : localizedString("ErrorWorkDatabaseMessage"));
        return;
    }
    if (transactionLogic_)
        transactionLogic_->perform();
    popScreen();
}

void OfxFileViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) {
    if (alert.tag() == kChangeQuestionTag) {
        // Index 0 is the cancel button: the edits are dropped and the screen closes. `keep` is
        // needed because the delegates are still called with *this after popScreen.
        if (index == 0) {
            const auto keep = sharedFromThis();
            reloadAll();
            popScreen();
            if (const auto opener = delegate()) {
                // An empty item tells the opener, and the opener's own delegate if it is a screen
                // with one, that this screen closed without a result.
                opener->baseViewControllerItemSelected(*this, std::any());
                if (const auto* screen = dynamic_cast<UIBaseViewController*>(opener.get()))
                    if (const auto outer = screen->delegate())
                        outer->baseViewControllerItemSelected(*this, std::any());
            }
        } else {
            // Unlike after editing, rows already in the books are ticked here too, so the import
            // that follows can go on to the question of replacing them.
            for (const auto& entry : changeArray_)
                entry->isSelected = true;
            showWait(kWaitViewTypeImport);
            scheduleWork(kWorkDelay, &OfxFileViewController::import);
        }
        return;
    }
    // What remains is the replace question. Index 0, replace, gives replace_ = true and the file
    // is recorded; index 1, skip, gives replace_ = false and skipRecording_ = true, so the worker
    // gets record = false.
    replace_ = index == 0;
    skipRecording_ = !replace_;
    showWait(kWaitViewTypeImport);
    scheduleWork(0.01, &OfxFileViewController::import);
}

} // namespace ledrix
