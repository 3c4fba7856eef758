// The screens the shell shows but does not own: the four tab screens other than More and the
// screens the More tab opens. Their folders register makers for them at start-up (setShellScreens);
// a screen nobody registered is a placeholder with its title, its tab picture and an empty list.
//
//   ShellScreens screens = shellScreens();
//   screens.bills = [] { return std::make_shared<BillsViewController>(); };
//   setShellScreens(std::move(screens));
#pragma once

#include "ui/base_view_controller.h"

#include <functional>
#include <memory>
#include <string>

namespace ledrix {

class UserAccount;

using ScreenMaker = std::function<std::shared_ptr<platform::ViewController>()>;

// The statement import screen as the More tab drives it: it opens the screen of a handed-over file.
class StatementImportScreen {
public:
    virtual ~StatementImportScreen() = default;
    virtual void showThisFile(const std::string& fileName) = 0;
};

// The profile screen as the More tab drives it after a reload for device synchronisation.
class ProfileScreen {
public:
    virtual ~ProfileScreen() = default;
    virtual void runBluetootchSync() = 0;
};

struct ShellScreens {
    ScreenMaker bills;       // tab 0, "TransactionsPageTitle"
    ScreenMaker balanceList; // tab 1, "BalancePageTitle"
    ScreenMaker budgetList;  // tab 2, "InOutcomePageTitle"
    ScreenMaker reports;     // tab 3, "ReportsPageTitle"
    ScreenMaker profile;     // the More tab's entries
    ScreenMaker exportList;
    ScreenMaker ofxMain; // answers StatementImportScreen once built
    ScreenMaker about;
    // The profile list of the login screen, for its current profile; it hands the chosen
    // profile back through baseViewControllerItemSelected.
    ScreenMaker profileList;
    // The password recovery of the login screen; it hands the profile back once its password
    // was cleared.
    ScreenMaker forgotPassword;
    // The profile screen's rows: the backups (created of the profile the screen shows) and the
    // device synchronisation.
    std::function<std::shared_ptr<platform::ViewController>(std::shared_ptr<UserAccount> profile)>
        backupList;
    ScreenMaker synchronization;
    // Called once the interface of an opened profile is up; the device synchronisation tidies
    // and tells of an exchange that was cut short.
    std::function<void()> afterProfileOpen;
    // The profile editor (new profile when `profile` is empty).
    std::function<std::shared_ptr<platform::ViewController>(std::shared_ptr<UserAccount> profile,
                                                            bool isLast)>
        profileEditor;
};

// The profiles' cloud as the profile screen shows it. The cloud synchronisation of profiles
// registers its own at start-up; until then the cloud is available when its folder is, the
// status line is empty and starting does nothing.
struct ProfileCloud {
    std::function<bool()> iCloudAvalible;
    std::function<void()> startiCloudIfNeed;
    std::function<std::string()> iCloudStatusText;
};
ProfileCloud profileCloud();
void setProfileCloud(ProfileCloud cloud);

// The registered makers, each filled with its placeholder where none was registered.
ShellScreens shellScreens();
void setShellScreens(ShellScreens screens);

// A screen that is not built yet: the base screen with its title, its tab picture and an empty
// list. `role` names the screen it stands for (the dump shows it).
class TabPlaceholderViewController : public UIBaseTableViewController {
public:
    TabPlaceholderViewController(std::string role, std::string titleKey, std::string imageName);

    const std::string& role() const { return role_; }
    void viewDidLoad() override;

private:
    std::string role_;
    std::string titleKey_;
};

// The import placeholder remembers the files handed to it.
class StatementImportPlaceholder : public TabPlaceholderViewController,
                                   public StatementImportScreen {
public:
    StatementImportPlaceholder();
    void showThisFile(const std::string& fileName) override { shownFiles.push_back(fileName); }
    std::vector<std::string> shownFiles;
};

} // namespace ledrix
