// Events, mutexes, semaphores and waitable timers, and the timer thread.
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/synchronisationInternal.h"
#include "kernel32/synchronisationPrimitives.h"
#include "kernel32/threadRecord.h"
#include "kernel32/threads.h"
#include "kernel32/time.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <string>

namespace {

// Timers that are set and not yet expired for good; the timer thread sleeps
// on the condition, with the table lock, until the earliest is due.
// Never destroyed: the timer thread still sleeps on them while the process exits.
std::vector<_Qin_Handle*>& sActiveTimers = *new std::vector<_Qin_Handle*>;
std::condition_variable& sTimerThreadCondition = *new std::condition_variable;

// Object names are 8-bit: UTF-16 names are stored as UTF-8.
std::optional<std::string> NarrowName(LPCWSTR name)
{
    // A null name gives no value, and CStr turns that back into null, which leaves the object
    // unnamed.
    if (!name)
        return std::nullopt;
    std::string narrow;
    for (const WCHAR* unit = name; *unit; ++unit) {
        std::uint32_t code = *unit;
        // A high surrogate followed by a low one becomes one code point: 0xD83D 0xDE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes. A unit that
        // has no partner falls through and is written as three bytes. A terminator after a high
        // surrogate fails the check, so the read stays within the string.
        if (code >= 0xD800 && code < 0xDC00 && unit[1] >= 0xDC00 && unit[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit[1] - 0xDC00);
            // Steps onto the low surrogate, so that the loop's ++unit moves past it.
            ++unit;
        }
        // The byte count grows with the code point. For example, 0xE9 is below 0x800, so it
        // becomes 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
        if (code < 0x80) {
            narrow += static_cast<char>(code);
        } else if (code < 0x800) {
            narrow += static_cast<char>(0xC0 | code >> 6);
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            narrow += static_cast<char>(0xE0 | code >> 12);
            narrow += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            narrow += static_cast<char>(0xF0 | code >> 18);
            narrow += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            narrow += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return narrow;
}

// The pointer is only as good as the optional. Callers pass the temporary from NarrowName, which
// lives until the end of the full expression, so the pointer stays valid for the call it is handed
// to.
const char* CStr(const std::optional<std::string>& name)
{
    return name ? name->c_str() : nullptr;
}

// A Create with a name opens the existing object of that name and type
// (ERROR_ALREADY_EXISTS); otherwise a new object, set up by `init`.
template <typename Init>
HANDLE CreateObject(Qin_HandleType type, const char* name, Init init)
{
    // The lock is held across the name lookup, the creation and the naming, so two creators of one
    // name cannot both make a new object.
    SynchroLock lock;
    bool failed = false;
    // An opened object skips `init`. The initial state or owner given to a second Create of the
    // same name is ignored.
    if (HANDLE existing = Synchro_OpenExistingForCreate(lock, name, type, &failed))
        return existing;
    // The name belongs to an object of another type; the lookup has already set the error.
    if (failed)
        return nullptr;
    _Qin_Handle* object = Synchro_NewObject(lock, type);
    init(object);
    if (name)
        Synchro_SetName(lock, object, name);
    HANDLE handle = Synchro_NewHandleValue(lock, object);
    // Set explicitly so that the caller's GetLastError tells a new object from an opened one.
    Qin_SetLastError(ERROR_SUCCESS);
    return handle;
}

// An operation on an event with the table locked; FALSE_ and
// ERROR_INVALID_HANDLE when the handle is no event.
template <typename Change>
BOOL ChangeEvent(HANDLE handle, Change change)
{
    SynchroLock lock;
    // Sets ERROR_INVALID_HANDLE itself when the handle is no event.
    _Qin_Handle* event = Synchro_LookupTyped(lock, handle, HandleEvent);
    if (!event)
        return FALSE_;
    change(lock, event);
    return TRUE_;
}

void NotifyTimerThread(SynchroLock& lock)
{
    // Pending wakes go out first; the timer thread then rechecks the active list once it gets the
    // table lock back.
    lock.FlushWakes();
    sTimerThreadCondition.notify_one();
}

// Only takes the timer off the active list. Its signalled state is kept, so a fired manual-reset
// timer stays signalled. Calling this on an inactive timer erases nothing.
void Deactivate(_Qin_Handle* timer)
{
    timer->Data.Timer.Active = FALSE_;
    std::erase(sActiveTimers, timer);
}

// Called by the timer thread with the lock held, for an active timer whose due time has come.
void FireTimer(SynchroLock& lock, _Qin_Handle* timer)
{
    auto& state = timer->Data.Timer;
    // Read before a periodic timer's due time moves on, so the APC gets the time it was due, split
    // into low and high DWORDs.
    ULONGLONG due = state.DueTime;
    state.Signalled = TRUE_;
    // A manual-reset timer is offered to all its waiters, an auto-reset timer to one.
    Synchro_SignalObject(lock, timer, state.ManualReset ? -1 : 1);
    if (state.CompletionRoutine) {
        // Runs on the thread that set the timer, in its next alertable wait.
        ApcItem apc{ApcItem::Timer, reinterpret_cast<DWORD_PTR>(state.CompletionArgument),
                    reinterpret_cast<void*>(state.CompletionRoutine), static_cast<DWORD>(due),
                    static_cast<DWORD>(due >> 32), nullptr};
        // False when the setting thread has ended; then there is nothing to wake.
        if (Synchro_QueueAPC(lock, state.CompletionThread, apc)) {
            _Qin_Handle* thread = Synchro_Lookup(lock, state.CompletionThread);
            Synchro_WakeAlertable(lock, thread->Data.Thread.Record);
        }
    }
    // The period is in milliseconds and the due time in 100 ns units: 250 ms adds 2,500,000.
    // Counting from the previous due time rather than from now avoids drift. If firing runs late,
    // the new due time can still be past, and the timer fires again on the next round at once.
    if (state.Period > 0)
        state.DueTime += static_cast<ULONGLONG>(state.Period) * 10000u;
    else
        Deactivate(timer);
}

// The current time in FILETIME units, the scale that DueTime uses.
ULONGLONG Now()
{
    FILETIME now;
    Qin_Int_GetCurrentTimeInFILETIME(&now);
    return Qin_Int_FileTimeValue(now);
}

} // namespace

// --- Events -----------------------------------------------------------------------

HANDLE Synchronisation_CreateEvent(bool manualReset, bool initialState, const char* name)
{
    // Captures by reference, which holds because CreateObject calls `init` before it returns.
    return CreateObject(HandleEvent, name, [&](_Qin_Handle* event) {
        event->Data.Event.ManualReset = manualReset;
        event->Data.Event.Signalled = initialState;
    });
}

BOOL Synchronisation_SetEvent(HANDLE handle)
{
    return ChangeEvent(handle, [](SynchroLock& lock, _Qin_Handle* event) {
        event->Data.Event.Signalled = TRUE_;
        Synchro_SignalObject(lock, event, event->Data.Event.ManualReset ? -1 : 1);
    });
}

BOOL Synchronisation_ResetEvent(HANDLE handle)
{
    // Clearing the signal wakes nobody, so no signalling call is needed.
    return ChangeEvent(handle, [](SynchroLock&, _Qin_Handle* event) { event->Data.Event.Signalled = FALSE_; });
}

BOOL Synchronisation_PulseEvent(HANDLE handle)
{
    return ChangeEvent(handle, [](SynchroLock& lock, _Qin_Handle* event) {
        // Only threads waiting at this moment are offered the event. It is unsignalled again
        // straight after, so later waits block.
        event->Data.Event.Signalled = TRUE_;
        Synchro_SignalObject(lock, event, event->Data.Event.ManualReset ? -1 : 1);
        event->Data.Event.Signalled = FALSE_;
    });
}

HANDLE WINAPI Qin_CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    // Only logged; the event is created as if no attributes were given.
    if (attributes)
        Qin_Log(QIN_LOG_ERROR, "CreateEvent() does not support lpEventAttributes");
    return Synchronisation_CreateEvent(manualReset, initialState, name);
}

HANDLE WINAPI Qin_CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    // The UTF-16 name is narrowed to the UTF-8 form that object names are kept in.
    return Qin_CreateEventA(attributes, manualReset, initialState, CStr(NarrowName(name)));
}

