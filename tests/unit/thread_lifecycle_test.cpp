// Thread creation and exit, suspension, priorities, exit codes, APCs and
// Sleep.
#include "common/winerror.h"
#include "host/memory.h"
#include "host/thread.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationInternal.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threadRecord.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

class ThreadLifecycle : public ::testing::Test {
protected:
    // The thread runtime is brought up once for the whole suite.
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
};

// One notifier call: the reason and the id of the thread it ran on.
struct Notification {
    DWORD reason;
    DWORD threadId;
};
// Notifications arrive on emulated threads while the main thread reads them, so the vector is
// guarded.
std::mutex gNotificationsGuard;
std::vector<Notification> gNotifications;

// Installed as the runtime's thread notifier; the id recorded is that of the thread running the
// notification.
void RecordNotification(DWORD reason)
{
    std::lock_guard<std::mutex> guard(gNotificationsGuard);
    gNotifications.push_back({reason, Qin_GetCurrentThreadId()});
}

// Copies one thread's reasons in arrival order under the lock, so a test compares a snapshot while
// threads may still append.
std::vector<DWORD> NotificationsOf(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(gNotificationsGuard);
    std::vector<DWORD> reasons;
    for (const Notification& n : gNotifications)
        if (n.threadId == threadId)
            reasons.push_back(n.reason);
    return reasons;
}

TEST_F(ThreadLifecycle, CreatedSuspendedThreadIsAttachedThenWaitsForResume)
{
    // Installed before the thread is made so its attach is seen, and removed at the end so later
    // tests record nothing.
    Threads_SetThreadNotifier(RecordNotification);
    std::atomic<bool> started{false};
    DWORD id = 0;
    HANDLE thread = StartEmulatedThread(
        [&] {
            started = true;
            return DWORD{5};
        },
        CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    // The attach is recorded although the thread never got to run its routine.
    EXPECT_TRUE(WaitUntil([&] { return NotificationsOf(id) == std::vector<DWORD>{DLL_THREAD_ATTACH}; }))
        << "attach notifications run before the thread parks";
    // 50 ms would be ample for a running thread to set started; it must stay false.
    Qin_Sleep(50);
    EXPECT_FALSE(started.load());
    DWORD code = 0;
    EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code));
    // A made but never resumed thread reports STILL_ACTIVE.
    EXPECT_EQ(code, STILL_ACTIVE);

    // Resume returns the count before the decrement: 1, from CREATE_SUSPENDED.
    EXPECT_EQ(Qin_ResumeThread(thread), 1u);
    ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(started.load());
    EXPECT_EQ(Qin_WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "a finished thread stays signalled";
    EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 5u);
    // A finished thread's suspend count is 0.
    EXPECT_EQ(Qin_ResumeThread(thread), 0u);
    // The detach follows the attach once the routine returns.
    EXPECT_EQ(NotificationsOf(id), (std::vector<DWORD>{DLL_THREAD_ATTACH, DLL_THREAD_DETACH}));
    Threads_SetThreadNotifier(nullptr);
    CloseKernelHandle(thread);
}

