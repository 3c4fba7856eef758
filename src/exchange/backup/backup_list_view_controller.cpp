/*
 * Shows the backups that Backuper finds in a table and lets the user create, restore and delete
 * them. The list is read again when the screen appears, on a repeating timer while it shows, when
 * the application becomes active and after an operation. A chosen backup is copied into
 * restoreInfo_ or deleteInfo_ before an alert opens, and the alert's tag leads the answer back
 * into alertViewClickedButtonAtIndex, which takes the next step. Creating and restoring put up the
 * wait window first and do the work a moment later through runLater.
 */
#include "exchange/backup/backup_list_view_controller.h"

#include "exchange/backup/backuper.h"

#include "shell/shell_app_delegate.h"
#include "shell/shell_screens.h"

#include "ui/custom_alert_view.h"
#include "ui/help_view.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "store/text_lookup.h"
#include "store/user_account.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "platform/graphics/font.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <cmath>

namespace ledrix {

namespace {

// Notifications are matched by this text, so it must stay equal to the name the sender posts.
constexpr const char* kBackupListBecameActiveNotification = "iTunesUpdateDataNotification";
constexpr const char* kBackupCellIdentifier = "BackupFileInfoTableViewCell";
constexpr double kHelpFadeSeconds = 0.1;

} // namespace

BackupListViewController::BackupListViewController(std::shared_ptr<UserAccount> currentAccount)
    : UIBaseTableViewController(1, 0), currentAccount_(std::move(currentAccount)) {
    setTitleText(localizedString("BackupDialogTitle") + " / " +
                 localizedString("RestoreBackupDialogTitle"));
    setHidesBottomBarWhenPushed(true);
}

// viewWillDisappear normally ends the timer; this covers a screen destroyed while its timer still
// runs.
BackupListViewController::~BackupListViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (timer_)
        timer_->invalidate();
}

// Needs an object already owned by a shared_ptr, so it cannot serve the constructor or the
// destructor. The cast is unchecked because the object is known to be of this class.
std::shared_ptr<BackupListViewController> BackupListViewController::self() {
    return std::static_pointer_cast<BackupListViewController>(sharedFromThis());
}

// Runs the action on this screen after the delay. The pending step holds the screen weakly, so it
// does not prolong its life, and the action is skipped if the screen is gone by then.
void BackupListViewController::runLater(double delay,
                                        std::function<void(BackupListViewController&)> action) {
    const std::weak_ptr<BackupListViewController> weakSelf = self();
    platform::performAfterDelay(this, "backupListStep", delay,
                                [weakSelf, action = std::move(action)] {
                                    if (const auto screen = weakSelf.lock())
                                        action(*screen);
                                });
}

bool BackupListViewController::isReloadTimerRunning() const {
    return timer_ && timer_->isValid();
}

// --- Building and showing ----------------------------------------------------------------------

void BackupListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const std::weak_ptr<BackupListViewController> weakSelf = self();
    // Wraps a member function without parameters as a button action. The weak reference matters
    // because the screen's own views store these actions: a strong one would form a cycle and the
    // screen would never be freed.
    const auto step = [weakSelf](void (BackupListViewController::*action)()) {
        return [weakSelf, action](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                ((*screen).*action)();
        };
    };

    auto add = UIConfiguration::addButtonWithFrame({253, 7, 60, 37}, true);
    add->addAction(step(&BackupListViewController::addButtonClick),
                   platform::ControlEventTouchUpInside, this);
    setRightButton(add);

    // The table stays in editing mode so that rows offer deletion. Rows ignore taps in that mode
    // unless selection is allowed too, and a tap is what starts a restore.
    tableView()->setAllowsSelectionDuringEditing(true);
    tableView()->setEditing(true);

    const platform::Rect bounds = view()->bounds();
    infoButton_ = platform::Button::buttonWithType(platform::ButtonType::InfoLight);
    infoButton_->setFrame({290, bounds.size.height - 28, 20, 20});
    infoButton_->addAction(step(&BackupListViewController::iTunesButtonClick),
                           platform::ControlEventTouchUpInside, this);
    view()->addSubview(infoButton_);

    noDataLabel_ = std::make_shared<platform::Label>();
    noDataLabel_->setBackgroundColor(platform::Color::clearColor());
    noDataLabel_->setText(localizedString("NoData"));
    noDataLabel_->setFont(platform::Font::boldSystemFontOfSize(22));
    noDataLabel_->setTextAlignment(platform::TextAlignment::Center);
    noDataLabel_->setTextColor(UIConfiguration::titleStringShadowColor());
    noDataLabel_->setShadowColor(UIConfiguration::titleStringColor());
    noDataLabel_->setShadowOffset({1, 1});
    noDataLabel_->setAlpha(0.7);
    // Stays hidden until loadArray finds the list empty.
    noDataLabel_->setHidden(true);
    // Measured after the text and font are set, since the frame below is computed from this size.
    const platform::Size text = platform::sizeWithFont(noDataLabel_->text(), noDataLabel_->font());
    // Half the text width but the whole text height is subtracted, so the label is centred across
    // and its bottom edge lies on the middle line. In a view 320 by 480, a text of 90 by 27 starts
    // at x 115 and y 213. Rounding keeps the position on whole points, and ceil keeps the text
    // from being cut.
    noDataLabel_->setFrame({std::round(bounds.size.width / 2 - text.width / 2),
                            std::round(bounds.size.height / 2 - text.height), std::ceil(text.width),
                            std::ceil(text.height)});
    view()->addSubview(noDataLabel_);

    helpView_ = std::make_shared<UIHelpView>(
        bounds, platform::Rect{20, 20, bounds.size.width - 40, bounds.size.height - 40});
    helpView_->setText(localizedString("iTunesImportHelpText"));
    helpView_->addCloseTarget(step(&BackupListViewController::closeHelp),
                              platform::ControlEventTouchUpInside, this);
    // Transparent as well as hidden, so the first opening has an alpha of 0 to fade in from.
    helpView_->setAlpha(0);
    helpView_->setHidden(true);
    view()->addSubview(helpView_);

    platform::NotificationCenter::defaultCenter().addObserver(
        self(), &BackupListViewController::applicationBecameActive,
        kBackupListBecameActiveNotification);
}

void BackupListViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    loadArray();
    // The help opens by itself once, at the first appearance with an empty list. The flag is not
    // cleared while backups exist, so a screen that first showed some can still open the help on a
    // later appearance.
    if (firstLoad_ && backupFileInfoList_.empty()) {
        firstLoad_ = false;
        iTunesButtonClick();
    }
    // A second appearance without a disappearance between them finds the timer set and does not
    // start another. The callback holds the screen weakly and ends the timer itself once the
    // screen is gone.
    if (!timer_) {
        const std::weak_ptr<BackupListViewController> weakSelf = self();
        timer_ = platform::Timer::scheduledTimer(kReloadInterval, true,
                                                 [weakSelf](platform::Timer& timer) {
                                                     if (const auto screen = weakSelf.lock())
                                                         screen->loadArray();
                                                     else
                                                         timer.invalidate();
                                                 });
    }
}

void BackupListViewController::viewWillDisappear(bool animated) {
    UIBaseTableViewController::viewWillDisappear(animated);
    if (timer_) {
        if (timer_->isValid())
            timer_->invalidate();
        // The pointer must be cleared too: viewWillAppear tests the pointer, not whether the timer
        // is valid, and would otherwise leave the list without periodic reloads on return.
        timer_.reset();
    }
}

void BackupListViewController::applicationBecameActive(const platform::Notification&) {
    loadArray();
}

// Replaces the list whole, so a row number from before the call may mean another backup
// afterwards. The timer can cause this while an alert is open, which is why the alerts work on
// copies and not on rows. The null checks allow a call before the views are built.
void BackupListViewController::loadArray() {
    backupFileInfoList_ = Backuper::getBackupFileInfoList();
    if (tableView())
        tableView()->reloadData();
    if (noDataLabel_)
        noDataLabel_->setHidden(!backupFileInfoList_.empty());
}

// --- Table ---------------------------------------------------------------------------------------

int BackupListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    return static_cast<int>(backupFileInfoList_.size());
}

