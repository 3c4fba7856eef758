// The main run loop: the one thread that runs the main queue, every timer, every delayed perform
// and the clock-driven part of dispatch-after. The program's main thread runs it (run(), or
// runOnce() from a host that owns the event loop); tests drive it with runUntilIdle() and
// advance().
//
// Design notes:
//  1. All scheduled things (timers, delayed performs, dispatch-after) live in one list ordered by
//     due date and then by the order they were scheduled in, so equal due dates fire first-come
//     first-served.
//  2. Only the main thread fires timers and runs main-queue items; other threads only add to the
//     lists and wake the loop.
//  3. runUntilIdle() never moves the clock. It returns once the main queue is empty, no timer is
//     due, no queue item is pending or running anywhere and no outside work (an HTTP request) is
//     in flight. It is capped in real time (setIdleWaitLimit, 60 s by default): workers or outside
//     work that never finish, or a main queue that keeps refilling itself, are reported as a
//     programming error, so a hung test fails loudly instead of hanging.
//  4. advance(d) steps the virtual clock from due date to due date up to now + d, firing each
//     timer at its own instant and running the queues idle after each one.
//
//   platform::RunLoop::main().runUntilIdle();
//   platform::RunLoop::main().advance(1.5);
#pragma once

#include "platform/foundation/clock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Timer;
void performAfterDelay(const void* target, const std::string& selector, TimeInterval delay,
                       std::function<void()> action);

class RunLoop {
public:
    static RunLoop& main();

    // Runs until stop(): main-queue items, then due timers, then waits for either.
    void run();
    void stop();
    // One pass: every main-queue item queued so far and every timer due now. For a host that
    // runs its own event loop; it waits with nextFireDate() as its time-out.
    void runOnce();
    std::optional<Date> nextFireDate() const;
    // Called (from any thread) when work arrives for the main thread, so that a host blocked in
    // its own event wait can wake up and call runOnce().
    void setWakeUpHandler(std::function<void()> handler);
    // Blocks the main thread for at most `seconds` of real time, until an item is queued for the
    // main queue or a timer is due; true when there is such work. For steps that wait in real
    // time on either clock (the script runner's waitfor); it runs nothing itself.
    bool waitForMainWork(TimeInterval seconds);

    // Test control (see the design notes).
    void runUntilIdle();
    void advance(TimeInterval seconds);
    // Real-time cap of one runUntilIdle() call.
    void setIdleWaitLimit(TimeInterval seconds);
    // Drops every timer and queued main item and waits for the workers; used between tests.
    void resetForTesting();

    // Outside work that runUntilIdle() waits for while a token is alive (an HTTP request).
    class BusyToken {
    public:
        BusyToken();
        ~BusyToken();
        BusyToken(const BusyToken&) = delete;
        BusyToken& operator=(const BusyToken&) = delete;
    };

    // Cancels every delayed perform aimed at `target` (see performAfterDelay in timer.h); when
    // `selector` is given, only those scheduled under that name.
    void cancelPreviousPerformRequests(const void* target);
    void cancelPreviousPerformRequests(const void* target, const std::string& selector);

    // For the queues' worker pool: the count of queue items not yet finished.
    void workBegan();
    void workEnded();

private:
    struct State;
    RunLoop();
    friend class Timer;
    friend class Queue;
    friend void performAfterDelay(const void* target, const std::string& selector,
                                  TimeInterval delay, std::function<void()> action);

    void enqueueMain(std::function<void()> item);

    void scheduleAfter(TimeInterval delay, std::function<void()> action);
    void schedule(const std::shared_ptr<Timer>& timer);
    void unschedule(Timer& timer);
    void cancelPerformRequests(const void* target, const std::string* selector);
    bool runOneMainItem();
    bool fireOneDueTimer();
    void wakeUp();

    std::unique_ptr<State> state_;
};

// Free forms of the test controls, for brevity in tests.
inline void runUntilIdle() {
    RunLoop::main().runUntilIdle();
}
inline void advance(TimeInterval seconds) {
    RunLoop::main().advance(seconds);
}

} // namespace platform