TEST_F(ThreadLifecycle, StackSizeFollowsTheDefaultReserveAndTheCallersRequest)
{
    struct Case {
        SIZE_T requested;
        DWORD flags;
        SIZE_T atLeast, atMost;
    };
    // A 2 MiB default reserve for these cases; 1 MiB is restored after them.
    Threads_SetDefaultStackSize(2u << 20);
    // Without the flag the request is a commit: the stack is the larger of it and the default
    // reserve. With the flag it is the reserve itself, raised to 64 KiB, and 200 KiB may come out
    // as up to 256 KiB.
    const Case cases[] = {
        {0, 0, 2u << 20, 2u << 20},                       // the executable's reserve
        {4096, 0, 2u << 20, 2u << 20},                    // a commit size never shrinks the reserve
        {3u << 20, 0, 3u << 20, 3u << 20},                // nor caps a larger one
        {4096, STACK_SIZE_PARAM_IS_A_RESERVATION, 64 * 1024, 64 * 1024}, // the host's minimum
        {200 * 1024, STACK_SIZE_PARAM_IS_A_RESERVATION, 200 * 1024, 256 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " flags " << c.flags);
        SIZE_T size = 0;
        // Non-null security attributes are passed to show they do not stop creation.
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE_};
        HANDLE thread = Qin_CreateThread(
            &attributes, c.requested,
            [](LPVOID out) WINAPI -> DWORD {
                *static_cast<SIZE_T*>(out) = ReadFs(0x04) - ReadFs(0x08);
                return 0;
            },
            &size, c.flags, nullptr);
        ASSERT_NE(thread, nullptr) << "security attributes are ignored, not refused";
        ASSERT_TRUE(JoinEmulatedThread(thread));
        EXPECT_GE(size, c.atLeast);
        // The size is base minus limit as the thread saw them through FS; up to 0x10000 bytes
        // above atMost are allowed.
        EXPECT_LE(size, c.atMost + 0x10000);
    }
    Threads_SetDefaultStackSize(1u << 20);
    Qin_SetLastError(0);
    // A null start routine is refused.
    EXPECT_EQ(Qin_CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

// A separate function, so ExitThread is called one frame below the start routine.
void ExitFromDeepInside(DWORD code)
{
    Qin_ExitThread(code);
}

TEST_F(ThreadLifecycle, ExitThreadEndsTheThreadWhereverItIsCalled)
{
    std::atomic<bool> afterExit{false};
    HANDLE thread = StartEmulatedThread([&] {
        // ExitThread ends the thread here: code 7 replaces the routine's return of 1, and
        // afterExit stays false.
        ExitFromDeepInside(7);
        afterExit = true;
        return DWORD{1};
    });
    ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(afterExit.load());
    CloseKernelHandle(thread);
}

// Windows code in the low 2 GB: counts [arg] up, copies fs:[0x18] to
// [arg+8], until [arg+4] is set; then returns 0.
constexpr BYTE kCountingLoop[] = {
    0x8B, 0x44, 0x24, 0x04,                   // mov eax, [esp+4]
    0xF0, 0xFF, 0x00,                         // loop: lock inc dword [eax]
    0x64, 0x8B, 0x0D, 0x18, 0x00, 0x00, 0x00, // mov ecx, fs:[0x18]
    0x89, 0x48, 0x08,                         // mov [eax+8], ecx
    0x83, 0x78, 0x04, 0x00,                   // cmp dword [eax+4], 0
    0x74, 0xED,                               // je loop
    0x31, 0xC0,                               // xor eax, eax
    0xC2, 0x04, 0x00,                         // ret 4
};

// Mirrors the loop's argument: count at [arg], stop at [arg+4], teb at [arg+8]. Volatile because
// the Windows code changes them behind the compiler.
struct LoopState {
    volatile LONG count;
    volatile LONG stop;
    volatile DWORD teb;
};

TEST_F(ThreadLifecycle, SuspensionStopsWindowsCodeAtOnceAndCountsNest)
{
    auto* code = static_cast<BYTE*>(VirtualMemory_AllocateInternal(0x10000));
    ASSERT_NE(code, nullptr);
    std::memcpy(code, kCountingLoop, sizeof kCountingLoop);
    auto codeAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code));
    // Made readable and executable only after the bytes were copied in.
    ASSERT_TRUE(host::Memory::Protect(codeAddress, 0x10000, host::Memory::Read | host::Memory::Execute));
    LoopState state{};
    DWORD id = 0;
    // The code itself is the start routine; &state is its argument, read from [esp+4].
    HANDLE thread = Qin_CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(code), &state, 0, &id);
    ASSERT_NE(thread, nullptr);
    // A count past 1000 shows the code is running before it is suspended.
    ASSERT_TRUE(WaitUntil([&] { return state.count > 1000; }));

    // Suspend returns the count before the increment: 0, then 1. The thread must already be
    // stopped when the first call returns.
    EXPECT_EQ(Qin_SuspendThread(thread), 0u);
    EXPECT_EQ(Qin_SuspendThread(thread), 1u);
    LONG stoppedAt = state.count;
    Qin_Sleep(50);
    EXPECT_EQ(state.count, stoppedAt) << "a suspended thread runs no further";

    // Registers are readable only while the thread is suspended.
    CONTEXT context{};
    ASSERT_TRUE(Qin_GetThreadContext(thread, &context));
    // Eip lies within the loop's bytes, and Eax still holds &state from the loop's first
    // instruction.
    EXPECT_GE(context.Eip, codeAddress);
    EXPECT_LT(context.Eip, codeAddress + sizeof kCountingLoop);
    EXPECT_EQ(context.Eax, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&state)));
    // Low selector bits of 7 mean the local descriptor table at privilege level 3.
    EXPECT_EQ(context.SegFs & 7u, 7u) << "FS holds the thread's descriptor-table selector";

    // Only the second resume, taking the count from 1 to 0, lets the loop run again.
    EXPECT_EQ(Qin_ResumeThread(thread), 2u);
    Qin_Sleep(30);
    EXPECT_EQ(state.count, stoppedAt) << "still suspended once";
    EXPECT_EQ(Qin_ResumeThread(thread), 1u);
    EXPECT_TRUE(WaitUntil([&] { return state.count > stoppedAt + 1000; }));
    EXPECT_FALSE(Qin_GetThreadContext(thread, &context)) << "a running thread has no stopped registers";

    // The loop kept reading its own TEB through FS across the signal.
    auto* teb = reinterpret_cast<const DWORD*>(static_cast<std::uintptr_t>(state.teb));
    // state.teb was last written by the loop from FS:0x18; that TEB's self field and its thread id
    // at 0x24 show FS still pointed at this thread's TEB after resuming.
    EXPECT_EQ(teb[0x18 / 4], state.teb);
    EXPECT_EQ(teb[0x24 / 4], id);

    // A nonzero stop lets the loop's je fall through to return 0, so the thread ends.
    state.stop = 1;
    ASSERT_TRUE(JoinEmulatedThread(thread));
    VirtualMemory_FreeInternal(code);
}

