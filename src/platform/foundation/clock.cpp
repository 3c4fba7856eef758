// The wall clock reads the system clock each time; the virtual one is a single atomic value so
// that worker threads may read it while the main thread advances it.
#include "platform/foundation/clock.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {

std::atomic<bool> virtualMode{false};
std::atomic<double> virtualSeconds{0};

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

Date Clock::now() {
    if (virtualMode.load(std::memory_order_acquire))
        return Date(virtualSeconds.load(std::memory_order_acquire));
    return Date(wallSeconds());
}

bool Clock::isVirtual() {
    return virtualMode.load(std::memory_order_acquire);
}

void Clock::useVirtualClock(Date start) {
    virtualSeconds.store(start.timeIntervalSince1970(), std::memory_order_release);
    virtualMode.store(true, std::memory_order_release);
}

void Clock::useWallClock() {
    virtualMode.store(false, std::memory_order_release);
}

void Clock::moveVirtualClockTo(Date date) {
    double target = date.timeIntervalSince1970();
    double current = virtualSeconds.load(std::memory_order_acquire);
    while (target > current &&
           !virtualSeconds.compare_exchange_weak(current, target, std::memory_order_acq_rel)) {
    }
}

Date Date::now() {
    return Clock::now();
}

} // namespace platform
