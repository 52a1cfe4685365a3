// Emulated threads: their records, environment blocks and TLS, their life,
// suspension and APCs.
#pragma once

#include "common/currentThread.h"
#include "common/winsync.h"
#include "common/wintypes.h"

#include <atomic>
#include <cstdint>

// 1 on the host main thread, 2 and up on emulated threads, 0xFFFFFFFF
// before the main thread's record exists and on other host threads.
DWORD Qin_Safe_GetCurrentThreadId();

// Sets up the main thread's record (thread id 1), its environment block and
// FS. Once, on the host main thread, before any other thread exists.
bool Threads_InitializeMainThread();

// --- Records, environment blocks and TLS -----------------------------------

DWORD WINAPI Qin_GetCurrentThreadId();
HANDLE WINAPI Qin_GetCurrentThread();
// The calling thread's slot (common/currentThread.h) as Windows code reads
// and sets it.
DWORD WINAPI Qin_GetLastError();
void WINAPI Qin_SetLastError(DWORD error);
DWORD WINAPI Qin_TlsAlloc();
BOOL WINAPI Qin_TlsFree(DWORD index);
BOOL WINAPI Qin_TlsSetValue(DWORD index, LPVOID value);
LPVOID WINAPI Qin_TlsGetValue(DWORD index);
LPSTR WINAPI Qin_GetCommandLineA();
LPWSTR WINAPI Qin_GetCommandLineW();
DWORD WINAPI Qin_GetThreadLocale();

// True before any thread environment block exists, else only on thread 1.
bool Qin_Internal_IAmMainThread();

// The calling thread as the runtime knows it: never through FS, which host
// threads (audio, OpenGL drivers) may carry from another thread.
struct Qin_ThreadInfo;
// Its environment block is common/currentThread.h's.
struct Threads_CurrentState {
    Qin_ThreadInfo* record = nullptr;
    DWORD id = 0xFFFFFFFF;
    // The record's suspend count: the thread parks while it is above 0.
    std::atomic<std::int32_t>* suspendCount = nullptr;
    // A host thread's identity once it has one (0 before).
    DWORD hostIdentity = 0;
};
extern constinit thread_local Threads_CurrentState tCurrentThread;

// A unique id above 0x80000000 for a host thread that is not emulated.
DWORD Threads_HostIdentity();
// The calling thread's identity for ownership (mutexes, critical
// sections): its thread id, or its host identity. Inline and without a
// call once a host thread has its identity: critical sections ask on every
// Enter and Leave.
inline DWORD Threads_CurrentIdentity()
{
    const Threads_CurrentState& current = tCurrentThread;
    if (current.id != 0xFFFFFFFF)
        return current.id;
    return current.hostIdentity ? current.hostIdentity : Threads_HostIdentity();
}
// The calling thread's environment block; null on other host threads.
inline Qin_TEB* Threads_CurrentTeb()
{
    return CurrentThread_Teb();
}
// The process environment block all threads share.
Qin_PEB* Threads_GetPEB();
HANDLE Qin_Internal_GetThreadEvent();
HANDLE Qin_Int_GetCurrentThreadHandle();
HANDLE Qin_Int_GetThreadHandleFromId(DWORD threadId);
// The window layer's queue of a thread; called with its queue lock held.
void* Qin_Int_GetThreadMessageQueue(DWORD threadId);
// False, storing nothing, when the thread has no record (any more).
bool Qin_Int_SetThreadMessageQueue(DWORD threadId, void* queue);
bool Qin_Int_IsThreadFinished(DWORD threadId);

// Static TLS of the loaded images, in load order: each thread gets a copy
// of every template followed by its zero fill, and fs:[0x2C] points at the
// array of their addresses. The loader sets it before the executable's
// entry point runs; threads created later get their blocks as they start.
struct StaticTlsTemplate {
    const void* rawData;
    DWORD rawDataSize;
    DWORD zeroFillSize;
};
void Threads_SetStaticTlsTemplates(const StaticTlsTemplate* templates, DWORD count);
// Static TLS for the calling thread (the loader calls it for the thread
// that loaded the images).
bool InitializeImplicitTLSForThread();

// Called on each emulated thread as it starts (DLL_THREAD_ATTACH) and ends
// (DLL_THREAD_DETACH): the loader runs the TLS callbacks and entry points of
// the modules that want thread notifications. No lock is held.
using ThreadNotifier = void (*)(DWORD reason);
void Threads_SetThreadNotifier(ThreadNotifier notifier);

// The stack reserve of threads created with a stack size of 0 (the
// executable's SizeOfStackReserve; 1 MB until the loader sets it).
void Threads_SetDefaultStackSize(SIZE_T reserve);

// --- Thread life, suspension and APCs --------------------------------------

