/*
 * Shows the accounts in sections by kind, with totals in the section headers and the segmented
 * control, and an edit mode to add, move and delete them. A change reported by the logic sets
 * changed_; loadArrays then reads the four groups on the load queue, and installArrays swaps them
 * in and has totals and rows drawn again. A tab that is not in front waits with this until it
 * appears. lists_ and headers_ are indexed by account kind, while section numbers shift with the
 * picked view, edit mode and empty groups, so they are translated through sectionKinds.
 */
#include "transactions/balance_list_view_controller.h"

#include "transactions/account_groups.h"
#include "transactions/account_screen_services.h"
#include "transactions/balance_view_controller.h"

#include "lists/icon_images.h"

#include "ui/balloon_tip_view.h"
#include "ui/custom_alert_view.h"
#include "ui/help_view.h"
#include "ui/list_installer.h"
#include "ui/section_header.h"
#include "ui/sync_button.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"
#include "platform/graphics/image.h"
#include "platform/services/analytics.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/tab_bar_item.h"

namespace ledrix {

namespace {

constexpr double kBalanceListRowHeight = 70;
constexpr double kBalanceListAddRowHeight = 65;
// Used both for the frame of the header views and for the height given to the table, so the two
// agree.
constexpr double kBalanceListHeaderHeight = 20;

// sourceArray returns a reference, so its empty answer must be an object that outlives the call.
const BalanceListViewController::Accounts& balanceListEmptyAccounts() {
    static const BalanceListViewController::Accounts none;
    return none;
}

} // namespace

// Fetches the logics but does not listen to them yet: listening needs a shared pointer to this
// object, and none exists while the constructor runs. Without a data provider the three logics
// stay null, and later code checks for that.
BalanceListViewController::BalanceListViewController() : UIBaseTableViewController(0, 0) {
    setTabBarItem(std::make_shared<platform::TabBarItem>(
        localizedString("BalancePageTitle"), platform::Image::imageNamed("balance.png"), 0));
    setTitleText(localizedString("BalancePageTitle"));
    setHidesBottomBarWhenPushed(false);
    if (const auto provider = guideDataProvider()) {
        balanceLogic_ = provider->getLogicForType<Balance>();
        currencyLogic_ = provider->getLogicForType<Currency>();
        transactionLogic_ = provider->getLogicForType<Transaction>();
    }
}

// Takes the tab out by its plain address, since a shared pointer to an object under destruction
// can no longer be made.
BalanceListViewController::~BalanceListViewController() {
    for (const auto& logic : std::initializer_list<std::shared_ptr<BaseLogic>>{
             balanceLogic_, currencyLogic_, transactionLogic_})
        if (logic)
            logic->removeTarget(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<BalanceListViewController> BalanceListViewController::self() {
    return std::static_pointer_cast<BalanceListViewController>(sharedFromThis());
}

// The order of the kinds is the order of the sections. Index 0 is the view of what the user owns,
// 1 of what is owed, and any other index shows all four groups.
std::vector<std::int32_t> BalanceListViewController::kindsOfView(int selectedIndex) {
    switch (selectedIndex) {
    case 0:
        return {Balance::kCash, Balance::kAsset};
    case 1:
        return {Balance::kCreditCard, Balance::kLiability};
    default:
        return {Balance::kCash, Balance::kCreditCard, Balance::kAsset, Balance::kLiability};
    }
}

void BalanceListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    platform::Analytics::shared().logEvent("BalanceTabTap");
    const auto screen = self();
    const std::weak_ptr<BalanceListViewController> weakSelf = screen;
    // viewDidLoad can run more than once for the same object. Without the flag each further run
    // would register again, and one change would start several loads.
    if (!observing_) {
        observing_ = true;
        if (balanceLogic_) {
            balanceLogic_->addTarget(screen, &BalanceListViewController::dataChanged);
            balanceLogic_->setDelegate(screen);
        }
        if (currencyLogic_)
            currencyLogic_->addTarget(screen, &BalanceListViewController::loadSectionHeaders);
        if (transactionLogic_)
            transactionLogic_->addTarget(screen, &BalanceListViewController::dataChanged);
        platform::NotificationCenter::defaultCenter().addObserver(
            screen, std::string(kChangeLanguageNotification), nullptr,
            [weakSelf](const platform::Notification&) {
                // Views are touched on the main queue, whichever thread posts the notification.
                // The weak pointer is locked only when the block runs there, so a tab that has
                // gone by then is passed over.
                platform::OperationQueue::mainQueue().addOperationWithBlock([weakSelf] {
                    if (const auto tab = weakSelf.lock()) {
                        tab->setLocalizedText();
                        // The totals are written in the new language's number format too.
                        tab->loadSectionHeaders();
                    }
                });
            });
    }

    const double width = view()->bounds().size.width;
    actionButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    actionButton_->setFrame({width - 48, 5, 40, 40});
    actionButton_->setImageEdgeInsets({5, 5, 5, 5});
    actionButton_->addTarget(screen, &BalanceListViewController::editDoneButtonClick,
                             platform::ControlEventTouchUpInside);
    view()->addSubview(actionButton_);
    showActionButtonImage();

    updateButton_ = std::make_shared<UISyncButton>();
    updateButton_->setFrame({8, 5, 40, 40});
    updateButton_->setContentEdgeInsets({5, 5, 5, 5});
    updateButton_->addTarget(screen, &BalanceListViewController::updateButtonClick,
                             platform::ControlEventTouchUpInside);
    updateButton_->setHidden(!(balanceLogic_ && balanceLogic_->isDirectConnectSupported()));
    view()->addSubview(updateButton_);

    if (const auto& title = titleLabel()) {
        // Moved before the status label is made from the same frame: the status takes the title's
        // place, so the two have to lie on each other.
        auto frame = title->frame();
        frame.origin.y += 1;
        title->setFrame(frame);
        statusLabel_ = std::make_shared<platform::Label>(frame);
    } else {
        statusLabel_ = std::make_shared<platform::Label>(platform::Rect{50, 10, width - 100, 30});
    }
    statusLabel_->setBackgroundColor(platform::Color::clearColor());
    statusLabel_->setTextColor(UIConfiguration::systemWhiteColor());
    statusLabel_->setTextAlignment(platform::TextAlignment::Center);
    statusLabel_->setFont(UIConfiguration::systemFont());
    statusLabel_->setAdjustsFontSizeToFitWidth(true);
    statusLabel_->setMinimumFontSize(10);
    // Starts hidden, and that is also how other methods tell whether a status is being shown.
    statusLabel_->setHidden(true);
    view()->addSubview(statusLabel_);

    picker_ = std::make_shared<BalanceSegmentedControl>(platform::Rect{8, 50, 305, 50});
    picker_->setDelegate(screen);
    view()->addSubview(picker_);

    layoutTableView();
    tableView()->setAllowsSelectionDuringEditing(true);
    tableView()->createIndicatorIfNeed();
    // Loads run on the queue of the table's load indicator, so the indicator has to be created
    // first.
    installer_ =
        std::make_unique<ListInstaller<KindLists>>(tableView()->loadIndicatorView()->q_loadData());

    // One header per kind is made here and kept for the life of the view. A header therefore holds
    // its total and its state even while its section is not in the table.
    for (std::int32_t kind = 0; kind < 4; ++kind) {
        auto header = std::make_shared<UICustomSectionHeader>(
            platform::Rect{0, 0, tableView()->bounds().size.width, kBalanceListHeaderHeight});
        header->setShowSum(true);
        if (header->helpButton()) {
            header->helpButton()->setHidden(true);
            // The kind is copied into the action, because a section number could mean another
            // group by the time of the tap.
            header->helpButton()->addAction(
                [weakSelf, kind](platform::Control&) {
                    if (const auto tab = weakSelf.lock())
                        tab->showHelp(localizedString(accountGroupHelpKey(kind)));
                },
                platform::ControlEventTouchUpInside, this);
        }
        headers_[static_cast<std::size_t>(kind)] = header;
    }

    const auto tableFrame = tableView()->frame();
    helpView_ =
        std::make_shared<UIHelpView>(tableFrame, platform::Rect{20, 20, tableFrame.size.width - 40,
                                                                tableFrame.size.height - 40});
    helpView_->setAlpha(0);
    helpView_->addCloseTarget(
        [weakSelf](platform::Control&) {
            if (const auto tab = weakSelf.lock())
                tab->closeHelp();
        },
        platform::ControlEventTouchUpInside, this);

    // Nothing is loaded here; the flag makes viewWillAppear do it.
    changed_ = true;
    // Comes last because it writes into the headers and the picker built above.
    setLocalizedText();
}

// Sets all texts in the current language. It runs at load time and again after a change of
// language.
void BalanceListViewController::setLocalizedText() {
    const auto title = localizedString("BalancePageTitle");
    if (tabBarItem())
        tabBarItem()->setTitle(title);
    setTitleText(title);
    // The tab's title is visible before its view is ever loaded, so it is set above this check;
    // the headers and the picker exist only after viewDidLoad.
    if (!isViewLoaded() || !picker_)
        return;
    for (std::int32_t kind = 0; kind < 4; ++kind) {
        headers_[static_cast<std::size_t>(kind)]->setText(
            localizedString(accountGroupTitleKey(kind)));
        headers_[static_cast<std::size_t>(kind)]->setNeedsDisplay();
    }
    tableView()->reloadData();
    picker_->setLocalizedText();
    // The key is kept beside the shown text so that a visible status can be translated again.
    if (statusLabel_ && !statusKey_.empty())
        statusLabel_->setText(localizedString(statusKey_));
}

void BalanceListViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // The flag falls in installArrays and not here, so a load that is requested but never
    // installed is asked for again at the next appearance.
    if (changed_) {
        showLoadIndicator();
        loadArrays();
    }
}

void BalanceListViewController::layoutTableView() {
    if (!picker_ || !tableView())
        return;
    const double height = view()->bounds().size.height;
    const double pickerBottom = picker_->frame().maxY();
    // The table starts 3 points below the picker and ends 10 above the bottom edge. With a view
    // 480 high and the picker's bottom at 100 it starts at 103, is 480 - 100 - 13 = 367 high and
    // ends at 470. The maximum keeps a very low view from giving a negative height.
    tableView()->setFrame({7, pickerBottom + 3, 306, std::max(0.0, height - pickerBottom - 13)});
    if (helpView_ && helpView_->superview())
        helpView_->setFrame(tableView()->frame());
}

void BalanceListViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    // The view may have got another size since viewDidLoad, so the table is laid out again.
    layoutTableView();
    if (balanceLogic_)
        balanceLogic_->setDelegate(self());
}

