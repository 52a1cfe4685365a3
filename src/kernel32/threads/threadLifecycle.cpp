// Thread creation and exit, suspension, priorities, exit codes and times,
// APCs and Sleep.
#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/clock.h"
#include "host/ldt.h"
#include "host/memory.h"
#include "host/process.h"
#include "host/signals.h"
#include "host/thread.h"
#include "kernel32/files/fileObject.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/synchronisationInternal.h"
#include "kernel32/threads/threadRecord.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

// Set by FinishThread when the ending thread's handle is the one recorded as the main game
// thread's; nothing in this file clears it again.
std::atomic<bool> gMainGameThreadExited{false};

// Where a thread that TerminateThread stopped in Windows code goes on: a
// clean processor state and an aligned stack, then its end.
extern "C" void Threads_TerminatedEntry();
// Reached only through Threads_TerminatedEntry, which clears the direction flag, resets the FPU
// and aligns esp to 16 bytes first; the ud2 after the call traps if it ever came back.
extern "C" [[noreturn]] void Threads_EndTerminatedThread();
// The entry finds 0 where a return address would be (SendToTermination writes it), so it must
// never return. The andl masks esp down to a 16-byte boundary, e.g. 0x0012FF3C becomes 0x0012FF30,
// before calling into C++.
asm(R"(
    .text
    .p2align 4
    .globl Threads_TerminatedEntry
    .type Threads_TerminatedEntry, @function
Threads_TerminatedEntry:
    cld
    fninit
    andl $-16, %esp
    call Threads_EndTerminatedThread
    ud2
    .size Threads_TerminatedEntry, .-Threads_TerminatedEntry
)");

namespace {
// Held as an untyped pointer: a template argument drops the stdcall
// attribute of the routine's type.
std::atomic<void*> sMainGameThreadRoutine{nullptr};
}

// CreateEmulatedThread compares each new start routine with this value and keeps the handle of the
// first thread that matches, so it has to be set before that thread is created.
void Threads_SetMainGameThreadRoutine(LPTHREAD_START_ROUTINE routine)
{
    sMainGameThreadRoutine.store(reinterpret_cast<void*>(routine));
}

namespace {

// The runtime and the host libraries live above 2 GB; below is Windows code.
constexpr std::uint32_t kRuntimeCodeStart = 0x80000000u;
// Thread blocks and stack reservations are rounded up to multiples of this, 64 KiB.
constexpr SIZE_T kAllocationGranularity = 0x10000;
// One page at the block's low end, made inaccessible when the thread is created.
constexpr SIZE_T kGuardSize = 0x1000;
// 256 MiB; CreateThread refuses larger reservations with ERROR_NOT_ENOUGH_MEMORY before it rounds
// anything.
constexpr SIZE_T kLargestStack = 256u << 20;
// The exit code of a thread whose TEB or static TLS could not be built, so its start routine never
// ran.
constexpr DWORD kFailedStartExitCode = ERROR_NOT_ENOUGH_MEMORY;
// 20 ms: how long PressSuspension keeps re-sending the suspension signal.
constexpr std::uint64_t kSuspensionPressNs = 20000000;

// 1 MiB unless Threads_SetDefaultStackSize gave another non-zero size.
std::atomic<SIZE_T> sDefaultStackReserve{1u << 20};
// Called with DLL_THREAD_ATTACH as a thread starts and DLL_THREAD_DETACH on ExitThread; while
// null, nobody is told.
std::atomic<ThreadNotifier> sThreadNotifier{nullptr};
// Ids start at 2 and each creation takes the next one atomically; ExitThread treats id 1 as a
// thread the runtime did not create.
std::atomic<DWORD> sNextThreadId{2};
// Written once, by the creation whose start routine matches sMainGameThreadRoutine; FinishThread
// compares against it.
HANDLE sMainGameThreadHandle = nullptr;

// Threads that have ended but whose host thread may still be leaving:
// their memory and descriptor slot are released once joined.
struct Grave {
    // Joined before the block is freed: until the host thread has left, it still runs on that
    // stack.
    host::Thread::Ref thread;
    // The VirtualMemory block holding the guard page, the stack and the TEB.
    void* block;
    // The descriptor slot released through host::Ldt::Free.
    int ldtSlot;
};
// Guards only the vector; joins happen after the list has been swapped out.
std::mutex sGraveyardGuard;
// A heap object this file never destroys, so it remains usable even while static destructors run.
std::vector<Grave>& sGraveyard = *new std::vector<Grave>;

// Maps a Windows thread priority onto a host niceness, where lower niceness means more processor
// time.
struct PriorityLevel {
    // One of the THREAD_PRIORITY_* values.
    int windows;
    // The niceness passed to host::Thread::SetNice.
    int nice;
};
// Used both ways: SetThreadPriority needs an exact match on windows, while GetThreadPriority picks
// the row whose nice lies nearest to the host's value.
constexpr PriorityLevel kPriorityLevels[] = {
    {THREAD_PRIORITY_IDLE, 19},    {THREAD_PRIORITY_LOWEST, 10},  {THREAD_PRIORITY_BELOW_NORMAL, 5},
    {THREAD_PRIORITY_NORMAL, 0},   {THREAD_PRIORITY_ABOVE_NORMAL, -5}, {THREAD_PRIORITY_HIGHEST, -10},
    {THREAD_PRIORITY_TIME_CRITICAL, -20},
};

// Step must be non-zero. Example: RoundUp(0x11001, 0x10000) = (0x11001 + 0xFFFF) / 0x10000 *
// 0x10000 = 2 * 0x10000 = 0x20000.
SIZE_T RoundUp(SIZE_T value, SIZE_T step)
{
    return (value + step - 1) / step * step;
}

// Takes the whole list under the guard and releases it at once, so the joins, which may block
// until a host thread has really left, run without holding the lock. Called at each creation and
// at each thread's end.
void ReapExitedThreads()
{
    std::vector<Grave> graves;
    {
        std::lock_guard<std::mutex> guard(sGraveyardGuard);
        graves.swap(sGraveyard);
    }
    for (const Grave& grave : graves) {
        host::Thread::Join(grave.thread);
        host::Ldt::Free(grave.ldtSlot);
        VirtualMemory_FreeInternal(grave.block);
    }
}

// The TEB takes the block's last kTebBlockSize bytes, directly above the stack.
Qin_TEB* TebOfBlock(void* block, SIZE_T blockSize)
{
    return reinterpret_cast<Qin_TEB*>(static_cast<BYTE*>(block) + blockSize - kTebBlockSize);
}

// The thread's block: a guard page, the stack, the TEB and signal stack.
SIZE_T BlockSizeFor(SIZE_T stackReserve)
{
    // Example: a 0x100000-byte stack gives 0x101000 plus kTebBlockSize, rounded up to the next 64
    // KiB, so the block is at least 0x110000 bytes.
    return RoundUp(kGuardSize + stackReserve + kTebBlockSize, kAllocationGranularity);
}

// A refusal only logs. AppliedNice keeps the requested value, so GetThreadPriority later sees a
// different host niceness and reports the nearest level instead.
void ApplyNice(Qin_ThreadInfo* record)
{
    if (int error = host::Thread::SetNice(record->HostThreadId, record->AppliedNice))
        Qin_Log(QIN_LOG_WARNING, "Thread 0x%x keeps its host priority: niceness %d refused (error %d)",
                record->ThreadId, record->AppliedNice, error);
}

// The notifier is loaded once, so a concurrent change affects only later calls.
void Notify(DWORD reason)
{
    if (ThreadNotifier notifier = sThreadNotifier.load())
        notifier(reason);
}

// Async-signal-safe: also runs inside the suspension signal's handler. A
// termination request ends the parking (TerminateThread wakes the word).
void Park(Qin_ThreadInfo* record)
{
    // The state tells PressSuspension that the thread has stopped, so it stops re-sending.
    record->SuspendState.store(SuspendParked);
    for (;;) {
        // The word wait returns at once if the count no longer equals count, so a ResumeThread
        // between this load and the wait is not missed.
        std::int32_t count = record->SuspendCount.load(std::memory_order_acquire);
        if (count <= 0 || record->TerminateRequested.load(std::memory_order_acquire))
            break;
        host::WaitWord::Wait(record->SuspendCount, count);
    }
    // Reset on every way out, whether resumed or asked to terminate.
    record->SuspendState.store(SuspendNone);
}

// A terminated thread stopped in Windows code goes on at the termination
// entry, on its own stack just below where it was stopped.
bool SendToTermination(const host::RegisterSnapshot& registers, host::FaultResume* resume)
{
    // The gap keeps the new frame clear of whatever lies just below the interrupted stack pointer.
    constexpr std::uint32_t kStackGap = 64;
    // Example: esp 0x0012FF80 gives 0x0012FF40 after the gap, stays 0x0012FF40 after masking, then
    // 0x0012FF3C, the slot for the empty return address.
    std::uint32_t esp = ((registers.esp - kStackGap) & ~15u) - 4;
    *reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(esp)) = 0; // no return address
    // The host resumes the thread with these registers instead of the interrupted ones.
    resume->esp = esp;
    resume->eip = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&Threads_TerminatedEntry));
    // True tells the host to use resume; the other handler paths return false and leave the thread
    // where it was.
    return true;
}