// Access rights and inheritance are ignored; only the name is used.
HANDLE WINAPI Qin_OpenEventA(DWORD, BOOL, LPCSTR name)
{
    return Synchronisation_OpenEvent(name);
}

HANDLE WINAPI Qin_OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    return Synchronisation_OpenEvent(CStr(NarrowName(name)));
}

BOOL WINAPI Qin_SetEvent(HANDLE event)
{
    return Synchronisation_SetEvent(event);
}

BOOL WINAPI Qin_ResetEvent(HANDLE event)
{
    return Synchronisation_ResetEvent(event);
}

BOOL WINAPI Qin_PulseEvent(HANDLE event)
{
    return Synchronisation_PulseEvent(event);
}

// --- Mutexes -----------------------------------------------------------------------

HANDLE Synchronisation_CreateMutex(bool initialOwner, const char* name)
{
    return CreateObject(HandleMutex, name, [&](_Qin_Handle* mutex) {
        if (!initialOwner)
            return;
        // The creator becomes the owner with one acquisition. The mutex is listed on the thread's
        // record so that it can be abandoned when the thread ends.
        mutex->Data.Mutex.Owner = Threads_CurrentIdentity();
        mutex->Data.Mutex.RecursionCount = 1;
        // A thread without a record owns the mutex without its being listed.
        if (_Qin_ThreadInfo* self = Threads_CurrentRecord())
            self->OwnedMutexes.push_back(mutex);
    });
}

