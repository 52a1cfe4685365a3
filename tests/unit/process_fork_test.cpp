// A many-threaded process that forks and spawns: what the runtime does when
// a game opens a link, and what the tests do to run their helpers. Under
// qemu-i386 every fork copies the emulator, and a child that meets code its
// parent never ran translates it; a lock the emulator held in another thread
// at the fork would leave that child waiting forever before its exec. So the
// other threads here keep the emulator translating (each rewrites and runs a
// function of its own), and each child runs code written for it alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A page of small functions, `mov eax, value; ret` each, rewritten for each
// round so that every call is code the emulator has not translated yet.
// A round translates hundreds of blocks and the next one's writes throw them
// all away, so the emulator's allocations come in bursts: the kind that
// reach past a thread's own cache to the emulator's shared allocator.
class FreshCode {
public:
    FreshCode()
        : mPage(mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~FreshCode()
    {
        if (mPage != MAP_FAILED)
            munmap(mPage, kPageSize);
    }
    FreshCode(const FreshCode&) = delete;
    FreshCode& operator=(const FreshCode&) = delete;

    bool Usable() const { return mPage != MAP_FAILED; }

    // Writes `count` functions for values base, base + 1, ... and runs
    // each; true when each answered its own value.
    bool Run(std::uint32_t base, std::uint32_t count = kFunctions)
    {
        auto* code = static_cast<unsigned char*>(mPage);
        for (std::uint32_t f = 0; f < count; ++f) {
            unsigned char* function = code + f * kFunctionSize;
            std::uint32_t value = base + f;
            function[0] = 0xB8;
            std::memcpy(function + 1, &value, sizeof value);
            function[5] = 0xC3;
        }
        __builtin___clear_cache(reinterpret_cast<char*>(code), reinterpret_cast<char*>(code + kPageSize));
        bool right = true;
        for (std::uint32_t f = 0; f < count; ++f)
            right &= reinterpret_cast<std::uint32_t (*)()>(code + f * kFunctionSize)() == base + f;
        return right;
    }

private:
    static constexpr size_t kPageSize = 4096;
    static constexpr std::uint32_t kFunctionSize = 8;
    static constexpr std::uint32_t kFunctions = kPageSize / kFunctionSize;
    void* mPage;
};

// Threads busy as a runtime's threads are, until stopped: each round, on a
// thread of its own, runs fresh code and reads the process's memory map (as
// a thread asking for its stack's bounds does). The emulator allocates for
// both, the second outside the code it runs, where a fork does not wait for
// it; and a thread's end hands its allocator's caches back to the shared
// pool, under the allocator's lock.
class Translators {
public:
    explicit Translators(int count)
    {
        for (int t = 0; t < count; ++t)
            mThreads.emplace_back([this, t] {
                for (std::uint32_t base = t << 24; !mStop.load(std::memory_order_relaxed); base += 1024)
                    std::thread([this, base] {
                        FreshCode code;
                        if (!code.Usable() || !code.Run(base, 64) || !ReadsMemoryMap())
                            mWrong.store(true);
                    }).join();
            });
    }
    ~Translators()
    {
        mStop = true;
        for (auto& thread : mThreads)
            thread.join();
    }
    bool RanWrongCode() const { return mWrong.load(); }

private:
    static bool ReadsMemoryMap()
    {
        int map = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (map < 0)
            return false;
        char buffer[4096];
        ssize_t got = 0, total = 0;
        while ((got = read(map, buffer, sizeof buffer)) > 0)
            total += got;
        close(map);
        return got == 0 && total > 0;
    }

    std::atomic<bool> mStop{false}, mWrong{false};
    std::vector<std::thread> mThreads;
};

// The child's exit status, or a description of why there is none. A child
// still running after `limit` is a child that will never end: it is killed
// so that the test reports it instead of waiting with it.
std::string WaitBounded(pid_t child, std::chrono::seconds limit)
{
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            if (WIFEXITED(status))
                return "exit " + std::to_string(WEXITSTATUS(status));
            return "signal " + std::to_string(WTERMSIG(status));
        }
        if (ended < 0)
            return std::string("waitpid: ") + std::strerror(errno);
        if (std::chrono::steady_clock::now() - start > limit) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "still running after " + std::to_string(limit.count()) + " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Far longer than any child here takes on the busiest machine: a child that
// reaches it is stuck, not slow.
constexpr std::chrono::seconds kChildLimit{120};
constexpr int kTranslators = 16;
constexpr int kForks = 20;
constexpr int kSpawns = 200;

TEST(ProcessFork, ChildrenOfABusyProcessEachRunAndEnd)
{
    Translators translators(kTranslators);
    FreshCode childCode;
    ASSERT_TRUE(childCode.Usable());
    for (int n = 0; n < kForks; ++n) {
        // Written after the fork, in the child: code no thread of the parent
        // has run.
        pid_t child = fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0)
            _exit(childCode.Run(0x40000000 + n * 1024) ? n : 255);
        EXPECT_EQ(WaitBounded(child, kChildLimit), "exit " + std::to_string(n)) << "fork " << n;
    }
    EXPECT_FALSE(translators.RanWrongCode());
}

TEST(ProcessFork, SpawnedProgramsOfABusyProcessEachRunAndEnd)
{
    Translators translators(kTranslators);
    for (int n = 0; n < kSpawns; ++n) {
        const std::string code = std::to_string(n % 7);
        char shell[] = "/bin/sh", flag[] = "-c";
        std::string script = "exit " + code;
        char* argv[] = {shell, flag, script.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ), 0) << "spawn " << n;
        EXPECT_EQ(WaitBounded(child, kChildLimit), "exit " + code) << "spawn " << n;
    }
    EXPECT_FALSE(translators.RanWrongCode());
}

} // namespace
