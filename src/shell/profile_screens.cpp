/*
 * Shows the profile in use and the list to choose another from, and carries the choice between the
 * two and on to the account store. The list keeps its candidate in lastAccountChange_ and, on
 * closing, passes it to the profile screen, or saves it itself when a different screen opened it.
 * The profile screen keeps it in currentAccount_ and compares its key with that of the open books;
 * a difference makes it the last account and asks the shell to reload. Both screens register with
 * the account logic, whose notifications reach them as loadData and updateData.
 */
#include "shell/profile_screens.h"

#include "shell/shell_app_delegate.h"
#include "shell/shell_screens.h"

#include "ui/check_button.h"
#include "ui/custom_alert_view.h"
#include "ui/edit_cells.h"
#include "ui/list_cells.h"
#include "ui/ui_configuration.h"

#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/graphics/font.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <cmath>

namespace ledrix {
namespace {

// Null without an application delegate, so callers test the result before using it.
std::shared_ptr<AccountDataProvider> shellProfiles() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->accountProvider() : nullptr;
}

// The key of the profile whose books are open, empty when none are.
std::string openProfileKey() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto& store = app ? app->dataProvider() : nullptr;
    return store ? store->accountPrimaryKey() : std::string();
}

// The cast gives null when the running delegate is of another class; the callers then leave out
// the reload and still close the screen.
std::shared_ptr<ShellAppDelegate> runningShell() {
    return std::dynamic_pointer_cast<ShellAppDelegate>(ZembraLedrixAppDelegate::appDelegate());
}

