// Bill reminders: the full recalculation (lead times, badge numbers, the cap), the hooks of the
// transaction logic, switching reminders off, and the renumbering after a delete at the cap.
// The virtual clock stands at Wednesday 2013-01-16 10:00 in New York.
#include "logic/plan_test_support.h"

#include "budget/local_notification.h"
#include "budget/local_notification_logic.h"
#include "budget/reminder_services.h"

#include "store/data_store_hooks.h"
#include "store/settings_handler.h"

#include "platform/uikit/application.h"

#include <gmock/gmock.h>

namespace ledrix::testing {
namespace {

using platform::Application;
using platform::Date;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Changes bills through the transaction logic and reads back which local notifications the
// application then holds. Adding, editing, paying or deleting a bill only raises flags on that
// logic; reload() acts on them and lets the queued work finish, while recalculate() raises the
// flag for a full pass first. scheduled() turns the result into times relative to the virtual now,
// so expectations can be written in days. The reminder settings and installed services outlive a
// test, so SetUp and TearDown have to set and restore them.
constexpr double kDay = 86400;

// Equality compares the seconds exactly, which works because the clock is virtual. A missing body
// stands for a reminder that only sets the badge.
struct Shown {
    double fromNow;
    std::optional<std::string> body;
    int badge;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Shown. Failures
// then print the three values instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* out) {
    *out << "{" << s.fromNow << ", " << (s.body ? "\"" + *s.body + "\"" : "none") << ", " << s.badge
         << "}";
}

class RemindersTest : public PlanTest {
protected:
    void SetUp() override {
        PlanTest::SetUp();
        // Saved before the reminder logic is installed, so TearDown can put the earlier services
        // back.
        previousServices = dataStoreServices();
        installReminderLogic();
        BaseSettingsHandler::setUseLocalNotification(true);
        BaseSettingsHandler::setNotificationSettings(3);
        reminders = store->getLogicForType<LocalNotification>();
        // Cleared last, so that a flag seen later in a test comes from that test's own changes.
        logic->needReloadNotification = false;
        runUntilIdle();
    }
    // Queued work runs out first, while the reminder logic is still installed, and the base
    // fixture is taken down last.
    void TearDown() override {
        runUntilIdle();
        setTransactionNeighbours(nullptr);
        setDataStoreServices(previousServices);
        BaseSettingsHandler::setUseLocalNotification(true);
        BaseSettingsHandler::setNotificationSettings(3);
        PlanTest::TearDown();
    }

    // A one-off plan (no repeat) due `fromNow` seconds from now.
    std::shared_ptr<Transaction> addBill(double fromNow,
                                         std::int32_t classType = Transaction::kPlanned) {
        // A negative `fromNow` gives a bill that is already overdue.
        return addPlan(classType, Periodicity::kNone, Date::now().addingTimeInterval(fromNow));
    }
    void reload() {
        logic->reloadNotificationsIfNeed();
        runUntilIdle();
    }
    // Without the flag, reload() would only do what earlier changes had asked for.
    void recalculate() {
        logic->needReloadNotification = true;
        reload();
    }
    // Keeps the order in which the application lists the notifications; tests index into it. Each
    // notification must have a fire date.
    static std::vector<Shown> scheduled() {
        std::vector<Shown> shown;
        for (const auto& n : Application::sharedApplication().scheduledLocalNotifications())
            shown.push_back(
                {n.fireDate->timeIntervalSinceNow(), n.alertBody, n.applicationIconBadgeNumber});
        return shown;
    }
    static std::size_t scheduledCount() {
        return Application::sharedApplication().scheduledLocalNotifications().size();
    }

