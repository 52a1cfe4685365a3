// The handle table's records, the wait records of blocked threads and the
// table lock, shared by the kernel32 files that work on kernel objects.
#pragma once

#include "common/handles.h"
#include "common/winsync.h"
#include "common/wintypes.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct ApcItem;
struct Qin_ThreadInfo;
struct ThreadWaitInfo;

class WaitableObject;

// One (waiting thread, object) pair on the object's list of waiters.
struct WaitNode {
    ThreadWaitInfo* wait;
    WaitableObject* object;
    WaitNode* prev;
    WaitNode* next;
    DWORD index;
};

// An object a thread can wait on. Its state and its waiter list are
// guarded by the handle table's lock.
class WaitableObject : public KernelObject {
public:
    WaitableObject* AsWaitable() override { return this; }
    // Whether a wait of the thread `identity` would be satisfied now.
    virtual bool IsSignalledFor(DWORD identity) const = 0;
    // Takes the object for a satisfied wait; true when that took over an
    // abandoned mutex.
    virtual bool Acquire(const ThreadWaitInfo&) { return false; }

    WaitNode* firstWaiter = nullptr;
    WaitNode* lastWaiter = nullptr;

protected:
    using KernelObject::KernelObject;
    // Waiters of an object that goes are released as abandoned.
    void Retire(HandleTableLock& lock) override;
};

class EventObject final : public WaitableObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleEvent;
    EventObject(bool manualReset, bool signalled)
        : WaitableObject(HandleEvent), manualReset(manualReset), signalled(signalled)
    {
    }
    bool IsSignalledFor(DWORD) const override { return signalled; }
    bool Acquire(const ThreadWaitInfo&) override;

    bool manualReset;
    bool signalled;
};

class MutexObject final : public WaitableObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleMutex;
    MutexObject() : WaitableObject(HandleMutex) {}
    bool IsSignalledFor(DWORD identity) const override { return recursionCount == 0 || owner == identity; }
    bool Acquire(const ThreadWaitInfo& wait) override;

    DWORD owner = 0; // thread identity, 0 when free
    LONG recursionCount = 0;
    bool abandoned = false;

protected:
    void Retire(HandleTableLock& lock) override;
};

class SemaphoreObject final : public WaitableObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleSemaphore;
    SemaphoreObject(LONG count, LONG maximumCount)
        : WaitableObject(HandleSemaphore), count(count), maximumCount(maximumCount)
    {
    }
    bool IsSignalledFor(DWORD) const override { return count > 0; }
    bool Acquire(const ThreadWaitInfo&) override;

    LONG count;
    LONG maximumCount;
};

class TimerObject final : public WaitableObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleWaitableTimer;
    explicit TimerObject(bool manualReset) : WaitableObject(HandleWaitableTimer), manualReset(manualReset) {}
    bool IsSignalledFor(DWORD) const override { return signalled; }
    bool Acquire(const ThreadWaitInfo&) override;

    bool manualReset;
    bool signalled = false;
    LONG period = 0; // milliseconds
    LPVOID completionArgument = nullptr;
    HANDLE completionThread = nullptr;
    PTIMERAPCROUTINE completionRoutine = nullptr;
    ULONGLONG dueTime = 0; // FILETIME units
    bool active = false;

protected:
    // An active timer leaves the timer thread's list.
    void Retire(HandleTableLock& lock) override;
};

class ThreadObject final : public WaitableObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleThread;
    explicit ThreadObject(Qin_ThreadInfo* record);
    bool IsSignalledFor(DWORD) const override;

    DWORD threadId;
    Qin_ThreadInfo* record;

protected:
    void Retire(HandleTableLock& lock) override;
};

constexpr std::int32_t WAIT_STILL_WAITING = -2;
// A terminable wait ended because TerminateThread asked its thread to end.
constexpr std::int32_t WAIT_ENDED_BY_TERMINATION = -3;

// The wait of one blocked thread. Each thread has one, as a thread never
// blocks in two waits at once.
struct ThreadWaitInfo {
    std::atomic<std::int32_t> Result{WAIT_STILL_WAITING};
    DWORD Identity;
    Qin_ThreadInfo* Thread;
    DWORD Count;
    bool WaitAll;
    bool Alertable;
    bool Terminable;
    DWORD InputMask;
    bool InputArrived;
    WaitableObject* Objects[MAXIMUM_WAIT_OBJECTS];
    WaitNode Nodes[MAXIMUM_WAIT_OBJECTS];
};

// A named creation: an existing object of the type gets a new handle value
// and ERROR_ALREADY_EXISTS; a name held by another type fails with
// ERROR_INVALID_HANDLE (sets *failed). Null when the name is free.
HANDLE Synchronisation_OpenExistingForCreate(HandleTableLock& lock, const char* name, Qin_HandleType type,
                                             bool* failed);

// Offers an object to its waiters, at most `releases` of them (-1: all).
void Synchronisation_SignalObject(HandleTableLock& lock, WaitableObject* object, int releases);
// Ends a registered wait with a result and wakes its thread.
void Synchronisation_CompleteWait(HandleTableLock& lock, ThreadWaitInfo* wait, DWORD result);

// Signals an object as SignalObjectAndWait does before it waits: sets an
// event, releases a mutex or one count of a semaphore. False with the last
// error set when the handle is none of these or the release is refused.
bool Synchronisation_SignalForWait(HandleTableLock& lock, HANDLE handle);

// Mutexes the record's thread owns become abandoned and go to a waiter.
void Synchronisation_AbandonMutexesOf(Qin_ThreadInfo* record);
// The record of a thread handle or of the pseudo-handle of the calling
// thread; ERROR_INVALID_HANDLE otherwise.
Qin_ThreadInfo* Synchronisation_LookupThread(HandleTableLock& lock, HANDLE handle);
// A thread object for a new record, and its first handle value.
HANDLE Synchronisation_CreateThreadObject(Qin_ThreadInfo* record);
// Appends an APC to the queue of a thread handle's thread; false when the
// handle is no thread or its thread has ended.
bool Synchronisation_QueueAPC(HandleTableLock& lock, HANDLE thread, const ApcItem& item);
// Ends the record's wait when it is alertable, so that it runs its APCs.
void Synchronisation_WakeAlertable(HandleTableLock& lock, Qin_ThreadInfo* record);
// Timers leave the active list when their last handle closes.
void Synchronisation_TimerClosed(HandleTableLock& lock, TimerObject* timer);