void popOrDismiss(platform::ViewController& screen) {
    if (const auto navigation = screen.navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace

// --- AccountTableViewCell ------------------------------------------------------------------------

AccountTableViewCell::AccountTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(platform::TableViewCellStyle::Subtitle, std::move(reuseIdentifier)) {
    if (accessoryButton())
        accessoryButton()->setUserInteractionEnabled(false);
    nameLabel_ = std::make_shared<platform::Label>();
    nameLabel_->setBackgroundColor(platform::Color::clearColor());
    contentView()->addSubview(nameLabel_);
    // The spinner gets no parent view here: layoutSubviews puts it into the accessory view once
    // the row shows a loading profile.
    activityView_ = std::make_shared<platform::ActivityIndicatorView>(
        platform::ActivityIndicatorViewStyle::Gray);
}

// Cells are reused, so both branches set the accessory button, the accessory type and the spinner
// in full. If one branch left something out, a finished profile could inherit the spinner of the
// loading one shown in that cell before. An item that is not a profile reaches the base class and
// changes nothing else here.
void AccountTableViewCell::setItem(std::shared_ptr<BaseObject> item) {
    UIBaseTableViewCell::setItem(item);
    const auto profile = std::dynamic_pointer_cast<UserAccount>(item);
    if (!profile)
        return;
    nameLabel_->setText(profile->name());
    nameLabel_->setFont(profile->isLast() ? platform::Font::boldSystemFontOfSize(17)
                                          : platform::Font::systemFontOfSize(17));
    setShowBackAccessory(true);
    if (profile->loading()) {
        setAccessoryButtonShow(false);
        setAccessoryType(platform::TableViewCellAccessoryType::None);
        activityView_->setHidden(false);
        activityView_->startAnimating();
    } else {
        setAccessoryButtonShow(true);
        setAccessoryType(platform::TableViewCellAccessoryType::DetailDisclosureButton);
        activityView_->setHidden(true);
        activityView_->stopAnimating();
    }
    // Where the spinner sits is settled in layoutSubviews, so a changed loading state takes full
    // effect with the next layout pass, requested here.
    setNeedsLayout();
}

void AccountTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Rect content = contentView()->bounds();
    nameLabel_->setFrame({10, 0, content.size.width - 10, content.size.height});
    nameLabel_->setTextColor(UIConfiguration::modalDarkBraunColor());
    // For a finished profile the spinner also leaves the accessory view, and the frame work below
    // is skipped.
    if (activityView_->isHidden()) {
        activityView_->removeFromSuperview();
        return;
    }
    const double height = bounds().size.height;
    // A loading row has the accessory type None and may have no accessory view, so an empty holder
    // is made on demand. Later passes find the holder and the spinner in place and just move them.
    auto holder = accessoryView();
    if (!holder) {
        holder = std::make_shared<platform::View>();
        setAccessoryView(holder);
    }
    if (activityView_->superview() != holder)
        holder->addSubview(activityView_);
    const double width =
        backgroundView() ? backgroundView()->bounds().size.width : bounds().size.width;
    // Up to 320 points wide, the holder starts 25 points before the right edge of the background:
    // with a background of 300 it starts at 275 and the spinner covers 275 to 297. In a wider row
    // the holder starts at the edge itself and the spinner is inset by 3 points: for a width of
    // 700 it covers 703 to 725.
    if (bounds().size.width <= 320) {
        holder->setFrame({width - 25, 0, 40, height});
        activityView_->setFrame({0, 0, 22, height});
    } else {
        holder->setFrame({width, 0, 40, height});
        activityView_->setFrame({40 - 37, 0, 22, height});
    }
}

// --- ProfileListViewController -------------------------------------------------------------------

ProfileListViewController::ProfileListViewController(std::shared_ptr<UserAccount> lastAccountChange)
    : UIBaseTableViewController(1, 0), lastAccountChange_(std::move(lastAccountChange)) {
    setTitleText(localizedString("SelectAccountButtonTitle"));
    setHidesBottomBarWhenPushed(true);
}

std::shared_ptr<UserAccountSyncLogic> ProfileListViewController::logic() const {
    const auto profiles = shellProfiles();
    return profiles ? profiles->accountLogic() : nullptr;
}

// shared_from_this needs a shared_ptr that already owns the screen, so registration happens from
// viewDidLoad on and cannot move into the constructor.
void ProfileListViewController::observeLogic() {
    if (const auto profiles = logic())
        profiles->addTarget(std::static_pointer_cast<ProfileListViewController>(shared_from_this()),
                            &ProfileListViewController::loadData);
}

void ProfileListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The screen holds its buttons and the buttons hold these handlers; a strong pointer in them
    // would close a cycle and keep the screen alive after it is popped.
    const std::weak_ptr<ProfileListViewController> weakSelf =
        std::static_pointer_cast<ProfileListViewController>(shared_from_this());
    auto add = UIConfiguration::addButtonWithFrame({253, 7, 60, 37}, true);
    add->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->addButtonClick();
        },
        platform::ControlEventTouchUpInside);
    setRightButton(add);
    auto back =
        UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24}, localizedString("BackButtonTitle"));
    back->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->closeButtonClick();
        },
        platform::ControlEventTouchUpInside);
    setLeftButton(back);
    observeLogic();
    loadData();
}

void ProfileListViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // The editor is pushed on top of this list, so coming back from it fetches the profiles again
    // and picks up an added or renamed one.
    loadData();
}

// The bold mark follows lastAccountChange_ and not the flag the profiles arrive with: isLast is
// set on the fetched objects by comparing keys, because the fetched object and the remembered one
// may be different instances. With no remembered profile the flags stay as fetched. Without
// account logic the list becomes empty.
void ProfileListViewController::loadData() {
    const auto profiles = logic();
    accountArray_ = profiles ? profiles->allAccountForList() : decltype(accountArray_){};
    if (lastAccountChange_)
        for (const auto& profile : accountArray_)
            profile->setIsLast(profile->primaryKey() == lastAccountChange_->primaryKey());
    if (isViewLoaded())
        tableView()->reloadData();
}

void ProfileListViewController::addButtonClick() {
    if (const auto navigation = navigationController())
        navigation->pushViewController(shellScreens().profileEditor(nullptr, false), true);
}

std::shared_ptr<platform::TableViewCell>
ProfileListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                          const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<AccountTableViewCell>(
        table.dequeueReusableCellWithIdentifier("BackupFileInfoTableViewCell"));
    if (!cell)
        cell = std::make_shared<AccountTableViewCell>("BackupFileInfoTableViewCell");
    cell->setAccessoryButtonShow(true);
    cell->setDelegate(std::static_pointer_cast<ProfileListViewController>(shared_from_this()));
    // The index is used unchecked: the row count comes from the same array, and loadData reloads
    // the table after replacing it. Code that changes accountArray_ elsewhere must reload the
    // table too.
    cell->setItem(accountArray_[static_cast<std::size_t>(path.row)]);
    customizeCell(*cell, path);
    return cell;
}

void ProfileListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= accountArray_.size())
        return;
    // This copy of the pointer, unlike a reference into the array, stays valid if loadData
    // replaces accountArray_ further down.
    const auto chosen = accountArray_[static_cast<std::size_t>(path.row)];
    if (chosen->loading())
        return;
    // Closing at the end may pop this screen and drop its last outside owner; this pointer keeps
    // it alive until the method returns.
    const auto keep = shared_from_this();
    // Tapping the profile that is already marked skips the writes. Otherwise the flag is first
    // cleared on the profiles that are not loading and then set on the chosen one, so three loaded
    // profiles take three edits and then a fourth. Setting it first would let the loop clear it
    // again.
    if (!chosen->isLast() || !lastAccountChange_) {
        if (const auto profiles = logic()) {
            // Unregistered during the edits, the list cannot get a loadData call halfway through,
            // which would mark rows by the old lastAccountChange_. It registers again after that
            // field holds the new choice.
            profiles->removeTarget(this);
            for (const auto& profile : profiles->arrayObject()) {
                if (profile->loading())
                    continue;
                profile->setIsLast(false);
                profiles->editAccount(profile, false);
            }
            chosen->setIsLast(true);
            profiles->editAccount(chosen, false);
            lastAccountChange_ = chosen;
            observeLogic();
        }
    }
    table.reloadData();
    // With a delegate, a tap reports the choice and closes the list; without one, the list stays
    // open and shows the new mark.
    if (delegate()) {
        notifyItemSelected(chosen);
        closeButtonClick();
    }
}

void ProfileListViewController::accessoryButtonClick(platform::Button&,
                                                     std::optional<platform::IndexPath> path) {
    // A tap on the detail button may come without a path, or with one that no longer fits the
    // array, so it is checked before indexing.
    if (!path || path->row < 0 || static_cast<std::size_t>(path->row) >= accountArray_.size())
        return;
    const auto profile = accountArray_[static_cast<std::size_t>(path->row)];
    if (profile->loading())
        return;
    // Keys are compared, not pointers, since loadData may have fetched a new object for the same
    // profile.
    const bool isChosen =
        lastAccountChange_ && profile->primaryKey() == lastAccountChange_->primaryKey();
    if (const auto navigation = navigationController())
        navigation->pushViewController(shellScreens().profileEditor(profile, isChosen), true);
}

// Answers true once the candidate is handed to the provider and saved as the last account. It
// answers false, with nothing written, when there is no candidate, when its books are already
// open, or when there is no provider.
bool ProfileListViewController::saveLastAccountIfNeed() {
    if (!lastAccountChange_ || lastAccountChange_->primaryKey() == openProfileKey())
        return false;
    const auto profiles = shellProfiles();
    if (!profiles)
        return false;
    profiles->setLastAccount(lastAccountChange_);
    lastAccountChange_->setIsLast(true);
    if (const auto profileLogic = profiles->accountLogic())
        profileLogic->saveLastAccount();
    return true;
}

// The opener decides how the list closes. A delegate other than the profile screen means a modal
// list, which saves the choice and dismisses. The profile screen gets the choice handed over,
// saves it when it closes itself, and the list is popped. With no delegate the list is popped and
// nothing is handed over.
void ProfileListViewController::closeButtonClick() {
    const auto keep = shared_from_this();
    const auto opener = delegate();
    const auto profileScreen = std::dynamic_pointer_cast<ProfileViewController>(opener);
    if (opener && !profileScreen) {
        saveLastAccountIfNeed();
        if (const auto navigation = navigationController())
            navigation->dismissModalViewControllerAnimated(true);
        else
            dismissModalViewControllerAnimated(true);
        return;
    }
    if (profileScreen && lastAccountChange_)
        profileScreen->baseViewControllerItemSelected(*this, lastAccountChange_);
    popOrDismiss(*this);
}

