// Critical sections, Interlocked functions and SLists.
//
// A section's LockCount is -1 when free and otherwise counts the threads
// inside or queued (minus one) plus the owner's recursive entries; entering
// a free or self-owned section costs one or two locked instructions. A
// contended Enter sleeps on the section's wait object until a leaving owner
// hands the section over through its hand-off counter, so a waiter never
// runs unprotected and an early Leave is never lost.
#include "kernel32/threads/criticalSections.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "host/thread.h"
#include "kernel32/threads/threads.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

// The blocking half of one section, reached through its LockSemaphore field. handOffs counts
// hand-overs granted by Leave or Delete that no waiter has taken yet. waiters counts threads
// inside AwaitHandOff, deleted is raised by Delete, and nextFree links the object into the free
// pool.
struct CsWaitObject {
    std::atomic<std::int32_t> handOffs;
    std::atomic<std::int32_t> waiters;
    std::atomic<bool> deleted;
    CsWaitObject* nextFree;
};

// Wait objects are kept for the life of the process and reused: a thread
// racing a deletion may still touch one.
std::mutex sWaitObjectPoolGuard;
// Head of the free pool, a stack linked through nextFree and guarded by sWaitObjectPoolGuard.
CsWaitObject* sFreeWaitObjects = nullptr;

// Pops a pooled object or allocates a new one, then resets every field, since a recycled object
// still holds the counts of its last section.
CsWaitObject* NewWaitObject()
{
    std::lock_guard<std::mutex> guard(sWaitObjectPoolGuard);
    CsWaitObject* object = sFreeWaitObjects;
    if (object)
        sFreeWaitObjects = object->nextFree;
    else
        object = new CsWaitObject;
    object->handOffs.store(0);
    object->waiters.store(0);
    object->deleted.store(false);
    object->nextFree = nullptr;
    return object;
}

void RecycleWaitObject(CsWaitObject* object)
{
    std::lock_guard<std::mutex> guard(sWaitObjectPoolGuard);
    object->nextFree = sFreeWaitObjects;
    sFreeWaitObjects = object;
}

// Null once the section has been deleted; Enter, TryEnter and Leave test for that.
CsWaitObject* WaitObjectOf(CRITICAL_SECTION* section)
{
    return static_cast<CsWaitObject*>(__atomic_load_n(&section->LockSemaphore, __ATOMIC_SEQ_CST));
}

// OwningThread holds the owner's thread identity widened to a pointer, not a handle; 0 means no
// owner.
DWORD OwnerOf(CRITICAL_SECTION* section)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED)));
}

void SetOwner(CRITICAL_SECTION* section, DWORD owner)
{
    __atomic_store_n(&section->OwningThread, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(owner)),
                     __ATOMIC_RELAXED);
}

// Threads without a TEB skip the count.
void CountOwnedSections(LONG change)
{
    if (Qin_TEB* teb = Threads_CurrentTeb())
        teb->CountOfOwnedCriticalSections += change;
}

// Only called once LockCount shows that the caller has the section, so the recursion count starts
// over at 1.
void TakeOwnership(CRITICAL_SECTION* section, DWORD self)
{
    SetOwner(section, self);
    section->RecursionCount = 1;
    CountOwnedSections(1);
}

bool MultiProcessor()
{
    return Threads_ProcessorCount() >= 2;
}