// Windows code in the low 2 GB that calls into the runtime in a loop,
// counting [arg] up: a thread of it is mostly inside the runtime.
constexpr BYTE kCallingLoop[] = {
    0x8B, 0x74, 0x24, 0x04, // mov esi, [esp+4]
    0xF0, 0xFF, 0x06,       // loop: lock inc dword [esi]
    0xB8, 0, 0, 0, 0,       // mov eax, function (patched)
    0xFF, 0xD0,             // call eax
    0xEB, 0xF4,             // jmp loop
};

// Copies machine code into executable memory of the low 2 GB.
BYTE* PlaceCode(const BYTE* code, size_t size)
{
    // The same 0x10000 bytes as the suspension test uses.
    auto* place = static_cast<BYTE*>(VirtualMemory_AllocateInternal(0x10000));
    if (!place)
        return nullptr;
    std::memcpy(place, code, size);
    auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(place));
    // EXPECT, not ASSERT, since the function returns a pointer.
    EXPECT_TRUE(host::Memory::Protect(address, 0x10000, host::Memory::Read | host::Memory::Execute));
    return place;
}

TEST_F(ThreadLifecycle, TerminateThreadStopsWindowsCodeWhereverItRuns)
{
    Threads_SetThreadNotifier(RecordNotification);
    // Copies kCallingLoop and writes the function's 32-bit address into the mov eax operand at
    // byte 8, after the 4-byte mov esi and the 3-byte lock inc.
    auto callingLoop = [](auto function) {
        std::array<BYTE, sizeof kCallingLoop> code;
        std::memcpy(code.data(), kCallingLoop, sizeof kCallingLoop);
        auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(function));
        std::memcpy(code.data() + 8, &address, 4);
        return code;
    };
    // A thread the signal finds inside the runtime is asked again until it
    // is back in its own code; SwitchToThread is a safe point itself.
    const auto callingShort = callingLoop(&Qin_GetLastError);
    // Each call yields in the runtime, so the thread is mostly inside the runtime at a safe point.
    const auto yielding = callingLoop(&Qin_SwitchToThread);
    struct Case {
        const char* name;
        const BYTE* code;
        size_t size;
        DWORD exitCode;
    };
    // Each case ends with its own exit code, so a mixed-up result shows.
    const Case cases[] = {
        {"spinning in its own code", kCountingLoop, sizeof kCountingLoop, 21},
        {"calling into the runtime", callingShort.data(), callingShort.size(), 22},
        {"yielding in a loop", yielding.data(), yielding.size(), 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE* code = PlaceCode(c.code, c.size);
        ASSERT_NE(code, nullptr);
        LoopState state{};
        DWORD id = 0;
        HANDLE thread = Qin_CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(code), &state, 0, &id);
        ASSERT_NE(thread, nullptr);
        // Over 100 rounds show the thread is in its loop before it is terminated.
        ASSERT_TRUE(WaitUntil([&] { return state.count > 100; }));
        EXPECT_TRUE(Qin_TerminateThread(thread, c.exitCode));
        ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
        LONG stoppedAt = state.count;
        Qin_Sleep(30);
        // The count stays frozen once the handle is signalled.
        EXPECT_EQ(state.count, stoppedAt) << "the thread runs no further";
        // Named apart from code, which here holds the placed machine code.
        DWORD code_ = 0;
        EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code_));
        EXPECT_EQ(code_, c.exitCode);
        // Only the attach: a terminated thread sends no detach.
        EXPECT_EQ(NotificationsOf(id), std::vector<DWORD>{DLL_THREAD_ATTACH}) << "no module hears of its end";
        CloseKernelHandle(thread);
        VirtualMemory_FreeInternal(code);
    }
    Threads_SetThreadNotifier(nullptr);
}

