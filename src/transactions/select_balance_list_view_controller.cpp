/*
 * Runs a grouped account picker in two states, choosing and editing, over one set of lists indexed
 * by account kind. Data flows one way: loadArrays captures the mode and the edit flag, a
 * background load fills a KindLists, and installArrays swaps it in, rebuilds the section order and
 * the header totals, then reloads the table. The table callbacks translate a section number
 * through sectionKinds_ before they touch lists_ or headers_, so these three must stay in step.
 * viewDidLoad has to build the headers and the installer before the first load. Edits go to the
 * account logic or to the registered editor screen, and the screen catches up through the next
 * load.
 */
#include "transactions/select_balance_list_view_controller.h"

#include "transactions/account_groups.h"

#include "lists/icon_images.h"

#include "ui/help_view.h"
#include "ui/list_installer.h"
#include "ui/section_header.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>
#include <mutex>

namespace ledrix {

namespace {

constexpr double kAccountRowHeight = 70;
constexpr double kAccountHeaderHeight = 20;

constexpr double kAddRowHeight = 65;

// The mutex and the maker are function-local statics, so each is built on first use. Registration
// therefore works even when it runs during the static initialisation of another source file.
std::mutex& accountEditorMutex() {
    static std::mutex mutex;
    return mutex;
}

AccountEditorMaker& registeredAccountEditor() {
    static AccountEditorMaker maker;
    return maker;
}

} // namespace

void setAccountEditorMaker(AccountEditorMaker maker) {
    std::lock_guard lock(accountEditorMutex());
    registeredAccountEditor() = std::move(maker);
}

// Returns a copy taken under the lock. The caller runs the maker after the lock is released, so a
// maker that registers another one cannot deadlock.
AccountEditorMaker accountEditorMaker() {
    std::lock_guard lock(accountEditorMutex());
    return registeredAccountEditor();
}

// Without a data provider logic_ stays null. The later code allows for this: no target is added,
// loads give empty lists and deletes do nothing.
SelectBalanceListViewController::SelectBalanceListViewController(int balanceType)
    : UIBaseTableViewController(0, 0), balanceType_(balanceType) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("BalancePageTitle"));
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<Balance>();
}

// The raw pointer is needed here, because a shared pointer to this object can no longer be
// obtained once its destructor runs.
SelectBalanceListViewController::~SelectBalanceListViewController() {
    if (logic_)
        logic_->removeTarget(this);
}

// The order of each list becomes the order of the sections. An unknown mode gives an empty list,
// which leads to no sections and also keeps installArrays from switching to edit mode by itself.
std::vector<std::int32_t> SelectBalanceListViewController::kindsOfBalanceType(int balanceType) {
    switch (balanceType) {
    case kCashAccounts:
        return {Balance::kCash, Balance::kCreditCard};
    case kAssets:
        return {Balance::kAsset};
    case kLiabilities:
        return {Balance::kCreditCard, Balance::kLiability};
    case kAllAccounts:
        return {Balance::kCash, Balance::kCreditCard, Balance::kAsset, Balance::kLiability};
    default:
        return {};
    }
}

// For a card with limit 1000 and sum 300, modes 0 and 3 give 1000 - 300 = 700, while mode 2 gives
// 300. Other kinds give their plain sum in each mode.
double SelectBalanceListViewController::shownSum(const Balance& account, int balanceType) {
    if (account.balanceType() == Balance::kCreditCard && balanceType != kLiabilities)
        return account.limit() - account.sum();
    return account.sum();
}

std::string SelectBalanceListViewController::shownSumText(const Balance& account, int balanceType) {
    if (!account.calculateSum)
        return "-";
    return RoundingMethods::bankingRoundingString(
        RoundingMethods::bankingRounding(shownSum(account, balanceType)), account.currencySymbol());
}

void SelectBalanceListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // Edit mode depends on taps to open accounts and to add new ones, and a table that is editing
    // ignores taps unless this is set.
    tableView()->setAllowsSelectionDuringEditing(true);
    setEditing(false, false);
    const double width = tableView()->bounds().size.width;
    // Headers are made for all four kinds whatever the mode, so a kind is also its index in
    // headers_. installArrays and showLoadIndicator dereference these entries without a null
    // check, so the loop must run before the first load.
    for (std::int32_t kind = 0; kind < 4; ++kind) {
        auto header = std::make_shared<UICustomSectionHeader>(
            platform::Rect{0, 0, width, kAccountHeaderHeight});
        header->setText(localizedString(accountGroupTitleKey(kind)));
        header->setShowSum(true);
        // The controller owns the header, and the header's button owns this handler. A strong
        // pointer in the handler would close a cycle and keep the screen alive for good.
        const std::weak_ptr<SelectBalanceListViewController> weakSelf =
            std::static_pointer_cast<SelectBalanceListViewController>(sharedFromThis());
        if (header->helpButton())
            header->helpButton()->addAction(
                [weakSelf, kind](platform::Control&) {
                    if (const auto picker = weakSelf.lock())
                        picker->showHelpView(localizedString(accountGroupHelpKey(kind)));
                },
                platform::ControlEventTouchUpInside, this);
        headers_[static_cast<std::size_t>(kind)] = header;
    }
    // Beside the title, just left of the Edit button, so it never covers the title.
    smallIndicator_ = std::make_shared<LoadIndicatorView>(platform::Rect{0, 15, 232, 24});
    smallIndicator_->setAligment(2);
    smallIndicator_->setShowText(false);
    smallIndicator_->setUserInteractionEnabled(false);
    smallIndicator_->hideLoadIndicator();
    view()->addSubview(smallIndicator_);
    // The indicator must exist before the next statement, which takes the load queue from it.
    tableView()->createIndicatorIfNeed();
    installer_ =
        std::make_unique<ListInstaller<KindLists>>(tableView()->loadIndicatorView()->q_loadData());
    if (logic_)
        logic_->addTarget(
            std::static_pointer_cast<SelectBalanceListViewController>(sharedFromThis()),
            &SelectBalanceListViewController::loadArraysTarget);
    tableView()->showLoadIndicator();
    loadArrays();
}

// The indicator is chosen from the lists still on screen, before the new load replaces them, so
// existing rows stay visible while it runs.
void SelectBalanceListViewController::loadArraysTarget() {
    showLoadIndicator();
    loadArrays();
}

// Judges by the last installed lists. Three rows with one balance pending start the small
// indicator, three computed rows start nothing, and no rows at all bring up the table's own
// indicator.
void SelectBalanceListViewController::showLoadIndicator() {
    std::size_t rows = 0;
    bool complete = true;
    for (const auto kind : sectionKinds_) {
        rows += lists_[static_cast<std::size_t>(kind)].size();
        complete = complete && headers_[static_cast<std::size_t>(kind)]->allCalculate();
    }
    if (rows == 0)
        tableView()->showLoadIndicator();
    else if (!complete && smallIndicator_)
        smallIndicator_->showLoadIndicator();
}

// Until viewDidLoad has made the installer this does nothing, so a request that comes earlier is
// dropped, not queued.
void SelectBalanceListViewController::loadArrays() {
    if (!installer_)
        return;
    // The load works on copies of the logic, the kinds and the edit flag, so it never reads
    // members that the screen may change meanwhile. The second closure holds the screen weakly,
    // and a result that arrives after the screen is gone is discarded.
    const auto logic = logic_;
    const auto kinds = kindsOfBalanceType(balanceType_);
    const bool withDeleted = editMode_;
    const std::weak_ptr<SelectBalanceListViewController> weakSelf =
        std::static_pointer_cast<SelectBalanceListViewController>(sharedFromThis());
    installer_->requestLoad(
        [logic, kinds, withDeleted] {
            KindLists lists;
            if (!logic)
                return lists;
            // The kind is the array index. Kinds outside the mode, and kinds for which the logic
            // returns no list, stay empty.
            for (const auto kind : kinds)
                if (auto list = logic->getArrayByBalanceTypeShowDeletedRecords(kind, withDeleted))
                    lists[static_cast<std::size_t>(kind)] = std::move(*list);
            return lists;
        },
        [weakSelf](KindLists lists) {
            if (const auto screen = weakSelf.lock())
                screen->installArrays(std::move(lists));
        });
}

