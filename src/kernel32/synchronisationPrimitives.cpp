// The handle table, named objects and the wait engine.
#include "kernel32/synchronisationPrimitives.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "host/clock.h"
#include "host/thread.h"
#include "kernel32/synchronisationInternal.h"
#include "kernel32/threadRecord.h"
#include "kernel32/threads.h"
#include "user32/messageQueueServices.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <unordered_map>

namespace {

// Before mThreadCreationGuard; the overlapped-I/O data lock comes before it.
std::mutex sSynchroMutex;
// Never torn down: threads keep using the table while the process exits.
std::unordered_map<DWORD, _Qin_Handle*>& sHandles = *new std::unordered_map<DWORD, _Qin_Handle*>;
// Maps each name to its object. Object->Name points at the key stored here, which stays valid
// until DestroyObject erases the entry.
std::map<std::string, _Qin_Handle*>& gNamedObjects = *new std::map<std::string, _Qin_Handle*>;
// Structs freed by DestroyObject are parked here instead of deleted, and Synchro_NewObject reuses
// them last-in first-out.
std::vector<_Qin_Handle*>& sFreeHandleStructCache = *new std::vector<_Qin_Handle*>;
// Pre-incremented in Synchro_NewHandleValue, so the first value handed out is 2 and a value is
// never handed out twice.
DWORD sUnusedHandleNumber = 1;

// One row per handle type. Only waitable types may be passed to the wait engine. cleanUp and
// cleanUpAfterUnlock are set through Synchronisation_SetHandleTypeCleanUp.
struct HandleTypeInfo {
    const char* name;
    bool waitable;
    HandleCleanUp cleanUp;
    bool cleanUpAfterUnlock;
};

// Indexed directly by Qin_HandleType, so row order must match the enum's numbering, with row 0
// unused. File mappings defer their clean-up to after the unlock by default.
HandleTypeInfo sHandleTypes[kHandleTypeCount] = {
    {"none", false, nullptr, false},
    {"file", true, nullptr, false},
    {"thread", true, nullptr, false},
    {"standard stream", false, nullptr, false},
    {"mutex", true, nullptr, false},
    {"event", true, nullptr, false},
    {"file mapping", false, nullptr, true},
    {"folder search", false, nullptr, false},
    {"semaphore", true, nullptr, false},
    {"waitable timer", true, nullptr, false},
};

// Each thread has exactly one wait record. While it is registered, other threads reach it through
// WaitNode::wait and _Qin_ThreadInfo::ActiveWait, always under the lock.
thread_local ThreadWaitInfo tWait;

// --- Object state as the wait engine sees it ----------------------------

bool SignalledFor(const _Qin_Handle* object, DWORD identity)
{
    // Whether a wait by this identity could be satisfied now. A mutex counts as signalled when it
    // is free or already held by the same identity, which is what lets an owner take it again
    // recursively.
    switch (object->Type) {
    case HandleFile: return object->Data.File.Signalled;
    case HandleThread: return object->Data.Thread.Record->ThreadFinished.load(std::memory_order_acquire);
    case HandleMutex: return object->Data.Mutex.RecursionCount == 0 || object->Data.Mutex.Owner == identity;
    case HandleEvent: return object->Data.Event.Signalled;
    case HandleSemaphore: return object->Data.Semaphore.Count > 0;
    case HandleWaitableTimer: return object->Data.Timer.Signalled;
    default: return false;
    }
}

// Takes the object for the waiting thread; true when that took over an
// abandoned mutex.
bool Acquire(_Qin_Handle* object, const ThreadWaitInfo& wait)
{
    // Consumes the signal. A mutex gains an owner or one more recursion level, auto-reset events
    // and timers are cleared, and a semaphore loses one count. Files and threads stay signalled.
    switch (object->Type) {
    case HandleMutex: {
        auto& mutex = object->Data.Mutex;
        if (mutex.RecursionCount == 0) {
            mutex.Owner = wait.Identity;
            // Only threads with a record track their mutexes, so Synchronisation_AbandonMutexesOf
            // can release them when the thread ends.
            if (wait.Thread)
                wait.Thread->OwnedMutexes.push_back(object);
        }
        ++mutex.RecursionCount;
        // The abandoned flag is reported to one acquirer only, then cleared.
        bool abandoned = mutex.Abandoned;
        mutex.Abandoned = FALSE_;
        return abandoned;
    }
    case HandleEvent:
        if (!object->Data.Event.ManualReset)
            object->Data.Event.Signalled = FALSE_;
        return false;
    case HandleSemaphore:
        assert(object->Data.Semaphore.Count > 0);
        --object->Data.Semaphore.Count;
        return false;
    case HandleWaitableTimer:
        if (!object->Data.Timer.ManualReset)
            object->Data.Timer.Signalled = FALSE_;
        return false;
    default:
        return false;
    }
}

// Returns true for Count 0, so callers that need a real object test count themselves.
bool AllSignalled(const ThreadWaitInfo& wait)
{
    for (DWORD i = 0; i < wait.Count; ++i)
        if (!SignalledFor(wait.Objects[i], wait.Identity))
            return false;
    return true;
}

// Wait-all success: 0, or WAIT_ABANDONED_0 + the first abandoned mutex.
DWORD AcquireAll(const ThreadWaitInfo& wait)
{
    // Every object is acquired even after an abandoned one is found, and only the first abandoned
    // index is kept. With objects 1 and 2 abandoned, the result is WAIT_ABANDONED_0 + 1.
    DWORD result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < wait.Count; ++i)
        if (Acquire(wait.Objects[i], wait) && result == WAIT_OBJECT_0)
            result = WAIT_ABANDONED_0 + i;
    return result;
}

