// Dispatch queues: where items run, in which order, and how long a serial queue lives.
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"

#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::Queue;

// Gives the tests a pool with no free worker, so that they can show which calls still finish when
// the calling thread has to do all the work itself.
class QueueTest : public ledrix::test::PlatformTest {
protected:
    // Keeps every worker busy until the returned promise is set.
    static std::promise<void> blockEveryWorker() {
        const unsigned workers = Queue::workerCount();
        std::promise<void> release;
        // A shared future, because each blocking job holds its own copy and all of them wake on
        // the one set_value.
        std::shared_future<void> released = release.get_future().share();
        // Owned jointly with the jobs, which still hold their copies after this function has
        // returned.
        auto blocked = std::make_shared<std::atomic<unsigned>>(0);
        for (unsigned i = 0; i < workers; ++i)
            Queue::global().async([released, blocked] {
                ++*blocked;
                released.wait();
            });
        // Queuing the jobs is not enough: the pool is full only once each has started, and a
        // started job keeps its worker until the release.
        while (*blocked < workers)
            std::this_thread::yield();
        // The caller has to set this promise before it waits for idle, since the blocking jobs end
        // only then.
        return release;
    }
};

// Items run in the order they were queued, and one queued from inside an item goes to the back: 4
// is added while 2 runs, when 3 is already waiting, giving 1, 2, 3, 4.
TEST_F(QueueTest, MainQueueRunsOnTheMainThreadOnlyFromTheRunLoop) {
    EXPECT_TRUE(Queue::isMainThread());
    EXPECT_EQ(Queue::current(), &Queue::main());
    std::vector<int> order;
    Queue::main().async([&] { order.push_back(1); });
    Queue::main().async([&] {
        order.push_back(2);
        Queue::main().async([&] { order.push_back(4); }); // queued behind 3
    });
    Queue::main().async([&] { order.push_back(3); });
    // Queuing from the main thread itself still runs nothing; the items wait for the loop to turn.
    EXPECT_TRUE(order.empty());
    runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(QueueTest, SerialQueueRunsItemsInOrderOneAtATimeOnThePool) {
    auto queue = Queue::makeSerial("test.serial");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> ranOnMain{false};
    for (int i = 0; i < 200; ++i) {
        // The index is copied because the loop moves on; the rest is held by reference, which
        // lasts because runUntilIdle() drains the queue before these locals go.
        queue->async([&, i] {
            // fetch_add returns the count before the increment, so anything but 0 means another
            // item of this queue is between its first and last line.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            if (Queue::isMainThread())
                ranOnMain = true;
            EXPECT_TRUE(queue->isCurrent());
            {
                // With the lock, two overlapping items would show up in the flag and not as a data
                // race on the vector.
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            running.fetch_sub(1);
        });
        // Competing work on the same pool must not reorder the serial list.
        Queue::global().async([] {});
    }
    runUntilIdle();
    // Stops the test here on a short list, as the loop below indexes all 200 entries.
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(ranOnMain);
}

TEST_F(QueueTest, SerialQueueOutlivesItsOwnerUntilDrained) {
    // Watches the queue without keeping it alive, so it expires as soon as the last real owner is
    // gone.
    std::weak_ptr<Queue> watch;
    std::atomic<int> ran{0};
    {
        auto owned = Queue::makeSerial("test.owned");
        watch = owned;
        for (int i = 0; i < 20; ++i)
            owned->async([&] { ++ran; });
        owned->after(1, [&] { ++ran; });
    } // the owner lets go with work still pending
    // Runs the 20 immediate items but leaves the delayed one, because the virtual clock moves only
    // through advance().
    runUntilIdle();
    EXPECT_EQ(ran, 20);
    EXPECT_FALSE(watch.expired()); // the delayed item still holds it
    advance(1);
    EXPECT_EQ(ran, 21);
    EXPECT_TRUE(watch.expired());
}

TEST_F(QueueTest, BusyPoolTakesHigherPrioritiesFirst) {
    // Occupy every worker, then free one: it takes the waiting items by priority.
    unsigned workers = Queue::workerCount();
    // One promise per worker, so that a single worker can be freed while the others stay blocked.
    std::vector<std::promise<void>> releases(workers);
    std::atomic<unsigned> blocked{0};
    for (unsigned i = 0; i < workers; ++i) {
        std::shared_future<void> release = releases[i].get_future().share();
        Queue::global().async([release, &blocked] {
            ++blocked;
            release.wait();
        });
    }
    while (blocked < workers)
        std::this_thread::yield();

    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> lastRan;
    auto record = [&](std::string name) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(name));
        // True for the fourth item only, so the promise is set once; setting it a second time
        // would throw.
        if (order.size() == 4)
            lastRan.set_value();
    };
    // Queued in an order that differs from the expected one, so neither first-in-first-out nor
    // last-in-first-out would pass.
    Queue::global(Queue::Priority::Background).async([&] { record("background"); });
    Queue::global(Queue::Priority::Default).async([&] { record("default"); });
    Queue::global(Queue::Priority::Low).async([&] { record("low"); });
    Queue::global(Queue::Priority::High).async([&] { record("high"); });
    // With one worker free the four items run one after another, and the recorded order is the
    // order in which they were taken.
    releases[0].set_value();
    // The other workers must stay blocked until all four have run; freed earlier, they would take
    // items side by side and the order would be down to chance.
    lastRan.get_future().wait();
    for (unsigned i = 1; i < workers; ++i)
        releases[i].set_value();
    runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"high", "default", "low", "background"}));
}