// The handler for the host's suspension signal, serving both SuspendThread and TerminateThread.
bool OnSuspendSignal(const host::RegisterSnapshot& registers, host::FaultResume* resume)
{
    Qin_ThreadInfo* record = Threads_CurrentRecord();
    if (!record)
        return false;
    // Inside the runtime the thread may hold a lock the others need: it
    // parks, or ends, when it is back in Windows code or at its next wait.
    bool inWindowsCode = registers.eip < kRuntimeCodeStart;
    // A termination inside the runtime returns false for now; the termination presser sends the
    // signal again later.
    if (record->TerminateRequested.load(std::memory_order_acquire))
        return inWindowsCode && SendToTermination(registers, resume);
    // A count already back at 0, from ResumeThread or TerminateThread, means there is nothing to
    // do. Inside the runtime the thread keeps going and PressSuspension asks again.
    if (record->SuspendCount.load() <= 0 || !inWindowsCode)
        return false;
    // The snapshot is written before the flag, so GetThreadContext, which checks the flag, reads
    // complete registers.
    record->ParkedRegisters = registers;
    record->HasParkedRegisters.store(true);
    Park(record);
    // Cleared once resumed, so GetThreadContext refuses a running thread again.
    record->HasParkedRegisters.store(false);
    // TerminateThread resets the count to 0 and wakes the word; Park has left because
    // TerminateRequested was set.
    if (record->TerminateRequested.load(std::memory_order_acquire))
        return SendToTermination(registers, resume);
    return false;
}

// The suspension signal reached a thread inside the runtime: ask again
// until it parks, waits (it then parks as the wait ends) or gives up after
// a while (its next wait or critical section parks it).
void PressSuspension(Qin_ThreadInfo* record)
{
    // After 20 ms the signal stops and the thread parks at its next wait or critical section.
    std::uint64_t giveUp = host::Clock::MonotonicNanoseconds() + kSuspensionPressNs;
    while (host::Clock::MonotonicNanoseconds() < giveUp) {
        // Up to 50 yields between two signals give the handler time to park the thread.
        for (int spin = 0; spin < 50; ++spin) {
            // No longer Requested means the thread parked, or ResumeThread withdrew the request; a
            // thread in a wait parks as the wait ends.
            if (record->SuspendState.load() != SuspendRequested || record->InWait.load())
                return;
            host::Thread::Yield();
        }
        // FinishThread sets ThreadFinished under this same guard, so a thread is never signalled
        // after it has finished.
        std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
        if (record->ThreadFinished.load() || record->SuspendState.load() != SuspendRequested)
            return;
        host::Signals::SendSuspend(record->HostThreadId);
    }
}