// Spins while exactly one thread holds the section; a queue means blocking.
bool SpinForSection(CRITICAL_SECTION* section, DWORD self)
{
    for (ULONG_PTR spin = 0; spin < section->SpinCount; ++spin) {
        // LockCount 0 means one holder and no queue, so spinning may pay off. A value of 1 or more
        // means others already wait, so this thread queues too. Example: with SpinCount 4000, a
        // thread retries up to 4000 times while the owner alone holds the section.
        LONG count = __atomic_load_n(&section->LockCount, __ATOMIC_RELAXED);
        if (count > 0)
            return false;
        // Only a free section (-1) is claimed, by the same -1 to 0 step that Enter uses.
        LONG expected = -1;
        if (count == -1 &&
            __atomic_compare_exchange_n(&section->LockCount, &expected, 0, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            TakeOwnership(section, self);
            return true;
        }
        __builtin_ia32_pause();
    }
    return false;
}

void StopWaiting(CsWaitObject* waitObject)
{
    // The last waiter to leave a deleted section's object gives it back.
    if (waitObject->waiters.fetch_sub(1) == 1 && waitObject->deleted.load())
        RecycleWaitObject(waitObject);
}

// True once a leaving owner handed the section over; false when the
// section was deleted meanwhile.
bool AwaitHandOff(CRITICAL_SECTION* section, CsWaitObject* waitObject)
{
    // Registers first, then confirms the section still points at this object; once LockSemaphore
    // has been cleared, the thread backs out and returns false.
    waitObject->waiters.fetch_add(1);
    if (WaitObjectOf(section) != waitObject) {
        waitObject->waiters.fetch_sub(1);
        return false;
    }
    for (;;) {
        if (waitObject->deleted.load()) {
            StopWaiting(waitObject);
            return false;
        }
        // The acquire here pairs with the release increment in Leave, so the previous owner's
        // writes are visible to the new owner.
        std::int32_t handOffs = waitObject->handOffs.load(std::memory_order_acquire);
        if (handOffs > 0) {
            // A weak exchange may fail even when the count is unchanged; the loop then reads it
            // again.
            if (!waitObject->handOffs.compare_exchange_weak(handOffs, handOffs - 1, std::memory_order_acquire))
                continue;
            // Delete also adds a hand-off, so a taken hand-off grants the section only while
            // deleted is still false.
            bool deleted = waitObject->deleted.load();
            StopWaiting(waitObject);
            return !deleted;
        }
        // Sleeps on the counter with the value just read; after adding a hand-off, Leave wakes one
        // waiter and Delete wakes all of them.
        host::WaitWord::Wait(waitObject->handOffs, handOffs);
    }
}

// The 64-bit header seen as first entry, depth and sequence. Every change bumps the sequence, so a
// compare-and-swap still fails against a header whose first entry was popped and pushed back in
// between.
union SListValue {
    ULONGLONG whole;
    struct {
        SLIST_ENTRY* next;
        WORD depth;
        WORD sequence;
    } parts;
};

ULONGLONG* WholeHeader(SLIST_HEADER* head)
{
    return &head->Alignment;
}

// One compare-and-swap of the whole header, retried until it holds: `next`
// makes the new header from the current one, or declines (the header stays
// and nothing is returned). Returns the header that was replaced.
template <typename Next>
std::optional<SListValue> ChangeHeader(SLIST_HEADER* head, Next next)
{
    // On failure the compare-and-swap writes the header it found into current, so next runs again
    // on fresh data.
    SListValue current{__atomic_load_n(WholeHeader(head), __ATOMIC_ACQUIRE)};
    SListValue updated;
    do {
        if (!next(current, updated))
            return std::nullopt;
    } while (!__atomic_compare_exchange_n(WholeHeader(head), &current.whole, updated.whole, false, __ATOMIC_ACQ_REL,
                                          __ATOMIC_ACQUIRE));
    return current;
}

} // namespace

// --- Critical sections ------------------------------------------------------------------

void WINAPI Qin_InitializeCriticalSection(CRITICAL_SECTION* section)
{
    if (!section) {
        Qin_Log(QIN_LOG_ERROR, "InitializeCriticalSection() received NULL pointer!");
        return;
    }
    section->DebugInfo = nullptr;
    // -1 marks a free section; Enter's fetch-and-add turns it into 0 for the first owner.
    section->LockCount = -1;
    section->RecursionCount = 0;
    section->OwningThread = nullptr;
    // Each section gets its wait object now, so a contended Enter never has to create one.
    section->LockSemaphore = NewWaitObject();
    section->SpinCount = 0;
}

BOOL WINAPI Qin_InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount)
{
    Qin_InitializeCriticalSection(section);
    if (section && MultiProcessor())
        section->SpinCount = spinCount & 0x7FFFFFFF;
    return TRUE_;
}

DWORD WINAPI Qin_SetCriticalSectionSpinCount(CRITICAL_SECTION* section, DWORD spinCount)
{
    if (!section)
        return 0;
    DWORD previous = section->SpinCount;
    // Unlike the initialising call, this stores the value without masking its top bit.
    section->SpinCount = MultiProcessor() ? spinCount : 0;
    return previous;
}

void WINAPI Qin_DeleteCriticalSection(CRITICAL_SECTION* section)
{
    if (!section)
        return;
    // Swapping in null lets only the first Delete go on, and it marks the section as deleted for
    // Enter, TryEnter and Leave.
    auto* waitObject = static_cast<CsWaitObject*>(__atomic_exchange_n(&section->LockSemaphore, nullptr, __ATOMIC_SEQ_CST));
    if (!waitObject)
        return;
    SetOwner(section, 0);
    section->RecursionCount = 0;
    // Threads queued in Enter return without the section.
    waitObject->deleted.store(true);
    // The extra hand-off plus the wake-up lets every sleeping waiter see deleted and return false.
    waitObject->handOffs.fetch_add(1);
    host::WaitWord::WakeAll(waitObject->handOffs);
    // While waiters are still inside AwaitHandOff, the last of them recycles the object in
    // StopWaiting.
    if (waitObject->waiters.load() == 0)
        RecycleWaitObject(waitObject);
    __atomic_store_n(&section->LockCount, -1, __ATOMIC_RELEASE);
}

