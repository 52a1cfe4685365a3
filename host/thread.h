// Host threads on stacks the runtime provides, the words threads sleep on,
// and what the host tells about processors and a thread's CPU time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host {

class Thread {
public:
    using Entry = void (*)(void* argument);
    // A thread Start created, until Join.
    struct Ref {
        unsigned long handle = 0;
    };

    // The smallest stack a host thread may be given.
    static constexpr std::size_t kMinimumStack = 64 * 1024;

    // Runs entry(argument) on a new host thread whose stack is
    // [stack, stack + size). False when the host refuses.
    static bool Start(void* stack, std::size_t size, Entry entry, void* argument, Ref* started);
    // Ends the calling thread. A thread Start created returns from its entry
    // (no unwinding through the frames above it); any other thread exits.
    [[noreturn]] static void ExitCurrent();
    // Waits until a thread Start created has ended; its stack is then unused.
    static void Join(Ref thread);
    // Runs entry(argument) to its end on a new host thread whose stack of
    // `size` bytes the runtime allocates for it, and waits for it: for work
    // that recurses deeper than the caller's stack allows. False when no
    // thread could be had (nothing ran).
    static bool RunOnStack(std::size_t size, Entry entry, void* argument);
    // Runs entry(argument) to its end with `size` bytes of stack at least:
    // on the calling thread when that much is left below the caller,
    // otherwise as RunOnStack does. False when neither could be had.
    static bool RunWithStack(std::size_t size, Entry entry, void* argument);
    static void Yield();
    // The kernel's id of the calling thread.
    static int CurrentId();
    // The calling thread's stack: lowest address and size.
    static bool CurrentStack(std::uintptr_t* low, std::size_t* size);
    static unsigned ProcessorCount();

    // Scheduling niceness of a thread by kernel id, from -20 (most favoured)
    // to 19. Set returns 0 or the host's error number.
    static int SetNice(int threadId, int nice);
    static bool GetNice(int threadId, int* nice);

    // CPU time a thread has used, in 100-nanosecond units. Exact for the
    // calling thread; another thread's comes in scheduler ticks.
    static bool CpuTimes(int threadId, std::uint64_t* user, std::uint64_t* kernel);
};

// A 32-bit word threads sleep on until another thread changes it and wakes
// them. Async-signal-safe.
class WaitWord {
public:
    // Sleeps while `word` holds `expected`, at most timeoutNs nanoseconds
    // (negative: no limit). Returns on a wake, a change, a signal or the
    // timeout: callers check their condition again.
    static void Wait(std::atomic<std::int32_t>& word, std::int32_t expected, std::int64_t timeoutNs = -1);
    static void WakeOne(std::atomic<std::int32_t>& word);
    static void WakeAll(std::atomic<std::int32_t>& word);
};

// A mutex for locks taken on every input event: the uncontended lock and
// unlock are one atomic instruction each, inline, where a library mutex
// costs two calls. Contenders sleep on the word. Not recursive; meets the
// standard Lockable requirements (std::lock_guard, std::unique_lock).
class LightMutex {
public:
    LightMutex() = default;
    LightMutex(const LightMutex&) = delete;
    LightMutex& operator=(const LightMutex&) = delete;

    void lock()
    {
        std::int32_t expected = kFree;
        if (!mWord.compare_exchange_strong(expected, kHeld, std::memory_order_acquire))
            LockContended();
    }
    bool try_lock()
    {
        std::int32_t expected = kFree;
        return mWord.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
    }
    void unlock()
    {
        if (mWord.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
            WaitWord::WakeOne(mWord);
    }

private:
    static constexpr std::int32_t kFree = 0;
    static constexpr std::int32_t kHeld = 1;
    static constexpr std::int32_t kHeldWithWaiters = 2;

    void LockContended();

    std::atomic<std::int32_t> mWord{kFree};
};

} // namespace host