BOOL Synchronisation_ReleaseMutex(HANDLE handle)
{
    SynchroLock lock;
    _Qin_Handle* mutex = Synchro_LookupTyped(lock, handle, HandleMutex);
    if (!mutex)
        return FALSE_;
    auto& state = mutex->Data.Mutex;
    // A recursion count of 0 means the mutex is free, so releasing it fails like a release by a
    // thread that does not own it.
    if (state.RecursionCount == 0 || state.Owner != Threads_CurrentIdentity()) {
        Qin_SetLastError(ERROR_NOT_OWNER);
        return FALSE_;
    }
    // Each acquisition needs its own release: a mutex taken three times is freed only by the third
    // release.
    if (--state.RecursionCount > 0)
        return TRUE_;
    state.Owner = 0;
    if (_Qin_ThreadInfo* self = Threads_CurrentRecord())
        std::erase(self->OwnedMutexes, mutex);
    // Only one thread can own the mutex, so a single waiter is offered it.
    Synchro_SignalObject(lock, mutex, 1);
    return TRUE_;
}

HANDLE WINAPI Qin_CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    return Synchronisation_CreateMutex(initialOwner, name);
}

HANDLE WINAPI Qin_CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    return Synchronisation_CreateMutex(initialOwner, CStr(NarrowName(name)));
}

HANDLE WINAPI Qin_OpenMutexA(DWORD, BOOL, LPCSTR name)
{
    return Synchronisation_OpenMutex(name);
}

HANDLE WINAPI Qin_OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    return Synchronisation_OpenMutex(CStr(NarrowName(name)));
}

BOOL WINAPI Qin_ReleaseMutex(HANDLE mutex)
{
    return Synchronisation_ReleaseMutex(mutex);
}

// --- Semaphores ---------------------------------------------------------------------

HANDLE Synchronisation_CreateSemaphore(LONG initialCount, LONG maximumCount, const char* name)
{
    // A count above the maximum is refused: initial 5 with maximum 3 fails, and so does a maximum
    // of 0.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        Qin_Log(QIN_LOG_WARNING, "CreateSemaphore() with count %d and maximum %d refused", initialCount, maximumCount);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateObject(HandleSemaphore, name, [&](_Qin_Handle* semaphore) {
        semaphore->Data.Semaphore.Count = initialCount;
        semaphore->Data.Semaphore.MaximumCount = maximumCount;
    });
}