// Threads TerminateThread asked to end, until they have: a thread that was
// inside the runtime is stopped once it is back in Windows code, so it is
// asked again and again. The presser is a plain host thread of its own.
struct TerminationPress {
    // Protects pending only; added is read without it.
    std::mutex guard;
    // Each reference keeps its thread object alive until the thread has ended.
    std::vector<ObjectRef<ThreadObject>> pending;
    // Raised with each addition; it is the word the presser waits on.
    std::atomic<std::int32_t> added{0};
    // Makes sure the presser thread is started only once.
    std::once_flag started;
};
// A heap object this file never destroys, so it outlives static destructors.
TerminationPress& sTerminations = *new TerminationPress;

// 2 ms between rounds while additions are recent.
constexpr std::uint64_t kPressIntervalNs = 2000000;
// 50 ms between rounds after kQuickPressRounds rounds without new additions.
constexpr std::uint64_t kSlowPressIntervalNs = 50000000;
// 250 rounds: about half a second of quick pressing after the last addition.
constexpr int kQuickPressRounds = 250;
// The presser's host stack, 256 KiB.
constexpr std::size_t kPresserStack = 256 * 1024;

// Sends the suspension signal, which ends a terminated thread in Windows
// code; true once the thread has ended.
bool AskToEnd(Qin_ThreadInfo* record)
{
    // Checking ThreadFinished under the guard FinishThread uses rules out signalling a thread that
    // has just ended.
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    if (record->ThreadFinished.load())
        return true;
    // A zero host id means the thread has not run yet; ThreadRun ends it through
    // Threads_EndIfTerminated before its start routine.
    if (record->HostThreadId)
        host::Signals::SendSuspend(record->HostThreadId);
    return false;
}