void BalanceListViewController::viewDidDisappear(bool animated) {
    UIBaseTableViewController::viewDidDisappear(animated);
    closeHelp();
    // edit_ tells why the tab went away. pushAccountScreen sets it, so opening an account from
    // edit mode returns to edit mode, while switching to another tab ends it. The flag is cleared
    // below to serve for one disappearance.
    if (!edit_ && editMode_)
        setEditMode(false);
    edit_ = false;
}

// In front means on top of its navigation stack, with that stack, or the tab itself, as the
// selected tab. Without a tab bar controller the first condition is enough.
bool BalanceListViewController::isFrontScreen() const {
    const auto navigation = navigationController();
    if (navigation && navigation->topViewController().get() != this)
        return false;
    const auto tabs = navigation ? navigation->tabBarController() : tabBarController();
    if (!tabs)
        return true;
    const auto selected = tabs->selectedViewController();
    return selected && (selected.get() == navigation.get() || selected.get() == this);
}

// A tab out of sight just notes the change, so a run of changes costs one load at the next
// appearance and not one for each.
void BalanceListViewController::dataChanged() {
    changed_ = true;
    if (isViewLoaded() && installer_ && isFrontScreen()) {
        showLoadIndicator();
        loadArrays();
    }
}

// Asks the installer for a fresh set of lists. The first block reads them on the load queue and
// the second puts them into the tab.
void BalanceListViewController::loadArrays() {
    if (!installer_)
        return;
    const auto logic = balanceLogic_;
    // Deleted accounts are shown in edit mode alone, so the lists depend on the mode and
    // setEditMode has to load again. The value is copied here because the reading block must not
    // touch the screen's members from its queue.
    const bool withDeleted = editMode_;
    const std::weak_ptr<BalanceListViewController> weakSelf = self();
    installer_->requestLoad(
        [logic, withDeleted] {
            KindLists lists;
            if (!logic)
                return lists;
            // The order affects only which group is read first: each list is stored under its own
            // kind. A group for which the logic returns nothing stays empty.
            for (const std::int32_t kind : {0, 2, 3, 1})
                if (auto list = logic->getArrayByBalanceTypeShowDeletedRecords(kind, withDeleted))
                    lists[static_cast<std::size_t>(kind)] = std::move(*list);
            return lists;
        },
        [weakSelf](KindLists lists) {
            if (const auto tab = weakSelf.lock())
                tab->installArrays(std::move(lists));
        });
}

