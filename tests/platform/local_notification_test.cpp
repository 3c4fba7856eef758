// The local notification schedule: order, identity, the file that outlives the program, threads,
// and delivery on the headless host as the clock passes a fire date.
#include "uikit_fixture.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/uikit/application.h"
#include "platform/uikit/local_notification.h"

#include <gmock/gmock.h>

#include <fstream>
#include <thread>

namespace ledrix::test {
namespace {

using platform::Application;
using platform::Date;
using platform::LocalNotification;
using platform::LocalNotificationSchedule;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Dates are relative to Date::now(). Tests compare the results exactly, so that clock must stand
// still between calls and move only when a test advances it.
LocalNotification notificationAt(double secondsFromNow, const std::string& identifier,
                                 std::optional<std::string> body = std::nullopt, int badge = 0) {
    LocalNotification n;
    n.fireDate = Date::now().addingTimeInterval(secondsFromNow);
    n.identifier = identifier;
    n.alertBody = std::move(body);
    n.applicationIconBadgeNumber = badge;
    return n;
}

// Keeps the list's order, so ElementsAre on the result checks sorting as well as membership.
std::vector<std::string> identifiers(const std::vector<LocalNotification>& list) {
    std::vector<std::string> keys;
    for (const auto& n : list)
        keys.push_back(n.identifier);
    return keys;
}

class LocalNotificationScheduleTest : public PlatformTest {
protected:
    std::string schedulePath() {
        return platform::appendingPathComponent(
            platform::FileManager::defaultManager().documentsDirectory(), "schedule.plist");
    }
    // The folder has to exist before a test body runs: the damaged file test writes there with
    // std::ofstream, which does not create directories.
    void SetUp() override {
        PlatformTest::SetUp();
        platform::FileManager::defaultManager().createDirectoryAtPath(
            platform::FileManager::defaultManager().documentsDirectory(), true);
    }
};

TEST_F(LocalNotificationScheduleTest, KeepsFireDateOrderAndKnowsNotificationsByIdentifier) {
    auto schedule = std::make_shared<LocalNotificationSchedule>("");
    schedule->schedule(notificationAt(300, "late"));
    schedule->schedule(notificationAt(100, "early"));
    schedule->schedule(notificationAt(100, "early-too")); // equal dates keep scheduling order
    // Has no fire date, so it is never listed: the next check finds three entries after four
    // calls.
    LocalNotification undated;
    undated.identifier = "undated";
    schedule->schedule(undated);
    EXPECT_THAT(identifiers(schedule->scheduled()), ElementsAre("early", "early-too", "late"));

    // The same identifier replaces; cancelling matches the identifier whatever else differs.
    schedule->schedule(notificationAt(50, "late", "moved"));
    LocalNotification rebuilt = notificationAt(9999, "early", "other text", 7);
    // The rebuilt notification differs in date, body and badge, yet its identifier alone removes
    // "early". The repeated cancel then finds nothing and returns false.
    EXPECT_TRUE(schedule->cancel(rebuilt.identifier));
    EXPECT_FALSE(schedule->cancel("early"));
    EXPECT_FALSE(schedule->cancel(""));
    // "late" moved from 300 to 50 seconds, ahead of "early-too" at 100, so replacing an entry also
    // sorts it again.
    EXPECT_THAT(identifiers(schedule->scheduled()), ElementsAre("late", "early-too"));
    EXPECT_EQ(schedule->scheduled().front().alertBody, "moved");

    LocalNotification anonymous = notificationAt(10, "");
    schedule->schedule(anonymous);
    EXPECT_EQ(schedule->scheduled().size(), 3u);
    // Due in 10 seconds, the anonymous entry comes first, ahead of "late" at 50. It was given an
    // identifier on scheduling, so it can be cancelled like the others.
    EXPECT_FALSE(schedule->scheduled().front().identifier.empty());
    schedule->cancelAll();
    EXPECT_THAT(schedule->scheduled(), IsEmpty());
}

TEST_F(LocalNotificationScheduleTest, SurvivesARestartButDoesNotReplayWhatFellDueMeanwhile) {
    LocalNotification full = notificationAt(600, "A", "Rent: $900.00", 2);
    full.timeZone = "America/New_York";
    full.alertAction = "View";
    full.soundName = "default";
    full.userInfo.set("primaryKey", "A");
    full.userInfo.set("transactionPrimaryKey", "T1");
    {
        auto schedule = std::make_shared<LocalNotificationSchedule>(schedulePath());
        schedule->schedule(full);
        // Scheduled after A but due earlier, so B is entry 0 and A entry 1 once the file is read
        // back.
        schedule->schedule(notificationAt(60, "B")); // badge only
        runUntilIdle();                              // the queued write
    }
    {
        auto again = std::make_shared<LocalNotificationSchedule>(schedulePath());
        EXPECT_EQ(again->loadError(), "");
        ASSERT_EQ(again->scheduled().size(), 2u);
        // Compares the whole notification, so a field lost on the way to the file, such as the
        // time zone or user info, fails here.
        EXPECT_EQ(again->scheduled()[1], full);
        // A missing body must not come back as an empty text, because that is what marks a
        // badge-only notification.
        EXPECT_FALSE(again->scheduled()[0].alertBody.has_value());
    }
    // The program was closed while B fell due: it is gone at the next start, A remains.
    advance(120);
    // 120 seconds have passed: B was due at 60 and is dropped on loading, while A at 600 still has
    // 480 to go.
    auto later = std::make_shared<LocalNotificationSchedule>(schedulePath());
    EXPECT_THAT(identifiers(later->scheduled()), ElementsAre("A"));
}

TEST_F(LocalNotificationScheduleTest, ADamagedFileIsSetAsideAndTheScheduleStartsEmpty) {
    {
        // The inner scope closes the stream, so the text is on disk before the schedule opens the
        // same path.
        std::ofstream out(schedulePath());
        out << "not a property list";
    }
    auto schedule = std::make_shared<LocalNotificationSchedule>(schedulePath());
    EXPECT_THAT(schedule->loadError(), Not(IsEmpty()));
    EXPECT_THAT(schedule->scheduled(), IsEmpty());
    EXPECT_TRUE(
        platform::FileManager::defaultManager().fileExistsAtPath(schedulePath() + ".damaged"));
    // After the bad file has been moved to the ".damaged" name, the original path must be usable
    // again; a new schedule reads this entry back from it.
    schedule->schedule(notificationAt(60, "fresh"));
    EXPECT_TRUE(schedule->flush());
    EXPECT_EQ(std::make_shared<LocalNotificationSchedule>(schedulePath())->scheduled().size(), 1u);
}

TEST_F(LocalNotificationScheduleTest, ThreadsScheduleAndCancelTogether) {
    auto schedule = std::make_shared<LocalNotificationSchedule>(schedulePath());
    std::vector<std::thread> threads;
    // Each of the 4 threads adds 40 entries and cancels the 20 with odd numbers, leaving 4 * 20 =
    // 80. The lambda copies t, since the loop changes it while threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([schedule, t] {
            for (int i = 0; i < 40; ++i) {
                // The thread number makes keys unique across threads, so no thread replaces or
                // cancels another's entry and the total stays predictable.
                const std::string key = std::to_string(t) + "-" + std::to_string(i);
                schedule->schedule(notificationAt(60 + i, key));
                if (i % 2)
                    schedule->cancel(key);
                // The result is unused; the call mixes reads of the list with the other threads'
                // changes.
                schedule->scheduled();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Runs the queued writes after all threads have been joined, so the counts below see a
    // finished schedule.
    runUntilIdle();
    EXPECT_EQ(schedule->scheduled().size(), 80u);
    EXPECT_TRUE(schedule->flush());
    EXPECT_EQ(std::make_shared<LocalNotificationSchedule>(schedulePath())->scheduled().size(), 80u);
}

TEST_F(LocalNotificationScheduleTest, ARepeatingNotificationComesBackAfterItIsShown) {
    auto schedule = std::make_shared<LocalNotificationSchedule>("");
    LocalNotification daily = notificationAt(60, "daily");
    daily.repeatInterval = static_cast<unsigned>(platform::CalendarUnit::day);
    schedule->schedule(daily);
    schedule->schedule(notificationAt(30, "once"));
    EXPECT_THAT(schedule->takeDue(Date::now()), IsEmpty());
    // At 90 seconds both entries are due, and they come out by fire date, 30 before 60, not in the
    // order they were scheduled.
    const auto due = schedule->takeDue(Date::now().addingTimeInterval(90));
    EXPECT_THAT(identifiers(due), ElementsAre("once", "daily"));
    ASSERT_EQ(schedule->scheduled().size(), 1u);
    // The next date counts from the old fire date, 60 + 86400 = 86460 seconds, not from the moment
    // of collection, which would give 86490 and drift with each late delivery.
    EXPECT_EQ(*schedule->scheduled()[0].fireDate, Date::now().addingTimeInterval(60 + 86400));
}

TEST(NotificationMarkup, BodiesAreEscapedForTheService) {
    // Each source character is escaped once: "<" becomes "&lt;", and the ampersand this introduces
    // must not turn into "&amp;lt;".
    EXPECT_EQ(platform::escapedNotificationMarkup("<b>Rent</b> & \"co\" 'x'"),
              "&lt;b&gt;Rent&lt;/b&gt; &amp; &quot;co&quot; &apos;x&apos;");
    EXPECT_EQ(platform::escapedNotificationMarkup("Rent: $900.00"), "Rent: $900.00");
}

class ApplicationNotificationTest : public ViewTest {
protected:
    static Application& app() { return Application::sharedApplication(); }
};

TEST_F(ApplicationNotificationTest, TheHeadlessHostDeliversWhenTheClockPassesTheFireDate) {
    std::vector<std::string> presented;
    app().setLocalNotificationPresenter(
        [&presented](const LocalNotification& n) { presented.push_back(n.identifier); });
    // The application object is shared, so the badge is set to a known value before the checks on
    // it.
    app().setApplicationIconBadgeNumber(0);
    app().scheduleLocalNotification(notificationAt(3600, "alert", "<b>Rent</b> & co", 0));
    app().scheduleLocalNotification(notificationAt(7200, "badge", std::nullopt, 1));
    app().scheduleLocalNotification(notificationAt(5000, "cancelled", "never", 5));
    // Passes a fresh notification with another date; as in the schedule itself, only the
    // identifier has to match.
    app().cancelLocalNotification(notificationAt(1, "cancelled"));
    EXPECT_THAT(identifiers(app().scheduledLocalNotifications()), ElementsAre("alert", "badge"));

    // Stops one second short of 3600. The next single second lands exactly on the fire date, which
    // already counts as due.
    host->advance(3599);
    EXPECT_THAT(presented, IsEmpty());
    host->advance(1);
    EXPECT_THAT(presented, ElementsAre("alert"));
    EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
    // Brings the clock to 7200, past the cancelled entry's 5000, so its absence from the list
    // proves the cancellation held and its badge of 5 was not applied.
    host->advance(3600);
    EXPECT_THAT(presented, ElementsAre("alert", "badge"));
    EXPECT_EQ(app().applicationIconBadgeNumber(), 1);
    EXPECT_THAT(app().scheduledLocalNotifications(), IsEmpty());
    // The dump shows the body as scheduled, without markup escaping, and lists deliveries in the
    // order they happened.
    const std::string dump = host->dumpViewTree();
    EXPECT_THAT(dump, HasSubstr("Notification \"<b>Rent</b> & co\" [badge=0]\n"
                                "Notification (badge only) [badge=1]\n"));
}

TEST_F(ApplicationNotificationTest, TheScheduleFileLiesBesideTheDocumentsFolder) {
    app().scheduleLocalNotification(notificationAt(60, "kept", "Water bill: $20.00", 1));
    // Forces the write now, because the file is read by a second schedule below without running
    // the queue first.
    app().flushLocalNotifications();
    const std::string path = Application::localNotificationSchedulePath();
    // Both paths must share a parent folder, so the file is a sibling of the documents folder and
    // not inside it.
    EXPECT_EQ(platform::deletingLastPathComponent(path),
              platform::deletingLastPathComponent(
                  platform::FileManager::defaultManager().documentsDirectory()));
    EXPECT_THAT(identifiers(std::make_shared<LocalNotificationSchedule>(path)->scheduled()),
                ElementsAre("kept"));
}

} // namespace
} // namespace ledrix::test
