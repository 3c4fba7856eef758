// The profile screens. The profile screen (ProfileViewController, from the More tab) shows the
// profile in use and four rows: the profile (choose another, or edit it), the cloud switch with its
// status, the backups and device synchronisation. The profile list (ProfileListViewController,
// from the profile screen or the login screen) lists every profile, marks the chosen one as last
// used and hands it to whoever opened it. Switching the open profile goes through the application
// delegate, which rebuilds the interface on the new one.
#pragma once

#include "shell/shell_screens.h"

#include "ui/app_delegate.h"
#include "ui/base_view_controller.h"

#include <memory>
#include <vector>

namespace platform {
class ActivityIndicatorView;
class Label;
class View;
} // namespace platform

namespace ledrix {

class ItemTableViewCell;
class UIImageTableViewCell;
class UserAccount;
class UserAccountSyncLogic;

// A profile row: its name (bold for the chosen profile) and, while the cloud still downloads the
// profile, a spinning indicator instead of the detail button.
class AccountTableViewCell : public UIBaseTableViewCell {
public:
    explicit AccountTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const {
        return activityView_;
    }
    void setItem(std::shared_ptr<BaseObject> item) override;
    void layoutSubviews() override;
    std::string className() const override { return "AccountTableViewCell"; }

private:
    std::shared_ptr<platform::Label> nameLabel_;
    std::shared_ptr<platform::ActivityIndicatorView> activityView_;
};

class ProfileListViewController : public UIBaseTableViewController {
public:
    static constexpr double kRowHeight = 47;

    explicit ProfileListViewController(std::shared_ptr<UserAccount> lastAccountChange);

    const std::vector<std::shared_ptr<UserAccount>>& accountArray() const { return accountArray_; }
    const std::shared_ptr<UserAccount>& lastAccountChange() const { return lastAccountChange_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void loadData();
    void addButtonClick();
    void closeButtonClick();
    bool saveLastAccountIfNeed();

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        return static_cast<int>(accountArray_.size());
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

private:
    std::shared_ptr<UserAccountSyncLogic> logic() const;
    void observeLogic();

    std::shared_ptr<UserAccount> lastAccountChange_;
    std::vector<std::shared_ptr<UserAccount>> accountArray_;
};

class ProfileViewController : public UIBaseTableViewController,
                              public UIBaseViewControllerDelegate,
                              public ShowiCloudIndicatorDelegate,
                              public ProfileScreen {
public:
    static constexpr double kRowHeight = 47;

    ProfileViewController();
    ~ProfileViewController() override;

    const std::shared_ptr<UserAccount>& currentAccount() const { return currentAccount_; }
    void setCurrentAccount(std::shared_ptr<UserAccount> profile);
    const std::shared_ptr<UIImageTableViewCell>& profileCell() const { return profileCell_; }
    const std::shared_ptr<ItemTableViewCell>& iCloudCell() const { return iCloudCell_; }
    const std::shared_ptr<UIImageTableViewCell>& backupCell() const { return backupCell_; }
    const std::shared_ptr<UIImageTableViewCell>& bluetoothCell() const { return bluetoothCell_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void closeButtonClick();
    void openProfileButtonClick();
    void iCloudChange();
    void updateData();
    void runBluetootchSync() override;
    void reloadSyncIndicator() override;
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 4; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView&,
                                                                    int section) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::TableView&,
                                                            int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

private:
    std::shared_ptr<UserAccountSyncLogic> logic() const;
    // Makes the shown profile the last used one; false when it already is the open one.
    bool makeCurrentAccountLast();

    std::shared_ptr<UserAccount> currentAccount_;
    std::shared_ptr<UIImageTableViewCell> profileCell_;
    std::shared_ptr<ItemTableViewCell> iCloudCell_;
    std::shared_ptr<UIImageTableViewCell> backupCell_;
    std::shared_ptr<UIImageTableViewCell> bluetoothCell_;
    std::shared_ptr<platform::View> profileInfoView_;
    bool indicatorShown_ = false;
};

} // namespace ledrix