// Replaces all four lists at once, so rows and totals never mix groups of two loads.
void BalanceListViewController::installArrays(KindLists lists) {
    lists_ = std::move(lists);
    changed_ = false;
    ++loadsInstalled_;
    finishBalanceRecalculation();
}

// A header that has not been made yet counts as not calculated, so the answer before viewDidLoad
// is false.
bool BalanceListViewController::allHeadersCalculated() const {
    for (const auto& header : headers_)
        if (!header || !header->allCalculate())
            return false;
    return true;
}

// Fades the status label out and then gives its place back to the title. The blocks hold the label
// itself, so the animation can finish after the tab is gone; the title is brought back only if the
// tab still exists.
void BalanceListViewController::fadeOutStatus(double duration) {
    const auto label = statusLabel_;
    const std::weak_ptr<BalanceListViewController> weakSelf = self();
    platform::View::animateWithDuration(
        duration, [label] { label->setAlpha(0); },
        [weakSelf, label](bool) {
            const auto tab = weakSelf.lock();
            // A status shown again meanwhile stays.
            if (!tab || label->alpha() > 0)
                return;
            label->setText("");
            label->setHidden(true);
            if (tab->titleLabel())
                tab->titleLabel()->setHidden(false);
        });
}

void BalanceListViewController::finishBalanceRecalculation() {
    // While the download button is turning, the status belongs to the download, and the end of the
    // sync fades it out. Here it is removed only when nothing is downloading and the totals are
    // known.
    if (allHeadersCalculated() && updateButton_ && !updateButton_->isAnimating() &&
        !statusLabel_->isHidden())
        fadeOutStatus(1.0);
    loadSectionHeaders();
    tableView()->hideLoadIndicator();
    tableView()->reloadData();
}