// --- ProfileViewController -----------------------------------------------------------------------

ProfileViewController::ProfileViewController() : UIBaseTableViewController(1, 0) {
    setTitleText(localizedString("CurrentAccountTitle"));
    setHidesBottomBarWhenPushed(true);
}

// The raw pointer identifies the target, as shared_from_this can no longer be used while the
// object is being destroyed.
ProfileViewController::~ProfileViewController() {
    if (const auto profiles = logic())
        profiles->removeTarget(this);
}

std::shared_ptr<UserAccountSyncLogic> ProfileViewController::logic() const {
    const auto profiles = shellProfiles();
    return profiles ? profiles->accountLogic() : nullptr;
}

void ProfileViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto self = std::static_pointer_cast<ProfileViewController>(shared_from_this());
    const std::weak_ptr<ProfileViewController> weakSelf = self;
    auto close =
        UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24}, localizedString("CloseButtonTitle"));
    close->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->closeButtonClick();
        },
        platform::ControlEventTouchUpInside);
    setLeftButton(close);
    // A notification arriving before the current account is set below does no harm, because
    // updateData returns early while currentAccount_ is null.
    if (const auto profiles = logic())
        profiles->addTarget(self, &ProfileViewController::updateData);

    const auto darkBrown = UIConfiguration::modalDarkBraunColor();
    profileCell_ = std::make_shared<UIImageTableViewCell>("profile");
    profileCell_->setAccessoryButtonShow(true);
    profileCell_->setShowBackAccessory(true);
    profileCell_->setAccessoryType(platform::TableViewCellAccessoryType::DetailDisclosureButton);
    profileCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    profileCell_->setColorForText(darkBrown);
    profileCell_->setDelegate(self);

    iCloudCell_ = std::make_shared<ItemTableViewCell>("cloud");
    iCloudCell_->setAccessoryType(platform::TableViewCellAccessoryType::None);
    iCloudCell_->name()->setText(localizedString("UseiCloudLongTitle"));
    iCloudCell_->name()->setTextColor(darkBrown);
    iCloudCell_->name()->setTextAlignment(platform::TextAlignment::Left);
    iCloudCell_->checkButton()->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->iCloudChange();
        },
        platform::ControlEventTouchUpInside);
    iCloudCell_->setColorForText(darkBrown);

    backupCell_ = std::make_shared<UIImageTableViewCell>("backup");
    backupCell_->setTextString(localizedString("BackupDialogTitle") + " / " +
                               localizedString("RestoreBackupDialogTitle"));
    backupCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    backupCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    backupCell_->setColorForText(darkBrown);

    bluetoothCell_ = std::make_shared<UIImageTableViewCell>("sync");
    bluetoothCell_->setTextString(localizedString("SyncLabelTitle"));
    bluetoothCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    bluetoothCell_->setColorForText(darkBrown);

    // Starts with no height; tableViewHeightForFooterInSection sizes it once the table asks for
    // the footer.
    profileInfoView_ =
        std::make_shared<platform::View>(platform::Rect{0, 0, tableView()->frame().size.width, 0});
    tableView()->setScrollEnabled(false);

    // setCurrentAccount reloads the table, and the row method dereferences the cell it picks, so
    // the four cells must exist before this call.
    if (const auto profiles = shellProfiles())
        setCurrentAccount(profiles->lastAccount());
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->setICloudIndicatorDelegate(self);
    reloadSyncIndicator();
}

void ProfileViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // Setting the same profile again refreshes its row, as the name may have been changed in the
    // editor meanwhile.
    setCurrentAccount(currentAccount_);
}

// Works before the view is loaded too: the profile is then just stored, and viewDidLoad or
// viewWillAppear fills the row later. A null profile clears the row's text.
void ProfileViewController::setCurrentAccount(std::shared_ptr<UserAccount> profile) {
    currentAccount_ = std::move(profile);
    if (profileCell_)
        profileCell_->setTextString(currentAccount_ ? std::optional(currentAccount_->name())
                                                    : std::nullopt);
    if (isViewLoaded())
        tableView()->reloadData();
}

