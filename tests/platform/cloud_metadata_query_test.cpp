/*
 * Runs MetadataQuery over a folder on disk and checks what it lists, reports and leaves out. A
 * test puts files into the folder, makes a CloudContainer and a query on it, usually sets a
 * predicate, and calls startQuery; runUntilIdle then brings the first results. Later changes to
 * the folder surface once advance has moved the clock by CloudContainer::kScanInterval, and arrive
 * as an update notification with added, changed and removed items. A NoticeRecorder gathers
 * notifications until take hands them over and empties it, so a second take covers only what came
 * after the first.
 */
#include "platform/services/metadata_query.h"

#include "cloud_fixture.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

using namespace platform;
using ledrix::test::CloudTest;
using ledrix::test::kTestStartDate;
using ledrix::test::NoticeRecorder;

namespace {

// Keeps the order of the items, so comparing the result with a list also checks how the query
// sorted them.
std::vector<std::string> namesOf(const std::vector<MetadataItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item.displayName);
    return names;
}

// Returns a reference into the notice, which must therefore outlive it. The static empty update
// gives the reference something to point at when userInfo holds another type, so a wrong payload
// shows up as empty lists in the expectations and not as a bad cast.
const MetadataQuery::Update& updateOf(const Notification& notice) {
    static const MetadataQuery::Update none;
    const auto* update = std::any_cast<MetadataQuery::Update>(&notice.userInfo);
    return update ? *update : none;
}

// The question mark takes exactly one character: in "/c/a.plist" it would have to take the dot,
// and the ".plist" after it would no longer fit. The star takes any run, slashes included, or
// nothing at all, as between "/.A1/" and ".data".
TEST(MetadataPredicate, PatternsMatchAsThePlatformsLikeDoes) {
    struct Case {
        const char* name;
        const char* path;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"change file of the profile", "/c/Ledrix/.A1/77.data", "*/Ledrix/.A1/*.data", true},
        {"another profile", "/c/Ledrix/.A2/77.data", "*/Ledrix/.A1/*.data", false},
        {"star crosses folders", "/c/Ledrix/.accounts/.A1/ObjectsData/x.jpg",
         "*/Ledrix/.accounts/*", true},
        {"star matches nothing", "/c/Ledrix/.A1/.data", "*/Ledrix/.A1/*.data", true},
        {"question mark is one character", "/c/a1.plist", "*/a?.plist", true},
        {"question mark is not zero characters", "/c/a.plist", "*/a?.plist", false},
        {"case counts", "/c/A.PLIST", "*.plist", false},
        {"brackets are plain characters", "/c/[x].plist", "*/[x].plist", true},
        {"pattern must match the whole path", "/c/a.plist.tmp", "*.plist", false},
        {"empty pattern matches only the empty path", "/c", "", false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as the expectation itself prints only the two
        // booleans.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathMatchesPattern(c.path, c.pattern), c.matches);
    }
}

// Adds nothing to CloudTest, but TEST_F takes the suite name from the fixture class, so the tests
// below need a class of this name.
class MetadataQueryTest : public CloudTest {};

