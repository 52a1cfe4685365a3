// The handle table, named objects and the wait engine.
#include "kernel32/threads/synchronisationPrimitives.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "host/clock.h"
#include "host/thread.h"
#include "kernel32/threads/messageQueues.h"
#include "kernel32/threads/synchronisationInternal.h"
#include "kernel32/threads/threadRecord.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

// One wait record per host thread. It is reused by every wait and is registered only while its own
// thread waits.
thread_local ThreadWaitInfo tWait;

// The current process as a wait sees it: it is signalled once it has ended,
// so never while one of its threads waits.
class ProcessObject final : public WaitableObject {
public:
    ProcessObject() : WaitableObject(HandleProcess) {}
    bool IsSignalledFor(DWORD) const override { return false; }
};
// Never destroyed: threads may still wait on it while the process exits.
ProcessObject& sCurrentProcess = *new ProcessObject;

// Clean-up for DataObject handles of one type, set by Synchronisation_SetHandleTypeCleanUp.
struct TypeCleanUp {
    HandleCleanUp cleanUp = nullptr;
    bool afterUnlock = false;
};
// Indexed by handle type; an entry with no cleanUp makes retiring do nothing.
TypeCleanUp sCleanUps[kHandleTypeCount];

// The one object of a type whose area keeps its state elsewhere; the area's
// clean-up runs with its last reference.
class DataObject final : public KernelObject {
public:
    DataObject(Qin_HandleType type, DWORD_PTR data) : KernelObject(type), data(data) {}
    DWORD_PTR data;

protected:
    // Runs with the last reference: the clean-up gets the stored data, either at once under the
    // lock or, when afterUnlock is set, as deferred work the lock runs after it is released.
    void Retire(HandleTableLock& lock) override
    {
        // A type outside the table gets an empty entry, so nothing is cleaned up.
        TypeCleanUp area = Type() < kHandleTypeCount ? sCleanUps[Type()] : TypeCleanUp();
        if (!area.cleanUp)
            return;
        if (area.afterUnlock)
            lock.DeferWork([cleanUp = area.cleanUp, value = data] { cleanUp(value); });
        else
            area.cleanUp(data);
    }
};

// The calling thread's pseudo-handle stands for its thread handle.
HANDLE ResolvePseudoHandle(HANDLE handle)
{
    if (handle != kCurrentThreadPseudoHandle)
        return handle;
    Qin_ThreadInfo* self = Threads_CurrentRecord();
    // A host thread with no record gets the pseudo-handle back unchanged.
    return self ? self->ThreadHandle : handle;
}

bool AllSignalled(const ThreadWaitInfo& wait)
{
    // Each object is asked whether it is signalled for the waiting identity, not in general.
    for (DWORD i = 0; i < wait.Count; ++i)
        if (!wait.Objects[i]->IsSignalledFor(wait.Identity))
            return false;
    return true;
}

// Wait-all success: 0, or WAIT_ABANDONED_0 + the first abandoned mutex.
DWORD AcquireAll(const ThreadWaitInfo& wait)
{
    // Acquire returns true for an abandoned mutex. Every object is still acquired, but only the
    // first abandoned index is reported: if objects 1 and 2 are abandoned, the result is
    // WAIT_ABANDONED_0 + 1.
    DWORD result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < wait.Count; ++i)
        if (wait.Objects[i]->Acquire(wait) && result == WAIT_OBJECT_0)
            result = WAIT_ABANDONED_0 + i;
    return result;
}

void Register(ThreadWaitInfo& wait)
{
    // Each object's waiters form a doubly linked list of WaitNodes. Appending at the tail keeps
    // waits in arrival order for SignalObject.
    for (DWORD i = 0; i < wait.Count; ++i) {
        WaitNode& node = wait.Nodes[i];
        WaitableObject* object = wait.Objects[i];
        // The node keeps its index, so a release can report WAIT_OBJECT_0 + index for the right
        // handle.
        node = WaitNode{&wait, object, object->lastWaiter, nullptr, i};
        if (object->lastWaiter)
            object->lastWaiter->next = &node;
        else
            object->firstWaiter = &node;
        object->lastWaiter = &node;
    }
    // ActiveWait lets message arrival and APC delivery find this wait and end it.
    if (wait.Thread)
        wait.Thread->ActiveWait = &wait;
}

