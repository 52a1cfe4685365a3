// Multimedia timers: the millisecond clock, the resolution request stack and
// timer events. Every event runs on a timer thread of its own, an emulated
// thread taken from a pool, so the game's callbacks may call any Windows
// function. An event's id is its own (a counter), never the thread's: a
// game that kills an ended event's id cannot reach the next event on the
// same pooled thread.
#include "winmm/winmm.h"

#include "common/logging.h"
#include "common/winsync.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr UINT kLongestPeriod = 1000000;

struct TimerThread;

struct TimerEvent {
    UINT id = 0;
    UINT delay = 0;
    LPTIMECALLBACK procedure = nullptr; // or the event handle to set or pulse
    DWORD_PTR user = 0;
    UINT flags = 0;
    TimerThread* thread = nullptr;
    std::atomic<bool> killed{false};
    // Signalled when the event has ended, one per synchronous kill waiting.
    std::vector<HANDLE> killEvents;
    ULONGLONG due = 0; // Qin_Int_GetCurrentTime milliseconds
};

struct TimerThread {
    HANDLE wake = nullptr; // auto-reset: new work, or a kill to notice at once
    std::atomic<DWORD> threadId{0};
    TimerEvent* current = nullptr;
};

struct Timers {
    std::mutex lock;
    std::vector<TimerThread*> idleThreads; // the pool, last in first out
    std::vector<TimerEvent*> active;
    UINT nextId = 1;

    std::mutex resolutionsLock;
    std::vector<UINT> resolutions;
};

// Never destroyed: timer threads may still run while the process exits.
Timers& State()
{
    static Timers* timers = new Timers;
    return *timers;
}

void Fire(const TimerEvent& timer)
{
    HANDLE event = reinterpret_cast<HANDLE>(timer.procedure);
    if (timer.flags & TIME_CALLBACK_EVENT_PULSE)
        Qin_PulseEvent(event);
    else if (timer.flags & TIME_CALLBACK_EVENT_SET)
        Qin_SetEvent(event);
    else
        timer.procedure(timer.id, 0, timer.user, 0, 0);
}

// Fires the event when due until it is one-shot and has fired, or killed.
// Due times are waited for, not polled: a kill wakes the wait at once.
void RunTimer(TimerThread& thread, TimerEvent& timer)
{
    for (;;) {
        for (;;) {
            if (timer.killed.load())
                return;
            ULONGLONG now = Qin_Int_GetCurrentTime();
            if (now >= timer.due)
                break;
            Qin_WaitForSingleObject(thread.wake, static_cast<DWORD>(std::min<ULONGLONG>(timer.due - now, 0x7FFFFFFF)));
        }
        Fire(timer);
        if (!(timer.flags & TIME_PERIODIC))
            return;
        // Periods follow each other without drift; missed ones are not made up.
        timer.due += timer.delay;
        ULONGLONG now = Qin_Int_GetCurrentTime();
        if (timer.due < now)
            timer.due = now;
    }
}

void EndTimer(TimerThread& thread, TimerEvent* timer)
{
    {
        std::lock_guard<std::mutex> guard(State().lock);
        thread.current = nullptr;
        std::erase(State().active, timer);
        State().idleThreads.push_back(&thread);
        for (HANDLE killEvent : timer->killEvents)
            Qin_SetEvent(killEvent);
    }
    delete timer;
}

DWORD WINAPI TimerThreadRoutine(LPVOID parameter)
{
    auto* thread = static_cast<TimerThread*>(parameter);
    thread->threadId.store(Qin_GetCurrentThreadId());
    for (;;) {
        TimerEvent* timer = nullptr;
        while (!timer) {
            if (Qin_WaitForSingleObject(thread->wake, INFINITE) != WAIT_OBJECT_0)
                Qin_Log(QIN_LOG_ERROR, "A timer thread's wait for work failed");
            std::lock_guard<std::mutex> guard(State().lock);
            timer = thread->current;
        }
        RunTimer(*thread, *timer);
        EndTimer(*thread, timer);
    }
}

// An idle pooled thread, or a new one; null when none can be started.
TimerThread* TakeThreadLocked()
{
    std::vector<TimerThread*>& idle = State().idleThreads;
    if (!idle.empty()) {
        TimerThread* thread = idle.back();
        idle.pop_back();
        return thread;
    }
    auto* thread = new TimerThread;
    thread->wake = Qin_CreateEventA(nullptr, FALSE_, FALSE_, nullptr);
    // Game callbacks run there: the thread layer's minimum stack, never less.
    HANDLE handle = thread->wake ? Threads_CreateInternal(TimerThreadRoutine, thread, kInternalThreadStack) : nullptr;
    if (!handle) {
        if (thread->wake)
            Qin_CloseHandle(thread->wake);
        delete thread;
        return nullptr;
    }
    Qin_CloseHandle(handle);
    return thread;
}

} // namespace

DWORD WINAPI Qin_timeGetTime()
{
    return Qin_GetTickCount();
}

