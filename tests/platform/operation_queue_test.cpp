// Operation queues: one operation at a time, cancellation of queued and running operations.
#include "platform/foundation/operation_queue.h"

#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using platform::Operation;
using platform::OperationQueue;

class OperationQueueTest : public ledrix::test::PlatformTest {};

TEST_F(OperationQueueTest, CancelAllSkipsQueuedAndTellsTheRunningOne) {
    auto queue = OperationQueue::make("StatusQueue");
    // The two promises fix the order of events: started reports that the first operation is
    // running, and release holds it there until the cancel has been made.
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstSawCancel{false};
    std::atomic<int> laterRan{0};

    queue->addOperation([&](Operation& operation) {
        started.set_value();
        released.wait();
        firstSawCancel = operation.isCancelled();
    });
    auto skipped = queue->addOperation([&](Operation&) { ++laterRan; });
    started.get_future().wait();
    // The running operation counts as well as the waiting one.
    EXPECT_EQ(queue->operationCount(), 2u);
    // A running operation is only marked, not stopped; it has to ask isCancelled itself.
    queue->cancelAllOperations();
    auto afterCancel = queue->addOperation([&](Operation&) { ++laterRan; });
    // Has to come before runUntilIdle, since the first operation would otherwise keep waiting and
    // the queue would never become idle.
    release.set_value();
    runUntilIdle();

    EXPECT_TRUE(firstSawCancel);
    EXPECT_TRUE(skipped->isCancelled());
    // A skipped operation ends up finished although its block never ran.
    EXPECT_TRUE(skipped->isFinished());
    EXPECT_EQ(laterRan, 1); // only the one added after the cancel
    EXPECT_TRUE(afterCancel->isFinished());
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(OperationQueueTest, RunsOneOperationAtATimeInOrderAndOutlivesItsOwner) {
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> order;
    std::mutex mutex;
    {
        // The only owner here goes away at the end of this block, while operations may still be
        // waiting; all 50 must run regardless.
        auto queue = OperationQueue::make();
        for (int i = 0; i < 50; ++i) {
            queue->addOperationWithBlock([&, i] {
                // fetch_add returns the count before the increase, so anything but 0 means another
                // block is still running.
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                // Guards the list should blocks overlap after all, so that the flag reports it and
                // the list stays intact.
                std::lock_guard lock(mutex);
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
    }
    runUntilIdle();
    ASSERT_EQ(order.size(), 50u);
    // The numbers are all different, so 50 sorted entries mean the order of adding was kept.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_FALSE(overlapped);
}

TEST_F(OperationQueueTest, MainOperationQueueRunsOnTheMainThread) {
    bool onMain = false;
    OperationQueue::mainQueue().addOperationWithBlock(
        [&] { onMain = platform::Queue::isMainThread(); });
    // Adding only queues the block, even when the caller is already on the main thread.
    EXPECT_FALSE(onMain);
    runUntilIdle();
    EXPECT_TRUE(onMain);
}

TEST_F(OperationQueueTest, WaitUntilAllOperationsAreFinishedFromAnotherThread) {
    auto queue = OperationQueue::make("DirectConnectQueue");
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i)
        queue->addOperationWithBlock([&] { ++ran; });
    // Blocks this thread until all five are done, without any call to runUntilIdle.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 5);
}

} // namespace
