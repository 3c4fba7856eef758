/*
 * Keeps a queue of main items and a sorted map of timers in one mutex-guarded state. Producers
 * change that state under the lock, then notify the condition variable and call the host's handler
 * with the lock released. Items and timers are taken out of the state first and run unlocked,
 * since they may call back into the loop. run() sleeps until there is work or a stop,
 * runUntilIdle() also waits for workers and busy tokens, and advance() alternates clock steps with
 * runUntilIdle().
 */
#include "platform/foundation/run_loop.h"

#include "platform/foundation/programming_error.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

constexpr TimeInterval kDefaultIdleWaitLimit = 60; // generous: sanitizer builds are slow

using TimerKey = std::pair<double, unsigned long long>;

} // namespace

struct RunLoop::State {
    std::mutex mutex;
    // Shared by waiters with different predicates, so a change is announced with notify_all() and
    // each waiter tests its own condition.
    std::condition_variable changed;
    std::deque<std::function<void()>> mainItems;
    // Keys {5.0, 1} and {5.0, 2} fire in that order, and begin() is the next timer due. A timer's
    // fireDate_ and sequence_ must stay as they are while it is in here, because unschedule()
    // rebuilds the key from them.
    std::map<TimerKey, std::shared_ptr<Timer>> timers;
    unsigned long long nextSequence = 1;
    // Each workBegan() needs its workEnded(); a missing one keeps runUntilIdle() waiting until its
    // limit.
    long outstandingWork = 0;
    long busyTokens = 0;
    bool stopRequested = false;
    std::function<void()> wakeUpHandler;
    TimeInterval idleWaitLimit = kDefaultIdleWaitLimit;

    // With the mutex held.
    bool timerDue() const {
        return !timers.empty() &&
               timers.begin()->first.first <= Clock::now().timeIntervalSince1970();
    }
    bool workersBusy() const { return outstandingWork > 0 || busyTokens > 0; }
};

RunLoop::RunLoop() : state_(std::make_unique<State>()) {}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop; // never destroyed: workers may post to it at exit
    return *loop;
}

void RunLoop::wakeUp() {
    // Copied under the lock and called outside it, so the handler may use the loop itself without
    // a deadlock.
    std::function<void()> handler;
    {
        std::lock_guard lock(state_->mutex);
        handler = state_->wakeUpHandler;
    }
    state_->changed.notify_all();
    if (handler)
        handler();
}

void RunLoop::setWakeUpHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->wakeUpHandler = std::move(handler);
}

bool RunLoop::waitForMainWork(TimeInterval seconds) {
    std::unique_lock lock(state_->mutex);
    // The predicate is tested before sleeping, so work already there returns true at once. It is
    // tested again at the time-out, which also catches a timer that came due without any
    // notification.
    return state_->changed.wait_for(
        lock, std::chrono::duration<double>(std::max(seconds, 0.0)),
        [this] { return !state_->mainItems.empty() || state_->timerDue(); });
}

void RunLoop::enqueueMain(std::function<void()> item) {
    {
        std::lock_guard lock(state_->mutex);
        state_->mainItems.push_back(std::move(item));
    }
    wakeUp();
}

void RunLoop::workBegan() {
    std::lock_guard lock(state_->mutex);
    ++state_->outstandingWork;
}

void RunLoop::workEnded() {
    bool idle;
    {
        std::lock_guard lock(state_->mutex);
        idle = --state_->outstandingWork == 0;
    }
    // Only the last item matters to a waiting runUntilIdle(); items for the main thread wake it
    // through enqueueMain().
    if (idle)
        state_->changed.notify_all();
}

RunLoop::BusyToken::BusyToken() {
    // Tokens count on the main loop, whichever thread creates or destroys them.
    State& state = *RunLoop::main().state_;
    std::lock_guard lock(state.mutex);
    ++state.busyTokens;
}

RunLoop::BusyToken::~BusyToken() {
    State& state = *RunLoop::main().state_;
    {
        std::lock_guard lock(state.mutex);
        --state.busyTokens;
    }
    state.changed.notify_all();
}

void RunLoop::schedule(const std::shared_ptr<Timer>& timer) {
    {
        std::lock_guard lock(state_->mutex);
        // A new number for every scheduling puts a timer that is scheduled again behind others
        // with the same due date.
        timer->sequence_ = state_->nextSequence++;
        timer->scheduled_ = true;
        state_->timers.emplace(TimerKey{timer->fireDate_.timeIntervalSince1970(), timer->sequence_},
                               timer);
    }
    wakeUp();
}