// Appends node i to the tail of object i's waiter list, so waiters on one object are served in
// arrival order. The node records i so the signaller can compute the result index.
void Register(ThreadWaitInfo& wait)
{
    for (DWORD i = 0; i < wait.Count; ++i) {
        WaitNode& node = wait.Nodes[i];
        _Qin_Handle* object = wait.Objects[i];
        node = WaitNode{&wait, object, object->LastWaiter, nullptr, i};
        if (object->LastWaiter)
            object->LastWaiter->next = &node;
        else
            object->FirstWaiter = &node;
        object->LastWaiter = &node;
    }
    if (wait.Thread)
        wait.Thread->ActiveWait = &wait;
}

// Unlinks every node of the wait from its object's list. It must be called exactly once after each
// Register, under the lock, because the node links are not cleared afterwards.
void Unregister(ThreadWaitInfo& wait)
{
    for (DWORD i = 0; i < wait.Count; ++i) {
        WaitNode& node = wait.Nodes[i];
        (node.prev ? node.prev->next : node.object->FirstWaiter) = node.next;
        (node.next ? node.next->prev : node.object->LastWaiter) = node.prev;
    }
    if (wait.Thread)
        wait.Thread->ActiveWait = nullptr;
}

// The input classes (QS_* bits) a message belongs to.
DWORD InputClassesOf(UINT message, bool isSent)
{
    // Tests each QS_* bit in turn, doubling from QS_KEY up to QS_RAWINPUT, and collects every
    // class the message belongs to.
    DWORD classes = 0;
    for (DWORD bit = QS_KEY; bit <= QS_RAWINPUT; bit <<= 1)
        if (Qin_Internal_MessageMatchesMask(message, bit, isSent))
            classes |= bit;
    return classes;
}

// Unlike Synchro_LookupThread, this sets no last error when the handle is not a thread.
_Qin_ThreadInfo* ThreadRecordOf(SynchroLock& lock, HANDLE handle)
{
    _Qin_Handle* object = Synchro_Lookup(lock, handle);
    return object && object->Type == HandleThread ? object->Data.Thread.Record : nullptr;
}

