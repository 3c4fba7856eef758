// The count of days of use with its promotion, the rating timing shared between devices through
// one cloud folder, and the device identifier it is filed under.
#include "store/device_get_id.h"
#include "store/rating_prompt_host.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/cloud_container.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <regex>

namespace ledrix {
namespace {

// Drives the app's use counter, its promotion and the rating request through a recorded host, with
// a settings file and a cloud folder of each test's own. A day is simulated by moving the clock
// with advance and calling refresh, and the promotions and alerts that follow land in the
// fixture's counters. Devices are simulated as two key-value stores opened on one folder, so a
// record written by one has to be synchronized before the other is asked. Dates are built from the
// current time minus whole days, which puts each case just inside or outside a limit of one or two
// weeks.
constexpr double kDay = 86400;

class RatingPromptTest : public test::PlatformTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so everything installed here lives
        // within its lifetime.
        test::PlatformTest::SetUp();
        RatingPromptHost recorder;
        // The callbacks read the fixture's members when they are called, not when they are
        // installed, so a test can change transactions or accounts between two calls and the next
        // call sees the new value.
        recorder.transactionsCount = [this] { return transactions; };
        recorder.liveAccountCount = [this] { return accounts; };
        recorder.showGetLedrix = [this] { ++promotions; };
        recorder.reviewPageConfigured = [] { return true; };
        recorder.showAlert = [this](const std::string& message) { alerts.push_back(message); };
        setRatingPromptHost(std::move(recorder));
        settings = std::make_shared<SettingsHandler>(folder.path("SettingsData.plist"));
    }
    void TearDown() override {
        // The installed callbacks hold a pointer to this fixture. An empty host replaces them
        // before the fixture is destroyed, otherwise a later call would reach a dead object.
        setRatingPromptHost({});
        // The reachability override, the default store and the default container are process-wide.
        // Left in place, they would carry one test's network state and cloud folder into the next.
        platform::Reachability::setOverride(std::nullopt);
        platform::UbiquitousKeyValueStore::resetDefaultStore();
        platform::CloudContainer::setDefaultFolder(std::nullopt);
        platform::CloudContainer::resetDefaultContainer();
        test::PlatformTest::TearDown();
    }
    // One refresh after start: the day step, then what it queued on the main queue.
    void refresh() {
        // The counter step alone is not enough: the promotion and the alert arrive through the
        // main queue, so checks made before the queue has run would miss them.
        BaseSettingsHandler::incCountOfAppLoads();
        runUntilIdle();
    }
    // This device and another one share `cloud`; answers the other device's store.
    std::shared_ptr<platform::UbiquitousKeyValueStore> shareCloudFolderWithAnotherDevice() {
        // The folder is set before the default store is reset, so that the store this device opens
        // next looks at the shared folder. The returned store has a container of its own on the
        // same path, and the two meet only there.
        platform::CloudContainer::setDefaultFolder(cloud.path());
        platform::UbiquitousKeyValueStore::resetDefaultStore();
        return platform::UbiquitousKeyValueStore::make(
            platform::CloudContainer::make(cloud.path()));
    }
    // ASSERT_TRUE returns from this helper only, not from the calling test. A failed write is
    // reported, but the test goes on to its own checks.
    static void writeReviewRecord(platform::UbiquitousKeyValueStore& device, const std::string& id,
                                  std::int64_t canReview, platform::Date asked) {
        device.setObject(platform::PropertyListDictionary{{"canReview", canReview},
                                                          {"dateOfLastReviewFailure", asked}},
                         id);
        ASSERT_TRUE(device.synchronize()) << device.lastError();
    }
    // A new store is opened for each question, so the answer comes from what reached the folder
    // and not from values the default store holds in memory. A missing record reads as an empty
    // dictionary, which is how a test proves that nothing was written.
    platform::PropertyListDictionary thisDevicesRecord() {
        auto store =
            platform::UbiquitousKeyValueStore::make(platform::CloudContainer::make(cloud.path()));
        return store->dictionaryForKey(DeviceGetId::getDeviceId())
            .value_or(platform::PropertyListDictionary{});
    }

    test::TemporaryFolder folder;
    test::TemporaryFolder cloud;
    // Declared after the folders, so it is destroyed before the folder that holds its file is
    // removed.
    std::shared_ptr<SettingsHandler> settings;
    // The starting values qualify: 10 is above the limit of four transactions and two accounts are
    // enough for the popup. A test lowers one of them to see a refusal.
    int transactions = 10;
    int accounts = 2;
    int promotions = 0;
    std::vector<std::string> alerts;
};

