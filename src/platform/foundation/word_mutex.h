// WordMutex: a lock of four bytes, for objects made by the hundred thousand that each guard a
// little state of their own (a std::mutex takes forty). Not recursive. A thread that finds it
// held sleeps in the kernel until it is let go, as with std::mutex; it meets std::lock_guard's
// and std::unique_lock's needs.
//
//   mutable platform::WordMutex mutex_;
//   std::lock_guard lock(mutex_);
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class WordMutex {
public:
    WordMutex() = default;
    WordMutex(const WordMutex&) = delete;
    WordMutex& operator=(const WordMutex&) = delete;

    bool try_lock() {
        std::uint32_t expected = kFree;
        return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void lock() {
        if (try_lock())
            return;
        // Held: mark that a thread waits, and sleep while it stays marked so.
        while (state_.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
            state_.wait(kHeldWithWaiters, std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
            state_.notify_one();
    }

private:
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kHeld = 1;
    static constexpr std::uint32_t kHeldWithWaiters = 2;
    std::atomic<std::uint32_t> state_{kFree};
};

} // namespace platform