// Adds up each group in the default currency and derives the three values of the picker. With cash
// 150, assets 200, cards 30 and liabilities 70 the left value is 350, the center 100 and the right
// 350 - 100 = 250. If one cash account is not calculated yet, left and right are marked as not
// calculated and get 0, while the center still shows 100.
void BalanceListViewController::loadSectionHeaders() {
    if (!picker_)
        return;
    std::array<double, 4> sums{};
    for (std::size_t kind = 0; kind < 4; ++kind) {
        auto& header = *headers_[kind];
        bool complete = true;
        double sum = 0;
        for (const auto& account : lists_[kind]) {
            // Edit mode puts deleted accounts into the lists as well; they must not change the
            // totals.
            if (!account || account->isDeleted())
                continue;
            // One account without a finished sum makes the whole group incomplete. The part added
            // so far is dropped, since it would look like a final total.
            if (!account->calculateSum) {
                complete = false;
                sum = 0;
                break;
            }
            sum += account->defaultCurrencySum();
        }
        header.setAllCalculate(complete);
        header.setSum(sum);
        sums[kind] = sum;
    }
    const bool left =
        headers_[Balance::kAsset]->allCalculate() && headers_[Balance::kCash]->allCalculate();
    const bool center = headers_[Balance::kLiability]->allCalculate() &&
                        headers_[Balance::kCreditCard]->allCalculate();
    // The difference needs both sides, so it is ready only when all four groups are.
    const bool right = left && center;
    const double assets = sums[Balance::kCash] + sums[Balance::kAsset];
    const double liabilities = sums[Balance::kCreditCard] + sums[Balance::kLiability];
    picker_->setCalculateLeftValue(left);
    picker_->setLeftValue(left ? assets : 0);
    picker_->setCalculateCenterValue(center);
    picker_->setCenterValue(center ? liabilities : 0);
    picker_->setCalculateRightValue(right);
    picker_->setRightValue(right ? assets - liabilities : 0);
    for (const auto& header : headers_)
        header->setNeedsDisplay();
    tableView()->reloadData();
}

void BalanceListViewController::reloadTableView() {
    if (!isViewLoaded())
        return;
    tableView()->reloadData();
    loadSectionHeaders();
}

// Shows that a load is running in one of two ways: an empty table gets its own indicator, and a
// filled one gets the status line, as long as some total is still missing. In edit mode the Add
// rows count as rows, so the status line is used there.
void BalanceListViewController::showLoadIndicator() {
    if (!isViewLoaded() || !statusLabel_)
        return;
    int rows = 0;
    const int sections = numberOfSectionsInTableView(*tableView());
    for (int section = 0; section < sections; ++section)
        rows += tableViewNumberOfRowsInSection(*tableView(), section);
    if (rows == 0) {
        tableView()->showLoadIndicator();
        return;
    }
    // A status that is already visible stays, so the download message is not replaced by this one.
    if (allHeadersCalculated() || !statusLabel_->isHidden())
        return;
    statusKey_ = "WaitViewTypeCalculateBalanceString";
    statusLabel_->setText(localizedString(statusKey_));
    statusLabel_->setAlpha(0);
    statusLabel_->setHidden(false);
    if (titleLabel())
        titleLabel()->setHidden(true);
    const auto label = statusLabel_;
    platform::View::animateWithDuration(1.0, [label] { label->setAlpha(1); });
}

