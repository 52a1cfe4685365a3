// The handle table's records, the wait records of blocked threads and the
// table lock, shared by the kernel32 files that work on kernel objects.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"
#include "kernel32/synchronisationPrimitives.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct ApcItem;
struct _Qin_ThreadInfo;
struct ThreadWaitInfo;

// One (waiting thread, object) pair on the object's list of waiters.
struct WaitNode {
    ThreadWaitInfo* wait;
    _Qin_Handle* object;
    WaitNode* prev;
    WaitNode* next;
    DWORD index;
};

// A kernel object. Every handle value of the table holds one reference.
struct _Qin_Handle {
    Qin_HandleType Type;
    LONG RefCount;
    WaitNode* FirstWaiter;
    WaitNode* LastWaiter;
    // Its key in the name map, or null.
    const std::string* Name;
    union {
        DWORD_PTR UserData;
        struct {
            DWORD_PTR Object;
            BOOL Signalled;
        } File;
        struct {
            DWORD ThreadId;
            _Qin_ThreadInfo* Record;
        } Thread;
        struct {
            DWORD Owner; // thread identity, 0 when free
            LONG RecursionCount;
            BOOL Abandoned;
        } Mutex;
        struct {
            BOOL ManualReset;
            BOOL Signalled;
        } Event;
        struct {
            LONG Count;
            LONG MaximumCount;
        } Semaphore;
        struct {
            BOOL ManualReset;
            BOOL Signalled;
            LONG Period; // milliseconds
            LPVOID CompletionArgument;
            HANDLE CompletionThread;
            PTIMERAPCROUTINE CompletionRoutine;
            ULONGLONG DueTime; // FILETIME units
            BOOL Active;
        } Timer;
    } Data;
};

constexpr std::int32_t WAIT_STILL_WAITING = -2;

// The wait of one blocked thread. Each thread has one, as a thread never
// blocks in two waits at once.
struct ThreadWaitInfo {
    std::atomic<std::int32_t> Result{WAIT_STILL_WAITING};
    DWORD Identity;
    _Qin_ThreadInfo* Thread;
    DWORD Count;
    bool WaitAll;
    bool Alertable;
    DWORD InputMask;
    bool InputArrived;
    _Qin_Handle* Objects[MAXIMUM_WAIT_OBJECTS];
    WaitNode Nodes[MAXIMUM_WAIT_OBJECTS];
};

// The handle table's lock. Threads woken while it is held are woken once it
// is released, so they do not run into it at once.
class SynchroLock {
public:
    SynchroLock();
    ~SynchroLock();
    SynchroLock(const SynchroLock&) = delete;
    SynchroLock& operator=(const SynchroLock&) = delete;

    void Unlock();
    void DeferWake(std::atomic<std::int32_t>* word);
    // Runs a clean-up once the table is unlocked.
    void DeferCleanUp(HandleCleanUp cleanUp, DWORD_PTR userData);
    // Wakes what is pending now: before the holder sleeps on a condition.
    void FlushWakes();
    std::unique_lock<std::mutex>& Raw() { return mLock; }

private:
    static constexpr int kDeferred = 16;
    std::unique_lock<std::mutex> mLock;
    std::atomic<std::int32_t>* mWakes[kDeferred];
    int mWakeCount = 0;
    std::vector<std::pair<HandleCleanUp, DWORD_PTR>> mCleanUps;
};

// Table access; the lock is held.
_Qin_Handle* Synchro_Lookup(SynchroLock& lock, HANDLE handle);
// A lookup of one type; ERROR_INVALID_HANDLE when the value is not such a
// handle.
_Qin_Handle* Synchro_LookupTyped(SynchroLock& lock, HANDLE handle, Qin_HandleType type);
_Qin_Handle* Synchro_NewObject(SynchroLock& lock, Qin_HandleType type);
HANDLE Synchro_NewHandleValue(SynchroLock& lock, _Qin_Handle* object);
// One more reference that no handle value holds; Synchro_Release drops it.
void Synchro_AddRef(SynchroLock& lock, _Qin_Handle* object);
void Synchro_Release(SynchroLock& lock, _Qin_Handle* object);
// A named creation: an existing object of the type gets a new handle value
// and ERROR_ALREADY_EXISTS; a name held by another type fails with
// ERROR_INVALID_HANDLE (sets *failed). Null when the name is free.
HANDLE Synchro_OpenExistingForCreate(SynchroLock& lock, const char* name, Qin_HandleType type, bool* failed);
bool Synchro_SetName(SynchroLock& lock, _Qin_Handle* object, const char* name);

// Offers an object to its waiters, at most `releases` of them (-1: all).
void Synchro_SignalObject(SynchroLock& lock, _Qin_Handle* object, int releases);
// Ends a registered wait with a result and wakes its thread.
void Synchro_CompleteWait(SynchroLock& lock, ThreadWaitInfo* wait, DWORD result);

// Mutexes the record's thread owns become abandoned and go to a waiter.
void Synchronisation_AbandonMutexesOf(_Qin_ThreadInfo* record);
// The record of a thread handle or of the pseudo-handle of the calling
// thread; ERROR_INVALID_HANDLE otherwise.
_Qin_ThreadInfo* Synchro_LookupThread(SynchroLock& lock, HANDLE handle);
// A thread object for a new record, and its first handle value.
HANDLE Synchro_CreateThreadObject(_Qin_ThreadInfo* record);
// Appends an APC to the queue of a thread handle's thread; false when the
// handle is no thread or its thread has ended.
bool Synchro_QueueAPC(SynchroLock& lock, HANDLE thread, const ApcItem& item);
// Ends the record's wait when it is alertable, so that it runs its APCs.
void Synchro_WakeAlertable(SynchroLock& lock, _Qin_ThreadInfo* record);
// Timers leave the active list when their last handle closes.
void Synchro_TimerClosed(SynchroLock& lock, _Qin_Handle* timer);

// Handles, as the table's values.
inline DWORD HandleValue(HANDLE handle)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
}
inline HANDLE ToHandle(DWORD value)
{
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}
