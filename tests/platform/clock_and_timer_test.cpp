// The virtual clock, timers and delayed performs: what fires, when, and in which order.
#include "platform/foundation/clock.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"

#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::Clock;
using platform::Date;
using platform::Timer;

class TimerTest : public ledrix::test::PlatformTest {
protected:
    // When each fire happened, relative to the test's start.
    std::vector<std::pair<std::string, double>> fired;
    // Reads the clock during the call, so the stored offset is the virtual instant at which the
    // timer fired.
    void record(const std::string& name) {
        fired.emplace_back(name, Clock::now().timeIntervalSinceDate(ledrix::test::kTestStartDate));
    }
};

TEST_F(TimerTest, VirtualClockStartsAtFixedInstantAndMovesOnlyOnAdvance) {
    EXPECT_TRUE(Clock::isVirtual());
    EXPECT_EQ(Date::now(), ledrix::test::kTestStartDate);
    // Running until idle serves what is already due but does not move the clock.
    runUntilIdle();
    EXPECT_EQ(Date::now(), ledrix::test::kTestStartDate);
    advance(90.5);
    EXPECT_EQ(Date::now().timeIntervalSinceDate(ledrix::test::kTestStartDate), 90.5);
    Clock::moveVirtualClockTo(ledrix::test::kTestStartDate); // never backwards
    EXPECT_EQ(Date::now().timeIntervalSinceDate(ledrix::test::kTestStartDate), 90.5);
}

TEST_F(TimerTest, RunUntilIdleEndsWhileRepeatingTimerIsScheduled) {
    int ticks = 0;
    // The first tick is due after 0.01 seconds of virtual time, so running until idle gives none,
    // and advancing by 0.1 gives exactly ten.
    auto timer = Timer::scheduledTimer(0.01, true, [&](Timer&) { ++ticks; });
    runUntilIdle();
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer->isValid());
    advance(0.1);
    EXPECT_EQ(ticks, 10);
    runUntilIdle();
    EXPECT_EQ(ticks, 10);
    timer->invalidate();
    advance(1);
    EXPECT_EQ(ticks, 10);
}

TEST_F(TimerTest, AdvanceFiresInDueOrderAtEachDueInstant) {
    // Scheduled out of order; equal due dates fire in the order they were scheduled.
    auto late = Timer::scheduledTimer(3, false, [&](Timer&) { record("late"); });
    auto repeating = Timer::scheduledTimer(1, true, [&](Timer&) { record("every second"); });
    auto first = Timer::scheduledTimer(0.5, false, [&](Timer&) { record("first"); });
    auto alsoLate = Timer::scheduledTimer(3, false, [&](Timer&) { record("also late"); });
    // Delayed blocks on the main queue use the same virtual clock as timers, so they take their
    // place between them.
    platform::Queue::main().after(2, [&] { record("dispatched"); });

    // One step covers all the due dates, yet the clock must stop at each of them on the way;
    // otherwise the records would all read 3.
    advance(3);
    repeating->invalidate();

    std::vector<std::pair<std::string, double>> expected = {
        {"first", 0.5}, {"every second", 1}, {"dispatched", 2},  {"every second", 2},
        {"late", 3},    {"also late", 3},    {"every second", 3}};
    // A repeating timer reschedules itself when it fires, so at a shared instant it comes after
    // what was scheduled earlier.
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(late->isValid());
}

TEST_F(TimerTest, QueuesAreDrainedBeforeTheNextTimerFires) {
    std::atomic<int> backgroundDone{0};
    // The starting value tells a timer that never fired from one that fired and saw 0.
    int seenByLaterTimer = -1;
    // Both timers are due at the same instant. The first starts background work that itself needs
    // the main queue, so the main thread has to keep serving that queue while it waits for the
    // background to finish, before the second timer fires.
    auto a = Timer::scheduledTimer(1, false, [&](Timer&) {
        platform::Queue::global().async([&] {
            platform::Queue::main().sync([] {});
            ++backgroundDone;
        });
    });
    auto b = Timer::scheduledTimer(1, false, [&](Timer&) { seenByLaterTimer = backgroundDone; });
    advance(1);
    EXPECT_EQ(seenByLaterTimer, 1);
}