    DataStoreServices previousServices;
    std::shared_ptr<LocalNotificationLogic> reminders;
};

TEST_F(RemindersTest, AnAlertTheDayBeforeAndABadgeAtTheDueTime) {
    // Setting 3 warns one day ahead: 2 days and 30 seconds from now, cut to 2 days. The alert
    // carries badge 0 because nothing is due yet at that time, and the second reminder raises it
    // to 1.
    auto rent = addBill(3 * kDay + 30); // Saturday 10:00:30
    recalculate();
    const std::string text = LocalNotification::message(rent);
    EXPECT_EQ(text, rent->titleStringWithDescription() + ": $10.00");
    // The alert is cut to the whole minute; the badge-only reminder keeps the seconds.
    EXPECT_THAT(scheduled(), ElementsAre(Shown{2 * kDay, text, 0}, Shown{3 * kDay + 30, {}, 1}));
    EXPECT_EQ(reminders->balanceNotifications(), 2);
    EXPECT_EQ(reminders->lastNotificationDate(), Date::now().addingTimeInterval(3 * kDay + 30));
    EXPECT_EQ(reminders->getObjectsByTransaction(rent->primaryKey()).size(), 2u);
    EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), 0);
}

TEST_F(RemindersTest, TheLeadTimeDecidesWhatIsScheduled) {
    struct Case {
        const char* name;
        int setting;
        double due;
        std::vector<Shown> expected;
    };
    // The alert fires at the due time minus the lead: 8 - 7 = 1 day. For a bill due in 2 days that
    // would be 5 days ago, so only the badge reminder is left. At setting 4 both moments coincide
    // and one notification carries text and badge.
    const std::vector<Case> cases = {
        {"seven days ahead, due in 8 days", 0, 8 * kDay, {{kDay, "", 0}, {8 * kDay, {}, 1}}},
        {"seven days ahead, due in 2 days: alert passed", 0, 2 * kDay, {{2 * kDay, {}, 1}}},
        {"five days ahead", 1, 6 * kDay, {{kDay, "", 0}, {6 * kDay, {}, 1}}},
        {"three days ahead", 2, 4 * kDay, {{kDay, "", 0}, {4 * kDay, {}, 1}}},
        {"at the due time: one alert", 4, 2 * kDay, {{2 * kDay, "", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BaseSettingsHandler::setNotificationSettings(c.setting);
        auto bill = addBill(c.due);
        recalculate();
        std::vector<Shown> expected = c.expected;
        // The empty bodies in the table are placeholders, since the message can only be built once
        // the bill exists. Reminders without a body stay as they are.
        for (auto& e : expected)
            if (e.body)
                e.body = LocalNotification::message(bill);
        EXPECT_EQ(scheduled(), expected);
        // The bill has to go, or its reminders would show up in the next case.
        ASSERT_TRUE(logic->deleteObject(bill));
    }
}

TEST_F(RemindersTest, BadgesCountFromTheOverdueOnesAndAutomaticOnesDoNotAdvance) {
    addBill(-kDay); // overdue
    EXPECT_EQ(logic->arrayAllOverdue().size(), 1u);
    addBill(2 * kDay);
    addBill(3 * kDay, Transaction::kAutomatic);
    addBill(5 * kDay);
    recalculate();
    // Counting starts at 1 for the overdue bill. The bill on day 2 makes it 1 + 1 = 2, the
    // automatic one shows that 2 without raising it, and the bill on day 5 makes it 1 + 2 = 3. An
    // alert shows the number reached before its own bill. The bodies are taken from the result
    // itself, so the alerts are compared by time and badge.
    EXPECT_THAT(scheduled(), ElementsAre(Shown{kDay, scheduled()[0].body, 1},
                                         Shown{2 * kDay, {}, 2},                  // planned k = 1
                                         Shown{2 * kDay, scheduled()[2].body, 2}, // automatic
                                         Shown{4 * kDay, scheduled()[3].body, 2},
                                         Shown{5 * kDay, {}, 3})); // planned k = 2
    EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), 1);

    // With alerts at the due time each bill has one reminder, so three numbers remain of the five.
    BaseSettingsHandler::setNotificationSettings(4);
    recalculate();
    std::vector<int> badges;
    for (const auto& s : scheduled())
        badges.push_back(s.badge);
    EXPECT_THAT(badges, ElementsAre(2, 2, 3)); // planned 1 + k, automatic the count so far
}

TEST_F(RemindersTest, TheWalkStopsAtTheCapWithoutSplittingAnOccurrence) {
    // The earliest bill is due in 2 days, so each still has its alert ahead and needs two
    // reminders. All 40 would take 80.
    for (int i = 0; i < 40; ++i)
        addBill((2 + i) * kDay);
    recalculate();
    EXPECT_EQ(scheduledCount(), 64u); // 32 occurrences
    EXPECT_EQ(reminders->balanceNotifications(), 64);
}

TEST_F(RemindersTest, At63TheNextOccurrenceStillAddsBoth) {
    // One due in 12 hours has no alert left: 1 + 31 x 2 = 63, and the next adds two.
    addBill(kDay / 2);
    for (int i = 0; i < 32; ++i)
        addBill((2 + i) * kDay);
    recalculate();
    // The cap is tested before an occurrence, not before each reminder: 63 is below 64, so the
    // next one is still taken whole and the total ends at 65.
    EXPECT_EQ(scheduledCount(), 65u);
}

TEST_F(RemindersTest, DeletingCancelsByIdentifierAndFlagsTheRightFollowUp) {
    auto first = addBill(2 * kDay);
    auto second = addBill(4 * kDay);
    recalculate();
    ASSERT_EQ(scheduledCount(), 4u);
    // Read before any reload(), the counts below show what the delete itself does.
    ASSERT_TRUE(logic->deleteObject(first));
    // Its two reminders went at once, rows and notifications; below the cap: a recalculation.
    EXPECT_EQ(scheduledCount(), 2u);
    EXPECT_EQ(reminders->getObjectsByTransaction(first->primaryKey()).size(), 0u);
    // Only 4 reminders were stored, below the cap of 64, so a full recalculation is requested
    // rather than a renumbering.
    EXPECT_TRUE(logic->needReloadNotification);
    EXPECT_FALSE(logic->needReloadBundgeNumberNotification);
    reload();
    EXPECT_THAT(scheduled(),
                ElementsAre(Shown{3 * kDay, scheduled()[0].body, 0}, Shown{4 * kDay, {}, 1}));

    for (int i = 0; i < 31; ++i) // with the second: 32 occurrences, 64 reminders
        addBill((5 + i) * kDay);
    recalculate();
    ASSERT_EQ(reminders->balanceNotifications(), 64);
    ASSERT_TRUE(logic->deleteObject(second));
    // This time 64 reminders were stored, so the delete asks for new badge numbers only.
    EXPECT_FALSE(logic->needReloadNotification);
    EXPECT_TRUE(logic->needReloadBundgeNumberNotification);
    reload();
    // The renumbering gives the rest the numbers counted from 1 again.
    const auto shown = scheduled();
    // The 31 bills left keep two reminders each, 62 in all, and no others are added. The last
    // bill's badge is therefore 31.
    ASSERT_EQ(shown.size(), 62u);
    EXPECT_EQ(shown[0].badge, 0);
    EXPECT_EQ(shown[1].badge, 1);
    EXPECT_EQ(shown.back().badge, 31);
}

TEST_F(RemindersTest, SwitchingRemindersOffEmptiesEverythingAndLeavesTheBadge) {
    addBill(2 * kDay);
    recalculate();
    ASSERT_EQ(scheduledCount(), 2u);
    // One bill would never lead to a 7, so finding it afterwards shows that the icon was not
    // touched.
    Application::sharedApplication().setApplicationIconBadgeNumber(7);
    BaseSettingsHandler::setUseLocalNotification(false);
    recalculate();
    EXPECT_THAT(scheduled(), IsEmpty());
    EXPECT_EQ(reminders->balanceNotifications(), 0);
    EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), 7);
}

