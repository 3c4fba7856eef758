// The device-wide settings: the user defaults every profile shares (their registered defaults
// and their immediate writes) and the two switches mirrored in the profiles database's service
// row.
#include "store/settings_handler.h"

#include "platform/foundation/user_defaults.h"
#include "profiles_test_support.h"
#include "store/account_data_provider.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class DeviceSettingsTest : public testing::ProfilesTest {
protected:
    void SetUp() override {
        ProfilesTest::SetUp();
        platform::UserDefaults::resetStandardUserDefaults();
        BaseSettingsHandler::registerDeviceDefaults();
    }
    void TearDown() override {
        BaseSettingsHandler::setAccountProvider({});
        platform::UserDefaults::resetStandardUserDefaults();
        ProfilesTest::TearDown();
    }
    // The user defaults as a fresh start reads them from the file.
    static std::shared_ptr<platform::UserDefaults> fromFile() {
        return std::make_shared<platform::UserDefaults>(
            platform::UserDefaults::standardUserDefaultsPath());
    }
};

TEST_F(DeviceSettingsTest, RegisteredDefaultsAnswerUntilSetAndSettersWriteAtOnce) {
    EXPECT_TRUE(BaseSettingsHandler::useLocalNotification());
    EXPECT_EQ(BaseSettingsHandler::notificationSettings(), 3);
    EXPECT_FALSE(BaseSettingsHandler::useiCloudFromUserDefaults());
    EXPECT_FALSE(BaseSettingsHandler::lastWhatsNewAppVersion());
    EXPECT_EQ(BaseSettingsHandler::useiCloudKey(), "useiCloud");
    EXPECT_EQ(BaseSettingsHandler::currencyRateServiceAddress(),
              BaseSettingsHandler::kDefaultCurrencyRateServiceAddress);

    BaseSettingsHandler::setUseLocalNotification(false);
    BaseSettingsHandler::setNotificationSettings(0);
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    BaseSettingsHandler::setLastWhatsNewAppVersion("3.2");
    BaseSettingsHandler::setCurrencyRateServiceAddress("http://127.0.0.1:8080");

    auto stored = fromFile(); // nothing waits for a later synchronise
    EXPECT_FALSE(stored->boolForKey("showLocalNotifications"));
    EXPECT_EQ(stored->integerForKey("notifiedSettings"), 0);
    EXPECT_TRUE(stored->boolForKey("useiCloud"));
    EXPECT_EQ(stored->stringForKey("lastWhatsNewAppVersion"), "3.2");
    EXPECT_EQ(BaseSettingsHandler::currencyRateServiceAddress(), "http://127.0.0.1:8080");
}

TEST_F(DeviceSettingsTest, ServiceRowSwitchesWriteTheRowAndTheUserDefault) {
    auto profiles = AccountDataProvider::create();
    BaseSettingsHandler::setAccountProvider(profiles);

    BaseSettingsHandler::setAutoUpdateCurrency(false);
    EXPECT_FALSE(BaseSettingsHandler::autoUpdateCurrency());
    EXPECT_FALSE(fromFile()->boolForKey("autoUpdateCurrency"));
    BaseSettingsHandler::setUseiCloud(true);
    EXPECT_TRUE(BaseSettingsHandler::useiCloud());
    EXPECT_TRUE(fromFile()->boolForKey("useiCloud"));
    EXPECT_EQ(testing::queryRows(*profiles, "SELECT autoUpdateCurrency, useiCloud FROM service"),
              (Rows{{"0", "1"}}));

    // Without a profiles store the row's defaults answer and the user default is still written.
    BaseSettingsHandler::setAccountProvider({});
    BaseSettingsHandler::setAutoUpdateCurrency(true);
    EXPECT_TRUE(fromFile()->boolForKey("autoUpdateCurrency"));
    EXPECT_EQ(testing::queryRows(*profiles, "SELECT autoUpdateCurrency FROM service"),
              (Rows{{"0"}}));
}

} // namespace
} // namespace ledrix
