/*
 * Makes timers, hands them to the main run loop and decides what follows each firing. Control
 * returns from the run loop through fireFromRunLoop, which runs the block and then either ends the
 * timer or moves its fire date on and queues it again. Delayed performs are one-shot timers
 * carrying a target and selector, by which they can be cancelled. The atomic valid flag links
 * these paths: it is checked before a block runs and again before a repeating timer is queued.
 */
#include "platform/foundation/timer.h"

#include "platform/foundation/programming_error.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The platform's floor for a repeating interval; a repeating timer of 0 s would otherwise fire
// forever at one instant.
constexpr TimeInterval kMinimumRepeatInterval = 0.0001;

void checkMainThread(const char* what) {
    if (!Queue::isMainThread())
        reportProgrammingError(std::string(what) +
                               " called off the main thread; it runs on the main run loop");
}

} // namespace

Timer::Timer(Date fireDate, TimeInterval interval, bool repeats, Block block, const void* target,
             std::string selector)
    : interval_(repeats ? std::max(interval, kMinimumRepeatInterval) : std::max(interval, 0.0)),
      repeats_(repeats), block_(std::move(block)), target_(target), selector_(std::move(selector)),
      fireDate_(fireDate) {}

std::shared_ptr<Timer> Timer::scheduledTimer(TimeInterval interval, bool repeats, Block block) {
    checkMainThread("Timer::scheduledTimer");
    auto timer = std::make_shared<Timer>(Clock::now().addingTimeInterval(std::max(interval, 0.0)),
                                         interval, repeats, std::move(block), nullptr, "");
    RunLoop::main().schedule(timer);
    return timer;
}

void Timer::fire() {
    if (!isValid())
        return;
    // The block may drop the last other reference to this timer, so one is held until the method
    // is done.
    auto keepAlive = shared_from_this();
    if (block_)
        block_(*this);
    if (!repeats_)
        invalidate();
}

void Timer::invalidate() {
    valid_.store(false, std::memory_order_release);
    RunLoop::main().unschedule(*this);
}

void Timer::fireFromRunLoop() {
    if (!isValid())
        return;
    auto keepAlive = shared_from_this();
    if (block_)
        block_(*this);
    if (!repeats_) {
        valid_.store(false, std::memory_order_release);
        block_ = nullptr;
        return;
    }
    // The block may have called invalidate(), and queuing the timer again would undo that. The
    // block is released only here, after it has returned.
    if (!isValid()) {
        block_ = nullptr;
        return;
    }
    // A late run loop skips the fire dates it missed instead of firing them in a burst.
    Date now = Clock::now();
    // Counting from the planned date, not from now, keeps lateness from adding up. With fire date
    // 10, interval 2 and now 15, next is 12, missed is 2 and the timer is queued for 16.
    Date next = fireDate_.addingTimeInterval(interval_);
    if (next <= now) {
        double missed = std::floor(now.timeIntervalSinceDate(next) / interval_) + 1;
        next = next.addingTimeInterval(missed * interval_);
    }
    fireDate_ = next;
    RunLoop::main().schedule(shared_from_this());
}

void performAfterDelay(const void* target, const std::string& selector, TimeInterval delay,
                       std::function<void()> action) {
    checkMainThread("performAfterDelay");
    auto timer = std::make_shared<Timer>(
        Clock::now().addingTimeInterval(std::max(delay, 0.0)), delay, false,
        [action = std::move(action)](Timer&) { action(); }, target, selector);
    RunLoop::main().schedule(timer);
}

void cancelPreviousPerformRequests(const void* target) {
    RunLoop::main().cancelPreviousPerformRequests(target);
}

void cancelPreviousPerformRequests(const void* target, const std::string& selector) {
    RunLoop::main().cancelPreviousPerformRequests(target, selector);
}

} // namespace platform