TEST_F(MetadataQueryTest, GathersMatchingFilesThenReportsWhatTheOtherDeviceAddsAndRemoves) {
    // 3542400 seconds are 41 days. old.plist is dated one second before this moment and so falls
    // just outside the predicate.
    const Date threshold = kTestStartDate.addingTimeInterval(-3542400);
    ::mkdir(inCloud("Ledrix").c_str(), 0700);
    writeFile(inCloud("Ledrix/recent.plist"), "1");
    // The date is set by hand so that the comparison with the threshold doesn't depend on the
    // machine's clock.
    touch(inCloud("Ledrix/recent.plist"), kTestStartDate);
    writeFile(inCloud("Ledrix/old.plist"), "2");
    touch(inCloud("Ledrix/old.plist"), threshold.addingTimeInterval(-1));
    // Recent enough for the date condition but not a .plist, so it tests the path condition alone.
    writeFile(inCloud("Ledrix/other.data"), "3");
    // The key-value store's own file is a .plist too, and is never reported.
    auto store = UbiquitousKeyValueStore::make(CloudContainer::make(cloud));
    store->setObject(1, "key");
    ASSERT_TRUE(store->synchronize());

    auto query = MetadataQuery::make(CloudContainer::make(cloud));
    query->setPredicate(MetadataPredicate::pathLike("*.plist").contentChangedAfter(threshold));
    // The recorders exist before startQuery, or the start of gathering could go unrecorded. They
    // are declared after the query and so are destroyed before it, while the pointer they were
    // given is still valid.
    NoticeRecorder started(MetadataQuery::kDidStartGatheringNotification, query.get());
    NoticeRecorder finished(MetadataQuery::kDidFinishGatheringNotification, query.get());
    NoticeRecorder updated(MetadataQuery::kDidUpdateNotification, query.get());
    ASSERT_TRUE(query->startQuery());
    EXPECT_FALSE(query->startQuery()) << "it runs already";
    runUntilIdle();
    EXPECT_EQ(started.take().size(), 1u);
    EXPECT_EQ(finished.take().size(), 1u);
    // An ASSERT, since the item at index 0 is examined next.
    ASSERT_EQ(query->resultCount(), 1u);
    const MetadataItem item = query->resultAtIndex(0);
    EXPECT_EQ(item.displayName, "recent.plist");
    EXPECT_EQ(item.path, inCloud("Ledrix/recent.plist"));
    EXPECT_EQ(item.url, item.path);
    EXPECT_EQ(item.contentChangeDate, kTestStartDate);
    EXPECT_TRUE(item.isDownloaded);
    EXPECT_FALSE(item.isDownloading);

    // The other device adds one file and removes the other.
    writeFile(inCloud("Ledrix/added.plist"), "4");
    touch(inCloud("Ledrix/added.plist"), kTestStartDate);
    ::unlink(inCloud("Ledrix/recent.plist").c_str());
    // Runs pending work without moving the clock to the next scan, so the two changes must still
    // be unknown.
    runUntilIdle();
    EXPECT_TRUE(updated.take().empty()) << "found by the next scan only";
    // One scan finds both changes and puts them into a single notification, with the deleted file
    // still named although it is gone from the disk.
    advance(CloudContainer::kScanInterval);
    auto notices = updated.take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].object, query.get());
    EXPECT_EQ(namesOf(updateOf(notices[0]).added), std::vector<std::string>{"added.plist"});
    EXPECT_EQ(namesOf(updateOf(notices[0]).removed), std::vector<std::string>{"recent.plist"});
    EXPECT_TRUE(updateOf(notices[0]).changed.empty());
    EXPECT_EQ(namesOf(query->results()), std::vector<std::string>{"added.plist"});
    EXPECT_TRUE(updated.allOnMainThread() && finished.allOnMainThread());

    // Five more scans over an unchanged folder must stay silent; a query that reported on each
    // scan would fail here.
    advance(5 * CloudContainer::kScanInterval);
    EXPECT_TRUE(updated.take().empty()) << "nothing changed";
}

TEST_F(MetadataQueryTest, AnItemNotYetDownloadedCompletesAfterTheHooksDelay) {
    writeFile(inCloud("77.data"), "change");
    auto container = CloudContainer::make(cloud);
    // Marked before the query starts, so the first gathering already sees the item as not
    // downloaded. The 5 is the delay in seconds that a download will take on the test's clock.
    container->markNotDownloadedForTesting(inCloud("77.data"), 5);
    auto query = MetadataQuery::make(container);
    query->setPredicate(MetadataPredicate::pathLike("*.data"));
    NoticeRecorder updated(MetadataQuery::kDidUpdateNotification, query.get());
    ASSERT_TRUE(query->startQuery());
    runUntilIdle();
    ASSERT_EQ(query->resultCount(), 1u);
    // The item is listed although its content isn't there yet; a caller has to look at
    // isDownloaded before reading the file.
    EXPECT_FALSE(query->resultAtIndex(0).isDownloaded);

    EXPECT_TRUE(container->startDownloadingItem(inCloud("77.data")));
    EXPECT_TRUE(container->isItemDownloading(inCloud("77.data")));
    // 4.9 seconds leave the download just short of its 5, and the next 0.1 completes it.
    advance(4.9);
    EXPECT_FALSE(container->isItemDownloaded(inCloud("77.data")));
    advance(0.1);
    EXPECT_TRUE(container->isItemDownloaded(inCloud("77.data")));
    auto notices = updated.take();
    ASSERT_FALSE(notices.empty());
    // Looks at the last notification only, because the number of updates sent along the way isn't
    // fixed here. The reference stays valid as long as the notices vector does.
    const auto& changed = updateOf(notices.back()).changed;
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0].isDownloaded);
    EXPECT_FALSE(changed[0].isDownloading);
    // The query's own results must carry the new state too, not just the notification.
    EXPECT_TRUE(query->resultAtIndex(0).isDownloaded);

    std::string error;
    EXPECT_FALSE(container->startDownloadingItem(inCloud("missing.data"), &error));
    EXPECT_NE(error.find("missing.data"), std::string::npos);
}

