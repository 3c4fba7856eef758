/*
 * Keeps one process-wide set of screen makers behind a mutex and copies an account's bank download
 * fields into the value the settings screen edits. Readers get a copy of the set, so a maker runs
 * without the lock held and may itself call back in here.
 */
#include "transactions/account_screen_services.h"

#include "store/balance.h"

#include <mutex>

namespace ledrix {

namespace {

std::mutex& accountServicesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Built on first use, so registration does not depend on the order in which static objects are set
// up. Callers hold accountServicesMutex for as long as they use the reference.
AccountScreenServices& registeredAccountServices() {
    static AccountScreenServices services;
    return services;
}

} // namespace

AccountDirectConnectSetup directConnectSetupOfAccount(const std::shared_ptr<Balance>& account) {
    AccountDirectConnectSetup setup;
    if (!account)
        return setup;
    const auto& ofx = account->ofx();
    setup.bankInfo.bankName = ofx.bankName;
    setup.bankInfo.fiId = ofx.fiId;
    setup.bankInfo.fiOrg = ofx.fiOrganization;
    setup.bankInfo.fiUrl = ofx.fiUrl;
    setup.bankInfo.fiBrokerId = ofx.fiBrokerId;
    setup.bankInfo.ofxAppId = ofx.appId;
    setup.bankInfo.ofxAppVersion = ofx.appVersion;
    setup.bankInfo.ofxUser = ofx.user;
    setup.ofxAccount.serviceType = ofx.serviceType;
    setup.ofxAccount.accountId = ofx.accountId;
    setup.ofxAccount.accountType = ofx.accountType;
    setup.ofxAccount.bankId = ofx.bankId;
    setup.ofxAccount.brokerId = ofx.brokerId;
    setup.ofxAccount.description = ofx.description;
    setup.ofxUpdateFromDate = ofx.updateFromDate;
    setup.useDirectConnect = account->useDirectConnect();
    // The form save stores the password it is given; without it here an edit of a connected
    // account would erase the keychain item.
    if (setup.useDirectConnect)
        setup.bankInfo.ofxPassword = account->ofxPassword();
    return setup;
}

AccountScreenServices accountScreenServices() {
    std::lock_guard lock(accountServicesMutex());
    return registeredAccountServices();
}

// Replaces the whole set, so a subsystem first takes the current one and changes its own members
// in it.
void setAccountScreenServices(AccountScreenServices services) {
    std::lock_guard lock(accountServicesMutex());
    registeredAccountServices() = std::move(services);
}

} // namespace ledrix