std::shared_ptr<platform::TableViewCell>
BackupListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) {
    // Gives null both when no cell is waiting for reuse and when the waiting one is of another
    // class; a new cell is made in either case.
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier(kBackupCellIdentifier));
    if (!cell) {
        cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Subtitle,
                                                     kBackupCellIdentifier);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        // The automatic mark makes the longest line; it shrinks rather than lose the mark.
        cell->detailTextLabel()->setFont(platform::Font::systemFontOfSize(13));
        cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->detailTextLabel()->setMinimumFontSize(10);
    }
    // The text and colours are set on reused cells as well as new ones, because a reused cell
    // still carries those of the row it showed before.
    if (path.row >= 0 && path.row < static_cast<int>(backupFileInfoList_.size())) {
        const BackupFileInfo& info = backupFileInfoList_[static_cast<std::size_t>(path.row)];
        cell->textLabel()->setText(info.accountName.value_or(""));
        cell->textLabel()->setTextColor(UIConfiguration::systemWhiteColor());
        cell->detailTextLabel()->setText(info.detailString());
        cell->detailTextLabel()->setTextColor(UIConfiguration::systemBraunColor());
    }
    customizeCell(*cell, path);
    return cell;
}

void BackupListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int>(backupFileInfoList_.size()))
        return;
    // The parameter is taken by value, so the chosen backup survives a reload that replaces the
    // list.
    restoreButtonClick(backupFileInfoList_[static_cast<std::size_t>(path.row)]);
}

void BackupListViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle style,
    const platform::IndexPath& path) {
    // Rejects other editing styles and rows outside the current list before the row is used as an
    // index.
    if (style != platform::TableViewCellEditingStyle::Delete || path.row < 0 ||
        path.row >= static_cast<int>(backupFileInfoList_.size()))
        return;
    // A copy, since the list may be reloaded before the alert is answered. If row 2 is chosen and
    // a newer backup then moves it to row 3, the answer still concerns the chosen one.
    deleteInfo_ = backupFileInfoList_[static_cast<std::size_t>(path.row)];
    if (deleteInfo_->hasPassword())
        showDeletePasswordAlert();
    else
        showDeleteAlert();
}

// --- Creating, restoring, deleting ---------------------------------------------------------------

void BackupListViewController::addButtonClick() {
    // A profile with a password must confirm it first; the check is made when the prompt is
    // answered. Without a password, or without a profile, creation starts at once.
    if (currentAccount_ && currentAccount_->hasPassword())
        showCreateAlert(currentAccount_);
    else
        startCreation();
}

void BackupListViewController::startCreation() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(kWaitViewTypeCreateBackup);
    // Backuper's work blocks the main thread, so it is put off until the run loop has had a turn
    // to draw the wait window. Called directly, it would finish before the window was seen.
    runLater(kWorkDelay, &BackupListViewController::createBackup);
}

void BackupListViewController::createBackup() {
    // Without a profile there is nothing to back up, and the wait window put up by startCreation
    // is taken down here.
    if (currentAccount_)
        Backuper::createBackupWithMessages(*currentAccount_);
    else if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
    loadArray();
}

void BackupListViewController::restoreButtonClick(BackupFileInfo info) {
    restoreInfo_ = std::move(info);
    if (restoreInfo_->hasPassword()) {
        showRestoreAlert();
        return;
    }
    // A backup without a password goes through the same check with an empty text, so both ways
    // continue with the alert that Backuper returns. This screen is passed as its delegate and
    // receives the answer under kRestoreQuestionTag.
    shownAlert_ = Backuper::checkPasswordBackupAndSetInputPassword(*restoreInfo_, "", self());
}

void BackupListViewController::startRestore() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(kWaitViewTypeRestoreBackup);
    runLater(kWorkDelay, [](BackupListViewController& screen) {
        // Looked up when the step runs, not captured earlier, so it is tested again after the
        // delay.
        if (screen.restoreInfo_)
            screen.restoreBackup(*screen.restoreInfo_);
    });
}