// Replaces whatever status is shown. Setting the label's alpha to 1 again also matters to a fade
// still running: fadeOutStatus looks at the alpha at its end and then leaves the label visible.
void BalanceListViewController::showStatusDownload() {
    if (!statusLabel_)
        return;
    statusKey_ = "DirectConnectShortDownloadMessage";
    statusLabel_->setText(localizedString(statusKey_));
    statusLabel_->setAlpha(0);
    statusLabel_->setHidden(false);
    if (titleLabel())
        titleLabel()->setHidden(true);
    const auto label = statusLabel_;
    platform::View::animateWithDuration(1.0, [label] { label->setAlpha(1); });
}

// --- Edit mode -----------------------------------------------------------------------------------

void BalanceListViewController::showActionButtonImage() {
    if (!actionButton_)
        return;
    const auto image = platform::Image::imageNamed(editMode_ ? "acceptButtonN" : "editButtonN");
    actionButton_->setImage(image, platform::ControlStateNormal);
    actionButton_->setImage(image, platform::ControlStateHighlighted);
}

// Switches the mode for the header help buttons, the table and the action button, then loads the
// lists again because deleted accounts belong to edit mode only. Until that load arrives the table
// shows the old lists in the new mode.
void BalanceListViewController::setEditMode(bool on) {
    if (!isViewLoaded())
        return;
    if (!on)
        closeHelp();
    for (const auto& header : headers_)
        if (header && header->helpButton()) {
            header->helpButton()->setHidden(!on);
            header->setNeedsDisplay();
        }
    // Set before the table is told, because the table asks this object for sections, rows and
    // editing while it changes over, and those answers depend on the flag.
    editMode_ = on;
    tableView()->setEditing(on, false);
    tableView()->reloadData();
    showActionButtonImage();
    showLoadIndicator();
    loadArrays();
}

void BalanceListViewController::editDoneButtonClick() {
    if (editMode_)
        doneButtonClick();
    else
        editButtonClick();
    showActionButtonImage();
    // After a tap the mode is the user's own choice, so changing the view must no longer end it.
    automaticEdit_ = false;
}

void BalanceListViewController::editButtonClick() {
    setEditMode(true);
}

void BalanceListViewController::doneButtonClick() {
    setEditMode(false);
}

void BalanceListViewController::segmentedControlSelectedIndex(BalanceSegmentedControl&, int index) {
    // The picked index decides which kinds have sections, so the table is stale as soon as it
    // changes.
    tableView()->reloadData();
    // In the first view, edit mode ends if it was switched on automatically and stays if the user
    // chose it. Either way the check for empty groups below is skipped.
    if (index == 0 && editMode_) {
        if (automaticEdit_) {
            automaticEdit_ = false;
            setEditMode(false);
        }
        return;
    }
    // A view with no accounts would be blank, so edit mode is switched on to show its Add rows.
    // automaticEdit_ records that the user did not ask for it.
    if (index == 0 && !editMode_ && lists_[Balance::kCash].empty() &&
        lists_[Balance::kAsset].empty()) {
        setEditMode(true);
        automaticEdit_ = true;
        return;
    }
    if (index == 1 && !editMode_ && lists_[Balance::kCreditCard].empty() &&
        lists_[Balance::kLiability].empty()) {
        setEditMode(true);
        automaticEdit_ = true;
        return;
    }
    // Ends a mode that was switched on for an empty view. For example, picking index 1 with no
    // cards and no liabilities turns edit mode on, and picking index 2 afterwards turns it off
    // again.
    if (automaticEdit_ && editMode_) {
        automaticEdit_ = false;
        setEditMode(false);
    }
}

// --- Help and bank download ----------------------------------------------------------------------

void BalanceListViewController::showHelp(const std::string& text) {
    if (!helpView_)
        return;
    helpView_->setText(text);
    // The table may have been laid out again since the help was last shown, so the help takes its
    // present frame.
    helpView_->setFrame(tableView()->frame());
    view()->addSubview(helpView_);
    const auto help = helpView_;
    platform::View::animateWithDuration(0.5, [help] { help->setAlpha(1); });
    helpView_->flashScrollIndicators();
}