// Runs under the lock when the last reference goes. Each pending waiter is first ended with
// WAIT_ABANDONED_0 plus its index. The loop re-reads FirstWaiter each time because
// Synchro_CompleteWait unlinks that node.
void DestroyObject(SynchroLock& lock, _Qin_Handle* object)
{
    while (WaitNode* waiter = object->FirstWaiter)
        Synchro_CompleteWait(lock, waiter->wait, WAIT_ABANDONED_0 + waiter->index);

    switch (object->Type) {
    case HandleThread:
        Qin_Int_EraseThreadInfo(object->Data.Thread.Record);
        break;
    case HandleMutex:
        // A held mutex is removed from its owner's list so that abandoning the owner later does
        // not touch this recycled struct.
        if (object->Data.Mutex.RecursionCount > 0)
            if (_Qin_ThreadInfo* owner = Threads_FindRecord(object->Data.Mutex.Owner))
                std::erase(owner->OwnedMutexes, object);
        break;
    case HandleWaitableTimer:
        Synchro_TimerClosed(lock, object);
        break;
    default:
        break;
    }
    const HandleTypeInfo& info = sHandleTypes[object->Type];
    if (info.cleanUp) {
        // Deferred clean-ups are queued on the lock and run by SynchroLock::Unlock after the mutex
        // is released, so they may re-enter the table.
        if (info.cleanUpAfterUnlock)
            lock.DeferCleanUp(info.cleanUp, object->Data.UserData);
        else
            info.cleanUp(object->Data.UserData);
    }
    if (object->Name)
        gNamedObjects.erase(*object->Name);
    sFreeHandleStructCache.push_back(object);
}

// A null name gives ERROR_INVALID_PARAMETER. A name held by an object of another type is reported
// as ERROR_FILE_NOT_FOUND, as if absent.
HANDLE OpenObjectByName(const char* name, Qin_HandleType type)
{
    if (!name) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SynchroLock lock;
    auto named = gNamedObjects.find(name);
    if (named == gNamedObjects.end() || named->second->Type != type) {
        Qin_SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return Synchro_NewHandleValue(lock, named->second);
}

} // namespace

// --- The lock ------------------------------------------------------------

SynchroLock::SynchroLock() : mLock(sSynchroMutex)
{
}

// Unlock returns early if the lock is no longer held, so an explicit Unlock before destruction is
// harmless.
SynchroLock::~SynchroLock()
{
    Unlock();
}

// Deferred wakes and clean-ups are moved into locals before the mutex is released, then run
// without it. Woken threads therefore do not block at once on this lock, and clean-ups may take it
// again.
void SynchroLock::Unlock()
{
    if (!mLock.owns_lock())
        return;
    std::atomic<std::int32_t>* wakes[kDeferred];
    int count = mWakeCount;
    std::copy(mWakes, mWakes + count, wakes);
    mWakeCount = 0;
    std::vector<std::pair<HandleCleanUp, DWORD_PTR>> cleanUps;
    cleanUps.swap(mCleanUps);
    mLock.unlock();
    for (int i = 0; i < count; ++i)
        host::WaitWord::WakeOne(*wakes[i]);
    for (auto& [cleanUp, userData] : cleanUps)
        cleanUp(userData);
}

// Beyond kDeferred entries the wake happens immediately, while the lock is still held.
void SynchroLock::DeferWake(std::atomic<std::int32_t>* word)
{
    if (mWakeCount < kDeferred)
        mWakes[mWakeCount++] = word;
    else
        host::WaitWord::WakeOne(*word);
}

// Wakes every queued word now, under the lock, and empties the queue so Unlock does not wake them
// twice.
void SynchroLock::FlushWakes()
{
    for (int i = 0; i < mWakeCount; ++i)
        host::WaitWord::WakeOne(*mWakes[i]);
    mWakeCount = 0;
}

void SynchroLock::DeferCleanUp(HandleCleanUp cleanUp, DWORD_PTR userData)
{
    mCleanUps.emplace_back(cleanUp, userData);
}

// --- Table access --------------------------------------------------------