TEST_F(QueueTest, SyncWaitsForTheWorkOnEachKindOfQueue) {
    auto serial = Queue::makeSerial("test.sync");
    std::atomic<int> value{0};
    serial->async([&] { value = 1; });
    // The result shows the order: 1 and then times 10 gives 10, while running ahead of the pending
    // item would multiply the initial 0.
    serial->sync([&] { value = value * 10; }); // after the pending item
    EXPECT_EQ(value, 10);

    Queue::global(Queue::Priority::Background).sync([&] { value = 11; });
    EXPECT_EQ(value, 11);

    bool ranAtOnce = false;
    Queue::main().sync([&] { ranAtOnce = true; }); // on the main thread: at once
    EXPECT_TRUE(ranAtOnce);
}

TEST_F(QueueTest, WorkerCanCallSynchronouslyOntoTheMainThread) {
    std::atomic<bool> sawMainThread{false};
    std::atomic<bool> continuedAfter{false};
    Queue::global().async([&] {
        // The worker blocks here until the main thread serves the item, which happens inside
        // runUntilIdle() below; that call therefore has to run main queue items while it waits for
        // the pool.
        Queue::main().sync([&] { sawMainThread = Queue::isMainThread(); });
        continuedAfter = true;
    });
    runUntilIdle();
    EXPECT_TRUE(sawMainThread);
    EXPECT_TRUE(continuedAfter);
}

TEST_F(QueueTest, SyncOntoTheQueueOneIsRunningOnIsReported) {
    expectProgrammingErrors();
    auto serial = Queue::makeSerial("test.reentrant");
    std::atomic<bool> inner{false};
    // The inner call would wait for an item that cannot start before the outer one ends. The test
    // expects one reported error, with the inner work run all the same.
    serial->async([&] { serial->sync([&] { inner = true; }); });
    runUntilIdle();
    EXPECT_TRUE(inner);
    EXPECT_EQ(programmingErrors().size(), 1u);
}