BOOL Synchronisation_ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount)
{
    SynchroLock lock;
    _Qin_Handle* semaphore = Synchro_LookupTyped(lock, handle, HandleSemaphore);
    if (!semaphore)
        return FALSE_;
    auto& state = semaphore->Data.Semaphore;
    if (releaseCount <= 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // The check is written as a difference so that Count + releaseCount cannot overflow. With
    // count 2 and maximum 5, a release of 3 succeeds, while 4 fails and leaves the count
    // unchanged.
    if (releaseCount > state.MaximumCount - state.Count) {
        Qin_SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE_;
    }
    // Written only on success.
    if (previousCount)
        *previousCount = state.Count;
    state.Count += releaseCount;
    // The count rose by releaseCount, so at most that many waiters can take it.
    Synchro_SignalObject(lock, semaphore, releaseCount);
    return TRUE_;
}

HANDLE WINAPI Qin_CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                   LPCSTR name)
{
    if (attributes)
        Qin_Log(QIN_LOG_WARNING, "CreateSemaphoreA() does not support lpSemaphoreAttributes");
    return Synchronisation_CreateSemaphore(initialCount, maximumCount, name);
}

HANDLE WINAPI Qin_CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                   LPCWSTR name)
{
    return Qin_CreateSemaphoreA(attributes, initialCount, maximumCount, CStr(NarrowName(name)));
}

HANDLE WINAPI Qin_OpenSemaphoreA(DWORD, BOOL, LPCSTR name)
{
    return Synchronisation_OpenSemaphore(name);
}

HANDLE WINAPI Qin_OpenSemaphoreW(DWORD, BOOL, LPCWSTR name)
{
    return Synchronisation_OpenSemaphore(CStr(NarrowName(name)));
}

BOOL WINAPI Qin_ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount)
{
    return Synchronisation_ReleaseSemaphore(semaphore, releaseCount, previousCount);
}

// --- Waitable timers -----------------------------------------------------------------

HANDLE Synchronisation_CreateWaitableTimer(bool manualReset, const char* name)
{
    return CreateObject(HandleWaitableTimer, name,
                        [&](_Qin_Handle* timer) { timer->Data.Timer.ManualReset = manualReset; });
}

BOOL Synchronisation_SetWaitableTimer(HANDLE handle, const LARGE_INTEGER* dueTime, LONG period,
                                      PTIMERAPCROUTINE routine, LPVOID argument)
{
    // Checked before the timer thread is started or the lock is taken.
    if (!dueTime || period < 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // Active timers are fired only by the timer thread.
    Synchronisation_StartTimerThread();
    LONGLONG due = dueTime->QuadPart;
    // Read before the lock is taken, so the time spent waiting for the lock does not push a
    // relative due time back.
    ULONGLONG now = Now();
    SynchroLock lock;
    _Qin_Handle* timer = Synchro_LookupTyped(lock, handle, HandleWaitableTimer);
    if (!timer)
        return FALSE_;
    auto& state = timer->Data.Timer;
    // Setting a timer again clears its signal, even when a manual-reset timer was left signalled.
    state.Signalled = FALSE_;
    state.Period = period;
    state.CompletionRoutine = routine;
    // The argument and the thread are kept only with a routine, so FireTimer queues no APC without
    // one.
    state.CompletionArgument = routine ? argument : nullptr;
    state.CompletionThread = routine ? Qin_Int_GetCurrentThreadHandle() : nullptr;
    // Positive: an absolute FILETIME; zero or negative: relative to now.
    state.DueTime = due > 0 ? static_cast<ULONGLONG>(due) : now + static_cast<ULONGLONG>(-due);
    // Setting an active timer again only changes its fields, so the list never holds a timer
    // twice. A due time of -10,000,000 fires one second from now.
    if (!state.Active) {
        state.Active = TRUE_;
        sActiveTimers.push_back(timer);
    }
    // Wakes the timer thread so that it plans again with the new due time.
    NotifyTimerThread(lock);
    return TRUE_;
}

BOOL Synchronisation_CancelWaitableTimer(HANDLE handle)
{
    SynchroLock lock;
    _Qin_Handle* timer = Synchro_LookupTyped(lock, handle, HandleWaitableTimer);
    if (!timer)
        return FALSE_;
    // The timer stays in the state it had, signalled or not; only future firings stop.
    Deactivate(timer);
    NotifyTimerThread(lock);
    return TRUE_;
}

void Synchro_TimerClosed(SynchroLock& lock, _Qin_Handle* timer)
{
    // A timer that is not active is not on the list, so the timer thread needs no wake.
    if (!timer->Data.Timer.Active)
        return;
    Deactivate(timer);
    NotifyTimerThread(lock);
}

HANDLE WINAPI Qin_CreateWaitableTimerA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCSTR name)
{
    // Only logged; the timer is created as if no attributes were given.
    if (attributes)
        Qin_Log(QIN_LOG_WARNING, "Non-NULL lpTimerAttributes in CreateWaitableTimerA() - possibly unhandled?");
    return Synchronisation_CreateWaitableTimer(manualReset, name);
}