void RunLoop::scheduleAfter(TimeInterval delay, std::function<void()> action) {
    // A negative delay counts as zero and is due at once. The null target keeps this timer out of
    // reach of cancelPerformRequests(), which returns early for null.
    auto timer = std::make_shared<Timer>(
        Clock::now().addingTimeInterval(std::max(delay, 0.0)), delay, false,
        [action = std::move(action)](Timer&) { action(); }, nullptr, std::string());
    schedule(timer);
}

void RunLoop::unschedule(Timer& timer) {
    std::shared_ptr<Timer> removed; // released after the lock: its block may own anything
    std::lock_guard lock(state_->mutex);
    // A timer that was taken out to fire or was cancelled has already left the map, so
    // unscheduling it again does nothing.
    if (!timer.scheduled_)
        return;
    auto found = state_->timers.find({timer.fireDate_.timeIntervalSince1970(), timer.sequence_});
    if (found != state_->timers.end()) {
        removed = std::move(found->second);
        state_->timers.erase(found);
    }
    timer.scheduled_ = false;
}

void RunLoop::cancelPerformRequests(const void* target, const std::string* selector) {
    if (!target)
        return;
    std::vector<std::shared_ptr<Timer>> cancelled; // released after the lock
    std::lock_guard lock(state_->mutex);
    // The map is sorted by date and not by target, so every entry is looked at. erase() hands back
    // the next position, which is why only the skipped entries advance the iterator.
    for (auto it = state_->timers.begin(); it != state_->timers.end();) {
        Timer& timer = *it->second;
        if (timer.target_ != target || (selector && timer.selector_ != *selector)) {
            ++it;
            continue;
        }
        timer.valid_ = false;
        timer.scheduled_ = false;
        cancelled.push_back(std::move(it->second));
        it = state_->timers.erase(it);
    }
}

void RunLoop::cancelPreviousPerformRequests(const void* target) {
    cancelPerformRequests(target, nullptr);
}

void RunLoop::cancelPreviousPerformRequests(const void* target, const std::string& selector) {
    cancelPerformRequests(target, &selector);
}

bool RunLoop::runOneMainItem() {
    std::function<void()> item;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->mainItems.empty())
            return false;
        item = std::move(state_->mainItems.front());
        state_->mainItems.pop_front();
    }
    item();
    return true;
}

bool RunLoop::fireOneDueTimer() {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(state_->mutex);
        // Tested again under the lock that removes the timer, as another thread may have
        // unscheduled it since the caller looked.
        if (!state_->timerDue())
            return false;
        auto first = state_->timers.begin();
        timer = std::move(first->second);
        state_->timers.erase(first);
        // Cleared before firing, so that the timer can be scheduled again or unscheduled while it
        // fires.
        timer->scheduled_ = false;
    }
    timer->fireFromRunLoop();
    return true;
}

std::optional<Date> RunLoop::nextFireDate() const {
    std::lock_guard lock(state_->mutex);
    if (state_->timers.empty())
        return std::nullopt;
    return Date(state_->timers.begin()->first.first);
}

void RunLoop::runOnce() {
    size_t itemsQueuedBefore;
    {
        std::lock_guard lock(state_->mutex);
        itemsQueuedBefore = state_->mainItems.size();
    }
    // Only what was there at the start, so an item that requeues itself cannot starve the host.
    for (size_t i = 0; i < itemsQueuedBefore && runOneMainItem(); ++i) {
    }
    // Fixed for the whole pass. With a start of 100, a timer due at 100 fires, but one it sets for
    // 100.01 waits for the next pass even if the clock has got there by then, so short timers
    // cannot hold the host.
    Date passStart = Clock::now();
    while (true) {
        std::optional<Date> next = nextFireDate();
        if (!next || *next > passStart || !fireOneDueTimer())
            break;
    }
}