TEST_F(RatingPromptTest, ADayCountsOnceAndOnlyWithMoreThanFourTransactions) {
    BaseSettingsHandler::setCountOfAppLoads(1); // the first run
    // Setting the count also stamps the day of the last load. The first row below relies on that
    // stamp to be refused as the same day.
    ASSERT_TRUE(BaseSettingsHandler::dateOfLastAppLoads());

    struct Case {
        const char* name;
        double daysLater;
        int transactions;
        std::int64_t count;
    };
    // The rows build on each other. The count stays 1 on the first day and again on the next day
    // with 4 transactions. That refusal does not use the day up, so 5 transactions later the same
    // day give 2, and one more refresh that day leaves it at 2.
    const Case cases[] = {
        {"the first run's own day does not count again", 0, 10, 1},
        {"a new day with 4 transactions is not counted", 1, 4, 1},
        {"the same day with 5 transactions is counted", 0, 5, 2},
        {"a second refresh of that day counts nothing", 0, 5, 2},
    };
    for (const Case& row : cases) {
        advance(row.daysLater * kDay);
        transactions = row.transactions;
        refresh();
        EXPECT_EQ(BaseSettingsHandler::countOfAppLoads(), row.count) << row.name;
    }
    EXPECT_EQ(promotions, 0);
}

TEST_F(RatingPromptTest, ThePromotionComesOnTheThirdCountedDayOnceAndWaitsForTheNetwork) {
    // The count runs 1, 2, 3 over three days and becomes 4 when the promotion has been shown. The
    // value 4 is what keeps it from coming back.
    BaseSettingsHandler::setCountOfAppLoads(1);
    advance(kDay);
    refresh();
    EXPECT_EQ(BaseSettingsHandler::countOfAppLoads(), 2);
    EXPECT_EQ(promotions, 0);

    // Offline on the third day: the alert, and the count waits at 3.
    platform::Reachability::setOverride(false);
    advance(kDay);
    refresh();
    EXPECT_EQ(promotions, 0);
    EXPECT_EQ(alerts, std::vector<std::string>{localizedString("NoInternetConnection")});
    EXPECT_EQ(BaseSettingsHandler::countOfAppLoads(), 3);

    platform::Reachability::setOverride(true);
    // The clock is not moved here. The day was already counted while offline, so it is the waiting
    // count of 3 that brings the promotion now, not a new day.
    refresh();
    EXPECT_EQ(promotions, 1);
    EXPECT_EQ(BaseSettingsHandler::countOfAppLoads(), 4);

    for (int day = 0; day < 5; ++day) {
        advance(kDay);
        refresh();
    }
    EXPECT_EQ(promotions, 1) << "once per version";
    EXPECT_EQ(BaseSettingsHandler::countOfAppLoads(), 4);

    // A new version starts the count again.
    BaseSettingsHandler::setCountOfAppLoads(1);
    // Two days are enough, since the count starts at 1 and reaches 3. The network override is
    // still on, so the promotion comes within the same refresh.
    for (int day = 0; day < 2; ++day) {
        advance(kDay);
        refresh();
    }
    EXPECT_EQ(promotions, 2);
}

TEST_F(RatingPromptTest, AnotherDevicesOldRequestForcesOneRequestHere) {
    auto other = shareCloudFolderWithAnotherDevice();
    // Eight days is past the one-week limit. The test with six days below is its counterpart on
    // the other side.
    writeReviewRecord(*other, "OTHER-DEVICE", 1,
                      platform::Date::now().addingTimeInterval(-8 * kDay));

    EXPECT_TRUE(settings->mustReviewAppearing());
    const auto record = thisDevicesRecord();
    ASSERT_TRUE(record.find("canReview"));
    EXPECT_EQ(*record.find("canReview")->asInteger(), 1);
    // Exact equality is possible because the fixture's clock moves only when told to, so the date
    // stored during the call is still the current one.
    EXPECT_EQ(*record.find("dateOfLastReviewFailure")->asDate(), platform::Date::now());
    EXPECT_EQ(settings->dateOfFirstAskForReview(), platform::Date::now());
    EXPECT_FALSE(settings->needReviewAppear());

    // The first call filed a record for this device. The other device's request is as old as
    // before, so that record alone turns the answer to false.
    EXPECT_FALSE(settings->mustReviewAppearing()) << "this device has asked";
    EXPECT_FALSE(settings->needReviewAppearNow(true));
}

TEST_F(RatingPromptTest, ARequestLessThanAWeekOldForcesNothing) {
    auto other = shareCloudFolderWithAnotherDevice();
    writeReviewRecord(*other, "OTHER-DEVICE", 1,
                      platform::Date::now().addingTimeInterval(-6 * kDay));
    EXPECT_FALSE(settings->mustReviewAppearing());
    EXPECT_TRUE(thisDevicesRecord().empty());
}

TEST_F(RatingPromptTest, ADeviceThatRatedIsNeverAskedAgain) {
    auto other = shareCloudFolderWithAnotherDevice();
    settings->setRated();
    EXPECT_EQ(*thisDevicesRecord().find("canReview")->asInteger(), 1);
    writeReviewRecord(*other, "OTHER-DEVICE", 1,
                      platform::Date::now().addingTimeInterval(-30 * kDay));
    // Everything else speaks for asking: a first request 60 days old, the flag set and another
    // device's request 30 days old. Only this device's own record, written by setRated, can cause
    // the refusals.
    settings->setDateOfFirstAskForReview(platform::Date::now().addingTimeInterval(-60 * kDay));
    settings->setNeedReviewAppear(true);
    EXPECT_FALSE(settings->mustReviewAppearing());
    EXPECT_FALSE(settings->needReviewAppearNow(true));
}