TEST_F(QueueTest, ConcurrentPerformRunsEveryIndexOnceAndReturnsWhenAllHaveEnded) {
    for (std::size_t count : {0u, 1u, 2u, 7u, 500u}) {
        std::vector<std::atomic<int>> runs(count);
        std::vector<long> results(count, -1); // plain writes, read after the call
        std::mutex mutex;
        std::set<std::thread::id> threads;
        Queue::concurrentPerform(count, [&](std::size_t i) {
            runs[i].fetch_add(1);
            // Each job writes only its own element, so no lock is needed; reading them afterwards
            // relies on the call returning only when every job has ended.
            results[i] = static_cast<long>(i * i);
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << count << " jobs, index " << i;
            EXPECT_EQ(results[i], static_cast<long>(i * i));
        }
        // The caller may help the workers, hence the one extra, and there are never more threads
        // than jobs: a count of 2 allows at most 2, a count of 0 none.
        EXPECT_LE(threads.size(), std::min<std::size_t>(count, Queue::workerCount() + 1));
    }
    // Helpers that found nothing left to do end as well.
    runUntilIdle();
}

TEST_F(QueueTest, ConcurrentPerformFinishesOnTheCallerWhenEveryWorkerIsBusy) {
    std::promise<void> release = blockEveryWorker();

    std::vector<std::thread::id> ranOn(50);
    // The workers are released only after this call returns, so it would hang if it needed even
    // one of them.
    Queue::concurrentPerform(ranOn.size(),
                             [&](std::size_t i) { ranOn[i] = std::this_thread::get_id(); });
    for (const auto& id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    release.set_value();
    runUntilIdle();
}

TEST_F(QueueTest, ConcurrentPerformNestsAndHandsBackTheFirstError) {
    std::atomic<int> inner{0};
    // Each of the 4 outer jobs makes its own call for 5 inner ones, so 20 increments are due by
    // the time the outer call returns.
    Queue::concurrentPerform(
        4, [&](std::size_t) { Queue::concurrentPerform(5, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner, 20);

    std::atomic<int> ran{0};
    EXPECT_THROW(Queue::concurrentPerform(16,
                                          [&](std::size_t i) {
                                              ++ran;
                                              // Indexes 3, 8 and 13 throw, yet the caller gets a
                                              // single exception. The count goes up before the
                                              // throw, so failing jobs are included in the 16.
                                              if (i % 5 == 3)
                                                  throw std::runtime_error("job failed");
                                          }),
                 std::runtime_error);
    EXPECT_EQ(ran, 16); // the others still ran
    runUntilIdle();
}

TEST_F(QueueTest, JobGroupRunsEveryJobOnceWithThoseJobsAddAndHandsBackTheFirstError) {
    constexpr std::size_t count = 300;
    // The first half counts the jobs queued by the loop, the second half those they add: job i
    // reports at i and its follower at count + i.
    std::vector<std::atomic<int>> runs(2 * count);
    {
        platform::JobGroup group;
        for (std::size_t i = 0; i < count; ++i)
            group.async([&, i] {
                ++runs[i];
                if (i % 3 == 0) // a job queues another, as a stage that follows another does
                    group.async([&, i] { ++runs[count + i]; });
            });
        // Has to cover jobs added while it is waiting: every third job, 100 of the 300, queues one
        // more.
        group.wait();
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << i;
            EXPECT_EQ(runs[count + i].load(), i % 3 == 0 ? 1 : 0) << i;
        }

        // The group takes jobs again after a wait; the first failure comes back once, after the
        // others have ended.
        std::atomic<int> ran{0};
        for (int i = 0; i < 16; ++i)
            group.async([&ran, i] {
                ++ran;
                if (i % 5 == 3)
                    throw std::runtime_error("job failed");
            });
        EXPECT_THROW(group.wait(), std::runtime_error);
        EXPECT_EQ(ran, 16);
        // The wait above already handed the error over, so the group starts clean again.
        EXPECT_NO_THROW(group.wait());

        group.async([] { throw std::runtime_error("never collected"); });
    } // the destructor waits and drops the error
    runUntilIdle();
}

TEST_F(QueueTest, JobGroupWaitFinishesOnTheCallerWhenEveryWorkerIsBusy) {
    std::promise<void> release = blockEveryWorker();

    std::vector<std::thread::id> ranOn(20);
    platform::JobGroup group;
    for (std::size_t i = 0; i < ranOn.size(); ++i)
        group.async([&, i] {
            ranOn[i] = std::this_thread::get_id();
            // Job 0 adds a job that writes the last element again, showing that work queued during
            // the wait also lands on the caller.
            if (i == 0)
                group.async([&] { ranOn.back() = std::this_thread::get_id(); });
        });
    group.wait();
    for (const auto& id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    release.set_value();
    runUntilIdle();
}

TEST_F(QueueTest, JobGroupWaitUntilReturnsOnceReadyRunningWaitingJobsFrontFirst) {
    platform::JobGroup group;
    {
        // No worker free: the caller runs the waiting jobs itself, those given first ahead, and
        // stops once what it waits for holds.
        std::promise<void> release = blockEveryWorker();
        std::vector<int> order;
        std::atomic<bool> ready{false};
        group.async({[&] { order.push_back(1); }, [&] { order.push_back(2); }});
        // The batch goes ahead of 1 and 2 but keeps its own order, so the full sequence is 3, 4,
        // 1, 2.
        group.asyncFirst({[&] { order.push_back(3); },
                          [&] {
                              order.push_back(4);
                              ready = true;
                          }});
        // Returns after job 4 sets the flag, with 1 and 2 still waiting; the wait() further down
        // runs those.
        EXPECT_TRUE(group.waitUntil([&] { return ready.load(); }));
        EXPECT_EQ(order, (std::vector<int>{3, 4}));
        group.wait();
        EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 2}));
        release.set_value();
        runUntilIdle();
    }
    {
        // A job ending on a worker wakes it, and it does not wait for the others.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> started{0};
        std::atomic<bool> ready{false}, blockerEnded{false};
        group.async({[&, released] {
                         ++started;
                         released.wait();
                         blockerEnded = true;
                     },
                     [&] {
                         ++started;
                         // Gives the caller time to be asleep in waitUntil() before the flag is
                         // set, so that the end of this job has to wake it.
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                         ready = true;
                     }});
        while (started < 2) // both on workers: none is left for the caller
            std::this_thread::yield();
        EXPECT_TRUE(group.waitUntil([&] { return ready.load(); }));
        // The blocker is held until the release below, so this shows that waitUntil() returned
        // while a job was still running.
        EXPECT_FALSE(blockerEnded);
        release.set_value();
        group.wait();
    }
    {
        // The job that was to make it hold failed: it returns once all have ended, and the error
        // waits for wait().
        group.async([] { throw std::runtime_error("job failed"); });
        // The condition never holds, so the call can end only by running out of jobs, and its
        // false result tells the two endings apart.
        EXPECT_FALSE(group.waitUntil([] { return false; }));
        EXPECT_THROW(group.wait(), std::runtime_error);
    }
    runUntilIdle();
}

TEST_F(QueueTest, AfterWaitsForVirtualTimeOnEveryKindOfQueue) {
    auto serial = Queue::makeSerial("test.after");
    std::atomic<int> ran{0};
    Queue::global(Queue::Priority::Low).after(2, [&] { ++ran; });
    serial->after(2, [&] { ++ran; });
    Queue::main().after(2, [&] { ++ran; });
    runUntilIdle();
    // Stops just short of the 2 seconds; the next step of 0.001 reaches them, and all three items
    // become due together.
    advance(1.999);
    EXPECT_EQ(ran, 0);
    advance(0.001);
    EXPECT_EQ(ran, 3);
}

TEST_F(QueueTest, OutsideWorkKeepsRunUntilIdleWaitingAndFailsLoudlyPastTheCap) {
    // Work that finishes in time is waited for.
    auto token = std::make_unique<platform::RunLoop::BusyToken>();
    std::thread finisher([&] {
        Queue::main().async([] {});
        token.reset(); // the test's runUntilIdle wakes on this
    });
    runUntilIdle();
    finisher.join();

    expectProgrammingErrors();
    platform::RunLoop::main().setIdleWaitLimit(0.05);
    {
        // Lives until after runUntilIdle() returns, so that call can end only by reaching the
        // limit set above.
        platform::RunLoop::BusyToken stuck;
        runUntilIdle();
    }
    ASSERT_EQ(programmingErrors().size(), 1u);
    EXPECT_NE(programmingErrors()[0].find("1 requests in flight"), std::string::npos);
}

} // namespace