void PressTerminations(void*)
{
    // Compared with added each round to tell whether a new thread joined the list.
    std::int32_t lastSeen = 0;
    int rounds = 0;
    for (;;) {
        std::int32_t seen = sTerminations.added.load(std::memory_order_acquire);
        // A thread that stays inside the runtime for long (a wait of its
        // own, a host call) is asked less often once the first rounds
        // failed.
        rounds = seen == lastSeen ? rounds + 1 : 0;
        lastSeen = seen;
        // Collects the references to drop after the press lock is released.
        std::vector<ObjectRef<ThreadObject>> ended;
        bool empty;
        {
            std::lock_guard<std::mutex> guard(sTerminations.guard);
            auto& pending = sTerminations.pending;
            for (auto it = pending.begin(); it != pending.end();) {
                if (AskToEnd((*it)->record)) {
                    ended.push_back(std::move(*it));
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
            // With nothing pending, the wait below has no time limit (-1).
            empty = pending.empty();
        }
        ended.clear(); // takes the table lock: outside the press's own
        std::uint64_t interval = rounds < kQuickPressRounds ? kPressIntervalNs : kSlowPressIntervalNs;
        // Returns on a new addition, since added then differs from seen, or when the interval runs
        // out.
        host::WaitWord::Wait(sTerminations.added, seen, empty ? -1 : static_cast<std::int64_t>(interval));
    }
}

// Asks once at once; a thread that has not ended is handed to the presser, which keeps asking.
void PressTermination(ObjectRef<ThreadObject> thread)
{
    // Started before the first signal goes out: under a user-mode emulator
    // a thread's creation and another thread's return from a signal must
    // not meet (host::Signals keeps GS across the return only otherwise).
    std::call_once(sTerminations.started, [] {
        // The stack comes from aligned_alloc and the presser's handle is not kept: the presser
        // loops for the life of the process.
        void* stack = std::aligned_alloc(kAllocationGranularity, kPresserStack);
        host::Thread::Ref presser;
        // On failure only the single ask below is made now; the thread ends at its next wait.
        if (!stack || !host::Thread::Start(stack, kPresserStack, PressTerminations, nullptr, &presser))
            Qin_Log(QIN_LOG_ERROR, "The thread that ends terminated threads could not be started: a thread "
                                   "terminated inside the runtime ends only at its next wait");
    });
    // Already ended: target's reference is dropped as the function returns.
    if (AskToEnd(thread->record))
        return;
    {
        std::lock_guard<std::mutex> guard(sTerminations.guard);
        sTerminations.pending.push_back(std::move(thread));
    }
    // Raised after the push, so a presser that sees the new value finds the thread in pending.
    sTerminations.added.fetch_add(1, std::memory_order_release);
    // Releases the presser from its wait, including an unlimited one.
    host::WaitWord::WakeAll(sTerminations.added);
}

// Never returns. The thread's final state is recorded under gThreadCreationGuard and published
// with ThreadFinished before waiters are woken, so whoever wakes reads the exit code and times.
[[noreturn]] void FinishThread(Qin_ThreadInfo* record, DWORD exitCode)
{
    // Before anyone can learn that this thread ended: the process may exit
    // then, and what runs after must not need services exit tears down.
    StandardStreams_FlushThread();
    ReapExitedThreads();
    // Runs before the waiters are signalled, so they never see this thread as finished while it
    // still owns mutexes.
    Synchronisation_AbandonMutexesOf(record);
    {
        std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
        Threads_ReleaseThreadStorage(record);
        record->ExitCode = exitCode;
        Qin_Int_GetCurrentTimeInFILETIME(&record->ExitTime);
        std::uint64_t user = 0, kernel = 0;
        if (!host::Thread::CpuTimes(host::Thread::CurrentId(), &user, &kernel))
            Qin_Log(QIN_LOG_WARNING, "On thread exit, wasn't able to get thread basic info to determine time "
                                     "spend in kernel and user modes.");
        record->UserTime = Qin_Int_FileTimeFromValue(user);
        record->KernelTime = Qin_Int_FileTimeFromValue(kernel);
        record->Teb = nullptr;
        // The release store pairs with readers' loads of ThreadFinished, which then see ExitCode
        // and the times written above.
        record->ThreadFinished.store(true, std::memory_order_release);
    }
    HANDLE ownHandle = record->ThreadHandle;
    HANDLE threadEvent = record->ThreadEvent;
    // Copied now because closing the thread handle below may free the record.
    Grave grave{record->HostThread, record->MemoryBlock, record->LdtSlot};
    // Compared before the handle is closed, while its value is still this thread's.
    bool mainGameThread = ownHandle == sMainGameThreadHandle;

    // Wakes the threads waiting on this thread's handle.
    Synchronisation_SignalThreadFinished(ownHandle);
    Synchronisation_CloseHandle(threadEvent);
    Threads_DetachCurrent();
    // The record may go with this last reference.
    Synchronisation_CloseHandle(ownHandle);
    if (mainGameThread)
        gMainGameThreadExited.store(true);

    // The signal stack lies inside the block the grave will free.
    host::Signals::RemoveAlternateStack();
    {
        std::lock_guard<std::mutex> guard(sGraveyardGuard);
        // Pushed last: the next creation or thread end joins this host thread before freeing its
        // stack.
        sGraveyard.push_back(grave);
    }
    host::Thread::ExitCurrent();
}

// The host thread's entry. It first waits for the guard the creator holds, so the record has been
// registered before the thread reads it.
void ThreadRun(void* argument)
{
    auto* record = static_cast<Qin_ThreadInfo*>(argument);
    bool ready;
    {
        // Taken after the creator registered the record.
        std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
        record->HostThreadId = host::Thread::CurrentId();
        Qin_TEB* teb = record->Teb;
        // The stack runs from just above the guard page up to the TEB.
        std::uintptr_t stackLow = reinterpret_cast<std::uintptr_t>(record->MemoryBlock) + kGuardSize;
        std::size_t stackSize = reinterpret_cast<std::uintptr_t>(teb) - stackLow;
        // Static TLS is built only if the TEB was prepared.
        ready = PrepareThreadEnvironmentBlock(record, teb, stackLow, stackSize) && Threads_BuildStaticTls(record);
        if (ready) {
            teb->LastErrorValue = 0;
            Qin_Int_GetCurrentTimeInFILETIME(&record->CreationTime);
            // A priority set before the host id was known is applied now.
            if (record->PriorityPending)
                ApplyNice(record);
        }
    }
    if (!ready) {
        Qin_Log(QIN_LOG_ERROR, "Thread 0x%x could not be prepared; its start routine does not run", record->ThreadId);
        // Does not return; the start routine never runs.
        FinishThread(record, kFailedStartExitCode);
    }
    // A termination requested before the thread ran ends it without any module hearing of it.
    Threads_EndIfTerminated();
    Notify(DLL_THREAD_ATTACH);
    // A thread created suspended stops here before its start routine.
    SuspendThreadIfNeeded();
    // Checked again: a thread terminated while suspended ends here.
    Threads_EndIfTerminated();
    // The start routine's return value becomes the exit code, and ExitThread sends
    // DLL_THREAD_DETACH.
    Qin_ExitThread(record->StartRoutine(record->Parameter));
}

// Returns a handle for the caller, or null with ERROR_NOT_ENOUGH_MEMORY. The record keeps its own
// handle (closed by FinishThread) and the caller gets a duplicate, so the object lives until both
// are closed.
HANDLE CreateEmulatedThread(LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended, SIZE_T stackReserve,
                            DWORD* threadId, bool runtimeService = false, DWORD visibleId = 0)
{
    // Frees ended threads' blocks first, which may make room for this one.
    ReapExitedThreads();
    SIZE_T blockSize = BlockSizeFor(stackReserve);
    void* block = VirtualMemory_AllocateInternal(blockSize);
    if (!block) {
        Qin_Log(QIN_LOG_ERROR, "No room in the low 2 GB for a thread with a stack of %u bytes", stackReserve);
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Running off the stack's end faults instead of writing into a neighbour.
    host::Memory::Protect(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block)), kGuardSize,
                          host::Memory::None);

    auto* record = new Qin_ThreadInfo;
    record->StartRoutine = start;
    record->Parameter = parameter;
    // Atomic increment: concurrent creations never share an id.
    record->ThreadId = sNextThreadId++;
    record->CreatedSuspended = suspended;
    record->RuntimeService = runtimeService;
    record->VisibleId = visibleId;
    // A suspended creation starts with count 1, so one ResumeThread lets it run.
    record->SuspendCount.store(suspended ? 1 : 0);
    record->MemoryBlock = block;
    record->Teb = TebOfBlock(block, blockSize);
    record->ThreadHandle = Synchronisation_CreateThreadObject(record);
    record->ThreadEvent = Synchronisation_CreateEvent(false, false, nullptr);
    HANDLE callerHandle = nullptr;
    Synchronisation_DuplicateHandle(record->ThreadHandle, &callerHandle);

    void* stack = static_cast<BYTE*>(block) + kGuardSize;
    SIZE_T stackSize = blockSize - kGuardSize - kTebBlockSize;
    bool started;
    {
        // ThreadRun takes this guard before reading the record, so it waits until registration is
        // complete.
        std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
        started = host::Thread::Start(stack, stackSize, ThreadRun, record, &record->HostThread);
        if (started)
            Threads_RegisterRecord(record);
    }
    // The host thread never ran: every handle and the block are released here, since no
    // FinishThread will run.
    if (!started) {
        Qin_Log(QIN_LOG_ERROR, "ERROR!! Task not created");
        record->ThreadFinished.store(true);
        Synchronisation_CloseHandle(record->ThreadEvent);
        Synchronisation_CloseHandle(callerHandle);
        Synchronisation_CloseHandle(record->ThreadHandle);
        VirtualMemory_FreeInternal(block);
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Only the first thread started with the main game routine is marked.
    if (reinterpret_cast<void*>(start) == sMainGameThreadRoutine.load() && !sMainGameThreadHandle)
        sMainGameThreadHandle = record->ThreadHandle;
    if (threadId)
        *threadId = record->ThreadId;
    return callerHandle;
}

// Runs `work` on the record of a thread handle (or of the calling thread's
// pseudo-handle) with the table and the records locked; `failed` when the
// handle names no thread, with ERROR_INVALID_HANDLE.
template <typename Result, typename Work>
Result WithThreadRecord(HANDLE thread, Result failed, Work work)
{
    // Locks the table before gThreadCreationGuard, the same order TerminateThread uses.
    HandleTableLock lock;
    Qin_ThreadInfo* record = Synchronisation_LookupThread(lock, thread);
    // Lookup failure returns failed untouched; WithThreadRecord does not set an error code itself.
    if (!record)
        return failed;
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    return work(record);
}


} // namespace

void Threads_InstallSuspendHandler()
{
    // Without the handler, SuspendThread and TerminateThread cannot stop another thread from
    // outside.
    if (!host::Signals::InstallSuspendHandler(OnSuspendSignal))
        Qin_Log(QIN_LOG_ERROR, "The thread suspension signal could not be installed");
}

void Threads_SetThreadNotifier(ThreadNotifier notifier)
{
    sThreadNotifier.store(notifier);
}

// A zero reserve keeps the current default.
void Threads_SetDefaultStackSize(SIZE_T reserve)
{
    if (reserve)
        sDefaultStackReserve.store(reserve);
}

// --- Creation and exit -----------------------------------------------------------

HANDLE WINAPI Qin_CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD flags, DWORD* threadId)
{
    // Only logs; the attributes have no effect.
    if (attributes)
        Qin_Log(QIN_LOG_WARNING, "CreateThread() ignores lpThreadAttributes");
    if (!start) {
        Qin_Log(QIN_LOG_WARNING, "CreateThread() without a start routine");
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // As on Windows, the size is what the stack commits; it reserves at
    // least the executable's default unless the size is the reservation.
    SIZE_T reserve = flags & STACK_SIZE_PARAM_IS_A_RESERVATION
                         ? stackSize
                         : std::max<SIZE_T>(stackSize, sDefaultStackReserve.load());
    // Example: a zero size with the reservation flag takes the default reservation.
    if (reserve == 0)
        reserve = sDefaultStackReserve.load();
    if (reserve > kLargestStack) {
        Qin_Log(QIN_LOG_WARNING, "CreateThread() asked for a stack of %u bytes", reserve);
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Example: a 0x12345 reservation becomes 0x20000 when kMinimumStack is smaller.
    reserve = RoundUp(std::max(reserve, host::Thread::kMinimumStack), kAllocationGranularity);
    return CreateEmulatedThread(start, parameter, (flags & CREATE_SUSPENDED) != 0, reserve, threadId);
}

// Marked as a runtime service, which TerminateThread refuses to end. The size is a reservation
// rounded to 64 KiB, and the thread starts running at once.
HANDLE Threads_CreateInternal(LPTHREAD_START_ROUTINE start, LPVOID parameter, SIZE_T stackSize, DWORD visibleId)
{
    SIZE_T reserve = RoundUp(std::max(stackSize, host::Thread::kMinimumStack), kAllocationGranularity);
    return CreateEmulatedThread(start, parameter, false, reserve, nullptr, true, visibleId);
}

void WINAPI Qin_ExitThread(DWORD exitCode)
{
    Qin_ThreadInfo* record = Threads_CurrentRecord();
    // Only the host thread exits: no detach notification and no recorded end.
    if (!record || record->ThreadId == 1) {
        Qin_Log(QIN_LOG_ERROR, "ExitThread(%u) on a thread the runtime did not create", exitCode);
        host::Thread::ExitCurrent();
    }
    // Asked to terminate meanwhile: it ends with that code, and no module
    // hears of it.
    Threads_EndIfTerminated();
    Notify(DLL_THREAD_DETACH);
    FinishThread(record, exitCode);
}

// The module handle is ignored: no library is freed.
void WINAPI Qin_FreeLibraryAndExitThread(HMODULE, DWORD exitCode)
{
    Qin_ExitThread(exitCode);
}

void Threads_EndIfTerminated()
{
    // Runs on the calling thread: a pending termination ends it here with the code TerminateThread
    // stored.
    Qin_ThreadInfo* record = Threads_CurrentRecord();
    if (record && record->TerminateRequested.load(std::memory_order_acquire))
        FinishThread(record, record->TerminateExitCode);
}

extern "C" void Threads_EndTerminatedThread()
{
    // Entered from Threads_TerminatedEntry on the terminated thread itself, which therefore has a
    // record.
    Qin_ThreadInfo* record = Threads_CurrentRecord();
    FinishThread(record, record->TerminateExitCode);
}

// Unlike ExitThread, no module hears of the thread's end.
BOOL WINAPI Qin_TerminateThread(HANDLE thread, DWORD exitCode)
{
    // Compared with the target: a thread terminating itself finishes at once.
    Qin_ThreadInfo* self = Threads_CurrentRecord();
    ObjectRef<ThreadObject> target;
    {
        HandleTableLock lock;
        ThreadObject* object = Handle_Lookup<ThreadObject>(lock, thread);
        if (!object) {
            lock.Unlock();
            Qin_Log(QIN_LOG_WARNING, "TerminateThread(%p), which is no thread handle", thread);
            return FALSE_;
        }
        Qin_ThreadInfo* record = object->record;
        // Runtime threads are refused with ERROR_ACCESS_DENIED.
        if (record->RuntimeService) {
            lock.Unlock();
            return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                            "TerminateThread() of thread 0x%x refused: it is the runtime's own", record->ThreadId);
        }
        // Ending an already finished thread succeeds and changes nothing.
        if (record->ThreadFinished.load())
            return TRUE_;
        Qin_Log(QIN_LOG_DEBUG, "TerminateThread( thread 0x%x, code %u )", record->ThreadId, exitCode);
        if (record != self) {
            std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
            // When several calls race, the first call's exit code is the one kept.
            if (!record->TerminateRequested.load()) {
                record->TerminateExitCode = exitCode;
                record->TerminateRequested.store(true, std::memory_order_release);
            }
            // A terminable wait ends at once with WAIT_ENDED_BY_TERMINATION; other waits run to
            // their end.
            if (record->ActiveWait && record->ActiveWait->Terminable)
                Synchronisation_CompleteWait(lock, record->ActiveWait, WAIT_ENDED_BY_TERMINATION);
            // The reference is taken under the table lock, so the object outlives the lock, and
            // Adopt hands it to target.
            Handle_AddReference(lock, object);
            target = ObjectRef<ThreadObject>::Adopt(object);
        }
    }
    // target stays empty only for the calling thread, which ends here, after the lock has been
    // released.
    if (!target)
        FinishThread(self, exitCode);

    Qin_ThreadInfo* record = target->record;
    // A suspended thread is let go: it ends instead of running on.
    record->SuspendCount.store(0, std::memory_order_release);
    host::WaitWord::WakeAll(record->SuspendCount);
    PressTermination(std::move(target));
    return TRUE_;
}

// The access and inherit arguments are ignored. A thread without a thread object fails with
// ERROR_INVALID_PARAMETER.
HANDLE WINAPI Qin_OpenThread(DWORD, BOOL, DWORD threadId)
{
    HandleTableLock lock;
    Qin_ThreadInfo* record = Threads_FindRecord(threadId);
    if (!record || !record->Object) {
        lock.Unlock();
        return Qin_Fail(HANDLE{}, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "OpenThread(%u): no such thread",
                        threadId);
    }
    return Handle_Insert(lock, record->Object);
}

// --- Suspension -----------------------------------------------------------------------

void Threads_ParkCurrent()
{
    if (Qin_ThreadInfo* record = Threads_CurrentRecord())
        Park(record);
}

// Returns the previous count, or 0xFFFFFFFF on failure. The signal goes out only on the 0 to 1
// step of a thread that is running and has not finished; the calling thread parks directly.
DWORD WINAPI Qin_SuspendThread(HANDLE thread)
{
    ObjectRef<ThreadObject> object = Handle_Get<ThreadObject>(thread);
    if (!object)
        return 0xFFFFFFFF;
    Qin_ThreadInfo* record = object->record;
    bool self = record == Threads_CurrentRecord();
    std::int32_t previous;
    bool signalled = false;
    {
        std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
        previous = record->SuspendCount.load();
        // At MAXIMUM_SUSPEND_COUNT nothing changes and the call fails with ERROR_SIGNAL_REFRAINED.
        if (previous < static_cast<std::int32_t>(MAXIMUM_SUSPEND_COUNT)) {
            record->SuspendCount.store(previous + 1);
            if (!self && previous == 0 && record->HostThreadId && !record->ThreadFinished.load()) {
                record->SuspendState.store(SuspendRequested);
                signalled = host::Signals::SendSuspend(record->HostThreadId);
            }
        }
    }
    if (previous >= static_cast<std::int32_t>(MAXIMUM_SUSPEND_COUNT)) {
        Qin_Log(QIN_LOG_WARNING, "SuspendThread() beyond the largest suspend count");
        Qin_SetLastError(ERROR_SIGNAL_REFRAINED);
        return 0xFFFFFFFF;
    }
    if (self)
        Park(record);
    else if (signalled)
        PressSuspension(record);
    return static_cast<DWORD>(previous);
}

// Returns the previous count: 0 means the thread was not suspended. Only the step from 1 to 0
// withdraws a pending request and wakes a parked thread.
DWORD WINAPI Qin_ResumeThread(HANDLE thread)
{
    return WithThreadRecord(thread, DWORD{0xFFFFFFFF}, [](Qin_ThreadInfo* record) {
        std::int32_t previous = record->SuspendCount.load();
        if (previous > 0) {
            record->SuspendCount.store(previous - 1, std::memory_order_release);
            if (previous == 1) {
                int expected = SuspendRequested;
                // A request the thread never acted on is withdrawn, so PressSuspension stops and
                // the thread does not park.
                record->SuspendState.compare_exchange_strong(expected, SuspendNone);
                host::WaitWord::WakeAll(record->SuspendCount);
            }
        }
        return static_cast<DWORD>(previous);
    });
}

// --- Priorities, exit codes, times and registers ------------------------------------

BOOL WINAPI Qin_SetThreadPriority(HANDLE thread, int priority)
{
    const PriorityLevel* level = std::find_if(std::begin(kPriorityLevels), std::end(kPriorityLevels),
                                              [priority](const PriorityLevel& l) { return l.windows == priority; });
    if (level == std::end(kPriorityLevels)) {
        Qin_Log(QIN_LOG_WARNING, "Unknown thread priority given! %d", priority);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // A finished thread keeps the value but nothing is applied; one without a host thread yet gets
    // it in ThreadRun.
    return WithThreadRecord(thread, FALSE_, [&](Qin_ThreadInfo* record) {
        record->Priority = priority;
        record->AppliedNice = level->nice;
        if (record->ThreadFinished.load())
            return TRUE_;
        if (!record->HostThreadId)
            record->PriorityPending = true;
        else
            ApplyNice(record);
        return TRUE_;
    });
}

// Without a host thread, or after the end, the stored value is returned.
int WINAPI Qin_GetThreadPriority(HANDLE thread)
{
    return WithThreadRecord(thread, THREAD_PRIORITY_ERROR_RETURN, [](Qin_ThreadInfo* record) {
        if (!record->HostThreadId || record->ThreadFinished.load())
            return record->Priority;
        int nice = 0;
        if (!host::Thread::GetNice(record->HostThreadId, &nice)) {
            Qin_Log(QIN_LOG_WARNING, "The host gave no priority for thread 0x%x", record->ThreadId);
            Qin_SetLastError(ERROR_INVALID_HANDLE);
            return THREAD_PRIORITY_ERROR_RETURN;
        }
        if (nice == record->AppliedNice)
            return record->Priority;
        // Changed on the host's side, or never taken: the nearest level.
        const PriorityLevel* nearest =
            std::min_element(std::begin(kPriorityLevels), std::end(kPriorityLevels),
                             [nice](const PriorityLevel& a, const PriorityLevel& b) {
                                 return std::abs(a.nice - nice) < std::abs(b.nice - nice);
                             });
        return nearest->windows;
    });
}

BOOL WINAPI Qin_GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    if (!exitCode)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetExitCodeThread without a place for the answer");
    return WithThreadRecord(thread, FALSE_, [&](Qin_ThreadInfo* record) {
        *exitCode = record->ThreadFinished.load() ? record->ExitCode : STILL_ACTIVE;
        return TRUE_;
    });
}

BOOL WINAPI Qin_GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user)
{
    if (!creation || !exit || !kernel || !user)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetThreadTimes without a place for the answer");
    // The exit time is written only for a finished thread. A thread with no host id yet reports
    // zero CPU times.
    return WithThreadRecord(thread, FALSE_, [&](Qin_ThreadInfo* record) {
        *creation = record->CreationTime;
        if (record->ThreadFinished.load()) {
            *exit = record->ExitTime;
            *kernel = record->KernelTime;
            *user = record->UserTime;
            return TRUE_;
        }
        std::uint64_t userTime = 0, kernelTime = 0;
        if (record->HostThreadId && !host::Thread::CpuTimes(record->HostThreadId, &userTime, &kernelTime)) {
            Qin_Log(QIN_LOG_WARNING, "The host gave no CPU times for thread 0x%x", record->ThreadId);
            Qin_SetLastError(ERROR_GEN_FAILURE);
            return FALSE_;
        }
        *kernel = Qin_Int_FileTimeFromValue(kernelTime);
        *user = Qin_Int_FileTimeFromValue(userTime);
        return TRUE_;
    });
}