// lists_ and sectionKinds_ are both replaced before reloadData, because the table callbacks read
// them together. In edit mode an empty kind still gets a section, which its add row needs.
void SelectBalanceListViewController::installArrays(KindLists lists) {
    lists_ = std::move(lists);
    ++loadsInstalled_;
    sectionKinds_.clear();
    for (const auto kind : kindsOfBalanceType(balanceType_)) {
        const auto& list = lists_[static_cast<std::size_t>(kind)];
        if (!list.empty() || editMode_)
            sectionKinds_.push_back(kind);
        auto& header = *headers_[static_cast<std::size_t>(kind)];
        double total = 0;
        bool complete = true;
        for (const auto& account : list) {
            // Soft-deleted accounts are listed in edit mode but do not count towards the total,
            // nor can a pending balance of theirs hold it up.
            if (!account || account->isDeleted())
                continue;
            // One pending balance makes the whole total meaningless, so the sum stops here. The
            // partial value still reaches the header, but marked as incomplete.
            if (!account->calculateSum) {
                complete = false;
                break;
            }
            // A card group adds up the same amounts its rows show, converted by the currency's
            // rate. With limit 1000, sum 400 and rate 2, a card adds 600 / 2 = 300 outside mode 2
            // and 400 / 2 = 200 in mode 2.
            if (kind == Balance::kCreditCard) {
                total +=
                    shownSum(*account, balanceType_) / Currency::usableRateOf(account->currency());
            } else {
                total += account->defaultCurrencySum();
            }
        }
        header.setSum(total);
        header.setAllCalculate(complete);
        header.setNeedsDisplay();
    }
    tableView()->hideLoadIndicator();
    tableView()->reloadData();
    // An incomplete group has at least one row, so the showLoadIndicator call below ends at the
    // small indicator and not at the table's own, which was just hidden.
    bool allComplete = true;
    for (const auto kind : sectionKinds_)
        allComplete = allComplete && headers_[static_cast<std::size_t>(kind)]->allCalculate();
    if (allComplete)
        smallIndicator_->hideLoadIndicator();
    else
        showLoadIndicator();
    // Without any fitting account the user starts with the add rows.
    if (sectionKinds_.empty() && firstRun_ && !kindsOfBalanceType(balanceType_).empty())
        editButtonClick();
    // Cleared after the first install whatever it held, so a list that becomes empty later does
    // not throw the user into edit mode.
    firstRun_ = false;
}

// The overlay is built on first use from the view's bounds at that time, then kept and given new
// text for each group. It starts fully transparent so that the animation can fade it in.
void SelectBalanceListViewController::showHelpView(const std::string& text) {
    if (!helpView_) {
        const auto bounds = view()->bounds();
        helpView_ = std::make_shared<UIHelpView>(
            bounds, platform::Rect{20, 20, bounds.size.width - 40, bounds.size.height - 40});
        const std::weak_ptr<SelectBalanceListViewController> weakSelf =
            std::static_pointer_cast<SelectBalanceListViewController>(sharedFromThis());
        helpView_->addCloseTarget(
            [weakSelf](platform::Control&) {
                if (const auto picker = weakSelf.lock())
                    picker->closeHelp();
            },
            platform::ControlEventTouchUpInside, this);
    }
    helpView_->setText(text);
    helpView_->setAlpha(0);
    view()->addSubview(helpView_);
    // The animation gets its own shared pointer to the overlay and needs nothing from the
    // controller.
    const auto help = helpView_;
    platform::View::animateWithDuration(0.3, [help] { help->setAlpha(1); });
    helpView_->flashScrollIndicators();
}

// doneButtonClick calls this whether or not help is open. Having no superview is what marks the
// overlay as closed.
void SelectBalanceListViewController::closeHelp() {
    if (!helpView_ || !helpView_->superview())
        return;
    const auto help = helpView_;
    platform::View::animateWithDuration(0.3, [help] { help->setAlpha(0); });
    helpView_->removeFromSuperview();
}

// Headers are null until viewDidLoad has run, hence the check.
void SelectBalanceListViewController::showHelpButtons(bool show) {
    for (const auto& header : headers_)
        if (header && header->helpButton()) {
            header->helpButton()->setHidden(!show);
            header->setNeedsDisplay();
        }
}

