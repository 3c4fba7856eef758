// Bill reminders in an opened profile: the refresh after start schedules them, and the
// profile's service row keeps a copy of the two device settings.
#include "budget/local_notification.h"
#include "budget/local_notification_logic.h"
#include "budget/reminder_services.h"

#include "logic/transactions/transaction_logic.h"
#include "store/database_provider.h"
#include "store/periodicity.h"
#include "store/settings_handler.h"
#include "store/transaction.h"
#include "support/data_store_fixture.h"

#include "platform/uikit/application.h"

#include <gtest/gtest.h>

namespace ledrix::test {
namespace {

class ReminderStoreTest : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        installReminderLogic();
    }
    void TearDown() override {
        runUntilIdle();
        setTransactionNeighbours(nullptr);
        BaseSettingsHandler::setUseLocalNotification(true);
        BaseSettingsHandler::setNotificationSettings(3);
        DataStoreTest::TearDown();
    }
};

TEST_F(ReminderStoreTest, TheRefreshAfterStartSchedulesAndCopiesTheSettings) {
    BaseSettingsHandler::setNotificationSettings(2);
    const platform::Date start = platform::Date::now();
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    auto transactions = store->getLogicForType<Transaction>();
    // A planned bill in five days: its alert three days before, its badge at the due time.
    auto bill = std::make_shared<Transaction>();
    bill->setTransactionClassType(Transaction::kPlanned);
    bill->setSum(25);
    bill->setDate(start.addingTimeInterval(5 * 86400));
    bill->periodicity()->setPeriodicityType(Periodicity::kNone);
    ASSERT_TRUE(transactions->addObject(bill));
    transactions->needReloadNotification = false;

    store->updateDataAfterBackgroundOrStartApplication();
    runUntilIdle();
    advance(1);
    runUntilIdle();
    const auto scheduled = platform::Application::sharedApplication().scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].fireDate, start.addingTimeInterval(2 * 86400));
    EXPECT_EQ(scheduled[1].fireDate, start.addingTimeInterval(5 * 86400));
    ASSERT_TRUE(store->systemInfo());
    EXPECT_EQ(store->systemInfo()->notifiedSettings, 2);
    EXPECT_TRUE(store->systemInfo()->showLocalNotifications);

    // Only the switch changes: the next recalculation copies it into the service row.
    BaseSettingsHandler::setUseLocalNotification(false);
    store->getLogicForType<LocalNotification>()->recalculateNotifications();
    EXPECT_FALSE(store->systemInfo()->showLocalNotifications);
    EXPECT_TRUE(platform::Application::sharedApplication().scheduledLocalNotifications().empty());
}

} // namespace
} // namespace ledrix::test