// The reference points into this screen's own restoreInfo_, which must therefore not be reset or
// replaced while this runs.
void BackupListViewController::restoreBackup(const BackupFileInfo& info) {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const bool restored =
        Backuper::restoreBackupWithEditAccount(info, info.inputPassword.value_or(""));
    // Comes before the result is looked at, so the wait window goes away after a failure as well
    // as a success.
    if (app)
        app->hideWaitWindow();
    if (!restored) {
        loadArray();
        return;
    }
    // The application delegate tears the whole interface down and builds it again on the
    // restored profile; this screen leaves its stack first, so nothing of it is shown or
    // called once the rebuild has begun.
    const auto keep = self();
    // The navigation stack may hold the last other reference to this screen; `keep` holds it until
    // the function returns. No animation, so the screen is off the stack before the rebuild
    // starts.
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(false);
    // The cast also gives null when there is no delegate, and then no rebuild is started.
    if (const auto shell = std::dynamic_pointer_cast<ShellAppDelegate>(app))
        shell->restoreBackup();
}

void BackupListViewController::deleteBackup() {
    // A description without a file name removes nothing, but the list is still reloaded and the
    // pending choice cleared.
    if (deleteInfo_ && deleteInfo_->fileName) {
        auto& files = platform::FileManager::defaultManager();
        const std::string path =
            platform::appendingPathComponent(Backuper::backupPath(), *deleteInfo_->fileName);
        // The file may have disappeared while the alert was open; the removal is then skipped and
        // the reload drops its row.
        if (files.fileExistsAtPath(path))
            files.removeItemAtPath(path);
    }
    loadArray();
    deleteInfo_.reset();
}

// --- Alerts --------------------------------------------------------------------------------------

void BackupListViewController::showPasswordPrompt(int tag, const std::string& message,
                                                  const std::string& button) {
    auto alert = std::make_shared<UICustomAlertView>(std::nullopt, message, self(),
                                                     localizedString("CancelButtonTitle"),
                                                     std::vector<std::string>{button});
    alert->setAlertViewStyle(platform::AlertViewStyle::SecureTextInput);
    alert->setPlaceholder(localizedString("AccountPasswordPlaceholder"));
    alert->setAccessibilityLabel(localizedString("AccountPasswordPlaceholder"));
    // One handler serves the alerts of this screen, and the tag is all that tells it which
    // question was answered.
    alert->setTag(tag);
    // Set before show, so the screen already owns the alert when it appears.
    shownAlert_ = alert;
    alert->show();
}

void BackupListViewController::showCreateAlert(const std::shared_ptr<UserAccount>& profile) {
    showPasswordPrompt(kCreatePasswordTag,
                       localizedString("CreateBackupAlertMessage") + ": " +
                           (profile ? profile->name() : std::string()),
                       localizedString("CreateBackupButtonTitle"));
}

void BackupListViewController::showDeletePasswordAlert() {
    showPasswordPrompt(kDeletePasswordTag,
                       localizedString("DeleteBackupMessage") + ": " +
                           (deleteInfo_ ? deleteInfo_->fileName.value_or("") : std::string()),
                       localizedString("DeleteShortButtonTitle"));
}

void BackupListViewController::showDeleteAlert() {
    auto alert = std::make_shared<UICustomAlertView>(
        std::nullopt,
        localizedString("DeleteBackupMessage") + ": " +
            (deleteInfo_ ? deleteInfo_->fileName.value_or("") : std::string()),
        self(), localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("DeleteShortButtonTitle")});
    alert->setTag(kDeleteConfirmationTag);
    shownAlert_ = alert;
    alert->show();
}

void BackupListViewController::showRestoreAlert() {
    showPasswordPrompt(kRestorePasswordTag,
                       localizedString("RestoreBackupButtonTitle") + ": " +
                           (restoreInfo_ ? restoreInfo_->accountName.value_or("") : std::string()),
                       localizedString("RestoreBackupButtonTitle"));
}

// The tag names the prompt to bring back: the handler opens that prompt again once this alert is
// closed, so the user can retry until cancelling.
void BackupListViewController::showIncorrectPasswordAlertWithTag(int tag) {
    auto alert =
        std::make_shared<UICustomAlertView>(std::nullopt, localizedString("ErrorLoginMessage"),
                                            self(), localizedString("OkButtonTitle"));
    alert->setTag(tag);
    shownAlert_ = alert;
    alert->show();
}

void BackupListViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                             int index) {
    // Keeps the screen alive to the end of the handler, whatever the steps below release.
    const auto keep = self();
    // Must come before the switch: several cases store the next alert in shownAlert_, and clearing
    // it afterwards would drop that one.
    shownAlert_.reset();
    const int tag = alert.tag();
    // Cancel has index 0 and the action button index 1. The alert for a wrong password has a
    // single button, so its cases below do not look at this value.
    const bool yes = index == 1;
    const std::string text = alert.textFieldText();
    switch (tag) {
    case kCreatePasswordTag:
        if (!yes)
            break;
        // Tests hasPassword again, because a profile without a password has nothing to compare and
        // goes straight on.
        if (currentAccount_ && currentAccount_->hasPassword() &&
            !currentAccount_->accountPasswordEqual(text))
            showIncorrectPasswordAlertWithTag(kCreatePasswordErrorTag);
        else
            startCreation();
        break;
    case kRestorePasswordTag:
        if (!yes || !restoreInfo_)
            break;
        // A correct password does not restore yet. Backuper's question is shown next, and the
        // restore starts when that is answered with yes.
        if (restoreInfo_->correctInputPassword(text))
            shownAlert_ =
                Backuper::checkPasswordBackupAndSetInputPassword(*restoreInfo_, text, self());
        else
            showIncorrectPasswordAlertWithTag(kRestorePasswordErrorTag);
        break;
    case kDeletePasswordTag:
        // After a cancel the backup stays, and the reload returns the row from its delete state to
        // its normal look.
        if (!yes)
            tableView()->reloadData();
        else if (deleteInfo_ && deleteInfo_->correctInputPassword(text))
            deleteBackup();
        else
            showIncorrectPasswordAlertWithTag(kDeletePasswordErrorTag);
        break;
    // This tag is defined by Backuper but shares the switch with the screen's own tags, so its
    // value must differ from theirs.
    case Backuper::kRestoreQuestionTag:
        if (yes)
            startRestore();
        break;
    case kDeleteConfirmationTag:
        if (yes)
            deleteBackup();
        else
            tableView()->reloadData();
        break;
    // The prompt the error belongs to comes back; the creation's is about the profile this
    // screen backs up, which need not be the last used one.
    case kCreatePasswordErrorTag:
        showCreateAlert(currentAccount_);
        break;
    case kRestorePasswordErrorTag:
        showRestoreAlert();
        break;
    case kDeletePasswordErrorTag:
        showDeletePasswordAlert();
        break;
    default:
        break;
    }
}

// --- Help ----------------------------------------------------------------------------------------

void BackupListViewController::iTunesButtonClick() {
    if (!helpView_)
        return;
    // Unhidden before the fade, since a hidden view is not drawn whatever its alpha.
    helpView_->setHidden(false);
    view()->bringSubviewToFront(helpView_.get());
    platform::View::animateWithDuration(kHelpFadeSeconds, 0,
                                        platform::ViewAnimationOptionCurveEaseInOut,
                                        [help = helpView_] { help->setAlpha(1); });
}

void BackupListViewController::closeHelp() {
    if (!helpView_)
        return;
    // The completion holds the help view weakly, so it does nothing if the view has been freed by
    // the time the fade ends.
    const std::weak_ptr<UIHelpView> weakHelp = helpView_;
    platform::View::animateWithDuration(
        kHelpFadeSeconds, 0, platform::ViewAnimationOptionCurveEaseInOut,
        [help = helpView_] { help->setAlpha(0); },
        [weakHelp](bool) {
            // If the help is opened again during the 0.1 second fade, its alpha is already back at
            // 1 when this runs, and hiding it would close what the user just asked for.
            if (const auto help = weakHelp.lock(); help && help->alpha() == 0)
                help->setHidden(true);
        });
}

// --- Registration --------------------------------------------------------------------------------

void registerBackupScreens() {
    // The whole set is read, one entry changed and the set written back, so screens registered by
    // other modules keep their entries. Starting from an empty ShellScreens would erase them.
    ShellScreens screens = shellScreens();
    screens.backupList = [](std::shared_ptr<UserAccount> profile) {
        return std::make_shared<BackupListViewController>(std::move(profile));
    };
    setShellScreens(std::move(screens));
}

} // namespace ledrix