// editMode_ must be set before loadArrays, which copies it to decide whether deleted accounts are
// fetched. setEditing then reloads the table at once, so the groups already shown get their add
// rows straight away, while empty groups appear when the load is installed.
void SelectBalanceListViewController::editButtonClick() {
    showHelpButtons(true);
    editMode_ = true;
    tableView()->setEditing(true, false);
    loadArrays();
    setEditing(true, false);
}

// Mirrors editButtonClick with the same order of steps. Until the new load is installed, lists_
// may still hold the deleted accounts fetched for edit mode.
void SelectBalanceListViewController::doneButtonClick() {
    closeHelp();
    showHelpButtons(false);
    editMode_ = false;
    tableView()->setEditing(false, false);
    loadArrays();
    setEditing(false, false);
}

// Swaps the top bar button and the table's editing state but leaves editMode_ alone, so the two
// button handlers set that flag first. It needs a shared owner for the button's target, which is
// why viewDidLoad calls it and the constructor does not.
void SelectBalanceListViewController::setEditing(bool editing, bool animated) {
    UIBaseTableViewController::setEditing(editing, animated);
    const auto screen = std::static_pointer_cast<SelectBalanceListViewController>(sharedFromThis());
    auto button = UIConfiguration::buttonIPadWithFrame(
        {240, 12, 70, 24}, localizedString(editing ? "DoneButtonTitle" : "EditButtonTitle"));
    button->addTarget(screen,
                      editing ? &SelectBalanceListViewController::doneButtonClick
                              : &SelectBalanceListViewController::editButtonClick,
                      platform::ControlEventTouchUpInside);
    setRightButton(button);
    if (tableView()) {
        tableView()->setEditing(editing, animated);
        tableView()->reloadData();
    }
}

void SelectBalanceListViewController::pushAccountEditor(std::shared_ptr<Balance> account,
                                                        bool isNew) {
    const auto maker = accountEditorMaker();
    if (!maker)
        return;
    if (const auto screen = maker(std::move(account), isNew))
        if (const auto navigation = navigationController())
            navigation->pushViewController(screen, true);
}

// The new account gets its kind and goes to the editor with isNew set. It is not put into lists_
// here, so it shows up once a load returns it.
void SelectBalanceListViewController::addAccountOfKind(std::int32_t kind) {
    auto account = std::make_shared<Balance>();
    account->setBalanceType(kind);
    pushAccountEditor(std::move(account), true);
}

// Gives null for a section out of range. The edit flag goes along with the row because the add row
// takes row 0 in edit mode and shifts the accounts down by one.
std::shared_ptr<Balance>
SelectBalanceListViewController::balanceAtIndexPath(const platform::IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<int>(sectionKinds_.size()))
        return nullptr;
    return accountOfGroupRow(
        lists_[static_cast<std::size_t>(sectionKinds_[static_cast<std::size_t>(path.section)])],
        path.row, editMode_);
}

int SelectBalanceListViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<int>(sectionKinds_.size());
}

int SelectBalanceListViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                    int section) {
    if (section < 0 || section >= static_cast<int>(sectionKinds_.size()))
        return 0;
    return rowsOfAccountGroup(
        lists_[static_cast<std::size_t>(sectionKinds_[static_cast<std::size_t>(section)])],
        editMode_);
}

std::shared_ptr<platform::TableViewCell>
SelectBalanceListViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& path) {
    if (editMode_ && path.row == 0) {
        const std::weak_ptr<SelectBalanceListViewController> weakSelf =
            std::static_pointer_cast<SelectBalanceListViewController>(sharedFromThis());
        // The kind is captured, not the section number, because a later load can change which kind
        // a section stands for while the cell is still on screen.
        const std::int32_t kind = sectionKinds_[static_cast<std::size_t>(path.section)];
        auto add = makeAccountGroupAddRow(
            [weakSelf, kind] {
                if (const auto picker = weakSelf.lock())
                    picker->addAccountOfKind(kind);
            },
            this);
        customizeCell(*add, path);
        return add;
    }
    auto cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Subtitle,
                                                      "BalanceTableViewCell");
    // Both accessory types are set because a table shows a different one while it is editing, and
    // the arrow should follow editMode_ in either state.
    const auto indicator = editMode_ ? platform::TableViewCellAccessoryType::DisclosureIndicator
                                     : platform::TableViewCellAccessoryType::None;
    cell->setAccessoryType(indicator);
    cell->setEditingAccessoryType(indicator);
    if (const auto account = balanceAtIndexPath(path)) {
        cell->setAlpha(account->isDeleted() ? 0.5 : 1);
        cell->imageView()->setImage(iconImageForName(account->imageName()));
        cell->textLabel()->setText(account->name());
        cell->textLabel()->setFont(UIConfiguration::systemFont());
        cell->detailTextLabel()->setText(shownSumText(*account, balanceType_));
        cell->detailTextLabel()->setTextColor(UIConfiguration::systemBraunColor());
    }
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
SelectBalanceListViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                  const platform::IndexPath& path) {
    return editMode_ && path.row == 0 ? kAddRowHeight : kAccountRowHeight;
}