void Unregister(ThreadWaitInfo& wait)
{
    for (DWORD i = 0; i < wait.Count; ++i) {
        // Unlinking uses prev and next; the object's head or tail is patched when the node was
        // first or last.
        WaitNode& node = wait.Nodes[i];
        (node.prev ? node.prev->next : node.object->firstWaiter) = node.next;
        (node.next ? node.next->prev : node.object->lastWaiter) = node.prev;
    }
    if (wait.Thread)
        wait.Thread->ActiveWait = nullptr;
}

// The input classes (QS_* bits) a message belongs to.
DWORD InputClassesOf(UINT message, bool isSent)
{
    DWORD classes = 0;
    // Each QS_ bit from QS_KEY to QS_RAWINPUT is tested through the message queue's own mask
    // matching.
    for (DWORD bit = QS_KEY; bit <= QS_RAWINPUT; bit <<= 1)
        if (MessageQueues().Qin_Internal_MessageMatchesMask(message, bit, isSent))
            classes |= bit;
    return classes;
}

Qin_ThreadInfo* ThreadRecordOf(HandleTableLock& lock, HANDLE handle)
{
    KernelObject* object = Handle_Find(lock, handle);
    // Only a thread handle gives a record; any other handle gives null.
    return object && object->Type() == HandleThread ? static_cast<ThreadObject*>(object)->record : nullptr;
}

// File mappings keep their objects in their own area; by name they are
// found by type alone.
struct FileMappingName {
    static constexpr Qin_HandleType kHandleType = HandleFileMapping;
};

template <class T>
HANDLE OpenObjectByName(const char* name)
{
    // A null name is a parameter error, because an unnamed object cannot be opened.
    if (!name) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HandleTableLock lock;
    KernelObject* named = Handle_FindNamed(lock, name);
    if (!named) {
        Qin_SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!Handle_IsA<T>(*named)) {
        // As Windows answers: the name exists, but not as this kind.
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return Handle_Insert(lock, named);
}

} // namespace

// --- Objects as the wait engine sees them -------------------------------------

void WaitableObject::Retire(HandleTableLock& lock)
{
    // Every waiter still listed is ended as abandoned at its own index. CompleteWait unlinks the
    // node, so the loop stops when the list is empty.
    while (WaitNode* waiter = firstWaiter)
        Synchronisation_CompleteWait(lock, waiter->wait, WAIT_ABANDONED_0 + waiter->index);
}

bool EventObject::Acquire(const ThreadWaitInfo&)
{
    // An auto-reset event is consumed by the one wait that acquires it.
    if (!manualReset)
        signalled = false;
    return false;
}

bool MutexObject::Acquire(const ThreadWaitInfo& wait)
{
    // The first acquisition takes ownership and records the mutex on the waiting thread; a
    // recursive acquisition only adds to the count.
    if (recursionCount == 0) {
        owner = wait.Identity;
        if (wait.Thread)
            wait.Thread->OwnedMutexes.push_back(this);
    }
    ++recursionCount;
    // Reports the abandoned flag and clears it, so only the first owner after abandonment sees
    // WAIT_ABANDONED.
    return std::exchange(abandoned, false);
}

void MutexObject::Retire(HandleTableLock& lock)
{
    WaitableObject::Retire(lock);
    // A mutex still owned when it retires is removed from its owner's list, so the owner's later
    // exit does not touch it.
    if (recursionCount > 0)
        if (Qin_ThreadInfo* ownerRecord = Threads_FindRecord(owner))
            std::erase(ownerRecord->OwnedMutexes, this);
}

bool SemaphoreObject::Acquire(const ThreadWaitInfo&)
{
    // The wait engine calls Acquire only after IsSignalledFor held for this object, so the count
    // is expected to be above zero.
    assert(count > 0);
    --count;
    return false;
}

bool TimerObject::Acquire(const ThreadWaitInfo&)
{
    if (!manualReset)
        signalled = false;
    return false;
}

void TimerObject::Retire(HandleTableLock& lock)
{
    WaitableObject::Retire(lock);
    // Removes the timer from the timer thread's list before the object goes away.
    Synchronisation_TimerClosed(lock, this);
}

ThreadObject::ThreadObject(Qin_ThreadInfo* record)
    : WaitableObject(HandleThread), threadId(record->ThreadId), record(record)
{
}

bool ThreadObject::IsSignalledFor(DWORD) const
{
    return record->ThreadFinished.load(std::memory_order_acquire);
}

void ThreadObject::Retire(HandleTableLock& lock)
{
    WaitableObject::Retire(lock);
    // The thread record is erased when the thread object retires.
    Qin_Int_EraseThreadInfo(record);
}