void RunLoop::run() {
    {
        std::lock_guard lock(state_->mutex);
        // Forgets a stop() made before this point; only a later one ends the run.
        state_->stopRequested = false;
    }
    for (;;) {
        runOnce();
        std::unique_lock lock(state_->mutex);
        // Looked at once per pass, so a stop() called by an item still lets the rest of that pass
        // finish.
        if (state_->stopRequested)
            return;
        if (!state_->mainItems.empty() || state_->timerDue())
            continue;
        auto ready = [this] {
            return state_->stopRequested || !state_->mainItems.empty() || state_->timerDue();
        };
        // Real waiting time says nothing about a virtual due date, so under the virtual clock the
        // loop sleeps until it is notified.
        if (state_->timers.empty() || Clock::isVirtual()) {
            state_->changed.wait(lock, ready);
        } else {
            // May be negative when the timer came due just after the check above; wait_for() then
            // tests the predicate and returns without sleeping.
            double wait =
                state_->timers.begin()->first.first - Clock::now().timeIntervalSince1970();
            state_->changed.wait_for(lock, std::chrono::duration<double>(wait), ready);
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopRequested = true;
    }
    state_->changed.notify_all();
}

void RunLoop::setIdleWaitLimit(TimeInterval seconds) {
    std::lock_guard lock(state_->mutex);
    state_->idleWaitLimit = seconds;
}

void RunLoop::runUntilIdle() {
    if (!Queue::isMainThread()) {
        reportProgrammingError("runUntilIdle called off the main thread");
        return;
    }
    TimeInterval limit;
    {
        std::lock_guard lock(state_->mutex);
        limit = state_->idleWaitLimit;
    }
    // Measured on the steady clock, so the cap holds in real time even when the virtual clock
    // stands still.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(limit));
    auto reportStillBusy = [limit](const std::string& what) {
        reportProgrammingError("runUntilIdle: still busy after " +
                               std::to_string(static_cast<int>(limit * 1000)) + " ms: " + what);
    };
    for (;;) {
        // Items that keep queueing items (or timers due at once) would never let the loop idle.
        if (std::chrono::steady_clock::now() > deadline) {
            reportStillBusy("the main queue or the due timers keep refilling");
            return;
        }
        // One item per round, so the deadline is checked between items; an item that blocks is not
        // interrupted.
        if (runOneMainItem())
            continue;
        std::unique_lock lock(state_->mutex);
        if (state_->workersBusy()) {
            // Queues are drained before the next timer fires, so each timer sees the effects of
            // the ones before it.
            bool settled = state_->changed.wait_until(lock, deadline, [this] {
                return !state_->mainItems.empty() || !state_->workersBusy();
            });
            if (!settled) {
                // The counts are read while the lock is still held, and the report is made only
                // after it is released.
                std::string what = "waiting on " + std::to_string(state_->outstandingWork) +
                                   " queue items and " + std::to_string(state_->busyTokens) +
                                   " requests in flight";
                lock.unlock();
                reportStillBusy(what);
                return;
            }
            continue;
        }
        // A worker may have queued an item and finished between the failed runOneMainItem() and
        // this lock. Returning now would leave that item behind.
        if (!state_->mainItems.empty())
            continue;
        if (!state_->timerDue())
            return;
        // fireOneDueTimer() locks the same mutex, which is not recursive.
        lock.unlock();
        fireOneDueTimer();
    }
}

void RunLoop::advance(TimeInterval seconds) {
    if (!Clock::isVirtual()) {
        reportProgrammingError("advance needs the virtual clock");
        return;
    }
    // From 10, advance(5) aims at 15: timers due at 12 and 14 fire with the clock at 12 and 14,
    // then the clock moves on to 15. The target is fixed before anything runs, and the next date
    // is asked for anew after each step, so a timer set at 12 for 13 fires in between.
    Date target = Clock::now().addingTimeInterval(seconds);
    // Runs what is due already before the clock moves, so that this work sees the present time.
    runUntilIdle();
    for (;;) {
        std::optional<Date> next = nextFireDate();
        if (!next || *next > target)
            break;
        Clock::moveVirtualClockTo(*next);
        runUntilIdle();
    }
    Clock::moveVirtualClockTo(target);
    runUntilIdle();
}

void RunLoop::resetForTesting() {
    runUntilIdle();
    // Emptied by swapping and destroyed after the lock is released, because destroying a block may
    // run code that uses the loop.
    std::deque<std::function<void()>> items;
    std::map<TimerKey, std::shared_ptr<Timer>> timers;
    {
        std::lock_guard lock(state_->mutex);
        items.swap(state_->mainItems);
        timers.swap(state_->timers);
        state_->idleWaitLimit = kDefaultIdleWaitLimit;
        state_->stopRequested = false;
        // Someone may still hold one of these timers; the flags tell it that the timer is dead and
        // make a later unschedule() do nothing.
        for (auto& [key, timer] : timers) {
            timer->valid_ = false;
            timer->scheduled_ = false;
        }
    }
}

} // namespace platform
