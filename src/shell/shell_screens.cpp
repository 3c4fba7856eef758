/*
 * Keeps the registered screen makers and profile cloud functions and hands out copies whose empty
 * slots are filled with defaults. The setters replace a whole set, the getters copy it, and one
 * mutex guards both sets. Defaults go into the copy after the lock is released, so reading does
 * not alter what is registered. Each call of a default maker builds a new screen; for many slots
 * that is a placeholder with little more than a title.
 */
#include "shell/shell_screens.h"

#include "shell/information_screens.h"
#include "shell/password_screens.h"
#include "shell/profile_screens.h"

#include "store/account_data_provider.h"

#include "store/text_lookup.h"

#include "platform/graphics/image.h"
#include "platform/services/cloud_container.h"
#include "platform/uikit/tab_bar_item.h"

#include <mutex>

namespace ledrix {
namespace {

// A local static is built at its first use, so code that registers during static initialisation
// finds the mutex and both sets ready.
std::mutex& screensMutex() {
    static std::mutex mutex;
    return mutex;
}

ShellScreens& registeredScreens() {
    static ShellScreens screens;
    return screens;
}

ProfileCloud& registeredCloud() {
    static ProfileCloud cloud;
    return cloud;
}

// The strings are captured by value because the maker outlives this call, and each call of the
// maker builds a separate controller.
ScreenMaker placeholder(std::string role, std::string titleKey, std::string imageName) {
    return [role, titleKey, imageName] {
        return std::make_shared<TabPlaceholderViewController>(role, titleKey, imageName);
    };
}

} // namespace

ShellScreens shellScreens() {
    ShellScreens screens;
    {
        const std::lock_guard lock(screensMutex());
        screens = registeredScreens();
    }
    // afterProfileOpen is the one slot not filled here; a caller must test it first, since calling
    // an empty std::function throws std::bad_function_call.
    if (!screens.bills)
        screens.bills = placeholder("BillsViewController", "TransactionsPageTitle", "transactions");
    if (!screens.balanceList)
        screens.balanceList =
            placeholder("BalanceListViewController", "BalancePageTitle", "balance");
    if (!screens.budgetList)
        screens.budgetList =
            placeholder("BudgetListViewController", "InOutcomePageTitle", "budget");
    if (!screens.reports)
        screens.reports = placeholder("ReportsViewController", "ReportsPageTitle", "report");
    if (!screens.profile)
        screens.profile = [] { return std::make_shared<ProfileViewController>(); };
    if (!screens.exportList)
        screens.exportList = placeholder("ExportListViewController", "ExportPageTitle", "");
    if (!screens.ofxMain)
        screens.ofxMain = [] { return std::make_shared<StatementImportPlaceholder>(); };
    if (!screens.about)
        screens.about = [] { return std::make_shared<AboutViewController>(); };
    if (!screens.profileList)
        screens.profileList = [] {
            // The current profile is looked up when the screen is made, not when the set is
            // fetched; without an app or provider the list is made with null.
            const auto app = ZembraLedrixAppDelegate::appDelegate();
            const auto& profiles = app ? app->accountProvider() : nullptr;
            return std::make_shared<ProfileListViewController>(profiles ? profiles->lastAccount()
                                                                        : nullptr);
        };
    if (!screens.forgotPassword)
        screens.forgotPassword = [] { return std::make_shared<ForgotPasswordViewController>(); };
    if (!screens.backupList)
        screens.backupList = [](std::shared_ptr<UserAccount>) {
            return std::make_shared<TabPlaceholderViewController>("BackupListViewController",
                                                                  "BackupDialogTitle", "");
        };
    if (!screens.synchronization)
        screens.synchronization =
            placeholder("SynchronizationViewController", "SyncLabelTitle", "");
    if (!screens.profileEditor)
        screens.profileEditor = [](std::shared_ptr<UserAccount> profile, bool isLast) {
            return std::make_shared<PINViewController>(std::move(profile), isLast);
        };
    return screens;
}

ProfileCloud profileCloud() {
    ProfileCloud cloud;
    {
        const std::lock_guard lock(screensMutex());
        cloud = registeredCloud();
    }
    if (!cloud.iCloudAvalible)
        cloud.iCloudAvalible = [] {
            const auto container = platform::CloudContainer::defaultContainer();
            return container && container->isAvailable();
        };
    if (!cloud.startiCloudIfNeed)
        cloud.startiCloudIfNeed = [] {};
    if (!cloud.iCloudStatusText)
        cloud.iCloudStatusText = [] { return std::string(); };
    return cloud;
}

void setProfileCloud(ProfileCloud cloud) {
    const std::lock_guard lock(screensMutex());
    registeredCloud() = std::move(cloud);
}

// The whole set is replaced, so a caller that wants to change one maker starts from
// shellScreens(). The lock covers only this assignment, not the caller's reading before it.
void setShellScreens(ShellScreens screens) {
    const std::lock_guard lock(screensMutex());
    registeredScreens() = std::move(screens);
}

TabPlaceholderViewController::TabPlaceholderViewController(std::string role, std::string titleKey,
                                                           std::string imageName)
    : UIBaseTableViewController(0, 0), role_(std::move(role)), titleKey_(std::move(titleKey)) {
    // Uses the member because the parameter titleKey has been moved from by now.
    setTitleText(localizedString(titleKey_));
    setHidesBottomBarWhenPushed(false);
    // With an image name such as "budget" the tab picture is "budget.png"; an empty name leaves
    // the tab item unset.
    if (!imageName.empty())
        setTabBarItem(std::make_shared<platform::TabBarItem>(
            localizedString(titleKey_), platform::Image::imageNamed(imageName + ".png"), 0));
}

void TabPlaceholderViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The title is looked up again because the language may have changed since construction.
    setTitleText(localizedString(titleKey_));
}

StatementImportPlaceholder::StatementImportPlaceholder()
    : TabPlaceholderViewController("OfxMainViewController", "OfxTitle", "") {}

} // namespace ledrix
