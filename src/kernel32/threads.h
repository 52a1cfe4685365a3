// Emulated threads: their records, ids and creation.
#pragma once

#include "common/wintypes.h"

#include <atomic>

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID);

// 1 on the host main thread, 2 and up on emulated threads, 0xFFFFFFFF
// before the main thread's record exists and on other host threads.
DWORD Qin_Safe_GetCurrentThreadId();

// The calling thread's Windows last-error value.
DWORD WINAPI Qin_GetLastError();
void WINAPI Qin_SetLastError(DWORD error);

// Raised when the thread that start-up created to run the game ends; the
// host main loop then returns.
extern std::atomic<int> gMainGameThreadExited;

// Sets up the main thread's record (thread id 1).
bool Threads_InitializeMainThread();

HANDLE WINAPI Qin_CreateThread(void* attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD flags, DWORD* threadId);

// Static TLS blocks for the calling thread, from the loaded images' TLS
// directories; the loader calls it for the game thread.
bool InitializeImplicitTLSForThread();
