// The run loop as a host drives it: run() until stop(), single passes, and the wake-up call a
// host gets when work arrives from another thread.
#include "platform/foundation/run_loop.h"

#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"

#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using platform::Queue;
using platform::RunLoop;
using platform::Timer;

class RunLoopTest : public ledrix::test::PlatformTest {};

TEST_F(RunLoopTest, RunServesItemsAndDueTimersUntilStopped) {
    std::vector<std::string> done;
    auto due = Timer::scheduledTimer(0, false, [&](Timer&) { done.push_back("timer"); });
    auto later = Timer::scheduledTimer(60, false, [&](Timer&) { done.push_back("later"); });
    std::thread worker([&] {
        Queue::main().async([&] { done.push_back("from worker"); });
        Queue::main().async([] { RunLoop::main().stop(); });
    });
    RunLoop::main().run();
    worker.join();
    std::sort(done.begin(), done.end()); // the worker may be early or late for the first pass
    EXPECT_EQ(done, (std::vector<std::string>{"from worker", "timer"}));
    later->invalidate();
}

TEST_F(RunLoopTest, OnePassRunsOnlyWhatWasQueuedBeforeIt) {
    int passes = 0;
    bool keepGoing = true;
    std::function<void()> requeue = [&] {
        ++passes;
        if (keepGoing)
            Queue::main().async(requeue);
    };
    Queue::main().async(requeue);
    RunLoop::main().runOnce();
    EXPECT_EQ(passes, 1);
    RunLoop::main().runOnce();
    EXPECT_EQ(passes, 2);

    // runUntilIdle() would chase it for ever: it gives up at the cap and says so.
    expectProgrammingErrors();
    RunLoop::main().setIdleWaitLimit(0.05);
    runUntilIdle();
    ASSERT_EQ(programmingErrors().size(), 1u);
    EXPECT_NE(programmingErrors()[0].find("keep refilling"), std::string::npos);
    keepGoing = false;
    runUntilIdle();
}

TEST_F(RunLoopTest, HostIsWokenWhenWorkArrivesAndToldTheNextFireDate) {
    std::atomic<int> wakeUps{0};
    RunLoop::main().setWakeUpHandler([&] { ++wakeUps; });
    EXPECT_FALSE(RunLoop::main().nextFireDate());
    auto timer = Timer::scheduledTimer(5, false, [](Timer&) {});
    EXPECT_EQ(RunLoop::main().nextFireDate(), ledrix::test::kTestStartDate.addingTimeInterval(5));
    std::thread worker([] { Queue::main().async([] {}); });
    worker.join();
    EXPECT_GE(wakeUps, 2);
    RunLoop::main().setWakeUpHandler(nullptr);
    timer->invalidate();
    EXPECT_FALSE(RunLoop::main().nextFireDate());
}

} // namespace
