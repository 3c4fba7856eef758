#include "shell/shell_screens.h"

#include "store/text_lookup.h"

#include "platform/graphics/image.h"
#include "platform/uikit/tab_bar_item.h"

#include <mutex>

namespace ledrix {
namespace {

std::mutex& screensMutex() {
    static std::mutex mutex;
    return mutex;
}

ShellScreens& registeredScreens() {
    static ShellScreens screens;
    return screens;
}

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
        screens.profile = placeholder("ProfileViewController", "AccountTitle", "");
    if (!screens.exportList)
        screens.exportList = placeholder("ExportListViewController", "ExportPageTitle", "");
    if (!screens.ofxMain)
        screens.ofxMain = [] { return std::make_shared<StatementImportPlaceholder>(); };
    if (!screens.about)
        screens.about = placeholder("AboutViewController", "AboutButtonTitle", "");
    if (!screens.profileList)
        screens.profileList = placeholder("ProfileListViewController", "AccountTitle", "");
    if (!screens.forgotPassword)
        screens.forgotPassword = placeholder("ForgotPasswordViewController", "ForgotPassword", "");
    if (!screens.profileList)
        screens.profileList = placeholder("ProfileListViewController", "AccountTitle", "");
    if (!screens.forgotPassword)
        screens.forgotPassword = placeholder("ForgotPasswordViewController", "ForgotPassword", "");
    return screens;
}

void setShellScreens(ShellScreens screens) {
    const std::lock_guard lock(screensMutex());
    registeredScreens() = std::move(screens);
}

TabPlaceholderViewController::TabPlaceholderViewController(std::string role, std::string titleKey,
                                                           std::string imageName)
    : UIBaseTableViewController(0, 0), role_(std::move(role)), titleKey_(std::move(titleKey)) {
    setTitleText(localizedString(titleKey_));
    setHidesBottomBarWhenPushed(false);
    if (!imageName.empty())
        setTabBarItem(std::make_shared<platform::TabBarItem>(
            localizedString(titleKey_), platform::Image::imageNamed(imageName + ".png"), 0));
}

void TabPlaceholderViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    setTitleText(localizedString(titleKey_));
}

StatementImportPlaceholder::StatementImportPlaceholder()
    : TabPlaceholderViewController("OfxMainViewController", "OfxTitle", "") {}

} // namespace ledrix
