// host::LightMutex: exclusion under contention, try_lock, and a sleeping
// contender woken by the unlock.
#include "host/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(LightMutex, ContendersNeverOverlapAndNoneIsLeftAsleep)
{
    host::LightMutex mutex;
    long counter = 0; // guarded, deliberately not atomic
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::lock_guard<host::LightMutex> guard(mutex);
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counter;
                // Now and then the holder gives up its processor, so that
                // the others find the lock taken and sleep on it.
                if (round % 512 == 0)
                    std::this_thread::yield();
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST(LightMutex, TryLockFailsWhileHeldAndAWaiterGetsTheLockOnRelease)
{
    host::LightMutex mutex;
    mutex.lock();
    EXPECT_FALSE(mutex.try_lock());
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        std::lock_guard<host::LightMutex> guard(mutex);
        entered = true;
    });
    // The waiter cannot get in while the lock is held.
    for (int i = 0; i < 100; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(entered);
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

} // namespace