HANDLE WINAPI Qin_CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name)
{
    return Qin_CreateWaitableTimerA(attributes, manualReset, CStr(NarrowName(name)));
}

HANDLE WINAPI Qin_OpenWaitableTimerA(DWORD, BOOL, LPCSTR name)
{
    return Synchronisation_OpenWaitableTimer(name);
}

HANDLE WINAPI Qin_OpenWaitableTimerW(DWORD, BOOL, LPCWSTR name)
{
    return Synchronisation_OpenWaitableTimer(CStr(NarrowName(name)));
}

BOOL WINAPI Qin_SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG period, PTIMERAPCROUTINE routine,
                                 LPVOID argument, BOOL resume)
{
    if (!Synchronisation_SetWaitableTimer(timer, dueTime, period, routine, argument))
        return FALSE_;
    // Waking a sleeping machine is not offered; the timer works all the same.
    if (resume)
        Qin_SetLastError(ERROR_NOT_SUPPORTED);
    return TRUE_;
}

BOOL WINAPI Qin_CancelWaitableTimer(HANDLE timer)
{
    return Synchronisation_CancelWaitableTimer(timer);
}

HANDLE WINAPI Qin_OpenFileMappingA(DWORD, BOOL, LPCSTR name)
{
    // File mappings share the named-object table, so opening one goes through the same name
    // lookup.
    return Synchronisation_OpenFileMappingHandle(name);
}

HANDLE WINAPI Qin_OpenFileMappingW(DWORD, BOOL, LPCWSTR name)
{
    return Synchronisation_OpenFileMappingHandle(CStr(NarrowName(name)));
}

// --- The timer thread ---------------------------------------------------------------------

DWORD WINAPI TimerThreadFunction(LPVOID)
{
    // The thread holds the table lock for its whole life, except while it waits on the condition,
    // which lets go of the lock.
    SynchroLock lock;
    for (;;) {
        // Threads that the last firing woke go now, before this thread can fall asleep holding
        // their wakes.
        lock.FlushWakes();
        if (sActiveTimers.empty()) {
            // Woken by NotifyTimerThread; a spurious wake just runs the loop again.
            sTimerThreadCondition.wait(lock.Raw());
            continue;
        }
        // Of equal due times the one set first fires first.
        _Qin_Handle* next = *std::min_element(sActiveTimers.begin(), sActiveTimers.end(),
                                              [](const _Qin_Handle* a, const _Qin_Handle* b) {
                                                  return a->Data.Timer.DueTime < b->Data.Timer.DueTime;
                                              });
        ULONGLONG now = Now();
        // Waits for the ticks that remain, at 100 ns each: 15,000 ticks is 1.5 ms. The loop then
        // plans again rather than firing, as the wake may be early or caused by another timer.
        if (next->Data.Timer.DueTime > now) {
            // Setting or cancelling a timer wakes the thread to plan again.
            sTimerThreadCondition.wait_for(lock.Raw(),
                                           std::chrono::nanoseconds((next->Data.Timer.DueTime - now) * 100));
            continue;
        }
        // One timer fires per round. Others due by then fire on the following rounds without a
        // sleep.
        FireTimer(lock, next);
    }
}
