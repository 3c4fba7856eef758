// Timers and delayed performs on the main run loop, driven by platform::Clock.
//
// A timer fires its block once, or every `interval` seconds until invalidated. The run loop keeps
// a scheduled timer alive; invalidate() is the only way to stop a repeating one. A timer made
// for a target holds it weakly and invalidates itself once the target is gone.
//
//   auto timer = platform::Timer::scheduledTimer(0.01, true, [](platform::Timer&) { step(); });
//   ...
//   timer->invalidate();
//
// performAfterDelay runs an action once after a delay, filed under a target (and optionally a
// selector name) so that cancelPreviousPerformRequests can drop every call still pending for it,
// as an object does when it goes away.
//
// Timers and delayed performs belong to the main thread; asking for one from another thread is a
// programming error (reported; the request still goes to the main run loop).
#pragma once

#include "platform/foundation/clock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduledTimer(TimeInterval interval, bool repeats, Block block);

    template <class Target>
    static std::shared_ptr<Timer> scheduledTimer(TimeInterval interval,
                                                 const std::shared_ptr<Target>& target,
                                                 void (Target::*action)(Timer&), bool repeats) {
        std::weak_ptr<Target> weakTarget = target;
        return scheduledTimer(interval, repeats, [weakTarget, action](Timer& timer) {
            if (auto strongTarget = weakTarget.lock())
                ((*strongTarget).*action)(timer);
            else
                timer.invalidate();
        });
    }

    // Runs the block now; a one-shot timer is invalidated by it, a repeating one keeps its
    // schedule.
    void fire();
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }
    Date fireDate() const { return fireDate_; }
    TimeInterval timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

    // Internal: made through the factories above and performAfterDelay.
    Timer(Date fireDate, TimeInterval interval, bool repeats, Block block, const void* target,
          std::string selector);

private:
    friend class RunLoop;
    void fireFromRunLoop();

    TimeInterval interval_;
    bool repeats_;
    Block block_;
    const void* target_;
    std::string selector_;
    std::atomic<bool> valid_{true};
    // Written under the run loop's lock, read on the main thread.
    Date fireDate_;
    unsigned long long sequence_ = 0;
    bool scheduled_ = false;
};

// Runs `action` on the main run loop after `delay` seconds, filed under `target` and `selector`.
// The caller keeps `target` alive or cancels its requests before it goes (typically in its
// destructor).
void performAfterDelay(const void* target, const std::string& selector, TimeInterval delay,
                       std::function<void()> action);

// The same for a shared object, held weakly: the action is skipped when the target is gone.
template <class Target>
void performAfterDelay(const std::shared_ptr<Target>& target, const std::string& selector,
                       TimeInterval delay, std::function<void(Target&)> action) {
    std::weak_ptr<Target> weakTarget = target;
    performAfterDelay(static_cast<const void*>(target.get()), selector, delay,
                      [weakTarget, action = std::move(action)] {
                          if (auto strongTarget = weakTarget.lock())
                              action(*strongTarget);
                      });
}

void cancelPreviousPerformRequests(const void* target);
void cancelPreviousPerformRequests(const void* target, const std::string& selector);

} // namespace platform