void WINAPI Qin_EnterCriticalSection(CRITICAL_SECTION* section)
{
    SuspendThreadIfNeeded();
    if (!section) {
        Qin_Log(QIN_LOG_ERROR, "EnterCriticalSection() received NULL pointer!");
        return;
    }
    DWORD self = Threads_CurrentIdentity();
    // A thread that already owns the section skips spinning and enters recursively below.
    if (section->SpinCount && OwnerOf(section) != self && SpinForSection(section, self))
        return;
    // An old value of -1 means the section was free and now belongs to the caller. Example: -1
    // becomes 0 for the first thread; a second thread makes it 1 and must wait.
    if (__atomic_fetch_add(&section->LockCount, 1, __ATOMIC_ACQUIRE) == -1) {
        TakeOwnership(section, self);
        return;
    }
    // The increment above stays in LockCount for a recursive entry, so Leave's decrement balances
    // it. An owner that enters twice leaves LockCount at 1 and RecursionCount at 2.
    if (OwnerOf(section) == self) {
        ++section->RecursionCount;
        CountOwnedSections(1);
        return;
    }
    CsWaitObject* waitObject = WaitObjectOf(section);
    // On a deleted section the thread logs and returns without owning it.
    if (!waitObject || !AwaitHandOff(section, waitObject)) {
        Qin_Log(QIN_LOG_ERROR, "EnterCriticalSection() on a deleted section ( 0x%x )",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(section)));
        return;
    }
    // The hand-off gives the caller the section; its share of LockCount was added before it
    // blocked.
    TakeOwnership(section, self);
}

BOOL WINAPI Qin_TryEnterCriticalSection(CRITICAL_SECTION* section)
{
    SuspendThreadIfNeeded();
    if (!section || !WaitObjectOf(section)) {
        // Claiming a section that does not exist would let the caller run
        // unprotected.
        Qin_Log(QIN_LOG_ERROR, "TryEnterCriticalSection() which is apparently invalid or deleted!");
        return FALSE_;
    }
    DWORD self = Threads_CurrentIdentity();
    LONG expected = -1;
    // Only a free section is claimed; TryEnter never blocks or queues.
    if (__atomic_compare_exchange_n(&section->LockCount, &expected, 0, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        TakeOwnership(section, self);
        return TRUE_;
    }
    if (OwnerOf(section) == self) {
        // As in Enter, recursive entries are also counted in LockCount, so Leave's decrement
        // balances them.
        __atomic_fetch_add(&section->LockCount, 1, __ATOMIC_RELAXED);
        ++section->RecursionCount;
        CountOwnedSections(1);
        return TRUE_;
    }
    // The section is held by another thread; LockCount is left untouched.
    return FALSE_;
}

void WINAPI Qin_LeaveCriticalSection(CRITICAL_SECTION* section)
{
    if (!section) {
        Qin_Log(QIN_LOG_ERROR, "LeaveCriticalSection() received NULL pointer!");
        return;
    }
    CsWaitObject* waitObject = WaitObjectOf(section);
    if (!waitObject)
        return;
    // Only the owner may leave; any other call changes nothing.
    if (OwnerOf(section) != Threads_CurrentIdentity() || section->RecursionCount <= 0) {
        Qin_Log(QIN_LOG_WARNING, "LeaveCriticalSection() called on section not entered! ( 0x%x )",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(section)));
        return;
    }
    CountOwnedSections(-1);
    // Inner leave of a recursive owner: the owner stays and no hand-off is due.
    if (--section->RecursionCount > 0) {
        __atomic_fetch_sub(&section->LockCount, 1, __ATOMIC_RELAXED);
        return;
    }
    // Cleared before LockCount drops. Once it drops, another thread may take the section and set
    // its own identity, which a later clear would erase.
    SetOwner(section, 0);
    // An old value above 0 means other threads are counted as queued, so the section passes to one
    // of them. Example: owner plus one waiter is 1; it drops to 0, one hand-off is added, and the
    // woken waiter owns the section with LockCount 0. An old value of 0 leaves the section free at
    // -1.
    if (__atomic_fetch_sub(&section->LockCount, 1, __ATOMIC_RELEASE) > 0) {
        waitObject->handOffs.fetch_add(1, std::memory_order_release);
        host::WaitWord::WakeOne(waitObject->handOffs);
    }
}

// --- Interlocked functions ------------------------------------------------------------------

