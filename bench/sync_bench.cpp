// Critical sections and event ping-pong against pthreads, in one run.
// Prints critsec_vs_pthread=<ratio> and, last, event_pingpong_vs_pthread=<ratio>:
// our throughput over pthread's (above 1: faster).
#include "host/clock.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/criticalSections.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <thread>

namespace {

constexpr int kLockIterations = 5000000;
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

void CriticalSectionLoop()
{
    static CRITICAL_SECTION section;
    static bool initialised = false;
    if (!initialised) {
        Qin_InitializeCriticalSection(&section);
        initialised = true;
    }
    for (int i = 0; i < kLockIterations; ++i) {
        Qin_EnterCriticalSection(&section);
        Qin_LeaveCriticalSection(&section);
    }
}

void PthreadMutexLoop()
{
    static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    for (int i = 0; i < kLockIterations; ++i) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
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

    Pair locks = BestOfEach(CriticalSectionLoop, PthreadMutexLoop);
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