// Succeeds only while the thread is parked in Windows code with its registers saved; otherwise it
// fails with ERROR_GEN_FAILURE. Only the integer, control and segment registers are copied.
BOOL WINAPI Qin_GetThreadContext(HANDLE thread, CONTEXT* context)
{
    if (!context)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetThreadContext without a place for the answer");
    return WithThreadRecord(thread, FALSE_, [&](Qin_ThreadInfo* record) {
        if (!record->HasParkedRegisters.load()) {
            Qin_Log(QIN_LOG_WARNING, "GetThreadContext() of thread 0x%x, which is not stopped in Windows code",
                    record->ThreadId);
            Qin_SetLastError(ERROR_GEN_FAILURE);
            return FALSE_;
        }
        const host::RegisterSnapshot& r = record->ParkedRegisters;
        context->Eax = r.eax;
        context->Ebx = r.ebx;
        context->Ecx = r.ecx;
        context->Edx = r.edx;
        context->Esi = r.esi;
        context->Edi = r.edi;
        context->Ebp = r.ebp;
        context->Esp = r.esp;
        context->Eip = r.eip;
        context->EFlags = r.eflags;
        context->SegCs = r.cs;
        context->SegDs = r.ds;
        context->SegEs = r.es;
        context->SegFs = r.fs;
        context->SegGs = r.gs;
        context->SegSs = r.ss;
        return TRUE_;
    });
}