void BalanceListViewController::closeHelp() {
    if (!helpView_ || !helpView_->superview())
        return;
    const auto help = helpView_;
    platform::View::animateWithDuration(
        0.7, [help] { help->setAlpha(0); },
        [help](bool) {
            // If showHelp ran during the fade, the alpha is above 0 again and the view has to
            // stay.
            if (help->alpha() <= 0)
                help->removeFromSuperview();
        });
}

// With at least one connected account it starts a download; otherwise it offers to set one up. The
// button goes on turning until one of the directConnectSyncComplete methods stops it.
void BalanceListViewController::updateButtonClick() {
    if (!balanceLogic_)
        return;
    auto& analytics = platform::Analytics::shared();
    if (balanceLogic_->existUseDirectConnect()) {
        updateButton_->startAnimation();
        showStatusDownload();
        if (const auto provider = guideDataProvider())
            if (const auto settings = provider->settingsHandler())
                settings->setCountDirectConnectButtonTap(settings->countDirectConnectButtonTap() +
                                                         1);
        analytics.logEvent("Use Direct Connect");
        // Passes no account, as this button does not belong to a single row.
        balanceLogic_->downloadOfxTransactionsForItem(nullptr);
        return;
    }
    analytics.logEvent("Direct Connect UpdateButton And Show Proposal");
    auto alert = std::make_shared<UICustomAlertView>(
        localizedString("DirectConnectTitle"), localizedString("DirectConnectOfferMessage"),
        std::weak_ptr<platform::AlertViewDelegate>(self()), localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("SetupTitle")});
    // The answer arrives in alertViewClickedButtonAtIndex.
    alert->show();
}

void BalanceListViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                              int index) {
    auto& events = platform::Analytics::shared();
    if (index == alert.cancelButtonIndex()) {
        events.logEvent("Direct Connect UpdateButton And Cancel Proposal");
        return;
    }
    events.logEvent("Direct Connect UpdateButton And Agree Proposal");
    const auto maker = accountScreenServices().directConnectSettings;
    if (!maker)
        return;
    // The offer does not start from an account, so the maker gets none, along with an empty
    // set-up. It also passes true for withChangeCash, where the account editor passes false.
    if (const auto settings = maker(nullptr, AccountDirectConnectSetup{}, true)) {
        // The settings get a navigation stack of their own, so screens they open stay inside the
        // modal sheet.
        auto stack = std::make_shared<platform::NavigationController>(settings);
        stack->setNavigationBarHidden(true, false);
        presentModalViewController(stack, true);
    }
}

void BalanceListViewController::ofxInfoButtonClick(BalanceTableViewCell& cell) {
    platform::Analytics::shared().logEvent("Import info from list tap");
    // Asked of the cell at the time of the tap: cells are reused, so an account remembered when
    // the button was wired could belong to another row by now.
    const auto account = cell.currentBalance();
    const auto maker = accountScreenServices().balanceStatus;
    if (!account || !maker)
        return;
    // Only the account screen offers the download button in the popup.
    const auto content = maker(account, false);
    if (!content)
        return;
    // The button's rectangle is given in the cell's content view, but the balloon is placed in the
    // tab's view. After conversion the balloon points at the centre: a button at x 270 and 30 wide
    // gives 285.
    const auto rect = cell.contentView()->convertRectToView(cell.rectOfxButton(), view().get());
    const platform::Point point{rect.origin.x + rect.size.width / 2,
                                rect.origin.y + rect.size.height / 2};
    auto balloon = std::make_shared<BalloonTipView>(content);
    balloon->presentModalAtPoint(point, *view(), true);
}

// Draws the tab's own sums again and passes the change on to an account screen lying on top of it,
// unless another tab is selected.
void BalanceListViewController::balanceChange() {
    reloadTableView();
    const auto navigation = navigationController();
    if (!navigation)
        return;
    const auto tabs = navigation->tabBarController();
    if (tabs && tabs->selectedViewController() != navigation)
        return;
    if (const auto top =
            std::dynamic_pointer_cast<BalanceViewController>(navigation->topViewController()))
        top->liteSelectorPerformLogic();
}

// A download can also begin without a tap on this tab's button, so the animation and the status
// are started here as well.
void BalanceListViewController::directConnectSyncBegin() {
    if (updateButton_)
        updateButton_->startAnimation();
    showStatusDownload();
}

// Opens the account with content type 1 if the user is still looking at this tab. Anywhere else no
// screen is pushed, and only the button and the status are reset.
void BalanceListViewController::directConnectSyncCompleteAndShowItem(
    const std::shared_ptr<Balance>& account) {
    if (updateButton_)
        updateButton_->stopAnimation();
    if (account && isFrontScreen())
        pushAccountScreen(account, false, false, 1);
    if (statusLabel_)
        fadeOutStatus(1.0);
}

