// Timers live in one table keyed by window and id, each with the thread
// whose queue produces it and its next due tick.
#include "user32/messages/timers.h"

#include "common/fail.h"
#include "common/logging.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"
#include "user32/windows/window.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace {

constexpr UINT_PTR kFirstNewId = 0x40000001;
constexpr DWORD kShortestInterval = 10;
constexpr DWORD kLongestInterval = 0x7FFFFFFF;

struct Timer {
    DWORD thread;
    DWORD interval;
    DWORD start;
    DWORD due;
    TIMERPROC procedure;
};

// Ordered by window, then id, both unsigned.
using TimerKey = std::uint64_t;
std::mutex sTimersLock;
std::map<TimerKey, Timer> sTimers;

TimerKey KeyOf(HWND window, UINT_PTR id)
{
    return TimerKey(reinterpret_cast<std::uintptr_t>(window)) << 32 | TimerKey(std::uint32_t(id));
}

HWND WindowOf(TimerKey key)
{
    return reinterpret_cast<HWND>(std::uintptr_t(key >> 32));
}

UINT_PTR IdOf(TimerKey key)
{
    return UINT_PTR(std::uint32_t(key));
}

// Tick arithmetic wraps: `tick` has come when it is at most 2^31 behind now.
bool HasCome(DWORD tick, DWORD now)
{
    return std::int32_t(now - tick) >= 0;
}

} // namespace

UINT_PTR WINAPI Qin_SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC procedure)
{
    DWORD thread = Qin_Safe_GetCurrentThreadId();
    if (hwnd) {
        WindowRef window = Window_Get(hwnd);
        if (!window)
            return Qin_Fail(UINT_PTR(0), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_WARNING,
                            "SetTimer(%p): no such window", static_cast<void*>(hwnd));
        thread = window->mThreadID;
    }
    DWORD interval = elapse < kShortestInterval ? kShortestInterval : elapse > kLongestInterval ? kLongestInterval : elapse;
    DWORD now = Qin_GetTickCount();
    std::lock_guard<std::mutex> guard(sTimersLock);
    // A NULL window's id names a timer only while that timer exists.
    if (id == 0 || (!hwnd && !sTimers.contains(KeyOf(nullptr, id)))) {
        id = kFirstNewId;
        while (sTimers.contains(KeyOf(hwnd, id)))
            ++id;
    }
    // Setting an existing timer again replaces it.
    sTimers[KeyOf(hwnd, id)] = Timer{thread, interval, now, now + interval, procedure};
    return id;
}

BOOL WINAPI Qin_KillTimer(HWND hwnd, UINT_PTR id)
{
    if (id == 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "KillTimer(%p, 0): no timer has id 0",
                        static_cast<void*>(hwnd));
    std::lock_guard<std::mutex> guard(sTimersLock);
    if (!sTimers.erase(KeyOf(hwnd, id)))
        Qin_Log(QIN_LOG_DEBUG, "KillTimer() called to kill non-existing timer! (hWnd = 0x%x, uIDEvent = 0x%x)",
                unsigned(reinterpret_cast<std::uintptr_t>(hwnd)), unsigned(id));
    return TRUE_;
}

void Timers_ForgetWindow(Qin_Window* window)
{
    std::lock_guard<std::mutex> guard(sTimersLock);
    auto first = sTimers.lower_bound(KeyOf(window->Handle(), 0));
    auto last = sTimers.lower_bound(KeyOf(window->Handle(), 0) + (TimerKey(1) << 32));
    sTimers.erase(first, last);
}

DWORD Timers_MillisecondsToNextDue(DWORD threadId)
{
    DWORD now = Qin_GetTickCount();
    DWORD next = INFINITE;
    std::lock_guard<std::mutex> guard(sTimersLock);
    for (const auto& [key, timer] : sTimers) {
        if (timer.thread != threadId)
            continue;
        if (HasCome(timer.due, now))
            return 0;
        next = std::min(next, timer.due - now);
    }
    return next;
}

bool Timers_Take(DWORD threadId, HWND filter, UINT first, UINT last, bool remove, MSG* msg)
{
    if ((first || last) && (WM_TIMER < first || WM_TIMER > last))
        return false;
    DWORD now = Qin_GetTickCount();
    TimerKey key = 0;
    Timer taken{};
    {
        std::lock_guard<std::mutex> guard(sTimersLock);
        Timer* chosen = nullptr;
        for (auto& [candidate, timer] : sTimers) {
            if (timer.thread != threadId || !HasCome(timer.due, now))
                continue;
            // -1 asks for what was posted without a window: the
            // thread's own timers.
            HWND window = WindowOf(candidate);
            if (filter == HwndFromValue(-1) ? window != nullptr : filter && window != filter)
                continue;
            if (timer.procedure && !remove)
                continue;
            // The longest overdue goes first, so a timer whose work outlasts
            // its interval cannot keep the others from their turn.
            if (chosen && std::int32_t(timer.due - chosen->due) >= 0)
                continue;
            key = candidate;
            chosen = &timer;
        }
        if (!chosen)
            return false;
        taken = *chosen;
        if (remove) {
            // The next interval counts from now: a late thread gets one
            // WM_TIMER, not a burst.
            chosen->due = HasCome(chosen->due + chosen->interval, now) ? now + chosen->interval
                                                                       : chosen->due + chosen->interval;
        }
    }
    DWORD elapsed = now - taken.start;
    // One timer per retrieval, as Windows hands out one WM_TIMER per call: a
    // TIMERPROC run ends this retrieval without a message, so the caller
    // looks at its posted messages again before another timer runs.
    if (taken.procedure) {
        taken.procedure(WindowOf(key), WM_TIMER, IdOf(key), elapsed);
        return false;
    }
    *msg = MSG{};
    msg->hwnd = WindowOf(key);
    msg->message = WM_TIMER;
    msg->wParam = IdOf(key);
    msg->lParam = LPARAM(elapsed);
    msg->time = now;
    return true;
}