// Looks up the current profile by key in the account logic's array and takes over the instance
// found there, so the row shows its present name. If the key is not found, the screen keeps the
// profile it has.
void ProfileViewController::updateData() {
    const auto profiles = logic();
    if (!profiles || !currentAccount_)
        return;
    for (const auto& profile : profiles->arrayObject())
        if (profile->primaryKey() == currentAccount_->primaryKey()) {
            setCurrentAccount(profile);
            return;
        }
}

// Also false without a current profile or a provider. The provider gets the profile before
// saveLastAccount runs, since that call takes no argument and is not told which profile is meant.
bool ProfileViewController::makeCurrentAccountLast() {
    if (!currentAccount_ || currentAccount_->primaryKey() == openProfileKey())
        return false;
    const auto profiles = shellProfiles();
    if (!profiles)
        return false;
    profiles->setLastAccount(currentAccount_);
    currentAccount_->setIsLast(true);
    if (const auto profileLogic = profiles->accountLogic())
        profileLogic->saveLastAccount();
    return true;
}

// The shell is asked to reload only after a real switch; closing with the open profile still shown
// just pops. The reload rebuilds the interface and may release this screen, so it is kept alive
// for the pop that follows.
void ProfileViewController::closeButtonClick() {
    const auto keep = shared_from_this();
    if (makeCurrentAccountLast())
        if (const auto shell = runningShell())
            shell->reloadAccount();
    popOrDismiss(*this);
}