// --- The core's uses of the table ----------------------------------------------

HANDLE Synchronisation_OpenExistingForCreate(HandleTableLock& lock, const char* name, Qin_HandleType type,
                                             bool* failed)
{
    *failed = false;
    KernelObject* named = Handle_FindNamed(lock, name);
    // No match returns null with failed still false, which tells the caller to create the object.
    if (!named)
        return nullptr;
    if (named->Type() != type) {
        // A temporary DataObject of the wanted type supplies that type's name for the log.
        Qin_Log(QIN_LOG_WARNING, "The name '%s' belongs to a %s, not a %s", name, named->TypeName(),
                DataObject(type, 0).TypeName());
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        *failed = true;
        return nullptr;
    }
    HANDLE handle = Handle_Insert(lock, named);
    // Set after the insert, so callers see ERROR_ALREADY_EXISTS together with a valid handle.
    Qin_SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
}

void Synchronisation_CompleteWait(HandleTableLock& lock, ThreadWaitInfo* wait, DWORD result)
{
    // The wait is unlinked from every object before its result becomes visible, so no other signal
    // can complete it twice.
    Unregister(*wait);
    // The release store publishes what was done under the lock, such as objects acquired, to the
    // waiter's acquire load.
    wait->Result.store(static_cast<std::int32_t>(result), std::memory_order_release);
    // The waiter is woken through the lock's deferred wakes, not at once.
    lock.DeferWake(&wait->Result);
}