LONG WINAPI Qin_InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand)
{
    // On failure the builtin writes the value it found into comparand, and on success comparand
    // already equals it, so the call always returns the value from before the operation.
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

LONG WINAPI Qin_InterlockedExchange(LONG volatile* destination, LONG value)
{
    return __atomic_exchange_n(destination, value, __ATOMIC_SEQ_CST);
}

LONG WINAPI Qin_InterlockedExchangeAdd(LONG volatile* destination, LONG value)
{
    // Adds as unsigned so that an overflow wraps as on Windows. Returns the value before the
    // addition: 0x7FFFFFFF plus 1 returns 0x7FFFFFFF and stores 0x80000000.
    return static_cast<LONG>(__atomic_fetch_add(reinterpret_cast<volatile DWORD*>(destination),
                                                static_cast<DWORD>(value), __ATOMIC_SEQ_CST));
}

LONG WINAPI Qin_InterlockedIncrement(LONG volatile* destination)
{
    // Unsigned arithmetic: 0x7FFFFFFF + 1 wraps to 0x80000000 as on Windows.
    return static_cast<LONG>(
        __atomic_add_fetch(reinterpret_cast<volatile DWORD*>(destination), 1u, __ATOMIC_SEQ_CST));
}

LONG WINAPI Qin_InterlockedDecrement(LONG volatile* destination)
{
    // Returns the new value; 0x80000000 minus 1 wraps to 0x7FFFFFFF.
    return static_cast<LONG>(
        __atomic_sub_fetch(reinterpret_cast<volatile DWORD*>(destination), 1u, __ATOMIC_SEQ_CST));
}

// --- SLists ----------------------------------------------------------------------------------

void WINAPI Qin_InitializeSListHead(SLIST_HEADER* head)
{
    // An all-zero header is an empty list with depth and sequence 0.
    __atomic_store_n(WholeHeader(head), 0, __ATOMIC_RELEASE);
}

WORD WINAPI Qin_QueryDepthSList(SLIST_HEADER* head)
{
    SListValue value{__atomic_load_n(WholeHeader(head), __ATOMIC_ACQUIRE)};
    return value.parts.depth;
}

SLIST_ENTRY* WINAPI Qin_InterlockedPushEntrySList(SLIST_HEADER* head, SLIST_ENTRY* entry)
{
    SListValue old = *ChangeHeader(head, [entry](const SListValue& current, SListValue& next) {
        // Linked inside the callback because each retry may see a different first entry.
        entry->Next = current.parts.next;
        next.parts = {entry, static_cast<WORD>(current.parts.depth + 1), static_cast<WORD>(current.parts.sequence + 1)};
        return true;
    });
    // The callback never declines, so the optional always holds a value. The result is the
    // previous first entry, or null for an empty list.
    return old.parts.next;
}

SLIST_ENTRY* WINAPI Qin_InterlockedPopEntrySList(SLIST_HEADER* head)
{
    std::optional<SListValue> old = ChangeHeader(head, [](const SListValue& current, SListValue& next) {
        // An empty list declines: the header stays and the call returns null.
        if (!current.parts.next)
            return false;
        next.parts = {current.parts.next->Next, static_cast<WORD>(current.parts.depth - 1),
                      static_cast<WORD>(current.parts.sequence + 1)};
        return true;
    });
    return old ? old->parts.next : nullptr;
}

SLIST_ENTRY* WINAPI Qin_InterlockedFlushSList(SLIST_HEADER* head)
{
    std::optional<SListValue> old = ChangeHeader(head, [](const SListValue& current, SListValue& next) {
        // Tests the depth rather than the pointer; on an empty list nothing changes and null is
        // returned.
        if (current.parts.depth == 0)
            return false;
        next.parts = {nullptr, 0, static_cast<WORD>(current.parts.sequence + 1)};
        return true;
    });
    // The caller receives the whole chain, still linked through Next.
    return old ? old->parts.next : nullptr;
}

// --- Timer queues ----------------------------------------------------------------------------

HANDLE WINAPI Qin_CreateTimerQueue()
{
    // Timer queues always fail, returning null or FALSE; every call except DeleteTimerQueueTimer
    // logs a warning.
    Qin_Log(QIN_LOG_WARNING, "CreateTimerQueue() is not supported");
    return nullptr;
}

BOOL WINAPI Qin_CreateTimerQueueTimer(HANDLE*, HANDLE, LPVOID, LPVOID, DWORD, DWORD, ULONG)
{
    Qin_Log(QIN_LOG_WARNING, "CreateTimerQueueTimer() is not supported");
    return FALSE_;
}

BOOL WINAPI Qin_DeleteTimerQueueTimer(HANDLE, HANDLE, HANDLE)
{
    return FALSE_;
}