std::optional<double>
SelectBalanceListViewController::tableViewHeightForHeaderInSection(platform::TableView&, int) {
    return kAccountHeaderHeight;
}

// Hands out the kept header of the kind, so the total and the help button state set earlier
// survive table reloads.
std::shared_ptr<platform::View>
SelectBalanceListViewController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                 int section) {
    if (section < 0 || section >= static_cast<int>(sectionKinds_.size()))
        return nullptr;
    return headers_[static_cast<std::size_t>(sectionKinds_[static_cast<std::size_t>(section)])];
}

void SelectBalanceListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Row 0 is the add row here. A deleted account can still be opened in this branch, unlike in
    // the choosing branch below.
    if (editMode_) {
        if (path.row == 0 && path.section < static_cast<int>(sectionKinds_.size()))
            addAccountOfKind(sectionKinds_[static_cast<std::size_t>(path.section)]);
        else if (const auto account = balanceAtIndexPath(path))
            pushAccountEditor(account, false);
        return;
    }
    const auto account = balanceAtIndexPath(path);
    // Deleted accounts can still be listed just after Done, until the load without them is
    // installed. This check keeps one from being handed to the delegate.
    if (!account || account->isDeleted())
        return;
    notifyItemSelected(account);
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix

namespace ledrix {

bool SelectBalanceListViewController::tableViewCanEditRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    if (path.section < 0 || path.section >= static_cast<int>(sectionKinds_.size()))
        return false;
    return canEditAccountGroupRow(
        lists_[static_cast<std::size_t>(sectionKinds_[static_cast<std::size_t>(path.section)])],
        path.row, editMode_);
}

// Row 0 is ruled out because the add row must stay at the top of its group. The remaining rows can
// move exactly when they can be edited.
bool SelectBalanceListViewController::tableViewCanMoveRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    return path.row > 0 && tableViewCanEditRowAtIndexPath(table, path);
}

platform::TableViewCellEditingStyle
SelectBalanceListViewController::tableViewEditingStyleForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    return editingStyleOfAccountGroupRow(path.row);
}

// Acts on Delete alone, and skips accounts that are already deleted. lists_ is not touched, so the
// row stays as it is until a later load brings the new state.
void SelectBalanceListViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle style,
    const platform::IndexPath& path) {
    if (style != platform::TableViewCellEditingStyle::Delete || !logic_)
        return;
    if (const auto account = balanceAtIndexPath(path); account && !account->isDeleted())
        logic_->deleteObject(account);
}

platform::IndexPath SelectBalanceListViewController::
    tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        platform::TableView&, const platform::IndexPath& from,
        const platform::IndexPath& proposed) {
    return accountGroupMoveTarget(from, proposed);
}

// A move to another section is dropped, since a section stands for one account kind and a reorder
// must not change the kind. Both rows therefore refer to the same list.
void SelectBalanceListViewController::tableViewMoveRowAtIndexPathToIndexPath(
    platform::TableView&, const platform::IndexPath& from, const platform::IndexPath& to) {
    if (!editMode_ || from.section != to.section || from.section < 0 ||
        from.section >= static_cast<int>(sectionKinds_.size()))
        return;
    moveAccountInGroup(
        lists_[static_cast<std::size_t>(sectionKinds_[static_cast<std::size_t>(from.section)])],
        from.row, to.row, logic_.get());
}

} // namespace ledrix