// --- APCs and Sleep --------------------------------------------------------------------

bool Synchronisation_QueueAPC(HandleTableLock& lock, HANDLE thread, const ApcItem& item)
{
    KernelObject* object = Handle_Find(lock, thread);
    if (!object || object->Type() != HandleThread)
        return false;
    Qin_ThreadInfo* record = static_cast<ThreadObject*>(object)->record;
    if (record->ThreadFinished.load())
        return false;
    Threads_QueueAPC(record, item);
    return true;
}

// Only an alertable wait ends, with WAIT_IO_COMPLETION; otherwise the APC waits for the thread's
// next alertable wait.
void Synchronisation_WakeAlertable(HandleTableLock& lock, Qin_ThreadInfo* record)
{
    if (record && record->ActiveWait && record->ActiveWait->Alertable)
        Synchronisation_CompleteWait(lock, record->ActiveWait, WAIT_IO_COMPLETION);
}

// Appends at the tail, so APCs run in the order they were queued.
void Threads_QueueAPC(Qin_ThreadInfo* record, const ApcItem& item)
{
    auto* queued = new ApcItem(item);
    queued->next = nullptr;
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    if (record->ApcTail)
        record->ApcTail->next = queued;
    else
        record->ApcHead = queued;
    record->ApcTail = queued;
}