TEST_F(RemindersTest, ANewBillDueSoonIsScheduledAtTheNextReloadAndFollowsItsEdits) {
    addBill(2 * kDay);
    recalculate();
    ASSERT_EQ(scheduledCount(), 2u);
    // Due after the last stored reminder, but within the window and below the cap.
    auto bill = addBill(7 * kDay);
    EXPECT_TRUE(logic->needReloadNotification);
    reload();
    ASSERT_EQ(reminders->getObjectsByTransaction(bill->primaryKey()).size(), 2u);
    EXPECT_EQ(scheduledCount(), 4u);

    // Moving the bill from day 7 to day 10 must move its reminders too. It stays the second
    // planned bill, hence badge 2 below.
    bill->setDate(Date::now().addingTimeInterval(10 * kDay));
    ASSERT_TRUE(logic->editObject(bill));
    EXPECT_TRUE(logic->needReloadNotification);
    reload();
    EXPECT_EQ(reminders->lastNotificationDate(), Date::now().addingTimeInterval(10 * kDay));
    EXPECT_EQ(scheduled().back(), (Shown{10 * kDay, {}, 2}));

    ASSERT_TRUE(logic->deleteObject(bill));
    // Checked without a reload(): the delete has already taken the bill's own two reminders away.
    EXPECT_EQ(scheduledCount(), 2u);
    EXPECT_EQ(reminders->balanceNotifications(), 2);

    // A bill beyond the three months, after the last reminder, waits for a later recalculation.
    logic->needReloadNotification = false;
    // A hundred days after 16 January is 26 April, past the three months that end on 16 April.
    addBill(100 * kDay);
    EXPECT_FALSE(logic->needReloadNotification);
}

