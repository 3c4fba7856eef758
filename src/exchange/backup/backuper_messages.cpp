// The backup engine's steps that talk to the user: the backup list creates a backup and restores
// one through them, behind the shared wait window and with the toolkit's alerts.
#include "exchange/backup/backuper.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/wait_view.h"

#include "store/account_data_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/uikit/application.h"

namespace ledrix {

namespace {

// Puts the arguments into the "%@" places of a localised format, in order.
std::string formatBackupMessage(const std::string& key, const std::vector<std::string>& values) {
    std::string text = localizedString(key);
    std::size_t from = 0;
    for (const auto& value : values) {
        const auto at = text.find("%@", from);
        // Values beyond the last place are dropped; places beyond the last value stay in the text
        // as "%@".
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        // Searching on after the inserted text keeps a "%@" inside a value from being filled by
        // the next one: "%@ on %@" with the values "%@" and "iPad" gives "%@ on iPad".
        from = at + value.size();
    }
    return text;
}

void hideBackupWaitWindow() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
}

} // namespace

// Hides the wait window but does not show it, so a caller that wants one must put it up first. The
// result is true when createBackup returns no failure.
bool Backuper::createBackupWithMessages(const UserAccount& profile) {
    const auto failure = createBackup(profile, false);
    // Hidden on both outcomes and before either alert, so that no alert comes up while the wait
    // window is still there.
    hideBackupWaitWindow();
    if (failure) {
        auto alert = std::make_shared<UICustomAlertView>(
            failure->name, failure->reason, std::weak_ptr<platform::AlertViewDelegate>(),
            localizedString("OkButtonTitle"));
        alert->show();
        return false;
    }
    Messager::showAlertWihTitle("", localizedString("BackupCreationSuccess"));
    return true;
}

// Restores nothing itself: it asks the question and returns the alert already shown, with the
// answer left to the delegate. A null result means the password was refused and the user has been
// told.
std::shared_ptr<platform::AlertView> Backuper::checkPasswordBackupAndSetInputPassword(
    BackupFileInfo& info, const std::string& password,
    std::weak_ptr<platform::AlertViewDelegate> delegate) {
    if (!info.correctInputPassword(password)) {
        Messager::showErrorAlertWihMessage(localizedString("ErrorLoginMessage"));
        return nullptr;
    }
    // Stored only once accepted, so the caller's info carries the password on to the later
    // restore.
    info.inputPassword = password;
    auto alert = std::make_shared<UICustomAlertView>(
        std::nullopt, restoreBackupMessageWithBackup(info), std::move(delegate),
        localizedString("NoButtonTitle"),
        std::vector<std::string>{localizedString("YesButtonTitle")});
    alert->setTag(kRestoreQuestionTag);
    alert->setAccessibilityLabel("Restore backup");
    alert->show();
    return alert;
}

std::string Backuper::restoreBackupMessageWithBackup(const BackupFileInfo& info) {
    const std::string name = info.accountName.value_or("");
    const auto profiles = BaseSettingsHandler::profilesStore();
    const auto logic = profiles ? profiles->accountLogic() : nullptr;
    // A missing store, logic, key or profile all count as no existing profile; the order of the
    // tests guards each dereference.
    const bool profileExists =
        logic && info.accountPrimaryKey && logic->getProfile(*info.accountPrimaryKey);
    if (!profileExists)
        return formatBackupMessage("ReplaceSelectProfileWithProfile", {name});
    if (BaseSettingsHandler::useiCloud())
        return formatBackupMessage(
            "ReplaceAccountMessageWithProfilesNameiCloudOn",
            {name, platform::Application::sharedApplication().deviceModel()});
    return formatBackupMessage("ReplaceAccountMessageWithProfilesName", {name});
}

// Shows no alert on failure; the caller learns of it only from the result.
bool Backuper::restoreBackupWithWaitWindow(const BackupFileInfo& info) {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(kWaitViewTypeRestoreBackup);
    const bool restored = restoreBackup(info);
    hideBackupWaitWindow();
    return restored;
}

} // namespace ledrix
