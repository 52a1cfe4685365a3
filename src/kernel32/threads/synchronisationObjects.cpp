// Events, mutexes, semaphores and waitable timers, and the timer thread.
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/threads/synchronisationInternal.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threadRecord.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <string>

namespace {

// Timers that are set and not yet expired for good; the timer thread sleeps
// on the condition, with the table lock, until the earliest is due.
// Never destroyed: the timer thread still sleeps on them while the process exits.
std::vector<TimerObject*>& sActiveTimers = *new std::vector<TimerObject*>;
// Notified whenever a timer is set, cancelled or retired, so the timer thread wakes and computes
// its sleep again from the new earliest due time.
std::condition_variable& sTimerThreadCondition = *new std::condition_variable;

// Object names are 8-bit: UTF-16 names are stored as UTF-8.
std::optional<std::string> NarrowName(LPCWSTR name)
{
    // A null name stays null, so the caller builds an unnamed object instead of looking one up.
    if (!name)
        return std::nullopt;
    std::string narrow;
    for (const WCHAR* unit = name; *unit; ++unit) {
        std::uint32_t code = *unit;
        // A high surrogate followed by a low one forms one code point, and the low unit is
        // skipped. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone
        // surrogate falls through and is written in the three-byte form.
        if (code >= 0xD800 && code < 0xDC00 && unit[1] >= 0xDC00 && unit[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit[1] - 0xDC00);
            ++unit;
        }
        // Standard UTF-8 lengths: one byte below 0x80, two below 0x800, three below 0x10000, four
        // above. For example, U+00E9 gives 0xC3 0xA9.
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

// The pointer points into the optional's string, so it lives only as long as that optional. The W
// entry points pass a temporary, which lasts until the end of the full expression holding the
// call.
const char* CStr(const std::optional<std::string>& name)
{
    return name ? name->c_str() : nullptr;
}

// A Create with a name opens the existing object of that name and type
// (ERROR_ALREADY_EXISTS); otherwise the new object `make` builds.
template <typename Make>
HANDLE CreateObject(Qin_HandleType type, const char* name, Make make)
{
    // The table lock is held across lookup, construction, naming and insertion, so two threads
    // creating one name cannot both build an object.
    HandleTableLock lock;
    bool failed = false;
    // failed is set when the name belongs to another type; the helper has already set
    // ERROR_INVALID_HANDLE by then.
    if (HANDLE existing = Synchronisation_OpenExistingForCreate(lock, name, type, &failed))
        return existing;
    if (failed)
        return nullptr;
    // make runs only when no object has this name, so its setup, such as giving a new mutex its
    // first owner, is skipped when an existing object is opened.
    KernelObject* object = make();
    if (name)
        Handle_SetName(lock, object, name);
    HANDLE handle = Handle_Insert(lock, object);
    // A new object clears the error, so the caller can tell it apart from an opened one, which
    // leaves ERROR_ALREADY_EXISTS.
    Qin_SetLastError(ERROR_SUCCESS);
    return handle;
}

// An operation on an event with the table locked; FALSE_ and
// ERROR_INVALID_HANDLE when the handle is no event.
template <typename Change>
BOOL ChangeEvent(HANDLE handle, Change change)
{
    HandleTableLock lock;
    EventObject* event = Handle_Lookup<EventObject>(lock, handle);
    if (!event)
        return FALSE_;
    change(lock, *event);
    return TRUE_;
}

// Deferred wakes held by the lock are flushed first; the timer thread then rereads the active list
// when it next holds the lock.
void NotifyTimerThread(HandleTableLock& lock)
{
    lock.FlushWakes();
    sTimerThreadCondition.notify_one();
}

// active and membership in sActiveTimers change together, and SetWaitableTimer relies on active to
// avoid adding a timer twice.
void Deactivate(TimerObject* timer)
{
    timer->active = false;
    std::erase(sActiveTimers, timer);
}

// The timer thread calls this with the lock held once the earliest dueTime is at or before now.
void FireTimer(HandleTableLock& lock, TimerObject* timer)
{
    // The due time is read before a periodic timer advances it, so the APC receives the time this
    // firing was due, split into low and high halves.
    ULONGLONG due = timer->dueTime;
    timer->signalled = true;
    // A manual-reset timer releases every waiter (-1). An auto-reset timer releases one waiter,
    // whose Acquire clears signalled.
    Synchronisation_SignalObject(lock, timer, timer->manualReset ? -1 : 1);
    if (timer->completionRoutine) {
        // Runs on the thread that set the timer, in its next alertable wait.
        ApcItem apc{ApcItem::Timer, reinterpret_cast<DWORD_PTR>(timer->completionArgument),
                    reinterpret_cast<void*>(timer->completionRoutine), static_cast<DWORD>(due),
                    static_cast<DWORD>(due >> 32), nullptr};
        if (Synchronisation_QueueAPC(lock, timer->completionThread, apc))
            Synchronisation_WakeAlertable(lock, Synchronisation_LookupThread(lock, timer->completionThread));
    }
    // period is in milliseconds and dueTime in 100 ns FILETIME units, so period 50 moves dueTime
    // on by 500000. A one-shot timer leaves the active list but stays signalled.
    if (timer->period > 0)
        timer->dueTime += static_cast<ULONGLONG>(timer->period) * 10000u;
    else
        Deactivate(timer);
}

void SetEvent(HandleTableLock& lock, EventObject& event)
{
    // With no waiter, an auto-reset event stays signalled until some later wait acquires it.
    event.signalled = true;
    Synchronisation_SignalObject(lock, &event, event.manualReset ? -1 : 1);
}

bool ReleaseMutex(HandleTableLock& lock, MutexObject& mutex)
{
    // Only the owning identity with a nonzero count may release; this refuses both a free mutex
    // and another thread's mutex.
    if (mutex.recursionCount == 0 || mutex.owner != Threads_CurrentIdentity()) {
        Qin_SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    // Each recursive acquisition needs its own release; the mutex is freed only when the count
    // reaches zero.
    if (--mutex.recursionCount > 0)
        return true;
    mutex.owner = 0;
    if (Qin_ThreadInfo* self = Threads_CurrentRecord())
        std::erase(self->OwnedMutexes, &mutex);
    // One waiter is released and becomes the new owner through MutexObject::Acquire.
    Synchronisation_SignalObject(lock, &mutex, 1);
    return true;
}

bool ReleaseSemaphore(HandleTableLock& lock, SemaphoreObject& semaphore, LONG releaseCount, LONG* previousCount)
{
    // A zero or negative release count is an error, not a no-op.
    if (releaseCount <= 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // This compares against the headroom instead of adding, so the sum cannot overflow LONG. With
    // count 3 and maximum 5, at most 2 is accepted.
    if (releaseCount > semaphore.maximumCount - semaphore.count) {
        Qin_SetLastError(ERROR_TOO_MANY_POSTS);
        return false;
    }
    if (previousCount)
        *previousCount = semaphore.count;
    semaphore.count += releaseCount;
    // Up to releaseCount waiters are released, and each takes one count back in
    // SemaphoreObject::Acquire.
    Synchronisation_SignalObject(lock, &semaphore, releaseCount);
    return true;
}

// Returns the current time on the FILETIME scale that timer dueTime values use.
ULONGLONG Now()
{
    FILETIME now;
    Qin_Int_GetCurrentTimeInFILETIME(&now);
    return Qin_Int_FileTimeValue(now);
}

} // namespace

// SignalObjectAndWait calls this with the table already locked. Only events, mutexes and
// semaphores can be signalled, each as its own Set or Release call would do it; a semaphore is
// released by one.
bool Synchronisation_SignalForWait(HandleTableLock& lock, HANDLE handle)
{
    KernelObject* object = Handle_Find(lock, handle);
    switch (object ? object->Type() : Qin_HandleType{}) {
    case HandleEvent:
        SetEvent(lock, *static_cast<EventObject*>(object));
        return true;
    case HandleMutex:
        return ReleaseMutex(lock, *static_cast<MutexObject*>(object));
    case HandleSemaphore:
        return ReleaseSemaphore(lock, *static_cast<SemaphoreObject*>(object), 1, nullptr);
    default:
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
}

// --- Events -----------------------------------------------------------------------

HANDLE Synchronisation_CreateEvent(bool manualReset, bool initialState, const char* name)
{
    // The lambda captures by reference; this is safe because CreateObject calls it before
    // returning.
    return CreateObject(HandleEvent, name, [&] { return new EventObject(manualReset, initialState); });
}

BOOL Synchronisation_SetEvent(HANDLE handle)
{
    return ChangeEvent(handle, SetEvent);
}

BOOL Synchronisation_ResetEvent(HANDLE handle)
{
    // This only clears the state; no waiter is touched.
    return ChangeEvent(handle, [](HandleTableLock&, EventObject& event) { event.signalled = false; });
}

BOOL Synchronisation_PulseEvent(HANDLE handle)
{
    // A pulse releases the waiters present now (all of them for manual reset, one for auto-reset)
    // and leaves the event unsignalled, so a thread that starts waiting afterwards is not
    // released.
    return ChangeEvent(handle, [](HandleTableLock& lock, EventObject& event) {
        event.signalled = true;
        Synchronisation_SignalObject(lock, &event, event.manualReset ? -1 : 1);
        event.signalled = false;
    });
}

HANDLE WINAPI Qin_CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    // The attributes are logged and otherwise ignored.
    if (attributes)
        Qin_Log(QIN_LOG_ERROR, "CreateEvent() does not support lpEventAttributes");
    return Synchronisation_CreateEvent(manualReset, initialState, name);
}

HANDLE WINAPI Qin_CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    // Wide names are narrowed to UTF-8, so A and W calls share one namespace.
    return Qin_CreateEventA(attributes, manualReset, initialState, CStr(NarrowName(name)));
}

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
    // The creating thread becomes the owner with count 1 and records the mutex in its list, so
    // that ReleaseMutex and abandonment at thread exit can find it.
    return CreateObject(HandleMutex, name, [&] {
        auto* mutex = new MutexObject;
        if (initialOwner) {
            mutex->owner = Threads_CurrentIdentity();
            mutex->recursionCount = 1;
            if (Qin_ThreadInfo* self = Threads_CurrentRecord())
                self->OwnedMutexes.push_back(mutex);
        }
        return mutex;
    });
}

BOOL Synchronisation_ReleaseMutex(HANDLE handle)
{
    HandleTableLock lock;
    MutexObject* mutex = Handle_Lookup<MutexObject>(lock, handle);
    // A handle that is not a mutex fails in Handle_Lookup; ReleaseMutex sets ERROR_NOT_OWNER for
    // an ownership failure.
    return mutex && ReleaseMutex(lock, *mutex) ? TRUE_ : FALSE_;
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
    // This refuses a maximum of zero or less, and an initial count outside 0..maximum, such as (3,
    // 2).
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        Qin_Log(QIN_LOG_WARNING, "CreateSemaphore() with count %d and maximum %d refused", initialCount, maximumCount);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateObject(HandleSemaphore, name, [&] { return new SemaphoreObject(initialCount, maximumCount); });
}

BOOL Synchronisation_ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount)
{
    HandleTableLock lock;
    SemaphoreObject* semaphore = Handle_Lookup<SemaphoreObject>(lock, handle);
    return semaphore && ReleaseSemaphore(lock, *semaphore, releaseCount, previousCount) ? TRUE_ : FALSE_;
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
    return CreateObject(HandleWaitableTimer, name, [&] { return new TimerObject(manualReset); });
}

BOOL Synchronisation_SetWaitableTimer(HANDLE handle, const LARGE_INTEGER* dueTime, LONG period,
                                      PTIMERAPCROUTINE routine, LPVOID argument)
{
    // A negative period is refused; period 0 makes a one-shot timer.
    if (!dueTime || period < 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // Uses call_once, so only the first timer set in the process starts the thread; later calls
    // return at once.
    Synchronisation_StartTimerThread();
    LONGLONG due = dueTime->QuadPart;
    // Now is read before the lock is taken, so a relative time counts from the call.
    ULONGLONG now = Now();
    HandleTableLock lock;
    TimerObject* timer = Handle_Lookup<TimerObject>(lock, handle);
    if (!timer)
        return FALSE_;
    // Setting a timer again clears signalled, so a timer that fired earlier blocks waiters until
    // its new due time.
    timer->signalled = false;
    timer->period = period;
    timer->completionRoutine = routine;
    // Without a routine, the argument and thread are cleared, so FireTimer queues no APC.
    timer->completionArgument = routine ? argument : nullptr;
    timer->completionThread = routine ? Qin_Int_GetCurrentThreadHandle() : nullptr;
    // Positive: an absolute FILETIME; zero or negative: relative to now.
    timer->dueTime = due > 0 ? static_cast<ULONGLONG>(due) : now + static_cast<ULONGLONG>(-due);
    // A timer that is already active only has its due time replaced above; the flag stops a second
    // entry in sActiveTimers.
    if (!timer->active) {
        timer->active = true;
        sActiveTimers.push_back(timer);
    }
    // Wakes the timer thread so it computes its sleep for the new due time.
    NotifyTimerThread(lock);
    return TRUE_;
}

BOOL Synchronisation_CancelWaitableTimer(HANDLE handle)
{
    HandleTableLock lock;
    TimerObject* timer = Handle_Lookup<TimerObject>(lock, handle);
    if (!timer)
        return FALSE_;
    // Cancelling leaves signalled as it is: a signalled timer stays signalled, and waiters already
    // released stay released.
    Deactivate(timer);
    NotifyTimerThread(lock);
    return TRUE_;
}

// Called from TimerObject::Retire with the lock held, so the timer leaves the active list before
// it is freed and the timer thread never selects it.
void Synchronisation_TimerClosed(HandleTableLock& lock, TimerObject* timer)
{
    if (!timer->active)
        return;
    Deactivate(timer);
    NotifyTimerThread(lock);
}

HANDLE WINAPI Qin_CreateWaitableTimerA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCSTR name)
{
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
    // A failure keeps the error set by SetWaitableTimer. A success with resume still returns
    // TRUE_, but leaves ERROR_NOT_SUPPORTED.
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
    return Synchronisation_OpenFileMappingHandle(name);
}

HANDLE WINAPI Qin_OpenFileMappingW(DWORD, BOOL, LPCWSTR name)
{
    return Synchronisation_OpenFileMappingHandle(CStr(NarrowName(name)));
}

// --- The timer thread ---------------------------------------------------------------------

DWORD WINAPI TimerThreadFunction(LPVOID)
{
    // The thread holds the table lock at all times except inside the condition waits, which
    // release it.
    HandleTableLock lock;
    for (;;) {
        // Wakes that FireTimer deferred through CompleteWait are delivered before the thread looks
        // at the timers or sleeps again.
        lock.FlushWakes();
        if (sActiveTimers.empty()) {
            sTimerThreadCondition.wait(lock.Raw());
            continue;
        }
        // Of equal due times the one set first fires first.
        TimerObject* next = *std::min_element(sActiveTimers.begin(), sActiveTimers.end(),
                                              [](const TimerObject* a, const TimerObject* b) {
                                                  return a->dueTime < b->dueTime;
                                              });
        // Timers compare directly with now because both are FILETIME values.
        ULONGLONG now = Now();
        // The difference is in 100 ns units: 15000 units are 1.5 ms, which is 1500000 ns.
        if (next->dueTime > now) {
            // Setting or cancelling a timer wakes the thread to plan again.
            sTimerThreadCondition.wait_for(lock.Raw(),
                                           std::chrono::nanoseconds((next->dueTime - now) * 100));
            continue;
        }
        // At most one timer fires per round. The loop picks the earliest again, so several due
        // timers fire in due-time order.
        FireTimer(lock, next);
    }
}