void BalanceListViewController::directConnectSyncCompleteAndShowText(const std::string& text) {
    if (updateButton_)
        updateButton_->stopAnimation();
    if (!statusLabel_)
        return;
    // The text arrives ready to show and not as a key, and it appears at once without fading in.
    statusLabel_->setText(text);
    statusLabel_->setAlpha(1);
    statusLabel_->setHidden(false);
    if (titleLabel())
        titleLabel()->setHidden(true);
    // The long fade leaves time to read the message, where the other statuses leave within one
    // second.
    fadeOutStatus(10.0);
}

// --- Table ---------------------------------------------------------------------------------------

std::vector<std::int32_t> BalanceListViewController::sectionKinds() const {
    // Maps section numbers to account kinds; the position in the result is the section. With cash
    // accounts but no assets, the first view gives just cash, so section 0 is cash and there is no
    // section 1. In edit mode empty groups are kept, because their Add row is needed, and the same
    // view gives cash and assets. Before the picker exists the first view is assumed.
    std::vector<std::int32_t> kinds;
    for (const auto kind : kindsOfView(picker_ ? picker_->selectedIndex() : 0))
        if (editMode_ || !lists_[static_cast<std::size_t>(kind)].empty())
            kinds.push_back(kind);
    return kinds;
}

const BalanceListViewController::Accounts&
BalanceListViewController::sourceArray(int section) const {
    const auto kinds = sectionKinds();
    // A section outside the present range gives the empty list, so callers such as
    // balanceAtIndexPath find no account and need no check of their own.
    if (section < 0 || section >= static_cast<int>(kinds.size()))
        return balanceListEmptyAccounts();
    return lists_[static_cast<std::size_t>(kinds[static_cast<std::size_t>(section)])];
}

// Gives null for the Add row of edit mode and for rows or sections that do not exist; callers test
// for that.
std::shared_ptr<Balance>
BalanceListViewController::balanceAtIndexPath(const platform::IndexPath& path) const {
    return accountOfGroupRow(sourceArray(path.section), path.row, editMode_);
}

int BalanceListViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<int>(sectionKinds().size());
}

int BalanceListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(sectionKinds().size()))
        return 0;
    return rowsOfAccountGroup(sourceArray(section), editMode_);
}

std::shared_ptr<platform::TableViewCell>
BalanceListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                          const platform::IndexPath& path) {
    const std::weak_ptr<BalanceListViewController> weakSelf = self();
    // In edit mode row 0 is the Add row. It is built anew each time and not taken from the reuse
    // queue, because its action is tied to one kind.
    if (editMode_ && path.row == 0) {
        const auto kinds = sectionKinds();
        // Not checked against the range, so the section must be one that
        // numberOfSectionsInTableView has counted in the present mode and view.
        const std::int32_t kind = kinds[static_cast<std::size_t>(path.section)];
        auto add = makeAccountGroupAddRow(
            [weakSelf, kind] {
                if (const auto tab = weakSelf.lock())
                    tab->addAccountOfKind(kind);
            },
            this);
        add->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
        return add;
    }
    auto cell = std::dynamic_pointer_cast<BalanceTableViewCell>(
        table.dequeueReusableCellWithIdentifier("BalanceTableViewCell"));
    if (!cell) {
        cell = std::make_shared<BalanceTableViewCell>("BalanceTableViewCell");
        cell->setNeedShowOfxButton(true);
        // Wired once, when the cell is made. Adding the target for every row shown would give a
        // reused cell one more target each time, and a tap would open several popups.
        cell->addStatusButtonTarget([weakSelf](BalanceTableViewCell& tapped) {
            if (const auto tab = weakSelf.lock())
                tab->ofxInfoButtonClick(tapped);
        });
    }
    // A reused cell may come with the look of its earlier row, so these settings are written every
    // time.
    cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    cell->setEditingAccessoryType(platform::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    cell->setUserInteractionEnabled(true);
    cell->setObject(balanceAtIndexPath(path));
    return cell;
}

std::optional<double>
BalanceListViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                            const platform::IndexPath& path) {
    // The same test as for the cell itself: outside edit mode row 0 is an ordinary account and
    // gets the normal height.
    return editMode_ && path.row == 0 ? kBalanceListAddRowHeight : kBalanceListRowHeight;
}

std::optional<double>
BalanceListViewController::tableViewHeightForHeaderInSection(platform::TableView&, int) {
    return kBalanceListHeaderHeight;
}