TEST_F(ThreadLifecycle, TerminateThreadEndsAGameWaitAndAbandonsTheThreadsMutexes)
{
    HANDLE mutex = Synchronisation_CreateMutex(false, nullptr);
    std::atomic<bool> holding{false}, wentOn{false};
    HANDLE thread = StartEmulatedThread([&] {
        Qin_WaitForSingleObject(mutex, INFINITE);
        holding = true;
        // Nothing ever ends this sleep except the termination.
        Qin_Sleep(INFINITE);
        wentOn = true;
        return DWORD{1};
    });
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    // 20 ms lets the thread get into its sleep.
    Qin_Sleep(20);
    EXPECT_TRUE(Qin_TerminateThread(thread, 31));
    ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 31u);
    EXPECT_FALSE(wentOn.load());
    // The mutex was held by the terminated thread, so the next wait gets it as abandoned and owns
    // it, hence the release.
    EXPECT_EQ(Qin_WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(Qin_ReleaseMutex(mutex));
    // Terminating an ended thread still succeeds, but the first exit code stays.
    EXPECT_TRUE(Qin_TerminateThread(thread, 99)) << "an ended thread";
    EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 31u) << "keeps its first code";
    CloseKernelHandle(thread);
    CloseKernelHandle(mutex);
}

TEST_F(ThreadLifecycle, TerminatedThreadThatNeverRanEndsWithoutItsStartRoutine)
{
    std::atomic<bool> ran{false};
    HANDLE thread = StartEmulatedThread(
        [&] {
            ran = true;
            return DWORD{1};
        },
        CREATE_SUSPENDED);
    // The thread stays suspended and never reaches its routine.
    Qin_Sleep(20);
    EXPECT_TRUE(Qin_TerminateThread(thread, 32));
    ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 32u);
    EXPECT_FALSE(ran.load());
    CloseKernelHandle(thread);
}

// The runtime's own waits (here one a game never calls itself) are not cut
// short: the thread ends at its next safe point after the wait.
TEST_F(ThreadLifecycle, TerminationLeavesTheRuntimesOwnWaitsAlone)
{
    HANDLE event = Synchronisation_CreateEvent(false, false, nullptr);
    std::atomic<bool> inWait{false}, waitEnded{false};
    HANDLE thread = StartEmulatedThread([&] {
        inWait = true;
        // A runtime wait a game never calls itself; termination must not cut it short.
        Synchronisation_WaitForMultipleObjects(1, &event, INFINITE, FALSE_, FALSE_, 0);
        waitEnded = true;
        return DWORD{1};
    });
    ASSERT_TRUE(WaitUntil([&] { return inWait.load(); }));
    Qin_Sleep(20);
    EXPECT_TRUE(Qin_TerminateThread(thread, 33));
    // 100 ms passes without the thread ending: the termination waits for the wait to finish.
    EXPECT_EQ(Qin_WaitForSingleObject(thread, 100), WAIT_TIMEOUT);
    EXPECT_FALSE(waitEnded.load());
    // Setting the event ends the wait; the thread then runs the next line and ends at its next
    // safe point.
    Qin_SetEvent(event);
    ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(waitEnded.load());
    DWORD code = 0;
    EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 33u) << "ended with the code TerminateThread gave";
    CloseKernelHandle(thread);
    CloseKernelHandle(event);
}