HANDLE WINAPI Qin_CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD flags, DWORD* threadId);
[[noreturn]] void WINAPI Qin_ExitThread(DWORD exitCode);
[[noreturn]] void WINAPI Qin_FreeLibraryAndExitThread(HMODULE module, DWORD exitCode);
// The thread ends with `exitCode` at its next safe point: at once in
// Windows code or in a wait the game called; inside the runtime once it is
// back in Windows code. Its mutexes are abandoned; no module is told.
BOOL WINAPI Qin_TerminateThread(HANDLE thread, DWORD exitCode);
HANDLE WINAPI Qin_OpenThread(DWORD access, BOOL inherit, DWORD threadId);
// Ends the calling thread when TerminateThread asked for it; returns
// otherwise. Only where the runtime holds nothing of the thread's.
void Threads_EndIfTerminated();
DWORD WINAPI Qin_SuspendThread(HANDLE thread);
DWORD WINAPI Qin_ResumeThread(HANDLE thread);
BOOL WINAPI Qin_SetThreadPriority(HANDLE thread, int priority);
int WINAPI Qin_GetThreadPriority(HANDLE thread);
BOOL WINAPI Qin_GetExitCodeThread(HANDLE thread, DWORD* exitCode);
BOOL WINAPI Qin_GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);
BOOL WINAPI Qin_GetThreadContext(HANDLE thread, CONTEXT* context);
DWORD WINAPI Qin_QueueUserAPC(PAPCFUNC routine, HANDLE thread, ULONG_PTR data);
void WINAPI Qin_Sleep(DWORD milliseconds);
DWORD WINAPI Qin_SleepEx(DWORD milliseconds, BOOL alertable);
BOOL WINAPI Qin_GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);

// Functions that answer without doing anything.
HANDLE WINAPI Qin_OpenProcess(DWORD access, BOOL inherit, DWORD processId);
BOOL WINAPI Qin_GetExitCodeProcess(HANDLE process, DWORD* exitCode);
DWORD WINAPI Qin_SetThreadExecutionState(DWORD flags);
BOOL WINAPI Qin_SetPriorityClass(HANDLE process, DWORD priorityClass);
BOOL WINAPI Qin_SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);
BOOL WINAPI Qin_GetThreadSelectorEntry(HANDLE thread, DWORD selector, LPVOID entry);
DWORD WINAPI Qin_GetProcessVersion(DWORD processId);
BOOL WINAPI Qin_SetNamedPipeHandleState(HANDLE pipe, DWORD* mode, DWORD* maxCollection, DWORD* timeout);
HANDLE WINAPI Qin_CreateNamedPipeA(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outSize,
                                   DWORD inSize, DWORD timeout, LPSECURITY_ATTRIBUTES attributes);
HANDLE WINAPI Qin_CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outSize,
                                   DWORD inSize, DWORD timeout, LPSECURITY_ATTRIBUTES attributes);
BOOL WINAPI Qin_ConnectNamedPipe(HANDLE pipe, OVERLAPPED* overlapped);
BOOL WINAPI Qin_WaitNamedPipeA(LPCSTR name, DWORD timeout);
BOOL WINAPI Qin_WaitNamedPipeW(LPCWSTR name, DWORD timeout);

// A runtime service thread: an emulated thread with exactly this stack.
// With a visible id, Windows code running on it (a game's callback) reads
// that id as its thread id; several such threads may share it.
constexpr SIZE_T kInternalThreadStack = 64 * 1024;
HANDLE Threads_CreateInternal(LPTHREAD_START_ROUTINE start, LPVOID parameter, SIZE_T stackSize,
                              DWORD visibleId = 0);

// Parks the calling thread while a suspension asks for it: at the start and
// end of every wait and at critical-section entry.
void Threads_ParkCurrent();
inline void SuspendThreadIfNeeded()
{
    std::atomic<std::int32_t>* count = tCurrentThread.suspendCount;
    if (count && count->load(std::memory_order_relaxed) > 0)
        Threads_ParkCurrent();
}
// APCs of the timer and of file-I/O completion; the caller then wakes the
// thread with Synchronisation_SignalAPCOnThread.
void QueueTimerAPC(PTIMERAPCROUTINE routine, HANDLE thread, LPVOID argument, ULONGLONG dueTime);
void QueueFileIOAPC(LPOVERLAPPED_COMPLETION_ROUTINE routine, HANDLE thread, OVERLAPPED* overlapped);
// Runs the calling thread's queued APCs; true when at least one ran.
bool ProcessAPCQueue();

// Raised when the main game thread has exited; the main loop then ends.
extern std::atomic<bool> gMainGameThreadExited;
// The first thread started with this routine is the game's main thread,
// whose end sets gMainGameThreadExited.
void Threads_SetMainGameThreadRoutine(LPTHREAD_START_ROUTINE routine);

// The host's processors as Windows sees them: at most 32.
DWORD Threads_ProcessorCount();
DWORD_PTR Threads_ProcessorMask();