_Qin_Handle* Synchro_Lookup(SynchroLock&, HANDLE handle)
{
    // The current-thread pseudo handle resolves to the calling thread's real handle value. A host
    // thread with no record gets null.
    DWORD value = HandleValue(handle);
    if (handle == kCurrentThreadPseudoHandle) {
        _Qin_ThreadInfo* self = Threads_CurrentRecord();
        if (!self)
            return nullptr;
        value = HandleValue(self->ThreadHandle);
    }
    auto found = sHandles.find(value);
    return found == sHandles.end() ? nullptr : found->second;
}

_Qin_Handle* Synchro_LookupTyped(SynchroLock& lock, HANDLE handle, Qin_HandleType type)
{
    _Qin_Handle* object = Synchro_Lookup(lock, handle);
    if (object && object->Type == type)
        return object;
    Qin_SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

_Qin_ThreadInfo* Synchro_LookupThread(SynchroLock& lock, HANDLE handle)
{
    _Qin_Handle* object = Synchro_LookupTyped(lock, handle, HandleThread);
    return object ? object->Data.Thread.Record : nullptr;
}

// The struct is reset to its value-initialised state with RefCount 0. The first reference comes
// from Synchro_NewHandleValue.
_Qin_Handle* Synchro_NewObject(SynchroLock&, Qin_HandleType type)
{
    _Qin_Handle* object;
    if (sFreeHandleStructCache.empty()) {
        object = new _Qin_Handle;
    } else {
        object = sFreeHandleStructCache.back();
        sFreeHandleStructCache.pop_back();
    }
    *object = _Qin_Handle{};
    object->Type = type;
    return object;
}

// Each handle value owns one reference, which Synchronisation_CloseHandle gives back through
// Synchro_Release.
HANDLE Synchro_NewHandleValue(SynchroLock&, _Qin_Handle* object)
{
    DWORD value = ++sUnusedHandleNumber;
    sHandles.emplace(value, object);
    ++object->RefCount;
    return ToHandle(value);
}

void Synchro_AddRef(SynchroLock&, _Qin_Handle* object)
{
    ++object->RefCount;
}

// Dropping the last reference destroys the object at once, under the caller's lock.
void Synchro_Release(SynchroLock& lock, _Qin_Handle* object)
{
    assert(object->RefCount > 0);
    if (--object->RefCount == 0)
        DestroyObject(lock, object);
}

// Serves named creation. A null or unknown name returns null with *failed false, so the caller
// creates a new object. A same-type match returns a new handle with ERROR_ALREADY_EXISTS. A
// different type sets *failed.
HANDLE Synchro_OpenExistingForCreate(SynchroLock& lock, const char* name, Qin_HandleType type, bool* failed)
{
    *failed = false;
    if (!name)
        return nullptr;
    auto named = gNamedObjects.find(name);
    if (named == gNamedObjects.end())
        return nullptr;
    if (named->second->Type != type) {
        Qin_Log(QIN_LOG_WARNING, "The name '%s' belongs to a %s, not a %s", name,
                sHandleTypes[named->second->Type].name, sHandleTypes[type].name);
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        *failed = true;
        return nullptr;
    }
    HANDLE handle = Synchro_NewHandleValue(lock, named->second);
    Qin_SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
}

// Fails for a null name, an object that already has a name, or a name already taken by another
// object.
bool Synchro_SetName(SynchroLock&, _Qin_Handle* object, const char* name)
{
    if (!name || object->Name)
        return false;
    auto [entry, added] = gNamedObjects.emplace(name, object);
    if (!added)
        return false;
    object->Name = &entry->first;
    return true;
}

// Unlinking comes first so the wait leaves every object's list before its result is visible. The
// release store pairs with the waiter's acquire load, and the wake is deferred to the unlock.
void Synchro_CompleteWait(SynchroLock& lock, ThreadWaitInfo* wait, DWORD result)
{
    Unregister(*wait);
    wait->Result.store(static_cast<std::int32_t>(result), std::memory_order_release);
    lock.DeferWake(&wait->Result);
}

// releases caps how many waits are completed, and a negative value means no cap. A wait-all waiter
// is served only when all its objects, and any input it asked for, are ready. For an auto-reset
// event with two waiters, the first acquires and clears it, and the restart finds the second not
// signalled, so the loop ends.
void Synchro_SignalObject(SynchroLock& lock, _Qin_Handle* object, int releases)
{
    WaitNode* node = object->FirstWaiter;
    while (node && releases != 0) {
        ThreadWaitInfo* wait = node->wait;
        DWORD result;
        if (wait->WaitAll) {
            if (!AllSignalled(*wait) || (wait->InputMask && !wait->InputArrived)) {
                node = node->next;
                continue;
            }
            result = AcquireAll(*wait);
        } else {
            if (!SignalledFor(object, wait->Identity)) {
                node = node->next;
                continue;
            }
            result = (Acquire(object, *wait) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + node->index;
        }
        Synchro_CompleteWait(lock, wait, result);
        if (releases > 0)
            --releases;
        // The released wait left every list: start again from the first.
        node = object->FirstWaiter;
    }
}

HANDLE Synchro_CreateThreadObject(_Qin_ThreadInfo* record)
{
    SynchroLock lock;
    _Qin_Handle* object = Synchro_NewObject(lock, HandleThread);
    object->Data.Thread.ThreadId = record->ThreadId;
    object->Data.Thread.Record = record;
    return Synchro_NewHandleValue(lock, object);
}

// The list is swapped out first so the vector is not altered while it is walked. Each mutex is
// freed and marked abandoned, then handed to one waiter, which sees WAIT_ABANDONED.
void Synchronisation_AbandonMutexesOf(_Qin_ThreadInfo* record)
{
    SynchroLock lock;
    std::vector<_Qin_Handle*> owned;
    owned.swap(record->OwnedMutexes);
    for (_Qin_Handle* mutex : owned) {
        Qin_Log(QIN_LOG_WARNING, "Thread 0x%x ended owning a mutex: it is abandoned", record->ThreadId);
        mutex->Data.Mutex.Owner = 0;
        mutex->Data.Mutex.RecursionCount = 0;
        mutex->Data.Mutex.Abandoned = TRUE_;
        Synchro_SignalObject(lock, mutex, 1);
    }
}

// --- The table's operations -----------------------------------------------

void Synchronisation_Initialize()
{
    SynchroLock lock;
    sHandles.reserve(1024);
}

void Synchronisation_SetHandleTypeCleanUp(Qin_HandleType type, HandleCleanUp cleanUp, bool afterUnlock)
{
    // Type 0 and values from kHandleTypeCount up have no row to set.
    assert(type > 0 && type < kHandleTypeCount);
    SynchroLock lock;
    sHandleTypes[type].cleanUp = cleanUp;
    sHandleTypes[type].cleanUpAfterUnlock = afterUnlock;
}

HANDLE Synchronisation_CreateHandle(Qin_HandleType type, DWORD_PTR userData)
{
    SynchroLock lock;
    _Qin_Handle* object = Synchro_NewObject(lock, type);
    object->Data.UserData = userData;
    return Synchro_NewHandleValue(lock, object);
}

bool Synchronisation_GetUserDataFromHandle(HANDLE handle, DWORD_PTR* userData, Qin_HandleType* type)
{
    SynchroLock lock;
    _Qin_Handle* object = Synchro_Lookup(lock, handle);
    if (!object)
        return false;
    if (userData)
        *userData = object->Data.UserData;
    if (type)
        *type = object->Type;
    return true;
}

bool Synchronisation_DuplicateHandle(HANDLE handle, HANDLE* duplicate)
{
    SynchroLock lock;
    _Qin_Handle* object = Synchro_Lookup(lock, handle);
    if (!object)
        return false;
    *duplicate = Synchro_NewHandleValue(lock, object);
    return true;
}

// Pseudo handles are never in the table, so closing them succeeds and does nothing. The value is
// erased before the reference is dropped.
bool Synchronisation_CloseHandle(HANDLE handle)
{
    if (handle == kCurrentThreadPseudoHandle || handle == kCurrentProcessPseudoHandle)
        return true;
    SynchroLock lock;
    auto found = sHandles.find(HandleValue(handle));
    if (found == sHandles.end())
        return false;
    _Qin_Handle* object = found->second;
    sHandles.erase(found);
    Synchro_Release(lock, object);
    return true;
}

bool Synchronisation_SetNameForObject(const char* name, HANDLE handle)
{
    SynchroLock lock;
    _Qin_Handle* object = Synchro_Lookup(lock, handle);
    return object && Synchro_SetName(lock, object, name);
}

// An object of any type makes the name count as taken. A handle is issued only for a file mapping,
// and *mapping is left untouched otherwise.
bool Synchronisation_ObjectExistsForName(const char* name, HANDLE* mapping)
{
    if (!name)
        return false;
    SynchroLock lock;
    auto named = gNamedObjects.find(name);
    if (named == gNamedObjects.end())
        return false;
    if (mapping && named->second->Type == HandleFileMapping)
        *mapping = Synchro_NewHandleValue(lock, named->second);
    return true;
}

HANDLE Synchronisation_OpenEvent(const char* name)
{
    return OpenObjectByName(name, HandleEvent);
}

HANDLE Synchronisation_OpenMutex(const char* name)
{
    return OpenObjectByName(name, HandleMutex);
}

HANDLE Synchronisation_OpenSemaphore(const char* name)
{
    return OpenObjectByName(name, HandleSemaphore);
}

HANDLE Synchronisation_OpenWaitableTimer(const char* name)
{
    return OpenObjectByName(name, HandleWaitableTimer);
}

HANDLE Synchronisation_OpenFileMappingHandle(const char* name)
{
    return OpenObjectByName(name, HandleFileMapping);
}

// --- The wait engine -------------------------------------------------------

DWORD Synchronisation_WaitForMultipleObjects(DWORD count, const HANDLE* handles, DWORD milliseconds, BOOL waitAll,
                                             BOOL alertable, DWORD wakeMask)
{
    // A null array is accepted when count is 0, which allows a wait on input messages alone.
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        Qin_Log(QIN_LOG_WARNING, "Wait on %u handles at %p refused", count, static_cast<const void*>(handles));
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    _Qin_ThreadInfo* self = Threads_CurrentRecord();
    // Before any check, the thread may be suspended, sent messages are delivered, and queued APCs
    // run when alertable. Any APC that ran ends the wait with WAIT_IO_COMPLETION.
    SuspendThreadIfNeeded();
    Qin_Internal_ProcessSentMessages();
    if (alertable && self && ProcessAPCQueue())
        return WAIT_IO_COMPLETION;

    // Host threads other than emulated ones have no message queue.
    DWORD mask = self ? wakeMask & 0xFFFF : 0;
    ThreadWaitInfo& wait = tWait;
    wait.InputArrived = false;
    // ArrivedInputBits is cleared under the lock so only messages added from here on count, then
    // the queue is searched for one already waiting. An any-wait then returns WAIT_OBJECT_0 +
    // count, one past the last handle.
    if (mask) {
        {
            SynchroLock lock;
            self->ArrivedInputBits = 0;
        }
        if (Qin_Internal_ThreadQueueContainsMessageMatchingMask(self->ThreadId, mask)) {
            if (!waitAll)
                return WAIT_OBJECT_0 + count;
            if (count == 0)
                return WAIT_OBJECT_0;
            wait.InputArrived = true;
        }
    }

    SynchroLock lock;
    wait.Identity = Threads_CurrentIdentity();
    wait.Thread = self;
    wait.Count = count;
    wait.WaitAll = waitAll != FALSE_;
    wait.Alertable = alertable && self;
    wait.InputMask = mask;
    // Unknown or non-waitable handles fail the whole call. A wait-all naming one object twice is
    // refused.
    for (DWORD i = 0; i < count; ++i) {
        _Qin_Handle* object = Synchro_Lookup(lock, handles[i]);
        if (!object || !sHandleTypes[object->Type].waitable) {
            lock.Unlock();
            Qin_Log(QIN_LOG_WARNING, "Wait on %p, which is no waitable handle", handles[i]);
            Qin_SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (wait.WaitAll && std::find(wait.Objects, wait.Objects + i, object) != wait.Objects + i) {
            lock.Unlock();
            Qin_Log(QIN_LOG_WARNING, "Wait for all names one object twice");
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        wait.Objects[i] = object;
    }

    // The any-wait fast path takes the lowest signalled index. With handles 0 and 2 signalled, it
    // returns WAIT_OBJECT_0 and acquires only handle 0.
    if (wait.WaitAll) {
        if (count > 0 && AllSignalled(wait) && (!mask || wait.InputArrived))
            return AcquireAll(wait);
    } else {
        for (DWORD i = 0; i < count; ++i)
            if (SignalledFor(wait.Objects[i], wait.Identity))
                return (Acquire(wait.Objects[i], wait) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
    }
    // A zero timeout never registers. It yields, then reports WAIT_TIMEOUT.
    if (milliseconds == 0) {
        lock.Unlock();
        host::Thread::Yield();
        return WAIT_TIMEOUT;
    }

    // Set before Register so any signaller that completes this wait overwrites a known waiting
    // value.
    wait.Result.store(WAIT_STILL_WAITING, std::memory_order_relaxed);
    Register(wait);
    // An APC or a message that came after the checks above, but before this
    // wait could be found, ends it now.
    if (wait.Alertable && Threads_HasQueuedAPCs(self)) {
        Unregister(wait);
        lock.Unlock();
        ProcessAPCQueue();
        return WAIT_IO_COMPLETION;
    }
    // mask is non-zero only when self is non-null. Returning here leaves the lock to be released
    // by its destructor.
    if (mask && (self->ArrivedInputBits & mask)) {
        if (!wait.WaitAll) {
            Unregister(wait);
            return WAIT_OBJECT_0 + count;
        }
        wait.InputArrived = true;
    }
    lock.Unlock();

    if (self)
        self->InWait.store(true, std::memory_order_relaxed);
    // For INFINITE the deadline is computed but never read.
    bool infinite = milliseconds == INFINITE;
    std::uint64_t deadline = host::Clock::MonotonicNanoseconds() + std::uint64_t(milliseconds) * 1000000u;
    std::int32_t result;
    // Wakes can be spurious, so the result word is re-read on each pass.
    for (;;) {
        result = wait.Result.load(std::memory_order_acquire);
        if (result != WAIT_STILL_WAITING)
            break;
        if (infinite) {
            host::WaitWord::Wait(wait.Result, WAIT_STILL_WAITING);
            continue;
        }
        std::uint64_t now = host::Clock::MonotonicNanoseconds();
        // The result is re-checked under the lock because a signaller may complete the wait right
        // at the deadline. In that case its objects are already acquired, so its result is
        // returned instead of WAIT_TIMEOUT.
        if (now >= deadline) {
            SynchroLock timeoutLock;
            result = wait.Result.load(std::memory_order_acquire);
            if (result == WAIT_STILL_WAITING) {
                Unregister(wait);
                result = WAIT_TIMEOUT;
            }
            timeoutLock.Unlock();
            if (result == static_cast<std::int32_t>(WAIT_TIMEOUT))
                host::Thread::Yield();
            break;
        }
        host::WaitWord::Wait(wait.Result, WAIT_STILL_WAITING, static_cast<std::int64_t>(deadline - now));
    }
    if (self)
        self->InWait.store(false, std::memory_order_relaxed);

    // Synchronisation_SignalAPCOnThread ends an alertable wait this way, and the APCs run here,
    // after the wait.
    if (result == static_cast<std::int32_t>(WAIT_IO_COMPLETION)) {
        assert(wait.Alertable);
        ProcessAPCQueue();
    }
    SuspendThreadIfNeeded();
    return static_cast<DWORD>(result);
}

// -1 lifts the cap on releases, so every waiter on the thread object is released.
void Synchronisation_SignalThreadFinished(HANDLE threadHandle)
{
    SynchroLock lock;
    _Qin_Handle* object = Synchro_Lookup(lock, threadHandle);
    if (object && object->Type == HandleThread)
        Synchro_SignalObject(lock, object, -1);
}

// The classes are recorded even when no wait is active, so a wait that registers later sees them
// in its re-check. A wait-all waiter acquires its objects when all are signalled, and the result
// still reports input, at index Count.
void Synchronisation_AddedMessageToThread(DWORD threadId, UINT message, bool isSent)
{
    SynchroLock lock;
    _Qin_ThreadInfo* record = Threads_FindRecord(threadId);
    if (!record)
        return;
    DWORD classes = InputClassesOf(message, isSent);
    record->ArrivedInputBits |= classes;
    ThreadWaitInfo* wait = record->ActiveWait;
    if (!wait || !(wait->InputMask & classes))
        return;
    wait->InputArrived = true;
    if (wait->WaitAll) {
        if (!AllSignalled(*wait))
            return;
        AcquireAll(*wait);
    }
    Synchro_CompleteWait(lock, wait, WAIT_OBJECT_0 + wait->Count);
}

// Only an alertable wait is ended. The APCs themselves run in the woken thread.
void Synchronisation_SignalAPCOnThread(HANDLE threadHandle)
{
    SynchroLock lock;
    _Qin_ThreadInfo* record = ThreadRecordOf(lock, threadHandle);
    if (record && record->ActiveWait && record->ActiveWait->Alertable)
        Synchro_CompleteWait(lock, record->ActiveWait, WAIT_IO_COMPLETION);
}

void Synchronisation_SetFileUnsignaled(HANDLE file)
{
    SynchroLock lock;
    _Qin_Handle* object = Synchro_Lookup(lock, file);
    if (object && object->Type == HandleFile)
        object->Data.File.Signalled = FALSE_;
}

// Acquire never clears a file's state, so it stays signalled, and every waiter is released, until
// Synchronisation_SetFileUnsignaled.
void Synchronisation_SignalFile(HANDLE file)
{
    SynchroLock lock;
    _Qin_Handle* object = Synchro_Lookup(lock, file);
    if (!object || object->Type != HandleFile)
        return;
    object->Data.File.Signalled = TRUE_;
    Synchro_SignalObject(lock, object, -1);
}

DWORD WINAPI Qin_WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return Synchronisation_WaitForMultipleObjects(1, &handle, milliseconds, FALSE_, FALSE_, 0);
}

DWORD WINAPI Qin_WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable)
{
    return Synchronisation_WaitForMultipleObjects(1, &handle, milliseconds, FALSE_, alertable, 0);
}

DWORD WINAPI Qin_WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return Qin_WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE_);
}

DWORD WINAPI Qin_WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                          BOOL alertable)
{
    // Rejects an empty set, which the engine itself would accept together with a wake mask. The
    // wait entry points here all pass a wake mask of 0.
    if (count == 0) {
        Qin_Log(QIN_LOG_WARNING, "WaitForMultipleObjects() given no handles");
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return Synchronisation_WaitForMultipleObjects(count, handles, milliseconds, waitAll, alertable, 0);
}

// --- The runtime's internal threads ----------------------------------------

// Started with the first timer, not at start-up: a thread costs the
// emulator dearly at start, and many games never set a timer.
void Synchronisation_StartTimerThread()
{
    static std::once_flag once;
    // call_once makes exactly one attempt: if creating the thread fails, later calls do not retry.
    std::call_once(once, [] {
        if (!Threads_CreateInternal(TimerThreadFunction, nullptr, kInternalThreadStack))
            Qin_Log(QIN_LOG_ERROR, "The timer thread could not be started");
    });
}
