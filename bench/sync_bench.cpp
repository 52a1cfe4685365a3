// Critical sections and event ping-pong against pthreads, in one run.
// Prints critsec_vs_pthread=<ratio> and, last, event_pingpong_vs_pthread=<ratio>:
// our throughput over pthread's (above 1: faster). The sections are taken
// as a game takes them: on an emulated thread, in memory below 2 GB. The
// mutex is taken on a thread of its own too: on a main thread that has not
// created a thread yet glibc takes it without a locked instruction, a
// shortcut no thread of a running game ever gets.
#include "host/clock.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/criticalSections.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace {

constexpr int kLockIterations = 1000000;
constexpr int kLockRepeats = 25;
constexpr int kPingPongRounds = 20000;
constexpr int kRepeats = 7;

double Seconds(const std::function<void()>& work)
{
    std::uint64_t start = host::Clock::MonotonicNanoseconds();
    work();
    return double(host::Clock::MonotonicNanoseconds() - start) / 1e9;
}

struct Pair {
    double ours;
    double theirs;
};

// The best of several runs of each, taken in turns so that both meet the
// same conditions on the machine (load, which processors the threads get).
Pair BestOfEach(const std::function<void()>& ours, const std::function<void()>& theirs)
{
    Pair best{1e30, 1e30};
    for (int i = 0; i < kRepeats; ++i) {
        best.ours = std::min(best.ours, Seconds(ours));
        best.theirs = std::min(best.theirs, Seconds(theirs));
    }
    return best;
}

// The lock loops run on threads of their own and time themselves in the
// processor time of that thread, so that a shared machine's other work does
// not count against either side.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

CRITICAL_SECTION* gSection;
double gSectionSeconds;

DWORD WINAPI CriticalSectionLoop(LPVOID)
{
    double start = ThreadSeconds();
    for (int i = 0; i < kLockIterations; ++i) {
        Qin_EnterCriticalSection(gSection);
        Qin_LeaveCriticalSection(gSection);
    }
    gSectionSeconds = ThreadSeconds() - start;
    return 0;
}

pthread_mutex_t* gMutex;
double gMutexSeconds;

void* PthreadMutexLoop(void*)
{
    double start = ThreadSeconds();
    for (int i = 0; i < kLockIterations; ++i) {
        pthread_mutex_lock(gMutex);
        pthread_mutex_unlock(gMutex);
    }
    gMutexSeconds = ThreadSeconds() - start;
    return nullptr;
}

// The sections on an emulated thread, as a game takes them.
double CriticalSectionRun()
{
    HANDLE thread = Qin_CreateThread(nullptr, 0, CriticalSectionLoop, nullptr, 0, nullptr);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);
    return gSectionSeconds;
}

double PthreadMutexRun()
{
    pthread_t thread;
    pthread_create(&thread, nullptr, PthreadMutexLoop, nullptr);
    pthread_join(thread, nullptr);
    return gMutexSeconds;
}

HANDLE gPing, gPong;

DWORD WINAPI EventPartner(LPVOID)
{
    for (int i = 0; i < kPingPongRounds; ++i) {
        Qin_WaitForSingleObject(gPing, INFINITE);
        Qin_SetEvent(gPong);
    }
    return 0;
}

void EventPingPong()
{
    HANDLE partner = Qin_CreateThread(nullptr, 0, EventPartner, nullptr, 0, nullptr);
    for (int i = 0; i < kPingPongRounds; ++i) {
        Qin_SetEvent(gPing);
        Qin_WaitForSingleObject(gPong, INFINITE);
    }
    Qin_WaitForSingleObject(partner, INFINITE);
    Synchronisation_CloseHandle(partner);
}

// The same exchange with a mutex, a condition variable and a turn flag.
struct PthreadPingPong {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    int turn = 0; // 0: ping's, 1: pong's

    void Pass(int mine, int next)
    {
        pthread_mutex_lock(&mutex);
        while (turn != mine)
            pthread_cond_wait(&changed, &mutex);
        turn = next;
        pthread_cond_signal(&changed);
        pthread_mutex_unlock(&mutex);
    }
};

void PthreadPingPongRun()
{
    PthreadPingPong exchange;
    std::thread partner([&] {
        for (int i = 0; i < kPingPongRounds; ++i)
            exchange.Pass(1, 0);
    });
    for (int i = 0; i < kPingPongRounds; ++i)
        exchange.Pass(0, 1);
    partner.join();
}

} // namespace

int main()
{
    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();
    gPing = Synchronisation_CreateEvent(false, false, nullptr);
    gPong = Synchronisation_CreateEvent(false, false, nullptr);
    // Each on a cache line of its own, the section in the game's memory.
    gSection = static_cast<CRITICAL_SECTION*>(Qin_VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    gMutex = static_cast<pthread_mutex_t*>(std::aligned_alloc(64, 64));
    if (!gSection || !gMutex) {
        std::printf("sync_bench: no memory\n");
        return 1;
    }
    Qin_InitializeCriticalSection(gSection);
    pthread_mutex_init(gMutex, nullptr);

    Pair locks{1e30, 1e30};
    for (int i = 0; i < kLockRepeats; ++i) {
        locks.ours = std::min(locks.ours, CriticalSectionRun());
        locks.theirs = std::min(locks.theirs, PthreadMutexRun());
    }
    std::printf("EnterCriticalSection/LeaveCriticalSection: %.1f ns per pair\n", locks.ours * 1e9 / kLockIterations);
    std::printf("pthread_mutex_lock/unlock: %.1f ns per pair\n", locks.theirs * 1e9 / kLockIterations);
    std::printf("critsec_vs_pthread=%.2f\n", locks.theirs / locks.ours);

    Pair exchanges = BestOfEach(EventPingPong, PthreadPingPongRun);
    std::printf("SetEvent+WaitForSingleObject ping-pong: %.2f us per round\n",
                exchanges.ours * 1e6 / kPingPongRounds);
    std::printf("pthread condition-variable ping-pong: %.2f us per round\n",
                exchanges.theirs * 1e6 / kPingPongRounds);
    std::printf("event_pingpong_vs_pthread=%.2f\n", exchanges.theirs / exchanges.ours);
    return 0;
}