TEST_F(ThreadLifecycle, TerminatingItselfAndWhatIsRefused)
{
    std::atomic<bool> wentOn{false};
    HANDLE thread = StartEmulatedThread([&] {
        // A thread terminating itself never returns from the call, so wentOn stays false.
        Qin_TerminateThread(Qin_GetCurrentThread(), 34);
        wentOn = true;
        return DWORD{1};
    });
    ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(Qin_GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 34u);
    EXPECT_FALSE(wentOn.load());
    CloseKernelHandle(thread);

    HANDLE event = Synchronisation_CreateEvent(false, false, nullptr);
    struct Refusal {
        const char* name;
        HANDLE handle;
        DWORD error;
    };
    // 0x12345 was never handed out, an event is no thread, and the main thread's own pseudo-handle
    // is refused with access denied rather than bad handle.
    const Refusal refusals[] = {
        {"no handle", reinterpret_cast<HANDLE>(0x12345), ERROR_INVALID_HANDLE},
        {"an event", event, ERROR_INVALID_HANDLE},
        {"the host's main thread", Qin_GetCurrentThread(), ERROR_ACCESS_DENIED},
    };
    for (const Refusal& r : refusals) {
        Qin_SetLastError(0);
        EXPECT_FALSE(Qin_TerminateThread(r.handle, 1)) << r.name;
        EXPECT_EQ(Qin_GetLastError(), r.error) << r.name;
    }
    CloseKernelHandle(event);
}

constexpr DWORD kThreadAllAccess = 0x1F03FF;

