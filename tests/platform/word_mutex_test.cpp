#include "platform/foundation/word_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Threads that change shared state only under the lock never lose a change, also when they
// queue for it (the waiters sleep and each is woken); try_lock never takes a held lock.
TEST(WordMutex, ExcludesOtherThreadsAndWakesEveryWaiter) {
    platform::WordMutex mutex;
    EXPECT_EQ(sizeof(mutex), 4u);
    ASSERT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock();

    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    long long counted = 0;   // changed only under the lock
    std::vector<int> trail;  // no two threads inside at once: each round adds and removes one
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard lock(mutex);
                trail.push_back(t);
                ++counted;
                if (trail.size() != 1)
                    ADD_FAILURE() << "two threads held the lock";
                trail.pop_back();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counted, static_cast<long long>(kThreads) * kRounds);
    EXPECT_TRUE(mutex.try_lock()) << "left free after the last unlock";
    mutex.unlock();
}

} // namespace