TEST_F(MetadataQueryTest, ALinkInTheContainerIsNeitherListedNorOpened) {
    // Lies beside the container, not in it. Both link.plist and the inner.plist behind the linked
    // folder would match "*.plist", so only the handling of links can keep them out of the
    // results.
    const std::string outside = folder.path("secret.plist");
    writeFile(outside, "outside");
    ::mkdir(folder.path("outside-folder").c_str(), 0700);
    writeFile(folder.path("outside-folder/inner.plist"), "outside");
    writeFile(inCloud("inside.plist"), "inside");
    ASSERT_EQ(::symlink(outside.c_str(), inCloud("link.plist").c_str()), 0);
    ASSERT_EQ(::symlink(folder.path("outside-folder").c_str(), inCloud("linked-folder").c_str()),
              0);

    auto container = CloudContainer::make(cloud);
    auto query = MetadataQuery::make(container);
    query->setPredicate(MetadataPredicate::pathLike("*.plist"));
    ASSERT_TRUE(query->startQuery());
    runUntilIdle();
    EXPECT_EQ(namesOf(query->results()), std::vector<std::string>{"inside.plist"});

    std::string error;
    // Asking for the link by its path must fail as well, with an error that gives the link as the
    // reason.
    EXPECT_FALSE(container->startDownloadingItem(inCloud("link.plist"), &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
}

TEST_F(MetadataQueryTest, WritesInProgressAreNotListedButOtherHiddenFilesAre) {
    ::mkdir(inCloud("Ledrix").c_str(), 0700);
    writeFile(inCloud("Ledrix/77.data"), "whole");
    // A leading dot, the name of the final file and a ".partial-" suffix mark a write in progress.
    // The leading dot alone isn't enough to hide a file, as .hidden.data shows.
    writeFile(inCloud("Ledrix/.77.data.partial-1B4E28BA-2FA1-41D2-883F-0016D3CCA427"), "ha");
    writeFile(inCloud("Ledrix/.hidden.data"), "a profile's own hidden file");
    auto query = MetadataQuery::make(CloudContainer::make(cloud));
    // Matches any path, so whatever is missing from the results was left out by the query or
    // container and not by the predicate.
    query->setPredicate(MetadataPredicate::pathLike("*"));
    ASSERT_TRUE(query->startQuery());
    runUntilIdle();
    auto names = namesOf(query->results());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.data", "77.data"}));
}

TEST_F(MetadataQueryTest, WhileUpdatesAreDisabledTheResultsStayAsTheyAre) {
    writeFile(inCloud("a.data"), "a");
    auto query = MetadataQuery::make(CloudContainer::make(cloud));
    query->setPredicate(MetadataPredicate::pathLike("*.data"));
    NoticeRecorder updated(MetadataQuery::kDidUpdateNotification, query.get());
    ASSERT_TRUE(query->startQuery());
    runUntilIdle();
    // Called after the first gathering, so the results are frozen with a.data alone in them.
    query->disableUpdates();
    const auto snapshot = query->resultsSnapshot();
    // Written in the reverse of path order, so that the sorted results below can't come from the
    // order of creation.
    writeFile(inCloud("b.data"), "b");
    writeFile(inCloud("0.data"), "0");
    advance(CloudContainer::kScanInterval);
    EXPECT_EQ(query->resultCount(), 1u);
    EXPECT_TRUE(updated.take().empty());

    query->enableUpdates();
    // The clock isn't moved again: changes held back while updates were disabled arrive together
    // once they are enabled, without waiting for another scan.
    runUntilIdle();
    auto notices = updated.take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(namesOf(updateOf(notices[0]).added), (std::vector<std::string>{"0.data", "b.data"}));
    // By index in path order; a snapshot taken earlier stays as it was.
    EXPECT_EQ(query->resultCount(), 3u);
    EXPECT_EQ(query->resultAtIndex(0).displayName, "0.data");
    EXPECT_EQ(query->resultAtIndex(2).displayName, "b.data");
    // Index 3 is one past the end of the three results and gives an empty item instead of failing.
    EXPECT_EQ(query->resultAtIndex(3).displayName, "");
    EXPECT_EQ(namesOf(*snapshot), std::vector<std::string>{"a.data"});
}

TEST_F(MetadataQueryTest, RemovingTheFolderStopsTheQueryAndPuttingItBackMakesItAvailable) {
    auto container = CloudContainer::make(cloud);
    NoticeRecorder availability(kCloudContainerAvailabilityDidChangeNotification, container.get());
    auto query = MetadataQuery::make(container);
    ASSERT_TRUE(query->startQuery());
    runUntilIdle();
    const std::string moved = folder.path("moved");
    ASSERT_EQ(::rename(cloud.c_str(), moved.c_str()), 0);

    // The loss of the folder is noticed by the next scan, which stops the query and sends one
    // availability notification.
    advance(CloudContainer::kScanInterval);
    EXPECT_TRUE(query->isStopped());
    EXPECT_FALSE(container->isAvailable());
    EXPECT_FALSE(container->ubiquityContainerURL());
    EXPECT_EQ(availability.take().size(), 1u);
    // A query can't start while its container is unavailable.
    EXPECT_FALSE(query->startQuery());

    ASSERT_EQ(::rename(moved.c_str(), cloud.c_str()), 0);
    // Asked before the clock moves, so the answer must not wait for a scan. The notification
    // follows when pending work runs.
    EXPECT_TRUE(container->isAvailable());
    runUntilIdle();
    EXPECT_EQ(availability.take().size(), 1u);
    // True also shows that the query had not restarted by itself, since startQuery returns false
    // on a running query.
    EXPECT_TRUE(query->startQuery());
}

} // namespace
