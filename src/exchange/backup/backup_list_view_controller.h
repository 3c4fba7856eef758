// The backup list of a profile: every backup file of the documents folder, newest first, with its
// date, size and automatic mark. The add button backs the profile up (after its password when it
// has one); a row restores its backup (after the backup's password and the engine's question); the
// delete control removes a backup file (after its password, or a confirmation). The list is read
// again on every appearance, every 60 s while shown, whenever the application becomes active
// ("iTunesUpdateDataNotification"), and after a creation or a deletion, so files copied into the
// documents folder from outside show up by themselves; a help panel says how to place them.
//
//   auto list = std::make_shared<BackupListViewController>(profileScreen->currentAccount());
//   navigationController()->pushViewController(list, true);
//
// The screen does no file work itself: Backuper creates, lists, checks and restores. A wrong
// password never reaches the engine: the prompt is asked again after "ErrorLoginMessage".
// After a successful restore the screen leaves its stack at once and only then asks the
// application delegate to rebuild the interface; nothing of the screen runs after that.
#pragma once

#include "exchange/backup/backup_file_info.h"

#include "ui/base_view_controller.h"

#include "platform/uikit/alert_view.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Label;
class Timer;
struct Notification;
} // namespace platform

namespace ledrix {

class UIHelpView;
class UserAccount;

class BackupListViewController : public UIBaseTableViewController,
                                 public platform::AlertViewDelegate {
public:
    // The alerts of the screen, told apart by their tags (the engine's restore question is
    // Backuper::kRestoreQuestionTag).
    enum AlertTag {
        kCreatePasswordTag = 666,
        kCreatePasswordErrorTag = 555,
        kDeleteConfirmationTag = 444,
        kDeletePasswordTag = 333,
        kDeletePasswordErrorTag = 222,
        kRestorePasswordTag = 999,
        kRestorePasswordErrorTag = 777,
    };
    static constexpr double kRowHeight = 47;
    static constexpr double kReloadInterval = 60;
    // The pause that lets the wait window show before the engine blocks the main thread.
    static constexpr double kWorkDelay = 0.01;

    explicit BackupListViewController(std::shared_ptr<UserAccount> currentAccount);
    ~BackupListViewController() override;

    const std::shared_ptr<UserAccount>& currentAccount() const { return currentAccount_; }
    const std::vector<BackupFileInfo>& backupFileInfoList() const { return backupFileInfoList_; }
    const std::optional<BackupFileInfo>& restoreInfo() const { return restoreInfo_; }
    const std::optional<BackupFileInfo>& deleteInfo() const { return deleteInfo_; }
    const std::shared_ptr<UIHelpView>& helpView() const { return helpView_; }
    const std::shared_ptr<platform::Button>& infoButton() const { return infoButton_; }
    const std::shared_ptr<platform::Label>& noDataLabel() const { return noDataLabel_; }
    bool isReloadTimerRunning() const;
    // The alert the screen showed last (its own or the engine's restore question) while it is
    // up.
    std::shared_ptr<platform::AlertView> shownAlert() const { return shownAlert_.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void loadArray();
    void addButtonClick();
    void restoreButtonClick(BackupFileInfo info);
    void createBackup();
    void restoreBackup(const BackupFileInfo& info);
    void deleteBackup();
    void showCreateAlert(const std::shared_ptr<UserAccount>& profile);
    void showDeleteAlert();
    void showDeletePasswordAlert();
    void showRestoreAlert();
    void showIncorrectPasswordAlertWithTag(int tag);
    void iTunesButtonClick();
    void closeHelp();

    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return true;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView& table,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& path) override;

private:
    std::shared_ptr<BackupListViewController> self();
    // Runs an operation of the screen after `delay`, while the screen still exists.
    void runLater(double delay, std::function<void(BackupListViewController&)> action);
    void startCreation();
    void startRestore();
    void showPasswordPrompt(int tag, const std::string& message, const std::string& button);
    void applicationBecameActive(const platform::Notification&);

    std::shared_ptr<UserAccount> currentAccount_;
    bool firstLoad_ = true;
    std::shared_ptr<UIHelpView> helpView_;
    std::shared_ptr<platform::Button> infoButton_;
    // "NoData" over the empty list.
    std::shared_ptr<platform::Label> noDataLabel_;
    std::vector<BackupFileInfo> backupFileInfoList_;
    std::shared_ptr<platform::Timer> timer_;
    std::optional<BackupFileInfo> restoreInfo_;
    std::optional<BackupFileInfo> deleteInfo_;
    std::weak_ptr<platform::AlertView> shownAlert_;
};

// Start-up registration with the shell: the profile screen's backup row opens the list.
void registerBackupScreens();

} // namespace ledrix
