// The device-wide part of the settings store: the user defaults every profile shares and the two
// switches of the profiles database's service row. Every setter synchronises the user defaults
// at once, so a crash right after a change keeps it.
#include "store/settings_handler.h"

#include "platform/foundation/user_defaults.h"
#include "store/account_data_provider.h"
#include "store/debug_log.h"

#include <mutex>

namespace ledrix {

namespace {

// The keys under which values are stored: changing a text here would leave the value a user
// already has under the old key unread.
constexpr const char* kAutoUpdateCurrency = "autoUpdateCurrency";
constexpr const char* kShowLocalNotifications = "showLocalNotifications";
constexpr const char* kNotifiedSettings = "notifiedSettings";
constexpr const char* kLastWhatsNewAppVersion = "lastWhatsNewAppVersion";
constexpr const char* kCurrencyRateServiceAddress = "currencyRateServiceAddress";

std::shared_ptr<platform::UserDefaults> defaults() {
    return platform::UserDefaults::standardUserDefaults();
}

// A failed write is logged and not reported to the caller, so the setters below return normally
// even then.
void synchronize(platform::UserDefaults& userDefaults) {
    if (!userDefaults.synchronize()) {
        debugLog("Error: cannot write the device settings: " + userDefaults.lastError());
    }
}

std::mutex& accountProviderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Weak, so that the settings never keep the profiles store alive. Read or replace it only with
// accountProviderMutex held, since one weak_ptr must not be read and assigned from two threads at
// once.
std::weak_ptr<AccountDataProvider>& registeredAccountProvider() {
    static std::weak_ptr<AccountDataProvider> provider;
    return provider;
}

// Null when no store was registered or the registered one is gone, so each caller needs a path
// without it. The returned pointer keeps the store alive while it is used; the mutex covers only
// this lookup, not the work done on the store afterwards.
std::shared_ptr<AccountDataProvider> accountProvider() {
    std::lock_guard lock(accountProviderMutex());
    return registeredAccountProvider().lock();
}

} // namespace

// The 3 must stay equal to the fallback in notificationSettings, and the literal "useiCloud" equal
// to what useiCloudKey() returns, or the getters would not find this default.
void BaseSettingsHandler::registerDeviceDefaults() {
    defaults()->registerDefaults({{kAutoUpdateCurrency, "YES"},
                                  {kShowLocalNotifications, "YES"},
                                  {kNotifiedSettings, 3},
                                  {"useiCloud", "NO"}});
}

bool BaseSettingsHandler::useiCloudFromUserDefaults() {
    auto userDefaults = defaults();
    synchronize(*userDefaults);
    return userDefaults->boolForKey(useiCloudKey());
}

// Changes the user defaults alone. The service row that useiCloud() reads keeps its value;
// setUseiCloud changes both.
void BaseSettingsHandler::setUseiCloudFromUserDefaults(bool value) {
    auto userDefaults = defaults();
    userDefaults->setBool(value, useiCloudKey());
    synchronize(*userDefaults);
}

bool BaseSettingsHandler::useLocalNotification() {
    auto userDefaults = defaults();
    synchronize(*userDefaults);
    return userDefaults->boolForKey(kShowLocalNotifications);
}

void BaseSettingsHandler::setUseLocalNotification(bool value) {
    auto userDefaults = defaults();
    userDefaults->setBool(value, kShowLocalNotifications);
    synchronize(*userDefaults);
}

std::int64_t BaseSettingsHandler::notificationSettings() {
    auto userDefaults = defaults();
    synchronize(*userDefaults);
    // Tests for the object first because integerForKey cannot tell a missing entry from a stored
    // 0: a missing one reads as 3, a stored 0 stays 0.
    if (!userDefaults->objectForKey(kNotifiedSettings)) {
        return 3;
    }
    return userDefaults->integerForKey(kNotifiedSettings);
}

void BaseSettingsHandler::setNotificationSettings(std::int64_t value) {
    auto userDefaults = defaults();
    userDefaults->setInteger(value, kNotifiedSettings);
    synchronize(*userDefaults);
}

std::optional<std::string> BaseSettingsHandler::lastWhatsNewAppVersion() {
    auto userDefaults = defaults();
    synchronize(*userDefaults);
    return userDefaults->stringForKey(kLastWhatsNewAppVersion);
}

void BaseSettingsHandler::setLastWhatsNewAppVersion(const std::string& version) {
    auto userDefaults = defaults();
    userDefaults->setObject(version, kLastWhatsNewAppVersion);
    synchronize(*userDefaults);
}

std::string BaseSettingsHandler::currencyRateServiceAddress() {
    auto address = defaults()->stringForKey(kCurrencyRateServiceAddress);
    // An empty text counts as unset, so storing "" brings the default address back.
    if (!address || address->empty()) {
        return kDefaultCurrencyRateServiceAddress;
    }
    return *address;
}

void BaseSettingsHandler::setCurrencyRateServiceAddress(const std::string& address) {
    auto userDefaults = defaults();
    userDefaults->setObject(address, kCurrencyRateServiceAddress);
    synchronize(*userDefaults);
}

void BaseSettingsHandler::setAccountProvider(std::weak_ptr<AccountDataProvider> provider) {
    std::lock_guard lock(accountProviderMutex());
    registeredAccountProvider() = std::move(provider);
}

std::shared_ptr<AccountDataProvider> BaseSettingsHandler::profilesStore() {
    return accountProvider();
}

// Answers from the service row, not from the copy in the user defaults; without a store it gives
// the initial value of AccountSystemInfo.
bool BaseSettingsHandler::autoUpdateCurrency() {
    if (auto provider = accountProvider()) {
        return provider->accountSystemInfo().autoUpdateCurrency;
    }
    return AccountSystemInfo{}.autoUpdateCurrency;
}

void BaseSettingsHandler::setAutoUpdateCurrency(bool value) {
    auto userDefaults = defaults();
    userDefaults->setBool(value, kAutoUpdateCurrency);
    synchronize(*userDefaults);
    if (auto provider = accountProvider()) {
        // The whole info is fetched and one field changed, so that the other switch in it keeps
        // its value when the info is set again.
        AccountSystemInfo info = provider->accountSystemInfo();
        info.autoUpdateCurrency = value;
        provider->setAccountSystemInfo(info);
        provider->updateSystemInfo();
    }
}

bool BaseSettingsHandler::useiCloud() {
    if (auto provider = accountProvider()) {
        return provider->accountSystemInfo().useiCloud;
    }
    return AccountSystemInfo{}.useiCloud;
}

// Without a registered store only the user defaults take the value, and useiCloud() goes on giving
// the initial value of AccountSystemInfo.
void BaseSettingsHandler::setUseiCloud(bool value) {
    if (auto provider = accountProvider()) {
        AccountSystemInfo info = provider->accountSystemInfo();
        info.useiCloud = value;
        provider->setAccountSystemInfo(info);
        provider->updateSystemInfo();
    }
    auto userDefaults = defaults();
    userDefaults->setBool(value, useiCloudKey());
    synchronize(*userDefaults);
}

} // namespace ledrix