void Synchronisation_SignalObject(HandleTableLock& lock, WaitableObject* object, int releases)
{
    // releases counts the waits still to end; a negative value means no limit and is used for
    // manual-reset objects and finished threads.
    WaitNode* node = object->firstWaiter;
    while (node && releases != 0) {
        ThreadWaitInfo* wait = node->wait;
        DWORD result;
        if (wait->WaitAll) {
            // A wait-all completes only when every one of its objects is signalled and any input
            // it asked for has arrived; otherwise the walk moves on to the next node.
            if (!AllSignalled(*wait) || (wait->InputMask && !wait->InputArrived)) {
                node = node->next;
                continue;
            }
            // The wait-all result is WAIT_OBJECT_0, or WAIT_ABANDONED_0 plus the first abandoned
            // index.
            result = AcquireAll(*wait);
        } else {
            if (!object->IsSignalledFor(wait->Identity)) {
                node = node->next;
                continue;
            }
            // A single-object release takes this object; an abandoned mutex turns WAIT_OBJECT_0
            // into WAIT_ABANDONED_0 at the same index.
            result = (object->Acquire(*wait) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + node->index;
        }
        Synchronisation_CompleteWait(lock, wait, result);
        // A negative count never reaches zero, so the loop runs until no listed wait can be
        // satisfied. For example, a semaphore release of 2 with three waiters ends the first two.
        if (releases > 0)
            --releases;
        // The released wait left every list: start again from the first.
        node = object->firstWaiter;
    }
}

Qin_ThreadInfo* Synchronisation_LookupThread(HandleTableLock& lock, HANDLE handle)
{
    ThreadObject* thread = Handle_Lookup<ThreadObject>(lock, handle);
    return thread ? thread->record : nullptr;
}

HANDLE Synchronisation_CreateThreadObject(Qin_ThreadInfo* record)
{
    auto* object = new ThreadObject(record);
    // The record points back to its object.
    record->Object = object;
    return Handle_Create(object);
}

void Synchronisation_AbandonMutexesOf(Qin_ThreadInfo* record)
{
    HandleTableLock lock;
    std::vector<MutexObject*> owned;
    // The list is swapped out under the lock, so it is already empty when MutexObject::Acquire
    // gives the mutex to other threads.
    owned.swap(record->OwnedMutexes);
    for (MutexObject* mutex : owned) {
        Qin_Log(QIN_LOG_WARNING, "Thread 0x%x ended owning a mutex: it is abandoned", record->ThreadId);
        mutex->owner = 0;
        // The count is zeroed however many times the thread had acquired the mutex.
        mutex->recursionCount = 0;
        // Makes the next owner's Acquire report WAIT_ABANDONED.
        mutex->abandoned = true;
        Synchronisation_SignalObject(lock, mutex, 1);
    }
}

void Synchronisation_Initialize()
{
    // Lets the handle table turn the current-thread pseudo-handle into that thread's real handle.
    Handle_SetPseudoHandleResolver(ResolvePseudoHandle);
}

void Synchronisation_SetHandleTypeCleanUp(Qin_HandleType type, HandleCleanUp cleanUp, bool afterUnlock)
{
    // Type 0 is excluded.
    assert(type > 0 && type < kHandleTypeCount);
    HandleTableLock lock;
    // Written under the lock, so DataObject::Retire always reads a whole entry.
    sCleanUps[type] = TypeCleanUp{cleanUp, afterUnlock};
}

HANDLE Synchronisation_CreateHandle(Qin_HandleType type, DWORD_PTR userData)
{
    return Handle_Create(new DataObject(type, userData));
}

bool Synchronisation_GetUserDataFromHandle(HANDLE handle, DWORD_PTR* userData, Qin_HandleType* type)
{
    HandleTableLock lock;
    KernelObject* object = Handle_Find(lock, handle);
    if (!object)
        return false;
    if (userData) {
        // Only DataObject handles carry user data; any other object reports 0.
        auto* data = dynamic_cast<DataObject*>(object);
        *userData = data ? data->data : 0;
    }
    if (type)
        *type = object->Type();
    return true;
}

bool Synchronisation_DuplicateHandle(HANDLE handle, HANDLE* duplicate)
{
    return Handle_Duplicate(handle, duplicate);
}

bool Synchronisation_CloseHandle(HANDLE handle)
{
    // The pseudo-handles are not in the table; closing them succeeds and does nothing.
    if (handle == kCurrentThreadPseudoHandle || handle == kCurrentProcessPseudoHandle)
        return true;
    return Handle_Close(handle);
}

bool Synchronisation_SetNameForObject(const char* name, HANDLE handle)
{
    HandleTableLock lock;
    KernelObject* object = Handle_Find(lock, handle);
    return object && Handle_SetName(lock, object, name);
}

bool Synchronisation_ObjectExistsForName(const char* name, HANDLE* mapping)
{
    HandleTableLock lock;
    KernelObject* named = Handle_FindNamed(lock, name);
    if (!named)
        return false;
    // A name of any type counts as existing; only a file mapping also yields a handle.
    if (mapping && named->Type() == HandleFileMapping)
        *mapping = Handle_Insert(lock, named);
    return true;
}

HANDLE Synchronisation_OpenEvent(const char* name)
{
    return OpenObjectByName<EventObject>(name);
}

HANDLE Synchronisation_OpenMutex(const char* name)
{
    return OpenObjectByName<MutexObject>(name);
}

HANDLE Synchronisation_OpenSemaphore(const char* name)
{
    return OpenObjectByName<SemaphoreObject>(name);
}

HANDLE Synchronisation_OpenWaitableTimer(const char* name)
{
    return OpenObjectByName<TimerObject>(name);
}

HANDLE Synchronisation_OpenFileMappingHandle(const char* name)
{
    return OpenObjectByName<FileMappingName>(name);
}

// --- The wait engine -------------------------------------------------------

DWORD Synchronisation_WaitForMultipleObjects(DWORD count, const HANDLE* handles, DWORD milliseconds, BOOL waitAll,
                                             BOOL alertable, DWORD wakeMask, const WaitOptions& options)
{
    // count 0 passes here so internal callers can wait on input alone; the Win32 entry refuses it.
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        Qin_Log(QIN_LOG_WARNING, "Wait on %u handles at %p refused", count, static_cast<const void*>(handles));
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    Qin_ThreadInfo* self = Threads_CurrentRecord();
    // Host threads without a record are never ended here on a termination request.
    bool terminable = options.terminable && self;
    SuspendThreadIfNeeded();
    if (terminable)
        Threads_EndIfTerminated();
    // Pending sent messages are handled before any check or block.
    MessageQueues().Qin_Internal_ProcessSentMessages();
    // With an object to signal first, queued APCs end the wait only after
    // the signal: it must not be lost to them.
    if (alertable && self && !options.signalFirst && ProcessAPCQueue())
        return WAIT_IO_COMPLETION;

    // Host threads other than emulated ones have no message queue.
    DWORD mask = self ? wakeMask & 0xFFFF : 0;
    ThreadWaitInfo& wait = tWait;
    // The tWait record is reused, so the input flag is reset for each wait.
    wait.InputArrived = false;
    if (mask) {
        {
            HandleTableLock lock;
            // The bits are cleared before the queue check, so a message posted after the check
            // still sets a bit that is seen after registration.
            self->ArrivedInputBits = 0;
        }
        if (MessageQueues().Qin_Internal_ThreadQueueContainsMessageMatchingMask(self->ThreadId, mask)) {
            // For wait-any, matching input ends the wait at once with index count: with two
            // handles the result is WAIT_OBJECT_0 + 2.
            if (!waitAll)
                return WAIT_OBJECT_0 + count;
            // A wait-all on input alone is satisfied. With objects, it still needs all of them,
            // and the input is remembered.
            if (count == 0)
                return WAIT_OBJECT_0;
            wait.InputArrived = true;
        }
    }

    HandleTableLock lock;
    wait.Identity = Threads_CurrentIdentity();
    wait.Thread = self;
    wait.Count = count;
    wait.WaitAll = waitAll != FALSE_;
    wait.Alertable = alertable && self;
    wait.Terminable = terminable;
    wait.InputMask = mask;
    for (DWORD i = 0; i < count; ++i) {
        KernelObject* found =
            handles[i] == kCurrentProcessPseudoHandle ? &sCurrentProcess : Handle_Find(lock, handles[i]);
        WaitableObject* object = found ? found->AsWaitable() : nullptr;
        if (!object) {
            lock.Unlock();
            Qin_Log(QIN_LOG_WARNING, "Wait on %p, which is no waitable handle", handles[i]);
            Qin_SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Duplicates are compared as objects, so two different handles to one event also fail a
        // wait-all.
        if (wait.WaitAll && std::find(wait.Objects, wait.Objects + i, object) != wait.Objects + i) {
            lock.Unlock();
            Qin_Log(QIN_LOG_WARNING, "Wait for all names one object twice");
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        wait.Objects[i] = object;
    }
    // The object is signalled under the same lock that covers the checks and registration below,
    // so the wait starts with no gap after the signal.
    if (options.signalFirst && !Synchronisation_SignalForWait(lock, options.signalFirst)) {
        DWORD error = Qin_GetLastError();
        lock.Unlock();
        Qin_Log(QIN_LOG_WARNING, "SignalObjectAndWait() could not signal %p (error %u)", options.signalFirst, error);
        return WAIT_FAILED;
    }

    if (wait.WaitAll) {
        // count 0 never succeeds here; it goes on to wait for input, an APC or the timeout.
        if (count > 0 && AllSignalled(wait) && (!mask || wait.InputArrived))
            return AcquireAll(wait);
    } else {
        // A wait-any takes the signalled object with the lowest index.
        for (DWORD i = 0; i < count; ++i)
            if (wait.Objects[i]->IsSignalledFor(wait.Identity))
                return (wait.Objects[i]->Acquire(wait) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
    }
    // A zero timeout never registers: it runs APCs if alertable, yields, and reports WAIT_TIMEOUT.
    if (milliseconds == 0) {
        lock.Unlock();
        if (wait.Alertable && ProcessAPCQueue())
            return WAIT_IO_COMPLETION;
        host::Thread::Yield();
        return WAIT_TIMEOUT;
    }

    // Set before Register, because a signaller may complete the wait as soon as it is listed.
    wait.Result.store(WAIT_STILL_WAITING, std::memory_order_relaxed);
    Register(wait);
    // TerminateThread found no wait to end when it asked: the request is
    // seen here, under the same lock.
    if (terminable && self->TerminateRequested.load(std::memory_order_acquire)) {
        Unregister(wait);
        lock.Unlock();
        Threads_EndIfTerminated();
    }
    // An APC or a message that came after the checks above, but before this
    // wait could be found, ends it now.
    if (wait.Alertable && Threads_HasQueuedAPCs(self)) {
        Unregister(wait);
        lock.Unlock();
        ProcessAPCQueue();
        return WAIT_IO_COMPLETION;
    }
    // Input that arrived since ArrivedInputBits was cleared ends a wait-any, or marks a wait-all
    // as having its input.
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
    bool infinite = milliseconds == INFINITE;
    // The deadline is also computed for INFINITE, but it is not used then.
    std::uint64_t deadline = host::Clock::MonotonicNanoseconds() + std::uint64_t(milliseconds) * 1000000u;
    std::int32_t result;
    for (;;) {
        result = wait.Result.load(std::memory_order_acquire);
        if (result != WAIT_STILL_WAITING)
            break;
        if (infinite) {
            // Blocks until Result changes from WAIT_STILL_WAITING; a spurious return loops back
            // and checks again.
            host::WaitWord::Wait(wait.Result, WAIT_STILL_WAITING);
            continue;
        }
        std::uint64_t now = host::Clock::MonotonicNanoseconds();
        if (now >= deadline) {
            // A timeout is checked again under the lock. A signaller may have completed the wait
            // after the last load, and that result, with its objects already acquired, must win
            // over the timeout.
            HandleTableLock timeoutLock;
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

    // A wait ended for TerminateThread ends the thread here.
    if (result == WAIT_ENDED_BY_TERMINATION)
        Threads_EndIfTerminated();
    if (result == static_cast<std::int32_t>(WAIT_IO_COMPLETION)) {
        assert(wait.Alertable);
        // The APC that ended the wait is run now, on this thread.
        ProcessAPCQueue();
    }
    SuspendThreadIfNeeded();
    if (terminable)
        Threads_EndIfTerminated();
    return static_cast<DWORD>(result);
}

void Synchronisation_SignalThreadFinished(HANDLE threadHandle)
{
    HandleTableLock lock;
    KernelObject* object = Handle_Find(lock, threadHandle);
    // -1 releases every waiter on the thread.
    if (object && object->Type() == HandleThread)
        Synchronisation_SignalObject(lock, object->AsWaitable(), -1);
}

void Synchronisation_AddedMessageToThread(DWORD threadId, UINT message, bool isSent)
{
    HandleTableLock lock;
    Qin_ThreadInfo* record = Threads_FindRecord(threadId);
    if (!record)
        return;
    DWORD classes = InputClassesOf(message, isSent);
    // The bits are recorded even when no wait is active, so a wait that registers later still sees
    // them.
    record->ArrivedInputBits |= classes;
    ThreadWaitInfo* wait = record->ActiveWait;
    // Nothing more happens when the thread is not waiting or the message is outside its mask.
    if (!wait || !(wait->InputMask & classes))
        return;
    wait->InputArrived = true;
    if (wait->WaitAll) {
        if (!AllSignalled(*wait))
            return;
        // A wait-all takes its objects here; the result is still count, the index for input.
        AcquireAll(*wait);
    }
    Synchronisation_CompleteWait(lock, wait, WAIT_OBJECT_0 + wait->Count);
}

void Synchronisation_SignalAPCOnThread(HANDLE threadHandle)
{
    HandleTableLock lock;
    Qin_ThreadInfo* record = ThreadRecordOf(lock, threadHandle);
    // Only an alertable wait is ended by an APC.
    if (record && record->ActiveWait && record->ActiveWait->Alertable)
        Synchronisation_CompleteWait(lock, record->ActiveWait, WAIT_IO_COMPLETION);
}

namespace {

// The waits the game calls: TerminateThread may end the thread in them.
constexpr WaitOptions kGameWait{.terminable = true};

} // namespace

DWORD WINAPI Qin_WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return Synchronisation_WaitForMultipleObjects(1, &handle, milliseconds, FALSE_, FALSE_, 0, kGameWait);
}

DWORD WINAPI Qin_WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable)
{
    return Synchronisation_WaitForMultipleObjects(1, &handle, milliseconds, FALSE_, alertable, 0, kGameWait);
}

DWORD WINAPI Qin_WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return Qin_WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE_);
}

DWORD WINAPI Qin_WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                          BOOL alertable)
{
    // The Win32 entry refuses zero handles; internal callers may still wait on input alone.
    if (count == 0) {
        Qin_Log(QIN_LOG_WARNING, "WaitForMultipleObjects() given no handles");
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return Synchronisation_WaitForMultipleObjects(count, handles, milliseconds, waitAll, alertable, 0, kGameWait);
}

DWORD WINAPI Qin_SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL alertable)
{
    // A null object to signal is refused; the handle to wait on is checked later by the engine.
    if (!toSignal) {
        Qin_Log(QIN_LOG_WARNING, "SignalObjectAndWait() given no object to signal");
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    WaitOptions options = kGameWait;
    // The engine signals this object under its lock before it checks toWaitOn.
    options.signalFirst = toSignal;
    return Synchronisation_WaitForMultipleObjects(1, &toWaitOn, milliseconds, FALSE_, alertable, 0, options);
}

// --- The runtime's internal threads ----------------------------------------

// Started with the first timer, not at start-up: a thread costs the
// emulator dearly at start, and many games never set a timer.
void Synchronisation_StartTimerThread()
{
    static std::once_flag once;
    // The first SetWaitableTimer starts the thread. A failure is logged once and never retried.
    std::call_once(once, [] {
        if (!Threads_CreateInternal(TimerThreadFunction, nullptr, kInternalThreadStack))
            Qin_Log(QIN_LOG_ERROR, "The timer thread could not be started");
    });
}