TEST_F(TimerTest, TimerCanBeFiredByHandAndInvalidatedFromItsBlock) {
    int ticks = 0;
    // The fire by hand is tick 1, and the ones at 1 and 2 seconds are ticks 2 and 3. The block
    // then invalidates its own timer, and the other eight seconds add nothing.
    auto timer = Timer::scheduledTimer(1, true, [&](Timer& self) {
        if (++ticks == 3)
            self.invalidate();
    });
    timer->fire(); // a repeating timer keeps its schedule when fired by hand
    EXPECT_TRUE(timer->isValid());
    advance(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->isValid());

    int once = 0;
    auto oneShot = Timer::scheduledTimer(5, false, [&](Timer&) { ++once; });
    // Firing a one-shot timer by hand uses it up, so its due date at 5 seconds passes without a
    // second call.
    oneShot->fire();
    advance(10);
    EXPECT_EQ(once, 1);
}

struct Ticker {
    int ticks = 0;
    void tick(Timer&) { ++ticks; }
};

TEST_F(TimerTest, TargetTimerHoldsTargetWeaklyAndStopsWhenItIsGone) {
    auto ticker = std::make_shared<Ticker>();
    std::weak_ptr<Ticker> watch = ticker;
    // Here the timer is given an object and a member function in place of a block.
    auto timer = Timer::scheduledTimer(1, ticker, &Ticker::tick, true);
    advance(2);
    EXPECT_EQ(ticker->ticks, 2);
    ticker.reset();
    // The test held the only owning pointer, so a timer that kept the target alive would show
    // here.
    EXPECT_TRUE(watch.expired());
    // The timer learns that its target is gone at its next due date, and invalidates itself then.
    advance(1);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, DelayedPerformsCancelByTargetAndBySelector) {
    // The two integers serve only as distinct addresses; their values are not used.
    int target = 0;
    int other = 0;
    platform::performAfterDelay(&target, "reload", 1, [&] { record("target reload"); });
    platform::performAfterDelay(&target, "layout", 1, [&] { record("target layout"); });
    platform::performAfterDelay(&other, "reload", 1, [&] { record("other reload"); });
    // A request is matched by target and name together, so the other target's "reload" and this
    // target's "layout" remain.
    platform::cancelPreviousPerformRequests(&target, "reload");
    advance(1);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, double>>{{"target layout", 1},
                                                                  {"other reload", 1}}));

    fired.clear();
    platform::performAfterDelay(&target, "reload", 1, [&] { record("target reload"); });
    platform::performAfterDelay(&target, "layout", 2, [&] { record("target layout"); });
    // Without a name, everything pending for the target is cancelled, whatever its delay.
    platform::cancelPreviousPerformRequests(&target);
    advance(5);
    EXPECT_TRUE(fired.empty());
}

TEST_F(TimerTest, DelayedPerformOnSharedTargetIsSkippedOnceTargetIsGone) {
    auto ticker = std::make_shared<Ticker>();
    int calls = 0;
    // The pending request must not keep the target alive; the block is skipped when the target has
    // gone by the due date.
    platform::performAfterDelay<Ticker>(ticker, "tick", 0.1, [&](Ticker&) { ++calls; });
    ticker.reset();
    advance(1);
    EXPECT_EQ(calls, 0);
}

TEST_F(TimerTest, TimerAskedForOffTheMainThreadIsReported) {
    expectProgrammingErrors();
    int ticks = 0;
    // The returned timer is dropped at once, and the tick below shows that a scheduled timer does
    // not depend on the caller keeping it.
    std::thread worker([&] { Timer::scheduledTimer(1, false, [&](Timer&) { ++ticks; }); });
    worker.join();
    ASSERT_EQ(programmingErrors().size(), 1u);
    EXPECT_NE(programmingErrors()[0].find("main thread"), std::string::npos);
    advance(1); // still served by the main run loop
    EXPECT_EQ(ticks, 1);
}

} // namespace
