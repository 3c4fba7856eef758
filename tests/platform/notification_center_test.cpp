// The notification centre: who hears a notice, on which thread, and how observers go away.
#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/queue.h"

#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::Notification;
using platform::NotificationCenter;

// Each test gets a center of its own, so no observer is left over from another test. Blocks meant
// for the main queue wait until the test calls runUntilIdle.
class NotificationCenterTest : public ledrix::test::PlatformTest {
protected:
    NotificationCenter center;
};

// Owner for member-function observers. It adds one entry per call, so the size of the list counts
// the notices that reached it.
struct Screen {
    std::vector<std::string> heard;
    void changed(const Notification& notification) { heard.push_back(notification.name); }
};

TEST_F(NotificationCenterTest, ObserversHearTheirNameAndObject) {
    int account = 0;
    int otherAccount = 0;
    std::vector<std::string> heard;
    auto listen = [&](std::string label) {
        // The label is captured by value because the parameter ends when listen returns; the list
        // is captured by reference and must outlive the posts.
        return [&heard, label](const Notification& notification) {
            heard.push_back(label + ":" + notification.name);
        };
    };
    // A null object or an empty name matches everything; the third argument is the queue, and null
    // means the posting thread.
    center.addObserverForName("UpdateSettings", nullptr, nullptr, listen("any object"));
    center.addObserverForName("UpdateSettings", &account, nullptr, listen("this account"));
    center.addObserverForName("", nullptr, nullptr, listen("every name"));

    // Observers are called in the order they were added. The first post reaches all three, the
    // second has another object and misses "this account", and the third reaches only the observer
    // without a name: 3 + 2 + 1 = 6 entries.
    center.postNotificationName("UpdateSettings", &account);
    center.postNotificationName("UpdateSettings", &otherAccount);
    center.postNotificationName("changeLanguage");

    EXPECT_EQ(heard,
              (std::vector<std::string>{"any object:UpdateSettings", "this account:UpdateSettings",
                                        "every name:UpdateSettings", "any object:UpdateSettings",
                                        "every name:UpdateSettings", "every name:changeLanguage"}));
}

TEST_F(NotificationCenterTest, OwnerObserversAreWeakAndRemovedTogether) {
    auto screen = std::make_shared<Screen>();
    // Watches without owning, so the expiry check below proves that the center holds no strong
    // reference to its observer's owner.
    std::weak_ptr<Screen> watch = screen;
    center.addObserver(screen, &Screen::changed, "changeLanguage");
    center.addObserver(screen, &Screen::changed, "UpdateSettings");
    center.postNotificationName("changeLanguage");
    center.postNotificationName("UpdateSettings");
    EXPECT_EQ(screen->heard.size(), 2u);

    // With a name, only this owner's registration for that name goes. Of the next two posts just
    // changeLanguage is heard, which takes the count from 2 to 3.
    center.removeObserver(screen.get(), "UpdateSettings");
    center.postNotificationName("UpdateSettings");
    center.postNotificationName("changeLanguage");
    EXPECT_EQ(screen->heard.size(), 3u);

    // Without a name, whatever the owner still has registered is removed in one call.
    center.removeObserver(screen.get());
    center.postNotificationName("changeLanguage");
    EXPECT_EQ(screen->heard.size(), 3u);

    // An owner that goes away without removing itself is simply not called.
    center.addObserver(screen, &Screen::changed, "changeLanguage");
    screen.reset();
    EXPECT_TRUE(watch.expired());
    center.postNotificationName("changeLanguage");
}

TEST_F(NotificationCenterTest, TokenRemovalTakesEffectEvenDuringAPost) {
    std::vector<int> calls;
    // Declared ahead of both observers so that the first can capture it by reference; it gets its
    // real value before the first post.
    NotificationCenter::ObserverToken second = 0;
    // The first post starts with both observers registered, yet the second must not run once the
    // first has removed it. The second post removes the same token again, which must leave the
    // first observer in place.
    center.addObserverForName("x", nullptr, nullptr, [&](const Notification&) {
        calls.push_back(1);
        center.removeObserver(second); // from inside a post
    });
    second = center.addObserverForName("x", nullptr, nullptr,
                                       [&](const Notification&) { calls.push_back(2); });
    center.postNotificationName("x");
    center.postNotificationName("x");
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
}

TEST_F(NotificationCenterTest, PlainObserversRunOnThePostingThreadBlockObserversOnMain) {
    // Both flags start with the opposite of the expected value, so a callback that never ran would
    // fail the test too.
    std::atomic<bool> plainOnMain{true};
    bool blockOnMain = false;
    int blockCalls = 0;
    std::any received;
    center.addObserverForName(
        "iTunesUpdateDataNotification", nullptr, nullptr,
        [&](const Notification&) { plainOnMain = platform::Queue::isMainThread(); });
    center.addObserverForName("iTunesUpdateDataNotification", nullptr,
                              &platform::OperationQueue::mainQueue(),
                              [&](const Notification& notification) {
                                  blockOnMain = platform::Queue::isMainThread();
                                  received = notification.userInfo;
                                  ++blockCalls;
                              });
    std::thread poster([&] {
        center.postNotificationName("iTunesUpdateDataNotification", nullptr, std::string("x.ofx"));
    });
    // The plain observer has run by the time the thread is joined, because it is called inside the
    // post. The block for the main queue has only been queued, so its count is still 0.
    poster.join();
    EXPECT_FALSE(plainOnMain);
    EXPECT_EQ(blockCalls, 0);
    runUntilIdle();
    EXPECT_EQ(blockCalls, 1);
    EXPECT_TRUE(blockOnMain);
    // The cast throws unless the stored type matches exactly, which is why the post passes a
    // std::string and not a bare literal.
    EXPECT_EQ(std::any_cast<std::string>(received), "x.ofx");

    // Posted on the main thread, the main-queue block runs at once.
    center.postNotificationName("iTunesUpdateDataNotification");
    EXPECT_EQ(blockCalls, 2);
}

TEST_F(NotificationCenterTest, ResetBetweenTestsDropsEveryObserver) {
    int heard = 0;
    auto screen = std::make_shared<Screen>();
    center.addObserver(screen, &Screen::changed, "changeLanguage");
    center.addObserverForName("changeLanguage", nullptr, nullptr,
                              [&](const Notification&) { ++heard; });
    // Must drop both kinds of observer, the one tied to an owner and the one held by a token.
    center.resetForTesting();
    center.postNotificationName("changeLanguage");
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(screen->heard.empty());
}

TEST_F(NotificationCenterTest, PostsAndRemovalsFromManyThreadsAreSafe) {
    std::atomic<int> heard{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The token is local to the thread's loop, so each thread removes just the
                // observers it added itself.
                auto token = center.addObserverForName("tick", nullptr, nullptr,
                                                       [&](const Notification&) { ++heard; });
                center.postNotificationName("tick");
                center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each of the 4 × 200 posts reaches at least the observer its own thread has just added, which
    // gives 800. It may also reach observers of the other threads, so the count has no fixed upper
    // value here.
    EXPECT_GE(heard, 800);
}

} // namespace