TEST_F(ThreadLifecycle, OpenThreadGivesAHandleToALiveOrEndedThread)
{
    HANDLE proceed = Synchronisation_CreateEvent(false, false, nullptr);
    DWORD id = 0;
    HANDLE thread = StartEmulatedThread(
        [&] {
            Qin_WaitForSingleObject(proceed, INFINITE);
            return DWORD{35};
        },
        0, &id);
    // Opening by id gives a new handle value to the same thread.
    HANDLE opened = Qin_OpenThread(kThreadAllAccess, FALSE_, id);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, thread);
    // The thread still waits for proceed, so its handle is not signalled.
    EXPECT_EQ(Qin_WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    Qin_SetEvent(proceed);
    ASSERT_EQ(Qin_WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
    // The thread has ended, but its object lives while thread and opened stay open, so opening by
    // id still works.
    HANDLE again = Qin_OpenThread(kThreadAllAccess, FALSE_, id);
    ASSERT_NE(again, nullptr) << "an ended thread whose object lives";
    DWORD code = 0;
    EXPECT_TRUE(Qin_GetExitCodeThread(again, &code));
    EXPECT_EQ(code, 35u);
    for (HANDLE h : {thread, opened, again, proceed})
        CloseKernelHandle(h);
    // The ending thread drops its own reference last of all.
    EXPECT_TRUE(WaitUntil([&] {
        // Retried, since the ended thread's own last reference may go after these handles close; a
        // handle got on an early try is closed again so it does not keep the object alive.
        Qin_SetLastError(0);
        HANDLE late = Qin_OpenThread(kThreadAllAccess, FALSE_, id);
        if (late)
            CloseKernelHandle(late);
        return !late && Qin_GetLastError() == ERROR_INVALID_PARAMETER;
    })) << "its object went with the last handle";
    // The main thread can be opened by its id as well.
    HANDLE self = Qin_OpenThread(kThreadAllAccess, FALSE_, Qin_GetCurrentThreadId());
    EXPECT_NE(self, nullptr);
    CloseKernelHandle(self);
}

TEST_F(ThreadLifecycle, ThreadSuspendedInsideAWaitParksWhenTheWaitEnds)
{
    HANDLE event = Synchronisation_CreateEvent(false, false, nullptr);
    std::atomic<bool> inWait{false}, afterWait{false};
    HANDLE thread = StartEmulatedThread([&] {
        inWait = true;
        DWORD result = Qin_WaitForSingleObject(event, INFINITE);
        afterWait = true;
        return result;
    });
    ASSERT_TRUE(WaitUntil([&] { return inWait.load(); }));
    // Blocked in the wait, as its record shows.
    ASSERT_TRUE(WaitUntil([&] {
        // The lookup and the read of ActiveWait both happen under the handle table lock.
        HandleTableLock lock;
        Qin_ThreadInfo* record = Synchronisation_LookupThread(lock, thread);
        // A non-null ActiveWait shows the thread is blocked in the wait.
        return record && record->ActiveWait != nullptr;
    }));
    // Suspended while blocked; the previous count is 0.
    EXPECT_EQ(Qin_SuspendThread(thread), 0u);
    // Set while the thread is suspended: the waiter takes the event but does not run on.
    Qin_SetEvent(event);
    Qin_Sleep(50);
    EXPECT_FALSE(afterWait.load());
    // The auto-reset event was taken by the parked waiter, so a zero-timeout wait times out.
    EXPECT_EQ(Qin_WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the parked waiter took the event";
    EXPECT_EQ(Qin_ResumeThread(thread), 1u);
    ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    Qin_GetExitCodeThread(thread, &code);
    // The routine returns the wait's result, so the exit code is WAIT_OBJECT_0.
    EXPECT_EQ(code, WAIT_OBJECT_0);
    EXPECT_TRUE(afterWait.load());
    CloseKernelHandle(thread);
    CloseKernelHandle(event);
}

TEST_F(ThreadLifecycle, SuspendingItselfBlocksUntilAnotherThreadResumes)
{
    std::atomic<int> stage{0};
    // Set to 99, so 0 below can only come from the suspend call.
    DWORD previous = 99;
    HANDLE thread = StartEmulatedThread([&] {
        stage = 1;
        // The thread stops inside this call; it returns 0, the previous count, only after another
        // thread resumes it.
        previous = Qin_SuspendThread(Qin_GetCurrentThread());
        stage = 2;
        return DWORD{0};
    });
    ASSERT_TRUE(WaitUntil([&] { return stage.load() == 1; }));
    Qin_Sleep(50);
    // Still at stage 1 after 50 ms: the thread has not come back from suspending itself.
    EXPECT_EQ(stage.load(), 1);
    EXPECT_EQ(Qin_ResumeThread(thread), 1u);
    ASSERT_TRUE(JoinEmulatedThread(thread));
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(previous, 0u);
}

TEST_F(ThreadLifecycle, ThreadFunctionsRefuseHandlesThatAreNoThreads)
{
    HANDLE event = Synchronisation_CreateEvent(true, false, nullptr);
    // An event, which is no thread, a value never handed out, and null.
    for (HANDLE handle : {event, reinterpret_cast<HANDLE>(0x12345), static_cast<HANDLE>(nullptr)}) {
        Qin_SetLastError(0);
        // Suspend and resume report failure as 0xFFFFFFFF.
        EXPECT_EQ(Qin_SuspendThread(handle), 0xFFFFFFFFu);
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(Qin_ResumeThread(handle), 0xFFFFFFFFu);
        DWORD code;
        EXPECT_FALSE(Qin_GetExitCodeThread(handle, &code));
        // Queueing an APC reports failure as 0.
        EXPECT_EQ(Qin_QueueUserAPC([](ULONG_PTR) WINAPI {}, handle, 0), 0u);
        EXPECT_FALSE(Qin_SetThreadPriority(handle, THREAD_PRIORITY_NORMAL));
        EXPECT_EQ(Qin_GetThreadPriority(handle), THREAD_PRIORITY_ERROR_RETURN);
    }
    CloseKernelHandle(event);
}

TEST_F(ThreadLifecycle, PrioritiesMapToHostLevelsAndUnknownOnesAreRefused)
{
    // Lowering is allowed to every host user, so each level runs on a
    // fresh thread.
    for (int level : {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_LOWEST,
                      THREAD_PRIORITY_IDLE})
        RunOnEmulatedThread([level] {
            EXPECT_TRUE(Qin_SetThreadPriority(Qin_GetCurrentThread(), level));
            EXPECT_EQ(Qin_GetThreadPriority(Qin_GetCurrentThread()), level);
        });
    RunOnEmulatedThread([] {
        Qin_SetLastError(0);
        // 3 is no level the runtime accepts; it is refused and the priority stays normal.
        EXPECT_FALSE(Qin_SetThreadPriority(Qin_GetCurrentThread(), 3));
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(Qin_GetThreadPriority(Qin_GetCurrentThread()), THREAD_PRIORITY_NORMAL);
        // Changed behind the runtime's back: the nearest level.
        ASSERT_EQ(host::Thread::SetNice(host::Thread::CurrentId(), 3), 0);
        // A host nice value set directly is read back as the nearest Windows level.
        EXPECT_EQ(Qin_GetThreadPriority(Qin_GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    });
}

TEST_F(ThreadLifecycle, PriorityOfASuspendedThreadIsAppliedWhenItStarts)
{
    std::atomic<int> seen{99};
    HANDLE thread = StartEmulatedThread(
        [&] {
            seen = Qin_GetThreadPriority(Qin_GetCurrentThread());
            return DWORD{0};
        },
        CREATE_SUSPENDED);
    // The priority is set before the thread has run and is the one it reads first after resuming.
    EXPECT_TRUE(Qin_SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(Qin_ResumeThread(thread), 1u);
    ASSERT_TRUE(JoinEmulatedThread(thread));
    EXPECT_EQ(seen.load(), THREAD_PRIORITY_LOWEST);
}

// Written by RecordApc on the target thread and read by the main thread after the join.
std::vector<int> gApcOrder;
DWORD gApcThread = 0;

void WINAPI RecordApc(ULONG_PTR value)
{
    gApcOrder.push_back(static_cast<int>(value));
    // Records which thread ran the APC, so the test can check it ran on its target.
    gApcThread = Qin_GetCurrentThreadId();
}

TEST_F(ThreadLifecycle, ApcsRunInQueueOrderOnlyInAnAlertableWaitOfTheirThread)
{
    gApcOrder.clear();
    HANDLE proceed = Synchronisation_CreateEvent(false, false, nullptr);
    std::atomic<bool> waiting{false};
    DWORD plainWait = 0, alertableSleep = 0, id = 0;
    std::vector<int> beforeAlertable;
    HANDLE thread = StartEmulatedThread(
        [&] {
            waiting = true;
            // A plain wait, so the queued APCs stay queued through it.
            plainWait = Qin_WaitForSingleObject(proceed, INFINITE);
            // Copied before the alertable sleep, so the test can show nothing ran earlier.
            beforeAlertable = gApcOrder;
            // The alertable sleep runs the three queued APCs and returns WAIT_IO_COMPLETION
            // instead of sleeping forever.
            alertableSleep = Qin_SleepEx(INFINITE, TRUE_);
            return DWORD{0};
        },
        0, &id);
    ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Qin_QueueUserAPC(RecordApc, thread, static_cast<ULONG_PTR>(i)), 1u);
    Qin_Sleep(20);
    EXPECT_TRUE(gApcOrder.empty()) << "a wait that is not alertable runs no APC";
    Qin_SetEvent(proceed);
    ASSERT_TRUE(JoinEmulatedThread(thread));
    EXPECT_EQ(plainWait, WAIT_OBJECT_0);
    EXPECT_TRUE(beforeAlertable.empty());
    EXPECT_EQ(alertableSleep, WAIT_IO_COMPLETION);
    EXPECT_EQ(gApcOrder, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(gApcThread, id);
    CloseKernelHandle(proceed);
}

TEST_F(ThreadLifecycle, AlertableSleepEndsWhenAnApcArrives)
{
    gApcOrder.clear();
    std::atomic<bool> sleeping{false};
    DWORD result = 0, id = 0;
    HANDLE thread = StartEmulatedThread(
        [&] {
            sleeping = true;
            result = Qin_SleepEx(INFINITE, TRUE_);
            return DWORD{0};
        },
        0, &id);
    ASSERT_TRUE(WaitUntil([&] { return sleeping.load(); }));
    // 20 ms lets the thread get into its sleep before the APC arrives.
    Qin_Sleep(20);
    EXPECT_EQ(Qin_QueueUserAPC(RecordApc, thread, 9), 1u);
    ASSERT_TRUE(JoinEmulatedThread(thread));
    EXPECT_EQ(result, WAIT_IO_COMPLETION);
    EXPECT_EQ(gApcOrder, std::vector<int>{9});
    EXPECT_EQ(gApcThread, id);

    RunOnEmulatedThread([] {
        gApcOrder.clear();
        // Queued on the thread itself. SleepEx(0, TRUE) runs it at once and returns
        // WAIT_IO_COMPLETION; with the queue now empty, the second call returns 0.
        Qin_QueueUserAPC(RecordApc, Qin_GetCurrentThread(), 4);
        EXPECT_EQ(Qin_SleepEx(0, TRUE_), WAIT_IO_COMPLETION);
        EXPECT_EQ(gApcOrder, std::vector<int>{4});
        EXPECT_EQ(Qin_SleepEx(0, TRUE_), 0u);
    });
}

TEST_F(ThreadLifecycle, SleepWaitsAtLeastItsTime)
{
    std::uint64_t start = NowMs();
    Qin_Sleep(30);
    // At least the 30 ms asked for.
    EXPECT_GE(NowMs() - start, 30u);
    start = NowMs();
    Qin_Sleep(0);
    EXPECT_EQ(Qin_SleepEx(0, FALSE_), 0u);
    // Sleep(0) and SleepEx(0, FALSE) return at once; 1000 ms is a generous bound.
    EXPECT_LT(NowMs() - start, 1000u);
}

TEST_F(ThreadLifecycle, FinishedThreadReportsItsTimes)
{
    HANDLE thread = StartEmulatedThread([] {
        // A busy spin of 60 ms, so the thread gathers CPU time.
        std::uint64_t end = NowMs() + 60;
        volatile unsigned spin = 0;
        while (NowMs() < end)
            spin = spin + 1;
        return DWORD{0};
    });
    ASSERT_EQ(Qin_WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    FILETIME creation, exit, kernel, user;
    ASSERT_TRUE(Qin_GetThreadTimes(thread, &creation, &exit, &kernel, &user));
    ULONGLONG lived = Qin_Int_FileTimeValue(exit) - Qin_Int_FileTimeValue(creation);
    // 60 ms is 600000 units of 100 ns; 500000 leaves 10 ms for clock grain.
    EXPECT_GE(lived, 500000u) << "60 ms in 100-ns units, less clock grain";
    // How much of the 60 ms the thread got depends on the machine's load.
    EXPECT_GT(Qin_Int_FileTimeValue(user) + Qin_Int_FileTimeValue(kernel), 0u) << "it spent CPU time";
    // CPU time may exceed the lifetime by at most 20000000 units, 2 s.
    EXPECT_LE(Qin_Int_FileTimeValue(user) + Qin_Int_FileTimeValue(kernel), lived + 20000000u);
    CloseKernelHandle(thread);
}

TEST_F(ThreadLifecycle, DuplicatedThreadHandlesAreDistinctAndOutliveTheirSource)
{
    HANDLE own = nullptr;
    HANDLE thread = StartEmulatedThread([&] {
        // Duplicating the current-thread pseudo-handle yields a real handle that still names this
        // thread after it ends.
        EXPECT_TRUE(Qin_DuplicateHandle(kCurrentProcessPseudoHandle, Qin_GetCurrentThread(),
                                        kCurrentProcessPseudoHandle, &own, 0, FALSE_, 0));
        return DWORD{3};
    });
    ASSERT_TRUE(JoinEmulatedThread(thread));
    ASSERT_NE(own, nullptr);
    // The duplicate is distinct from the creator's handle and from the pseudo-handle.
    EXPECT_NE(own, thread);
    EXPECT_NE(own, Qin_GetCurrentThread());
    // The thread has ended, so the duplicate is signalled.
    EXPECT_EQ(Qin_WaitForSingleObject(own, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(Qin_GetExitCodeThread(own, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(Synchronisation_CloseHandle(own));
    // Once closed, the value is no handle, so a second close fails.
    EXPECT_FALSE(Synchronisation_CloseHandle(own)) << "a closed value is gone";

    Qin_SetLastError(0);
    HANDLE none = nullptr;
    // An invalid source handle is refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(Qin_DuplicateHandle(kCurrentProcessPseudoHandle, reinterpret_cast<HANDLE>(0x7654321),
                                     kCurrentProcessPseudoHandle, &none, 0, FALSE_, 0));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ThreadLifecycle, AffinityMasksHaveOneBitPerProcessorUpTo32)
{
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(Qin_GetProcessAffinityMask(kCurrentProcessPseudoHandle, &process, &system));
    EXPECT_EQ(process, system);
    // One bit per processor, and the lowest bit belongs to processor 0.
    EXPECT_EQ(static_cast<DWORD>(std::popcount(process)), Threads_ProcessorCount());
    EXPECT_EQ(process & 1u, 1u);
    // The test expects at most 32 processors, one mask bit each.
    EXPECT_LE(Threads_ProcessorCount(), 32u);
    // A handle that is not the current process is refused, and so is a null output pointer.
    EXPECT_FALSE(Qin_GetProcessAffinityMask(reinterpret_cast<HANDLE>(0x44), &process, &system));
    EXPECT_FALSE(Qin_GetProcessAffinityMask(kCurrentProcessPseudoHandle, nullptr, &system));
}

} // namespace
