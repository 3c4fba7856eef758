/*
 * Fills two tables of callbacks, the data store's services and the rating prompt's host, with
 * lambdas that reach the shell's screens, counters and statistics. The lambdas that need the open
 * store or the tab bar look them up through the application delegate at each call, so they follow
 * whichever profile is open then. With no delegate, a transaction or account count comes out as 0
 * and no screen is presented.
 */
#include "shell/information_services.h"

#include "shell/information_screens.h"
#include "shell/rating_screens.h"
#include "shell/shell_screens.h"
#include "shell/usage_statistics.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"

#include "logic/accounts/balance_logic.h"
#include "logic/transactions/transaction_logic.h"

#include "store/balance.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/rating_prompt_host.h"
#include "store/settings_handler.h"
#include "store/transaction.h"

#include "platform/uikit/tab_bar_controller.h"

namespace ledrix {

namespace {

std::shared_ptr<DatabaseProvider> informationStore() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

void presentOverTabBar(const std::shared_ptr<platform::ViewController>& screen) {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    // The conditional yields a temporary shared_ptr, and binding it to a const reference keeps it
    // alive to the end of the function.
    const auto& tabs = app ? app->tabBarController() : nullptr;
    if (tabs)
        tabs->presentModalViewController(screen, true);
}

} // namespace

void showWhatsNewAlertIfNeed() {
    presentOverTabBar(std::make_shared<WhatsNewViewController>());
}

void showFirstRunAlert() {
    presentOverTabBar(std::make_shared<FirstRunViewController>());
}

void showGetLedrix() {
    if (ShellLinks::value(ShellLinks::kTabletEditionLink).empty() &&
        ShellLinks::value(ShellLinks::kDesktopEditionLink).empty())
        return;
    presentOverTabBar(std::make_shared<ProposalBuyOtherDeviceViewController>());
}

void installInformationServices() {
    // Starts from the table already installed and changes only some slots, so callbacks registered
    // by others survive. The edits are made on a local copy and count only once
    // setDataStoreServices is called below.
    DataStoreServices services = dataStoreServices();
    services.sendStatoraStatisticsDataIfNeed = [](DatabaseProvider& store) {
        UsageStatistics::sendStatoraStatisticsDataIfNeed(store);
    };
    services.showFirstRunAlert = [] { showFirstRunAlert(); };
    services.showWhatsNewAlertIfNeed = [] { showWhatsNewAlertIfNeed(); };
    services.countOfAppLoads = [] {
        return static_cast<long long>(BaseSettingsHandler::countOfAppLoads());
    };
    services.setCountOfAppLoads = [](long long count) {
        BaseSettingsHandler::setCountOfAppLoads(count);
    };
    services.incCountOfAppLoads = [] { BaseSettingsHandler::incCountOfAppLoads(); };
    // The first-run offer asks whether the cloud can be reached; until the cloud
    // synchronisation registers its own answer, the profiles' cloud gives it.
    if (!services.iCloudAvalible)
        services.iCloudAvalible = [] { return profileCloud().iCloudAvalible(); };
    setDataStoreServices(std::move(services));

    // Unlike the services above, the host starts default-constructed; a slot not assigned here is
    // handed over in its default state.
    RatingPromptHost host;
    host.transactionsCount = [] {
        const auto store = informationStore();
        const auto logic = store ? store->getLogicForType<Transaction>() : nullptr;
        return logic ? logic->getTransactionsCount() : 0;
    };
    host.liveAccountCount = [] {
        const auto store = informationStore();
        const auto logic = store ? store->getLogicForType<Balance>() : nullptr;
        int count = 0;
        // Adds up the balance counts of kinds 0 to 3, so counts of 2, 1, 0 and 1 give 4. The null
        // test sits in the loop condition: without a store the body never runs and the answer is
        // 0.
        for (std::int32_t kind = 0; logic && kind < 4; ++kind)
            count += logic->getStatisticBalanceCount(kind);
        return count;
    };
    host.showGetLedrix = [] { showGetLedrix(); };
    host.reviewPageConfigured = [] { return !Kudova::reviewLink().empty(); };
    host.showAlert = [](const std::string& message) {
        UICustomAlertView::showAlertWithMessage(message);
    };
    setRatingPromptHost(std::move(host));
}

} // namespace ledrix