TEST_F(RatingPromptTest, TheNewestRequestOverAllDevicesIsTheLaterDate) {
    EXPECT_FALSE(BaseSettingsHandler::lastDateOfAllReviewDates()) << "no cloud folder";
    auto other = shareCloudFolderWithAnotherDevice();
    const platform::Date earlier = platform::Date::now().addingTimeInterval(-20 * kDay);
    const platform::Date later = platform::Date::now().addingTimeInterval(-3 * kDay);
    // The later date is written first, so keeping whichever record was written last would give the
    // wrong answer.
    writeReviewRecord(*other, "DEVICE-A", 1, later);
    writeReviewRecord(*other, "DEVICE-B", 0, earlier);
    // The same store can hold values that are not dictionaries. The scan has to pass over this
    // string without failing or losing the date it has found.
    other->setObject(std::string("not a record"), "Currency");
    other->synchronize();
    EXPECT_EQ(BaseSettingsHandler::lastDateOfAllReviewDates(), later);
}

TEST_F(RatingPromptTest, TheRatingPopupAsksFirstThenAgainAfterTwoWeeksThenNever) {
    shareCloudFolderWithAnotherDevice();
    accounts = 1;
    EXPECT_FALSE(settings->needReviewAppearNow(true)) << "one account";
    accounts = 2;
    EXPECT_FALSE(settings->needReviewAppearNow(false)) << "a line that does not qualify";

    // The first request sets the flag and files no final answer. At 13 days the popup is refused;
    // at 14 it comes again, stores canReview as 1 and clears the flag.
    EXPECT_TRUE(settings->needReviewAppearNow(true)) << "never asked here";
    EXPECT_TRUE(settings->needReviewAppear());
    // The popup was shown 13 days ago (the cloud folder's scan keeps the clock where it is).
    settings->setDateOfFirstAskForReview(platform::Date::now().addingTimeInterval(-13 * kDay));
    EXPECT_FALSE(settings->needReviewAppearNow(true));
    settings->setDateOfFirstAskForReview(platform::Date::now().addingTimeInterval(-14 * kDay));
    EXPECT_TRUE(settings->needReviewAppearNow(true)) << "two weeks later";
    EXPECT_EQ(*thisDevicesRecord().find("canReview")->asInteger(), 1);
    EXPECT_FALSE(settings->needReviewAppear());
    // The date and the flag are put back to values that would qualify, which leaves the record in
    // the cloud folder as the only reason to refuse.
    settings->setDateOfFirstAskForReview(platform::Date::now().addingTimeInterval(-60 * kDay));
    settings->setNeedReviewAppear(true);
    EXPECT_FALSE(settings->needReviewAppearNow(true));
}

TEST_F(RatingPromptTest, WithoutACloudFolderOrAReviewPageNoRequestIsMade) {
    EXPECT_FALSE(settings->mustReviewAppearing());
    EXPECT_FALSE(settings->needReviewAppearNow(true));
    shareCloudFolderWithAnotherDevice();
    // The host is copied and one callback replaced, so accounts and transactions still come from
    // the fixture. With the cloud folder now shared, the missing review page is the only obstacle
    // left.
    RatingPromptHost host = ratingPromptHost();
    host.reviewPageConfigured = [] { return false; };
    setRatingPromptHost(host);
    EXPECT_FALSE(settings->needReviewAppearNow(true));
}

TEST_F(RatingPromptTest, TheDeviceIdentifierLastsAcrossRestartsAndIsNewInANewDocumentsFolder) {
    const std::string first = DeviceGetId::getDeviceId();
    EXPECT_TRUE(std::regex_match(
        first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << first;
    platform::UserDefaults::resetStandardUserDefaults(); // a restart reads the file again
    EXPECT_EQ(DeviceGetId::getDeviceId(), first);

    auto& files = platform::FileManager::defaultManager();
    const std::string previous = files.documentsDirectory();
    test::TemporaryFolder elsewhere;
    files.setDocumentsDirectory(elsewhere.path("Documents"));
    // The reset has to follow the change of folder, since the defaults already loaded would still
    // answer with the first identifier.
    platform::UserDefaults::resetStandardUserDefaults();
    const std::string second = DeviceGetId::getDeviceId();
    EXPECT_NE(second, first);
    EXPECT_EQ(DeviceGetId::getDeviceId(), second);
    // The old folder is restored while the temporary one still exists. Getting the first
    // identifier back shows that it belongs to the folder and not to the process.
    files.setDocumentsDirectory(previous);
    platform::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(DeviceGetId::getDeviceId(), first);
}

} // namespace
} // namespace ledrix