std::shared_ptr<platform::View>
BalanceListViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    const auto kinds = sectionKinds();
    if (section < 0 || section >= static_cast<int>(kinds.size()))
        return nullptr;
    // Returns the header kept for the kind, so a table reload does not lose its total.
    return headers_[static_cast<std::size_t>(kinds[static_cast<std::size_t>(section)])];
}

// The one way from this tab to an account screen. A content type of 0 leaves the new screen at its
// own default, and a null account opens nothing.
void BalanceListViewController::pushAccountScreen(std::shared_ptr<Balance> account, bool editing,
                                                  bool isNew, int contentType) {
    const auto navigation = navigationController();
    if (!navigation || !account)
        return;
    auto screen = std::make_shared<BalanceViewController>(std::move(account), editing);
    // These settings are made before the push, so they are in place by the time the screen is
    // shown.
    screen->setIsNew(isNew);
    screen->setSectionType(picker_ ? picker_->selectedIndex() : 0);
    if (contentType != 0)
        screen->setContentType(contentType);
    // Must be set before the push: viewDidDisappear reads it to keep edit mode for the return.
    edit_ = true;
    navigation->pushViewController(screen, true);
}

// The new account is not given to the logic here. It is opened as new in the editor and reaches
// the logic only with Save, so Cancel leaves no trace of it.
void BalanceListViewController::addAccountOfKind(std::int32_t kind) {
    auto account = std::make_shared<Balance>();
    account->setBalanceType(kind);
    pushAccountScreen(std::move(account), true, true, 0);
}

void BalanceListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    edit_ = true;
    // A tap on the Add row does the same as its "+" button. The section is checked first, as the
    // view may have changed since the row was drawn.
    if (editMode_ && path.row == 0) {
        const auto kinds = sectionKinds();
        if (path.section >= 0 && path.section < static_cast<int>(kinds.size()))
            addAccountOfKind(kinds[static_cast<std::size_t>(path.section)]);
        return;
    }
    if (const auto account = balanceAtIndexPath(path))
        pushAccountScreen(account, editMode_, false, 0);
}

bool BalanceListViewController::tableViewCanEditRowAtIndexPath(platform::TableView&,
                                                               const platform::IndexPath& path) {
    return canEditAccountGroupRow(sourceArray(path.section), path.row, editMode_);
}

bool BalanceListViewController::tableViewCanMoveRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& path) {
    // Row 0 never moves, because in edit mode it is the Add row, which has to stay on top of its
    // group.
    return path.row > 0 && tableViewCanEditRowAtIndexPath(table, path);
}

platform::TableViewCellEditingStyle
BalanceListViewController::tableViewEditingStyleForRowAtIndexPath(platform::TableView&,
                                                                  const platform::IndexPath& path) {
    return editingStyleOfAccountGroupRow(path.row);
}

void BalanceListViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle style,
    const platform::IndexPath& path) {
    if (style != platform::TableViewCellEditingStyle::Delete || !balanceLogic_)
        return;
    // An account that is already deleted is left alone. lists_ is not touched either: the row
    // changes when a later load is installed.
    if (const auto account = balanceAtIndexPath(path); account && !account->isDeleted())
        balanceLogic_->deleteObject(account);
}

platform::IndexPath
BalanceListViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
    platform::TableView&, const platform::IndexPath& from, const platform::IndexPath& proposed) {
    const auto target = accountGroupMoveTarget(from, proposed);
    // Deleted accounts keep their places, so a drop onto one sends the dragged row back to where
    // it came from. A null result, as for the Add row, does not block the move.
    if (const auto present = balanceAtIndexPath(target); present && present->isDeleted())
        return from;
    return target;
}

// Applies a finished drag to the list behind the section. Both rows must lie in the same section,
// since a move never changes an account's kind.
void BalanceListViewController::tableViewMoveRowAtIndexPathToIndexPath(
    platform::TableView&, const platform::IndexPath& from, const platform::IndexPath& to) {
    const auto kinds = sectionKinds();
    if (!editMode_ || from.section != to.section || from.section < 0 ||
        from.section >= static_cast<int>(kinds.size()))
        return;
    // Changes lists_ in place, so the data agrees with the order the table already shows. The row
    // numbers are passed on as edit mode counts them, with the Add row as 0.
    moveAccountInGroup(
        lists_[static_cast<std::size_t>(kinds[static_cast<std::size_t>(from.section)])], from.row,
        to.row, balanceLogic_.get());
}

} // namespace ledrix