bool Threads_HasQueuedAPCs(Qin_ThreadInfo* record)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    return record->ApcHead != nullptr;
}

// Returns 1 on success and 0 on failure. An unknown handle fails without an error code being set
// here.
DWORD WINAPI Qin_QueueUserAPC(PAPCFUNC routine, HANDLE thread, ULONG_PTR data)
{
    if (!routine) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HandleTableLock lock;
    Qin_ThreadInfo* record = Synchronisation_LookupThread(lock, thread);
    if (!record)
        return 0;
    if (!Synchronisation_QueueAPC(lock, thread,
                                  ApcItem{ApcItem::User, data, reinterpret_cast<void*>(routine), 0, 0, nullptr})) {
        Qin_SetLastError(ERROR_GEN_FAILURE);
        return 0;
    }
    Synchronisation_WakeAlertable(lock, record);
    return 1;
}

// The 64-bit due time is split into its low and high halves, which the timer routine receives as
// its two DWORD arguments.
void QueueTimerAPC(PTIMERAPCROUTINE routine, HANDLE thread, LPVOID argument, ULONGLONG dueTime)
{
    HandleTableLock lock;
    Synchronisation_QueueAPC(lock, thread,
                     ApcItem{ApcItem::Timer, reinterpret_cast<DWORD_PTR>(argument), reinterpret_cast<void*>(routine),
                             static_cast<DWORD>(dueTime), static_cast<DWORD>(dueTime >> 32), nullptr});
}