void ProfileViewController::openProfileButtonClick() {
    // As the editor's delegate, this screen can receive a profile back through
    // baseViewControllerItemSelected.
    auto editor = shellScreens().profileEditor(currentAccount_, true);
    if (const auto screen = std::dynamic_pointer_cast<UIBaseViewController>(editor))
        screen->setDelegate(std::static_pointer_cast<ProfileViewController>(shared_from_this()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

// Expects the check button to hold the wanted state already. Switching on without an available
// cloud shows the alert, turns the button back and leaves the stored setting alone; switching off
// needs no available cloud.
void ProfileViewController::iCloudChange() {
    const auto& check = iCloudCell_->checkButton();
    if (!profileCloud().iCloudAvalible() && check->checked()) {
        UICustomAlertView::showAlertWithMessage(localizedString("iCloudTuneTitle"));
        check->setChecked(false);
        return;
    }
    // The setting is stored first because reloadSyncIndicator reads it back and sets the button
    // from it.
    BaseSettingsHandler::setUseiCloudFromUserDefaults(check->checked());
    profileCloud().startiCloudIfNeed();
    reloadSyncIndicator();
}

void ProfileViewController::runBluetootchSync() {
    if (const auto navigation = navigationController())
        navigation->pushViewController(shellScreens().synchronization(), true);
}

// Can be called again and again, for instance by the application delegate, which has this screen
// as its indicator delegate. The switch and the status text are refreshed at each call, the
// spinner just when running differs from indicatorShown_. Before viewDidLoad has made the cell it
// does nothing.
void ProfileViewController::reloadSyncIndicator() {
    if (!iCloudCell_)
        return;
    const bool on = BaseSettingsHandler::useiCloud();
    iCloudCell_->checkButton()->setChecked(on);
    // The status line shows under the row's text while the switch is on.
    const std::string status = on ? profileCloud().iCloudStatusText() : std::string();
    iCloudCell_->name()->setText(status.empty()
                                     ? localizedString("UseiCloudLongTitle")
                                     : localizedString("UseiCloudLongTitle") + "\n" + status);
    // With its status the row's text takes two smaller lines.
    iCloudCell_->name()->setNumberOfLines(status.empty() ? 1 : 2);
    iCloudCell_->name()->setFont(platform::Font::systemFontOfSize(status.empty() ? 15 : 12));
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    // The delegate's value is treated as a count: 2 and then 1 keep the spinner turning, and 0
    // stops it.
    const bool running = app && app->indicatorShowSyncRun() > 0;
    if (running == indicatorShown_)
        return;
    indicatorShown_ = running;
    const auto& spinner = iCloudCell_->activityIndicator();
    spinner->setHidden(!running);
    if (running)
        spinner->startAnimating();
    else
        spinner->stopAnimating();
}

// The any must hold exactly a shared_ptr to UserAccount. Another type, even a pointer to a derived
// class, makes the cast give null and is ignored, and so is a null profile.
void ProfileViewController::baseViewControllerItemSelected(UIBaseViewController&,
                                                           const std::any& item) {
    if (const auto* profile = std::any_cast<std::shared_ptr<UserAccount>>(&item);
        profile && *profile)
        setCurrentAccount(*profile);
}

std::shared_ptr<platform::TableViewCell>
ProfileViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                      const platform::IndexPath& path) {
    // The rows are four fixed cells, one per section, so nothing is dequeued and their state lasts
    // as long as the screen.
    std::shared_ptr<UIBaseTableViewCell> cell;
    switch (path.section) {
    case 0:
        cell = profileCell_;
        break;
    case 1:
        cell = iCloudCell_;
        break;
    case 2:
        cell = backupCell_;
        break;
    default:
        cell = bluetoothCell_;
        break;
    }
    customizeCell(*cell, path);
    return cell;
}

std::shared_ptr<platform::View>
ProfileViewController::tableViewViewForFooterInSection(platform::TableView&, int section) {
    return section == 1 ? profileInfoView_ : nullptr;
}

// For a view 480 high the spacer is (480 - 44 - 29 - 256) * 0.5 - 2 = 73.5, rounded to 74; the
// view gets that height and the table is told 148. A view of 333 or less gives 0, as the maximum
// rules out negative heights. Sections other than 1 return no height of their own.
std::optional<double> ProfileViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                               int section) {
    if (section != 1 || !profileInfoView_)
        return std::nullopt;
    // The spacer pushes the backup and synchronisation rows towards the bottom of the screen.
    const double spacer =
        std::max(0.0, std::round((view()->bounds().size.height - 44 - 29 - 256) * 0.5 - 2));
    platform::Rect frame = profileInfoView_->frame();
    frame.size.height = spacer;
    profileInfoView_->setFrame(frame);
    return 2 * spacer;
}

// The section numbers must match those in tableViewCellForRowAtIndexPath: profile, cloud, backups,
// synchronisation.
void ProfileViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                             const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto navigation = navigationController();
    switch (path.section) {
    case 0: {
        // The list starts with the current profile marked. Having this screen as its delegate is
        // what makes it hand the choice back and pop, instead of saving and dismissing.
        auto list = std::make_shared<ProfileListViewController>(currentAccount_);
        list->setDelegate(std::static_pointer_cast<ProfileViewController>(shared_from_this()));
        if (navigation)
            navigation->pushViewController(list, true);
        break;
    }
    case 1:
        // A tap on the row can switch the cloud on but not off; switching off takes the check
        // button itself. The button is set first because iCloudChange reads the wanted state from
        // it.
        if (!iCloudCell_->checkButton()->checked()) {
            iCloudCell_->checkButton()->setChecked(true);
            iCloudChange();
        }
        break;
    case 2:
        if (navigation)
            navigation->pushViewController(shellScreens().backupList(currentAccount_), true);
        break;
    default: {
        // Synchronisation works on the open books. If the shown profile is the open one, or there
        // is none, its screen is pushed directly. Otherwise the shown profile first becomes the
        // last account, then the shell reloads and is asked to run the synchronisation, and this
        // screen, kept alive through the reload, is popped.
        const auto keep = shared_from_this();
        if (!currentAccount_ || currentAccount_->primaryKey() == openProfileKey()) {
            runBluetootchSync();
        } else {
            makeCurrentAccountLast();
            if (const auto shell = runningShell())
                shell->reloadAccountForRunSync();
            popOrDismiss(*this);
        }
        break;
    }
    }
}

void ProfileViewController::accessoryButtonClick(platform::Button&,
                                                 std::optional<platform::IndexPath>) {
    // This screen has one detail button, on the profile row, so the path is not needed to tell
    // what was tapped.
    openProfileButtonClick();
}

} // namespace ledrix