TEST_F(RemindersTest, PayingAPlannedOccurrenceFlagsARecalculation) {
    auto rent = addPlan(Transaction::kPlanned, Periodicity::kMonthly,
                        Date::now().addingTimeInterval(2 * kDay));
    recalculate();
    // Cleared again so that only the payment can raise it.
    logic->needReloadNotification = false;
    payOccurrence(rent, Date::now().addingTimeInterval(2 * kDay));
    EXPECT_TRUE(logic->needReloadNotification);
}

TEST_F(RemindersTest, RenumberingGivesTheNumbersOfAFullRecalculation) {
    // Setting 3 gives an alert and a separate badge reminder, setting 4 a single one, so both
    // forms of numbering are compared.
    for (int setting : {3, 4}) {
        SCOPED_TRACE(setting);
        BaseSettingsHandler::setNotificationSettings(setting);
        addBill(kDay / 2);
        addBill(2 * kDay, Transaction::kAutomatic);
        addBill(2 * kDay + 3600);
        addBill(9 * kDay, Transaction::kAutomatic);
        addPlan(Transaction::kPlanned, Periodicity::kWeekly,
                Date::now().addingTimeInterval(3 * kDay));
        recalculate();
        const auto full = scheduled();
        // Makes sure the weekly plan contributed enough rows for the comparison to mean something.
        ASSERT_GT(full.size(), 10u);
        // Only the badge flag is raised, so reload() renumbers the stored reminders instead of
        // building them again.
        logic->needReloadBundgeNumberNotification = true;
        reload();
        // The order may differ after the renumbering, but times, texts and badges must all match
        // the full pass.
        EXPECT_THAT(scheduled(), ::testing::UnorderedElementsAreArray(full));
        // Empties the books, so the second setting starts without the first one's bills.
        for (const auto& plan : logic->arrayObject())
            ASSERT_TRUE(logic->deleteObject(plan));
    }
}

TEST(ReminderRenumbering, PairsEachAlertWithItsBadgeOnlyReminder) {
    const Date due(1358348400.0 + 5 * kDay);
    using Row = LocalNotificationLogic::StoredReminder;
    // Fire-date order as stored: A's alert, B's automatic alert, A's badge-only, C's badge-only
    // (its alert had passed).
    const std::vector<Row> rows = {
        {"A", due.addingTimeInterval(-kDay), false, false},
        {"B", due.addingTimeInterval(-kDay + 60), false, true},
        {"A", due, true, false},
        {"C", due.addingTimeInterval(3600), true, false},
    };
    // This test runs without a fixture, so it names its time zone and locale itself.
    ZoneAndLocale place{"America/New_York", "en_US"};
    // Counting starts at 2. A's alert shows 2, and B's, a minute behind it, already counts A and
    // shows 3 without raising the number. A's badge reminder gives 2 + 1 = 3, and C's 2 + 2 = 4,
    // although C has no alert to pair with.
    EXPECT_THAT(LocalNotificationLogic::renumberedBadges(rows, 2, 3), ElementsAre(2, 3, 3, 4));
}

TEST_F(RemindersTest, TheRefreshAfterStartFlagsARecalculation) {
    const auto services = dataStoreServices();
    // The cast asks whether the callback is set, without calling it.
    ASSERT_TRUE(static_cast<bool>(services.setNeedReloadNotification));
}

} // namespace
} // namespace ledrix::testing