MMRESULT WINAPI Qin_timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (!caps || size < sizeof(TIMECAPS)) {
        Qin_Log(QIN_LOG_DEBUG, "timeGetDevCaps() with a structure of %u bytes", size);
        return TIMERR_STRUCT;
    }
    caps->wPeriodMin = 1;
    caps->wPeriodMax = kLongestPeriod;
    return TIMERR_NOERROR;
}

MMRESULT WINAPI Qin_timeBeginPeriod(UINT period)
{
    if (period < 1 || period > kLongestPeriod) {
        Qin_Log(QIN_LOG_DEBUG, "Qin_timeBeginPeriod returns TIMERR_NOCANDO for timer resolution %u", period);
        return TIMERR_NOCANDO;
    }
    Qin_Log(QIN_LOG_DEBUG, "Application wants new timer resolution: %u", period);
    std::lock_guard<std::mutex> guard(State().resolutionsLock);
    State().resolutions.push_back(period);
    return TIMERR_NOERROR;
}

MMRESULT WINAPI Qin_timeEndPeriod(UINT period)
{
    if (period < 1 || period > kLongestPeriod) {
        Qin_Log(QIN_LOG_DEBUG, "Qin_timeEndPeriod returns TIMERR_NOCANDO for timer resolution %u", period);
        return TIMERR_NOCANDO;
    }
    std::lock_guard<std::mutex> guard(State().resolutionsLock);
    std::vector<UINT>& resolutions = State().resolutions;
    if (resolutions.empty()) {
        Qin_Log(QIN_LOG_WARNING, "More Qin_timeEndPeriod calls than timeBeginPeriod ones!");
        return TIMERR_NOERROR;
    }
    UINT top = resolutions.back();
    if (top != period)
        Qin_Log(QIN_LOG_DEBUG, "Qin_timeEndPeriod: WARNING! Timer resolution in timeEndPeriod() doesn't match the "
                               "one in previous timeBeginPeriod()!!");
    resolutions.pop_back();
    if (resolutions.empty())
        Qin_Log(QIN_LOG_DEBUG, "Qin_timeEndPeriod: Application  no longer wants timer resolution %u. Reverting to "
                               "default.", top);
    else
        Qin_Log(QIN_LOG_DEBUG, "Qin_timeEndPeriod: Application  no longer wants timer resolution %u. Reverting to "
                               "previous: %u", top, resolutions.back());
    return TIMERR_NOERROR;
}

UINT WINAPI Qin_timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK procedure, DWORD_PTR user, UINT flags)
{
    (void)resolution; // due times are waited for exactly, whatever step the game allows
    if (!procedure && !(flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))) {
        Qin_Log(QIN_LOG_WARNING, "timeSetEvent() without a callback procedure");
        return 0;
    }
    auto* timer = new TimerEvent;
    timer->delay = delay;
    timer->procedure = procedure;
    timer->user = user;
    timer->flags = flags;
    timer->due = Qin_Int_GetCurrentTime() + delay;

    HANDLE wake;
    {
        Timers& timers = State();
        std::lock_guard<std::mutex> guard(timers.lock);
        TimerThread* thread = TakeThreadLocked();
        if (!thread) {
            delete timer;
            Qin_Log(QIN_LOG_ERROR, "timeSetEvent() could not start a timer thread");
            return 0;
        }
        timer->id = timers.nextId++;
        if (timers.nextId == 0)
            timers.nextId = 1;
        timer->thread = thread;
        thread->current = timer;
        timers.active.push_back(timer);
        wake = thread->wake;
    }
    UINT id = timer->id;
    Qin_SetEvent(wake);
    return id;
}

MMRESULT WINAPI Qin_timeKillEvent(UINT timerId)
{
    if (timerId == 0) {
        Qin_Log(QIN_LOG_DEBUG, "timeKillEvent(0)");
        return MMSYSERR_INVALPARAM;
    }
    HANDLE wake = nullptr;
    HANDLE killEvent = nullptr;
    {
        Timers& timers = State();
        std::lock_guard<std::mutex> guard(timers.lock);
        auto found = std::find_if(timers.active.begin(), timers.active.end(),
                                  [timerId](const TimerEvent* timer) { return timer->id == timerId; });
        if (found == timers.active.end())
            return MMSYSERR_NOERROR;
        TimerEvent* timer = *found;
        // Killed from its own callback: the event ends once the callback
        // returns; waiting for that here would wait for ourselves.
        bool ownThread = timer->thread->threadId.load() == Qin_GetCurrentThreadId();
        if ((timer->flags & TIME_KILL_SYNCHRONOUS) && !ownThread) {
            killEvent = Qin_CreateEventA(nullptr, FALSE_, FALSE_, nullptr);
            if (killEvent)
                timer->killEvents.push_back(killEvent);
        }
        timer->killed.store(true);
        wake = timer->thread->wake;
    }
    Qin_SetEvent(wake);
    if (killEvent) {
        Qin_WaitForSingleObject(killEvent, INFINITE);
        Qin_CloseHandle(killEvent);
    }
    return MMSYSERR_NOERROR;
}