// Internal and InternalHigh are passed to the completion routine as its first two arguments.
void QueueFileIOAPC(LPOVERLAPPED_COMPLETION_ROUTINE routine, HANDLE thread, OVERLAPPED* overlapped)
{
    HandleTableLock lock;
    Synchronisation_QueueAPC(lock, thread,
                     ApcItem{ApcItem::FileIO, reinterpret_cast<DWORD_PTR>(overlapped), reinterpret_cast<void*>(routine),
                             static_cast<DWORD>(overlapped->Internal), static_cast<DWORD>(overlapped->InternalHigh),
                             nullptr});
}

// Each item is unlinked under the guard, but its routine runs without it, so a routine may queue
// further APCs; the loop runs those too. Returns whether any routine ran.
bool ProcessAPCQueue()
{
    Qin_ThreadInfo* record = Threads_CurrentRecord();
    if (!record)
        return false;
    bool ran = false;
    for (;;) {
        ApcItem* item;
        {
            std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
            item = record->ApcHead;
            if (!item)
                break;
            record->ApcHead = item->next;
            if (!record->ApcHead)
                record->ApcTail = nullptr;
        }
        switch (item->kind) {
        case ApcItem::Timer:
            reinterpret_cast<PTIMERAPCROUTINE>(item->routine)(reinterpret_cast<LPVOID>(item->argument), item->word1,
                                                              item->word2);
            break;
        case ApcItem::User:
            reinterpret_cast<PAPCFUNC>(item->routine)(item->argument);
            break;
        case ApcItem::FileIO:
            reinterpret_cast<LPOVERLAPPED_COMPLETION_ROUTINE>(item->routine)(
                item->word1, item->word2, reinterpret_cast<OVERLAPPED*>(item->argument));
            break;
        default:
            Qin_Log(QIN_LOG_ERROR, "Unknown APC type; not calling anything!");
            break;
        }
        delete item;
        ran = true;
    }
    return ran;
}

// A wait on no objects that only times out; TerminateThread may end it early.
void WINAPI Qin_Sleep(DWORD milliseconds)
{
    Synchronisation_WaitForMultipleObjects(0, nullptr, milliseconds, FALSE_, FALSE_, 0, {.terminable = true});
}

DWORD WINAPI Qin_SleepEx(DWORD milliseconds, BOOL alertable)
{
    DWORD result =
        Synchronisation_WaitForMultipleObjects(0, nullptr, milliseconds, FALSE_, alertable, 0, {.terminable = true});
    // Any other result, including a timeout, becomes 0.
    return result == WAIT_IO_COMPLETION ? WAIT_IO_COMPLETION : 0;
}

// --- Handles and the process ------------------------------------------------------------

BOOL WINAPI Qin_GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask)
{
    if (!processMask || !systemMask)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetProcessAffinityMask without a place for the answer");
    // Only the current-process pseudo-handle is accepted; both masks get the same value.
    if (process != kCurrentProcessPseudoHandle) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    *processMask = *systemMask = Threads_ProcessorMask();
    return TRUE_;
}

HANDLE WINAPI Qin_OpenProcess(DWORD, BOOL, DWORD)
{
    // Always null, whatever id is asked for.
    return nullptr;
}

BOOL WINAPI Qin_GetExitCodeProcess(HANDLE, DWORD*)
{
    // Always FALSE; the output is never written.
    return FALSE_;
}

DWORD WINAPI Qin_SetThreadExecutionState(DWORD)
{
    return 0;
}

BOOL WINAPI Qin_SetPriorityClass(HANDLE, DWORD)
{
    return FALSE_;
}

BOOL WINAPI Qin_SetProcessAffinityMask(HANDLE, DWORD_PTR)
{
    // Reports success but changes nothing.
    return TRUE_;
}

BOOL WINAPI Qin_GetThreadSelectorEntry(HANDLE, DWORD, LPVOID)
{
    return FALSE_;
}

DWORD WINAPI Qin_GetProcessVersion(DWORD)
{
    return 0x500;
}

BOOL WINAPI Qin_SetNamedPipeHandleState(HANDLE, DWORD*, DWORD*, DWORD*)
{
    return FALSE_;
}

HANDLE WINAPI Qin_CreateNamedPipeA(LPCSTR, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPSECURITY_ATTRIBUTES)
{
    // Both named-pipe creations return INVALID_HANDLE_VALUE.
    return INVALID_HANDLE_VALUE;
}

HANDLE WINAPI Qin_CreateNamedPipeW(LPCWSTR, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPSECURITY_ATTRIBUTES)
{
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI Qin_ConnectNamedPipe(HANDLE, OVERLAPPED*)
{
    return FALSE_;
}

BOOL WINAPI Qin_WaitNamedPipeA(LPCSTR, DWORD)
{
    return FALSE_;
}

BOOL WINAPI Qin_WaitNamedPipeW(LPCWSTR, DWORD)
{
    return FALSE_;
}
